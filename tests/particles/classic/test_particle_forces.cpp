// Particle forces: the falloffs' strength by distance, the kinds' directions,
// the world-axis factors, and strengths that are not finite.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/maths/VnRandom.h"
#include "particles/classic/VnParticleForces.h"
#include "tests/particles/classic/test_particles_fixture.h"

class ParticleForceTest : public ParticlesTest
{
protected:
    template <class TDef, class TSg>
    TSg* Force(TDef*& pDef)
    {
        if (!m_pSystem)
            m_pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("P")});
        pDef = Def<TDef>("Force");
        return Instance<TSg>(pDef, "Force:0", m_pSystem);
    }
    // A point force whose falloff runs straight down to its reach (point falloff, power 1).
    VnSgParticleForcePointNode* LinearPointForce(VnDefParticleForcePointNode*& pDef)
    {
        auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_POINT;
        pDef->m_uiFalloffPower = 1;
        return pForce;
    }
    // The force's magnitude at each distance along x from the origin, where it stands (to 1e-6).
    static void ExpectMagnitudes(VnSgParticleForcePointNode* pForce, const float (&afDistance)[3],
                                 const float (&afExpected)[3])
    {
        const VnMatrix44 m = VnMatrix44::MakeIdentity();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pForce->ComputeForceMagnitude(At(afDistance[i], 0, 0), m), afExpected[i], 1e-6f)
                << "at " << afDistance[i];
    }
    VnSgParticleSystemNode* m_pSystem = nullptr;
};

TEST_F(ParticleForceTest, FalloffStrengthByDistance)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiType;
        uint32_t uiInverse;
        int32_t iPower;
        float afExpected[4]; // at distances 0, 0.5, 1, 2
    };
    const Case cases[] = {
        {"point", VN_PARTICLE_FALLOFF_POINT, 0, 1, {1.0f, 0.5f, 0.0f, 0.0f}},
        {"point, inverse", VN_PARTICLE_FALLOFF_POINT, 1, 1, {0.0f, 0.5f, 1.0f, 0.0f}},
        {"point, power 0", VN_PARTICLE_FALLOFF_POINT, 0, 0, {1.0f, 1.0f, 1.0f, 0.0f}},
        {"point, power 2", VN_PARTICLE_FALLOFF_POINT, 0, 2, {1.0f, 0.25f, 0.0f, 0.0f}},
        // A negative power at the edge of the range would be 1 / 0: no force there.
        {"point, power -1", VN_PARTICLE_FALLOFF_POINT, 0, -1, {1.0f, 2.0f, 0.0f, 0.0f}},
        {"infinite", VN_PARTICLE_FALLOFF_INFINITE, 0, 1, {1.0f, 1.0f, 1.0f, 1.0f}},
        // The inverse square, at most 1; none at the node itself.
        {"gravity", VN_PARTICLE_FALLOFF_GRAVITY, 0, 1, {0.0f, 1.0f, 1.0f, 0.25f}},
        {"a falloff past the list", 7, 0, 1, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        VnDefParticleForcePointNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
        pDef->m_uiFalloffType = c.uiType;
        pDef->m_uiInverseFalloff = c.uiInverse;
        pDef->m_uiFalloffPower = static_cast<uint32_t>(c.iPower);
        const VnMatrix44 m = VnMatrix44::MakeIdentity();
        const float afDistance[4] = {0.0f, 0.5f, 1.0f, 2.0f};
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pForce->ComputeForceMagnitude(At(afDistance[i], 0, 0), m), c.afExpected[i])
                << c.pcName << " at " << afDistance[i];
    }
}

TEST_F(ParticleForceTest, KindsPushInTheirDirections)
{
    m_frames.m_fDelta = 1.0f; // the push is the strength itself
    {
        VnDefParticleForcePointNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        pDef->m_fForce = 2.0f;
        VnBasicParticle p = At(0, 0, 3);
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_FLOAT_EQ(p.m_vVelocity.z, 2.0f); // away from the node
    }
    {
        VnDefParticleForceDirectionalNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceDirectionalNode, VnSgParticleForceDirectionalNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        VnMatrix44& m = pForce->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        m.vRowZ = VnVector4{0.0f, 0.6f, 0.8f, 0.0f};
        pDef->m_vWorldSpaceForceMultipler = VnVector4{1.0f, 0.0f, 1.0f, 0.0f};
        VnBasicParticle p = At(5, 5, 5);
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_FLOAT_EQ(p.m_vVelocity.y, 0.0f); // the vertical part taken away
        EXPECT_FLOAT_EQ(p.m_vVelocity.z, 0.8f);
    }
    {
        VnDefParticleForceConeNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceConeNode, VnSgParticleForceConeNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        // 50 degrees off the axis: (cos 50 - cos 55) / (cos 45 - cos 55) = 0.51832 of the push.
        const float a = 50.0f * 0.017453292f;
        VnBasicParticle p = At(std::sin(a), 0, std::cos(a));
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_NEAR(p.m_vVelocity.Length3(), 0.51832f, 1e-4f);
        VnBasicParticle q = At(std::sin(1.0f), 0, std::cos(1.0f)); // 57 degrees: none
        pForce->ApplyToParticle(q, 0.0f);
        EXPECT_EQ(q.m_vVelocity.LengthSq3(), 0.0f);
    }
    {
        VnDefParticleForceFunnelNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceFunnelNode, VnSgParticleForceFunnelNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        // Radius 2 of 1..3: half the push along z, half the pull towards the axis.
        VnBasicParticle p = At(2, 0, 0);
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_NEAR(p.m_vVelocity.x, -0.70710678f, 1e-6f);
        EXPECT_NEAR(p.m_vVelocity.z, 0.70710678f, 1e-6f);
        // Push 3, drag 1 at the same radius: (-0.5, 0, 1.5) made unit, over
        // sqrt 2.5: (-0.3162278, 0, 0.9486833); push 1, drag 3 the other way round.
        pDef->m_fPushMultiplier = 3.0f;
        VnBasicParticle pushed = At(2, 0, 0);
        pForce->ApplyToParticle(pushed, 0.0f);
        EXPECT_NEAR(pushed.m_vVelocity.x, -0.3162278f, 1e-6f);
        EXPECT_NEAR(pushed.m_vVelocity.z, 0.9486833f, 1e-6f);
        pDef->m_fPushMultiplier = 1.0f;
        pDef->m_fDragMultiplier = 3.0f;
        VnBasicParticle dragged = At(2, 0, 0);
        pForce->ApplyToParticle(dragged, 0.0f);
        EXPECT_NEAR(dragged.m_vVelocity.x, -0.9486833f, 1e-6f);
        EXPECT_NEAR(dragged.m_vVelocity.z, 0.3162278f, 1e-6f);
    }
    {
        VnDefParticleForceBidirectionalNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceBidirectionalNode, VnSgParticleForceBidirectionalNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        VnBasicParticle below = At(0, 0, -2);
        pForce->ApplyToParticle(below, 0.0f);
        EXPECT_FLOAT_EQ(below.m_vVelocity.z, -1.0f); // away from the plane on its own side
        pDef->m_uiDirectionalFalloff = 1;
        VnBasicParticle p = At(0, 0, 2);
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_EQ(p.m_vVelocity.LengthSq3(), 0.0f);
    }
}

TEST_F(ParticleForceTest, APointForceInItsRangePushesAwayByItsFalloff)
{
    m_frames.m_fDelta = 1.0f;
    VnDefParticleForcePointNode* pDef = nullptr;
    auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
    pDef->m_fForce = 2.0f; // the point falloff over 1, power 1
    struct Case
    {
        float x, y, z;
        float fWy;
        float ex, ey, ez; // the velocity after one push
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},    // 2 x (1 - 0.5)
        {0.0f, 0.0f, -0.25f, 1.0f, 0.0f, 0.0f, -1.5f}, // 2 x (1 - 0.25), along -z
        {0.0f, 0.6f, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f},    // at the edge: 2 x 0
        {0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},    // beyond the range
        {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},    // at the node: no direction
        {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},    // the world factor takes y away
    };
    for (const Case& c : cases) {
        pDef->m_vWorldSpaceForceMultipler = VnVector4{1.0f, c.fWy, 1.0f, 0.0f};
        VnBasicParticle p = At(c.x, c.y, c.z);
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_FLOAT_EQ(p.m_vVelocity.x, c.ex) << c.x << " " << c.y << " " << c.z;
        EXPECT_FLOAT_EQ(p.m_vVelocity.y, c.ey) << c.x << " " << c.y << " " << c.z;
        EXPECT_FLOAT_EQ(p.m_vVelocity.z, c.ez) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(ParticleForceTest, AnInfiniteStrengthPushesNothing)
{
    m_frames.m_fDelta = 1.0f;
    VnDefParticleForcePointNode* pDef = nullptr;
    auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
    pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
    pDef->m_fForce = std::numeric_limits<float>::infinity();
    VnBasicParticle p = At(1, 0, 0);
    pForce->ApplyToParticle(p, 0.0f);
    EXPECT_EQ(p.m_vVelocity.LengthSq3(), 0.0f);
    EXPECT_TRUE(pForce->m_BadData.WasSaid(1));
    // A resting particle is left alone when the force ignores resting ones.
    pDef->m_fForce = 1.0f;
    pDef->m_uiIgnoreResting = 1;
    p.m_bResting = 1;
    pForce->ApplyToParticle(p, 0.0f);
    EXPECT_EQ(p.m_vVelocity.LengthSq3(), 0.0f);
}

// What an instance does to the straight falloff: the random falloff offset widens the scale distance (not the
// reach) and the force offset adds to the strength; the falloff multiplier stretches both the reach and the
// scale distance.
TEST_F(ParticleForceTest, RandomOffsetsAndTheFalloffMultiplierReshapeTheStraightFalloff)
{
    struct Case
    {
        const char* pcName;
        float fForce, fFalloff;                          // the definition's
        float fForceOffset, fFalloffOffset, fFalloffMul; // the instance's
        float afDistance[3], afExpected[3];
    };
    const Case cases[] = {
        // Force 2 + 1, falloff 2 + 1: at 1.5 the falloff is 1 - 1.5 / 3 = 0.5, at the reach 2 it is 1 / 3, past it 0.
        {"random offsets", 2.0f, 2.0f, 1.0f, 1.0f, 1.0f, {1.5f, 2.0f, 2.5f}, {1.5f, 1.0f, 0.0f}},
        // Falloff 1 times 2 reaches 2, and at 1.5 leaves 1 - 1.5 / 2.
        {"falloff multiplier", 1.0f, 1.0f, 0.0f, 0.0f, 2.0f, {0.5f, 1.5f, 2.5f}, {0.75f, 0.25f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        VnDefParticleForcePointNode* pDef = nullptr;
        auto* pForce = LinearPointForce(pDef);
        pDef->m_fForce = c.fForce;
        pDef->m_fFalloffDistance = c.fFalloff;
        pForce->m_fRandomForceOffset = c.fForceOffset;
        pForce->m_fRandomFalloffOffset = c.fFalloffOffset;
        pForce->m_fFalloffDistanceMultiplier = c.fFalloffMul;
        ExpectMagnitudes(pForce, c.afDistance, c.afExpected);
    }
}

// A randomised force walks both ways within its bounds: steps of at most 0.25
// inside -1 .. 1 reach below -0.25 and above 0.25 in 1000 updates.
TEST_F(ParticleForceTest, RandomisedForcesWalkBothWaysWithinTheirBounds)
{
    VnDefParticleForcePointNode* pDef = nullptr;
    auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
    pDef->m_uiRandomise = 1;
    pDef->m_fRandomiseForceMin = pDef->m_fRandomiseFalloffMin = -1.0f;
    pDef->m_fRandomiseForceMax = pDef->m_fRandomiseFalloffMax = 1.0f;
    pDef->m_fRandomiseForceMultipler = pDef->m_fRandomiseFalloffMultipler = 0.25f;
    float afLow[2] = {0.0f, 0.0f}, afHigh[2] = {0.0f, 0.0f};
    VnRandom::GetInstance().Seed(1); // the walk the same whatever ran before
    for (int i = 0; i < 1000; ++i) {
        const float afBefore[2] = {pForce->m_fRandomForceOffset, pForce->m_fRandomFalloffOffset};
        pForce->Update();
        const float afNow[2] = {pForce->m_fRandomForceOffset, pForce->m_fRandomFalloffOffset};
        for (int k = 0; k < 2; ++k) {
            ASSERT_LE(std::fabs(afNow[k] - afBefore[k]), 0.25f) << "offset " << k;
            ASSERT_GE(afNow[k], -1.0f);
            ASSERT_LE(afNow[k], 1.0f);
            afLow[k] = std::min(afLow[k], afNow[k]);
            afHigh[k] = std::max(afHigh[k], afNow[k]);
        }
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(afLow[k], -0.25f) << "offset " << k;
        EXPECT_GT(afHigh[k], 0.25f) << "offset " << k;
    }
    // Each step follows its draw: the force's (the first) and the falloff's (the second) go down for a draw in the
    // lower half of the generator's range and up for one in the upper half.
    int aiDown[2] = {0, 0};
    for (uint32_t uiSeed = 1; uiSeed <= 8; ++uiSeed) {
        VnRandom::GetInstance().Seed(uiSeed);
        const bool abLower[2] = {VnRandom::GetInstance().NextUInt32() < 0x80000000u,
                                 VnRandom::GetInstance().NextUInt32() < 0x80000000u};
        VnRandom::GetInstance().Seed(uiSeed);
        pForce->m_fRandomForceOffset = pForce->m_fRandomFalloffOffset = 0.0f;
        pForce->Update();
        const float afNow[2] = {pForce->m_fRandomForceOffset, pForce->m_fRandomFalloffOffset};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(afNow[k] < 0.0f, abLower[k]) << "seed " << uiSeed << " offset " << k << ": " << afNow[k];
            aiDown[k] += abLower[k] ? 1 : 0;
        }
    }
    for (int n : aiDown) { // both ways seen
        EXPECT_GT(n, 0);
        EXPECT_LT(n, 8);
    }
    pDef->m_uiRandomise = 0;
    pForce->Update();
    EXPECT_EQ(pForce->m_fRandomForceOffset, 0.0f);
    EXPECT_EQ(pForce->m_fRandomFalloffOffset, 0.0f);
}

// A force's group: the instance's override when it is not -1 (0 included),
// else the definition's.
TEST_F(ParticleForceTest, TheGroupOverrideWinsUnlessItIsMinusOne)
{
    VnDefParticleForcePointNode* pDef = nullptr;
    auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
    pDef->m_uiGlobalAffectorGroupId = 3;
    const uint32_t auiOverride[3] = {0xFFFFFFFFu, 0u, 5u};
    const uint32_t auiExpected[3] = {3u, 0u, 5u};
    for (int i = 0; i < 3; ++i) {
        pForce->m_uiGlobalAffectorGroupIdOverride = auiOverride[i];
        EXPECT_EQ(pForce->GetGroupId(), auiExpected[i]) << auiOverride[i];
    }
}

// The two walks keep their own bounds: the falloff's 0 .. 0.5 while the
// force's runs over -1 .. 1.
TEST_F(ParticleForceTest, TheForceAndFalloffWalksKeepTheirOwnBounds)
{
    VnDefParticleForcePointNode* pDef = nullptr;
    auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
    pDef->m_uiRandomise = 1;
    pDef->m_fRandomiseForceMin = -1.0f;
    pDef->m_fRandomiseForceMax = 1.0f;
    pDef->m_fRandomiseFalloffMin = 0.0f;
    pDef->m_fRandomiseFalloffMax = 0.5f;
    pDef->m_fRandomiseForceMultipler = pDef->m_fRandomiseFalloffMultipler = 0.25f;
    float fForceLow = 0.0f, fFalloffLow = 0.5f, fFalloffHigh = 0.0f;
    VnRandom::GetInstance().Seed(1); // the walk the same whatever ran before
    for (int i = 0; i < 1000; ++i) {
        pForce->Update();
        fForceLow = std::min(fForceLow, pForce->m_fRandomForceOffset);
        fFalloffLow = std::min(fFalloffLow, pForce->m_fRandomFalloffOffset);
        fFalloffHigh = std::max(fFalloffHigh, pForce->m_fRandomFalloffOffset);
    }
    EXPECT_LT(fForceLow, -0.25f);
    EXPECT_EQ(fFalloffLow, 0.0f);
    EXPECT_EQ(fFalloffHigh, 0.5f);
}

// The directions not met above: the twist turns about the node's z axis
// ((p - P) x Z made unit); the bidirectional force pushes each side away and
// nothing in its plane; the cone pushes fully within its angle; the funnel
// only pushes inside its inner radius and only pulls beyond its outer one, blending the two in between.
TEST_F(ParticleForceTest, TwistBothSidesAndTheEdgesOfConeAndFunnel)
{
    m_frames.m_fDelta = 1.0f;
    const auto push = [](VnSgParticleForceBase* pForce, float x, float y, float z) {
        VnBasicParticle p = At(x, y, z);
        pForce->ApplyToParticle(p, 0.0f);
        return p.m_vVelocity;
    };
    const auto expectNear = [](const VnVector4& got, float x, float y, float z, const char* pcWhat) {
        EXPECT_NEAR(got.x, x, 1e-5f) << pcWhat;
        EXPECT_NEAR(got.y, y, 1e-5f) << pcWhat;
        EXPECT_NEAR(got.z, z, 1e-5f) << pcWhat;
    };
    {
        VnDefParticleForceTwistNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceTwistNode, VnSgParticleForceTwistNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        pDef->m_fForce = 2.0f;
        expectNear(push(pForce, 1, 0, 0), 0, -2, 0, "twist at +x");
        expectNear(push(pForce, 0, 3, 5), 2, 0, 0, "twist at +y, above");
    }
    {
        VnDefParticleForceBidirectionalNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceBidirectionalNode, VnSgParticleForceBidirectionalNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        expectNear(push(pForce, 1, 0, 2), 0, 0, 1, "bidirectional above");
        expectNear(push(pForce, 1, 0, 0), 0, 0, 0, "bidirectional in its plane");
    }
    {
        VnDefParticleForceConeNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceConeNode, VnSgParticleForceConeNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        const float a = 40.0f * 0.017453292f; // within 45 degrees: all of it, along the way out
        expectNear(push(pForce, 2 * std::sin(a), 0, 2 * std::cos(a)), std::sin(a), 0, std::cos(a), "cone within");
    }
    {
        VnDefParticleForceFunnelNode* pDef = nullptr;
        auto* pForce = Force<VnDefParticleForceFunnelNode, VnSgParticleForceFunnelNode>(pDef);
        pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        expectNear(push(pForce, 0.5f, 0, 0), 0, 0, 1, "funnel inside its inner radius");
        expectNear(push(pForce, 0, 4, 0), 0, -1, 0, "funnel beyond its outer radius");
        // A quarter of the way from 1 to 3: 0.75 of the push, 0.25 of the pull, (-0.25, 0, 0.75) made unit.
        expectNear(push(pForce, 1.5f, 0, 0), -0.3162278f, 0, 0.9486833f, "funnel a quarter of the way out");
        expectNear(push(pForce, 1, 0, 0), 0, 0, 1, "funnel exactly on its inner radius");
        expectNear(push(pForce, 3, 0, 0), -1, 0, 0, "funnel exactly on its outer radius");
        // A hard edge (both radii 2): a particle exactly on it is still inside and only pushed.
        pDef->m_fInnerRadius = 2.0f;
        pDef->m_fOuterRadius = 2.0f;
        expectNear(push(pForce, 2, 0, 0), 0, 0, 1, "funnel exactly on its hard edge");
        expectNear(push(pForce, 2.5f, 0, 0), -1, 0, 0, "funnel past its hard edge");
    }
}

// Each particle's force scale weighs every push, on the one-at-a-time path
// (twist, cone) as on the others (point): half the scale, half the push.
TEST_F(ParticleForceTest, APushIsWeighedByTheParticlesForceScale)
{
    m_frames.m_fDelta = 1.0f;
    VnDefParticleForceTwistNode* pTwistDef = nullptr;
    auto* pTwist = Force<VnDefParticleForceTwistNode, VnSgParticleForceTwistNode>(pTwistDef);
    VnDefParticleForceConeNode* pConeDef = nullptr;
    auto* pCone = Force<VnDefParticleForceConeNode, VnSgParticleForceConeNode>(pConeDef);
    VnDefParticleForcePointNode* pPointDef = nullptr;
    auto* pPoint = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pPointDef);
    const struct
    {
        const char* pcWhat;
        VnSgParticleForceBase* pForce;
        VnDefParticleForceBase* pDef;
        VnVector4 at, push; // the push at force scale 1
    } aCases[] = {
        {"twist", pTwist, pTwistDef, {1, 0, 0, 0}, {0, -2, 0, 0}},
        {"cone", pCone, pConeDef, {0, 0, 3, 0}, {0, 0, 2, 0}},
        {"point", pPoint, pPointDef, {0, 3, 0, 0}, {0, 2, 0, 0}},
    };
    for (const auto& c : aCases) {
        c.pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
        c.pDef->m_fForce = 2.0f;
        for (const float fScale : {1.0f, 0.5f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << c.pcWhat << " at force scale " << fScale);
            VnBasicParticle p = At(c.at.x, c.at.y, c.at.z);
            p.m_fForceScale = fScale;
            c.pForce->ApplyToParticle(p, 0.0f);
            EXPECT_NEAR(p.m_vVelocity.x, c.push.x * fScale, 1e-5f);
            EXPECT_NEAR(p.m_vVelocity.y, c.push.y * fScale, 1e-5f);
            EXPECT_NEAR(p.m_vVelocity.z, c.push.z * fScale, 1e-5f);
        }
    }
}

// The gravity falloff turned inside out: 1 less the inverse square, so none
// at 1 and three quarters at 2.
TEST_F(ParticleForceTest, AnInverseGravityFalloffGrowsWithTheDistance)
{
    VnDefParticleForcePointNode* pDef = nullptr;
    auto* pForce = Force<VnDefParticleForcePointNode, VnSgParticleForcePointNode>(pDef);
    pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_GRAVITY;
    pDef->m_uiInverseFalloff = 1;
    const VnMatrix44 m = VnMatrix44::MakeIdentity();
    EXPECT_FLOAT_EQ(pForce->ComputeForceMagnitude(At(0.5f, 0, 0), m), 0.0f);
    EXPECT_FLOAT_EQ(pForce->ComputeForceMagnitude(At(1.0f, 0, 0), m), 0.0f);
    EXPECT_FLOAT_EQ(pForce->ComputeForceMagnitude(At(2.0f, 0, 0), m), 0.75f);
    EXPECT_FLOAT_EQ(pForce->ComputeForceMagnitude(At(4.0f, 0, 0), m), 0.9375f);
}

// A pull everywhere weighs each record's force scale on the system's pass, in batches and one at a time alike:
// records drawn with a force multiplier of 0.5 gain half the pull, 9.8 x 0.5 x 0.1 s = 0.49 downwards a frame.
TEST_F(ParticlesTest, APullEverywhereIsWeighedByEachRecordsForceScaleOnTheSystemsPass)
{
    auto* pNodeDef = LongLived<VnDefBasicParticleNode>("P");
    pNodeDef->m_fAffectorForceMultiplierMin = pNodeDef->m_fAffectorForceMultiplierMax = 0.5f;
    pNodeDef->m_fAccMin = pNodeDef->m_fAccMax = 0.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pNodeDef});
    AddPull(pSystem);
    // Nineteen records: a batch of sixteen in four lanes of four, and three after it one at a time.
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(19);
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 19u);
    std::vector<float> before;
    for (uint32_t i = 0; i < 19; ++i)
        before.push_back(static_cast<const VnBasicParticle*>(r->GetParticle(i))->m_vVelocity.y);
    m_frames.m_fDelta = 0.1f;
    pSystem->Update();
    ASSERT_EQ(r->GetParticleCount(), 19u);
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_NEAR(static_cast<const VnBasicParticle*>(r->GetParticle(i))->m_vVelocity.y, before[i] - 0.49f, 1e-5f)
            << i;
}
