// Unit boxes and the four-box column that the stacking tests build: a box placed turned about the vertical,
// with Bullet's materials or the shapes' own, and a column on a wide ground stepped until it sleeps.
#pragma once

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
