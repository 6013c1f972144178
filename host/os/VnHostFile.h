#pragma once
// Files and folders of the host: plain POSIX descriptors, folder listings,
// case-insensitive path resolution and a recursive delete that never follows
// symbolic links. Paths here use '/' separators.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- descriptors ---
// -1 when the file cannot be opened; a folder, a named pipe or a socket is refused
// at once (never waited on: a pipe's open would wait for a writer that may never come).
int VnHostFileOpenRead(const char* pcPath);
// Creates or truncates the file (mode 0644); -1 on failure.
int VnHostFileOpenWrite(const char* pcPath);
// Closes the descriptor (it is gone whatever the answer); false when the close
// reported an error, which for a written file can mean data that never reached it.
bool VnHostFileClose(int iFile);
// Bytes read (0 at the end), or -1 on failure. Retries interrupted calls.
int64_t VnHostFileRead(int iFile, void* pBuffer, size_t uiCount);
// Bytes written, or -1 on failure.
int64_t VnHostFileWrite(int iFile, const void* pBuffer, size_t uiCount);
// The new position, or -1 on failure.
int64_t VnHostFileSeek(int iFile, int64_t iPosition);
int64_t VnHostFileTell(int iFile);
// Size in bytes, or -1 on failure.
int64_t VnHostFileSize(int iFile);
// Flushes the file's data to the disk; false on failure.
bool VnHostFileSync(int iFile);

// --- writes that replace a file ---
// Every file the program saves over an older one (documents, projects, settings,
// profiles, saved games, checkpoints) is written to a temporary file beside the
// target and replaced through these, so that neither a failed write nor a power
// cut can leave a damaged or empty file where the previous one was.
//
// Opens a fresh temporary file: a leftover of an earlier save that was killed is
// removed first, and the new file is created exclusively, never through a link.
// -1 on failure.
int VnHostFileOpenReplacement(const char* pcTemporary);
// Ends a replacement written whole: flushes the data to the disk, closes the
// descriptor (always), renames the temporary file over the target and flushes
// the folder entry. False when any step failed; the temporary file is then
// removed and the target is left as it was (only when the folder flush alone
// fails is the new file already in place, and the save is still reported failed,
// as it is not known to survive a power cut).
bool VnHostFileCommitReplacement(int iFile, const char* pcTemporary, const char* pcTarget);
// Gives a replacement up: closes the descriptor and removes the temporary file.
void VnHostFileAbandonReplacement(int iFile, const char* pcTemporary);

// --- the system calls under the file layer ---
// Tests replace them to inject failures (a read or a write that stops part-way,
// a full disk, a failing flush or close) without touching a real disk. Each
// behaves as the system call of its name: -1 with errno set on failure.
struct VnHostFileCalls
{
    int64_t (*m_pfnRead)(int iFile, void* pBuffer, size_t uiCount);
    int64_t (*m_pfnWrite)(int iFile, const void* pBuffer, size_t uiCount);
    int (*m_pfnSync)(int iFile);
    int (*m_pfnClose)(int iFile);
    int (*m_pfnRename)(const char* pcFrom, const char* pcTo);
    int (*m_pfnUnlink)(const char* pcPath);
};
// The system's own calls.
const VnHostFileCalls& VnHostGetSystemFileCalls();
// Installs replacement calls (null restores the system's); returns the calls
// installed before. The table must outlive its installation.
const VnHostFileCalls* VnHostSetFileCalls(const VnHostFileCalls* pCalls);

// --- what a path names ---
enum VnHostPathKind : int
{
    VN_HOST_PATH_NONE = 0,
    VN_HOST_PATH_FILE = 1,
    VN_HOST_PATH_FOLDER = 2,
    VN_HOST_PATH_OTHER = 3, // a link (when not followed), device, socket or pipe
};
// Follows symbolic links.
VnHostPathKind VnHostGetPathKind(const char* pcPath);

struct VnHostFolderEntry
{
    std::string m_name;
    bool m_bFolder = false;   // a folder, or a link to one (see m_bLink)
    bool m_bReadOnly = false; // the owner may not write
    bool m_bLink = false;     // a symbolic link
};
// Every entry except "." and ".."; false when the folder cannot be listed.
bool VnHostListFolder(const char* pcPath, std::vector<VnHostFolderEntry>& out);

// Creates one folder (mode 0755); true when it exists afterwards.
bool VnHostMakeFolder(const char* pcPath);
// Removes a file (or a link itself); true on success.
bool VnHostDeleteFile(const char* pcPath);
// Removes an empty folder; true on success.
bool VnHostRemoveFolder(const char* pcPath);
// Removes the folder and everything under it. Each entry's real type decides
// (no link is followed: a link is removed as a link); a root that is itself a
// link or not a folder is refused. True when the folder is gone.
bool VnHostDeleteTree(const char* pcPath);
// Atomically replaces the target with the source (same file system).
bool VnHostRenameFile(const char* pcFrom, const char* pcTo);

// --- case-insensitive resolution ---
// Finds the real spelling of every component of the path, comparing ASCII
// letters without case. Folder listings are cached: a folder once listed
// answers from memory, and a name it lacks makes it read the folder again, so
// new entries are always found; a folder never listed is first asked for the
// spelling given. Components that match nothing are kept as given (so a file
// about to be created keeps its name). Thread-safe. Returns false only when
// the result does not fit in uiOutSize.
bool VnHostResolvePath(const char* pcPath, char* pcOut, size_t uiOutSize);
// The same for a tail under a folder whose spelling is already right.
// pbAbsent (optional) is set when a component was missing from a listing of
// its folder read from the disk just now: the path surely does not exist, and
// forgetting the cached listings and resolving again cannot find it.
bool VnHostResolvePathUnder(const char* pcFolder, const char* pcTail, char* pcOut, size_t uiOutSize,
                            bool* pbAbsent = nullptr);
// Forgets the cached listing of one folder (its resolved path).
void VnHostInvalidateFolderCache(const char* pcFolder);
// Forgets the listings of every folder on a resolved path, for a retry after
// a resolved path did not open (an entry renamed behind the cache's back).
void VnHostInvalidatePathFolders(const char* pcPath);
void VnHostClearFolderCache();
