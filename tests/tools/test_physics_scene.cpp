// The physics scene of Data/: its description builds a file the engine loads
// (the floor's level collision and the crate and ball definitions), and crates
// and balls dropped onto the floor come to rest where worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/scene/VnSgTransformNode.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnDefCollisionNode.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "physics/VnSgBodyInstanceNode.h"
#include "platform/VnPlatformTypes.h"
#include "platform/files/VnDefFileNode.h"
#include "tests/support/engine/VnTestDataRootFixture.h"
#include "tests/support/engine/VnTestPhysicsDrops.h"
#include "tests/tools/test_scene_build.h"

namespace
{
class PhysicsScene : public VnTestDataRootFixture
{
protected:
    void SetUp() override
    {
        StartDataRoot("vn_physics_scene", {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterPhysicsTypes});
    }

    // The scene's description, written as the build writes it, then loaded.
    VnDefFileNode* LoadScene()
    {
        std::vector<uint8_t> bytes;
        EXPECT_NO_FATAL_FAILURE(VnTestBuildDataScene("PhysicsScene.vpc.xml", bytes));
        Write("PhysicsScene.vpc", bytes);
        EXPECT_EQ(m_pFiles->LoadFile(m_file, "PhysicsScene.vpc", 0, nullptr, nullptr, nullptr), 1);
        return dynamic_cast<VnDefFileNode*>(m_file.Get());
    }

    VnNodeRef m_file;
};

} // namespace

TEST_F(PhysicsScene, CratesAndBallsDroppedOnTheFloorRestWhereWorkedOutByHand)
{
    VnDefFileNode* pFile = LoadScene();
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(pFile->GetDefinitions().size(), 6u);
    auto def = [&](size_t i) { return dynamic_cast<VnDefCollisionNode*>(pFile->GetDefinitions()[i].Get()); };
    for (size_t i = 0; i < 6; ++i) ASSERT_NE(def(i), nullptr) << i;
    VnDefCollisionNode* pFloor = def(1);
    VnDefCollisionNode* pCrate = def(3);
    VnDefCollisionNode* pBall = def(5);
    EXPECT_STREQ(pFloor->GetName(), "PhysicsScene_Floor");
    EXPECT_STREQ(pCrate->GetName(), "PhysicsScene_Crate");
    EXPECT_STREQ(pBall->GetName(), "PhysicsScene_Ball");
    // The floor's record: surface 1 in bits 4-11, walkable.
    EXPECT_EQ(def(0)->words.m_uiMaterial, 1u << 4);
    EXPECT_EQ(def(0)->words.m_uiLogicFlags, 0x80u);
    auto* pFloorMesh = dynamic_cast<VnCollObject_Mesh*>(pFloor->GetResource());
    ASSERT_NE(pFloorMesh, nullptr);
    ASSERT_EQ(pFloorMesh->GetTriangleCount(), 2u);
    EXPECT_EQ(pFloorMesh->GetTriangle(0).GetLogicFlags(), 0x80u);

    VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    VnTNodeRef<VnSgNode> level(new VnSgTransformNode());
    VnTNodeRef<VnSgNode> floorInstance;
    ASSERT_EQ(pFloor->CreateInstance(floorInstance, 0, "Floor", level.Get(), 0), 1);

    pCrate->SetShapeKind(VN_SHAPE_BOX);
    pCrate->dynamic = 1;
    pBall->SetShapeKind(VN_SHAPE_SPHERE);
    pBall->dynamic = 1;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    for (const VnTestPhysicsDrop& drop : kVnTestPhysicsDrops) {
        auto body = std::make_unique<VnSgRigidBodyNode>();
        (drop.m_bBall ? pBall : pCrate)->BuildBody(body.get());
        ASSERT_FALSE(body->IsStatic());
        body->SetWorldTransform(VnTestPhysicsDropMatrix(drop));
        pManager->AddBody(body.get());
        bodies.push_back(std::move(body));
    }
    // Ten seconds of sixtieths.
    for (int i = 0; i < 600; ++i) pManager->Step(1.0f / 60.0f);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const VnSgRigidBodyNode& body = *bodies[i];
        const VnTestPhysicsDrop& drop = kVnTestPhysicsDrops[i];
        EXPECT_NEAR(body.position.y, drop.m_fRestY, drop.m_fTolerance) << i;
        EXPECT_NEAR(body.position.x, drop.m_fX, drop.m_fTolerance) << i;
        EXPECT_NEAR(body.position.z, drop.m_fZ, drop.m_fTolerance) << i;
        // The stack too: a contact filled again where it was wakes nobody.
        EXPECT_EQ(body.GetActivationState(), VN_ACTIVATION_SLEEPING) << i;
    }
    // The crates landed flat: their up axis still points up.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(bodies[i]->worldTransform.At(1, 1), 1.0f, 1e-4f) << i;
    for (auto& body : bodies) pManager->RemoveBody(body.get());
    floorInstance->Cleanup();
}
