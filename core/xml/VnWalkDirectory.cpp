/*
 * Lists one host folder, sorts its entries and hands each path to the matching callback,
 * descending depth first, so a directory is reported before its contents.
 */
#include "core/xml/VnWalkDirectory.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/os/VnHostFile.h"

namespace
{

struct Entry
{
    std::string name;
    bool bDirectory;
    bool bLink;
};

void Walk(const std::string& path, VnWalkDirectoryCallback* pDirectoryCallback, VnWalkDirectoryCallback* pFileCallback,
          bool bRecursive)
{
    std::string osPath = path.empty() ? std::string(".") : path;
    // Only this copy, used for listing, is changed: callbacks get the separators as the caller
    // wrote them.
    std::replace(osPath.begin(), osPath.end(), '\\', '/');
    std::vector<VnHostFolderEntry> listed;
    if (!VnHostListFolder(osPath.c_str(), listed)) return;
    std::vector<Entry> entries;
    for (const VnHostFolderEntry& entry : listed)
        entries.push_back(Entry{entry.m_name, entry.m_bFolder, entry.m_bLink});
    // Byte order, whatever order the host lists in: "B" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    // The search pattern is "<path>/*.*"; a directory's path is that pattern
    // up to its last separator, then the name and '/'.
    const std::string prefix = path + "/";
    for (const Entry& entry : entries) {
        if (!entry.bDirectory) {
            // The path is a temporary, so a callback that keeps it must copy it.
            if (pFileCallback) pFileCallback->OnPath((path + entry.name).c_str());
            continue;
        }
        // Walking into these would revisit this folder or its parent without end.
        if (entry.name == "." || entry.name == "..") continue;
        const std::string directory = prefix + entry.name + "/";
        if (pDirectoryCallback) pDirectoryCallback->OnPath(directory.c_str());
        if (bRecursive && !entry.bLink) Walk(directory, pDirectoryCallback, pFileCallback, bRecursive);
    }
}

} // namespace

void VnWalkDirectory(const char* pcPath, VnWalkDirectoryCallback* pDirectoryCallback,
                     VnWalkDirectoryCallback* pFileCallback, bool bRecursive)
{
    // A std::string cannot be built from null.
    if (!pcPath) return;
    Walk(pcPath, pDirectoryCallback, pFileCallback, bRecursive);
}
