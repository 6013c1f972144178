// The act's life: every transition from every state, with what it asks of the
// application (its level), of the screens and of the act's loads.
#include "tests/game/rules/act_life_fixture.h"

namespace
{
TEST_F(ActLife, EachStateTakesItsEventsAndRefusesTheRestWithNothingCalled)
{
    using S = VnActState;
    const ActLifeRow rows[] = {
        // At the menus: an act is chosen (tile 2 is episode 1); a death (a test's bare act) is allowed.
        {S::None, "start", true, S::Starting, "load screen 1"},
        {S::None, "pause", false, S::None, ""},
        {S::None, "resume", false, S::None, ""},
        {S::None, "die", true, S::Dying, "fade"},
        {S::None, "reload", true, S::None, "reset screens"},
        // Loading: no pause, no death, no reload; a leave lets the level go.
        {S::Loading, "pause", false, S::Loading, ""},
        {S::Loading, "die", false, S::Loading, ""},
        {S::Loading, "reload", false, S::Loading, ""},
        {S::Loading, "leave", true, S::Leaving, "keep level"},
        {S::Starting, "pause", false, S::Starting, ""},
        {S::Starting, "die", false, S::Starting, ""},
        // Playing.
        {S::Playing, "pause", true, S::Paused, ""},
        {S::Playing, "resume", false, S::Playing, ""},
        {S::Playing, "die", true, S::Dying, "fade"},
        {S::Playing, "reload", true, S::Playing, "reset screens"},
        {S::Playing, "end", true, S::Leaving, "keep level"},
        {S::Playing, "start", true, S::Starting, "load screen 1"},
        // Paused: the pause menu's "Main menu" leaves; no death while paused.
        {S::Paused, "resume", true, S::Playing, ""},
        {S::Paused, "pause", false, S::Paused, ""},
        {S::Paused, "die", false, S::Paused, ""},
        {S::Paused, "leave", true, S::Leaving, "keep level"},
        // Dying: once per death; no pause; the reload restarts the act (no saved game).
        {S::Dying, "die", false, S::Dying, ""},
        {S::Dying, "pause", false, S::Dying, ""},
        {S::Dying, "reload", true, S::Playing, "reset screens"},
        {S::Dying, "end", true, S::Leaving, "keep level"},
        // Leaving: nothing but the settle's end moves it; the level is not let go twice.
        {S::Leaving, "end", false, S::Leaving, ""},
        {S::Leaving, "leave", false, S::Leaving, ""},
        {S::Leaving, "start", false, S::Leaving, ""},
        {S::Leaving, "pause", false, S::Leaving, ""},
        {S::Leaving, "die", false, S::Leaving, ""},
        {S::Leaving, "reload", false, S::Leaving, ""},
        {S::Leaving, "load", true, S::Leaving, ""},
        {S::Dying, "load", true, S::Loading, ""},
        {S::Playing, "load", true, S::Loading, ""},
        // Credits: the credits run; no death, pause, new start or reload.
        {S::Credits, "start", false, S::Credits, ""},
        {S::Credits, "die", false, S::Credits, ""},
        {S::Credits, "pause", false, S::Credits, ""},
        {S::Credits, "reload", false, S::Credits, ""},
        {S::Loading, "load failed", true, S::None, ""},
        {S::Starting, "load failed", true, S::Starting, ""},
        {S::Playing, "load failed", true, S::Playing, ""},
        {S::Paused, "load failed", true, S::Paused, ""},
        {S::Dying, "load failed", true, S::Dying, ""},
        {S::Leaving, "load failed", true, S::Leaving, ""},
        {S::Credits, "load failed", true, S::Credits, ""},
    };
    ExpectRows(rows, std::size(rows));
}

TEST_F(ActLife, TheFrameMovesTheActOnAndTellsTheApplicationWhenItsLevelGoes)
{
    struct Row
    {
        const char* pcName;
        int iEpisode, iAct, iCompleted;
        VnActState eAfter;
        const char* pcCalls;
        int iAct2; // the rules' act afterwards
    };
    const Row rows[] = {
        // Quit (not completed): the menus, and the level is unloaded.
        {"quit", 1, 2, 0, VnActState::None, "unload level", -1},
        // Act 1 of episode 1 completed: act 2 behind the load screen; the next load takes the level away.
        {"next act", 1, 1, 1, VnActState::Starting, "load screen 1", 1},
        // Episode 1's last act: the credits over the menus' scene, the letterbox hides, then the main menu and the
        // unload.
        {"episode end", 1, 3, 1, VnActState::None, "load menu scene, hide letterbox, menu 3, episode end, unload level",
         -1},
        // Episode 5 has no tile: back to the main menu, the level unloaded.
        {"no tile", 5, 1, 1, VnActState::None, "menu 3, unload level", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pcName);
        Fresh();
        ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
        m_pGame->SetEpisodeAct(row.iEpisode, row.iAct);
        // A checkpoint recorded 12 s into the act, numbered 0.
        m_pGame->GetSavedGames().SetRecordCheckpoints(true);
        m_pGame->GetPlayTimeRef() = 12.0f;
        ASSERT_EQ(m_pGame->GetSavedGames().SaveCheckpoint(0), 1);
        ASSERT_EQ(m_pGame->GetSavedGames().GetCheckpointCounter(), 1);
        ASSERT_TRUE(Life().End(row.iCompleted));
        EXPECT_EQ(Joined(m_recorder.calls), "keep level");
        EXPECT_TRUE(Life().IsLevelLeft());
        m_recorder.calls.clear();
        // No application: nothing to settle, so the first frame returns.
        Frame();
        EXPECT_STREQ(VnActStateName(State()), VnActStateName(row.eAfter));
        EXPECT_EQ(Joined(m_recorder.calls), row.pcCalls);
        EXPECT_EQ(m_pGame->GetAct(), row.iAct2);
        if (row.eAfter == VnActState::Starting) {
            // The next act starts its own play time (the frame's 1/60 s since) and numbers its checkpoints from 0.
            EXPECT_NEAR(m_pGame->GetPlayTime(), 1.0f / 60.0f, 1e-6f);
            EXPECT_EQ(m_pGame->GetSavedGames().GetCheckpointCounter(), 0);
        }
    }
}

TEST_F(ActLife, TheNextActsCountdownLoadsItAndTheSettledLoadPlaysIt)
{
    Reach(VnActState::Starting);
    // Ten frames from the choice; the tenth asks the loader for episode 1, act 1.
    for (int i = 0; i < 9; ++i) Frame();
    EXPECT_EQ(State(), VnActState::Starting);
    EXPECT_TRUE(m_pLoads->m_loads.empty());
    m_pGame->SetLoading(1);
    Frame();
    EXPECT_EQ(State(), VnActState::Loading);
    ASSERT_EQ(m_pLoads->m_loads.size(), 1u);
    EXPECT_EQ(m_pLoads->m_loads[0], std::make_pair(1, 1));
    // The load settles once the manager's loading flag is down: the act plays, one level start counted.
    Frame();
    EXPECT_EQ(State(), VnActState::Loading);
    const uint32_t uiStarts = m_pGame->GetActLife().GetLevelStarts();
    m_pGame->SetLoading(0);
    Frame();
    EXPECT_EQ(State(), VnActState::Playing);
    EXPECT_EQ(m_pGame->GetActLife().GetLevelStarts(), uiStarts + 1);
    // A load that ends without its level leaves no act in play.
    Reach(VnActState::Loading);
    Life().LevelLoadEnded(false);
    EXPECT_EQ(State(), VnActState::None);
}

// A completed act that is not its episode's last counts down to the next act of the same episode, whichever of the
// five main-menu tiles shows it (tiles 0 to 4 show episodes 0, 2, 1, 4 and 3): act 1 goes on to act 2, act 2 to act 3.
TEST_F(ActLife, EveryTilesEpisodeGoesOnToItsNextAct)
{
    const struct
    {
        int iAct, iNext;
    } acts[] = {{1, 2}, {2, 3}};
    for (int iEpisode : {0, 1, 2, 3, 4}) {
        for (const auto& act : acts) {
            SCOPED_TRACE("episode " + std::to_string(iEpisode) + ", act " + std::to_string(act.iAct));
            Fresh();
            ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
            m_pGame->SetEpisodeAct(iEpisode, act.iAct);
            ASSERT_TRUE(Life().End(1));
            Frame();
            ASSERT_EQ(State(), VnActState::Starting);
            EXPECT_EQ(m_recorder.calls.back(), "load screen " + std::to_string(iEpisode));
            for (int i = 0; i < 10; ++i) Frame();
            ASSERT_EQ(m_pLoads->m_loads.size(), 1u);
            EXPECT_EQ(m_pLoads->m_loads[0], std::make_pair(iEpisode, act.iNext));
        }
    }
}

// The scripts are halted from an act's end (quit or completed) until the return from it lets them run again.
TEST_F(ActLife, TheScriptsStandStillFromTheActsEndUntilTheReturn)
{
    struct Scripts final : VnGameScriptServices
    {
        bool bHalted = false;
        std::vector<std::string> asked;
        bool IsScriptHalted() override { return bHalted; }
        void SetScriptHalted(bool bOn) override
        {
            bHalted = bOn;
            asked.push_back(bOn ? "halt" : "run");
        }
    } scripts;
    VnGameScriptServices* pPrevious = VnGameScriptServices::Set(&scripts);
    for (const int iCompleted : {0, 1}) {
        SCOPED_TRACE(iCompleted);
        Fresh();
        scripts.asked.clear();
        ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
        m_pGame->SetEpisodeAct(1, 1);
        ASSERT_TRUE(Life().End(iCompleted));
        EXPECT_TRUE(scripts.bHalted);
        EXPECT_EQ(scripts.asked, std::vector<std::string>{"halt"});
        Frame();
        EXPECT_FALSE(scripts.bHalted);
        EXPECT_EQ(scripts.asked, (std::vector<std::string>{"halt", "run"}));
    }
    VnGameScriptServices::Set(pPrevious);
}

// The Kroval's speech lights step once a frame while an act is known and not being left.
TEST_F(ActLife, TheSpeechLightsStepOnlyWhileAnActIsInPlay)
{
    struct Lights final : VnKrovalSpeechLights
    {
        int& iSteps;
        explicit Lights(int& i) : iSteps(i) {}
        void Update(float) override { ++iSteps; }
    };
    struct Factory final : VnKrovalSpeechFactory
    {
        int iSteps = 0;
        std::unique_ptr<VnKrovalSpeechLights> CreateController() override { return std::make_unique<Lights>(iSteps); }
    } factory;
    VnKrovalSpeechFactory* pPrevious = VnKrovalSpeechFactory::Set(&factory);
    m_pGame->OnInit();
    Frame(); // no act
    EXPECT_EQ(factory.iSteps, 0);
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    const int iBefore = factory.iSteps;
    Frame();
    EXPECT_EQ(factory.iSteps, iBefore + 1);
    m_pGame->SetEpisodeAct(1, 1);
    ASSERT_TRUE(Life().End(1));
    Frame(); // the act is left in this frame: no step
    EXPECT_EQ(factory.iSteps, iBefore + 1);
    VnKrovalSpeechFactory::Set(pPrevious);
}

// The countdown's last frame waits for the load screen to cover the window; the act is asked for in the frame it does.
TEST_F(ActLife, TheCountdownsLastFrameWaitsForTheLoadScreenToCover)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Starting));
    m_recorder.bLoadScreenCovering = false;
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(m_pGame->GetActLife().GetStartCountdown(), 1);
    EXPECT_TRUE(m_pLoads->m_loads.empty());
    m_recorder.bLoadScreenCovering = true;
    Frame();
    ASSERT_EQ(m_pLoads->m_loads.size(), 1u);
    EXPECT_EQ(m_pLoads->m_loads[0], std::make_pair(1, 1));
}

// The game manager's start forgets an end of act asked for before it.
TEST_F(ActLife, TheManagersStartForgetsAnEndOfActAskedForBefore)
{
    m_pGame->GetActLife().RequestEnd();
    ASSERT_TRUE(m_pGame->GetActLife().IsEndRequested());
    m_pGame->OnInit();
    EXPECT_FALSE(m_pGame->GetActLife().IsEndRequested());
}

// A frame time below 0 or not a number counts as none: the play time and the death timer stay as they were, and the
// reload still comes five seconds after the death.
TEST_F(ActLife, AFrameTimeBelowZeroOrNotANumberCountsAsNone)
{
    for (const float f : {-0.5f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(f);
        Fresh();
        ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
        m_pGame->GetPlayTimeRef() = 12.0f;
        Frame(f);
        EXPECT_EQ(m_pGame->GetPlayTime(), 12.0f);
        ASSERT_TRUE(Life().Die());
        Frame(f);
        Frame(4.5f);
        EXPECT_EQ(State(), VnActState::Dying);
        Frame(0.5f);
        EXPECT_EQ(State(), VnActState::Playing);
    }
}

TEST_F(ActLife, TheDeathReloadsAfterFiveSecondsAndAnEndMeanwhileCancelsTheReload)
{
    Reach(VnActState::Dying);
    const uint32_t uiStarts = m_pGame->GetActLife().GetLevelStarts();
    // 4.5 s: still dying; the frame that reaches 5 s restarts the act.
    for (int i = 0; i < 9; ++i) Frame(0.5f);
    EXPECT_EQ(State(), VnActState::Dying);
    Frame(0.5f);
    EXPECT_EQ(State(), VnActState::Playing);
    EXPECT_EQ(Joined(m_recorder.calls), "reset screens");
    EXPECT_EQ(m_pGame->GetActLife().GetLevelStarts(), uiStarts + 1);

    // The act ends two seconds into a death: it is left, and no reload follows into the menus.
    Reach(VnActState::Dying);
    Frame(2.0f);
    ASSERT_TRUE(Life().End(0));
    Frame(5.0f);
    EXPECT_EQ(State(), VnActState::None);
    EXPECT_EQ(Joined(m_recorder.calls), "keep level, unload level");
    // The next death has its own five seconds: those two are not counted again.
    Reach(VnActState::Dying);
    Frame(4.5f);
    EXPECT_EQ(State(), VnActState::Dying);
    Frame(0.5f);
    EXPECT_EQ(State(), VnActState::Playing);
}
// The episode's last act completed: the credits wait for a pausing pop-up to close before the letterbox goes
// (EndPopUp); the return to the main menu waits for the letterbox and for any open menu, then lifts the fade. The
// finished act stays the act until the main menu comes; then only its episode is known.
TEST_F(ActLife, TheEpisodesEndWaitsForAPopUpTheLetterboxAndAnOpenMenu)
{
    Reach(VnActState::Playing);
    m_pGame->SetEpisodeAct(1, 3);
    ASSERT_TRUE(Life().End(1));
    m_recorder.calls.clear();
    m_recorder.bPausingPopup = true;
    for (int i = 0; i < 2; ++i) Frame();
    EXPECT_EQ(State(), VnActState::Credits);
    EXPECT_EQ(m_pGame->GetAct(), 3);
    EXPECT_EQ(Joined(m_recorder.calls), "load menu scene");
    m_recorder.bPausingPopup = false;
    m_recorder.bLetterBoxOver = false;
    Frame();
    EXPECT_EQ(State(), VnActState::EndPopUp);
    EXPECT_EQ(Joined(m_recorder.calls), "load menu scene, hide letterbox");
    m_recorder.bLetterBoxOver = true;
    m_recorder.bActiveMenu = true;
    Frame();
    EXPECT_EQ(State(), VnActState::EndPopUp);
    EXPECT_EQ(m_pGame->GetAct(), 3);
    EXPECT_EQ(m_recorder.iOverlayFade, -1);
    m_recorder.bActiveMenu = false;
    Frame();
    EXPECT_EQ(State(), VnActState::None);
    EXPECT_EQ(m_pGame->GetEpisode(), 1);
    EXPECT_EQ(m_pGame->GetAct(), -1);
    EXPECT_EQ(Joined(m_recorder.calls), "load menu scene, hide letterbox, menu 3, episode end, unload level");
    EXPECT_EQ(m_recorder.iOverlayFade, 0);
}

// An act set while the episode's end runs (an act started by its switches) plays; no act set leaves none. In any
// other state the act's life is not moved by it.
TEST_F(ActLife, AnActSetDuringTheEpisodesEndIsPlayed)
{
    struct Row
    {
        VnActState eFrom;
        int iEpisode, iAct;
        VnActState eTo;
    };
    const Row rows[] = {
        {VnActState::Credits, 2, 1, VnActState::Playing}, {VnActState::Credits, -1, -1, VnActState::None},
        {VnActState::Credits, 2, -1, VnActState::None},   {VnActState::EndPopUp, 2, 1, VnActState::Playing},
        {VnActState::EndPopUp, 1, -1, VnActState::None},  {VnActState::Paused, 2, 1, VnActState::Paused},
        {VnActState::Dying, -1, -1, VnActState::Dying},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(VnActStateName(row.eFrom)) + " to act " + std::to_string(row.iAct));
        Fresh();
        ASSERT_NO_FATAL_FAILURE(Reach(row.eFrom));
        m_pGame->SetEpisodeAct(row.iEpisode, row.iAct);
        EXPECT_STREQ(VnActStateName(State()), VnActStateName(row.eTo));
    }
}

// A main-menu tile with no episode (none chosen, or past the fifth) counts down like any other, then starts nothing and
// leaves the act at the menus.
TEST_F(ActLife, ATileWithoutAnEpisodeStartsNothing)
{
    for (const int iTile : {-1, 5, 6}) {
        SCOPED_TRACE(iTile);
        Fresh();
        ASSERT_TRUE(Life().RequestStart(iTile, 0));
        EXPECT_EQ(Joined(m_recorder.calls), "load screen -1");
        for (int i = 0; i < 9; ++i) Frame();
        EXPECT_EQ(State(), VnActState::Starting);
        Frame();
        EXPECT_EQ(State(), VnActState::None);
        EXPECT_TRUE(m_pLoads->m_loads.empty());
        EXPECT_EQ(m_pGame->GetEpisode(), -1);
    }
}

// The level left at an act's end stays the level left while the next act loads; once that load settles, the level in
// the application is the new act's, and a later return to the menus must be able to learn it again.
TEST_F(ActLife, TheNextActsSettledLoadIsNoLongerTheLevelLeft)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    m_pGame->SetEpisodeAct(1, 1);
    ASSERT_TRUE(Life().End(1));
    EXPECT_TRUE(Life().IsLevelLeft());
    Frame();
    ASSERT_EQ(State(), VnActState::Starting);
    for (int i = 0; i < 9; ++i) Frame();
    m_pGame->SetLoading(1);
    Frame();
    ASSERT_EQ(State(), VnActState::Loading);
    EXPECT_TRUE(Life().IsLevelLeft());
    m_pGame->SetLoading(0);
    Frame();
    EXPECT_EQ(State(), VnActState::Playing);
    EXPECT_FALSE(Life().IsLevelLeft());
}

// An act's end writes the time played into the current player's profile on disk at once, completed or not: a game
// closed at the menus afterwards keeps it.
TEST_F(ActLife, AnActsEndSavesItsTimeInTheCurrentPlayersProfile)
{
    ASSERT_TRUE(m_pGame->GetProfiles().Add(VnTestNamedProfile("Ada")));
    m_pGame->GetProfiles().SetCurrentIndex(0);
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    m_pGame->SetEpisodeAct(1, 2);
    m_pGame->GetPlayTimeRef() = 95.5f;
    ASSERT_TRUE(Life().End(0));
    const std::string text = VnTestReadWholeFile(VnPlayerProfiles::GetFolder() + "/Ada_Profile/Ada_Profile.xml");
    const size_t at = text.find("ACT_2_TIME");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("<Value>95</Value>", at), std::string::npos) << text;
}

// An act's end, completed or not, takes the cameras off the level's nodes that carry them, and closes the inventory
// ring at once, letting go of its resources and of its actor.
TEST_F(ActLife, AnActsEndUnhooksTheCamerasAndLetsTheRingGo)
{
    VnCameraManager cameras;
    VnTestStandIn standIn(VnCameraManager::ms_pInstance, &cameras);
    VnTNodeRef<VnSgTransformNode> holder(new VnSgTransformNode());
    VnTNodeRef<VnSgCameraNode> carried(new VnSgCameraNode());
    ASSERT_EQ(cameras.AddSgNode(carried.Get()), 1);
    std::vector<std::string> ring;
    VnTNodeRef<VnSgActorNode> kiri(new VnSgActorNode());
    kiri->m_pInventory = std::make_unique<VnTestNotedRing>(ring);
    for (const int iCompleted : {0, 1}) {
        SCOPED_TRACE(iCompleted);
        Fresh();
        VnAdventureGame_InventoryManager inventory;
        ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
        m_pGame->SetEpisodeAct(1, 1);
        holder->AddChild(carried.Get());
        ASSERT_EQ(carried->GetParent(), holder.Get());
        inventory.OpenInventory(kiri.Get(), 1);
        ring.clear();
        ASSERT_TRUE(Life().End(iCompleted));
        EXPECT_EQ(carried->GetParent(), nullptr);
        EXPECT_EQ(ring, (std::vector<std::string>{"release", "open 0 1"}));
        EXPECT_EQ(inventory.GetInventoryActor(), nullptr);
        EXPECT_FALSE(inventory.GetOpenState());
    }
    cameras.RemoveSgNode(carried.Get());
    standIn.PutBack();
}

// Whoever held the game paused when the act ended (a pop-up the act's end left open) no longer holds it once the
// act has been left: the menus and the next act run.
TEST_F(ActLife, TheReturnFromAnActForgetsWhoHeldTheGamePaused)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    int iPopUp = 0;
    m_pGame->RequestPause(&iPopUp, true);
    ASSERT_TRUE(Life().End(0));
    EXPECT_TRUE(m_pGame->IsPauseRequested()); // still hers while the level is being let go
    Frame();
    EXPECT_EQ(State(), VnActState::None);
    EXPECT_FALSE(m_pGame->IsPauseRequested());
}

// An act chosen from the menus counts its own play time from the choice, whatever the act before had counted.
TEST_F(ActLife, AnActChosenFromTheMenusStartsItsPlayTimeAtNought)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    m_pGame->GetPlayTimeRef() = 12.0f;
    ASSERT_TRUE(Life().RequestStart(2, 0));
    EXPECT_EQ(m_pGame->GetPlayTime(), 0.0f);
}

// The hero's death ends the subtitles showing, a line that stays until skipped among them.
TEST_F(ActLife, TheHerosDeathSkipsTheSubtitlesShowing)
{
    VnAdventureGame_NarrativeManager narrative;
    ASSERT_EQ(VnAdventureGame_NarrativeManager::GetInstance(), &narrative);
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    const int iSlot = narrative.AddSubtitle("Stay with me", 0.0f, -1.0f, nullptr, 1);
    ASSERT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot), 1);
    ASSERT_TRUE(Life().Die());
    EXPECT_EQ(VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot), 0);
}

// The pause menu closed over the menus: the screens' managers start afresh, each on its own (decision, HUD,
// overlay, pause), among the game's other managers.
TEST_F(ActLife, ArrivingFromThePauseMenuResetsTheScreens)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::MenuScene));
    ASSERT_TRUE(Life().ArriveFromPauseMenu());
    EXPECT_EQ(Joined(m_recorder.calls), "reset screen 0, reset screen 1, reset screen 2, reset screen 3");
    EXPECT_EQ(State(), VnActState::None);
}

// The script's request to end the act is taken once, in the next frame: the act ends completed and the request
// no longer stands (a standing one would keep the next act's ring and collections shut).
TEST_F(ActLife, TheScriptsEndRequestIsTakenOnceInTheNextFrame)
{
    ASSERT_NO_FATAL_FAILURE(Reach(VnActState::Playing));
    m_pGame->SetEpisodeAct(1, 2);
    m_pGame->GetActLife().RequestEnd();
    EXPECT_EQ(State(), VnActState::Playing);
    Frame();
    EXPECT_TRUE(Life().IsLevelLeft());
    EXPECT_EQ(m_pGame->GetEpisode(), 1); // completed: the act is kept (an act not completed is forgotten)
    EXPECT_FALSE(m_pGame->GetActLife().IsEndRequested());
}
} // namespace
