// What the camera controller's tests share: a controller on its own with its target, and walls of a
// collision world for its collision test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestScreenTexts.h"

inline void ExpectPoint(const VnVector4& v, float x, float y, float z, const char* pc)
{
    EXPECT_NEAR(x, v.x, 1e-4f) << pc;
    EXPECT_NEAR(y, v.y, 1e-4f) << pc;
    EXPECT_NEAR(z, v.z, 1e-4f) << pc;
}

struct Rig
{
    Rig()
    {
        camera->SetTargetDistance(3.0f, true);
        camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
        camera->SetFlags(VnSgAdventureGame_CameraController::DISABLE_PHYSICS_COLLISION, true);
    }
    VnTNodeRef<VnSgAdventureGame_CameraController> camera{new VnSgAdventureGame_CameraController()};
    VnTNodeRef<VnSgTransformNode> actor{new VnSgTransformNode()};
};

// The camera's surface: what the acts' walls carry (walkers' wall 0x100 and the camera's 0x1000).
constexpr uint32_t kCameraWall = 0x1100;
constexpr uint32_t kWalkersWallOnly = 0x100;

// A collision world of upright walls (quads of two triangles, facing the origin's side) and a controller whose
// ray probe casts in it, collision on; it looks at the origin from (0, 0, -3).
struct CameraControllerWalls : ::testing::Test
{
    VnPhysicsManager manager;
    VnManagerBase* pSavedInstance = nullptr;
    VnTestNavMesh walls;
    VnSgRigidBodyNode body;
    VnTNodeRef<VnSgAdventureGame_CameraController> camera{new VnSgAdventureGame_CameraController()};
    VnTNodeRef<VnSgTransformNode> actor{new VnSgTransformNode()};

    void SetUp() override
    {
        pSavedInstance = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &manager;
        camera->SetTargetDistance(3.0f, true);
        camera->SetLookAtTarget(VnVector4(0.0f, 0.0f, 0.0f, 0.0f), true);
        camera->SetPositionTarget(VnVector4(0.0f, 0.0f, -3.0f, 0.0f), true);
    }
    void TearDown() override
    {
        camera.Release();
        manager.RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = pSavedInstance;
    }
    // A quad a, b, c, d of surface s, as two triangles wound so that the front faces the rays cast at it.
    void Quad(const VnVector4& a, const VnVector4& b, const VnVector4& c, const VnVector4& d, int32_t s)
    {
        const uint32_t n = static_cast<uint32_t>(walls.vertices.size());
        walls.vertices.insert(walls.vertices.end(), {a, b, c, d});
        walls.triangles.push_back({{n, n + 1, n + 2}, s});
        walls.triangles.push_back({{n, n + 2, n + 3}, s});
    }
    // The wall across the view at z -2 (x and y -5..5, facing +z) with the logic flags given.
    void BackWall(uint32_t uiFlags)
    {
        walls.surfaces.push_back({0, uiFlags});
        Quad(VnVector4(-5, -5, -2, 0), VnVector4(5, -5, -2, 0), VnVector4(5, 5, -2, 0), VnVector4(-5, 5, -2, 0),
             static_cast<int32_t>(walls.surfaces.size()) - 1);
    }
    // A wall along the view at x -0.2 (z -5..-1, y -5..5, facing +x), the camera's surface.
    void SideWall()
    {
        walls.surfaces.push_back({0, kCameraWall});
        Quad(VnVector4(-0.2f, -5, -5, 0), VnVector4(-0.2f, 5, -5, 0), VnVector4(-0.2f, 5, -1, 0),
             VnVector4(-0.2f, -5, -1, 0), static_cast<int32_t>(walls.surfaces.size()) - 1);
    }
    // The walls go into the world and the controller gets its probe there.
    void Build()
    {
        ASSERT_NE(walls.Build("Walls"), nullptr);
        body.SetShape(new VnCollMeshShape(walls.mesh));
        body.SetWorldTransform(VnMatrix44::MakeIdentity());
        body.SetStatic(true);
        manager.AddStaticBody(&body);
        camera->m_pProbe = new VnRayProbe();
        camera->m_pProbe->SetWorld(manager.GetCollisionWorld(), 1);
    }
};
