/*
 * Keeps a linked list of mounted packs under a reader-writer lock: lookups share it, while linking
 * and unlinking take it alone. The list owns one reference to each pack, taken over from Load in
 * Mount and given up in Unmount. Entry streams hold references of their own, so a pack can outlast
 * its place in the list.
 */
#include "platform/files/VnPackFileManager.h"

#include <mutex>

#include "core/object/VnTypeRecord.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileStream.h"

VnPackFileManager::~VnPackFileManager() { UnmountAll(); }

void VnPackFileManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Utils");
}

int VnPackFileManager::Close()
{
    UnmountAll();
    return VnManagerBase::Close();
}

VnStream* VnPackFileManager::OpenFile(const char* pcPath)
{
    // Held until the new stream has its own reference, so Unmount cannot free the pack in between.
    std::shared_lock<std::shared_mutex> lock(m_listLock);
    for (VnPackFile* pPack = m_pFirstPack; pPack; pPack = pPack->GetNext())
        if (VnStream* pStream = pPack->OpenEntry(pcPath)) return pStream;
    return nullptr;
}

int VnPackFileManager::Exists(const char* pcPath)
{
    std::shared_lock<std::shared_mutex> lock(m_listLock);
    for (VnPackFile* pPack = m_pFirstPack; pPack; pPack = pPack->GetNext())
        if (pPack->HasEntry(pcPath)) return 1;
    return 0;
}

VnPackFile* VnPackFileManager::Mount(VnStream* pStream, const char* pcName)
{
    // Loading happens before locking, so reading the table does not hold up lookups.
    VnPackFile* pPack = VnPackFile::Load(pStream, pcName);
    if (!pPack) return nullptr;
    std::unique_lock<std::shared_mutex> lock(m_listLock);
    pPack->SetNext(m_pFirstPack);
    m_pFirstPack = pPack;
    return pPack;
}

VnPackFile* VnPackFileManager::MountFile(const char* pcHostPath, const char* pcName)
{
    const int iFile = VnHostFileOpenRead(pcHostPath);
    // A failed open passes null on, and Load logs the refusal.
    return Mount(iFile >= 0 ? new VnFileStream(iFile, pcName) : nullptr, pcName);
}

void VnPackFileManager::Unmount(VnPackFile* pPack)
{
    if (!pPack) return;
    bool bFound = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_listLock);
        VnPackFile* pPrevious = nullptr;
        for (VnPackFile* p = m_pFirstPack; p; pPrevious = p, p = p->GetNext()) {
            // Packs are matched by address, so one that is not in the list is neither dereferenced
            // nor released.
            if (p != pPack) continue;
            if (pPrevious)
                pPrevious->SetNext(p->GetNext());
            else
                m_pFirstPack = p->GetNext();
            p->SetNext(nullptr);
            bFound = true;
            break;
        }
    }
    // The list's hold; open entry streams keep theirs.
    if (bFound) pPack->Release();
}

void VnPackFileManager::UnmountAll()
{
    for (;;) {
        VnPackFile* pHead;
        {
            // This lock ends before Unmount, which takes the same mutex exclusively and would
            // otherwise deadlock.
            std::shared_lock<std::shared_mutex> lock(m_listLock);
            pHead = m_pFirstPack;
        }
        if (!pHead) return;
        Unmount(pHead);
    }
}

int VnPackFileManager::GetPackCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_listLock);
    int n = 0;
    for (VnPackFile* p = m_pFirstPack; p; p = p->GetNext()) ++n;
    return n;
}
