// The particle life cycle (ageing, dying, removal one pass after death),
// strategies and tiles, the pools' growth and swap removal, the limits of
// live particles, what a node's clean-up leaves behind, and a system taken
// out of its tree without one.
// The pool, and what clean-ups take with them, have a file of their own.
#include "tests/particles/classic/particle_life_fixture.h"

TEST_F(ParticlesTest, DeadRecordsLeaveOnePassLaterBySwappingWithTheLast)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots", 0.25f);
    VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 3.0f), {pDef});
    // Ages 0.1, 0.2, 0.3: all three dead in frame 3. Frame 4 removes the
    // first and the second; the third, swapped into place 0, waits a frame.
    const uint32_t auiCounts[] = {3, 3, 3, 1, 0};
    for (int i = 0; i < 5; ++i) {
        Frame(pSystem);
        EXPECT_EQ(pSystem->CountParticles(), auiCounts[i]) << "frame " << i + 1;
        EXPECT_EQ(m_nodes[0]->m_iLiveCount, static_cast<int32_t>(auiCounts[i])) << "frame " << i + 1;
    }
}

TEST_F(ParticlesTest, DyingPhaseFadesThenDies)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots", 0.25f);
    pDef->m_fMinDeath = pDef->m_fMaxDeath = 0.2f;
    pDef->m_uiDeathAlphaStrategy = VN_PARTICLE_STRATEGY_FADE_OUT;
    VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
    const VnParticle* p = nullptr;
    for (int i = 0; i < 3; ++i) Frame(pSystem);
    p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
    EXPECT_EQ(p->GetState(), VN_PARTICLE_DYING); // age 0.3 past the life of 0.25
    Frame(pSystem);
    // e = (0.4 - 0.25) / 0.2 = 0.75: alpha 255 x 0.25 = 63.75, truncated.
    EXPECT_EQ(p->GetState(), VN_PARTICLE_DYING);
    EXPECT_EQ(p->m_uiColour >> 24, 63u);
    Frame(pSystem);
    EXPECT_EQ(p->GetState(), VN_PARTICLE_DEAD); // 0.5 past 0.45
    Frame(pSystem);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
}

// A dying Basic particle still moves: its velocity grows by its rate each step on every axis, then carries it. At
// rate 0.5 over 0.1 s, (1, 2, 3) becomes (1.05, 2.1, 3.15) and the particle moves (0.105, 0.21, 0.315). Its scale
// grows by each axis's own rate: (0.5, 0.25, 1) a second over 0.1 s takes (1, 1, 1) to (1.05, 1.025, 1.1).
TEST_F(ParticlesTest, ADyingBasicParticleMovesAtItsChangingVelocity)
{
    auto* pDef = LongLived<VnDefBasicParticleNode>("Drops", 0.25f);
    pDef->m_fMinDeath = pDef->m_fMaxDeath = 0.2f;
    pDef->m_vAddScalePerSecond = VnVector4{0.5f, 0.25f, 1.0f, 0.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
    for (int i = 0; i < 3; ++i) Frame(pSystem);
    auto& p = *static_cast<VnBasicParticle*>(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0));
    ASSERT_EQ(p.GetState(), VN_PARTICLE_DYING);
    p.m_vPosition = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
    p.m_vVelocity = VnVector4{1.0f, 2.0f, 3.0f, 0.0f};
    p.m_fVelocityRate = 0.5f;
    p.m_vScale = VnVector4{1.0f, 1.0f, 1.0f, 0.0f};
    Frame(pSystem);
    ASSERT_EQ(p.GetState(), VN_PARTICLE_DYING);
    EXPECT_NEAR(p.m_vScale.x, 1.05f, 1e-6f);
    EXPECT_NEAR(p.m_vScale.y, 1.025f, 1e-6f);
    EXPECT_NEAR(p.m_vScale.z, 1.1f, 1e-6f);
    EXPECT_NEAR(p.m_vVelocity.x, 1.05f, 1e-6f);
    EXPECT_NEAR(p.m_vVelocity.y, 2.1f, 1e-6f);
    EXPECT_NEAR(p.m_vVelocity.z, 3.15f, 1e-6f);
    EXPECT_NEAR(p.m_vPosition.x, 0.105f, 1e-6f);
    EXPECT_NEAR(p.m_vPosition.y, 0.21f, 1e-6f);
    EXPECT_NEAR(p.m_vPosition.z, 0.315f, 1e-6f);
}

TEST_F(ParticlesTest, OneNegativeLifeBoundMakesParticlesEndless)
{
    auto* pDef = Def<VnDefStaticParticleNode>("Dots");
    pDef->m_fMinLife = 1.0f;
    pDef->m_fMaxLife = -1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 2.0f), {pDef});
    for (int i = 0; i < 100; ++i) Frame(pSystem);
    ASSERT_EQ(pSystem->CountParticles(), 2u);
    EXPECT_EQ(pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0)->m_fLife, -1.0f);
}

TEST_F(ParticlesTest, StrategiesThatStartTransparentOrSmallStartAtZero)
{
    for (uint32_t uiStrategy : {0u, 1u, 2u, 3u, 4u}) {
        auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
        pDef->m_uiAlphaStrategy = uiStrategy;
        pDef->m_uiScaleStrategy = uiStrategy;
        pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{2.0f, 2.0f, 2.0f, 0.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(1);
        const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
        const bool bFromZero = uiStrategy == 2 || uiStrategy == 3;
        EXPECT_EQ(p->m_uiColour >> 24, bFromZero ? 0u : 255u) << uiStrategy;
        EXPECT_EQ(p->m_vScale.x, bFromZero ? 0.0f : 2.0f) << uiStrategy;
        EXPECT_EQ(p->m_vBaseScale.x, 2.0f) << uiStrategy;
    }
}

TEST_F(ParticlesTest, AlphaAndScaleFollowTheirStrategyOverTheLife)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots", 1.0f);
    pDef->m_uiAlphaStrategy = VN_PARTICLE_STRATEGY_FADE_OUT;
    pDef->m_uiScaleStrategy = VN_PARTICLE_STRATEGY_FADE_IN;
    pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{2.0f, 2.0f, 2.0f, 0.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
    m_frames.m_fDelta = 0.25f;
    Frame(pSystem);
    const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
    EXPECT_EQ(p->m_uiColour >> 24, 191u); // (1 - 0.25) x 255 = 191.25
    EXPECT_EQ(p->m_vScale.x, 0.5f);       // 0.25 x 2
}

TEST_F(ParticlesTest, AnimatedTilesByLifeAndByFramesPerSecond)
{
    struct Case
    {
        uint32_t uiDim;
        uint32_t uiAsFps;
        float fLoops;
        float afRect[4]; // u0 v0 u1 v1
    };
    // A 4 x 4 sheet at age 0.5 of a life of 1: by life, frame 8 (column 0,
    // third row from the top); at ten frames a second, frame 5. A sheet of
    // 65536 a side has 2^32 tiles, one more than 32 bits count: by life
    // frame 2^31 (column 0, row 32768 from the bottom), at ten a second frame 5.
    const float k = 1.0f / 65536.0f;
    const Case cases[] = {{4, 0, 1.0f, {0.0f, 0.25f, 0.25f, 0.5f}},
                          {4, 1, 10.0f, {0.25f, 0.5f, 0.5f, 0.75f}},
                          {65536, 0, 1.0f, {0.0f, 32767.0f * k, k, 0.5f}},
                          {65536, 1, 10.0f, {5.0f * k, 65535.0f * k, 6.0f * k, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sheet " << c.uiDim);
        auto* pDef = LongLived<VnDefStaticParticleNode>("Tiles", 1.0f);
        pDef->m_uiAnimTexDim = c.uiDim;
        pDef->m_uiAnimTexLoopsAsFps = c.uiAsFps;
        pDef->m_fAnimTexLoops = c.fLoops;
        VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
        m_frames.m_fDelta = 0.5f;
        Frame(pSystem);
        const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
        EXPECT_EQ(p->m_fU0, c.afRect[0]) << "fps " << c.uiAsFps;
        EXPECT_EQ(p->m_fV0, c.afRect[1]) << "fps " << c.uiAsFps;
        EXPECT_EQ(p->m_fU1, c.afRect[2]) << "fps " << c.uiAsFps;
        EXPECT_EQ(p->m_fV1, c.afRect[3]) << "fps " << c.uiAsFps;
    }
}

TEST_F(ParticlesTest, StaticColourOffsetsAreClampedNotWrapped)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
    pDef->m_vColRand = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_pEmitter->EmitParticles(50);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 50u);
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(r->GetParticle(i)->m_uiColour, 0xFFFFFFFFu) << i;
}

// Locked colour draws give red, green, blue and alpha one random offset:
// from black with offsets of up to a full channel on red, green and blue,
// each particle is a grey (its three colour bytes equal), and the greys differ.
TEST_F(ParticlesTest, LockedColourDrawsGiveEveryChannelTheSameOffset)
{
    for (VnDefStaticParticleNode* pDef :
         {LongLived<VnDefStaticParticleNode>("Dots"),
          static_cast<VnDefStaticParticleNode*>(LongLived<VnDefBasicParticleNode>("Basic"))}) {
        pDef->m_vColBase = VnVector4{0.0f, 0.0f, 0.0f, 1.0f};
        pDef->m_vColRand = VnVector4{1.0f, 1.0f, 1.0f, 0.0f};
        pDef->m_uiLockRandColComp = 1;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(20);
        const uint32_t uiKind = pDef->IsKindOf(VnDefBasicParticleNode::ms_pTypeRecord) ? VnSgBasicParticleNode::kKind
                                                                                       : VnSgStaticParticleNode::kKind;
        const ParticleKindRenderer* r = pSystem->GetRenderer(uiKind);
        ASSERT_EQ(r->GetParticleCount(), 20u);
        uint32_t uiLo = 255, uiHi = 0;
        for (uint32_t i = 0; i < 20; ++i) {
            const uint32_t c = r->GetParticle(i)->m_uiColour;
            EXPECT_EQ((c >> 16) & 0xFFu, (c >> 8) & 0xFFu) << std::hex << c;
            EXPECT_EQ((c >> 16) & 0xFFu, c & 0xFFu) << std::hex << c;
            EXPECT_EQ(c >> 24, 0xFFu);
            uiLo = std::min(uiLo, c & 0xFFu);
            uiHi = std::max(uiHi, c & 0xFFu);
        }
        EXPECT_GT(uiHi, uiLo + 20u) << uiKind;
    }
}

// RandomiseU alone flips some particles in U and none in V; RandomiseV alone
// the other way round (40 particles: both ways seen).
TEST_F(ParticlesTest, RandomFlipsTouchOnlyTheAxisAskedFor)
{
    struct Case
    {
        uint32_t uiU, uiV;
        uint32_t uiFlip, uiNever;
    };
    const Case cases[] = {{1, 0, VN_PARTICLE_FLIP_U, VN_PARTICLE_FLIP_V},
                          {0, 1, VN_PARTICLE_FLIP_V, VN_PARTICLE_FLIP_U}};
    for (const Case& c : cases) {
        auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
        pDef->m_uiRandomiseU = c.uiU;
        pDef->m_uiRandomiseV = c.uiV;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(40);
        const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
        ASSERT_EQ(r->GetParticleCount(), 40u);
        uint32_t uiFlipped = 0;
        for (uint32_t i = 0; i < 40; ++i) {
            const uint32_t uiFlags = r->GetParticle(i)->m_uiFlags;
            EXPECT_EQ(uiFlags & c.uiNever, 0u) << "U " << c.uiU << ", " << i;
            if (uiFlags & c.uiFlip) ++uiFlipped;
        }
        EXPECT_GT(uiFlipped, 0u) << "U " << c.uiU;
        EXPECT_LT(uiFlipped, 40u) << "U " << c.uiU;
    }
    // Both randomised: one draw gives each of the four ways, U alone, V alone, both and neither.
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
    pDef->m_uiRandomiseU = pDef->m_uiRandomiseV = 1;
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_pEmitter->EmitParticles(40);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 40u);
    uint32_t auiWays[4] = {};
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t uiFlags = r->GetParticle(i)->m_uiFlags;
        ++auiWays[((uiFlags & VN_PARTICLE_FLIP_U) ? 1 : 0) + ((uiFlags & VN_PARTICLE_FLIP_V) ? 2 : 0)];
    }
    for (uint32_t k = 0; k < 4; ++k) EXPECT_GT(auiWays[k], 0u) << "way " << k;
}

TEST_F(ParticlesTest, VelocityRateShrinksTheVelocityEachFrame)
{
    auto* pEmitterDef = OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f);
    pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
    pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 10.0f;
    auto* pDef = LongLived<VnDefBasicParticleNode>("Drag");
    pDef->m_fAccMin = pDef->m_fAccMax = -1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
    Frame(pSystem);
    const auto* p =
        static_cast<const VnBasicParticle*>(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0));
    EXPECT_FLOAT_EQ(p->m_vVelocity.x, 9.0f);
    EXPECT_FLOAT_EQ(p->m_fSpeed, 9.0f);
    Frame(pSystem);
    EXPECT_FLOAT_EQ(p->m_vVelocity.x, 8.1f);
}

// While the clock is paused no kind's particles age and the extended emitter
// spawns nothing; resumed, both go on from where they stood.
TEST_F(ParticlesTest, APausedClockHoldsEveryKindsParticlesAndTheExtendedEmitter)
{
    VnTestStandInClock clock;
    struct Kind
    {
        const char* pcName;
        VnDefParticleNodeBase* pDef;
        int32_t iKind;
    };
    auto* pTracer = LongLived<VnDefTracerParticleNode>("T");
    pTracer->m_fHistStepLength = 10.0f; // its history timer runs all through the test
    const Kind kinds[] = {
        {"static", LongLived<VnDefStaticParticleNode>("S"), VnSgStaticParticleNode::kKind},
        {"basic", LongLived<VnDefBasicParticleNode>("B"), VnSgBasicParticleNode::kKind},
        {"single material", LongLived<VnDefBasicSingleMatParticleNode>("M"), VnSgBasicSingleMatParticleNode::kKind},
        {"tracer", pTracer, VnSgTracerParticleNode::kKind},
        {"orientated", LongLived<VnDefOrientatedParticleNode>("O"), VnSgOrientatedParticleNode::kKind},
    };
    auto* pExtDef = Def<VnDefParticleEmitterExtendedNode>("Flat");
    pExtDef->m_fEmitterLifetime = 0.0f;
    pExtDef->m_fSpawnRatePps = 10.0f; // one a frame of 0.1 s
    pExtDef->m_fSpawnDelay = 0.0f;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.pcName);
        VnSgParticleSystemNode* pSystem = MakeSystem(pExtDef, {k.pDef});
        const ParticleKindRenderer* r = pSystem->GetRenderer(k.iKind);
        Frame(pSystem); // one spawned and aged a frame
        ASSERT_EQ(r->GetParticleCount(), 1u);
        const float fAge = r->GetParticle(0)->m_fAge;
        auto historyTimer = [&] {
            return k.iKind == VnSgTracerParticleNode::kKind
                       ? static_cast<const VnTracerParticle*>(r->GetParticle(0))->m_fHistoryTimer
                       : 0.0f;
        };
        const float fHistory = historyTimer();
        ASSERT_TRUE(clock.Pause());
        Frame(pSystem);
        Frame(pSystem);
        EXPECT_EQ(r->GetParticleCount(), 1u);
        EXPECT_EQ(r->GetParticle(0)->m_fAge, fAge);
        EXPECT_EQ(historyTimer(), fHistory);
        ASSERT_TRUE(clock.Resume());
        Frame(pSystem);
        EXPECT_EQ(r->GetParticleCount(), 2u);
        EXPECT_NEAR(r->GetParticle(0)->m_fAge, fAge + 0.1f, 1e-6f);
    }
}

TEST_F(ParticlesTest, SimulateRunsTruncatedPassesOnlyWhenEnabled)
{
    struct Case
    {
        float fStep;
        float fTime;
    };
    // 1.0 / 0.1 in double is 9.99...: nine passes; 1.0 / 0.125 is eight.
    for (const Case c : {Case{0.1f, 0.9f}, Case{0.125f, 1.0f}}) {
        VnSgParticleSystemNode* pSystem =
            MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
        pSystem->Simulate(1.0f, c.fStep);
        EXPECT_NEAR(pSystem->m_fSystemTime, c.fTime, 1e-5f);
        EXPECT_EQ(pSystem->GetSimulationDeltaTime(), 0.1f); // the frame step again
    }
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
    pSystem->ClearBaseFlagBits(VN_BF_ENABLED);
    pSystem->Simulate(1.0f, 0.1f);
    EXPECT_EQ(pSystem->m_fSystemTime, 0.0f);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
}

// Simulate runs the enabled emitters only: 10 a second over nine passes of
// 0.1 s gives nine particles; a switched-off emitter gives none while the
// system's time still runs.
TEST_F(ParticlesTest, SimulateSpawnsFromEnabledEmittersOnly)
{
    for (const bool bEnabled : {true, false}) {
        auto* pDef = Def<VnDefParticleEmitterNode>("E");
        pDef->m_fSpawnRatePps = 10.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(pDef, {LongLived<VnDefStaticParticleNode>("Dots")});
        if (!bEnabled) m_pEmitter->ClearBaseFlagBits(VN_BF_ENABLED);
        pSystem->Simulate(1.0f, 0.1f);
        EXPECT_NEAR(pSystem->m_fSystemTime, 0.9f, 1e-5f) << bEnabled;
        EXPECT_EQ(pSystem->CountParticles(), bEnabled ? 9u : 0u) << bEnabled;
    }
}

// A particle's life and dying time are the definition's times times the
// node's own multipliers: life 4 s and dying 2 s.
TEST_F(ParticlesTest, LifeAndDyingTimesTakeTheNodesMultipliers)
{
    struct Case
    {
        float fLifeMul, fDeathMul, fLife, fDeath;
    };
    const Case cases[] = {{1.0f, 1.0f, 4.0f, 2.0f}, {0.5f, 1.5f, 2.0f, 3.0f}, {2.0f, 0.0f, 8.0f, 0.0f}};
    for (const Case& c : cases) {
        auto* pDots = LongLived<VnDefStaticParticleNode>("Dots", 4.0f);
        pDots->m_fMinDeath = pDots->m_fMaxDeath = 2.0f;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDots});
        auto* pNode = static_cast<VnSgStaticParticleNode*>(m_nodes.back());
        pNode->m_fLifeMultiplier = c.fLifeMul;
        pNode->m_fDeathMultiplier = c.fDeathMul;
        m_pEmitter->EmitParticles(1);
        const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
        ASSERT_EQ(r->GetParticleCount(), 1u);
        EXPECT_FLOAT_EQ(r->GetParticle(0)->m_fLife, c.fLife) << c.fLifeMul;
        EXPECT_FLOAT_EQ(r->GetParticle(0)->m_fDeathTime, c.fDeath) << c.fDeathMul;
    }
}

// StopTrigger switches the system's emitters off, and the system itself only
// with CallBaseOnStopTrigger; a reset starts the system's clock from 0 again.
TEST_F(ParticlesTest, StopTriggerStopsTheEmittersAndAResetRestartsTheClock)
{
    for (const uint32_t uiCallBase : {0u, 1u}) {
        VnSgParticleSystemNode* pSystem =
            MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
        pSystem->m_uiCallBaseOnStopTrigger = uiCallBase;
        ASSERT_NE(m_pEmitter->GetBaseFlags() & VN_BF_ENABLED, 0u);
        pSystem->StopTrigger();
        EXPECT_EQ(m_pEmitter->GetBaseFlags() & VN_BF_ENABLED, 0u) << uiCallBase;
        EXPECT_EQ((pSystem->GetBaseFlags() & VN_BF_ENABLED) != 0, uiCallBase == 0) << uiCallBase;
    }
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
    m_frames.m_fDelta = 0.25f;
    for (int i = 0; i < 3; ++i) Frame(pSystem);
    EXPECT_FLOAT_EQ(pSystem->m_fSystemTime, 0.75f);
    m_pEmitter->EmitParticles(2);
    ASSERT_EQ(pSystem->CountParticles(), 2u);
    pSystem->Reset();
    EXPECT_EQ(pSystem->m_fSystemTime, 0.0f);
    EXPECT_EQ(pSystem->CountParticles(), 0u); // its particles go with it
    // A trigger takes a paused system out of its pause.
    pSystem->SetBaseFlagBits(VN_BF_PAUSED);
    pSystem->Trigger();
    EXPECT_EQ(pSystem->GetBaseFlags() & VN_BF_PAUSED, 0u);
}

TEST_F(ParticlesTest, DisabledParticlesNeitherAgeNorAdvanceTheSystem)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
    m_pEmitter->EmitParticles(1);
    m_pManager->m_uiDisableParticles = 1;
    Frame(pSystem);
    EXPECT_EQ(pSystem->m_fSystemTime, 0.0f);
    EXPECT_EQ(pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0)->m_fAge, 0.0f);
    EXPECT_EQ(pSystem->CountParticles(), 1u);
    m_pManager->m_uiDisableParticles = 0;
}

// Each strategy at a quarter of the life (sin(pi / 4) = 0.70711): the alpha
// of an opaque colour and the scale of a base of 2.
TEST_F(ParticlesTest, EveryStrategyShapesAlphaAndScaleAtAQuarterOfTheLife)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiStrategy;
        uint32_t uiAlpha; // of 255
        float fScale;
    };
    const Case aCases[] = {
        {"fade out", VN_PARTICLE_STRATEGY_FADE_OUT, 191, 1.5f},               // 0.75
        {"fade in", VN_PARTICLE_STRATEGY_FADE_IN, 63, 0.5f},                  // 0.25
        {"fade in and out", VN_PARTICLE_STRATEGY_FADE_IN_OUT, 180, 1.41421f}, // 0.70711
        {"fade out and in", VN_PARTICLE_STRATEGY_FADE_OUT_IN, 74, 0.58579f},  // 0.29289
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        auto* pDef = LongLived<VnDefStaticParticleNode>("Dots", 1.0f);
        pDef->m_uiAlphaStrategy = pDef->m_uiScaleStrategy = c.uiStrategy;
        pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{2.0f, 2.0f, 2.0f, 0.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
        m_frames.m_fDelta = 0.25f;
        Frame(pSystem);
        const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
        EXPECT_EQ(p->m_uiColour >> 24, c.uiAlpha);
        EXPECT_NEAR(p->m_vScale.x, c.fScale, 1e-4f);
    }
}

// The first tile of a 2 x 2 sheet is the top left quarter; FlipU and FlipV
// swap its u and its v ends.
TEST_F(ParticlesTest, FlipsSwapTheEndsOfTheFirstTile)
{
    struct Case
    {
        uint32_t uiFlipU, uiFlipV;
        float afRect[4]; // u0 v0 u1 v1
    };
    const Case aCases[] = {
        {0, 0, {0.0f, 0.5f, 0.5f, 1.0f}},
        {1, 0, {0.5f, 0.5f, 0.0f, 1.0f}},
        {0, 1, {0.0f, 1.0f, 0.5f, 0.5f}},
        {1, 1, {0.5f, 1.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "flips " << c.uiFlipU << c.uiFlipV);
        auto* pDef = LongLived<VnDefStaticParticleNode>("Tiles");
        pDef->m_uiAnimTexDim = 2;
        pDef->m_uiFlipU = c.uiFlipU;
        pDef->m_uiFlipV = c.uiFlipV;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
        EXPECT_EQ(p->m_fU0, c.afRect[0]);
        EXPECT_EQ(p->m_fV0, c.afRect[1]);
        EXPECT_EQ(p->m_fU1, c.afRect[2]);
        EXPECT_EQ(p->m_fV1, c.afRect[3]);
    }
}

// Colours faded over the lifetime: ColBase x (1 - t) + ColRand x t at the
// normalised age t, each channel times 255 and cut to a byte. Half way from
// (1, 0, 0, 1) to (0, 0.5, 1, 0.5): (0.5, 0.25, 0.5, 0.75), bytes 127, 63, 127, 191.
TEST_F(ParticlesTest, ColoursFadedOverTheLifetimeGoFromTheBaseToTheSecondColour)
{
    for (const bool bBasic : {false, true}) {
        SCOPED_TRACE(bBasic ? "Basic" : "Static");
        VnDefStaticParticleNode* pDef = bBasic ? LongLived<VnDefBasicParticleNode>("Fading", 2.0f)
                                               : LongLived<VnDefStaticParticleNode>("Fading", 2.0f);
        pDef->m_uiFadeColoursOverLifetime = 1;
        pDef->m_vColBase = VnVector4{1.0f, 0.0f, 0.0f, 1.0f};
        pDef->m_vColRand = VnVector4{0.0f, 0.5f, 1.0f, 0.5f};
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        const ParticleKindRenderer* r =
            pSystem->GetRenderer(bBasic ? VnSgBasicParticleNode::kKind : VnSgStaticParticleNode::kKind);
        ASSERT_EQ(r->GetParticleCount(), 1u);
        // A quarter of the way: (0.75, 0.125, 0.25, 0.875), bytes 191, 31, 63, 223.
        m_frames.m_fDelta = 0.5f;
        pSystem->Update();
        EXPECT_FLOAT_EQ(r->GetParticle(0)->m_fAge, 0.5f);
        EXPECT_EQ(r->GetParticle(0)->m_uiColour, 0xDFBF1F3Fu);
        pSystem->Update();
        EXPECT_FLOAT_EQ(r->GetParticle(0)->m_fAge, 1.0f);
        EXPECT_EQ(r->GetParticle(0)->m_uiColour, 0xBF7F3F7Fu);
    }
}

// Scales drawn per axis between SclMin and SclMax, or one draw for all three
// axes when they are locked.
TEST_F(ParticlesTest, LockedScaleAxesTakeOneDrawForAllThree)
{
    for (const uint32_t uiLock : {1u, 0u}) {
        SCOPED_TRACE(uiLock);
        auto* pDef = LongLived<VnDefStaticParticleNode>("Sized");
        pDef->m_uiLockRandScaleAxes = uiLock;
        pDef->m_vSclMin = VnVector4{1.0f, 1.0f, 1.0f, 0.0f};
        pDef->m_vSclMax = VnVector4{3.0f, 3.0f, 3.0f, 0.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(20);
        const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
        ASSERT_EQ(r->GetParticleCount(), 20u);
        int iDiffering = 0;
        for (uint32_t i = 0; i < 20; ++i) {
            const VnVector4& s = r->GetParticle(i)->m_vBaseScale;
            for (const float f : {s.x, s.y, s.z}) {
                EXPECT_GE(f, 1.0f);
                EXPECT_LE(f, 3.0f);
            }
            if (s.y != s.x || s.z != s.x) ++iDiffering;
        }
        if (uiLock)
            EXPECT_EQ(iDiffering, 0);
        else
            EXPECT_GT(iDiffering, 15);
    }
}

// A dying particle's scale follows the dying scale strategy on every axis of
// its base scale: (1, 2, 3) fading out, three quarters through its dying time,
// is (0.25, 0.5, 0.75).
TEST_F(ParticlesTest, DyingScalesShrinkEveryAxisOfTheBaseScale)
{
    for (const bool bBasic : {false, true}) {
        SCOPED_TRACE(bBasic ? "Basic" : "Static");
        VnDefStaticParticleNode* pDef = bBasic ? LongLived<VnDefBasicParticleNode>("Dots", 0.25f)
                                               : LongLived<VnDefStaticParticleNode>("Dots", 0.25f);
        pDef->m_fMinDeath = pDef->m_fMaxDeath = 0.2f;
        pDef->m_uiDeathScaleStrategy = VN_PARTICLE_STRATEGY_FADE_OUT;
        pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{1.0f, 2.0f, 3.0f, 0.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
        for (int i = 0; i < 4; ++i) Frame(pSystem); // age 0.4: e = (0.4 - 0.25) / 0.2 = 0.75
        const VnParticle* p =
            pSystem->GetRenderer(bBasic ? VnSgBasicParticleNode::kKind : VnSgStaticParticleNode::kKind)->GetParticle(0);
        ASSERT_EQ(p->GetState(), VN_PARTICLE_DYING);
        EXPECT_NEAR(p->m_vScale.x, 0.25f, 1e-5f);
        EXPECT_NEAR(p->m_vScale.y, 0.5f, 1e-5f);
        EXPECT_NEAR(p->m_vScale.z, 0.75f, 1e-5f);
    }
}

// What a new particle takes from its node besides its colour: drawn or hidden by "SpawnDrawState", the node's default
// tile unless a sheet of two or more tiles gives the first one, and a life or dying time or scale that is not a
// number (or a negative dying time) taken as none, so it dies at once or is drawn with size 0.
TEST_F(ParticlesTest, ANewParticleTakesItsDrawStateAndTileAndBadTimesAndScalesAreNone)
{
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* pcName;
        uint32_t uiDrawState, uiDim;
        float fMinLife, fDeath, fScaleX;
        bool bDrawn;
        float afUv[4], fLife, fDeath2, fScaleY;
    };
    const Case cases[] = {
        {"drawn, default tile", 1, 0, 1.0f, 0.5f, 2.0f, true, {0.1f, 0.2f, 0.3f, 0.4f}, 1.0f, 0.5f, 3.0f},
        {"hidden, a sheet of one", 0, 1, 1.0f, 0.5f, 2.0f, false, {0.1f, 0.2f, 0.3f, 0.4f}, 1.0f, 0.5f, 3.0f},
        {"sheet of two: its first tile", 1, 2, 1.0f, 0.5f, 2.0f, true, {0.0f, 0.5f, 0.5f, 1.0f}, 1.0f, 0.5f, 3.0f},
        {"life not a number", 1, 0, fNan, 0.5f, 2.0f, true, {0.1f, 0.2f, 0.3f, 0.4f}, 0.0f, 0.5f, 3.0f},
        {"negative dying time", 1, 0, 1.0f, -1.0f, 2.0f, true, {0.1f, 0.2f, 0.3f, 0.4f}, 1.0f, 0.0f, 3.0f},
        {"dying time not a number", 1, 0, 1.0f, fNan, 2.0f, true, {0.1f, 0.2f, 0.3f, 0.4f}, 1.0f, 0.0f, 3.0f},
        {"scale not a number", 1, 0, 1.0f, 0.5f, fNan, true, {0.1f, 0.2f, 0.3f, 0.4f}, 1.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        auto* pDef = Def<VnDefStaticParticleNode>("Dots");
        pDef->m_uiSpawnDrawState = c.uiDrawState;
        pDef->m_uiAnimTexDim = c.uiDim;
        const float afUv[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        std::copy(afUv, afUv + 4, pDef->m_afDefaultUv);
        pDef->m_fMinLife = c.fMinLife;
        pDef->m_fMaxLife = 1.0f;
        pDef->m_fMinDeath = pDef->m_fMaxDeath = c.fDeath;
        pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{c.fScaleX, 3.0f, 3.0f, 0.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(1);
        ASSERT_EQ(pSystem->CountParticles(), 1u);
        const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
        EXPECT_EQ((p->m_uiFlags & VN_PARTICLE_DRAW) != 0, c.bDrawn);
        EXPECT_EQ(p->m_fU0, c.afUv[0]);
        EXPECT_EQ(p->m_fV0, c.afUv[1]);
        EXPECT_EQ(p->m_fU1, c.afUv[2]);
        EXPECT_EQ(p->m_fV1, c.afUv[3]);
        EXPECT_EQ(p->m_fLife, c.fLife);
        EXPECT_EQ(p->m_fDeathTime, c.fDeath2);
        EXPECT_EQ(p->m_vBaseScale.y, c.fScaleY);
        EXPECT_EQ(p->m_vScale.y, c.fScaleY);
    }
}

// A particle dies only once its age is past its life plus its dying time: at exactly that age it is still dying.
// Steps of 0.25 s add up exactly, so every age below is exact. Bounds of 0 are a life of 0, not an endless one
// (only a bound below 0 makes a particle endless).
TEST_F(ParticlesTest, AParticleDiesInTheFramePastItsLifeAndDyingTime)
{
    struct Case
    {
        float fLife;
        float fDeath;
        int iDeadFrame; // the first frame whose end finds it dead
    };
    const Case cases[] = {
        {0.5f, 0.25f, 4}, // ages 0.25, 0.5, 0.75 (= 0.5 + 0.25, still dying), 1.0 dead
        {0.25f, 0.5f, 4}, // the same sum the other way round
        {0.0f, 0.0f, 1},  // a life of 0 ends at its first step (age 0.25 > 0)
        {0.0f, 0.25f, 2}, // 0.25 is the end of its dying exactly; 0.5 is past it
    };
    for (const Case& c : cases) {
        auto* pDef = Def<VnDefStaticParticleNode>("Dots");
        pDef->m_fMinLife = pDef->m_fMaxLife = c.fLife;
        pDef->m_fMinDeath = pDef->m_fMaxDeath = c.fDeath;
        VnSgParticleSystemNode* pSystem = MakeSystem(OneBurst(*this, Def<VnDefParticleEmitterNode>("E"), 1.0f), {pDef});
        m_frames.m_fDelta = 0.25f;
        int iDeadFrame = 0;
        for (int iFrame = 1; iFrame <= 6 && iDeadFrame == 0; ++iFrame) {
            Frame(pSystem);
            ASSERT_EQ(pSystem->CountParticles(), 1u) << "life " << c.fLife << " frame " << iFrame;
            const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
            EXPECT_EQ(p->m_fLife, c.fLife);
            if (p->GetState() == VN_PARTICLE_DEAD) iDeadFrame = iFrame;
        }
        EXPECT_EQ(iDeadFrame, c.iDeadFrame) << "life " << c.fLife << " dying " << c.fDeath;
    }
}

// A particle whose life is 0 stands at the end of it until a step passes: in a frame of no time its
// changes over life are those of its end (fade-in scale 2 whole, fade-out alpha 0, the faded colour the
// random one, blue), never the 0/0 of a fraction that would put a scale that is not a number on the quad.
TEST_F(ParticlesTest, ALifeOfZeroStandsAtItsEndInAFrameOfNoTime)
{
    auto* pDef = Def<VnDefStaticParticleNode>("Flash");
    pDef->m_fMinLife = pDef->m_fMaxLife = 0.0f;
    pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{2.0f, 2.0f, 2.0f, 0.0f};
    pDef->m_uiScaleStrategy = VN_PARTICLE_STRATEGY_FADE_IN;
    pDef->m_uiAlphaStrategy = VN_PARTICLE_STRATEGY_FADE_OUT;
    pDef->m_uiFadeColoursOverLifetime = 1;
    pDef->m_vColBase = VnVector4{1.0f, 0.0f, 0.0f, 1.0f};
    pDef->m_vColRand = VnVector4{0.0f, 0.0f, 1.0f, 1.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    pSystem->Update();
    ASSERT_EQ(pSystem->CountParticles(), 1u);
    const VnParticle* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
    EXPECT_EQ(p->GetState(), VN_PARTICLE_ALIVE);
    EXPECT_EQ(p->m_vScale.x, 2.0f);
    EXPECT_EQ(p->m_vScale.y, 2.0f);
    EXPECT_EQ(p->m_vScale.z, 2.0f);
    EXPECT_EQ(p->m_uiColour, 0x000000FFu);
    // The next step of 0.25 s ends it.
    m_frames.m_fDelta = 0.25f;
    pSystem->Update();
    EXPECT_EQ(p->GetState(), VN_PARTICLE_DEAD);
}
