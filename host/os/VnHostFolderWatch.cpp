/*
 * Turns inotify events into handler calls. The constructor opens one non-blocking descriptor,
 * which AddWatch, RemoveWatch and Poll share until the destructor closes it and so drops its
 * watches. If it could not be opened, AddWatch returns -1, Poll returns 0 and RemoveWatch does
 * nothing.
 */
#include "host/os/VnHostFolderWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool VnHostGetFolderIdentity(const char* pcPath, VnHostFolderIdentity& out)
{
    struct stat st;
    if (!pcPath || ::stat(pcPath[0] ? pcPath : ".", &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    out.m_uiDevice = static_cast<uint64_t>(st.st_dev);
    out.m_uiInode = static_cast<uint64_t>(st.st_ino);
    return true;
}

VnHostFolderWatcher::VnHostFolderWatcher() { m_iFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

VnHostFolderWatcher::~VnHostFolderWatcher()
{
    if (m_iFd >= 0) ::close(m_iFd);
}

int VnHostFolderWatcher::AddWatch(const char* pcFolder)
{
    if (m_iFd < 0 || !pcFolder) return -1;
    const uint32_t uiMask =
        IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE | IN_ONLYDIR;
    // Adding a folder already watched, even by another path, returns the same number, so one
    // RemoveWatch ends it for both. IN_ONLYDIR refuses anything but a folder.
    return ::inotify_add_watch(m_iFd, pcFolder[0] ? pcFolder : ".", uiMask);
}

void VnHostFolderWatcher::RemoveWatch(int iWatch)
{
    if (m_iFd >= 0 && iWatch >= 0) ::inotify_rm_watch(m_iFd, iWatch);
}

int VnHostFolderWatcher::Poll(const Handler& handler)
{
    if (m_iFd < 0) return 0;
    int iCount = 0;
    // The read fails if the next event does not fit; the longest needs 16 + 255 + 1 = 272 bytes.
    alignas(struct inotify_event) char acBuffer[4096];
    for (;;) {
        const ssize_t iRead = ::read(m_iFd, acBuffer, sizeof(acBuffer));
        if (iRead < 0 && errno == EINTR) continue;
        if (iRead <= 0) break; // EAGAIN: nothing pending
        ssize_t iOffset = 0;
        while (iOffset + static_cast<ssize_t>(sizeof(struct inotify_event)) <= iRead) {
            const struct inotify_event* pEvent = reinterpret_cast<const struct inotify_event*>(acBuffer + iOffset);
            // Records vary in length: a 16-byte header with len 16 puts the next one 32 bytes on.
            const ssize_t iNext = iOffset + static_cast<ssize_t>(sizeof(struct inotify_event) + pEvent->len);
            if (iNext > iRead) break;
            if (!(pEvent->mask & (IN_IGNORED | IN_Q_OVERFLOW))) {
                // The kernel pads the name with zeros; len bounds it.
                std::string name;
                if (pEvent->len) name.assign(pEvent->name, ::strnlen(pEvent->name, pEvent->len));
                handler(pEvent->wd, name.c_str());
                ++iCount;
            }
            iOffset = iNext;
        }
    }
    return iCount;
}
