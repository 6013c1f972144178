// The Metraman's own guard and steps and the Metramat's sounds and attack, in
// the guard room of Data/Prototype/Enemies (frames of 1/32 s, exact in
// binary): the guard's head sweep with and without its pause, its first shot
// held back by the game's guard delay and then one shot a recoil, its plods
// at each foot that comes down; the sentry's move and random sounds and its
// attack the moment a danger sensor fills. The rigs of the room have no
// states, so each animation the foes play lasts the half-second stand-in.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/maths/VnRandom.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "logic/VnTriggerVolume.h"
#include "tests/support/engine/VnTestGuardRoomFixture.h"
#include "tests/support/engine/VnTestSpread.h"

namespace foe_kinds_test
{
// A sound that counts its starts and stops and is enabled while it plays, as an audio node is.
class StartStopSound : public VnSgNode
{
public:
    StartStopSound() { ClearBaseFlagBits(VN_BF_ENABLED); }
    int Trigger() override
    {
        ++m_iStarts;
        SetBaseFlagBits(VN_BF_ENABLED);
        return 1;
    }
    int StopTrigger() override
    {
        ++m_iStops;
        ClearBaseFlagBits(VN_BF_ENABLED);
        return 1;
    }
    int m_iStarts = 0;
    int m_iStops = 0;
};

class FoeKinds : public VnTestGuardRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestGuardRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    }
    // Counting sounds in the slots from iFirst on (sounds[i] in slot iFirst + i).
    template <int N>
    void GiveSounds(VnNodeRef* pSlots, int iFirst, std::vector<VnTNodeRef<StartStopSound>>& sounds)
    {
        sounds.clear();
        for (int i = iFirst; i < N; ++i) {
            sounds.emplace_back(new StartStopSound());
            pSlots[i] = sounds.back().Get();
        }
    }
    // The guard at its post with the hero 8 m ahead: its first three shots, the first iFirstShotFrames after it
    // turns to her.
    void GuardShoots(const char* pcName, int iFirstShotFrames);
    // The guard switched to guarding once the room has run two frames: the behaviour on top of its machine.
    MetramanActorBehaviour_GUARD* Guarding()
    {
        m_pRoom->Frames(2);
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
        return static_cast<MetramanActorBehaviour_GUARD*>(m_pGuard->m_BehaviourMachine.GetTop());
    }
    // Every one of the guard's six sensors emptied: nobody held, no level.
    void EmptyGuardSensors()
    {
        VnActorSensor* s = m_pGuard->Perception().Sensors().data();
        for (int i = 0; i < 6; ++i) {
            s[i].m_detected.Release();
            s[i].m_fLevel = 0.0f;
        }
    }
};
} // namespace foe_kinds_test

using namespace foe_kinds_test;

TEST_F(FoeKinds, TheGuardsHeadSweepsAcrossItsGuardAngle)
{
    // "Guard_Angle" 30 and "Guard_Time" 5, nobody in view (the hero outside
    // every stealth area). Without the pause the head swings from 0 to +15,
    // then between -15 and +15, each swing 5 s (160 frames). With it, each
    // swing stops at a random point at least 5 degrees (a third of the half
    // angle) from where it started, never past 15 either way.
    struct Case
    {
        const char* pcName;
        uint32_t uiPause;
    };
    for (const Case& c : {Case{"no pause", 0}, Case{"pause", 1}}) {
        if (c.uiPause) {
            m_pRoom.reset();
            SetUp();
            VnRandom::GetInstance().Seed(11);
        }
        VnFoeController& foe = m_pGuard->m_Foe;
        foe.Guard_Pause = c.uiPause;
        HeroPlays(2.0f, 4.0f, 0);
        m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
        m_pGuard->SaveGame_Behaviour = BEHAVIOUR_GUARD;
        // Each swing, as it is set: where it starts, where it is to end, its frames.
        struct Swing
        {
            float fStart, fTarget, fDuration;
            int iFrame;
        };
        std::vector<Swing> swings;
        for (int i = 0; i < 1000 && swings.size() < 6; ++i) {
            m_pRoom->Frame();
            VnFoeRotator& head = foe.m_Head;
            if (head.m_fDuration > 0.0f && head.m_fElapsed == 1.0f / 32.0f)
                swings.push_back({head.m_fStart, head.m_fTarget, head.m_fDuration, i});
        }
        ASSERT_EQ(6u, swings.size()) << c.pcName;
        EXPECT_EQ(BEHAVIOUR_GUARD, m_pGuard->m_BehaviourMachine.TopId()) << c.pcName;
        int iShort = 0; // swings that stop before the far end of the angle
        for (const Swing& s : swings) iShort += std::fabs(s.fTarget) < 15.0f - 1e-3f ? 1 : 0;
        EXPECT_EQ(c.uiPause ? 6 : 0, iShort) << c.pcName;
        for (size_t k = 0; k < swings.size(); ++k) {
            const Swing& s = swings[k];
            EXPECT_FLOAT_EQ(5.0f, s.fDuration) << c.pcName << " " << k;
            // The next swing starts the frame after this one ends: 160 frames on.
            if (k > 0) {
                EXPECT_EQ(160, s.iFrame - swings[k - 1].iFrame) << c.pcName << " " << k;
            }
            if (k > 0) {
                EXPECT_FLOAT_EQ(swings[k - 1].fTarget, s.fStart) << c.pcName << " " << k;
            }
            if (!c.uiPause) {
                EXPECT_FLOAT_EQ(k == 0 ? 0.0f : (k % 2 ? 15.0f : -15.0f), s.fStart) << c.pcName << " " << k;
                EXPECT_FLOAT_EQ(k % 2 ? -15.0f : 15.0f, s.fTarget) << c.pcName << " " << k;
            } else {
                EXPECT_GE(std::fabs(s.fTarget - s.fStart), 5.0f - 1e-4f) << c.pcName << " " << k;
                EXPECT_LE(std::fabs(s.fTarget), 15.0f + 1e-4f) << c.pcName << " " << k;
            }
        }
        EXPECT_EQ(0u, foe.m_uiShotsFired) << c.pcName;
    }
}

TEST_F(FoeKinds, TheGuardShootsOnlyAfterTheGuardDelayThenOnceARecoil)
{
    // The guard stands guard at (12, 0, 20) looking down -Z; the hero, in a
    // stealth area, 8 m ahead at (12, 0, 12): inside its sight warning (12 m)
    // and outside its danger cone (6 m). The frame the warning fills it turns
    // torso and head to her in 1 s and raises its arm; the game's "GuardDelay"
    // (1.5 s: 48 frames) holds its first shot back (the arm is up after half
    // a second); then it fires each time its recoil (half a second, 16
    // frames) ends while the warning stays full, and its alert is red. Its
    // bolts fly beside her (its muzzle is 0.5 m to her side). The delay is the
    // game manager's "GuardDelay" where there is one: 2.5 s holds the first
    // shot 80 frames.
    struct Case
    {
        const char* pcName;
        float fManagerDelay; // 0: no game manager
        int iFirstShotFrames;
    };
    for (const Case& c : {Case{"no game manager", 0.0f, 48}, Case{"GuardDelay 2.5", 2.5f, 80}}) {
        std::unique_ptr<VnAdventureGameManager> pGame;
        if (c.fManagerDelay > 0.0f) {
            m_pRoom.reset();
            SetUp();
            pGame = std::make_unique<VnAdventureGameManager>();
            ASSERT_EQ(pGame.get(), VnAdventureGameManager::GetInstance());
            pGame->SetReactionDelays(pGame->GetPursueDelay(), c.fManagerDelay);
        }
        GuardShoots(c.pcName, c.iFirstShotFrames);
    }
}

void FoeKinds::GuardShoots(const char* pcName, int iFirstShotFrames)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pGuard->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    m_pRoom->Frames(2);
    HeroPlays(12.0f, 12.0f, 1);
    auto* pGuard = static_cast<MetramanActorBehaviour_GUARD*>(m_pGuard->m_BehaviourMachine.GetTop());
    int iShooting = -1;
    std::vector<int> shots;
    for (int i = 0; i < 300 && shots.size() < 3; ++i) {
        const uint32_t uiBefore = foe.m_uiShotsFired;
        m_pRoom->Frame();
        if (iShooting < 0 && pGuard->m_uiPhase == 1) {
            iShooting = i;
            // The turn to her: 1 s for torso and head, toward her straight ahead (a bearing of 0).
            EXPECT_FLOAT_EQ(1.0f, foe.m_Torso.m_fDuration);
            EXPECT_FLOAT_EQ(1.0f, foe.m_Head.m_fDuration);
            EXPECT_NEAR(0.0f, foe.m_Torso.m_fTarget, 1e-3f) << pcName;
            EXPECT_EQ(ACTOR_ALERT_AMBER, m_pGuard->AI().AlertLevel()) << pcName;
        }
        if (foe.m_uiShotsFired != uiBefore) shots.push_back(i);
    }
    ASSERT_GE(iShooting, 0) << pcName;
    ASSERT_EQ(3u, shots.size()) << pcName;
    EXPECT_EQ(iShooting + iFirstShotFrames, shots[0]) << pcName;
    EXPECT_EQ(shots[0] + 16, shots[1]) << pcName;
    EXPECT_EQ(shots[1] + 16, shots[2]) << pcName;
    EXPECT_EQ(ACTOR_ALERT_RED, m_pGuard->AI().AlertLevel()) << pcName;
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pGuard->m_BehaviourMachine.TopId()) << pcName;
    EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId()) << pcName;
}

TEST_F(FoeKinds, AGuardPlodsOnceForEachFootThatComesDown)
{
    // The foot rays' two words (the last cast hit, and the one before): a foot
    // is down when the last cast hit and the one before did not. The room's
    // rig has no feet, so the rays keep the words the test gives them. Each
    // foot down starts one plod that is not playing.
    struct Case
    {
        const char* pcName;
        uint32_t auiLeft[2], auiRight[2]; // previous hit, hit
        int iPlaying;                     // plods already playing (the first ones)
        int iStarts;                      // plods started in the frame
    };
    const Case cases[] = {
        {"left foot comes down", {0, 1}, {0, 0}, 0, 1},
        {"both feet come down", {0, 1}, {0, 1}, 0, 2},
        {"a foot that stays down", {1, 1}, {1, 1}, 0, 0},
        {"a foot lifted", {1, 0}, {0, 0}, 0, 0},
        {"three plods playing: the fourth", {0, 1}, {0, 0}, 3, 1},
        {"all four playing: none", {0, 1}, {0, 1}, 4, 0},
    };
    m_pRoom->Frames(2);
    ASSERT_EQ(8u, m_pGuard->m_Physics.GetRayCount());
    std::vector<VnTNodeRef<StartStopSound>> plods;
    for (const Case& c : cases) {
        GiveSounds<Corvane_SgMetramanActorNode::SOUND_COUNT>(m_pGuard->m_aSounds,
                                                             Corvane_SgMetramanActorNode::SOUND_PLOD1, plods);
        for (int i = 0; i < c.iPlaying; ++i) plods[static_cast<size_t>(i)]->SetBaseFlagBits(VN_BF_ENABLED);
        VnActorRay* pRays = m_pGuard->m_Physics.m_aRays;
        pRays[VN_ACTOR_RAY_LEFT_FOOT].m_bPreviousHit = c.auiLeft[0];
        pRays[VN_ACTOR_RAY_LEFT_FOOT].m_bHit = c.auiLeft[1];
        pRays[VN_ACTOR_RAY_RIGHT_FOOT].m_bPreviousHit = c.auiRight[0];
        pRays[VN_ACTOR_RAY_RIGHT_FOOT].m_bHit = c.auiRight[1];
        m_pRoom->Frame();
        int iStarts = 0;
        for (size_t i = 0; i < plods.size(); ++i) {
            iStarts += plods[i]->m_iStarts;
            // Only plods that were free start.
            if (static_cast<int>(i) < c.iPlaying) {
                EXPECT_EQ(0, plods[i]->m_iStarts) << c.pcName << " " << i;
            }
        }
        EXPECT_EQ(c.iStarts, iStarts) << c.pcName;
    }
}

TEST_F(FoeKinds, TheSentrysMoveSoundFollowsItsGlideAndItsRandomSoundsWaitTwentyToFiftySeconds)
{
    std::vector<VnTNodeRef<StartStopSound>> sounds;
    GiveSounds<Corvane_SgMetramatActorNode::SOUND_COUNT>(m_pSentry->m_aSounds, 0, sounds);
    StartStopSound& move = *sounds[0];
    m_pRoom->Frames(2);
    // Carried (WAIT, its on-rail action): the move sound starts once its glide shows ("AnimDepth" above 0.05)
    // and not again while it plays; at rest it keeps playing; another action stops it.
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(ACTION_CUSTOM_2, m_pSentry->m_ActionMachine.TopId());
    m_pRoom->Frames(2);
    EXPECT_EQ(0, move.m_iStarts) << "at rest";
    VnSgTransformNode* pBody = m_pSentry->GetEntityTransform();
    for (int i = 0; i < 4; ++i) {
        pBody->GetLocalMatrixForEdit()->vTran.z -= 0.1f;
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        m_pRoom->Frame();
    }
    EXPECT_EQ(1, move.m_iStarts);
    m_pRoom->Frames(4);
    EXPECT_FLOAT_EQ(0.0f, m_pSentry->Movement().GetAnimDepth());
    EXPECT_EQ(1, move.m_iStarts);
    EXPECT_EQ(0, move.m_iStops);
    // The random sounds' clock stands in WAIT.
    const float fWaiting = m_pSentry->m_fRandomSoundTimer;
    m_pRoom->Frames(32);
    EXPECT_FLOAT_EQ(fWaiting, m_pSentry->m_fRandomSoundTimer);
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame();
    EXPECT_EQ(1, move.m_iStops);
    // Guarding, its clock runs: 2 s left gives the first random sound after 64 frames and not before, and the
    // next one 20 to 50 s later.
    m_pSentry->m_fRandomSoundTimer = 2.0f;
    auto randomStarts = [&] { return sounds[1]->m_iStarts + sounds[2]->m_iStarts + sounds[3]->m_iStarts; };
    m_pRoom->Frames(64);
    EXPECT_EQ(0, randomStarts());
    m_pRoom->Frame();
    EXPECT_EQ(1, randomStarts());
    EXPECT_GE(m_pSentry->m_fRandomSoundTimer, 20.0f);
    EXPECT_LE(m_pSentry->m_fRandomSoundTimer, 50.0f);
}

// The wait before the sentry's next random sound is drawn anew each time over the whole of 20 to 50 s.
TEST_F(FoeKinds, TheSentrysRandomSoundWaitsSpreadOverTwentyToFiftySeconds)
{
    std::vector<VnTNodeRef<StartStopSound>> sounds;
    GiveSounds<Corvane_SgMetramatActorNode::SOUND_COUNT>(m_pSentry->m_aSounds, 0, sounds);
    m_pRoom->Frames(2);
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    VnRandom::GetInstance().Seed(7); // the same forty draws every run
    VnTestSpread waits;
    for (int i = 0; i < 40; ++i) {
        m_pSentry->m_fRandomSoundTimer = 0.01f; // runs out in the next frame
        m_pRoom->Frame();
        const float fWait = m_pSentry->m_fRandomSoundTimer;
        ASSERT_GE(fWait, 20.0f) << i;
        ASSERT_LE(fWait, 50.0f) << i;
        waits.Add(fWait);
    }
    // Forty draws: the shortest within the first sixth of the span, the longest within the last.
    EXPECT_LT(waits.m_fLowest, 25.0f);
    EXPECT_GT(waits.m_fHighest, 45.0f);
    // Each wait ends in one of the three random sounds (slots 1 to 3), drawn evenly: forty in all, each of the
    // three heard several times.
    int iHeard = 0;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(sounds[static_cast<size_t>(i)]->m_iStarts, 5) << i;
        iHeard += sounds[static_cast<size_t>(i)]->m_iStarts;
    }
    EXPECT_EQ(40, iHeard);
}

TEST_F(FoeKinds, AFullDangerSensorMakesTheSentryAttackAtOnce)
{
    // The sentry guards at (4, 0, 20) looking down -Z; the hero, in a stealth
    // area, 4 m ahead: its warning fills at once (amber, ready) and its danger
    // sensor (6 m, 1 s at the range's end) fills well before the guard delay
    // (1.5 s) has run: the frame it is full the sentry attacks, red.
    m_pRoom->Frames(2);
    ASSERT_EQ(BEHAVIOUR_GUARD, m_pSentry->m_BehaviourMachine.TopId());
    HeroPlays(4.0f, 16.0f, 1);
    int iAmber = -1, iFull = -1, iAttack = -1;
    for (int i = 0; i < 100 && iAttack < 0; ++i) {
        m_pRoom->Frame();
        if (iAmber < 0 && m_pSentry->AI().AlertLevel() == ACTOR_ALERT_AMBER) iAmber = i;
        if (iFull < 0 && m_pSentry->IsAnySensorTriggered(kFoeDangerSensors, 2)) iFull = i;
        if (m_pSentry->m_BehaviourMachine.TopId() == BEHAVIOUR_ATTACK) iAttack = i;
    }
    ASSERT_GE(iAmber, 0);
    ASSERT_GE(iAttack, 0);
    EXPECT_EQ(iFull, iAttack);
    EXPECT_LT(iAttack, iAmber + 48);
    EXPECT_EQ(ACTOR_ALERT_RED, m_pSentry->AI().AlertLevel());
}

TEST_F(FoeKinds, TheBeamsTargetColourFollowsTheAlertLevelWhileTheFoeWatches)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    m_pGuard->AI().SetSensorsActive(1);
    const struct
    {
        uint32_t uiLevel;
        VnVector4 colour;
    } cases[] = {{ACTOR_ALERT_GREEN, {0.0f, 1.0f, 0.0f, 1.0f}},
                 {ACTOR_ALERT_AMBER, {1.0f, 1.0f, 0.0f, 1.0f}},
                 {ACTOR_ALERT_RED, {1.0f, 0.0f, 0.0f, 1.0f}},
                 {3, {1.0f, 0.0f, 0.0f, 1.0f}}}; // past red stays red
    for (const auto& c : cases) {
        m_pGuard->AI().SetAlertLevelQuietly(c.uiLevel);
        foe.Update();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.colour.v[i], foe.m_Sweep.m_vTargetColour.v[i]) << c.uiLevel << " " << i;
    }
    // Not watching, and no player in a stealth area: the beams fade out in the colour they had.
    m_pGuard->AI().SetSensorsActive(0);
    foe.Update();
    EXPECT_EQ(1.0f, foe.m_Sweep.m_vTargetColour.x);
    EXPECT_EQ(0.0f, foe.m_Sweep.m_vTargetColour.y);
    EXPECT_EQ(0.0f, foe.m_Sweep.m_vTargetColour.w);
}

TEST_F(FoeKinds, WithoutALaserAFoeFiresNothingAndMakesNoShotSound)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    VnTNodeRef<StartStopSound> sound(new StartStopSound());
    m_pRoom->Frames(2);
    foe.Reset(); // the lasers are let go
    foe.m_ShotSound = sound.Get();
    foe.Fire(nullptr);
    EXPECT_EQ(0u, foe.GetShotCount());
    EXPECT_EQ(0u, foe.m_uiShotsFired);
    EXPECT_EQ(0, sound->m_iStarts);
    // Bound again, the same call fires one bolt with one shot sound.
    foe.OnPostLoad(0);
    foe.m_ShotSound = sound.Get();
    foe.Fire(nullptr);
    EXPECT_EQ(1u, foe.GetShotCount());
    EXPECT_EQ(1u, foe.m_uiShotsFired);
    EXPECT_TRUE(foe.GetShot(0).IsActive());
    EXPECT_EQ(1, sound->m_iStarts);
}

TEST_F(FoeKinds, AResetStopsTheShotsLetsTheExtraLasersGoAndClearsTheTurnsAndTheBeams)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    for (int i = 0; i < 3; ++i) foe.Fire(nullptr);
    ASSERT_EQ(3u, foe.GetShotCount());
    VnTNodeRef<VnSgNode> second(VnNodeAs<VnSgNode>(foe.GetShot(1).GetLaser()));
    ASSERT_TRUE(second && second->GetParent());
    VnNodeBase* pFirst = foe.GetShot(0).GetLaser();
    foe.m_Head.SetTarget(30.0f, 0.0f);
    foe.m_Torso.SetTarget(-20.0f, 0.0f);
    m_pRoom->Frame();
    ASSERT_NE(0.0f, foe.m_Head.m_fCurrent);
    foe.OnPatrolSpline = 1;
    foe.Reset();
    EXPECT_EQ(0u, foe.GetShotCount());
    EXPECT_FALSE(foe.GetShot(0).IsActive());
    // The level's own laser stays bound; the ones made for the pool leave the scene.
    EXPECT_EQ(pFirst, foe.GetShot(0).GetLaser());
    EXPECT_EQ(nullptr, foe.GetShot(1).GetLaser());
    EXPECT_EQ(nullptr, second->GetParent());
    for (const VnFoeRotator* p : {&foe.m_Head, &foe.m_Torso}) {
        EXPECT_EQ(0.0f, p->m_fCurrent);
        EXPECT_EQ(0.0f, p->m_fTarget);
    }
    EXPECT_FALSE(foe.m_Sweep.HasBeams());
    EXPECT_EQ(1u, foe.m_Sweep.m_uiRising);
    EXPECT_EQ(0.0f, foe.m_Sweep.m_vColour.w);
    EXPECT_EQ(0u, foe.OnPatrolSpline);
    EXPECT_EQ(nullptr, foe.m_pPatrolSpline);
}

TEST_F(FoeKinds, AFoesFrameTimeIsItsScaledStepAndNoneWhilePausedOrBroken)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2); // frames of 1/32 s
    const struct
    {
        float fScale, fExpected;
    } cases[] = {{1.0f, 0.03125f}, {0.5f, 0.015625f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f}};
    for (const auto& c : cases) {
        m_pGuard->SetLocalTimeScale(c.fScale);
        EXPECT_EQ(c.fExpected, foe.FrameTime()) << c.fScale;
    }
    m_pGuard->SetLocalTimeScale(1.0f);
    // Paused, the bolt, the turns and the sweep stand still.
    foe.Fire(nullptr);
    m_pRoom->Frames(6); // charged (0.125 s) and flying
    ASSERT_TRUE(foe.GetShot(0).IsInFlight());
    m_pGuard->SetBaseFlagBits(VN_BF_PAUSED);
    EXPECT_EQ(0.0f, foe.FrameTime());
    const VnVector4 shot = foe.GetShot(0).GetPosition();
    const float fPhase = foe.m_Sweep.m_fPhase, fHead = foe.m_Head.m_fCurrent;
    m_pRoom->Frames(8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shot.v[i], foe.GetShot(0).GetPosition().v[i]) << i;
    EXPECT_EQ(fPhase, foe.m_Sweep.m_fPhase);
    EXPECT_EQ(fHead, foe.m_Head.m_fCurrent);
    m_pGuard->ClearBaseFlagBits(VN_BF_PAUSED);
    m_pRoom->Frames(8);
    EXPECT_NE(fPhase, foe.m_Sweep.m_fPhase);
}

// A paused frame (frame time 0) leaves an eased turn of the head and torso as it was, though the foe has a focus and
// an aim to follow: 30 degrees over 1 s, then, without the focus and aim, 16 frames of 1/32 s (half the time) take
// each halfway on the sine ease, to 15 and -15.
TEST_F(FoeKinds, APausedFrameLeavesTheEasedTurnsAsTheyWere)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    foe.m_Head.Clear();
    foe.m_Torso.Clear();
    foe.m_Head.SetTarget(30.0f, 1.0f);
    foe.m_Torso.SetTarget(-30.0f, 1.0f);
    m_pGuard->AI().SetFocus(m_pHero->GetTransform());
    m_pGuard->AI().SetAim(m_pHero->GetTransform());
    m_pGuard->SetBaseFlagBits(VN_BF_PAUSED);
    ASSERT_EQ(0.0f, foe.FrameTime());
    for (int i = 0; i < 4; ++i) foe.LateUpdate();
    for (VnFoeRotator* p : {&foe.m_Head, &foe.m_Torso}) {
        EXPECT_EQ(1.0f, p->m_fDuration);
        EXPECT_EQ(0.0f, p->m_fElapsed);
        EXPECT_EQ(0.0f, p->m_fCurrent);
    }
    EXPECT_EQ(30.0f, foe.m_Head.m_fTarget);
    EXPECT_EQ(-30.0f, foe.m_Torso.m_fTarget);
    m_pGuard->ClearBaseFlagBits(VN_BF_PAUSED);
    m_pGuard->AI().ClearFocus();
    m_pGuard->AI().ClearAim();
    for (int i = 0; i < 16; ++i) foe.LateUpdate();
    EXPECT_NEAR(15.0f, foe.m_Head.m_fCurrent, 1e-4f);
    EXPECT_NEAR(-15.0f, foe.m_Torso.m_fCurrent, 1e-4f);
}

TEST_F(FoeKinds, TheDefaultBehaviourGoesBackToTheSavedOneAfterThreeUpdates)
{
    m_pRoom->Frames(2);
    m_pGuard->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    m_pGuard->m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_REPLACE);
    int iFrames = 0;
    while (m_pGuard->m_BehaviourMachine.TopId() == BEHAVIOUR_DEFAULT && iFrames < 10) {
        m_pRoom->Frame();
        ++iFrames;
    }
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pGuard->m_BehaviourMachine.TopId());
    EXPECT_EQ(4, iFrames);
    // The foes' own behaviours read back by the scripts' names.
    const struct
    {
        int32_t iBehaviour;
        const char* pcName;
    } names[] = {{BEHAVIOUR_PURSUE, "pursue"}, {BEHAVIOUR_ATTACK, "attack"}, {BEHAVIOUR_PATROL, "patrol"}};
    for (const auto& n : names) {
        m_pGuard->m_BehaviourMachine.Switch(n.iBehaviour, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(n.iBehaviour, m_pGuard->m_BehaviourMachine.TopId());
        EXPECT_STREQ(n.pcName, m_pGuard->GetBehaviour());
    }
}

// A shot is called out by the foe, as its guard's or its patrol's attack by the behaviour it keeps for saved games,
// and heard by the actor its sensors hold first (extra danger, sight danger, hearing danger, sight warning, extra
// warning, hearing warning) when that one is the player. Each event passes a one-in-two draw: each case is tried
// until its first event is said.
TEST_F(FoeKinds, AShotIsCalledOutByTheFoeAndHeardByThePlayerItsSensorsHoldFirst)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    std::vector<VnTNodeRef<VnSgNode>> dialogue;
    for (VnSgActorNode* p : {static_cast<VnSgActorNode*>(m_pGuard), m_pHero, static_cast<VnSgActorNode*>(m_pSentry)}) {
        dialogue.emplace_back(new VnSgNode());
        dialogue.back()->SetTag("lua_dialogue");
        p->AddChild(dialogue.back().Get());
    }
    foe.Reset(); // no laser: only the words
    std::vector<std::string>& calls = m_pRoom->Room().m_services.m_scriptCalls;
    struct Case
    {
        int32_t iSaved;
        int32_t iHeroBehaviour;
        int iHeroSensor, iSentrySensor; // -1: none
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 0, -1, {"Guard:0 GuardAttack", "Hero:0 FiredAtByEnemy"}},
        {BEHAVIOUR_PATROL, BEHAVIOUR_HUMANCONTROL, 2, -1, {"Guard:0 PatrolAttack", "Hero:0 FiredAtByEnemy"}},
        {BEHAVIOUR_PATROL, BEHAVIOUR_WAIT, 0, -1, {"Guard:0 PatrolAttack"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 0, 5, {"Guard:0 GuardAttack"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 5, 1, {"Guard:0 GuardAttack", "Hero:0 FiredAtByEnemy"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 3, 0, {"Guard:0 GuardAttack", "Hero:0 FiredAtByEnemy"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 4, 2, {"Guard:0 GuardAttack", "Hero:0 FiredAtByEnemy"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 2, 4, {"Guard:0 GuardAttack"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 1, 3, {"Guard:0 GuardAttack", "Hero:0 FiredAtByEnemy"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 3, 1, {"Guard:0 GuardAttack"}},
        {BEHAVIOUR_GUARD, BEHAVIOUR_HUMANCONTROL, 0, 3, {"Guard:0 GuardAttack"}},
    };
    for (const Case& c : cases) {
        m_pGuard->SaveGame_Behaviour = c.iSaved;
        m_pHero->m_BehaviourMachine.Switch(c.iHeroBehaviour, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(c.iHeroBehaviour, m_pHero->m_BehaviourMachine.TopId());
        for (VnActorSensor& s : m_pGuard->Perception().Sensors()) s.m_detected.Release();
        if (c.iHeroSensor >= 0) m_pGuard->Perception().Sensors()[c.iHeroSensor].m_detected = m_pHero;
        if (c.iSentrySensor >= 0) m_pGuard->Perception().Sensors()[c.iSentrySensor].m_detected = m_pSentry;
        // The draws for the foe's words and the player's both pass with a chance of one in four a try: the longest
        // of forty tries says all there is to say.
        std::vector<std::string> said;
        for (int i = 0; i < 40; ++i) {
            calls.clear();
            foe.Fire(nullptr);
            if (calls.size() > said.size()) said = calls;
        }
        EXPECT_EQ(c.expected, said) << c.iHeroSensor << " " << c.iSentrySensor;
        EXPECT_EQ(0u, foe.m_uiShotsFired);
    }
}

// The sentry's readiness, one update at a time (its sensors set by hand): someone in a warning sensor makes it amber
// and ready for the guard delay (1.5 s without a game manager), which runs down by the frame time; losing sight of
// them keeps it ready while any warning sensor still holds a level, and only an empty one sends it back to idle,
// green, the delay forgotten; a full danger sensor attacks at once, red.
TEST_F(FoeKinds, TheSentrysReadinessEndsOnlyOnceItsWarningSensorsAreEmpty)
{
    m_pRoom->Frames(2); // frames of 1/32 s
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    auto* pGuard = static_cast<MetramatActorBehaviour_GUARD*>(m_pSentry->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_GUARD, pGuard->GetId());
    VnActorSensor* s = m_pSentry->Perception().Sensors().data();
    for (int i = 0; i < 6; ++i) {
        s[i].m_detected.Release();
        s[i].m_fLevel = 0.0f;
    }
    EXPECT_EQ(1u, pGuard->m_uiIdle);
    // Seen in the extra warning sensor (4), a little of its level in.
    s[4].m_detected = m_pHero;
    s[4].m_fLevel = 0.1f;
    pGuard->Update();
    EXPECT_EQ(ACTOR_ALERT_AMBER, m_pSentry->AI().AlertLevel());
    EXPECT_EQ(0u, pGuard->m_uiIdle);
    EXPECT_EQ(1.5f, pGuard->m_fReadyTimer);
    pGuard->Update();
    EXPECT_EQ(1.5f - 0.03125f, pGuard->m_fReadyTimer);
    // Out of sight, the level not yet gone: still ready, the delay held.
    s[4].m_detected.Release();
    pGuard->Update();
    EXPECT_EQ(0u, pGuard->m_uiIdle);
    EXPECT_EQ(1.5f - 0.03125f, pGuard->m_fReadyTimer);
    EXPECT_EQ(ACTOR_ALERT_AMBER, m_pSentry->AI().AlertLevel());
    // Empty: idle again.
    s[4].m_fLevel = 0.0f;
    pGuard->Update();
    EXPECT_EQ(1u, pGuard->m_uiIdle);
    EXPECT_EQ(0.0f, pGuard->m_fReadyTimer);
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pSentry->AI().AlertLevel());
    // Seen again in the hearing warning (2): ready for the whole delay once more.
    s[2].m_detected = m_pHero;
    s[2].m_fLevel = 0.1f;
    pGuard->Update();
    EXPECT_EQ(1.5f, pGuard->m_fReadyTimer);
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pSentry->m_BehaviourMachine.TopId());
    // The hearing danger (3) full: the attack at once.
    ASSERT_NE(nullptr, s[3].m_pDef);
    s[3].m_fLevel = s[3].m_pDef->m_fWarmUp;
    pGuard->Update();
    EXPECT_EQ(BEHAVIOUR_ATTACK, m_pSentry->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTOR_ALERT_RED, m_pSentry->AI().AlertLevel());
}

// A target given by a script: a plain actor is aimed at by its transform, a node by itself; an enemy kind (an actor
// of a class of its own) and nothing at all leave the target as it was.
TEST_F(FoeKinds, ATargetIsAPlainActorsTransformOrANodeButNeverAnEnemyKind)
{
    m_pRoom->Frames(2);
    m_pGuard->AI().ClearSavedTarget();
    m_pGuard->SetTarget(m_pHero);
    EXPECT_EQ(m_pHero->GetTransform(), m_pGuard->AI().SavedTarget());
    VnTNodeRef<VnSgTransformNode> spot(new VnSgTransformNode());
    m_pHero->SetTarget(spot.Get());
    EXPECT_EQ(spot.Get(), m_pHero->AI().SavedTarget());
    m_pHero->SetTarget(m_pGuard);
    m_pHero->SetTarget(m_pSentry);
    m_pHero->SetTarget(nullptr);
    EXPECT_EQ(spot.Get(), m_pHero->AI().SavedTarget());
    m_pHero->AI().ClearSavedTarget();
}

// The guard's shooting stance, one update at a time: it holds while any warning sensor keeps a level, ends (back to
// watching) once they are all empty, and a full danger sensor turns it into the attack.
TEST_F(FoeKinds, TheGuardsShootingStanceEndsOnceItsWarningsAreEmptyOrAttacksOnAFullDanger)
{
    MetramanActorBehaviour_GUARD* pGuard = Guarding();
    ASSERT_EQ(BEHAVIOUR_GUARD, pGuard->GetId());
    VnActorSensor* s = m_pGuard->Perception().Sensors().data();
    EmptyGuardSensors();
    pGuard->m_uiPhase = 1;
    s[2].m_fLevel = 0.05f; // the hearing warning still holds a little
    pGuard->Update();
    EXPECT_EQ(1u, pGuard->m_uiPhase);
    EmptyGuardSensors();
    pGuard->Update();
    EXPECT_EQ(0u, pGuard->m_uiPhase);
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pGuard->m_BehaviourMachine.TopId());
    pGuard->m_uiPhase = 1;
    s[0].m_fLevel = 0.05f;
    ASSERT_NE(nullptr, s[1].m_pDef);
    s[1].m_fLevel = s[1].m_pDef->m_fWarmUp;
    pGuard->Update();
    EXPECT_EQ(BEHAVIOUR_ATTACK, m_pGuard->m_BehaviourMachine.TopId());
}

// In its shooting stance the guard keeps a red alert only while a warning sensor holds someone: a warning level with
// nobody behind it (a sound heard, no one seen) lowers it to amber.
TEST_F(FoeKinds, TheGuardsShootingStanceDropsToAmberWhileNoWarningSensorHoldsAnyone)
{
    MetramanActorBehaviour_GUARD* pGuard = Guarding();
    ASSERT_EQ(BEHAVIOUR_GUARD, pGuard->GetId());
    VnActorSensor* s = m_pGuard->Perception().Sensors().data();
    const struct
    {
        int iHeld; // the warning sensor holding the hero, -1 for none
        uint32_t uiAlert;
    } cases[] = {{-1, ACTOR_ALERT_AMBER},
                 {0, ACTOR_ALERT_RED},
                 {4, ACTOR_ALERT_RED},
                 {2, ACTOR_ALERT_RED},
                 {1, ACTOR_ALERT_AMBER}}; // sensor 1 is a danger sensor, no warning
    for (const auto& c : cases) {
        EmptyGuardSensors();
        pGuard->m_uiPhase = 1;
        m_pGuard->AI().SetAlertLevel(ACTOR_ALERT_RED);
        s[2].m_fLevel = 0.05f; // a warning level, short of a trigger: the stance holds and fires nothing
        if (c.iHeld >= 0) s[c.iHeld].m_detected = m_pHero;
        pGuard->Update();
        EXPECT_EQ(1u, pGuard->m_uiPhase) << c.iHeld;
        EXPECT_EQ(c.uiAlert, m_pGuard->AI().AlertLevel()) << c.iHeld;
    }
}

// The sentry's attack is authored in its attack node: entering the attack sets it off once, with the actor its
// sensors hold first (in the order 5, 1, 3, 0, 4, 2) as the trigger volumes' last trigger; with nobody sensed the
// last trigger is none; a sentry without an attack node sets off nothing.
TEST_F(FoeKinds, TheSentrysAttackSetsOffItsAttackNodeWithTheFirstSensedActorAsItsTrigger)
{
    VnTriggerVolumeManager triggers;
    VnManagerBase* pPrevious = VnTriggerVolumeManager::ms_pInstance;
    VnTriggerVolumeManager::ms_pInstance = &triggers;
    VnTNodeRef<StartStopSound> attack(new StartStopSound());
    m_pRoom->Frames(2);
    m_pSentry->AttackTriggerNode = attack.Get();
    struct Case
    {
        VnSgActorNode* pIn0;
        VnSgActorNode* pIn1;
        VnSgActorNode* pVictim;
    };
    const Case cases[] = {{m_pHero, m_pGuard, m_pGuard}, {m_pHero, nullptr, m_pHero}, {nullptr, nullptr, nullptr}};
    int iStarts = 0;
    for (const Case& c : cases) {
        m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
        for (VnActorSensor& s : m_pSentry->Perception().Sensors()) s.m_detected.Release();
        m_pSentry->Perception().Sensors()[0].m_detected = c.pIn0;
        m_pSentry->Perception().Sensors()[1].m_detected = c.pIn1;
        triggers.SetLastTriggerNode(m_pSentry);
        m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
        EXPECT_EQ(++iStarts, attack->m_iStarts);
        EXPECT_EQ(c.pVictim ? c.pVictim->GetTransform() : nullptr, triggers.GetLastTriggerNode());
    }
    m_pSentry->AttackTriggerNode.Release();
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_GUARD, ACTOR_SWITCH_REPLACE);
    triggers.SetLastTriggerNode(m_pSentry);
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(iStarts, attack->m_iStarts);
    EXPECT_EQ(m_pSentry, triggers.GetLastTriggerNode());
    VnTriggerVolumeManager::ms_pInstance = pPrevious;
}

// Every bound laser in flight, a shot makes another laser from the first one's definition, up to twenty; past that a
// shot fires nothing. A laser stopped meanwhile is taken again before any new one is made.
TEST_F(FoeKinds, TheLaserPoolGrowsToTwentyAndTakesAStoppedLaserFirst)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    for (int i = 0; i < 22; ++i) foe.Fire(nullptr);
    EXPECT_EQ(20u, foe.GetShotCount());
    EXPECT_EQ(20u, foe.m_uiShotsFired);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_TRUE(foe.GetShot(i).IsInFlight()) << i;
    // The fifth laser stops: the next shot is its own, and the pool stays at twenty.
    foe.GetShot(4).Stop();
    foe.Fire(nullptr);
    EXPECT_EQ(20u, foe.GetShotCount());
    EXPECT_EQ(21u, foe.m_uiShotsFired);
    EXPECT_TRUE(foe.GetShot(4).IsActive());
}

// A foe's bolt grows in the frame it is fired, so its charge counts from that frame: its age is the frame's time
// (1/32 s) at once; fired while paused, it has no age yet.
TEST_F(FoeKinds, AFoesBoltCountsItsChargeFromTheFrameItIsFiredIn)
{
    VnFoeController& foe = m_pGuard->m_Foe;
    m_pRoom->Frames(2);
    foe.Fire(nullptr);
    ASSERT_TRUE(foe.GetShot(0).IsInFlight());
    EXPECT_EQ(0.03125f, foe.GetShot(0).m_fAge);
    foe.GetShot(0).Stop();
    m_pGuard->SetBaseFlagBits(VN_BF_PAUSED);
    foe.Fire(nullptr);
    ASSERT_TRUE(foe.GetShot(0).IsInFlight());
    EXPECT_EQ(0.0f, foe.GetShot(0).m_fAge);
    m_pGuard->ClearBaseFlagBits(VN_BF_PAUSED);
}
