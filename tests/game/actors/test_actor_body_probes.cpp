// What the actor's body finds around it: the rays to the ground, the wall ahead and the nearest
// obstacle, sight through surfaces, the triangle underfoot, the floor frame's drops and edges, the
// foot probes and their steps, and a fallen body before a wall.
#include "tests/game/actors/actor_body_fixture.h"

TEST_F(ActorBody, WalkableGroundNeverPushesSteepOrMarkedTrianglesDo)
{
    // cos 50 degrees = 0.642788. Each contact lies 1 m behind the body along
    // its normal, 0.1 m deep: the push is 0.1 x n when the triangle pushes.
    VnSgRigidBodyNode ground{VnSgRigidBodyNode::NavigationBody{}};
    VnSurfaceWords marked;
    marked.m_uiLogicFlags = 0x100;
    struct Case
    {
        float fNx, fNy;
        const VnSurfaceWords* pSurface;
        bool bPushes;
    };
    const Case cases[] = {{0.759934f, 0.65f, nullptr, false},
                          {0.776595f, 0.63f, nullptr, true},
                          {0.76604444f, 0.64278761f, nullptr, false}, // exactly 50 degrees: still walkable
                          {0.0f, 1.0f, nullptr, false},
                          {0.0f, 1.0f, &marked, true}};
    for (const Case& c : cases) {
        VnCollisionTriangle tri;
        tri.faceNormal = VnVector4(c.fNx, c.fNy, 0.0f, 0.0f);
        tri.surfaceWords = c.pSurface;
        const VnVector4 body = BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        VnContactManifold m;
        m.m_pObjectA = m_pHero->m_Physics.m_pBody;
        m.m_pObjectB = &ground;
        AddPoint(m, body - tri.faceNormal, tri.faceNormal, 0.1f, &tri);
        m_pHero->m_Physics.OnContactManifold(m);
        const VnVector4 push = m_pHero->m_Physics.m_vPushMax + m_pHero->m_Physics.m_vPushMin;
        EXPECT_NEAR(c.bPushes ? 0.1f * c.fNx : 0.0f, push.x, 1e-6f) << c.fNy;
        EXPECT_NEAR(c.bPushes ? 0.1f * c.fNy : 0.0f, push.y, 1e-6f) << c.fNy;
        EXPECT_EQ(0u, m.m_Points[0].flags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B));
    }
}

// The floor and the four walls round (5, 0, 5) of the test below, built.
static VnResNavMesh* BuildWalledFloor(VnTestNavMesh& room)
{
    room.surfaces.resize(2);
    room.surfaces[0].m_uiLogicFlags = 0x80;
    room.surfaces[1].m_uiLogicFlags = 0x1000;
    AddQuad(room, VnVector4(0, 0, 0), VnVector4(0, 0, 10), VnVector4(10, 0, 0), 0);
    AddQuad(room, VnVector4(3, -1, 6.5f), VnVector4(0, 4, 0), VnVector4(4, 0, 0), 1);
    AddQuad(room, VnVector4(3, -1, 3.5f), VnVector4(4, 0, 0), VnVector4(0, 4, 0), 1);
    AddQuad(room, VnVector4(6.5f, -1, 3), VnVector4(0, 0, 4), VnVector4(0, 4, 0), 1);
    AddQuad(room, VnVector4(3.5f, -1, 3), VnVector4(0, 4, 0), VnVector4(0, 0, 4), 1);
    return room.Build();
}

TEST_F(ActorBody, TheRaysFindTheGroundTheWallAheadAndTheNearestObstacle)
{
    // A floor at y = 0 from (0, 0) to (10, 10) and four walls 1.5 m from the
    // hero at (5, 0, 5), facing +z. The floor is a floor (surface flag 0x80:
    // a triangle without surface flags is no target of any ray), the walls
    // are obstacles (0x1000).
    VnTestNavMesh room;
    ASSERT_NE(nullptr, BuildWalledFloor(room));
    VnSgRigidBodyNode walls{VnSgRigidBodyNode::NavigationBody{}};
    AddStatic(walls, room);
    m_pEntity->GetLocalMatrixForEdit()->SetTranslation(5.0f, 0.0f, 5.0f);
    m_pRoom->Frame();
    m_pRoom->Frame();
    // The ring's direction this frame is the clock's frame count modulo 8: an
    // even count looks along an axis (a wall 1.5 m away), an odd one diagonally (none within 2 m).
    VnClockManager* pClock = VnClockManager::GetInstance();
    const bool bAxis = !pClock || pClock->GetFrameCounter() % 2u == 0u;
    const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->StickToGroundOffset = 0.0f;
    m_pHero->SetStickToFloor(1);
    m_pHero->ProbeSurroundings();
    const VnActorProbeResults& r = m_pHero->m_Physics.m_current;
    ASSERT_NE(nullptr, r.m_pFloorTriangle);
    EXPECT_EQ(0.0f, r.m_fSlope); // level: 1 - the normal's y
    EXPECT_TRUE(r.m_bWallHit);
    EXPECT_NEAR(1.5f, r.m_fWallDistance, 1e-4f);
    EXPECT_NEAR(-1.0f, r.m_vWallNormal.z, 1e-5f);
    EXPECT_TRUE(r.m_bHasWallPart);
    EXPECT_EQ(&walls, r.m_pWallObject);
    ASSERT_NE(nullptr, r.m_pWallTriangle);
    EXPECT_NE(r.m_pFloorTriangle, r.m_pWallTriangle);
    EXPECT_NEAR(-1.0f, r.m_pWallTriangle->faceNormal.z, 1e-5f);
    EXPECT_NEAR(0.0f, r.m_fDrop, 1e-4f);
    EXPECT_NEAR(0.0f, r.m_fDropAhead, 1e-4f);
    EXPECT_FALSE(r.m_bBlocked);
    EXPECT_EQ(VnActorProbeResults::kNone, r.m_fLedgeDistance); // ground ahead level: no ledge ray
    EXPECT_FALSE(m_pHero->m_Physics.m_aRays[VN_ACTOR_RAY_LEDGE].IsSet());
    if (bAxis)
        EXPECT_NEAR(1.5f, r.m_fProximity, 1e-4f);
    else
        EXPECT_EQ(VnActorProbeResults::kNone, r.m_fProximity);
    // While the game returns to the menus the frame's results and the last frame's are forgotten: no ground, no wall,
    // nothing near.
    m_pRoom->m_services.m_bReturningToMenus = true;
    m_pHero->ProbeSurroundings();
    m_pRoom->m_services.m_bReturningToMenus = false;
    const VnActorProbeResults* apResults[] = {&r, &m_pHero->m_Physics.m_previous};
    for (const VnActorProbeResults* p : apResults) {
        EXPECT_FALSE(p->m_bGroundHit);
        EXPECT_EQ(nullptr, p->m_pFloorTriangle);
        EXPECT_FALSE(p->m_bWallHit);
        EXPECT_EQ(-1.0f, p->m_fWallDistance);
        EXPECT_EQ(VnActorProbeResults::kNone, p->m_fProximity);
        EXPECT_EQ(nullptr, p->m_FloorFrame.m_pPart);
    }
    // The ground under a point half a metre up: from y = 1.5 to -0.5, hit at
    // t = 0.75: height 2t - 1 = 0.5, the point on the floor.
    m_pHero->Movement().ProbeGround(VnVector4(5.0f, 0.5f, 5.0f, 0.0f));
    EXPECT_TRUE(r.m_bGroundCast);
    EXPECT_TRUE(r.m_bGroundHit);
    EXPECT_NEAR(0.5f, r.m_fGroundHeight, 1e-5f);
    EXPECT_NEAR(0.0f, r.m_vGroundPoint.y, 1e-5f);
    EXPECT_EQ(&walls, r.m_pFloorObject);
    EXPECT_NE(nullptr, r.m_pFloorTriangle);
    // Outside the floor the ray misses: height 1, no floor.
    m_pHero->Movement().ProbeGround(VnVector4(20.0f, 0.5f, 5.0f, 0.0f));
    EXPECT_TRUE(r.m_bGroundCast);
    EXPECT_FALSE(r.m_bGroundHit);
    EXPECT_EQ(1.0f, r.m_fGroundHeight);
    EXPECT_EQ(nullptr, r.m_pFloorObject);
    EXPECT_EQ(nullptr, r.m_pFloorTriangle);
    // With no rays to cast (released, and no physics manager to make them again) the last frame's ground is forgotten.
    m_pHero->Movement().ProbeGround(VnVector4(5.0f, 0.5f, 5.0f, 0.0f));
    ASSERT_TRUE(r.m_bGroundHit);
    m_pHero->m_Physics.ReleaseRays();
    VnPhysicsManager::ms_pInstance = nullptr;
    m_pHero->Movement().ProbeGround(VnVector4(5.0f, 0.5f, 5.0f, 0.0f));
    VnPhysicsManager::ms_pInstance = &m_manager;
    EXPECT_FALSE(m_pHero->m_Physics.m_bRaysMade);
    EXPECT_FALSE(r.m_bGroundCast);
    EXPECT_FALSE(r.m_bGroundHit);
    EXPECT_EQ(nullptr, r.m_pFloorObject);
    EXPECT_EQ(nullptr, r.m_pFloorTriangle);
    // With the manager back, the rays are made again and the ground is cast in that same call.
    m_pHero->Movement().ProbeGround(VnVector4(5.0f, 0.5f, 5.0f, 0.0f));
    EXPECT_TRUE(m_pHero->m_Physics.m_bRaysMade);
    EXPECT_TRUE(r.m_bGroundCast);
    EXPECT_TRUE(r.m_bGroundHit);
    // An actor with no entity casts nothing, over the floor too.
    VnTNodeRef<VnSgActorNode> bare(new VnSgActorNode());
    bare->Movement().ProbeGround(VnVector4(5.0f, 0.5f, 5.0f, 0.0f));
    EXPECT_FALSE(bare->m_Physics.m_current.m_bGroundCast);
    EXPECT_FALSE(bare->m_Physics.m_current.m_bGroundHit);
    m_manager.RemoveBody(&walls);
}

// The sight line runs level, 0.5 m above the feet (1.5 m when the observer is not at green), from the observer to the
// other, and only a surface flagged 0x10000 stops it. A screen over x 0.5..1.5 at z 2 from 0.4 m to 1.4 m up
// (0x10000) and an obstacle (0x1000) over x -2..0; the other actor stands at the origin. From (2, 0, 4) the line passes
// z 2 at x 1, through the screen at green and over it when alert; from (5, 0, 4) at x 2.5, past the screen's end;
// from (-2, 0, 4) at x -1, through the obstacle: seen.
TEST_F(ActorBody, OnlyASurfaceThatBlocksSightHidesTheOtherActor)
{
    VnTestNavMesh room;
    room.surfaces.resize(2);
    room.surfaces[0].m_uiLogicFlags = 0x10000;
    room.surfaces[1].m_uiLogicFlags = 0x1000;
    AddQuad(room, VnVector4(0.5f, 0.4f, 2), VnVector4(1, 0, 0), VnVector4(0, 1, 0), 0);
    AddQuad(room, VnVector4(-2, 0, 2), VnVector4(2, 0, 0), VnVector4(0, 1, 0), 1);
    ASSERT_NE(nullptr, room.Build());
    VnSgRigidBodyNode walls{VnSgRigidBodyNode::NavigationBody{}};
    AddStatic(walls, room);
    VnTNodeRef<VnSgActorNode> other(new VnSgActorNode()); // no figure: it stands at the origin
    struct Case
    {
        const char* pcName;
        float x;
        uint32_t uiAlert;
        bool bSeen;
    };
    const Case cases[] = {
        {"behind the screen", 2.0f, ACTOR_ALERT_GREEN, false},
        {"over the screen, alert", 2.0f, ACTOR_ALERT_RED, true},
        {"over the screen, amber", 2.0f, ACTOR_ALERT_AMBER, true},
        {"past the screen's end", 5.0f, ACTOR_ALERT_GREEN, true},
        {"across the obstacle", -2.0f, ACTOR_ALERT_GREEN, true},
    };
    for (const Case& c : cases) {
        m_pEntity->GetLocalMatrixForEdit()->SetTranslation(c.x, 0.0f, 4.0f);
        m_pRoom->Frame();
        m_pRoom->Frame();
        ASSERT_NEAR(c.x, m_pHero->GetEntityWorldMatrix().vTran.x, 1e-6f) << c.pcName;
        m_pHero->AI().SetAlertLevel(c.uiAlert);
        EXPECT_EQ(c.bSeen, m_pHero->Perception().HasLineOfSight(*other)) << c.pcName;
    }
    m_manager.RemoveBody(&walls);
}

// On a steep slope the rays ahead meet the very triangle the actor stands on; that is neither a wall part nor a ledge.
// The slope falls 0.5 m a metre along +z (y = 2.5 - z / 2, one triangle under x + z <= 10), the hero at (3, 0, 5).
// Facing down it: ground 1 m and 2 m ahead at -0.5 and -1 (drops -0.5 and -1, so the ledge ray is cast) and the ledge
// ray, 5 cm down from z 7 back to z 5, meets the slope at z 5.1: 0.1 m. Facing up it: the wall ray 0.225 m up meets
// the slope at z 4.55, 0.45 m ahead.
TEST_F(ActorBody, TheTriangleUnderfootIsNeitherAWallPartNorALedge)
{
    VnTestNavMesh slope;
    slope.surfaces.resize(1);
    slope.surfaces[0].m_uiLogicFlags = 0x180; // a floor, and a wall (0x100) that a frame would be built for
    AddQuad(slope, VnVector4(0, 2.5f, 0), VnVector4(0, -5, 10), VnVector4(10, 0, 0), 0);
    ASSERT_NE(nullptr, slope.Build());
    VnSgRigidBodyNode body{VnSgRigidBodyNode::NavigationBody{}};
    AddStatic(body, slope);
    const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->StickToGroundOffset = 0.0f;
    m_pHero->SetStickToFloor(1);
    const VnActorProbeResults& r = m_pHero->m_Physics.m_current;
    for (const float fFacing : {1.0f, -1.0f}) {
        VnMatrix44* pLocal = m_pEntity->GetLocalMatrixForEdit();
        pLocal->SetTranslation(3.0f, 0.0f, 5.0f); // (a whole matrix: the turn goes in after it)
        pLocal->vRowZ = VnVector4(0.0f, 0.0f, fFacing, 0.0f);
        pLocal->vRowX = VnVector4(fFacing, 0.0f, 0.0f, 0.0f);
        m_pEntity->MarkTransformTreeChanged(m_pEntity, nullptr);
        m_pEntity->SyncWorldMatrixBuffers();
        m_pHero->Movement().SetMotionDelta(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        m_pHero->Movement().ProbeGround(VnVector4(3.0f, 0.0f, 5.0f, 0.0f));
        ASSERT_NE(nullptr, r.m_pFloorTriangle) << fFacing;
        m_pHero->ProbeSurroundings();
        ASSERT_NE(nullptr, r.m_pFloorTriangle) << fFacing;
        // The slope's normal (0, 2, 1) / sqrt 5: 1 - 2 / sqrt 5 = 0.105573, whichever way the hero faces.
        EXPECT_NEAR(0.105573f, r.m_fSlope, 1e-5f) << fFacing;
        if (fFacing > 0.0f) {
            EXPECT_NEAR(-0.5f, r.m_fDrop, 1e-4f);
            EXPECT_NEAR(-1.0f, r.m_fDropAhead, 1e-4f);
            EXPECT_NEAR(0.1f, r.m_fLedgeDistance, 1e-4f);
            EXPECT_EQ(nullptr, r.m_pLedgeTriangle);
            EXPECT_EQ(nullptr, r.m_LedgeFrame.m_pPart);
        } else {
            EXPECT_NEAR(0.5f, r.m_fDrop, 1e-4f);
            EXPECT_EQ(VnActorProbeResults::kNone, r.m_fLedgeDistance);
            EXPECT_TRUE(r.m_bWallHit);
            EXPECT_NEAR(0.45f, r.m_fWallDistance, 1e-4f);
            EXPECT_EQ(nullptr, r.m_pWallTriangle);
            EXPECT_FALSE(r.m_bHasWallPart);
            EXPECT_EQ(nullptr, r.m_WallFrame.m_pPart);
        }
    }
    m_manager.RemoveBody(&body);
}

// A fallen body with something within two metres ahead (a ray from 0.1 m up along twice its forward axis) ends the
// player's life every frame once the fall has lasted more than 1.1 s; nothing within reach, nothing is said while the
// death's action is not over. The hero at (5, 0, 5) faces +z, a wall across its way 1.5 or 2.5 m ahead; frames of
// 1/30 s: none by the 30th (1.0 s); from the 33rd (the sum of 33 frames of 1/30 is just past 1.1) one each frame.
TEST_F(ActorBody, AFallenBodyWithAWallWithinTwoMetresAheadEndsThePlayersLifeAfterASecondAndATenth)
{
    for (float fAhead : {1.5f, 2.5f}) {
        VnTestNavMesh room;
        room.surfaces.resize(1);
        room.surfaces[0].m_uiLogicFlags = 0x1000;
        AddQuad(room, VnVector4(3, -1, 5.0f + fAhead), VnVector4(0, 4, 0), VnVector4(4, 0, 0), 0);
        ASSERT_NE(nullptr, room.Build());
        VnSgRigidBodyNode wall{VnSgRigidBodyNode::NavigationBody{}};
        AddStatic(wall, room);
        m_pEntity->GetLocalMatrixForEdit()->SetTranslation(5.0f, 0.0f, 5.0f);
        m_pRoom->Frame();
        ASSERT_EQ(1, m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_DEAD, ACTOR_SWITCH_CLEAR_AND_PUSH));
        // The death's action taken away: only the body ahead can tell the game.
        m_pHero->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
        m_pRoom->m_services.m_iPlayerDeaths = 0;
        for (int i = 0; i < 30; ++i) m_pRoom->Frame();
        EXPECT_EQ(0, m_pRoom->m_services.m_iPlayerDeaths) << fAhead;
        for (int i = 0; i < 10; ++i) m_pRoom->Frame();
        if (fAhead < 2.0f)
            EXPECT_EQ(8, m_pRoom->m_services.m_iPlayerDeaths) << fAhead; // from the 33rd frame, just past 1.1 s
        else
            EXPECT_EQ(0, m_pRoom->m_services.m_iPlayerDeaths) << fAhead;
        m_manager.RemoveBody(&wall);
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_CLEAR_AND_PUSH);
    }
}

TEST_F(ActorBody, TheFloorFrameFindsTheDropBesideItAndMeasuresTheWayToItsEdge)
{
    // A platform 2 m up over x 0..4, z 0..4, its edge at z 4 a cliff (a wall)
    // down to a floor over z 4..8. The hero stands on the platform's second
    // triangle (x + z > 4), whose centroid is (8/3, 2, 8/3); beside it lies
    // the cliff's upper triangle.
    VnTestNavMesh ground = CliffGround(2.0f);
    ASSERT_NE(nullptr, ground.Build());
    VnSgRigidBodyNode body{VnSgRigidBodyNode::NavigationBody{}};
    AddStatic(body, ground);
    const VnActorProbeResults& r = m_pHero->m_Physics.m_current;
    StandAndProbe(2.0f, 2.0f, 3.0f);
    ASSERT_EQ(&ground.mesh->GetTriangle(1), r.m_FloorFrame.m_pPart);
    EXPECT_NEAR(1.0f, r.m_FloorFrame.m_Frame.vRowZ.y, 1e-6f);
    // A level floor's frame: x along (1, 0, 0), y along (0, 0, -1) (its normal across x), unit rows; the triangle
    // spans 4 m along each, centred at (2, 2, 2).
    const VnMatrix44& F = r.m_FloorFrame.m_Frame;
    const float afFrame[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f}};
    const VnVector4 rows[4] = {F.vRowX, F.vRowY, F.vRowZ, F.vTran};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(afFrame[i][k], rows[i].v[k], 1e-5f) << "row " << i << ", " << k;
    EXPECT_NEAR(4.0f, r.m_FloorFrame.m_vExtent.x, 1e-5f);
    EXPECT_NEAR(4.0f, r.m_FloorFrame.m_vExtent.y, 1e-5f);
    EXPECT_NEAR(0.0f, r.m_FloorFrame.m_vExtent.z, 1e-5f);
    // The nearest lower vertex of the cliff: (4, 2, 4), sqrt(32) / 3 = 1.885618 from the centroid; nothing higher.
    EXPECT_EQ(&ground.mesh->GetTriangle(3), r.m_FloorFrame.m_pLowerTriangle);
    EXPECT_NEAR(1.885618f, r.m_FloorFrame.m_fLowerDistance, 1e-5f);
    EXPECT_EQ(4.0f, r.m_FloorFrame.m_vLower.x);
    EXPECT_EQ(2.0f, r.m_FloorFrame.m_vLower.y);
    EXPECT_EQ(4.0f, r.m_FloorFrame.m_vLower.z);
    EXPECT_EQ(nullptr, r.m_FloorFrame.m_pUpperTriangle);
    EXPECT_EQ(VnActorContactFrame::kNoVertex, r.m_FloorFrame.m_fUpperDistance);
    // The cliff is 2 m high (over 1.1): its plane z = 4 lies 1 m ahead.
    EXPECT_NEAR(1.0f, r.m_fFloorEdgeDistance, 1e-5f);
    // Half a metre on, on the same triangle: the frame is kept and the way to the edge measured again.
    StandAndProbe(2.0f, 2.0f, 3.5f);
    EXPECT_EQ(&ground.mesh->GetTriangle(3), r.m_FloorFrame.m_pLowerTriangle);
    EXPECT_NEAR(0.5f, r.m_fFloorEdgeDistance, 1e-5f);
    // On the mesh's first triangle (x + z < 4, centroid (4/3, 2, 4/3)): its one neighbour is level, and beside that
    // the cliff's upper triangle, whose nearest vertex (0, 2, 4) lies sqrt(80) / 3 = 2.981424 away; the cliff's plane
    // z = 4 is 3 m from (1, 2, 1).
    StandAndProbe(1.0f, 2.0f, 1.0f);
    ASSERT_EQ(&ground.mesh->GetTriangle(0), r.m_FloorFrame.m_pPart);
    EXPECT_EQ(&ground.mesh->GetTriangle(3), r.m_FloorFrame.m_pLowerTriangle);
    EXPECT_NEAR(2.981424f, r.m_FloorFrame.m_fLowerDistance, 1e-5f);
    EXPECT_EQ(0.0f, r.m_FloorFrame.m_vLower.x);
    EXPECT_EQ(4.0f, r.m_FloorFrame.m_vLower.z);
    EXPECT_NEAR(3.0f, r.m_fFloorEdgeDistance, 1e-5f);
    // Below, on the floor past the cliff: the cliff lies higher, no drop.
    StandAndProbe(1.0f, 0.0f, 5.5f);
    ASSERT_EQ(&ground.mesh->GetTriangle(4), r.m_FloorFrame.m_pPart);
    EXPECT_EQ(nullptr, r.m_FloorFrame.m_pLowerTriangle);
    EXPECT_NE(nullptr, r.m_FloorFrame.m_pUpperTriangle);
    EXPECT_EQ(VnActorProbeResults::kNone, r.m_fFloorEdgeDistance);
    m_manager.RemoveBody(&body);
}

// The floor frame takes a lower vertex only from a side more than 0.25 m tall: the platform's cliff at exactly 0.25 m
// gives none; at 0.26 m the nearest, (4, h, 4), sqrt(32) / 3 = 1.885618 m from the hero's triangle's centroid. The
// side's height is its own, wherever the floor lies (here also 1 m up). A side that low (not over 1.1 m) is no drop
// to measure the way to; 1.2 m is, 1 m ahead. The drop is searched two triangles out, through the mesh's first
// triangle too: with the platform's two triangles the other way round, the hero at (1, 1) on the second finds the
// cliff beside the first, its nearest vertex (0, 2, 4) sqrt(80) / 3 = 2.981424 from the centroid (4/3, 2, 4/3), and
// the cliff's plane 3 m ahead.
TEST_F(ActorBody, TheFloorFrameTakesALowerEdgeOnlyFromASideTallerThanAQuarterMetre)
{
    const VnActorProbeResults& r = m_pHero->m_Physics.m_current;
    const float kNoVertex = VnActorContactFrame::kNoVertex, kNone = VnActorProbeResults::kNone;
    struct Case
    {
        float h, fFloor;
        bool bSwapped;
        float x, z;          // where the hero stands
        float fLower, fEdge; // the lower vertex's distance, the way to the drop
    };
    const Case cases[] = {
        {0.25f, 0.0f, false, 2.0f, 3.0f, kNoVertex, kNone}, {0.26f, 0.0f, false, 2.0f, 3.0f, 1.885618f, kNone},
        {0.25f, 1.0f, false, 2.0f, 3.0f, kNoVertex, kNone}, {0.26f, 1.0f, false, 2.0f, 3.0f, 1.885618f, kNone},
        {1.2f, 1.0f, false, 2.0f, 3.0f, 1.885618f, 1.0f},   {2.0f, 0.0f, true, 1.0f, 1.0f, 2.981424f, 3.0f}};
    for (const Case& c : cases) {
        VnTestNavMesh ground = CliffGround(c.h, c.fFloor);
        if (c.bSwapped) std::swap(ground.triangles[0], ground.triangles[1]);
        ASSERT_NE(nullptr, ground.Build());
        VnSgRigidBodyNode body{VnSgRigidBodyNode::NavigationBody{}};
        AddStatic(body, ground);
        m_pHero->m_Physics.m_current.m_FloorFrame = VnActorContactFrame(); // the row before's mesh is gone
        StandAndProbe(c.x, c.fFloor + c.h, c.z);
        ASSERT_EQ(&ground.mesh->GetTriangle(1), r.m_FloorFrame.m_pPart) << c.h << " " << c.fFloor;
        EXPECT_EQ(c.fLower == kNoVertex ? nullptr : &ground.mesh->GetTriangle(3), r.m_FloorFrame.m_pLowerTriangle)
            << c.h << " " << c.fFloor << " " << c.bSwapped;
        EXPECT_NEAR(c.fLower, r.m_FloorFrame.m_fLowerDistance, 1e-5f) << c.h << " " << c.fFloor << " " << c.bSwapped;
        EXPECT_NEAR(c.fEdge, r.m_fFloorEdgeDistance, 1e-5f) << c.h << " " << c.fFloor << " " << c.bSwapped;
        m_manager.RemoveBody(&body);
    }
}

// The actor has foot probes while either foot has a channel in the rig (the room's figure has none of its own, so the
// neck, channel 1, stands in); a foot without one casts nothing.
TEST_F(ActorBody, TheActorHasFootProbesWhileEitherFootHasAChannel)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    ASSERT_TRUE(physics.m_bRaysMade);
    const int32_t aaiChannels[][2] = {{1, -1}, {-1, 1}, {-1, -1}, {1, 1}};
    for (const auto& ai : aaiChannels) {
        physics.m_aiFootChannel[0] = ai[0];
        physics.m_aiFootChannel[1] = ai[1];
        m_pHero->ProbeFeet();
        EXPECT_EQ(ai[0] >= 0 || ai[1] >= 0, physics.m_bHasFootProbes) << ai[0] << " " << ai[1];
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(ai[i] >= 0, physics.m_aRays[VN_ACTOR_RAY_LEFT_FOOT + i].IsSet()) << ai[0] << " " << ai[1];
    }
}

// The player's probes drawn for debugging: two white lines of text at (100, 200) and (100, 216), the ground height, the
// drop and the slope, then the wall's distance, the drop, the drop ahead and the ledge's distance, to two decimals; an
// actor the player does not control draws none.
TEST_F(ActorBody, ThePlayersProbesAreWrittenOnTheScreenForDebugging)
{
    VnTestScreenTexts overlay;
    VnActorProbeResults& r = m_pHero->m_Physics.m_current;
    r.m_fGroundHeight = 0.5f;
    r.m_fDrop = -0.25f;
    r.m_fSlope = 0.3f;
    r.m_fWallDistance = 1.5f;
    r.m_fDropAhead = -1.0f;
    r.m_fLedgeDistance = 2.0f;
    m_pHero->SetCurrentActorType(ACTOR_NPC);
    m_pHero->DrawProbes();
    EXPECT_TRUE(overlay.texts.empty());
    m_pHero->SetCurrentActorType(ACTOR_HUMAN_CONTROLLED);
    m_pHero->DrawProbes();
    // No body under or ahead (null, "-"); no obstacle seen (the "none" distance printed as it is).
    const std::vector<std::string> texts = {"H: 0.50 HA: -0.25 G:0.30",
                                            "Dist Wall:1.50 Drp:-0.25 DrpAhd -1.00 Dist Ledge:2.00",
                                            "CollObj Floor 0x       0 -", "CollObj Fwd 0x       0 -",
                                            "Proximity 34028234663852885981170418348451692544.000000"};
    r.m_pFloorObject = r.m_pWallObject = nullptr;
    r.m_fProximity = VnActorProbeResults::kNone;
    overlay.texts.clear();
    overlay.colours.clear();
    overlay.places.clear();
    m_pHero->DrawProbes();
    EXPECT_EQ(texts, overlay.texts);
    ASSERT_EQ(5u, overlay.places.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(0xFFFFFFFFu, overlay.colours[i]) << i;
        EXPECT_EQ(100.0f, overlay.places[i].x) << i;
        EXPECT_EQ(200.0f + 16.0f * static_cast<float>(i), overlay.places[i].y) << i;
    }
}

// A foot's first frame down on the floor sends one footstep of the floor's material from the actor's entity: a walk
// below the definition's run threshold (0.7 of the animation's depth), a run from it; in stealth at a fifth of the
// volume. A foot that was down the frame before sends none. Only the two feet's rays count: the ray one metre ahead,
// newly down on the same floor in every row, sends nothing.
TEST_F(ActorBody, AFootComingDownSendsTheFloorsStepAndAQuieterOneInStealth)
{
    VnNavMeshManager* pNav = VnNavMeshManager::GetInstance();
    ASSERT_NE(nullptr, pNav);
    StepAudio audio;
    pNav->SetFootstepAudio(&audio);
    VnTestNavMesh room;
    room.surfaces.resize(1);
    room.surfaces[0].m_uiLogicFlags = 0x80;
    room.surfaces[0].m_uiMaterial = 2u << 4; // stone
    AddQuad(room, VnVector4(0, 0, 0), VnVector4(0, 0, 10), VnVector4(10, 0, 0), 0);
    ASSERT_NE(nullptr, room.Build());
    VnSgRigidBodyNode floor{VnSgRigidBodyNode::NavigationBody{}};
    AddStatic(floor, room);
    VnActorPhysics& physics = m_pHero->m_Physics;
    ASSERT_TRUE(physics.m_bRaysMade);
    ASSERT_EQ(0.7f, m_pHero->GetActorDefinition()->m_fRunThresholdForAudioFootDowns);
    VnActorRay& foot = physics.m_aRays[VN_ACTOR_RAY_LEFT_FOOT];
    VnActorRay& ahead = physics.m_aRays[VN_ACTOR_RAY_AHEAD_1];
    physics.ResetRay(physics.m_aRays[VN_ACTOR_RAY_RIGHT_FOOT]); // the other foot in the air
    struct Case
    {
        float fDepth;
        uint32_t uiStealth;
        uint32_t uiWasDown;
        const char* pcName; // nullptr: no step
        float fVolume;
    };
    const Case cases[] = {{0.69f, 0, 0, "COMMON_STONE_FOOTDOWN_WALK", 1.0f},
                          {0.7f, 0, 0, "COMMON_STONE_FOOTDOWN_RUN", 1.0f},
                          {0.5f, 1, 0, "COMMON_STONE_FOOTDOWN_WALK", 0.2f},
                          {0.9f, 1, 0, "COMMON_STONE_FOOTDOWN_RUN", 0.2f},
                          {0.5f, 0, 1, nullptr, 0.0f}};
    for (const Case& c : cases) {
        foot.m_vFrom = VnVector4(5.0f, 0.5f, 5.0f, 0.0f);
        foot.m_vTo = VnVector4(5.0f, -0.5f, 5.0f, 0.0f);
        foot.m_bFromSet = foot.m_bToSet = 1;
        foot.m_bHit = c.uiWasDown;
        physics.CastRay(foot);
        ASSERT_EQ(1u, foot.m_bHit);
        ahead.m_vFrom = VnVector4(6.0f, 0.5f, 5.0f, 0.0f);
        ahead.m_vTo = VnVector4(6.0f, -0.5f, 5.0f, 0.0f);
        ahead.m_bFromSet = ahead.m_bToSet = 1;
        ahead.m_bHit = 0;
        physics.CastRay(ahead);
        ASSERT_EQ(1u, ahead.m_bHit);
        m_pHero->Movement().SetAnimDepth(c.fDepth);
        m_pHero->AI().SetStealth(c.uiStealth);
        audio.names.clear();
        audio.volumes.clear();
        audio.placements.clear();
        m_pHero->SendFootsteps();
        if (!c.pcName) {
            EXPECT_TRUE(audio.names.empty()) << c.fDepth;
            continue;
        }
        ASSERT_EQ(1u, audio.names.size()) << c.fDepth;
        EXPECT_EQ(c.pcName, audio.names[0]) << c.fDepth << " " << c.uiStealth;
        ASSERT_EQ(1u, audio.volumes.size()) << c.fDepth;
        EXPECT_EQ(c.fVolume, audio.volumes[0]) << c.fDepth << " " << c.uiStealth;
        EXPECT_EQ(m_pHero->GetEntity(), audio.placements[0]);
    }
    pNav->SetFootstepAudio(nullptr);
    m_manager.RemoveBody(&floor);
}

// Near an edge ahead (the nearer of the ledge and the floor's edge, less the capsule's radius of 0.25 m) a walking
// actor is held back: within 0.25 m of a drop deeper than 1.1 m its current speed is cut to the distance left;
// farther, within 1.75 m, its target speed is capped at the distance times its top speed (4), 1 m/s at the least.
// Walking at 2 m/s toward 3 m/s. An actor standing still, or one that does not stop at ledges, is left alone.
TEST(ActorStopAtLedge, AnEdgeAheadCutsTheSpeedOrCapsTheTargetByTheDistanceLeft)
{
    constexpr float kNone = VnActorProbeResults::kNone;
    struct Case
    {
        const char* pcName;
        float fLedge, fFloorEdge, fDrop, fCurrent;
        uint32_t uiStop;
        float fExpectedCurrent, fExpectedTarget;
    };
    const Case cases[] = {
        {"0.2 m from a 1.15 m drop: cut to 0.2", 0.45f, kNone, -1.15f, 2.0f, 1, 0.2f, 3.0f},
        {"0.2 m from the floor's edge over 1.15 m: cut to 0.2", kNone, 0.45f, -1.15f, 2.0f, 1, 0.2f, 3.0f},
        {"the nearer edge counts: the floor's at 0.2 m", 1.0f, 0.45f, -1.15f, 2.0f, 1, 0.2f, 3.0f},
        {"0.2 m from a drop of exactly 1.1 m: neither cut nor capped", 0.45f, kNone, -1.1f, 2.0f, 1, 2.0f, 3.0f},
        {"exactly 0.25 m from a deep drop: the target capped at 0.25 x 4", 0.5f, kNone, -2.0f, 2.0f, 1, 2.0f, 1.0f},
        {"0.5 m away: the target capped at 2", 0.75f, kNone, -2.0f, 2.0f, 1, 2.0f, 2.0f},
        {"0.7 m away: 2.8 caps the target", 0.95f, kNone, -2.0f, 2.0f, 1, 2.0f, 2.8f},
        {"no edge ahead: nothing changes", kNone, kNone, -2.0f, 2.0f, 1, 2.0f, 3.0f},
        {"standing still: nothing changes", 0.45f, kNone, -2.0f, 0.0f, 1, 0.0f, 3.0f},
        {"not stopping at ledges: nothing changes", 0.45f, kNone, -2.0f, 2.0f, 0, 2.0f, 3.0f},
    };
    for (const Case& c : cases) {
        VnTNodeRef<VnSgActorNode> actor(new VnSgActorNode());
        actor->StopAtLedge = c.uiStop;
        actor->m_Physics.m_fCapsuleRadius = 0.25f;
        VnActorProbeResults& r = actor->m_Physics.m_current;
        r.m_fLedgeDistance = c.fLedge;
        r.m_fFloorEdgeDistance = c.fFloorEdge;
        r.m_fDrop = c.fDrop;
        actor->Movement().SetMaxSpeed(4.0f);
        actor->Movement().SetTargetSpeed(3.0f);
        actor->Movement().SetSpeed(c.fCurrent);
        actor->ApplyStopAtLedge();
        EXPECT_NEAR(c.fExpectedCurrent, actor->Movement().GetCurrentSpeed(), 1e-6f) << c.pcName;
        EXPECT_NEAR(c.fExpectedTarget, actor->Movement().GetTargetSpeed(), 1e-6f) << c.pcName;
    }
}
