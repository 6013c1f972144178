// The lane arithmetic of the buffered particles' update and vertex writers:
// sines and cosines of turns, fades, colour words and corner offsets, each
// one particle at a time and four or eight lanes at a time with the same
// steps in each lane, so that every width gives the same values bit for bit
// (no fused multiply-add is allowed in). Private to the buffered particles.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "core/maths/VnMathUtil.h"
#include "core/maths/VnVector4.h"

namespace VnVParticleBufferArea
{
// Sine and cosine of an angle given in turns. Every particle turns every
// frame, so this is the hot path of the quad matrix: the angle is folded into
// the first quarter turn and evaluated by its Taylor polynomials, whose error
// there stays below 1e-7. Every coefficient is a product (1 / 39916800 rather
// than a division by 39916800): a division is many times a product's cost.
inline void SinCosTurns(float fTurns, float& fSin, float& fCos)
{
    float r;
    if (std::fabs(fTurns) < 8388608.0f) {
        const auto iWhole = static_cast<int32_t>(fTurns + (fTurns >= 0.0f ? 0.5f : -0.5f));
        r = fTurns - static_cast<float>(iWhole); // [-0.5, 0.5]
    } else {
        r = 0.0f; // beyond 2^23 turns a float holds no fraction of a turn
    }
    float a = std::fabs(r);
    float fCosSign = 1.0f;
    if (a > 0.25f) {
        a = 0.5f - a;
        fCosSign = -1.0f;
    }
    const float x = a * VN_TWO_PI;
    const float x2 = x * x;
    const float s =
        x * (1.0f + x2 * (-1.0f / 6 +
                          x2 * (1.0f / 120 + x2 * (-1.0f / 5040 + x2 * (1.0f / 362880 - x2 * (1.0f / 39916800))))));
    const float c =
        1.0f +
        x2 * (-0.5f + x2 * (1.0f / 24 + x2 * (-1.0f / 720 +
                                              x2 * (1.0f / 40320 + x2 * (-1.0f / 3628800 + x2 * (1.0f / 479001600))))));
    fSin = r < 0.0f ? -s : s;
    fCos = fCosSign * c;
}

// SinCosTurns of four angles at once: the same steps in the same order in
// each lane, so the values are those of SinCosTurns bit for bit.
inline void SinCosTurns4(__m128 t, __m128& rSin, __m128& rCos)
{
    const __m128 vZero = _mm_setzero_ps();
    const __m128 vAbsMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vInRange = _mm_cmplt_ps(_mm_and_ps(t, vAbsMask), _mm_set1_ps(8388608.0f));
    const __m128 vHalf = _mm_or_ps(_mm_and_ps(_mm_cmpge_ps(t, vZero), _mm_set1_ps(0.5f)),
                                   _mm_andnot_ps(_mm_cmpge_ps(t, vZero), _mm_set1_ps(-0.5f)));
    const __m128 vWhole = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_add_ps(t, vHalf)));
    const __m128 r = _mm_and_ps(vInRange, _mm_sub_ps(t, vWhole));
    __m128 a = _mm_and_ps(r, vAbsMask);
    const __m128 vFold = _mm_cmpgt_ps(a, _mm_set1_ps(0.25f));
    a = _mm_or_ps(_mm_and_ps(vFold, _mm_sub_ps(_mm_set1_ps(0.5f), a)), _mm_andnot_ps(vFold, a));
    const __m128 vCosSign = _mm_or_ps(_mm_and_ps(vFold, _mm_set1_ps(-1.0f)), _mm_andnot_ps(vFold, _mm_set1_ps(1.0f)));
    const __m128 x = _mm_mul_ps(a, _mm_set1_ps(VN_TWO_PI));
    const __m128 x2 = _mm_mul_ps(x, x);
    auto add = [](__m128 p, __m128 q) { return _mm_add_ps(p, q); };
    auto mul = [](__m128 p, __m128 q) { return _mm_mul_ps(p, q); };
    auto k = [](float f) { return _mm_set1_ps(f); };
    // Innermost first, as the scalar expressions group them.
    __m128 s = _mm_sub_ps(k(1.0f / 362880), mul(x2, k(1.0f / 39916800)));
    s = add(k(-1.0f / 5040), mul(x2, s));
    s = add(k(1.0f / 120), mul(x2, s));
    s = add(k(-1.0f / 6), mul(x2, s));
    s = mul(x, add(k(1.0f), mul(x2, s)));
    __m128 c = add(k(-1.0f / 3628800), mul(x2, k(1.0f / 479001600)));
    c = add(k(1.0f / 40320), mul(x2, c));
    c = add(k(-1.0f / 720), mul(x2, c));
    c = add(k(1.0f / 24), mul(x2, c));
    c = add(k(-0.5f), mul(x2, c));
    c = add(k(1.0f), mul(x2, c));
    const __m128 vNegative = _mm_cmplt_ps(r, vZero);
    rSin = _mm_xor_ps(s, _mm_and_ps(vNegative, _mm_set1_ps(-0.0f)));
    rCos = _mm_mul_ps(vCosSign, c);
}

// Alpha or scale factor of a fade at normalised age t.
inline float Fade(uint32_t uiFade, float t)
{
    float s;
    float c;
    switch (uiFade) {
    case 1:
        return 1.0f - t;
    case 2:
        return t;
    case 3: // 0.5 cos(2 pi t - pi) + 0.5
        SinCosTurns(t - 0.5f, s, c);
        return 0.5f * c + 0.5f;
    case 4:
        SinCosTurns(t - 0.5f, s, c);
        return 0.5f - 0.5f * c;
    default:
        return 1.0f;
    }
}

// A fade of each lane's normalised age t, as Fade gives it; vCos: cos(2 pi (t - 0.5)) of each lane.
inline __m128 Fade4(uint32_t uiFade, __m128 t, __m128 vCos)
{
    switch (uiFade) {
    case 1:
        return _mm_sub_ps(_mm_set1_ps(1.0f), t);
    case 2:
        return t;
    case 3:
        return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), vCos), _mm_set1_ps(0.5f));
    case 4:
        return _mm_sub_ps(_mm_set1_ps(0.5f), _mm_mul_ps(_mm_set1_ps(0.5f), vCos));
    default:
        return _mm_set1_ps(1.0f);
    }
}

// VnColour::FromUnit's word in all four lanes, with the same clamp on the
// four components at once (a NaN also gives 0).
inline __m128i PackColourFour(__m128 vColour)
{
    __m128 v = _mm_mul_ps(vColour, _mm_set1_ps(255.0f));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    // z, y, x, w as bytes 0 to 3 of each lane.
    __m128i b = _mm_shuffle_epi32(_mm_cvttps_epi32(v), _MM_SHUFFLE(3, 0, 1, 2));
    b = _mm_packs_epi32(b, b);
    b = _mm_packus_epi16(b, b);
    return _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 0, 0, 0));
}
inline __m128i PackColourFour(const VnVector4& c) { return PackColourFour(_mm_loadu_ps(&c.x)); }

// a where the mask is set, b elsewhere.
inline __m128 Select(__m128 vMask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(vMask, a), _mm_andnot_ps(vMask, b));
}

// Eight floats as one vector of the compiler's own (two SSE registers as
// written, one in the AVX encoding), and its lanes as integers.
typedef float VnFloat8 __attribute__((vector_size(32)));
typedef int32_t VnInt8 __attribute__((vector_size(32)));

// SinCosTurns4 of eight angles: the same steps in the same order in each
// lane, so the values are those of SinCosTurns bit for bit.
[[gnu::always_inline]] inline void SinCosTurns8(VnFloat8 t, VnFloat8& rSin, VnFloat8& rCos)
{
    // A scalar beside a vector stands for it in every lane.
    const VnInt8 vAbsMask = VnInt8{} + 0x7FFFFFFF;
    const VnInt8 vInRange = reinterpret_cast<VnFloat8>((reinterpret_cast<VnInt8>(t) & vAbsMask)) < 8388608.0f;
    const VnInt8 vNonNegative = t >= 0.0f;
    const VnFloat8 vHalf = reinterpret_cast<VnFloat8>((vNonNegative & reinterpret_cast<VnInt8>(VnFloat8{} + 0.5f)) |
                                                      (~vNonNegative & reinterpret_cast<VnInt8>(VnFloat8{} - 0.5f)));
    const VnFloat8 vWhole = __builtin_convertvector(__builtin_convertvector(t + vHalf, VnInt8), VnFloat8);
    const VnFloat8 r = reinterpret_cast<VnFloat8>(vInRange & reinterpret_cast<VnInt8>(t - vWhole));
    VnFloat8 a = reinterpret_cast<VnFloat8>(reinterpret_cast<VnInt8>(r) & vAbsMask);
    const VnInt8 vFold = a > 0.25f;
    a = reinterpret_cast<VnFloat8>((vFold & reinterpret_cast<VnInt8>(0.5f - a)) |
                                   (~vFold & reinterpret_cast<VnInt8>(a)));
    const VnFloat8 vCosSign = reinterpret_cast<VnFloat8>((vFold & reinterpret_cast<VnInt8>(VnFloat8{} - 1.0f)) |
                                                         (~vFold & reinterpret_cast<VnInt8>(VnFloat8{} + 1.0f)));
    const VnFloat8 x = a * VN_TWO_PI;
    const VnFloat8 x2 = x * x;
    // Innermost first, as the scalar expressions group them.
    VnFloat8 s = 1.0f / 362880 - x2 * (1.0f / 39916800);
    s = -1.0f / 5040 + x2 * s;
    s = 1.0f / 120 + x2 * s;
    s = -1.0f / 6 + x2 * s;
    s = x * (1.0f + x2 * s);
    VnFloat8 c = -1.0f / 3628800 + x2 * (1.0f / 479001600);
    c = 1.0f / 40320 + x2 * c;
    c = -1.0f / 720 + x2 * c;
    c = 1.0f / 24 + x2 * c;
    c = -0.5f + x2 * c;
    c = 1.0f + x2 * c;
    const VnInt8 vNegative = r < 0.0f;
    rSin = reinterpret_cast<VnFloat8>(reinterpret_cast<VnInt8>(s) ^ (vNegative & INT32_MIN));
    rCos = vCosSign * c;
}

// The corner offsets (vertices 0 and 1, 2 and 3) of the particle whose quad
// matrix is m, pivot (ox, oy) in every lane: p = -x ox - z oy, q = y ox + w oy
// (each lane's sums in the order of the scalar expressions, a - b as a + -b,
// which is the same number), then the corners; the reach takes their |x| and
// |y|.
[[gnu::always_inline]] inline void Offsets(__m128 m, __m128 vOx, __m128 vOy, __m128& rReach, __m128& rOffsets01,
                                           __m128& rOffsets23)
{
    const __m128 vSignsA = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, 0, INT32_MIN));  // -x, y, x, -y
    const __m128 vSignsBa = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0)); // -z, w, -z, w
    const __m128 vSignsBb = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN)); // z, -w, z, -w
    const __m128 vSignsL = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0));  // -x, y, -x, y
    const __m128 vAbs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 xy = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 1, 0)); // x, y, x, y
    const __m128 zw = _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 2, 3, 2)); // z, w, z, w
    // (p, q, p, q)
    const __m128 pq = _mm_add_ps(_mm_mul_ps(_mm_xor_ps(xy, vSignsL), vOx), _mm_xor_ps(_mm_mul_ps(zw, vOy), vSignsL));
    const __m128 a = _mm_xor_ps(xy, vSignsA);
    rOffsets01 = _mm_add_ps(_mm_add_ps(a, _mm_xor_ps(zw, vSignsBa)), pq);
    rOffsets23 = _mm_add_ps(_mm_add_ps(a, _mm_xor_ps(zw, vSignsBb)), pq);
    rReach = _mm_max_ps(rReach, _mm_max_ps(_mm_and_ps(rOffsets01, vAbs), _mm_and_ps(rOffsets23, vAbs)));
}

// The corner offsets (vertices 0 and 1, 2 and 3) of the two particles whose
// quad matrices start at pM, in eight lanes (one AVX run of each step instead
// of two), each lane's steps as Offsets takes them. The reach takes the first
// particle's offsets before the second's.
[[gnu::always_inline]] inline void OffsetsPair(VnFloat8 m, const VnFloat8& vOx, const VnFloat8& vOy, __m128& rReach,
                                               __m128& rFirst01, __m128& rFirst23, __m128& rSecond01, __m128& rSecond23)
{
    const VnFloat8 xy = __builtin_shufflevector(m, m, 0, 1, 0, 1, 4, 5, 4, 5);
    const VnFloat8 zw = __builtin_shufflevector(m, m, 2, 3, 2, 3, 6, 7, 6, 7);
    // Sign flips: (-x, y, -x, y), (-x, y, x, -y), (-z, w, -z, w) and (z, -w, z, -w).
    constexpr int32_t M = INT32_MIN;
    const VnInt8 vL = {M, 0, M, 0, M, 0, M, 0};
    const VnInt8 vXy = reinterpret_cast<VnInt8>(xy);
    const VnInt8 vZw = reinterpret_cast<VnInt8>(zw);
    const VnFloat8 pq = reinterpret_cast<VnFloat8>(vXy ^ vL) * vOx +
                        reinterpret_cast<VnFloat8>(reinterpret_cast<VnInt8>(zw * vOy) ^ vL);
    const VnFloat8 a = reinterpret_cast<VnFloat8>(vXy ^ VnInt8{M, 0, 0, M, M, 0, 0, M});
    const VnFloat8 vOffsets01 = (a + reinterpret_cast<VnFloat8>(vZw ^ VnInt8{M, 0, M, 0, M, 0, M, 0})) + pq;
    const VnFloat8 vOffsets23 = (a + reinterpret_cast<VnFloat8>(vZw ^ VnInt8{0, M, 0, M, 0, M, 0, M})) + pq;
    rFirst01 = __builtin_shufflevector(vOffsets01, vOffsets01, 0, 1, 2, 3);
    rFirst23 = __builtin_shufflevector(vOffsets23, vOffsets23, 0, 1, 2, 3);
    rSecond01 = __builtin_shufflevector(vOffsets01, vOffsets01, 4, 5, 6, 7);
    rSecond23 = __builtin_shufflevector(vOffsets23, vOffsets23, 4, 5, 6, 7);
    const VnFloat8 vAbs01 = reinterpret_cast<VnFloat8>(reinterpret_cast<VnInt8>(vOffsets01) & 0x7FFFFFFF);
    const VnFloat8 vAbs23 = reinterpret_cast<VnFloat8>(reinterpret_cast<VnInt8>(vOffsets23) & 0x7FFFFFFF);
    // As _mm_max_ps (a greater than b: a, else b).
    const VnFloat8 vMax = vAbs01 > vAbs23 ? vAbs01 : vAbs23;
    rReach = _mm_max_ps(rReach, __builtin_shufflevector(vMax, vMax, 0, 1, 2, 3));
    rReach = _mm_max_ps(rReach, __builtin_shufflevector(vMax, vMax, 4, 5, 6, 7));
}

[[gnu::always_inline]] inline void OffsetsPair(const VnVector4* pM, const VnFloat8& vOx, const VnFloat8& vOy,
                                               __m128& rReach, __m128& rFirst01, __m128& rFirst23, __m128& rSecond01,
                                               __m128& rSecond23)
{
    VnFloat8 m;
    std::memcpy(&m, &pM->x, sizeof m);
    OffsetsPair(m, vOx, vOy, rReach, rFirst01, rFirst23, rSecond01, rSecond23);
}

// PackColourFour of the two colours at pColour, in eight lanes (one AVX run
// of each step instead of two; the same steps in each lane): the first's word
// in every lane of rFirst, the second's in every lane of rSecond.
[[gnu::always_inline]] inline void PackColourPair(VnFloat8 v, __m128i& rFirst, __m128i& rSecond)
{
    typedef char VnBytes16 __attribute__((vector_size(16)));
    v *= 255.0f;
    // As _mm_max_ps and _mm_min_ps (a greater, or less, than b: a, else b; a NaN gives 0).
    v = v > 0.0f ? v : VnFloat8{};
    v = v < 255.0f ? v : VnFloat8{} + 255.0f;
    const VnInt8 vWhole = __builtin_convertvector(v, VnInt8);
    const __m128i vFirst = reinterpret_cast<__m128i>(__builtin_shufflevector(vWhole, vWhole, 0, 1, 2, 3));
    const __m128i vSecond = reinterpret_cast<__m128i>(__builtin_shufflevector(vWhole, vWhole, 4, 5, 6, 7));
    // Bytes x, y, z, w of the first, then of the second (0 to 255: no clamping).
    __m128i b = _mm_packs_epi32(vFirst, vSecond);
    b = _mm_packus_epi16(b, b);
    const auto vBytes = reinterpret_cast<VnBytes16>(b);
    // z, y, x, w as bytes 0 to 3 of each lane.
    rFirst = reinterpret_cast<__m128i>(
        __builtin_shufflevector(vBytes, vBytes, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3));
    rSecond = reinterpret_cast<__m128i>(
        __builtin_shufflevector(vBytes, vBytes, 6, 5, 4, 7, 6, 5, 4, 7, 6, 5, 4, 7, 6, 5, 4, 7));
}

[[gnu::always_inline]] inline void PackColourPair(const VnVector4* pColour, __m128i& rFirst, __m128i& rSecond)
{
    VnFloat8 v;
    std::memcpy(&v, &pColour->x, sizeof v);
    PackColourPair(v, rFirst, rSecond);
}

} // namespace VnVParticleBufferArea
