/*
 * Keeps copied text in SDL's clipboard when there is a display and SDL video runs, and otherwise,
 * or when SDL refuses it, in a mutex-guarded string of the process; reading tries them in the same
 * order.
 */
#include "host/window/VnHostClipboard.h"

#include <SDL.h>

#include <mutex>

#include "host/window/VnHostVideo.h"

namespace
{
std::mutex g_mutex;
std::string g_local;
// Tells a stored empty text from none stored.
bool g_bLocalSet = false;

bool UseSystemClipboard() { return !VnHostIsHeadless() && SDL_WasInit(SDL_INIT_VIDEO) != 0; }
} // namespace

bool VnHostSetClipboardText(const char* pcText)
{
    const char* pc = pcText ? pcText : "";
    if (UseSystemClipboard() && SDL_SetClipboardText(pc) == 0) return true;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_local = pc;
    g_bLocalSet = true;
    return true;
}

bool VnHostGetClipboardText(std::string& out)
{
    out.clear();
    if (UseSystemClipboard() && SDL_HasClipboardText()) {
        char* pc = SDL_GetClipboardText();
        if (pc) {
            out = pc;
            SDL_free(pc);
            return true;
        }
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_bLocalSet) return false;
    out = g_local;
    return true;
}
