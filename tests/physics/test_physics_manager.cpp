// The physics manager's fixed step, the contact solver's passes and sleeping,
// and whole sub-steps: bodies fall, land and come to rest. The solver's rows have a file of their own.
#include "tests/physics/physics_manager_fixture.h"

TEST(PhysicsManagerStep, FixedStepTable)
{
    const float kStep = 1.0f / 60.0f;
    struct Case
    {
        const char* what;
        float fDt;
        int iFrames;
        uint32_t uiMaxSubSteps;
        float fTimeScale;
        std::vector<size_t> expectedPerFrame;
        uint32_t uiDroppedLast;
    };
    const Case cases[] = {
        {"60 Hz", kStep, 3, 3, 1.0f, {1, 1, 1}, 0},
        {"120 Hz", 1.0f / 120.0f, 2, 3, 1.0f, {1, 1}, 0},
        {"40 Hz alternates", 0.025f, 4, 3, 1.0f, {1, 2, 1, 2}, 0},
        {"0.07 s", 0.07f, 1, 3, 1.0f, {3}, 1},
        {"0.1 s", 0.1f, 1, 3, 1.0f, {3}, 3},
        {"0.1 s without a cap", 0.1f, 1, 0, 1.0f, {6}, 0},
        {"time scale 0", kStep, 1, 3, 0.0f, {0}, 0},
        {"frame time 0", 0.0f, 1, 3, 1.0f, {0}, 0},
        {"NaN frame time", std::numeric_limits<float>::quiet_NaN(), 1, 3, 1.0f, {0}, 0},
        {"huge frame time", 1e30f, 1, 3, 1.0f, {3}, 0xFFFFFF00u - 3},
    };
    for (const Case& c : cases) {
        VnPhysicsManager manager;
        StepLog log;
        manager.AddListener(&log);
        manager.SetMaxSubSteps(c.uiMaxSubSteps);
        for (int f = 0; f < c.iFrames; ++f) {
            log.steps.clear();
            manager.Advance(c.fDt, c.fTimeScale);
            EXPECT_EQ(log.steps.size(), c.expectedPerFrame[static_cast<size_t>(f)]) << c.what << " frame " << f;
        }
        EXPECT_EQ(manager.GetDroppedSubSteps(), c.uiDroppedLast) << c.what;
        if (c.fDt == 1.0f / 120.0f) {
            EXPECT_FLOAT_EQ(log.steps[0], 1.0f / 120.0f);
            EXPECT_EQ(manager.GetStepAccumulator(), 0.0f);
        }
        if (c.fDt == 0.1f && c.uiMaxSubSteps) {
            EXPECT_EQ(manager.GetStepAccumulator(), 0.0f);
        }
    }
}

TEST(PhysicsManagerStep, StepControllerModes)
{
    VnPhysicsManager manager;
    VnSgRigidBodyNode body;
    body.SetShape(new VnSphereShape(0.5f));
    body.motionFlags = 0;
    body.angularDamping = 0.0f;
    manager.AddBody(&body);
    body.SetLinearVelocity(VnVector4(6, 0, 0));
    StepLog log;
    manager.AddListener(&log);
    Controller controller;
    controller.m_uiMode = 2;
    controller.m_fStepFactor = 0.5f;
    manager.SetStepController(&controller);
    manager.Advance(1.0f / 60.0f, 1.0f);
    EXPECT_EQ(controller.scaled, (std::vector<int>{0, 1}));
    ASSERT_EQ(log.steps.size(), 1u);
    EXPECT_FLOAT_EQ(log.steps[0], 1.0f / 60.0f);
    EXPECT_NEAR(body.position.x, 0.05f, 1e-5f); // 6 m/s over half of 1/60 s
    controller.m_uiMode = 3;
    manager.Advance(1.0f / 60.0f, 1.0f);
    EXPECT_NEAR(body.position.x, 0.05f, 1e-5f);
    EXPECT_EQ(log.steps.size(), 2u);
    manager.RemoveBody(&body);

    // Removing a body in neither list still tells the listeners.
    manager.RemoveBody(&body);
    EXPECT_EQ(log.removed, 2);
}

// A body that resolves its own contacts: the points it marks as it is
// prepared get its pre- and post-solve callbacks, once each a step, and no
// impulse of the solver's own (the box sinks through the floor).
TEST_F(World, OwnerHandledPointsGoToTheBodysCallbacksOnly)
{
    struct SelfResolving : VnSgRigidBodyNode
    {
        void OnPrepareManifold(VnContactManifold& m) override
        {
            for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) m.m_Points[k].flags |= 1u;
        }
        void OnContactPreSolve(VnContactPoint&, VnSgBodyNode*, VnSgBodyNode*, float) override { ++pre; }
        void OnContactPostSolve(VnContactPoint& p, VnSgBodyNode*, VnSgBodyNode*, float) override
        {
            ++post;
            impulses += p.normalImpulse;
        }
        int pre = 0, post = 0;
        float impulses = 0.0f;
    };
    SelfResolving box;
    box.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    box.SetWorldTransform(VnTestTranslation(0, 0.49f, 0)); // 1 cm into the floor, at rest
    manager->AddBody(&box);
    Run(1);
    EXPECT_GE(box.pre, 1);
    EXPECT_EQ(box.post, box.pre);
    EXPECT_EQ(box.impulses, 0.0f);
    // Gravity alone: 9.81 / 60 m/s downwards after one step.
    EXPECT_NEAR(box.linearVelocity.y, -9.81f / 60.0f, 1e-5f);
    manager->RemoveBody(&box);
}

// A sleeping box on the static floor: its manifold is left as it is while
// nothing moves, but a point marked to go is dropped, and the box placed
// elsewhere while asleep loses the contacts it no longer has.
TEST_F(World, ARestingManifoldFollowsMarksAndMoves)
{
    VnSgRigidBodyNode box;
    box.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    box.SetWorldTransform(VnTestTranslation(0, 0.5f, 0));
    manager->AddBody(&box);
    Run(30);
    box.SetActivationState(VN_ACTIVATION_SLEEPING);
    Run(2);
    ContactManifoldCache& cache = manager->GetCollisionWorld()->GetManifolds();
    ASSERT_EQ(cache.GetCount(), 1u);
    VnContactManifold& m = cache.GetManifoldAt(static_cast<uint32_t>(cache.GetPair(0).m_iManifold));
    ASSERT_EQ(m.m_uiNumPoints, 4u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_NEAR(m.m_Points[k].depth, 0.0f, 0.005f) << k;
    m.m_Points[1].flags |= VN_CONTACT_DROP;
    Run(1);
    EXPECT_EQ(m.m_uiNumPoints, 3u);
    // 5 cm up: every point is 5 cm apart, past the 2 cm a point holds to.
    box.SetWorldTransform(VnTestTranslation(0, 0.55f, 0));
    Run(1);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(box.GetActivationState(), VN_ACTIVATION_SLEEPING);
    manager->RemoveBody(&box);
}

TEST_F(World, BoxesAndBallsFallAndComeToRest)
{
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    for (int i = 0; i < 3; ++i) {
        auto body = std::make_unique<VnSgRigidBodyNode>();
        body->SetShape(i == 1 ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                              : new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        body->SetWorldTransform(VnTestTranslation(3.0f * i, 2.0f + i, 0));
        manager->AddBody(body.get());
        bodies.push_back(std::move(body));
    }
    Run(600);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(bodies[i]->position.y, 0.5f, 0.001f) << i;
        EXPECT_EQ(bodies[i]->GetActivationState(), VN_ACTIVATION_SLEEPING) << i;
        // Dropped straight, each lands flat where it fell and stays there.
        EXPECT_NEAR(bodies[i]->position.x, 3.0f * i, 0.001f) << i;
        EXPECT_NEAR(bodies[i]->position.z, 0.0f, 0.001f) << i;
    }
    // The floor never moved.
    EXPECT_FLOAT_EQ(floor->worldTransform.vTran.y, -0.5f);
    // Owners remove their bodies before deleting them.
    manager->RemoveAllBodies();
}

TEST_F(World, SleepingFollowsTheThresholdsAndNewContactsWake)
{
    struct Case
    {
        const char* what;
        float fSpeed;
        float fSleepDelay;
        uint32_t uiState;
        uint32_t uiExpected;
        float fSpin = 0.0f; // radians a second about y, in place
    };
    const Case cases[] = {
        {"0.7 m/s sleeps after 2 s", 0.7f, 2.0f, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_SLEEPING},
        {"0.9 m/s never sleeps", 0.9f, 2.0f, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE},
        {"sleep delay 0", 0.0f, 0.0f, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE},
        {"never sleeps", 0.0f, 2.0f, VN_ACTIVATION_NEVER_SLEEPS, VN_ACTIVATION_NEVER_SLEEPS},
        // Squared 0.81 and 1.21 against the angular threshold of 1.0.
        {"spinning in place at 0.9 rad/s sleeps", 0.0f, 2.0f, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_SLEEPING, 0.9f},
        {"spinning in place at 1.1 rad/s never sleeps", 0.0f, 2.0f, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE, 1.1f},
    };
    for (const Case& c : cases) {
        VnPhysicsManager manager;
        manager.SetSleepDelay(c.fSleepDelay);
        VnSgRigidBodyNode body;
        body.SetShape(new VnSphereShape(0.25f));
        body.motionFlags = 0; // floats, so nothing but its own motion counts
        manager.AddBody(&body);
        body.SetActivationState(c.uiState);
        body.SetLinearVelocity(VnVector4(c.fSpeed, 0, 0));
        body.angularDamping = 0.0f;
        body.SetAngularVelocity(VnVector4(0, c.fSpin, 0));
        for (int i = 0; i < 115; ++i) manager.Step(1.0f / 60.0f);
        EXPECT_NE(body.GetActivationState(), VN_ACTIVATION_SLEEPING) << c.what << ": not yet after 1.92 s";
        for (int i = 0; i < 10; ++i) manager.Step(1.0f / 60.0f);
        EXPECT_EQ(body.GetActivationState(), c.uiExpected) << c.what;
        manager.RemoveBody(&body);
    }

    // A sleeping body hit by a falling one wakes at the end of that sub-step.
    VnSgRigidBodyNode sleeper, faller;
    sleeper.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    faller.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    sleeper.SetWorldTransform(VnTestTranslation(0, 0.5f, 0));
    faller.SetWorldTransform(VnTestTranslation(0, 1.6f, 0));
    manager->AddBody(&sleeper);
    manager->AddBody(&faller);
    sleeper.SetActivationState(VN_ACTIVATION_SLEEPING);
    faller.SetLinearVelocity(VnVector4(0, -3, 0));
    int iSteps = 0;
    while (sleeper.GetActivationState() == VN_ACTIVATION_SLEEPING && iSteps < 60) {
        manager->Step(1.0f / 60.0f);
        ++iSteps;
    }
    EXPECT_LT(iSteps, 10);
    EXPECT_EQ(sleeper.GetActivationState(), VN_ACTIVATION_ACTIVE);
    manager->RemoveBody(&sleeper);
    manager->RemoveBody(&faller);
}

// In steps of 0.25 s against a delay of 0.5 s: a still body's timer reaches
// the delay in the second step, which is not past it, and it falls asleep in
// the third. A speed whose square is exactly the threshold (0.5 m/s against
// 0.25) is not below it and never sleeps. A step in motion starts the count
// again: still, still, moving, then asleep only in the third still step after.
TEST(PhysicsSleeping, TheTimerMustPassTheDelayAndMotionStartsItAgain)
{
    const struct
    {
        const char* what;
        std::vector<float> speeds;    // each step's speed along x
        std::vector<uint32_t> states; // the state after each step
    } cases[] = {
        {"still", {0, 0, 0}, {VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_SLEEPING}},
        {"at the threshold", {0.5f, 0.5f, 0.5f, 0.5f}, std::vector<uint32_t>(4, VN_ACTIVATION_ACTIVE)},
        {"below the threshold",
         {0.25f, 0.25f, 0.25f},
         {VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_SLEEPING}},
        {"moving once between",
         {0, 0, 2, 0, 0, 0},
         {VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE, VN_ACTIVATION_ACTIVE,
          VN_ACTIVATION_SLEEPING}},
    };
    for (const auto& c : cases) {
        VnPhysicsManager manager;
        manager.SetSleepDelay(0.5f);
        VnSgRigidBodyNode body;
        body.SetShape(new VnSphereShape(0.25f));
        body.motionFlags = 0; // floats, so nothing but its own motion counts
        body.linearRestThreshold2 = 0.25f;
        manager.AddBody(&body);
        for (size_t i = 0; i < c.speeds.size(); ++i) {
            body.SetLinearVelocity(VnVector4(c.speeds[i], 0, 0));
            manager.Step(0.25f);
            EXPECT_EQ(body.linearVelocity.x, c.speeds[i]) << c.what << " step " << i + 1;
            EXPECT_EQ(body.GetActivationState(), c.states[i]) << c.what << " step " << i + 1;
        }
        manager.RemoveBody(&body);
    }
}

TEST_F(World, ABodySinkingIntoWhatItTouchesStaysAwakeThreeStepsMore)
{
    // Resting on the floor, its sleep timer out within a step: the step in
    // which it sinks g dt^2 = 2.725 mm, closing at g dt = 0.1635 m/s, holds
    // it awake for three steps more, in which the floor pushes it back out;
    // it falls asleep at the fifth step, resting within 1 mm.
    manager->SetSleepDelay(0.01f);
    Sinker box;
    box.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    box.SetWorldTransform(VnTestTranslation(0, 0.5f, 0));
    manager->AddBody(&box);
    box.bSinking = true;
    Run(1);
    box.bSinking = false;
    EXPECT_NEAR(box.position.y, 0.497275f, 2e-5f);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(box.GetActivationState(), VN_ACTIVATION_ACTIVE) << "after step " << i;
        Run(1);
    }
    EXPECT_EQ(box.GetActivationState(), VN_ACTIVATION_SLEEPING);
    EXPECT_NEAR(box.position.y, 0.5f, 0.001f);
    // A body landing within a step, its contact solved, is not held: from
    // 1 mm up it sleeps at once.
    manager->RemoveBody(&box);
    Sinker other;
    other.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    other.SetWorldTransform(VnTestTranslation(3, 0.501f, 0));
    manager->AddBody(&other);
    Run(1);
    EXPECT_EQ(other.GetActivationState(), VN_ACTIVATION_SLEEPING);
    EXPECT_NEAR(other.position.y, 0.5f, 0.001f);
}

TEST_F(World, ABodyDeletedInAContactCallbackIsDroppedSafely)
{
    Deleter deleter;
    deleter.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    deleter.SetWorldTransform(VnTestTranslation(0, 0.49f, 0));
    auto* victim = new VnSgRigidBodyNode();
    victim->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    victim->SetWorldTransform(VnTestTranslation(0, 1.45f, 0));
    deleter.manager = manager.get();
    deleter.victim = victim;
    manager->AddBody(&deleter);
    manager->AddBody(victim);
    Run(3);
    EXPECT_EQ(deleter.victim, nullptr);
    EXPECT_EQ(manager->GetBodies().size(), 1u);
    Run(60);
    EXPECT_NEAR(deleter.position.y, 0.5f, 0.02f);
    manager->RemoveBody(&deleter);
}
