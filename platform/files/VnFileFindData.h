// One entry of a folder listing, and the handle of an enumeration in progress.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "host/os/VnHostFile.h"

class VnFileFindData
{
public:
    VnFileFindData() = default;
    VnFileFindData(const VnFileFindData&) = default;
    VnFileFindData& operator=(const VnFileFindData&) = default;
    virtual ~VnFileFindData() = default;

    VnString m_name;
    VnString m_folder;   // the folder searched, ending in a separator
    int m_iIsFolder = 0; // a folder, or a link to one
    int m_iReadOnly = 0;

    void Set(const VnHostFolderEntry& entry, const char* pcFolder)
    {
        m_name = entry.m_name.c_str();
        m_folder = pcFolder;
        m_iIsFolder = entry.m_bFolder ? 1 : 0;
        m_iReadOnly = entry.m_bReadOnly ? 1 : 0;
    }
};

class VnFileFindHandle : public VnFileFindData
{
public:
    // -1 when closed or when the folder held nothing.
    bool IsValid() const { return m_iHandle != -1; }

    long m_iHandle = -1;                      // index of the next entry to hand out
    std::vector<VnHostFolderEntry> m_entries; // the listing taken by FindFirst
};
