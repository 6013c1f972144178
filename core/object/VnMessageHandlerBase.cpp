/*
 * Turns message ids into actions on nodes by way of small tables. An id is a position in a
 * handler's table, and the value stored there selects the action. The VnBaseMessageHandler
 * constructor fills one of three tables; HandleMessage later looks the id up and triggers, stops
 * or resets the target, or switches its base flag bits. The order of the AddMessage calls
 * therefore fixes the ids.
 */
#include "core/object/VnMessageHandlerBase.h"

#include "core/object/VnMessage.h"
#include "core/object/VnNodeBase.h"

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

void VnMessageHandlerBase::GetMessageNames(VnArray<VnString>& out) const
{
    for (const Entry& entry : m_entries) out.Add(entry.name);
}

// A result of 0 stands for the first entry as well as for no match. The three base tables keep
// "INVALID" there, whose value selects no action, so an unknown name does nothing.
uint32_t VnMessageHandlerBase::FindMessage(const VnString& name) const
{
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i) {
        if (m_entries[i].name.IsEqual(name)) return i;
    }
    return 0;
}

// ---------------------------------------------------------------------------

namespace
{

// Actions selected by an entry's value.
enum : uint32_t
{
    ACTION_TRIGGER = 9,
    ACTION_STOP_TRIGGER = 10,
    ACTION_ENABLE = 11,               // 0x1
    ACTION_ENABLE_UPDATE = 12,        // 0x101
    ACTION_ENABLE_RENDER = 13,        // 0x81
    ACTION_ENABLE_UPDATE_RENDER = 14, // 0x181
    ACTION_UPDATE = 15,               // 0x100
    ACTION_RENDER = 16,               // 0x80
    ACTION_UPDATE_RENDER = 17,        // 0x180
    ACTION_RESET = 19,
};

// The bits that values 11 to 17 switch, or 0.
uint32_t FlagBitsOfAction(uint32_t uiValue)
{
    // Values outside 11 to 17, such as 0 for "INVALID" or 9 for a trigger, give 0, which
    // HandleMessage takes as no bits to change.
    switch (uiValue) {
    case ACTION_ENABLE:
        return VN_BF_ENABLED;
    case ACTION_ENABLE_UPDATE:
        return VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
    case ACTION_ENABLE_RENDER:
        return VN_BF_ENABLED | VN_BF_ACTIVE_RENDER;
    case ACTION_ENABLE_UPDATE_RENDER:
        return VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER;
    case ACTION_UPDATE:
        return VN_BF_ACTIVE_UPDATE;
    case ACTION_RENDER:
        return VN_BF_ACTIVE_RENDER;
    // Named like its neighbours: the update and render bits together.
    case ACTION_UPDATE_RENDER:
        return VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER;
    default:
        return 0;
    }
}

} // namespace

VnBaseMessageHandler::VnBaseMessageHandler(Table eTable) : m_eTable(eTable)
{
    switch (eTable) {
    case TABLE_BASEIN:
    case TABLE_BASEOUT:
        SetName(eTable == TABLE_BASEIN ? "BASEIN" : "BASEOUT");
        // Ids come from the order of these calls, not from the values: "INVALID" gets 0, "ENABLE"
        // 1, and the last entry gets id 8 although its value is 9 or 10. A name inserted in the
        // middle would shift the ids after it.
        AddMessage("INVALID", 0);
        AddMessage("ENABLE", ACTION_ENABLE);
        AddMessage("ENABLE_ACTIVEUPDATE", ACTION_ENABLE_UPDATE);
        AddMessage("ENABLE_ACTIVERENDER", ACTION_ENABLE_RENDER);
        AddMessage("ENABLE_ACTIVEUPDATE_ACTIVERENDER", ACTION_ENABLE_UPDATE_RENDER);
        AddMessage("ACTIVEUPDATE", ACTION_UPDATE);
        AddMessage("ACTIVERENDER", ACTION_RENDER);
        AddMessage("ACTIVEUPDATE_ACTIVERENDER", ACTION_UPDATE_RENDER);
        if (eTable == TABLE_BASEIN) {
            AddMessage("TRIGGER", ACTION_TRIGGER);
        } else {
            AddMessage("STOP_TRIGGER", ACTION_STOP_TRIGGER);
        }
        break;
    case TABLE_CALLBACK:
        SetName("CALLBACK");
        AddMessage("INVALID", 0);
        AddMessage("TRIGGER", ACTION_TRIGGER);
        AddMessage("STOPTRIGGER", ACTION_STOP_TRIGGER);
        AddMessage("RESET", ACTION_RESET);
        break;
    }
}

void VnBaseMessageHandler::HandleMessage(VnMessage& message)
{
    VnNodeBase* pTarget = message.GetTarget();
    const uint32_t uiId = message.GetId();
    // An id can be as large as 32767 while these tables hold 9 or 4 entries, so it is checked
    // before it is used as an index.
    if (!pTarget || uiId >= GetMessageCount()) return;
    const uint32_t uiValue = GetEntry(uiId).uiValue;

    switch (m_eTable) {
    case TABLE_BASEIN:
        if (uiValue == ACTION_TRIGGER) {
            pTarget->Trigger();
        } else if (const uint32_t uiBits = FlagBitsOfAction(uiValue)) {
            // Id 2, for example, selects value 12, so 0x101 is set here; the same id in the
            // BASEOUT table clears those two bits.
            pTarget->SetBaseFlagBits(uiBits);
        }
        break;
    case TABLE_BASEOUT:
        if (uiValue == ACTION_STOP_TRIGGER) {
            pTarget->StopTrigger();
        } else if (const uint32_t uiBits = FlagBitsOfAction(uiValue)) {
            pTarget->ClearBaseFlagBits(uiBits);
        }
        break;
    case TABLE_CALLBACK:
        if (uiValue == ACTION_TRIGGER) {
            pTarget->Trigger();
        } else if (uiValue == ACTION_STOP_TRIGGER) {
            pTarget->StopTrigger();
        } else if (uiValue == ACTION_RESET) {
            pTarget->Reset();
        }
        break;
    }
}
