/*
 * Turns a stored rig into a posed skeleton. DecodeImage checks the bytes and fills the header,
 * CreateDefNode hands that header to SetRig, which builds the definition, and CreateInstance sizes
 * an instance's buffers from it. UpdateTree carries the last channel records over, lets the base
 * walk run, then has UpdateRig compose the records into channel matrices. Records and matrices
 * exist twice, and the low bit of the application's update index picks the current copy.
 * Composition runs in index order and relies on a parent's index being lower than its child's.
 */
#include "anim/VnAnimatorNodes.h"

#include <cmath>
#include <cstring>

#include "anim/VnAnimStreamNodes.h"
#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"

namespace
{
constexpr const char* kAnimatorIcon = "Icons/VnAnimatorNode.bmp";
constexpr const char* kEntityTypeName = "VnSgEntityNode";
// Below this the 3x3 part of a bind matrix counts as singular.
constexpr float kMinDeterminant = 1e-12f;

// Expands along the first row of the 3x3 part, so the translation plays no role. A uniform scale
// of 0.01 gives 0.000001, well above the limit of 1e-12, while a scale of 0.0001 lands right at
// it.
float Determinant3(const VnMatrix44& m)
{
    return m.At(0, 0) * (m.At(1, 1) * m.At(2, 2) - m.At(1, 2) * m.At(2, 1)) -
           m.At(0, 1) * (m.At(1, 0) * m.At(2, 2) - m.At(1, 2) * m.At(2, 0)) +
           m.At(0, 2) * (m.At(1, 0) * m.At(2, 1) - m.At(1, 1) * m.At(2, 0));
}

bool IsFinite(const VnMatrix44& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.At(r, c))) return false;
    return true;
}

// Elements lie row by row, four bytes each, so row 2, column 1 is at uiOffset + 36 and a matrix
// takes 64 bytes. DecodeImage checks that range before it calls.
VnMatrix44 ReadMatrix(const VnStoredImage& image, uint32_t uiOffset)
{
    VnMatrix44 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.At(r, c) = image.F32(uiOffset + 4 * (4 * r + c));
    return m;
}

// Scale x rotation x translation from slots 4-6, 0-3 and 8-10 of a record.
void ComposeLocal(const VnChannelRecord& record, VnMatrix44& out)
{
    out.SetIdentity();
    record.GetRotation().ToMatrix(out);
    // Scaling whole rows of the finished rotation applies the scale before the rotation. With no
    // rotation and 2, 1, 1 in slots 4-6, vRowX becomes (2, 0, 0, 0). The w column is then forced
    // to 0, 0, 0, 1 to keep the matrix affine.
    out.vRowX *= record.f[4];
    out.vRowY *= record.f[5];
    out.vRowZ *= record.f[6];
    out.vRowX.w = out.vRowY.w = out.vRowZ.w = 0.0f;
    out.vTran.Set(record.f[8], record.f[9], record.f[10], 1.0f);
}

// Rotation from the orthonormalised axis rows, translation and axis lengths.
void Decompose(const VnMatrix44& m, float* pfRotation, float* pfScale, float* pfTranslation)
{
    // Works on a copy because the axis lengths below must come from m itself. The rows of the
    // orthonormalised copy have length 1 and would lose the scale.
    VnMatrix44 rotation = m;
    rotation.Orthonormalise3x3();
    VnQuaternion q;
    q.FromMatrix(rotation);
    pfRotation[0] = q.x;
    pfRotation[1] = q.y;
    pfRotation[2] = q.z;
    pfRotation[3] = q.w;
    pfScale[0] = m.vRowX.Length3();
    pfScale[1] = m.vRowY.Length3();
    pfScale[2] = m.vRowZ.Length3();
    pfTranslation[0] = m.vTran.x;
    pfTranslation[1] = m.vTran.y;
    pfTranslation[2] = m.vTran.z;
}

} // namespace

// ---------------------------------------------------------------------------
// Header

int VnDefAnimatorHeader::DecodeImage(const uint8_t* pImage, uint32_t uiSize)
{
    // Everything is decoded into locals and moved into the members after the last check, so a
    // refused image leaves the header as it was. A refusal logs its reason with two numbers and
    // returns 0.
    const VnStoredImage image(pImage, uiSize);
    const char* pcName = m_name.GetCStr();
    auto refuse = [&](const char* pcWhat, uint32_t uiA, uint32_t uiB) {
        VnLog("Animator header \"%s\": %s (%u, %u); refused.", pcName, pcWhat, uiA, uiB);
        return 0;
    };
    if (!image.Has(0, VN_DEF_ANIMATOR_HEADER_SIZE)) return refuse("image shorter than the header", uiSize, 208);
    const uint32_t n = image.U32(200);
    const uint32_t e = image.U16(204);
    // This sum can wrap, so the test below adds in 64 bits before uiTotal is used. With n =
    // 0xFFFFFFFF and e = 1 the 32-bit sum is 0, while the 64-bit sum is far past the limit. The
    // largest total accepted is 65534.
    const uint32_t uiTotal = n + e;
    // Channel tables name rig channels with 16-bit indices, 0xFFFF meaning none.
    if (uint64_t{n} + e >= 0xFFFFu) return refuse("too many channels", n, e);
    // An offset of zero means there is no table, which is accepted only when the table would have
    // no elements. With n = 3 and e = 2 the image must hold 192 bytes of matrices, 40 of entries
    // and 40 of names at the given offsets.
    uint32_t uiMatrices = 0, uiEntries = 0, uiNames = 0;
    if (!image.Slot(176, uiMatrices) || (n && (!uiMatrices || !image.Has(uiMatrices, uint64_t{n} * 64))))
        return refuse("channel matrices lie outside the image", uiMatrices, n);
    if (!image.Slot(184, uiEntries) || (uiTotal && (!uiEntries || !image.Has(uiEntries, uint64_t{uiTotal} * 8))))
        return refuse("channel entries lie outside the image", uiEntries, uiTotal);
    if (!image.Slot(192, uiNames) || (uiTotal && (!uiNames || !image.Has(uiNames, uint64_t{uiTotal} * 8))))
        return refuse("channel names lie outside the image", uiNames, uiTotal);

    const VnMatrix44 local = ReadMatrix(image, 112);
    if (!IsFinite(local)) return refuse("local matrix is not finite", 0, 0);
    std::vector<VnMatrix44> aMatrices(n);
    for (uint32_t i = 0; i < n; ++i) {
        aMatrices[i] = ReadMatrix(image, uiMatrices + 64 * i);
        if (!IsFinite(aMatrices[i])) return refuse("bind matrix is not finite", i, 0);
        // SetRig inverts each of these matrices, so a singular one must not get through. The
        // comparison is negated so that a NaN determinant, which finite but huge elements can
        // produce, is refused as well.
        if (!(std::fabs(Determinant3(aMatrices[i])) > kMinDeterminant))
            return refuse("bind matrix cannot be inverted", i, 0);
    }
    std::vector<VnRigChannelEntry> aEntries(uiTotal);
    std::vector<VnString> aNames(uiTotal);
    for (uint32_t i = 0; i < uiTotal; ++i) {
        aEntries[i].m_uiFlags = image.U32(uiEntries + 8 * i);
        // A parent of -1 marks a root. Entry 5 may name -1 or 0 to 4, which rules out loops of
        // parents. An extra may hang from a rig channel or from an earlier extra.
        aEntries[i].m_iParent = image.I32(uiEntries + 8 * i + 4);
        // The rig update composes parents before their children.
        if (aEntries[i].m_iParent < -1 || aEntries[i].m_iParent >= static_cast<int32_t>(i) ||
            (i < n && aEntries[i].m_iParent >= static_cast<int32_t>(n)))
            return refuse("parent channel does not come before its child", i,
                          static_cast<uint32_t>(aEntries[i].m_iParent));
        // An offset of 0 leaves the name empty. Otherwise the terminator has to lie within the
        // uiSize - uiText bytes that remain, because the assignment below reads up to it.
        uint32_t uiText = 0;
        if (!image.Slot(uiNames + 8 * i, uiText)) return refuse("channel name outside the image", i, uiText);
        if (uiText) {
            const void* pEnd = std::memchr(image.GetData() + uiText, 0, uiSize - uiText);
            if (!pEnd) return refuse("channel name runs past the image", i, uiText);
            aNames[i] = reinterpret_cast<const char*>(image.GetData() + uiText);
        }
    }
    m_iAnimatorChannel = image.I32(104);
    m_uiTransformFlags = image.U32(108);
    m_LocalMatrix = local;
    m_aChannelMatrices = std::move(aMatrices);
    m_aEntries = std::move(aEntries);
    m_aNames = std::move(aNames);
    m_uiChannelCount = n;
    m_uiExtraCount = static_cast<uint16_t>(e);
    m_uiBindingListCount = image.U16(206);
    return 1;
}

int VnDefAnimatorHeader::CreateDefNode()
{
    // The header must have been decoded by now, since SetRig copies its arrays. The local
    // reference holds the new definition through both calls and lets go on return.
    VnTNodeRef<VnDefAnimatorNode> definition(new VnDefAnimatorNode());
    StartDefinition(*definition, definition->GetManager());
    definition->SetRig(*this);
    return 1;
}

// ---------------------------------------------------------------------------
// Definition

void VnDefAnimatorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kAnimatorIcon);
    // The attributes are added only to the type's own table. ChannelNames gets its list of values
    // later, from RefreshAttributes.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc(
        "ChannelTotal", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_READONLY | VN_ATTR_TRANSIENT), &m_uiChannelTotal));
    pTable->AddChild(VnAttributeDesc(
        "ChannelNames", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT), &m_uiChannelNames));
}

// Replaces whatever rig the node held: the arrays are reassigned, the marker channels go back to
// -1 and the bounds flag to 0 before the loops fill them. Instances size their buffers from these
// counts, so the rig has to be set before instances are made.
void VnDefAnimatorNode::SetRig(const VnDefAnimatorHeader& header)
{
    const uint32_t n =
        std::min<uint32_t>(header.m_uiChannelCount, static_cast<uint32_t>(header.m_aChannelMatrices.size()));
    const uint32_t uiTotal =
        std::min<uint32_t>(n + header.m_uiExtraCount, static_cast<uint32_t>(header.m_aEntries.size()));
    m_uiChannelTotal = n;
    m_uiExtraCount = static_cast<uint16_t>(uiTotal - n);
    m_uiBindingListCount = header.m_uiBindingListCount;
    m_uiVnDefTransformFlags = header.m_uiTransformFlags;
    m_LocalToWorld = header.m_LocalMatrix;
    m_iAnimatorControlChannelIndex = header.m_iAnimatorChannel;
    m_aInverseBind.assign(n, VnMatrix44::MakeIdentity());
    m_aBind.assign(n, VnMatrix44::MakeIdentity());
    m_aReference.assign(n, VnMatrix44::MakeIdentity());
    m_aEntries.assign(uiTotal, VnRigChannelEntry());
    m_aNames.assign(uiTotal, VnString());
    m_iHipChannel = m_iGroundChannel = m_iDistanceChannel = -1;
    m_uiHasBoundsExtras = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const VnMatrix44& m = header.m_aChannelMatrices[i];
        int32_t p = header.m_aEntries[i].m_iParent;
        m_aEntries[i] = header.m_aEntries[i];
        if (p < -1 || p >= static_cast<int32_t>(i)) {
            // The rig update composes parents first; a later parent would read a stale matrix.
            VnLog("Animator \"%s\": channel %u names parent %d, which does not come before it; taken as a root.",
                  GetNameOrNoName(), i, p);
            // Both copies are changed: p steers the rest of this pass, and UpdateRig later reads
            // the parent from the stored entry.
            p = -1;
            m_aEntries[i].m_iParent = -1;
        }
        VnMatrix44 w = m;
        if (p >= 0) {
            VnMatrix44 parentInverse;
            header.m_aChannelMatrices[p].InverseAffine(parentInverse);
            w.Multiply(parentInverse, m);
        }
        w.InverseAffine(m_aReference[i]);
        // UpdateRig falls back to the bind matrix for a channel without a written record, and
        // GetSkinMatrix multiplies by its inverse. Keeping both here spares instances an inversion
        // per update.
        m_aBind[i] = m;
        m.InverseAffine(m_aInverseBind[i]);
        m_aNames[i] = header.m_aNames[i];
        const char* pcLeaf = VnGetBarLeaf(m_aNames[i].GetCStr());
        // Each match overwrites the one before, so the last channel containing the text wins. With
        // "distance" at channel 4 of 10, the ground channel becomes 5 even if channel 2 was named
        // for it, and a later name containing "ground" replaces it again. Without a distance
        // channel the index stays -1, and ApplyRootMotion does nothing.
        if (VnStrContainsNoCase(pcLeaf, "hip")) m_iHipChannel = static_cast<int32_t>(i);
        if (VnStrContainsNoCase(pcLeaf, "ground")) m_iGroundChannel = static_cast<int32_t>(i);
        if (VnStrContainsNoCase(pcLeaf, "distance")) {
            m_iDistanceChannel = static_cast<int32_t>(i);
            // The ground channel follows the distance channel, when the rig has one there.
            if (i + 1 < n) m_iGroundChannel = static_cast<int32_t>(i + 1);
        }
    }
    // Extras have an entry and a name but no bind matrix, so the matrix arrays end at n while
    // these two run on to uiTotal.
    for (uint32_t i = n; i < uiTotal; ++i) {
        m_aEntries[i] = header.m_aEntries[i];
        m_aNames[i] = header.m_aNames[i];
        if (m_aEntries[i].m_uiFlags & VN_RIG_CHANNEL_BOUNDS) m_uiHasBoundsExtras = 1;
    }
}

// Compares leaf names with regard to case and returns the first match, or -1. Only the rig
// channels are searched, so the name of an extra is not found.
int32_t VnDefAnimatorNode::FindChannel(const char* pcName) const
{
    const char* pcLeaf = VnGetNameLeaf(pcName);
    for (uint32_t i = 0; i < m_uiChannelTotal; ++i) {
        if (std::strcmp(VnGetNameLeaf(m_aNames[i].GetCStr()), pcLeaf) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// The value names belong to the type's attribute table, not to this node, so they are emptied
// first and show the definition refreshed last. Channel 2 of 10, named Spine and with neither
// flag, reads "(2/9) Spine (T)". The scalar flag is tested before the bounds flag, so a channel
// with both reads D.
void VnDefAnimatorNode::RefreshAttributes()
{
    VnAttribute* pTable = ms_pTypeRecord ? ms_pTypeRecord->GetAttributes() : nullptr;
    VnAttribute* pList = pTable ? pTable->FindChild("ChannelNames") : nullptr;
    if (pList) pList->GetValueNames().RemoveAll();
    m_aChannelTexts.clear();
    for (uint32_t i = 0; i < m_uiChannelTotal; ++i) {
        const char* pcName = m_aNames[i].GetLength() ? VnGetPathLeaf(m_aNames[i].GetCStr()) : "NoName";
        const uint32_t uiFlags = m_aEntries[i].m_uiFlags;
        const char* pcKind = (uiFlags & VN_RIG_CHANNEL_SCALAR) ? "D" : (uiFlags & VN_RIG_CHANNEL_BOUNDS) ? "B" : "T";
        m_aChannelTexts.push_back(
            VnString(VnFormatStatic("(%u/%d) %s (%s)", i, static_cast<int>(m_uiChannelTotal) - 1, pcName, pcKind)));
        if (pList) pList->GetValueNames().Add(m_aChannelTexts.back());
    }
}

int VnDefAnimatorNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                      int iCreateChildren)
{
    VnSgAnimatorNode* pAnimator = VnMakeInstance<VnSgAnimatorNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    // The instance's buffers are empty until this call, and UpdateRig returns at once while they
    // are.
    pAnimator->AllocateForDefinition(this);
    return 1;
}

// ---------------------------------------------------------------------------
// Instance: construction and buffers

VnSgAnimatorNode::VnSgAnimatorNode()
{
    m_bounds.SetEmpty();
    SetExtFlagBits(VN_EF_ANIMATOR_HAS_QUEUES);
}

VnSgAnimatorNode::~VnSgAnimatorNode() = default;

VnDefAnimatorNode* VnSgAnimatorNode::GetAnimatorDefinition() const
{
    return VnNodeAs<VnDefAnimatorNode>(GetDefinition());
}

// Starts both buffers in the bind pose, so a reader gets a usable pose before the first rig
// update. Records cover the extras, while matrices and overrides cover only rig channels: 40
// channels and 3 extras give 43 records and 40 matrices in each buffer.
void VnSgAnimatorNode::AllocateForDefinition(VnDefAnimatorNode* pDefinition)
{
    const uint32_t n = pDefinition->GetChannelTotal();
    const uint32_t uiTotal = n + pDefinition->GetExtraCount();
    for (int b = 0; b < 2; ++b) {
        m_aaRecords[b].assign(uiTotal, VnChannelRecord());
        m_aaOverrideRecords[b].assign(n, VnChannelRecord());
        m_aaChannel[b].resize(n);
        m_aaLocal[b].resize(n);
        for (uint32_t i = 0; i < n; ++i) m_aaChannel[b][i] = m_aaLocal[b][i] = pDefinition->GetBindMatrix(i);
    }
    m_aAdjust.assign(n, VnMatrix44::MakeIdentity());
    VnChannelOverride zero;
    zero.m_afRotation[3] = 0.0f;
    zero.m_afScale[0] = zero.m_afScale[1] = zero.m_afScale[2] = 0.0f;
    m_aOverrides.assign(n, zero);
    // The number of lists is fixed here, and AddBinding turns down an index beyond it.
    m_aaBindings.assign(pDefinition->GetBindingListCount(), {});
}

// Empty arrays are the state the readers test for: GetCurrentRecords, GetChannelMatrices and
// GetFacingMatrices then return null. The binding lists hold plain pointers, so clearing them
// deletes no binding.
void VnSgAnimatorNode::FreeBuffers()
{
    for (int b = 0; b < 2; ++b) {
        m_aaRecords[b].clear();
        m_aaOverrideRecords[b].clear();
        m_aaChannel[b].clear();
        m_aaLocal[b].clear();
    }
    m_aaBindings.clear();
    m_aOverrides.clear();
    m_aAdjust.clear();
}

VnChannelRecord* VnSgAnimatorNode::GetCurrentRecords()
{
    // At update index 7 buffer 1 is current and buffer 0 holds the update before it. The pointer
    // returned therefore stands for the current records only until the index moves on.
    std::vector<VnChannelRecord>& records = m_aaRecords[VnApplicationBase::GetUpdateIndex() & 1];
    return records.empty() ? nullptr : records.data();
}

void VnSgAnimatorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kAnimatorIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("MoveParentEntity", VnAttributeType(VN_ATTR_UINT32), &m_uiMoveParentEntity));
    const uint32_t uiSwitch = VN_ATTR_UINT32 | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("DebugDrawChannelName", VnAttributeType(uiSwitch), &m_uiDebugDrawChannelName));
    pTable->AddChild(
        VnAttributeDesc("DebugDrawChannelPosition", VnAttributeType(uiSwitch), &m_uiDebugDrawChannelPosition));
    pTable->AddChild(VnAttributeDesc("DebugDrawAnims", VnAttributeType(uiSwitch), &m_uiDebugDrawAnims));
}

void VnSgAnimatorNode::Cleanup()
{
    FreeBuffers();
    FreeQueueLists();
    SetPreUpdateListener(nullptr);
    VnSgTransformNode::Cleanup();
}

// UpdateTree registers the listener again when it finds none, so an animator that is put back into
// a tree picks up its queues by itself.
int VnSgAnimatorNode::Unlink(int iRecursive, int iFlag)
{
    FreeQueueLists();
    SetPreUpdateListener(nullptr); // the animator listens to itself; the count must go with the tree
    return VnSgTransformNode::Unlink(iRecursive, iFlag);
}

int VnSgAnimatorNode::Reset()
{
    VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    if (!pDefinition) return 0;
    // The smaller count is taken because the buffers may have been freed. Only rig channels go
    // back to the bind pose here, and the records of extras keep their contents.
    const uint32_t n = std::min<uint32_t>(pDefinition->GetChannelTotal(), static_cast<uint32_t>(m_aaChannel[0].size()));
    for (int b = 0; b < 2; ++b) {
        for (uint32_t i = 0; i < n; ++i) {
            m_aaChannel[b][i] = pDefinition->GetBindMatrix(i);
            m_aaRecords[b][i].Clear();
        }
    }
    // Swapping with an empty vector gives the memory back but keeps the number of lists, so the
    // same list indices remain valid for AddBinding after a reset.
    for (auto& list : m_aaBindings) std::vector<VnAnimAttributeBinding*>().swap(list);
    FreeQueueLists();
    return VnSgTransformNode::Reset();
}

// ---------------------------------------------------------------------------
// Instance: what transform nodes read

bool VnSgAnimatorNode::GetChannelCounts(uint32_t& uiChannelCount, uint32_t& uiSecondCount) const
{
    const VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    uiChannelCount = pDefinition ? pDefinition->GetChannelTotal() : 0;
    uiSecondCount = pDefinition ? pDefinition->GetExtraCount() : 0;
    return pDefinition != nullptr;
}

const VnMatrix44* VnSgAnimatorNode::GetChannelMatrices(uint32_t uiBuffer) const
{
    const std::vector<VnMatrix44>& matrices = m_aaChannel[uiBuffer & 1];
    return matrices.empty() ? nullptr : matrices.data();
}

// Returns true in every case. A bone out of range, a missing definition or freed buffers give the
// identity, so a caller cannot tell these cases apart by the result.
bool VnSgAnimatorNode::GetSkinMatrix(uint32_t uiBone, uint32_t uiBuffer, VnMatrix44& out) const
{
    const VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    const std::vector<VnMatrix44>& channels = m_aaChannel[uiBuffer & 1];
    if (pDefinition && uiBone < pDefinition->GetChannelTotal() && uiBone < pDefinition->GetBindMatrixCount() &&
        uiBone < channels.size()) {
        // From the bone's bind pose to where the bone is now: a vertex at rest stays where it is.
        out.Multiply(pDefinition->GetInverseBindMatrix(uiBone), channels[uiBone]);
    } else {
        out = VnMatrix44::MakeIdentity();
    }
    return true;
}

const VnMatrix44* VnSgAnimatorNode::GetFacingMatrices(uint32_t uiBuffer) const
{
    const std::vector<VnMatrix44>& matrices = m_aaLocal[uiBuffer & 1];
    return matrices.empty() ? nullptr : matrices.data();
}

int VnSgAnimatorNode::GetChannelRecordWords(uint32_t uiBuffer, uint32_t uiChannel, uint32_t& uiFlags,
                                            uint32_t& uiVisibility) const
{
    const std::vector<VnChannelRecord>& records = m_aaRecords[uiBuffer & 1];
    // The records run on past the rig channels, so the index of an extra is valid here too. When 0
    // is returned, the outputs have not been touched.
    if (uiChannel >= records.size()) return 0;
    uiFlags = records[uiChannel].Mask();
    // The visibility track (component 18) keys 0 or 1.
    uiVisibility = records[uiChannel].f[18] >= 0.5f ? 1u : 0u;
    return 1;
}

int VnSgAnimatorNode::GetChannelRecordSlots(uint32_t uiBuffer, uint32_t uiChannel, float afSlots[20]) const
{
    const std::vector<VnChannelRecord>& records = m_aaRecords[uiBuffer & 1];
    if (uiChannel >= records.size()) return 0;
    std::memcpy(afSlots, records[uiChannel].f, sizeof(records[uiChannel].f));
    return 1;
}

// ---------------------------------------------------------------------------
// Instance: walks and the rig update

void VnSgAnimatorNode::UpdateTree(uint32_t uiMask)
{
    VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    // The flag stays set, so a definition that turns up later does not bring the node back until
    // the flag is cleared.
    if (!(GetExtFlags() & VN_EF_ANIMATOR_DISABLED) && !pDefinition) SetExtFlagBits(VN_EF_ANIMATOR_DISABLED);
    if (GetExtFlags() & VN_EF_ANIMATOR_DISABLED) {
        // Nothing of its own, but a first child still walks the siblings after it.
        if (!GetPrevSibling()) {
            for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling())
                next->UpdateTree(uiMask);
        }
        return;
    }
    // Listening to itself is what makes OnPreUpdate advance the play queues. A listener that is
    // already set is left in place.
    if (!GetPreUpdateListener()) SetPreUpdateListener(this);

    const uint32_t uiCurrent = VnApplicationBase::GetUpdateIndex() & 1;
    const uint32_t n = std::min<uint32_t>(pDefinition->GetChannelTotal(), static_cast<uint32_t>(m_aaRecords[0].size()));
    // Carries the previous update's records over, so a rig channel that nothing writes this time
    // keeps its pose. This has to come before the walk, or it would overwrite what the walk has
    // written. Extras are not carried over.
    for (uint32_t i = 0; i < n; ++i) m_aaRecords[uiCurrent][i] = m_aaRecords[uiCurrent ^ 1][i];

    // The root motion deltas start from nothing in each update, so ApplyRootMotion does not add an
    // earlier step a second time.
    m_qRootRotationDelta = VnQuaternion::MakeIdentity();
    m_vRootComponentDelta.SetZero();
    m_vRootTranslationDelta.SetZero();

    // Update is held back during the base walk so that the rig is composed once, after it. If the
    // flag was already set by someone else, it stays set and the rig is not updated at all.
    const bool bWasSet = (GetExtFlags() & VN_EF_DISABLE_UPDATE) != 0;
    SetExtFlagBits(VN_EF_DISABLE_UPDATE);
    VnSgTransformNode::UpdateTree(uiMask);
    if (!bWasSet) {
        ClearExtFlagBits(VN_EF_DISABLE_UPDATE);
        UpdateRig();
    }
}

// Differs from UpdateTree in clearing the current records instead of carrying the old ones over. A
// disabled node returns without walking its siblings, and UpdateRig is not called from here
// directly.
void VnSgAnimatorNode::UpdateTreeFiltered(uint32_t uiMask, VnSgUpdateFilter* pFilter, VnClassId cStopClassId)
{
    VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    if (GetExtFlags() & VN_EF_ANIMATOR_DISABLED) return;
    if (!pDefinition) {
        SetExtFlagBits(VN_EF_ANIMATOR_DISABLED);
        return;
    }
    if (VnChannelRecord* pRecords = GetCurrentRecords()) {
        for (uint32_t i = 0; i < pDefinition->GetChannelTotal(); ++i) pRecords[i].Clear();
    }
    VnSgTransformNode::UpdateTreeFiltered(uiMask, pFilter, cStopClassId);
}

void VnSgAnimatorNode::OnPreUpdate(VnNodeBase* pNode)
{
    // Calls for other nodes are ignored, since the queues must advance only on the animator's own
    // pre-update.
    if (pNode == this) UpdateQueues();
}

void VnSgAnimatorNode::Update() { UpdateRig(); }

void VnSgAnimatorNode::UpdateRig()
{
    VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    if (!pDefinition || m_aaChannel[0].empty()) return;
    if (VnSgNode* pParent = GetParent()) {
        if (pParent->GetExtFlags() & VN_EF_TRANSFORM_NODE) pParent->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    }
    m_bounds.SetEmpty();

    const uint32_t uiCurrent = VnApplicationBase::GetUpdateIndex() & 1;
    const uint32_t n = static_cast<uint32_t>(m_aaChannel[0].size());
    std::vector<VnChannelRecord>& records = m_aaRecords[uiCurrent];
    std::vector<VnMatrix44>& channel = m_aaChannel[uiCurrent];
    bool bWritten = false;
    for (uint32_t i = 0; i < n; ++i) {
        const VnChannelRecord& record = records[i];
        // A channel without a written record takes its bind matrix as it is. Bind matrices are
        // already in the same space as the finished channels, so no parent is multiplied in and
        // the parent's motion does not reach it.
        if (!(record.Mask() & VN_CHANNEL_WRITTEN)) {
            channel[i] = pDefinition->GetBindMatrix(i);
            continue;
        }
        bWritten = true;
        VnMatrix44& local = m_aaLocal[uiCurrent][i];
        ComposeLocal(record, local);
        const int32_t p = pDefinition->GetEntry(i).m_iParent;
        VnMatrix44 m;
        // The order is the local transform, then the adjustment, then the parent. Since p is lower
        // than i, channel[p] is already finished and includes its override, so children with
        // written records follow an overridden parent. The bounds take the position before this
        // channel's own override.
        m.Multiply(local, m_aAdjust[i]);
        if (p >= 0) m.Multiply(m, channel[p]);
        if (pDefinition->GetEntry(i).m_uiFlags & VN_RIG_CHANNEL_BOUNDS) m_bounds.AddPoint(m.vTran);

        const VnChannelOverride& ovr = m_aOverrides[i];
        if (ovr.IsActive()) {
            VnChannelRecord& o = m_aaOverrideRecords[uiCurrent][i];
            // The override is blended in after the parent has been applied, so its target is in
            // the animator's space and not relative to the parent channel. Each part has its own
            // weight: a scale of 1 with a target of 3 and a weight of 0.25 becomes 1.5. Weight 0
            // leaves the scale or translation as animated, and weight 1 replaces it.
            Decompose(m, &o.f[0], &o.f[4], &o.f[8]);
            for (int k = 0; k < 3; ++k) o.f[4 + k] += (ovr.m_afScale[k] - o.f[4 + k]) * ovr.m_fScaleWeight;
            VnChannelRecord target;
            for (int k = 0; k < 4; ++k) target.f[k] = ovr.m_afRotation[k];
            o.BlendRotation(target, ovr.m_fRotationWeight);
            for (int k = 0; k < 3; ++k) o.f[8 + k] += (ovr.m_afTranslation[k] - o.f[8 + k]) * ovr.m_fTranslationWeight;
            ComposeLocal(o, m);
        }
        channel[i] = m;
    }
    // The first update without any written channel repeats the last animated pose. The flag then
    // drops to 0, so the next such update shows the bind pose.
    if (!bWritten && m_uiAnimatedLastFrame) channel = m_aaChannel[uiCurrent ^ 1];
    m_uiAnimatedLastFrame = bWritten ? 1u : 0u;
    if (bWritten) {
        SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    } else {
        ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    }
    ApplyRootMotion(pDefinition);
}

void VnSgAnimatorNode::ApplyRootMotion(VnDefAnimatorNode* pDefinition)
{
    if (!m_uiMoveParentEntity || pDefinition->GetDistanceChannel() < 0) return;
    VnSgNode* pTarget = nullptr;
    // The motion goes to the nearest ancestor of the entity type, however many nodes lie between,
    // and not to the animator itself.
    for (VnSgNode* p = GetParent(); p; p = p->GetParent()) {
        if (p->IsKindOfName(kEntityTypeName)) {
            pTarget = p;
            break;
        }
    }
    if (!pTarget) return;
    VnMatrix44* pEdit = pTarget->GetLocalMatrixForEdit();
    const VnMatrix44* pLocal = pTarget->GetLocalMatrix();
    if (!pEdit || !pLocal) return;
    // Kept by value because the matrix is overwritten below, and the product with the rotation may
    // also turn the translation. The step is turned into the new orientation and added to the old
    // position: from (5, 0, 0) a turned step of (0, 2, 0) leads to (5, 2, 0).
    const VnVector4 t0 = pEdit->vTran;
    VnMatrix44 rotation;
    m_qRootRotationDelta.ToMatrix4(rotation);
    VnMatrix44 moved;
    moved.Multiply(*pLocal, rotation);
    *pEdit = moved;
    VnVector4 d;
    VnVector3(m_vRootTranslationDelta).TransformNormal(d, moved);
    pEdit->vTran.Set(t0.x + d.x, t0.y + d.y, t0.z + d.z, t0.w);
}

// ---------------------------------------------------------------------------
// Instance: playing, queues, overrides and bindings

void VnSgAnimatorNode::PlayAnim(VnTNodeRef<VnSgAnimStreamNode>& out, uint32_t uiQueue, VnNodeBase* pAnimation,
                                uint32_t uiBehaviour, float fSpeed, float fFadeIn, float fFadeOut, float fDuration)
{
    // Cleared first, so the caller gets null for a bad queue, a flush, or an animation that cannot
    // be played.
    out = nullptr;
    if (uiQueue >= VN_ANIM_QUEUE_COUNT) {
        VnLog("Animator \"%s\": no play queue %u; nothing played.", GetNameOrNoName(), uiQueue);
        return;
    }
    // A flush is queued as an entry without a stream, so pAnimation and fSpeed are ignored.
    if (uiBehaviour == FLUSH) {
        m_aQueues[uiQueue].Push(nullptr, FLUSH, fFadeIn, fFadeOut, fDuration);
        return;
    }
    VnTNodeRef<VnSgAnimStreamNode> stream;
    // A definition gets a fresh instance for this play, while a stream instance passed in is used
    // itself, with its parent and time scale changed.
    if (VnDefAnimStreamNode* pDefinition = VnNodeAs<VnDefAnimStreamNode>(pAnimation)) {
        VnTNodeRef<VnSgNode> instance;
        if (!pDefinition->CreateInstance(instance, 0, nullptr, nullptr, 1)) return;
        stream = VnNodeAs<VnSgAnimStreamNode>(instance.Get());
    } else {
        stream = VnNodeAs<VnSgAnimStreamNode>(pAnimation);
    }
    if (!stream || !stream->GetDefinition()) return;
    // Queues from EXPRESSSION upwards add their rotation to the pose, whatever mode the stream had
    // before.
    if (uiQueue >= EXPRESSSION) stream->m_uiRotaionBlendMode = VN_ANIM_BLEND_ADD;
    stream->SetParent(this);
    stream->SetLocalTimeScale(fSpeed);
    m_aQueues[uiQueue].Push(stream, uiBehaviour, fFadeIn, fFadeOut, fDuration);
    out = stream;
}

void VnSgAnimatorNode::StopQueue(uint32_t uiQueue, int iFade, float fFadeTime)
{
    if (uiQueue < VN_ANIM_QUEUE_COUNT) m_aQueues[uiQueue].StopAll(iFade, fFadeTime);
}

void VnSgAnimatorNode::FreeQueueLists()
{
    for (VnPlayQueue& queue : m_aQueues) queue.FreeLists();
}

void VnSgAnimatorNode::UpdateQueues()
{
    const float fDt = GetDeltaTime();
    for (VnPlayQueue& queue : m_aQueues) queue.Update(fDt);
}

void VnSgAnimatorNode::ClearChannelRecords()
{
    const VnDefAnimatorNode* pDefinition = GetAnimatorDefinition();
    if (!pDefinition) return;
    // Both buffers have to be cleared. UpdateTree copies the previous buffer into the current one,
    // so clearing one alone could bring the old records back in the next update.
    for (auto& records : m_aaRecords) {
        const uint32_t n = std::min<uint32_t>(pDefinition->GetChannelTotal(), static_cast<uint32_t>(records.size()));
        for (uint32_t i = 0; i < n; ++i) records[i].Clear();
    }
}

void VnSgAnimatorNode::SetChannelOverride(uint32_t uiChannel, float fRotationWeight, float fTranslationWeight,
                                          float fScaleWeight, const VnMatrix44& matrix, int iWorldSpace)
{
    if (uiChannel >= m_aOverrides.size()) return;
    VnMatrix44 m = matrix;
    // A world matrix is brought into the space of the animator's parent by the inverse of the
    // parent's world matrix. Without a transform node as parent it is stored as given.
    if (iWorldSpace) {
        if (VnSgTransformNode* pParent = GetParent() ? GetParent()->AsTransformNode() : nullptr) {
            VnMatrix44 inverse;
            pParent->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).InverseAffine(inverse);
            m.Multiply(m, inverse);
        }
    }
    VnChannelOverride& ovr = m_aOverrides[uiChannel];
    Decompose(m, ovr.m_afRotation, ovr.m_afScale, ovr.m_afTranslation);
    ovr.m_afScale[3] = 0.0f;
    ovr.m_afTranslation[3] = 0.0f;
    ovr.m_fRotationWeight = fRotationWeight;
    ovr.m_fTranslationWeight = fTranslationWeight;
    ovr.m_fScaleWeight = fScaleWeight;
}

void VnSgAnimatorNode::ClearChannelOverride(uint32_t uiChannel)
{
    if (uiChannel < m_aOverrides.size()) m_aOverrides[uiChannel] = VnChannelOverride();
}

void VnSgAnimatorNode::ClearAllChannelOverrides()
{
    for (VnChannelOverride& ovr : m_aOverrides) ovr = VnChannelOverride();
}

bool VnSgAnimatorNode::AddBinding(uint32_t uiList, VnAnimAttributeBinding* pBinding)
{
    if (uiList >= m_aaBindings.size()) return false; // no list for that channel: the binding only evaluates
    m_aaBindings[uiList].push_back(pBinding);
    return true;
}

// The last element fills the gap, so the order of the list is not kept. The index stays put after
// a removal because the element moved in has yet to be tested. Removing A from A, B, A, C gives C,
// B, A and then C, B, so duplicates go too.
void VnSgAnimatorNode::RemoveBinding(VnAnimAttributeBinding* pBinding)
{
    for (auto& list : m_aaBindings) {
        for (size_t i = 0; i < list.size();) {
            if (list[i] == pBinding) {
                list[i] = list.back();
                list.pop_back();
            } else {
                ++i;
            }
        }
    }
}

void VnSgAnimatorNode::ApplyNodeChannel(VnSgTransformNode* pNode)
{
    if (!pNode) return;
    const int32_t iChannel = pNode->GetBindingChannel();
    if (iChannel < 0 || static_cast<uint32_t>(iChannel) >= m_aaBindings.size()) return;
    // Bindings run in list order. Apply must not add or remove bindings of this list, since that
    // would invalidate the loop's iterators.
    for (VnAnimAttributeBinding* pBinding : m_aaBindings[static_cast<uint32_t>(iChannel)]) pBinding->Apply(pNode);
}
