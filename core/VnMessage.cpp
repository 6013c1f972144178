/*
 * Builds and copies messages made of a packed word, a parameter, a text, user values and node
 * pointers. Copy construction and assignment both go through CopyFrom, so a new field has to be
 * added there to survive a copy.
 */
#include "core/VnMessage.h"

VnMessage::VnMessage(uint32_t uiFlag, uint32_t uiKind, uint32_t uiId, uint32_t uiParameter)
    : m_uiWord(VnMakeMessageWord(uiKind, uiId, uiFlag)), m_uiParameter(uiParameter)
{
}
VnMessage::VnMessage(const VnMessage& other) { CopyFrom(other); }
VnMessage& VnMessage::operator=(const VnMessage& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}
VnMessage::~VnMessage() { Clear(); }
void VnMessage::CopyFrom(const VnMessage& other)
{
    m_uiSeconds = other.m_uiSeconds;
    m_fFraction = other.m_fFraction;
    // Both node pointers go through their setters, which keeps the way a node is held in one
    // place.
    SetTarget(other.m_pTarget);
    SetSender(other.m_pSender);
    m_pHandler = other.m_pHandler;
    m_auiUser[0] = other.m_auiUser[0];
    m_auiUser[1] = other.m_auiUser[1];
    m_uiWord = other.m_uiWord;
    m_uiParameter = other.m_uiParameter;
    m_text = other.m_text;
}
void VnMessage::Clear()
{
    SetTarget(nullptr);
    SetSender(nullptr);
    *this = VnMessage();
}
int VnMessage::Send() { return 0; }
void VnMessage::SetTarget(VnNodeBase* pNode) { m_pTarget = pNode; }
void VnMessage::SetSender(VnNodeBase* pNode) { m_pSender = pNode; }
