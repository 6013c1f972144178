/*
 * Turns the time of a timeline into start and end calls on its events, and lets a flow control
 * event send that time back to repeat a stretch. Definitions hold the times, messages and loop
 * settings, which are copied to the instances. An event instance looks up its timeline, compares
 * the clock with its window in Update, and calls OnStart and OnEnd, which the message event
 * answers by dispatching its messages. Bit 0 of m_uiActive remembers that the window was entered,
 * so that a stay inside it starts the event once.
 */
#include "logic/VnTimelineEvents.h"

#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "logic/VnLogicCommon.h"
#include "logic/VnTimeline.h"

namespace
{
const char* const kTimelineEventIcon = "Icons/VnTimeLineEventNode.bmp";
const char* const kFlowIcon = "Icons/VnTimelineNode.bmp";

// The attributes of one of the message event definition's two messages.
void DeclareMessage(VnAttribute* pTable, VnEventMessageDesc& desc, const char* pcGroup, const char* pcPrefix)
{
    // The prefix keeps the two messages' attributes apart: "Start" gives "StartMessage" and
    // "StartMessageParam". RefreshAttributes looks up these same names, so a change here must be
    // made there too.
    const VnString prefix(pcPrefix);
    VnLogic::AddGroup(pTable, pcGroup);
    VnEventMessageDesc::AddDestinationNames(VnLogic::AddMember(pTable, (prefix + "MessageDestination").GetCStr(),
                                                               VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM,
                                                               &desc.m_uiDestination));
    // The two indices are transient and serve the editor's choice lists. What is saved is the pair
    // of hidden names below, from which ReadAttributes finds the indices again.
    VnLogic::AddMember(pTable, (prefix + "Message").GetCStr(),
                       VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &desc.m_uiHandlerIndex);
    VnLogic::AddMember(pTable, (prefix + "MessageParam").GetCStr(),
                       VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &desc.m_uiMessageIndex);
    VnLogic::AddMember(pTable, (prefix + "Recipient").GetCStr(), VN_ATTR_NODEREF, &desc.m_recipient);
    VnLogic::AddMember(pTable, (prefix + "MessageId").GetCStr(), VN_ATTR_STRING | VN_ATTR_HIDDEN, &desc.m_handlerName);
    VnLogic::AddMember(pTable, (prefix + "MessageParams").GetCStr(), VN_ATTR_STRING | VN_ATTR_HIDDEN,
                       &desc.m_messageName);
}

// The part of a message that an instance may set for itself: number, text and recipient.
// Destination and handler stay with the definition.
void DeclareTarget(VnAttribute* pTable, VnEventMessageTarget& target, const char* pcGroup, const char* pcPrefix)
{
    const VnString prefix(pcPrefix);
    VnLogic::AddGroup(pTable, pcGroup);
    VnLogic::AddMember(pTable, (prefix + "MessageNumber").GetCStr(), VN_ATTR_INT32, &target.m_iValue);
    VnLogic::AddMember(pTable, (prefix + "MessageText").GetCStr(), VN_ATTR_STRING, &target.m_text);
    VnLogic::AddMember(pTable, (prefix + "Recipient").GetCStr(), VN_ATTR_NODEREF, &target.m_recipient);
}
} // namespace

// --- definitions ----------------------------------------------------------

void VnDefTimeLineEventNodeBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineEventIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Event Time");
    VnLogic::AddMember(pTable, "Start", VN_ATTR_FLOAT, &m_fStart);
    VnLogic::AddMember(pTable, "Duration", VN_ATTR_FLOAT, &m_fDuration);
}

int VnDefTimeLineEventNodeBase::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                               VnSgNode* pParent, int iCreateChildren)
{
    return CreateEventInstance<VnSgTimeLineEventNodeBase>(out, uiKey, pcName, pParent, iCreateChildren);
}

VnDefTimeLineEventNode::VnDefTimeLineEventNode()
{
    for (VnEventMessageDesc* pDesc : {&m_startMessage, &m_endMessage}) {
        pDesc->m_uiDestination = VN_EVENT_DEST_INSTANCE;
        pDesc->m_handlerName = "LUA";
        pDesc->m_messageName = "FUNCTION";
        // Needs the names set above, as it looks up the indices from them.
        pDesc->ResolveFromNames();
    }
}

void VnDefTimeLineEventNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineEventIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // Without a menu the items are left out, but the attributes below are still declared.
    if (pMenu) {
        VnLogic::AddCreateItem(pMenu->AddSubMenu("Add Event"), "Add Event ( No Duration )", VN_CLASSID("VEvD"));
        VnLogic::AddCreateItem(pMenu, "Add Director Node", VN_CLASSID("VDID"));
        VnLogic::AddCreateItem(pMenu, "Add Audio Node", VN_CLASSID("VAUD"));
    }
    DeclareMessage(pTable, m_startMessage, "Activation Message", "Start");
    DeclareMessage(pTable, m_endMessage, "Deactivation Message", "End");
}

// The names are brought up to date with the chosen indices before the base writes, or the file
// would keep the earlier choice.
int VnDefTimeLineEventNode::WriteAttributes(VnAttribute* pElement, int iMode)
{
    m_startMessage.UpdateNames();
    m_endMessage.UpdateNames();
    return VnDefTimeLineEventNodeBase::WriteAttributes(pElement, iMode);
}

// The reverse of writing: the base has to read the names first, and then the indices are resolved
// from them.
int VnDefTimeLineEventNode::ReadAttributes(VnAttribute* pElement)
{
    const int iResult = VnDefTimeLineEventNodeBase::ReadAttributes(pElement);
    m_startMessage.ResolveFromNames(true, GetNameOrNoName());
    m_endMessage.ResolveFromNames(true, GetNameOrNoName());
    return iResult;
}

// The attribute table belongs to the type and is shared by its nodes, so the choices are filled in
// again from this node's messages.
void VnDefTimeLineEventNode::RefreshAttributes()
{
    if (!ms_pTypeRecord) return;
    m_startMessage.FillChoices(ms_pTypeRecord->GetAttributes(), "StartMessage", "StartMessageParam");
    m_endMessage.FillChoices(ms_pTypeRecord->GetAttributes(), "EndMessage", "EndMessageParam");
}

void VnDefTimeLineFlowControlEventNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kFlowIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Flow Control");
    // The same word is declared twice: here bit 1 as a transient switch for the editor, and below
    // the whole word, hidden, as the value that is saved.
    VnLogic::AddMember(pTable, "AutoLoopCountReset", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 1);
    VnLogic::AddMember(pTable, "LoopCount", VN_ATTR_INT32, &m_iLoopCount);
    VnLogic::AddMember(pTable, "m_uiFlags", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiFlags);
}

int VnDefTimeLineFlowControlEventNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                      VnSgNode* pParent, int iCreateChildren)
{
    CreateEventInstance<VnSgTimeLineFlowControlEventNode>(out, uiKey, pcName, pParent, iCreateChildren);
    auto* pInstance = static_cast<VnSgTimeLineFlowControlEventNode*>(out.Get());
    pInstance->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    // The instance gets its own copies, which its attributes can override; a later change to the
    // definition does not reach it.
    pInstance->m_uiFlags = m_uiFlags;
    pInstance->m_iLoopCount = m_iLoopCount;
    return 1;
}

// --- instances ------------------------------------------------------------

void VnSgTimeLineEventNodeBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineEventIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "For Debug");
    VnLogic::AddMember(pTable, "m_uiIsActive", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiActive, -1, 1u);
    VnLogic::AddGroup(pTable, "Event Time");
    VnLogic::AddMember(pTable, "Start", VN_ATTR_FLOAT, &m_fStart);
    VnLogic::AddMember(pTable, "Duration", VN_ATTR_FLOAT, &m_fDuration);
    VnLogic::AddMember(pTable, "End", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, &m_fEnd);
}

// The cast relies on Update, which stores a node here only after it has passed the timeline type
// test. The result is null until a timeline has been found.
VnSgTimelineNode* VnSgTimeLineEventNodeBase::GetTimeline() const
{
    return static_cast<VnSgTimelineNode*>(m_timeline.Get());
}

void VnSgTimeLineEventNodeBase::Cleanup()
{
    m_timeline.Release();
    VnSgNode::Cleanup();
}

void VnSgTimeLineEventNodeBase::OnDetach()
{
    // Out of the tree, the event may be placed under another timeline.
    m_timeline.Release();
    VnSgNode::OnDetach();
}

// Dropping the timeline makes the next Update search for it again. OnEnd is not called here;
// events that must stop something use ResetEndingEvent.
int VnSgTimeLineEventNodeBase::Reset()
{
    m_uiActive = 0;
    m_timeline.Release();
    VnSgNode::Reset();
    return 1;
}

// OnEnd is called even if the event is not active, so an override must cope with nothing having
// been started. The base Reset is named in full because the sound and dialogue events override
// Reset to call this method, and a virtual call would never return.
int VnSgTimeLineEventNodeBase::ResetEndingEvent()
{
    OnEnd();
    m_uiActive = 0;
    return VnSgTimeLineEventNodeBase::Reset();
}

// Without a matching definition the instance keeps the times it has.
void VnSgTimeLineEventNodeBase::LoadTimesFromDef()
{
    if (auto* pDefinition = VnNodeAs<VnDefTimeLineEventNodeBase>(GetDefinition())) {
        m_fStart = pDefinition->GetStart();
        m_fDuration = pDefinition->GetDuration();
    }
    // Its window (Start, Start + Duration] is empty: the event never starts.
    if (m_fDuration < 0.0f) VnLogic::LogSkipped(this, "a negative \"Duration\"");
}

// Finds the nearest timeline above once and keeps it, then acts when its time crosses the window's
// edges. Until a timeline is found, nothing happens.
void VnSgTimeLineEventNodeBase::Update()
{
    if (!m_timeline) {
        for (VnSgNode* pNode = GetParent(); pNode; pNode = pNode->GetParent()) {
            if (pNode->IsKindOf(VnSgTimelineNode::ms_pTypeRecord)) {
                m_timeline = pNode;
                break;
            }
        }
        if (!m_timeline) return;
    }
    const VnSgTimelineNode* pTimeline = GetTimeline();
    const float fTime = pTimeline->GetLocalTime();
    float fEnd = m_fStart + m_fDuration;
    // An event cannot outlast its timeline: start 8 and duration 5 in a timeline of 10 seconds end
    // at 10, not 13. Otherwise the clock could be rewound before the end was seen.
    if (pTimeline->GetDuration() < fEnd) fEnd = pTimeline->GetDuration();
    // A clock set back to before the start clears the flag, so that the event can start again;
    // OnEnd is not called on this path.
    if (m_fStart > fTime && (m_uiActive & 1u)) m_uiActive = 0;
    // Both edges are excluded, so an event with start 0 begins on the first update whose time is
    // above 0, and one with a duration of 0 does not begin.
    if (m_fStart < fTime && fTime < fEnd && !(m_uiActive & 1u)) {
        OnStart();
        m_uiActive = 1;
    }
    // The start test needs a time below the end, so one update cannot both start and end the
    // event.
    if (fEnd <= fTime && (m_uiActive & 1u)) {
        OnEnd();
        // Events that count their own time from the start, as the audio event does, begin at 0 the
        // next time.
        SetLocalTimeValue(0.0f);
        m_uiActive = 0;
    }
}

void VnSgTimeLineEventNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kTimelineEventIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    DeclareTarget(pTable, m_startTarget, "Activation Message", "Start");
    DeclareTarget(pTable, m_endTarget, "Deactivation Message", "End");
}

void VnSgTimeLineEventNode::Cleanup()
{
    m_startTarget.m_recipient.Release();
    m_endTarget.m_recipient.Release();
    VnSgTimeLineEventNodeBase::Cleanup();
}

int VnSgTimeLineEventNode::Reset()
{
    m_uiActive = 0;
    return VnSgTimeLineEventNodeBase::Reset();
}

// Besides the times, the instance takes its own copy of both messages' targets, which its
// attributes can then change without touching the definition.
void VnSgTimeLineEventNode::LoadTimesFromDef()
{
    ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    if (auto* pDefinition = VnNodeAs<VnDefTimeLineEventNode>(GetDefinition())) {
        m_startTarget.CopyFrom(pDefinition->m_startMessage);
        m_endTarget.CopyFrom(pDefinition->m_endMessage);
    }
    VnSgTimeLineEventNodeBase::LoadTimesFromDef();
}

// The message comes from the definition at the time of sending, and the number, text and recipient
// from the instance's target. Without a definition nothing is sent.
void VnSgTimeLineEventNode::OnStart()
{
    if (auto* pDefinition = VnNodeAs<VnDefTimeLineEventNode>(GetDefinition()))
        m_startTarget.DispatchEventMessage(pDefinition->m_startMessage, this, nullptr);
}

void VnSgTimeLineEventNode::OnEnd()
{
    if (auto* pDefinition = VnNodeAs<VnDefTimeLineEventNode>(GetDefinition()))
        m_endTarget.DispatchEventMessage(pDefinition->m_endMessage, this, nullptr);
}

void VnSgTimeLineFlowControlEventNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kFlowIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Current State");
    VnLogic::AddMember(pTable, "CurrentCount", VN_ATTR_INT32 | VN_ATTR_TRANSIENT | VN_ATTR_READONLY, &m_uiCurrentCount);
    VnLogic::AddGroup(pTable, "Flow Control Override");
    VnLogic::AddMember(pTable, "AutoLoopCountReset", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 1);
    VnLogic::AddMember(pTable, "LoopCount", VN_ATTR_INT32, &m_iLoopCount);
    VnLogic::AddMember(pTable, "m_uiFlags", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiFlags);
}

// Clearing the count makes all the loops available again.
int VnSgTimeLineFlowControlEventNode::Reset()
{
    m_uiCurrentCount = 0;
    return VnSgTimeLineEventNodeBase::Reset();
}

// Replaces the base Update, so OnStart and OnEnd are not called from here. It reads and sets the
// clock of its direct parent, not of a timeline further up.
void VnSgTimeLineFlowControlEventNode::Update()
{
    VnSgNode* pParent = GetParent();
    if (!GetDefinition() || !pParent) return;
    // Brought to float first, like the start, so that the two compare at the same precision.
    const double dTime = static_cast<float>(pParent->GetLocalTime());
    const double dStart = m_fStart;
    const double dEnd = dStart + static_cast<double>(m_fDuration);
    if (dStart < dTime && dTime < dEnd && !(m_uiActive & 1u)) m_uiActive = 1;
    // Leaving on either side ends the pass, also when the clock is set back to before the start.
    if ((m_uiActive & 1u) && (dTime > dEnd || dTime < dStart)) {
        m_uiActive = 0;
        // With start 1, duration 3 and a loop count of 2, passing 4 sends the clock back to 1
        // twice, and the third time it runs on, so the stretch plays three times. A count of 0
        // does not loop, and -1 loops without end.
        if (m_uiCurrentCount < static_cast<uint32_t>(m_iLoopCount) || m_iLoopCount == -1) {
            ++m_uiCurrentCount;
            // The start itself lies outside the window, so the event becomes active again with the
            // next step past it.
            pParent->SetLocalTimeValue(m_fStart);
        } else if (m_uiFlags & VN_FLOW_AUTO_LOOP_COUNT_RESET) {
            // Lets a later pass through the window loop afresh. Without the flag the count stays
            // used up until Reset.
            m_uiCurrentCount = 0;
        }
    }
}
