// A point falloff whose random offset cancels its distance: a falloff of no
// length reaches nothing, on every path a force takes to a record.
#include <cmath>

#include "particles/classic/VnParticleForces.h"
#include "tests/particles/classic/test_particles_fixture.h"

// Falloff distance 1 with a random falloff offset of -1 (the walk clamped at its lower bound -1): the falloff is
// scaled by 1 x (1 - 1) = 0. Every record, at the node, inside the old range or at its edge, gets no push at all.
TEST_F(ParticlesTest, APointFalloffCancelledByItsRandomOffsetPushesNothing)
{
    auto* pDef = Def<VnDefParticleForcePointNode>("Force");
    pDef->m_fForce = 2.0f;
    pDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_POINT;
    pDef->m_uiFalloffPower = 1;
    pDef->m_fFalloffDistance = 1.0f;
    pDef->m_uiRandomise = 1;
    pDef->m_fRandomiseFalloffMin = pDef->m_fRandomiseFalloffMax = -1.0f;
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("P")});
    auto* pForce = Instance<VnSgParticleForcePointNode>(pDef, "Force:0", pSystem);
    pForce->Update(); // the walk lands on its bound
    ASSERT_EQ(pForce->m_fRandomFalloffOffset, -1.0f);
    m_frames.m_fDelta = 0.5f;
    const VnMatrix44 m = VnMatrix44::MakeIdentity();
    for (const float x : {0.0f, 0.5f, 1.0f}) {
        EXPECT_EQ(pForce->ComputeForceMagnitude(At(x, 0.0f, 0.0f), m), 0.0f) << "at " << x;
        VnBasicParticle p = At(x, 0.0f, 0.0f);
        pForce->ApplyToParticle(p, 0.0f);
        EXPECT_EQ(p.m_vVelocity.x, 0.0f) << "at " << x;
        EXPECT_EQ(p.m_vVelocity.y, 0.0f) << "at " << x;
        EXPECT_EQ(p.m_vVelocity.z, 0.0f) << "at " << x;
    }
    // Eight records at the node, updated by the system four at a time, stay still and where they are.
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(8);
    m_frames.m_fDelta = 0.5f;
    pSystem->Update();
    const ParticleKindRenderer* pRenderer = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(pRenderer->GetParticleCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        const auto* q = static_cast<const VnBasicParticle*>(pRenderer->GetParticle(i));
        EXPECT_EQ(q->m_vVelocity.LengthSq3(), 0.0f) << "record " << i;
        EXPECT_EQ(q->m_vPosition.LengthSq3(), 0.0f) << "record " << i;
    }
}
