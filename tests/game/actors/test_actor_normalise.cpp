// The actors' own unit direction: a vector is made unit in its three components only when its length is above
// 2^-23 (its square at least 2^-46); shorter ones, and w, are left as they are.
#include <gtest/gtest.h>

#include "core/maths/VnVector4.h"
#include "game/actors/VnActorNodes.h"

TEST(ActorNormalise, OnlyAVectorLongerThanTwoToTheMinus23IsMadeUnit)
{
    const float fLimit = 1.1920929e-7f; // 2^-23: its square, 2^-46, is not below the smallest square taken
    struct Case
    {
        const char* pcWhat;
        VnVector4 given, expected;
    };
    const Case cases[] = {
        {"3-4-5, w kept", VnVector4(3.0f, 0.0f, 4.0f, 7.0f), VnVector4(0.6f, 0.0f, 0.8f, 7.0f)},
        {"along -y", VnVector4(0.0f, -0.25f, 0.0f, 0.0f), VnVector4(0.0f, -1.0f, 0.0f, 0.0f)},
        {"already unit", VnVector4(0.0f, 0.0f, 1.0f, 1.0f), VnVector4(0.0f, 0.0f, 1.0f, 1.0f)},
        {"twice the limit", VnVector4(0.0f, 2.0f * fLimit, 0.0f, 0.0f), VnVector4(0.0f, 1.0f, 0.0f, 0.0f)},
        {"the limit itself", VnVector4(fLimit, 0.0f, 0.0f, 0.0f), VnVector4(fLimit, 0.0f, 0.0f, 0.0f)},
        {"half the limit", VnVector4(0.0f, 0.0f, 0.5f * fLimit, 0.0f), VnVector4(0.0f, 0.0f, 0.5f * fLimit, 0.0f)},
        {"zero", VnVector4(0.0f, 0.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        VnVector4 v = c.given;
        VnActorNormalise(v);
        EXPECT_FLOAT_EQ(c.expected.x, v.x) << c.pcWhat;
        EXPECT_FLOAT_EQ(c.expected.y, v.y) << c.pcWhat;
        EXPECT_FLOAT_EQ(c.expected.z, v.z) << c.pcWhat;
        EXPECT_EQ(c.expected.w, v.w) << c.pcWhat;
    }
}
