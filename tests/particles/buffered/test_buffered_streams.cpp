// The buffered particle record: stream growth, removal by swapping, the ten
// passes of a frame, the fixed rings, forces through the scratch stream, and
// the manager's random tables.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

#include "buffered_fixture.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnTextureManager.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
// The new velocities a force gives particles at these places, at rest but for a spin in w, over fSeconds. The
// answer starts as 9s in every element, so a particle the force skips shows.
std::vector<VnVector4> PushesFrom(VnSgVParticleForceBase* pForce, const std::vector<VnVector4>& at,
                                  float fSeconds = 1.0f, float fSpin = 0.0f)
{
    const std::vector<VnVector4> velocities(at.size(), VnVector4(0.0f, 0.0f, 0.0f, fSpin));
    std::vector<VnVector4> out(at.size(), VnVector4(9.0f, 9.0f, 9.0f, 9.0f)), scratch(at.size());
    pForce->ApplyForce(at.data(), velocities.data(), out.data(), scratch.data(), static_cast<uint32_t>(at.size()),
                       fSeconds);
    return out;
}
} // namespace

TEST_F(BufferedTest, RandomTablesRefillOnlyAfterMoreThan128Draws)
{
    VnVParticleManager manager;
    EXPECT_EQ(manager.GetRandomCursor(), 129u);
    manager.Update();
    EXPECT_EQ(manager.GetRandomCursor(), 0u);
    const float fFirst = manager.m_afRandom[0];
    for (int i = 0; i < 128; ++i) {
        const float f = manager.DrawRandomFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    manager.Update(); // 128 draws: the tables stay
    EXPECT_EQ(manager.GetRandomCursor(), 128u);
    // The 129th draw wraps to the first entry; the integer table shares the cursor.
    EXPECT_EQ(manager.DrawRandomFloat(), fFirst);
    manager.Update();
    EXPECT_EQ(manager.GetRandomCursor(), 0u);
    // The float of a draw: its top 23 bits as a mantissa in [1, 2), minus 1.
    EXPECT_EQ(VnVParticleUnitFloat(0x80000000u), 0.5f);
    EXPECT_EQ(VnVParticleUnitFloat(0x000001FFu), 0.0f);
}

// Each buffer class says its own class number (0 to 3 in order), makes new
// buffers of its own class and simulators of its own kind: the fixed classes
// are not their standard and 3D bases.
TEST_F(BufferedTest, EachBufferClassMakesItsOwnBuffersAndSimulators)
{
    VParticleRenderBufferStandard standard;
    VParticleRenderBuffer3D threeD;
    VParticleRenderBufferFixed fixed;
    VParticleRenderBufferFixed3D fixed3D;
    const struct
    {
        const VParticleRenderBuffer* pBuffer;
        int iClass;
        const std::type_info& simulator;
    } rows[] = {
        {&standard, 0, typeid(VParticleStyleSimulatorStandard)},
        {&threeD, 1, typeid(VParticleStyleSimulator3D)},
        {&fixed, 2, typeid(VParticleStyleSimulatorFixed)},
        {&fixed3D, 3, typeid(VParticleStyleSimulatorFixed3D)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.iClass);
        EXPECT_EQ(static_cast<int>(r.pBuffer->GetClass()), r.iClass);
        const std::unique_ptr<VParticleRenderBuffer> made = r.pBuffer->CreateNew();
        ASSERT_NE(made, nullptr);
        const VParticleRenderBuffer& rMade = *made;
        EXPECT_EQ(typeid(rMade), typeid(*r.pBuffer));
        EXPECT_EQ(static_cast<int>(made->GetClass()), r.iClass);
        const std::unique_ptr<VParticleStyleSimulator> simulator = r.pBuffer->CreateSimulator();
        ASSERT_NE(simulator, nullptr);
        const VParticleStyleSimulator& rSimulator = *simulator;
        EXPECT_EQ(typeid(rSimulator), r.simulator);
    }
}

TEST_F(BufferedTest, StreamsGrowByHalfTheirSizeAndRemoveBySwappingWithTheLast)
{
    VParticleStyleSimulatorStandard sim;
    sim.CreateStreams();
    ASSERT_EQ(sim.m_Streams.m_uiStreamCount, 10u);
    const uint32_t auiCapacities[] = {1, 2, 4, 4, 7, 7, 7, 11};
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t uiFirst = 99;
        EXPECT_EQ(sim.Allocate(1, &uiFirst), i);
        EXPECT_EQ(uiFirst, i);
        EXPECT_EQ(sim.GetCapacity(), auiCapacities[i]) << "after particle " << i;
        sim.Stream(VP_STREAM_POSITION)[i] = VnVector4(static_cast<float>(i), 0, 0, 0);
        sim.Stream(VP_STREAM_COLOUR)[i] = VnVector4(0, static_cast<float>(i), 0, 0);
    }
    // Particle 3 of 8 removed: the last one's data in every stream moves to 3.
    sim.Remove(3);
    EXPECT_EQ(sim.GetCount(), 7u);
    EXPECT_EQ(sim.Stream(VP_STREAM_POSITION)[3].x, 7.0f);
    EXPECT_EQ(sim.Stream(VP_STREAM_COLOUR)[3].y, 7.0f);
    EXPECT_EQ(sim.Stream(VP_STREAM_POSITION)[4].x, 4.0f);
    // Removing the last removes only it.
    sim.Remove(6);
    EXPECT_EQ(sim.GetCount(), 6u);
    EXPECT_EQ(sim.Stream(VP_STREAM_POSITION)[5].x, 5.0f);
}

TEST_F(BufferedTest, TheFramePassesAgeKillMoveAccelerateAndBuildTheQuadMatrix)
{
    VnTNodeRef<VnDefVParticleStyleStandard> def(new VnDefVParticleStyleStandard());
    def->PosRotOffset = VnVector4(0.5f, -0.5f, 0.0f, 0.25f);
    VParticleStyleSimulatorStandard sim;
    sim.m_pDefinition = def.Get();
    sim.CreateStreams();
    sim.Allocate(4, nullptr);
    VnVector4* pLife = sim.Stream(VP_STREAM_LIFE);
    // 0: age 0.9 of 1.0; 1: age 1.0 of 1.0 (dies); 2: never dies (lifetime 0); 3: 0.2 of 2.0.
    pLife[0] = VnVector4(0.9f, 0.0f, 1.0f, 1.0f);
    pLife[1] = VnVector4(1.0f, 0.0f, 1.0f, 1.0f);
    pLife[2] = VnVector4(5.0f, 0.0f, 0.0f, 0.0f);
    pLife[3] = VnVector4(0.2f, 0.0f, 0.5f, 2.0f);
    for (uint32_t i = 0; i < 4; ++i) {
        sim.Stream(VP_STREAM_POSITION)[i] = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
        sim.Stream(VP_STREAM_VELOCITY)[i] = VnVector4(10.0f, 0.0f, -10.0f, 2.0f);
        sim.Stream(VP_STREAM_SCALE)[i] = VnVector4(2.0f, 3.0f, 1.0f, 1.0f); // acceleration factor 1
        sim.Stream(VP_STREAM_BASESCALE)[i] = sim.Stream(VP_STREAM_SCALE)[i];
        sim.Stream(VP_STREAM_POSITION)[i].w = 0.0f;
    }
    sim.Simulate(0.125f);
    // Particles 0 and 1 pass their lifetime of 1 s (1.025 and 1.125) and die.
    ASSERT_EQ(sim.GetCount(), 2u);
    pLife = sim.Stream(VP_STREAM_LIFE);
    // The survivors: the endless one and the 2-second one, in the order the swaps leave them.
    const VnVector4& a = pLife[0];
    const VnVector4& b = pLife[1];
    const VnVector4& endless = a.w == 0.0f ? a : b;
    const VnVector4& two = a.w == 0.0f ? b : a;
    EXPECT_FLOAT_EQ(endless.x, 5.125f);
    EXPECT_FLOAT_EQ(endless.y, 0.0f);
    EXPECT_FLOAT_EQ(two.x, 0.325f);
    EXPECT_FLOAT_EQ(two.y, 0.1625f); // age x 1 / lifetime
    const VnVector4& p = sim.Stream(VP_STREAM_POSITION)[0];
    EXPECT_FLOAT_EQ(p.x, 2.25f);
    EXPECT_FLOAT_EQ(p.z, 1.75f);
    EXPECT_FLOAT_EQ(p.w, 0.25f); // two turns a second for 1/8 s
    // Velocity x (1 x 0.125 + 1).
    EXPECT_FLOAT_EQ(sim.Stream(VP_STREAM_VELOCITY)[0].x, 11.25f);
    EXPECT_FLOAT_EQ(sim.Stream(VP_STREAM_VELOCITY)[0].w, 2.0f);
    // Rotation 0.25 + offset 0.25 = half a turn: cos = -1, sin = 0 (scale 2 and 3).
    const VnVector4& m = sim.Stream(VP_STREAM_SCRATCH_A)[0];
    EXPECT_NEAR(m.x, -2.0f, 1e-5f);
    EXPECT_NEAR(m.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m.z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.w, -3.0f, 1e-5f);
    EXPECT_EQ(sim.GetPivot(), VnVector4(0.5f, -0.5f, 0.0f, 0.25f));
}

// The quad matrix of a turned particle is (cos sx, -sin sx, sin sy, cos sy),
// scale 2 and 3: a quarter turn gives (0, -2, 3, 0); an eighth, with
// cos = sin = 0.70710678, (1.4142136, -1.4142136, 2.1213203, 2.1213203).
TEST_F(BufferedTest, TheQuadMatrixTurnsWithTheParticle)
{
    struct Case
    {
        float fTurn;
        VnVector4 matrix;
    };
    const Case aCases[] = {{0.25f, VnVector4(0.0f, -2.0f, 3.0f, 0.0f)},
                           {0.125f, VnVector4(1.4142136f, -1.4142136f, 2.1213203f, 2.1213203f)}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.fTurn);
        VnTNodeRef<VnDefVParticleStyleStandard> def(new VnDefVParticleStyleStandard());
        def->PosRotOffset = VnVector4(0.0f, 0.0f, 0.0f, c.fTurn);
        VParticleStyleSimulatorStandard sim;
        sim.m_pDefinition = def.Get();
        sim.CreateStreams();
        sim.Allocate(1, nullptr);
        sim.Stream(VP_STREAM_LIFE)[0] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f); // never dies
        sim.Stream(VP_STREAM_POSITION)[0] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        sim.Stream(VP_STREAM_VELOCITY)[0] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        sim.Stream(VP_STREAM_SCALE)[0] = VnVector4(2.0f, 3.0f, 1.0f, 1.0f);
        sim.Stream(VP_STREAM_BASESCALE)[0] = sim.Stream(VP_STREAM_SCALE)[0];
        sim.Simulate(0.125f);
        ASSERT_EQ(sim.GetCount(), 1u);
        const VnVector4& m = sim.Stream(VP_STREAM_SCRATCH_A)[0];
        EXPECT_NEAR(m.x, c.matrix.x, 1e-5f);
        EXPECT_NEAR(m.y, c.matrix.y, 1e-5f);
        EXPECT_NEAR(m.z, c.matrix.z, 1e-5f);
        EXPECT_NEAR(m.w, c.matrix.w, 1e-5f);
    }
}

TEST_F(BufferedTest, AParticleWhoseAgeEqualsItsLifetimeLivesThatFrame)
{
    VParticleStyleSimulatorStandard sim;
    sim.CreateStreams();
    sim.Allocate(1, nullptr);
    sim.Stream(VP_STREAM_LIFE)[0] = VnVector4(0.5f, 0.0f, 1.0f, 1.0f);
    sim.Simulate(0.5f);
    EXPECT_EQ(sim.GetCount(), 1u);
    EXPECT_FLOAT_EQ(sim.Stream(VP_STREAM_LIFE)[0].y, 1.0f);
    sim.Simulate(0.0625f);
    EXPECT_EQ(sim.GetCount(), 0u);
}

namespace
{
// A particle's age and lifetime, the particles left after the update (each marked by its first place) and their
// normalised ages.
struct AgeRecord
{
    float fAge;
    float fLifetime;
};
struct AgeCase
{
    const char* pcName;
    std::vector<AgeRecord> records; // particle i is marked by position x = i
    std::vector<uint32_t> survivors;
    std::vector<float> ages; // normalised, of the survivors in order
};
} // namespace

// The records of the update test below and what is left of them after 0.5 s.
static std::vector<AgeCase> AgeCases()
{
    // dt 0.5; a lifetime above 0 and below the new age dies, and the last
    // particle takes its place and is tested next.
    const AgeCase aCases[] = {
        // Block 0 loses 1, then 8 and 7 moved into its place; 6 stays there
        // (age 1 equals its lifetime). 4 and 5 are past the whole blocks: 5
        // dies as the last particle.
        {"deaths in the first block and past it",
         {{0.0f, 2.0f},
          {1.8f, 2.0f},
          {0.0f, 0.0f},
          {0.0f, -1.0f},
          {0.0f, 4.0f},
          {3.9f, 4.0f},
          {0.5f, 1.0f},
          {2.0f, 2.0f},
          {1.0f, 1.0f}},
         {0, 6, 2, 3, 4},
         {0.25f, 1.0f, 0.0f, 0.0f, 0.125f}},
        // Block 1 loses 5, then 7; 6 takes 5's place and the count ends
        // inside the block (six particles: one block and two left).
        {"the count ends inside a block",
         {{0.0f, 1.0f},
          {0.0f, 1.0f},
          {0.0f, 1.0f},
          {0.0f, 1.0f},
          {0.25f, 1.0f},
          {1.0f, 1.0f},
          {0.0f, 2.0f},
          {0.75f, 1.0f}},
         {0, 1, 2, 3, 4, 6},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.25f}},
        // Every lane of the first block dies; the last four take their places and live.
        {"a whole block dies",
         {{2.0f, 1.0f},
          {2.0f, 1.0f},
          {2.0f, 1.0f},
          {2.0f, 1.0f},
          {0.0f, 2.0f},
          {0.0f, 2.0f},
          {0.0f, 2.0f},
          {0.0f, 2.0f}},
         {7, 6, 5, 4},
         {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    // Forty particles, all young but 33, which dies: 39 takes its place, and
    // 36 to 38 are left past the whole blocks. The blocks are updated in
    // runs of several; 33 is in a later run than the first.
    AgeCase many{"a death past the first run of blocks", {}, {}, {}};
    for (uint32_t i = 0; i < 40; ++i) {
        many.records.push_back({i == 33 ? 1.8f : 0.0f, 2.0f});
        if (i != 39) many.survivors.push_back(i == 33 ? 39 : i);
        if (i != 39) many.ages.push_back(0.25f);
    }
    std::vector<AgeCase> cases(std::begin(aCases), std::end(aCases));
    cases.push_back(many);
    return cases;
}

// Records taken four at a time (ageing and death in the lanes, a death
// handing its block to the walk one particle at a time) meet the same steps in
// the same order as one at a time: the same survivors in the same places with
// the same values, in either encoding. Animated tiles send the same records
// one at a time.
TEST_F(BufferedTest, RecordsTakenFourAtATimeAgeAndDieAsOneAtATime)
{
    const std::vector<AgeCase> cases = AgeCases();
    // In both encodings of the update (SSE2 and, where the processor has it, AVX).
    const bool bWideBefore = VnVParticleWideKernels();
    for (const AgeCase& c : cases) {
        for (const int iWay : {0, 1, 2}) {
            const bool bOneAtATime = iWay == 2;
            if (!VnVParticleSetWideKernels(iWay == 1)) continue;
            SCOPED_TRACE(testing::Message() << c.pcName << (bOneAtATime ? ", one at a time" : ", four at a time")
                                            << (iWay == 1 ? " (AVX)" : ""));
            VnTNodeRef<VnDefVParticleStyleStandard> def(new VnDefVParticleStyleStandard());
            def->AlphaFade = VN_VPARTICLE_FADE_OUT;
            if (bOneAtATime) {
                def->TexTilesDim = 2;
                def->TexTilesMode = VN_VPARTICLE_TILES_ANIMATE;
            }
            VParticleStyleSimulatorStandard sim;
            sim.m_pDefinition = def.Get();
            sim.CreateStreams();
            const auto n = static_cast<uint32_t>(c.records.size());
            sim.Allocate(n, nullptr);
            for (uint32_t i = 0; i < n; ++i) {
                const float fLifetime = c.records[i].fLifetime;
                sim.Stream(VP_STREAM_LIFE)[i] =
                    VnVector4(c.records[i].fAge, 0.0f, fLifetime > 0.0f ? 1.0f / fLifetime : 0.0f, fLifetime);
                sim.Stream(VP_STREAM_POSITION)[i] = VnVector4(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
                sim.Stream(VP_STREAM_VELOCITY)[i] = VnVector4(0.0f, 2.0f, 0.0f, 0.0f);
                sim.Stream(VP_STREAM_SCALE)[i] = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
                sim.Stream(VP_STREAM_BASECOLOUR)[i] = VnVector4(1.0f, 1.0f, 1.0f, 1.0f);
            }
            sim.Simulate(0.5f);
            ASSERT_EQ(sim.GetCount(), c.survivors.size());
            for (uint32_t i = 0; i < sim.GetCount(); ++i) {
                SCOPED_TRACE(testing::Message() << "place " << i);
                const VnVector4& life = sim.Stream(VP_STREAM_LIFE)[i];
                const VnVector4& record = sim.Stream(VP_STREAM_POSITION)[i];
                EXPECT_EQ(record.x, static_cast<float>(c.survivors[i]));
                EXPECT_EQ(life.x, c.records[c.survivors[i]].fAge + 0.5f);
                EXPECT_EQ(life.y, c.ages[i]);
                // Moved one second's half at 2 a second, faded out by the normalised age.
                EXPECT_EQ(record.y, 1.0f);
                EXPECT_EQ(sim.Stream(VP_STREAM_COLOUR)[i].w, 1.0f - c.ages[i]);
                // No turn: the quad matrix is the half sizes.
                EXPECT_EQ(sim.Stream(VP_STREAM_SCRATCH_A)[i], VnVector4(1.0f, -0.0f, 0.0f, 1.0f));
            }
        }
    }
    VnVParticleSetWideKernels(bWideBefore);
}

// Velocities grow by (acceleration factor x dt + 1) on x, y and z, block of
// four by block of four: a block whose particles have no acceleration keeps
// its velocities as they were, a block with one accelerating particle changes
// that one only, and a block where all accelerate changes all four.
TEST_F(BufferedTest, AccelerationScalesTheVelocitiesOfEachParticleByItsOwnFactor)
{
    // Acceleration factors of twelve particles (three blocks); dt 0.5.
    const float afAcc[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, -1.0f, 2.0f, 6.0f, -4.0f};
    // Velocity x after the frame: 1 x (factor x 0.5 + 1), by hand.
    const float afExpected[12] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 1.0f, 0.5f, 2.0f, 4.0f, -1.0f};
    const bool bWideBefore = VnVParticleWideKernels();
    for (const int iWay : {0, 1}) {
        if (!VnVParticleSetWideKernels(iWay == 1)) continue;
        SCOPED_TRACE(iWay == 1 ? "AVX" : "SSE2");
        VParticleStyleSimulatorStandard sim;
        sim.CreateStreams();
        sim.Allocate(12, nullptr);
        for (uint32_t i = 0; i < 12; ++i) {
            sim.Stream(VP_STREAM_LIFE)[i] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f); // never dies
            sim.Stream(VP_STREAM_POSITION)[i] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
            // -0 in z: a velocity left as it was keeps its sign bit.
            sim.Stream(VP_STREAM_VELOCITY)[i] = VnVector4(1.0f, -2.0f, -0.0f, 0.25f);
            sim.Stream(VP_STREAM_SCALE)[i] = VnVector4(1.0f, 1.0f, 1.0f, afAcc[i]);
        }
        sim.Simulate(0.5f);
        ASSERT_EQ(sim.GetCount(), 12u);
        for (uint32_t i = 0; i < 12; ++i) {
            SCOPED_TRACE(testing::Message() << "particle " << i);
            const VnVector4& v = sim.Stream(VP_STREAM_VELOCITY)[i];
            EXPECT_EQ(v.x, afExpected[i]);
            EXPECT_EQ(v.y, -2.0f * afExpected[i]);
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_EQ(std::signbit(v.z), afExpected[i] > 0.0f);
            EXPECT_EQ(v.w, 0.25f); // the rotation speed keeps its value
            // Moved with the old velocity: half a second at 1 and -2.
            EXPECT_EQ(sim.Stream(VP_STREAM_POSITION)[i], VnVector4(0.5f, -1.0f, 0.0f, 0.125f));
        }
    }
    VnVParticleSetWideKernels(bWideBefore);
}

TEST_F(BufferedTest, AlphaAndScaleFadesFollowTheNormalisedAge)
{
    struct Case
    {
        uint32_t uiFade;
        float t;
        float fExpected;
    };
    const Case aCases[] = {
        {VN_VPARTICLE_FADE_OUT, 0.25f, 0.75f},  {VN_VPARTICLE_FADE_IN, 0.25f, 0.25f},
        {VN_VPARTICLE_FADE_INOUT, 0.25f, 0.5f}, {VN_VPARTICLE_FADE_INOUT, 0.5f, 1.0f},
        {VN_VPARTICLE_FADE_OUTIN, 0.5f, 0.0f},  {VN_VPARTICLE_FADE_OUTIN, 0.0f, 1.0f},
        {VN_VPARTICLE_FADE_INOUT, 0.0f, 0.0f},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "fade " << c.uiFade << " at " << c.t);
        VnTNodeRef<VnDefVParticleStyleStandard> def(new VnDefVParticleStyleStandard());
        def->AlphaFade = c.uiFade;
        def->ScaleFade = c.uiFade;
        VParticleStyleSimulatorStandard sim;
        sim.m_pDefinition = def.Get();
        sim.CreateStreams();
        sim.Allocate(1, nullptr);
        // Lifetime 4 s: after dt the normalised age is (age + dt) / 4.
        const float fDt = 0.0625f;
        sim.Stream(VP_STREAM_LIFE)[0] = VnVector4(c.t * 4.0f - fDt, 0.0f, 0.25f, 4.0f);
        sim.Stream(VP_STREAM_BASECOLOUR)[0] = VnVector4(1.0f, 1.0f, 1.0f, 0.5f);
        sim.Stream(VP_STREAM_BASESCALE)[0] = VnVector4(4.0f, 2.0f, 1.0f, 0.0f);
        sim.Simulate(fDt);
        ASSERT_EQ(sim.GetCount(), 1u);
        EXPECT_NEAR(sim.Stream(VP_STREAM_COLOUR)[0].w, 0.5f * c.fExpected, 1e-5f);
        EXPECT_NEAR(sim.Stream(VP_STREAM_SCALE)[0].x, 4.0f * c.fExpected, 1e-5f);
        EXPECT_NEAR(sim.Stream(VP_STREAM_SCALE)[0].y, 2.0f * c.fExpected, 1e-5f);
    }
}

TEST_F(BufferedTest, FixedRingsTakeTheOldestSlotsAndNeverShrink)
{
    VParticleStyleSimulatorFixed sim;
    sim.CreateStreams();
    // Empty: the first allocation fills the ring to 500 zeroed particles.
    uint32_t uiFirst = 0;
    EXPECT_EQ(sim.Allocate(0, &uiFirst), 0u);
    EXPECT_EQ(sim.Allocate(50, &uiFirst), 499u);
    EXPECT_EQ(uiFirst, 450u);
    EXPECT_EQ(sim.GetCount(), 500u);
    EXPECT_EQ(sim.Allocate(100, &uiFirst), 449u);
    EXPECT_EQ(uiFirst, 350u);
    EXPECT_EQ(sim.m_uiRingCursor, 350u);
    // A request of the whole ring (or more) takes the whole ring once.
    EXPECT_EQ(sim.Allocate(500, &uiFirst), 499u);
    EXPECT_EQ(uiFirst, 0u);
    EXPECT_EQ(sim.m_uiRingCursor, 0u);
    EXPECT_EQ(sim.Allocate(600, &uiFirst), 499u);
    EXPECT_EQ(uiFirst, 0u);

    // Particles that die are parked: endless, no scale, nothing drawn.
    for (uint32_t i = 0; i < 500; ++i) {
        sim.Stream(VP_STREAM_LIFE)[i] = VnVector4(0.95f, 0.0f, 1.0f, 1.0f);
        sim.Stream(VP_STREAM_COLOUR)[i] = VnVector4(1, 1, 1, 1);
        sim.Stream(VP_STREAM_BASECOLOUR)[i] = VnVector4(1, 1, 1, 1);
        sim.Stream(VP_STREAM_BASESCALE)[i] = VnVector4(1, 1, 1, 0);
    }
    sim.Simulate(0.1f);
    EXPECT_EQ(sim.GetCount(), 500u);
    EXPECT_EQ(sim.Stream(VP_STREAM_LIFE)[7].w, VN_VPARTICLE_ENDLESS);
    EXPECT_EQ(sim.Stream(VP_STREAM_COLOUR)[7].w, 0.0f);
    EXPECT_EQ(sim.Stream(VP_STREAM_BASESCALE)[7].x, 0.0f);
    sim.Remove(3);
    EXPECT_EQ(sim.GetCount(), 500u);
}

TEST_F(BufferedTest, ForcesWriteNewVelocitiesThroughTheScratchStream)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    auto* pPointDef = new VnDefVParticleForcePointNode();
    pPointDef->Force = 2.0f;
    pPointDef->FalloffDistance = 4.0f;
    auto* pPoint = static_cast<VnSgVParticleForceBase*>(Instance(pPointDef, pSystem, "Point"));
    ASSERT_EQ(pPoint->GetSystem(), pSystem);
    ASSERT_EQ(pSystem->GetForces().size(), 1u);

    VParticleStyleSimulatorStandard sim;
    sim.CreateStreams();
    sim.Allocate(4, nullptr);
    // At 2, 4 and 6 along x and one at the force's own position.
    const float afX[4] = {2.0f, 4.0f, 6.0f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        sim.Stream(VP_STREAM_POSITION)[i] = VnVector4(afX[i], 0.0f, 0.0f, 0.0f);
        sim.Stream(VP_STREAM_VELOCITY)[i] = VnVector4(0.0f, 1.0f, 0.0f, 0.5f);
    }
    struct Case
    {
        uint32_t uiPower;
        float afExpected[4];
    };
    // x velocity after 0.5 s with Force 2 and D 4: f x 2 x 0.5 = f.
    const Case aCases[] = {
        {0, {1.0f, 1.0f, 1.0f, 0.0f}},
        {1, {0.5f, 0.0f, 0.0f, 0.0f}},
        {2, {0.25f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.uiPower);
        pPointDef->FalloffPower = c.uiPower;
        for (uint32_t i = 0; i < 4; ++i) sim.Stream(VP_STREAM_VELOCITY)[i] = VnVector4(0.0f, 1.0f, 0.0f, 0.5f);
        VnVector4* pBefore = sim.Stream(VP_STREAM_VELOCITY);
        VnVector4* pTarget = sim.Stream(VP_STREAM_SCRATCH_A);
        sim.ApplyForce(pPoint, 0.5f);
        // The velocity role now names what the force wrote.
        EXPECT_EQ(sim.Stream(VP_STREAM_VELOCITY), pTarget);
        EXPECT_EQ(sim.Stream(VP_STREAM_SCRATCH_A), pBefore);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(sim.Stream(VP_STREAM_VELOCITY)[i].x, c.afExpected[i]) << i;
            EXPECT_FLOAT_EQ(sim.Stream(VP_STREAM_VELOCITY)[i].y, 1.0f);
            EXPECT_FLOAT_EQ(sim.Stream(VP_STREAM_VELOCITY)[i].w, 0.5f);
        }
    }
    // dt 0 or a disabled force: nothing written, nothing swapped.
    VnVector4* pVelocity = sim.Stream(VP_STREAM_VELOCITY);
    sim.ApplyForce(pPoint, 0.0f);
    EXPECT_EQ(sim.Stream(VP_STREAM_VELOCITY), pVelocity);
    pPoint->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    sim.ApplyForce(pPoint, 0.5f);
    EXPECT_EQ(sim.Stream(VP_STREAM_VELOCITY), pVelocity);
}

TEST_F(BufferedTest, DirectionalAndFunnelForcesPushAlongTheirAxes)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDirDef = new VnDefVParticleForceDirNode();
    pDirDef->FalloffPower = 0;
    auto* pDir = static_cast<VnSgVParticleForceBase*>(Instance(pDirDef, pSystem, "Dir"));
    // A world matrix scaled by 2: the push follows the unnormalised Z row.
    VnMatrix44& world = pDir->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world = VnMatrix44::MakeIdentity();
    world.vRowZ = VnVector4(0.0f, 0.0f, 2.0f, 0.0f);
    const VnVector4 pos(3.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(PushesFrom(pDir, {pos})[0], VnVector4(0.0f, 0.0f, 2.0f, 0.0f));
    // Falloff power 1: over a falloff of 4 m, 3 m away a quarter of the push;
    // a falloff distance of 0 means no falloff, the whole push.
    pDirDef->FalloffPower = 1;
    pDirDef->FalloffDistance = 4.0f;
    EXPECT_FLOAT_EQ(PushesFrom(pDir, {pos})[0].z, 0.5f);
    pDirDef->FalloffDistance = 0.0f;
    EXPECT_FLOAT_EQ(PushesFrom(pDir, {pos})[0].z, 2.0f);
    pDirDef->FalloffPower = 0;

    // Funnel between radii 1 and 2: at 1.5 from the axis half the lift and half the inward pull.
    auto* pFunnelDef = new VnDefVParticleForceFunnelNode();
    pFunnelDef->FalloffPower = 0;
    auto* pFunnel = static_cast<VnSgVParticleForceBase*>(Instance(pFunnelDef, pSystem, "Funnel"));
    pFunnel->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = VnMatrix44::MakeIdentity();
    const std::vector<VnVector4> at = {VnVector4(1.5f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 0.5f, 0.0f)};
    std::vector<VnVector4> got = PushesFrom(pFunnel, at);
    EXPECT_FLOAT_EQ(got[0].x, -0.5f);
    EXPECT_FLOAT_EQ(got[0].y, 0.5f);
    EXPECT_FLOAT_EQ(got[0].z, 0.0f);
    // Inside the inner radius: pure lift.
    EXPECT_FLOAT_EQ(got[1].x, 0.0f);
    EXPECT_FLOAT_EQ(got[1].y, 1.0f);
    // Half a second gives half of each push: (-0.25, 0.25, 0) and (0, 0.5, 0).
    got = PushesFrom(pFunnel, at, 0.5f);
    EXPECT_FLOAT_EQ(got[0].x, -0.25f);
    EXPECT_FLOAT_EQ(got[0].y, 0.25f);
    EXPECT_FLOAT_EQ(got[1].y, 0.5f);
    // 1.5 from the axis but 3 above the centre: s still 0.5 (the radius is
    // the distance from the axis), the pull's 1.5 over the full distance
    // sqrt 11.25 = 3.3541020: (-0.2236068, 0.5, 0).
    got = PushesFrom(pFunnel, {VnVector4(1.5f, 3.0f, 0.0f, 0.0f)});
    EXPECT_FLOAT_EQ(got[0].x, -0.2236068f);
    EXPECT_FLOAT_EQ(got[0].y, 0.5f);
    EXPECT_FLOAT_EQ(got[0].z, 0.0f);
    // A quarter of the way from radius 1 to 2 (s = 0.25): a quarter of the
    // inward pull and three quarters of the lift; inverted, the other way round.
    const VnVector4 quarter(1.25f, 0.0f, 0.0f, 0.0f);
    got = PushesFrom(pFunnel, {quarter});
    EXPECT_FLOAT_EQ(got[0].x, -0.25f);
    EXPECT_FLOAT_EQ(got[0].y, 0.75f);
    pFunnelDef->Inv = 1;
    got = PushesFrom(pFunnel, {quarter});
    EXPECT_FLOAT_EQ(got[0].x, -0.75f);
    EXPECT_FLOAT_EQ(got[0].y, 0.25f);
    pFunnelDef->Inv = 0;
    // Equal radii: a horizontal push away from the axis.
    pFunnelDef->RadB = 1.0f;
    EXPECT_EQ(PushesFrom(pFunnel, {at[0]})[0], VnVector4(1.0f, 0.0f, 0.0f, 0.0f));
    // At the centre itself there is no way from the axis to push along: nothing
    // is pushed and the spin in w stays as it was.
    EXPECT_EQ(PushesFrom(pFunnel, {VnVector4(0.0f, 0.0f, 0.0f, 0.0f)}, 1.0f, 2.0f)[0],
              VnVector4(0.0f, 0.0f, 0.0f, 2.0f));
}

// The funnel's twist turns its push about the axis: seen from above (+y)
// a particle at +x is pushed towards +z and one at +z towards -x, by the push's
// horizontal part times TwistMul times the falloff. Radii 1 and 2, TwistMul 2:
// at (1.5, 0, 0) the push (-0.5, 0.5, 0) gains (0, 0, 0.5 x 2) = (0, 0, 1);
// at (0, 0, 1.5) the push (0, 0.5, -0.5) gains (-1, 0, 0). With a falloff of
// 3 m (power 1) at 1.5 m, f = 0.5: (-0.5, 0.5, 0.5) x 0.5 = (-0.25, 0.25, 0.25).
TEST_F(BufferedTest, TheFunnelsTwistTurnsItsPushAboutTheAxis)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleForceFunnelNode();
    pDef->FalloffPower = 0;
    pDef->TwistMul = 2.0f;
    auto* pFunnel = static_cast<VnSgVParticleForceBase*>(Instance(pDef, pSystem, "Funnel"));
    pFunnel->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = VnMatrix44::MakeIdentity();
    const std::vector<VnVector4> at = {VnVector4(1.5f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.5f, 0.0f)};
    const std::vector<VnVector4> got = PushesFrom(pFunnel, at);
    const float afFlat[2][3] = {{-0.5f, 0.5f, 1.0f}, {-1.0f, 0.5f, -0.5f}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(afFlat[i][0], got[i].x, 1e-6f) << i;
        EXPECT_NEAR(afFlat[i][1], got[i].y, 1e-6f) << i;
        EXPECT_NEAR(afFlat[i][2], got[i].z, 1e-6f) << i;
    }
    pDef->FalloffPower = 1;
    pDef->FalloffDistance = 3.0f;
    ExpectVecNear(PushesFrom(pFunnel, {at[0]})[0], VnVector4(-0.25f, 0.25f, 0.25f, 0.0f), 1e-6f);
}

// In a system-space system particles live in the system's frame, and a point
// force pushes from its place in that frame (its local place, 1 along x),
// not from its world place (11 along x, the system standing at 10): a
// particle at 3 along x is pushed on along +x.
TEST_F(BufferedTest, APointForceInASystemSpaceSystemPushesFromItsLocalPlace)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->SystemSpace = 1;
    ASSERT_TRUE(pSystem->IsSystemSpace());
    auto* pPointDef = new VnDefVParticleForcePointNode();
    pPointDef->FalloffPower = 0;
    auto* pPoint = static_cast<VnSgVParticleForceBase*>(Instance(pPointDef, pSystem, "Point"));
    pPoint->GetLocalMatrixForEdit()->vTran = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    pPoint->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(11.0f, 0.0f, 0.0f, 1.0f);
    ExpectVecNear(PushesFrom(pPoint, {VnVector4(3.0f, 0.0f, 0.0f, 0.0f)})[0], VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 1e-6f);
}

TEST_F(BufferedTest, TheRandomWalkStaysInsideItsBoundsAndMinimumWins)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleForcePointNode();
    pDef->Randomise = 1;
    pDef->RandomiseForceMin = 0.0f;
    pDef->RandomiseForceMax = 0.5f;
    pDef->RandomiseFalloffMin = 2.0f;
    pDef->RandomiseFalloffMax = 1.0f;
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(pDef, pSystem, "Walk"));
    bool bMoved = false;
    for (int i = 0; i < 200; ++i) {
        pForce->Update();
        EXPECT_GE(pForce->m_fForceRandom, 0.0f);
        EXPECT_LE(pForce->m_fForceRandom, 0.5f);
        EXPECT_EQ(pForce->m_fFalloffRandom, 2.0f);
        bMoved = bMoved || (pForce->m_fForceRandom > 0.0f && pForce->m_fForceRandom < 0.5f);
    }
    EXPECT_TRUE(bMoved);
    pDef->Randomise = 0;
    pForce->Update();
    EXPECT_EQ(pForce->m_fForceRandom, 0.0f);
    EXPECT_EQ(pForce->m_fFalloffRandom, 0.0f);
}

// Colour over the lifetime: lerp(ColourMin, ColourMax, normalised age) times
// the base colour, for every particle (four at a time and the one left over);
// a scale ramp scales the base scale by its value at the age.
TEST_F(BufferedTest, LifetimeColoursAndScaleRampsFollowTheAgeInTheFrame)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefVParticleStyleStandard* pDef = EndlessQuads();
    pDef->LifeMin = pDef->LifeMax = 2.0f;
    pDef->ColourLifetime = 1;
    pDef->ColourMin = VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
    pDef->ColourMax = VnVector4(1.0f, 0.5f, 0.25f, 0.0f);
    pDef->ScaleMin = pDef->ScaleMax = VnVector4(2.0f, 2.0f, 2.0f, 0.0f);
    VnDefRampMultiPointVector4* pRamp = Ramp(0.0f, VnVector4(1, 1, 1, 1), 1.0f, VnVector4(3, 3, 3, 3));
    pDef->AttachScaleRamp = pRamp;
    const float fRampHalf = pRamp->Evaluate(0.5f, 1, 0);
    ASSERT_NE(fRampHalf, pRamp->Evaluate(0.0f, 1, 0));
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->ColourMul = VnVector4(1.0f, 1.0f, 1.0f, 0.5f);
    pStyle->SpawnParticles(5, pEmitter, 0.0f);
    pSystem->Simulate(1.0f); // half the life
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    ASSERT_EQ(pSim->GetCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const VnVector4& c = pSim->Stream(VP_STREAM_COLOUR)[i];
        EXPECT_FLOAT_EQ(c.x, 0.5f) << i;
        EXPECT_FLOAT_EQ(c.y, 0.25f) << i;
        EXPECT_FLOAT_EQ(c.z, 0.125f) << i;
        EXPECT_FLOAT_EQ(c.w, 0.25f) << i; // 0.5 x the multiplier's 0.5
        const VnVector4& s = pSim->Stream(VP_STREAM_SCALE)[i];
        EXPECT_FLOAT_EQ(s.x, 2.0f * fRampHalf) << i;
        EXPECT_FLOAT_EQ(s.y, 2.0f * fRampHalf) << i;
        EXPECT_FLOAT_EQ(s.z, 2.0f * fRampHalf) << i;
    }
}

// A style definition's reset drops references of the wrong kind: a colour
// ramp that is no multi-point vector ramp (a linear ramp gives one value, not
// a colour), a scale ramp that is no ramp, a material that is no material;
// those of the right kind stay, a linear ramp as the scale ramp among them.
TEST_F(BufferedTest, AStylesResetDropsReferencesOfTheWrongKind)
{
    VnDefMaterialNode* pMaterial = Material("Right");
    VnDefRampMultiPointVector4* pRamp = Ramp(0.0f, VnVector4(1, 1, 1, 1), 1.0f, VnVector4(0, 0, 0, 0));
    VnTNodeRef<VnDefRampLinear> linear(new VnDefRampLinear());
    m_nodes.emplace_back(linear.Get());
    VnTNodeRef<VnDefVParticleStyleStandard> def(new VnDefVParticleStyleStandard());
    def->ReferenceMaterial = pMaterial;
    def->AttachColourRamp = pRamp;
    def->AttachScaleRamp = pRamp;
    def->Reset();
    EXPECT_EQ(def->ReferenceMaterial.Get(), pMaterial);
    EXPECT_EQ(def->AttachColourRamp.Get(), pRamp);
    EXPECT_EQ(def->AttachScaleRamp.Get(), pRamp);
    def->AttachScaleRamp = linear.Get();
    def->Reset();
    EXPECT_EQ(def->AttachScaleRamp.Get(), linear.Get());
    def->ReferenceMaterial = pRamp;
    def->AttachColourRamp = linear.Get();
    def->AttachScaleRamp = pMaterial;
    def->Reset();
    EXPECT_EQ(def->ReferenceMaterial.Get(), nullptr);
    EXPECT_EQ(def->AttachColourRamp.Get(), nullptr);
    EXPECT_EQ(def->AttachScaleRamp.Get(), nullptr);
    def->AttachColourRamp = pMaterial;
    def->Reset();
    EXPECT_EQ(def->AttachColourRamp.Get(), nullptr);
}

// After every manager is open the buffered manager makes its two default
// materials, named, drawing the effects' dot texture; it is on the
// application's update list.
TEST_F(BufferedTest, TheManagerMakesItsDefaultMaterialsAfterStartAndUpdatesEveryFrame)
{
    EXPECT_GE(m_app->GetUpdateList().IndexOf(m_pManager), 0);
    // Found by its name; updated among the managers at priority -920.
    EXPECT_STREQ(m_pManager->GetNameOrNoName(), "VnVParticleManager");
    EXPECT_EQ(m_pManager->GetPriority(), -920);
    ASSERT_EQ(m_pManager->GetDefaultMaterial2D(), nullptr);
    VnTNodeRef<VnDefTextureNode> dot(new VnDefTextureNode());
    dot->SetName("Vn_SfxDefaultTexture_Dot");
    ASSERT_NE(VnTextureManager::GetInstance(), nullptr);
    ASSERT_EQ(VnTextureManager::GetInstance()->AddDefNode(dot.Get()), 1);
    m_pManager->OnPostInit();
    ASSERT_NE(m_pManager->GetDefaultMaterial2D(), nullptr);
    ASSERT_NE(m_pManager->GetDefaultMaterial3D(), nullptr);
    EXPECT_STREQ(m_pManager->GetDefaultMaterial2D()->GetNameOrNoName(), "VnVParticleManager_Default2D");
    EXPECT_STREQ(m_pManager->GetDefaultMaterial3D()->GetNameOrNoName(), "m_pDefaultParticleMaterial3D");
    EXPECT_EQ(m_pManager->GetDefaultMaterial2D()->m_uiState0 & 0xFu, 0x1u);
    EXPECT_EQ(m_pManager->GetDefaultMaterial3D()->m_uiState0 & 0xFu, 0x0u);
    // The rest of their render states: the same for both.
    for (VnDefMaterialNode* p : {m_pManager->GetDefaultMaterial2D(), m_pManager->GetDefaultMaterial3D()}) {
        EXPECT_EQ(p->m_uiState0 & ~0xFu, 0x00869C40u) << p->GetNameOrNoName();
        EXPECT_EQ(p->m_uiState1, 28u) << p->GetNameOrNoName();
    }
    // Both draw the dot texture.
    for (VnDefMaterialNode* p : {m_pManager->GetDefaultMaterial2D(), m_pManager->GetDefaultMaterial3D()}) {
        ASSERT_GT(p->GetLayerCount(), 0u) << p->GetNameOrNoName();
        EXPECT_EQ(p->GetLayer(0).m_texture.Get(), dot.Get()) << p->GetNameOrNoName();
    }
    VnTextureManager::GetInstance()->RemoveDefNode(dot.Get());
}
