/*
 * Keeps a list of named message values in the order they were added. Duplicates are accepted, and
 * a search scans from the front, so the first of two equal names is the one found.
 */
#include "core/VnMessageHandlerBase.h"

VnMessageHandlerBase::VnMessageHandlerBase() : m_name("Invalid"), m_entries(1) {}
VnMessageHandlerBase::~VnMessageHandlerBase() = default;
void VnMessageHandlerBase::HandleMessage(VnMessage&) {}
void VnMessageHandlerBase::AddMessage(const char* pcName, uint32_t uiValue)
{
    Entry entry;
    entry.name = pcName;
    entry.uiValue = uiValue;
    m_entries.Add(entry);
}
// Appends to out without emptying it first.
void VnMessageHandlerBase::GetMessageNames(VnArray<VnString>& out) const
{
    for (const Entry& entry : m_entries) out.Add(entry.name);
}
uint32_t VnMessageHandlerBase::FindMessage(const VnString& name) const
{
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i) {
        if (m_entries[i].name.IsEqual(name)) return i;
    }
    return 0;
}
VnBaseMessageHandler::VnBaseMessageHandler(Table eTable) : m_eTable(eTable) {}
void VnBaseMessageHandler::HandleMessage(VnMessage&) {}
