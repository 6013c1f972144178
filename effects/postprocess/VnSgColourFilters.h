// The colour filters: the filter overlay (tint and grey blend of the screen),
// the colour filter with its colour entries (blends the global filter colour
// and intensity over time), the HSV filter and the adaptive gamma correction;
// and the accumulate filter, which adds the Accumulate texture onto the screen.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "effects/postprocess/VnPostFx.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnRenderFilterColours.h"

class VnDefMaterialNode;

// The global filter colour and intensity that the colour filter writes every
// frame: the renderer's own record, which it applies to lit objects.
using VnSfxFilterColours = VnRenderFilterColours;
inline VnSfxFilterColours& VnGetSfxFilterColours() { return VnGetRenderFilterColours(); }

// The shared two-user-value pattern of the overlay and the HSV filter.
class VnSgFilterOverlay : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgFilterOverlay)

public:
    VnSgFilterOverlay();
    ~VnSgFilterOverlay() override;
    int OnInit() override;
    void Update() override;
    void Render() override;
    void PrepareRender() override;
    virtual void SetShaderUserValues(const VnVector4& user0, const VnVector4& user1);
    virtual void GetShaderUserValues(VnVector4& user0, VnVector4& user1) const;

    VnVector4 m_vUser0{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vUser1{1.0f, 1.0f, 1.0f, 0.0f};
    VnTNodeRef<VnDefMaterialNode> m_material; // embedded: made with the node, released with it
};

class VnDefFilterColour : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefFilterColour)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Data for its filter only: no instance.
    VnVector4 m_vFilterColour{1.0f, 1.0f, 1.0f, 1.0f};
    VnVector4 m_vFilterIntensity{0.0f, 0.0f, 0.0f, 0.0f};
};

class VnSgFilter : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgFilter)

public:
    ~VnSgFilter() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Cleanup() override;
    int Trigger() override;
    void Update() override;
    // Blends from the current colours to the index-th colour entry (negative:
    // the defaults) over the time; an index past the last entry changes nothing.
    void BlendToColour(int32_t iIndex, float fTime);
    // One step of the blend by dt seconds (the part of Update after its gates).
    void AdvanceBlend(float fDeltaTime);

    float m_fDefaultBlendTime = 1.0f;
    float m_fElapsed = 0.0f;
    float m_fDuration = 0.0f;
    VnVector4 m_vFromColour{1, 1, 1, 1}, m_vColour{1, 1, 1, 1}, m_vTargetColour{1, 1, 1, 1};
    VnVector4 m_vFromIntensity{0, 0, 0, 0}, m_vIntensity{0, 0, 0, 0}, m_vTargetIntensity{0, 0, 0, 0};
    VnVector4 m_vDefaultColour{1, 1, 1, 1}, m_vDefaultIntensity{0, 0, 0, 0};
    VnTNodeRef<VnDefMaterialNode> m_material;
};

class VnSgFilterHSV : public VnSgFilterOverlay
{
    VN_DECLARE_TYPE(VnSgFilterHSV)

public:
    VnSgFilterHSV();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Render() override;
    void PrepareRender() override;
};

class VnSgGammaCorrection : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgGammaCorrection)

public:
    ~VnSgGammaCorrection() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void Cleanup() override;
    void Update() override;
    void Render() override;
    void PrepareRender() override;
    // The targets (first box, at 48..148 x 175..255) and the histogram and ramp (second box, 310..390) on screen.
    void DebugRender() override;
    // Counts the first byte of each texel (B, G, R, A order) into the histogram and finds the targets.
    void BuildHistogram(const uint8_t* pucTexels, uint32_t uiCount);
    void AdaptPoints(float fStep);
    // Builds the three ramps from the adapted points (identity when the node's m_ActiveRender is clear).
    void ApplyGammaRamp();

    float m_fMinBlackPointRange = 0.2f;
    float m_fMinWhitePointRange = 0.2f;
    float m_fBlack = 0.0f, m_fWhite = 1.0f, m_fMiddle = 0.5f;
    float m_fTargetBlack = 0.0f, m_fTargetWhite = 0.0f, m_fTargetMiddle = 0.0f;
    float m_afHistogram[256] = {};
    VnTNodeRef<VnDefMaterialNode> m_material;

    // Shared by every gamma node: the phase of the three-callback cycle and the ramps.
    static uint32_t ms_uiPhase;
    static uint16_t ms_aauiRamp[3][256];
};

class VnSgAccumulate : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgAccumulate)

public:
    VnSgAccumulate();
    void Render() override;
    void PrepareRender() override;
};

VN_SFX_DEFINITION(VnDefFilterOverlay, VnSgFilterOverlay, 0, true)
VN_SFX_DEFINITION(VnDefFilter, VnSgFilter, 0, true)
VN_SFX_DEFINITION(VnDefFilterHSV, VnSgFilterHSV, 0, true)
VN_SFX_DEFINITION(VnDefGammaCorrection, VnSgGammaCorrection, 1, true)
VN_SFX_DEFINITION(VnDefAccumulate, VnSgAccumulate, 0, true)
