// What the overlays' tests share: the overlay screens loaded over a small level.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"

class Overlays : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        VnGameScriptServices::Set(&m_scripts);
    }
    void TearDown() override
    {
        VnGameScriptServices::Remove(&m_scripts);
        VnTestScreens::TearDown();
    }
    // The script host as the overlays reach it: each call's node and function, in order.
    struct Scripts : VnGameScriptServices
    {
        bool CallScriptFunction(VnNodeBase* pNode, const char* pcFunction) override
        {
            m_calls.emplace_back(pNode, pcFunction);
            return true;
        }
        std::vector<std::pair<VnNodeBase*, std::string>> m_calls;
    };
    // The pause menu and the collections screen are not built: a test stands in for their being open.
    struct Manager : VnAdventureGame_OverlayManager
    {
        bool IsGameMenuOpen() const override { return m_bGameMenu; }
        bool m_bGameMenu = false;
    };
    struct StillMenu : VnAdventureGame_MenuBase
    {
        void UpdateInput() override {}
    };
    // Without the package every element counts as finished, so closes complete in the next frame.
    static void Press(float fCursorX, float fCursorY)
    {
        VnScreenInput input;
        input.m_bMousePresent = true;
        input.m_uiMousePressed = 32;
        input.m_uiMouseHeld = 32;
        input.m_fCursorX = fCursorX;
        input.m_fCursorY = fCursorY;
        VnAdventureGame_TolvarBase::SetInput(input);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    static void NoInput() { VnAdventureGame_TolvarBase::SetInput(VnScreenInput{}); }

    Scripts m_scripts;
    VnAdventureGameManager m_game;
    Manager m_manager;
    VnTNodeRef<VnSgNode> m_scriptNode{new VnSgNode()};
};
