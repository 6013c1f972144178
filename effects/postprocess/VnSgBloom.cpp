/*
 * Adds light bleed to the picture through two chains; in both, Render queues the node on a render
 * list and PrepareRender does the drawing later. The bloom filter draws a thresholded copy of the
 * target into the manager's Bloom texture and raises VN_WF_BLOOM_DRAWN on the window. The bloom
 * runs when it finds that flag, clears it, and adds four shrinking, blurred levels onto the
 * target. The glow blurs the manager's Glow texture at half and quarter size and adds both back
 * into it; a separate call to Composite then puts that texture on the target.
 */
#include "effects/postprocess/VnSgBloom.h"

#include <cmath>

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "effects/VnSfxManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"

using namespace VnPostFx;

float VnGaussianWeight(float fX, float fMean, float fSigma)
{
    const float fD = fX - fMean;
    const float fTwoSigma2 = 2.0f * fSigma * fSigma;
    return std::exp(-(fD * fD) / fTwoSigma2) / std::sqrt(3.14159265f * fTwoSigma2);
}

// Integer division drops the remainder at each step: 1280 by 720 gives 160 by 90, 80 by 45, 40 by
// 22 and 20 by 11. A side under 64 comes out as 0 in the last level; ExecuteBloomChain tests the
// heights for that.
void VnBloomLevelSizes(uint32_t uiWidth, uint32_t uiHeight, uint32_t auiWidth[4], uint32_t auiHeight[4])
{
    auiWidth[0] = uiWidth / 8;
    auiHeight[0] = uiHeight / 8;
    auiWidth[1] = uiWidth / 16;
    auiHeight[1] = uiHeight / 16;
    auiWidth[2] = (uiWidth / 8) / 4;
    auiHeight[2] = (uiHeight / 8) / 4;
    auiWidth[3] = (uiWidth / 8) / 8;
    auiHeight[3] = (uiHeight / 8) / 8;
}

// The float entries point into the same two vectors as the last two entries, so an edit through
// either kind shows in the other. The views are marked transient and the whole vectors are not.
void VnDeclareBloomFilterTable(VnAttribute* pTable, VnVector4& values, VnVector4& multipliers)
{
    if (!pTable) return;
    const uint32_t uiGroup = VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT;
    const uint32_t uiView = VN_ATTR_FLOAT | VN_ATTR_TRANSIENT;
    // A group entry is a heading for the entries after it and has no storage, hence the null
    // address.
    pTable->AddChild(VnAttributeDesc("InputChannelMultipliers", VnAttributeType(uiGroup), nullptr));
    pTable->AddChild(VnAttributeDesc("MulInR", VnAttributeType(uiView), &multipliers.x));
    pTable->AddChild(VnAttributeDesc("MulInG", VnAttributeType(uiView), &multipliers.y));
    pTable->AddChild(VnAttributeDesc("MulInB", VnAttributeType(uiView), &multipliers.z));
    pTable->AddChild(VnAttributeDesc("MulInAll", VnAttributeType(uiView), &multipliers.w));
    pTable->AddChild(VnAttributeDesc("RangeClamping", VnAttributeType(uiGroup), nullptr));
    pTable->AddChild(VnAttributeDesc("ThresholdMin", VnAttributeType(uiView), &values.x));
    pTable->AddChild(VnAttributeDesc("ThresholdMax", VnAttributeType(uiView), &values.y));
    pTable->AddChild(VnAttributeDesc("FinalMultiplier", VnAttributeType(uiGroup), nullptr));
    pTable->AddChild(VnAttributeDesc("BloomMul", VnAttributeType(uiView), &values.z));
    pTable->AddChild(VnAttributeDesc("DesaturateResult", VnAttributeType(uiView), &values.w));
    pTable->AddChild(VnAttributeDesc("shaderValues", VnAttributeType(VN_ATTR_VECTOR4), &values));
    pTable->AddChild(VnAttributeDesc("shaderIncomingRGBMultipliers", VnAttributeType(VN_ATTR_VECTOR4), &multipliers));
}

// ---------------------------------------------------------------------------
// Bloom filter

VnSgBloomFilter::~VnSgBloomFilter() { m_material.Release(); }

// A null table is turned away inside VnDeclareBloomFilterTable, so the definition is declared
// either way.
void VnSgBloomFilter::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnSfxDeclareDefinition(ms_pTypeRecord, nullptr, 1);
    VnDeclareBloomFilterTable(pTable, m_vShaderValues, m_vIncomingMultipliers);
}

// Fails only when the base node fails. A missing material still counts as success, because
// PrepareRender tests m_material before it draws.
int VnSgBloomFilter::OnInit()
{
    if (!VnSgNode::OnInit()) return 0;
    m_material = NewMaterial();
    if (m_material) {
        SetLayer(m_material, 0, nullptr);
        SetBlend(m_material, VN_SFX_BLEND_OVER);
        // Constant 0 holds the thresholds and result controls, constant 1 the channel multipliers.
        // PrepareRender writes both again under the same indices, so the order here must match.
        AddTwoConstants(m_material, m_vShaderValues, m_vIncomingMultipliers);
    }
    return 1;
}

void VnSgBloomFilter::Cleanup()
{
    m_material.Release();
    VnSgNode::Cleanup();
}

void VnSgBloomFilter::Render()
{
    VnSfxManager* pSfx = Sfx();
    // The window's flag goes up only if the submission succeeds, because VnSgBloom::PrepareRender
    // takes it as the sign that there is something in the Bloom texture to spread.
    if (!pSfx || !pSfx->m_uiEnableAdaptiveBloom) return;
    // No window test: the bloom filter feeds the Bloom texture of any window.
    if (Submit(this, VN_RL_POST_ACCUMULATE))
        if (VnSgWindowNode* pWindow = CurrentWindow()) pWindow->SetFlags(VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
}

// Copies the current target into a pooled texture of the same size, then draws that copy through
// the threshold program into the Bloom texture. The constants are refreshed each time, so changes
// to the two vectors need no other call.
void VnSgBloomFilter::PrepareRender()
{
    VnSfxManager* pSfx = Sfx();
    VnSgWindowNode* pWindow = RenderWindow();
    VnDefRenderTextureNode* pBloom = pSfx ? pSfx->GetBloomTexture() : nullptr;
    if (!pSfx || !pSfx->m_uiEnableAdaptiveBloom || !AllowsPost(pWindow) || IsTargetWindow(pWindow) || !m_material ||
        !pBloom)
        return;
    uint32_t uiWidth, uiHeight;
    TargetSize(uiWidth, uiHeight);
    VnDefRenderTextureNode* pCopy = Pool(0, uiWidth, uiHeight);
    if (!pCopy) return;
    CopyTarget(pCopy);
    // The edits go into the render side's copy of the constants: they show in this frame, as every other
    // filter's do, and the render step never writes the copy that the update step fills.
    VnVector4 values = m_vShaderValues;
    // The range maps luminance to 0..1 by dividing by its width: an empty, inverted or NaN range is
    // held at a width of 0.001, said once.
    if (!(values.y - values.x >= 0.001f) || !std::isfinite(values.x) || !std::isfinite(values.z) ||
        !std::isfinite(values.w)) {
        LogOnce(this, 1, "the bloom filter's threshold range is empty or not a number; it is held at 0.001 wide");
        // ThresholdMin is repaired first because ThresholdMax may be derived from it below. The
        // three fallback values are the members' own defaults.
        if (!std::isfinite(values.x)) values.x = 0.5f;
        if (!std::isfinite(values.z)) values.z = 0.5f;
        if (!std::isfinite(values.w)) values.w = 0.99f;
        // The negated test also catches a NaN ThresholdMax, as comparisons with NaN are false. A
        // range of 1.0 to 0.5 becomes 1.0 to 1.001.
        if (!(values.y - values.x >= 0.001f)) values.y = values.x + 0.001f;
    }
    SetRenderConstant(m_material, 0, values);
    SetRenderConstant(m_material, 1, m_vIncomingMultipliers);
    SetLayer(m_material, 0, pCopy);
    SetStateBits(m_material, VN_MS0_ALPHA_BLEND, VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE);
    SetAlphaFunc(m_material, VN_MCMP_ALWAYS);
    // Additive blending keeps what the Bloom texture already holds and puts this window's
    // contribution on top. It replaces the mode set in OnInit.
    SetBlend(m_material, VN_SFX_BLEND_ADD_NO_ALPHA);
    SetProgram(m_material, true, VN_SFX_BLOOM_FILTER);
    Apply(m_material);
    QuadInto(pBloom, VN_SFX_WHITE);
    // Puts the material back to its resting program and takes the pooled copy off it, so that it
    // does not go on pointing at a texture other passes may draw into.
    SetProgram(m_material, false, 4);
    SetLayer(m_material, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Shared blur and composite

int VnSgBloomBase::OnInit()
{
    VnSgNode::OnInit();
    MakeMaterials();
    return 1;
}

// The blur material replaces what it draws over, while the composite material adds to it. Either
// may end up null, so the drawing methods test them before use.
void VnSgBloomBase::MakeMaterials()
{
    m_blur = NewMaterial();
    if (m_blur) {
        SetLayer(m_blur, 0, nullptr);
        SetProgram(m_blur, true, 4);
        SetStateBits(m_blur, VN_MS0_ALPHA_BLEND, VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE);
        SetBlend(m_blur, VN_SFX_BLEND_OVER);
        SetAlphaFunc(m_blur, VN_MCMP_ALWAYS);
    }
    m_composite = NewMaterial();
    if (m_composite) {
        SetLayer(m_composite, 0, nullptr);
        SetStateBits(m_composite, VN_MS0_ALPHA_BLEND, VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE);
        SetBlend(m_composite, VN_SFX_BLEND_ADD);
        SetProgram(m_composite, true, 4);
        AddTwoConstants(m_composite, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1));
    }
    // These ones are only starting values: BlurLevel overwrites constant 0 with the texel size and
    // constant 1 with the weights.
    if (m_blur) AddTwoConstants(m_blur, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1));
}

void VnSgBloomBase::ReleaseMaterials()
{
    m_blur.Release();
    m_composite.Release();
}

// Releases again for a node that is destroyed without having gone through Cleanup.
VnSgBloomBase::~VnSgBloomBase() { ReleaseMaterials(); }

void VnSgBloomBase::Cleanup()
{
    ReleaseMaterials();
    VnSgNode::Cleanup();
}

// The blurred result ends up back in pTexture, and the scratch target holds the half-finished step
// between the two directions. Without the material, a texture size or a scratch target, the
// texture is left unblurred.
void VnSgBloomBase::BlurLevel(VnDefRenderTextureNode* pTexture, uint32_t uiPasses)
{
    uint32_t uiWidth, uiHeight;
    if (!m_blur || !TextureSize(pTexture, uiWidth, uiHeight)) return;
    VnDefRenderTextureNode* pScratch = Pool(11, uiWidth, uiHeight);
    if (!pScratch) return;
    SetFilter(pScratch, 2, true);
    SetFilter(pTexture, 2, true);
    float afWeight[5];
    // Samples the bell curve at 0, 0.25, 0.5, 0.75 and 1.0. With the default mean, sigma and scale
    // the weights are about 0.199, 0.190, 0.164, 0.129 and 0.091.
    for (int i = 0; i < 5; ++i)
        afWeight[i] = VnGaussianWeight(0.25f * static_cast<float>(i), m_fMean, m_fSigma) * m_fWeightScale;
    // One texel size serves both directions and both textures, because the scratch target was
    // asked for at the size of pTexture.
    SetRenderConstant(m_blur, 0,
                      VnVector4(1.0f / static_cast<float>(uiWidth), 1.0f / static_cast<float>(uiHeight), 0, 0));
    SetRenderConstant(m_blur, 1, VnVector4(afWeight[1], afWeight[2], afWeight[3], afWeight[4]));
    // Each pass starts from the result of the one before, so more passes widen the blur.
    for (uint32_t i = 0; i < uiPasses; ++i) BlurAcrossThenDown(m_blur, pTexture, pScratch, pTexture);
    SetLayer(m_blur, 0, nullptr);
}

// With bIntoTexture the caller must already have begun rendering into pTarget, which is used here
// only for its size. Otherwise pTarget is not looked at and may be null.
void VnSgBloomBase::CompositeLevel(VnDefTextureNode* pTexture, const VnVector4& tint, bool bIntoTexture,
                                   VnDefRenderTextureNode* pTarget)
{
    if (!m_composite) return;
    SetRenderConstant(m_composite, 0, tint);
    SetLayer(m_composite, 0, pTexture);
    SetProgram(m_composite, true, VN_SFX_TINTED_COMPOSITE);
    Apply(m_composite);
    if (bIntoTexture) {
        uint32_t uiWidth, uiHeight;
        if (TextureSize(pTarget, uiWidth, uiHeight))
            Quad(VN_SFX_WHITE, -0.5f, -0.5f, static_cast<float>(uiWidth), static_cast<float>(uiHeight));
    } else {
        FullQuad(VN_SFX_WHITE);
    }
    // The Glow texture is bound here by Composite and rendered into by ExecuteGlowChain, so it
    // must not stay on the material between the two.
    SetLayer(m_composite, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Bloom

void VnSgBloom::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnSfxDeclareDefinition(ms_pTypeRecord, nullptr, 1);
    if (!pTable) return;
    pTable->AddChild(VnAttributeDesc("BloomLevels", VnAttributeType(VN_ATTR_UINT32), &m_uiBloomLevels));
    pTable->AddChild(VnAttributeDesc("StartLevel", VnAttributeType(VN_ATTR_UINT32), &m_uiStartLevel));
    pTable->AddChild(VnAttributeDesc("FinalBloomColourM1", VnAttributeType(VN_ATTR_VECTOR4), &m_vFinalColour));
}

// Does not look at VN_WF_BLOOM_DRAWN; that is left to PrepareRender, which asks the window being
// rendered.
void VnSgBloom::Render()
{
    VnSfxManager* pSfx = Sfx();
    if (!AllowsPost(CurrentWindow()) || !pSfx || !pSfx->m_uiEnableBloom || TexturesOff()) return;
    Submit(this, VN_RL_PRE_DOF);
}

void VnSgBloom::PrepareRender()
{
    VnSgWindowNode* pWindow = RenderWindow();
    if (!pWindow || !(pWindow->GetFlags() & VN_WF_BLOOM_DRAWN)) return;
    // Cleared before the chain runs, so a chain that gives up early is not tried again until the
    // filter raises the flag anew.
    pWindow->SetFlags(0, VN_WF_BLOOM_DRAWN);
    ExecuteBloomChain();
}

void VnSgBloom::ExecuteBloomChain()
{
    VnSfxManager* pSfx = Sfx();
    VnDefRenderTextureNode* pBloom = pSfx ? pSfx->GetBloomTexture() : nullptr;
    uint32_t uiWidth, uiHeight;
    TargetSize(uiWidth, uiHeight);
    // A width under 16 would make the second level 0 wide.
    if (uiWidth < 16 || !pBloom || !m_composite || !m_blur) return;
    uint32_t auiWidth[4], auiHeight[4];
    VnBloomLevelSizes(uiWidth, uiHeight, auiWidth, auiHeight);
    VnDefRenderTextureNode* apLevel[4];
    // All four levels are obtained before anything is drawn, so a failure leaves the target
    // untouched. A height of 32 gives levels of 4, 2, 1 and 0, and the last one stops the bloom.
    for (int i = 0; i < 4; ++i) {
        apLevel[i] = auiHeight[i] ? Pool(12, auiWidth[i], auiHeight[i]) : nullptr;
        if (!apLevel[i]) return;
    }
    VnDefTextureNode* pSource = pBloom;
    // Each level is drawn from the blurred level before it, not from the Bloom texture, so the
    // blur builds up as the levels shrink.
    for (int i = 0; i < 4; ++i) {
        SetFilter(pSource, 2, false);
        DrawInto(pSource, apLevel[i], VN_SFX_BLEND_OVER, VN_SFX_WHITE);
        BlurLevel(apLevel[i], 1);
        pSource = apLevel[i];
    }
    // Adding starts once all levels are finished. BlurLevel changed each level's filter setting,
    // so it is set again before the level is stretched over the target.
    for (int i = 0; i < 4; ++i) {
        SetFilter(apLevel[i], 2, false);
        CompositeLevel(apLevel[i], m_vFinalColour, false, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Glow

void VnSgGlow::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnSfxDeclareDefinition(ms_pTypeRecord, nullptr, 1);
    if (!pTable) return;
    pTable->AddChild(VnAttributeDesc("GlowLevels", VnAttributeType(VN_ATTR_UINT32), &m_uiGlowLevels));
    pTable->AddChild(VnAttributeDesc("StartLevel", VnAttributeType(VN_ATTR_UINT32), &m_uiStartLevel));
    pTable->AddChild(VnAttributeDesc("GlowGridSet", VnAttributeType(VN_ATTR_UINT32), &m_uiGlowGridSet));
    const uint32_t uiColour = VN_ATTR_COLOUR | VN_ATTR_PRESENT_COLOUR;
    pTable->AddChild(VnAttributeDesc("GlowColour", VnAttributeType(uiColour), &m_uiGlowColour));
    pTable->AddChild(VnAttributeDesc("AccumuateGlowColour", VnAttributeType(uiColour), &m_uiAccumulateGlowColour));
    pTable->AddChild(VnAttributeDesc("FinalGlowColour", VnAttributeType(uiColour), &m_uiFinalGlowColour));
}

void VnSgGlow::Render()
{
    if (TexturesOff() || !AllowsPost(CurrentWindow())) return;
    Submit(this, VN_RL_PRE_DOF);
}

void VnSgGlow::PrepareRender()
{
    // Tested again here because drawing happens later than the submission in Render.
    if (!TexturesOff()) ExecuteGlowChain();
}

void VnSgGlow::ExecuteGlowChain()
{
    VnSfxManager* pSfx = Sfx();
    VnDefRenderTextureNode* pGlow = pSfx ? pSfx->GetGlowTexture() : nullptr;
    if (!pGlow || !m_composite || !m_blur) return;
    uint32_t uiWidth, uiHeight;
    TargetSize(uiWidth, uiHeight);
    // The sizes follow the current target, not the Glow texture: a 1280 by 720 target gives 640 by
    // 360 and 320 by 180.
    VnDefRenderTextureNode* pHalf = Pool(12, uiWidth / 2, uiHeight / 2);
    VnDefRenderTextureNode* pQuarter = Pool(12, uiWidth / 4, (uiHeight / 2) / 2);
    if (!pHalf || !pQuarter || !uiHeight) return;
    SetFilter(pGlow, 2, false);
    DrawInto(pGlow, pHalf, VN_SFX_BLEND_OVER, VN_SFX_WHITE);
    BlurLevel(pHalf, 1);
    DrawInto(pHalf, pQuarter, VN_SFX_BLEND_OVER, VN_SFX_WHITE);
    BlurLevel(pQuarter, 1);
    // Balanced: the levels are added into the Glow texture and the render ends here, so that
    // whatever the renderer draws next lands in its own target.
    if (!pGlow->BeginRender(0)) return;
    SetFilter(pHalf, 2, false);
    SetFilter(pQuarter, 2, false);
    // Only the two pooled levels are read while the Glow texture is the target, so it is never
    // read and written at once.
    CompositeLevel(pHalf, m_vTint, true, pGlow);
    CompositeLevel(pQuarter, m_vTint, true, pGlow);
    pGlow->EndRender();
}

// Expects ExecuteGlowChain to have added the blurred levels already; this draws the Glow texture
// itself over the whole current target.
void VnSgGlow::Composite()
{
    VnSfxManager* pSfx = Sfx();
    VnDefRenderTextureNode* pGlow = pSfx ? pSfx->GetGlowTexture() : nullptr;
    if (TexturesOff() || !pGlow || !m_composite) return;
    // Only a render this node began is ended.
    if (pGlow->IsRendering()) pGlow->EndRender();
    SetFilter(pGlow, 2, true);
    CompositeLevel(pGlow, m_vTint, false, nullptr);
}
