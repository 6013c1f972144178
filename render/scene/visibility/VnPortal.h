// Portals: flat quadrilaterals authored on area definitions that join areas.
// Two portals of two areas at the same place, or carrying the same name, are
// linked when the later area appears; a named link may join portals far apart
// or turned against each other, so that looking through one shows the other
// area as if it lay behind it.
//
// VnPortalManager keeps track of the area the camera is in (a camera moving
// through a linked portal is carried to the other side, then rolled level) and
// walks, once per window and frame, from the camera's area through the portals
// it can see: each area seen through a portal is drawn with the camera carried
// through the portal and its view volume narrowed to the portal's outline. The
// walk is bounded (20 stacked views, 100 portals looked through), so portal
// loops always end.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "render/core/VnFrustum.h"

class VnSgAreaNode;
class VnSgCameraNode;
class VnSgWindowNode;

// Base flags of area instances during a frame.
inline constexpr uint32_t VN_AREA_VISIBLE = 1u << 9;         // visible this frame
inline constexpr uint32_t VN_AREA_RENDERED = 1u << 10;       // rendered this frame (drawn through a portal)
inline constexpr uint32_t VN_AREA_LINKED_PORTALS = 1u << 12; // has linked portals; portal-culled
// Base flag of cameras kept out of area tracking.
inline constexpr uint32_t VN_BF_NO_AREA_TRACKING = 1u << 4;

class VnPortal
{
public:
    VnPortal();
    // Releases the linked area after clearing the partner's link back to
    // this portal's owner, then the owner.
    ~VnPortal();
    VnPortal(const VnPortal&) = delete;
    VnPortal& operator=(const VnPortal&) = delete;

    // Count, centre, radius, plane and frame from the four corners.
    void Setup();
    // Releases both areas without touching the partner.
    void Unlink();

    // The local frame: X = edge 0->1, Y = edge 2->1, Z = the plane normal
    // (each normalised unless shorter than the float epsilon), the centre.
    VnMatrix44 m_Frame = VnMatrix44::MakeIdentity();
    VnString m_Name{"NoName"};
    VnVector4 m_Plane{0.0f, 0.0f, 0.0f, 0.0f}; // a x + b y + c z + d = 0
    uint32_t m_uiCornerCount = 0;
    VnVector4 m_Corners[4] = {};
    VnVector4 m_vCentre{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fRadius = 0.0f;
    VnNodeRef m_pLinkedArea;
    VnNodeRef m_pOwnerArea;
    int32_t m_iPartner = -1;
    uint32_t m_bSeen = 0;
    uint32_t m_bLinked = 0;
};

// One entry of the walk's stack: an area, its view volume in that area's
// space, the portal it is seen through (null for the camera's own) and the
// camera's world matrix there.
struct VnPortalView
{
    VnSgAreaNode* m_pArea = nullptr;
    VnFrustum m_Frustum;
    const VnPortal* m_pPortal = nullptr;
    VnMatrix44 m_Camera = VnMatrix44::MakeIdentity();
};

// What the walk asks of the window being drawn: the view commands between
// the passes and the portal's outline drawn into the stencil. The window's
// renderer installs one; without it the walk draws the areas it sees and
// nothing else.
class VnPortalViewSink
{
public:
    virtual ~VnPortalViewSink() = default;
    // Clear flags (1 colour, 2 depth, 4 stencil), colour, depth, stencil and
    // whether the following draws go through a portal's stencil; the camera
    // holds the matrices the command carries.
    virtual void QueueViewCommand(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiClear, uint32_t uiColour,
                                  float fDepth, uint32_t uiStencil, uint32_t uiPortal) = 0;
    // The portal's quad (four corners, colour 0xFFFF0000) into the stencil,
    // with the portal-punch material, before the sky.
    virtual void DrawPortalPunch(const VnPortal& portal) = 0;
};

inline constexpr uint32_t VN_PORTAL_MAX_VIEWS = 20;
inline constexpr uint32_t VN_PORTAL_MAX_TRAVERSALS = 100;

class VnPortalManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnPortalManager)

public:
    VnPortalManager();
    ~VnPortalManager() override;

    static VnManagerBase* ms_pInstance;
    static VnPortalManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The portal camera is made here and let go at cleanup.
    int OnInit() override;
    void Cleanup() override;
    VnSgCameraNode* GetPortalCamera() const { return m_pPortalCamera.Get(); }

    // --- links ---
    // Links the portals of a new area with those of every area already there.
    void RegisterArea(VnSgAreaNode* pArea);
    // An area leaves: each portal of its definition forgets both areas.
    void DropAreaPortals(VnSgAreaNode* pArea);

    // --- the walk ---
    // From the camera's area through every visible portal; once per window
    // and frame.
    void RenderVisibleAreas(uint32_t uiMask);
    // Roll transition and the camera's current area.
    void TrackCamera(VnSgCameraNode* pCamera);
    // Every area with linked portals is visible and every portal seen (the
    // manager switched off); a running roll is cancelled.
    void MarkAllAreasVisible();
    // The partner polygon (seen from the other side) against the view volume:
    // the narrowed volume, a copy of the current one, or a volume of 0 planes
    // when nothing of the polygon can be seen.
    void ClipPortal(const VnPortal& polygon, const VnFrustum& current, VnFrustum& out) const;
    // M inverse(P.frame) Q' where Q' is the partner's frame with its Z row
    // negated, and its X row too unless iKeepX.
    static void TransformThroughPortal(VnMatrix44& out, const VnMatrix44& m, const VnPortal& portal,
                                       const VnPortal& partner, int iKeepX);
    // inverse(P.frame) Q': the step that carries matrices and points through.
    static void PortalStep(VnMatrix44& out, const VnPortal& portal, const VnPortal& partner, int iKeepX);
    static void TransformPointThroughPortal(VnVector4& out, const VnVector4& point, const VnPortal& portal,
                                            const VnPortal& partner, int iKeepX);
    // Starts levelling a camera whose X axis has left the horizontal.
    void BeginRollTransition(const VnMatrix44& newCamera);
    void DrawPortalPunch(const VnPortal& portal);

    // The walk's sink; without one set on the manager, the program's (below).
    void SetViewSink(VnPortalViewSink* pSink) { m_pSink = pSink; }
    // The program's sink, used by every manager that has none of its own
    // (managers are made after the program installs its providers).
    static void SetProgramViewSink(VnPortalViewSink* pSink) { ms_pProgramSink = pSink; }
    VnPortalViewSink* GetViewSink() const { return m_pSink ? m_pSink : ms_pProgramSink; }
    // The area a portal of a definition leads to, with its partner portal.
    const VnPortal* GetPartner(const VnPortal& portal) const;
    // Portals looked through in the last walk (views pushed).
    uint32_t GetLastTraversals() const { return m_uiLastTraversals; }
    float GetTransitionTime() const { return m_fTransitionTime; }
    float GetTransitionDuration() const { return m_fTransitionDuration; }

    std::vector<VnPortal*> m_Portals; // owning; nothing adds to it
    VnSgWindowNode* m_pLastWindow = nullptr;
    uint32_t m_uiLastFrame = 0xFFFFFF;
    VnVector4 m_StartRotation[3] = {};
    VnVector4 m_TargetRotation[3] = {};
    float m_fTransitionTime = 0.0f;
    float m_fTransitionDuration = 0.0f;
    VnTNodeRef<VnSgCameraNode> m_pPortalCamera; // made through the camera manager; nothing reads it yet

private:
    void Connect(VnPortal& portal, uint32_t uiIndex, VnSgAreaNode* pArea);
    void QueueView(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiClear, float fDepth, uint32_t uiPortal);
    // The roll transition's step of the tracking.
    void StepRoll(VnSgCameraNode* pCamera);

    static inline VnPortalViewSink* ms_pProgramSink = nullptr;
    VnPortalViewSink* m_pSink = nullptr;
    uint32_t m_uiLastTraversals = 0;
    std::vector<VnPortalView> m_Stack;
};
