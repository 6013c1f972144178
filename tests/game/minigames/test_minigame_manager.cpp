#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnClassId.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnLibraryServices.h"
#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniBeacon.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "game/minigames/Halvix_MiniSimpleOsc.h"
#include "game/minigames/VnMiniGamesTypes.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManager.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestPlayingAudio.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestStandIn.h"
#include "tests/support/engine/VnTestStandInClock.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
class MiniGameManager : public MiniGameStage
{
protected:
    // The generic pop-up's header and body as the game wrote them.
    std::string Header() { return m_overlays.GetOverlays().m_aTexts[0].Get(); }
    std::string Body() { return m_overlays.GetOverlays().m_aTexts[2].Get(); }
    // The hack started (again), its package in, its intro dismissed and two frames stepped: running.
    void RunTheHack(Halvix_MiniHack* pHack)
    {
        m_mini.StartMiniGame(pHack);
        pHack->AssumeLoaded();
        Dismiss();
        Step();
        Step();
        ASSERT_EQ(pHack->GetPhase(), MINIGAME_PHASE_RUNNING);
    }
};

// The pause menu's text table holds the mini-games' pop-up texts, by the game's id.
const std::map<std::string, std::string> kPanelTexts = {
    {"PANEL01_TITLE", "Keypad"},   {"PANEL01_STRING01", "Watch the keys."}, {"PANEL01_STRING05", "Repeat them."},
    {"MINI_SUCCESS", "Well done"}, {"PANEL01_SUCCESS", "The gate opens."},  {"MINI_FAIL", "Failed"},
    {"PANEL01_FAIL", "Wrong key."}};
} // namespace

TEST_F(MiniGameManager, StartPausesShowsTheIntroOnceAndWaitsUnderThePopup)
{
    Halvix_MiniHack* pHack = m_mini.GameOf<Halvix_MiniHack>();
    m_mini.SetMiniGameID("HACK01");
    m_mini.StartMiniGame(pHack);
    EXPECT_EQ(m_mini.GetActiveGame(), pHack);
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_EQ(pHack->GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    // The hack's own screen and the intro both count as open pop-ups.
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 2);
    pHack->AssumeLoaded();
    // Suspended: not stepped, so it stays in phase 1 (not drawn) and the HUD keeps its prompts.
    Step();
    EXPECT_EQ(pHack->GetPhase(), MINIGAME_PHASE_STARTING);
    EXPECT_FALSE(m_mini.IsDrawing());
    EXPECT_FALSE(m_mini.IsHudHidden());
    // Starting the same game again neither restarts it nor shows a second intro.
    Dismiss();
    m_mini.StartMiniGame(pHack);
    EXPECT_FALSE(m_overlays.GetOverlays().IsGenericOpen());
    Step();
    EXPECT_EQ(pHack->GetPhase(), MINIGAME_PHASE_RUNNING);
    EXPECT_TRUE(m_mini.IsHudHidden());
    EXPECT_EQ(m_hud.GetHideRequestCount(), 1);
    // The pause menu suspends it: the countdown timer stands still, and its screen steps aside for the menu (it
    // once stayed drawn over the pause menu), to come back with the menu gone.
    Step();
    const float fTimer = pHack->GetTimer();
    EXPECT_FALSE(pHack->IsHideRequested());
    m_overlays.m_bGameMenu = true;
    Step(0.5f);
    EXPECT_FLOAT_EQ(pHack->GetTimer(), fTimer);
    EXPECT_TRUE(pHack->IsSoundsPaused());
    EXPECT_TRUE(pHack->IsHideRequested());
    // Running, the game draws only while nothing is open over it (the pause menu, or a pop-up such as a tutorial).
    EXPECT_FALSE(m_mini.IsDrawing());
    m_overlays.m_bGameMenu = false;
    Step();
    EXPECT_FALSE(pHack->IsSoundsPaused());
    EXPECT_FALSE(pHack->IsHideRequested());
    EXPECT_TRUE(m_mini.IsDrawing());
    m_overlays.GetOverlays().ShowTextPopup("A", "", "B");
    ASSERT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_FALSE(m_mini.IsDrawing());
    Dismiss();
    EXPECT_TRUE(m_mini.IsDrawing());
}

// The game's screen is taken off at once when the pause menu opens over it (the suspended game is not stepped, so its
// own update cannot do it), and put back when the menu has gone.
TEST_F(MiniGameManager, ThePauseMenuTakesTheGamesScreenOffUntilItGoes)
{
    const char* pcElement = "MINIGAME_KROVAL_HACK\\FRAME";
    VnTestUiKeyScene scene("MINIGAME_KROVAL_HACK", {{pcElement, {"K"}}});
    Halvix_MiniHack* pHack = m_mini.GameOf<Halvix_MiniHack>();
    ASSERT_NO_FATAL_FAILURE(RunTheHack(pHack));
    ASSERT_TRUE(pHack->IsShown());
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcElement)->m_bShown);
    m_overlays.m_bGameMenu = true;
    Step();
    EXPECT_FALSE(pHack->IsShown());
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcElement)->m_bShown);
    m_overlays.m_bGameMenu = false;
    Step();
    EXPECT_TRUE(pHack->IsShown());
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcElement)->m_bShown);
}

// Back from under the pause menu, the game's screen stands as it did: an element the game had hidden stays hidden
// (each came back, the beacon's unused timer reading "00:00:00"), the others show, and so does one shown meanwhile;
// closed under the menu and started again, the screen shows whole.
TEST_F(MiniGameManager, AnElementTheGameHidStaysHiddenWhenThePauseMenuGoes)
{
    const char* pcFrame = "MINIGAME_KROVAL_HACK\\FRAME";
    const char* pcSpare = "MINIGAME_KROVAL_HACK\\SPARE";
    VnTestUiKeyScene scene("MINIGAME_KROVAL_HACK", {{pcFrame, {"K"}}, {pcSpare, {"K"}}});
    Halvix_MiniHack* pHack = m_mini.GameOf<Halvix_MiniHack>();
    ASSERT_NO_FATAL_FAILURE(RunTheHack(pHack));
    ASSERT_TRUE(VnTestUiKeyScene::Entry(pcSpare)->m_bShown);
    ToolHideByHash(TolvarHash(pcSpare), false);
    for (int iRound = 0; iRound < 2; ++iRound) {
        SCOPED_TRACE("pause menu " + std::to_string(iRound + 1));
        m_overlays.m_bGameMenu = true;
        Step();
        EXPECT_FALSE(VnTestUiKeyScene::Entry(pcFrame)->m_bShown);
        m_overlays.m_bGameMenu = false;
        Step();
        EXPECT_TRUE(pHack->IsShown());
        EXPECT_TRUE(VnTestUiKeyScene::Entry(pcFrame)->m_bShown);
        EXPECT_FALSE(VnTestUiKeyScene::Entry(pcSpare)->m_bShown);
    }
    // One shown while the menu stands over the game comes back with the rest.
    m_overlays.m_bGameMenu = true;
    Step();
    ToolShowByHash(TolvarHash(pcSpare), false);
    m_overlays.m_bGameMenu = false;
    Step();
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcFrame)->m_bShown);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcSpare)->m_bShown);
    ToolHideByHash(TolvarHash(pcSpare), false);
    // Under the menu the game is closed (another starts in its place) and started again: all of it shows.
    m_overlays.m_bGameMenu = true;
    Step();
    m_mini.StartMiniGame(m_mini.GameOf<Halvix_MiniPanel>());
    m_overlays.m_bGameMenu = false;
    ASSERT_NO_FATAL_FAILURE(RunTheHack(pHack));
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcFrame)->m_bShown);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcSpare)->m_bShown);
}

TEST_F(MiniGameManager, AnotherGameClosesTheFirstWithoutCallbackAndNullIsRefused)
{
    Halvix_MiniHack* pHack = m_mini.GameOf<Halvix_MiniHack>();
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    m_mini.SetCallback(m_node.Get(), "Won");
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    StartLoaded(pHack);
    m_mini.StartMiniGame(pPanel);
    EXPECT_EQ(m_mini.GetActiveGame(), pPanel);
    EXPECT_FALSE(pHack->IsSetUp());
    EXPECT_FALSE(pHack->IsLoaded());
    m_mini.StartMiniGame(nullptr);
    EXPECT_EQ(m_mini.GetActiveGame(), pPanel);
    EXPECT_TRUE(pPanel->IsSetUp());
    Step();
    EXPECT_TRUE(m_calls.m_calls.empty());
    // The panel's screen alone counts as a pop-up now.
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
}

TEST_F(MiniGameManager, ResetClosesTheGameAndGivesBackTheClockAndTheHud)
{
    StartLoaded(m_mini.GameOf<Halvix_MiniHack>());
    Step();
    ASSERT_TRUE(m_game.IsPauseRequested());
    ASSERT_EQ(m_hud.GetHideRequestCount(), 1);
    m_mini.SetCallback(m_node.Get(), "Won");
    EXPECT_EQ(m_mini.Reset(), 1);
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(m_hud.GetHideRequestCount(), 0);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    Step();
    EXPECT_TRUE(m_calls.m_calls.empty());
}

// The pause menu's "Main menu" over a game leaves the act: the game closes with it, its callbacks dropped, the
// clock and the HUD given back. (It stayed up: with the pause menu gone it was drawn over the main menu and took
// its clicks, a result bound for the left act's script.)
TEST_F(MiniGameManager, LeavingTheActForTheMenusClosesItsGame)
{
    m_game.SetEpisodeAct(1, 1);
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    m_mini.SetCallback(m_node.Get(), "Won");
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    StartLoaded(pPanel);
    Step(); // the code is drawn
    const int iWrong = (pPanel->m_Code[0] + 1) % 9;
    // A frame under the pause menu: the game stays, stepped aside.
    m_overlays.m_bGameMenu = true;
    Step();
    ASSERT_EQ(m_mini.GetActiveGame(), pPanel);
    ASSERT_TRUE(pPanel->IsHideRequested());
    // "Main menu", YES: the act ends unfinished, and the pause menu goes.
    m_game.GetActLife().End(0);
    m_overlays.m_bGameMenu = false;
    Step();
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_FALSE(pPanel->IsSetUp());
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(m_hud.GetHideRequestCount(), 0);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    // A wrong button's place hovered and clicked reaches no game: no failure called back.
    PressPanelKey(iWrong);
    EXPECT_TRUE(m_calls.m_calls.empty());
}

// A game belongs to the act it was started in: a move to another act or episode closes it with its callbacks; the
// same act keeps it.
TEST_F(MiniGameManager, AGameClosesWhenTheActOrTheEpisodeItStartedInChanges)
{
    struct Case
    {
        int iEpisode, iAct;
        bool bKept;
    };
    const Case cases[] = {{1, 1, true}, {1, 2, false}, {2, 1, false}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "episode " << c.iEpisode << ", act " << c.iAct);
        m_game.SetEpisodeAct(1, 1);
        Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
        m_mini.SetCallback(m_node.Get(), "Won");
        StartLoaded(pPanel);
        m_game.SetEpisodeAct(c.iEpisode, c.iAct);
        Step();
        EXPECT_EQ(m_mini.GetActiveGame(), c.bKept ? pPanel : nullptr);
        EXPECT_EQ(pPanel->IsSetUp(), c.bKept);
        EXPECT_EQ(m_game.IsPauseRequested(), c.bKept);
        m_mini.Reset();
        EXPECT_TRUE(m_calls.m_calls.empty());
    }
}

// The HUD stays up while a game's package loads and steps aside once it is in.
TEST_F(MiniGameManager, TheHudStepsAsideOnlyOnceTheGamesPackageIsIn)
{
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    m_mini.StartMiniGame(pPanel);
    ASSERT_FALSE(m_overlays.GetOverlays().IsGenericOpen()); // no id: no intro
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(m_mini.IsHudHidden());
    EXPECT_EQ(m_hud.GetHideRequestCount(), 0);
    pPanel->AssumeLoaded();
    Step();
    EXPECT_TRUE(m_mini.IsHudHidden());
    EXPECT_EQ(m_hud.GetHideRequestCount(), 1);
}

TEST_F(MiniGameManager, AFailedRunCallsTheFailFunctionOnlyWhenSetAgain)
{
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    m_mini.SetFailCallback(m_node.Get(), "Lost");
    StartLoaded(pPanel);
    Step(); // the code is drawn
    const int iWrong = (pPanel->m_Code[0] + 1) % 9;
    PressPanelKey(iWrong);
    EXPECT_EQ(pPanel->GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Lost"), 1);
    EXPECT_EQ(m_calls.m_calls[0].pNode, m_node.Get());
    NoInput();
    // Finishing, result, then the manager closes the panel and gives everything back.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(m_hud.GetHideRequestCount(), 0);
    // A second run fails again, but the script has not set the callback again.
    StartLoaded(pPanel);
    Step();
    const int iWrong2 = (pPanel->m_Code[0] + 1) % 9;
    PressPanelKey(iWrong2);
    EXPECT_EQ(pPanel->GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Lost"), 1);
}

TEST_F(MiniGameManager, SuccessCallsBackInItsFrameThenShowsThePopupAndEmptiesTheId)
{
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    pPanel->SetSequenceLength(1);
    VnTestUiTextScene paused("PAUSED", {}, kPanelTexts);
    m_mini.SetMiniGameID("PANEL01");
    m_mini.SetCallback(m_node.Get(), "Won");
    m_mini.StartMiniGame(pPanel);
    // The intro: the title, then those of the lines 1 to 5 there are (here 1 and 5), each followed by an empty line.
    EXPECT_EQ(Header(), "Keypad");
    EXPECT_EQ(Body(), "Watch the keys.\n\nRepeat them.\n\n");
    Dismiss();
    pPanel->AssumeLoaded();
    Step();
    Step(); // the code
    const int d = pPanel->m_Code[0];
    // Pad: down selects button 0, then right steps along (a move, then a frame without it).
    for (int i = 0; i < d + 1; ++i) {
        Pad(i == 0 ? VN_SCREEN_PAD_DOWN : VN_SCREEN_PAD_RIGHT, 0);
        Step(0.3f);
        Pad(0, 0);
        Step(0.3f);
    }
    ASSERT_EQ(pPanel->GetSelection(), d);
    Pad(0, VN_SCREEN_BUTTON_SELECT);
    Step();
    NoInput();
    // The callback runs in the frame of the success, before any pop-up.
    EXPECT_EQ(pPanel->GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Won"), 1);
    EXPECT_FALSE(m_overlays.GetOverlays().IsGenericOpen());
    Step(); // finishing
    Step(); // the result: success pop-up, the id emptied, the panel closed
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_EQ(Header(), "Well done");
    EXPECT_EQ(Body(), "The gate opens.");
    EXPECT_STREQ(m_mini.GetMiniGameID().GetCStr(), "");
    EXPECT_EQ(pPanel->GetPhase(), MINIGAME_PHASE_IDLE);
    // Still the active game, held until the pop-up goes.
    Step();
    EXPECT_EQ(m_mini.GetActiveGame(), pPanel);
    EXPECT_TRUE(m_game.IsPauseRequested());
    Dismiss();
    Step();
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(CallsTo("Won"), 1);
}

// Each failed run shows the failure pop-up, and a retry shows no second intro.
TEST_F(MiniGameManager, EveryFailedRunShowsItsPopUpAndARetryNoIntro)
{
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    VnTestUiTextScene paused("PAUSED", {}, kPanelTexts);
    m_mini.SetMiniGameID("PANEL01");
    for (int iRun = 0; iRun < 2; ++iRun) {
        SCOPED_TRACE(iRun);
        m_mini.StartMiniGame(pPanel);
        EXPECT_EQ(iRun == 0, m_overlays.GetOverlays().IsGenericOpen()); // the intro, the first time only
        Dismiss();
        pPanel->AssumeLoaded();
        Step();
        ASSERT_EQ(pPanel->GetPhase(), MINIGAME_PHASE_RUNNING);
        Step(); // the code is drawn
        const int iWrong = (pPanel->m_Code[0] + 1) % 9;
        PressPanelKey(iWrong);
        ASSERT_EQ(pPanel->GetResult(), MINIGAME_RESULT_FAILURE);
        NoInput();
        for (int i = 0; i < 4 && !m_overlays.GetOverlays().IsGenericOpen(); ++i) Step();
        EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
        EXPECT_EQ(Header(), "Failed");
        EXPECT_EQ(Body(), "Wrong key.");
        Dismiss();
        for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step();
        ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    }
}

// A reset (a new level: an act started, a checkpoint continued or reloaded; or the way to the menus) makes each
// game's next start a new puzzle with its rule's pop-up: after a hack left running for the menus, and after a panel
// that failed (whose retry in the same act shows none).
TEST_F(MiniGameManager, AfterAResetEveryGameShowsItsRuleAgain)
{
    Halvix_MiniHack* pHack = m_mini.GameOf<Halvix_MiniHack>();
    Halvix_MiniPanel* pPanel = m_mini.GameOf<Halvix_MiniPanel>();
    VnTestUiTextScene paused("PAUSED", {}, kPanelTexts);
    m_mini.SetMiniGameID("PANEL01");
    ASSERT_NO_FATAL_FAILURE(RunTheHack(pHack));
    EXPECT_EQ(m_mini.Reset(), 1);
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    m_mini.StartMiniGame(pHack);
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_EQ(Header(), "Keypad");
    Dismiss();
    EXPECT_EQ(m_mini.Reset(), 1);

    m_mini.StartMiniGame(pPanel);
    ASSERT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    Dismiss();
    pPanel->AssumeLoaded();
    Step();
    Step(); // the code is drawn
    PressPanelKey((pPanel->m_Code[0] + 1) % 9);
    ASSERT_EQ(pPanel->GetResult(), MINIGAME_RESULT_FAILURE);
    NoInput();
    for (int i = 0; i < 4 && !m_overlays.GetOverlays().IsGenericOpen(); ++i) Step();
    Dismiss(); // the failure's pop-up
    for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step();
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_EQ(m_mini.Reset(), 1);
    m_mini.StartMiniGame(pPanel);
    EXPECT_TRUE(m_overlays.GetOverlays().IsGenericOpen());
    EXPECT_EQ(Header(), "Keypad");
}

// The manager's frame runs the game on the clock's unscaled frame time: the game clock is paused for the game, and
// the beacon's clock still counts down by the clock manager's 0.02 s.
TEST_F(MiniGameManager, TheGameRunsOnTheUnscaledFrameTime)
{
    const VnTestStandInClock clock; // a frame of 0.02 s unscaled, none scaled
    Halvix_MiniBeacon* pBeacon = m_mini.GameOf<Halvix_MiniBeacon>();
    pBeacon->m_fTargetFrequency = pBeacon->m_fTargetAmplitude = 0.5f;
    pBeacon->m_uiTimerActive = 1;
    pBeacon->m_fTimeLeft = 100.0f;
    StartLoaded(pBeacon);
    m_mini.Update();
    EXPECT_NEAR(pBeacon->m_fTimeLeft, 99.98f, 1e-4f);
}

// Each frame the pause menu is told whether a game runs and its id, which the menu's help page shows: told on the
// game's first frame, and told again once the game is over.
TEST_F(MiniGameManager, ThePauseMenuIsToldWhichGameRunsEachFrame)
{
    VnAdventureGame_PauseManager pause;
    Step();
    EXPECT_FALSE(pause.IsMiniGameRunning());
    m_mini.SetMiniGameID("PANEL01");
    m_mini.StartMiniGame(m_mini.GameOf<Halvix_MiniPanel>());
    m_mini.GameOf<Halvix_MiniPanel>()->AssumeLoaded();
    Dismiss(); // the intro
    Step();
    EXPECT_TRUE(pause.IsMiniGameRunning());
    EXPECT_EQ(pause.GetMiniGameId(), "PANEL01");
    m_mini.SetMiniGameID("PANEL02");
    Step();
    EXPECT_EQ(pause.GetMiniGameId(), "PANEL02");
    m_mini.GameOf<Halvix_MiniPanel>()->Abort();
    for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step();
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_FALSE(pause.IsMiniGameRunning());
}

namespace
{
// A game that names whatever kind it is given.
class KindProbe : public VnAdventureGame_MiniGameBase
{
public:
    explicit KindProbe(int iKind) : VnAdventureGame_MiniGameBase(iKind) {}
    void RunningTick() override {}
};
} // namespace

// Each game sits in the slot of the kind it names, and the table refuses a kind outside 1 to 7 or taken.
TEST_F(MiniGameManager, EachGameSitsAtItsKindAndTheTableRefusesAStrayOrSecondKind)
{
    const struct
    {
        int iKind;
        VnAdventureGame_MiniGameBase* pGame;
    } games[] = {{1, m_mini.GameOf<Halvix_MiniBeacon>()},   {2, m_mini.GameOf<Halvix_MiniNano>()},
                 {3, m_mini.GameOf<Halvix_MiniCircuit>()},  {4, m_mini.GameOf<Halvix_MiniAssemble>()},
                 {5, m_mini.GameOf<Halvix_MiniHack>()},     {6, m_mini.GameOf<Halvix_MiniPanel>()},
                 {7, m_mini.GameOf<Halvix_MiniSimpleOsc>()}};
    for (const auto& g : games) {
        ASSERT_NE(g.pGame, nullptr) << "kind " << g.iKind;
        EXPECT_EQ(g.pGame->GetKind(), g.iKind);
        EXPECT_EQ(m_mini.GetGameOfKind(g.iKind), g.pGame);
    }
    EXPECT_EQ(m_mini.GetGameOfKind(0), nullptr);
    EXPECT_EQ(m_mini.GetGameOfKind(8), nullptr);

    VnTestLogCapture log;
    for (int iKind : {0, 8, -1, 5}) {
        EXPECT_FALSE(m_mini.AddGame(std::make_unique<KindProbe>(iKind))) << "kind " << iKind;
        EXPECT_EQ(m_mini.GetGameOfKind(5), games[4].pGame);
    }
    EXPECT_TRUE(log.Contains("kind 8, outside 1 to 7")) << log.GetText();
    EXPECT_TRUE(log.Contains("kind 5 already has its game")) << log.GetText();
    EXPECT_FALSE(m_mini.AddGame(nullptr));
}

// The library's registration: the manager's type ("VMGM", below the managers' base, with the game's look) once however
// often it runs, and the script services named for the program's start-up check of their provider.
TEST(MiniGameTypes, TheManagerTypeOnceAndTheScriptServicesNamedForTheStartUpCheck)
{
    const auto count = [](uint32_t uiClassId) {
        int n = 0;
        for (VnTypeRecord* r = VnTypeRecord::GetFirst(); r; r = r->GetNext()) n += r->GetClassId() == uiClassId ? 1 : 0;
        return n;
    };
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterMiniGamesTypes});
    EXPECT_EQ(count(VnMakeClassId('V', 'M', 'G', 'M')), 1);
    VnRegisterMiniGamesTypes();
    EXPECT_EQ(count(VnMakeClassId('V', 'M', 'G', 'M')), 1);
    // It shows in the editor as the game's managers do, once the registry asks it for its attributes.
    VnTypeRecord* pType = VnAdventureGame_MiniGameManager::ms_pTypeRecord;
    ASSERT_NE(pType, nullptr);
    {
        VnAdventureGame_MiniGameManager manager;
        manager.DeclareAttributes(pType->GetAttributes(), nullptr);
    }
    EXPECT_STREQ(pType->GetIcon(), "Icons/Pellith.bmp");
    EXPECT_STREQ(pType->GetCategory(), "AdventureGame");
    int iNamed = 0;
    for (const VnLibraryServiceEntry& e : VnGetLibraryServices())
        iNamed += std::string(e.pcName) == "VnMiniGameScriptServices" ? 1 : 0;
    EXPECT_EQ(iNamed, 1);
}

// A game's files come from its episode's folder when the episode has the file or its package ("<path>.dat"), else
// from the prototype's when that has either, else the episode's still (its load then says what is missing). The
// prototype (episode 0) reads its own.
TEST_F(MiniGameManager, AGamesFilesComeFromItsEpisodeOrElseFromThePrototype)
{
    struct ListedFiles : VnFileManager
    {
        int FileExists(const char* pcPath) override { return m_files.count(pcPath) ? 1 : 0; }
        std::set<std::string> m_files;
    } files;
    const VnTestStandIn standIn(VnFileManager::ms_pInstance, &files);
    const struct
    {
        int iEpisode;
        std::vector<std::string> present;
        const char* pcExpected;
    } cases[] = {
        {2, {"Data/Episode_2/Games/Box", "Data/Prototype/Games/Box"}, "Data/Episode_2/Games/Box"},
        {2, {"Data/Episode_2/Games/Box.dat", "Data/Prototype/Games/Box.dat"}, "Data/Episode_2/Games/Box"},
        {2, {"Data/Prototype/Games/Box.dat"}, "Data/Prototype/Games/Box"},
        {2, {"Data/Prototype/Games/Box"}, "Data/Prototype/Games/Box"},
        {2, {}, "Data/Episode_2/Games/Box"},
        {0, {"Data/Episode_2/Games/Box"}, "Data/Prototype/Games/Box"},
    };
    for (const auto& c : cases) {
        files.m_files = std::set<std::string>(c.present.begin(), c.present.end());
        m_game.SetEpisodeAct(c.iEpisode, 1);
        EXPECT_STREQ(VnAdventureGame_MiniGameBase::EpisodePath("/Games/Box").GetCStr(), c.pcExpected)
            << c.iEpisode << " " << c.present.size();
    }
}

// A win plays the success jingle with the queued music stopped under it; once the jingle has played out the music
// starts again. A failure leaves the music playing and plays no jingle.
TEST_F(MiniGameManager, AWinsJingleSilencesTheQueuedMusicUntilItHasPlayedOut)
{
    VnTestPlayingAudio player;
    ASSERT_TRUE(player.IsOpen());
    player.Tone("music.wav", 44100);
    player.Tone("jingle.wav", 4410); // a tenth of a second
    VnAudioManager& audio = player.Manager();
    VnTNodeRef<VnDefAudioNode> music = audio.CreateAudioDef();
    music->m_data.m_uiFlags = VN_ADF_PLAY_LOOPED;
    music->SetAudioFilename("music.wav");
    VnTNodeRef<VnDefAudioNode> jingle = audio.CreateAudioDef();
    jingle->SetAudioFilename("jingle.wav");
    jingle->SetName("MINIGAME_SUCCESS");
    const auto Playing = &VnTestPlayingAudio::Playing;
    VnSgAudioNode* pMusic = audio.PlaySoundQueued(music, nullptr, 0, WAIT, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(pMusic, nullptr);
    player.Pass(2); // the queue's turn, then its start
    ASSERT_TRUE(Playing(pMusic));
    Halvix_MiniHack* pHack = m_mini.GameOf<Halvix_MiniHack>();
    for (const bool bWin : {false, true}) {
        SCOPED_TRACE(bWin);
        StartLoaded(pHack);
        Dismiss();
        if (bWin)
            pHack->Succeed();
        else
            pHack->Fail();
        Step();
        player.Pass(1);
        VnSgAudioNode* pJingle = nullptr;
        for (VnSgAudioNode* p = audio.GetFirstPlaying(); p; p = p->m_pPlayNext)
            if (p->GetDefinition() == jingle.Get()) pJingle = p;
        EXPECT_EQ(bWin, Playing(pJingle));
        EXPECT_EQ(!bWin, Playing(pMusic));
        if (!bWin) {
            m_mini.Reset();
            continue;
        }
        // Still playing the jingle: the music waits.
        Step();
        player.Pass(1);
        EXPECT_TRUE(Playing(pJingle));
        EXPECT_FALSE(Playing(pMusic));
        // The jingle has played out: the mini-game manager's next frame starts the music again.
        audio.GetDevice()->Advance(8820);
        player.Pass(2);
        ASSERT_FALSE(Playing(pJingle));
        EXPECT_FALSE(Playing(pMusic));
        Step();
        player.Pass(1);
        EXPECT_TRUE(Playing(pMusic));
    }
}
