// Small numeric helpers shared by the engine and the game.
#pragma once

#include <bit>
#include <cstdint>

// Pi and two pi as the nearest floats (bits 0x40490FDB and 0x40C90FDB).
inline constexpr float VN_PI = 3.1415927f;
inline constexpr float VN_TWO_PI = 6.2831855f;

// An integer in 0..2^bits - 1 for values in [min, max]; values outside the
// range are clamped to its ends. Returns 0 for an empty range.
uint32_t VnQuantise(int iBits, float fValue, float fMin, float fMax);
// The inverse mapping: min + q (max - min) / (2^bits - 1).
float VnDequantise(int iBits, uint32_t uiQ, float fMin, float fMax);

// 1 when the segment from point 1 to point 2 and the segment from point 3 to
// point 4 intersect, else 0. An end point exactly on the other segment's line
// (with the other end off it) does not count; collinear segments do, even
// when they do not overlap.
int VnSegmentsIntersect2D(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4);

// A random index in 0..count - 1 that differs from previous whenever count is
// at least 2; 0 when count is below 2. Draws from the thread's C-runtime-style
// generator (VnCrtRand).
int VnRandomIndexExcept(int iCount, int iPrevious);

// A float's bits as a word (shader and sampler states, attribute limits) and back.
inline uint32_t VnFloatBits(float f) { return std::bit_cast<uint32_t>(f); }
inline float VnBitsFloat(uint32_t ui) { return std::bit_cast<float>(ui); }

// 1 when the value is usable: finite and neither of the fill patterns of
// uninitialised (0xCDCDCDCD) and freed (0xFEFEFEFE) memory. Otherwise the
// value is reported and 0 returned.
int VnIsValidFloat(uint32_t uiBits);
int VnIsValidFloat(float fValue);

// With n < 0 copies the whole source with its terminator; otherwise copies at
// most n characters and then a terminator (up to n + 1 bytes). Returns the
// number of characters copied plus 1.
int VnCopyStringN(char* pcDest, const char* pcSource, int iN);
