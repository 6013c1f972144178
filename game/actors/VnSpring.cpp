#include "game/actors/VnSpring.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFloatEpsilon = 1.1920929e-7f;

// The damping in force and the step length it allows; false when the spring
// cannot move (no damping to limit the critically damped step, or a frame
// time that is not a number, which would spread into the value for ever).
bool PrepareStep(float fStrength, uint32_t uiCritical, float& fDamping, float& fDt)
{
    if (!std::isfinite(fDt) || !std::isfinite(fStrength)) return false;
    if (uiCritical) {
        fDamping = 2.0f * std::sqrt(std::max(fStrength, 0.0f));
        if (fDamping < kFloatEpsilon) return false;
        fDt = std::min(fDt, 1.0f / fDamping);
    }
    return true;
}
} // namespace

void VnSpring::Step(float fDisplacement, float fDt, bool bLerp)
{
    if (!std::isfinite(fDisplacement)) return;
    if (bLerp) {
        if (std::isfinite(fDt)) m_fValue += fDisplacement * std::min(m_fStrength * fDt, 1.0f);
        return;
    }
    if (!PrepareStep(m_fStrength, m_uiCriticallyDamped, m_fDamping, fDt)) return;
    m_fVelocity += (m_fStrength * fDisplacement - m_fDamping * m_fVelocity) * fDt;
    m_fValue += m_fVelocity * fDt;
}

void VnSpringVector::Step(const VnVector4& displacement, float fDt, bool bLerp)
{
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z)) return;
    if (bLerp) {
        if (!std::isfinite(fDt)) return;
        const float fShare = std::min(m_fStrength * fDt, 1.0f);
        m_vValue.x += displacement.x * fShare;
        m_vValue.y += displacement.y * fShare;
        m_vValue.z += displacement.z * fShare;
        return;
    }
    if (!PrepareStep(m_fStrength, m_uiCriticallyDamped, m_fDamping, fDt)) return;
    for (int i = 0; i < 3; ++i) {
        m_vVelocity.v[i] += (m_fStrength * displacement.v[i] - m_fDamping * m_vVelocity.v[i]) * fDt;
        m_vValue.v[i] += m_vVelocity.v[i] * fDt;
    }
    m_vVelocity.w = 0.0f;
}
