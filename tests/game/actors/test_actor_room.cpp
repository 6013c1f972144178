// The actor room of Data/Prototype/Actors: the hero actor bound to its figure
// (entity, rig channels, controller and its "_Move" state, its own camera),
// its head turned toward a point and the head channel's matrix checked against
// the rotation worked by hand, the focus prompt within the box's reach and
// gone beyond it, the cut-scene messages, what scripts ask of the actor (the stop forms, placing, dying, moves,
// the stealth area's words), and records and calls that are bad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnActorVisibility.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/engine/VnTestCountingTriggers.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
class ActorRoom : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pBody = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("HeroBody:0"));
        m_pBox = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("Box:0"));
        ASSERT_TRUE(m_pBody && m_pBox);
        // Frames bring the world matrices up to date in both buffers.
        m_pRoom->Frame();
        m_pRoom->Frame();
    }
    void TearDown() override { m_pRoom.reset(); }

    // Entities below the figure: a joint that draws nothing, a hand under it and a ring under the hand.
    struct FigureTree
    {
        VnTNodeRef<VnSgTransformNode> joint;
        VnTNodeRef<VnSgEntityNode> hand, ring;
    };
    FigureTree GrowFigureTree()
    {
        FigureTree tree{VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode()),
                        VnTNodeRef<VnSgEntityNode>(new VnSgEntityNode()),
                        VnTNodeRef<VnSgEntityNode>(new VnSgEntityNode())};
        m_pBody->AddChild(tree.joint.Get());
        tree.joint->AddChild(tree.hand.Get());
        tree.hand->AddChild(tree.ring.Get());
        return tree;
    }

    // The node "Kiri_Fade" that the fades trigger, held where a search by name finds it; null when it cannot be.
    static VnTNodeRef<VnTestCountingTriggers<VnSgNode>> AddFadeCue()
    {
        VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue(new VnTestCountingTriggers<VnSgNode>());
        cue->SetName("Kiri_Fade");
        VnManagerBase* pHolder = VnApplicationBase::GetInstance()->GetFirstManager();
        if (!pHolder || pHolder->AddSgNode(cue.Get()) != 1) cue.Release();
        return cue;
    }

    VnSgEntityNode* m_pBody = nullptr;
    VnSgEntityNode* m_pBox = nullptr;
};

void ExpectRow(const VnVector4& row, float x, float y, float z, const char* pcRow)
{
    EXPECT_NEAR(x, row.x, 2e-4f) << pcRow;
    EXPECT_NEAR(y, row.y, 2e-4f) << pcRow;
    EXPECT_NEAR(z, row.z, 2e-4f) << pcRow;
}
} // namespace

// An actor's start: resting goes on its action stack first, then the default behaviour, whose entry puts moving over
// resting; in the first frame the default behaviour gives way to the saved one (the hero's: WAIT), which finds
// moving on top and keeps the stack.
TEST_F(ActorRoom, RightAfterStartTheActorMovesOverRestingUnderTheDefaultBehaviour)
{
    m_pHero->m_BehaviourMachine.UnwindAll();
    m_pHero->m_ActionMachine.UnwindAll();
    m_pHero->SetAnimMotion(0); // as a ledge move or a scripted move leaves it
    ASSERT_EQ(1, m_pHero->OnInit());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion()); // a start moves by the animation again
    auto stacks = [this] {
        std::string text;
        for (ActorStateMachine* pMachine : {&m_pHero->m_ActionMachine, &m_pHero->m_BehaviourMachine}) {
            for (VnActorStateBase* p = pMachine->GetTop(); p; p = p->m_pNext) text += std::to_string(p->GetId()) + " ";
            text += "/ ";
        }
        return text;
    };
    // Action ids: MOVING 1, RESTING 0; behaviour ids: DEFAULT 1, WAIT 10.
    EXPECT_EQ("1 0 / 1 / ", stacks());
    m_pRoom->Frame();
    EXPECT_EQ("1 0 / 10 / ", stacks());
}

TEST_F(ActorRoom, TheHeroIsBoundToItsFigure)
{
    EXPECT_EQ(m_pBody, m_pHero->m_Entity.Get());
    ASSERT_EQ(1u, m_pHero->Visibility().GetEntityCount());
    EXPECT_EQ(m_pBody, m_pHero->Visibility().GetEntity(0));
    // Rig channels: root 0, neck 1, head 2; the figure has no torso.
    EXPECT_EQ(2, m_pHero->m_iHeadChannel);
    EXPECT_EQ(1, m_pHero->m_iNeckChannel);
    EXPECT_EQ(-1, m_pHero->m_iTorsoChannel);
    EXPECT_EQ(m_pRoom->Find("HeroController:0"), m_pHero->m_AnimController.Get());
    EXPECT_EQ(1, m_pHero->m_iMoveStateIndex); // "Hero_Move", the second state
    auto* pCamera = VnNodeAs<VnSgNode>(m_pHero->m_ActorCamera.Get());
    ASSERT_NE(nullptr, pCamera);
    EXPECT_STREQ("Hero:0_ActorCameraNode", pCamera->GetName());
    EXPECT_EQ(m_pHero, pCamera->GetParent());
    // Its own camera: a 60 by 60 degree perspective view from 1 m to 2.5 m, 0.857 m up and a metre behind the actor.
    auto* pCameraDef = VnNodeAs<VnDefCameraNode>(pCamera->GetDefinition());
    ASSERT_NE(nullptr, pCameraDef);
    EXPECT_EQ(60.0f, pCameraDef->m_fHorizFov);
    EXPECT_EQ(60.0f, pCameraDef->m_fVertFov);
    EXPECT_EQ(1.0f, pCameraDef->m_fNearZ);
    EXPECT_EQ(2.5f, pCameraDef->m_fFarZ);
    EXPECT_EQ(1u, pCameraDef->m_uiPerspective);
    EXPECT_EQ(m_pHero->GetDefinition(), pCameraDef->GetParent()); // kept with the actor's definition
    ExpectRow(pCameraDef->GetLocalMatrix()->vTran, 0.0f, 0.857f, -1.0f, "own camera");
    // The machines after loading: moving, and the default behaviour, which in
    // its first frame became the saved behaviour (WAIT); the hero is the player.
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(m_pHero, m_pRoom->m_services.GetPlayerActor());
    EXPECT_EQ(m_pHero, m_pRoom->m_services.GetControlledActor());
    // Facing the entity's +Z; with no navigation mesh neither gravity nor sticking to the floor.
    ExpectRow(m_pHero->Movement().GetFacing(), 0.0f, 0.0f, 1.0f, "facing");
    EXPECT_EQ(0u, m_pHero->GetGravity());
    EXPECT_EQ(0u, m_pHero->GetStickToFloor());
    EXPECT_EQ(0u, m_pHero->m_Physics.PhysicsCollision);
    // The game manager owns the actor: the script host's "GetActor" finds it in its instance list.
    VnManagerBase* pGame = m_pRoom->World().App().FindManagerByName("VnAdventureGameManager");
    ASSERT_NE(nullptr, pGame);
    bool bListed = false;
    for (VnNodeBase* p = pGame->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) bListed = bListed || p == m_pHero;
    EXPECT_TRUE(bListed);
    // Binding again makes no second camera and finds the same controller.
    VnNodeBase* pFirstCamera = m_pHero->m_ActorCamera.Get();
    m_pHero->BindSceneNodes();
    EXPECT_EQ(pFirstCamera, m_pHero->m_ActorCamera.Get());
    EXPECT_EQ(m_pRoom->Find("HeroController:0"), m_pHero->m_AnimController.Get());
}

// Teetering on an edge stops the walk's depth and its root motion for the teeter's animation; when it ends (here at
// once: the figure has no "_TeeterOnEdge") the root motion is as it was before, and the walk is back on top.
TEST_F(ActorRoom, TeeteringOnAnEdgeGivesTheRootMotionBackAsItWas)
{
    for (uint32_t uiMotion : {1u, 0u}) {
        m_pHero->m_ActionMachine.UnwindAll();
        m_pHero->m_ActionMachine.Push(ACTION_MOVING);
        m_pHero->SetAnimMotion(uiMotion);
        m_pHero->Movement().SetAnimDepth(0.6f);
        m_pHero->m_ActionMachine.Switch(ACTION_WOBBLE_FRONT, ACTOR_SWITCH_PUSH);
        EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId()) << uiMotion;
        EXPECT_EQ(uiMotion, m_pHero->GetAnimMotion());
        EXPECT_EQ(0.0f, m_pHero->Movement().GetAnimDepth()) << uiMotion;
    }
}

// A level's load shows an actor as faded as its saved invisibility says: visibility 0.1 + 0.9 (cos(pi i) + 1) / 2,
// so fully visible at 0, half way (0.55) at 0.5 and at its faintest (0.1) at 1.
TEST_F(ActorRoom, AfterLoadingTheVisibilityFollowsTheSavedInvisibility)
{
    for (const auto& [fInvisibility, fVisibility] : {std::pair{0.0f, 1.0f}, {0.5f, 0.55f}, {1.0f, 0.1f}}) {
        m_pHero->Visibility().SetInvisibility(fInvisibility);
        m_pHero->Visibility().SetVisibility(-1.0f);
        m_pHero->OnPostLoad();
        EXPECT_NEAR(fVisibility, m_pHero->Visibility().GetVisibility(), 1e-6f) << fInvisibility;
    }
}

TEST_F(ActorRoom, TheHeadTurnsTowardAPointWithinTheNecksCone)
{
    // The head stands at (0, 1.7, 0) looking along +Z. The point (1, 1.7, 1) is
    // 45 degrees to the left of the head, level with it: more than the neck's
    // 35-degree cone, so the look turns 35 degrees about +Y. Its direction is
    // f = (sin 35, 0, cos 35) = (0.573576, 0, 0.819152); the head's rows are
    // Z = f, X = (0, 1, 0.00001) x f = (0.819152, 0.0000057, -0.573576) and
    // Y = f x X = (-0.0000047, 1, 0.0000033). The weight reaches 1 after one
    // second (HeadIKReactTime); five seconds let the spring settle on the point.
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(1.0f, 1.7f, 1.0f);
    m_pHero->AI().SetFocus(point.Get());
    point->SetBaseFlagBits(VN_BF_ENABLED);
    for (int i = 0; i < 150; ++i) m_pRoom->Frame();
    EXPECT_FLOAT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 1.0f, 1.7f, 1.0f, "spring");
    auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(m_pRoom->Find("HeroRig:0"));
    ASSERT_NE(nullptr, pAnimator);
    EXPECT_FLOAT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    EXPECT_FLOAT_EQ(0.0f, pAnimator->GetOverride(2).m_fTranslationWeight);
    // The head channel as the animator drew it this frame.
    const VnMatrix44 head = m_pHero->GetChannelWorldMatrix(2);
    ExpectRow(head.vRowZ, 0.573576f, 0.0f, 0.819152f, "Z");
    ExpectRow(head.vRowX, 0.819152f, 0.0f, -0.573576f, "X");
    ExpectRow(head.vRowY, 0.0f, 1.0f, 0.0f, "Y");
    ExpectRow(head.vTran, 0.0f, 1.7f, 0.0f, "position");
}

// In stealth the head keeps still: the look-at lets go of the head channel whatever the focus, and takes it again
// once the stealth is over.
TEST_F(ActorRoom, InStealthTheHeadLetsGoOfWhatItLooksAt)
{
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(1.0f, 1.7f, 1.0f);
    m_pHero->AI().SetFocus(point.Get());
    point->SetBaseFlagBits(VN_BF_ENABLED);
    auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(m_pRoom->Find("HeroRig:0"));
    ASSERT_NE(nullptr, pAnimator);
    for (int i = 0; i < 40; ++i) m_pRoom->Frame();
    ASSERT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    m_pHero->AI().SetStealth(1);
    m_pRoom->Frame();
    EXPECT_EQ(0.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    ExpectRow(m_pHero->GetChannelWorldMatrix(2).vRowZ, 0.0f, 0.0f, 1.0f, "in stealth");
    m_pHero->AI().SetStealth(0);
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
}

TEST_F(ActorRoom, TheNecksConeNarrowsAsTheLookGoesDown)
{
    // The head at the origin, the neck along +Z, a 35-degree cone; the look point 1 m ahead and y up. 45 degrees up
    // the cone holds: the look turns 35 degrees up. 45 degrees down (the look's y -0.7071) the cone is
    // 35 (1 - 0.7071) = 10.2513 degrees. 5.71 degrees down is within the narrowed cone (31.5 degrees): unchanged.
    // A third of a metre to either side (18.43 degrees, level) is within the cone: (+-1, 0, 3) / sqrt 10.
    // Straight behind (level) the look turns about +Y as far as the cone lets it: (sin 35, 0, cos 35).
    struct Case
    {
        const char* pcWhat;
        float fPointX, fPointY;
        float fX, fY, fZ; // the look direction
        float fPointZ = 1.0f;
    };
    const Case cases[] = {{"45 up", 0.0f, 1.0f, 0.0f, 0.573576f, 0.819152f},
                          {"45 down", 0.0f, -1.0f, 0.0f, -0.177965f, 0.984037f},
                          {"5.71 down", 0.0f, -0.1f, 0.0f, -0.099504f, 0.995037f},
                          {"18.43 to +x", 1.0f / 3.0f, 0.0f, 0.316228f, 0.0f, 0.948683f},
                          {"18.43 to -x", -1.0f / 3.0f, 0.0f, -0.316228f, 0.0f, 0.948683f},
                          {"straight behind", 0.0f, 0.0f, 0.573576f, 0.0f, 0.819152f, -1.0f}};
    const VnMatrix44 neck = VnMatrix44::MakeIdentity();
    for (const Case& c : cases) {
        m_pHero->Perception().SetLookAtPoint(VnVector4(c.fPointX, c.fPointY, c.fPointZ, 0.0f));
        const VnVector4 look =
            m_pHero->Perception().ComputeLookDirection(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), neck, 35.0f * 0.017453292f);
        ExpectRow(look, c.fX, c.fY, c.fZ, c.pcWhat);
    }
}

// With nothing to look at, the look goes a metre straight ahead of the head, along the head's own facing, not the
// body's. One look-at step of 1 s (longer than the spring's critically damped step, 1 / (2 sqrt 66) s) moves the
// look point a quarter of the way to its goal, whatever the spring's speed: from (0, 1.7, 0) at the head toward
// (0, 1.7, 1) ahead it reaches (0, 1.7, 0.25). The head turned 35 degrees to +x by a look at (1, 1.7, 1) (the body
// still facing +Z) has its goal at (sin 35, 1.7, cos 35) = (0.573576, 1.7, 0.819152): a quarter of the way is
// (0.143394, 1.7, 0.204788).
TEST_F(ActorRoom, WithNothingToLookAtTheLookGoesStraightAheadOfTheHeadAsItIsTurned)
{
    struct Case
    {
        const char* pcWhat;
        float fFocusX; // the head is first turned toward (fFocusX, 1.7, 1)
        float fX, fY, fZ;
    };
    const Case cases[] = {{"facing as the body", 0.0f, 0.0f, 1.7f, 0.25f},
                          {"turned 35 degrees", 1.0f, 0.143394f, 1.7f, 0.204788f}};
    for (const Case& c : cases) {
        VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(c.fFocusX, 1.7f, 1.0f);
        point->SetBaseFlagBits(VN_BF_ENABLED);
        m_pHero->AI().SetFocus(point.Get());
        for (int i = 0; i < 150; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), c.fFocusX, 1.7f, 1.0f, c.pcWhat);
        m_pHero->AI().ClearFocus();
        m_pHero->Perception().SetFocus(nullptr, nullptr);
        ExpectRow(m_pHero->GetChannelWorldMatrix(2).vTran, 0.0f, 1.7f, 0.0f, c.pcWhat);
        m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 0.0f, 0.0f));
        m_pHero->Perception().UpdateLookAt(1.0f);
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), c.fX, c.fY, c.fZ, c.pcWhat);
    }
    // The spring takes the strength the actor is given: at 250 its step is cut at 1 / (2 sqrt 250) = 0.0316 s, so a
    // frame of 1/30 s moves the quarter too (at the class's 66, whose cut is 0.0615 s, the frame would move less).
    VnXmlDocument document;
    VnAttribute& element = *document.GetRoot().AddElement("A");
    element.AddElement(m_pHero->GetTypeRecord()->GetName())->AddElement("HeadIKLookAtStrength")->SetValueText("250");
    m_pHero->ReadAttributes(&element);
    ASSERT_EQ(250.0f, m_pHero->Perception().GetLookAtStrength());
    m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 0.0f, 0.0f));
    m_pHero->Perception().UpdateLookAt(1.0f / 30.0f);
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.143394f, 1.7f, 0.204788f, "strength 250");
}

TEST_F(ActorRoom, TheLookAtWeightFollowsTheAngleOfTheTarget)
{
    // Frames of 1/30 s, react time 1 s: each frame moves the weight by 1/30.
    struct Case
    {
        const char* pcName;
        float x, z; // the target, level with the head
        int iFrames;
        float fWeight;
    };
    const Case cases[] = {
        {"80 degrees to the side: fades in", std::sin(80.0f * 0.017453292f), std::cos(80.0f * 0.017453292f), 15, 0.5f},
        {"90 degrees to the side: stays out", 1.0f, 0.0f, 15, 0.0f},
        // 3 m away and 1.7 m up from the feet: the way to it, (2.99269, 1.7, 0.20927) / 3.4482, is 86.5 degrees off
        // the facing, past the 85 that turn the head away (its length taken as 1 it would be 77.9).
        {"86 degrees to the side 3 m away: stays out", 3.0f * std::sin(86.0f * 0.017453292f),
         3.0f * std::cos(86.0f * 0.017453292f), 15, 0.0f},
        {"straight ahead: full after 30 frames", 0.0f, 2.0f, 45, 1.0f},
    };
    for (const Case& c : cases) {
        m_pHero->Perception().SetLookAtWeight(0.0f);
        VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(c.x, 1.7f, c.z);
        point->SetBaseFlagBits(VN_BF_ENABLED);
        m_pHero->AI().SetFocus(point.Get());
        for (int i = 0; i < c.iFrames; ++i) m_pRoom->Frame();
        EXPECT_NEAR(c.fWeight, m_pHero->Perception().GetLookAtWeight(), 1e-5f) << c.pcName;
        m_pHero->AI().ClearFocus();
    }
    // A react time of 0 turns the head fully in one frame.
    m_pHero->Perception().SetLookAtReactTime(0.0f);
    m_pHero->Perception().SetLookAtWeight(0.0f);
    VnTNodeRef<VnSgTransformNode> ahead = VnTestPointNode(0.0f, 1.7f, 2.0f);
    ahead->SetBaseFlagBits(VN_BF_ENABLED);
    m_pHero->AI().SetFocus(ahead.Get());
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    // The head's override carries the weight times the blend multiplier: at 0.5 never more than half.
    ASSERT_NE(nullptr, m_pHero->GetAnimator());
    const auto uiHead = static_cast<uint32_t>(m_pHero->m_iHeadChannel);
    for (float fMultiplier : {1.0f, 0.5f}) {
        m_pHero->Perception().SetLookAtBlend(fMultiplier);
        m_pRoom->Frame();
        EXPECT_EQ(fMultiplier, m_pHero->GetAnimator()->GetOverride(uiHead).m_fRotationWeight) << fMultiplier;
    }
    m_pHero->AI().ClearFocus();
}

// Looking at an entity, the head's look point springs toward the entity's centre; an entity behind the head is not
// looked at: the look goes to the point a metre straight ahead of the head, at its height. The box stands at (0, 1.2)
// on the floor plan, below the head (1.7 m up). From (1, 0.2) it is ahead to the left and below: the point moves
// left and down toward it. From (1, 3) it is behind: the point settles at (1, 1.7, 4).
TEST_F(ActorRoom, AnEntityBehindTheHeadIsNotLookedAt)
{
    ASSERT_NE(-1, m_pHero->m_iHeadChannel);
    for (float fHeroZ : {0.2f, 3.0f}) {
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        place.SetTranslation(1.0f, 0.0f, fHeroZ);
        ASSERT_NE(nullptr, m_pHero->PlaceAt(place)) << fHeroZ;
        m_pHero->AI().SetFocus(m_pBox);
        for (int i = 0; i < 90; ++i) m_pRoom->Frame();
        const VnVector4 p = m_pHero->Perception().GetLookAtPoint();
        if (fHeroZ < 1.2f) {
            EXPECT_LT(p.x, 0.8f);
            EXPECT_LT(p.y, 1.4f);
        } else {
            EXPECT_NEAR(1.0f, p.x, 0.01f);
            EXPECT_NEAR(1.7f, p.y, 0.01f);
            EXPECT_NEAR(4.0f, p.z, 0.01f);
        }
        m_pHero->AI().ClearFocus();
    }
}

TEST_F(ActorRoom, TheBoxsPromptShowsWithinReachAndGoesBeyondIt)
{
    // The level's interactables offer the box while the hero stands within 1.5 m
    // of it; its focus point is its centre, its glow blue at strength 0.8.
    VnTestActorServices::Interactable box;
    box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
    box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
    box.iType = 1; // EXAMINE
    m_pRoom->m_services.m_interactables[m_pBox] = box;
    auto offer = [&]() {
        m_pHero->Perception().ClearInteractCandidates();
        const VnVector4 hero = m_pHero->GetEntityWorldMatrix().vTran;
        const float dx = hero.x - 0.0f, dz = hero.z - 1.2f;
        if (dx * dx + dz * dz <= 1.5f * 1.5f) m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox);
        m_pHero->Perception().PickInteractFocus();
    };
    offer(); // the hero at the origin: 1.2 m away
    EXPECT_EQ(m_pBox, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(m_pBox, m_pHero->Perception().GetFocusEntity());
    ExpectRow(m_pHero->Perception().GetFocusPoint(), 0.0f, 0.5f, 1.2f, "focus point");
    EXPECT_TRUE(m_pRoom->m_services.m_bPromptShown);
    EXPECT_EQ(1, m_pRoom->m_services.m_iInteractType);
    EXPECT_EQ(0x1u, m_pRoom->m_services.m_uiHudFlags);
    EXPECT_EQ(1u, m_pBox->m_Colours.EnableGlow);
    EXPECT_FLOAT_EQ(0.8f, m_pBox->m_Colours.GlowColourAdd.w);

    // Placed 2 m behind the origin, the hero is 3.2 m from the box: beyond reach.
    VnMatrix44 away = VnMatrix44::MakeIdentity();
    away.SetTranslation(0.0f, 0.0f, -2.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(away));
    offer();
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_FALSE(m_pRoom->m_services.m_bPromptShown);
    EXPECT_EQ(0u, m_pRoom->m_services.m_uiHudFlags);
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
    ExpectRow(m_pHero->Perception().GetFocusPoint(), 0.0f, 0.0f, 0.0f, "cleared");

    // Back at the edge of reach (1.5 m exactly): offered again.
    away.SetTranslation(0.0f, 0.0f, -0.3f);
    m_pHero->PlaceAt(away);
    offer();
    EXPECT_EQ(m_pBox, m_pHero->Perception().GetFocusInteractable());
    EXPECT_TRUE(m_pRoom->m_services.m_bPromptShown);
}

// Of the candidates the focus is the one whose focus point lies most nearly along the view, seen from where the view
// camera stands. The box's point (0, 0.5, 1.2) and the crate's (-3, 0.5, 4): from (0, 1, -4) looking along +Z the box
// is 5.73 degrees off the view (cosine 0.9954) and the crate 20.9 (0.934); from (-3, 1, 0) the box is 68.5 degrees off
// (0.367) and the crate 7.1 (0.992).
TEST_F(ActorRoom, TheFocusIsTheCandidateMostNearlyAlongTheViewFromWhereItStands)
{
    VnTestCameraEye view;
    VnCameraServices* pPrevious = VnSeams::SetCameras(&view);
    VnTestActorServices& services = m_pRoom->m_services;
    VnTNodeRef<VnSgEntityNode> crate(new VnSgEntityNode());
    VnTestActorServices::Interactable box, item;
    box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
    box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
    item.focusPoint = VnVector4(-3.0f, 0.5f, 4.0f, 0.0f);
    item.colour = VnVector4(1.0f, 0.0f, 0.0f, 0.8f);
    services.m_interactables[m_pBox] = box;
    services.m_interactables[crate.Get()] = item;
    for (const auto& [fX, fZ, pExpected] : {std::tuple{0.0f, -4.0f, static_cast<VnNodeBase*>(m_pBox)},
                                            {-3.0f, 0.0f, static_cast<VnNodeBase*>(crate.Get())}}) {
        for (uint32_t b = 0; b < 2; ++b) view.m_camera->GetWorldMatrixForWrite(b).SetTranslation(fX, 1.0f, fZ);
        m_pHero->Perception().ClearInteractCandidates();
        m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox);
        m_pHero->Perception().AddInteractCandidate(crate.Get(), crate.Get());
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(pExpected, m_pHero->Perception().GetFocusInteractable()) << fX;
        m_pHero->Perception().ClearInteractableFocus();
    }
    VnSeams::SetCameras(pPrevious);
}

// The player's focus belongs to the player's control: when the hero is handed to another behaviour (a wait, a cut
// scene) the box loses its glow and the prompt goes.
TEST_F(ActorRoom, LeavingThePlayersControlLetsTheFocusGo)
{
    VnTestActorServices::Interactable box;
    box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
    box.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
    m_pRoom->m_services.m_interactables[m_pBox] = box;
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId());
    m_pHero->Perception().ClearInteractCandidates();
    m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox); // 1.2 m away: in reach
    m_pHero->Perception().PickInteractFocus();
    ASSERT_EQ(m_pBox, m_pHero->Perception().GetFocusInteractable());
    ASSERT_TRUE(m_pRoom->m_services.m_bPromptShown);
    ASSERT_EQ(1u, m_pBox->m_Colours.EnableGlow);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusEntity());
    EXPECT_FALSE(m_pRoom->m_services.m_bPromptShown);
    EXPECT_EQ(0u, m_pRoom->m_services.m_uiHudFlags);
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
    EXPECT_EQ(0.0f, m_pBox->m_Colours.GlowColourAdd.w);
}

// Of the interactables in reach, the one nearest the centre of the view is the focus; on a tie, the first offered.
TEST_F(ActorRoom, TheFocusIsTheMostCentredInteractableAndTheFirstOnATie)
{
    // Points 3 m ahead at the hero's feet: one on the centre line and two 1 m to either side, which the view from
    // the line (x = 0) sees at the same angle.
    VnTNodeRef<VnSgTransformNode> left = VnTestPointNode(1.0f, 0.5f, 3.0f), right = VnTestPointNode(-1.0f, 0.5f, 3.0f),
                                  centre = VnTestPointNode(0.0f, 0.5f, 3.0f);
    const std::pair<VnSgTransformNode*, float> points[] = {
        {left.Get(), 1.0f}, {right.Get(), -1.0f}, {centre.Get(), 0.0f}};
    for (const auto& [pNode, fX] : points) {
        VnTestActorServices::Interactable item;
        item.focusPoint = VnVector4(fX, 0.5f, 3.0f, 0.0f);
        item.colour = VnVector4(0.0f, 0.0f, 1.0f, 0.8f);
        m_pRoom->m_services.m_interactables[pNode] = item;
    }
    struct Case
    {
        const char* pcName;
        std::vector<VnNodeBase*> offered;
        VnNodeBase* pExpected;
    };
    const Case cases[] = {{"left then right", {left.Get(), right.Get()}, left.Get()},
                          {"right then left", {right.Get(), left.Get()}, right.Get()},
                          {"the centre last", {left.Get(), right.Get(), centre.Get()}, centre.Get()},
                          {"the centre first", {centre.Get(), left.Get()}, centre.Get()}};
    for (const Case& c : cases) {
        m_pHero->Perception().ClearInteractableFocus();
        m_pHero->Perception().ClearInteractCandidates();
        for (VnNodeBase* p : c.offered) m_pHero->Perception().AddInteractCandidate(p, p);
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(c.pExpected, m_pHero->Perception().GetFocusInteractable()) << c.pcName;
        // Its entity is the one offered with it, not one left from an earlier frame's candidates.
        EXPECT_EQ(c.pExpected, m_pHero->Perception().GetFocusEntity()) << c.pcName;
    }
}

// The focus glows in its colour (w the strength): with every entity below it, or only the top one when the
// interactable says so; at strength 0 it is still the focus with its prompt but does not glow. A cleared focus puts
// out the whole tree. With the highlight switch on, every candidate glows and no prompt is shown.
TEST_F(ActorRoom, TheFocusGlowsWithItsTreeOrAloneNotAtStrengthZeroAndAllCandidatesInHighlightMode)
{
    VnTNodeRef<VnSgEntityNode> lid(new VnSgEntityNode());
    m_pBox->AddChild(lid.Get());
    // A knob on a hinge below the box (the hinge draws nothing) glows with the lid.
    VnTNodeRef<VnSgTransformNode> hinge(new VnSgTransformNode());
    VnTNodeRef<VnSgEntityNode> knob(new VnSgEntityNode());
    m_pBox->AddChild(hinge.Get());
    hinge->AddChild(knob.Get());
    VnTestActorServices& services = m_pRoom->m_services;
    struct Case
    {
        float fStrength;
        bool bOnlyTop;
        uint32_t uiBox, uiLid; // the glow switches after the pick
    };
    // A faint glow (0.05) is lit and put out as a strong one is.
    for (const Case& c :
         {Case{0.8f, false, 1u, 1u}, Case{0.8f, true, 1u, 0u}, Case{0.0f, false, 0u, 0u}, Case{0.05f, false, 1u, 1u}}) {
        VnTestActorServices::Interactable box;
        box.focusPoint = VnVector4(0.0f, 0.5f, 1.2f, 0.0f);
        box.colour = VnVector4(0.0f, 1.0f, 0.0f, c.fStrength);
        box.bOnlyTop = c.bOnlyTop;
        services.m_interactables[m_pBox] = box;
        m_pHero->Perception().ClearInteractCandidates();
        m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox);
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(m_pBox, m_pHero->Perception().GetFocusInteractable()) << c.fStrength;
        EXPECT_TRUE(services.m_bPromptShown) << c.fStrength;
        EXPECT_EQ(c.uiBox, m_pBox->m_Colours.EnableGlow) << c.fStrength << c.bOnlyTop;
        EXPECT_EQ(c.uiLid, lid->m_Colours.EnableGlow) << c.fStrength << c.bOnlyTop;
        EXPECT_EQ(c.uiLid, knob->m_Colours.EnableGlow) << c.fStrength << c.bOnlyTop;
        if (c.uiLid) {
            EXPECT_EQ(c.fStrength, lid->m_Colours.GlowColourAdd.w);
            EXPECT_EQ(c.fStrength, knob->m_Colours.GlowColourAdd.w);
        }
        if (c.uiBox) {
            EXPECT_EQ(1.0f, m_pBox->m_Colours.GlowColourAdd.y);
        }
        m_pHero->Perception().ClearInteractableFocus();
        EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
        EXPECT_EQ(0.0f, m_pBox->m_Colours.GlowColourAdd.w) << c.fStrength;
        EXPECT_EQ(0u, lid->m_Colours.EnableGlow);
        EXPECT_EQ(0u, knob->m_Colours.EnableGlow);
        EXPECT_FALSE(services.m_bPromptShown);
    }
    // An interactable that names another entity to glow lights that one in the candidate's place.
    {
        VnTNodeRef<VnSgEntityNode> shape(new VnSgEntityNode());
        services.m_interactables[m_pBox].pGlowOverride = shape.Get();
        services.m_interactables[m_pBox].colour.w = 0.8f;
        m_pHero->Perception().ClearInteractCandidates();
        m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox);
        m_pHero->Perception().PickInteractFocus();
        EXPECT_EQ(shape.Get(), m_pHero->Perception().GetFocusEntity());
        EXPECT_EQ(1u, shape->m_Colours.EnableGlow);
        EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
        m_pHero->Perception().ClearInteractableFocus();
        EXPECT_EQ(0u, shape->m_Colours.EnableGlow);
        services.m_interactables[m_pBox].pGlowOverride = nullptr;
    }
    // While the HUD holds its prompts (flag 0x4) the focus is taken but no prompt shown.
    services.m_uiHudFlags = 0x4u;
    m_pHero->Perception().ClearInteractCandidates();
    m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox);
    m_pHero->Perception().PickInteractFocus();
    EXPECT_EQ(m_pBox, m_pHero->Perception().GetFocusInteractable());
    EXPECT_FALSE(services.m_bPromptShown);
    EXPECT_EQ(0x4u, services.m_uiHudFlags);
    m_pHero->Perception().ClearInteractableFocus();
    services.m_uiHudFlags = 0;
    // Highlight mode: the box and a point beside it both glow; a prompt shown before is taken down.
    VnTNodeRef<VnSgEntityNode> crate(new VnSgEntityNode());
    VnTestActorServices::Interactable item;
    item.focusPoint = VnVector4(1.0f, 0.5f, 1.2f, 0.0f);
    item.colour = VnVector4(1.0f, 0.0f, 0.0f, 0.5f);
    services.m_interactables[crate.Get()] = item;
    services.m_interactables[m_pBox].colour.w = 0.8f;
    m_pHero->Perception().ClearInteractCandidates();
    m_pHero->Perception().AddInteractCandidate(m_pBox, m_pBox);
    m_pHero->Perception().PickInteractFocus();
    ASSERT_TRUE(services.m_bPromptShown);
    services.m_bHighlightMode = true;
    m_pHero->Perception().AddInteractCandidate(crate.Get(), crate.Get());
    m_pHero->Perception().PickInteractFocus();
    EXPECT_FALSE(services.m_bPromptShown);
    EXPECT_EQ(1u, m_pBox->m_Colours.EnableGlow);
    EXPECT_EQ(1u, crate->m_Colours.EnableGlow);
    EXPECT_EQ(0.5f, crate->m_Colours.GlowColourAdd.w);
    // Leaving highlight mode puts out every candidate's glow and forgets the candidates and the focus.
    services.m_bHighlightMode = false;
    m_pHero->Perception().ClearEveryCandidateGlow();
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
    EXPECT_EQ(0u, crate->m_Colours.EnableGlow);
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusEntity());
    m_pHero->Perception().PickInteractFocus(); // nothing left to pick
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    EXPECT_EQ(0u, m_pBox->m_Colours.EnableGlow);
}

// Leaving stealth on the move (the target speed 0.1 m/s or more: no crouch to play) goes straight back to the walk:
// pushed above a walk (as a waiting actor's stealth is) it gives way to that walk, alone it becomes the walk.
TEST_F(ActorRoom, LeavingStealthOnTheMoveReturnsToTheWalkBelowOrBecomesTheWalk)
{
    ActorStateMachine& actions = m_pHero->m_ActionMachine;
    m_pHero->Movement().SetTargetSpeed(0.1f);
    ASSERT_EQ(1, actions.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    actions.Switch(ACTION_STEALTH_TO_MOVE, ACTOR_SWITCH_PUSH);
    EXPECT_EQ(ACTION_MOVING, actions.TopId());
    EXPECT_EQ(1u, actions.GetDepth());
    actions.Switch(ACTION_STEALTH_TO_MOVE, ACTOR_SWITCH_CLEAR_AND_PUSH);
    EXPECT_EQ(ACTION_MOVING, actions.TopId());
    EXPECT_EQ(1u, actions.GetDepth());
}

// Standing with its facing a quarter turn to the side, a walk whose figure has no turn-on-the-spot animation forgets
// the turn at once: nothing is left chosen, and the actor's turn speed stays its own.
TEST_F(ActorRoom, AStandingTurnWithoutItsAnimationIsForgottenAtOnce)
{
    ASSERT_EQ(1, m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    auto* pWalk = dynamic_cast<VnActorState_Action_MOVING*>(m_pHero->m_ActionMachine.GetTop());
    ASSERT_NE(nullptr, pWalk);
    ASSERT_EQ(1u, const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->TurnOnSpotAnimsEnabled);
    m_pHero->SetAnimMotion(1);
    m_pHero->SetTurnOnSpot(1);
    m_pHero->Movement().SetSpeed(0.0f);
    m_pHero->Movement().OverrideTurnSpeed(3.0f);
    const VnVector4 side = m_pHero->GetEntityWorldMatrix().vRowX;
    m_pHero->Movement().SetFacing(VnVector4(side.x, 0.0f, side.z, 0.0f));
    for (int i = 0; i < 2; ++i) {
        pWalk->Update();
        EXPECT_EQ(0, pWalk->m_iTurn) << i;
        EXPECT_EQ(0, pWalk->m_iChosen) << i;
    }
    EXPECT_EQ(3.0f, m_pHero->Movement().GetTurnSpeedOverride());
}

// The figure's alpha reaches every render node below its entity, however deep, also past a node that draws nothing.
TEST_F(ActorRoom, TheFiguresAlphaReachesEveryRenderNodeBelowItsEntity)
{
    const FigureTree tree = GrowFigureTree();
    VnSgEntityNode* const hand = tree.hand.Get();
    VnSgEntityNode* const ring = tree.ring.Get();
    for (const float fAlpha : {0.4f, 1.0f}) {
        m_pHero->SetEntityAlpha(fAlpha);
        EXPECT_EQ(fAlpha, m_pBody->m_Colours.ColourMul.w);
        EXPECT_EQ(fAlpha, hand->m_Colours.ColourMul.w);
        EXPECT_EQ(fAlpha, ring->m_Colours.ColourMul.w);
    }
}

// While a turn on the spot plays, the walk holds still over the move's first quarter second, then fades the turn's
// weight out to the move's first second (1 - k^2, k = (t - 0.25) / 0.75: 8/9 at 0.5 s, 0.36 at 0.85 s) with the speed
// held to 1 m/s while the turn runs, and at a second stops the turn; a turn that has ended is forgotten. Idle for more
// than 0.1 s (not at 0.1 s), the actor stands whether the turn plays on or has ended.
TEST_F(ActorRoom, AStandingTurnHoldsTheWalkBackWhileItPlays)
{
    ASSERT_EQ(1, m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    auto* pWalk = dynamic_cast<VnActorState_Action_MOVING*>(m_pHero->m_ActionMachine.GetTop());
    ASSERT_NE(nullptr, pWalk);
    m_pHero->SetAnimMotion(1);
    m_pHero->SetTurnOnSpot(1);
    struct Case
    {
        float fMoveTime, fIdleTime, fSpeed;
        uint32_t uiState, uiActive;
        float fSpeedAfter, fWeightAfter;
        uint32_t uiStateAfter;
        int32_t iTurnAfter;
    };
    const Case cases[] = {
        {0.1f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 0.0f, 1.0f, VN_AC_RUNNING, 1},
        {0.25f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 1.0f, VN_AC_RUNNING, 1}, // the hold over at 0.25 s: k = 0
        {0.5f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {0.85f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 0.36f, VN_AC_RUNNING, 1}, // k = 0.8
        {0.5f, 0.0f, 0.6f, VN_AC_RUNNING, 1, 0.6f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {0.5f, 0.0f, 3.0f, VN_AC_BLENDING_IN, 1, 3.0f, 8.0f / 9.0f, VN_AC_BLENDING_IN, 1},
        {1.0f, 0.0f, 3.0f, VN_AC_RUNNING, 1, 3.0f, 1.0f, VN_AC_STOP, 1},
        {0.5f, 0.0f, 3.0f, VN_AC_ENDED, 0, 3.0f, 1.0f, VN_AC_ENDED, 0},
        {0.5f, 0.1f, 3.0f, VN_AC_RUNNING, 1, 1.0f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {0.5f, 0.11f, 3.0f, VN_AC_RUNNING, 1, 0.0f, 8.0f / 9.0f, VN_AC_RUNNING, 1},
        {1.0f, 0.5f, 3.0f, VN_AC_BLENDING_IN, 1, 0.0f, 1.0f, VN_AC_BLENDING_IN, 1},
        {0.5f, 0.11f, 3.0f, VN_AC_ENDED, 0, 0.0f, 1.0f, VN_AC_ENDED, 0},
    };
    for (const Case& c : cases) {
        VnAnimControllerState turn;
        turn.m_uiState = c.uiState;
        turn.m_uiActive = c.uiActive;
        pWalk->m_iTurn = pWalk->m_iChosen = 1;
        pWalk->m_pTurn = &turn;
        m_pHero->m_fMoveTime = c.fMoveTime;
        m_pHero->m_fIdleTime = c.fIdleTime;
        m_pHero->Movement().SetSpeed(c.fSpeed);
        m_pHero->Movement().SetSpeed(m_pHero->Movement().GetCurrentSpeed(), 2.0f);
        m_pHero->Movement().OverrideTurnSpeed(0.0f);
        pWalk->Update();
        EXPECT_NEAR(c.fSpeedAfter, m_pHero->Movement().GetCurrentSpeed(), 1e-6f)
            << c.fMoveTime << " " << c.fIdleTime << " " << c.fSpeed;
        EXPECT_NEAR(c.fWeightAfter, turn.m_fWeightScale, 1e-6f) << c.fMoveTime;
        EXPECT_EQ(c.uiStateAfter, turn.m_uiState) << c.fMoveTime;
        EXPECT_EQ(c.iTurnAfter, pWalk->m_iTurn) << c.fMoveTime;
        // The walk's own turning comes back once the turn is forgotten.
        EXPECT_EQ(c.iTurnAfter ? 0.0f : -1.0f, m_pHero->Movement().GetTurnSpeedOverride()) << c.fMoveTime;
        pWalk->m_pTurn = nullptr;
    }
}

TEST_F(ActorRoom, AnActiveCutSceneUnwindsTheMachinesToMovingAndWait)
{
    m_pHero->SetBehaviour("patrol");
    ASSERT_EQ(BEHAVIOUR_PATROL, m_pHero->m_BehaviourMachine.TopId());
    // A wait pushed over the patrol goes with it: the cut-scene leaves the wait alone on the stack.
    ASSERT_EQ(1, m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_PUSH));
    ASSERT_LE(2u, m_pHero->m_BehaviourMachine.GetDepth());
    // Half faded, and gone in her invisibility fade (0.5 s out: two steps of 0.25 s): the cut-scene shows her whole.
    m_pHero->SetEntityAlpha(0.3f);
    ASSERT_FLOAT_EQ(0.3f, m_pBody->m_Colours.ColourMul.w);
    m_pHero->Visibility().StartFading(1.0f, 1.0f, 0.5f, 0.5f);
    m_pHero->Visibility().Step(0.25f);
    m_pHero->Visibility().Step(0.25f);
    ASSERT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetInvisibility());
    ASSERT_NEAR(0.1f, m_pHero->Visibility().GetVisibility(), 1e-6f);
    // Her head turned and the box in her focus: the cut-scene lets go of both.
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    pAnimator->SetChannelOverride(2, 1.0f, 0.0f, 0.0f, VnMatrix44::MakeIdentity(), 1);
    m_pHero->Perception().SetFocus(m_pBox, m_pBox);
    VnMessage start;
    start.SetTarget(m_pHero);
    start.SetText("StartActiveCutScene");
    start.Send();
    EXPECT_EQ(ACTOR_CUTSCENE_ACTIVE, m_pHero->GetCutscene());
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->m_ActionMachine.GetDepth());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(1u, m_pHero->m_BehaviourMachine.GetDepth());
    EXPECT_FALSE(m_pRoom->m_services.m_bDialogue);
    EXPECT_FLOAT_EQ(1.0f, m_pBody->m_Colours.ColourMul.w);
    EXPECT_EQ(0.0f, m_pHero->Visibility().GetInvisibility());
    EXPECT_EQ(1.0f, m_pHero->Visibility().GetVisibility());
    EXPECT_EQ(0.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    EXPECT_EQ(nullptr, m_pHero->Perception().GetFocusInteractable());
    VnMessage end;
    end.SetTarget(m_pHero);
    end.SetText("EndActiveCutScene");
    end.Send();
    EXPECT_EQ(ACTOR_CUTSCENE_NONE, m_pHero->GetCutscene());
    EXPECT_TRUE(m_pRoom->m_services.m_bDialogue);
    EXPECT_EQ(1, m_pRoom->m_services.m_iCameraResets);
}

TEST_F(ActorRoom, ScriptMisuseIsReportedWithTheActorsNameAndChangesNothing)
{
    auto& errors = m_pRoom->m_services.m_errors;
    VnTNodeRef<VnSgTransformNode> above = VnTestPointNode(0.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* pcCall;
        std::function<void()> call;
        const char* pcMessage;
    };
    // The unit matrix with one element (row r, column c) replaced: refused.
    auto placeWith = [&](int r, int c, float v) {
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        place.At(r, c) = v;
        EXPECT_EQ(nullptr, m_pHero->PlaceAt(place)) << r << " " << c;
    };
    const Case cases[] = {
        {"unknown behaviour", [&] { m_pHero->SetBehaviour("run"); }, "Unknown Behaviour: \"run\" (Hero:0)\n"},
        {"move time 0", [&] { m_pHero->SetMoveTime(0.0f); },
         "SetMoveTime: time must be between larger than zero, 0.000000 (Hero:0)\n"},
        {"no animation", [&] { m_pHero->PlayAnim(nullptr, 1.0f, 0.1f, 0.1f); },
         "VnSgActorNode PlayAnim animation definition is nil (Hero:0)\n"},
        {"negative blend", [&] { m_pHero->PlayAnim(m_pBox, 1.0f, -0.1f, 0.1f); },
         "VnSgActorNode PlayAnim animation blend time is negative (Hero:0)\n"},
        {"negative stop", [&] { m_pHero->StopAnimFacial(-1.0f); },
         "VnSgActorNode StopAnimFacial blend time is negative (Hero:0)\n"},
        {"negative stop, cut-scene queue", [&] { m_pHero->StopAnim(-0.5f); },
         "VnSgActorNode StopAnim blend time is negative (Hero:0)\n"},
        {"negative stop, base queue", [&] { m_pHero->StopAnimBase(-0.25f); },
         "VnSgActorNode StopAnimBase blend time is negative (Hero:0)\n"},
        {"no base animation", [&] { m_pHero->PlayAnimBase(nullptr, 1.0f, 0.1f, 0.1f); },
         "VnSgActorNode PlayAnimBase animation definition is nil (Hero:0)\n"},
        {"negative facial blend", [&] { m_pHero->PlayAnimFacial(m_pBox, 1.0f, -0.1f, 0.1f); },
         "VnSgActorNode PlayAnimFacial animation blend time is negative (Hero:0)\n"},
        // The whole matrix is checked: the translation, the first row and the last corner.
        {"a place that is not a number", [&] { placeWith(3, 0, std::nanf("")); },
         "PlaceAt error, the place is not a number (Hero:0)\n"},
        {"a turn that is not a number", [&] { placeWith(0, 0, std::nanf("")); },
         "PlaceAt error, the place is not a number (Hero:0)\n"},
        {"a corner that is infinite", [&] { placeWith(3, 3, std::numeric_limits<float>::infinity()); },
         "PlaceAt error, the place is not a number (Hero:0)\n"},
        {"nothing to face", [&] { m_pHero->Face(1.0f); }, "Actor Error, there's no target to face (Hero:0)\n"},
        {"not a foe", [&] { m_pHero->SetPatrolPauseTime(2.0f); },
         "SetPatrolPauseTime error, actor isn't a foe (Hero:0)\n"},
        {"straight above",
         [&] {
             const VnVector4 at = m_pHero->GetEntityWorldMatrix().vTran;
             for (uint32_t b = 0; b < 2; ++b) above->GetWorldMatrixForWrite(b).SetTranslation(at.x, at.y + 3.0f, at.z);
             m_pHero->SetTarget(above.Get());
             m_pHero->Face(1.0f);
         },
         "Actor Error, cannot face a node at same XZ coords NoName (Hero:0)\n"},
    };
    const VnVector4 place = m_pHero->GetEntityWorldMatrix().vTran;
    for (const Case& c : cases) {
        errors.clear();
        const int32_t iBehaviour = m_pHero->m_BehaviourMachine.TopId();
        c.call();
        ASSERT_EQ(1u, errors.size()) << c.pcCall;
        EXPECT_EQ(c.pcMessage, errors[0]) << c.pcCall;
        EXPECT_EQ(iBehaviour, m_pHero->m_BehaviourMachine.TopId()) << c.pcCall;
        const VnVector4 now = m_pHero->GetEntityWorldMatrix().vTran;
        EXPECT_TRUE(now.x == place.x && now.y == place.y && now.z == place.z) << c.pcCall;
    }
    // "follow" without a target reports and still switches; the behaviour's name is "follow".
    m_pHero->AI().ClearSavedTarget();
    errors.clear();
    m_pHero->SetBehaviour("FOLLOW");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("SetBehaviour error, there's no target to follow (Hero:0)\n", errors[0]);
    EXPECT_STREQ("follow", m_pHero->GetBehaviour());
    errors.clear();
    m_pHero->SetBehaviour("Move");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("SetBehaviour error, there's no target to move to (Hero:0)\n", errors[0]);
    EXPECT_STREQ("move", m_pHero->GetBehaviour());
    // Dead: nothing changes any more, "pc" included; the cause is kept.
    m_pHero->Die("Explosion");
    EXPECT_EQ(ACTOR_DEATH_EXPLOSION, m_pHero->m_uiDeathCause);
    EXPECT_STREQ("dead", m_pHero->GetBehaviour());
    m_pHero->SetBehaviour("pc");
    m_pHero->Die("beam");
    EXPECT_STREQ("dead", m_pHero->GetBehaviour());
    EXPECT_EQ(ACTOR_DEATH_EXPLOSION, m_pHero->m_uiDeathCause);
}

// A bearing is measured from where the actor stands and the way it faces, in degrees, plus to its right: at
// (2, 0, 3) facing +z, a point at (4, 1, 5) is 45 degrees right, (-1, 0, 3) 90 left, (2, 0, 1) straight behind
// (180); turned to face +x there, (5, 0, 3) is ahead and (2, 0, 8) 90 left.
TEST_F(ActorRoom, ABearingIsMeasuredFromWhereTheActorStandsAndTheWayItFaces)
{
    struct Case
    {
        bool bFacingX;
        VnVector4 point;
        float fBearing;
    };
    const Case cases[] = {{false, VnVector4(4.0f, 1.0f, 5.0f, 0.0f), 45.0f},
                          {false, VnVector4(-1.0f, 0.0f, 3.0f, 0.0f), -90.0f},
                          {false, VnVector4(2.0f, 0.0f, 1.0f, 0.0f), 180.0f},
                          {true, VnVector4(5.0f, 0.0f, 3.0f, 0.0f), 0.0f},
                          {true, VnVector4(2.0f, 0.0f, 8.0f, 0.0f), -90.0f}};
    for (const Case& c : cases) {
        VnMatrix44 place = VnMatrix44::MakeIdentity();
        if (c.bFacingX) {
            place.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
            place.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        }
        place.vTran = VnVector4(2.0f, 0.0f, 3.0f, 1.0f);
        ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
        EXPECT_NEAR(c.fBearing,
                    std::fabs(m_pHero->GetBearingTo(c.point)) == 180.0f ? 180.0f : m_pHero->GetBearingTo(c.point),
                    1e-4f)
            << c.point.x << " " << c.point.z << " " << c.bFacingX;
    }
}

TEST_F(ActorRoom, BearingsAndTheWallsSlowDown)
{
    EXPECT_NEAR(0.0f, m_pHero->GetBearingTo(VnVector4(0.0f, 0.0f, 5.0f, 0.0f)), 1e-4f);
    EXPECT_NEAR(90.0f, m_pHero->GetBearingTo(VnVector4(5.0f, 3.0f, 0.0f, 0.0f)), 1e-4f);
    EXPECT_NEAR(-90.0f, m_pHero->GetBearingTo(VnVector4(-1.0f, 0.0f, 0.0f, 0.0f)), 1e-4f);
    // The player walking into a wall (its normal facing the hero) at 6 m/s:
    // with a 1.2 m start distance, a 0.8 m wall distance less the 0.5 m
    // capsule radius is 0.3 m, ratio 0.25, 6 x 0.25 = 1.5 m/s; at 0.6 m (0.1
    // m after the radius) 6 x 1/12 = 0.5, held at 0.75.
    m_pHero->SetBehaviour("pc");
    m_pHero->m_Physics.PhysicsCollision = 1;
    m_pHero->m_Physics.WallStartStopDistance = 1.2f;
    m_pHero->m_Physics.m_current.m_bHasWallPart = true;
    m_pHero->m_Physics.m_current.m_vWallNormal = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    const float afWall[][2] = {{0.8f, 1.5f}, {0.6f, 0.75f}, {2.0f, 6.0f}};
    for (const auto& row : afWall) {
        m_pHero->Movement().SetSpeed(6.0f);
        m_pHero->Movement().SetTargetSpeed(6.0f);
        m_pHero->m_Physics.m_current.m_fWallDistance = row[0];
        m_pHero->ApplySlowForWalls();
        EXPECT_NEAR(row[1], m_pHero->Movement().GetTargetSpeed(), 1e-5f) << row[0];
    }
    // The capsule's radius comes off only for a wall the hero faces (more than 45 degrees against it) that is not
    // ground (its normal's y under 0.7071); the slowed speed is held at the hero's maximum; no slowing in a cut-scene,
    // with the slowing switched off or for an actor the player does not control.
    struct Case
    {
        const char* pcWhat;
        VnVector4 normal;
        float fDistance, fMax;
        float fExpected;
        int32_t iAction = ACTION_MOVING;
    };
    const Case cases[] = {
        {"a wall beside", VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.8f, 8.0f, 4.0f}, // 6 x 0.8 / 1.2
        {"a slope", VnVector4(0.0f, 0.75f, -0.6614378f, 0.0f), 0.8f, 8.0f, 4.0f},
        {"a wall 50 degrees off", VnVector4(0.7660444f, 0.0f, -0.6427876f, 0.0f), 0.8f, 8.0f, 4.0f},
        {"a wall 40 degrees off", VnVector4(0.6427876f, 0.0f, -0.7660444f, 0.0f), 0.8f, 8.0f, 1.5f},
        {"held at the maximum", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 1.1f, 2.0f, 2.0f}, // 6 x 0.6 / 1.2 = 3
        {"cut-scene", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f},
        {"switched off", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f},
        {"waiting", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f},
        // Only the walk (and the stagger forward) slow down: at rest the target speed is left as it is.
        {"resting", VnVector4(0.0f, 0.0f, -1.0f, 0.0f), 0.8f, 8.0f, 6.0f, ACTION_RESTING},
    };
    const float fOwnMax = m_pHero->Movement().GetMaxSpeed();
    for (const Case& c : cases) {
        const std::string what = c.pcWhat;
        m_pHero->SetCutscene(what == "cut-scene" ? ACTOR_CUTSCENE_ACTIVE : ACTOR_CUTSCENE_NONE);
        m_pHero->SlowForWalls = what == "switched off" ? 0 : 1;
        m_pHero->m_BehaviourMachine.Switch(what == "waiting" ? BEHAVIOUR_WAIT : BEHAVIOUR_HUMANCONTROL,
                                           ACTOR_SWITCH_REPLACE);
        if (m_pHero->m_ActionMachine.TopId() != c.iAction)
            m_pHero->m_ActionMachine.Switch(c.iAction, ACTOR_SWITCH_REPLACE);
        ASSERT_EQ(c.iAction, m_pHero->m_ActionMachine.TopId()) << c.pcWhat;
        m_pHero->Movement().SetMaxSpeed(c.fMax);
        m_pHero->Movement().SetSpeed(6.0f);
        m_pHero->Movement().SetTargetSpeed(6.0f);
        m_pHero->m_Physics.m_current.m_vWallNormal = c.normal;
        m_pHero->m_Physics.m_current.m_fWallDistance = c.fDistance;
        m_pHero->ApplySlowForWalls();
        EXPECT_NEAR(c.fExpected, m_pHero->Movement().GetTargetSpeed(), 1e-5f) << c.pcWhat;
    }
    m_pHero->SetCutscene(ACTOR_CUTSCENE_NONE);
    m_pHero->Movement().SetMaxSpeed(fOwnMax);
}

TEST_F(ActorRoom, TheVisibilityFadeRunsItsCycle)
{
    // Visible 5 s, invisible 3 s, one second each to fade: frames of 0.25 s.
    m_pHero->Visibility().StartFading(5.0f, 3.0f, 1.0f, 1.0f);
    struct Expect
    {
        float fAfter; // seconds since the start
        float fInvisibility;
    };
    // Fading out 0 to 1 in the first second (cos ramp applies to visibility
    // only); then 3 s invisible with the last 2 s flickering: at 1.25 s the
    // timer is 2.75 (no flicker, still 1); at 2.5 s it is 1.5: c = 0.25,
    // 1 - 0.25 x |sin(1.25 pi)| x 0.75 = 0.867417; fading in from 4 s.
    const Expect expected[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.25f, 1.0f}, {2.5f, 0.867417f}};
    float fTime = 0.0f;
    for (const Expect& e : expected) {
        while (fTime < e.fAfter - 1e-4f) {
            m_pHero->Visibility().Step(0.25f);
            fTime += 0.25f;
        }
        EXPECT_NEAR(e.fInvisibility, m_pHero->Visibility().GetInvisibility(), 1e-5f) << e.fAfter;
    }
    // A fade time of 0 completes at once instead of dividing by it.
    m_pHero->Visibility().StartFading(1.0f, 1.0f, 0.0f, 0.0f);
    m_pHero->Visibility().Step(0.25f);
    EXPECT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetInvisibility());
    EXPECT_NEAR(0.1f, m_pHero->Visibility().GetVisibility(), 1e-6f);
}

// Stopping the fade brings the hero back over the fade-out time, from wherever the fade stands, and ends it.
TEST_F(ActorRoom, AStoppedFadeReturnsOverTheFadeOutTime)
{
    // Fading out over 0.5 s, in over 2 s: after 0.5 s fully invisible. Stopped, it comes back at 1 / 0.5 a second:
    // 0.5 after a quarter second, 0 (and the fade over) after another.
    m_pHero->Visibility().StartFading(5.0f, 3.0f, 0.5f, 2.0f);
    m_pHero->Visibility().Step(0.25f);
    m_pHero->Visibility().Step(0.25f);
    ASSERT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetInvisibility());
    m_pHero->Visibility().StopFading();
    m_pHero->Visibility().Step(0.25f);
    EXPECT_FLOAT_EQ(0.5f, m_pHero->Visibility().GetInvisibility());
    EXPECT_TRUE(m_pHero->Visibility().IsFadeActive());
    m_pHero->Visibility().Step(0.25f);
    EXPECT_FLOAT_EQ(0.0f, m_pHero->Visibility().GetInvisibility());
    EXPECT_FALSE(m_pHero->Visibility().IsFadeActive());
    EXPECT_FLOAT_EQ(1.0f, m_pHero->Visibility().GetVisibility());
}

// The cycle past the invisible period: visible 1 s, invisible 2.5 s, fading out over 0.5 s and in over 1 s, frames
// of 0.25 s. The node "Kiri_Fade" is triggered as each fade begins (out from 0, in from 1) and as a stop begins.
TEST_F(ActorRoom, TheFadeComesBackOverTheFadeInTimeStaysVisibleForItsTimeAndGoesAgain)
{
    VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue(new VnTestCountingTriggers<VnSgNode>());
    cue->SetName("Kiri_Fade");
    VnManagerBase* pHolder = VnApplicationBase::GetInstance()->GetFirstManager(); // found by its name in any list
    ASSERT_NE(nullptr, pHolder);
    ASSERT_EQ(1, pHolder->AddSgNode(cue.Get()));
    VnActorVisibility& v = m_pHero->Visibility();
    v.StartFading(1.0f, 2.5f, 0.5f, 1.0f);
    struct Row
    {
        int iStep;
        float fInvisibility;
        float fVisibility; // 0.1 + 0.9 (cos(pi i) + 1) / 2
        int iTriggers;
    };
    // Steps 3 to 12 are the invisible 2.5 s: at step 5 the timer is 1.75 (c = 0.125,
    // 1 - 0.125 x sin(0.625 pi) x 0.75 = 0.913386), at step 11 it is 0.25 (c = 0.875,
    // 1 - 0.875 x sin(0.375 pi) x 0.75 = 0.393704), at step 12 exactly 0: unseen again.
    // Steps 13 to 16 fade in; 17 to 20 are the visible second; 21 fades out again.
    const Row rows[] = {{1, 0.5f, 0.55f, 1},
                        {2, 1.0f, 0.1f, 1},
                        {4, 1.0f, 0.1f, 1},
                        {5, 0.913386f, 0.116557f, 1},
                        {11, 0.393704f, 0.697495f, 1},
                        {12, 1.0f, 0.1f, 1},
                        {13, 0.75f, 0.231802f, 2},
                        {14, 0.5f, 0.55f, 2},
                        {15, 0.25f, 0.868198f, 2},
                        {16, 0.0f, 1.0f, 2},
                        {20, 0.0f, 1.0f, 2},
                        {21, 0.5f, 0.55f, 3},
                        {22, 1.0f, 0.1f, 3}};
    int iStep = 0;
    for (const Row& r : rows) {
        while (iStep < r.iStep) {
            v.Step(0.25f);
            ++iStep;
        }
        EXPECT_NEAR(r.fInvisibility, v.GetInvisibility(), 1e-5f) << r.iStep;
        EXPECT_NEAR(r.fVisibility, v.GetVisibility(), 1e-5f) << r.iStep;
        EXPECT_EQ(r.iTriggers, cue->m_iTriggers) << r.iStep;
    }
    // Stopped while unseen: the stop's own fade is cued, and it ends visible with the fade off.
    v.StopFading();
    v.Step(0.25f);
    EXPECT_EQ(4, cue->m_iTriggers);
    v.Step(0.25f);
    EXPECT_FALSE(v.IsFadeActive());
    v.Step(0.25f);
    EXPECT_EQ(0.0f, v.GetInvisibility());
    EXPECT_EQ(4, cue->m_iTriggers);
    // With no fade running each step shows the actor whole, whatever the visibility was left at.
    v.SetVisibility(0.3f);
    v.Step(0.25f);
    EXPECT_EQ(1.0f, v.GetVisibility());
    // Started again after the stop, the fade goes out afresh (half way in a step of 0.25 s), not stopping at once.
    v.StartFading(1.0f, 2.5f, 0.5f, 1.0f);
    v.Step(0.25f);
    EXPECT_TRUE(v.IsFadeActive());
    EXPECT_NEAR(0.5f, v.GetInvisibility(), 1e-6f);
}

TEST_F(ActorRoom, BadRecordsLeaveTheActorInertWithOneMessage)
{
    VnTestLogCapture log;
    // An actor whose entity is missing from the level, one on an entity
    // without a rig, and a definition whose behaviour and relationship are out of range.
    const char* pcLevel = R"(<VornicVistaProject>
    <D-VETM-VMDE><VnNodeName>Plain</VnNodeName></D-VETM-VMDE>
    <D-VAGM-VARD>
        <VnNodeName>Broken</VnNodeName>
        <VnDefActorNode>
            <m_uiRelationshipToHumanPlayer>00000009 </m_uiRelationshipToHumanPlayer>
            <StartUp_Behaviour>00000063 </StartUp_Behaviour>
        </VnDefActorNode>
    </D-VAGM-VARD>
    <I-VETM-VSEN>
        <VnNodeName>Plain:0</VnNodeName>
        <VnParent>VSCM-VSCN:ActorRoom</VnParent>
        <VnDefNodeName>Plain</VnDefNodeName>
    </I-VETM-VSEN>
    <I-VAGM-VARS>
        <VnNodeName>Lost:0</VnNodeName>
        <VnParent>VETM-VSEN:NoSuchEntity:0</VnParent>
        <VnDefNodeName>Broken</VnDefNodeName>
    </I-VAGM-VARS>
    <I-VAGM-VARS>
        <VnNodeName>Stiff:0</VnNodeName>
        <VnParent>VETM-VSEN:Plain:0</VnParent>
        <VnDefNodeName>Broken</VnDefNodeName>
    </I-VAGM-VARS>
</VornicVistaProject>)";
    VnNodeRef level = m_pRoom->LoadProject("Broken.vvp", pcLevel);
    m_pRoom->Scene()->PostLoadTree();
    auto* pStiff = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Stiff:0"));
    ASSERT_NE(nullptr, pStiff);
    EXPECT_EQ(-1, pStiff->m_iHeadChannel);
    EXPECT_FALSE(pStiff->m_AnimController);
    EXPECT_EQ(ACTOR_FRIEND, pStiff->m_uiRelationshipToHumanPlayer);
    EXPECT_EQ(BEHAVIOUR_DEFAULT, pStiff->Start_Behaviour);
    EXPECT_TRUE(log.Contains("Actor \"Stiff:0\": \"StartUp_Behaviour\" is 99, outside 0 to 25; the value is not taken"))
        << log.GetText();
    EXPECT_TRUE(log.Contains("Actor \"Stiff:0\": \"m_uiRelationshipToHumanPlayer\" is 9, outside 0 to 2"))
        << log.GetText();
    EXPECT_TRUE(log.Contains("Actor \"Stiff:0\": its entity has no animator; the head keeps still")) << log.GetText();
    // Frames, operations and a reset on both never fail; the lost actor does nothing.
    auto* pLost = VnNodeAs<VnSgActorNode>(m_pRoom->Find("Lost:0"));
    for (VnSgActorNode* p : {pStiff, pLost}) {
        if (!p) continue;
        p->Update();
        p->SetBehaviour("guard");
        p->Face(1.0f);
        p->PlayAnim(m_pBox, 1.0f, 0.0f, 0.0f);
        p->TeleportToOrigin();
        p->Reset();
        p->Perception().UpdateLookAt(1.0f / 30.0f);
    }
    // The message of an animator-less entity is said once, however often the actor binds.
    pStiff->BindSceneNodes();
    pStiff->BindSceneNodes();
    size_t uiCount = 0;
    for (size_t at = log.GetText().find("has no animator"); at != std::string::npos;
         at = log.GetText().find("has no animator", at + 1))
        ++uiCount;
    EXPECT_EQ(1u, uiCount);
}

// A definition's top speed is taken from 0 to 1000 m/s, both ends included; anything else (past either end, not a
// number, infinite) is refused with a message naming the value, and the actor keeps the speed it had.
TEST_F(ActorRoom, ADefinitionsTopSpeedIsTakenFromZeroToAThousandMetresASecond)
{
    VnTNodeRef<VnDefActorNode> pDefinition(new VnDefActorNode());
    struct Case
    {
        float fGiven;
        float fKept;
        const char* pcSaid; // null: taken without a word
    };
    const Case cases[] = {
        {1000.0f, 1000.0f, nullptr},
        {0.0f, 0.0f, nullptr},
        {4.5f, 4.5f, nullptr},
        // the float just above 1000, printed as 1000
        {std::nextafter(1000.0f, 2000.0f), 4.5f, "\"MaxSpeedMps\" is 1000, outside 0 to 1000; the value is not taken"},
        {-0.001f, 4.5f, "\"MaxSpeedMps\" is -0.001, outside 0 to 1000"},
        {std::numeric_limits<float>::infinity(), 4.5f, "\"MaxSpeedMps\" is inf, outside 0 to 1000"},
        {std::nanf(""), 4.5f, "\"MaxSpeedMps\" is nan, outside 0 to 1000"},
    };
    for (const Case& c : cases) {
        VnTestLogCapture log;
        pDefinition->MaxSpeedMps = c.fGiven;
        m_pHero->ApplyDefinition(*pDefinition);
        EXPECT_EQ(c.fKept, m_pHero->Movement().GetMaxSpeed()) << c.fGiven;
        if (c.pcSaid)
            EXPECT_TRUE(log.Contains(c.pcSaid)) << log.GetText();
        else
            EXPECT_EQ(std::string::npos, log.GetText().find("MaxSpeedMps")) << log.GetText();
    }
}

TEST_F(ActorRoom, AnActorTakenOutOfTheSceneForgetsThePlayerAndToleratesCalls)
{
    VnNodeRef hold = m_pHero;
    m_pHero->Unlink(1, 1);
    m_pHero->OnDetachTree();
    m_pHero->Cleanup();
    EXPECT_EQ(nullptr, m_pRoom->m_services.GetPlayerActor());
    EXPECT_EQ(nullptr, m_pRoom->m_services.GetControlledActor());
    EXPECT_EQ(nullptr, m_pHero->GetParent());
    m_pHero->SetBehaviour("wait");
    m_pHero->Update();
    m_pHero->Perception().PickInteractFocus();
    m_pHero->StopAnim(0.5f);
    // Its entity is no longer its to move.
    EXPECT_EQ(nullptr, m_pHero->m_Entity.Get());
    EXPECT_EQ(nullptr, m_pHero->PlaceAt(VnMatrix44::MakeIdentity()));
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 0.0f, 0.0f, 0.0f, "the entity stays");
}

// A level unloaded under a held actor takes the figure's blocks with it: the
// actor's list of entities counts them, so reading it (as a reset or the
// Kroval's colours do) never reaches a freed block, and leaving lets them go.
TEST_F(ActorRoom, TheEntitiesTheActorListsStayReadableUntilItLetsThemGo)
{
    VnNodeBase* pBlock = nullptr;
    {
        VnTNodeRef<VnSgEntityNode> block(new VnSgEntityNode());
        m_pBody->AddChild(block.Get());
        pBlock = block.Get();
        m_pHero->BindSceneNodes();
        ASSERT_EQ(2u, m_pHero->Visibility().GetEntityCount());
        EXPECT_EQ(pBlock, m_pHero->Visibility().GetEntity(1));
        // The level goes: the block is unlinked and the last outside count dropped.
        block->Unlink(1, 1);
    }
    ASSERT_EQ(2u, m_pHero->Visibility().GetEntityCount());
    m_pHero->Visibility().GetEntity(1)->m_Colours.EnableGlow = 1;
    EXPECT_EQ(1u, pBlock->GetRefCount());
    // The next reading of the figure no longer finds the block.
    m_pHero->Reset();
    ASSERT_EQ(1u, m_pHero->Visibility().GetEntityCount());
    EXPECT_EQ(m_pBody, m_pHero->Visibility().GetEntity(0));
}

// The figure's entities are listed depth first with the children in their order, past nodes that are not entities:
// the body, then its first child A and A's child, then the entity under a plain transform, then the last child B.
TEST_F(ActorRoom, TheFiguresEntitiesAreListedDepthFirstInTheirOrder)
{
    VnTNodeRef<VnSgEntityNode> a(new VnSgEntityNode()), aBelow(new VnSgEntityNode()), tBelow(new VnSgEntityNode()),
        b(new VnSgEntityNode());
    VnTNodeRef<VnSgTransformNode> t(new VnSgTransformNode());
    m_pBody->AddChild(a.Get());
    a->AddChild(aBelow.Get());
    m_pBody->AddChild(t.Get());
    t->AddChild(tBelow.Get());
    m_pBody->AddChild(b.Get());
    m_pHero->Visibility().CollectEntities(m_pBody);
    const VnSgEntityNode* const expected[] = {m_pBody, a.Get(), aBelow.Get(), tBelow.Get(), b.Get()};
    ASSERT_EQ(5u, m_pHero->Visibility().GetEntityCount());
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(expected[i], m_pHero->Visibility().GetEntity(i)) << i;
}

// A calm actor that can turn on the spot, standing (0.05 m/s at the most), leaves the turn to the turn's animation;
// alerted, without turns on the spot, or moving faster (0.06 m/s), its own turning takes it toward its facing (a
// quarter turn to the side here).
TEST_F(ActorRoom, OnlyACalmActorLeavesItsStandingTurnToTheAnimation)
{
    ASSERT_EQ(1, m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH));
    ASSERT_EQ(1u, const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->TurnOnSpotAnimsEnabled);
    ASSERT_GE(m_pHero->m_iMoveStateIndex, 0);
    ASSERT_TRUE(m_pHero->m_AnimController);
    struct Case
    {
        uint32_t uiAlert, uiTurnOnSpot;
        float fSpeed;
        bool bTurns;
    };
    for (const Case& c : {Case{ACTOR_ALERT_GREEN, 1, 0.0f, false}, Case{ACTOR_ALERT_GREEN, 1, 0.05f, false},
                          Case{ACTOR_ALERT_GREEN, 1, 0.06f, true}, Case{ACTOR_ALERT_AMBER, 1, 0.0f, true},
                          Case{ACTOR_ALERT_RED, 1, 0.0f, true}, Case{ACTOR_ALERT_GREEN, 0, 0.0f, true}}) {
        m_pHero->PlaceAt(VnMatrix44::MakeIdentity());
        m_pHero->SetAnimMotion(1);
        m_pHero->SetTurnOnSpot(c.uiTurnOnSpot);
        m_pHero->AI().SetAlertLevelQuietly(c.uiAlert);
        m_pHero->Movement().SetSpeed(c.fSpeed);
        m_pHero->Movement().OverrideTurnSpeed(3.0f);
        m_pHero->Movement().SetFacing(VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
        m_pHero->Movement().TurnToFacing();
        const VnVector4 forward = m_pHero->GetEntityTransform()->GetLocalMatrix()->vRowZ;
        if (c.bTurns)
            EXPECT_GT(forward.x, 0.01f) << c.uiAlert << c.uiTurnOnSpot << " " << c.fSpeed;
        else
            EXPECT_EQ(0.0f, forward.x) << c.uiAlert << c.uiTurnOnSpot << " " << c.fSpeed;
    }
    m_pHero->AI().SetAlertLevelQuietly(ACTOR_ALERT_GREEN);
}

// Root motion shorter than the speed asks is made up along the animation's own step where the figure allows sliding:
// a step of 1 cm at 3 m/s becomes 3 m/s x the frame time; without sliding the step stays 1 cm, and a step already
// long enough is kept.
TEST_F(ActorRoom, RootMotionShortOfTheSpeedSlidesTheRestAlongItsStepWhereAllowed)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    auto* pDefinition = const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition());
    const float fDt = VnGetFrameDeltaTime();
    ASSERT_GT(fDt, 0.0f);
    struct Case
    {
        uint32_t uiSliding;
        float fStep, fExpected;
    };
    for (const Case& c : {Case{1, 0.01f, 3.0f * fDt}, Case{0, 0.01f, 0.01f}, Case{1, 0.5f, 0.5f}}) {
        pDefinition->AnimMotionAllowSliding = c.uiSliding;
        m_pHero->SetAnimMotion(1);
        m_pHero->Movement().SetSpeed(3.0f);
        m_pHero->Movement().StartFrame();
        pAnimator->m_vRootTranslationDelta = VnVector4(0.0f, 0.0f, c.fStep, 0.0f);
        pAnimator->m_qRootRotationDelta = VnQuaternion::MakeIdentity();
        m_pHero->Movement().ComputeStep();
        const VnVector4 forward = m_pHero->GetForward();
        const VnVector4& d = m_pHero->Movement().GetMotionDelta();
        EXPECT_NEAR(c.fExpected, std::sqrt(d.LengthSq3()), 1e-5f) << c.uiSliding << " " << c.fStep;
        EXPECT_NEAR(c.fExpected, d.Dot3(forward), 1e-5f) << c.uiSliding << " " << c.fStep;
    }
    pDefinition->AnimMotionAllowSliding = 0;
    pAnimator->m_vRootTranslationDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Standing idle is the walk's state at rest: at depth 0 only.
TEST_F(ActorRoom, StandingIdleIsTheWalksStateAtDepthZeroOnly)
{
    VnAnimControllerState* pHead = m_pHero->GetAnimController()->GetActiveHead();
    ASSERT_NE(nullptr, pHead);
    ASSERT_NE(nullptr, std::strstr(pHead->m_pDefinition->GetName(), "_Move"));
    for (const auto& [fDepth, iIdle] : {std::pair{0.0f, 1}, std::pair{0.5f, 0}, std::pair{1.0f, 0}}) {
        pHead->m_fDepth = fDepth;
        EXPECT_EQ(iIdle, m_pHero->AI().IsStandingIdle()) << fDepth;
    }
    pHead->m_fDepth = 0.0f;
}

// The scripts' behaviour names, in any case: each switches the machine and is what the saved game keeps, "pc" also
// makes the actor the controlled one and the player; each behaviour reads back by its script name (the step-away
// under a follow reads "follow"; those without a script name read "unknown").
TEST_F(ActorRoom, EachBehaviourNameSwitchesTheMachineAndReadsBackByItsScriptName)
{
    VnTNodeRef<VnSgTransformNode> target = VnTestPointNode(0.0f, 0.0f, 5.0f);
    m_pHero->AI().SetTarget(target.Get()); // "follow" and "move" need something to go to
    struct Name
    {
        const char* pcName;
        int32_t iBehaviour;
        const char* pcReadBack;
    };
    const Name names[] = {{"PATROL", BEHAVIOUR_PATROL, "patrol"}, {"Guard", BEHAVIOUR_GUARD, "guard"},
                          {"wait", BEHAVIOUR_WAIT, "wait"},       {"follow", BEHAVIOUR_FOLLOW, "follow"},
                          {"MOVE", BEHAVIOUR_MOVE, "move"},       {"pc", BEHAVIOUR_HUMANCONTROL, "pc"}};
    for (const Name& n : names) {
        m_pRoom->m_services.m_controlled.Release();
        m_pRoom->m_services.m_player.Release();
        m_pRoom->m_services.m_errors.clear();
        m_pHero->SaveGame_Behaviour = BEHAVIOUR_DEFAULT;
        m_pHero->SetBehaviour(n.pcName);
        EXPECT_TRUE(m_pRoom->m_services.m_errors.empty()) << n.pcName;
        EXPECT_EQ(n.iBehaviour, m_pHero->m_BehaviourMachine.TopId()) << n.pcName;
        EXPECT_EQ(n.iBehaviour, m_pHero->SaveGame_Behaviour) << n.pcName;
        EXPECT_STREQ(n.pcReadBack, m_pHero->GetBehaviour()) << n.pcName;
        const bool bPlayer = n.iBehaviour == BEHAVIOUR_HUMANCONTROL;
        EXPECT_EQ(bPlayer ? m_pHero : nullptr, m_pRoom->m_services.m_controlled.Get()) << n.pcName;
        EXPECT_EQ(bPlayer ? m_pHero : nullptr, m_pRoom->m_services.m_player.Get()) << n.pcName;
    }
    // (The foes' pursuit and attack read back in the foes' tests: a plain actor has no such states.)
    const Name readBacks[] = {
        {"", BEHAVIOUR_MOVE_AWAY, "follow"}, {"", BEHAVIOUR_FACE, "unknown"}, {"", BEHAVIOUR_DEFAULT, "unknown"}};
    for (const Name& n : readBacks) {
        m_pHero->m_BehaviourMachine.Switch(n.iBehaviour, ACTOR_SWITCH_CLEAR_AND_PUSH);
        ASSERT_EQ(n.iBehaviour, m_pHero->m_BehaviourMachine.TopId());
        EXPECT_STREQ(n.pcReadBack, m_pHero->GetBehaviour()) << n.iBehaviour;
    }
}

// A reset (a level restarted) puts back what the level gave the actor and forgets what play made of it: the saved
// behaviour is the start behaviour, both machines are empty, no cut-scene, fully visible with the definition's
// invisibility, the falls and motion forgotten; its perception green, unwatched, out of stealth areas with a full
// stealth level, the stealth music on, a minute out of stealth areas, no targets, the follow distance its own and the
// speeds 0 to 6 m/s.
TEST_F(ActorRoom, AResetPutsBackWhatTheLevelGaveAndForgetsWhatPlayMade)
{
    VnActorAIManager& ai = m_pHero->AI();
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(1.0f, 0.0f, 1.0f);
    m_pHero->Start_Behaviour = BEHAVIOUR_GUARD;
    m_pHero->SaveGame_Behaviour = BEHAVIOUR_FOLLOW;
    m_pHero->SetCutscene(ACTOR_CUTSCENE_ACTIVE);
    m_pHero->Visibility().SetVisibility(0.25f);
    m_pHero->Visibility().SetStartInvisibility(0.5f);
    m_pHero->Visibility().SetInvisibility(0.75f);
    m_pHero->Movement().SetFalling(2.0f);
    m_pHero->SetAnimMotion(0);
    m_pHero->Movement().OverrideTurnSpeed(3.0f);
    m_pHero->SetCurrentActorType(ACTOR_NPC);
    ai.SetAlertLevelQuietly(ACTOR_ALERT_RED);
    ai.SetSensorsActive(1);
    ai.SetStealth(1);
    ai.SetStealthArea(1);
    ai.SetLastEnemyAlert(ACTOR_ALERT_AMBER);
    ai.SetMoveWalls(1);
    ai.SetMoveDuration(4.0f);
    ai.SetStealthLevel(0.25f);
    ai.SetStealthMusic(0);
    ai.SetStealthAreaTime(3.0f);
    ai.SetSavedTarget(point.Get());
    ai.SetSpline(point.Get());
    ai.SetFocus(point.Get());
    ai.SetAim(point.Get());
    m_pHero->Perception().Sensors()[0].m_fLevel = 1.5f;
    m_pHero->Perception().Sensors()[0].m_detected = m_pHero;
    const float fOwnFollow = ai.FollowDistance();
    ai.SetFollowDistance(fOwnFollow + 7.0f);
    ai.SetSpeedLimits(1.0f, 2.0f);
    m_pHero->m_ControlInput.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->m_PrevControlInput.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->Movement().SetPlacedPosition(VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    m_pHero->SetCallback(point.Get(), "OnAnimDone");
    m_pBody->m_Colours.EnableGlow = 1;
    m_pBody->m_Colours.GlowColourAdd = VnVector4(1.0f, 0.0f, 0.0f, 0.5f);
    m_pHero->m_Physics.PhysicsCollision = 0;
    m_pHero->m_Physics.PhysicsResponse = 0;
    ASSERT_TRUE(m_pHero->m_ActorCamera);
    m_pHero->Reset();
    // The body's switches are on again for the level's next start.
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsCollision);
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);
    // The controls, the placed position, the callback, the figure's glow and the actor's own camera are gone.
    EXPECT_EQ(0.0f, m_pHero->m_ControlInput.MoveDirection.z);
    EXPECT_EQ(0.0f, m_pHero->m_PrevControlInput.MoveDirection.z);
    ExpectRow(m_pHero->Movement().GetPlacedPosition(), 0.0f, 0.0f, 0.0f, "placed position");
    EXPECT_FALSE(m_pHero->m_animCallback);
    EXPECT_EQ(0u, m_pBody->m_Colours.EnableGlow);
    EXPECT_EQ(0.0f, m_pBody->m_Colours.GlowColourAdd.w);
    EXPECT_FALSE(m_pHero->m_ActorCamera);
    EXPECT_EQ(BEHAVIOUR_GUARD, m_pHero->SaveGame_Behaviour);
    EXPECT_EQ(0u, m_pHero->m_BehaviourMachine.GetDepth());
    EXPECT_EQ(0u, m_pHero->m_ActionMachine.GetDepth());
    EXPECT_EQ(ACTOR_CUTSCENE_NONE, m_pHero->GetCutscene());
    EXPECT_EQ(1.0f, m_pHero->Visibility().GetVisibility());
    EXPECT_EQ(0.5f, m_pHero->Visibility().GetInvisibility());
    EXPECT_EQ(0u, m_pHero->Movement().IsFalling());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetFallTime());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
    EXPECT_EQ(-1.0f, m_pHero->Movement().GetTurnSpeedOverride());
    EXPECT_EQ(m_pHero->m_ActorType, m_pHero->GetCurrentActorType());
    EXPECT_EQ(ACTOR_HUMAN_CONTROLLED, m_pHero->GetCurrentActorType());
    EXPECT_EQ(ACTOR_ALERT_GREEN, ai.AlertLevel());
    EXPECT_EQ(0u, ai.SensorsActive());
    EXPECT_EQ(0u, ai.Stealth());
    EXPECT_EQ(0u, ai.StealthArea());
    EXPECT_EQ(ACTOR_ALERT_GREEN, ai.LastEnemyAlert());
    EXPECT_EQ(0u, ai.MoveWalls());
    EXPECT_EQ(0.0f, ai.MoveDuration());
    EXPECT_EQ(1.0f, ai.StealthLevel());
    EXPECT_EQ(1u, ai.StealthMusic());
    EXPECT_EQ(60.0f, ai.StealthAreaTime());
    for (const VnNodeBase* p : {ai.SavedTarget(), ai.Spline(), ai.Focus(), ai.Aim()}) EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0.0f, m_pHero->Perception().Sensors()[0].m_fLevel);
    EXPECT_EQ(nullptr, m_pHero->Perception().Sensors()[0].m_detected.Get());
    EXPECT_EQ(fOwnFollow, ai.SavedFollowDistance());
    EXPECT_EQ(0.0f, ai.MinSpeed());
    EXPECT_EQ(6.0f, ai.MaxSpeed());
}

// Each frame of the player's actor: the HUD shows the stealth icon while it is in a stealth area and the highest
// alert the game reports; the behaviour on top is published; a focus or aim target that is switched off is let go,
// one switched on kept. Another actor (an NPC) tells the HUD nothing.
TEST_F(ActorRoom, EachFrameThePlayerTellsTheHudAndLetsGoOfTargetsSwitchedOff)
{
    VnTestActorServices& services = m_pRoom->m_services;
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    services.m_iHighestAlert = 2;
    for (uint32_t uiArea : {1u, 0u}) {
        m_pHero->AI().SetStealthArea(uiArea);
        services.m_iStealthIcon = -1;
        services.m_iHudAlert = -1;
        m_pRoom->Frame();
        EXPECT_EQ(static_cast<int>(uiArea), services.m_iStealthIcon);
        EXPECT_EQ(2, services.m_iHudAlert);
        EXPECT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->Current_Behaviour);
    }
    VnTNodeRef<VnSgTransformNode> on = VnTestPointNode(0.0f, 1.7f, 2.0f), off = VnTestPointNode(0.0f, 1.7f, 2.0f);
    on->SetBaseFlagBits(VN_BF_ENABLED);
    off->ClearBaseFlagBits(VN_BF_ENABLED);
    for (const auto& [pFocus, pAim] : {std::pair{on.Get(), off.Get()}, std::pair{off.Get(), on.Get()}}) {
        m_pHero->AI().SetFocus(pFocus);
        m_pHero->AI().SetAim(pAim);
        m_pRoom->Frame();
        EXPECT_EQ(pFocus == on.Get() ? on.Get() : nullptr, m_pHero->AI().Focus());
        EXPECT_EQ(pAim == on.Get() ? on.Get() : nullptr, m_pHero->AI().Aim());
    }
    m_pHero->AI().ClearFocus();
    m_pHero->AI().ClearAim();
    // An NPC: nothing to the HUD.
    m_pHero->SetCurrentActorType(ACTOR_NPC);
    services.m_iStealthIcon = -1;
    services.m_iHudAlert = -1;
    m_pRoom->Frame();
    EXPECT_EQ(-1, services.m_iStealthIcon);
    EXPECT_EQ(-1, services.m_iHudAlert);
}

// A teleport puts the actor on the node's place; the player's camera then starts afresh behind it (once a teleport),
// another actor's teleport leaves the player's camera alone; no node is refused with a message.
TEST_F(ActorRoom, ATeleportedPlayerGetsItsCameraResetAnotherActorDoesNot)
{
    VnTestActorServices& services = m_pRoom->m_services;
    VnTNodeRef<VnSgTransformNode> spot = VnTestPointNode(2.0f, 0.0f, 3.0f);
    services.SetPlayerActor(m_pHero);
    services.m_iCameraResets = 0;
    m_pHero->Teleport(spot.Get());
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 2.0f, 0.0f, 3.0f, "teleported");
    EXPECT_EQ(1, services.m_iCameraResets);
    services.m_player.Release();
    m_pHero->Teleport(spot.Get());
    EXPECT_EQ(1, services.m_iCameraResets);
    services.m_errors.clear();
    m_pHero->Teleport(nullptr);
    ASSERT_EQ(1u, services.m_errors.size());
    EXPECT_EQ("Teleport error, there's no node to teleport to (Hero:0)\n", services.m_errors[0]);
}

// Placing an actor (a world matrix turned a quarter about y, at (1, 0, 2)) stops it, forgets its control records,
// faces it along the place's z row and ends its scripted animation: the script's callback is called once, then
// forgotten.
TEST_F(ActorRoom, PlacingAnActorStopsItFacesItAndCallsItsAnimationCallbackOnce)
{
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    m_pHero->Movement().SetTargetSpeed(3.0f);
    m_pHero->Movement().SetSpeed(3.0f);
    m_pHero->Movement().SetMoveDirection(VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    VnActorControlInput walk;
    walk.MoveDirection = VnVector4(0.0f, 0.0f, 1.0f, 0.0f);
    m_pHero->SetControlInput(walk);
    m_pHero->SetControlInput(walk);
    const VnMatrix44 place(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f),
                           VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 2.0f, 1.0f));
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 1.0f, 0.0f, 2.0f, "placed");
    ExpectRow(m_pBody->GetWorldMatrix(1).vTran, 1.0f, 0.0f, 2.0f, "placed, other buffer");
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "facing");
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 0.0f, 0.0f, 0.0f, "move direction");
    EXPECT_EQ(0.0f, m_pHero->Movement().GetCurrentSpeed());
    EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0.0f, m_pHero->m_ControlInput.MoveDirection.z);
    EXPECT_EQ(0.0f, m_pHero->m_PrevControlInput.MoveDirection.z);
    m_pHero->PlaceAt(place);
    EXPECT_EQ(std::vector<std::string>{"Hero:0 OnAnimDone"}, m_pRoom->m_services.m_scriptCalls);
}

// The script's "animation done" answer (message 2 of the handler named "LUA") runs the actor's animation callback,
// once; another id of that handler, or id 2 of another handler, leaves it waiting.
TEST_F(ActorRoom, OnlyTheScriptsAnimationDoneMessageRunsTheCallback)
{
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    VnMessageHandlerBase lua, other;
    lua.SetName("LUA");
    other.SetName("Logic");
    struct Case
    {
        VnMessageHandlerBase* pHandler;
        uint32_t uiId;
        size_t uCalls; // callbacks run so far
    };
    const Case cases[] = {{&lua, 1, 0}, {&lua, 3, 0}, {&other, 2, 0}, {nullptr, 2, 0}, {&lua, 2, 1}, {&lua, 2, 1}};
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    for (const Case& c : cases) {
        VnMessage message;
        message.SetTarget(m_pHero);
        message.SetHandler(c.pHandler);
        message.SetWord(0, 0, c.uiId);
        m_pHero->OnMessage(message);
        EXPECT_EQ(c.uCalls, m_pRoom->m_services.m_scriptCalls.size())
            << (c.pHandler ? c.pHandler->GetName().GetCStr() : "none") << " " << c.uiId;
    }
    ASSERT_EQ(1u, m_pRoom->m_services.m_scriptCalls.size());
    EXPECT_EQ("Hero:0 OnAnimDone", m_pRoom->m_services.m_scriptCalls[0]);
}

// With no focus target the head looks at the interactable in focus, moved by the interactable's look-at offset:
// an offset 3 m to either side (and 4 m ahead) turns the look point to that side of the head.
TEST_F(ActorRoom, TheHeadLooksAtTheFocusedInteractableMovedByItsLookAtOffset)
{
    for (const float fSide : {3.0f, -3.0f}) {
        m_pRoom->m_services.m_vLookAtOffset = VnVector4(fSide, 0.0f, 4.0f, 0.0f);
        m_pHero->Perception().SetFocus(m_pBox, m_pBox);
        for (int i = 0; i < 150; ++i) m_pRoom->Frame();
        const VnVector4 head = m_pHero->GetChannelWorldMatrix(2).vTran;
        const float fAcross = m_pHero->Perception().GetLookAtPoint().x - head.x;
        EXPECT_GT(fSide > 0.0f ? fAcross : -fAcross, 0.3f) << fSide;
    }
}

// A focused interactable whose entity is a plain place (no bounds to aim at) is looked at on that place moved by the
// look-at offset: the place (0, 1.7, 2) straight ahead of the head, the offset added as it stands.
TEST_F(ActorRoom, APlaceInFocusIsLookedAtMovedByTheLookAtOffset)
{
    VnTNodeRef<VnSgTransformNode> place = VnTestPointNode(0.0f, 1.7f, 2.0f);
    place->SetBaseFlagBits(VN_BF_ENABLED);
    struct Case
    {
        float fOffsetX, fOffsetY;
        float fX, fY; // the look point settled, at z 2
    };
    const Case cases[] = {{0.5f, 0.0f, 0.5f, 1.7f}, {-0.5f, 0.0f, -0.5f, 1.7f}, {0.0f, -0.4f, 0.0f, 1.3f}};
    for (const Case& c : cases) {
        m_pRoom->m_services.m_vLookAtOffset = VnVector4(c.fOffsetX, c.fOffsetY, 0.0f, 0.0f);
        m_pHero->Perception().SetFocus(m_pBox, place.Get());
        for (int i = 0; i < 150; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), c.fX, c.fY, 2.0f, "offset");
    }
}

// The head is turned only on a figure with both a head and a neck channel: without a neck the look-at weight still
// grows to 1 as the head faces a point ahead, but no channel is overridden.
TEST_F(ActorRoom, WithoutANeckChannelTheHeadIsNotTurned)
{
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    VnTNodeRef<VnSgTransformNode> ahead = VnTestPointNode(0.5f, 1.7f, 2.0f);
    ahead->SetBaseFlagBits(VN_BF_ENABLED);
    m_pHero->m_iNeckChannel = -1;
    m_pHero->AI().SetFocus(ahead.Get());
    for (int i = 0; i < 40; ++i) m_pRoom->Frame();
    EXPECT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    for (uint32_t u = 0; u < 3; ++u) EXPECT_EQ(0.0f, pAnimator->GetOverride(u).m_fRotationWeight) << u;
    // The neck given back: the head turns.
    m_pHero->m_iNeckChannel = 1;
    m_pRoom->Frame();
    EXPECT_EQ(1.0f, pAnimator->GetOverride(2).m_fRotationWeight);
    m_pHero->AI().ClearFocus();
}

// A figure without a head channel looks at the centre of the entity in focus moved by the look-at offset, whatever
// height it stands at: the box's centre (0, 0.5, 1.2), and 0.5 m to +x with the offset, and no channel is turned.
TEST_F(ActorRoom, WithoutAHeadTheLookGoesToTheEntitysCentreMovedByTheOffset)
{
    m_pBox->AddBounds(VnVector4(-0.5f, -0.5f, -0.5f, 0.0f), VnVector4(0.5f, 0.5f, 0.5f, 0.0f));
    m_pBox->UpdateBounds();
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    m_pHero->m_iHeadChannel = -1;
    for (const auto& [fOffset, fX] : {std::pair{0.0f, 0.0f}, {0.5f, 0.5f}}) {
        m_pRoom->m_services.m_vLookAtOffset = VnVector4(fOffset, 0.0f, 0.0f, 0.0f);
        m_pHero->Perception().SetFocus(m_pBox, m_pBox);
        for (int i = 0; i < 90; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), fX, 0.5f, 1.2f, "centre");
    }
    for (uint32_t u = 0; u < 3; ++u) EXPECT_EQ(0.0f, pAnimator->GetOverride(u).m_fRotationWeight) << u;
    m_pHero->m_iHeadChannel = 2;
}

// A dialogue event goes to the node tagged "lua_dialogue" (in any case) below the actor, searched depth first: a
// node tagged otherwise is passed over, and the tagged one below it is found.
TEST_F(ActorRoom, ADialogueEventGoesToTheNodeTaggedForDialogueBelowTheActor)
{
    VnTNodeRef<VnSgNode> other(new VnSgNode()), script(new VnSgNode());
    other->SetName("Props");
    other->SetTag("lua_props");
    script->SetTag("LUA_Dialogue");
    m_pHero->AddChild(other.Get());
    other->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    calls.clear();
    // While the game holds the dialogue nothing is said, forced or not.
    m_pRoom->m_services.m_bDialogueBlocked = true;
    VnSgActorNode::TriggerDialogue(m_pHero, "Hello", true);
    EXPECT_TRUE(calls.empty());
    m_pRoom->m_services.m_bDialogueBlocked = false;
    VnSgActorNode::TriggerDialogue(m_pHero, "Hello", true);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Props Hello", calls[0]);
}

// An actor given as the look target is looked at through its entity, as that entity would be. The box is given a
// metre cube of bounds about its place (0, 0.5, 1.2), below the head at (0, 1.7, 0): the look goes a metre from the
// head toward the box's centre, along (0, -1.2, 1.2) / 1.697, to (0, 0.99289, 0.70711).
TEST_F(ActorRoom, AnActorAsTheLookTargetIsLookedAtThroughItsEntity)
{
    m_pBox->AddBounds(VnVector4(-0.5f, -0.5f, -0.5f, 0.0f), VnVector4(0.5f, 0.5f, 0.5f, 0.0f));
    m_pBox->UpdateBounds();
    VnTNodeRef<VnSgActorNode> other(new VnSgActorNode());
    other->m_Entity = m_pBox;
    for (VnNodeBase* pTarget : {static_cast<VnNodeBase*>(other.Get()), static_cast<VnNodeBase*>(m_pBox)}) {
        m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 1.0f, 0.0f));
        m_pHero->AI().SetFocus(pTarget);
        for (int i = 0; i < 90; ++i) m_pRoom->Frame();
        ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.0f, 0.99289f, 0.70711f,
                  pTarget == m_pBox ? "box" : "actor");
        EXPECT_FLOAT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    }
    m_pHero->AI().ClearFocus();
    // With no focus target, the box as the interactable in focus (no look-at offset) is looked at the same way.
    m_pRoom->m_services.m_vLookAtOffset = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 1.0f, 0.0f));
    m_pHero->Perception().SetFocus(m_pBox, m_pBox);
    for (int i = 0; i < 90; ++i) m_pRoom->Frame();
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.0f, 0.99289f, 0.70711f, "interactable");
}

// An entity reaching from below the head to above it is looked at level with the head: the box's bounds, 2.5 m tall
// over y 0..2.5 about (0, 0.5, 1.2), hold the head's height 1.7, so the look goes a metre straight ahead, to
// (0, 1.7, 1); looking at the box's centre (0, 1.25, 1.2) would take it down to (0, 1.3489, 0.93633).
TEST_F(ActorRoom, AnEntityReachingAboveTheHeadIsLookedAtLevelWithIt)
{
    m_pBox->AddBounds(VnVector4(-0.5f, -0.5f, -0.5f, 0.0f), VnVector4(0.5f, 2.0f, 0.5f, 0.0f));
    m_pBox->UpdateBounds();
    m_pHero->Perception().SetLookAtPoint(VnVector4(0.0f, 1.7f, 1.0f, 0.0f));
    m_pHero->AI().SetFocus(m_pBox);
    for (int i = 0; i < 90; ++i) m_pRoom->Frame();
    ExpectRow(m_pHero->Perception().GetLookAtPoint(), 0.0f, 1.7f, 1.0f, "level");
    m_pHero->AI().ClearFocus();
}

// A behaviour set by script ends the scripted animation and puts the actor where it stands: the animation is
// forgotten and its callback runs once.
TEST_F(ActorRoom, ABehaviourSetByScriptEndsTheScriptedAnimationWithItsCallback)
{
    VnNodeBase* pStand = m_pRoom->Find("HeroStand");
    ASSERT_NE(nullptr, pStand);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(m_pHero->m_ScriptedAnim);
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    EXPECT_TRUE(calls.empty());
    m_pHero->SetBehaviour("guard");
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    EXPECT_EQ(std::vector<std::string>{"Hero:0 OnAnimDone"}, calls);
    m_pHero->SetBehaviour("wait");
    EXPECT_EQ(1u, calls.size());
}

// The scripts' target, facing and move calls. A target is taken as a transform: an actor gives its entity; a node
// that is no transform, or none, leaves the target as it was. A facing is made level and of length one; a facing
// straight up has no direction and is not taken. A move in a direction faces and heads that way, level, at the speed
// given, on code's motion (no root motion); a speed that is not a number changes nothing.
TEST_F(ActorRoom, TheScriptsTargetFacingAndMoveCallsTakeWhatTheyAreGiven)
{
    VnTNodeRef<VnSgActorNode> other(new VnSgActorNode());
    other->m_Entity = m_pBox;
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(2.0f, 0.0f, 2.0f);
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    const std::pair<VnNodeBase*, VnNodeBase*> targets[] = {
        {point.Get(), point.Get()}, {other.Get(), m_pBox}, {plain.Get(), m_pBox}, {nullptr, m_pBox}};
    for (const auto& [pGiven, pExpected] : targets) {
        m_pHero->SetTarget(pGiven);
        EXPECT_EQ(pExpected, m_pHero->AI().SavedTarget()) << (pGiven ? pGiven->GetNameOrNoName() : "none");
    }
    m_pHero->SetFacingDirection(VnVector4(3.0f, 5.0f, 4.0f, 0.0f));
    ExpectRow(m_pHero->Movement().GetFacing(), 0.6f, 0.0f, 0.8f, "facing");
    m_pHero->SetFacingDirection(VnVector4(0.0f, 2.0f, 0.0f, 0.0f));
    ExpectRow(m_pHero->Movement().GetFacing(), 0.6f, 0.0f, 0.8f, "facing straight up");
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(0.0f, 1.0f, -2.0f, 0.0f), 2.5f);
    ExpectRow(m_pHero->Movement().GetFacing(), 0.0f, 0.0f, -1.0f, "move: facing");
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 0.0f, 0.0f, -1.0f, "move: heading");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0u, m_pHero->GetAnimMotion());
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), std::nanf(""));
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 0.0f, 0.0f, -1.0f, "a speed that is not a number");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
}

// The three stop forms each fade out their own queue only, over the blend given (0.4 s): the scripted form the
// cut-scene queue, the base form the base queue, the facial form the facial queue. Stopping the scripted form also
// forgets the scripted animation and runs its callback, once; with no scripted animation no callback runs. Placing
// the actor cuts the scripted animation at once (no fade); so does a behaviour set by a script, which places the actor
// where it stands after asking for a fade.
TEST_F(ActorRoom, EachStopFormFadesOnlyItsOwnQueueAndAStoppedScriptRunsItsCallbackOnce)
{
    auto* pStand = VnNodeAs<VnDefAnimStreamNode>(m_pRoom->Find("HeroStand"));
    ASSERT_NE(nullptr, pStand);
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    const uint32_t aQueues[3] = {CUTSCENE, BASE, FACIAL_EXPRESSION};
    // Every queue plays the stand; the frame starts them.
    auto playAll = [&] {
        for (uint32_t uiQueue : aQueues) pAnimator->GetQueue(uiQueue).Clear();
        m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
        m_pHero->PlayAnimBase(pStand, 1.0f, 0.0f, 0.0f);
        m_pHero->PlayAnimFacial(pStand, 1.0f, 0.0f, 0.0f);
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

// transform.
TEST_F(ActorRoom, AnActorWithoutAnEntityIsPlacedAndReadThroughTheNodesAboveIt)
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
    ExpectRow(m_pBox->GetLocalMatrix()->vTran, 3.0f, 0.5f, -2.0f, "box placed");
    ExpectRow(m_pBox->GetLocalMatrix()->vRowZ, 1.0f, 0.0f, 0.0f, "box turned");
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
TEST_F(ActorRoom, TheEntitysPlaceTheHeadTheBearingToANodeAndTheSavedBehaviour)
{
    VnMatrix44 place = VnMatrix44::MakeIdentity();
    place.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    place.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    m_pHero->SetEntityPosition(VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    ExpectRow(m_pBody->GetLocalMatrix()->vTran, 1.0f, 2.0f, 3.0f, "moved");
    ExpectRow(m_pBody->GetLocalMatrix()->vRowZ, 1.0f, 0.0f, 0.0f, "still turned");
    ExpectRow(m_pBody->GetLocalMatrix()->vRowX, 0.0f, 0.0f, -1.0f, "still turned, x");

    place = VnMatrix44::MakeIdentity();
    place.vTran = VnVector4(2.0f, 0.0f, 3.0f, 1.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(place));
    m_pRoom->Frame();
    VnTNodeRef<VnSgTransformNode> point = VnTestPointNode(4.0f, 1.0f, 5.0f);
    EXPECT_NEAR(45.0f, m_pHero->GetBearingToNode(point.Get()), 1e-4f);

    ASSERT_EQ(2, m_pHero->m_iHeadChannel);
    VnMatrix44 head;
    m_pHero->GetHeadMatrix(head);
    const VnMatrix44 channel = m_pHero->GetChannelWorldMatrix(2), entity = m_pHero->GetEntityWorldMatrix();
    ASSERT_NE(channel.vTran.y, entity.vTran.y); // the head stands above the feet
    ExpectRow(head.vTran, channel.vTran.x, channel.vTran.y, channel.vTran.z, "head");
    m_pHero->m_iHeadChannel = -1;
    m_pHero->GetHeadMatrix(head);
    ExpectRow(head.vTran, entity.vTran.x, entity.vTran.y, entity.vTran.z, "no head");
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
TEST_F(ActorRoom, DyingKeepsItsCauseAndEndsUnderTheDeadBehaviour)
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
TEST_F(ActorRoom, ASetBehaviourStopsTheActorAndAMoveAlongADirectionKeepsItLevel)
{
    m_pHero->MoveInDirection(VnVector4(3.0f, 4.0f, 0.0f, 0.0f), 2.5f);
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "facing");
    ExpectRow(m_pHero->Movement().GetMoveDirection(), 1.0f, 0.0f, 0.0f, "moving");
    EXPECT_EQ(2.5f, m_pHero->Movement().GetTargetSpeed());
    EXPECT_EQ(0u, m_pHero->GetAnimMotion());
    m_pHero->SetAnimMotion(1);
    m_pHero->MoveInDirection(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), std::numeric_limits<float>::quiet_NaN());
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "refused: facing");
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
    ExpectRow(m_pHero->Movement().GetFacing(), forward.x, forward.y, forward.z, "stopped: facing");
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, at.x, at.y, at.z, "stopped: where it stood");
}

// The player's words on entering and leaving a stealth area (a one-in-two draw: forty tries) are said only while the
// game lets dialogue be said: with dialogue off, or held by the game, nothing is said.
TEST_F(ActorRoom, TheStealthAreasWordsWaitForDialogueToBeOn)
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
TEST_F(ActorRoom, AFoesPatrolPauseMustNotBeNegative)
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

// A teleport to the origin puts the actor back at its entity's authored place (here 1 m right and 1 m back), facing
// as authored (+Z), wherever it was put since.
TEST_F(ActorRoom, ATeleportToTheOriginPutsTheActorAtItsEntitysAuthoredPlace)
{
    m_pBody->m_vTranslate = VnVector4(1.0f, 0.0f, -1.0f, 0.0f);
    const VnMatrix44 elsewhere(VnVector4(0.0f, 0.0f, -1.0f, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f),
                               VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(-1.0f, 0.0f, 1.5f, 1.0f));
    ASSERT_NE(nullptr, m_pHero->PlaceAt(elsewhere));
    ExpectRow(m_pHero->Movement().GetFacing(), 1.0f, 0.0f, 0.0f, "placed");
    m_pHero->TeleportToOrigin();
    ExpectRow(m_pBody->GetWorldMatrix(0).vTran, 1.0f, 0.0f, -1.0f, "teleported");
    ExpectRow(m_pHero->Movement().GetFacing(), 0.0f, 0.0f, 1.0f, "teleported: facing");
}

// A scripted animation makes the actor wait (and the saved game keep the wait) unless it waits or faces already.
TEST_F(ActorRoom, AScriptedAnimationMakesTheActorWaitUnlessItWaitsOrFaces)
{
    VnNodeBase* pStand = m_pRoom->Find("HeroStand");
    ASSERT_NE(nullptr, pStand);
    const std::pair<int32_t, int32_t> cases[] = {{BEHAVIOUR_GUARD, BEHAVIOUR_WAIT},
                                                 {BEHAVIOUR_HUMANCONTROL, BEHAVIOUR_WAIT},
                                                 {BEHAVIOUR_FACE, BEHAVIOUR_FACE},
                                                 {BEHAVIOUR_WAIT, BEHAVIOUR_WAIT}};
    for (const auto& [iBefore, iAfter] : cases) {
        m_pHero->m_BehaviourMachine.Switch(iBefore, ACTOR_SWITCH_REPLACE);
        m_pHero->SaveGame_Behaviour = BEHAVIOUR_PATROL;
        m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(m_pHero->m_ScriptedAnim) << iBefore;
        EXPECT_EQ(iAfter, m_pHero->m_BehaviourMachine.TopId()) << iBefore;
        EXPECT_EQ(iAfter == iBefore ? BEHAVIOUR_PATROL : BEHAVIOUR_WAIT, m_pHero->SaveGame_Behaviour) << iBefore;
    }
}

// A scripted animation whose loop is taken off ends when its time reaches its length (the stand's 1 s): the frame
// after, the actor forgets it and runs its callback, once. A looping one plays on (two seconds here).
TEST_F(ActorRoom, AScriptedAnimationOutOfItsLoopEndsAtItsLengthWithItsCallbackOnce)
{
    VnNodeBase* pStand = m_pRoom->Find("HeroStand");
    ASSERT_NE(nullptr, pStand);
    VnTNodeRef<VnSgNode> script(new VnSgNode());
    m_pHero->AddChild(script.Get());
    auto& calls = m_pRoom->m_services.m_scriptCalls;
    m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f);
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    for (int i = 0; i < 60; ++i) m_pRoom->Frame();
    EXPECT_TRUE(m_pHero->m_ScriptedAnim);
    EXPECT_TRUE(calls.empty());
    m_pHero->PlayAnim(pStand, 1.0f, 0.0f, 0.0f); // a new play: the old one's callback was run
    ASSERT_EQ(1u, calls.size());
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    m_pHero->DisableAnimLoop();
    auto time = [this] {
        auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_pHero->m_ScriptedAnim.Get());
        return pStream ? pStream->GetLocalTimeValue() : -1.0f;
    };
    for (int i = 0; i < 40 && time() < 1.0f; ++i) {
        m_pRoom->Frame();
        ASSERT_EQ(1u, calls.size()) << i;
    }
    EXPECT_FLOAT_EQ(1.0f, time());
    m_pRoom->Frame();
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    EXPECT_EQ(2u, calls.size());
    for (int i = 0; i < 5; ++i) m_pRoom->Frame();
    EXPECT_EQ(2u, calls.size());
    // A scripted animation that is no stream (its stream gone) ends at the next frame with its callback, once.
    m_pHero->m_ScriptedAnim = VnNodeRef(new VnSgNode());
    m_pHero->SetCallback(script.Get(), "OnAnimDone");
    m_pRoom->Frame();
    EXPECT_FALSE(m_pHero->m_ScriptedAnim);
    EXPECT_EQ(3u, calls.size());
    m_pRoom->Frame();
    EXPECT_EQ(3u, calls.size());
}

// A script's play of a stream that does not loop runs for the stream's length (HeroStand: 1 s); a looping stream, or a
// play given a negative blend-out, runs until it is stopped (no length, -1). The same for the scripted, the base and
// the facial queues, and for a play handed a playing stream in place of its definition.
TEST_F(ActorRoom, AScriptsPlayRunsForTheStreamsLengthUnlessItLoopsOrHasANegativeBlendOut)
{
    auto* pStand = VnNodeAs<VnDefAnimStreamNode>(m_pRoom->Find("HeroStand"));
    ASSERT_NE(nullptr, pStand);
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    const uint32_t uiFlags = pStand->m_uiFlags;
    struct Case
    {
        bool bLooped;
        float fBlendOut;
        float fDuration;
    };
    const Case cases[] = {{false, 0.25f, 1.0f}, {false, 0.0f, 1.0f}, {false, -0.25f, -1.0f}, {true, 0.25f, -1.0f}};
    for (uint32_t uiQueue : {CUTSCENE, BASE, FACIAL_EXPRESSION})
        for (const Case& c : cases) {
            pStand->m_uiFlags = c.bLooped ? (uiFlags | 1u) : (uiFlags & ~1u);
            VnPlayQueue& queue = pAnimator->GetQueue(uiQueue);
            queue.Clear();
            if (uiQueue == CUTSCENE)
                m_pHero->PlayAnim(pStand, 1.0f, 0.0f, c.fBlendOut);
            else if (uiQueue == BASE)
                m_pHero->PlayAnimBase(pStand, 1.0f, 0.0f, c.fBlendOut);
            else
                m_pHero->PlayAnimFacial(pStand, 1.0f, 0.0f, c.fBlendOut);
            const VnPlayQueueEntry* pEntry = queue.GetFirst();
            ASSERT_NE(nullptr, pEntry) << uiQueue;
            EXPECT_EQ(c.fDuration, pEntry->m_fDuration) << uiQueue << " looped " << c.bLooped << " " << c.fBlendOut;
        }
    // A play handed a playing stream in place of a definition takes the stream's definition for its length.
    VnPlayQueue& queue = pAnimator->GetQueue(BASE);
    for (const auto& [bLooped, fDuration] : {std::pair{false, 1.0f}, {true, -1.0f}}) {
        pStand->m_uiFlags = bLooped ? (uiFlags | 1u) : (uiFlags & ~1u);
        queue.Clear();
        m_pHero->PlayAnimBase(pStand, 1.0f, 0.0f, 0.25f);
        ASSERT_NE(nullptr, queue.GetFirst());
        VnTNodeRef<VnSgNode> stream = queue.GetFirst()->m_node;
        ASSERT_NE(nullptr, VnNodeAs<VnSgAnimStreamNode>(stream.Get()));
        queue.Clear();
        m_pHero->PlayAnimBase(stream.Get(), 1.0f, 0.0f, 0.25f);
        ASSERT_NE(nullptr, queue.GetFirst()) << bLooped;
        EXPECT_EQ(fDuration, queue.GetFirst()->m_fDuration) << "a stream, looped " << bLooped;
    }
    pStand->m_uiFlags = uiFlags;
}

// With nothing to look at the weight fades over the react time (1 s; frames of 1/30 s): from 1 to a half in 15
// frames, to nothing in 30.
TEST_F(ActorRoom, WithNothingToLookAtTheLookAtWeightFadesOverTheReactTime)
{
    VnTNodeRef<VnSgTransformNode> ahead = VnTestPointNode(0.0f, 1.7f, 2.0f);
    ahead->SetBaseFlagBits(VN_BF_ENABLED);
    m_pHero->AI().SetFocus(ahead.Get());
    for (int i = 0; i < 40; ++i) m_pRoom->Frame();
    ASSERT_FLOAT_EQ(1.0f, m_pHero->Perception().GetLookAtWeight());
    m_pHero->AI().ClearFocus();
    for (int i = 0; i < 15; ++i) m_pRoom->Frame();
    EXPECT_NEAR(0.5f, m_pHero->Perception().GetLookAtWeight(), 1e-5f);
    for (int i = 0; i < 15; ++i) m_pRoom->Frame();
    EXPECT_NEAR(0.0f, m_pHero->Perception().GetLookAtWeight(), 1e-5f);
}

// A rig that names its channels the entity way ("VN_ENTITY_Neck", "VN_ENTITY_Head") is bound by those names when the
// short ones are missing: the neck is channel 1 and the head 2, as in the room's own figure.
TEST(ActorRig, ChannelsNamedTheEntityWayAreFoundByThoseNames)
{
    std::string description = VnTestHeroDescription(VN_TEST_SOURCE_ROOT);
    for (const auto& [pcFrom, pcTo] :
         {std::pair{"Hero|Neck", "Hero|VN_ENTITY_Neck"}, {"Hero|Head", "Hero|VN_ENTITY_Head"}}) {
        const size_t at = description.find(pcFrom);
        ASSERT_NE(std::string::npos, at) << pcFrom;
        description.replace(at, std::strlen(pcFrom), pcTo);
    }
    const std::string figure = VnTestFigureNodeFile(VN_TEST_SOURCE_ROOT, description);
    ASSERT_FALSE(figure.empty());
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, figure);
    VnSgActorNode* pHero = room.Hero();
    ASSERT_NE(nullptr, pHero);
    EXPECT_EQ(1, pHero->m_iNeckChannel);
    EXPECT_EQ(2, pHero->m_iHeadChannel);
    EXPECT_EQ(-1, pHero->m_iTorsoChannel);
}

// A reset puts out the glow of the actor's figure and of every entity below it, however deep, and ends a fade: an
// actor authored invisible stays wholly invisible over the frames after it, with no fade cue.
TEST_F(ActorRoom, AResetPutsOutTheFiguresGlowDownItsTreeAndEndsAFade)
{
    const FigureTree tree = GrowFigureTree();
    VnSgEntityNode* const hand = tree.hand.Get();
    VnSgEntityNode* const ring = tree.ring.Get();
    VnSgEntityNode* const glowing[] = {m_pBody, hand, ring};
    for (VnSgEntityNode* p : glowing) {
        p->m_Colours.EnableGlow = 1;
        p->m_Colours.GlowColourAdd = VnVector4(0.0f, 1.0f, 0.0f, 0.8f);
    }
    const VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue = AddFadeCue();
    ASSERT_NE(nullptr, cue.Get());
    VnActorVisibility& v = m_pHero->Visibility();
    v.SetStartInvisibility(1.0f);
    v.StartFading(1.0f, 2.5f, 0.5f, 1.0f);
    v.Step(0.25f); // fading out: half way
    ASSERT_NEAR(0.5f, v.GetInvisibility(), 1e-6f);
    // Every sensor warmed and holding someone.
    for (VnActorSensor& sensor : m_pHero->Perception().Sensors()) {
        sensor.m_fLevel = 0.75f;
        sensor.m_detected = m_pBox;
    }
    ASSERT_EQ(1, m_pHero->Reset());
    // The sensors are cold and hold no one.
    for (const VnActorSensor& sensor : m_pHero->Perception().Sensors()) {
        EXPECT_EQ(0.0f, sensor.m_fLevel);
        EXPECT_EQ(nullptr, sensor.m_detected.Get());
    }
    // The fade's four times (saved with the actor) are forgotten with it.
    EXPECT_EQ(0.0f, v.GetFadeVisibleTime());
    EXPECT_EQ(0.0f, v.GetFadeInvisibleTime());
    EXPECT_EQ(0.0f, v.GetFadeOutTime());
    EXPECT_EQ(0.0f, v.GetFadeInTime());
    for (VnSgEntityNode* p : glowing) {
        EXPECT_EQ(0u, p->m_Colours.EnableGlow) << p->GetName();
        EXPECT_EQ(0.0f, p->m_Colours.GlowColourAdd.w) << p->GetName();
        EXPECT_EQ(0.0f, p->m_Colours.GlowColourAdd.y) << p->GetName();
    }
    const int iCues = cue->m_iTriggers;
    for (int i = 0; i < 4; ++i) {
        v.Step(0.25f);
        EXPECT_EQ(1.0f, v.GetInvisibility()) << i;
        EXPECT_EQ(1.0f, v.GetVisibility()) << i;
    }
    EXPECT_EQ(iCues, cue->m_iTriggers);
}

// While the game's clock is paused (the pause menu is up) the actor's later steps wait: its fade stands where it was,
// and the fade's frames go on once the clock runs again (fading out over 1 s in frames of 1/30 s).
TEST_F(ActorRoom, WhileTheClockIsPausedTheActorsFadeStandsStill)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(nullptr, pClock);
    ASSERT_NEAR(1.0f / 30.0f, VnGetFrameDeltaTime(), 1e-7f);
    VnActorVisibility& v = m_pHero->Visibility();
    v.StartFading(1.0f, 2.0f, 1.0f, 1.0f);
    m_pRoom->Frame();
    const float fStart = v.GetInvisibility();
    ASSERT_NEAR(1.0f / 30.0f, fStart, 1e-6f);
    pClock->RequestPause();
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    for (int i = 0; i < 3; ++i) {
        m_pRoom->Frame();
        ASSERT_TRUE(pClock->IsPaused()) << i;
        EXPECT_EQ(fStart, v.GetInvisibility()) << i;
    }
    pClock->RequestResume();
    pClock->Tick();
    ASSERT_FALSE(pClock->IsPaused());
    m_pRoom->Frame();
    EXPECT_NEAR(2.0f / 30.0f, v.GetInvisibility(), 1e-6f);
}

// The invisible period runs to its very end, also when its last part is shorter than the flicker's tenth of a second:
// invisible 0.3125 s after a fade out of 0.25 s, in frames of 0.25, 0.25 and 0.0625 s. After the second frame 0.0625 s
// are left (c = 1 - 0.0625 / 2 = 0.96875: 1 - 0.96875 x |sin(4.84375 pi)| x 0.75 = 0.657501); the third ends the
// period wholly unseen, and the next begins the fade in from 1 with its cue.
TEST_F(ActorRoom, TheInvisiblePeriodRunsToItsEndWhateverIsLeftOfIt)
{
    const VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue = AddFadeCue();
    ASSERT_NE(nullptr, cue.Get());
    VnActorVisibility& v = m_pHero->Visibility();
    v.StartFading(1.0f, 0.3125f, 0.25f, 0.5f);
    const std::pair<float, float> steps[] = {{0.25f, 1.0f}, {0.25f, 0.657501f}, {0.0625f, 1.0f}, {0.25f, 0.5f}};
    const int aiCues[] = {1, 1, 1, 2};
    for (size_t i = 0; i < std::size(steps); ++i) {
        v.Step(steps[i].first);
        EXPECT_NEAR(steps[i].second, v.GetInvisibility(), 1e-6f) << i;
        EXPECT_EQ(aiCues[i], cue->m_iTriggers) << i;
    }
}

// An actor node made with no definition and put on an entity binds to it and is updated with the scene: it has no
// ground settings to move by, so the box it sits on stays at its place (0, 0.5, 1.2) and nothing is read from a
// definition it does not have.
TEST_F(ActorRoom, AnActorWithoutADefinitionOnAnEntityLeavesItWhereItIs)
{
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    m_pBox->AddChild(bare.Get());
    bare->OnPostLoad();
    ASSERT_EQ(m_pBox, bare->GetEntityTransform());
    for (int i = 0; i < 3; ++i) {
        bare->Update();
        m_pRoom->Frame();
    }
    ExpectRow(m_pBox->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran, 0.0f, 0.5f, 1.2f, "box");
}
