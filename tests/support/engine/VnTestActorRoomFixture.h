// A test fixture over a room the hero plays in (the actor room, or the guard
// room built on it): the room loaded with the hero's node file and the hero
// found. A fixture that needs more calls this SetUp first and stops on a fatal
// failure:
//
//   void SetUp() override
//   {
//       VnTestActorRoomFixture::SetUp();
//       if (HasFatalFailure()) return;
//       m_pRoom->Frame();
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/actors/VnActorNodes.h"
#include "tests/support/engine/VnTestActorRoom.h"

template <class Room>
class VnTestHeroRoomFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoom = std::make_unique<Room>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
        m_pHero = m_pRoom->Hero();
        ASSERT_NE(nullptr, m_pHero);
    }

    std::unique_ptr<Room> m_pRoom;
    VnSgActorNode* m_pHero = nullptr;
};

using VnTestActorRoomFixture = VnTestHeroRoomFixture<VnTestActorRoom>;
