// The overlay window base: the close box, moving and resizing with the
// pointer and their limits, scrolling, and the frame and title it draws.
#include <vector>

#include "debugui/windows/VnROSOverlayWindow.h"
#include "tests/debugui/test_ros_fixture.h"

namespace
{
VnTNodeRef<VnROSOverlayWindow> MakeWindow(float x, float y, float w, float h)
{
    VnTNodeRef<VnROSOverlayWindow> window(new VnROSOverlayWindow());
    window->SetViewport(x, y, w, h);
    window->SetBaseFlags(window->GetBaseFlags() | VN_BF_ACTIVE_RENDER);
    return window;
}
void ExpectViewport(VnROSOverlayWindow& w, float x, float y, float fw, float fh)
{
    const float* v = w.GetViewport();
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], fw);
    EXPECT_FLOAT_EQ(v[3], fh);
}
} // namespace

TEST_F(RosTest, WindowFrameTitleAndCloseBox)
{
    VnTNodeRef<VnROSOverlayWindow> w = MakeWindow(100, 100, 500, 500);
    EXPECT_EQ(w->GetWindowColour(), 0x80FFFFFFu);
    w->SetBaseFlags(w->GetBaseFlags() | VN_BF_ROS_FOCUS);
    EXPECT_EQ(w->GetWindowColour(), 0xFFFFFFFFu);
    w->DrawContents();
    // Glyph 16 wide and 32 high: the close box is the top-right cell of the 1000 by 1000 space.
    EXPECT_FLOAT_EQ(w->m_afCloseBox[0], 984.0f);
    EXPECT_FLOAT_EQ(w->m_afCloseBox[1], 0.0f);
    EXPECT_FLOAT_EQ(w->m_afCloseBox[2], 16.0f);
    EXPECT_FLOAT_EQ(w->m_afCloseBox[3], 32.0f);
    // The shaded client area, the nine frame pieces, then the name: a window
    // without one shows "NoName" from (16, 0).
    std::vector<RosQuad> q = Quads();
    ASSERT_EQ(q.size(), 16u);
    EXPECT_FLOAT_EQ(q[0].y, 32.0f);
    EXPECT_FLOAT_EQ(q[0].h, 968.0f);
    EXPECT_FLOAT_EQ(q[2].x, 984.0f); // the right edge
    EXPECT_FLOAT_EQ(q[10].x, 16.0f);
    EXPECT_FLOAT_EQ(q[10].y, 0.0f);

    // A press in the close box (screen (1970, 105) of a window 2000 wide is
    // (985, 10) in its space) hides it, and as it lies in the top row, starts a move.
    w->SetViewport(0, 100, 2000, 500);
    w->OnMouseDown(1970.0f, 105.0f);
    EXPECT_EQ(w->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
    EXPECT_EQ(w->m_uiDragMode, 1u);
    // Pressed within 16 pixels of the right edge: a width resize instead.
    w->OnMouseDown(1990.0f, 105.0f);
    EXPECT_EQ(w->m_uiDragMode, 4u);
    // Below the close box: the window stays shown.
    w->SetBaseFlags(w->GetBaseFlags() | VN_BF_ACTIVE_RENDER);
    w->OnMouseDown(1970.0f, 120.0f);
    EXPECT_NE(w->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
}

TEST_F(RosTest, WindowDragsAndResizesWithinLimits)
{
    VnTNodeRef<VnROSOverlayWindow> w = MakeWindow(100, 100, 300, 200);
    struct Move
    {
        float fX, fY;        // where the pointer goes
        float afViewport[4]; // the window's place and size after it
    };
    struct Drag
    {
        const char* pcWhat;
        float fDownX, fDownY; // where the press is
        uint32_t uiMode;
        std::vector<Move> moves;
    };
    const Drag drags[] = {
        // The grip: both resize bits; dragged far up and left it stops at 64 by 64.
        {"the grip",
         395.0f,
         295.0f,
         6u,
         {{120.0f, 110.0f, {100, 100, 64, 64}}, {450.0f, 350.0f, {100, 100, 355, 255}}}},
        // Moved past the top-left it stops at 0 and follows the pointer back; past the bottom-right the edges stay
        // on the screen's.
        {"the top row",
         110.0f,
         105.0f,
         1u,
         {{0.0f, 0.0f, {0, 0, 355, 255}},
          {20.0f, 30.0f, {20, 30, 355, 255}},
          {2000.0f, 2000.0f, {645, 745, 355, 255}}}},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.pcWhat);
        w->OnMouseDown(drag.fDownX, drag.fDownY);
        ASSERT_EQ(w->m_uiDragMode, drag.uiMode);
        for (const Move& move : drag.moves) {
            SCOPED_TRACE(testing::Message() << "to " << move.fX << ", " << move.fY);
            w->OnMouseMove(move.fX, move.fY);
            const float* v = move.afViewport;
            ExpectViewport(*w, v[0], v[1], v[2], v[3]);
        }
    }

    // Not resizable: the grip moves nothing; the top row still moves it.
    VnTNodeRef<VnROSOverlayWindow> fixed = MakeWindow(100, 100, 300, 200);
    fixed->m_iResizable = 0;
    fixed->OnMouseDown(395.0f, 295.0f);
    EXPECT_EQ(fixed->m_uiDragMode, 0u);
    fixed->OnMouseMove(500.0f, 500.0f);
    ExpectViewport(*fixed, 100, 100, 300, 200);
    fixed->OnMouseDown(395.0f, 105.0f);
    EXPECT_EQ(fixed->m_uiDragMode, 1u);
}

TEST_F(RosTest, WindowScrollsUpOnlyBackToTheTop)
{
    VnTNodeRef<VnROSOverlayWindow> w = MakeWindow(0, 0, 100, 100);
    w->Scroll(-0.5f);
    w->Scroll(1.0f);
    EXPECT_FLOAT_EQ(w->m_fScrollOffset, 0.5f);
    w->Scroll(1.0f);
    EXPECT_FLOAT_EQ(w->m_fScrollOffset, 0.5f);
    w->Scroll(-2.0f);
    EXPECT_FLOAT_EQ(w->m_fScrollOffset, -1.5f);
    w->Scroll(0.0f);
    EXPECT_FLOAT_EQ(w->m_fScrollOffset, -1.5f);
}

TEST(OverlayWindowRect, NegativeSizesAndEdgesCount)
{
    const float r[4] = {10, 10, -5, 5};
    EXPECT_TRUE(VnROSOverlayWindow::RectContains(r, 5, 15));
    EXPECT_TRUE(VnROSOverlayWindow::RectContains(r, 10, 10));
    EXPECT_FALSE(VnROSOverlayWindow::RectContains(r, 11, 12));
    EXPECT_FALSE(VnROSOverlayWindow::RectContains(r, 7, 15.5f));
}
