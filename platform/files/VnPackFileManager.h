// VnPackFileManager: the list of mounted pack files, asked by the file manager
// before the disk: does a pack hold this path, and a stream over that entry.
// Mounting and unmounting are locked against lookups from the loader thread.
#pragma once

#include <shared_mutex>

#include "core/object/VnManagerBase.h"
#include "platform/files/VnPackFile.h"

class VnPackFileManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnPackFileManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;

    VnPackFileManager() = default;
    ~VnPackFileManager() override;

    // Sets the editor category "Utils".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 75: unmounts every pack
    int Close() override;

    // A new stream on the entry of the first pack (list order) that holds the path, or null.
    VnStream* OpenFile(const char* pcPath);
    // 1 when some mounted pack holds the path.
    int Exists(const char* pcPath);

    // Checks the pack in the stream and links it at the head of the list, so a
    // pack mounted later answers first. Takes ownership of the stream. Null
    // (logged) when the pack is damaged; the packs already mounted stay as they are.
    VnPackFile* Mount(VnStream* pStream, const char* pcName);
    // Opens a pack file of the host (a host path) and mounts it.
    VnPackFile* MountFile(const char* pcHostPath, const char* pcName);
    // Unlinks the pack (nothing when it is not mounted). Entry streams still
    // open keep reading it; its stream and table go when the last one closes.
    void Unmount(VnPackFile* pPack);
    void UnmountAll();

    VnPackFile* GetFirstPack() const { return m_pFirstPack; }
    int GetPackCount() const;

private:
    VnPackFile* m_pFirstPack = nullptr;
    mutable std::shared_mutex m_listLock;
};

// The pack manager singleton as the file manager sees it (null before it exists).
inline VnPackFileManager* VnGetPackFileManager()
{
    return static_cast<VnPackFileManager*>(VnPackFileManager::ms_pInstance);
}
