// The overlay's "VnROS: Mouse" window: the small in-game editor's state (the
// selection, the chosen tool and space, the gizmo size) and its key bindings.
// It covers the whole screen and draws the frame statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "debugui/windows/VnROSOverlayWindow.h"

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
