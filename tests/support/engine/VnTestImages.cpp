/*
 * Reads and writes pictures through libpng's simplified API, compares them channel by channel and
 * turns the outcome into GoogleTest expectations. The reference check drives the rest: it loads
 * the stored picture, diffs the rendered one against it, saves both results when they disagree and
 * only then raises its expectations. The helpers below it report trouble through return values and
 * leave the verdict to their caller. Nothing is remembered between calls; two environment
 * variables, read on each check, switch its mode.
 */
#include "tests/support/engine/VnTestImages.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

bool VnTestReadPng(const std::string& path, VnTestImage& out, std::string& rsError)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        rsError = path + ": " + image.message;
        return false;
    }
    // Set between the two libpng calls: it makes the second one convert whatever the file holds to
    // RGBA, and PNG_IMAGE_SIZE below is computed from it.
    image.format = PNG_FORMAT_RGBA;
    VnTestImage result;
    result.m_uiWidth = image.width;
    result.m_uiHeight = image.height;
    result.m_rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.m_rgba.data(), 0, nullptr)) {
        rsError = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Moved out only after a full read, so a failed one leaves the caller's picture as it was.
    out = std::move(result);
    return true;
}

bool VnTestWritePng(const std::string& path, const VnTestImage& image)
{
    // libpng trusts the dimensions and would read past a shorter buffer. A 2 x 3 picture must hold
    // 24 bytes.
    if (image.m_rgba.size() != static_cast<size_t>(image.m_uiWidth) * image.m_uiHeight * 4) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.m_uiWidth;
    png.height = image.m_uiHeight;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.m_rgba.data(), 0, nullptr) != 0;
}

VnTestImageDiff VnTestCompareImages(const VnTestImage& got, const VnTestImage& expected, uint32_t uiTolerance)
{
    VnTestImageDiff result;
    result.m_bSameSize = got.m_uiWidth == expected.m_uiWidth && got.m_uiHeight == expected.m_uiHeight &&
                         got.m_rgba.size() == expected.m_rgba.size();
    // The loop indexes both buffers by one size, so it can't run on unequal ones. The counts stay
    // 0 here, which means callers must look at m_bSameSize before trusting them.
    if (!result.m_bSameSize) return result;
    result.m_diff.m_uiWidth = got.m_uiWidth;
    result.m_diff.m_uiHeight = got.m_uiHeight;
    result.m_diff.m_rgba.assign(got.m_rgba.size(), 0);
    for (size_t p = 0; p < got.m_rgba.size(); p += 4) {
        uint32_t uiPixelMax = 0;
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t uiDelta =
                static_cast<uint32_t>(std::abs(int(got.m_rgba[p + c]) - int(expected.m_rgba[p + c])));
            uiPixelMax = std::max(uiPixelMax, uiDelta);
            // Small differences become visible: 10 is drawn as 40, and 64 or more as 255.
            result.m_diff.m_rgba[p + c] = static_cast<uint8_t>(std::min<uint32_t>(uiDelta * 4, 255));
        }
        result.m_diff.m_rgba[p + 3] = 255;
        result.m_uiMaxDelta = std::max(result.m_uiMaxDelta, uiPixelMax);
        // A pixel exactly at the tolerance passes, and one counts once however many channels are
        // over.
        if (uiPixelMax > uiTolerance) ++result.m_uiPixelsOver;
    }
    return result;
}

std::string VnTestFailureImageBase(const std::string& base)
{
    const std::filesystem::path folder(VN_TEST_IMAGE_OUTPUT);
    std::error_code error;
    // The error-code overload doesn't throw; a folder that could not be made shows up when the
    // caller's write fails.
    std::filesystem::create_directories(folder, error);
    return (folder / std::filesystem::path(base).filename()).string();
}

bool VnTestCheckReference(const std::string& base, const VnTestImage& got, uint32_t uiTolerance,
                          uint32_t uiPixelsAllowed)
{
    const std::string reference = base + ".png";
    const char* pcUpdate = std::getenv("VN_UPDATE_REFERENCE");
    if (pcUpdate && std::strcmp(pcUpdate, "1") == 0) {
        EXPECT_TRUE(VnTestWritePng(reference, got)) << reference;
        return true;
    }
    VnTestImage expected;
    std::string error;
    const bool bHaveReference = VnTestReadPng(reference, expected, error);
    const VnTestImageDiff diff = VnTestCompareImages(got, expected, uiTolerance);
    // VN_IMAGE_REPORT=1 prints every comparison's figures, passing or not, and leaves the picture and the
    // difference of any that differs at all: the allowances are set from what runs measure.
    const char* pcReport = std::getenv("VN_IMAGE_REPORT");
    const bool bReport = pcReport && std::strcmp(pcReport, "1") == 0;
    if (bReport && bHaveReference && diff.m_bSameSize) {
        std::cerr << "image report: " << std::filesystem::path(base).filename().string() << " over "
                  << diff.m_uiPixelsOver << " allowed " << uiPixelsAllowed << " largest " << diff.m_uiMaxDelta << "\n";
    }
    if (!bHaveReference || !diff.m_bSameSize || diff.m_uiPixelsOver > uiPixelsAllowed ||
        (bReport && diff.m_uiMaxDelta > 0)) {
        const std::string failure = VnTestFailureImageBase(base);
        EXPECT_TRUE(VnTestWritePng(failure + ".got.png", got)) << failure;
        if (diff.m_bSameSize) {
            EXPECT_TRUE(VnTestWritePng(failure + ".diff.png", diff.m_diff)) << failure;
        }
        std::cerr << "what was drawn: " << failure << ".got.png\n";
    }
    // An unreadable reference gives this one failure: the size check below is waived for it, and
    // the pixel count is still 0.
    EXPECT_TRUE(bHaveReference) << error;
    EXPECT_TRUE(!bHaveReference || diff.m_bSameSize)
        << "reference " << expected.m_uiWidth << " x " << expected.m_uiHeight;
    EXPECT_LE(diff.m_uiPixelsOver, uiPixelsAllowed)
        << reference << ": pixels beyond the tolerance; the largest channel difference is " << diff.m_uiMaxDelta;
    // Returned for a pass and a mismatch alike; it says only that no reference was rewritten.
    return false;
}

uint32_t VnTestPixelsAllowed(const VnTestImage& got, uint32_t uiMostSeen)
{
    const uint32_t uiPixels = got.m_uiWidth * got.m_uiHeight;
    // For 1280 x 720 (921600 pixels), 100 seen allows 300 + 184 = 484, while 1000 seen would give
    // 3184 and is held at 1843. Under 500 pixels the division leaves 0.
    return std::min(3 * uiMostSeen + uiPixels / 5000, uiPixels / 500);
}

uint32_t VnTestCountChangedPixels(const VnTestImage& a, const VnTestImage& b, uint32_t x0, uint32_t y0, uint32_t x1,
                                  uint32_t y1, uint32_t uiThreshold)
{
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (static_cast<uint32_t>(std::abs(static_cast<int>(a.At(x, y)[c]) - static_cast<int>(b.At(x, y)[c]))) >
                    uiThreshold) {
                    ++n;
                    // Leaves the channel loop only, so a pixel is counted once.
                    break;
                }
    return n;
}
