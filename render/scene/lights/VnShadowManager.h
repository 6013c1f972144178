// Shadows: cascaded shadow maps for the one directional shadow light (up to
// three orthographic cascade cameras, each drawing the player's scene into a
// quarter of one square depth target VN_SHADOW_MAP_SIZE texels wide, fitted to
// a slice of the player's view every frame) and projected shadows (small
// render textures drawn from the projected-shadow lists, thrown by shadow
// projectors).
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/seams/VnEntityFrameServices.h"
#include "core/seams/VnSeamTenure.h"
#include "render/core/VnShadowMapSize.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnProjectorNode.h"

class VnSgCameraNode;
class VnSgWindowNode;

inline constexpr int32_t VN_SHADOW_MANAGER_PRIORITY = -401;
inline constexpr uint32_t VN_SHADOW_MAX_CASCADES = 3;
inline constexpr uint32_t VN_SHADOW_PROJECTORS = 10;
// Base flag of shadow-pass windows and cameras.
inline constexpr uint32_t VN_SHADOW_PASS_BASE_FLAG = 1u << 17;
// Depth of the light's view box around a cascade.
inline constexpr float VN_SHADOW_LIGHT_DEPTH = 100.0f;

// The cascades' rectangles in window viewport units (1000 x 1000 the whole target).
extern const float VnShadowCascadeViewports[4][4];

// While open, the manager answers the entity code's shadow questions and
// passes the others on to the provider it replaced (the visibility sets).
class VnShadowManager : public VnManagerBase, public VnEntityFrameServices
{
    VN_DECLARE_TYPE(VnShadowManager)

public:
    VnShadowManager();
    ~VnShadowManager() override;
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnShadowManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Cascade cameras and windows, the shadow map and the ten shadow projectors.
    int OnInit() override;
    // Joins the application's late-update list and answers the entity code.
    int Open() override;
    int Close() override;
    void Cleanup() override;
    // Empties the per-frame caster list.
    void LateUpdate() override;
    // The fitted cascade cameras draw their frusta.
    void DebugRender() override;

    // Before a player-view window renders (that window's camera current).
    virtual void PrepareCascades(VnSgCameraNode* pViewCamera, VnSgWindowNode* pPlayerWindow);
    // Places cascade camera i around the slice [split i, split i+1] of the view.
    virtual void FitCascade(uint32_t uiCascade, const VnMatrix44& rView, const VnMatrix44& rProjection);
    virtual void SubmitCascadeWindows(VnSgWindowNode* pPlayerWindow);
    virtual void ReleaseShadowResources();
    // Projected-shadow texture i (below ten): made on first use
    // (m_uiShadowResolution square, border addressing, white border), made
    // the render target and cleared to white; End gives the target back.
    virtual void BeginProjectedShadowTexture(uint32_t uiIndex);
    virtual void EndProjectedShadowTexture(uint32_t uiIndex);
    VnNodeBase* GetProjectedShadowTexture(uint32_t uiIndex) const
    {
        return uiIndex < VN_SHADOW_PROJECTORS ? m_aProjectedTextures[uiIndex].Get() : nullptr;
    }

    // Clip space of cascade k onto its quarter of the map, depth shifted by
    // the bias; another k leaves out untouched.
    void GetCascadeTextureBias(uint32_t uiCascade, VnMatrix44& out) const;
    // True when cascade i is drawn: 0 < split i < split i+1.
    bool IsCascadeValid(uint32_t uiCascade) const;

    VnSgCameraNode* GetCascadeCamera(uint32_t i) const;
    VnSgWindowNode* GetCascadeWindow(uint32_t i) const;
    VnSgCameraNode* GetActiveCascadeCamera(uint32_t i) const { return i < 10 ? m_apActiveCameras[i] : nullptr; }
    const VnMatrix44& GetCascadeMatrix(uint32_t i) const { return m_aCascadeMatrices[i & 3]; }
    uint32_t GetSubmittedCount(uint32_t uiBuffer) const { return m_auiSubmitted[uiBuffer & 1]; }
    VnNodeBase* GetShadowMap() const { return m_shadowMap.Get(); }
    VnNodeRefList& GetShadowProjectors() { return m_shadowProjectors; }
    VnNodeRefList& GetCasters() { return m_casters; }
    // "m_uiMaxShadowCasters" bounded to the ten lists (written back).
    uint32_t ClampMaxShadowCasters();

    // --- what the entity code asks ---
    float GetShadowClipPlaneHeight() override { return m_fShadowClipPlaneHeight; }
    bool GetShadowFocusHeight(float& rfHeight) override;
    bool IsShadowFocus(const VnNodeBase* pNode) override;
    bool UsePlsForShadowMapDirection() override { return m_uiUsePlsForShadowMapDirection != 0; }
    void SetLightDirection(const VnVector4& rDirection) override;
    void SetShadowFocusMatrix(const VnMatrix44& rMatrix) override;
    // The world matrix the shadow-focus entity last handed over; null before any.
    const VnMatrix44* GetFocusMatrix() const { return m_bHasFocus ? &m_FocusMatrix : nullptr; }
    bool IsProjectedShadowOn() override { return (m_uiOptions & 0x20u) != 0; }
    void AddProjectedShadowCaster(VnNodeBase* pNode) override { m_casters.Add(pNode); }
    // The cascade matrices while cascades are drawn for the buffer being updated.
    bool GetCascadeMatrices(VnMatrix44 (&aOut)[3]) override;
    // The split distances and strength while cascades are drawn for the buffer being updated.
    bool GetShadowData(float (&afOut)[4]) override;
    void AddReceiver(VnRenderCommand& rCommand) override;
    bool IsPvsEnabled() override;
    bool IsPvsDebugRender() override;
    uint32_t TestVolumes(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera) override;
    bool IsSectionVisible(VnNodeBase* const* ppVolumes, uint32_t uiCount, uint32_t uiSection) override;
    uint32_t FindCameraCells(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera,
                             CameraCell* pOut, uint32_t uiCapacity) override;
    int32_t GetDebugSectionIndex() override;
    int32_t GetDistanceClassFilter() override;
    void DrawBox(const VnVector4& rMin, const VnVector4& rMax, uint32_t uiColour) override;
    void DrawText2D(float fX, float fY, uint32_t uiColour, const char* pcText) override;

    // --- settings (attributes) ---
    uint32_t m_uiShadowMapSmoothingPasses = 0;
    uint32_t m_uiShadowMapCasterCount = 3;
    uint32_t m_uiEnableShadowMapping = 1;
    uint32_t m_uiShadowSmoothingPasses = 4;
    uint32_t m_uiMaxShadowCasters = 3;
    uint32_t m_uiShadowResolution = 512;
    float m_fLbf = 1.0004f;
    float m_fMinVar = 700.0f;
    float m_afSplitDistances[4] = {0.01f, 5.0f, 20.0f, 60.0f};
    float m_fShadowStrength = 0.3f;
    float m_fShadowBias = -0.0015f;
    float m_fShadowClipPlaneHeight = 3.0f;
    uint32_t m_uiUsePlsForShadowMapDirection = 0;
    VnVector4 m_vDefaultShadowMapDirection{5.0f, 10.0f, 5.0f, 0.0f};

    // --- run-time state ---
    VnVector4 m_vShadowDirection{5.0f, 10.0f, 5.0f, 0.0f};
    uint32_t m_uiOptions = 0x22;
    float m_fViewNear = 50.0f;
    float m_fViewFar = 400.0f;
    // The light's frame when a sun light is known (else made from the direction).
    const VnMatrix44* m_pSunMatrix = nullptr;

private:
    uint32_t m_auiSubmitted[2] = {0, 0};
    VnNodeRef m_shadowMap;
    VnSgCameraNode* m_apActiveCameras[10] = {};
    VnMatrix44 m_aCascadeMatrices[4];
    VnNodeRef m_aCascadeWindows[VN_SHADOW_MAX_CASCADES];
    VnNodeRef m_aCascadeCameras[VN_SHADOW_MAX_CASCADES];
    VnNodeRefList m_shadowProjectors;
    VnNodeRefList m_casters;
    VnNodeRef m_aProjectedTextures[VN_SHADOW_PROJECTORS];
    uint32_t m_uiWarnedSplits = 0;
    VnSeamTenure<VnEntityFrameServices, &VnSeams::EntityFrame, &VnSeams::SetEntityFrame> m_seam;
    bool m_bHasFocus = false;
    VnMatrix44 m_FocusMatrix = VnMatrix44::MakeIdentity();
};

class VnSgShadowProjectorNode;

class VnDefShadowProjectorNode : public VnDefInstanceOf<VnSgShadowProjectorNode, VnDefEntityNode>,
                                 public VnProjectorView
{
    VN_DECLARE_TYPE(VnDefShadowProjectorNode)

public:
    VnDefShadowProjectorNode() = default;
};

class VnDefShadowHeader : public VnDefEntityHeader, public VnProjectorView
{
    VN_DECLARE_TYPE(VnDefShadowHeader)

public:
    VnDefShadowHeader() = default;
    int CreateDefNode() override;
};

// The instance answers the entity's type record.
class VnSgShadowProjectorNode : public VnSgEntityNode
{
public:
    VnSgShadowProjectorNode();
    ~VnSgShadowProjectorNode() override;

    // White quad colours, the material and its first texture.
    int OnInit() override;
    void Cleanup() override;
    // Recomputes the camera and the texture matrix from the world matrix.
    void Render() override;

    VnSgCameraNode* GetCamera() const;
    const VnMatrix44& GetProjection() const { return m_Projection; }
    const VnMatrix44& GetView() const { return m_View; }
    const VnMatrix44& GetTextureMatrix() const { return m_TextureMatrix; }
    const VnMatrix44& GetViewProjection() const { return m_ViewProjection; }

    // 1: the narrow default field of view (22 degrees) without a definition.
    uint32_t m_uiNarrow = 0;

private:
    VnNodeRef m_camera;
    VnMatrix44 m_Projection = VnMatrix44::MakeIdentity();
    VnMatrix44 m_ProjectionCopy = VnMatrix44::MakeIdentity();
    VnMatrix44 m_View = VnMatrix44::MakeIdentity();
    VnMatrix44 m_TextureMatrix = VnMatrix44::MakeIdentity();
    VnMatrix44 m_ViewProjection = VnMatrix44::MakeIdentity();
    VnNodeRef m_texture;
    VnNodeRef m_material;
    uint32_t m_uiWarned = 0;
};

// The local matrix of an eye at eye looking at target: rows X, Y, Z and the
// eye. Up falls back to fallback when parallel to the view; false (and out
// untouched) when eye and target coincide.
bool VnLookAtTransform(VnMatrix44& out, const VnVector4& eye, const VnVector4& target, const VnVector4& up,
                       const VnVector4& fallback);
