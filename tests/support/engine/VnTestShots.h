// Named pictures of tests/app compared with their references, each with its own allowance. A channel may differ by
// 8 (rounding in the software rasteriser), and a picture by as many pixels as three times the most seen over
// repeated runs of it (two at a time, on a loaded machine; VN_IMAGE_REPORT=1 prints them) and 40 more: 40 is less
// than the pointer (about 70 pixels at 640 x 360) or a menu's status square, so a heading moved, a pointer of another
// shape or a marker gone or added fails. No picture is allowed more than one per cent (2300 at 640 x 360).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "tests/support/engine/VnTestImages.h"

struct VnTestShot
{
    const char* pcShot;
    uint32_t uiMostSeen;
};

inline constexpr uint32_t kVnTestShotTolerance = 8;
inline constexpr uint32_t kVnTestShotFloor = 40;

// The pixels a picture of that many may have beyond the tolerance, for the most seen: three times it and the floor,
// never more than ten in each whole thousand.
inline constexpr uint32_t VnTestShotAllowance(uint32_t uiPixels, uint32_t uiMostSeen)
{
    return std::min(3 * uiMostSeen + kVnTestShotFloor, uiPixels / 1000 * 10);
}

// Compares the picture with tests/app/<name>.png within the allowance its row of shots gives; VN_UPDATE_REFERENCE=1
// writes the reference instead (look at it, old above new, before committing it). A failure leaves <name>.got.png
// and .diff.png in the build tree (VnTestFailureImageBase).
inline void VnTestCheckShot(std::span<const VnTestShot> shots, const std::string& name, const VnTestImage& got)
{
    const auto pShot =
        std::find_if(shots.begin(), shots.end(), [&](const VnTestShot& shot) { return name == shot.pcShot; });
    ASSERT_NE(pShot, shots.end()) << name << ": no allowance for this picture";
    VnTestCheckReference(std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + name, got, kVnTestShotTolerance,
                         VnTestShotAllowance(got.m_uiWidth * got.m_uiHeight, pShot->uiMostSeen));
}
