// A float target's pixels as the device drew them, read through one lock: four floats a pixel (red, green, blue,
// alpha in memory order), row by row, the lock's pitch taken into account.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/gpu/VnGpuResource.h"

class VnTestFloatPixels
{
public:
    // Reads uiWidth x uiHeight pixels from the top left; a lock that fails is a failure and reads none.
    VnTestFloatPixels(VnGpuSurface& surface, uint32_t uiWidth, uint32_t uiHeight) : m_uiWidth(uiWidth)
    {
        VnGpuLockedRect locked;
        const VnGpuResult result = surface.LockRect(&locked, nullptr, VnGpuLock_ReadOnly);
        EXPECT_EQ(result, VnGpu_OK);
        if (result != VnGpu_OK) return;
        m_afChannels.resize(size_t(uiWidth) * uiHeight * 4);
        for (uint32_t y = 0; y < uiHeight; ++y)
            std::memcpy(&m_afChannels[size_t(y) * uiWidth * 4],
                        static_cast<const uint8_t*>(locked.m_pBits) + size_t(y) * locked.m_iPitch, uiWidth * 16);
        surface.UnlockRect();
    }

    bool IsRead() const { return !m_afChannels.empty(); }
    // The four channels of pixel (x, y).
    const float* At(uint32_t x, uint32_t y) const { return &m_afChannels[(size_t(y) * m_uiWidth + x) * 4]; }

private:
    uint32_t m_uiWidth;
    std::vector<float> m_afChannels;
};
