// The overlay's debug keys at the level a developer meets them: a manager whose
// debug drawing a key switches on shows its view in the frame's debug draw, and
// Ctrl+Home gives back a plain perspective debug camera; the statistics
// window's memory section.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/memory/VnMemoryManager.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "tests/debugui/test_ros_fixture.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
// Indexes into the fixture keyboard's 256-entry key arrays, which mask with 0xFF, so 224 passes
// unchanged.
constexpr uint32_t kCtrlKey = 224, kF2Key = 59, kHomeKey = 74;

// Each test drives the overlay by key or static call, renders once, and reads back the texts or
// glyph quads that were queued.
class RosManagerDebugDrawTest : public RosTest
{
protected:
    // One frame with F2 let go while Ctrl is held. The command flips the drawing, so a second call
    // undoes the first. The last Clear keeps the release from firing again in a later command
    // call.
    void CtrlF2()
    {
        m_keys.Clear();
        m_keys.Down(kCtrlKey);
        m_keys.Release(kF2Key);
        m_pRos->HandleRosDebugCommand();
        m_keys.Clear();
    }
    // Matches a whole text, not a part of one.
    static bool Has(const VnTestScreenTexts& t, const char* pc)
    {
        return std::find(t.texts.begin(), t.texts.end(), std::string(pc)) != t.texts.end();
    }
};
} // namespace

TEST_F(RosManagerDebugDrawTest, CtrlF2ShowsTheInputManagersDebugTextInTheFrame)
{
    auto* pInput = m_app->FindManagerByName("VnInputManager");
    ASSERT_NE(pInput, nullptr);
    {
        // Declared before the render and scoped to it, so the check sees this render's texts
        // alone.
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow();
        EXPECT_FALSE(Has(overlay, "VnInputManagerBase:: Temp Debug"));
    }
    CtrlF2();
    ASSERT_TRUE(pInput->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER);
    {
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow();
        // Exactly one match is asserted first: it rules out a double draw and makes the index
        // found next valid for the parallel places and colours arrays.
        ASSERT_EQ(std::count(overlay.texts.begin(), overlay.texts.end(), "VnInputManagerBase:: Temp Debug"), 1);
        const size_t i = static_cast<size_t>(
            std::find(overlay.texts.begin(), overlay.texts.end(), "VnInputManagerBase:: Temp Debug") -
            overlay.texts.begin());
        EXPECT_EQ(overlay.places[i].x, 35.0f);
        EXPECT_EQ(overlay.places[i].y, 25.0f);
        EXPECT_EQ(overlay.colours[i], 0xFFFFFFFFu);
    }
    CtrlF2();
    {
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow();
        EXPECT_FALSE(Has(overlay, "VnInputManagerBase:: Temp Debug"));
    }
}

TEST_F(RosManagerDebugDrawTest, APausedClockWithItsDebugDrawingOnShowsPaused)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(pClock, nullptr);
    pClock->RequestPause();
    // The request is followed by a tick before the paused state is read.
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    {
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow(); // drawing off: nothing from the clock
        EXPECT_FALSE(Has(overlay, "Paused"));
    }
    // Forcing, unlike toggling, does not depend on the earlier state.
    VnROSManager::ForceManagerDebugRender("VnClockManager", 0, 0);
    VnTestScreenTexts overlay;
    m_pRos->RenderInWindow();
    // Comparing the whole list shows that nothing else is drawn, and that entry 0 exists for the
    // checks below.
    ASSERT_EQ(overlay.texts, std::vector<std::string>{"Paused"});
    EXPECT_EQ(overlay.places[0].x, 500.0f);
    EXPECT_EQ(overlay.places[0].y, 100.0f);
    EXPECT_EQ(overlay.alignments[0], 4);
}

TEST_F(RosManagerDebugDrawTest, CtrlHomeResetsTheDebugCameraToAPerspectiveView)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    // A missing manager also gives a null camera, so one assertion covers both.
    VnSgCameraNode* pDebug = pCameras ? pCameras->GetDebugCamera() : nullptr;
    ASSERT_NE(pDebug, nullptr);
    pDebug->SetPerspective(0);
    pDebug->SetHorizFov(30.0f);
    pDebug->SetFarZ(100.0f);
    // Cleared after the setters, so the 1 read below must come from the key command.
    pDebug->ClearProjectionChanged();
    m_keys.Clear();
    m_keys.Down(kCtrlKey);
    m_keys.Release(kHomeKey);
    m_pRos->HandleRosDebugCommand();
    EXPECT_EQ(pDebug->GetPerspective(), 1u);
    EXPECT_EQ(pDebug->GetProjectionChanged(), 1u);
    EXPECT_EQ(pDebug->GetHorizFov(), 60.0f);
    EXPECT_EQ(pDebug->GetVertFov(), 60.0f);
    EXPECT_FLOAT_EQ(pDebug->GetNearZ(), 0.1f);
    EXPECT_EQ(pDebug->GetFarZ(), 5000.0f);
}

TEST_F(RosManagerDebugDrawTest, TheMemorySectionsFirstRowCarriesBothMeterStrings)
{
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    VnMemoryStats m;
    if (!pMemory || !pMemory->GetStats(m)) GTEST_SKIP() << "no memory figures in this build";
    VnROSStatsWindow stats;
    stats.DrawContents();
    // Rows: four sections of two rows, then the "Memory:" header (row 8) and its first row (row 9).
    const float lh = m_pRos->GetLineHeight();
    float u172 = 0, v172 = 0, u171 = 0, v171 = 0, du = 0, dv = 0;
    m_pRos->GetGlyphRect(172, u172, v172, du, dv);
    // This call overwrites du and dv, so the tolerances below use glyph 171's size.
    m_pRos->GetGlyphRect(171, u171, v171, du, dv);
    int n172 = 0, n171 = 0;
    for (const RosQuad& q : Quads()) {
        // Keeps row 9 only: with a line height of 32, quads whose top is within half a unit of
        // 288.
        if (std::fabs(q.y - 9.0f * lh) > 0.5f) continue;
        // A match adds 1. Half a glyph of tolerance absorbs rounding yet excludes a neighbour a
        // full glyph away.
        n172 += std::fabs(q.u - u172) < du * 0.5f && std::fabs(q.v - v172) < dv * 0.5f;
        n171 += std::fabs(q.u - u171) < du * 0.5f && std::fabs(q.v - v171) < dv * 0.5f;
    }
    EXPECT_EQ(n172, 5); // the B string's 172, 173, ... under
    EXPECT_EQ(n171, 5); // the memory row's A string over it
}
