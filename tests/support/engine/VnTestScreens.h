// A test of screens that starts from the screens' clean slate and leaves one behind: the mouse mode, the open
// pop-ups, the last input and cursor, the quit request and the global sounds are shared by every screen, so one
// test's last frame would otherwise be the next one's first. A fixture with more to set up calls these first
// and last.
#pragma once

#include <gtest/gtest.h>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "tests/support/engine/VnTestCleanScreens.h"

class VnTestScreens : public ::testing::Test
{
protected:
    void SetUp() override { VnAdventureGame_TolvarBase::ResetShared(); }
    void TearDown() override { VnAdventureGame_TolvarBase::ResetShared(); }
};
