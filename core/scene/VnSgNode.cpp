/*
 * Implements the runtime scene tree: linking, the update, render and transform walks, resets and
 * local time. Nodes are joined by counted parent, first-child and sibling references, and a node
 * without a previous sibling heads its chain. The update, render, reset and post-load walks go on
 * to the siblings only from that head. An update visits the children before the node itself and
 * queues transform nodes with the frame service, while a render draws the node before its
 * children. Base flags decide which nodes take part, and a reset restores them from
 * m_uiResetFlags.
 */
#include "core/scene/VnSgNode.h"
#include "core/containers/VnTreeLinks.h"

#include <cstdio>
#include <utility>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"

VN_IMPLEMENT_TYPE(VnSgNode)

namespace
{
// The update walk's current context node, the update thread's own: area
// subtrees update as parallel jobs.
thread_local VnSgNode* g_pUpdateContextNode = nullptr;

const VnMatrix44 g_identity = VnMatrix44::MakeIdentity();

// The base flags an instance takes from its definition: all but Seralise and CreationFromFile.
constexpr uint32_t VN_DEF_TO_INSTANCE_FLAGS = 0x7F7FFFFFu;
// SyncDataFromDef takes these three bits from the definition alone, so an instance cannot keep one
// that its definition has cleared.
constexpr uint32_t VN_ACTIVE_BITS = VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE;
// Answer bit of an update filter that lets the node update.
constexpr uint32_t VN_FILTER_UPDATE = 0x100u;

// The clock time: whole seconds plus the fraction.
float GetClockTime()
{
    uint32_t uiSeconds = 0;
    float fFraction = 0.0f;
    VnSeams::Time().GetTime(uiSeconds, fFraction);
    return static_cast<float>(uiSeconds) + fFraction;
}
} // namespace

float VnGetFrameDeltaTime() { return VnSeams::Frame().GetFrameDeltaTime(); }

VnSgNode* VnGetUpdateContextNode() { return g_pUpdateContextNode; }
// Returns the previous context so that a caller can put it back when its own walk ends.
VnSgNode* VnSetUpdateContextNode(VnSgNode* pNode) { return std::exchange(g_pUpdateContextNode, pNode); }

VnSgNode::VnSgNode() = default;

VnSgNode::~VnSgNode()
{
    m_timeStamp = nullptr;
    m_preUpdateListener.Release();
    m_postUpdateListener.Release();
    m_preRenderListener.Release();
    m_postRenderListener.Release();
    m_changeListener.Release();
    m_selectionListener.Release();
    m_nextSibling.Release();
    m_prevSibling.Release();
    m_firstChild.Release();
    m_parent.Release();
    m_definition.Release();
}

void VnSgNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    const VnAttributeType group(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT);
    // A button has no storage of its own. It carries a node command message whose id is what
    // OnMessage switches on.
    auto addButton = [&](const char* pcName, uint32_t uiId, uint32_t uiExtra = 0) {
        const VnMessage message(1, VN_MSG_NODE_COMMAND, uiId);
        pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT | uiExtra), nullptr,
                                         1, -1, 0xFFFFFFFFu, &message));
    };

    addButton("Sync Data From Def", VN_CMD_SYNC_DATA_FROM_DEF);
    pTable->AddChild(VnAttributeDesc("Association", group, nullptr));
    addButton("Connect", VN_CMD_CONNECT, VN_ATTR_READONLY);
    pTable->AddChild(VnAttributeDesc("Display Definition Node Properties", group, nullptr));
    addButton("Goto Definition", VN_CMD_GOTO_DEFINITION);
    pTable->AddChild(VnAttributeDesc("Commit Preview Modifications State", group, nullptr));
    addButton("Commit Base Flags", VN_CMD_COMMIT_BASE_FLAGS);
    addButton("Commit Transform", VN_CMD_COMMIT_TRANSFORM);
    addButton("Commit Full State", VN_CMD_COMMIT_FULL_STATE);

    pTable->AddChild(VnAttributeDesc("Time", group, nullptr));
    pTable->AddChild(VnAttributeDesc("LocalTime", VnAttributeType(VN_ATTR_FLOAT), &m_fLocalTime));
    pTable->AddChild(VnAttributeDesc("LocalTimeScale", VnAttributeType(VN_ATTR_FLOAT), &m_fLocalTimeScale));
    VnAttribute* pFrame = pTable->AddChild(VnAttributeDesc(
        "TimeFrame", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &m_uiTimeWord, 1, -1, VN_TIMEFRAME_MASK));
    static const char* const s_apcFrames[] = {
        "LOCAL", "GLOBAL", "PARENT", "PARENT_PLUS_LOCAL", "GLOBAL_PLUS_LOCAL", "GLOBAL_PLUS_PARENT_PLUS_LOCAL"};
    for (const char* pcFrame : s_apcFrames) pFrame->GetValueNames().Add(VnString(pcFrame));
    pTable->AddChild(VnAttributeDesc("TimeStamp", VnAttributeType(VN_ATTR_STRING | VN_ATTR_READONLY), &m_timeStamp));
    pTable->AddChild(VnAttributeDesc("m_uiSgFlags", VnAttributeType(VN_ATTR_UINT32), &m_uiSgFlags));
}

void VnSgNode::Cleanup()
{
    // The instance list is reached through the definition, so the node leaves it before the
    // reference is dropped. The IndexOf test covers a node that was never listed.
    if (VnDefNode* pDefinition = m_definition.Get()) {
        Vn_TArray<VnSgNode*>& aInstances = pDefinition->GetInstances();
        if (aInstances.IndexOf(this) >= 0) {
            aInstances.RemoveFast(this);
            if (aInstances.IsEmpty()) aInstances.RemoveAll();
        }
    }
    // This must stay last: it may release the last count on the definition, and aInstances refers
    // to an array inside it.
    SetDefinition(nullptr);
}

// Runs at the start of each update visit and also on Reset and Unlink, so what the lists hold
// lasts at most until the node's next update visit.
void VnSgNode::ClearFrameLists()
{
    // Count 0; the storage stays for the next frame.
    m_aListA.SetSize(0);
    m_aListB.SetSize(0);
}

int VnSgNode::Unlink(int iRecursive, int iFlag)
{
    // The tree may hold the last counts on this node.
    VnTNodeRef<VnSgNode> self(this);

    // OnDetach runs before the splice, so an override still sees the node's parent and siblings.
    if (iFlag == 1) OnDetach();
    ClearFrameLists();

    VnTreeSpliceOut(*this);

    // With iRecursive the whole subtree is taken apart node by node. Without it the children stay
    // attached below this node, and a non-zero iFlag only sends them OnDetach. Unlink(0, 2), for
    // example, notifies the subtree but not this node, whose own call needs iFlag == 1.
    if (iRecursive) {
        VnTNodeRef<VnSgNode> child(m_firstChild);
        while (child) {
            // The next sibling is fetched and held first, because Unlink splices the child out of
            // the chain.
            VnTNodeRef<VnSgNode> following(child->m_nextSibling);
            child->Unlink(iRecursive, iFlag);
            child = following;
        }
    } else if (iFlag && m_firstChild) {
        VnTNodeRef<VnSgNode> child(m_firstChild);
        child->OnDetachTree();
    }

    m_uiSgFlags &= ~VN_SGF_LINKED;
    return 1;
}

int VnSgNode::OnInit() { return 1; }

void VnSgNode::SyncDataFromDef()
{
    VnDefNode* pDefinition = m_definition.Get();
    if (!pDefinition) return;
    // The mask 0x7F7FFFFF drops bits 31 and 23 of the definition's flags. The result also becomes
    // the state that Reset returns to.
    m_uiResetFlags = pDefinition->GetBaseFlags() & VN_DEF_TO_INSTANCE_FLAGS;
    // Apart from the three active bits, flags already set on the instance survive. An instance
    // that is paused stays paused even if its definition is not.
    SetBaseFlags(m_uiResetFlags | (GetBaseFlags() & ~VN_ACTIVE_BITS));
    ClearExtFlagBits(VN_EF_INHERITED_MASK);
    // Set after the clear above, so it stands whatever the inherited mask covers.
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
}

int VnSgNode::Reset()
{
    ClearFrameLists();
    m_fLocalTime = 0.0f;
    // The whole flag word is replaced, so flag changes made since the last sync or commit are
    // lost. The pending bit keeps RenderStep from calling Render until an update walk has run
    // PostReset and cleared it.
    SetBaseFlags(m_uiResetFlags | VN_BF_RESET_PENDING);
    return 1;
}

int VnSgNode::CommitBaseFlags()
{
    // The debug-render bit is left out, so a later Reset switches debug drawing off.
    m_uiResetFlags = GetBaseFlags() & ~VN_BF_ACTIVE_DEBUG_RENDER;
    return 1;
}

void VnSgNode::OnChanged(VnNodeBase*)
{
    if (m_changeListener) m_changeListener->OnChanged(this);
}

void VnSgNode::OnSelected(VnNodeBase*)
{
    if (m_selectionListener) m_selectionListener->OnSelected(this);
}

void VnSgNode::OnMessage(VnMessage& message)
{
    // Only messages without a handler are treated as commands here. Apart from a refused Connect,
    // every message then goes on to the base class, handled or not.
    if (message.GetKind() == VN_MSG_NODE_COMMAND && !message.GetHandler()) {
        switch (message.GetId()) {
        case VN_CMD_GOTO_DEFINITION:
            if (VnApplicationBase* pApp = VnGetApplication()) pApp->SetSelectedNode(m_definition.Get(), 0);
            break;
        case VN_CMD_COMMIT_BASE_FLAGS:
            CommitBaseFlags();
            break;
        case VN_CMD_COMMIT_TRANSFORM:
            CommitTransform();
            break;
        case VN_CMD_COMMIT_FULL_STATE:
            CommitFullState();
            break;
        case VN_CMD_CONNECT: {
            VnApplicationBase* pApp = VnGetApplication();
            // A missing application counts as state 1, so Connect stops here. Only states 0 and 3
            // let it through to the base class.
            const uint32_t uiState = pApp ? pApp->GetState() : 1;
            if (uiState != 0 && uiState != 3) return;
            break;
        }
        default:
            break;
        }
    }
    VnNodeBase::OnMessage(message);
}

// ---------------------------------------------------------------------------
// Tree operations

void VnSgNode::SetParent(VnSgNode* pParent) { m_parent = pParent; }

void VnSgNode::AddChildFirst(VnSgNode* pChild)
{
    // A null child, the node itself and a child that already has a parent are ignored without any
    // report, so a node must be unlinked before it can move.
    if (!pChild || pChild == this || pChild->m_parent) return;
    // The child takes its reference to the old head before m_firstChild is overwritten; otherwise
    // the old chain could lose its last count. The child's m_prevSibling is not written and must
    // already be null, since the walks recognise the head by it.
    pChild->m_nextSibling = m_firstChild;
    if (m_firstChild) m_firstChild->m_prevSibling = pChild;
    m_firstChild = pChild;
    pChild->SetParent(this);
    pChild->m_uiSgFlags |= VN_SGF_LINKED;
}

void VnSgNode::AddChild(VnSgNode* pChild)
{
    if (!pChild || pChild == this || pChild->m_parent) return;
    // The hint is kept between calls, and the child it names may have moved to another parent
    // since. Such a hint is dropped before the append uses it.
    if (m_pLastChildHint && m_pLastChildHint->m_parent.Get() != this) m_pLastChildHint = nullptr;
    VnAppendSibling(m_firstChild, pChild, &VnSgNode::m_nextSibling, &VnSgNode::m_prevSibling, m_pLastChildHint);
    pChild->SetParent(this);
    pChild->m_uiSgFlags |= VN_SGF_LINKED;
}

void VnSgNode::InsertSiblingAfter(VnSgNode* pNode)
{
    // Unlike AddChild, this does not test for an existing parent, so the caller must pass a node
    // that is not linked anywhere.
    if (!pNode || pNode == this) return;
    VnTNodeRef<VnSgNode> hold(pNode);
    pNode->SetParent(m_parent);
    // Inserting B between A and C, B takes its reference to C before A lets go of it, so C always
    // has a holder. The back links follow: C points to B, and B to A.
    pNode->m_nextSibling = m_nextSibling;
    m_nextSibling = pNode;
    if (pNode->m_nextSibling) pNode->m_nextSibling->m_prevSibling = pNode;
    pNode->m_prevSibling = this;
    pNode->m_uiSgFlags |= VN_SGF_LINKED;
}

// Covers the node, its subtree and the siblings after it. Unlink therefore starts it at the first
// child, which reaches every child.
void VnSgNode::OnDetachTree()
{
    OnDetach();
    if (VnTNodeRef<VnSgNode> child = m_firstChild) child->OnDetachTree();
    if (VnTNodeRef<VnSgNode> next = m_nextSibling) next->OnDetachTree();
}

const VnMatrix44* VnSgNode::GetLocalMatrix() { return &g_identity; }

int VnSgNode::ContainsPoint(const VnVector4&) { return 0; }

VnSgNode* VnSgNode::FindAncestorOfType(const VnTypeRecord* pType) const
{
    // The search starts at the parent, so the node itself is never the answer.
    for (VnSgNode* p = m_parent.Get(); p; p = p->m_parent.Get()) {
        if (p->IsKindOf(pType)) return p;
    }
    return nullptr;
}

int VnSgNode::FindChildOfClass(VnNodeRef& out, VnClassId cClassId) const
{
    for (VnSgNode* p = m_firstChild.Get(); p; p = p->m_nextSibling.Get()) {
        // Climbing the child's type records lets a derived type match the class id of its base.
        // Only direct children are searched, and the first match in sibling order wins.
        for (const VnTypeRecord* pRecord = p->GetTypeRecord(); pRecord; pRecord = pRecord->GetParent()) {
            if (pRecord->GetClassId() == cClassId) {
                out = p;
                return 1;
            }
        }
    }
    out = nullptr;
    return 0;
}

VnSgNode* VnSgNode::FindDescendantByTag(const char* pcTag) const { return VnFindDescendantByTag(this, pcTag); }

void VnSgNode::ResetTree()
{
    Reset();
    if (VnTNodeRef<VnSgNode> child = m_firstChild) child->ResetTree();
    // Only the head of a chain loops over the siblings. With A, B and C in a row, A calls B and C,
    // which both return here after their own subtrees; without this test C would be reset from A
    // and again from B. Called on B directly, the walk stays within B's subtree.
    if (m_prevSibling) return;
    for (VnTNodeRef<VnSgNode> next(m_nextSibling); next; next = next->m_nextSibling) next->ResetTree();
}

void VnSgNode::PostLoadTree()
{
    OnPostLoad();
    if (VnTNodeRef<VnSgNode> child = m_firstChild) child->PostLoadTree();
    if (m_prevSibling) return;
    for (VnTNodeRef<VnSgNode> next(m_nextSibling); next; next = next->m_nextSibling) next->PostLoadTree();
}

// ---------------------------------------------------------------------------
// The walks. A node still being loaded (extended bit 10) is left out with its
// subtree; the siblings that follow it are still walked.

void VnSgNode::UpdateTree(uint32_t uiMask)
{
    // All bits of the mask must be set: flags 0x1 against mask 0x3 fail. A node that fails is left
    // out together with its subtree.
    if (!(GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) && (GetBaseFlags() & uiMask) == uiMask) {
        ClearFrameLists();

        // The transform change passes down; only transform nodes carry it on.
        const uint32_t uiExt = GetExtFlags();
        if (m_parent && (m_parent->GetExtFlags() & (VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV)) &&
            !(uiExt & VN_EF_TRANSFORM_CHANGED)) {
            SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        }
        // This happens before the children are walked, so a parent's queue entry comes ahead of
        // those of its descendants. Clearing the bit on other nodes at this point keeps the
        // children from picking it up.
        if (GetExtFlags() & VN_EF_TRANSFORM_NODE) {
            if (GetExtFlags() & (VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV))
                VnSeams::Frame().AppendTransformUpdate(this);
        } else {
            ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        }

        // The context is put back before this node's own Update, so Update sees the enclosing
        // context node while the descendants see this one.
        VnSgNode* pPreviousContext = g_pUpdateContextNode;
        const bool bContext = (GetExtFlags() & VN_EF_CONTEXT_NODE) != 0;
        if (bContext) g_pUpdateContextNode = this;
        if (VnTNodeRef<VnSgNode> child = m_firstChild) child->UpdateTree(uiMask);
        if (bContext) g_pUpdateContextNode = pPreviousContext;

        // The local reference keeps the listener alive during the call, even if the callback
        // replaces or clears the member.
        if (VnNodeRef listener = m_preUpdateListener) listener->OnPreUpdate(this);
        if (!(GetExtFlags() & VN_EF_DISABLE_UPDATE)) Update();
        // A pending reset is finished even when VN_EF_DISABLE_UPDATE has skipped Update.
        if (GetBaseFlags() & VN_BF_RESET_PENDING) {
            PostReset();
            ClearBaseFlagBits(VN_BF_RESET_PENDING);
        }
        if (VnNodeRef listener = m_postUpdateListener) listener->OnPostUpdate(this);
    }

    // This lies outside the flag test, so a switched-off first child does not stop its siblings
    // from updating.
    if (m_prevSibling) return;
    for (VnTNodeRef<VnSgNode> next(m_nextSibling); next; next = next->m_nextSibling) next->UpdateTree(uiMask);
}

void VnSgNode::UpdateTreeFiltered(uint32_t uiMask, VnSgUpdateFilter* pFilter, VnClassId cStopClassId)
{
    if (!(GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) && GetBaseFlags() != 0 && (GetBaseFlags() & uiMask) == uiMask) {
        ClearFrameLists();
        // Every transform node is queued here, changed or not.
        if (GetExtFlags() & VN_EF_TRANSFORM_NODE) VnSeams::Frame().AppendTransformUpdate(this);

        // Instances keep the placeholder signature, so the class id is the type record's.
        const VnTypeRecord* pRecord = GetTypeRecord();
        const VnClassId cClassId = pRecord ? pRecord->GetClassId() : GetClassId();
        // A node of the stop class is still updated itself; only its children are left out.
        if (cClassId != cStopClassId) {
            if (VnTNodeRef<VnSgNode> child = m_firstChild) child->UpdateTreeFiltered(uiMask, pFilter, cStopClassId);
        }

        if (VnNodeRef listener = m_preUpdateListener) listener->OnPreUpdate(this);
        // Without a filter the mask itself is the answer, so the node updates only if the mask
        // contains 0x100: mask 0x101 updates it, mask 0x001 does not.
        const uint32_t uiAnswer = pFilter ? pFilter->Filter(this, uiMask) : uiMask;
        if (uiAnswer & VN_FILTER_UPDATE) {
            Update();
            if (GetBaseFlags() & VN_BF_RESET_PENDING) {
                PostReset();
                ClearBaseFlagBits(VN_BF_RESET_PENDING);
            }
        }
        if (VnNodeRef listener = m_postUpdateListener) listener->OnPostUpdate(this);
    }

    if (m_prevSibling) return;
    for (VnTNodeRef<VnSgNode> next(m_nextSibling); next; next = next->m_nextSibling)
        next->UpdateTreeFiltered(uiMask, nullptr, 0);
}

void VnSgNode::RenderStep(uint32_t uiMask, bool bUpdateBitFirst)
{
    // The children are rendered at the end of this method, so a node that fails the mask hides its
    // whole subtree.
    if ((GetBaseFlags() & uiMask) != uiMask) return;
    if (VnNodeRef listener = m_preRenderListener) listener->OnPreRender(this);
    // The disable bit and a pending reset suppress only this node's Render call; the listeners and
    // children still get their turn.
    if (!(GetExtFlags() & VN_EF_DISABLE_RENDER) && !(GetBaseFlags() & VN_BF_RESET_PENDING)) Render();
    // A node whose debug rendering is switched on draws its debug view into the window being drawn (where the
    // debug manager's lines land, and whose camera is current); the base drawing switches itself off.
    if (GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER) DebugRender();
    if (VnNodeRef listener = m_postRenderListener) listener->OnPostRender(this);

    // Bit 9 becomes the inverse of bit 12: a render-once node drops out of later walks.
    auto updateRenderBit = [this] {
        if (GetBaseFlags() & VN_BF_RENDER_ONCE) {
            ClearBaseFlagBits(VN_BF_RENDER_PASS);
        } else {
            SetBaseFlagBits(VN_BF_RENDER_PASS);
        }
    };
    // The order decides whether the children are drawn before or after this node's pass bit
    // changes. RenderTree asks for after the children, RenderSubtree for before.
    if (bUpdateBitFirst) updateRenderBit();
    if (VnTNodeRef<VnSgNode> child = m_firstChild) child->RenderTree(uiMask);
    if (!bUpdateBitFirst) updateRenderBit();
}

void VnSgNode::RenderTree(uint32_t uiMask)
{
    if (!(GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE)) {
        if (GetExtFlags() & VN_EF_RENDERS_SUBTREE) {
            // The node renders itself, its subtree and (from a first node) its siblings.
            RenderSubtree(uiMask);
            // RenderSubtree has already gone through the siblings, so falling into the loop below
            // would draw them twice.
            return;
        }
        RenderStep(uiMask, false);
    }

    if (m_prevSibling) return;
    for (VnTNodeRef<VnSgNode> next(m_nextSibling); next; next = next->m_nextSibling) next->RenderTree(uiMask);
}

void VnSgNode::RenderSubtree(uint32_t uiMask)
{
    // Calls RenderStep directly: going through RenderTree would lead straight back here for a node
    // with VN_EF_RENDERS_SUBTREE.
    if (!(GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE)) RenderStep(uiMask, true);

    if (m_prevSibling) return;
    // The siblings go through RenderTree so that each one's own VN_EF_RENDERS_SUBTREE bit is
    // respected.
    for (VnTNodeRef<VnSgNode> next(m_nextSibling); next; next = next->m_nextSibling) next->RenderTree(uiMask);
}

void VnSgNode::UpdateTransformTree(VnSgNode* pSiblings)
{
    // The node's world matrix is brought up to date before the walk goes down, so children can
    // build on it.
    UpdateWorldMatrix();
    SyncWorldMatrixBuffers();
    if (VnTNodeRef<VnSgNode> child = m_firstChild) child->UpdateTransformTree(this);
    // pSiblings serves only as a switch. A caller passes null to leave the start node's siblings
    // alone, while the first child gets a non-null value and so carries the walk along its whole
    // chain.
    if (pSiblings) {
        if (VnTNodeRef<VnSgNode> next = m_nextSibling) next->UpdateTransformTree(this);
    }
}

void VnSgNode::MarkTransformTreeChanged(VnNodeBase* pContext, VnSgNode* pSiblings)
{
    // A null context makes the call do nothing at all. Otherwise the walk has the shape of
    // UpdateTransformTree, but it marks each node as changed and does not sync the matrix buffers.
    if (!pContext) return;
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    UpdateWorldMatrix();
    if (VnTNodeRef<VnSgNode> child = m_firstChild) child->MarkTransformTreeChanged(pContext, this);
    if (pSiblings) {
        if (VnTNodeRef<VnSgNode> next = m_nextSibling) next->MarkTransformTreeChanged(pContext, pSiblings);
    }
}

// ---------------------------------------------------------------------------
// Time

float VnSgNode::GetDeltaTime() const
{
    // A paused node gets a step of 0. Otherwise the frame step is scaled: 0.02 s at a scale of 0.5
    // gives 0.01 s.
    if (GetBaseFlags() & VN_BF_PAUSED) return 0.0f;
    return VnGetFrameDeltaTime() * m_fLocalTimeScale;
}

float VnSgNode::GetLocalTime() const
{
    const VnSgNode* pParent = m_parent.Get();
    // Parent frames recurse upwards, each ancestor applying its own time frame, and a missing
    // parent adds 0. With local time 2, a parent at 5 and the clock at 100, PARENT gives 5,
    // PARENT_PLUS_LOCAL 7 and GLOBAL_PLUS_PARENT_PLUS_LOCAL 107.
    switch (GetTimeFrame()) {
    case VN_TIMEFRAME_LOCAL:
        return m_fLocalTime;
    case VN_TIMEFRAME_GLOBAL:
        return GetClockTime();
    case VN_TIMEFRAME_PARENT:
        return pParent ? pParent->GetLocalTime() : 0.0f;
    case VN_TIMEFRAME_PARENT_PLUS_LOCAL:
        return m_fLocalTime + (pParent ? pParent->GetLocalTime() : 0.0f);
    case VN_TIMEFRAME_GLOBAL_PLUS_LOCAL:
        return m_fLocalTime + GetClockTime();
    case VN_TIMEFRAME_GLOBAL_PLUS_PARENT_PLUS_LOCAL:
        return m_fLocalTime + (pParent ? pParent->GetLocalTime() : 0.0f) + GetClockTime();
    default:
        return 0.0f;
    }
}

float VnSgNode::GetTimeDelta() const
{
    const VnSgNode* pParent = m_parent.Get();
    switch (GetTimeFrame()) {
    case VN_TIMEFRAME_LOCAL:
        return GetDeltaTime();
    case VN_TIMEFRAME_GLOBAL:
    case VN_TIMEFRAME_GLOBAL_PLUS_LOCAL:
        // Global frames return the raw frame step, so this node's pause flag and time scale have
        // no effect on it.
        return VnGetFrameDeltaTime();
    case VN_TIMEFRAME_PARENT:
        return pParent ? pParent->GetTimeDelta() : 0.0f;
    // Without a parent these frames fall back to the node's own step.
    case VN_TIMEFRAME_PARENT_PLUS_LOCAL:
        return pParent ? pParent->GetTimeDelta() : GetDeltaTime();
    case VN_TIMEFRAME_GLOBAL_PLUS_PARENT_PLUS_LOCAL:
        return pParent ? VnGetFrameDeltaTime() : GetDeltaTime();
    default:
        return 0.0f;
    }
}

void VnSgNode::SetTimeStamp(const char* pcText, int iRecursive)
{
    if (pcText) {
        m_timeStamp = pcText;
    } else {
        VnHostDateTime now;
        VnSeams::Frame().GetLocalDateTime(now);
        // Milliseconds are printed as a fraction of a second with four decimals: 250 ends the text
        // with "_0.2500".
        m_timeStamp.Format("%d:%.2d:%.2d_%.2d:%.2d:%.2d_%.4f", now.m_iYear, now.m_iMonth, now.m_iDay, now.m_iHour,
                           now.m_iMinute, now.m_iSecond, static_cast<double>(now.m_iMilliseconds) / 1000.0);
    }
    if (!iRecursive) return;
    // Children receive the finished text instead of null, so the whole subtree shares one stamp
    // and does not read the clock again.
    const VnString text = m_timeStamp;
    for (VnTNodeRef<VnSgNode> child(m_firstChild); child; child = child->m_nextSibling)
        child->SetTimeStamp(text.GetCStr(), 1);
}

// Only the reference changes here. The definition's instance list is left as it is; Cleanup takes
// the node out of it.
void VnSgNode::SetDefinition(VnDefNode* pDefinition) { m_definition = pDefinition; }
