// Quad output: the corners, uvs and colours of one particle, the lock-axis
// modes, the colour modifiers, and systems sharing a material sharing its
// draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/engine/VnTestWindowManager.h"

TEST_F(ParticlesTest, OneParticleIsOneCameraFacingQuad)
{
    VnSgParticleSystemNode* pSystem = OneDot([](VnDefBasicParticleNode& rDef) {
        rDef.m_vColBase = VnVector4{1.0f, 0.0f, 0.0f, 1.0f};
    });
    pSystem->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].uiList, 4u); // the particles' default list
    EXPECT_EQ(batches[0].uiPrimitives, 2u);
    EXPECT_EQ(batches[0].pMaterial, m_pMaterials->GetDefaultMaterial());
    ASSERT_EQ(batches[0].vertices.size(), 4u);
    // Without a camera the right and up rows are x and y.
    const float afExpected[4][5] = {{1.5f, 2.5f, 3.0f, 0.0f, 1.0f},
                                    {0.5f, 2.5f, 3.0f, 1.0f, 1.0f},
                                    {1.5f, 1.5f, 3.0f, 0.0f, 0.0f},
                                    {0.5f, 1.5f, 3.0f, 1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        const auto& v = batches[0].vertices[i];
        EXPECT_FLOAT_EQ(v.p.x, afExpected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.p.y, afExpected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.p.z, afExpected[i][2]) << i;
        EXPECT_EQ(v.u, afExpected[i][3]) << i;
        EXPECT_EQ(v.v, afExpected[i][4]) << i;
        EXPECT_EQ(v.colour, 0xFFFF0000u) << i;
    }
}

// With an active camera the quad opens along the camera's right and up rows:
// turned a quarter about y, its right row is (0, 0, -1), so the particle at
// (1, 2, 3) of half size 0.5 spans z 2.5 to 3.5 where x stays 1.
TEST_F(ParticlesTest, QuadsFaceTheActiveCamerasRows)
{
    VnSgParticleSystemNode* pSystem = OneDot([](VnDefBasicParticleNode&) {});
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    VnMatrix44& m = camera->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    m = VnMatrix44::MakeIdentity();
    m.vRowX = VnVector4{0.0f, 0.0f, -1.0f, 0.0f};
    m.vRowZ = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
    m.vTran = VnVector4{-10.0f, 2.0f, 3.0f, 1.0f};
    pCameras->SetActiveCamera(camera.Get());
    pSystem->Render();
    pCameras->SetActiveCamera(nullptr);
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices.size(), 4u);
    // c + r + u, c - r + u, c + r - u, c - r - u with r (0, 0, -0.5) and u (0, 0.5, 0).
    const float afExpected[4][3] = {{1.0f, 2.5f, 2.5f}, {1.0f, 2.5f, 3.5f}, {1.0f, 1.5f, 2.5f}, {1.0f, 1.5f, 3.5f}};
    for (int i = 0; i < 4; ++i) {
        const auto& v = batches[0].vertices[i];
        EXPECT_FLOAT_EQ(v.p.x, afExpected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.p.y, afExpected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.p.z, afExpected[i][2]) << i;
    }
}

// A quad drawn by the system opens by its definition's lock mode: facing the
// camera in the XY plane, facing world y flat in the XZ plane. The particle at
// (1, 2, 3) of half size 0.5: R (0.5, 0, 0), U (0, 0.5, 0) facing the camera;
// R (0, 0, 0.5), U (-0.5, 0, 0) facing world y. Corners c + R + U, c - R + U,
// c + R - U, c - R - U.
TEST_F(ParticlesTest, DrawnQuadsOpenByTheirLockMode)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiMode;
        float afCorner[4][3];
    };
    const Case cases[] = {
        {"face camera",
         VN_PARTICLE_FACE_CAMERA,
         {{1.5f, 2.5f, 3.0f}, {0.5f, 2.5f, 3.0f}, {1.5f, 1.5f, 3.0f}, {0.5f, 1.5f, 3.0f}}},
        {"face world y",
         VN_PARTICLE_FACE_WORLD_Y,
         {{0.5f, 2.0f, 3.5f}, {0.5f, 2.0f, 2.5f}, {1.5f, 2.0f, 3.5f}, {1.5f, 2.0f, 2.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        m_pPrims->BeginFrame();
        VnSgParticleSystemNode* pSystem =
            OneDot([&c](VnDefBasicParticleNode& rDef) { rDef.m_uiRenderLockAxis = c.uiMode; });
        pSystem->Render();
        const auto batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].vertices.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const auto& v = batches[0].vertices[i];
            EXPECT_FLOAT_EQ(v.p.x, c.afCorner[i][0]) << i;
            EXPECT_FLOAT_EQ(v.p.y, c.afCorner[i][1]) << i;
            EXPECT_FLOAT_EQ(v.p.z, c.afCorner[i][2]) << i;
        }
    }
}

// A node's colour modifiers tint its quads: multiplied by (0.5, 1, 1, 1) a
// white particle is drawn 0xFF7FFFFF at every corner, whatever its kind.
TEST_F(ParticlesTest, ANodesColourModifiersTintItsQuads)
{
    struct Case
    {
        const char* pcName;
        VnDefParticleNodeBase* pDef;
    };
    const Case cases[] = {{"basic", LongLived<VnDefBasicParticleNode>("Dots")},
                          {"orientated", LongLived<VnDefOrientatedParticleNode>("Cards")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        m_pPrims->BeginFrame();
        auto* pStatic = static_cast<VnDefStaticParticleNode*>(c.pDef);
        pStatic->m_vColBase = VnVector4{1.0f, 1.0f, 1.0f, 1.0f};
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {c.pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        m_nodes[0]->m_Colours.ColourMul = VnVector4{0.5f, 1.0f, 1.0f, 1.0f};
        pSystem->Render();
        const auto batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].vertices.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(batches[0].vertices[i].colour, 0xFF7FFFFFu) << i;
    }
}

TEST_F(ParticlesTest, LockAxisModesGiveTheirHalfAxes)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiMode;
        float fSpin;
        VnVector4 velocity;
        VnVector4 r, u;
    };
    const VnVector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    const VnVector4 across{4.0f, 0.0f, 0.0f, 0.0f};
    // Scale (2, 3, 4); camera rows x and y at the origin; the particle at (0, 0, 10).
    const Case cases[] = {
        {"face camera", 0, 0.0f, zero, {2, 0, 0, 0}, {0, 3, 0, 0}},
        {"face camera, spun a quarter", 0, 0.5f * VN_PARTICLE_PI, zero, {0, -2, 0, 0}, {3, 0, 0, 0}},
        {"lock x", 1, 0.0f, zero, {2, 0, 0, 0}, {0, 3, 0, 0}},
        {"lock y", 2, 0.0f, zero, {2, 0, 0, 0}, {0, 3, 0, 0}},
        {"face world x", 3, 0.0f, zero, {0, 2, 0, 0}, {0, 0, -3, 0}},
        {"face world y", 4, 0.0f, zero, {0, 0, 2, 0}, {-3, 0, 0, 0}},
        {"face world z", 5, 0.0f, zero, {0, 2, 0, 0}, {-3, 0, 0, 0}},
        {"motion blur at rest faces the camera", 6, 0.0f, zero, {2, 0, 0, 0}, {0, 3, 0, 0}},
        // Across the view: side (0, 1, 0), k 0, a 1, L max(2, 4 x 3) = 12.
        {"motion blur across the view", 6, 0.0f, across, {0, 2, 0, 0}, {-12, 0, 0, 0}},
        {"a mode past the list faces the camera", 9, 0.0f, zero, {2, 0, 0, 0}, {0, 3, 0, 0}},
    };
    const VnParticleQuadFrame frame;
    for (const Case& c : cases) {
        VnVector4 r, u;
        VnParticleHalfAxes(c.uiMode, VnVector4{2.0f, 3.0f, 4.0f, 0.0f}, c.fSpin, c.velocity,
                           VnVector4{0.0f, 0.0f, 10.0f, 0.0f}, frame, r, u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r[k], c.r[k], 1e-5f) << c.pcName << " R" << k;
            EXPECT_NEAR(u[k], c.u[k], 1e-5f) << c.pcName << " U" << k;
        }
    }
}

TEST_F(ParticlesTest, ColourModifiersAddAndMultiplyWithClamping)
{
    const VnVector4 none{0.0f, 0.0f, 0.0f, 0.0f};
    const VnVector4 one{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(VnParticleModulateColour(0xFFFFFFFFu, none, VnVector4{0.5f, 1.0f, 1.0f, 1.0f}), 0xFF7FFFFFu);
    EXPECT_EQ(VnParticleModulateColour(0x80000000u, VnVector4{1.0f, 0.0f, -1.0f, 0.0f}, one), 0x80FF0000u);
    EXPECT_EQ(VnParticleModulateColour(0x12345678u, none, one), 0x12345678u);
}

TEST_F(ParticlesTest, SystemsSharingAMaterialShareItsDraws)
{
    ASSERT_EQ(m_pManager->Open(), 1); // quads wait for the manager's step after the walk
    VnTNodeRef<VnDefMaterialNode> smoke(new VnDefMaterialNode());
    VnTNodeRef<VnDefMaterialNode> sparks(new VnDefMaterialNode());
    smoke->SetName("Smoke");
    sparks->SetName("Sparks");
    std::vector<VnSgParticleSystemNode*> systems;
    for (int i = 0; i < 6; ++i) {
        auto* pDef = LongLived<VnDefStaticParticleNode>("Puffs");
        pDef->AssignNode(i % 2 ? sparks.Get() : smoke.Get());
        systems.push_back(MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef}));
        m_pEmitter->EmitParticles(3);
    }
    for (VnSgParticleSystemNode* p : systems) p->Render();
    EXPECT_EQ(m_pManager->GetQueuedSystemCount(), 6u);
    EXPECT_TRUE(Batches().empty());
    m_pManager->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_NE(batches[0].pMaterial, batches[1].pMaterial);
    for (const auto& b : batches) {
        EXPECT_TRUE(b.pMaterial == smoke.Get() || b.pMaterial == sparks.Get());
        EXPECT_EQ(b.uiPrimitives, 18u); // three systems of three quads each
        EXPECT_EQ(b.uiVertices, 36u);
    }
    EXPECT_EQ(m_pManager->GetQueuedSystemCount(), 0u);
}

// The queue's key is the render list before the material: two systems of one
// list share a draw though a system of another list was queued between them.
TEST_F(ParticlesTest, QueuedSystemsShareADrawOnlyWithinTheirRenderList)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnTNodeRef<VnDefMaterialNode> smoke(new VnDefMaterialNode());
    // Overrides 0, 3, 0: lists 4, 2, 4; three quads each.
    std::vector<VnSgParticleSystemNode*> systems;
    for (uint32_t uiOverride : {0u, 3u, 0u}) {
        auto* pDef = LongLived<VnDefStaticParticleNode>("Puffs");
        pDef->AssignNode(smoke.Get());
        pDef->m_uiRenderListOverride = uiOverride;
        systems.push_back(MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef}));
        m_pEmitter->EmitParticles(3);
    }
    for (VnSgParticleSystemNode* p : systems) p->Render();
    m_pManager->Render();
    std::vector<std::pair<uint32_t, uint32_t>> draws; // (list, triangles)
    for (const auto& b : Batches()) draws.emplace_back(b.uiList, b.uiPrimitives);
    std::sort(draws.begin(), draws.end());
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{2u, 6u}, {4u, 12u}};
    EXPECT_EQ(draws, expected);
}

// A system draws in a plain window only: not into a shadow map, not into a
// window without post effects, and nothing while particles are switched off.
TEST_F(ParticlesTest, ShadowMapWindowsWindowsWithoutEffectsAndSwitchedOffParticlesDrawNothing)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_pEmitter->EmitParticles(2);
    VnTestStandInWindows windows;
    VnTestWindowManager* pWindows = windows.Get();
    VnTNodeRef<VnTestWindow> window(new VnTestWindow(nullptr));
    struct Case
    {
        const char* pcName;
        bool bWindow;
        uint32_t uiWindowFlags;
        uint32_t uiBaseFlags;
        uint32_t uiDisable;
        uint32_t uiTriangles;
    };
    const Case cases[] = {{"no window", false, 0u, 0u, 0u, 4u},
                          {"plain", true, 0u, 0u, 0u, 4u},
                          {"shadow map", true, VN_WF_SHADOW_MAP, 0u, 0u, 0u},
                          {"no post effects", true, 0u, VN_BF_NO_POST_EFFECTS, 0u, 0u},
                          {"particles switched off", true, 0u, 0u, 1u, 0u},
                          {"plain again", true, 0u, 0u, 0u, 4u}};
    for (const Case& c : cases) {
        m_pPrims->BeginFrame();
        pWindows->SetCurrentWindow(c.bWindow ? window.Get() : nullptr);
        window->SetCase(c.uiWindowFlags, c.uiBaseFlags);
        m_pManager->m_uiDisableParticles = c.uiDisable;
        pSystem->Render();
        uint32_t uiTriangles = 0;
        for (const auto& b : Batches()) uiTriangles += b.uiPrimitives;
        EXPECT_EQ(uiTriangles, c.uiTriangles) << c.pcName;
    }
    m_pManager->m_uiDisableParticles = 0;
}

TEST_F(ParticlesTest, AMaterialsQuadsStartWhereTheyAllFit)
{
    // Three materials of 200 quads (five systems of 40 each): a holder takes 499 quads,
    // so the third material would spill from the first holder into a second draw; its
    // systems' quads are reserved together and start in a new holder instead.
    ASSERT_EQ(m_pManager->Open(), 1);
    std::vector<VnTNodeRef<VnDefMaterialNode>> materials;
    std::vector<VnSgParticleSystemNode*> systems;
    for (int m = 0; m < 3; ++m) {
        materials.emplace_back(new VnDefMaterialNode());
        auto* pDef = LongLived<VnDefStaticParticleNode>("Puffs");
        pDef->AssignNode(materials.back().Get());
        for (int i = 0; i < 5; ++i) {
            systems.push_back(MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef}));
            m_pEmitter->EmitParticles(40);
        }
    }
    for (VnSgParticleSystemNode* p : systems) p->Render();
    m_pManager->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 3u);
    for (const auto& b : batches) EXPECT_EQ(b.uiPrimitives, 400u);
}

TEST_F(ParticlesTest, AMaterialsManyQuadsShareALargeHolder)
{
    // Ten systems of 100 quads and one material: 1,000 quads, more than a
    // holder's 499, go into one large holder (one draw). 2,100 quads (ten of
    // 210) fill one large reservation (2,047 quads) and spill 53 into a second.
    ASSERT_EQ(m_pManager->Open(), 1);
    struct Case
    {
        int32_t iPerSystem;
        std::vector<uint32_t> auiDraws;
    };
    for (const Case& c : {Case{100, {1000}}, Case{210, {2047, 53}}}) {
        m_pPrims->BeginFrame();
        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        auto* pDef = LongLived<VnDefStaticParticleNode>("Puffs");
        pDef->AssignNode(material.Get());
        std::vector<VnSgParticleSystemNode*> systems;
        for (int i = 0; i < 10; ++i) {
            systems.push_back(MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef}));
            m_pEmitter->EmitParticles(c.iPerSystem);
        }
        for (VnSgParticleSystemNode* p : systems) p->Render();
        m_pManager->Render();
        std::vector<uint32_t> auiQuads;
        for (const auto& b : Batches()) auiQuads.push_back(b.uiPrimitives / 2);
        EXPECT_EQ(auiQuads, c.auiDraws) << c.iPerSystem;
    }
}

TEST_F(ParticlesTest, RenderListOverrideAndBloomMaterials)
{
    VnTNodeRef<VnDefMaterialNode> glow(new VnDefMaterialNode());
    glow->m_uiState1 |= VN_MS1_BLOOM;
    struct Case
    {
        uint32_t uiOverride;
        bool bBloom;
        uint32_t uiList;
    };
    // Override k draws into list k - 1; a bloom material into list 1 whatever the override; a list
    // past the last (override 99) into the default list 4.
    for (const Case c :
         {Case{0, false, 4}, Case{4, false, 3}, Case{4, true, 1}, Case{0, true, 1}, Case{99, false, 4}}) {
        m_pPrims->BeginFrame();
        auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
        pDef->m_uiRenderListOverride = c.uiOverride;
        if (c.bBloom) pDef->AssignNode(glow.Get());
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(1);
        pSystem->Render();
        const auto batches = Batches();
        ASSERT_FALSE(batches.empty());
        EXPECT_EQ(batches.back().uiList, c.uiList) << c.uiOverride << " " << c.bBloom;
    }
}

TEST_F(ParticlesTest, UndrawnAndDeadRecordsWriteNoQuad)
{
    auto* pDef = LongLived<VnDefStaticParticleNode>("Dots");
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
    m_pEmitter->EmitParticles(3);
    ParticleKindRenderer* r = pSystem->GetRenderer(VnSgStaticParticleNode::kKind);
    r->GetParticle(0)->m_uiFlags &= ~VN_PARTICLE_DRAW;
    r->GetParticle(1)->SetState(VN_PARTICLE_DEAD);
    pSystem->Render();
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].uiPrimitives, 2u);
}

TEST_F(ParticlesTest, SpinSineAndCosineStayWithinTheirTolerance)
{
    // Across the spins particles take (a turn either way and more), beside the library's.
    for (float x = -20.0f; x <= 20.0f; x += 0.001f) {
        float s, c;
        VnParticleSinCos(x, s, c);
        ASSERT_NEAR(s, std::sin(x), 1e-6f) << x;
        ASSERT_NEAR(c, std::cos(x), 1e-6f) << x;
    }
    for (float x : {0.0f, 1e6f, -3e7f}) {
        float s, c;
        VnParticleSinCos(x, s, c);
        EXPECT_EQ(s, std::sin(x)) << x;
        EXPECT_EQ(c, std::cos(x)) << x;
    }
}

TEST_F(ParticlesTest, QuadWriterRunsAndSingleQuadsShareAReservationUpToItsLast)
{
    // Three quads by a run, one by Add, then a run filled to the reservation's last
    // quad: the next goes into a new draw. Indices by hand from each draw's first vertex.
    VnParticleQuadWriter& writer = m_pManager->GetQuadWriter();
    VnNodeBase* pMaterial = m_pMaterials->GetDefaultMaterial();
    VnParticleQuadWriter::Run run;
    VnVector4* pPos;
    uint32_t* pCol;
    float* pUv;
    run = writer.BeginRun(pMaterial, 4, 4);
    EXPECT_EQ(run.uiLeft, 4u);
    for (int i = 0; i < 3; ++i) run.Next(pPos, pCol, pUv);
    writer.EndRun(run);
    ASSERT_TRUE(writer.Add(pMaterial, 4, 1, pPos, pCol, pUv));
    run = writer.BeginRun(pMaterial, 4, 499);
    EXPECT_EQ(run.uiLeft, 499u);
    while (run.uiLeft) run.Next(pPos, pCol, pUv);
    writer.EndRun(run);
    ASSERT_TRUE(writer.Add(pMaterial, 4, 1, pPos, pCol, pUv));
    writer.Finish();
    EXPECT_EQ(writer.GetQuadsWritten(), 504u);
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> draws; // primitives, indices from the draw's first vertex
    for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
        for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
            std::vector<uint16_t> indices;
            for (uint32_t i = 0; i < 3 * b->m_uiPrimitiveCount; ++i)
                indices.push_back(
                    static_cast<uint16_t>(c->m_pHolder->m_pIndices[b->m_uiFirstIndex + i] - b->m_uiFirstVertex));
            draws.emplace_back(b->m_uiPrimitiveCount, indices);
        }
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].first, 8u);
    EXPECT_EQ(draws[0].second,
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 12, 13, 14, 14, 13, 15}));
    EXPECT_EQ(draws[1].first, 998u);
    EXPECT_EQ(std::vector<uint16_t>(draws[1].second.end() - 6, draws[1].second.end()),
              (std::vector<uint16_t>{1992, 1993, 1994, 1994, 1993, 1995}));
    EXPECT_EQ(draws[2].first, 2u);
    EXPECT_EQ(draws[2].second, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(ParticlesTest, FourSpinsAtOnceGiveTheSameBitsAsOne)
{
    // The quad writer takes four spins at once; each lane must be the one-at-a-time value
    // (a zero spin, of either sign, exactly 0 and 1), also across quadrant edges, at the
    // end of the reduction's range and past it.
    std::vector<float> spins = {0.0f,
                                -0.0f,
                                0.7853982f,
                                1.5707964f,
                                -1.5707964f,
                                3.1415927f,
                                -3.1415927f,
                                4.712389f,
                                6.2831855f,
                                -6.2831855f,
                                99999.99f,
                                -99999.99f,
                                1.0e5f,
                                -1.0e5f,
                                1.0e6f,
                                -3.0e7f,
                                1.0e-30f,
                                -1.0e-30f,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    for (float x = -20.0f; x <= 20.0f; x += 0.0371f) spins.push_back(x);
    while (spins.size() % 4) spins.push_back(0.25f);
    for (size_t i = 0; i < spins.size(); i += 4) {
        float afSin[4], afCos[4];
        VnParticleSinCos4(&spins[i], afSin, afCos);
        for (size_t j = 0; j < 4; ++j) {
            const float x = spins[i + j];
            float s = 0.0f, c = 1.0f;
            if (x != 0.0f) VnParticleSinCos(x, s, c);
            uint32_t uiA, uiB, uiC, uiD;
            std::memcpy(&uiA, &afSin[j], 4);
            std::memcpy(&uiB, &s, 4);
            std::memcpy(&uiC, &afCos[j], 4);
            std::memcpy(&uiD, &c, 4);
            EXPECT_EQ(uiA, uiB) << x;
            EXPECT_EQ(uiC, uiD) << x;
        }
    }
}

TEST_F(ParticlesTest, SystemSpacePlacesQuadsBySystemExceptForTheLitKind)
{
    struct Case
    {
        bool bLit;
        float fCentreX;
    };
    // A particle at 1 along x in a system at 5: the Basic quad is centred at 6, the Lit one at 1.
    for (const Case c : {Case{false, 6.0f}, Case{true, 1.0f}}) {
        m_pPrims->BeginFrame();
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{1.0f, 0.0f, 0.0f, 0.0f};
        VnDefParticleNodeBase* pDef = c.bLit ? static_cast<VnDefParticleNodeBase*>(LongLived<VnDefLitParticleNode>("L"))
                                             : LongLived<VnDefBasicParticleNode>("B");
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {pDef});
        m_pSystemDef->m_uiSystemSpace = 1;
        pSystem->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4{5.0f, 0.0f, 0.0f, 1.0f};
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(1);
        EXPECT_EQ(pSystem->CountParticles(), 1u);
        EXPECT_EQ(pSystem->GetRenderer(c.bLit ? VnSgLitParticleNode::kKind : VnSgBasicParticleNode::kKind)
                      ->GetParticleCount(),
                  1u);
        pSystem->Render();
        const auto batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        const auto& v = batches[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        EXPECT_FLOAT_EQ(0.5f * (v[0].p.x + v[3].p.x), c.fCentreX) << (c.bLit ? "lit" : "basic");
    }
}

TEST_F(ParticlesTest, ALongRunOfQuadsIsEachDrawnRecordsOwnQuadInPoolOrder)
{
    // 150 records over three blocks of 64 spins: node A's, then node B's
    // (moved by (10, 20, 30)), then A's again; some hidden, some dead, one
    // at a block's end. Each drawn record is its own quad, in pool order:
    // centre c and spin t give the corners c + (a, b) with, in the unturned
    // camera's rows x and y, r = (cos t sx, -sin t sx) and u = (sin t sy, cos t sy).
    auto* pDefA = LongLived<VnDefBasicParticleNode>("A");
    auto* pDefB = LongLived<VnDefBasicParticleNode>("B");
    VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDefA, pDefB});
    m_frames.m_fDelta = 0.0f;
    m_pEmitter->EmitParticles(150);
    ParticleKindRenderer* r = pSystem->GetRenderer(VnSgBasicParticleNode::kKind);
    ASSERT_EQ(r->GetParticleCount(), 150u);
    m_nodes[1]->GetLocalMatrixForEdit()->vTran = VnVector4{10.0f, 20.0f, 30.0f, 1.0f};
    const auto nodeOf = [](uint32_t i) { return i >= 70 && i < 110 ? 1 : 0; };
    const auto hidden = [](uint32_t i) { return i == 5 || i == 66 || i == 100; };
    const auto dead = [](uint32_t i) { return i == 20 || i == 63 || i == 120; };
    for (uint32_t i = 0; i < 150; ++i) {
        auto& p = *static_cast<VnBasicParticle*>(r->GetParticle(i));
        const float f = static_cast<float>(i);
        p.m_pNode = m_nodes[static_cast<size_t>(nodeOf(i))];
        p.m_vPosition = VnVector4{0.1f * f, 0.01f * f, -0.05f * f, 0.0f};
        p.m_vScale = VnVector4{0.1f + 0.001f * f, 0.2f + 0.002f * f, 0.3f, 0.0f};
        p.m_fSpin = 0.37f * f - 20.0f;
        p.m_uiColour = 0xFF000000u + i;
        p.m_fU0 = 0.1f;
        p.m_fV0 = 0.2f;
        p.m_fU1 = 0.3f;
        p.m_fV1 = 0.4f;
        p.SetState(dead(i) ? VN_PARTICLE_DEAD : VN_PARTICLE_ALIVE);
        if (hidden(i)) p.m_uiFlags &= ~VN_PARTICLE_DRAW;
    }
    pSystem->Render();
    std::vector<Vertex> vertices;
    for (const Batch& b : Batches()) vertices.insert(vertices.end(), b.vertices.begin(), b.vertices.end());
    ASSERT_EQ(vertices.size(), 4u * 144u);
    uint32_t q = 0;
    for (uint32_t i = 0; i < 150; ++i) {
        if (hidden(i) || dead(i)) continue;
        const float f = static_cast<float>(i);
        const float t = 0.37f * f - 20.0f;
        const float sx = 0.1f + 0.001f * f, sy = 0.2f + 0.002f * f;
        const float rx = std::cos(t) * sx, ry = -std::sin(t) * sx, ux = std::sin(t) * sy, uy = std::cos(t) * sy;
        const float cx = 0.1f * f + (nodeOf(i) ? 10.0f : 0.0f), cy = 0.01f * f + (nodeOf(i) ? 20.0f : 0.0f);
        const float cz = -0.05f * f + (nodeOf(i) ? 30.0f : 0.0f);
        // c + a, c - b, c + b, c - a with a = r + u, b = r - u.
        const float afX[4] = {cx + rx + ux, cx - rx + ux, cx + rx - ux, cx - rx - ux};
        const float afY[4] = {cy + ry + uy, cy - ry + uy, cy + ry - uy, cy - ry - uy};
        const float afU[4] = {0.1f, 0.3f, 0.1f, 0.3f}, afV[4] = {0.4f, 0.4f, 0.2f, 0.2f};
        for (uint32_t k = 0; k < 4; ++k) {
            const Vertex& v = vertices[4 * q + k];
            EXPECT_NEAR(v.p.x, afX[k], 2e-5f) << "record " << i << " corner " << k;
            EXPECT_NEAR(v.p.y, afY[k], 2e-5f) << "record " << i << " corner " << k;
            EXPECT_NEAR(v.p.z, cz, 2e-5f) << "record " << i << " corner " << k;
            EXPECT_EQ(v.colour, 0xFF000000u + i) << "record " << i;
            EXPECT_EQ(v.u, afU[k]) << "record " << i;
            EXPECT_EQ(v.v, afV[k]) << "record " << i;
        }
        ++q;
    }
}

// Only the quads of one material in one list call for a large holder: two systems of 300 quads each fit a holder
// (499 quads) apiece when their materials differ, and take one large holder when they share one (600).
// One material's 499 quads fit a holder; 500 take a large one.
TEST_F(ParticlesTest, OnlyTheQuadsOfOneMaterialCallForALargeHolder)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    // The quads drawn this frame, and the large holders they took.
    const auto QuadsAndLargeHolders = [this] {
        uint32_t uiQuads = 0, uiLarge = 0;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) {
            if (c->m_pHolder && c->m_pHolder->m_uiVertexCapacity > VN_PRIM_HOLDER_CAPACITY) ++uiLarge;
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) uiQuads += b->m_uiPrimitiveCount / 2;
        }
        return std::pair{uiQuads, uiLarge};
    };
    for (const bool bShared : {false, true}) {
        SCOPED_TRACE(bShared ? "one material" : "two materials");
        m_pPrims->BeginFrame();
        VnTNodeRef<VnDefMaterialNode> first(new VnDefMaterialNode()), second(new VnDefMaterialNode());
        std::vector<VnSgParticleSystemNode*> systems;
        for (int i = 0; i < 2; ++i) {
            auto* pDef = LongLived<VnDefStaticParticleNode>("Puffs");
            pDef->AssignNode(i == 1 && !bShared ? second.Get() : first.Get());
            systems.push_back(MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef}));
            m_pEmitter->EmitParticles(300);
        }
        for (VnSgParticleSystemNode* p : systems) p->Render();
        m_pManager->Render();
        const auto [uiQuads, uiLarge] = QuadsAndLargeHolders();
        EXPECT_EQ(uiQuads, 600u);
        EXPECT_EQ(uiLarge, bShared ? 1u : 0u);
    }
    for (const uint32_t uiCount : {499u, 500u}) {
        SCOPED_TRACE(uiCount);
        m_pPrims->BeginFrame();
        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        auto* pDef = LongLived<VnDefStaticParticleNode>("Puffs");
        pDef->AssignNode(material.Get());
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDef});
        m_pEmitter->EmitParticles(static_cast<int32_t>(uiCount));
        pSystem->Render();
        m_pManager->Render();
        const auto [uiQuads, uiLarge] = QuadsAndLargeHolders();
        EXPECT_EQ(uiQuads, uiCount);
        EXPECT_EQ(uiLarge, uiCount == 500u ? 1u : 0u);
    }
}
