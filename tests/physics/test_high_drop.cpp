// A box dropped from metres up onto a sleeping four-box column, its centre
// 30 cm off the column's axis (over the top face, 70 % of its bottom over
// it), lands, bounces and comes to rest on the column. Each world is stepped
// one sub-step of 1/60 s after another.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"

namespace
{
constexpr float kTallDt = 1.0f / 60.0f;

VnMatrix44 TallPlaceAt(float x, float y, float z, float fYaw)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    const float c = std::cos(fYaw), s = std::sin(fYaw);
    m.vRowX.Set(c, 0, -s, 0);
    m.vRowZ.Set(s, 0, c, 0);
    m.vTran.Set(x, y, z, 1.0f);
    return m;
}

// A unit box; with Bullet's materials no bounce, friction 0.5 and no damping,
// else the shapes' own (restitution 0.5, friction 0.5, turning damped by 0.5).
std::unique_ptr<VnSgRigidBodyNode> TallUnitBox(const VnMatrix44& at, bool bBulletMaterials)
{
    auto box = std::make_unique<VnSgRigidBodyNode>();
    box->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    if (bBulletMaterials) {
        box->shape->SetMaterial(0.0f, 0.5f, 0.5f);
        box->linearDamping = box->angularDamping = 0.0f;
    }
    box->SetWorldTransform(at);
    return box;
}

float TallUpright(const VnSgRigidBodyNode& box) { return std::fabs(box.worldTransform.vRowY.y); }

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
    auto ground = std::make_unique<VnSgRigidBodyNode>();
    ground->SetShape(new VnBoxShape(VnVector4(20, 0.5f, 20)));
    ground->SetWorldTransform(TallPlaceAt(0, -0.5f, 0, 0));
    ground->SetStatic(true);
    if (c.bBulletMaterials) ground->shape->SetMaterial(0.0f, 0.5f, 0.5f);
    manager.AddStaticBody(ground.get());
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f};
    for (int k = 0; k < 4; ++k) {
        bodies.push_back(
            TallUnitBox(TallPlaceAt(0, 0.55f + 1.05f * static_cast<float>(k), 0, yaws[k]), c.bBulletMaterials));
        manager.AddBody(bodies.back().get());
    }
    auto asleep = [&bodies] {
        for (const auto& b : bodies)
            if (b->GetActivationState() != VN_ACTIVATION_SLEEPING) return false;
        return true;
    };
    for (int s = 0; s < 600 && !asleep(); ++s) manager.Step(kTallDt);
    ASSERT_TRUE(asleep());
    const VnVector4 top = bodies.back()->worldTransform.vTran;
    bodies.push_back(
        TallUnitBox(TallPlaceAt(top.x + c.fOffset, top.y + 1.0f + c.fHeight, top.z, 0.0f), c.bBulletMaterials));
    manager.AddBody(bodies.back().get());
    for (int s = 0; s < 1800 && !asleep(); ++s) manager.Step(kTallDt);
    const VnVector4& p = bodies.back()->worldTransform.vTran;
    EXPECT_NEAR(p.y, 4.5f, 0.01f) << "the dropped box is not on the column";
    EXPECT_LT(std::fabs(p.x - top.x), 0.5f);
    EXPECT_GT(TallUpright(*bodies.back()), 0.999f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(bodies[k]->worldTransform.vTran.y, 0.5f + static_cast<float>(k), 0.01f);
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
