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

void SetPixel(std::array<uint8_t, 256 * 256 * 4>& p, uint32_t x, uint32_t y)
{
    uint8_t* q = &p[(y * 256 + x) * 4];
    q[0] = q[1] = q[2] = q[3] = 0xFF;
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
