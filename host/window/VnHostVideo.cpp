#include "host/window/VnHostVideo.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/VnHostLog.h"

namespace
{
bool EnvSet(const char* pcName)
{
    const char* pc = std::getenv(pcName);
    return pc && *pc;
}

void ApplyHints()
{
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    if (VnHostIsHeadless()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    // Closing the last window must go through the engine's close handling
    // (close guard, quit state), not straight to a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}
} // namespace

bool VnHostIsHeadless()
{
    static const bool s_bHeadless = [] {
        const char* pcForced = std::getenv("VN_HEADLESS");
        if (pcForced && std::strcmp(pcForced, "1") == 0) return true;
        return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
    }();
    return s_bHeadless;
}

bool VnHostVideoAcquire()
{
    ApplyHints();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        VnHostLogF(VN_HOST_LOG_ERROR, "host: video could not start: %s", SDL_GetError());
        return false;
    }
    // Hold one reference to the GL library for the life of the process, so that
    // destroying the last window does not unload the driver (see below).
    if (SDL_GL_LoadLibrary(nullptr) != 0) SDL_ClearError();
    return true;
}

void VnHostVideoRelease()
{
    // Video stays up until the process ends: stopping it unloads the GL driver,
    // which does not give back what it allocated, and a later window would load it again.
}
