// Climbs and drops on the walk course: onto the step and down from it, from further back, broken
// off, at once only when facing the face, and a drop near a ledge's end.
#include "tests/game/actors/walk_course_fixture.h"

TEST_F(WalkCourse, TheHeroClimbsOntoTheStepAndDropsDownFromIt)
{
    // Facing +Z at (5, 0, 0.5), half a metre before the step's -Z face (z 1,
    // x 4..6, 1 m high). The wall frame of the face's triangle: Z (0, 0, -1),
    // X = up x Z = (-1, 0, 0), Y (0, 1, 0), centre (5, 0.5, 1), extent (2, 1, 0).
    Place(m_pHero, 5.0f, 0.0f, 0.5f);
    for (int i = 0; i < 3; ++i) Frame();
    const VnActorContactFrame& wall = m_pHero->m_Physics.m_current.m_WallFrame;
    ASSERT_NE(nullptr, wall.m_pPart);
    const float afWall[][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {5, 0.5f, 1, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(afWall[r][c], wall.m_Frame.At(r, c), 1e-5f) << r << " " << c;
    EXPECT_NEAR(2.0f, wall.m_vExtent.x, 1e-5f);
    EXPECT_NEAR(1.0f, wall.m_vExtent.y, 1e-5f);
    // In the ledge's coordinates the hero stands at (0, -0.5, 0.5): with the
    // body's radius 0.5 the start point (lateral 0, depth min(0.5, 0.5)) is
    // where it stands, so there is no slide; without a climbing animation the
    // hero is put 1 m forward and 1 m up, on the step's top: (5, 1, 1.5).
    m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    for (int i = 0; i < 3; ++i) Frame();
    VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(1.0f, p.y, 1e-3f);
    EXPECT_NEAR(1.5f, p.z, 1e-3f);
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->GetGravity());
    EXPECT_EQ(1u, m_pHero->GetStickToFloor());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
    // It stays up there, gravity on.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_NEAR(1.0f, Where(m_pHero).y, 1e-3f);

    // At (5, 1, 2.5), half a metre from the top's +Z edge: the ledge ray meets
    // the +Z face (z 3) from beyond; its frame Z (0, 0, 1), X (1, 0, 0),
    // centre (5, 0.5, 3). The hero at (0, 0.5, -0.5) in it: the start point
    // T - 0.5 Z + 0.5 Y = (5, 1, 2.5) is where it stands; the drop puts it
    // 1 m forward and 1 m down: (5, 0, 3.5), on the floor.
    Place(m_pHero, 5.0f, 1.0f, 2.5f);
    for (int i = 0; i < 3; ++i) Frame();
    const VnActorContactFrame& ledge = m_pHero->m_Physics.m_current.m_LedgeFrame;
    ASSERT_NE(nullptr, ledge.m_pPart);
    EXPECT_NEAR(0.5f, m_pHero->m_Physics.m_current.m_fLedgeDistance, 1e-4f);
    const float afLedge[][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0.5f, 3, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(afLedge[r][c], ledge.m_Frame.At(r, c), 1e-5f) << r << " " << c;
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    for (int i = 0; i < 3; ++i) Frame();
    p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(3.5f, p.z, 1e-3f);
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->GetGravity());
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);

    // Without a ledge ahead (open floor) both pop at once and leave the hero where it is.
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    Frame();
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_NEAR(4.0f, Where(m_pHero).z, 1e-3f);
}

// A metre from the step's +Z edge, at (5, 1, 2), the drop first slides the hero to its start point (5, 1, 2.5), half
// a metre on, over 0.64 s a metre: 0.32 s, ten frames of 1/30 s (the tenth is cut to 0.32 s exactly). The eleventh
// frame puts it on the start point and starts the drop; without an animation the twelfth puts it 1 m forward and
// 1 m down, (5, 0, 3.5), and the walk is back on top.
TEST_F(WalkCourse, ADropFromFurtherBackSlidesToTheEdgeFirst)
{
    Place(m_pHero, 5.0f, 1.0f, 2.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_LedgeFrame.m_pPart);
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    int iFrames = 0;
    float fLastZ = 2.0f;
    while (m_pHero->m_ActionMachine.TopId() == ACTION_DROP_1M && iFrames < 30) {
        Frame();
        ++iFrames;
        const VnVector4 p = Where(m_pHero);
        if (iFrames <= 11) {
            // Sliding along the top toward the start point, never back, never down.
            EXPECT_NEAR(1.0f, p.y, 1e-3f) << iFrames;
            EXPECT_GE(p.z, fLastZ - 1e-5f) << iFrames;
            EXPECT_LE(p.z, 2.5f + 1e-4f) << iFrames;
            fLastZ = p.z;
        }
        if (iFrames == 10) {
            EXPECT_LT(p.z, 2.5f - 1e-3f); // still short of it: the slide's last frame lerps
        }
        if (iFrames == 11) {
            EXPECT_NEAR(2.5f, p.z, 1e-4f);
        }
    }
    EXPECT_EQ(12, iFrames);
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(3.5f, p.z, 1e-3f);
}

// Told to wait in the middle of a drop, the hero finishes the drop: waiting keeps a drop (or the walk) on the action
// stack and starts the walk over anything else.
TEST_F(WalkCourse, WaitingLetsADropFinish)
{
    Place(m_pHero, 5.0f, 1.0f, 2.5f); // half a metre from the step's +Z edge, as in the climb and drop
    for (int i = 0; i < 3; ++i) Frame();
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    m_pHero->SetBehaviour("wait");
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    for (int i = 0; i < 3; ++i) Frame();
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
    EXPECT_NEAR(3.5f, p.z, 1e-3f);
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
}

// A climb broken off (the machine unwound, as a cut-scene does) gives the walk back its switches: gravity, sticking
// to the floor and root motion on as they were before it.
TEST_F(WalkCourse, AClimbBrokenOffGivesTheWalkItsSwitchesBack)
{
    Place(m_pHero, 5.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_WallFrame.m_pPart);
    const uint32_t uiGravity = m_pHero->GetGravity(), uiStick = m_pHero->GetStickToFloor(),
                   uiMotion = m_pHero->GetAnimMotion();
    ASSERT_EQ(1u, uiGravity);
    ASSERT_EQ(1u, uiStick);
    m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.TopId());
    Frame();
    ASSERT_EQ(0u, m_pHero->GetGravity()); // sliding to the start point
    m_pHero->m_ActionMachine.UnwindAll();
    EXPECT_EQ(uiGravity, m_pHero->GetGravity());
    EXPECT_EQ(uiStick, m_pHero->GetStickToFloor());
    EXPECT_EQ(uiMotion, m_pHero->GetAnimMotion());
}

// A drop broken off while it slides to the edge (every switch off then, the body's response too) gives them back.
TEST_F(WalkCourse, ADropBrokenOffGivesTheWalkItsSwitchesBack)
{
    Place(m_pHero, 5.0f, 1.0f, 2.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_LedgeFrame.m_pPart);
    ASSERT_EQ(1u, m_pHero->GetGravity());
    ASSERT_EQ(1u, m_pHero->GetStickToFloor());
    ASSERT_EQ(1u, m_pHero->GetAnimMotion());
    ASSERT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);
    m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_DROP_1M, m_pHero->m_ActionMachine.TopId());
    Frame();
    ASSERT_EQ(0u, m_pHero->GetGravity()); // sliding to the edge
    ASSERT_EQ(0u, m_pHero->m_Physics.PhysicsResponse);
    m_pHero->m_ActionMachine.UnwindAll();
    EXPECT_EQ(1u, m_pHero->GetGravity());
    EXPECT_EQ(1u, m_pHero->GetStickToFloor());
    EXPECT_EQ(1u, m_pHero->GetAnimMotion());
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsResponse);
}

// A climb started half a metre further back than the step's start point (the body's radius in front of its face)
// slides there first, along the floor: 0.64 s a metre, 0.32 s, 9.6 frames of 1/30 s, so the i-th frame is at
// z = i / 19.2 (0.46875 after the 9th), the 10th at the point (z 0.5); the 11th climb puts the hero on the step's top.
TEST_F(WalkCourse, AClimbFromFurtherBackSlidesToItsStartPointFirst)
{
    Place(m_pHero, 5.0f, 0.0f, 0.0f); // the face at z 1: the start point is at z 0.5
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_WallFrame.m_pPart);
    // The walk's depth as the climb starts: the slide's own depth comes on top of it.
    m_pHero->Movement().SetAnimDepth(0.25f);
    m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
    ASSERT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.TopId());
    int iFrames = 0;
    float fLastDepth = 1.0f;
    while (m_pHero->m_ActionMachine.TopId() == ACTION_CLIMB_1M && iFrames < 30) {
        Frame();
        ++iFrames;
        const VnVector4 p = Where(m_pHero);
        if (iFrames <= 9) {
            EXPECT_GE(m_pHero->Movement().GetAnimDepth(), 0.25f) << iFrames;
            // The slide's own depth eases off as it nears the point (its speed from 1.5 m/s down to 0).
            EXPECT_LE(m_pHero->Movement().GetAnimDepth(), fLastDepth + 1e-6f) << iFrames;
            fLastDepth = m_pHero->Movement().GetAnimDepth();
            EXPECT_EQ(10.0f, m_pHero->Movement().GetTurnSpeedOverride())
                << iFrames; // the slide turns it to the face at 10
        }
        if (iFrames <= 10) {
            EXPECT_NEAR(std::min(static_cast<float>(iFrames) / 19.2f, 0.5f), p.z, 1e-4f) << iFrames;
            EXPECT_NEAR(0.0f, p.y, 1e-3f) << iFrames;
            EXPECT_NEAR(5.0f, p.x, 1e-3f) << iFrames;
        }
    }
    EXPECT_EQ(11, iFrames);
    const VnVector4 p = Where(m_pHero);
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(1.0f, p.y, 1e-3f);
    EXPECT_NEAR(1.5f, p.z, 1e-3f);
}

// A climb begun within 5 cm of its start point and within 5 degrees of facing the face starts at once; further off or
// turned further it first slides there, in 0.64 s a metre. The face at z 1, the start point at z 0.5; frames of
// 1/120 s. From z 0.47 the slide is 0.03 m (0.0192 s): after one frame 0.0083 / 0.0192 of it, z 0.483021. From
// z 0.44 (6 cm off) 0.06 m (0.0384 s): z 0.453021.
TEST_F(WalkCourse, AClimbStartsAtOnceOnlyFacingTheFaceWithinFiveDegreesFromWithinFiveCentimetres)
{
    struct Case
    {
        float fZ, fDegrees, fAfterOneFrame;
    };
    const Case cases[] = {{0.47f, 0.0f, 0.5f}, {0.47f, 4.0f, 0.5f}, {0.47f, 6.0f, 0.483021f}, {0.44f, 0.0f, 0.453021f}};
    for (const Case& c : cases) {
        Place(m_pHero, 5.0f, 0.0f, c.fZ);
        m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_WallFrame.m_pPart) << c.fDegrees;
        const float a = c.fDegrees * 0.017453292f;
        const VnVector4 forward(std::sin(a), 0.0f, std::cos(a), 0.0f);
        VnSgTransformNode* pBody = m_pHero->GetEntityTransform();
        VnMatrix44* pLocal = pBody->GetLocalMatrixForEdit();
        pLocal->vRowZ = forward;
        pLocal->vRowY = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
        pLocal->vRowX = VnVector4(forward.z, 0.0f, -forward.x, 0.0f);
        pLocal->vTran = VnVector4(5.0f, 0.0f, c.fZ, 1.0f);
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->SyncWorldMatrixBuffers();
        m_pHero->m_ActionMachine.Switch(ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
        ASSERT_EQ(ACTION_CLIMB_1M, m_pHero->m_ActionMachine.TopId());
        Frame(1.0f / 120.0f);
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(c.fAfterOneFrame, p.z, 1e-4f) << c.fZ << " " << c.fDegrees;
        EXPECT_NEAR(5.0f, p.x, 1e-3f) << c.fZ << " " << c.fDegrees;
        EXPECT_NEAR(0.0f, p.y, 1e-3f) << c.fZ << " " << c.fDegrees;
    }
}

// A drop keeps the body's radius (0.5 m) inside the ledge's ends: the step's +Z ledge runs 2 m, x 4 to 6, so a drop
// begun from x 4.2 or 5.7 goes down at x 4.5 or 5.5, one from the middle straight on; each lands a metre down and a
// metre on from the edge, at z 3.5.
TEST_F(WalkCourse, ADropNearALedgesEndGoesDownABodysRadiusInFromIt)
{
    for (const auto& [fFrom, fX] : {std::pair{4.2f, 4.5f}, {5.0f, 5.0f}, {5.7f, 5.5f}}) {
        Place(m_pHero, fFrom, 1.0f, 2.0f);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_current.m_LedgeFrame.m_pPart) << fFrom;
        m_pHero->m_ActionMachine.Switch(ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
        for (int i = 0; i < 30 && m_pHero->m_ActionMachine.TopId() == ACTION_DROP_1M; ++i) Frame();
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(fX, p.x, 1e-3f) << fFrom;
        EXPECT_NEAR(0.0f, p.y, 1e-3f) << fFrom;
        EXPECT_NEAR(3.5f, p.z, 1e-3f) << fFrom;
    }
}
