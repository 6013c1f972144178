// The arc strip and the arc cylinder as they reach the primitive batches of a
// real primitive manager: the strip's sides facing the camera and widened by
// the node's own axis scales, its colours and texture rows; the tube's eight
// bands in one colour with the render node's colour modifiers, the last band
// closing the tube. Values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSgSfxArcNodes.h"
#include "render/core/VnRenderList.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"

namespace arcdraw
{
class ArcDraw : public DebugDrawTest
{
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        VnSeams::SetCameras(&m_cameras);
        m_cameras.m_pCamera = m_camera.Get();
    }
    static void SetWorld(VnSgTransformNode& node, const VnMatrix44& m)
    {
        for (uint32_t b = 0; b < 2; ++b) node.GetWorldMatrixForWrite(b) = m;
    }
    // The texture coordinates of a batch's vertices, in index order.
    static std::vector<std::pair<float, float>> Uvs(const VnTestPrimBatch& batch, uint32_t uiFirstIndex,
                                                    uint32_t uiCount)
    {
        std::vector<std::pair<float, float>> out;
        const VnPrimDataPosCol* h = batch.m_pCommand->m_pHolder;
        for (uint32_t i = uiFirstIndex; i < uiFirstIndex + uiCount; ++i) {
            const uint16_t v = h->m_pIndices[i];
            out.emplace_back(h->m_apUvs[0][2 * v], h->m_apUvs[0][2 * v + 1]);
        }
        return out;
    }

    VnTestCameraPointer m_cameras;
    VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
};
} // namespace arcdraw

using namespace arcdraw;

// A strip along x from 0 to 3 (control points evenly on the line: point i at x = 3i / 19), moved 5 along z
// by the node's local translation, seen from a camera at (1.5, 0, -5): every side offset is straight up,
// 0.25 thick times the node's y scale 2, so the sides stand at y +-0.5. Vertex 2i is the plus side with
// u 0, 2i + 1 the minus side with u 1, both at v = i / 39; the colours are the definition's.
TEST_F(ArcDraw, TheStripFacesTheCameraWidenedByTheNodesOwnScale)
{
    VnMatrix44 cam = VnMatrix44::MakeIdentity();
    cam.vTran.Set(1.5f, 0.0f, -5.0f, 1.0f);
    SetWorld(*m_camera, cam);
    VnTNodeRef<VnDefSfxArcStripNode> def(new VnDefSfxArcStripNode());
    def->m_uiColour = 0x80FF8040u;
    def->m_fThickness = 0.25f;
    VnTNodeRef<VnSgSfxArcStripNode> strip(new VnSgSfxArcStripNode());
    strip->SetDefinition(def.Get());
    ASSERT_EQ(strip->OnInit(), 1);
    for (int i = 0; i < 4; ++i) strip->m_strip.aControl[i].Set(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    strip->GetLocalMatrixForEdit()->vTran.Set(0.0f, 0.0f, 5.0f, 1.0f);
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.vRowY.Set(0.0f, 2.0f, 0.0f, 0.0f); // the node's y axis scaled by 2
    world.vTran.Set(0.0f, 0.0f, 5.0f, 1.0f);
    SetWorld(*strip, world);
    strip->Update();
    m_pPrims->BeginFrame();
    strip->Render();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    const VnTestPrimBatch& b = batches[0];
    EXPECT_EQ(b.m_uiList, static_cast<uint32_t>(VN_RL_DEFAULT_ALPHA));
    EXPECT_EQ(b.m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));
    EXPECT_EQ(b.m_uiPrimitives, 38u);
    ASSERT_EQ(b.m_Vertices.size(), 40u);
    const std::vector<std::pair<float, float>> uvs = Uvs(b, b.m_pCommand->m_pFirstBatch->m_uiFirstIndex, 40);
    for (uint32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        const float x = 3.0f * static_cast<float>(i) / 19.0f;
        ExpectPoint(b.m_Vertices[2 * i].m_vPosition, x, 0.5f, 5.0f, "plus side");
        ExpectPoint(b.m_Vertices[2 * i + 1].m_vPosition, x, -0.5f, 5.0f, "minus side");
        EXPECT_EQ(b.m_Vertices[2 * i].m_uiColour, 0x80FF8040u);
        EXPECT_EQ(b.m_Vertices[2 * i + 1].m_uiColour, 0x80FF8040u);
        EXPECT_EQ(uvs[2 * i].first, 0.0f);
        EXPECT_EQ(uvs[2 * i + 1].first, 1.0f);
        EXPECT_NEAR(uvs[2 * i].second, static_cast<float>(i) / 39.0f, 1e-6f);
        EXPECT_NEAR(uvs[2 * i + 1].second, static_cast<float>(i) / 39.0f, 1e-6f);
    }
    // Alpha fading along the strip (mode 1): trunc((1 - t) x 127.5): 127, then 60 at point 10 (t = 10/19), 0.
    def->m_uiAlphaMode = 1;
    strip->Update();
    m_pPrims->BeginFrame();
    strip->Render();
    const std::vector<VnTestPrimBatch> faded = Batches();
    ASSERT_EQ(faded.size(), 1u);
    ASSERT_EQ(faded[0].m_Vertices.size(), 40u);
    EXPECT_EQ(faded[0].m_Vertices[0].m_uiColour, 0x7FFF8040u);
    EXPECT_EQ(faded[0].m_Vertices[20].m_uiColour, 0x3CFF8040u);
    EXPECT_EQ(faded[0].m_Vertices[39].m_uiColour, 0x00FF8040u);
    // Without a camera nothing is drawn.
    m_cameras.m_pCamera = nullptr;
    m_pPrims->BeginFrame();
    strip->Render();
    EXPECT_TRUE(Batches().empty());
}

// The tube: eight bands of 38 triangles, band k from rim k (u = k / 8) to rim k + 1 (u = (k + 1) / 8), the
// last from rim 7 back to rim 0 (u 0.875 to 1), v = 2j / 39 along it, all in the colour Colour x ColourMul +
// ColourAdd: (1, 0.5, 0.25, 1) x (1, 1, 1, 0.5) + (0, 0.25, 0, 0) = (1, 0.75, 0.25, 0.5) -> 0x7FFFBF3F.
TEST_F(ArcDraw, TheTubeIsEightBandsInItsModifiedColour)
{
    VnTNodeRef<VnDefSfxArcCylinderNode> def(new VnDefSfxArcCylinderNode());
    def->m_vColour = VnVector4(1.0f, 0.5f, 0.25f, 1.0f);
    VnTNodeRef<VnSgSfxArcCylinderNode> tube(new VnSgSfxArcCylinderNode());
    tube->SetDefinition(def.Get());
    ASSERT_EQ(tube->OnInit(), 1);
    tube->m_Colours.ColourMul = VnVector4(1.0f, 1.0f, 1.0f, 0.5f);
    tube->m_Colours.ColourAdd = VnVector4(0.0f, 0.25f, 0.0f, 0.0f);
    SetWorld(*tube, VnMatrix44::MakeIdentity());
    tube->Update();
    m_pPrims->BeginFrame();
    tube->Render();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "band " << k);
        const VnTestPrimBatch& b = batches[k];
        EXPECT_EQ(b.m_uiList, static_cast<uint32_t>(VN_RL_DEFAULT_ALPHA));
        EXPECT_EQ(b.m_uiPrimitives, 38u);
        ASSERT_EQ(b.m_Vertices.size(), 40u);
        for (uint32_t j = 0; j < 20; ++j) {
            const VnVector4& a = tube->m_tube.aaRims[k][j];
            const VnVector4& c = tube->m_tube.aaRims[(k + 1) % 8][j];
            ExpectPoint(b.m_Vertices[2 * j].m_vPosition, a.x, a.y, a.z, "rim k");
            ExpectPoint(b.m_Vertices[2 * j + 1].m_vPosition, c.x, c.y, c.z, "rim k + 1");
            EXPECT_EQ(b.m_Vertices[2 * j].m_uiColour, 0x7FFFBF3Fu);
        }
    }
    // The texture coordinates of the last band: u 0.875 and 1, v 2j / 39.
    const VnPrimDataPosCol* h = batches[7].m_pCommand->m_pHolder;
    const VnPrimBatch* pLast = batches[7].m_pCommand->m_pFirstBatch;
    while (pLast->m_pNext) pLast = pLast->m_pNext;
    for (const uint32_t j : {0u, 10u, 19u}) {
        const uint16_t v0 = h->m_pIndices[pLast->m_uiFirstIndex + 2 * j];
        const uint16_t v1 = h->m_pIndices[pLast->m_uiFirstIndex + 2 * j + 1];
        EXPECT_EQ(h->m_apUvs[0][2 * v0], 0.875f) << j;
        EXPECT_EQ(h->m_apUvs[0][2 * v1], 1.0f) << j;
        EXPECT_NEAR(h->m_apUvs[0][2 * v0 + 1], 2.0f * static_cast<float>(j) / 39.0f, 1e-6f) << j;
    }
}
