// What the nano and assemble games' tests share: the games set up on their levels and mazes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "game/minigames/Halvix_MiniAssemble.h"
#include "game/minigames/Halvix_MiniNano.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

// Every section and wall of the maze's four rings open.
inline void OpenEveryRing(Halvix_MiniAssemble& game)
{
    for (int k = 0; k < 4; ++k) {
        const AssembleRing& ring = game.m_pRings[static_cast<size_t>(k)];
        for (int s = 0; s < ring.m_uiNumSections; ++s) game.SetSectionActive(k, s, 0);
        for (int w = 0; w < ring.m_uiNumWalls; ++w) game.SetWallActive(k, w, 0);
    }
}

class NanoGame : public MiniGameStage
{
protected:
    Halvix_MiniNano& Game() { return *m_mini.GameOf<Halvix_MiniNano>(); }
    // Presses a button with the pad: select it, then press.
    void Button(int iButton)
    {
        Pad(0, 0);
        Game().SetRequestedSelection(iButton);
        Step(0.6f);
        Pad(0, VN_SCREEN_BUTTON_SELECT);
        Step(0.0f);
        Pad(0, 0);
    }
};

class AssembleGame : public MiniGameStage
{
protected:
    Halvix_MiniAssemble& Game() { return *m_mini.GameOf<Halvix_MiniAssemble>(); }
    // Opens every section, takes down every wall and stops every pulse of the running maze.
    void ClearMaze()
    {
        OpenEveryRing(Game());
        for (int k = 0; k < 4; ++k) Game().m_pPulses[static_cast<size_t>(k)].m_bActive = 0;
    }
    // Takes what lies at the maze's centre (640, 360) and carries it, held, in ten even steps to the centre plus
    // (fDx, fDy).
    void CarryFromTheCentre(float fDx, float fDy)
    {
        for (int i = 0; i <= 10; ++i) {
            const float t = static_cast<float>(i) / 10.0f;
            Mouse(640.0f + fDx * t, 360.0f + fDy * t, false, true);
            Step();
        }
    }
    // Drags with the mouse along layout points (held), then lets go.
    void Drag(std::initializer_list<AssemblePoint> points)
    {
        for (const AssemblePoint& p : points) {
            Mouse(p.x, p.y, false, true);
            Step();
        }
        Mouse(points.end()[-1].x, points.end()[-1].y, false, false);
        Step();
    }
};
