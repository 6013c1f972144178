// The physics manager's fixed step, the contact solver's passes and sleeping,
// and whole sub-steps: bodies fall, land and come to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnContactManifold.h"
#include "physics/VnContactSolver.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
struct StepLog : VnPhysicsListener
{
    void OnPreSubStep(float dt) override { steps.push_back(dt); }
    void OnBodyRemoved(VnSgBodyNode*) override { ++removed; }
    std::vector<float> steps;
    int removed = 0;
};

struct Controller : VnPhysicsStepController
{
    void OnScaledStep(int i) override { scaled.push_back(i); }
    std::vector<int> scaled;
};

// A box of half size 0.5 resting on what is below it: the point half a metre below A's centre and half a metre
// above B's, pressed 0.01 deep along +y, with friction 0.5 and the flags given.
void RestingPoint(VnContactPoint& p, uint32_t uiFlags)
{
    p.flags = uiFlags;
    p.normal.Set(0, 1, 0);
    p.rA.Set(0, -0.5f, 0);
    p.rB.Set(0, 0.5f, 0);
    p.depth = 0.01f;
    p.friction = 0.5f;
}

// Two unit boxes, A at y 1 on B at the origin, and their manifold of one
// point (not yet set).
struct StackedPair
{
    VnSgRigidBodyNode a, b;
    VnContactManifold m;
    VnContactPoint& p = m.m_Points[0];
    StackedPair()
    {
        a.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        b.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        a.SetWorldTransform(VnTestTranslation(0, 1, 0));
        m.m_pObjectA = &a;
        m.m_pObjectB = &b;
        m.m_uiNumPoints = 1;
    }
};

// A manager with a static floor whose top is y = 0.
struct World : ::testing::Test
{
    std::unique_ptr<VnPhysicsManager> manager = std::make_unique<VnPhysicsManager>();
    std::unique_ptr<VnSgRigidBodyNode> floor;
    void SetUp() override
    {
        floor = std::make_unique<VnSgRigidBodyNode>();
        floor->SetShape(new VnBoxShape(VnVector4(20, 0.5f, 20)));
        floor->SetWorldTransform(VnTestTranslation(0, -0.5f, 0));
        floor->SetStatic(true);
        manager->AddStaticBody(floor.get());
    }
    void TearDown() override { manager->RemoveAllBodies(); }
    void Run(int n)
    {
        for (int i = 0; i < n; ++i) manager->Step(1.0f / 60.0f);
    }
};
} // namespace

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

TEST(ContactSolver, PreparationRules)
{
    StackedPair pair;
    VnSgRigidBodyNode &a = pair.a, &b = pair.b;
    VnContactManifold& m = pair.m;
    VnContactPoint& p = pair.p;
    RestingPoint(p, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B);
    p.restitution = 0.25f;
    const float dt = 1.0f / 60.0f;
    a.SetLinearVelocity(VnVector4(0, -1, 0));
    b.SetLinearVelocity(VnVector4(0, 1, 0));
    VnContactSolver solver;
    solver.PrepareManifold(m, dt);
    EXPECT_FLOAT_EQ(p.age, dt);
    EXPECT_FLOAT_EQ(p.restitutionVelocity, 0.5f); // approaching at 2 m/s, restitution 0.25
    // 0.01 / dt = 0.6 is not below the restitution velocity: the bias is 0.4 / dt x 0.01.
    EXPECT_NEAR(p.biasVelocity, 0.24f, 1e-6f);
    EXPECT_FLOAT_EQ(p.normalMass, 0.5f); // two unit masses, contact on the line of centres

    // At rest: the bias is 0.4 / dt x 0.01 = 0.24, and none with bit 4.
    a.SetLinearVelocity(VnVector4(0, 0, 0));
    b.SetLinearVelocity(VnVector4(0, 0, 0));
    solver.PrepareManifold(m, dt);
    EXPECT_NEAR(p.biasVelocity, 0.24f, 1e-6f);
    p.flags |= VN_CONTACT_NO_CORRECTION;
    solver.PrepareManifold(m, dt);
    EXPECT_EQ(p.biasVelocity, 0.0f);

    // A normal of (0, 0, 1) gives friction directions (0, -1, 0) and (1, 0, 0).
    p.normal.Set(0, 0, 1);
    solver.PrepareManifold(m, dt);
    EXPECT_EQ(p.friction1.direction, VnVector4(0, -1, 0));
    EXPECT_EQ(p.friction2.direction, VnVector4(1, 0, 0));

    // A static B: only A receives impulses.
    p.normal.Set(0, 1, 0);
    p.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B;
    b.SetStatic(true);
    a.SetLinearVelocity(VnVector4(0, -1, 0));
    solver.PrepareManifold(m, dt);
    EXPECT_EQ(p.flags & VN_CONTACT_APPLY_B, 0u);
    solver.SolveNormal(m, dt);
    // The approach of 1 m/s is stopped (the point's mass is A's alone, 1);
    // the depth is pushed out of the positions, not into the velocity.
    EXPECT_FLOAT_EQ(a.linearVelocity.y, 0.0f);
    EXPECT_EQ(b.linearVelocity, VnVector4(0, 0, 0));

    // No friction at all when both friction values are 0.
    b.SetStatic(false);
    p.flags = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B;
    p.friction = p.secondFriction = 0.0f;
    a.SetLinearVelocity(VnVector4(3, -1, 0));
    b.SetLinearVelocity(VnVector4(0, 0, 0));
    p.normalImpulse = 0.0f;
    solver.PrepareManifold(m, dt);
    solver.SolveNormal(m, dt);
    solver.SolveFriction(m, dt);
    EXPECT_FLOAT_EQ(a.linearVelocity.x, 3.0f);
    EXPECT_EQ(p.friction1.rowImpulse, 0.0f);
}

// The limits of a point's preparation: a new touch bounces only when it
// closes faster than 0.5 m/s; its depth over the step is pushed out unless
// it is below the bounce (then the bounce alone parts the bodies); and a
// point lifted clear by more than a millimetre forgets its load.
TEST(ContactSolver, BounceBiasAndLiftLimits)
{
    const struct
    {
        const char* what;
        float fApproach, fRestitution, fDepth, fDt;
        float fBounce, fBias; // the restitution velocity and the bias asked
    } cases[] = {
        // 0.4 / (1/64) x 0.01 = 0.256.
        {"closing at exactly 0.5 m/s", 0.5f, 0.5f, 0.01f, 1.0f / 64.0f, 0.0f, 0.256f},
        {"closing at 0.75 m/s", 0.75f, 0.5f, 0.01f, 1.0f / 64.0f, 0.375f, 0.256f},
        // 2 m/s x 0.25 = 0.5 against 0.03125 / (1/16) = 0.5: not below, so 0.4 x 16 x 0.03125 = 0.2.
        {"depth over the step equal to the bounce", 2.0f, 0.25f, 0.03125f, 1.0f / 16.0f, 0.5f, 0.2f},
        // 0.0234375 / (1/16) = 0.375, below the bounce of 0.5.
        {"depth over the step below the bounce", 2.0f, 0.25f, 0.0234375f, 1.0f / 16.0f, 0.5f, 0.0f},
    };
    StackedPair pair;
    VnSgRigidBodyNode &a = pair.a, &b = pair.b;
    VnContactManifold& m = pair.m;
    VnContactPoint& p = pair.p;
    VnContactSolver solver;
    for (const auto& c : cases) {
        RestingPoint(p, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B);
        p.age = 0.0f; // a new touch
        p.restitution = c.fRestitution;
        p.depth = c.fDepth;
        a.SetLinearVelocity(VnVector4(0, -0.5f * c.fApproach, 0));
        b.SetLinearVelocity(VnVector4(0, 0.5f * c.fApproach, 0));
        solver.PrepareManifold(m, c.fDt);
        EXPECT_FLOAT_EQ(p.restitutionVelocity, c.fBounce) << c.what;
        EXPECT_NEAR(p.biasVelocity, c.fBias, 1e-6f) << c.what;
    }

    // A bounce held back last step (the point was closing its gap) is given
    // now only if the point took an impulse then: it met the other body.
    for (const float fLastImpulse : {0.0f, 1.0f}) {
        RestingPoint(p, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B);
        p.age = 0.5f;
        p.bounceVelocity = 0.375f;
        p.normalImpulse = fLastImpulse;
        a.SetLinearVelocity(VnVector4(0, 0, 0));
        b.SetLinearVelocity(VnVector4(0, 0, 0));
        solver.PrepareManifold(m, 1.0f / 64.0f);
        EXPECT_EQ(p.restitutionVelocity, fLastImpulse > 0.0f ? 0.375f : 0.0f) << fLastImpulse;
        EXPECT_EQ(p.bounceVelocity, 0.0f) << fLastImpulse;
    }

    // A point exactly touching (depth 0) is solved: B static, A's approach of 1 m/s is stopped.
    RestingPoint(p, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B);
    p.depth = 0.0f;
    p.normalImpulse = 0.0f;
    b.SetStatic(true);
    a.SetLinearVelocity(VnVector4(0, -1, 0));
    solver.PrepareManifold(m, 1.0f / 64.0f);
    solver.SolveNormal(m, 1.0f / 64.0f);
    EXPECT_EQ(a.linearVelocity.y, 0.0f);
    EXPECT_FLOAT_EQ(p.normalImpulse, 1.0f);
    b.SetStatic(false);

    // Apart by exactly a millimetre a point keeps its last impulse and anchors; by more it drops the impulse
    // and sticks again from where it is.
    for (const float fGap : {0.001f, 0.00125f}) {
        RestingPoint(p, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B);
        p.depth = -fGap;
        p.lastImpulse = 3.0f;
        p.anchorA.Set(0.5f, 0, 0);
        a.SetLinearVelocity(VnVector4(0, 0, 0));
        b.SetLinearVelocity(VnVector4(0, 0, 0));
        solver.PrepareManifold(m, 1.0f / 64.0f);
        const bool bKept = fGap == 0.001f;
        EXPECT_EQ(p.lastImpulse, bKept ? 3.0f : 0.0f) << fGap;
        EXPECT_EQ(p.anchorA.x, bKept ? 0.5f : p.localA.x) << fGap;
    }
}

namespace
{
// Six bodies and five manifolds of every kind of point (see below).
struct SolverScene
{
    // a, b, the static ground c, then d, e, f on the ground alone, four more
    // on the ground alone, and two touching a and b without moving them.
    static constexpr int kBodies = 12;
    static constexpr uint32_t kManifolds = 11;
    VnSgRigidBodyNode bodies[kBodies];
    ContactManifoldCache cache;
    SolverScene()
    {
        const float sizes[6][3] = {{0.5f, 0.25f, 1.0f}, {0.3f, 0.6f, 0.4f}, {2.0f, 0.5f, 2.0f},
                                   {0.2f, 0.2f, 0.7f},  {0.6f, 0.3f, 0.3f}, {0.4f, 0.4f, 0.4f}};
        for (int i = 0; i < kBodies; ++i) {
            VnSgRigidBodyNode& body = bodies[i];
            const float* size = sizes[i % 6 == 2 ? 3 : i % 6];
            body.SetShape(new VnBoxShape(VnVector4(size[0], size[1], size[2])));
            VnMatrix44 m = VnTestTranslation(0.1f * static_cast<float>(i),
                                             i == 2 ? -0.5f : 1.0f + 0.3f * static_cast<float>(i), -0.2f);
            if (i == 0 || i == 4) {
                m.At(0, 0) = m.At(2, 2) = 0.8f;
                m.At(0, 2) = -0.6f;
                m.At(2, 0) = 0.6f;
            }
            body.SetWorldTransform(m);
            if (i == 2) {
                body.SetStatic(true);
                continue;
            }
            const float f = static_cast<float>(i + 1);
            body.SetLinearVelocity(VnVector4(0.5f - 0.2f * f, -2.0f - 0.3f * f, 0.25f * f));
            body.SetAngularVelocity(VnVector4(0.3f * f, -0.7f, 1.1f - 0.4f * f));
        }
        const uint32_t apply = VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B;
        const uint32_t flags[4] = {apply, apply | (1u << VN_CONTACT_IMPULSE_MODE_SHIFT),
                                   apply | (2u << VN_CONTACT_IMPULSE_MODE_SHIFT), apply & ~VN_CONTACT_APPLY_B};
        // (A, B, points, B takes no impulses): a-b and c-a share a; d, e and f
        // each touch only the ground, and so do the next four (a quad whose
        // second bodies are all the motionless ground); the last two lean on
        // a and b, which they read but do not move.
        const int pairs[kManifolds][4] = {{0, 1, 4, 0}, {2, 0, 4, 0},  {3, 2, 3, 0}, {4, 2, 1, 0},
                                          {5, 2, 4, 0}, {6, 2, 2, 0},  {7, 2, 4, 0}, {8, 2, 3, 0},
                                          {9, 2, 1, 0}, {10, 0, 3, 1}, {11, 1, 2, 1}};
        for (const auto& pair : pairs) {
            VnContactManifold* pM = cache.GetManifold(&bodies[pair[0]], &bodies[pair[1]], nullptr, 0);
            pM->m_uiNumPoints = static_cast<uint32_t>(pair[2]);
            for (uint32_t k = 0; k < pM->m_uiNumPoints; ++k) {
                VnContactPoint& p = pM->m_Points[k];
                p.flags = flags[(k + static_cast<uint32_t>(pair[0])) % 4];
                if (pair[3]) p.flags &= ~VN_CONTACT_APPLY_B;
                p.normal = pair[1] == 1 ? VnVector4(0.0f, -0.6f, 0.8f)
                                        : (pair[0] == 2 ? VnVector4(0, 1, 0) : VnVector4(0, -1, 0));
                p.rA.Set(0.4f * static_cast<float>(k) - 0.6f, -0.25f, 0.3f * static_cast<float>(k & 1));
                p.rB.Set(-0.2f, 0.5f - 0.1f * static_cast<float>(k), 0.35f);
                p.depth = 0.004f * static_cast<float>(k);
                p.normalImpulse = 0.05f * static_cast<float>(k);
                p.restitution = 0.2f;
                p.friction = pair[0] == 5 && k == 2 ? 0.0f : 0.6f;
            }
        }
    }
    VnContactManifold& Manifold(uint32_t i)
    {
        return cache.GetManifoldAt(static_cast<uint32_t>(cache.GetPair(i).m_iManifold));
    }
};
} // namespace

// The step's solve: a box resting 1 cm into the static ground, falling at
// g dt (9.81 / 60 m/s), with a kept point whose last solve gave 0.1635. The
// approach is stopped and no more (the point's mass is the box's alone, 1):
// the depth past the 0.25 mm slop is pushed out of the positions, 0.8 of
// it over the step, as a pseudo velocity of 0.8 x 60 x 0.00975 = 0.468 m/s;
// the point's impulse is the 0.1635 that stops the fall (started from 0.95
// of its last, not from the 5 it gave over the steps before), and that is
// what the next solve starts from.
TEST(ContactSolver, ATouchingPointIsPushedOutOfThePositionsNotIntoTheVelocity)
{
    const float dt = 1.0f / 60.0f;
    VnSgRigidBodyNode box, ground;
    box.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    box.SetWorldTransform(VnTestTranslation(0, 0.49f, 0));
    ground.SetShape(new VnBoxShape(VnVector4(4, 0.5f, 4)));
    ground.SetWorldTransform(VnTestTranslation(0, -0.5f, 0));
    ground.SetStatic(true);
    ContactManifoldCache cache;
    VnContactManifold* pM = cache.GetManifold(&box, &ground, nullptr, 0);
    pM->m_uiNumPoints = 1;
    VnContactPoint& p = pM->m_Points[0];
    RestingPoint(p, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B | VN_CONTACT_REFILLED);
    p.normalImpulse = 5.0f;
    p.lastImpulse = 0.1635f;
    box.SetLinearVelocity(VnVector4(0, -9.81f / 60.0f, 0));
    VnContactSolver solver;
    solver.PrepareManifold(*pM, dt);
    EXPECT_NEAR(p.biasVelocity, 0.24f, 1e-6f); // the Baumgarte velocity, 0.4 / dt x 0.01, as before
    solver.SolveManifolds(cache, dt, 5);
    EXPECT_NEAR(box.linearVelocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(box.pseudoLinearVelocity.y, 0.468f, 1e-4f);
    EXPECT_NEAR(box.pseudoAngularVelocity.LengthSq3(), 0.0f, 1e-10f);
    EXPECT_NEAR(p.normalImpulse, 0.1635f, 1e-5f);
    EXPECT_NEAR(p.lastImpulse, 0.1635f, 1e-5f);
    // The step's integration moves the box by the push and clears it.
    box.UpdateState(dt);
    EXPECT_NEAR(box.position.y, 0.49f + 0.468f * dt, 1e-5f);
    EXPECT_EQ(box.pseudoLinearVelocity, VnVector4(0, 0, 0));
}

// The step solves every manifold in rows over copies of the velocities, and
// runs of manifolds that share no body taking impulses four at a time; the
// result is the one of SolveNormal and SolveFriction manifold by manifold,
// with SolveNormal four times more after the last friction pass (in the step's
// order: by the second object's creation, then the first's; each point from
// 0, as the step starts a point without a last impulse), for
// points of every impulse mode, a side that takes no impulses, a static body,
// a point without friction and manifolds of one to four points.
TEST(ContactSolver, RowsSolveAsThePassesManifoldByManifold)
{
    const float dt = 1.0f / 60.0f;
    VnContactSolver solver;
    SolverScene passes, rows;
    ASSERT_EQ(rows.cache.GetCount(), SolverScene::kManifolds);
    // Only the one-point manifolds bounce: a body landing on a face of more
    // points has them solved together (SolveBlock), not one by one.
    for (SolverScene* pScene : {&passes, &rows})
        for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
            VnContactManifold& m = pScene->Manifold(i);
            if (m.m_uiNumPoints > 1)
                for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) m.m_Points[k].restitution = 0.0f;
            solver.PrepareManifold(m, dt);
        }
    std::vector<uint32_t> order(SolverScene::kManifolds);
    for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
        order[i] = i;
        VnContactManifold& m = passes.Manifold(i);
        for (uint32_t k = 0; k < m.m_uiNumPoints; ++k) m.m_Points[k].normalImpulse = 0.0f;
    }
    std::stable_sort(order.begin(), order.end(), [&passes](uint32_t x, uint32_t y) {
        const VnContactManifold& a = passes.Manifold(x);
        const VnContactManifold& b = passes.Manifold(y);
        if (a.m_pObjectB->creationSerial != b.m_pObjectB->creationSerial)
            return a.m_pObjectB->creationSerial < b.m_pObjectB->creationSerial;
        return a.m_pObjectA->creationSerial < b.m_pObjectA->creationSerial;
    });
    // Made in index order: the manifolds on body 0 first, then on 1, then on the ground (2).
    EXPECT_EQ(order[0], 1u);
    EXPECT_EQ(order[2], 0u);
    for (int it = 0; it < 5; ++it) {
        for (uint32_t i : order) solver.SolveNormal(passes.Manifold(i), dt);
        for (uint32_t i : order) solver.SolveFriction(passes.Manifold(i), dt);
    }
    // and the normal rows four times more after the last friction pass.
    for (int k = 0; k < 4; ++k)
        for (uint32_t i : order) solver.SolveNormal(passes.Manifold(i), dt);
    solver.SolveManifolds(rows.cache, dt, 5);
    auto near = [](const VnVector4& x, const VnVector4& y) {
        return std::fabs(x.x - y.x) < 1e-5f && std::fabs(x.y - y.y) < 1e-5f && std::fabs(x.z - y.z) < 1e-5f;
    };
    for (int i = 0; i < SolverScene::kBodies; ++i) {
        EXPECT_TRUE(near(rows.bodies[i].linearVelocity, passes.bodies[i].linearVelocity)) << i;
        EXPECT_TRUE(near(rows.bodies[i].angularVelocity, passes.bodies[i].angularVelocity)) << i;
    }
    // The contacts did something, and the static body took nothing. Body 5
    // moves away along its points' normals (down, at 3.8 m/s): they neither
    // push nor, starting from 0 and not from a kept sum, pull it.
    EXPECT_FALSE(near(rows.bodies[0].linearVelocity, VnVector4(0.3f, -2.3f, 0.25f)));
    EXPECT_TRUE(near(rows.bodies[5].linearVelocity, VnVector4(-0.7f, -3.8f, 1.5f)));
    EXPECT_EQ(rows.bodies[2].linearVelocity, VnVector4(0, 0, 0));
    EXPECT_EQ(rows.bodies[2].angularVelocity, VnVector4(0, 0, 0));
    for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
        VnContactManifold& x = rows.Manifold(i);
        VnContactManifold& y = passes.Manifold(i);
        for (uint32_t k = 0; k < x.m_uiNumPoints; ++k) {
            EXPECT_NEAR(x.m_Points[k].normalImpulse, y.m_Points[k].normalImpulse, 1e-5f) << i << " " << k;
            EXPECT_NEAR(x.m_Points[k].friction1.rowImpulse, y.m_Points[k].friction1.rowImpulse, 1e-5f) << i << " " << k;
            EXPECT_NEAR(x.m_Points[k].friction2.rowImpulse, y.m_Points[k].friction2.rowImpulse, 1e-5f) << i << " " << k;
        }
    }
    bool bAnyFriction = false;
    for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
        const VnContactManifold& m = rows.Manifold(i);
        for (uint32_t k = 0; k < m.m_uiNumPoints; ++k)
            bAnyFriction |=
                std::fabs(m.m_Points[k].friction1.rowImpulse) + std::fabs(m.m_Points[k].friction2.rowImpulse) > 1e-3f;
    }
    EXPECT_TRUE(bAnyFriction);
}

// Between a sleeping body and the static ground nothing takes impulses: such
// a manifold is aged and its friction impulses cleared without being solved,
// and everything ends as the full preparation and solve leave it; manifolds
// with a waking body, or points left to a body's callbacks, go the full way.
TEST(ContactSolver, RestingManifoldsEndAsTheFullSolveLeavesThem)
{
    const float dt = 1.0f / 60.0f;
    VnContactSolver solver;
    SolverScene full, resting;
    for (SolverScene* pScene : {&full, &resting}) {
        for (int i : {3, 4, 5}) pScene->bodies[i].SetActivationState(VN_ACTIVATION_SLEEPING);
        pScene->Manifold(3).m_Points[0].friction1.rowImpulse = 0.25f; // from the step before it slept
        pScene->Manifold(4).m_Points[1].flags |= 2u;                  // left to the bodies' callbacks
    }
    for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
        solver.MeasureAtStepStart(full.Manifold(i), dt);
        solver.PrepareManifold(full.Manifold(i), dt);
    }
    const VnVector4 sleeping = resting.bodies[5].linearVelocity;
    const bool atRest[SolverScene::kManifolds] = {false, false, true, true, false, false};
    for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
        VnContactManifold& m = resting.Manifold(i);
        const bool bDone = solver.PrepareAtRest(m, dt);
        EXPECT_EQ(bDone, atRest[i]) << i;
        EXPECT_EQ(m.m_bAtRest, atRest[i]) << i;
        if (!bDone) {
            solver.MeasureAtStepStart(m, dt);
            solver.PrepareManifold(m, dt);
        }
    }
    solver.SolveManifolds(full.cache, dt, 5);
    solver.SolveManifolds(resting.cache, dt, 5);
    for (int i = 0; i < SolverScene::kBodies; ++i) {
        EXPECT_EQ(resting.bodies[i].linearVelocity, full.bodies[i].linearVelocity) << i;
        EXPECT_EQ(resting.bodies[i].angularVelocity, full.bodies[i].angularVelocity) << i;
    }
    for (uint32_t i = 0; i < SolverScene::kManifolds; ++i) {
        VnContactManifold& x = resting.Manifold(i);
        VnContactManifold& y = full.Manifold(i);
        for (uint32_t k = 0; k < x.m_uiNumPoints; ++k) {
            const VnContactPoint& a = x.m_Points[k];
            const VnContactPoint& b = y.m_Points[k];
            EXPECT_EQ(a.age, dt) << i << " " << k;
            EXPECT_EQ(a.flags, b.flags) << i << " " << k;
            EXPECT_EQ(a.normalMass, b.normalMass) << i << " " << k;
            EXPECT_EQ(a.normalImpulse, b.normalImpulse) << i << " " << k;
            EXPECT_EQ(a.friction1.rowImpulse, b.friction1.rowImpulse) << i << " " << k;
            EXPECT_EQ(a.friction2.rowImpulse, b.friction2.rowImpulse) << i << " " << k;
        }
    }
    // The resting points kept their impulses (0.05 k), and lost the friction one.
    EXPECT_FLOAT_EQ(resting.Manifold(2).m_Points[2].normalImpulse, 0.1f);
    EXPECT_EQ(resting.Manifold(3).m_Points[0].friction1.rowImpulse, 0.0f);
    EXPECT_EQ(resting.bodies[5].linearVelocity, sleeping);

    // Prepared at rest again: a point given to it since is prepared too.
    VnContactManifold& m = resting.Manifold(3);
    const VnVector4 at = resting.bodies[4].centreTransform.vTran;
    m.AddContactPoint(&resting.bodies[2], VnVector4(0, -1, 0), at + VnVector4(0.5f, 0.01f, 0), at, 0.01f);
    ASSERT_EQ(m.m_uiNumPoints, 2u);
    EXPECT_NE(m.m_Points[1].flags & VN_CONTACT_APPLY_A, 0u);
    EXPECT_TRUE(solver.PrepareAtRest(m, dt));
    EXPECT_TRUE(m.m_bAtRest);
    EXPECT_EQ(m.m_Points[1].flags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B), 0u);
    EXPECT_EQ(m.m_Points[0].age, 2.0f * dt);
    EXPECT_EQ(m.m_Points[1].age, dt);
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

namespace
{
// While sinking, takes no impulse from its contacts: it falls a step into
// what it touches, as a side whose points were not solved in that step.
class Sinker : public VnSgRigidBodyNode
{
public:
    void OnPrepareManifold(VnContactManifold& m) override
    {
        const uint32_t uiMine = m.m_pObjectA == this ? VN_CONTACT_APPLY_A : VN_CONTACT_APPLY_B;
        for (uint32_t i = 0; i < m.m_uiNumPoints; ++i)
            m.m_Points[i].flags = bSinking ? m.m_Points[i].flags & ~uiMine : m.m_Points[i].flags | uiMine;
    }
    bool bSinking = false;
};
} // namespace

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

namespace
{
// Removes and deletes its partner from inside the contact callback.
class Deleter : public VnSgRigidBodyNode
{
public:
    void OnContactManifold(VnContactManifold&) override
    {
        if (!victim) return;
        manager->RemoveBody(victim);
        delete victim;
        victim = nullptr;
    }
    VnPhysicsManager* manager = nullptr;
    VnSgRigidBodyNode* victim = nullptr;
};
} // namespace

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
