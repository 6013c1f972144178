// The overlay's debug keys: manager debug drawing and its option bits, the
// light cycle, safe frames, window toggles, time scale, camera switching and
// cycling past shadow cameras, grid presets, and no keyboard at all.
#include <string>

#include "debugui/windows/VnROSStatsWindows.h"
#include "debugui/windows/VnROSTextureWindow.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "tests/debugui/test_ros_fixture.h"

namespace
{
class RosCommandTest : public RosTest
{
protected:
    // One frame in which the key goes up with the modifiers held.
    void Release(uint32_t uiKey, std::initializer_list<uint32_t> held = {})
    {
        m_keys.Clear();
        for (uint32_t k : held) m_keys.Down(k);
        m_keys.Release(uiKey);
        m_pRos->HandleRosDebugCommand();
    }
    void Hold(uint32_t uiKey, std::initializer_list<uint32_t> held = {})
    {
        m_keys.Clear();
        for (uint32_t k : held) m_keys.Down(k);
        m_keys.Down(uiKey);
        m_pRos->HandleRosDebugCommand();
    }
    const char* Message(uint32_t i) { return m_pRos->GetMessageLine(i).m_text.GetCStr(); }
};
constexpr uint32_t kShift = 225, kCtrl = 224;
} // namespace

TEST_F(RosCommandTest, ManagerDebugDrawingTogglesWithItsOptionBits)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    pCameras->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    // F3: the camera manager's debug drawing with bit 4 only.
    Release(60);
    EXPECT_NE(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0x10u);
    Release(60);
    EXPECT_EQ(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0u);

    // The force and clear forms, and a name no manager has (nothing happens).
    VnROSManager::ForceManagerDebugRender("VnCameraManager", 1, 1);
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0x30u);
    VnROSManager::ClearManagerDebugRender("VnCameraManager");
    EXPECT_EQ(pCameras->GetManagerFlags() & 0x30u, 0u);
    EXPECT_EQ(pCameras->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER, 0u);
    VnROSManager::ToggleManagerDebugRender("VnNoSuchManager", 1, 1);

    // F4 four times from the start: the light cycle 1, 2, 3, 0.
    for (uint32_t want : {1u, 2u, 3u, 0u}) {
        Release(61);
        EXPECT_EQ(m_pRos->m_uiLightCycle, want);
    }
    // Keypad 7 five times: safe frames 1, 2, 3, 0, 1.
    for (uint32_t want : {1u, 2u, 3u, 0u, 1u}) {
        Release(95);
        EXPECT_EQ(m_pRos->m_uiSafeFrameMode, want);
    }
    // With Shift the second group is skipped.
    Release(95, {kShift});
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, 1u);
    // A key held down, not let go, does nothing.
    Hold(95);
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, 1u);
}

TEST_F(RosCommandTest, NumberKeysShowAndHideTheWindows)
{
    VnNodeBase* apWindows[5] = {m_pRos->GetStatsWindow(), m_pRos->GetTextureWindow(), m_pRos->GetOutputWindow(),
                                m_pRos->GetHistogramWindow(), m_pRos->GetRawStatsWindow()};
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_NE(apWindows[i], nullptr);
        EXPECT_EQ(apWindows[i]->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
        Release(30 + i);
        EXPECT_NE(apWindows[i]->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u) << i;
        Release(30 + i);
        EXPECT_EQ(apWindows[i]->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u) << i;
    }
}

TEST_F(RosCommandTest, TimeScaleKeys)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (!pClock) GTEST_SKIP() << "no clock manager in this fixture";
    pClock->SetTimeScale(0.005f);
    Hold(45); // minus held: 0.005 - 0.01 stops at 0
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 0.0f);
    m_pRos->GetMessageLine(3).m_text = "";
    Hold(45); // at 0: nothing, not even a message
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 0.0f);
    EXPECT_STREQ(Message(3), "");
    pClock->SetTimeScale(0.005f);
    Hold(45, {kShift}); // with Shift there is no lower limit
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), -0.005f);

    pClock->SetTimeScale(1.995f);
    Hold(46);
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 2.0f);
    EXPECT_STREQ(Message(3), "TimeScale: 2.000000");

    pClock->SetTimeScale(1.0f);
    Release(42, {kShift}); // Shift+Backspace: the scale turns round
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), -1.0f);
    Release(42); // Backspace: back to 1
    EXPECT_FLOAT_EQ(pClock->GetTimeScale(), 1.0f);
    EXPECT_STREQ(Message(3), "TimeScale: 1.0");
}

TEST_F(RosCommandTest, CameraKeysSwitchToTheDebugCameraAndCyclePastShadowCameras)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgWindowNode* pMain = m_stage.m_pManager->GetDefaultWindow();
    ASSERT_NE(pCameras, nullptr);
    ASSERT_NE(pMain, nullptr);
    VnTNodeRef<VnSgCameraNode> a, shadow, b;
    pCameras->CreateCamera(a);
    pCameras->CreateCamera(shadow);
    pCameras->CreateCamera(b);
    a->SetName("Level|Cams\\MainCam");
    shadow->SetName("SunShadowCam");
    b->SetName("Other");
    pMain->SetActiveCamera(a.Get());

    const int iWas = pCameras->IsDebugCameraMode();
    Release(6); // C
    EXPECT_NE(pCameras->IsDebugCameraMode(), iWas);
    if (pCameras->IsDebugCameraMode()) {
        EXPECT_STREQ(Message(0), "Using Debug Camera");
        Release(6);
    }
    EXPECT_STREQ(Message(0), "Using Camera MainCam");

    // Shift+C: the next camera, passing the shadow camera.
    Release(6, {kShift});
    EXPECT_EQ(pMain->GetActiveCamera(), b.Get());
    EXPECT_STREQ(Message(0), "Using Camera Other");
    // After the last one, the camera manager's first camera.
    Release(6, {kShift});
    EXPECT_EQ(pMain->GetActiveCamera(), dynamic_cast<VnSgCameraNode*>(pCameras->GetFirstSgNode()));
    for (auto* p : {&a, &shadow, &b}) pCameras->RemoveSgNode(p->Get());
    pMain->SetActiveCamera(nullptr);
}

TEST_F(RosCommandTest, GridPresetsSetTheMainWindowsClearColourAndNoKeyboardDoesNothing)
{
    VnSgWindowNode* pMain = m_stage.m_pManager->GetDefaultWindow();
    Release(96); // Keypad 8: the random background is asked for
    EXPECT_EQ(m_pRos->m_uiBackgroundRequest, 1u);
    Release(94); // Keypad 6
    EXPECT_EQ(m_pRos->m_uiBackgroundRequest, 0u);
    const float* c = pMain->GetClearColour();
    EXPECT_FLOAT_EQ(c[0], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 0xC4 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    Release(89, {kCtrl}); // with Control the preset does not fire
    EXPECT_FLOAT_EQ(pMain->GetClearColour()[0], 0x40 / 255.0f);

    m_pRos->SetInputDevices(nullptr, &m_mouse);
    m_keys.Clear();
    m_keys.Release(95);
    m_pRos->HandleRosDebugCommand();
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, 0u);
}

TEST_F(RosCommandTest, F12SwitchesTheOverlayWhileItIsAllowed)
{
    m_app->SetTitle("Corvane");
    VnFrameStats& stats = VnFrameStats::Get(VnApplicationBase::GetUpdateIndex());
    stats = VnFrameStats();
    m_keys.Clear();
    m_keys.Release(VnROSManager::kToggleKey);
    m_pRos->Update();
    // Each update adds the frame time to timer 0 of the statistics being gathered.
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(pClock, nullptr);
    EXPECT_FLOAT_EQ(stats.m_afTimers[0], pClock->GetUnscaledFrameDelta());
    EXPECT_EQ(m_pRos->IsDebugMode(), 1u);
    EXPECT_STREQ(m_app->GetName(), "Corvane (VnROS Debug Mode)");
    m_pRos->Update(); // the key is still reported let go this frame: off again
    EXPECT_EQ(m_pRos->IsDebugMode(), 0u);
    EXPECT_STREQ(m_app->GetName(), "Corvane");
    m_pRos->SetDebugAllowed(0);
    m_pRos->Update();
    EXPECT_EQ(m_pRos->IsDebugMode(), 0u);
    m_pRos->SetDebugAllowed(1);
    // While on, the debug keys run from the same update.
    m_pRos->Update();
    EXPECT_EQ(m_pRos->IsDebugMode(), 1u);
    Release(95);
    m_keys.Clear();
    m_keys.Release(95);
    const uint32_t uiBefore = m_pRos->m_uiSafeFrameMode;
    m_pRos->Update();
    EXPECT_EQ(m_pRos->m_uiSafeFrameMode, (uiBefore + 1) % 4);
    m_pRos->SetDebugMode(0);
}
