// Ribbons as they reach the primitive batches of a real primitive manager.
// The swoosh: two samples of a segment 10 m along +Z: at x 0 and, 0.75 m on, at
// x 0.75. With Quads 2 and Width 1 a step is 0.5 m, so one sample is pushed
// at x 0.5 and 0.25 m is left swept (half a step): the oldest row glides half
// way to x 0.25. Colours fade by a quarter cosine (alpha 235 at a quarter,
// 97 at three quarters); the head row takes the start colour at both ends.
// The follow-spline's tracer: twelve vertices in one strip facing the eye.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "effects/world/VnSgFollowSplineNode.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "render/core/VnRenderList.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace ribbonsdraw
{
// A ribbon vertex: x and z (y is 0) and its colour.
struct Vertex
{
    float x, z;
    uint32_t uiColour;
};

class SwooshDraw : public DebugDrawTest
{
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        m_def->m_uiQuads = 2;
        m_def->m_fWidth = 1.0f;
        m_def->m_vStartColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
        m_def->m_vEndColour = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
        m_node->SetDefinition(m_def.Get());
        m_node->OnPostLoad();
    }
    void Sweep()
    {
        m_node->AddSample(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 10.0f, 0.0f));
        m_node->AddSample(VnVector4(0.75f, 0.0f, 0.0f, 0.0f), VnVector4(0.75f, 0.0f, 10.0f, 0.0f));
        m_pPrims->BeginFrame();
        m_node->Render();
    }
    // The batch's triangle vertices, in index order, against the rows they name.
    void ExpectTriangles(const VnTestPrimBatch& batch, const Vertex* pVertices, const uint32_t* puiOrder,
                         uint32_t uiCount)
    {
        ASSERT_EQ(batch.m_Vertices.size(), uiCount);
        for (uint32_t k = 0; k < uiCount; ++k) {
            const Vertex& want = pVertices[puiOrder[k]];
            ExpectPoint(batch.m_Vertices[k].m_vPosition, want.x, 0.0f, want.z, "position");
            EXPECT_EQ(batch.m_Vertices[k].m_uiColour, want.uiColour) << "index " << k;
        }
    }

    VnTNodeRef<VnDefSfxSwoosh> m_def{new VnDefSfxSwoosh()};
    VnTNodeRef<VnSgSfxSwoosh> m_node{new VnSgSfxSwoosh()};
};

// The six vertices: the head row, the pushed sample, the gliding tail.
const Vertex kRows[] = {
    {0.75f, 0.0f, 0xFFFF0000u},
    {0.75f, 10.0f, 0xFFFF0000u},
    {0.5f, 0.0f, 0xEBFF0000u},
    {0.5f, 10.0f, 0xEB0000FFu},
    {0.25f, 0.0f, 0x61FF0000u},
    {0.25f, 10.0f, 0x610000FFu},
    // The leading soft edge, 0.1 m beyond the head away from the newest sample, faded out.
    {0.85f, 0.0f, 0x00FF0000u},
    {0.85f, 10.0f, 0x000000FFu},
};

TEST_F(SwooshDraw, TheRibbonIsOneBatchOfBandsBetweenRowsNewestFirst)
{
    m_def->m_uiFlags = VN_SWOOSH_HARD_EDGE;
    Sweep();
    ASSERT_EQ(m_node->m_usCount, 2u);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, static_cast<uint32_t>(VN_RL_PRE_POST_PROC));
    EXPECT_EQ(batches[0].m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLELIST));
    EXPECT_EQ(batches[0].m_uiPrimitives, 4u);
    EXPECT_EQ(batches[0].m_pMaterial, m_def->GetMaterial());
    // Band i joins rows i and i + 1: (2i, 2i + 3, 2i + 2) and (2i, 2i + 1, 2i + 3).
    const uint32_t auiOrder[] = {0, 3, 2, 0, 1, 3, 2, 5, 4, 2, 3, 5};
    ExpectTriangles(batches[0], kRows, auiOrder, 12);
}

TEST_F(SwooshDraw, ALeadingSoftEdgeFadesTheHeadOutAndAnEmptyHistoryDrawsNothing)
{
    m_def->m_fSoftEdgeWidth = 0.1f;
    Sweep();
    std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    // One band more, made before the rows' bands: it extends row 0 to the soft edge's vertices 6 and 7.
    EXPECT_EQ(batches[0].m_uiPrimitives, 6u);
    const uint32_t auiOrder[] = {0, 7, 6, 0, 1, 7, 0, 3, 2, 0, 1, 3, 2, 5, 4, 2, 3, 5};
    ExpectTriangles(batches[0], kRows, auiOrder, 18);
    // Nothing sampled: nothing drawn.
    m_node->Reset();
    m_pPrims->BeginFrame();
    m_node->Render();
    EXPECT_TRUE(Batches().empty());
}
// A turn back breaks the ribbon at its newest sample: after the sweep to 0.75 (a sample pushed at 0.5, 0.25
// swept) a move back to 0.7 (0.2 from the newest sample, less than the swept 0.25) pushes the head as a break
// and sweeps nothing: three samples, of which Quads (2) are drawn, the break at the newest giving one band more:
// 2 + 1 bands of two triangles each.
TEST_F(SwooshDraw, ATurnBackBreaksTheRibbonAtItsNewestSample)
{
    Sweep();
    m_node->AddSample(VnVector4(0.7f, 0.0f, 0.0f, 0.0f), VnVector4(0.7f, 0.0f, 10.0f, 0.0f));
    ASSERT_EQ(m_node->m_usCount, 3u);
    ASSERT_EQ(m_node->GetSample(0).uiBreak, 1u);
    ASSERT_EQ(m_node->m_fSwept, 0.0f);
    m_pPrims->BeginFrame();
    m_node->Render();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 6u);
}

class Eye : public VnCameraServices
{
public:
    VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
    VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
};

// Ribbon points 1 m apart along -x seen from 10 m above: with a thickness of 1 the edges lie 1 m to either side
// along z, and the cap half a width ahead of the moving point. Drawn only while a flight runs.
class TracerDraw : public DebugDrawTest
{};

TEST_F(TracerDraw, AFollowSplinesTracerIsOneStripOfTwelveVerticesFacingTheEye)
{
    Eye eye;
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = eye.m_camera->GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4(0.0f, 10.0f, 0.0f, 1.0f);
    }
    VnSeams::SetCameras(&eye);
    auto [def, node] = VnTestDefinedNode<VnDefFollowSplineNode, VnSgFollowSplineNode>();
    def->m_uiFlags = VN_FOLLOW_TRACER;
    def->TracerThickness = 1.0f;
    def->TracerCol = 0xC0E0FF60u;
    for (int i = 0; i < 5; ++i) node->m_aQ[i] = VnVector4(-static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    node->Render();
    EXPECT_TRUE(Batches().empty());
    node->m_bRunning = true;
    node->Render();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, static_cast<uint32_t>(VN_RL_DEFAULT_ALPHA));
    EXPECT_EQ(batches[0].m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));
    EXPECT_EQ(batches[0].m_uiPrimitives, 10u);
    // Without a material of its own the tracer draws with the default one.
    ASSERT_NE(m_pMaterials->GetDefaultMaterial(), nullptr);
    EXPECT_EQ(batches[0].m_pMaterial, m_pMaterials->GetDefaultMaterial());
    const float af[12][2] = {{0.5f, -1}, {0.5f, 1}, {0, -1},  {0, 1},  {-1, -1}, {-1, 1},
                             {-2, -1},   {-2, 1},   {-3, -1}, {-3, 1}, {-4, -1}, {-4, 1}};
    ASSERT_EQ(batches[0].m_Vertices.size(), 12u);
    for (uint32_t k = 0; k < 12; ++k) {
        ExpectPoint(batches[0].m_Vertices[k].m_vPosition, af[k][0], 0.0f, af[k][1], "tracer");
        EXPECT_EQ(batches[0].m_Vertices[k].m_uiColour, 0xC0E0FF60u) << k;
    }
}

// A window that takes no effects (its base flag) draws no tracer; one whose accumulation pass has drawn (the same
// bit of its own flags word, which stays set) still does.
TEST_F(TracerDraw, AWindowWithoutEffectsDrawsNoTracerAndOneThatAccumulatedStillDoes)
{
    Eye eye;
    VnSeams::SetCameras(&eye);
    auto [def, node] = VnTestDefinedNode<VnDefFollowSplineNode, VnSgFollowSplineNode>();
    def->m_uiFlags = VN_FOLLOW_TRACER;
    def->TracerThickness = 1.0f;
    for (int i = 0; i < 5; ++i) node->m_aQ[i] = VnVector4(-static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    node->m_bRunning = true;
    VnTestStandInWindows windows;
    VnTestWindow* pWindow = windows.CurrentWindow();
    struct Case
    {
        const char* pcName;
        uint32_t uiWindowFlags, uiBaseFlags;
        size_t uiBatches;
    };
    // The accumulation bit, once set, stays set (as in a window): its case comes last.
    const Case cases[] = {{"plain", 0u, 0u, 1u},
                          {"no post effects", 0u, VN_BF_NO_POST_EFFECTS, 0u},
                          {"accumulation drawn", VN_WF_ACCUMULATION_DRAWN, 0u, 1u}};
    for (const Case& c : cases) {
        m_pPrims->BeginFrame();
        pWindow->SetCase(c.uiWindowFlags, c.uiBaseFlags);
        node->Render();
        EXPECT_EQ(Batches().size(), c.uiBatches) << c.pcName;
    }
}
} // namespace ribbonsdraw
