// Bodies kept awake (a sleep delay of 0) must rest as well as sleeping ones:
// columns on flat ground, a tower on a platform that is awake but still or
// speeding up, and a box on a slope whose friction holds it. Each world is
// stepped for its whole time, one sub-step of 1/60 s after another.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestBoxStacks.h"

namespace
{
float AwakeDistance(const VnVector4& a, const VnVector4& b)
{
    const VnVector4 d = a - b;
    return std::sqrt(d.LengthSq3());
}

struct AwakeWorld
{
    AwakeWorld() { manager.SetSleepDelay(0.0f); }
    ~AwakeWorld() { manager.RemoveAllBodies(); }
    // A column of n unit boxes on a surface at height fBase, each 5 cm over
    // its resting place, turned by small yaws.
    void Column(int n, float x, float fBase, bool bBulletMaterials)
    {
        const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f, 0.06f, -0.07f, 0.04f, -0.01f, 0.05f, -0.06f};
        for (int k = 0; k < n; ++k) {
            auto box = VnTestUnitBox(
                VnTestYawedAt(x, fBase + 0.55f + 1.05f * static_cast<float>(k), 0.0f, yaws[k % 10]), bBulletMaterials);
            manager.AddBody(box.get());
            boxes.push_back(std::move(box));
        }
    }
    void Steps(int n)
    {
        for (int s = 0; s < n; ++s) manager.Step(kVnTestStackDt);
    }
    VnPhysicsManager manager;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> boxes;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> others;
};

VnSgRigidBodyNode& AwakeGround(AwakeWorld& w, bool bBulletMaterials)
{
    auto ground = std::make_unique<VnSgRigidBodyNode>();
    ground->SetShape(new VnBoxShape(VnVector4(20, 0.5f, 20)));
    ground->SetWorldTransform(VnTestYawedAt(0, -0.5f, 0, 0));
    ground->SetStatic(true);
    if (bBulletMaterials) ground->shape->SetMaterial(0.0f, 0.5f, 0.5f);
    w.manager.AddStaticBody(ground.get());
    w.others.push_back(std::move(ground));
    return *w.others.back();
}

// The box's up axis against the world's: 1 upright, 0 on its side.
struct AwakeColumnCase
{
    int boxes;
    bool bBulletMaterials;
};

class AwakeColumns : public ::testing::TestWithParam<AwakeColumnCase>
{};
} // namespace

TEST_P(AwakeColumns, TopMovesLessThanACentimetreInAMinute)
{
    const AwakeColumnCase& c = GetParam();
    AwakeWorld w;
    AwakeGround(w, c.bBulletMaterials);
    w.Column(c.boxes, 0.0f, 0.0f, c.bBulletMaterials);
    w.Steps(60); // landed and settled
    const VnVector4 start = w.boxes.back()->worldTransform.vTran;
    float fFarthest = 0.0f;
    for (int s = 0; s < 3600; ++s) {
        w.manager.Step(kVnTestStackDt);
        fFarthest = std::fmax(fFarthest, AwakeDistance(w.boxes.back()->worldTransform.vTran, start));
    }
    for (size_t k = 0; k < w.boxes.size(); ++k) {
        EXPECT_EQ(w.boxes[k]->GetActivationState(), VN_ACTIVATION_ACTIVE) << "box " << k;
        EXPECT_NEAR(w.boxes[k]->worldTransform.vTran.y, 0.5f + static_cast<float>(k), 0.005f) << "box " << k;
        EXPECT_GT(VnTestUpright(*w.boxes[k]), 0.999f) << "box " << k;
    }
    EXPECT_LT(fFarthest, 0.01f) << "top box's farthest move from where it settled";
}

INSTANTIATE_TEST_SUITE_P(HeightsAndMaterials, AwakeColumns,
                         ::testing::Values(AwakeColumnCase{2, true}, AwakeColumnCase{3, true}, AwakeColumnCase{4, true},
                                           AwakeColumnCase{2, false}, AwakeColumnCase{3, false},
                                           AwakeColumnCase{4, false}),
                         [](const ::testing::TestParamInfo<AwakeColumnCase>& info) {
                             return std::to_string(info.param.boxes) +
                                    (info.param.bBulletMaterials ? "BulletMaterials" : "OwnMaterials");
                         });

namespace
{
// The awake platform, in the world.
VnSgRigidBodyNode& AwakePlatformOf(AwakeWorld& w)
{
    auto platform = VnTestAwakePlatform();
    w.manager.AddBody(platform.get());
    w.others.push_back(std::move(platform));
    return *w.others.back();
}
} // namespace

TEST(AwakePlatform, StillTowerDriftsLessThanACentimetre)
{
    AwakeWorld w;
    VnSgRigidBodyNode& platform = AwakePlatformOf(w);
    w.Column(4, 0.0f, 0.0f, true);
    w.Steps(60);
    const VnVector4 start = w.boxes.back()->worldTransform.vTran;
    w.Steps(3600);
    EXPECT_EQ(platform.worldTransform.vTran.y, -0.25f);
    EXPECT_NEAR(w.boxes.back()->worldTransform.vTran.y, 3.5f, 0.005f);
    EXPECT_LT(AwakeDistance(w.boxes.back()->worldTransform.vTran, start), 0.01f);
}

TEST(AwakePlatform, FiveBoxTowerStandsOnAPlatformSpeedingUp)
{
    // 0.55 m/s2 along x for 10 s: 5.5 m/s and 27.5 m at the end. Friction
    // 0.5 x 0.5 holds up to 2.45 m/s2, so every box keeps its place on the
    // one under it (within 2 cm).
    AwakeWorld w;
    VnSgRigidBodyNode& platform = AwakePlatformOf(w);
    w.Column(5, 0.0f, 0.0f, true);
    w.Steps(120);
    for (int s = 1; s <= 600; ++s) {
        platform.SetLinearVelocity(VnVector4(0.55f * kVnTestStackDt * static_cast<float>(s), 0.0f, 0.0f));
        w.manager.Step(kVnTestStackDt);
    }
    const float fPlatformX = platform.worldTransform.vTran.x;
    EXPECT_NEAR(fPlatformX, 27.5f, 0.1f);
    for (size_t k = 0; k < w.boxes.size(); ++k) {
        const VnVector4& p = w.boxes[k]->worldTransform.vTran;
        EXPECT_NEAR(p.y, 0.5f + static_cast<float>(k), 0.01f) << "box " << k;
        EXPECT_NEAR(p.x, fPlatformX, 0.02f) << "box " << k;
        EXPECT_GT(VnTestUpright(*w.boxes[k]), 0.999f) << "box " << k;
    }
}

TEST(AwakeSlope, BoxHeldByFrictionOnTwentyDegreesStays)
{
    // Friction 0.5 x 1.0 = 0.5 against tan 20 degrees = 0.364: it sticks.
    AwakeWorld w;
    const float fAngle = 20.0f * 3.14159265f / 180.0f;
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    auto slope = std::make_unique<VnSgRigidBodyNode>();
    slope->SetShape(new VnBoxShape(VnVector4(20, 0.5f, 20)));
    // Turned about z: its up axis (-s, c, 0), its top face through the origin.
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowX.Set(c, s, 0, 0);
    m.vRowY.Set(-s, c, 0, 0);
    m.vTran.Set(0.5f * s, -0.5f * c, 0, 1);
    slope->SetWorldTransform(m);
    slope->SetStatic(true);
    slope->shape->SetMaterial(0.0f, 1.0f, 1.0f);
    w.manager.AddStaticBody(slope.get());
    w.others.push_back(std::move(slope));
    auto box = VnTestUnitBox(VnMatrix44::MakeIdentity(), true);
    VnMatrix44 at = m;
    at.vTran.Set(-0.5f * s, 0.5f * c, 0, 1); // resting on the face
    box->SetWorldTransform(at);
    w.manager.AddBody(box.get());
    w.boxes.push_back(std::move(box));
    w.Steps(60);
    const VnVector4 start = w.boxes[0]->worldTransform.vTran;
    w.Steps(3600);
    EXPECT_EQ(w.boxes[0]->GetActivationState(), VN_ACTIVATION_ACTIVE);
    EXPECT_LT(AwakeDistance(w.boxes[0]->worldTransform.vTran, start), 0.001f);
}

namespace
{
struct DropCase
{
    bool bBulletMaterials;
    float fOffset; // of the dropped box's centre from the column's axis, along x
};

class DropOnColumn : public ::testing::TestWithParam<DropCase>
{};
} // namespace

TEST_P(DropOnColumn, ABoxWhoseCentreIsOverTheTopStaysOnIt)
{
    // A four-box column falls asleep; a fifth box let go 30 cm over its top,
    // its centre over the top face but off the axis, lands and rests on it.
    const DropCase& c = GetParam();
    VnPhysicsManager manager;
    VnSgRigidBodyNode ground;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    ASSERT_TRUE(VnTestSleepingColumn(manager, c.bBulletMaterials, ground, bodies));
    const VnVector4 top = bodies.back()->worldTransform.vTran;
    bodies.push_back(VnTestUnitBox(VnTestYawedAt(top.x + c.fOffset, top.y + 1.3f, top.z, 0.0f), c.bBulletMaterials));
    manager.AddBody(bodies.back().get());
    for (int s = 0; s < 1200 && !VnTestAllAsleep(bodies); ++s) manager.Step(kVnTestStackDt);
    VnTestExpectRestingOnColumn(bodies, top);
    manager.RemoveAllBodies();
}

INSTANTIATE_TEST_SUITE_P(Offsets, DropOnColumn,
                         ::testing::Values(DropCase{true, 0.3f}, DropCase{false, 0.3f}, DropCase{true, 0.45f}),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                             return std::string(info.param.bBulletMaterials ? "BulletMaterials" : "OwnMaterials") +
                                    (info.param.fOffset < 0.4f ? "30cm" : "45cm");
                         });
