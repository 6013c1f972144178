/*
 * Runs the clock that timeline events read, and decides what happens when it reaches its end.
 * Loading works out the duration from the events below the node; after that each Update either
 * handles the end or moves the local time on by one step. Time frames without a local part are
 * followed but not stepped or rewound, so their end may hold for many frames. Reset clears the
 * duration, so ComputeDuration or SetDuration has to follow it before the timeline can end.
 */
#include "logic/VnTimeline.h"

#include "core/object/VnApplicationBase.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnTimelineEvents.h"

namespace
{
const char* const kTimelineIcon = "Icons/VnClipperBoard.bmp";

// Frames in which the timeline moves its own "LocalTime".
bool AdvancesOwnTime(uint32_t uiFrame)
{
    // Update asks this before both the step and the rewind, so a timeline that follows another
    // clock keeps its own value untouched.
    return uiFrame == VN_TIMEFRAME_LOCAL || uiFrame == VN_TIMEFRAME_PARENT_PLUS_LOCAL ||
           uiFrame == VN_TIMEFRAME_GLOBAL_PLUS_LOCAL || uiFrame == VN_TIMEFRAME_GLOBAL_PLUS_PARENT_PLUS_LOCAL;
}

// The latest event end among the node's direct children.
float LatestEventEnd(const VnSgNode* pNode)
{
    // Starting from 0, a node without events gives 0. Events of 1 + 2 and 2 + 4 seconds give 6.
    float fEnd = 0.0f;
    for (VnSgNode* pChild = pNode->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        if (!pChild->IsKindOf(VnSgTimeLineEventNodeBase::ms_pTypeRecord)) continue;
        const auto* pEvent = static_cast<const VnSgTimeLineEventNodeBase*>(pChild);
        const float fEventEnd = pEvent->GetStart() + pEvent->GetDuration();
        if (fEventEnd > fEnd) fEnd = fEventEnd;
    }
    return fEnd;
}

// Walks up the parent records, so types derived from the wanted class match as well.
bool HasClassIdInChain(const VnTypeRecord* pRecord, VnClassId cClassId)
{
    for (; pRecord; pRecord = pRecord->GetParent())
        if (pRecord->GetClassId() == cClassId) return true;
    return false;
}
} // namespace

void VnTimelineManager::DeclareAttributes(VnAttribute*, VnEditorMenu* pMenu)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineIcon);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Cinema");
    VnLogic::AddCreateItem(pMenu, "Add TimeLine", VN_CLASSID("VTLD"));
    VnLogic::AddCreateItem(pMenu, "Event ( No Duration )", VN_CLASSID("VEvD"));
}

void VnDefTimelineNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable) || !pMenu) return;
    VnMenuItem* pAdd = pMenu->AddSubMenu("Add Event");
    VnLogic::AddCreateItem(pAdd, "TimeLine Event ( Has Duration)", VN_CLASSID("VEVD"));
    VnLogic::AddCreateItem(pAdd, "TimeLine Flow Control Event ( Has Duration)", VN_CLASSID("VEFD"));
    VnLogic::AddCreateItem(pAdd, "Event ( No Duration )", VN_CLASSID("VEvD"));
}

int VnDefTimelineNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                      int iCreateChildren)
{
    VnSgTimelineNode* pInstance = VnMakeInstance<VnSgTimelineNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    // Under an animation stream the timeline plays the stream's time and
    // never switches itself off.
    if (pParent && HasClassIdInChain(pParent->GetTypeRecord(), VN_CLASSID("VASN"))) {
        // In this frame Update neither steps nor rewinds the time, and with "DisableAtEnd" off its
        // end branch sets the enabled flag instead of clearing it.
        pInstance->SetTimeFrame(VN_TIMEFRAME_PARENT);
        pInstance->SetDisableAtEnd(false);
    }
    return 1;
}

void VnSgTimelineNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "SaveOnEnd", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiSaveOnEnd, 0);
    VnLogic::AddGroup(pTable, "TimeLineEndBehavior");
    VnLogic::AddMember(pTable, "DisableAtEnd", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiDisableAtEnd, 0);
}

// The duration must go back to 0 because ComputeDuration can raise it but not lower it. While it
// is 0, Update skips the end test.
int VnSgTimelineNode::Reset()
{
    m_fDuration = 0.0f;
    m_fPauseTime = 0.0f;
    m_bCheckpointAsked = false;
    return VnSgTransformNode::Reset();
}

void VnSgTimelineNode::OnPostLoad()
{
    VnSgTransformNode::OnPostLoad();
    ComputeDuration();
}

// Starts from the present duration, so a longer one that was already set is kept: with 8 set and
// the last event ending at 6, the result is 8. Events deeper than grandchildren do not count.
void VnSgTimelineNode::ComputeDuration()
{
    float fDuration = m_fDuration;
    float fEnd = LatestEventEnd(this);
    if (fEnd > fDuration) fDuration = fEnd;
    for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
        fEnd = LatestEventEnd(pChild);
        if (fEnd > fDuration) fDuration = fEnd;
    }
    m_fDuration = fDuration;
}

void VnSgTimelineNode::Update()
{
    const uint32_t uiFrame = GetTimeFrame();
    // The end is tested before the step, so the time that passes it stands until the next Update
    // and the events can see it. With a duration of 2, a step of 0.2 from 1.9 leaves 2.1, and the
    // next call handles the end.
    if (m_fDuration != 0.0f && GetLocalTime() >= m_fDuration) {
        if (m_uiDisableAtEnd & 1u)
            ClearBaseFlagBits(VN_BF_ENABLED);
        else
            SetBaseFlagBits(VN_BF_ENABLED);
        // Rewinding makes a timeline that stays enabled loop, and one that is enabled again later
        // begin at 0.
        if (AdvancesOwnTime(uiFrame)) SetLocalTimeValue(0.0f);
        if ((m_uiSaveOnEnd & 1u) && !m_bCheckpointAsked) {
            m_bCheckpointAsked = true;
            if (VnApplicationBase* pApp = VnGetApplication()) pApp->RequestCheckpoint();
        }
        return;
    }
    // Back before the end, so the next end may ask for a checkpoint again.
    m_bCheckpointAsked = false;
    if (!AdvancesOwnTime(uiFrame)) return;
    const float fTime = GetLocalTimeValue();
    float fNext = fTime + GetTimeDelta();
    // Both comparisons include the pause time, which is what holds the clock there: with a pause
    // at 3, a step from 2.95 to 3.05 stops at 3, and later steps from 3 stay at 3. A pause time
    // already passed has no effect.
    if (m_fPauseTime != 0.0f && fTime <= m_fPauseTime && m_fPauseTime <= fNext) fNext = m_fPauseTime;
    SetLocalTimeValue(fNext);
}
