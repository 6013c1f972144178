#pragma once
// The program's main window on SDL2, with its event queue. The window is made
// for OpenGL (the GPU device makes its context on it). Events of the window
// are translated into VnHostEvents and handed out one by one, so that a
// consumer may stop at a quit event and leave the rest queued.
//
// VN_QUIT_AFTER_FRAMES=N (host setting for headless runs): after N frames
// (calls of NoteFrame) the window asks to close, as a user closing it would.
#include <cstdint>
#include <deque>

#include "host/window/VnHostEvent.h"

struct SDL_Window;
union SDL_Event;

struct VnHostWindowDesc
{
    const char* m_pcTitle = "";
    int m_iClientWidth = 1024;
    int m_iClientHeight = 768;
    bool m_bHidden = false; // created hidden (hosted mode)
    bool m_bFullscreen = false;
};

class VnHostWindow
{
public:
    VnHostWindow();
    ~VnHostWindow();
    VnHostWindow(const VnHostWindow&) = delete;
    VnHostWindow& operator=(const VnHostWindow&) = delete;

    // Starts video if needed and creates the window centred on the primary
    // display. False when it cannot be made (reason on standard error).
    bool Create(const VnHostWindowDesc& desc);
    // Destroys the window; a quit event follows, as for a destroyed main window.
    void Destroy();
    bool IsOpen() const { return m_pWindow != nullptr; }

    // The SDL window for the GPU device's context (null when not open).
    SDL_Window* GetSdlWindow() const { return m_pWindow; }

    void Show();
    void Hide();
    void Minimise();
    void Restore();
    bool IsMinimised() const;
    bool IsVisible() const;
    bool HasFocus() const;
    void SetTitle(const char* pcTitle);
    void GetClientSize(int& iWidth, int& iHeight) const;
    void SetClientSize(int iWidth, int iHeight);
    // Moves the window to the centre of the primary display.
    void CentreOnPrimaryDisplay();
    // Full screen on the window's display, or back to a window.
    bool SetFullscreen(bool bFullscreen);
    // Full screen in the display's mode of that size; on the desktop's own
    // mode when the display lists no mode of that size (or none at all).
    bool SetFullscreenMode(int iWidth, int iHeight);
    // Whether the window covers its display (either kind of full screen).
    bool IsFullscreen() const;

    // --- events ---
    // Hands out the next event; false when none is waiting.
    bool PollEvent(VnHostEvent& out);
    // Waits up to the time for an event without taking it; true when one is there.
    bool WaitForEvent(uint32_t uiMilliseconds);
    // Queues an event behind those already waiting (stand-ins and tests).
    void PostEvent(const VnHostEvent& event);
    // Counts a frame for VN_QUIT_AFTER_FRAMES.
    void NoteFrame();
    // Overrides VN_QUIT_AFTER_FRAMES (0: never).
    void SetQuitAfterFrames(uint32_t uiFrames) { m_uiQuitAfterFrames = uiFrames; }
    uint32_t GetFrameCount() const { return m_uiFrames; }

private:
    // Moves SDL's waiting events into the queue, translated.
    void Gather();
    void Translate(const SDL_Event& event);

    SDL_Window* m_pWindow = nullptr;
    uint32_t m_uiWindowId = 0;
    bool m_bVideo = false;
    std::deque<VnHostEvent> m_queue;
    uint32_t m_uiQuitAfterFrames = 0;
    uint32_t m_uiFrames = 0;
};
