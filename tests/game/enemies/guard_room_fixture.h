// What the guard room's tests share: the room's foes bound and placed, and the hero in it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "anim/VnSplineNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramanNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "game/enemies/VnMetraslaveNodes.h"
#include "tests/support/engine/VnTestGuardRoomFixture.h"

class GuardRoom : public VnTestGuardRoomFixture
{
protected:
    MetramanActorBehaviour_PATROL* Patrol()
    {
        return m_pGuard->m_BehaviourMachine.TopId() == BEHAVIOUR_PATROL
                   ? static_cast<MetramanActorBehaviour_PATROL*>(m_pGuard->m_BehaviourMachine.GetTop())
                   : nullptr;
    }
    // Frames of the room until the hero is dead, iMaxFrames at the most.
    void RunUntilTheHeroDies(int iMaxFrames)
    {
        for (int i = 0; i < iMaxFrames && m_pHero->m_BehaviourMachine.TopId() != BEHAVIOUR_DEAD; ++i) m_pRoom->Frame();
    }
};
