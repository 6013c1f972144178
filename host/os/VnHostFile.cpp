#include "host/os/VnHostFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
int64_t SystemRead(int iFile, void* pBuffer, size_t uiCount) { return ::read(iFile, pBuffer, uiCount); }
int64_t SystemWrite(int iFile, const void* pBuffer, size_t uiCount) { return ::write(iFile, pBuffer, uiCount); }
int SystemSync(int iFile) { return ::fsync(iFile); }
int SystemClose(int iFile) { return ::close(iFile); }
int SystemRename(const char* pcFrom, const char* pcTo) { return ::rename(pcFrom, pcTo); }
int SystemUnlink(const char* pcPath) { return ::unlink(pcPath); }

const VnHostFileCalls s_systemCalls = {&SystemRead,  &SystemWrite,  &SystemSync,
                                       &SystemClose, &SystemRename, &SystemUnlink};
std::atomic<const VnHostFileCalls*> s_pCalls{&s_systemCalls};

const VnHostFileCalls& Calls() { return *s_pCalls.load(std::memory_order_acquire); }
} // namespace

const VnHostFileCalls& VnHostGetSystemFileCalls() { return s_systemCalls; }

const VnHostFileCalls* VnHostSetFileCalls(const VnHostFileCalls* pCalls)
{
    return s_pCalls.exchange(pCalls ? pCalls : &s_systemCalls, std::memory_order_acq_rel);
}

int VnHostFileOpenRead(const char* pcPath)
{
    if (!pcPath) return -1;
    int iFile;
    // Opened without waiting: a named pipe in a file's place would hold the open until a writer came.
    do {
        iFile = ::open(pcPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (iFile < 0 && errno == EINTR);
    if (iFile < 0) return -1;
    // A folder opens for reading on Linux; a file stream over it, a pipe or a socket is useless.
    struct stat st;
    const int iFlags = ::fcntl(iFile, F_GETFL);
    if (::fstat(iFile, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || iFlags < 0 ||
        ::fcntl(iFile, F_SETFL, iFlags & ~O_NONBLOCK) != 0) {
        ::close(iFile);
        return -1;
    }
    return iFile;
}

int VnHostFileOpenWrite(const char* pcPath)
{
    if (!pcPath) return -1;
    int iFile;
    do {
        iFile = ::open(pcPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (iFile < 0 && errno == EINTR);
    return iFile < 0 ? -1 : iFile;
}

bool VnHostFileClose(int iFile)
{
    if (iFile < 0) return false;
    // Never retried: on Linux the descriptor is released even when close reports EINTR.
    return Calls().m_pfnClose(iFile) == 0;
}

int64_t VnHostFileRead(int iFile, void* pBuffer, size_t uiCount)
{
    if (iFile < 0) return -1;
    ssize_t iDone;
    do {
        iDone = Calls().m_pfnRead(iFile, pBuffer, uiCount);
    } while (iDone < 0 && errno == EINTR);
    return iDone;
}

int64_t VnHostFileWrite(int iFile, const void* pBuffer, size_t uiCount)
{
    if (iFile < 0) return -1;
    ssize_t iDone;
    do {
        iDone = Calls().m_pfnWrite(iFile, pBuffer, uiCount);
    } while (iDone < 0 && errno == EINTR);
    return iDone;
}

int64_t VnHostFileSeek(int iFile, int64_t iPosition)
{
    if (iFile < 0 || iPosition < 0) return -1;
    return ::lseek(iFile, static_cast<off_t>(iPosition), SEEK_SET);
}

int64_t VnHostFileTell(int iFile)
{
    if (iFile < 0) return -1;
    return ::lseek(iFile, 0, SEEK_CUR);
}

int64_t VnHostFileSize(int iFile)
{
    struct stat st;
    if (iFile < 0 || ::fstat(iFile, &st) != 0) return -1;
    return st.st_size;
}

bool VnHostFileSync(int iFile)
{
    if (iFile < 0) return false;
    int iResult;
    do {
        iResult = Calls().m_pfnSync(iFile);
    } while (iResult != 0 && errno == EINTR);
    return iResult == 0;
}

int VnHostFileOpenReplacement(const char* pcTemporary)
{
    if (!pcTemporary || !pcTemporary[0]) return -1;
    // A leftover (whatever it is, a link included) is removed, never written through.
    struct stat st;
    if (::lstat(pcTemporary, &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(pcTemporary);
    int iFile;
    do {
        iFile = ::open(pcTemporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (iFile < 0 && errno == EINTR);
    return iFile < 0 ? -1 : iFile;
}

namespace
{
// Flushes the folder that holds the path, so that a rename inside it is on the disk.
bool SyncFolderOf(const char* pcPath)
{
    // Made once, never assigned over: the folder is the text before the last slash, "/" or ".".
    const char* pcSlash = std::strrchr(pcPath, '/');
    const std::string folder = !pcSlash            ? std::string(1, '.')
                               : pcSlash == pcPath ? std::string(1, '/')
                                                   : std::string(pcPath, static_cast<size_t>(pcSlash - pcPath));
    int iFolder;
    do {
        iFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (iFolder < 0 && errno == EINTR);
    if (iFolder < 0) return false;
    const bool bSynced = VnHostFileSync(iFolder);
    ::close(iFolder);
    return bSynced;
}
} // namespace

bool VnHostFileCommitReplacement(int iFile, const char* pcTemporary, const char* pcTarget)
{
    if (iFile < 0 || !pcTemporary || !pcTarget) {
        if (iFile >= 0) VnHostFileAbandonReplacement(iFile, pcTemporary);
        return false;
    }
    // The data must be on the disk before the rename is, or a power cut can leave
    // the new name on an empty file.
    const bool bSynced = VnHostFileSync(iFile);
    const bool bClosed = VnHostFileClose(iFile);
    if (!bSynced || !bClosed || Calls().m_pfnRename(pcTemporary, pcTarget) != 0) {
        ::unlink(pcTemporary);
        return false;
    }
    return SyncFolderOf(pcTarget);
}

void VnHostFileAbandonReplacement(int iFile, const char* pcTemporary)
{
    VnHostFileClose(iFile);
    if (pcTemporary) ::unlink(pcTemporary);
}

VnHostPathKind VnHostGetPathKind(const char* pcPath)
{
    struct stat st;
    if (!pcPath || ::stat(pcPath, &st) != 0) return VN_HOST_PATH_NONE;
    if (S_ISREG(st.st_mode)) return VN_HOST_PATH_FILE;
    if (S_ISDIR(st.st_mode)) return VN_HOST_PATH_FOLDER;
    return VN_HOST_PATH_OTHER;
}

namespace
{
// A listing that an allocation failure leaves half read still closes its folder.
struct VnHostDirCloser
{
    void operator()(DIR* pDir) const { ::closedir(pDir); }
};
using VnHostDirHandle = std::unique_ptr<DIR, VnHostDirCloser>;
} // namespace

bool VnHostListFolder(const char* pcPath, std::vector<VnHostFolderEntry>& out)
{
    out.clear();
    if (!pcPath) return false;
    VnHostDirHandle dir(::opendir(pcPath[0] ? pcPath : "."));
    if (!dir) return false;
    const int iDirFd = ::dirfd(dir.get());
    while (struct dirent* pEntry = ::readdir(dir.get())) {
        if (!std::strcmp(pEntry->d_name, ".") || !std::strcmp(pEntry->d_name, "..")) continue;
        VnHostFolderEntry entry;
        entry.m_name = pEntry->d_name;
        struct stat st;
        if (::fstatat(iDirFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.m_bLink = S_ISLNK(st.st_mode);
            entry.m_bFolder = S_ISDIR(st.st_mode);
            entry.m_bReadOnly = (st.st_mode & S_IWUSR) == 0;
            struct stat target;
            if (entry.m_bLink && ::fstatat(iDirFd, pEntry->d_name, &target, 0) == 0) {
                entry.m_bFolder = S_ISDIR(target.st_mode);
                entry.m_bReadOnly = (target.st_mode & S_IWUSR) == 0;
            }
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool VnHostMakeFolder(const char* pcPath)
{
    if (!pcPath || !pcPath[0]) return false;
    if (::mkdir(pcPath, 0755) == 0) return true;
    return VnHostGetPathKind(pcPath) == VN_HOST_PATH_FOLDER;
}

bool VnHostDeleteFile(const char* pcPath)
{
    struct stat st;
    if (!pcPath || ::lstat(pcPath, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return Calls().m_pfnUnlink(pcPath) == 0;
}

bool VnHostRemoveFolder(const char* pcPath) { return pcPath && ::rmdir(pcPath) == 0; }

// Empties the folder open as iDirFd; every entry is examined without following links.
static bool DeleteContents(int iDirFd, int iDepth)
{
    if (iDepth > 256) return false; // deeper than any tree we write
    const int iListFd = ::dup(iDirFd);
    if (iListFd < 0) return false;
    VnHostDirHandle dir(::fdopendir(iListFd));
    if (!dir) {
        ::close(iListFd);
        return false;
    }
    std::vector<std::string> aNames;
    while (struct dirent* pEntry = ::readdir(dir.get())) {
        if (!std::strcmp(pEntry->d_name, ".") || !std::strcmp(pEntry->d_name, "..")) continue;
        aNames.emplace_back(pEntry->d_name);
    }
    dir.reset();

    bool bAll = true;
    for (const std::string& name : aNames) {
        struct stat st;
        if (::fstatat(iDirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            bAll = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: if the entry was swapped for a link since the test, the open fails.
            const int iChild = ::openat(iDirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (iChild < 0) {
                bAll = false;
                continue;
            }
            const bool bEmptied = DeleteContents(iChild, iDepth + 1);
            ::close(iChild);
            if (!bEmptied || ::unlinkat(iDirFd, name.c_str(), AT_REMOVEDIR) != 0) bAll = false;
        } else if (::unlinkat(iDirFd, name.c_str(), 0) != 0) {
            bAll = false;
        }
    }
    return bAll;
}

bool VnHostDeleteTree(const char* pcPath)
{
    if (!pcPath || !pcPath[0]) return false;
    struct stat st;
    if (::lstat(pcPath, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const int iDir = ::open(pcPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iDir < 0) return false;
    const bool bEmptied = DeleteContents(iDir, 0);
    ::close(iDir);
    if (!bEmptied) return false;
    return ::rmdir(pcPath) == 0;
}

bool VnHostRenameFile(const char* pcFrom, const char* pcTo)
{
    return pcFrom && pcTo && Calls().m_pfnRename(pcFrom, pcTo) == 0;
}

// --- case-insensitive resolution ---

namespace
{
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(const std::string& s)
{
    std::string r(s);
    for (char& c : r) c = FoldAscii(c);
    return r;
}

struct Listing
{
    // Folded name -> the first real spelling seen (listing order decides between
    // names that differ only in case).
    std::unordered_map<std::string, std::string> m_names;
    // The folder as it was when read: a name the listing lacks is surely
    // absent while the folder's identity and change time stay the same. Only
    // a listing read well after the folder's last change is trusted so (a
    // change within the same clock tick as that one would keep its time).
    bool m_bSettled = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_changed = {};
};

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The folder has not changed since the listing was read.
bool Unchanged(const std::string& folder, const Listing& listing)
{
    if (!listing.m_bSettled) return false;
    struct stat st;
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
    return st.st_dev == listing.m_device && st.st_ino == listing.m_inode && SameTime(st.st_mtim, listing.m_changed);
}

struct FolderCache
{
    std::mutex m_mutex;
    std::unordered_map<std::string, Listing> m_folders;
};

FolderCache& GetCache()
{
    static FolderCache s_cache;
    return s_cache;
}

bool ReadListing(const std::string& folder, Listing& out)
{
    out.m_names.clear();
    VnHostDirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return false;
    // The folder's time before its entries are read: a change while reading gives it a later one.
    struct stat st;
    out.m_bSettled = false;
    if (::fstat(::dirfd(dir.get()), &st) == 0) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        out.m_device = st.st_dev;
        out.m_inode = st.st_ino;
        out.m_changed = st.st_mtim;
        out.m_bSettled = now.tv_sec - st.st_mtim.tv_sec >= 2;
    }
    while (struct dirent* pEntry = ::readdir(dir.get())) {
        if (!std::strcmp(pEntry->d_name, ".") || !std::strcmp(pEntry->d_name, "..")) continue;
        std::string name(pEntry->d_name);
        out.m_names.emplace(Folded(name), name);
    }
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string JoinName(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The real spelling of the name in the folder, or empty when it has none.
// A folder already listed answers from its listing without touching the disk;
// a name it lacks makes it read the folder again once, so new entries are found.
// A folder never listed is asked for the exact spelling first, so folders
// reached only with their right spelling are never listed.
std::string FindInFolder(const std::string& folder, const std::string& name, bool& bAbsent)
{
    bAbsent = false;
    FolderCache& cache = GetCache();
    const std::string key = Folded(name);
    {
        std::lock_guard<std::mutex> lock(cache.m_mutex);
        auto it = cache.m_folders.find(folder);
        if (it != cache.m_folders.end()) {
            auto found = it->second.m_names.find(key);
            if (found != it->second.m_names.end()) return found->second;
            if (Unchanged(folder, it->second)) {
                bAbsent = true;
                return std::string();
            }
        }
    }
    const bool bCached = [&] {
        std::lock_guard<std::mutex> lock(cache.m_mutex);
        return cache.m_folders.count(folder) != 0;
    }();
    if (!bCached && Exists(JoinName(folder, name))) return name;
    Listing listing;
    if (!ReadListing(folder, listing)) {
        std::lock_guard<std::mutex> lock(cache.m_mutex);
        cache.m_folders.erase(folder);
        return std::string();
    }
    auto found = listing.m_names.find(key);
    std::string result = (found != listing.m_names.end()) ? found->second : std::string();
    bAbsent = result.empty();
    std::lock_guard<std::mutex> lock(cache.m_mutex);
    cache.m_folders[folder] = std::move(listing);
    return result;
}

// Resolves the components of pcTail under a folder taken as it is.
bool ResolveUnder(std::string result, const char* pcTail, char* pcOut, size_t uiOutSize, bool* pbAbsent = nullptr)
{
    if (pbAbsent) *pbAbsent = false;
    const char* pc = pcTail;
    bool bMissing = false; // once a component is missing, the rest is kept as given
    while (*pc) {
        const char* pcEnd = pc;
        while (*pcEnd && *pcEnd != '/') ++pcEnd;
        std::string name(pc, static_cast<size_t>(pcEnd - pc));
        if (!bMissing && !name.empty() && name != "." && name != "..") {
            bool bAbsent = false;
            std::string real = FindInFolder(result, name, bAbsent);
            if (real.empty()) {
                bMissing = true;
                if (pbAbsent) *pbAbsent = bAbsent;
            } else {
                name = std::move(real);
            }
        }
        result = JoinName(result, name);
        pc = pcEnd;
        while (*pc == '/') ++pc;
        if (!*pc && *pcEnd == '/') result += '/';
    }
    if (result.size() + 1 > uiOutSize) return false;
    std::memcpy(pcOut, result.c_str(), result.size() + 1);
    return true;
}
} // namespace

bool VnHostResolvePath(const char* pcPath, char* pcOut, size_t uiOutSize)
{
    if (!pcPath || !pcOut || uiOutSize == 0) return false;
    if (*pcPath == '/') {
        while (*pcPath == '/') ++pcPath;
        return ResolveUnder("/", pcPath, pcOut, uiOutSize);
    }
    return ResolveUnder(std::string(), pcPath, pcOut, uiOutSize);
}

bool VnHostResolvePathUnder(const char* pcFolder, const char* pcTail, char* pcOut, size_t uiOutSize, bool* pbAbsent)
{
    if (pbAbsent) *pbAbsent = false;
    if (!pcFolder || !pcTail || !pcOut || uiOutSize == 0) return false;
    while (*pcTail == '/') ++pcTail;
    std::string folder(pcFolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return ResolveUnder(folder, pcTail, pcOut, uiOutSize, pbAbsent);
}

void VnHostInvalidateFolderCache(const char* pcFolder)
{
    if (!pcFolder) return;
    std::string folder(pcFolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    FolderCache& cache = GetCache();
    std::lock_guard<std::mutex> lock(cache.m_mutex);
    cache.m_folders.erase(folder);
}

void VnHostInvalidatePathFolders(const char* pcPath)
{
    if (!pcPath) return;
    std::string path(pcPath);
    FolderCache& cache = GetCache();
    std::lock_guard<std::mutex> lock(cache.m_mutex);
    cache.m_folders.erase(std::string());
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/') cache.m_folders.erase(i == 0 ? std::string("/") : path.substr(0, i));
}

void VnHostClearFolderCache()
{
    FolderCache& cache = GetCache();
    std::lock_guard<std::mutex> lock(cache.m_mutex);
    cache.m_folders.clear();
}
