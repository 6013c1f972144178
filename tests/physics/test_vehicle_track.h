// The vehicle tests' and benchmark's test track: a road-surfaced terrain of
// 2 m cells, flat around the origin, with a bank, a bump and a ramp, and a car
// with its wheels at the corners of a 2.49 m wheelbase.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleWheel.h"
#include "tests/physics/test_physics_util.h"

// Track heights: flat for |z| < 40 and x < 40; a bank rising 1 in 5 across
// 40 < x < 60; a 15 cm bump across 50 < z < 52; a ramp rising 1 in 10 over 60 < z < 80.
inline float VnTestTrackHeight(float x, float z)
{
    float h = 0.0f;
    if (x > 40.0f) h += (std::min(x, 60.0f) - 40.0f) * 0.2f;
    if (z > 50.0f && z < 52.0f) h += 0.15f;
    if (z > 60.0f) h += (std::min(z, 80.0f) - 60.0f) * 0.1f;
    return h;
}

struct VnTestTrack
{
    // Surface 16 is the road (flag 0x10000); the logic flags let every query see it.
    VnSurfaceWords words{16u << 4, 0x80};
    VnCollObject_Mesh* mesh = nullptr;
    VnNodeRef meshRef;
    std::unique_ptr<VnSgRigidBodyNode> ground;

    // iSide cells of 2 m from (x0, z0).
    void Build(VnPhysicsManager& manager, int iSide = 60, float x0 = -60.0f, float z0 = -60.0f, bool bFlat = false)
    {
        if (bFlat) {
            Build(manager, VnTestGridTerrain(iSide, 2.0f, x0, z0, [](float, float) { return 0.0f; }));
        } else {
            Build(manager, VnTestGridTerrain(iSide, 2.0f, x0, z0, VnTestTrackHeight));
        }
    }

    // The road over a terrain of the test's own, the static ground of the manager.
    void Build(VnPhysicsManager& manager, VnCollMeshData&& terrain)
    {
        mesh = new VnCollObject_Mesh();
        meshRef = mesh;
        mesh->SetData(std::move(terrain));
        mesh->InitSurfaces([this](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
            w = &words;
            return true;
        });
        ground = std::make_unique<VnSgRigidBodyNode>();
        ground->SetShape(new VnCollMeshShape(mesh));
        ground->SetWorldTransform(VnMatrix44::MakeIdentity());
        ground->SetStatic(true);
        manager.AddStaticBody(ground.get());
    }
};

// A set-up car of the body class T with a collision box (1.8 x 0.6 x 4 m, its
// bottom 0.2 m above the body's origin) and mounts at y 0, x +-0.8, z 1.18
// (front) and -1.31 (rear); not placed, not yet added.
template <class T = VehicleBody>
std::unique_ptr<T> VnTestMakeCarBody()
{
    auto car = std::make_unique<T>();
    car->Setup();
    car->BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
    car->m_apAxles[0]->SetMountPoints(VnVector4(-0.8f, 0, 1.18f), VnVector4(0.8f, 0, 1.18f));
    car->m_apAxles[1]->SetMountPoints(VnVector4(-0.8f, 0, -1.31f), VnVector4(0.8f, 0, -1.31f));
    car->ApplyGenericParams(car->m_Generic);
    return car;
}

// That car placed with its body origin at (x, y, z); not yet added.
inline std::unique_ptr<VehicleBody> VnTestMakeCar(float x, float y, float z)
{
    std::unique_ptr<VehicleBody> car = VnTestMakeCarBody();
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran.Set(x, y, z, 1.0f);
    car->SetWorldTransform(at);
    return car;
}
