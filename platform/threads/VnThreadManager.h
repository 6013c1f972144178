// VnThreadManager (class id VMTM): owns the workers, flips the two buffer
// indices once per frame at the end of frame, and advances the attribute
// tracks of the listed nodes. In this system's configuration (one processor
// assumed) no compute or GPU worker thread exists: render jobs queued during a
// frame run on the main thread at the next end of frame, and compute jobs run
// at once. Named workers (the file manager's loader) get threads of their own.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/containers/Vn_TArray.h"
#include "core/object/VnManagerBase.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "platform/threads/VnThread.h"

// The build-time configuration of the workers.
struct VnThreadConfig
{
    uint32_t m_uiGpuWorker = 1;         // a dedicated worker runs the render jobs
    uint32_t m_uiProcessorOverride = 1; // used instead of the processor count (values above 9 become 9)
    uint32_t m_uiComputeWorkers = 0;    // compute workers are created
    uint32_t m_uiJobQueue = 1;          // the window manager queues its render jobs
};

class VnThreadManager : public VnManagerBase, public VnAttributeTrackServices
{
    VN_DECLARE_TYPE(VnThreadManager)

public:
    static constexpr int32_t PRIORITY = 16777215;

    VnThreadManager();
    explicit VnThreadManager(const VnThreadConfig& config);
    ~VnThreadManager() override;

    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one most recently constructed and not yet destroyed.
    static VnThreadManager* GetInstance();

    // --- node and manager operations overridden ---
    // Declares "m_uiUseExtraProcessors"; category "Core".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Rewinds the attribute tracks of every listed node; 1.
    int Reset() override;
    // Joins the update list; starts the compute and GPU worker threads the configuration asks for; 1.
    int Open() override;
    // Stops every named worker, then the compute and GPU workers.
    int Close() override;

    // --- thread manager operations ---
    // Numbers and names the thread ("W: %d: " + name), lists it and starts it; 1.
    virtual int AddNamedWorker(VnThread* pThread, const char* pcName);
    virtual void FlipBufferIndices();
    // A worker's Run has ended
    virtual void OnWorkerFinished(VnThread*) {}

    // Runs the job at once when jobs are not queued or there is no compute worker.
    void QueueComputeJob(VnNodeBase* pObject, uintptr_t uiArgument);
    // Waits for the compute workers (runs them here while they have no threads).
    void WaitForComputeWorkers();

    // --- attribute tracks ---
    // A node is listed once, however often it is added.
    void AddAttributeTrackNode(VnNodeBase* pNode);
    void RemoveAttributeTrackNode(VnNodeBase* pNode);
    void AdvanceAttributeTracks();
    uint32_t GetAttributeTrackNodeCount() const { return m_aTrackNodes.GetCount(); }
    // The nodes' tracks are advanced and rewound through the attribute-track
    // seam, which the manager provides itself while it is open.
    bool IsAttributeTrackNode(VnNodeBase* pNode);

    // --- the attribute-track seam ---
    // Binds the tracks to the node, applies their first values and lists the node.
    void BindTracks(VnAttributeTrack* pTracks, VnNodeBase* pNode) override;
    void AdvanceTracks(VnNodeBase* pNode, float fStep) override;
    void RewindTracks(VnNodeBase* pNode) override;
    void ForgetNode(VnNodeBase* pNode) override { RemoveAttributeTrackNode(pNode); }
    void ForEachTrackNode(void (*pfnVisit)(VnNodeBase*, void*), void* pUser) override;

    // --- end of frame, called by the GPU worker's EndFrame ---
    // Frame-flip loop, delete queue of the previous frame, buffer flip.
    void RunFrameFlip();
    // Attribute tracks and the clock's tick.
    void RunAfterFlip();

    // Removes a stopped worker from the named-worker list.
    void RemoveNamedWorker(VnThread* pThread);

    // --- fields ---
    VnGpuThread* GetGpuThread() const { return m_pGpuThread; }
    uint32_t GetComputeWorkerCount() const { return m_uiComputeCount; }
    VnComputeThread* GetComputeWorker(uint32_t i) const { return m_apCompute[i]; }
    uint32_t GetNamedWorkerCount() const;
    VnThread* GetNamedWorker(uint32_t i) const;
    uint32_t GetEffectiveProcessorCount() const { return m_uiEffectiveCount; }
    uint32_t GetSystemProcessorCount() const { return m_uiSystemCount; }
    const VnThreadConfig& GetConfig() const { return m_config; }
    // True when the window manager queues its render jobs.
    bool IsJobQueueOn() const { return m_config.m_uiJobQueue != 0; }

private:
    void Construct();

    VnThreadConfig m_config;
    uint32_t m_uiSystemCount = 1;
    uint32_t m_uiGpuCount = 1;
    uint32_t m_uiComputeCount = 0;
    VnGpuThread* m_pGpuThread = nullptr;
    VnComputeThread** m_apCompute = nullptr;
    Vn_TArray<VnThread*> m_aNamed;
    uint32_t m_uiLastCompute = 0;
    uint32_t m_uiNextWorkerNumber = 0;
    uint32_t m_uiEffectiveCount = 1;
    uint32_t m_uiUseExtraProcessors = 0;
    Vn_TArray<VnNodeBase*> m_aTrackNodes;
    // Each listed node's place in m_aTrackNodes: a file of many animated
    // definitions lists and forgets them one by one, and a walk of the list
    // for each made loading and releasing it grow with the square of its size.
    std::unordered_map<VnNodeBase*, uint32_t> m_trackNodeSlots;
    bool m_bInEndFrame = false;
};
