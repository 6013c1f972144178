// The classic particles' records: the pool's growth and removal, its index limit, instance limits, and
// what a cleaned-up, moved or dismantled node, emitter or system takes with it.
#include "tests/particles/classic/particle_life_fixture.h"

TEST_F(ParticlesTest, PoolGrowsByItsStepAndKeepsRecordsInPlace)
{
    // From empty with step 16: 16 (step 16 / 2 + 1 = 9), 25 (step 13), 38 (step 20).
    VnParticlePool<VnParticle> pool;
    const uint32_t auiCapacity[] = {16, 25, 38};
    const uint32_t auiStep[] = {9, 13, 20};
    std::vector<VnParticle*> records;
    for (int g = 0; g < 3; ++g) {
        while (pool.GetCount() < pool.GetCapacity() || pool.GetCount() == 0) {
            VnParticle* p = pool.Allocate();
            p->m_fAge = static_cast<float>(records.size());
            records.push_back(p);
            if (pool.GetCount() == pool.GetCapacity()) break;
        }
        EXPECT_EQ(pool.GetCapacity(), auiCapacity[g]);
        EXPECT_EQ(pool.GetGrowStep(), auiStep[g]);
        VnParticle* pNext = pool.Allocate();
        ASSERT_NE(pNext, nullptr);
        pNext->m_fAge = static_cast<float>(records.size());
        records.push_back(pNext);
    }
    // Every record kept its contents and its table position through the growths.
    for (uint32_t i = 0; i < pool.GetCount(); ++i) {
        EXPECT_EQ(pool.GetAt(i)->m_fAge, static_cast<float>(i));
        EXPECT_EQ(pool.GetAt(i)->GetIndex(), i);
    }
}

TEST_F(ParticlesTest, PoolRemovalSwapsTheLastIntoTheHole)
{
    VnParticlePool<VnParticle> pool;
    for (int i = 0; i < 5; ++i) pool.Allocate()->m_fAge = static_cast<float>(i);
    pool.Remove(1);
    ASSERT_EQ(pool.GetCount(), 4u);
    EXPECT_EQ(pool.GetAt(1)->m_fAge, 4.0f);
    EXPECT_EQ(pool.GetAt(1)->GetIndex(), 1u);
    pool.Remove(3); // the last: only the count changes
    ASSERT_EQ(pool.GetCount(), 3u);
    EXPECT_EQ(pool.GetAt(0)->m_fAge, 0.0f);
    EXPECT_EQ(pool.GetAt(1)->m_fAge, 4.0f);
    EXPECT_EQ(pool.GetAt(2)->m_fAge, 2.0f);
}

TEST_F(ParticlesTest, PoolStopsAtItsIndexLimitWithoutLeakingTheBudget)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    auto* pNode = static_cast<VnSgStaticParticleNode*>(m_nodes[0]);
    for (uint32_t i = 0; i < VN_PARTICLE_POOL_LIMIT; ++i) ASSERT_EQ(pNode->SpawnParticle(m_pEmitter), 1) << i;
    EXPECT_EQ(pNode->SpawnParticle(m_pEmitter), 0);
    EXPECT_EQ(pSystem->CountParticles(), VN_PARTICLE_POOL_LIMIT);
    EXPECT_EQ(pNode->m_iLiveCount, static_cast<int32_t>(VN_PARTICLE_POOL_LIMIT));
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
    EXPECT_EQ(r->GetParticle(VN_PARTICLE_POOL_LIMIT - 1)->GetIndex(), VN_PARTICLE_POOL_LIMIT - 1);
}

TEST_F(ParticlesTest, InstanceLimitsRefuseTheSpawnPastThem)
{
    struct Case
    {
        int32_t iOverride;
        int iAccepted;
    };
    for (const Case c : {Case{-1, 5}, Case{2, 2}}) {
        auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
        pDef->m_iMaxInstancesDefault = 5;
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_nodes[0]->m_iMaxInstancesOverride = c.iOverride;
        for (int i = 0; i < c.iAccepted; ++i) EXPECT_EQ(m_nodes[0]->SpawnParticle(m_pEmitter), 1);
        EXPECT_EQ(m_nodes[0]->SpawnParticle(m_pEmitter), 0) << "override " << c.iOverride;
        // A disabled node spawns nothing at all.
        m_nodes[0]->m_iLiveCount = 0;
        m_nodes[0]->ClearBaseFlagBits(VN_BF_ENABLED);
        EXPECT_EQ(m_nodes[0]->SpawnParticle(m_pEmitter), 0);
    }
}

TEST_F(ParticlesTest, ANodeCleanedUpTakesItsRecordsWithIt)
{
    auto* pA = LongLived<VnDefStaticParticleNode>("A");
    auto* pB = LongLived<VnDefStaticParticleNode>("B");
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pA, pB});
    m_pEmitter->EmitParticles(6); // A, B, A, B, A, B
    ASSERT_EQ(pSystem->CountParticles(), 6u);
    VnTNodeRef<VnSgParticleNodeBase> keep(m_nodes[0]);
    m_nodes[0]->Cleanup();
    const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r->GetParticle(i)->m_pNode, m_nodes[1]);
        EXPECT_EQ(r->GetParticle(i)->GetIndex(), i);
    }
    EXPECT_EQ(m_pEmitter->m_Targets.GetCount(), 1);
    // The emitter goes on with the node that is left.
    m_pEmitter->EmitParticles(2);
    EXPECT_EQ(pSystem->CountParticles(), 5u);
}

// An emitter cleaned up takes its nodes' records out of the system, lets its
// nodes forget it and leaves the system's list; the system spawns no more.
TEST_F(ParticlesTest, AnEmitterCleanedUpTakesItsNodesRecordsAndLeavesItsSystem)
{
    auto* pA = LongLived<VnDefStaticParticleNode>("A");
    auto* pB = LongLived<VnDefBasicParticleNode>("B");
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_fSpawnRatePps = 10.0f; // one a frame of 0.1 s
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pA, pB});
    m_pEmitter->EmitParticles(4); // A, B, A, B
    ASSERT_EQ(pSystem->CountParticles(), 4u);
    VnTNodeRef<VnSgParticleEmitterNode> keep(m_pEmitter);
    m_pEmitter->Cleanup();
    EXPECT_EQ(pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticleCount(), 0u);
    EXPECT_EQ(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticleCount(), 0u);
    EXPECT_EQ(m_pEmitter->m_Targets.GetCount(), 0);
    EXPECT_EQ(m_nodes[0]->m_pEmitter, nullptr);
    EXPECT_EQ(m_nodes[1]->m_pEmitter, nullptr);
    EXPECT_EQ(pSystem->m_Emitters.GetCount(), 0u);
    EXPECT_EQ(m_pEmitter->m_pOwnerSystem, nullptr);
    pSystem->Simulate(1.0f, 0.25f);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
}

// An emitter moved under another system leaves the first one's list and joins
// the second's, once; the second system's passes now run it.
TEST_F(ParticlesTest, AnEmitterMovedUnderAnotherSystemLeavesTheFirstsList)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_fSpawnRatePps = 4.0f; // one a pass of 0.25 s
    VnSgParticleSystemNode* pFirst = MakeSystem(pEmitterDef, {LongLived<VnDefStaticParticleNode>("A")});
    auto* pSecondDef = Def<VnDefParticleSystemNode>("Second");
    VnSgParticleSystemNode* pSecond = Instance<VnSgParticleSystemNode>(pSecondDef, "Second:0", nullptr);
    pSecond->Trigger();
    ASSERT_EQ(pFirst->m_Emitters.GetCount(), 1u);
    ASSERT_EQ(pSecond->m_Emitters.GetCount(), 0u);
    m_pEmitter->SetParent(pSecond);
    EXPECT_EQ(m_pEmitter->m_pOwnerSystem, pSecond);
    EXPECT_EQ(pFirst->m_Emitters.GetCount(), 0u);
    ASSERT_EQ(pSecond->m_Emitters.GetCount(), 1u);
    EXPECT_EQ(pSecond->m_Emitters[0], m_pEmitter);
    // Moved again under the same system: still listed once.
    m_pEmitter->SetParent(pSecond);
    EXPECT_EQ(pSecond->m_Emitters.GetCount(), 1u);
    // Four passes of 0.25 s: the first system runs no emitter, the second four spawns.
    pFirst->Simulate(1.0f, 0.25f);
    EXPECT_EQ(pFirst->CountParticles() + pSecond->CountParticles(), 0u);
    pSecond->Simulate(1.0f, 0.25f);
    EXPECT_EQ(pFirst->CountParticles() + pSecond->CountParticles(), 4u);
}

TEST_F(ParticlesTest, ASystemTakenApartWithoutACleanUpGoesWithItsLastOutsideCount)
{
    // The emitter holds its particle nodes and each node holds the emitter as the parent it resets to: a system
    // unlinked with its tree and let go goes whole, its emitter and nodes with it. The ways the program takes a
    // tree apart without cleaning its instances: unlinked and detached (a node file's or a definition's clean-up,
    // a read refused for memory), unlinked only (a follow-spline dropping what it carried), and through its
    // definition's clean-up.
    enum How
    {
        DETACHED,
        NOT_DETACHED,
        DEFINITION_CLEANED
    };
    for (const How how : {DETACHED, NOT_DETACHED, DEFINITION_CLEANED}) {
        SCOPED_TRACE(how);
        auto* pA = LongLived<VnDefStaticParticleNode>("A");
        auto* pB = LongLived<VnDefStaticParticleNode>("B");
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pA, pB});
        m_pEmitter->EmitParticles(4);
        ASSERT_EQ(pSystem->CountParticles(), 4u);
        VnTNodeRef<VnSgNode> system = std::move(m_roots.back());
        m_roots.pop_back();
        if (how == DEFINITION_CLEANED)
            m_pSystemDef->Cleanup();
        else
            system->Unlink(1, how == DETACHED ? 1 : 0);
        system = nullptr;
        m_app->GetDeleteQueue()->Flush(-1);
        EXPECT_EQ(m_pSystemDef->GetInstanceCount(), 0u);
        EXPECT_EQ(pEmitterDef->GetInstanceCount(), 0u);
        EXPECT_EQ(pA->GetInstanceCount(), 0u);
        EXPECT_EQ(pB->GetInstanceCount(), 0u);
        EXPECT_EQ(m_pManager->GetFirstSgNode(), nullptr);
    }
}
