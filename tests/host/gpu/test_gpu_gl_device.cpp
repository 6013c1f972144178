// Pixel tests of the OpenGL device: everything renders offscreen and is read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/gpu/VnGpuGLDevice.h"

namespace {

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = 64;
        params.m_uiBackBufferHeight = 32;
        std::string sError;
        m_pDevice = VnGpuGLDevice::Create(params, nullptr, sError);
        ASSERT_TRUE(m_pDevice) << sError;
    }
    void TearDown() override
    {
        if (m_pDevice) {
            EXPECT_EQ(m_pDevice->TakeGLErrorCount(), 0u);
        }
    }

    // Pixel (x, y) of a 32-bit surface as 0xAARRGGBB, read through a lock.
    static uint32_t Pixel(VnGpuSurface* pSurface, uint32_t x, uint32_t y)
    {
        VnGpuLockedRect locked;
        EXPECT_EQ(pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
        uint32_t ui = 0;
        std::memcpy(&ui, static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, 4);
        pSurface->UnlockRect();
        return ui;
    }

    std::unique_ptr<VnGpuGLDevice> m_pDevice;
};

TEST_F(GLDeviceTest, ClearFillsTheBackBufferAndReadsBack)
{
    VnGpuSurface* pBack = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(&pBack), VnGpu_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF336699u, 1.0f, 0), VnGpu_OK);
    // X8R8G8B8 reads back with its unused byte at 255.
    EXPECT_EQ(Pixel(pBack, 0, 0), 0xFF336699u);
    EXPECT_EQ(Pixel(pBack, 63, 31), 0xFF336699u);

    // A rectangle clear touches only its pixels, counted from the top left.
    VnGpuRect rect = {10, 2, 12, 4};
    ASSERT_EQ(m_pDevice->Clear(1, &rect, VnGpuClear_Target, 0xFFFF0000u, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Pixel(pBack, 10, 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(pBack, 11, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(pBack, 12, 3), 0xFF336699u);
    EXPECT_EQ(Pixel(pBack, 10, 1), 0xFF336699u);
    pBack->Release();
}

}  // namespace
