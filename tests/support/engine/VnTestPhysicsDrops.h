// The physics scene's drops (Data/Common/Scenes/PhysicsScene.vpc.xml): which
// body falls from where, and where it comes to rest, worked out by hand (half
// a crate's height on the floor, a crate and a half on another crate, a
// ball's radius). The resting-height test and the scene's reference image
// use the same table.
#pragma once

#include <cmath>

#include "core/maths/VnMatrix44.h"

struct VnTestPhysicsDrop
{
    bool m_bBall;
    float m_fX, m_fY, m_fZ, m_fYawDegrees;
    float m_fRestY;
    float m_fTolerance; // the two boxes of the stack settle less exactly before they sleep together:
                        // the upper one lands on the lower and bounces
};

inline constexpr VnTestPhysicsDrop kVnTestPhysicsDrops[] = {
    {false, 1.6f, 2.0f, -2.0f, 20.0f, 0.5f, 0.002f},  {false, 1.6f, 4.0f, -2.0f, 20.0f, 1.5f, 0.002f},
    {false, -1.0f, 3.0f, 2.6f, -30.0f, 0.5f, 0.001f}, {true, -3.2f, 2.5f, -1.0f, 0.0f, 0.5f, 0.001f},
    {true, 0.8f, 3.5f, 1.2f, 0.0f, 0.5f, 0.001f},
};

// The drop's starting matrix: turned about y, then placed.
inline VnMatrix44 VnTestPhysicsDropMatrix(const VnTestPhysicsDrop& drop)
{
    const float a = drop.m_fYawDegrees * 3.14159265f / 180.0f;
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.At(0, 0) = std::cos(a), m.At(0, 2) = -std::sin(a);
    m.At(2, 0) = std::sin(a), m.At(2, 2) = std::cos(a);
    m.vTran.Set(drop.m_fX, drop.m_fY, drop.m_fZ, 1.0f);
    return m;
}
