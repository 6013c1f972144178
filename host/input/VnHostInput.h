#pragma once
// The input devices of the machine, as the engine's input manager reads them:
// the keyboard's key states by USB HID usage, the mouse's buttons, motion,
// wheel and cursor position in client pixels, and game pads and joysticks
// with their product names, raw axes with their ranges, hats as
// point-of-view angles and buttons. Pads are plugged in and out while the
// program runs: the backend reports each change once, and a pad that went
// away answers its reads with failure.
//
// Two backends: the machine's (SDL2) and a scripted one that tests drive.
// Errors are returned to the caller; nothing is printed.
#include <cstdint>
#include <string>

class VnHostWindow;

// Mouse buttons in the order the engine numbers them.
enum VnHostMouseButton : uint32_t
{
    VN_HOST_MOUSE_LEFT = 1u << 0,
    VN_HOST_MOUSE_RIGHT = 1u << 1,
    VN_HOST_MOUSE_MIDDLE = 1u << 2,
    VN_HOST_MOUSE_X1 = 1u << 3,
    VN_HOST_MOUSE_X2 = 1u << 4,
};
inline constexpr uint32_t VN_HOST_MOUSE_BUTTON_COUNT = 5;

// One wheel notch in the mouse's relative wheel value.
inline constexpr int VN_HOST_WHEEL_NOTCH = 120;

struct VnHostMouseState
{
    uint32_t m_uiButtons = 0; // VnHostMouseButton bits
    int m_iX = 0;             // cursor in the window's client pixels
    int m_iY = 0;
    int m_iDx = 0; // movement since the previous read
    int m_iDy = 0;
    int m_iWheel = 0; // wheel movement since the previous read, VN_HOST_WHEEL_NOTCH per notch
};

// A point of view that rests in the centre.
inline constexpr uint32_t VN_HOST_POV_CENTRED = 0xFFFFFFFFu;

inline constexpr uint32_t VN_HOST_PAD_MAX_AXES = 16;
inline constexpr uint32_t VN_HOST_PAD_MAX_HATS = 4;
inline constexpr uint32_t VN_HOST_PAD_MAX_BUTTONS = 32;

// What a pad is: its product name, its objects and the range of each axis.
struct VnHostPadInfo
{
    uint32_t m_uiId = 0; // stable while the pad stays plugged in; never reused
    std::string m_name;  // product name
    uint32_t m_uiAxisCount = 0;
    uint32_t m_uiHatCount = 0;
    uint32_t m_uiButtonCount = 0;
    int32_t m_aiAxisMinimum[VN_HOST_PAD_MAX_AXES] = {};
    int32_t m_aiAxisMaximum[VN_HOST_PAD_MAX_AXES] = {};
};

struct VnHostPadState
{
    int32_t m_aiAxes[VN_HOST_PAD_MAX_AXES] = {};
    // Hundredths of a degree clockwise from up, or VN_HOST_POV_CENTRED.
    uint32_t m_auiHats[VN_HOST_PAD_MAX_HATS] = {VN_HOST_POV_CENTRED, VN_HOST_POV_CENTRED, VN_HOST_POV_CENTRED,
                                                VN_HOST_POV_CENTRED};
    uint8_t m_aucButtons[VN_HOST_PAD_MAX_BUTTONS] = {}; // non-zero: down
};

enum VnHostDeviceChangeKind : uint32_t
{
    VN_HOST_PAD_ADDED = 1,
    VN_HOST_PAD_REMOVED = 2,
};

struct VnHostDeviceChange
{
    VnHostDeviceChangeKind m_eKind = VN_HOST_PAD_ADDED;
    uint32_t m_uiPadId = 0;
};

// One key going down: its USB HID usage, and whether Shift or Caps Lock was on.
struct VnHostKeyPress
{
    uint8_t m_ucKey = 0;
    bool m_bShift = false;
};

class VnHostInputBackend
{
public:
    virtual ~VnHostInputBackend() = default;

    // Brings the backend's view of the devices up to date (once per poll, before the reads).
    virtual void Update() = 0;

    // --- keyboard ---
    // 256 key states by USB HID usage (non-zero: down). False when the keyboard cannot be read.
    virtual bool ReadKeyboard(uint8_t aucKeys[256]) = 0;
    // The character the key types without modifiers in the current layout (lower case), or 0.
    virtual char GetKeyCharacter(uint32_t uiKey) = 0;
    // The keys pressed since the last call, in the order they went down (a key
    // pressed twice is there twice; auto-repeats are not), at most uiMax of them
    // (the oldest kept). False for a backend that does not keep the order; it
    // then has only the states ReadKeyboard gives.
    virtual bool ReadKeyPresses(VnHostKeyPress* pOut, uint32_t uiMax, uint32_t& uiCount)
    {
        (void)pOut, (void)uiMax;
        uiCount = 0;
        return false;
    }

    // --- mouse ---
    virtual bool HasMouse() = 0;
    virtual bool ReadMouse(VnHostMouseState& out) = 0;
    // The window's client size in pixels (0, 0 when there is no window).
    virtual void GetClientSize(int& iWidth, int& iHeight) = 0;
    // Moves the system cursor to a position in client pixels.
    virtual void SetCursorPosition(int iX, int iY) = 0;

    // --- pads ---
    // The pads plugged in now, by position (0 to count - 1).
    virtual uint32_t GetPadCount() = 0;
    virtual bool GetPadInfo(uint32_t uiIndex, VnHostPadInfo& out) = 0;
    // The info of the pad with that id; false when it is not plugged in.
    virtual bool GetPadInfoById(uint32_t uiId, VnHostPadInfo& out) = 0;
    // False when the pad is gone or cannot be read.
    virtual bool ReadPad(uint32_t uiId, VnHostPadState& out) = 0;
    // The next plug or unplug since the last call; false when there is none.
    virtual bool NextDeviceChange(VnHostDeviceChange& out) = 0;
};

// The character of a key (USB HID usage) on the US layout, lower case; 0 for
// keys that type nothing.
char VnHostUsKeyCharacter(uint32_t uiKey);

// The machine's input through SDL2, on the given window (null: the window
// with the keyboard focus). Null when SDL's event services cannot start; pads
// are simply absent when the joystick services cannot start.
VnHostInputBackend* VnHostCreateInput(VnHostWindow* pWindow);
