// SDL's virtual joystick standing in for a pad that SDL knows as a game controller, plugged in when made and
// unplugged when it goes (its axes in SDL's order: the left stick, the right stick, the left and right triggers). At
// rest its sticks are centred and its triggers let go (their axes at the bottom of their range).
#pragma once

#include <SDL.h>

class VnTestVirtualPad
{
public:
    VnTestVirtualPad()
    {
        // The headless window never has the keyboard's focus, without which SDL drops a pad's moves.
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
        // Let go: the triggers at the bottom of their range.
        Set(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        Set(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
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
    void Set(int iAxis, int iValue) { SDL_JoystickSetVirtualAxis(m_pJoystick, iAxis, static_cast<Sint16>(iValue)); }

private:
    bool m_bInit = false;
    int m_iIndex = -1;
    SDL_Joystick* m_pJoystick = nullptr;
};
