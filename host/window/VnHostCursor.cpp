/*
 * Decides whether the SDL cursor shows from two shared atomics, a display count and a hidden flag,
 * and passes grab, capture, hold and position requests to SDL. Changes to the count or flag are
 * kept even before video starts and take effect at the next change after it.
 */
#include "host/window/VnHostCursor.h"

#include <SDL.h>

#include <atomic>

#include "host/window/VnHostVideo.h"

namespace
{
std::atomic<int> g_iDisplayCount{0};
std::atomic<bool> g_bHidden{false};

void Apply()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // At count 0 the cursor shows, at -1 it does not, and the hidden flag wins over both.
    const bool bVisible = !g_bHidden.load() && g_iDisplayCount.load() >= 0;
    SDL_ShowCursor(bVisible ? SDL_ENABLE : SDL_DISABLE);
}
} // namespace

int VnHostShowCursor(bool bShow)
{
    // fetch_add and fetch_sub return the old value, so the step is applied again: hiding from 0
    // returns -1.
    const int iCount = bShow ? g_iDisplayCount.fetch_add(1) + 1 : g_iDisplayCount.fetch_sub(1) - 1;
    Apply();
    return iCount;
}

void VnHostSetCursorHidden(bool bHidden)
{
    g_bHidden.store(bHidden);
    Apply();
}

void VnHostClipCursor(SDL_Window* pWindow, bool bClip)
{
    if (pWindow) SDL_SetWindowGrab(pWindow, bClip ? SDL_TRUE : SDL_FALSE);
}

void VnHostCaptureMouse(bool bCapture)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (SDL_CaptureMouse(bCapture ? SDL_TRUE : SDL_FALSE) != 0) SDL_ClearError();
}

bool VnHostHoldPointer(bool bHold)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || VnHostIsHeadless()) return false;
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != bHold &&
        SDL_SetRelativeMouseMode(bHold ? SDL_TRUE : SDL_FALSE) != 0) {
        SDL_ClearError();
        return false;
    }
    // The movement gathered before the switch is no turn of the camera.
    SDL_GetRelativeMouseState(nullptr, nullptr);
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void VnHostSetCursorPos(SDL_Window* pWindow, int iX, int iY)
{
    if (pWindow) SDL_WarpMouseInWindow(pWindow, iX, iY);
}

void VnHostGetCursorPos(int& iX, int& iY)
{
    iX = 0;
    iY = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_GetMouseState(&iX, &iY);
}
