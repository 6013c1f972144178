// A person at the keyboard and mouse, for the front end's and the acts' walks:
// events pushed into the queue the program pumps, as the window system
// delivers them. A tap puts the key down and up again before the next frame
// reads the devices (shorter than a frame); so does a click.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"

class VnTestPlayer
{
public:
    explicit VnTestPlayer(SDL_Window* pWindow) : m_pWindow(pWindow) {}
    void Tap(SDL_Scancode eKey, bool bShift = false)
    {
        if (bShift) Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
        Key(SDL_KEYDOWN, eKey);
        Key(SDL_KEYUP, eKey);
        if (bShift) Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    }
    // The cursor moves in the window's pixels.
    void MoveTo(int iX, int iY) { SDL_WarpMouseInWindow(m_pWindow, iX, iY); }
    // The left button down and up again before the next frame.
    void Click()
    {
        Button(SDL_MOUSEBUTTONDOWN);
        Button(SDL_MOUSEBUTTONUP);
    }
    // The left button held: the window system's state is not set by pushed events, so a held button is one down
    // each frame (as PressKey holds a key), then Release lets it go.
    void Hold() { Button(SDL_MOUSEBUTTONDOWN); }
    void Release() { Button(SDL_MOUSEBUTTONUP); }

private:
    void Key(Uint32 uiType, SDL_Scancode eKey)
    {
        SDL_Event event{};
        event.type = uiType;
        event.key.windowID = SDL_GetWindowID(m_pWindow);
        event.key.state = uiType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = eKey;
        event.key.keysym.sym = SDL_GetKeyFromScancode(eKey);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Button(Uint32 uiType)
    {
        SDL_Event event{};
        event.type = uiType;
        event.button.windowID = SDL_GetWindowID(m_pWindow);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = uiType == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        SDL_GetMouseState(&event.button.x, &event.button.y);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    SDL_Window* m_pWindow;
};

// Plays a frame of the walk script's input as the person would: its cursor (thousandths of the window) as a move
// when it changed, each key that went down as a tap (with Shift while the script holds it; the keys' USB usages
// are SDL's scancodes), and the left button's press as a click where the cursor is.
class VnTestWalkPlayer
{
public:
    VnTestWalkPlayer(SDL_Window* pWindow, uint32_t uiWidth, uint32_t uiHeight)
        : m_player(pWindow), m_uiWidth(uiWidth), m_uiHeight(uiHeight)
    {}
    void Play(const VnScreenInput& input)
    {
        if (input.m_fCursorX != m_fCursorX || input.m_fCursorY != m_fCursorY) {
            m_fCursorX = input.m_fCursorX;
            m_fCursorY = input.m_fCursorY;
            m_player.MoveTo(static_cast<int>(std::lround(m_fCursorX * static_cast<float>(m_uiWidth) / 1000.0f)),
                            static_cast<int>(std::lround(m_fCursorY * static_cast<float>(m_uiHeight) / 1000.0f)));
        }
        const bool bShift = input.m_aucKeyHeld[kWalkKeyLeftShift] != 0;
        for (uint32_t u = 0; u < 256; ++u)
            if (input.m_aucKeyPressed[u] && u != kWalkKeyLeftShift) m_player.Tap(static_cast<SDL_Scancode>(u), bShift);
        if (input.m_uiMousePressed & VN_SCREEN_BUTTON_SELECT) m_player.Click();
    }

private:
    VnTestPlayer m_player;
    uint32_t m_uiWidth, m_uiHeight;
    float m_fCursorX = -1.0f, m_fCursorY = -1.0f;
};
