/*
 * Runs the item ring of one owner: opening and closing it, moving the highlight over a 2 x 2 grid,
 * and using the chosen item on m_Target. Setup picks the ring by the owner's tag, and
 * ContinueLoading must be called repeatedly to bring its package in. SetOpen starts a transition,
 * and each Update then reads the input, lets UpdateTransition finish what is moving, and draws
 * highlight and texts only when the ring is idle. The game is held from opening until the ring is
 * hidden. m_iHighlighted is the wanted slot and m_iPrevHighlighted the one last drawn; their
 * difference triggers the animations.
 */
#include "game/ui/overlays/VnAdventureGame_Inventory.h"

#include <cstdio>
#include <cstring>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/screens/UI_Button.h"
#include "game/ui/screens/VnAdventureGame_TolvarBound.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// The element names of one owner's ring, hashed once.
struct RingKeys
{
    // Both rings use the same element names under different scene names, so one constructor serves
    // both.
    uint32_t scene = 0;
    const char* path = "";
    uint32_t body = 0;
    uint32_t fader = 0;
    uint32_t wheel = 0;
    uint32_t slots[4] = {};
    uint32_t images[4] = {};
    uint32_t name = 0;
    uint32_t desc = 0;
    explicit RingKeys(const char* pcScene, const char* pcPath) : path(pcPath)
    {
        char ac[64];
        scene = TolvarHash(pcScene);
        std::snprintf(ac, sizeof(ac), "%s\\INVENTORY", pcScene);
        body = TolvarHash(ac);
        std::snprintf(ac, sizeof(ac), "%s\\FADER", pcScene);
        fader = TolvarHash(ac);
        std::snprintf(ac, sizeof(ac), "%s\\WHEEL_ANIMS", pcScene);
        wheel = TolvarHash(ac);
        for (int i = 0; i < 4; ++i) {
            // Slot indices run from 0 but the names from 01: index 0 gives SLOT01 and ITEM_SLOT01,
            // index 3 gives SLOT04 and ITEM_SLOT04.
            std::snprintf(ac, sizeof(ac), "%s\\SLOT%02d", pcScene, i + 1);
            slots[i] = TolvarHash(ac);
            std::snprintf(ac, sizeof(ac), "%s\\ITEM_SLOT%02d", pcScene, i + 1);
            images[i] = TolvarHash(ac);
        }
        std::snprintf(ac, sizeof(ac), "%s\\ITEMNAME", pcScene);
        name = TolvarHash(ac);
        std::snprintf(ac, sizeof(ac), "%s\\ITEMDESC", pcScene);
        desc = TolvarHash(ac);
    }
};
struct InventoryKeys : VnScreenLabels
{
    // Indexed by m_iOwnerIndex, which Setup sets to 0 for the tag orlen and 1 for kiri.
    RingKeys owners[2] = {RingKeys("INVENTORY", "/TolvarTool/Inventory/Inventory"),
                          RingKeys("INVENTORY_KIRI", "/TolvarTool/Inventory/Kiri")};
    uint32_t noItem = TolvarHash("NOITEMSELECTED");
    uint32_t noItemHint = TolvarHash("NOITEMHINT");
    uint32_t noImage = TolvarHash("inv_item_none.tga");
};
constexpr auto InventoryKeysOnce = &VnScreenKeysOnce<InventoryKeys>;
// The slots' places on the 1280 x 720 layout: a 2 x 2 grid.
constexpr float kInventorySlotPlaces[4][2] = {
    {517.97f, 241.98f}, {771.77f, 241.98f}, {517.97f, 461.93f}, {771.77f, 461.93f}};
} // namespace

VnAdventureGame_Inventory::VnAdventureGame_Inventory() = default;

VnAdventureGame_Inventory::~VnAdventureGame_Inventory() { ReleaseHolds(); }

// --- the items ---

void VnAdventureGame_Inventory::ChooseItem(int iSlot)
{
    // A slot that Choose refuses ends here: no sound, no message, and the ring stays open.
    if (!m_items.Choose(iSlot)) return;
    // Stops further input, and tells an animated close not to play the slot's highlight out over
    // the press animation started below.
    m_bChosen = 1;
    PlaySound(SOUND_SLOT, true);
    VnScreenPlay(InventoryKeysOnce().owners[m_iOwnerIndex].slots[iSlot], InventoryKeysOnce().pressStart,
                 InventoryKeysOnce().pressEnd, 1);
    // Held while the message runs: its handler may clear the ring's target.
    VnNodeRef target = m_Target;
    // Sent before the ring closes, because SetOpen releases m_Target. A target that is gone or of
    // another kind gets no message, but the ring closes all the same.
    if (auto* pTarget = VnNodeAs<VnSgInteractableNode>(target.Get())) pTarget->SendUseMessage();
    VnAdventureGame_InventoryManager* pManager = VnAdventureGame_InventoryManager::GetInstance();
    // The manager closes the ring if it belongs to its current actor; otherwise the ring closes
    // itself.
    if (pManager && pManager->GetInventoryActor() && pManager->GetInventoryActor()->GetInventory() == this)
        pManager->CloseInventory(0);
    else
        SetOpen(0, 0);
}

// --- set-up and life cycle ---

void VnAdventureGame_Inventory::SetOwnerTag(const char* pcTag) { m_ownerTag = pcTag ? pcTag : ""; }

void VnAdventureGame_Inventory::Setup()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame || pGame->GetEpisode() < 1) return;
    m_fRepeatTimer = 0.0f;
    m_iSetUp = 1;
    m_bClosing = 0;
    m_iHideRequest = 1;
    // The tag must match exactly, including case. Any other tag leaves here before a scene or
    // controls are set.
    if (std::strcmp(m_ownerTag.GetCStr(), "orlen") == 0) {
        m_iOwnerIndex = 0;
    } else if (std::strcmp(m_ownerTag.GetCStr(), "kiri") == 0) {
        m_iOwnerIndex = 1;
    } else {
        return;
    }
    const RingKeys& k = InventoryKeysOnce().owners[m_iOwnerIndex];
    SetEpisodeScene(pGame->GetEpisode(), k.path, k.scene);
    m_Target.Release();
    m_iHighlighted = m_iPrevHighlighted = -1;
    m_bKeysChose = 0;
    m_items.DropChoice();
    AllocControls(SLOT_COUNT);
    for (int i = 0; i < SLOT_COUNT; ++i) {
        // The buttons get no animation labels of their own: they are there for the cursor to hit,
        // while the slots' animations are played through RingKeys.
        PlaceControl(i, new UI_Button(0, 0, 0, 0), kInventorySlotPlaces[i][0], kInventorySlotPlaces[i][1],
                     new VnAdventureGame_TolvarBoundCircle(HIT_RADIUS));
    }
}

void VnAdventureGame_Inventory::ContinueLoading()
{
    // An owner without a ring (any tag but the two) never loads a package.
    if (!IsSetUp() || GetScenePath().IsEmpty()) return;
    // One step per call: the first starts the load, later ones carry it on, and once the package
    // is loaded nothing more happens.
    if (!IsLoadPending() && !IsLoaded())
        BeginLoad();
    else if (IsLoadPending() && !IsLoaded())
        ContinueLoad(0);
}

void VnAdventureGame_Inventory::Clear()
{
    // At once: a ring left playing out here would never finish its close (the closing flag goes below), staying
    // on the screen with the game held.
    SetOpen(0, 1);
    // Repeated here because SetOpen returns early when the ring is already hidden. The items go
    // last, since closing may still look up the highlighted slot to play its highlight out.
    m_Target.Release();
    m_iHighlighted = m_iPrevHighlighted = -1;
    m_bKeysChose = 0;
    m_bClosing = 0;
    m_items.Clear();
}

// For a ring destroyed while open: without this the game would stay held with no screen left to
// release it.
void VnAdventureGame_Inventory::ReleaseHolds()
{
    LowerPopupCount();
    HoldGame(this, false);
}

// --- opening and closing ---

int VnAdventureGame_Inventory::SetOpen(int iOpen, int iImmediate)
{
    // Returns 1 if the change was started and 0 if there was nothing to do or the ring's body
    // cannot be found. A ring still playing out has not been hidden yet, so it cannot be reopened
    // until UpdateTransition hides it.
    if ((iOpen != 0) == IsShown()) return 0;
    const InventoryKeys& keys = InventoryKeysOnce();
    const RingKeys& k = keys.owners[m_iOwnerIndex];
    if (!ToolFindObjectByHash(k.body)) return 0;
    m_bTransition = 1;
    ShowNoItemTexts();
    if (iOpen) {
        HoldGame(this, true);
        RaisePopupCount();
        m_iHideRequest = 0;
        PlaySound(SOUND_OPEN, false);
        m_bClosing = 0;
        VnScreenPlay(k.body, keys.inStart, keys.inEnd);
        VnScreenPlay(k.fader, keys.inStart, keys.inEnd);
        // The pictures are set at each opening, so items gained or lost since the last time show
        // correctly; empty slots get the no-item picture.
        for (int i = 0; i < SLOT_COUNT; ++i)
            ToolSetTextureByHash(k.images[i], SlotUsed(i) ? m_items.GetSlot(i).m_uiImage : keys.noImage);
        Show();
        // A choice left from the last time must not carry over into this opening.
        m_items.DropChoice();
        return 1;
    }
    LowerPopupCount();
    if (iImmediate) {
        m_iHideRequest = 1;
        Hide();
        HoldGame(this, false);
        // Nothing is left to animate: the ring is idle at once.
        m_bTransition = m_bCloseOutStarted = m_bChosen = 0;
    } else {
        PlaySound(SOUND_CLOSE, false);
        // The way out is not played here: UpdateTransition starts it once the slots have come to
        // rest, and then hides the ring and releases the game.
        m_bClosing = 1;
    }
    if (m_iHighlighted != -1 && !m_bChosen) UnhighlightSlot(m_iHighlighted);
    m_Target.Release();
    m_iHighlighted = m_iPrevHighlighted = -1;
    m_bKeysChose = 0;
    return 1;
}

// Returns 1 when the ring is idle or has just come to rest, and 0 while something still moves. A
// close passes through in steps: the slots finish, body and fader play backwards, then the ring is
// hidden.
int VnAdventureGame_Inventory::UpdateTransition()
{
    if (!m_bTransition) return 1;
    const InventoryKeys& keys = InventoryKeysOnce();
    const RingKeys& k = keys.owners[m_iOwnerIndex];
    // Lets the press animation of a chosen slot end before the ring goes. Update does not restart
    // the highlight loop during a transition, so this wait comes to an end.
    for (uint32_t uiSlot : k.slots)
        if (!VnScreenFinished(uiSlot)) return 0;
    if (m_bClosing && !m_bCloseOutStarted) {
        // Marks the way out as started, so that it is not started over on every update.
        m_bCloseOutStarted = 1;
        VnScreenPlay(k.body, keys.inEnd, keys.inStart);
        VnScreenPlay(k.fader, keys.inEnd, keys.inStart);
        return 0;
    }
    if (VnScreenFinished(k.body) && VnScreenFinished(k.fader)) {
        m_bTransition = 0;
        if (m_bClosing) {
            m_iHideRequest = 1;
            Hide();
            LowerPopupCount();
            HoldGame(this, false);
            m_bChosen = 0;
        }
        m_bCloseOutStarted = 0;
        return 1;
    }
    // While body or fader still moves, the highlight UpdateInput has just set is dropped again, so
    // no slot lights up on a ring in motion.
    m_iHighlighted = m_iPrevHighlighted = -1;
    m_bKeysChose = 0;
    return 0;
}

// --- per frame ---

void VnAdventureGame_Inventory::Update()
{
    VnAdventureGame_TolvarBase::Update();
    UpdateInput();
    // UpdateTransition may just have hidden the ring, so being shown is tested after it.
    if (!UpdateTransition() || !IsShown() || m_bTransition) return;
    const InventoryKeys& keys = InventoryKeysOnce();
    const RingKeys& k = keys.owners[m_iOwnerIndex];
    // Both calls ignore a slot without an item, which also covers -1 for no highlight.
    if (m_iHighlighted != m_iPrevHighlighted) {
        HighlightSlot(m_iHighlighted);
        UnhighlightSlot(m_iPrevHighlighted);
        m_iPrevHighlighted = m_iHighlighted;
    }
    if (SlotUsed(m_iHighlighted)) {
        if (VnScreenFinished(k.slots[m_iHighlighted]))
            VnScreenPlay(k.slots[m_iHighlighted], keys.loopStart, keys.loopEnd);
        ToolSetTextByHash(k.name, m_items.GetSlot(m_iHighlighted).m_uiTitle);
        ToolSetTextByHash(k.desc, m_items.GetSlot(m_iHighlighted).m_uiDescription);
    } else {
        ShowNoItemTexts();
    }
    if (VnScreenFinished(k.wheel)) VnScreenPlay(k.wheel, keys.loopStart, keys.loopEnd);
    // Counts updates, not seconds, and only while the ring is open and idle.
    if (m_fRepeatTimer > 0.0f) m_fRepeatTimer -= 1.0f;
}

// Returns the neighbouring slot, -1 if the step leaves the grid, or -2 if no direction is given.
// From 3, up gives 1 and left gives 2. From 1 with up and left together the result is -1, as left
// is not tried after up. Callers pass the result through SlotUsed before moving.
int VnAdventureGame_Inventory::GridStep(int iFrom, bool bUp, bool bDown, bool bLeft, bool bRight)
{
    // The grid: 0 1 over 2 3. The first direction decides, even off the grid.
    if (bUp) return iFrom >= 2 ? iFrom - 2 : -1;
    if (bDown) return iFrom < 2 ? iFrom + 2 : -1;
    if (bLeft) return (iFrom & 1) ? iFrom - 1 : -1;
    if (bRight) return (iFrom & 1) ? -1 : iFrom + 1;
    return -2;
}

void VnAdventureGame_Inventory::UpdateInput()
{
    if (!IsShown() || m_bChosen) return;
    const VnScreenInput& input = GetInput();
    // The arrow keys step through the items whatever the mode; their choice holds until the mouse moves or clicks.
    const bool abArrows[4] = {WasKeyPressed(KEY_UP), WasKeyPressed(KEY_DOWN), WasKeyPressed(KEY_LEFT),
                              WasKeyPressed(KEY_RIGHT)};
    // Enter (the main one or the number pad's) chooses the item highlighted; with none, it steps to the first.
    const bool bEnter = WasKeyPressed(KEY_ENTER) || WasKeyPressed(KEY_PAD_ENTER);
    bool bKeysStepped = false;
    // Keys come before mouse and pad. Enter belongs here only while no item is highlighted;
    // otherwise it falls through to the choice at the end.
    if (abArrows[0] || abArrows[1] || abArrows[2] || abArrows[3] || (bEnter && !SlotUsed(m_iHighlighted))) {
        if (!SlotUsed(m_iHighlighted)) {
            // The first arrow, or Enter, lands on the first item.
            m_iHighlighted = -1;
            for (int i = 0; i < SLOT_COUNT && m_iHighlighted == -1; ++i)
                if (SlotUsed(i)) m_iHighlighted = i;
        } else {
            const int iTarget = GridStep(m_iHighlighted, abArrows[0], abArrows[1], abArrows[2], abArrows[3]);
            // A step off the grid or onto an empty slot leaves the highlight where it is.
            if (SlotUsed(iTarget)) m_iHighlighted = iTarget;
        }
        m_bKeysChose = 1;
        // Keeps an Enter that has just moved to the first item from also choosing it in the same
        // update. With items in slots 1 and 2, the first Enter highlights 1 and the next one uses
        // it.
        bKeysStepped = true;
    } else if (IsMouseMode()) {
        if (WasMouseActive()) m_bKeysChose = 0;
        // With the mouse at rest after a key step, the cursor is not asked, or it would pull the
        // highlight back at once.
        if (!m_bKeysChose) m_iHighlighted = PickControlAtCursor();
    } else {
        m_bKeysChose = 0;
        // The pad starts on slot 0 even if it is empty; Update then shows the no-item texts.
        if (m_iHighlighted == -1) m_iHighlighted = 0;
        if (m_fRepeatTimer <= 0.0f) {
            const int iTarget = GridStep(m_iHighlighted, IsNavUp(), IsNavDown(), IsNavLeft(), IsNavRight());
            if (SlotUsed(iTarget)) {
                m_iHighlighted = iTarget;
                // Spaces out the steps: the next one waits until Update has counted this down to
                // zero.
                m_fRepeatTimer = REPEAT_UPDATES;
            }
        }
    }
    // Select from pad or mouse, each counted only while the device is present. Enter is handled
    // apart, as it also needs a used slot and no step in this update.
    const bool bAccept =
        ((input.m_bPadPresent ? input.m_uiPadPressed : 0) | (input.m_bMousePresent ? input.m_uiMousePressed : 0)) &
        VN_SCREEN_BUTTON_SELECT;
    if (m_iHighlighted != -1 && bAccept) {
        ChooseItem(m_iHighlighted);
    } else if (bEnter && !bKeysStepped && SlotUsed(m_iHighlighted)) {
        ChooseItem(m_iHighlighted);
    }
}

// Plays the slot from off to on once; Update starts the loop after that has finished.
// UnhighlightSlot plays the same stretch backwards.
void VnAdventureGame_Inventory::HighlightSlot(int iSlot)
{
    if (!SlotUsed(iSlot)) return;
    PlaySound(SOUND_SLOT, true);
    VnScreenPlay(InventoryKeysOnce().owners[m_iOwnerIndex].slots[iSlot], InventoryKeysOnce().off,
                 InventoryKeysOnce().on);
}

void VnAdventureGame_Inventory::UnhighlightSlot(int iSlot)
{
    if (!SlotUsed(iSlot)) return;
    VnScreenPlay(InventoryKeysOnce().owners[m_iOwnerIndex].slots[iSlot], InventoryKeysOnce().on,
                 InventoryKeysOnce().off);
}

// Used while no item is highlighted, and by SetOpen, so that a reopened ring does not show the
// text of the last item.
void VnAdventureGame_Inventory::ShowNoItemTexts()
{
    const InventoryKeys& keys = InventoryKeysOnce();
    ToolSetTextByHash(keys.owners[m_iOwnerIndex].name, keys.noItem);
    // The description tells how to choose rather than saying the title again.
    ToolSetTextByHash(keys.owners[m_iOwnerIndex].desc, keys.noItemHint);
}
