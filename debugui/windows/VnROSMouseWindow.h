// The overlay's "VnROS: Mouse" window: the small in-game editor's state (the
// selection, the chosen tool and space, the gizmo size) and its key bindings.
// It covers the whole screen and draws the frame statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "debugui/windows/VnROSOverlayWindow.h"

class VnSgTransformNode;

enum VnROSEditTool : uint32_t
{
    VN_ROS_TOOL_SELECT = 0,
    VN_ROS_TOOL_MOVE = 1,
    VN_ROS_TOOL_SCALE = 2,
    VN_ROS_TOOL_ROTATE = 3,
    VN_ROS_TOOL_SNAP = 4,
};
enum VnROSEditSpace : uint32_t
{
    VN_ROS_SPACE_OBJECT = 0,
    VN_ROS_SPACE_WORLD = 1,
    VN_ROS_SPACE_CAMERA = 2,
};
enum VnROSGizmoHandle : uint32_t
{
    VN_ROS_HANDLE_NONE = 0,
    VN_ROS_HANDLE_X = 1,
    VN_ROS_HANDLE_Y = 2,
    VN_ROS_HANDLE_Z = 3,
    VN_ROS_HANDLE_CENTRE = 4,
};
enum VnROSEditState : uint32_t
{
    VN_ROS_STATE_IDLE = 0,
    VN_ROS_STATE_ARMED = 1,
    VN_ROS_STATE_DRAGGING = 2,
};

class VnAabb;

// Whether the segment from s along d crosses the box (faces x-min, x-max, y-min, ... in turn).
bool VnAabbIntersectsSegment(const VnAabb& box, const VnVector4& s, const VnVector4& d);
// value >= 0: step x floor(value / step); below 0: -(step x floor(-value / step)).
float VnSnapToStep(float fValue, float fStep);
// Divides rows 0 to 2 (all four floats) by the length of their x, y, z and w.
void VnNormalizeAxes(VnMatrix44& m);

// Of the three corners, the three edge midpoints (0-1, 1-2, 0-2) and the centroid of a
// triangle, the first point nearest to p.
VnVector4 VnNearestTrianglePoint(const VnVector4 (&corners)[3], const VnVector4& p);

class VnROSMouseWindow : public VnROSOverlayWindow
{
public:
    // The gizmo-size keys, the tool and space keys, then the frame statistics.
    void DrawContents() override;
    // Drops the whole selection.
    void ClearSelection();
    VnNodeBase* GetCurrentNode() const;
    // A node whose last reference goes: it leaves the selection and the candidates.
    void ForgetNode(VnNodeBase* pNode);
    void ShowToolName();
    void ShowSpaceName();
    // The key bindings of one frame (only while no handle is held).
    void ReadKeys();
    // The gizmo size keys (any time).
    void ReadKeysForSize();

    // --- picking and editing ---
    // The ray through a pointer position (screen units of the current window).
    void ComputeRay(float x, float y);
    int TestBoundsUnderRay(const VnAabb& box, VnVector4& hit) const;
    int TestHandleBox(float fHalf, const VnVector4& centre, VnVector4& hit) const;
    void PickNodes(VnNodeBase* pNode, float& fBest, int32_t& iBest);
    // Every window's scenes, then the selection rules.
    void PickAtPointer(float x, float y);
    void HandleToolButton(float x, float y);
    void UpdateReleased();
    void OnToolButtonReleased();
    // The ray, the node's place, scale, rotation and world matrix as a drag starts; the node marked changed.
    void GrabNode(VnSgTransformNode* pNode);
    void BeginMoveOrScale();
    void BeginRotate();
    // The rotation rings on a frame: with ring 0 the ring under the pointer is
    // found (0 when none), otherwise the given ring is used; value gets the
    // pointer's angle on that ring in degrees, in the ring's own component.
    // The rings are drawn, the found or held one highlighted.
    uint32_t PickRotationGizmo(const VnMatrix44& frame, float fLength, uint32_t uiRing, VnVector4& value);
    void DragRotate();
    // The pointer's screen and world position (at the camera's near depth) drawn at (20, 20); the world point.
    VnVector4 ShowMouseWorldPosition();
    // Projects the pointer onto the held axis's screen line while dragging.
    void ConstrainPointerToAxis(float& x, float& y);
    // The pointer's drag delta along the held axis; false when the plane was missed (the last delta is given).
    bool ComputeDragDelta(VnVector4& delta, VnVector4& point);
    void DragMove();
    void DragScale();
    // One Snap step: the node moves once onto the surface pick, then the handle is let go.
    void DragSnap();
    void ApplyTranslation(const VnVector4& target);
    // The physics ray under the pointer becomes the overlay's surface pick (Control: its nearest
    // corner, edge middle or centroid); nothing without physics or a hit.
    void PickSurface();
    void GetGizmoMatrix(VnMatrix44& out) const;
    void DrawSelection();
    // The tool gizmo on a frame, all in one colour or (0) in the table colours; the Rotate rings mark the held ring.
    void DrawGizmoOf(const VnMatrix44& frame, uint32_t uiColour);
    void DrawToolGizmo();
    void DrawDragHandles();
    void DrawViewAxes();
    // The drawing of every Move, Scale and Snap step: the selection, the tool gizmo, the handles.
    void DrawDragStep();
    // The mouse and key handling of one frame (what DrawContents runs before drawing).
    void RunFrame();

    VnVector4 m_RayOrigin{0, 0, 0, 0}, m_RayDir{0, 0, 1, 0};
    float m_fPointerX = 0.0f, m_fPointerY = 0.0f; // this frame's pointer, screen units
    VnVector4 m_GrabRayOrigin{0, 0, 0, 0}, m_GrabRayDir{0, 0, 1, 0};
    VnVector4 m_GrabPosition{0, 0, 0, 0}, m_GrabScale{1, 1, 1, 0}, m_GrabRotation{0, 0, 0, 0};
    VnVector4 m_DragAxis{1, 0, 0, 0}, m_GrabDelta{0, 0, 0, 0}, m_GrabRingPoint{0, 0, 0, 0};
    VnMatrix44 m_GrabMatrix = VnMatrix44::MakeIdentity();
    uint32_t m_eDragFrame = 0;
    uint32_t m_bButtonWasDown = 0;
    int32_t m_iLastNotified = -1;
    const VnNodeBase* m_pLastHandedNode = nullptr;
    uint32_t m_bPrevLatch = 0, m_bNextLatch = 0;
    VnVector4 m_LastDelta{0, 0, 0, 0};
    // The node of the camera the window looks through (never picked).
    VnNodeBase* m_pViewingCamera = nullptr;

    std::vector<VnNodeRef> m_PickCandidates;
    std::vector<VnNodeRef> m_Selection;
    int32_t m_iCurrent = -1;
    VnROSEditTool m_eTool = VN_ROS_TOOL_SELECT;
    VnROSEditSpace m_eSpace = VN_ROS_SPACE_OBJECT;
    uint32_t m_bObjectAxes = 1;
    float m_fGizmoScale = 1.0f;
    VnROSEditState m_eState = VN_ROS_STATE_IDLE;
    VnROSGizmoHandle m_eHandle = VN_ROS_HANDLE_NONE;
};
