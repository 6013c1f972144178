// The inventory manager with a ring of its own kind: what it asks of the inventory actor's ring when the player opens
// and closes it, each frame, when the ring's actor leaves and at an act's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "host/os/VnHostFile.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestNotedRing.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
using NotedRing = VnTestNotedRing;

class InventoryRing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (VnTNodeRef<VnSgActorNode>* p : {&m_kiri, &m_orlen}) {
            *p = VnTNodeRef<VnSgActorNode>(new VnSgActorNode());
            auto ring = std::make_unique<NotedRing>(m_calls);
            (p == &m_kiri ? m_pKiriRing : m_pOrlenRing) = ring.get();
            (*p)->m_pInventory = std::move(ring);
        }
    }
    VnAdventureGameManager m_game;
    VnAdventureGame_InventoryManager m_manager;
    std::vector<std::string> m_calls;
    VnTNodeRef<VnSgActorNode> m_kiri, m_orlen;
    NotedRing* m_pKiriRing = nullptr;
    NotedRing* m_pOrlenRing = nullptr;
};
} // namespace

// Opening asks the actor's ring to animate open; closing asks it to close, at once or not as the caller says; a
// close without an actor, or of a ring already closed, reports 0.
TEST_F(InventoryRing, OpeningAndClosingAskTheActorsRing)
{
    EXPECT_EQ(m_manager.CloseInventory(1), 0);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 1 0"}));
    EXPECT_TRUE(m_manager.GetOpenState());
    EXPECT_TRUE(m_manager.IsInventoryOpen());
    m_calls.clear();
    EXPECT_EQ(m_manager.CloseInventory(0), 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 0"}));
    EXPECT_FALSE(m_manager.GetOpenState());
    EXPECT_FALSE(m_manager.IsInventoryOpen());
    EXPECT_EQ(m_manager.CloseInventory(1), 0);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    m_calls.clear();
    EXPECT_EQ(m_manager.CloseInventory(1), 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 1"}));
    EXPECT_FALSE(m_manager.GetOpenState());
    // Closed through the open call (the actor's own key) the ring no longer counts open either.
    m_manager.OpenInventory(m_kiri.Get(), 1);
    ASSERT_TRUE(m_manager.GetOpenState());
    m_manager.OpenInventory(m_kiri.Get(), 0);
    EXPECT_FALSE(m_manager.GetOpenState());
}

// Each frame: a ring whose package is not in is asked to load and nothing more; a loaded one is updated; a shown ring
// the game now refuses (the hero died) is closed at once.
TEST_F(InventoryRing, EachFrameTheRingLoadsOrUpdatesAndARefusedRingClosesAtOnce)
{
    m_manager.Update(); // no actor: nothing asked
    EXPECT_TRUE(m_calls.empty());
    m_pKiriRing->m_bLoaded = false;
    m_manager.OpenInventory(m_kiri.Get(), 0);
    m_calls.clear();
    m_manager.Update();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"poll 1"}));
    m_pKiriRing->m_bLoaded = true;
    m_manager.OpenInventory(m_kiri.Get(), 1);
    ASSERT_TRUE(m_manager.IsInventoryOpen());
    m_calls.clear();
    m_manager.Update();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"update"}));
    EXPECT_TRUE(m_manager.IsInventoryOpen());
    m_game.GetActLife().Die();
    ASSERT_TRUE(m_game.GetActLife().IsDying());
    m_calls.clear();
    m_manager.Update();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"update", "open 0 1"}));
    EXPECT_FALSE(m_manager.IsInventoryOpen());
    EXPECT_FALSE(m_manager.GetOpenState());
    // Closed, it is only updated.
    m_calls.clear();
    m_manager.Update();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"update"}));
}

// The ring's actor leaving closes the ring at once and forgets the actor; another actor leaving changes nothing.
// At an act's end the ring's resources go, it closes at once and the actor is forgotten; a reset does the same
// without the release.
TEST_F(InventoryRing, TheActorLeavingTheActsEndAndAResetLetTheRingGo)
{
    m_manager.OpenInventory(m_kiri.Get(), 1);
    m_calls.clear();
    m_manager.OnActorLeaving(m_orlen.Get());
    m_manager.OnActorLeaving(nullptr);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(m_manager.GetInventoryActor(), m_kiri.Get());
    m_manager.OnActorLeaving(m_kiri.Get());
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 1"}));
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
    EXPECT_FALSE(m_manager.GetOpenState());

    m_manager.OpenInventory(m_orlen.Get(), 1);
    m_calls.clear();
    m_manager.ReleaseInventory();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"release", "open 0 1"}));
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
    EXPECT_FALSE(m_manager.GetOpenState());

    m_manager.OpenInventory(m_kiri.Get(), 1);
    m_calls.clear();
    // The reset is the manager's too: a node of its own is reset with it.
    VnTNodeRef<VnSgTransformNode> placed(new VnSgTransformNode());
    ASSERT_EQ(m_manager.AddSgNode(placed.Get()), 1);
    placed->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    EXPECT_EQ(m_manager.Reset(), 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 1"}));
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
    EXPECT_FALSE(m_manager.GetOpenState());
    EXPECT_TRUE(placed->HasBaseFlags(VN_BF_RESET_PENDING));
    m_manager.RemoveSgNode(placed.Get());
}

// The act's catalogue is read from its episode's folder: "Data/Episode_2/TolvarTool/Inventory/Episode2_Act3.VCO"
// for episode 2, act 3; the prototype's from "Data/Prototype".
TEST_F(InventoryRing, TheCatalogueIsTheActsOwnInItsEpisodesFolder)
{
    m_game.SetEpisodeAct(2, 3);
    EXPECT_EQ(VnAdventureGame_InventoryManager::GetCataloguePath(),
              "Data/Episode_2/TolvarTool/Inventory/Episode2_Act3.VCO");
    m_game.SetEpisodeAct(0, 1);
    EXPECT_EQ(VnAdventureGame_InventoryManager::GetCataloguePath(),
              "Data/Prototype/TolvarTool/Inventory/Episode0_Act1.VCO");
}

// A pop-up that holds the game (a question, a tutorial) keeps the ring from opening; closing is still taken.
TEST_F(InventoryRing, APausingPopUpKeepsTheRingShut)
{
    struct PopUp : VnGameOverlayScreenStandIn
    {
        bool IsPausingPopupOpen() override { return true; }
    } popUp;
    VnGameOverlayScreen::Set(&popUp);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_FALSE(m_manager.GetOpenState());
    VnGameOverlayScreen::Remove(&popUp);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    ASSERT_TRUE(m_manager.IsInventoryOpen());
    VnGameOverlayScreen::Set(&popUp);
    m_calls.clear();
    m_manager.OpenInventory(m_kiri.Get(), 0);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 0"}));
    EXPECT_FALSE(m_manager.IsInventoryOpen());
    VnGameOverlayScreen::Remove(&popUp);
}

// While the hero dies the ring does not open.
TEST_F(InventoryRing, ADyingHeroCannotOpenTheRing)
{
    m_game.GetActLife().Die();
    ASSERT_TRUE(m_game.GetActLife().IsDying());
    m_manager.OpenInventory(m_kiri.Get(), 1);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_FALSE(m_manager.GetOpenState());
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
}

// An application that is not running (paused, or quitting) keeps the ring shut; running again, it opens.
TEST_F(InventoryRing, TheRingOpensOnlyWhileTheApplicationRuns)
{
    VnApplication app;
    for (const uint32_t uiState : {VN_APP_PAUSED, VN_APP_QUIT_REQUESTED}) {
        app.SetState(uiState);
        m_manager.OpenInventory(m_kiri.Get(), 1);
        EXPECT_TRUE(m_calls.empty()) << uiState;
        EXPECT_FALSE(m_manager.GetOpenState()) << uiState;
    }
    app.SetState(VN_APP_RUNNING);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 1 0"}));
}

// Once the act's end is asked for the ring does not open, and a close that names an actor is not taken either (the
// act's end lets the ring go itself); a bare close is.
TEST_F(InventoryRing, TheActsEndTakesOnlyABareClose)
{
    m_manager.OpenInventory(m_orlen.Get(), 1);
    ASSERT_TRUE(m_manager.IsInventoryOpen());
    m_game.GetActLife().RequestEnd();
    m_calls.clear();
    m_manager.OpenInventory(m_kiri.Get(), 1);
    m_manager.OpenInventory(m_kiri.Get(), 0);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(m_manager.GetInventoryActor(), m_orlen.Get());
    m_manager.OpenInventory(nullptr, 0);
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
}

namespace
{
// The registry's managers with the application's file manager joined to a temporary data root.
class InventoryCatalogueFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
        m_app->FillCached();
        m_pFiles = VnFileManager::GetInstance();
        m_pGame = VnAdventureGameManager::GetInstance();
        m_pInventory = VnAdventureGame_InventoryManager::GetInstance();
        ASSERT_TRUE(m_pFiles && m_pGame && m_pInventory && !m_root.Path().empty());
        VnHostClearFolderCache();
        m_pFiles->SetDataRoot(m_root.Path().c_str());
    }
    void TearDown() override
    {
        if (m_pFiles) m_pFiles->Close();
        m_app->ForgetCached();
        VnTestRegistryEnd(m_app.get());
    }
    void WriteText(const std::string& tail, const std::string& text) const
    {
        VnTestWriteTextFile(m_root.Path() + "/" + tail, text);
        VnHostClearFolderCache();
    }
    std::string Ids() const
    {
        std::string ids;
        for (const VnAdventureGame_InventorySlot& entry : m_pInventory->GetCatalogue()) ids += entry.m_id.GetCStr();
        return ids;
    }
    VnTestTempFolder m_root{"vn_inventory_catalogue"};
    std::unique_ptr<VnTestStageApplication> m_app;
    VnFileManager* m_pFiles = nullptr;
    VnAdventureGameManager* m_pGame = nullptr;
    VnAdventureGame_InventoryManager* m_pInventory = nullptr;
};
} // namespace

// The cards' catalogue is read from the common data folder at the collectables manager's first update.
TEST_F(InventoryCatalogueFile, TheCardsCatalogueIsReadAtTheFirstUpdate)
{
    WriteText("Data/Common/Collectables/Collectables.VCO", VnTestCatalogueText({"X1", "X2"}, "Collectables"));
    auto* pCards = VnAdventureGame_CollectablesManager::GetInstance();
    ASSERT_NE(pCards, nullptr);
    pCards->Update();
    EXPECT_STREQ(pCards->GetCard(0, 0).m_id.GetCStr(), "X1");
    EXPECT_STREQ(pCards->GetCard(0, 1).m_id.GetCStr(), "X2");
    EXPECT_STREQ(pCards->GetCard(0, 2).m_id.GetCStr(), "");
}

// A level's reset reads the running act's own catalogue anew; an act without one, or with a file that is no
// catalogue, carries nothing of the act before.
TEST_F(InventoryCatalogueFile, AResetReadsTheRunningActsCatalogueAndAnActWithoutOneCarriesNothing)
{
    WriteText("Data/Episode_2/TolvarTool/Inventory/Episode2_Act3.VCO", VnTestCatalogueText({"A", "B"}));
    WriteText("Data/Episode_2/TolvarTool/Inventory/Episode2_Act2.VCO", VnTestCatalogueText({"C"}, "Collectables"));
    struct Case
    {
        int iAct;
        const char* pcIds;
    };
    const Case cases[] = {{3, "AB"}, {1, ""}, {3, "AB"}, {2, ""}};
    for (const Case& c : cases) {
        m_pGame->SetEpisodeAct(2, c.iAct);
        EXPECT_EQ(m_pInventory->Reset(), 1);
        EXPECT_EQ(Ids(), c.pcIds) << "act " << c.iAct;
    }
}
