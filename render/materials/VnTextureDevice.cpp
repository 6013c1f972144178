#include "render/materials/VnTextureDevice.h"

#include <cstring>

#include "host/gpu/VnGpuDevice.h"

namespace
{
// Sampler states of the cache slots (the unused slot writes nothing).
constexpr uint32_t kSlotState[VnSamplerCache_Count] = {
    VnGpuSamp_AddressU,  VnGpuSamp_AddressV,      0, VnGpuSamp_BorderColor, VnGpuSamp_MagFilter, VnGpuSamp_MinFilter,
    VnGpuSamp_MipFilter, VnGpuSamp_MipMapLodBias,
};

struct State
{
    VnGpuDevice* m_pDevice = nullptr;
    VnTextureSettings m_settings;
    VnSamplerStageCache m_aStages[VN_TEXTURE_STAGES];
    float m_afConstants[2 * VN_TEXTURE_STAGES][4] = {};
    bool m_abConstantKnown[2 * VN_TEXTURE_STAGES] = {};
    VnTextureDeviceBinding::SkipMatrixQuery m_pfnSkip = nullptr;
};

State& Get()
{
    static State s;
    return s;
}
} // namespace

VnGpuDevice* VnTextureDeviceBinding::GetDevice() { return Get().m_pDevice; }

void VnTextureDeviceBinding::SetDevice(VnGpuDevice* pDevice)
{
    Get().m_pDevice = pDevice;
    ResetCaches();
}

uint32_t VnTextureDeviceBinding::GetMaxTextureSize()
{
    VnGpuDevice* pDevice = GetDevice();
    if (!pDevice) return 4096;
    VnGpuCaps caps;
    if (VnGpuFailed(pDevice->GetDeviceCaps(&caps))) return 4096;
    return caps.m_uiMaxTextureWidth < caps.m_uiMaxTextureHeight ? caps.m_uiMaxTextureWidth : caps.m_uiMaxTextureHeight;
}

VnTextureSettings& VnTextureDeviceBinding::Settings() { return Get().m_settings; }

VnSamplerStageCache& VnTextureDeviceBinding::Stage(uint32_t uiStage)
{
    return Get().m_aStages[uiStage < VN_TEXTURE_STAGES ? uiStage : 0];
}

void VnTextureDeviceBinding::SetTexture(uint32_t uiStage, VnGpuBaseTexture* pTexture)
{
    if (uiStage >= VN_TEXTURE_STAGES) return;
    VnSamplerStageCache& rStage = Get().m_aStages[uiStage];
    if (rStage.m_pTexture == pTexture) return;
    rStage.m_pTexture = pTexture;
    if (VnGpuDevice* pDevice = GetDevice()) pDevice->SetTexture(uiStage, pTexture);
}

void VnTextureDeviceBinding::SetSamplerState(uint32_t uiStage, VnSamplerCacheSlot eSlot, uint32_t uiValue)
{
    if (uiStage >= VN_TEXTURE_STAGES || eSlot >= VnSamplerCache_Count || eSlot == VnSamplerCache_Unused) return;
    VnSamplerStageCache& rStage = Get().m_aStages[uiStage];
    if (rStage.m_abKnown[eSlot] && rStage.m_auiStates[eSlot] == uiValue) return;
    rStage.m_abKnown[eSlot] = true;
    rStage.m_auiStates[eSlot] = uiValue;
    if (VnGpuDevice* pDevice = GetDevice()) pDevice->SetSamplerState(uiStage, kSlotState[eSlot], uiValue);
}

void VnTextureDeviceBinding::SetVertexConstant(uint32_t uiRegister, const float* pfValue)
{
    State& s = Get();
    if (uiRegister < VN_TEXTURE_MATRIX_REGISTER || uiRegister >= VN_TEXTURE_MATRIX_REGISTER + 2 * VN_TEXTURE_STAGES) {
        if (VnGpuDevice* pDevice = GetDevice()) pDevice->SetVertexShaderConstantF(uiRegister, pfValue, 1);
        return;
    }
    const uint32_t i = uiRegister - VN_TEXTURE_MATRIX_REGISTER;
    if (s.m_abConstantKnown[i] && std::memcmp(s.m_afConstants[i], pfValue, sizeof(s.m_afConstants[i])) == 0) return;
    std::memcpy(s.m_afConstants[i], pfValue, sizeof(s.m_afConstants[i]));
    s.m_abConstantKnown[i] = true;
    if (VnGpuDevice* pDevice = GetDevice()) pDevice->SetVertexShaderConstantF(uiRegister, pfValue, 1);
}

void VnTextureDeviceBinding::ResetCaches()
{
    State& s = Get();
    for (VnSamplerStageCache& rStage : s.m_aStages) rStage = VnSamplerStageCache();
    for (bool& b : s.m_abConstantKnown) b = false;
}

void VnTextureDeviceBinding::SetSkipMatrixQuery(SkipMatrixQuery pfn) { Get().m_pfnSkip = pfn; }

bool VnTextureDeviceBinding::SkipTextureMatrix(uint32_t uiStage)
{
    return Get().m_pfnSkip ? Get().m_pfnSkip(uiStage) : false;
}
