// The overlay font's picture and the per-character advances. Each printable
// character is a 3 by 5 pattern drawn at twice its size near the left of its
// 16 by 16 cell, white and opaque on a clear background.
#include <array>
#include <cstring>

#include "debugui/VnROSManager.h"

namespace
{
// One octal digit a row, top row first; bit 2 the left column. Codes 32 to 126.
constexpr uint16_t kPatterns[95] = {
    000000, 022202, 055000, 057575, 036336, 051245, 025253, 022000, 012221, 042224, 005250, 002720, 000024, 000700,
    000002, 011244, 075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717, 002020, 002024,
    012421, 007070, 042124, 071202, 075747, 025755, 065656, 034443, 065556, 074647, 074644, 034553, 055755, 072227,
    011153, 055655, 044447, 057555, 065555, 025552, 065644, 025563, 065655, 034216, 072222, 055557, 055552, 055575,
    055255, 055222, 071247, 064446, 044211, 032223, 025000, 000007, 042000, 003553, 044656, 003443, 011353, 003743,
    012722, 003536, 044655, 020222, 010116, 045655, 062227, 007755, 006555, 002552, 006564, 003531, 006544, 003616,
    027223, 005553, 005552, 005577, 005255, 005316, 007247, 032623, 022222, 062326, 003600,
};

// The pointer glyph (code 0xA0): an arrow, one row of 16 bits a line.
constexpr uint16_t kPointer[16] = {0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00,
                                   0xF800, 0xD800, 0x8C00, 0x0C00, 0x0600, 0x0600, 0x0000, 0x0000};

void SetPixel(std::array<uint8_t, 256 * 256 * 4>& p, uint32_t x, uint32_t y, uint8_t uiGrey = 0xFF,
              uint8_t uiAlpha = 0xFF)
{
    uint8_t* q = &p[(y * 256 + x) * 4];
    q[0] = q[1] = q[2] = uiGrey;
    q[3] = uiAlpha;
}

// The frame, shading and meter glyphs of the overlay windows, each pixel of
// cell (x, y) from a rule.
template <typename Rule>
void FillCell(std::array<uint8_t, 256 * 256 * 4>& p, uint32_t uiCode, Rule rule)
{
    const uint32_t k = uiCode - 32, cx = (k % 16) * 16, cy = (k / 16) * 16;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t uiGrey = 0, uiAlpha = 0;
            if (rule(x, y, uiGrey, uiAlpha)) SetPixel(p, cx + x, cy + y, uiGrey, uiAlpha);
        }
}

void MakeFrameGlyphs(std::array<uint8_t, 256 * 256 * 4>& p)
{
    // Title bar: shaded from light at the top to dark, with a border line on the outer edges.
    auto title = [](uint32_t uiEdge) {
        return [uiEdge](uint32_t x, uint32_t y, uint8_t& g, uint8_t& a) {
            g = static_cast<uint8_t>(200 - y * 8);
            a = 0xFF;
            if (y == 0 || (uiEdge == 1 && x == 0) || (uiEdge == 2 && x == 15)) g = 0xFF;
            return true;
        };
    };
    FillCell(p, 128, title(1));
    FillCell(p, 129, title(0));
    FillCell(p, 130, title(2));
    FillCell(p, 131, [](uint32_t x, uint32_t y, uint8_t& g, uint8_t& a) {
        g = a = 0xFF;
        return x >= 3 && x <= 12 && (x == y || x + y == 15 || x == y + 1 || x + y == 16);
    });
    auto line = [](bool bLeft, bool bBottom, bool bRight) {
        return [=](uint32_t x, uint32_t y, uint8_t& g, uint8_t& a) {
            g = a = 0xFF;
            return (bLeft && x < 2) || (bBottom && y > 13) || (bRight && x > 13);
        };
    };
    FillCell(p, 144, line(true, true, false));
    FillCell(p, 145, line(false, true, false));
    FillCell(p, 147, line(true, false, false));
    FillCell(p, 148, line(false, false, true));
    FillCell(p, 149, [](uint32_t x, uint32_t y, uint8_t& g, uint8_t& a) {
        g = a = 0xFF;
        return x + y >= 15;
    });
    // The primitive manager draws untextured shapes with the overlay material
    // from a white texel in this cell (u 0.96875, v 0.53125).
    FillCell(p, 175, [](uint32_t, uint32_t, uint8_t& g, uint8_t& a) {
        g = a = 0xFF;
        return true;
    });
    const uint8_t aGreys[5] = {0, 38, 77, 128, 179};
    for (uint32_t i = 0; i < 5; ++i)
        FillCell(p, 169 + i, [&](uint32_t, uint32_t, uint8_t& g, uint8_t& a) {
            g = aGreys[i];
            a = 0xFF;
            return true;
        });
}

std::array<uint8_t, 256 * 256 * 4> MakePicture()
{
    std::array<uint8_t, 256 * 256 * 4> p{};
    for (uint32_t c = 33; c <= 126; ++c) {
        const uint32_t k = c - 32, cx = (k % 16) * 16 + 1, cy = (k / 16) * 16 + 3;
        const uint16_t uiPattern = kPatterns[k];
        for (uint32_t row = 0; row < 5; ++row) {
            const uint32_t bits = (uiPattern >> (3 * (4 - row))) & 7u;
            for (uint32_t col = 0; col < 3; ++col) {
                if (!(bits & (4u >> col))) continue;
                for (uint32_t d = 0; d < 4; ++d) SetPixel(p, cx + col * 2 + (d & 1), cy + row * 2 + (d >> 1));
            }
        }
    }
    const uint32_t k = 0xA0 - 32, cx = (k % 16) * 16, cy = (k / 16) * 16;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            if (kPointer[y] & (0x8000u >> x)) SetPixel(p, cx + x, cy + y);
    MakeFrameGlyphs(p);
    return p;
}

uint32_t Trim(uint32_t c)
{
    if (c < 33 || c > 126) return 0;
    if (std::strchr("!'.:|", static_cast<int>(c))) return 13;
    if (std::strchr(",;`il", static_cast<int>(c))) return 12;
    if (std::strchr("\"()I[]", static_cast<int>(c))) return 11;
    if (std::strchr("Jjt", static_cast<int>(c))) return 10;
    if (std::strchr("$*+-/012356789?CEFLP^abcdefghknopqrsuvxyz{}\\", static_cast<int>(c))) return 9;
    if (std::strchr("&4<=>ABDGHKNOQRSUXZ", static_cast<int>(c))) return 8;
    if (std::strchr("#%MTVWY_mw~@", static_cast<int>(c))) return 7;
    return 0;
}
} // namespace

const uint8_t* VnROSManager::FontPicture()
{
    static const std::array<uint8_t, 256 * 256 * 4> s_picture = MakePicture();
    return s_picture.data();
}

uint32_t VnROSManager::GlyphAdvancePixels(uint32_t uiCode)
{
    const uint32_t c = uiCode & 0xFFu;
    return 16 - Trim(c);
}
