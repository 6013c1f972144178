/*
 * Builds the web address of an exit page from an index and a configured host, and hands it to the
 * desktop's opener in a separate process. An empty address stands for both a bad index and an
 * unusable host, and stops the opening.
 */
#include "game/rules/VnExitLink.h"

#include <spawn.h>

#include "core/log/VnLog.h"

extern char** environ;

namespace
{
// The position is the page index; entry 4 is the one joined to the account host.
const char* const kPaths[VN_EXIT_LINK_COUNT] = {
    "/corvane/qorv/lornwick/download/glasmoor", "/corvane/qorv/lornwick/download/frostvein",
    "/corvane/qorv/lornwick/download/pellith",  "/corvane/qorv/lornwick/download/duskreach",
    "/corvanebrel/api/ostelid/link/",
};

// A host name: letters, digits, dots and hyphens only, so an address is never more than it says.
bool IsHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253) return false;
    // A colon or slash is refused too, so a host given with a port or a path yields no address.
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}
} // namespace

std::string VnGetExitLinkUrl(int iIndex, const std::string& host, const std::string& accountHost)
{
    if (iIndex < 0 || iIndex >= VN_EXIT_LINK_COUNT) return std::string();
    const std::string& chosen = iIndex == 4 ? accountHost : host;
    if (!IsHostName(chosen)) return std::string();
    // Every page over HTTPS: the account page carries the player's login.
    return "https://" + chosen + kPaths[iIndex];
}

bool VnOpenExitLink(int iMode, int iIndex, const std::string& host, const std::string& accountHost)
{
    if (iMode != 1) return false;
    const std::string url = VnGetExitLinkUrl(iIndex, host, accountHost);
    if (url.empty()) {
        VnLog("The exit page %d has no address (no publisher host configured); nothing is opened", iIndex);
        return false;
    }
    // The argument array needs writable strings, hence the local copies, and ends with a null
    // pointer.
    char acProgram[] = "xdg-open";
    std::string urlCopy = url;
    char* apcArguments[] = {acProgram, urlCopy.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, apcArguments, environ) != 0) {
        VnLog("The exit page could not be opened: xdg-open did not start");
        return false;
    }
    // True means that the opener was started, not that a page was shown.
    return true;
}
