/*
 * Carries an authored message from the editor and files to the running scene. The definition holds
 * each message choice both as an index and as a name; writing refreshes the names first, and
 * reading resolves them afterwards. CreateInstance fills a new instance's target from that
 * description, and Trigger sends through the target, passing the definition's description again. A
 * sender has to be set before each Trigger, because the trigger uses it up.
 */
#include "logic/VnEventNodes.h"

#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "logic/VnLogicCommon.h"

namespace
{
const char* const kEventIcon = "Icons/VnEventNode.bmp";
}

void VnDefEventNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnLogic::SetIcons(ms_pTypeRecord, kEventIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) VnLogic::AddCreateItem(pMenu->AddSubMenu("Add Event"), "Event ( No Duration )", VN_CLASSID("VEvD"));
    VnEventMessageDesc::AddDestinationNames(VnLogic::AddMember(
        pTable, "MessageDestination", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_desc.m_uiDestination));
    // The two indices are transient; their lasting form is the pair of hidden name strings
    // declared below.
    VnLogic::AddMember(pTable, "Message", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                       &m_desc.m_uiHandlerIndex);
    VnLogic::AddMember(pTable, "MessageParam", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                       &m_desc.m_uiMessageIndex);
    VnLogic::AddMember(pTable, "MessageText", VN_ATTR_STRING, &m_desc.m_text);
    VnLogic::AddMember(pTable, "Recipient", VN_ATTR_NODEREF, &m_desc.m_recipient);
    VnLogic::AddMember(pTable, "MessageId", VN_ATTR_STRING | VN_ATTR_HIDDEN, &m_desc.m_handlerName);
    VnLogic::AddMember(pTable, "MessageParams", VN_ATTR_STRING | VN_ATTR_HIDDEN, &m_desc.m_messageName);
}

int VnDefEventNode::WriteAttributes(VnAttribute* pElement, int iMode)
{
    // Has to come before the base call, or the strings written could still name an earlier choice.
    m_desc.UpdateNames();
    return VnDefNode::WriteAttributes(pElement, iMode);
}

int VnDefEventNode::ReadAttributes(VnAttribute* pElement)
{
    const int iResult = VnDefNode::ReadAttributes(pElement);
    // The names are only there once the base has read them. The result returned is the base's,
    // whatever the resolving does.
    m_desc.ResolveFromNames(true, GetNameOrNoName());
    return iResult;
}

void VnDefEventNode::RefreshAttributes()
{
    // The table hangs on the type, not on a node, so event definitions share these two choice
    // lists.
    if (ms_pTypeRecord) m_desc.FillChoices(ms_pTypeRecord->GetAttributes(), "Message", "MessageParam");
}

void VnDefEventNode::OnChanged(VnNodeBase*) { RefreshAttributes(); }

int VnDefEventNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                   int iCreateChildren)
{
    VnTNodeRef<VnSgEventNode> instance(new VnSgEventNode());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    instance->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    instance->m_target.CopyFrom(m_desc);
    out = instance.Get();
    return 1;
}

void VnSgEventNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kEventIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "MessageNumber", VN_ATTR_INT32, &m_target.m_iValue);
    VnLogic::AddMember(pTable, "MessageText", VN_ATTR_STRING, &m_target.m_text);
    VnLogic::AddMember(pTable, "Recipient", VN_ATTR_NODEREF, &m_target.m_recipient);
}

void VnSgEventNode::Cleanup()
{
    m_source.Release();
    m_target.m_recipient.Release();
    VnSgNode::Cleanup();
}

int VnSgEventNode::Trigger()
{
    VnSgNode::Trigger();
    auto* pDefinition = VnNodeAs<VnDefEventNode>(GetDefinition());
    // The run flags are already set here, and m_source is kept for a later trigger.
    if (!pDefinition) return 0;
    // The source is used up by this trigger; the send holds it meanwhile.
    VnNodeRef source(std::move(m_source));
    m_target.DispatchEventMessage(pDefinition->m_desc, this, source.Get());
    return 1;
}
