// The tracer as it reaches the primitive batches of a real primitive manager: its strip runs u from 0 (the plus
// edge) to 1 (the minus edge) and v down the vertices by 1 / (2n - 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSgSfxTracer.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnDefMaterialNode.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/engine/VnTestRecordingDebug.h"

namespace tracerdraw
{
class TracerStripDraw : public DebugDrawTest
{
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        for (uint32_t b = 0; b < 2; ++b) {
            m_eye.m_camera->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
            m_eye.m_camera->GetWorldMatrixForWrite(b).vTran = VnVector4(-1.0f, 10.0f, 0.0f, 1.0f);
            m_node->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
        }
        VnSeams::SetCameras(&m_eye);
        m_def->NumPoints = 4;
        m_def->m_material = VnNodeRef(m_pMaterials->GetDefaultMaterial());
        m_node->SetDefinition(m_def.Get());
        m_node->OnInit();
    }
    VnTestCameraEye m_eye;
    VnTNodeRef<VnDefSfxTracer> m_def{new VnDefSfxTracer()};
    VnTNodeRef<VnSgSfxTracer> m_node{new VnSgSfxTracer()};
};

TEST_F(TracerStripDraw, TheStripRunsUAcrossAndVDownTheVertices)
{
    for (float x : {-4.0f, -3.0f, -2.0f, -1.0f}) m_node->Sample(VnVector4(x, 0.0f, 0.0f, 0.0f));
    m_pPrims->BeginFrame();
    m_node->Render();
    const VnPrimCommand* c = m_pPrims->GetFirstCommand();
    ASSERT_NE(c, nullptr);
    const VnPrimBatch* b = c->m_pFirstBatch;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_uiPrimitiveCount, 6u); // 8 vertices
    const VnPrimDataPosCol* h = c->m_pHolder;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint16_t v = h->m_pIndices[b->m_uiFirstIndex + i];
        EXPECT_EQ(h->m_apUvs[0][2 * v], i % 2 == 0 ? 0.0f : 1.0f) << i;
        EXPECT_FLOAT_EQ(h->m_apUvs[0][2 * v + 1], static_cast<float>(i / 2) / 7.0f) << i;
    }
}

// The debug views: the path in dark red from the newest point to the oldest, and a white sphere (radius 0.1, 16
// segments) on each point the ribbon follows: the tracer's newest sample, the spline tracer's node and two samples.
// The tracer's ring is stored from its head (index 1 here), so the path is read round it, not in storage order.
TEST_F(TracerStripDraw, TheDebugViewsDrawThePathInOrderAndMarkThePointsFollowed)
{
    VnTestRecordingDebug debug;
    VnTestRecordingDebugScope scope(debug);
    const auto P = [](float x, float y) { return VnVector4(x, y, 0.0f, 0.0f); };
    m_node->m_aHistory = {P(-4, 0), P(-1, 0), P(-2, 0), P(-3, 0)};
    m_node->m_uiHead = 1;
    m_node->DebugRender();
    EXPECT_EQ(debug.m_calls,
              (std::vector<std::string>{"polyline 80800000 4 (-1 0 0)", "sphere FFFFFFFF (-1 0 0) 0.1 16"}));
    ASSERT_EQ(debug.m_polyline.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) ExpectPoint(debug.m_polyline[i], -1.0f - static_cast<float>(i), 0.0f, 0.0f);

    debug.m_calls.clear();
    VnTNodeRef<VnSgSfxSplineTracer> spline(new VnSgSfxSplineTracer());
    spline->DebugRender(); // no curve yet: nothing
    EXPECT_TRUE(debug.m_calls.empty());
    spline->m_aCurve = {P(0, 0), P(1, 0.5f), P(2, 1)};
    spline->m_aP[0] = P(0, 0);
    spline->m_aP[1] = P(1, 1);
    spline->m_aP[2] = P(2, 2);
    spline->m_aP[3] = P(3, 3);
    spline->DebugRender();
    EXPECT_EQ(debug.m_calls,
              (std::vector<std::string>{"polyline 80800000 3 (0 0 0)", "sphere FFFFFFFF (0 0 0) 0.1 16",
                                        "sphere FFFFFFFF (1 1 0) 0.1 16", "sphere FFFFFFFF (2 2 0) 0.1 16"}));
    ASSERT_EQ(debug.m_polyline.size(), 3u);
    ExpectPoint(debug.m_polyline[1], 1.0f, 0.5f, 0.0f);
}
} // namespace tracerdraw
