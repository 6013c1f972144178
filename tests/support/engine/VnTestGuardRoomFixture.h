// A test fixture over the guard room: the room with the hero, the Metraman
// "Guard:0" and the Metramat "Sentry:0" found, and the hero put in play.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestGuardRoom.h"

class VnTestGuardRoomFixture : public VnTestHeroRoomFixture<VnTestGuardRoom>
{
protected:
    void SetUp() override
    {
        VnTestHeroRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pGuard = m_pRoom->Guard();
        m_pSentry = m_pRoom->Sentry();
        ASSERT_TRUE(m_pGuard && m_pSentry);
    }
    // The hero as the player: human-controlled, in a stealth area (where the foes sense it).
    void HeroPlays(float x, float z, uint32_t uiStealthArea = 1)
    {
        m_pHero->m_BehaviourMachine.Switch(BEHAVIOUR_HUMANCONTROL, ACTOR_SWITCH_REPLACE);
        m_pHero->AI().SetStealthArea(uiStealthArea);
        VnTestGuardRoom::Place(m_pHero, x, z);
    }

    Corvane_SgMetramanActorNode* m_pGuard = nullptr;
    Corvane_SgMetramatActorNode* m_pSentry = nullptr;
};
