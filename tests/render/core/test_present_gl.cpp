// The window manager with the device on OpenGL (headless Mesa): a few whole
// frames with nothing but the windows leave the back buffer in the default
// window's clear colour, and every frame is presented; windows whose target
// is a cube's face or a texture's mip level clear that face or level only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnShaderProgram.h"
#include "render/core/VnWindowManager.h"
#include "test_device_windows.h"
#include "test_fixed_window.h"
#include "test_window_fixture.h"
#include "tests/support/engine/VnTestRenderSeams.h"
#include "tests/support/host/VnTestGL.h"

namespace
{
using namespace vnwindowtest;

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;

// The registry's own window manager (the one with the device) in place of the test one.
class PresentGLTest : public WindowTest
{
protected:
    void SetUpWindows() override
    {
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
                std::unique_ptr<VnGpuGLDevice> p = VnTestMakeGLDevice(rParams);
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
    // A pixel of a render-target surface, read back through system memory.
    uint32_t SurfacePixel(VnGpuSurface* pSurface, uint32_t x, uint32_t y)
    {
        VnGpuSurface* pCopy = nullptr;
        EXPECT_EQ(m_pGL->CreateOffscreenPlainSurface(pSurface->GetWidth(), pSurface->GetHeight(), pSurface->GetFormat(),
                                                     VnGpuPool_SystemMem, &pCopy),
                  VnGpu_OK);
        if (!pCopy) return 0;
        uint32_t ui = 0;
        EXPECT_EQ(m_pGL->GetRenderTargetData(pSurface, pCopy), VnGpu_OK);
        VnGpuLockedRect locked;
        EXPECT_EQ(pCopy->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
        if (locked.m_pBits) std::memcpy(&ui, static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, 4);
        pCopy->UnlockRect();
        pCopy->Release();
        return ui;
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

    VnTestFixedWindow m_window{kWidth, kHeight};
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

TEST_F(PresentGLTest, WindowsRenderIntoACubeFaceAndAMipLevelOnly)
{
    VnTestTextureServices& rTextures = m_seams.m_textures;
    VnTestCubeAndMips targets;
    ASSERT_NO_FATAL_FAILURE(VnTestMakeCubeAndMips(*m_pGL, rTextures, 8, 16, 16, targets));
    auto& [pCube, pMips, cube, mips] = targets;

    // Every face and level starts opaque black.
    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace) {
        m_pDevice->SetRenderTarget(cube.Get(), uiFace, 0);
        m_pDevice->ClearTarget(VnGpuClear_Target, 0xFF000000u, 1.0f);
    }
    for (uint32_t uiLevel = 0; uiLevel < 3; ++uiLevel) {
        mips->m_uiRenderLevel = uiLevel;
        m_pDevice->SetRenderTarget(mips.Get(), 0, 0);
        m_pDevice->ClearTarget(VnGpuClear_Target, 0xFF000000u, 1.0f);
    }
    m_pDevice->SetRenderTarget(nullptr, 0, 0);

    // One window into face 4 (of +X, +Y, +Z, -X, -Y, -Z: -Y), one into level 1.
    VnNodeRef faceRef, levelRef;
    auto* pFaceWindow = VnTestNewDeviceWindow(*m_pDevice, faceRef);
    auto* pLevelWindow = VnTestNewDeviceWindow(*m_pDevice, levelRef);
    ASSERT_NE(pFaceWindow, nullptr);
    ASSERT_NE(pLevelWindow, nullptr);
    pFaceWindow->SetRenderTarget(cube.Get(), 4);
    pLevelWindow->SetRenderTarget(mips.Get(), 0);
    mips->m_uiRenderLevel = 1;
    // 0.2, 0.4, 0.6 of 255 are 51, 102 and 153; 0.8 is 204.
    pFaceWindow->SetClearColour(0.2f, 0.4f, 0.6f, 1.0f);
    pLevelWindow->SetClearColour(0.8f, 0.2f, 0.4f, 1.0f);
    for (VnDeviceWindowNode* pWindow : {pFaceWindow, pLevelWindow}) {
        pWindow->SetFlags(VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH, 0x7);
        pWindow->Render(); // the update side's snapshot
    }
    VnApplicationBase::FlipBufferIndices();
    for (VnDeviceWindowNode* pWindow : {pFaceWindow, pLevelWindow}) {
        pWindow->BeginDevicePass();
        EXPECT_EQ(m_pDevice->GetTargetWidth(), 8u); // the cube's edge, and level 1 of 16
        pWindow->EndDevicePass();
    }
    VnApplicationBase::FlipBufferIndices();
    m_pDevice->SetRenderTarget(nullptr, 0, 0);

    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace) {
        SCOPED_TRACE("face " + std::to_string(uiFace));
        const uint32_t uiExpected = uiFace == 4 ? 0xFF336699u : 0xFF000000u;
        EXPECT_EQ(SurfacePixel(pCube->PeekSurface(uiFace, 0), 0, 0), uiExpected);
        EXPECT_EQ(SurfacePixel(pCube->PeekSurface(uiFace, 0), 7, 7), uiExpected);
    }
    // Level 1 is 8 x 8: all of it, to its last pixel; levels 0 and 2 untouched.
    EXPECT_EQ(SurfacePixel(pMips->PeekSurface(0, 1), 0, 0), 0xFFCC3366u);
    EXPECT_EQ(SurfacePixel(pMips->PeekSurface(0, 1), 7, 7), 0xFFCC3366u);
    EXPECT_EQ(SurfacePixel(pMips->PeekSurface(0, 0), 0, 0), 0xFF000000u);
    EXPECT_EQ(SurfacePixel(pMips->PeekSurface(0, 0), 15, 15), 0xFF000000u);
    EXPECT_EQ(SurfacePixel(pMips->PeekSurface(0, 2), 3, 3), 0xFF000000u);
    faceRef->Unlink(1, 1);
    levelRef->Unlink(1, 1);
    pCube->Release();
    pMips->Release();
}
