// The window manager with the device on OpenGL (headless Mesa): a few whole
// frames with nothing but the windows leave the back buffer in the default
// window's clear colour, and every frame is presented.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnShaderProgram.h"
#include "render/core/VnWindowManager.h"
#include "test_window_fixture.h"

namespace
{
using namespace vnwindowtest;

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;

class SmallWindow : public VnDisplayDevice::Window
{
public:
    void GetClientSize(uint32_t& w, uint32_t& h) override
    {
        w = kWidth;
        h = kHeight;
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

// The registry's own window manager (the one with the device) in place of the test one.
class PresentGLTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        m_pDevice = dynamic_cast<VnWindowManager*>(m_pSavedInstance);
        ASSERT_NE(m_pDevice, nullptr);
        VnWindowManagerBase::ms_pInstance = m_pDevice;
        m_app->GetDisplaySettings()->m_uiWidth = kWidth;
        m_app->GetDisplaySettings()->m_uiHeight = kHeight;
        m_app->SetActive(1);
        m_pDevice->SetWindowOverride(&m_window);
        m_pDevice->GetDisplay().SetSleep([](uint32_t) {});
        m_pDevice->GetDisplay().SetDeviceFactory(
            [this](const VnGpuPresentParameters& rParams, VnHostWindow*, uint32_t) -> std::unique_ptr<VnGpuDevice> {
                std::string sError;
                std::unique_ptr<VnGpuGLDevice> p = VnGpuGLDevice::Create(rParams, nullptr, sError);
                EXPECT_TRUE(p) << "no OpenGL device: " << sError;
                m_pGL = p.get();
                return p;
            });
        ASSERT_EQ(m_pDevice->Open(), 1);
        ASSERT_NE(m_pGL, nullptr);
        ASSERT_EQ(m_pDevice->OnInit(), 1);
        m_bOpened = true;
    }
    void TearDown() override
    {
        if (m_bOpened) {
            m_pDevice->Cleanup();
            m_pDevice->Close();
        }
        // The fixture closes its own manager again; the registry's goes with the registry.
        VnWindowManagerBase::ms_pInstance = m_pManager;
        WindowTest::TearDown();
    }
    uint32_t Pixel(uint32_t x, uint32_t y)
    {
        VnGpuSurface* pBack = nullptr;
        EXPECT_EQ(m_pGL->GetBackBuffer(&pBack), VnGpu_OK);
        if (!pBack) return 0;
        VnGpuLockedRect locked;
        uint32_t ui = 0;
        EXPECT_EQ(pBack->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
        std::memcpy(&ui, static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, 4);
        pBack->UnlockRect();
        pBack->Release();
        return ui;
    }

    SmallWindow m_window;
    VnWindowManager* m_pDevice = nullptr;
    VnGpuGLDevice* m_pGL = nullptr;
    bool m_bOpened = false;
};
} // namespace

TEST_F(PresentGLTest, EmptyFramesClearTheBackBufferInTheWindowsColourAndPresent)
{
    VnSgWindowNode* pWindow = m_pDevice->GetDefaultWindow();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_NE(dynamic_cast<VnDeviceWindowNode*>(pWindow), nullptr);
    // The default window clears colour, depth and stencil; 0.2, 0.4, 0.6 of 255 are 51, 102 and 153.
    pWindow->SetClearColour(0.2f, 0.4f, 0.6f, 1.0f);
    ASSERT_NE(Pixel(0, 0), 0xFF336699u) << "the buffer must not start in the colour";
    const uint32_t uiPresents = m_pDevice->GetDisplay().GetPresentedFrames();
    for (int i = 0; i < 4; ++i) m_pDevice->FrameStep();
    EXPECT_EQ(Pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xFF336699u);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFF336699u);
    EXPECT_GE(m_pDevice->GetDisplay().GetPresentedFrames(), uiPresents + 3);
}

TEST_F(PresentGLTest, ProgramsWithAnEmptyLayoutTakeTheBlitDeclaration)
{
    VnBlitManager* pBlits = VnBlitManager::GetInstance();
    ASSERT_NE(pBlits, nullptr);
    ASSERT_EQ(pBlits->Open(), 1);
    VnGpuVertexDeclaration* pDecl = VnBlitManager::GetDeclaration();
    EXPECT_NE(pDecl, nullptr);
    EXPECT_EQ(VnShaderProgram::GetBlitDeclaration(), pDecl);
    pBlits->Close();
    EXPECT_EQ(VnShaderProgram::GetBlitDeclaration(), nullptr);
}

TEST_F(PresentGLTest, WindowsReadFromFilesGetTheDeviceSteps)
{
    VnTypeRecord* pRecord = VnSgWindowNode::ms_pTypeRecord;
    ASSERT_NE(pRecord, nullptr);
    ASSERT_NE(pRecord->GetCreateFunction(), nullptr);
    VnTNodeRef<VnSgWindowNode> window(static_cast<VnSgWindowNode*>(pRecord->GetCreateFunction()()));
    ASSERT_NE(window.Get(), nullptr);
    EXPECT_NE(dynamic_cast<VnDeviceWindowNode*>(window.Get()), nullptr);
}
