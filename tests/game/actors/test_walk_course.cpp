// The walk course of Data/Prototype/Actors (floor, ramp, raised floor and a wall block, one
// navigation mesh from our writer) with the act's hero figure (root motion from its streams) driven
// by scripted key presses over frames, its body and rays in a physics manager stepped as the program
// steps it: the figure walks, stops in front of the wall without passing through it, rests on the
// floor and on the ramp at the heights worked out by hand, a companion follows a path round the wall,
// a timed move switches the walls off and back on, and moving and turning decks carry the hero. Falls
// and climbs have files of their own.
#include "tests/game/actors/walk_course_fixture.h"

TEST_F(WalkCourse, TheHeroWalksToTheWallAndStopsInFrontOfItOnTheFloor)
{
    // From (2.5, 0, 4), W (forward, +Z) held for 3 s: the wall's face is at z 8, 4 m ahead.
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pRoom->m_input.SetKey(kKeyW, true);
    float fMaxZ = -1.0f, fMaxDropY = 0.0f, fMaxRiseY = 0.0f;
    for (int i = 0; i < 90; ++i) {
        Frame();
        const VnVector4 p = Where(m_pHero);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
        fMaxZ = std::max(fMaxZ, p.z);
        fMaxDropY = std::min(fMaxDropY, p.y);
        fMaxRiseY = std::max(fMaxRiseY, p.y);
    }
    m_pRoom->m_input.ReleaseAllKeys();
    for (int i = 0; i < 30; ++i) Frame();
    const VnVector4 p = Where(m_pHero);
    // It got there (3 s at walking speed or more covers 4 m) and rests against
    // the wall, its standing capsule (radius 0.75 x 0.5 m) touching the face:
    // z = 8 - 0.375, within the resting contact's few centimetres.
    EXPECT_NEAR(8.0f - 0.375f, p.z, 0.03f);
    // Running into it, it reached no further in than part of one frame's step (0.2 m at 6 m/s).
    EXPECT_LT(fMaxZ, 8.0f - 0.375f + 0.1f);
    // Straight on, standing on the level floor all the way (never below it, never lifted).
    EXPECT_NEAR(2.5f, p.x, 0.05f);
    EXPECT_GT(fMaxDropY, -0.01f);
    EXPECT_LT(fMaxRiseY, 0.01f);
}

TEST_F(WalkCourse, OnTheRampTheHeroRestsAtTheRampsHeight)
{
    // Sideways from (4, 0, 5) across the level floor onto the ramp (0.25 m up a
    // metre from x 6), one key or the other as the camera's right lies.
    Place(m_pHero, 4.0f, 0.0f, 5.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pRoom->m_input.SetKey(kKeyD, true);
    for (int i = 0; i < 10; ++i) Frame();
    const bool bRight = Where(m_pHero).x > 4.0f;
    if (!bRight) {
        m_pRoom->m_input.ReleaseAllKeys();
        m_pRoom->m_input.SetKey(kKeyA, true);
    }
    for (int i = 0; i < 40 && Where(m_pHero).x < 6.5f; ++i) Frame();
    m_pRoom->m_input.ReleaseAllKeys();
    // It slows on its speed spring and its feet follow the ground with a lag (0.25 s); 5 s to settle.
    for (int i = 0; i < 150; ++i) Frame();
    const VnVector4 p = Where(m_pHero);
    ASSERT_GT(p.x, 6.5f);
    ASSERT_LT(p.x, 10.0f);
    // On the ramp y = (x - 6) x 0.25 (at 8 m, 0.5 m), to the centimetre.
    EXPECT_NEAR((p.x - 6.0f) * 0.25f, p.y, 0.01f) << p.x;
    EXPECT_LT(m_pHero->Movement().GetCurrentSpeed(), 0.01f);
}

// The companion's entity has no animator: each play form is refused with the form's name and the actor's, and
// nothing is played or switched (the companion waits on as it did).
TEST_F(WalkCourse, APlayOnAnActorWithoutAnAnimatorIsRefusedWithItsName)
{
    ASSERT_NE(nullptr, AddCompanion());
    ASSERT_EQ(nullptr, m_pCompanion->GetAnimator());
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    Frame();
    auto& errors = m_pRoom->m_services.m_errors;
    using Play = void (VnSgActorNode::*)(VnNodeBase*, float, float, float);
    const std::pair<Play, const char*> forms[] = {
        {&VnSgActorNode::PlayAnim, "VnSgActorNode PlayAnim cannot find animator (Companion:0)\n"},
        {&VnSgActorNode::PlayAnimBase, "VnSgActorNode PlayAnimBase cannot find animator (Companion:0)\n"},
        {&VnSgActorNode::PlayAnimFacial, "VnSgActorNode PlayAnimFacial cannot find animator (Companion:0)\n"}};
    for (const auto& [play, pcSaid] : forms) {
        errors.clear();
        (m_pCompanion->*play)(m_pHero, 1.0f, 0.1f, 0.1f);
        ASSERT_EQ(1u, errors.size()) << pcSaid;
        EXPECT_EQ(pcSaid, errors[0]);
        EXPECT_EQ(BEHAVIOUR_FOLLOW, m_pCompanion->m_BehaviourMachine.TopId()) << pcSaid;
    }
}

TEST_F(WalkCourse, ACompanionFollowsAPathRoundTheWall)
{
    // The companion, 1 m before the wall's -Z face, follows the hero standing
    // 2 m behind its +Z face: the straight line crosses the wall.
    ASSERT_NE(nullptr, AddCompanion());
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    Place(m_pHero, 2.5f, 0.0f, 11.0f);
    Place(m_pCompanion, 2.5f, 0.0f, 7.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(1.5f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    bool bInWall = false;
    int iBlocked = 0, iOther = 0; // frames at the blocked line's 1 m/s, and at 1.5 m/s
    for (int i = 0; i < 300; ++i) {
        Frame();
        const VnVector4 p = Where(m_pCompanion);
        // The block's footprint (x 1..4, z 8..9) grown by the capsule's radius is never entered.
        if (p.x > 1.0f - 0.3f && p.x < 4.0f + 0.3f && p.z > 8.0f - 0.3f && p.z < 9.0f + 0.3f) bInWall = true;
        iBlocked += m_pCompanion->Movement().GetTargetSpeed() == 1.0f ? 1 : 0;
        iOther += m_pCompanion->Movement().GetTargetSpeed() == 1.5f ? 1 : 0;
    }
    const VnVector4 p = Where(m_pCompanion);
    EXPECT_FALSE(bInWall);
    // Where the wall's corner stands between it and its look-ahead point it walks at 1 m/s.
    EXPECT_GT(iBlocked, 0);
    EXPECT_EQ(0, iOther);
    // Round the wall and within its follow distance (plus the stop's slack) of the hero.
    EXPECT_GT(p.z, 9.0f);
    const float dx = p.x - 2.5f, dz = p.z - 11.0f;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 2.5f);
}

// Within the follow distance as the crow flies is not within it along the path: the companion, already on its way
// to a hero 7 m off behind the wall, goes on round the wall when the hero comes to stand 2.7 m off just behind it
// (3 m the follow distance; the way round is over 5 m), and stops once what is left of the path is within 3 m.
TEST_F(WalkCourse, AFollowerBehindAWallWalksRoundItThoughTheLeaderIsNearAsTheCrowFlies)
{
    ASSERT_NE(nullptr, AddCompanion());
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    Place(m_pHero, 2.5f, 0.0f, 14.0f);
    Place(m_pCompanion, 2.5f, 0.0f, 7.0f);
    for (int i = 0; i < 3; ++i) Frame();
    const VnVector4 start = Where(m_pCompanion);
    m_pCompanion->SetTarget(m_pHero);
    m_pCompanion->AI().SetFollowDistance(3.0f);
    m_pCompanion->m_BehaviourMachine.Switch(BEHAVIOUR_FOLLOW, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 3; ++i) Frame();
    Place(m_pHero, 2.5f, 0.0f, 9.7f);
    for (int i = 0; i < 150; ++i) Frame();
    VnVector4 walked = Where(m_pCompanion) - start;
    walked.y = walked.w = 0.0f;
    EXPECT_GT(walked.Length3(), 1.5f);
}

// A path planned round the wall, from (2.5, 0, 7) before its -Z face to (2.5, 0, 11) behind it, runs from the hero's
// place to the goal, and each leg of the navigation mesh's path longer than the limit is cut into equal pieces no
// longer than it (a leg of length d into floor(d / L) + 1).
TEST_F(WalkCourse, APathRoundTheWallIsCutIntoPiecesNoLongerThanItsLimit)
{
    Place(m_pHero, 2.5f, 0.0f, 7.0f);
    for (int i = 0; i < 3; ++i) Frame();
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    const VnVector4 start = Where(m_pHero), goal(2.5f, 0.0f, 11.0f, 0.0f);
    size_t uiLast = 0;
    for (float fLimit : {2.0f, 1.5f, 1.0f}) {
        VnActorPath path;
        path.m_fMaxSegmentLength = fLimit;
        ASSERT_EQ(1, m_pHero->PlanPathTo(path, goal)) << fLimit;
        EXPECT_EQ(0u, path.m_uiStraight) << fLimit;
        ASSERT_GE(path.m_aPoints.size(), 4u) << fLimit;
        EXPECT_NEAR(start.x, path.m_aPoints.front().x, 1e-5f);
        EXPECT_NEAR(start.z, path.m_aPoints.front().z, 1e-5f);
        EXPECT_NEAR(2.5f, path.m_aPoints.back().x, 1e-5f);
        EXPECT_NEAR(11.0f, path.m_aPoints.back().z, 1e-5f);
        for (size_t i = 1; i < path.m_aPoints.size(); ++i) {
            VnVector4 d = path.m_aPoints[i] - path.m_aPoints[i - 1];
            d.w = 0.0f;
            EXPECT_LE(d.Length3(), fLimit + 1e-4f) << fLimit << " " << i;
        }
        // A shorter limit makes no fewer pieces.
        EXPECT_GE(path.m_aPoints.size(), uiLast) << fLimit;
        uiLast = path.m_aPoints.size();
    }
}

TEST_F(WalkCourse, ATimedMoveTakesTheWallsOffUnlessAScriptKeepsThemAndGivesThemBackAtTheGoal)
{
    // 4 m across the level floor in 1 s, from (2.5, 0, 2) to (2.5, 0, 6).
    VnTNodeRef<VnSgTransformNode> goal(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = goal->GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(2.5f, 0.0f, 6.0f, 1.0f);
    }
    VnActorPhysics& physics = m_pHero->m_Physics;
    for (uint32_t uiKeepWalls : {0u, 1u}) {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        Place(m_pHero, 2.5f, 0.0f, 2.0f);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_EQ(1u, physics.PhysicsCollision);
        ASSERT_NE(nullptr, physics.m_pBody);
        m_pHero->AI().SetMoveWalls(uiKeepWalls);
        m_pHero->SetTarget(goal.Get());
        m_pHero->SetMoveTime(1.0f);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_MOVE, ACTOR_SWITCH_REPLACE);
        Frame(); // planned
        for (int i = 0; i < 10; ++i) {
            Frame();
            EXPECT_EQ(uiKeepWalls, physics.PhysicsCollision) << i;
            EXPECT_EQ(uiKeepWalls == 1, physics.m_pBody->IsInBroadphase()) << i;
        }
        for (int i = 0; i < 40 && m_pHero->m_BehaviourMachine.TopId() != BEHAVIOUR_WAIT; ++i) Frame();
        ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId()) << uiKeepWalls;
        // Back on at the goal, the body with it (its standing centre 1 m up), and the script's switch spent.
        EXPECT_EQ(1u, physics.PhysicsCollision);
        EXPECT_TRUE(physics.m_pBody->IsInBroadphase());
        EXPECT_EQ(0u, m_pHero->AI().MoveWalls());
        const VnVector4 p = Where(m_pHero);
        EXPECT_NEAR(2.5f, p.x, 1e-3f);
        EXPECT_NEAR(6.0f, p.z, 1e-3f);
        EXPECT_NEAR(2.5f, physics.m_pBody->position.x, 0.02f);
        EXPECT_NEAR(6.0f, physics.m_pBody->position.z, 0.02f);
        EXPECT_NEAR(1.0f, physics.m_pBody->position.y, 0.02f);
    }
}

TEST_F(WalkCourse, AMovingPlatformCarriesTheHeroStandingOnIt)
{
    // The deck gliding along +X at 1 m/s, as a lift or a raft moves.
    VnTestNavMesh deck;
    VnSgRigidBodyNode platform;
    AddDeck(deck, platform);
    if (HasFatalFailure()) return;
    float fX = 2.5f;
    auto placeDeck = [&](float fSpeed) {
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(fX, 0.5f, 4.0f, 1.0f);
        platform.SetWorldTransform(m);
        platform.SetTransform(platform.worldTransform, true);
        platform.linearVelocity = VnVector4(fSpeed, 0.0f, 0.0f, 0.0f);
    };
    // Carried the same with its body in the physics step and with the body out, the actor moving itself.
    for (const bool bBody : {true, false}) {
        fX = 2.5f;
        placeDeck(0.0f);
        m_pHero->m_Physics.SetCollision(bBody);
        ASSERT_EQ(bBody, m_pHero->m_Physics.TakesPart());
        Place(m_pHero, 2.5f, 0.5f, 4.0f);
        for (int i = 0; i < 10; ++i) Frame();
        const VnVector4 start = Where(m_pHero);
        ASSERT_NEAR(0.5f, start.y, 0.01f) << bBody;
        ASSERT_NEAR(2.5f, start.x, 0.01f) << bBody;
        // One second of frames: the deck moves 1 m, and the hero, who stands still, with it.
        for (int i = 0; i < 30; ++i) {
            fX += kDt;
            placeDeck(1.0f);
            Frame();
            EXPECT_EQ(&platform, m_pHero->m_Physics.m_current.m_pFloorObject) << i << " " << bBody;
        }
        placeDeck(0.0f);
        for (int i = 0; i < 5; ++i) Frame();
        const VnVector4 end = Where(m_pHero);
        EXPECT_NEAR(3.5f, end.x, 0.05f) << bBody;
        EXPECT_NEAR(4.0f, end.z, 0.02f) << bBody;
        EXPECT_NEAR(0.5f, end.y, 0.01f) << bBody;
    }
    // While the game returns to the menus no platform carries anyone: half a second of the deck's glide leaves the
    // hero where it stood, with its body in the step or out.
    for (const bool bBody : {true, false}) {
        fX = 2.5f;
        placeDeck(0.0f);
        m_pHero->m_Physics.SetCollision(bBody);
        Place(m_pHero, 2.5f, 0.5f, 4.0f);
        for (int i = 0; i < 10; ++i) Frame();
        const VnVector4 start = Where(m_pHero);
        m_pRoom->m_services.m_bReturningToMenus = true;
        for (int i = 0; i < 15; ++i) {
            fX += kDt;
            placeDeck(1.0f);
            Frame();
        }
        m_pRoom->m_services.m_bReturningToMenus = false;
        EXPECT_NEAR(start.x, Where(m_pHero).x, 1e-4f) << bBody;
    }
    // A deck that carries the hero's entity already, as its parent or as a node beside it under that parent, adds no
    // carry of its own to the hero's step: the entity's own place stays (the deck moves its parent where it lies).
    VnSgTransformNode* pEntity = m_pHero->GetEntityTransform();
    VnSgNode* pParent = pEntity->GetParent();
    ASSERT_NE(nullptr, pParent);
    VnSgTransformNode* pParentTransform = pParent->AsTransformNode();
    ASSERT_NE(nullptr, pParentTransform);
    const VnMatrix44 parentPlace = *pParentTransform->GetLocalMatrix();
    VnTNodeRef<VnSgNode> beside(new VnSgNode());
    pParent->AddChild(beside.Get());
    for (VnSgNode* pCarrier : {pParent, beside.Get()}) {
        fX = 2.5f;
        placeDeck(0.0f);
        Place(m_pHero, 2.5f, 0.5f, 4.0f);
        for (int i = 0; i < 10; ++i) Frame();
        const VnVector4 start = pEntity->GetLocalMatrix()->vTran;
        platform.SetAttachedNode(pCarrier);
        for (int i = 0; i < 15; ++i) {
            fX += kDt;
            placeDeck(1.0f);
            Frame();
        }
        platform.SetAttachedNode(nullptr);
        EXPECT_NEAR(start.x, pEntity->GetLocalMatrix()->vTran.x, 1e-4f) << (pCarrier == pParent ? "parent" : "beside");
        *pParentTransform->GetLocalMatrixForEdit() = parentPlace;
        pParentTransform->MarkTransformTreeChanged(pParentTransform, nullptr);
        pParentTransform->SyncWorldMatrixBuffers();
    }
    beside->Unlink(1, 1);
    m_pHero->m_Physics.SetCollision(true);
    m_pPhysics->RemoveBody(&platform);
}

// A deck turning at 1 rad/s about +Y (about its centre, (2.5, 0.5, 4)) carries the hero standing 0.5 m from its
// centre toward +Z round with it: its velocity there is w x r = (0, 1, 0) x (0, 0, 0.5) = (0.5, 0, 0), so a fifth of
// a second takes her about 0.1 m toward +X (0.5 sin 0.2 = 0.0993 on the circle) and 0.01 m in toward the centre.
TEST_F(WalkCourse, ATurningPlatformCarriesTheHeroRoundItsAxis)
{
    VnTestNavMesh deck;
    VnSgRigidBodyNode platform;
    AddDeck(deck, platform);
    if (HasFatalFailure()) return;
    Place(m_pHero, 2.5f, 0.5f, 4.5f);
    for (int i = 0; i < 10; ++i) Frame();
    const VnVector4 start = Where(m_pHero);
    ASSERT_NEAR(2.5f, start.x, 0.01f);
    ASSERT_NEAR(4.5f, start.z, 0.01f);
    platform.angularVelocity = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 6; ++i) {
        Frame();
        EXPECT_EQ(&platform, m_pHero->m_Physics.m_current.m_pFloorObject) << i;
    }
    platform.angularVelocity = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 5; ++i) Frame();
    const VnVector4 end = Where(m_pHero);
    EXPECT_NEAR(2.5f + 0.0993f, end.x, 0.01f);
    EXPECT_NEAR(4.49f, end.z, 0.01f);
    EXPECT_NEAR(0.5f, end.y, 0.01f);
    m_pPhysics->RemoveBody(&platform);
}

// Sneaking: the player's stealth takes the walk into the creep (the figure has "_CreepMove") with its own pick-up
// and slow-down (15 and 25 m/s squared); losing the stealth brings the walk back and the actor's own rates.
TEST_F(WalkCourse, StealthTakesTheHeroIntoTheCreepWithItsOwnRatesAndBack)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    ASSERT_EQ(1u, m_pHero->m_ActionMachine.GetDepth());
    m_pHero->AI().SetStealth(1);
    int iFrames = 0;
    while (m_pHero->m_ActionMachine.TopId() != ACTION_STEALTH && iFrames < 10) {
        Frame();
        ++iFrames;
    }
    ASSERT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(15.0f, m_pHero->Movement().GetAccelerationOverride());
    EXPECT_EQ(25.0f, m_pHero->Movement().GetDecelerationOverride());
    for (int i = 0; i < 30; ++i) Frame(); // the creep settles
    EXPECT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    m_pHero->AI().SetStealth(0);
    iFrames = 0;
    while (m_pHero->m_ActionMachine.TopId() != ACTION_MOVING && iFrames < 90) {
        Frame();
        ++iFrames;
    }
    EXPECT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(1u, m_pHero->m_ActionMachine.GetDepth()); // back to the walk below, not a second walk on top of it
    EXPECT_LE(iFrames, 62);                             // never longer than the two seconds' wait
    EXPECT_EQ(-1.0f, m_pHero->Movement().GetAccelerationOverride());
    EXPECT_EQ(-1.0f, m_pHero->Movement().GetDecelerationOverride());
}

// A waiting hero goes into the creep too once she is in stealth: the sneak is pushed over her walk.
TEST_F(WalkCourse, AWaitingHeroGoesIntoTheCreepToo)
{
    Place(m_pHero, 2.5f, 0.0f, 4.0f);
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    ASSERT_EQ(ACTION_MOVING, m_pHero->m_ActionMachine.TopId());
    m_pHero->AI().SetStealth(1);
    for (int i = 0; i < 10 && m_pHero->m_ActionMachine.TopId() != ACTION_STEALTH; ++i) Frame();
    EXPECT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(2u, m_pHero->m_ActionMachine.GetDepth());
    EXPECT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    // Given back to the player in stealth she keeps sneaking: no walk is pushed over the sneak.
    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    EXPECT_EQ(ACTION_STEALTH, m_pHero->m_ActionMachine.TopId());
    EXPECT_EQ(2u, m_pHero->m_ActionMachine.GetDepth());
}

// The wall ray looks along the last step rather than the facing when the step lies within 45 degrees of it. Facing
// +Z 1.5 m before the wall block's face (z 8): along the facing the ray meets it at 1.5 m; along a step 30 degrees off
// at 1.5 / cos 30 = 1.7321 m; a step 50 degrees off, sideways, backwards or none leaves the ray on the facing.
TEST_F(WalkCourse, TheWallRayFollowsTheLastStepWithin45DegreesOfTheFacing)
{
    Place(m_pHero, 2.5f, 0.0f, 6.5f);
    for (int i = 0; i < 3; ++i) Frame();
    struct Case
    {
        const char* pcName;
        VnVector4 step;
        float fWall;
    };
    const Case cases[] = {{"along", VnVector4(0.0f, 0.0f, 0.05f, 0.0f), 1.5f},
                          {"30 degrees", VnVector4(0.025f, 0.0f, 0.0433013f, 0.0f), 1.7320508f},
                          {"50 degrees", VnVector4(0.0383022f, 0.0f, 0.0321394f, 0.0f), 1.5f},
                          {"sideways", VnVector4(0.05f, 0.0f, 0.0f, 0.0f), 1.5f},
                          {"backwards", VnVector4(0.0f, 0.0f, -0.05f, 0.0f), 1.5f},
                          {"none", VnVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.5f}};
    for (const Case& c : cases) {
        const VnActorMovement& move = m_pHero->Movement();
        m_pHero->Movement().SetDeltas(move.GetMotionDelta(), c.step, move.GetBodyDisplacement());
        m_pHero->ProbeSurroundings();
        EXPECT_TRUE(m_pHero->m_Physics.m_current.m_bWallHit) << c.pcName;
        EXPECT_NEAR(c.fWall, m_pHero->m_Physics.m_current.m_fWallDistance, 1e-4f) << c.pcName;
    }
}

// A line 1 m wide is free only when both its edges pass the wall block (x 1..4, z 8..9): lines along +Z from z 7 to
// z 10, 0.4 m above the floor, with their middle 0.6 or 0.1 m west of the block or as far east of it; an edge half a
// metre out from the middle meets the block from 0.6 m.
TEST_F(WalkCourse, ALineIsFreeOnlyWhenBothEdgesOfItsWidthPassTheWall)
{
    struct Case
    {
        float x;
        bool bFree;
    };
    for (const Case& c :
         {Case{0.6f, false}, Case{0.4f, true}, Case{4.4f, false}, Case{4.6f, true}, Case{2.5f, false}}) {
        EXPECT_EQ(c.bFree,
                  VnActorPath::IsLineFree(VnVector4(c.x, 0.0f, 7.0f, 0.0f), VnVector4(c.x, 0.0f, 10.0f, 0.0f), 1.0f))
            << c.x;
        // Across the other way the same.
        EXPECT_EQ(c.bFree,
                  VnActorPath::IsLineFree(VnVector4(c.x, 0.0f, 10.0f, 0.0f), VnVector4(c.x, 0.0f, 7.0f, 0.0f), 1.0f))
            << c.x;
    }
}

// The rays ahead are cast only for an actor that sticks to the floor or answers pushes: 1.5 m from the wall ahead
// the wall ray finds it; with both switched off (either one on is enough) the frame's results are left empty.
TEST_F(WalkCourse, TheRaysAheadAreCastOnlyForAnActorThatSticksToTheFloorOrAnswersPushes)
{
    Place(m_pHero, 2.5f, 0.0f, 6.5f);
    for (int i = 0; i < 3; ++i) Frame();
    for (const auto& [uiStick, uiRespond] : {std::pair{1u, 1u}, {0u, 1u}, {1u, 0u}, {0u, 0u}}) {
        m_pHero->SetStickToFloor(uiStick);
        m_pHero->m_Physics.PhysicsResponse = uiRespond;
        m_pHero->ProbeSurroundings();
        const bool bCast = uiStick || uiRespond;
        EXPECT_EQ(bCast, m_pHero->m_Physics.m_current.m_bWallHit) << uiStick << uiRespond;
        EXPECT_NEAR(bCast ? 1.5f : -1.0f, m_pHero->m_Physics.m_current.m_fWallDistance, 1e-4f) << uiStick << uiRespond;
    }
    m_pHero->SetStickToFloor(1);
    m_pHero->m_Physics.PhysicsResponse = 1;
}
