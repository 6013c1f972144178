#include "core/memory/VnBlockPool.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <x86intrin.h>

#include "core/log/VnLog.h"
#include "core/memory/VnAllocator.h"

VnBlockPool::VnBlockPool(VnAllocator* pHeap, uint32_t uiBlockSize, uint32_t uiBlockCount)
    : m_uiBlockSize(uiBlockSize), m_uiBlockCount(uiBlockCount), m_uiStride(StrideFor(uiBlockSize)), m_pHeap(pHeap)
{
    if (!g_uiVnFreeTagSecret)
        g_uiVnFreeTagSecret = ((reinterpret_cast<uintptr_t>(this) * 0x9E3779B97F4A7C15ull) ^ __rdtsc()) | 1;
    if (!pHeap || uiBlockCount == 0) return;
    // Nothing of the arena is written now: it becomes resident as it is used.
    m_pArena = static_cast<uint8_t*>(pHeap->Allocate(VN_ALLOC_OBJECT, size_t(m_uiStride) * uiBlockCount, CHUNK_LOG2));
    if (!m_pArena) m_uiBlockCount = 0;
}

VnBlockPool::~VnBlockPool()
{
    if (m_pArena) m_pHeap->Free(VN_ALLOC_OBJECT, m_pArena);
}

void VnBlockPool::ShareFullMark(std::atomic<uint32_t>* pMask, uint32_t uiBit)
{
    Lock();
    const bool bFull = !MayHaveFree();
    MarkFull(false);
    m_pFullMask = pMask;
    m_uiFullBit = uiBit;
    MarkFull(bFull);
    Unlock();
}

bool VnBlockPool::SetChunkCodes(std::atomic<uint32_t>* pChunkEntries, uint32_t uiEntry)
{
    if (!m_pArena || (reinterpret_cast<uintptr_t>(m_pArena) & CHUNK_MASK)) return false;
    Lock();
    m_pChunkCodes = pChunkEntries;
    m_uiEntry = uiEntry;
    const uint32_t uiUntouched = m_uiUntouched.load(std::memory_order_relaxed);
    // The blocks handed out keep their marks; the rest are tagged free.
    for (uint32_t i = 0; i < uiUntouched; i = NextChunksFirst(i)) OpenChunk(i, uiUntouched);
    Unlock();
    return true;
}

void VnBlockPool::OpenChunk(uint32_t uiFirst, uint32_t uiFreeFrom)
{
    // (the chunk is the page the block lies in, which its use makes resident)
    const uint32_t uiEnd = std::min(NextChunksFirst(uiFirst), m_uiBlockCount);
    for (uint32_t j = uiFreeFrom; j < uiEnd; ++j) VnTagFree(BlockAt(j));
    m_pChunkCodes[ChunkOf(uiFirst)].store(m_uiEntry, std::memory_order_release);
}

void* VnBlockPool::Alloc()
{
    Lock();
    void* p = m_pFreeHead;
    const uint32_t uiUntouched = m_uiUntouched.load(std::memory_order_relaxed);
    if (p) {
        m_pFreeHead = *static_cast<void**>(p);
    } else if ((p = PopChain())) {
        // The head of the top chain; the rest goes back as a chain.
        if (void* pRest = *static_cast<void**>(p)) {
            ChainCount(pRest) = ChainCount(p) - 1;
            PushChain(pRest);
        }
    } else if (uiUntouched < m_uiBlockCount) {
        Touch(uiUntouched);
        p = BlockAt(uiUntouched);
    } else {
        MarkFull(true);
        Unlock();
        return nullptr;
    }
    VnUntag(p);
    NoteTaken(1);
    Unlock();
    return p;
}

void VnBlockPool::NoteTaken(uint32_t uiCount)
{
    if (!m_pFreeHead && !m_pChains.load(std::memory_order_relaxed) &&
        m_uiUntouched.load(std::memory_order_relaxed) == m_uiBlockCount)
        MarkFull(true);
    const uint32_t uiUsed = m_uiUsedCount.fetch_add(uiCount, std::memory_order_relaxed) + uiCount;
    if (uiUsed > m_uiPeakCount) m_uiPeakCount = uiUsed;
}

void* VnBlockPool::PopChain()
{
    void* pTop = m_pChains.load(std::memory_order_acquire);
    // Pushes may come in between; nothing else takes a chain off.
    while (pTop && !m_pChains.compare_exchange_weak(pTop, ChainNext(pTop), std::memory_order_acquire)) {}
    return pTop;
}

void VnBlockPool::PushChain(void* pHead)
{
    void* pTop = m_pChains.load(std::memory_order_relaxed);
    do {
        ChainNext(pHead) = pTop;
    } while (!m_pChains.compare_exchange_weak(pTop, pHead, std::memory_order_seq_cst, std::memory_order_relaxed));
}

int VnBlockPool::Free(void* pBlock)
{
    if (!Release(pBlock)) return 0;
    Lock();
    *static_cast<void**>(pBlock) = m_pFreeHead;
    m_pFreeHead = pBlock;
    m_uiUsedCount.fetch_sub(1, std::memory_order_relaxed);
    MarkFull(false);
    Unlock();
    return 1;
}

void VnBlockPool::RefuseFree(const void* pBlock) const
{
    // A second free, or a pointer into the middle of a block: linking it
    // would hand one block out twice.
    VnLog("VnBlockPool: refused to free %p: not a block of the %u-byte pool in use", pBlock, m_uiBlockSize);
}

uint32_t VnBlockPool::AllocBatch(void** ppHead, void** ppTail, uint32_t uiMax)
{
    Lock();
    if (void* pChain = PopChain()) {
        // A whole chain that a thread gave back: taken at once, without
        // walking its blocks (its tail is not known; see FreeBatch).
        const uint32_t uiTaken = static_cast<uint32_t>(ChainCount(pChain));
        NoteTaken(uiTaken);
        Unlock();
        *ppHead = pChain;
        *ppTail = nullptr;
        return uiTaken;
    }
    uint32_t uiTaken = 0;
    void* pChain = nullptr;
    void* pLast = nullptr;
    while (uiTaken < uiMax) {
        void* p = m_pFreeHead;
        if (p) {
            m_pFreeHead = *static_cast<void**>(p);
        } else if (const uint32_t uiUntouched = m_uiUntouched.load(std::memory_order_relaxed);
                   uiUntouched < m_uiBlockCount) {
            Touch(uiUntouched);
            p = BlockAt(uiUntouched);
            VnTagFree(p); // free until its owner hands it out
        } else {
            break;
        }
        *static_cast<void**>(p) = pChain;
        if (!pChain) pLast = p;
        pChain = p;
        ++uiTaken;
    }
    NoteTaken(uiTaken);
    Unlock();
    *ppHead = pChain;
    *ppTail = pLast;
    return uiTaken;
}

void VnBlockPool::FreeBatch(void* pHead, void* pTail, uint32_t uiCount)
{
    if (!uiCount) return;
    // (counted back first, so that a taker of the chain never counts it twice)
    m_uiUsedCount.fetch_sub(uiCount, std::memory_order_relaxed);
    if (m_uiStride >= 32) {
        // Kept whole, so that the next AllocBatch takes it without a walk;
        // given back without the lock.
        ChainCount(pHead) = uiCount;
        PushChain(pHead);
        MarkFull(false);
        return;
    }
    Lock();
    *static_cast<void**>(pTail) = m_pFreeHead;
    m_pFreeHead = pHead;
    MarkFull(false);
    Unlock();
}

uint32_t VnBlockPool::GetUsedCount()
{
    Lock();
    const uint32_t uiUsed = m_uiUsedCount.load(std::memory_order_relaxed);
    Unlock();
    return uiUsed;
}
