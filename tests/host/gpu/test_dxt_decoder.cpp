// Block-compressed pixels decoded to B, G, R, A by hand: the colour pair picks
// four colours or three and transparent black, the DXT5 alpha pair eight
// values or six with 0 and 255.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/gpu/VnGpuDxtDecoder.h"
#include "host/gpu/VnGpuFormatInfo.h"

namespace
{
using Pixel = std::array<uint8_t, 4>; // B, G, R, A

// 565 colours: pure red, pure blue.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

// A 4 x 4 colour block: the two colours, and pixels 0 to 3 of the top row
// taking the indices 0, 1, 2 and 3 (the rest index 0).
std::vector<uint8_t> ColourBlock(uint16_t uiC0, uint16_t uiC1)
{
    return {static_cast<uint8_t>(uiC0),
            static_cast<uint8_t>(uiC0 >> 8),
            static_cast<uint8_t>(uiC1),
            static_cast<uint8_t>(uiC1 >> 8),
            0xE4,
            0x00,
            0x00,
            0x00};
}

Pixel At(const std::vector<uint8_t>& rOut, uint32_t uiWidth, uint32_t x, uint32_t y)
{
    const size_t i = (static_cast<size_t>(y) * uiWidth + x) * 4;
    return {rOut[i], rOut[i + 1], rOut[i + 2], rOut[i + 3]};
}
} // namespace

TEST(DxtDecoder, TheColourPairChoosesFourColoursOrThreeAndTransparentBlack)
{
    struct Case
    {
        const char* pcName;
        VnGpuFormat eFormat;
        uint16_t uiC0, uiC1;
        Pixel aWant[4]; // indices 0 to 3
    };
    // Four colours: 2 = (2 c0 + c1) / 3, 3 = (c0 + 2 c1) / 3 (255 x 2 / 3 = 170, 255 / 3 = 85);
    // three: 2 = (c0 + c1) / 2 (255 / 2 = 127), 3 transparent black.
    const Case cases[] = {
        {"DXT1 first above",
         VnGpuFmt_DXT1,
         kRed,
         kBlue,
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}}},
        {"DXT1 first below",
         VnGpuFmt_DXT1,
         kBlue,
         kRed,
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        {"DXT1 equal", VnGpuFmt_DXT1, kRed, kRed, {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}}},
        {"DXT5 first below: still four",
         VnGpuFmt_DXT5,
         kBlue,
         kRed,
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = ColourBlock(c.uiC0, c.uiC1);
        if (c.eFormat == VnGpuFmt_DXT5) block.insert(block.begin(), {255, 255, 0, 0, 0, 0, 0, 0}); // alpha 255
        std::vector<uint8_t> out;
        ASSERT_TRUE(VnGpuDxtDecoder::Decode(c.eFormat, block.data(), 4, 4, out)) << c.pcName;
        ASSERT_EQ(out.size(), 64u);
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(At(out, 4, x, 0), c.aWant[x]) << c.pcName << " index " << x;
        EXPECT_EQ(At(out, 4, 3, 3), c.aWant[0]) << c.pcName;
    }
}

TEST(DxtDecoder, TheAlphaPairChoosesEightValuesOrSixWithTheEnds)
{
    struct Case
    {
        const char* pcName;
        uint8_t uiA0, uiA1;
        uint8_t aucWant[8]; // indices 0 to 7
    };
    // Eight: i = 1..6 gives ((7 - i) a0 + i a1) / 7; six: i = 1..4 gives
    // ((5 - i) a0 + i a1) / 5, then 0 and 255.
    const Case cases[] = {
        {"first above", 255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {"first below", 0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {"equal", 100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        // Pixels 0 to 7 take the indices 0 to 7: 3 bits each from bit 0, so 24 bits 0xFAC688.
        std::vector<uint8_t> block = {c.uiA0, c.uiA1, 0x88, 0xC6, 0xFA, 0, 0, 0};
        const std::vector<uint8_t> colour = ColourBlock(kRed, kBlue);
        block.insert(block.end(), colour.begin(), colour.end());
        std::vector<uint8_t> out;
        ASSERT_TRUE(VnGpuDxtDecoder::Decode(VnGpuFmt_DXT5, block.data(), 4, 4, out)) << c.pcName;
        for (uint32_t p = 0; p < 8; ++p)
            EXPECT_EQ(At(out, 4, p % 4, p / 4)[3], c.aucWant[p]) << c.pcName << " index " << p;
        EXPECT_EQ(At(out, 4, 0, 3)[3], c.aucWant[0]) << c.pcName; // index 0 again
    }
}
