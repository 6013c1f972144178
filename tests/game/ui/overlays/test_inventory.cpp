#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/ui/overlays/VnActorOverlayProviders.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
// A ring whose screen counts as shown, so its input runs without a package.
struct ShownRing : VnAdventureGame_Inventory
{
    void ForceShown() { m_iShown = 1; }
};

// Where Keys() leaves the mouse pointer between frames. Each test starts it at (0, 0), where the shared screen
// state's last cursor starts too, so a pointer moved by one test is not a move in the next.
struct Pointer
{
    float fX = 0.0f, fY = 0.0f;
} g_pointer;

class Inventory : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        g_pointer = Pointer();
        // Items "A" to "E", "key" and "Key".
        ASSERT_TRUE(m_manager.LoadCatalogueFrom(
            VnTestParseXml(VnTestCatalogueText({"A", "B", "C", "D", "E", "key", "Key"}))->GetRoot()));
    }
    VnAdventureGameManager m_game;
    VnAdventureGame_InventoryManager m_manager;
    ShownRing m_ring;
};

} // namespace

TEST_F(Inventory, PadMovesOnlyOntoItemsAndAcceptChoosesTheItemInUse)
{
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("B"), 1);
    m_ring.ForceShown();
    // Pad mode: no highlight becomes 0; down from 0 meets free slot 2 and stays.
    VnTestPadInput(VN_SCREEN_PAD_DOWN);
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 0);
    EXPECT_FLOAT_EQ(m_ring.m_fRepeatTimer, 0.0f);
    // Right reaches slot 1 and waits half an update before the next step.
    VnTestPadInput(VN_SCREEN_PAD_RIGHT);
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 1);
    EXPECT_FLOAT_EQ(m_ring.m_fRepeatTimer, 0.5f);
    VnTestPadInput(VN_SCREEN_PAD_LEFT);
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 1);
    m_ring.m_fRepeatTimer = 0.0f;
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 0);
    // Accept: slot 0's item is in use; the ring has no package, so it stays as it is.
    VnTestPadInput(0, VN_SCREEN_BUTTON_SELECT);
    m_ring.UpdateInput();
    EXPECT_TRUE(m_ring.GetItems().IsUsing("A"));
    EXPECT_FALSE(m_ring.GetItems().IsUsing("B"));
    EXPECT_EQ(m_ring.m_bChosen, 1);
}

TEST_F(Inventory, MouseHitsTheNearerSlotWithinItsRadius)
{
    m_game.SetEpisodeAct(1, 1);
    m_ring.SetOwnerTag("orlen");
    m_ring.Setup();
    ASSERT_EQ(m_ring.GetControlCount(), 4);
    EXPECT_EQ(m_ring.GetScenePath(), VnString("Data/Episode_1/TolvarTool/Inventory/Inventory"));
    m_ring.ForceShown();
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    // Slot 3 sits at (771.77, 461.93); radius 67: 66 to the right hits, 68 misses.
    for (const auto& [fX, iExpect] : {std::pair{771.77f + 66.0f, 3}, std::pair{771.77f + 68.0f, -1}}) {
        VnAdventureGame_TolvarBase::SetInput(VnTestMouseInput(fX, 461.93f, false));
        m_ring.UpdateInput();
        EXPECT_EQ(m_ring.m_iHighlighted, iExpect) << fX;
    }
}

TEST_F(Inventory, RingWithoutItsPackageDoesNotOpenAndOtherOwnersHaveNone)
{
    m_game.SetEpisodeAct(1, 1);
    ShownRing stranger;
    stranger.SetOwnerTag("NoTag");
    stranger.Setup();
    EXPECT_TRUE(stranger.IsSetUp());
    EXPECT_EQ(stranger.GetControlCount(), 0);
    VnAdventureGame_Inventory hero;
    hero.SetOwnerTag("kiri");
    hero.Setup();
    EXPECT_EQ(hero.GetOwnerIndex(), 1);
    EXPECT_EQ(hero.GetSceneId(), TolvarHash("INVENTORY_KIRI"));
    // No package loaded: the body element is missing and opening does nothing.
    EXPECT_EQ(hero.SetOpen(1, 0), 0);
    EXPECT_FALSE(m_game.IsPauseRequested());
    // Before episode 1 the ring is never set up.
    m_game.SetEpisodeAct(0, 1);
    VnAdventureGame_Inventory prototype;
    prototype.SetOwnerTag("orlen");
    prototype.Setup();
    EXPECT_FALSE(prototype.IsSetUp());
}

namespace
{
// One frame of the keyboard and a mouse with no pad (the screens in mouse mode, as on a PC without a pad): the keys
// pressed this frame, the pointer where the last frame left it or, when bMove, moved to (x, y).
void Keys(std::initializer_list<uint32_t> keys, bool bMove = false, float fX = 0.0f, float fY = 0.0f)
{
    if (bMove) g_pointer = {fX, fY};
    VnScreenInput input;
    input.m_bKeyboardPresent = true;
    input.m_bMousePresent = true;
    input.m_fCursorX = g_pointer.fX;
    input.m_fCursorY = g_pointer.fY;
    for (const uint32_t uiKey : keys) input.m_aucKeyPressed[uiKey] = 1;
    VnAdventureGame_TolvarBase::SetInput(input);
    VnAdventureGame_TolvarBase::UpdateMouseMode();
}
} // namespace

TEST_F(Inventory, ArrowKeysStepThroughTheItemsAndEnterChoosesInMouseMode)
{
    using Ring = VnAdventureGame_TolvarBase;
    // Items in slots 0, 1 and 2 (3 free): each row is a key pressed and the highlight after it.
    struct Case
    {
        uint32_t uiKey;
        int iHighlight;
    };
    const Case cases[] = {
        {Ring::KEY_LEFT, 0},  // the first arrow lands on the first item
        {Ring::KEY_RIGHT, 1}, // 0 -> 1
        {Ring::KEY_RIGHT, 1}, // off the grid: stays
        {Ring::KEY_DOWN, 1},  // slot 3 is free: stays
        {Ring::KEY_LEFT, 0},  // 1 -> 0
        {Ring::KEY_DOWN, 2},  // 0 -> 2
        {Ring::KEY_UP, 0},    // 2 -> 0
        {Ring::KEY_UP, 0},    // off the grid: stays
    };
    for (const char* pcId : {"A", "B", "C"}) ASSERT_EQ(m_ring.GetItems().Add(pcId), 1);
    m_ring.ForceShown();
    // Nothing highlighted and the pointer over no slot.
    Keys({});
    m_ring.UpdateInput();
    ASSERT_EQ(m_ring.m_iHighlighted, -1);
    for (const Case& c : cases) {
        Keys({c.uiKey});
        m_ring.UpdateInput();
        EXPECT_EQ(m_ring.m_iHighlighted, c.iHighlight) << c.uiKey;
        // The next frame with no key and the pointer still: the keys' choice holds (no slot under the pointer).
        Keys({});
        m_ring.UpdateInput();
        EXPECT_EQ(m_ring.m_iHighlighted, c.iHighlight) << c.uiKey;
    }
    EXPECT_EQ(m_ring.m_bChosen, 0);
    // Down to slot 2, then Enter: its item is the one in use.
    Keys({Ring::KEY_DOWN});
    m_ring.UpdateInput();
    Keys({Ring::KEY_ENTER});
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_bChosen, 1);
    EXPECT_TRUE(m_ring.GetItems().IsUsing("C"));
    EXPECT_FALSE(m_ring.GetItems().IsUsing("A"));
}

TEST_F(Inventory, EnterWithNothingHighlightedStepsToTheFirstItemAndTheMouseTakesOverOnceItMoves)
{
    using Ring = VnAdventureGame_TolvarBase;
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("B"), 1);
    m_ring.ForceShown();
    // Enter on a ring with nothing highlighted highlights slot 0 and chooses nothing; the number pad's Enter chooses.
    Keys({Ring::KEY_ENTER});
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 0);
    EXPECT_EQ(m_ring.m_bChosen, 0);
    // The pointer moves (to no slot: the ring has no package): the mouse's pointing takes over from the keys.
    Keys({}, true, 10.0f, 10.0f);
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, -1);
    Keys({Ring::KEY_RIGHT});
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 0);
    Keys({Ring::KEY_RIGHT});
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_iHighlighted, 1);
    Keys({Ring::KEY_PAD_ENTER});
    m_ring.UpdateInput();
    EXPECT_EQ(m_ring.m_bChosen, 1);
    EXPECT_TRUE(m_ring.GetItems().IsUsing("B"));
}

TEST(InventoryGrid, EachDirectionStepsWithinTheTwoByTwoGridAndOffItsEdgesGoesNowhere)
{
    // The slots: 0 1 over 2 3. Per slot, where up, down, left and right lead (-1: off the grid).
    const int aiExpected[4][4] = {{-1, 2, -1, 1}, {-1, 3, 0, -1}, {0, -1, -1, 3}, {1, -1, 2, -1}};
    for (int iFrom = 0; iFrom < 4; ++iFrom) {
        EXPECT_EQ(VnAdventureGame_Inventory::GridStep(iFrom, true, false, false, false), aiExpected[iFrom][0]) << iFrom;
        EXPECT_EQ(VnAdventureGame_Inventory::GridStep(iFrom, false, true, false, false), aiExpected[iFrom][1]) << iFrom;
        EXPECT_EQ(VnAdventureGame_Inventory::GridStep(iFrom, false, false, true, false), aiExpected[iFrom][2]) << iFrom;
        EXPECT_EQ(VnAdventureGame_Inventory::GridStep(iFrom, false, false, false, true), aiExpected[iFrom][3]) << iFrom;
    }
    // Up held with down: up decides.
    EXPECT_EQ(VnAdventureGame_Inventory::GridStep(2, true, true, false, false), 0);
}

TEST_F(Inventory, OnceTheActIsEndingTheRingChangesHandsNoMore)
{
    VnTNodeRef<VnSgActorNode> kiri(new VnSgActorNode()), orlen(new VnSgActorNode());
    m_manager.OpenInventory(kiri.Get(), 0);
    EXPECT_EQ(m_manager.GetInventoryActor(), kiri.Get());
    m_game.GetActLife().RequestEnd();
    // Neither another owner nor opening; closing without an owner is still taken.
    m_manager.OpenInventory(orlen.Get(), 0);
    EXPECT_EQ(m_manager.GetInventoryActor(), kiri.Get());
    m_manager.OpenInventory(nullptr, 0);
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
}

TEST_F(Inventory, WhileTheDeathTimerRunsTheRingDoesNotOpenButStillCloses)
{
    VnTNodeRef<VnSgActorNode> kiri(new VnSgActorNode());
    m_game.GetActLife().Die();
    ASSERT_TRUE(m_game.GetActLife().IsDying());
    m_manager.OpenInventory(kiri.Get(), 1);
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
    m_manager.OpenInventory(kiri.Get(), 0);
    EXPECT_EQ(m_manager.GetInventoryActor(), kiri.Get());
}

// What the actors ask of the screens: a ring, pause menu or decision that is not up, or has no manager, is not
// open.
TEST_F(Inventory, TheActorsSeeNoScreenOpenWhileNoneIsUp)
{
    VnActorScreens& screens = VnGetUiActorScreens();
    ASSERT_EQ(VnAdventureGame_InventoryManager::GetInstance(), &m_manager);
    EXPECT_FALSE(VnGetUiActorInventoryScreen().IsInventoryOpen());
    EXPECT_FALSE(screens.IsPauseMenuOpen());
    EXPECT_FALSE(screens.IsDecisionActive());
    EXPECT_FALSE(screens.IsCollectionsOpen());
}

// Only a slot that holds an item lights up or goes out: an empty one's element is left as it stands.
TEST_F(Inventory, OnlyASlotHoldingAnItemLightsUpOrGoesOut)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    for (int i = 1; i <= 4; ++i) elements.push_back({"INVENTORY\\SLOT0" + std::to_string(i), {"OFF", "ON"}});
    VnTestUiKeyScene scene("INVENTORY", elements);
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("B"), 1);
    const std::string before = scene.Range("INVENTORY\\SLOT04");
    m_ring.HighlightSlot(1);
    EXPECT_EQ(scene.Range("INVENTORY\\SLOT02"), "OFF-ON");
    m_ring.UnhighlightSlot(1);
    EXPECT_EQ(scene.Range("INVENTORY\\SLOT02"), "ON-OFF");
    for (int iSlot : {3, -1, 4}) {
        m_ring.HighlightSlot(iSlot);
        m_ring.UnhighlightSlot(iSlot);
    }
    EXPECT_EQ(scene.Range("INVENTORY\\SLOT04"), before);
}

// A slot that lights up or is chosen asks for the slot sound (bank entry 15) once, which may play over itself as the
// highlight runs round the ring; an empty slot asks for none.
TEST_F(Inventory, ASlotThatLightsUpOrIsChosenSoundsAndAnEmptyOneStaysSilent)
{
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("B"), 1);
    m_ring.HighlightSlot(3);
    EXPECT_EQ(m_ring.GetSoundsAsked(), 0);
    EXPECT_EQ(m_ring.GetLastSoundAsked(), -1);
    m_ring.HighlightSlot(1);
    EXPECT_EQ(m_ring.GetSoundsAsked(), 1);
    EXPECT_EQ(m_ring.GetLastSoundAsked(), 15);
    EXPECT_TRUE(m_ring.GetLastSoundOverlaps());
    m_ring.ChooseItem(0);
    EXPECT_EQ(m_ring.GetSoundsAsked(), 2);
    EXPECT_EQ(m_ring.GetLastSoundAsked(), 15);
    EXPECT_TRUE(m_ring.GetLastSoundOverlaps());
}

// Opening, each slot's picture is its item's image, and a slot without an item shows the empty picture.
TEST_F(Inventory, OpeningGivesEachSlotItsItemsPictureAndTheEmptyOnesTheNonePicture)
{
    m_game.SetEpisodeAct(1, 1);
    m_ring.SetOwnerTag("orlen");
    m_ring.Setup();
    const char* apcImages[4] = {"INVENTORY\\ITEM_SLOT01", "INVENTORY\\ITEM_SLOT02", "INVENTORY\\ITEM_SLOT03",
                                "INVENTORY\\ITEM_SLOT04"};
    VnTestUiKeyScene scene("INVENTORY", {{"INVENTORY\\INVENTORY", {"IN_START", "IN_END"}}}, {},
                           {apcImages, apcImages + 4}, {"A_I", "B_I", "C_I", "inv_item_none.tga"});
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("B"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("C"), 1);
    ASSERT_EQ(scene.Picture(apcImages[0]), "VN_TEST_UNSET");
    ASSERT_EQ(m_ring.SetOpen(1, 0), 1);
    const char* apcExpected[4] = {"A_I", "B_I", "C_I", "inv_item_none.tga"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(scene.Picture(apcImages[i]), apcExpected[i]) << i;
    m_ring.SetOpen(0, 1);
}

// Opening asks for the opening sound (bank entry 14), closing in time for the closing one (12); neither may play over
// itself.
TEST_F(Inventory, TheRingSoundsAsItOpensAndAsItClosesInTime)
{
    m_game.SetEpisodeAct(1, 1);
    m_ring.SetOwnerTag("orlen");
    m_ring.Setup();
    VnTestUiKeyScene scene("INVENTORY", {{"INVENTORY\\INVENTORY", {"IN_START", "IN_END"}}});
    ASSERT_EQ(m_ring.SetOpen(1, 0), 1);
    EXPECT_EQ(m_ring.GetSoundsAsked(), 1);
    EXPECT_EQ(m_ring.GetLastSoundAsked(), 14);
    EXPECT_FALSE(m_ring.GetLastSoundOverlaps());
    ASSERT_EQ(m_ring.SetOpen(0, 0), 1);
    EXPECT_EQ(m_ring.GetSoundsAsked(), 2);
    EXPECT_EQ(m_ring.GetLastSoundAsked(), 12);
    EXPECT_FALSE(m_ring.GetLastSoundOverlaps());
}

// A ring owner's first loading step asks for its package and the next ones wait for it; an owner without a ring
// (any tag but the two), or a ring not set up, never asks.
TEST_F(Inventory, AnOwnersRingAsksForItsPackageAndAnOwnerWithoutOneNever)
{
    m_game.SetEpisodeAct(1, 1);
    const struct
    {
        const char* pcTag;
        bool bSetUp, bPending;
    } cases[] = {{"orlen", true, true}, {"kiri", true, true}, {"NoTag", true, false}, {"orlen", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pcTag << (c.bSetUp ? "" : ", not set up"));
        VnAdventureGame_Inventory ring;
        ring.SetOwnerTag(c.pcTag);
        if (c.bSetUp) ring.Setup();
        ring.ContinueLoading();
        EXPECT_EQ(ring.IsLoadPending(), c.bPending);
        ring.ContinueLoading();
        EXPECT_EQ(ring.IsLoadPending(), c.bPending);
        EXPECT_FALSE(ring.IsLoaded());
    }
}
