// An orientated particle's turning keeps its orientation a rotation, and the
// tracer kinds' V modes: 0 samples the body at the middle, any other runs V
// along it.
#include <cmath>

#include "tests/particles/classic/test_particles_fixture.h"

// A start axis not of length 1 gives an orientation that is not a rotation:
// about (0, 0, 2) by 90 degrees, (0, 0, 2 sin 45, cos 45) = (0, 0, 1.41421, 0.70711), of length sqrt 2.5. The first
// update (turning rate 0: the step is the identity) leaves it normalised: (0, 0, 2, 1) / sqrt 5 = (0, 0, 0.894427,
// 0.447214), and its quad keeps the particle's size.
TEST_F(ParticlesTest, AnOrientatedParticleIsNormalisedAsItTurns)
{
    auto* pDef = LongLived<VnDefOrientatedParticleNode>("Leaves");
    pDef->m_vStartOriAxisAngMin = pDef->m_vStartOriAxisAngMax = VnVector4{0.0f, 0.0f, 2.0f, 90.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    auto* p =
        static_cast<VnOrientatedParticle*>(pSystem->GetRenderer(VnSgOrientatedParticleNode::kKind)->GetParticle(0));
    ASSERT_NEAR(p->m_qOrientation.z, 1.4142136f, 1e-6f);
    ASSERT_NEAR(p->m_qOrientation.w, 0.7071068f, 1e-6f);
    m_frames.m_fDelta = 0.1f;
    pSystem->Update();
    EXPECT_EQ(p->m_qOrientation.x, 0.0f);
    EXPECT_EQ(p->m_qOrientation.y, 0.0f);
    EXPECT_NEAR(p->m_qOrientation.z, 0.8944272f, 1e-6f);
    EXPECT_NEAR(p->m_qOrientation.w, 0.4472136f, 1e-6f);
    // The quad's corner -R' - U' lies sqrt 2 from its centre (unit half sizes), not scaled by 2.5.
    pSystem->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    const auto& v0 = batches[0].vertices[0].p;
    EXPECT_NEAR(std::sqrt(v0.x * v0.x + v0.y * v0.y), std::sqrt(2.0f), 1e-5f);
}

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
