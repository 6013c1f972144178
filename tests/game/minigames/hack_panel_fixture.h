// What the hack and panel games' tests share: the games set up on their screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/Halvix_MiniPanel.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

class HackGame : public HackStage
{
protected:
    // The slot of the glyph now on the track, or -1.
    int ActiveSlot()
    {
        for (int i = 0; i < Halvix_MiniHack::SLOT_COUNT; ++i)
            if (Hack().m_aStream[i].m_bActive) return i;
        return -1;
    }
};

class PanelGame : public MiniGameStage
{
protected:
    Halvix_MiniPanel& Panel() { return *m_mini.GameOf<Halvix_MiniPanel>(); }
    // The panel started with a code of that length, run with no input until the code has flashed and it takes
    // input (within eight steps). Started again, it still says it takes input until its new code is drawn.
    void StartTakingInput(int iLength)
    {
        Panel().SetSequenceLength(iLength);
        StartLoaded(&Panel());
        NoInput();
        for (int i = 0; i < 8 && (Panel().m_Code.empty() || Panel().m_uiPanelState != 1); ++i) Step();
        ASSERT_EQ(Panel().m_uiPanelState, 1);
    }
};
