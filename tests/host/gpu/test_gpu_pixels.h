#pragma once
// Reading back what a device drew, shared by the device tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/gpu/VnGpuResource.h"

namespace VnGpuTest
{

// Pixel (x, y) of a 32-bit surface as 0xAARRGGBB, read through a lock.
inline uint32_t Pixel32(VnGpuSurface* pSurface, uint32_t x, uint32_t y)
{
    VnGpuLockedRect locked;
    EXPECT_EQ(pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
    uint32_t ui = 0;
    std::memcpy(&ui, static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, 4);
    pSurface->UnlockRect();
    return ui;
}

} // namespace VnGpuTest
