// Where classic emitters place and aim their particles: emitter space, spheres and rings, the extended
// rate and curves over their cycle, and the emitter's velocity and its multipliers.
#include "tests/particles/classic/particle_spawning_fixture.h"

TEST_F(ParticlesTest, EmitterSpaceRotatesTheBoxOrOnlyFollowsThePosition)
{
    for (uint32_t uiSpace : {1u, 0u}) {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
        pEmitterDef->m_uiEmitterSpace = uiSpace;
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        // A quarter turn about z, then 5 along x, in both frame buffers (no motion).
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vRowX = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        m.vRowY = VnVector4{-1.0f, 0.0f, 0.0f, 0.0f};
        m.vTran = VnVector4{5.0f, 0.0f, 0.0f, 1.0f};
        m_pEmitter->GetWorldMatrixForWrite(0) = m;
        m_pEmitter->GetWorldMatrixForWrite(1) = m;
        m_pEmitter->EmitParticles(1);
        const VnVector4 p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0)->m_vPosition;
        const float fExpectedX = uiSpace ? 5.0f : 6.0f;
        const float fExpectedY = uiSpace ? 1.0f : 0.0f;
        EXPECT_NEAR(p.x, fExpectedX, 1e-6f) << "EmitterSpace " << uiSpace;
        EXPECT_NEAR(p.y, fExpectedY, 1e-6f) << "EmitterSpace " << uiSpace;
    }
}

// In emitter space the spawn velocity turns with the emitter too: +x at 2
// m/s under a quarter turn about z becomes +y; in world space it stays +x.
TEST_F(ParticlesTest, EmitterSpaceTurnsTheSpawnVelocityToo)
{
    for (uint32_t uiSpace : {1u, 0u}) {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
        pEmitterDef->m_uiEmitterSpace = uiSpace;
        pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
        pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 2.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefBasicParticleNode>("Drops")});
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vRowX = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        m.vRowY = VnVector4{-1.0f, 0.0f, 0.0f, 0.0f};
        m_pEmitter->GetWorldMatrixForWrite(0) = m;
        m_pEmitter->GetWorldMatrixForWrite(1) = m;
        const VnBasicParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->m_vVelocity.x, uiSpace ? 0.0f : 2.0f, 1e-6f) << "EmitterSpace " << uiSpace;
        EXPECT_NEAR(p->m_vVelocity.y, uiSpace ? 2.0f : 0.0f, 1e-6f) << "EmitterSpace " << uiSpace;
    }
}

TEST_F(ParticlesTest, SphereBandsAndSurfaceDirections)
{
    auto* pSphereDef = Def<VnDefParticleEmitterSphereNode>("Sphere");
    pSphereDef->m_fRadiusInner = pSphereDef->m_fRadiusOutter = 2.0f;
    pSphereDef->m_fLatMin = pSphereDef->m_fLatMax = 0.5f; // the equator
    pSphereDef->m_uiVelocityFromOrigin = 1;
    pSphereDef->m_vDirMin = pSphereDef->m_vDirMax = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
    pSphereDef->m_fVelMin = pSphereDef->m_fVelMax = 1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pSphereDef, {LongLived<VnDefBasicParticleNode>("Drops")});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(20);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 20u);
    for (uint32_t i = 0; i < 20; ++i) {
        const auto* p = static_cast<const VnBasicParticle*>(r->GetParticle(i));
        EXPECT_NEAR(p->m_vPosition.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p->m_vPosition.x * p->m_vPosition.x + p->m_vPosition.z * p->m_vPosition.z, 4.0f, 1e-4f);
        // Straight outwards: the unit velocity is the position over the radius.
        EXPECT_NEAR(p->m_vVelocity.x, 0.5f * p->m_vPosition.x, 1e-5f);
        EXPECT_NEAR(p->m_vVelocity.z, 0.5f * p->m_vPosition.z, 1e-5f);
    }
}

TEST_F(ParticlesTest, ExtendedRateRisesAndFallsOverItsCycle)
{
    auto* pExtDef = Def<VnDefParticleEmitterExtendedNode>("Extended");
    pExtDef->m_fEmitterLifetime = 2.0f;
    pExtDef->m_uiSpawnRateStrategy = 2;
    pExtDef->m_uiSpawnVelocityStrategy = 3;
    pExtDef->m_fSpawnRatePps = 100.0f;
    pExtDef->m_fSpawnDelay = 1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pExtDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    auto* pExt = static_cast<VnSgParticleEmitterExtendedNode*>(m_pEmitter);
    pExt->Reset();
    EXPECT_EQ(pExt->m_fInternalCurrentSpawnVelocity, 0.0f);
    m_frames.m_fDelta = 0.5f;
    // Ages 0.5, 1, 1.5, 2: 100 sin(pi t/2); the velocity factor is t/2.
    const float afRate[] = {70.710678f, 100.0f, 70.710678f, 0.0f};
    const float afVelocity[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        Frame(pSystem);
        EXPECT_NEAR(pExt->m_fInternalCurrentSpawnRate, afRate[i], 1e-3f) << "frame " << i + 1;
        EXPECT_FLOAT_EQ(pExt->m_fInternalCurrentSpawnVelocity, afVelocity[i]) << "frame " << i + 1;
    }
    // Age 2.5 passes the lifetime: no rate, and a pause of 1 s (two frames) starts.
    const uint32_t uiBefore = pSystem->CountParticles();
    Frame(pSystem);
    EXPECT_EQ(pExt->m_fInternalCurrentSpawnRate, 0.0f);
    EXPECT_EQ(pExt->m_fInternalEmitterAge, 0.0f);
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), uiBefore);
}

// Each curve of the extended emitter a quarter through its cycle (age 0.5 of
// a 2 s lifetime, t = 0.25, sin(pi t) = 0.7071068): 0 flat, 1 falling
// (1 - t), 2 the arch (sin), 3 rising (t), 4 the dip (1 - sin). The rate is
// 100 times the factor; the velocity factor follows the same curves, and an
// unknown curve keeps the velocity factor it had (0 after the reset) and gives
// no rate.
TEST_F(ParticlesTest, ExtendedCurvesGiveTheirFactorsAQuarterThroughTheCycle)
{
    struct Case
    {
        uint32_t uiCurve;
        float fFactor;
        float fVelocity;
    };
    const Case cases[] = {{0, 1.0f, 1.0f},   {1, 0.75f, 0.75f},           {2, 0.7071068f, 0.7071068f},
                          {3, 0.25f, 0.25f}, {4, 0.2928932f, 0.2928932f}, {5, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        auto* pExtDef = Def<VnDefParticleEmitterExtendedNode>("Extended");
        pExtDef->m_fEmitterLifetime = 2.0f;
        pExtDef->m_uiSpawnRateStrategy = c.uiCurve;
        pExtDef->m_uiSpawnVelocityStrategy = c.uiCurve;
        pExtDef->m_fSpawnRatePps = 100.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pExtDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        auto* pExt = static_cast<VnSgParticleEmitterExtendedNode*>(m_pEmitter);
        pExt->Reset();
        m_frames.m_fDelta = 0.5f;
        Frame(pSystem);
        EXPECT_NEAR(pExt->m_fInternalCurrentSpawnRate, 100.0f * c.fFactor, 1e-3f) << "curve " << c.uiCurve;
        EXPECT_NEAR(pExt->m_fInternalCurrentSpawnVelocity, c.fVelocity, 1e-6f) << "curve " << c.uiCurve;
    }
}

// At the end of each cycle a constant extended emitter pauses for SpawnDelay
// plus a draw r (of the particle draws, in thousandths) times SpawnDelayRandom:
// with a delay of 0.25 s and a random share of 10 s, a 1 s cycle in frames of
// 0.5 s ends in the third frame with a pause of 0.25 + 10 r. No rate: no
// particle takes a draw in between.
TEST_F(ParticlesTest, TheExtendedCyclesPauseTakesItsRandomShare)
{
    for (const uint32_t uiSeed : {3u, 17u, 40u}) {
        auto* pExtDef = Def<VnDefParticleEmitterExtendedNode>("Extended");
        pExtDef->m_fEmitterLifetime = 1.0f;
        pExtDef->m_fSpawnRatePps = 0.0f;
        pExtDef->m_fSpawnDelay = 0.25f;
        pExtDef->m_fSpawnDelayRandom = 10.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pExtDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        auto* pExt = static_cast<VnSgParticleEmitterExtendedNode*>(m_pEmitter);
        pExt->Reset();
        VnCrtSrand(uiSeed);
        const float r = VnParticleRandom();
        VnCrtSrand(uiSeed);
        m_frames.m_fDelta = 0.5f;
        for (int i = 0; i < 3; ++i) Frame(pSystem);
        EXPECT_EQ(pExt->m_fInternalEmitterAge, 0.0f) << uiSeed;
        EXPECT_FLOAT_EQ(pExt->m_fInternalTimePassed, 0.25f + 10.0f * r) << uiSeed << " r " << r;
    }
}

// The ring places each particle on its arc, alive, and turns the whole
// direction box by the particle's angle there: at a quarter turn (on +y) +x
// becomes +y, outwards, and +y becomes -x; at a half turn +x becomes -x.
// Speed 4, radius 2 x 1.5.
TEST_F(ParticlesTest, RingPlacesOnTheArcAndTurnsTheWholeDirectionBoxByTheAngle)
{
    struct Case
    {
        float fAngle;
        VnVector4 dir;
        float afPos[2], afVel[2];
    };
    const Case aCases[] = {
        {0.5f * VN_PARTICLE_PI, {1, 0, 0, 0}, {0.0f, 3.0f}, {0.0f, 4.0f}},
        {0.5f * VN_PARTICLE_PI, {0, 1, 0, 0}, {0.0f, 3.0f}, {-4.0f, 0.0f}},
        {VN_PARTICLE_PI, {1, 0, 0, 0}, {-3.0f, 0.0f}, {-4.0f, 0.0f}},
        {VN_PARTICLE_PI, {0, 1, 0, 0}, {-3.0f, 0.0f}, {0.0f, -4.0f}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.fAngle << " dir " << c.dir.x << " " << c.dir.y);
        auto* pRingDef = Def<VnDefParticleEmitterRingNode>("Ring");
        pRingDef->m_fRadius = 2.0f;
        pRingDef->m_fRingStartAngle = pRingDef->m_fRingEndAngle = c.fAngle;
        pRingDef->m_vDirMin = pRingDef->m_vDirMax = c.dir;
        pRingDef->m_fVelMin = pRingDef->m_fVelMax = 4.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pRingDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
        static_cast<VnSgParticleEmitterRingNode*>(m_pEmitter)->m_fRadiusMul = 1.5f;
        const VnBasicParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->m_vPosition.x, c.afPos[0], 1e-5f);
        EXPECT_NEAR(p->m_vPosition.y, c.afPos[1], 1e-5f);
        EXPECT_NEAR(p->m_vVelocity.x, c.afVel[0], 1e-5f);
        EXPECT_NEAR(p->m_vVelocity.y, c.afVel[1], 1e-5f);
        EXPECT_EQ(p->GetState(), VN_PARTICLE_ALIVE);
    }
}

// With AddEmitterVelocity the emitter's velocity is added to every new
// particle of the plain and the ring emitter, but not in system space.
TEST_F(ParticlesTest, TheEmittersVelocityIsAddedOutsideSystemSpace)
{
    struct Case
    {
        const char* pcName;
        bool bRing;
        uint32_t uiSystemSpace;
        float fExpectedX;
    };
    const Case aCases[] = {
        {"plain", false, 0, 1.5f},
        {"ring", true, 0, 1.5f},
        {"plain, system space", false, 1, 0.0f},
        {"ring, system space", true, 1, 0.0f},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnDefParticleEmitterNode* pDef =
            c.bRing ? Def<VnDefParticleEmitterRingNode>("Ring") : Def<VnDefParticleEmitterNode>("Plain");
        pDef->m_fVelMin = pDef->m_fVelMax = 0.0f;
        pDef->m_uiAddEmitterVelocity = 1;
        VnSgParticleSystemNode* pSystem = MakeSystem(pDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
        m_pSystemDef->m_uiSystemSpace = c.uiSystemSpace;
        m_pEmitter->m_vEmitterVelocity = VnVector4{1.5f, 0.0f, 0.0f, 0.0f};
        const VnBasicParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->m_vVelocity.x, c.fExpectedX);
        EXPECT_EQ(p->m_vVelocity.y, 0.0f);
    }
}

// The instance's spawn velocity multiplier scales the drawn speed: 4 x 2.
TEST_F(ParticlesTest, TheSpawnVelocityMultiplierScalesTheSpeed)
{
    auto* pDef = Def<VnDefParticleEmitterNode>("Emitter");
    pDef->m_vDirMin = pDef->m_vDirMax = VnVector4{0.0f, 0.0f, 1.0f, 0.0f};
    pDef->m_fVelMin = pDef->m_fVelMax = 4.0f;
    pDef->m_uiEmitterSpace = 0;
    VnSgParticleSystemNode* pSystem = MakeSystem(pDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
    m_pEmitter->m_fSpawnVelocityMultiplier = 2.0f;
    const VnBasicParticle* p = EmitOneBasic(pSystem);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->m_vVelocity.z, 8.0f);
    EXPECT_EQ(p->m_vVelocity.x, 0.0f);
}

// A constant emitter works out its velocity from the frame's move times
// AddVelocityMult: 1 m in a frame of 0.5 s, times 2, is 4 m/s along x.
TEST_F(ParticlesTest, TheEmitterVelocityTakesItsMultiplier)
{
    auto* pDef = Def<VnDefParticleEmitterNode>("Emitter");
    pDef->m_uiConstantSpawn = 1;
    pDef->m_fSpawnRatePps = 0.0f;
    pDef->m_uiAddEmitterVelocity = 1;
    pDef->m_fAddVelocityMult = 2.0f;
    MakeSystem(pDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    m_pEmitter->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
    m_pEmitter->GetWorldMatrixForWrite(b).vTran = VnVector4{1.0f, 0.0f, 0.0f, 1.0f};
    m_pEmitter->GetWorldMatrixForWrite(b ^ 1u) = VnMatrix44::MakeIdentity();
    m_frames.m_fDelta = 0.5f;
    m_pEmitter->Update();
    EXPECT_FLOAT_EQ(std::fabs(m_pEmitter->m_vEmitterVelocity.x), 4.0f);
    EXPECT_EQ(m_pEmitter->m_vEmitterVelocity.y, 0.0f);
}

// The extended emitter's velocity curve scales the whole drawn velocity: at
// age 0.5 of a 2 s cycle with the rising curve (t) the factor is 0.25, so a
// draw of 10 m/s along (0, 0.6, 0.8) leaves at (0, 1.5, 2).
TEST_F(ParticlesTest, TheExtendedVelocityCurveScalesEveryAxis)
{
    auto* pExtDef = Def<VnDefParticleEmitterExtendedNode>("Extended");
    pExtDef->m_fEmitterLifetime = 2.0f;
    pExtDef->m_uiSpawnVelocityStrategy = 3;
    pExtDef->m_fSpawnRatePps = 4.0f;
    pExtDef->m_vDirMin = pExtDef->m_vDirMax = VnVector4{0.0f, 0.6f, 0.8f, 0.0f};
    pExtDef->m_fVelMin = pExtDef->m_fVelMax = 10.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pExtDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
    m_pEmitter->Reset();
    m_frames.m_fDelta = 0.5f;
    Frame(pSystem);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const auto* p = static_cast<const VnBasicParticle*>(r->GetParticle(i));
        EXPECT_NEAR(p->m_vVelocity.x, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(p->m_vVelocity.y, 1.5f, 1e-5f) << i;
        EXPECT_NEAR(p->m_vVelocity.z, 2.0f, 1e-5f) << i;
    }
}

// Away from the equator the sphere's surface directions keep their mix: at
// latitude 45 degrees (0.25 of the half turn), longitude 0, the normal n is
// (0, 0.7071, 0.7071) and east (1, 0, 0); the box direction (1, 1, 0) is
// n + east x sin(45) = (0.7071, 0.7071, 0.7071), so unit (0.57735, 0.57735,
// 0.57735), from the point 2 n = (0, 1.41421, 1.41421).
TEST_F(ParticlesTest, SphereDirectionsOffTheEquatorTakeEastBySinLatitude)
{
    auto* pSphereDef = Def<VnDefParticleEmitterSphereNode>("Sphere");
    pSphereDef->m_fRadiusInner = pSphereDef->m_fRadiusOutter = 2.0f;
    pSphereDef->m_fLatMin = pSphereDef->m_fLatMax = 0.25f;
    pSphereDef->m_fLonMin = pSphereDef->m_fLonMax = 0.0f;
    pSphereDef->m_uiVelocityFromOrigin = 1;
    pSphereDef->m_vDirMin = pSphereDef->m_vDirMax = VnVector4{1.0f, 1.0f, 0.0f, 0.0f};
    pSphereDef->m_fVelMin = pSphereDef->m_fVelMax = 1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pSphereDef, {LongLived<VnDefBasicParticleNode>("Drops")});
    const VnBasicParticle* p = EmitOneBasic(pSystem);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->m_vPosition.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p->m_vPosition.y, 1.41421f, 1e-5f);
    EXPECT_NEAR(p->m_vPosition.z, 1.41421f, 1e-5f);
    EXPECT_NEAR(p->m_vVelocity.x, 0.57735f, 1e-5f);
    EXPECT_NEAR(p->m_vVelocity.y, 0.57735f, 1e-5f);
    EXPECT_NEAR(p->m_vVelocity.z, 0.57735f, 1e-5f);
}

// Ring and sphere emitters turned a quarter about z and standing at
// (10, 0, 0): in emitter space the shape and the velocity turn with the
// emitter; outside it they only follow its place, and the emitter's own
// velocity is added when asked for (not filling the way it moved).
TEST_F(ParticlesTest, RingAndSphereEmittersTurnOnlyInEmitterSpace)
{
    VnMatrix44 turned = VnMatrix44::MakeIdentity();
    turned.vRowX = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
    turned.vRowY = VnVector4{-1.0f, 0.0f, 0.0f, 0.0f};
    turned.vTran = VnVector4{10.0f, 0.0f, 0.0f, 1.0f};
    for (const uint32_t uiSpace : {1u, 0u}) {
        SCOPED_TRACE(uiSpace ? "emitter space" : "world space");
        // The ring at a quarter turn: (0, 3, 0) moving along +y at 4.
        auto* pRingDef = Def<VnDefParticleEmitterRingNode>("Ring");
        pRingDef->m_fRadius = 3.0f;
        pRingDef->m_fRingStartAngle = pRingDef->m_fRingEndAngle = 0.5f * VN_PARTICLE_PI;
        pRingDef->m_vDirMin = pRingDef->m_vDirMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
        pRingDef->m_fVelMin = pRingDef->m_fVelMax = 4.0f;
        pRingDef->m_uiEmitterSpace = uiSpace;
        pRingDef->m_uiAddEmitterVelocity = 1;
        pRingDef->m_uiMotionBackEmmit = 0;
        VnSgParticleSystemNode* pSystem = MakeSystem(pRingDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
        m_pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = turned;
        m_pEmitter->m_vEmitterVelocity = VnVector4{0.0f, 0.0f, 1.0f, 0.0f};
        const VnBasicParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->m_vPosition.x, uiSpace ? 7.0f : 10.0f, 1e-5f);
        EXPECT_NEAR(p->m_vPosition.y, uiSpace ? 0.0f : 3.0f, 1e-5f);
        EXPECT_NEAR(p->m_vVelocity.x, uiSpace ? -4.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(p->m_vVelocity.y, uiSpace ? 0.0f : 4.0f, 1e-5f);
        EXPECT_NEAR(p->m_vVelocity.z, 1.0f, 1e-5f);

        // The sphere's equator of radius 2, moving outwards at 1: level (y 0)
        // unturned, upright about x = 10 turned.
        auto* pSphereDef = Def<VnDefParticleEmitterSphereNode>("Sphere");
        pSphereDef->m_fRadiusInner = pSphereDef->m_fRadiusOutter = 2.0f;
        pSphereDef->m_fLatMin = pSphereDef->m_fLatMax = 0.5f;
        pSphereDef->m_uiVelocityFromOrigin = 1;
        pSphereDef->m_vDirMin = pSphereDef->m_vDirMax = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
        pSphereDef->m_fVelMin = pSphereDef->m_fVelMax = 1.0f;
        pSphereDef->m_uiEmitterSpace = uiSpace;
        pSphereDef->m_uiAddEmitterVelocity = 1;
        pSphereDef->m_uiMotionBackEmmit = 0;
        pSystem = MakeSystem(pSphereDef, {LongLived<VnDefBasicParticleNode>("Drops")});
        m_pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = turned;
        m_pEmitter->m_vEmitterVelocity = VnVector4{0.0f, 0.0f, 1.0f, 0.0f};
        m_pEmitter->EmitParticles(8);
        const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
        ASSERT_EQ(r->GetParticleCount(), 8u);
        for (uint32_t i = 0; i < 8; ++i) {
            const auto* q = static_cast<const VnBasicParticle*>(r->GetParticle(i));
            const VnVector4 o{q->m_vPosition.x - 10.0f, q->m_vPosition.y, q->m_vPosition.z, 0.0f};
            EXPECT_NEAR(std::sqrt(o.LengthSq3()), 2.0f, 1e-4f) << i;
            if (uiSpace)
                EXPECT_NEAR(o.x, 0.0f, 1e-5f) << i;
            else
                EXPECT_NEAR(o.y, 0.0f, 1e-5f) << i;
            // Outwards at 1, plus the emitter's (0, 0, 1).
            EXPECT_NEAR(q->m_vVelocity.x, o.x * 0.5f, 1e-4f) << i;
            EXPECT_NEAR(q->m_vVelocity.y, o.y * 0.5f, 1e-4f) << i;
            EXPECT_NEAR(q->m_vVelocity.z, o.z * 0.5f + 1.0f, 1e-4f) << i;
        }
    }
}

// The extended emitter in burst mode: each cycle of its lifetime (1 s,
// flat rate 10, frames of 0.5 s) gives 5 particles a frame while its age is
// within the lifetime; with "NumSpawnings" 2 it stops after two cycles until
// a reset. A lifetime of 0 spawns at the plain rate with the full velocity.
TEST_F(ParticlesTest, ExtendedBurstsRunTheirNumberOfCyclesAndALifetimeOfZeroIsFlat)
{
    auto* pExtDef = Def<VnDefParticleEmitterExtendedNode>("Bursts");
    pExtDef->m_uiConstantSpawn = 0;
    pExtDef->m_iNumSpawnings = 2;
    pExtDef->m_fEmitterLifetime = 1.0f;
    pExtDef->m_uiSpawnRateStrategy = 0;
    pExtDef->m_fSpawnRatePps = 10.0f;
    pExtDef->m_fSpawnDelay = 0.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pExtDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    m_frames.m_fDelta = 0.5f;
    std::vector<uint32_t> counts;
    for (int f = 0; f < 8; ++f) {
        Frame(pSystem);
        counts.push_back(pSystem->CountParticles());
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 10, 10, 15, 20, 20, 20, 20}));
    m_pEmitter->Reset();
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 25u);

    auto* pFlatDef = Def<VnDefParticleEmitterExtendedNode>("Flat");
    pFlatDef->m_fEmitterLifetime = 0.0f;
    pFlatDef->m_fSpawnRatePps = 10.0f;
    pFlatDef->m_fSpawnDelay = 0.0f;
    pSystem = MakeSystem(pFlatDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    auto* pFlat = static_cast<VnSgParticleEmitterExtendedNode*>(m_pEmitter);
    for (int f = 0; f < 3; ++f) Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 15u);
    EXPECT_EQ(pFlat->m_fInternalCurrentSpawnRate, 10.0f);
    EXPECT_EQ(pFlat->m_fInternalCurrentSpawnVelocity, 1.0f);
}

// The sphere's shell lies between RadiusMulA x RadiusInner and RadiusMulB x
// RadiusOutter: 1 x 1 to 2 x 2 puts particles from 1 to 4 out, past 2 too.
TEST_F(ParticlesTest, TheSphereShellTakesEachRadiusWithItsOwnMultiplier)
{
    auto* pSphereDef = Def<VnDefParticleEmitterSphereNode>("Sphere");
    pSphereDef->m_fRadiusInner = 1.0f;
    pSphereDef->m_fRadiusOutter = 2.0f;
    pSphereDef->m_uiMotionBackEmmit = 0;
    VnSgParticleSystemNode* pSystem = MakeSystem(pSphereDef, {LongLived<VnDefBasicParticleNode>("Drops")});
    auto* pSphere = static_cast<VnSgParticleEmitterSphereNode*>(m_pEmitter);
    pSphere->m_fRadiusMulB = 2.0f;
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(40);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 40u);
    VnTestSpread distances;
    for (uint32_t i = 0; i < 40; ++i) distances.Add(std::sqrt(r->GetParticle(i)->m_vPosition.LengthSq3()));
    EXPECT_GE(distances.m_fLowest, 1.0f - 1e-5f);
    EXPECT_LT(distances.m_fLowest, 1.75f);
    EXPECT_LE(distances.m_fHighest, 4.0f + 1e-5f);
    EXPECT_GT(distances.m_fHighest, 3.25f);
}
