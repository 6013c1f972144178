// Primitive batches: reservations join commands and batches as long as their
// state allows, holders fill to their exact limit, commits advance only when
// something was drawn, oversized or misdirected reservations are refused, and
// the pools hand everything back three frames after use.
#include "tests/render/debugdraw/test_debugdraw_fixture.h"

#include "core/seams/VnPrimServices.h"
#include "core/seams/VnSeams.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Reserves and commits n vertices of a line list (n / 2 lines), indices in order.
int Lines(VnPrimManager& prims, VnNodeBase* pMaterial, uint32_t n, uint32_t uiList = VN_RL_VNROS_RENDER,
          VnPrimType eType = VN_PRIM_LINELIST)
{
    VnPrimReservation r;
    if (!prims.ReserveVertices(pMaterial, eType, n, n, r, uiList)) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        r.m_pHolder->m_pPositions[r.m_uiFirstVertex + i] = VnVector4(static_cast<float>(i), 0, 0, 0);
        r.m_pHolder->m_pColours[r.m_uiFirstVertex + i] = 0xFF000000u | i;
        r.m_pHolder->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(r.m_uiFirstVertex + i);
    }
    prims.Commit(r, n, eType == VN_PRIM_LINELIST ? n / 2 : n - 1, -1);
    return 1;
}
} // namespace

TEST_F(DebugDrawTest, ReservationsWithTheSameStateShareOneBatchAndStripsNeverContinue)
{
    VnNodeBase* pMaterial = m_pPrims->GetDebug3D();
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 4), 1);
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 6), 1);
    std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 5u); // 2 + 3 lines
    EXPECT_EQ(batches[0].m_Vertices.size(), 10u);
    EXPECT_EQ(CommandCount(), 1u);

    // Two strips: two batches of the same command.
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 3, VN_RL_VNROS_RENDER, VN_PRIM_LINESTRIP), 1);
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 3, VN_RL_VNROS_RENDER, VN_PRIM_LINESTRIP), 1);
    batches = Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[1].m_uiPrimitives, 2u);
    EXPECT_EQ(batches[2].m_uiPrimitives, 2u);
    EXPECT_EQ(CommandCount(), 1u);

    // A new transform starts a new command that carries it.
    VnMatrix44 moved = VnMatrix44::MakeIdentity();
    moved.vTran = VnVector4(1, 2, 3, 1);
    m_pPrims->SetTransform(moved);
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 2), 1);
    m_pPrims->ResetTransform();
    ASSERT_EQ(CommandCount(), 2u);
    const VnPrimCommand* pSecond = m_pPrims->GetFirstCommand()->m_pNext;
    EXPECT_EQ(pSecond->m_World.vTran.z, 3.0f);
    EXPECT_EQ(m_pPrims->GetFirstCommand()->m_World.vTran.z, 0.0f);
    // Another list: another command.
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 2, VN_RL_DEFAULT_ALPHA), 1);
    EXPECT_EQ(CommandCount(), 3u);
}

TEST_F(DebugDrawTest, MaterialChangesSplitCommandsWithOneUvSetAndBatchesWithTwo)
{
    VnNodeBase* pA = m_pPrims->GetDebug3D();
    VnNodeBase* pB = m_pPrims->GetRosTex2D();
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    for (VnNodeBase* p : {pA, pB, pA}) ASSERT_EQ(Lines(*m_pPrims, p, 2), 1);
    EXPECT_EQ(CommandCount(), 3u);

    m_pPrims->BeginFrame();
    const VnVector4 aPoints[2] = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    const uint32_t auiColours[2] = {1, 2};
    const float afUv[4] = {0, 0, 1, 1};
    const uint16_t auiIndices[2] = {0, 1};
    for (VnNodeBase* p : {pA, pB, pA})
        m_pPrims->DrawIndexed2Uv(p, VN_PRIM_LINELIST, aPoints, auiColours, afUv, afUv, auiIndices, 2, 2, 1,
                                 VN_RL_VNROS_RENDER);
    EXPECT_EQ(CommandCount(), 1u);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].m_pMaterial, pA);
    EXPECT_EQ(batches[1].m_pMaterial, pB);
    EXPECT_EQ(batches[2].m_pMaterial, pA);
}

TEST_F(DebugDrawTest, AHolderFillsToItsLimitAndThenANewHolderAndCommandStart)
{
    VnNodeBase* pMaterial = m_pPrims->GetDebug3D();
    // 2000 + 996 + 2 = 2998 stays below 3000: the same holder.
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 2000), 1);
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 996), 1);
    const VnPrimDataPosCol* pFirst = m_pPrims->GetFirstCommand()->m_pHolder;
    EXPECT_EQ(pFirst->m_uiIndicesUsed, 2996u);
    EXPECT_EQ(CommandCount(), 1u);
    // 2996 + 2 + 2 reaches 3000: a new holder and a new command.
    ASSERT_EQ(Lines(*m_pPrims, pMaterial, 2), 1);
    ASSERT_EQ(CommandCount(), 2u);
    const VnPrimDataPosCol* pSecond = m_pPrims->GetFirstCommand()->m_pNext->m_pHolder;
    EXPECT_NE(pSecond, pFirst);
    EXPECT_EQ(pSecond->m_uiIndicesUsed, 2u);
    EXPECT_EQ(m_pPrims->GetHolderPool(1).m_uiCreated, 2u);
}

TEST_F(DebugDrawTest, CommitWithNoPrimitivesLeavesEveryCounterAlone)
{
    VnPrimReservation r;
    ASSERT_EQ(m_pPrims->ReserveVertices(m_pPrims->GetDebug3D(), VN_PRIM_LINELIST, 4, 4, r, VN_RL_VNROS_RENDER), 1);
    m_pPrims->Commit(r, 4, 0, -1);
    EXPECT_EQ(r.m_pHolder->m_uiVerticesUsed, 0u);
    EXPECT_EQ(r.m_pHolder->m_uiIndicesUsed, 0u);
    EXPECT_EQ(r.m_pBatch->m_uiPrimitiveCount, 0u);
    // A written index count below the reserved one advances by what was written.
    m_pPrims->Commit(r, 3, 1, 2);
    EXPECT_EQ(r.m_pHolder->m_uiVerticesUsed, 3u);
    EXPECT_EQ(r.m_pHolder->m_uiIndicesUsed, 2u);
}

TEST_F(DebugDrawTest, OversizedOrMisdirectedReservationsAreRefusedWithAMessage)
{
    struct Case
    {
        uint32_t m_uiIndices, m_uiVertices, m_uiList;
        int m_iExpect;
    };
    const Case aCases[] = {
        {2997, 2999, 34, 1}, // both at their limits, the last list
        {2998, 4, 10, 0},    // one index too many
        {4, 3000, 10, 0},    // one vertex too many
        {4, 4, 35, 0},       // no such list
        {4, 4, 0x10A, 0},    // a list id whose low byte would pass as 10
    };
    VnTestLogCapture log;
    for (const Case& c : aCases) {
        m_pPrims->BeginFrame();
        VnPrimReservation r;
        EXPECT_EQ(m_pPrims->ReserveVertices(m_pPrims->GetDebug3D(), VN_PRIM_LINELIST, c.m_uiIndices, c.m_uiVertices, r,
                                            c.m_uiList),
                  c.m_iExpect)
            << c.m_uiIndices << " " << c.m_uiVertices << " " << c.m_uiList;
    }
    EXPECT_EQ(m_pPrims->m_uiRefused, 4u);
    EXPECT_TRUE(log.Contains("VnPrimManager")) << log.GetText();
}

TEST_F(DebugDrawTest, LargeReservationsFillLargeHoldersToTheirLimits)
{
    struct Case
    {
        uint32_t m_uiIndices, m_uiVertices;
        int m_iExpect;
    };
    const Case aCases[] = {
        {12285, 8191, 1}, // both at their limits
        {12286, 4, 0},    // one index too many
        {4, 8192, 0},     // one vertex too many
    };
    VnTestLogCapture log;
    for (const Case& c : aCases) {
        m_pPrims->BeginFrame();
        VnPrimReservation r;
        EXPECT_EQ(m_pPrims->ReserveLargeVertices(m_pPrims->GetDebug3D(), VN_PRIM_TRIANGLELIST, c.m_uiIndices,
                                                 c.m_uiVertices, r, VN_RL_VNROS_RENDER),
                  c.m_iExpect)
            << c.m_uiIndices << " " << c.m_uiVertices;
        if (c.m_iExpect) {
            EXPECT_EQ(r.m_pHolder->m_uiIndexCapacity, 12288u);
            EXPECT_EQ(r.m_pHolder->m_uiVertexCapacity, 8192u);
        }
    }
    EXPECT_EQ(m_pPrims->m_uiRefused, 2u);
    EXPECT_EQ(m_pPrims->GetLargeHolderPool().m_uiCreated, 1u);
    EXPECT_EQ(m_pPrims->GetHolderPool(1).m_uiCreated, 0u);
    // 6,000 quads' worth in three reservations of one material: the first two
    // share a large holder and a draw (8,000 vertices); the third starts another.
    m_pPrims->BeginFrame();
    VnPrimReservation r;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(m_pPrims->ReserveLargeVertices(m_pPrims->GetDebug3D(), VN_PRIM_TRIANGLELIST, 6000, 4000, r,
                                                 VN_RL_VNROS_RENDER),
                  1);
        m_pPrims->Commit(r, 4000, 2000, -1);
    }
    ASSERT_EQ(CommandCount(), 2u);
    EXPECT_EQ(m_pPrims->GetFirstCommand()->m_pHolder->m_uiVerticesUsed, 8000u);
    EXPECT_EQ(m_pPrims->GetFirstCommand()->m_pFirstBatch->m_uiPrimitiveCount, 4000u);
    EXPECT_EQ(m_pPrims->GetFirstCommand()->m_pNext->m_pHolder->m_uiVerticesUsed, 4000u);
}

TEST_F(DebugDrawTest, EverythingReturnsToTheFreeListsThreeFramesAfterUse)
{
    ASSERT_EQ(Lines(*m_pPrims, m_pPrims->GetDebug3D(), 2), 1);
    m_pPrims->SetTransform(VnMatrix44::MakeIdentity());
    ASSERT_EQ(Lines(*m_pPrims, m_pPrims->GetDebug3D(), 2), 1);
    EXPECT_EQ(m_pPrims->GetCommandPool().m_uiInUse, 2u);
    EXPECT_EQ(m_pPrims->GetHolderPool(1).m_uiInUse, 1u);
    const VnPrimDataPosCol* pHolder = m_pPrims->GetFirstCommand()->m_pHolder;
    m_pPrims->OnFrameFlip();
    m_pPrims->OnFrameFlip();
    // Still untouched two flips later: the draw of that frame may still read it.
    EXPECT_EQ(m_pPrims->GetCommandPool().m_uiInUse, 2u);
    EXPECT_EQ(pHolder->m_uiVerticesUsed, 4u);
    m_pPrims->OnFrameFlip();
    EXPECT_EQ(m_pPrims->GetCommandPool().m_uiInUse, 0u);
    EXPECT_EQ(m_pPrims->GetBatchPool().m_uiInUse, 0u);
    EXPECT_EQ(m_pPrims->GetHolderPool(1).m_uiInUse, 0u);
    EXPECT_EQ(pHolder->m_uiVerticesUsed, 0u);
    // Drawing again reuses the pooled items instead of making new ones.
    m_pPrims->BeginFrame();
    ASSERT_EQ(Lines(*m_pPrims, m_pPrims->GetDebug3D(), 2), 1);
    EXPECT_EQ(m_pPrims->GetCommandPool().m_uiCreated, 2u);
    EXPECT_EQ(m_pPrims->GetHolderPool(1).m_uiCreated, 1u);
}

TEST_F(DebugDrawTest, BeginFrameForgetsTheQueueAndFlushWithoutAWindowDropsIt)
{
    ASSERT_EQ(Lines(*m_pPrims, m_pPrims->GetDebug3D(), 2), 1);
    m_pPrims->Flush();
    EXPECT_EQ(m_pPrims->GetFirstCommand(), nullptr);
    ASSERT_EQ(Lines(*m_pPrims, m_pPrims->GetDebug3D(), 2), 1);
    m_pPrims->BeginFrame();
    EXPECT_EQ(m_pPrims->GetFirstCommand(), nullptr);
    EXPECT_EQ(m_pPrims->m_uiSubmitted, 0u);
}

TEST_F(DebugDrawTest, TheRendererReachesThePrimitiveManagerWhileItIsOpen)
{
    EXPECT_TRUE(VnSeams::HasPrims());
    EXPECT_EQ(&VnSeams::Prims(), static_cast<VnPrimServices*>(m_pPrims));
    EXPECT_TRUE(VnSeams::HasDebugLines());
    m_pPrims->Close();
    EXPECT_FALSE(VnSeams::HasPrims());
}
