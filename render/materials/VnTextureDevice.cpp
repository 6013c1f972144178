/*
 * Gives the texture code static access to the device, the render settings and the sampling state.
 * Textures, sampler states and vertex constants are forwarded to the device-state cache, while the
 * filter tables, stage records, skip query and matrix mask live in one shared state object here.
 * The stage records are kept apart from the cache, so whatever invalidates the cached device state
 * must reset them too, as SetDevice does.
 */
#include "render/materials/VnTextureDevice.h"

#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnRenderList.h"

namespace
{
struct State
{
    VnTextureSettings m_settings;
    VnSamplerStageRecord m_aStages[VN_TEXTURE_STAGES];
    VnTextureDeviceBinding::SkipMatrixQuery m_pfnSkip = nullptr;
    uint32_t m_uiMaterialMatrixStages = 0;
};

// Built on the first call, so code that runs during static initialisation already finds the
// default filter tables and records.
State& Get()
{
    static State s;
    return s;
}
} // namespace

VnGpuDevice* VnTextureDeviceBinding::GetDevice() { return VnDeviceStateCache::GetInstance().GetDevice(); }

// The cached states and the stage records both describe the previous device; if either survived, a
// state could be taken as already applied and never reach the new one.
void VnTextureDeviceBinding::SetDevice(VnGpuDevice* pDevice)
{
    VnDeviceStateCache::GetInstance().SetDevice(pDevice);
    VnDeviceStateCache::GetInstance().Clear();
    ForceAllStages();
}

uint32_t VnTextureDeviceBinding::GetMaxTextureSize()
{
    const uint32_t uiMax = VnGetRenderCaps().m_uiMaxTextureSize;
    return uiMax ? uiMax : 4096;
}

namespace
{
// Twice the largest texture the device takes (4096 x 4096 of 16-byte texels with its levels, 358 MB)
// leaves room for any texture the engine makes; what lies beyond is a damaged declaration.
uint64_t s_uiTextureMemoryLimit = 1ull << 30;
} // namespace

uint64_t VnTextureDeviceBinding::GetTextureMemoryLimit() { return s_uiTextureMemoryLimit; }

void VnTextureDeviceBinding::SetTextureMemoryLimit(uint64_t uiBytes) { s_uiTextureMemoryLimit = uiBytes; }

uint32_t VnTextureDeviceBinding::GetTextureDetail() { return VnGetRenderSettings().m_uiDetailLevel; }

VnTextureSettings& VnTextureDeviceBinding::Settings() { return Get().m_settings; }

// An out-of-range stage yields the record of stage 0, so the reference is valid for any argument,
// but a write through it then changes stage 0.
VnSamplerStageRecord& VnTextureDeviceBinding::Stage(uint32_t uiStage)
{
    return Get().m_aStages[uiStage < VN_TEXTURE_STAGES ? uiStage : 0];
}

VnGpuBaseTexture* VnTextureDeviceBinding::GetStageTexture(uint32_t uiStage)
{
    return VnDeviceStateCache::GetInstance().GetTexture(uiStage);
}

bool VnTextureDeviceBinding::IsStageBound(uint32_t uiStage)
{
    return VnDeviceStateCache::GetInstance().IsTextureBound(uiStage);
}

void VnTextureDeviceBinding::SetTexture(uint32_t uiStage, VnGpuBaseTexture* pTexture)
{
    if (uiStage < VN_TEXTURE_STAGES) VnDeviceStateCache::GetInstance().SetTexture(uiStage, pTexture);
}

void VnTextureDeviceBinding::SetSamplerState(uint32_t uiStage, uint32_t uiState, uint32_t uiValue)
{
    if (uiStage < VN_TEXTURE_STAGES) VnDeviceStateCache::GetInstance().SetSamplerState(uiStage, uiState, uiValue);
}

// Sets one register per call, so a texture matrix takes two calls: stage 3 uses c61 and c62.
void VnTextureDeviceBinding::SetVertexConstant(uint32_t uiRegister, const float* pfValue)
{
    VnDeviceStateCache::GetInstance().SetVertexConstants(uiRegister, pfValue, 1);
}

void VnTextureDeviceBinding::ForceAllStages()
{
    for (VnSamplerStageRecord& rStage : Get().m_aStages) rStage = VnSamplerStageRecord();
}

void VnTextureDeviceBinding::SetSkipMatrixQuery(SkipMatrixQuery pfn) { Get().m_pfnSkip = pfn; }

void VnTextureDeviceBinding::SetMaterialMatrixStages(uint32_t uiMask) { Get().m_uiMaterialMatrixStages = uiMask; }

uint32_t VnTextureDeviceBinding::GetMaterialMatrixStages() { return Get().m_uiMaterialMatrixStages; }

bool VnTextureDeviceBinding::SkipTextureMatrix(uint32_t uiStage)
{
    // The mask is asked before the query: 0x5 skips stages 0 and 2 whatever the query would say.
    // The bound of 32 keeps the shift defined.
    if (uiStage < 32 && (Get().m_uiMaterialMatrixStages >> uiStage) & 1u) return true;
    return Get().m_pfnSkip ? Get().m_pfnSkip(uiStage) : false;
}
