// The screen passes that work on the finished image: the output scaler, the
// adaptive glare, HDR and god rays, depth of field, motion blur and heat haze.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"

#include "core/maths/VnVector4.h"
#include "effects/postprocess/VnPostFx.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "render/materials/VnDefMaterialNode.h"

class VnDefRenderTextureNode;

// Copies the finished back buffer and draws it again scaled by display size / back-buffer size.
class VnSgOutputScaler : public VnSgFilterOverlay
{
    VN_DECLARE_TYPE(VnSgOutputScaler)

public:
    VnSgOutputScaler();
    int OnInit() override;
    void Render() override;
    void PrepareRender() override;
    // The quad's size for a display and back-buffer size (virtual units); the back buffer's when one is 0.
    static void ScaledSize(uint32_t uiDisplayWidth, uint32_t uiDisplayHeight, uint32_t uiBackWidth,
                           uint32_t uiBackHeight, float fVirtualWidth, float fVirtualHeight, float& fWidth,
                           float& fHeight);
};

class VnSgAdaptiveGlare : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgAdaptiveGlare)

public:
    ~VnSgAdaptiveGlare() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Cleanup() override;
    void Render() override;
    void PrepareRender() override;
    virtual void UpdateLuminance();

    VnVector4 m_vShaderValues{0.5f, 1.0f, 0.5f, 0.99f};
    VnVector4 m_vIncomingMultipliers{0.3f, 0.59f, 0.11f, 1.0f};
    VnVector4 m_vBright{0.1f, 0.1f, 0.1f, 1.0f};
    VnVector4 m_vGain{2.5f, 0.1f, 2.0f, 1.0f};
    float m_fAdaptation = 0.1f;
    float m_fLuminanceScale = 2.0f;
    float m_fOutputMode = 1.0f;
    VnVector4 m_vTint{1.0f, 1.0f, 1.0f, 1.0f};
    VnTNodeRef<VnDefMaterialNode> m_material;
};

// HDR: adapted luminance, bright pass, blur at half size, tone-mapped composite.
class VnSgHDR : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgHDR)

public:
    VnSgHDR();
    ~VnSgHDR() override;
    void DeclareAttributes(VnAttribute*, VnEditorMenu*) override {}
    int OnInit() override;
    void Render() override;
    void PrepareRender() override;
    virtual void MeasureLuminance();

    VnVector4 m_vA{0.41f, 0.52f, 0.52f, 1.0f};
    VnVector4 m_vB{2.5f, 0.05f, 2.0f, 1.0f};
    VnTNodeRef<VnDefMaterialNode> m_material;
};

class VnSgGodRays : public VnSgHDR
{
    VN_DECLARE_TYPE(VnSgGodRays)

public:
    VnSgGodRays();
    int OnInit() override;
    void Render() override;
    void PrepareRender() override;
    // The light's screen position from its clip-space row P; false when it is behind the camera,
    // in the camera plane or far off screen.
    static bool LightOnScreen(const VnVector4& clip, float& fU, float& fV);
    // The target visibility for the light's clip row (1 on screen, else 0); the shafts aim at the light's
    // screen position whenever it is in front of the camera, on screen or off, so that they fade out
    // towards where it went. Behind the camera the aim is kept: the division would mirror it.
    static float AimAtLight(const VnVector4& clip, VnVector4& rLight);
    // One frame of the eased visibility: V + (target - V) x 0.03.
    static float Ease(float fVisibility, float fTarget) { return fVisibility + (fTarget - fVisibility) * 0.03f; }

    static float ms_fTargetVisibility;
    static float ms_fVisibility;
    VnVector4 m_vLight{0.5f, 0.5f, 0.0f, 0.0f};
};

// The bit of the window manager's render flags word that the depth of field sets while its blur has passes.
inline constexpr uint32_t VN_DOF_BLURS_BIT = 0x200u;

class VnSgDOF : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgDOF)

public:
    VnSgDOF();
    ~VnSgDOF() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Render() override;
    void PrepareRender() override;
    // The constant (near, focal, far, blurriness) for a projection's depth row (z / w of
    // (0, 0, d, 1) x P) and the camera's near and far distances; near < focal < far kept apart.
    VnVector4 FocusConstant(const VnMatrix44& projection, float fNearZ, float fFarZ) const;

    float m_fFocusWidthNear = 5.0f;
    float m_fFocusWidthFar = 40.0f;
    float m_fFocalLength = 10.0f;
    float m_fBlurriness = 0.0f;
    int32_t m_iBlurPasses = 5;
    VnTNodeRef<VnDefMaterialNode> m_material;
};

class VnSgMotionBlur : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgMotionBlur)

public:
    ~VnSgMotionBlur() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    int Trigger() override;
    void Render() override;
    void PrepareRender() override;
    void ExecuteFeedbackBlur();
    void ExecuteExpansionBlur();
    void ExecuteShakeBlur();
    void GetMaskTexture();
    // One step of the shake's offsets and radius by dt (what ExecuteShakeBlur draws), per step k.
    void ShakeStep(uint32_t k, float fDeltaTime, float& fDx, float& fDy);

    static constexpr uint32_t kShakeSteps = 8;
    uint32_t m_uiBlurType = 0;
    float m_fBlurFactor = 0.0f;
    uint32_t m_uiStartLevel = 0;
    uint32_t m_uiExpansionStartLevel = 1;
    float m_fDisplacementX = 0.0f;
    float m_fDisplacementY = 0.0f;
    float m_fExpansionBlurFactor = 0.0f;
    uint32_t m_uiExpansionBlurCount = 5;
    float m_fExpansionOffsetU = 5.5f;
    float m_fExpansionOffsetV = 6.0f;
    float m_fExpansionStepU = 3.6f;
    float m_fExpansionStepV = 4.2f;
    float m_fRadius = 0.0f;
    float m_fShakeLength = 1.0f;
    float m_fShakeSpeed = 1.0f;
    VnString m_sMaskName;
    // Run-time state.
    uint32_t m_uiHistoryInvalid = 1;
    float m_fShakeRadius = 0.0f;
    float m_fShakeTime = 0.0f;
    // The shake's own opacity: the stored "ExpansionBlurFactor" stays as authored.
    float m_fShakeFactor = 0.0f;
    VnNodeRef m_mask;
    float m_afAngle[kShakeSteps] = {0.0f, 1.5f, 1.0f, 0.5f, 0.0f, 1.5f, 1.0f, 0.5f};
    float m_afRate[kShakeSteps] = {1.0f, -1.5f, 1.0f, -1.5f, 1.0f, -1.5f, 1.0f, -1.5f};
    float m_afRateScale[kShakeSteps] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    static uint32_t ms_uiToggle;
};

class VnSgSfxHeatHaze : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSfxHeatHaze)

public:
    VnSgSfxHeatHaze();
    ~VnSgSfxHeatHaze() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    void Update() override;
    void Render() override;
    virtual int SetSegmentCount(uint32_t uiCount);
    virtual void SetWaveA(float fSpeed, float fMagnitude, float fOffset, float fWave);
    virtual void SetWaveB(float fSpeed, float fMagnitude, float fOffset, float fWave);
    virtual void GetWaveA(float& fSpeed, float& fMagnitude, float& fOffset, float& fWave) const;
    virtual void GetWaveB(float& fSpeed, float& fMagnitude, float& fOffset, float& fWave) const;
    // The rows for the wave time: positions (x, y) and texture coordinates (u, v), left then right per row.
    void BuildRows(float fVirtualWidth, float fVirtualHeight);

    static constexpr uint32_t kMaxSegments = 1000;
    float m_fWaveA = 1.0f, m_fSpeedA = 1.0f, m_fMagA = 0.1f, m_fOffsetA = 0.0f;
    float m_fWaveB = 1.0f, m_fSpeedB = 1.0f, m_fMagB = 0.1f, m_fOffsetB = 0.0f;
    uint32_t m_uiColour = 0xFFFFFFFFu;
    uint32_t m_uiSegments = 0;
    float m_fTime = 0.0f;
    std::vector<VnVector4> m_aPositions;
    std::vector<float> m_afUv;
    VnTNodeRef<VnDefMaterialNode> m_material;
};

VN_SFX_DEFINITION(VnDefOutputScaler, VnSgOutputScaler, 0, true)
VN_SFX_DEFINITION(VnDefAdaptiveGlare, VnSgAdaptiveGlare, 1, false)
VN_SFX_DEFINITION(VnDefHDR, VnSgHDR, 1, false)
VN_SFX_DEFINITION(VnDefGodRays, VnSgGodRays, 1, false)
VN_SFX_DEFINITION(VnDefDOF, VnSgDOF, 0, true)
VN_SFX_DEFINITION(VnDefMotionBlur, VnSgMotionBlur, 1, false)
VN_SFX_DEFINITION(VnDefSfxHeatHaze, VnSgSfxHeatHaze, 2, false)
