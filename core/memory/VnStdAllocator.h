// VnStdAllocator: an address-ordered first-fit allocator over a small arena
// that its owner supplies (the message manager keeps its message records in
// one). Every block starts with a header of three native words, padded to 16
// bytes so that data stays 16-byte aligned: a flags word (or, for a free block,
// the next free block with bits 0 and 1 set), the previous and the next block
// in address order. Free blocks form a list in address order.
#pragma once

#include "core/memory/VnAllocator.h"
#include "core/memory/VnSpinLock.h"

enum VnStdAllocatorFlag : uint32_t
{
    VN_STD_FILL = 1, // fill freed space with 0xDD and new blocks with 0xCD
};

class VnStdAllocator final : public VnAllocator
{
public:
    explicit VnStdAllocator(uint32_t uiFlags = 0);
    ~VnStdAllocator() override = default;

    // One free block over the arena (its start rounded up to 16 bytes). No
    // call-stack records are kept in this build; the area is ignored. 0 when
    // the arena is too small for one block.
    int Initialise(void* pArena, size_t uiArenaSize, void* pCallStackArea = nullptr, size_t uiAreaSize = 0);
    // Forgets the arena (its owner frees it); the allocator serves nothing until initialised again.
    void Reset();
    bool IsInitialised() const { return m_pArenaStart != nullptr; }
    bool Contains(const void* p) const { return p >= m_pArenaStart && p < m_pArenaEnd; }

    void* Allocate(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) override;
    void* AllocateHigh(uint32_t uiKind, size_t uiSize, uint32_t uiAlignLog2) override;
    // Not supported: null, and the block stays as it is.
    void* Reallocate(uint32_t, void*, size_t, uint32_t) override { return nullptr; }
    void Free(uint32_t uiKind, void* pBlock) override;
    int GetStats(VnMemoryStats& out) override;
    uint32_t GetAllocationSerial() override;
    float GetFragmentation() override;
    int CheckHeap() override;
    // Not kept by this allocator: 0.
    uint32_t CountAllocations(size_t, uint32_t) override { return 0; }
    void Report(VnStream* pStream, size_t uiMinSize, uint32_t uiMinSerial) override;
    void DumpBlocks(VnStream* pStream) override;
    size_t GetBlockSize(const void* pBlock) override;

    static constexpr size_t HEADER_BYTES = 32;

private:
    struct Header
    {
        uintptr_t m_uiWord0; // allocated: bit 0 and the kind in bits 16-23; free: next free | 3
        Header* m_pPrev;
        Header* m_pNext;
        uintptr_t m_uiPad;
    };
    static_assert(sizeof(Header) == HEADER_BYTES);
    static constexpr uintptr_t FREE_BITS = 3;
    static constexpr size_t MIN_SPLIT = HEADER_BYTES + 16; // a remainder must hold a header and some data

    static bool IsFree(const Header* h) { return (h->m_uiWord0 & FREE_BITS) == FREE_BITS; }
    static Header* NextFree(const Header* h) { return reinterpret_cast<Header*>(h->m_uiWord0 & ~FREE_BITS); }
    static void SetNextFree(Header* h, Header* pNext) { h->m_uiWord0 = reinterpret_cast<uintptr_t>(pNext) | FREE_BITS; }
    static uint8_t* DataOf(Header* h) { return reinterpret_cast<uint8_t*>(h) + HEADER_BYTES; }
    uint8_t* EndOf(const Header* h) const { return h->m_pNext ? reinterpret_cast<uint8_t*>(h->m_pNext) : m_pArenaEnd; }
    size_t SizeOf(Header* h) const { return static_cast<size_t>(EndOf(h) - DataOf(h)); }
    // Splits off the space after uiBytes of h's data as a new block when it is
    // large enough; the new block is returned (not yet linked into the free list).
    Header* SplitAfter(Header* h, size_t uiBytes);
    Header* FindBlock(const void* pData) const;
    void LinkFree(Header* h); // into the free list at its address position
    void UnlinkFree(Header* h);
    void* MarkAllocated(Header* h, uint32_t uiKind);
    int CheckLocked(const char*& pcProblem) const;

    uint32_t m_uiFlags;
    VnSpinLockWord m_uiLock{0};
    uint8_t* m_pArenaStart = nullptr;
    uint8_t* m_pArenaEnd = nullptr;
    Header* m_pFirst = nullptr;
    Header* m_pLast = nullptr;
    Header* m_pFirstFree = nullptr;
    uint32_t m_uiSerial = 1;
    VnMemoryStats m_stats;
};
