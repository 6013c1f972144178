// The edit window's picking and editing: the pointer ray, the bounds pick of
// every window's scenes, the selection rules, the handle hit tests and the
// Move and Scale drags written into the node's Translate and Scale.
#include <cmath>
#include <cstdio>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "debugui/VnROSManager.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kLeftButton = 0x20u, kRightButton = 0x10u, kMiddleButton = 0x40u;

VnVector4 Normalised(const VnVector4& v)
{
    const float l = std::sqrt(v.LengthSq3());
    return l > kEpsilon ? VnVector4(v.x / l, v.y / l, v.z / l, 0.0f) : VnVector4(v.x, v.y, v.z, 0.0f);
}
VnVector4 Cross(const VnVector4& a, const VnVector4& b)
{
    return VnVector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
VnSgTransformNode* AsTransform(VnNodeBase* p)
{
    return p && (p->GetExtFlags() & VN_EF_TRANSFORM_NODE) ? dynamic_cast<VnSgTransformNode*>(p) : nullptr;
}
void IdentityRotation(VnMatrix44& m)
{
    m.vRowX = VnVector4(1, 0, 0, 0);
    m.vRowY = VnVector4(0, 1, 0, 0);
    m.vRowZ = VnVector4(0, 0, 1, 0);
}
VnInputDevice* Keys()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    return pRos ? pRos->GetKeyboard() : nullptr;
}
bool ControlDown()
{
    VnInputDevice* k = Keys();
    return k && (k->IsDown(224) || k->IsDown(228));
}
VnSgCameraNode* ActiveCamera()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    return pCameras ? pCameras->GetActiveCamera() : nullptr;
}
} // namespace

bool VnAabbIntersectsSegment(const VnAabb& box, const VnVector4& s, const VnVector4& d)
{
    for (int a = 0; a < 3; ++a) {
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
        if (d < fBest) {
            fBest = d;
            best = q;
        }
    }
    return best;
}

float VnSnapToStep(float fValue, float fStep)
{
    return fValue >= 0.0f ? fStep * std::floor(fValue / fStep) : -(fStep * std::floor(-fValue / fStep));
}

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
    VnSgCameraNode* pCamera = ActiveCamera();
    if (!pCamera) return;
    // The pointer in the whole screen's 1000 units, as device coordinates of the camera's view.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const float W = pWindows ? pWindows->GetVirtualWidth() : 1000.0f,
                H = pWindows ? pWindows->GetVirtualHeight() : 1000.0f;
    VnVector4 ray[2];
    pCamera->GetPickRay(x / W * 2.0f - 1.0f, y / H * 2.0f - 1.0f, ray);
    m_RayOrigin = ray[0];
    m_RayDir = ray[1];
}

int VnROSMouseWindow::TestBoundsUnderRay(const VnAabb& box, VnVector4& hit) const
{
    const VnVector4 d = Normalised(m_RayDir);
    const VnVector4 c = (box.m_vMin + box.m_vMax) * 0.5f;
    const VnVector4 v = VnVector4(c.x - m_RayOrigin.x, c.y - m_RayOrigin.y, c.z - m_RayOrigin.z, 0.0f);
    const float fLength = std::sqrt(v.LengthSq3());
    if (fLength == 0.0f) return 0;
    const VnVector4 vn = fLength > kEpsilon ? v * (1.0f / fLength) : v;
    const float fAlong = m_RayDir.Dot3(vn);
    if (fAlong == 0.0f) return 0;
    const VnVector4 h = m_RayOrigin + m_RayDir * (fLength / fAlong);
    if (!VnAabbIntersectsSegment(box, m_RayOrigin, d * 10000.0f)) return 0;
    const VnVector4 toH = h - m_RayOrigin, toC = c - m_RayOrigin;
    // The squared distance from the ray's point in the centre's plane to the centre.
    if (!(toH.LengthSq3() - toC.LengthSq3() < 50.0f)) return 0;
    hit = VnVector4(h.x, h.y, h.z, 0.0f);
    return 1;
}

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
    if (VnSgTransformNode* pTransform = AsTransform(pNode)) {
        pTransform->SyncWorldMatrixBuffers();
        VnAabb box;
        box.SetEmpty();
        VnVector4 hit;
        if (!(pNode->GetBaseFlags() & 0x8u) && pTransform->GetBounds(box) && TestBoundsUnderRay(box, hit) &&
            pNode != m_pViewingCamera) {
            m_PickCandidates.emplace_back(pNode);
            const VnVector4 c = (box.m_vMin + box.m_vMax) * 0.5f;
            const float e = (hit - c).LengthSq3();
            if (e < fBest) {
                fBest = e;
                iBest = static_cast<int32_t>(m_PickCandidates.size()) - 1;
            }
        }
    }
    auto* pSg = dynamic_cast<VnSgNode*>(pNode);
    if (!pSg) return;
    for (VnTNodeRef<VnSgNode> child(pSg->GetFirstChild()); child; child = child->GetNextSibling())
        PickNodes(child.Get(), fBest, iBest);
}

void VnROSMouseWindow::PickAtPointer(float x, float y)
{
    float fBest = 10000000.0f;
    int32_t iBest = -1;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    m_pViewingCamera = pCameras
                           ? (pCameras->IsDebugCameraMode() ? static_cast<VnNodeBase*>(pCameras->GetDebugCamera())
                                                            : static_cast<VnNodeBase*>(pCameras->GetActiveCamera()))
                           : nullptr;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
        Vn_TArray<VnNodeRef> order;
        pWindows->GetWindowOrder().Snapshot(order);
        for (uint32_t i = 0; i < order.GetCount(); ++i) {
            auto* pWindow = dynamic_cast<VnSgWindowNode*>(order[i].Get());
            if (!pWindow) continue;
            Vn_TArray<VnSgNode*>& scenes = pWindow->GetScenes();
            for (uint32_t s = 0; s < scenes.GetCount(); ++s)
                if (scenes[s]) PickNodes(scenes[s], fBest, iBest);
        }
    }

    // The selection rules.
    bool bSame = m_PickCandidates.size() == m_Selection.size();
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
    if (k && k->WasPressed(82) && n > 1) {
        if (!m_bPrevLatch) m_iCurrent = m_iCurrent - 1 < 0 ? n - 1 : m_iCurrent - 1;
        m_bPrevLatch = 1;
    } else {
        m_bPrevLatch = 0;
    }
    if (k && k->WasPressed(81) && n >= 2) {
        if (!m_bNextLatch) m_iCurrent = m_iCurrent + 1 >= n ? 0 : m_iCurrent + 1;
        m_bNextLatch = 1;
    } else {
        m_bNextLatch = 0;
    }
    if (m_iCurrent >= n) m_iCurrent = 0;
    VnApplication* pApp = VnGetPlatformApplication();
    if (n == 0) {
        m_iCurrent = -1;
        if (m_eTool == VN_ROS_TOOL_SELECT && pApp) pApp->SetSelectedNode2(nullptr);
    }
    VnNodeBase* pCurrent = GetCurrentNode();
    if (m_iCurrent >= 0 && pCurrent && pCurrent != m_pLastHandedNode) {
        m_pLastHandedNode = pCurrent;
        if (pApp) {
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
    }
}

void VnROSMouseWindow::UpdateReleased()
{
    if (m_bButtonWasDown) {
        m_bButtonWasDown = 0;
        OnToolButtonReleased();
    }
    if (m_eState == VN_ROS_STATE_IDLE && !m_Selection.empty() && m_eTool != VN_ROS_TOOL_SELECT)
        m_eState = VN_ROS_STATE_ARMED;
    if (m_eState == VN_ROS_STATE_DRAGGING && !m_Selection.empty()) {
        m_eHandle = VN_ROS_HANDLE_NONE;
        m_eState = VN_ROS_STATE_ARMED;
    }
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
    for (uint32_t k = 0; k < 3; ++k) VnGizmoAxisTip(tips[k], b, fLength, k + 1, 1, fSize);
    VnMatrix44 a = b;
    VnNormalizeAxes(a);
    if (m_eSpace == VN_ROS_SPACE_WORLD && m_eTool == VN_ROS_TOOL_MOVE) IdentityRotation(a);
    m_eHandle = VN_ROS_HANDLE_NONE;
    VnVector4 hit;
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
    m_GrabRayOrigin = m_RayOrigin;
    m_GrabRayDir = m_RayDir;
    pNode->SetExtFlags(pNode->GetExtFlags() | 0x10000000u);
    m_GrabPosition = pNode->GetUpdateWorldMatrix().vTran;
    m_GrabPosition.w = 0.0f;
    m_GrabScale = pNode->m_vScale;
    m_GrabRotation = pNode->m_vRotation;
    m_GrabMatrix = pNode->GetUpdateWorldMatrix();
    if (m_eSpace == VN_ROS_SPACE_WORLD && m_eTool == VN_ROS_TOOL_MOVE) IdentityRotation(m_GrabMatrix);
    VnVector4 point;
    ComputeDragDelta(m_GrabDelta, point);
}

void VnROSMouseWindow::BeginRotate()
{
    // The rotation rings' pick belongs to the drawing aids, which have none yet: no ring is
    // found, so the state stays Idle and picking goes on while the button is held.
    m_eHandle = VN_ROS_HANDLE_NONE;
    m_eState = VN_ROS_STATE_IDLE;
}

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
    if (s0 == s1 || (s0 < 0.0f) == (s1 < 0.0f)) {
        delta = m_LastDelta;
        return false;
    }
    const VnVector4 x = o + d * (1000.0f * std::fabs(s0) / (std::fabs(s0) + std::fabs(s1)));
    const VnVector4 toX = VnVector4(x.x - p.x, x.y - p.y, x.z - p.z, 0.0f);
    delta = m_eHandle == VN_ROS_HANDLE_CENTRE ? toX : m_DragAxis * toX.Dot3(m_DragAxis);
    delta.w = 0.0f;
    point = x;
    m_LastDelta = delta;
    return true;
}

void VnROSMouseWindow::DragMove()
{
    VnVector4 delta, point;
    ComputeDragDelta(delta, point);
    ApplyTranslation(m_GrabPosition + delta - m_GrabDelta);
}

void VnROSMouseWindow::ApplyTranslation(const VnVector4& target)
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode) return;
    const VnMatrix44* pLocal = pNode->GetLocalMatrix();
    const VnMatrix44& w = pNode->GetUpdateWorldMatrix();
    VnMatrix44 localInverse, parentInverse;
    pLocal->InverseAffine(localInverse);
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
    if (ControlDown()) {
        if (m_eHandle == VN_ROS_HANDLE_X || m_eHandle == VN_ROS_HANDLE_CENTRE) p.x = VnSnapToStep(p.x, 0.1f);
        if (m_eHandle == VN_ROS_HANDLE_Y || m_eHandle == VN_ROS_HANDLE_CENTRE) p.y = VnSnapToStep(p.y, 0.1f);
        if (m_eHandle == VN_ROS_HANDLE_Z || m_eHandle == VN_ROS_HANDLE_CENTRE) p.z = VnSnapToStep(p.z, 0.1f);
    }
    if (m_eSpace == VN_ROS_SPACE_OBJECT) VnTransformPoint(p, VnVector4(p.x, p.y, p.z, 1.0f), gizmo);
    const VnVector4& t = pNode->m_vTranslate;
    if (std::fabs(p.x - t.x) > 0.00001f || std::fabs(p.y - t.y) > 0.00001f || std::fabs(p.z - t.z) > 0.00001f) {
        pNode->m_vTranslate = VnVector4(p.x, p.y, p.z, 0.0f);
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
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    if (!pNode) return;
    VnVector4 delta, point;
    ComputeDragDelta(delta, point);
    const VnVector4 e = (delta - m_GrabDelta) * 0.1f;
    const float l2 = e.LengthSq3();
    float fAmount = 0.0f;
    if (l2 > 0.00001f) fAmount = l2 < 1.4210855e-14f ? 0.0f : std::sqrt(l2);
    if (e.Dot3(m_DragAxis) < 0.0f) fAmount = -fAmount;
    VnVector4 s = m_GrabScale;
    if (m_eHandle == VN_ROS_HANDLE_X) s.x += fAmount;
    if (m_eHandle == VN_ROS_HANDLE_Y) s.y += fAmount;
    if (m_eHandle == VN_ROS_HANDLE_Z) s.z += fAmount;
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
}

void VnROSMouseWindow::DragSnap()
{
    VnSgTransformNode* pNode = AsTransform(GetCurrentNode());
    VnROSManager* pRos = VnROSManager::GetInstance();
    if (!pNode || !pRos || m_eHandle == VN_ROS_HANDLE_NONE) return;
    VnVector4 delta, point;
    ComputeDragDelta(delta, point);
    const VnVector4 d = delta - m_GrabDelta;
    if (d.LengthSq3() <= 0.00001f) return;
    // Every snap goes to the surface pick; without a valid one nothing moves (an old
    // or never-made pick would put the node on a plane through the origin).
    const VnROSSurfacePick& pick = pRos->GetSurfacePick();
    if (!pick.m_bSurfacePickValid) return;
    VnVector4 target = pick.m_SurfacePoint;
    if (m_eHandle != VN_ROS_HANDLE_CENTRE) {
        if (ControlDown()) {
            // The snap along the axis onto the nearest surface asks the physics ray probe,
            // which the overlay does not reach: the grab ends without a move.
            m_eHandle = VN_ROS_HANDLE_NONE;
            return;
        }
        VnMatrix44 g;
        GetGizmoMatrix(g);
        const int k = static_cast<int>(m_eHandle) - 1;
        const VnVector4& a = g.Row(k == 0 ? 1 : 0);
        const VnVector4& b = g.Row(k == 2 ? 1 : 2);
        VnVector4 n = Cross(a, b);
        float fOffset;
        const VnVector4& s = pick.m_SurfacePoint;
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
        const float at[2] = {0.0f, H - h};
        pDebug->FillRect2D(at, W, h, bSelect ? 0x40404040u : 0x80808080u, bSelect ? 0x40404040u : 0x80808080u);
    }
    char ac[512];
    VnTypeRecord* pType = pNode->GetTypeRecord();
    std::snprintf(ac, sizeof(ac), "(%s:Uid: %s), %2.4f, %2.4f, %2.4f", pType ? pType->GetName() : "",
                  pNode->GetName() ? pNode->GetName() : "NoName", static_cast<double>(m.vTran.x),
                  static_cast<double>(m.vTran.y), static_cast<double>(m.vTran.z));
    const float afAt[3] = {g, H - h, 0.0f};
    pRos->DrawText(bSelect ? 0xFFEEEEEEu : 0xFFFFFF20u, afAt, 0, ac, -1);
    const float fLength = 0.1f * m_fGizmoScale;
    if (pDebug && bSelect) {
        pDebug->DrawAxes(m, fLength, 1, 0xFF806060u, 0xFF608060u, 0xFF606080u);
        box.DebugDraw(0xFF808080u, 1.0f);
    }
    if (pDebug && m_eTool == VN_ROS_TOOL_MOVE && (m_eState == VN_ROS_STATE_IDLE || m_eHandle == VN_ROS_HANDLE_NONE)) {
        const uint32_t c = m_eState == VN_ROS_STATE_IDLE ? 0xFFFFFF00u : 0u;
        if (c)
            pDebug->DrawAxes(m, fLength, 1, c, c, c);
        else
            pDebug->DrawAxesDefault(m, fLength, 1, nullptr);
    }
}

void VnROSMouseWindow::RunFrame()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    VnInputDevice* pMouse = pRos ? pRos->GetMouse() : nullptr;
    VnInputDevice* k = Keys();
    const bool bAlt = k && (k->IsDown(226) || k->IsDown(230));
    float x = pMouse ? pMouse->GetChannel(0) : 0.0f, y = pMouse ? pMouse->GetChannel(1) : 0.0f;
    ComputeRay(x, y);
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->Hook162();
    ReadKeysForSize();
    if (!bAlt && pMouse && pRos) {
        const uint32_t uiMode = pRos->GetInputMode();
        if (uiMode == 1 || uiMode == 0) {
            // Mode 1: the left button is the tool button; mode 0: the middle one, with the left as the other.
            const uint32_t uiTool = uiMode == 1 ? kLeftButton : kMiddleButton;
            const uint32_t uiOther = uiMode == 1 ? kRightButton : kLeftButton;
            const bool bTool = pMouse->IsDown(uiTool) != 0, bOther = pMouse->IsDown(uiOther) != 0;
            if (bTool && bOther) ClearSelection();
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
