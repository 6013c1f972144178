// VnBlockPool: a pool of fixed-size blocks in one arena taken from the heap.
// The memory manager keeps seven of them in front of the heap for small
// unaligned requests. Alloc and Free are O(1) under the pool's spin lock.
// Arenas start on a page boundary, so that a page of address space holds
// blocks of one pool at most.
//
// Blocks are handed out from a free list of returned blocks first, then from
// the untouched end of the arena in address order, so the arena becomes
// resident only as far as it has been used.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/memory/VnFreeTag.h"
#include "core/memory/VnSpinLock.h"

class VnAllocator;

class VnBlockPool final
{
public:
    // uiBlockSize is the largest request served. Blocks are laid out at a
    // stride of at least 16 bytes, a multiple of 16 so that every block is
    // 16-byte aligned: the power of two for blocks of up to 128 bytes, and an
    // odd number of cache lines for larger ones (see StrideFor).
    VnBlockPool(VnAllocator* pHeap, uint32_t uiBlockSize, uint32_t uiBlockCount);
    // The stride of blocks of uiBlockSize bytes. A block's first line is the
    // one its user and the pool's list touch; at a power-of-two stride of 256
    // or 512 bytes those lines all fall in a quarter or an eighth of the
    // processor cache's sets, which then miss while the rest of the cache
    // stands empty (threads replacing blocks of up to 512 bytes missed the
    // second-level cache three times as often as at a stride of an odd
    // number of lines, which spreads them over every set).
    static constexpr uint32_t StrideFor(uint32_t uiBlockSize)
    {
        if (uiBlockSize > 128) {
            const uint32_t uiLines = (uiBlockSize + 63) / 64;
            return (uiLines | 1) * 64;
        }
        uint32_t uiStride = 16;
        while (uiStride < uiBlockSize) uiStride <<= 1;
        return uiStride;
    }
    // Arenas start on a boundary of this many bytes (a page): one such chunk
    // of address space holds blocks of one pool at most.
    static constexpr uint32_t CHUNK_LOG2 = 12;
    virtual ~VnBlockPool();

    VnBlockPool(const VnBlockPool&) = delete;
    VnBlockPool& operator=(const VnBlockPool&) = delete;

    // A free block, or null when every block is in use.
    virtual void* Alloc();
    // Takes a block back; 0 (and nothing changes) when the pointer is not a
    // block of this pool that is in use.
    virtual int Free(void* pBlock);
    // Whether the pointer lies between the arena start and its last block.
    virtual int Owns(const void* p) const
    {
        return m_pArena && p >= m_pArena && p <= m_pArena + size_t(m_uiBlockCount - 1) * m_uiStride;
    }
    virtual uint32_t GetBlockSize() const { return m_uiBlockSize; }
    virtual uint32_t GetBlockCount() const { return m_uiBlockCount; }
    // Blocks held by threads' caches of the memory manager count as in use.
    virtual uint32_t GetUsedCount();

    // Takes blocks under one lock, chained through their first words from
    // *ppHead to *ppTail (whose link is null); the number taken. They count as
    // in use from now on. A whole chain given back with FreeBatch is taken as
    // it is (it may hold more than uiMax blocks, and *ppTail is then null);
    // otherwise up to uiMax blocks.
    uint32_t AllocBatch(void** ppHead, void** ppTail, uint32_t uiMax);
    // Gives back a chain of uiCount blocks released with Release, linked
    // through their first words (the last link null). pTail is needed only by
    // pools of 16-byte blocks, whose chains are merged into the free list
    // under the lock; larger blocks keep the chain whole in their third and
    // fourth words, given back without the lock.
    void FreeBatch(void* pHead, void* pTail, uint32_t uiCount);
    // The owner of a block taken with AllocBatch clears its free tag
    // (VnUntag) when it hands the block out, and marks it back with Release
    // when the program frees it (false, and nothing changes, when the block
    // is not one in use: a second free or a stray pointer).
    // A free block (in the pool's list or a thread's cache) carries the free
    // tag (VnFreeTag.h).
    bool Release(void* pBlock)
    {
        if (IsBlockStart(pBlock) && !VnIsTaggedFree(pBlock) &&
            IndexOf(pBlock) < m_uiUntouched.load(std::memory_order_relaxed)) {
            VnTagFree(pBlock);
            return true;
        }
        RefuseFree(pBlock);
        return false;
    }

    // False once every block is handed out, true again when one comes back:
    // a request passes over a full pool with this one read, never its lock.
    // Read without the lock, so a block freed at that moment may be missed
    // (the request then goes on to the next pool or the heap, as it may anyway).
    bool MayHaveFree() const { return !(m_pFullMask->load(std::memory_order_relaxed) & m_uiFullBit); }
    // The pool keeps its full mark as bit uiBit of a word shared with other
    // pools, so that one read of the word passes over every full pool. The
    // word must outlive the pool; until this is called the pool has its own.
    void ShareFullMark(std::atomic<uint32_t>* pMask, uint32_t uiBit);

    // From now on uiEntry is written to a chunk's word (pChunkEntries being
    // the word for the arena's first chunk, one word per page) when the pool
    // hands out the chunk's first block, after it has tagged every block of
    // the chunk free (the page becomes resident then anyway);
    // chunks already begun are done at once. So every block of a chunk with
    // an entry is either in use or tagged free, and a block start there that
    // is not tagged free is one in use. The words must outlive the pool. The
    // memory manager finds a block's pool from them. False (and nothing
    // changes) when the arena does not start a chunk.
    bool SetChunkCodes(std::atomic<uint32_t>* pChunkEntries, uint32_t uiEntry);

    // The count of blocks (from the arena start) handed out at least once;
    // blocks past it are in no one's hands. Read without the lock.
    const std::atomic<uint32_t>* GetUntouchedMark() const { return &m_uiUntouched; }
    uint32_t GetStride() const { return m_uiStride; }

    uint32_t GetPeakCount() const { return m_uiPeakCount; }
    // False when the arena could not be had; such a pool serves nothing.
    bool IsValid() const { return m_pArena != nullptr; }
    const uint8_t* GetArenaStart() const { return m_pArena; }
    const uint8_t* GetArenaEnd() const { return m_pArena ? m_pArena + size_t(m_uiStride) * m_uiBlockCount : nullptr; }

private:
    void Lock() { VnSpinLockAcquire(m_uiLock); }
    void Unlock() { m_uiLock.store(0, std::memory_order_release); }
    uint32_t IndexOf(const void* pBlock) const
    {
        return static_cast<uint32_t>(static_cast<size_t>(static_cast<const uint8_t*>(pBlock) - m_pArena) / m_uiStride);
    }
    bool IsBlockStart(const void* pBlock) const
    {
        return Owns(pBlock) && static_cast<size_t>(static_cast<const uint8_t*>(pBlock) - m_pArena) % m_uiStride == 0;
    }
    uint8_t* BlockAt(uint32_t uiIndex) const { return m_pArena + size_t(uiIndex) * m_uiStride; }
    // The chunk (from the arena's start) that block uiIndex starts in.
    size_t ChunkOf(uint32_t uiIndex) const { return (size_t(uiIndex) * m_uiStride) >> CHUNK_LOG2; }
    // The first block that starts in the chunk after block uiIndex's.
    uint32_t NextChunksFirst(uint32_t uiIndex) const
    {
        const size_t uiNext = (ChunkOf(uiIndex) + 1) << CHUNK_LOG2;
        return static_cast<uint32_t>((uiNext + m_uiStride - 1) / m_uiStride);
    }
    void RefuseFree(const void* pBlock) const;
    // Block uiIndex leaves the untouched end, opening its chunk when it is
    // the first block that starts there. Lock held.
    void Touch(uint32_t uiIndex)
    {
        if (m_pChunkCodes && (uiIndex == 0 || ChunkOf(uiIndex) != ChunkOf(uiIndex - 1))) OpenChunk(uiIndex, uiIndex);
        m_uiUntouched.store(uiIndex + 1, std::memory_order_relaxed);
    }
    // Tags the blocks that start in the chunk of block uiFirst (the first
    // that starts there) free from block uiFreeFrom on (those before are in
    // use) and writes the chunk's code. A block that starts in the chunk
    // before may end in it: its start, which a free names, lies in the
    // chunk before. Lock held.
    void OpenChunk(uint32_t uiFirst, uint32_t uiFreeFrom);
    // Counts blocks taken and notes when none is left. Lock held.
    void NoteTaken(uint32_t uiCount);
    // Takes the top chain off, or null. Lock held.
    void* PopChain();
    // Puts a chain (its count in its head) on top. Any thread, no lock.
    void PushChain(void* pHead);
    // Sets or clears the full mark; the word is written only when it
    // changes. A chain pushed without the lock clears it after the push; a
    // taker that sets it looks at the chains again after, and clears it when
    // one came: so the mark never stays set over a chain (both orders are
    // sequentially consistent).
    void MarkFull(bool bFull)
    {
        const uint32_t uiMask = m_pFullMask->load(std::memory_order_seq_cst);
        if (bFull && !(uiMask & m_uiFullBit)) {
            m_pFullMask->fetch_or(m_uiFullBit, std::memory_order_seq_cst);
            if (m_pChains.load(std::memory_order_seq_cst)) m_pFullMask->fetch_and(~m_uiFullBit);
        } else if (!bFull && (uiMask & m_uiFullBit)) {
            m_pFullMask->fetch_and(~m_uiFullBit, std::memory_order_seq_cst);
        }
    }
    static void*& ChainNext(void* pBlock) { return static_cast<void**>(pBlock)[2]; }
    static uintptr_t& ChainCount(void* pBlock) { return static_cast<uintptr_t*>(pBlock)[3]; }

    // Read by every thread's frees and allocations: the geometry, fixed
    // after construction, and the touched mark, which stops moving once the
    // whole arena has been used. Kept apart from the lock's line, which
    // threads write on every batch, so that reading them does not miss.
    uint8_t* m_pArena = nullptr;
    uint32_t m_uiBlockSize;
    uint32_t m_uiBlockCount;
    uint32_t m_uiStride; // see StrideFor
    // Blocks below this index have been handed out once; grows under the lock.
    std::atomic<uint32_t> m_uiUntouched{0};
    uint32_t m_uiFullBit = 1;
    std::atomic<uint32_t>* m_pFullMask = &m_uiOwnFullMask;
    VnAllocator* m_pHeap;
    std::atomic<uint32_t>* m_pChunkCodes = nullptr; // see SetChunkCodes
    uint32_t m_uiEntry = 0;
    static constexpr size_t CHUNK_MASK = (size_t(1) << CHUNK_LOG2) - 1;

    // Written under the lock.
    alignas(64) std::atomic<uint32_t> m_uiLock{0};
    // Lowered without the lock by FreeBatch.
    std::atomic<uint32_t> m_uiUsedCount{0};
    uint32_t m_uiPeakCount = 0;
    void* m_pFreeHead = nullptr;

    // Whole chains given back by threads (pools of 32-byte blocks and
    // more), linked through their heads: pushed without the lock, so that a
    // thread giving blocks back never waits for one that holds it (nor for
    // one the system has stopped while it holds it); taken off only under
    // the lock, one taker at a time, so that a chain cannot leave and come
    // back between a taker's two reads of the top.
    alignas(64) std::atomic<void*> m_pChains{nullptr};

    // The full mark of a pool that shares none; on a line of its own.
    alignas(64) std::atomic<uint32_t> m_uiOwnFullMask{0};
};
