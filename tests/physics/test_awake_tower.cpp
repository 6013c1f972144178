// A tall tower on a platform that speeds up: each face's friction carries
// the boxes above it along, so the change of speed has to reach the top box
// in the step it is made. Stepped for its whole time, one sub-step of 1/60 s
// after another.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestBoxStacks.h"

TEST(AwakeTower, TenBoxTowerStandsOnAPlatformSpeedingUp)
{
    // Ten unit boxes (no bounce, friction 0.5 x 0.5 = 0.25, no damping), each
    // 5 cm over its place at a small yaw, settle for 2 s; then the platform
    // speeds up at 0.55 m/s2 along x for 10 s: 5.5 m/s and 27.5 m at the
    // end. The bottom face carries ten boxes' 0.55 m/s2 on ten boxes' weight,
    // 0.056 of it, well within 0.25: no box slides off, each ends within
    // 4 cm of where it settled on the platform (the faces creep by a couple
    // of centimetres while the speed builds up), at its height and upright.
    VnPhysicsManager manager;
    manager.SetSleepDelay(0.0f);
    std::unique_ptr<VnSgRigidBodyNode> platform = VnTestAwakePlatform();
    manager.AddBody(platform.get());
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> boxes;
    const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f, 0.06f, -0.07f, 0.04f, -0.01f, 0.05f, -0.06f};
    for (int k = 0; k < 10; ++k) {
        auto box = std::make_unique<VnSgRigidBodyNode>();
        box->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        box->shape->SetMaterial(0.0f, 0.5f, 0.5f);
        box->linearDamping = box->angularDamping = 0.0f;
        box->SetWorldTransform(VnTestYawedAt(0, 0.55f + 1.05f * static_cast<float>(k), 0, yaws[k]));
        manager.AddBody(box.get());
        boxes.push_back(std::move(box));
    }
    for (int s = 0; s < 120; ++s) manager.Step(kVnTestStackDt);
    std::vector<float> settled;
    for (const auto& box : boxes) settled.push_back(box->worldTransform.vTran.x);
    for (int s = 1; s <= 600; ++s) {
        platform->SetLinearVelocity(VnVector4(0.55f * kVnTestStackDt * static_cast<float>(s), 0.0f, 0.0f));
        manager.Step(kVnTestStackDt);
    }
    const float fPlatformX = platform->worldTransform.vTran.x;
    EXPECT_NEAR(fPlatformX, 27.5f, 0.1f);
    for (size_t k = 0; k < boxes.size(); ++k) {
        const VnVector4& p = boxes[k]->worldTransform.vTran;
        EXPECT_NEAR(p.y, 0.5f + static_cast<float>(k), 0.01f) << "box " << k;
        EXPECT_NEAR(p.x - fPlatformX, settled[k], 0.04f) << "box " << k << " moved on the platform";
        EXPECT_GT(std::fabs(boxes[k]->worldTransform.vRowY.y), 0.999f) << "box " << k;
    }
    manager.RemoveAllBodies();
}
