/*
 * Fires triggers when a watched node's movement crosses a shape placed in the world. A definition
 * holds the shape, its sizes, the side and the option bits in one storage word; each instance adds
 * multipliers, a fire count and its own node references. Update queues the instance, LateUpdate
 * runs a forward and a reverse pass, Watch picks the nodes to look at, and Test compares a node's
 * last two positions through Crosses before it triggers children and target. The manager remembers
 * the node that fired last, and the debug drawing outlines the shapes with the same sizes.
 */
#include "logic/VnTriggerVolume.h"

#include <cmath>
#include <strings.h>
#include <vector>

#include "core/log/VnLog.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnEventNodes.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnTriggerShapes.h"

namespace
{
const char* const kTriggerIcon = "Icons/VnTriggerNode.bmp";
// Indexed by the shape value, both for the editor's choices and for the log lines in Crosses, so
// the order must follow the VN_TRIGGER_SHAPE_ values.
const char* const s_apcShapes[] = {"NONE", "AABB", "DISK", "CYLINDER", "OOBB", "PLANE", "QUAD", "SPHERE"};
// "DOUBLE" has no reverse because its one pass already takes crossings both ways; LateUpdate
// returns before the reverse pass for it.
const char* const s_apcSides[] = {"FRONT", "DOUBLE (reverse N/A)", "BACK"};
constexpr uint32_t kWatchColour = 0xFF00FFFFu;
constexpr uint32_t kTargetColour = 0xFFFF8000u;
constexpr uint32_t kShapeColour = 0xFFFFFF00u;

// Test modes: 0 forward one way, 2 backward one way, others both ways.
constexpr uint32_t kModeForward = 0;
constexpr uint32_t kModeBackward = 2;

// By the type records' derivation bits: cheaper than a dynamic cast in the
// per-frame test.
VnSgTransformNode* AsTransform(VnNodeBase* pNode)
{
    // The type test comes before the static_cast, which checks nothing itself. Null gives null, so
    // DebugRender can hand over unset references.
    return pNode && pNode->IsKindOf(VnSgTransformNode::ms_pTypeRecord) ? static_cast<VnSgTransformNode*>(pNode)
                                                                       : nullptr;
}

// The shape's outline as a line list, for the debug drawing.
void DrawShape(uint32_t uiShape, const VnMatrix44& m, float fWidth, float fHeight, float fRadius)
{
    // Points are taken in pairs, each pair one line: a circle adds 32 points, a rectangle 8.
    std::vector<VnVector4> lines;
    // The circle lies in the plane of u and v. These are matrix rows, so any scale in them
    // stretches the outline too. The last segment (i = 15) ends at the full turn and closes the
    // ring.
    auto circle = [&](const VnVector4& u, const VnVector4& v) {
        constexpr int kSegments = 16;
        for (int i = 0; i < kSegments; ++i) {
            const float a0 = VN_TWO_PI * static_cast<float>(i) / kSegments;
            const float a1 = VN_TWO_PI * static_cast<float>(i + 1) / kSegments;
            lines.push_back(m.vTran + u * (std::cos(a0) * fRadius) + v * (std::sin(a0) * fRadius));
            lines.push_back(m.vTran + u * (std::cos(a1) * fRadius) + v * (std::sin(a1) * fRadius));
        }
    };
    // w and h reach from the centre to each side, as the half sizes in VnTriggerShapes::Quad do: a
    // width of 2 along a unit row draws an edge 4 long.
    auto rectangle = [&](float w, float h) {
        const VnVector4 c[4] = {m.vTran + m.vRowX * w + m.vRowY * h, m.vTran - m.vRowX * w + m.vRowY * h,
                                m.vTran - m.vRowX * w - m.vRowY * h, m.vTran + m.vRowX * w - m.vRowY * h};
        for (int i = 0; i < 4; ++i) {
            lines.push_back(c[i]);
            // The modulo joins the last corner to the first: i = 3 gives c[0].
            lines.push_back(c[(i + 1) % 4]);
        }
    };
    switch (uiShape) {
    case VN_TRIGGER_SHAPE_DISK:
        circle(m.vRowX, m.vRowY);
        break;
    // Three rings, one in each pair of axes, stand for the ball.
    case VN_TRIGGER_SHAPE_SPHERE:
        circle(m.vRowX, m.vRowY);
        circle(m.vRowY, m.vRowZ);
        circle(m.vRowZ, m.vRowX);
        break;
    case VN_TRIGGER_SHAPE_QUAD:
        rectangle(fWidth, fHeight);
        break;
    // The plane's crossing test has no edges, so this square only marks where the plane lies and
    // which way it is turned.
    case VN_TRIGGER_SHAPE_PLANE:
        rectangle(100.0f, 100.0f);
        break;
    case VN_TRIGGER_SHAPE_CYLINDER: {
        const VnMatrix44 base = m;
        circle(base.vRowX, base.vRowZ);
        break;
    }
    // The other shapes have no outline, and nothing is sent to the drawer.
    default:
        return;
    }
    VnSeams::DebugLines().DrawLineListColour(kShapeColour, lines.data(), static_cast<uint32_t>(lines.size()));
}
} // namespace

// --- manager --------------------------------------------------------------

void VnTriggerVolumeManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTriggerIcon);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("AI");
}

int VnTriggerVolumeManager::Reset()
{
    // Reset, Cleanup and Close each drop this reference before the base does its part, so the
    // manager does not hold on to the node that fired last.
    m_lastTriggerNode.Release();
    return VnManagerBase::Reset();
}

void VnTriggerVolumeManager::Cleanup()
{
    m_lastTriggerNode.Release();
    VnManagerBase::Cleanup();
}

int VnTriggerVolumeManager::Close()
{
    m_lastTriggerNode.Release();
    return VnManagerBase::Close();
}

// --- definition -----------------------------------------------------------

void VnDefTriggerVolumeNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTriggerIcon);
    // The icons are set before this test, the members only when the table is this type's own.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) VnLogic::AddCreateItem(pMenu->AddSubMenu("Add Event"), "Add Event", VN_CLASSID("VEvD"));
    VnLogic::AddGroup(pTable, "Volume Shape");
    // The whole word is one hidden member. "Shape", "Side" and the bit members below are transient
    // views of the same word, so a change to one of them changes "Storage".
    VnLogic::AddMember(pTable, "Storage", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiStorage);
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "Shape", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                                           &m_uiStorage, -1, VN_TRIGGER_SHAPE_MASK),
                        s_apcShapes, 8);
    VnLogic::AddGroup(pTable, "Parameters");
    VnLogic::AddMember(pTable, "Width", VN_ATTR_FLOAT, &m_fWidth);
    VnLogic::AddMember(pTable, "Height", VN_ATTR_FLOAT, &m_fHeight);
    VnLogic::AddMember(pTable, "Depth", VN_ATTR_FLOAT, &m_fDepth);
    VnLogic::AddMember(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
    VnLogic::AddGroup(pTable, "Activation Direction");
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "Side", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                                           &m_uiStorage, -1, VN_TRIGGER_SIDE_MASK),
                        s_apcSides, 3);
    VnLogic::AddGroup(pTable, "Trigger Children");
    // The bit numbers 10 to 13 here must name the same bits as the VN_TRIGGER_ masks read by
    // LateUpdate, Watch and Test; bit 10, for instance, is mask 0x400.
    VnLogic::AddMember(pTable, "m_bChildren", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiStorage,
                       10);
    VnLogic::AddMember(pTable, "m_bChildrenOnReverse", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiStorage, 11);
    VnLogic::AddGroup(pTable, "Watch Node");
    VnLogic::AddMember(pTable, "NodeToWatch", VN_ATTR_NODEREF, &m_nodeToWatch);
    VnLogic::AddMember(pTable, "WatchNodeType", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiStorage,
                       12);
    VnLogic::AddMember(pTable, "WatchNodesParent", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiStorage, 13);
}

int VnDefTriggerVolumeNode::ReadAttributes(VnAttribute* pElement)
{
    const int iResult = VnDefTransformNode::ReadAttributes(pElement);
    // Called whatever the base read returned; the caller still gets the base's result.
    OnChanged(nullptr);
    return iResult;
}

void VnDefTriggerVolumeNode::Cleanup()
{
    m_nodeToWatch.Release();
    VnDefTransformNode::Cleanup();
}

void VnDefTriggerVolumeNode::DebugRender()
{
    // A definition is drawn by its local matrix and its plain sizes; the multipliers exist on
    // instances only.
    if (const VnMatrix44* pMatrix = GetLocalMatrix()) DrawShape(GetShape(), *pMatrix, m_fWidth, m_fHeight, m_fRadius);
}

int VnDefTriggerVolumeNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                           VnSgNode* pParent, int iCreateChildren)
{
    VnSgTriggerVolumeNode* pInstance =
        VnMakeInstance<VnSgTriggerVolumeNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    // The instance starts with the definition's watched node and may be given another. Clearing
    // the instance's reference does not stop the watching: Watch then falls back to the
    // definition's. Sizes and option bits are not copied but read from the definition at each
    // test.
    pInstance->m_nodeToWatch = m_nodeToWatch.Get();
    pInstance->SetExtFlagBits(VN_EF_TRANSFORM_NOTIFY);
    pInstance->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    return 1;
}

// --- instance -------------------------------------------------------------

void VnSgTriggerVolumeNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTriggerIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Parameter Modifiers");
    VnLogic::AddMember(pTable, "WidthMul", VN_ATTR_FLOAT, &m_fWidthMul);
    VnLogic::AddMember(pTable, "HeightMul", VN_ATTR_FLOAT, &m_fHeightMul);
    VnLogic::AddMember(pTable, "DepthMul", VN_ATTR_FLOAT, &m_fDepthMul);
    VnLogic::AddMember(pTable, "RadiusMul", VN_ATTR_FLOAT, &m_fRadiusMul);
    VnLogic::AddMember(pTable, "FireCount", VN_ATTR_INT32 | VN_ATTR_TRANSIENT | VN_ATTR_STATE, &m_iFireCount);
    // -1 means no limit. 0 stops the volume from firing at all, since the count 0 already reaches
    // it.
    VnLogic::AddMember(pTable, "MaxFireCount", VN_ATTR_INT32, &m_iMaxFireCount);
    VnLogic::AddMember(pTable, "NodeToWatch", VN_ATTR_NODEREF, &m_nodeToWatch);
    VnLogic::AddMember(pTable, "NodeToTrigger", VN_ATTR_NODEREF, &m_nodeToTrigger);
    VnLogic::AddMember(pTable, "NodeToTriggerOnReverse", VN_ATTR_NODEREF, &m_nodeToTriggerOnReverse);
}

void VnSgTriggerVolumeNode::Cleanup()
{
    m_nodeToWatch.Release();
    m_nodeToTrigger.Release();
    m_nodeToTriggerOnReverse.Release();
    VnSgTransformNode::Cleanup();
}

int VnSgTriggerVolumeNode::OnInit()
{
    ClearExtFlagBits(VN_EF_DISABLE_UPDATE);
    return 1;
}

int VnSgTriggerVolumeNode::Reset()
{
    // A volume that had reached its limit can fire again. The mark that the never-fires message
    // was logged stays set.
    m_iFireCount = 0;
    return VnSgTransformNode::Reset();
}

// Makes no test itself: it puts the volume on the late-update list, and the crossing tests are in
// LateUpdate. The disable flag is cleared here as well as in OnInit, so one set in between does
// not last past this call.
void VnSgTriggerVolumeNode::Update()
{
    ClearExtFlagBits(VN_EF_DISABLE_UPDATE);
    VnSeams::Windows().AppendLateUpdate(this);
}

// Null when there is no definition or it is of another kind; callers must check before reading
// sizes or bits.
VnDefTriggerVolumeNode* VnSgTriggerVolumeNode::GetVolumeDefinition() const
{
    VnDefNode* pDefinition = GetDefinition();
    return pDefinition && pDefinition->IsKindOf(VnDefTriggerVolumeNode::ms_pTypeRecord)
               ? static_cast<VnDefTriggerVolumeNode*>(pDefinition)
               : nullptr;
}

VnNodeBase* VnSgTriggerVolumeNode::GetNodeToWatch() const
{
    // The same order of choice as in Watch: the instance's own reference first, then the
    // definition's.
    if (m_nodeToWatch) return m_nodeToWatch.Get();
    const VnDefTriggerVolumeNode* pDefinition = GetVolumeDefinition();
    return pDefinition ? pDefinition->m_nodeToWatch.Get() : nullptr;
}

// The fire limit stops whole frames, not single crossings: with a limit of 1 and a count of 0,
// three watched nodes crossing in one frame all fire and leave the count at 3.
void VnSgTriggerVolumeNode::LateUpdate()
{
    // Stays set when the volume is disabled or has used up its fires; a volume that goes on to the
    // tests swaps it for the PREV flag below.
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    if (!(GetBaseFlags() & VN_BF_ENABLED)) return;
    // The limit is looked at once a frame, before both passes.
    if (m_iMaxFireCount != -1 && m_iFireCount >= m_iMaxFireCount) return;
    ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED_PREV);
    const VnDefTriggerVolumeNode* pDefinition = GetVolumeDefinition();
    if (!pDefinition) return;
    // Held while the passes run: a target's trigger may drop the last other
    // reference to this volume or its definition.
    const VnNodeRef definition(const_cast<VnDefTriggerVolumeNode*>(pDefinition));
    // Bits and side are copied before the first pass, so a trigger that changes the definition
    // does not alter which passes run this frame.
    const uint32_t uiStorage = pDefinition->m_uiStorage;
    const uint32_t uiSide = pDefinition->GetSide();
    // With neither a target nor the children option the pass is skipped, so crossings are not
    // counted either.
    if (m_nodeToTrigger || (uiStorage & VN_TRIGGER_CHILDREN))
        Watch(*pDefinition, m_nodeToTrigger.Get(), uiSide, (uiStorage & VN_TRIGGER_CHILDREN) != 0, "NoTag");
    if (uiSide == VN_TRIGGER_SIDE_DOUBLE) return;
    if (m_nodeToTriggerOnReverse || (uiStorage & VN_TRIGGER_CHILDREN_ON_REVERSE)) {
        // The reverse pass looks the other way: a front volume is tested backward, a back volume
        // forward.
        const uint32_t uiMode = uiSide == VN_TRIGGER_SIDE_FRONT  ? kModeBackward
                                : uiSide == VN_TRIGGER_SIDE_BACK ? kModeForward
                                                                 : uiSide;
        Watch(*pDefinition, m_nodeToTriggerOnReverse.Get(), uiMode, (uiStorage & VN_TRIGGER_CHILDREN_ON_REVERSE) != 0,
              "OnReverse");
    }
}

// Turns the watched reference into the nodes to test. A watched instance without the by-type bit
// is tested alone. A watched definition stands for its instances, or by type for the instances of
// definitions of its kind. A watched instance by type stands for the live nodes of its kind in its
// manager's list.
void VnSgTriggerVolumeNode::Watch(const VnDefTriggerVolumeNode& def, VnNodeBase* pTarget, uint32_t uiMode,
                                  bool bChildren, const char* pcTag)
{
    VnNodeBase* pWatched = m_nodeToWatch ? m_nodeToWatch.Get() : def.m_nodeToWatch.Get();
    if (!pWatched) return;
    const bool bByType = (def.m_uiStorage & VN_TRIGGER_WATCH_NODE_TYPE) != 0;
    // Definitions and instances are told apart by the manager list they join.
    const bool bDefinition = pWatched->GetDefListLink() != nullptr;
    if (!bDefinition && !pWatched->GetSgListLink()) return;
    VnDefNode* pWatchedDef = bDefinition ? static_cast<VnDefNode*>(pWatched) : nullptr;
    if (!bDefinition && !bByType) {
        Test(def, pWatched, pTarget, uiMode, bChildren, pcTag);
        return;
    }
    VnManagerBase* pManager = pWatched->GetManager();
    if (!pManager) return;
    // The candidates are counted before any is tested: a target's trigger
    // may change the manager's list or delete nodes of it.
    std::vector<VnNodeRef> candidates;
    {
        // The lock covers only the gathering. Its block ends before the first Test, so triggers
        // run without the list locked.
        VnSpinLockGuard lock(pManager->GetListLock());
        for (VnNodeBase* pNode = pManager->GetFirstSgNode(); pNode; pNode = VnManagerBase::NextSg(pNode)) {
            if (!pNode->IsLive()) continue;
            if (pWatchedDef) {
                const VnDefNode* pDefinition = static_cast<VnSgNode*>(pNode)->GetDefinition();
                if (!pDefinition) continue;
                // By type, a definition of a derived kind matches too; otherwise it must be the
                // very same definition.
                if (bByType ? !pDefinition->IsKindOf(pWatchedDef->GetTypeRecord()) : pDefinition != pWatchedDef)
                    continue;
            } else if (!pNode->IsKindOf(pWatched->GetTypeRecord())) {
                continue;
            }
            candidates.emplace_back(pNode);
        }
    }
    // The references in the vector keep the candidates until the loop is done. A node that a
    // trigger adds to the list is not tested in this pass.
    for (const VnNodeRef& candidate : candidates) Test(def, candidate.Get(), pTarget, uiMode, bChildren, pcTag);
}

bool VnSgTriggerVolumeNode::Crosses(const VnDefTriggerVolumeNode& def, const VnMatrix44& m, const VnVector4& a,
                                    const VnVector4& b, bool bBothWays)
{
    const VnDefTriggerVolumeNode* pDefinition = &def;
    const uint32_t uiShape = pDefinition->GetShape();
    // The multipliers scale the definition's sizes for this instance alone: a radius of 5 with a
    // multiplier of 0.5 tests a sphere of 2.5.
    const float fRadius = pDefinition->m_fRadius * m_fRadiusMul;
    const float fWidth = pDefinition->m_fWidth * m_fWidthMul;
    const float fHeight = pDefinition->m_fHeight * m_fHeightMul;
    // A shape with an empty (or negative, or undefined) size can never be
    // crossed, and "AABB", "OOBB" and "CYLINDER" have no crossing test: the
    // author hears of it once.
    bool bSized = true;
    if (uiShape == VN_TRIGGER_SHAPE_DISK || uiShape == VN_TRIGGER_SHAPE_SPHERE) bSized = fRadius > 0.0f;
    if (uiShape == VN_TRIGGER_SHAPE_QUAD) bSized = fWidth > 0.0f && fHeight > 0.0f;
    // "NONE" is not among these, so it passes on to the switch and gives false there without a log
    // line.
    const bool bTested =
        uiShape != VN_TRIGGER_SHAPE_AABB && uiShape != VN_TRIGGER_SHAPE_OOBB && uiShape != VN_TRIGGER_SHAPE_CYLINDER;
    if (!bSized || !bTested) {
        // The flag only silences the log. The size is worked out anew on each call, so a volume
        // whose multiplier later rises above 0 starts to fire.
        if (!m_bNeverFiresReported) {
            m_bNeverFiresReported = true;
            if (!bTested)
                VnLog("Trigger volume: a %s has no crossing test and never fires (%s)\n", s_apcShapes[uiShape],
                      GetNameOrNoName());
            else
                VnLog("Trigger volume: a %s needs a size above 0 and never fires (%s)\n", s_apcShapes[uiShape],
                      GetNameOrNoName());
        }
        return false;
    }
    switch (uiShape) {
    case VN_TRIGGER_SHAPE_PLANE:
        return VnTriggerShapes::Plane(m, a, b, bBothWays);
    case VN_TRIGGER_SHAPE_DISK:
        return VnTriggerShapes::Disk(m, fRadius, a, b, bBothWays);
    case VN_TRIGGER_SHAPE_QUAD:
        return VnTriggerShapes::Quad(m, fWidth, fHeight, a, b, bBothWays);
    case VN_TRIGGER_SHAPE_SPHERE:
        return VnTriggerShapes::Sphere(m, fRadius, a, b, bBothWays);
    default:
        // "NONE", "AABB", "OOBB" and "CYLINDER" have no crossing test.
        return false;
    }
}

// Decides whether one node crossed and, if so, fires. The node must be enabled, and with the
// parent option its parent takes its place. What is left must be an enabled, actively updating
// transform node that has not opted out and is not itself a trigger volume.
void VnSgTriggerVolumeNode::Test(const VnDefTriggerVolumeNode& def, VnNodeBase* pNode, VnNodeBase* pTarget,
                                 uint32_t uiMode, bool bChildren, const char* pcTag)
{
    if (!(pNode->GetBaseFlags() & VN_BF_ENABLED)) return;
    if (def.m_uiStorage & VN_TRIGGER_WATCH_NODES_PARENT) {
        // Only nodes on the instance list are cast and asked for a parent; a node without one ends
        // the test.
        pNode = pNode->GetSgListLink() ? static_cast<VnSgNode*>(pNode)->GetParent() : nullptr;
        if (!pNode) return;
    }
    VnSgTransformNode* pMoving = AsTransform(pNode);
    if (!pMoving || (pMoving->GetExtFlags() & VN_EF_NO_TRIGGER_VOLUMES) || pMoving == this ||
        !pMoving->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE) || pMoving->IsKindOf(ms_pTypeRecord))
        return;

    // The exclusive or with 1 picks the other matrix of the pair: 0 gives 1 and 1 gives 0. Both
    // positions are tested against the volume's current matrix, so a node that stands still makes
    // no crossing even if the volume moves over it.
    const uint32_t uiThis = VnApplicationBase::GetUpdateIndex();
    const VnVector4& previous = pMoving->GetWorldMatrix(uiThis ^ 1u).vTran;
    const VnVector4& current = pMoving->GetWorldMatrix(uiThis).vTran;
    const VnMatrix44& m = GetWorldMatrix(uiThis);
    // Backward swaps the ends of the segment and keeps the one-way test. A node going from
    // distance -1 to +1 of a plane starts behind, so forward gives false; swapped, it runs from +1
    // to -1 and fires. For a sphere, forward catches entering and backward catches leaving.
    const bool bCrossed = uiMode == kModeForward    ? Crosses(def, m, previous, current, false)
                          : uiMode == kModeBackward ? Crosses(def, m, current, previous, false)
                                                    : Crosses(def, m, previous, current, true);
    if (!bCrossed) return;

    // The triggers below may drop the last other references to this volume
    // or to the moving node.
    const VnNodeRef self(this);
    const VnNodeRef moving(pMoving);
    // Counts crossings, not triggered nodes: one crossing that triggers four children and a target
    // adds 1.
    ++m_iFireCount;
    // Set before anything is triggered, so the triggered nodes can already ask the manager which
    // node fired.
    if (VnTriggerVolumeManager* pManager = VnTriggerVolumeManager::GetInstance()) pManager->SetLastTriggerNode(pMoving);
    if (bChildren) {
        for (VnTNodeRef<VnSgNode> child(GetFirstChild()); child;) {
            // The next sibling is taken and held before the trigger runs, because the trigger may
            // remove this child from the list.
            VnTNodeRef<VnSgNode> next(child->GetNextSibling());
            // The forward pass asks for "NoTag", the reverse pass for "OnReverse"; letter case
            // does not matter.
            if (strcasecmp(child->GetTagOrNoTag(), pcTag) == 0) {
                // The source must be set before Trigger, so that the event knows the moving node
                // while it runs.
                if (auto* pEvent = VnNodeAs<VnSgEventNode>(child.Get())) pEvent->SetSource(pMoving);
                child->Trigger();
            }
            child = next;
        }
    }
    if (pTarget) pTarget->Trigger();
}

void VnSgTriggerVolumeNode::DebugRender()
{
    const VnDefTriggerVolumeNode* pDefinition = GetVolumeDefinition();
    if (!pDefinition) return;
    const VnMatrix44& m = GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    // The sizes are scaled as in Crosses, so the outline shows what is tested. The matrix is the
    // render one, while the tests use the update one.
    DrawShape(pDefinition->GetShape(), m, pDefinition->m_fWidth * m_fWidthMul, pDefinition->m_fHeight * m_fHeightMul,
              pDefinition->m_fRadius * m_fRadiusMul);
    // Draws a line from the volume's centre to the other node; an unset reference or a node
    // without a transform draws nothing.
    auto link = [&](VnNodeBase* pNode, uint32_t uiColour) {
        VnSgTransformNode* pOther = AsTransform(pNode);
        if (!pOther) return;
        const VnVector4 line[2] = {m.vTran, pOther->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran};
        VnSeams::DebugLines().DrawLineListColour(uiColour, line, 2);
    };
    link(GetNodeToWatch(), kWatchColour);
    link(m_nodeToTrigger.Get(), kTargetColour);
    link(m_nodeToTriggerOnReverse.Get(), kTargetColour);
}

// --- watch groups ---------------------------------------------------------

void VnDefTriggerWatchGroupNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    // Only the icons are set for the group types; no members are added to the table.
    VnLogic::SetIcons(ms_pTypeRecord, kTriggerIcon);
}

void VnSgTriggerWatchGroupNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTriggerIcon);
}
