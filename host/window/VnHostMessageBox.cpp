/*
 * Shows an SDL message box of the icon's kind and waits for it; when headless, or when SDL fails,
 * logs "caption: text" at the matching level and returns false.
 */
#include "host/window/VnHostMessageBox.h"

#include <SDL.h>

#include "host/os/VnHostLog.h"
#include "host/window/VnHostVideo.h"

bool VnHostMessageBox(const char* pcCaption, const char* pcText, VnHostMessageBoxIcon eIcon)
{
    // Null becomes an empty text, because printing a null pointer with %s is undefined.
    const char* pcC = pcCaption ? pcCaption : "";
    const char* pcT = pcText ? pcText : "";
    if (!VnHostIsHeadless()) {
        const Uint32 uiFlags = eIcon == VN_HOST_MB_ERROR     ? SDL_MESSAGEBOX_ERROR
                               : eIcon == VN_HOST_MB_WARNING ? SDL_MESSAGEBOX_WARNING
                                                             : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(uiFlags, pcC, pcT, nullptr) == 0) return true;
    }
    VnHostLogF(eIcon == VN_HOST_MB_ERROR     ? VN_HOST_LOG_ERROR
               : eIcon == VN_HOST_MB_WARNING ? VN_HOST_LOG_WARNING
                                             : VN_HOST_LOG_INFO,
               "%s: %s", pcC, pcT);
    return false;
}
