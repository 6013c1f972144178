// The tracer kinds' V modes: 0 samples the body at the middle, any other
// runs V along it.
#include "tests/particles/classic/test_particles_fixture.h"

// A V mode other than 0 and 1 runs V as mode 1: a 2D tracer in mode 7 samples 1, 0.5, 0.4375, 0.375, 0.3125, 0.25,
// 0.0625, 0 from head to tail.
TEST_F(ParticlesTest, TwoDimensionalTracersRunVInAnyModeButZero)
{
    const float afExpected[8] = {1.0f, 0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.0625f, 0.0f};
    auto* pDef = LongLived<VnDef2DTracerParticleNode>("Ribbon");
    pDef->m_uiTracerUvMode = 7;
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    std::vector<Vertex> v;
    ASSERT_NO_FATAL_FAILURE(DrawOneFlatTracer(pSystem, true, v));
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(v[4 * k].v, afExpected[k]) << "segment " << k;
        EXPECT_EQ(v[4 * k + 2].v, afExpected[k + 1]) << "segment " << k;
    }
}
