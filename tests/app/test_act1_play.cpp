// Episode 1, act 1 played headless on Mesa: the program's own start-up with
// its front end, the scripted player of the front-end walk (a new profile,
// PLAY on episode 1, act 1), and then the act: the mill yard's level, its two
// figures and the act's script, checked by the game's state; the act's end
// leads to act 2. The program runs the act's first step as the act starts;
// the test calls the later steps, as the yard's volumes would, and presses Q at the crate and the panel.
// The gate, the screens and things met in the act have files of their own.
#include "tests/app/act1_play_fixture.h"

TEST_F(ActOnePlay, FromThePlayTileThroughTheMillYardToActTwo)
{
    m_play.m_bDrawScene = true;
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    VnTestImage firstFrame;
    std::string stepAfterBegin, gateAfterOpening, stepAfterOpening, handleAfterCrate, objectives, savedGame;
    bool bGateHidden = false, bDying = false, bReloaded = false;
    uint32_t uiStartsAtDeath = 0;
    int iFadeCentre = -1;
    int iFadeDoneFrames = 0;
    std::string afterReload, odoAfterReload, carried, carriedAfterReload, panelTries, ruleAgain;
    int ringOwner = -1, ringStep = 0, iFramesAfterUse = 0, iCrateFrames = 0, iPanelFrames = 0;
    bool bCrateDone = false, bPanelUpByKey = false, bNotFoundBeforeAct = true;
    bool bRingPaused = false, bUsingHandle = false, bRingReleased = false, bPanelUp = false;
    VnTestImage ringFrame;
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            bNotFoundBeforeAct = capture.Contains("object not found");
            // The level: the scene, the gate and the camera of Act1Level.vpc.
            EXPECT_NE(Find(app, "Act1Level"), nullptr);
            EXPECT_NE(Find(app, "Act1_Gate"), nullptr);
            // The figures where the act puts them: Tamsin at the yard's south end, Odo 1.2 m to her left and
            // 0.8 m behind; each actor with its rig and animation controller.
            const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
            auto* pHeroBody = VnNodeAs<VnSgTransformNode>(Find(app, "HeroBody:0"));
            auto* pOdoBody = VnNodeAs<VnSgTransformNode>(Find(app, "CompanionBody:0"));
            EXPECT_TRUE(pHeroBody && pOdoBody);
            if (!pHeroBody || !pOdoBody) return false;
            const VnMatrix44& hero = pHeroBody->GetWorldMatrix(uiBuffer);
            const VnMatrix44& odo = pOdoBody->GetWorldMatrix(uiBuffer);
            EXPECT_LT(Distance(hero, 0.0f, 0.0f, 0.0f), 1e-4f)
                << hero.vTran.x << " " << hero.vTran.y << " " << hero.vTran.z;
            EXPECT_LT(Distance(odo, 1.2f, 0.0f, -0.8f), 1e-4f)
                << odo.vTran.x << " " << odo.vTran.y << " " << odo.vTran.z;
            for (const char* pcActor : {"Hero:0", "Companion:0"}) {
                SCOPED_TRACE(pcActor);
                auto* pActor = VnNodeAs<VnSgActorNode>(Find(app, pcActor));
                EXPECT_NE(pActor, nullptr);
                if (!pActor) continue;
                EXPECT_NE(pActor->GetAnimator(), nullptr);
                EXPECT_NE(pActor->GetAnimController(), nullptr);
            }
            // Root motion: the rig's channel 1 is the distance locator and the ground channel follows it.
            for (const char* pcRig : {"HeroRig", "CompanionRig"}) {
                SCOPED_TRACE(pcRig);
                auto* pRig = VnNodeAs<VnDefAnimatorNode>(Find(app, pcRig));
                EXPECT_NE(pRig, nullptr);
                if (!pRig) continue;
                EXPECT_EQ(pRig->GetDistanceChannel(), 1);
                EXPECT_EQ(pRig->GetGroundChannel(), 2);
            }
            EXPECT_NE(Find(app, "Hero_Move"), nullptr);
            // The yard's navigation floor is in the physics world: both figures stand on it, gravity on, held
            // at y = 0 by their ground rays (above: still where the act put them).
            VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
            // The yard's floor and the closed gate.
            EXPECT_TRUE(pPhysics && pPhysics->GetStaticBodies().size() == 2u);
            for (const char* pcActor : {"Hero:0", "Companion:0"}) {
                SCOPED_TRACE(pcActor);
                auto* pActor = VnNodeAs<VnSgActorNode>(Find(app, pcActor));
                if (!pActor) continue;
                const VnDefActorNode* pDefinition = pActor->GetActorDefinition();
                EXPECT_TRUE(pDefinition && pDefinition->GravityEnabled);
                const VnCollisionTriangle* pFloor = pActor->m_Physics.m_current.m_pFloorTriangle;
                EXPECT_TRUE(pActor->m_Physics.m_current.m_bGroundHit);
                EXPECT_TRUE(pFloor && VnNodeAs<VnResNavMesh>(pFloor->owner));
            }
            EXPECT_NE(Find(app, "Companion_Move"), nullptr);

            // The first frame of the act, as the player sees it.
            VnTestBackBuffer texture(kPlayWidth, kPlayHeight);
            VnScreenshots screenshots;
            if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1)
                firstFrame = texture.m_image;

            // The act's script: the program ran its chunk and the act's first step as the act started.
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            EXPECT_NE(pScript, nullptr);
            if (!pScript) return false;
            stepAfterBegin = ScriptGlobal(*pScript, "Act1Step");
            objectives += std::to_string(ObjectiveState("FIND_GATE")) + " ";
            // The hero crosses the line before the gate: found; the gate to open is given.
            pScript->CallScriptFunction("ReachGate", 1);
            for (const char* pcId : {"FIND_GATE", "OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"})
                objectives += std::to_string(ObjectiveState(pcId)) + " ";
            // Tamsin beside the crate, facing it (1.2 m east of it, looking west), and Q: the crate's interactable
            // is her focus, and its message goes through the relay on it to the act's script.
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            EXPECT_NE(pHero, nullptr);
            if (!pHero) return false;
            pHero->PlaceAt(Facing(-5.3f, 6.0f, -1.0f, 0.0f));
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            if (pScript && !bCrateDone) {
                // Q was pressed beside the crate: the handle is taken within a few frames.
                if (ScriptGlobal(*pScript, "HandleTaken") != "true" && ++iCrateFrames < 30) return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
                bCrateDone = true;
                handleAfterCrate = ScriptGlobal(*pScript, "HandleTaken");
                // The handle is in Tamsin's ring (hers: the first owner), one slot of four.
                if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")))
                    if (auto* pRing = dynamic_cast<VnAdventureGame_Inventory*>(pHero->GetInventory())) {
                        ringOwner = pRing->GetOwnerIndex();
                        for (int i = 0; i < VnAdventureGame_Inventory::SLOT_COUNT; ++i)
                            carried += pRing->GetItems().GetSlot(i).m_uiUsed
                                           ? pRing->GetItems().GetSlot(i).m_id.GetCStr()
                                           : "-";
                    }
                objectives += std::to_string(ObjectiveState("FIND_HANDLE")) + " ";
                // Leaving before the gate opens does nothing.
                pScript->CallScriptFunction("FinishAct", 1);
                EXPECT_EQ(app.GetAct(), 1);
                // A try at the panel since the crate's checkpoint (not saved), then the hero dies: the checkpoint is
                // loaded again once the death's fade has run.
                SetScriptGlobal(*pScript, "PanelTries", 7);
                uiStartsAtDeath = app.GetGameManager().GetActLife().GetLevelStarts();
                app.GetGameManager().GetActLife().Die();
                bDying = app.GetGameManager().GetActLife().IsDying();
                // The game's clock runs four times as fast until the reload: the death's 5 s pass in fewer frames.
                VnClockManager::GetInstance()->SetTimeScale(4.0f);
                return false;
            }
            if (ringStep == 4 || !pScript) return app.GetEpisode() == 1 && app.GetAct() == 2 && app.IsStartDone();
            // The death fades the screen to black before the reload. The picture is read a frame after the
            // fade has finished: the frame drawn as it finishes may show its last step but one.
            const bool bFadeDone = game.GetActLife().IsDying() && iFadeCentre < 0 &&
                                   SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash("POPUP\\FADE"));
            iFadeDoneFrames = bFadeDone ? iFadeDoneFrames + 1 : 0;
            if (iFadeDoneFrames == 2) {
                VnTestBackBuffer texture(kPlayWidth, kPlayHeight);
                VnScreenshots screenshots;
                if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1) {
                    const uint8_t* p = texture.m_image.At(kPlayWidth / 2, kPlayHeight / 2);
                    iFadeCentre = p[0] + p[1] + p[2];
                }
            }
            if (!bReloaded && (game.GetActLife().IsDying() || !LevelRestarted(app, uiStartsAtDeath) ||
                               pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE))
                return false;
            if (!bReloaded) {
                bReloaded = true;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                afterReload = ScriptGlobal(*pScript, "Act1Step") + " " + ScriptGlobal(*pScript, "HandleTaken") + " " +
                              ScriptGlobal(*pScript, "PanelTries");
                for (const char* pcId : {"FIND_GATE", "OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"})
                    afterReload += " " + std::to_string(ObjectiveState(pcId));
            }
            // Then, a frame at a time: at the panel Tamsin opens her ring and chooses the handle, whose use message
            // starts the panel game; the game won opens the gate and the act ends.
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            auto* pRing = pHero ? dynamic_cast<VnAdventureGame_Inventory*>(pHero->GetInventory()) : nullptr;
            VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
            if (ringStep == 0) {
                if (!pRing || !pInventory) return true;
                if (!pRing->IsLoaded()) return false;
                // The reloaded checkpoint put the handle back in her ring.
                for (int i = 0; i < VnAdventureGame_Inventory::SLOT_COUNT; ++i)
                    carriedAfterReload +=
                        pRing->GetItems().GetSlot(i).m_uiUsed ? pRing->GetItems().GetSlot(i).m_id.GetCStr() : "-";
                // Tamsin before the panel's post (1.2 m south of it, facing it): the panel is her focus, and I
                // opens her ring with the panel for its target.
                pHero->PlaceAt(Facing(2.2f, 14.2f, 0.0f, 1.0f));
                // The view is put behind her at once, so the ring's picture does not depend on how far the camera
                // had come after her in frames of whatever length.
                game.Camera().Reset(1);
                ringStep = 6;
                return false;
            }
            if (ringStep == 6) {
                if (++iPanelFrames == 3) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_I);
                if (!game.IsPauseRequested() && iPanelFrames < 30) return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_I);
                bRingPaused = game.IsPauseRequested();
                iPanelFrames = 0;
                ringStep = 1;
                return false;
            }
            if (ringStep == 1) {
                if (!pRing->IsShown() || pRing->m_bTransition) return false;
                VnTestBackBuffer texture(kPlayWidth, kPlayHeight);
                VnScreenshots screenshots;
                if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1)
                    ringFrame = texture.m_image;
                pRing->ChooseItem(0);
                bUsingHandle = pRing->GetItems().IsUsing("GATE_HANDLE");
                ringStep = 2;
                return false;
            }
            if (ringStep == 2) {
                if (pRing->IsShown() || ScriptGlobal(*pScript, "PanelTries") == "0") return false;
                // A few frames more: a second use message would have come by now.
                if (++iFramesAfterUse < kSettleFrames) return false;
                panelTries = ScriptGlobal(*pScript, "PanelTries");
                VnAdventureGame_MiniGameManager* pMiniGames = VnAdventureGame_MiniGameManager::GetInstance();
                bPanelUp = pMiniGames && pMiniGames->GetActiveGame() != nullptr;
                // The panel game is put away (its own test plays it).
                if (pMiniGames) pMiniGames->Reset();
                ringStep = 7;
                return false;
            }
            if (ringStep == 7) {
                // Its intro pop-up (the game's rule) read and answered; the ring has given the pause back.
                if (AnswerPopUp()) return false;
                bRingReleased = !game.IsPauseRequested();
                // Q before the panel's post: the panel's own message, a second try at the panel game.
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
                ringStep = 5;
                return false;
            }
            if (ringStep == 5) {
                if (ScriptGlobal(*pScript, "PanelTries") != "2" && ++iPanelFrames < 30) return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
                panelTries += " " + ScriptGlobal(*pScript, "PanelTries");
                VnAdventureGame_MiniGameManager* pMiniGames = VnAdventureGame_MiniGameManager::GetInstance();
                bPanelUpByKey = pMiniGames && pMiniGames->GetActiveGame() != nullptr;
                ringStep = 8;
                return false;
            }
            if (ringStep == 8) {
                // The game put away above was a puzzle left: this start gives its rule again, read and answered.
                if (AnswerPopUp(&ruleAgain)) return false;
                VnAdventureGame_MiniGameManager* pMiniGames = VnAdventureGame_MiniGameManager::GetInstance();
                if (pMiniGames) pMiniGames->Reset();
                // The panel game won: the gate opens (hidden), the lever is fixed, so the gate's objective is done.
                pScript->CallScriptFunction("GateOpened", 1);
                ringStep = 3;
                return false;
            }
            if (ringStep == 3) {
                if (ScriptGlobal(*pScript, "GateOpen") != "true") return false;
                if (auto* pOdo = VnNodeAs<VnSgActorNode>(Find(app, "Companion:0")))
                    odoAfterReload = pOdo->GetBehaviour();
                gateAfterOpening = ScriptGlobal(*pScript, "GateOpen");
                stepAfterOpening = ScriptGlobal(*pScript, "Act1Step");
                if (VnNodeBase* pGate = Find(app, "Act1_Gate:0"))
                    bGateHidden = !pGate->HasBaseFlags(VN_BF_ACTIVE_RENDER);
                objectives +=
                    std::to_string(ObjectiveState("FIX_LEVER")) + " " + std::to_string(ObjectiveState("OPEN_GATE"));
                savedGame = VnTestReadWholeFile(m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml");
                // The act was played for 125.75 s when it ends.
                game.GetPlayTimeRef() = 125.75f;
                pScript->CallScriptFunction("FinishAct", 1);
                ringStep = 4;
            }
            return false;
        });

    EXPECT_EQ(m_log.iEpisodeTile, 2);
    // The tile PLAY was clicked on (the second: episode 1 by the game's tile table) and the load screen name
    // episode 1; they named episode 2, "Metraman", keyed by the tile.
    EXPECT_EQ(m_frontEndTitles[0], "Episode 1: The Kroval Gate");
    EXPECT_EQ(m_frontEndTitles[2], "Episode 1");
    EXPECT_EQ(m_frontEndTitles[3], "The Kroval Gate");
    // From PLAY to the act no screen drives its elements before its package is in (the episode menu and the load
    // screen did, each frame, and each element not found was reported).
    EXPECT_FALSE(bNotFoundBeforeAct) << capture.GetText();
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_EQ(stepAfterBegin, "find_gate");
    // Q beside the crate took the handle.
    EXPECT_EQ(handleAfterCrate, "true");
    EXPECT_EQ(carried, "GATE_HANDLE---") << capture.GetText();
    EXPECT_EQ(ringOwner, 0);
    // Objective states (2 active, 3 complete; -1 not given): FIND_GATE active; after the gate line FIND_GATE
    // complete and OPEN_GATE active with its two parts active; FIND_HANDLE complete at the crate; FIX_LEVER
    // complete at the gate's opening, which completes OPEN_GATE.
    EXPECT_EQ(objectives, "2 3 2 2 2 3 3 3");
    // The death reloaded the crate's checkpoint: the gate's step, the handle taken, no try at the panel yet, and
    // the objectives as they were saved.
    EXPECT_TRUE(bDying);
    // Black at the centre, give or take 4 levels a channel (the yard there sums to about 90).
    EXPECT_TRUE(iFadeCentre >= 0 && iFadeCentre <= 12)
        << "the death's fade did not cover the yard: red + green + blue at the centre " << iFadeCentre;
    EXPECT_FALSE(capture.Contains("key frame not found")) << capture.GetText();
    // The subtitle screen's package is in when the act's first line waits for it (it was given up after 3 s).
    EXPECT_FALSE(capture.Contains("did not load in")) << capture.GetText();
    // Odo's line at the gate and Tamsin's at the crate have their recordings (spoken by espeak-ng at build time).
    EXPECT_FALSE(capture.Contains("no recording of")) << capture.GetText();
    EXPECT_EQ(afterReload, "open_gate true 0 3 2 3 2");
    EXPECT_EQ(odoAfterReload, "follow");
    EXPECT_EQ(carriedAfterReload, "GATE_HANDLE---");
    // At the panel the ring paused the game while open; choosing the handle sent the panel its use message once,
    // which started the panel game; closed, the ring gave the pause back.
    EXPECT_TRUE(bRingPaused);
    EXPECT_TRUE(bUsingHandle);
    // Q before the panel's post sent its message once more: a second try, the panel game up again.
    EXPECT_EQ(panelTries, "1 2");
    EXPECT_TRUE(bPanelUp);
    EXPECT_TRUE(bPanelUpByKey);
    EXPECT_EQ(ruleAgain, "[Open the gate's panel]");
    EXPECT_TRUE(bRingReleased);
    ASSERT_NE(ringFrame.m_uiWidth, 0u);
    CheckReference("inventory_ring", ringFrame);
    // The gate opening's checkpoint holds the act and the objectives.
    EXPECT_NE(savedGame.find("FIX_LEVER"), std::string::npos) << savedGame;
    EXPECT_NE(savedGame.find("<act>1</act>"), std::string::npos) << savedGame;
    // And Tamsin's ring, with the handle.
    const size_t uiInventory = savedGame.find("<Inventory>");
    ASSERT_NE(uiInventory, std::string::npos) << savedGame;
    EXPECT_LT(savedGame.find("<ActorName>Hero:0</ActorName>", uiInventory), savedGame.find("</Inventory>"));
    EXPECT_LT(savedGame.find("<ItemTxt>GATE_HANDLE</ItemTxt>", uiInventory), savedGame.find("</Inventory>"));
    EXPECT_EQ(gateAfterOpening, "true");
    EXPECT_EQ(stepAfterOpening, "leave");
    EXPECT_TRUE(bGateHidden);
    EXPECT_TRUE(m_bDone) << "act 2 did not follow the end of act 1\n" << capture.GetText();
    // The profile keeps the progress: act 2 reached, act 1 completed in the 125.75 s it was played (whole seconds),
    // and act 2's time begun at 0.
    const std::string profile = VnTestReadWholeFile(m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml");
    EXPECT_EQ(ProfileValue(profile, "EPISODE_1"), "2") << profile;
    EXPECT_EQ(ProfileValue(profile, "ACT_1_TIME"), "125") << profile;
    EXPECT_EQ(ProfileValue(profile, "ACT_1"), "125") << profile;
    EXPECT_EQ(ProfileValue(profile, "ACT_2_TIME"), "0") << profile;
    ASSERT_NE(firstFrame.m_uiWidth, 0u);
    CheckReference("act1_first_frame", firstFrame);

    // Act 2's start replaced the episode's saved game (a death before act 2's first checkpoint starts act 2 again,
    // not act 1's gate). The gate's checkpoint is put back, as if act 2 had not begun: the program again, as after a
    // restart: the kept profile, PLAY, and the episode menu (act 2 reached, a saved game) continues the saved game,
    // the gate's checkpoint in act 1.
    const std::string savePath = m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml";
    EXPECT_FALSE(std::ifstream(savePath).good());
    std::ofstream(savePath, std::ios::binary) << savedGame;
    m_log = VnTestWalkLog();
    m_frontEndTitles[1].clear();
    m_log.iEpisodeItem = Halvix_EpisodeMenu::ITEM_CONTINUE;
    m_bReachedAct = m_bDone = false;
    std::string afterContinue;
    bool bGateHiddenAfterContinue = false;
    Play(data.Path(), LeaveTheActAsItIs, [&](Halvix_Application& app) {
        VnAdventureGameManager& game = app.GetGameManager();
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
        if (!pScript || game.GetActLife().GetLevelStarts() == 0 || game.GetActLife().GetLoadState() != 0 ||
            game.GetEpisode() != 1 || pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE)
            return false;
        afterContinue = ScriptGlobal(*pScript, "Act1Step") + " " + ScriptGlobal(*pScript, "HandleTaken") + " " +
                        ScriptGlobal(*pScript, "GateOpen");
        for (const char* pcId : {"FIND_GATE", "OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"})
            afterContinue += " " + std::to_string(ObjectiveState(pcId));
        if (VnNodeBase* pGate = Find(app, "Act1_Gate:0"))
            bGateHiddenAfterContinue = !pGate->HasBaseFlags(VN_BF_ACTIVE_RENDER);
        return true;
    });
    EXPECT_TRUE(m_log.bEpisodeMenuRan);
    EXPECT_EQ(m_log.aiEpisodeItems[Halvix_EpisodeMenu::ITEM_CONTINUE], 1);
    // The episode menu's header names the episode of the tile chosen.
    EXPECT_EQ(m_frontEndTitles[1], "Episode 1");
    ASSERT_TRUE(m_bReachedAct) << "the saved game's act did not load\n" << capture.GetText();
    EXPECT_EQ(afterContinue, "leave true true 3 3 3 3");
    EXPECT_TRUE(bGateHiddenAfterContinue);
}

TEST_F(ActOnePlay, ADamagedLogicProjectAndAMissingFigureAreReportedAndTheYardStillPlays)
{
    ASSERT_TRUE(data.Link({"Common"}, {"Episode_1"}));
    const std::string episode = data.P("Data/Episode_1");
    // The logic project cut short in the middle of a record, and the companion's node file gone.
    std::ofstream(episode + "/Workspace/Act1Logic.vvp", std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <I-VSCM-VSCN>\n        <VnNodeName>Act1Lo";
    ASSERT_EQ(std::remove((episode + "/Actors/Companion.vpc").c_str()), 0);
    VnTestLogCapture capture;
    bool bYard = false, bHero = false, bScript = true, bCompanionRig = true;
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            bYard = Find(app, "Act1_Gate") != nullptr;
            bHero = Find(app, "HeroRig") != nullptr;
            bScript = Find(app, "Act1Script:0") != nullptr;
            bCompanionRig = Find(app, "CompanionRig") != nullptr;
            return false;
        },
        [](Halvix_Application&) { return true; });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    EXPECT_TRUE(bYard);
    EXPECT_TRUE(bHero);
    EXPECT_FALSE(bScript);
    EXPECT_FALSE(bCompanionRig);
    EXPECT_TRUE(capture.Contains("Act1Logic.vvp\" is not a readable record file; nothing loaded from it."))
        << capture.GetText();
    EXPECT_TRUE(capture.Contains("record <D-VFIM-VMDF> \"../Actors/Companion\" gave no node; skipped."))
        << capture.GetText();
    // The companion's actor stands without its figure, and says why.
    EXPECT_TRUE(capture.Contains("Actor \"Companion:0\": its animation controller has no \"_Move\" state"))
        << capture.GetText();
}

// The camera the window draws with (null when there is none).
static VnSgCameraNode* DrawnCamera()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    return pWindow ? pWindow->GetActiveCamera() : nullptr;
}
// The node's place this frame; (0, -100, 0) without a node.
static VnVector4 WorldPlace(VnSgTransformNode* pNode)
{
    return pNode ? pNode->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4(0, -100, 0, 1);
}

// The window draws the level's camera; the player camera drives that one, so the view starts behind Tamsin and
// follows her while W is held (a key down each frame: the held key as the keyboard reads it). Odo follows her too.
TEST_F(ActOnePlay, TheDrawnCameraAndOdoFollowTamsinAsSheWalks)
{
    m_play.m_bDrawScene = true;
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    VnVector4 heroEnd, heroRelease, heroStop, cameraStart, cameraEnd, odoEnd;
    std::string cameraName, odoBehaviour;
    int iFrames = 0, iPhase = 0;
    VnTestImage walking;
    m_bSteadyFrames = true;
    const auto drawnCamera = DrawnCamera;
    const auto place = WorldPlace;
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            VnSgCameraNode* pCamera = drawnCamera();
            EXPECT_NE(pCamera, nullptr);
            if (!pCamera) return false;
            cameraName = pCamera->GetNameOrNoName();
            cameraStart = place(pCamera);
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
            return true;
        },
        [&](Halvix_Application& app) {
            const VnVector4 hero = place(VnNodeAs<VnSgTransformNode>(Find(app, "HeroBody:0")));
            ++iFrames;
            if (iPhase == 0) {
                // Until she has walked 2 m up the yard (the frames' length follows the machine's pace).
                if (hero.z < 2.0f && iFrames < 1200) {
                    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                    return false;
                }
                heroEnd = hero;
                cameraEnd = place(drawnCamera());
                // The picture of her walking, Odo setting off after her.
                VnTestBackBuffer texture(kPlayWidth, kPlayHeight);
                VnScreenshots screenshots;
                if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1)
                    walking = texture.m_image;
                iPhase = 1;
            }
            if (iPhase == 1) {
                // On to 6 m, then she stops.
                if (hero.z < 6.0f && iFrames < 2400) {
                    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                    return false;
                }
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                heroRelease = hero;
                iPhase = 2;
                iFrames = 0;
            }
            // Odo comes on until he is within his following distance of her and stands.
            auto* pOdo = VnNodeAs<VnSgActorNode>(Find(app, "Companion:0"));
            odoEnd = place(VnNodeAs<VnSgTransformNode>(Find(app, "CompanionBody:0")));
            const float dx = odoEnd.x - hero.x, dz = odoEnd.z - hero.z;
            const bool bNear = std::sqrt(dx * dx + dz * dz) <= 5.0f;
            if (pOdo && !(bNear && pOdo->Movement().GetCurrentSpeed() < 0.05f) && iFrames < 1200) return false;
            if (pOdo) odoBehaviour = pOdo->GetBehaviour();
            heroStop = hero;
            return true;
        });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    ASSERT_TRUE(m_bDone);
    EXPECT_EQ(cameraName, "Act1_Camera:0");
    // Tamsin stands at the origin facing +z; her look-at point is 1.75 m up. The camera is 3 m from it, behind her
    // and raised: the direction (0, sin(3 x 10 degrees), -3) = (0, 0.5, -3), length 3.0414, scaled to 3 m gives
    // (0, 0.4932, -2.9590); so the camera stands at (0, 2.2432, -2.9590), not at the level's (0, 4, -3.5).
    EXPECT_NEAR(cameraStart.x, 0.0f, 0.01f);
    EXPECT_NEAR(cameraStart.y, 2.2432f, 0.01f);
    EXPECT_NEAR(cameraStart.z, -2.9590f, 0.01f);
    // W held: she has walked 2 m up the yard, and the camera came with her: still behind her on her line, 3 m back
    // give or take the springs' lag (2.5 to 4.5 m), at about the height it started.
    EXPECT_GE(heroEnd.z, 2.0f) << heroEnd.x << " " << heroEnd.y << " " << heroEnd.z;
    EXPECT_NEAR(cameraEnd.x, heroEnd.x, 0.1f);
    EXPECT_GT(cameraEnd.z, cameraStart.z + 0.5f * heroEnd.z) << cameraEnd.z;
    EXPECT_GT(heroEnd.z - cameraEnd.z, 2.5f) << cameraEnd.z;
    EXPECT_LT(heroEnd.z - cameraEnd.z, 4.5f) << cameraEnd.z;
    EXPECT_NEAR(cameraEnd.y, heroEnd.y + 2.2432f, 0.25f);
    ASSERT_NE(walking.m_uiWidth, 0u);
    CheckReference("act1_hero_walking", walking);
    // Odo was given Tamsin to follow as the act began: she walked on to 6 m and stopped, and he came up the yard
    // after her from (1.2, 0, -0.8) until he stood within his following distance of her (5 m), on the floor.
    EXPECT_EQ(odoBehaviour, "follow");
    EXPECT_GE(heroStop.z, 6.0f);
    // W let go at a run (about 5.5 m/s): she stops within 1.6 m (her speed's spring, strength 100, takes
    // 2 x 5.5 / sqrt(100) = 1.1 m, and the animation's step comes two frames behind: 0.37 m); she slid 3.3 m.
    EXPECT_LT(heroStop.z - heroRelease.z, 1.6f) << heroRelease.z << " to " << heroStop.z;
    const float fOdoX = odoEnd.x - heroStop.x, fOdoZ = odoEnd.z - heroStop.z;
    EXPECT_LE(std::sqrt(fOdoX * fOdoX + fOdoZ * fOdoZ), 5.0f) << odoEnd.x << " " << odoEnd.z;
    EXPECT_GT(odoEnd.z, 0.5f) << odoEnd.x << " " << odoEnd.z;
    EXPECT_NEAR(odoEnd.y, 0.0f, 0.05f);
    EXPECT_FALSE(capture.Contains("Unable to find function")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("SetBehaviour error")) << capture.GetText();
}

namespace
{
// What a load of an act in the test below had: the player's figure bound and drawn, and how far W took her.
struct ActLoad
{
    int iAct;
    bool bHasController = false, bControlled = false, bFigureMesh = false, bFigureInDrawnScene = false;
    int iMoveStates = -1;
    float fFigureHeight = 0.0f;
    VnVector4 start{0, -100, 0, 1}, end{0, -100, 0, 1};
    bool bDone = false;
};
} // namespace

// The load's figures as read: Tamsin's controller with its "_Move" states, whether she is the player's actor, her
// figure's mesh and height and whether its scene is one the window draws.
static void ReadTheLoad(Halvix_Application& app, ActLoad& load)
{
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
    VnSgAnimControllerNode* pController = pHero ? pHero->GetAnimController() : nullptr;
    // The controller's definition with its states, as read this time.
    load.bHasController = pController != nullptr;
    load.iMoveStates = 0;
    if (VnDefNode* pDefinition = pController ? pController->GetDefinition() : nullptr)
        for (VnDefNode* pState = pDefinition->GetFirstChild(); pState; pState = pState->GetNextSibling())
            if (std::string(pState->GetNameOrNoName()) == "Hero_Move") ++load.iMoveStates;
    load.bControlled = pHero && VnActorPlayer::GetInstance().GetControlledActor() == pHero &&
                       VnActorPlayer::GetInstance().GetPlayerActor() == pHero;
    // Her figure: its mesh, its box as last drawn, and the scene at the top of its tree among the window's.
    if (auto* pFigure = VnNodeAs<VnSgEntityNode>(Find(app, "HeroFigure:0"))) {
        load.bFigureMesh = pFigure->GetMesh() != nullptr;
        VnAabb box;
        box.SetEmpty();
        if (pFigure->GetBounds(box)) load.fFigureHeight = box.m_vMax.y - box.m_vMin.y;
        VnSgNode* pTop = pFigure;
        while (pTop->GetParent()) pTop = pTop->GetParent();
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
        if (pWindow)
            for (uint32_t i = 0; i < pWindow->GetScenes().GetCount(); ++i)
                load.bFigureInDrawnScene = load.bFigureInDrawnScene || pWindow->GetScenes()[i] == pTop;
    }
}

// The player leaves act 1 for the menus (the pause menu's "Main menu") and starts an act again in the same program:
// act 1 once more, then act 2, act 3 and act 1 a third time, back to the menus between them. Each act loaded has fresh
// figures, bound as the first time (Tamsin's animation controller with its "_Move" state), and Tamsin is the player's
// actor; her figure is drawn (its mesh, 1.79 m tall, in a scene the window draws), and W held for 30 frames of 1/30 s
// takes her on. (The second read took the first level's instances, left alive and named, for its own: their
// controllers' definitions were emptied by the unload, so no "_Move" state; the first Tamsin, let go behind the new
// level, took the player's actor away from the new one; and the yard's scene of the first level, its node file let go
// without being taken apart, stayed named "Act1Level:0", so the new figures were hung under it, out of the drawn
// scene, and taken apart with it once it went.)
TEST_F(ActOnePlay, ActOneLoadedAgainAfterTheMenusHasFreshFiguresAndThePlayersActor)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    std::vector<ActLoad> loads{{1}, {2}, {3}, {1}};
    size_t uiLoad = 0;
    int iPhase = 0, iFrames = 0, iAtMenus = 0, iLoadedFrames = 0, iWalkFrames = 0;
    // The menus and each act come in on the file thread: frames while it has work on its way do not count.
    SettledFrameWait wait(900);
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            app.GetGameManager().GetActLife().End(0);
            return true;
        },
        [&](Halvix_Application& app) {
            ++iFrames;
            if (iPhase == 0) {
                // Back at the menus: the next act.
                if (app.GetGameManager().GetActLife().IsLeaving()) return wait.TooLong(app);
                if (++iAtMenus < 30) return false;
                app.LoadEpisodeAct(1, loads[uiLoad].iAct);
                iPhase = 1;
                iFrames = iLoadedFrames = iWalkFrames = 0;
                wait.Restart();
                return false;
            }
            ActLoad& load = loads[uiLoad];
            if (iPhase == 2) {
                // W held for 30 frames, then back to the menus.
                if (++iWalkFrames <= 30) {
                    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                    return false;
                }
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                load.end = Place(app, "HeroBody:0");
                load.bDone = true;
                if (++uiLoad == loads.size()) return true;
                app.GetGameManager().GetActLife().End(0);
                iPhase = 0;
                iFrames = iAtMenus = 0;
                wait.Restart();
                return false;
            }
            if (!(app.GetAct() == load.iAct && app.IsStartDone() && Find(app, "Hero:0"))) return wait.TooLong(app);
            if (++iLoadedFrames < 30) return false;
            ReadTheLoad(app, load);
            load.start = Place(app, "HeroBody:0");
            // W walks the way the view looks: the view is put behind her.
            app.GetGameManager().Camera().Reset(1);
            iPhase = 2;
            return false;
        });
    ASSERT_TRUE(m_bReachedAct) << capture.GetText();
    for (const ActLoad& load : loads) {
        SCOPED_TRACE("act " + std::to_string(load.iAct) + ", load " + std::to_string(&load - loads.data() + 2));
        ASSERT_TRUE(load.bDone) << "the act did not load\n" << capture.GetText();
        EXPECT_TRUE(load.bHasController);
        EXPECT_EQ(load.iMoveStates, 1);
        EXPECT_TRUE(load.bControlled) << "Tamsin loaded again is not the player's actor";
        // Drawn: the figure's mesh (1.79 m from her soles to the top of her head; a figure without one answers a box
        // of 1 m about its place), in the level's scene the window draws.
        EXPECT_TRUE(load.bFigureMesh);
        EXPECT_GT(load.fFigureHeight, 1.6f);
        EXPECT_LT(load.fFigureHeight, 2.0f);
        EXPECT_TRUE(load.bFigureInDrawnScene) << "Tamsin's figure hangs under no scene the window draws";
        // 1 s of W (a run is 5.5 m/s once she is up to speed) took her over 0.5 m.
        EXPECT_GT(LevelDistance(load.start, load.end), 0.5f)
            << load.start.x << " " << load.start.z << " to " << load.end.x << " " << load.end.z;
    }
    for (const char* pcActor : {"Hero:0", "Companion:0"}) {
        SCOPED_TRACE(pcActor);
        EXPECT_FALSE(
            capture.Contains((std::string("Actor \"") + pcActor + "\": its animation controller has no").c_str()))
            << capture.GetText();
    }
}
