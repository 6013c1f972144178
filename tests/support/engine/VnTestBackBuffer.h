// A screenshot texture that keeps the back buffer's pixels as an RGBA test image
// (the device hands over B, G, R, A bytes, rows top to bottom), so that a test
// can read back what a frame drew.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/core/VnScreenshots.h"
#include "tests/support/engine/VnTestImages.h"

class VnTestBackBuffer : public VnScreenshotTexture
{
public:
    VnTestBackBuffer(uint32_t uiWidth, uint32_t uiHeight) : m_uiWidth(uiWidth), m_uiHeight(uiHeight) {}
    uint32_t GetWidth() const override { return m_uiWidth; }
    uint32_t GetHeight() const override { return m_uiHeight; }
    int SaveToFile(const char*) override { return 0; }
    void Upload(const uint8_t* pBytes, size_t uiSize, uint32_t uiRowBytes, uint32_t) override
    {
        m_image.m_uiWidth = m_uiWidth;
        m_image.m_uiHeight = m_uiHeight;
        m_image.m_rgba.assign(static_cast<size_t>(m_uiWidth) * m_uiHeight * 4, 0);
        for (uint32_t y = 0; y < m_uiHeight; ++y)
            for (uint32_t x = 0; x < m_uiWidth; ++x) {
                const size_t uiAt = static_cast<size_t>(y) * uiRowBytes + x * 4;
                if (uiAt + 4 > uiSize) continue;
                uint8_t* p = m_image.At(x, y);
                p[0] = pBytes[uiAt + 2];
                p[1] = pBytes[uiAt + 1];
                p[2] = pBytes[uiAt + 0];
                p[3] = 255;
            }
        m_bUploaded = true;
    }
    VnTestImage m_image;
    bool m_bUploaded = false;

private:
    uint32_t m_uiWidth, m_uiHeight;
};
