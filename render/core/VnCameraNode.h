// Cameras. VnDefCameraNode (class id VCEN) is the authored form; VnSgCameraNode
// (VCIN) is the instance that turns its world matrix into a view, a
// projection and a view volume once per frame. A camera can glide to another
// camera's pose (a blend: straight, quadratic or cubic Bezier) and carries up
// to two follow links to a leader node.
//
// Only the world matrices are kept per update buffer (by the transform node);
// the view, projection, their product and the view volume are single copies
// rebuilt in every Update from the current buffer's world matrix.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/scene/VnTransformLink.h"
#include "render/core/VnFrustum.h"

// Stored object sizes of the camera classes.
// The editor icon of the camera nodes and their manager.
inline constexpr const char* VN_CAMERA_ICON = "Icons/VnCameraNode.bmp";

inline constexpr uint32_t VN_DEF_CAMERA_NODE_OBJECT_SIZE = 352;
inline constexpr uint32_t VN_SG_CAMERA_NODE_OBJECT_SIZE = 1824;
// The near distance is never below this nor the far distance above this.
inline constexpr float VN_CAMERA_MIN_NEAR = 0.1f;
inline constexpr float VN_CAMERA_MAX_FAR = 1000.0f;
inline constexpr float VN_DEGREES_TO_RADIANS = 0.017453292f;
inline constexpr float VN_RADIANS_TO_DEGREES = 57.29578f;
// Base flag: the camera is never replaced by the debug camera.
inline constexpr uint32_t VN_BF_NO_DEBUG_CAMERA = 1u << 17;

// Stores a projection value; the changed word goes to 1 only when the value
// differs, so that setting the same value again costs no rebuild. True when it did.
template <class T>
bool VnStoreProjectionValue(T& rField, T value, uint32_t& ruiChanged)
{
    if (rField == value) return false;
    rField = value;
    ruiChanged = 1;
    return true;
}

// Blend types.
enum VnCameraBlendType : uint32_t
{
    VN_CAMERA_BLEND_NONE = 0,
    VN_CAMERA_BLEND_LINEAR = 1,
    VN_CAMERA_BLEND_QUADRATIC = 2,
    VN_CAMERA_BLEND_CUBIC = 3,
};

class VnDefCameraNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefCameraNode)

public:
    VnDefCameraNode() = default;

    // "NearZ", "FarZ", "HorizFov", "VertFov".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // tan(HorizFov / 2) / aspect multiplier.
    virtual float GetTanHalfHorizFov() const;
    // tan(VertFov / 2).
    virtual float GetTanHalfVertFov() const;

    // Stores the value and raises the changed word when it differs.
    void SetVertFov(float f) { VnStoreProjectionValue(m_fVertFov, f, m_uiChanged); }
    void SetHorizFov(float f) { VnStoreProjectionValue(m_fHorizFov, f, m_uiChanged); }
    void SetNearZ(float f) { VnStoreProjectionValue(m_fNearZ, f, m_uiChanged); }
    void SetFarZ(float f) { VnStoreProjectionValue(m_fFarZ, f, m_uiChanged); }

    float m_fVertFov = 60.0f;
    float m_fHorizFov = 60.0f;
    float m_fNearZ = 0.01f;
    float m_fFarZ = 1000.0f;
    uint32_t m_uiPerspective = 1;
    uint32_t m_uiChanged = 1;
    float m_fAspectMultiplier = 1.0f;
    float m_fOrthoScaleX = 1.0f;
    float m_fOrthoScaleY = 1.0f;
};

// The colour of a camera's view volume in its debug view.
inline constexpr uint32_t VN_CAMERA_DEBUG_COLOUR = 0xFFFFFF00u;

class VnSgCameraNode : public VnSgTransformNode, public VnTransformLinkHolder
{
    VN_DECLARE_TYPE(VnSgCameraNode)

public:
    VnSgCameraNode();
    // Deletes the links it owns, releases the current area.
    ~VnSgCameraNode() override;

    // --- node operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The camera manager's debug camera keeps everything; any other
    // camera releases its current area and resets its transform
    int Reset() override;
    // The camera values from the animator, the limits, then projection,
    // view, their product and the view volume
    void Update() override;
    // The blend (and the default camera's links while it blends), the
    // world matrix, then Update
    void UpdateWorldMatrix() override;
    // Extended bit 27 takes bit 28, bit 28 is cleared
    void OnTransformUpdated() override;
    // The transform's text, then the twelve edges of the view volume in
    // VN_CAMERA_DEBUG_COLOUR through the debug lines.
    void DebugRender() override;

    // --- the view volume ---
    virtual void BuildFrustum();
    virtual void BuildFrustumNearExtents(float fNearHalfWidth, float fNearHalfHeight, float fIgnored,
                                         float fFarDistance);
    // The corners through the matrix, the eye at its translation, no viewport.
    virtual void BuildFrustumFromMatrix(const VnMatrix44& matrix);
    // The volume between two distances (vertical angle only).
    virtual VnFrustum& BuildFrustumSlice(VnFrustum& out, float fNearDistance, float fFarDistance);

    // --- view and projection ---
    // Look-at of the world matrix, times the camera manager's shake.
    virtual void UpdateView();
    virtual void UpdateProjection();
    virtual void SetAspect(float fMultiplier);
    // Height over width of the back buffer.
    virtual void SetAspectFromBackBuffer();
    // x and y in -1..1 (y down); out[0] the origin, out[1] the direction.
    virtual void GetPickRay(float fX, float fY, VnVector4 aOut[2]);

    // --- blends and links ---
    // Glides from this camera's pose to the target's over the duration.
    virtual void StartBlend(VnSgCameraNode* pTarget, float fDuration, uint32_t uiType, const VnVector4* pPoints,
                            int iDeactivateLinks);
    // The points looked at, at the start and at the end.
    virtual void SetBlendLookAt(int iFlag, const VnVector4* pFrom, const VnVector4* pTo);
    virtual int IsBlending() const { return m_uiBlendType != 0 ? 1 : 0; }
    // 1 when attached (the link's owner is not changed).
    virtual int AttachLink(VnTransformLink* pLink);
    // A link to the leader of the variant the settings ask for; 0 when both slots are taken.
    virtual int AddLink(VnTNodeRef<VnSgTransformNode> leader, uint32_t uiSettings);

    // --- other operations ---
    void UpdateViewProjection();
    // Render-target pixels and depth of a world point, and back.
    VnVector4& WorldToScreen(VnVector4& out, const VnVector4& point) const;
    VnVector4& ScreenToWorld(VnVector4& out, const VnVector4& screen) const;
    void SetOrthoScaleX(float f);
    void SetOrthoScaleY(float f);
    void SetVertFov(float f) { VnStoreProjectionValue(m_fVertFov, f, m_uiProjectionChanged); }
    void SetHorizFov(float f) { VnStoreProjectionValue(m_fHorizFov, f, m_uiProjectionChanged); }
    void SetNearZ(float f) { VnStoreProjectionValue(m_fNearZ, f, m_uiProjectionChanged); }
    void SetFarZ(float f) { VnStoreProjectionValue(m_fFarZ, f, m_uiProjectionChanged); }
    void SetPerspective(uint32_t ui) { VnStoreProjectionValue(m_uiPerspective, ui, m_uiProjectionChanged); }
    void SetViewPort(int iEnable, float fX, float fY, float fWidth, float fHeight)
    {
        m_bEnableViewPort = iEnable;
        m_vViewPort.Set(fX, fY, fWidth, fHeight);
    }
    uint32_t IsViewPortEnabled() const { return m_bEnableViewPort; }
    const VnVector4& GetViewPort() const { return m_vViewPort; }
    // The camera's local axes expressed in the node's world frame, normalised.
    void GetAxesInNodeFrame(VnVector4 aOut[3], VnTNodeRef<VnSgTransformNode> node);
    // A camera cut of the animator: queues this camera to take over the default
    // camera's windows, or to give them back.
    void RequestAnimatedCut();
    // Takes the definition's values and local matrix.
    void ApplyDefinition(VnTNodeRef<VnDefCameraNode> definition);
    // Advances the blend by the clock's frame delta.
    void StepBlend();
    // Applies every active link.
    void StepLinks();
    // A link in a slot is being deleted: the slot empties.
    void ForgetLink(VnTransformLink* pLink) override;

    // --- fields ---
    float GetVertFov() const { return m_fVertFov; }
    float GetHorizFov() const { return m_fHorizFov; }
    float GetNearZ() const { return m_fNearZ; }
    float GetFarZ() const { return m_fFarZ; }
    uint32_t GetPerspective() const { return m_uiPerspective; }
    uint32_t GetProjectionChanged() const { return m_uiProjectionChanged; }
    void ClearProjectionChanged() { m_uiProjectionChanged = 0; }
    void MarkProjectionChanged() { m_uiProjectionChanged = 1; }
    float GetAspect() const { return m_fAspect; }
    float GetReciprocalAspect() const { return m_fReciprocalAspect; }
    float GetOrthoScaleX() const { return m_fOrthoScaleX; }
    float GetOrthoScaleY() const { return m_fOrthoScaleY; }
    const VnMatrix44& GetView() const { return m_View; }
    const VnMatrix44& GetProjection() const { return m_Projection; }
    const VnMatrix44& GetViewProjection() const { return m_ViewProjection; }
    // Draws through the given view and projection (a mirror's sheared view)
    // until the camera's next update.
    void SetViewAndProjection(const VnMatrix44& view, const VnMatrix44& projection)
    {
        m_View = view;
        m_Projection = projection;
        m_ViewProjection.Multiply(view, projection);
    }
    const VnFrustum& GetFrustum() const { return m_Frustum; }
    void SetFrustum(const VnFrustum& frustum) { m_Frustum = frustum; } // a view narrowed to a portal, until Update
    uint32_t GetHeld() const { return m_uiHeld; }
    void SetHeld(uint32_t ui) { m_uiHeld = ui; }
    VnNodeBase* GetCurrentArea() const { return m_currentArea.Get(); }
    void SetCurrentArea(VnNodeBase* p) { m_currentArea = p; }
    void ReleaseCurrentArea() { m_currentArea.Release(); }
    uint32_t GetLinkCount() const { return m_uiLinkCount; }
    VnTransformLink* GetLink(uint32_t i) const { return i < 2 ? m_apLinks[i] : nullptr; }
    uint32_t GetBlendType() const { return m_uiBlendType; }
    float GetBlendElapsed() const { return m_fBlendElapsed; }
    float GetBlendDuration() const { return m_fBlendDuration; }

    float m_fDofNearplane = 0.0f;
    float m_fDofFocalDistance = 0.0f;
    float m_fDofFarPlane = 0.0f;
    uint32_t m_uiDofBlurPasses = 0;

private:
    // Corners from the extents (with or without the viewport) through a matrix, then the closed volume.
    void BuildClosedFrustum(const VnVector4& vNear, const VnVector4& vFar, bool bViewPort, const VnMatrix44& matrix);
    // The far and near corner offsets of the view volume (perspective or orthographic).
    void GetVolumeCorners(VnVector4& vNear, VnVector4& vFar) const;
    // The animator that drives this camera's values and its valid channel, or null.
    class VnCameraChannelAccess* GetCameraChannel(uint32_t& uiChannel);
    void ReleaseLinks();

    float m_fVertFov = 60.0f;
    float m_fHorizFov = 60.0f;
    float m_fNearZ = 0.01f;
    float m_fFarZ = 1000.0f;
    uint32_t m_uiPerspective = 1;
    uint32_t m_uiProjectionChanged = 1;
    float m_fAspect = 1.0f;
    float m_fReciprocalAspect = 1.0f;

    // Blend state.
    uint32_t m_uiBlendType = 0;
    VnVector4 m_avControl[4] = {};
    VnMatrix44 m_BlendStart = VnMatrix44::MakeIdentity();
    VnVector4 m_vStartLookAt{0.0f, 0.0f, 1.0f, 0.0f};
    float m_afStartValues[4] = {60.0f, 60.0f, 0.01f, 1000.0f};
    VnMatrix44 m_BlendEnd = VnMatrix44::MakeIdentity();
    VnVector4 m_vEndLookAt{0.0f, 0.0f, 1.0f, 0.0f};
    float m_afEndValues[4] = {60.0f, 60.0f, 0.01f, 1000.0f};
    float m_fBlendDuration = 0.0f;
    float m_fBlendElapsed = 0.0f;
    // Until SetBlendLookAt gives points, each blend looks along its frames' forward axes.
    bool m_bLookAtGiven = false;

    VnTransformLink* m_apLinks[2] = {nullptr, nullptr};
    uint32_t m_uiLinkCount = 0;

    float m_fOrthoScaleX = 1.0f;
    float m_fOrthoScaleY = 1.0f;
    float m_fReciprocalOrthoScaleX = 1.0f;
    float m_fReciprocalOrthoScaleY = 1.0f;
    VnMatrix44 m_View = VnMatrix44::MakeIdentity();
    VnMatrix44 m_Projection = VnMatrix44::MakeIdentity();
    VnMatrix44 m_ViewProjection = VnMatrix44::MakeIdentity();
    uint32_t m_bEnableViewPort = 0;
    VnVector4 m_vViewPort{0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t m_uiHeld = 0;
    uint32_t m_uiOtherWord = 0;
    VnVector4 m_vOtherVector{0.0f, 0.0f, 0.0f, 0.0f};
    VnFrustum m_Frustum;
    VnNodeRef m_currentArea;
};
