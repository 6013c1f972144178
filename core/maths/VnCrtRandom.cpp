#include "core/maths/VnCrtRandom.h"

#include "core/maths/VnCpuSwitch.h"

#include <emmintrin.h>
#include <immintrin.h>

namespace
{

thread_local uint32_t t_uiCrtRandState = 1;

constexpr uint32_t kMul = 214013u;
constexpr uint32_t kAdd = 2531011u;
// k steps at once: state x kMul^k + kAdd (kMul^(k-1) + ... + 1), all modulo 2^32.
constexpr uint32_t MulOf(int k) { return k == 0 ? 1u : MulOf(k - 1) * kMul; }
constexpr uint32_t AddOf(int k) { return k == 0 ? 0u : AddOf(k - 1) * kMul + kAdd; }
constexpr uint32_t kMul16 = MulOf(16), kAdd16 = AddOf(16);
constexpr uint32_t kMul32 = MulOf(32), kAdd32 = AddOf(32);
static_assert(MulOf(1) == kMul && AddOf(1) == kAdd);

inline uint16_t ValueOf(uint32_t uiState) { return static_cast<uint16_t>((uiState >> 16) & 0x7FFFu); }

// Whether blocks of 32 are drawn with AVX2; the values are the same either way.
VnCpuSwitch g_wideFill(VnCpuEncoding::Avx2);

bool WideFill() { return g_wideFill.IsWide(); }

// One step of 32 for sixteen states kept as low and high halves (see VnCrtRandFill), sixteen lanes at once.
[[gnu::target("avx2")]] inline void StepWide(__m256i& l, __m256i& h)
{
    constexpr uint16_t kAl = static_cast<uint16_t>(kMul32), kAh = static_cast<uint16_t>(kMul32 >> 16);
    constexpr uint16_t kCl = static_cast<uint16_t>(kAdd32), kCh = static_cast<uint16_t>(kAdd32 >> 16);
    const __m256i vAl = _mm256_set1_epi16(static_cast<short>(kAl));
    const __m256i low = _mm256_mullo_epi16(l, vAl);
    const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(low, _mm256_set1_epi16(static_cast<short>(0x8000))),
                                             _mm256_set1_epi16(static_cast<short>((0xFFFFu - kCl) ^ 0x8000u)));
    const __m256i cross =
        _mm256_add_epi16(_mm256_mullo_epi16(h, vAl), _mm256_mullo_epi16(l, _mm256_set1_epi16(static_cast<short>(kAh))));
    h = _mm256_sub_epi16(_mm256_add_epi16(cross, _mm256_add_epi16(_mm256_mulhi_epu16(l, vAl),
                                                                  _mm256_set1_epi16(static_cast<short>(kCh)))),
                         carry);
    l = _mm256_add_epi16(low, _mm256_set1_epi16(static_cast<short>(kCl)));
}

// Whole blocks of 32 values from the state s, as VnCrtRandFill's blocks of 16 but twice as wide; s left at the last
// value's step. The count done.
[[gnu::target("avx2")]] size_t FillWide(uint16_t* puiOut, size_t uiCount, uint32_t& s)
{
    alignas(32) uint16_t auiLow[32], auiHigh[32];
    for (uint32_t k = 0, t = s; k < 32; ++k) {
        t = t * kMul + kAdd;
        auiLow[k] = static_cast<uint16_t>(t);
        auiHigh[k] = static_cast<uint16_t>(t >> 16);
    }
    __m256i l0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(auiLow));
    __m256i l1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(auiLow + 16));
    __m256i h0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(auiHigh));
    __m256i h1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(auiHigh + 16));
    const __m256i vValue = _mm256_set1_epi16(0x7FFF);
    __m256i lLast = l1, hLast = h1;
    size_t i = 0;
    for (; i + 32 <= uiCount; i += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(puiOut + i), _mm256_and_si256(h0, vValue));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(puiOut + i + 16), _mm256_and_si256(h1, vValue));
        lLast = l1;
        hLast = h1;
        StepWide(l0, h0);
        StepWide(l1, h1);
    }
    s = (static_cast<uint32_t>(static_cast<uint16_t>(_mm256_extract_epi16(hLast, 15))) << 16) |
        static_cast<uint32_t>(static_cast<uint16_t>(_mm256_extract_epi16(lLast, 15)));
    return i;
}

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
    if (uiCount >= 32 && WideFill()) i = FillWide(puiOut, uiCount, s);
    if (uiCount - i >= 16) {
        // Sixteen chains: lane k of the first pair of registers holds step k + 1 from here, of the second step
        // k + 9, and every round moves all sixteen on by sixteen steps. Each state is kept as its low and high 16
        // bits, as SSE2 multiplies eight 16-bit lanes at once but only two 32-bit ones. With A = kMul16 and C =
        // kAdd16 split alike, s x A + C modulo 2^32 is
        //   low  = L x Al + Cl (modulo 2^16)
        //   high = H x Al + L x Ah + the high half of L x Al + Ch + the carry out of the low sum (modulo 2^16).
        alignas(16) uint16_t auiLow[16], auiHigh[16];
        for (uint32_t k = 0, t = s; k < 16; ++k) {
            t = t * kMul + kAdd;
            auiLow[k] = static_cast<uint16_t>(t);
            auiHigh[k] = static_cast<uint16_t>(t >> 16);
        }
        __m128i l0 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiLow));
        __m128i l1 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiLow + 8));
        __m128i h0 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiHigh));
        __m128i h1 = _mm_load_si128(reinterpret_cast<const __m128i*>(auiHigh + 8));
        constexpr uint16_t kAl = static_cast<uint16_t>(kMul16), kAh = static_cast<uint16_t>(kMul16 >> 16);
        constexpr uint16_t kCl = static_cast<uint16_t>(kAdd16), kCh = static_cast<uint16_t>(kAdd16 >> 16);
        const __m128i vAl = _mm_set1_epi16(static_cast<short>(kAl)), vAh = _mm_set1_epi16(static_cast<short>(kAh));
        const __m128i vCl = _mm_set1_epi16(static_cast<short>(kCl)), vCh = _mm_set1_epi16(static_cast<short>(kCh));
        // The low sum carries when the product's low half is above 0xFFFF - Cl: compared as signed numbers with
        // the top bits flipped (SSE2 compares no unsigned 16-bit lanes).
        const __m128i vFlip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i vCarriesAbove = _mm_set1_epi16(static_cast<short>((0xFFFFu - kCl) ^ 0x8000u));
        const __m128i vValue = _mm_set1_epi16(0x7FFF);
        auto step = [&](__m128i& l, __m128i& h) {
            const __m128i low = _mm_mullo_epi16(l, vAl);
            const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(low, vFlip), vCarriesAbove); // -1 where it carries
            const __m128i cross = _mm_add_epi16(_mm_mullo_epi16(h, vAl), _mm_mullo_epi16(l, vAh));
            h = _mm_sub_epi16(_mm_add_epi16(cross, _mm_add_epi16(_mm_mulhi_epu16(l, vAl), vCh)), carry);
            l = _mm_add_epi16(low, vCl);
        };
        __m128i lLast = l1, hLast = h1;
        for (; i + 16 <= uiCount; i += 16) {
            // The value is bits 16 to 30 of the state.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOut + i), _mm_and_si128(h0, vValue));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOut + i + 8), _mm_and_si128(h1, vValue));
            lLast = l1;
            hLast = h1;
            step(l0, h0);
            step(l1, h1);
        }
        // The state is the last value's step.
        s = (static_cast<uint32_t>(_mm_extract_epi16(hLast, 7)) << 16) |
            static_cast<uint32_t>(_mm_extract_epi16(lLast, 7));
    }
    for (; i < uiCount; ++i) {
        s = s * kMul + kAdd;
        puiOut[i] = ValueOf(s);
    }
    t_uiCrtRandState = s;
}

void VnCrtRandAllowWideFill(bool bAllow)
{
    if (bAllow)
        g_wideFill.Reset();
    else
        g_wideFill.SetWide(false);
}
