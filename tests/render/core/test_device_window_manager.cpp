// The window manager with the device, made by the registry: it opens the
// device through its display side, serves the window seams, and its windows'
// device steps set the viewport kept inside the target, clear in the window's
// colour and load the viewport constants; a present after a lost device
// resets it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnWindowManager.h"
#include "test_movie_fixture.h"

namespace
{
class FixedWindow : public VnDisplayDevice::Window
{
public:
    void GetClientSize(uint32_t& w, uint32_t& h) override
    {
        w = 640;
        h = 480;
    }
    void SetClientSize(uint32_t, uint32_t) override {}
    bool GetScreenSize(uint32_t& w, uint32_t& h) override
    {
        w = 1920;
        h = 1080;
        return true;
    }
    bool SetFullscreen(bool, uint32_t, uint32_t) override { return true; }
};

class WindowManagerTest : public vnmovietest::RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        m_pManager = dynamic_cast<VnWindowManager*>(VnWindowManagerBase::ms_pInstance);
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->SetWindowOverride(&m_window);
        m_pManager->GetDisplay().SetSleep([](uint32_t) {});
        m_pManager->GetDisplay().SetDeviceFactory(
            [this](const VnGpuPresentParameters& rParams, VnHostWindow*, uint32_t) {
                std::unique_ptr<VnGpuRecordingDevice> p = VnGpuRecordingDevice::Create(rParams);
                m_pDevice = p.get();
                return std::unique_ptr<VnGpuDevice>(std::move(p));
            });
        m_app->GetDisplaySettings()->m_uiWidth = 640;
        m_app->GetDisplaySettings()->m_uiHeight = 480;
        m_app->SetActive(1);
    }
    void TearDown() override
    {
        if (m_pManager) m_pManager->Close();
        VnSeams::ResetAll();
        RegistryTest::TearDown();
    }
    FixedWindow m_window;
    VnWindowManager* m_pManager = nullptr;
    VnGpuRecordingDevice* m_pDevice = nullptr;
};
} // namespace

TEST_F(WindowManagerTest, OpensTheDeviceAndServesTheWindowSeams)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    ASSERT_NE(m_pDevice, nullptr);
    EXPECT_EQ(VnGetRenderDevice(), m_pDevice);
    EXPECT_EQ(VnDeviceStateCache::Get().GetDevice(), m_pDevice);
    EXPECT_EQ(m_pManager->IsDeviceReady(), 1);
    EXPECT_EQ(m_pManager->IsDisplayReady(), 1);
    EXPECT_EQ(m_pManager->GetBackBufferWidth(), 640u);
    EXPECT_EQ(m_pManager->GetBackBufferPitch(), 2560u);
    EXPECT_EQ(m_pManager->GetDefaultTargetWidth(), 640u);
    EXPECT_EQ(m_pManager->IsSwapEffectCopy(), 1);
    EXPECT_TRUE(VnSeams::HasWindows());
    EXPECT_EQ(VnSeams::Windows().IsWindowed(), 1);
    // The seams' present: through the device.
    const uint32_t uiPresents = m_pDevice->GetPresentCount();
    m_pManager->Present();
    EXPECT_EQ(m_pDevice->GetPresentCount(), uiPresents + 1);
    m_pManager->Close();
    EXPECT_EQ(VnGetRenderDevice(), nullptr);
    EXPECT_EQ(m_pManager->IsDeviceReady(), 0);
}

TEST_F(WindowManagerTest, WindowStepsClampTheViewportClearAndLoadTheViewportConstants)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnNodeRef ref;
    m_pManager->NewWindow(ref);
    auto* pWindow = dynamic_cast<VnDeviceWindowNode*>(ref.Get());
    ASSERT_NE(pWindow, nullptr);
    // Half the screen wide from x 600 of 1000: the right edge runs past the target and is kept inside.
    pWindow->SetViewport(600.0f, 250.0f, 500.0f, 500.0f);
    pWindow->SetClearColour(162.0f / 255.0f, 162.0f / 255.0f, 162.0f / 255.0f, 1.0f);
    pWindow->SetFlags(VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH, 0x7);
    pWindow->Render(); // the update side's snapshot
    VnApplicationBase::FlipBufferIndices();
    m_pDevice->ClearCalls();
    pWindow->BeginDevicePass();
    const VnGpuViewport& vp = VnDeviceStateCache::Get().GetViewport();
    EXPECT_EQ(vp.m_uiX, 384u);     // 600 x 640 / 1000
    EXPECT_EQ(vp.m_uiY, 120u);     // 250 x 480 / 1000
    EXPECT_EQ(vp.m_uiWidth, 256u); // 640 - 384
    EXPECT_EQ(vp.m_uiHeight, 240u);
    bool bCleared = false;
    for (const VnGpuCall& rCall : m_pDevice->GetCalls()) {
        if (rCall.m_sName != "Clear") continue;
        bCleared = true;
        EXPECT_EQ(rCall.m_Args[1], 3); // colour and depth
        EXPECT_EQ(static_cast<uint32_t>(rCall.m_Args[2]), 0xFFA2A2A2u);
    }
    EXPECT_TRUE(bCleared);
    float afC0[4] = {};
    m_pDevice->GetVertexShaderConstantF(0, afC0, 1);
    EXPECT_EQ(afC0[0], 1.0f);
    EXPECT_EQ(afC0[1], -1.0f);
    EXPECT_FLOAT_EQ(afC0[2], 0.002f);
    EXPECT_FLOAT_EQ(afC0[3], -0.002f);
    EXPECT_EQ(m_pManager->IsSceneActive(), 1);
    // A present while the window renders is skipped.
    const uint32_t uiPresents = m_pDevice->GetPresentCount();
    m_pManager->Present();
    EXPECT_EQ(m_pDevice->GetPresentCount(), uiPresents);
    pWindow->EndDevicePass();
    EXPECT_EQ(m_pManager->IsSceneActive(), 0);
    VnApplicationBase::FlipBufferIndices();
}

TEST_F(WindowManagerTest, APresentThatFindsTheDeviceLostResetsIt)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    m_pDevice->SimulateDeviceLost(1);
    m_pManager->Present();
    EXPECT_FALSE(m_pDevice->IsLost());
    EXPECT_EQ(m_pManager->IsDisplayReady(), 1);
    EXPECT_GE(m_pDevice->CountCalls("Reset"), 1u);
}
