// Damped springs on a float (VnSpring) and on a vector (VnSpringVector): the
// head look-at, the locomotion's speed and the camera controller all step
// their quantities toward targets with them. A step either lerps (the value
// moves a share k·dt of the way, at most all of it) or integrates a damped
// spring; with the critically-damped switch the damping is 2·sqrt(k) and the
// step is never longer than 1/damping, so that it cannot overshoot.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"

class VnSpring
{
public:
    // Moves the value by the displacement d = target - value over dt seconds.
    void Step(float fDisplacement, float fDt, bool bLerp);
    // The value set at once, at rest.
    void SnapTo(float fValue)
    {
        m_fValue = fValue;
        m_fVelocity = 0.0f;
    }

    float m_fStrength = 0.0f;
    float m_fDamping = 0.0f;
    uint32_t m_uiCriticallyDamped = 1;
    float m_fVelocity = 0.0f;
    float m_fValue = 0.0f;
};

class VnSpringVector
{
public:
    // The same per component; the velocity's w stays 0.
    void Step(const VnVector4& displacement, float fDt, bool bLerp);
    void SnapTo(const VnVector4& value)
    {
        m_vValue = value;
        m_vVelocity = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }

    float m_fStrength = 0.0f;
    float m_fDamping = 0.0f;
    uint32_t m_uiCriticallyDamped = 1;
    uint32_t m_uiSpare = 0;
    VnVector4 m_vVelocity{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vValue{0.0f, 0.0f, 0.0f, 0.0f};
};
