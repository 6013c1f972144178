// The tracer as it reaches the primitive batches of a real primitive manager: its strip runs u from 0 (the plus
// edge) to 1 (the minus edge) and v down the vertices by 1 / (2n - 1).
#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSgSfxTracer.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnDefMaterialNode.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"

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
} // namespace tracerdraw
