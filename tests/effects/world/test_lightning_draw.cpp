// The lightning as it reaches the primitive batches of a real primitive
// manager: a strike's ribbon and its fade frame by frame, a bolt longer than
// a vertex holder drawn in pieces, culling by the camera's view volume, and
// the debug box; values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "effects/world/VnSfxBolt.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "render/core/VnRenderList.h"
#include "tests/effects/world/test_straight_bolt.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace lightningdraw
{
// The camera pointed at, seen through the frustum planes set (none: no planes).
class Cameras : public VnTestCameraPointer
{
public:
    const VnVector4* GetFrustumPlanes(const VnSgTransformNode*, uint32_t& uiCount) override
    {
        uiCount = static_cast<uint32_t>(m_planes.size());
        return m_planes.empty() ? nullptr : m_planes.data();
    }
    std::vector<VnVector4> m_planes;
};

class LightningDraw : public DebugDrawTest
{
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        VnSeams::SetFrame(&m_frames);
        VnSeams::SetCameras(&m_cameras);
        // The camera 10 m back along -z, looking along +z.
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = m_camera->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vTran = VnVector4(0, 0, -10, 1);
        }
        m_cameras.m_pCamera = m_camera.Get();
        m_node->SetDefinition(m_def.Get());
        m_node->m_uiNodeSpace = 0;
        m_node->m_vEndPoint = VnVector4(0, 3, 0, 0);
        m_def->m_uiIterations = 1;
    }

    // The ribbon's texture in index order, over its first uiVertices: u 0 and 1 on its two sides, v k / fLast at
    // its point k (fLast its last point's index).
    static void ExpectRibbonTexture(const VnTestPrimBatch& b, uint32_t uiVertices, float fLast)
    {
        const VnPrimBatch* pBatch = b.m_pCommand->m_pFirstBatch;
        while (pBatch && pBatch->m_uiPrimitiveCount == 0) pBatch = pBatch->m_pNext;
        ASSERT_NE(pBatch, nullptr);
        const VnPrimDataPosCol* pHolder = b.m_pCommand->m_pHolder;
        for (uint32_t i = 0; i < uiVertices; ++i) {
            const uint16_t uiVertex = pHolder->m_pIndices[pBatch->m_uiFirstIndex + i];
            EXPECT_EQ(pHolder->m_apUvs[0][2 * uiVertex], static_cast<float>(i % 2)) << i;
            EXPECT_FLOAT_EQ(pHolder->m_apUvs[0][2 * uiVertex + 1], static_cast<float>(i / 2) / fLast) << i;
        }
    }

    // One frame: the update with the frame's time, then the render walk's call.
    void Frame(float fDelta)
    {
        m_frames.m_fDelta = fDelta;
        m_node->Update();
        m_pPrims->BeginFrame();
        m_node->Render();
    }

    VnTestFrameServices m_frames;
    Cameras m_cameras;
    VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
    VnTNodeRef<VnDefSfxLightningNode> m_def{new VnDefSfxLightningNode()};
    VnTNodeRef<VnSgSfxLightningNode> m_node{new VnSgSfxLightningNode()};
};

// StrikeLength 1, no delay, StrikeFade: the brightness falls by a quarter every quarter second and the strike
// after a second starts a new path. The default colours are white, the first point's bytes halved (0x7F).
TEST_F(LightningDraw, AStrikeFadesLinearlyAndTheNextBringsANewPath)
{
    m_def->m_uiStrikeFade = 1;
    m_def->m_fDrift = 1.0f;
    VnCrtSrand(5);
    ASSERT_EQ(m_node->Trigger(), 1);
    // Frame by frame: the fade, the bytes of the first point (0x7F x fade) and of the others (0xFF x fade),
    // truncated. The first frame's update runs the clock from creation (0.25 s), then its render begins the
    // strike (the timer back to 0); 1 s into the strike the next is asked for and drawn at the fade the frame
    // kept (0.25).
    struct Row
    {
        float fFade;
        uint32_t uiFirst, uiOther;
        bool bNewPath;
    };
    const Row aRows[] = {{0.75f, 0x5F5F5F5Fu, 0xBFBFBFBFu, true}, {0.75f, 0x5F5F5F5Fu, 0xBFBFBFBFu, false},
                         {0.5f, 0x3F3F3F3Fu, 0x7F7F7F7Fu, false}, {0.25f, 0x1F1F1F1Fu, 0x3F3F3F3Fu, false},
                         {0.25f, 0x1F1F1F1Fu, 0x3F3F3F3Fu, true}, {0.75f, 0x5F5F5F5Fu, 0xBFBFBFBFu, false}};
    VnVector4 lastCut(0, 0, 0, 0);
    int iRow = 0;
    for (const Row& row : aRows) {
        Frame(0.25f);
        EXPECT_FLOAT_EQ(m_node->m_clock.fFade, row.fFade) << iRow;
        const std::vector<VnTestPrimBatch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u) << iRow;
        const VnTestPrimBatch& b = batches[0];
        EXPECT_EQ(b.m_uiList, static_cast<uint32_t>(VN_RL_POST_PROJECTOR));
        EXPECT_EQ(b.m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));
        ASSERT_EQ(b.m_Vertices.size(), 8u) << iRow; // 4 points, two sides each
        EXPECT_EQ(b.m_Vertices[0].m_uiColour, row.uiFirst) << iRow;
        EXPECT_EQ(b.m_Vertices[1].m_uiColour, row.uiFirst) << iRow;
        EXPECT_EQ(b.m_Vertices[7].m_uiColour, row.uiOther) << iRow;
        // Texture coordinates: v k / 3 along the four points.
        {
            SCOPED_TRACE(iRow);
            ASSERT_NO_FATAL_FAILURE(ExpectRibbonTexture(b, 8, 3.0f));
        }
        const VnVector4 cut = m_node->m_bolt.m_aPoints[1];
        EXPECT_EQ(cut.x != lastCut.x || cut.y != lastCut.y, row.bNewPath) << iRow;
        lastCut = cut;
        m_pPrims->Flush();
        m_pPrims->OnFrameFlip();
        ++iRow;
    }
}

// Two iterations make ten points: the ribbon's texture runs u 0 and 1 across and v k / 9 along every point,
// the last two (past the fours written together) as the others.
TEST_F(LightningDraw, EveryPointOfTheRibbonTakesItsTextureRow)
{
    m_def->m_uiIterations = 2;
    m_def->m_fStrikeLength = 0.0f;
    m_node->Trigger();
    Frame(0.1f);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    const VnTestPrimBatch& b = batches[0];
    ASSERT_EQ(b.m_Vertices.size(), 20u);
    ExpectRibbonTexture(b, 20, 9.0f);
}

// 7 iterations make 2,188 points (4,376 vertices), more than one reservation takes (2,997 indices): the ribbon
// goes in two pieces of 1,498 and 691 points sharing the point where they meet; 9 iterations (19,684 points) in
// 14.
TEST_F(LightningDraw, ABoltLongerThanAVertexHolderIsDrawnInPieces)
{
    const struct
    {
        uint32_t uiIterations;
        uint32_t uiPieces;
    } aRows[] = {{7, 2}, {9, 14}};
    for (const auto& row : aRows) {
        m_node->Reset();
        m_def->m_uiIterations = row.uiIterations;
        m_def->m_fStrikeLength = 0.0f;
        m_def->m_fThickness = 0.1f;
        const uint64_t uiRefused = m_pPrims->m_uiRefused;
        m_node->Trigger();
        Frame(0.1f);
        EXPECT_EQ(m_pPrims->m_uiRefused, uiRefused) << row.uiIterations;
        const std::vector<VnTestPrimBatch> batches = Batches();
        uint32_t uiVertices = 0;
        for (const VnTestPrimBatch& b : batches) uiVertices += static_cast<uint32_t>(b.m_Vertices.size());
        const uint32_t n = m_node->m_bolt.GetPointCount();
        // Every piece but the first repeats one point (two vertices); joins between strips in one batch add
        // two indices each, which the batch reader counts as vertices too.
        EXPECT_GE(uiVertices, 2 * n + 2 * (row.uiPieces - 1)) << row.uiIterations;
        if (row.uiIterations == 7) {
            ASSERT_GE(batches.size(), 1u);
            // The first piece starts at the bolt's start, the last ends at its end (0, 3, 0).
            const VnVector4& first = batches.front().m_Vertices.front().m_vPosition;
            const VnVector4& last = batches.back().m_Vertices.back().m_vPosition;
            EXPECT_NEAR(first.y, 0.0f, 0.11f);
            EXPECT_NEAR(last.y, 3.0f, 0.11f);
        }
        m_pPrims->Flush();
        m_pPrims->OnFrameFlip();
    }
}

// The bolt from (0, 0, 0) to (0, 3, 0) lies on x = 0: a plane keeping x >= 5 puts its box wholly outside (nothing
// drawn), one keeping x >= -5 keeps it; the box stays for the debug view either way.
TEST_F(LightningDraw, ABoltOutsideTheViewVolumeIsNotDrawn)
{
    m_def->m_fStrikeLength = 0.0f;
    m_def->m_fThickness = 0.5f;
    m_cameras.m_planes = {VnVector4(1, 0, 0, -5)};
    m_node->Trigger();
    Frame(0.1f);
    EXPECT_TRUE(m_node->m_clock.bActive);
    EXPECT_TRUE(Batches().empty());
    EXPECT_NEAR(m_node->m_bounds.m_vMax2.y, 3.0f, 1e-5f);
    m_pPrims->Flush();
    m_pPrims->OnFrameFlip();
    m_cameras.m_planes = {VnVector4(1, 0, 0, 5)};
    Frame(0.1f);
    EXPECT_EQ(Batches().size(), 1u);
}

// A bolt built straight into the batches: culled, it leaves nothing (its room goes to the next reservation);
// drawn, its eight vertices are the ribbon of the straight path (0, 0, 0) to (0, 3, 0), cut at 1.02 and 1.98, seen
// from (0, 0, -10): to either side along x, half the thickness (0.5) over the cosine of the side before, 1 at
// 1.02, 10 / sqrt(1.02^2 + 100) at 1.98, and times 10 / sqrt(109) at the end.
TEST_F(LightningDraw, ABoltBuiltIntoTheBatchesIsItsRibbonOrNothingWhenCulled)
{
    VnSfxBolt bolt;
    VnTestStraightBolt(bolt, 1, 0.5f, VnVector4(0, 0, 0, 0), VnVector4(0, 3, 0, 0));
    const VnMatrix44 camera = VnTestCameraAt(0, 0, -10);
    VnNodeBase* pMaterial = m_pMaterials->GetDefaultMaterial();
    VnAabb bounds;
    m_cameras.m_planes = {VnVector4(1, 0, 0, -5)};
    EXPECT_FALSE(
        VnSgSfxLightningNode::BuildAndDrawBolt(bolt, camera, &bounds, true, pMaterial, 1.0f, VN_RL_POST_PROJECTOR));
    EXPECT_TRUE(Batches().empty());
    EXPECT_NEAR(bounds.m_vMax2.y, 3.0f, 1e-5f);
    m_cameras.m_planes.clear();
    EXPECT_TRUE(
        VnSgSfxLightningNode::BuildAndDrawBolt(bolt, camera, &bounds, true, pMaterial, 1.0f, VN_RL_POST_PROJECTOR));
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].m_Vertices.size(), 8u);
    const float fMitre = 0.05f * std::sqrt(101.0404f), fEnd = 0.5f * 10.0f / std::sqrt(109.0f);
    const float aExpected[8][2] = {{-0.5f, 0.0f},    {0.5f, 0.0f},    {-0.5f, 1.02f}, {0.5f, 1.02f},
                                   {-fMitre, 1.98f}, {fMitre, 1.98f}, {-fEnd, 3.0f},  {fEnd, 3.0f}};
    for (int i = 0; i < 8; ++i) {
        const VnVector4& p = batches[0].m_Vertices[i].m_vPosition;
        EXPECT_NEAR(p.x, aExpected[i][0], 1e-5f) << i;
        EXPECT_NEAR(p.y, aExpected[i][1], 1e-5f) << i;
        EXPECT_NEAR(p.z, 0.0f, 1e-5f) << i;
    }
    m_pPrims->Flush();
    m_pPrims->OnFrameFlip();
}

// Both ends at one place: the strike is not drawn and triggers nothing, with one message.
TEST_F(LightningDraw, AStrikeWhoseEndsMeetIsNotDrawn)
{
    m_def->m_fStrikeLength = 0.0f;
    m_node->m_vEndPoint = VnVector4(0, 0, 0, 0);
    m_node->Trigger();
    Frame(0.1f);
    EXPECT_FALSE(m_node->m_clock.bActive);
    EXPECT_TRUE(Batches().empty());
}

// The debug view draws the ribbon's box (8 corners, 12 edges) in opaque cyan.
TEST_F(LightningDraw, TheDebugViewDrawsTheBoxInCyan)
{
    m_def->m_fStrikeLength = 0.0f;
    m_node->Trigger();
    Frame(0.1f);
    m_pPrims->Flush();
    m_pPrims->OnFrameFlip();
    m_pPrims->BeginFrame();
    m_node->DebugRender();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_FALSE(batches.empty());
    uint32_t uiCyan = 0;
    for (const VnTestPrimBatch& b : batches)
        for (const VnTestPrimVertex& v : b.m_Vertices) uiCyan += v.m_uiColour == 0xFF00FFFFu ? 1 : 0;
    EXPECT_EQ(uiCyan, 24u);
}

// Branched lightning draws, after its main bolt, every branch as a ribbon of its own on the alpha list at the
// strike's fade; faded out, no branch is drawn.
TEST_F(LightningDraw, BranchedLightningDrawsEveryBranchBesideItsBolt)
{
    auto [def, node] = VnTestDefinedNode<VnDefSfxBranchedLightningNode, VnSgSfxBranchedLightningNode>();
    node->m_uiNodeSpace = 0;
    node->m_vEndPoint = VnVector4(0, 9, 0, 0);
    def->m_uiIterations = 1;
    for (uint32_t b = 0; b < 2; ++b) node->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
    VnCrtSrand(3);
    ASSERT_EQ(node->Trigger(), 1);
    m_frames.m_fDelta = 0.02f;
    node->Update();
    const size_t uiBranches = node->m_branches.m_aBranches.size();
    ASSERT_GE(uiBranches, 2u);
    m_pPrims->BeginFrame();
    node->Render();
    // Each branch's ribbon starts with a vertex pair straddling the branch's first point.
    auto starts = [&](const std::vector<VnTestPrimBatch>& batches, const VnVector4& p) {
        size_t uiFound = 0;
        for (const VnTestPrimBatch& b : batches) {
            if (b.m_Vertices.size() < 2 || b.m_uiList != static_cast<uint32_t>(VN_RL_DEFAULT_ALPHA)) continue;
            const VnVector4 mid = (b.m_Vertices[0].m_vPosition + b.m_Vertices[1].m_vPosition) * 0.5f;
            if (std::fabs(mid.x - p.x) < 1e-4f && std::fabs(mid.y - p.y) < 1e-4f && std::fabs(mid.z - p.z) < 1e-4f)
                ++uiFound;
        }
        return uiFound;
    };
    std::vector<VnTestPrimBatch> batches = Batches();
    for (size_t k = 0; k < uiBranches; ++k) {
        const VnSfxBolt& branch = node->m_branches.m_aBranches[k];
        ASSERT_FALSE(branch.m_aJittered.empty());
        EXPECT_GE(starts(batches, branch.m_aJittered[0]), 1u) << "branch " << k;
    }
    // At the strike's fade: every byte of a branch's colours times the fade (truncated), 0.5 here.
    auto colourAt = [&](const std::vector<VnTestPrimBatch>& all, const VnVector4& p) -> uint32_t {
        for (const VnTestPrimBatch& b : all) {
            if (b.m_Vertices.size() < 2) continue;
            const VnVector4 mid = (b.m_Vertices[0].m_vPosition + b.m_Vertices[1].m_vPosition) * 0.5f;
            if (std::fabs(mid.x - p.x) < 1e-4f && std::fabs(mid.y - p.y) < 1e-4f && std::fabs(mid.z - p.z) < 1e-4f)
                return b.m_Vertices[0].m_uiColour;
        }
        return 0xDEADBEEFu;
    };
    node->m_clock.fFade = 1.0f;
    m_pPrims->BeginFrame();
    node->Render();
    const VnVector4 p0 = node->m_branches.m_aBranches[0].m_aJittered[0];
    const uint32_t uiFull = colourAt(Batches(), p0);
    ASSERT_NE(uiFull, 0xDEADBEEFu);
    node->m_clock.fFade = 0.5f;
    m_pPrims->BeginFrame();
    node->Render();
    const uint32_t uiHalf = colourAt(Batches(), p0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((uiHalf >> (8 * k)) & 0xFFu, ((uiFull >> (8 * k)) & 0xFFu) / 2) << "byte " << k;
    // Faded out: no branch drawn.
    node->m_clock.fFade = 0.0f;
    m_pPrims->BeginFrame();
    node->Render();
    batches = Batches();
    for (size_t k = 0; k < uiBranches; ++k)
        EXPECT_EQ(starts(batches, node->m_branches.m_aBranches[k].m_aJittered[0]), 0u) << "faded, branch " << k;
}
} // namespace lightningdraw

namespace lightningdraw
{
// A spline lightning of one segment is a ribbon of its two points: four vertices, two triangles, on the
// default alpha list; without the effects' lightning material it draws with the materials' default.
TEST_F(LightningDraw, ASplineLightningOfOneSegmentDrawsItsTwoPoints)
{
    VnTNodeRef<VnDefSfxSplineLightningNode> def(new VnDefSfxSplineLightningNode());
    VnTNodeRef<VnSgSfxSplineLightningNode> spline(new VnSgSfxSplineLightningNode());
    def->m_uiNumSegments = 1;
    spline->SetDefinition(def.Get());
    ASSERT_EQ(spline->OnInit(), 1);
    ASSERT_EQ(spline->m_bolt.aPoints.size(), 2u);
    spline->m_aControl[3] = VnVector4(0, 3, 0, 0);
    m_frames.m_fDelta = 0.1f;
    spline->Update();
    m_pPrims->BeginFrame();
    spline->Render();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, static_cast<uint32_t>(VN_RL_DEFAULT_ALPHA));
    EXPECT_EQ(batches[0].m_Vertices.size(), 4u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 2u);
    ASSERT_NE(m_pMaterials->GetDefaultMaterial(), nullptr);
    EXPECT_EQ(batches[0].m_pMaterial, m_pMaterials->GetDefaultMaterial());
}
} // namespace lightningdraw
