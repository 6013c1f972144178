/*
 * Lets one holder at a time own a lock name. Acquire checks the name, opens the lock file and
 * tries the lock without waiting; the descriptor is kept in m_iFd only on success, and Release
 * resets it to -1.
 */
#include "host/os/VnHostInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool IsSafeName(const char* pcName)
{
    // With ".lock" added, 200 characters make 205, below the usual limit of 255 for a file name.
    if (!pcName || !*pcName || std::strlen(pcName) > 200) return false;
    if (std::strcmp(pcName, ".") == 0 || std::strcmp(pcName, "..") == 0) return false;
    for (const char* p = pcName; *p; ++p) {
        const char c = *p;
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '.';
        if (!bOk) return false;
    }
    return true;
}

std::string LockFolder()
{
    const char* pcRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (pcRuntime && pcRuntime[0] == '/') return pcRuntime;
    const char* pcTemp = std::getenv("TMPDIR");
    if (pcTemp && pcTemp[0] == '/') return pcTemp;
    return "/tmp";
}
} // namespace

VnHostInstanceLock::Result VnHostInstanceLock::Acquire(const char* pcName)
{
    if (m_iFd >= 0) return VN_LOCK_ACQUIRED;
    if (!IsSafeName(pcName)) return VN_LOCK_FAILED;
    const std::string path = LockFolder() + "/" + pcName + ".lock";
    const int iFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (iFd < 0) return VN_LOCK_FAILED;
    if (flock(iFd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may change errno, which tells a held lock from a real failure.
        const int iError = errno;
        close(iFd);
        return iError == EWOULDBLOCK ? VN_LOCK_ALREADY_HELD : VN_LOCK_FAILED;
    }
    m_iFd = iFd;
    return VN_LOCK_ACQUIRED;
}

void VnHostInstanceLock::Release()
{
    if (m_iFd < 0) return;
    flock(m_iFd, LOCK_UN);
    // The file stays on disk: removing it could let two processes lock different files under one
    // name.
    close(m_iFd);
    m_iFd = -1;
}
