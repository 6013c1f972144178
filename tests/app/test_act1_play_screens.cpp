// Act 1's screens and things: the collections and the ring opened in the act, the window's hold on the
// pointer, and the crate and the panel once used.
#include "tests/app/act1_play_fixture.h"

// The window holds the pointer (the mouse turns the camera as far as it moves) only while the act is in play with
// no screen over it: not on the menus and the load screen, not while the pause menu, the inventory ring or the
// collections screen is open; it holds it again as each closes.
TEST_F(ActOnePlay, TheWindowHoldsThePointerOnlyWhileNoScreenIsOpenOverTheAct)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    bool bHeldOnTheMenus = false;
    m_play.m_onWalkFrame = [&](Halvix_Application& app) { bHeldOnTheMenus = bHeldOnTheMenus || app.IsPointerHeld(); };
    std::string seen;
    int iStep = 0, iFrames = 0, iKeyFrames = 0;
    // Each step presses a key and waits for the screen it opens or closes.
    struct Step
    {
        const char* pcName;
        SDL_Scancode key;
        std::function<bool()> reached;
    };
    // The program's services are installed once it starts: looked up each time.
    const auto actors = [] { return &VnActorScreens::GetInstance(); };
    const auto ring = [] { return &VnActorInventoryScreen::GetInstance(); };
    const Step steps[] = {
        {"play", SDL_SCANCODE_UNKNOWN, [] { return true; }},
        {"pause", SDL_SCANCODE_ESCAPE, [&] { return actors()->IsPauseMenuOpen(); }},
        {"resumed", SDL_SCANCODE_ESCAPE, [&] { return !actors()->IsPauseMenuOpen(); }},
        {"ring", SDL_SCANCODE_I, [&] { return ring()->IsInventoryOpen(); }},
        {"ring-closed", SDL_SCANCODE_I, [&] { return !ring()->IsInventoryOpen(); }},
        {"collections", SDL_SCANCODE_RETURN, [&] { return actors()->IsCollectionsOpen(); }},
        {"collections-closed", SDL_SCANCODE_ESCAPE, [&] { return !actors()->IsCollectionsOpen(); }},
    };
    Play(data.Path(), LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
        if (!pScript) return true;
        if (iStep >= static_cast<int>(std::size(steps))) return true;
        const Step& step = steps[iStep];
        ++iFrames;
        // A few frames to settle, then the key is pressed every tenth frame (down one frame, up the next)
        // until the screen has opened or closed (three seconds at most); the hold is read two frames later.
        if (iFrames < kSettleFrames) return false;
        if (iKeyFrames == 0 && step.key != SDL_SCANCODE_UNKNOWN) {
            const int iPhase = (iFrames - kSettleFrames) % 10;
            if (iPhase == 1) PressKey(app, SDL_KEYUP, step.key);
            if (!step.reached() && iFrames < kSettleFrames + 90) {
                if (iPhase == 0) PressKey(app, SDL_KEYDOWN, step.key);
                return false;
            }
            if (iPhase == 0) PressKey(app, SDL_KEYUP, step.key);
        }
        if (++iKeyFrames < 3) return false;
        iKeyFrames = 0;
        seen += std::string(seen.empty() ? "" : " ") + step.pcName + ":" +
                (step.reached() ? (app.IsPointerHeld() ? "held" : "free") : "missed");
        ++iStep;
        iFrames = 0;
        return false;
    });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_FALSE(bHeldOnTheMenus);
    EXPECT_EQ(seen, "play:held pause:free resumed:held ring:free ring-closed:held collections:free "
                    "collections-closed:held")
        << capture.GetText();
}

// Opened in the act with Enter (the collections key), the collections screen takes Enter as its own, as it says:
// with nothing highlighted (the held pointer rests on no control), Down brings the highlight to the first set that
// can be chosen, Companions (set 0's tab is the current one), and Enter chooses that set, with the screen open all
// the while (Enter had closed it at once, back to the act); Escape closes it.
TEST_F(ActOnePlay, OnTheCollectionsOpenedInTheActEnterChoosesASetAndEscapeClosesThem)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    // Each phase taps its key (down one frame, up the next) once, then waits for what it brings, at most 4 s.
    struct Phase
    {
        const char* pcName;
        SDL_Scancode key;
    };
    const Phase phases[] = {{"open", SDL_SCANCODE_RETURN},
                            {"step", SDL_SCANCODE_DOWN},
                            {"choose", SDL_SCANCODE_RETURN},
                            {"close", SDL_SCANCODE_ESCAPE}};
    size_t uiPhase = 0;
    int iFrames = 0, iOpenHighlighted = -2, iHighlighted = -1, iChosen = -1;
    bool bClosedWhileChoosing = false;
    std::string reached;
    const auto screen = [] { return VnAdventureGame_Collectables::GetInstance(); };
    const auto settled = [&] {
        return VnAdventureGame_Collectables::IsOpen() && !screen()->m_bTransition && screen()->m_iCardState == 0;
    };
    Play(data.Path(), LeaveTheActAsItIs, [&](Halvix_Application& app) {
        if (!Find(app, "Act1Script:0") || uiPhase == std::size(phases)) return true;
        const Phase& phase = phases[uiPhase];
        ++iFrames;
        if (iFrames < kSettleFrames) return false;
        if (iFrames == kSettleFrames) PressKey(app, SDL_KEYDOWN, phase.key);
        if (iFrames == kSettleFrames + 1) PressKey(app, SDL_KEYUP, phase.key);
        if (iFrames < kSettleFrames + 2) return false;
        if (uiPhase == 2) bClosedWhileChoosing = bClosedWhileChoosing || !VnAdventureGame_Collectables::IsOpen();
        const bool bDone = uiPhase == 3 ? !VnAdventureGame_Collectables::IsOpen()
                                        : settled() && (uiPhase != 2 || iFrames >= kSettleFrames + 30);
        if (!bDone && iFrames < kSettleFrames + 120) return false;
        reached += std::string(reached.empty() ? "" : " ") + phase.pcName + (bDone ? "" : ":missed");
        if (uiPhase == 0 && screen()) iOpenHighlighted = screen()->m_iHighlighted;
        if (uiPhase == 1 && screen()) iHighlighted = screen()->m_iHighlighted;
        if (uiPhase == 2 && screen()) iChosen = screen()->m_iCurrentCategory;
        ++uiPhase;
        iFrames = 0;
        return false;
    });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_EQ(reached, "open step choose close") << capture.GetText();
    EXPECT_EQ(iOpenHighlighted, -1);
    EXPECT_EQ(iHighlighted, 1);
    EXPECT_FALSE(bClosedWhileChoosing);
    EXPECT_EQ(iChosen, 1);
}

// The crate offers its handle until it is taken, and the panel's post its game until the gate is open: then neither
// is Tamsin's focus any more, and no USE prompt stays on them.
TEST_F(ActOnePlay, TheCrateAndThePanelAreNoLongerOfferedOnceUsed)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    std::string seen;
    int iPhase = 0, iFrames = 0;
    // What Tamsin has in focus and whether the HUD shows its prompt ("CrateHandle:0 1"; "- 0" for nothing).
    const auto focus = [&](Halvix_Application& app) {
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        VnNodeBase* pFocus = pHero ? pHero->Perception().GetFocusInteractable() : nullptr;
        VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance();
        return std::string(pFocus ? pFocus->GetNameOrNoName() : "-") + " " +
               std::to_string(pHud ? pHud->GetHud().m_bPromptShown : -1);
    };
    Play(
        data.Path(),
        [&](Halvix_Application& app) {
            // Beside the crate, facing it (1.2 m east of it, looking west).
            if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")))
                pHero->PlaceAt(Facing(-5.3f, 6.0f, -1.0f, 0.0f));
            return true;
        },
        [&](Halvix_Application& app) {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (!pScript || !pHero) return true;
            ++iFrames;
            switch (iPhase) {
            case 0: // the crate offered; Q takes the handle
                if (iFrames < kSettleFrames) return false;
                seen += focus(app);
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
                iPhase = 1;
                iFrames = 0;
                return false;
            case 1: // the handle taken: a few frames on, the crate is offered no more
                if (iFrames == 2) PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
                if (ScriptGlobal(*pScript, "HandleTaken") != "true" && iFrames < 30) return false;
                if (iFrames < 2 + kSettleFrames) return false;
                seen += " | " + ScriptGlobal(*pScript, "HandleTaken") + " " + focus(app);
                // Before the panel's post (1.2 m south of it, facing it).
                pHero->PlaceAt(Facing(2.2f, 14.2f, 0.0f, 1.0f));
                app.GetGameManager().Camera().Reset(1);
                iPhase = 2;
                iFrames = 0;
                return false;
            case 2: // the panel offered; its game won opens the gate
                if (iFrames < kSettleFrames) return false;
                seen += " | " + focus(app);
                pScript->CallScriptFunction("GateOpened", 1);
                iPhase = 3;
                iFrames = 0;
                return false;
            default: // the gate open: the panel is offered no more
                if (iFrames < kSettleFrames) return false;
                seen += " | " + ScriptGlobal(*pScript, "GateOpen") + " " + focus(app);
                return true;
            }
        });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_EQ(seen, "CrateHandle:0 1 | true - 0 | PanelSocket:0 1 | true - 0") << capture.GetText();
}

// The inventory ring opens in an act played a second time in one program run: the act left for the menus, then
// started again. (The first act's ring, destroyed with its hero after the second act's ring had found the ring's
// scene already there, took that scene with it: the second ring never opened.)
TEST_F(ActOnePlay, TheRingOpensInAnActPlayedAgainAfterTheMenus)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    // Frames since the act was asked for (the menus' wait) and since it came in (the presses' count: its load,
    // longer on a loaded machine, is not taken from the three seconds).
    int iPlay = 1, iFrames = 0, iInFrames = 0;
    bool bAtMenus = false;
    std::string seen;
    // The menus and the act come in on the file thread: frames while it has work on its way do not count.
    SettledFrameWait wait(900);
    Play(data.Path(), LeaveTheActAsItIs, [&](Halvix_Application& app) {
        ++iFrames;
        if (bAtMenus) {
            if (app.GetGameManager().GetActLife().IsLeaving() || iFrames < 60) return wait.TooLong(app);
            app.LoadEpisodeAct(1, 1);
            ++iPlay;
            bAtMenus = false;
            iFrames = iInFrames = 0;
            wait.Restart();
            return false;
        }
        if (!ActIsIn(app, 1)) return wait.TooLong(app);
        if (++iInFrames < kSettleFrames) return false;
        // I pressed every tenth frame (down one frame, up the next) until the ring is open, three seconds at most.
        const int iPhase = (iInFrames - kSettleFrames) % 10;
        if (iPhase == 1) PressKey(app, SDL_KEYUP, SDL_SCANCODE_I);
        const bool bOpen = VnActorInventoryScreen::GetInstance().IsInventoryOpen();
        if (!bOpen && iInFrames < kSettleFrames + 90) {
            if (iPhase == 0) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_I);
            return false;
        }
        PressKey(app, SDL_KEYUP, SDL_SCANCODE_I);
        seen += std::string(seen.empty() ? "" : " ") + "play " + std::to_string(iPlay) + (bOpen ? ":open" : ":shut");
        if (iPlay == 2) return true;
        app.GetGameManager().GetActLife().End(0);
        bAtMenus = true;
        iFrames = 0;
        wait.Restart();
        return false;
    });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    EXPECT_TRUE(m_bDone);
    EXPECT_EQ(seen, "play 1:open play 2:open") << capture.GetText();
}
