/*
 * Keeps a message's two node references balanced while it is built, copied, cleared and destroyed.
 * Target and sender each hold one count on their node, and AssignCounted is the one place that
 * changes those pointers, so setters, copies and the destructor go through it. Send hands the
 * message to the message manager in use, which delivers it before the call returns.
 */
#include "core/object/VnMessage.h"

#include "core/object/VnApplicationBase.h"
#include "core/object/VnClassId.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeBase.h"

namespace
{

// Stores pNew into the slot with one count, then drops the old one's count.
void AssignCounted(VnNodeBase*& pSlot, VnNodeBase* pNew)
{
    if (pSlot == pNew) return;
    // The new node is counted before the old one is let go, since releasing the old one may drop
    // what kept the new one alive. The slot is switched by then too, so code run by the release
    // sees the new pointer.
    if (pNew) pNew->AddRef();
    VnNodeBase* pOld = pSlot;
    pSlot = pNew;
    if (pOld) pOld->ReleaseRef();
}

} // namespace

VnMessage::VnMessage(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, uint32_t uiParameter)
    : m_uiWord(VnMakeMessageWord(uiKind, uiId, uiFlag)), m_uiParameter(uiParameter)
{}

VnMessage::VnMessage(const VnMessage& other) { CopyFrom(other); }

VnMessage& VnMessage::operator=(const VnMessage& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

VnMessage::~VnMessage()
{
    AssignCounted(m_pTarget, nullptr);
    AssignCounted(m_pSender, nullptr);
}

void VnMessage::CopyFrom(const VnMessage& other)
{
    if (this == &other) return;
    m_uiSeconds = other.m_uiSeconds;
    m_fFraction = other.m_fFraction;
    AssignCounted(m_pTarget, other.m_pTarget);
    AssignCounted(m_pSender, other.m_pSender);
    m_pHandler = other.m_pHandler;
    m_auiUser[0] = other.m_auiUser[0];
    m_auiUser[1] = other.m_auiUser[1];
    m_uiWord = other.m_uiWord;
    m_uiParameter = other.m_uiParameter;
    m_text = other.m_text;
}

void VnMessage::Clear()
{
    AssignCounted(m_pTarget, nullptr);
    AssignCounted(m_pSender, nullptr);
    m_uiSeconds = 0;
    m_fFraction = 0.0f;
    m_pHandler = nullptr;
    m_auiUser[0] = 0;
    m_auiUser[1] = 0;
    m_uiWord = 0;
    m_uiParameter = 0;
    m_text = VnString();
}

void VnMessage::SetTarget(VnNodeBase* pNode) { AssignCounted(m_pTarget, pNode); }

void VnMessage::SetSender(VnNodeBase* pNode) { AssignCounted(m_pSender, pNode); }

int VnMessage::Send()
{
    VnMessageManager* pManager = VnMessageManager::GetInstance();
    if (!pManager) return 0;
    // The 1 only says that a manager took the message; with neither target nor handler set it
    // reaches nobody.
    pManager->Deliver(*this);
    return 1;
}
