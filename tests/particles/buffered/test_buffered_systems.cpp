// Buffered systems, styles, emitters and vertex building: render buffers by
// material, sets by style definition, spawning with its limits, bounds,
// reserve and prewarm, and the quads written into the batch entities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "buffered_fixture.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"
#include "particles/classic/VnParticleManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/host/VnTestRecordingDevice.h"

TEST_F(BufferedTest, RenderBuffersAreOnePerClassAndMaterialAndSetsOnePerDefinition)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefMaterialNode* pSmoke = Material("Smoke");
    VnDefMaterialNode* pSmokeDark = Material("SmokeDark");
    VParticleRenderBuffer* pA = pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pSmoke);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pSmoke), pA);
    // A name that holds another's is still another material.
    VParticleRenderBuffer* pB = pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, pSmokeDark);
    EXPECT_NE(pB, pA);
    EXPECT_EQ(pB->GetMaterial(), pSmokeDark);
    EXPECT_NE(pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_3D, pSmoke), pA);
    EXPECT_EQ(pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_COUNT, pSmoke), nullptr);
    EXPECT_EQ(pSystem->GetRenderBuffer(-1, pSmoke), nullptr);
    EXPECT_EQ(m_pManager->GetRenderBufferCount(), 3u);

    // Two instances of one style definition share a set; a second definition gets a new one.
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = pSmoke;
    VnSgVParticleStyleStandard* pFirst = StyleUnder(pSystem, pDef);
    VnSgVParticleStyleStandard* pSecond = StyleUnder(pSystem, pDef);
    EXPECT_EQ(pFirst->GetRenderBuffer(), pA);
    EXPECT_EQ(pFirst->GetSetIndex(), 0);
    EXPECT_EQ(pSecond->GetSetIndex(), 0);
    EXPECT_EQ(pA->BindStyle(pFirst), 0);
    EXPECT_EQ(pA->GetSimulator(0)->m_BoundStyles.size(), 2u);
    auto* pOtherDef = new VnDefVParticleStyleStandard();
    pOtherDef->ReferenceMaterial = pSmoke;
    VnSgVParticleStyleStandard* pThird = StyleUnder(pSystem, pOtherDef);
    EXPECT_EQ(pThird->GetSetIndex(), 1);
    EXPECT_EQ(pA->GetSimulator(1)->m_Streams.m_uiStreamCount, 10u);
    // Leaving keeps the set and its particles.
    pThird->Detach();
    EXPECT_EQ(pThird->GetSetIndex(), -1);
    EXPECT_EQ(pA->GetSimulatorCount(), 2u);
    EXPECT_EQ(pA->GetSimulator(1)->m_BoundStyles.size(), 0u);
}

// Styles of one definition share a set; unbinding one leaves the others
// bound: of A, B and C, A's detaching leaves C and B, B's then leaves C.
TEST_F(BufferedTest, UnbindingAStyleLeavesTheOthersOfItsSetBound)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = EndlessQuads();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pA = StyleUnder(pSystem, pDef, &pEmitter);
    auto* pB = static_cast<VnSgVParticleStyleStandard*>(Instance(pDef, pEmitter, "B"));
    auto* pC = static_cast<VnSgVParticleStyleStandard*>(Instance(pDef, pEmitter, "C"));
    pB->RebindRenderBuffer();
    pC->RebindRenderBuffer();
    VParticleRenderBuffer* pBuffer = pA->GetRenderBuffer();
    ASSERT_NE(pBuffer, nullptr);
    ASSERT_EQ(pB->GetRenderBuffer(), pBuffer);
    using Styles = std::vector<VnSgVParticleStyleBase*>;
    const Styles& bound = pBuffer->GetSimulator(0)->m_BoundStyles;
    ASSERT_EQ(bound, (Styles{pA, pB, pC}));
    pA->Detach();
    EXPECT_EQ(bound, (Styles{pC, pB}));
    pB->Detach();
    EXPECT_EQ(bound, (Styles{pC}));
}

TEST_F(BufferedTest, StylesSpawnWithTheirLifeRangeLimitAndTiles)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = Material("Dust");
    pDef->LifeMin = 0.0f;
    pDef->LifeMax = 2.0f;
    StaticTile(pDef, 4, 5);
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    ASSERT_NE(pStyle->GetRenderBuffer(), nullptr);
    pStyle->LifeMul = 2.0f;
    pStyle->SpawnParticles(64, pEmitter, 0.0f);
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    ASSERT_EQ(pSim->GetCount(), 64u);
    ExpectLivesWithin(pSim, 0, 64, 0.002f, 4.0f); // (0.001 .. 2) x LifeMul 2
    // Tile 5 of 4 x 4: row 1, column 1.
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(pSim->Stream(VP_STREAM_TEXTILE)[i], VnVector4(0.25f, 0.25f, 0.5f, 0.5f));
    // A limit of 100 with 95 alive lets a request of 10 add 5.
    pStyle->GetRenderBuffer()->m_iParticleLimit = 100;
    pStyle->SpawnParticles(31, pEmitter, 0.0f);
    EXPECT_EQ(pSim->GetCount(), 95u);
    pStyle->SpawnParticles(10, pEmitter, 0.0f);
    EXPECT_EQ(pSim->GetCount(), 100u);
    pStyle->SpawnParticles(10, pEmitter, 0.0f);
    EXPECT_EQ(pSim->GetCount(), 100u);
    // A limit lowered below what lives (50 with 100 alive) lets nothing in.
    pStyle->GetRenderBuffer()->m_iParticleLimit = 50;
    pStyle->SpawnParticles(10, pEmitter, 0.0f);
    EXPECT_EQ(pSim->GetCount(), 100u);

    // No life at all, or no life multiplier: nothing.
    pStyle->GetRenderBuffer()->m_iParticleLimit = -1;
    pStyle->LifeMul = 0.0f;
    pStyle->SpawnParticles(10, pEmitter, 0.0f);
    EXPECT_EQ(pSim->GetCount(), 100u);
    pStyle->LifeMul = 1.0f;
    pDef->LifeMax = 0.0f;
    pStyle->SpawnParticles(10, pEmitter, 0.0f);
    EXPECT_EQ(pSim->GetCount(), 100u);
    // A negative LifeMin with LifeMax not 0: particles that never die.
    pDef->LifeMin = -1.0f;
    pDef->LifeMax = 1.0f;
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSim->GetCount(), 101u);
    EXPECT_EQ(pSim->Stream(VP_STREAM_LIFE)[100].w, VN_VPARTICLE_ENDLESS);
    EXPECT_EQ(pSim->Stream(VP_STREAM_LIFE)[100].z, 0.0f);
    // LifeMin 2 with LifeMax 0: the maximum is taken as 0.001, a life of
    // 0.001 .. 2 that ends (not endless).
    pDef->LifeMin = 2.0f;
    pDef->LifeMax = 0.0f;
    pStyle->SpawnParticles(8, pEmitter, 0.0f);
    ASSERT_EQ(pSim->GetCount(), 109u);
    ExpectLivesWithin(pSim, 101, 109, 0.001f, 2.0f);
}

// Tiles count along a row first: of a 4 x 4 sheet, tile 1 is the second
// column of the first row, tile 4 the first column of the second row, tile 6
// the third column of the second row; each rectangle is (u0, v0, u1, v1).
TEST_F(BufferedTest, TilesCountAlongEachRowFirst)
{
    auto* pDef = EndlessQuads();
    m_nodes.emplace_back(pDef);
    pDef->TexTilesDim = 4;
    pDef->Reset();
    struct Case
    {
        uint32_t uiTile;
        VnVector4 rect;
    };
    const Case cases[] = {{0, VnVector4(0.0f, 0.0f, 0.25f, 0.25f)},
                          {1, VnVector4(0.25f, 0.0f, 0.5f, 0.25f)},
                          {4, VnVector4(0.0f, 0.25f, 0.25f, 0.5f)},
                          {6, VnVector4(0.5f, 0.25f, 0.75f, 0.5f)},
                          {15, VnVector4(0.75f, 0.75f, 1.0f, 1.0f)}};
    for (const Case& c : cases) EXPECT_EQ(pDef->Tile(c.uiTile), c.rect) << c.uiTile;
}

TEST_F(BufferedTest, TilesAreBuiltWithoutAMaterialAndRandomTilesStayInTheGrid)
{
    auto* pDef = new VnDefVParticleStyleStandard();
    m_nodes.emplace_back(pDef);
    pDef->TexTilesDim = 4;
    pDef->TexTilesMode = VN_VPARTICLE_TILES_RANDOM;
    pDef->Reset();
    ASSERT_EQ(pDef->GetTileCount(), 16u);
    EXPECT_EQ(pDef->Tile(15), VnVector4(0.75f, 0.75f, 1.0f, 1.0f));
    EXPECT_EQ(pDef->Tile(16), VnVector4(0, 0, 0, 0));
    // The largest grid built is 64 x 64.
    pDef->TexTilesDim = 4096;
    pDef->Reset();
    EXPECT_EQ(pDef->GetTileCount(), 64u * 64u);
    pDef->TexTilesDim = 0;
    pDef->Reset();
    ASSERT_EQ(pDef->GetTileCount(), 1u);
    EXPECT_EQ(pDef->Tile(0), VnVector4(0, 0, 1, 1));
}

TEST_F(BufferedTest, FixedStylesSpawnInContiguousRingPieces)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyleFixedBuffer();
    pDef->ReferenceMaterial = Material("Sparks");
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    ASSERT_NE(pStyle->GetRenderBuffer(), nullptr);
    auto* pSim = dynamic_cast<VParticleStyleSimulatorFixed*>(pStyle->GetRenderBuffer()->GetSimulator(0));
    ASSERT_NE(pSim, nullptr);
    pStyle->SpawnParticles(50, pEmitter, 0.0f); // cursor 0 -> 450
    EXPECT_EQ(pSim->m_uiRingCursor, 450u);
    // 120 with the cursor at 450 of 500: 50 and then 70.
    pStyle->SpawnParticles(120, pEmitter, 0.0f);
    EXPECT_EQ(pSim->m_uiRingCursor, 330u);
    EXPECT_EQ(pSim->GetCount(), 500u);
}

TEST_F(BufferedTest, EmittersSpawnByRateBurstDelayAndCap)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiConstant;
        float fRate;
        float fLifeTime;
        int32_t iSpawnings;
        float fInitialDelay;
        uint32_t uiFrames;
        uint32_t uiExpected;
        uint32_t uiMostInAFrame;
    };
    const Case aCases[] = {
        // 10 a second for one second: one every sixth frame, never two at once.
        {"rate", 1, 10.0f, -1.0f, 0, 0.0f, 60, 10, 1},
        // Bursts of 5, three of them, a second apart (at 0, 1 and 2 s).
        {"bursts", 0, 5.0f, -1.0f, 3, 0.0f, 240, 15, 5},
        {"no bursts", 0, 5.0f, -1.0f, 0, 0.0f, 240, 0, 0},
        {"endless bursts", 0, 5.0f, -1.0f, -1, 0.0f, 240, 20, 5},
        // Two seconds of delay first: nothing in the first 120 frames.
        {"delay", 1, 60.0f, -1.0f, 0, 2.0f, 120, 0, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = new VnDefVParticleEmitterNode();
        pDef->ConstantSpawn = c.uiConstant;
        pDef->SpawnRate = c.fRate;
        pDef->SpawnLifeTime = c.fLifeTime;
        pDef->NumSpawnings = c.iSpawnings;
        pDef->SpawnDelay = 1.0f;
        pDef->InitialSpawnDelay = c.fInitialDelay;
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
        pEmitter->Restart();
        uint32_t uiTotal = 0;
        uint32_t uiMost = 0;
        // Whole frames of 1/64 s keep the sums exact.
        const float fDt = c.uiFrames == 60 ? 1.0f / 60.0f : 1.0f / 60.0f;
        for (uint32_t f = 0; f < c.uiFrames; ++f) {
            pEmitter->ComputeSpawnCount(fDt);
            uiTotal += pEmitter->m_uiSpawnCount;
            uiMost = std::max(uiMost, pEmitter->m_uiSpawnCount);
        }
        if (c.uiConstant && c.fInitialDelay == 0.0f)
            EXPECT_NEAR(static_cast<double>(uiTotal), c.uiExpected, 1.0);
        else
            EXPECT_EQ(uiTotal, c.uiExpected);
        EXPECT_EQ(uiMost, c.uiMostInAFrame);
    }
}

// A constant rate carries its fraction from frame to frame and spawns one more only once the fraction is past 1:
// 32 a second in steps of 1/64 s is half a particle a frame, the fraction exactly 1 in the second frame (nothing
// yet) and 1.5 in the third (one, 0.5 carried). Every second frame from the third spawns: 31 in 64 frames.
TEST_F(BufferedTest, AConstantRateSpawnsOneMoreOnlyOnceItsFractionIsPastOne)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 1;
    pDef->SpawnRate = 32.0f;
    pDef->SpawnLifeTime = -1.0f;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    std::vector<uint32_t> counts;
    uint32_t uiTotal = 0;
    for (int f = 0; f < 64; ++f) {
        pEmitter->ComputeSpawnCount(1.0f / 64.0f);
        if (f < 5) counts.push_back(pEmitter->m_uiSpawnCount);
        uiTotal += pEmitter->m_uiSpawnCount;
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 0, 1, 0, 1}));
    EXPECT_EQ(uiTotal, 31u);
}

// The particle manager's global spawn-rate multiplier scales a buffered
// emitter as it scales a classic one: a burst of 5 with the emitter's own
// multiplier 1.5 and the global 2 is 15 particles. The debug line runs from
// the emitter's place, yellow, to its place of the frame before, red.
TEST_F(BufferedTest, TheGlobalSpawnRateScalesEmittersAndTheDebugLineShowsWhichEndIsNow)
{
    VnManagerBase* pSavedParticles = VnParticleManager::ms_pInstance;
    VnParticleManager particles;
    VnParticleManager::ms_pInstance = &particles;
    particles.m_fGlobalSpawnRateMultiplier = 2.0f;
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleEmitterNode();
    pDef->ConstantSpawn = 0;
    pDef->SpawnRate = 5.0f;
    pDef->NumSpawnings = 1;
    auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Instance(pDef, pSystem, "Emitter"));
    pEmitter->Restart();
    pEmitter->SpawnRateMultiplier = 1.5f;
    pEmitter->ComputeSpawnCount(1.0f / 60.0f);
    EXPECT_EQ(pEmitter->m_uiSpawnCount, 15u);
    VnParticleManager::ms_pInstance = pSavedParticles;

    struct Lines : VnDebugManager
    {
        void DrawLineColours(uint32_t uiFrom, uint32_t uiTo, const VnVector4& from, const VnVector4& to,
                             VnNodeBase*) override
        {
            m_auiColours[0] = uiFrom;
            m_auiColours[1] = uiTo;
            m_from = from;
            m_to = to;
            ++m_iLines;
        }
        uint32_t m_auiColours[2] = {0, 0};
        VnVector4 m_from, m_to;
        int m_iLines = 0;
    };
    VnManagerBase* pSavedDebug = VnDebugManager::ms_pInstance;
    Lines lines;
    VnDebugManager::ms_pInstance = &lines;
    pEmitter->GetLocalMatrixForEdit()->SetTranslation(1.0f, 2.0f, 3.0f);
    pEmitter->UpdateTransformTree(nullptr);
    pEmitter->DebugRender();
    VnDebugManager::ms_pInstance = pSavedDebug;
    ASSERT_EQ(lines.m_iLines, 1);
    EXPECT_EQ(lines.m_auiColours[0], 0xFFFFFF00u);
    EXPECT_EQ(lines.m_auiColours[1], 0xFFFF0000u);
    // Here now, at the origin before.
    EXPECT_EQ(lines.m_from.x, 1.0f);
    EXPECT_EQ(lines.m_from.z, 3.0f);
    EXPECT_EQ(lines.m_to.x, 0.0f);
    EXPECT_EQ(lines.m_to.z, 0.0f);
}

// Frames as the program runs them: the update walk, then the window manager's
// transform updates (with OnTransformUpdated for the nodes that ask for it),
// then the system's simulation. An emitter that stands still spawns in every
// frame, as one that moves does.
TEST_F(BufferedTest, EmittersSpawnEveryFrameOfTheWalkStandingStillOrMoving)
{
    for (const bool bMoving : {false, true}) {
        SCOPED_TRACE(bMoving ? "moving" : "standing still");
        VnSgVParticleSystemNode* pSystem = System();
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->SpawnRate = 64.0f; // one a frame of 1/64 s
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        StyleUnder(pSystem, EndlessQuads(), &pEmitter, pEmitterDef);
        pEmitter->Restart();
        m_frame.m_fDelta = 1.0f / 64.0f;
        uint32_t uiFramesWithoutSpawn = 0;
        for (int f = 0; f < 64; ++f) {
            if (bMoving) pSystem->MoveTo(VnVector4(0.01f * static_cast<float>(f), 0.0f, 0.0f, 1.0f));
            const uint32_t uiBefore = pSystem->GetParticleCount();
            m_frame.m_transforms.clear();
            pSystem->UpdateTree(VN_UPDATE_MASK);
            for (VnSgNode* pNode : m_frame.m_transforms) {
                pNode->UpdateWorldMatrix();
                const uint32_t uiFlags = pNode->GetExtFlags();
                if (uiFlags & VN_EF_TRANSFORM_NOTIFY)
                    pNode->OnTransformUpdated();
                else
                    pNode->SetExtFlags(((uiFlags >> 1) & VN_EF_TRANSFORM_CHANGED_PREV) |
                                       (uiFlags & ~(VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV)));
            }
            pSystem->LateUpdate();
            if (pSystem->GetParticleCount() == uiBefore) ++uiFramesWithoutSpawn;
        }
        EXPECT_EQ(pSystem->GetParticleCount(), 64u);
        EXPECT_EQ(uiFramesWithoutSpawn, 0u);
    }
}

TEST_F(BufferedTest, ASystemAtItsMaximumGetsNoNewParticles)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->m_uiMaxParticles = 600;
    auto* pDef = new VnDefVParticleStyleFixedBuffer();
    pDef->ReferenceMaterial = Material("Ring");
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->SpawnRate = 6000.0f;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 500u);
    pEmitter->ComputeSpawnCount(0.1f); // 600 due, 100 of room
    EXPECT_EQ(pEmitter->m_uiSpawnCount, 100u);
    // Past the maximum (two fixed rings hold 1000): no room, not an enormous one.
    auto* pSecond = new VnDefVParticleStyleFixedBuffer();
    pSecond->ReferenceMaterial = pDef->ReferenceMaterial.Get();
    VnSgVParticleStyleStandard* pOther = StyleUnder(pSystem, pSecond);
    pOther->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 1000u);
    pEmitter->ComputeSpawnCount(0.1f);
    EXPECT_EQ(pEmitter->m_uiSpawnCount, 0u);
}

TEST_F(BufferedTest, BoundsReserveAndPrewarm)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystem->CullRender = 0;
    pSystem->CullUpdate = 0;
    pSystem->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4(10.0f, 0.0f, -4.0f, 1.0f);
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = Material("A");
    pDef->LifeMin = pDef->LifeMax = 100.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(3, pEmitter, 0.0f);
    pSystem->Simulate(0.1f);
    // Without culling no particle bounds: the box of half size 0.1 around the system.
    EXPECT_EQ(pSystem->m_ParticleBounds.m_vMin, VnVector4(9.9f, -0.1f, -4.1f, 0.0f));
    EXPECT_EQ(pSystem->m_ParticleBounds.m_vMax, VnVector4(10.1f, 0.1f, -3.9f, 0.0f));

    // A reserve of 1000 over three render buffers: 333 each, and a limit of 333.
    pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, Material("B"));
    pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_3D, Material("C"));
    pSystemDef->m_uiReserveParticles = 1000;
    pSystem->Reset();
    EXPECT_EQ(pSystem->m_uiBufferReserve, 333u);
    EXPECT_EQ(pStyle->GetRenderBuffer()->m_iParticleLimit, 333);
    EXPECT_GE(pStyle->GetRenderBuffer()->GetSimulator(0)->GetCapacity(), 333u);
    EXPECT_EQ(pSystem->GetParticleCount(), 0u);

    // Prewarm: duration / step rounds.
    const uint32_t uiBefore = pSystem->m_uiSimulations;
    pSystem->Prewarm(1.0f, 0.25f);
    EXPECT_EQ(pSystem->m_uiSimulations, uiBefore + 4);
    pSystem->Prewarm(0.2f, 0.25f);
    EXPECT_EQ(pSystem->m_uiSimulations, uiBefore + 4);
}

// Prewarm spawns from the enabled emitters only: two emitters of two a round
// (8 a second at steps of 0.25 s), the second switched off; four rounds give
// the first one's 8 particles and none of the second's.
TEST_F(BufferedTest, PrewarmSpawnsOnlyFromEnabledEmitters)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pOnDef = EndlessQuads();
    auto* pOffDef = EndlessQuads();
    pOffDef->ReferenceMaterial = Material("Other");
    auto* pOnEmitterDef = new VnDefVParticleEmitterNode();
    pOnEmitterDef->SpawnRate = 8.0f;
    auto* pOffEmitterDef = new VnDefVParticleEmitterNode();
    pOffEmitterDef->SpawnRate = 8.0f;
    VnSgVParticleEmitterNode* pOn = nullptr;
    VnSgVParticleEmitterNode* pOff = nullptr;
    VnSgVParticleStyleStandard* pOnStyle = StyleUnder(pSystem, pOnDef, &pOn, pOnEmitterDef);
    VnSgVParticleStyleStandard* pOffStyle = StyleUnder(pSystem, pOffDef, &pOff, pOffEmitterDef);
    pOn->Restart();
    pOff->Restart();
    pOff->ClearBaseFlagBits(VN_BF_ENABLED);
    pSystem->Prewarm(1.0f, 0.25f);
    EXPECT_EQ(pOnStyle->GetRenderBuffer()->GetTotalCount(), 8u);
    EXPECT_EQ(pOffStyle->GetRenderBuffer()->GetTotalCount(), 0u);
    EXPECT_EQ(pSystem->GetParticleCount(), 8u);
}

TEST_F(BufferedTest, AReserveBeforeAnyRenderBufferDividesNothing)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->m_uiReserveParticles = 1000;
    EXPECT_EQ(pSystem->Reset(), 1);
    EXPECT_EQ(pSystem->m_uiBufferReserve, 0u);
}

TEST_F(BufferedTest, CullingByTheFrustumSkipsOrReportsOutOfView)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = Material("Cull");
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(2, pEmitter, 0.0f);
    pSystem->Simulate(0.01f);
    VnVParticleBufferedEntityBatch& rBatches = pStyle->GetRenderBuffer()->GetBatches();
    // One plane that keeps z >= 5: the particles (near the origin) are behind it.
    const VnVector4 plane(0.0f, 0.0f, 1.0f, -5.0f);
    pSystem->CullRender = 1;
    pSystem->CullUpdate = 0;
    pSystem->RenderWith(VnVParticleCamera(), &plane, 1);
    EXPECT_EQ(rBatches.m_uiVisibleCount, 0u);
    EXPECT_EQ(pSystem->m_bInView, 1u);
    pSystem->CullRender = 0;
    pSystem->CullUpdate = 1;
    pSystem->RenderWith(VnVParticleCamera(), &plane, 1);
    EXPECT_EQ(rBatches.m_uiVisibleCount, 1u);
    EXPECT_EQ(pSystem->m_bInView, 0u);
}

TEST_F(BufferedTest, VerticesGoIntoBatchesOf500Particles)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->RenderListOverride = 34; // "RenderList_Glow"
    VnDefMaterialNode* pMaterial = Material("Quads");
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = pMaterial;
    pDef->ColourMin = pDef->ColourMax = VnVector4(1.2f, 0.5f, -1.0f, 1.0f);
    pDef->LifeMin = pDef->LifeMax = 10.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->RandomSpawnRot = 0;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
    auto* pOtherDef = new VnDefVParticleStyleStandard();
    pOtherDef->ReferenceMaterial = pMaterial;
    VnSgVParticleStyleStandard* pOther = StyleUnder(pSystem, pOtherDef);
    pStyle->SpawnParticles(1001, pEmitter, 0.0f);
    pOther->SpawnParticles(2, pEmitter, 0.0f);
    VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
    ASSERT_EQ(pOther->GetRenderBuffer(), pBuffer);
    pSystem->Simulate(0.001f);
    VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
    ASSERT_GE(rBatches.GetCount(), 4u);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    // 1001 particles: 500, 500 and 1; the second set starts at the fourth entity.
    EXPECT_EQ(rBatches.m_uiVisibleCount, 4u);
    const uint32_t auiPrimitives[4] = {1000, 1000, 2, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        VnResEntity* pMesh = rBatches.GetDefinition(i)->GetMesh();
        ASSERT_NE(pMesh, nullptr);
        ASSERT_EQ(pMesh->m_Sections.size(), 1u);
        EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, auiPrimitives[i]) << i;
        EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_Material.Get(), pMaterial);
        // Choice 34 is render list 33, in bits 5 to 12.
        EXPECT_EQ((pMesh->m_Sections[0].m_uiListWord >> 5) & 0xFFu, 33u);
        EXPECT_TRUE(rBatches.GetInstance(i)->HasBaseFlags(VN_BF_ACTIVE_RENDER));
        const std::string name = rBatches.GetDefinition(i)->GetNameOrNoName();
        EXPECT_EQ(name.rfind("BatchEnt_", 0), 0u);
        EXPECT_EQ(name.size(), std::strlen("BatchEnt_") + 8 + 1 + 1 + 1) << name;
        EXPECT_EQ(name.substr(name.size() - 3), "_" + std::to_string(i) + "_");
    }
    // The first quad: one corner order, colour clamped per byte, offsets in the last uv set.
    VnResEntity* pMesh = rBatches.GetDefinition(0)->GetMesh();
    const auto* pIndices = reinterpret_cast<const uint16_t*>(pMesh->GetStreamData(VN_STREAM_INDEX, 0));
    const uint16_t auiIndices[12] = {0, 3, 1, 0, 2, 3, 4, 7, 5, 4, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pIndices[i], auiIndices[i]) << i;
    const auto* pColours = reinterpret_cast<const uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    EXPECT_EQ(pColours[0], 0xFFFF7F00u);
    EXPECT_EQ(pColours[3], 0xFFFF7F00u);
    ASSERT_EQ(pMesh->GetUvStreamCount(), 2u);
    const auto* pOffsets = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 1));
    // Scale 1, no rotation, no pivot: m = (1, 0, 0, 1).
    const float afOffsets[8] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pOffsets[i], afOffsets[i]) << i;
    const auto* pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    const float afUvs[8] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pUvs[i], afUvs[i]) << i;
    const auto* pSecond = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 1));
    EXPECT_EQ(pSecond[5], VnVector4(1.0f, 0.0f, 0.0f, 1.0f));
}

// A material whose layer reads texture coordinates set 2 (bits 12-15 of the
// layer's word) gets batches of four sets: the tile's corners in sets 0, 1
// and 2 alike, the quad's corner offsets in the last.
TEST_F(BufferedTest, BatchesCarryATileSetForEveryOneTheMaterialReadsAndTheOffsetsLast)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefMaterialNode* pMaterial = Material("ThreeSets");
    ASSERT_EQ(pMaterial->AddTextureLayer(), 0);
    pMaterial->GetLayer(0).m_uiState = 2u << 12;
    auto* pDef = new VnDefVParticleStyleStandard();
    pDef->ReferenceMaterial = pMaterial;
    pDef->LifeMin = pDef->LifeMax = 10.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->RandomSpawnRot = 0;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    pSystem->Simulate(0.001f);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    VnVParticleBufferedEntityBatch& rBatches = pStyle->GetRenderBuffer()->GetBatches();
    ASSERT_GE(rBatches.GetCount(), 1u);
    VnResEntity* pMesh = rBatches.GetDefinition(0)->GetMesh();
    ASSERT_NE(pMesh, nullptr);
    ASSERT_EQ(pMesh->GetUvStreamCount(), 4u);
    const float afUvs[8] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        const auto* pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, k));
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pUvs[i], afUvs[i]) << "set " << k << " " << i;
    }
    // Scale 1, no rotation, no pivot.
    const auto* pOffsets = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 3));
    const float afOffsets[8] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pOffsets[i], afOffsets[i]) << i;
}

// The system's lit switch reaches every batch definition and instance (base
// flag bit 25, 0x02000000) whichever way it last went, at every render, and
// leaves their other bits as they were.
TEST_F(BufferedTest, TheLitSwitchReachesEveryBatchEntityBothWays)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    VnVParticleBufferedEntityBatch& rBatches = ThreeFilledBatches(pSystem);
    ASSERT_GE(rBatches.GetCount(), 3u);
    constexpr uint32_t kLit = 0x02000000u;
    // Lit, lit again, unlit, unlit again, lit.
    const struct
    {
        uint32_t uiLit;
        bool bSetBefore; // the bit set on every entity by hand before the render
    } aCases[] = {{1, false}, {1, false}, {0, false}, {0, false}, {0, true}, {1, false}};
    for (size_t c = 0; c < std::size(aCases); ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        if (aCases[c].bSetBefore)
            for (uint32_t i = 0; i < rBatches.GetCount(); ++i) {
                rBatches.GetDefinition(i)->SetBaseFlagBits(kLit);
                rBatches.GetInstance(i)->SetBaseFlagBits(kLit);
            }
        pSystemDef->LitParticles = aCases[c].uiLit;
        std::vector<uint32_t> definitionOthers, instanceOthers;
        for (uint32_t i = 0; i < rBatches.GetCount(); ++i) {
            definitionOthers.push_back(rBatches.GetDefinition(i)->GetBaseFlags() & ~kLit);
            instanceOthers.push_back(rBatches.GetInstance(i)->GetBaseFlags() & ~kLit);
        }
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        for (uint32_t i = 0; i < rBatches.GetCount(); ++i) {
            const uint32_t uiWant = aCases[c].uiLit ? kLit : 0u;
            EXPECT_EQ(rBatches.GetDefinition(i)->GetBaseFlags() & kLit, uiWant) << i;
            EXPECT_EQ(rBatches.GetInstance(i)->GetBaseFlags() & kLit, uiWant) << i;
            EXPECT_EQ(rBatches.GetDefinition(i)->GetBaseFlags() & ~kLit, definitionOthers[i]) << i;
            // The filled ones are shown by the render: the rest as they were.
            const uint32_t uiShown = i < 3 ? (VN_BF_ENABLED | VN_BF_ACTIVE_RENDER) : 0u;
            EXPECT_EQ(rBatches.GetInstance(i)->GetBaseFlags() & ~kLit, instanceOthers[i] | uiShown) << i;
        }
    }
}

// The system's bloom, glow and accumulate switches reach every batch
// definition and instance, on and then off again; its point-light-lit switch
// clears the "not lit by point lights" bits (definition render bit 24,
// instance render bit 25) when on and sets them when off.
TEST_F(BufferedTest, TheBloomGlowAccumulateAndPointLightSwitchesReachEveryBatchEntity)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    VnVParticleBufferedEntityBatch& rBatches = ThreeFilledBatches(pSystem);
    ASSERT_GE(rBatches.GetCount(), 3u);
    // Bloom, glow, accumulate and point-light switches, each on its own.
    const uint32_t auiCases[][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const auto& c : auiCases) {
        SCOPED_TRACE(testing::Message() << "switches " << c[0] << c[1] << c[2] << c[3]);
        pSystemDef->BloomParticles = c[0];
        pSystemDef->GlowParticles = c[1];
        pSystemDef->AccumulateParticles = c[2];
        pSystemDef->PLSLitParticles = c[3];
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        for (uint32_t i = 0; i < rBatches.GetCount(); ++i) {
            auto* pDefinition = rBatches.GetDefinition(i);
            auto* pInstance = rBatches.GetInstance(i);
            EXPECT_EQ(pDefinition->m_Colours.EnableBloom, c[0]) << i;
            EXPECT_EQ(pInstance->m_Colours.EnableBloom, c[0]) << i;
            EXPECT_EQ(pDefinition->m_Colours.EnableGlow, c[1]) << i;
            EXPECT_EQ(pInstance->m_Colours.EnableGlow, c[1]) << i;
            EXPECT_EQ(pDefinition->m_Colours.EnableAccumulate, c[2]) << i;
            EXPECT_EQ(pInstance->m_Colours.EnableAccumulate, c[2]) << i;
            EXPECT_EQ(pDefinition->m_uiRenderDefFlags & (1u << 24), c[3] ? 0u : (1u << 24)) << i;
            EXPECT_EQ(pInstance->m_uiRenderFlags & (1u << 25), c[3] ? 0u : (1u << 25)) << i;
        }
    }
}

// A system-space system's particle box turns with the system before it is
// moved to the system's place: a particle of half-size 0.5 at (-2, 0, 0) in a
// system turned half a turn about y and standing at (10, 0, 0) spans x 1.5 to
// 2.5 turned; with the system's own box of half-size 0.1 about its origin,
// x runs from 9.9 to 12.5 once placed.
TEST_F(BufferedTest, ASystemSpaceBoxTurnsWithTheSystem)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    pSystemDef->SystemSpace = 1;
    pSystem->CullRender = 0;
    pSystem->CullUpdate = 1;
    VnMatrix44& world = pSystem->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world = VnMatrix44::MakeIdentity();
    world.vRowX = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    world.vRowZ = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    world.vTran = VnVector4(10.0f, 0.0f, 0.0f, 1.0f);
    auto* pStyleDef = EndlessQuads();
    pStyleDef->ScaleMin = pStyleDef->ScaleMax = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->PosMin = pEmitterDef->PosMax = VnVector4(-2.0f, 0.0f, 0.0f, 0.0f);
    pEmitterDef->VelMin = pEmitterDef->VelMax = 0.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pStyleDef, &pEmitter, pEmitterDef);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    ASSERT_EQ(pSystem->GetParticleCount(), 1u);
    ASSERT_FLOAT_EQ(pStyle->GetRenderBuffer()->GetPositionStream(0)[0].x, -2.0f);
    pSystem->Simulate(0.01f);
    const VnVector4& lo = pSystem->m_ParticleBounds.m_vMin;
    const VnVector4& hi = pSystem->m_ParticleBounds.m_vMax;
    EXPECT_FLOAT_EQ(lo.x, 9.9f);
    EXPECT_FLOAT_EQ(hi.x, 12.5f);
    EXPECT_FLOAT_EQ(lo.y, -0.5f);
    EXPECT_FLOAT_EQ(hi.y, 0.5f);
    EXPECT_FLOAT_EQ(lo.z, -0.5f);
    EXPECT_FLOAT_EQ(hi.z, 0.5f);
}

// A ring particle whose life ends is parked out of sight for good: with a
// linear alpha fade its alpha stays 0 in the steps after (its base alpha is
// cleared, not only the alpha drawn that step).
TEST_F(BufferedTest, AParkedRingParticleStaysOutOfSight)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyleFixedBuffer();
    pDef->ReferenceMaterial = Material("Ring");
    pDef->LifeMin = pDef->LifeMax = 0.5f;
    pDef->AlphaFade = 1;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    ASSERT_EQ(pSim->GetCount(), 500u);
    for (int step = 0; step < 3; ++step) {
        pSystem->Simulate(0.3f);
        float fMost = 0.0f;
        for (uint32_t i = 0; i < pSim->GetCount(); ++i) fMost = std::max(fMost, pSim->Stream(VP_STREAM_COLOUR)[i].w);
        // Alive at 0.3 s (alpha 0.4), parked from the second step on.
        if (step == 0)
            EXPECT_NEAR(fMost, 0.4f, 1e-5f);
        else
            EXPECT_EQ(fMost, 0.0f) << step;
    }
}

// Each step hides every batch and the render shows those it fills: 1001
// particles fill three batches of 500; with 10 left only the first is shown.
TEST_F(BufferedTest, BatchesLeftEmptyAreHiddenAtTheNextStep)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleStyleStandard* pStyle = nullptr;
    VnVParticleBufferedEntityBatch& rBatches = ThreeFilledBatches(pSystem, &pStyle);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    ASSERT_EQ(rBatches.GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(rBatches.GetInstance(i)->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u) << i;
    VParticleStyleSimulator* pSim = pStyle->GetRenderBuffer()->GetSimulator(0);
    while (pSim->GetCount() > 10) pSim->Remove(pSim->GetCount() - 1);
    pSystem->Simulate(0.001f);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    EXPECT_NE(rBatches.GetInstance(0)->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
    EXPECT_EQ(rBatches.GetInstance(1)->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
    EXPECT_EQ(rBatches.GetInstance(2)->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
}

// Moving the system carries its emitters at once: their world places follow
// the system's new place (an emitter 1 m up the system's y sits 1 m above it).
TEST_F(BufferedTest, MovingTheSystemCarriesItsEmittersAtOnce)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pEmitter->GetLocalMatrixForEdit()->vTran = VnVector4(0.0f, 1.0f, 0.0f, 1.0f);
    struct Case
    {
        VnVector4 to;
        VnVector4 emitterAt;
    };
    const Case cases[] = {{VnVector4(3.0f, 4.0f, 5.0f, 1.0f), VnVector4(3.0f, 5.0f, 5.0f, 1.0f)},
                          {VnVector4(-2.0f, 0.0f, 7.5f, 1.0f), VnVector4(-2.0f, 1.0f, 7.5f, 1.0f)}};
    for (const Case& c : cases) {
        pSystem->MoveTo(c.to);
        const VnVector4& at = pEmitter->GetUpdateWorldMatrix().vTran;
        EXPECT_FLOAT_EQ(at.x, c.emitterAt.x);
        EXPECT_FLOAT_EQ(at.y, c.emitterAt.y);
        EXPECT_FLOAT_EQ(at.z, c.emitterAt.z);
    }
}

// The system fills its batches in a plain window only: a shadow-map window
// and a window without post effects draw none of its particles.
TEST_F(BufferedTest, ShadowMapWindowsAndWindowsWithoutEffectsDrawNoParticles)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pStyle->SpawnParticles(3, pEmitter, 0.0f);
    VnTestStandInWindows windows;
    VnTestWindow* pWindow = windows.CurrentWindow();
    struct Case
    {
        const char* pcName;
        uint32_t uiWindowFlags;
        uint32_t uiBaseFlags;
        bool bDrawn;
    };
    const Case cases[] = {{"plain", 0u, 0u, true},
                          {"shadow map", VN_WF_SHADOW_MAP, 0u, false},
                          {"no post effects", 0u, VN_BF_NO_POST_EFFECTS, false},
                          {"plain again", 0u, 0u, true}};
    for (const Case& c : cases) {
        pWindow->SetCase(c.uiWindowFlags, c.uiBaseFlags);
        pSystem->Simulate(0.001f); // hides every batch
        pSystem->Render();
        VnVParticleBufferedEntityBatch& rBatches = pStyle->GetRenderBuffer()->GetBatches();
        ASSERT_GE(rBatches.GetCount(), 1u) << c.pcName;
        EXPECT_EQ((rBatches.GetInstance(0)->GetBaseFlags() & VN_BF_ACTIVE_RENDER) != 0, c.bDrawn) << c.pcName;
    }
}

// The system's space reaches its batch entities at every render, both ways:
// in system space they inherit the system's transform, in world space not.
TEST_F(BufferedTest, BatchEntitiesInheritTheSystemsTransformOnlyInSystemSpace)
{
    VnDefVParticleSystemNode* pSystemDef = nullptr;
    VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pStyle->SpawnParticles(501, pEmitter, 0.0f);
    pSystem->Simulate(0.001f);
    VnVParticleBufferedEntityBatch& rBatches = pStyle->GetRenderBuffer()->GetBatches();
    ASSERT_GE(rBatches.GetCount(), 2u);
    for (const uint32_t uiSpace : {1u, 0u, 1u, 0u}) {
        pSystemDef->SystemSpace = uiSpace;
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        for (uint32_t i = 0; i < rBatches.GetCount(); ++i)
            EXPECT_EQ(rBatches.GetInstance(i)->IsInheriting() != 0, uiSpace != 0) << "space " << uiSpace << ", " << i;
    }
}

// A filled batch entity must reach the screen: enabled, allowed in normal
// windows, with a box around its quads for the view test, and its mesh marked
// for the vertex program when its quads face the camera (3D quads are not).
TEST_F(BufferedTest, FilledBatchEntitiesAreDrawnInNormalWindowsInsideTheBoxOfTheirQuads)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnDefMaterialNode* pMaterial = Material("Dust");
    auto* pFacingDef = new VnDefVParticleStyleStandard();
    pFacingDef->ReferenceMaterial = pMaterial;
    pFacingDef->LifeMin = pFacingDef->LifeMax = 10.0f;
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->RandomSpawnRot = 0;
    pEmitterDef->PosMin = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
    pEmitterDef->PosMax = VnVector4(5.0f, 2.0f, 3.0f, 0.0f);
    pEmitterDef->VelMin = pEmitterDef->VelMax = 0.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pFacing = StyleUnder(pSystem, pFacingDef, &pEmitter, pEmitterDef);
    auto* pOrientedDef = new VnDefVParticleStyle3D();
    pOrientedDef->ReferenceMaterial = pMaterial;
    VnSgVParticleStyleStandard* pOriented = StyleUnder(pSystem, pOrientedDef);
    pFacing->SpawnParticles(40, pEmitter, 0.0f);
    pSystem->Simulate(0.001f);
    VnVParticleBufferedEntityBatch& rBatches = pFacing->GetRenderBuffer()->GetBatches();
    ASSERT_GE(rBatches.GetCount(), 1u);
    EXPECT_FALSE(rBatches.GetInstance(0)->HasBaseFlags(VN_BF_ENABLED)); // not filled yet
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    VnSgEntityNode* pEntity = rBatches.GetInstance(0);
    EXPECT_TRUE(pEntity->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER));
    EXPECT_NE(pEntity->m_uiRenderFlags & VN_RF_NORMAL_WINDOWS, 0u);
    VnResEntity* pMesh = rBatches.GetDefinition(0)->GetMesh();
    EXPECT_NE(pMesh->m_uiMeshFlags & VN_MESH_FACING_QUADS, 0u);
    // Centres from (1, 2, 3) to (5, 2, 3); quads of scale 1 open by at most
    // |1| + |1| = 2 along the camera's axes.
    const VnEntityBounds& rBox = pEntity->GetBoundsArray()[0];
    const float afMin[3] = {-1.0f, 0.0f, 1.0f}, afMax[3] = {7.0f, 4.0f, 5.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(rBox.m_vLocalMin.v[k], afMin[k]) << k;
        EXPECT_LE(rBox.m_vLocalMax.v[k], afMax[k]) << k;
        EXPECT_LE(rBox.m_vLocalMin.v[k], afMin[k] + (k == 0 ? 4.0f : 0.0f)) << k;
        EXPECT_GE(rBox.m_vLocalMax.v[k], afMax[k] - (k == 0 ? 4.0f : 0.0f)) << k;
    }
    EXPECT_EQ(pMesh->m_Sections[0].m_vMin.y, rBox.m_vLocalMin.y);
    // The oriented set's mesh carries its corners itself.
    ASSERT_NE(pOriented->GetRenderBuffer(), nullptr);
    pOriented->GetRenderBuffer()->Reserve(10);
    VnVParticleBufferedEntityBatch& rOriented = pOriented->GetRenderBuffer()->GetBatches();
    ASSERT_GE(rOriented.GetCount(), 1u);
    EXPECT_EQ(rOriented.GetDefinition(0)->GetMesh()->m_uiMeshFlags & VN_MESH_FACING_QUADS, 0u);
}

TEST_F(BufferedTest, ARenderBufferWithoutAMaterialMakesNoBatches)
{
    VnSgVParticleSystemNode* pSystem = System();
    VParticleRenderBuffer* pBuffer = pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, nullptr);
    ASSERT_NE(pBuffer, nullptr);
    pBuffer->Reserve(1200);
    EXPECT_EQ(pBuffer->GetBatches().GetCount(), 0u);
}

TEST_F(BufferedTest, FaceAxisPlusZGivesEveryParticleTheEmittersFrame)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyle3D();
    pDef->ReferenceMaterial = Material("Leaves");
    auto* pEmitterDef = new VnDefVParticleEmitterNode();
    pEmitterDef->SpawnFaceAxis = VN_VPARTICLE_FACE_PZ;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
    const VnMatrix44& world = TurnAQuarterAboutY(pEmitter);
    pStyle->SpawnParticles(3, pEmitter, 0.0f);
    VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
    ASSERT_NE(pBuffer->GetAxisUStream(0), nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pBuffer->GetAxisUStream(0)[i], world.vRowX);
        EXPECT_EQ(pBuffer->GetAxisVStream(0)[i], world.vRowY);
        EXPECT_EQ(pBuffer->GetAxisWStream(0)[i], world.vRowZ);
    }
}

// With a device, facing quads go straight into each batch entity's locked
// vertex buffer from the second frame on (the first makes the buffer from the
// streams): the bytes drawn are those the streams, interleaved, would give,
// through deaths, an unmoved camera (normals kept) and a turned one, lit and
// unlit, and a count that shrinks inside a batch.
TEST_F(BufferedTest, FacingQuadsWrittenIntoTheDeviceBufferAreThoseTheStreamsWouldGive)
{
    std::unique_ptr<VnGpuRecordingDevice> pDevice = VnTestMakeRecordingDevice(64, 64);
    pDevice->SetRecording(false);
    VnMeshBuffers::SetDevice(pDevice.get());
    VnVParticleCamera turned;
    turned.vRight = VnVector4(0.6f, 0.0f, -0.8f, 0.0f);
    turned.vForward = VnVector4(0.8f, 0.0f, 0.6f, 0.0f);
    // Both encodings of the writer (SSE2 and, where the processor has it, AVX).
    const bool bWideBefore = VnVParticleWideKernels();
    for (const int iCase : {0, 1, 2, 3}) {
        const bool bLit = (iCase & 1) != 0;
        if (!VnVParticleSetWideKernels(iCase >= 2)) continue;
        // What the device buffers hold after the frame with the camera unmoved
        // (the common frame: no normals written) and after the turned one.
        std::vector<uint8_t> aKept[2];
        std::vector<uint8_t> aDrawn[2];
        for (int iWay = 0; iWay < 2; ++iWay) {
            SCOPED_TRACE(testing::Message() << (bLit ? "lit, " : "unlit, ") << (iWay ? "streams" : "device")
                                            << (iCase >= 2 ? " (AVX)" : ""));
            Reseed(11);
            VnDefVParticleSystemNode* pSystemDef = nullptr;
            VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
            pSystemDef->LitParticles = bLit;
            VnDefVParticleEmitterNode* pEmitterDef = nullptr;
            VnDefVParticleStyleStandard* pDef = VariedQuads(pEmitterDef);
            pDef->AlphaFade = VN_VPARTICLE_FADE_INOUT;
            VnSgVParticleEmitterNode* pEmitter = nullptr;
            VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
            pStyle->SpawnParticles(1003, pEmitter, 0.0f);
            VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
            ASSERT_NE(pBuffer, nullptr);
            VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
            pSystem->Simulate(0.01f);
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            rBatches.SetWriteToDevice(iWay == 0);
            pSystem->Simulate(0.01f);
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            auto collect = [&rBatches](std::vector<uint8_t>& rOut) {
                for (uint32_t i = 0; i < rBatches.m_uiVisibleCount; ++i) {
                    VnResEntity* pMesh = rBatches.GetDefinition(i)->GetMesh();
                    const VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
                    ASSERT_TRUE(pRecord && pRecord->m_pBuffer && pRecord->m_uiInterleaved);
                    // The centre, two normals, the colour and two coordinate sets.
                    ASSERT_EQ(pRecord->m_uiStride, 68u);
                    const uint32_t n = pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount / 2u;
                    const std::vector<uint8_t>& rBytes = pRecord->m_pBuffer->Bytes();
                    rOut.insert(rOut.end(), rBytes.begin(), rBytes.begin() + 4 * n * 68);
                }
            };
            collect(aKept[iWay]);
            // A mark in the first entity's centre stream: the writer that
            // goes to the device leaves it there.
            uint8_t* pCentres = rBatches.GetDefinition(0)->GetMesh()->GetStreamData(VN_STREAM_POSITION, 0);
            std::memset(pCentres, 0x7F, 16);
            pSystem->Simulate(0.05f);
            pSystem->RenderWith(turned, nullptr, 0);
            EXPECT_EQ(pCentres[0] == 0x7F && pCentres[15] == 0x7F, iWay == 0);
            const uint32_t uiCount = pSystem->GetParticleCount();
            EXPECT_LT(uiCount, 1003u); // some died
            EXPECT_GT(uiCount, 500u);  // two batches still
            collect(aDrawn[iWay]);
            pSystem->Cleanup();
        }
        for (const auto* pFrame : {aKept, aDrawn}) {
            SCOPED_TRACE(pFrame == aKept ? "camera unmoved" : "camera turned");
            ASSERT_GT(pFrame[0].size(), 500u * 4 * 68);
            ASSERT_EQ(pFrame[0].size(), pFrame[1].size());
            EXPECT_TRUE(pFrame[0] == pFrame[1]);
            for (size_t b = 0; b < pFrame[0].size(); ++b)
                if (pFrame[0][b] != pFrame[1][b]) {
                    ADD_FAILURE() << "first difference at vertex " << b / 68 << ", byte " << b % 68;
                    break;
                }
        }
    }
    VnVParticleSetWideKernels(bWideBefore);
    VnMeshBuffers::SetDevice(nullptr);
}

namespace
{
// Runs body with the kernels as written (SSE2) and, where the processor has
// it, in the AVX encoding; the choice in force before is put back.
template <class Body>
void InEachEncoding(Body body)
{
    const bool bWideBefore = VnVParticleWideKernels();
    for (const bool bWide : {false, true}) {
        if (!VnVParticleSetWideKernels(bWide)) continue;
        SCOPED_TRACE(bWide ? "AVX" : "SSE2");
        body();
    }
    VnVParticleSetWideKernels(bWideBefore);
}

// How many of particles [0, count) have a quad (batch i / 500, quad i % 500)
// without the tile tileOf(i) in its first coordinate set, bit for bit (-0 is
// not 0): (u1, v0), (u0, v0), (u1, v1), (u0, v1). The first is reported.
template <class TileOf>
uint32_t QuadsWithoutTheirTile(VnVParticleBufferedEntityBatch& rBatches, uint32_t uiCount, TileOf tileOf)
{
    uint32_t uiWrong = 0;
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnResEntity* pMesh = rBatches.GetDefinition(i / 500)->GetMesh();
        const auto* pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 0)) + 8 * (i % 500);
        const VnVector4 t = tileOf(i);
        const float afWant[8] = {t.z, t.y, t.x, t.y, t.z, t.w, t.x, t.w};
        if (std::memcmp(pUvs, afWant, sizeof afWant) != 0 && uiWrong++ == 0)
            ADD_FAILURE() << "particle " << i << " has (" << pUvs[0] << ", " << pUvs[1] << ") ... (" << pUvs[6] << ", "
                          << pUvs[7] << ")";
    }
    return uiWrong;
}
} // namespace

// The writer into the streams leaves a block's tile coordinates alone when all
// its particles have the tile the entity already holds for as many quads.
// Frame by frame the tiles change in every way that must reach the quads: one
// particle alone (in the first batch and in the second), all at once, the
// sign of a zero, and a block that grows past the quads it last filled with
// one tile. After each frame every quad holds its particle's tile: (u1, v0),
// (u0, v0), (u1, v1), (u0, v1) in the first coordinate set.
TEST_F(BufferedTest, TileCoordinatesFollowEveryChangeOfTheParticlesTiles)
{
    const VnVector4 A(0.25f, 0.5f, 0.75f, 1.0f);
    const VnVector4 B(0.0f, 0.0f, 0.5f, 0.5f);
    const VnVector4 Z(0.0f, 0.0f, 1.0f, 1.0f);
    const VnVector4 N(-0.0f, 0.0f, 1.0f, 1.0f); // Z with u0 -0
    struct Frame
    {
        const char* pcWhat;
        uint32_t uiCount;                // live particles this frame
        VnVector4 tile;                  // every particle's tile ...
        uint32_t uiOtherFrom, uiOtherTo; // ... but these
        VnVector4 other;
    };
    const Frame aFrames[] = {
        {"all A", 503, A, 0, 0, A},
        {"all A again", 503, A, 0, 0, A},
        {"particle 7 B", 503, A, 7, 8, B},
        {"particle 7 back to A", 503, A, 0, 0, A},
        {"particle 501 B", 503, A, 501, 502, B},
        {"particle 501 back to A", 503, A, 0, 0, A},
        {"all B", 503, B, 0, 0, B},
        {"all 0", 503, Z, 0, 0, Z},
        {"particle 7 -0", 503, Z, 7, 8, N},
        {"all 0 again", 503, Z, 0, 0, Z},
        {"all -0", 503, N, 0, 0, N},
        {"A to 100, B after", 503, A, 100, 503, B},
        {"100 of A", 100, A, 0, 0, A},
        {"503 of A", 503, A, 0, 0, A},
    };
    InEachEncoding([&] {
        VnSgVParticleSystemNode* pSystem = System();
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
        pStyle->SpawnParticles(503, pEmitter, 0.0f);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        ASSERT_NE(pBuffer, nullptr);
        VParticleStyleSimulator* pSim = pBuffer->GetSimulator(0);
        ASSERT_EQ(pSim->GetCount(), 503u);
        VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
        for (const Frame& f : aFrames) {
            SCOPED_TRACE(f.pcWhat);
            pSim->m_Streams.m_uiCount = f.uiCount;
            VnVector4* pTile = pSim->Stream(VP_STREAM_TEXTILE);
            auto tileOf = [&f](uint32_t i) { return i >= f.uiOtherFrom && i < f.uiOtherTo ? f.other : f.tile; };
            for (uint32_t i = 0; i < f.uiCount; ++i) pTile[i] = tileOf(i);
            pSim->ForgetTiles();
            pSystem->Simulate(0.001f);
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            ASSERT_EQ(pSim->GetCount(), f.uiCount);
            ASSERT_EQ(rBatches.m_uiVisibleCount, (f.uiCount + 499) / 500);
            ASSERT_EQ(rBatches.GetDefinition(0)->GetMesh()->GetUvStreamCount(), 2u);
            EXPECT_EQ(QuadsWithoutTheirTile(rBatches, f.uiCount, tileOf), 0u);
        }
        pSystem->Cleanup();
    });
}

// A style's particles all spawned with one tile are known alike, and the
// vertex writer leaves their quads' coordinates as they are without reading
// the tiles; a later spawn of another tile (the definition changed between
// spawns), or of random tiles, makes them unalike, and every quad then gets
// its own particle's tile. Particles spawned alone set the tile anew.
TEST_F(BufferedTest, TilesSpawnedAlikeStayUnreadUntilASpawnBringsAnotherTile)
{
    const VnVector4 T5(0.25f, 0.25f, 0.5f, 0.5f); // tile 5 of 4 x 4
    const VnVector4 T0(0.0f, 0.0f, 0.25f, 0.25f); // tile 0
    InEachEncoding([&] {
        VnSgVParticleSystemNode* pSystem = System();
        VnDefVParticleStyleStandard* pDef = EndlessQuads();
        StaticTile(pDef, 4, 5);
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        ASSERT_NE(pBuffer, nullptr);
        VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
        // Renders a frame and counts the particles whose quad lacks its tile.
        auto wrongQuads = [&](VParticleStyleSimulator* pSim) {
            pSystem->Simulate(0.001f);
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            const VnVector4* pTile = pSim->Stream(VP_STREAM_TEXTILE);
            return QuadsWithoutTheirTile(rBatches, pSim->GetCount(), [pTile](uint32_t i) { return pTile[i]; });
        };
        pStyle->SpawnParticles(10, pEmitter, 0.0f);
        VParticleStyleSimulator* pSim = pBuffer->GetSimulator(0);
        EXPECT_TRUE(pSim->TilesAlike());
        EXPECT_EQ(wrongQuads(pSim), 0u);
        // Five more of tile 5 keep them alike: the batch then holds 15 quads
        // of tile 5 and is not written again.
        pStyle->SpawnParticles(5, pEmitter, 0.0f);
        EXPECT_TRUE(pSim->TilesAlike());
        EXPECT_EQ(wrongQuads(pSim), 0u);
        EXPECT_EQ(wrongQuads(pSim), 0u);
        // The last three gone and three of tile 0 in their places.
        pSim->m_Streams.m_uiCount = 12;
        StaticTile(pDef, 4, 0);
        pStyle->SpawnParticles(3, pEmitter, 0.0f);
        ASSERT_EQ(pSim->GetCount(), 15u);
        EXPECT_FALSE(pSim->TilesAlike());
        EXPECT_EQ(pSim->Stream(VP_STREAM_TEXTILE)[11], T5);
        EXPECT_EQ(pSim->Stream(VP_STREAM_TEXTILE)[12], T0);
        EXPECT_EQ(wrongQuads(pSim), 0u);
        // Three alone (the others gone): tile 0 is every particle's.
        pSim->m_Streams.m_uiCount = 0;
        pStyle->SpawnParticles(3, pEmitter, 0.0f);
        EXPECT_TRUE(pSim->TilesAlike());
        EXPECT_EQ(wrongQuads(pSim), 0u);
        // Then the same tile again keeps them alike; random tiles do not.
        pStyle->SpawnParticles(2, pEmitter, 0.0f);
        EXPECT_TRUE(pSim->TilesAlike());
        pDef->TexTilesMode = VN_VPARTICLE_TILES_RANDOM;
        pDef->Reset();
        pStyle->SpawnParticles(40, pEmitter, 0.0f);
        EXPECT_FALSE(pSim->TilesAlike());
        EXPECT_EQ(wrongQuads(pSim), 0u);
        pSystem->Cleanup();
    });
}

// Oriented quads open along each particle's own axes: half axes Ua = 2 A and
// Va = 3 B for scale (2, 3) unturned, moved by the pivot's share of Ua, with
// the particle's normal on all four corners. A fixed oriented ring writes its
// newest particles first.
TEST_F(BufferedTest, OrientedQuadsOpenAlongTheParticlesAxesAboutTheirPivot)
{
    for (const bool bFixed : {false, true}) {
        SCOPED_TRACE(bFixed ? "fixed ring" : "growing");
        VnSgVParticleSystemNode* pSystem = System();
        VnDefVParticleStyleStandard* pDef =
            bFixed ? static_cast<VnDefVParticleStyleStandard*>(new VnDefVParticleStyleFixedBuffer3D())
                   : new VnDefVParticleStyle3D();
        pDef->ReferenceMaterial = Material("Leaves");
        pDef->LifeMin = pDef->LifeMax = 100.0f;
        pDef->LockScaleRand = 0;
        pDef->ScaleMin = pDef->ScaleMax = VnVector4(2, 3, 1, 0);
        pDef->PosRotOffset = VnVector4(0.5f, 0, 0, 0);
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->SpawnFaceAxis = VN_VPARTICLE_FACE_PZ;
        pEmitterDef->RandomSpawnRot = 0;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
        // Turned a quarter about y: A = (0, 0, -1), B = (0, 1, 0), N = (1, 0, 0).
        VnMatrix44& world = TurnAQuarterAboutY(pEmitter);
        world.vTran = VnVector4(5, 0, 0, 1);
        pStyle->SpawnParticles(3, pEmitter, 0.0f);
        world.vTran = VnVector4(7, 0, 0, 1);
        pStyle->SpawnParticles(2, pEmitter, 0.0f); // the newest two
        pSystem->Simulate(0.001f);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        ASSERT_NE(pBuffer, nullptr);
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        VnResEntity* pMesh = pBuffer->GetBatches().GetDefinition(0)->GetMesh();
        ASSERT_NE(pMesh, nullptr);
        const auto* pPositions = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
        const auto* pNormals = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0));
        const auto* pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
        const auto* pColours = reinterpret_cast<const uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
        ASSERT_TRUE(pPositions && pNormals && pUvs && pColours);
        // The first quad drawn: the growing buffer's oldest (from x 5), the ring's newest (from x 7).
        const VnVector4& P = pBuffer->GetPositionStream(0)[bFixed ? 495 : 0];
        EXPECT_NEAR(P.x, bFixed ? 7.0f : 5.0f, 1e-4f);
        // Corners P + W +- Ua +- Va with W = 0.5 Ua = (0, 0, -1).
        const VnVector4 aCorners[4] = {VnVector4(0, 3, -3, 0), VnVector4(0, 3, 1, 0), VnVector4(0, -3, -3, 0),
                                       VnVector4(0, -3, 1, 0)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(pPositions[k].x, P.x + aCorners[k].x, 1e-4f) << k;
            EXPECT_NEAR(pPositions[k].y, P.y + aCorners[k].y, 1e-4f) << k;
            EXPECT_NEAR(pPositions[k].z, P.z + aCorners[k].z, 1e-4f) << k;
            EXPECT_EQ(pPositions[k].w, 0.0f) << k;
            EXPECT_NEAR(pNormals[k].x, 1.0f, 1e-6f) << k;
            EXPECT_NEAR(pNormals[k].y, 0.0f, 1e-6f) << k;
            EXPECT_NEAR(pNormals[k].z, 0.0f, 1e-6f) << k;
            EXPECT_EQ(pColours[k], 0xFFFFFFFFu) << k;
        }
        const float afUvs[8] = {1, 0, 0, 0, 1, 1, 0, 1};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(pUvs[i], afUvs[i]) << i;
        if (bFixed) {
            // The ring goes on from the newest: the second quad is the other new one, the third the oldest spawn.
            EXPECT_NEAR(pPositions[4].x - 0.0f, pBuffer->GetPositionStream(0)[496].x, 1e-4f);
            EXPECT_NEAR(pPositions[8].x, 5.0f, 1e-3f);
        }
    }
}

// The system's stop trigger switches its emitters off and leaves itself
// drawing; its clean-up lets go of everything it held: the styles lose their
// render buffers and emitters, the emitters and forces their system, the
// manager the buffers.
TEST_F(BufferedTest, AStopTriggerStopsTheEmittersAndACleanUpLetsEverythingGo)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* apEmitters[2] = {};
    VnSgVParticleStyleStandard* apStyles[2] = {};
    apStyles[0] = StyleUnder(pSystem, EndlessQuads(), &apEmitters[0]);
    auto* p3D = new VnDefVParticleStyle3D();
    p3D->ReferenceMaterial = Material("Leaves");
    apStyles[1] = StyleUnder(pSystem, p3D, &apEmitters[1]);
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(new VnDefVParticleForceDirNode(), pSystem, "Wind"));
    ASSERT_EQ(pForce->GetSystem(), pSystem);
    for (VnSgVParticleStyleStandard* p : apStyles) ASSERT_NE(p->GetRenderBuffer(), nullptr);
    const uint32_t uiBuffersBefore = m_pManager->GetRenderBufferCount();

    pSystem->StopTrigger();
    for (VnSgVParticleEmitterNode* p : apEmitters) {
        EXPECT_FALSE(p->HasBaseFlags(VN_BF_ENABLED));
        EXPECT_FALSE(p->HasBaseFlags(VN_BF_ACTIVE_UPDATE));
    }
    EXPECT_TRUE(pSystem->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    pSystem->Trigger();
    for (VnSgVParticleEmitterNode* p : apEmitters) EXPECT_TRUE(p->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE));

    pSystem->Cleanup();
    for (VnSgVParticleStyleStandard* p : apStyles) {
        EXPECT_EQ(p->GetRenderBuffer(), nullptr);
        EXPECT_EQ(p->GetEmitter(), nullptr);
        EXPECT_EQ(p->GetSetIndex(), -1);
    }
    for (VnSgVParticleEmitterNode* p : apEmitters) EXPECT_EQ(p->GetSystem(), nullptr);
    EXPECT_EQ(pForce->GetSystem(), nullptr);
    EXPECT_EQ(m_pManager->GetRenderBufferCount(), uiBuffersBefore - 2);
    EXPECT_EQ(pSystem->GetParticleCount(), 0u);
}

// An emitter cleaned up leaves its system's list at once and the system's
// stop no longer reaches it; the other emitter stays and is stopped. Taking
// out an emitter the system does not hold (the same one again, or none)
// leaves the list as it is.
TEST_F(BufferedTest, ARemovedEmitterLeavesTheSystemsListAndItsStops)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pGone = nullptr;
    VnSgVParticleEmitterNode* pKept = nullptr;
    StyleUnder(pSystem, EndlessQuads(), &pGone);
    StyleUnder(pSystem, EndlessQuads(), &pKept);
    ASSERT_EQ(pSystem->GetEmitters().size(), 2u);

    pGone->Cleanup();
    EXPECT_EQ(pGone->GetSystem(), nullptr);
    ASSERT_EQ(pSystem->GetEmitters().size(), 1u);
    EXPECT_EQ(pSystem->GetEmitters()[0], pKept);

    pGone->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    pSystem->StopTrigger();
    EXPECT_TRUE(pGone->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE));
    EXPECT_FALSE(pKept->HasBaseFlags(VN_BF_ENABLED));

    for (VnSgVParticleEmitterNode* p : {pGone, static_cast<VnSgVParticleEmitterNode*>(nullptr)}) {
        pSystem->RemoveEmitter(p);
        ASSERT_EQ(pSystem->GetEmitters().size(), 1u);
        EXPECT_EQ(pSystem->GetEmitters()[0], pKept);
    }
}

// The system's frame: every force under it pushes the particles of every
// render buffer before they move (a push of 2 along the force's z for half
// a second: 1 a second more, half a unit further).
TEST_F(BufferedTest, TheSystemsForcesPushEveryBufferBeforeItMoves)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* apStyles[2] = {};
    apStyles[0] = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    auto* pOther = EndlessQuads();
    pOther->ReferenceMaterial = Material("Other");
    apStyles[1] = StyleUnder(pSystem, pOther);
    ASSERT_NE(apStyles[0]->GetRenderBuffer(), apStyles[1]->GetRenderBuffer());
    auto* pForceDef = new VnDefVParticleForceDirNode();
    pForceDef->Force = 2.0f;
    pForceDef->FalloffPower = 0; // everywhere
    Instance(pForceDef, pSystem, "Wind");
    for (VnSgVParticleStyleStandard* p : apStyles) p->SpawnParticles(3, pEmitter, 0.0f);
    VnVector4 aBefore[2][3];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 3; ++i) aBefore[s][i] = apStyles[s]->GetRenderBuffer()->GetPositionStream(0)[i];
    pSystem->Simulate(0.5f);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        VParticleRenderBuffer* pBuffer = apStyles[s]->GetRenderBuffer();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(pBuffer->GetVelocityStream(0)[i].z, 1.0f);
            EXPECT_FLOAT_EQ(pBuffer->GetVelocityStream(0)[i].x, 0.0f);
            EXPECT_FLOAT_EQ(pBuffer->GetPositionStream(0)[i].z, aBefore[s][i].z + 0.5f);
        }
    }
}

// At render time the active camera's rows face the quads (the corner normals
// U - R - 0.2 F and so on, made unit) and its frustum culls the system,
// unless the camera manager's switch turns box culling off.
TEST_F(BufferedTest, RenderingFacesTheActiveCameraAndCullsByItsFrustum)
{
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = camera->GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vRowX = VnVector4(0, 0, 1, 0);  // right
        m.vRowZ = VnVector4(-1, 0, 0, 0); // forward
    }
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    pCameras->SetActiveCamera(camera.Get());
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pStyle->SpawnParticles(1, pEmitter, 0.0f);
    pSystem->CullRender = 1;
    pSystem->Simulate(0.01f);
    VnVParticleBufferedEntityBatch& rBatches = pStyle->GetRenderBuffer()->GetBatches();
    pSystem->Render();
    ASSERT_EQ(rBatches.m_uiVisibleCount, 1u);
    const auto* pNormals =
        reinterpret_cast<const VnVector4*>(rBatches.GetDefinition(0)->GetMesh()->GetStreamData(VN_STREAM_NORMAL, 0));
    ASSERT_NE(pNormals, nullptr);
    // U - R - 0.2 F = (0.2, 1, -1), U + R - 0.2 F = (0.2, 1, 1), -U - R - 0.2 F = (0.2, -1, -1), over 1.428286.
    const float afWant[4][3] = {{0.2f, 1, -1}, {0.2f, 1, 1}, {0.2f, -1, -1}, {0.2f, -1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pNormals[k].x, afWant[k][0] / 1.4282857f, 1e-5f) << k;
        EXPECT_NEAR(pNormals[k].y, afWant[k][1] / 1.4282857f, 1e-5f) << k;
        EXPECT_NEAR(pNormals[k].z, afWant[k][2] / 1.4282857f, 1e-5f) << k;
    }
    // A frustum of one plane keeping z >= 5: the particles near the origin are out.
    VnFrustum frustum;
    frustum.m_aPlanes[0] = VnVector4(0.0f, 0.0f, 1.0f, -5.0f);
    frustum.m_uiPlaneCount = 1;
    camera->SetFrustum(frustum);
    pSystem->Simulate(0.01f);
    pSystem->Render();
    EXPECT_EQ(rBatches.m_uiVisibleCount, 0u);
    const uint32_t uiMode = pCameras->GetMode();
    pCameras->SetModeBits(VN_CAMERA_MODE_NO_BOX_CULLING);
    pSystem->Simulate(0.01f);
    pSystem->Render();
    EXPECT_EQ(rBatches.m_uiVisibleCount, 1u);
    pCameras->SetMode(uiMode);
    pCameras->SetActiveCamera(nullptr);
}

// The scene's box of a system holds at least the cube from -1 to 1.
TEST_F(BufferedTest, ASystemsSceneBoxHoldsAtLeastTheUnitCube)
{
    VnSgVParticleSystemNode* pSystem = System();
    const struct
    {
        VnVector4 lo, hi, wantLo, wantHi;
    } aCases[] = {
        {{1e6f, 1e6f, 1e6f, 0}, {-1e6f, -1e6f, -1e6f, 0}, {-1, -1, -1, 0}, {1, 1, 1, 0}},
        {{-3, 0.5f, -0.5f, 0}, {0.5f, 4, 2, 0}, {-3, -1, -1, 0}, {1, 4, 2, 0}},
    };
    for (const auto& c : aCases) {
        VnAabb box;
        box.Set(c.lo, c.hi);
        EXPECT_EQ(pSystem->GetBounds(box), 1);
        EXPECT_EQ(box.m_vMin, c.wantLo);
        EXPECT_EQ(box.m_vMax, c.wantHi);
    }
}

// A fixed camera-facing ring writes its newest particles first: from the
// ring cursor to the end, then from the start.
TEST_F(BufferedTest, AFixedFacingRingWritesItsNewestParticlesFirst)
{
    VnSgVParticleSystemNode* pSystem = System();
    auto* pDef = new VnDefVParticleStyleFixedBuffer();
    pDef->ReferenceMaterial = Material("Ring");
    pDef->LifeMin = pDef->LifeMax = 100.0f;
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
    VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world = VnMatrix44::MakeIdentity();
    world.vTran = VnVector4(5, 0, 0, 1);
    pStyle->SpawnParticles(3, pEmitter, 0.0f); // slots 497 to 499
    world.vTran = VnVector4(7, 0, 0, 1);
    pStyle->SpawnParticles(2, pEmitter, 0.0f); // slots 495 and 496
    pSystem->Simulate(0.001f);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    VnResEntity* pMesh = pStyle->GetRenderBuffer()->GetBatches().GetDefinition(0)->GetMesh();
    const auto* pCentres = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    ASSERT_NE(pCentres, nullptr);
    // The new particles fill the way the emitter moved: five different places.
    const VnVector4* pPositions = pStyle->GetRenderBuffer()->GetPositionStream(0);
    const uint32_t auiOrder[5] = {495, 496, 497, 498, 499};
    for (uint32_t q = 0; q < 5; ++q) {
        for (uint32_t r = q + 1; r < 5; ++r) ASSERT_NE(pPositions[auiOrder[q]].x, pPositions[auiOrder[r]].x);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(pCentres[4 * q + k].x, pPositions[auiOrder[q]].x) << q << " " << k;
    }
    EXPECT_NEAR(pCentres[0].x, 7.0f, 1e-4f);
    // Then the never-spawned slots from 0, at the origin.
    EXPECT_EQ(pCentres[20].x, 0.0f);
    EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, 1000u);
}

// The render-list override: choice k draws into list k - 1, the last choice
// (35, "RenderList_PostAlpha") into list 34; no override into list 0; a choice
// past the last into list 31.
TEST_F(BufferedTest, TheRenderListOverrideReachesTheLastListAndFallsBackPastIt)
{
    const struct
    {
        int32_t iChoice;
        uint32_t uiList;
    } aCases[] = {{0, 0}, {1, 0}, {35, 34}, {36, 31}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.iChoice);
        VnDefVParticleSystemNode* pSystemDef = nullptr;
        VnSgVParticleSystemNode* pSystem = System(&pSystemDef);
        pSystemDef->RenderListOverride = c.iChoice;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        pSystem->Simulate(0.001f);
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        VnResEntity* pMesh = pStyle->GetRenderBuffer()->GetBatches().GetDefinition(0)->GetMesh();
        ASSERT_NE(pMesh, nullptr);
        EXPECT_EQ((pMesh->m_Sections[0].m_uiListWord >> 5) & 0xFFu, c.uiList);
    }
}

// The kinds' type records under the class ids their files use, each below its parent.
TEST_F(BufferedTest, TypeRecordsCarryTheirIdsAndParents)
{
    const VnTestKindRow cases[] = {
        // Every kind a node file may name, so that each is read.
        {VnVParticleManager::ms_pTypeRecord, "VPVM", VnManagerBase::ms_pTypeRecord},
        {VnDefVParticleSystemNode::ms_pTypeRecord, "VVPS", VnDefTransformNode::ms_pTypeRecord},
        {VnSgVParticleSystemNode::ms_pTypeRecord, "VVPs", VnSgTransformNode::ms_pTypeRecord},
        {VnDefVParticleStyleBase::ms_pTypeRecord, "VVPB", VnDefNode::ms_pTypeRecord},
        {VnSgVParticleStyleBase::ms_pTypeRecord, "VVPb", VnSgNode::ms_pTypeRecord},
        {VnDefVParticleStyleStandard::ms_pTypeRecord, "VVPD", VnDefVParticleStyleBase::ms_pTypeRecord},
        {VnSgVParticleStyleStandard::ms_pTypeRecord, "VVPd", VnSgVParticleStyleBase::ms_pTypeRecord},
        {VnDefVParticleStyle3D::ms_pTypeRecord, "VVPT", VnDefVParticleStyleStandard::ms_pTypeRecord},
        {VnSgVParticleStyle3D::ms_pTypeRecord, "VVPt", VnSgVParticleStyleStandard::ms_pTypeRecord},
        {VnDefVParticleStyleFixedBuffer::ms_pTypeRecord, "VVPF", VnDefVParticleStyleStandard::ms_pTypeRecord},
        {VnSgVParticleStyleFixedBuffer::ms_pTypeRecord, "VVPf", VnSgVParticleStyleStandard::ms_pTypeRecord},
        {VnDefVParticleStyleFixedBuffer3D::ms_pTypeRecord, "VVPQ", VnDefVParticleStyleStandard::ms_pTypeRecord},
        {VnSgVParticleStyleFixedBuffer3D::ms_pTypeRecord, "VVPq", VnSgVParticleStyleStandard::ms_pTypeRecord},
        {VnDefVParticleForceBase::ms_pTypeRecord, "VPVF", VnDefTransformNode::ms_pTypeRecord},
        {VnSgVParticleForceBase::ms_pTypeRecord, "VPVf", VnSgTransformNode::ms_pTypeRecord},
        {VnDefVParticleForcePointNode::ms_pTypeRecord, "VPVP", VnDefVParticleForceBase::ms_pTypeRecord},
        {VnSgVParticleForcePointNode::ms_pTypeRecord, "VPVp", VnSgVParticleForceBase::ms_pTypeRecord},
        {VnDefVParticleForceDirNode::ms_pTypeRecord, "VPVD", VnDefVParticleForceBase::ms_pTypeRecord},
        {VnSgVParticleForceDirNode::ms_pTypeRecord, "VPVd", VnSgVParticleForceBase::ms_pTypeRecord},
        {VnDefVParticleForceFunnelNode::ms_pTypeRecord, "VPVC", VnDefVParticleForceBase::ms_pTypeRecord},
        {VnSgVParticleForceFunnelNode::ms_pTypeRecord, "VPVc", VnSgVParticleForceBase::ms_pTypeRecord},
        {VnDefVParticleEmitterNode::ms_pTypeRecord, "VVPE", VnDefTransformNode::ms_pTypeRecord},
        {VnSgVParticleEmitterNode::ms_pTypeRecord, "VVPe", VnSgTransformNode::ms_pTypeRecord},
        {VnDefVParticleRadialEmitterNode::ms_pTypeRecord, "VVER", VnDefVParticleEmitterNode::ms_pTypeRecord},
        {VnSgVParticleRadialEmitterNode::ms_pTypeRecord, "VVEr", VnSgVParticleEmitterNode::ms_pTypeRecord},
        // The imported family's kinds.
        {VnMayaParticleManager::ms_pTypeRecord, "VMPM", VnManagerBase::ms_pTypeRecord},
        {VnDefMayaParticleSystemNode::ms_pTypeRecord, "VMSD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaParticleSystemNode::ms_pTypeRecord, "VMSI", VnSgTransformNode::ms_pTypeRecord},
        {VnDefMayaEmitterNode::ms_pTypeRecord, "MEMD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaEmitterNode::ms_pTypeRecord, "MEMS", VnSgTransformNode::ms_pTypeRecord},
        {VnDefMayaParticleNode::ms_pTypeRecord, "MPAD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaParticleNode::ms_pTypeRecord, "MPAS", VnSgTransformNode::ms_pTypeRecord},
        {VnDefMayaParticleFieldNode::ms_pTypeRecord, "MPFD", VnDefTransformNode::ms_pTypeRecord},
        {VnSgMayaParticleFieldNode::ms_pTypeRecord, "MPFS", VnSgTransformNode::ms_pTypeRecord},
    };
    ASSERT_NO_FATAL_FAILURE(VnTestExpectKinds(cases));
    // Switches under the names their files give them.
    const struct
    {
        VnTypeRecord* pRecord;
        const char* pcName;
    } switches[] = {{VnDefVParticleEmitterNode::ms_pTypeRecord, "WaitForTrigger"},
                    {VnDefVParticleForceBase::ms_pTypeRecord, "InverseFalloff"}};
    for (const auto& w : switches) {
        ASSERT_NE(w.pRecord->GetAttributes(), nullptr) << w.pcName;
        const VnAttribute* a = w.pRecord->GetAttributes()->FindChild(w.pcName);
        ASSERT_NE(a, nullptr) << w.pcName;
        EXPECT_EQ(a->GetType().GetCode(), VnVParticleAttr::kSwitch) << w.pcName;
    }
    // The editor shows each kind with its icon (both of them) under "Sfx".
    const struct
    {
        VnTypeRecord* pRecord;
        const char* pcIcon;
    } icons[] = {{VnSgVParticleSystemNode::ms_pTypeRecord, "Icons/VnVParticleSystem.bmp"},
                 {VnSgVParticleEmitterNode::ms_pTypeRecord, "Icons/VnParticleEmitterNode.bmp"},
                 {VnDefVParticleForceBase::ms_pTypeRecord, "Icons/VnParticleForceNode.bmp"},
                 {VnDefVParticleStyleBase::ms_pTypeRecord, "Icons/VnParticleNode.bmp"}};
    for (const auto& i : icons) {
        ASSERT_NE(i.pRecord->GetIcon(), nullptr) << i.pcIcon;
        ASSERT_NE(i.pRecord->GetIcon2(), nullptr) << i.pcIcon;
        ASSERT_NE(i.pRecord->GetCategory(), nullptr) << i.pcIcon;
        EXPECT_STREQ(i.pRecord->GetIcon(), i.pcIcon);
        EXPECT_STREQ(i.pRecord->GetIcon2(), i.pcIcon);
        EXPECT_STREQ(i.pRecord->GetCategory(), "Sfx") << i.pcIcon;
    }
}

// A batch's box comes from what was written, on every axis. One particle
// spawned 20 up the z axis, facing +z so an oriented quad lies flat at
// z = 20. A fixed facing ring also holds its never-spawned slots at the
// origin, its quads of scale 1 opening by |1| + |1| = 2: z from -2 to 22.
// Oriented quads are written at their corners: z from 20 to 20.
TEST_F(BufferedTest, ABatchsBoxHoldsWhatWasWrittenAlongZ)
{
    struct Case
    {
        const char* pcName;
        bool bOriented;
        float fLoZ, fHiZ;
    };
    const Case aCases[] = {{"fixed facing ring", false, -2.0f, 22.0f}, {"oriented", true, 20.0f, 20.0f}};
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pcName);
        VnSgVParticleSystemNode* pSystem = System();
        VnDefVParticleStyleStandard* pDef = c.bOriented
                                                ? static_cast<VnDefVParticleStyleStandard*>(new VnDefVParticleStyle3D())
                                                : new VnDefVParticleStyleFixedBuffer();
        pDef->ReferenceMaterial = Material("Ring");
        pDef->LifeMin = pDef->LifeMax = 100.0f;
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->SpawnFaceAxis = VN_VPARTICLE_FACE_PZ;
        pEmitterDef->RandomSpawnRot = 0;
        pEmitterDef->VelMin = pEmitterDef->VelMax = 0.0f;
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
        VnMatrix44& world = pEmitter->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        world = VnMatrix44::MakeIdentity();
        world.vTran = VnVector4(0, 0, 20, 1);
        pStyle->SpawnParticles(1, pEmitter, 0.0f);
        pSystem->Simulate(0.001f);
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        const VnResEntity* pMesh = pStyle->GetRenderBuffer()->GetBatches().GetDefinition(0)->GetMesh();
        EXPECT_NEAR(pMesh->m_vLocalMin.z, c.fLoZ, 1e-4f);
        EXPECT_NEAR(pMesh->m_vLocalMax.z, c.fHiZ, 1e-4f);
    }
}

// A system's reset lets its batch entities go; the batches made again are
// new pairs of definition and instance, and no entity past the last has
// streams or tiles to keep.
TEST_F(BufferedTest, BatchesMadeAgainAfterAResetPairEachInstanceWithItsDefinition)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleStyleStandard* pStyle = nullptr;
    VnVParticleBufferedEntityBatch& rBatches = ThreeFilledBatches(pSystem, &pStyle);
    ASSERT_EQ(rBatches.GetCount(), 3u);
    VnVParticleBatchStreams streams;
    const VnVector4 tile(0, 0, 0, 0);
    EXPECT_FALSE(rBatches.GetStreams(3, streams));
    EXPECT_FALSE(rBatches.TilesCurrent(3, tile, 1, streams));

    pSystem->Reset();
    EXPECT_EQ(rBatches.GetCount(), 0u);
    EXPECT_FALSE(rBatches.GetStreams(0, streams));

    pStyle->SpawnParticles(1001, pStyle->GetEmitter(), 0.0f);
    pSystem->Simulate(0.001f);
    ASSERT_EQ(rBatches.GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rBatches.GetInstance(i)->GetDefinition(), rBatches.GetDefinition(i)) << i;
        EXPECT_TRUE(rBatches.GetStreams(i, streams)) << i;
    }
    EXPECT_FALSE(rBatches.GetStreams(3, streams));
}

// A set drawn at the last frame writes its quads while it updates. Four
// endless particles about the pivot (0.5, -0.5): the first turned a quarter
// turn (two turns a second for 1/8 s) at scale (2, 3), m = (0, -2, 3, 0),
// opens to (-1.5, -3), (-1.5, 1), (4.5, -3), (4.5, 1); the last, unturned at
// scale 1, m = (1, 0, 0, 1), to (-1.5, 0.5), (0.5, 0.5), (-1.5, -1.5), (0.5,
// -1.5). Removing the first before the vertices are built again moves the
// last into its place with its quad matrix worked out again, and its quad.
TEST_F(BufferedTest, ADrawnSetWritesItsQuadsWhileItUpdatesAndAMovedParticleKeepsItsOwn)
{
    InEachEncoding([&] {
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = EndlessQuads();
        pDef->PosRotOffset = VnVector4(0.5f, -0.5f, 0.0f, 0.0f);
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
        pStyle->SpawnParticles(4, pEmitter, 0.0f);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        ASSERT_NE(pBuffer, nullptr);
        VParticleStyleSimulator* pSim = pBuffer->GetSimulator(0);
        ASSERT_NE(pSim, nullptr);
        ASSERT_EQ(pSim->GetCount(), 4u);
        auto place = [pSim] {
            for (uint32_t i = 0; i < 4; ++i) {
                pSim->Stream(VP_STREAM_LIFE)[i] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f); // never dies
                pSim->Stream(VP_STREAM_POSITION)[i] = VnVector4(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
                pSim->Stream(VP_STREAM_VELOCITY)[i] = VnVector4(0.0f, 0.0f, 0.0f, i == 0 ? 2.0f : 0.0f);
                const VnVector4 scale = i == 0 ? VnVector4(2.0f, 3.0f, 1.0f, 0.0f) : VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
                pSim->Stream(VP_STREAM_SCALE)[i] = pSim->Stream(VP_STREAM_BASESCALE)[i] = scale;
                pSim->Stream(VP_STREAM_COLOUR)[i] = pSim->Stream(VP_STREAM_BASECOLOUR)[i] =
                    VnVector4(1.0f, 0.5f, 0.25f, 1.0f);
            }
        };
        place();
        pSystem->Simulate(0.125f);
        // Never drawn yet: the quad matrices go into their stream.
        EXPECT_EQ(pSim->QuadsInVertices(), 0u);
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        place();
        pSystem->Simulate(0.125f);
        // The AVX encoding writes them while updating; as written, the writer does.
        const bool bWide = VnVParticleWideKernels();
        EXPECT_EQ(pSim->QuadsInVertices(), bWide ? 4u : 0u);
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
        ASSERT_EQ(rBatches.m_uiVisibleCount, 1u);
        VnResEntity* pMesh = rBatches.GetDefinition(0)->GetMesh();
        ASSERT_EQ(pMesh->GetUvStreamCount(), 2u);
        const auto* pPositions = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
        const auto* pColours = reinterpret_cast<const uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
        const auto* pOffsets = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 1));
        const float afTurned[8] = {-1.5f, -3.0f, -1.5f, 1.0f, 4.5f, -3.0f, 4.5f, 1.0f};
        const float afPlain[8] = {-1.5f, 0.5f, 0.5f, 0.5f, -1.5f, -1.5f, 0.5f, -1.5f};
        auto expectQuad = [&](uint32_t uiQuad, const VnVector4& centre, const float* pWant) {
            SCOPED_TRACE(testing::Message() << "quad " << uiQuad);
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_EQ(pPositions[4 * uiQuad + k], centre) << k;
                // (1, 0.5, 0.25, 1): bytes 255, 255, 127 and 63.
                EXPECT_EQ(pColours[4 * uiQuad + k], 0xFFFF7F3Fu) << k;
            }
            for (uint32_t k = 0; k < 8; ++k) EXPECT_NEAR(pOffsets[8 * uiQuad + k], pWant[k], 1e-5f) << k;
        };
        expectQuad(0, VnVector4(0.0f, 0.0f, 0.0f, 0.25f), afTurned);
        expectQuad(3, VnVector4(3.0f, 0.0f, 0.0f, 0.0f), afPlain);
        EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, 8u);
        // The first particle goes before the vertices are built again.
        pBuffer->Remove(0, 0);
        ASSERT_EQ(pSim->GetCount(), 3u);
        EXPECT_EQ(pSim->QuadsInVertices(), 0u);
        EXPECT_EQ(pSim->Stream(VP_STREAM_SCRATCH_A)[0], VnVector4(1.0f, 0.0f, 0.0f, 1.0f));
        pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
        expectQuad(0, VnVector4(3.0f, 0.0f, 0.0f, 0.0f), afPlain);
        EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, 6u);
        pSystem->Cleanup();
    });
}

// What a set writes while it updates is what the vertex writer gives from
// the streams, bit for bit: a thousand particles dying by the hundred (whole
// blocks of four and the particles past the last one, over batches of 500)
// and a second set after them in the same buffer, for each kind of colour
// and scale work and random tiles, in both encodings, the camera turned so
// that normals are written anew. The writer's frame follows the same update
// with its quad matrices restored, after a frame facing the other way.
TEST_F(BufferedTest, QuadsWrittenWhileUpdatingAreThoseTheWriterGivesFromTheStreams)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiAlphaFade;
        uint32_t uiColourLifetime;
        uint32_t uiScaleFade;
        VnVector4 perS;
        uint32_t uiTiles;
    };
    const Case aCases[] = {
        {"alpha in and out", VN_VPARTICLE_FADE_INOUT, 0, VN_VPARTICLE_FADE_NONE, VnVector4(0, 0, 0, 0), 1},
        {"colour over life, alpha out, scale out and in", VN_VPARTICLE_FADE_OUT, 1, VN_VPARTICLE_FADE_OUTIN,
         VnVector4(0, 0, 0, 0), 1},
        {"scale per second, random tiles", VN_VPARTICLE_FADE_NONE, 0, VN_VPARTICLE_FADE_NONE,
         VnVector4(0.5f, -0.25f, 0.0f, 0.0f), 2},
    };
    VnVParticleCamera turned;
    turned.vRight = VnVector4(0.6f, 0.0f, -0.8f, 0.0f);
    turned.vForward = VnVector4(0.8f, 0.0f, 0.6f, 0.0f);
    InEachEncoding([&] {
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pcName);
            Reseed(5);
            VnSgVParticleSystemNode* pSystem = System();
            VnDefVParticleEmitterNode* pEmitterDef = nullptr;
            VnDefVParticleStyleStandard* pDef = VariedQuads(pEmitterDef);
            pDef->AlphaFade = c.uiAlphaFade;
            pDef->ColourLifetime = c.uiColourLifetime;
            pDef->ScaleFade = c.uiScaleFade;
            pDef->ScalePerS = c.perS;
            if (c.uiTiles > 1) {
                pDef->TexTilesDim = c.uiTiles;
                pDef->TexTilesMode = VN_VPARTICLE_TILES_RANDOM;
                pDef->Reset();
            }
            VnSgVParticleEmitterNode* pEmitter = nullptr;
            VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter, pEmitterDef);
            auto* pOtherDef = EndlessQuads();
            pOtherDef->ReferenceMaterial = pDef->ReferenceMaterial;
            VnSgVParticleStyleStandard* pOther = StyleUnder(pSystem, pOtherDef);
            pStyle->SpawnParticles(1003, pEmitter, 0.0f);
            pOther->SpawnParticles(7, pEmitter, 0.0f);
            VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
            ASSERT_NE(pBuffer, nullptr);
            ASSERT_EQ(pOther->GetRenderBuffer(), pBuffer);
            ASSERT_EQ(pBuffer->GetSimulatorCount(), 2u);
            VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
            pSystem->Simulate(0.01f);
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            pSystem->Simulate(0.05f);
            const uint32_t uiCount = pBuffer->GetSimulator(0)->GetCount();
            EXPECT_LT(uiCount, 1003u); // some died
            EXPECT_GT(uiCount, 500u);  // two batches still
            // In the AVX encoding both sets wrote their whole blocks (and the
            // first's ones past them follow); as written, the writer writes all.
            const bool bWide = VnVParticleWideKernels();
            EXPECT_EQ(pBuffer->GetSimulator(0)->QuadsInVertices(), bWide ? uiCount / 4 * 4 : 0u);
            EXPECT_EQ(pBuffer->GetSimulator(1)->QuadsInVertices(), bWide ? 4u : 0u);
            // The first set's batches and the second's one.
            const uint32_t uiShown = (uiCount + 499) / 500 + 1;
            // Every shown batch: its vertices, every stream, its box and counts.
            auto collect = [&rBatches, uiShown](std::vector<uint8_t>& rOut) {
                auto add = [&rOut](const void* p, size_t n) {
                    ASSERT_NE(p, nullptr);
                    rOut.insert(rOut.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
                };
                ASSERT_GE(rBatches.GetCount(), uiShown);
                for (uint32_t i = 0; i < uiShown; ++i) {
                    VnResEntity* pMesh = rBatches.GetDefinition(i)->GetMesh();
                    const VnMeshSection& rSection = pMesh->m_Sections[0];
                    const uint32_t n = rSection.m_Batches[0].m_uiPrimitiveCount / 2u;
                    add(&n, sizeof n);
                    add(&rSection.m_vMin, sizeof(VnVector4));
                    add(&rSection.m_vMax, sizeof(VnVector4));
                    add(pMesh->GetStreamData(VN_STREAM_POSITION, 0), 4 * n * sizeof(VnVector4));
                    add(pMesh->GetStreamData(VN_STREAM_NORMAL, 0), 4 * n * sizeof(VnVector4));
                    add(pMesh->GetStreamData(VN_STREAM_COLOUR, 0), 4 * n * sizeof(uint32_t));
                    for (uint32_t s = 0; s < pMesh->GetUvStreamCount(); ++s)
                        add(pMesh->GetStreamData(VN_STREAM_UV, s), 4 * n * 2 * sizeof(float));
                }
            };
            std::vector<uint8_t> aWay[2];
            pSystem->RenderWith(turned, nullptr, 0);
            EXPECT_EQ(rBatches.m_uiVisibleCount, uiShown);
            collect(aWay[0]);
            for (uint32_t s = 0; s < 2; ++s) pBuffer->GetSimulator(s)->RestoreQuads();
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            pSystem->RenderWith(turned, nullptr, 0);
            collect(aWay[1]);
            ASSERT_GT(aWay[0].size(), 500u * 4 * 16);
            ASSERT_EQ(aWay[0].size(), aWay[1].size());
            EXPECT_TRUE(aWay[0] == aWay[1]);
            for (size_t b = 0; b < aWay[0].size(); ++b)
                if (aWay[0][b] != aWay[1][b]) {
                    ADD_FAILURE() << "first difference at byte " << b;
                    break;
                }
            pSystem->Cleanup();
        }
    });
}

// A set's batches follow the sets before it: when the first set of a buffer
// shrinks from two batches to one between the update and the vertices, the
// second set's quads, written by its update into the third batch, go into
// the second instead, from its quad matrices worked out again: the quad of
// its particle at (3, 0, 0), unturned at scale 1 about the pivot (0.5, -0.5),
// opens to (-1.5, 0.5), (0.5, 0.5), (-1.5, -1.5), (0.5, -1.5).
TEST_F(BufferedTest, ASetWhoseBatchesMovedSinceItsUpdateWritesItsQuadsWhereTheyNowGo)
{
    // Quads are written while updating in the AVX encoding only.
    if (!VnVParticleSetWideKernels(true)) GTEST_SKIP() << "no AVX on this processor";
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    auto* pFirstDef = EndlessQuads();
    VnSgVParticleStyleStandard* pFirst = StyleUnder(pSystem, pFirstDef, &pEmitter);
    auto* pSecondDef = EndlessQuads();
    pSecondDef->ReferenceMaterial = pFirstDef->ReferenceMaterial;
    pSecondDef->PosRotOffset = VnVector4(0.5f, -0.5f, 0.0f, 0.0f);
    VnSgVParticleStyleStandard* pSecond = StyleUnder(pSystem, pSecondDef);
    pFirst->SpawnParticles(501, pEmitter, 0.0f);
    pSecond->SpawnParticles(4, pEmitter, 0.0f);
    VParticleRenderBuffer* pBuffer = pFirst->GetRenderBuffer();
    ASSERT_NE(pBuffer, nullptr);
    ASSERT_EQ(pSecond->GetRenderBuffer(), pBuffer);
    VParticleStyleSimulator* pSim = pBuffer->GetSimulator(1);
    ASSERT_NE(pSim, nullptr);
    pSystem->Simulate(0.125f);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        pSim->Stream(VP_STREAM_POSITION)[i] = VnVector4(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
        pSim->Stream(VP_STREAM_VELOCITY)[i] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        pSim->Stream(VP_STREAM_SCALE)[i] = pSim->Stream(VP_STREAM_BASESCALE)[i] = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    }
    pSystem->Simulate(0.125f);
    ASSERT_EQ(pSim->QuadsInVertices(), 4u);
    VnVParticleBufferedEntityBatch& rBatches = pBuffer->GetBatches();
    ASSERT_GE(rBatches.GetCount(), 3u);
    // The first set's last particle goes: it fits one batch now.
    pBuffer->Remove(0, 500);
    ASSERT_EQ(pBuffer->GetCount(0), 500u);
    pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
    EXPECT_EQ(pSim->QuadsInVertices(), 0u);
    VnResEntity* pMesh = rBatches.GetDefinition(1)->GetMesh();
    ASSERT_NE(pMesh, nullptr);
    EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, 8u);
    const auto* pPositions = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    const auto* pOffsets = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 1));
    const float afWant[8] = {-1.5f, 0.5f, 0.5f, 0.5f, -1.5f, -1.5f, 0.5f, -1.5f};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(pPositions[12 + k], VnVector4(3.0f, 0.0f, 0.0f, 0.0f)) << k;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(pOffsets[24 + k], afWant[k]) << k;
}

// A drawn set's alpha fade takes each particle's own base alpha, frame after
// frame, while particles die (the last taking each dead one's place) and new
// ones of other alphas join: every particle's alpha is (1 - t) times its
// base colour's, t its normalised age, in both encodings.
TEST_F(BufferedTest, ADrawnSetFadesEachParticleByItsOwnBaseAlphaThroughDeathsAndSpawns)
{
    InEachEncoding([&] {
        Reseed(3);
        VnSgVParticleSystemNode* pSystem = System();
        auto* pDef = EndlessQuads();
        pDef->LifeMin = 0.05f;
        pDef->LifeMax = 0.4f;
        pDef->AlphaFade = VN_VPARTICLE_FADE_OUT;
        pDef->ColourMin = VnVector4(1.0f, 1.0f, 1.0f, 0.1f);
        pDef->ColourMax = VnVector4(1.0f, 1.0f, 1.0f, 1.0f);
        VnSgVParticleEmitterNode* pEmitter = nullptr;
        VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, pDef, &pEmitter);
        pStyle->SpawnParticles(1003, pEmitter, 0.0f);
        VParticleRenderBuffer* pBuffer = pStyle->GetRenderBuffer();
        ASSERT_NE(pBuffer, nullptr);
        VParticleStyleSimulator* pSim = pBuffer->GetSimulator(0);
        ASSERT_NE(pSim, nullptr);
        uint32_t uiWritten = 0;
        for (int iFrame = 0; iFrame < 8; ++iFrame) {
            SCOPED_TRACE(testing::Message() << "frame " << iFrame);
            pSystem->Simulate(0.03f);
            uiWritten += pSim->QuadsInVertices();
            const uint32_t n = pSim->GetCount();
            const VnVector4* pLife = pSim->Stream(VP_STREAM_LIFE);
            const VnVector4* pColour = pSim->Stream(VP_STREAM_COLOUR);
            const VnVector4* pBase = pSim->Stream(VP_STREAM_BASECOLOUR);
            uint32_t uiWrong = 0;
            for (uint32_t i = 0; i < n; ++i)
                if (pColour[i].w != (1.0f - pLife[i].y) * pBase[i].w && uiWrong++ == 0)
                    ADD_FAILURE() << "particle " << i << " of " << n << ": alpha " << pColour[i].w << ", age "
                                  << pLife[i].y << ", base alpha " << pBase[i].w;
            EXPECT_EQ(uiWrong, 0u);
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            // New particles of their own alphas join every other frame.
            if (iFrame % 2 == 0) pStyle->SpawnParticles(101, pEmitter, 0.0f);
        }
        // Particles died on the way, and (in the AVX encoding) the later
        // frames wrote their quads while updating.
        EXPECT_LT(pSim->GetCount(), 1003u);
        if (VnVParticleWideKernels())
            EXPECT_GT(uiWritten, 1000u);
        else
            EXPECT_EQ(uiWritten, 0u);
        pSystem->Cleanup();
    });
}

// A system lists each force once (and never none); a force taken out leaves
// its place to the last one, and taking it out again changes nothing.
TEST_F(BufferedTest, ASystemListsEachForceOnceAndARemovedOneGivesItsPlaceToTheLast)
{
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleForceBase* ap[3] = {};
    for (int i = 0; i < 3; ++i)
        ap[i] = static_cast<VnSgVParticleForceBase*>(Instance(new VnDefVParticleForceDirNode(), pSystem, "Wind"));
    const std::vector<VnSgVParticleForceBase*> all{ap[0], ap[1], ap[2]};
    ASSERT_EQ(pSystem->GetForces(), all);

    pSystem->AddForce(ap[1]);
    pSystem->AddForce(nullptr);
    EXPECT_EQ(pSystem->GetForces(), all);

    const std::vector<VnSgVParticleForceBase*> left{ap[2], ap[1]};
    for (int iTimes = 0; iTimes < 2; ++iTimes) {
        pSystem->RemoveForce(ap[0]);
        EXPECT_EQ(pSystem->GetForces(), left);
    }
}

// A force finds its system at or above its new parent: under a plain node in
// the system it joins that system; moved into another system it leaves the
// first one's list and joins the second's; taken out of every system it
// belongs to none.
TEST_F(BufferedTest, AForceMovedToAnotherSystemLeavesTheFirst)
{
    VnSgVParticleSystemNode* pFirst = System();
    VnSgVParticleSystemNode* pSecond = System();
    VnTNodeRef<VnSgTransformNode> group(new VnSgTransformNode());
    pFirst->AddChild(group.Get());
    auto* pForce = static_cast<VnSgVParticleForceBase*>(Instance(new VnDefVParticleForceDirNode(), nullptr, "Wind"));
    ASSERT_EQ(pForce->GetSystem(), nullptr);

    group->AddChild(pForce);
    EXPECT_EQ(pForce->GetSystem(), pFirst);
    EXPECT_EQ(pFirst->GetForces(), std::vector<VnSgVParticleForceBase*>{pForce});

    pForce->Unlink(0, 0);
    pSecond->AddChild(pForce);
    EXPECT_EQ(pForce->GetSystem(), pSecond);
    EXPECT_TRUE(pFirst->GetForces().empty());
    EXPECT_EQ(pSecond->GetForces(), std::vector<VnSgVParticleForceBase*>{pForce});

    pForce->Unlink(0, 0);
    pForce->SetParent(nullptr);
    EXPECT_EQ(pForce->GetSystem(), nullptr);
    EXPECT_TRUE(pSecond->GetForces().empty());
}
