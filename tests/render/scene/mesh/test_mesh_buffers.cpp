// Mesh streams and their device buffers: strides, the interleaved layout,
// pools, device resets, range updates, duplicates, the stream ring and the
// refusal of meshes that would read outside their data.
#include "render/scene/mesh/VnMeshStreamRing.h"
#include "tests/render/scene/mesh/test_mesh_fixture.h"

namespace
{
// Position, normal, colour, uv, index, blend index, blend weight.
struct StrideCase
{
    // Seven stream counts in the order listed above, then the vertex count and the index count.
    VnTestMeshShape m_Shape;
    // Expected bytes per vertex. The index count in the shape adds nothing to it.
    uint32_t m_uiStride;
};

// Expects 16 bytes for each position or normal, 4 for a colour, 8 for each uv, 4 for a blend index
// and 16 for a blend weight. All normal and uv streams count, so two normals give 32 bytes.
TEST_F(VnMeshTest, InterleavedStrideCountsEachStream)
{
    const StrideCase aCases[] = {
        {{{1, 1, 1, 1, 1, 1, 1}, 3, 3}, 64}, // 16 + 16 + 4 + 8 + 4 + 16
        {{{1, 1, 1, 1, 1, 0, 0}, 3, 3}, 44}, // 16 + 16 + 4 + 8
        {{{1, 0, 0, 2, 1, 0, 0}, 3, 3}, 32}, // 16 + 8 + 8
        {{{1, 2, 0, 1, 1, 0, 0}, 3, 3}, 56}, // 16 + 16 + 16 + 8
        {{{1, 0, 0, 0, 1, 0, 0}, 3, 3}, 16},
        // Further blend streams have buffers of their own and take no room here.
        {{{1, 1, 1, 1, 1, 2, 2}, 3, 3}, 64},
    };
    for (const StrideCase& rCase : aCases) {
        VnResEntity* pMesh = MakeMesh(rCase.m_Shape);
        // The stride must be right before OnInit, since it follows from the stream counts alone.
        EXPECT_EQ(pMesh->GetInterleavedStride(), rCase.m_uiStride);
        ASSERT_EQ(pMesh->OnInit(), 1);
        // The record of position stream 0 stands for the whole interleaved buffer, so its stride
        // is that of the full vertex and not the 16 bytes of a position.
        const VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
        ASSERT_TRUE(pRecord && pRecord->m_pBuffer);
        EXPECT_EQ(pRecord->m_uiInterleaved, 1u);
        EXPECT_EQ(pRecord->m_uiStride, rCase.m_uiStride);
        // Three vertices with no padding: the first case gives 64 * 3 = 192 bytes.
        EXPECT_EQ(pRecord->m_pBuffer->GetSize(), rCase.m_uiStride * 3);
    }
}

TEST_F(VnMeshTest, InterleavedVertexHoldsEveryStreamInOrder)
{
    // Stride 16 + 16 + 4 + 8 + 8 = 52.
    VnResEntity* pMesh = MakeMesh({{1, 1, 1, 2, 1, 0, 0}, 3, 3});
    ASSERT_EQ(pMesh->OnInit(), 1);
    const VnGpuBuffer* pBuffer = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer;
    ASSERT_EQ(pBuffer->GetSize(), 156u);
    // Byte offset of the second vertex, 156 / 3. Within a vertex the position is at 0, the normal
    // at 16, the colour at 32 and the two uv streams at 36 and 44.
    const size_t v1 = 52;
    // The source values tell where they came from: a base per kind (0 for positions, 1000 for
    // normals, 3000 for uvs), plus 100 per stream, plus the vertex number, plus 0.1 per component.
    // So 3101.1 is the second component of vertex 1 in uv stream 1.
    EXPECT_EQ(FloatAt(pBuffer, v1 + 0), 1.0f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 4), 1.1f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 8), 1.2f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 12), 0.0f); // the source w (1.3) is not copied
    EXPECT_EQ(FloatAt(pBuffer, v1 + 16), 1001.0f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 28), 1001.3f);
    EXPECT_EQ(WordAt(pBuffer, v1 + 32), 0x02000100u);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 36), 3001.0f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 40), 3001.1f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 44), 3101.0f);
    EXPECT_EQ(FloatAt(pBuffer, v1 + 48), 3101.1f);
    // Static: managed pool, write-only; the index buffer likewise.
    EXPECT_EQ(pBuffer->GetPool(), VnGpuPool_Managed);
    EXPECT_EQ(pBuffer->GetUsage(), 8u);
    const VnGpuBuffer* pIndices = pMesh->GetBufferRecord(VN_STREAM_INDEX, 0)->m_pBuffer;
    ASSERT_TRUE(pIndices);
    // Three 16-bit indices.
    EXPECT_EQ(pIndices->GetSize(), 6u);
    EXPECT_EQ(pIndices->GetPool(), VnGpuPool_Managed);
    // Managed buffers stay out of the default pool list, which holds the records to be released
    // and made again around a device reset.
    EXPECT_EQ(VnMeshBuffers::GetDefaultPool().GetCount(), 0u);
}

TEST_F(VnMeshTest, InterleavedMeshKeepsFurtherStreamsSeparate)
{
    // Two position streams (one a morph target), two normal streams.
    VnResEntity* pMesh = MakeMesh({{2, 2, 0, 0, 1, 0, 0}, 4, 3});
    // Set before OnInit, which leaves the morph target out of the interleaved vertex. The stride
    // is then 16 for the base position and 16 for each of the two normals, 48 in all.
    pMesh->m_uiMorphTargetCount = 1;
    ASSERT_EQ(pMesh->OnInit(), 1);
    EXPECT_EQ(pMesh->GetInterleavedStride(), 48u);
    const VnGpuBuffer* pMorph = pMesh->GetBufferRecord(VN_STREAM_POSITION, 1)->m_pBuffer;
    const VnGpuBuffer* pNormal1 = pMesh->GetBufferRecord(VN_STREAM_NORMAL, 1)->m_pBuffer;
    ASSERT_TRUE(pMorph && pNormal1);
    // Four vertices of 16 bytes; the value read next is the y of vertex 3 in position stream 1.
    EXPECT_EQ(pMorph->GetSize(), 64u);
    EXPECT_EQ(FloatAt(pMorph, 16 * 3 + 4), 103.1f);
    EXPECT_EQ(FloatAt(pNormal1, 0), 1100.0f);
    // Normal stream 1 is also in the interleaved vertex, after normal stream 0.
    EXPECT_EQ(FloatAt(pMesh->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer, 48 + 32), 1101.0f);
}

TEST_F(VnMeshTest, DynamicAndNonInterleavedMeshesGetOneBufferPerStream)
{
    struct Case
    {
        uint32_t m_uiMeshFlags;
        uint32_t m_uiBufferFlags;
        // The dynamic case adds 0x200 to the write-only 8 that static buffers have.
        uint32_t m_uiUsage;
        VnGpuPool m_ePool;
        // Records expected in the default pool: two positions, one normal, one uv and the index
        // stream make five. Managed buffers add none.
        uint32_t m_uiDefaultPoolCount;
    };
    const Case aCases[] = {
        {VN_MESH_DYNAMIC, 0, 0x208, VnGpuPool_Default, 5},
        {0, VN_MESH_BUFFERS_NO_INTERLEAVE, 8, VnGpuPool_Managed, 0},
    };
    for (const Case& rCase : aCases) {
        // The device counts calls across meshes, so the count starts afresh for each case.
        m_pDevice->ClearCalls();
        VnResEntity* pMesh = MakeMesh({{2, 1, 0, 1, 1, 0, 0}, 4, 3}, rCase.m_uiMeshFlags, rCase.m_uiBufferFlags);
        ASSERT_EQ(pMesh->OnInit(), 1);
        EXPECT_FALSE(pMesh->IsInterleaved());
        // Two position streams, one normal and one uv; the index buffer is counted by its own
        // call.
        EXPECT_EQ(m_pDevice->CountCalls("CreateVertexBuffer"), 4u);
        EXPECT_EQ(m_pDevice->CountCalls("CreateIndexBuffer"), 1u);
        const uint32_t auiKinds[] = {VN_STREAM_POSITION, VN_STREAM_NORMAL, VN_STREAM_UV, VN_STREAM_INDEX};
        for (uint32_t uiKind : auiKinds) {
            const VnGpuBuffer* pBuffer = pMesh->GetBufferRecord(uiKind, 0)->m_pBuffer;
            ASSERT_TRUE(pBuffer);
            EXPECT_EQ(pBuffer->GetUsage(), rCase.m_uiUsage);
            EXPECT_EQ(pBuffer->GetPool(), rCase.m_ePool);
        }
        EXPECT_EQ(pMesh->GetBufferRecord(VN_STREAM_UV, 0)->m_pBuffer->GetSize(), 32u);
        EXPECT_EQ(FloatAt(pMesh->GetBufferRecord(VN_STREAM_POSITION, 1)->m_pBuffer, 16 * 2), 102.0f);
        EXPECT_EQ(VnMeshBuffers::GetDefaultPool().GetCount(), rCase.m_uiDefaultPoolCount);
        // Dropping the meshes must take their records out of the default pool. A record left
        // behind would also spoil the next case's count.
        m_Meshes.clear();
        EXPECT_EQ(VnMeshBuffers::GetDefaultPool().GetCount(), 0u);
    }
}

// The second mesh has no dynamic flag and would be interleaved on its own. As part of a chain it
// follows the first, so that all levels have the same layout.
TEST_F(VnMeshTest, LevelsOfDetailTakeTheFirstResourcesLayout)
{
    VnResEntity* pFirst = MakeMesh({{1, 1, 0, 0, 1, 0, 0}, 3, 3}, VN_MESH_DYNAMIC);
    VnResEntity* pSecond = MakeMesh({{1, 1, 0, 0, 1, 0, 0}, 3, 3});
    // The chain must be linked before OnInit: only the first mesh is initialised here, and that
    // call also sets the second one's depth and makes its buffers.
    pFirst->SetNext(pSecond);
    ASSERT_EQ(pFirst->OnInit(), 1);
    EXPECT_FALSE(pSecond->IsInterleaved());
    EXPECT_EQ(pSecond->m_uiDepth, 1u);
    EXPECT_TRUE(pSecond->GetBufferRecord(VN_STREAM_NORMAL, 0)->m_pBuffer);
}

TEST_F(VnMeshTest, DeviceResetGivesDynamicBuffersTheirDataBack)
{
    VnResEntity* pMesh = MakeMesh({{1, 1, 1, 0, 1, 0, 0}, 5, 6}, VN_MESH_DYNAMIC);
    ASSERT_EQ(pMesh->OnInit(), 1);
    Vn_TArray<VnMeshBuffer*>& rPool = VnMeshBuffers::GetDefaultPool();
    // Position, normal, colour and index.
    ASSERT_EQ(rPool.GetCount(), 4u);
    // Copies of the contents, taken now because the buffers themselves are gone after the release.
    std::vector<std::vector<uint8_t>> before;
    for (VnMeshBuffer* pRecord : rPool) before.push_back(pRecord->m_pBuffer->Bytes());

    // The order is release, reset, recreate. The release frees the buffers but keeps the records
    // in the pool, with the usage and owner needed to make and fill them again.
    VnMeshBuffers::ReleaseDefaultPool();
    for (VnMeshBuffer* pRecord : rPool) {
        EXPECT_EQ(pRecord->m_pBuffer, nullptr);
        EXPECT_EQ(pRecord->m_uiReleased, 1u);
        EXPECT_EQ(pRecord->m_uiUsage, 0x208u); // kept for the recreation
        EXPECT_EQ(pRecord->m_pOwner, pMesh);
    }
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = 8;
    params.m_uiBackBufferHeight = 8;
    ASSERT_EQ(m_pDevice->Reset(params), VnGpu_OK);
    VnMeshBuffers::RecreateDefaultPool();
    ASSERT_EQ(rPool.GetCount(), 4u);
    for (uint32_t i = 0; i < rPool.GetCount(); ++i) {
        ASSERT_TRUE(rPool[i]->m_pBuffer);
        EXPECT_EQ(rPool[i]->m_uiReleased, 0u);
        // Comparing by position works only because release and recreation keep the order of the
        // records.
        EXPECT_EQ(rPool[i]->m_pBuffer->Bytes(), before[i]) << "record " << i;
    }
}

TEST_F(VnMeshTest, ABufferTheDeviceCannotCreateRefusesTheMeshUntilTheDeviceIsReset)
{
    // A static mesh whose one interleaved vertex buffer the device refuses.
    m_pDevice->FailNextCreates(VnGpuRType_VertexBuffer, 1);
    VnResEntity* pStatic = MakeMesh({{1, 1, 0, 1, 1, 0, 0}, 3, 3});
    // OnInit reports the failure but does not stop at it: the index buffer is still made, and the
    // refused stream keeps a record with a null buffer.
    EXPECT_EQ(pStatic->OnInit(), 0);
    EXPECT_EQ(pStatic->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer, nullptr);
    EXPECT_NE(pStatic->GetBufferRecord(VN_STREAM_INDEX, 0)->m_pBuffer, nullptr);

    // A dynamic mesh whose index buffer is refused: the other streams are made,
    // and the index buffer comes with its data when the device is reset.
    VnResEntity* pExpected = MakeMesh({{1, 1, 1, 0, 1, 0, 0}, 5, 6}, VN_MESH_DYNAMIC);
    // A twin that succeeds supplies the index bytes to compare with. It has to be initialised
    // before the failure is armed, or it would use up the one refused creation itself.
    ASSERT_EQ(pExpected->OnInit(), 1);
    m_pDevice->FailNextCreates(VnGpuRType_IndexBuffer, 1);
    VnResEntity* pDynamic = MakeMesh({{1, 1, 1, 0, 1, 0, 0}, 5, 6}, VN_MESH_DYNAMIC);
    EXPECT_EQ(pDynamic->OnInit(), 0);
    EXPECT_EQ(pDynamic->GetBufferRecord(VN_STREAM_INDEX, 0)->m_pBuffer, nullptr);
    for (uint32_t uiKind : {VN_STREAM_POSITION, VN_STREAM_NORMAL, VN_STREAM_COLOUR})
        EXPECT_NE(pDynamic->GetBufferRecord(uiKind, 0)->m_pBuffer, nullptr) << uiKind;
    // The refused index buffer is recreated along with the released ones, so its record must be in
    // the default pool even though it never had a buffer.
    VnMeshBuffers::ReleaseDefaultPool();
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = 8;
    params.m_uiBackBufferHeight = 8;
    ASSERT_EQ(m_pDevice->Reset(params), VnGpu_OK);
    VnMeshBuffers::RecreateDefaultPool();
    const VnGpuBuffer* pIndices = pDynamic->GetBufferRecord(VN_STREAM_INDEX, 0)->m_pBuffer;
    ASSERT_NE(pIndices, nullptr);
    EXPECT_EQ(pIndices->GetSize(), 12u); // six 16-bit indices
    EXPECT_EQ(pIndices->Bytes(), pExpected->GetBufferRecord(VN_STREAM_INDEX, 0)->m_pBuffer->Bytes());
}

TEST_F(VnMeshTest, UpdateRewritesOnlyTheRangeOfSeparateStreams)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 64, 3}, 0, VN_MESH_BUFFERS_NO_INTERLEAVE);
    ASSERT_EQ(pMesh->OnInit(), 1);
    const VnGpuBuffer* pBuffer = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer;
    // This changes only the mesh's source data, adding 0.5 to each value; the device buffer keeps
    // the old values until UpdateBuffers copies them.
    FillStream(*pMesh, VN_STREAM_POSITION, 0, 0.5f);
    // First vertex and count: vertices 10 to 19 are rewritten. Vertices 9 and 20 just outside keep
    // their old values, and the last component of vertex 19 becomes 19 + 0.3 + 0.5 = 19.8.
    pMesh->UpdateBuffers(10, 10, 0, 0);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 9), 9.0f);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 10), 10.5f);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 19 + 12), 19.8f);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 20), 20.0f);
    // A range past the end is cut to the last vertex.
    pMesh->UpdateBuffers(60, 100, 0, 0);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 59), 59.0f);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 63), 63.5f);
    // The first vertex is already one past the last, 63, so nothing is left to write and the call
    // must do no harm.
    pMesh->UpdateBuffers(64, 1, 0, 0);
    EXPECT_EQ(pBuffer->GetSize(), 64u * 16);
}

TEST_F(VnMeshTest, UpdateRewritesAWholeInterleavedBuffer)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 64, 3});
    ASSERT_EQ(pMesh->OnInit(), 1);
    const VnGpuBuffer* pBuffer = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer;
    FillStream(*pMesh, VN_STREAM_POSITION, 0, 0.5f);
    // Only vertex 10 is asked for, yet vertices 0 and 63 change too: an interleaved buffer is
    // always rewritten as a whole.
    pMesh->UpdateBuffers(10, 1, 0, 0);
    EXPECT_EQ(FloatAt(pBuffer, 0), 0.5f);
    EXPECT_EQ(FloatAt(pBuffer, 16 * 63), 63.5f);
}

TEST_F(VnMeshTest, DuplicateSharesTheSourcesBuffersAndKeepsItAlive)
{
    VnResEntity* pSource = MakeMesh({{1, 1, 0, 0, 1, 0, 0}, 3, 3});
    // Set on the source to show that the copy does not inherit it.
    pSource->SetBaseFlagBits(VN_BF_FROM_FILE);
    ASSERT_EQ(pSource->OnInit(), 1);
    VnTNodeRef<VnResEntity> copy = pSource->Duplicate();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), pSource);
    EXPECT_STREQ(copy->GetName(), "TestMesh");
    EXPECT_STREQ(copy->GetTag(), "NoTag");
    EXPECT_FALSE(copy->IsFromFile());
    // The same record, not an equal one: the copy shares the source's buffers instead of making
    // its own.
    EXPECT_EQ(copy->GetBufferRecord(VN_STREAM_POSITION, 0), pSource->GetBufferRecord(VN_STREAM_POSITION, 0));
    EXPECT_EQ(copy->GetPositionStreamCount(), 1u);
    EXPECT_EQ(copy->GetStreamData(VN_STREAM_POSITION, 0), nullptr); // no source data of its own
    ASSERT_EQ(copy->m_Sections.size(), 1u);
    const uint32_t uiCreates = m_pDevice->CountCalls("CreateVertexBuffer");
    // The copy has no source data to fill buffers from, so this must succeed by keeping the shared
    // ones and creating nothing.
    EXPECT_EQ(copy->CreateBuffers(), 1);
    EXPECT_EQ(m_pDevice->CountCalls("CreateVertexBuffer"), uiCreates);

    // The source's last outside reference goes; the copy still draws from its buffers.
    const VnGpuBuffer* pBuffer = pSource->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer;
    // From here on pSource is not used again; the buffer is reached through the copy, which has to
    // keep its owner alive.
    m_Meshes.clear();
    ASSERT_EQ(copy->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer, pBuffer);
    EXPECT_EQ(FloatAt(pBuffer, 0), 0.0f);
    // Vertex 1 starts at the stride of 32 and its normal 16 bytes later.
    EXPECT_EQ(FloatAt(pBuffer, 32 + 16), 1001.0f);
}

TEST_F(VnMeshTest, DuplicateOfAKeptMeshIsTheMeshItself)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 3, 3});
    // With this flag Duplicate hands back the same mesh, so a change made to the result is a
    // change to the original.
    pMesh->SetExtFlagBits(0x4000);
    EXPECT_EQ(pMesh->Duplicate().Get(), pMesh);
}

TEST_F(VnMeshTest, MeshesThatReadOutsideTheirDataAreRefused)
{
    struct Case
    {
        const char* m_pcWhat;
        // Damages a valid mesh before OnInit, one rule per case, so that the message shows which
        // check refused it.
        void (*m_pfnBreak)(VnResEntity&);
        const char* m_pcMessage;
    };
    const Case aCases[] = {
        {"index past the vertices",
         [](VnResEntity& r) {
             // Byte 4 is the third 16-bit index, number 2 in the message; 9 is beyond the last
             // vertex, 3.
             const uint16_t ui = 9;
             std::memcpy(r.GetStreamData(VN_STREAM_INDEX, 0) + 4, &ui, 2);
         },
         "Mesh \"TestMesh\": index 9 at 2 points past its 4 vertices"},
        {"batch past the indices", [](VnResEntity& r) { r.m_Sections[0].m_Batches[0].m_uiPrimitiveCount = 2; },
         "a batch of section 0 reads outside its 3 indices or 4 vertices"},
        {"base vertex past the vertices", [](VnResEntity& r) { r.m_Sections[0].m_Batches[0].m_uiBaseVertex = 2; },
         "a batch of section 0 reads outside"},
        {"unknown primitive kind", [](VnResEntity& r) { r.m_Sections[0].m_Batches[0].m_uiPrimitiveKind = 6; },
         "a batch of section 0 reads outside"},
        {"blend index beyond the palette",
         [](VnResEntity& r) {
             r.m_uiBoneCount = 2;
             // The map gets as many entries as there are bones, so that the bone map check passes
             // and the blend index is what fails.
             r.m_BoneMap = {0, 1};
             // Each vertex has four index bytes, so byte 5 is the second one of vertex 1. With two
             // bones the valid values are 0 and 1.
             r.GetStreamData(VN_STREAM_BLEND_INDEX, 0)[5] = 2;
         },
         "vertex 1 names bone 2 beyond its palette of 2"},
        {"bone map shorter than the bones", [](VnResEntity& r) { r.m_uiBoneCount = 3; },
         "its bone map holds 0 of its 3 bones"},
        {"morph targets without a base", [](VnResEntity& r) { r.m_uiMorphTargetCount = 1; },
         "1 morph targets leave no base among its 1 position streams"},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.m_pcWhat);
        VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 1, 0}, 4, 3});
        rCase.m_pfnBreak(*pMesh);
        m_pDevice->ClearCalls();
        VnTestLogCapture log;
        EXPECT_EQ(pMesh->OnInit(), 0);
        EXPECT_TRUE(log.Contains(rCase.m_pcMessage)) << log.GetText();
        // The checks run before any device call. No record is made either, unlike a mesh refused
        // by the device, which keeps its records.
        EXPECT_EQ(m_pDevice->CountCalls("CreateVertexBuffer"), 0u);
        EXPECT_EQ(pMesh->GetBufferRecord(VN_STREAM_POSITION, 0), nullptr);
    }
}

TEST_F(VnMeshTest, TheLastValidIndexAndBatchAreAccepted)
{
    // Four vertices, indices up to 3, a batch reading exactly the three indices.
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 4, 3});
    const uint16_t ui = 3;
    std::memcpy(pMesh->GetStreamData(VN_STREAM_INDEX, 0) + 4, &ui, 2);
    // The batch's stated highest index is raised to match the data. Base vertex 0 plus 3 is the
    // last of four vertices.
    pMesh->m_Sections[0].m_Batches[0].m_uiMaxIndex = 3;
    EXPECT_EQ(pMesh->OnInit(), 1);
}

TEST_F(VnMeshTest, BonesBeyondThePaletteAreCutWithAMessage)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 3, 3});
    pMesh->m_uiBoneCount = 40;
    // One entry per bone; a shorter map would have the mesh refused instead of cut.
    pMesh->m_BoneMap.assign(40, 0);
    VnTestLogCapture log;
    EXPECT_EQ(pMesh->OnInit(), 1);
    EXPECT_EQ(pMesh->m_uiBoneCount, 38u);
    EXPECT_TRUE(log.Contains("40 bones, only the first 38 are bound")) << log.GetText();
}

TEST_F(VnMeshTest, StreamAllocationFollowsTheCounts)
{
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    // Before the counts are set the blocks hold nothing.
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_POSITION, 2), 1);
    // The streams are counted even though their blocks are empty, as the vertex count is still 0.
    EXPECT_EQ(mesh->GetStreamCount(VN_STREAM_POSITION), 2u);
    mesh->SetVertexCount(3);
    mesh->SetIndexCount(6);
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_UV, 1), 1);
    const uint8_t* pUv = mesh->GetStreamData(VN_STREAM_UV, 0);
    ASSERT_TRUE(pUv);
    // Three vertices of 8 bytes, filled with zeros.
    EXPECT_EQ(std::vector<uint8_t>(pUv, pUv + 24), std::vector<uint8_t>(24, 0));
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_COLOUR, 0), 1);
    EXPECT_EQ(mesh->GetStreamCount(VN_STREAM_COLOUR), 0u);
    EXPECT_EQ(mesh->GetStreamData(VN_STREAM_COLOUR, 0), nullptr);
    // A size beyond 32 bits is refused and the old streams stay.
    mesh->SetVertexCount(0x20000000u); // 8 bytes each: 2^32, one past the limit
    VnTestLogCapture log;
    EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_UV, 1), 0);
    EXPECT_EQ(mesh->GetStreamData(VN_STREAM_UV, 0), pUv);
    EXPECT_EQ(mesh->GetStreamCount(VN_STREAM_UV), 1u);
    EXPECT_TRUE(log.Contains("too large to allocate"));
}

TEST_F(VnMeshTest, StreamRingWritesTheNextBufferEachTime)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 4, 3});
    // Making the ring turns the mesh dynamic and fills all three buffers with the stream's present
    // data, so each can be drawn before the first write.
    VnMeshStreamRing ring(pMesh, VN_STREAM_POSITION, 3);
    EXPECT_TRUE(pMesh->IsDynamic());
    ASSERT_EQ(ring.GetBufferCount(), 3u);
    EXPECT_EQ(ring.GetReadIndex(), 0u);
    EXPECT_EQ(ring.GetWriteIndex(), 1u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(FloatAt(ring.GetBuffer(i)->m_pBuffer, 16 * 3), 3.0f);

    float afNew[16];
    for (int i = 0; i < 16; ++i) afNew[i] = 50.0f + static_cast<float>(i);
    // Writes from vertex 2 to the end, which is what a count of -1 means. The source pointer
    // stands for vertex 0, not for the first vertex written: vertex 2 receives afNew[8] = 58.
    ASSERT_EQ(ring.Write(afNew, 2, -1), VnGpu_OK);
    EXPECT_EQ(ring.GetCurrentBuffer(), ring.GetBuffer(1));
    EXPECT_EQ(FloatAt(ring.GetBuffer(1)->m_pBuffer, 16 * 2), 58.0f);
    EXPECT_EQ(FloatAt(ring.GetBuffer(1)->m_pBuffer, 16 * 3 + 12), 65.0f);
    EXPECT_EQ(ring.GetWriteIndex(), 2u);

    // A lock from vertex 3 covers that vertex only and moves the ring on.
    float* pLocked = static_cast<float*>(ring.Lock(3));
    ASSERT_TRUE(pLocked);
    // The lock returns the address of vertex 3 itself, so element 0 lands at byte 48 of the
    // buffer.
    pLocked[0] = 7.0f;
    ring.Unlock();
    EXPECT_EQ(FloatAt(ring.GetBuffer(2)->m_pBuffer, 16 * 3), 7.0f);
    EXPECT_EQ(ring.GetCurrentBuffer(), ring.GetBuffer(2));
    // After buffer 2 the write index wraps round to 0.
    EXPECT_EQ(ring.GetWriteIndex(), 0u);
    // Vertex 4 is one past the end, so there is nothing to lock.
    EXPECT_EQ(ring.Lock(4), nullptr);

    VnTestLogCapture log;
    VnMeshStreamRing colours(pMesh, VN_STREAM_COLOUR, 2);
    EXPECT_EQ(colours.GetBufferCount(), 0u);
    EXPECT_TRUE(log.Contains("stream kind 2 cannot be ringed"));
}
} // namespace

namespace
{
// Definitions 0-2 of a file: only 1 and 2 are materials.
VnNodeBase* g_apFileDefinitions[3] = {};
// Stands in for a file's lookup. The index is tested before the table is read, so 0 and anything
// outside 1 and 2 give null.
VnNodeBase* ResolveTestMaterial(int32_t iIndex, void*)
{
    return (iIndex == 1 || iIndex == 2) ? g_apFileDefinitions[iIndex] : nullptr;
}

TEST_F(VnMeshTest, BatchesNamingMissingMaterialsRefuseTheMesh)
{
    VnNodeRef a(new VnNodeBase()), b(new VnNodeBase());
    g_apFileDefinitions[1] = a.Get();
    g_apFileDefinitions[2] = b.Get();
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 3, 3});
    // Copied while the mesh still has one batch; the good batch then comes first and the bad one
    // second, so a resolver that assigned as it went would be caught.
    VnMeshBatch batch = pMesh->m_Sections[0].m_Batches[0];
    pMesh->m_Sections[0].m_Batches[0].m_iMaterialIndex = 2;
    batch.m_iMaterialIndex = 3; // past the file's definitions
    pMesh->m_Sections[0].m_Batches.push_back(batch);
    {
        VnTestLogCapture log;
        EXPECT_EQ(pMesh->ResolveMaterials(&ResolveTestMaterial, nullptr, "c.vpc"), 0);
        EXPECT_TRUE(log.Contains("c.vpc: mesh \"TestMesh\" names material 3, which the file does not hold"))
            << log.GetText();
        // Refused as a whole: no batch took its material.
        EXPECT_FALSE(pMesh->m_Sections[0].m_Batches[0].m_Material);
    }
    // A refused mesh can be resolved again once its batches are right: the first batch still has
    // its index 2.
    pMesh->m_Sections[0].m_Batches[1].m_iMaterialIndex = 1;
    EXPECT_EQ(pMesh->ResolveMaterials(&ResolveTestMaterial, nullptr, "c.vpc"), 1);
    EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_Material.Get(), b.Get());
    EXPECT_EQ(pMesh->m_Sections[0].m_Batches[1].m_Material.Get(), a.Get());
    // The index is cleared once the batch holds the material itself.
    EXPECT_EQ(pMesh->m_Sections[0].m_Batches[1].m_iMaterialIndex, -1);
    m_Meshes.clear();
    // The table holds plain pointers, which would dangle once a and b go out of scope.
    g_apFileDefinitions[1] = g_apFileDefinitions[2] = nullptr;
}
} // namespace
