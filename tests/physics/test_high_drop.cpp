// A box dropped from metres up onto a sleeping four-box column, its centre
// 30 cm off the column's axis (over the top face, 70 % of its bottom over
// it), lands, bounces and comes to rest on the column. Each world is stepped
// one sub-step of 1/60 s after another.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestBoxStacks.h"

namespace
{
struct TallDropCase
{
    bool bBulletMaterials;
    float fHeight; // of the dropped box's bottom over the column's top
    float fOffset; // of its centre from the column's axis, along x
};

class TallDrop : public ::testing::TestWithParam<TallDropCase>
{};
} // namespace

TEST_P(TallDrop, ABoxLandingWithItsCentreOverTheTopStaysOnIt)
{
    const TallDropCase& c = GetParam();
    VnPhysicsManager manager;
    VnSgRigidBodyNode ground;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    ASSERT_TRUE(VnTestSleepingColumn(manager, c.bBulletMaterials, ground, bodies));
    const VnVector4 top = bodies.back()->worldTransform.vTran;
    bodies.push_back(
        VnTestUnitBox(VnTestYawedAt(top.x + c.fOffset, top.y + 1.0f + c.fHeight, top.z, 0.0f), c.bBulletMaterials));
    manager.AddBody(bodies.back().get());
    for (int s = 0; s < 1800 && !VnTestAllAsleep(bodies); ++s) manager.Step(kVnTestStackDt);
    VnTestExpectRestingOnColumn(bodies, top);
    manager.RemoveAllBodies();
}

INSTANTIATE_TEST_SUITE_P(HeightsAndMaterials, TallDrop,
                         ::testing::Values(TallDropCase{false, 2.0f, 0.3f}, TallDropCase{false, 3.0f, 0.3f},
                                           TallDropCase{false, 4.0f, 0.3f}, TallDropCase{true, 2.0f, 0.3f},
                                           TallDropCase{true, 4.0f, 0.3f}),
                         [](const ::testing::TestParamInfo<TallDropCase>& info) {
                             return std::string(info.param.bBulletMaterials ? "BulletMaterials" : "OwnMaterials") +
                                    std::to_string(static_cast<int>(info.param.fHeight)) + "m";
                         });
