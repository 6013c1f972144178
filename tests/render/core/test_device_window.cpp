// The device side of the window manager on the recording device: present
// parameters from the settings, the depth and shadow depth choices, display
// modes and the nearest mode, windowed and full-screen requests, resizes, and
// a lost device reset with every object released first and made again after,
// and every state sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnDisplayDevice.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// The program's window, played: a client size, a screen size and the mode it is in.
class FakeWindow : public VnDisplayDevice::Window
{
public:
    void GetClientSize(uint32_t& ruiWidth, uint32_t& ruiHeight) override
    {
        ruiWidth = m_uiClientWidth;
        ruiHeight = m_uiClientHeight;
    }
    void SetClientSize(uint32_t uiWidth, uint32_t uiHeight) override
    {
        m_uiClientWidth = uiWidth;
        m_uiClientHeight = uiHeight;
        m_log.push_back("size " + std::to_string(uiWidth) + "x" + std::to_string(uiHeight));
    }
    bool GetScreenSize(uint32_t& ruiWidth, uint32_t& ruiHeight) override
    {
        ruiWidth = m_uiScreenWidth;
        ruiHeight = m_uiScreenHeight;
        return true;
    }
    void Show() override { m_log.push_back("show"); }
    void Centre() override { m_log.push_back("centre"); }
    bool SetFullscreen(bool bFullscreen, uint32_t uiWidth, uint32_t uiHeight) override
    {
        m_bFullscreen = bFullscreen;
        m_log.push_back(bFullscreen ? "fullscreen " + std::to_string(uiWidth) + "x" + std::to_string(uiHeight)
                                    : "windowed");
        return true;
    }
    uint32_t m_uiClientWidth = 640, m_uiClientHeight = 480;
    uint32_t m_uiScreenWidth = 1920, m_uiScreenHeight = 1080;
    bool m_bFullscreen = false;
    std::vector<std::string> m_log;
};

// The renderer around the device: records the order of its steps.
class FakeServices : public VnDisplayDevice::Services
{
public:
    void UnbindAllTextures() override { m_log.push_back("unbind"); }
    void ReleasePooledTargets() override { m_log.push_back("release pool"); }
    void ReleaseDefaultPoolBuffers() override { m_log.push_back("release buffers"); }
    void RestoreDefaultPoolBuffers() override { m_log.push_back("restore buffers"); }
    void ReleaseDeviceTextures() override { m_log.push_back("release textures"); }
    void RecreateDeviceTextures() override { m_log.push_back("recreate textures"); }
    void InvalidateEffectTargets() override { m_log.push_back("effects"); }
    void RefreshPooledTargets() override { m_log.push_back("refresh pool"); }
    void SetDepthTextureSize(uint32_t uiWidth, uint32_t uiHeight) override
    {
        m_log.push_back("depth size " + std::to_string(uiWidth) + "x" + std::to_string(uiHeight));
    }
    void ResetRenderStates() override
    {
        m_log.push_back("render states");
        Services::ResetRenderStates();
    }
    std::vector<std::string> m_log;
};

class DeviceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_device.SetWindow(&m_window);
        m_device.SetServices(&m_services);
        m_device.SetSleep([this](uint32_t uiMs) { m_sleeps.push_back(uiMs); });
        m_device.SetDeviceFactory([this](const VnGpuPresentParameters& rParams, VnHostWindow*, uint32_t uiBehaviour) {
            m_behaviours.push_back(uiBehaviour);
            if (m_iFailTries > 0) {
                --m_iFailTries;
                return std::unique_ptr<VnGpuDevice>();
            }
            std::unique_ptr<VnGpuRecordingDevice> p = VnGpuRecordingDevice::Create(rParams);
            m_pRecording = p.get();
            if (p) p->Modes() = m_modes;
            return std::unique_ptr<VnGpuDevice>(std::move(p));
        });
        m_settings.m_uiWidth = 640;
        m_settings.m_uiHeight = 480;
    }
    void TearDown() override { m_device.Close(); }
    int Open(uint32_t uiQuality = 2) { return m_device.Open(m_settings, uiQuality); }

    FakeWindow m_window;
    FakeServices m_services;
    VnDisplayDevice m_device;
    VnDisplaySettings m_settings;
    std::vector<VnGpuDisplayMode> m_modes = {{800, 600, 60, VnGpuFmt_X8R8G8B8}, {1024, 768, 60, VnGpuFmt_X8R8G8B8}};
    VnGpuRecordingDevice* m_pRecording = nullptr;
    int m_iFailTries = 0;
    std::vector<uint32_t> m_behaviours;
    std::vector<uint32_t> m_sleeps;
};
} // namespace

TEST_F(DeviceWindowTest, OpensWithThePresentParametersTheSettingsAskFor)
{
    const struct
    {
        uint32_t m_uiBits, m_uiVsync, m_uiQuality;
        VnGpuFormat m_eFormat;
        uint32_t m_uiInterval, m_uiShadow;
    } kCases[] = {{32, 1, 2, VnGpuFmt_X8R8G8B8, 1, 1024},
                  {16, 0, 1, VnGpuFmt_R5G6B5, 0x80000000u, 1024},
                  {24, 1, 0, VnGpuFmt_R5G6B5, 1, 1024},
                  {32, 0, 3, VnGpuFmt_X8R8G8B8, 0x80000000u, 1024}};
    for (const auto& c : kCases) {
        m_settings.m_uiColourBits = c.m_uiBits;
        m_settings.m_uiVsync = c.m_uiVsync;
        ASSERT_EQ(Open(c.m_uiQuality), 1);
        const VnGpuPresentParameters& p = m_device.GetPresentParameters();
        EXPECT_EQ(p.m_eBackBufferFormat, c.m_eFormat);
        EXPECT_EQ(p.m_uiPresentationInterval, c.m_uiInterval);
        EXPECT_EQ(p.m_uiBackBufferWidth, 640u);
        EXPECT_EQ(p.m_uiSwapEffect, uint32_t(VnGpuSwap_Copy));
        EXPECT_EQ(p.m_uiFlags, 1u);
        EXPECT_EQ(p.m_eAutoDepthStencilFormat, VnGpuFmt_D24S8);
        EXPECT_EQ(m_device.GetShadowDepthWidth(), c.m_uiShadow);
        ASSERT_NE(m_device.GetShadowDepthSurface(), nullptr);
        VnGpuSurfaceDesc desc;
        m_device.GetShadowDepthSurface()->GetDesc(&desc);
        EXPECT_EQ(desc.m_uiHeight, c.m_uiShadow);
        EXPECT_EQ(desc.m_eFormat, VnGpuFmt_D24S8);
        EXPECT_NE(m_device.GetOcclusionQuery(), nullptr);
        EXPECT_EQ(m_device.IsDeviceReady(), 1);
        EXPECT_EQ(m_device.IsDisplayReady(), 1);
        // No readable depth texture without a texture manager: a plain D24S8 surface.
        ASSERT_NE(m_device.GetDepthSurface(), nullptr);
        m_device.GetDepthSurface()->GetDesc(&desc);
        EXPECT_EQ(desc.m_eFormat, VnGpuFmt_D24S8);
        EXPECT_EQ(desc.m_uiWidth, 640u);
        // Both buffers start black: two clears and two presents.
        EXPECT_EQ(m_pRecording->GetPresentCount(), 2u);
        EXPECT_EQ(VnDeviceStateCache::GetInstance().GetDevice(), m_pRecording);
        m_device.Close();
        EXPECT_EQ(VnDeviceStateCache::GetInstance().GetDevice(), nullptr);
        EXPECT_EQ(m_device.IsDeviceReady(), 0);
    }
}

TEST_F(DeviceWindowTest, DeviceCreationTriesThreeBehavioursThenFailsWithAMessage)
{
    m_iFailTries = 2;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(m_behaviours, (std::vector<uint32_t>{0x46, 0x86, 0x26}));
    m_device.Close();
    m_behaviours.clear();
    m_iFailTries = 3;
    VnTestLogCapture log;
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(m_behaviours.size(), 3u);
    EXPECT_TRUE(m_device.HasCreationFailed());
    EXPECT_EQ(m_device.GetFailedWidth(), 640u);
    EXPECT_EQ(m_device.GetFailedHeight(), 480u);
    EXPECT_EQ(m_device.IsDeviceReady(), 0);
    EXPECT_TRUE(log.Contains("No graphics device"));
}

TEST(DisplayModes, RatesSizesAndTheNearestMode)
{
    VnDisplayModes modes;
    for (uint32_t uiRate : {60u, 70u, 72u, 75u, 85u, 100u, 120u, 144u, 160u, 60u}) modes.AddMode(1024, 768, uiRate);
    modes.AddMode(800, 600, 60);
    modes.AddMode(319, 240, 60); // too narrow to be chosen (320 would do)
    ASSERT_EQ(modes.GetModes().size(), 3u);
    const VnDisplayModeRecord& r = modes.GetModes()[0];
    EXPECT_EQ(r.m_auiRates[7], 144u); // nine rates: the first eight stay
    EXPECT_EQ(r.m_uiBitsPerPixel, 32u);

    const struct
    {
        uint32_t m_uiW, m_uiH;
        int32_t m_iW, m_iH, m_iChosen;
    } kCases[] = {
        {1000, 700, 1024, 768, 0}, // 92 against 300
        {912, 684, 1024, 768, 0},  // 196 against 196: the first enumerated wins
        {320, 240, 800, 600, 1},
        {0, 0, 800, 600, 1},
    };
    for (const auto& c : kCases) {
        int32_t iW = 0, iH = 0;
        ASSERT_TRUE(modes.FindNearestMode(c.m_uiW, c.m_uiH, &iW, &iH));
        EXPECT_EQ(iW, c.m_iW);
        EXPECT_EQ(iH, c.m_iH);
        EXPECT_EQ(modes.GetChosen(), c.m_iChosen);
    }
    VnDisplayModes narrow;
    narrow.AddMode(319, 200, 60);
    int32_t iW = 0, iH = 0;
    EXPECT_FALSE(narrow.FindNearestMode(640, 480, &iW, &iH));
    EXPECT_EQ(iW, -1);
    EXPECT_EQ(iH, -1);
}

TEST_F(DeviceWindowTest, ImpossibleModesAreReplacedWithAMessage)
{
    // Full screen at a size no mode has: the nearest mode.
    m_settings.m_uiWindowed = 0;
    m_settings.m_uiWidth = 1000;
    m_settings.m_uiHeight = 700;
    {
        VnTestLogCapture log;
        ASSERT_EQ(Open(), 1);
        EXPECT_TRUE(log.Contains("cannot be used"));
    }
    EXPECT_EQ(m_device.GetBackBufferWidth(), 1024u);
    EXPECT_EQ(m_device.GetBackBufferHeight(), 768u);
    EXPECT_EQ(m_device.IsWindowed(), 0);
    EXPECT_TRUE(m_window.m_bFullscreen);
    EXPECT_EQ(m_device.GetPresentParameters().m_bWindowed, false);
    m_device.Close();

    // Full screen without any mode: windowed instead.
    m_modes.clear();
    m_settings.m_uiWidth = 800;
    m_settings.m_uiHeight = 600;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(m_settings.m_uiWindowed, 1u);
    EXPECT_EQ(m_device.IsWindowed(), 1);
    m_device.Close();

    // A window larger than the screen: the screen's size.
    m_settings.m_uiWidth = 4000;
    m_settings.m_uiHeight = 3000;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(m_device.GetBackBufferWidth(), 1920u);
    EXPECT_EQ(m_device.GetBackBufferHeight(), 1080u);
    EXPECT_EQ(m_window.m_uiClientWidth, 1920u);
}

// A window given a new size as the device opens is placed again in the
// middle of the screen; one already of the right size is left where it is.
TEST_F(DeviceWindowTest, AWindowResizedAsTheDeviceOpensIsCentredAgain)
{
    const struct
    {
        uint32_t m_uiWidth, m_uiHeight;
        std::vector<std::string> m_expected;
    } kCases[] = {
        {640, 480, {"show"}},                               // the window's own size
        {800, 600, {"show", "size 800x600", "centre"}},     // the stored size differs
        {4000, 3000, {"show", "size 1920x1080", "centre"}}, // larger than the screen
    };
    for (const auto& c : kCases) {
        m_window.m_uiClientWidth = 640;
        m_window.m_uiClientHeight = 480;
        m_window.m_log.clear();
        m_settings.m_uiWidth = c.m_uiWidth;
        m_settings.m_uiHeight = c.m_uiHeight;
        {
            VnTestLogCapture log;
            ASSERT_EQ(Open(), 1) << c.m_uiWidth;
        }
        EXPECT_EQ(m_window.m_log, c.m_expected) << c.m_uiWidth;
        m_device.Close();
    }
}

TEST_F(DeviceWindowTest, SettingsWithoutAUsableSizeTakeTheDefaultWithAMessage)
{
    const uint32_t kSizes[][2] = {{0, 480}, {640, 0}, {16385, 480}, {640, 0xFFFFFFFFu}};
    for (const auto& size : kSizes) {
        m_settings.m_uiWidth = size[0];
        m_settings.m_uiHeight = size[1];
        VnTestLogCapture log;
        ASSERT_EQ(Open(), 1);
        EXPECT_TRUE(log.Contains("1024x768 is used instead"));
        EXPECT_EQ(m_device.GetBackBufferWidth(), 1024u);
        EXPECT_EQ(m_device.GetBackBufferHeight(), 768u);
        m_device.Close();
    }
    // The largest size the limit lets through goes to the device as asked (which
    // refuses it here: the failure record names it).
    m_window.m_uiScreenWidth = m_window.m_uiScreenHeight = 16384;
    m_settings.m_uiWidth = 16384;
    m_settings.m_uiHeight = 16;
    VnTestLogCapture log;
    Open();
    EXPECT_FALSE(log.Contains("1024x768 is used instead"));
    EXPECT_EQ(m_settings.m_uiWidth, 16384u);
}

TEST_F(DeviceWindowTest, ResizeToNothingGivesA16x16BackBufferAndAnUnchangedSizeNoReset)
{
    ASSERT_EQ(Open(), 1);
    m_pRecording->ClearCalls();
    // The client area already equals the back buffer: no reset.
    m_device.RequestReset(0);
    m_device.CheckDevice();
    EXPECT_EQ(m_pRecording->CountCalls("Reset"), 0u);
    EXPECT_EQ(m_device.IsDisplayReady(), 1);

    m_window.m_uiClientWidth = 0;
    m_window.m_uiClientHeight = 0;
    m_device.RequestReset(0);
    m_device.CheckDevice();
    ASSERT_EQ(m_pRecording->CountCalls("Reset"), 1u);
    EXPECT_EQ(m_device.GetBackBufferWidth(), 16u);
    EXPECT_EQ(m_device.GetBackBufferHeight(), 16u);
    EXPECT_EQ(m_device.GetPendingReset(), 0u);
    EXPECT_EQ(m_device.IsDisplayReady(), 1);
}

// A window made larger: the readable depth texture is given the new back buffer's size before the textures are
// made again, so that the depth matches the colour it is drawn with.
TEST_F(DeviceWindowTest, AResizedWindowsDepthTextureTakesTheNewBackBufferSize)
{
    ASSERT_EQ(Open(), 1);
    m_services.m_log.clear();
    m_window.m_uiClientWidth = 800;
    m_window.m_uiClientHeight = 600;
    m_device.RequestReset(0);
    m_device.CheckDevice();
    EXPECT_EQ(m_device.GetBackBufferWidth(), 800u);
    const std::vector<std::string>& log = m_services.m_log;
    const auto itSize = std::find(log.begin(), log.end(), "depth size 800x600");
    const auto itRecreate = std::find(log.begin(), log.end(), "recreate textures");
    ASSERT_NE(itSize, log.end());
    ASSERT_NE(itRecreate, log.end());
    EXPECT_LT(itSize - log.begin(), itRecreate - log.begin());
}

TEST_F(DeviceWindowTest, LostDeviceIsResetInOrderAndEveryStateIsSentAgain)
{
    ASSERT_EQ(Open(), 1);
    VnDeviceStateCache& rCache = VnDeviceStateCache::GetInstance();
    rCache.SetRenderState(VnGpuRS_CullMode, VnGpuCull_None);
    const float af[4] = {1, 2, 3, 4};
    rCache.SetVertexConstants(9, af, 1);
    rCache.FlushConstants();
    m_services.m_log.clear();
    m_pRecording->SimulateDeviceLost(2);
    m_pRecording->ClearCalls();

    m_device.Present(true, false);
    // The present found the device lost; the reset waited for it.
    EXPECT_EQ(m_sleeps, (std::vector<uint32_t>{1000, 1000}));
    EXPECT_EQ(m_device.GetPendingReset(), 0u);
    EXPECT_EQ(m_device.IsDisplayReady(), 1);
    EXPECT_FALSE(m_pRecording->IsLost());
    const std::vector<std::string> kOrder = {"unbind",
                                             "unbind",
                                             "release pool",
                                             "release buffers",
                                             "release textures",
                                             "depth size 640x480",
                                             "recreate textures",
                                             "restore buffers",
                                             "effects",
                                             "refresh pool",
                                             "render states"};
    EXPECT_EQ(m_services.m_log, kOrder);
    // A fresh query, depth surfaces and back buffer.
    EXPECT_NE(m_device.GetOcclusionQuery(), nullptr);
    EXPECT_NE(m_device.GetShadowDepthSurface(), nullptr);
    EXPECT_NE(m_device.GetBackBufferSurface(), nullptr);
    // The device forgot its states; the cache sends them again.
    m_pRecording->ClearCalls();
    EXPECT_TRUE(rCache.SetRenderState(VnGpuRS_CullMode, VnGpuCull_None));
    rCache.SetVertexConstants(9, af, 1);
    rCache.FlushConstants();
    EXPECT_EQ(m_pRecording->CountCalls("SetVertexShaderConstantF"), 1u);
    float afRead[4] = {};
    m_pRecording->GetVertexShaderConstantF(9, afRead, 1);
    EXPECT_EQ(afRead[1], 2.0f);
}

TEST_F(DeviceWindowTest, ResetStillFailingAfterElevenTriesKeepsThePendingStateAndTriesAgain)
{
    ASSERT_EQ(Open(), 1);
    m_pRecording->SimulateDeviceLost(100); // lost far longer than one check waits
    m_device.Present(true, false);
    EXPECT_EQ(m_sleeps.size(), 11u);
    EXPECT_EQ(m_device.GetPendingReset() & 2, 2u);
    EXPECT_EQ(m_device.IsDisplayReady(), 0);
    // The device comes back: the next present's check resets it.
    m_pRecording->SimulateDeviceLost(0);
    m_device.Present(true, false);
    EXPECT_EQ(m_device.GetPendingReset(), 0u);
    EXPECT_EQ(m_device.IsDisplayReady(), 1);
}

TEST_F(DeviceWindowTest, FullScreenAndBackKeepsTheWindowSizeAndPicksTheSwapEffect)
{
    m_settings.m_uiModeWord = 7; // a multisample entry the driver no longer has
    ASSERT_EQ(Open(), 1);
    m_settings.m_uiWidth = 1000;
    m_settings.m_uiHeight = 700;
    EXPECT_EQ(m_device.RequestFullscreen(), 1); // still windowed until the check
    EXPECT_EQ(m_settings.m_uiWidth, 1024u);
    m_device.Present(true, false);
    EXPECT_EQ(m_device.IsWindowed(), 0);
    EXPECT_TRUE(m_window.m_bFullscreen);
    EXPECT_EQ(m_device.GetBackBufferWidth(), 1024u);
    EXPECT_EQ(m_device.GetPresentParameters().m_uiSwapEffect, uint32_t(VnGpuSwap_Discard));
    EXPECT_EQ(m_device.GetPresentParameters().m_uiFlags, 3u);
    EXPECT_EQ(m_settings.m_uiModeWord, 0u);

    EXPECT_EQ(m_device.RequestWindowed(), 0);
    m_device.Present(true, false);
    EXPECT_EQ(m_device.IsWindowed(), 1);
    EXPECT_FALSE(m_window.m_bFullscreen);
    EXPECT_EQ(m_window.m_uiClientWidth, 640u); // the size it had before
    EXPECT_EQ(m_device.GetPresentParameters().m_uiSwapEffect, uint32_t(VnGpuSwap_Copy));
    // Without any qualifying mode a full-screen request changes nothing.
    VnDisplayModes& rModes = m_device.GetDisplayModes();
    rModes.Clear();
    m_device.RequestFullscreen();
    m_device.Present(true, false);
    EXPECT_EQ(m_device.IsWindowed(), 1);
}

TEST_F(DeviceWindowTest, PresentIsSkippedWhileInactiveOrAWindowRenders)
{
    ASSERT_EQ(Open(), 1);
    const uint32_t uiPresents = m_pRecording->GetPresentCount();
    m_device.Present(false, false);
    m_device.Present(true, true);
    EXPECT_EQ(m_pRecording->GetPresentCount(), uiPresents);
    m_device.SetSkipPresents(1);
    m_device.Present(true, false);
    EXPECT_EQ(m_pRecording->GetPresentCount(), uiPresents);
    m_device.Present(true, false);
    EXPECT_EQ(m_pRecording->GetPresentCount(), uiPresents + 1);
}

TEST_F(DeviceWindowTest, OcclusionQueryWaitsForItsAnswer)
{
    ASSERT_EQ(Open(), 1);
    m_pRecording->SetOcclusionAnswer(1234, 3);
    m_device.BeginOcclusionQuery();
    EXPECT_EQ(m_device.EndOcclusionQuery(), 1234u);
}

// The real device: OpenGL on surfaceless EGL (no window), as headless runs open it.
TEST(DeviceWindowGL, OpensHeadlessClearsInTheWindowColourAndPresents)
{
    VnDisplayDevice device;
    VnDisplayDevice::HostWindow window(nullptr);
    device.SetWindow(&window);
    VnDisplaySettings settings;
    settings.m_uiWidth = 64;
    settings.m_uiHeight = 32;
    ASSERT_EQ(device.Open(settings, 2), 1);
    ASSERT_NE(device.GetDevice(), nullptr);
    EXPECT_EQ(device.GetBackBufferWidth(), 64u);
    EXPECT_NE(device.GetOcclusionQuery(), nullptr);
    // The default windows' grey, alpha 255 and 162 in each colour.
    device.SetRenderTarget(nullptr, 0, 0, false);
    device.ClearTarget(VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFFA2A2A2u, 1.0f);
    device.Present(true, false);
    VnGpuSurface* pBack = device.GetBackBufferSurface();
    ASSERT_NE(pBack, nullptr);
    VnGpuLockedRect locked;
    ASSERT_EQ(pBack->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
    const uint8_t* p = static_cast<const uint8_t*>(locked.m_pBits) + 10 * locked.m_iPitch + 4 * 20;
    EXPECT_EQ(p[0], 0xA2);
    EXPECT_EQ(p[1], 0xA2);
    EXPECT_EQ(p[2], 0xA2);
    pBack->UnlockRect();
    EXPECT_EQ(device.GetPresentedFrames(), 1u);
    device.Close();
    EXPECT_EQ(device.GetDevice(), nullptr);
}
