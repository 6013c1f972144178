/*
 * Drives a load screen through a menu manager frame by frame, with the game's loading flag set by
 * hand. The screen takes its episode from the game when it is opened, holds while the flag is up,
 * then closes over several updates until no menu is current.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"

namespace
{
class LoadScreen : public ::testing::Test
{
protected:
    void SetUp() override { VnAdventureGame_TolvarBase::ResetShared(); }
    void TearDown() override { VnAdventureGame_TolvarBase::ResetShared(); }
    void Frame() { m_menus.Update(0.016f, 0.016f); }

    // Declared before the menus, so it is built first and destroyed after them.
    VnAdventureGameManager m_game;
    VnAdventureGame_MenuManager m_menus;
};
} // namespace

TEST_F(LoadScreen, WaitsForTheGameToLoadThenLeavesTheMenus)
{
    auto owned = std::make_unique<Halvix_LoadScreen>();
    // Kept because ownership moves to the menu manager below, while the checks still need the
    // screen.
    Halvix_LoadScreen* pLoad = owned.get();
    EXPECT_EQ(pLoad->m_iEpisode, -1);
    EXPECT_EQ(pLoad->GetSceneId(), TolvarHash("LOADING"));
    EXPECT_EQ(pLoad->m_bFrontEnd, 0);
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::move(owned));
    m_game.SetEpisodeAct(2, 1);
    m_menus.OpenLoadScreen(-1);
    EXPECT_EQ(m_menus.GetCurrentMenu(), pLoad);
    // Asked again while it is current, it is not opened a second time.
    pLoad->SetState(MENU_RUNNING);
    m_menus.OpenLoadScreen(-1);
    EXPECT_EQ(pLoad->GetState(), MENU_RUNNING);
    pLoad->SetState(MENU_OPENING);
    // Opened with -1, the screen shows the game's own episode, the 2 given to SetEpisodeAct.
    EXPECT_EQ(pLoad->m_iEpisode, 2);
    EXPECT_EQ(pLoad->GetState(), MENU_OPENING);
    EXPECT_FALSE(m_menus.IsBackgroundWanted());
    // No package here: stand in for its arrival.
    pLoad->SetState(MENU_RUNNING);
    m_game.SetLoading(true);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(pLoad->GetState(), MENU_RUNNING);
    m_game.SetLoading(false);
    Frame(); // fade-out starts
    EXPECT_EQ(pLoad->GetState(), MENU_CLOSING);
    Frame(); // the fade has ended
    EXPECT_EQ(pLoad->GetState(), MENU_CLOSED);
    Frame(); // next menu 0: the act runs
    EXPECT_EQ(m_menus.GetCurrentMenu(), nullptr);
    EXPECT_EQ(pLoad->GetState(), MENU_IDLE);
}
