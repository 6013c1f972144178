// Episode 1, act 2 played headless on Mesa: the program's own start-up with its
// front end, the scripted player of the front-end walk (a new profile that has
// reached act 2, PLAY, act 2 on the episode menu), and then the act: the
// guards' camp by the canal, checked by the game's state. The guards patrol
// and watch, the shark cruises the basin, the brazier smokes and sparks, rain
// falls, lightning strikes the tower; the hero walks into the sentry's view and
// is shot dead, the key's checkpoint comes back; the hack game, played at the
// keyboard, opens the cell's door and the act's end leads to act 3. The
// program runs the act's first step as the act starts; the test calls the
// camp's line and the alarm's steps, as its volumes would, and walks her up to
// the crate (Q takes the key) and to the lock (I opens her ring, the key chosen
// there works the lock).
// What stops her in the act, and the act started again, have files of their own.
#include "tests/app/act2_play_fixture.h"

TEST_F(ActTwoPlay, PastTheGuardsAndTheSharkThroughTheHackedDoorToActThree)
{
    VnTestLogCapture capture;
    // 1/30 s a frame whatever the machine's load: under load the camp's first seconds came in a few long frames,
    // and the shark's cruise measured short.
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    // The scene is drawn from the frame the act's start is done, still on the menus' walk, to the act's two first
    // pictures: the menus before leave its meshes out.
    play.m_bDrawScene = false;
    bool bDrawn = false;
    play.m_onWalkFrame = [&](Halvix_Application& app) {
        if (!bDrawn && app.GetAct() == 2 && app.IsStartDone()) {
            play.DrawScene(true);
            bDrawn = true;
        }
    };
    ASSERT_TRUE(play.IsReady());

    VnTestImage firstFrame;
    std::string stepAfterBegin, objectives, afterReload, savedGame, stepAfterHack, hackPopups;
    bool bStealth = false, bStealthIcon = false, bBloom = false, bFlare = false, bSwoosh = false, bDoorHidden = false;
    bool bHackStarted = false, bStruck = false, bDied = false;
    float fGuardMoved = 0.0f, fSharkMoved = 0.0f, fHeroAfterReload = -1.0f;
    float fGuardDepth = 0.0f; // the deepest the guard's walk state went in the act
    int iFadeAfterReload = -1;
    VnVector4 shark(0, -100, 0, 1);
    uint32_t uiSmoke = 0, uiSparks = 0, uiRain = 0, uiShots = 0, uiStartsAtDeath = 0;
    uint32_t uiSentryAlert = 0;
    uint32_t uiGuardTop = 0, uiGuardAlert = 9;
    std::string guardShootStates; // the shoot states the guard's controller was seen running, in order, once each
    std::string alarms;
    int iFrames = 0;
    uint32_t uiParticlePixels = 0;
    enum
    {
        PICTURE,
        PARTICLES,
        WATCH,
        TO_THE_CRATE,
        ALARM,
        SEEN,
        RELOAD,
        TO_THE_LOCK,
        RING,
        HACK,
        WALK_OUT,
        LEAVE
    } phase = PICTURE;
    VnTestWalkUp walk;
    VnTestHackKeysPlayer hackKeys;
    hackKeys.m_iTurnAway = 1;
    int iHackFrames = 0;
    int iKeyFrames = 0;
    bool bCrateReached = false, bLockReached = false, bRingPaused = false, bUsingKey = false;
    std::string carried, carriedAfterReload, keyLine;
    VnVector4 keyPlace(0, -100, 0, 1);
    float fWalkedOutTo = 0.0f;
    // The items in Tamsin's ring, slot by slot ("-" an empty slot).
    auto ringItems = [](Halvix_Application& app) {
        std::string items;
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        auto* pRing = pHero ? dynamic_cast<VnAdventureGame_Inventory*>(pHero->GetInventory()) : nullptr;
        for (int i = 0; pRing && i < VnAdventureGame_Inventory::SLOT_COUNT; ++i)
            items += pRing->GetItems().GetSlot(i).m_uiUsed ? pRing->GetItems().GetSlot(i).m_id.GetCStr() : "-";
        return items;
    };
    float fPhaseStart = 0.0f;

    WalkInto(
        2,
        [&](Halvix_Application& app) -> bool {
            // The camp: its scene and door, the figures where the act puts them, the guards, the shark, the
            // weather and fire, and the act's script with its first step run.
            EXPECT_NE(Find(app, "Act2Level"), nullptr);
            EXPECT_NE(Find(app, "Act2_Door:0"), nullptr);
            EXPECT_LT(Distance(Place(app, "HeroBody:0"), 0.0f, 0.0f, 0.0f), 1e-4f);
            EXPECT_LT(Distance(Place(app, "CompanionBody:0"), 1.2f, 0.0f, -0.8f), 1e-4f);
            EXPECT_NE(VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0")), nullptr);
            EXPECT_NE(VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0")), nullptr);
            EXPECT_NE(VnNodeAs<VnSgPropSharkNode>(Find(app, "Shark:0")), nullptr);
            bSwoosh = VnNodeAs<VnSgSfxSwoosh>(Find(app, "GuardBeam:0")) != nullptr;
            bFlare = VnNodeAs<VnSgSfxLensFlare>(Find(app, "LampFlare:0")) != nullptr;
            bBloom = app.GetBloomNode() != nullptr;
            // The first picture without the smoke, sparks and rain, whose particles fall differently each run.
            for (const char* pc : kParticleSystems)
                if (VnNodeBase* p = Find(app, pc)) p->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            EXPECT_TRUE(pScript && pHero);
            if (!pScript || !pHero) return false;
            stepAfterBegin = ScriptGlobal(*pScript, "Act2Step");
            bStealth = pHero->AI().StealthArea() == 1;
            // The HUD's stealth icon (its coloured square, inside the group that slides it in) is drawn.
            bStealthIcon = IsDrawn("HUD\\STEALTH_ICON_KEYS");
            objectives = ObjectiveStates({"CROSS_CAMP"});
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            const float fNow = game.GetPlayTimeRef();
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (app.GetAct() == 3) {
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
                return app.GetEpisode() == 1 && app.IsStartDone();
            }
            if (phase == LEAVE) return false;
            if (!pScript || !pHero) return false;
            // Her line as the key is taken, as its subtitle shows it.
            if (keyLine.empty() && ShownText("SUBS_TXT\\STRING").find("wired") != std::string::npos)
                keyLine = ShownText("SUBS_TXT\\STRING");
            if (auto* pBolt = VnNodeAs<VnSgSfxLightningNode>(Find(app, "StormBolt:0")); pBolt && pBolt->m_clock.bActive)
                bStruck = true;
            if (Find(app, "GuardBody:0"))
                fGuardMoved = std::max(fGuardMoved, Distance(Place(app, "GuardBody:0"), 5.0f, 0.0f, 12.0f));
            const VnAnimControllerState* pGuardState = GuardState(app);
            if (vn_actor_actions::StateNameContains(pGuardState, "_Move"))
                fGuardDepth = std::max(fGuardDepth, pGuardState->m_fDepth);
            switch (phase) {
            case PICTURE: {
                if (++iFrames < 2) return false;
                firstFrame = Screen(kPlayWidth, kPlayHeight);
                for (const char* pc : kParticleSystems)
                    if (VnNodeBase* p = Find(app, pc)) p->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
                iFrames = 0;
                phase = PARTICLES;
                return false;
            }
            case PARTICLES: {
                // The particles drawn: the pixels they change (by more than 24 levels in a channel).
                if (++iFrames < 2) return false;
                const VnTestImage with = Screen(kPlayWidth, kPlayHeight);
                if (with.m_uiWidth == firstFrame.m_uiWidth && with.m_uiHeight == firstFrame.m_uiHeight)
                    uiParticlePixels = VnTestCompareImages(with, firstFrame, 24).m_uiPixelsOver;
                // The act's pictures are taken: the rest of the play leaves the meshes out.
                play.DrawScene(false);
                phase = WATCH;
                return false;
            }
            case WATCH: {
                // Three seconds of the camp as it stands: the patrol walks, the shark cruises, the fire and rain go on.
                // The sparks come in bursts 0.9 s apart and live at most 0.8 s, so between bursts none may be alive:
                // they are counted at their most over the three seconds.
                uiSparks = std::max(uiSparks, Particles(app, "SparksSystem:0"));
                if (fNow < 3.0f) return false;
                if (auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"))) {
                    uiGuardTop = static_cast<uint32_t>(pGuard->m_BehaviourMachine.TopId());
                    uiGuardAlert = pGuard->AI().AlertLevel();
                }
                shark = Place(app, "SharkBody:0");
                fSharkMoved = Distance(shark, 3.5f, 0.0f, 19.5f);
                uiSmoke = Particles(app, "SmokeSystem:0");
                uiRain = Particles(app, "RainSystem:0");
                // Past the guards; then she walks up to the crate by the west wall (-8, 0, 24) from 3 m east of it
                // and presses Q: the key into her ring (its checkpoint).
                pScript->CallScriptFunction("CrossCamp", 1);
                walk.Begin(app, Facing(-5.0f, 24.0f, -1.0f, 0.0f), VnVector4(-8.0f, 0.0f, 24.0f, 1.0f), 1.5f, 300);
                phase = TO_THE_CRATE;
                iKeyFrames = 0;
                return false;
            }
            case TO_THE_CRATE: {
                if (iKeyFrames == 0) {
                    if (!walk.Step(app)) return false;
                    bCrateReached = walk.Reached();
                    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
                }
                if (ScriptGlobal(*pScript, "KeyTaken") != "true" && ++iKeyFrames < 30) return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
                carried = ringItems(app);
                keyPlace = Place(app, "HeroBody:0");
                objectives += " " + ObjectiveStates({"CROSS_CAMP", "FREE_KIRI", "FIND_KEY", "OPEN_CELL"});
                // A try at the lock that is not saved; and she walks into the sentry's view, 4 m in front of it.
                SetScriptGlobal(*pScript, "HackTries", 5);
                PutActor(*pHero, -2.0f, 14.0f);
                phase = ALARM;
                fPhaseStart = fNow;
                return false;
            }
            case ALARM: {
                // The sentry attacks: it raises the alarm. Then she stands 4 m in front of the patrolling guard.
                auto* pSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0"));
                if (pSentry) uiSentryAlert = std::max(uiSentryAlert, pSentry->AI().AlertLevel());
                if (ScriptGlobal(*pScript, "Alarms") == "0") return fNow - fPhaseStart > 20.0f;
                alarms = ScriptGlobal(*pScript, "Alarms");
                auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
                if (!pGuard) return true;
                const VnMatrix44& m = pGuard->GetEntityWorldMatrix();
                PutActor(*pHero, m.vTran.x + 4.0f * m.vRowZ.x, m.vTran.z + 4.0f * m.vRowZ.z);
                phase = SEEN;
                fPhaseStart = fNow;
                return false;
            }
            case SEEN: {
                if (auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"))) {
                    uiShots = pGuard->m_Foe.m_uiShotsFired;
                    for (const char* pcShoot : {"_IdleToShoot", "_ShootRecoil", "_ShootToIdle"})
                        if (vn_actor_actions::StateNameContains(GuardState(app), pcShoot) &&
                            guardShootStates.find(pcShoot) == std::string::npos)
                            guardShootStates += pcShoot;
                }
                if (pHero->m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD) bDied = true;
                if (!game.GetActLife().IsDying()) return fNow - fPhaseStart > 20.0f;
                uiStartsAtDeath = game.GetActLife().GetLevelStarts();
                // The death's fade and its 5 s pass four times as fast.
                VnClockManager::GetInstance()->SetTimeScale(4.0f);
                phase = RELOAD;
                return false;
            }
            case RELOAD: {
                if (game.GetActLife().IsDying() || game.GetActLife().GetLevelStarts() == uiStartsAtDeath ||
                    game.GetActLife().GetLoadState() != 0 || pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE)
                    return false;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                afterReload = ScriptGlobal(*pScript, "Act2Step") + " " + ScriptGlobal(*pScript, "KeyTaken") + " " +
                              ScriptGlobal(*pScript, "HackTries") + " " +
                              ObjectiveStates({"CROSS_CAMP", "FREE_KIRI", "FIND_KEY", "OPEN_CELL"});
                fHeroAfterReload = Distance(Place(app, "HeroBody:0"), keyPlace.x, keyPlace.y, keyPlace.z);
                if (auto* pFront = dynamic_cast<VnFrontEnd*>(&VnGameScreenServices::GetInstance()))
                    iFadeAfterReload = pFront->GetOverlays().GetOverlays().m_bFadeShown;
                carriedAfterReload = ringItems(app);
                phase = TO_THE_LOCK;
                iKeyFrames = -5;
                return false;
            }
            case TO_THE_LOCK: {
                // A few frames after the reload, the lock's post beside the cell's door (2.2, 0, 29.4): she walks up
                // to it from 3 m west, in front of the door (south of it is the basin).
                if (iKeyFrames < 0) {
                    if (++iKeyFrames == 0) {
                        walk.Begin(app, Facing(-0.8f, 29.0f, 1.0f, 0.0f), VnVector4(2.2f, 0.0f, 29.4f, 1.0f), 1.3f,
                                   300);
                    }
                    return false;
                }
                // There I opens her ring (the game pauses) with the lock for its target.
                if (iKeyFrames == 0) {
                    if (!walk.Step(app)) return false;
                    bLockReached = walk.Reached();
                    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_I);
                }
                if (!game.IsPauseRequested() && ++iKeyFrames < 30) return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_I);
                bRingPaused = game.IsPauseRequested();
                phase = RING;
                return false;
            }
            case RING: {
                // The key chosen: the lock's use message starts the hack game; the player wins it.
                auto* pRing = dynamic_cast<VnAdventureGame_Inventory*>(pHero->GetInventory());
                if (!pRing) return true;
                if (!pRing->IsShown() || pRing->m_bTransition) return fNow - fPhaseStart > 60.0f;
                pRing->ChooseItem(0);
                bUsingKey = pRing->GetItems().IsUsing("CELL_KEY");
                phase = HACK;
                fPhaseStart = fNow;
                return false;
            }
            case HACK: {
                // The game's intro (its rule) and its results come up as pop-ups: read, then OK. The game itself is
                // played at the keyboard, the first glyph answered a quarter turn away from it (a miss: the lock
                // resets), then every glyph as it comes. It plays on its own clock while the act's stands still.
                hackKeys.LetGo(app);
                if (AnswerPopUp(&hackPopups)) return false;
                VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
                if (auto* pHack = pGames ? dynamic_cast<Halvix_MiniHack*>(pGames->GetActiveGame()) : nullptr) {
                    bHackStarted = true;
                    hackKeys.Frame(app, *pHack);
                }
                if (ScriptGlobal(*pScript, "DoorOpen") != "true") return ++iHackFrames > 3000;
                stepAfterHack = ScriptGlobal(*pScript, "Act2Step");
                if (VnNodeBase* pDoor = Find(app, "Act2_Door:0"))
                    bDoorHidden = !pDoor->HasBaseFlags(VN_BF_ACTIVE_RENDER);
                objectives += " " + ObjectiveStates({"OPEN_CELL", "FREE_KIRI"});
                savedGame =
                    VnTestReadWholeFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/SavedGames/Episode1.xml");
                // Through the open door: she walks north from in front of it over the line past it (z 33).
                walk.Begin(app, Facing(0.0f, 28.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 35.0f, 1.0f), 0.5f, 400);
                phase = WALK_OUT;
                return false;
            }
            case WALK_OUT:
                // The act was played for 200.5 s when it ends.
                game.GetPlayTimeRef() = 200.5f;
                fWalkedOutTo = std::max(fWalkedOutTo, Place(app, "HeroBody:0").z);
                if (walk.Step(app)) phase = LEAVE;
                return false;
            default:
                return false;
            }
        });

    ASSERT_TRUE(play.m_bReachedAct) << "act 2 did not load\n" << capture.GetText();
    EXPECT_EQ(stepAfterBegin, "cross_camp");
    EXPECT_TRUE(bStealth) << "the camp is a stealth area from the act's start";
    EXPECT_TRUE(bStealthIcon) << "the HUD's stealth icon is not drawn";
    EXPECT_TRUE(bSwoosh && bFlare && bBloom);
    // The guard leaves its first way point along its patrol (at least 0.5 m at some time in the act: how long it
    // stands there first varies from run to run), and within 3 s the shark has left its route's first point, cruising
    // in the basin (x 2 to 10, z 18 to 28); the brazier smokes and sparks, rain falls.
    EXPECT_GT(fGuardMoved, 0.5f);
    // Its legs strode as it went: its walk state's depth passed 0.1, where the walk's window starts (about 0.2
    // at its 0.73 m/s, the walk's 1.5 m/s reached at 0.3).
    EXPECT_GT(fGuardDepth, 0.1f);
    EXPECT_TRUE(shark.x > 2.0f && shark.x < 10.0f && shark.z > 18.0f && shark.z < 28.0f) << shark.x << " " << shark.z;
    // Nobody has seen her at the camp's south end: the guard patrols, green.
    EXPECT_EQ(uiGuardTop, static_cast<uint32_t>(BEHAVIOUR_PATROL));
    EXPECT_EQ(uiGuardAlert, 0u);
    EXPECT_GT(fSharkMoved, 0.5f);
    EXPECT_GT(uiSmoke, 0u);
    EXPECT_GT(uiSparks, 0u);
    EXPECT_GT(uiRain, 100u);
    // They show: the smoke column alone covers a few thousand pixels in front of the camera.
    EXPECT_GT(uiParticlePixels, 500u);
    // Objective states (2 active, 3 complete; -1 not given): CROSS_CAMP active; past the camp CROSS_CAMP
    // complete and FREE_KIRI active with its two parts active; FIND_KEY complete at the crate; after the hack
    // OPEN_CELL and FREE_KIRI complete.
    EXPECT_EQ(objectives, "2 3 2 3 2 3 3");
    // Seen by the sentry 4 m ahead: its alert went red and it raised the alarm once. Then 4 m in front of the
    // guard: it fired and the hero died; the key's checkpoint came back with her beside the crate, where she took
    // the key, and no try at the lock.
    EXPECT_EQ(uiSentryAlert, 2u);
    EXPECT_EQ(alarms, "1");
    EXPECT_GE(uiShots, 1u);
    // Its figure aimed and fired: its controller ran the raise into aim, then the recoil.
    EXPECT_EQ(guardShootStates.substr(0, std::strlen("_IdleToShoot_ShootRecoil")), "_IdleToShoot_ShootRecoil");
    EXPECT_TRUE(bDied);
    EXPECT_EQ(afterReload, "open_cell true 0 3 2 3 2");
    EXPECT_LT(fHeroAfterReload, 0.05f);
    // The death's fade was lifted with the checkpoint's load.
    EXPECT_EQ(iFadeAfterReload, 0);
    // Walked up to the crate, Q took the key into her ring; the death's reload gave it back; walked up to the lock,
    // I opened her ring (the game paused) and the key chosen there worked the lock.
    EXPECT_TRUE(bCrateReached) << "she did not come within 1.5 m of the crate";
    EXPECT_EQ(carried, "CELL_KEY---") << capture.GetText();
    // Her line says where the key goes next (it read as if the crate were to be hacked).
    EXPECT_EQ(keyLine, "I have the cell's key, but its lock is wired.\nI will hack it at the post by the cell door.");
    EXPECT_EQ(carriedAfterReload, "CELL_KEY---");
    EXPECT_TRUE(bLockReached) << "she did not come within 1.3 m of the lock's post";
    EXPECT_TRUE(bRingPaused);
    EXPECT_TRUE(bUsingKey);
    EXPECT_TRUE(bHackStarted) << "the key chosen at the lock's post did not start the hack game";
    // The first glyph, answered by its button a quarter turn away from it, missed; the lock reset and was hacked on
    // the next run.
    EXPECT_EQ(hackKeys.m_iMissesTurnedAway, 1);
    EXPECT_EQ(stepAfterHack, "leave");
    // The hack game's intro pop-up gave its rule under its title; its result pop-ups said it failed, then was done.
    EXPECT_EQ(hackPopups, "[Hack the cell's lock][Failed][Done]");
    EXPECT_TRUE(bDoorHidden);
    EXPECT_NE(savedGame.find("OPEN_CELL"), std::string::npos) << savedGame;
    EXPECT_NE(savedGame.find("<act>2</act>"), std::string::npos) << savedGame;
    EXPECT_NE(savedGame.find("<ItemTxt>CELL_KEY</ItemTxt>"), std::string::npos) << savedGame;
    EXPECT_TRUE(bStruck) << "no lightning struck the tower";
    // The door's wall out of the world: she walked through the doorway past the line at z 33, and act 3 followed.
    EXPECT_GT(fWalkedOutTo, 33.0f);
    EXPECT_TRUE(play.m_bDone) << "act 3 did not follow the end of act 2\n" << capture.GetText();
    const std::string profile = VnTestReadWholeFile(play.m_home.GameFolder() + "Profiles/Ria_Profile/Ria_Profile.xml");
    EXPECT_EQ(ProfileValue(profile, "EPISODE_1"), "3") << profile;
    EXPECT_EQ(ProfileValue(profile, "ACT_2_TIME"), "200") << profile;
    EXPECT_FALSE(capture.Contains("did not load in")) << capture.GetText();
    // Every line Tamsin and Odo say has its head nods.
    EXPECT_FALSE(capture.Contains("no lip-sync data")) << capture.GetText();
    // The guard and the sentry have their rigs and controllers: they turn their heads and animate.
    ExpectActorsAnimate(capture);
    ASSERT_NE(firstFrame.m_uiWidth, 0u);
    CheckReference("act2_first_frame", firstFrame);
}

// With the cell's door hacked open, Q at the lock's post does nothing: no hack game, no line. (Tamsin said the lock
// would not turn without its key, with the key in her ring and the door open.)
TEST_F(ActTwoPlay, TheLockOfTheOpenedDoorSaysNothing)
{
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    int iFrames = 0, iLinesBefore = -1;
    std::string atLock;
    WalkInto(2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        if (!pScript) return true;
        ++iFrames;
        if (iFrames == 5) {
            // The key taken and the hack game won: the door is open.
            pScript->CallScriptFunction("TakeKey", 1);
            pScript->CallScriptFunction("LockHacked", 1);
            return false;
        }
        // Once the lines said so far are queued, Q at the lock's post.
        if (iFrames == 15) {
            iLinesBefore = VnTestActPlay::LinesSaid();
            pScript->CallScriptFunction("UseLock", 1);
            return false;
        }
        if (iFrames < 25) return false;
        VnAdventureGame_MiniGameManager* pMiniGames = VnAdventureGame_MiniGameManager::GetInstance();
        atLock = ScriptGlobal(*pScript, "DoorOpen") + " " + ScriptGlobal(*pScript, "HackTries") + " " +
                 std::to_string(pMiniGames && pMiniGames->GetActiveGame() != nullptr) + " " +
                 std::to_string(VnTestActPlay::LinesSaid() - iLinesBefore);
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    // The door open, no try at the lock, no game up, no line said.
    EXPECT_EQ(atLock, "true 0 0 0");
}

// Her ring with the key in it, opened with Space: with no slot pointed at, its title reads "No item selected" and its
// description how to choose one (it said "No item selected" again); the pointer moved onto the key's slot (top left)
// names the key and says what it is. The lines sit inside the ring's panel, whose lower edge lies at y 333 of the
// 640 x 360 picture (666 of the layout's 720): below it, down to the picture's foot, nothing white is drawn, and
// the description's row (y 300 to 320) holds white text.
TEST_F(ActTwoPlay, HerRingNamesTheItemPointedAtInsideItsPanel)
{
    VnTestLogCapture capture;
    VnTestSceneProgram program(kPlayWidth, kPlayHeight, "2", 1);
    ASSERT_TRUE(program.Start()) << capture.GetText();
    Halvix_Application& app = program.App();
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
    ASSERT_NE(pHero, nullptr);
    auto* pRing = dynamic_cast<VnAdventureGame_Inventory*>(pHero->GetInventory());
    ASSERT_NE(pRing, nullptr);
    program.Frames(30);
    ASSERT_EQ(pRing->GetItems().Add("CELL_KEY"), 1);
    PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    program.Frames(1);
    PressKey(app, SDL_KEYUP, SDL_SCANCODE_SPACE);
    for (int i = 0; i < 120 && (!pRing->IsShown() || pRing->m_bTransition); ++i) program.Frames(1);
    ASSERT_TRUE(pRing->IsShown() && !pRing->m_bTransition);
    program.Frames(2);
    const std::string nameAtOpen = ShownText("INVENTORY\\ITEMNAME"), descAtOpen = ShownText("INVENTORY\\ITEMDESC");
    // The pointer onto the top left slot, (518, 242) of the layout's 1280 x 720.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(app.GetHWnd()->GetSdlWindow());
    motion.motion.x = 259;
    motion.motion.y = 121;
    motion.motion.xrel = 4;
    ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
    SDL_WarpMouseInWindow(app.GetHWnd()->GetSdlWindow(), 259, 121);
    program.Frames(10);
    EXPECT_EQ(nameAtOpen, "No item selected");
    EXPECT_EQ(descAtOpen, "Point at an item, or step to one with the arrows.");
    EXPECT_EQ(ShownText("INVENTORY\\ITEMNAME"), "Cell key");
    EXPECT_EQ(ShownText("INVENTORY\\ITEMDESC"), "The key to Kiri's cell, taken from the guards' crate.");
    const VnTestImage frame = program.ReadBack();
    ASSERT_EQ(frame.m_uiWidth, kPlayWidth);
    auto white = [&frame](uint32_t x, uint32_t y) {
        const uint8_t* p = frame.At(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    uint32_t uiBelow = 0, uiInRow = 0;
    for (uint32_t y = 300; y < kPlayHeight; ++y)
        for (uint32_t x = 100; x < 540; ++x)
            if (white(x, y)) ++(y >= 334 ? uiBelow : uiInRow);
    EXPECT_EQ(uiBelow, 0u);
    EXPECT_GT(uiInRow, 50u);
}

// Walking north past the brazier on its west side (her right as the act starts), with the camera behind her, 0.7 m
// and 1.5 m from its middle (its box is 1 m across): its smoke veils part of the view as she passes, but never wipes
// it out. A frame counts as wiped out when the middle of the view, where she walks, has lost its contrast: the spread
// of its grey levels under 6 of 255 (as she passes it stays above 15).
TEST_F(ActTwoPlay, PastTheBraziersWestSideTheSmokeNeverWipesOutTheView)
{
    SteadyClock clock;
    VnTestLogCapture capture;
    VnTestSceneProgram program(kPlayWidth, kPlayHeight, "2", 1);
    ASSERT_TRUE(program.Start()) << capture.GetText();
    Halvix_Application& app = program.App();
    for (int i = 0; i < 30; ++i) SteadyClock::Frame(program);
    for (const float fX : {-4.7f, -5.5f}) {
        SCOPED_TRACE(fX);
        VnTestWalkUp walk;
        walk.Begin(app, Facing(fX, -2.0f, 0.0f, 1.0f), VnVector4(fX, 0.0f, 9.0f, 1.0f), 0.5f, 600);
        int iFrames = 0, iWiped = 0;
        double dLeast = 1e9;
        ASSERT_NO_FATAL_FAILURE(walk.Run(
            app, [&] { SteadyClock::Frame(program); }, VnTestWalkUp::STEP_THEN_LOOK,
            [&] {
                const VnTestImage image = Screen(kPlayWidth, kPlayHeight);
                ASSERT_EQ(image.m_uiWidth, kPlayWidth);
                double dSum = 0.0, dSquares = 0.0;
                int n = 0;
                for (uint32_t y = 60; y < 300; y += 2) {
                    for (uint32_t x = 160; x < 480; x += 2) {
                        const uint8_t* p = image.At(x, y);
                        const double dGrey = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                        dSum += dGrey;
                        dSquares += dGrey * dGrey;
                        ++n;
                    }
                }
                const double dMean = dSum / n;
                const double dSpread = std::sqrt(std::max(0.0, dSquares / n - dMean * dMean));
                dLeast = std::min(dLeast, dSpread);
                iWiped += dSpread < 6.0 ? 1 : 0;
                ++iFrames;
            }));
        EXPECT_TRUE(walk.Reached()) << Place(app, "HeroBody:0").z;
        EXPECT_EQ(iWiped, 0) << "of " << iFrames << " frames; the least spread " << dLeast;
    }
}
