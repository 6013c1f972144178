// Packed colours: one 32-bit word, alpha in bits 24 to 31, red 16 to 23,
// green 8 to 15, blue 0 to 7.
#pragma once

#include <cstdint>

class VnColour
{
public:
    // Components on the 0 to 255 scale, each truncated toward zero and
    // clamped to 0..255 (NaN counts as 0).
    static uint32_t FromFloats(float fRed, float fGreen, float fBlue, float fAlpha);
};
