#include "core/memory/VnBlockPool.h"

#include <cstring>
#include <thread>
#include <x86intrin.h>

#include "core/log/VnLog.h"
#include "core/memory/VnAllocator.h"

VnBlockPool::VnBlockPool(VnAllocator* pHeap, uint32_t uiBlockSize, uint32_t uiBlockCount)
    : m_uiBlockSize(uiBlockSize), m_uiBlockCount(uiBlockCount), m_uiStride(16), m_uiStrideShift(4), m_pHeap(pHeap)
{
    while (m_uiStride < uiBlockSize) {
        m_uiStride <<= 1;
        ++m_uiStrideShift;
    }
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

bool VnBlockPool::SetChunkCodes(std::atomic<uint8_t>* pChunkCodes, uint8_t ucCode)
{
    if (!m_pArena || (reinterpret_cast<uintptr_t>(m_pArena) & CHUNK_MASK)) return false;
    Lock();
    m_pChunkCodes = pChunkCodes;
    m_ucCode = ucCode;
    const uint32_t uiUntouched = m_uiUntouched.load(std::memory_order_relaxed);
    const uint32_t uiPerChunk = static_cast<uint32_t>((CHUNK_MASK + 1) >> m_uiStrideShift);
    for (uint32_t i = 0; i < uiUntouched; i += uiPerChunk) {
        // The blocks handed out keep their marks; the rest are tagged free.
        for (uint32_t j = uiUntouched; j < i + uiPerChunk && j < m_uiBlockCount; ++j)
            VnTagFree(m_pArena + (size_t(j) << m_uiStrideShift));
        pChunkCodes[size_t(i) << m_uiStrideShift >> CHUNK_LOG2].store(ucCode, std::memory_order_relaxed);
    }
    Unlock();
    return true;
}

void VnBlockPool::OpenChunk(uint32_t uiFirst)
{
    // (the chunk is the page the block lies in, which its use makes resident)
    const uint32_t uiPerChunk = static_cast<uint32_t>((CHUNK_MASK + 1) >> m_uiStrideShift);
    for (uint32_t j = uiFirst; j < uiFirst + uiPerChunk && j < m_uiBlockCount; ++j)
        VnTagFree(m_pArena + (size_t(j) << m_uiStrideShift));
    m_pChunkCodes[size_t(uiFirst) << m_uiStrideShift >> CHUNK_LOG2].store(m_ucCode, std::memory_order_release);
}

void* VnBlockPool::Alloc()
{
    Lock();
    void* p = m_pFreeHead;
    const uint32_t uiUntouched = m_uiUntouched.load(std::memory_order_relaxed);
    if (p) {
        m_pFreeHead = *static_cast<void**>(p);
    } else if (m_pChains) {
        // The head of the first whole chain; the rest stays a chain.
        p = m_pChains;
        void* pRest = *static_cast<void**>(p);
        if (pRest) {
            ChainNext(pRest) = ChainNext(p);
            ChainCount(pRest) = ChainCount(p) - 1;
            m_pChains = pRest;
        } else {
            m_pChains = ChainNext(p);
        }
    } else if (uiUntouched < m_uiBlockCount) {
        Touch(uiUntouched);
        p = m_pArena + (size_t(uiUntouched) << m_uiStrideShift);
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
    if (!m_pFreeHead && !m_pChains && m_uiUntouched.load(std::memory_order_relaxed) == m_uiBlockCount) MarkFull(true);
    m_uiUsedCount += uiCount;
    if (m_uiUsedCount > m_uiPeakCount) m_uiPeakCount = m_uiUsedCount;
}

int VnBlockPool::Free(void* pBlock)
{
    if (!Release(pBlock)) return 0;
    Lock();
    *static_cast<void**>(pBlock) = m_pFreeHead;
    m_pFreeHead = pBlock;
    --m_uiUsedCount;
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
    if (m_pChains) {
        // A whole chain that a thread gave back: taken at once, without
        // walking its blocks (its tail is not known; see FreeBatch).
        void* pChain = m_pChains;
        m_pChains = ChainNext(pChain);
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
            p = m_pArena + (size_t(uiUntouched) << m_uiStrideShift);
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
    Lock();
    if (m_uiStride >= 32) {
        // Kept whole, so that the next AllocBatch takes it without a walk.
        ChainNext(pHead) = m_pChains;
        ChainCount(pHead) = uiCount;
        m_pChains = pHead;
    } else {
        *static_cast<void**>(pTail) = m_pFreeHead;
        m_pFreeHead = pHead;
    }
    m_uiUsedCount -= uiCount;
    MarkFull(false);
    Unlock();
}

uint32_t VnBlockPool::GetUsedCount()
{
    Lock();
    const uint32_t uiUsed = m_uiUsedCount;
    Unlock();
    return uiUsed;
}
