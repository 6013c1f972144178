/*
 * Creates, numbers, starts and stops worker threads, hands compute jobs to them, and steps the
 * attribute tracks of a list of nodes by the frame time. The constructor sizes and allocates the
 * compute and GPU workers, Open starts them and registers this object as the attribute-track seam,
 * and Close withdraws it and frees them. Track updates leave the node list through the seam and
 * come back as AdvanceTracks while this object is registered. The named-worker list and the node
 * list share one spin lock, m_uiListLock.
 */
#include "platform/threads/VnThreadManager.h"

#include <cstdio>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnLatestInstance.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostThread.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"

VnManagerBase* VnThreadManager::ms_pInstance = nullptr;

VnThreadManager::VnThreadManager() : VnThreadManager(VnThreadConfig{}) {}

VnThreadManager::VnThreadManager(const VnThreadConfig& config) : m_config(config) { Construct(); }

void VnThreadManager::Construct()
{
    SetName("VnThreadManager");
    SetPriority(PRIORITY);
    VnApplicationBase::ResetBufferIndices();
    m_uiSystemCount = VnHostGetProcessorCount();
    // An override of 0 means the host's processor count is used; 12 is cut to 9. With an effective
    // count of 9 and compute workers asked for, 9 - 2 = 7 of them are made; with 2 or fewer
    // processors there are none.
    if (m_config.m_uiProcessorOverride > 9) m_config.m_uiProcessorOverride = 9;
    m_uiEffectiveCount = m_config.m_uiProcessorOverride ? m_config.m_uiProcessorOverride : m_uiSystemCount;
    m_uiComputeCount = (m_uiEffectiveCount > 2 && m_config.m_uiComputeWorkers) ? m_uiEffectiveCount - 2 : 0;
    // With one processor both switches go off before the GPU worker object below is built from
    // them. That object is created in either case; Open just does not start it.
    if (m_uiEffectiveCount == 1) {
        m_config.m_uiGpuWorker = 0;
        m_config.m_uiComputeWorkers = 0;
    }
    m_uiGpuCount = 1;
    m_pGpuThread = new VnGpuThread(m_config.m_uiGpuWorker != 0);
    m_pGpuThread->SetManager(this);
    if (m_uiComputeCount) {
        m_apCompute = new VnComputeThread*[m_uiComputeCount];
        for (uint32_t i = 0; i < m_uiComputeCount; ++i) {
            m_apCompute[i] = new VnComputeThread(m_config.m_uiComputeWorkers != 0);
            m_apCompute[i]->SetManager(this);
        }
    }
    VnLatestInstance<VnThreadManager>::Remember(this);
}

VnThreadManager::~VnThreadManager()
{
    Close();
    VnLatestInstance<VnThreadManager>::Forget(this);
}

VnThreadManager* VnThreadManager::GetInstance() { return VnLatestInstance<VnThreadManager>::Get(ms_pInstance); }

void VnThreadManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Core");
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(
        VnAttributeDesc("m_uiUseExtraProcessors", VnAttributeType(VN_ATTR_UINT32), &m_uiUseExtraProcessors));
}

int VnThreadManager::Reset()
{
    VnSpinLockGuard lock(m_uiListLock);
    if (VnSeams::HasAttributeTracks()) {
        VnAttributeTrackServices& tracks = VnSeams::AttributeTracks();
        for (uint32_t i = 0; i < m_aTrackNodes.GetCount(); ++i) tracks.RewindTracks(m_aTrackNodes[i]);
    }
    return 1;
}

int VnThreadManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    VnSeams::SetAttributeTracks(this);
    VnHostSetIdealProcessor(0);
    char acText[64];
    std::snprintf(acText, sizeof(acText), "Hardware Threads:%u", m_uiEffectiveCount);
    VnApplication::TraceProgress(acText);
    // Numbers come from one counter shared with the named workers. On a fresh manager with four
    // processors and both kinds on, the compute workers are "C: 0" and "C: 1" with numbers 0 and
    // 1, and the GPU worker is "W: 2: (GPU)".
    if (m_config.m_uiComputeWorkers && m_uiEffectiveCount > 2) {
        for (uint32_t i = 0; i < m_uiComputeCount; ++i) {
            char acName[32];
            std::snprintf(acName, sizeof(acName), "C: %u", i);
            m_apCompute[i]->SetWorkerNumber(m_uiNextWorkerNumber++);
            m_apCompute[i]->SetName(acName);
            m_apCompute[i]->Start();
        }
    }
    if (m_config.m_uiGpuWorker && m_uiEffectiveCount > 1) {
        char acName[32];
        std::snprintf(acName, sizeof(acName), "W: %u: (GPU)", m_uiNextWorkerNumber);
        m_pGpuThread->SetWorkerNumber(m_uiNextWorkerNumber++);
        m_pGpuThread->SetName(acName);
        m_pGpuThread->Start();
    }
    return 1;
}

int VnThreadManager::Close()
{
    VnSeams::RemoveAttributeTracks(this);
    // Stop removes the worker from the list; take each off first so that a
    // worker that was already stopped cannot keep the loop going.
    for (;;) {
        VnThread* pThread = nullptr;
        {
            // The lock covers just the list access. Stop runs outside it, because
            // RemoveNamedWorker takes the same lock.
            VnSpinLockGuard lock(m_uiListLock);
            if (m_aNamed.GetCount() == 0) break;
            pThread = m_aNamed[m_aNamed.GetCount() - 1];
            m_aNamed.RemoveAt(m_aNamed.GetCount() - 1);
        }
        // A named worker is detached and stopped but not deleted: it came from the caller of
        // AddNamedWorker, unlike the compute and GPU workers below.
        pThread->SetManager(nullptr);
        pThread->Stop();
    }
    m_aNamed.RemoveAll();
    VnManagerBase::Close();
    for (uint32_t i = 0; i < m_uiComputeCount; ++i) {
        m_apCompute[i]->Stop();
        delete m_apCompute[i];
    }
    delete[] m_apCompute;
    m_apCompute = nullptr;
    // With the count at zero, a later QueueComputeJob runs its job on the calling thread instead
    // of reaching for a deleted worker.
    m_uiComputeCount = 0;
    if (m_pGpuThread) {
        m_pGpuThread->Stop();
        delete m_pGpuThread;
        m_pGpuThread = nullptr;
    }
    return 1;
}

int VnThreadManager::AddNamedWorker(VnThread* pThread, const char* pcName)
{
    if (!pThread) return 0;
    char acName[256];
    uint32_t uiNumber = 0;
    {
        VnSpinLockGuard lock(m_uiListLock);
        uiNumber = m_uiNextWorkerNumber++;
        m_aNamed.Add(pThread);
    }
    std::snprintf(acName, sizeof(acName), "W: %u: %s", uiNumber, pcName ? pcName : "");
    // Number, name and manager are set before Start so that the thread has them as soon as it
    // runs.
    pThread->SetWorkerNumber(uiNumber);
    pThread->SetName(acName);
    pThread->SetManager(this);
    pThread->Start();
    return 1;
}

void VnThreadManager::RemoveNamedWorker(VnThread* pThread)
{
    VnSpinLockGuard lock(m_uiListLock);
    for (uint32_t i = 0; i < m_aNamed.GetCount(); ++i) {
        if (m_aNamed[i] == pThread) {
            m_aNamed.RemoveAt(i);
            return;
        }
    }
}

uint32_t VnThreadManager::GetNamedWorkerCount() const { return m_aNamed.GetCount(); }

VnThread* VnThreadManager::GetNamedWorker(uint32_t i) const { return i < m_aNamed.GetCount() ? m_aNamed[i] : nullptr; }

void VnThreadManager::FlipBufferIndices() { VnApplicationBase::FlipBufferIndices(); }

void VnThreadManager::QueueComputeJob(VnNodeBase* pObject, uintptr_t uiArgument)
{
    if (!m_config.m_uiJobQueue || m_uiComputeCount == 0) {
        if (pObject) pObject->RunJob(reinterpret_cast<void*>(uiArgument));
        return;
    }
    // The first idle worker by index gets the job. If all are busy, the turn passes on from the
    // last one used: with three workers and m_uiLastCompute at 2, (2 + 1) % 3 gives worker 0.
    for (uint32_t i = 0; i < m_uiComputeCount; ++i) {
        if (!m_apCompute[i]->IsBusy()) {
            m_uiLastCompute = i;
            m_apCompute[i]->AddJob(pObject, uiArgument);
            return;
        }
    }
    m_uiLastCompute = (m_uiLastCompute + 1) % m_uiComputeCount;
    m_apCompute[m_uiLastCompute]->AddJob(pObject, uiArgument);
}

void VnThreadManager::WaitForComputeWorkers()
{
    for (uint32_t i = 0; i < m_uiComputeCount; ++i) {
        VnComputeThread* pWorker = m_apCompute[i];
        // A worker without a thread has nothing to empty its queue, so its Run is called here. The
        // others are polled, giving up the processor between looks.
        if (!pWorker->HasThread()) {
            pWorker->Run();
            continue;
        }
        while (pWorker->IsBusy()) VnHostYield();
    }
}

bool VnThreadManager::IsAttributeTrackNode(VnNodeBase* pNode)
{
    VnSpinLockGuard lock(m_uiListLock);
    return m_trackNodeSlots.count(pNode) != 0;
}

void VnThreadManager::BindTracks(VnAttributeTrack* pTracks, VnNodeBase* pNode)
{
    if (!pTracks || !pNode) return;
    VnAttributeTrack::BindToNode(pTracks, pNode, 1);
    if (!IsAttributeTrackNode(pNode)) AddAttributeTrackNode(pNode);
}

void VnThreadManager::AdvanceTracks(VnNodeBase* pNode, float fStep)
{
    if (pNode) pNode->AdvanceAttributeTracks(fStep);
}

void VnThreadManager::RewindTracks(VnNodeBase* pNode)
{
    if (pNode) pNode->RewindAttributeTracks();
}

void VnThreadManager::ForEachTrackNode(void (*pfnVisit)(VnNodeBase*, void*), void* pUser)
{
    if (!pfnVisit) return;
    VnSpinLockGuard lock(m_uiListLock);
    for (uint32_t i = 0; i < m_aTrackNodes.GetCount(); ++i) pfnVisit(m_aTrackNodes[i], pUser);
}

void VnThreadManager::AddAttributeTrackNode(VnNodeBase* pNode)
{
    if (!pNode) return;
    VnSpinLockGuard lock(m_uiListLock);
    // Listed twice, a node's tracks would advance twice a frame.
    if (!m_trackNodeSlots.emplace(pNode, m_aTrackNodes.GetCount()).second) return;
    // The append puts the node at the index just stored in the map, the old count, so both steps
    // must stay under the same lock.
    m_aTrackNodes.Add(pNode);
}

void VnThreadManager::RemoveAttributeTrackNode(VnNodeBase* pNode)
{
    VnSpinLockGuard lock(m_uiListLock);
    const auto it = m_trackNodeSlots.find(pNode);
    if (it == m_trackNodeSlots.end()) return;
    // The last node takes the place of the one that goes.
    const uint32_t uiSlot = it->second;
    // Removing A from [A, B, C] moves C to slot 0 and leaves [C, B], without shifting the rest.
    const uint32_t uiLast = m_aTrackNodes.GetCount() - 1;
    m_trackNodeSlots.erase(it);
    // Without this test, removing the last node would write its erased entry back into the map.
    if (uiSlot != uiLast) {
        m_aTrackNodes[uiSlot] = m_aTrackNodes[uiLast];
        m_trackNodeSlots[m_aTrackNodes[uiSlot]] = uiSlot;
    }
    m_aTrackNodes.RemoveAt(uiLast);
}

void VnThreadManager::AdvanceAttributeTracks()
{
    if (!VnSeams::HasAttributeTracks()) return;
    VnAttributeTrackServices& tracks = VnSeams::AttributeTracks();
    const float fDelta = VnGetClockFrameDelta();
    VnSpinLockGuard lock(m_uiListLock);
    for (uint32_t i = 0; i < m_aTrackNodes.GetCount(); ++i) tracks.AdvanceTracks(m_aTrackNodes[i], fDelta);
}

void VnThreadManager::RunFrameFlip()
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (pApp) pApp->FlipManagers();
    if (VnApplicationBase* pBase = VnGetApplication()) {
        if (VnNodeDeleteQueue* pQueue = pBase->GetDeleteQueue()) pQueue->FlushOther();
    }
    // The indices flip last, so the managers' flip and the delete-queue flush still run under the
    // indices of the frame that is ending.
    FlipBufferIndices();
}

void VnThreadManager::RunAfterFlip()
{
    // Tracks take the frame delta before the clock ticks.
    AdvanceAttributeTracks();
    if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->Tick();
}
