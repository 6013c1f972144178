// The mini-games' test stage: the game manager (pause requests, episode), the
// HUD and overlay managers (pop-ups, hide requests) and the mini-game manager,
// with the script callbacks recorded and the input set frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/scene/VnSgNode.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/minigames/VnMiniGameScriptServices.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "tests/support/engine/VnTestScreens.h"

class MiniGameStage : public VnTestScreens
{
protected:
    struct Calls : VnMiniGameScriptServices
    {
        void CallMiniGameCallback(VnNodeBase* pNode, const char* pcFunction) override
        {
            m_calls.push_back({pNode, pcFunction});
        }
        struct Call
        {
            VnNodeBase* pNode;
            std::string function;
        };
        std::vector<Call> m_calls;
    };
    // The pause menu and the collections screen stand in through this flag.
    struct Overlays : VnAdventureGame_OverlayManager
    {
        bool IsGameMenuOpen() const override { return m_bGameMenu; }
        bool m_bGameMenu = false;
    };

    void SetUp() override
    {
        VnTestScreens::SetUp();
        VnAdventureGame_MiniGameBase::SeedRandom(1);
        VnMiniGameScriptServices::Set(&m_calls);
        m_node = new VnSgNode();
    }
    void TearDown() override
    {
        VnMiniGameScriptServices::Remove(&m_calls);
        VnTestScreens::TearDown();
    }

    // Mouse at a layout point (1280 x 720), button pressed / held as given.
    static void Mouse(float fX, float fY, bool bPressed, bool bHeld)
    {
        VnScreenInput in;
        in.m_bMousePresent = true;
        in.m_fCursorX = fX / 1.28f;
        in.m_fCursorY = fY / 0.72f;
        in.m_uiMousePressed = bPressed ? uint32_t{VN_SCREEN_BUTTON_SELECT} : 0u;
        in.m_uiMouseHeld = (bPressed || bHeld) ? uint32_t{VN_SCREEN_BUTTON_SELECT} : 0u;
        VnAdventureGame_TolvarBase::SetInput(in);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    // A pad with these buttons held and pressed this frame.
    static void Pad(uint32_t uiHeld, uint32_t uiPressed)
    {
        VnScreenInput in;
        in.m_bPadPresent = true;
        in.m_uiPadHeld = uiHeld | uiPressed;
        in.m_uiPadPressed = uiPressed;
        VnAdventureGame_TolvarBase::SetInput(in);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    static void NoInput() { VnAdventureGame_TolvarBase::SetInput(VnScreenInput{}); }
    // The keyboard with one key held and one pressed this frame (USB HID codes, 0 for none), the mouse
    // present and resting at a layout point (by default (640, 100), over no game's control).
    static void Keys(uint32_t uiHeld, uint32_t uiPressed, float fX = 640.0f, float fY = 100.0f)
    {
        VnScreenInput in;
        in.m_bMousePresent = true;
        in.m_fCursorX = fX / 1.28f;
        in.m_fCursorY = fY / 0.72f;
        in.m_bKeyboardPresent = true;
        if (uiHeld) in.m_aucKeyHeld[uiHeld] = 1;
        if (uiPressed) in.m_aucKeyHeld[uiPressed] = in.m_aucKeyPressed[uiPressed] = 1;
        VnAdventureGame_TolvarBase::SetInput(in);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
    }
    static constexpr uint32_t kKeyRight = 79, kKeyDown = 81, kKeyUp = 82, kKeyEnter = 40, kKeySpace = 44;
    // The panel game's keys on the layout: three columns and three rows, keys 0..8 row by row.
    static constexpr float kPanelX[3] = {510.0f, 630.0f, 748.0f};
    static constexpr float kPanelY[3] = {264.0f, 376.0f, 490.0f};
    // Hover over the panel's key, then click it there.
    void PressPanelKey(int iKey)
    {
        Mouse(kPanelX[iKey % 3], kPanelY[iKey / 3], false, false);
        Step();
        Mouse(kPanelX[iKey % 3], kPanelY[iKey / 3], true, true);
        Step();
    }

    // Starts a game without its package and runs it into phase 2.
    void StartLoaded(VnAdventureGame_MiniGameBase* pGame)
    {
        m_mini.StartMiniGame(pGame);
        pGame->AssumeLoaded();
        Step();
        ASSERT_EQ(pGame->GetPhase(), MINIGAME_PHASE_RUNNING);
    }
    void Step(float fSeconds = 1.0f / 60.0f) { m_mini.UpdateFrame(fSeconds); }
    // The pad let go with the selection on iFrom until the game's wait has run out (a step of fWait seconds), then
    // the direction held; the step that reads it is the caller's.
    template <class Game>
    void PadFrom(Game& game, int iFrom, float fWait, uint32_t uiDirection)
    {
        Pad(0, 0);
        game.SetRequestedSelection(iFrom);
        Step(fWait);
        Pad(uiDirection, 0);
    }
    // A selection moved by the pad: from iFrom, once the game's wait has run out (a step of fWait seconds with the
    // pad let go), one press of the direction lands on iTo.
    struct PadMove
    {
        int iFrom;
        uint32_t uiDirection;
        int iTo;
    };
    template <class Game>
    void ExpectPadMoves(Game& game, float fWait, std::initializer_list<PadMove> moves)
    {
        for (const PadMove& c : moves) {
            PadFrom(game, c.iFrom, fWait, c.uiDirection);
            Step(0.0f);
            EXPECT_EQ(game.GetRequestedSelection(), c.iTo) << c.iFrom << " " << c.uiDirection;
        }
    }
    // Dismisses an open result or intro pop-up at once.
    void Dismiss() { m_overlays.GetOverlays().CloseGenericPopup(true); }
    int CallsTo(const char* pcFunction) const
    {
        int n = 0;
        for (const auto& c : m_calls.m_calls) n += c.function == pcFunction ? 1 : 0;
        return n;
    }

    Calls m_calls;
    VnAdventureGameManager m_game;
    VnAdventureGame_HudManager m_hud;
    Overlays m_overlays;
    VnAdventureGame_MiniGameManager m_mini;
    VnNodeRef m_node;
};

// The centres of the hack game's seven buttons (1280 x 720).
inline constexpr float kHackX[7] = {417.76f, 548.0f, 684.0f, 823.0f, 483.59f, 615.94f, 753.92f};
inline constexpr float kHackY[7] = {420.0f, 420.0f, 420.0f, 420.0f, 485.0f, 485.0f, 485.0f};

// The stage with the hack game, whose buttons a test clicks with the mouse at their centres.
class HackStage : public MiniGameStage
{
protected:
    Halvix_MiniHack& Hack() { return *m_mini.GameOf<Halvix_MiniHack>(); }
    void Click(int iButton)
    {
        Mouse(kHackX[iButton], kHackY[iButton], true, true);
        Step(0.0f);
        Mouse(kHackX[iButton], kHackY[iButton], false, false);
        Step(0.0f);
    }
    // One glyph at half the track a second, the game started with no input and a quarter second on: the glyph is
    // on its way.
    void StartOneGlyph()
    {
        Hack().SetNumGlyphs(1);
        Hack().SetGlyphSpeed(0.5f);
        StartLoaded(&Hack());
        NoInput();
        Step(0.25f);
        ASSERT_EQ(Hack().m_iNumStarted, 1);
    }
    // The labels of the meter's ten bands: "01_START", "01_END" to "10_START", "10_END".
    static std::vector<std::string> MeterBandLabels()
    {
        std::vector<std::string> labels;
        for (int k = 1; k <= 10; ++k) {
            labels.push_back((k < 10 ? "0" : "") + std::to_string(k) + "_START");
            labels.push_back((k < 10 ? "0" : "") + std::to_string(k) + "_END");
        }
        return labels;
    }
};
