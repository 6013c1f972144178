// The actor's collision body in the actor room with a physics manager: the body made at the first
// update, its sizes standing and crouched, and the contact response worked by hand: walls push along
// their normal and the correction cancels only the movement into the wall, walkable ground never
// pushes, actor pushes scale by the response types and stay horizontal, pushes along an axis count
// once per side, and a broken body position is refused with one message. What the body finds around
// it (rays, floor frame, foot probes) has a file of its own.
#include "tests/game/actors/actor_body_fixture.h"

TEST_F(ActorBody, TheBodyIsMadeAtTheFirstUpdateAndSizedStandingOrCrouched)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    ASSERT_EQ(1u, m_manager.GetBodies().size());
    EXPECT_EQ(physics.m_pBody, m_manager.GetBodies()[0]);
    EXPECT_STREQ("HeroBody:0_ActorCollision", physics.m_pBody->name.GetCStr());
    EXPECT_EQ(0u, physics.m_pBody->motionFlags & VN_MOTION_GRAVITY);
    EXPECT_EQ(VN_ACTIVATION_NEVER_SLEEPS, physics.m_pBody->GetActivationState());
    auto* pShape = dynamic_cast<VnActorCapsuleShape*>(physics.m_pBody->shape);
    ASSERT_NE(nullptr, pShape);
    EXPECT_EQ(2u, pShape->userKind);
    // Standing (the update sized it): 1.8 high with 0.75 x 0.5 radius, centred 1.0 up.
    EXPECT_FLOAT_EQ(0.375f, pShape->radius);
    EXPECT_FLOAT_EQ(0.9f, pShape->halfHeight);
    EXPECT_FLOAT_EQ(1.0f, physics.m_vBodyOffset.y);
    physics.SetCapsuleSize(true);
    EXPECT_FLOAT_EQ(0.5f, pShape->radius);
    EXPECT_FLOAT_EQ(0.4f, pShape->halfHeight);
    EXPECT_FLOAT_EQ(0.5f, physics.m_vBodyOffset.y);
    EXPECT_FLOAT_EQ(0.8f, physics.m_fCapsuleHeight);
    // Synchronised to the actor: entity translation + offset, with the actor at (2, 0.5, -3).
    m_pEntity->GetLocalMatrixForEdit()->SetTranslation(2.0f, 0.5f, -3.0f);
    m_pEntity->MarkTransformTreeChanged(m_pEntity, nullptr);
    m_pEntity->SyncWorldMatrixBuffers();
    physics.SyncBodyToActor();
    ExpectAt(physics.m_pBody->position, 2.0f, 1.0f, -3.0f, "synchronised");
    ExpectAt(physics.m_pBody->worldTransform.vTran, 2.0f, 1.0f, -3.0f, "synchronised, its matrix");
    // Made again there: standing, 1 m above the entity, its matrix in step with its place.
    physics.ReleaseBody();
    physics.CreateBody();
    ASSERT_NE(nullptr, physics.m_pBody);
    ExpectAt(physics.m_pBody->position, 2.0f, 1.5f, -3.0f, "made");
    ExpectAt(physics.m_pBody->worldTransform.vTran, 2.0f, 1.5f, -3.0f, "made, its matrix");
    // Released at the reset: out of the manager, switches back on.
    physics.PhysicsResponse = 0;
    physics.ReleaseBody();
    EXPECT_EQ(0u, m_manager.GetBodies().size());
    EXPECT_EQ(nullptr, physics.m_pListener);
    EXPECT_EQ(1u, physics.PhysicsCollision);
    EXPECT_EQ(1u, physics.PhysicsResponse);
}

// The frame sizes the body for the gait: crouched (radius 0.5, 0.8 high, its centre 0.5 up) while the actor is in
// stealth, standing (0.375, 1.8, 1.0 up) once it is out of it.
TEST_F(ActorBody, EachFrameSizesTheBodyCrouchedInStealthAndStandingOutOfIt)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    auto* pShape = dynamic_cast<VnActorCapsuleShape*>(physics.m_pBody->shape);
    ASSERT_NE(nullptr, pShape);
    struct Case
    {
        uint32_t uiStealth;
        float fRadius, fHalfHeight, fCentre;
    };
    for (const Case& c : {Case{1, 0.5f, 0.4f, 0.5f}, Case{0, 0.375f, 0.9f, 1.0f}}) {
        m_pHero->AI().SetStealth(c.uiStealth);
        m_pRoom->Frame();
        EXPECT_FLOAT_EQ(c.fRadius, pShape->radius) << c.uiStealth;
        EXPECT_FLOAT_EQ(c.fHalfHeight, pShape->halfHeight) << c.uiStealth;
        EXPECT_FLOAT_EQ(c.fCentre, physics.m_vBodyOffset.y) << c.uiStealth;
    }
}

// The body is named after the entity's leaf name: what follows the last '|', '\\' or '/' of its path.
TEST_F(ActorBody, TheBodyIsNamedAfterTheLeafOfTheEntitysName)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    const std::string name = m_pEntity->GetNameOrNoName();
    for (const char* pc :
         {"Act1|HeroBody:0", "Props\\HeroBody:0", "Props/HeroBody:0", "A|B\\C/HeroBody:0", "HeroBody:0"}) {
        physics.ReleaseBody();
        m_pEntity->SetName(pc);
        physics.CreateBody();
        ASSERT_NE(nullptr, physics.m_pBody) << pc;
        EXPECT_STREQ("HeroBody:0_ActorCollision", physics.m_pBody->name.GetCStr()) << pc;
    }
    m_pEntity->SetName(name.c_str());
}

// The body takes part in the physics step only with its collision on, outside a cut-scene of any kind, and while
// the definition's master switch allows it; it answers contacts only with its response on as well.
TEST_F(ActorBody, TheBodyTakesPartOnlyWithItsCollisionAndTheMasterSwitchOnOutsideCutScenes)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    struct Case
    {
        uint32_t uiCollision, uiCutscene, uiMaster, uiResponse;
        bool bTakesPart, bResponds;
    };
    const Case cases[] = {
        {1, ACTOR_CUTSCENE_NONE, 1, 1, true, true},      {1, ACTOR_CUTSCENE_NONE, 1, 0, true, false},
        {0, ACTOR_CUTSCENE_NONE, 1, 1, false, false},    {1, ACTOR_CUTSCENE_ACTIVE, 1, 1, false, false},
        {1, ACTOR_CUTSCENE_PASSIVE, 1, 1, false, false}, {1, ACTOR_CUTSCENE_NONE, 0, 1, false, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        physics.PhysicsCollision = c.uiCollision;
        physics.PhysicsResponse = c.uiResponse;
        m_pHero->SetCutscene(c.uiCutscene);
        Settings().MasterPhysicsCollisionEnabled = c.uiMaster;
        EXPECT_EQ(c.bTakesPart, physics.TakesPart()) << "row " << i;
        EXPECT_EQ(c.bResponds, physics.IsResponding()) << "row " << i;
    }
    m_pHero->SetCutscene(ACTOR_CUTSCENE_NONE);
    Settings().MasterPhysicsCollisionEnabled = 1;
    // A frame begun while the body takes no part gives it nothing to do: no movement (the actor's motion is not
    // taken), no target, no correction, an empty push box (1e6 down to -1e6) and no steps counted.
    physics.m_vBodyTarget = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
    physics.m_vMovement = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    physics.m_vCorrection = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    physics.m_uiSubSteps = 3;
    physics.PhysicsCollision = 0;
    m_pHero->Movement().SetMotionDelta(VnVector4(0.5f, 0.0f, 0.0f, 0.0f));
    physics.OnFrameBegin();
    for (const VnVector4& v : {physics.m_vBodyTarget, physics.m_vMovement, physics.m_vCorrection}) {
        EXPECT_EQ(0.0f, v.x);
        EXPECT_EQ(0.0f, v.y);
        EXPECT_EQ(0.0f, v.z);
    }
    EXPECT_EQ(1000000.0f, physics.m_vPushMin.x);
    EXPECT_EQ(-1000000.0f, physics.m_vPushMax.z);
    EXPECT_EQ(0u, physics.m_uiSubSteps);
    physics.PhysicsCollision = physics.PhysicsResponse = 1;
}

TEST_F(ActorBody, AWallPushesAlongItsNormalAndTheActorKeepsItsSidewaysMotion)
{
    // Motion (0.1, 0, 0.1); a wall 0.4 m to the +x of the predicted body, its
    // normal (-1, 0, 0), 0.05 m deep: push (-0.05, 0, 0). The correction
    // handed back is target - wanted = (-0.05, 0, 0): the actor moves (0.05, 0, 0.1).
    VnSgRigidBodyNode wall{VnSgRigidBodyNode::NavigationBody{}};
    VnCollisionTriangle tri;
    tri.faceNormal = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 before = m_pEntity->GetLocalMatrix()->vTran;
    const VnVector4 body = BeginFrame(VnVector4(0.1f, 0.0f, 0.1f, 0.0f));
    VnContactManifold m;
    m.m_pObjectA = m_pHero->m_Physics.m_pBody;
    m.m_pObjectB = &wall;
    AddPoint(m, body + VnVector4(0.4f, 0.0f, 0.0f, 0.0f), tri.faceNormal, 0.05f, &tri);
    m_pHero->m_Physics.OnContactManifold(m);
    EXPECT_EQ(VN_CONTACT_IN_USE, m.m_Points[0].flags); // the solver never answers it
    m_pHero->m_Physics.PostStep();
    EXPECT_NEAR(-0.05f, m_pHero->m_Physics.m_vCorrection.x, 1e-6f);
    m_pHero->m_Physics.OnFrameEnd();
    const VnVector4 after = m_pEntity->GetLocalMatrix()->vTran;
    EXPECT_NEAR(0.05f, after.x - before.x, 1e-5f);
    EXPECT_NEAR(0.0f, after.y - before.y, 1e-5f);
    EXPECT_NEAR(0.1f, after.z - before.z, 1e-5f);
    EXPECT_EQ(1u, m_pHero->m_Physics.m_uiSubSteps);
}

// A physics step starts the body upright at its target, moving by the frame's motion over the frame's time (0.1, 0,
// 0.2) m in 1/30 s: (3, 0, 6) m/s, unturned, with no forces left from before.
TEST_F(ActorBody, AStepStartsTheBodyUprightAtItsTargetMovingByTheFramesMotion)
{
    VnSgActorRigidBodyNode* pBody = m_pHero->m_Physics.m_pBody;
    BeginFrame(VnVector4(0.1f, 0.0f, 0.2f, 0.0f));
    ASSERT_NEAR(1.0f / 30.0f, vn_actor::FrameSeconds(), 1e-7f);
    const VnVector4 target = m_pHero->m_Physics.m_vBodyTarget;
    VnMatrix44 turned = VnMatrix44::MakeIdentity();
    turned.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    turned.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    pBody->SetWorldTransform(turned);
    pBody->force = VnVector4(5.0f, 0.0f, 0.0f, 0.0f);
    pBody->torque = VnVector4(0.0f, 2.0f, 0.0f, 0.0f);
    pBody->angularVelocity = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    m_pHero->m_Physics.PreStep();
    ExpectAt(pBody->worldTransform.vRowX, 1.0f, 0.0f, 0.0f, "upright, x");
    ExpectAt(pBody->worldTransform.vRowZ, 0.0f, 0.0f, 1.0f, "upright, z");
    ExpectAt(pBody->worldTransform.vTran, target.x, target.y, target.z, "at its target");
    ExpectAt(pBody->linearVelocity, 3.0f, 0.0f, 6.0f, "velocity");
    ExpectAt(pBody->angularVelocity, 0.0f, 0.0f, 0.0f, "not turning");
    ExpectAt(pBody->force, 0.0f, 0.0f, 0.0f, "force");
    ExpectAt(pBody->torque, 0.0f, 0.0f, 0.0f, "torque");
}

// The physics manager's frame drives the actor's body through its listener: the frame's start takes the actor's motion
// (0.2 m along +x) and counts the steps afresh, and its end hands the body's step back, which moves the entity by it.
TEST_F(ActorBody, ThePhysicsFrameDrivesTheBodyThroughItsListener)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    ASSERT_NE(nullptr, physics.m_pListener);
    ASSERT_TRUE(physics.TakesPart());
    m_pHero->SetGravity(0);
    m_pHero->SetStickToFloor(0);
    const VnVector4 before = m_pEntity->GetLocalMatrix()->vTran;
    m_pHero->Movement().SetMotionDelta(VnVector4(0.2f, 0.0f, 0.0f, 0.0f));
    physics.m_uiSubSteps = 99;
    m_manager.LateUpdate();
    EXPECT_EQ(0u, physics.m_uiSubSteps); // the room's clock gives the manager a frame of no time: no step in it
    EXPECT_NEAR(0.2f, physics.m_vMovement.x, 1e-6f);
    ExpectAt(m_pEntity->GetLocalMatrix()->vTran, before.x + 0.2f, before.y, before.z, "moved");
    // A body or a listener whose actor is gone answers nothing and leaves the solver out of its contacts.
    VnSgActorRigidBodyNode orphan(nullptr);
    VnActorPhysicsListener listener(nullptr);
    VnContactManifold m;
    m.m_pObjectA = &orphan;
    AddPoint(m, VnVector4(0.0f, 0.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.1f, nullptr);
    AddPoint(m, VnVector4(0.0f, 1.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 0.1f, nullptr);
    orphan.PreStep(0.1f);
    orphan.OnContactManifold(m);
    orphan.PostStep(0.1f);
    listener.OnFrameBegin();
    listener.OnFrameEnd();
    EXPECT_EQ(VN_CONTACT_IN_USE, m.m_Points[0].flags);
    EXPECT_EQ(VN_CONTACT_IN_USE, m.m_Points[1].flags);
}

// The body's step moves the actor only while the actor and its entity are enabled and the step is a number.
TEST_F(ActorBody, TheBodysStepMovesTheActorOnlyWhileBothAreEnabledAndTheStepIsANumber)
{
    m_pHero->SetGravity(0);
    m_pHero->SetStickToFloor(0);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* pcName;
        VnNodeBase* pDisabled;
        VnVector4 step;
        bool bMoves;
    };
    const Case cases[] = {{"actor disabled", m_pHero, VnVector4(0.2f, 0.0f, 0.1f, 0.0f), false},
                          {"entity disabled", m_pEntity, VnVector4(0.2f, 0.0f, 0.1f, 0.0f), false},
                          {"not a number", nullptr, VnVector4(0.2f, kNaN, 0.1f, 0.0f), false},
                          {"not a number across", nullptr, VnVector4(kNaN, 0.0f, 0.1f, 0.0f), false},
                          {"not a number ahead", nullptr, VnVector4(0.2f, 0.0f, kNaN, 0.0f), false},
                          {"enabled", nullptr, VnVector4(0.2f, 0.0f, 0.1f, 0.0f), true}};
    for (const Case& c : cases) {
        m_pHero->Movement().StartFrame();
        if (c.pDisabled) c.pDisabled->ClearBaseFlagBits(VN_BF_ENABLED);
        const VnVector4 before = m_pEntity->GetLocalMatrix()->vTran;
        m_pHero->Movement().ApplyBodyStep(c.step);
        if (c.pDisabled) c.pDisabled->SetBaseFlagBits(VN_BF_ENABLED);
        const float k = c.bMoves ? 1.0f : 0.0f;
        ExpectAt(m_pEntity->GetLocalMatrix()->vTran, before.x + 0.2f * k, before.y, before.z + 0.1f * k, c.pcName);
        EXPECT_NEAR(0.2f * k, m_pHero->Movement().GetBodyDisplacement().x, 1e-6f) << c.pcName;
        EXPECT_NEAR(0.1f * k, m_pHero->Movement().GetBodyDisplacement().z, 1e-6f) << c.pcName;
    }
}

// A frame of two steps with the wall met in the first only: the second step starts with no push of its own, so the
// wall's 0.05 m counts once (correction -0.05, the body's target stays 0.05 m back from where the first step left it).
TEST_F(ActorBody, EachStepOfAFrameStartsWithoutTheStepBeforesPush)
{
    VnSgRigidBodyNode wall{VnSgRigidBodyNode::NavigationBody{}};
    VnCollisionTriangle tri;
    tri.faceNormal = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 body = BeginFrame(VnVector4(0.1f, 0.0f, 0.0f, 0.0f));
    m_pHero->m_Physics.PreStep();
    m_pHero->m_Physics.m_pBody->position = body;
    VnContactManifold m;
    m.m_pObjectA = m_pHero->m_Physics.m_pBody;
    m.m_pObjectB = &wall;
    AddPoint(m, body + VnVector4(0.4f, 0.0f, 0.0f, 0.0f), tri.faceNormal, 0.05f, &tri);
    m_pHero->m_Physics.OnContactManifold(m);
    m_pHero->m_Physics.PostStep();
    const float fTarget = m_pHero->m_Physics.m_vBodyTarget.x;
    EXPECT_NEAR(body.x - 0.05f, fTarget, 1e-5f);
    m_pHero->m_Physics.PreStep();
    m_pHero->m_Physics.m_pBody->position.x = fTarget;
    m_pHero->m_Physics.PostStep();
    EXPECT_NEAR(-0.05f, m_pHero->m_Physics.m_vCorrection.x, 1e-6f);
    EXPECT_NEAR(fTarget, m_pHero->m_Physics.m_vBodyTarget.x, 1e-6f);
    EXPECT_EQ(2u, m_pHero->m_Physics.m_uiSubSteps);
    BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f)); // the next frame counts its own steps
    EXPECT_EQ(0u, m_pHero->m_Physics.m_uiSubSteps);
}

TEST_F(ActorBody, PushesAlongAnAxisCountOncePerSideAndOppositePushesAdd)
{
    // Two walls pushing -x by 0.05 and 0.02 count as -0.05; one pushing +x by 0.03 adds: -0.02.
    VnSgRigidBodyNode walls{VnSgRigidBodyNode::NavigationBody{}};
    VnCollisionTriangle left, right;
    left.faceNormal = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    right.faceNormal = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 body = BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    VnContactManifold m;
    m.m_pObjectA = m_pHero->m_Physics.m_pBody;
    m.m_pObjectB = &walls;
    AddPoint(m, body - left.faceNormal, left.faceNormal, 0.05f, &left);
    AddPoint(m, body - left.faceNormal, left.faceNormal, 0.02f, &left);
    AddPoint(m, body - right.faceNormal, right.faceNormal, 0.03f, &right);
    // A contact without a triangle adds nothing.
    AddPoint(m, body - left.faceNormal, left.faceNormal, 0.5f, nullptr);
    m_pHero->m_Physics.OnContactManifold(m);
    m_pHero->m_Physics.PostStep();
    EXPECT_NEAR(-0.02f, m_pHero->m_Physics.m_vCorrection.x, 1e-6f);
    EXPECT_NEAR(body.x - 0.02f, m_pHero->m_Physics.m_vBodyTarget.x, 1e-5f);
}

TEST_F(ActorBody, ActorPushesScaleByResponseTypeAndStayHorizontal)
{
    // The other capsule is the manifold's first body, so the normal (0.6, 0.8, 0)
    // is turned round for the hero: (-0.6, -0.8, 0), flattened to (-0.6, 0, 0);
    // depth 0.1: HARD-HARD -0.06, HARD-SOFT -0.03, SOFT-SOFT -0.0075.
    VnSgActorRigidBodyNode other(m_pHero);
    auto* pShape = new VnActorCapsuleShape(0.5f, 1.0f);
    pShape->userKind = VN_ACTOR_CAPSULE_USER_KIND;
    other.SetShape(pShape);
    struct Case
    {
        uint32_t uiReceive, uiType;
        float fPush;
    };
    const Case cases[] = {{1, 1, -0.06f}, {1, 2, -0.0075f}, {0, 1, 0.0f}};
    for (const Case& c : cases) {
        Settings().RecieveActorCollision = c.uiReceive;
        Settings().GiveActorCollision = 1;
        Settings().ActorCollisionResponseType = c.uiType;
        const VnVector4 body = BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        VnContactManifold m;
        m.m_pObjectA = &other;
        m.m_pObjectB = m_pHero->m_Physics.m_pBody;
        AddPoint(m, body + VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.6f, 0.8f, 0.0f, 0.0f), 0.1f, nullptr);
        m_pHero->m_Physics.OnContactManifold(m);
        const VnVector4 push = m_pHero->m_Physics.m_vPushMax + m_pHero->m_Physics.m_vPushMin;
        EXPECT_NEAR(c.fPush, push.x, 1e-6f) << c.uiReceive << " " << c.uiType;
        EXPECT_EQ(0.0f, push.y);
        EXPECT_EQ(0u, m.m_Points[0].flags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B));
    }
    EXPECT_FLOAT_EQ(0.5f, VnActorResponseScale(1, 2));
    EXPECT_FLOAT_EQ(0.5f, VnActorResponseScale(2, 1));
    EXPECT_FLOAT_EQ(0.0f, VnActorResponseScale(0, 1));
    other.m_pActor = nullptr;
}

TEST_F(ActorBody, ABrokenBodyPositionIsRefusedWithOneMessage)
{
    const VnVector4 before = m_pEntity->GetLocalMatrix()->vTran;
    BeginFrame(VnVector4(0.0f, 0.0f, 0.1f, 0.0f));
    m_pHero->m_Physics.m_vCorrection = VnVector4(0.1f, 0.0f, 0.0f, 0.0f);
    m_pHero->m_Physics.m_vBodyTarget.x = std::numeric_limits<float>::quiet_NaN();
    const size_t uiErrors = m_pRoom->m_services.m_errors.size();
    m_pHero->m_Physics.OnFrameEnd();
    EXPECT_EQ(uiErrors + 1, m_pRoom->m_services.m_errors.size());
    const VnVector4 after = m_pEntity->GetLocalMatrix()->vTran;
    // The actor takes its own step and the body is back at it.
    EXPECT_NEAR(0.1f, after.z - before.z, 1e-5f);
    EXPECT_EQ(before.x, after.x);
    EXPECT_TRUE(std::isfinite(m_pHero->m_Physics.m_pBody->position.x));
}

TEST_F(ActorBody, DyingPutsASidelinedBodyBackAtTheActorAndDropsTheChosenTarget)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    VnSgActorRigidBodyNode* pBody = physics.m_pBody;
    const VnMatrix44 world = m_pHero->GetEntityWorldMatrix();
    VnTNodeRef<VnSgTransformNode> target(new VnSgTransformNode());
    // Physics off or already on: the body, left 20 m away and moving, either comes back or is left to the next step.
    for (uint32_t uiCollision : {0u, 1u}) {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_CLEAR_AND_PUSH);
        physics.PhysicsCollision = uiCollision;
        pBody->SetInBroadphase(uiCollision == 1);
        pBody->position = VnVector4(20.0f, 5.0f, -20.0f, 0.0f);
        pBody->linearVelocity = VnVector4(3.0f, 0.0f, 0.0f, 0.0f);
        m_pHero->AI().SetSavedTarget(target.Get());
        m_pHero->m_uiDeathCause = ACTOR_DEATH_EXPLOSION;
        // The body falls and stops where it lies: its switches on, its speeds 0.
        physics.PhysicsResponse = 0;
        m_pHero->SetGravity(0);
        m_pHero->SetStickToFloor(0);
        m_pHero->Movement().SetTargetSpeed(3.0f);
        m_pHero->Movement().SetSpeed(3.0f, 2.0f);
        ASSERT_EQ(1, m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_DEAD, ACTOR_SWITCH_CLEAR_AND_PUSH));
        EXPECT_EQ(nullptr, m_pHero->AI().SavedTarget());
        EXPECT_EQ(1u, physics.PhysicsCollision);
        EXPECT_EQ(1u, physics.PhysicsResponse);
        EXPECT_EQ(1u, m_pHero->GetStickToFloor());
        EXPECT_EQ(1u, m_pHero->GetGravity());
        EXPECT_EQ(0.0f, m_pHero->Movement().GetCurrentSpeed());
        EXPECT_EQ(0.0f, m_pHero->Movement().GetTargetSpeed());
        EXPECT_EQ(0.0f, m_pHero->Movement().GetSpeedSpring().m_fVelocity);
        EXPECT_EQ(ACTION_DEATH, m_pHero->m_ActionMachine.TopId());
        EXPECT_TRUE(pBody->IsInBroadphase()) << uiCollision;
        if (uiCollision == 0) {
            // Standing: the capsule's centre 1.0 m above the entity.
            EXPECT_FLOAT_EQ(world.vTran.x, pBody->position.x);
            EXPECT_FLOAT_EQ(world.vTran.y + 1.0f, pBody->position.y);
            EXPECT_FLOAT_EQ(world.vTran.z, pBody->position.z);
            EXPECT_EQ(0.0f, pBody->linearVelocity.x);
        } else {
            EXPECT_EQ(20.0f, pBody->position.x);
        }
    }
}

// Before each step a body whose actor is hidden (the actor or its entity switched off, or the entity not drawn)
// leaves the broad phase; a shown one stays where it is, in or out.
TEST_F(ActorBody, AHiddenActorsBodyLeavesTheBroadPhaseBeforeTheStep)
{
    VnSgActorRigidBodyNode* pBody = m_pHero->m_Physics.m_pBody;
    struct Case
    {
        VnNodeBase* pNode; // the node whose flag is taken away, nullptr: none
        uint32_t uiFlag;
        bool bInBefore, bInAfter;
    };
    const Case cases[] = {{nullptr, 0u, true, true},
                          {nullptr, 0u, false, false},
                          {m_pHero, VN_BF_ENABLED, true, false},
                          {m_pEntity, VN_BF_ENABLED, true, false},
                          {m_pEntity, VN_BF_ACTIVE_RENDER, true, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.pNode) c.pNode->ClearBaseFlagBits(c.uiFlag);
        pBody->SetInBroadphase(c.bInBefore);
        m_pHero->m_Physics.PreStep();
        EXPECT_EQ(c.bInAfter, pBody->IsInBroadphase()) << "row " << i;
        if (c.pNode) c.pNode->SetBaseFlagBits(c.uiFlag);
    }
}
