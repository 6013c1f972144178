// A player of the hack game at the keyboard, a frame at a time, through the program's window (SDL key events, as
// vn_test_act::PressKey gives them): the arrows step the highlight along the seven buttons (Right and Left go 0 to 6
// in order, one step for each press, the game taking a step at most every 0.25 s), Space takes the highlighted
// button and, pressed again on it, turns it a quarter (Space, not Enter: in an act Enter is the collections key, and
// its screen opens over the game). The player looks at the coming glyph (the one on the track
// nearest the target) and answers it with its button turned as it is; the first m_iTurnAway glyphs it answers with
// their button a quarter turn past the glyph's.
#pragma once

#include <SDL.h>

#include "app/Halvix_Application.h"
#include "game/minigames/Halvix_MiniHack.h"
#include "tests/support/engine/VnTestActPlay.h"

class VnTestHackKeysPlayer
{
public:
    // Lets go of the key pressed in the frame before: call it first in every frame, pop-up or not.
    void LetGo(Halvix_Application& app)
    {
        if (m_eHeld != SDL_SCANCODE_UNKNOWN) vn_test_act::PressKey(app, SDL_KEYUP, m_eHeld);
        m_eHeld = SDL_SCANCODE_UNKNOWN;
    }

    // A frame of play, after the program's frame.
    void Frame(Halvix_Application& app, const Halvix_MiniHack& hack)
    {
        // What the last frame brought: a life lost to a glyph answered at the wrong turn, or a glyph in.
        if (hack.m_iNumLives < m_iLives && m_bAnsweringAway) ++m_iMissesTurnedAway;
        m_iLives = hack.m_iNumLives;
        if (hack.GetPhase() != MINIGAME_PHASE_RUNNING) {
            // A run over: the next run's glyphs are all new to it.
            m_iSlot = -1;
            return;
        }
        if (m_iWait > 0) {
            --m_iWait;
            return;
        }
        int iSlot = -1;
        for (int i = 0; i < Halvix_MiniHack::SLOT_COUNT; ++i)
            if (hack.m_aStream[i].m_bActive &&
                (iSlot < 0 || hack.m_aStream[i].m_fProgress > hack.m_aStream[iSlot].m_fProgress))
                iSlot = i;
        if (iSlot < 0) return;
        const Halvix_MiniHack::StreamSlot& glyph = hack.m_aStream[iSlot];
        // A glyph not answered before: is it one to answer turned away?
        if (iSlot != m_iSlot || hack.m_iNumStarted != m_iStarted) {
            m_iSlot = iSlot;
            m_iStarted = hack.m_iNumStarted;
            m_bAnsweringAway = m_iTurnAway > 0;
            if (m_bAnsweringAway) --m_iTurnAway;
        }
        int iButton = 0;
        while (iButton < Halvix_MiniHack::BUTTON_COUNT && hack.m_aButtons[iButton].m_uiGlyph != glyph.m_uiGlyph)
            ++iButton;
        if (iButton == Halvix_MiniHack::BUTTON_COUNT) return;
        const int iTurn = (glyph.m_uiRotation + (m_bAnsweringAway ? 1 : 0)) & 3;
        const int iAt = hack.GetRequestedSelection();
        if (iAt != iButton) {
            Press(app, iAt < iButton ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT, 9);
        } else if (hack.m_iSelectedButton != iButton || hack.m_aButtons[iButton].m_uiRotation != iTurn) {
            Press(app, SDL_SCANCODE_SPACE, 2);
            ++m_iPresses;
        }
    }

    int m_iTurnAway = 0;         // glyphs still to answer a quarter turn past
    int m_iMissesTurnedAway = 0; // lives lost to glyphs answered turned away
    int m_iPresses = 0;          // presses of Space

private:
    // Down in this frame, up in the next; then iWait frames more before the next key (a step of the highlight
    // waits 0.25 s: 9 frames of 1/30 s are past it).
    void Press(Halvix_Application& app, SDL_Scancode eKey, int iWait)
    {
        vn_test_act::PressKey(app, SDL_KEYDOWN, eKey);
        m_eHeld = eKey;
        m_iWait = iWait;
    }

    SDL_Scancode m_eHeld = SDL_SCANCODE_UNKNOWN;
    int m_iWait = 0;
    int m_iLives = 1;
    int m_iSlot = -1;
    int m_iStarted = -1;
    bool m_bAnsweringAway = false;
};
