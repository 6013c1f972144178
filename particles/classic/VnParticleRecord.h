// The particle records of the classic family and the random draw they share.
// Records are plain data owned by a system's kind renderers (never nodes,
// never counted); the node pointer they carry is cleared from every pool
// before the node goes (VnSgParticleNodeBase::Cleanup).
#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMathUtil.h"
#include "core/maths/VnQuaternion.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"

class VnSgParticleNodeBase;

// Low byte of m_uiFlags.
enum VnParticleState : uint32_t
{
    VN_PARTICLE_NEW = 0,
    VN_PARTICLE_ALIVE = 1,
    VN_PARTICLE_DYING = 2,
    VN_PARTICLE_DEAD = 3,
};

inline constexpr uint32_t VN_PARTICLE_STATE_MASK = 0xFFu;
// Bits 8-23: the record's position in its pool's pointer table.
inline constexpr uint32_t VN_PARTICLE_INDEX_SHIFT = 8;
inline constexpr uint32_t VN_PARTICLE_INDEX_MASK = 0xFFFF00u;
inline constexpr uint32_t VN_PARTICLE_DRAW = 1u << 24;
inline constexpr uint32_t VN_PARTICLE_FLIP_U = 1u << 25;
inline constexpr uint32_t VN_PARTICLE_FLIP_V = 1u << 26;
// The position is kept in 16 bits, so a pool never holds more records than that.
inline constexpr uint32_t VN_PARTICLE_POOL_LIMIT = 0x10000u;

inline constexpr float VN_PARTICLE_PI = 3.1415927f;
inline constexpr float VN_PARTICLE_EPSILON = 1.1920929e-7f;
// Squared lengths below this count as zero.
inline constexpr float VN_PARTICLE_TINY_SQUARE = 1.4210855e-14f;

struct VnParticle
{
    uint32_t m_uiFlags = VN_PARTICLE_DRAW;
    VnSgParticleNodeBase* m_pNode = nullptr;
    float m_fAge = 0.0f;
    float m_fLife = -1.0f;
    float m_fDeathTime = 0.0f;
    uint32_t m_uiColour = 0;
    int32_t m_bResting = 0;
    float m_fForceScale = 1.0f;
    VnVector4 m_vPosition{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vScale{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vBaseScale{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fU0 = 0.0f;
    float m_fV0 = 0.0f;
    float m_fU1 = 1.0f;
    float m_fV1 = 1.0f;

    uint32_t GetState() const { return m_uiFlags & VN_PARTICLE_STATE_MASK; }
    void SetState(uint32_t uiState) { m_uiFlags = (m_uiFlags & ~VN_PARTICLE_STATE_MASK) | (uiState & 0xFFu); }
    uint32_t GetIndex() const { return (m_uiFlags & VN_PARTICLE_INDEX_MASK) >> VN_PARTICLE_INDEX_SHIFT; }
    void SetIndex(uint32_t uiIndex)
    {
        m_uiFlags =
            (m_uiFlags & ~VN_PARTICLE_INDEX_MASK) | ((uiIndex << VN_PARTICLE_INDEX_SHIFT) & VN_PARTICLE_INDEX_MASK);
    }
    bool IsDrawn() const { return (m_uiFlags & VN_PARTICLE_DRAW) != 0; }
};

// The record of the Basic family (Basic, Lit and the kinds derived from Basic).
struct VnBasicParticle : VnParticle
{
    VnVector4 m_vVelocity{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fVelocityRate = 0.0f;
    float m_fSpinRate = 0.0f; // turns per second
    float m_fSpin = 0.0f;     // radians
    float m_fSpeed = 0.0f;
};

// The record of the orientated kind: an orientation that turns by an angular velocity.
struct VnOrientatedParticle : VnBasicParticle
{
    VnQuaternion m_qOrientation = VnQuaternion::MakeIdentity();
    VnQuaternion m_qAngularVelocity = VnQuaternion::MakeIdentity();
    // The scene node this particle carries (the definition's "SpawnDefUid"),
    // counted: it lives as long as the record holds it.
    VnNodeRef m_pSpawnedNode;
};

// The Hamilton product a b: w = a.w b.w - a.xyz . b.xyz, xyz = a.w b.xyz + b.w a.xyz + a.xyz x b.xyz.
inline VnQuaternion VnQuaternionProduct(const VnQuaternion& a, const VnQuaternion& b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// The record of the tracer kinds: the last five positions, newest first.
struct VnTracerParticle : VnBasicParticle
{
    float m_fHistoryTimer = 0.0f;
    VnVector4 m_avHistory[5] = {{0.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 0.0f}};
};

// r of the family: the generator's next value modulo 1000, over 1000, so
// 0 to 0.999 in steps of 0.001. One call per random value, in order.
inline float VnParticleRandom() { return static_cast<float>(VnCrtRand() % 1000) / 1000.0f; }

// a + r (b - a) with a new r.
inline float VnParticleRandomRange(float a, float b) { return a + VnParticleRandom() * (b - a); }

// Sine and cosine of a quad's spin, within 1e-6 of the library's for
// |x| < 1e5 (which falls back to it otherwise): the library call was the
// largest single cost of writing a spinning quad.
inline void VnParticleSinCos(float x, float& fSin, float& fCos)
{
    if (!(std::fabs(x) < 1.0e5f)) {
        fSin = std::sin(x);
        fCos = std::cos(x);
        return;
    }
    // x / (pi / 2) to the nearest whole number in the current rounding mode,
    // as nearbyint gives it (|x| < 1e5 fits an int), without the library call.
    const float k = static_cast<float>(_mm_cvtss_si32(_mm_set_ss(x * 0.63661977f)));
    // pi / 2 in three parts, the first with few enough bits that k times it
    // is exact, so that the reduced angle keeps its precision.
    const float r = ((x - k * 1.5703125f) - k * 4.8375129699707031e-4f) - k * 7.5497899548918821e-8f;
    const float r2 = r * r;
    const float s = r + r * r2 * (-1.6666667e-1f + r2 * (8.3333333e-3f + r2 * -1.9841270e-4f));
    const float c = 1.0f + r2 * (-0.5f + r2 * (4.1666668e-2f + r2 * (-1.3888889e-3f + r2 * 2.4801587e-5f)));
    switch (static_cast<int>(k) & 3) {
    case 0:
        fSin = s;
        fCos = c;
        break;
    case 1:
        fSin = c;
        fCos = -s;
        break;
    case 2:
        fSin = -s;
        fCos = -c;
        break;
    default:
        fSin = -c;
        fCos = s;
        break;
    }
}

// The sine and cosine of four spins at once as a quad writer takes them: a
// zero spin gives exactly 0 and 1, any other VnParticleSinCos's values (the
// same steps in the same order in each lane). A writer works out a run of
// spins before it writes their quads.
[[gnu::always_inline]] inline void VnParticleSinCos4(const float* px, float* pSin, float* pCos)
{
    const __m128 x = _mm_loadu_ps(px);
    const __m128 vAbs = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    // Lanes outside the reduction's range (or not numbers) take the library's values below.
    const int iOutside = _mm_movemask_ps(_mm_cmpnlt_ps(vAbs, _mm_set1_ps(1.0e5f)));
    const __m128i vK = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(0.63661977f)));
    const __m128 k = _mm_cvtepi32_ps(vK);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k, _mm_set1_ps(1.5703125f))),
                                           _mm_mul_ps(k, _mm_set1_ps(4.8375129699707031e-4f))),
                                _mm_mul_ps(k, _mm_set1_ps(7.5497899548918821e-8f)));
    const __m128 r2 = _mm_mul_ps(r, r);
    const __m128 ps =
        _mm_add_ps(_mm_set1_ps(-1.6666667e-1f),
                   _mm_mul_ps(r2, _mm_add_ps(_mm_set1_ps(8.3333333e-3f), _mm_mul_ps(r2, _mm_set1_ps(-1.9841270e-4f)))));
    const __m128 s = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(r, r2), ps));
    const __m128 pc =
        _mm_add_ps(_mm_set1_ps(-0.5f),
                   _mm_mul_ps(r2, _mm_add_ps(_mm_set1_ps(4.1666668e-2f),
                                             _mm_mul_ps(r2, _mm_add_ps(_mm_set1_ps(-1.3888889e-3f),
                                                                       _mm_mul_ps(r2, _mm_set1_ps(2.4801587e-5f)))))));
    const __m128 c = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r2, pc));
    // Quadrant q = k & 3: odd quadrants swap sine and cosine; the sine is
    // negated in quadrants 2 and 3, the cosine in 1 and 2.
    const __m128i q = _mm_and_si128(vK, _mm_set1_epi32(3));
    const __m128 vSwap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128 vSinSign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30)); // bit 1 to the sign bit
    const __m128 vCosSign =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(q, _mm_set1_epi32(1)), _mm_set1_epi32(2)), 30));
    __m128 vSin = _mm_or_ps(_mm_and_ps(vSwap, c), _mm_andnot_ps(vSwap, s));
    __m128 vCos = _mm_or_ps(_mm_and_ps(vSwap, s), _mm_andnot_ps(vSwap, c));
    vSin = _mm_xor_ps(vSin, vSinSign);
    vCos = _mm_xor_ps(vCos, vCosSign);
    // A zero angle (either sign) is exactly 0 and 1.
    const __m128 vZero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    vSin = _mm_andnot_ps(vZero, vSin);
    vCos = _mm_or_ps(_mm_and_ps(vZero, _mm_set1_ps(1.0f)), _mm_andnot_ps(vZero, vCos));
    _mm_storeu_ps(pSin, vSin);
    _mm_storeu_ps(pCos, vCos);
    if (iOutside) {
        for (int i = 0; i < 4; ++i) {
            if (iOutside & (1 << i)) VnParticleSinCos(px[i], pSin[i], pCos[i]);
        }
    }
}
