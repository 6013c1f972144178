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
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "anim/VnAnimControllerNodes.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestEngineHeap.h"
#include "tests/support/engine/VnTestHackPlayer.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

using namespace vn_test_act;

namespace
{
constexpr uint32_t kPlayWidth = 640;
constexpr uint32_t kPlayHeight = 360;
const char* const kParticleSystems[] = {"SmokeSystem:0", "SparksSystem:0", "RainSystem:0"};

float Distance(const VnVector4& a, float x, float y, float z)
{
    const float dx = a.x - x, dy = a.y - y, dz = a.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Act 2 started for walks that read no picture (the scene's meshes left out), with its hero standing in it.
struct WalkingAct
{
    ::testing::AssertionResult Start()
    {
        program.m_bDrawScene = false;
        const ::testing::AssertionResult started = program.Start();
        if (!started) return ::testing::AssertionFailure() << started.message() << capture.GetText();
        if (!Find(program.App(), "Hero:0")) return ::testing::AssertionFailure() << "the act has no Hero:0";
        return started;
    }

    VnTestLogCapture capture;
    VnTestSceneProgram program{kPlayWidth, kPlayHeight, "2", 1};
};

// Puts an actor's entity at (x, 0, z) in both frame buffers, its facing kept.
void PutActor(VnSgActorNode& actor, float x, float z)
{
    VnSgTransformNode* pBody = actor.GetEntityTransform();
    pBody->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
    pBody->MarkTransformTreeChanged(pBody, nullptr);
    pBody->SyncWorldMatrixBuffers();
}

// The state the guard's controller runs now (null without the guard, its controller or a state).
const VnAnimControllerState* GuardState(Halvix_Application& app)
{
    auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
    const VnSgAnimControllerNode* pController = pGuard ? pGuard->GetAnimController() : nullptr;
    return pController ? pController->GetActiveHead() : nullptr;
}

uint32_t Particles(Halvix_Application& app, const char* pcSystem)
{
    auto* p = VnNodeAs<VnSgParticleSystemNode>(Find(app, pcSystem));
    return p ? p->CountParticles() : 0u;
}

} // namespace

TEST(ActTwoPlay, PastTheGuardsAndTheSharkThroughTheHackedDoorToActThree)
{
    VnTestLogCapture capture;
    // 1/30 s a frame whatever the machine's load: under load the camp's first seconds came in a few long frames,
    // and the shark's cruise measured short.
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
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

    play.Run(
        play.Data().Path(), 2,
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
                if (!game.IsDeathTimerRunning()) return fNow - fPhaseStart > 20.0f;
                uiStartsAtDeath = game.GetLevelStarts();
                // The death's fade and its 5 s pass four times as fast.
                VnClockManager::GetInstance()->SetTimeScale(4.0f);
                phase = RELOAD;
                return false;
            }
            case RELOAD: {
                if (game.IsDeathTimerRunning() || game.GetLevelStarts() == uiStartsAtDeath ||
                    game.GetLoadState() != 0 || pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE)
                    return false;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                afterReload = ScriptGlobal(*pScript, "Act2Step") + " " + ScriptGlobal(*pScript, "KeyTaken") + " " +
                              ScriptGlobal(*pScript, "HackTries") + " " +
                              ObjectiveStates({"CROSS_CAMP", "FREE_KIRI", "FIND_KEY", "OPEN_CELL"});
                fHeroAfterReload = Distance(Place(app, "HeroBody:0"), keyPlace.x, keyPlace.y, keyPlace.z);
                if (auto* pFront = dynamic_cast<VnFrontEnd*>(&VnGameScreenServices::Get()))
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
TEST(ActTwoPlay, TheLockOfTheOpenedDoorSaysNothing)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    int iFrames = 0, iLinesBefore = -1;
    std::string atLock;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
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

// Act 2 started from the episode menu (no saved game yet): she dies before the key's checkpoint, and the act
// starts over. The death's fade covers the camp while the 5 s run; after the restart the fade is lifted within
// 2 s (60 frames) and the camp shows again, she is alive at the act's start, and W walks her on.
TEST(ActTwoPlay, ADeathBeforeAnyCheckpointStartsTheActOverWithTheScreenFadedIn)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    // The scene is drawn from four frames before the camp's picture until the walk after the restart: the frames
    // between (the fade, the restart) are read.
    play.m_bDrawScene = false;
    ASSERT_TRUE(play.IsReady());
    // The red + green + blue at the screen's centre: before the death, with the fade down, after the restart.
    auto centre = []() {
        const VnTestImage image = Screen(kPlayWidth, kPlayHeight);
        if (image.m_uiWidth == 0) return -1;
        const uint8_t* p = image.At(kPlayWidth / 2, kPlayHeight / 2);
        return p[0] + p[1] + p[2];
    };
    auto fadeShown = []() {
        auto* pFront = dynamic_cast<VnFrontEnd*>(&VnGameScreenServices::Get());
        return pFront ? pFront->GetOverlays().GetOverlays().m_bFadeShown != 0 : true;
    };
    bool bSavedGameAtStart = true, bDied = false, bFadedOut = false, bDeadAfter = true;
    int iCentreBefore = -1, iCentreDark = -1, iCentreAfter = -1, iFramesToFadeIn = -1, iFrames = 0;
    uint32_t uiStartsAtDeath = 0;
    float fFromStart = -1.0f, fWalked = -1.0f;
    VnVector4 afterRestart(0, -100, 0, 1);
    VnTestWalkUp walk;
    enum
    {
        CAMP,
        DYING,
        RESTARTED,
        WALK
    } phase = CAMP;

    play.Run(
        play.Data().Path(), 2,
        [&](Halvix_Application& app) -> bool {
            VnAdventureGameManager& game = app.GetGameManager();
            bSavedGameAtStart = game.GetSavedGames().Exists(game.GetProfiles().GetCurrentIndex(), 1);
            return true;
        },
        [&](Halvix_Application& app) {
            VnAdventureGameManager& game = app.GetGameManager();
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (!pHero) return phase == WALK;
            switch (phase) {
            case CAMP:
                // A second of the camp, 3 m up from her start; then she dies there.
                if (++iFrames == 2) PutActor(*pHero, 0.0f, 3.0f);
                if (iFrames == 26) play.DrawScene(true);
                if (iFrames < 30) return false;
                iCentreBefore = centre();
                uiStartsAtDeath = game.GetLevelStarts();
                pHero->Die("");
                VnClockManager::GetInstance()->SetTimeScale(4.0f);
                phase = DYING;
                iFrames = 0;
                return false;
            case DYING:
                if (pHero->m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD) bDied = true;
                if (game.IsDeathTimerRunning() && fadeShown() &&
                    SceneManager::Get().IsAnimFinishedByHash(TolvarHash("POPUP\\FADE"))) {
                    bFadedOut = true;
                    iCentreDark = centre();
                }
                if (game.GetLevelStarts() == uiStartsAtDeath || game.GetLoadState() != 0) return ++iFrames > 30 * 30;
                VnClockManager::GetInstance()->SetTimeScale(1.0f);
                afterRestart = Place(app, "HeroBody:0");
                fFromStart = Distance(afterRestart, 0.0f, 0.0f, 0.0f);
                bDeadAfter = pHero->m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD;
                phase = RESTARTED;
                iFrames = 0;
                return false;
            case RESTARTED:
                // The fade lifted and its animation over: the camp shows again.
                if ((fadeShown() || !SceneManager::Get().IsAnimFinishedByHash(TolvarHash("POPUP\\FADE"))) &&
                    ++iFrames < 60)
                    return false;
                if (!fadeShown()) iFramesToFadeIn = iFrames;
                iCentreAfter = centre();
                play.DrawScene(false);
                walk.Begin(app, Facing(afterRestart.x, afterRestart.z, 0.0f, 1.0f),
                           VnVector4(afterRestart.x, 0.0f, afterRestart.z + 10.0f, 1.0f), 0.5f, 30);
                phase = WALK;
                return false;
            case WALK:
                if (!walk.Step(app)) return false;
                fWalked = LevelDistance(Place(app, "HeroBody:0"), afterRestart);
                return true;
            }
            return true;
        });

    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_FALSE(bSavedGameAtStart);
    EXPECT_TRUE(bDied);
    // The fade covered the camp: the centre nearly black.
    EXPECT_TRUE(bFadedOut);
    EXPECT_GT(iCentreBefore, 60);
    EXPECT_GE(iCentreDark, 0);
    EXPECT_LT(iCentreDark, 15);
    // The act started over: she is alive at her start, and the fade was lifted within 60 frames of it.
    EXPECT_LT(fFromStart, 0.05f);
    EXPECT_FALSE(bDeadAfter);
    EXPECT_GE(iFramesToFadeIn, 0) << "the screen stayed black after the restart";
    EXPECT_LT(iFramesToFadeIn, 60);
    EXPECT_GT(iCentreAfter, 60) << "the centre after the restart: " << iCentreAfter << ", before the death "
                                << iCentreBefore;
    // 30 frames of W held: she walks on (at least 0.5 m).
    EXPECT_GT(fWalked, 0.5f);
    EXPECT_TRUE(play.m_bDone) << capture.GetText();
}

// A damaged props project (cut short in the middle of a record), the sentry's record with a damaged parent and
// the guard's figure file cut short: all are reported, the shark, the sentry and the guard's figure are left out
// (the sentry's figure stands), and the camp still plays: the guard patrols unseen, the
// act's script takes its steps, and Tamsin sneaks up the camp while W is held (a key down each frame, as the
// keyboard reads a held key).
TEST(ActTwoPlay, ADamagedPropsProjectAndSentryAreLeftOutAndTheCampStillPlays)
{
    VnTestDataFolder data(VN_TEST_RUN_TREE, {"Common"}, {"Episode_1"});
    ASSERT_TRUE(data.IsReady());
    const std::string episode = data.P("Data/Episode_1");
    std::ofstream(episode + "/Workspace/Act2Props.vvp", std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n    <D-VETM-VMDE>\n        <VnNodeName>SharkBo";
    std::string foes = VnTestReadWholeFile(episode + "/Workspace/Act2Foes.vvp");
    const std::string sentryParent =
        "<VnNodeName>Sentry:0</VnNodeName>\n        <VnParent>VETM-VSEN:SentryBody:0</VnParent>";
    const size_t uiAt = foes.find(sentryParent);
    ASSERT_NE(uiAt, std::string::npos);
    foes.replace(uiAt, sentryParent.size(),
                 "<VnNodeName>Sentry:0</VnNodeName>\n        <VnParent>VETM-VSEN SentryBody:0</VnParent>");
    // The guard's figure file cut short: its parts are left out, the guard patrols unseen.
    const std::string figure = "../../Common/Foes/Metraman";
    const size_t uiFigure = foes.find(figure);
    ASSERT_NE(uiFigure, std::string::npos);
    foes.replace(uiFigure, figure.size(), "../Damaged/Metraman");
    std::filesystem::create_directories(episode + "/Damaged");
    const std::string whole = VnTestReadWholeFile(std::string(VN_TEST_RUN_TREE) + "/Data/Common/Foes/Metraman.vpc");
    ASSERT_GT(whole.size(), 1000u);
    std::ofstream(episode + "/Damaged/Metraman.vpc", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(episode + "/Workspace/Act2Foes.vvp", std::ios::trunc) << foes;
    VnTestLogCapture capture;
    // 1/30 s a frame whatever the machine's load: under load the camp's first seconds came in a few long frames,
    // and the shark's cruise measured short.
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.m_bHomeReady);
    bool bShark = true, bSentry = true, bGuard = false, bHero = false, bGuardFigure = true, bSentryFigure = false;
    std::string step;
    float fGuardMoved = 0.0f, fBasinMost = 0.0f;
    int iSneakFrames = 0, iAction = -1;
    VnTestWalkUp basinWalk;
    VnVector4 hero(0, -100, 0, 1);
    play.Run(
        data.Path(), 2,
        [&](Halvix_Application& app) -> bool {
            bShark = Find(app, "Shark:0") != nullptr;
            bSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0")) != nullptr;
            bGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0")) != nullptr;
            bHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")) != nullptr;
            // A part drawn has its mesh's definition.
            auto drawn = [&](const char* pcName) {
                auto* pPart = VnNodeAs<VnSgNode>(Find(app, pcName));
                return pPart && pPart->GetDefinition() != nullptr;
            };
            bGuardFigure = drawn("GuardFigureTorso:0");
            bSentryFigure = drawn("SentryFigureDrum:0");
            return true;
        },
        [&](Halvix_Application& app) {
            hero = Place(app, "HeroBody:0");
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (pHero && hero.z < 2.0f && ++iSneakFrames < 1200) {
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                iAction = pHero->m_ActionMachine.TopId();
                return false;
            }
            PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
            // How long the guard stands at its first way point varies from run to run: its farthest from there.
            if (Find(app, "GuardBody:0"))
                fGuardMoved = std::max(fGuardMoved, Distance(Place(app, "GuardBody:0"), 5.0f, 0.0f, 12.0f));
            if (app.GetGameManager().GetPlayTimeRef() < 3.0f) return false;
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
            if (!pScript) return true;
            if (step.empty()) {
                pScript->CallScriptFunction("CrossCamp", 1);
                step = ScriptGlobal(*pScript, "Act2Step");
                // With the shark left out, W held north from 1.5 m south of the basin's water (z 18): she stops at
                // its edge.
                basinWalk.Begin(app, Facing(8.0f, 16.5f, 0.0f, 1.0f), VnVector4(8.0f, 0.0f, 26.0f, 1.0f), 0.5f, 60);
                return false;
            }
            fBasinMost = std::max(fBasinMost, Place(app, "HeroBody:0").z);
            return basinWalk.Step(app);
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 2 did not load\n" << capture.GetText();
    EXPECT_TRUE(play.m_bDone);
    EXPECT_FALSE(bShark);
    EXPECT_FALSE(bSentry);
    EXPECT_TRUE(bGuard && bHero);
    EXPECT_FALSE(bGuardFigure);
    EXPECT_TRUE(bSentryFigure);
    EXPECT_TRUE(capture.Contains("Binary node file \"Data\\Episode_1\\Damaged\\Metraman.vpc\": chunk "))
        << capture.GetText();
    EXPECT_GT(fGuardMoved, 0.5f);
    EXPECT_EQ(step, "find_key");
    // The basin's water holds walkers over its whole extent, its south 2 m too (z 18 to 20 were floor).
    EXPECT_GT(fBasinMost, 17.0f);
    EXPECT_LT(fBasinMost, 18.0f);
    // In the camp she walks in stealth: the sneaking walk took her 2 m up the camp.
    EXPECT_GE(hero.z, 2.0f) << hero.x << " " << hero.z;
    EXPECT_EQ(iAction, static_cast<int>(ACTION_STEALTH));
    EXPECT_TRUE(capture.Contains("Act2Props.vvp\" is not a readable record file; nothing loaded from it."))
        << capture.GetText();
    EXPECT_TRUE(
        capture.Contains("record <I-VAGM-MTMS> \"Sentry:0\" has a VnParent that is not MMMM-CCCC:name; skipped."))
        << capture.GetText();
}

// Act 2 played three times in one program run, back to the menus after each (the first from the episode menu, then
// from the menus' own start of the act), the heap taken two seconds into each play and two seconds after each
// return, with the blocks the main and loader threads hold freed in their caches given back first (how many the
// loader held depended on what it had loaded last: one more script function left the menus 67 kB and 87 blocks
// higher, all of them freed). At the menus the act is over (no act, its level "Act2Level:0" gone) and the heap is at
// one level: the three returns within 64 kB and 16 blocks of the first, and at least 1 MB below the camp's play (the
// level's nodes, textures and meshes). (The menus learnt the act again from its workspace, still loaded as they came:
// the game ran as if in the act, and the whole level stayed alive at the menus until the next act's load.)
TEST(ActTwoPlay, ActTwoPlayedAgainFromTheMenusLeavesTheHeapAtItsLevel)
{
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "built on the system's allocator";
    VnTestLogCapture capture;
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    constexpr int kPlays = 3;
    VnMemoryStats inAct[kPlays], atMenus[kPlays];
    int aiActAtMenus[kPlays] = {0, 0, 0};
    bool abLevelAtMenus[kPlays] = {true, true, true};
    int iPlays = 1, iFrames = 0;
    bool bAtMenus = false;
    // Each wait (the act in, the menus back) ends once what it loads has come in, however many frames that takes on
    // a busy machine: an act ended with its screens' packages still on their way left the menus 63 kB and 100 blocks
    // higher. The clock bounds the waits.
    constexpr auto kWaitLimit = std::chrono::seconds(120);
    auto giveUp = std::chrono::steady_clock::now() + kWaitLimit;
    auto waitedTooLong = [&] { return std::chrono::steady_clock::now() > giveUp; };
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        ++iFrames;
        if (bAtMenus) {
            // Back at the menus (60 frames of 1/30 s, and their loads in): the heap, then the act again.
            if (app.GetGameManager().IsReturnToMenusPending() || iFrames < 60 || !LoadsSettled(app))
                return waitedTooLong();
            atMenus[iPlays - 1] = VnTestEngineHeap(app);
            aiActAtMenus[iPlays - 1] = app.GetGameManager().GetAct();
            abLevelAtMenus[iPlays - 1] = Find(app, "Act2Level:0") != nullptr;
            if (iPlays == kPlays) return true;
            app.LoadEpisodeAct(1, 2);
            ++iPlays;
            bAtMenus = false;
            iFrames = 0;
            giveUp = std::chrono::steady_clock::now() + kWaitLimit;
            return false;
        }
        // The act in and settled (60 frames, and its loads in): the heap, then back to the menus.
        if (!ActIsIn(app, 2) || !LoadsSettled(app)) return waitedTooLong();
        if (iFrames < 60) return false;
        inAct[iPlays - 1] = VnTestEngineHeap(app);
        app.GetGameManager().EndAct(0);
        bAtMenus = true;
        iFrames = 0;
        giveUp = std::chrono::steady_clock::now() + kWaitLimit;
        return false;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    ASSERT_TRUE(play.m_bDone) << "act 2 did not come back to the menus " << kPlays << " times\n" << capture.GetText();
    for (int i = 0; i < kPlays; ++i) {
        SCOPED_TRACE("play " + std::to_string(i + 1));
        ::testing::Test::RecordProperty("heap_act_" + std::to_string(i + 1),
                                        std::to_string(inAct[i].m_uiBytesInUse) + " B " +
                                            std::to_string(inAct[i].m_uiLiveAllocations) + " blocks");
        ::testing::Test::RecordProperty("heap_menus_" + std::to_string(i + 1),
                                        std::to_string(atMenus[i].m_uiBytesInUse) + " B " +
                                            std::to_string(atMenus[i].m_uiLiveAllocations) + " blocks");
        EXPECT_EQ(aiActAtMenus[i], -1) << "the menus took up the act again";
        EXPECT_FALSE(abLevelAtMenus[i]) << "the act's level is still there at the menus";
        ASSERT_GT(atMenus[i].m_uiBytesInUse, 0u);
        EXPECT_LE(atMenus[i].m_uiBytesInUse + 1024u * 1024u, inAct[i].m_uiBytesInUse)
            << "at the menus " << atMenus[i].m_uiBytesInUse << " B, in the act " << inAct[i].m_uiBytesInUse;
        EXPECT_LE(atMenus[i].m_uiBytesInUse, atMenus[0].m_uiBytesInUse + 64u * 1024u)
            << "at the menus " << atMenus[i].m_uiBytesInUse << " B, after the first play " << atMenus[0].m_uiBytesInUse;
        EXPECT_GE(atMenus[i].m_uiBytesInUse + 64u * 1024u, atMenus[0].m_uiBytesInUse);
        EXPECT_LE(atMenus[i].m_uiLiveAllocations, atMenus[0].m_uiLiveAllocations + 16u);
        EXPECT_GE(atMenus[i].m_uiLiveAllocations + 16u, atMenus[0].m_uiLiveAllocations);
    }
}

// The episode's acts started by their switches ("-Episode 1 -Act n", as the guide shows) look as they do when
// reached through the front end: the night sky behind the walls is black, not the renderer's grey (162, 162, 162)
// that showed when no front-end screen had cleared the window before. The sky is read at the picture's upper right
// corner (5% in from the right, 3% down), above every act's walls.
TEST(ActTwoPlay, EachActStartedByItsSwitchesShowsTheBlackSkyOfTheMenuRoute)
{
    constexpr uint32_t kWidth = 320, kHeight = 180;
    for (const char* pcAct : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("act ") + pcAct);
        VnTestLogCapture capture;
        VnTestSceneProgram program(kWidth, kHeight, pcAct, 1);
        ASSERT_TRUE(program.Start()) << capture.GetText();
        program.Frames(3);
        const VnTestImage image = program.ReadBack();
        ASSERT_EQ(image.m_uiWidth, kWidth);
        const uint8_t* p = image.At(kWidth * 95 / 100, kHeight * 3 / 100);
        EXPECT_LT(p[0], 40);
        EXPECT_LT(p[1], 40);
        EXPECT_LT(p[2], 40);
    }
}

// The camp's outer walls, its crates and its brazier hold walkers: W held from 1.5 to 3 m before each, walking
// straight at it towards a point 6 m past its face, she stops before that face (she walked through the crates and
// the brazier, and through the outer walls out of the camp, falling off the world).
TEST(ActTwoPlay, TheOuterWallsTheCratesAndTheBrazierStopHer)
{
    struct Block
    {
        const char* pcName;
        float x, z;   // where she starts
        float dx, dz; // the way she walks
        float fFace;  // how far ahead of the start the face stands
    };
    const Block aBlocks[] = {
        {"the west crate for cover", -3.0f, 4.5f, 0.0f, 1.0f, 1.75f},
        {"the east crate for cover", 2.5f, 8.0f, 0.0f, 1.0f, 2.25f},
        {"the key's crate", -8.0f, 21.0f, 0.0f, 1.0f, 2.5f},
        {"the brazier", -4.0f, 1.5f, 0.0f, 1.0f, 2.1f},
        {"the west wall (x -10)", -7.5f, 12.0f, -1.0f, 0.0f, 2.5f},
        {"the east wall (x 10)", 7.5f, 0.0f, 1.0f, 0.0f, 2.5f},
        {"the south wall (z -4)", -6.0f, -1.5f, 0.0f, -1.0f, 2.5f},
    };
    // Frames of 1/30 s whatever the machine's load: on the machine's clock a loaded machine's long frames (and on a
    // quick one, short frames) made "held" mean something else each run.
    vn_test_act::SteadyClock clock;
    WalkingAct act;
    ASSERT_TRUE(act.Start());
    VnTestSceneProgram& program = act.program;
    Halvix_Application& app = program.App();
    for (const Block& block : aBlocks) {
        SCOPED_TRACE(block.pcName);
        VnTestWalkUp walk;
        const float fPast = block.fFace + 6.0f;
        walk.Begin(app, Facing(block.x, block.z, block.dx, block.dz),
                   VnVector4(block.x + block.dx * fPast, 0.0f, block.z + block.dz * fPast, 1.0f), 0.2f, 1500);
        // Half a second without coming nearer once she has set off: she is held.
        walk.EndWhenHeldFor(15);
        float fMost = 0.0f; // the farthest she came along the way
        walk.Run(
            app, [&] { vn_test_act::SteadyClock::Frame(program); }, VnTestWalkUp::LOOK_THEN_STEP,
            [&] {
                const VnVector4 at = Place(app, "HeroBody:0");
                fMost = std::max(fMost, (at.x - block.x) * block.dx + (at.z - block.z) * block.dz);
            });
        vn_test_act::SteadyClock::Frame(program);
        vn_test_act::SteadyClock::Frame(program);
        EXPECT_GT(fMost, 0.5f) << "she did not walk";
        EXPECT_LT(fMost, block.fFace);
    }
}

// The lock's post and the key's crate answer from every side she can reach (their field is the default 360
// degrees): she walks up to each from every side that is open, with W alone and the view put behind her as she
// sets off, to within 1.25 m of its middle, and there the object is in her focus, the HUD shows its prompt, and Q
// reaches the act's script: at the lock (no key yet) she says the lock will not turn, at the crate she takes the
// key. (The post stands 0.25 m from the cell wall: its north side is closed; south of it lies the basin, so she
// comes from the south only from the 1.25 m strip between them.) While the side an object is seen from was judged
// from the world's origin (the camera manager holds no camera between frames), the post answered from the south
// alone and the crate from the south and east: the sides towards the origin.
TEST(ActTwoPlay, TheLocksPostAndTheKeysCrateAnswerFromEverySideSheCanReach)
{
    struct Approach
    {
        const char* pcSide;
        const char* pcInteractable;
        float x, z;   // the object's place
        float sx, sz; // where she starts, facing it
    };
    const Approach aApproaches[] = {
        {"the post from the west", "LockSocket:0", 2.2f, 29.4f, 0.2f, 29.4f},
        {"the post from the east", "LockSocket:0", 2.2f, 29.4f, 4.2f, 29.3f},
        {"the post from the south", "LockSocket:0", 2.2f, 29.4f, 2.2f, 28.2f},
        {"the crate from the south", "CrateKey:0", -8.0f, 24.0f, -8.0f, 22.0f},
        {"the crate from the east", "CrateKey:0", -8.0f, 24.0f, -6.0f, 24.0f},
        {"the crate from the north", "CrateKey:0", -8.0f, 24.0f, -8.0f, 26.0f},
        {"the crate from the west", "CrateKey:0", -8.0f, 24.0f, -9.6f, 24.0f},
    };
    VnTestLogCapture capture;
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    // What each approach gave: "<focus> <prompt shown> <answered>", e.g. "CrateKey:0 1 1".
    std::vector<std::string> got(std::size(aApproaches));
    size_t uiAt = 0;
    int iFrames = 0, iLinesBefore = 0;
    enum
    {
        BEGIN,
        WALK,
        AT_IT,
        ANSWER
    } phase = BEGIN;
    VnTestWalkUp walk;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        if (!pHero || !pScript) return true;
        ++iFrames;
        const Approach& a = aApproaches[uiAt];
        switch (phase) {
        case BEGIN: {
            // The act's opening lines queued first.
            if (iFrames < (uiAt == 0 ? 60 : 8)) return false;
            // The key back in the crate (each try there takes it): not taken, its interactable on again.
            lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
            lua_rawgeti(L, LUA_REGISTRYINDEX, pScript->GetEnvironmentRef());
            lua_pushboolean(L, 0);
            lua_setfield(L, -2, "KeyTaken");
            lua_pop(L, 1);
            if (VnNodeBase* pCrate = Find(app, "CrateKey:0")) pCrate->SetBaseFlagBits(VN_BF_ENABLED);
            const float dx = a.x - a.sx, dz = a.z - a.sz, fLength = std::sqrt(dx * dx + dz * dz);
            walk.Begin(app, Facing(a.sx, a.sz, dx / fLength, dz / fLength), VnVector4(a.x, 0.0f, a.z, 1.0f), 1.25f,
                       120);
            walk.EndWhenHeldFor(10);
            phase = WALK;
            return false;
        }
        case WALK:
            if (!walk.Step(app)) return false;
            iFrames = 0;
            phase = AT_IT;
            return false;
        case AT_IT: {
            if (iFrames < 6) return false;
            VnNodeBase* pFocus = pHero->Perception().GetFocusInteractable();
            VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance();
            got[uiAt] = std::string(pFocus ? pFocus->GetNameOrNoName() : "-") + " " +
                        std::to_string(pHud ? pHud->GetHud().m_bPromptShown : -1);
            if (LevelDistance(Place(app, "HeroBody:0"), VnVector4(a.x, 0.0f, a.z, 1.0f)) > 1.3f)
                got[uiAt] += " (not reached)";
            // Q: the interactable's message reaches the act's script.
            iLinesBefore = VnTestActPlay::LinesSaid();
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
            iFrames = 0;
            phase = ANSWER;
            return false;
        }
        case ANSWER: {
            if (iFrames == 1) PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
            if (iFrames < 6) return false;
            const bool bCrate = std::strcmp(a.pcInteractable, "CrateKey:0") == 0;
            got[uiAt] += bCrate ? (ScriptGlobal(*pScript, "KeyTaken") == "true" ? " 1" : " 0")
                                : (VnTestActPlay::LinesSaid() - iLinesBefore == 1 ? " 1" : " 0");
            iFrames = 0;
            phase = BEGIN;
            return ++uiAt == std::size(aApproaches);
        }
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    for (size_t i = 0; i < std::size(aApproaches); ++i)
        EXPECT_EQ(got[i], std::string(aApproaches[i].pcInteractable) + " 1 1") << aApproaches[i].pcSide;
}

// Met slantwise, the basin's rim and the camp's walls turn her aside: she slides along them and walks on, as a
// player holding W expects, and the water still holds her. With W held from the start towards a place past the
// rim or the wall, she comes as far along it as worked out by hand. (She stopped dead wherever she touched the rim
// at a slant, 3 m short of the lock's post, and at the west wall after 1.8 m: the push out of the wall was taken
// from where the step had begun, which threw away the step's sideways part too. And the basin's impassable
// squares, flat under the water, pushed only upwards: the rim's own upright faces now turn her aside.)
TEST(ActTwoPlay, TheBasinsRimAndTheWallsMetSlantwiseTurnHerAlongThem)
{
    struct Way
    {
        const char* pcName;
        float x, z;    // where she starts
        float tx, tz;  // the place she walks towards
        float fReach;  // how near to it she must come
        float fMaxX;   // and how far east she may come (the rim at x 1.9)
        bool bReaches; // whether she comes within the reach
    };
    const Way aWays[] = {
        // 17 degrees off the rim's line: along it up to the strip south of the lock's post, whose middle is 0.15 m
        // west of the rim's corner and 1.25 m north: she stands at most 0.5 m (her width) + 0.3 from the post.
        {"up the basin's west rim to the lock's post", 1.0f, 25.0f, 2.2f, 29.4f, 0.9f, 1.9f, true},
        // 29 degrees off the wall's line: held 0.5 m off the wall (x -9.5), she comes within 4.75 m of the place 4 m
        // past it only beyond z 18.5, 8.5 m along the wall.
        {"up the west wall", -8.5f, 10.0f, -14.0f, 20.0f, 4.75f, 0.0f, true},
        // Straight at the rim, across the basin: she stays west of the rim.
        {"straight at the basin", -1.0f, 23.0f, 6.0f, 23.0f, 0.5f, 1.9f, false},
    };
    // Frames of 1/30 s whatever the machine's load: a loaded machine's long frames carried her a centimetre or two
    // up the rim before its face turned her.
    vn_test_act::SteadyClock clock;
    WalkingAct act;
    ASSERT_TRUE(act.Start());
    VnTestSceneProgram& program = act.program;
    Halvix_Application& app = program.App();
    for (const Way& way : aWays) {
        SCOPED_TRACE(way.pcName);
        VnTestWalkUp walk;
        const float dx = way.tx - way.x, dz = way.tz - way.z, fLength = std::sqrt(dx * dx + dz * dz);
        walk.Begin(app, Facing(way.x, way.z, dx / fLength, dz / fLength), VnVector4(way.tx, 0.0f, way.tz, 1.0f),
                   way.fReach, 1500);
        walk.EndWhenHeldFor(30);
        float fMostEast = -100.0f, fHighest = 0.0f;
        walk.Run(
            app, [&] { vn_test_act::SteadyClock::Frame(program); }, VnTestWalkUp::LOOK_THEN_STEP,
            [&] {
                const VnVector4 at = Place(app, "HeroBody:0");
                fMostEast = std::max(fMostEast, at.x);
                fHighest = std::max(fHighest, at.y);
            });
        const VnVector4 at = Place(app, "HeroBody:0");
        if (way.bReaches) {
            EXPECT_TRUE(walk.Reached()) << "held at " << at.x << " " << at.z;
        }
        EXPECT_LT(fMostEast, way.fMaxX) << "into the basin";
        EXPECT_LT(fHighest, 0.01f) << "lifted off the floor";
        vn_test_act::SteadyClock::Frame(program);
        vn_test_act::SteadyClock::Frame(program);
    }
}

// Her ring with the key in it, opened with Space: with no slot pointed at, its title reads "No item selected" and its
// description how to choose one (it said "No item selected" again); the pointer moved onto the key's slot (top left)
// names the key and says what it is. The lines sit inside the ring's panel, whose lower edge lies at y 333 of the
// 640 x 360 picture (666 of the layout's 720): below it, down to the picture's foot, nothing white is drawn, and
// the description's row (y 300 to 320) holds white text.
TEST(ActTwoPlay, HerRingNamesTheItemPointedAtInsideItsPanel)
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
TEST(ActTwoPlay, PastTheBraziersWestSideTheSmokeNeverWipesOutTheView)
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

// The way to the key's crate that the README gives: from the start west to the west wall first, south of the
// brazier, then north along the wall, past the sentry's back (it stands at (-6, 14) looking east), to the crate
// (-8, 24). Neither the sentry nor the patrol notices her, no alarm is raised, and Q there takes the key. Walked
// again from the start straight at the crate, she crosses in front of the sentry (1 m off it at z 14) and it
// notices her: the README's earlier "keep to the west wall" from the start's diagonal led there.
TEST(ActTwoPlay, TheReadmesWayAlongTheWestWallToTheKeysCrateIsUnseen)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    // Each leg: where she stands and faces as it begins ("here": where the last leg left her), where she walks.
    struct Leg
    {
        bool bFromStart;
        float dx, dz; // the way she faces
        float tx, tz; // the place walked to
    };
    const Leg aLegs[] = {{true, -1.0f, 0.0f, -8.8f, 0.0f},    // west to the wall
                         {false, 0.0f, 1.0f, -8.8f, 22.6f},   // north along it to the crate's south side
                         {true, -8.0f, 22.4f, -8.0f, 22.4f}}; // again, straight from the start
    uint32_t auiSentry[2] = {}, auiGuard[2] = {};
    bool abReached[3] = {};
    std::string keyTaken, alarms, ends;
    size_t uiLeg = 0;
    int iFrames = 0;
    enum
    {
        BEGIN,
        WALK,
        TAKE,
        COOL
    } phase = BEGIN;
    VnTestWalkUp walk;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        auto* pSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0"));
        auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
        if (!pScript || !pSentry || !pGuard) return true;
        ++iFrames;
        const int iRoute = uiLeg < 2 ? 0 : 1;
        auiSentry[iRoute] = std::max(auiSentry[iRoute], pSentry->AI().AlertLevel());
        auiGuard[iRoute] = std::max(auiGuard[iRoute], pGuard->AI().AlertLevel());
        switch (phase) {
        case BEGIN: {
            if (iFrames < 60) return false;
            const Leg& leg = aLegs[uiLeg];
            const VnVector4 here = Place(app, "HeroBody:0");
            const float x = leg.bFromStart ? 0.0f : here.x, z = leg.bFromStart ? 0.0f : here.z;
            const float fLength = std::sqrt(leg.dx * leg.dx + leg.dz * leg.dz);
            walk.Begin(app, Facing(x, z, leg.dx / fLength, leg.dz / fLength), VnVector4(leg.tx, 0.0f, leg.tz, 1.0f),
                       1.0f, 600);
            walk.EndWhenHeldFor(20);
            phase = WALK;
            return false;
        }
        case WALK:
            if (!walk.Step(app)) return false;
            abReached[uiLeg] = walk.Reached();
            {
                const VnVector4 at = Place(app, "HeroBody:0");
                ends += " (" + std::to_string(at.x) + ", " + std::to_string(at.z) + ") after " +
                        std::to_string(walk.Frames());
            }
            iFrames = 0;
            if (uiLeg == 1) {
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
                phase = TAKE;
                return false;
            }
            if (uiLeg == 2) return true;
            ++uiLeg;
            phase = BEGIN;
            return false;
        case TAKE:
            if (iFrames == 2) PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
            if (iFrames < 30) return false;
            keyTaken = ScriptGlobal(*pScript, "KeyTaken");
            alarms = ScriptGlobal(*pScript, "Alarms");
            // Back at the start; what she was seen by cools down (2 s) before the second walk.
            if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"))) pHero->PlaceAt(Facing(0, 0, 0, 1));
            iFrames = 0;
            phase = COOL;
            return false;
        case COOL:
            if (iFrames < 180) return false;
            uiLeg = 2;
            iFrames = 60;
            phase = BEGIN;
            return false;
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_TRUE(abReached[0]) << "the west wall";
    EXPECT_TRUE(abReached[1]) << "the crate:" << ends;
    EXPECT_EQ(keyTaken, "true");
    EXPECT_EQ(alarms, "0");
    EXPECT_EQ(auiSentry[0], 0u);
    EXPECT_EQ(auiGuard[0], 0u);
    // The straight way: the sentry notices her.
    EXPECT_GE(auiSentry[1], 1u);
}

// The sentry's alarm is not the end of it: 5 s on it guards its spot again, so its alert falls once she is out of its
// sight and it raises the alarm again when she walks back in front of it. (Left attacking, it stayed red to the act's
// end and never saw her again.)
TEST(ActTwoPlay, TheSentryGuardsAgainAfterItsAlarmAndSeesHerOnceMore)
{
    VnTestLogCapture capture;
    VnTestActPlay play(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    enum
    {
        BEGIN,
        SEEN,
        AWAY,
        BACK
    } phase = BEGIN;
    int iFrames = 0;
    std::string firstAlarms, afterAway, secondAlarms, behaviourAway;
    uint32_t uiAlertSeen = 0, uiAlertAway = 9;
    play.Run(play.Data().Path(), 2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        auto* pSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0"));
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        if (!pScript || !pSentry || !pHero) return true;
        ++iFrames;
        // 4 m in front of the sentry (at (-6, 0, 14), looking east), inside its 5 m danger sight; and 15.2 m from it
        // at the camp's start, beyond its 10 m sight.
        const VnMatrix44 inFront = Facing(-2.0f, 14.0f, 0.0f, 1.0f), atTheStart = Facing(0.0f, 0.0f, 0.0f, 1.0f);
        switch (phase) {
        case BEGIN:
            if (iFrames < 60) return false;
            pHero->PlaceAt(inFront);
            iFrames = 0;
            phase = SEEN;
            return false;
        case SEEN:
            // At most 10 s (30 frames a second) for the alarm.
            if (ScriptGlobal(*pScript, "Alarms") == "0" && iFrames < 300) return false;
            firstAlarms = ScriptGlobal(*pScript, "Alarms");
            uiAlertSeen = pSentry->AI().AlertLevel();
            pHero->PlaceAt(atTheStart);
            iFrames = 0;
            phase = AWAY;
            return false;
        case AWAY:
            // 8 s away: past the 5 s to its guard and its sight's 2 s cool-down.
            if (iFrames < 240) return false;
            afterAway = ScriptGlobal(*pScript, "Alarms");
            uiAlertAway = pSentry->AI().AlertLevel();
            behaviourAway = pSentry->GetBehaviour();
            pHero->PlaceAt(inFront);
            iFrames = 0;
            phase = BACK;
            return false;
        case BACK:
            if (ScriptGlobal(*pScript, "Alarms") == afterAway && iFrames < 300) return false;
            secondAlarms = ScriptGlobal(*pScript, "Alarms");
            return true;
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_EQ(firstAlarms, "1");
    EXPECT_EQ(uiAlertSeen, 2u);
    EXPECT_EQ(afterAway, "1");
    EXPECT_EQ(behaviourAway, "guard");
    EXPECT_EQ(uiAlertAway, 0u);
    EXPECT_EQ(secondAlarms, "2");
}
