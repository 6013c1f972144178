// VnAllocator: the engine's allocator interface. The memory manager's heap and
// the message manager's record arena implement it; both can write a report of
// the blocks still allocated to any stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory/VnSpinLock.h"

class VnStream;

// What a block is for; the heap records it in the block so reports can tell.
enum VnAllocKind : uint32_t
{
    VN_ALLOC_GENERAL = 0, // VnMemAlloc and friends, document load buffers
    VN_ALLOC_OBJECT = 1,  // operator new, pool arenas, the script machine
    VN_ALLOC_ARRAY = 2,   // operator new[], strings and containers
    VN_ALLOC_IO = 5,      // file I/O buffers
};

// The statistics record: eight 32-bit words.
struct VnMemoryStats
{
    uint32_t m_uiLiveAllocations = 0;
    uint32_t m_uiFreeBlocks = 0;
    uint32_t m_uiBytesInUse = 0;
    uint32_t m_uiHeapSize = 0;
    uint32_t m_uiReserved = 0; // always 0
    uint32_t m_uiDebugAreaSize = 0;
    uint32_t m_uiAllocationCalls = 0;
    uint32_t m_uiFreeCalls = 0;
};

class VnAllocator
{
public:
    virtual ~VnAllocator() = default;

    // A block of at least uiSize bytes aligned to 2^uiAlignLog2 bytes, or null.
    virtual void* Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) = 0;
    // The same, taken from the top end of the heap.
    virtual void* AllocateHigh(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) = 0;
    // A new block holding the old contents up to the smaller size, the old one
    // freed; null with the old block untouched when no block can be had.
    virtual void* Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, uint32_t uiAlignLog2) = 0;
    virtual void Free(uint32_t uiKind, void* pBlock) = 0;
    // Copies the statistics; 1 on success.
    virtual int GetStats(VnMemoryStats& out) = 0;
    // The serial number the next allocation will get.
    virtual uint32_t GetAllocationSerial() = 0;
    // 1 - largest free block / free bytes.
    virtual float GetFragmentation() = 0;
    // Walks every block and free list; 1 when everything is consistent.
    virtual int CheckHeap() = 0;
    // Allocated blocks at least that large and with at least that serial.
    virtual uint32_t CountAllocations(size_t uiMinSize, uint32_t uiMinSerial) = 0;
    // The allocation report; a null stream walks without writing.
    virtual void Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial) = 0;
    // One line per block (only the arena allocator writes anything).
    virtual void DumpBlocks(VnStream* pStream) = 0;
    virtual int Query() { return 0; }

    // The usable data size of a block of this allocator (0 when not known).
    virtual size_t GetBlockSize(const void* pBlock) = 0;

protected:
    // The common end of Reallocate once the old block is known to hold uiOldSize
    // bytes: a new block with the contents up to the smaller size, the old one
    // freed; null with the old block untouched when no block can be had.
    void* MoveBlock(uint32_t uiKind, void* pBlock, size_t uiOldSize, size_t uiSize, uint32_t uiAlignLog2);
};

// Dumps the first min(size, limit) bytes at pAddress: lines of 16 bytes with
// the offset, the bytes in hexadecimal and as characters.
void VnHexDump(VnStream* pStream, const void* pAddress, size_t uiSize, size_t uiLimit);

// --- report support shared by the heaps ---

// One listed block of a report, copied while the heap was locked so that the
// report can be written (and the stream may allocate) without the lock.
struct VnReportBlock
{
    const void* m_pData;
    uint32_t m_uiSize;
    uint32_t m_uiSerial;
    uint32_t m_uiKind;
    uint32_t m_uiCopied;
    uint8_t m_aBytes[256];
};

// A growable list of report blocks in pages taken straight from the system,
// never from the heap being reported.
class VnReportSnapshot
{
public:
    VnReportSnapshot() = default;
    ~VnReportSnapshot();
    VnReportSnapshot(const VnReportSnapshot&) = delete;
    VnReportSnapshot& operator=(const VnReportSnapshot&) = delete;

    // Makes room for uiCount blocks (dropping what was collected); false when
    // the system refuses.
    bool Reserve(size_t uiCount);
    // The next free entry, or null when the reserved room is used up.
    VnReportBlock* Add();
    void Clear() { m_uiCount = 0; }
    size_t GetCount() const { return m_uiCount; }
    size_t GetCapacity() const { return m_uiCapacity; }
    VnReportBlock& operator[](size_t i) { return m_pBlocks[i]; }
    // Orders the blocks by address.
    void SortByAddress();

    // Fills the snapshot from a walk of the heap made under rLock. Room is
    // reserved outside the lock (the system may be slow); when the heap grew
    // meanwhile the walk is made again with more. walk(visit) calls
    // visit(pData, uiSize, uiSerial, uiKind) for each allocated block. Without
    // bList only the totals are taken. False when the system refuses the room.
    template <class Walk>
    bool Collect(VnSpinLockWord& rLock, bool bList, size_t uiMinSize, uint32_t uiMinSerial, Walk&& walk)
    {
        size_t uiRoom = 64;
        for (;;) {
            if (bList && !Reserve(uiRoom)) return false;
            VnSpinLockGuard lock(rLock);
            Clear();
            m_uiAllCount = m_uiAllBytes = 0;
            size_t uiListed = 0;
            walk([&](const void* pData, size_t uiSize, uint32_t uiSerial, uint32_t uiKind) {
                ++m_uiAllCount;
                m_uiAllBytes += uiSize;
                if (uiSize < uiMinSize || uiSerial < uiMinSerial) return;
                ++uiListed;
                if (bList) List(pData, uiSize, uiSerial, uiKind);
            });
            if (!bList || uiListed <= m_uiCount) return true;
            uiRoom = uiListed + uiListed / 4 + 64;
        }
    }

    // Totals of all allocated blocks, and of the listed ones.
    uint64_t m_uiAllCount = 0;
    uint64_t m_uiAllBytes = 0;

private:
    // Takes the next entry for the block with a copy of its first bytes;
    // nothing when the room is used up.
    void List(const void* pData, size_t uiSize, uint32_t uiSerial, uint32_t uiKind);

    VnReportBlock* m_pBlocks = nullptr;
    size_t m_uiCount = 0;
    size_t m_uiCapacity = 0;
    size_t m_uiMappedBytes = 0;
};

// Writes the heap report of a snapshot: the header naming the allocator, each
// listed block with a hex dump of up to uiDumpLimit bytes, and the closing totals.
void VnWriteHeapReport(VnStream* pStream, const char* pcAllocatorName, VnReportSnapshot& snapshot, uint32_t uiMinSerial,
                       size_t uiDumpLimit);
