/*
 * Packs four components into one word, each clamped to its byte first.
 */
#include "core/maths/VnColour.h"

uint32_t VnColour::FromFloats(float fRed, float fGreen, float fBlue, float fAlpha)
{
    return (ToByte(fAlpha) << 24) | (ToByte(fRed) << 16) | (ToByte(fGreen) << 8) | ToByte(fBlue);
}
