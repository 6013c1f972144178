#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/menus/Halvix_MenuBG.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
class LoadScreen : public VnTestScreens
{
protected:
    void Frame() { m_menus.Update(0.016f, 0.016f); }

    VnAdventureGameManager m_game;
    VnAdventureGame_MenuManager m_menus;
};
} // namespace

TEST_F(LoadScreen, WaitsForTheGameToLoadThenLeavesTheMenus)
{
    auto owned = std::make_unique<Halvix_LoadScreen>();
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

namespace
{
// The load screen with its package counted as in, opened for an episode.
class TextedLoadScreen : public Halvix_LoadScreen
{
public:
    void OpenFor(int iEpisode)
    {
        m_iEpisode = iEpisode;
        m_iLoaded = 1;
        SetState(MENU_OPENING);
        UpdateOpening();
    }
};
} // namespace

// The two headings come from the episode's front-end tile (tiles 1 to 4 show episodes 2, 1, 4, 3): episode 1 shows
// the second tile's row, episode 3 the fourth's. Episode 0 has no tile and leaves the headings as they were.
TEST_F(LoadScreen, TheHeadingsAreThoseOfTheEpisodesTile)
{
    VnTestUiTextScene scene("LOADING", {"LOADING\\HEADER01", "LOADING\\HEADER02"},
                            {{"EP01_TITLE", "Title one"},
                             {"EPISODE_ONE", "Episode one"},
                             {"EP02_TITLE", "Title two"},
                             {"EPISODE_TWO", "Episode two"},
                             {"EP03_TITLE", "Title three"},
                             {"EPISODE_THREE", "Episode three"},
                             {"EP04_TITLE", "Title four"},
                             {"EPISODE_FOUR", "Episode four"}});
    struct Case
    {
        int iEpisode;
        const char* pcHeader1;
        const char* pcHeader2;
    };
    const Case cases[] = {{0, "-", "-"},
                          {2, "Episode one", "Title one"},
                          {1, "Episode two", "Title two"},
                          {4, "Episode three", "Title three"},
                          {3, "Episode four", "Title four"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("episode " + std::to_string(c.iEpisode));
        TextedLoadScreen screen;
        screen.OpenFor(c.iEpisode);
        EXPECT_EQ(screen.GetState(), MENU_RUNNING);
        EXPECT_EQ(VnTestUiTextScene::Text("LOADING\\HEADER01"), c.pcHeader1);
        EXPECT_EQ(VnTestUiTextScene::Text("LOADING\\HEADER02"), c.pcHeader2);
    }
}

// The load screen fades in over the menus' background: the background stays up while the load screen opens and
// goes once it runs.
TEST_F(LoadScreen, TheMenusBackgroundStaysUntilTheLoadScreenIsIn)
{
    m_menus.SetBackground(std::make_unique<Halvix_MenuBG>());
    VnAdventureGame_MenuBase* pBackground = m_menus.GetBackground();
    auto owned = std::make_unique<Halvix_LoadScreen>();
    Halvix_LoadScreen* pLoad = owned.get();
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::move(owned));
    m_game.SetEpisodeAct(2, 1);
    pBackground->SetState(MENU_RUNNING);
    m_menus.OpenLoadScreen(-1);
    ASSERT_EQ(pLoad->GetState(), MENU_OPENING);
    for (int i = 0; i < 3; ++i) {
        Frame();
        ASSERT_EQ(pLoad->GetState(), MENU_OPENING);
        EXPECT_EQ(pBackground->GetState(), MENU_RUNNING) << i;
    }
    pLoad->SetState(MENU_RUNNING);
    m_game.SetLoading(true);
    Frame();
    EXPECT_NE(pBackground->GetState(), MENU_RUNNING);
}

// Its package in and its fade finished (no package animates here), the load screen covers the window while it runs
// and once it has gone inactive (the pad left alone); opening or closing, it does not.
TEST_F(LoadScreen, ItCoversTheWindowRunningOrInactiveOnly)
{
    TextedLoadScreen screen;
    screen.OpenFor(1);
    const std::pair<VnMenuState, bool> states[] = {
        {MENU_RUNNING, true}, {MENU_INACTIVE, true}, {MENU_OPENING, false}, {MENU_CLOSING, false}};
    for (const auto& [eState, bCovering] : states) {
        screen.SetState(eState);
        EXPECT_EQ(screen.IsCovering(), bCovering) << eState;
    }
}

// An act asked for but not yet loading (its start counts down while the fade covers the window) keeps the load screen
// up as a load does.
TEST_F(LoadScreen, AnActWhoseStartCountsDownKeepsTheScreenUp)
{
    auto owned = std::make_unique<Halvix_LoadScreen>();
    Halvix_LoadScreen* pLoad = owned.get();
    m_menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::move(owned));
    m_game.SetEpisodeAct(2, 1);
    m_menus.OpenLoadScreen(-1);
    ASSERT_EQ(m_menus.GetCurrentMenu(), pLoad);
    pLoad->SetState(MENU_RUNNING);
    ASSERT_TRUE(m_game.GetActLife().RequestStart(1, 0));
    ASSERT_TRUE(m_game.GetActLife().IsStartPending());
    ASSERT_FALSE(m_game.IsLoading());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(pLoad->GetState(), MENU_RUNNING);
}

// The picture is the episode's tile's too (episodes 2, 1, 4, 3 on tiles 1 to 4); episode 0 leaves it as it was.
TEST_F(LoadScreen, ThePictureIsThatOfTheEpisodesTile)
{
    const std::vector<std::string> images = {"loadingimg_kroval.tga", "loadingimg_winter.tga", "loadingimg_pellith.tga",
                                             "loadingimg_marivane.tga"};
    const struct
    {
        int iEpisode;
        const char* pcPicture;
    } cases[] = {{0, "VN_TEST_UNSET"},
                 {2, "loadingimg_kroval.tga"},
                 {1, "loadingimg_winter.tga"},
                 {4, "loadingimg_pellith.tga"},
                 {3, "loadingimg_marivane.tga"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("episode " + std::to_string(c.iEpisode));
        VnTestUiKeyScene scene("LOADING", {}, {}, {"LOADING\\BGIMG"}, images);
        TextedLoadScreen screen;
        screen.OpenFor(c.iEpisode);
        EXPECT_EQ(scene.Picture("LOADING\\BGIMG"), c.pcPicture);
    }
}

// Closing plays the screen's fade back from in to out ("ANIMIN_END" to "ANIMIN_START").
TEST_F(LoadScreen, ClosingPlaysTheFadeBackOut)
{
    const char* pcFade = "LOADING\\FADEPOLY";
    VnTestUiKeyScene scene("LOADING", {{pcFade, {"ANIMIN_START", "ANIMIN_END"}}});
    Halvix_LoadScreen screen;
    screen.Close();
    EXPECT_EQ(scene.Range(pcFade), "ANIMIN_END-ANIMIN_START");
    EXPECT_EQ(screen.GetState(), MENU_CLOSING);
}
