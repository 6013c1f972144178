// What an actor carries: four slots filled from the act's catalogue, and the
// item the player last chose from the ring, which scripts test until the ring
// opens again. The ring's screen (game/ui) shows these slots; scripts add and
// remove items and the saved game writes and reads them here.
#pragma once

#include <cstdint>

#include "game/rules/VnAdventureGame_InventoryManager.h"

class VnAttribute;

class VnAdventureGame_InventoryItems
{
public:
    static constexpr int SLOT_COUNT = 4;
    // A saved ring element holds "ActorName" and at most four items.
    static constexpr uint32_t LARGEST_SAVED_CHILDREN = 5;

    // The catalogue entry of that ID into the first free slot; 0 when the slots are full or the ID unknown.
    int Add(const char* pcId);
    // The first used slot holding that ID (exact bytes), or -1.
    int Find(const char* pcId) const;
    // The slot is emptied and the items close up.
    void Remove(int iSlot);
    // Used slots move down into free ones, keeping their order.
    void Compact();
    bool IsUsed(int iSlot) const { return iSlot >= 0 && iSlot < SLOT_COUNT && m_aSlots[iSlot].m_uiUsed != 0; }
    bool HasItems() const;
    const VnAdventureGame_InventorySlot& GetSlot(int i) const { return m_aSlots[i]; }

    // The slot's item becomes the item in use; false (nothing changed) for a free slot.
    bool Choose(int iSlot);
    // The item in use is that ID (from choosing it until the choice is dropped).
    bool IsUsing(const char* pcId) const;
    void DropChoice() { m_bInUse = false; }
    const VnAdventureGame_InventorySlot& GetChosen() const { return m_chosen; }

    // Every slot emptied and the choice dropped.
    void Clear();

    // One "InventoryItem" element per used slot, in order.
    void Save(VnAttribute& element) const;
    // The element's child count fits a saved ring ("ActorName" first, at most four items).
    static bool CanLoad(const VnAttribute& element);
    // Replaces the items by the element's; false, nothing changed, when it cannot be a saved ring.
    bool Load(const VnAttribute& element);

private:
    VnAdventureGame_InventorySlot m_aSlots[SLOT_COUNT];
    VnAdventureGame_InventorySlot m_chosen;
    bool m_bInUse = false;
};
