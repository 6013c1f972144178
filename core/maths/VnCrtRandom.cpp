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
constexpr uint32_t kMul16 = MulOf(16), kAdd16 = AddOf(16);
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
    if (uiCount >= 16) {
        // Sixteen chains in the lanes of four registers: lane k of register r holds step 4r + k + 1 from here,
        // and every round moves all sixteen on by sixteen steps. The four registers step independently, so
        // their multiplications overlap instead of waiting on one another.
        alignas(16) uint32_t auiFirst[16];
        for (uint32_t k = 0, t = s; k < 16; ++k) auiFirst[k] = t = t * kMul + kAdd;
        __m128i v0 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiFirst));
        __m128i v1 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiFirst + 4));
        __m128i v2 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiFirst + 8));
        __m128i v3 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiFirst + 12));
        const __m128i vMul = _mm_set1_epi32(static_cast<int>(kMul16)), vAdd = _mm_set1_epi32(static_cast<int>(kAdd16));
        const __m128i vValue = _mm_set1_epi32(0x7FFF);
        // The low 32 bits of each lane times kMul16, plus kAdd16 (SSE2 multiplies two lanes at a time).
        auto step = [&](__m128i v) {
            const __m128i even = _mm_mul_epu32(v, vMul);
            const __m128i odd = _mm_mul_epu32(_mm_srli_si128(v, 4), vMul);
            const __m128i low = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                   _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
            return _mm_add_epi32(low, vAdd);
        };
        auto values = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, 16), vValue); };
        __m128i vLast = v3;
        for (; i + 16 <= uiCount; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOut + i), _mm_packs_epi32(values(v0), values(v1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOut + i + 8), _mm_packs_epi32(values(v2), values(v3)));
            vLast = v3;
            v0 = step(v0);
            v1 = step(v1);
            v2 = step(v2);
            v3 = step(v3);
        }
        // The state is the last value's step.
        s = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(vLast, _MM_SHUFFLE(3, 3, 3, 3))));
    }
    for (; i < uiCount; ++i) {
        s = s * kMul + kAdd;
        puiOut[i] = ValueOf(s);
    }
    t_uiCrtRandState = s;
}
