/*
 * Adjusts the colours of the finished picture, mostly from PrepareRender after Render has queued
 * the node. The overlay and HSV filters copy the target and draw it back through a custom program.
 * The colour filter draws nothing: its Update blends between colour entries and publishes the
 * result in global values. Gamma correction works in a cycle of three calls that shrinks the
 * picture to luminance, measures a histogram, and turns slowly adapting black, white and middle
 * points into a ramp. The accumulate node adds the manager's Accumulate texture to the target when
 * the window's flag says it was drawn.
 */
#include "effects/postprocess/VnSgColourFilters.h"

#include <cmath>
#include <cstring>

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "effects/VnSfxManager.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputManager.h"
#include "platform/input/VnKeyCodes.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"

using namespace VnPostFx;

// Next step of the gamma cycle: 0 samples the picture, 1 measures it, 2 writes the ramp. Being
// static, the step and the ramp are shared by every instance.
uint32_t VnSgGammaCorrection::ms_uiPhase = 0;
// All zero until ApplyGammaRamp first runs; after that the three rows hold the same 256 entries.
uint16_t VnSgGammaCorrection::ms_aauiRamp[3][256] = {};

namespace
{

// Without a clock manager the clock counts as running.
bool ClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

// Without a clock manager no time passes, so a colour blend stands still instead of jumping.
float FrameTime()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}

// The embedded material of the overlay and HSV filter: one layer, blended over, effect code 4.
void MakeOverlayMaterial(VnTNodeRef<VnDefMaterialNode>& material)
{
    material = NewMaterial();
    if (!material) return;
    SetLayer(material, 0, nullptr);
    // The first argument lists bits to set and the second bits to clear: blending and alpha test
    // go on, depth writes go off.
    SetStateBits(material, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE);
    SetBlend(material, VN_SFX_BLEND_OVER);
    SetProgram(material, false, 4);
}

// The shared copy step of the overlay and HSV passes: the current target into a
// pooled copy with opaque alpha. Null when the pass cannot run.
VnDefRenderTextureNode* OpaqueCopy()
{
    uint32_t uiWidth, uiHeight;
    TargetSize(uiWidth, uiHeight);
    VnDefRenderTextureNode* pCopy = Pool(0, uiWidth, uiHeight);
    if (!pCopy) return nullptr;
    // Point sampling: the copy comes back one texel to a pixel.
    SetFilter(pCopy, 1, false);
    CopyTarget(pCopy);
    // Must follow the copy, which would otherwise overwrite the opaque alpha with the target's
    // own.
    FillTarget(pCopy, 8, VN_SFX_WHITE);
    return pCopy;
}

// The overlay and HSV passes: the opaque copy drawn over the whole target
// through the material's custom program, then the material as
// MakeOverlayMaterial left it. Nothing in a render target's window, or without
// the material or the copy.
void DrawOverOpaqueCopy(VnDefMaterialNode* pMaterial, uint32_t uiProgram)
{
    if (IsTargetWindow(RenderWindow()) || !pMaterial) return;
    VnDefRenderTextureNode* pCopy = OpaqueCopy();
    if (!pCopy) return;
    // The program reads the copy because the quad writes over the very target the picture came
    // from.
    SetLayer(pMaterial, 0, pCopy);
    SetStateBits(pMaterial, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, 0);
    SetBlend(pMaterial, VN_SFX_BLEND_OVER);
    SetProgram(pMaterial, true, uiProgram);
    Apply(pMaterial);
    FullQuad(VN_SFX_WHITE);
    SetProgram(pMaterial, false, 4);
    SetLayer(pMaterial, 0, nullptr);
}
} // namespace

// ---------------------------------------------------------------------------
// Filter overlay

VnSgFilterOverlay::VnSgFilterOverlay() = default;

VnSgFilterOverlay::~VnSgFilterOverlay() { m_material.Release(); }

int VnSgFilterOverlay::OnInit()
{
    VnSgNode::OnInit();
    MakeOverlayMaterial(m_material);
    // Starting values only; Update replaces both constants with the user vectors.
    AddTwoConstants(m_material, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 0));
    return 1;
}

// Hands the user vectors to the update side of the material constants on each update, whether or
// not they have changed.
void VnSgFilterOverlay::Update()
{
    VnSgNode::Update();
    SetUpdateConstant(m_material, 0, m_vUser0);
    SetUpdateConstant(m_material, 1, m_vUser1);
}

// Only stores the values; they reach the material at the next Update.
void VnSgFilterOverlay::SetShaderUserValues(const VnVector4& user0, const VnVector4& user1)
{
    m_vUser0 = user0;
    m_vUser1 = user1;
}

void VnSgFilterOverlay::GetShaderUserValues(VnVector4& user0, VnVector4& user1) const
{
    user0 = m_vUser0;
    user1 = m_vUser1;
}

// Queued without testing any switch. The tests that can still stop the pass are in
// DrawOverOpaqueCopy.
void VnSgFilterOverlay::Render() { Submit(this, VN_RL_POST_POST_PROC); }

void VnSgFilterOverlay::PrepareRender() { DrawOverOpaqueCopy(m_material, VN_SFX_COLOUR_CHANGE); }

// ---------------------------------------------------------------------------
// Colour entries and the colour filter

void VnDefFilterColour::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!pTable) return;
    pTable->AddChild(VnAttributeDesc("FilterColour", VnAttributeType(VN_ATTR_VECTOR4), &m_vFilterColour));
    pTable->AddChild(VnAttributeDesc("FilterIntensity", VnAttributeType(VN_ATTR_VECTOR4), &m_vFilterIntensity));
    // The RGB and A entries are transient views into the two vectors declared above, so the editor
    // can show colour and alpha apart while one value is stored.
    const uint32_t uiColourView = VN_ATTR_VECTOR4 | 0x500u | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("FilterColourRGB", VnAttributeType(uiColourView), &m_vFilterColour));
    pTable->AddChild(
        VnAttributeDesc("FilterColourA", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &m_vFilterColour.w));
    pTable->AddChild(VnAttributeDesc("FilterIntensityRGB", VnAttributeType(uiColourView), &m_vFilterIntensity));
    pTable->AddChild(
        VnAttributeDesc("FilterIntensityA", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &m_vFilterIntensity.w));
}

VnSgFilter::~VnSgFilter() { m_material.Release(); }

void VnSgFilter::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (pTable)
        pTable->AddChild(VnAttributeDesc("DefaultBlendTime", VnAttributeType(VN_ATTR_FLOAT), &m_fDefaultBlendTime));
}

int VnSgFilter::OnInit()
{
    if (!VnSgNode::OnInit()) return 0;
    m_material = NewMaterial();
    return 1;
}

void VnSgFilter::Cleanup()
{
    m_material.Release();
    // The renderer tints every lit object with the global colours: a filter that goes (its level unloaded)
    // takes its tint with it, or the next level would be drawn through it.
    VnGetSfxFilterColours() = VnSfxFilterColours();
    VnSgNode::Cleanup();
}

// Switches the node on for update and rendering, lifts a pause, and starts a blend to the first
// colour entry. Returns 1 even when there is no such entry, in which case the colours stay as they
// are.
int VnSgFilter::Trigger()
{
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    BlendToColour(0, m_fDefaultBlendTime);
    return 1;
}

// Sets up a blend from the present colours to the entry at iIndex among the definition's children,
// or back to the defaults for a negative index. Only the end points and times are set here;
// AdvanceBlend does the moving.
void VnSgFilter::BlendToColour(int32_t iIndex, float fTime)
{
    if (iIndex >= 0) {
        VnDefNode* pDefinition = GetDefinition();
        VnDefNode* pChild = pDefinition ? pDefinition->GetFirstChild() : nullptr;
        // Counts every child, whatever its type: index 2 is the second sibling after the first
        // child.
        for (int32_t i = 0; pChild && i < iIndex; ++i) pChild = pChild->GetNextSibling();
        auto* pEntry = VnNodeAs<VnDefFilterColour>(pChild);
        // With no colour entry at the index, nothing has been changed yet, so a blend already
        // under way carries on.
        if (!pEntry) return;
        m_vTargetColour = pEntry->m_vFilterColour;
        m_vTargetIntensity = pEntry->m_vFilterIntensity;
    } else {
        m_vTargetColour = m_vDefaultColour;
        m_vTargetIntensity = m_vDefaultIntensity;
    }
    // Starting from the colours as they are now, not from the old target, keeps the tint from
    // jumping when a new blend interrupts another.
    m_vFromColour = m_vColour;
    m_vFromIntensity = m_vIntensity;
    m_fElapsed = 0.0f;
    // A NaN time would leave the blend undefined: it is taken as no blend at all.
    m_fDuration = std::isfinite(fTime) ? fTime : 0.0f;
}

// Moves the blend on by fDeltaTime and publishes the result. With a duration of 2 and 0.5 elapsed,
// t is 0.25, so a channel going from 1 to 0 stands at 0.75.
void VnSgFilter::AdvanceBlend(float fDeltaTime)
{
    // Both times at 0 mean that no blend is running.
    if (m_fDuration > m_fElapsed) {
        m_fElapsed += fDeltaTime;
        float t;
        if (m_fDuration > m_fElapsed) {
            t = m_fElapsed / m_fDuration;
        } else {
            // The last step uses t of exactly 1, so the colours land on the target however far the
            // frame overshot, and the zeroed times keep this branch from running again.
            m_fDuration = 0.0f;
            m_fElapsed = 0.0f;
            t = 1.0f;
        }
        auto mix = [t](const VnVector4& a, const VnVector4& b) {
            return VnVector4(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t,
                             a.w * (1.0f - t) + b.w * t);
        };
        m_vColour = mix(m_vFromColour, m_vTargetColour);
        m_vIntensity = mix(m_vFromIntensity, m_vTargetIntensity);
    }
    // Published even when no blend is running, because Update's disabled branch or another
    // filter's Cleanup may have replaced the global values since.
    VnGetSfxFilterColours().m_vColour = m_vColour;
    VnGetSfxFilterColours().m_vIntensity = m_vIntensity;
}

void VnSgFilter::Update()
{
    VnSgNode::Update();
    VnSfxManager* pSfx = Sfx();
    // While the filter is disabled the globals are held at white with zero intensity, but the
    // blend's own state is kept, so it resumes from the same point. Without a manager the filter
    // counts as enabled.
    if (pSfx && !pSfx->m_uiEnableEmotionFilter) {
        VnGetSfxFilterColours().m_vColour = VnVector4(1, 1, 1, 1);
        VnGetSfxFilterColours().m_vIntensity = VnVector4(0, 0, 0, 0);
        return;
    }
    // A pause leaves the globals at the last values published.
    if (ClockPaused()) return;
    AdvanceBlend(FrameTime());
}

// ---------------------------------------------------------------------------
// HSV filter

VnSgFilterHSV::VnSgFilterHSV()
{
    // Hue, Sat and Val start at 1, everything else at 0.
    m_vUser0 = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    m_vUser1 = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void VnSgFilterHSV::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!pTable) return;
    struct Row
    {
        const char* pcName;
        float* pf;
    };
    // The eight values are packed into two vectors so that they fit the material's two constants.
    // HSV_Bri and HSV_Con take the w components, which is why they sit among the other names.
    const Row aRows[] = {{"Hue", &m_vUser0.x},     {"Sat", &m_vUser0.y},     {"Val", &m_vUser0.z},
                         {"HSV_Bri", &m_vUser0.w}, {"Hue_Add", &m_vUser1.x}, {"Sat_Add", &m_vUser1.y},
                         {"Val_Add", &m_vUser1.z}, {"HSV_Con", &m_vUser1.w}};
    for (const Row& row : aRows) pTable->AddChild(VnAttributeDesc(row.pcName, VnAttributeType(VN_ATTR_FLOAT), row.pf));
}

int VnSgFilterHSV::OnInit()
{
    VnSgNode::OnInit();
    MakeOverlayMaterial(m_material);
    // Unlike the overlay, the constants start from the user vectors themselves.
    AddTwoConstants(m_material, m_vUser0, m_vUser1);
    return 1;
}

// The manager's HSV switch is tested only here; once queued, the pass draws regardless of it.
void VnSgFilterHSV::Render()
{
    VnSfxManager* pSfx = Sfx();
    if (!AllowsPost(CurrentWindow()) || !pSfx || !pSfx->m_uiEnableHSVFilter || TexturesOff()) return;
    Submit(this, VN_RL_POST_POST_PROC);
}

void VnSgFilterHSV::PrepareRender() { DrawOverOpaqueCopy(m_material, VN_SFX_HSV); }

// ---------------------------------------------------------------------------
// Gamma correction

VnSgGammaCorrection::~VnSgGammaCorrection() { m_material.Release(); }

void VnSgGammaCorrection::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnSfxDeclareDefinition(ms_pTypeRecord, nullptr, 1);
    if (!pTable) return;
    pTable->AddChild(VnAttributeDesc("MinBlackPointRange", VnAttributeType(VN_ATTR_FLOAT), &m_fMinBlackPointRange));
    pTable->AddChild(VnAttributeDesc("MinWhitePointRange", VnAttributeType(VN_ATTR_FLOAT), &m_fMinWhitePointRange));
}

int VnSgGammaCorrection::OnInit()
{
    if (!VnSgNode::OnInit()) return 0;
    m_material = NewMaterial();
    if (m_material) {
        SetLayer(m_material, 0, nullptr);
        SetProgram(m_material, false, 4);
        SetStateBits(m_material, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, VN_MS0_DEPTH_WRITE);
        SetBlend(m_material, VN_SFX_BLEND_OVER);
        AddTwoConstants(m_material, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1));
    }
    return 1;
}

void VnSgGammaCorrection::Cleanup()
{
    m_material.Release();
    VnSgNode::Cleanup();
}

// Draws the measurements as two boxes: the target points in the upper one, the histogram and ramp
// in the lower one.
void VnSgGammaCorrection::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    constexpr uint32_t uiGrey = 0x10808080u;
    constexpr float fLeft = 48.0f, fWidth = 100.0f, fHeight = 80.0f;
    // Maps 0..1 onto 48..148 across the box and clamps what lies outside, so 0.25 lands at 73.
    const auto X = [&](float f) { return fLeft + fWidth * std::fmin(std::fmax(f, 0.0f), 1.0f); };
    // The measured targets across the first box: black green, white red, middle blue.
    const float afTargets[2] = {fLeft, 175.0f};
    pDebug->FillRect2D(afTargets, fWidth, fHeight, uiGrey, uiGrey);
    const struct
    {
        float fValue;
        uint32_t uiColour;
    } markers[] = {{m_fTargetBlack, 0xFF00FF00u}, {m_fTargetWhite, 0xFFFF0000u}, {m_fTargetMiddle, 0xFF0000FFu}};
    for (const auto& m : markers) pDebug->DrawLine2D(m.uiColour, X(m.fValue), 175.0f, X(m.fValue), 255.0f);
    // The second box: the histogram's bins as bars up from its bottom (the fullest bin fills it), the ramp over it.
    const float afRamp[2] = {fLeft, 310.0f};
    pDebug->FillRect2D(afRamp, fWidth, fHeight, uiGrey, uiGrey);
    constexpr float fBottom = 390.0f;
    float fFullest = 0.0f;
    for (const float f : m_afHistogram) fFullest = std::fmax(fFullest, f);
    // An empty histogram draws no bars, which also avoids dividing by a fullest bin of 0. A bin
    // half as full as the fullest rises 40 units, from 390 to 350.
    for (int i = 0; i < 256 && fFullest > 0.0f; ++i) {
        if (!(m_afHistogram[i] > 0.0f)) continue;
        const float x = X(static_cast<float>(i) / 255.0f);
        pDebug->DrawLine2D(0xFF808080u, x, fBottom, x, fBottom - fHeight * m_afHistogram[i] / fFullest);
    }
    // Starts at 1 because each segment joins an entry to the one before it. Row 0 stands for all
    // three, since they are written alike.
    for (int i = 1; i < 256; ++i) {
        const float y0 = fBottom - fHeight * static_cast<float>(ms_aauiRamp[0][i - 1]) / 65535.0f;
        const float y1 = fBottom - fHeight * static_cast<float>(ms_aauiRamp[0][i]) / 65535.0f;
        pDebug->DrawLine2D(0xFFFFFFFFu, X(static_cast<float>(i - 1) / 255.0f), y0, X(static_cast<float>(i) / 255.0f),
                           y1);
    }
}

// When the node is not active for rendering, ApplyGammaRamp writes the identity ramp, so this call
// takes the correction away again.
void VnSgGammaCorrection::Update()
{
    VnSgNode::Update();
    VnSfxManager* pSfx = Sfx();
    if (pSfx && pSfx->m_uiEnableAdaptiveGamma && !(GetBaseFlags() & VN_BF_ACTIVE_RENDER)) ApplyGammaRamp();
}

void VnSgGammaCorrection::Render()
{
    VnSfxManager* pSfx = Sfx();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    // Not queued in windowed mode. A missing window manager counts as not windowed.
    if (!pSfx || !pSfx->m_uiEnableAdaptiveGamma || (pWindows && pWindows->IsWindowed())) return;
    Submit(this, VN_RL_POST_PROC);
}

// Does one step of the cycle per call, so a new ramp takes three calls. The adapted points persist
// between cycles, and the ramp moves gradually.
void VnSgGammaCorrection::PrepareRender()
{
    VnSfxManager* pSfx = Sfx();
    if (!pSfx || !pSfx->m_uiEnableAdaptiveGamma || !AllowsPost(RenderWindow()) || !m_material) return;
    if (ms_uiPhase == 0) {
        VnDefRenderTextureNode* pCopy = Pool(0, 64, 0);
        VnDefRenderTextureNode* pBrightness = Pool(5, 64, 0);
        // The step stays at 0, so the next call tries again.
        if (!pCopy || !pBrightness) return;
        CopyTarget(pCopy);
        FillTarget(pCopy, 8, VN_SFX_WHITE);
        SetLayer(m_material, 0, pCopy);
        // Blending and alpha test go off so that the luminance replaces the texture's old
        // contents.
        SetStateBits(m_material, 0, VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST);
        SetBlend(m_material, VN_SFX_BLEND_OVER_NO_ALPHA);
        SetProgram(m_material, true, VN_SFX_GAMMA_LUMINANCE);
        if (pBrightness->BeginRender(0)) {
            pBrightness->Clear(1, VN_SFX_WHITE);
            Apply(m_material);
            ColourWrite(0xF);
            Quad(0xFF00FFFFu, -0.5f, -0.5f, 64.0f, 64.0f);
            pBrightness->EndRender();
        }
        SetLayer(m_material, 0, nullptr);
        ms_uiPhase = 1;
    } else if (ms_uiPhase == 1) {
        // Must ask for the same kind and size as the sampling step, as this is how the texture
        // drawn there is found again.
        VnDefRenderTextureNode* pBrightness = Pool(5, 64, 0);
        // Zeroed, with a count of 0 until the readback succeeds, so a failed lock feeds no texels
        // into the histogram.
        uint8_t aucTexels[64 * 64 * 4] = {};
        uint32_t uiCount = 0;
        if (pBrightness && pBrightness->CopyToUserSurface()) {
            VnDefTextureNode* pUser = pBrightness->GetUserSurface();
            VnResTexture* pResource = pUser ? pUser->GetTextureResource() : nullptr;
            auto* pTexture = pResource ? static_cast<VnGpuTexture*>(pResource->GetDeviceTexture(0)) : nullptr;
            VnGpuLockedRect locked;
            if (pTexture && pTexture->LockRect(0, &locked, nullptr, VnGpuLock_ReadOnly) == VnGpu_OK && locked.m_pBits) {
                // Copied row by row because the locked pitch may be larger than the 256 bytes that
                // 64 texels of 4 bytes take.
                for (uint32_t y = 0; y < 64; ++y)
                    std::memcpy(aucTexels + y * 256, static_cast<const uint8_t*>(locked.m_pBits) + y * locked.m_iPitch,
                                256);
                pTexture->UnlockRect(0);
                uiCount = 4096;
            }
        }
        BuildHistogram(aucTexels, uiCount);
        // With this step the black and white points move at most 0.01 per cycle and the middle
        // point 0.0035.
        AdaptPoints(0.05f);
        ms_uiPhase = 2;
    } else {
        ApplyGammaRamp();
        ms_uiPhase = 0;
    }
}

// Turns the texels into a normalised histogram and derives the three target points, each in 0..1.
// With uiCount 0 the histogram and the average are 0, and pucTexels is not read.
void VnSgGammaCorrection::BuildHistogram(const uint8_t* pucTexels, uint32_t uiCount)
{
    std::memset(m_afHistogram, 0, sizeof(m_afHistogram));
    m_fTargetBlack = m_fTargetWhite = m_fTargetMiddle = 0.0f;
    uint32_t auiBins[256] = {};
    // Only the first byte of each four-byte texel is counted.
    for (uint32_t i = 0; i < uiCount; ++i) ++auiBins[pucTexels[i * 4]];
    if (uiCount)
        for (int i = 0; i < 256; ++i) m_afHistogram[i] = static_cast<float>(auiBins[i]) / static_cast<float>(uiCount);
    float fSum = 0.0f;
    // The black target is the lowest level at which 1% of the texels have been counted. Of 4096
    // texels that takes 41, so a few stray dark ones do not set it. With 41 texels at level 20 and
    // none below, the target is 20 / 255, about 0.078.
    for (int i = 0; i < 256; ++i) {
        fSum += m_afHistogram[i];
        if (fSum >= 0.01f) {
            m_fTargetBlack = static_cast<float>(i) / 255.0f;
            break;
        }
    }
    fSum = 0.0f;
    // The white target is found the same way, counting down from the brightest level.
    for (int i = 255; i >= 0; --i) {
        fSum += m_afHistogram[i];
        if (fSum >= 0.01f) {
            m_fTargetWhite = static_cast<float>(i) / 255.0f;
            break;
        }
    }
    float fAverage = 0.0f;
    for (int i = 0; i < 256; ++i) fAverage += static_cast<float>(i) * m_afHistogram[i];
    fAverage /= 255.0f;
    // J held under the debug overlay shows the targets as measured, without the minimum ranges.
    if (!VnIsDebugKeyHeld(VN_KEY_J)) {
        // Keeps black at least the minimum range below the average, so a flat picture is not
        // stretched to full contrast. With a range of 0.2, an average of 0.5 and a measured black
        // of 0.45, black drops to 0.3.
        if (m_fMinBlackPointRange > fAverage - m_fTargetBlack)
            m_fTargetBlack = std::fmax(fAverage - m_fMinBlackPointRange, 0.0f);
        if (m_fMinWhitePointRange > m_fTargetWhite - fAverage)
            m_fTargetWhite = std::fmin(fAverage + m_fMinWhitePointRange, 1.0f);
    }
    // The middle target is the mean level, not the midpoint between black and white.
    m_fTargetMiddle = fAverage;
}

// Moves the three points towards their targets by fixed steps. A difference of up to 0.01 is
// ignored, which keeps the ramp from flickering around a target. Black and white rise twice as
// fast as they fall; the middle moves at one speed both ways.
void VnSgGammaCorrection::AdaptPoints(float fStep)
{
    if (m_fTargetBlack < m_fBlack - 0.01f)
        m_fBlack -= fStep * 0.1f;
    else if (m_fTargetBlack > m_fBlack + 0.01f)
        m_fBlack += fStep * 0.2f;
    if (m_fWhite - 0.01f > m_fTargetWhite)
        m_fWhite -= fStep * 0.1f;
    else if (m_fTargetWhite > m_fWhite + 0.01f)
        m_fWhite += fStep * 0.2f;
    if (m_fMiddle - 0.01f > m_fTargetMiddle)
        m_fMiddle -= fStep * 0.07f;
    else if (m_fTargetMiddle > m_fMiddle + 0.01f)
        m_fMiddle += fStep * 0.07f;
    m_fBlack = std::fmin(std::fmax(m_fBlack, 0.0f), 1.0f);
    // White is held at 0.4 or above and black at 0.4 or below, so they can meet but not cross, and
    // the range in ApplyGammaRamp does not go negative.
    m_fWhite = std::fmin(std::fmax(m_fWhite, 0.4f), 1.0f);
    m_fBlack = std::fmin(std::fmax(m_fBlack, 0.0f), 0.4f);
    // Keeps the middle between black and white, which holds the ratio in ApplyGammaRamp's exponent
    // within 0..1.
    if (m_fBlack > m_fMiddle)
        m_fMiddle = m_fBlack;
    else if (m_fWhite < m_fMiddle)
        m_fMiddle = m_fWhite;
}

// Builds a curve that is 0 up to the black point, 1 from the white point, and a power curve
// between. The exponent runs from 1.0 to 1.8: black 0.1, white 0.9 and middle 0.5 give 1.4, which
// takes an input of 0.5 to about 0.38.
void VnSgGammaCorrection::ApplyGammaRamp()
{
    const float fRange = m_fWhite - m_fBlack;
    // Black and white may meet at 0.4: the exponent's 0/0 would make every entry NaN.
    const float fExponent = fRange > 1e-6f ? ((m_fMiddle - m_fBlack) / fRange) * 0.8f + 1.0f : 1.0f;
    // H held under the debug overlay compares with the picture uncorrected.
    const bool bIdentity = !(GetBaseFlags() & VN_BF_ACTIVE_RENDER) || VnIsDebugKeyHeld(VN_KEY_H);
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) * (1.0f / 255.0f);
        float e;
        // These two tests must come before the division: when black and white meet, each x falls
        // into one of them and the zero range is never divided by.
        if (m_fBlack >= x)
            e = 0.0f;
        else if (x >= m_fWhite)
            e = 1.0f;
        else
            e = std::fmin(std::fmax(std::pow((x - m_fBlack) / fRange, fExponent), 0.0f), 1.0f);
        // Both forms fit 16 bits: the last entry is 65025 for the identity and 65152 for a
        // corrected value of 1.
        const uint16_t uiEntry =
            bIdentity ? static_cast<uint16_t>(i * 255) : static_cast<uint16_t>(255.0f * (255.0f * e + 0.5f));
        ms_aauiRamp[0][i] = ms_aauiRamp[1][i] = ms_aauiRamp[2][i] = uiEntry;
    }
    // The window manager's gamma ramp does nothing on this platform: the ramp is kept for who reads it.
}

// ---------------------------------------------------------------------------
// Accumulate

VnSgAccumulate::VnSgAccumulate() { SetName("VnSgAccumulate"); }

void VnSgAccumulate::Render()
{
    VnSfxManager* pSfx = Sfx();
    if (!pSfx || !pSfx->m_uiEnableAccumulate || !AllowsPost(CurrentWindow()) || TexturesOff()) return;
    Submit(this, VN_RL_PRE_DOF);
}

// Adds the Accumulate texture onto the target once for each time the window's flag is raised. The
// material belongs to the manager, not to this node.
void VnSgAccumulate::PrepareRender()
{
    VnSgWindowNode* pWindow = RenderWindow();
    VnSfxManager* pSfx = Sfx();
    if (!pWindow || IsTargetWindow(pWindow) || !pSfx) return;
    VnDefRenderTextureNode* pTexture = pSfx->GetAccumulateTexture();
    VnDefMaterialNode* pMaterial = pSfx->GetAccumulateCompositeMaterial();
    // Returning before the flag is cleared leaves it raised, so a missing texture or material only
    // postpones the pass.
    if (!pTexture || !pMaterial || !(pWindow->GetFlags() & VN_WF_ACCUMULATION_DRAWN)) return;
    pWindow->SetFlags(0, VN_WF_ACCUMULATION_DRAWN);
    SetLayer(pMaterial, 0, pTexture);
    SetBlend(pMaterial, VN_SFX_BLEND_ADD_NO_ALPHA);
    Apply(pMaterial);
    FullQuad(VN_SFX_WHITE);
    // The manager's material is used by reference, so the texture is taken off it again after the
    // draw.
    SetLayer(pMaterial, 0, nullptr);
}
