// The quads buffered particles write: facing and oriented quads, a fixed facing ring's order, and
// quads written while updating, moved or faded.
#include "tests/particles/buffered/buffered_systems_fixture.h"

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

// Every shown batch's bytes, one after another: its vertices, every stream, its box and counts.
static void CollectShownBatches(VnVParticleBufferedEntityBatch& rBatches, uint32_t uiShown, std::vector<uint8_t>& rOut)
{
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
            std::vector<uint8_t> aWay[2];
            pSystem->RenderWith(turned, nullptr, 0);
            EXPECT_EQ(rBatches.m_uiVisibleCount, uiShown);
            CollectShownBatches(rBatches, uiShown, aWay[0]);
            for (uint32_t s = 0; s < 2; ++s) pBuffer->GetSimulator(s)->RestoreQuads();
            pSystem->RenderWith(VnVParticleCamera(), nullptr, 0);
            pSystem->RenderWith(turned, nullptr, 0);
            CollectShownBatches(rBatches, uiShown, aWay[1]);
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
