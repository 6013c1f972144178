// An actor's inventory ring: its four carried items and the screen that shows
// them. The hero ("orlen") and the companion ("kiri") each have their own
// package and element names; any other owner has no usable ring. While the
// ring is open the game clock is paused and the HUD prompts are hidden. The
// items are the game rules' (VnAdventureGame_InventoryItems); the ring shows
// them. Choosing an item makes it the item in use, which scripts can test, and
// sends the use message to the interactable the actor faced when it opened the
// ring.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorInventory.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_Inventory : public VnAdventureGame_TolvarBase, public VnActorInventory
{
public:
    static constexpr int SLOT_COUNT = VnAdventureGame_InventoryItems::SLOT_COUNT;
    static constexpr float HIT_RADIUS = 67.0f;
    static constexpr float REPEAT_UPDATES = 0.5f;
    static constexpr int SOUND_CLOSE = 12;
    static constexpr int SOUND_OPEN = 14;
    static constexpr int SOUND_SLOT = 15;

    VnAdventureGame_Inventory();
    ~VnAdventureGame_Inventory() override;

    // The player picked the slot: it becomes the item in use, its use message goes to the target and the ring closes.
    void ChooseItem(int iSlot);
    int GetOwnerIndex() const { return m_iOwnerIndex; }
    VnNodeBase* GetTarget() const { return m_Target.Get(); }

    // --- VnActorInventory ---
    void SetOwnerTag(const char* pcTag) override;
    bool IsSetUp() const override { return VnAdventureGame_TolvarBase::IsSetUp(); }
    void Setup() override;
    void ContinueLoading() override;
    void Clear() override;
    int PollLoad(int iRequest) override { return VnAdventureGame_TolvarBase::PollLoad(iRequest); }
    bool IsLoaded() const override { return VnAdventureGame_TolvarBase::IsLoaded(); }
    bool IsShown() const override { return VnAdventureGame_TolvarBase::IsShown(); }
    void Update() override;
    int SetOpen(int iOpen, int iImmediate) override;
    void Release() override { VnAdventureGame_TolvarBase::Release(); }
    void SetTarget(VnNodeBase* pInteractable) override { m_Target = pInteractable; }
    VnAdventureGame_InventoryItems& GetItems() override { return m_items; }
    const VnAdventureGame_InventoryItems& GetItems() const { return m_items; }

    // --- the screen ---
    virtual void UpdateInput();
    // The slot an arrow leads to from a slot of the 2 x 2 grid: -1 off the grid, -2 with no direction.
    static int GridStep(int iFrom, bool bUp, bool bDown, bool bLeft, bool bRight);
    // 1 once no opening or closing runs.
    int UpdateTransition();
    void HighlightSlot(int iSlot);
    void UnhighlightSlot(int iSlot);
    void ShowNoItemTexts();

    int m_iHighlighted = -1;
    int m_iPrevHighlighted = -1;
    int m_bTransition = 0;
    int m_bClosing = 0;
    int m_bCloseOutStarted = 0;
    int m_bChosen = 0;
    float m_fRepeatTimer = 0.0f;
    int m_bKeysChose = 0; // the arrow keys chose the highlight (the mouse's pointing waits until it moves)

private:
    bool SlotUsed(int i) const { return m_items.IsUsed(i); }
    void ReleaseHolds();

    VnString m_ownerTag;
    int m_iOwnerIndex = 0;
    // Counted: the interactable may be deleted while the ring is open.
    VnNodeRef m_Target;
    VnAdventureGame_InventoryItems m_items;
};
