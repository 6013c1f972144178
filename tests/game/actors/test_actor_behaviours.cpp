// The walk course (the actor room with a companion and a watcher): the
// companion follows the hero's scripted walk and ends within its follow
// distance; the watcher's sight warning rises while the hero stands in its
// view and cools down once the hero is out of it, its alert (driven as an
// enemy kind drives it) raising the guard's and the hero's awareness events
// in order; the stealth level's recovery; the setters' limits; facing; and a
// target removed mid-walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBehaviourStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestPlayingAudio.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
std::string ReadCourse() { return VnTestReadWholeFile(VN_TEST_SOURCE_ROOT "/Data/Prototype/Actors/ActorCourse.vvp"); }

// The game's services with the dialogue events recorded as the scripts receive them.
class EventRecorder : public VnTestActorServices
{
public:
    int CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int) override
    {
        auto* pParent = VnNodeAs<VnSgNode>(pNode) ? VnNodeAs<VnSgNode>(pNode)->GetParent() : nullptr;
        m_events.push_back(std::string(VnActorName(pParent)) + " " + (pcFunction ? pcFunction : ""));
        return m_iScriptAnswer;
    }
    void OnPlayerDeath() override { ++m_iDeaths; }
    void SetDialogueCooldown(float fSeconds) override { m_afCooldowns.push_back(fSeconds); }
    std::vector<std::string> m_events;
    std::vector<float> m_afCooldowns;
    int m_iDeaths = 0;
    int m_iScriptAnswer = 0; // what the scripts' functions answer
};

class ActorCourse : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_level = m_pRoom->LoadProject("ActorCourse.vvp", ReadCourse());
        m_pCompanion = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Companion:0"));
        m_pWatcher = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Watcher:0"));
        ASSERT_TRUE(m_pCompanion && m_pWatcher);
        m_pRoom->Scene()->PostLoadTree();
        m_previous = VnInstallActorServices(m_recorder);
        // The course's floor is a navigation mesh 24 m square from the origin, in the collision world.
        m_grid = VnTestNavMesh::Grid(12, 12, 2.0f);
        ASSERT_NE(nullptr, m_grid.Build());
        // The room has no physics manager of its own: one holds the floor for the ground probes.
        m_pPhysics = std::make_unique<VnPhysicsManager>();
        VnPhysicsManager::ms_pInstance = m_pPhysics.get();
        m_floor = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
        m_floor->SetShape(new VnCollMeshShape(m_grid.mesh));
        m_floor->SetStatic(true);
        m_pPhysics->AddStaticBody(m_floor.get());
        for (int i = 0; i < 2; ++i) m_pRoom->Frame();
    }
    void TearDown() override
    {
        m_pPhysics->RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = nullptr;
        VnInstallActorServices(m_previous);
    }
    // Places an actor's entity at (x, 0, z), both frame buffers.
    static void Place(VnSgActorNode* p, float x, float z) { VnTestActorRoom::PutEntity(p, x, 0.0f, z); }
    // A goal at (x, 0, z) in both frame buffers, facing +Z or, asked, +X.
    static VnTNodeRef<VnSgTransformNode> Goal(float x, float z, bool bFacingX = false)
    {
        VnTNodeRef<VnSgTransformNode> goal(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = goal->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            if (bFacingX) {
                m.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
                m.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
            }
            m.vTran = VnVector4(x, 0.0f, z, 1.0f);
        }
        return goal;
    }
    // The watcher, a foe, at (0, -10) looking along +Z, the player under control in a stealth area a metre in front
    // of it, the companion far off; every sensor level of the watcher emptied. The watcher's sensors.
    VnActorSensor* FoeWatchingThePlayerAMetreAhead()
    {
        Place(m_pCompanion, 30.0f, 30.0f);
        Place(m_pWatcher, 0.0f, -10.0f);
        Place(m_pHero, 0.0f, -9.0f);
        m_pRoom->Frame();
        m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
        m_pHero->AI().SetStealthArea(1);
        m_recorder.SetControlledActor(m_pHero);
        VnActorSensor* s = m_pWatcher->Perception().Sensors().data();
        for (int i = 0; i < 6; ++i) s[i].m_fLevel = 0.0f;
        return s;
    }
    // Sensor i of the watcher given a copy of its own definition to change: the copy, the sensor's until the test
    // gives it its own back (m_pOwnDef).
    VnActorSensorDef& OwnCopyOfWatcherSensor(int i)
    {
        VnActorSensor& sensor = m_pWatcher->Perception().Sensors()[i];
        m_pOwnDef = sensor.m_pDef;
        m_changedDef = m_pOwnDef ? *m_pOwnDef : VnActorSensorDef();
        sensor.m_pDef = &m_changedDef;
        return m_changedDef;
    }
    // The hero standing still (no behaviour of its own) at (12, fLeaderZ), the companion at (12, z), the watcher out
    // of the way.
    void LineUp(float fLeaderZ, float z)
    {
        m_pHero->m_BehaviourMachine.UnwindAll();
        Place(m_pHero, 12.0f, fLeaderZ);
        Place(m_pCompanion, 12.0f, z);
        Place(m_pWatcher, 40.0f, 40.0f);
    }
    // The companion at (12, z) starts following the hero, standing still at (12, fLeaderZ); the watcher is out of
    // the way. The follow state, on top.
    VnActorState_Behaviour_FOLLOW* StartFollowing(float fLeaderZ, float z)
    {
        LineUp(fLeaderZ, z);
        m_pRoom->Frame();
        m_pCompanion->SetTarget(m_pHero);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        return static_cast<VnActorState_Behaviour_FOLLOW*>(m_pCompanion->m_BehaviourMachine.GetTop());
    }
    // The companion at the origin facing +Z starts a face of fSeconds toward the watcher 5 m along +X.
    void FaceTheWatcher(float fSeconds)
    {
        Place(m_pCompanion, 0.0f, 0.0f);
        Place(m_pWatcher, 5.0f, 0.0f);
        m_pCompanion->Movement().SetFacing(VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
        m_pCompanion->SetTarget(m_pWatcher);
        m_pCompanion->Face(fSeconds);
    }
    static float Distance(VnSgActorNode* a, VnSgActorNode* b)
    {
        VnVector4 d = a->GetEntityWorldMatrix().vTran - b->GetEntityWorldMatrix().vTran;
        d.y = 0.0f;
        d.w = 0.0f;
        return d.Length3();
    }
    // A node tagged for the actor's dialogue scripts, as levels give them.
    void AddDialogueNode(VnSgActorNode* p)
    {
        VnTNodeRef<VnSgNode> node(new VnSgNode());
        node->SetTag("lua_dialogue");
        p->AddChild(node.Get());
        m_dialogue.push_back(node);
    }
    VnNodeRef m_level;
    EventRecorder m_recorder;
    VnActorServiceProviders m_previous;
    VnTestNavMesh m_grid;
    std::unique_ptr<VnPhysicsManager> m_pPhysics;
    std::unique_ptr<VnSgRigidBodyNode> m_floor;
    std::vector<VnTNodeRef<VnSgNode>> m_dialogue;
    const VnActorSensorDef* m_pOwnDef = nullptr;
    VnActorSensorDef m_changedDef;
    VnSgActorNode* m_pCompanion = nullptr;
    VnSgActorNode* m_pWatcher = nullptr;
};
} // namespace

TEST_F(ActorCourse, TheCompanionFollowsTheWalkAndEndsWithinItsFollowDistance)
{
    // The hero walks alone (no behaviour of its own) 2 m/s along +Z for 3 s, then stops.
    LineUp(8.0f, 0.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    m_pCompanion->SaveGame_Behaviour = BEHAVIOUR_FOLLOW;
    for (int i = 0; i < 90; ++i) {
        m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), 2.0f);
        m_pRoom->Frame();
    }
    const float fHeroZ = m_pHero->GetEntityWorldMatrix().vTran.z;
    EXPECT_GT(fHeroZ, 10.0f);
    m_pHero->StopMotion();
    for (int i = 0; i < 240; ++i) m_pRoom->Frame();
    // Far behind at first (8 m > 3 m), it closed up: within 3 m, and no nearer than the step-away distance.
    const float d = Distance(m_pHero, m_pCompanion);
    EXPECT_LE(d, 3.0f);
    EXPECT_GT(d, 0.75f);
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_LT(std::fabs(m_pCompanion->Movement().GetTargetSpeed()), 1e-6f);
}

// A level may name the leader's actor itself as the target (not its transform, as the scripts' SetTarget gives): the
// follower walks to the leader's entity all the same, 8 m off at first, and ends within its 3 m.
TEST_F(ActorCourse, AFollowerWhoseTargetIsTheLeadersActorWalksToItsEntity)
{
    LineUp(8.0f, 0.0f);
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 240; ++i) m_pRoom->Frame();
    const float d = Distance(m_pHero, m_pCompanion);
    EXPECT_LE(d, 3.0f);
    EXPECT_GT(d, 0.75f);
}

// A follower standing by its leader (within the 3 m) whose target goes stays where it stands: no speed asked, and a
// second later it has not moved.
TEST_F(ActorCourse, AFollowTargetRemovedWhileTheCompanionStandsLeavesItStanding)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 12.0f, 4.0f);
    Place(m_pCompanion, 12.0f, 2.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 30; ++i) m_pRoom->Frame();
    ASSERT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
    const VnVector4 before = m_pCompanion->GetEntityWorldMatrix().vTran;
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().ClearTarget();
    for (int i = 0; i < 30; ++i) {
        m_pRoom->Frame();
        ASSERT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed()) << i;
    }
    const VnVector4 after = m_pCompanion->GetEntityWorldMatrix().vTran;
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.z, after.z);
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
}

TEST_F(ActorCourse, AFollowTargetRemovedMidWalkLeavesTheCompanionStanding)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 12.0f, 20.0f);
    Place(m_pCompanion, 12.0f, 2.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 20; ++i) m_pRoom->Frame();
    EXPECT_GT(m_pCompanion->Movement().GetTargetSpeed(), 0.0f);
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().ClearTarget();
    for (int i = 0; i < 60; ++i) m_pRoom->Frame();
    EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    const VnVector4 p = m_pCompanion->GetEntityWorldMatrix().vTran;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
}

TEST_F(ActorCourse, TheWatchersAlertRisesInViewAndFallsOutOfItWithTheEventsInOrder)
{
    // The watcher: a foe guarding, 10 m down -Z of the hero, looking along +Z.
    // The hero: player-controlled, standing still, inside a stealth area.
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pHero, 10.0f, -10.0f); // beside the watcher: 90 degrees off its view
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pWatcher->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pHero->AI().SetStealthArea(1);
    AddDialogueNode(m_pHero);
    AddDialogueNode(m_pWatcher);
    // Every dialogue event passes its one-in-two draw: a seed whose first draws are all 1.
    uint32_t uiSeed = 1;
    for (;; ++uiSeed) {
        VnRandom::GetInstance().Seed(uiSeed);
        bool bAll = true;
        for (int i = 0; i < 4; ++i) bAll = bAll && VnRandomIntRange(0, 1) == 1;
        if (bAll) break;
    }
    VnRandom::GetInstance().Seed(uiSeed);
    const float dt = 1.0f / 30.0f;
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    // The enemy kind's frame: sense the player's side, amber once the warning is full, green once it is empty.
    auto watch = [&]() {
        m_pWatcher->Perception().Sense(ACTOR_FRIEND, dt);
        if (warning.GetDetectionPercentage() >= 100.0f) m_pWatcher->AI().SetAlertLevel(ACTOR_ALERT_AMBER);
        if (warning.m_fLevel == 0.0f) m_pWatcher->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
        m_pRoom->Frame();
    };
    for (int i = 0; i < 5; ++i) watch();
    EXPECT_EQ(0.0f, warning.m_fLevel);
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pWatcher->AI().AlertLevel());
    EXPECT_EQ(1u, m_pHero->AI().Stealth()); // unnoticed from the start: stealth level 1
    // In view, 10 m of the sight warning's 20: the level is full at 2 x 100 / 400 = 0.5 s, the 15th frame.
    Place(m_pHero, 0.0f, 0.0f);
    for (int i = 1; i <= 14; ++i) {
        watch();
        EXPECT_NEAR(dt * static_cast<float>(i), warning.m_fLevel, 1e-5f) << i;
        EXPECT_EQ(ACTOR_ALERT_GREEN, m_pWatcher->AI().AlertLevel()) << i;
    }
    watch();
    EXPECT_FLOAT_EQ(2.0f, warning.m_fLevel);
    EXPECT_EQ(ACTOR_ALERT_AMBER, m_pWatcher->AI().AlertLevel());
    m_pRoom->Frame();
    EXPECT_EQ(0u, m_pHero->AI().Stealth()); // the alarm drops the stealth level to 0
    EXPECT_EQ(0.0f, m_pHero->AI().StealthLevel());
    // Out of view again: it cools from 2 by dt x (2 / 4) a frame, empty after 120 frames.
    Place(m_pHero, 10.0f, -10.0f);
    for (int i = 1; i <= 119; ++i) watch();
    EXPECT_GT(warning.m_fLevel, 0.0f);
    EXPECT_EQ(ACTOR_ALERT_AMBER, m_pWatcher->AI().AlertLevel());
    for (int i = 0; i < 2; ++i) watch();
    EXPECT_EQ(0.0f, warning.m_fLevel);
    EXPECT_EQ(ACTOR_ALERT_GREEN, m_pWatcher->AI().AlertLevel());
    // The guard saw the hero when it turned amber; nothing held its sensors when it turned green.
    const std::vector<std::string> expected = {"Watcher:0 GuardGreenToAmber", "Hero:0 DetectedByEnemy",
                                               "Hero:0 EnemiesReturnToPatrol"};
    EXPECT_EQ(expected, m_recorder.m_events);
    // Four seconds without alarm bring the stealth level back to 1 (0.25 a second).
    for (int i = 0; i < 115; ++i) m_pRoom->Frame();
    EXPECT_EQ(0u, m_pHero->AI().Stealth());
    for (int i = 0; i < 10; ++i) m_pRoom->Frame();
    EXPECT_EQ(1u, m_pHero->AI().Stealth());
}

// An actor made invisible is not sensed: in view, 10 m from the watcher, the warning rises dt a frame while it is
// seen (five frames: 5 dt) and not at all while its invisibility is set.
TEST_F(ActorCourse, AnInvisibleActorIsNotSensed)
{
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pHero, 0.0f, 0.0f);
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pHero->AI().SetStealthArea(1);
    m_pRoom->Frame();
    const float dt = 1.0f / 30.0f;
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    for (float fInvisibility : {1.0f, 0.5f, 0.0f}) {
        warning.m_fLevel = 0.0f;
        warning.m_detected.Release();
        m_pHero->Visibility().SetInvisibility(fInvisibility);
        for (int i = 0; i < 5; ++i) m_pWatcher->Perception().Sense(ACTOR_FRIEND, dt);
        EXPECT_NEAR(fInvisibility == 0.0f ? 5.0f * dt : 0.0f, warning.m_fLevel, 1e-6f) << fInvisibility;
        EXPECT_EQ(fInvisibility == 0.0f ? m_pHero : nullptr, warning.m_detected.Get()) << fInvisibility;
    }
}

// Who the watcher's warning sensor takes, of the side it is asked about: not a dead actor, nor one whose entity is
// switched off, nor one of the other side; a friend only while it is in a stealth area or the watcher's sensors are
// active. Five frames of 1/30 s feed a sensed hero 5/30.
TEST_F(ActorCourse, OnlyALivingShownActorOfTheSideAskedIsSensedAndAFriendOnlyInStealthOrByActiveSensors)
{
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pHero, 0.0f, 0.0f);
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame();
    const float dt = 1.0f / 30.0f;
    auto* pBody = VnNodeAs<VnSgNode>(m_pHero->m_Entity.Get());
    ASSERT_NE(nullptr, pBody);
    struct Case
    {
        const char* pcWhat;
        uint32_t uiAsked;
        int32_t iBehaviour;
        bool bShown;
        uint32_t uiArea, uiActive;
        bool bSensed;
    };
    const Case cases[] = {
        {"in a stealth area", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, true, 1, 0, true},
        {"dead", ACTOR_FRIEND, BEHAVIOUR_DEAD, true, 1, 0, false},
        {"switched off", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, false, 1, 0, false},
        {"the other side asked", ACTOR_FOE, BEHAVIOUR_HUMANCONTROL, true, 1, 0, false},
        {"outside, sensors passive", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, true, 0, 0, false},
        {"outside, sensors active", ACTOR_FRIEND, BEHAVIOUR_HUMANCONTROL, true, 0, 1, true},
    };
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    for (const Case& c : cases) {
        m_pHero->m_BehaviourMachine.Switch(c.iBehaviour, ACTOR_SWITCH_CLEAR_AND_PUSH);
        ASSERT_EQ(c.iBehaviour, m_pHero->m_BehaviourMachine.TopId()) << c.pcWhat;
        if (c.bShown)
            pBody->SetBaseFlagBits(VN_BF_ENABLED);
        else
            pBody->ClearBaseFlagBits(VN_BF_ENABLED);
        m_pHero->AI().SetStealthArea(c.uiArea);
        m_pWatcher->AI().SetSensorsActive(c.uiActive);
        warning.m_fLevel = 0.0f;
        warning.m_detected.Release();
        for (int i = 0; i < 5; ++i) m_pWatcher->Perception().Sense(c.uiAsked, dt);
        EXPECT_NEAR(c.bSensed ? 5.0f * dt : 0.0f, warning.m_fLevel, 1e-6f) << c.pcWhat;
        EXPECT_EQ(c.bSensed ? m_pHero : nullptr, warning.m_detected.Get()) << c.pcWhat;
    }
    pBody->SetBaseFlagBits(VN_BF_ENABLED);
}

// A dialogue event a script takes starts the cooldown, drawn evenly from 3 to 5 s; one no script takes starts none.
TEST_F(ActorCourse, ADialogueEventTakenStartsACooldownOfThreeToFiveSeconds)
{
    AddDialogueNode(m_pHero);
    VnRandom::GetInstance().Seed(3); // the same forty draws every run
    m_recorder.m_iScriptAnswer = 0;
    VnSgActorNode::TriggerDialogue(m_pHero, "Nobody", true);
    EXPECT_TRUE(m_recorder.m_afCooldowns.empty());
    m_recorder.m_iScriptAnswer = 1;
    for (int i = 0; i < 40; ++i) VnSgActorNode::TriggerDialogue(m_pHero, "Said", true);
    ASSERT_EQ(40u, m_recorder.m_afCooldowns.size());
    float fShortest = 10.0f, fLongest = 0.0f;
    for (float f : m_recorder.m_afCooldowns) {
        EXPECT_GE(f, 3.0f);
        EXPECT_LE(f, 5.0f);
        fShortest = std::fmin(fShortest, f);
        fLongest = std::fmax(fLongest, f);
    }
    // Forty even draws: the shortest within the first tenth of the span, the longest within the last.
    EXPECT_LT(fShortest, 3.2f);
    EXPECT_GT(fLongest, 4.8f);
}

// The limits are exact: 10 m/s and 100 m are accepted, the next floats above them (10.000001, 100.000008) refused.
TEST_F(ActorCourse, TheSettersKeepTheirLimitsAndReportTheRest)
{
    VnActorAIManager& ai = m_pCompanion->AI();
    struct Case
    {
        int iSetter; // 0 min speed, 1 max speed, 2 follow distance
        float v;
        float fExpected;
        const char* pcMessage; // "" when accepted
    };
    const Case cases[] = {
        {0, 10.0f, 10.0f, ""},
        {0, 10.000001f, 10.0f, "Speed must be less than or equal to ten?, 10.000001 (Companion:0)\n"},
        {0, 0.0f, 10.0f, "Speed must be between larger than zero, 0.000000 (Companion:0)\n"},
        {0, 10.25f, 10.0f, "Speed must be less than or equal to ten?, 10.250000 (Companion:0)\n"},
        {0, 0.5f, 0.5f, ""},
        {1, 10.5f, 6.0f, "Speed must be less than or equal to ten?, 10.500000 (Companion:0)\n"},
        {1, -2.0f, 6.0f, "Speed must be between larger than zero, -2.000000 (Companion:0)\n"},
        {1, 10.0f, 10.0f, ""},
        {1, 10.000001f, 10.0f, "Speed must be less than or equal to ten?, 10.000001 (Companion:0)\n"},
        {1, 2.5f, 2.5f, ""},
        {1, 0.01f, 0.01f, ""}, // anything above zero
        {2, 0.0f, 5.0f, "Distance must be between larger than zero, 0.000000 (Companion:0)\n"},
        {2, 0.05f, 0.05f, ""},
        {2, 5.0f, 5.0f, ""},
        {2, 100.0f, 100.0f, ""},
        {2, 100.00001f, 100.0f, "Distance must be less than or equal to 100, 100.000008 (Companion:0)\n"},
        {2, 150.0f, 100.0f, "Distance must be less than or equal to 100, 150.000000 (Companion:0)\n"},
        {2, -1.0f, 100.0f, "Distance must be between larger than zero, -1.000000 (Companion:0)\n"},
    };
    for (const Case& c : cases) {
        m_recorder.m_errors.clear();
        ai.SetMoveDuration(2.0f); // a timed move's time, given up for an accepted maximum speed only
        if (c.iSetter == 0) ai.SetMinSpeed(c.v);
        if (c.iSetter == 1) ai.SetMaxSpeed(c.v);
        if (c.iSetter == 2) ai.SetFollowDistance(c.v);
        const float fValue = c.iSetter == 0 ? ai.MinSpeed() : c.iSetter == 1 ? ai.MaxSpeed() : ai.SavedFollowDistance();
        EXPECT_EQ(c.fExpected, fValue) << c.v;
        if (*c.pcMessage) {
            ASSERT_EQ(1u, m_recorder.m_errors.size()) << c.v;
            EXPECT_EQ(c.pcMessage, m_recorder.m_errors[0]);
        } else {
            EXPECT_TRUE(m_recorder.m_errors.empty()) << c.v;
        }
        EXPECT_EQ(c.iSetter == 1 && !*c.pcMessage ? 0.0f : 2.0f, ai.MoveDuration()) << c.iSetter << " " << c.v;
    }
    // An alert level that is not one of the three changes nothing.
    m_recorder.m_errors.clear();
    ai.SetAlertLevel(7);
    EXPECT_EQ(ACTOR_ALERT_GREEN, ai.AlertLevel());
    ASSERT_EQ(1u, m_recorder.m_errors.size());
    EXPECT_EQ("Alert level must be 0, 1 or 2, 7 (Companion:0)\n", m_recorder.m_errors[0]);
    ai.SetAlertLevel(ACTOR_ALERT_RED);
    EXPECT_EQ(ACTOR_ALERT_RED, ai.AlertLevel());
    EXPECT_EQ(1u, m_recorder.m_errors.size());
}

// A sensor nothing feeds cools down by the frame time times its warm-up over its cool-down (1 when the cool-down is 0
// or there is no definition), never below 0; a frame time that is not a number or negative cools nothing.
TEST_F(ActorCourse, AnUnfedSensorCoolsByItsWarmUpOverItsCoolDown)
{
    struct Case
    {
        bool bDef;
        float fWarmUp, fCoolDown;
        float fDt;
        float fLevel; // from 1
    };
    const Case cases[] = {
        {true, 2.0f, 4.0f, 0.5f, 0.75f},         {true, 3.0f, 1.0f, 0.25f, 0.25f},  {true, 1.0f, 0.25f, 0.5f, 0.0f},
        {true, 2.0f, 0.0f, 0.5f, 0.5f},          {false, 0.0f, 0.0f, 0.25f, 0.75f}, {true, 2.0f, 4.0f, -1.0f, 1.0f},
        {true, 2.0f, 4.0f, std::nanf(""), 1.0f},
    };
    std::vector<VnActorSensorDef> defs(std::size(cases));
    const VnActorSensorDef* pOwn[VN_ACTOR_SENSOR_COUNT];
    for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k) pOwn[k] = m_pCompanion->Perception().Sensors()[k].m_pDef;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        defs[i].m_fWarmUp = c.fWarmUp;
        defs[i].m_fCoolDown = c.fCoolDown;
        for (VnActorSensor& sensor : m_pCompanion->Perception().Sensors()) {
            sensor.m_pDef = c.bDef ? &defs[i] : nullptr;
            sensor.m_fLevel = 1.0f;
        }
        m_pCompanion->Perception().Sense(3u, c.fDt); // a relationship nobody has: no sensor is fed
        for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k)
            EXPECT_FLOAT_EQ(c.fLevel, m_pCompanion->Perception().Sensors()[k].m_fLevel)
                << "case " << i << " sensor " << k;
    }
    for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k) m_pCompanion->Perception().Sensors()[k].m_pDef = pOwn[k];
}

TEST_F(ActorCourse, FaceTurnsOnTheSineEaseAndThenWaits)
{
    // From +Z toward a target on +X over 2 s: halfway the ease is 0.5, the blend (0.5, 0, 0.5) normalised.
    FaceTheWatcher(2.0f);
    for (int i = 0; i < 30; ++i) m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_FACE, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_FACE, m_pCompanion->SaveGame_Behaviour); // a checkpoint mid-turn turns again
    EXPECT_NEAR(0.7071068f, m_pCompanion->Movement().GetFacing().x, 1e-3f);
    EXPECT_NEAR(0.7071068f, m_pCompanion->Movement().GetFacing().z, 1e-3f);
    for (int i = 0; i < 31; ++i) m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->SaveGame_Behaviour);
}

// A face turns without the standing-turn animations and gives them back at its end only where the definition allows
// them and the actor had them on.
TEST_F(ActorCourse, AFaceGivesBackTheStandingTurnOnlyWhereTheDefinitionAndTheActorHadIt)
{
    auto* pDef = const_cast<VnDefActorNode*>(m_pCompanion->GetActorDefinition());
    ASSERT_NE(nullptr, pDef);
    const uint32_t uiOwn = pDef->TurnOnSpotAnimsEnabled;
    struct Case
    {
        uint32_t uiAllowed, uiHad, uiAfter;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 0}}) {
        pDef->TurnOnSpotAnimsEnabled = c.uiAllowed;
        m_pCompanion->SetTurnOnSpot(c.uiHad);
        FaceTheWatcher(0.1f);
        ASSERT_EQ(BEHAVIOUR_FACE, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(0u, m_pCompanion->GetTurnOnSpot()) << c.uiAllowed << c.uiHad;
        for (int i = 0; i < 10; ++i) m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.uiAfter, m_pCompanion->GetTurnOnSpot()) << c.uiAllowed << c.uiHad;
    }
    pDef->TurnOnSpotAnimsEnabled = uiOwn;
}

// However short a face, it turns over its time: 0.1 s from +Z to +X at 1/30 s frames eases by
// sin(t pi - pi / 2) / 2 + 1/2, 0.25 at t = 1/3 and 0.75 at 2/3, the blend of the two ways made unit.
TEST_F(ActorCourse, AFaceOfATenthOfASecondTurnsOverItsFrames)
{
    FaceTheWatcher(0.1f);
    const float afFacing[][2] = {{0.316228f, 0.948683f}, {0.948683f, 0.316228f}}; // (1, 3) and (3, 1) made unit
    for (const auto& f : afFacing) {
        m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_FACE, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_NEAR(f[0], m_pCompanion->Movement().GetFacing().x, 1e-4f);
        EXPECT_NEAR(f[1], m_pCompanion->Movement().GetFacing().z, 1e-4f);
    }
    for (int i = 0; i < 2; ++i) m_pRoom->Frame();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
}

TEST_F(ActorCourse, TheDeadLockTheirActionsAndReportEveryFrame)
{
    // An explosion: the event is raised forced; the companion has no death animation, so its
    // DEATH action is over at its first update and stays busy; every frame after reports.
    AddDialogueNode(m_pCompanion);
    m_pCompanion->m_uiDeathCause = ACTOR_DEATH_EXPLOSION;
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_DEAD, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(std::vector<std::string>{"Companion:0 DeathByExplosion"}, m_recorder.m_events);
    EXPECT_EQ(ACTION_DEATH, m_pCompanion->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pCompanion->m_ActionMachine.GetDepth());
    m_pRoom->Frame();
    EXPECT_TRUE(m_pCompanion->m_ActionMachine.IsTopBusy());
    for (int i = 0; i < 4; ++i) m_pRoom->Frame();
    EXPECT_EQ(4, m_recorder.m_iDeaths);
    // A later push waits behind the busy death.
    EXPECT_EQ(0, m_pCompanion->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_PUSH));
    m_pRoom->Frame();
    EXPECT_EQ(ACTION_DEATH, m_pCompanion->m_ActionMachine.TopId());
}

TEST_F(ActorCourse, ATimedMoveTurnsAlongItsPathAndEndsFacingTheGoal)
{
    // From (12, 0) facing -X to a goal 8 m along +Z that faces +X, in 2 s.
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 40.0f, 40.0f);
    Place(m_pWatcher, 44.0f, 40.0f);
    Place(m_pCompanion, 12.0f, 0.0f);
    VnSgTransformNode* pBody = m_pCompanion->GetEntityTransform();
    VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
    pLocal->vRowX = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    pLocal->vRowZ = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    pBody->MarkTransformTreeChanged(pBody, nullptr);
    pBody->SyncWorldMatrixBuffers();
    const VnTNodeRef<VnSgTransformNode> goal = Goal(12.0f, 8.0f, true);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->SetMoveTime(2.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame(); // planned
    // The first 1/30 s: the ease gives 0.5 (1 - cos(pi / 60)) = 0.000685 of the
    // 8 m, 0.0055 m, so the start's heading still weighs 1 - sin(0.0055 / 0.15 x
    // pi / 2) = 0.9427 against the path's: the blend turns 85.28 degrees from +Z toward -X.
    m_pRoom->Frame();
    EXPECT_NEAR(-0.99661f, m_pCompanion->Movement().GetFacing().x, 2e-3f);
    EXPECT_NEAR(0.0823f, m_pCompanion->Movement().GetFacing().z, 5e-3f);
    for (int i = 0; i < 29; ++i) m_pRoom->Frame();
    // Halfway (1 s of 2: the ease at 0.5), 4 m along: heading along the path.
    const VnVector4 mid = m_pCompanion->GetEntityWorldMatrix().vTran;
    EXPECT_NEAR(12.0f, mid.x, 0.05f);
    EXPECT_NEAR(4.0f, mid.z, 0.3f);
    EXPECT_NEAR(0.0f, m_pCompanion->Movement().GetFacing().x, 1e-3f);
    EXPECT_NEAR(1.0f, m_pCompanion->Movement().GetFacing().z, 1e-3f);
    for (int i = 0; i < 35; ++i) m_pRoom->Frame();
    // Arrived: at the goal, turned to its heading, waiting.
    const VnMatrix44 end = m_pCompanion->GetEntityWorldMatrix();
    EXPECT_NEAR(12.0f, end.vTran.x, 1e-3f);
    EXPECT_NEAR(8.0f, end.vTran.z, 1e-3f);
    EXPECT_NEAR(1.0f, end.vRowZ.x, 1e-3f);
    EXPECT_NEAR(0.0f, end.vRowZ.z, 1e-3f);
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
}

TEST_F(ActorCourse, TheFollowDistanceIsTheStealthsTheDetectedOrTheSavedOne)
{
    // Stealth 1 m, detected 2 m, saved 3 m. Inside a stealth area the hero sneaking gives the stealth distance and
    // walking the detected one; outside, the detected distance holds for 10 s after the hero left an area.
    VnActorAIManager& ai = m_pCompanion->AI();
    ai.SetFollowDistances(1.0f, 2.0f, 3.0f);
    struct Case
    {
        uint32_t uiArea, uiStealth;
        float fAreaTime; // seconds since the hero was last in a stealth area
        float fExpected;
    };
    const Case cases[] = {{1, 1, 60.0f, 1.0f}, {1, 0, 60.0f, 2.0f}, {0, 1, 60.0f, 3.0f}, {0, 0, 60.0f, 3.0f},
                          {0, 0, 9.99f, 2.0f}, {0, 0, 10.0f, 3.0f}, {1, 1, 0.0f, 1.0f},  {0, 0, 0.0f, 2.0f}};
    for (const Case& c : cases) {
        ai.SetStealthArea(c.uiArea);
        ai.SetStealth(c.uiStealth);
        ai.SetStealthAreaTime(c.fAreaTime);
        EXPECT_EQ(c.fExpected, ai.GetFollowDistance()) << c.uiArea << c.uiStealth << " " << c.fAreaTime;
    }
}

TEST_F(ActorCourse, TheApproachSpeedRampsOverTheLastThreeMetresWithinTheSpeedLimits)
{
    // a = clamp(1 + (d - 3) / 4, 0, 1) of the maximum: 4 m/s at 3 m and beyond, 3 at 2 m, 2 at 1 m, 1 at 0 m;
    // never under the minimum speed.
    Place(m_pCompanion, 0.0f, 0.0f);
    Place(m_pWatcher, 5.0f, 0.0f);
    m_pCompanion->SetTarget(m_pWatcher);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    auto* pFollow = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_NE(nullptr, pFollow);
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    struct Case
    {
        float fMin, fMax, fDistance, fExpected;
    };
    const Case cases[] = {{0.0f, 4.0f, 10.0f, 4.0f}, {0.0f, 4.0f, 3.0f, 4.0f}, {0.0f, 4.0f, 2.0f, 3.0f},
                          {0.0f, 4.0f, 1.0f, 2.0f},  {0.0f, 4.0f, 0.0f, 1.0f}, {1.5f, 4.0f, 0.0f, 1.5f},
                          {1.5f, 4.0f, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        m_pCompanion->AI().SetSpeedLimits(c.fMin, c.fMax);
        pFollow->m_fDistanceToGoal = c.fDistance;
        EXPECT_FLOAT_EQ(c.fExpected, pFollow->GetApproachSpeed()) << c.fMin << " " << c.fDistance;
    }
}

// Within 3 m of its leader a follower on its way takes the approach speed at once, as its current speed (its speed
// spring stilled); further off the speed is left to ease. Follow distance 1 m, leader standing still, no minimum:
// at 2.5 m the approach is 7/8 of the maximum (1.75 m/s of 2, 0.875 of 1); at 4 m the full maximum, as the target.
TEST_F(ActorCourse, AFollowerWithinThreeMetresTakesTheApproachSpeedAtOnce)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pWatcher, 40.0f, 40.0f);
    Place(m_pHero, 12.0f, 10.0f);
    VnActorAIManager& ai = m_pCompanion->AI();
    ai.SetFollowDistances(1.0f, 1.0f, 1.0f);
    m_pCompanion->SetTarget(m_pHero);
    struct Case
    {
        float fBehind, fMax;
        float fTarget, fCurrent;
    };
    const Case cases[] = {{2.5f, 2.0f, 1.75f, 1.75f}, {2.5f, 1.0f, 0.875f, 0.875f}, {4.0f, 2.0f, 2.0f, 0.3f}};
    for (const Case& c : cases) {
        Place(m_pCompanion, 12.0f, 10.0f - c.fBehind);
        m_pRoom->Frame();
        ai.SetSpeedLimits(0.0f, c.fMax);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
        m_pCompanion->Movement().SetSpeed(0.3f, 5.0f);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        EXPECT_FLOAT_EQ(c.fTarget, m_pCompanion->Movement().GetTargetSpeed()) << c.fBehind << " " << c.fMax;
        EXPECT_FLOAT_EQ(c.fCurrent, m_pCompanion->Movement().GetCurrentSpeed()) << c.fBehind << " " << c.fMax;
        EXPECT_EQ(c.fCurrent == 0.3f ? 5.0f : 0.0f, m_pCompanion->Movement().GetSpeedSpring().m_fVelocity) << c.fBehind;
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    }
}

// A change of alert level while a sensor holds someone raises the guard's or the patrol's event for that step (an
// event not forced is said one time in two: each change is made until it is heard).
TEST_F(ActorCourse, AnAlertChangeWithSomeoneSeenRaisesTheGuardsOrThePatrolsEvent)
{
    AddDialogueNode(m_pWatcher);
    VnActorAIManager& ai = m_pWatcher->AI();
    m_pWatcher->Perception().Sensors()[0].m_detected = m_pHero;
    struct Case
    {
        int32_t iSaved;
        uint32_t uiFrom, uiTo;
        const char* pcEvent;
    };
    const Case cases[] = {{BEHAVIOUR_GUARD, ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER, "GuardGreenToAmber"},
                          {BEHAVIOUR_GUARD, ACTOR_ALERT_AMBER, ACTOR_ALERT_RED, "GuardAmberToRed"},
                          {BEHAVIOUR_GUARD, ACTOR_ALERT_RED, ACTOR_ALERT_AMBER, "GuardRedToAmber"},
                          {BEHAVIOUR_GUARD, ACTOR_ALERT_AMBER, ACTOR_ALERT_GREEN, "GuardAmberToGreen"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER, "PatrolGreenToAmber"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_AMBER, ACTOR_ALERT_RED, "PatrolAmberToRed"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_RED, ACTOR_ALERT_AMBER, "PatrolRedToAmber"},
                          {BEHAVIOUR_PATROL, ACTOR_ALERT_AMBER, ACTOR_ALERT_GREEN, "PatrolAmberToGreen"}};
    for (const Case& c : cases) {
        m_pWatcher->SaveGame_Behaviour = c.iSaved;
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetAlertLevelQuietly(c.uiFrom);
            ai.SetAlertLevel(c.uiTo);
            EXPECT_EQ(c.uiTo, ai.AlertLevel());
        }
        EXPECT_EQ(std::vector<std::string>{std::string("Watcher:0 ") + c.pcEvent}, m_recorder.m_events);
    }
    // Any one of the six sensors holding someone counts; with none the change is silent.
    m_pWatcher->SaveGame_Behaviour = BEHAVIOUR_GUARD;
    m_pWatcher->Perception().Sensors()[0].m_detected.Release();
    for (int iSensor = -1; iSensor < VN_ACTOR_SENSOR_COUNT; ++iSensor) {
        if (iSensor >= 0) m_pWatcher->Perception().Sensors()[iSensor].m_detected = m_pHero;
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
            ai.SetAlertLevel(ACTOR_ALERT_AMBER);
        }
        const std::vector<std::string> expected =
            iSensor >= 0 ? std::vector<std::string>{"Watcher:0 GuardGreenToAmber"} : std::vector<std::string>{};
        EXPECT_EQ(expected, m_recorder.m_events) << iSensor;
        if (iSensor >= 0) m_pWatcher->Perception().Sensors()[iSensor].m_detected.Release();
    }
    // A level set again as it stands is no change: nothing is said, however often.
    m_pWatcher->Perception().Sensors()[0].m_detected = m_pHero;
    m_recorder.m_events.clear();
    for (const uint32_t uiLevel : {ACTOR_ALERT_GREEN, ACTOR_ALERT_AMBER, ACTOR_ALERT_RED})
        for (int i = 0; i < 40; ++i) {
            ai.SetAlertLevelQuietly(uiLevel);
            ai.SetAlertLevel(uiLevel);
        }
    EXPECT_TRUE(m_recorder.m_events.empty());
    m_pWatcher->Perception().Sensors()[0].m_detected.Release();
}

// A move timed by the speed takes the distance over the maximum speed (8 m at 2 m/s: 4 s) and gives the default
// maximum (6 m/s) back for what follows; the walk's depth follows the eased move's speed.
TEST_F(ActorCourse, AMoveBySpeedTakesTheDistanceOverTheSpeedAndRestoresTheDefault)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 40.0f, 40.0f);
    Place(m_pWatcher, 44.0f, 40.0f);
    Place(m_pCompanion, 12.0f, 0.0f);
    VnTNodeRef<VnSgTransformNode> goal = VnTestPointNode(12.0f, 0.0f, 8.0f);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->AI().SetMaxSpeed(2.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame(); // planned
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    EXPECT_FLOAT_EQ(4.0f, pMove->m_fTimeToMove);
    EXPECT_EQ(6.0f, m_pCompanion->AI().MaxSpeed());
    // The eased move: z after k frames of 1/30 s is 4 (1 - cos(pi k / 120)); the walk's depth is each frame's speed
    // over the 6 m/s maximum, 5 times the frame's step.
    const float afZ[] = {0.0013707f, 0.0054819f, 0.0123307f};
    const float afDepth[] = {0.0068535f, 0.020556f, 0.034244f};
    for (int k = 0; k < 3; ++k) {
        m_pRoom->Frame();
        const VnVector4 at = m_pCompanion->GetEntityWorldMatrix().vTran;
        EXPECT_NEAR(12.0f, at.x, 1e-5f) << k;
        EXPECT_NEAR(afZ[k], at.z, 2e-5f) << k;
        EXPECT_NEAR(afDepth[k], m_pCompanion->Movement().GetAnimDepth(), 1e-4f) << k;
    }
}

// The player's awareness of the other side: the highest alert among the opposing actors (neutral ones and its own
// side not counted, a level past red counted as red) against the last one seen gives the player's dialogue event:
// green to any alert "DetectedByEnemy", amber to red "SeenByEnemy", amber to green "EnemiesReturnToPatrol", red to
// less "LostSightOfEnemy"; only for the player, only in a stealth area. Each event passes a one-in-two draw, so each
// row is tried until it is said (forty tries for the rows that say nothing).
TEST_F(ActorCourse, ThePlayersAwarenessEventsFollowTheHighestOpposingAlert)
{
    AddDialogueNode(m_pHero);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    m_pCompanion->m_uiRelationshipToHumanPlayer = ACTOR_NEUTRAL;
    m_pCompanion->AI().SetAlertLevelQuietly(ACTOR_ALERT_RED); // neutral: never counted
    VnActorAIManager& ai = m_pHero->AI();
    const float dt = 1.0f / 30.0f;
    struct Case
    {
        uint32_t uiLast, uiFoe;
        const char* pcEvent; // nullptr: none
    };
    const uint32_t G = ACTOR_ALERT_GREEN, A = ACTOR_ALERT_AMBER, R = ACTOR_ALERT_RED;
    const Case cases[] = {{G, A, "DetectedByEnemy"},
                          {G, R, "DetectedByEnemy"},
                          {A, R, "SeenByEnemy"},
                          {A, 3, "SeenByEnemy"},
                          {A, G, "EnemiesReturnToPatrol"},
                          {R, A, "LostSightOfEnemy"},
                          {R, G, "LostSightOfEnemy"},
                          {G, G, nullptr},
                          {A, A, nullptr},
                          {R, R, nullptr}};
    for (uint32_t uiArea : {1u, 0u}) {
        ai.SetStealthArea(uiArea);
        for (const Case& c : cases) {
            m_recorder.m_events.clear();
            for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
                ai.SetLastEnemyAlert(c.uiLast);
                m_pWatcher->AI().SetAlertLevelQuietly(c.uiFoe);
                ai.UpdateAwarenessWithTime(dt);
                EXPECT_EQ(std::min(c.uiFoe, R), ai.LastEnemyAlert()) << c.uiLast << " " << c.uiFoe;
            }
            const std::vector<std::string> expected = c.pcEvent && uiArea
                                                          ? std::vector<std::string>{std::string("Hero:0 ") + c.pcEvent}
                                                          : std::vector<std::string>{};
            EXPECT_EQ(expected, m_recorder.m_events) << uiArea << ": " << c.uiLast << " to " << c.uiFoe;
        }
    }
    // Not the player: nothing said, though the alert is followed.
    ai.SetStealthArea(1);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_recorder.m_events.clear();
    for (int i = 0; i < 40; ++i) {
        ai.SetLastEnemyAlert(G);
        m_pWatcher->AI().SetAlertLevelQuietly(R);
        ai.UpdateAwarenessWithTime(dt);
    }
    EXPECT_TRUE(m_recorder.m_events.empty());
    EXPECT_EQ(R, ai.LastEnemyAlert());
}

// In a stealth area the music follows the stealth only for the actor the player controls: its stealth regained
// starts the cue tagged "Music_Enter_Stealth", its stealth lost the one tagged "Music_Chase"; another actor's stealth
// plays nothing.
TEST_F(ActorCourse, TheStealthAndChaseMusicPlayOnlyForThePlayersActor)
{
    VnTestPlayingAudio audio(m_pRoom->World().Files());
    ASSERT_TRUE(audio.IsOpen());
    ASSERT_NE(nullptr, VnGetApplication());
    VnGetApplication()->SetState(0); // the game running: its sounds take their commands
    VnSoundPcm pcm;                  // a second of a quiet tone
    pcm.m_uiRate = 44100;
    pcm.m_uiChannels = 1;
    pcm.m_aSamples.assign(44100, 800);
    const std::vector<uint8_t> wav = VnSoundWriter::WriteWav(pcm);
    for (const char* pc : {"stealth.wav", "chase.wav"}) m_pRoom->World().Write(pc, std::string(wav.begin(), wav.end()));
    // The cues are found by their tags among the application's managers' nodes: the audio manager's are listed.
    struct Linked
    {
        explicit Linked(VnManagerBase& m) : manager(m) { VnApplicationBase::GetInstance()->LinkManagerFront(&m); }
        ~Linked() { VnApplicationBase::GetInstance()->SetFirstManager(manager.GetNextManager()); }
        VnManagerBase& manager;
    } linked(audio.Manager());
    VnTNodeRef<VnDefAudioNode> stealth = audio.Manager().CreateAudioDef();
    stealth->SetAudioFilename("stealth.wav");
    stealth->SetTag("Music_Enter_Stealth");
    VnTNodeRef<VnDefAudioNode> chase = audio.Manager().CreateAudioDef();
    chase->SetAudioFilename("chase.wav");
    chase->SetTag("Music_Chase");
    auto playing = [&audio](const VnDefAudioNode* pDef) {
        for (VnSgAudioNode* p = audio.Manager().GetFirstPlaying(); p; p = p->m_pPlayNext)
            if (p->GetDefinition() == pDef && VnTestPlayingAudio::Playing(p)) return true;
        return false;
    };
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    VnActorAIManager& ai = m_pHero->AI();
    for (const uint32_t uiType : {ACTOR_NPC, ACTOR_HUMAN_CONTROLLED}) {
        SCOPED_TRACE(uiType);
        audio.Manager().StopAllSounds();
        audio.Pass(1);
        m_pHero->SetCurrentActorType(uiType);
        ai.SetStealthArea(1);
        ai.SetStealth(0);
        ai.SetStealthLevel(1.0f);
        m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
        ai.UpdateAwarenessWithTime(0.1f);
        ASSERT_EQ(1u, ai.Stealth());
        audio.Pass(2);
        EXPECT_EQ(uiType == ACTOR_HUMAN_CONTROLLED, playing(stealth.Get()));
        EXPECT_FALSE(playing(chase.Get()));
        m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_AMBER);
        ai.UpdateAwarenessWithTime(0.1f);
        ASSERT_EQ(0u, ai.Stealth());
        audio.Pass(8); // the stealth cue's fade-out of 0.5 s, then the chase
        EXPECT_EQ(uiType == ACTOR_HUMAN_CONTROLLED, playing(chase.Get()));
    }
}

// The stealth level: nothing at any alert of the other side, else it recovers a quarter a second up to 1; reaching 1
// in a stealth area makes the player stealthy again, falling below takes it away; outside a stealth area the time
// spent there adds up instead.
TEST_F(ActorCourse, TheStealthLevelRecoversAQuarterASecondAndGivesTheStealthBackAtOne)
{
    m_pWatcher->m_uiRelationshipToHumanPlayer = ACTOR_FOE;
    VnActorAIManager& ai = m_pHero->AI();
    ai.SetStealthArea(1);
    ai.SetStealth(0);
    ai.SetStealthLevel(0.5f);
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    // A frame time that is not a number, infinite or negative counts as no time.
    for (const float fBad : {std::nanf(""), std::numeric_limits<float>::infinity(), -1.0f}) {
        ai.UpdateAwarenessWithTime(fBad);
        EXPECT_EQ(0.5f, ai.StealthLevel()) << fBad;
    }
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(0.75f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    // Half a second more: seven eighths of the way, still no stealth; it comes back only at the full level.
    ai.UpdateAwarenessWithTime(0.5f);
    EXPECT_EQ(0.875f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(1u, ai.Stealth());
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(1.0f, ai.StealthLevel()); // held at 1
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_AMBER);
    ai.UpdateAwarenessWithTime(1.0f);
    EXPECT_EQ(0.0f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    // Outside a stealth area the level still recovers, but the stealth is left as it is and the time outside runs.
    ai.SetStealthArea(0);
    ai.SetStealthAreaTime(2.0f);
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    ai.SetStealthLevel(0.875f);
    ai.UpdateAwarenessWithTime(0.5f);
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(0u, ai.Stealth());
    EXPECT_EQ(2.5f, ai.StealthAreaTime());
    // A neutral actor takes no side: an alarmed foe leaves its level, its time outside and its last alert alone.
    m_pHero->m_uiRelationshipToHumanPlayer = ACTOR_NEUTRAL;
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_RED);
    ai.SetLastEnemyAlert(ACTOR_ALERT_GREEN);
    ai.UpdateAwarenessWithTime(0.5f);
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(2.5f, ai.StealthAreaTime());
    EXPECT_EQ(uint32_t(ACTOR_ALERT_GREEN), ai.LastEnemyAlert());
}

// Entering a stealth area makes the actor stealthy at once and restarts its time there; leaving it takes the stealth
// away; either, a second time over, changes nothing. The player talks about each (a one-in-two draw: tried until
// said), another actor does not.
// A player's dialogue event (what the rules say of the hero's deeds) is said only by the actor under the player's
// control; another actor asked to say it stays quiet (forty tries at even odds).
TEST_F(ActorCourse, APlayersDialogueEventIsSaidOnlyByTheActorUnderThePlayersControl)
{
    AddDialogueNode(m_pHero);
    AddDialogueNode(m_pCompanion);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    for (VnSgActorNode* p : {m_pHero, m_pCompanion}) {
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) p->TriggerPlayerDialogue("FoundTheKey");
        EXPECT_EQ(p == m_pHero ? std::vector<std::string>{"Hero:0 FoundTheKey"} : std::vector<std::string>{},
                  m_recorder.m_events);
    }
}

TEST_F(ActorCourse, EnteringAndLeavingAStealthAreaAreTalkedAboutByThePlayerOnly)
{
    AddDialogueNode(m_pHero);
    AddDialogueNode(m_pCompanion);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    for (VnSgActorNode* p : {m_pHero, m_pCompanion}) {
        VnActorAIManager& ai = p->AI();
        const bool bPlayer = p == m_pHero;
        m_recorder.m_events.clear();
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetStealthArea(0);
            ai.SetStealth(0);
            ai.SetStealthAreaTime(7.0f);
            ai.SetFollowerStealth(0.25f);
            p->EnterStealth();
            EXPECT_EQ(1u, ai.StealthArea());
            EXPECT_EQ(1u, ai.Stealth());
            EXPECT_EQ(0.0f, ai.StealthAreaTime());
            EXPECT_EQ(1.0f, ai.FollowerStealth());
        }
        EXPECT_EQ(bPlayer ? std::vector<std::string>{"Hero:0 EnteringStealth"} : std::vector<std::string>{},
                  m_recorder.m_events);
        // Inside already: nothing changes, nothing is said.
        m_recorder.m_events.clear();
        ai.SetStealth(0);
        ai.SetStealthAreaTime(4.0f);
        for (int i = 0; i < 40; ++i) p->EnterStealth();
        EXPECT_EQ(0u, ai.Stealth());
        EXPECT_EQ(4.0f, ai.StealthAreaTime());
        EXPECT_TRUE(m_recorder.m_events.empty());
        for (int i = 0; i < 40 && m_recorder.m_events.empty(); ++i) {
            ai.SetStealthArea(1);
            ai.SetStealth(1);
            ai.SetFollowerStealth(0.25f);
            p->ExitStealth();
            EXPECT_EQ(0u, ai.StealthArea());
            EXPECT_EQ(0u, ai.Stealth());
            EXPECT_EQ(1.0f, ai.FollowerStealth());
        }
        EXPECT_EQ(bPlayer ? std::vector<std::string>{"Hero:0 ExitingStealth"} : std::vector<std::string>{},
                  m_recorder.m_events);
        // Outside already: nothing changes.
        m_recorder.m_events.clear();
        ai.SetStealth(1);
        for (int i = 0; i < 40; ++i) p->ExitStealth();
        EXPECT_EQ(1u, ai.Stealth());
        EXPECT_TRUE(m_recorder.m_events.empty());
    }
}

// A follower within its follow distance of a leader standing still stops: no target speed, and its current speed
// eased by a quarter each update it stays there (2 m/s, then 1.5, then 1.125).
TEST_F(ActorCourse, AFollowerWithinItsDistanceStopsAndShedsAQuarterOfItsSpeedEachUpdate)
{
    // 2 m behind: within the 3 m it keeps when detected.
    VnActorState_Behaviour_FOLLOW* pFollow = StartFollowing(10.0f, 8.0f);
    m_pCompanion->AI().SetFollowDistances(m_pCompanion->AI().StealthFollowDistance(), 3.0f,
                                          m_pCompanion->AI().SavedFollowDistance());
    m_pCompanion->AI().SetStealthAreaTime(0.0f);
    ASSERT_EQ(3.0f, m_pCompanion->AI().GetFollowDistance());
    m_pCompanion->Movement().SetSpeed(2.0f);
    m_pCompanion->Movement().SetTargetSpeed(2.0f);
    for (float fExpected : {1.5f, 1.125f}) {
        pFollow->Update();
        EXPECT_EQ(fExpected, m_pCompanion->Movement().GetCurrentSpeed());
        EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
        EXPECT_EQ(PATHFIND_IDLE, pFollow->m_iSubState);
        EXPECT_FLOAT_EQ(2.0f, pFollow->m_fDistanceToGoal);
    }
    // Beyond it (4 m) it plans and walks again.
    Place(m_pHero, 12.0f, 12.0f);
    pFollow->Update();
    EXPECT_EQ(PATHFIND_FOLLOWINGPATH, pFollow->m_iSubState);
    EXPECT_GT(m_pCompanion->Movement().GetTargetSpeed(), 0.0f);
}

// A follower closer than its step-away distance (0.75 m) steps away: the step-away goes over the follow (and reads
// as "follow"); with the leader behind it walks off at 1.5 m/s; once the leader is beyond the distance the step-away
// ends and the follow carries on.
TEST_F(ActorCourse, AFollowerTooCloseStepsAwayUntilItsLeaderIsBeyondTheStepAwayDistance)
{
    StartFollowing(10.0f, 10.5f)->Update(); // facing +Z: the leader is behind it
    ASSERT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(2u, m_pCompanion->m_BehaviourMachine.GetDepth());
    EXPECT_STREQ("follow", m_pCompanion->GetBehaviour());
    EXPECT_EQ(1.5f, m_pCompanion->Movement().GetTargetSpeed());
    m_pCompanion->Movement().SetTargetSpeed(0.0f);
    m_pCompanion->m_BehaviourMachine.GetTop()->Update(); // still within 0.75 m
    EXPECT_EQ(1.5f, m_pCompanion->Movement().GetTargetSpeed());
    EXPECT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId());
    Place(m_pCompanion, 12.0f, 10.8f); // 0.8 m: clear
    m_pCompanion->m_BehaviourMachine.GetTop()->Update();
    EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
}

// A timed move with nothing to plan over (the actor off the navigation mesh) puts the actor at its goal's x and z at
// once and arrives: the next update waits, and the saved game keeps the wait. A timed move without a move time and
// without a maximum speed takes one second.
TEST_F(ActorCourse, ATimedMoveWithNoPlanArrivesAtOnceAndWithNoSpeedTakesASecond)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    Place(m_pCompanion, 40.0f, 40.0f); // beyond the course's 24 m of mesh
    VnTNodeRef<VnSgTransformNode> goal = VnTestPointNode(43.0f, 0.0f, 38.0f);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pCompanion->SaveGame_Behaviour = BEHAVIOUR_MOVE;
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    pMove->Update();
    EXPECT_EQ(PATHFIND_REACHEDGOAL, pMove->m_iSubState);
    const VnMatrix44* pLocal = m_pCompanion->GetEntityTransform()->GetLocalMatrix();
    EXPECT_EQ(43.0f, pLocal->vTran.x);
    EXPECT_EQ(38.0f, pLocal->vTran.z);
    pMove->Update();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->SaveGame_Behaviour);

    // On the mesh, no move time and no maximum speed: one second, whatever the distance (8 m here).
    Place(m_pCompanion, 12.0f, 0.0f);
    for (uint32_t b = 0; b < 2; ++b) goal->GetWorldMatrixForWrite(b).SetTranslation(12.0f, 0.0f, 8.0f);
    m_pRoom->Frame();
    m_pCompanion->AI().SetSpeedLimits(m_pCompanion->AI().MinSpeed(), 0.0f);
    m_pCompanion->AI().SetMoveDuration(0.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    pMove->Update();
    ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pMove->m_iSubState);
    EXPECT_EQ(1.0f, pMove->m_fTimeToMove);
    EXPECT_EQ(0.0f, m_pCompanion->AI().MaxSpeed());

    // The second runs out: the actor stands on the goal and the walk's leftover motion is dropped, so nothing
    // carries it on past the goal.
    pMove->m_fElapsed = 1.0f;
    m_pCompanion->Movement().SetDeltas(VnVector4(0.1f, 0.0f, 0.2f, 0.0f), VnVector4(0.1f, 0.0f, 0.2f, 0.0f),
                                       VnVector4(0.0f, 0.0f, 0.3f, 0.0f));
    pMove->Update();
    EXPECT_EQ(PATHFIND_REACHEDGOAL, pMove->m_iSubState);
    pLocal = m_pCompanion->GetEntityTransform()->GetLocalMatrix();
    EXPECT_EQ(12.0f, pLocal->vTran.x);
    EXPECT_EQ(8.0f, pLocal->vTran.z);
    for (const VnVector4* p :
         {&m_pCompanion->Movement().GetMotionDelta(), &m_pCompanion->Movement().GetPrevMotionDelta(),
          &m_pCompanion->Movement().GetBodyDisplacement()})
        EXPECT_EQ(0.0f, p->LengthSq3());
}

// The player is detected while any actor of the level is on alert, amber or red; with every one green, not.
TEST_F(ActorCourse, ThePlayerIsDetectedWhileAnyActorIsAmberOrRed)
{
    for (VnSgActorNode* p : {m_pHero, m_pWatcher, m_pCompanion}) p->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    EXPECT_FALSE(m_pHero->IsDetected());
    for (uint32_t uiLevel : {ACTOR_ALERT_AMBER, ACTOR_ALERT_RED}) {
        m_pWatcher->AI().SetAlertLevelQuietly(uiLevel);
        EXPECT_TRUE(m_pHero->IsDetected()) << uiLevel;
        EXPECT_TRUE(m_pWatcher->IsDetected()) << uiLevel;
    }
    m_pWatcher->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
    EXPECT_FALSE(m_pCompanion->IsDetected());
}

// An actor under the player's control senses nobody: the same watcher that sees the hero a metre in front of it
// sees nothing once it is the one controlled, and its sensors keep what they held.
TEST_F(ActorCourse, AnActorUnderThePlayersControlSensesNobody)
{
    Place(m_pCompanion, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f); // looking along +Z
    Place(m_pHero, 0.0f, -9.0f);
    m_pRoom->Frame();
    m_pHero->AI().SetStealthArea(1);
    m_recorder.SetControlledActor(m_pHero);
    VnActorSensor* s = m_pWatcher->Perception().Sensors().data();
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    ASSERT_EQ(m_pHero, s[0].m_detected.Get());
    m_pWatcher->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pWatcher->m_BehaviourMachine.TopId());
    s[0].m_detected = m_pCompanion;
    const float fLevel = s[0].m_fLevel;
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(m_pCompanion, s[0].m_detected.Get());
    EXPECT_EQ(fLevel, s[0].m_fLevel);
}

// The player seen close enough to fill the sight danger is not heard as a danger as well: the hearing danger is
// only tested for a candidate heard but not in sight danger.
TEST_F(ActorCourse, APlayerInSightDangerIsNotAlsoTestedForHearingDanger)
{
    VnActorSensor* s = FoeWatchingThePlayerAMetreAhead();
    // The course's hearing danger hears nothing (distance 0): one that hears 20 m all round.
    ASSERT_NE(nullptr, s[3].m_pDef);
    VnActorSensorDef& hearing = OwnCopyOfWatcherSensor(3);
    hearing.m_fDistance = 20.0f;
    hearing.m_fFovX = 360.0f;
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(m_pHero, s[0].m_detected.Get());
    EXPECT_EQ(m_pHero, s[1].m_detected.Get()); // in sight danger
    EXPECT_EQ(nullptr, s[3].m_detected.Get());
    EXPECT_EQ(0.0f, s[3].m_fLevel);
    // Out of the sight danger (behind it, 3 m off) it is heard as a danger.
    Place(m_pHero, 0.0f, -13.0f);
    m_pRoom->Frame();
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(nullptr, s[1].m_detected.Get());
    EXPECT_EQ(m_pHero, s[3].m_detected.Get());
    s[3].m_pDef = m_pOwnDef;
}

// The sight danger is tested only for a candidate the sight warning sees: with a sight warning reaching half a metre,
// the player a metre ahead, well within the sight danger, fills neither.
TEST_F(ActorCourse, TheSightDangerIsTestedOnlyForACandidateInSightWarning)
{
    VnActorSensor* s = FoeWatchingThePlayerAMetreAhead();
    ASSERT_NE(nullptr, s[0].m_pDef);
    OwnCopyOfWatcherSensor(0).m_fDistance = 0.5f;
    m_pWatcher->Perception().Sense(ACTOR_FRIEND, 1.0f / 30.0f);
    EXPECT_EQ(nullptr, s[0].m_detected.Get());
    EXPECT_EQ(nullptr, s[1].m_detected.Get());
    EXPECT_EQ(0.0f, s[1].m_fLevel);
    s[0].m_pDef = m_pOwnDef;
}

// A follower hands its leader its stealth level each update, and sneaks (moving gives way to the way into stealth)
// only while its own stealth is set.
TEST_F(ActorCourse, AFollowerTellsItsLeaderItsStealthAndSneaksOnlyInStealth)
{
    LineUp(20.0f, 2.0f);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    ASSERT_EQ(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId());
    for (const float fLevel : {0.5f, 0.125f}) {
        m_pHero->AI().SetFollowerStealth(1.0f);
        m_pCompanion->AI().SetStealthLevel(fLevel);
        m_pCompanion->AI().SetStealth(0);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(fLevel, m_pHero->AI().FollowerStealth());
        EXPECT_EQ(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId()) << fLevel;
    }
    m_pCompanion->AI().SetStealth(1);
    m_pCompanion->m_BehaviourMachine.GetTop()->Update();
    EXPECT_NE(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId());
}

// The enemy kinds ask an actor about a list of its sensors: the first of them (in the list's order) holding an actor,
// whether any has some level, whether any is full (its level at its warm-up). Indices outside 0 to 5 are passed over.
TEST_F(ActorCourse, TheSensorQuestionsWalkTheirListInOrderAndPassOverStrayIndices)
{
    VnActorSensorDef def; // a warm-up of 2 s
    const float afLevel[VN_ACTOR_SENSOR_COUNT] = {0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 1.999f};
    for (int k = 0; k < VN_ACTOR_SENSOR_COUNT; ++k) {
        m_pWatcher->Perception().Sensors()[k].m_pDef = &def;
        m_pWatcher->Perception().Sensors()[k].m_fLevel = afLevel[k];
        m_pWatcher->Perception().Sensors()[k].m_detected.Release();
    }
    m_pWatcher->Perception().Sensors()[1].m_detected = m_pCompanion;
    m_pWatcher->Perception().Sensors()[4].m_detected = m_pHero;
    struct Case
    {
        std::vector<int> sensors;
        VnSgActorNode* pFound;
        bool bActive, bFull;
    };
    const Case cases[] = {
        {{4, 1}, m_pHero, true, false},      {{1, 4}, m_pCompanion, true, false}, {{0, 3}, nullptr, false, false},
        {{-1, 6, 0}, nullptr, false, false}, {{7, 4}, m_pHero, false, false},     {{3, 2}, nullptr, true, true},
        {{5}, nullptr, true, false},         {{6, 2}, nullptr, true, true},       {{}, nullptr, false, false},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.sensors.size());
        EXPECT_EQ(c.pFound, m_pWatcher->FindSensorTarget(c.sensors.data(), n)) << ::testing::PrintToString(c.sensors);
        EXPECT_EQ(c.bActive, m_pWatcher->IsAnySensorActive(c.sensors.data(), n)) << ::testing::PrintToString(c.sensors);
        EXPECT_EQ(c.bFull, m_pWatcher->IsAnySensorTriggered(c.sensors.data(), n))
            << ::testing::PrintToString(c.sensors);
    }
    // The first sensor is asked like any other: full, it is active and triggered, alone or after a stray index.
    m_pWatcher->Perception().Sensors()[0].m_fLevel = 2.0f;
    m_pWatcher->Perception().Sensors()[0].m_detected = m_pHero;
    for (const std::vector<int>& sensors : {std::vector<int>{0}, std::vector<int>{-1, 0}}) {
        EXPECT_EQ(m_pHero, m_pWatcher->FindSensorTarget(sensors.data(), static_cast<int>(sensors.size())));
        EXPECT_TRUE(m_pWatcher->IsAnySensorActive(sensors.data(), static_cast<int>(sensors.size())));
        EXPECT_TRUE(m_pWatcher->IsAnySensorTriggered(sensors.data(), static_cast<int>(sensors.size())));
    }
    for (VnActorSensor& s : m_pWatcher->Perception().Sensors()) s.m_pDef = nullptr;
}

// A patrol and a guard sense the actors of the foe side at every update, by the frame's time; a wait senses nobody,
// and neither takes a friend or a neutral. The watcher 10 m behind the companion looks along +Z at it: fed, its sight
// warning rises by the frame's 1/30 s (the companion at half its 20 m), 5/30 over five frames.
TEST_F(ActorCourse, APatrolOrAGuardSensesTheFoesInViewEveryFrame)
{
    Place(m_pHero, 30.0f, 30.0f);
    Place(m_pWatcher, 0.0f, -10.0f);
    Place(m_pCompanion, 0.0f, 0.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    struct Case
    {
        int32_t iBehaviour;
        uint32_t uiSide; // the companion's
        bool bSensed;
    };
    const Case cases[] = {{BEHAVIOUR_PATROL, ACTOR_FOE, true},
                          {BEHAVIOUR_GUARD, ACTOR_FOE, true},
                          {BEHAVIOUR_WAIT, ACTOR_FOE, false},
                          {BEHAVIOUR_PATROL, ACTOR_FRIEND, false},
                          {BEHAVIOUR_GUARD, ACTOR_NEUTRAL, false}};
    VnActorSensor& warning = m_pWatcher->Perception().Sensors()[0];
    for (const Case& c : cases) {
        m_pCompanion->m_uiRelationshipToHumanPlayer = c.uiSide;
        m_pWatcher->SaveGame_Behaviour = c.iBehaviour;
        m_pWatcher->m_BehaviourMachine.Switch(c.iBehaviour, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(c.iBehaviour, m_pWatcher->m_BehaviourMachine.TopId());
        warning.m_fLevel = 0.0f;
        warning.m_detected.Release();
        for (int i = 0; i < 5; ++i) m_pRoom->Frame();
        EXPECT_NEAR(c.bSensed ? 5.0f / 30.0f : 0.0f, warning.m_fLevel, 1e-5f) << c.iBehaviour << " " << c.uiSide;
        EXPECT_EQ(c.bSensed ? m_pCompanion : nullptr, warning.m_detected.Get()) << c.iBehaviour << " " << c.uiSide;
    }
}

// A timed move calls the script's animation callback when it arrives, once, and not while it walks. Off the
// navigation mesh it arrives at its first update; the callback runs at the next, as the move gives way to the wait.
TEST_F(ActorCourse, ATimedMoveCallsTheAnimationCallbackOnceItArrives)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    Place(m_pCompanion, 40.0f, 40.0f);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(43.0f, 38.0f);
    m_pRoom->Frame();
    AddDialogueNode(m_pCompanion);
    m_pCompanion->SetCallback(m_dialogue.back().Get(), "OnArrived");
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    pMove->Update();
    ASSERT_EQ(PATHFIND_REACHEDGOAL, pMove->m_iSubState);
    EXPECT_TRUE(m_recorder.m_events.empty());
    EXPECT_TRUE(m_pCompanion->m_animCallback);
    pMove->Update();
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(std::vector<std::string>{"Companion:0 OnArrived"}, m_recorder.m_events);
    EXPECT_FALSE(m_pCompanion->m_animCallback);
    for (int i = 0; i < 3; ++i) m_pRoom->Frame();
    EXPECT_EQ(1u, m_recorder.m_events.size());
}

// A follower too close to a leader ahead of it steps back (the companion has no step-back animation, so the step
// back ends at once) and is not given the walk-off speed, however many updates it stays within the step-away
// distance; with the leader behind, it walks off at 1.5 m/s.
TEST_F(ActorCourse, AFollowerTooCloseToALeaderAheadStepsBackInsteadOfWalkingOff)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pWatcher, 40.0f, 40.0f);
    Place(m_pHero, 12.0f, 10.0f);
    struct Case
    {
        float fCompanionZ; // facing +Z: 9.5 has the leader 0.5 m ahead, 10.5 0.5 m behind
        float fTarget;
    };
    for (const Case& c : {Case{9.5f, 0.0f}, Case{10.5f, 1.5f}}) {
        Place(m_pCompanion, 12.0f, c.fCompanionZ);
        m_pRoom->Frame();
        m_pCompanion->SetTarget(m_pHero);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        m_pCompanion->Movement().SetTargetSpeed(0.0f);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        ASSERT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId()) << c.fCompanionZ;
        EXPECT_EQ(c.fTarget, m_pCompanion->Movement().GetTargetSpeed()) << c.fCompanionZ;
        m_pCompanion->Movement().SetTargetSpeed(0.0f);
        m_pCompanion->m_BehaviourMachine.GetTop()->Update(); // still within 0.75 m
        EXPECT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId()) << c.fCompanionZ;
        EXPECT_EQ(c.fTarget, m_pCompanion->Movement().GetTargetSpeed()) << c.fCompanionZ;
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_CLEAR_AND_PUSH);
    }
}

namespace
{
// An inventory ring that notes what its actor does with it; the actor never asks it for its items.
class NotedRing : public VnActorInventory
{
public:
    void SetOwnerTag(const char* pcTag) override { m_owner = pcTag ? pcTag : "(null)"; }
    bool IsSetUp() const override { return m_iSetUps > 0; }
    void Setup() override { ++m_iSetUps; }
    void ContinueLoading() override {}
    void Clear() override { ++m_iClears; }
    int PollLoad(int) override { return 1; }
    bool IsLoaded() const override { return true; }
    bool IsShown() const override { return false; }
    void Update() override {}
    int SetOpen(int, int) override { return 0; }
    void Release() override {}
    void SetTarget(VnNodeBase*) override {}
    VnAdventureGame_InventoryItems& GetItems() override { throw std::logic_error("an actor never reads its items"); }
    std::string m_owner = "(none)";
    int m_iSetUps = 0;
    int m_iClears = 0;
};

// The game with a ring maker: each actor made gets a noted ring; the actors leaving are noted.
class RingMaker : public EventRecorder
{
public:
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        auto p = std::make_unique<NotedRing>();
        m_rings.push_back(p.get());
        return p;
    }
    void OnActorLeaving(VnNodeBase* p) override { m_leaving.push_back(p); }
    std::vector<NotedRing*> m_rings;
    std::vector<VnNodeBase*> m_leaving;
};
} // namespace

// An actor is made with the ring the game gives it; once loaded the ring is named after the actor's parent's tag and
// set up, once however often the actor loads; a reset and a clean-up each empty it. Leaving, the actor lets the
// player and the controlled actor go only where they are itself, and tells the screens.
TEST_F(ActorCourse, AnActorsRingIsNamedAfterItsParentSetUpOnceAndEmptiedOnResetAndCleanUp)
{
    RingMaker game;
    VnInstallActorServices(game);
    VnTNodeRef<VnSgTransformNode> crate(new VnSgTransformNode());
    crate->SetTag("Crate");
    m_pRoom->Scene()->AddChild(crate.Get());
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    ASSERT_EQ(1u, game.m_rings.size());
    NotedRing& ring = *game.m_rings[0];
    EXPECT_EQ(&ring, bare->GetInventory());
    crate->AddChild(bare.Get());
    EXPECT_EQ("(none)", ring.m_owner);
    for (int i = 0; i < 2; ++i) bare->OnPostLoad();
    EXPECT_EQ("Crate", ring.m_owner);
    EXPECT_EQ(1, ring.m_iSetUps);
    EXPECT_EQ(0, ring.m_iClears);
    bare->Reset();
    EXPECT_EQ(1, ring.m_iClears);
    struct Case
    {
        VnSgActorNode* pPlayer;
        bool bLetGo;
    };
    for (const Case& c : {Case{m_pHero, false}, Case{bare.Get(), true}}) {
        game.SetPlayerActor(c.pPlayer);
        game.SetControlledActor(c.pPlayer);
        bare->Cleanup();
        EXPECT_EQ(c.bLetGo ? nullptr : c.pPlayer, game.GetPlayerActor()) << c.bLetGo;
        EXPECT_EQ(c.bLetGo ? nullptr : c.pPlayer, game.GetControlledActor()) << c.bLetGo;
        ASSERT_FALSE(game.m_leaving.empty());
        EXPECT_EQ(bare.Get(), game.m_leaving.back());
    }
    EXPECT_EQ(3, ring.m_iClears);
    EXPECT_EQ(2u, game.m_leaving.size());
    crate->Unlink(1, 1);
    VnInstallActorServices(m_recorder);
}

// Loaded again with its return to the origin set, an actor puts its entity back where the level placed it (the
// course's bodies stand at the origin, unturned) and faces as it does; without it the entity stays where it was
// moved to, turned to +X.
TEST_F(ActorCourse, AnActorReturningToItsOriginOnLoadPutsItsEntityBackWhereTheLevelPlacedIt)
{
    for (const uint32_t uiReturn : {0u, 1u}) {
        VnSgTransformNode* pBody = m_pCompanion->GetEntityTransform();
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        pLocal->vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        pLocal->vTran = VnVector4(5.0f, 0.0f, 7.0f, 1.0f);
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->UpdateWorldMatrix();
        pBody->SyncWorldMatrixBuffers();
        m_pCompanion->ReturnToOriginOnLoad = uiReturn;
        m_pCompanion->OnPostLoad();
        const VnMatrix44& m = *pBody->GetLocalMatrix();
        EXPECT_EQ(uiReturn ? 0.0f : 5.0f, m.vTran.x) << uiReturn;
        EXPECT_EQ(uiReturn ? 0.0f : 7.0f, m.vTran.z) << uiReturn;
        EXPECT_NEAR(uiReturn ? 0.0f : 1.0f, m_pCompanion->Movement().GetFacing().x, 1e-6f) << uiReturn;
        EXPECT_NEAR(uiReturn ? 1.0f : 0.0f, m_pCompanion->Movement().GetFacing().z, 1e-6f) << uiReturn;
    }
}

// A follower with no path to its leader (no navigation mesh found under it) stops following its old path and waits
// idle; with the mesh under it again it plans and follows again.
TEST_F(ActorCourse, AFollowerWithNoPathToItsLeaderWaitsUntilThereIsOne)
{
    auto* pFollow = StartFollowing(10.0f, 2.0f);
    const VnCollisionTriangle* pFloor = m_pCompanion->m_Physics.m_current.m_pFloorTriangle;
    ASSERT_NE(nullptr, pFloor);
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    struct Step
    {
        float fLeaderZ;
        bool bFloor;
        int32_t iSubState;
    };
    for (const Step& s : {Step{10.0f, true, PATHFIND_FOLLOWINGPATH}, Step{11.0f, false, PATHFIND_IDLE},
                          Step{12.0f, true, PATHFIND_FOLLOWINGPATH}}) {
        Place(m_pHero, 12.0f, s.fLeaderZ);
        m_pCompanion->m_Physics.m_current.m_pFloorTriangle = s.bFloor ? pFloor : nullptr;
        pFollow->Update();
        EXPECT_EQ(s.iSubState, pFollow->m_iSubState) << s.fLeaderZ;
    }
}

// A timed move carries the actor along its path by code, its animation's own motion off, and gives the motion switch
// back as it was (on or off) once it has arrived. 2 m along +Z in half a second: 15 frames of 1/30 s.
TEST_F(ActorCourse, ATimedMoveTurnsTheAnimationsMotionOffAndGivesItBackAtTheGoal)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(12.0f, 4.0f);
    for (const uint32_t uiMotion : {1u, 0u}) {
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        Place(m_pCompanion, 12.0f, 2.0f);
        m_pRoom->Frame();
        m_pCompanion->SetAnimMotion(uiMotion);
        m_pCompanion->SetTarget(goal.Get());
        m_pCompanion->SetMoveTime(0.5f);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
        m_pRoom->Frame(); // planned
        auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
        ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId()) << uiMotion;
        ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pMove->m_iSubState) << uiMotion;
        for (int i = 0; i < 10; ++i) {
            m_pRoom->Frame();
            EXPECT_EQ(0u, m_pCompanion->GetAnimMotion()) << uiMotion << " " << i;
        }
        for (int i = 0; i < 10; ++i) m_pRoom->Frame();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId()) << uiMotion;
        EXPECT_EQ(uiMotion, m_pCompanion->GetAnimMotion()) << uiMotion;
        EXPECT_NEAR(4.0f, m_pCompanion->GetEntityWorldMatrix().vTran.z, 1e-3f) << uiMotion;
    }
}

// A follower stops when its leader is within its follow distance and the path left is too: at exactly the distance
// (3 m) it stops, shedding a quarter of its speed; a hundredth of a metre beyond, it walks on.
TEST_F(ActorCourse, AFollowerStopsAtExactlyItsFollowDistance)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pWatcher, 40.0f, 40.0f);
    Place(m_pHero, 12.0f, 10.0f);
    m_pCompanion->AI().SetFollowDistances(3.0f, 3.0f, 3.0f);
    m_pCompanion->SetTarget(m_pHero);
    struct Case
    {
        float fCompanionZ;
        int32_t iSubState;
        float fSpeed; // from 2 m/s
    };
    for (const Case& c : {Case{7.0f, PATHFIND_IDLE, 1.5f}, Case{6.99f, PATHFIND_FOLLOWINGPATH, 2.0f}}) {
        Place(m_pCompanion, 12.0f, c.fCompanionZ);
        m_pRoom->Frame();
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
        auto* pFollow = static_cast<VnActorState_Behaviour_FOLLOW*>(m_pCompanion->m_BehaviourMachine.GetTop());
        ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
        ASSERT_EQ(3.0f, m_pCompanion->AI().GetFollowDistance());
        m_pCompanion->Movement().SetSpeed(2.0f);
        pFollow->Update();
        EXPECT_EQ(c.iSubState, pFollow->m_iSubState) << c.fCompanionZ;
        EXPECT_EQ(c.fSpeed, m_pCompanion->Movement().GetCurrentSpeed()) << c.fCompanionZ;
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    }
}

// Taken out of the scene, an actor lets the player and the controlled actor go only where they are itself: the
// companion leaving keeps the hero as both.
TEST_F(ActorCourse, AnActorTakenOutLetsThePlayerGoOnlyWhereItIsThePlayer)
{
    struct Case
    {
        VnSgActorNode* pLeaving;
        bool bLetGo;
    };
    for (const Case& c : {Case{m_pCompanion, false}, Case{m_pHero, true}}) {
        m_recorder.SetPlayerActor(m_pHero);
        m_recorder.SetControlledActor(m_pHero);
        c.pLeaving->OnDetach();
        EXPECT_EQ(c.bLetGo ? nullptr : m_pHero, m_recorder.GetPlayerActor()) << c.pLeaving->GetName();
        EXPECT_EQ(c.bLetGo ? nullptr : m_pHero, m_recorder.GetControlledActor()) << c.pLeaving->GetName();
    }
}

// Entering the wait, an actor not in stealth walks: any action but the walk (or a drop under way) is unwound and the
// walk pushed alone; in stealth its actions are left as they are.
TEST_F(ActorCourse, TheWaitUnwindsToTheWalkUnlessInStealth)
{
    struct Case
    {
        uint32_t uiStealth;
        int32_t iBelow, iTop; // the action stack before
        int32_t iAfter;
        uint32_t uiDepth;
    };
    const Case cases[] = {{0, ACTION_MOVING, ACTION_RESTING, ACTION_MOVING, 1},
                          {1, ACTION_MOVING, ACTION_RESTING, ACTION_RESTING, 2},
                          {0, ACTION_RESTING, ACTION_MOVING, ACTION_MOVING, 2}};
    for (const Case& c : cases) {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_FACE, ACTOR_SWITCH_REPLACE);
        m_pHero->m_ActionMachine.Switch(c.iBelow, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->m_ActionMachine.Switch(c.iTop, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(2u, m_pHero->m_ActionMachine.GetDepth());
        m_pHero->AI().SetStealth(c.uiStealth);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.iAfter, m_pHero->m_ActionMachine.TopId()) << c.uiStealth << " " << c.iTop;
        EXPECT_EQ(c.uiDepth, m_pHero->m_ActionMachine.GetDepth()) << c.uiStealth << " " << c.iTop;
    }
    m_pHero->AI().SetStealth(0);
}

// A reset faces the actor the way its entity faces, whatever facing it was given since, and forgets what its probes
// found (no ground, no wall, no ledge).
TEST_F(ActorCourse, AResetFacesTheActorAsItsEntityFacesAndForgetsWhatItsProbesFound)
{
    struct Case
    {
        VnVector4 rowX, rowZ; // the entity's
    };
    for (const Case& c : {Case{VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f)},
                          Case{VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f)}}) {
        VnSgTransformNode* pBody = m_pCompanion->GetEntityTransform();
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vRowX = c.rowX;
        pLocal->vRowZ = c.rowZ;
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->UpdateWorldMatrix();
        pBody->SyncWorldMatrixBuffers();
        m_pCompanion->Movement().SetFacing(VnVector4(-0.6f, 0.0f, -0.8f, 0.0f));
        // What the probes last found (this frame's and the one before) is forgotten too.
        VnActorPhysics& physics = m_pCompanion->m_Physics;
        for (VnActorProbeResults* p : {&physics.m_current, &physics.m_previous}) {
            p->m_bGroundHit = true;
            p->m_fWallDistance = 0.5f;
            p->m_fLedgeDistance = 1.0f;
        }
        m_pCompanion->Reset();
        EXPECT_NEAR(c.rowZ.x, m_pCompanion->Movement().GetFacing().x, 1e-6f) << c.rowZ.x;
        EXPECT_NEAR(c.rowZ.z, m_pCompanion->Movement().GetFacing().z, 1e-6f) << c.rowZ.x;
        for (const VnActorProbeResults* p : {&physics.m_current, &physics.m_previous}) {
            EXPECT_FALSE(p->m_bGroundHit);
            EXPECT_EQ(-1.0f, p->m_fWallDistance);
            EXPECT_EQ(3.4028235e37f, p->m_fLedgeDistance);
        }
    }
}

// A timed move shorter than 0.3 m has no stretch to turn along: it turns from the start's heading (+Z) to the goal's
// (+X) by the ease of the share walked, itself eased over the time, the two headings blended and made unit. 0.2 m in
// 2 s, frames of 1/30 s: a quarter of the time (15 frames) eases to 0.5 - 0.5 sin 45 = 0.146447 of the way, and that
// to 0.5 - 0.5 cos(0.146447 pi) = 0.051995, a turn of 2 atan(0.051995 sin 45 / (1 - 0.051995 (1 - cos 45))) = 4.276
// degrees; half the time gives half of 90, 45 degrees; arrived (a frame after the 2 s), it faces +X and waits.
TEST_F(ActorCourse, ATimedMoveTooShortToTurnAlongBlendsItsStartAndGoalHeadings)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    Place(m_pCompanion, 12.0f, 2.0f);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(12.0f, 2.2f, true);
    m_pRoom->Frame();
    m_pCompanion->SetTarget(goal.Get());
    m_pCompanion->SetMoveTime(2.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frame(); // planned
    auto* pMove = static_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pCompanion->m_BehaviourMachine.GetTop());
    ASSERT_EQ(BEHAVIOUR_MOVE, pMove->GetId());
    ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pMove->m_iSubState);
    struct Step
    {
        int iFrames; // more
        float x, z;  // the heading
    };
    for (const Step& s : {Step{15, 0.074567f, 0.997216f}, Step{15, 0.707107f, 0.707107f}, Step{32, 1.0f, 0.0f}}) {
        for (int i = 0; i < s.iFrames; ++i) m_pRoom->Frame();
        const VnVector4 forward = m_pCompanion->GetEntityTransform()->GetLocalMatrix()->vRowZ;
        EXPECT_NEAR(s.x, forward.x, 1e-3f) << s.iFrames;
        EXPECT_NEAR(s.z, forward.z, 1e-3f) << s.iFrames;
    }
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
}

// Stepping away from a target that has gone (the follow's target taken away), there is nothing left to step away
// from: at its next update the step-away stops the actor and gives way to the follow below it.
TEST_F(ActorCourse, AStepAwayWhoseTargetHasGoneGivesWayToTheFollow)
{
    StartFollowing(10.0f, 10.5f)->Update(); // 0.5 m from the leader, within the 0.75 m step-away distance
    ASSERT_EQ(BEHAVIOUR_MOVE_AWAY, m_pCompanion->m_BehaviourMachine.TopId());
    ASSERT_EQ(1.5f, m_pCompanion->Movement().GetTargetSpeed());
    m_pCompanion->AI().ClearSavedTarget();
    m_pCompanion->AI().ClearTarget();
    ASSERT_EQ(nullptr, m_pCompanion->AI().CurrentTarget());
    m_pCompanion->m_BehaviourMachine.GetTop()->Update();
    EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId());
    EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
}

// A follower whose target goes says so once, however long it stands; found again and lost again, it says so again.
TEST_F(ActorCourse, AFollowerSaysOnceEachTimeItsTargetGoes)
{
    auto* pFollow = StartFollowing(20.0f, 2.0f);
    ASSERT_EQ(BEHAVIOUR_FOLLOW, pFollow->GetId());
    VnTestLogCapture log;
    auto said = [&log]() {
        size_t n = 0;
        for (const std::string& line : log.GetLines())
            if (line.find("Companion:0: the target to follow has gone") != std::string::npos) ++n;
        return n;
    };
    for (const size_t nSaid : {size_t{1}, size_t{2}}) {
        m_pCompanion->AI().ClearSavedTarget();
        m_pCompanion->AI().ClearTarget();
        for (int i = 0; i < 3; ++i) pFollow->Update();
        EXPECT_EQ(nSaid, said());
        m_pCompanion->SetTarget(m_pHero);
        pFollow->Update();
        EXPECT_EQ(nSaid, said());
    }
}

// Taking the player's control, an actor becomes the player and walks: a walk already on top is kept, anything else
// gets the walk pushed over it (stealth or not, short of a sneak on top).
TEST_F(ActorCourse, TakingThePlayersControlMakesThePlayerAndPushesTheWalkUnlessItIsOnTop)
{
    struct Case
    {
        uint32_t uiStealth;
        int32_t iBelow, iTop; // the action stack before
        uint32_t uiDepth;     // after, the walk on top
    };
    const Case cases[] = {{0, ACTION_MOVING, ACTION_RESTING, 3},
                          {1, ACTION_MOVING, ACTION_RESTING, 3},
                          {0, ACTION_RESTING, ACTION_MOVING, 2},
                          {1, ACTION_RESTING, ACTION_MOVING, 2}};
    for (const Case& c : cases) {
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        m_pCompanion->m_ActionMachine.Switch(c.iBelow, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pCompanion->m_ActionMachine.Switch(c.iTop, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(2u, m_pCompanion->m_ActionMachine.GetDepth());
        m_pCompanion->AI().SetStealth(c.uiStealth);
        m_recorder.SetPlayerActor(m_pHero);
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(m_pCompanion, m_recorder.GetPlayerActor()) << c.uiStealth << " " << c.iTop;
        EXPECT_EQ(ACTION_MOVING, m_pCompanion->m_ActionMachine.TopId()) << c.uiStealth << " " << c.iTop;
        EXPECT_EQ(c.uiDepth, m_pCompanion->m_ActionMachine.GetDepth()) << c.uiStealth << " " << c.iTop;
    }
    m_pCompanion->AI().SetStealth(0);
}

// A timed move gives the actor's collisions back at its end only where they were on, the actor in no cut-scene and
// its definition letting it collide at all; otherwise it ends with them off. (Off the navigation mesh it arrives at
// its first update and gives way to the wait at the next.)
TEST_F(ActorCourse, ATimedMoveGivesTheCollisionsBackOnlyWhereEverythingAllowedThem)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    Place(m_pHero, 30.0f, 36.0f);
    Place(m_pWatcher, 44.0f, 44.0f);
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pCompanion->GetActorDefinition());
    ASSERT_NE(nullptr, pDefinition);
    const VnTNodeRef<VnSgTransformNode> goal = Goal(43.0f, 38.0f);
    struct Case
    {
        uint32_t uiCollision, uiCutscene, uiMaster;
        uint32_t uiAfter;
    };
    const Case cases[] = {{1, ACTOR_CUTSCENE_NONE, 1, 1},
                          {0, ACTOR_CUTSCENE_NONE, 1, 0},
                          {1, ACTOR_CUTSCENE_PASSIVE, 1, 0},
                          {1, ACTOR_CUTSCENE_NONE, 0, 0}};
    for (const Case& c : cases) {
        Place(m_pCompanion, 40.0f, 40.0f);
        m_pRoom->Frame();
        m_pCompanion->m_Physics.PhysicsCollision = c.uiCollision;
        m_pCompanion->SetCutscene(c.uiCutscene);
        pDefinition->m_Physics.MasterPhysicsCollisionEnabled = c.uiMaster;
        m_pCompanion->SetTarget(goal.Get());
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
        for (int i = 0; i < 2; ++i) m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pCompanion->m_BehaviourMachine.TopId());
        EXPECT_EQ(c.uiAfter, m_pCompanion->m_Physics.PhysicsCollision)
            << c.uiCollision << " " << c.uiCutscene << " " << c.uiMaster;
    }
    m_pCompanion->SetCutscene(ACTOR_CUTSCENE_NONE);
    pDefinition->m_Physics.MasterPhysicsCollisionEnabled = 1;
}

// A follower on its way stops once its leader is within 0.2 m, however short its follow distance (0.1 m here): at
// exactly 0.2 m it stops and waits idle; at the next float beyond it plans on. The follower is not walking (it rests),
// so it does not step away either.
TEST_F(ActorCourse, AFollowerOnItsWayStopsWithinAFifthOfAMetre)
{
    struct Case
    {
        float fLeaderZ; // the follower at z 0
        int32_t iSubState;
    };
    for (const Case& c : {Case{0.2f, PATHFIND_IDLE}, Case{std::nextafter(0.2f, 1.0f), PATHFIND_FOLLOWINGPATH}}) {
        auto* pFollow = StartFollowing(8.0f, 0.0f);
        m_pCompanion->AI().SetFollowDistances(0.1f, 0.1f, 0.1f);
        m_pCompanion->AI().SetStealthAreaTime(60.0f);
        ASSERT_EQ(0.1f, m_pCompanion->AI().GetFollowDistance());
        pFollow->Update();
        ASSERT_EQ(PATHFIND_FOLLOWINGPATH, pFollow->m_iSubState);
        m_pCompanion->m_ActionMachine.Switch(ACTION_RESTING, ACTOR_SWITCH_PUSH);
        Place(m_pHero, 12.0f, c.fLeaderZ);
        pFollow->Update();
        EXPECT_EQ(c.iSubState, pFollow->m_iSubState) << c.fLeaderZ;
        EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId()) << c.fLeaderZ;
        if (c.iSubState == PATHFIND_IDLE) {
            EXPECT_EQ(0.0f, m_pCompanion->Movement().GetTargetSpeed());
        }
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    }
}

// The first behaviour gives way, at its first update, to the saved behaviour when that has a class; saved as itself,
// or as an id with no class, the actor stays in it without entering it again (a rest pushed over the walk stays).
TEST_F(ActorCourse, TheFirstBehaviourGivesWayOnlyToASavedBehaviourWithAClass)
{
    int32_t iClassless = -1;
    for (int32_t i = 0; i < BEHAVIOUR_COUNT && iClassless < 0; ++i)
        if (!m_pCompanion->m_BehaviourMachine.HasPrototype(i)) iClassless = i;
    ASSERT_GE(iClassless, 0);
    struct Case
    {
        int32_t iSaved, iAfter;
    };
    for (const Case& c : {Case{BEHAVIOUR_WAIT, BEHAVIOUR_WAIT}, Case{BEHAVIOUR_DEFAULT, BEHAVIOUR_DEFAULT},
                          Case{iClassless, BEHAVIOUR_DEFAULT}}) {
        m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_CLEAR_AND_PUSH);
        ASSERT_EQ(BEHAVIOUR_DEFAULT, m_pCompanion->m_BehaviourMachine.TopId());
        m_pCompanion->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pCompanion->m_ActionMachine.Switch(ACTION_RESTING, ACTOR_SWITCH_PUSH);
        m_pCompanion->SaveGame_Behaviour = c.iSaved;
        m_pCompanion->m_BehaviourMachine.GetTop()->Update();
        EXPECT_EQ(c.iAfter, m_pCompanion->m_BehaviourMachine.TopId()) << c.iSaved;
        if (c.iAfter == BEHAVIOUR_DEFAULT) {
            EXPECT_EQ(ACTION_RESTING, m_pCompanion->m_ActionMachine.TopId()) << c.iSaved;
        }
    }
}
