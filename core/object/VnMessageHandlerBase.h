// Message handlers: named tables of message names whose position is the
// message id. Every manager can own handlers; editors and data files name
// messages through them. The three base handlers ("BASEIN", "BASEOUT",
// "CALLBACK") switch nodes on and off, trigger, stop and reset them.
#pragma once

#include <cstdint>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"

class VnMessage;

class VnMessageHandlerBase
{
public:
    struct Entry
    {
        VnString name;
        uint32_t uiValue = 0;
    };

    // Named "Invalid" with an empty table.
    VnMessageHandlerBase();
    virtual ~VnMessageHandlerBase();

    VnMessageHandlerBase(const VnMessageHandlerBase&) = delete;
    VnMessageHandlerBase& operator=(const VnMessageHandlerBase&) = delete;

    // Receives a message addressed to the handler; the base does nothing.
    virtual void HandleMessage(VnMessage& message);

    const VnString& GetName() const { return m_name; }
    void SetName(const char* pcName) { m_name = pcName; }

    // Appends an entry; its id is its position.
    void AddMessage(const char* pcName, uint32_t uiValue);
    // Appends the entries' names in id order.
    void GetMessageNames(VnArray<VnString>& out) const;
    // The id of the first entry with that name; 0 (the "INVALID" entry) when none.
    uint32_t FindMessage(const VnString& name) const;

    uint32_t GetMessageCount() const { return m_entries.GetCount(); }
    const Entry& GetEntry(uint32_t uiId) const { return m_entries[uiId]; }

private:
    VnString m_name;
    Vn_TArray<Entry> m_entries;
};

// The message manager's three handlers. Each acts on the message's target node
// by the value of the entry its id selects.
class VnBaseMessageHandler : public VnMessageHandlerBase
{
public:
    enum Table : int
    {
        TABLE_BASEIN = 0,
        TABLE_BASEOUT = 1,
        TABLE_CALLBACK = 2,
    };

    explicit VnBaseMessageHandler(Table eTable);
    void HandleMessage(VnMessage& message) override;

    Table GetTable() const { return m_eTable; }

private:
    Table m_eTable;
};
