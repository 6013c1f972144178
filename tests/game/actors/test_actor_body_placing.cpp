// The actor's collision body follows the actor when game code places it
// (PlaceAt, Teleport, SetEntityPosition) and leaves the physics world when the
// actor leaves the scene.
#include <gtest/gtest.h>

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"

namespace
{
class ActorBodyPlacing : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        m_pSaved = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &m_manager;
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pRoom->Frame();
        m_pRoom->Frame();
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_pBody);
    }
    void TearDown() override
    {
        m_pRoom.reset();
        VnPhysicsManager::ms_pInstance = m_pSaved;
    }
    VnPhysicsManager m_manager;
    VnManagerBase* m_pSaved = nullptr;
};

// The body stands 1 m above the entity's origin (its offset) with its capsule's centre on top.
TEST_F(ActorBodyPlacing, PlacingTheActorCarriesTheBodyWithIt)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    const float fCentreY = physics.m_pBody->shape->localCentre.y;
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.SetTranslation(4.0f, 2.0f, -7.0f);
    ASSERT_NE(nullptr, m_pHero->PlaceAt(world));
    EXPECT_NEAR(4.0f, physics.m_pBody->position.x, 1e-5f);
    EXPECT_NEAR(3.0f + fCentreY, physics.m_pBody->position.y, 1e-5f);
    EXPECT_NEAR(-7.0f, physics.m_pBody->position.z, 1e-5f);
    EXPECT_NEAR(-7.0f, physics.m_pBody->worldTransform.vTran.z, 1e-5f);

    // SetEntityPosition puts the body at the actor as it stood, then moves the entity's local matrix only.
    physics.m_pBody->position.x = 50.0f;
    m_pHero->SetEntityPosition(VnVector4(9.0f, 0.0f, 9.0f, 0.0f));
    EXPECT_NEAR(4.0f, physics.m_pBody->position.x, 1e-5f);
    EXPECT_NEAR(9.0f, m_pHero->GetEntityTransform()->GetLocalMatrix()->vTran.x, 1e-5f);
}

TEST_F(ActorBodyPlacing, CleanupTakesTheBodyOutOfThePhysicsWorld)
{
    ASSERT_EQ(1u, m_manager.GetBodies().size());
    m_pHero->m_Physics.PhysicsCollision = 0;
    m_pHero->Cleanup();
    EXPECT_EQ(nullptr, m_pHero->m_Physics.m_pBody);
    EXPECT_EQ(0u, m_manager.GetBodies().size());
    EXPECT_EQ(1u, m_pHero->m_Physics.PhysicsCollision);
}
} // namespace
