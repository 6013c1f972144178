// The C runtime's pseudo-random generator as the original platform has it,
// kept here so that every platform draws the same sequences: a linear
// congruential generator over a 32-bit state per thread (starting at 1),
// state = state x 214013 + 2531011, whose value is bits 16 to 30 of the new
// state. Script code (math.random) and engine code draw from the same state
// on a thread, as they did from the runtime's rand().
#pragma once

#include <cstddef>
#include <cstdint>

// Largest value of VnCrtRand.
inline constexpr int VN_CRT_RAND_MAX = 32767;

// The next value of the calling thread's generator, 0 to VN_CRT_RAND_MAX.
int VnCrtRand();
// Sets the calling thread's state.
void VnCrtSrand(uint32_t uiSeed);
// The calling thread's next uiCount values, exactly as uiCount calls of VnCrtRand would give them, for loops
// that draw many: sixteen or thirty-two steps of the generator run side by side, so it costs a fraction of the calls.
void VnCrtRandFill(uint16_t* puiOut, size_t uiCount);
// Whether VnCrtRandFill may draw blocks of 32 with AVX2 where the processor has it (the default), for tests of the
// narrower path; the values are the same either way.
void VnCrtRandAllowWideFill(bool bAllow);
