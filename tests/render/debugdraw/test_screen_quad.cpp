// The full-screen quad of fades: on the back buffer it spans the window's
// whole screen in the units 2D primitives draw in (1000 x 1000, whatever the
// pixel size), as two triangles of one batch in the list asked for.
#include "tests/render/debugdraw/test_debugdraw_fixture.h"

#include "render/core/VnWindowManagerBase.h"

TEST_F(DebugDrawTest, TheScreenQuadSpansTheBackBuffersThousandUnits)
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    ASSERT_NE(pWindows, nullptr);
    ASSERT_EQ(pWindows->GetCurrentRenderTarget(), nullptr);
    // A pixel size that differs from the screen units: the quad must not take it.
    pWindows->SetDefaultTargetSize(320, 180);
    const uint32_t uiColour = 0x7F000000u;
    m_pPrims->DrawScreenQuad(&uiColour, nullptr, 10);
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_NO_FATAL_FAILURE(ExpectOneBatch(batches, VN_PRIM_TRIANGLELIST, 2, 6));
    EXPECT_EQ(batches[0].m_uiList, 10u);
    // Indices 0, 1, 2 and 2, 3, 0 over the corners (0, 0), (1000, 0), (1000, 1000), (0, 1000).
    const float afExpected[6][2] = {{0, 0}, {1000, 0}, {1000, 1000}, {1000, 1000}, {0, 1000}, {0, 0}};
    for (size_t i = 0; i < 6; ++i) {
        ExpectPoint(batches[0].m_Vertices[i].m_vPosition, afExpected[i][0], afExpected[i][1], 0.0f, "corner");
        EXPECT_EQ(batches[0].m_Vertices[i].m_uiColour, uiColour);
    }
}
