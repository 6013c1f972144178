// The machine's input on SDL2. SDL scancodes are USB HID usage codes, so the
// keyboard state is handed over as it stands. Wheel movement only arrives as
// events, which the window's event queue takes; an event watch sees them
// first and adds them up here. A pad SDL knows as a game controller is handed
// over in the layout of the Windows driver of the Xbox 360 pad, under that
// driver's product name, which the engine's pad maps know: the maps were made
// for the axis order that Windows reports (left Y, left X, right Y, right X,
// then both triggers on one axis), and a Linux driver's own order (left X,
// left Y, left trigger, ...) walked the hero sideways for the stick pushed
// forward and tilted the camera all the time by the trigger at rest. Other
// pads are opened as joysticks (raw axes, hats and buttons), their own layout.
// A key or mouse button that goes down and up again between two reads (a tap
// shorter than a frame) is gone from the state by the next read: the event
// watch keeps each press, and the next read reports the key or button down once.
// A key held at one read, let go and pressed again before the next, would read
// as held throughout: that read reports it up, and the one after down again, so
// the second press is still a press.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "host/input/VnHostInput.h"
#include "host/window/VnHostWindow.h"

namespace
{
uint32_t HatToPov(uint8_t ucHat)
{
    switch (ucHat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return VN_HOST_POV_CENTRED;
    }
}

class VnHostSdlInput : public VnHostInputBackend
{
public:
    explicit VnHostSdlInput(VnHostWindow* pWindow) : m_pWindow(pWindow) {}

    bool Start()
    {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
        m_bEvents = true;
        SDL_AddEventWatch(&VnHostSdlInput::Watch, this);
        m_bWatch = true;
        // Without joystick services there are simply no pads.
        m_bJoysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        if (!m_bJoysticks) SDL_ClearError();
        m_bControllers = m_bJoysticks && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (m_bJoysticks && !m_bControllers) SDL_ClearError();
        ScanPads(false);
        return true;
    }

    ~VnHostSdlInput() override
    {
        for (Pad& pad : m_pads) ClosePad(pad);
        m_pads.clear();
        if (m_bWatch) SDL_DelEventWatch(&VnHostSdlInput::Watch, this);
        if (m_bControllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (m_bJoysticks) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        if (m_bEvents) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    void Update() override
    {
        if (!m_bJoysticks) return;
        SDL_JoystickUpdate();
        ScanPads(true);
    }

    bool ReadKeyboard(uint8_t aucKeys[256]) override
    {
        int iCount = 0;
        const Uint8* pState = SDL_GetKeyboardState(&iCount);
        std::fill(aucKeys, aucKeys + 256, 0);
        if (!pState) return false;
        const int iUsed = std::min(iCount, 256);
        for (int i = 0; i < iUsed; ++i) aucKeys[i] = pState[i];
        for (int i = 0; i < 256; ++i) {
            const bool bPressed = m_abKeyPressedSinceRead[i].exchange(false);
            const bool bReleased = m_abKeyReleasedSinceRead[i].exchange(false);
            if (m_abKeyDownNextRead[i]) {
                m_abKeyDownNextRead[i] = false;
                aucKeys[i] = 1;
            } else if (m_abKeyReportedDown[i] && bReleased && bPressed) {
                m_abKeyDownNextRead[i] = true;
                aucKeys[i] = 0;
            } else if (bPressed) {
                aucKeys[i] = 1;
            }
            m_abKeyReportedDown[i] = aucKeys[i] != 0;
        }
        return true;
    }

    bool ReadKeyPresses(VnHostKeyPress* pOut, uint32_t uiMax, uint32_t& uiCount) override
    {
        std::lock_guard<std::mutex> lock(m_pressMutex);
        uiCount = std::min(uiMax, m_uiPressCount);
        for (uint32_t i = 0; i < uiCount; ++i) pOut[i] = m_aPresses[i];
        m_uiPressCount = 0;
        return true;
    }

    char GetKeyCharacter(uint32_t uiKey) override
    {
        if (uiKey == 0 || uiKey >= SDL_NUM_SCANCODES) return 0;
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(uiKey));
        // Before the window system gives a layout, SDL knows none: the US layout stands in.
        if (key == SDLK_UNKNOWN) return VnHostUsKeyCharacter(uiKey);
        // Printable characters, and the control characters a key types by itself.
        if ((key >= 32 && key < 127) || key == '\b' || key == '\t' || key == '\r' || key == 27)
            return static_cast<char>(key);
        return 0;
    }

    bool HasMouse() override { return true; }

    bool ReadMouse(VnHostMouseState& out) override
    {
        SDL_Window* pSdl = m_pWindow ? m_pWindow->GetSdlWindow() : SDL_GetKeyboardFocus();
        int iX = 0, iY = 0;
        Uint32 uiButtons = 0;
        // The headless drivers have no pointer of their own: the cursor is where SDL last put it in the window.
        const char* pcDriver = SDL_GetCurrentVideoDriver();
        const bool bHeadless =
            pcDriver && (std::strcmp(pcDriver, "offscreen") == 0 || std::strcmp(pcDriver, "dummy") == 0);
        if (pSdl && !bHeadless && SDL_GetMouseFocus() != pSdl) {
            // The cursor is outside the window: its place relative to the client area.
            uiButtons = SDL_GetGlobalMouseState(&iX, &iY);
            int iWx = 0, iWy = 0;
            SDL_GetWindowPosition(pSdl, &iWx, &iWy);
            iX -= iWx;
            iY -= iWy;
        } else {
            uiButtons = SDL_GetMouseState(&iX, &iY);
        }
        const uint32_t uiPressed = m_uiButtonsPressedSinceRead.exchange(0);
        const uint32_t uiReleased = m_uiButtonsReleasedSinceRead.exchange(0);
        // As for keys: a button held at the last read, let go and pressed again since, reads up now and down next.
        const uint32_t uiPressedAgain = m_uiButtonsReportedDown & uiReleased & uiPressed & ~m_uiButtonsDownNextRead;
        uiButtons = ((uiButtons | uiPressed) & ~uiPressedAgain) | m_uiButtonsDownNextRead;
        m_uiButtonsDownNextRead = uiPressedAgain;
        m_uiButtonsReportedDown = uiButtons;
        out.m_uiButtons = 0;
        if (uiButtons & SDL_BUTTON(SDL_BUTTON_LEFT)) out.m_uiButtons |= VN_HOST_MOUSE_LEFT;
        if (uiButtons & SDL_BUTTON(SDL_BUTTON_RIGHT)) out.m_uiButtons |= VN_HOST_MOUSE_RIGHT;
        if (uiButtons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) out.m_uiButtons |= VN_HOST_MOUSE_MIDDLE;
        if (uiButtons & SDL_BUTTON(SDL_BUTTON_X1)) out.m_uiButtons |= VN_HOST_MOUSE_X1;
        if (uiButtons & SDL_BUTTON(SDL_BUTTON_X2)) out.m_uiButtons |= VN_HOST_MOUSE_X2;
        out.m_iX = iX;
        out.m_iY = iY;
        SDL_GetRelativeMouseState(&out.m_iDx, &out.m_iDy);
        // A headless driver moves its cursor only by warps, which it reports as no motion: the motion is the
        // cursor's move since the last read (so that a scripted mouse turns the camera as a real one does).
        if (bHeadless) {
            out.m_iDx = m_bHeadlessCursorKnown ? iX - m_iHeadlessCursorX : 0;
            out.m_iDy = m_bHeadlessCursorKnown ? iY - m_iHeadlessCursorY : 0;
            m_iHeadlessCursorX = iX;
            m_iHeadlessCursorY = iY;
            m_bHeadlessCursorKnown = true;
        }
        out.m_iWheel = m_iWheel.exchange(0);
        return true;
    }

    void GetClientSize(int& iWidth, int& iHeight) override
    {
        iWidth = iHeight = 0;
        SDL_Window* pSdl = m_pWindow ? m_pWindow->GetSdlWindow() : SDL_GetKeyboardFocus();
        if (pSdl) SDL_GetWindowSize(pSdl, &iWidth, &iHeight);
    }

    void SetCursorPosition(int iX, int iY) override
    {
        SDL_Window* pSdl = m_pWindow ? m_pWindow->GetSdlWindow() : SDL_GetKeyboardFocus();
        if (pSdl) SDL_WarpMouseInWindow(pSdl, iX, iY);
    }

    uint32_t GetPadCount() override { return static_cast<uint32_t>(m_pads.size()); }

    bool GetPadInfo(uint32_t uiIndex, VnHostPadInfo& out) override
    {
        if (uiIndex >= m_pads.size()) return false;
        out = m_pads[uiIndex].m_info;
        return true;
    }

    bool GetPadInfoById(uint32_t uiId, VnHostPadInfo& out) override
    {
        const Pad* pPad = FindPad(uiId);
        if (!pPad) return false;
        out = pPad->m_info;
        return true;
    }

    bool ReadPad(uint32_t uiId, VnHostPadState& out) override
    {
        const Pad* pPad = FindPad(uiId);
        if (!pPad || !SDL_JoystickGetAttached(pPad->m_pJoystick)) return false;
        if (SDL_GameController* pController = pPad->m_pController) {
            ReadController(pController, out);
            return true;
        }
        SDL_Joystick* pJoy = pPad->m_pJoystick;
        const VnHostPadInfo& info = pPad->m_info;
        for (uint32_t i = 0; i < info.m_uiAxisCount; ++i)
            out.m_aiAxes[i] = SDL_JoystickGetAxis(pJoy, static_cast<int>(i));
        for (uint32_t i = 0; i < info.m_uiHatCount; ++i)
            out.m_auiHats[i] = HatToPov(SDL_JoystickGetHat(pJoy, static_cast<int>(i)));
        for (uint32_t i = 0; i < info.m_uiButtonCount; ++i)
            out.m_aucButtons[i] = SDL_JoystickGetButton(pJoy, static_cast<int>(i));
        return true;
    }

    bool NextDeviceChange(VnHostDeviceChange& out) override
    {
        if (m_changes.empty()) return false;
        out = m_changes.front();
        m_changes.pop_front();
        return true;
    }

private:
    struct Pad
    {
        SDL_Joystick* m_pJoystick = nullptr;
        // Set for a game controller (its joystick is the controller's own).
        SDL_GameController* m_pController = nullptr;
        VnHostPadInfo m_info;
    };

    // The Windows driver's Xbox 360 pad: its product name, five axes (left Y, left X, right Y, right X, and the
    // triggers on one axis, the left one upwards from the middle and the right one downwards), ten buttons (A, B,
    // X, Y, the left and right shoulders, back, start, the left and right stick presses) and the pad's cross as
    // one hat.
    static constexpr const char* kControllerProduct = "XBOX 360 For Windows (Controller)";
    static constexpr uint32_t kControllerAxes = 5;
    static constexpr uint32_t kControllerButtons = 10;

    static void DescribeController(VnHostPadInfo& info)
    {
        info.m_name = kControllerProduct;
        info.m_uiAxisCount = kControllerAxes;
        info.m_uiHatCount = 1;
        info.m_uiButtonCount = kControllerButtons;
        for (uint32_t a = 0; a < kControllerAxes; ++a) {
            info.m_aiAxisMinimum[a] = SDL_JOYSTICK_AXIS_MIN;
            info.m_aiAxisMaximum[a] = SDL_JOYSTICK_AXIS_MAX;
        }
    }

    static void ReadController(SDL_GameController* p, VnHostPadState& out)
    {
        out.m_aiAxes[0] = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY);
        out.m_aiAxes[1] = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX);
        out.m_aiAxes[2] = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTY);
        out.m_aiAxes[3] = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTX);
        // The triggers read 0 (let go) to 32767; both held cancel, as on the one axis they share.
        out.m_aiAxes[4] = SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
                          SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        static const SDL_GameControllerButton s_aeButtons[kControllerButtons] = {SDL_CONTROLLER_BUTTON_A,
                                                                                 SDL_CONTROLLER_BUTTON_B,
                                                                                 SDL_CONTROLLER_BUTTON_X,
                                                                                 SDL_CONTROLLER_BUTTON_Y,
                                                                                 SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                                                 SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                                                 SDL_CONTROLLER_BUTTON_BACK,
                                                                                 SDL_CONTROLLER_BUTTON_START,
                                                                                 SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                                                 SDL_CONTROLLER_BUTTON_RIGHTSTICK};
        for (uint32_t i = 0; i < kControllerButtons; ++i)
            out.m_aucButtons[i] = SDL_GameControllerGetButton(p, s_aeButtons[i]);
        uint8_t ucHat = SDL_HAT_CENTERED;
        if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP)) ucHat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) ucHat |= SDL_HAT_RIGHT;
        if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) ucHat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) ucHat |= SDL_HAT_LEFT;
        out.m_auiHats[0] = HatToPov(ucHat);
    }

    static void ClosePad(Pad& pad)
    {
        if (pad.m_pController)
            SDL_GameControllerClose(pad.m_pController);
        else
            SDL_JoystickClose(pad.m_pJoystick);
    }

    static int SDLCALL Watch(void* pUser, SDL_Event* pEvent)
    {
        auto* pSelf = static_cast<VnHostSdlInput*>(pUser);
        if (pEvent->type == SDL_MOUSEWHEEL) {
            int iY = pEvent->wheel.y;
            if (pEvent->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) iY = -iY;
            pSelf->m_iWheel.fetch_add(iY * VN_HOST_WHEEL_NOTCH);
        } else if (pEvent->type == SDL_KEYDOWN) {
            const auto iCode = static_cast<int>(pEvent->key.keysym.scancode);
            if (iCode > 0 && iCode < 256) {
                // The machine's key repeat types the key again in the ordered presses (a text field
                // repeats at the user's delay and rate) but is no new press of it.
                if (!pEvent->key.repeat) pSelf->m_abKeyPressedSinceRead[iCode] = true;
                std::lock_guard<std::mutex> lock(pSelf->m_pressMutex);
                // Shift as the events left it too: an event made by a program may carry no modifiers.
                if (iCode == SDL_SCANCODE_LSHIFT || iCode == SDL_SCANCODE_RSHIFT)
                    pSelf->m_uiShiftsDown |= iCode == SDL_SCANCODE_LSHIFT ? 1u : 2u;
                const bool bShift = (pEvent->key.keysym.mod & (KMOD_SHIFT | KMOD_CAPS)) != 0 || pSelf->m_uiShiftsDown;
                // A reader that stops reading keeps the first presses, not a ring of the last.
                if (pSelf->m_uiPressCount < PRESSES_KEPT)
                    pSelf->m_aPresses[pSelf->m_uiPressCount++] = {static_cast<uint8_t>(iCode), bShift};
            }
        } else if (pEvent->type == SDL_KEYUP) {
            const auto iCode = static_cast<int>(pEvent->key.keysym.scancode);
            if (iCode == SDL_SCANCODE_LSHIFT || iCode == SDL_SCANCODE_RSHIFT) {
                std::lock_guard<std::mutex> lock(pSelf->m_pressMutex);
                pSelf->m_uiShiftsDown &= iCode == SDL_SCANCODE_LSHIFT ? ~1u : ~2u;
            }
            if (iCode > 0 && iCode < 256) pSelf->m_abKeyReleasedSinceRead[iCode] = true;
        } else if (pEvent->type == SDL_MOUSEBUTTONDOWN && pEvent->button.button >= 1 && pEvent->button.button <= 32) {
            pSelf->m_uiButtonsPressedSinceRead.fetch_or(SDL_BUTTON(pEvent->button.button));
        } else if (pEvent->type == SDL_MOUSEBUTTONUP && pEvent->button.button >= 1 && pEvent->button.button <= 32) {
            pSelf->m_uiButtonsReleasedSinceRead.fetch_or(SDL_BUTTON(pEvent->button.button));
        }
        return 1;
    }

    const Pad* FindPad(uint32_t uiId) const
    {
        for (const Pad& pad : m_pads)
            if (pad.m_info.m_uiId == uiId) return &pad;
        return nullptr;
    }

    // Opens the pads not yet open and closes those unplugged; with bReport the
    // changes are queued for the engine.
    void ScanPads(bool bReport)
    {
        if (!m_bJoysticks) return;
        for (size_t i = 0; i < m_pads.size();) {
            if (SDL_JoystickGetAttached(m_pads[i].m_pJoystick)) {
                ++i;
                continue;
            }
            if (bReport) m_changes.push_back({VN_HOST_PAD_REMOVED, m_pads[i].m_info.m_uiId});
            ClosePad(m_pads[i]);
            m_pads.erase(m_pads.begin() + static_cast<std::ptrdiff_t>(i));
        }
        const int iCount = SDL_NumJoysticks();
        for (int i = 0; i < iCount; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0 || FindPad(static_cast<uint32_t>(id))) continue;
            Pad pad;
            if (m_bControllers && SDL_IsGameController(i)) {
                pad.m_pController = SDL_GameControllerOpen(i);
                if (pad.m_pController) {
                    pad.m_pJoystick = SDL_GameControllerGetJoystick(pad.m_pController);
                    pad.m_info.m_uiId = static_cast<uint32_t>(SDL_JoystickInstanceID(pad.m_pJoystick));
                    DescribeController(pad.m_info);
                    if (bReport) m_changes.push_back({VN_HOST_PAD_ADDED, pad.m_info.m_uiId});
                    m_pads.push_back(pad);
                    continue;
                }
                SDL_ClearError();
            }
            SDL_Joystick* pJoy = SDL_JoystickOpen(i);
            if (!pJoy) {
                SDL_ClearError();
                continue;
            }
            pad.m_pJoystick = pJoy;
            pad.m_info.m_uiId = static_cast<uint32_t>(SDL_JoystickInstanceID(pJoy));
            const char* pcName = SDL_JoystickName(pJoy);
            pad.m_info.m_name = pcName ? pcName : "";
            pad.m_info.m_uiAxisCount =
                std::min<uint32_t>(static_cast<uint32_t>(std::max(0, SDL_JoystickNumAxes(pJoy))), VN_HOST_PAD_MAX_AXES);
            pad.m_info.m_uiHatCount =
                std::min<uint32_t>(static_cast<uint32_t>(std::max(0, SDL_JoystickNumHats(pJoy))), VN_HOST_PAD_MAX_HATS);
            pad.m_info.m_uiButtonCount = std::min<uint32_t>(
                static_cast<uint32_t>(std::max(0, SDL_JoystickNumButtons(pJoy))), VN_HOST_PAD_MAX_BUTTONS);
            for (uint32_t a = 0; a < pad.m_info.m_uiAxisCount; ++a) {
                pad.m_info.m_aiAxisMinimum[a] = SDL_JOYSTICK_AXIS_MIN;
                pad.m_info.m_aiAxisMaximum[a] = SDL_JOYSTICK_AXIS_MAX;
            }
            if (bReport) m_changes.push_back({VN_HOST_PAD_ADDED, pad.m_info.m_uiId});
            m_pads.push_back(pad);
        }
    }

    VnHostWindow* m_pWindow = nullptr;
    bool m_bEvents = false;
    bool m_bWatch = false;
    bool m_bJoysticks = false;
    bool m_bControllers = false;
    std::atomic<int> m_iWheel{0};
    // The headless drivers' cursor at the last read.
    int m_iHeadlessCursorX = 0;
    int m_iHeadlessCursorY = 0;
    bool m_bHeadlessCursorKnown = false;
    // Presses seen by the event watch since the last read (SDL scancodes; SDL_BUTTON masks).
    std::atomic<bool> m_abKeyPressedSinceRead[256] = {};
    std::atomic<uint32_t> m_uiButtonsPressedSinceRead{0};
    // The key presses in order since the last ReadKeyPresses (the watch may run on another thread).
    static constexpr uint32_t PRESSES_KEPT = 64;
    std::mutex m_pressMutex;
    VnHostKeyPress m_aPresses[PRESSES_KEPT];
    uint32_t m_uiPressCount = 0;
    uint32_t m_uiShiftsDown = 0; // 1 left, 2 right, as the key events tell
    // Releases seen since the last read, and what the reads made of them (the reading thread's own).
    std::atomic<bool> m_abKeyReleasedSinceRead[256] = {};
    std::atomic<uint32_t> m_uiButtonsReleasedSinceRead{0};
    bool m_abKeyReportedDown[256] = {};
    bool m_abKeyDownNextRead[256] = {};
    uint32_t m_uiButtonsReportedDown = 0;
    uint32_t m_uiButtonsDownNextRead = 0;
    std::vector<Pad> m_pads;
    std::deque<VnHostDeviceChange> m_changes;
};
} // namespace

VnHostInputBackend* VnHostCreateInput(VnHostWindow* pWindow)
{
    auto* pInput = new VnHostSdlInput(pWindow);
    if (!pInput->Start()) {
        delete pInput;
        return nullptr;
    }
    return pInput;
}
