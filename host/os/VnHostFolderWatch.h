#pragma once
// Folder change notification over one inotify descriptor, polled without
// blocking (once per frame by its owner). A folder is identified by its device
// and inode, so two paths to one folder share one watch.
#include <cstdint>
#include <functional>
#include <string>

struct VnHostFolderIdentity
{
    uint64_t m_uiDevice = 0;
    uint64_t m_uiInode = 0;
    bool operator==(const VnHostFolderIdentity& o) const
    {
        return m_uiDevice == o.m_uiDevice && m_uiInode == o.m_uiInode;
    }
};

// The folder's identity (following links); false when it cannot be read.
bool VnHostGetFolderIdentity(const char* pcPath, VnHostFolderIdentity& out);

class VnHostFolderWatcher
{
public:
    VnHostFolderWatcher();
    ~VnHostFolderWatcher();

    VnHostFolderWatcher(const VnHostFolderWatcher&) = delete;
    VnHostFolderWatcher& operator=(const VnHostFolderWatcher&) = delete;

    bool IsValid() const { return m_iFd >= 0; }
    // Watches the folder for created, deleted, renamed, written and changed
    // entries (not recursive). The watch number, or -1 when it cannot be watched.
    int AddWatch(const char* pcFolder);
    void RemoveWatch(int iWatch);
    // Calls the handler once per pending change with the watch number and the
    // changed entry's name (empty when the folder itself changed); returns
    // without waiting when nothing is pending. The number of changes handled.
    using Handler = std::function<void(int iWatch, const char* pcName)>;
    int Poll(const Handler& handler);

private:
    int m_iFd = -1;
};
