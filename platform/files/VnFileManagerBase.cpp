#include "platform/files/VnFileManagerBase.h"

#include <chrono>
#include <cstring>
#include <new>

#include "core/log/VnLog.h"
#include "core/object/VnTypeRecord.h"
#include "host/os/VnHostThread.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/threads/VnThreadManager.h"

// --- loader state ---

void VnFileLoaderState::QueueStep(std::unique_ptr<VnMainThreadStep> step)
{
    std::lock_guard<std::mutex> lock(m_stepsLock);
    m_aSteps.push_back(std::move(step));
}

int VnFileLoaderState::RunSteps()
{
    if (std::this_thread::get_id() == m_threadId.load(std::memory_order_acquire)) return 0;
    int iRan = 0;
    for (;;) {
        std::vector<std::unique_ptr<VnMainThreadStep>> steps;
        {
            std::lock_guard<std::mutex> lock(m_stepsLock);
            steps.swap(m_aSteps);
        }
        if (steps.empty()) return iRan;
        for (std::unique_ptr<VnMainThreadStep>& step : steps) {
            step->Run();
            ++iRan;
        }
    }
}

void VnFileLoaderState::DropSteps()
{
    std::vector<std::unique_ptr<VnMainThreadStep>> steps;
    std::lock_guard<std::mutex> lock(m_stepsLock);
    steps.swap(m_aSteps);
}

uint32_t VnFileLoaderState::GetStepCount()
{
    std::lock_guard<std::mutex> lock(m_stepsLock);
    return static_cast<uint32_t>(m_aSteps.size());
}

// --- status part ---

int VnAsyncFileStatus::WaitUntilDone()
{
    for (;;) {
        const uint32_t uiState = GetState();
        if (uiState == VN_ASYNC_DONE) return 1;
        if (uiState == VN_ASYNC_FAILED || uiState == VN_ASYNC_CANCELLED) return 0;
        // On the loader thread, or with no loader left, the request would never be served.
        if (!m_loader) return 0;
        if (std::this_thread::get_id() == m_loader->m_threadId.load(std::memory_order_acquire)) return 0;
        // A request decoded on the loader thread is linked by the thread that waits for it.
        if (m_loader->RunSteps()) continue;
        if (!m_loader->m_bRunning.load(std::memory_order_acquire) && uiState != VN_ASYNC_RUNNING) {
            if (GetState() == VN_ASYNC_DONE) return 1; // finished just before the stop
            return 0;
        }
        std::this_thread::yield();
    }
}

bool VnAsyncFileStatus::TryStart()
{
    uint32_t uiState = m_uiState.load(std::memory_order_acquire);
    while (uiState != VN_ASYNC_CANCELLED)
        if (m_uiState.compare_exchange_weak(uiState, VN_ASYNC_RUNNING, std::memory_order_acq_rel)) return true;
    return false;
}

int VnAsyncFileStatus::Cancel()
{
    // The same exchange as TryStart's: either the loader thread takes the request or this withdraws it, never both.
    uint32_t uiState = VN_ASYNC_QUEUED;
    if (m_uiState.compare_exchange_strong(uiState, VN_ASYNC_CANCELLED, std::memory_order_acq_rel)) return 1;
    if (uiState == VN_ASYNC_CANCELLED) return 1;
    while (GetState() == VN_ASYNC_RUNNING) {
        if (!m_loader) return 0;
        // A job that withdrew its own request would wait for itself.
        if (std::this_thread::get_id() == m_loader->m_threadId.load(std::memory_order_acquire)) return 0;
        // A workspace waiting for its linking on this thread ends only when the linking runs.
        if (m_loader->RunSteps()) continue;
        // A loader thread that has ended touches no request any more (a linking step it left may have been dropped).
        if (m_loader->m_bFinished.load(std::memory_order_acquire)) return 0;
        std::this_thread::yield();
    }
    return 0;
}

// --- request ---

namespace
{
bool HasExtension(const char* pcPath, const char* pcUpperExtension);
bool IsProjectOrWorkspace(const char* pcPath) { return HasExtension(pcPath, ".VVP") || HasExtension(pcPath, ".VVW"); }

// The second half of an asynchronous workspace or project: the records the
// loader thread parsed, read into the live trees on the main thread, which
// ends the request.
class LinkRecordsStep : public VnMainThreadStep
{
public:
    LinkRecordsStep(VnFileManagerBase& files, VnDefAsyncFileHandle& request, std::unique_ptr<VnParsedRecordFile> parsed)
        : m_files(files), m_request(&request), m_parsed(std::move(parsed))
    {}
    void Run() override
    {
        VnDefAsyncFileHandle& request = *m_request.Get();
        VnNodeRef loaded;
        // Refused as a load at once would be: the reading takes away what it made as the failure passes, and
        // the steps queued after this one still run.
        try {
            if (VnFileContentLoader* pLoader = m_files.GetContentLoader())
                pLoader->LinkRecordFile(loaded, request.GetPath().GetCStr(), request.GetFlags(), m_parsed.get());
        } catch (const std::bad_alloc&) {
            loaded = nullptr;
            VnLog("\"%s\": not enough memory to load it; refused.", request.GetPath().GetCStr());
        }
        m_parsed.reset();
        request.SetLoadedNode(loaded.Get());
        request.GetStatus().SetState(loaded ? VN_ASYNC_DONE : VN_ASYNC_FAILED);
    }

private:
    VnFileManagerBase& m_files;
    VnTNodeRef<VnDefAsyncFileHandle> m_request;
    std::unique_ptr<VnParsedRecordFile> m_parsed;
};
} // namespace

VnDefAsyncFileHandle::VnDefAsyncFileHandle() : m_label("NoTag") {}

VnDefAsyncFileHandle::~VnDefAsyncFileHandle() = default;

int VnDefAsyncFileHandle::Cancel()
{
    if (!m_status.Cancel()) return 0;
    // Never read by the loader thread once withdrawn: the owner's job may go with its owner.
    m_pJob = nullptr;
    return 1;
}

void VnDefAsyncFileHandle::Load()
{
    if (!m_pManager) return;
    // A node file queued for the loader thread is read for this request itself,
    // so that its linking, left to the main thread, completes this request.
    if (m_pManager->IsLoaderThread() && !IsProjectOrWorkspace(m_path.GetCStr())) {
        m_pManager->LoadNodeFileForRequest(*this);
        if (!m_bLinkPending && !m_loaded) m_status.SetState(VN_ASYNC_FAILED);
        return;
    }
    VnNodeRef result;
    m_pManager->LoadFile(result, m_path.GetCStr(), m_uiFlags, m_notify.Get(), m_owner.Get(), nullptr);
    m_loaded = result;
    if (!result) m_status.SetState(VN_ASYNC_FAILED);
}

// --- manager ---

VnFileManagerBase::VnFileManagerBase() : m_loader(std::make_shared<VnFileLoaderState>()) { SetPriority(-999); }

VnFileManagerBase::~VnFileManagerBase()
{
    StopThread();
    m_loader->DropSteps();
    for (VnLockedNodeList& list : m_aRequests) list.RemoveAll();
}

void VnFileManagerBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnFileNode.bmp");
        ms_pTypeRecord->SetCategory("Core");
    }
}

uint32_t VnFileManagerBase::PriorityOfFlags(uint32_t uiFlags)
{
    const uint32_t uiPriority = uiFlags >> VN_LOAD_PRIORITY_SHIFT;
    return uiPriority < VN_LOAD_PRIORITY_COUNT ? uiPriority : VN_LOAD_PRIORITY_COUNT - 1;
}

int VnFileManagerBase::GetQueuedCount(uint32_t uiPriority) const
{
    return uiPriority < VN_LOAD_PRIORITY_COUNT ? m_aRequests[uiPriority].GetCount() : 0;
}

int VnFileManagerBase::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    if (m_loader->m_bRunning.load(std::memory_order_acquire)) return 1;
    m_loader->m_bFinished.store(false, std::memory_order_release);
    m_loader->m_bRunning.store(true, std::memory_order_release);
    m_thread.Rearm();
    m_thread.SetTarget(this);
    if (VnThreadManager* pThreads = static_cast<VnThreadManager*>(VnThreadManager::ms_pInstance)) {
        pThreads->AddNamedWorker(&m_thread, "FileServing");
    } else {
        m_thread.SetName("FileServing");
        m_thread.Start();
    }
    return 1;
}

int VnFileManagerBase::Close()
{
    StopThread();
    // Loads decoded before the stop still end (on this thread).
    RunMainThreadSteps();
    return VnManagerBase::Close();
}

void VnFileManagerBase::WakeForStop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_loader->m_bRunning.store(false, std::memory_order_release);
    }
    m_wake.notify_all();
}

void VnFileManagerBase::ServingThread::Stop()
{
    m_owner.WakeForStop();
    VnThread::Stop();
}

void VnFileManagerBase::StopThread()
{
    WakeForStop();
    // A job that closes the manager runs on the loader itself: the loop ends by itself then.
    if (IsLoaderThread()) return;
    if (m_thread.HasThread()) m_thread.Stop();
}

void VnFileManagerBase::Pause(uint32_t uiMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(uiMilliseconds),
                    [this] { return !m_loader->m_bRunning.load(std::memory_order_acquire); });
}

void VnFileManagerBase::RunJob(void*)
{
    m_loader->m_threadId.store(std::this_thread::get_id(), std::memory_order_release);
    RunThread();
}

void VnFileManagerBase::RunThread()
{
    auto Running = [this] { return m_loader->m_bRunning.load(std::memory_order_acquire) && m_thread.KeepRunning(); };
    while (Running()) {
        // The pauses keep loading from taking a whole processor; a stop ends them at once.
        Pause(m_uiServeIntervalMs.load());
        if (!Running()) break;
        std::this_thread::yield();
        ServeOneRequest();
        if (VnThreadManager::ms_pInstance && m_uiServeIntervalMs.load()) {
            Pause(20);
            std::this_thread::yield();
        }
    }
    m_loader->m_bFinished.store(true, std::memory_order_release);
}

bool VnFileManagerBase::ServeOneRequest()
{
    for (int iPriority = VN_LOAD_PRIORITY_COUNT - 1; iPriority >= 0; --iPriority) {
        VnLockedNodeList& list = m_aRequests[iPriority];
        if (list.GetCount() == 0) continue;
        VnNodeRef node;
        VnDefAsyncFileHandle* pRequest = nullptr;
        // Requests withdrawn while they waited are dropped unread: their jobs may be gone.
        while (!pRequest && list.PopFront(node)) {
            pRequest = static_cast<VnDefAsyncFileHandle*>(node.Get());
            if (!pRequest->m_status.TryStart()) pRequest = nullptr;
        }
        if (!pRequest) continue;
        if (pRequest->m_pJob) {
            pRequest->m_pJob->Run();
            pRequest->m_pJob = nullptr;
            pRequest->m_label = "Done";
        } else if (m_pContentLoader && IsRecordFilePath(pRequest->m_path.GetCStr())) {
            // Parsed here; its records are read on the main thread, which ends the request. Memory that runs
            // out while parsing or while leaving that step refuses the request, and the loader goes on.
            try {
                std::unique_ptr<VnParsedRecordFile> parsed(
                    m_pContentLoader->ParseRecordFile(pRequest->m_path.GetCStr()));
                if (parsed) {
                    auto step = std::make_unique<LinkRecordsStep>(*this, *pRequest, std::move(parsed));
                    pRequest->m_bLinkPending = true;
                    QueueMainThreadStep(std::move(step));
                    return true;
                }
            } catch (const std::bad_alloc&) {
                pRequest->m_bLinkPending = false;
                VnLog("\"%s\": not enough memory to load it; refused.", pRequest->m_path.GetCStr());
            }
            pRequest->m_status.SetState(VN_ASYNC_FAILED);
        } else {
            pRequest->Load();
        }
        // A failed load keeps its state 5, and one waiting for its linking gets
        // its state from that step; the release makes the node and label visible.
        if (pRequest->m_bLinkPending) return true;
        if (pRequest->m_status.GetState() != VN_ASYNC_FAILED) pRequest->m_status.SetState(VN_ASYNC_DONE);
        return true;
    }
    return false;
}

namespace
{
// The extension from the last '.', upper-cased, compared with an upper-case text.
bool HasExtension(const char* pcPath, const char* pcUpperExtension)
{
    const char* pcDot = std::strrchr(pcPath, '.');
    if (!pcDot) return false;
    for (; *pcDot || *pcUpperExtension; ++pcDot, ++pcUpperExtension) {
        char c = *pcDot;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *pcUpperExtension) return false;
    }
    return true;
}
} // namespace

bool VnFileManagerBase::IsRecordFilePath(const char* pcPath)
{
    return pcPath && (HasExtension(pcPath, ".VVP") || HasExtension(pcPath, ".VVW"));
}

int VnFileManagerBase::LoadFile(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                                VnNodeBase* pOwner, void* pUserWord)
{
    out = nullptr;
    if (!pcPath) pcPath = "";
    // A load that cannot get its memory is refused, not the end of the program: its steps release what they
    // made as the failure passes through them.
    try {
        return LoadFileNow(out, pcPath, uiFlags, pNotify, pOwner, pUserWord);
    } catch (const std::bad_alloc&) {
        out = nullptr;
        VnLog("\"%s\": not enough memory to load it; refused.", pcPath);
        return 0;
    }
}

int VnFileManagerBase::LoadFileNow(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify,
                                   VnNodeBase* pOwner, void* pUserWord)
{
    if (uiFlags & VN_LOAD_ASYNC) {
        VnTNodeRef<VnDefAsyncFileHandle> request(new VnDefAsyncFileHandle());
        request->m_pManager = this;
        request->m_status.SetLoaderState(m_loader);
        request->m_path = pcPath;
        request->m_uiFlags = uiFlags & ~uint32_t(VN_LOAD_ASYNC);
        request->m_notify = pNotify;
        request->m_owner = pOwner;
        request->m_pUserWord = pUserWord;
        request->SetName(pcPath);
        // Queued before it is published as queued: the loader may take it at once.
        request->m_status.SetState(VN_ASYNC_QUEUED);
        m_aRequests[PriorityOfFlags(uiFlags)].PushBack(request.Get());
        out = request.Get();
        return 1;
    }

    if (IsRecordFilePath(pcPath)) return LoadRecordFile(out, pcPath, uiFlags);

    VnTNodeRef<VnDefAsyncFileHandle> request(new VnDefAsyncFileHandle());
    request->m_pManager = this;
    request->m_path = pcPath;
    request->m_uiFlags = uiFlags;
    request->m_notify = pNotify;
    request->m_owner = pOwner;
    request->m_pUserWord = pUserWord;
    request->SetName(pcPath);
    LoadNodeFileForRequest(*request.Get());
    out = request->GetLoadedNode();
    return out ? 1 : 0;
}

int VnFileManagerBase::LoadRecordFile(VnNodeRef& out, const char* pcPath, uint32_t uiFlags)
{
    const bool bWorkspace = HasExtension(pcPath, ".VVW");
    if (!bWorkspace && !HasExtension(pcPath, ".VVP")) return 0;
    if (m_pContentLoader) m_pContentLoader->LoadRecordFileNow(out, pcPath, uiFlags, bWorkspace);
    return out ? 1 : 0;
}

void VnFileManagerBase::LoadNodeFileForRequest(VnDefAsyncFileHandle& request)
{
    std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    VnNodeRef found;
    if (!(request.GetFlags() & VN_LOAD_FORCE) && FindDefNodeByName(found, request.GetPath().GetCStr()) && found) {
        request.SetLoadedNode(found.Get());
        return;
    }
    OnThreadCallback(request);
}

int VnFileManagerBase::QueueUserJob(VnNodeRef& out, VnUserAsyncFileJob* pJob, const char* pcName, uint32_t uiFlags)
{
    out = nullptr;
    if (!pJob) {
        VnLog("QueueUserJob: no job given for \"%s\"", pcName ? pcName : "");
        return 0;
    }
    VnTNodeRef<VnDefAsyncFileHandle> request(new VnDefAsyncFileHandle());
    request->m_pManager = this;
    request->m_status.SetLoaderState(m_loader);
    request->m_pJob = pJob;
    request->m_label = pcName;
    request->SetName("UserJob");
    request->m_status.SetState(VN_ASYNC_QUEUED);
    m_aRequests[PriorityOfFlags(uiFlags)].PushBack(request.Get());
    out = request.Get();
    return 1;
}

void VnFileManagerBase::OnThreadCallback(VnDefAsyncFileHandle& request)
{
    // A load that cannot get its memory is refused, not the end of the program: the steps below release
    // what they made as the failure passes through them.
    try {
        if (m_pContentLoader) {
            m_pContentLoader->ReadNodeFile(request);
        } else {
            VnDefFileNode::LoadForRequest(*this, request);
        }
    } catch (const std::bad_alloc&) {
        VnLog("\"%s\": not enough memory to load it; refused.", request.GetPath().GetCStr());
        request.SetLoadedNode(nullptr);
        request.GetStatus().SetState(VN_ASYNC_FAILED);
    }
}
