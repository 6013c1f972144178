#include "render/materials/VnMaterialBinding.h"

#include <cmath>
#include <cstring>

#include "core/log/VnLog.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/materials/VnMaterialManager.h"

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
constexpr uint32_t kMatBindCullModes[4] = {VnGpuCull_None, VnGpuCull_CCW, VnGpuCull_CW, VnGpuCull_None};
constexpr uint32_t kMatBindFillModes[3] = {VnGpuFill_Point, VnGpuFill_Wireframe, VnGpuFill_Solid};
// 4 pi as a float.
constexpr float kMatBindFourPi = 12.566370964050293f;
// Programs handed out before the last invalidation are gone.
uint32_t s_uMatBindiProgramGeneration = 1;

// Slot -> register maps (0: none).
constexpr uint32_t kMatBindVertexSlotRegister[5] = {VN_VREG_EFFECT_ATTR, VN_VREG_EFFECT_ATTR, VN_VREG_LIGHT_ATTR,
                                                    VN_VREG_CONSTANTS, 0};
constexpr uint32_t kMatBindPixelSlotRegister[5] = {VN_PREG_EFFECT_ATTR, VN_PREG_EFFECT_ATTR, VN_PREG_LIGHT_ATTR,
                                                   VN_PREG_CONSTANTS, VN_PREG_PARALLAX};

void MatBindAddUpload(VnDefMaterialNode::UploadEntry* pEntries, uint32_t& uiCount, uint32_t uiSlot, uint32_t uiRegister)
{
    if (uiCount > 0) {
        VnDefMaterialNode::UploadEntry& last = pEntries[uiCount - 1];
        if (uiSlot == last.m_uiFirstSlot + last.m_uiCount && uiRegister == last.m_uiRegister + last.m_uiCount) {
            ++last.m_uiCount;
            return;
        }
    }
    pEntries[uiCount++] = {uiSlot, 1, uiRegister};
}

uint32_t MatBindSetBit(uint32_t uiWord, uint32_t uiBit, bool bOn) { return bOn ? (uiWord | uiBit) : (uiWord & ~uiBit); }

VnMaterialManagerBase* MatBindManager() { return VnMaterialManagerBase::GetInstance(); }

// The texture a layer binds: the null texture for a missing one, and while
// textures are off for any that is neither a render target nor a cube.
VnDefNode* MatBindLayerTexture(VnMaterialLinks& links, const VnMaterialTextureLayer& layer)
{
    VnDefNode* pTexture = layer.m_texture.Get();
    if (pTexture && links.AreTexturesOff()) {
        const VnMaterialTextureFacts facts = links.DescribeTexture(pTexture);
        if (!facts.m_bHasResource || !(facts.m_uiResourceFlags & (VN_MTF_RENDER_TARGET | VN_MTF_CUBE)))
            pTexture = nullptr;
    }
    return pTexture ? pTexture : links.GetNullWhiteTexture();
}

// True when a layer would sample the render target being drawn into.
bool MatBindSamplesRenderTarget(VnMaterialLinks& links, const VnDefMaterialNode& material)
{
    for (uint32_t i = 0; i < material.GetLayerCount(); ++i) {
        VnDefNode* pTexture = MatBindLayerTexture(links, material.GetLayer(i));
        if (pTexture && links.IsCurrentRenderTarget(pTexture)) return true;
    }
    return false;
}

// Reports a material that cannot be bound, once per material.
void MatBindReportRefusal(VnDefMaterialNode& material, const char* pcReason)
{
    if (material.m_bRefusalReported) return;
    material.m_bRefusalReported = true;
    VnLog("Material \"%s\": %s; drawn with \"Vn_Material_Debug_3D\" instead", material.GetNameOrNoName(), pcReason);
}

// Where the refused material goes: the manager's debug material, unless that
// is the one refused.
VnDefMaterialNode* MatBindStandIn(const VnDefMaterialNode& material)
{
    VnMaterialManagerBase* pManager = MatBindManager();
    VnDefMaterialNode* pDebug = pManager ? pManager->GetDefaultMaterial() : nullptr;
    return pDebug != &material ? pDebug : nullptr;
}

// Both forms of the per-node binding, on copies of the material's words and key.
struct MatBindBindWork
{
    uint32_t m_auiWords[2];
    uint32_t m_auiKey[8];
    VnVector4 m_vMul;
    VnVector4 m_vAdd;
};

enum class MatBindForm
{
    Instance, // VnDefMaterialNode::ApplyForInstance
    Mesh,     // VnMeshMaterialBinding::Apply
};

int MatBindPrepareForNode(VnDefMaterialNode& m, const VnMaterialInstanceFacts& node, MatBindForm eForm,
                          MatBindBindWork& w)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    m.RefreshFrameParameters();

    // Colours.
    const uint32_t uiMode = links.GetRenderModeFlags();
    int iPair = 0;
    if (eForm == MatBindForm::Instance) {
        if (uiMode & VN_WINDOW_MODE_GLOW) iPair = 1;
    } else {
        if (uiMode & VN_WINDOW_MODE_GLOW) iPair = 1;
        if (uiMode & VN_WINDOW_MODE_BLOOM) iPair = 2;
        if (uiMode & VN_WINDOW_MODE_ACCUMULATE) iPair = 3;
    }
    const VnVector4* apMul[4] = {&m.m_vColourMul, &m.m_vGlowColourMul, &m.m_vBloomColourMul, &m.m_vAccumulateColourMul};
    const VnVector4* apAdd[4] = {&m.m_vColourAdd, &m.m_vGlowColourAdd, &m.m_vBloomColourAdd, &m.m_vAccumulateColourAdd};
    const int iNodePair = eForm == MatBindForm::Instance ? 0 : iPair;
    const VnVector4& nodeMul = node.m_avMul[iNodePair];
    w.m_vMul.Set(apMul[iPair]->x * nodeMul.x, apMul[iPair]->y * nodeMul.y, apMul[iPair]->z * nodeMul.z,
                 apMul[iPair]->w * nodeMul.w);
    w.m_vAdd = *apAdd[iPair] + node.m_avAdd[iNodePair];
    if (eForm == MatBindForm::Mesh) {
        if (node.m_bSelected) {
            w.m_vAdd.y += 0.25f;
            w.m_vAdd.w += 0.15f;
        }
        if (node.m_bHovered) {
            w.m_vAdd.z += 0.3f;
            w.m_vAdd.w += 0.15f;
        }
    }
    if (w.m_vMul.w + w.m_vAdd.w == 0.0f) return 0;

    // Word 0 with the window's overrides.
    const uint32_t uiState0 = node.m_puiStateWords ? node.m_puiStateWords[0] : m.m_uiState0;
    const uint32_t uiState1 = node.m_puiStateWords ? node.m_puiStateWords[1] : m.m_uiState1;
    uint32_t w0 = uiState0;
    const uint32_t uiOverride = links.GetOverrideFlags();
    if (uiOverride & 0x04u) w0 = VnSetBits(w0, 0, 2, 0);
    if (uiOverride & 0x20u) w0 = VnSetBits(w0, 0, 2, 2);
    if (uiOverride & 0x40u) w0 = VnSetBits(w0, VN_MS0_DEPTH_FUNC_SHIFT, 3, VN_MCMP_ALWAYS);
    if (uiOverride & 0x100u) w0 = VnSetBits(w0, VN_MS0_DEPTH_FUNC_SHIFT, 3, VN_MCMP_LESS);
    if (uiOverride & 0x01u) w0 = VnSetBits(w0, VN_MS0_FILL_SHIFT, 2, 1);
    if (uiOverride & 0x80u) w0 &= ~VN_MS0_DEPTH_WRITE;
    if ((node.m_uiNodeFlags & 0x100000u) && (w0 & VN_MS0_CULL_MASK) != 0)
        w0 = VnSetBits(w0, 0, 2, (w0 & VN_MS0_CULL_MASK) == 2 ? 1 : 2);
    const bool bOpaque = w.m_vMul.w == 1.0f && w.m_vAdd.w == 0.0f && !node.m_bColourAsksBlend;
    if (!(w0 & VN_MS0_ALPHA_BLEND) && !bOpaque) w0 |= VN_MS0_ALPHA_BLEND;
    w0 = MatBindSetBit(w0, VN_MS0_ALPHA_TEST, (w0 & VN_MS0_ALPHA_BLEND) != 0);
    w.m_auiWords[0] = w0;
    w.m_auiWords[1] = uiState1;

    // The program key.
    uint32_t* k = w.m_auiKey;
    std::memcpy(k, m.m_auiShaderWords, sizeof(w.m_auiKey));
    const uint32_t F = links.GetFeatureWord();
    const uint32_t uiQuality = links.GetGraphicsQuality();
    k[0] = MatBindSetBit(k[0], 1u << 10, node.m_bManyMatrices);
    k[0] = MatBindSetBit(k[0], 1u << 24, (uiMode & 0x200u) == 0);
    const uint32_t uiOwner = node.m_uiLightOwnerFlags;
    const bool bOwnerLit = (uiOwner & (1u << 25)) && !(uiOwner & (1u << 26));
    const bool bNoLights = (uiState0 & VN_MS0_PRELIT) || (node.m_bHasLightRecord && !bOwnerLit);
    k[0] = MatBindSetBit(k[0], 1u << 26, bNoLights);
    uint32_t uiLights = 0;
    if (!bNoLights) {
        uiLights |= VnGetBits(F, 0, 4);
        uiLights |= VnGetBits(F, 5, 4) << 4;
        uiLights |= VnGetBits(F, 10, 4) << 12;
        uiLights |= VnGetBits(F, 15, 4) << 8;
    }
    k[5] = (k[5] & ~0xFFFFu) | uiLights;
    const bool bShadow = links.GetShadowMap() && (m.m_uiParticle & 0xFu) == 0 && (F & (1u << 27));
    k[5] = MatBindSetBit(k[5], 1u << 18, bShadow);
    k[5] &= ~(1u << 19);
    k[5] |= 1u << 20;
    k[0] = MatBindSetBit(k[0], 1u << 8, uiQuality < 2);
    k[5] = MatBindSetBit(k[5], 1u << 16, (F & (1u << 28)) && !bNoLights);
    k[5] = MatBindSetBit(k[5], 1u << 22, uiQuality < 2);
    if (eForm == MatBindForm::Mesh)
        k[5] = MatBindSetBit(k[5], 1u << 21, std::fabs(m.m_tail.m_afLightFactor[0]) > 1.1920929e-7f);
    k[0] = MatBindSetBit(k[0], 1u << 12, (F & (1u << 26)) != 0);
    k[0] = MatBindSetBit(k[0], 1u << 11, (F & (1u << 25)) != 0);
    k[0] = VnSetBits(k[0], 13, 4, m.m_uiParticle & 0xFu);
    k[6] = VnSetBits(k[6], 16, 4, VnGetBits(uiState0, 25, 4));
    k[6] = VnSetBits(k[6], 20, 2, VnGetBits(uiState0, 30, 2));
    k[0] = VnSetBits(k[0], 17, 3, node.m_bSkinned ? 7u : 0u);
    if (VnGetBits(k[0], 1, 6) == 0) k[0] = VnSetBits(k[0], 1, 6, 1);
    k[0] = VnSetBits(k[0], 20, 4, VnGetBits(m.m_uiTextureFlags, 1, 4));
    links.FillKeyFromLayers(k, node.m_pKeyMesh, &m);

    if (uiQuality < 2) {
        for (uint32_t i = 0; i < m.GetLayerCount(); ++i)
            if (VnGetBits(m.GetLayer(i).m_uiState, 8, 4) == 6) return 0;
    }
    return 1;
}

bool MatBindKeyDiffers(VnMaterialLinks& links, void* pProgram, const uint32_t* puiKey)
{
    const VnMaterialProgramFacts facts = links.DescribeProgram(pProgram);
    return !facts.m_puiKey || std::memcmp(facts.m_puiKey, puiKey, 8 * sizeof(uint32_t)) != 0;
}

// Steps shared after the program is known: upload lists, states, constants, layers.
int MatBindBindAll(VnDefMaterialNode& m, void* pProgram, const MatBindBindWork& w)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    m.RebuildUploadLists(links.DescribeProgram(pProgram).m_uiConstantMask);
    m.BindProgram(pProgram, VnMaterialApplyGainBits(m, w.m_auiWords[0]), w.m_auiWords[1]);
    const uint32_t uiFrame = links.GetFrameBufferIndex() & 1u;
    for (const VnMaterialShaderConstant& c : m.GetVertexConstants())
        if (c.m_iRegister >= 0)
            links.SetVertexConstants(static_cast<uint32_t>(c.m_iRegister), c.m_avValue[uiFrame].v, 1);
    for (const VnMaterialShaderConstant& c : m.GetPixelConstants())
        if (c.m_iRegister >= 0)
            links.SetPixelConstants(static_cast<uint32_t>(c.m_iRegister), c.m_avValue[uiFrame].v, 1);
    links.SetPixelConstants(VN_PREG_COLOUR_MUL, w.m_vMul.v, 1);
    links.SetPixelConstants(VN_PREG_COLOUR_ADD, w.m_vAdd.v, 1);
    const int iLayers = VnMaterialBindTextureLayers(m);
    links.FlushConstants();
    return iLayers;
}
} // namespace

void VnMaterialProgramsInvalidated() { ++s_uMatBindiProgramGeneration; }

const char* VnMaterialWordsFault(uint32_t uiWord0, uint32_t)
{
    if (VnGetBits(uiWord0, VN_MS0_BLEND_FUNC_SHIFT, 5) > VN_MATERIAL_MAX_BLEND_MODE)
        return "its blend mode is outside 0-10";
    if (VnGetBits(uiWord0, VN_MS0_FILL_SHIFT, 2) > 2) return "its fill mode is outside 0-2";
    return nullptr;
}

uint32_t VnMaterialApplyGainBits(const VnDefMaterialNode& material, uint32_t uiWord0)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    for (uint32_t i = 0; i < material.GetLayerCount(); ++i) {
        VnDefNode* pTexture = MatBindLayerTexture(links, material.GetLayer(i));
        if (pTexture && links.DescribeTexture(pTexture).m_fAlphaGain != 1.0f)
            return uiWord0 | VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST;
    }
    return uiWord0;
}

void VnDefMaterialNode::FillSlots()
{
    m_avSlot[0] = m_tail.m_vVsEffectAttribute;
    m_avSlot[1] = m_tail.m_vPsEffectAttribute;
    m_avSlot[3].Set(m_tail.m_fSpecularMul, m_tail.m_fSpecularPower, m_tail.m_fFactor, m_tail.m_fAspect);
    m_avSlot[4] = m_tail.m_vTexelStep;
}

void VnDefMaterialNode::RebuildUploadLists(uint32_t uiMask)
{
    m_uiVertexUploads = 0;
    m_uiPixelUploads = 0;
    static constexpr struct
    {
        uint32_t uiBit, uiSlot;
    } s_aVertex[] = {{0x100u, 0}, {0x4000u, 2}, {0x2000u, 3}},
      s_aPixel[] = {{0x10u, 2}, {0x20u, 4}, {0x02u, 1}, {0x08u, 3}};
    for (const auto& e : s_aVertex)
        if (uiMask & e.uiBit)
            MatBindAddUpload(m_aVertexUploads, m_uiVertexUploads, e.uiSlot, kMatBindVertexSlotRegister[e.uiSlot]);
    for (const auto& e : s_aPixel)
        if (uiMask & e.uiBit)
            MatBindAddUpload(m_aPixelUploads, m_uiPixelUploads, e.uiSlot, kMatBindPixelSlotRegister[e.uiSlot]);
}

int VnDefMaterialNode::BindProgram(void* pProgram, uint32_t uiWord0, uint32_t uiWord1)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    if (pProgram) links.SetProgramObjects(pProgram);

    uint32_t* puiLast = links.GetLastWords();
    const uint32_t uiForce = links.TakeForceMask();
    const uint32_t c0 = (uiWord0 ^ puiLast[0]) | uiForce;
    const uint32_t c1 = (uiWord1 ^ puiLast[1]) | uiForce;

    if (c0 & VN_MS0_CULL_MASK) links.SetRenderState(VnGpuRS_CullMode, kMatBindCullModes[uiWord0 & 3u]);
    if (c0 & VN_MS0_ALPHA_BLEND) links.SetRenderState(VnGpuRS_AlphaBlendEnable, (uiWord0 >> 3) & 1u);
    if (c0 & VN_MS0_ALPHA_TEST) links.SetRenderState(VnGpuRS_AlphaTestEnable, (uiWord0 >> 4) & 1u);
    if (c0 & VN_MS0_DEPTH_WRITE) links.SetRenderState(VnGpuRS_ZWriteEnable, (uiWord0 >> 5) & 1u);
    if (c0 & VN_MS0_DEPTH) links.SetRenderState(VnGpuRS_ZEnable, (uiWord0 >> 6) & 1u);
    if (c0 & (7u << VN_MS0_ALPHA_FUNC_SHIFT))
        links.SetRenderState(VnGpuRS_AlphaFunc, VnGetBits(uiWord0, VN_MS0_ALPHA_FUNC_SHIFT, 3) + 1);
    if (c0 & (7u << VN_MS0_DEPTH_FUNC_SHIFT))
        links.SetRenderState(VnGpuRS_ZFunc, VnGetBits(uiWord0, VN_MS0_DEPTH_FUNC_SHIFT, 3) + 1);
    if (c0 & (7u << VN_MS0_STENCIL_FUNC_SHIFT))
        links.SetRenderState(VnGpuRS_StencilFunc, VnGetBits(uiWord0, VN_MS0_STENCIL_FUNC_SHIFT, 3) + 1);
    const uint32_t uiBlend = VnGetBits(uiWord0, VN_MS0_BLEND_FUNC_SHIFT, 5);
    // An index past the table leaves the blend states as they are.
    if ((c0 & VN_MS0_BLEND_FUNC_MASK) && uiBlend <= VN_MATERIAL_MAX_BLEND_MODE) {
        const VnMaterialBlendMode& mode = g_aMaterialBlendModes[uiBlend];
        links.SetRenderState(VnGpuRS_SrcBlend, mode.m_uiSource);
        links.SetRenderState(VnGpuRS_DestBlend, mode.m_uiDestination);
        links.SetRenderState(VnGpuRS_BlendOp, mode.m_uiOperation);
        if (links.HasSeparateAlphaBlend()) {
            links.SetRenderState(VnGpuRS_SeparateAlphaBlendEnable, mode.m_bSeparateAlpha ? 1u : 0u);
            if (mode.m_bSeparateAlpha) {
                links.SetRenderState(VnGpuRS_SrcBlendAlpha, VnGpuBlend_One);
                links.SetRenderState(VnGpuRS_DestBlendAlpha, VnGpuBlend_One);
                links.SetRenderState(VnGpuRS_BlendOpAlpha, VnGpuBlendOp_Add);
            }
        }
    }
    const uint32_t uiFill = VnGetBits(uiWord0, VN_MS0_FILL_SHIFT, 2);
    if ((c0 & (3u << VN_MS0_FILL_SHIFT)) && uiFill <= 2)
        links.SetRenderState(VnGpuRS_FillMode, kMatBindFillModes[uiFill]);

    if (c1 & VN_MS1_WRITE_MASK) links.SetRenderState(VnGpuRS_ColorWriteEnable, VnGetBits(uiWord1, 2, 4));
    if (c1 & (0xFFu << VN_MS1_ALPHA_REF_SHIFT))
        links.SetRenderState(VnGpuRS_AlphaRef, VnGetBits(uiWord1, VN_MS1_ALPHA_REF_SHIFT, 8));
    if (c1 & VN_MS1_STENCIL_OP_MASK) {
        const uint32_t uiOp = VnGetBits(uiWord1, VN_MS1_STENCIL_OP_SHIFT, 3) + 1;
        links.SetRenderState(VnGpuRS_StencilPass, uiOp);
        links.SetRenderState(VnGpuRS_StencilFail, uiOp);
        links.SetRenderState(VnGpuRS_StencilZFail, VnGpuStencilOp_Keep);
    }
    puiLast[0] = uiWord0;
    puiLast[1] = uiWord1;

    // The slots go out on every bind; the register cache drops what did not
    // change. (Skipping them for the material bound last would miss a pooled
    // material refilled since, or one whose values were edited in between.)
    {
        FillSlots();
        if (VnGetBits(m_uiState0, VN_MS0_SHADING_SHIFT, 5) == 4) {
            VnVector4 vDirection;
            VnVector3(m_tail.m_vLightDirection).TransformNormal(vDirection, links.GetViewMatrix());
            const float fProduct = m_tail.m_afLightFactor[0] * m_tail.m_afLightFactor[1];
            const float fW = fProduct != 0.0f ? 1.0f / (kMatBindFourPi * fProduct) : m_avSlot[2].w;
            m_avSlot[2].Set(vDirection.x, vDirection.y, vDirection.z, fW);
        }
        for (uint32_t i = 0; i < m_uiVertexUploads; ++i)
            links.SetVertexConstants(m_aVertexUploads[i].m_uiRegister, m_avSlot[m_aVertexUploads[i].m_uiFirstSlot].v,
                                     m_aVertexUploads[i].m_uiCount);
        for (uint32_t i = 0; i < m_uiPixelUploads; ++i)
            links.SetPixelConstants(m_aPixelUploads[i].m_uiRegister, m_avSlot[m_aPixelUploads[i].m_uiFirstSlot].v,
                                    m_aPixelUploads[i].m_uiCount);
    }
    if (VnMaterialManagerBase* pManager = MatBindManager()) ++pManager->m_uiBindCount;
    return 1;
}

int VnMaterialBindTextureLayers(VnDefMaterialNode& material)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    // Decided before any layer is bound, so a refused material leaves every sampler as it was.
    if (MatBindSamplesRenderTarget(links, material)) return 0;

    float afGain[VN_MATERIAL_MAX_LAYERS];
    const uint32_t uiLayers = material.GetLayerCount();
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

    VnMaterialManagerBase* pManager = MatBindManager();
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
    }
    return 1;
}

int VnDefMaterialNode::ApplyForInstance(const VnMaterialInstanceFacts& node)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    const uint32_t* puiWords = node.m_puiStateWords;
    if (const char* pcFault =
            VnMaterialWordsFault(puiWords ? puiWords[0] : m_uiState0, puiWords ? puiWords[1] : m_uiState1)) {
        MatBindReportRefusal(*this, pcFault);
        VnDefMaterialNode* pStandIn = MatBindStandIn(*this);
        // The stand-in draws with its own state, not the refused words.
        VnMaterialInstanceFacts plain = node;
        plain.m_puiStateWords = nullptr;
        return pStandIn ? pStandIn->ApplyForInstance(plain) : 0;
    }
    MatBindBindWork w;
    if (!MatBindPrepareForNode(*this, node, MatBindForm::Instance, w)) return 0;
    if (MatBindSamplesRenderTarget(links, *this)) return 0;

    const bool bRefresh = (GetExtFlags() & 0x80000000u) != 0;
    if (VnGetBits(w.m_auiKey[0], 1, 6) != 0 &&
        (!m_pProgram || bRefresh || MatBindKeyDiffers(links, m_pProgram, w.m_auiKey))) {
        m_pProgram = links.GetProgram(w.m_auiKey, node.m_pNode, this);
        ClearExtFlagBits(0x80000000u);
    }
    if (!m_pProgram) {
        MatBindReportRefusal(*this, "its shader kind has no program");
        VnDefMaterialNode* pStandIn = MatBindStandIn(*this);
        return pStandIn ? pStandIn->ApplyForInstance(node) : 0;
    }
    return MatBindBindAll(*this, m_pProgram, w);
}

void* VnDefMaterialNode::ResolveProgram(uint32_t* puiKey)
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    std::memcpy(puiKey, m_auiShaderWords, 8 * sizeof(uint32_t));
    if (VnGetBits(puiKey[0], 1, 6) == 0) puiKey[0] = VnSetBits(puiKey[0], 1, 6, 1);
    puiKey[0] = VnSetBits(puiKey[0], 20, 4, VnGetBits(m_uiTextureFlags, 1, 4));
    links.FillKeyFromLayers(puiKey, nullptr, this);
    const bool bRefresh = (GetExtFlags() & 0x80000000u) != 0;
    if (!m_pProgram || bRefresh || MatBindKeyDiffers(links, m_pProgram, puiKey)) {
        m_pProgram = links.GetProgram(puiKey, nullptr, this);
        ClearExtFlagBits(0x80000000u);
    }
    return m_pProgram;
}

int VnDefMaterialNode::Apply()
{
    VnMaterialLinks& links = VnGetMaterialLinks();
    if (const char* pcFault = VnMaterialWordsFault(m_uiState0, m_uiState1)) {
        MatBindReportRefusal(*this, pcFault);
        VnDefMaterialNode* pStandIn = MatBindStandIn(*this);
        return pStandIn ? pStandIn->Apply() : 0;
    }
    RefreshFrameParameters();
    if (MatBindSamplesRenderTarget(links, *this)) return 0;
    MatBindBindWork w;
    w.m_auiWords[0] = m_uiState0;
    w.m_auiWords[1] = m_uiState1;
    w.m_vMul = m_vColourMul;
    w.m_vAdd = m_vColourAdd;
    if (!ResolveProgram(w.m_auiKey)) {
        MatBindReportRefusal(*this, "its shader kind has no program");
        VnDefMaterialNode* pStandIn = MatBindStandIn(*this);
        return pStandIn ? pStandIn->Apply() : 0;
    }
    return MatBindBindAll(*this, m_pProgram, w);
}

VnTNodeRef<VnDefMaterialNode> VnDefMaterialNode::Clone()
{
    VnTNodeRef<VnDefMaterialNode> copy;
    if (VnMaterialManagerBase* pManager = MatBindManager()) pManager->CreateMaterial(copy);
    if (copy) CopyInto(copy);
    return copy;
}

int VnMeshMaterialBinding::ApplyStandIn(const VnDefMaterialNode& refused, const VnMaterialInstanceFacts& node)
{
    VnDefMaterialNode* pStandIn = MatBindStandIn(refused);
    if (!pStandIn) return 0;
    // A binding of its own: this one keeps its material, which may be mended.
    VnMeshMaterialBinding standIn;
    standIn.SetMaterial(pStandIn);
    return standIn.Apply(node);
}

int VnMeshMaterialBinding::Apply(const VnMaterialInstanceFacts& node)
{
    VnDefMaterialNode* m = m_material.Get();
    if (!m) return 0;
    VnMaterialLinks& links = VnGetMaterialLinks();
    if (const char* pcFault = VnMaterialWordsFault(m->m_uiState0, m->m_uiState1)) {
        MatBindReportRefusal(*m, pcFault);
        return ApplyStandIn(*m, node);
    }
    MatBindBindWork w;
    if (!MatBindPrepareForNode(*m, node, MatBindForm::Mesh, w)) return 0;
    if (MatBindSamplesRenderTarget(links, *m)) return 0;
    std::memcpy(m_auiWords, w.m_auiWords, sizeof(m_auiWords));
    m_vMul = w.m_vMul;
    m_vAdd = w.m_vAdd;

    // Programs handed out before an invalidation are gone: refresh then.
    m_bRefresh =
        m_bRefresh || (m->GetExtFlags() & 0x80000000u) || !m_pProgram || m_uiGeneration != s_uMatBindiProgramGeneration;
    const bool bDiffers = std::memcmp(m_auiKey, w.m_auiKey, sizeof(m_auiKey)) != 0;
    std::memcpy(m_auiKey, w.m_auiKey, sizeof(m_auiKey));
    if (VnGetBits(m_auiKey[0], 1, 6) != 0 && (m_bRefresh || bDiffers)) {
        m_pProgram = links.GetProgram(m_auiKey, node.m_pNode, m);
        m_uiGeneration = s_uMatBindiProgramGeneration;
        m_bRefresh = false;
    }
    if (!m_pProgram) {
        MatBindReportRefusal(*m, "its shader kind has no program");
        return ApplyStandIn(*m, node);
    }
    return MatBindBindAll(*m, m_pProgram, w);
}
