// The contact solver's rows: preparation, bounce bias and lift limits, points pushed out of positions,
// rows solved pass by pass, and resting manifolds left as the full solve leaves them.
#include "tests/physics/physics_manager_fixture.h"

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
