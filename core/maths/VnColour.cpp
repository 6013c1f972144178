#include "core/maths/VnColour.h"

namespace
{

// Truncates toward zero and clamps to one byte; out-of-range values saturate
// instead of wrapping into a different colour.
uint32_t ToByte(float f)
{
    if (!(f > 0.0f)) return 0; // also NaN
    if (f >= 255.0f) return 255;
    return static_cast<uint32_t>(f);
}

} // namespace

uint32_t VnColour::FromFloats(float fRed, float fGreen, float fBlue, float fAlpha)
{
    return (ToByte(fAlpha) << 24) | (ToByte(fRed) << 16) | (ToByte(fGreen) << 8) | ToByte(fBlue);
}
