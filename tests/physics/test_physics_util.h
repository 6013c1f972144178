// Meshes, and the floor and bodies of the bounce tests, that the physics tests share.
#pragma once

#include <utility>

#include "core/object/VnNodeRef.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestMaths.h"

// A collision mesh of the data held by ref, every triangle given the surface words (read again as bodies step,
// so they must outlive the mesh); null when the mesh refuses the data.
inline VnCollObject_Mesh* VnTestMeshOf(VnCollMeshData&& data, const VnSurfaceWords& words, VnNodeRef& ref)
{
    auto* pMesh = new VnCollObject_Mesh();
    ref = pMesh;
    if (pMesh->SetData(std::move(data)) != 1) return nullptr;
    pMesh->InitSurfaces([&words](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
        w = &words;
        return true;
    });
    return pMesh;
}

// One floor triangle at y 0 over (0, 0), (0, side) and (side, 0) in x and z,
// facing up, surface 0, in a one-node tree.
inline VnCollMeshData VnTestFloorTriangle(float fSide)
{
    VnCollMeshData d;
    d.vertices = {{0, 0, 0}, {0, 0, fSide}, {fSide, 0, 0}};
    VnCollMeshData::Triangle t;
    t.faceNormal.Set(0, 1, 0);
    t.vertices[0] = 0, t.vertices[1] = 1, t.vertices[2] = 2, t.surfaceIndex = 0;
    d.triangles = {t};
    VnCollTreeNode n;
    n.centre.Set(fSide / 2, 0, fSide / 2);
    n.halfExtents.Set(fSide / 2, 0, fSide / 2);
    n.triangle = 0;
    d.treeNodes = {n};
    return d;
}

// A terrain of iSide x iSide square cells of fCell metres from (x0, z0), two
// triangles a cell facing up, each vertex at the height height(x, z) gives,
// surface 0, with its box tree (the physics library's grid, as the vehicle track builds it).
template <typename Height>
VnCollMeshData VnTestGridTerrain(int iSide, float fCell, float x0, float z0, Height&& height)
{
    return VnBuildGridTerrain(iSide, fCell, x0, z0, std::forward<Height>(height));
}

// A static box floor 8 m square with its top at y 0 and restitution 1, so that a contact's restitution is the body's
// own, added to the manager.
inline void VnTestAddBounceFloor(VnPhysicsManager& manager, VnSgRigidBodyNode& floor)
{
    floor.SetShape(new VnBoxShape(VnVector4(4, 0.5f, 4)));
    floor.SetWorldTransform(VnTestTranslation(0, -0.5f, 0));
    floor.shape->SetMaterial(1.0f, 0.5f, 0.5f);
    floor.SetStatic(true);
    manager.AddStaticBody(&floor);
}

// A ball of radius 0.5 m or a unit box, of restitution e and friction 0.5.
inline void VnTestBallOrBox(VnSgRigidBodyNode& body, bool bBall, float fRestitution)
{
    body.SetShape(bBall ? static_cast<VnCollisionShape*>(new VnSphereShape(0.5f))
                        : new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    body.shape->SetMaterial(fRestitution, 0.5f, 0.5f);
}
