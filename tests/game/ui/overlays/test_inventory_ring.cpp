// The inventory ring with its elements in a small package: opening holds the game and raises a pop-up, the highlighted
// item's name and description show (the "no item" text over a free slot or an empty ring), a chosen item closes the
// ring and stays in use until it opens again, and the closed ring gives the game back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
using LoadedRing = VnTestLoaded<VnAdventureGame_Inventory>;

class InventoryRingScreen : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        m_game.SetEpisodeAct(1, 1);
        ASSERT_TRUE(m_manager.LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"A", "B"}))->GetRoot()));
        m_ring.SetOwnerTag("orlen");
        m_ring.Setup();
        m_ring.MarkLoaded();
    }
    // One update with the pad holding and pressing the buttons given.
    void PadFrame(uint32_t uiHeld = 0, uint32_t uiPressed = 0)
    {
        VnTestPadInput(uiHeld, uiPressed);
        m_ring.Update();
    }
    static std::string Name() { return VnTestUiTextScene::Text("INVENTORY\\ITEMNAME"); }
    static std::string Description() { return VnTestUiTextScene::Text("INVENTORY\\ITEMDESC"); }

    VnTestUiTextScene m_scene{"INVENTORY",
                              {"INVENTORY\\INVENTORY", "INVENTORY\\FADER", "INVENTORY\\WHEEL_ANIMS",
                               "INVENTORY\\SLOT01", "INVENTORY\\SLOT02", "INVENTORY\\SLOT03", "INVENTORY\\SLOT04",
                               "INVENTORY\\ITEMNAME", "INVENTORY\\ITEMDESC"},
                              {{"A_T", "Apple"},
                               {"A_D", "A red apple"},
                               {"B_T", "Bell"},
                               {"B_D", "A brass bell"},
                               {"NOITEMSELECTED", "Nothing chosen"},
                               {"NOITEMHINT", "Point at one"}}};
    VnAdventureGameManager m_game;
    VnAdventureGame_InventoryManager m_manager;
    LoadedRing m_ring;
};
} // namespace

TEST_F(InventoryRingScreen, TheHighlightedItemIsNamedAndAChosenOneClosesTheRingAndStaysInUse)
{
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.GetItems().Add("B"), 1);
    ASSERT_EQ(m_ring.SetOpen(1, 0), 1);
    EXPECT_TRUE(m_ring.IsShown());
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    // Opening again changes nothing.
    EXPECT_EQ(m_ring.SetOpen(1, 0), 0);
    for (int i = 0; i < 3 && m_ring.m_bTransition; ++i) PadFrame();
    ASSERT_EQ(m_ring.m_bTransition, 0);
    // In pad mode the first slot takes the highlight and its item is named.
    PadFrame();
    EXPECT_EQ(m_ring.m_iHighlighted, 0);
    EXPECT_EQ(Name(), "Apple");
    EXPECT_EQ(Description(), "A red apple");
    // Right: the bell; down from it meets a free slot and stays.
    PadFrame(VN_SCREEN_PAD_RIGHT);
    PadFrame();
    EXPECT_EQ(m_ring.m_iHighlighted, 1);
    EXPECT_EQ(Name(), "Bell");
    EXPECT_EQ(Description(), "A brass bell");
    PadFrame(VN_SCREEN_PAD_DOWN);
    PadFrame();
    EXPECT_EQ(m_ring.m_iHighlighted, 1);
    // Chosen: in use, and the ring closes; once its closing has run the game goes on.
    PadFrame(0, VN_SCREEN_BUTTON_SELECT);
    EXPECT_TRUE(m_ring.GetItems().IsUsing("B"));
    EXPECT_FALSE(m_ring.GetItems().IsUsing("A"));
    EXPECT_EQ(m_ring.m_bClosing, 1);
    for (int i = 0; i < 5 && m_ring.m_bTransition; ++i) PadFrame();
    EXPECT_EQ(m_ring.m_bTransition, 0);
    EXPECT_FALSE(m_ring.IsShown());
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    EXPECT_TRUE(m_ring.GetItems().IsUsing("B"));
    // Opened again, nothing is in use.
    ASSERT_EQ(m_ring.SetOpen(1, 0), 1);
    EXPECT_FALSE(m_ring.GetItems().IsUsing("B"));
    // Closed at once: hidden and the game given back in the same call.
    ASSERT_EQ(m_ring.SetOpen(0, 1), 1);
    EXPECT_FALSE(m_ring.IsShown());
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
}

// An empty ring still takes highlight 0 in pad mode and says that no item is chosen, with how to choose one below.
TEST_F(InventoryRingScreen, AnEmptyRingSaysNoItemIsChosen)
{
    ASSERT_EQ(m_ring.SetOpen(1, 0), 1);
    for (int i = 0; i < 3 && m_ring.m_bTransition; ++i) PadFrame();
    PadFrame();
    EXPECT_EQ(m_ring.m_iHighlighted, 0);
    EXPECT_EQ(Name(), "Nothing chosen");
    EXPECT_EQ(Description(), "Point at one");
    PadFrame(0, VN_SCREEN_BUTTON_SELECT);
    EXPECT_EQ(m_ring.m_bClosing, 0);
    EXPECT_TRUE(m_ring.IsShown());
}

// A chosen item's slot plays its press as the ring closes; only a slot merely highlighted plays back out.
TEST(InventoryRingSlots, AChosenSlotPlaysItsPressAsTheRingClosesAndAHighlightedOneGoesOut)
{
    VnTestCleanScreens clean;
    const std::vector<std::string> slotKeys = {"OFF", "ON", "PRESS_START", "PRESS_END"};
    VnTestUiKeyScene scene("INVENTORY", {{"INVENTORY\\INVENTORY", {"K"}},
                                         {"INVENTORY\\FADER", {"K"}},
                                         {"INVENTORY\\WHEEL_ANIMS", {"K"}},
                                         {"INVENTORY\\SLOT01", slotKeys},
                                         {"INVENTORY\\SLOT02", slotKeys},
                                         {"INVENTORY\\ITEMNAME", {"K"}},
                                         {"INVENTORY\\ITEMDESC", {"K"}}});
    for (const bool bChoose : {true, false}) {
        SCOPED_TRACE(bChoose ? "chosen" : "highlighted");
        VnAdventureGameManager game;
        game.SetEpisodeAct(1, 1);
        VnAdventureGame_InventoryManager manager;
        ASSERT_TRUE(manager.LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"A", "B"}))->GetRoot()));
        LoadedRing ring;
        ring.SetOwnerTag("orlen");
        ring.Setup();
        ring.MarkLoaded();
        ASSERT_EQ(ring.GetItems().Add("A"), 1);
        ASSERT_EQ(ring.SetOpen(1, 0), 1);
        for (int i = 0; i < 3 && ring.m_bTransition; ++i) {
            VnTestPadInput(0, 0);
            ring.Update();
        }
        VnTestPadInput(0, 0);
        ring.Update();
        ASSERT_EQ(ring.m_iHighlighted, 0);
        if (bChoose) {
            VnTestPadInput(0, VN_SCREEN_BUTTON_SELECT);
            ring.Update();
            ASSERT_EQ(ring.m_bClosing, 1);
            EXPECT_EQ(scene.Range("INVENTORY\\SLOT01"), "PRESS_START-PRESS_END");
        } else {
            ASSERT_EQ(ring.SetOpen(0, 0), 1);
            EXPECT_EQ(scene.Range("INVENTORY\\SLOT01"), "ON-OFF");
        }
        ring.SetOpen(0, 1);
    }
}

// Cleared while up (the actor reset, a saved game loaded), the ring closes as a closed ring does: it goes from the
// screen, the game is given back and its pop-up is taken down; its items and choice are gone.
TEST_F(InventoryRingScreen, AClearedRingClosesAndGivesTheGameBack)
{
    ASSERT_EQ(m_ring.GetItems().Add("A"), 1);
    ASSERT_EQ(m_ring.SetOpen(1, 0), 1);
    for (int i = 0; i < 3 && m_ring.m_bTransition; ++i) PadFrame();
    ASSERT_EQ(m_ring.m_bTransition, 0);
    ASSERT_TRUE(m_game.IsPauseRequested());
    m_ring.Clear();
    for (int i = 0; i < 5 && m_ring.m_bTransition; ++i) PadFrame();
    EXPECT_EQ(m_ring.m_bTransition, 0);
    EXPECT_FALSE(m_ring.IsShown());
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    EXPECT_EQ(m_ring.GetItems().Add("A"), 1); // the ring was emptied
}
