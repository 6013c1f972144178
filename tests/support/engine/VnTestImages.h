// Images for tests that look at rendered pixels: PNG files read and written
// (8-bit RGBA), and the comparison of a rendered image with a reference, with
// a per-channel tolerance and the difference as an image of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VnTestImage
{
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    std::vector<uint8_t> m_rgba; // rows top to bottom, 4 bytes a pixel: R, G, B, A

    uint8_t* At(uint32_t x, uint32_t y) { return m_rgba.data() + (static_cast<size_t>(y) * m_uiWidth + x) * 4; }
    const uint8_t* At(uint32_t x, uint32_t y) const
    {
        return m_rgba.data() + (static_cast<size_t>(y) * m_uiWidth + x) * 4;
    }
};

// False (with the reason in rsError) when the file cannot be read as a PNG image.
bool VnTestReadPng(const std::string& path, VnTestImage& out, std::string& rsError);
// False when the file cannot be written.
bool VnTestWritePng(const std::string& path, const VnTestImage& image);

struct VnTestImageDiff
{
    bool m_bSameSize = false;
    uint32_t m_uiPixelsOver = 0; // pixels with a channel (R, G, B) further apart than the tolerance
    uint32_t m_uiMaxDelta = 0;   // the largest channel difference over the image
    VnTestImage m_diff;          // per pixel the channel differences, times 4 and held at 255; alpha 255
};

// Compares colour channels only (a back buffer's alpha is whatever the blend left).
VnTestImageDiff VnTestCompareImages(const VnTestImage& got, const VnTestImage& expected, uint32_t uiTolerance);

// Where a failing comparison writes what it got and the difference for the
// reference "<base>.png": the build tree's test-images folder (made when
// missing), the reference's own name: "<build>/test-images/<name>", to which
// ".got.png" and ".diff.png" are added. The source tree stays clean.
std::string VnTestFailureImageBase(const std::string& base);

// Compares a rendered picture with the reference "<base>.png" (base: the path
// without ".png"): at most uiPixelsAllowed pixels may have a channel further
// apart than uiTolerance. On a mismatch the picture got and the difference are
// written into the build tree (VnTestFailureImageBase). Failures are the
// test's. With VN_UPDATE_REFERENCE=1 the reference is written instead (look at
// it before committing it) and the answer is true, so that the test can say so.
bool VnTestCheckReference(const std::string& base, const VnTestImage& got, uint32_t uiTolerance,
                          uint32_t uiPixelsAllowed);

// The pixels over the tolerance a comparison of that picture allows, from the most seen over repeated runs of it
// (VN_IMAGE_REPORT=1 prints them): three times that and one pixel in 5000 of the picture, so that a rerun that
// draws a little differently passes and a missing marker or a moved text fails; never more than one in 500.
uint32_t VnTestPixelsAllowed(const VnTestImage& got, uint32_t uiMostSeen);

// The pixels of the box [x0, x1) x [y0, y1) whose colour (R, G, B) differs between the two pictures by more
// than uiThreshold in a channel (both pictures cover the box).
uint32_t VnTestCountChangedPixels(const VnTestImage& a, const VnTestImage& b, uint32_t x0, uint32_t y0, uint32_t x1,
                                  uint32_t y1, uint32_t uiThreshold = 24);
