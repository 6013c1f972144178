// A screenshot texture that keeps the back buffer's pixels as an RGBA test image
// (the device hands over B, G, R, A bytes, rows top to bottom), so that a test
// can read back what a frame drew.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "render/core/VnRenderList.h"
#include "render/core/VnScreenshots.h"
#include "tests/support/engine/VnTestImages.h"

// The render lists' filter that lets no list through: the frames run every
// step of the program but draw none of the scene's meshes.
inline constexpr int32_t kVnTestNoRenderList = VN_RENDER_LIST_COUNT;

// While it lives, and when asked to, the frames leave the scene's meshes out
// (the render lists' filter passes none); the filter is as it was again when
// it goes. Software rasterising an act's meshes is about half of a
// headless play's processor time, and a test that reads no picture does not
// need them: the game's own steps (and what the tests check of them) are the
// same, as the program's clock does not follow the drawing's speed.
class VnTestSceneLeftUndrawn
{
public:
    explicit VnTestSceneLeftUndrawn(bool bLeaveOut)
        : m_bLeaveOut(bLeaveOut), m_iFilterBefore(VnGetRenderSettings().m_iListFilter)
    {
        if (m_bLeaveOut) VnGetRenderSettings().m_iListFilter = kVnTestNoRenderList;
    }
    ~VnTestSceneLeftUndrawn()
    {
        if (m_bLeaveOut) VnGetRenderSettings().m_iListFilter = m_iFilterBefore;
    }
    VnTestSceneLeftUndrawn(const VnTestSceneLeftUndrawn&) = delete;
    VnTestSceneLeftUndrawn& operator=(const VnTestSceneLeftUndrawn&) = delete;

private:
    bool m_bLeaveOut;
    int32_t m_iFilterBefore;
};

// A back buffer read while the scene is left undrawn fails: the picture would
// lack every mesh, and a test comparing it would fail or pass for the wrong reason.
class VnTestBackBuffer : public VnScreenshotTexture
{
public:
    VnTestBackBuffer(uint32_t uiWidth, uint32_t uiHeight) : m_uiWidth(uiWidth), m_uiHeight(uiHeight)
    {
        EXPECT_NE(VnGetRenderSettings().m_iListFilter, kVnTestNoRenderList)
            << "the back buffer is read while the scene's meshes are left undrawn: a play that reads its "
               "picture draws its scene (VnTestActPlay::m_bDrawScene)";
    }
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
