// The edit window's picking and editing: the pointer ray, the bounds pick of
// every window's scenes, the selection rules, the handle hit tests and the
// Move and Scale drags written into the node's Translate and Scale.
#include <cmath>
#include <cstdio>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "debugui/VnROSManager.h"
#include "debugui/VnROSPhysicsPicks.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnKeyCodes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;
// Bit masks for the mouse's IsDown and WasPressed in RunFrame; the keyboard calls take VN_KEY_
// codes instead.
constexpr uint32_t kLeftButton = 0x20u, kRightButton = 0x10u, kMiddleButton = 0x40u;

// Scales xyz to unit length and clears w. A vector no longer than kEpsilon comes back unscaled, so
// a zero vector stays zero instead of turning into NaN, and later dot products with it give 0.
VnVector4 Normalised(const VnVector4& v)
{
    const float l = std::sqrt(v.LengthSq3());
    return l > kEpsilon ? VnVector4(v.x / l, v.y / l, v.z / l, 0.0f) : VnVector4(v.x, v.y, v.z, 0.0f);
}
VnVector4 Cross(const VnVector4& a, const VnVector4& b)
{
    return VnVector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// Checks the flag before casting and returns null for a null node or one that is no transform, so
// callers can pass GetCurrentNode() straight in and test a single result.
VnSgTransformNode* AsTransform(VnNodeBase* p)
{
    return p && (p->GetExtFlags() & VN_EF_TRANSFORM_NODE) ? VnNodeAs<VnSgTransformNode>(p) : nullptr;
}
// Replaces the three axis rows and leaves vTran alone, so the frame turns to the world axes but
// stays where the node is.
void IdentityRotation(VnMatrix44& m)
{
    m.vRowX = VnVector4(1, 0, 0, 0);
    m.vRowY = VnVector4(0, 1, 0, 0);
    m.vRowZ = VnVector4(0, 0, 1, 0);
}
// Null when there is no manager or it has no keyboard; callers must test it.
VnInputDevice* Keys()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    return pRos ? pRos->GetKeyboard() : nullptr;
}
bool ControlDown()
{
    VnInputDevice* k = Keys();
    return k && (k->IsDown(VN_KEY_LEFT_CONTROL) || k->IsDown(VN_KEY_RIGHT_CONTROL));
}
VnSgCameraNode* ActiveCamera()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    return pCameras ? pCameras->GetActiveCamera() : nullptr;
}
} // namespace

// Tests the segment from s to s + d against the six face planes: a hit needs t within 0..1 and the
// other two coordinates within the box. For a box 0..1, s = (-1, 0.5, 0.5) and d = (4, 0, 0), the
// face x = 0 gives t = 0.25 and a hit. A segment wholly inside the box crosses no face and returns
// false.
bool VnAabbIntersectsSegment(const VnAabb& box, const VnVector4& s, const VnVector4& d)
{
    for (int a = 0; a < 3; ++a) {
        // A segment almost parallel to this pair of faces is skipped, which also keeps the
        // division below away from zero. The limit applies to d as passed, so a longer d lets
        // smaller slopes through.
        if (std::fabs(d[a]) < 0.00001f) continue;
        for (const float face : {box.m_vMin[a], box.m_vMax[a]}) {
            const float t = (face - s[a]) / d[a];
            if (t < 0.0f || t > 1.0f) continue;
            bool bInside = true;
            for (int b = 0; b < 3 && bInside; ++b) {
                if (b == a) continue;
                const float p = s[b] + t * d[b];
                bInside = p >= box.m_vMin[b] && p <= box.m_vMax[b];
            }
            if (bInside) return true;
        }
    }
    return false;
}

// Picks the closest of seven fixed points: the corners, the edge midpoints and the centroid. It
// does not compute the true nearest point. With corners (0,0,0), (2,0,0), (0,2,0) and p = (0.9,
// 0.1, 0), the midpoint (1, 0, 0) wins with a squared distance of 0.02.
VnVector4 VnNearestTrianglePoint(const VnVector4 (&c)[3], const VnVector4& p)
{
    const VnVector4 points[7] = {c[0],
                                 c[1],
                                 c[2],
                                 (c[0] + c[1]) * 0.5f,
                                 (c[1] + c[2]) * 0.5f,
                                 (c[0] + c[2]) * 0.5f,
                                 (c[0] + c[1] + c[2]) * 0.333333f};
    float fBest = 3.4028235e37f;
    VnVector4 best = points[0];
    for (const VnVector4& q : points) {
        float d = (q - p).LengthSq3();
        if (d < 1.4210855e-14f) d = 0.0f;
        // The strict comparison lets the earlier point win a tie, so corners go before midpoints
        // and midpoints before the centroid.
        if (d < fBest) {
            fBest = d;
            best = q;
        }
    }
    return best;
}

// Rounds toward zero to a multiple of fStep, with the negative side mirrored: 44 by 15 gives 30,
// and -0.37 by 0.1 gives -0.3. A plain floor would send -0.37 to -0.4. fStep must not be zero.
float VnSnapToStep(float fValue, float fStep)
{
    return fValue >= 0.0f ? fStep * std::floor(fValue / fStep) : -(fStep * std::floor(-fValue / fStep));
}

// Removes scale from the three axis rows and keeps the translation row. An axis whose xyz length
// is close to zero is left as it is, so a node scaled flat does not cause a division by zero.
void VnNormalizeAxes(VnMatrix44& m)
{
    for (int r = 0; r < 3; ++r) {
        VnVector4& row = m.Row(r);
        if (row.LengthSq3() < 1.4210855e-14f) continue;
        const float l = std::sqrt(row.LengthSq3() + row.w * row.w);
        row = VnVector4(row.x / l, row.y / l, row.z / l, row.w / l);
    }
}

// ---------------------------------------------------------------------------
// The ray and the bounds test

void VnROSMouseWindow::ComputeRay(float x, float y)
{
    // The pointer is stored before the camera test, so it stays current even without a camera; the
    // ray then keeps its last value.
    m_fPointerX = x;
    m_fPointerY = y;
    VnSgCameraNode* pCamera = ActiveCamera();
    if (!pCamera) return;
    // The pointer in the whole screen's 1000 units, as device coordinates of the camera's view.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const float W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f,
                H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
    VnVector4 ray[2];
    // Maps 0..W and 0..H to -1..1: with W = H = 1000, the pointer (250, 750) becomes (-0.5, 0.5).
    pCamera->GetPickRay(x / W * 2.0f - 1.0f, y / H * 2.0f - 1.0f, ray);
    m_RayOrigin = ray[0];
    m_RayDir = ray[1];
}

// A hit needs two things: the ray must enter the box, and it must pass close to the box's centre.
// With the origin at 0, direction (0, 0, 1) and centre (3, 0, 4), the distance is 5 and fAlong is
// 0.8, so h is (0, 0, 6.25). On a miss hit is left unwritten.
int VnROSMouseWindow::TestBoundsUnderRay(const VnAabb& box, VnVector4& hit) const
{
    const VnVector4 d = Normalised(m_RayDir);
    const VnVector4 c = (box.m_vMin + box.m_vMax) * 0.5f;
    const VnVector4 v = VnVector4(c.x - m_RayOrigin.x, c.y - m_RayOrigin.y, c.z - m_RayOrigin.z, 0.0f);
    const float fLength = std::sqrt(v.LengthSq3());
    // With the ray starting exactly at the centre there is no direction toward it, so this counts
    // as a miss.
    if (fLength == 0.0f) return 0;
    const VnVector4 vn = fLength > kEpsilon ? v * (1.0f / fLength) : v;
    const float fAlong = m_RayDir.Dot3(vn);
    if (fAlong == 0.0f) return 0;
    // h lies on the ray, in the plane through the centre at right angles to the line from the
    // origin to the centre. Dividing by fAlong cancels the length of m_RayDir, so the direction
    // need not be a unit vector here.
    const VnVector4 h = m_RayOrigin + m_RayDir * (fLength / fAlong);
    // The segment runs forward from the origin for 10000 units, which rejects boxes behind the
    // viewer even though h can be computed for them with a negative fAlong.
    if (!VnAabbIntersectsSegment(box, m_RayOrigin, d * 10000.0f)) return 0;
    // The two vectors and the line between their ends form a right triangle, so the difference of
    // squares below is the squared distance from h to the centre. The limit of 50 allows about
    // 7.07 units; in the example above, 39.06 - 25 = 14.06 passes.
    const VnVector4 toH = h - m_RayOrigin, toC = c - m_RayOrigin;
    // The squared distance from the ray's point in the centre's plane to the centre.
    if (!(toH.LengthSq3() - toC.LengthSq3() < 50.0f)) return 0;
    hit = VnVector4(h.x, h.y, h.z, 0.0f);
    return 1;
}

// Tests a cube of half size fHalf around a world point. When object axes are on, the cube is
// turned with the current node, and the axis-aligned box that encloses it is tested.
int VnROSMouseWindow::TestHandleBox(float fHalf, const VnVector4& centre, VnVector4& hit) const
{
    VnMatrix44 frame = VnMatrix44::MakeIdentity();
    if (m_bObjectAxes)
        if (VnSgTransformNode* pNode = AsTransform(GetCurrentNode())) {
            frame = pNode->GetUpdateWorldMatrix();
            VnNormalizeAxes(frame);
        }
    float afExtent[3];
    for (int a = 0; a < 3; ++a) {
        // The absolute axis components add up to the half extent of the turned cube along world
        // axis a. Unturned this is fHalf; turned 45 degrees about z, a half size of 1 becomes
        // about 1.414 in x and y.
        const float e = fHalf * (std::fabs(frame.At(0, a)) + std::fabs(frame.At(1, a)) + std::fabs(frame.At(2, a)));
        afExtent[a] = e > 1000000.0f ? 1000000.0f : e;
    }
    VnAabb box;
    box.Set(VnVector4(centre.x - afExtent[0], centre.y - afExtent[1], centre.z - afExtent[2], 0.0f),
            VnVector4(centre.x + afExtent[0], centre.y + afExtent[1], centre.z + afExtent[2], 0.0f));
    return TestBoundsUnderRay(box, hit);
}

// ---------------------------------------------------------------------------
// Picking and the selection

void VnROSMouseWindow::PickNodes(VnNodeBase* pNode, float& fBest, int32_t& iBest)
{
    // Tests this node, then walks its children whether or not the node itself was hit, so a parent
    // comes before its children in m_PickCandidates. The candidate list, fBest and iBest carry
    // over from call to call, which makes the result the best over the whole walk.
    if (VnSgTransformNode* pTransform = AsTransform(pNode)) {
        pTransform->SyncWorldMatrixBuffers();
        VnAabb box;
        box.SetEmpty();
        VnVector4 hit;
        // A node with base flag 0x8 is not taken as a candidate, but its children are still
        // walked. The viewing camera is left out of the candidates as well.
        if (!(pNode->GetBaseFlags() & 0x8u) && pTransform->GetBounds(box) && TestBoundsUnderRay(box, hit) &&
            pNode != m_pViewingCamera) {
            m_PickCandidates.emplace_back(pNode);
            const VnVector4 c = (box.m_vMin + box.m_vMax) * 0.5f;
            // The best candidate is the one whose centre the ray passes closest to, not the one
            // nearest the viewer. On equal distances the earlier node stays.
            const float e = (hit - c).LengthSq3();
            if (e < fBest) {
                fBest = e;
                iBest = static_cast<int32_t>(m_PickCandidates.size()) - 1;
            }
        }
    }
    auto* pSg = VnNodeAs<VnSgNode>(pNode);
    if (!pSg) return;
    for (VnTNodeRef<VnSgNode> child(pSg->GetFirstChild()); child; child = child->GetNextSibling())
        PickNodes(child.Get(), fBest, iBest);
}

void VnROSMouseWindow::PickAtPointer(float x, float y)
{
    // The caller must have emptied m_PickCandidates, because the walk appends to it.
    // TestBoundsUnderRay lets through squared distances below 50, so the first bounds hit beats
    // this starting value.
    float fBest = 10000000.0f;
    int32_t iBest = -1;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    // The camera the view is seen through: the debug camera in debug-camera mode, else the default camera.
    m_pViewingCamera = pCameras
                           ? (pCameras->IsDebugCameraMode() ? static_cast<VnNodeBase*>(pCameras->GetDebugCamera())
                                                            : static_cast<VnNodeBase*>(pCameras->GetDefaultCamera()))
                           : nullptr;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
        Vn_TArray<VnNodeRef> order;
        pWindows->GetWindowOrder().Snapshot(order);
        for (uint32_t i = 0; i < order.GetCount(); ++i) {
            auto* pWindow = VnNodeAs<VnSgWindowNode>(order[i].Get());
            if (!pWindow) continue;
            Vn_TArray<VnSgNode*>& scenes = pWindow->GetScenes();
            for (uint32_t s = 0; s < scenes.GetCount(); ++s)
                if (scenes[s]) PickNodes(scenes[s], fBest, iBest);
        }
    }

    // Entities hit by the physics ray join the candidates (never as the best).
    if (VnROSRayResult hit; VnROSCastWorldRay(m_RayOrigin, m_RayDir * 1000.0f, 1, hit) && hit.m_pNode)
        if (VnTypeRecord* pType = hit.m_pNode->GetTypeRecord())
            if (pType->IsKindOfName("VnSgEntityNode")) m_PickCandidates.emplace_back(hit.m_pNode);

    // The selection rules.
    bool bSame = m_PickCandidates.size() == m_Selection.size();
    // The same candidates in the same order keep the selection and m_iCurrent, so a node chosen
    // with the arrow keys survives further picks at the same place. A different list replaces the
    // selection and starts at the best bounds hit, or at -1 if just the physics ray found
    // something.
    for (size_t i = 0; bSame && i < m_Selection.size(); ++i) bSame = m_Selection[i].Get() == m_PickCandidates[i].Get();
    if (!bSame) {
        m_Selection.clear();
        for (const VnNodeRef& r : m_PickCandidates) m_Selection.emplace_back(r.Get());
        m_iCurrent = iBest;
    }
    if (m_iCurrent == -1)
        if (VnDebugManager* pDebug = VnDebugManager::GetInstance()) {
            const VnVector4 cross[4] = {VnVector4(x - 4, y, 0, 0), VnVector4(x + 4, y, 0, 0), VnVector4(x, y - 4, 0, 0),
                                        VnVector4(x, y + 4, 0, 0)};
            const uint32_t colours[4] = {0x80800000u, 0x80800000u, 0x80800000u, 0x80800000u};
            pDebug->DrawLineList(cross, colours, 4);
        }
    VnInputDevice* k = Keys();
    const int32_t n = static_cast<int32_t>(m_Selection.size());
    // Up and down step through overlapping candidates with wrap-around: with three of them, up
    // from 0 goes to 2 and down from 2 goes to 0. Each latch stays set while the press is
    // reported, so a press seen in several consecutive frames moves one step.
    if (k && k->WasPressed(VN_KEY_UP) && n > 1) {
        if (!m_bPrevLatch) m_iCurrent = m_iCurrent - 1 < 0 ? n - 1 : m_iCurrent - 1;
        m_bPrevLatch = 1;
    } else {
        m_bPrevLatch = 0;
    }
    if (k && k->WasPressed(VN_KEY_DOWN) && n >= 2) {
        if (!m_bNextLatch) m_iCurrent = m_iCurrent + 1 >= n ? 0 : m_iCurrent + 1;
        m_bNextLatch = 1;
    } else {
        m_bNextLatch = 0;
    }
    if (m_iCurrent >= n) m_iCurrent = 0;
    VnApplication* pApp = VnGetPlatformApplication();
    // With nothing selected the index must be -1, undoing the 0 the line above may have set. The
    // Select tool also withdraws its second selected node from the application.
    if (n == 0) {
        m_iCurrent = -1;
        if (m_eTool == VN_ROS_TOOL_SELECT && pApp) pApp->SetSelectedNode2(nullptr);
    }
    VnNodeBase* pCurrent = GetCurrentNode();
    // The application is told when the current node differs from the last one handed over, not on
    // every frame the button is held.
    if (m_iCurrent >= 0 && pCurrent && pCurrent != m_pLastHandedNode) {
        m_pLastHandedNode = pCurrent;
        if (pApp) {
            // The Select tool hands its pick over as the second selected node while the button is
            // down; OnToolButtonReleased then makes it the selected node. The other tools set the
            // selected node at once.
            if (m_eTool != VN_ROS_TOOL_SELECT) {
                pApp->SetSelectedNode(pCurrent, 0);
            } else {
                pApp->SetSelectedNode(nullptr, 0);
                pApp->SetSelectedNode2(pCurrent);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The tool button and the edit state

void VnROSMouseWindow::HandleToolButton(float x, float y)
{
    // Runs on each frame the tool button is held. An idle press picks, and the release arms the
    // tool through UpdateReleased. A later press tries to grab a handle, and once one is held,
    // each further frame performs a drag step.
    m_bButtonWasDown = 1;
    m_PickCandidates.clear();
    if (m_eState == VN_ROS_STATE_IDLE) {
        PickAtPointer(x, y);
        return;
    }
    if (m_eState == VN_ROS_STATE_ARMED) {
        if (m_eTool == VN_ROS_TOOL_ROTATE)
            BeginRotate();
        else
            BeginMoveOrScale();
        // Reached right after a successful grab, before the first drag step changes anything. The
        // application receives a pointer to the live field this tool edits; Move and Snap both
        // edit the translation.
        if (m_eState == VN_ROS_STATE_DRAGGING)
            if (VnApplication* pApp = VnGetPlatformApplication())
                if (auto* pNode = AsTransform(GetCurrentNode()))
                    pApp->Hook125(m_eTool == VN_ROS_TOOL_SCALE    ? &pNode->m_vScale
                                  : m_eTool == VN_ROS_TOOL_ROTATE ? &pNode->m_vRotation
                                                                  : &pNode->m_vTranslate,
                                  pNode);
        return;
    }
    if (m_eState == VN_ROS_STATE_DRAGGING && !m_Selection.empty()) {
        if (m_eTool == VN_ROS_TOOL_MOVE) DragMove();
        if (m_eTool == VN_ROS_TOOL_SNAP) DragSnap();
        if (m_eTool == VN_ROS_TOOL_SCALE) DragScale();
        if (m_eTool == VN_ROS_TOOL_ROTATE) DragRotate();
    }
}

void VnROSMouseWindow::UpdateReleased()
{
    // The flag makes the release handler run once per press, although this method runs on every
    // frame without a tool action.
    if (m_bButtonWasDown) {
        m_bButtonWasDown = 0;
        OnToolButtonReleased();
    }
    // The Select tool does not arm, so it stays idle and each press picks again. Other tools need
    // a selection first.
    if (m_eState == VN_ROS_STATE_IDLE && !m_Selection.empty() && m_eTool != VN_ROS_TOOL_SELECT)
        m_eState = VN_ROS_STATE_ARMED;
    // Ending a drag returns to armed with the selection kept, so the next press can grab a handle
    // of the same node without picking it again.
    if (m_eState == VN_ROS_STATE_DRAGGING && !m_Selection.empty()) {
        m_eHandle = VN_ROS_HANDLE_NONE;
        m_eState = VN_ROS_STATE_ARMED;
    }
    // Base flag 0x400000 marks a node that has been told of its selection; OnSelected is not
    // repeated here while the bit stays set.
    if (VnNodeBase* pCurrent = GetCurrentNode())
        if (!(pCurrent->GetBaseFlags() & 0x400000u)) {
            pCurrent->SetBaseFlagBits(0x400000u);
            pCurrent->OnSelected(pCurrent);
        }
}

void VnROSMouseWindow::OnToolButtonReleased()
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (!pApp) return;
    VnNodeBase* pCurrent = GetCurrentNode();
    // Completes a Select pick: the node shown as the second selected node during the press becomes
    // the selected one, and releasing over nothing clears the selection.
    if (m_eTool == VN_ROS_TOOL_SELECT && m_eState == VN_ROS_STATE_IDLE) {
        if (!pCurrent) {
            pApp->SetSelectedNode(nullptr, 0);
        } else {
            pApp->SetSelectedNode2(nullptr);
            pApp->SetSelectedNode(pCurrent, 0);
        }
    }
    if (!pCurrent) pApp->SetSelectedNode(nullptr, 0);
}

// Object space returns the node's world matrix with its scale. Camera space puts the camera's axes
// at the node's position, and the remaining case puts the world axes there. Without a transform
// node the result is the identity at the origin; without a camera, camera space falls back to the
// world axes.
void VnROSMouseWindow::GetGizmoMatrix(VnMatrix44& out) const
{
    out = VnMatrix44::MakeIdentity();
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode) return;
    const VnMatrix44& w = pNode->GetUpdateWorldMatrix();
    if (m_eSpace == VN_ROS_SPACE_OBJECT) {
        out = w;
        return;
    }
    if (m_eSpace == VN_ROS_SPACE_CAMERA)
        if (VnSgCameraNode* pCamera = ActiveCamera()) {
            const VnMatrix44& c = pCamera->GetUpdateWorldMatrix();
            out.vRowX = c.vRowX;
            out.vRowY = c.vRowY;
            out.vRowZ = c.vRowZ;
        }
    out.vTran = w.vTran;
}

// The grab: where the node was when a handle was taken.
void VnROSMouseWindow::GrabNode(VnSgTransformNode* pNode)
{
    // Drag steps start from these stored values and the present pointer instead of adding to the
    // previous frame's result, so rounding does not build up and moving the pointer back restores
    // the start.
    m_GrabRayOrigin = m_RayOrigin;
    m_GrabRayDir = m_RayDir;
    pNode->SetExtFlags(pNode->GetExtFlags() | VN_EF_TRANSFORM_CHANGED);
    m_GrabPosition = pNode->GetUpdateWorldMatrix().vTran;
    m_GrabPosition.w = 0.0f;
    m_GrabScale = pNode->m_vScale;
    m_GrabRotation = pNode->m_vRotation;
    m_GrabMatrix = pNode->GetUpdateWorldMatrix();
}

// Used for Move, Scale and Snap. It places the handle boxes as the gizmo has them, tests them
// against the ray, and on a hit records the grab. A miss leaves the state unchanged, so a press
// that missed tests again on the next frame; a current node that is no transform resets the state
// to idle.
void VnROSMouseWindow::BeginMoveOrScale()
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode) {
        m_eHandle = VN_ROS_HANDLE_NONE;
        m_eState = VN_ROS_STATE_IDLE;
        return;
    }
    VnAabb box;
    box.SetEmpty();
    // m_iLastNotified is shared with DrawSelection, so whichever runs first after the index
    // changes makes the call and the other skips it.
    if (pNode->GetBounds(box) && m_iLastNotified != m_iCurrent) {
        pNode->OnSelected(nullptr);
        m_iLastNotified = m_iCurrent;
    }
    VnMatrix44 b = pNode->GetUpdateWorldMatrix();
    VnNormalizeAxes(b);
    if (!m_bObjectAxes && m_eTool == VN_ROS_TOOL_MOVE) IdentityRotation(b);
    const float fLength = 0.1f * m_fGizmoScale;
    VnVector4 tips[3];
    float fSize = 0.0f;
    // VnGizmoAxisTip also writes fSize, which sets the size of the handle boxes tested below, so
    // this loop has to run before them.
    for (uint32_t k = 0; k < 3; ++k) VnGizmoAxisTip(tips[k], b, fLength, k + 1, 1, fSize);
    // b gives the places of the handles, a the directions of the drag. They are kept apart because
    // the handles follow m_bObjectAxes while the drag direction also follows m_eSpace.
    VnMatrix44 a = b;
    VnNormalizeAxes(a);
    if (m_eSpace == VN_ROS_SPACE_WORLD && m_eTool == VN_ROS_TOOL_MOVE) IdentityRotation(a);
    m_eHandle = VN_ROS_HANDLE_NONE;
    VnVector4 hit;
    // The order sets the priority where boxes overlap on screen: an axis hit replaces the centre,
    // and a later axis replaces an earlier one.
    if (TestHandleBox(fSize * 0.5f, b.vTran, hit)) {
        m_eHandle = VN_ROS_HANDLE_CENTRE;
        m_eDragFrame = 2;
    }
    for (uint32_t k = 0; k < 3; ++k)
        if (TestHandleBox(fSize * 0.5f, tips[k], hit)) {
            m_eHandle = static_cast<VnROSGizmoHandle>(VN_ROS_HANDLE_X + k);
            m_DragAxis = a.Row(static_cast<int>(k));
            m_eDragFrame = m_eSpace;
        }
    if (m_eHandle == VN_ROS_HANDLE_NONE) return;
    m_eState = VN_ROS_STATE_DRAGGING;
    GrabNode(pNode);
    if (m_eSpace == VN_ROS_SPACE_WORLD && m_eTool == VN_ROS_TOOL_MOVE) IdentityRotation(m_GrabMatrix);
    // Needs the handle, the axis and the grab values set above. The first delta is the offset
    // between the node and the point taken; later steps subtract it so the node does not jump.
    // Taken 2 units along x and pulled to 5, the node moves 3.
    VnVector4 point;
    ComputeDragDelta(m_GrabDelta, point);
}

void VnROSMouseWindow::BeginRotate()
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    // The state goes back to idle before the ring test, so a press that misses every ring leaves
    // the tool idle, and the next frame with the button held picks nodes again.
    m_eHandle = VN_ROS_HANDLE_NONE;
    m_eState = VN_ROS_STATE_IDLE;
    if (!pNode) return;
    GrabNode(pNode);
    ShowMouseWorldPosition();
    VnMatrix44 frame = m_GrabMatrix;
    VnNormalizeAxes(frame);
    const float fLength = 0.1f * m_fGizmoScale;
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance()) pDebug->DrawAxesDefault(frame, fLength, 1, nullptr);
    VnVector4 value;
    // Ring 0 asks for whichever ring is nearest within the pick distance. The returned number 1 to
    // 3 doubles as the X, Y or Z handle, and value holds the angle at which that ring was taken.
    const uint32_t uiRing = PickRotationGizmo(frame, fLength, 0, value);
    if (uiRing) {
        m_eHandle = static_cast<VnROSGizmoHandle>(uiRing);
        m_GrabRingPoint = value;
        m_eState = VN_ROS_STATE_DRAGGING;
    }
    DrawSelection();
}

namespace
{
// A world point in the pointer's screen units; false behind the camera.
bool ToPointerUnits(const VnSgCameraNode& camera, const VnVector4& p, float& x, float& y)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    uint32_t uiW = 0, uiH = 0;
    if (pWindows) pWindows->GetRenderTargetSize(uiW, uiH);
    // A zero target size would make the scaling below divide by zero. This also covers a missing
    // window manager, which leaves both sizes at 0.
    if (!uiW || !uiH) return false;
    const VnMatrix44& view = camera.GetView();
    // Depth is the z of the point in view space. Points at or behind the camera are refused
    // because projecting them would give misleading screen positions; x and y are then left
    // unwritten.
    const float fDepth = p.x * view.At(0, 2) + p.y * view.At(1, 2) + p.z * view.At(2, 2) + view.At(3, 2);
    if (!(fDepth > 0.0f)) return false;
    VnVector4 screen;
    camera.WorldToScreen(screen, VnVector4(p.x, p.y, p.z, 1.0f));
    // Pixels become virtual units: pixel 960 on a target 1920 wide with a virtual width of 1000
    // gives 500.
    x = screen.x * pWindows->GetVirtualWidth() / static_cast<float>(uiW);
    y = screen.y * pWindows->GetVirtualHeight() / static_cast<float>(uiH);
    return true;
}
// The point of a ring at an angle (degrees): ring 1 turns about x (from y toward z),
// ring 2 about y (from x toward z), ring 3 about z (from x toward y), as the debug rings are drawn.
VnVector4 RingPoint(const VnMatrix44& frame, uint32_t uiRing, float fRadius, float fDegrees)
{
    // Converts degrees to radians. For ring 3 with radius 2, 90 degrees gives the local point (0,
    // 2, 0), which the frame then carries into the world.
    const float t = fDegrees * 0.017453292f, c = std::cos(t) * fRadius, s = std::sin(t) * fRadius;
    const VnVector4 local = uiRing == 1   ? VnVector4(0, c, s, 1)
                            : uiRing == 2 ? VnVector4(c, 0, s, 1)
                                          : VnVector4(c, s, 0, 1);
    VnVector4 out;
    VnTransformPoint(out, local, frame);
    return out;
}
// How near (screen units) the pointer must come to a ring to take it.
constexpr float kRingPickDistance = 12.0f;
} // namespace

// Finds the ring angle nearest the pointer by projecting 720 points of each ring to the screen and
// comparing squared distances. The angle goes into component ring - 1 of value, the others staying
// 0. With no camera or no point near enough it returns 0 and a zero value.
uint32_t VnROSMouseWindow::PickRotationGizmo(const VnMatrix44& frame, float fLength, uint32_t uiRing, VnVector4& value)
{
    value = VnVector4(0, 0, 0, 0);
    VnSgCameraNode* pCamera = ActiveCamera();
    const float fRadius = fLength * VnDebugManager::ScreenSizeFactor(frame.vTran, true);
    // A free search takes points closer than 12 units. When a ring is given the limit is lifted,
    // so a drag keeps following the angle however far the pointer strays from the ring.
    float fBest = uiRing ? 3.4028235e37f : kRingPickDistance * kRingPickDistance;
    uint32_t uiFound = 0;
    float fAngle = 0.0f;
    if (pCamera)
        for (uint32_t r = 1; r <= 3; ++r) {
            if (uiRing && r != uiRing) continue;
            // Half-degree steps: the whole-degree read-out never skips.
            for (int i = 0; i < 720; ++i) {
                const float fDegrees = 0.5f * static_cast<float>(i);
                float x, y;
                if (!ToPointerUnits(*pCamera, RingPoint(frame, r, fRadius, fDegrees), x, y)) continue;
                const float d = (x - m_fPointerX) * (x - m_fPointerX) + (y - m_fPointerY) * (y - m_fPointerY);
                if (d < fBest) {
                    fBest = d;
                    uiFound = r;
                    fAngle = fDegrees;
                }
            }
        }
    if (uiFound) value.v[uiFound - 1] = fAngle;
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance()) pDebug->DrawRotationRings(frame, uiFound, fLength, 1);
    return uiFound;
}

VnVector4 VnROSMouseWindow::ShowMouseWorldPosition()
{
    VnVector4 world(0, 0, 0, 0);
    VnSgCameraNode* pCamera = ActiveCamera();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (!pCamera || !pWindows) return world;
    uint32_t uiW = 0, uiH = 0;
    pWindows->GetRenderTargetSize(uiW, uiH);
    // The reverse of the scaling in ToPointerUnits: pointer x 500 of 1000 on a target 1920 wide is
    // pixel 960. The depth passed on is the near plane, so the world point lies there and not on
    // any surface.
    const float fPixelX = m_fPointerX * static_cast<float>(uiW) / pWindows->GetVirtualWidth();
    const float fPixelY = m_fPointerY * static_cast<float>(uiH) / pWindows->GetVirtualHeight();
    pCamera->ScreenToWorld(world, VnVector4(fPixelX, fPixelY, pCamera->GetNearZ(), 0.0f));
    char ac[160];
    std::snprintf(ac, sizeof(ac), "Sx:%2.2f\nSy:%2.2f\nWx:%2.2f\nWy:%2.2f\nWz:%2.2f", static_cast<double>(m_fPointerX),
                  static_cast<double>(m_fPointerY), static_cast<double>(world.x), static_cast<double>(world.y),
                  static_cast<double>(world.z));
    if (VnROSManager* pRos = VnROSManager::GetInstance()) {
        const float afAt[3] = {20.0f, 20.0f, 0.0f};
        pRos->DrawText(0xFFFFFFFFu, afAt, 0, ac, -1);
    }
    return world;
}

// Turns the rotation stored at the grab about the held ring's axis, by the angle between where the
// ring was taken and where the pointer is now, and writes the result back as Euler angles.
void VnROSMouseWindow::DragRotate()
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode || m_eHandle == VN_ROS_HANDLE_NONE) return;
    ShowMouseWorldPosition();
    VnMatrix44 r0;
    r0.SetRotationEuler(m_GrabRotation.x, m_GrabRotation.y, m_GrabRotation.z);
    r0.vTran = m_GrabMatrix.vTran;
    VnMatrix44 frame = m_GrabMatrix;
    VnNormalizeAxes(frame);
    const float fLength = 0.1f * m_fGizmoScale;
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (pDebug) pDebug->DrawAxesDefault(frame, fLength, 1, nullptr);
    const uint32_t uiRing = m_eHandle == VN_ROS_HANDLE_CENTRE ? 3u : static_cast<uint32_t>(m_eHandle);
    VnVector4 value;
    // Passing the held ring limits the search to it and removes the distance limit.
    PickRotationGizmo(frame, fLength, uiRing, value);
    VnVector4 c = value - m_GrabRingPoint;
    // Across the ring's seam the difference jumps by a whole turn: keep it within half a turn.
    for (int k = 0; k < 3; ++k) {
        // Taken at 350 degrees and now at 10, the difference is -340 and becomes +20. Without this
        // the node would spin almost a full turn when the pointer crosses zero.
        if (c.v[k] > 180.0f) c.v[k] -= 360.0f;
        if (c.v[k] < -180.0f) c.v[k] += 360.0f;
    }
    const int k = static_cast<int>(uiRing) - 1;
    // Ring 2 is measured from x toward z, against the cyclic order y to z and x to y of rings 1
    // and 3, so its turn needs the opposite sign.
    const float fDegrees = k == 1 ? -c.v[1] : c.v[k];
    VnMatrix44 q = VnMatrix44::MakeIdentity();
    // Row k of r0 is the node's own axis after its grab rotation. Multiplying q after r0 turns
    // about that axis and leaves it fixed.
    q.SetRotationAxis(Normalised(r0.Row(k)), fDegrees * 0.017453292f);
    int n = static_cast<int>(c.v[k]);
    VnMatrix44 r = r0 * q;
    VnNormalizeAxes(r);
    VnVector4 rotation;
    r.GetRotationEuler(rotation);
    // Snapping works on the resulting Euler angle of the held axis, in 15-degree steps from zero,
    // not from the starting angle. The read-out n is rounded toward zero the same way: -40 shows
    // as -30.
    if (ControlDown()) {
        for (int a = 0; a < 3; ++a)
            if (a == k || m_eHandle == VN_ROS_HANDLE_CENTRE) rotation.v[a] = VnSnapToStep(rotation.v[a], 15.0f);
        n = n >= 0 ? 15 * (n / 15) : -(15 * (-n / 15));
    }
    rotation.w = 0.0f;
    const VnVector4& now = pNode->m_vRotation;
    // The node is written and told of a change when a component really differs, so holding the
    // pointer still sends no notifications.
    if (rotation.x != now.x || rotation.y != now.y || rotation.z != now.z) {
        pNode->m_vRotation = rotation;
        pNode->NotifyChanged(pNode);
    }
    if (pDebug) pDebug->DrawAxesDefault(pNode->GetUpdateWorldMatrix(), fLength, 1, nullptr);
    char ac[128];
    std::snprintf(ac, sizeof(ac), "%d o (%2.2f,%2.2f,%2.2f)", n, static_cast<double>(rotation.x),
                  static_cast<double>(rotation.y), static_cast<double>(rotation.z));
    if (VnROSManager* pRos = VnROSManager::GetInstance())
        pRos->DrawText3D(0xFFFFFF00u, &pNode->GetUpdateWorldMatrix().vTran.x, 0, ac, 0, 1.0f);
}

// Projects the point onto the screen line of the held axis, which starts at the grab position.
// With the axis running right from (100, 100), the point (140, 130) becomes (140, 100). An axis
// seen end-on has no screen direction and gives the grab position; the centre handle leaves x and
// y unchanged.
void VnROSMouseWindow::ConstrainPointerToAxis(float& x, float& y)
{
    if (m_eState != VN_ROS_STATE_DRAGGING || m_Selection.empty() || m_eHandle == VN_ROS_HANDLE_NONE) return;
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    VnSgCameraNode* pCamera = ActiveCamera();
    if (!pNode || !pCamera) return;
    VnMatrix44 f = pNode->GetUpdateWorldMatrix();
    VnNormalizeAxes(f);
    if (!m_bObjectAxes) IdentityRotation(f);
    const VnVector4 a = VnVector4(m_GrabPosition.x, m_GrabPosition.y, m_GrabPosition.z, 0.0f);
    const int k = m_eHandle == VN_ROS_HANDLE_Y ? 1 : m_eHandle == VN_ROS_HANDLE_Z ? 2 : 0;
    const VnVector4 b = a + VnVector4(f.Row(k).x, f.Row(k).y, f.Row(k).z, 0.0f);
    VnVector4 s, e;
    if (!pCamera->GetFrustum().ClipSegment(a, b, s, e)) return;
    float ax, ay, bx, by;
    if (!ToPointerUnits(*pCamera, a, ax, ay) || !ToPointerUnits(*pCamera, e, bx, by)) return;
    float ux = bx - ax, uy = by - ay;
    const float l2 = ux * ux + uy * uy;
    if (l2 <= 0.0000001f || std::sqrt(l2) <= kEpsilon) {
        ux = uy = 0.0f;
    } else {
        const float l = std::sqrt(l2);
        ux /= l;
        uy /= l;
    }
    if (m_eHandle == VN_ROS_HANDLE_CENTRE) return;
    const float t = ux * (x - ax) + uy * (y - ay);
    x = ax + ux * t;
    y = ay + uy * t;
}

// Intersects the pointer ray with the plane through the grab position that is parallel to the
// camera's X and Y axes, and returns the offset from the grab position. On failure delta still
// gets a usable value but point is not written; the callers here go on with delta whatever the
// result.
bool VnROSMouseWindow::ComputeDragDelta(VnVector4& delta, VnVector4& point)
{
    const VnVector4 p = m_GrabPosition, o = m_RayOrigin, d = m_RayDir;
    const VnVector4 u = Normalised(p - o);
    VnSgCameraNode* pCamera = ActiveCamera();
    if (d.Dot3(u) == 0.0f || m_GrabRayDir.Dot3(u) == 0.0f || !pCamera) {
        delta = VnVector4(0, 0, 0, 0);
        return false;
    }
    const VnMatrix44& c = pCamera->GetUpdateWorldMatrix();
    const VnVector4 n = Normalised(Cross(c.vRowX, c.vRowY));
    const float fOffset = -n.Dot3(p);
    const VnVector4 far = o + d * 1000.0f;
    const float s0 = n.Dot3(o) + fOffset, s1 = n.Dot3(far) + fOffset;
    // Both ends on the same side mean the ray does not cross the plane within 1000 lengths of d.
    // Reusing the last delta holds the node still instead of letting it jump.
    if (s0 == s1 || (s0 < 0.0f) == (s1 < 0.0f)) {
        delta = m_LastDelta;
        return false;
    }
    // The signed distances of both ends share out the 1000 lengths: with 10 on one side and 990 on
    // the other, the crossing lies 10 lengths along the ray.
    const VnVector4 x = o + d * (1000.0f * std::fabs(s0) / (std::fabs(s0) + std::fabs(s1)));
    const VnVector4 toX = VnVector4(x.x - p.x, x.y - p.y, x.z - p.z, 0.0f);
    // The centre handle moves freely in the plane. An axis handle keeps the part along its axis,
    // which must be a unit vector: an offset of (3, 4, 0) on the x axis becomes (3, 0, 0).
    delta = m_eHandle == VN_ROS_HANDLE_CENTRE ? toX : m_DragAxis * toX.Dot3(m_DragAxis);
    delta.w = 0.0f;
    point = x;
    m_LastDelta = delta;
    return true;
}

void VnROSMouseWindow::DrawDragStep()
{
    DrawSelection();
    DrawToolGizmo();
    DrawDragHandles();
}

void VnROSMouseWindow::DragMove()
{
    DrawDragStep();
    VnVector4 delta, point;
    ComputeDragDelta(delta, point);
    // The target is absolute, built from the grab position, so running the step twice with the
    // same pointer gives the same place.
    ApplyTranslation(m_GrabPosition + delta - m_GrabDelta);
}

// Takes a world position and writes the node's local translation. DragMove and DragSnap both end
// here, so both get the Control snapping and the change notification.
void VnROSMouseWindow::ApplyTranslation(const VnVector4& target)
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode) return;
    const VnMatrix44* pLocal = pNode->GetLocalMatrix();
    const VnMatrix44& w = pNode->GetUpdateWorldMatrix();
    VnMatrix44 localInverse, parentInverse;
    pLocal->InverseAffine(localInverse);
    // World is local times parent, so the inverse local times world leaves the parent's matrix
    // without asking for the parent node. With an unturned parent at x = 10, a target at x = 12
    // becomes a local x of 2.
    const VnMatrix44 parent = localInverse * w;
    parent.InverseAffine(parentInverse);
    VnVector4 p;
    VnTransformPoint(p, VnVector4(target.x, target.y, target.z, 1.0f), parentInverse);
    VnMatrix44 gizmo, gizmoInverse;
    if (m_eSpace == VN_ROS_SPACE_OBJECT) {
        GetGizmoMatrix(gizmo);
        gizmo.InverseAffine(gizmoInverse);
        VnTransformPoint(p, VnVector4(p.x, p.y, p.z, 1.0f), gizmoInverse);
    }
    // Control snaps the held axis, or all three for the centre, to tenths toward zero, so 0.37
    // becomes 0.3. The other coordinates keep their exact values.
    if (ControlDown()) {
        if (m_eHandle == VN_ROS_HANDLE_X || m_eHandle == VN_ROS_HANDLE_CENTRE) p.x = VnSnapToStep(p.x, 0.1f);
        if (m_eHandle == VN_ROS_HANDLE_Y || m_eHandle == VN_ROS_HANDLE_CENTRE) p.y = VnSnapToStep(p.y, 0.1f);
        if (m_eHandle == VN_ROS_HANDLE_Z || m_eHandle == VN_ROS_HANDLE_CENTRE) p.z = VnSnapToStep(p.z, 0.1f);
    }
    if (m_eSpace == VN_ROS_SPACE_OBJECT) VnTransformPoint(p, VnVector4(p.x, p.y, p.z, 1.0f), gizmo);
    const VnVector4& t = pNode->m_vTranslate;
    // The tolerance absorbs the rounding of the matrix inversions, which would otherwise count as
    // movement while the pointer stands still.
    if (std::fabs(p.x - t.x) > 0.00001f || std::fabs(p.y - t.y) > 0.00001f || std::fabs(p.z - t.z) > 0.00001f) {
        pNode->m_vTranslate = VnVector4(p.x, p.y, p.z, 0.0f);
        // The translation is stored with w = 0, while the matrix needs w = 1 in that row to
        // transform points properly.
        if (VnMatrix44* pEdit = pNode->GetLocalMatrixForEdit()) pEdit->vTran.w = 1.0f;
        pNode->NotifyChanged(pNode);
    }
    char ac[256];
    std::snprintf(ac, sizeof(ac), "(%2.2f,%2.2f,%2.2f)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    if (VnROSManager* pRos = VnROSManager::GetInstance())
        pRos->DrawText3D(0xFFFFFF00u, &pNode->GetUpdateWorldMatrix().vTran.x, 0, ac, 0, 1.0f);
}

void VnROSMouseWindow::DragScale()
{
    DrawDragStep();
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode) return;
    VnVector4 delta, point;
    ComputeDragDelta(delta, point);
    // Ten units of drag change the scale by 1: pulling the X handle 5 units along its axis takes a
    // scale of 1 to 1.5.
    const VnVector4 e = (delta - m_GrabDelta) * 0.1f;
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance())
        if (m_eHandle >= VN_ROS_HANDLE_X && m_eHandle <= VN_ROS_HANDLE_Z) {
            // The held axis stretched by the drag.
            VnMatrix44 f = pNode->GetUpdateWorldMatrix();
            VnNormalizeAxes(f);
            f.vTran = f.vTran + VnVector4(e.x, e.y, e.z, 0.0f);
            pDebug->DrawGizmoArrow(f, 0xFFFFFF00u, 0.1f * m_fGizmoScale, static_cast<uint32_t>(m_eHandle), 1);
        }
    const float l2 = e.LengthSq3();
    float fAmount = 0.0f;
    if (l2 > 0.00001f) fAmount = l2 < 1.4210855e-14f ? 0.0f : std::sqrt(l2);
    // The length carries no sign, so the dot product with the drag axis decides between growing
    // and shrinking.
    if (e.Dot3(m_DragAxis) < 0.0f) fAmount = -fAmount;
    VnVector4 s = m_GrabScale;
    if (m_eHandle == VN_ROS_HANDLE_X) s.x += fAmount;
    if (m_eHandle == VN_ROS_HANDLE_Y) s.y += fAmount;
    if (m_eHandle == VN_ROS_HANDLE_Z) s.z += fAmount;
    // The centre handle scales all three axes by the same amount, taken from the world-vertical
    // part of the drag: upward grows, downward shrinks, sideways does nothing. Since the amount is
    // added, unequal scales do not keep their proportions.
    if (m_eHandle == VN_ROS_HANDLE_CENTRE) s = VnVector4(s.x + e.y, s.y + e.y, s.z + e.y, 0.0f);
    if (ControlDown()) {
        if (m_eHandle == VN_ROS_HANDLE_X || m_eHandle == VN_ROS_HANDLE_CENTRE) s.x = VnSnapToStep(s.x, 0.1f);
        if (m_eHandle == VN_ROS_HANDLE_Y || m_eHandle == VN_ROS_HANDLE_CENTRE) s.y = VnSnapToStep(s.y, 0.1f);
        if (m_eHandle == VN_ROS_HANDLE_Z || m_eHandle == VN_ROS_HANDLE_CENTRE) s.z = VnSnapToStep(s.z, 0.1f);
    }
    const VnVector4& now = pNode->m_vScale;
    if (s.x != now.x || s.y != now.y || s.z != now.z) {
        pNode->m_vScale = VnVector4(s.x, s.y, s.z, 0.0f);
        pNode->NotifyChanged(pNode);
    }
    char ac[256];
    std::snprintf(ac, sizeof(ac), "(%2.2f,%2.2f,%2.2f)", static_cast<double>(s.x), static_cast<double>(s.y),
                  static_cast<double>(s.z));
    if (VnROSManager* pRos = VnROSManager::GetInstance())
        pRos->DrawText3D(0xFFFFFF00u, &pNode->GetUpdateWorldMatrix().vTran.x, 0, ac, 0, 1.0f);
}

// A snap happens once per grab. After it the handle is set to none, so the remaining frames of the
// same press return early, and UpdateReleased re-arms the tool on release.
void VnROSMouseWindow::DragSnap()
{
    DrawDragStep();
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pNode || !pRos || m_eHandle == VN_ROS_HANDLE_NONE) return;
    VnVector4 delta, point;
    ComputeDragDelta(delta, point);
    const VnVector4 d = delta - m_GrabDelta;
    if (VnDebugManager* pDebug = VnDebugManager::GetInstance())
        if (m_eHandle >= VN_ROS_HANDLE_X && m_eHandle <= VN_ROS_HANDLE_Z) {
            // The held handle where the drag would put it.
            VnMatrix44 g;
            GetGizmoMatrix(g);
            g.vTran = g.vTran + VnVector4(d.x, d.y, d.z, 0.0f);
            pDebug->DrawGizmoBox(g, 0xFFFFFF00u, 0.1f * m_fGizmoScale, static_cast<uint32_t>(m_eHandle), 1);
        }
    // Waits until the pointer has moved about 0.003 units from the grab, since a mere click gives
    // no drag direction.
    if (d.LengthSq3() <= 0.00001f) return;
    if (m_eHandle != VN_ROS_HANDLE_CENTRE && ControlDown()) {
        // Along the held axis (its sign the drag's) onto the nearest surface.
        const int k = static_cast<int>(m_eHandle) - 1;
        VnVector4 axis = Normalised(pNode->GetUpdateWorldMatrix().Row(k));
        if (d.Dot3(m_DragAxis) < 0.0f) axis = axis * -1.0f;
        const VnVector4 p = pNode->GetUpdateWorldMatrix().vTran;
        // The probe starts one unit behind the node and spans ten, so it finds a surface the node
        // already touches or slightly overlaps, and reaches nine units ahead.
        const VnVector4 from(p.x - axis.x, p.y - axis.y, p.z - axis.z, 0.0f);
        VnVector4 hit;
        const bool bHit = VnROSCastProbe(from, axis * 10.0f, 1, hit);
        m_eHandle = VN_ROS_HANDLE_NONE;
        if (bHit) ApplyTranslation(hit);
        return;
    }
    // Every snap goes to the surface pick; without a valid one nothing moves (an old
    // or never-made pick would put the node on a plane through the origin).
    const VnROSSurfacePick& pick = pRos->GetSurfacePick();
    if (!pick.m_bSurfacePickValid) return;
    VnVector4 target = pick.m_SurfacePoint;
    // With an axis handle the node slides along that axis until it lies level with the surface
    // point, keeping its other two coordinates. In world space, a node at (1, 5, 2) held by Y with
    // a surface point at height 0 goes to (1, 0, 2).
    if (m_eHandle != VN_ROS_HANDLE_CENTRE) {
        VnMatrix44 g;
        GetGizmoMatrix(g);
        const int k = static_cast<int>(m_eHandle) - 1;
        // These choose the two axes other than k, whose cross product is the plane's normal. For Y
        // the product points down the axis, which does no harm because the offset and the distance
        // use the same normal.
        const VnVector4& a = g.Row(k == 0 ? 1 : 0);
        const VnVector4& b = g.Row(k == 2 ? 1 : 2);
        VnVector4 n = Cross(a, b);
        float fOffset;
        const VnVector4& s = pick.m_SurfacePoint;
        // Axes that are zero or parallel, as after a zero scale, span no plane; the plane z = 0
        // through the origin stands in.
        if (n.LengthSq3() < 1.4210855e-14f) {
            n = VnVector4(0, 0, 1, 0);
            fOffset = 0.0f;
        } else {
            n = Normalised(n);
            fOffset = -n.Dot3(s);
        }
        const VnVector4 p = pNode->GetUpdateWorldMatrix().vTran;
        const float fAlong = n.Dot3(p) + fOffset;
        target = VnVector4(p.x - n.x * fAlong, p.y - n.y * fAlong, p.z - n.z * fAlong, 0.0f);
    }
    ApplyTranslation(target);
    m_eHandle = VN_ROS_HANDLE_NONE;
}

// Stores the surface point that DragSnap later moves nodes to. A ray that hits nothing leaves the
// previous pick in place and valid.
void VnROSMouseWindow::PickSurface()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pRos) return;
    VnROSRayResult hit;
    if (!VnROSCastWorldRay(m_RayOrigin, m_RayDir * 1000.0f, 1, hit)) return;
    VnROSSurfacePick& pick = pRos->GetSurfacePick();
    VnVector4 corners[3];
    for (int i = 0; i < 3; ++i) {
        // A hit off any triangle (a box or sphere) marks just its point.
        corners[i] = hit.m_bTriangle ? hit.m_Corners[i] : hit.m_Point;
        corners[i].w = 0.0f;
        // The stored corners are raised by 0.01 in y, while the nearest-point choice below works
        // on the unraised ones, so the lift does not reach the snap target.
        pick.m_SurfaceCorner[i] = VnVector4(corners[i].x, corners[i].y + 0.01f, corners[i].z, corners[i].w);
    }
    pick.m_bSurfacePickValid = 1;
    pick.m_SurfacePoint = hit.m_Point;
    if (ControlDown()) pick.m_SurfacePoint = VnNearestTrianglePoint(corners, hit.m_Point);
}

void VnROSMouseWindow::DrawSelection()
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pNode || !pRos) return;
    VnAabb box;
    box.SetEmpty();
    if (!pNode->GetBounds(box)) return;
    if (m_iLastNotified != m_iCurrent) {
        pNode->OnSelected(nullptr);
        m_iLastNotified = m_iCurrent;
    }
    VnMatrix44 m = pNode->GetUpdateWorldMatrix();
    VnNormalizeAxes(m);
    if (!m_bObjectAxes) IdentityRotation(m);
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const float W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f,
                H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
    const float h = pRos->GetLineHeight(), g = pRos->GetGlyphWidth();
    const bool bSelect = m_eTool == VN_ROS_TOOL_SELECT;
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (pDebug) {
        // Shaded from the tool's grey at the top to nothing at the bottom.
        pDebug->FillGradientRect2D(0.0f, H - h, W, h, bSelect ? 0x40404040u : 0x80808080u, 0x00000000u);
    }
    char ac[512];
    VnTypeRecord* pType = pNode->GetTypeRecord();
    std::snprintf(ac, sizeof(ac), "(%s:Uid: %s), %2.4f, %2.4f, %2.4f", pType ? pType->GetName() : "",
                  pNode->GetName() ? pNode->GetName() : "NoName", static_cast<double>(m.vTran.x),
                  static_cast<double>(m.vTran.y), static_cast<double>(m.vTran.z));
    const float afAt[3] = {g, H - h, 0.0f};
    pRos->DrawText(bSelect ? 0xFFEEEEEEu : 0xFFFFFF20u, afAt, 0, ac, -1);
    const float fLength = 0.1f * m_fGizmoScale;
    // The node's own axes, whatever the space: beside a world or camera gizmo they show how the node is turned.
    VnMatrix44 own = pNode->GetUpdateWorldMatrix();
    VnNormalizeAxes(own);
    if (pDebug && bSelect) {
        pDebug->DrawAxes(own, fLength, 1, 0xFF806060u, 0xFF608060u, 0xFF606080u);
        box.DebugDraw(0xFF808080u, 1.0f);
    }
    if (pDebug && !bSelect && m_eSpace != VN_ROS_SPACE_OBJECT)
        pDebug->DrawAxes(own, 0.5f * fLength, 1, 0xFF602020u, 0xFF206020u, 0xFF202060u);
    // Covers the times when no handle is held. During a drag DrawToolGizmo and DrawDragHandles
    // draw the gizmo instead, so it does not appear twice.
    if (!bSelect && (m_eState == VN_ROS_STATE_IDLE || m_eHandle == VN_ROS_HANDLE_NONE)) {
        VnMatrix44 g = pNode->GetUpdateWorldMatrix();
        VnNormalizeAxes(g);
        if (m_eSpace == VN_ROS_SPACE_WORLD && m_eTool == VN_ROS_TOOL_MOVE) IdentityRotation(g);
        // Snap replaces the frame set up above with one that follows the chosen space, matching
        // the axes DragSnap uses.
        if (m_eTool == VN_ROS_TOOL_SNAP) GetGizmoMatrix(g);
        // Yellow while idle; 0 asks DrawGizmoOf for the separate axis colours once the tool is
        // armed.
        DrawGizmoOf(g, m_eState == VN_ROS_STATE_IDLE ? 0xFFFFFF00u : 0u);
    }
}

void VnROSMouseWindow::DrawGizmoOf(const VnMatrix44& frame, uint32_t uiColour)
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug || m_eTool == VN_ROS_TOOL_SELECT) return;
    const float fLength = 0.1f * m_fGizmoScale;
    const uint32_t auiOne[3] = {uiColour, uiColour, uiColour};
    const uint32_t* puiColours = uiColour ? auiOne : nullptr; // none: the table colours
    switch (m_eTool) {
    case VN_ROS_TOOL_MOVE:
        pDebug->DrawAxesDefault(frame, fLength, 1, puiColours);
        break;
    case VN_ROS_TOOL_SCALE:
        pDebug->DrawScaleGizmo(frame, fLength, 1, puiColours);
        break;
    case VN_ROS_TOOL_ROTATE:
        pDebug->DrawAxesDefault(frame, fLength, 1, puiColours);
        // During a drag the held handle's number names the ring to mark; 0 marks none.
        pDebug->DrawRotationRings(frame, m_eState == VN_ROS_STATE_DRAGGING ? static_cast<uint32_t>(m_eHandle) : 0u,
                                  fLength, 1);
        break;
    case VN_ROS_TOOL_SNAP: {
        // DrawGizmoBox takes one colour per call and has no default set, so the axis colours are
        // listed here.
        static const uint32_t s_auiTable[3] = {VnDebugColour::Red, VnDebugColour::Green, VnDebugColour::Blue};
        for (uint32_t k = 0; k < 3; ++k)
            pDebug->DrawGizmoBox(frame, uiColour ? uiColour : s_auiTable[k], fLength, k + 1, 1);
        break;
    }
    default:
        break;
    }
}

void VnROSMouseWindow::DrawToolGizmo()
{
    // Drawn from the matrix stored at the grab, so the gizmo stays at the starting place while the
    // node moves away from it. Snap uses the node's present frame instead.
    VnMatrix44 g = m_GrabMatrix;
    VnNormalizeAxes(g);
    if (m_eTool == VN_ROS_TOOL_SNAP) GetGizmoMatrix(g);
    DrawGizmoOf(g, 0xFFFFFF00u);
}

void VnROSMouseWindow::DrawDragHandles()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pDebug || !pNode) return;
    const float fLength = 0.1f * m_fGizmoScale;
    VnMatrix44 f = pNode->GetUpdateWorldMatrix();
    VnNormalizeAxes(f);
    if (!m_bObjectAxes) IdentityRotation(f);
    if (m_eHandle >= VN_ROS_HANDLE_X && m_eHandle <= VN_ROS_HANDLE_Z)
        pDebug->DrawGizmoArrow(f, 0xFFFFFF00u, fLength, static_cast<uint32_t>(m_eHandle), 1);
    // Frame 2 adds two faint arrows along the camera's X and Y axes, the plane in which a centre
    // drag moves the node.
    if (m_eDragFrame == 2)
        if (VnSgCameraNode* pCamera = ActiveCamera()) {
            VnMatrix44 c = pCamera->GetUpdateWorldMatrix();
            VnNormalizeAxes(c);
            c.vTran = f.vTran;
            pDebug->DrawGizmoArrow(c, 0x20FFFF00u, fLength, 1, 1);
            pDebug->DrawGizmoArrow(c, 0x20FFFF00u, fLength, 2, 1);
        }
}

void VnROSMouseWindow::DrawViewAxes()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnSgCameraNode* pCamera = ActiveCamera();
    if (!pDebug || !pCamera) return;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        if (VnSgWindowNode* pWindow = pWindows->GetCurrentWindow())
            if (pWindow->GetBaseFlags() & 0x20000u) return;
    const VnMatrix44& view = pCamera->GetView();
    static const uint32_t s_auiColour[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    float afEnd[3][2];
    for (int i = 0; i < 3; ++i) {
        // Each world axis is drawn by its x and y parts in view space, 28 units long at most,
        // around (940, 60). With an unturned view the X line ends at (968, 60) and the Y line at
        // (940, 32), while Z points along the view and shrinks to a dot.
        afEnd[i][0] = 940.0f + 28.0f * view.At(i, 0);
        afEnd[i][1] = 60.0f - 28.0f * view.At(i, 1);
        pDebug->DrawLine2D(s_auiColour[i], 940.0f, 60.0f, afEnd[i][0], afEnd[i][1]);
    }
    // A third of the X and Y lines span a patch: yellow seen from one side, grey from the other.
    const float ox = 940.0f, oy = 60.0f;
    const float xx = ox + 0.33f * (afEnd[0][0] - ox), xy = oy + 0.33f * (afEnd[0][1] - oy);
    const float yx = ox + 0.33f * (afEnd[1][0] - ox), yy = oy + 0.33f * (afEnd[1][1] - oy);
    const float sx = xx + yx - ox, sy = xy + yy - oy;
    const VnVector4 front[4] = {VnVector4(ox, oy, 0, 0), VnVector4(xx, xy, 0, 0), VnVector4(yx, yy, 0, 0),
                                VnVector4(sx, sy, 0, 0)};
    // Swapping the points within each pair reverses the winding of the strip, so this patch faces
    // the opposite way from the front one.
    const VnVector4 back[4] = {front[1], front[0], front[3], front[2]};
    pDebug->DrawTriangleStripColour(front, 0x80FFFF00u, 4);
    pDebug->DrawTriangleStripColour(back, 0x80404040u, 4);
}

// One frame of the edit window. The ray must be computed first, because picking, handle tests and
// drags all read m_RayOrigin and m_RayDir; the buttons then drive the state machine, and ReadKeys
// comes last.
void VnROSMouseWindow::RunFrame()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    VnInputDevice* pMouse = pRos ? pRos->GetMouse() : nullptr;
    VnInputDevice* k = Keys();
    const bool bAlt = k && (k->IsDown(VN_KEY_LEFT_ALT) || k->IsDown(VN_KEY_RIGHT_ALT));
    float x = pMouse ? pMouse->GetChannel(0) : 0.0f, y = pMouse ? pMouse->GetChannel(1) : 0.0f;
    ComputeRay(x, y);
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->Hook162();
    ReadKeysForSize();
    // Holding Alt suspends the tool without ending it: neither the press nor the release path
    // runs, so a drag keeps its state and resumes when Alt is let go.
    if (!bAlt && pMouse && pRos) {
        const uint32_t uiMode = pRos->GetInputMode();
        if (uiMode == 1 || uiMode == 0) {
            // Mode 1: the left button is the tool button; mode 0: the middle one, with the left as the other.
            const uint32_t uiTool = uiMode == 1 ? kLeftButton : kMiddleButton;
            const uint32_t uiOther = uiMode == 1 ? kRightButton : kLeftButton;
            if (uiMode == 0 && pMouse->WasPressed(kRightButton))
                if (VnApplication* pApp = VnGetPlatformApplication())
                    if (pApp->GetState() != VN_APP_RUNNING) PickSurface();
            const bool bTool = pMouse->IsDown(uiTool) != 0, bOther = pMouse->IsDown(uiOther) != 0;
            // Pressing both buttons clears the selection, and the same frame then goes down the
            // release path below because the tool button no longer counts as held alone.
            if (bTool && bOther) ClearSelection();
            ConstrainPointerToAxis(x, y);
            if (bTool && !bOther)
                HandleToolButton(x, y);
            else
                UpdateReleased();
        }
        DrawSelection();
    } else if (m_eState == VN_ROS_STATE_IDLE) {
        DrawSelection();
    }
    ReadKeys();
}
