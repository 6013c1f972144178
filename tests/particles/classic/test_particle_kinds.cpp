// The single-material kind's pinned tile and flips, and the death-trigger
// kind moving and triggering its node where its particles die.
#include <cmath>
#include <typeinfo>

#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

TEST_F(ParticlesTest, SingleMaterialTilesArePinnedAndMirroredByItsRule)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiFlipU, uiFlipV;
        float afRect[4]; // u0 v0 u1 v1
    };
    // Tile 5 of a 4 x 4 sheet: row 1, column 1, (0.25, 0.5, 0.5, 0.75) before flips.
    const Case cases[] = {
        {"no flips: V mirrored", 0, 0, {0.25f, 0.75f, 0.5f, 0.5f}},
        {"V alone: not mirrored", 0, 1, {0.25f, 0.5f, 0.5f, 0.75f}},
        {"U alone: U mirrored", 1, 0, {0.5f, 0.5f, 0.25f, 0.75f}},
        {"both: both mirrored", 1, 1, {0.5f, 0.75f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        auto* pDef = LongLived<VnDefBasicSingleMatParticleNode>("Tiles");
        pDef->m_uiAnimTexDim = 4;
        pDef->m_uiTileAsTexture = 1;
        pDef->m_iTileToUse = 5;
        pDef->m_uiFlipU = c.uiFlipU;
        pDef->m_uiFlipV = c.uiFlipV;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(1);
        const ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicSingleMatParticleNode::kKind);
        ASSERT_EQ(r->GetParticleCount(), 1u) << c.pcName;
        const VnParticle* p = r->GetParticle(0);
        EXPECT_EQ(p->m_fU0, c.afRect[0]) << c.pcName;
        EXPECT_EQ(p->m_fV0, c.afRect[1]) << c.pcName;
        EXPECT_EQ(p->m_fU1, c.afRect[2]) << c.pcName;
        EXPECT_EQ(p->m_fV1, c.afRect[3]) << c.pcName;
    }
}

TEST_F(ParticlesTest, DyingParticlesMoveAndTriggerTheirNode)
{
    // The node to trigger: another system, found by its full name, stopped.
    auto* pTargetDef = Def<VnDefParticleSystemNode>("Boom");
    auto* pTarget = Instance<VnSgParticleSystemNode>(pTargetDef, "Boom:0", nullptr);
    pTarget->StopTrigger();
    ASSERT_FALSE(pTarget->GetBaseFlags() & VN_BF_ENABLED);

    auto* pDef = LongLived<VnDefDeathTriggerParticleNode>("Fuse", 0.25f);
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
    auto* pNode = static_cast<VnSgDeathTriggerParticleNode*>(m_nodes[0]);
    pNode->m_aTriggerNames[0] = "Boom:0";
    pNode->m_aTriggerNames[1] = "NoSuchNode";
    m_pEmitter->EmitParticles(3);
    ParticleKindRenderer* r = pSystem->GetRenderer(VnSgDeathTriggerParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) r->GetParticle(i)->m_vPosition = VnVector4{1.0f + i, 0.0f, 0.0f, 0.0f};
    // Ages 0.1, 0.2, 0.3: dead in frame 3, handled in frame 4 (the first and
    // second; the third, swapped into place 0, in frame 5).
    for (int i = 0; i < 3; ++i) pSystem->Update();
    EXPECT_FALSE(pTarget->GetBaseFlags() & VN_BF_ENABLED);
    pSystem->Update();
    EXPECT_TRUE(pTarget->GetBaseFlags() & VN_BF_ENABLED);
    EXPECT_EQ(pTarget->GetLocalMatrix()->vTran.x, 2.0f);
    EXPECT_EQ(pTarget->GetLocalMatrix()->vTran.w, 1.0f);
    EXPECT_EQ(pSystem->CountParticles(), 1u);
    pSystem->Update();
    EXPECT_EQ(pTarget->GetLocalMatrix()->vTran.x, 3.0f);
    EXPECT_EQ(pSystem->CountParticles(), 0u);
    EXPECT_EQ(pNode->GetTriggerNode(1), nullptr);
}

TEST_F(ParticlesTest, TracerHistorySamplesAtItsStepAndTheRibbonTapers)
{
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
    pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 3.0f;
    auto* pDef = LongLived<VnDefTracerParticleNode>("Trail");
    pDef->m_fHistStepLength = 0.09f;
    pDef->m_uiTracerTaper = 1;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    auto* p = static_cast<VnTracerParticle*>(pSystem->GetRenderer(VnSgTracerParticleNode::kKind)->GetParticle(0));
    // At 30 frames a second the timer reaches 0.09 in the third frame; the
    // sample is the position before that frame's move (0.2).
    m_frames.m_fDelta = 1.0f / 30.0f;
    pSystem->Update();
    pSystem->Update();
    EXPECT_EQ(p->m_avHistory[0].x, 0.0f);
    pSystem->Update();
    EXPECT_NEAR(p->m_avHistory[0].x, 0.2f, 1e-6f);
    EXPECT_EQ(p->m_avHistory[1].x, 0.0f);
    EXPECT_EQ(p->m_fHistoryTimer, 0.0f);
    // Three frames on, the next sample (0.5) goes in front and the older ones
    // move back a slot each.
    for (int i = 0; i < 3; ++i) pSystem->Update();
    EXPECT_NEAR(p->m_avHistory[0].x, 0.5f, 1e-5f);
    EXPECT_NEAR(p->m_avHistory[1].x, 0.2f, 1e-6f);
    EXPECT_EQ(p->m_avHistory[2].x, 0.0f);

    // A ribbon seen from the origin: head at (0, 0, 10), history 1 to 5 units behind it along -x.
    p->m_vPosition = VnVector4{0.0f, 0.0f, 10.0f, 0.0f};
    p->m_vScale = VnVector4{1.0f, 1.0f, 1.0f, 0.0f};
    for (int k = 0; k < 5; ++k) p->m_avHistory[k] = VnVector4{-1.0f - k, 0.0f, 10.0f, 0.0f};
    pSystem->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices.size(), 28u); // seven segments
    const auto& v = batches[0].vertices;
    // Segment 0 starts one scale ahead of the head at full width; segment 6
    // starts at the oldest point at 0.375 of it; the tail is one scale beyond.
    EXPECT_FLOAT_EQ(v[0].p.x, 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(v[0].p.y), 1.0f);
    EXPECT_FLOAT_EQ(v[24].p.x, -5.0f);
    EXPECT_FLOAT_EQ(std::fabs(v[24].p.y), 0.375f);
    EXPECT_FLOAT_EQ(v[27].p.x, -6.0f);
    // Mode 0: the body samples V in the middle; the ends reach V0 and V1.
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[4].v, 0.5f);
    EXPECT_EQ(v[27].v, 1.0f);
}

TEST_F(ParticlesTest, TwoDimensionalKindsDrawNothingOrRibbonsInTheXYPlane)
{
    // A 2D particle moves but is never drawn.
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_vDirMin = pEmitterDef->m_vDirMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
    pEmitterDef->m_fVelMin = pEmitterDef->m_fVelMax = 1.0f;
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {LongLived<VnDef2DParticleNode>("Flat")});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    m_frames.m_fDelta = 0.5f;
    pSystem->Update();
    EXPECT_FLOAT_EQ(pSystem->GetRenderer(VnSg2DParticleNode::kKind)->GetParticle(0)->m_vPosition.x, 0.5f);
    pSystem->Render();
    EXPECT_TRUE(Batches().empty());

    // A 2D tracer along x from (0, 0, 0): widened along y, tapering to a point, fixed uvs.
    m_pPrims->BeginFrame();
    auto* pDef = LongLived<VnDef2DTracerParticleNode>("Ribbon");
    pDef->m_uiTracerTaper = 1;
    pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E2"), {pDef});
    std::vector<Vertex> v;
    ASSERT_NO_FATAL_FAILURE(DrawOneFlatTracer(pSystem, false, v));
    EXPECT_FLOAT_EQ(std::fabs(v[0].p.y), 1.0f);
    EXPECT_EQ(v[0].p.z, 0.0f);
    EXPECT_FLOAT_EQ(v[26].p.y, v[27].p.y); // the tail pair meets in a point
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[27].v, 0.0f);
}

TEST_F(ParticlesTest, OrientatedParticlesTurnTowardsTheirAngularVelocity)
{
    auto* pDef = LongLived<VnDefOrientatedParticleNode>("Leaves");
    pDef->m_fZRotMin = pDef->m_fZrotMax = 1.0f; // the turning rate
    pDef->m_vAngVelMin = pDef->m_vAngVelMax = VnVector4{0.0f, 0.0f, 1.0f, 90.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    auto* p =
        static_cast<VnOrientatedParticle*>(pSystem->GetRenderer(VnSgOrientatedParticleNode::kKind)->GetParticle(0));
    EXPECT_EQ(p->m_qOrientation, VnQuaternion::MakeIdentity());
    // Default quads lie in the world XY plane: vertex 0 at -R' - U' with uv (U1, V0).
    pSystem->Render();
    auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_FLOAT_EQ(batches[0].vertices[0].p.x, -1.0f);
    EXPECT_FLOAT_EQ(batches[0].vertices[0].p.y, -1.0f);
    EXPECT_EQ(batches[0].vertices[0].u, 1.0f);
    EXPECT_EQ(batches[0].vertices[0].v, 0.0f);
    // A frame of 1/30 s turns the orientation about z by about 2.73 degrees (the
    // step runs a thirtieth of the way towards the 90-degree quaternion).
    m_frames.m_fDelta = 1.0f / 30.0f;
    pSystem->Update();
    const float fDegrees = 2.0f * std::atan2(p->m_qOrientation.z, p->m_qOrientation.w) / 0.017453292f;
    EXPECT_NEAR(fDegrees, 2.727f, 0.005f);
    // The same turn written with every sign flipped (w below 0) turns the
    // same short way: again about 2.73 degrees from the identity.
    const VnQuaternion q = p->m_qAngularVelocity;
    p->m_qAngularVelocity = VnQuaternion{-q.x, -q.y, -q.z, -q.w};
    ASSERT_LT(p->m_qAngularVelocity.w, 0.0f);
    p->m_qOrientation = VnQuaternion::MakeIdentity();
    pSystem->Update();
    const float fFlipped = 2.0f * std::atan2(p->m_qOrientation.z, p->m_qOrientation.w) / 0.017453292f;
    EXPECT_NEAR(fFlipped, 2.727f, 0.005f);
    // A quarter turn about (2, 1, 2) / 3, every part of it non-zero: the same 2.73 degrees, about that axis.
    const float s45 = std::sqrt(0.5f);
    p->m_qAngularVelocity = VnQuaternion{s45 * 2.0f / 3.0f, s45 / 3.0f, s45 * 2.0f / 3.0f, s45};
    p->m_qOrientation = VnQuaternion::MakeIdentity();
    pSystem->Update();
    const VnQuaternion& o = p->m_qOrientation;
    const float fAxisLength = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    EXPECT_NEAR(2.0f * std::atan2(fAxisLength, o.w) / 0.017453292f, 2.727f, 0.005f);
    EXPECT_NEAR(o.x / fAxisLength, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(o.y / fAxisLength, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(o.z / fAxisLength, 2.0f / 3.0f, 1e-5f);
    // A half turn about x, (1, 0, 0, 0): the step (1/30, 0, 0, 29/30) turns it 2 atan(1/29) = 3.950 degrees about x.
    p->m_qAngularVelocity = VnQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
    p->m_qOrientation = VnQuaternion::MakeIdentity();
    pSystem->Update();
    EXPECT_NEAR(2.0f * std::atan2(p->m_qOrientation.x, p->m_qOrientation.w) / 0.017453292f, 3.950f, 0.001f);
    EXPECT_EQ(p->m_qOrientation.y, 0.0f);
    EXPECT_EQ(p->m_qOrientation.z, 0.0f);
}

// An orientated particle starts turned by its start axis and angle (degrees; the axis taken as given): about z by 90
// degrees gives (0, 0, sin 45, cos 45), about (0.6, 0, 0.8) by 60 degrees (0.3, 0, 0.4, cos 30), about x by 180
// degrees (1, 0, 0, 0).
TEST_F(ParticlesTest, OrientatedParticlesStartTurnedByTheirStartAxisAndAngle)
{
    const struct
    {
        VnVector4 axisAngle;
        VnQuaternion q;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 90.0f}, {0.0f, 0.0f, 0.70710678f, 0.70710678f}},
        {{0.6f, 0.0f, 0.8f, 60.0f}, {0.3f, 0.0f, 0.4f, 0.86602540f}},
        {{1.0f, 0.0f, 0.0f, 180.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        auto* pDef = LongLived<VnDefOrientatedParticleNode>("Leaves");
        pDef->m_vStartOriAxisAngMin = pDef->m_vStartOriAxisAngMax = c.axisAngle;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        const auto* p =
            static_cast<VnOrientatedParticle*>(pSystem->GetRenderer(VnSgOrientatedParticleNode::kKind)->GetParticle(0));
        EXPECT_NEAR(p->m_qOrientation.x, c.q.x, 1e-6f) << c.axisAngle.w;
        EXPECT_NEAR(p->m_qOrientation.y, c.q.y, 1e-6f) << c.axisAngle.w;
        EXPECT_NEAR(p->m_qOrientation.z, c.q.z, 1e-6f) << c.axisAngle.w;
        EXPECT_NEAR(p->m_qOrientation.w, c.q.w, 1e-6f) << c.axisAngle.w;
    }
}

// The orientated kind's carried nodes: "SpawnDefUid" names a definition
// instanced for every particle, placed by the particle (scale, then
// orientation, at its position), drawn on the particle's list with its colour,
// and let go with its record.
TEST_F(ParticlesTest, OrientatedParticlesCarryANodeOfTheNamedDefinition)
{
    auto* pPebble = Def<VnDefStaticParticleNode>("Pebble");
    ASSERT_EQ(VnParticleManager::GetInstance()->AddDefNode(pPebble), 1);
    auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
    pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{1.0f, 2.0f, 3.0f, 0.0f};
    auto* pDef = LongLived<VnDefOrientatedParticleNode>("Flying");
    pDef->m_SpawnDefUid = "Pebble";
    pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{0.5f, 1.0f, 2.0f, 0.0f};
    pDef->m_vColBase = VnVector4{1.0f, 0.6f, 0.2f, 0.4f};
    VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(2);
    Frame(pSystem);
    ParticleKindRenderer* pKind = pSystem->GetRenderer(VnSgOrientatedParticleNode::kKind);
    ASSERT_NE(pKind, nullptr);
    ASSERT_EQ(pKind->GetParticleCount(), 2u);
    auto* p0 = static_cast<VnOrientatedParticle*>(pKind->GetParticle(0));
    auto* p1 = static_cast<VnOrientatedParticle*>(pKind->GetParticle(1));
    ASSERT_TRUE(p0->m_pSpawnedNode);
    ASSERT_TRUE(p1->m_pSpawnedNode);
    EXPECT_NE(p0->m_pSpawnedNode.Get(), p1->m_pSpawnedNode.Get());
    auto* pNode = dynamic_cast<VnSgStaticParticleNode*>(p0->m_pSpawnedNode.Get());
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->GetDefinition(), pPebble);
    EXPECT_EQ(pNode->m_uiRenderListOverride, 5u); // the particles' list 4, plus one
    // No turn: the rows are the scales, in both frame buffers.
    for (uint32_t b = 0; b < 2; ++b) {
        const VnMatrix44& m = pNode->GetWorldMatrix(b);
        EXPECT_EQ(m.vRowX, (VnVector4{0.5f, 0.0f, 0.0f, 0.0f})) << b;
        EXPECT_EQ(m.vRowY, (VnVector4{0.0f, 1.0f, 0.0f, 0.0f})) << b;
        EXPECT_EQ(m.vRowZ, (VnVector4{0.0f, 0.0f, 2.0f, 0.0f})) << b;
        EXPECT_EQ(m.vTran, (VnVector4{1.0f, 2.0f, 3.0f, 1.0f})) << b;
    }
    // Colour bytes 255, 153, 51, 102 over 255.
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.x, 1.0f);
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.y, 0.6f);
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.z, 0.2f);
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.w, 0.4f);
    // The nodes draw instead of quads.
    pSystem->Render();
    EXPECT_TRUE(Batches().empty());
    // A dead record is removed in the next pass and its node let go.
    VnNodeRef held(pNode);
    EXPECT_EQ(held->GetRefCount(), 2u);
    p0->SetState(VN_PARTICLE_DEAD);
    Frame(pSystem);
    EXPECT_EQ(pKind->GetParticleCount(), 1u);
    EXPECT_EQ(held->GetRefCount(), 1u);
    // A name that is no definition leaves plain quads.
    pDef->m_SpawnDefUid = "Nothing";
    m_pEmitter->EmitParticles(1);
    Frame(pSystem);
    EXPECT_FALSE(static_cast<VnOrientatedParticle*>(pKind->GetParticle(1))->m_pSpawnedNode);
    m_pPrims->BeginFrame();
    pSystem->Render();
    ASSERT_EQ(Batches().size(), 1u);
    EXPECT_EQ(Batches()[0].uiPrimitives, 2u);
    held.Release();
}

namespace
{
template <class T>
bool IsExactly(const ParticleKindRenderer* p)
{
    return p && typeid(*p) == typeid(T);
}
} // namespace

// Each kind's renderer sits at the index its nodes ask for, and the list refuses a registration that would put a
// second renderer at a kind or leave the nodes' kinds and the renderers apart.
TEST_F(ParticlesTest, EachKindsRendererSitsAtItsIndexAndAClashingRegistrationIsRefused)
{
    struct Case
    {
        int32_t iKind;
        bool (*pIsIts)(const ParticleKindRenderer*);
    };
    const Case cases[] = {
        {0, &IsExactly<VnStaticParticleRenderer>},       {1, &IsExactly<VnBasicParticleRenderer>},
        {2, &IsExactly<VnLitParticleRenderer>},          {3, &IsExactly<VnSingleMatParticleRenderer>},
        {4, &IsExactly<VnDeathTriggerParticleRenderer>}, {5, &IsExactly<VnTracerParticleRenderer>},
        {6, &IsExactly<VnParticle2DRenderer>},           {7, &IsExactly<VnTracer2DParticleRenderer>},
        {8, &IsExactly<VnOrientatedParticleRenderer>},   {9, &IsExactly<VnRefractionParticleRenderer>},
    };
    ASSERT_EQ(VnParticleKindRendererList::GetCount(), 10u);
    EXPECT_TRUE(VnParticleKindRendererList::IsWhole());
    for (const Case& c : cases) EXPECT_TRUE(c.pIsIts(VnParticleKindRendererList::Get(c.iKind))) << "kind " << c.iKind;

    const ParticleKindRenderer* pLit = VnParticleKindRendererList::Get(VnSgLitParticleNode::kKind);
    {
        VnTestLogCapture log;
        EXPECT_FALSE(VnParticleKindRendererList::Register<VnLitParticleRenderer>());
        // The last kind as well.
        EXPECT_FALSE(VnParticleKindRendererList::Register<VnRefractionParticleRenderer>());
        EXPECT_FALSE(VnParticleKindRendererList::Register(-1, std::make_unique<VnBasicParticleRenderer>()));
        EXPECT_FALSE(VnParticleKindRendererList::Register(10, nullptr));
        EXPECT_EQ(log.GetCount(), 4u);
        EXPECT_TRUE(log.Contains("kind 2 has its renderer already"));
    }
    EXPECT_EQ(VnParticleKindRendererList::Get(VnSgLitParticleNode::kKind), pLit);
    EXPECT_TRUE(
        IsExactly<VnRefractionParticleRenderer>(VnParticleKindRendererList::Get(VnSgRefractionParticleNode::kKind)));
    EXPECT_EQ(VnParticleKindRendererList::GetCount(), 10u);

    // A kind registered past a gap: the list is no longer whole, and a system takes the kinds before the gap.
    ASSERT_TRUE(VnParticleKindRendererList::Register(11, std::make_unique<VnBasicParticleRenderer>()));
    EXPECT_EQ(VnParticleKindRendererList::GetCount(), 12u);
    EXPECT_FALSE(VnParticleKindRendererList::IsWhole());
    EXPECT_EQ(VnParticleKindRendererList::Get(10), nullptr);
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {Def<VnDefBasicParticleNode>("B")});
    EXPECT_NE(pSystem->GetRenderer(VnSgRefractionParticleNode::kKind), nullptr);
    // The system's own renderers are of the prototypes' classes (a kind extending another makes its own class).
    for (const Case& c : cases) EXPECT_TRUE(c.pIsIts(pSystem->GetRenderer(c.iKind))) << "system's kind " << c.iKind;
    EXPECT_EQ(pSystem->GetRenderer(10), nullptr);
    EXPECT_EQ(pSystem->GetRenderer(11), nullptr);
}

// Each of the five trigger nodes is triggered where the particle died; with
// "PlaceTriggerNode" 0 it keeps its own place, with "UpdateTriggerNode" 1 it
// is updated at once (a system's clock moves on by the frame).
TEST_F(ParticlesTest, EachTriggerNodeIsPlacedTriggeredAndUpdatedAsItsSwitchesSay)
{
    m_frames.m_fDelta = 0.25f;
    const struct
    {
        uint32_t uiPlace, uiUpdate, uiSlot;
    } aCases[] = {{1, 0, 0}, {0, 0, 4}, {1, 1, 2}, {0, 1, 3}};
    int iCase = 0;
    for (const auto& c : aCases) {
        SCOPED_TRACE(iCase);
        const std::string name = "Target" + std::to_string(iCase++);
        auto* pTarget = Instance<VnSgParticleSystemNode>(Def<VnDefParticleSystemNode>(name.c_str()),
                                                         (name + ":0").c_str(), nullptr);
        pTarget->StopTrigger();
        pTarget->GetLocalMatrixForEdit()->vTran = VnVector4{-7.0f, 0.0f, 0.0f, 1.0f};
        auto* pDef = LongLived<VnDefDeathTriggerParticleNode>("Fuse");
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        auto* pNode = static_cast<VnSgDeathTriggerParticleNode*>(m_nodes[0]);
        pNode->m_uiPlaceTriggerNode = c.uiPlace;
        pNode->m_uiUpdateTriggerNode = c.uiUpdate;
        pNode->m_aTriggerNames[c.uiSlot] = (name + ":0").c_str();
        VnParticle dying;
        dying.m_vPosition = VnVector4{4.0f, 5.0f, 6.0f, 0.0f};
        pNode->OnParticleDied(dying);
        EXPECT_TRUE(pTarget->GetBaseFlags() & VN_BF_ENABLED);
        const VnVector4 at = pTarget->GetLocalMatrix()->vTran;
        EXPECT_EQ(at.x, c.uiPlace ? 4.0f : -7.0f);
        EXPECT_EQ(at.y, c.uiPlace ? 5.0f : 0.0f);
        EXPECT_EQ(at.z, c.uiPlace ? 6.0f : 0.0f);
        EXPECT_EQ(at.w, 1.0f);
        EXPECT_FLOAT_EQ(pTarget->m_fSystemTime, c.uiUpdate ? 0.25f : 0.0f);
    }
}

// The ribbon's texture: mode 1 runs V from the middle of the tile in
// sixteenths down the body (0, 0.5, 0.5625 ... 0.8125, 1); the particle's
// flip bits mirror U or V on every vertex.
TEST_F(ParticlesTest, TracerRibbonsRunVByTheirModeAndMirrorByTheFlipBits)
{
    const float afMode0[8] = {0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f};
    const float afMode1[8] = {0.0f, 0.5f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 1.0f};
    const struct
    {
        const char* pcWhat;
        uint32_t uiMode, uiFlags;
        const float* pfV;
    } aCases[] = {
        {"mode 1", 1, 0, afMode1},
        {"mode 0, U mirrored", 0, VN_PARTICLE_FLIP_U, afMode0},
        {"mode 1, V mirrored", 1, VN_PARTICLE_FLIP_V, afMode1},
        {"mode 7 as mode 1", 7, 0, afMode1},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcWhat);
        m_pPrims->BeginFrame();
        auto* pDef = LongLived<VnDefTracerParticleNode>("Trail");
        pDef->m_uiTracerUvMode = c.uiMode;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        auto* p = static_cast<VnTracerParticle*>(pSystem->GetRenderer(VnSgTracerParticleNode::kKind)->GetParticle(0));
        p->m_uiFlags = (p->m_uiFlags & ~(VN_PARTICLE_FLIP_U | VN_PARTICLE_FLIP_V)) | c.uiFlags;
        p->m_vPosition = VnVector4{0.0f, 0.0f, 10.0f, 0.0f};
        p->m_vScale = VnVector4{1.0f, 1.0f, 1.0f, 0.0f};
        for (int k = 0; k < 5; ++k) p->m_avHistory[k] = VnVector4{-1.0f - k, 0.0f, 10.0f, 0.0f};
        ASSERT_EQ(p->m_fU0, 0.0f);
        ASSERT_EQ(p->m_fU1, 1.0f);
        pSystem->Render();
        const auto batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        const auto& v = batches[0].vertices;
        ASSERT_EQ(v.size(), 28u);
        const bool bFlipU = (c.uiFlags & VN_PARTICLE_FLIP_U) != 0;
        const bool bFlipV = (c.uiFlags & VN_PARTICLE_FLIP_V) != 0;
        for (int k = 0; k < 7; ++k)
            for (int q = 0; q < 4; ++q) {
                const float fV = c.pfV[k + q / 2];
                EXPECT_EQ(v[4 * k + q].v, bFlipV ? 1.0f - fV : fV) << "segment " << k << " corner " << q;
                const float fU = (q % 2) ? 1.0f : 0.0f;
                EXPECT_EQ(v[4 * k + q].u, bFlipU ? 1.0f - fU : fU) << "segment " << k << " corner " << q;
            }
    }
}

// A dying orientated particle's carried node fades with it: half way through
// a dying time of 2 s fading out, alpha 127, the node's colour multiplier
// 127 / 255; the node's colour follows the particle's in every channel.
TEST_F(ParticlesTest, ACarriedNodeFadesWithItsDyingParticle)
{
    auto* pPebble = Def<VnDefStaticParticleNode>("Pebble");
    ASSERT_EQ(VnParticleManager::GetInstance()->AddDefNode(pPebble), 1);
    auto* pDef = LongLived<VnDefOrientatedParticleNode>("Flying", 1.0f);
    pDef->m_SpawnDefUid = "Pebble";
    pDef->m_fMinDeath = pDef->m_fMaxDeath = 2.0f;
    pDef->m_uiDeathAlphaStrategy = VN_PARTICLE_STRATEGY_FADE_OUT;
    pDef->m_vColBase = VnVector4{1.0f, 0.6f, 0.2f, 1.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    m_frames.m_fDelta = 0.5f;
    for (int f = 0; f < 4; ++f) pSystem->Update(); // age 2: half way through dying
    auto* p =
        static_cast<VnOrientatedParticle*>(pSystem->GetRenderer(VnSgOrientatedParticleNode::kKind)->GetParticle(0));
    ASSERT_EQ(p->GetState(), VN_PARTICLE_DYING);
    EXPECT_FLOAT_EQ(p->m_fAge, 2.0f);
    EXPECT_EQ(p->m_uiColour >> 24, 127u);
    auto* pNode = dynamic_cast<VnSgStaticParticleNode*>(p->m_pSpawnedNode.Get());
    ASSERT_NE(pNode, nullptr);
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.w, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.x, 1.0f);
    EXPECT_FLOAT_EQ(pNode->m_Colours.ColourMul.y, 153.0f / 255.0f);
}

// A 2D tracer in V mode 1 runs V down its whole body from the head (1) to
// the tail (0): 1, 0.5, 0.4375, 0.375, 0.3125, 0.25, 0.0625, 0; in mode 0 the
// body samples 0.5.
TEST_F(ParticlesTest, TwoDimensionalTracersRunVDownTheWholeBodyInModeOne)
{
    const float afMode1[8] = {1.0f, 0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.0625f, 0.0f};
    const float afMode0[8] = {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    for (const uint32_t uiMode : {1u, 0u}) {
        SCOPED_TRACE(uiMode);
        m_pPrims->BeginFrame();
        auto* pDef = LongLived<VnDef2DTracerParticleNode>("Ribbon");
        pDef->m_uiTracerUvMode = uiMode;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        std::vector<Vertex> v;
        ASSERT_NO_FATAL_FAILURE(DrawOneFlatTracer(pSystem, true, v));
        const float* pfV = uiMode ? afMode1 : afMode0;
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(v[4 * k].v, pfV[k]) << "segment " << k;
            EXPECT_EQ(v[4 * k + 2].v, pfV[k + 1]) << "segment " << k;
        }
    }
}

// An orientated quad takes each scale on its own axis: scale (2, 0.5)
// unturned puts vertex 0 at (-2, -0.5) and vertex 3 at (2, 0.5).
TEST_F(ParticlesTest, OrientatedQuadsTakeEachScaleOnItsOwnAxis)
{
    auto* pDef = LongLived<VnDefOrientatedParticleNode>("Cards");
    pDef->m_vSclMin = pDef->m_vSclMax = VnVector4{2.0f, 0.5f, 1.0f, 0.0f};
    pDef->m_vColBase = VnVector4{0.0f, 1.0f, 0.0f, 1.0f};
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(1);
    pSystem->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices.size(), 4u);
    // Corners c - r - u, c + r - u, c - r + u, c + r + u with r (2, 0, 0) and u (0, 0.5, 0); each green and
    // the tile's corners (u1, v0), (u0, v0), (u1, v1), (u0, v1).
    const float afCorner[4][4] = {
        {-2.0f, -0.5f, 1.0f, 0.0f}, {2.0f, -0.5f, 0.0f, 0.0f}, {-2.0f, 0.5f, 1.0f, 1.0f}, {2.0f, 0.5f, 0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const auto& v = batches[0].vertices[i];
        EXPECT_FLOAT_EQ(v.p.x, afCorner[i][0]) << i;
        EXPECT_FLOAT_EQ(v.p.y, afCorner[i][1]) << i;
        EXPECT_EQ(v.u, afCorner[i][2]) << i;
        EXPECT_EQ(v.v, afCorner[i][3]) << i;
        EXPECT_EQ(v.colour, 0xFF00FF00u) << i;
    }
}

// In emitter space an orientated particle starts turned as its emitter is (here a quarter turn about the vertical),
// before its own start turn (none here); outside emitter space it starts unturned.
TEST_F(ParticlesTest, InEmitterSpaceOrientatedParticlesStartTurnedAsTheirEmitter)
{
    for (const uint32_t uiSpace : {0u, 1u}) {
        SCOPED_TRACE(uiSpace);
        auto* pDef = LongLived<VnDefOrientatedParticleNode>("Leaves");
        pDef->m_vStartOriAxisAngMin = pDef->m_vStartOriAxisAngMax = VnVector4{0.0f, 0.0f, 1.0f, 0.0f};
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_uiEmitterSpace = uiSpace;
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
        VnMatrix44 turned;
        turned.SetRotationEuler(0.0f, 90.0f, 0.0f);
        turned.vTran = VnVector4{0.0f, 0.0f, 0.0f, 1.0f};
        for (uint32_t b = 0; b < 2; ++b) m_pEmitter->GetWorldMatrixForWrite(b) = turned;
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        const auto* p =
            static_cast<VnOrientatedParticle*>(pSystem->GetRenderer(VnSgOrientatedParticleNode::kKind)->GetParticle(0));
        EXPECT_NEAR(p->m_qOrientation.x, 0.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(p->m_qOrientation.y), uiSpace ? 0.70710678f : 0.0f, 1e-6f);
        EXPECT_NEAR(p->m_qOrientation.z, 0.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(p->m_qOrientation.w), uiSpace ? 0.70710678f : 1.0f, 1e-6f);
    }
}
