// What scripts and the game ask of an actor in the actor room, beyond the table
// of misuse: each stop form and the one queue it fades, a stopped scripted
// animation's callback, placing and reading an actor that has no entity of its
// own, the entity's place, the head, the bearing to a node, the saved
// behaviour given back, and a play handed a playing stream instead of its
// definition.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoom.h"

namespace
{
class ActorOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoom = std::make_unique<VnTestActorRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
        m_pHero = m_pRoom->Hero();
        ASSERT_NE(nullptr, m_pHero);
        m_pBody = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("HeroBody:0"));
        m_pBox = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("Box:0"));
        m_pStand = VnNodeAs<VnDefAnimStreamNode>(m_pRoom->Find("HeroStand"));
        ASSERT_TRUE(m_pBody && m_pBox && m_pStand);
        m_pRoom->Frame();
        m_pRoom->Frame();
    }

    std::unique_ptr<VnTestActorRoom> m_pRoom;
    VnSgActorNode* m_pHero = nullptr;
    VnSgEntityNode* m_pBody = nullptr;
    VnSgEntityNode* m_pBox = nullptr;
    VnDefAnimStreamNode* m_pStand = nullptr;
};

void ExpectPlace(const VnVector4& v, float x, float y, float z, const char* pc)
{
    EXPECT_NEAR(x, v.x, 1e-5f) << pc;
    EXPECT_NEAR(y, v.y, 1e-5f) << pc;
    EXPECT_NEAR(z, v.z, 1e-5f) << pc;
}
} // namespace

// The three stop forms each fade out their own queue only, over the blend given (0.4 s): the scripted form the
// cut-scene queue, the base form the base queue, the facial form the facial queue. Stopping the scripted form also
// forgets the scripted animation and runs its callback, once; with no scripted animation no callback runs. Placing
// the actor cuts the scripted animation at once (no fade); so does a behaviour set by a script, which places the actor
// where it stands after asking for a fade.
TEST_F(ActorOperations, EachStopFormFadesOnlyItsOwnQueueAndAStoppedScriptRunsItsCallbackOnce)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    const uint32_t aQueues[3] = {CUTSCENE, BASE, FACIAL_EXPRESSION};
    // Every queue plays the stand; the frame starts them.
    auto playAll = [&] {
        for (uint32_t uiQueue : aQueues) pAnimator->GetQueue(uiQueue).Clear();
        m_pHero->PlayAnim(m_pStand, 1.0f, 0.0f, 0.0f);
        m_pHero->PlayAnimBase(m_pStand, 1.0f, 0.0f, 0.0f);
        m_pHero->PlayAnimFacial(m_pStand, 1.0f, 0.0f, 0.0f);
        m_pRoom->Frame();
        m_pHero->SetCallback(script.Get(), "OnAnimDone");
    };
    auto stateOf = [&](uint32_t uiQueue) {
        const VnPlayQueueEntry* p = pAnimator->GetQueue(uiQueue).GetFirst();
        return p ? p->m_uiState : 99u;
    };
    struct Case
    {
        const char* pcForm;
        std::function<void()> stop;
        uint32_t uiQueue;
        uint32_t uiState; // of the queue's entry after the stop
        float fFadeOut;
        size_t uiCallbacks; // callbacks run by the stop
    };
    const Case cases[] = {
        {"StopAnim", [&] { m_pHero->StopAnim(0.4f); }, CUTSCENE, VN_PQ_FADING_OUT, 0.4f, 1},
        {"StopAnimBase", [&] { m_pHero->StopAnimBase(0.4f); }, BASE, VN_PQ_FADING_OUT, 0.4f, 0},
        {"StopAnimFacial", [&] { m_pHero->StopAnimFacial(0.4f); }, FACIAL_EXPRESSION, VN_PQ_FADING_OUT, 0.4f, 0},
        {"PlaceAt", [&] { m_pHero->PlaceAt(m_pHero->GetEntityWorldMatrix()); }, CUTSCENE, VN_PQ_STOP, 0.0f, 1},
        {"SetBehaviour", [&] { m_pHero->SetBehaviour("wait"); }, CUTSCENE, VN_PQ_STOP, 0.0f, 1},
    };
    for (const Case& c : cases) {
        playAll();
        ASSERT_TRUE(m_pHero->m_ScriptedAnim) << c.pcForm;
        uint32_t auiBefore[3];
        for (int i = 0; i < 3; ++i) {
            auiBefore[i] = stateOf(aQueues[i]);
            ASSERT_NE(VN_PQ_FADING_OUT, auiBefore[i]) << c.pcForm << " " << aQueues[i];
            ASSERT_NE(VN_PQ_STOP, auiBefore[i]) << c.pcForm << " " << aQueues[i];
        }
        calls.clear();
        c.stop();
        for (int i = 0; i < 3; ++i) {
            if (aQueues[i] != c.uiQueue) {
                EXPECT_EQ(auiBefore[i], stateOf(aQueues[i])) << c.pcForm << " touched queue " << aQueues[i];
                continue;
            }
            EXPECT_EQ(c.uiState, stateOf(c.uiQueue)) << c.pcForm;
            if (c.fFadeOut > 0.0f) {
                EXPECT_EQ(c.fFadeOut, pAnimator->GetQueue(c.uiQueue).GetFirst()->m_fFadeOut) << c.pcForm;
            }
        }
        EXPECT_EQ(c.uiCallbacks, calls.size()) << c.pcForm;
        if (c.uiCallbacks) {
            EXPECT_FALSE(m_pHero->m_ScriptedAnim) << c.pcForm;
            EXPECT_EQ("Hero:0 OnAnimDone", calls[0]) << c.pcForm;
        } else {
            EXPECT_TRUE(m_pHero->m_ScriptedAnim) << c.pcForm;
        }
    }
    // A stop with no blend is no misuse.
    auto& errors = m_pRoom->m_services.m_errors;
    errors.clear();
    playAll();
    m_pHero->StopAnim(0.0f);
    m_pHero->StopAnimBase(0.0f);
    m_pHero->StopAnimFacial(0.0f);
    EXPECT_TRUE(errors.empty());
    for (uint32_t uiQueue : aQueues) EXPECT_EQ(VN_PQ_FADING_OUT, stateOf(uiQueue)) << uiQueue;
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    // With the scripted animation gone, a stop runs no callback (the one set is kept for the next play's end).
    playAll();
    m_pHero->m_ScriptedAnim.Release();
    calls.clear();
    m_pHero->StopAnim(0.4f);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(VN_PQ_FADING_OUT, stateOf(CUTSCENE));
}

// A play handed a playing stream in place of a definition takes the stream's definition for its length: the stand's
// 1 s when it does not loop, none (-1) when it does.
TEST_F(ActorOperations, APlayHandedAPlayingStreamTakesItsDefinitionsLength)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    const uint32_t uiFlags = m_pStand->m_uiFlags;
    VnPlayQueue& queue = pAnimator->GetQueue(BASE);
    for (const auto& [bLooped, fDuration] : {std::pair{false, 1.0f}, {true, -1.0f}}) {
        m_pStand->m_uiFlags = bLooped ? (uiFlags | 1u) : (uiFlags & ~1u);
        queue.Clear();
        m_pHero->PlayAnimBase(m_pStand, 1.0f, 0.0f, 0.25f);
        ASSERT_NE(nullptr, queue.GetFirst());
        VnTNodeRef<VnSgNode> stream = queue.GetFirst()->m_node;
        ASSERT_NE(nullptr, VnNodeAs<VnSgAnimStreamNode>(stream.Get()));
        queue.Clear();
        m_pHero->PlayAnimBase(stream.Get(), 1.0f, 0.0f, 0.25f);
        ASSERT_NE(nullptr, queue.GetFirst()) << bLooped;
        EXPECT_EQ(fDuration, queue.GetFirst()->m_fDuration) << bLooped;
    }
    m_pStand->m_uiFlags = uiFlags;
}

// An actor with no entity of its own (no definition binds one) is placed through the nearest entity above it: the
// box takes the world matrix given, and the actor's transform is the box. Under a plain node its transform is the
// nearest transform further up; with no entity above, placing is refused (null) and nothing moves; alone it has no
// transform.
TEST_F(ActorOperations, AnActorWithoutAnEntityIsPlacedAndReadThroughTheNodesAboveIt)
{
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    EXPECT_EQ(nullptr, bare->GetTransform());
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    world.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    world.vTran = VnVector4(3.0f, 0.5f, -2.0f, 1.0f);
    EXPECT_EQ(nullptr, bare->PlaceAt(world));
    m_pBox->AddChild(bare.Get());
    ASSERT_EQ(nullptr, bare->GetEntityTransform());
    EXPECT_EQ(m_pBox, bare->GetTransform());
    const VnMatrix44* pPlaced = bare->PlaceAt(world);
    EXPECT_EQ(m_pBox->GetLocalMatrix(), pPlaced);
    ExpectPlace(m_pBox->GetLocalMatrix()->vTran, 3.0f, 0.5f, -2.0f, "box placed");
    ExpectPlace(m_pBox->GetLocalMatrix()->vRowZ, 1.0f, 0.0f, 0.0f, "box turned");
    bare->Unlink(1, 1);
    // Below a plain node below the box: the box is still the nearest transform.
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    m_pBox->AddChild(plain.Get());
    plain->AddChild(bare.Get());
    EXPECT_EQ(m_pBox, bare->GetTransform());
    bare->Unlink(1, 1);
    // Below a plain transform that is no entity, under a plain node: the transform, and no place to set.
    VnTNodeRef<VnSgNode> top(new VnSgNode());
    VnTNodeRef<VnSgTransformNode> joint(new VnSgTransformNode());
    top->AddChild(joint.Get());
    VnTNodeRef<VnSgNode> between(new VnSgNode());
    joint->AddChild(between.Get());
    between->AddChild(bare.Get());
    EXPECT_EQ(joint.Get(), bare->GetTransform());
    const VnMatrix44 before = *joint->GetLocalMatrix();
    EXPECT_EQ(nullptr, bare->PlaceAt(world));
    EXPECT_EQ(before.vTran.x, joint->GetLocalMatrix()->vTran.x);
    bare->Unlink(1, 1);
}

// The entity's place is set without its turn; the head is the head channel's world matrix, or the entity's when the
// figure has no head; the bearing to a node is the bearing to its place (at (2, 0, 3) facing +z, (4, 1, 5) lies 45
// degrees right); the behaviour saved for the game is given back.
TEST_F(ActorOperations, TheEntitysPlaceTheHeadTheBearingToANodeAndTheSavedBehaviour)
{
    VnMatrix44 place = VnMatrix44::MakeIdentity();
    place.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    place.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    m_pHero->SetEntityPosition(VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    ExpectPlace(m_pBody->GetLocalMatrix()->vTran, 1.0f, 2.0f, 3.0f, "moved");
    ExpectPlace(m_pBody->GetLocalMatrix()->vRowZ, 1.0f, 0.0f, 0.0f, "still turned");
    ExpectPlace(m_pBody->GetLocalMatrix()->vRowX, 0.0f, 0.0f, -1.0f, "still turned, x");

    place = VnMatrix44::MakeIdentity();
    place.vTran = VnVector4(2.0f, 0.0f, 3.0f, 1.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    m_pRoom->Frame();
    VnTNodeRef<VnSgTransformNode> point(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) point->GetWorldMatrixForWrite(b).SetTranslation(4.0f, 1.0f, 5.0f);
    EXPECT_NEAR(45.0f, m_pHero->GetBearingToNode(point.Get()), 1e-4f);

    ASSERT_EQ(2, m_pHero->m_iHeadChannel);
    VnMatrix44 head;
    m_pHero->GetHeadMatrix(head);
    const VnMatrix44 channel = m_pHero->GetChannelWorldMatrix(2), entity = m_pHero->GetEntityWorldMatrix();
    ASSERT_NE(channel.vTran.y, entity.vTran.y); // the head stands above the feet
    ExpectPlace(head.vTran, channel.vTran.x, channel.vTran.y, channel.vTran.z, "head");
    m_pHero->m_iHeadChannel = -1;
    m_pHero->GetHeadMatrix(head);
    ExpectPlace(head.vTran, entity.vTran.x, entity.vTran.y, entity.vTran.z, "no head");
    m_pHero->m_iHeadChannel = 2;

    for (int32_t iSaved : {BEHAVIOUR_GUARD, BEHAVIOUR_PATROL, BEHAVIOUR_WAIT}) {
        m_pHero->SaveGame_Behaviour = iSaved;
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->RevertToSavedBehaviour();
        EXPECT_EQ(iSaved, m_pHero->m_BehaviourMachine.TopId());
    }
}

// Dying keeps the cause named (any case) among beam, electric, venom and explosion, anything else (or none) as
// "other", and pushes the dead behaviour over the player's control.
TEST_F(ActorOperations, DyingKeepsItsCauseAndEndsUnderTheDeadBehaviour)
{
    const std::pair<const char*, uint32_t> causes[] = {
        {"beam", ACTOR_DEATH_BEAM},           {"ELECTRIC", ACTOR_DEATH_ELECTRIC}, {"Venom", ACTOR_DEATH_VENOM},
        {"explosion", ACTOR_DEATH_EXPLOSION}, {"fall", ACTOR_DEATH_OTHER},        {nullptr, ACTOR_DEATH_OTHER}};
    for (const auto& [pcCause, uiCause] : causes) {
        const char* pcRow = pcCause ? pcCause : "(none)";
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pHero->m_uiDeathCause = 99;
        m_pHero->Die(pcCause);
        EXPECT_EQ(uiCause, m_pHero->m_uiDeathCause) << pcRow;
        EXPECT_EQ(BEHAVIOUR_DEAD, m_pHero->m_BehaviourMachine.TopId()) << pcRow;
        ASSERT_NE(nullptr, m_pHero->m_BehaviourMachine.GetTop()->m_pNext) << pcRow;
        EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.GetTop()->m_pNext->GetId()) << pcRow;
        EXPECT_EQ(ACTOR_REQUEST_NONE, m_pHero->m_BehaviourMachine.GetPendingKind()) << pcRow;
    }
}

// A behaviour set by a script stops the actor where it stands: no speed, no target speed, facing the way its entity
// faces; a move along a direction drops the direction's height (3, 4, 0) becomes +x at the speed given, moved by
// speed rather than by the animation; a speed that is not a number is refused and changes nothing.
TEST_F(ActorOperations, ASetBehaviourStopsTheActorAndAMoveAlongADirectionKeepsItLevel)
{
    m_pHero->MoveInDirection(VnVector4(3.0f, 4.0f, 0.0f, 0.0f), 2.5f);
    ExpectPlace(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "facing");
    ExpectPlace(m_pHero->Movement().GetMoveDirection(), 1.0f, 0.0f, 0.0f, "moving");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0u, m_pHero->GetAnimMotion());
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), std::numeric_limits<float>::quiet_NaN());
    ExpectPlace(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "refused: facing");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());

    m_pHero->Movement().SetTargetSpeed(3.0f);
    m_pHero->Movement().SetSpeed(3.0f, 1.0f);
    const VnVector4 at = m_pBody->GetWorldMatrix(0).vTran;
    const VnVector4 forward = m_pHero->GetForward();
    m_pHero->SetBehaviour("guard");
    EXPECT_EQ(0.0f, m_pHero->Movement().GetCurrentSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetSpeedSpring().m_fVelocity);
    ExpectPlace(m_pHero->Movement().GetFacing(), forward.x, forward.y, forward.z, "stopped: facing");
    ExpectPlace(m_pBody->GetWorldMatrix(0).vTran, at.x, at.y, at.z, "stopped: where it stood");
}

// The player's words on entering and leaving a stealth area (a one-in-two draw: forty tries) are said only while the
// game lets dialogue be said: with dialogue off, or held by the game, nothing is said.
TEST_F(ActorOperations, TheStealthAreasWordsWaitForDialogueToBeOn)
{
    VnTNodeRef<VnSgNode> dialogue(new VnSgNode());
    dialogue->SetTag("lua_dialogue");
    m_pHero->AddChild(dialogue.Get());
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    auto& services = m_pRoom->m_services;
    struct Case
    {
        bool bEnabled, bBlocked, bSaid;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        services.m_bDialogue = c.bEnabled;
        services.m_bDialogueBlocked = c.bBlocked;
        for (const auto& [bEnter, pcEvent] : {std::pair{true, "EnteringStealth"}, {false, "ExitingStealth"}}) {
            services.m_scriptCalls.clear();
            for (int i = 0; i < 40 && services.m_scriptCalls.empty(); ++i) {
                m_pHero->AI().SetStealthArea(bEnter ? 0 : 1);
                if (bEnter)
                    m_pHero->EnterStealth();
                else
                    m_pHero->ExitStealth();
                ASSERT_EQ(bEnter ? 1u : 0u, m_pHero->AI().StealthArea());
            }
            const std::vector<std::string> said = {std::string("Hero:0 ") + pcEvent};
            EXPECT_EQ(c.bSaid ? said : std::vector<std::string>{}, services.m_scriptCalls)
                << pcEvent << " " << c.bEnabled << " " << c.bBlocked;
        }
    }
    services.m_bDialogue = true;
    services.m_bDialogueBlocked = false;
}

// A foe's patrol pause: a pause of 0 or more is taken without a word; a negative one is refused with the actor's name.
TEST_F(ActorOperations, AFoesPatrolPauseMustNotBeNegative)
{
    auto& errors = m_pRoom->m_services.m_errors;
    int iController = 0;
    m_pHero->SetFoeController(&iController);
    for (const float f : {0.0f, 2.0f}) {
        errors.clear();
        m_pHero->SetPatrolPauseTime(f);
        EXPECT_TRUE(errors.empty()) << f;
    }
    errors.clear();
    m_pHero->SetPatrolPauseTime(-0.5f);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("SetPatrolPauseTime error, negative patrol pause time -0.500000 (Hero:0)\n", errors[0]);
    m_pHero->SetFoeController(nullptr);
}
