/*
 * Turns a node's local matrix into a world matrix, using its parent and an animator channel where
 * they apply, and keeps the result in two buffers picked by the update and render index. Edits
 * mark the node changed; UpdateWorldMatrix recomputes marked nodes, SyncWorldMatrixBuffers copies
 * the result to the render buffer, and PropagateToChildren repeats both below. A parent has to be
 * up to date before its children, since they read its update buffer. The code also converts
 * between matrix and components, restores a committed state on Reset and selects among
 * level-of-detail children by camera distance.
 */
#include "core/scene/VnSgTransformNode.h"

#include <cmath>

#include "core/containers/VnString.h"
#include "core/maths/VnAabb.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"

namespace
{
constexpr VnClassId kAnimatorClassId = VN_CLASSID("VAMS");
constexpr VnClassId kSceneClassId = VN_CLASSID("VSCN");
constexpr float kDegToRad = 0.017453292f;

uint32_t UpdateIndex() { return VnApplicationBase::GetUpdateIndex() & 1; }
uint32_t RenderIndex() { return VnApplicationBase::GetRenderIndex() & 1; }

// True when the node's type or one of its parent types has the class id.
bool TypeChainHasClassId(const VnNodeBase* pNode, VnClassId cClassId)
{
    for (const VnTypeRecord* pType = pNode->GetTypeRecord(); pType; pType = pType->GetParent()) {
        if (pType->GetClassId() == cClassId) return true;
    }
    return false;
}

float Length4(const VnVector4& v) { return std::sqrt(v.Dot4(v)); }
} // namespace

VnSgTransformNode::VnSgTransformNode()
{
    // Both change marks are set so that the first UpdateWorldMatrix computes; with neither it
    // would copy a buffer that holds no computed result yet.
    SetExtFlagBits(VN_EF_TRANSFORM_NODE | VN_EF_TRANSFORM_CHANGED_PREV | VN_EF_TRANSFORM_CHANGED);
    m_uiSgFlags &= VN_TRANSFORM_SG_FLAGS_KEPT;
    m_uiResetTransformFlags = m_uiTransformFlags;
}

VnSgTransformNode::~VnSgTransformNode() = default;

void VnSgTransformNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetOption(0, 1);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;

    const uint32_t uiTransient = VN_ATTR_TRANSIENT;
    const VnAttributeType group(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | uiTransient);
    pTable->AddChild(
        VnAttributeDesc("m_LocalToWorld", VnAttributeType(VN_ATTR_MATRIX44 | VN_ATTR_STATE), &m_LocalToWorld));

    pTable->AddChild(VnAttributeDesc("Local Matrix", group, nullptr));
    static const char* const s_apcElements[] = {"xi", "xj", "xk", "xw", "yi",     "yj",     "yk",    "yw",
                                                "zi", "zj", "zk", "zw", "TransX", "TransY", "TransZ"};
    // Index i maps to row i / 4 and column i % 4: 13, TransY, is row 3, column 1. With 15 names,
    // the last element of row 3 gets no entry.
    for (int i = 0; i < 15; ++i) {
        pTable->AddChild(VnAttributeDesc(s_apcElements[i], VnAttributeType(VN_ATTR_FLOAT | uiTransient),
                                         &m_LocalToWorld.At(i / 4, i % 4)));
    }
    const VnAttributeType row(VN_ATTR_VECTOR4 | uiTransient);
    pTable->AddChild(VnAttributeDesc("vRowX", row, &m_LocalToWorld.vRowX));
    pTable->AddChild(VnAttributeDesc("vRowY", row, &m_LocalToWorld.vRowY));
    pTable->AddChild(VnAttributeDesc("vRowZ", row, &m_LocalToWorld.vRowZ));
    pTable->AddChild(VnAttributeDesc("vTrans", row, &m_LocalToWorld.vTran));

    pTable->AddChild(VnAttributeDesc("Local Matrix Manipulators", group, nullptr));
    const VnAttributeType vector3(VN_ATTR_VECTOR3);
    pTable->AddChild(VnAttributeDesc("Translate", vector3, &m_vTranslate));
    pTable->AddChild(VnAttributeDesc("Rotation", vector3, &m_vRotation));
    pTable->AddChild(VnAttributeDesc("Scale", vector3, &m_vScale));
    pTable->AddChild(VnAttributeDesc("Shear", vector3, &m_vShear));

    pTable->AddChild(VnAttributeDesc("World Matrix", group, nullptr));
    const VnAttributeType worldRow(VN_ATTR_VECTOR4 | VN_ATTR_READONLY | uiTransient);
    pTable->AddChild(VnAttributeDesc("vWorldRowX", worldRow, &m_aWorld[0].vRowX));
    pTable->AddChild(VnAttributeDesc("vWorldRowY", worldRow, &m_aWorld[0].vRowY));
    pTable->AddChild(VnAttributeDesc("vWorldRowZ", worldRow, &m_aWorld[0].vRowZ));
    pTable->AddChild(VnAttributeDesc("vWorldTrans", worldRow, &m_aWorld[0].vTran));

    VnAttributeType channel(VN_ATTR_INT32 | VN_ATTR_STATE);
    channel.m_uiMin = static_cast<uint32_t>(-1);
    pTable->AddChild(VnAttributeDesc("m_iAnimatorControlChannelIndex", channel, &m_iAnimatorControlChannelIndex));
    pTable->AddChild(VnAttributeDesc("FaceCameraOverride", VnAttributeType(VN_ATTR_INT32), &m_iFaceCameraOverride));

    pTable->AddChild(VnAttributeDesc("Transform Flags", group, nullptr));
    pTable->AddChild(
        VnAttributeDesc("m_uiTransformFlags", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_STATE), &m_uiTransformFlags));
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | uiTransient;
    pTable->AddChild(VnAttributeDesc("InheretTransform", VnAttributeType(uiBit), &m_uiTransformFlags, 1, 12));
    pTable->AddChild(VnAttributeDesc("HasLod", VnAttributeType(uiBit | VN_ATTR_READONLY), &m_uiTransformFlags, 1, 14));
    pTable->AddChild(VnAttributeDesc("IsALod", VnAttributeType(uiBit | VN_ATTR_READONLY), &m_uiTransformFlags, 1, 15));
    pTable->AddChild(VnAttributeDesc("Active", VnAttributeType(VN_ATTR_UINT32), &m_uiActive));
}

// ---------------------------------------------------------------------------
// Life cycle

void VnSgTransformNode::Cleanup()
{
    VnSgNode::Cleanup();
    // The node's life ends here: let go of every node it held on its own account.
    ForgetAnimator();
    m_selectedLod = nullptr;
    m_lod.m_next = nullptr;
    m_resetParent = nullptr;
    m_transformAncestor = nullptr;
}

int VnSgTransformNode::Unlink(int iRecursive, int iFlag)
{
    // A level-of-detail child leaves its parent's list whole: the nodes after it
    // stay in the list and the parent no longer selects a node that is not its child.
    // A node that is no level-of-detail child holds the head of its own list in
    // the record: that list stays with the children, which stay attached unless
    // they are unlinked too (and then each leaves the list itself).
    VnSgNode* pParent = GetParent();
    VnSgTransformNode* pParentTransform = pParent ? pParent->AsTransformNode() : nullptr;
    // RemoveLod does the unlinking as part of this test. Only when it finds no entry, or there is
    // no transform parent, is the node's own link cleared by hand.
    if ((m_uiTransformFlags & VN_TF_LOD_CHILD) && !(pParentTransform && pParentTransform->RemoveLod(this))) {
        m_lod.m_next = nullptr;
    }
    // The cached ancestors belong to the tree the node leaves.
    ForgetAnimator();
    m_transformAncestor = nullptr;
    return VnSgNode::Unlink(iRecursive, iFlag);
}

int VnSgTransformNode::OnInit()
{
    m_uiTransformFlags |= VN_TF_INHERIT;
    m_uiSgFlags &= VN_TRANSFORM_SG_FLAGS_KEPT;
    return 1;
}

void VnSgTransformNode::SyncDataFromDef()
{
    VnSgNode::SyncDataFromDef();
    VnDefNode* pDefinition = GetDefinition();
    if (!pDefinition || !pDefinition->IsKindOfName("VnDefTransformNode")) return;
    VnDefTransformNode* pTransformDef = pDefinition->AsTransformNode();
    if (!pTransformDef) return;
    ApplyDefinitionTransform(*pTransformDef, pTransformDef->m_iAnimatorControlChannelIndex);
}

void VnSgTransformNode::ApplyDefinitionTransform(const VnDefTransformNode& definition, int32_t iChannel)
{
    m_LocalToWorld = definition.m_LocalToWorld;
    m_aWorld[UpdateIndex()] = definition.m_LocalToWorld;
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);

    m_iAnimatorControlChannelIndex = iChannel;
    m_iFaceCameraOverride = (definition.m_uiVnDefTransformFlags & VN_DTF_FACE_CAMERA) ? 1 : 0;
    if (definition.m_uiVnDefTransformFlags & VN_DTF_INHERIT) {
        m_uiTransformFlags |= VN_TF_INHERIT;
    } else {
        m_uiTransformFlags &= ~VN_TF_INHERIT;
    }

    SetTranslateRotationFrom(m_LocalToWorld);
    // Row lengths give the scale: a row (0, 2, 0, 0) yields 2.
    m_vScale.Set(Length4(m_LocalToWorld.vRowX), Length4(m_LocalToWorld.vRowY), Length4(m_LocalToWorld.vRowZ), 0.0f);
    m_vShear.SetZero();

    // Has to follow the assignments above, as it takes the flags, channel and matrix as the state
    // Reset returns to.
    CommitTransform();
    SyncWorldMatrixBuffers();
}

int VnSgTransformNode::CommitTransform()
{
    m_resetParent = GetParent();
    m_uiResetTransformFlags = m_uiTransformFlags;
    m_iResetChannel = m_iAnimatorControlChannelIndex;
    m_ResetLocal = m_LocalToWorld;
    return 1;
}

int VnSgTransformNode::Reset()
{
    VnSgNode* pParent = GetParent();
    VnSgNode* pResetParent = m_resetParent.Get();
    if (pParent && pResetParent && pParent != pResetParent) {
        // Unlinking can drop the last reference to this node, which is still used below; the new
        // parent is held for the same reason.
        VnTNodeRef<VnSgTransformNode> self(this);
        VnTNodeRef<VnSgNode> resetParent(pResetParent);
        // AddChildFirst ignores a child that still has a parent, so the old link has to go first.
        // The node comes back as first child, whatever its place was.
        Unlink(0, 1);
        resetParent->AddChildFirst(this);
    }
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    m_fLocalTime = 0.0f;
    ClearFrameLists();
    m_uiSgFlags &= VN_TRANSFORM_SG_FLAGS_KEPT;
    m_LocalToWorld = m_ResetLocal;
    SetBaseFlags(m_uiResetFlags | VN_BF_RESET_PENDING);
    m_iAnimatorControlChannelIndex = m_iResetChannel;
    // Written after the relinking, because SetParent clears VN_TF_INHERIT under a plain parent
    // that is no scene, and the committed flags have to win.
    m_uiTransformFlags = m_uiResetTransformFlags;
    return 1;
}

void VnSgTransformNode::OnPostLoad()
{
    if (m_iAnimatorControlChannelIndex != -1) FindAnimator();
    UpdateWorldMatrix();
    SyncWorldMatrixBuffers();
}

// The cached animator may be an ancestor in the tree being left, so the next tree needs a fresh
// search.
void VnSgTransformNode::OnDetach() { ForgetAnimator(); }

VnMatrix44* VnSgTransformNode::GetLocalMatrixForEdit()
{
    // The mark is set on handing out the pointer, not on writing through it: ask again for each
    // edit instead of keeping the pointer.
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    return &m_LocalToWorld;
}

const VnMatrix44& VnSgTransformNode::GetUpdateWorldMatrix() const { return m_aWorld[UpdateIndex()]; }

// ---------------------------------------------------------------------------
// Parent and children

void VnSgTransformNode::SetParent(VnSgNode* pParent)
{
    VnSgNode::SetParent(pParent);
    m_transformAncestor = nullptr;
    // Under a transform parent the inherit flag stays as it is; a node that lost it under a plain
    // parent does not get it back here.
    if (!pParent || pParent->HasExtFlags(VN_EF_TRANSFORM_NODE)) return;
    // Directly under a scene the node keeps inheriting (from nothing: its local
    // matrix is its world matrix). Under any other plain node it stops, and
    // remembers the nearest transform above for when inheritance is switched on.
    if (TypeChainHasClassId(pParent, kSceneClassId)) return;
    m_uiTransformFlags &= ~VN_TF_INHERIT;
    // With a transform T above a plain parent P, the node ends up not inheriting, with T as
    // m_transformAncestor. ComputeWorldMatrix turns to T once the flag is set again.
    for (VnSgNode* p = pParent->GetParent(); p; p = p->GetParent()) {
        if (VnSgTransformNode* pTransform = p->AsTransformNode()) {
            m_transformAncestor = pTransform;
            break;
        }
    }
}

void VnSgTransformNode::AddChildFirst(VnSgNode* pChild)
{
    // A child that already has a parent is refused by the base, so it must not enter the
    // level-of-detail list either.
    if (pChild && !pChild->GetParent()) {
        VnSgTransformNode* pTransform = pChild->AsTransformNode();
        if (pTransform && (pTransform->m_uiTransformFlags & VN_TF_LOD_CHILD)) InsertLod(pTransform);
    }
    VnSgNode::AddChildFirst(pChild);
}

void VnSgTransformNode::AddChild(VnSgNode* pChild)
{
    if (pChild && !pChild->GetParent()) {
        VnSgTransformNode* pTransform = pChild->AsTransformNode();
        if (pTransform && (pTransform->m_uiTransformFlags & VN_TF_LOD_CHILD)) InsertLod(pTransform);
    }
    VnSgNode::AddChild(pChild);
}

void VnSgTransformNode::InsertLod(VnSgTransformNode* pChild)
{
    // m_lod.m_next has two roles: in the owner it heads the list, in a child it points to the next
    // entry. That lets pPrev start at this without a special case for the head.
    if (pChild == this) return;
    // A node is in a list at most once; a second insertion would close a loop.
    RemoveLod(pChild);
    VnSgTransformNode* pPrev = this;
    VnSgTransformNode* pCur = m_lod.m_next.Get();
    // Keeps upper bounds falling, equal ones in order of insertion: 70 put into 100, 50 gives 100,
    // 70, 50. SelectLod takes the first match, so where ranges overlap the larger upper bound
    // wins.
    while (pCur && !(pCur->GetLodUpper() < pChild->GetLodUpper())) {
        pPrev = pCur;
        pCur = pCur->m_lod.m_next.Get();
    }
    // The new node takes hold of the rest before pPrev lets go of it; the other way round the tail
    // could lose its last reference.
    pChild->m_lod.m_next = pCur;
    pPrev->m_lod.m_next = pChild;
}

int VnSgTransformNode::RemoveLod(VnSgTransformNode* pChild)
{
    VnSgTransformNode* pPrev = this;
    for (VnSgTransformNode* pCur = m_lod.m_next.Get(); pCur; pPrev = pCur, pCur = pCur->m_lod.m_next.Get()) {
        if (pCur != pChild) continue;
        // The list link may be the last reference, and pChild is still used after pPrev drops it.
        VnTNodeRef<VnSgTransformNode> keep(pChild);
        pPrev->m_lod.m_next = pChild->m_lod.m_next;
        pChild->m_lod.m_next = nullptr;
        if (m_selectedLod.Get() == pChild) m_selectedLod = nullptr;
        return 1;
    }
    return 0;
}

void VnSgTransformNode::PropagateToChildren()
{
    VnTNodeRef<VnSgNode> child(GetFirstChild());
    while (child) {
        VnSgTransformNode* pTransform = child->AsTransformNode();
        // A child that is plain or does not inherit ends this branch; nothing below it is visited.
        if (pTransform && pTransform->IsInheriting()) {
            // Without the mark UpdateWorldMatrix would only copy the render buffer and miss the
            // parent's move.
            pTransform->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
            pTransform->UpdateWorldMatrix();
            pTransform->SyncWorldMatrixBuffers();
            pTransform->PropagateToChildren();
        }
        child = child->GetNextSibling();
    }
}

// ---------------------------------------------------------------------------
// Animator

VnNodeBase* VnSgTransformNode::FindAnimator()
{
    // Direct children are searched first, then ancestors from the nearest up. Only a find that
    // offers channels is cached, so a failed search is repeated on the next call.
    if (m_animator) return m_animator.Get();
    VnNodeRef found;
    if (!FindChildOfClass(found, kAnimatorClassId)) {
        for (VnSgNode* p = GetParent(); p; p = p->GetParent()) {
            if (TypeChainHasClassId(p, kAnimatorClassId)) {
                found = p;
                break;
            }
        }
    }
    if (!found) return nullptr;
    VnAnimatorAccess* pAccess = VnAnimatorAccess::FromNode(found.Get());
    if (!pAccess) return nullptr; // registered as an animator but offers no channels
    m_animator = found;
    m_pAnimatorAccess = pAccess;
    return m_animator.Get();
}

void VnSgTransformNode::ForgetAnimator()
{
    // Cleared as a pair: m_pAnimatorAccess was obtained from the node in m_animator, and callers
    // use it without a null test once FindAnimator succeeds.
    m_animator = nullptr;
    m_pAnimatorAccess = nullptr;
}

bool VnSgTransformNode::GetAnimatorCounts(VnAnimatorAccess*& pAccess, uint32_t& uiCount, uint32_t& uiSecond)
{
    // The outputs have values even on failure. A non-null pAccess does not mean success, since it
    // is set before the counts are asked for; test the return value.
    pAccess = nullptr;
    uiCount = 0;
    uiSecond = 0;
    if (!FindAnimator()) return false;
    pAccess = m_pAnimatorAccess;
    return pAccess->GetChannelCounts(uiCount, uiSecond);
}

void VnSgTransformNode::GetChannelMatrix(const VnAnimatorAccess* pAccess, uint32_t uiCount, int32_t iChannel,
                                         VnMatrix44& out)
{
    const VnMatrix44* pMatrices = pAccess->GetChannelMatrices(UpdateIndex());
    // Identity leaves a product unchanged, so a channel out of range adds no motion: with uiCount
    // 4, channel 3 is read and 4 yields identity.
    if (pMatrices && iChannel >= 0 && static_cast<uint32_t>(iChannel) < uiCount) {
        out = pMatrices[iChannel];
    } else {
        out.SetIdentity();
    }
}

// ---------------------------------------------------------------------------
// World matrices

int VnSgTransformNode::ComputeWorldMatrix(VnMatrix44& out, VnNodeBase** ppAnimatorOut)
{
    // Returns 1 with out filled, or 0 when the channel cannot be resolved. On 0 out may be
    // untouched or identity, so callers must not use it.
    if (ppAnimatorOut) *ppAnimatorOut = nullptr;
    VnSgNode* pParent = GetParent();
    VnSgTransformNode* pP = pParent ? pParent->AsTransformNode() : nullptr;
    if (!pP) pP = m_transformAncestor.Get();

    if (!IsInheriting() || !pP) {
        out = m_LocalToWorld;
        return 1;
    }
    const VnMatrix44& parentWorld = pP->GetUpdateWorldMatrix();
    if (m_iAnimatorControlChannelIndex == -1) {
        out.Multiply(m_LocalToWorld, parentWorld);
        return 1;
    }

    VnNodeBase* pAnimator = FindAnimator();
    if (!pAnimator || pAnimator->HasExtFlags(VN_EF_SERIALISE_EXT)) return 0;
    uint32_t uiCount = 0, uiSecond = 0;
    if (!m_pAnimatorAccess->GetChannelCounts(uiCount, uiSecond)) return 0;
    // Reported only once the counts are known; the returns without a channel leave null, and
    // UpdateWorldMatrix then skips visibility.
    if (ppAnimatorOut) *ppAnimatorOut = pAnimator;

    VnMatrix44 channel;
    if (pP->m_iAnimatorControlChannelIndex != -1 && pP->FindAnimator() == pAnimator) {
        // Both follow channels of one animator: only the channel motion relative
        // to the parent's channel is added to the parent's world matrix.
        VnMatrix44 parentChannel, inverseParentChannel;
        // The parent's world matrix already contains its channel. Take shifts along x: parent
        // channel 2, own channel 5, local 1, parent world 10. The relative shift is 3 and the
        // result 14; adding the full 5 would count the 2 twice.
        GetChannelMatrix(m_pAnimatorAccess, uiCount, m_iAnimatorControlChannelIndex, channel);
        GetChannelMatrix(m_pAnimatorAccess, uiCount, pP->m_iAnimatorControlChannelIndex, parentChannel);
        if (!parentChannel.Inverse(inverseParentChannel)) inverseParentChannel.SetIdentity();
        VnMatrix44 relative;
        relative.Multiply(channel, inverseParentChannel);
        out.Multiply(m_LocalToWorld, relative);
        out.Multiply(out, parentWorld);
        return 1;
    }
    if (uiCount + uiSecond != 0) {
        // Here a missing channel is a failure, while the branch above puts identity in its place.
        // uiSecond does not widen the range: counts of 0 and 3 accept no channel.
        if (m_iAnimatorControlChannelIndex < 0 || static_cast<uint32_t>(m_iAnimatorControlChannelIndex) >= uiCount) {
            return 0;
        }
        GetChannelMatrix(m_pAnimatorAccess, uiCount, m_iAnimatorControlChannelIndex, channel);
        out.Multiply(m_LocalToWorld, channel);
        out.Multiply(out, parentWorld);
        return 1;
    }
    out.SetIdentity();
    return 0;
}

void VnSgTransformNode::UpdateWorldMatrix()
{
    const uint32_t uiUpdate = UpdateIndex();
    // With neither mark set the last result still holds and is carried over from the render
    // buffer.
    if (!(GetExtFlags() & (VN_EF_TRANSFORM_CHANGED_PREV | VN_EF_TRANSFORM_CHANGED))) {
        m_aWorld[uiUpdate] = m_aWorld[RenderIndex()];
        return;
    }

    if (m_iAnimatorControlChannelIndex >= 0) {
        // A channel the animator no longer has falls back to the definition's.
        VnAnimatorAccess* pAccess = nullptr;
        uint32_t uiCount = 0, uiSecond = 0;
        // If the node follows channel 7 and the animator has 5, the definition's channel replaces
        // it, or -1 without a transform definition. The member itself changes, so the choice
        // outlasts this update.
        if (GetAnimatorCounts(pAccess, uiCount, uiSecond) &&
            static_cast<uint32_t>(m_iAnimatorControlChannelIndex) >= uiCount) {
            VnDefNode* pDefinition = GetDefinition();
            VnDefTransformNode* pTransformDef = pDefinition ? pDefinition->AsTransformNode() : nullptr;
            m_iAnimatorControlChannelIndex = pTransformDef ? pTransformDef->m_iAnimatorControlChannelIndex : -1;
        }
    }

    // Computed aside, so that a failure leaves the matrix as it was.
    VnMatrix44 world;
    VnNodeBase* pAnimator = nullptr;
    // Leaving here also skips visibility, the inherit record and the hook.
    if (!ComputeWorldMatrix(world, &pAnimator)) return;
    m_aWorld[uiUpdate] = world;

    uint32_t uiCount = 0, uiSecond = 0;
    // Only a record that carries visibility touches the render flag: bit 0 of uiVisibility set
    // turns it on, clear turns it off.
    if (pAnimator && m_iAnimatorControlChannelIndex >= 0 && m_pAnimatorAccess->GetChannelCounts(uiCount, uiSecond) &&
        static_cast<uint32_t>(m_iAnimatorControlChannelIndex) < uiCount) {
        uint32_t uiFlags = 0, uiVisibility = 0;
        if (m_pAnimatorAccess->GetChannelRecordWords(uiUpdate, static_cast<uint32_t>(m_iAnimatorControlChannelIndex),
                                                     uiFlags, uiVisibility) &&
            (uiFlags & VN_ANIM_RECORD_HAS_VISIBILITY)) {
            if (uiVisibility & 1) {
                SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
            } else {
                ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
            }
        }
    }

    // Bit 0 says a world matrix has been computed, bit 1 whether the node inherited then: 3 when
    // inheriting, otherwise 1. OnChanged compares this with the current flag.
    m_uiInheritRecord = 1u | (IsInheriting() ? 2u : 0u);
    if (GetExtFlags() & VN_EF_TRANSFORM_HOOK) OnWorldMatrixRecomputed();
}

void VnSgTransformNode::SyncWorldMatrixBuffers() { m_aWorld[RenderIndex()] = m_aWorld[UpdateIndex()]; }

void VnSgTransformNode::GetParentWorldMatrix(VnMatrix44& out)
{
    // Nodes with an animator channel get the same answer: only the inherited part.
    if (IsInheriting()) {
        // Passes over plain nodes, so the answer can come from higher up than the direct parent.
        // With no transform above it is identity.
        for (VnSgNode* p = GetParent(); p; p = p->GetParent()) {
            if (p->HasExtFlags(VN_EF_TRANSFORM_NODE)) {
                if (VnSgTransformNode* pTransform = p->AsTransformNode()) {
                    out = pTransform->GetUpdateWorldMatrix();
                    return;
                }
            }
        }
    }
    out.SetIdentity();
}

void VnSgTransformNode::WorldToLocal(VnMatrix44& matrix)
{
    // The world matrix is local x F, where F is all that is inherited, channel included. F is
    // recovered as inverse local x world, and its inverse is applied to the argument: with local 1
    // and world 14 along x, F is 13 and an argument at 20 becomes 7. On failure the argument stays
    // unchanged.
    if (!IsInheriting()) return;
    VnMatrix44 world;
    if (!ComputeWorldMatrix(world, nullptr)) return;
    VnMatrix44 inverseLocal;
    if (!m_LocalToWorld.Inverse(inverseLocal)) return;
    VnMatrix44 fromParent, inverseFromParent;
    fromParent.Multiply(inverseLocal, world);
    if (!fromParent.Inverse(inverseFromParent)) return;
    // Written last, because the argument may be m_LocalToWorld itself, which the steps above still
    // read.
    matrix.Multiply(matrix, inverseFromParent);
}

void VnSgTransformNode::SetTranslateRotationFrom(const VnMatrix44& matrix)
{
    m_vTranslate.Set(matrix.vTran.x, matrix.vTran.y, matrix.vTran.z, 0.0f);
    matrix.GetRotationEuler(m_vRotation);
}

int VnSgTransformNode::ClearInheritTransform(int iForce)
{
    // OnChanged passes iForce because the flag has already changed by then, and this test would
    // end the call before the conversion.
    if (!IsInheriting() && !iForce) return 0;
    m_uiTransformFlags &= ~VN_TF_INHERIT;
    // The world matrix becomes the local one, so the node stays in place without its parent. The
    // update buffer has to be current for that.
    m_LocalToWorld = m_aWorld[UpdateIndex()];
    SetTranslateRotationFrom(m_LocalToWorld);
    return 1;
}

int VnSgTransformNode::SetInheritTransform(int iForce)
{
    if (IsInheriting() && !iForce) return 0;
    // Set before the conversion, because WorldToLocal does nothing for a node that does not
    // inherit. The local matrix still holds world values here: 20 along x with an inherited shift
    // of 13 becomes 7, and 7 + 13 puts the node back at 20.
    m_uiTransformFlags |= VN_TF_INHERIT;
    WorldToLocal(m_LocalToWorld);
    SetTranslateRotationFrom(m_LocalToWorld);
    return 1;
}

void VnSgTransformNode::ComposeLocalMatrix(VnMatrix44& out) const
{
    out.SetRotationEuler(m_vRotation.x, m_vRotation.y, m_vRotation.z);
    // Scaling the rows of a pure rotation applies scale before rotation and makes each row as long
    // as its scale factor is large.
    out.vRowX *= m_vScale.x;
    out.vRowY *= m_vScale.y;
    out.vRowZ *= m_vScale.z;
    out.vTran.x = m_vTranslate.x;
    out.vTran.y = m_vTranslate.y;
    out.vTran.z = m_vTranslate.z;
}

void VnSgTransformNode::TakeComponentsFromLocalMatrix()
{
    SetTranslateRotationFrom(m_LocalToWorld);
    const VnVector4* apRows[3] = {&m_LocalToWorld.vRowX, &m_LocalToWorld.vRowY, &m_LocalToWorld.vRowZ};
    for (int i = 0; i < 3; ++i) {
        // A row (0, 3, 4) gives 5. A length is not negative, so a mirrored axis comes back with a
        // positive scale.
        const float fLength = apRows[i]->Length3();
        // A degenerate or damaged row keeps the scale it had.
        if (std::isfinite(fLength) && fLength >= VN_TRANSFORM_MIN_SCALE) m_vScale.v[i] = fLength;
    }
}

void VnSgTransformNode::RebuildLocalMatrix()
{
    for (int i = 0; i < 3; ++i) {
        // The negated comparison raises NaN too, along with zero and negative values. A zero row
        // would leave the matrix without the inverse that WorldToLocal needs.
        if (!(m_vScale.v[i] >= VN_TRANSFORM_MIN_SCALE)) m_vScale.v[i] = VN_TRANSFORM_MIN_SCALE;
    }
    ComposeLocalMatrix(*GetLocalMatrixForEdit());
    UpdateWorldMatrix();
    SyncWorldMatrixBuffers();
}

void VnSgTransformNode::OnChanged(VnNodeBase* pSource)
{
    VnSgNode::OnChanged(pSource);
    // Record 3 with the flag now off gives uiWas 1 and uiNow 0, so the node is detached from its
    // parent's motion. With bit 0 clear nothing has been computed yet and nothing is converted.
    // This has to precede RebuildLocalMatrix, which composes from the converted translation and
    // rotation and can overwrite the record.
    const uint32_t uiWas = (m_uiInheritRecord >> 1) & 1;
    const uint32_t uiNow = IsInheriting() ? 1 : 0;
    if ((m_uiInheritRecord & 1) && uiWas != uiNow) {
        if (uiNow) {
            SetInheritTransform(1);
        } else {
            ClearInheritTransform(1);
        }
    }
    RebuildLocalMatrix();
    PropagateToChildren();
}

// ---------------------------------------------------------------------------
// Camera facing, level of detail, visibility, debug view

void VnSgTransformNode::Render()
{
    if (m_iFaceCameraOverride == 0) {
        SetExtFlagBits(VN_EF_DISABLE_RENDER);
        return;
    }
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pCamera) return;

    const uint32_t uiUpdate = UpdateIndex();
    VnMatrix44& world = m_aWorld[uiUpdate];
    VnVector4 scale;
    // Taken before the camera's rows replace the node's own, and multiplied back in at the end.
    world.GetScale(scale);
    const VnMatrix44& cameraWorld = pCamera->GetWorldMatrix(uiUpdate);
    // Negating X and Z is a half turn about Y, which keeps the handedness: a camera row Z of (0,
    // 0, 1) becomes (0, 0, -1) here.
    world.vRowX = -cameraWorld.vRowX;
    world.vRowY = cameraWorld.vRowY;
    world.vRowZ = -cameraWorld.vRowZ;
    // Makes UpdateWorldMatrix recompute from the local matrix instead of carrying the
    // camera-facing rows on.
    SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);

    VnAnimatorAccess* pAccess = nullptr;
    uint32_t uiCount = 0, uiSecond = 0;
    if (m_iAnimatorControlChannelIndex >= 0 && GetAnimatorCounts(pAccess, uiCount, uiSecond) &&
        static_cast<uint32_t>(m_iAnimatorControlChannelIndex) < uiCount) {
        if (const VnMatrix44* pFacing = pAccess->GetFacingMatrices(RenderIndex())) {
            const VnMatrix44& channel = pFacing[m_iAnimatorControlChannelIndex];
            // Each new row mixes all three old ones, so the products go to a copy. Only the 3 x 3
            // part is replaced; the translation stays.
            VnMatrix44 rotated = world;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    rotated.At(r, c) = channel.At(r, 0) * world.At(0, c) + channel.At(r, 1) * world.At(1, c) +
                                       channel.At(r, 2) * world.At(2, c);
                }
            }
            world = rotated;
        }
    }

    world.vRowX *= scale.x;
    world.vRowY *= scale.y;
    world.vRowZ *= scale.z;
}

float VnSgTransformNode::ComputeLodDistanceFactor(float fHorizFov, float fVertFov)
{
    // The factor is relative to a 60 degree view: 45 degrees gives 1 / 1.732 = 0.577, 30 gives
    // 0.333. Angles of 0 or less and of 90 or more are ignored, as tan has no finite value at 90.
    const float fTan60 = std::tan(60.0f * kDegToRad);
    float fFactor = 1.0f;
    if (fHorizFov > 0.0f && fHorizFov < 90.0f && fHorizFov != 60.0f) {
        fFactor = std::tan(fHorizFov * kDegToRad) / fTan60;
    }
    // Replaces the horizontal result instead of combining with it: 45 horizontal and 30 vertical
    // give 0.333.
    if (fVertFov > 0.0f && fVertFov < 90.0f && fVertFov != 60.0f) {
        fFactor = std::tan(fVertFov * kDegToRad) / fTan60;
    }
    return fFactor;
}

void VnSgTransformNode::SelectLod()
{
    VnCameraServices* pCameras = &VnSeams::Cameras();
    VnSgTransformNode* pCamera = pCameras->GetCurrentCamera();
    if (!pCamera) return;

    const uint32_t uiUpdate = UpdateIndex();
    const float fFactor = ComputeLodDistanceFactor(pCameras->GetHorizFov(pCamera), pCameras->GetVertFov(pCamera));
    const VnVector4 offset = pCamera->GetWorldMatrix(uiUpdate).vTran - m_aWorld[uiUpdate].vTran;
    // No square root is taken, so the level bounds are compared with a squared distance: 10 units
    // at factor 1 give 100.
    const float fDistance = offset.Dot4(offset) * fFactor;

    // Switched off before the search, so if no range matches, the old level does not stay active.
    if (m_selectedLod) m_selectedLod->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    m_selectedLod = nullptr;
    VnSgTransformNode* pSelected = nullptr;
    for (VnSgTransformNode* p = m_lod.m_next.Get(); p; p = p->m_lod.m_next.Get()) {
        // Both ends are exclusive: at exactly 100, the ranges 0 to 100 and 100 to 200 both miss.
        if (p->GetLodLower() < fDistance && p->GetLodUpper() > fDistance) {
            pSelected = p;
            break;
        }
    }
    if (!pSelected) return;
    pSelected->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    m_selectedLod = pSelected;

    const uint32_t uiFrame = VnSeams::Frame().GetFrameCounter();
    // The shift leaves bit 0, VN_SGF_LINKED, out of the stamp; frame 5 makes 10 before masking. A
    // level that already carries the stamp is still selected, but the matrix hand-over below is
    // skipped.
    const uint32_t uiStamp = (uiFrame << 1) & VN_SGF_LOD_FRAME_MASK;
    const uint32_t uiSgFlags = pSelected->GetSgFlags();
    if ((uiSgFlags & VN_SGF_LOD_FRAME_MASK) == uiStamp) return;
    pSelected->SetSgFlags((uiSgFlags & ~VN_SGF_LOD_FRAME_MASK) | uiStamp);
    if (HasExtFlags(VN_EF_TRANSFORM_CHANGED)) {
        pSelected->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        // The level takes this node's world matrix as it is; its own local matrix plays no part
        // here.
        pSelected->m_aWorld[uiUpdate] = m_aWorld[uiUpdate];
        pSelected->SyncWorldMatrixBuffers();
        if (pSelected->GetExtFlags() & VN_EF_TRANSFORM_HOOK) pSelected->OnWorldMatrixRecomputed();
    }
}

int VnSgTransformNode::GetBounds(VnAabb& box)
{
    const VnVector4& centre = GetUpdateWorldMatrix().vTran;
    // A cube of side 1 around the node's origin, whatever its scale: an x of 10 spans 9.5 to 10.5.
    box.Set(VnVector4(centre.x - 0.5f, centre.y - 0.5f, centre.z - 0.5f, 0.0f),
            VnVector4(centre.x + 0.5f, centre.y + 0.5f, centre.z + 0.5f, 0.0f));
    return 1;
}

int VnSgTransformNode::IsVisibleInCurrentCamera() { return IsVisibleInCamera(VnSeams::Cameras().GetCurrentCamera()); }

int VnSgTransformNode::IsVisibleInCamera(VnSgTransformNode* pCamera)
{
    VnAabb box;
    box.SetEmpty();
    // Unknown bounds count as visible, so an override of GetBounds that returns 0 keeps its node
    // from being culled.
    if (!GetBounds(box)) return 1;
    if (!pCamera) return 1; // nothing to test against
    uint32_t uiCount = 0;
    const VnVector4* pPlanes = VnSeams::Cameras().GetFrustumPlanes(pCamera, uiCount);
    return box.ClassifyPlanes(uiCount, pPlanes);
}

void VnSgTransformNode::DebugRender()
{
    const VnMatrix44& world = GetUpdateWorldMatrix();
    const VnTypeRecord* pType = GetTypeRecord();
    char acText[512];
    // The text shows the translation of the update buffer and is drawn at that same point.
    VnSnprintf(acText, sizeof(acText), "(%s:%s), \n%2.4f, %2.4f, %2.4f", pType ? pType->GetName() : "NoName",
               GetLeafName(), static_cast<double>(world.vTran.x), static_cast<double>(world.vTran.y),
               static_cast<double>(world.vTran.z));
    VnSeams::Overlay().DrawText3D(VN_TRANSFORM_DEBUG_TEXT_COLOUR, world.vTran, 0, acText, -1, 1);
}
