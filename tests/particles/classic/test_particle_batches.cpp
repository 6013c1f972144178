// The Basic pass takes the alive records of a node that meet affectors in
// batches: every record must still meet its steps in the same order as one
// record at a time, and the collisions' random draws must come in record order.
#include <cstring>
#include <vector>

#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleUpdate.h"
#include "tests/particles/classic/test_particles_fixture.h"

namespace
{
// The pool's pass one record at a time: a dead record is swapped with the
// last (which takes its index) and the record moved in waits for the next frame.
void OneAtATime(std::vector<VnBasicParticle>& records, VnSgParticleSystemNode* pSystem,
                const VnSgBasicParticleNode& node, const VnDefBasicParticleNode& def, float dt)
{
    pSystem->m_AffectorPlan.Prepare(pSystem);
    VnParticleUpdate::BasicNodeStep step;
    step.Prepare(node, def, pSystem, dt);
    for (size_t i = 0; i < records.size(); ++i) {
        VnBasicParticle& p = records[i];
        if (p.GetState() == VN_PARTICLE_ALIVE) {
            VnParticleUpdate::BasicAlive(p, step);
        } else if (p.GetState() == VN_PARTICLE_DYING) {
            VnParticleUpdate::BasicDying(p, step);
        } else if (p.GetState() == VN_PARTICLE_DEAD) {
            std::swap(records[i], records.back());
            records.pop_back();
            if (i < records.size()) records[i].SetIndex(static_cast<uint32_t>(i));
        }
    }
}
} // namespace

TEST_F(ParticlesTest, RecordsTakenInBatchesMeetTheirStepsAsOneAtATime)
{
    // 40 records (two batches of 16 and one of 8), falling onto a bouncing
    // floor with a random spread, pushed by a downward pull and a point force;
    // lives and dying times differ, so dying and dead records fall between
    // the batches as the frames go by.
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_vPosMin = VnVector4{-1.0f, 0.2f, -1.0f, 0.0f};
    pEmitterDef->m_vPosMax = VnVector4{1.0f, 1.5f, 1.0f, 0.0f};
    pEmitterDef->m_vDirMin = VnVector4{-0.5f, -1.0f, -0.5f, 0.0f};
    pEmitterDef->m_vDirMax = VnVector4{0.5f, 0.2f, 0.5f, 0.0f};
    pEmitterDef->m_fVelMin = 1.0f;
    pEmitterDef->m_fVelMax = 4.0f;
    auto* pNodeDef = Def<VnDefBasicParticleNode>("P");
    pNodeDef->m_fMinLife = 0.3f;
    pNodeDef->m_fMaxLife = 1.2f;
    pNodeDef->m_fMinDeath = 0.0f;
    pNodeDef->m_fMaxDeath = 0.5f;
    pNodeDef->m_fZRotMin = -1.0f;
    pNodeDef->m_fZrotMax = 1.0f;
    pNodeDef->m_fAccMin = -0.2f;
    pNodeDef->m_fAccMax = 0.1f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pNodeDef});
    auto* pFloorDef = Def<VnDefParticleCollPlaneNode>("Floor");
    pFloorDef->m_uiType = VN_PARTICLE_COLLISION_BOUNCE;
    pFloorDef->m_fBounceMult = 0.6f;
    pFloorDef->m_fBounceMultRandom = 0.3f;
    pFloorDef->m_fBounceReflectionRandomSpread = 0.4f;
    auto* pFloor = Instance<VnSgParticleCollBase>(pFloorDef, "Floor:0", pSystem);
    VnMatrix44 floor = VnMatrix44::MakeIdentity();
    floor.vRowY = VnVector4{0.0f, 0.0f, -1.0f, 0.0f};
    floor.vRowZ = VnVector4{0.0f, 1.0f, 0.0f, 0.0f};
    for (uint32_t b = 0; b < 2; ++b) pFloor->GetWorldMatrixForWrite(b) = floor;
    pFloor->Update();
    auto* pPullDef = Def<VnDefParticleForceDirectionalNode>("Pull");
    pPullDef->m_uiFalloffType = VN_PARTICLE_FALLOFF_INFINITE;
    pPullDef->m_fForce = 9.8f;
    auto* pPull = Instance<VnSgParticleForceDirectionalNode>(pPullDef, "Pull:0", pSystem);
    VnMatrix44 down = VnMatrix44::MakeIdentity();
    down.vRowZ = VnVector4{0.0f, -1.0f, 0.0f, 0.0f};
    for (uint32_t b = 0; b < 2; ++b) pPull->GetWorldMatrixForWrite(b) = down;
    auto* pPushDef = Def<VnDefParticleForcePointNode>("Push");
    pPushDef->m_fFalloffDistance = 1.5f;
    pPushDef->m_fForce = 3.0f;
    Instance<VnSgParticleForcePointNode>(pPushDef, "Push:0", pSystem);
    ASSERT_EQ(pSystem->m_SystemForces.GetCount(), 2u);
    ASSERT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);

    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(40);
    m_frames.m_fDelta = 0.05f;
    ParticleKindRenderer* pRenderer = pSystem->GetRenderer(VN_PARTICLE_KIND_BASIC);
    ASSERT_EQ(pRenderer->GetParticleCount(), 40u);
    std::vector<VnBasicParticle> records;
    for (uint32_t i = 0; i < 40; ++i) records.push_back(*static_cast<VnBasicParticle*>(pRenderer->GetParticle(i)));

    constexpr int kFrames = 30;
    VnCrtSrand(5);
    for (int f = 0; f < kFrames; ++f) pSystem->Update();
    VnCrtSrand(5);
    const auto& node = *static_cast<const VnSgBasicParticleNode*>(m_nodes[0]);
    for (int f = 0; f < kFrames; ++f) OneAtATime(records, pSystem, node, *pNodeDef, 0.05f);

    // The run met every case: bounces, dying and removed records.
    ASSERT_LT(records.size(), 40u);
    bool bDying = false, bBounced = false;
    for (const VnBasicParticle& p : records) {
        bDying = bDying || p.GetState() == VN_PARTICLE_DYING;
        bBounced = bBounced || p.m_vVelocity.y > 0.0f;
    }
    EXPECT_TRUE(bBounced);
    EXPECT_TRUE(bDying);
    ASSERT_EQ(pRenderer->GetParticleCount(), records.size());
    for (uint32_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(std::memcmp(pRenderer->GetParticle(i), &records[i], sizeof(VnBasicParticle)), 0) << "record " << i;
}
