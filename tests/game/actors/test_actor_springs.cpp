// The damped springs shared by the head look-at, the locomotion and the
// camera: a lerp step, a critically damped step with its step length limit,
// and inputs that are not numbers, which leave the spring as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/actors/VnSpring.h"

TEST(ActorSprings, StepsWorkedByHand)
{
    struct Case
    {
        const char* pcName;
        float fStrength;
        uint32_t uiCritical;
        float fDamping;
        float fDisplacement;
        float fDt;
        bool bLerp;
        float fValue, fVelocity;
    };
    const Case cases[] = {
        // value += 2 x min(10 x 0.05, 1) = 1; the velocity is left alone.
        {"lerp", 10.0f, 1, 0.0f, 2.0f, 0.05f, true, 1.0f, 0.0f},
        // k dt above 1 moves the whole way.
        {"lerp past one", 400.0f, 1, 0.0f, 2.0f, 0.05f, true, 2.0f, 0.0f},
        // k 100: c = 20, dt 0.01 stays; v = (100 x 1 - 0) x 0.01 = 1, value = 0.01.
        {"critical", 100.0f, 1, 0.0f, 1.0f, 0.01f, false, 0.01f, 1.0f},
        // k 66: c = 16.248, dt 0.5 is cut to 1/c = 0.061546; v = 66 x 0.061546 = 4.0620, value = 0.25.
        {"critical, step cut", 66.0f, 1, 0.0f, 1.0f, 0.5f, false, 0.25f, 4.062019f},
        // Not critically damped: the stored damping, the whole step.
        {"damped", 4.0f, 0, 1.0f, 1.0f, 0.5f, false, 1.0f, 2.0f},
        // No strength and critically damped: c = 0, nothing moves.
        {"no strength", 0.0f, 1, 0.0f, 1.0f, 0.5f, false, 0.0f, 0.0f},
        // A strength below 0 critically damped: c = 0 again, nothing moves (free, v would be -2 and the value -1).
        {"strength below zero", -4.0f, 1, 0.0f, 1.0f, 0.5f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        VnSpring s;
        s.m_fStrength = c.fStrength;
        s.m_uiCriticallyDamped = c.uiCritical;
        s.m_fDamping = c.fDamping;
        s.Step(c.fDisplacement, c.fDt, c.bLerp);
        EXPECT_NEAR(c.fValue, s.m_fValue, 1e-5f) << c.pcName;
        EXPECT_NEAR(c.fVelocity, s.m_fVelocity, 1e-4f) << c.pcName;
        // The vector spring does the same per component, and keeps the velocity's w at 0.
        VnSpringVector v;
        v.m_fStrength = c.fStrength;
        v.m_uiCriticallyDamped = c.uiCritical;
        v.m_fDamping = c.fDamping;
        v.m_vVelocity.w = 5.0f;
        // From rest the step is linear in the displacement: twice the displacement along z moves z twice as far.
        v.Step(VnVector4(c.fDisplacement, -c.fDisplacement, 2.0f * c.fDisplacement, 0.0f), c.fDt, c.bLerp);
        EXPECT_NEAR(c.fValue, v.m_vValue.x, 1e-5f) << c.pcName;
        EXPECT_NEAR(-c.fValue, v.m_vValue.y, 1e-5f) << c.pcName;
        EXPECT_NEAR(2.0f * c.fValue, v.m_vValue.z, 2e-5f) << c.pcName;
        if (!c.bLerp && c.fStrength > 0.0f) {
            EXPECT_EQ(0.0f, v.m_vVelocity.w) << c.pcName;
        }
    }
}

TEST(ActorSprings, NumbersThatAreNotNumbersLeaveTheSpringAlone)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    for (bool bLerp : {false, true})
        for (float fDt : {fNaN, fInf}) {
            VnSpring s;
            s.m_fStrength = 66.0f;
            s.m_fValue = 3.0f;
            s.Step(1.0f, fDt, bLerp);
            s.Step(fNaN, 0.01f, bLerp);
            EXPECT_EQ(3.0f, s.m_fValue);
            EXPECT_EQ(0.0f, s.m_fVelocity);
            // The vector spring alike, each component.
            VnSpringVector v;
            v.m_fStrength = 66.0f;
            v.m_vValue = VnVector4(3.0f, 3.0f, 3.0f, 0.0f);
            v.Step(VnVector4(1.0f, 1.0f, 1.0f, 0.0f), fDt, bLerp);
            v.Step(VnVector4(fNaN, 0.0f, 0.0f, 0.0f), 0.01f, bLerp);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(3.0f, v.m_vValue.v[i]) << bLerp << " " << i;
                EXPECT_EQ(0.0f, v.m_vVelocity.v[i]) << bLerp << " " << i;
            }
        }
}

// A moving spring is slowed by its damping and pulled by its displacement, each step: v += (k d - c v) dt, then
// value += v dt. Critically damped with k 100 (c = 20), dt 0.01, from a speed of 1: with no displacement
// v = 1 - 20 x 0.01 = 0.8 and the value 0.008; displaced by 1, v = 1 + (100 - 20) x 0.01 = 1.8 and the value 0.018.
// Stored damping 2 with k 4, dt 0.5, from a speed of -1 and displaced by 1: v = -1 + (4 + 2) x 0.5 = 2, value 1.
TEST(ActorSprings, AMovingSpringIsSlowedByItsDamping)
{
    struct Case
    {
        float fStrength;
        uint32_t uiCritical;
        float fDamping, fDisplacement, fDt, fVelocity;
        float fNewVelocity, fValue;
    };
    for (const Case& c :
         {Case{100.0f, 1, 0.0f, 0.0f, 0.01f, 1.0f, 0.8f, 0.008f},
          Case{100.0f, 1, 0.0f, 1.0f, 0.01f, 1.0f, 1.8f, 0.018f}, Case{4.0f, 0, 2.0f, 1.0f, 0.5f, -1.0f, 2.0f, 1.0f}}) {
        VnSpring s;
        s.m_fStrength = c.fStrength;
        s.m_uiCriticallyDamped = c.uiCritical;
        s.m_fDamping = c.fDamping;
        s.m_fVelocity = c.fVelocity;
        s.Step(c.fDisplacement, c.fDt, false);
        EXPECT_NEAR(c.fNewVelocity, s.m_fVelocity, 1e-5f) << c.fStrength << " " << c.fDisplacement;
        EXPECT_NEAR(c.fValue, s.m_fValue, 1e-6f) << c.fStrength << " " << c.fDisplacement;
        VnSpringVector v;
        v.m_fStrength = c.fStrength;
        v.m_uiCriticallyDamped = c.uiCritical;
        v.m_fDamping = c.fDamping;
        v.m_vVelocity = VnVector4(c.fVelocity, -c.fVelocity, c.fVelocity, 0.0f);
        v.Step(VnVector4(c.fDisplacement, -c.fDisplacement, c.fDisplacement, 0.0f), c.fDt, false);
        for (int i = 0; i < 3; ++i) {
            const float fSign = i == 1 ? -1.0f : 1.0f;
            EXPECT_NEAR(fSign * c.fNewVelocity, v.m_vVelocity.v[i], 1e-5f) << c.fStrength << " " << i;
            EXPECT_NEAR(fSign * c.fValue, v.m_vValue.v[i], 1e-6f) << c.fStrength << " " << i;
        }
    }
}
