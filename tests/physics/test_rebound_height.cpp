// The first rebound of a ball and a box, let go with their centres 5 m up
// over a static box floor whose top is at y 0 (a fall of 4.5 m; the floor's
// restitution 1, so the contact's is the body's e): the highest centre after
// the landing is 0.5 + e^2 x 4.5 m as the steps count it, within a
// percent of the rise, and at e 1 never above the 5 m it fell from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
struct ReboundCase
{
    bool bBall;
    float fRestitution;
    float fApex; // 0.5 + e^2 x 4.5
};

class ReboundHeight : public ::testing::TestWithParam<ReboundCase>
{};
} // namespace

TEST_P(ReboundHeight, FirstApexIsTheOneItsRestitutionGives)
{
    const ReboundCase& c = GetParam();
    VnPhysicsManager manager;
    VnSgRigidBodyNode floor;
    VnTestAddBounceFloor(manager, floor);
    VnSgRigidBodyNode body;
    VnTestBallOrBox(body, c.bBall, c.fRestitution);
    body.SetWorldTransform(VnTestTranslation(0, 5.0f, 0));
    manager.AddBody(&body);
    bool bRising = false;
    float fApex = 0.0f;
    for (int i = 0; i < 400; ++i) {
        manager.Step(1.0f / 60.0f);
        if (body.linearVelocity.y > 0.0f) bRising = true;
        if (bRising) fApex = std::max(fApex, body.position.y);
        if (bRising && body.linearVelocity.y < 0.0f) break;
    }
    ASSERT_TRUE(bRising) << "never bounced";
    EXPECT_NEAR(fApex, c.fApex, 0.01f * (c.fApex - 0.5f));
    if (c.fRestitution == 1.0f) {
        EXPECT_LE(fApex, 5.0f);
    }
    manager.RemoveAllBodies();
}

INSTANTIATE_TEST_SUITE_P(BallsAndBoxes, ReboundHeight,
                         ::testing::Values(ReboundCase{true, 1.0f, 5.0f}, ReboundCase{true, 0.5f, 1.625f},
                                           ReboundCase{false, 1.0f, 5.0f}, ReboundCase{false, 0.5f, 1.625f}),
                         [](const ::testing::TestParamInfo<ReboundCase>& info) {
                             return std::string(info.param.bBall ? "Ball" : "Box") +
                                    (info.param.fRestitution == 1.0f ? "E1" : "E05");
                         });
