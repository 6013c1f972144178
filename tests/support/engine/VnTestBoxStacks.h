// Unit boxes and the four-box column that the stacking tests build: a box placed turned about the vertical,
// with Bullet's materials or the shapes' own, and a column on a wide ground stepped until it sleeps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"

inline constexpr float kVnTestStackDt = 1.0f / 60.0f;

// A place at (x, y, z), turned by fYaw about the vertical.
inline VnMatrix44 VnTestYawedAt(float x, float y, float z, float fYaw)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    const float c = std::cos(fYaw), s = std::sin(fYaw);
    m.vRowX.Set(c, 0, -s, 0);
    m.vRowZ.Set(s, 0, c, 0);
    m.vTran.Set(x, y, z, 1.0f);
    return m;
}

// A unit box let go at that place; with Bullet's materials no bounce, friction 0.5 and no damping, else the
// shapes' own (restitution 0.5, friction 0.5, turning damped by 0.5).
inline std::unique_ptr<VnSgRigidBodyNode> VnTestUnitBox(const VnMatrix44& at, bool bBulletMaterials)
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

// How nearly the box stands on a face: 1 upright.
inline float VnTestUpright(const VnSgRigidBodyNode& box) { return std::fabs(box.worldTransform.vRowY.y); }

inline bool VnTestAllAsleep(const std::vector<std::unique_ptr<VnSgRigidBodyNode>>& bodies)
{
    for (const auto& body : bodies)
        if (body->GetActivationState() != VN_ACTIVATION_SLEEPING) return false;
    return true;
}

// A static ground 40 m square with its top at 0, and on it a column of four unit boxes, each let go 5 cm over its
// resting place and turned by a small yaw, stepped until all four sleep (600 steps at most): whether they do.
inline bool VnTestSleepingColumn(VnPhysicsManager& manager, bool bBulletMaterials, VnSgRigidBodyNode& ground,
                                 std::vector<std::unique_ptr<VnSgRigidBodyNode>>& boxes)
{
    ground.SetShape(new VnBoxShape(VnVector4(20, 0.5f, 20)));
    ground.SetWorldTransform(VnTestYawedAt(0, -0.5f, 0, 0));
    ground.SetStatic(true);
    if (bBulletMaterials) ground.shape->SetMaterial(0.0f, 0.5f, 0.5f);
    manager.AddStaticBody(&ground);
    const float yaws[] = {0.03f, -0.05f, 0.08f, -0.02f};
    for (int k = 0; k < 4; ++k) {
        boxes.push_back(
            VnTestUnitBox(VnTestYawedAt(0, 0.55f + 1.05f * static_cast<float>(k), 0, yaws[k]), bBulletMaterials));
        manager.AddBody(boxes.back().get());
    }
    for (int s = 0; s < 600 && !VnTestAllAsleep(boxes); ++s) manager.Step(kVnTestStackDt);
    return VnTestAllAsleep(boxes);
}

// A platform 6 m square and 0.5 m thick, its top at y 0, that forces and impulses do not move (inverse mass and
// inertia 0, no gravity) and that never sleeps: a test drives it by its velocity.
inline std::unique_ptr<VnSgRigidBodyNode> VnTestAwakePlatform()
{
    auto platform = std::make_unique<VnSgRigidBodyNode>();
    platform->SetShape(new VnBoxShape(VnVector4(3.0f, 0.25f, 3.0f)));
    platform->SetWorldTransform(VnTestYawedAt(0, -0.25f, 0, 0));
    platform->shape->SetMaterial(0.0f, 0.5f, 0.5f);
    platform->SetMass(0.0f);
    for (VnVector4* pRow : {&platform->localInverseInertia.vRowX, &platform->localInverseInertia.vRowY,
                            &platform->localInverseInertia.vRowZ, &platform->localInverseInertia.vTran})
        pRow->Set(0, 0, 0, 0);
    platform->SetWorldTransform(platform->worldTransform);
    platform->motionFlags &= ~VN_MOTION_GRAVITY;
    platform->SetActivationState(VN_ACTIVATION_NEVER_SLEEPS);
    return platform;
}

// The box let go last came to rest on the four-box column whose top box stood at `top`: its centre 4.5 m up and
// within 0.5 m of the column's axis, upright, and the column's boxes still at their heights.
inline void VnTestExpectRestingOnColumn(const std::vector<std::unique_ptr<VnSgRigidBodyNode>>& bodies,
                                        const VnVector4& top)
{
    const VnVector4& p = bodies.back()->worldTransform.vTran;
    EXPECT_NEAR(p.y, 4.5f, 0.01f) << "the dropped box is not on the column";
    EXPECT_LT(std::fabs(p.x - top.x), 0.5f);
    EXPECT_GT(VnTestUpright(*bodies.back()), 0.999f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(bodies[k]->worldTransform.vTran.y, 0.5f + static_cast<float>(k), 0.01f);
}
