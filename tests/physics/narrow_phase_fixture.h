// What the narrow phase's tests share: a collision world with shapes made and placed, and readers of
// the manifolds it keeps.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/VnCapsuleContacts.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnConvexSolvers.h"
#include "physics/VnRayProbe.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestMaths.h"

inline std::unique_ptr<VnSgRigidBodyNode> Body(VnCollisionShape* pShape, float x, float y, float z,
                                               bool bStatic = false)
{
    auto body = std::make_unique<VnSgRigidBodyNode>();
    body->SetShape(pShape);
    body->SetWorldTransform(VnTestTranslation(x, y, z));
    body->SetStatic(bStatic);
    return body;
}

inline VnBoxShape* Cube() { return new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)); }

// Puts the two bodies in the world and processes its overlaps once.
inline void Collide(CollisionQuery& rWorld, VnSgRigidBodyNode* pA, VnSgRigidBodyNode* pB)
{
    rWorld.AddObject(pA);
    rWorld.AddObject(pB);
    rWorld.ProcessOverlaps();
}

// Where the point lies on the body given, the manifold's A or B.
inline const VnVector4& On(const VnContactManifold& m, const VnContactPoint& p, const VnCollisionObject* pBody)
{
    return m.m_pObjectA == pBody ? p.worldA : p.worldB;
}

// The world's only manifold, which must hold uiPoints points.
::testing::AssertionResult OnlyManifold(CollisionQuery& rWorld, uint32_t uiPoints, VnContactManifold*& rpManifold)
{
    rpManifold = nullptr;
    if (rWorld.GetManifolds().GetCount() != 1u)
        return ::testing::AssertionFailure() << rWorld.GetManifolds().GetCount() << " manifolds, not 1";
    VnContactManifold& m = rWorld.GetManifolds().GetManifoldAt(0);
    if (m.GetNumPoints() != uiPoints)
        return ::testing::AssertionFailure() << m.GetNumPoints() << " points, not " << uiPoints;
    rpManifold = &m;
    return ::testing::AssertionSuccess();
}

// The two bodies put in the world, whose overlaps make its only manifold of uiPoints points.
::testing::AssertionResult CollideToOne(CollisionQuery& rWorld, VnSgRigidBodyNode* pA, VnSgRigidBodyNode* pB,
                                        uint32_t uiPoints, VnContactManifold*& rpManifold)
{
    Collide(rWorld, pA, pB);
    return OnlyManifold(rWorld, uiPoints, rpManifold);
}

// A mesh object of the data given (held by its own reference), every
// surface of it plain ground.
struct GroundMesh
{
    VnNodeRef ref;
    VnSurfaceWords words{0, 0x80};
    VnCollObject_Mesh* mesh;
    int iSetData; // 1 when the mesh took the data
    explicit GroundMesh(VnCollMeshData data) : mesh(VnTestMeshOf(std::move(data), words, ref)), iSetData(mesh ? 1 : 0)
    {}
};

// A 2 x 2 floor at y 0 split along its diagonal from (-1, -1) to (1, 1).
struct Floor : GroundMesh
{
    Floor() : GroundMesh(Data()) { EXPECT_EQ(iSetData, 1); }
    static VnCollMeshData Data()
    {
        VnCollMeshData d;
        d.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        VnCollMeshData::Triangle t0, t1;
        t0.faceNormal.Set(0, 1, 0);
        t1.faceNormal.Set(0, 1, 0);
        t0.vertices[0] = 0, t0.vertices[1] = 2, t0.vertices[2] = 1, t0.surfaceIndex = 0, t0.meshIndex = 0;
        t1.vertices[0] = 0, t1.vertices[1] = 3, t1.vertices[2] = 2, t1.surfaceIndex = 0, t1.meshIndex = 1;
        d.triangles = {t0, t1};
        VnCollTreeNode root, l0, l1;
        root.centre.Set(0, 0, 0);
        root.halfExtents.Set(1, 0, 1);
        root.firstChild = 1;
        root.secondChild = 2;
        l0 = root;
        l0.firstChild = l0.secondChild = -1;
        l0.triangle = 0;
        l1 = l0;
        l1.triangle = 1;
        d.treeNodes = {root, l0, l1};
        return d;
    }
};

// The capsule's frame with its core along the world axis given (0 x, 1 y, 2 z).
inline VnMatrix44 CoreAlong(int iAxis, float x, float y, float z)
{
    VnMatrix44 m = VnTestTranslation(x, y, z);
    if (iAxis == 0) {
        m.vRowX.Set(0, -1, 0);
        m.vRowY.Set(1, 0, 0);
        m.vRowZ.Set(0, 0, 1);
    } else if (iAxis == 2) {
        m.vRowX.Set(1, 0, 0);
        m.vRowY.Set(0, 0, 1);
        m.vRowZ.Set(0, -1, 0);
    }
    return m;
}

struct CapsuleContactCase
{
    const char* what;
    int iOther;    // 0 the unit cube, 1 a ball of radius 0.5, 2 a capsule along z, all at the origin
    int iAxis;     // the capsule's core axis
    float x, y, z; // the capsule's centre (radius 0.5, core 2 long)
    float fDepth;  // 0: no contact
    VnVector4 up;  // unit normal from the other shape towards the capsule
    VnVector4 on;  // the deepest point of the capsule (first point)
    uint32_t uiPoints;
    float fSpanY = 0.0f; // the point may lie this far up or down of the one given
};
