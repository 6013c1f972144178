// The window manager with the device, made by the registry: it opens the
// device through its display side, serves the window seams, and its windows'
// device steps set the viewport kept inside the target, clear in the window's
// colour and load the viewport constants; a present after a lost device
// resets it. A window with its own present window shows its frame there
// when its pass ends; render targets are a cube's face or a texture's mip
// level; a copy of a device window is a device window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/window/VnHostWindow.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnWindowManager.h"
#include "test_device_windows.h"
#include "test_fixed_window.h"
#include "test_movie_fixture.h"
#include "tests/support/engine/VnTestRenderSeams.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
class DeviceWindowManagerTest : public vnmovietest::RegistryTest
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
        // The base's open put the manager on the application's frame-flip list.
        m_app->GetFrameFlipList().Free();
        VnSeams::ResetAll();
        RegistryTest::TearDown();
    }
    VnTestFixedWindow m_window{640, 480};
    VnWindowManager* m_pManager = nullptr;
    VnGpuRecordingDevice* m_pDevice = nullptr;
};
} // namespace

TEST_F(DeviceWindowManagerTest, OpensTheDeviceAndServesTheWindowSeams)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    ASSERT_NE(m_pDevice, nullptr);
    EXPECT_EQ(VnGetRenderDevice(), m_pDevice);
    EXPECT_EQ(VnDeviceStateCache::GetInstance().GetDevice(), m_pDevice);
    EXPECT_EQ(m_pManager->IsDeviceReady(), 1);
    EXPECT_EQ(m_pManager->IsDisplayReady(), 1);
    EXPECT_EQ(m_pManager->GetBackBufferWidth(), 640u);
    EXPECT_EQ(m_pManager->GetBackBufferPitch(), 2560u);
    EXPECT_EQ(m_pManager->GetDefaultTargetWidth(), 640u);
    EXPECT_EQ(m_pManager->IsSwapEffectCopy(), 1);
    // The back buffer's size, even when the default target was given another.
    m_pManager->SetDefaultTargetSize(100, 50);
    uint32_t uiWidth = 0, uiHeight = 0;
    m_pManager->GetBackBufferSize(uiWidth, uiHeight);
    EXPECT_EQ(uiWidth, 640u);
    EXPECT_EQ(uiHeight, 480u);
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

TEST_F(DeviceWindowManagerTest, WindowStepsClampTheViewportClearAndLoadTheViewportConstants)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnNodeRef ref;
    auto* pWindow = VnTestNewDeviceWindow(*m_pManager, ref);
    ASSERT_NE(pWindow, nullptr);
    // Half the screen wide from x 600 of 1000: the right edge runs past the target and is kept inside.
    pWindow->SetViewport(600.0f, 250.0f, 500.0f, 500.0f);
    pWindow->SetClearColour(162.0f / 255.0f, 162.0f / 255.0f, 162.0f / 255.0f, 1.0f);
    pWindow->SetFlags(VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH, 0x7);
    pWindow->Render(); // the update side's snapshot
    VnApplicationBase::FlipBufferIndices();
    m_pDevice->ClearCalls();
    pWindow->BeginDevicePass();
    const VnGpuViewport& vp = VnDeviceStateCache::GetInstance().GetViewport();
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

TEST_F(DeviceWindowManagerTest, APresentThatFindsTheDeviceLostResetsIt)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    m_pDevice->SimulateDeviceLost(1);
    m_pManager->Present();
    EXPECT_FALSE(m_pDevice->IsLost());
    EXPECT_EQ(m_pManager->IsDisplayReady(), 1);
    EXPECT_GE(m_pDevice->CountCalls("Reset"), 1u);
}

namespace
{
// The present calls to other windows, by the window they went to.
std::vector<int64_t> PresentsToWindows(const VnGpuRecordingDevice& device)
{
    std::vector<int64_t> windows;
    for (const VnGpuCall& rCall : device.GetCalls())
        if (rCall.m_sName == "PresentToWindow") windows.push_back(rCall.m_Args.at(0));
    return windows;
}
} // namespace

TEST_F(DeviceWindowManagerTest, AWindowWithItsOwnPresentWindowShowsItsFrameThereWhenItsPassEnds)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnHostWindow second;
    VnHostWindowDesc desc;
    desc.m_pcTitle = "second view";
    desc.m_iClientWidth = 64;
    desc.m_iClientHeight = 48;
    desc.m_bHidden = true;
    ASSERT_TRUE(second.Create(desc));
    const int64_t iHandle = VnGpuRecordingDevice::Arg(second.GetSdlWindow());
    ASSERT_NE(iHandle, 0);

    VnNodeRef own, plain;
    auto* pOwn = VnTestNewDeviceWindow(*m_pManager, own);
    auto* pPlain = VnTestNewDeviceWindow(*m_pManager, plain);
    ASSERT_NE(pOwn, nullptr);
    ASSERT_NE(pPlain, nullptr);
    pOwn->SetPresentWindow(&second);

    // Its pass ends: the frame goes to its window at once.
    m_pDevice->ClearCalls();
    pOwn->BeginDevicePass();
    pOwn->EndDevicePass();
    ASSERT_EQ(PresentsToWindows(*m_pDevice), std::vector<int64_t>{iHandle});
    EXPECT_EQ(m_pDevice->CountCalls("Present"), 0u); // the device's own window waits for the frame's present

    // When the present goes out: ready, no switch waiting, active, no window rendering.
    struct Case
    {
        const char* m_pcWhat;
        bool m_bActive;
        bool m_bSwitchPending;
        bool m_bWindowRendering;
        size_t m_uiPresents;
    };
    const Case aCases[] = {
        {"ready and active", true, false, false, 1},
        {"inactive", false, false, false, 0},
        {"full screen asked for, not yet switched", true, true, false, 0},
        {"a window rendering", true, false, true, 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcWhat);
        m_app->SetActive(c.m_bActive ? 1 : 0);
        if (c.m_bSwitchPending) m_pManager->RequestFullscreen();
        m_pManager->SetSceneActive(c.m_bWindowRendering ? 1 : 0);
        m_pDevice->ClearCalls();
        const uint32_t uiPresents = m_pDevice->GetPresentCount();
        m_pManager->PresentWindow(pOwn);
        const std::vector<int64_t> windows = PresentsToWindows(*m_pDevice);
        ASSERT_EQ(windows.size(), c.m_uiPresents);
        if (c.m_uiPresents) {
            EXPECT_EQ(windows[0], iHandle);
        }
        EXPECT_EQ(m_pDevice->GetPresentCount(), uiPresents + c.m_uiPresents);
        m_pManager->SetSceneActive(0);
        if (c.m_bSwitchPending) m_pManager->RequestWindowed();
    }

    // A window without one presents nothing of its own.
    m_app->SetActive(1);
    m_pDevice->ClearCalls();
    pPlain->BeginDevicePass();
    pPlain->EndDevicePass();
    EXPECT_TRUE(PresentsToWindows(*m_pDevice).empty());

    // A lost device found by that present is reset at the frame's present.
    m_pDevice->SimulateDeviceLost(1);
    pOwn->BeginDevicePass();
    pOwn->EndDevicePass();
    EXPECT_EQ(m_pManager->GetDisplay().GetPendingReset(), 2u);
    EXPECT_EQ(m_pManager->IsDisplayReady(), 1);
    m_pManager->Present();
    EXPECT_FALSE(m_pDevice->IsLost());
    EXPECT_EQ(m_pManager->GetDisplay().GetPendingReset(), 0u);
    pOwn->SetPresentWindow(nullptr);
    second.Destroy();
}

TEST_F(DeviceWindowManagerTest, AWindowWhosePresentWindowIsClosedSaysSoOnce)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnHostWindow closed; // never opened: no window to show a frame in
    VnNodeRef ref;
    auto* pWindow = VnTestNewDeviceWindow(*m_pManager, ref);
    ASSERT_NE(pWindow, nullptr);
    pWindow->SetName("Editor view");
    pWindow->SetPresentWindow(&closed);
    VnTestLogCapture log;
    for (int i = 0; i < 3; ++i) {
        pWindow->BeginDevicePass();
        pWindow->EndDevicePass();
    }
    size_t uiMessages = 0;
    for (const std::string& line : log.GetLines())
        uiMessages += line.find("cannot show its frame in its own present window") != std::string::npos;
    EXPECT_EQ(uiMessages, 1u);
    EXPECT_TRUE(log.Contains("Window \"Editor view\""));
    EXPECT_EQ(m_pDevice->CountCalls("PresentToWindow"), 3u);
    EXPECT_EQ(m_pManager->GetDisplay().GetPendingReset(), 0u);
}

TEST_F(DeviceWindowManagerTest, ACopyOfADeviceWindowIsADeviceWindow)
{
    VnTypeRecord* pRecord = VnDeviceWindowNode::ms_pTypeRecord;
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->GetClassId(), VN_CLASSID("VWIN"));
    EXPECT_EQ(pRecord->GetObjectSize(), 752u);
    EXPECT_EQ(pRecord->GetParent(), VnSgWindowNode::ms_pTypeRecord);
    ASSERT_EQ(m_pManager->Open(), 1);
    VnNodeRef ref;
    m_pManager->NewWindow(ref);
    ASSERT_NE(dynamic_cast<VnDeviceWindowNode*>(ref.Get()), nullptr);
    EXPECT_EQ(ref->GetTypeRecord(), pRecord);
    EXPECT_TRUE(ref->IsKindOf(VnSgWindowNode::ms_pTypeRecord));
    // A new object of its class, and a node made from its record's signature (as copies are made).
    std::unique_ptr<VnObjectBase> pNew(ref->CreateNew());
    EXPECT_NE(dynamic_cast<VnDeviceWindowNode*>(pNew.get()), nullptr);
    VnNodeRef copy(VnCreateNodeOfSameType(&pRecord->GetSignature(), 1));
    ASSERT_TRUE(copy);
    EXPECT_NE(dynamic_cast<VnDeviceWindowNode*>(copy.Get()), nullptr);
    copy->Unlink(1, 1);
}

// Render targets on the recording device: the surfaces set are a cube's face
// of level 0 and a plain texture's render level, and the target takes the
// size of that level.
TEST_F(DeviceWindowManagerTest, RenderTargetsAreACubesFaceOrATexturesMipLevel)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnTestRenderLog log;
    VnTestTextureServices textures(log);
    VnSeams::SetTextures(&textures);
    VnTestCubeAndMips targets;
    ASSERT_NO_FATAL_FAILURE(VnTestMakeCubeAndMips(*m_pDevice, textures, 16, 32, 16, targets));
    auto& [pCube, pMips, cube, mips] = targets;

    struct Case
    {
        const char* m_pcWhat;
        VnTestTexture* m_pTexture;
        uint32_t m_uiFace;
        uint32_t m_uiRenderLevel;
        VnGpuSurface* m_pExpected;
        uint32_t m_uiWidth, m_uiHeight;
    };
    const Case aCases[] = {
        {"cube face 0", cube.Get(), 0, 0, pCube->PeekSurface(0, 0), 16, 16},
        {"cube face 5 (-Z)", cube.Get(), 5, 0, pCube->PeekSurface(5, 0), 16, 16},
        {"cube: the render level is for plain textures", cube.Get(), 3, 2, pCube->PeekSurface(3, 0), 16, 16},
        {"level 0", mips.Get(), 0, 0, pMips->PeekSurface(0, 0), 32, 16},
        {"level 1 is 16 x 8", mips.Get(), 0, 1, pMips->PeekSurface(0, 1), 16, 8},
        {"level 2, the last, is 8 x 4; the face is ignored", mips.Get(), 4, 2, pMips->PeekSurface(0, 2), 8, 4},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcWhat);
        ASSERT_NE(c.m_pExpected, nullptr);
        c.m_pTexture->m_uiRenderLevel = c.m_uiRenderLevel;
        m_pDevice->ClearCalls();
        m_pManager->SetRenderTarget(c.m_pTexture, c.m_uiFace, 1);
        EXPECT_EQ(m_pDevice->CountCalls("SetRenderTarget"), 1u);
        // A texture target shares the shadow depth surface: set once, checked below.
        EXPECT_EQ(m_pDevice->CountCalls("SetDepthStencilSurface"), 1u);
        for (const VnGpuCall& rCall : m_pDevice->GetCalls()) {
            if (rCall.m_sName == "SetRenderTarget") {
                EXPECT_EQ(rCall.m_Args.at(1), VnGpuRecordingDevice::Arg(c.m_pExpected));
            }
            if (rCall.m_sName == "SetDepthStencilSurface") {
                EXPECT_EQ(rCall.m_Args.at(0),
                          VnGpuRecordingDevice::Arg(m_pManager->GetDisplay().GetShadowDepthSurface()));
            }
        }
        EXPECT_EQ(m_pManager->GetTargetWidth(), c.m_uiWidth);
        EXPECT_EQ(m_pManager->GetTargetHeight(), c.m_uiHeight);
        EXPECT_EQ(m_pManager->GetCurrentRenderTarget(), c.m_pTexture);
        EXPECT_EQ(m_pManager->GetCurrentRenderTargetFace(), c.m_uiFace);
        EXPECT_EQ(m_pManager->GetDepthSharingTarget(), c.m_pTexture);
        // Back to the back buffer: its surfaces and size, nothing held.
        m_pManager->SetRenderTarget(nullptr, 0, 0);
        EXPECT_EQ(m_pManager->GetTargetWidth(), 640u);
        EXPECT_EQ(m_pManager->GetTargetHeight(), 480u);
        EXPECT_EQ(m_pManager->GetCurrentRenderTarget(), nullptr);
        EXPECT_EQ(m_pManager->GetDepthSharingTarget(), nullptr);
        EXPECT_EQ(VnDeviceStateCache::GetInstance().GetColourSurface(),
                  m_pManager->GetDisplay().GetBackBufferSurface());
    }

    // The same target again sets nothing; without use-shadow-depth nothing shares the depth.
    m_pManager->SetRenderTarget(mips.Get(), 0, 0);
    m_pDevice->ClearCalls();
    m_pManager->SetRenderTarget(mips.Get(), 0, 0);
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderTarget"), 0u);
    EXPECT_EQ(m_pManager->GetDepthSharingTarget(), nullptr);
    // A texture without the level asked for keeps the target and only holds the texture.
    mips->m_uiRenderLevel = 3;
    m_pDevice->ClearCalls();
    m_pManager->SetRenderTarget(mips.Get(), 0, 0);
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderTarget"), 0u);
    EXPECT_EQ(m_pManager->GetCurrentRenderTarget(), mips.Get());
    m_pManager->SetRenderTarget(nullptr, 0, 0);
    pCube->Release();
    pMips->Release();
}
