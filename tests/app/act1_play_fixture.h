// What act 1's play-throughs share: the program started on act 1, held keys and a walk toward a place.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/lua.h"
#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "logic/navigation/VnNavMesh.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestLinkedData.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

using namespace vn_test_act;

constexpr uint32_t kPlayWidth = 640;
constexpr uint32_t kPlayHeight = 360;
constexpr double kPlaySeconds = 90.0;
constexpr int kSettleFrames = 5;

inline float Distance(const VnMatrix44& m, float x, float y, float z)
{
    const float dx = m.vTran.x - x, dy = m.vTran.y - y, dz = m.vTran.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// What the act does as it comes in: the key goes down (and stays down until the test lets it go).
inline std::function<bool(Halvix_Application&)> HoldingKey(SDL_Scancode key)
{
    return [key](Halvix_Application& app) {
        PressKey(app, SDL_KEYDOWN, key);
        return true;
    };
}

class ActOnePlay : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_play.m_bHomeReady); }

    // Runs the program from the data folder: the front-end walk until act 1 is
    // in, then inAct once; it returns false to stop the program, true to keep
    // it running while untilDone (checked each frame) is false.
    void Play(const std::string& dataFolder, const std::function<bool(Halvix_Application&)>& inAct,
              const std::function<bool(Halvix_Application&)>& untilDone)
    {
        // The front end's titles as last shown: the second tile of the main menu (episode 1's), the episode menu's
        // header and the load screen's two headers.
        m_play.m_onWalkFrame = [this](Halvix_Application&) {
            for (auto [pcObject, pText] : {std::pair{"MAIN_MENU\\OPTTITLE02", &m_frontEndTitles[0]},
                                           std::pair{"EPISODE_PROGRESS\\SCREENHEADER", &m_frontEndTitles[1]},
                                           std::pair{"LOADING\\HEADER02", &m_frontEndTitles[2]},
                                           std::pair{"LOADING\\HEADER01", &m_frontEndTitles[3]}})
                if (const CTextObject* pObject = ObjectManager::GetInstance().FindTextObject(TolvarHash(pcObject)))
                    if (pObject->GetText()) *pText = pObject->GetText();
        };
        m_play.m_bSteadyFrames = m_bSteadyFrames;
        m_play.Run(dataFolder, 1, inAct, untilDone);
    }

    VnTestActPlay m_play{kPlayWidth, kPlayHeight, kPlaySeconds};
    VnTestUserHome& m_home = m_play.m_home;
    VnTestWalkLog& m_log = m_play.m_log;
    std::string m_frontEndTitles[4];
    // The game's clock moves 1/30 s a frame rather than with the machine's time.
    bool m_bSteadyFrames = false;
    bool& m_bReachedAct = m_play.m_bReachedAct;
    bool& m_bDone = m_play.m_bDone;
    VnTestLinkedData data;
};
