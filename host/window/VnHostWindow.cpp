/*
 * Owns one SDL window and turns SDL's events into VnHostEvents held in a queue. PollEvent drains
 * that queue and, only when it is empty, calls Gather, which runs Translate on what SDL has
 * waiting; Destroy, PostEvent and NoteFrame add to the same queue directly. Create has to succeed
 * before the window calls do anything, as they test m_pWindow first. Video is acquired at the
 * first Create and released in the destructor, so a window can be destroyed and created again in
 * between.
 */
#include "host/window/VnHostWindow.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/os/VnHostLog.h"
#include "host/window/VnHostVideo.h"

namespace
{
// An unset or empty variable gives 0, which means no limit. The whole text has to be a number that
// fits 32 bits: "300" gives 300, while "12x" is refused because strtoul stops at the x.
uint32_t ReadQuitAfterFrames()
{
    const char* pc = std::getenv("VN_QUIT_AFTER_FRAMES");
    if (!pc || !*pc) return 0;
    char* pcEnd = nullptr;
    const unsigned long ul = std::strtoul(pc, &pcEnd, 10);
    if (pcEnd == pc || *pcEnd != '\0' || ul > 0xFFFFFFFFul) {
        VnHostLogF(VN_HOST_LOG_WARNING, "host: VN_QUIT_AFTER_FRAMES=\"%s\" is not a frame count; ignored", pc);
        return 0;
    }
    return static_cast<uint32_t>(ul);
}
} // namespace

VnHostWindow::VnHostWindow() : m_uiQuitAfterFrames(ReadQuitAfterFrames()) {}

// Unlike Destroy, queues no quit event, as the queue goes away with the object.
VnHostWindow::~VnHostWindow()
{
    if (m_pWindow) {
        SDL_DestroyWindow(m_pWindow);
        m_pWindow = nullptr;
    }
    if (m_bVideo) VnHostVideoRelease();
}

bool VnHostWindow::Create(const VnHostWindowDesc& desc)
{
    // An open window is kept and desc is ignored.
    if (m_pWindow) return true;
    if (!m_bVideo) {
        if (!VnHostVideoAcquire()) return false;
        // Remembered even if the window fails below, so that a retry does not acquire video twice
        // and the destructor releases it once.
        m_bVideo = true;
    }
    const int iWidth = desc.m_iClientWidth > 0 ? desc.m_iClientWidth : 1;
    const int iHeight = desc.m_iClientHeight > 0 ? desc.m_iClientHeight : 1;
    Uint32 uiFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    uiFlags |= desc.m_bHidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (desc.m_bFullscreen) uiFlags |= SDL_WINDOW_FULLSCREEN;
    m_pWindow = SDL_CreateWindow(desc.m_pcTitle ? desc.m_pcTitle : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 iWidth, iHeight, uiFlags);
    if (!m_pWindow) {
        VnHostLogF(VN_HOST_LOG_ERROR, "host: the window could not be created: %s", SDL_GetError());
        return false;
    }
    m_uiWindowId = SDL_GetWindowID(m_pWindow);
    return true;
}

// The quit event goes behind those already waiting. A second call finds no window and queues
// nothing, so each destroyed window yields one quit here.
void VnHostWindow::Destroy()
{
    if (!m_pWindow) return;
    SDL_DestroyWindow(m_pWindow);
    m_pWindow = nullptr;
    // No window has id 0, so SDL window events still under way for the old window are dropped in
    // Translate.
    m_uiWindowId = 0;
    VnHostEvent quit;
    quit.m_eType = VN_HOST_EVENT_QUIT;
    m_queue.push_back(quit);
}

void VnHostWindow::Show()
{
    if (m_pWindow) SDL_ShowWindow(m_pWindow);
}

void VnHostWindow::Hide()
{
    if (m_pWindow) SDL_HideWindow(m_pWindow);
}

void VnHostWindow::Minimise()
{
    if (m_pWindow) SDL_MinimizeWindow(m_pWindow);
}

void VnHostWindow::Restore()
{
    if (m_pWindow) SDL_RestoreWindow(m_pWindow);
}

bool VnHostWindow::IsMinimised() const
{
    return m_pWindow && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_MINIMIZED) != 0;
}

bool VnHostWindow::IsVisible() const { return m_pWindow && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_SHOWN) != 0; }

bool VnHostWindow::HasFocus() const
{
    return m_pWindow && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void VnHostWindow::SetTitle(const char* pcTitle)
{
    if (m_pWindow) SDL_SetWindowTitle(m_pWindow, pcTitle ? pcTitle : "");
}

void VnHostWindow::GetClientSize(int& iWidth, int& iHeight) const
{
    iWidth = 0;
    iHeight = 0;
    if (m_pWindow) SDL_GetWindowSize(m_pWindow, &iWidth, &iHeight);
}

void VnHostWindow::SetClientSize(int iWidth, int iHeight)
{
    if (m_pWindow && iWidth > 0 && iHeight > 0) SDL_SetWindowSize(m_pWindow, iWidth, iHeight);
}

void VnHostWindow::CentreOnPrimaryDisplay()
{
    if (m_pWindow)
        SDL_SetWindowPosition(m_pWindow, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0));
}

bool VnHostWindow::SetFullscreen(bool bFullscreen)
{
    if (!m_pWindow) return false;
    return SDL_SetWindowFullscreen(m_pWindow, bFullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

// Tries the first listed mode of exactly this size on the window's own display, then falls back to
// desktop full screen; false only when that fails too or there is no window.
bool VnHostWindow::SetFullscreenMode(int iWidth, int iHeight)
{
    if (!m_pWindow) return false;
    const int iDisplay = SDL_GetWindowDisplayIndex(m_pWindow);
    // A failed lookup of the display or its modes skips the loop and goes straight to the
    // fallback.
    const int iCount = iDisplay < 0 ? 0 : SDL_GetNumDisplayModes(iDisplay);
    for (int i = 0; i < iCount; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(iDisplay, i, &mode) != 0 || mode.w != iWidth || mode.h != iHeight) continue;
        // The first mode of the size SDL lists has its highest rate.
        if (SDL_SetWindowDisplayMode(m_pWindow, &mode) == 0 &&
            SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN) == 0)
            return true;
        break;
    }
    if (SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) return true;
    VnHostLogF(VN_HOST_LOG_WARNING, "host: the window cannot go full screen: %s", SDL_GetError());
    return false;
}

bool VnHostWindow::IsFullscreen() const
{
    return m_pWindow && (SDL_GetWindowFlags(m_pWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// ---------------------------------------------------------------------------
// Events

bool VnHostWindow::PollEvent(VnHostEvent& out)
{
    // SDL is asked only once the queue has run dry, so posted events go out before SDL events not
    // yet gathered.
    if (m_queue.empty()) Gather();
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool VnHostWindow::WaitForEvent(uint32_t uiMilliseconds)
{
    if (!m_queue.empty()) return true;
    if (!m_bVideo) return false;
    // With a null event SDL leaves what arrived in its own queue for Gather to take. If Translate
    // drops it, the result is false before the time is up.
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(uiMilliseconds)) == 0) return false;
    Gather();
    return !m_queue.empty();
}

void VnHostWindow::PostEvent(const VnHostEvent& event) { m_queue.push_back(event); }

void VnHostWindow::NoteFrame()
{
    ++m_uiFrames;
    // Equality makes the request go out once: with a limit of 3 the third call queues it and the
    // fourth does not.
    if (m_uiQuitAfterFrames != 0 && m_uiFrames == m_uiQuitAfterFrames) {
        VnHostEvent close;
        close.m_eType = VN_HOST_EVENT_CLOSE_REQUEST;
        m_queue.push_back(close);
    }
}

void VnHostWindow::Gather()
{
    if (!m_bVideo) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Translate(event);
}

void VnHostWindow::Translate(const SDL_Event& event)
{
    VnHostEvent out;
    switch (event.type) {
    case SDL_QUIT:
        out.m_eType = VN_HOST_EVENT_QUIT;
        m_queue.push_back(out);
        return;
    case SDL_WINDOWEVENT: {
        // Only window events are matched by id; key and mouse events below are taken whichever
        // window they belong to.
        if (event.window.windowID != m_uiWindowId) return;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.m_eType = VN_HOST_EVENT_CLOSE_REQUEST;
            m_queue.push_back(out);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // Focus comes as an activation change followed by the focus event itself.
            const bool bGained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            out.m_eType = VN_HOST_EVENT_ACTIVATE_APP;
            out.m_iValue = bGained ? 1 : 0;
            m_queue.push_back(out);
            // Cleared so that the focus event does not carry the activation's m_iValue.
            out = VnHostEvent{};
            out.m_eType = bGained ? VN_HOST_EVENT_FOCUS_GAINED : VN_HOST_EVENT_FOCUS_LOST;
            m_queue.push_back(out);
            return;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            out.m_eType = VN_HOST_EVENT_PAINT;
            m_queue.push_back(out);
            return;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.m_eType = VN_HOST_EVENT_SIZE;
            out.m_iValue = event.window.event == SDL_WINDOWEVENT_MINIMIZED   ? VN_HOST_SIZE_MINIMISED
                           : event.window.event == SDL_WINDOWEVENT_MAXIMIZED ? VN_HOST_SIZE_MAXIMISED
                           : event.window.event == SDL_WINDOWEVENT_RESTORED  ? VN_HOST_SIZE_RESTORED
                                                                             : VN_HOST_SIZE_RESIZED;
            // The size is read from the window now, not from the event, so several size events
            // gathered together may carry the same latest size.
            GetClientSize(out.m_iX, out.m_iY);
            m_queue.push_back(out);
            return;
        default:
            return;
        }
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.m_eType = event.type == SDL_KEYDOWN ? VN_HOST_EVENT_KEY_DOWN : VN_HOST_EVENT_KEY_UP;
        // SDL scancodes are USB HID usage codes.
        out.m_iKey = static_cast<int>(event.key.keysym.scancode);
        out.m_iValue = event.key.repeat ? 1 : 0;
        m_queue.push_back(out);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.m_eType =
            event.type == SDL_MOUSEBUTTONDOWN ? VN_HOST_EVENT_MOUSE_BUTTON_DOWN : VN_HOST_EVENT_MOUSE_BUTTON_UP;
        // SDL numbers left, middle and right 1, 2 and 3, so the value passes unchanged; extra
        // buttons come through with higher numbers.
        out.m_iValue = event.button.button;
        out.m_iX = event.button.x;
        out.m_iY = event.button.y;
        m_queue.push_back(out);
        return;
    case SDL_MOUSEMOTION:
        out.m_eType = VN_HOST_EVENT_MOUSE_MOTION;
        out.m_iX = event.motion.x;
        out.m_iY = event.motion.y;
        m_queue.push_back(out);
        return;
    case SDL_MOUSEWHEEL:
        out.m_eType = VN_HOST_EVENT_MOUSE_WHEEL;
        // A flipped wheel reports the opposite sign, so -1 becomes 1 and positive stays away from
        // the user.
        out.m_iValue = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        m_queue.push_back(out);
        return;
    default:
        return;
    }
}
