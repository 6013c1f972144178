// The pause menu and questions reached from the front end: Escape pausing the act, a decision answered
// by key, a question stepping aside, the hero paused and resumed, the arrows from the marked option, and
// the way back to the main menu over black.
#include "tests/app/front_end_fixture.h"

TEST_F(FrontEndPlayer, EscapePausesThePrototypeActAndADecisionIsAnsweredByKey)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    bool bPausedOpen = false, bClockPaused = false, bResumed = false, bClockRunAgain = false;
    bool bStarted = false, bRefusedWhileStarted = true, bCallbackWaited = false, bManagerReadsEscape = false;
    int iChosen = -1, iShownAtKey = -1;
    std::string refusal;
    PlayerScript script({
        // The pointer stands aside, over the scene, in both pictures: where the test before this one in the same
        // process left it, it stood at the window's corner when the test ran alone.
        {[&](PlayerFrame& f) { return InPrototypeAct(f) && PauseMenu(f).IsLoaded(); }, MoveTo(550, 177)},
        {Always, Tap(SDL_SCANCODE_ESCAPE)},
        {[&](PlayerFrame& f) { return PauseMenuUp(f); }, MoveTo(550, 177)},
        {Always,
         [&](PlayerFrame& f) {
             bPausedOpen = PauseMenu(f).IsShown();
             bClockPaused = f.app.GetGameManager().IsPauseRequested();
             bManagerReadsEscape = !VnAdventureGame_PauseManager::IsControlledActorUnderHumanControl();
             f.shot = "pause_menu";
         }},
        // Resume has the focus as the menu opens: Enter resumes.
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen(); },
         [&](PlayerFrame& f) {
             bResumed = !PauseMenu(f).IsShown();
             bClockRunAgain = !f.app.GetGameManager().IsPauseRequested();
             VnNodeRef script;
             f.app.FindNodeByName(script, "GateScript");
             VnAdventureGame_DecisionManager& d = f.fe.GetDecisions();
             d.AddOption("ask", "DECISION_ASK", script.Get(), "DecisionAnswerOne");
             d.AddOption("leave", "DECISION_LEAVE", script.Get(), "DecisionAnswerTwo");
             bStarted = d.Start();
         }},
        {[](PlayerFrame& f) {
             const VnAdventureGame_DecisionUi& ui = f.fe.GetDecisions().GetUi();
             return ui.m_bShown && !ui.m_bAnimating;
         },
         [&](PlayerFrame& f) {
             f.shot = "decision";
             iShownAtKey = static_cast<int>(f.fe.GetDecisions().GetUi().m_uiValidCount);
             f.player.Tap(SDL_SCANCODE_2);
         }},
        // Until the answers have gone the decision still runs: a new option is refused.
        {Always,
         [&](PlayerFrame& f) {
             iChosen = f.fe.GetDecisions().GetUi().m_iChosen;
             bCallbackWaited = f.fe.GetDecisions().IsStarted();
             bRefusedWhileStarted = !f.fe.GetDecisions().AddOption("late", "DECISION_WAIT", nullptr, "Late");
             refusal = f.fe.GetDecisions().GetRefusal();
         }},
        {[](PlayerFrame& f) { return !f.fe.GetDecisions().IsStarted(); }, [](PlayerFrame&) {}},
    });
    PlayerRun run;
    run.bDrawScene = true;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run, " -episode 0 -act 1");
    EXPECT_EQ(script.Done(), 9u) << "the walk stopped at action " << script.Done();
    EXPECT_TRUE(bPausedOpen);
    EXPECT_TRUE(bClockPaused);
    EXPECT_TRUE(bManagerReadsEscape); // the prototype act has no hero: the pause manager reads Escape
    EXPECT_TRUE(bResumed);
    EXPECT_TRUE(bClockRunAgain);
    EXPECT_TRUE(bStarted);
    EXPECT_EQ(iShownAtKey, 2);
    EXPECT_EQ(iChosen, 1);
    EXPECT_TRUE(bCallbackWaited);
    EXPECT_TRUE(bRefusedWhileStarted);
    EXPECT_EQ(refusal, "VnAdventureGame_DecisionManager AddOption, unable to add option UI has started\n");
    // The second answer's function was asked of the script node (which has none of that name) and no other.
    EXPECT_TRUE(capture.Contains("\"DecisionAnswerTwo\"")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("\"DecisionAnswerOne\"")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("object not found")) << capture.GetText();
    CheckShots(run, {"pause_menu", "decision"});
}

// Two runs in one test process, as two starts of the game: the first ends at the main menu (its screens counted as
// pop-ups open), the second starts the prototype act, which no menu covers. The act counts no pop-up open, so the
// pointer stays hidden over its scene (the first run's menus were still counted, two of them, and the pointer showed).
TEST_F(FrontEndPlayer, ARunAfterOneThatEndedAtTheMenusCountsNoPopUpInItsAct)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    int iAtMenus = -1, iInAct = -1;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    actions.push_back({MainMenuUp, [&](PlayerFrame&) { iAtMenus = VnAdventureGame_TolvarBase::GetOpenPopups(); }});
    PlayerScript toMenus(actions);
    PlayerRun first;
    RunPlayer(data.Path(), std::ref(toMenus), first);
    ASSERT_EQ(toMenus.Done(), actions.size()) << "the walk stopped at action " << toMenus.Done();
    PlayerScript inAct({
        {[](PlayerFrame& f) { return InPrototypeAct(f) && PauseMenu(f).IsLoaded(); },
         [&](PlayerFrame&) { iInAct = VnAdventureGame_TolvarBase::GetOpenPopups(); }},
    });
    PlayerRun second;
    RunPlayer(data.Path(), std::ref(inAct), second, " -episode 0 -act 1");
    EXPECT_EQ(inAct.Done(), 1u);
    // The main menu and its background.
    EXPECT_EQ(iAtMenus, 2);
    EXPECT_EQ(iInAct, 0);
}

// The pause menu opened over a question: the answers step aside, and neither their keys nor their clicks reach them
// until the menu has gone; then they come back and answer. (They stayed drawn over the menu and answered: key 1
// chose the first answer in the paused game, and a click on "Quit game" did too, the first answer's button lying
// beneath it.)
TEST_F(FrontEndPlayer, AQuestionStepsAsideUnderThePauseMenu)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    auto ui = [](PlayerFrame& f) -> const VnAdventureGame_DecisionUi& { return f.fe.GetDecisions().GetUi(); };
    bool bStarted = false, bShownUnderMenu = true, bShownAfter = false;
    int iChosenUnderMenu = -2, iChosen = -1;
    PlayerScript script({
        {[&](PlayerFrame& f) { return InPrototypeAct(f) && PauseMenu(f).IsLoaded(); },
         [&](PlayerFrame& f) {
             VnNodeRef node;
             f.app.FindNodeByName(node, "GateScript");
             VnAdventureGame_DecisionManager& d = f.fe.GetDecisions();
             d.AddOption("ask", "DECISION_ASK", node.Get(), "DecisionAnswerOne");
             d.AddOption("leave", "DECISION_LEAVE", node.Get(), "DecisionAnswerTwo");
             bStarted = d.Start();
         }},
        {[&](PlayerFrame& f) { return ui(f).m_bShown && !ui(f).m_bAnimating && ui(f).IsShown(); },
         Tap(SDL_SCANCODE_ESCAPE)},
        {[&](PlayerFrame& f) { return PauseMenuUp(f); },
         [&](PlayerFrame& f) {
             bShownUnderMenu = ui(f).IsShown();
             f.player.Tap(SDL_SCANCODE_1);
         }},
        {Always, [](PlayerFrame&) {}},
        {Always,
         [&](PlayerFrame& f) {
             iChosenUnderMenu = ui(f).m_iChosen;
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen() && ui(f).IsShown(); },
         [&](PlayerFrame& f) {
             bShownAfter = ui(f).m_bShown != 0;
             f.player.Tap(SDL_SCANCODE_2);
         }},
        {Always, [&](PlayerFrame& f) { iChosen = ui(f).m_iChosen; }},
        {[](PlayerFrame& f) { return !f.fe.GetDecisions().IsStarted(); }, [](PlayerFrame&) {}},
    });
    PlayerRun run;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run, " -episode 0 -act 1");
    EXPECT_EQ(script.Done(), 8u) << "the walk stopped at action " << script.Done();
    EXPECT_TRUE(bStarted);
    EXPECT_FALSE(bShownUnderMenu);
    EXPECT_EQ(iChosenUnderMenu, -1);
    EXPECT_TRUE(bShownAfter);
    EXPECT_EQ(iChosen, 1);
    // The second answer's function was asked of the script node, and the first's never.
    EXPECT_TRUE(capture.Contains("\"DecisionAnswerTwo\"")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("\"DecisionAnswerOne\"")) << capture.GetText();
}

// With a hero under the player's control, the hero's own pause input opens and closes the pause menu (the pause
// manager then leaves Escape alone, so one tap toggles the menu once, not twice).
TEST_F(FrontEndPlayer, TheHeroUnderThePlayersControlPausesAndResumesWithEscape)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    auto hero = [](PlayerFrame& f) { return f.app.GetGameManager().GetControlledActor(); };
    const VnNodeBase* pHero = nullptr;
    const VnNodeBase* pOpenedBy = nullptr;
    bool bHeroReadsPause = false, bClockPaused = false, bClosed = false, bClockRunAgain = false;
    PlayerScript script({
        {[&](PlayerFrame& f) {
             return f.app.IsStartDone() && f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded() && hero(f) &&
                    hero(f)->m_BehaviourMachine.TopId() == 0;
         },
         [&](PlayerFrame& f) {
             bHeroReadsPause = VnAdventureGame_PauseManager::IsControlledActorUnderHumanControl();
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {[&](PlayerFrame& f) { return PauseMenuUp(f); },
         [&](PlayerFrame& f) {
             pHero = hero(f);
             pOpenedBy = f.fe.GetPause().GetActor();
             bClockPaused = f.app.GetGameManager().IsPauseRequested();
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen() && !PauseMenu(f).m_bInTransition; },
         [&](PlayerFrame& f) {
             bClosed = !PauseMenu(f).IsShown();
             bClockRunAgain = !f.app.GetGameManager().IsPauseRequested();
         }},
    });
    PlayerRun run;
    RunPlayer(
        data.Path(), [&](PlayerFrame& f) { return script(f) && script.Done() < 3; }, run, " -episode 1 -act 1");
    EXPECT_EQ(script.Done(), 3u) << "the walk stopped at action " << script.Done();
    EXPECT_TRUE(bHeroReadsPause);
    ASSERT_NE(pHero, nullptr);
    EXPECT_EQ(pOpenedBy, pHero);
    EXPECT_TRUE(bClockPaused);
    EXPECT_TRUE(bClosed);
    EXPECT_TRUE(bClockRunAgain);
}

namespace
{
// The frame an element of the pause menu's package stands at (-1 without the element).
int FrameOf(const char* pcElement)
{
    const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
    return p ? static_cast<int>(p->m_uiCurrentFrame) : -1;
}
// The player's inputs of the test below.
enum PauseInput
{
    NOTHING,
    UP,
    DOWN,
    DOWN_TWICE,              // two taps three frames apart, well within a held direction's repeat delay
    TO_COLLECTIONS_AND_BACK, // Enter on the focused option (collections), then Escape there
    POINTER_TO_MAIN_MENU,    // onto "Main menu" (option 2)
    POINTER_OFF,             // beside every option
    CLOSE_AND_OPEN,          // Escape twice
};
// What the player does, then the option that has the focus and the one the marker shows (the same).
struct PauseRow
{
    const char* pcWhat;
    PauseInput eInput;
    int iOption;
};
const PauseRow kPauseRows[] = {
    {"a new pause", NOTHING, 0},
    {"up at the top", UP, 0},
    {"down", DOWN, 1},
    {"back from the collections screen", TO_COLLECTIONS_AND_BACK, 1},
    {"down after coming back", DOWN, 2},
    {"up", UP, 1},
    {"up", UP, 0},
    {"down", DOWN, 1},
    {"two quick downs", DOWN_TWICE, 3},
    {"pointer onto main menu", POINTER_TO_MAIN_MENU, 2},
    {"pointer off the options", POINTER_OFF, 2},
    {"up after the pointer left", UP, 1},
    {"down", DOWN, 2},
    {"down to the bottom", DOWN, 3},
    {"down at the bottom", DOWN, 3},
    {"closed and opened again", CLOSE_AND_OPEN, 0},
};
} // namespace

// The keyboard player of act 1 (no pad: the screens are in mouse mode): the option the marker stands at is the one
// with the focus, whether the menu has just opened, came back from the collections screen or the pointer moved, and
// the arrows step from it. The marker is read from the screen ("PAUSED\HILITE_STATUS" stands at the option's label,
// frames 0 to 3 for OPT01 to OPT04 in the act's package).
TEST_F(FrontEndPlayer, ThePauseMenusArrowsStepFromTheMarkedOptionWhereverTheFocusCameFrom)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    const auto frameOf = FrameOf;
    const auto& rows = kPauseRows;
    constexpr int kRows = static_cast<int>(std::size(kPauseRows));
    int aiFocus[kRows], aiMarker[kRows], aiPosition[kRows];
    for (int i = 0; i < kRows; ++i) aiFocus[i] = aiMarker[i] = aiPosition[i] = -9;
    int iLastKeyFrame = 0;
    // The menu open and taking keys: the previous step's repeat delay (15 updates) and a press's delay are over.
    auto ready = [&](PlayerFrame& f) {
        return PauseMenuUp(f) && PauseMenu(f).m_fClickDelay <= 0.0f && f.iFrame > iLastKeyFrame + 20 &&
               !VnAdventureGame_Collectables::IsOpen();
    };
    auto tap = [&](PlayerFrame& f, SDL_Scancode e) {
        f.player.Tap(e);
        iLastKeyFrame = f.iFrame;
    };
    std::vector<PlayerScript::Action> actions = {
        {[&](PlayerFrame& f) {
             const VnSgActorNode* pHero = f.app.GetGameManager().GetControlledActor();
             return f.app.IsStartDone() && f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded() && pHero &&
                    pHero->m_BehaviourMachine.TopId() == 0;
         },
         [&](PlayerFrame& f) {
             f.player.MoveTo(1000, 600); // the pointer rests beside the options
             tap(f, SDL_SCANCODE_ESCAPE);
         }},
    };
    for (int i = 0; i < kRows; ++i) {
        const PauseRow& row = rows[i];
        switch (row.eInput) {
        case NOTHING:
            break;
        case UP:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_UP); }});
            break;
        case DOWN:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_DOWN); }});
            break;
        case DOWN_TWICE:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_DOWN); }});
            actions.push_back({[&](PlayerFrame& f) { return f.iFrame >= iLastKeyFrame + 3; },
                               [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_DOWN); }});
            break;
        case TO_COLLECTIONS_AND_BACK:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_RETURN); }});
            actions.push_back({[](PlayerFrame& f) {
                                   return VnAdventureGame_Collectables::IsOpen() &&
                                          !f.fe.GetCollections().m_bTransition;
                               },
                               [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_ESCAPE); }});
            break;
        case POINTER_TO_MAIN_MENU:
            actions.push_back({ready, [&](PlayerFrame& f) {
                                   f.player.MoveTo(250, 256);
                                   iLastKeyFrame = f.iFrame;
                               }});
            break;
        case POINTER_OFF:
            actions.push_back({ready, [&](PlayerFrame& f) {
                                   f.player.MoveTo(1000, 600);
                                   iLastKeyFrame = f.iFrame;
                               }});
            break;
        case CLOSE_AND_OPEN:
            actions.push_back({ready, [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_ESCAPE); }});
            actions.push_back({[&](PlayerFrame& f) { return !PauseMenu(f).IsMenuOpen(); },
                               [&](PlayerFrame& f) { tap(f, SDL_SCANCODE_ESCAPE); }});
            break;
        }
        // Read once the menu takes keys again (the input of the step has been taken by then).
        actions.push_back({ready, [&, i](PlayerFrame& f) {
                               aiFocus[i] = PauseMenu(f).m_iRequestedItem;
                               aiMarker[i] = frameOf("PAUSED\\HILITE_STATUS");
                               aiPosition[i] = frameOf("PAUSED\\HILITE_POS");
                           }});
    }
    PlayerScript script(actions);
    PlayerRun run;
    RunPlayer(
        data.Path(), [&](PlayerFrame& f) { return script(f) && script.Done() < actions.size(); }, run,
        " -episode 1 -act 1");
    EXPECT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(rows[i].pcWhat);
        EXPECT_EQ(aiFocus[i], rows[i].iOption) << "row " << i;
        EXPECT_EQ(aiMarker[i], rows[i].iOption) << "row " << i;
        EXPECT_EQ(aiPosition[i], rows[i].iOption) << "row " << i;
    }
}

// From an act whose window clears to the renderer's grey (the prototype act's), the player leaves for the main menu
// with the keys (Escape, Down twice to "Main menu", Enter, Right to YES, Enter): while the main menu fades in, the
// window clears to black (the menu faded in over the act's grey for about a second).
TEST_F(FrontEndPlayer, FromAnActToTheMainMenuTheMenuFadesInOverBlack)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    auto clearChannel = [](float* pfBrightest) {
        const VnSgWindowNode* pWindow = VnWindowManagerBase::GetInstance()->GetDefaultWindow();
        for (int c = 0; c < 3 && pWindow; ++c) *pfBrightest = std::max(*pfBrightest, pWindow->GetClearColour()[c]);
    };
    float fInAct = 0.0f, fAtMenu = 0.0f;
    int iMenuFrames = 0;
    PlayerScript script({
        {[&](PlayerFrame& f) {
             return f.app.IsStartDone() && f.app.GetGameManager().GetEpisode() == 0 &&
                    f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded();
         },
         [&](PlayerFrame& f) {
             clearChannel(&fInAct);
             f.player.Tap(SDL_SCANCODE_ESCAPE);
         }},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_RETURN)},
        {PopupUp, Tap(SDL_SCANCODE_RIGHT)},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        // Each frame from the main menu's opening until it has run for a second of the UI's time.
        {[&](PlayerFrame& f) {
             if (f.fe.GetCurrentMenuIndex() != VnAdventureGame_MenuManager::MENU_MAIN) return false;
             clearChannel(&fAtMenu);
             return MenuRunning(f.fe, VnAdventureGame_MenuManager::MENU_MAIN) && ++iMenuFrames > 60;
         },
         [](PlayerFrame&) {}},
    });
    PlayerRun run;
    VnTestLogCapture capture;
    RunPlayer(data.Path(), std::ref(script), run, " -episode 0 -act 1");
    ASSERT_EQ(script.Done(), 7u) << "the walk stopped at action " << script.Done() << "\n" << capture.GetText();
    // The act's window cleared to grey: the menu's black is its own.
    EXPECT_GT(fInAct, 0.5f);
    EXPECT_EQ(fAtMenu, 0.0f);
}

// On the way from an act to the main menu (Main menu, YES) the pause menu's background fades the act to black, and
// from there the screen stays black until the menu comes in: the act is not drawn again. (The background cleared
// again in the frame the act ended, while the left act still stood in the scene for the frames the engine settles:
// the yard came back under it for a moment before the black.)
TEST_F(FrontEndPlayer, OnTheWayToTheMainMenuTheActIsNotSeenAgainOnceTheScreenIsBlack)
{
    ASSERT_TRUE(data.Link({"Common", "Prototype", "Episode_1"}));
    // The mean of the sampled channels (0 to 255) of a frame kept.
    const auto brightness = [](VnTestImage& image) {
        double dSum = 0.0;
        int iCount = 0;
        for (uint32_t y = 0; y < image.m_uiHeight; y += 8)
            for (uint32_t x = 0; x < image.m_uiWidth; x += 8, ++iCount) {
                const uint8_t* p = image.At(x, y);
                dSum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return iCount ? dSum / iCount : 0.0;
    };
    bool bLeaving = false;
    std::vector<double> frames;
    PlayerScript script({
        {[&](PlayerFrame& f) {
             return f.app.IsStartDone() && f.app.GetGameManager().GetEpisode() == 0 &&
                    f.fe.GetCurrentMenuIndex() == 0 && PauseMenu(f).IsLoaded();
         },
         Tap(SDL_SCANCODE_ESCAPE)},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_DOWN)},
        {PauseMenuUp, Tap(SDL_SCANCODE_RETURN)},
        {PopupUp, Tap(SDL_SCANCODE_RIGHT)},
        {Always,
         [&](PlayerFrame& f) {
             f.player.Tap(SDL_SCANCODE_RETURN);
             bLeaving = true;
         }},
        {[&](PlayerFrame& f) { return f.fe.GetCurrentMenuIndex() == VnAdventureGame_MenuManager::MENU_MAIN; },
         [&](PlayerFrame&) { bLeaving = false; }},
    });
    PlayerRun run;
    run.bDrawScene = true;
    RunPlayer(
        data.Path(),
        [&](PlayerFrame& f) {
            // The frame drawn after the last step, then this frame's.
            if (run.shots.count("leaving")) {
                frames.push_back(brightness(run.shots["leaving"]));
                run.shots.erase("leaving");
            }
            if (bLeaving) f.shot = "leaving";
            return script(f);
        },
        run, " -episode 0 -act 1");
    ASSERT_EQ(script.Done(), 7u) << "the walk stopped at action " << script.Done();
    ASSERT_GT(frames.size(), 10u);
    // The act as the pause menu begins to go (its grey ground is far above 10), then black (below 1).
    EXPECT_GT(frames.front(), 10.0);
    size_t uiBlack = 0;
    while (uiBlack < frames.size() && frames[uiBlack] >= 1.0) ++uiBlack;
    ASSERT_LT(uiBlack, frames.size()) << "the screen never went black";
    std::string after;
    for (size_t i = uiBlack; i < frames.size(); ++i)
        if (frames[i] >= 2.0) after += std::to_string(i - uiBlack) + ":" + std::to_string(frames[i]) + " ";
    EXPECT_EQ(after, "") << "frames after the first black one (of " << frames.size() - uiBlack << ") brighter than 2";
}
