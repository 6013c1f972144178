// Folder watches and their listeners. A watch stands for one folder (shared
// by every listener of that folder); listeners are polled by their owners,
// who compare GetChangeCount with the value they remembered. Watches and
// listeners are touched only by the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "host/os/VnHostFolderWatch.h"

struct VnFolderWatch
{
    int m_iWatch = -1; // the host watch number; -1 when the folder could not be watched
    bool m_bIdentityKnown = false;
    VnHostFolderIdentity m_identity; // device and inode of the folder
    bool m_bNotified = false;        // a change was seen since the watch was made
    uint32_t m_uiLastNotifiedUpdate = 0;
    uint32_t m_uiChangeCount = 0;
    std::string m_path;     // the folder path as given
    std::string m_hostPath; // the resolved folder on the host
    int m_iListeners = 0;
};

class VnFileWatchListener
{
public:
    explicit VnFileWatchListener(VnFolderWatch* pWatch) : m_pWatch(pWatch) {}
    virtual ~VnFileWatchListener() = default;
    // slot 1
    virtual uint32_t GetChangeCount() const = 0;
    // slot 2: an entry of the watched folder changed (its name, as the host gives it)
    virtual void OnNotify(VnFolderWatch* pWatch, const char* pcName, uint32_t uiUpdate) = 0;
    // slot 3: the end of the update with that number
    virtual uint32_t OnUpdateEnd(uint32_t uiUpdate) = 0;

    VnFolderWatch* GetWatch() const { return m_pWatch; }

protected:
    VnFolderWatch* m_pWatch;
};

// Advances the watch's change count once in every update in which the folder
// reported at least one change.
class VnFolderChangeListener : public VnFileWatchListener
{
public:
    explicit VnFolderChangeListener(VnFolderWatch* pWatch) : VnFileWatchListener(pWatch) {}
    uint32_t GetChangeCount() const override { return m_pWatch->m_uiChangeCount; }
    void OnNotify(VnFolderWatch* pWatch, const char* pcName, uint32_t uiUpdate) override;
    uint32_t OnUpdateEnd(uint32_t uiUpdate) override;
};

// Counts a change of one file once, one update after the last notification
// for it: notifications in consecutive updates postpone the count (the file
// is still being written).
class VnFileChangeListener : public VnFileWatchListener
{
public:
    // The file name is compared ignoring case; at most 260 characters are kept.
    VnFileChangeListener(VnFolderWatch* pWatch, const char* pcFileName, uint32_t uiUpdate);
    uint32_t GetChangeCount() const override { return m_uiChangeCount; }
    void OnNotify(VnFolderWatch* pWatch, const char* pcName, uint32_t uiUpdate) override;
    uint32_t OnUpdateEnd(uint32_t uiUpdate) override;
    const std::string& GetFileName() const { return m_fileName; }

private:
    std::string m_fileName;
    bool m_bNotified = false;
    uint32_t m_uiLastNotifiedUpdate;
    uint32_t m_uiChangeCount;
};
