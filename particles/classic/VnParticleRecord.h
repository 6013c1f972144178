// The particle records of the classic family and the random draw they share.
// Records are plain data owned by a system's kind renderers (never nodes,
// never counted); the node pointer they carry is cleared from every pool
// before the node goes (VnSgParticleNodeBase::Cleanup).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnQuaternion.h"
#include "core/maths/VnVector4.h"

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
inline constexpr float VN_PARTICLE_TWO_PI = 6.2831855f;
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
    const float k = std::nearbyint(x * 0.63661977f); // x / (pi / 2)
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
