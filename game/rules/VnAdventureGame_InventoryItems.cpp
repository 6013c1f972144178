/*
 * Keeps an actor's carried items in a small row of slots and moves them to and from a saved game.
 * An item enters as a copy of the catalogue entry with the requested id, so the act's catalogue
 * must be loaded before scripts or a save can fill the slots. The used flag alone tells a taken
 * slot from a free one. The chosen item is a separate copy, so it outlasts the slot it was taken
 * from.
 */
#include "game/rules/VnAdventureGame_InventoryItems.h"

#include <cstring>

#include "core/object/VnAttribute.h"
#include "game/rules/VnSaveFields.h"

int VnAdventureGame_InventoryItems::Add(const char* pcId)
{
    int iFree = 0;
    while (iFree < SLOT_COUNT && m_aSlots[iFree].m_uiUsed) ++iFree;
    if (iFree == SLOT_COUNT) return 0;
    VnAdventureGame_InventoryManager* pManager = VnAdventureGame_InventoryManager::GetInstance();
    const VnAdventureGame_InventorySlot* pEntry = pManager ? pManager->FindCatalogueEntry(pcId) : nullptr;
    if (!pEntry) return 0;
    m_aSlots[iFree] = *pEntry;
    // The copy brings the catalogue's flag of 0 with it, so the flag has to be set after the
    // assignment.
    m_aSlots[iFree].m_uiUsed = 1;
    return 1;
}

int VnAdventureGame_InventoryItems::Find(const char* pcId) const
{
    if (!pcId) return -1;
    for (int i = 0; i < SLOT_COUNT; ++i)
        if (m_aSlots[i].m_uiUsed && std::strcmp(m_aSlots[i].m_id.GetCStr(), pcId) == 0) return i;
    return -1;
}

void VnAdventureGame_InventoryItems::Remove(int iSlot)
{
    if (iSlot < 0 || iSlot >= SLOT_COUNT) return;
    // The old id stays in the slot until it is overwritten, which is why searches test the flag
    // first. A choice made from this slot stays in use.
    m_aSlots[iSlot].m_uiUsed = 0;
    Compact();
}

void VnAdventureGame_InventoryItems::Compact()
{
    // Each pass moves an item at least one place down, so passes repeat until nothing moves. An
    // item alone in slot 3 needs three moving passes to reach slot 0 and a fourth to end the loop.
    for (bool bMoved = true; bMoved;) {
        bMoved = false;
        for (int i = 0; i + 1 < SLOT_COUNT; ++i) {
            if (m_aSlots[i].m_uiUsed || !m_aSlots[i + 1].m_uiUsed) continue;
            m_aSlots[i] = m_aSlots[i + 1];
            m_aSlots[i + 1] = VnAdventureGame_InventorySlot();
            bMoved = true;
        }
    }
}

bool VnAdventureGame_InventoryItems::HasItems() const
{
    for (const VnAdventureGame_InventorySlot& slot : m_aSlots)
        if (slot.m_uiUsed) return true;
    return false;
}

bool VnAdventureGame_InventoryItems::Choose(int iSlot)
{
    if (!IsUsed(iSlot)) return false;
    m_bInUse = true;
    m_chosen = m_aSlots[iSlot];
    return true;
}

bool VnAdventureGame_InventoryItems::IsUsing(const char* pcId) const
{
    return m_bInUse && pcId && std::strcmp(m_chosen.m_id.GetCStr(), pcId) == 0;
}

void VnAdventureGame_InventoryItems::Clear()
{
    m_bInUse = false;
    for (VnAdventureGame_InventorySlot& slot : m_aSlots) slot = VnAdventureGame_InventorySlot();
}

void VnAdventureGame_InventoryItems::Save(VnAttribute& element) const
{
    for (const VnAdventureGame_InventorySlot& slot : m_aSlots) {
        if (!slot.m_uiUsed) continue;
        VnString id = slot.m_id;
        const SaveFieldList fields[] = {{"ItemTxt", "VnS", &id}, {nullptr, nullptr, nullptr}};
        VnWriteXmlFields(*element.AddElement("InventoryItem"), fields);
    }
}

bool VnAdventureGame_InventoryItems::CanLoad(const VnAttribute& element)
{
    // A count of 1 is the actor's name without items and is accepted; 0 and 6 are refused.
    const uint32_t uiCount = element.GetChildCount();
    return uiCount != 0 && uiCount <= LARGEST_SAVED_CHILDREN;
}

bool VnAdventureGame_InventoryItems::Load(const VnAttribute& element)
{
    if (!CanLoad(element)) return false;
    Clear();
    // The first child is the caller's "ActorName".
    for (uint32_t i = 1; i < element.GetChildCount(); ++i) {
        const VnAttribute* pChild = element.GetChild(i);
        if (std::strcmp(pChild->GetName().GetCStr(), "InventoryItem") != 0) continue;
        VnString id;
        const SaveFieldList fields[] = {{"ItemTxt", "VnS", &id}, {nullptr, nullptr, nullptr}};
        // An unreadable item ends the loop, but the items added before it stay and the load still
        // counts as done.
        if (!VnReadXmlFields(*pChild, fields)) break;
        // An id that this act's catalogue does not hold is dropped without a message.
        Add(id.GetCStr());
    }
    return true;
}
