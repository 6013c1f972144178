// Buffered particles' batch entities and tiles: vertices in batches of 500, the batches' switches
// (lit, bloom, glow, point lights), boxes and transforms, windows that draw no particles, culling by
// the frustum, batches made again, and tiles and their coordinates.
#include "tests/particles/buffered/buffered_systems_fixture.h"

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

TEST_F(BufferedTest, ARenderBufferWithoutAMaterialMakesNoBatches)
{
    VnSgVParticleSystemNode* pSystem = System();
    VParticleRenderBuffer* pBuffer = pSystem->GetRenderBuffer(VN_VPARTICLE_CLASS_STANDARD, nullptr);
    ASSERT_NE(pBuffer, nullptr);
    pBuffer->Reserve(1200);
    EXPECT_EQ(pBuffer->GetBatches().GetCount(), 0u);
}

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
