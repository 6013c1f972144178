// The per-frame steps of a live Static or Basic record, inline: the kinds'
// passes run them for every record, so they are compiled into the pass
// (the changes over a life and the affectors stay out of line).
#pragma once

#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"

namespace VnParticleUpdate
{
// The changes over a life: colour, alpha, scale and the texture tile.
void StaticOverLife(VnParticle& p, const VnDefStaticParticleNode& d, bool bSingleMatFlips);

// A definition that changes nothing over a life (the common smoke and
// sparks) needs neither the life fraction nor its sine.
inline bool ChangesOverLife(const VnDefStaticParticleNode& d)
{
    return d.m_uiAlphaStrategy != VN_PARTICLE_STRATEGY_CONSTANT ||
           d.m_uiScaleStrategy != VN_PARTICLE_STRATEGY_CONSTANT || d.m_uiFadeColoursOverLifetime ||
           d.m_uiAnimTexDim != 0;
}

// What stays the same for every record of one node through one pass of the
// Basic family, worked out when the pass meets the node's first record: the
// step, its products with the growth and with a full turn, the definition's
// switches, and the affectors its records meet.
struct BasicNodeStep
{
    const VnSgBasicParticleNode* pNode = nullptr;
    const VnDefBasicParticleNode* pDef = nullptr;
    VnParticleAffectorPlan* pAffectors = nullptr; // null: the node's records meet none
    float dt = 0.0f;
    float fTurnStep = 0.0f;            // dt x 2 pi
    __m128 vGrowth = _mm_setzero_ps(); // "AddScalePerSecond" x dt, fourth 0 x dt
    bool bOverLife = false;
    bool bRotateWithVelocity = false;

    void Prepare(const VnSgBasicParticleNode& node, const VnDefBasicParticleNode& d, VnSgParticleSystemNode* pSystem,
                 float fStep)
    {
        pNode = &node;
        pDef = &d;
        dt = fStep;
        fTurnStep = fStep * VN_TWO_PI;
        vGrowth = _mm_mul_ps(_mm_loadu_ps(d.m_vAddScalePerSecond.v), _mm_set1_ps(fStep));
        bOverLife = ChangesOverLife(d);
        bRotateWithVelocity = d.m_uiRotateWithVelocity != 0;
        pAffectors = nullptr;
        if (pSystem && !pSystem->m_AffectorPlan.IsEmpty() &&
            pSystem->m_AffectorPlan.Select(d.m_uiUseGlobalParticleAffectors != 0, node.GetAffectorGroupId(),
                                           d.m_uiUseLocalParticleAffectors != 0, d.m_uiUseGlobalParticleColls != 0,
                                           d.m_uiUseLocalParticleColls != 0))
            pAffectors = &pSystem->m_AffectorPlan;
    }
};

// Ageing of a Static particle; dt the system's step; bOverLife: ChangesOverLife(d).
// bSingleMatFlips: the single-material kind's rule for the flips of a new tile.
[[gnu::always_inline]] inline void StaticAlive(VnParticle& p, const VnDefStaticParticleNode& d, float dt,
                                               bool bSingleMatFlips, bool bOverLife)
{
    p.m_fAge += dt;
    if (p.m_fLife >= 0.0f && p.m_fAge > p.m_fLife) {
        p.SetState(p.m_fDeathTime != 0.0f ? VN_PARTICLE_DYING : VN_PARTICLE_DEAD);
        return;
    }
    if (bOverLife) StaticOverLife(p, d, bSingleMatFlips);
}

[[gnu::always_inline]] inline void StaticAlive(VnParticle& p, const VnDefStaticParticleNode& d, float dt,
                                               bool bSingleMatFlips = false)
{
    StaticAlive(p, d, dt, bSingleMatFlips, ChangesOverLife(d));
}

// a + b on x, y and z; a's w kept.
inline void AddXyz(VnVector4& a, __m128 b)
{
    const __m128 vXyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 v = _mm_loadu_ps(a.v);
    _mm_storeu_ps(a.v, _mm_or_ps(_mm_and_ps(vXyz, _mm_add_ps(v, b)), _mm_andnot_ps(vXyz, v)));
}

// The Basic family: ageing, growth, affectors, velocity rate, spin, motion
// (each x, y and z as its own sum, four lanes at a time), in two halves
// around the affectors. The first: ageing and growth; false when the record
// stopped being alive.
[[gnu::always_inline]] inline bool BasicAliveBeforeAffectors(VnBasicParticle& p, const BasicNodeStep& step,
                                                             bool bSingleMatFlips)
{
    StaticAlive(p, *step.pDef, step.dt, bSingleMatFlips, step.bOverLife);
    if (p.GetState() != VN_PARTICLE_ALIVE) return false;
    AddXyz(p.m_vScale, step.vGrowth);
    return true;
}

// The second: velocity rate, speed, spin and motion.
[[gnu::always_inline]] inline void BasicAliveAfterAffectors(VnBasicParticle& p, const BasicNodeStep& step)
{
    const float dt = step.dt;
    const float k = p.m_fVelocityRate * dt;
    AddXyz(p.m_vVelocity, _mm_mul_ps(_mm_loadu_ps(p.m_vVelocity.v), _mm_set1_ps(k)));
    const float fSpeedSq = p.m_vVelocity.LengthSq3();
    p.m_fSpeed = fSpeedSq < VN_PARTICLE_TINY_SQUARE ? 0.0f : std::sqrt(fSpeedSq);
    if (p.m_fSpinRate != 0.0f) {
        float fTurn = step.fTurnStep * p.m_fSpinRate;
        if (step.bRotateWithVelocity) fTurn *= p.m_fSpeed;
        p.m_fSpin -= fTurn;
        if (p.m_fSpin < -VN_TWO_PI) p.m_fSpin += VN_TWO_PI;
    }
    AddXyz(p.m_vPosition, _mm_mul_ps(_mm_loadu_ps(p.m_vVelocity.v), _mm_set1_ps(dt)));
}

// The second half for four records in lanes (positions and velocities in
// l; the rates, spin and speed read and written here): each lane takes the
// steps of BasicAliveAfterAffectors in the same order, so the same values.
[[gnu::always_inline]] inline void BasicAliveAfterAffectorsFour(VnBasicParticle* const* pp, VnParticleLanes& l,
                                                                const BasicNodeStep& step)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(VnBasicParticle, m_fSpinRate) == offsetof(VnBasicParticle, m_fVelocityRate) + 4 &&
                      offsetof(VnBasicParticle, m_fSpin) == offsetof(VnBasicParticle, m_fVelocityRate) + 8 &&
                      offsetof(VnBasicParticle, m_fSpeed) == offsetof(VnBasicParticle, m_fVelocityRate) + 12,
                  "the rates, spin and speed follow each other");
#pragma GCC diagnostic pop
    __m128 vRate = _mm_loadu_ps(&pp[0]->m_fVelocityRate);
    __m128 vSpinRate = _mm_loadu_ps(&pp[1]->m_fVelocityRate);
    __m128 vSpin = _mm_loadu_ps(&pp[2]->m_fVelocityRate);
    __m128 vSpeed = _mm_loadu_ps(&pp[3]->m_fVelocityRate);
    _MM_TRANSPOSE4_PS(vRate, vSpinRate, vSpin, vSpeed);
    const __m128 vDt = _mm_set1_ps(step.dt);
    const __m128 k = _mm_mul_ps(vRate, vDt);
    l.vx = _mm_add_ps(l.vx, _mm_mul_ps(l.vx, k));
    l.vy = _mm_add_ps(l.vy, _mm_mul_ps(l.vy, k));
    l.vz = _mm_add_ps(l.vz, _mm_mul_ps(l.vz, k));
    const __m128 vSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(l.vx, l.vx), _mm_mul_ps(l.vy, l.vy)), _mm_mul_ps(l.vz, l.vz));
    vSpeed = _mm_andnot_ps(_mm_cmplt_ps(vSq, _mm_set1_ps(VN_PARTICLE_TINY_SQUARE)), _mm_sqrt_ps(vSq));
    __m128 vTurn = _mm_mul_ps(_mm_set1_ps(step.fTurnStep), vSpinRate);
    if (step.bRotateWithVelocity) vTurn = _mm_mul_ps(vTurn, vSpeed);
    __m128 vTurned = _mm_sub_ps(vSpin, vTurn);
    const __m128 vWrap = _mm_cmplt_ps(vTurned, _mm_set1_ps(-VN_TWO_PI));
    vTurned = _mm_or_ps(_mm_and_ps(vWrap, _mm_add_ps(vTurned, _mm_set1_ps(VN_TWO_PI))), _mm_andnot_ps(vWrap, vTurned));
    const __m128 vSpins = _mm_cmpneq_ps(vSpinRate, _mm_setzero_ps());
    vSpin = _mm_or_ps(_mm_and_ps(vSpins, vTurned), _mm_andnot_ps(vSpins, vSpin));
    l.px = _mm_add_ps(l.px, _mm_mul_ps(l.vx, vDt));
    l.py = _mm_add_ps(l.py, _mm_mul_ps(l.vy, vDt));
    l.pz = _mm_add_ps(l.pz, _mm_mul_ps(l.vz, vDt));
    _MM_TRANSPOSE4_PS(vRate, vSpinRate, vSpin, vSpeed);
    _mm_storeu_ps(&pp[0]->m_fVelocityRate, vRate);
    _mm_storeu_ps(&pp[1]->m_fVelocityRate, vSpinRate);
    _mm_storeu_ps(&pp[2]->m_fVelocityRate, vSpin);
    _mm_storeu_ps(&pp[3]->m_fVelocityRate, vSpeed);
}

[[gnu::always_inline]] inline void BasicAlive(VnBasicParticle& p, const BasicNodeStep& step,
                                              bool bSingleMatFlips = false)
{
    if (!BasicAliveBeforeAffectors(p, step, bSingleMatFlips)) return;
    if (step.pAffectors) step.pAffectors->ApplySelected(p, step.dt);
    BasicAliveAfterAffectors(p, step);
}

// The dying half of the Basic family (out of line: few records are dying).
void BasicDying(VnBasicParticle& p, const BasicNodeStep& step);
} // namespace VnParticleUpdate
