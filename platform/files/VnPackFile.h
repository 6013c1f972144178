// One mounted pack file: a stream holding many data files, found through a
// table of paths sorted by case-insensitive comparison, and the read-only
// streams over its entries. The byte layout of a pack is in docs/formats.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/xml/VnStream.h"

struct VnPackEntry
{
    const char* m_pcPath = nullptr; // '\\' separators; points into the pack's name block
    uint32_t m_uiSize = 0;
    uint32_t m_uiOffset = 0; // from the start of the pack's stream
};

class VnPackFile
{
public:
    // Reads and checks the table of the pack in the stream and returns the
    // mounted record, or null (with a logged message naming the pack and the
    // fault) when the pack is damaged or truncated. Takes ownership of the
    // stream in both cases.
    static VnPackFile* Load(VnStream* pStream, const char* pcName);

    // A mounted pack lives while the manager's list or an open entry stream
    // holds it, so unmounting never pulls the pack from under a reader.
    void AddRef() { m_iRefs.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Index of the entry or -1: '/' and '\\' are equal, doubled separators
    // count once and case is ignored. Paths of 512 characters or more hold nothing.
    int FindEntry(const char* pcPath) const;
    int HasEntry(const char* pcPath) const { return FindEntry(pcPath) >= 0 ? 1 : 0; }
    // A new stream on the entry (owned by the caller), or null.
    VnStream* OpenEntry(const char* pcPath);

    // Seeks the pack's stream and reads under the pack's lock; 1 on success.
    int ReadAt(uint32_t uiOffset, size_t uiCount, void* pBuffer, size_t* puiRead);

    const VnString& GetName() const { return m_name; }
    uint32_t GetOpenStreamCount() const { return m_uiOpenStreams.load(std::memory_order_acquire); }
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_aEntries.size()); }
    const VnPackEntry& GetEntry(uint32_t i) const { return m_aEntries[i]; }
    intptr_t GetStreamHandle() { return m_pStream ? m_pStream->GetHandle() : -1; }

    VnPackFile* GetNext() const { return m_pNext; }
    void SetNext(VnPackFile* p) { m_pNext = p; }

    // Kept by the entry streams.
    void OnStreamOpened() { m_uiOpenStreams.fetch_add(1, std::memory_order_acq_rel); }
    void OnStreamClosed() { m_uiOpenStreams.fetch_sub(1, std::memory_order_acq_rel); }

private:
    VnPackFile() = default;
    ~VnPackFile();
    VnPackFile(const VnPackFile&) = delete;
    VnPackFile& operator=(const VnPackFile&) = delete;

    VnString m_name;
    std::atomic<uint32_t> m_uiOpenStreams{0};
    std::atomic<int> m_iRefs{1};
    // Load's steps; the record made so far, for Load to release when memory runs out.
    static VnPackFile* LoadTable(VnStream* pStream, const char* pcName, VnPackFile*& rpMade);
    VnStream* m_pStream = nullptr;
    std::string m_names; // every entry path, each followed by a zero byte
    std::vector<VnPackEntry> m_aEntries;
    VnPackFile* m_pNext = nullptr;
    std::mutex m_lock; // guards the position of the pack's stream
};

// A read-only stream over one entry; it keeps its pack alive.
class VnPackStream : public VnStream
{
public:
    VnPackStream(VnPackFile* pPack, const VnPackEntry* pEntry);
    ~VnPackStream() override;

    int64_t Tell() override { return m_uiPosition; }
    // Fails (0, position unchanged) unless the position is below the entry size.
    int Seek(int64_t iPosition) override;
    // At most what is left of the entry; at the end 1 with nothing read.
    int Read(size_t uiCount, void* pBuffer, size_t* puiRead) override;
    // Pack entries cannot be written.
    int Write(size_t, const void*, size_t* puiWritten) override;
    int64_t GetSize() override { return m_pEntry->m_uiSize; }
    int VPrintf(const char*, va_list) override { return -1; }
    int GetChar() override;
    int StepBack() override;
    intptr_t GetHandle() override { return m_pPack->GetStreamHandle(); }

private:
    VnPackFile* m_pPack;
    uint32_t m_uiPosition = 0;
    const VnPackEntry* m_pEntry;
};

// Normalises a pack path into the buffer of 512 bytes: '/' becomes '\\' and
// doubled separators collapse. False when the path does not fit.
bool VnPackNormalisePath(const char* pcPath, char* pcOut);
// The table's order: C-locale case-insensitive comparison folding to lower case.
int VnPackComparePaths(const char* pcA, const char* pcB);
