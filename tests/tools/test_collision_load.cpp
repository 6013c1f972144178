// A node file from the collision writer loaded by the engine: the surface
// records and the mesh become collision definitions, the mesh's triangles find
// their records, and instancing the mesh's definition makes its body.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnDefCollisionNode.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "physics/VnSgBodyInstanceNode.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestDataRootFixture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnCollisionWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
// Takes one collision mesh along the whole path: OBJ text is parsed, written as a node file into
// the test's data root, loaded through the file manager, then instanced as a body and probed with
// a ray. Each stage works on the previous one's result, so the ASSERT checks stop the test before
// a later step uses a null pointer or an unread mesh.
class CollisionLoad : public VnTestDataRootFixture
{
protected:
    void SetUp() override
    {
        // The test needs both the platform's file node and the physics definitions inside it, so
        // their types are registered along with the core ones before any load.
        StartDataRoot("vn_collision", {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterPhysicsTypes});
    }
};
} // namespace

TEST_F(CollisionLoad, WrittenCollisionFilesLoadWithTheirSurfaces)
{
    // Two triangles split a 4 by 4 square at y 0 along x + z = 4: Road covers the corner at the
    // origin, Wall the opposite one.
    const char* obj = "mtllib g.mtl\nv 0 0 0\nv 0 0 4\nv 4 0 0\nv 4 0 4\nusemtl Road\nf 1 3 2\nusemtl Wall\nf 3 4 2\n";
    VnCollisionWriterMesh mesh;
    std::string error;
    ASSERT_TRUE(VnCollisionWriter::ReadObjText(obj, "newmtl Road\nnewmtl Wall\n", mesh, error)) << error;
    VnVpcWriter writer;
    // Every material the faces use needs an entry here, or the call fails.
    ASSERT_TRUE(
        VnCollisionWriter::AddCollisionMesh(writer, "Ground", mesh, {{"Road", 16, 0x80}, {"Wall", 18, 0x100}}, error))
        << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    Write("ground.vpc", bytes);

    VnNodeRef ref;
    ASSERT_EQ(m_pFiles->LoadFile(ref, "ground.vpc", 0, nullptr, nullptr, nullptr), 1);
    auto* pFile = dynamic_cast<VnDefFileNode*>(ref.Get());
    ASSERT_NE(pFile, nullptr);
    // The surface records come first in material order, Road then Wall, and the mesh is last, at
    // index 2.
    ASSERT_EQ(pFile->GetDefinitions().size(), 3u);
    auto* pRoad = dynamic_cast<VnDefCollisionNode*>(pFile->GetDefinitions()[0].Get());
    auto* pGround = dynamic_cast<VnDefCollisionNode*>(pFile->GetDefinitions()[2].Get());
    ASSERT_NE(pRoad, nullptr);
    ASSERT_NE(pGround, nullptr);
    // The surface number starts at bit 4 of the material word, so 16 is stored as 0x100.
    EXPECT_EQ(pRoad->words.m_uiMaterial, 16u << 4);
    EXPECT_EQ(pRoad->words.m_uiLogicFlags, 0x80u);
    auto* pMesh = dynamic_cast<VnCollObject_Mesh*>(pGround->GetResource());
    ASSERT_NE(pMesh, nullptr);
    ASSERT_EQ(pMesh->GetTriangleCount(), 2u);
    EXPECT_EQ(pMesh->GetTriangle(0).GetLogicFlags(), 0x80u);
    EXPECT_EQ(VnSurfaceFlagOf(pMesh->GetTriangle(1).GetMaterialWord()), static_cast<uint32_t>(e_SURFACE_WALL));

    // Instanced under a parent, the definition makes a static mesh body in the manager.
    VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnTNodeRef<VnSgNode> parent(new VnSgTransformNode());
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pGround->CreateInstance(instance, 0, "GroundInstance", parent.Get(), 0), 1);
    auto* pCarrier = dynamic_cast<VnSgBodyInstanceNode*>(instance.Get());
    ASSERT_NE(pCarrier, nullptr);
    ASSERT_EQ(pCarrier->GetBodyCount(), 1u);
    VnSgBodyNode* pBody = pCarrier->GetBody(0);
    EXPECT_TRUE(pBody->IsStatic());
    EXPECT_EQ(pBody->shape->GetShapeKind(), VN_SHAPE_MESH);
    EXPECT_FLOAT_EQ(pBody->shape->restitution, 0.1f);
    EXPECT_FLOAT_EQ(pBody->mass, 10.0f);
    EXPECT_EQ(pManager->GetBodies().size(), 1u);
    EXPECT_EQ(pManager->FindBodyInstanceNode(VnString("GroundInstance"), true), pCarrier);
    EXPECT_EQ(pManager->FindBodyInstanceNode(VnString("Nothing"), true), nullptr);
    VnRayHit hit;
    // At x 1, z 1 the sum is 2, below 4, so the ray meets the Road triangle, whose logic flags are
    // the 0x80 passed below.
    const VnVector4 from(1, 5, 1), down(0, -10, 0);
    ASSERT_EQ(pManager->GetCollisionWorld()->RayCast(&hit, &from, &down, 0xFFFFFFFF, 0x80, 0), 1);
    EXPECT_EQ(hit.m_pObject, pBody);
    // Cleanup empties the manager's body list although the instance reference is still held.
    pCarrier->Cleanup();
    EXPECT_TRUE(pManager->GetBodies().empty());

    // A sphere definition made from the same mesh: radius |(2, 0, 2)|, offset to the bounds' centre.
    pGround->SetShapeKind(VN_SHAPE_SPHERE);
    pGround->dynamic = 1;
    // Both damping values lie outside 0 to 1 on purpose: the built body gets -1 as 0 and 2 as 1.
    pGround->linearDamping = -1.0f;
    pGround->angularDamping = 2.0f;
    VnSgRigidBodyNode ball;
    pGround->BuildBody(&ball);
    // The sphere's centre is not the body's origin, so it sits as a child of a compound that
    // carries the offset.
    ASSERT_EQ(ball.shape->GetShapeKind(), VN_SHAPE_COMPOUND);
    const auto* pCompound = static_cast<const VnCompoundShape*>(ball.shape);
    // The bounds run 0 to 4 in x and z and are flat in y, giving half extents (2, 0, 2) and a
    // radius of sqrt(8).
    EXPECT_NEAR(static_cast<const VnSphereShape*>(pCompound->GetChild(0).m_pShape)->radius, 2.8284271f, 1e-5f);
    EXPECT_FLOAT_EQ(pCompound->GetChild(0).m_Local.vTran.x, 2.0f);
    EXPECT_FALSE(ball.IsStatic());
    EXPECT_EQ(ball.linearDamping, 0.0f);
    EXPECT_EQ(ball.angularDamping, 1.0f);
}
