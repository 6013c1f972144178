/*
 * Plays named animation states on an animator by setting the weight, local time and time scale of
 * anim streams. The definition nodes hold the authored settings; PlayState turns a state
 * definition into a pooled record and queues it. Update moves one queued record at a time into
 * m_pNextState and, once it runs, into a list that starts at m_pHead with the newest. StateUpdate
 * steps a record's state machine and then calls AnimUpdate for its animations, which attach
 * streams to the controller and set their weights. The pool owns the records, so the list, the
 * queue and m_pNextState hold plain pointers that must be dropped before the pool is cleared.
 */
#include "anim/VnAnimControllerNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/log/VnLog.h"
#include "core/maths/VnCrtRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"

namespace
{
const char* const kControllerIcon = "Icons/VnACNode.bmp";
const char* const kStateIcon = "Icons/VnACState.bmp";
const char* const kAnimIcon = "Icons/VnACStateAnim.bmp";

void SetControllerIcons(VnTypeRecord* pRecord, const char* pcIcon)
{
    if (!pRecord) return;
    pRecord->SetIcon(pcIcon);
    pRecord->SetIcon2(pcIcon);
}

VnAttribute* AddFloat(VnAttribute* pTable, const char* pcName, float* pfMember, float fMin = -1.0e9f,
                      float fMax = 1.0e9f)
{
    return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT, fMin, fMax), pfMember));
}

// A one-bit view of a flag word, kept out of files (the word is written).
void AddBit(VnAttribute* pTable, const char* pcName, uint32_t* puiWord, int iBit)
{
    pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT),
                                     puiWord, 1, iBit));
}
} // namespace

void VnDefAnimControllerNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // Done before the table test, so the icons are set even when the method returns early.
    SetControllerIcons(ms_pTypeRecord, kControllerIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) pMenu->AddItem("Add Anim Controller State", 1, 1, 1, VN_CLASSID("VASD"));
    AddFloat(pTable, "m_fTimelineRulerScale", &m_fTimelineRulerScale);
}

int VnDefAnimControllerNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                            VnSgNode* pParent, int)
{
    VnTNodeRef<VnSgAnimControllerNode> instance(new VnSgAnimControllerNode());
    InitInstance(instance, uiKey, pcName, pParent, 0, 1);
    out = instance.Get();
    return 1;
}

void VnDefACStateNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    SetControllerIcons(ms_pTypeRecord, kStateIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) pMenu->AddItem("Add Anim", 1, 1, 1, VN_CLASSID("VAAD"));
    pTable->AddChild(VnAttributeDesc("m_uiFlagStorage", VnAttributeType(VN_ATTR_UINT32), &m_uiFlagStorage));
    // A view of bit 0 in the word declared just above; the word carries the value into files, the
    // view does not.
    AddBit(pTable, "IsDepthAnim", &m_uiFlagStorage, 0);
    AddFloat(pTable, "m_fBlendInTime", &m_fBlendInTime, 0.0f, 1.0e9f);
}

// A state definition has no scene node of its own: out is cleared and 0 returned. The controller
// builds a VnAnimControllerState from it in CreateStateRecord instead.
int VnDefACStateNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int)
{
    out = nullptr;
    return 0;
}

void VnDefACAnimNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    SetControllerIcons(ms_pTypeRecord, kAnimIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("m_AnimNode", VnAttributeType(VN_ATTR_NODEREF), &m_animNode));
    AddFloat(pTable, "m_fDepthStart", &m_fDepthStart);
    AddFloat(pTable, "m_fDepthDuration", &m_fDepthDuration);
    pTable->AddChild(VnAttributeDesc("m_uiFlagStorage", VnAttributeType(VN_ATTR_UINT32), &m_uiFlagStorage));
    const char* const apcBits[] = {"m_bPlayAtRandom", "m_bDepthAnim",    "m_bPlayLooped",    "m_bBlend_In",
                                   "m_bBlend_Out",    "m_bDriveForward", "m_bSineWaveWeight"};
    // A name's position in apcBits is its bit number in m_uiFlagStorage, so m_bBlend_In is bit 3.
    // Moving a name would tie it to another flag, and the loop bound must match the number of
    // names.
    for (int i = 0; i < 7; ++i) AddBit(pTable, apcBits[i], &m_uiFlagStorage, i);
    AddFloat(pTable, "m_fPlaybackSpeedMul", &m_fPlaybackSpeedMul);
    AddFloat(pTable, "m_fBlendInTime", &m_fBlendInTime, 0.0f, 1.0e9f);
    AddFloat(pTable, "m_fBlendOutTime", &m_fBlendOutTime, 0.0f, 1.0e9f);
    AddFloat(pTable, "m_fMoveDistance", &m_fMoveDistance);
    AddFloat(pTable, "m_fPhaseInDelay", &m_fPhaseInDelay, 0.0f, 1.0f);
    AddFloat(pTable, "m_fPhaseOutDelay", &m_fPhaseOutDelay, 0.0f, 1.0f);
    // These two switches each have a word of their own and use bit 0 of it, so they carry no
    // VN_ATTR_TRANSIENT, unlike the views made by AddBit.
    const VnAttributeType boolean(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT);
    pTable->AddChild(VnAttributeDesc("m_bBlend_In_BeforePlay", boolean, &m_bBlendInBeforePlay, 1, 0));
    pTable->AddChild(VnAttributeDesc("m_bBlend_Out_AfterPlay", boolean, &m_bBlendOutAfterPlay, 1, 0));
}

void VnDefACAnimNode::Cleanup()
{
    m_animNode.Release();
    VnDefNode::Cleanup();
}

void VnSgAnimControllerNode::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    SetControllerIcons(ms_pTypeRecord, kControllerIcon);
}

// --- the controller instance ----------------------------------------------

namespace
{
// A stream's length: its definition's duration, 0 without a definition.
float StreamLength(const VnSgAnimStreamNode* pStream)
{
    const VnDefAnimStreamNode* pDefinition = pStream ? pStream->GetStreamDefinition() : nullptr;
    return pDefinition ? pDefinition->m_fDuration : 0.0f;
}

// (time - StartTime) / Duration; 0 for a stream without length.
float NormalisedTime(const VnSgAnimStreamNode* pStream)
{
    const VnDefAnimStreamNode* pDefinition = pStream ? pStream->GetStreamDefinition() : nullptr;
    if (!pDefinition || pDefinition->m_fDuration == 0.0f) return 0.0f;
    return (pStream->GetLocalTimeValue() - pDefinition->m_fStartTime) / pDefinition->m_fDuration;
}

// Gives 0.000 to 0.999 in steps of 0.001 and never 1: a raw value of 12345 leaves 345 and so gives
// 0.345. The result is compared with the depth windows of the play-at-random animations.
float Draw() { return static_cast<float>(VnCrtRand() % 1000) / 1000.0f; }

bool IsLooped(const VnSgAnimStreamNode* pStream) { return (pStream->GetFlags() & VN_ANIM_LOOP) != 0; }
} // namespace

// Takes the loop flag off the streams that exist now, while m_uiPlayOut keeps AnimUpdate from
// setting it on animations that start later. The mark lasts until the record reaches VN_AC_ENDED.
// The result counts all animations of the record, looped or not.
int VnAnimControllerState::StopLooping()
{
    m_uiPlayOut = 1;
    for (VnACStateAnim& anim : m_aAnims)
        if (anim.m_stream) anim.m_stream->SetFlags(anim.m_stream->GetFlags() & ~VN_ANIM_LOOP);
    return static_cast<int>(m_aAnims.size());
}

// After this FindDepthState passes the record over, and AnimUpdate stops tying the streams' times
// to each other. The depth itself stays as it was, so the weights keep the mix of that moment
// while the loops play out.
void VnAnimControllerState::ReleaseDepthControl()
{
    m_uiDepthReleased = 1;
    StopLooping();
}

// Depth start and duration serve here as a slice of the 0 to 1 draw. Both ends count as inside,
// and where slices overlap the first animation in the list wins. A draw that falls in no slice
// gives -1.
int VnAnimControllerState::FindRandomAnimAt(float x) const
{
    for (size_t i = 0; i < m_aAnims.size(); ++i) {
        const VnDefACAnimNode* pDef = m_aAnims[i].m_pAnimDefinition;
        if (!pDef || !pDef->m_animNode || !pDef->HasFlag(VN_AC_PLAY_AT_RANDOM)) continue;
        if (x >= pDef->m_fDepthStart && x <= pDef->m_fDepthStart + pDef->m_fDepthDuration) return static_cast<int>(i);
    }
    return -1;
}

// Builds a list of (depth, speed) points that DepthForSpeed reads backwards, from speed to depth.
// It works only if every animation is a depth animation with a bound stream; otherwise the table
// is left empty, which marks it as not built, and the next call tries again. Once built it is
// kept, so later changes of stream speed do not reach it.
bool VnAnimControllerState::BuildDepthSpeedTable()
{
    if (!m_aDepthSpeed.empty()) return true;
    if (m_aAnims.empty()) return false;
    std::vector<std::pair<float, float>>& table = m_aDepthSpeed;
    // Two equal points, not one, so that each window's start falls on an even index and its end on
    // an odd one. The swap loop below relies on that; the spare point goes when duplicates are
    // erased.
    table.assign(2, {0.0f, 0.0f});
    for (const VnACStateAnim& anim : m_aAnims) {
        const VnDefACAnimNode* pDef = anim.m_pAnimDefinition;
        if (!pDef || !pDef->HasFlag(VN_AC_DEPTH_ANIM) || !anim.m_stream || !anim.m_stream->IsBound()) {
            table.clear();
            return false;
        }
        const float fSpeed = anim.m_stream->GetSpeed();
        table.emplace_back(pDef->m_fDepthStart, fSpeed);
        table.emplace_back(pDef->m_fDepthStart + pDef->m_fDepthDuration, fSpeed);
    }
    // Where one animation's window ends past the next one's start, the two
    // depths change places, so that each speed keeps its own end of the overlap.
    for (size_t i = 1; i + 1 < table.size(); i += 2)
        if (table[i].first > table[i + 1].first) std::swap(table[i].first, table[i + 1].first);
    // The sort is stable so that points at the same depth keep their order, such as (0, 0) before
    // (0, 1).
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    table.erase(std::unique(table.begin(), table.end()), table.end());
    return true;
}

// Clamps the depth to 0 to 1. The value feeds the weights that AnimUpdate gives to depth
// animations.
void VnAnimControllerState::SetDepth(float fDepth)
{
    // A value that is not a number fails both comparisons here and passes through unchanged, which
    // is why the next line tests for it with a negated comparison.
    fDepth = fDepth < 0.0f ? 0.0f : (fDepth > 1.0f ? 1.0f : fDepth);
    if (!(fDepth >= 0.0f)) fDepth = 0.0f; // not a number
    // Leaving depth 0 starts the movement afresh, so the depth streams go back to their start
    // times. The old depth must be tested before it is overwritten below; a change from 0.2 to 0.6
    // leaves the times alone.
    if (m_fDepth == 0.0f && fDepth > 0.0f) {
        for (VnACStateAnim& anim : m_aAnims) {
            if (!anim.m_pAnimDefinition || !anim.m_pAnimDefinition->HasFlag(VN_AC_DEPTH_ANIM) || !anim.m_stream)
                continue;
            const VnDefAnimStreamNode* pStream = anim.m_stream->GetStreamDefinition();
            anim.m_stream->SetLocalTimeValue(pStream ? pStream->m_fStartTime : 0.0f);
        }
    }
    m_fDepth = fDepth;
}

// Interpolates between the table's points. With (0.3, 1) and (0.5, 3), speed 2 gives 0.3 + 0.2 * 1
// / 2 = 0.4. Speed 0 gives depth 0 and a speed at or above the last point's gives 1. Without a
// table, or when no sloping segment holds the speed, the caller's current depth comes back
// unchanged.
float VnAnimControllerState::DepthForSpeed(float fSpeed, float fCurrent) const
{
    if (fSpeed == 0.0f) return 0.0f;
    const std::vector<std::pair<float, float>>& table = m_aDepthSpeed;
    if (table.empty()) return fCurrent;
    if (fSpeed >= table.back().second) return 1.0f;
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        const auto& [d0, v0] = table[i];
        const auto& [d1, v1] = table[i + 1];
        // Segments of constant speed or of zero depth width are passed over: the first would
        // divide by zero and the second has no depth range to choose from.
        if (v0 <= fSpeed && fSpeed <= v1 && v1 - v0 > 0.0f && d1 - d0 > 0.0f)
            return d0 + (d1 - d0) * (fSpeed - v0) / (v1 - v0);
    }
    return fCurrent;
}

VnSgAnimControllerNode::VnSgAnimControllerNode() = default;

VnSgAnimControllerNode::~VnSgAnimControllerNode()
{
    // The list and m_pNextState point into the pool, so they are cleared before it frees the
    // records.
    m_pHead = m_pTail = m_pNextState = nullptr;
    m_pool.clear();
}

// Prefers the direct parent, then searches further up. An animator found further up is enough for
// DebugRender, but AnimUpdate does nothing unless the direct parent is one.
void VnSgAnimControllerNode::FindAnimator()
{
    VnSgNode* pParent = GetParent();
    if (pParent && pParent->IsKindOf(VnSgAnimatorNode::ms_pTypeRecord)) {
        m_pAnimator = static_cast<VnSgAnimatorNode*>(pParent);
        return;
    }
    m_pAnimator = static_cast<VnSgAnimatorNode*>(FindAncestorOfType(VnSgAnimatorNode::ms_pTypeRecord));
}

void VnSgAnimControllerNode::Cleanup()
{
    Reset();
    VnSgNode::Cleanup();
}

// Brings the controller back to having no states at all, not even pooled ones. Record pointers
// handed out by PlayState are dead afterwards, and a later PlayState builds new records and
// streams.
int VnSgAnimControllerNode::Reset()
{
    for (VnAnimControllerState* p = m_pHead; p; p = p->m_pNext) {
        for (VnACStateAnim& anim : p->m_aAnims)
            if (anim.m_stream) anim.m_stream->Unlink(1, 1);
        p->m_aAnims.clear();
        p->m_uiReserved = 0;
        p->m_uiActive = 0;
    }
    m_pHead = m_pTail = nullptr;
    m_uiActiveCount = 0;
    // Every child (the streams of records no longer listed too).
    while (VnTNodeRef<VnSgNode> child = GetFirstChild()) child->Unlink(1, 1);
    // The pointer and the queue are emptied before the pool. ClearPendingStates below writes to
    // the records they name, so it must find none once the pool is gone.
    m_pNextState = nullptr;
    m_pending.clear();
    m_pool.clear();
    m_requestedState = "";
    ClearPendingStates(false);
    FindAnimator();
    SetLocalTimeValue(0.0f);
    SetBaseFlags(GetResetFlags() | VN_BF_RESET_PENDING);
    return 1;
}

// Queues a state and returns its record, or null if there is no definition or no child state fits
// the name. Nothing starts here: Update takes the entry later. The settings travel in the entry
// and not in the record, which gets them only when its turn comes.
VnAnimControllerState* VnSgAnimControllerNode::PlayState(const VnString& name, uint32_t uiMode, float fSpeedFactor,
                                                         float fBlendInRate, float fBlendOutRate)
{
    VnDefNode* pDefinition = GetDefinition();
    if (!pDefinition) return nullptr;
    // Stored before the search, so it holds the last name asked for even if no state was found.
    m_requestedState = name;
    VnDefACStateNode* pStateDef = nullptr;
    // The first fitting child wins, so sibling order decides when a name fits several states.
    for (VnDefNode* pChild = pDefinition->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (pChild->IsKindOf(VnDefACStateNode::ms_pTypeRecord) &&
            VnStrContainsNoCase(pChild->GetNameOrNoName(), name.GetCStr())) {
            pStateDef = static_cast<VnDefACStateNode*>(pChild);
            break;
        }
    }
    if (!pStateDef) return nullptr;
    // Drops requests that have not started yet, before the new one is queued. A next state that is
    // already blending in is left to go on, hence false.
    if (uiMode == VN_AC_MODE_REPLACE_ALL) ClearPendingStates(false);

    // Each entry of m_pool holds the records of one state definition, recognised by its first
    // record. Entries are only added until Reset, so an index kept in the queue stays valid.
    int32_t iPool = -1;
    for (size_t i = 0; i < m_pool.size(); ++i)
        if (!m_pool[i].empty() && m_pool[i][0]->m_pDefinition == pStateDef) iPool = static_cast<int32_t>(i);
    VnAnimControllerState* pRecord = nullptr;
    if (iPool >= 0) {
        // A record can be reused only if it is idle and not already promised to a queued request.
        // Asking for a state that is still playing therefore creates a second record, with streams
        // of its own, and the two can fade into each other.
        for (auto& record : m_pool[static_cast<size_t>(iPool)])
            if (record->m_uiState == VN_AC_IDLE && !record->m_uiReserved) {
                pRecord = record.get();
                break;
            }
    } else {
        m_pool.emplace_back();
        iPool = static_cast<int32_t>(m_pool.size() - 1);
    }
    if (!pRecord) {
        m_pool[static_cast<size_t>(iPool)].emplace_back(CreateStateRecord(pStateDef));
        pRecord = m_pool[static_cast<size_t>(iPool)].back().get();
    }
    Pending entry;
    entry.m_iPoolIndex = iPool;
    entry.m_fSpeedFactor = fSpeedFactor;
    entry.m_fBlendInRate = fBlendInRate;
    entry.m_fBlendOutRate = fBlendOutRate;
    entry.m_uiMode = uiMode;
    entry.m_pRecord = pRecord;
    // Keeps the record from being handed out again while it waits; its state is still VN_AC_IDLE
    // until Update starts it.
    pRecord->m_uiReserved = 1;
    m_pending.push_back(entry);
    return pRecord;
}

// Builds a record with one stream instance for each usable animation. The caller takes ownership
// of the returned pointer; PlayState puts it straight into the pool. The loop also ensures that
// the records' animations have both a definition and a stream, which AnimUpdate uses without
// testing.
VnAnimControllerState* VnSgAnimControllerNode::CreateStateRecord(VnDefACStateNode* pStateDef)
{
    auto* pRecord = new VnAnimControllerState();
    pRecord->m_pDefinition = pStateDef;
    for (VnDefNode* pChild = pStateDef->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (!pChild->IsKindOf(VnDefACAnimNode::ms_pTypeRecord)) continue;
        auto* pAnimDef = static_cast<VnDefACAnimNode*>(pChild);
        VnNodeBase* pStream = pAnimDef->m_animNode.Get();
        // An animation naming no stream definition is left out.
        if (!pStream || !pStream->IsKindOf(VnDefAnimStreamNode::ms_pTypeRecord)) continue;
        VnTNodeRef<VnSgNode> instance;
        // Created without a parent: AnimUpdate attaches the stream to the controller when the
        // animation starts.
        static_cast<VnDefAnimStreamNode*>(pStream)->CreateInstance(instance, 0, nullptr, nullptr, 1);
        auto* pInstance = VnNodeAs<VnSgAnimStreamNode>(instance.Get());
        if (!pInstance) continue;
        pInstance->PostLoadTree();
        // No weight until AnimUpdate works one out.
        pInstance->m_fStreamWeight = 0.0f;
        VnACStateAnim anim;
        anim.m_pStateDefinition = pStateDef;
        anim.m_pAnimDefinition = pAnimDef;
        anim.m_stream = pInstance;
        pRecord->m_aAnims.push_back(anim);
    }
    // Its streams are not bound to the animator yet: the table waits for the first FindDepthState after.
    pRecord->BuildDepthSpeedTable();
    return pRecord;
}

// True while the next state or the newest active one is starting, blending, stopping or waiting
// for its end. Older records in the list are not looked at.
bool VnSgAnimControllerNode::IsInTransition() const
{
    auto between = [](const VnAnimControllerState* p) {
        return p && p->m_uiState != VN_AC_IDLE && p->m_uiState != VN_AC_RUNNING && p->m_uiState != VN_AC_ENDED;
    };
    return between(m_pNextState) || between(m_pHead);
}

// Searches from the newest record to the oldest and builds missing tables on the way. This gives a
// record whose streams were not bound at creation another chance.
VnAnimControllerState* VnSgAnimControllerNode::FindDepthState()
{
    for (VnAnimControllerState* p = m_pHead; p; p = p->m_pNext)
        if (!p->m_uiDepthReleased && p->BuildDepthSpeedTable()) return p;
    return nullptr;
}

// Text names the state and the parameter gives the mode; a parameter above VN_AC_MODE_LAYER falls
// back to a cross fade. If no state fits, a message with a handler goes on to the base class,
// while one without is logged and dropped. A message without text goes straight to the base class.
void VnSgAnimControllerNode::OnMessage(VnMessage& message)
{
    // A level's event message keeps its handler (scripts by default) even
    // when it is sent to the controller, so the text decides.
    if (!message.GetText().IsEmpty()) {
        const uint32_t uiMode =
            message.GetParameter() <= VN_AC_MODE_LAYER ? message.GetParameter() : uint32_t(VN_AC_MODE_CROSS_FADE);
        if (PlayState(message.GetText(), uiMode)) return;
        if (!message.GetHandler()) {
            VnLog("Animation controller %s: no state \"%s\" to play\n", GetNameOrNoName(), message.GetText().GetCStr());
            return;
        }
    }
    VnSgNode::OnMessage(message);
}

// Frees the queued records for reuse and drops a next state that has not started. With
// bStopStarting, a next state already under way is sent to VN_AC_STOP, so that it fades out
// through the usual steps instead of vanishing.
void VnSgAnimControllerNode::ClearPendingStates(bool bStopStarting)
{
    for (Pending& entry : m_pending)
        if (entry.m_pRecord) entry.m_pRecord->m_uiReserved = 0;
    m_pending.clear();
    if (m_pNextState && m_pNextState->m_uiState == VN_AC_IDLE) {
        m_pNextState->m_uiReserved = 0;
        m_pNextState = nullptr;
    }
    if (bStopStarting && m_pNextState &&
        (m_pNextState->m_uiState == VN_AC_READY_TO_START || m_pNextState->m_uiState == VN_AC_BLENDING_IN ||
         m_pNextState->m_uiState == VN_AC_RUNNING))
        m_pNextState->m_uiState = VN_AC_STOP;
}

// The newest record goes first, so m_pNext leads to older ones. The record must not be in the list
// already.
void VnSgAnimControllerNode::PushHead(VnAnimControllerState* pRecord)
{
    pRecord->m_pPrev = nullptr;
    pRecord->m_pNext = m_pHead;
    if (m_pHead) m_pHead->m_pPrev = pRecord;
    m_pHead = pRecord;
    if (!m_pTail) m_pTail = pRecord;
    ++m_uiActiveCount;
}

void VnSgAnimControllerNode::UnlinkRecord(VnAnimControllerState* pRecord)
{
    // A record outside the list has no neighbours and is not the head. This happens when a next
    // state ends before it was ever pushed; returning here keeps m_uiActiveCount right.
    if (!pRecord->m_pNext && !pRecord->m_pPrev && m_pHead != pRecord) return;
    if (pRecord->m_pPrev) pRecord->m_pPrev->m_pNext = pRecord->m_pNext;
    if (pRecord->m_pNext) pRecord->m_pNext->m_pPrev = pRecord->m_pPrev;
    if (m_pHead == pRecord) m_pHead = pRecord->m_pNext;
    if (m_pTail == pRecord) m_pTail = pRecord->m_pPrev;
    pRecord->m_pNext = pRecord->m_pPrev = nullptr;
    if (m_uiActiveCount) --m_uiActiveCount;
}

// The record is the sole active one and nothing is about to replace it.
bool VnSgAnimControllerNode::IsLone(const VnAnimControllerState* pRecord) const
{
    return !pRecord->m_pNext && !pRecord->m_pPrev && m_pHead == pRecord && !m_pNextState;
}

// Runs once per step, in a fixed order: take a request, start it directly if nothing is active,
// step the active records, then step the next state and hand over to it when it runs. While time
// is paused nothing moves, but PlayState can still queue requests.
void VnSgAnimControllerNode::Update()
{
    if (VnSeams::Time().IsPaused()) return;
    // One request at a time: the others wait until the present next state has joined the list or
    // ended.
    if (!m_pending.empty() && !m_pNextState) {
        const Pending entry = m_pending.front();
        m_pending.pop_front();
        const bool bValid =
            entry.m_iPoolIndex >= 0 && static_cast<size_t>(entry.m_iPoolIndex) < m_pool.size() && entry.m_pRecord;
        if (bValid) {
            m_pNextState = entry.m_pRecord;
            m_pNextState->m_fSpeedFactor = entry.m_fSpeedFactor;
            m_pNextState->m_fBlendInRate = entry.m_fBlendInRate;
            m_pNextState->m_fBlendOutRate = entry.m_fBlendOutRate;
            m_pNextState->m_uiMode = entry.m_uiMode;
            m_pNextState->m_fWeight = 0.0f;
        }
    }
    // With nothing to fade from, the record skips the waiting stage and joins the list at once,
    // whatever its mode.
    if (m_uiActiveCount == 0 && m_pNextState) {
        VnAnimControllerState* pStart = m_pNextState;
        m_pNextState = nullptr;
        pStart->m_uiActive = 1;
        pStart->m_uiReserved = 0;
        PushHead(pStart);
        // A next state may already be running here, when the last active record ended in the same
        // step in which it finished blending in. Restarting it would play its animations again
        // from the beginning.
        if (pStart->m_uiState != VN_AC_RUNNING) pStart->m_uiState = VN_AC_READY_TO_START;
    }
    for (VnAnimControllerState* p = m_pHead; p;) {
        // Read before the step, since StateUpdate unlinks an ended record and clears its m_pNext.
        VnAnimControllerState* pOlder = p->m_pNext;
        StateUpdate(*p);
        p = pOlder;
    }
    VnAnimControllerState* pNext = m_pNextState;
    if (!pNext) return;
    if (pNext->m_uiState == VN_AC_IDLE) {
        // VN_AC_MODE_FOLLOW waits for the newest active state to play out; the other modes start
        // at once.
        bool bStart = pNext->m_uiMode != VN_AC_MODE_FOLLOW;
        // The head turned to VN_AC_ANIMS_ENDED in the loop above. Moving it to
        // VN_AC_WAITING_FOR_END now, before its next step, keeps its streams attached and weighted
        // while the new state blends in, because that state skips AnimUpdate.
        if (!bStart && m_pHead && m_pHead->m_uiState == VN_AC_ANIMS_ENDED) {
            bStart = true;
            m_pHead->m_uiState = VN_AC_WAITING_FOR_END;
        }
        if (bStart) {
            pNext->m_uiState = VN_AC_READY_TO_START;
            pNext->m_uiActive = 1;
            pNext->m_uiReserved = 0;
        }
    }
    StateUpdate(*pNext);
    // If the list emptied during this step, the running record stays in m_pNextState and the next
    // Update pushes it.
    if (pNext->m_uiState == VN_AC_RUNNING && m_uiActiveCount > 0) {
        // The old records are stopped before the new one is pushed, so m_pHead still means the
        // previous state. Replacing stops the whole list, a cross fade or follow stops just the
        // head, and a layer stops nothing.
        if (pNext->m_uiMode == VN_AC_MODE_REPLACE_ALL) {
            for (VnAnimControllerState* p = m_pHead; p; p = p->m_pNext) {
                p->m_uiState = VN_AC_STOP;
                p->m_fWeight = 0.0f;
            }
        } else if (pNext->m_uiMode == VN_AC_MODE_CROSS_FADE || pNext->m_uiMode == VN_AC_MODE_FOLLOW) {
            m_pHead->m_uiState = VN_AC_STOP;
            m_pHead->m_fWeight = 0.0f;
        }
        m_pNextState = nullptr;
        PushHead(pNext);
    } else if (pNext->m_uiState == VN_AC_ENDED) {
        // A second step turns VN_AC_ENDED into VN_AC_IDLE and clears the marks, which makes the
        // record free for PlayState again.
        StateUpdate(*pNext);
        m_pNextState = nullptr;
    }
}

// The switch moves the state as a whole. Cases that break go on to update the animations, while
// those that return leave the streams untouched in this step.
void VnSgAnimControllerNode::StateUpdate(VnAnimControllerState& s)
{
    const float dt = GetDeltaTime();
    auto every = [&](auto pred) {
        for (const VnACStateAnim& a : s.m_aAnims)
            if (!pred(a)) return false;
        return true;
    };
    switch (s.m_uiState) {
    case VN_AC_IDLE:
        return;
    case VN_AC_READY_TO_START: {
        // One draw serves all animations of the state. With slices 0 to 0.4 and 0.5 to 1, a draw
        // of 0.3 starts the first and not the second; animations without the random flag start
        // regardless.
        const float x = Draw();
        bool bBlendIn = false;
        for (VnACStateAnim& a : s.m_aAnims) {
            const VnDefACAnimNode* pDef = a.m_pAnimDefinition;
            if (!pDef->HasFlag(VN_AC_PLAY_AT_RANDOM) ||
                (x >= pDef->m_fDepthStart && x <= pDef->m_fDepthStart + pDef->m_fDepthDuration))
                a.m_uiState = VN_AC_ANIM_READY_TO_START;
            if (pDef->HasFlag(VN_AC_BLEND_IN)) bBlendIn = true;
        }
        s.m_fBlendInTime = s.m_pDefinition ? s.m_pDefinition->m_fBlendInTime : 0.0f;
        s.m_fBlendInElapsed = 0.0f;
        s.m_fWeight = bBlendIn ? 0.0f : 1.0f;
        s.m_uiState = bBlendIn ? VN_AC_BLENDING_IN : VN_AC_RUNNING;
        break;
    }
    case VN_AC_BLENDING_IN: {
        s.m_fBlendInElapsed += dt;
        // The added 0.01 lets the weight reach 1 slightly early: 0.25 s into a 0.5 s blend gives
        // 0.51. A blend time of 0 gives full weight on the first step.
        float w = (s.m_fBlendInTime > 0.0f ? s.m_fBlendInElapsed / s.m_fBlendInTime : 1.0f) + 0.01f;
        s.m_fWeight = w > 1.0f ? 1.0f : w;
        float fProduct = 1.0f;
        for (const VnACStateAnim& a : s.m_aAnims) fProduct *= a.m_fBlendFactor;
        // The state counts as running only when its own weight is full and no animation is still
        // below a blend factor of 1.
        if (!(!s.m_aAnims.empty() && fProduct < 1.0f) && s.m_fWeight >= 1.0f) s.m_uiState = VN_AC_RUNNING;
        break;
    }
    case VN_AC_BLENDING_OUT:
        // The animations fade by themselves in AnimUpdate; an animation turns idle one step after
        // it ended, once its stream is detached.
        if (every([](const VnACStateAnim& a) { return a.m_uiState == VN_AC_ANIM_IDLE; })) s.m_uiState = VN_AC_ENDED;
        break;
    case VN_AC_RUNNING: {
        bool bRunning = false;
        for (size_t k = 0; k < s.m_aAnims.size(); ++k) {
            VnACStateAnim& a = s.m_aAnims[k];
            VnSgAnimStreamNode* pStream = a.m_stream.Get();
            // A random animation that has just looped or stopped makes way for a new draw, but not
            // when another state is waiting. Drawing the same one restarts it; a different one
            // takes over if its stream is not attached already.
            if (!m_pNextState && a.m_pAnimDefinition->HasFlag(VN_AC_PLAY_AT_RANDOM) &&
                a.m_uiState == VN_AC_ANIM_RUNNING &&
                ((pStream->GetFlags() & VN_ANIM_LOOPED_THIS_FRAME) || !(pStream->GetFlags() & VN_ANIM_PLAYING))) {
                const int j = s.FindRandomAnimAt(Draw());
                if (j >= 0) {
                    VnACStateAnim& other = s.m_aAnims[static_cast<size_t>(j)];
                    if (other.m_stream.Get() == pStream) {
                        pStream->Reset();
                    } else if (!other.m_stream->GetParent()) {
                        a.m_uiState = VN_AC_ANIM_STOPPING;
                        other.m_uiState = VN_AC_ANIM_READY_TO_START;
                    }
                }
            }
            if (pStream->GetParent() && ((pStream->GetFlags() & VN_ANIM_EFFECTIVE_LOOP) ||
                                         pStream->GetLocalTimeValue() < StreamLength(pStream)))
                bRunning = true;
        }
        if (!bRunning) s.m_uiState = VN_AC_ANIMS_ENDED;
        break;
    }
    case VN_AC_ANIMS_ENDED: {
        // With no successor the state goes by way of VN_AC_WAITING_FOR_END to its end without
        // stopping its animations. Its streams stay attached with their last weights.
        if (IsLone(&s)) {
            s.m_uiState = VN_AC_WAITING_FOR_END;
            return;
        }
        // Tested before the loop below stops the running animations, so those get at least one
        // more step to fade and detach.
        const bool bAllDone = every(
            [](const VnACStateAnim& a) { return a.m_uiState == VN_AC_ANIM_ENDED || a.m_uiState == VN_AC_ANIM_IDLE; });
        for (VnACStateAnim& a : s.m_aAnims)
            if (a.m_uiState == VN_AC_ANIM_RUNNING) a.m_uiState = VN_AC_ANIM_STOPPING;
        if (bAllDone) s.m_uiState = VN_AC_ENDED;
        break;
    }
    case VN_AC_WAITING_FOR_END:
        if (IsLone(&s)) s.m_uiState = VN_AC_ENDED;
        return;
    case VN_AC_STOP:
        // The fade-out is done by the animations' blend factors, so the state's own weight is put
        // back to full, even though Update had set it to 0.
        s.m_fWeight = 1.0f;
        for (VnACStateAnim& a : s.m_aAnims) a.m_uiState = VN_AC_ANIM_STOPPING;
        if (!s.m_aAnims.empty()) {
            s.m_uiState = VN_AC_BLENDING_OUT;
        } else {
            s.m_uiState = VN_AC_ENDED;
            s.m_fWeight = 0.0f;
        }
        break;
    case VN_AC_ENDED:
        // Leaves the list and resets the marks, so that the next use of this record can loop and
        // be driven by depth again.
        UnlinkRecord(&s);
        s.m_uiActive = 0;
        s.m_uiPlayOut = 0;
        s.m_uiDepthReleased = 0;
        s.m_uiState = VN_AC_IDLE;
        return;
    default:
        return;
    }
    // A state that has nothing to mix with plays at full weight at once, even while its blend-in
    // time is still counting.
    if (!s.m_pNext && !s.m_pPrev && !m_pNextState) s.m_fWeight = 1.0f;
    // Each animation gets the normalised time of the one before it, read after that one's update,
    // to keep neighbouring depth animations in phase. The first has none and does not use the
    // value.
    float fPrevious = -1.0f;
    for (uint32_t i = 0; i < s.m_aAnims.size(); ++i) {
        AnimUpdate(s, i, fPrevious);
        fPrevious = NormalisedTime(s.m_aAnims[i].m_stream.Get());
    }
}

// Steps one animation. First the depth gives a share d, then the switch moves the animation's
// state and its blend factor, and at the end blend factor, d and the state's weight f are
// multiplied into the stream weight.
void VnSgAnimControllerNode::AnimUpdate(VnAnimControllerState& s, uint32_t i, float fPreviousNormalised)
{
    VnSgNode* pParent = GetParent();
    if (!pParent || !pParent->IsKindOf(VnSgAnimatorNode::ms_pTypeRecord)) return;
    // The animator's time step, whereas StateUpdate counts the state's blend with the
    // controller's.
    const float dt = pParent->GetDeltaTime();
    const float f = s.m_fWeightScale * s.m_fWeight;
    VnACStateAnim& a = s.m_aAnims[i];
    const VnDefACAnimNode& def = *a.m_pAnimDefinition;
    VnSgAnimStreamNode* pStream = a.m_stream.Get();
    const float fSpeed = def.m_fPlaybackSpeedMul * s.m_fSpeedFactor;

    float d = 1.0f;
    if (def.HasFlag(VN_AC_DEPTH_ANIM)) {
        if (!(def.m_fDepthDuration > 0.0f)) {
            d = 0.0f;
        } else if (i == 0) {
            pStream->SetLocalTimeScale(fSpeed);
        } else if (!s.m_uiDepthReleased && s.m_fDepth < def.m_fDepthStart) {
            d = 0.0f;
            pStream->SetLocalTimeValue(0.0f);
        } else {
            pStream->SetLocalTimeScale(fSpeed);
            const VnDefACAnimNode& prevDef = *s.m_aAnims[i - 1].m_pAnimDefinition;
            const float fOverlap = prevDef.m_fDepthStart + prevDef.m_fDepthDuration - def.m_fDepthStart;
            const float fOver = s.m_fDepth - def.m_fDepthStart;
            // The share rises across the overlap with the previous window. If that one ends at 0.5
            // and this one starts at 0.3, depth 0.4 gives 0.1 / 0.2 = 0.5. Windows that merely
            // touch have no overlap to divide by and switch from 0 to 1.
            d = fOverlap != 0.0f ? fOver / fOverlap : (fOver > 0.0f ? 1.0f : 0.0f);
            d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
            // Released, each runs on its own time, weighted by the depth it was left at.
            if (i >= 2 && !s.m_uiDepthReleased) {
                VnSgAnimStreamNode* pPrev = s.m_aAnims[i - 1].m_stream.Get();
                const float fPrevLength = StreamLength(pPrev);
                const float fLength = StreamLength(pStream);
                if (d > 0.0f && fLength != 0.0f)
                    pPrev->SetLocalTimeScale(pPrev->GetLocalTimeScale() * (1.0f - d) + (fPrevLength / fLength) * d);
                // Until this animation has taken over fully it copies the previous one's phase:
                // phase 0.25 in a stream of length 2 gives time 0.5. At d = 1 the roles change and
                // the previous stream follows this one.
                if (d < 1.0f)
                    pStream->SetLocalTimeValue(fLength * fPreviousNormalised);
                else
                    pPrev->SetLocalTimeValue(fPrevLength * NormalisedTime(pStream));
            }
        }
    }

    const bool bBeforePlay = def.m_bBlendInBeforePlay != 0;
    switch (a.m_uiState) {
    case VN_AC_ANIM_READY_TO_START: {
        a.m_uiPhaseStep = 0;
        a.m_uiState = VN_AC_ANIM_RUNNING;
        pStream->SetLocalTimeScale(fSpeed);
        // The loop setting comes from the animation definition alone; what the stream carried
        // before is removed. A state told to play out starts its animations without looping.
        uint32_t uiFlags = pStream->GetFlags() & ~(VN_ANIM_LOOP_FROM_DEF | VN_ANIM_LOOP);
        if (!s.m_uiPlayOut && def.HasFlag(VN_AC_PLAY_LOOPED)) uiFlags |= VN_ANIM_LOOP;
        pStream->SetFlags(uiFlags);
        pStream->Reset();
        // The stream can still be attached from an earlier run, since a state that ended alone
        // does not detach its streams.
        if (!pStream->GetParent()) AddChild(pStream);
        ++a.m_uiPlayCount;
        a.m_uiFrameCount = 0;
        // Depth animations take their fade from d, so they skip the timed blend-in.
        if (def.HasFlag(VN_AC_DEPTH_ANIM)) {
            a.m_fBlendFactor = 1.0f;
        } else if (def.HasFlag(VN_AC_BLEND_IN)) {
            a.m_uiState = VN_AC_ANIM_BLENDING_IN;
            a.m_fBlendDuration = def.m_fBlendInTime;
            a.m_fBlendElapsed = 0.0f;
            // Holds an unlooped stream on its first frame until the blend-in is complete, where
            // the time scale is set back to fSpeed.
            if (bBeforePlay && !IsLooped(pStream)) pStream->SetLocalTimeScale(0.0f);
        } else {
            a.m_fBlendFactor = 1.0f;
        }
        break;
    }
    case VN_AC_ANIM_BLENDING_IN: {
        if (bBeforePlay && !IsLooped(pStream)) pStream->SetLocalTimeScale(0.0f);
        bool bHold = false;
        // Waits for the last animation of the next older state to reach a given phase. A next
        // state that is not in the list yet has no m_pNext and so does not wait.
        if (s.m_pNext && def.m_fPhaseInDelay > 0.0f && !s.m_pNext->m_aAnims.empty()) {
            const VnSgAnimStreamNode* pOlder = s.m_pNext->m_aAnims.back().m_stream.Get();
            const float u = NormalisedTime(pOlder);
            // Step 1 means the older stream was seen at or before the point, step 2 that it has
            // passed it. With a delay of 0.5, a stream first seen at 0.7 must loop round to, say,
            // 0.1 and then reach 0.5. An older stream without weight ends the wait.
            if (pOlder->m_fStreamWeight <= 0.0f)
                a.m_uiPhaseStep = 2;
            else if (a.m_uiPhaseStep == 0 && u <= def.m_fPhaseInDelay)
                a.m_uiPhaseStep = 1;
            else if (a.m_uiPhaseStep == 1 && u >= def.m_fPhaseInDelay)
                a.m_uiPhaseStep = 2;
            if (a.m_uiPhaseStep != 2) {
                pStream->SetLocalTimeValue(0.0f);
                bHold = true;
            }
        }
        if (bHold) break;
        a.m_fBlendElapsed += dt * s.m_fBlendInRate;
        // The rate scales the clock: a 0.4 s blend at rate 2 takes 0.2 s. A rate of 0 or less
        // completes the blend at once, as it does for blending out.
        if (!(s.m_fBlendInRate > 0.0f) || a.m_fBlendElapsed >= a.m_fBlendDuration) {
            a.m_uiPhaseStep = 0;
            a.m_uiState = VN_AC_ANIM_RUNNING;
            a.m_fBlendFactor = 1.0f;
            if (bBeforePlay && !IsLooped(pStream)) pStream->SetLocalTimeScale(fSpeed);
        } else {
            a.m_fBlendFactor = a.m_fBlendElapsed / a.m_fBlendDuration * f;
        }
        break;
    }
    case VN_AC_ANIM_BLENDING_OUT:
        a.m_fBlendElapsed += dt * s.m_fBlendOutRate;
        if (!(s.m_fBlendOutRate > 0.0f) || a.m_fBlendElapsed >= a.m_fBlendDuration) {
            a.m_uiState = VN_AC_ANIM_ENDED;
            a.m_fBlendFactor = 0.0f;
        } else {
            a.m_fBlendFactor = 1.0f - a.m_fBlendElapsed / a.m_fBlendDuration * f;
        }
        break;
    case VN_AC_ANIM_RUNNING:
        if (!def.HasFlag(VN_AC_DEPTH_ANIM) && def.HasFlag(VN_AC_BLEND_OUT) && def.m_fBlendOutTime > 0.0f) {
            const float fLength = StreamLength(pStream);
            // Normally the fade is timed to finish with the stream: length 2 and a fade of 0.3 s
            // start it at 1.7. With blend-out after play, an unlooped stream reaches its full
            // length first.
            const float fThreshold =
                (def.m_bBlendOutAfterPlay && !IsLooped(pStream)) ? fLength : fLength - def.m_fBlendOutTime;
            if (pStream->GetLocalTimeValue() >= fThreshold) {
                a.m_uiState = VN_AC_ANIM_BLENDING_OUT;
                a.m_fBlendDuration = def.m_fBlendOutTime;
                a.m_fBlendElapsed = 0.0f;
            }
        }
        break;
    case VN_AC_ANIM_STOPPING:
        if (def.HasFlag(VN_AC_BLEND_OUT)) {
            a.m_uiState = VN_AC_ANIM_BLENDING_OUT;
            a.m_fBlendDuration = def.m_fBlendOutTime;
            a.m_fBlendElapsed = 0.0f;
        } else {
            a.m_uiState = VN_AC_ANIM_ENDED;
        }
        break;
    case VN_AC_ANIM_ENDED:
        // Detaches the stream from the controller; the reference in a.m_stream keeps the instance
        // for the next start.
        pStream->Unlink(1, 1);
        pStream->SetLocalTimeValue(0.0f);
        a.m_fBlendFactor = 0.0f;
        a.m_uiState = VN_AC_ANIM_IDLE;
        break;
    default:
        break;
    }
    if (!(pStream->GetFlags() & VN_ANIM_LOOPED_THIS_FRAME)) ++a.m_uiFrameCount;
    const float w = a.m_fBlendFactor * d * f;
    // The sine option bends the straight ramp but keeps its ends: 0 stays 0, 1 stays 1, and 0.5
    // becomes about 0.71.
    pStream->m_fStreamWeight = def.HasFlag(VN_AC_SINE_WAVE_WEIGHT) ? std::sin(w * 1.5707964f) : w;
}

namespace
{
// These names, the animation names and the colours below are indexed by the state values. Their
// order must follow the enums, and the counts 9 and 8 in DebugRender must follow their sizes.
const char* const s_apcStateNames[] = {"IDLE",        "READY_TO_START",  "BLENDING_IN", "BLENDING_OUT", "RUNNING",
                                       "ANIMS_ENDED", "WAITING_FOR_END", "STOP",        "ENDED"};
const char* const s_apcAnimStateNames[] = {"Idle",         "Ready_To_Start", "Waiting_For_sync", "Blinding_In",
                                           "Blending_Out", "Running",        "Stopping",         "Ended"};
// Text colour by animation state.
const uint32_t s_auiAnimColours[] = {0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF40FF40u,
                                     0xFFFF8040u, 0xFFFFFFFFu, 0xFFFF4040u, 0xFF808080u};

const char* NameOf(const char* const* apcNames, size_t uiCount, uint32_t ui)
{
    return ui < uiCount ? apcNames[ui] : "?";
}
} // namespace

// Draws the active states from newest to oldest, the next state, the animator's streams and the
// queue as text above the animator, or around the origin when none was found. The lambdas share
// the buffer ac, so each text is drawn before the next one is formatted.
void VnSgAnimControllerNode::DebugRender()
{
    VnVector4 at(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_pAnimator) at = m_pAnimator->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    float fLine = 0.0f;
    char ac[256];
    auto line = [&](uint32_t uiColour, const char* pcText) {
        // Starts 2 units above the animator and drops 0.1 per line, so the third line is at 1.8.
        VnSeams::Overlay().DrawText3D(uiColour, VnVector4(at.x, at.y + 2.0f - fLine * 0.1f, at.z, 0.0f), 4, pcText, 0,
                                      1);
        fLine += 1.0f;
    };
    auto record = [&](const VnAnimControllerState& s) {
        std::snprintf(ac, sizeof(ac), "State:%s Depth:%f BlW:%f State:%s",
                      s.m_pDefinition ? s.m_pDefinition->GetNameOrNoName() : "NoName", s.m_fDepth,
                      s.m_fWeightScale * s.m_fWeight, NameOf(s_apcStateNames, 9, s.m_uiState));
        line(0xFFFFFFFFu, ac);
        for (size_t i = 0; i < s.m_aAnims.size(); ++i) {
            const VnACStateAnim& a = s.m_aAnims[i];
            const VnSgAnimStreamNode* pStream = a.m_stream.Get();
            std::snprintf(ac, sizeof(ac), "[%04d] %s T(%%):%2.2f Mul:%2.2f B:%f S:%f  State:%s ", static_cast<int>(i),
                          pStream ? pStream->GetLeafName() : "NoName", NormalisedTime(pStream),
                          pStream ? pStream->GetLocalTimeScale() : 0.0f, a.m_fBlendFactor,
                          pStream ? pStream->m_fStreamWeight : 0.0f, NameOf(s_apcAnimStateNames, 8, a.m_uiState));
            line(s_auiAnimColours[a.m_uiState < 8 ? a.m_uiState : 0], ac);
        }
    };
    for (const VnAnimControllerState* p = m_pHead; p; p = p->m_pNext) {
        line(0xFFFFFF00u, "Current State");
        record(*p);
    }
    line(0xFFFFFF00u, "Next State");
    if (m_pNextState) record(*m_pNextState);
    line(0xFFFFFF00u, "Active Anims:-");
    if (m_pAnimator) {
        int iIndex = 0;
        for (VnSgNode* pNode = m_pAnimator->GetFirstChild(); pNode; pNode = pNode->GetNextSibling()) {
            // Visits the animator's child itself, then that child's own children and no deeper.
            // This finds streams placed directly under the animator as well as those a controller
            // has attached to itself.
            for (VnSgNode* pStream = pNode; pStream;
                 pStream = (pStream == pNode) ? pNode->GetFirstChild() : pStream->GetNextSibling()) {
                if (!pStream->IsKindOf(VnSgAnimStreamNode::ms_pTypeRecord)) continue;
                const auto* pAnim = static_cast<const VnSgAnimStreamNode*>(pStream);
                std::snprintf(ac, sizeof(ac), "[%d]Anim:%s T%%:%2.2f W:%f", iIndex++, pAnim->GetLeafName(),
                              NormalisedTime(pAnim), pAnim->m_fStreamWeight);
                line(0xFFFFFFFFu, ac);
            }
        }
    }
    std::snprintf(ac, sizeof(ac), "%02i Pending States:", static_cast<int>(m_pending.size()));
    line(0xFFFFFF00u, ac);
    for (const Pending& entry : m_pending) {
        std::snprintf(ac, sizeof(ac), "%d", entry.m_iPoolIndex);
        line(0xFFFFFFFFu, ac);
    }
}
