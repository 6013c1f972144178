#include "render/materials/VnMaterialBinding.h"

#include <cmath>
#include <cstring>

#include "core/log/VnLog.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnTextureDevice.h"

const VnMaterialBlendMode g_aMaterialBlendModes[VN_MATERIAL_MAX_BLEND_MODE + 1] = {
    {VnGpuBlend_SrcAlpha, VnGpuBlend_InvSrcAlpha, VnGpuBlendOp_Add, false},
    {VnGpuBlend_One, VnGpuBlend_Zero, VnGpuBlendOp_Add, false},
    {VnGpuBlend_SrcAlpha, VnGpuBlend_InvSrcAlpha, VnGpuBlendOp_Add, false},
    {VnGpuBlend_SrcAlpha, VnGpuBlend_One, VnGpuBlendOp_Add, false},
    {VnGpuBlend_One, VnGpuBlend_One, VnGpuBlendOp_Add, false},
    {VnGpuBlend_One, VnGpuBlend_One, VnGpuBlendOp_RevSubtract, false},
    {VnGpuBlend_SrcAlpha, VnGpuBlend_One, VnGpuBlendOp_RevSubtract, false},
    {VnGpuBlend_DestColor, VnGpuBlend_Zero, VnGpuBlendOp_Add, false},
    {VnGpuBlend_SrcAlpha, VnGpuBlend_InvSrcAlpha, VnGpuBlendOp_Add, true},
    {VnGpuBlend_One, VnGpuBlend_One, VnGpuBlendOp_Max, false},
    {VnGpuBlend_One, VnGpuBlend_One, VnGpuBlendOp_Min, false},
};

namespace
{
// The texture a layer binds: the null texture for a missing one, and while
// textures are off for any that is neither a render target nor a cube.
VnDefNode* MatBindLayerTexture(VnMaterialLinkServices& links, const VnMaterialTextureLayer& layer)
{
    VnDefNode* pTexture = layer.m_texture.Get();
    if (pTexture && links.AreTexturesOff()) {
        const VnMaterialTextureFacts facts = links.DescribeTexture(pTexture);
        if (!facts.m_bHasResource || !(facts.m_uiResourceFlags & (VN_MTF_RENDER_TARGET | VN_MTF_CUBE)))
            pTexture = nullptr;
    }
    return pTexture ? pTexture : links.GetNullWhiteTexture();
}
} // namespace

// True when a layer would sample the render target being drawn into.
bool VnMaterialSamplesRenderTarget(VnMaterialLinkServices& links, const VnDefMaterialNode& material)
{
    for (uint32_t i = 0; i < material.GetLayerCount(); ++i) {
        VnDefNode* pTexture = MatBindLayerTexture(links, material.GetLayer(i));
        if (pTexture && links.IsCurrentRenderTarget(pTexture)) return true;
    }
    return false;
}

const char* VnMaterialWordsFault(uint32_t uiWord0, uint32_t)
{
    if (VnGetBits(uiWord0, VN_MS0_BLEND_FUNC_SHIFT, 5) > VN_MATERIAL_MAX_BLEND_MODE)
        return "its blend mode is outside 0-10";
    if (VnGetBits(uiWord0, VN_MS0_FILL_SHIFT, 2) > 2) return "its fill mode is outside 0-2";
    return nullptr;
}

uint32_t VnMaterialApplyGainBits(const VnDefMaterialNode& material, uint32_t uiWord0)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    for (uint32_t i = 0; i < material.GetLayerCount(); ++i) {
        VnDefNode* pTexture = MatBindLayerTexture(links, material.GetLayer(i));
        if (pTexture && links.DescribeTexture(pTexture).m_fAlphaGain != 1.0f)
            return uiWord0 | VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST;
    }
    return uiWord0;
}

int VnMaterialBindTextureLayers(VnDefMaterialNode& material)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    // Decided before any layer is bound, so a refused material leaves every sampler as it was.
    if (VnMaterialSamplesRenderTarget(links, material)) return 0;

    float afGain[VN_MATERIAL_MAX_LAYERS];
    const uint32_t uiLayers = material.GetLayerCount();
    // This material becomes the renderer's current one before its textures are bound.
    uint32_t uiMatrixStages = 0;
    if (!(material.m_uiTextureFlags & VN_MTXF_LINEAR)) {
        for (uint32_t j = 0; j < uiLayers && j < VN_MATERIAL_MAX_LAYERS; ++j)
            if (VnGetBits(material.GetLayer(j).m_uiState, 8, 4) == 6) uiMatrixStages |= 1u << j;
    }
    VnTextureDeviceBinding::SetMaterialMatrixStages(uiMatrixStages);
    for (uint32_t j = 0; j < uiLayers; ++j) {
        VnDefNode* pTexture = MatBindLayerTexture(links, material.GetLayer(j));
        if (links.GetSamplerTexture(j) != pTexture) links.BindTextureToSampler(pTexture, j);
        const float fTextureGain = pTexture ? links.DescribeTexture(pTexture).m_fAlphaGain : 1.0f;
        afGain[j] = fTextureGain * material.m_afLayerAlpha[j];
    }
    // The gains go out on every bind: a texture shared by two materials may carry two gains.
    // The register cache drops the writes that change nothing.
    if (uiLayers > 0) {
        float afLow[4];
        links.GetPixelConstant(VN_PREG_ALPHA_GAIN_0_3, afLow);
        for (uint32_t j = 0; j < uiLayers && j < 4; ++j) afLow[j] = afGain[j];
        links.SetPixelConstants(VN_PREG_ALPHA_GAIN_0_3, afLow, 1);
        for (uint32_t j = 4; j < uiLayers; ++j) links.SetPixelConstantW(VN_PREG_ALPHA_GAIN_4_7[j - 4], afGain[j]);
    }

    VnMaterialManagerBase* pManager = VnMaterialManagerBase::GetInstance();
    const uint32_t uiPrevious = pManager ? pManager->GetBoundSamplerCount() : 0;
    for (uint32_t j = uiLayers; j < uiPrevious && j < VN_MATERIAL_MAX_LAYERS; ++j) {
        VnDefNode* pNull = links.GetNullWhiteTexture();
        if (links.GetSamplerTexture(j) != pNull) links.BindTextureToSampler(pNull, j);
    }
    if (pManager) pManager->SetBoundSamplerCount(uiLayers);

    if (!(links.GetWindowFlags() & VN_WINDOW_FLAG_SHADOW_MAP)) {
        if (VnDefNode* pShadow = links.GetShadowMap()) {
            if (links.GetSamplerTexture(VN_SHADOW_MAP_SAMPLER) != pShadow)
                links.BindTextureToSampler(pShadow, VN_SHADOW_MAP_SAMPLER);
        }
    } else if (VnDefNode* pShadow = links.GetShadowMap();
               pShadow && links.GetSamplerTexture(VN_SHADOW_MAP_SAMPLER) == pShadow) {
        // The map is the target of a shadow window: the last view's binding
        // would leave it sampled while it is drawn into.
        links.BindTextureToSampler(links.GetNullWhiteTexture(), VN_SHADOW_MAP_SAMPLER);
    }
    return 1;
}
