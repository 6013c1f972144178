// The player's actor tells the light manager each frame where the player is: its entity and the centre of the
// entity's bounds in the world (set here to (1, 0, -4) to (3, 2, -2): the centre (2, 1, -3)). An actor the player
// does not control tells it nothing.
#include <gtest/gtest.h>

#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"

namespace
{
class ActorLightPlayer : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        // The room's own light manager when it has one, else one of the test's.
        if (!VnLightManager::GetInstance()) {
            m_pSaved = VnLightManager::ms_pInstance;
            m_own = new VnLightManager();
            VnLightManager::ms_pInstance = m_own.Get();
            m_bInstalled = true;
        }
        m_pLights = VnLightManager::GetInstance();
        ASSERT_NE(nullptr, m_pLights);
        m_pLights->SetPlayerPosition(nullptr, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        if (m_pLights) m_pLights->SetPlayerPosition(nullptr, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        m_pRoom.reset();
        if (m_bInstalled) VnLightManager::ms_pInstance = m_pSaved;
    }
    VnTNodeRef<VnLightManager> m_own;
    VnLightManager* m_pLights = nullptr;
    VnManagerBase* m_pSaved = nullptr;
    bool m_bInstalled = false;
};
} // namespace

TEST_F(ActorLightPlayer, ThePlayersActorHandsTheLightManagerItsEntityAndTheCentreOfItsBounds)
{
    m_pRoom->Frame();
    VnSgEntityNode* pEntity = m_pHero->GetEntity();
    ASSERT_NE(nullptr, pEntity);
    const VnVector4 none(0.0f, 0.0f, 0.0f, 0.0f);
    if (pEntity->GetBoundsArray().empty()) pEntity->AddBounds(none, none);
    pEntity->GetBoundsArray()[0].m_vWorldMin = VnVector4(1.0f, 0.0f, -4.0f, 0.0f);
    pEntity->GetBoundsArray()[0].m_vWorldMax = VnVector4(3.0f, 2.0f, -2.0f, 0.0f);
    // Waiting, not under the player's control: nothing handed over.
    m_pHero->SetBehaviour("wait");
    m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_WAIT, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(nullptr, m_pLights->GetPlayerEntity());
    m_pHero->SetBehaviour("pc");
    m_pRoom->Frame();
    ASSERT_EQ(BEHAVIOUR_HUMANCONTROL, m_pHero->m_BehaviourMachine.TopId());
    EXPECT_EQ(m_pHero->GetEntity(), m_pLights->GetPlayerEntity());
    EXPECT_EQ(2.0f, m_pLights->GetPlayerPosition().x);
    EXPECT_EQ(1.0f, m_pLights->GetPlayerPosition().y);
    EXPECT_EQ(-3.0f, m_pLights->GetPlayerPosition().z);
}
