// Emitters: spawn timing in constant and burst modes, target strategies, the
// placement shapes of the generic, ring, sphere and extended emitters, and
// the refusals of bad rates.
// Where emitters place and aim their particles has a file of its own.
#include "tests/particles/classic/particle_spawning_fixture.h"

TEST_F(ParticlesTest, ConstantRateCarriesTheFractionUntilItPassesOne)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_fSpawnRatePps = 32.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    m_frames.m_fDelta = 1.0f / 64.0f;
    // n = 0.5 a frame: carry 0.5, 1.0 (not above one), 1.5 -> one, 1.0, 1.5 -> one.
    const uint32_t auiExpected[] = {0, 0, 1, 1, 2, 2, 3};
    for (uint32_t uiFrame = 0; uiFrame < 7; ++uiFrame) {
        Frame(pSystem);
        EXPECT_EQ(pSystem->CountParticles(), auiExpected[uiFrame]) << "frame " << uiFrame + 1;
    }
    EXPECT_EQ(m_nodes[0]->m_iLiveCount, 3);
}

TEST_F(ParticlesTest, BurstsFollowTheDelayAndStopAfterTheirNumber)
{
    struct Case
    {
        int32_t iNumSpawnings;
        uint32_t auiCounts[4]; // after frames 4, 5, 9 and 13
    };
    // Bursts of five at frames 1, 5, 9, 13 (delay 1 s, step 0.25 s; the overshoot carries over).
    const Case cases[] = {{3, {5, 10, 15, 15}}, {-1, {5, 10, 15, 20}}, {1, {5, 5, 5, 5}}};
    for (const Case& c : cases) {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Burst");
        pEmitterDef->m_uiConstantSpawn = 0;
        pEmitterDef->m_fSpawnRatePps = 5.0f;
        pEmitterDef->m_iNumSpawnings = c.iNumSpawnings;
        pEmitterDef->m_fSpawnDelay = 1.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        m_frames.m_fDelta = 0.25f;
        std::vector<uint32_t> counts;
        for (uint32_t uiFrame = 1; uiFrame <= 13; ++uiFrame) {
            Frame(pSystem);
            if (uiFrame == 4 || uiFrame == 5 || uiFrame == 9 || uiFrame == 13)
                counts.push_back(pSystem->CountParticles());
        }
        EXPECT_EQ(counts, std::vector<uint32_t>(c.auiCounts, c.auiCounts + 4)) << "NumSpawnings " << c.iNumSpawnings;
    }
}

TEST_F(ParticlesTest, ZeroInstanceMultiplierStopsEvenTheInitialDelay)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_fSpawnRatePps = 100.0f;
    pEmitterDef->m_fInitialSpawnDelay = 0.25f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    m_pEmitter->m_fSpawnRateMultiplier = 0.0f;
    for (int i = 0; i < 20; ++i) Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
    EXPECT_EQ(m_pEmitter->m_fInitialDelayLeft, 0.25f);
    // With the multiplier back the delay runs out in the third frame (0.15, 0.05, -0.05): ten then.
    m_pEmitter->m_fSpawnRateMultiplier = 1.0f;
    Frame(pSystem);
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 10u);
}

// The initial delay ends in the frame that brings it to 0 exactly: 0.5 s in steps of 0.25 s leaves 0.25, then 0,
// and the second frame already spawns its 100 x 0.25 = 25.
TEST_F(ParticlesTest, TheInitialDelayEndsInTheFrameThatBringsItToZero)
{
    struct Case
    {
        float fDelay;
        uint32_t auiCounts[3]; // after frames 1, 2 and 3
    };
    const Case cases[] = {{0.5f, {0, 25, 50}}, {0.25f, {25, 50, 75}}, {0.75f, {0, 0, 25}}, {0.0f, {25, 50, 75}}};
    for (const Case& c : cases) {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
        pEmitterDef->m_fSpawnRatePps = 100.0f;
        pEmitterDef->m_fInitialSpawnDelay = c.fDelay;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        m_frames.m_fDelta = 0.25f;
        for (uint32_t uiFrame = 0; uiFrame < 3; ++uiFrame) {
            Frame(pSystem);
            EXPECT_EQ(pSystem->CountParticles(), c.auiCounts[uiFrame])
                << "delay " << c.fDelay << " frame " << uiFrame + 1;
        }
    }
}

TEST_F(ParticlesTest, StrategiesChooseTargetsInTheirOrder)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiStrategy;
        int iTargets;
        int32_t iCount;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"sequential", VN_SPAWN_SEQUENTIAL, 3, 4, {0, 1, 2, 0}},
        {"all, three targets, count 2", VN_SPAWN_ALL, 3, 2, {2, 1, 0, 2, 1, 0}},
        {"ping-pong, four", VN_SPAWN_PING_PONG, 4, 10, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}},
        {"ping-pong, two walks sequentially", VN_SPAWN_PING_PONG, 2, 4, {0, 1, 0, 1}},
        {"a strategy past the list is sequential", 7, 2, 3, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
        pEmitterDef->m_uiSpawnStrategy = c.uiStrategy;
        std::vector<VnDefParticleNodeBase*> defs;
        VnSgParticleSystemNode* pSystem = nullptr;
        if (c.iTargets == 2)
            pSystem = MakeSystem(pEmitterDef,
                                 {LongLived<VnDefStaticParticleNode>("A"), LongLived<VnDefStaticParticleNode>("B")});
        else if (c.iTargets == 3)
            pSystem = MakeSystem(pEmitterDef,
                                 {LongLived<VnDefStaticParticleNode>("A"), LongLived<VnDefStaticParticleNode>("B"),
                                  LongLived<VnDefStaticParticleNode>("C")});
        else
            pSystem = MakeSystem(pEmitterDef,
                                 {LongLived<VnDefStaticParticleNode>("A"), LongLived<VnDefStaticParticleNode>("B"),
                                  LongLived<VnDefStaticParticleNode>("C"), LongLived<VnDefStaticParticleNode>("D")});
        m_pEmitter->EmitParticles(c.iCount);
        EXPECT_EQ(SpawnOrder(pSystem, m_nodes), c.order) << c.pcName;
        // The authored strategy is never rewritten by an instance.
        EXPECT_EQ(pEmitterDef->m_uiSpawnStrategy, c.uiStrategy) << c.pcName;
    }
}

// A reset turns a ping-pong walk forwards again from where it stands: over
// four targets five spawns walk 0 1 2 3 2 (turned back, at 1 next); after a
// reset the next three go 1 2 3, not 1 0 1.
TEST_F(ParticlesTest, AResetTurnsAPingPongWalkForwardsAgain)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_uiSpawnStrategy = VN_SPAWN_PING_PONG;
    VnSgParticleSystemNode* pSystem =
        MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("A"), LongLived<VnDefStaticParticleNode>("B"),
                                 LongLived<VnDefStaticParticleNode>("C"), LongLived<VnDefStaticParticleNode>("D")});
    m_pEmitter->EmitParticles(5);
    EXPECT_EQ(SpawnOrder(pSystem, m_nodes), (std::vector<int>{0, 1, 2, 3, 2}));
    m_pEmitter->Reset();
    const size_t uiKept = SpawnOrder(pSystem, m_nodes).size();
    m_pEmitter->EmitParticles(3);
    const std::vector<int> after = SpawnOrder(pSystem, m_nodes);
    ASSERT_EQ(after.size(), uiKept + 3);
    EXPECT_EQ(std::vector<int>(after.begin() + static_cast<std::ptrdiff_t>(uiKept), after.end()),
              (std::vector<int>{1, 2, 3}));
}

// A ping-pong emitter of one target walks it sequentially; a second target joining later is met after the
// first again: one spawn on A, then A, B, A (the walk's place stays inside the one-target list, at 0).
TEST_F(ParticlesTest, APingPongWalkOfOneTargetStaysOnItWhenASecondJoins)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_uiSpawnStrategy = VN_SPAWN_PING_PONG;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("A")});
    m_pEmitter->EmitParticles(1);
    m_nodes.push_back(Instance<VnSgParticleNodeBase>(LongLived<VnDefStaticParticleNode>("B"), "B:0", m_pEmitter));
    m_pEmitter->EmitParticles(3);
    EXPECT_EQ(SpawnOrder(pSystem, m_nodes), (std::vector<int>{0, 0, 1, 0}));
}

// A particle spawned during a step of 0.5 s starts a random share of it on
// its way: at 2 m/s along +x each lies 0 to 1 m out, and 20 of them spread.
TEST_F(ParticlesTest, NewParticlesStartTheirShareOfTheStepOnTheirWay)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
    pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 2.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefBasicParticleNode>("Drops")});
    m_frames.m_fDelta = 0.5f;
    m_pEmitter->EmitParticles(20);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 20u);
    float fFar = 0.0f;
    for (uint32_t i = 0; i < 20; ++i) {
        const float x = r->GetParticle(i)->m_vPosition.x;
        EXPECT_GE(x, 0.0f) << i;
        EXPECT_LT(x, 1.0f) << i;
        fFar = std::max(fFar, x);
    }
    EXPECT_GT(fFar, 0.3f);
}

TEST_F(ParticlesTest, BadRatesAreRefusedAndAFrameNeverStalls)
{
    auto* pNanDef = Def<VnDefParticleEmitterNode>("NaN");
    pNanDef->m_fSpawnRatePps = std::numeric_limits<float>::quiet_NaN();
    VnSgParticleSystemNode* pSystem = MakeSystem(pNanDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    for (int i = 0; i < 5; ++i) Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
    EXPECT_TRUE(m_pEmitter->m_BadData.WasSaid(1));

    auto* pHugeDef = Def<VnDefParticleEmitterNode>("Huge");
    pHugeDef->m_fSpawnRatePps = 1e30f;
    pSystem = MakeSystem(pHugeDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), static_cast<uint32_t>(VN_EMITTER_MAX_SPAWNS_PER_FRAME));
    EXPECT_TRUE(m_pEmitter->m_BadData.WasSaid(4));
}

// A frame may ask for exactly the cap of 10,000 particles without a word; one more is dropped and said (rate
// per second x a step of 1 s).
TEST_F(ParticlesTest, TheSpawnCapIsMetWithoutComplaintAtExactlyItsNumber)
{
    struct Case
    {
        float fRate;
        bool bSaid;
    };
    const Case cases[] = {{9999.0f, false}, {10000.0f, false}, {10001.0f, true}};
    for (const Case& c : cases) {
        auto* pDef = Def<VnDefParticleEmitterNode>("Cap");
        pDef->m_fSpawnRatePps = c.fRate;
        VnSgParticleSystemNode* pSystem = MakeSystem(pDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        m_frames.m_fDelta = 1.0f;
        Frame(pSystem);
        EXPECT_EQ(pSystem->CountParticles(), c.fRate < 10000.0f ? 9999u : 10000u) << c.fRate;
        EXPECT_EQ(m_pEmitter->m_BadData.WasSaid(4), c.bSaid) << c.fRate;
    }
}

// MotionBackEmmit spreads new particles back along the way the emitter moved
// in the frame: moved from x = 0 to x = 2, they start between 0 and 2.
TEST_F(ParticlesTest, MotionBackEmissionFillsTheWayTheEmitterMoved)
{
    auto* pDef = Def<VnDefParticleEmitterNode>("Emitter");
    pDef->m_fVelMin = pDef->m_fVelMax = 0.0f;
    pDef->m_uiEmitterSpace = 1;
    pDef->m_uiMotionBackEmmit = 1;
    VnSgParticleSystemNode* pSystem = MakeSystem(pDef, {LongLived<VnDefBasicParticleNode>("Trail")});
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    m_pEmitter->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
    m_pEmitter->GetWorldMatrixForWrite(b).vTran = VnVector4{2.0f, 0.0f, 0.0f, 1.0f};
    m_pEmitter->GetWorldMatrixForWrite(b ^ 1u) = VnMatrix44::MakeIdentity();
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(20);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 20u);
    VnTestSpread xs;
    for (uint32_t i = 0; i < 20; ++i) {
        const float x = r->GetParticle(i)->m_vPosition.x;
        EXPECT_GT(x, 0.0f) << i;
        EXPECT_LE(x, 2.0f) << i;
        xs.Add(x);
    }
    EXPECT_LT(xs.m_fLowest, 1.0f);
    EXPECT_GT(xs.m_fHighest, 1.0f);
}

// The longest a system's particles can last: the longest life and death of
// the nodes its emitters feed.
TEST_F(ParticlesTest, TheLongestLifetimeCountsTheDeathToo)
{
    auto* pShort = LongLived<VnDefStaticParticleNode>("Short", 1.0f);
    pShort->m_fMaxDeath = 2.0f;
    auto* pLong = LongLived<VnDefStaticParticleNode>("Long", 2.5f);
    pLong->m_fMaxDeath = 0.25f;
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pShort, pLong});
    EXPECT_FLOAT_EQ(pSystem->GetMaxParticleLifetime(), 3.0f);
}

// An emitter's bounds: at least a unit box round it, placed by its world
// matrix (here at x = 2).
TEST_F(ParticlesTest, AnEmittersBoundsAreAUnitBoxAtItsPlace)
{
    MakeSystem(Def<VnDefParticleEmitterNode>("Emitter"), {LongLived<VnDefBasicParticleNode>("Sparks")});
    VnMatrix44& world = m_pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world = VnMatrix44::MakeIdentity();
    world.vTran = VnVector4{2.0f, 0.0f, 0.0f, 1.0f};
    VnAabb box;
    box.Set(VnVector4{0.0f, 0.0f, 0.0f, 0.0f}, VnVector4{0.0f, 0.0f, 0.0f, 0.0f});
    m_pEmitter->GetBounds(box);
    const float afMin[3] = {1.5f, -0.5f, -0.5f}, afMax[3] = {2.5f, 0.5f, 0.5f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(box.m_vMin2[k], afMin[k]) << k;
        EXPECT_FLOAT_EQ(box.m_vMax2[k], afMax[k]) << k;
    }
}

// A trigger starts the bursts again: one burst of five, then none however
// long the emitter runs, then five more on the frame after a trigger.
TEST_F(ParticlesTest, ATriggerStartsTheBurstsAgain)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Burst");
    pEmitterDef->m_uiConstantSpawn = 0;
    pEmitterDef->m_fSpawnRatePps = 5.0f;
    pEmitterDef->m_iNumSpawnings = 1;
    pEmitterDef->m_fSpawnDelay = 1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    m_frames.m_fDelta = 0.25f;
    for (int i = 0; i < 8; ++i) Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 5u);
    m_pEmitter->SetBaseFlagBits(VN_BF_PAUSED);
    m_pEmitter->Trigger();
    EXPECT_FALSE(m_pEmitter->HasBaseFlags(VN_BF_PAUSED));
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 10u);
}

// In spiral mode one draw places a particle in latitude and longitude alike:
// over the whole sphere (latitude 0 to 1 of the half turn, longitude 0 to 1
// of the whole) each particle's longitude is twice its latitude angle.
TEST_F(ParticlesTest, TheSpiralModeTakesLongitudeFromTheLatitudesDraw)
{
    auto* pSphereDef = Def<VnDefParticleEmitterSphereNode>("Sphere");
    pSphereDef->m_fRadiusInner = pSphereDef->m_fRadiusOutter = 1.0f;
    pSphereDef->m_fLatMin = pSphereDef->m_fLonMin = 0.0f;
    pSphereDef->m_fLatMax = pSphereDef->m_fLonMax = 1.0f;
    pSphereDef->m_uiSpiralMode = 1;
    VnSgParticleSystemNode* pSystem = MakeSystem(pSphereDef, {LongLived<VnDefBasicParticleNode>("Drops")});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(20);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 20u);
    int iChecked = 0;
    for (uint32_t i = 0; i < 20; ++i) {
        const VnVector4& at = r->GetParticle(i)->m_vPosition;
        const float fLat = std::acos(std::clamp(at.y, -1.0f, 1.0f));
        if (std::sin(fLat) < 0.1f) continue; // the longitude is lost near the poles
        float fLon = std::atan2(at.x, at.z);
        if (fLon < 0.0f) fLon += 2.0f * VN_PARTICLE_PI;
        const float fWant = std::fmod(2.0f * fLat, 2.0f * VN_PARTICLE_PI);
        const float fGap = std::fabs(fLon - fWant);
        EXPECT_LT(std::min(fGap, 2.0f * VN_PARTICLE_PI - fGap), 1e-3f) << i;
        ++iChecked;
    }
    EXPECT_GE(iChecked, 10);
}

// A reset drops the fraction carried: at half a particle a frame the carry
// stands at 0.5 after one frame; after a reset two more frames bring it to
// 1.0, not past one, so nothing has spawned yet (1.5 without the reset).
TEST_F(ParticlesTest, AResetDropsTheCarriedFraction)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_fSpawnRatePps = 32.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("Dots")});
    m_frames.m_fDelta = 1.0f / 64.0f;
    Frame(pSystem);
    m_pEmitter->Reset();
    Frame(pSystem);
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 1u);
}

// The random strategy spreads particles over every target, the first and the
// last too.
TEST_F(ParticlesTest, TheRandomStrategyReachesEveryTarget)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("Emitter");
    pEmitterDef->m_uiSpawnStrategy = VN_SPAWN_RANDOM;
    VnSgParticleSystemNode* pSystem =
        MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("A"), LongLived<VnDefStaticParticleNode>("B"),
                                 LongLived<VnDefStaticParticleNode>("C")});
    m_pEmitter->EmitParticles(60);
    const std::vector<int> order = SpawnOrder(pSystem, m_nodes);
    ASSERT_EQ(order.size(), 60u);
    for (int t = 0; t < 3; ++t) EXPECT_GT(std::count(order.begin(), order.end(), t), 5) << "target " << t;
}

// A Basic particle starts turned by its spin draw, unless it turns with its
// speed: then it starts unturned. Its spin rate is drawn either way (both
// limits 0.75 here).
TEST_F(ParticlesTest, ABasicParticleStartsTurnedUnlessItTurnsWithItsSpeed)
{
    for (const uint32_t uiWithSpeed : {0u, 1u}) {
        SCOPED_TRACE(uiWithSpeed);
        auto* pDef = LongLived<VnDefBasicParticleNode>("Dots");
        pDef->m_fZRotMin = pDef->m_fZrotMax = 0.75f;
        pDef->m_uiRotateWithVelocity = uiWithSpeed;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        const VnBasicParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_fSpin, uiWithSpeed ? 0.0f : 0.75f);
        EXPECT_EQ(p->m_fSpinRate, 0.75f);
    }
}

// An emitter places its particles in its system's frame in system space (its local matrix), and in the world
// outside it: a system at x = 10 with its emitter 1 further along starts them at x = 1 or x = 11. Without
// "EmitterSpace" the box and the sphere (of radius 0) move by the same translation, the ring (of radius 0) by its
// world one in system space too.
TEST_F(ParticlesTest, AnEmitterPlacesInItsSystemsFrameInSystemSpaceAndInTheWorldOutside)
{
    enum Shape
    {
        kBox,
        kSphere,
        kRing
    };
    struct Case
    {
        const char* pcName;
        Shape shape;
        uint32_t uiEmitterSpace;
        uint32_t uiSpace;
        float fExpectedX;
    };
    const Case cases[] = {
        {"box, world", kBox, 1, 0, 11.0f},
        {"box, system space", kBox, 1, 1, 1.0f},
        {"box, system space, not emitter space", kBox, 0, 1, 1.0f},
        {"sphere, world, not emitter space", kSphere, 0, 0, 11.0f},
        {"sphere, system space, not emitter space", kSphere, 0, 1, 1.0f},
        {"ring, system space", kRing, 1, 1, 1.0f},
        {"ring, world, not emitter space", kRing, 0, 0, 11.0f},
        {"ring, system space, not emitter space", kRing, 0, 1, 11.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnDefParticleEmitterNode* pDef = nullptr;
        if (c.shape == kSphere) {
            auto* pSphere = Def<VnDefParticleEmitterSphereNode>("S");
            pSphere->m_fRadiusInner = pSphere->m_fRadiusOutter = 0.0f;
            pDef = pSphere;
        } else if (c.shape == kRing) {
            auto* pRing = Def<VnDefParticleEmitterRingNode>("R");
            pRing->m_fRadius = 0.0f;
            pDef = pRing;
        } else {
            pDef = Def<VnDefParticleEmitterNode>("E");
        }
        pDef->m_vPosMin = pDef->m_vPosMax = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
        pDef->m_fVelMin = pDef->m_fVelMax = 0.0f;
        pDef->m_uiEmitterSpace = c.uiEmitterSpace;
        VnSgParticleSystemNode* pSystem = MakeSystem(pDef, {LongLived<VnDefBasicParticleNode>("Sparks")});
        m_pSystemDef->m_uiSystemSpace = c.uiSpace;
        pSystem->GetLocalMatrixForEdit()->SetTranslation(10.0f, 0.0f, 0.0f);
        m_pEmitter->GetLocalMatrixForEdit()->SetTranslation(1.0f, 0.0f, 0.0f);
        pSystem->UpdateWorldMatrix();
        m_pEmitter->UpdateWorldMatrix();
        pSystem->SyncWorldMatrixBuffers();
        m_pEmitter->SyncWorldMatrixBuffers();
        const VnParticle* p = EmitOneBasic(pSystem);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->m_vPosition.x, c.fExpectedX);
        EXPECT_EQ(p->m_vPosition.y, 0.0f);
    }
}

// Each emitter's debug view, at (1, 2, 3): its own shape drawn in its own space (the box of the positions and the
// six direction lines, the ring's circle, the sphere's two shells), the generic one's velocity line in the world
// after, and the emitter glyph (0xF0) at its place for all but the sphere. A disabled emitter draws nothing.
TEST_F(ParticlesTest, EachEmittersDebugViewDrawsItsShapeInItsOwnSpace)
{
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    GlyphOverlay overlay;
    VnSeams::SetOverlay(&overlay);
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.vTran = VnVector4{1.0f, 2.0f, 3.0f, 1.0f};
    const auto place = [&](VnSgParticleEmitterNode* p) {
        for (uint32_t b = 0; b < 2; ++b) p->GetWorldMatrixForWrite(b) = world;
        return p;
    };

    auto* pDef = Def<VnDefParticleEmitterNode>("E");
    pDef->m_vDirMin = VnVector4{-1.0f, -2.0f, -3.0f, 0.0f};
    pDef->m_vDirMax = VnVector4{1.0f, 2.0f, 3.0f, 0.0f};
    pDef->m_uiAddEmitterVelocity = 1;
    VnSgParticleEmitterNode* pGeneric = place(Instance<VnSgParticleEmitterNode>(pDef, "E:0", nullptr));
    pGeneric->m_vEmitterVelocity = VnVector4{0.0f, 0.0f, 4.0f, 0.0f};
    pGeneric->DebugRender();
    EXPECT_EQ(debug.m_calls, (std::vector<std::string>{
                                 "transform (1 2 3)",
                                 "lines FF80FF00 24",
                                 "line FFFF0000 (0 0 0)-(1 0 0)",
                                 "line FF00FF00 (0 0 0)-(0 2 0)",
                                 "line FF0000FF (0 0 0)-(0 0 3)",
                                 "line FF800000 (0 0 0)-(-1 0 0)",
                                 "line FF008000 (0 0 0)-(0 -2 0)",
                                 "line FF000080 (0 0 0)-(0 0 -3)",
                                 "reset",
                                 "line FF00FFFF (1 2 3)-(1 2 7)",
                             }));
    EXPECT_EQ(overlay.m_texts, (std::vector<std::string>{"F0 at (1 2 3)"}));

    debug.m_calls.clear();
    overlay.m_texts.clear();
    pGeneric->ClearBaseFlagBits(VN_BF_ENABLED);
    pGeneric->DebugRender();
    EXPECT_TRUE(debug.m_calls.empty());
    EXPECT_TRUE(overlay.m_texts.empty());

    auto* pRingDef = Def<VnDefParticleEmitterRingNode>("Ring");
    pRingDef->m_fRadius = 2.0f;
    auto* pRing =
        static_cast<VnSgParticleEmitterRingNode*>(place(Instance<VnSgParticleEmitterNode>(pRingDef, "R:0", nullptr)));
    pRing->m_fRadiusMul = 1.5f;
    pRing->DebugRender();
    EXPECT_EQ(debug.m_calls, (std::vector<std::string>{"transform (1 2 3)", "polyline FF80FF00 17 (3 0 0)", "reset"}));
    EXPECT_EQ(overlay.m_texts, (std::vector<std::string>{"F0 at (1 2 3)"}));

    debug.m_calls.clear();
    overlay.m_texts.clear();
    auto* pSphereDef = Def<VnDefParticleEmitterSphereNode>("Sphere");
    pSphereDef->m_fRadiusInner = 1.0f;
    pSphereDef->m_fRadiusOutter = 2.0f;
    auto* pSphere = static_cast<VnSgParticleEmitterSphereNode*>(
        place(Instance<VnSgParticleEmitterNode>(pSphereDef, "S:0", nullptr)));
    pSphere->m_fRadiusMulB = 1.5f;
    pSphere->DebugRender();
    EXPECT_EQ(debug.m_calls, (std::vector<std::string>{"transform (1 2 3)", "rgb sphere (0 0 0) 1 16",
                                                       "rgb sphere (0 0 0) 3 16", "reset"}));
    EXPECT_TRUE(overlay.m_texts.empty());
}
