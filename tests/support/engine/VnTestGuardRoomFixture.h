// A test fixture over the guard room: the room with the hero, the Metraman
// "Guard:0" and the Metramat "Sentry:0" found, and the hero put in play.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "tests/support/engine/VnTestGuardRoom.h"

class VnTestGuardRoomFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoom = std::make_unique<VnTestGuardRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
        m_pHero = m_pRoom->Hero();
        m_pGuard = m_pRoom->Guard();
        m_pSentry = m_pRoom->Sentry();
        ASSERT_TRUE(m_pHero && m_pGuard && m_pSentry);
    }
    // The hero as the player: human-controlled, in a stealth area (where the foes sense it).
    void HeroPlays(float x, float z, uint32_t uiStealthArea = 1)
    {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
        m_pHero->AI().SetStealthArea(uiStealthArea);
        VnTestGuardRoom::Place(m_pHero, x, z);
    }

    std::unique_ptr<VnTestGuardRoom> m_pRoom;
    VnSgActorNode* m_pHero = nullptr;
    Corvane_SgMetramanActorNode* m_pGuard = nullptr;
    Corvane_SgMetramatActorNode* m_pSentry = nullptr;
};
