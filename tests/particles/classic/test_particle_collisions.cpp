// Collision shapes and nodes: segment and ray tests of the plane family and
// the sphere, and the responses particles meet at the frame their step
// reaches a floor.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/object/VnTypeRecord.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "tests/particles/classic/test_particles_fixture.h"

namespace
{
// A floor through the origin facing +y (the plane's normal is its Z row).
VnMatrix44 Floor(float fHeight = 0.0f)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowY = VnVector4{0.0f, 0.0f, -1.0f, 0.0f};
    m.vRowZ = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
    m.vTran = VnVector4{0.0f, fHeight, 0.0f, 1.0f};
    return m;
}
const VnVector4 kUp{0.0f, 1.0f, 0.0f, 0.0f};
const VnVector4 kDown{0.0f, -1.0f, 0.0f, 0.0f};
} // namespace

TEST_F(ParticlesTest, PlaneSegmentsCrossFromTheFrontUnlessBothSidesAreAsked)
{
    const VnMatrix44 m = Floor();
    ParticleCollisionPlane plane;
    plane.m_pMatrix = &m;
    struct Case
    {
        const char* pcName;
        VnVector4 from, to;
        int bBothSides;
        int iExpected;
        float fY; // of the crossing point
    };
    const Case cases[] = {
        {"front to back", {0, 2, 0, 0}, {0, -1, 0, 0}, 0, 1, 0.0f},
        {"back to front", {0, -1, 0, 0}, {0, 2, 0, 0}, 0, 0, 0.0f},
        {"back to front, both sides", {0, -1, 0, 0}, {0, 3, 0, 0}, 1, 1, 0.0f},
        {"in the plane", {0, 0, 0, 0}, {1, 0, 0, 0}, 1, 0, 0.0f},
        {"both in front", {0, 2, 0, 0}, {0, 1, 0, 0}, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        VnVector4 hit{9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_EQ(plane.IntersectSegment(c.from, c.to, c.bBothSides, hit), c.iExpected) << c.pcName;
        if (c.iExpected) {
            EXPECT_FLOAT_EQ(hit.y, c.fY) << c.pcName;
            EXPECT_EQ(hit.w, 0.0f) << c.pcName;
        }
    }
    // Rays answer only when they move towards the front.
    float t = -1.0f;
    EXPECT_EQ(plane.RayDistance(t, VnVector4{0, 2, 0, 0}, kDown), 1);
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_EQ(plane.RayDistance(t, VnVector4{0, 2, 0, 0}, kUp), 0);
    // Without a matrix every answer is no.
    ParticleCollisionPlane loose;
    EXPECT_EQ(loose.RayDistance(t, VnVector4{0, 2, 0, 0}, kDown), 0);
    EXPECT_EQ(loose.SignedDistance(VnVector4{0, 2, 0, 0}), 0.0f);
}

TEST_F(ParticlesTest, SphereSegmentsCountOnlyCrossingsBetweenTheirEnds)
{
    const VnMatrix44 m = VnMatrix44::MakeIdentity();
    ParticleCollisionSphere sphere;
    sphere.m_pMatrix = &m;
    sphere.m_fSize1 = 1.0f;
    VnVector4 hit;
    // From outside in: the entry point.
    ASSERT_EQ(sphere.IntersectSegment(VnVector4{-3, 0, 0, 0}, VnVector4{0, 0, 0, 0}, 0, hit), 1);
    EXPECT_FLOAT_EQ(hit.x, -1.0f);
    // From inside out (both sides): the exit point, written too.
    ASSERT_EQ(sphere.IntersectSegment(VnVector4{0, 0, 0, 0}, VnVector4{0, 3, 0, 0}, 1, hit), 1);
    EXPECT_FLOAT_EQ(hit.y, 1.0f);
    // Ending exactly on the surface (-3 to -1): the end point itself is the hit.
    hit = VnVector4{};
    ASSERT_EQ(sphere.IntersectSegment(VnVector4{-3, 0, 0, 0}, VnVector4{-1, 0, 0, 0}, 0, hit), 1);
    EXPECT_EQ(hit.x, -1.0f);
    // Moving away with the sphere behind the start (1.5 to 5): no crossing.
    EXPECT_EQ(sphere.IntersectSegment(VnVector4{1.5f, 0, 0, 0}, VnVector4{5, 0, 0, 0}, 0, hit), 0);
    // Grazing the top at (0, 1, 0) only: no crossing, from either side.
    EXPECT_EQ(sphere.IntersectSegment(VnVector4{-2, 1, 0, 0}, VnVector4{2, 1, 0, 0}, 0, hit), 0);
    EXPECT_EQ(sphere.IntersectSegment(VnVector4{-2, 1, 0, 0}, VnVector4{2, 1, 0, 0}, 1, hit), 0);
    float t = 0.0f;
    ASSERT_EQ(sphere.RayDistance(t, VnVector4{-3, 0, 0, 0}, VnVector4{1, 0, 0, 0}), 1);
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FLOAT_EQ(sphere.SignedDistance(VnVector4{0, 0, 3, 0}), 2.0f);
}

TEST_F(ParticlesTest, CylinderRaysMeetOnlyTheCylinderNotItsEndlessExtension)
{
    const VnMatrix44 m = VnMatrix44::MakeIdentity(); // axis z, radius 1, half height 1
    ParticleCollisionCylinder cylinder;
    cylinder.m_pMatrix = &m;
    float t = 0.0f;
    // Down onto the top cap inside the radius: the cap's distance.
    ASSERT_EQ(cylinder.RayDistance(t, VnVector4{0.5f, 0, 3, 0}, VnVector4{0, 0, -1, 0}), 1);
    EXPECT_FLOAT_EQ(t, 2.0f);
    // Above the cap moving up: nothing.
    EXPECT_EQ(cylinder.RayDistance(t, VnVector4{0, 0, 3, 0}, VnVector4{0, 0, 1, 0}), 0);
    // Sideways at the middle: the curved side 2 away.
    ASSERT_EQ(cylinder.RayDistance(t, VnVector4{-3, 0, 0, 0}, VnVector4{1, 0, 0, 0}), 1);
    EXPECT_FLOAT_EQ(t, 2.0f);
    // Sideways above the top: the endless surface would answer; the cylinder does not.
    EXPECT_EQ(cylinder.RayDistance(t, VnVector4{-3, 0, 5, 0}, VnVector4{1, 0, 0, 0}), 0);
}

class ParticleCollisionTest : public ParticlesTest
{
protected:
    // One Basic particle 1 above a floor moving down at 10, and the floor as
    // the system's collision with the response.
    VnSgParticleSystemNode* Drop(uint32_t uiResponse, float fBounce = 1.0f)
    {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = kDown;
        pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 10.0f;
        auto* pNodeDef = LongLived<VnDefBasicParticleNode>("Drops");
        pNodeDef->m_fZRotMin = pNodeDef->m_fZrotMax = 2.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pNodeDef});
        auto* pFloorDef = Def<VnDefParticleCollPlaneNode>("Floor");
        pFloorDef->m_uiType = uiResponse;
        pFloorDef->m_fBounceMult = fBounce;
        m_pFloor = Instance<VnSgParticleCollBase>(pFloorDef, "Floor:0", pSystem);
        m_floor = Floor();
        m_pFloor->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = m_floor;
        m_pFloor->Update();
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        m_frames.m_fDelta = 0.05f; // a step of 0.5: the floor is reached in the second frame
        return pSystem;
    }
    VnBasicParticle& P(VnSgParticleSystemNode* pSystem)
    {
        return *static_cast<VnBasicParticle*>(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0));
    }
    VnSgParticleCollBase* m_pFloor = nullptr;
    VnMatrix44 m_floor;
};

TEST_F(ParticleCollisionTest, AKillingFloorKillsInTheFrameTheStepReachesIt)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_KILL);
    ASSERT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);
    pSystem->Update();
    EXPECT_EQ(P(pSystem).GetState(), VN_PARTICLE_ALIVE);
    EXPECT_NEAR(P(pSystem).m_vPosition.y, 0.5f, 1e-6f);
    pSystem->Update();
    EXPECT_EQ(P(pSystem).GetState(), VN_PARTICLE_DEAD);
    EXPECT_EQ(P(pSystem).m_vPosition.y, 0.0f);
    pSystem->Update();
    EXPECT_EQ(pSystem->CountParticles(), 0u);
}

// A killing floor switched off stays in the system's list and kills nothing: the particle falls through it, 0.5 a
// frame, to -1.5 after five frames; switched on again it kills the next particle that reaches it.
TEST_F(ParticleCollisionTest, ASwitchedOffFloorLetsParticlesThrough)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_KILL);
    m_pFloor->ClearBaseFlagBits(VN_BF_ENABLED);
    for (int f = 0; f < 5; ++f) pSystem->Update();
    ASSERT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);
    EXPECT_EQ(P(pSystem).GetState(), VN_PARTICLE_ALIVE);
    EXPECT_NEAR(P(pSystem).m_vPosition.y, -1.5f, 1e-5f);
    m_pFloor->SetBaseFlagBits(VN_BF_ENABLED);
    P(pSystem).m_vPosition.y = 0.75f;
    pSystem->Update();
    pSystem->Update();
    EXPECT_EQ(P(pSystem).GetState(), VN_PARTICLE_DEAD);
}

TEST_F(ParticleCollisionTest, BounceReversesTheNormalComponentAtTheFactor)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_BOUNCE, 0.5f);
    pSystem->Update();
    const float fSpinRate = P(pSystem).m_fSpinRate;
    pSystem->Update();
    VnBasicParticle& p = P(pSystem);
    EXPECT_NEAR(p.m_vVelocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.m_vVelocity.y, 5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.m_fSpinRate, 0.5f * fSpinRate);
    // 0.001 off the floor, then this frame's step of 5 x 0.05.
    EXPECT_NEAR(p.m_vPosition.y, 0.251f, 1e-5f);
    EXPECT_EQ(p.GetState(), VN_PARTICLE_ALIVE);
}

TEST_F(ParticleCollisionTest, ResponsesAndOverrides)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiType;
        int32_t iOverride;
        uint32_t uiState;
        bool bDrawnBefore;
        bool bDrawn;
    };
    const Case cases[] = {
        {"start dying", VN_PARTICLE_COLLISION_START_DYING, -1, VN_PARTICLE_DYING, true, true},
        {"kill overridden to start dying", VN_PARTICLE_COLLISION_KILL, 2, VN_PARTICLE_DYING, true, true},
        {"start dying overridden to kill (0)", VN_PARTICLE_COLLISION_START_DYING, 0, VN_PARTICLE_DEAD, true, true},
        {"stop drawing", VN_PARTICLE_COLLISION_STOP_DRAWING, -1, VN_PARTICLE_ALIVE, true, false},
        {"start drawing", VN_PARTICLE_COLLISION_START_DRAWING, -1, VN_PARTICLE_ALIVE, false, true},
        {"start drawing, not reached", VN_PARTICLE_COLLISION_START_DRAWING, -1, VN_PARTICLE_ALIVE, false, false},
    };
    for (const Case& c : cases) {
        VnSgParticleSystemNode* pSystem = Drop(c.uiType);
        m_pFloor->m_iTypeOverride = c.iOverride;
        if (!c.bDrawnBefore) P(pSystem).m_uiFlags &= ~VN_PARTICLE_DRAW;
        // Not reached: the particle moves up, away from the floor.
        if (!c.bDrawnBefore && !c.bDrawn) P(pSystem).m_vVelocity.y = 10.0f;
        pSystem->Update();
        pSystem->Update();
        EXPECT_EQ(P(pSystem).GetState(), c.uiState) << c.pcName;
        EXPECT_EQ(P(pSystem).IsDrawn(), c.bDrawn) << c.pcName;
        // Dying starts at the end of the life (100 s), not at the age it had (0.1 s).
        if (c.uiState == VN_PARTICLE_DYING) {
            EXPECT_NEAR(P(pSystem).m_fAge, P(pSystem).m_fLife, 0.05f) << c.pcName;
        }
    }
}

// A bounce of no strength (BounceMult and its random share both 0) stops the
// particle on the floor where it meets it, its spin left as it was.
TEST_F(ParticleCollisionTest, ABounceOfNoStrengthStopsTheParticleOnTheFloor)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_BOUNCE, 0.0f);
    pSystem->Update();
    const float fSpinRate = P(pSystem).m_fSpinRate;
    pSystem->Update();
    const VnBasicParticle& p = P(pSystem);
    EXPECT_EQ(p.m_vPosition.y, 0.0f);
    EXPECT_EQ(p.m_vVelocity.LengthSq3(), 0.0f);
    EXPECT_EQ(p.m_fSpinRate, fSpinRate);
    EXPECT_EQ(p.GetState(), VN_PARTICLE_ALIVE);
}

// A stop-motion floor stops the particle where it meets it and takes away
// everything that would move it again: speed, spin, drag and the forces' share.
TEST_F(ParticleCollisionTest, AStopMotionFloorHoldsTheParticleAtTheHit)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_STOP_MOTION);
    P(pSystem).m_fForceScale = 1.0f;
    P(pSystem).m_fVelocityRate = 0.5f;
    pSystem->Update();
    pSystem->Update();
    VnBasicParticle& p = P(pSystem);
    EXPECT_EQ(p.m_vPosition.y, 0.0f);
    EXPECT_EQ(p.m_vVelocity.LengthSq3(), 0.0f);
    EXPECT_EQ(p.m_fSpinRate, 0.0f);
    EXPECT_EQ(p.m_fVelocityRate, 0.0f);
    EXPECT_EQ(p.m_fForceScale, 0.0f);
    EXPECT_EQ(p.GetState(), VN_PARTICLE_ALIVE);
}

TEST_F(ParticleCollisionTest, AParticleBehindTheFloorComesToRestOnce)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_KILL);
    P(pSystem).m_vPosition.y = -1.0f;
    pSystem->Update();
    EXPECT_EQ(P(pSystem).m_bResting, 1);
    EXPECT_EQ(P(pSystem).m_vVelocity.y, 0.0f);
    EXPECT_EQ(P(pSystem).GetState(), VN_PARTICLE_ALIVE);
}

TEST_F(ParticlesTest, BadCollisionSizesHoldNothingAndWorldPhysicsNeverHits)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("Drops")});
    auto* pBallDef = Def<VnDefParticleCollSphereNode>("Ball");
    pBallDef->m_fRadius = std::numeric_limits<float>::quiet_NaN();
    auto* pBall = Instance<VnSgParticleCollSphereNode>(pBallDef, "Ball:0", pSystem);
    pBall->Update();
    EXPECT_EQ(pBall->m_pShape->m_fSize1, 0.0f);
    EXPECT_TRUE(pBall->m_BadData.WasSaid(1));
    auto* pWorld =
        Instance<VnSgParticleCollBase>(Def<VnDefParticleCollWorldPhysicsObjectsNode>("World"), "W:0", pSystem);
    VnBasicParticle p;
    p.m_vVelocity = VnVector4{0.0f, -100.0f, 0.0f, 0.0f};
    EXPECT_EQ(pWorld->ApplyToParticle(p, 1.0f), 0);
    EXPECT_EQ(pWorld->m_pShape, nullptr);
}

// Each collision kind's own attributes under their file names, in order (the shared ones sit in the bases' tables),
// and the collision icon where the kind declares its own table.
TEST_F(ParticlesTest, EachCollisionKindDeclaresItsOwnSizes)
{
    const char* const kIcon = "Icons/VnCollisionNode.bmp";
    const struct
    {
        VnTypeRecord* pRecord;
        std::vector<std::string> names;
        const char* pcIcon; // null: the kind inherits its table's declaration and sets no icon of its own
    } cases[] = {
        {VnDefParticleCollSphereNode::ms_pTypeRecord, {"Radius"}, kIcon},
        {VnDefParticleCollPlaneNode::ms_pTypeRecord, {}, kIcon},
        {VnDefParticleCollPlaneQuadNode::ms_pTypeRecord, {}, kIcon},
        {VnDefParticleCollCylinderNode::ms_pTypeRecord, {"Radius", "Height"}, kIcon},
        {VnDefParticleCollDiskNode::ms_pTypeRecord, {"Radius"}, kIcon},
        {VnDefParticleCollWorldPhysicsObjectsNode::ms_pTypeRecord, {}, kIcon},
        {VnSgParticleCollSphereNode::ms_pTypeRecord, {"RadiusMultiplier"}, kIcon},
        {VnSgParticleCollPlaneNode::ms_pTypeRecord, {}, nullptr},
        {VnSgParticleCollPlaneQuadNode::ms_pTypeRecord, {"WidthX", "HeightY"}, kIcon},
        {VnSgParticleCollCylinderNode::ms_pTypeRecord, {"RadiusMultiplier", "HeightMultiplier"}, kIcon},
        {VnSgParticleCollDiskNode::ms_pTypeRecord, {"RadiusMultiplier"}, kIcon},
        {VnSgParticleCollWorldPhysicsObjectsNode::ms_pTypeRecord, {}, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.pRecord, nullptr);
        const VnAttribute* pTable = c.pRecord->GetAttributes();
        ASSERT_NE(pTable, nullptr) << c.pRecord->GetName();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < pTable->GetChildCount(); ++i)
            names.emplace_back(pTable->GetChild(i)->GetName().GetCStr());
        EXPECT_EQ(names, c.names) << c.pRecord->GetName();
        if (c.pcIcon) {
            EXPECT_STREQ(c.pRecord->GetIcon(), c.pcIcon) << c.pRecord->GetName();
        }
    }
}

// A quad of half sizes 1 (along its X row) and 3 (along its Y row) on the
// floor: segments falling through it hit inside those limits only, the four
// edges and a corner (x = +-1, z = +-3) included.
TEST_F(ParticlesTest, QuadSegmentsHitWithinBothHalfSizes)
{
    const VnMatrix44 m = Floor();
    ParticleCollisionQuad quad;
    quad.m_pMatrix = &m;
    quad.m_fSize1 = 1.0f;
    quad.m_fSize2 = 3.0f;
    struct Case
    {
        float x, z;
        int iExpected;
    };
    const Case aCases[] = {{0.5f, 2.5f, 1},  {-0.9f, -2.9f, 1}, {0.5f, 3.5f, 0},  {1.5f, 0.0f, 0},
                           {0.0f, -3.1f, 0}, {-1.1f, 0.0f, 0},  {1.0f, 0.0f, 1},  {-1.0f, 0.0f, 1},
                           {0.0f, 3.0f, 1},  {0.0f, -3.0f, 1},  {-1.0f, -3.0f, 1}};
    for (const Case& c : aCases) {
        VnVector4 hit{};
        EXPECT_EQ(quad.IntersectSegment(VnVector4{c.x, 1, c.z, 0}, VnVector4{c.x, -1, c.z, 0}, 0, hit), c.iExpected)
            << c.x << " " << c.z;
        if (c.iExpected) { // the point met on the floor
            EXPECT_NEAR(hit.x, c.x, 1e-6f);
            EXPECT_NEAR(hit.y, 0.0f, 1e-6f);
            EXPECT_NEAR(hit.z, c.z, 1e-6f);
        }
    }
}

// A disk of radius 2 on the floor: segments falling through it hit strictly
// inside the radius only.
TEST_F(ParticlesTest, DiskSegmentsHitInsideTheRadius)
{
    const VnMatrix44 m = Floor();
    ParticleCollisionDisk disk;
    disk.m_pMatrix = &m;
    disk.m_fSize1 = 2.0f;
    const float aafAt[4][2] = {{1.5f, 0.0f}, {0.0f, -1.9f}, {2.1f, 0.0f}, {1.5f, 1.5f}};
    const int aiExpected[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        VnVector4 hit{};
        const float x = aafAt[i][0], z = aafAt[i][1];
        EXPECT_EQ(disk.IntersectSegment(VnVector4{x, 1, z, 0}, VnVector4{x, -1, z, 0}, 0, hit), aiExpected[i])
            << x << " " << z;
        if (aiExpected[i]) {
            EXPECT_NEAR(hit.x, x, 1e-6f);
            EXPECT_NEAR(hit.y, 0.0f, 1e-6f);
            EXPECT_NEAR(hit.z, z, 1e-6f);
        }
    }
}

// A particle closer to the floor than its threshold (0.25) comes to rest; one
// exactly at the threshold still moves on and meets the floor.
TEST_F(ParticleCollisionTest, OnlyAParticleInsideTheThresholdRests)
{
    struct Case
    {
        float fHeight;
        int iResting;
        uint32_t uiState;
    };
    const Case aCases[] = {{0.2f, 1, VN_PARTICLE_ALIVE}, {0.25f, 0, VN_PARTICLE_DEAD}};
    for (const Case& c : aCases) {
        VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_KILL);
        m_pFloor->m_fRefDistThresholdOverride = 0.25f;
        P(pSystem).m_vPosition.y = c.fHeight;
        pSystem->Update();
        EXPECT_EQ(P(pSystem).m_bResting, c.iResting) << c.fHeight;
        EXPECT_EQ(P(pSystem).GetState(), c.uiState) << c.fHeight;
    }
}

// A collision sphere of radius 2 holds points strictly inside it.
TEST_F(ParticlesTest, ACollisionSphereHoldsOnlyWhatIsStrictlyInside)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran = VnVector4{1.0f, 0.0f, 0.0f, 1.0f};
    ParticleCollisionSphere sphere;
    sphere.m_pMatrix = &m;
    sphere.m_fSize1 = 2.0f;
    const float afX[4] = {2.9f, -0.9f, 3.0f, -1.0f};
    const int aiInside[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sphere.IsInside(VnVector4{afX[i], 0, 0, 0}), aiInside[i]) << afX[i];
}

// The bounded shapes as collision nodes: a particle falling at 10 from 1
// above is killed where its step reaches the shape only within the shape's
// size (quad 1 wide along x and 2 along z; disk of radius 2 x 0.75, cylinder
// of radius 2 x 0.5; the cylinder's half height 0.5 x 2, its top cap at 0).
TEST_F(ParticleCollisionTest, QuadDiskAndCylinderNodesStopParticlesOnlyWithinTheirSize)
{
    enum Kind
    {
        QUAD,
        DISK,
        CYLINDER
    };
    const struct
    {
        Kind kind;
        float x, z;
        bool bHit;
    } aCases[] = {
        {QUAD, 0.9f, 0.0f, true},       {QUAD, 1.1f, 0.0f, false},      {QUAD, -0.9f, 1.9f, true},
        {QUAD, 0.0f, -2.1f, false},     {DISK, 0.0f, 1.45f, true},      {DISK, 1.1f, -1.1f, false},
        {CYLINDER, -1.15f, 0.0f, true}, {CYLINDER, 0.0f, 1.25f, false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.x << ", " << c.z);
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{c.x, 1.0f, c.z, 0.0f};
        pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = kDown;
        pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 10.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefBasicParticleNode>("Drops")});
        VnDefParticleCollBase* pDef = nullptr;
        float fHeight = 0.0f;
        switch (c.kind) {
        case QUAD:
            pDef = Def<VnDefParticleCollPlaneQuadNode>("Quad");
            break;
        case DISK: {
            auto* p = Def<VnDefParticleCollDiskNode>("Disk");
            p->m_fRadius = 2.0f;
            pDef = p;
            break;
        }
        case CYLINDER: {
            auto* p = Def<VnDefParticleCollCylinderNode>("Cylinder");
            p->m_fRadius = 2.0f;
            p->m_fHeight = 0.75f;
            pDef = p;
            fHeight = -1.5f; // the top cap at 0
            break;
        }
        }
        pDef->m_uiType = VN_PARTICLE_COLLISION_KILL;
        auto* pNode = Instance<VnSgParticleCollBase>(pDef, "Shape:0", pSystem);
        if (auto* pQuad = dynamic_cast<VnSgParticleCollPlaneQuadNode*>(pNode)) {
            pQuad->m_fWidthX = 1.0f;
            pQuad->m_fHeightY = 2.0f;
        } else if (auto* pDisk = dynamic_cast<VnSgParticleCollDiskNode*>(pNode)) {
            pDisk->m_fRadiusMultiplier = 0.75f;
        } else if (auto* pCylinder = dynamic_cast<VnSgParticleCollCylinderNode*>(pNode)) {
            // Radius 1.2 and half height 1.5: neither the shape's own 1.
            pCylinder->m_fRadiusMultiplier = 0.6f;
            pCylinder->m_fHeightMultiplier = 2.0f;
        }
        pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = Floor(fHeight);
        pNode->Update();
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        m_frames.m_fDelta = 0.05f;
        pSystem->Update();
        ASSERT_EQ(P(pSystem).GetState(), VN_PARTICLE_ALIVE);
        pSystem->Update();
        EXPECT_EQ(P(pSystem).GetState(), c.bHit ? VN_PARTICLE_DEAD : VN_PARTICLE_ALIVE);
        EXPECT_NEAR(P(pSystem).m_vPosition.y, 0.0f, 1e-5f);
    }
}

// Bouncing off a sphere of radius 1 about (0, -1, 0) and off a cylinder's
// top cap: the velocity mirrored about the surface's normal where it is hit,
// at the bounce factor 0.5. Falling at x 0.6 the sphere is met where its
// normal is (0.6, 0.8, 0): (0, -10) becomes (4.8, 1.4).
TEST_F(ParticleCollisionTest, BouncesMirrorAboutTheNormalWhereTheSphereOrCapIsHit)
{
    const struct
    {
        bool bSphere;
        float x;
        VnVector4 velocity;
    } aCases[] = {
        {true, 0.0f, {0.0f, 5.0f, 0.0f, 0.0f}},
        {true, 0.6f, {4.8f, 1.4f, 0.0f, 0.0f}},
        {false, 0.5f, {0.0f, 5.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::Message() << (c.bSphere ? "sphere" : "cylinder") << " at " << c.x);
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{c.x, 1.0f, 0.0f, 0.0f};
        pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = kDown;
        pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 10.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefBasicParticleNode>("Drops")});
        VnDefParticleCollBase* pDef =
            c.bSphere ? static_cast<VnDefParticleCollBase*>(Def<VnDefParticleCollSphereNode>("Ball"))
                      : Def<VnDefParticleCollCylinderNode>("Post");
        pDef->m_uiType = VN_PARTICLE_COLLISION_BOUNCE;
        pDef->m_fBounceMult = 0.5f;
        auto* pNode = Instance<VnSgParticleCollBase>(pDef, "Shape:0", pSystem);
        pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = Floor(-1.0f);
        pNode->Update();
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        m_frames.m_fDelta = 0.05f;
        for (int f = 0; f < 4 && P(pSystem).m_vVelocity.y < 0.0f; ++f) pSystem->Update();
        const VnVector4& v = P(pSystem).m_vVelocity;
        EXPECT_NEAR(v.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(v.z, c.velocity.z, 1e-4f);
    }
}

// The cylinder's signed distance and normal (axis z, radius 1, half height 1,
// standing at (0, 0, 5)): past a cap the distance along the axis beyond it and
// the cap's normal, on the side the distance beyond the radius and the way out
// from the axis, inside a negative distance.
TEST_F(ParticlesTest, CylinderDistancesAndNormalsByTheCapsAndTheSide)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran = VnVector4{0.0f, 0.0f, 5.0f, 1.0f};
    ParticleCollisionCylinder cylinder;
    cylinder.m_pMatrix = &m;
    const struct
    {
        const char* pcWhat;
        VnVector4 at;
        float fDistance;
        VnVector4 normal;
    } aCases[] = {
        {"above the top", {0, 0, 8, 0}, 2.0f, {0, 0, 1, 0}},
        {"below the bottom", {0, 0, 2, 0}, 2.0f, {0, 0, -1, 0}},
        {"beside, along x", {3, 0, 5, 0}, 2.0f, {1, 0, 0, 0}},
        {"beside, along -y", {0, -4, 5, 0}, 3.0f, {0, -1, 0, 0}},
        {"on the axis inside", {0, 0, 5, 0}, -1.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcWhat);
        EXPECT_NEAR(cylinder.SignedDistance(c.at), c.fDistance, 1e-5f);
        if (c.normal.LengthSq3() == 0.0f) continue;
        VnVector4 n;
        cylinder.GetNormal(n, c.at);
        EXPECT_NEAR(n.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(n.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(n.z, c.normal.z, 1e-5f);
    }
}

// The bounce's random spread: each axis of the mirrored direction moves by
// (r - 0.5) x spread before it is made unit, so that particles falling
// straight onto the floor leave it leaning every way about the normal.
TEST_F(ParticleCollisionTest, TheBounceSpreadLeansParticlesEveryWay)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_BOUNCE, 0.5f);
    static_cast<VnDefParticleCollBase*>(const_cast<VnDefNode*>(m_pFloor->GetDefinition()))
        ->m_fBounceReflectionRandomSpread = 1.0f;
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(39); // 40 with Drop's one
    m_frames.m_fDelta = 0.05f;
    pSystem->Update();
    pSystem->Update();
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 40u);
    float afLo[2] = {0, 0};
    float afHi[2] = {0, 0};
    for (uint32_t i = 0; i < 40; ++i) {
        const VnVector4& v = static_cast<const VnBasicParticle*>(r->GetParticle(i))->m_vVelocity;
        // Speed 10 x 0.5, upwards: (0.5 spread at most) against 1 up.
        ASSERT_NEAR(v.Length3(), 5.0f, 1e-4f) << i;
        ASSERT_GT(v.y, 0.0f) << i;
        afLo[0] = std::min(afLo[0], v.x);
        afHi[0] = std::max(afHi[0], v.x);
        afLo[1] = std::min(afLo[1], v.z);
        afHi[1] = std::max(afHi[1], v.z);
    }
    for (int a = 0; a < 2; ++a) {
        EXPECT_LT(afLo[a], -0.5f) << "axis " << a;
        EXPECT_GT(afHi[a], 0.5f) << "axis " << a;
    }
}

// A floor whose matrix is scaled by 2 bounces as an unscaled one does: the
// particle leaves it 0.001 in front (the normal made unit), then this frame's
// step of 5 x 0.05.
TEST_F(ParticleCollisionTest, AScaledFloorBouncesAsAnUnscaledOne)
{
    VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_BOUNCE, 0.5f);
    VnMatrix44 scaled = Floor();
    scaled.vRowX = scaled.vRowX * 2.0f;
    scaled.vRowY = scaled.vRowY * 2.0f;
    scaled.vRowZ = scaled.vRowZ * 2.0f;
    m_pFloor->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = scaled;
    m_pFloor->Update();
    pSystem->Update();
    pSystem->Update();
    const VnBasicParticle& p = P(pSystem);
    EXPECT_NEAR(p.m_vVelocity.y, 5.0f, 1e-5f);
    EXPECT_NEAR(p.m_vPosition.y, 0.251f, 1e-5f);
}

// A threshold override of 0 is an override too: with the definition's
// threshold at 0.5, a particle 0.3 above the floor is not held but meets the
// floor in its step; without the override (-1) it rests.
TEST_F(ParticleCollisionTest, AThresholdOverrideOfZeroReplacesTheDefinitions)
{
    const struct
    {
        float fOverride;
        int iResting;
        uint32_t uiState;
    } aCases[] = {{0.0f, 0, VN_PARTICLE_DEAD}, {-1.0f, 1, VN_PARTICLE_ALIVE}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.fOverride);
        VnSgParticleSystemNode* pSystem = Drop(VN_PARTICLE_COLLISION_KILL);
        const_cast<VnDefParticleCollBase*>(static_cast<const VnDefParticleCollBase*>(m_pFloor->GetDefinition()))
            ->m_fReflectionDistanceThreshold = 0.5f;
        m_pFloor->m_fRefDistThresholdOverride = c.fOverride;
        P(pSystem).m_vPosition.y = 0.3f;
        pSystem->Update();
        EXPECT_EQ(P(pSystem).m_bResting, c.iResting);
        EXPECT_EQ(P(pSystem).GetState(), c.uiState);
    }
}
