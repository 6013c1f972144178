// VnFileManager: the file manager of the PC build. It opens files from the
// mounted packs first, then from the disk under the data root, resolving every
// path component without regard to case (data is authored with mixed case),
// lists, creates and deletes folders, finds the user's folders and watches
// folders for changes (polled once per frame in Update).
//
// Paths built for writing, creating or deleting must stay inside the data
// root or the user's folders; others are refused and logged.
#pragma once

#include <memory>
#include <string>

#include "core/containers/Vn_TArray.h"
#include "host/os/VnHostFolderWatch.h"
#include "platform/files/VnFileFindData.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/files/VnFileWatchListener.h"
#include "platform/files/VnPcFileSystem.h"

class VnPackFileManager;
class VnPackFile;

class VnFileManager : public VnFileManagerBase
{
    VN_DECLARE_TYPE(VnFileManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    // The registered file manager, or null.
    static VnFileManager* GetInstance() { return static_cast<VnFileManager*>(ms_pInstance); }

    VnFileManager();
    ~VnFileManager() override;

    // slot 73: takes the data root and the loose-files flag from the
    // application when there is one, then starts the loader
    int Open() override;
    // slot 40: polls the folder watches
    void Update() override;
    // slot 6: closes every folder watch and listener
    void Cleanup() override;

    // slot 108: ".vpc"
    const char* GetPlatformExtension() override { return ".vpc"; }
    // slots 112-131
    VnStream* OpenTextRead(const char* pcPath, int iForceDisk) override;
    VnStream* OpenTextWrite(const char* pcPath) override;
    VnStream* OpenRead(const char* pcPath, int iForceDisk) override;
    VnStream* OpenWrite(const char* pcPath) override;
    int FileExists(const char* pcPath) override;
    int MakeAbsolutePath(const char* pcBaseFile, const char* pcPath, char* pcOut) override;
    int MakeRelativePath(const char* pcBaseFile, const char* pcPath, char* pcOut, int* piMadeRelative) override;
    VnFileWatchListener* WatchFolder(const char* pcFolder) override;
    VnFileWatchListener* WatchFile(const char* pcPath) override;
    // Deletes the listener; a watch whose last listener goes is closed.
    void RemoveWatch(VnFileWatchListener* pListener) override;
    // Blocks for loaded file images, aligned to 128 bytes.
    void* Allocate(size_t uiSize) override;
    void Free(void* pBlock) override;
    int CreateFolders(const char* pcPath) override;
    int FindFirst(VnFileFindHandle& out, const char* pcFolder) override;
    int FindNext(VnFileFindHandle& handle) override;
    int FindClose(VnFileFindHandle& handle) override;
    int ListFolder(const char* pcFolder, Vn_TArray<VnFileFindData>& out) override;
    int DeleteFile(const char* pcPath) override;
    // Moves a file over another in one step (the target is replaced whole or not at all);
    // both paths must lie in the folders writes are allowed in.
    int ReplaceFile(const char* pcFrom, const char* pcTo);
    // A stream for a save that replaces pcPath: it writes "<pcPath>.saving" and
    // the target is replaced only by CloseReplacement with iWritten set, after
    // the data is flushed to the disk; null when the path is refused or cannot be
    // created. Every save over an older file goes through this pair.
    VnStream* OpenReplacement(const char* pcPath);
    // Ends a stream from OpenReplacement and deletes it. iWritten 0 (the caller's
    // writes failed) keeps the previous file. 1 when the target now holds the new
    // data durably; 0 when a flush, close or rename failed (logged), the previous
    // file then kept.
    int CloseReplacement(VnStream* pStream, int iWritten);
    // $XDG_CONFIG_HOME (roaming data) and $XDG_DATA_HOME (local data).
    int GetAppDataFolder(VnString& out) override;
    int GetLocalAppDataFolder(VnString& out) override;

    // --- non-virtual ---
    // Joins the data root and the path and canonicalises; false on failure.
    bool MakeFullPath(const char* pcPath, char* pcOut);
    // Removes the folder and everything in it. The folder must lie inside the
    // data root or a user folder; each entry's real type
    // decides and no symbolic link is followed. 1 when the folder is gone.
    int DeleteFolderTree(const char* pcFolder);
    // The host path (real spelling, '/' separators) of an engine path; false when too long.
    // pbAbsent (optional): set when the path surely does not exist (see VnHostResolvePathUnder).
    bool MakeHostPath(const char* pcPath, char* pcOut, bool* pbAbsent = nullptr);
    // Mounts a pack file found on the disk by an engine path.
    VnPackFile* MountPack(const char* pcPath);

    // The data root every disk path is joined to (empty: the current folder);
    // Open takes the application's base folder.
    void SetDataRoot(const char* pcRoot);
    const VnString& GetDataRoot() const { return m_dataRoot; }
    // Where the shader code cache's paths ("Data/ShaderCache/...", names kept) lead, so that the data tree can
    // be read-only (the program gives the user's cache folder); empty: under the data root. Open takes the
    // application's.
    void SetShaderCacheFolder(const char* pcFolder) { m_shaderCacheFolder = pcFolder ? pcFolder : ""; }
    const std::string& GetShaderCacheFolder() const { return m_shaderCacheFolder; }
    // Loose files on the disk are used (else only packs, unless forced).
    void SetLooseFiles(bool bOn) { m_bLooseFiles = bOn; }
    bool GetLooseFiles() const { return m_bLooseFiles; }
    // The pack manager asked first; the registered singleton unless set.
    void SetPackManager(VnPackFileManager* pPacks) { m_pPacks = pPacks; }
    VnPackFileManager* GetPackManager() const;

    uint32_t GetUpdateCounter() const { return m_uiUpdateCounter; }
    uint32_t GetWatchCount() const { return m_aWatches.GetCount(); }
    uint32_t GetListenerCount() const { return m_aListeners.GetCount(); }

    // Removes the authoring machine's work-in-progress prefix ("z:/corvaneimage/wip/")
    // from a path starting with 'z' (the path is then lower-cased); false when too long.
    static bool StripImagePrefix(const char* pcPath, char* pcOut);

private:
    // The host path of a path for writing, creating or deleting, or false
    // (logged) when it leaves the permitted folders.
    bool MakeConfinedHostPath(const char* pcPath, char* pcOut, const char* pcOperation);
    VnFolderWatch* FindOrAddWatch(const char* pcFolder);
    // After a resolved path failed: forgets the listings on it and resolves
    // again; true (with the new host path) when the spelling changed.
    bool RetryHostPath(const char* pcPath, char* pcHost);

    VnString m_dataRoot;
    std::string m_shaderCacheFolder;
    std::string m_rootCanonical; // without a final separator
    std::string m_rootHost;
    bool m_bLooseFiles = true;
    VnPackFileManager* m_pPacks = nullptr;
    Vn_TArray<VnFolderWatch*> m_aWatches;
    Vn_TArray<VnFileWatchListener*> m_aListeners;
    uint32_t m_uiUpdateCounter = 0;
    std::unique_ptr<VnHostFolderWatcher> m_pWatcher;
};
