#include "core/object/VnNodeDeleteQueue.h"

#include <utility>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeBase.h"

VnNodeDeleteQueue::VnNodeDeleteQueue(VnApplicationBase* pOwner) : m_pOwner(pOwner)
{
    m_aLists[0].SetCapacity(1000);
    m_aLists[1].SetCapacity(1000);
    m_aFlushing.SetCapacity(1000);
}

VnNodeDeleteQueue::~VnNodeDeleteQueue() = default;

void VnNodeDeleteQueue::Add(VnNodeBase* pNode)
{
    if (!pNode) return;
    VnSpinLockGuard lock(m_uiLock);
    // Never queued twice.
    if (pNode->GetExtFlags() & VN_EF_PENDING_DELETE) return;
    pNode->SetExtFlagBits(VN_EF_PENDING_DELETE);
    if (m_pOwner) m_pOwner->ForgetSelection(pNode);
    m_aLists[VnApplicationBase::GetUpdateIndex() & 1].Add(pNode);
}

void VnNodeDeleteQueue::FlushOne(int iIndex)
{
    // Nodes destroyed here may drop the last references of others, which are
    // queued meanwhile; the list is swapped out under the lock and destroyed
    // outside it until it stays empty, so no appended node is lost.
    Vn_TArray<VnNodeBase*> local;
    Vn_TArray<VnNodeBase*>& batch = m_bFlushing ? local : m_aFlushing;
    const bool bOuter = !m_bFlushing;
    m_bFlushing = true;
    for (;;) {
        {
            VnSpinLockGuard lock(m_uiLock);
            if (m_aLists[iIndex].IsEmpty()) break;
            std::swap(m_aLists[iIndex], batch);
        }
        for (uint32_t i = 0; i < batch.GetCount(); ++i) {
            VnNodeBase* pNode = batch[i];
            pNode->SetExtFlagBits(VN_EF_DELETING);
            pNode->Destroy();
        }
        batch.SetSize(0);
    }
    if (bOuter) m_bFlushing = false;
}

void VnNodeDeleteQueue::Flush(int iIndex)
{
    if (iIndex == 0 || iIndex == 1) {
        FlushOne(iIndex);
        return;
    }
    if (iIndex != -1) return;
    do {
        FlushOne(0);
        FlushOne(1);
    } while (GetCount(0) != 0 || GetCount(1) != 0);
}

void VnNodeDeleteQueue::FlushOther() { Flush(static_cast<int>(VnApplicationBase::GetRenderIndex() & 1)); }

void VnNodeDeleteQueue::Clear()
{
    Flush(-1);
    m_uiWord = 0;
}

uint32_t VnNodeDeleteQueue::GetCount(int iIndex) const
{
    VnSpinLockGuard lock(m_uiLock);
    return m_aLists[iIndex & 1].GetCount();
}
