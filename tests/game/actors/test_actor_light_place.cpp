// The player's actor hands the light manager its entity and the centre of the
// entity's bounds each frame; another actor does not, and an actor leaving the
// scene takes its entity back.
#include <gtest/gtest.h>

#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"

namespace
{
class ActorLightPlace : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp(); // registers the types first
        m_lights = new VnLightManager();
        m_pSaved = VnLightManager::ms_pInstance;
        VnLightManager::ms_pInstance = m_lights.Get();
    }
    void TearDown() override
    {
        m_pRoom.reset();
        VnLightManager::ms_pInstance = m_pSaved;
    }
    VnTNodeRef<VnLightManager> m_lights;
    VnManagerBase* m_pSaved = nullptr;
};

TEST_F(ActorLightPlace, ThePlayersEntityAndItsBoundsCentreGoToTheLightManager)
{
    VnSgEntityNode* pEntity = m_pHero->GetEntity();
    ASSERT_NE(nullptr, pEntity);
    VnEntityBounds& bounds = pEntity->GetBoundsArray()[0];
    bounds.m_vWorldMin = VnVector4(1.0f, 0.0f, 2.0f, 0.0f);
    bounds.m_vWorldMax = VnVector4(3.0f, 1.8f, 5.0f, 0.0f);

    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pHero->ApplySlowForWalls();
    EXPECT_EQ(nullptr, m_lights->GetDesignatedEntity()); // not under the player's control

    m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
    m_pHero->ApplySlowForWalls();
    EXPECT_EQ(pEntity, m_lights->GetDesignatedEntity());
    const VnVector4& centre = m_lights->GetDesignatedPoint();
    EXPECT_FLOAT_EQ(2.0f, centre.x);
    EXPECT_FLOAT_EQ(0.9f, centre.y);
    EXPECT_FLOAT_EQ(3.5f, centre.z);
    EXPECT_FLOAT_EQ(0.0f, centre.w);

    m_pHero->Cleanup();
    EXPECT_EQ(nullptr, m_lights->GetDesignatedEntity());
}
} // namespace
