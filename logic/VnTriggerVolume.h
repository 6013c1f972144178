// Trigger volumes: a placed shape that watches chosen nodes move. Once a
// frame, after the transforms are final, each watched node's step from last
// frame's position to this frame's is tested against the shape in the
// authored direction; a crossing triggers the volume's target and its
// matching children, and event children report the moving node as their
// message's sender. A reverse pass does the same the other way. Watch groups
// are marker nodes through which one volume watches many nodes.
#pragma once

#include <cstdint>

#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// "Shape": bits 0-7 of the storage word.
enum VnTriggerVolumeShape : uint32_t
{
    VN_TRIGGER_SHAPE_NONE = 0,
    VN_TRIGGER_SHAPE_AABB = 1,
    VN_TRIGGER_SHAPE_DISK = 2,
    VN_TRIGGER_SHAPE_CYLINDER = 3,
    VN_TRIGGER_SHAPE_OOBB = 4,
    VN_TRIGGER_SHAPE_PLANE = 5,
    VN_TRIGGER_SHAPE_QUAD = 6,
    VN_TRIGGER_SHAPE_SPHERE = 7,
};

// "Side": bits 8-9 of the storage word.
enum VnTriggerVolumeSide : uint32_t
{
    VN_TRIGGER_SIDE_FRONT = 0,
    VN_TRIGGER_SIDE_DOUBLE = 1, // "DOUBLE (reverse N/A)"
    VN_TRIGGER_SIDE_BACK = 2,
};

// The other views of the storage word.
inline constexpr uint32_t VN_TRIGGER_SHAPE_MASK = 0xFFu;
inline constexpr uint32_t VN_TRIGGER_SIDE_SHIFT = 8;
inline constexpr uint32_t VN_TRIGGER_SIDE_MASK = 0x300u;
inline constexpr uint32_t VN_TRIGGER_CHILDREN = 1u << 10;            // "m_bChildren"
inline constexpr uint32_t VN_TRIGGER_CHILDREN_ON_REVERSE = 1u << 11; // "m_bChildrenOnReverse"
inline constexpr uint32_t VN_TRIGGER_WATCH_NODE_TYPE = 1u << 12;     // "WatchNodeType"
inline constexpr uint32_t VN_TRIGGER_WATCH_NODES_PARENT = 1u << 13;  // "WatchNodesParent"

// Extended flag: the node is never tested by trigger volumes.
inline constexpr uint32_t VN_EF_NO_TRIGGER_VOLUMES = 1u << 19;

class VnTriggerVolumeManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTriggerVolumeManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnTriggerVolumeManager* GetInstance() { return static_cast<VnTriggerVolumeManager*>(ms_pInstance); }

    // Icons and the category "AI".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void Cleanup() override;
    int Close() override;

    // The node that most recently set off a volume (counted, so that it can
    // never be read after it was deleted); null when none.
    VnNodeBase* GetLastTriggerNode() const { return m_lastTriggerNode.Get(); }
    void SetLastTriggerNode(VnNodeBase* pNode) { m_lastTriggerNode = pNode; }

private:
    VnNodeRef m_lastTriggerNode;
};

class VnDefTriggerVolumeNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefTriggerVolumeNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int ReadAttributes(VnAttribute* pElement) override;
    void Cleanup() override;
    // Draws the shape with the definition's sizes at its own matrix.
    void DebugRender() override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t GetShape() const { return m_uiStorage & VN_TRIGGER_SHAPE_MASK; }
    uint32_t GetSide() const { return (m_uiStorage & VN_TRIGGER_SIDE_MASK) >> VN_TRIGGER_SIDE_SHIFT; }

    uint32_t m_uiStorage = 0; // "Storage"
    float m_fWidth = 1.0f;    // "Width"
    float m_fHeight = 1.0f;   // "Height"
    float m_fDepth = 1.0f;    // "Depth" (no test uses it)
    float m_fRadius = 1.0f;   // "Radius"
    VnNodeRef m_nodeToWatch;  // "NodeToWatch"
};

class VnSgTriggerVolumeNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgTriggerVolumeNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Clears m_DisableUpdate so that the node is updated; 1.
    int OnInit() override;
    // Fire count 0, then the transform node's reset.
    int Reset() override;
    // Queues the node for its late update.
    void Update() override;
    // The per-frame test of the watched nodes.
    void LateUpdate() override;
    void DebugRender() override;

    // The instance's watched node when set, else the definition's.
    VnNodeBase* GetNodeToWatch() const;
    VnDefTriggerVolumeNode* GetVolumeDefinition() const;

    float m_fWidthMul = 1.0f;           // "WidthMul"
    float m_fHeightMul = 1.0f;          // "HeightMul"
    float m_fDepthMul = 1.0f;           // "DepthMul"
    float m_fRadiusMul = 1.0f;          // "RadiusMul"
    int32_t m_iFireCount = 0;           // "FireCount" (saved with the game's state)
    int32_t m_iMaxFireCount = -1;       // "MaxFireCount" (-1: no limit)
    VnNodeRef m_nodeToWatch;            // "NodeToWatch"
    VnNodeRef m_nodeToTrigger;          // "NodeToTrigger"
    VnNodeRef m_nodeToTriggerOnReverse; // "NodeToTriggerOnReverse"

private:
    // One pass: every watched node tested in the mode.
    void Watch(const VnDefTriggerVolumeNode& def, VnNodeBase* pTarget, uint32_t uiMode, bool bChildren,
               const char* pcTag);
    void Test(const VnDefTriggerVolumeNode& def, VnNodeBase* pNode, VnNodeBase* pTarget, uint32_t uiMode,
              bool bChildren, const char* pcTag);
    // The shape's crossing test of the segment; false for a shape without one.
    bool Crosses(const VnDefTriggerVolumeNode& def, const VnMatrix44& m, const VnVector4& a, const VnVector4& b,
                 bool bBothWays);
    // Once per node: a shape that needs a size was given none (or a negative
    // one), or the shape has no crossing test.
    bool m_bNeverFiresReported = false;
};

class VnSgTriggerWatchGroupNode;

class VnDefTriggerWatchGroupNode : public VnDefInstanceOf<VnSgTriggerWatchGroupNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefTriggerWatchGroupNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgTriggerWatchGroupNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgTriggerWatchGroupNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};
