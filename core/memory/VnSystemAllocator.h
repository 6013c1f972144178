// VnSystemAllocator: the heap over the C runtime's malloc and free, used when
// the build routes the memory manager to the system allocator (so that
// sanitizers see every block). It keeps the same bookkeeping as the engine's
// heap: kinds, serials, statistics and the allocation report, in a side table
// of its own so that each block is exactly what the program asked for.
#pragma once

#include "core/memory/VnAllocator.h"
#include "core/memory/VnSpinLock.h"

class VnSystemAllocator final : public VnAllocator
{
public:
    VnSystemAllocator() = default;
    ~VnSystemAllocator() override;

    void* Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) override;
    // The system has no top end: the same as Allocate.
    void* AllocateHigh(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) override
    {
        return Allocate(uiKind, uiSize, uiAlignLog2);
    }
    void* Reallocate(uint32_t uiKind, void* pBlock, size_t uiSize, uint32_t uiAlignLog2) override;
    void Free(uint32_t uiKind, void* pBlock) override;
    int GetStats(VnMemoryStats& out) override;
    uint32_t GetAllocationSerial() override;
    // The system's free space is not known: 0.
    float GetFragmentation() override { return 0.0f; }
    int CheckHeap() override;
    uint32_t CountAllocations(size_t uiMinSize, uint32_t uiMinSerial) override;
    void Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial) override;
    void DumpBlocks(VnStream*) override {}
    size_t GetBlockSize(const void* pBlock) override;
    uint32_t GetBlockKind(const void* pBlock);

private:
    struct Entry
    {
        void* m_pBlock; // null: empty; TOMBSTONE: removed
        size_t m_uiSize;
        uint32_t m_uiSerial;
        uint32_t m_uiKind;
    };
    Entry* Find(const void* pBlock) const;
    bool Insert(void* pBlock, size_t uiSize, uint32_t uiKind);
    bool Grow();

    VnSpinLockWord m_uiLock{0};
    Entry* m_pTable = nullptr;
    size_t m_uiCapacity = 0; // a power of two
    size_t m_uiUsed = 0;     // live entries and tombstones
    size_t m_uiLive = 0;
    uint64_t m_uiBytesInUse = 0;
    uint32_t m_uiNextSerial = 1;
    uint32_t m_uiAllocationCalls = 0;
    uint32_t m_uiFreeCalls = 0;
};
