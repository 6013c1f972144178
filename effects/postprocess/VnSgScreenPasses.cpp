/*
 * Full-screen effects drawn over the finished scene: glare, tone mapping, light rays, depth of
 * field, blurs, heat haze and the final scaling. For all but the haze, Render only checks the
 * switches and queues the node in a render list; PrepareRender later copies the target into pooled
 * textures, draws between those and puts the result back on screen. A pooled texture is asked for
 * by kind and size, so two passes naming the same pair share one image, as the god rays do with
 * the HDR's blurred one. The haze instead builds a strip of vertices in Update and hands it to the
 * primitive manager in Render.
 */
#include "effects/postprocess/VnSgScreenPasses.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnColour.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnSgBloom.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/lights/VnShadowManager.h"

using namespace VnPostFx;

namespace
{
VnBlitManager* Blits() { return VnBlitManager::GetInstance(); }

// The blit manager's own material, with the given layer-0 texture, blended over.
VnDefMaterialNode* BlitMaterial(VnDefTextureNode* pTexture)
{
    // Null when the blit manager or its quad material is missing; callers must then draw nothing.
    // The material belongs to the manager, so the layer, state and blend set here replace whatever
    // its last user left.
    VnBlitManager* pBlits = Blits();
    VnDefMaterialNode* pMaterial = pBlits ? VnDefMaterialNode::FromNode(pBlits->GetQuadMaterial()) : nullptr;
    if (!pMaterial) return nullptr;
    SetLayer(pMaterial, 0, pTexture);
    SetStateBits(pMaterial, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE);
    SetBlend(pMaterial, VN_SFX_BLEND_OVER);
    Apply(pMaterial);
    return pMaterial;
}

// One pass of the material's program over the whole of pTarget: opaque, no
// alpha or depth test, blended as uiBlend.
void ProgramInto(VnDefMaterialNode* pMaterial, uint32_t uiBlend, uint32_t uiProgram, VnDefRenderTextureNode* pTarget)
{
    // State first, then Apply, then the quad: each pass in these effects keeps this order, because
    // the same material is given new settings for pass after pass.
    SetOverlayPass(pMaterial, true, uiProgram, uiBlend);
    SetAlphaFunc(pMaterial, VN_MCMP_ALWAYS);
    Apply(pMaterial);
    QuadInto(pTarget, VN_SFX_WHITE);
}

// The glare's and the HDR's bright pass: the scene copied into pScene, then what
// is brighter than the mean luminance in pLuminance (by the program's constants
// vC0 and vC1) drawn into pBright.
void BrightPass(VnDefMaterialNode* pMaterial, VnDefRenderTextureNode* pScene, VnDefRenderTextureNode* pLuminance,
                const VnVector4& vC0, const VnVector4& vC1, VnDefRenderTextureNode* pBright)
{
    // The copy comes before any drawing, since the program reads the scene from pScene while it
    // writes pBright. Constants 0 and 1 are set anew here because the luminance pass has just used
    // the same two for its own values.
    CopyTarget(pScene);
    SetRenderConstant(pMaterial, 0, vC0);
    SetRenderConstant(pMaterial, 1, vC1);
    SetLayer(pMaterial, 0, pScene);
    SetLayer(pMaterial, 1, pLuminance);
    ProgramInto(pMaterial, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_BRIGHT_PASS, pBright);
}

// The separable blur's constants, which the glare and the HDR share: one source
// texel's size and the four weights, from the centre out.
void SetBlurConstants(VnDefMaterialNode* pMaterial, float fTexelU, float fTexelV)
{
    SetRenderConstant(pMaterial, 0, VnVector4(fTexelU, fTexelV, 0, 0));
    // The centre weight counts once and the other three on both sides: 0.312 + 2 * (0.234 + 0.094
    // + 0.016) = 1, so the blur spreads the light without brightening or darkening the image.
    SetRenderConstant(pMaterial, 1, VnVector4(0.312f, 0.234f, 0.094f, 0.016f));
}

// The scene's mean luminance, drawn into the pooled 1 x 1 texture (kind 9) that
// the passes then read: the target copied at 8 x 8, halved twice, and the 2 x 2
// luminance program, with the adaptation rate and scale in its constants.
// bEmptyOtherLayers: every texture unbound and the material's layers 1 and 2
// emptied first (the HDR pass's material samples three).
void DrawSceneLuminance(VnDefMaterialNode* pMaterial, float fAdaptation, float fScale, bool bEmptyOtherLayers)
{
    VnDefRenderTextureNode* p8 = Pool(9, 8, 8);
    VnDefRenderTextureNode* p4 = Pool(9, 4, 4);
    VnDefRenderTextureNode* p2 = Pool(9, 2, 2);
    VnDefRenderTextureNode* p1 = Pool(9, 1, 1);
    // When one of the four is missing nothing is drawn, and the 1 x 1 texture keeps what it held.
    if (!p8 || !p4 || !p2 || !p1) return;
    CopyTarget(p8);
    DrawInto(p8, p4, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE);
    DrawInto(p4, p2, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE);
    SetRenderConstant(pMaterial, 0, VnVector4(0.5f, 0.5f, 0.0f, fAdaptation));
    // The first three numbers weigh red, green and blue and add up to 1, so a grey texel's
    // luminance is its own value before the scale.
    SetRenderConstant(pMaterial, 1, VnVector4(0.3f, 0.59f, 0.11f, fScale));
    if (bEmptyOtherLayers) VnUnbindAllTextures();
    SetLayer(pMaterial, 0, p2);
    if (bEmptyOtherLayers) {
        SetLayer(pMaterial, 1, nullptr);
        SetLayer(pMaterial, 2, nullptr);
    }
    ProgramInto(pMaterial, VN_SFX_BLEND_OVER, VN_SFX_LUMINANCE_2X2, p1);
}

// Glare, HDR and god rays are queued while the current window allows post
// effects and their own switch in the effects manager is on.
void SubmitWhenOn(VnNodeBase* pNode, uint32_t VnSfxManager::*pSwitch, int32_t iList)
{
    // The caller names its switch by a member pointer, so one function serves all three effects.
    // The switch is read only here, when the node is queued; their PrepareRender tests adaptive
    // bloom instead, through AdaptiveBloomWindow.
    VnSfxManager* pSfx = Sfx();
    if (AllowsPost(CurrentWindow()) && pSfx && pSfx->*pSwitch) Submit(pNode, iList);
}

// The window that glare, HDR and god rays draw into, with its target's size,
// or null when they draw nothing: they run only while adaptive bloom is on,
// with their material made, into the back buffer of a window that allows
// post effects.
VnSgWindowNode* AdaptiveBloomWindow(const VnDefMaterialNode* pMaterial, uint32_t& uiWidth, uint32_t& uiHeight)
{
    // On a null return uiWidth and uiHeight are left unwritten, so callers must test the window
    // before using them. A null material is refused here too, which is why the three OnInit
    // methods may succeed without one.
    VnSfxManager* pSfx = Sfx();
    VnSgWindowNode* pWindow = RenderWindow();
    if (!pSfx || !pSfx->m_uiEnableAdaptiveBloom || !AllowsPost(pWindow) || IsTargetWindow(pWindow) || !pMaterial)
        return nullptr;
    TargetSize(uiWidth, uiHeight);
    return pWindow;
}

// Width shifted right by a level; levels past 31 (undefined in C++) give 0.
uint32_t Shifted(uint32_t uiValue, uint32_t uiLevel) { return uiLevel >= 32 ? 0 : uiValue >> uiLevel; }

// What the expansion and shake blurs draw with: the two pooled textures at
// the start level (S1 the screen's copy, S2 the image built from it), the
// blit manager, and the virtual screen size with its half pixel.
struct ExpansionTargets
{
    VnDefRenderTextureNode* pS1 = nullptr;
    VnDefRenderTextureNode* pS2 = nullptr;
    VnBlitManager* pBlits = nullptr;
    float vw = 0.0f, vh = 0.0f, hx = 0.0f, hy = 0.0f;
};

// Both textures are the target's size halved once per level: a 1280 x 720 target at level 2 gives
// 320 x 180. They differ by kind alone, which keeps S1 and S2 apart at equal size. On false the
// struct is only partly filled and must not be used.
bool OpenExpansionTargets(uint32_t uiLevel, ExpansionTargets& t)
{
    uint32_t w, h;
    TargetSize(w, h);
    t.pS1 = Pool(0, Shifted(w, uiLevel), Shifted(h, uiLevel));
    t.pS2 = Pool(1, Shifted(w, uiLevel), Shifted(h, uiLevel));
    t.pBlits = Blits();
    if (!t.pS1 || !t.pS2 || !t.pBlits) return false;
    VirtualSize(t.vw, t.vh);
    // Half a pixel of the full-size target, not of the shrunken textures, because it shifts the
    // last quad, which is drawn onto the screen.
    t.hx = 0.5f * t.vw / static_cast<float>(w);
    t.hy = 0.5f * t.vh / static_cast<float>(h);
    return true;
}

// The texture blended over the whole screen at the given opacity, shifted by
// (x, y); false when the blit material is missing and nothing was drawn.
bool BlendOverScreen(VnDefTextureNode* pTexture, float fOpacity, float x, float y, float w, float h)
{
    if (!BlitMaterial(pTexture)) return false;
    // The opacity goes into the top byte over plain white, so the texture's colours are kept and
    // only its strength changes: 1.0 gives 0xFFFFFFFF. BlitMaterial must have run just before, as
    // Quad takes no material.
    Quad((VnColour::ToByte(fOpacity * 255.0f) << 24) | 0xFFFFFFu, x, y, w, h);
    return true;
}

// Projects a point at distance d on the view axis. Its x and y are 0, so only the z row and the
// translation of the matrix count.
float DepthOf(const VnMatrix44& p, float d)
{
    // z / w of the row vector (0, 0, d, 1) times P.
    const float z = d * p.vRowZ.z + p.vTran.z;
    const float w = d * p.vRowZ.w + p.vTran.w;
    // A w of 0 has no projected depth; 0 is returned in place of a division by zero.
    return w != 0.0f ? z / w : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// Output scaler

VnSgOutputScaler::VnSgOutputScaler() { m_vUser0 = VnVector4(0, 0, 0, 0); }

// The overlay's set-up runs first, because the lines after it change the depth state that it
// leaves. The result is 1 whatever the overlay returned.
int VnSgOutputScaler::OnInit()
{
    VnSgFilterOverlay::OnInit();
    // Unlike the overlay's, the scaler's quad is never depth tested: it redraws the finished image whole.
    SetStateBits(m_material, 0, VN_MS0_DEPTH);
    SetDepthFunc(m_material, VN_MCMP_ALWAYS);
    return 1;
}

void VnSgOutputScaler::Render()
{
    if (AllowsPost(CurrentWindow())) Submit(this, VN_RL_POST_POST_PROC);
}

// Each axis is scaled by display size over back buffer size, on its own. With a virtual width of
// 1280, a back buffer 1280 wide and a display 1920 wide, the quad becomes 1280 * 1920 / 1280 =
// 1920 units wide. An axis with a zero size keeps its virtual size, which also avoids the division
// by zero.
void VnSgOutputScaler::ScaledSize(uint32_t uiDisplayWidth, uint32_t uiDisplayHeight, uint32_t uiBackWidth,
                                  uint32_t uiBackHeight, float fVirtualWidth, float fVirtualHeight, float& fWidth,
                                  float& fHeight)
{
    fWidth = fVirtualWidth;
    fHeight = fVirtualHeight;
    if (uiBackWidth && uiDisplayWidth)
        fWidth = fVirtualWidth * static_cast<float>(uiDisplayWidth) / static_cast<float>(uiBackWidth);
    if (uiBackHeight && uiDisplayHeight)
        fHeight = fVirtualHeight * static_cast<float>(uiDisplayHeight) / static_cast<float>(uiBackHeight);
}

void VnSgOutputScaler::PrepareRender()
{
    if (!m_material) return;
    uint32_t uiWidth, uiHeight;
    BackBufferSize(uiWidth, uiHeight);
    VnDefRenderTextureNode* pCopy = Pool(0, uiWidth, uiHeight);
    if (!pCopy) return;
    SetFilter(pCopy, 2, false);
    // The image is copied before the quad goes over it, since the quad reads the copy while it
    // writes the same target.
    CopyTarget(pCopy);
    SetLayer(m_material, 0, pCopy);
    SetBlend(m_material, VN_SFX_BLEND_OVER);
    SetStateBits(m_material, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, 0);
    SetProgram(m_material, true, VN_SFX_COPY);
    Apply(m_material);
    // The zeros stay when there is no application, and ScaledSize then leaves the quad at the
    // plain virtual size.
    uint32_t uiDisplayWidth = 0, uiDisplayHeight = 0;
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        uiDisplayWidth = pApp->GetDisplaySettings()->m_uiWidth;
        uiDisplayHeight = pApp->GetDisplaySettings()->m_uiHeight;
    }
    float fVirtualWidth, fVirtualHeight, fWidth, fHeight;
    VirtualSize(fVirtualWidth, fVirtualHeight);
    ScaledSize(uiDisplayWidth, uiDisplayHeight, uiWidth, uiHeight, fVirtualWidth, fVirtualHeight, fWidth, fHeight);
    Quad(VN_SFX_WHITE, 0.0f, 0.0f, fWidth, fHeight);
    // The pooled copy is taken out of the material again, so the node does not hold on to it
    // between frames.
    SetLayer(m_material, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Adaptive glare

VnSgAdaptiveGlare::~VnSgAdaptiveGlare() { m_material.Release(); }

void VnSgAdaptiveGlare::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnSfxDeclareDefinition(ms_pTypeRecord, nullptr, 1);
    // The bloom filter's table, views and all; the glare's passes do not read it.
    VnDeclareBloomFilterTable(pTable, m_vShaderValues, m_vIncomingMultipliers);
}

int VnSgAdaptiveGlare::OnInit()
{
    if (!VnSgNode::OnInit()) return 0;
    m_material = NewMaterial();
    // A missing material still counts as success: AdaptiveBloomWindow then turns PrepareRender
    // away, and the node lives on without drawing.
    if (!m_material) return 1;
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    SetLayer(m_material, 1, pTextures ? pTextures->GetNullWhite() : nullptr);
    SetOverlayPass(m_material, (m_material->m_auiShaderWords[0] & 1u) != 0, 4, VN_SFX_BLEND_OVER);
    // Makes the two constant slots that the passes write by index 0 and 1. The zeros are never
    // drawn with, since the luminance, bright and blur passes each set both first.
    AddTwoConstants(m_material, VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0));
    return 1;
}

void VnSgAdaptiveGlare::Cleanup()
{
    m_material.Release();
    VnSgNode::Cleanup();
}

void VnSgAdaptiveGlare::Render() { SubmitWhenOn(this, &VnSfxManager::m_uiEnableAdaptiveGlare, VN_RL_POST_ACCUMULATE); }

void VnSgAdaptiveGlare::UpdateLuminance() { DrawSceneLuminance(m_material, m_fAdaptation, m_fLuminanceScale, false); }

// Finds what is bright at a quarter of the size, blurs it and puts it back over the scene. The
// passes up to the blur draw only into pooled textures, so the screen still holds the untouched
// scene when the result is laid on it.
void VnSgAdaptiveGlare::PrepareRender()
{
    uint32_t uiWidth, uiHeight;
    if (!AdaptiveBloomWindow(m_material.Get(), uiWidth, uiHeight)) return;
    const uint32_t q = 4;
    // The four quarter-size textures differ by kind, which keeps them separate at equal size. Kind
    // 9 at 1 x 1 is the very texture DrawSceneLuminance ends in, so pL needs no handing over.
    VnDefRenderTextureNode* pBright = Pool(10, uiWidth / q, uiHeight / q);
    VnDefRenderTextureNode* pQuarter = Pool(9, uiWidth / q, uiHeight / q);
    VnDefRenderTextureNode* pL = Pool(9, 1, 1);
    VnDefRenderTextureNode* pH = Pool(11, uiWidth / q, uiHeight / q);
    VnDefRenderTextureNode* pBlurred = Pool(12, uiWidth / q, uiHeight / q);
    // A target under 4 pixels has no quarter textures: nothing is drawn.
    if (!pBright || !pQuarter || !pL || !pH || !pBlurred || uiHeight < q) return;
    // Must come before the bright pass, which samples the 1 x 1 result as its layer 1.
    UpdateLuminance();
    BrightPass(m_material, pQuarter, pL, m_vBright, m_vGain, pBright);
    // One quarter-size texel in texture coordinates: for a width of 1280, 4 / 1280 = 1 / 320.
    SetBlurConstants(m_material, static_cast<float>(q) / static_cast<float>(uiWidth),
                     static_cast<float>(q) / static_cast<float>(uiHeight));
    BlurAcrossThenDown(m_material, pBright, pH, pBlurred);
    const uint32_t uiTint = VnColour::FromUnit(m_vTint);
    // Mode 0 mixes the blurred image with a full-size copy of the scene in a program and replaces
    // the screen; other values add the blurred image straight onto it and need no copy.
    if (m_fOutputMode == 0.0f) {
        // Kind 12 is also the kind of pBlurred; the full size is what makes this a different
        // texture.
        VnDefRenderTextureNode* pCopy = Pool(12, uiWidth, uiHeight);
        if (!pCopy) return;
        CopyTarget(pCopy);
        SetLayer(m_material, 0, pBlurred);
        SetLayer(m_material, 1, pCopy);
        SetBlend(m_material, VN_SFX_BLEND_OVER_NO_ALPHA);
        SetProgram(m_material, true, VN_SFX_GLARE_COMPOSITE);
    } else {
        SetLayer(m_material, 0, pBlurred);
        SetBlend(m_material, VN_SFX_BLEND_ADD_NO_ALPHA);
        SetProgram(m_material, false, 4);
    }
    SetFilter(pBlurred, 2, false);
    Apply(m_material);
    FullQuad(uiTint);
    SetLayer(m_material, 0, nullptr);
    SetLayer(m_material, 1, nullptr);
}

// ---------------------------------------------------------------------------
// HDR and god rays

float VnSgGodRays::ms_fTargetVisibility = 1.0f;
// Visibility and its target are static, so god ray nodes share one pair: each PrepareRender that
// reaches Ease moves the same value one step on.
float VnSgGodRays::ms_fVisibility = 1.0f;

VnSgHDR::VnSgHDR() = default;
VnSgHDR::~VnSgHDR() { m_material.Release(); }

int VnSgHDR::OnInit()
{
    m_material = NewMaterial();
    if (!m_material) return 1;
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    SetLayer(m_material, 2, nullptr);
    SetLayer(m_material, 1, pTextures ? pTextures->GetNullWhite() : nullptr);
    SetOverlayPass(m_material, false, 4, VN_SFX_BLEND_OVER);
    // These two slots are rewritten before each use, so the ones given here serve only to create
    // them.
    AddTwoConstants(m_material, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1));
    return 1;
}

void VnSgHDR::Render() { SubmitWhenOn(this, &VnSfxManager::m_uiEnableHDR, VN_RL_DOF); }

// The y of m_vB is the adaptation rate here and also part of the bright pass's constant 1, so
// changing it alters both.
void VnSgHDR::MeasureLuminance() { DrawSceneLuminance(m_material, m_vB.y, 2.0f, true); }

// Works like the glare at half size, then draws the scene anew from three layers: the full copy,
// the blurred bright parts and the mean luminance. That last quad covers the screen, so the copy
// must be taken before it.
void VnSgHDR::PrepareRender()
{
    uint32_t w, h;
    if (!AdaptiveBloomWindow(m_material.Get(), w, h)) return;
    VnDefRenderTextureNode* pHalfCopy = Pool(9, w / 2, h / 2);
    VnDefRenderTextureNode* pBright = Pool(10, w / 2, h / 2);
    VnDefRenderTextureNode* pH = Pool(11, w / 2, h / 2);
    VnDefRenderTextureNode* pBlurred = Pool(12, w / 2, h / 2);
    VnDefRenderTextureNode* pCopy = Pool(12, w, h);
    VnDefRenderTextureNode* pL = Pool(9, 1, 1);
    if (!pHalfCopy || !pBright || !pH || !pBlurred || !pCopy || !pL || h < 2) return;
    MeasureLuminance();
    // MeasureLuminance empties this layer only when it gets all four of its textures, so it is
    // emptied here whatever happened there.
    SetLayer(m_material, 2, nullptr);
    BrightPass(m_material, pHalfCopy, pL, m_vA, m_vB, pBright);
    // One half-size texel: for a width of 1280, 2 / 1280 = 1 / 640.
    SetBlurConstants(m_material, 2.0f / static_cast<float>(w), 2.0f / static_cast<float>(h));
    // The bright pass left the luminance texture in layer 1; the blur reads one image only.
    SetLayer(m_material, 1, nullptr);
    BlurAcrossThenDown(m_material, pBright, pH, pBlurred);
    CopyTarget(pCopy);
    SetFilter(pL, 1, false);
    SetFilter(pBlurred, 1, false);
    SetFilter(pCopy, 1, false);
    // The order is the one the tone mapping program reads: scene, blurred image, luminance.
    SetLayer(m_material, 0, pCopy);
    SetLayer(m_material, 1, pBlurred);
    SetLayer(m_material, 2, pL);
    SetBlend(m_material, VN_SFX_BLEND_OVER_NO_ALPHA);
    SetProgram(m_material, true, VN_SFX_TONE_MAP);
    // The window's exposure and range as a window is made (0.45 and 1.0).
    SetRenderConstant(m_material, 0, VnVector4(0.45f, 1.0f, 0.0f, 0.0f));
    Apply(m_material);
    FullQuad(VN_SFX_WHITE);
    SetLayer(m_material, 0, nullptr);
    SetLayer(m_material, 1, nullptr);
    SetLayer(m_material, 2, nullptr);
}

VnSgGodRays::VnSgGodRays()
{
    m_vA = VnVector4(0.34f, 1.0f, 0.95f, 0.16f);
    m_vB = VnVector4(2.5f, 0.1f, 2.0f, 1.0f);
}

int VnSgGodRays::OnInit()
{
    m_material = NewMaterial();
    if (!m_material) return 1;
    SetLayer(m_material, 0, nullptr);
    SetOverlayPass(m_material, false, 4, VN_SFX_BLEND_OVER_NO_ALPHA);
    // PrepareRender replaces both values with m_vA and the light's place before its quad is drawn.
    AddTwoConstants(m_material, VnVector4(0.5f, 1.0f, 0.8f, 1.0f), VnVector4(1, 1, 1, 1));
    return 1;
}

void VnSgGodRays::Render() { SubmitWhenOn(this, &VnSfxManager::m_uiEnableGodRays, VN_RL_POST_DOF); }

bool VnSgGodRays::LightOnScreen(const VnVector4& clip, float& fU, float& fV)
{
    // The camera plane (z 0) has no screen position: it counts as behind, never as NaN.
    if (!(clip.z > 1e-6f)) return false;
    // Maps -1..1 to 0..1, with v running downwards: x equal to z gives u = 1, the right edge, and
    // y equal to z gives v = 0, the top. On the early return above neither output is written.
    fU = 0.5f * clip.x / clip.z + 0.5f;
    fV = -0.5f * clip.y / clip.z + 0.5f;
    // A light up to one whole screen beyond an edge still counts as on screen, so rays from just
    // outside do not vanish. With x / z = 3, u is 2 and passes; beyond that it fails.
    return fU >= -1.0f && fU <= 2.0f && fV >= -1.0f && fV <= 2.0f;
}

// Returns the visibility to ease towards, 1 or 0. A light in front of the camera moves rLight even
// when it is off screen; one behind leaves the last position, so the rays fade out where they were
// and do not jump. The 0.5 values are never stored, since they survive only when the light is
// behind.
float VnSgGodRays::AimAtLight(const VnVector4& clip, VnVector4& rLight)
{
    float u = 0.5f, v = 0.5f;
    const bool bOnScreen = LightOnScreen(clip, u, v);
    if (clip.z > 1e-6f) rLight = VnVector4(u, v, 0.0f, 0.0f);
    return bOnScreen ? 1.0f : 0.0f;
}

void VnSgGodRays::PrepareRender()
{
    uint32_t w, h;
    VnSgWindowNode* pWindow = AdaptiveBloomWindow(m_material.Get(), w, h);
    if (!pWindow) return;
    // Nothing here draws into this texture. It is the kind and size in which the HDR's
    // PrepareRender leaves its blurred bright image, so changing either there must be matched
    // here.
    VnDefRenderTextureNode* pBlurred = Pool(12, w / 2, h / 2);
    if (!pBlurred) return;
    SetFilter(pBlurred, 1, false);
    SetLayer(m_material, 0, pBlurred);
    SetBlend(m_material, VN_SFX_BLEND_ADD_NO_ALPHA);
    SetProgram(m_material, true, VN_SFX_LIGHT_SCATTER);
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    // Only the first shadow projector casts rays. With no projector, no current pass or a light
    // that is no transform node, the target visibility and m_vLight stay as the last frame left
    // them.
    VnNodeBase* pLight =
        pShadows && pShadows->GetShadowProjectors().GetCount() > 0 ? pShadows->GetShadowProjectors().GetAt(0) : nullptr;
    const VnWindowPass* pPass = pWindow->GetCurrentPass();
    // The kind test is what allows the static_cast below.
    if (pLight && pPass && pLight->IsKindOf(VnSgTransformNode::ms_pTypeRecord)) {
        const VnMatrix44& world =
            static_cast<VnSgTransformNode*>(pLight)->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
        VnVector4 clip;
        VnVector4::MulMatrix(clip, world.vTran, pPass->m_ViewProjection);
        ms_fTargetVisibility = AimAtLight(clip, m_vLight);
    }
    SetRenderConstant(m_material, 1, m_vLight);
    SetRenderConstant(m_material, 0, m_vA);
    Apply(m_material);
    // Eased before the early return, so that a hidden effect can still rise again. Under 0.001 the
    // colour byte would be 0 (0.001 * 255 = 0.255) and the additive quad would change nothing.
    ms_fVisibility = Ease(ms_fVisibility, ms_fTargetVisibility);
    if (ms_fVisibility < 0.001f) return;
    // Additive blending takes its strength from the colour: a visibility of 0.5 gives 127 in red,
    // green and blue, so 0xFF7F7F7F.
    const uint32_t c = static_cast<uint32_t>(ms_fVisibility * 255.0f) & 0xFFu;
    FullQuad(0xFF000000u | (c << 16) | (c << 8) | c);
    SetLayer(m_material, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Depth of field

VnSgDOF::VnSgDOF() { SetName("VnSgDOF"); }
VnSgDOF::~VnSgDOF() { m_material.Release(); }

void VnSgDOF::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!pTable) return;
    const uint32_t uiCode = VN_ATTR_FLOAT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("FocusWidthNear", VnAttributeType(uiCode), &m_fFocusWidthNear));
    pTable->AddChild(VnAttributeDesc("FocusWidthFar", VnAttributeType(uiCode), &m_fFocusWidthFar));
    pTable->AddChild(VnAttributeDesc("FocalLength", VnAttributeType(uiCode), &m_fFocalLength));
    pTable->AddChild(VnAttributeDesc("Blurriness", VnAttributeType(uiCode), &m_fBlurriness));
}

int VnSgDOF::OnInit()
{
    VnSgNode::OnInit();
    m_material = NewMaterial();
    if (!m_material) return 1;
    SetLayer(m_material, 2, nullptr);
    SetStateBits(m_material, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH);
    SetDepthFunc(m_material, VN_MCMP_ALWAYS);
    SetBlend(m_material, VN_SFX_BLEND_OVER);
    SetProgram(m_material, false, 4);
    m_material->AddPixelConstant(0, VnVector4(5, 10, 0, 1), 0);
    // Makes both stored values of the constant equal from the start. PrepareRender leaves the
    // constant alone when it finds no camera, so this is what is used until one appears.
    m_material->GetPixelConstants()[0].m_avValue[1] = m_material->GetPixelConstants()[0].m_avValue[0];
    return 1;
}

// Turns the three focus distances into projected depths, so that the program can compare them with
// the depth texture directly. With focal length 10, near width 4 and far width 20 the planes lie
// at 6, 10 and 30, each held within the camera's near or far plane. The fourth component is the
// blurriness from 0 to 1.
VnVector4 VnSgDOF::FocusConstant(const VnMatrix44& projection, float fNearZ, float fFarZ) const
{
    const float fNear = DepthOf(projection, std::max(fNearZ, m_fFocalLength - m_fFocusWidthNear));
    float fFocal = DepthOf(projection, std::max(fNearZ, m_fFocalLength));
    float fFar = DepthOf(projection, std::min(fFarZ, m_fFocalLength + m_fFocusWidthFar));
    // Equal planes would divide by zero in the program: each keeps a sliver of depth from the next.
    if (!(fFocal > fNear)) fFocal = fNear + 1e-6f;
    // Compared with the focal depth after its own correction, so near < focal < far holds at the
    // end: three planes at 0.5 become about 0.5, 0.500001 and 0.500002.
    if (!(fFar > fFocal)) fFar = fFocal + 1e-6f;
    float fBlur = m_fBlurriness;
    // NaN would pass through std::max and std::min unchanged, because its comparisons are all
    // false. An infinite value also becomes 0, not 1.
    if (!std::isfinite(fBlur)) fBlur = 0.0f;
    return VnVector4(fNear, fFocal, fFar, std::min(std::max(fBlur, 0.0f), 1.0f));
}

void VnSgDOF::Render()
{
    if (!AllowsPost(CurrentWindow()) || TexturesOff()) return;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (!pCameras || !pCameras->GetActiveCamera()) return;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    // Bit 9 of the render flags word tells whether the last queued blur had passes (a negative count leaves it).
    if (pWindows && m_iBlurPasses > 0) pWindows->m_uiRenderDebugWord |= VN_DOF_BLURS_BIT;
    if (pWindows && m_iBlurPasses == 0) pWindows->m_uiRenderDebugWord &= ~VN_DOF_BLURS_BIT;
    // The count goes back to 5 with each Render that gets this far, so another number holds only
    // for the PrepareRender before the next one and must be set after this call. The bit above is
    // updated first because it reports the old count.
    m_iBlurPasses = 5;
    if (!pWindows || !pWindows->GetDepthTextureRef()) return;
    Submit(this, VN_RL_DOF);
}

void VnSgDOF::PrepareRender()
{
    VnSgWindowNode* pWindow = RenderWindow();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!m_material || !pWindows || IsTargetWindow(pWindow)) return;
    // Held by a reference for the whole method, as pDepth is only a plain pointer to the same
    // node.
    const VnNodeRef depth = pWindows->GetDepthTextureRef();
    auto* pDepth = VnNodeAs<VnDefTextureNode>(depth.Get());
    uint32_t uiWidth, uiHeight;
    TargetSize(uiWidth, uiHeight);
    VnDefRenderTextureNode* pFull = Pool(6, uiWidth, uiHeight, 1);
    VnDefRenderTextureNode* pHalf = Pool(6, uiWidth / 2, uiHeight / 2, 1);
    VnDefRenderTextureNode* pQuarter = Pool(4, uiWidth / 4, uiHeight / 4, 0);
    if (!pDepth || !pFull || !pHalf || !pQuarter) return;
    CopyTarget(pFull);
    DrawInto(pFull, pHalf, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE);
    // Mask 8 writes alpha alone and mask 7 colour alone: the half image gets a full alpha here,
    // and the passes below leave it untouched.
    FillTarget(pHalf, 8, VN_SFX_WHITE);
    ColourWrite(7);
    // Each pass halves into the quarter target and back, bilinearly: the blurred image ends in the half one.
    SetFilter(pHalf, 2, false);
    SetFilter(pQuarter, 2, false);
    // A zero or negative count runs no pass and leaves the plain half-size copy; 32 is the upper
    // limit. Each turn ends in pHalf, so the layer bound later is right for any count.
    const int32_t iPasses = std::min<int32_t>(m_iBlurPasses, 32);
    for (int32_t i = 0; i < iPasses; ++i) {
        DrawInto(pHalf, pQuarter, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE, 7);
        DrawInto(pQuarter, pHalf, VN_SFX_BLEND_OVER_NO_ALPHA, VN_SFX_WHITE, 7);
    }
    // The camera that drew the frame is the camera manager's active one; the window's own is a stand-in.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    if (!pCamera && pWindow) pCamera = pWindow->GetActiveCamera();
    if (pCamera)
        SetRenderConstant(m_material, 0,
                          FocusConstant(pCamera->GetProjection(), pCamera->GetNearZ(), pCamera->GetFarZ()));
    SetLayer(m_material, 0, pFull);
    SetLayer(m_material, 1, pHalf);
    SetLayer(m_material, 2, pDepth);
    // OnInit switched alpha blending on. It is cleared here because the program mixes the sharp
    // and blurred images itself and its result replaces the screen.
    SetStateBits(m_material, 0, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE);
    SetBlend(m_material, VN_SFX_BLEND_OVER);
    SetProgram(m_material, true, VN_SFX_DEPTH_OF_FIELD);
    Apply(m_material);
    ColourWrite(7);
    // Half a pixel up and left, so that each pixel reads its own texel of the copy: at the origin every pixel
    // would mix four, and blurriness 0 would not leave the image as it was.
    float fVirtualWidth, fVirtualHeight;
    VirtualSize(fVirtualWidth, fVirtualHeight);
    // In virtual units: a virtual width of 640 over 1280 pixels shifts the quad by -0.25.
    Quad(VN_SFX_WHITE, -0.5f * fVirtualWidth / static_cast<float>(uiWidth),
         -0.5f * fVirtualHeight / static_cast<float>(uiHeight), fVirtualWidth, fVirtualHeight);
    // Later passes that do not set the mask would lose their alpha writes.
    ColourWrite(0xF);
    SetLayer(m_material, 2, nullptr);
}

// ---------------------------------------------------------------------------
// Motion blur

uint32_t VnSgMotionBlur::ms_uiToggle = 0;

VnSgMotionBlur::~VnSgMotionBlur() { m_mask.Release(); }

void VnSgMotionBlur::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnSfxDeclareDefinition(ms_pTypeRecord, nullptr, 1);
    if (!pTable) return;
    const uint32_t f = VN_ATTR_FLOAT, u = VN_ATTR_UINT32;
    pTable->AddChild(VnAttributeDesc("BlurType", VnAttributeType(u), &m_uiBlurType));
    pTable->AddChild(VnAttributeDesc("BlurFactor", VnAttributeType(f), &m_fBlurFactor));
    pTable->AddChild(VnAttributeDesc("StartLevel", VnAttributeType(u), &m_uiStartLevel));
    pTable->AddChild(VnAttributeDesc("ExpansionStartLevel", VnAttributeType(u), &m_uiExpansionStartLevel));
    pTable->AddChild(VnAttributeDesc("InteraxialDisplacementX", VnAttributeType(f), &m_fDisplacementX));
    pTable->AddChild(VnAttributeDesc("InteraxialDisplacementY", VnAttributeType(f), &m_fDisplacementY));
    pTable->AddChild(VnAttributeDesc("ExpansionBlurFactor", VnAttributeType(f), &m_fExpansionBlurFactor));
    pTable->AddChild(VnAttributeDesc("ExpansionBlurCount", VnAttributeType(u), &m_uiExpansionBlurCount));
    pTable->AddChild(VnAttributeDesc("ExpansionOffsetU", VnAttributeType(f), &m_fExpansionOffsetU));
    pTable->AddChild(VnAttributeDesc("ExpansionOffsetV", VnAttributeType(f), &m_fExpansionOffsetV));
    pTable->AddChild(VnAttributeDesc("ExpansionStepU", VnAttributeType(f), &m_fExpansionStepU));
    pTable->AddChild(VnAttributeDesc("ExpansionStepV", VnAttributeType(f), &m_fExpansionStepV));
    pTable->AddChild(VnAttributeDesc("Radius", VnAttributeType(f), &m_fRadius));
    pTable->AddChild(VnAttributeDesc("BlurShakeLength", VnAttributeType(f), &m_fShakeLength));
    pTable->AddChild(VnAttributeDesc("BlurShakeSpeed", VnAttributeType(f), &m_fShakeSpeed));
    pTable->AddChild(VnAttributeDesc("blurMaskUidStr", VnAttributeType(VN_ATTR_STRING), &m_sMaskName));
}

// A negative shake length shakes from the start at the full radius and never ends. Any other
// length starts at radius 0 and waits for Trigger; a length of 0 then also goes on without end,
// since only a positive one shrinks the radius or stops it. Dropping the mask makes the next
// Render look its name up again.
int VnSgMotionBlur::Reset()
{
    VnSgNode::Reset();
    m_fShakeRadius = m_fShakeLength < 0.0f ? m_fRadius : 0.0f;
    m_fShakeTime = 0.0f;
    m_mask.Release();
    return 1;
}

// Starts the shake, or restarts one that is still running, at the full radius and time 0.
int VnSgMotionBlur::Trigger()
{
    VnSgNode::Trigger();
    m_fShakeRadius = m_fRadius;
    m_fShakeTime = 0.0f;
    return 1;
}

void VnSgMotionBlur::GetMaskTexture()
{
    // Once found, the mask is kept until Reset, so a changed name has no effect before that. A
    // name that is not found is looked up again at each queued Render.
    if (m_mask || m_sMaskName.IsEmpty()) return;
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance())
        pTextures->FindDefNodeByName(m_mask, m_sMaskName.GetCStr());
}

void VnSgMotionBlur::Render()
{
    VnSfxManager* pSfx = Sfx();
    if (!pSfx || !pSfx->m_uiEnableBlur || TexturesOff()) return;
    Submit(this, VN_RL_PRE_POST_PROC);
    GetMaskTexture();
}

void VnSgMotionBlur::PrepareRender()
{
    VnSfxManager* pSfx = Sfx();
    // The switch is tested again, because it may have been turned off after the node was queued. A
    // blur type other than 0, 1 or 2 draws nothing.
    if (!pSfx || !pSfx->m_uiEnableBlur || !AllowsPost(RenderWindow())) return;
    if (m_uiBlurType == 0)
        ExecuteFeedbackBlur();
    else if (m_uiBlurType == 1)
        ExecuteExpansionBlur();
    else if (m_uiBlurType == 2)
        ExecuteShakeBlur();
}

// Blends the last result over the new frame and keeps the mix for the next one, so older frames
// fade step by step. At a factor of 0.5 the new frame counts 0.5, the one before 0.25 and the one
// before that 0.125.
void VnSgMotionBlur::ExecuteFeedbackBlur()
{
    // Written as a negated test so that NaN also ends here. The history is marked stale, or a blur
    // switched on again later would first show an old image.
    if (!(m_fBlurFactor >= 0.01f)) {
        m_uiHistoryInvalid = 1;
        return;
    }
    // At 1 the history would cover the new frame completely and the picture would freeze, so
    // nothing is drawn.
    if (m_fBlurFactor >= 1.0f) return;
    uint32_t w, h;
    TargetSize(w, h);
    VnDefRenderTextureNode* pHistory = Pool(2, Shifted(w, m_uiStartLevel), Shifted(h, m_uiStartLevel));
    if (!pHistory) return;
    // A stale history starts as the present frame, so the first blend mixes the image with itself.
    if (m_uiHistoryInvalid) {
        CopyTarget(pHistory);
        m_uiHistoryInvalid = 0;
    }
    // The shift changes sign from one call to the next, which puts the ghost image on alternating
    // sides. The toggle is static, so a call from any motion blur node flips it.
    const float jx = ms_uiToggle ? m_fDisplacementX : -m_fDisplacementX;
    const float jy = ms_uiToggle ? m_fDisplacementY : -m_fDisplacementY;
    ms_uiToggle ^= 1u;
    float vw, vh;
    VirtualSize(vw, vh);
    const float hx = w ? 0.5f * vw / static_cast<float>(w) : 0.0f, hy = h ? 0.5f * vh / static_cast<float>(h) : 0.0f;
    SetFilter(pHistory, 2, false);
    // The mix is copied back only if it was drawn; otherwise the history stays as it was.
    if (BlendOverScreen(pHistory, m_fBlurFactor, jx - hx, jy - hy, vw, vh)) CopyTarget(pHistory);
}

void VnSgMotionBlur::ExecuteExpansionBlur()
{
    if (!(m_fExpansionBlurFactor >= 0.01f)) return;
    // This blur does not keep the history up to date, so the feedback blur must start afresh if
    // the type is changed back.
    m_uiHistoryInvalid = 1;
    ExpansionTargets t;
    if (!OpenExpansionTargets(m_uiExpansionStartLevel, t)) return;
    const auto& [pS1, pS2, pBlits, vw, vh, hx, hy] = t;
    // Named for the texture lists of the debug tools.
    pS1->SetName("Motion Blur, source 1");
    pS2->SetName("Motion Blur, source 2");
    SetFilter(pS1, 2, false);
    SetFilter(pS2, 2, false);
    CopyTarget(pS1);
    // S2 starts as a plain copy, which the enlarged images are then laid over.
    DrawInto(pS1, pS2, VN_SFX_BLEND_OVER, VN_SFX_WHITE);
    float u = m_fExpansionOffsetU, v = m_fExpansionOffsetV;
    uint32_t uiS1w, uiS1h;
    // Taken from S2, the texture drawn into; S1 was requested at the same size, so the numbers fit
    // both.
    TextureSize(pS2, uiS1w, uiS1h);
    for (uint32_t k = 0; k < m_uiExpansionBlurCount && k < 64; ++k) {
        // The centre of S1, enlarged to the whole of S2, half over it.
        const float afUv[4] = {u / vw, v / vh, (vw - 2.0f * u) / vw, (vh - 2.0f * v) / vh};
        const float afPosition[3] = {-0.5f, -0.5f, 0.0f};
        // The rectangle read from S1 is cut by u and v on both sides: with vw 1280 and u 64 it
        // starts at 0.05 and spans 0.9 of the width. Stretched over S2 at alpha 0x80, about half,
        // it makes the streaks outwards from the centre.
        pBlits->DrawTextureUV(pS1, pS2, VN_SFX_BLEND_OVER, 0x80FFFFFFu, afPosition, static_cast<float>(uiS1w),
                              static_cast<float>(uiS1h), afUv, 0, 0xF);
        // The mix goes back into S1, so the next turn enlarges the enlarged image again. After the
        // last turn S1 is not read any more and the copy is left out.
        if (k + 1 < m_uiExpansionBlurCount) DrawInto(pS2, pS1, VN_SFX_BLEND_OVER, VN_SFX_WHITE);
        u += m_fExpansionStepU;
        v += m_fExpansionStepV;
    }
    // The mask multiplies only the alpha of S2 (write mask 8), and the last blend uses that alpha,
    // so the mask decides where the blur shows. The quad starts at the far corner with negative
    // sizes: it covers the same area, turned by half a circle.
    if (VnDefTextureNode* pMask = VnNodeAs<VnDefTextureNode>(m_mask.Get())) {
        const float afPosition[3] = {static_cast<float>(uiS1w) - 0.5f, static_cast<float>(uiS1h) - 0.5f, 0.0f};
        pBlits->DrawTextureMasked(pMask, pS2, 8, VN_SFX_BLEND_MUL, VN_SFX_WHITE, afPosition, -static_cast<float>(uiS1w),
                                  -static_cast<float>(uiS1h), 0);
    }
    BlendOverScreen(pS2, m_fExpansionBlurFactor, -hx, -hy, vw, vh);
}

void VnSgMotionBlur::ShakeStep(uint32_t k, float fDeltaTime, float& fDx, float& fDy)
{
    // The tables have eight steps; further steps reuse the last.
    const uint32_t i = k < kShakeSteps ? k : kShakeSteps - 1;
    // The offset lies on a circle of the current radius. It is read before the radius is updated
    // below, so the first step after Trigger still uses the full m_fRadius.
    fDx = std::sin(m_afAngle[i]) * m_fShakeRadius;
    fDy = std::cos(m_afAngle[i]) * m_fShakeRadius;
    // Each table entry turns at its own rate, so the copies do not move together. Steps past the
    // eighth turn the last entry again: with ten steps it advances three times in one frame.
    m_afAngle[i] += m_afRateScale[i] * m_afRate[i] * m_fShakeSpeed * fDeltaTime;
    // Shrinks in a straight line to 0 at the end of the shake, shared among the steps: radius 8,
    // length 2, time 1 and 4 steps give 0.5 * 8 / 4 = 1. The test for a zero count guards the
    // division.
    if (m_fShakeLength > 0.0f && m_uiExpansionBlurCount)
        m_fShakeRadius =
            (1.0f - m_fShakeTime / m_fShakeLength) * m_fRadius / static_cast<float>(m_uiExpansionBlurCount);
    // The radius also serves as the opacity of the final blend, held to 1: the shake fades out
    // once its radius drops below 1.
    m_fShakeFactor = std::min(m_fShakeRadius, 1.0f);
}

void VnSgMotionBlur::ExecuteShakeBlur()
{
    // Also catches NaN and negative radii. Radius 0 is the resting state, in which nothing is
    // drawn until Trigger or Reset sets a new one.
    if (!(m_fShakeRadius > 0.0f)) {
        m_fShakeRadius = 0.0f;
        return;
    }
    if (m_fShakeLength > 0.0f && m_fShakeTime > m_fShakeLength) {
        m_fShakeRadius = 0.0f;
        return;
    }
    // Set only when the shake really draws; like the expansion blur, it leaves the feedback
    // history behind.
    m_uiHistoryInvalid = 1;
    ExpansionTargets t;
    if (!OpenExpansionTargets(m_uiExpansionStartLevel, t)) return;
    const auto& [pS1, pS2, pBlits, vw, vh, hx, hy] = t;
    uint32_t sw, sh;
    TextureSize(pS2, sw, sh);
    CopyTarget(pS1);
    DrawInto(pS1, pS2, VN_SFX_BLEND_OVER, VN_SFX_WHITE);
    const float dt = VnGetFrameDeltaTime();
    for (uint32_t k = 0; k < m_uiExpansionBlurCount && k < 64; ++k) {
        float dx, dy;
        ShakeStep(k, dt, dx, dy);
        // The offset in virtual units, in S2's pixels.
        const float afPosition[3] = {dx * static_cast<float>(sw) / vw - 0.5f, dy * static_cast<float>(sh) / vh - 0.5f,
                                     0.0f};
        // The position converts virtual units to texture pixels: an offset of 4 on a 320 pixel
        // texture and a virtual width of 1280 is 1 pixel, less the half pixel. Each copy is laid
        // over S2 at about half opacity.
        pBlits->DrawTextureMasked(pS1, pS2, 0xF, VN_SFX_BLEND_OVER, 0x80FFFFFFu, afPosition, static_cast<float>(sw),
                                  static_cast<float>(sh), 0);
        if (k + 1 < m_uiExpansionBlurCount) DrawInto(pS2, pS1, VN_SFX_BLEND_OVER, VN_SFX_WHITE);
    }
    // Advanced after the loop, so that all steps of a frame shrink the radius by the same time.
    m_fShakeTime += dt;
    BlendOverScreen(pS2, m_fShakeFactor, -hx, -hy, vw, vh);
}

// ---------------------------------------------------------------------------
// Heat haze

VnSgSfxHeatHaze::VnSgSfxHeatHaze() { SetName("VnSgSfxHeatHaze"); }
VnSgSfxHeatHaze::~VnSgSfxHeatHaze() { m_material.Release(); }

void VnSgSfxHeatHaze::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!pTable) return;
    const uint32_t f = VN_ATTR_FLOAT;
    struct Row
    {
        const char* pc;
        float* pf;
    };
    const Row aRows[] = {{"WaveA", &m_fWaveA}, {"SpeedA", &m_fSpeedA}, {"MagA", &m_fMagA}, {"OffsetA", &m_fOffsetA},
                         {"WaveB", &m_fWaveB}, {"SpeedB", &m_fSpeedB}, {"MagB", &m_fMagB}, {"OffsetB", &m_fOffsetB}};
    for (const Row& r : aRows) pTable->AddChild(VnAttributeDesc(r.pc, VnAttributeType(f), r.pf));
    pTable->AddChild(VnAttributeDesc("Colour", VnAttributeType(VN_ATTR_COLOUR | VN_ATTR_PRESENT_COLOUR), &m_uiColour));
    // Views of the same word for the editor, never written: its colour without alpha, and its alpha byte alone.
    pTable->AddChild(VnAttributeDesc("ColourRGB",
                                     VnAttributeType(VN_ATTR_COLOUR | VN_ATTR_PRESENT_COLOUR | VN_ATTR_TRANSIENT),
                                     &m_uiColour, 1, -1, 0x00FFFFFFu));
    pTable->AddChild(VnAttributeDesc("ColourA", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT), &m_uiColour, 1, -1,
                                     0xFF000000u));
}

void VnSgSfxHeatHaze::Cleanup()
{
    m_aPositions.clear();
    m_afUv.clear();
    VnSgNode::Cleanup();
}

int VnSgSfxHeatHaze::OnInit()
{
    VnSgNode::OnInit();
    m_material = NewMaterial();
    if (m_material) {
        m_material->SetName("HeatHaze");
        SetLayer(m_material, 0, nullptr);
        SetOverlayPass(m_material, false, 4, VN_SFX_BLEND_OVER);
        m_material->m_tail.m_fSpecularMul = 1.0f;
        m_material->m_tail.m_fSpecularPower = 10.0f;
        m_material->m_vColourMul = VnVector4(1, 1, 1, 1);
        m_material->m_vColourAdd = VnVector4(0, 0, 0, 0);
    }
    // Needed even without a material: it sizes the two arrays that BuildRows fills at each Update.
    SetSegmentCount(20);
    return 1;
}

int VnSgSfxHeatHaze::SetSegmentCount(uint32_t uiCount)
{
    // At least one segment (0 would divide by zero), and few enough for the 16-bit indices.
    if (uiCount < 1 || uiCount > kMaxSegments) {
        LogOnce(this, 1, "the heat haze's segment count is out of 1 to 1000; it is held there");
        uiCount = uiCount < 1 ? 1 : kMaxSegments;
    }
    m_uiSegments = uiCount;
    // Two vertices for each of the uiCount + 1 rows, and two texture coordinates for each vertex:
    // 20 segments give 42 positions and 84 floats. Both arrays are zero until the next BuildRows.
    m_aPositions.assign(2 * uiCount + 2, VnVector4(0, 0, 0, 0));
    m_afUv.assign(2 * (2 * uiCount + 2), 0.0f);
    return 0;
}

// All four wave accessors take speed, magnitude, offset and wave in this order. The arguments are
// all floats, so a swapped pair compiles without a word.
void VnSgSfxHeatHaze::SetWaveA(float fSpeed, float fMagnitude, float fOffset, float fWave)
{
    m_fSpeedA = fSpeed;
    m_fMagA = fMagnitude;
    m_fOffsetA = fOffset;
    m_fWaveA = fWave;
}

void VnSgSfxHeatHaze::SetWaveB(float fSpeed, float fMagnitude, float fOffset, float fWave)
{
    m_fSpeedB = fSpeed;
    m_fMagB = fMagnitude;
    m_fOffsetB = fOffset;
    m_fWaveB = fWave;
}

void VnSgSfxHeatHaze::GetWaveA(float& fSpeed, float& fMagnitude, float& fOffset, float& fWave) const
{
    fSpeed = m_fSpeedA;
    fMagnitude = m_fMagA;
    fOffset = m_fOffsetA;
    fWave = m_fWaveA;
}

void VnSgSfxHeatHaze::GetWaveB(float& fSpeed, float& fMagnitude, float& fOffset, float& fWave) const
{
    fSpeed = m_fSpeedB;
    fMagnitude = m_fMagB;
    fOffset = m_fOffsetB;
    fWave = m_fWaveB;
}

void VnSgSfxHeatHaze::BuildRows(float fVirtualWidth, float fVirtualHeight)
{
    const uint32_t n = m_uiSegments;
    // The arrays are empty after Cleanup; writing the rows then would run past their end.
    if (m_aPositions.size() < 2 * n + 2) return;
    for (uint32_t i = 0; i <= n; ++i) {
        const float h = static_cast<float>(i) / static_cast<float>(n);
        const float y = h * fVirtualHeight;
        const float s = m_fMagA * std::sin(h * m_fWaveA + m_fSpeedA * m_fTime + m_fOffsetA) +
                        m_fMagB * std::sin(h * m_fWaveB + m_fSpeedB * m_fTime + m_fOffsetB);
        m_aPositions[2 * i] = VnVector4(0.0f, y, 0.0f, 0.0f);
        m_aPositions[2 * i + 1] = VnVector4(fVirtualWidth, y, 0.0f, 0.0f);
        m_afUv[4 * i + 0] = s;
        m_afUv[4 * i + 1] = h;
        // The right edge moves by the same amount as the left, so a row is shifted but never
        // stretched. A magnitude of 0.01 moves it by at most one hundredth of the image's width.
        m_afUv[4 * i + 2] = s + 1.0f;
        m_afUv[4 * i + 3] = h;
    }
}

void VnSgSfxHeatHaze::Update()
{
    VnSgNode::Update();
    VnClockManager* pClock = VnClockManager::GetInstance();
    // While paused neither the time nor the rows change, so the haze stands still, though the base
    // Update has run. Without a clock manager it keeps moving.
    if (pClock && pClock->IsPaused()) return;
    m_fTime += GetDeltaTime();
    float vw, vh;
    VirtualSize(vw, vh);
    BuildRows(vw, vh);
}

void VnSgSfxHeatHaze::Render()
{
    VnDefRenderTextureNode* pCopy = Pool(VN_POST_TARGET_KIND_SCENE_COPY, 512, 0);
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pCopy || !m_material || !m_material->GetLayerCount() || !pPrims) return;
    // Leaves alpha out of the write mask, so the haze does not alter the alpha already in the
    // target.
    m_material->m_uiState1 =
        (m_material->m_uiState1 & ~VN_MS1_WRITE_MASK) | VN_MS1_WRITE_RED | VN_MS1_WRITE_GREEN | VN_MS1_WRITE_BLUE;
    SetLayer(m_material, 0, pCopy);
    const uint32_t uiCount = 2 * m_uiSegments + 2;
    VnPrimReservation r;
    // Reserve, fill, then Commit: the strip is written straight into the manager's buffers, and it
    // is only handed over for drawing by the last call.
    if (!pPrims->ReserveVertices(m_material.Get(), VN_PRIM_TRIANGLESTRIP, uiCount, uiCount, r, VN_RL_PRE_DOF)) return;
    VnPrimDataPosCol* pHolder = r.m_pHolder;
    if (!pHolder || !pHolder->m_pPositions || !pHolder->m_pColours || !pHolder->m_apUvs[0] || !pHolder->m_pIndices)
        return;
    const uint32_t v = r.m_uiFirstVertex;
    for (uint32_t i = 0; i < uiCount; ++i) {
        // Indices count from the start of the holder's buffer, not of this strip: with a first
        // vertex of 100 and 42 vertices they run from 100 to 141.
        pHolder->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + i);
        pHolder->m_pPositions[v + i] = VnVector4(m_aPositions[i].x, m_aPositions[i].y, m_aPositions[i].z, 0.0f);
        pHolder->m_pColours[v + i] = m_uiColour;
        // Two floats for each vertex, so vertex v + i owns the places 2 * (v + i) and the one
        // after it.
        pHolder->m_apUvs[0][2 * (v + i)] = m_afUv[i * 2 + 0];
        pHolder->m_apUvs[0][2 * (v + i) + 1] = m_afUv[i * 2 + 1];
    }
    // A strip has two triangles fewer than vertices: 20 segments make 42 vertices and 40
    // triangles.
    pPrims->Commit(r, uiCount, 2 * m_uiSegments, -1);
}
