// The inventory manager with a ring of its own kind: what it asks of the inventory actor's ring when the player opens
// and closes it, each frame, when the ring's actor leaves and at an act's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "platform/application/VnApplication.h"

namespace
{
// A ring that notes each request ("open 1 0": SetOpen(1, 0)) and takes every open or close.
class NotedRing : public VnActorInventory
{
public:
    explicit NotedRing(std::vector<std::string>& calls) : m_calls(calls) {}
    void SetOwnerTag(const char*) override {}
    bool IsSetUp() const override { return true; }
    void Setup() override {}
    void ContinueLoading() override {}
    void Clear() override {}
    int PollLoad(int iRequest) override
    {
        m_calls.push_back("poll " + std::to_string(iRequest));
        return m_bLoaded ? 1 : 0;
    }
    bool IsLoaded() const override { return m_bLoaded; }
    bool IsShown() const override { return m_bShown; }
    void Update() override { m_calls.push_back("update"); }
    int SetOpen(int iOpen, int iImmediate) override
    {
        m_calls.push_back("open " + std::to_string(iOpen) + " " + std::to_string(iImmediate));
        if ((iOpen != 0) == m_bShown) return 0;
        m_bShown = iOpen != 0;
        return 1;
    }
    void Release() override { m_calls.push_back("release"); }
    void SetTarget(VnNodeBase*) override {}
    VnAdventureGame_InventoryItems& GetItems() override { return m_items; }

    bool m_bLoaded = true;
    bool m_bShown = false;

private:
    VnAdventureGame_InventoryItems m_items;
    std::vector<std::string>& m_calls;
};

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
    m_game.OnPlayerDeath();
    ASSERT_TRUE(m_game.IsDeathTimerRunning());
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
    EXPECT_EQ(m_manager.Reset(), 1);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 1"}));
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
    EXPECT_FALSE(m_manager.GetOpenState());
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
    struct PopUp : VnGameScreenServices
    {
        bool IsPausingPopupOpen() override { return true; }
    } popUp;
    VnGameScreenServices::Set(&popUp);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_FALSE(m_manager.GetOpenState());
    VnGameScreenServices::Remove(&popUp);
    m_manager.OpenInventory(m_kiri.Get(), 1);
    ASSERT_TRUE(m_manager.IsInventoryOpen());
    VnGameScreenServices::Set(&popUp);
    m_calls.clear();
    m_manager.OpenInventory(m_kiri.Get(), 0);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"open 0 0"}));
    EXPECT_FALSE(m_manager.IsInventoryOpen());
    VnGameScreenServices::Remove(&popUp);
}

// While the hero dies the ring does not open.
TEST_F(InventoryRing, ADyingHeroCannotOpenTheRing)
{
    m_game.OnPlayerDeath();
    ASSERT_TRUE(m_game.IsDeathTimerRunning());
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
    m_game.RequestEndAct();
    m_calls.clear();
    m_manager.OpenInventory(m_kiri.Get(), 1);
    m_manager.OpenInventory(m_kiri.Get(), 0);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(m_manager.GetInventoryActor(), m_orlen.Get());
    m_manager.OpenInventory(nullptr, 0);
    EXPECT_EQ(m_manager.GetInventoryActor(), nullptr);
}
