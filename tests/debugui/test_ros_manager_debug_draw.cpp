// The overlay's debug keys at the level a developer meets them: a manager whose
// debug drawing a key switches on shows its view in the frame's debug draw, and
// Ctrl+Home gives back a plain perspective debug camera.
#include <algorithm>
#include <string>

#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "tests/debugui/test_ros_fixture.h"
#include "tests/support/engine/VnTestScreenTexts.h"

namespace
{
constexpr uint32_t kCtrlKey = 224, kF2Key = 59, kHomeKey = 74;

class RosManagerDebugDrawTest : public RosTest
{
protected:
    void CtrlF2()
    {
        m_keys.Clear();
        m_keys.Down(kCtrlKey);
        m_keys.Release(kF2Key);
        m_pRos->HandleRosDebugCommand();
        m_keys.Clear();
    }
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
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow();
        EXPECT_FALSE(Has(overlay, "VnInputManagerBase:: Temp Debug"));
    }
    CtrlF2();
    ASSERT_TRUE(pInput->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER);
    {
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow();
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
    pClock->Tick();
    ASSERT_TRUE(pClock->IsPaused());
    {
        VnTestScreenTexts overlay;
        m_pRos->RenderInWindow(); // drawing off: nothing from the clock
        EXPECT_FALSE(Has(overlay, "Paused"));
    }
    VnROSManager::ForceManagerDebugRender("VnClockManager", 0, 0);
    VnTestScreenTexts overlay;
    m_pRos->RenderInWindow();
    ASSERT_EQ(overlay.texts, std::vector<std::string>{"Paused"});
    EXPECT_EQ(overlay.places[0].x, 500.0f);
    EXPECT_EQ(overlay.places[0].y, 100.0f);
    EXPECT_EQ(overlay.alignments[0], 4);
}

TEST_F(RosManagerDebugDrawTest, CtrlHomeResetsTheDebugCameraToAPerspectiveView)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pDebug = pCameras ? pCameras->GetDebugCamera() : nullptr;
    ASSERT_NE(pDebug, nullptr);
    pDebug->SetPerspective(0);
    pDebug->SetHorizFov(30.0f);
    pDebug->SetFarZ(100.0f);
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
