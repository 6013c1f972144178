// What the profile screen's tests share: the front end at the profile page, with profiles made as asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvarTool/Siff/ObjectManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestPadIdle.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestProfileScreen.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tests/support/host/VnTestTempFolder.h"

using vnprofilescreen::ProfileScreen;
using vnprofilescreen::TestProfileScreen;

// Usages of the keys the tests press.
constexpr uint32_t kA = 4, kB = 5, kT = 23, kO = 18, kM = 16, kMinus = 45, kEnter = 40, kBackspace = 42, kEscape = 41,
                   kLeftShift = 225, kCapsLock = 57, kN = 17;

constexpr uint32_t kRight = 79, kLeft = 80, kDown = 81, kUp = 82;
