#include "render/materials/VnMaterialLinks.h"

#include <cstring>

#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
VnMaterialLinks* s_pInstalled = nullptr;
} // namespace

VnMaterialLinks::VnMaterialLinks() { ClearStateRecord(); }

VnMaterialLinks::~VnMaterialLinks()
{
    if (s_pInstalled == this) s_pInstalled = nullptr;
}

VnMaterialLinks& VnGetDefaultMaterialLinks()
{
    static VnMaterialLinks s_default;
    return s_default;
}

VnMaterialLinks& VnGetMaterialLinks() { return s_pInstalled ? *s_pInstalled : VnGetDefaultMaterialLinks(); }

void VnSetMaterialLinks(VnMaterialLinks* pLinks) { s_pInstalled = pLinks; }

void VnMaterialLinks::SetDevice(VnGpuDevice* pDevice)
{
    m_pDevice = pDevice;
    ClearStateRecord();
}

void VnMaterialLinks::ClearStateRecord()
{
    m_auiLastWords[0] = 0x00849C65u;
    m_auiLastWords[1] = 28u;
    m_uiForceMask = 0xFFFFFFFFu;
    std::memset(m_auiRenderStates, 0, sizeof(m_auiRenderStates));
    std::memset(m_abRenderStateKnown, 0, sizeof(m_abRenderStateKnown));
    std::memset(m_afVertex, 0, sizeof(m_afVertex));
    std::memset(m_afPixel, 0, sizeof(m_afPixel));
    m_uiVertexDirty = 0;
    m_uiPixelDirty = 0;
    for (VnDefNode*& p : m_apSamplerTextures) p = nullptr;
}

uint32_t VnMaterialLinks::GetShaderModel()
{
    VnMaterialManagerBase* pManager = VnMaterialManagerBase::GetInstance();
    return pManager ? pManager->m_uiShaderModel : 3;
}

uint32_t VnMaterialLinks::GetClockFrame() { return VnSeams::Frame().GetFrameCounter(); }

VnDefNode* VnMaterialLinks::GetSamplerTexture(uint32_t uiSampler)
{
    return uiSampler < kSamplers ? m_apSamplerTextures[uiSampler] : nullptr;
}

void VnMaterialLinks::BindTextureToSampler(VnDefNode* pTexture, uint32_t uiSampler)
{
    if (uiSampler < kSamplers) m_apSamplerTextures[uiSampler] = pTexture;
}

void VnMaterialLinks::SetRenderState(uint32_t uiState, uint32_t uiValue)
{
    if (uiState >= kRenderStates) return;
    if (m_abRenderStateKnown[uiState] && m_auiRenderStates[uiState] == uiValue) return;
    // A failing call leaves the record holding the requested value, as the cache does.
    m_abRenderStateKnown[uiState] = true;
    m_auiRenderStates[uiState] = uiValue;
    if (m_pDevice) m_pDevice->SetRenderState(uiState, uiValue);
}

uint32_t VnMaterialLinks::TakeForceMask()
{
    uint32_t uiMask = m_uiForceMask;
    m_uiForceMask = 0;
    return uiMask;
}

void VnMaterialLinks::MarkDirty(DirtyRange* pRanges, uint32_t& uiCount, uint32_t uiFirst, uint32_t uiRegisters)
{
    if (uiCount > 0 && pRanges[uiCount - 1].m_uiFirst + pRanges[uiCount - 1].m_uiCount == uiFirst) {
        pRanges[uiCount - 1].m_uiCount += uiRegisters;
        return;
    }
    if (uiCount == 1024) {
        // A full list becomes one range over everything it covered and the new block.
        uint32_t uiLow = uiFirst, uiHigh = uiFirst + uiRegisters;
        for (uint32_t i = 0; i < uiCount; ++i) {
            if (pRanges[i].m_uiFirst < uiLow) uiLow = pRanges[i].m_uiFirst;
            if (pRanges[i].m_uiFirst + pRanges[i].m_uiCount > uiHigh)
                uiHigh = pRanges[i].m_uiFirst + pRanges[i].m_uiCount;
        }
        pRanges[0] = {uiLow, uiHigh - uiLow};
        uiCount = 1;
        return;
    }
    pRanges[uiCount++] = {uiFirst, uiRegisters};
}

void VnMaterialLinks::SetVertexConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount)
{
    if (!pfValues || uiRegister >= kVertexRegisters || uiCount > kVertexRegisters - uiRegister || uiCount == 0) return;
    float* pfCached = m_afVertex + uiRegister * 4;
    if (std::memcmp(pfCached, pfValues, uiCount * 16) == 0) return;
    std::memcpy(pfCached, pfValues, uiCount * 16);
    MarkDirty(m_aVertexDirty, m_uiVertexDirty, uiRegister, uiCount);
}

void VnMaterialLinks::SetPixelConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount)
{
    if (!pfValues || uiRegister >= kPixelRegisters || uiCount > kPixelRegisters - uiRegister || uiCount == 0) return;
    float* pfCached = m_afPixel + uiRegister * 4;
    if (std::memcmp(pfCached, pfValues, uiCount * 16) == 0) return;
    std::memcpy(pfCached, pfValues, uiCount * 16);
    MarkDirty(m_aPixelDirty, m_uiPixelDirty, uiRegister, uiCount);
}

void VnMaterialLinks::GetPixelConstant(uint32_t uiRegister, float* pfOut)
{
    if (uiRegister >= kPixelRegisters) {
        std::memset(pfOut, 0, 16);
        return;
    }
    std::memcpy(pfOut, m_afPixel + uiRegister * 4, 16);
}

void VnMaterialLinks::SetPixelConstantW(uint32_t uiRegister, float fValue)
{
    if (uiRegister >= kPixelRegisters) return;
    float afRegister[4];
    std::memcpy(afRegister, m_afPixel + uiRegister * 4, 16);
    afRegister[3] = fValue;
    SetPixelConstants(uiRegister, afRegister, 1);
}

void VnMaterialLinks::FlushConstants()
{
    if (m_pDevice) {
        for (uint32_t i = 0; i < m_uiVertexDirty; ++i)
            m_pDevice->SetVertexShaderConstantF(
                m_aVertexDirty[i].m_uiFirst, m_afVertex + m_aVertexDirty[i].m_uiFirst * 4, m_aVertexDirty[i].m_uiCount);
        for (uint32_t i = 0; i < m_uiPixelDirty; ++i)
            m_pDevice->SetPixelShaderConstantF(m_aPixelDirty[i].m_uiFirst, m_afPixel + m_aPixelDirty[i].m_uiFirst * 4,
                                               m_aPixelDirty[i].m_uiCount);
    }
    m_uiVertexDirty = 0;
    m_uiPixelDirty = 0;
}

void VnMaterialLinks::RestoreDefaultRenderStates()
{
    SetRenderState(VnGpuRS_CullMode, VnGpuCull_CCW);
    SetRenderState(VnGpuRS_AlphaBlendEnable, 0);
    SetRenderState(VnGpuRS_AlphaTestEnable, 0);
    SetRenderState(VnGpuRS_ZWriteEnable, 1);
    SetRenderState(VnGpuRS_ZEnable, 1);
    SetRenderState(VnGpuRS_AlphaFunc, VnGpuCmp_Greater);
    SetRenderState(VnGpuRS_ZFunc, VnGpuCmp_LessEqual);
    SetRenderState(VnGpuRS_BlendOp, VnGpuBlendOp_Add);
    SetRenderState(VnGpuRS_SrcBlend, VnGpuBlend_SrcAlpha);
    SetRenderState(VnGpuRS_DestBlend, VnGpuBlend_InvSrcAlpha);
    SetRenderState(VnGpuRS_FillMode, VnGpuFill_Solid);
    SetRenderState(VnGpuRS_AlphaRef, 0);
    SetRenderState(VnGpuRS_StencilEnable, 0);
    SetRenderState(VnGpuRS_StencilFunc, VnGpuCmp_Equal);
    SetRenderState(VnGpuRS_StencilFail, VnGpuStencilOp_Keep);
    SetRenderState(VnGpuRS_StencilZFail, VnGpuStencilOp_Keep);
    SetRenderState(VnGpuRS_StencilPass, VnGpuStencilOp_Keep);
    m_auiLastWords[0] = 0x00849C65u;
    m_auiLastWords[1] = 28u;
}
