// Packed colours: one 32-bit word, alpha in bits 24 to 31, red 16 to 23,
// green 8 to 15, blue 0 to 7.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

class VnColour
{
public:
    // One component on the 0 to 255 scale, truncated toward zero and clamped
    // to 0..255 (NaN counts as 0): an out-of-range value saturates instead of
    // wrapping into a different colour.
    static uint32_t ToByte(float f)
    {
        if (!(f > 0.0f)) return 0; // also NaN
        if (f >= 255.0f) return 255;
        return static_cast<uint32_t>(f);
    }
    // Components on the 0 to 255 scale, each as ToByte.
    static uint32_t FromFloats(float fRed, float fGreen, float fBlue, float fAlpha);
    // Components on the 0 to 1 scale (x red, y green, z blue, w alpha), each
    // times 255, then as ToByte.
    static uint32_t FromUnit(const VnVector4& c)
    {
        return (ToByte(c.w * 255.0f) << 24) | (ToByte(c.x * 255.0f) << 16) | (ToByte(c.y * 255.0f) << 8) |
               ToByte(c.z * 255.0f);
    }
};
