// The inventory ring an actor carries. The ring is a screen of the game's UI,
// which is built above the actors: the actor owns it through this interface
// and only names its owner, sets it up and empties it. The game rules open and
// close it through the same interface; the items it shows are the rules' own
// (VnAdventureGame_InventoryItems), reached through it. The program installs
// the maker (VnActorScreens::CreateInventory); without one an actor has no
// ring and carries nothing.
#pragma once

class VnAdventureGame_InventoryItems;
class VnNodeBase;

class VnActorInventory
{
public:
    virtual ~VnActorInventory() = default;

    // --- what the actor does with it ---
    // The tag of the actor's parent ("NoTag" when it has none), given every frame.
    virtual void SetOwnerTag(const char* pcTag) = 0;
    virtual bool IsSetUp() const = 0;
    virtual void Setup() = 0;
    // Once set up, the ring's package is requested and its loading continued.
    virtual void ContinueLoading() = 0;
    // Closes the ring and empties its four slots.
    virtual void Clear() = 0;

    // --- what the inventory manager does with it ---
    // With iRequest the ring's package is requested; 1 once it has loaded.
    virtual int PollLoad(int iRequest) = 0;
    virtual bool IsLoaded() const = 0;
    virtual bool IsShown() const = 0;
    // Per frame while the ring belongs to the inventory actor.
    virtual void Update() = 0;
    // 1 when the ring starts to open or close; 0 when it is already so or its package is not there.
    virtual int SetOpen(int iOpen, int iImmediate) = 0;
    // The screen's resources go (the package stays with the UI runtime).
    virtual void Release() = 0;
    // The interactable a chosen item is used on; null for none.
    virtual void SetTarget(VnNodeBase* pInteractable) = 0;

    // --- what the actor carries ---
    // The items themselves, kept by the game rules: scripts add and test them, saved games write and read them,
    // the ring shows them.
    virtual VnAdventureGame_InventoryItems& GetItems() = 0;
};
