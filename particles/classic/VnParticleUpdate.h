// The per-frame steps of a live Static or Basic record, inline: the kinds'
// passes run them for every record, so they are compiled into the pass
// (the changes over a life and the affectors stay out of line).
#pragma once

#include <cmath>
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
