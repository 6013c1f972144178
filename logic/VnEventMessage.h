// Authored messages: what an event node, a timeline event or an interactable
// sends when it fires (VnEventMessageDesc, kept on the definition), the
// per-instance part that is actually sent (VnEventMessageTarget), and the one
// routine that builds the message and delivers it at once.
//
// Files keep the handler's and the message's names; the editor and the send
// use their positions in the combined handler list, which depends on the
// managers present, so the positions are found again after every load.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"

class VnAttribute;
class VnMessageHandlerBase;
class VnNodeBase;

// Where a message goes ("MessageDestination" and its start/end variants).
enum VnEventMessageDestination : uint32_t
{
    VN_EVENT_DEST_NONE = 0,     // "NONE": nothing is sent
    VN_EVENT_DEST_SYSTEM = 1,   // "SYSTEM": once, to the handler itself
    VN_EVENT_DEST_CHILDREN = 2, // "CHILDREN": once to each child of the sender
    VN_EVENT_DEST_INSTANCE = 3, // "INSTANCE": once to the recipient
    VN_EVENT_DEST_NEARBY = 4,   // "NEARBY INSTANCE (from definition)"
};

// Messages nested inside the delivery of other event messages deeper than
// this are dropped with a logged message: event nodes that trigger each other
// in a cycle would otherwise recurse until the stack runs out.
inline constexpr int VN_EVENT_MESSAGE_MAX_DEPTH = 32;

class VnEventMessageDesc
{
public:
    VnEventMessageDesc() = default;
    VnEventMessageDesc(const VnEventMessageDesc&) = delete;
    VnEventMessageDesc& operator=(const VnEventMessageDesc&) = delete;

    // Appends the five destination names, in value order, to an enumeration's choices.
    static void AddDestinationNames(VnAttribute* pAttribute);

    // Handler and indices from the names. An unknown handler name leaves the
    // handler null and both indices as they were; an unknown message name gives
    // message index 0. With bReport an unknown, non-empty handler name is logged
    // (loading a record), naming pcOwner.
    void ResolveFromNames(bool bReport = false, const char* pcOwner = nullptr);
    // Names from the indices (before writing). Indices outside the current
    // lists keep the names as they are.
    void UpdateNames();
    // Refills the choices of the table's attributes pcMessageKey (every
    // handler name) and pcParamKey (the message names of the handler at the
    // current handler index) and re-resolves the handler from the index.
    void FillChoices(VnAttribute* pTable, const char* pcMessageKey, const char* pcParamKey);

    uint32_t m_uiDestination = VN_EVENT_DEST_NONE; // "MessageDestination"
    uint32_t m_uiHandlerIndex = 0;                 // "Message" (not in files)
    uint32_t m_uiMessageIndex = 0;                 // "MessageParam" (not in files)
    VnString m_handlerName;                        // "MessageId"
    VnString m_messageName;                        // "MessageParams"
    VnMessageHandlerBase* m_pHandler = nullptr;    // not owned; null until resolved
    VnString m_text;                               // "MessageText"
    VnNodeRef m_recipient;                         // "Recipient"
};

class VnEventMessageTarget
{
public:
    VnEventMessageTarget() = default;
    VnEventMessageTarget(const VnEventMessageTarget&) = delete;
    VnEventMessageTarget& operator=(const VnEventMessageTarget&) = delete;

    // Takes the description's text (unless it is empty) and its recipient.
    void CopyFrom(const VnEventMessageDesc& desc);
    // Sends the message that desc describes with this target's value, text and
    // recipient, at once. pSender is the sending node (its children, or its
    // ancestors for a nearby instance); pSource, when given, stands as the
    // message's sender. Both are held for the length of the call.
    void DispatchEventMessage(const VnEventMessageDesc& desc, VnNodeBase* pSender, VnNodeBase* pSource);

    int32_t m_iValue = 0;  // the message's parameter ("MessageNumber")
    VnString m_text;       // "MessageText"
    VnNodeRef m_recipient; // overrides the description's when set
};
