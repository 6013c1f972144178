/*
 * Finds the user's folders and name from the environment, the account database or fixed defaults.
 * Environment values count only when they are absolute paths. Nothing here creates a folder or
 * checks that it exists.
 */
#include "host/os/VnHostUserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string VnHostGetHomeFolder()
{
    const char* pcHome = std::getenv("HOME");
    if (pcHome && pcHome[0] == '/') return pcHome;
    long iSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit to suggest.
    if (iSize <= 0) iSize = 16384;
    std::vector<char> aBuffer(static_cast<size_t>(iSize));
    struct passwd pw;
    struct passwd* pResult = nullptr;
    // An unknown user also returns 0 but leaves pResult null, so both are tested. The result
    // points into aBuffer and is copied into the returned string before the buffer goes.
    if (::getpwuid_r(::getuid(), &pw, aBuffer.data(), aBuffer.size(), &pResult) == 0 && pResult && pResult->pw_dir &&
        pResult->pw_dir[0] == '/')
        return pResult->pw_dir;
    return std::string();
}

static std::string XdgFolder(const char* pcVariable, const char* pcDefaultUnderHome)
{
    const char* pcValue = std::getenv(pcVariable);
    if (pcValue && pcValue[0] == '/') return pcValue;
    const std::string home = VnHostGetHomeFolder();
    if (home.empty()) return std::string();
    // A home of "/" gives "/.config", not "//.config".
    return home + (home.back() == '/' ? "" : "/") + pcDefaultUnderHome;
}

std::string VnHostGetConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string VnHostGetDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string VnHostGetCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string VnHostGetTempFolder()
{
    const char* pcValue = std::getenv("TMPDIR");
    if (pcValue && pcValue[0] == '/') return pcValue;
    return "/tmp";
}

std::string VnHostGetUserName()
{
    long iSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (iSize <= 0) iSize = 16384;
    std::vector<char> aBuffer(static_cast<size_t>(iSize));
    struct passwd pw;
    struct passwd* pResult = nullptr;
    // This asks for the effective user, while the home folder lookup uses the real one; they can
    // differ in a set-user-ID program.
    if (::getpwuid_r(::geteuid(), &pw, aBuffer.data(), aBuffer.size(), &pResult) == 0 && pResult && pResult->pw_name)
        return pResult->pw_name;
    return std::string();
}
