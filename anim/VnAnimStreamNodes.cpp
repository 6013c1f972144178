/*
 * Turns stored animation images into nodes and plays them on an animator found among the
 * instance's ancestors. A decoded header makes a definition with times, flags and a channel table;
 * the definition makes instances, each with its own table, sample records and track cursors. On
 * each update an instance refits its buffers to the resource, binds channel names to rig channels
 * if needed, advances its time, samples into its own records and then blends those into the
 * animator's. Binding has to come before sampling, since the table decides which channels are
 * sampled at all. VN_BF_RESET_PENDING and m_uiBound carry the request to bind again from the
 * life-cycle methods to the next update.
 */
#include "anim/VnAnimStreamNodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"

namespace
{
constexpr const char* kStreamIcon = "Icons/VnAnimStreamNode.bmp";
// The run-time type word every channel of a played resource carries.
constexpr uint32_t kChannelTypeWord = VN_CLASSID("VACH");
constexpr size_t kLocatorNameBuffer = 256;

// A quaternion and its negation stand for the same rotation, so SampleLocator may flip the sign to
// lie nearer its accumulator before a Lerp.
VnQuaternion Negated(const VnQuaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }
} // namespace

// ---------------------------------------------------------------------------
// Resource

int VnResAnimStreamNode::DecodeImage(const uint8_t* pImage, uint32_t uiSize)
{
    // Decoding goes into a local first and is moved in on success, so a failure halfway cannot
    // leave m_data partly filled.
    VnAnimStreamData data;
    if (!data.Decode(pImage, uiSize, GetNameOrNoName())) return 0;
    m_data = std::move(data);
    return 1;
}

// ---------------------------------------------------------------------------
// Header

int VnDefAnimHeader::DecodeImage(const uint8_t* pImage, uint32_t uiSize)
{
    const VnStoredImage image(pImage, uiSize);
    const char* pcName = m_name.GetCStr();
    // The fixed fields end at byte 136 (the last read is 4 bytes at 132), so this one check covers
    // all the fixed-offset reads below.
    if (!image.Has(0, VN_DEF_ANIM_HEADER_SIZE)) {
        VnLog("Animation header \"%s\": %u bytes, %u needed; refused.", pcName, uiSize, VN_DEF_ANIM_HEADER_SIZE);
        return 0;
    }
    const float afTimes[4] = {image.F32(104), image.F32(108), image.F32(112), image.F32(116)};
    for (float f : afTimes) {
        if (!std::isfinite(f)) {
            VnLog("Animation header \"%s\": a time is not a finite number; refused.", pcName);
            return 0;
        }
    }
    // Only the end time and the duration must not be negative; a negative start or loop time
    // passes.
    if (afTimes[1] < 0.0f || afTimes[2] < 0.0f) {
        VnLog("Animation header \"%s\": negative end time or duration (%g, %g); refused.", pcName, afTimes[1],
              afTimes[2]);
        return 0;
    }
    const uint32_t uiCount = image.U32(128);
    uint32_t uiTable = 0;
    // A table offset of 0 is accepted only with a count of 0. The byte size is computed in 64 bits
    // because a count of 0x80000000 times 2 would wrap to 0 in 32 bits and pass the range check.
    if (!image.Slot(120, uiTable) || (uiCount != 0 && (uiTable == 0 || !image.Has(uiTable, uint64_t{uiCount} * 2)))) {
        VnLog("Animation header \"%s\": channel table of %u entries at %u lies outside the image (%u bytes); refused.",
              pcName, uiCount, uiTable, uiSize);
        return 0;
    }
    // Members are written only after every check has passed, so a refused image leaves the header
    // as it was.
    m_fStartTime = afTimes[0];
    m_fEndTime = afTimes[1];
    m_fDuration = afTimes[2];
    m_fLoopTime = afTimes[3];
    m_uiWord124 = image.U32(124);
    m_uiFlags = image.U32(132);
    m_aChannelTable.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) m_aChannelTable[i] = image.U16(uiTable + 2 * i);
    return 1;
}

int VnDefAnimHeader::CreateDefNode()
{
    // The definition gets its base flags, name and tag before it is added to its manager, but its
    // times, flags and table only afterwards. Code run by AddDefNode therefore sees the default
    // times and an empty table.
    VnTNodeRef<VnDefAnimStreamNode> definition(new VnDefAnimStreamNode());
    definition->SetBaseFlags(m_uiBaseFlags);
    GiveExtFlags(*definition);
    definition->SetName(m_name.GetCStr());
    definition->SetTag(m_tag.GetCStr());
    if (VnManagerBase* pManager = definition->GetManager()) pManager->AddDefNode(definition);
    definition->m_fStartTime = m_fStartTime;
    definition->m_fEndTime = m_fEndTime;
    definition->m_fDuration = m_fDuration;
    definition->m_fLoopTime = m_fLoopTime;
    // The total is taken from the table itself, so the two agree when an instance later sizes its
    // own table by the total.
    definition->m_uiAnimStreamTotal = static_cast<uint32_t>(m_aChannelTable.size());
    definition->m_uiFlags = m_uiFlags;
    definition->m_aChannelTable = m_aChannelTable;
    AttachNode(definition);
    return 1;
}

// ---------------------------------------------------------------------------
// Definition

void VnDefAnimStreamNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kStreamIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    const uint32_t uiShown = VN_ATTR_READONLY | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("StartTime", VnAttributeType(VN_ATTR_FLOAT | uiShown), &m_fStartTime));
    pTable->AddChild(VnAttributeDesc("EndTime", VnAttributeType(VN_ATTR_FLOAT | uiShown), &m_fEndTime));
    pTable->AddChild(VnAttributeDesc("Duration", VnAttributeType(VN_ATTR_FLOAT | uiShown), &m_fDuration));
    pTable->AddChild(VnAttributeDesc("LoopTime", VnAttributeType(VN_ATTR_FLOAT | uiShown), &m_fLoopTime));
    pTable->AddChild(
        VnAttributeDesc("AnimStreamTotal", VnAttributeType(VN_ATTR_UINT32 | uiShown), &m_uiAnimStreamTotal));
    pTable->AddChild(VnAttributeDesc("m_uiFlags", VnAttributeType(VN_ATTR_UINT32), &m_uiFlags));
    // The two bit attributes are views of bits 0 and 1 of m_uiFlags and share its storage. They
    // are marked transient, while the whole word declared above is not.
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("PlayLooped", VnAttributeType(uiBit), &m_uiFlags, 1, 0));
    pTable->AddChild(VnAttributeDesc("AutoPlay", VnAttributeType(uiBit), &m_uiFlags, 1, 1));
}

int VnDefAnimStreamNode::BoolQuery17(void*) { return 1; }

VnResAnimStreamNode* VnDefAnimStreamNode::GetStreamResource() const
{
    return VnNodeAs<VnResAnimStreamNode>(GetResource());
}

void VnDefAnimStreamNode::SetRigChannelNameBlock(const uint8_t* pBlock, uint32_t uiSize)
{
    // A null block clears the names whatever size is passed. The separate flag records that a
    // block was given, so an empty but non-null block still counts as present and stops
    // BindToAnimator from searching the tracks again.
    m_aRigChannelNames.assign(pBlock, pBlock + (pBlock ? uiSize : 0));
    m_bHasRigChannelNames = pBlock != nullptr;
}

void VnDefAnimStreamNode::TakeRigChannelNamesFromTracks()
{
    // The first track with data and a matching name, compared without regard to case, wins. If
    // none matches, the flag stays false and the next binding searches again.
    for (const VnAttributeTrack* pTrack = GetAttributeTracks(); pTrack; pTrack = pTrack->GetNext()) {
        const std::vector<uint8_t>& block = pTrack->GetDataBlock();
        if (block.empty() || VnStricmp(pTrack->GetName(), "RigChannelNames") != 0) continue; // the whole name
        SetRigChannelNameBlock(block.data(), static_cast<uint32_t>(block.size()));
        return;
    }
}

const char* VnDefAnimStreamNode::GetRigChannelName(uint32_t uiIndex) const
{
    // The names start at offset 4 of the key block; the walk never leaves the block.
    const size_t uiSize = m_aRigChannelNames.size();
    // Each call walks from the first name. With "Hip", "Leg" and the empty name stored from offset
    // 4, index 1 steps from 4 to 8 and returns "Leg", while index 2 reaches the zero byte at 12
    // and returns null. The returned pointer lies inside the block and is valid only until the
    // block is replaced.
    size_t uiPos = 4;
    for (uint32_t i = 0;; ++i) {
        if (uiPos >= uiSize) return nullptr;
        const uint8_t* pStart = m_aRigChannelNames.data() + uiPos;
        const void* pEnd = std::memchr(pStart, 0, uiSize - uiPos);
        if (!pEnd || pEnd == pStart) return nullptr; // unterminated, or the empty name that ends the list
        if (i == uiIndex) return reinterpret_cast<const char*>(pStart);
        uiPos += static_cast<const uint8_t*>(pEnd) - pStart + 1;
    }
}

int VnDefAnimStreamNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                        VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgAnimStreamNode> stream(new VnSgAnimStreamNode(this));
    InitInstance(stream, uiKey, pcName, pParent, iCreateChildren, 1);
    // Playback of a new instance begins at the definition's start time, whereas Trigger, Rewind
    // and Reset go to 0.
    stream->SetLocalTimeValue(m_fStartTime);
    // The three bits are cleared first so that the definition alone decides them. Bits 21 and 22,
    // both set in the default 0x600000, are not touched here, so looping and auto play can go on
    // following the definition. Auto play also sets Playing, which lets the stream run without a
    // Trigger.
    uint32_t uiFlags = stream->GetFlags() & ~(VN_ANIM_LOOP | VN_ANIM_AUTO_PLAY | VN_ANIM_PLAYING);
    if (m_uiFlags & VN_ANIM_DEF_PLAY_LOOPED) uiFlags |= VN_ANIM_LOOP;
    if (m_uiFlags & VN_ANIM_DEF_AUTO_PLAY) uiFlags |= VN_ANIM_AUTO_PLAY | VN_ANIM_PLAYING;
    stream->SetFlags(uiFlags);
    out = stream.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// Instance: construction and life

VnSgAnimStreamNode::VnSgAnimStreamNode() = default;

VnSgAnimStreamNode::VnSgAnimStreamNode(VnDefAnimStreamNode* pDefinition)
{
    if (!pDefinition) return;
    m_aChannelTable = pDefinition->m_aChannelTable;
    // Entries added when the total exceeds the table drive no rig channel. Without a resource the
    // buffers stay empty, and Update allocates them once one is there.
    m_aChannelTable.resize(pDefinition->m_uiAnimStreamTotal, VN_ANIM_NO_RIG_CHANNEL);
    if (VnResAnimStreamNode* pResource = pDefinition->GetStreamResource()) AllocateForResource(pResource);
}

VnSgAnimStreamNode::~VnSgAnimStreamNode()
{
    DropBindings();
    m_animator.Release();
}

// Sizes the records, cursors and index block for the resource and gives each cursor its part of
// the shared block. Old sample values and cursor positions are lost.
void VnSgAnimStreamNode::AllocateForResource(VnResAnimStreamNode* pResource)
{
    VnAnimStreamData& data = pResource->GetDataForWrite();
    // A resource with fewer channels than the definition counts only plays those it has.
    const uint32_t uiCount = std::min<uint32_t>(static_cast<uint32_t>(m_aChannelTable.size()), data.GetChannelCount());
    m_aRecords.assign(uiCount, VnChannelRecord());
    m_aCursors.assign(uiCount, VnTrackCursor());
    uint32_t uiTracks = 0;
    for (uint32_t i = 0; i < uiCount; ++i) uiTracks += data.GetChannel(i).m_uiTrackCount;
    // Each track needs two indices, one for the previous and one for the next key. Channels with 3
    // and 2 tracks take 10 entries: the first has its previous indices at 0 and next at 3, the
    // second at 6 and 8. The cursors keep raw pointers into the block, so it must not be resized
    // without setting them again.
    m_aIndexBlock.assign(uiTracks * 2u, 0);
    m_pAllocatedFor = pResource;
    // The total covers the whole resource, even channels beyond uiCount, because Update compares
    // it with the same total to notice a changed resource.
    m_uiAllocatedTracks = data.GetTotalTrackCount();
    uint32_t uiPos = 0;
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnAnimChannel& channel = data.GetChannelForWrite(i);
        // The type word goes into the resource's own data, which instances of one definition
        // share; each writes the same value.
        channel.m_uiTypeWord = kChannelTypeWord;
        VnTrackCursor& cursor = m_aCursors[i];
        cursor.m_uiTrackCount = channel.m_uiTrackCount;
        cursor.m_pPrev = m_aIndexBlock.data() + uiPos;
        cursor.m_pNext = cursor.m_pPrev + channel.m_uiTrackCount;
        uiPos += 2u * channel.m_uiTrackCount;
    }
}

void VnSgAnimStreamNode::FreeBuffers()
{
    // With no resource recorded here, the next Update that has one sees a mismatch and allocates
    // again.
    m_pAllocatedFor = nullptr;
    m_aCursors.clear();
    m_aIndexBlock.clear();
    m_aRecords.clear();
}

VnDefAnimStreamNode* VnSgAnimStreamNode::GetStreamDefinition() const
{
    return VnNodeAs<VnDefAnimStreamNode>(GetDefinition());
}

void VnSgAnimStreamNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kStreamIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_uiFlags", VnAttributeType(VN_ATTR_UINT32), &m_uiFlags));
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    // The bit numbers repeat the positions in VnAnimStreamFlag and must change together with them.
    const struct
    {
        const char* m_pcName;
        int m_iBit;
    } bits[] = {{"Playing", 2},   {"Manual", 0},       {"Loop", 1},
                {"AutoPlay", 20}, {"LoopFromDef", 21}, {"AutoPlayFromDef", 22}};
    for (const auto& bit : bits)
        pTable->AddChild(VnAttributeDesc(bit.m_pcName, VnAttributeType(uiBit), &m_uiFlags, 1, bit.m_iBit));
    pTable->AddChild(
        VnAttributeDesc("Time", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_STATE), &m_fLocalTime));
    pTable->AddChild(
        VnAttributeDesc("m_fStreamWeight", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &m_fStreamWeight));
    static const char* const s_apcModes[] = {"None", "Average", "Add", "Subtract"};
    for (const char* pcName : {"m_uiRotaionBlendMode", "m_uiTranslationBlendMode"}) {
        const void* pMember = pcName[6] == 'R' ? static_cast<const void*>(&m_uiRotaionBlendMode)
                                               : static_cast<const void*>(&m_uiTranslationBlendMode);
        VnAttribute* pMode =
            pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), pMember));
        if (pMode)
            for (const char* pcMode : s_apcModes) pMode->GetValueNames().Add(VnString(pcMode));
    }
}

int VnSgAnimStreamNode::OnInit()
{
    m_uiRotaionBlendMode = VN_ANIM_BLEND_NONE;
    m_uiTranslationBlendMode = VN_ANIM_BLEND_NONE;
    ForgetAnimator();
    return 1;
}

int VnSgAnimStreamNode::Trigger()
{
    // Trigger restarts from 0 and does not resume. The cursors are rewound along with the time
    // because their key indices belong to the old one.
    SetLocalTimeValue(0.0f);
    m_uiFlags &= ~VN_ANIM_PLAYING;
    for (VnTrackCursor& cursor : m_aCursors) cursor.Rewind();
    m_uiFlags |= VN_ANIM_PLAYING;
    ClearBaseFlagBits(VN_BF_PAUSED);
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
    return 1;
}

int VnSgAnimStreamNode::StopTrigger()
{
    // Time and cursors are left where they stopped, so the last position can still be read until
    // the next Trigger sets it to 0.
    m_uiFlags &= ~VN_ANIM_PLAYING;
    ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
    return 1;
}

// Unlike Trigger, Rewind leaves the base flags alone and Playing off, so the time stays at 0 until
// something sets Playing again or the time itself.
void VnSgAnimStreamNode::Rewind()
{
    SetLocalTimeValue(0.0f);
    m_uiFlags &= ~VN_ANIM_PLAYING;
    for (VnTrackCursor& cursor : m_aCursors) cursor.Rewind();
}

int VnSgAnimStreamNode::Reset()
{
    SetLocalTimeValue(0.0f);
    ClearFrameLists();
    // The base flags are replaced, not merged. The pending bit makes the next Update bind again.
    SetBaseFlags(GetResetFlags() | VN_BF_RESET_PENDING);
    if (VnDefAnimStreamNode* pDefinition = GetStreamDefinition()) {
        // Bit 22 selects whose AutoPlay counts, the definition's or the instance's own. Without a
        // definition Playing keeps its value.
        const bool bAutoPlay = (m_uiFlags & VN_ANIM_AUTO_PLAY_FROM_DEF)
                                   ? (pDefinition->m_uiFlags & VN_ANIM_DEF_AUTO_PLAY)
                                   : (m_uiFlags & VN_ANIM_AUTO_PLAY);
        m_uiFlags = bAutoPlay ? (m_uiFlags | VN_ANIM_PLAYING) : (m_uiFlags & ~VN_ANIM_PLAYING);
    }
    // Forgetting has to come first, as FindAnimator searches only when no animator is cached.
    ForgetAnimator();
    FindAnimator();
    return 1;
}

void VnSgAnimStreamNode::PostReset()
{
    ForgetAnimator();
    FindAnimator();
}

void VnSgAnimStreamNode::SetParent(VnSgNode* pParent)
{
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    // The bindings leave the old animator's lists before the parent changes; the search afterwards
    // then runs through the new ancestors.
    ForgetAnimator();
    VnSgNode::SetParent(pParent);
    FindAnimator();
}

void VnSgAnimStreamNode::OnDetach() { ForgetAnimator(); }

int VnSgAnimStreamNode::Unlink(int iRecursive, int iFlag)
{
    DropBindings();
    return VnSgNode::Unlink(iRecursive, iFlag);
}

void VnSgAnimStreamNode::Cleanup()
{
    ForgetAnimator();
    FreeBuffers();
    VnSgNode::Cleanup();
}

void VnSgAnimStreamNode::DropBindings()
{
    // Out of the animator's lists first, so that the animator never applies a destroyed binding.
    for (VnAnimAttributeBinding* pBinding : m_apBindings) {
        if (m_animator) m_animator->RemoveBinding(pBinding);
        delete pBinding;
    }
    m_apBindings.clear();
}

void VnSgAnimStreamNode::ForgetAnimator()
{
    // DropBindings needs the cached animator to take the bindings out of its lists, so it must run
    // before the release. Clearing m_uiBound makes the next Update bind again.
    DropBindings();
    m_animator.Release();
    m_uiBound = 0;
}

VnSgAnimatorNode* VnSgAnimStreamNode::FindAnimator()
{
    // A failed search is not remembered, so each call tries again until an animator turns up. The
    // pending bit and m_uiBound make sure that a newly found one is bound before any sampling.
    if (!m_animator) {
        SetBaseFlagBits(VN_BF_RESET_PENDING);
        m_uiBound = 0;
        if (VnTypeRecord* pType = VnSgAnimatorNode::ms_pTypeRecord)
            m_animator = static_cast<VnSgAnimatorNode*>(FindAncestorOfType(pType));
    }
    return m_animator.Get();
}

// ---------------------------------------------------------------------------
// Instance: time, binding, sampling and blending

void VnSgAnimStreamNode::AdvanceTime()
{
    const VnDefAnimStreamNode* pDefinition = GetStreamDefinition();
    // Bit 21 selects whose loop setting counts. If it is set and there is no definition, the
    // stream does not loop.
    const bool bLoop = (m_uiFlags & VN_ANIM_LOOP_FROM_DEF)
                           ? (pDefinition && (pDefinition->m_uiFlags & VN_ANIM_DEF_PLAY_LOOPED))
                           : (m_uiFlags & VN_ANIM_LOOP) != 0;
    // Both bits describe the current step only. A stale looped bit would make SampleLocator add up
    // motion across an end that was not passed.
    m_uiFlags &= ~(VN_ANIM_EFFECTIVE_LOOP | VN_ANIM_LOOPED_THIS_FRAME);
    if (bLoop) m_uiFlags |= VN_ANIM_EFFECTIVE_LOOP;

    float fSpeed = 1.0f;
    uint32_t uiPaused = 0;
    if (VnAnimationManager* pManager = VnAnimationManager::GetInstance()) {
        fSpeed = pManager->GetSpeed();
        uiPaused = pManager->IsPaused();
    }
    const float fPlaying = (m_uiFlags & VN_ANIM_PLAYING) ? 1.0f : 0.0f;
    // A time of 1.0 with a delta of 0.1 and a speed of 2 becomes 1.2. When paused or not playing
    // the step is 0, yet the end test below still runs.
    float t = GetLocalTimeValue() + GetDeltaTime() * fPlaying * fSpeed * (uiPaused ? 0.0f : 1.0f);
    if (!(t >= 0.0f)) t = 0.0f; // negative, or not a number
    SetLocalTimeValue(t);
    if (!pDefinition) return;

    const float fEnd = pDefinition->m_fEndTime;
    // Reaching the end exactly counts as passing it, so a looping stream with t equal to fEnd
    // wraps to 0.
    if (fEnd <= t) {
        if (bLoop) {
            if (fEnd > 0.0f) {
                m_uiFlags |= VN_ANIM_LOOPED_THIS_FRAME;
                // The counter fills bits 4 to 19. At 65535 the addition carries into bit 20, which
                // is AutoPlay; the outer mask drops that carry and the counter returns to 0. One
                // step adds one, however many loops it spans.
                m_uiFlags = (m_uiFlags & ~VN_ANIM_LOOP_COUNTER_MASK) |
                            (((m_uiFlags & VN_ANIM_LOOP_COUNTER_MASK) + (1u << 4)) & VN_ANIM_LOOP_COUNTER_MASK);
                // Wrap into the loop even when one step spans more than a whole loop.
                SetLocalTimeValue(std::fmod(t, fEnd));
            } else {
                SetLocalTimeValue(0.0f); // a stream without length holds its start
            }
        } else {
            // Update reads the time after this call, so the end pose is still sampled in the frame
            // that stops the stream.
            SetLocalTimeValue(fEnd > 0.0f ? fEnd : 0.0f);
            m_uiFlags &= ~VN_ANIM_PLAYING;
            if (m_uiFlags & VN_ANIM_STOP_UPDATE_AT_END) ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        }
    }
}

// Creates the attribute bindings, then maps each stream channel to a rig channel by name and reads
// the root travel from the locator channel. Update calls it when the instance is unbound or a
// reset is pending.
void VnSgAnimStreamNode::BindToAnimator(VnDefAnimStreamNode* pDefinition, VnSgAnimatorNode* pAnimator)
{
    DropBindings(); // a rebinding replaces the earlier bindings
    for (VnAnimBoundTrack* pTrack : pDefinition->GetBoundTracks()) {
        if (!pTrack || !(pTrack->GetFlags() & VN_TRACK_BOUND)) continue;
        VnAnimAttributeBinding* pBinding = pTrack->CreateBinding();
        if (!pBinding) continue;
        m_apBindings.push_back(pBinding);
        // The bits of the track flags above the shift hold the channel under which the animator
        // files the binding. The animator only lists it; the instance keeps ownership and deletes
        // it in DropBindings.
        pAnimator->AddBinding(pTrack->GetFlags() >> VN_TRACK_CHANNEL_SHIFT, pBinding);
    }

    VnDefAnimatorNode* pRig = pAnimator->GetAnimatorDefinition();
    VnResAnimStreamNode* pResource = pDefinition->GetStreamResource();
    if (!pDefinition->HasRigChannelNames()) pDefinition->TakeRigChannelNamesFromTracks();
    // Without names the table copied from the definition stays in force as the mapping.
    if (pRig && pDefinition->HasRigChannelNames()) {
        const uint32_t uiCount = static_cast<uint32_t>(m_aChannelTable.size());
        for (uint32_t i = 0; i < uiCount; ++i) {
            const char* pcName = pDefinition->GetRigChannelName(i);
            // Channels past the end of the list keep the entries they already had.
            if (!pcName) break; // the list ends before the channels do
            int32_t iRig = pRig->FindChannel(pcName);
            // The first name that contains the text, in any case, becomes the locator channel.
            // Once set, it is kept through later bindings.
            if (m_iLocatorChannel < 0 && VnStrContainsNoCase(pcName, "VN_LOCATOR_Distance")) {
                m_iLocatorChannel = static_cast<int32_t>(i);
                if (pResource && i < pResource->GetData().GetChannelCount()) {
                    const VnAnimChannel& channel = pResource->GetData().GetChannel(i);
                    for (uint32_t j = 0; j < channel.m_uiTrackCount; ++j) {
                        const VnAnimTrack& track = channel.m_pTracks[j];
                        // Components 8, 9 and 10 are the translation axes, matching f[8] to f[10]
                        // of a channel record.
                        const int iAxis = track.m_uiComponent == 8    ? 0
                                          : track.m_uiComponent == 9  ? 1
                                          : track.m_uiComponent == 10 ? 2
                                                                      : -1;
                        if (iAxis < 0) continue;
                        // The last key's value is taken as the whole travel on its axis, which
                        // relies on the track having at least one key. A last value of 3.0 at time
                        // 1.5 gives a displacement of 3.0 and 2.0 per second; a last key at time 0
                        // gives a rate of 0.
                        const VnAnimKey& last = track.m_pKeys[track.m_uiKeyCount - 1];
                        m_vTotalDisplacement.v[iAxis] = last.m_fValue;
                        m_vDisplacementPerSecond.v[iAxis] = last.m_fTime > 0.0f ? last.m_fValue / last.m_fTime : 0.0f;
                    }
                }
            }
            // The full name is tried first. Only on a miss is the prefix removed, so
            // "VN_LOCATOR_Distance" is then looked up as "Distance".
            if (iRig == -1) {
                // A name too long for the buffer is left unmatched rather than cut.
                char acStripped[kLocatorNameBuffer];
                if (VnStrReplaceAll(pcName, "VN_LOCATOR_", "", acStripped, sizeof(acStripped)))
                    iRig = pRig->FindChannel(acStripped);
            }
            const uint16_t uiRig = iRig < 0 ? VN_ANIM_NO_RIG_CHANNEL : static_cast<uint16_t>(iRig);
            m_aChannelTable[i] = uiRig;
            // The definition's table may be shorter than the instance's padded one, hence the
            // bound.
            if (i < pDefinition->m_aChannelTable.size()) pDefinition->m_aChannelTable[i] = uiRig;
            ClearBaseFlagBits(VN_BF_RESET_PENDING);
        }
        const float fTotalSq = m_vTotalDisplacement.LengthSq3();
        // Below the threshold the earlier distance or speed is kept. Above it, a displacement of
        // (3, 0, 4) has a squared length of 25 and gives a distance of 5.
        if (fTotalSq >= VN_ANIM_NORMALISE_MIN_SQ) m_fDistance = std::sqrt(fTotalSq);
        const float fSpeedSq = m_vDisplacementPerSecond.LengthSq3();
        if (fSpeedSq >= VN_ANIM_NORMALISE_MIN_SQ) m_fSpeed = std::sqrt(fSpeedSq);
    }
    m_uiBound = 1;
}

// Adds the locator's movement between t0 and t to the animator's root deltas, so that the root
// receives a change and not a pose. Update calls it in place of the plain sampling and only with a
// definition present.
void VnSgAnimStreamNode::SampleLocator(uint32_t i, const VnAnimChannel& channel, uint32_t uiRigInfo, float t0, float t,
                                       const VnDefAnimStreamNode* pDefinition, VnSgAnimatorNode* pAnimator)
{
    VnChannelRecord& record = m_aRecords[i];
    const VnTrackCursor& cursor = m_aCursors[i];
    // Every call overwrites the channel's record. Both branches below therefore sample t last,
    // which leaves the pose of the current time there for the blending in Update.
    auto sample = [&](float fTime, VnQuaternion& q, VnVector4& s, VnVector4& tr) {
        channel.Sample(uiRigInfo, record, cursor, fTime);
        q = record.GetRotation();
        s.Set(record.f[4], record.f[5], record.f[6]);
        tr.Set(record.f[8], record.f[9], record.f[10]);
    };
    VnVector4 dT, dS;
    VnQuaternion dQ;
    if (!(m_uiFlags & VN_ANIM_LOOPED_THIS_FRAME)) {
        VnQuaternion qa, qb;
        VnVector4 sa, sb, ta, tb;
        sample(t0, qa, sa, ta);
        sample(t, qb, sb, tb);
        dT = tb - ta;
        dS = sb - sa;
        dQ = VnAnimQuatMul(qb, VnAnimQuatInverse(qa));
        VnAnimNormalise(dQ);
    } else {
        VnQuaternion q1, q2, q3, q4;
        VnVector4 s1, s2, s3, s4, t1, t2, t3, t4;
        // After a wrap the movement is the piece from t0 to the end plus the piece from the start
        // to t. At one unit per second, with start 0, end 2, t0 1.9 and t 0.1, that is 0.1 + 0.1 =
        // 0.2, where a plain difference would give -1.8.
        sample(t0, q1, s1, t1);
        sample(pDefinition->m_fEndTime, q2, s2, t2);
        sample(pDefinition->m_fStartTime, q3, s3, t3);
        sample(t, q4, s4, t4);
        dT = (t2 - t1) + (t4 - t3);
        dS = (s2 - s1) + (s4 - s3);
        dQ = VnAnimQuatMul(VnAnimQuatMul(q2, VnAnimQuatInverse(q1)), VnAnimQuatMul(q4, VnAnimQuatInverse(q3)));
    }
    const float w = m_fStreamWeight;
    // Each stream pulls the shared delta towards its own by its weight: 2 with a new value of 4
    // and a weight of 0.25 becomes 2.5. A weight of 1 replaces what earlier streams left, so their
    // order matters.
    pAnimator->m_vRootTranslationDelta += (dT - pAnimator->m_vRootTranslationDelta) * w;
    pAnimator->m_vRootComponentDelta += (dS - pAnimator->m_vRootComponentDelta) * w;
    VnQuaternion& acc = pAnimator->m_qRootRotationDelta;
    if (dQ.Dot(acc) < 0.0f) dQ = Negated(dQ);
    acc.Lerp(dQ, w);
    // A Lerp between two unit quaternions generally shortens the result, so its length is restored
    // before the next stream uses it.
    VnAnimNormalise(acc);
}

void VnSgAnimStreamNode::BlendRotation(uint32_t i, VnSgAnimatorNode* pAnimator)
{
    const VnDefAnimatorNode* pRig = pAnimator->GetAnimatorDefinition();
    const uint32_t uiRig = m_aChannelTable[i];
    if (!pRig || uiRig >= pRig->GetChannelTotal()) return; // extra channels have no reference matrix
    VnQuaternion r;
    r.FromMatrix(pRig->GetReferenceMatrix(uiRig));
    // The animator's record holds what has been blended into this rig channel so far, and that is
    // what the sample is combined with.
    VnQuaternion c = pAnimator->GetCurrentRecords()[uiRig].GetRotation();
    // An all-zero quaternion is no rotation and would turn every product into zero, so identity
    // takes its place.
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f) c = VnQuaternion::MakeIdentity();
    VnQuaternion s = m_aRecords[i].GetRotation();
    if (m_uiRotaionBlendMode != VN_ANIM_BLEND_NONE) {
        // In the blend modes the sample and the current rotation are both multiplied by r before
        // they are mixed, and the inverse of r near the end takes it out again.
        VnQuaternion sr = VnAnimQuatMul(s, r);
        s = VnQuaternion::MakeIdentity();
        // The weight scales the sample's turn away from identity: 0 leaves no turn, 1 the full
        // one.
        s.Slerp(sr, m_fStreamWeight);
        VnAnimNormalise(s);
        c = VnAnimQuatMul(c, r);
        VnAnimNormalise(c);
    }
    VnQuaternion x = s;
    // Average goes halfway from the current rotation to the sample. Add and Subtract keep the
    // current rotation as the left factor; quaternion products depend on order, so swapping the
    // factors would change the result.
    switch (m_uiRotaionBlendMode) {
    case VN_ANIM_BLEND_AVERAGE:
        x = c;
        x.Slerp(s, 0.5f);
        break;
    case VN_ANIM_BLEND_ADD:
        x = VnAnimQuatMul(c, s);
        break;
    case VN_ANIM_BLEND_SUBTRACT:
        x = VnAnimQuatMul(c, VnAnimQuatInverse(s));
        break;
    default:
        break;
    }
    VnAnimNormalise(x);
    VnQuaternion result = VnAnimQuatMul(x, VnAnimQuatInverse(r));
    VnAnimNormalise(result);
    m_aRecords[i].SetRotation(result);
}

void VnSgAnimStreamNode::Update()
{
    VnSgAnimatorNode* pAnimator = FindAnimator();
    if (!pAnimator) return;
    VnDefAnimStreamNode* pDefinition = GetStreamDefinition();
    VnResAnimStreamNode* pResource = pDefinition ? pDefinition->GetStreamResource() : nullptr;
    VnDefAnimatorNode* pRig = pAnimator->GetAnimatorDefinition();
    // Without an animator, resource or rig the method ends before AdvanceTime, so the stream's
    // time stands still until all three are there.
    if (!pResource || !pRig) return;
    // The resource may have arrived, or changed, after the instance was made.
    if (m_pAllocatedFor != pResource || m_uiAllocatedTracks != pResource->GetData().GetTotalTrackCount() ||
        m_aRecords.size() != std::min<size_t>(m_aChannelTable.size(), pResource->GetData().GetChannelCount()))
        AllocateForResource(pResource);

    if (!m_uiBound || (GetBaseFlags() & VN_BF_RESET_PENDING)) BindToAnimator(pDefinition, pAnimator);

    // The time before the step is kept because SampleLocator measures movement from t0 to t. In
    // Manual mode the time is not advanced here and the two are equal.
    const float t0 = GetLocalTimeValue();
    if (!(m_uiFlags & VN_ANIM_MANUAL)) AdvanceTime();
    const float t = GetLocalTimeValue();

    const VnAnimStreamData& data = pResource->GetData();
    const uint32_t uiCount = std::min(GetChannelCount(), data.GetChannelCount());
    const uint32_t uiLimit = pRig->GetChannelTotal() + pRig->GetExtraCount();
    VnChannelRecord* pDst = pAnimator->GetCurrentRecords();
    if (!pDst) return;
    const bool bRotationPass =
        m_uiRotaionBlendMode != VN_ANIM_BLEND_NONE || m_uiTranslationBlendMode != VN_ANIM_BLEND_NONE;

    // All channels are sampled before any is written to the animator. BlendRotation reads the
    // animator's records, so writing in the same loop would let one channel see another's result
    // when both drive the same rig channel.
    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiRig = m_aChannelTable[i];
        if (uiRig >= uiLimit) continue;
        // The mask is emptied so that last frame's bits are not carried into the animator's mask
        // below.
        m_aRecords[i].Mask() = 0;
        const VnAnimChannel& channel = data.GetChannel(i);
        const uint32_t uiRigInfo = pRig->GetEntry(uiRig).m_uiFlags;
        if (static_cast<int32_t>(i) == m_iLocatorChannel) {
            SampleLocator(i, channel, uiRigInfo, t0, t, pDefinition, pAnimator);
        } else {
            channel.Sample(uiRigInfo, m_aRecords[i], m_aCursors[i], t);
        }
        if (bRotationPass) BlendRotation(i, pAnimator);
    }

    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiRig = m_aChannelTable[i];
        if (uiRig >= uiLimit) continue; // also 0xFFFF: no rig channel, or none this rig has
        const VnChannelRecord& source = m_aRecords[i];
        VnChannelRecord& dst = pDst[uiRig];
        float w = m_fStreamWeight;
        // The first stream to reach a record has nothing to blend with and is taken in full. With
        // two streams of weight 0.25, the first sets the pose and the second moves it by a
        // quarter.
        if (!(dst.Mask() & VN_CHANNEL_WRITTEN)) w = 1.0f;
        dst.Mask() |= source.Mask() | VN_CHANNEL_WRITTEN;
        const VnAnimChannel& channel = data.GetChannel(i);
        // Only components that have a track are written; the others keep what the animator's
        // record holds.
        for (uint32_t j = 0; j < channel.m_uiTrackCount; ++j) {
            const VnAnimTrack& track = channel.m_pTracks[j];
            const uint32_t c = track.m_uiComponent;
            // Components 0 to 3 are parts of one quaternion, so the rotation is blended as a whole
            // and not part by part.
            if (c < 4) {
                dst.BlendRotation(source, w);
            } else if (track.IsStep()) {
                // A step track switches between values, so its sample is copied whatever the
                // weight; blending would produce values in between.
                dst.f[c] = source.f[c];
            } else {
                dst.BlendComponent(source, c, w);
            }
        }
    }

    // Bindings run after the channels, with the time already advanced and wrapped or clamped, so
    // attributes and pose belong to the same moment.
    for (VnAnimAttributeBinding* pBinding : m_apBindings) pBinding->Evaluate(GetLocalTimeValue(), m_fStreamWeight);
}
