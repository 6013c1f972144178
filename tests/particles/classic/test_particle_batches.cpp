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
// Record i through its node's step: alive, dying, or dead and swapped with the last (which takes its index).
void StepRecord(std::vector<VnBasicParticle>& records, size_t i, VnParticleUpdate::BasicNodeStep& step)
{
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

// The pool's pass one record at a time: a dead record is swapped with the
// last (which takes its index) and the record moved in waits for the next frame.
void OneAtATime(std::vector<VnBasicParticle>& records, VnSgParticleSystemNode* pSystem,
                const VnSgBasicParticleNode& node, const VnDefBasicParticleNode& def, float dt)
{
    pSystem->m_AffectorPlan.Prepare(pSystem);
    VnParticleUpdate::BasicNodeStep step;
    step.Prepare(node, def, pSystem, dt);
    for (size_t i = 0; i < records.size(); ++i) StepRecord(records, i, step);
}

// The same for records of several Basic nodes: each record meets the steps
// of its own node, the step worked out again when the node changes.
void OneAtATimeByNode(std::vector<VnBasicParticle>& records, VnSgParticleSystemNode* pSystem, float dt)
{
    pSystem->m_AffectorPlan.Prepare(pSystem);
    VnParticleUpdate::BasicNodeStep step;
    for (size_t i = 0; i < records.size(); ++i) {
        VnBasicParticle& p = records[i];
        const auto* pNode = static_cast<const VnSgBasicParticleNode*>(p.m_pNode);
        if (p.GetState() != VN_PARTICLE_DEAD && pNode != step.pNode)
            step.Prepare(*pNode, *pNode->GetBasicDefinition(), pSystem, dt);
        StepRecord(records, i, step);
    }
}
} // namespace

TEST_F(ParticlesTest, RecordsTakenInBatchesMeetTheirStepsAsOneAtATime)
{
    // 40 records (two batches of 16 and one of 8), falling onto a bouncing
    // floor with a random spread, pushed by a downward pull and a point force;
    // lives and dying times differ, so dying and dead records fall between
    // the batches as the frames go by.
    // With the point force's falloff squared the lanes do not answer it, and the
    // batches take the records one by one through the same steps.
    for (const uint32_t uiPower : {1u, 2u}) {
        SCOPED_TRACE(uiPower);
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
        AddFloorPullAndPush(pSystem, false, &uiPower);
        ASSERT_EQ(pSystem->m_SystemForces.GetCount(), 2u);
        ASSERT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);

        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(40);
        m_frames.m_fDelta = 0.05f;
        ParticleKindRenderer* pRenderer = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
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
            EXPECT_EQ(std::memcmp(pRenderer->GetParticle(i), &records[i], sizeof(VnBasicParticle)), 0)
                << "record " << i;
    }
}

TEST_F(ParticlesTest, RecordsTakenFourInLanesMeetEveryCaseAsOneAtATime)
{
    // Nineteen records of one node (one batch of 16 taken as four groups of
    // four lanes, three after it one at a time) placed by hand at each case
    // the lanes answer: a floor at y = 0 of the "Bounce" response, a downward
    // pull that skips resting records, and a point force of reach 1.5 at the origin.
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    auto* pNodeDef = Def<VnDefBasicParticleNode>("P");
    pNodeDef->m_fMinLife = pNodeDef->m_fMaxLife = -1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pNodeDef});
    AddFloorPullAndPush(pSystem, true, nullptr);

    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(19);
    ParticleKindRenderer* pRenderer = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(pRenderer->GetParticleCount(), 19u);
    struct Case
    {
        VnVector4 vPosition, vVelocity;
        float fSpin, fSpinRate, fVelocityRate;
        int32_t bResting;
    };
    const Case cases[] = {
        {{0.5f, 1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 0.2f, 0.0f, 0},    // rising, pushed
        {{0.2f, 0.05f, 0.0f, 0.0f}, {0.0f, -3.0f, 0.0f, 0.0f}, 0.0f, 0.5f, 0.0f, 0},  // meets the floor: bounces
        {{3.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0},    // past the push's reach
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0},    // on the point and the floor
        {{1.0f, -0.5f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0},  // behind the floor: comes to rest
        {{1.0f, -0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 1},   // resting: the pull skips it
        {{-2.0f, 2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, -6.2f, 1.0f, 0.0f, 0},  // spin past a turn: wraps
        {{-2.0f, 2.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f}, 1.0f, 0.0f, -0.5f, 0},  // no spin, slowing
        {{0.3f, 0.01f, 0.3f, 0.0f}, {0.2f, -0.4f, 0.1f, 0.0f}, 2.0f, -0.7f, 0.3f, 0}, // meets the floor
        {{-0.4f, 0.6f, 0.2f, 0.0f}, {-1.0f, 0.5f, 2.0f, 0.0f}, -1.0f, 0.3f, 0.1f, 0}, // pushed
        {{0.0f, 4.0f, 0.0f, 0.0f}, {0.0f, -80.0f, 0.0f, 0.0f}, 0.5f, 0.0f, 0.0f, 0},  // crosses the floor fast
        {{0.7f, 0.0f, -0.7f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 1},   // resting on the floor
        {{5.0f, 0.2f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, 3.0f, 2.0f, 0.0f, 0},   // far, falling
        {{0.1f, 0.1f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, -2.0f, 0.0f, 0},   // near the point
        {{-0.5f, -0.1f, 0.5f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0},  // behind, rising out
        {{1.2f, 0.3f, -0.2f, 0.0f}, {0.3f, 0.3f, 0.3f, 0.0f}, -6.1f, 0.9f, -0.1f, 0}, // wraps
        {{0.0f, 0.5f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.0f, 0.0f}, 0.0f, 0.1f, 0.0f, 0},   // one at a time from here
        {{1.0f, -0.5f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, -6.2f, 1.0f, 0.0f, 0}, // behind the floor
        {{0.2f, 0.05f, 0.0f, 0.0f}, {0.0f, -3.0f, 0.0f, 0.0f}, 0.0f, 0.5f, 0.0f, 0},  // meets the floor
    };
    for (uint32_t i = 0; i < 19; ++i) {
        auto& p = *static_cast<VnBasicParticle*>(pRenderer->GetParticle(i));
        p.m_vPosition = cases[i].vPosition;
        p.m_vVelocity = cases[i].vVelocity;
        p.m_fSpin = cases[i].fSpin;
        p.m_fSpinRate = cases[i].fSpinRate;
        p.m_fVelocityRate = cases[i].fVelocityRate;
        p.m_bResting = cases[i].bResting;
        p.m_vScale = VnVector4{0.1f, 0.1f, 0.1f, 0.0f};
    }
    std::vector<VnBasicParticle> records;
    for (uint32_t i = 0; i < 19; ++i) records.push_back(*static_cast<VnBasicParticle*>(pRenderer->GetParticle(i)));

    const auto& node = *static_cast<const VnSgBasicParticleNode*>(m_nodes[0]);
    m_frames.m_fDelta = 0.05f;
    const auto frames = [&](int n) {
        VnCrtSrand(9);
        for (int f = 0; f < n; ++f) pSystem->Update();
        VnCrtSrand(9);
        for (int f = 0; f < n; ++f) OneAtATime(records, pSystem, node, *pNodeDef, 0.05f);
        ASSERT_EQ(pRenderer->GetParticleCount(), records.size());
        for (uint32_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(std::memcmp(pRenderer->GetParticle(i), &records[i], sizeof(VnBasicParticle)), 0)
                << "record " << i;
    };
    frames(1);
    const auto at = [&](uint32_t i) -> const VnBasicParticle& {
        return *static_cast<const VnBasicParticle*>(pRenderer->GetParticle(i));
    };
    // Behind the floor: its speed is taken and it rests where it was.
    EXPECT_EQ(at(4).m_bResting, 1);
    EXPECT_EQ(at(4).m_vVelocity.y, 0.0f);
    EXPECT_FLOAT_EQ(at(4).m_vPosition.y, -0.5f);
    // Resting and behind: the pull skips it; the push, 3 x (1 - 1.1180 / 1.5)
    // = 0.7639 a second for 0.05 s along (1, -0.5, 0) / 1.1180, does not.
    EXPECT_EQ(at(5).m_bResting, 1);
    EXPECT_NEAR(at(5).m_vVelocity.x, 0.0341641f, 1e-6f);
    EXPECT_NEAR(at(5).m_vVelocity.y, -0.0170820f, 1e-6f);
    // -6.2 - 0.05 x 2 pi = -6.5142, past a whole turn: + 2 pi = -0.2310;
    // -6.1 - 0.05 x 0.9 x 2 pi = -6.3827: -0.0996.
    EXPECT_NEAR(at(6).m_fSpin, -0.2309738f, 1e-5f);
    EXPECT_NEAR(at(15).m_fSpin, -0.0995578f, 1e-5f);
    // Met the floor: put 1 mm in front of it where it crossed (its speed of
    // the frame before, 0, leaves it there).
    EXPECT_NEAR(at(1).m_vPosition.y, 0.001f, 1e-6f);
    EXPECT_NEAR(at(10).m_vPosition.y, 0.001f, 1e-6f);
    frames(20);
}

TEST_F(ParticlesTest, RunsOfRecordsOfTwoNodesMeetEachTheirOwnNodesSteps)
{
    // 64 records of two nodes in runs (A, then B, then A with one B among
    // them), growing and turning by their own node's values, one killed and
    // two whose lives end on the way; with no affector and with a downward pull.
    for (const bool bPull : {false, true}) {
        SCOPED_TRACE(bPull ? "with a pull" : "without affectors");
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        auto* pDefA = Def<VnDefBasicParticleNode>("A");
        pDefA->m_fMinLife = pDefA->m_fMaxLife = -1.0f;
        pDefA->m_vAddScalePerSecond = VnVector4{0.5f, 0.25f, 1.0f, 0.0f};
        auto* pDefB = Def<VnDefBasicParticleNode>("B");
        pDefB->m_fMinLife = pDefB->m_fMaxLife = -1.0f;
        pDefB->m_vAddScalePerSecond = VnVector4{-0.2f, 0.1f, 0.0f, 0.0f};
        pDefB->m_uiRotateWithVelocity = 1;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDefA, pDefB});
        if (bPull) AddPull(pSystem);
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(64);
        ParticleKindRenderer* pRenderer = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
        ASSERT_EQ(pRenderer->GetParticleCount(), 64u);
        const size_t uiNodes = m_nodes.size();
        VnSgParticleNodeBase* pA = m_nodes[uiNodes - 2];
        VnSgParticleNodeBase* pB = m_nodes[uiNodes - 1];
        for (uint32_t i = 0; i < 64; ++i) {
            auto& p = *static_cast<VnBasicParticle*>(pRenderer->GetParticle(i));
            const float f = static_cast<float>(i);
            p.m_pNode = (i >= 24 && i < 48) || i == 52 ? pB : pA;
            p.m_fAge = 0.0f;
            p.m_fLife = i == 18 || i == 45 ? 0.12f : -1.0f;
            p.m_fDeathTime = 0.0f;
            p.m_vPosition = VnVector4{0.1f * f, 1.0f, -0.1f * f, 0.0f};
            p.m_vVelocity = VnVector4{0.5f, 0.02f * f, -0.3f, 0.0f};
            p.m_vScale = VnVector4{0.2f, 0.2f, 0.2f, 0.0f};
            p.m_fSpin = 0.0f;
            p.m_fSpinRate = 0.05f * f - 1.0f;
            p.m_fVelocityRate = -0.1f;
            // One killed in the middle of A's run, its life endless (as a
            // collision's "Kill" leaves it).
            if (i == 21) p.SetState(VN_PARTICLE_DEAD);
        }
        std::vector<VnBasicParticle> records;
        for (uint32_t i = 0; i < 64; ++i) records.push_back(*static_cast<VnBasicParticle*>(pRenderer->GetParticle(i)));

        // The pool holds what one record at a time leaves, to the bit.
        const auto same = [&] {
            ASSERT_EQ(pRenderer->GetParticleCount(), records.size());
            for (uint32_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(std::memcmp(pRenderer->GetParticle(i), &records[i], sizeof(VnBasicParticle)), 0)
                    << "record " << i;
        };
        m_frames.m_fDelta = 0.05f;
        pSystem->Update();
        OneAtATimeByNode(records, pSystem, 0.05f);
        same();
        // Grown by their own node's rate for 0.05 s: A's 0.2 + (0.025, 0.0125,
        // 0.05), B's 0.2 + (-0.01, 0.005, 0).
        const auto scale = [&](uint32_t i) {
            return static_cast<VnBasicParticle*>(pRenderer->GetParticle(i))->m_vScale;
        };
        EXPECT_FLOAT_EQ(scale(20).x, 0.225f);
        EXPECT_FLOAT_EQ(scale(20).y, 0.2125f);
        EXPECT_FLOAT_EQ(scale(20).z, 0.25f);
        EXPECT_FLOAT_EQ(scale(40).x, 0.19f);
        EXPECT_FLOAT_EQ(scale(40).y, 0.205f);
        EXPECT_FLOAT_EQ(scale(52).x, 0.19f);
        EXPECT_FLOAT_EQ(scale(53).x, 0.225f);
        for (int f = 1; f < 6; ++f) {
            pSystem->Update();
            OneAtATimeByNode(records, pSystem, 0.05f);
        }
        // The killed record and the two short lives were taken out.
        EXPECT_EQ(records.size(), 61u);
        same();
    }
}
