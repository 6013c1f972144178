#include "core/memory/VnBlockPool.h"

#include <cstring>
#include <thread>

#include "core/log/VnLog.h"
#include "core/memory/VnAllocator.h"

VnBlockPool::VnBlockPool(VnAllocator* pHeap, uint32_t uiBlockSize, uint32_t uiBlockCount)
    : m_uiBlockSize(uiBlockSize), m_uiBlockCount(uiBlockCount), m_uiStride(16), m_uiStrideShift(4), m_pHeap(pHeap)
{
    while (m_uiStride < uiBlockSize) {
        m_uiStride <<= 1;
        ++m_uiStrideShift;
    }
    if (!pHeap || uiBlockCount == 0) return;
    const size_t uiArenaBytes = size_t(m_uiStride) * uiBlockCount;
    m_pArena = static_cast<uint8_t*>(pHeap->Allocate(VN_ALLOC_OBJECT, uiArenaBytes + uiBlockCount, 4));
    if (!m_pArena) {
        m_uiBlockCount = 0;
        return;
    }
    // The in-use bytes follow the blocks; only they are cleared now.
    m_pucInUse = m_pArena + uiArenaBytes;
    std::memset(m_pucInUse, 0, uiBlockCount);
}

VnBlockPool::~VnBlockPool()
{
    if (m_pArena) m_pHeap->Free(VN_ALLOC_OBJECT, m_pArena);
}

void VnBlockPool::Wait() { std::this_thread::yield(); }

void* VnBlockPool::Alloc()
{
    Lock();
    void* p = m_pFreeHead;
    uint32_t uiIndex;
    if (p) {
        m_pFreeHead = *static_cast<void**>(p);
        uiIndex = static_cast<uint32_t>((static_cast<uint8_t*>(p) - m_pArena) >> m_uiStrideShift);
    } else if (m_uiUntouched < m_uiBlockCount) {
        uiIndex = m_uiUntouched++;
        p = m_pArena + (size_t(uiIndex) << m_uiStrideShift);
    } else {
        Unlock();
        return nullptr;
    }
    m_pucInUse[uiIndex] = 1;
    if (++m_uiUsedCount > m_uiPeakCount) m_uiPeakCount = m_uiUsedCount;
    Unlock();
    return p;
}

int VnBlockPool::Free(void* pBlock)
{
    bool bOk = false;
    if (IsBlockStart(pBlock)) {
        Lock();
        uint8_t& ucInUse = m_pucInUse[IndexOf(pBlock)];
        if (ucInUse) {
            ucInUse = 0;
            *static_cast<void**>(pBlock) = m_pFreeHead;
            m_pFreeHead = pBlock;
            --m_uiUsedCount;
            bOk = true;
        }
        Unlock();
    }
    if (!bOk) RefuseFree(pBlock);
    return bOk ? 1 : 0;
}

void VnBlockPool::RefuseFree(const void* pBlock) const
{
    // A second free, or a pointer into the middle of a block: linking it
    // would hand one block out twice.
    VnLog("VnBlockPool: refused to free %p: not a block of the %u-byte pool in use", pBlock, m_uiBlockSize);
}

uint32_t VnBlockPool::AllocBatch(void** ppHead, void** ppTail, uint32_t uiMax)
{
    uint32_t uiTaken = 0;
    void* pChain = nullptr;
    void* pLast = nullptr;
    Lock();
    while (uiTaken < uiMax) {
        void* p = m_pFreeHead;
        if (p) {
            m_pFreeHead = *static_cast<void**>(p);
        } else if (m_uiUntouched < m_uiBlockCount) {
            p = m_pArena + (size_t(m_uiUntouched++) << m_uiStrideShift);
        } else {
            break;
        }
        *static_cast<void**>(p) = pChain;
        if (!pChain) pLast = p;
        pChain = p;
        ++uiTaken;
    }
    m_uiUsedCount += uiTaken;
    if (m_uiUsedCount > m_uiPeakCount) m_uiPeakCount = m_uiUsedCount;
    Unlock();
    *ppHead = pChain;
    *ppTail = pLast;
    return uiTaken;
}

void VnBlockPool::FreeBatch(void* pHead, void* pTail, uint32_t uiCount)
{
    if (!uiCount) return;
    Lock();
    *static_cast<void**>(pTail) = m_pFreeHead;
    m_pFreeHead = pHead;
    m_uiUsedCount -= uiCount;
    Unlock();
}

uint32_t VnBlockPool::GetUsedCount()
{
    Lock();
    const uint32_t uiUsed = m_uiUsedCount;
    Unlock();
    return uiUsed;
}
