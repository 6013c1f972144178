// Episode 1, act 3 played headless on Mesa: the program's own start-up with
// its front end, the scripted player of the front-end walk (a new profile that
// has reached act 3, PLAY, act 3 on the episode menu), and then the act: the
// river crossing, checked by the game's state. The Kroval guards the far
// bank; reaching the bridge plays the cut-scene of its arrival (the letterbox
// and its line); the winch's circuit game lowers the bridge (a checkpoint);
// crossing it ends the episode: the credits, the main menu with the end
// pop-up, and the profile's progress and act time; the main menu's
// "Collections" shows the card Q took from the stone. A reference image shows
// the crossing once the cut-scene is over. The program runs the act's first
// step as the act starts; she walks and presses keys as a player, and the
// test calls a few steps as the crossing's volumes would.
#include "tests/app/act3_play_fixture.h"

TEST_F(ActThreePlay, OverTheLoweredBridgePastTheKrovalToTheEpisodeEnd)
{
    VnTestLogCapture capture;
    // The walk to the line ends at the same place each run, so the crossing's picture repeats.
    VnTestActPlay& play = OpenAct(kActThreeWidth, kActThreeHeight, VnTestSteadyAct{3});
    // The scene is drawn from the start of the cut-scene to the picture after it, while the card's pop-up comes in
    // over the paused act, and from the credits on.
    play.m_bDrawScene = false;
    ASSERT_TRUE(play.IsReady());

    std::string stepAfterBegin, objectives, savedGame, cutScene, escapeTitle, winchPopups;
    VnTestImage afterCutScene;
    bool bBridgeAtStart = true, bBridgeLowered = false, bCircuitStarted = false, bEndPopup = false;
    bool bCreditsShown = false, bCreditsRolled = false, bCreditsGone = false, bWinchReached = false;
    bool bCardReached = false, bCardShown = false, bCardCollected = false, bCardOnScreen = false;
    bool bCollectionsByButton = false;
    int iKrovalBehaviour = -1, iMenuAtEnd = -1, iFrames = 0;
    float fRiverMost = 0.0f, fCrossedTo = 0.0f, fCreditsStartY = 0.0f;
    float fKrovalGlow = -1.0f;
    VnVector4 heroAtCredits(0, -100, 0, 1);
    float fWalkedUnderCredits = -1.0f;
    VnTestImage creditsPicture, endPopupPicture;
    std::string endPopupWords, cardPopup;
    VnTestImage cardPicture;
    VnTestWalkUp walk;
    enum
    {
        TO_THE_LINE,
        CUT_SCENE,
        LOOK,
        TO_THE_CARD,
        RIVER,
        TO_THE_WINCH,
        WINCH,
        CROSS,
        CREDITS,
        END
    } phase = TO_THE_LINE;
    float fPhaseStart = 0.0f;
    const uint32_t uiCreditLine = TolvarHash("END_CREDITS\\LINE01");

    WalkInto(
        3,
        [&](Halvix_Application& app) -> bool {
            EXPECT_NE(Find(app, "Act3Level"), nullptr);
            auto* pKroval = VnNodeAs<Corvane_SgKrovalActorNode>(Find(app, "Kroval:0"));
            EXPECT_NE(pKroval, nullptr);
            if (pKroval) iKrovalBehaviour = pKroval->m_BehaviourMachine.TopId();
            bBridgeAtStart = Drawn(app, "Act3_Bridge:0");
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
            EXPECT_NE(pScript, nullptr);
            if (!pScript) return false;
            stepAfterBegin = ScriptGlobal(*pScript, "Act3Step");
            objectives = ObjectiveStates({"REACH_BRIDGE"});
            // She walks up the near bank (W held) over the line at z 16 before the river.
            walk.Begin(app, Facing(0.0f, 0.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 17.0f, 1.0f), 0.5f, 300);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            const float fNow = game.GetPlayTimeRef();
            if (phase == END) {
                // The episode's end: the main menu with the end pop-up once the letterbox has gone.
                if (game.GetAct() != -1 || play.CurrentMenu() != VnAdventureGame_MenuManager::MENU_MAIN) return false;
                VnTestPlayer player(app.GetHWnd()->GetSdlWindow());
                // A place of the 1280 x 720 layout in the window's pixels.
                const auto pointAt = [&player](float fX, float fY) {
                    player.MoveTo(static_cast<int>(fX * kActThreeWidth / 1280.0f),
                                  static_cast<int>(fY * kActThreeHeight / 720.0f));
                };
                VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
                VnAdventureGame_Overlays* pPopups = pOverlays ? &pOverlays->GetOverlays() : nullptr;
                VnAdventureGame_Collectables* pScreen = VnAdventureGame_Collectables::GetInstance();
                if (!pPopups || !pScreen) return true;
                ++iFrames;
                if (iMenuAtEnd < 0) {
                    iMenuAtEnd = play.CurrentMenu();
                    bEndPopup = pPopups->IsTutorialOpen();
                    const CObjectEntry* pLine = ObjectManager::GetInstance().FindObject(uiCreditLine);
                    bCreditsGone = !pLine || !pLine->PassesDrawTest();
                    iFrames = 0;
                }
                // The player clicks the end pop-up's button, then the main menu's "Collections", then the enemies'
                // tab: the current card, the Kroval's, shows its name.
                if (pPopups->IsTutorialOpen()) {
                    const VnAdventureGame_TolvarControl* pButton =
                        pPopups->GetControl(VnAdventureGame_Overlays::BTN_TUTORIAL_2);
                    if (!pButton) return true;
                    // Its picture and words once it has come in and the fade from the credits has gone, before the
                    // click.
                    if (endPopupPicture.m_uiWidth == 0) {
                        if (!SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("POPUP\\POPUP_TUTS")) ||
                            IsDrawn("POPUP\\FADE"))
                            return iFrames > 900;
                        endPopupPicture = Screen(kActThreeWidth, kActThreeHeight);
                        endPopupWords = ShownText("POPUP\\HEADER_TUTORIALS") + " / " + ShownText("POPUP\\STRING_END") +
                                        " / " + ShownText("POPUP\\STRING_BTN02_TUTORIALS");
                    }
                    pointAt(pButton->m_fX, pButton->m_fY);
                    if (iFrames % 20 == 10) player.Click();
                    return iFrames > 900;
                }
                if (!pScreen->IsShown()) {
                    pointAt(257.7f, 499.5f);
                    if (iFrames % 20 == 10) player.Click();
                    return iFrames > 900;
                }
                if (pScreen->m_bTransition) return iFrames > 900;
                bCollectionsByButton = true;
                if (pScreen->m_iCurrentCategory != 3) {
                    pointAt(238.8f, 289.4f);
                    if (iFrames % 20 == 10) player.Click();
                    return iFrames > 900;
                }
                // Once its strings have come in, the name drawn.
                const CTextObject* pName =
                    ObjectManager::GetInstance().FindTextObject(TolvarHash("COLLECTIONS\\STRING_CARDNAME"));
                bCardOnScreen = pName && pName->PassesDrawTest() && pName->GetText() &&
                                std::string(pName->GetText()) == "The Kroval";
                return bCardOnScreen || iFrames > 900;
            }
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
            if (!pScript) return false;
            switch (phase) {
            case TO_THE_LINE:
                // Over the line the volume calls the script: the cut-scene of the Kroval's arrival.
                if (!walk.Step(app) && ScriptGlobal(*pScript, "Act3Step") == "reach_bridge") return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                objectives += " " + ObjectiveStates({"REACH_BRIDGE", "ESCAPE", "LOWER_BRIDGE", "CROSS"});
                play.DrawScene(true);
                phase = CUT_SCENE;
                return false;
            case CUT_SCENE: {
                // While the Kroval says its line, its lip-sync holds the rig's talk channel up: its head lights glow.
                auto* pLight = VnNodeAs<VnSgEntityNode>(Find(app, "VN_ENTITY_LightL_On:0"));
                const float fGlow = pLight ? pLight->m_Colours.ColourMul.w : -1.0f;
                // The Kroval's line has been said once the script is idle again.
                if (pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE) {
                    fKrovalGlow = std::max(fKrovalGlow, fGlow);
                    return false;
                }
                cutScene = ScriptGlobal(*pScript, "CutSceneSeen");
                phase = LOOK;
                fPhaseStart = fNow;
                return false;
            }
            case LOOK: {
                // The letterbox and the line's subtitle have gone 1 s on: the river and the Kroval on the far bank,
                // Tamsin and Odo before the raised bridge.
                if (fNow - fPhaseStart < 1.0f) return false;
                afterCutScene = Screen(kActThreeWidth, kActThreeHeight);
                play.DrawScene(false);
                // The title of the objective given at the line shows at the top, the cut-scene over.
                if (IsDrawn("POPUP\\POPUP_OBJECTIVES"))
                    if (const CTextObject* pTitle =
                            ObjectManager::GetInstance().FindTextObject(TolvarHash("POPUP\\STRING_OBJECTIVES")))
                        escapeTitle = pTitle->GetText() ? pTitle->GetText() : "";
                // On to the river with the bridge up: W held for 2 s from 3 m before the landing.
                walk.Begin(app, Facing(0.0f, 17.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 30.0f, 1.0f), 0.5f, 60);
                phase = RIVER;
                return false;
            }
            case TO_THE_CARD: {
                if (iFrames == 0) {
                    if (!walk.Step(app)) return false;
                    bCardReached = walk.Reached();
                    // Q there: the stone is her focus, and its message goes through the relay to the act's script.
                    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
                }
                if (++iFrames == 3) PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
                // The card is collected: its pop-up shows it (the game paused).
                VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
                const VnAdventureGame_FactOverlays* pFacts = pOverlays ? &pOverlays->GetFacts() : nullptr;
                if (pFacts && pFacts->IsBlocking() && !bCardShown) {
                    bCardShown = true;
                    play.DrawScene(true);
                }
                if (!bCardShown) return iFrames > 120;
                if (pFacts->IsBlocking()) {
                    // Once it has come in: what the player sees of it, then Escape puts the card away.
                    if (cardPopup.empty()) {
                        if (!SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("COLLECTS\\COLLECT_POPUP")))
                            return iFrames > 900;
                        for (const char* pc : {"COLLECTS\\FRAME", "COLLECTS\\CARDS_TITLE", "COLLECTS\\CARDS_DESC",
                                               "COLLECTS\\CARD_IMG", "COLLECTS\\CLOSE_TXT"})
                            cardPopup += IsDrawn(pc) ? "drawn " : "hidden ";
                        cardPopup += ShownText("COLLECTS\\CARDS_TITLE");
                        cardPicture = Screen(kActThreeWidth, kActThreeHeight);
                        play.DrawScene(false);
                    }
                    VnTestPlayer player(app.GetHWnd()->GetSdlWindow());
                    if (iFrames % 10 == 0) player.Tap(SDL_SCANCODE_ESCAPE);
                    return iFrames > 900;
                }
                if (auto* pCollectables = VnAdventureGame_CollectablesManager::GetInstance())
                    bCardCollected = pCollectables->GetCard(3, 0).m_uiCollected != 0;
                // The winch's post (2.2, 0, 18): from 3 m south of it she walks up to it and presses Q.
                walk.Begin(app, Facing(2.2f, 15.0f, 0.0f, 1.0f), VnVector4(2.2f, 0.0f, 18.0f, 1.0f), 1.3f);
                phase = TO_THE_WINCH;
                iFrames = 0;
                return false;
            }
            case RIVER: {
                fRiverMost = std::max(fRiverMost, Place(app, "HeroBody:0").z);
                if (!walk.Step(app)) return false;
                // The stone on the near bank (-4, 0, 8): from 3 m east of it she walks up to it.
                walk.Begin(app, Facing(-1.0f, 8.0f, -1.0f, 0.0f), VnVector4(-4.0f, 0.0f, 8.0f, 1.0f), 1.3f);
                phase = TO_THE_CARD;
                iFrames = 0;
                return false;
            }
            case TO_THE_WINCH:
                if (!PressQOnArrival(app, walk, iFrames, [&] { bWinchReached = walk.Reached(); })) return false;
                phase = WINCH;
                fPhaseStart = fNow;
                return false;
            case WINCH: {
                // The game's intro (its rule) and its result come up as pop-ups: read, then OK.
                if (AnswerPopUp(&winchPopups)) return false;
                WinMiniGame(Halvix_MiniCircuit::kKind, bCircuitStarted);
                if (ScriptGlobal(*pScript, "BridgeDown") != "true") return fNow - fPhaseStart > 30.0f;
                bBridgeLowered = Drawn(app, "Act3_Bridge:0");
                objectives += " " + ObjectiveStates({"LOWER_BRIDGE"});
                savedGame =
                    VnTestReadWholeFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml");
                // Over the lowered bridge to the far bank: the line at z 28 there ends the episode.
                walk.Begin(app, Facing(0.0f, 17.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 29.0f, 1.0f), 0.5f, 300);
                phase = CROSS;
                fPhaseStart = fNow;
                return false;
            }
            case CROSS: {
                fCrossedTo = std::max(fCrossedTo, Place(app, "HeroBody:0").z);
                const CObjectEntry* pLine = ObjectManager::GetInstance().FindObject(uiCreditLine);
                if (!pLine || !pLine->PassesDrawTest()) return walk.Step(app) && fNow - fPhaseStart > 30.0f;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                // The credits roll: their first line shows and rises. The act has been played for 138.25 s, and the
                // credits' 12 s pass four times as fast.
                bCreditsShown = true;
                objectives += " " + ObjectiveStates({"CROSS", "ESCAPE"});
                game.GetPlayTimeRef() = 138.25f;
                VnClockManager::GetInstance()->SetTimeScale(4.0f);
                float fX = 0.0f;
                pLine->GetScreenPosition(fX, fCreditsStartY);
                phase = CREDITS;
                play.DrawScene(true);
                iFrames = 0;
                return false;
            }
            case CREDITS: {
                const CObjectEntry* pLine = ObjectManager::GetInstance().FindObject(uiCreditLine);
                if (pLine && pLine->PassesDrawTest() && ++iFrames == 10) {
                    float fX = 0.0f, fY = 0.0f;
                    pLine->GetScreenPosition(fX, fY);
                    bCreditsRolled = fY < fCreditsStartY - 10.0f;
                }
                // The player holds W under the credits: she stays where she is, and the credits roll over black.
                if (iFrames == 1) heroAtCredits = Place(app, "HeroBody:0");
                if (iFrames >= 1 && iFrames < 30) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                if (iFrames == 30) {
                    PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                    fWalkedUnderCredits = LevelDistance(Place(app, "HeroBody:0"), heroAtCredits);
                    creditsPicture = Screen(kActThreeWidth, kActThreeHeight);
                }
                if (game.GetAct() == 3) return false;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                phase = END;
                iFrames = 0;
                return false;
            }
            default:
                return false;
            }
        });

    ASSERT_TRUE(play.m_bReachedAct) << "act 3 did not load\n" << capture.GetText();
    EXPECT_EQ(stepAfterBegin, "reach_bridge");
    EXPECT_EQ(iKrovalBehaviour, static_cast<int>(BEHAVIOUR_GUARD));
    EXPECT_FALSE(bBridgeAtStart) << "the bridge is up (not drawn) until the winch lowers it";
    EXPECT_EQ(cutScene, "true");
    // (The letterbox took the title down as it came, and it never showed.)
    EXPECT_EQ(escapeTitle, "Escape across the river");
    ASSERT_NE(afterCutScene.m_uiWidth, 0u);
    CheckReference("act3_after_cut_scene", afterCutScene);
    EXPECT_FLOAT_EQ(fKrovalGlow, 1.0f) << "the Kroval's head lights did not glow while it spoke";
    EXPECT_FALSE(capture.Contains("no lip-sync data")) << capture.GetText();
    ExpectActorsAnimate(capture);
    // Q at the stone picked up the Kroval's card ("ENEMY_01", the enemies' first): its pop-up showed, and the
    // collections hold it.
    EXPECT_TRUE(bCardReached) << "she did not come within 1.3 m of the card's stone";
    EXPECT_TRUE(bCardShown) << "no card pop-up\n" << capture.GetText();
    // The card's pop-up is seen: its frame, the card's name, words and picture, and its close button's caption.
    EXPECT_EQ(cardPopup, "drawn drawn drawn drawn drawn The Kroval");
    ASSERT_NE(cardPicture.m_uiWidth, 0u);
    CheckReference("card_popup", cardPicture);
    EXPECT_TRUE(bCardCollected);
    // With the bridge up the river held her: W held from z 17, she stopped before the landing's gap at z 19.6
    // (her middle a capsule's radius short of it); she walked through the water to the far bank before.
    EXPECT_GT(fRiverMost, 18.5f);
    EXPECT_LT(fRiverMost, 19.6f);
    EXPECT_TRUE(bWinchReached) << "she did not come within 1.3 m of the winch's post";
    EXPECT_TRUE(bCircuitStarted) << "Q before the winch's post did not start the circuit game";
    // The circuit game's intro pop-up gave its rule under its title; its result pop-up said it was done.
    EXPECT_EQ(winchPopups, "[Wire the winch][Done]");
    EXPECT_TRUE(bBridgeLowered);
    // Over the lowered bridge to the far bank's line at z 28.
    EXPECT_GT(fCrossedTo, 28.0f);
    EXPECT_TRUE(bCreditsShown) << "the credits did not show as the episode ended";
    EXPECT_TRUE(bCreditsRolled) << "the credits did not roll up the screen";
    EXPECT_TRUE(bCreditsGone);
    // Objective states (2 active, 3 complete): REACH_BRIDGE active, then complete with ESCAPE and its two parts
    // active; LOWER_BRIDGE complete at the winch; CROSS and ESCAPE complete on the far bank.
    EXPECT_EQ(objectives, "2 3 2 2 2 3 3 3");
    EXPECT_NE(savedGame.find("LOWER_BRIDGE"), std::string::npos) << savedGame;
    EXPECT_NE(savedGame.find("<act>3</act>"), std::string::npos) << savedGame;
    EXPECT_TRUE(play.m_bDone) << "the episode's end did not come to the main menu\n" << capture.GetText();
    EXPECT_EQ(iMenuAtEnd, static_cast<int>(VnAdventureGame_MenuManager::MENU_MAIN));
    EXPECT_TRUE(bEndPopup) << "the end pop-up is not open over the main menu";
    // Under the credits W moved her not at all, and the credits rolled over black; the end pop-up has its title,
    // its words and a labelled button.
    EXPECT_GE(fWalkedUnderCredits, 0.0f);
    EXPECT_LT(fWalkedUnderCredits, 0.02f);
    EXPECT_EQ(endPopupWords, "The end of the episode / Episode complete / OK");
    ASSERT_NE(creditsPicture.m_uiWidth, 0u);
    CheckReference("episode_credits", creditsPicture);
    ASSERT_NE(endPopupPicture.m_uiWidth, 0u);
    CheckReference("episode_end_popup", endPopupPicture);
    // 138.25 s of the act and the credits' 12 s (whole seconds).
    const std::string profile = VnTestReadWholeFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml");
    EXPECT_EQ(ProfileValue(profile, "ACT_3_TIME"), "150") << profile;
    EXPECT_EQ(ProfileValue(profile, "ACT_3"), "150") << profile;
    // The profile keeps the card past the episode's end; the main menu's "Collections" opened the collections
    // screen, and at the enemies' tab it shows the card collected.
    EXPECT_NE(profile.find("ENEMY_01"), std::string::npos) << profile;
    EXPECT_TRUE(bCollectionsByButton) << "the main menu's Collections button did not open the collections screen";
    EXPECT_TRUE(bCardOnScreen) << "the collections screen at the end does not show the Kroval's card";
}

// The episode in one program run from act 1's last checkpoint (the gate open) to its end, the engine heap taken
// once each act has settled and at the main menu after the end (the figures are recorded as the test's
// properties heap_act1, heap_act2, heap_act3 and heap_menu: --gtest_output=xml shows them). Each act's workspace
// goes when the next act's load starts, and act 3's at the menus. Act 2's level kept whole beside act 3's would
// add a whole level to act 3's heap: so act 3's heap is at most act 2's plus 512 kB (the two levels' own sizes
// differ by less); at the menus act 3's level is gone, the heap at least 256 kB below act 3's; and the whole
// episode leaves less than 1.5 MB behind over act 1 (the vertex holders the drawing of both acts' particles
// grew, and compiled shaders stay as caches). Each reading has the loader thread give back the blocks it freed
// first: how many it keeps cached depends on what it loaded last, not on what the program holds.
TEST_F(ActThreePlay, FromActOnesCheckpointToTheEpisodeEndEachActsHeapIsGivenBack)
{
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "built on the system's allocator";
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Episode_1"});
    ASSERT_TRUE(data.IsReady());
    VnTestLogCapture capture;
    VnTestActPlay play(kActThreeWidth, kActThreeHeight);
    ASSERT_TRUE(play.m_bHomeReady);
    uint32_t auiHeap[3] = {0, 0, 0}, uiHeapAct1 = 0;
    int iAct = 1, iSettled = 0;
    uint32_t uiStarts = 0;
    play.Run(
        data.Path(), 1,
        [&](Halvix_Application& app) -> bool {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            EXPECT_NE(pScript, nullptr);
            if (!pScript) return false;
            uiHeapAct1 = VnTestEngineHeap(app).m_uiBytesInUse;
            // The gate opened (its checkpoint), and the hero leaves the yard.
            pScript->CallScriptFunction("GateOpened", 1);
            pScript->CallScriptFunction("FinishAct", 1);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            if (iAct == 4) {
                if (game.GetAct() != -1 || play.CurrentMenu() != VnAdventureGame_MenuManager::MENU_MAIN) return false;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                if (++iSettled < 10) return false;
                auiHeap[2] = VnTestEngineHeap(app).m_uiBytesInUse;
                return true;
            }
            // The next act in and settled: its script idle after its first step, ten frames on.
            const int iNext = iAct + 1;
            char acScript[32];
            std::snprintf(acScript, sizeof(acScript), "Act%dScript:0", iNext);
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, acScript));
            if (app.GetAct() != iNext || !app.IsStartDone() || !pScript || game.GetActLife().GetLoadState() != 0 ||
                game.GetActLife().GetLevelStarts() == uiStarts ||
                pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE)
                return false;
            if (++iSettled < 10) return false;
            iSettled = 0;
            auiHeap[iNext - 2] = VnTestEngineHeap(app).m_uiBytesInUse;
            uiStarts = game.GetActLife().GetLevelStarts();
            iAct = iNext;
            if (iAct == 2) {
                pScript->CallScriptFunction("LockHacked", 1);
            } else {
                pScript->CallScriptFunction("BridgeLowered", 1);
                iAct = 4;
            }
            pScript->CallScriptFunction(iAct == 4 ? "CrossBridge" : "FinishAct", 1);
            // The closing credits' 12 s pass four times as fast.
            if (iAct == 4) VnClockManager::GetInstance()->SetTimeScale(4.0f);
            return false;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    EXPECT_TRUE(play.m_bDone) << "the episode did not end at the main menu\n" << capture.GetText();
    ::testing::Test::RecordProperty("heap_act2", std::to_string(auiHeap[0]));
    ::testing::Test::RecordProperty("heap_act3", std::to_string(auiHeap[1]));
    ::testing::Test::RecordProperty("heap_menu", std::to_string(auiHeap[2]));
    ::testing::Test::RecordProperty("heap_act1", std::to_string(uiHeapAct1));
    ASSERT_GT(auiHeap[0], 0u);
    ASSERT_GT(uiHeapAct1, 0u);
    // Act 2's level kept alive beside act 3's would show as a whole level more; the two levels' own sizes differ by
    // less than the 512 kB allowed as their content changes.
    EXPECT_LE(auiHeap[1], auiHeap[0] + 512u * 1024u) << "act 3's heap " << auiHeap[1] << " B, act 2's " << auiHeap[0];
    EXPECT_LE(auiHeap[2] + 256u * 1024u, auiHeap[1])
        << "the menu's heap " << auiHeap[2] << " B, act 3's " << auiHeap[1];
    EXPECT_LT(auiHeap[2], uiHeapAct1 + 1536u * 1024u)
        << "the menu's heap " << auiHeap[2] << " B, act 1's " << uiHeapAct1;
}

// The winch's post (2.2, 0, 18) is 2 m past the line at z 16, and Q reaches 2.5 m: a player who goes straight to it
// wires the winch from the line's near side, and the bridge comes down before she has passed the line. Passing it
// after that still plays the Kroval's arrival, once, and gives the crossing's objective with the bridge's part done;
// the far bank then ends the act as before.
TEST_F(ActThreePlay, TheWinchWiredBeforeTheLineStillGivesTheArrivalAndTheCrossing)
{
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kActThreeWidth, kActThreeHeight, VnTestSteadyAct{3});
    ASSERT_TRUE(play.IsReady());

    std::string stepAtPost, winchPopups, atWinch, afterLine, cutScene, stepAfterLine, stepAtFarBank;
    float fHeroZAtPost = 100.0f;
    bool bCircuitStarted = false;
    int iFrames = 0;
    float fPhaseStart = 0.0f;
    VnTestWalkUp walk;
    enum
    {
        TO_THE_POST,
        WINCH,
        OVER_THE_LINE,
        CUT_SCENE,
        CROSS
    } phase = TO_THE_POST;

    WalkInto(
        3,
        [&](Halvix_Application& app) -> bool {
            // From 5 m south of the post she walks up to 2.3 m of it: she stops before the line.
            walk.Begin(app, Facing(2.2f, 13.0f, 0.0f, 1.0f), VnVector4(2.2f, 0.0f, 18.0f, 1.0f), 2.3f);
            return true;
        },
        [&](Halvix_Application& app) {
            const float fNow = app.GetGameManager().GetPlayTimeRef();
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
            if (!pScript) return false;
            switch (phase) {
            case TO_THE_POST:
                if (!PressQOnArrival(app, walk, iFrames, [&] {
                        fHeroZAtPost = Place(app, "HeroBody:0").z;
                        stepAtPost = ScriptGlobal(*pScript, "Act3Step");
                    }))
                    return false;
                phase = WINCH;
                fPhaseStart = fNow;
                return false;
            case WINCH:
                if (AnswerPopUp(&winchPopups)) return false;
                WinMiniGame(Halvix_MiniCircuit::kKind, bCircuitStarted);
                if (ScriptGlobal(*pScript, "BridgeDown") != "true") return fNow - fPhaseStart > 30.0f;
                atWinch = ObjectiveStates({"REACH_BRIDGE", "ESCAPE", "LOWER_BRIDGE", "CROSS"});
                // On north over the line, 3 m before it to 1 m past it.
                walk.Begin(app, Facing(0.0f, 13.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 17.0f, 1.0f), 0.5f, 300);
                phase = OVER_THE_LINE;
                fPhaseStart = fNow;
                return false;
            case OVER_THE_LINE:
                // The result's pop-up may still be closing as she sets off.
                AnswerPopUp(&winchPopups);
                if (!walk.Step(app)) return false;
                phase = CUT_SCENE;
                fPhaseStart = fNow;
                return false;
            case CUT_SCENE:
                // The arrival's line has been said once the script is idle again (5 s at most).
                if (pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE && fNow - fPhaseStart < 5.0f) return false;
                afterLine = ObjectiveStates({"REACH_BRIDGE", "ESCAPE", "LOWER_BRIDGE", "CROSS"});
                cutScene = ScriptGlobal(*pScript, "CutSceneSeen");
                stepAfterLine = ScriptGlobal(*pScript, "Act3Step");
                // Over the lowered bridge to the far bank's line at z 28.
                walk.Begin(app, Facing(0.0f, 17.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 29.0f, 1.0f), 0.5f, 300);
                phase = CROSS;
                fPhaseStart = fNow;
                return false;
            case CROSS:
                if (ScriptGlobal(*pScript, "Act3Step") != "done") return walk.Step(app) && fNow - fPhaseStart > 30.0f;
                stepAtFarBank = "done " + ObjectiveStates({"CROSS", "ESCAPE"});
                return true;
            }
            return false;
        });

    ASSERT_TRUE(play.m_bReachedAct) << "act 3 did not load\n" << capture.GetText();
    // Q came before the line: she stood short of z 16 and the act had not yet reached the bridge.
    EXPECT_LT(fHeroZAtPost, 16.0f);
    EXPECT_EQ(stepAtPost, "reach_bridge");
    EXPECT_TRUE(bCircuitStarted) << "Q short of the line did not start the circuit game\n" << capture.GetText();
    EXPECT_EQ(winchPopups, "[Wire the winch][Done]");
    // Objective states (-1 not given, 2 active, 3 complete) for REACH_BRIDGE, ESCAPE, LOWER_BRIDGE and CROSS: with
    // the bridge down only the first was given; past the line it is complete, ESCAPE active with the bridge's part
    // complete and the crossing's active; the far bank completes the crossing and ESCAPE.
    EXPECT_EQ(atWinch, "2 -1 -1 -1");
    EXPECT_EQ(cutScene, "true") << "passing the line after the winch did not play the Kroval's arrival";
    EXPECT_EQ(afterLine, "3 2 3 2");
    EXPECT_EQ(stepAfterLine, "cross");
    EXPECT_EQ(stepAtFarBank, "done 3 3");
}

// From the end of the credits to the main menu the screen stays black: the act's end lets the crossing's level go a
// few frames after the credits, and in those frames the crossing (the river, the Kroval, Tamsin mid-stride) came
// back on the screen before the menu. Every frame drawn from the credits' last to the menus has fewer than 100 pixels
// brighter than 60 in any channel (the pointer's arrow, 10 x 16 pixels at most, may show; the crossing lit some
// 140000 of the 230400); then the main menu fades in and the fade goes.
TEST_F(ActThreePlay, FromTheCreditsToTheMainMenuTheCrossingDoesNotShowAgain)
{
    VnTestLogCapture capture;
    VnTestSceneProgram program(kActThreeWidth, kActThreeHeight, "3", 1);
    ASSERT_TRUE(program.StartPlaying(60));
    Halvix_Application& app = program.App();
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act3Script:0"));
    ASSERT_NE(pScript, nullptr);
    ASSERT_TRUE(pScript->CallScriptFunction("BridgeLowered", 1));
    program.Frames(30);
    ASSERT_TRUE(pScript->CallScriptFunction("CrossBridge", 1));
    const uint32_t uiCredits = TolvarHash("END_CREDITS\\ALLCREDITS");
    const auto creditsShown = [uiCredits] {
        const CObjectEntry* p = ObjectManager::GetInstance().FindObject(uiCredits);
        return p && p->PassesDrawTest();
    };
    ASSERT_TRUE(VnTestTickUntil(app, creditsShown, std::chrono::seconds(30))) << capture.GetText();
    // The credits' 12 s pass four times as fast.
    VnClockManager::GetInstance()->SetTimeScale(4.0f);
    ASSERT_TRUE(VnTestTickUntil(
        app, [&] { return !creditsShown(); }, std::chrono::seconds(60)));
    VnClockManager::GetInstance()->SetTimeScale(1.0f);

    int iLeavingFrames = 0;
    uint32_t uiBrightest = 0;
    std::string brightAt;
    for (int i = 0; i < 300 && app.GetGameManager().GetAct() != -1; ++i) {
        const VnTestImage picture = program.DrawnFramesThenReadBack(1);
        if (app.GetGameManager().GetAct() == -1) break;
        ++iLeavingFrames;
        uint32_t uiBright = 0;
        for (uint32_t y = 0; y < picture.m_uiHeight; ++y)
            for (uint32_t x = 0; x < picture.m_uiWidth; ++x) {
                const uint8_t* p = picture.At(x, y);
                if (p[0] > 60 || p[1] > 60 || p[2] > 60) ++uiBright;
            }
        if (uiBright > uiBrightest) {
            uiBrightest = uiBright;
            brightAt = "frame " + std::to_string(i);
        }
    }
    // The act is left over a few frames (the engine's settling), each of them read.
    EXPECT_GE(iLeavingFrames, 3);
    EXPECT_LT(uiBrightest, 100u) << "the crossing showed again after the credits (" << brightAt << ")";
    // At the main menu the fade plays away once the menus' packages are in: however long the file thread takes on a
    // busy machine, the fade goes (90 frames were not always enough for the load).
    EXPECT_TRUE(VnTestTickUntil(
        app, [] { return !IsDrawn("POPUP\\FADE"); }, std::chrono::seconds(60)))
        << "the fade stayed over the main menu";
    EXPECT_EQ(app.GetGameManager().GetAct(), -1);
}
