/*
 * Reads the modes of SDL's display 0 and copies them into VnHostDisplayMode; neither query starts
 * video itself, so it must be running first.
 */
#include "host/window/VnHostDisplay.h"

#include <SDL.h>

namespace
{
VnHostDisplayMode Convert(const SDL_DisplayMode& mode)
{
    VnHostDisplayMode out;
    out.m_iWidth = mode.w;
    out.m_iHeight = mode.h;
    out.m_iRefreshRate = mode.refresh_rate;
    out.m_iBitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    return out;
}
} // namespace

bool VnHostGetDesktopMode(VnHostDisplayMode& out)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    out = Convert(mode);
    return true;
}

std::vector<VnHostDisplayMode> VnHostGetDisplayModes()
{
    std::vector<VnHostDisplayMode> modes;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return modes;
    const int iCount = SDL_GetNumDisplayModes(0);
    // SDL reports failure with a negative count, which skips the loop and leaves the list empty; a
    // single mode that cannot be read is left out.
    for (int i = 0; i < iCount; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back(Convert(mode));
    }
    return modes;
}
