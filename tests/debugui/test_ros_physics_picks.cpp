// The overlay's physics ray in a collision world: the nearest hit from
// above only, the hit triangle's corners placed in the world, the hit body's
// attached node, and the category mask.
#include <gtest/gtest.h>

#include <memory>

#include "core/scene/VnSgTransformNode.h"
#include "debugui/VnROSPhysicsPicks.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "tests/physics/test_physics_util.h"

TEST(OverlayPhysics, TheRayFindsTheTriangleItsCornersAndTheBodysNode)
{
    // A floor triangle (0,0,0) (0,0,2) (2,0,0) placed at x + 10, and a unit box at the origin.
    CollisionQuery world;
    const VnSurfaceWords words{0, 0x80};
    VnNodeRef ref;
    VnCollObject_Mesh* mesh = VnTestMeshOf(VnTestFloorTriangle(2.0f), words, ref);
    ASSERT_NE(mesh, nullptr);
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran.Set(10, 0, 0, 1);
    auto ground = std::make_unique<VnSgRigidBodyNode>();
    ground->SetShape(new VnCollMeshShape(mesh));
    ground->SetWorldTransform(at);
    ground->SetStatic(true);
    VnTNodeRef<VnSgTransformNode> node(new VnSgTransformNode());
    ground->SetAttachedNode(node.Get());
    auto box = std::make_unique<VnSgRigidBodyNode>();
    box->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    box->SetWorldTransform(VnMatrix44::MakeIdentity());
    world.AddObject(ground.get());
    world.AddObject(box.get());

    VnROSRayResult out;
    ASSERT_TRUE(VnROSCastWorldRay(world, VnVector4(10.5f, 5, 0.5f, 0), VnVector4(0, -10, 0, 0), 1, out));
    EXPECT_NEAR(out.m_Point.x, 10.5f, 1e-5f);
    EXPECT_NEAR(out.m_Point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(out.m_Point.z, 0.5f, 1e-5f);
    ASSERT_TRUE(out.m_bTriangle);
    EXPECT_NEAR(out.m_Corners[0].x, 10.0f, 1e-5f);
    EXPECT_NEAR(out.m_Corners[1].z, 2.0f, 1e-5f);
    EXPECT_NEAR(out.m_Corners[1].x, 10.0f, 1e-5f);
    EXPECT_NEAR(out.m_Corners[2].x, 12.0f, 1e-5f);
    EXPECT_EQ(out.m_pNode, node.Get());
    // From below the floor is not hit (one-sided).
    EXPECT_FALSE(VnROSCastWorldRay(world, VnVector4(10.5f, -5, 0.5f, 0), VnVector4(0, 10, 0, 0), 1, out));
    // The box: its top, no triangle, no node.
    VnROSRayResult onBox;
    ASSERT_TRUE(VnROSCastWorldRay(world, VnVector4(0, 5, 0, 0), VnVector4(0, -10, 0, 0), 1, onBox));
    EXPECT_NEAR(onBox.m_Point.y, 0.5f, 1e-5f);
    EXPECT_FALSE(onBox.m_bTriangle);
    EXPECT_EQ(onBox.m_pNode, nullptr);
    // A category no body is in: nothing.
    EXPECT_FALSE(VnROSCastWorldRay(world, VnVector4(0, 5, 0, 0), VnVector4(0, -10, 0, 0), 2, onBox));
    world.RemoveObject(ground.get());
    world.RemoveObject(box.get());
}
