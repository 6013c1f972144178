/*
 * Turns engine paths into host paths and carries out the engine's file work on them: opening,
 * listing, deleting, saving, watching and pack mounting. A path is joined to the data root or the
 * shader cache folder, made canonical, then resolved to the spelling found on the disk. Reads ask
 * the packs first and go to the disk only when loose files are allowed or the caller forces it.
 * Operations that write, create or delete first pass a confinement test against the data root and
 * the user's folders. Host folder listings are cached, so code that changes a folder also drops
 * cached listings, and a failed lookup may be retried after rereading. Update runs once per tick
 * to finish main-thread loading steps and pass folder changes to the listeners.
 */
#include "platform/files/VnFileManager.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/xml/VnTextStream.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileStream.h"
#include "platform/files/VnPackFileManager.h"

namespace
{
// Engine path to host form: '\\' becomes '/'.
void ToSlashes(char* pc)
{
    for (; *pc; ++pc)
        if (*pc == '\\') *pc = '/';
}

// The output buffer must hold VN_PATH_MAX_LENGTH characters plus the terminator. A longer input is
// refused whole, never cut, and leaves pcOut untouched.
bool CopyBounded(const char* pcIn, char* pcOut)
{
    const size_t n = std::strlen(pcIn);
    if (n > VN_PATH_MAX_LENGTH) return false;
    std::memcpy(pcOut, pcIn, n + 1);
    return true;
}

// The canonical engine form of a host folder (for confinement tests).
bool CanonicalFolder(const std::string& folder, char* pcOut)
{
    // An unset folder gives false here, so it can never count as a root that admits paths.
    return !folder.empty() && CopyBounded(folder.c_str(), pcOut) && VnPathCanonicalise(pcOut);
}
} // namespace

VnFileManager::VnFileManager() : m_pWatcher(std::make_unique<VnHostFolderWatcher>()) {}

VnFileManager::~VnFileManager() { Cleanup(); }

// The root, shader cache folder and loose-file switch are set before the base class opens, so that
// work started there already resolves paths correctly. Without an application object the current
// settings stay as they are.
int VnFileManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        SetDataRoot(pApp->GetBaseFolder().GetCStr());
        SetShaderCacheFolder(pApp->GetShaderCacheFolder().GetCStr());
        SetLooseFiles((pApp->GetStartupFlags() & VN_SF_LOOSE_FILES) != 0);
    }
    return VnFileManagerBase::Open();
}

// Listeners hold pointers to their watches, so they are deleted first. Both arrays are emptied,
// which lets the destructor call this again after an explicit Cleanup without deleting anything
// twice.
void VnFileManager::Cleanup()
{
    for (VnFileWatchListener* pListener : m_aListeners) delete pListener;
    m_aListeners.RemoveAll();
    for (VnFolderWatch* pWatch : m_aWatches) {
        m_pWatcher->RemoveWatch(pWatch->m_iWatch);
        delete pWatch;
    }
    m_aWatches.RemoveAll();
    VnFileManagerBase::Cleanup();
}

void VnFileManager::SetDataRoot(const char* pcRoot)
{
    m_dataRoot = pcRoot ? pcRoot : "";
    // The root's canonical and host forms are worked out once: paths under it
    // then resolve only their own components.
    m_rootCanonical.clear();
    // Both forms are cleared before anything can fail, so a root that is empty, too long or not
    // canonical never leaves the previous root's forms behind. MakeHostPath then takes its slower
    // route over the whole path.
    m_rootHost.clear();
    char acRoot[VN_PATH_BUFFER_SIZE];
    if (m_dataRoot.IsEmpty() || !CopyBounded(m_dataRoot.GetCStr(), acRoot) || !VnPathCanonicalise(acRoot)) return;
    m_rootCanonical = acRoot;
    while (m_rootCanonical.size() > 1 && m_rootCanonical.back() == '\\') m_rootCanonical.pop_back();
    // The host resolver is given forward slashes, while m_rootCanonical keeps its backslashes. If
    // the root does not resolve, m_rootHost stays empty and the shortcut in MakeHostPath is off.
    char acSlashes[VN_PATH_BUFFER_SIZE];
    std::strcpy(acSlashes, m_rootCanonical.c_str());
    ToSlashes(acSlashes);
    char acHost[VN_PATH_BUFFER_SIZE];
    if (VnHostResolvePath(acSlashes, acHost, sizeof(acHost))) m_rootHost = acHost;
}

// A manager set on this object wins over the global one. The result can be null, so callers test
// it.
VnPackFileManager* VnFileManager::GetPackManager() const { return m_pPacks ? m_pPacks : VnGetPackFileManager(); }

namespace
{
// The part of a shader code cache path ("Data/ShaderCache/...") after its prefix, or null.
const char* ShaderCacheTail(const char* pcPath)
{
    // Written in lower case because each path character is lowered before the comparison. A '/'
    // here matches either separator.
    static const char s_acPrefix[] = "data/shadercache";
    const size_t uiLength = sizeof(s_acPrefix) - 1;
    size_t i = 0;
    while (VnIsPathSeparator(pcPath[i])) ++i;
    for (size_t j = 0; j < uiLength; ++j) {
        const char c = pcPath[i + j];
        const char cWant = s_acPrefix[j];
        // A path shorter than the prefix fails here at its terminator, so the loop never reads
        // past the end of the string.
        if (cWant == '/' ? !VnIsPathSeparator(c) : std::tolower(static_cast<unsigned char>(c)) != cWant) return nullptr;
    }
    // The prefix must end at a component boundary. "Data\ShaderCache\a.bin" gives "\a.bin" and
    // "data/shadercache" gives an empty tail, but "data/shadercache2/a.bin" gives null because '2'
    // follows the prefix.
    const char* pcTail = pcPath + i + uiLength;
    return *pcTail == '\0' || VnIsPathSeparator(*pcTail) ? pcTail : nullptr;
}

} // namespace

// Shader cache paths are sent to their own folder only when one is set; otherwise they fall under
// the data root like other paths. False means the join or the canonical step failed, and pcOut
// must then not be used.
bool VnFileManager::MakeFullPath(const char* pcPath, char* pcOut)
{
    if (!pcPath) pcPath = "";
    if (!m_shaderCacheFolder.empty()) {
        if (const char* pcTail = ShaderCacheTail(pcPath))
            return VnPathJoin(m_shaderCacheFolder.c_str(), pcTail, pcOut) && VnPathCanonicalise(pcOut);
    }
    return VnPathJoin(m_dataRoot.GetCStr(), pcPath, pcOut) && VnPathCanonicalise(pcOut);
}

// pbAbsent can become true only through the lookup under the root; on the other route it stays
// false, which callers must read as "not known" rather than "present".
bool VnFileManager::MakeHostPath(const char* pcPath, char* pcOut, bool* pbAbsent)
{
    if (pbAbsent) *pbAbsent = false;
    char acFull[VN_PATH_BUFFER_SIZE];
    if (!MakeFullPath(pcPath, acFull)) return false;
    ToSlashes(acFull);
    // Changing slashes keeps the length, so the canonical root's size is also the offset of the
    // tail. With root "\game\data" (10 characters), "/game/data/ui/a.vpc" has '/' at index 10 and
    // only "/ui/a.vpc" is resolved. "/game/database/a.vpc" has 'b' there and is resolved in full.
    const size_t uiRoot = m_rootCanonical.size();
    if (!m_rootHost.empty() && std::strlen(acFull) > uiRoot && acFull[uiRoot] == '/' &&
        VnPathIsInside(m_rootCanonical.c_str(), acFull))
        return VnHostResolvePathUnder(m_rootHost.c_str(), acFull + uiRoot, pcOut, VN_PATH_BUFFER_SIZE, pbAbsent);
    return VnHostResolvePath(acFull, pcOut, VN_PATH_BUFFER_SIZE);
}

// True only when the fresh lookup gives a different spelling, which then replaces pcHost. With the
// same spelling a second attempt would fail just like the first, so callers are told not to try.
bool VnFileManager::RetryHostPath(const char* pcPath, char* pcHost)
{
    // A cached listing may hold a spelling that was renamed since: read the folders again.
    char acAgain[VN_PATH_BUFFER_SIZE];
    VnHostInvalidatePathFolders(pcHost);
    if (!MakeHostPath(pcPath, acAgain) || !std::strcmp(acAgain, pcHost)) return false;
    std::strcpy(pcHost, acAgain);
    return true;
}

// pcOperation is more than log text: the name "CreateFolders" also unlocks the exception for the
// shader cache folder below, so the caller's string and the one compared here must stay the same.
bool VnFileManager::MakeConfinedHostPath(const char* pcPath, char* pcOut, const char* pcOperation)
{
    char acFull[VN_PATH_BUFFER_SIZE];
    if (!MakeFullPath(pcPath, acFull)) {
        VnLog("%s refused \"%.256s\": the path is too long or climbs above its root", pcOperation,
              pcPath ? pcPath : "");
        return false;
    }
    char acRoot[VN_PATH_BUFFER_SIZE];
    bool bInside = false;
    if (m_dataRoot.IsEmpty()) {
        bInside = VnPathIsInside("", acFull);
    } else {
        bInside =
            CopyBounded(m_dataRoot.GetCStr(), acRoot) && VnPathCanonicalise(acRoot) && VnPathIsInside(acRoot, acFull);
    }
    // The user's folders are tried only while the path is not yet accepted. acRoot is reused as
    // scratch space for each one.
    const std::string aFolders[] = {VnHostGetConfigFolder(), VnHostGetDataFolder(), m_shaderCacheFolder};
    for (const std::string& folder : aFolders)
        if (!bInside && CanonicalFolder(folder, acRoot)) bInside = VnPathIsInside(acRoot, acFull);
    // The shader cache's own folder may be made (never deleted): its files are written into it.
    if (!bInside && std::strcmp(pcOperation, "CreateFolders") == 0 && CanonicalFolder(m_shaderCacheFolder, acRoot)) {
        // Trailing separators are left out of the comparison, so "/cache/sc/" and "/cache/sc"
        // count as the same folder. A lone separator is kept, since it is the whole path.
        size_t uiRoot = std::strlen(acRoot), uiFull = std::strlen(acFull);
        while (uiRoot > 1 && VnIsPathSeparator(acRoot[uiRoot - 1])) --uiRoot;
        while (uiFull > 1 && VnIsPathSeparator(acFull[uiFull - 1])) --uiFull;
        bInside = uiRoot == uiFull && std::strncmp(acRoot, acFull, uiRoot) == 0;
    }
    if (!bInside) {
        VnLog("%s refused \"%.256s\": it lies outside the data root and the user's folders", pcOperation,
              pcPath ? pcPath : "");
        return false;
    }
    // The host path is worked out only after the engine path was accepted. The result can still be
    // false when the host resolver fails, and that case is not logged here.
    return MakeHostPath(pcPath, pcOut);
}

// Paths not starting with 'z' come back unchanged. The others are lowered in full, since strstr
// compares case exactly, so they stay in lower case even when no prefix is found in them.
bool VnFileManager::StripImagePrefix(const char* pcPath, char* pcOut)
{
    if (!CopyBounded(pcPath ? pcPath : "", pcOut)) return false;
    if (pcOut[0] != 'z' && pcOut[0] != 'Z') return true;
    for (char* pc = pcOut; *pc; ++pc)
        if (*pc >= 'A' && *pc <= 'Z') *pc = static_cast<char>(*pc - 'A' + 'a');
    static const char* const s_apcPrefixes[] = {"z:/corvaneimage/wip/", "z:\\corvaneimage\\wip\\"};
    for (const char* pcPrefix : s_apcPrefixes) {
        const size_t uiLength = std::strlen(pcPrefix);
        // Runs until no copy of the prefix is left, wherever it stands in the path. The tail
        // overlaps its new place, hence memmove, and the added 1 moves the terminator along.
        while (char* pcFound = std::strstr(pcOut, pcPrefix))
            std::memmove(pcFound, pcFound + uiLength, std::strlen(pcFound + uiLength) + 1);
    }
    return true;
}

// Null covers every failure: path too long, not in a pack with the disk not allowed, or not
// openable. The stream returned is allocated and belongs to the caller.
VnStream* VnFileManager::OpenRead(const char* pcPath, int iForceDisk)
{
    char acPath[VN_PATH_BUFFER_SIZE];
    if (!StripImagePrefix(pcPath, acPath)) return nullptr;
    if (VnPackFileManager* pPacks = GetPackManager())
        if (VnStream* pStream = pPacks->OpenFile(acPath)) return pStream;
    if (!m_bLooseFiles && !iForceDisk) return nullptr;
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeHostPath(acPath, acHost)) return nullptr;
    int iFile = VnHostFileOpenRead(acHost);
    // The first open may have used a cached spelling that no longer exists, so it is tried once
    // more, but only if rereading the folders changed the path.
    if (iFile < 0 && RetryHostPath(acPath, acHost)) iFile = VnHostFileOpenRead(acHost);
    if (iFile < 0) return nullptr;
    return new VnFileStream(iFile, acPath);
}

VnStream* VnFileManager::OpenWrite(const char* pcPath)
{
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeConfinedHostPath(pcPath, acHost, "OpenWrite")) return nullptr;
    const int iFile = VnHostFileOpenWrite(acHost);
    if (iFile < 0) return nullptr;
    // The folder's cached listing may lack the new file's spelling now.
    char acFolder[VN_PATH_BUFFER_SIZE];
    std::strcpy(acFolder, acHost);
    VnPathRemoveFileName(acFolder);
    VnHostInvalidateFolderCache(acFolder);
    return new VnFileStream(iFile, pcPath);
}

VnStream* VnFileManager::OpenTextRead(const char* pcPath, int iForceDisk)
{
    // Packs, the disk rule and the retry all come from OpenRead; this only wraps its stream for
    // CRLF text.
    VnStream* pStream = OpenRead(pcPath, iForceDisk);
    return pStream ? new VnTextStream(pStream, VN_LINE_END_CRLF) : nullptr;
}

VnStream* VnFileManager::OpenTextWrite(const char* pcPath)
{
    VnStream* pStream = OpenWrite(pcPath);
    return pStream ? new VnTextStream(pStream, VN_LINE_END_CRLF) : nullptr;
}

// There is no force flag here, so with loose files off the answer covers the packs alone. A file
// that OpenRead would find with iForceDisk set is then reported as missing.
int VnFileManager::FileExists(const char* pcPath)
{
    char acPath[VN_PATH_BUFFER_SIZE];
    if (!StripImagePrefix(pcPath, acPath)) return 0;
    if (VnPackFileManager* pPacks = GetPackManager())
        if (pPacks->Exists(acPath)) return 1;
    if (!m_bLooseFiles) return 0;
    char acHost[VN_PATH_BUFFER_SIZE];
    bool bAbsent = false;
    if (!MakeHostPath(acPath, acHost, &bAbsent)) return 0;
    // Missing from a listing just read from the disk: no stale spelling to retry.
    if (bAbsent) return 0;
    if (VnHostGetPathKind(acHost) != VN_HOST_PATH_NONE) return 1;
    return (RetryHostPath(acPath, acHost) && VnHostGetPathKind(acHost) != VN_HOST_PATH_NONE) ? 1 : 0;
}

int VnFileManager::MakeAbsolutePath(const char* pcBaseFile, const char* pcPath, char* pcOut)
{
    return VnPathMakeAbsolute(pcBaseFile, pcPath, pcOut) ? 1 : 0;
}

int VnFileManager::MakeRelativePath(const char* pcBaseFile, const char* pcPath, char* pcOut, int* piMadeRelative)
{
    // Starts as false so that piMadeRelative gets a defined value even if the call fails early.
    bool bMade = false;
    const bool bOk = VnPathMakeRelative(pcBaseFile, pcPath, pcOut, bMade);
    if (piMadeRelative) *piMadeRelative = bMade ? 1 : 0;
    return bOk ? 1 : 0;
}

// Watches are matched by folder identity, not by path, so two spellings of one folder share a
// record. A folder whose identity cannot be read never matches and gets a new record on each call.
VnFolderWatch* VnFileManager::FindOrAddWatch(const char* pcFolder)
{
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeHostPath(pcFolder, acHost)) acHost[0] = '\0';
    VnHostFolderIdentity identity;
    const bool bKnown = acHost[0] && VnHostGetFolderIdentity(acHost, identity);
    if (bKnown)
        for (VnFolderWatch* pWatch : m_aWatches)
            if (pWatch->m_bIdentityKnown && pWatch->m_identity == identity) return pWatch;
    VnFolderWatch* pWatch = new VnFolderWatch();
    pWatch->m_bIdentityKnown = bKnown;
    pWatch->m_identity = identity;
    pWatch->m_uiLastNotifiedUpdate = m_uiUpdateCounter;
    pWatch->m_uiChangeCount = m_uiUpdateCounter;
    pWatch->m_path = pcFolder ? pcFolder : "";
    pWatch->m_hostPath = acHost;
    // A folder that cannot be watched still gets its record; it never reports a change.
    pWatch->m_iWatch = bKnown ? m_pWatcher->AddWatch(acHost) : -1;
    m_aWatches.Add(pWatch);
    return pWatch;
}

// Each call makes a new listener, even for a folder already watched, and raises the record's
// count. RemoveWatch lowers it, so each listener must be handed back there or left to Cleanup.
VnFileWatchListener* VnFileManager::WatchFolder(const char* pcFolder)
{
    VnFolderWatch* pWatch = FindOrAddWatch(pcFolder);
    VnFileWatchListener* pListener = new VnFolderChangeListener(pWatch);
    ++pWatch->m_iListeners;
    m_aListeners.Add(pListener);
    return pListener;
}

VnFileWatchListener* VnFileManager::WatchFile(const char* pcPath)
{
    char acFolder[VN_PATH_BUFFER_SIZE];
    char acName[VN_PATH_BUFFER_SIZE];
    if (!CopyBounded(pcPath ? pcPath : "", acFolder)) return nullptr;
    // The path is copied twice because each copy is cut in place: one keeps the folder to watch,
    // the other the bare file name given to the listener.
    std::strcpy(acName, acFolder);
    VnPathRemoveFileName(acFolder);
    VnPathRemoveFolder(acName);
    VnFolderWatch* pWatch = FindOrAddWatch(acFolder);
    VnFileWatchListener* pListener = new VnFileChangeListener(pWatch, acName, m_uiUpdateCounter);
    ++pWatch->m_iListeners;
    m_aListeners.Add(pListener);
    return pListener;
}

void VnFileManager::RemoveWatch(VnFileWatchListener* pListener)
{
    // The pointer is looked up before it is used, so null, or a listener already removed, is
    // ignored without being dereferenced.
    if (!pListener || m_aListeners.IndexOf(pListener) < 0) return;
    m_aListeners.RemoveAt(static_cast<uint32_t>(m_aListeners.IndexOf(pListener)));
    // Read before the delete, since the listener is the only link to its watch here.
    VnFolderWatch* pWatch = pListener->GetWatch();
    delete pListener;
    // A watch nobody listens to is closed now rather than left open on a quiet folder.
    if (pWatch && --pWatch->m_iListeners <= 0) {
        const int iIndex = m_aWatches.IndexOf(pWatch);
        if (iIndex >= 0) m_aWatches.RemoveAt(static_cast<uint32_t>(iIndex));
        // Different records can hold the same host watch number. The host watch is closed only
        // when no remaining record uses it; otherwise those records would stop getting changes.
        bool bShared = false;
        for (VnFolderWatch* pOther : m_aWatches) bShared |= (pOther->m_iWatch == pWatch->m_iWatch);
        if (!bShared) m_pWatcher->RemoveWatch(pWatch->m_iWatch);
        delete pWatch;
    }
}

void VnFileManager::Update()
{
    RunMainThreadSteps();
    // One number serves the whole pass. The counter moves on only after the last OnUpdateEnd, so
    // all listeners see the same update, and a listener added between passes starts with the
    // number the next pass will use.
    const uint32_t uiUpdate = m_uiUpdateCounter;
    m_pWatcher->Poll([&](int iWatch, const char* pcName) {
        if (iWatch < 0) return;
        // The walk goes on after a match because several records may share one host watch.
        // Listeners are called from inside these loops, so they must not add or remove watches
        // there.
        for (VnFolderWatch* pWatch : m_aWatches) {
            if (pWatch->m_iWatch != iWatch) continue;
            // The folder's entries changed: its cached listing is stale.
            VnHostInvalidateFolderCache(pWatch->m_hostPath.c_str());
            for (VnFileWatchListener* pListener : m_aListeners)
                if (pListener->GetWatch() == pWatch) pListener->OnNotify(pWatch, pcName, uiUpdate);
        }
    });
    // Called for all listeners, also those with no change in this pass.
    for (VnFileWatchListener* pListener : m_aListeners) pListener->OnUpdateEnd(uiUpdate);
    ++m_uiUpdateCounter;
}

void* VnFileManager::Allocate(size_t uiSize)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 1 becomes 128, 128 stays 128
    // and 200 becomes 256. A size of zero still gets one 128-byte block.
    const size_t uiRounded = (uiSize + 127) & ~size_t(127);
    return std::aligned_alloc(128, uiRounded ? uiRounded : 128);
}

// Pairs with Allocate: memory from aligned_alloc is released with plain free.
void VnFileManager::Free(void* pBlock) { std::free(pBlock); }

int VnFileManager::CreateFolders(const char* pcPath)
{
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeConfinedHostPath(pcPath, acHost, "CreateFolders")) return 0;
    if (VnHostGetPathKind(acHost) == VN_HOST_PATH_FOLDER) return 1;
    // Every prefix in turn; failures of single steps do not matter, only the end.
    for (char* pc = acHost + 1; *pc; ++pc) {
        if (*pc != '/') continue;
        *pc = '\0';
        VnHostMakeFolder(acHost);
        *pc = '/';
    }
    // The last component has no separator after it, so the loop leaves it to this call. Several
    // levels may have changed by then, hence the whole cache is cleared.
    VnHostMakeFolder(acHost);
    VnHostClearFolderCache();
    return VnHostGetPathKind(acHost) == VN_HOST_PATH_FOLDER ? 1 : 0;
}

// The whole listing is taken here, so later changes in the folder do not affect the enumeration.
// An empty folder returns 0 and leaves the handle closed, just like a folder that cannot be read.
int VnFileManager::FindFirst(VnFileFindHandle& out, const char* pcFolder)
{
    out.m_iHandle = -1;
    out.m_entries.clear();
    char acFull[VN_PATH_BUFFER_SIZE];
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeFullPath(pcFolder, acFull) || !MakeHostPath(pcFolder, acHost)) return 0;
    if (!VnHostListFolder(acHost, out.m_entries) &&
        !(RetryHostPath(pcFolder, acHost) && VnHostListFolder(acHost, out.m_entries)))
        return 0;
    if (out.m_entries.empty()) return 0;
    // Entries show the engine form of the folder, not the host path. Joining with a separator
    // gives it the ending m_folder promises; if that no longer fits, the folder is used without
    // it.
    char acShown[VN_PATH_BUFFER_SIZE];
    if (!VnPathJoin(acFull, "\\", acShown)) std::strcpy(acShown, acFull);
    out.Set(out.m_entries[0], acShown);
    // Entry 0 is already in out, so the next one to hand out is 1.
    out.m_iHandle = 1;
    return 1;
}

// With three entries, FindFirst gives entry 0, two calls here give 1 and 2, and the next returns 0
// because 3 is not below the size. The handle stays valid at the end, so FindClose must still be
// called.
int VnFileManager::FindNext(VnFileFindHandle& handle)
{
    if (!handle.IsValid() || handle.m_iHandle < 0 || size_t(handle.m_iHandle) >= handle.m_entries.size()) return 0;
    handle.Set(handle.m_entries[size_t(handle.m_iHandle)], handle.m_folder.GetCStr());
    ++handle.m_iHandle;
    return 1;
}

int VnFileManager::FindClose(VnFileFindHandle& handle)
{
    // Also the result after a FindFirst that returned 0, since that leaves the handle at -1.
    if (!handle.IsValid()) return 0;
    handle.m_iHandle = -1;
    handle.m_entries.clear();
    return 1;
}

// An empty folder counts as success here, unlike in FindFirst. Entries are added to out without
// clearing it, so results of several folders can be gathered in one array.
int VnFileManager::ListFolder(const char* pcFolder, Vn_TArray<VnFileFindData>& out)
{
    char acFull[VN_PATH_BUFFER_SIZE];
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeFullPath(pcFolder, acFull) || !MakeHostPath(pcFolder, acHost)) return 0;
    std::vector<VnHostFolderEntry> entries;
    if (!VnHostListFolder(acHost, entries) && !(RetryHostPath(pcFolder, acHost) && VnHostListFolder(acHost, entries)))
        return 0;
    char acShown[VN_PATH_BUFFER_SIZE];
    if (!VnPathJoin(acFull, "\\", acShown)) std::strcpy(acShown, acFull);
    for (const VnHostFolderEntry& entry : entries) {
        VnFileFindData data;
        data.Set(entry, acShown);
        out.Add(data);
    }
    return 1;
}

int VnFileManager::DeleteFile(const char* pcPath)
{
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeConfinedHostPath(pcPath, acHost, "DeleteFile")) return 0;
    if (!VnHostDeleteFile(acHost)) return 0;
    // The cached listing of the containing folder still names the deleted file, so it is dropped.
    char acFolder[VN_PATH_BUFFER_SIZE];
    std::strcpy(acFolder, acHost);
    VnPathRemoveFileName(acFolder);
    VnHostInvalidateFolderCache(acFolder);
    return 1;
}

int VnFileManager::ReplaceFile(const char* pcFrom, const char* pcTo)
{
    char acFrom[VN_PATH_BUFFER_SIZE];
    char acTo[VN_PATH_BUFFER_SIZE];
    // Both ends must pass the confinement test before anything is moved.
    if (!MakeConfinedHostPath(pcFrom, acFrom, "ReplaceFile")) return 0;
    if (!MakeConfinedHostPath(pcTo, acTo, "ReplaceFile")) return 0;
    if (!VnHostRenameFile(acFrom, acTo)) {
        VnLog("ReplaceFile: could not move \"%s\" to \"%s\"", pcFrom, pcTo);
        return 0;
    }
    char acFolder[VN_PATH_BUFFER_SIZE];
    std::strcpy(acFolder, acTo);
    VnPathRemoveFileName(acFolder);
    VnHostInvalidateFolderCache(acFolder);
    return 1;
}

// Starts a save that leaves the target alone until it is complete: data goes to a ".saving" file
// beside it, and CloseReplacement must be called to finish or give up.
VnStream* VnFileManager::OpenReplacement(const char* pcPath)
{
    static const char s_acSuffix[] = ".saving";
    // sizeof counts the terminator, so 8 bytes are needed beyond the path's own length.
    if (!pcPath || std::strlen(pcPath) + sizeof(s_acSuffix) > VN_PATH_BUFFER_SIZE) return nullptr;
    char acTemporary[VN_PATH_BUFFER_SIZE];
    std::strcpy(acTemporary, pcPath);
    std::strcat(acTemporary, s_acSuffix);
    char acTarget[VN_PATH_BUFFER_SIZE];
    char acTemporaryHost[VN_PATH_BUFFER_SIZE];
    if (!MakeConfinedHostPath(pcPath, acTarget, "OpenReplacement")) return nullptr;
    if (!MakeConfinedHostPath(acTemporary, acTemporaryHost, "OpenReplacement")) return nullptr;
    const int iFile = VnHostFileOpenReplacement(acTemporaryHost);
    if (iFile < 0) return nullptr;
    char acFolder[VN_PATH_BUFFER_SIZE];
    std::strcpy(acFolder, acTemporaryHost);
    VnPathRemoveFileName(acFolder);
    VnHostInvalidateFolderCache(acFolder);
    // The stream carries the target's name, so messages name the file being saved rather than the
    // temporary one.
    VnFileStream* pStream = new VnFileStream(iFile, pcPath);
    pStream->SetReplacement(acTemporaryHost, acTarget);
    return pStream;
}

// The stream is deleted whatever happens and must not be used afterwards. Zero in iWritten means
// the caller gives up the save; the result is then not reported as a failure in the log.
int VnFileManager::CloseReplacement(VnStream* pStream, int iWritten)
{
    if (!pStream) return 0;
    // Streams carry no type record.
    VnFileStream* pFile = dynamic_cast<VnFileStream*>(pStream);
    bool bSaved = false;
    // A stream of another type, such as a text stream, has no replacement to finish; it is deleted
    // and the answer is 0.
    if (pFile) {
        bSaved = pFile->FinishReplacement(iWritten != 0);
        if (iWritten && !bSaved) {
            VnString name;
            pFile->GetName(name);
            VnLog("\"%s\": flushing, closing or renaming the saved file failed", name.GetCStr());
        }
    }
    delete pStream;
    VnHostClearFolderCache();
    return bSaved ? 1 : 0;
}

int VnFileManager::DeleteFolderTree(const char* pcFolder)
{
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!MakeConfinedHostPath(pcFolder, acHost, "DeleteFolderTree")) return 0;
    const bool bGone = VnHostDeleteTree(acHost);
    // Cleared even after a failure, because part of the tree may already be gone.
    VnHostClearFolderCache();
    return bGone ? 1 : 0;
}

// When the host knows no such folder, out becomes empty and the answer is 0, so an earlier value
// in out is not kept.
int VnFileManager::GetAppDataFolder(VnString& out)
{
    const std::string folder = VnHostGetConfigFolder();
    out = folder.c_str();
    return folder.empty() ? 0 : 1;
}

int VnFileManager::GetLocalAppDataFolder(VnString& out)
{
    const std::string folder = VnHostGetDataFolder();
    out = folder.c_str();
    return folder.empty() ? 0 : 1;
}

// Uses the same manager that OpenRead and FileExists ask. It is given the resolved host path
// together with the path as the caller wrote it.
VnPackFile* VnFileManager::MountPack(const char* pcPath)
{
    VnPackFileManager* pPacks = GetPackManager();
    char acHost[VN_PATH_BUFFER_SIZE];
    if (!pPacks || !MakeHostPath(pcPath, acHost)) {
        VnLog("Pack \"%.256s\" not mounted: no pack manager, or the path is too long", pcPath ? pcPath : "");
        return nullptr;
    }
    return pPacks->MountFile(acHost, pcPath);
}
