// The script host with the game's actors, rules and foes registered after the
// script's own types, as the program registers them; the tests of the game's
// script methods and of the prototype scenes build on it.
#pragma once

#include "game/actors/VnGameActorsTypes.h"
#include "game/enemies/VnGameEnemiesTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "test_script_fixture.h"

namespace scripttest
{
class ScriptGameTest : public ScriptTest
{
protected:
    void RegisterExtraTypes() override
    {
        VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
        VnRegisterGameRulesTypes();
        VnRegisterGameEnemiesTypes(&VnAdventureGameManager::ms_pInstance);
    }
};
} // namespace scripttest
