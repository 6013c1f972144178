#include "core/maths/VnCrtRandom.h"

#include <emmintrin.h>

namespace
{

thread_local uint32_t t_uiCrtRandState = 1;

constexpr uint32_t kMul = 214013u;
constexpr uint32_t kAdd = 2531011u;
// k steps at once: state x kMul^k + kAdd (kMul^(k-1) + ... + 1), all modulo 2^32.
constexpr uint32_t MulOf(int k) { return k == 0 ? 1u : MulOf(k - 1) * kMul; }
constexpr uint32_t AddOf(int k) { return k == 0 ? 0u : AddOf(k - 1) * kMul + kAdd; }
constexpr uint32_t kMul2 = MulOf(2), kMul3 = MulOf(3), kMul4 = MulOf(4);
constexpr uint32_t kAdd2 = AddOf(2), kAdd3 = AddOf(3), kAdd4 = AddOf(4);
static_assert(MulOf(1) == kMul && AddOf(1) == kAdd);

inline uint16_t ValueOf(uint32_t uiState) { return static_cast<uint16_t>((uiState >> 16) & 0x7FFFu); }

} // namespace

int VnCrtRand()
{
    t_uiCrtRandState = t_uiCrtRandState * 214013u + 2531011u;
    return static_cast<int>((t_uiCrtRandState >> 16) & 0x7FFFu);
}

void VnCrtSrand(uint32_t uiSeed) { t_uiCrtRandState = uiSeed; }

void VnCrtRandFill(uint16_t* puiOut, size_t uiCount)
{
    uint32_t s = t_uiCrtRandState;
    size_t i = 0;
    if (uiCount >= 8) {
        // Four chains in the lanes of one register, each four steps ahead of the one before: lane k holds
        // step k + 1 from here, and every round moves all four on by four steps.
        __m128i vState = _mm_set_epi32(static_cast<int>(s * kMul4 + kAdd4), static_cast<int>(s * kMul3 + kAdd3),
                                       static_cast<int>(s * kMul2 + kAdd2), static_cast<int>(s * kMul + kAdd));
        const __m128i vMul = _mm_set1_epi32(static_cast<int>(kMul4)), vAdd = _mm_set1_epi32(static_cast<int>(kAdd4));
        const __m128i vValue = _mm_set1_epi32(0x7FFF);
        // The low 32 bits of each lane times kMul4 (SSE2 multiplies two lanes at a time).
        auto step = [&](__m128i v) {
            const __m128i even = _mm_mul_epu32(v, vMul);
            const __m128i odd = _mm_mul_epu32(_mm_srli_si128(v, 4), vMul);
            const __m128i low = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                   _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
            return _mm_add_epi32(low, vAdd);
        };
        for (; i + 8 <= uiCount; i += 8) {
            const __m128i first = _mm_and_si128(_mm_srli_epi32(vState, 16), vValue);
            const __m128i vNext = step(vState);
            const __m128i second = _mm_and_si128(_mm_srli_epi32(vNext, 16), vValue);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOut + i), _mm_packs_epi32(first, second));
            s = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(vNext, _MM_SHUFFLE(3, 3, 3, 3))));
            vState = step(vNext);
        }
    }
    for (; i < uiCount; ++i) {
        s = s * kMul + kAdd;
        puiOut[i] = ValueOf(s);
    }
    t_uiCrtRandState = s;
}
