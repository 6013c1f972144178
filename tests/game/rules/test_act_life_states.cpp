// The act's life: the pause menu's way back to the menus and the episode's end, state by state, and the act
// script's first step as a step of the frame.
#include "tests/game/rules/act_life_fixture.h"

namespace
{
TEST_F(ActLife, TheWayBackAndTheEpisodesEndTakeTheirEventsAndRefuseTheRest)
{
    using S = VnActState;
    const ActLifeRow rows[] = {
        // The pause menu's "Main menu": the level is kept until the engine settles, then the way back is the
        // pause menu's; the menus' scene and the arrival are refused before then.
        {S::Paused, "menu scene", false, S::Paused, ""},
        {S::Paused, "arrive", false, S::Paused, ""},
        {S::Playing, "menu scene", false, S::Playing, ""},
        {S::Leaving, "menu scene", false, S::Leaving, ""},
        {S::Leaving, "arrive", false, S::Leaving, ""},
        // Returning: the act is gone; only the menus' scene (or a start from the menus) moves it.
        {S::Returning, "menu scene", true, S::MenuScene, "load menu scene"},
        {S::Returning, "arrive", false, S::Returning, ""},
        {S::Returning, "pause", false, S::Returning, ""},
        {S::Returning, "resume", false, S::Returning, ""},
        {S::Returning, "die", false, S::Returning, ""},
        {S::Returning, "reload", false, S::Returning, ""},
        {S::Returning, "end", false, S::Returning, ""},
        {S::Returning, "leave", false, S::Returning, ""},
        {S::Returning, "start", true, S::Starting, "load screen 1"},
        // MenuScene: the arrival resets the screens; the scene is not loaded twice.
        {S::MenuScene, "arrive", true, S::None, "reset screen 0, reset screen 1, reset screen 2, reset screen 3"},
        {S::MenuScene, "menu scene", false, S::MenuScene, ""},
        {S::MenuScene, "pause", false, S::MenuScene, ""},
        {S::MenuScene, "die", false, S::MenuScene, ""},
        {S::MenuScene, "reload", false, S::MenuScene, ""},
        {S::MenuScene, "end", false, S::MenuScene, ""},
        {S::MenuScene, "leave", false, S::MenuScene, ""},
        {S::MenuScene, "start", true, S::Starting, "load screen 1"},
        // Credits and EndPopUp: the frame moves them; no death, pause, start, reload or way back.
        {S::Credits, "menu scene", false, S::Credits, ""},
        {S::Credits, "arrive", false, S::Credits, ""},
        {S::Credits, "resume", false, S::Credits, ""},
        {S::EndPopUp, "start", false, S::EndPopUp, ""},
        {S::EndPopUp, "die", false, S::EndPopUp, ""},
        {S::EndPopUp, "pause", false, S::EndPopUp, ""},
        {S::EndPopUp, "reload", false, S::EndPopUp, ""},
        {S::EndPopUp, "menu scene", false, S::EndPopUp, ""},
        {S::EndPopUp, "arrive", false, S::EndPopUp, ""},
        {S::None, "menu scene", false, S::None, ""},
        {S::None, "arrive", false, S::None, ""},
    };
    ExpectRows(rows, std::size(rows));
}

// The pause menu's way out: the level is kept while the engine settles, let go at the menus (the act forgotten),
// and the state waits on the pause menu from then on; a menus' scene that cannot be loaded is asked for again.
TEST_F(ActLife, ThePauseMenusWayBackWaitsForTheMenusSceneThenResetsTheScreens)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Paused));
    m_pGame->SetEpisodeAct(1, 2);
    ASSERT_TRUE(Life().LeaveToMenus());
    EXPECT_EQ(State(), VnActState::Leaving);
    EXPECT_EQ(Joined(m_recorder.calls), "keep level");
    Frame();
    EXPECT_EQ(State(), VnActState::Returning);
    EXPECT_EQ(Joined(m_recorder.calls), "keep level, unload level");
    EXPECT_EQ(m_pGame->GetEpisode(), -1);
    EXPECT_EQ(m_pGame->GetAct(), -1);
    // Frames alone do not move it: the pause menu's black holds for as long as it likes.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(State(), VnActState::Returning);
    m_recorder.calls.clear();
    m_recorder.bMenuSceneLoads = false;
    ASSERT_TRUE(Life().LoadMenuScene());
    EXPECT_EQ(State(), VnActState::Returning);
    EXPECT_FALSE(Life().ArriveFromPauseMenu());
    m_recorder.bMenuSceneLoads = true;
    ASSERT_TRUE(Life().LoadMenuScene());
    EXPECT_EQ(State(), VnActState::MenuScene);
    EXPECT_EQ(Joined(m_recorder.calls), "load menu scene, load menu scene");
    Frame();
    EXPECT_EQ(State(), VnActState::MenuScene);
    ASSERT_TRUE(Life().ArriveFromPauseMenu());
    EXPECT_EQ(State(), VnActState::None);
    // An act quit without the pause menu (a test's, the drive mode's) goes straight to the menus.
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    ASSERT_TRUE(Life().End(0));
    Frame();
    EXPECT_EQ(State(), VnActState::None);
}

// A menus' scene already in (the episode's end loaded it) is not loaded again on the way back.
TEST_F(ActLife, AMenusSceneAlreadyInIsNotLoadedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Returning));
    m_recorder.bMenuScene = true;
    ASSERT_TRUE(Life().LoadMenuScene());
    EXPECT_EQ(State(), VnActState::MenuScene);
    EXPECT_EQ(Joined(m_recorder.calls), "");
}

// What the act script's first step asks of the script host, and what it answered.
struct ActScripts final : VnGameScriptServices
{
    std::vector<std::string> asked;
    ActScriptStep eAnswer = ACT_SCRIPT_BEGUN;
    ActScriptStep BeginActScript(const char* pcScriptNode) override
    {
        asked.emplace_back(pcScriptNode);
        return eAnswer;
    }
};

// The act script's first step is the frame's: once per start of the level, after its load and saved game have
// settled and the script's chunk has run, for an episode's act (the prototype's have no act script).
TEST_F(ActLife, TheActScriptsFirstStepRunsOncePerLevelStartOnceItsChunkHasRun)
{
    ActScripts scripts;
    VnGameScriptServices* pPrevious = VnGameScriptServices::Set(&scripts);
    Life().LevelLoadStarted(1, 2);
    Frame();
    Frame();
    EXPECT_TRUE(scripts.asked.empty()); // still loading
    scripts.eAnswer = VnGameScriptServices::ACT_SCRIPT_WAITING;
    m_pGame->SetLoading(0);
    Frame(); // the load settles in this frame; the step comes in the next
    EXPECT_TRUE(scripts.asked.empty());
    EXPECT_EQ(Life().GetLevelStarts(), 1u);
    Frame();
    Frame();
    EXPECT_EQ(scripts.asked, (std::vector<std::string>{"Act2Script:0", "Act2Script:0"}));
    scripts.eAnswer = VnGameScriptServices::ACT_SCRIPT_BEGUN;
    Frame();
    Frame();
    EXPECT_EQ(scripts.asked.size(), 3u);
    // A restart after a death is a start of its own; a missing or failed script counts as the step taken.
    ASSERT_TRUE(Life().Reload());
    scripts.eAnswer = VnGameScriptServices::ACT_SCRIPT_MISSING;
    Frame();
    Frame();
    EXPECT_EQ(scripts.asked.size(), 4u);
    // The prototype's act (episode 0) has none.
    Life().LevelLoadStarted(0, 1);
    m_pGame->SetLoading(0);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Life().GetLevelStarts(), 3u);
    EXPECT_EQ(scripts.asked.size(), 4u);
    VnGameScriptServices::Set(pPrevious);
}
} // namespace
