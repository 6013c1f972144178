/*
 * Keeps the overlay editor's selection and its current index consistent, and turns one frame's key
 * state into a tool, a space and a gizmo size. The selection list, current index, edit state and
 * held handle belong together: clearing the selection or forgetting the current node resets index,
 * state and handle as one. Key reading goes through the ROS manager's keyboard and does nothing
 * when either is absent. Drawing starts with the frame's input handling, so a key press already
 * counts for what is drawn after it.
 */
#include "debugui/windows/VnROSMouseWindow.h"

#include <algorithm>

#include "debugui/VnROSManager.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"

namespace
{
// These match the USB HID keyboard usage numbers rather than ASCII codes, which is why Q is 20 and
// E is 8.
constexpr uint32_t kKeyQ = 20, kKeyW = 26, kKeyE = 8, kKeyR = 21, kKeyT = 23, kKeyC = 6, kKeyL = 15;
constexpr uint32_t kKeyMinus = 45, kKeyEquals = 46, kKeyHome = 74;
constexpr uint32_t kLeftControl = 224, kLeftShift = 225, kRightControl = 228, kRightShift = 229;
} // namespace

VnNodeBase* VnROSMouseWindow::GetCurrentNode() const
{
    // An index of -1 or one past the end gives null, so callers need to test only the pointer.
    if (m_iCurrent < 0 || static_cast<size_t>(m_iCurrent) >= m_Selection.size()) return nullptr;
    return m_Selection[static_cast<size_t>(m_iCurrent)].Get();
}

void VnROSMouseWindow::ClearSelection()
{
    m_eHandle = VN_ROS_HANDLE_NONE;
    m_eState = VN_ROS_STATE_IDLE;
    m_iCurrent = -1;
    m_Selection.clear();
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        pApp->SetSelectedNode(nullptr, 0);
        pApp->SetSelectedNode2(nullptr);
    }
    if (VnROSManager* pRos = VnROSManager::GetInstance()) pRos->GetSurfacePick().m_bSurfacePickValid = 0;
}

void VnROSMouseWindow::ForgetNode(VnNodeBase* pNode)
{
    // Read before the lists shrink, because m_iCurrent indexes the old layout. From here on the
    // node is only compared by address.
    VnNodeBase* pCurrent = GetCurrentNode();
    const auto drop = [pNode](std::vector<VnNodeRef>& list) {
        // The node is on its way out: its references are cleared without releasing a count it no longer has.
        for (VnNodeRef& r : list)
            if (r.Get() == pNode) r.Detach();
        // remove_if keeps the order of the survivors, so the index search further down can find
        // the current node at its new place.
        list.erase(std::remove_if(list.begin(), list.end(), [](const VnNodeRef& r) { return !r.Get(); }), list.end());
    };
    drop(m_Selection);
    drop(m_PickCandidates);
    if (pCurrent == pNode || m_iCurrent >= static_cast<int32_t>(m_Selection.size())) {
        m_iCurrent = -1;
        m_eState = VN_ROS_STATE_IDLE;
        m_eHandle = VN_ROS_HANDLE_NONE;
    } else if (pCurrent) {
        // Earlier entries may have gone, so the index is looked up again. With A, B, C selected
        // and B current at 1, forgetting A leaves B, C and the index becomes 0.
        for (size_t i = 0; i < m_Selection.size(); ++i)
            if (m_Selection[i].Get() == pCurrent) m_iCurrent = static_cast<int32_t>(i);
    }
}

void VnROSMouseWindow::ShowToolName()
{
    static constexpr const char* kNames[5] = {"Tool: Select", "Tool: Move", "Tool: Scale", "Tool: Rotate",
                                              "Tool: Snap"};
    if (VnROSManager* pRos = VnROSManager::GetInstance()) pRos->GetMessageLine(4).SetText(kNames[m_eTool % 5]);
}

void VnROSMouseWindow::ShowSpaceName()
{
    static constexpr const char* kNames[3] = {"Object Space", "World Space", "Camera Space"};
    if (VnROSManager* pRos = VnROSManager::GetInstance()) pRos->GetMessageLine(4).SetText(kNames[m_eSpace % 3]);
}

void VnROSMouseWindow::ReadKeys()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    VnInputDevice* pKeys = pRos ? pRos->GetKeyboard() : nullptr;
    if (!pKeys) return;
    const bool bShift = pKeys->IsDown(kLeftShift) || pKeys->IsDown(kRightShift);
    const bool bControl = pKeys->IsDown(kLeftControl) || pKeys->IsDown(kRightControl);
    // A held handle blocks the keys so that tool and space cannot change in the middle of a drag.
    if (m_eHandle != VN_ROS_HANDLE_NONE || bControl) return;
    if (!bShift) {
        // Home held puts the current transform node back to its reset pose and hands it to the application.
        if (pKeys->IsDown(kKeyHome))
            if (VnNodeBase* pCurrent = GetCurrentNode(); pCurrent && (pCurrent->GetExtFlags() & VN_EF_TRANSFORM_NODE)) {
                pCurrent->Reset();
                pCurrent->SetBaseFlagBits(VN_BF_ROS_FOCUS);
                if (VnApplication* pApp = VnGetPlatformApplication()) pApp->SetSelectedNode(pCurrent, 0);
            }
        static constexpr struct
        {
            uint32_t uiKey;
            VnROSEditTool eTool;
        } kTools[5] = {{kKeyQ, VN_ROS_TOOL_SELECT},
                       {kKeyW, VN_ROS_TOOL_MOVE},
                       {kKeyE, VN_ROS_TOOL_ROTATE},
                       {kKeyR, VN_ROS_TOOL_SCALE},
                       {kKeyT, VN_ROS_TOOL_SNAP}};
        for (const auto& t : kTools) {
            // WasPressed makes one press count once. When two tool keys are pressed in the same
            // frame, the later table entry wins.
            if (!pKeys->WasPressed(t.uiKey)) continue;
            m_eTool = t.eTool;
            if (t.eTool == VN_ROS_TOOL_SELECT) m_eState = VN_ROS_STATE_IDLE;
            ShowToolName();
        }
        // Plain keys end here, which lets W and R mean something else with Shift below.
        return;
    }
    if (pKeys->IsDown(kKeyR))
        if (VnNodeBase* pCurrent = GetCurrentNode()) pCurrent->Reset();
    if (pKeys->WasPressed(kKeyW)) {
        // From World this goes to Object; from Object or Camera it goes to World. Each branch that
        // sets the space also sets m_bObjectAxes, which is 1 only for Object.
        m_eSpace = m_eSpace == VN_ROS_SPACE_WORLD ? VN_ROS_SPACE_OBJECT : VN_ROS_SPACE_WORLD;
        m_bObjectAxes = m_eSpace == VN_ROS_SPACE_OBJECT ? 1 : 0;
        ShowSpaceName();
    }
    if (pKeys->WasPressed(kKeyC)) {
        m_eSpace = VN_ROS_SPACE_CAMERA;
        m_bObjectAxes = 0;
        ShowSpaceName();
    }
    if (pKeys->WasPressed(kKeyL)) {
        m_eSpace = VN_ROS_SPACE_OBJECT;
        m_bObjectAxes = 1;
        ShowSpaceName();
    }
}

void VnROSMouseWindow::ReadKeysForSize()
{
    VnROSManager* pRos = VnROSManager::GetInstance();
    VnInputDevice* pKeys = pRos ? pRos->GetKeyboard() : nullptr;
    if (!pKeys) return;
    if (pKeys->WasPressed(kKeyEquals)) m_fGizmoScale += 0.5f;
    // With steps of 0.5 from 1.0, the 0.51 limit allows 1.0 to 0.5 and refuses the next step, so
    // the gizmo never reaches zero size.
    if (pKeys->WasPressed(kKeyMinus) && m_fGizmoScale > 0.51f) m_fGizmoScale -= 0.5f;
}

void VnROSMouseWindow::DrawContents()
{
    RunFrame();
    DrawViewAxes();
}
