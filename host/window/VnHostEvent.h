#pragma once
// The handful of window events the engine reacts to, translated from SDL's.
#include <cstdint>

enum VnHostEventType : uint32_t
{
    VN_HOST_EVENT_NONE = 0,
    VN_HOST_EVENT_QUIT,          // the program is asked to end (signal, session end, window destroyed)
    VN_HOST_EVENT_CLOSE_REQUEST, // the user asks to close the main window
    VN_HOST_EVENT_ACTIVATE_APP,  // m_iValue 1: the program became the active one; 0: it lost that
    VN_HOST_EVENT_FOCUS_GAINED,  // the main window took the keyboard focus
    VN_HOST_EVENT_FOCUS_LOST,    // the main window lost it
    VN_HOST_EVENT_SIZE,          // m_iValue a VnHostSizeKind; m_iX, m_iY the client size
    VN_HOST_EVENT_PAINT,         // the window's content must be shown again
    VN_HOST_EVENT_KEY_DOWN,      // m_iKey a USB HID usage code; m_iValue 1 for a repeat
    VN_HOST_EVENT_KEY_UP,
    VN_HOST_EVENT_MOUSE_BUTTON_DOWN, // m_iValue 1 left, 2 middle, 3 right; m_iX, m_iY client pixels
    VN_HOST_EVENT_MOUSE_BUTTON_UP,
    VN_HOST_EVENT_MOUSE_MOTION, // m_iX, m_iY client pixels
    VN_HOST_EVENT_MOUSE_WHEEL,  // m_iValue wheel steps, positive away from the user
};

enum VnHostSizeKind : int
{
    VN_HOST_SIZE_RESTORED = 0,
    VN_HOST_SIZE_MINIMISED = 1,
    VN_HOST_SIZE_MAXIMISED = 2,
    VN_HOST_SIZE_RESIZED = 3, // the client size changed
};

// USB HID usage codes of the keys the window handling names.
enum VnHostKey : int
{
    VN_HOST_KEY_ESCAPE = 41,
    VN_HOST_KEY_F10 = 67,
    VN_HOST_KEY_LEFT_CONTROL = 224,
    VN_HOST_KEY_LEFT_ALT = 226,
    VN_HOST_KEY_RIGHT_CONTROL = 228,
    VN_HOST_KEY_RIGHT_ALT = 230,
};

struct VnHostEvent
{
    VnHostEventType m_eType = VN_HOST_EVENT_NONE;
    int m_iValue = 0;
    int m_iKey = 0;
    int m_iX = 0;
    int m_iY = 0;
};
