/*
 * Turns an authored message, stored as handler and message names, into list positions, and builds
 * and sends the message when its owner fires. Names are resolved to a handler pointer and indices,
 * the reverse step refreshes the names from the indices, and a third step fills the editor's
 * choice lists. Dispatch works from the resolved pointer and indices and doesn't look names up
 * itself, so resolving has to come first. A per-thread depth counter, shared by all dispatches,
 * bounds messages that fire further messages.
 */
#include "logic/VnEventMessage.h"

#include "core/containers/VnArray.h"
#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"

namespace
{
// Order must match VnEventMessageDestination: an entry's position is the value stored for it, so
// "CHILDREN" at position 2 is VN_EVENT_DEST_CHILDREN.
const char* const s_apcDestinationNames[] = {"NONE", "SYSTEM", "CHILDREN", "INSTANCE",
                                             "NEARBY INSTANCE (from definition)"};

// Nesting of deliveries on this thread (receivers may fire further events).
thread_local int s_iDispatchDepth = 0;

// Ties the count to scope, so each way out of a dispatch, including the early return after a
// nearby match, lowers it again.
struct DepthGuard
{
    DepthGuard() { ++s_iDispatchDepth; }
    ~DepthGuard() { --s_iDispatchDepth; }
};
} // namespace

void VnEventMessageDesc::AddDestinationNames(VnAttribute* pAttribute)
{
    if (!pAttribute) return;
    for (const char* pcName : s_apcDestinationNames) pAttribute->GetValueNames().Add(VnString(pcName));
}

void VnEventMessageDesc::ResolveFromNames(bool bReport, const char* pcOwner)
{
    VnMessageManager* pManager = VnMessageManager::GetInstance();
    int iIndex = 0;
    VnMessageHandlerBase* pHandler = pManager ? pManager->FindHandlerByName(m_handlerName, &iIndex) : nullptr;
    m_pHandler = pHandler;
    if (!pHandler) {
        if (bReport && !m_handlerName.IsEmpty())
            VnLog("Event message: no message handler \"%s\" (%s)\n", m_handlerName.GetCStr(),
                  pcOwner ? pcOwner : "NoName");
        return;
    }
    m_uiHandlerIndex = static_cast<uint32_t>(iIndex);
    m_uiMessageIndex = pHandler->FindMessage(m_messageName);
}

void VnEventMessageDesc::UpdateNames()
{
    VnMessageManager* pManager = VnMessageManager::GetInstance();
    if (!pManager) return;
    VnArray<VnString> names;
    pManager->GetHandlerNames(names);
    // Indices that no longer name anything (the names did not resolve at
    // load) keep the names that the file gave.
    if (m_uiHandlerIndex >= static_cast<uint32_t>(names.GetSize())) return;
    // The index counts positions in the list GetHandlerNames just gave, so it is turned back into
    // a handler through the name at that position.
    VnMessageHandlerBase* pHandler = pManager->FindHandlerByName(names[static_cast<int>(m_uiHandlerIndex)], nullptr);
    if (!pHandler) return;
    m_pHandler = pHandler;
    m_handlerName = pHandler->GetName();
    if (m_uiMessageIndex < pHandler->GetMessageCount()) m_messageName = pHandler->GetEntry(m_uiMessageIndex).name;
}

void VnEventMessageDesc::FillChoices(VnAttribute* pTable, const char* pcMessageKey, const char* pcParamKey)
{
    VnMessageManager* pManager = VnMessageManager::GetInstance();
    if (!pTable || !pManager) return;
    VnArray<VnString> names;
    pManager->GetHandlerNames(names);
    if (VnAttribute* pMessage = pTable->FindChild(pcMessageKey)) {
        // Emptied first because the table may be filled repeatedly; adding to the old entries
        // would shift positions away from the handler indices.
        pMessage->GetValueNames().RemoveAll();
        for (int i = 0; i < names.GetSize(); ++i) pMessage->GetValueNames().Add(names[i]);
    }
    // The message choices below depend on this handler, so they need refilling whenever the
    // handler index changes. An index past the list gives null and leaves them empty.
    m_pHandler = m_uiHandlerIndex < static_cast<uint32_t>(names.GetSize())
                     ? pManager->FindHandlerByName(names[static_cast<int>(m_uiHandlerIndex)], nullptr)
                     : nullptr;
    if (VnAttribute* pParam = pTable->FindChild(pcParamKey)) {
        pParam->GetValueNames().RemoveAll();
        if (m_pHandler) {
            VnArray<VnString> messages;
            m_pHandler->GetMessageNames(messages);
            for (int i = 0; i < messages.GetSize(); ++i) pParam->GetValueNames().Add(messages[i]);
        }
    }
}

void VnEventMessageTarget::CopyFrom(const VnEventMessageDesc& desc)
{
    if (!desc.m_text.IsEmpty()) m_text = desc.m_text;
    // Unlike the text, the recipient is taken even when null, which clears an earlier one.
    m_recipient = desc.m_recipient.Get();
}

void VnEventMessageTarget::DispatchEventMessage(const VnEventMessageDesc& desc, VnNodeBase* pSender,
                                                VnNodeBase* pSource)
{
    // Held for the whole call: a receiver may drop the last other reference.
    const VnNodeRef sender(pSender);
    const VnNodeRef source(pSource);
    const uint32_t uiDestination = desc.m_uiDestination;
    if (uiDestination == VN_EVENT_DEST_NONE || uiDestination > VN_EVENT_DEST_NEARBY) return;
    // The outermost dispatch sees 0 here and the 32nd nested level sees 31; a 33rd would see 32
    // and is dropped.
    if (s_iDispatchDepth >= VN_EVENT_MESSAGE_MAX_DEPTH) {
        VnLog("Event message: messages nested deeper than %d, the message from %s is dropped\n",
              VN_EVENT_MESSAGE_MAX_DEPTH, pSender ? pSender->GetNameOrNoName() : "NoName");
        return;
    }
    const DepthGuard depth;

    // Kept in a local reference so that the node outlives the delivery even if a receiver changes
    // either recipient field.
    const VnNodeRef recipient(m_recipient ? m_recipient.Get() : desc.m_recipient.Get());

    VnMessage message;
    message.SetTime(0, 0.0f);
    message.SetSender(pSource ? pSource : pSender);
    message.SetHandler(desc.m_pHandler);
    // The sign survives only as a bit pattern: -1 travels as 0xFFFFFFFF.
    message.SetParameter(static_cast<uint32_t>(m_iValue));
    message.SetText(m_text);
    message.SetWord(0, desc.m_uiHandlerIndex & 0xFFFFu, desc.m_uiMessageIndex);

    VnSgNode* pSgSender = VnNodeAs<VnSgNode>(pSender);
    switch (uiDestination) {
    case VN_EVENT_DEST_SYSTEM:
        message.Send();
        break;
    case VN_EVENT_DEST_CHILDREN:
        if (!pSgSender) break;
        for (VnTNodeRef<VnSgNode> child(pSgSender->GetFirstChild()); child;) {
            // Fetched before sending, because the receiver may unlink the child and with it the
            // way to its sibling.
            VnTNodeRef<VnSgNode> next(child->GetNextSibling());
            message.SetTarget(child.Get());
            message.Send();
            child = next;
        }
        break;
    case VN_EVENT_DEST_INSTANCE:
        message.SetTarget(recipient.Get());
        message.Send();
        break;
    case VN_EVENT_DEST_NEARBY: {
        // Without a recipient there is nothing to look for (matching a missing
        // definition would pick the first node that has none).
        if (!recipient || !pSgSender) break;
        // Searches outwards: first the sender's own siblings, the sender included, then its
        // parent's siblings, and so on up to the root's children.
        for (VnSgNode* pLevel = pSgSender->GetParent(); pLevel; pLevel = pLevel->GetParent()) {
            for (VnSgNode* pChild = pLevel->GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
                if (pChild->GetDefinition() != recipient.Get()) continue;
                message.SetTarget(pChild);
                message.Send();
                // Only the first match gets the message. Leaving at once also matters because the
                // walk uses plain pointers, which the receiver may have made stale.
                return;
            }
        }
        break;
    }
    default:
        break;
    }
}
