// A game pad for the program's own input: SDL's virtual joystick, made as a pad that SDL knows as a game controller
// (its axes and buttons in SDL's game-controller order), plugged in when made and unplugged when it goes. At rest
// its sticks are centred and its triggers let go (their axes at the bottom of their range). The headless window
// never has the keyboard's focus, without which SDL would drop the pad's moves: background events are allowed.
#pragma once

#include <SDL.h>

class VnTestVirtualPad
{
public:
    VnTestVirtualPad()
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
        m_bInit = true;
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        m_iIndex = SDL_JoystickAttachVirtualEx(&desc);
        if (m_iIndex >= 0) m_pJoystick = SDL_JoystickOpen(m_iIndex);
        if (!m_pJoystick) return;
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    }
    ~VnTestVirtualPad()
    {
        if (m_pJoystick) SDL_JoystickClose(m_pJoystick);
        if (m_iIndex >= 0) SDL_JoystickDetachVirtual(m_iIndex);
        if (m_bInit) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    VnTestVirtualPad(const VnTestVirtualPad&) = delete;
    VnTestVirtualPad& operator=(const VnTestVirtualPad&) = delete;

    bool IsReady() const { return m_pJoystick != nullptr; }
    void SetAxis(int iAxis, int iValue) { SDL_JoystickSetVirtualAxis(m_pJoystick, iAxis, static_cast<Sint16>(iValue)); }
    // A button (SDL_CONTROLLER_BUTTON_*) held down or let go.
    void SetButton(int iButton, bool bDown) { SDL_JoystickSetVirtualButton(m_pJoystick, iButton, bDown ? 1 : 0); }

private:
    bool m_bInit = false;
    int m_iIndex = -1;
    SDL_Joystick* m_pJoystick = nullptr;
};
