// VnFileManagerBase: the engine's one entry point for loading files into
// nodes. LoadFile loads at once on the calling thread, or queues a request
// (priority lists 0 to 5) that the manager's loader thread "FileServing"
// serves later; owners hold the request and poll its state. The same thread
// runs user jobs that must happen in order with the loads. The platform class
// (VnFileManager) supplies the file operations.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnLockedNodeList.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "platform/threads/VnThread.h"

class VnStream;
class VnFileFindData;
class VnFileFindHandle;
class VnFileWatchListener;
class VnFileManagerBase;
class VnParsedRecordFile;

// Load flags of LoadFile and of the stored flags of requests.
enum VnLoadFlag : uint32_t
{
    VN_LOAD_INSTANTIATE = 0x02,   // create instances of window and scene definitions
    VN_LOAD_KEEP_TEXTURES = 0x04, // texture resources are used in the loaded image
    VN_LOAD_KEEP_MESHES = 0x08,   // mesh resources are used in the loaded image
    VN_LOAD_ASYNC = 0x10,         // queue a request instead of loading now
    VN_LOAD_FORCE = 0x20,         // do not reuse an already loaded node
};
constexpr uint32_t VN_LOAD_PRIORITY_SHIFT = 24;
constexpr uint32_t VN_LOAD_PRIORITY_COUNT = 6;
// The flags word for a request of that priority (0 to 5; 5 is served first).
constexpr uint32_t VnLoadPriority(uint32_t uiPriority) { return uiPriority << VN_LOAD_PRIORITY_SHIFT; }

// Request states.
enum VnAsyncFileState : uint32_t
{
    VN_ASYNC_CREATED = 1,
    VN_ASYNC_QUEUED = 2,
    VN_ASYNC_RUNNING = 3,
    VN_ASYNC_DONE = 4,
    VN_ASYNC_FAILED = 5,    // a file request whose load produced no node
    VN_ASYNC_CANCELLED = 6, // withdrawn before the loader thread took it; never served
};

// Work that runs on the loader thread in order with the file loads. Owned by
// its creator; the request only points to it and forgets it after Run.
class VnUserAsyncFileJob
{
public:
    virtual ~VnUserAsyncFileJob() = default;
    virtual void Run() = 0;
};

// Work that the loader thread leaves for the thread that owns the scene: the
// linking of what it decoded. Run by the file manager's update, or by a wait
// for the request on that thread.
class VnMainThreadStep
{
public:
    virtual ~VnMainThreadStep() = default;
    virtual void Run() = 0;
};

// What the loader thread shares with the requests it serves; requests keep it
// so that a wait never outlives the knowledge of whether anyone will serve them.
struct VnFileLoaderState
{
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bFinished{false};
    std::atomic<std::thread::id> m_threadId{};

    // Steps queued by the loader thread, run in order off it.
    void QueueStep(std::unique_ptr<VnMainThreadStep> step);
    // Runs the queued steps (nothing on the loader thread); answers how many ran.
    int RunSteps();
    // Drops the queued steps without running them.
    void DropSteps();
    // Steps queued and not yet run.
    uint32_t GetStepCount();

private:
    std::mutex m_stepsLock;
    std::vector<std::unique_ptr<VnMainThreadStep>> m_aSteps;
};

// The state of a request with its small interface. The state is published
// with release ordering after the loaded node is stored, and read with
// acquire ordering, so a poller that sees 4 also sees the node.
class VnAsyncFileStatus
{
public:
    virtual ~VnAsyncFileStatus() = default;
    // Waits (yielding) until the request is done or failed. Returns 1 when it
    // is done; 0 at once when it failed, when called on the loader thread, or
    // when no loader is running to serve it.
    virtual int WaitUntilDone();
    virtual uint32_t GetState() const { return m_uiState.load(std::memory_order_acquire); }
    virtual int IsDone() const { return GetState() == VN_ASYNC_DONE ? 1 : 0; }
    virtual void NoOp() {}
    // See VnDefAsyncFileHandle::Cancel.
    int Cancel();
    // The loader thread's claim on a request it took from a list: false when
    // the request was withdrawn first (it is then dropped unserved).
    bool TryStart();

    void SetState(uint32_t uiState) { m_uiState.store(uiState, std::memory_order_release); }
    void SetLoaderState(std::shared_ptr<VnFileLoaderState> state) { m_loader = std::move(state); }

private:
    std::atomic<uint32_t> m_uiState{VN_ASYNC_CREATED};
    std::shared_ptr<VnFileLoaderState> m_loader;
};

// A load request or a user job request. Created only by the file manager.
class VnDefAsyncFileHandle : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefAsyncFileHandle)

public:
    VnDefAsyncFileHandle();
    ~VnDefAsyncFileHandle() override;

    // Runs the file request synchronously on the calling thread
    virtual void Load();
    // Forward to the status part
    virtual int WaitUntilDone() { return m_status.WaitUntilDone(); }
    virtual uint32_t GetState() const { return m_status.GetState(); }
    virtual int IsDone() const { return m_status.IsDone(); }
    // Withdraws the request, for an owner that goes away before it is served
    // (a user job usually lives in its owner). A request still queued is never
    // served: its state becomes 6 and it forgets its job; 1. One the loader
    // thread is serving is waited for, the steps it leaves for this thread run
    // meanwhile as in WaitUntilDone; 0, as for one already ended. Either way the
    // loader thread no longer touches the job once it returns, except when it is
    // called on the loader thread itself (from a job), where it does not wait.
    int Cancel();

    VnAsyncFileStatus& GetStatus() { return m_status; }
    const VnString& GetPath() const { return m_path; }
    uint32_t GetFlags() const { return m_uiFlags; }
    VnNodeBase* GetNotifyNode() const { return m_notify.Get(); }
    VnNodeBase* GetOwnerNode() const { return m_owner.Get(); }
    void* GetUserWord() const { return m_pUserWord; }
    VnUserAsyncFileJob* GetUserJob() const { return m_pJob; }
    // Read after GetState answered 4 (or 5).
    VnNodeBase* GetLoadedNode() const { return m_loaded.Get(); }
    const VnString& GetLabel() const { return m_label; }

    // Set by whoever reads the file for the request.
    void SetLoadedNode(VnNodeBase* pNode) { m_loaded = pNode; }
    // The request was decoded on the loader thread and waits for its linking
    // (a main-thread step), which publishes its final state.
    void SetLinkPending() { m_bLinkPending = true; }
    bool IsLinkPending() const { return m_bLinkPending; }

private:
    friend class VnFileManagerBase;

    VnAsyncFileStatus m_status;
    VnString m_path;
    uint32_t m_uiFlags = 0;
    VnNodeRef m_notify;
    VnNodeRef m_owner;
    void* m_pUserWord = nullptr;
    VnUserAsyncFileJob* m_pJob = nullptr;
    VnNodeRef m_loaded;
    VnString m_label;
    VnFileManagerBase* m_pManager = nullptr;
    bool m_bLinkPending = false;
};

// A workspace or project file parsed on the loader thread, waiting for the main
// thread to read its records into the live trees.
class VnParsedRecordFile
{
public:
    virtual ~VnParsedRecordFile() = default;
};

// What the file manager needs of the managers that read its kinds of file:
// workspaces, projects and binary node files. Installed by the application
// once those managers exist; without it such loads produce no node.
class VnFileContentLoader
{
public:
    virtual ~VnFileContentLoader() = default;
    // The project manager: an already loaded project of that name, else the file read.
    virtual int LoadProject(VnNodeRef& out, const char* pcPath, uint32_t uiFlags) = 0;
    // The workspace manager's LoadWorkspace.
    virtual int LoadWorkspace(VnNodeRef& out, const char* pcPath, uint32_t uiFlags) = 0;
    // The workspace manager resolves its pending parent links.
    virtual void ResolvePendingLinks() = 0;
    // Every manager and scene tree gets its post-load call.
    virtual void PostLoadAll() = 0;
    // A workspace or project at once: read, its parent links resolved and, for
    // a workspace, the post-load calls made. A loader may take away what the
    // read made when a later step runs out of memory.
    virtual int LoadRecordFileNow(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, bool bWorkspace)
    {
        if (bWorkspace) {
            LoadWorkspace(out, pcPath, uiFlags);
        } else {
            LoadProject(out, pcPath, uiFlags);
        }
        ResolvePendingLinks();
        if (bWorkspace) PostLoadAll();
        return out ? 1 : 0;
    }
    // Reads a binary node file for the request and stores its node in the request.
    virtual void ReadNodeFile(VnDefAsyncFileHandle& request) = 0;
    // Asynchronous workspaces and projects come in two steps. On the loader
    // thread: the file (and for a workspace, the projects it names) read and
    // parsed, touching no node; null when it cannot be read.
    virtual VnParsedRecordFile* ParseRecordFile(const char*) { return nullptr; }
    // On the main thread: the parsed records read into the live trees, the
    // links resolved and (for a workspace) the post-load calls made.
    virtual int LinkRecordFile(VnNodeRef& out, const char*, uint32_t, VnParsedRecordFile*)
    {
        out = nullptr;
        return 0;
    }
};

class VnFileManagerBase : public VnManagerBase
{
    VN_DECLARE_ABSTRACT_TYPE(VnFileManagerBase)

public:
    VnFileManagerBase();
    // Stops the loader thread when it still runs, then drops the queued requests.
    ~VnFileManagerBase() override;

    // --- node and manager operations overridden ---
    // The editor icon and the category "Core"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Joins the application's per-frame list and starts the loader
    // thread "FileServing" (through the thread manager when there is one)
    int Open() override;
    // Stops the loader thread and waits for it to end
    int Close() override;

    // --- the loader thread ---
    // The loader thread's job: RunThread.
    void RunJob(void* pContext) override;
    // The body of the loader thread
    virtual void RunThread();

    // --- loading ---
    virtual const char* GetPlatformExtension() = 0;
    // See the class comment; out receives the loaded node or, for an
    // asynchronous load, the request. 1 when out is set.
    virtual int LoadFile(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify, VnNodeBase* pOwner,
                         void* pUserWord);
    // Queues a job request; out receives the request.
    virtual int QueueUserJob(VnNodeRef& out, VnUserAsyncFileJob* pJob, const char* pcName, uint32_t uiFlags);
    // Reads a binary node file for a request
    virtual void OnThreadCallback(VnDefAsyncFileHandle& request);
    // Under the load lock: an already loaded node of the request's path (unless
    // the request forces a read), else OnThreadCallback.
    void LoadNodeFileForRequest(VnDefAsyncFileHandle& request);
    // LoadFile's steps, any failure to get memory passed to it.
    int LoadFileNow(VnNodeRef& out, const char* pcPath, uint32_t uiFlags, VnNodeBase* pNotify, VnNodeBase* pOwner,
                    void* pUserWord);
    // A project or workspace read at once through the content loader.
    int LoadRecordFile(VnNodeRef& out, const char* pcPath, uint32_t uiFlags);

    // --- platform operations ---
    virtual VnStream* OpenTextRead(const char* pcPath, int iForceDisk) = 0;
    virtual VnStream* OpenTextWrite(const char* pcPath) = 0;
    virtual VnStream* OpenRead(const char* pcPath, int iForceDisk) = 0;
    virtual VnStream* OpenWrite(const char* pcPath) = 0;
    virtual int FileExists(const char* pcPath) = 0;
    virtual int MakeAbsolutePath(const char* pcBaseFile, const char* pcPath, char* pcOut) = 0;
    virtual int MakeRelativePath(const char* pcBaseFile, const char* pcPath, char* pcOut, int* piMadeRelative) = 0;
    virtual VnFileWatchListener* WatchFolder(const char* pcFolder) = 0;
    virtual VnFileWatchListener* WatchFile(const char* pcPath) = 0;
    virtual void RemoveWatch(VnFileWatchListener* pListener) = 0;
    virtual void* Allocate(size_t uiSize) = 0;
    virtual void Free(void* pBlock) = 0;
    virtual int CreateFolders(const char* pcPath) = 0;
    virtual int FindFirst(VnFileFindHandle& out, const char* pcFolder) = 0;
    virtual int FindNext(VnFileFindHandle& handle) = 0;
    virtual int FindClose(VnFileFindHandle& handle) = 0;
    virtual int ListFolder(const char* pcFolder, Vn_TArray<VnFileFindData>& out) = 0;
    virtual int DeleteFile(const char* pcPath) = 0;
    virtual int GetAppDataFolder(VnString& out) = 0;
    virtual int GetLocalAppDataFolder(VnString& out) = 0;

    // --- the loader's state and the main thread's steps ---
    void SetContentLoader(VnFileContentLoader* pLoader) { m_pContentLoader = pLoader; }
    VnFileContentLoader* GetContentLoader() const { return m_pContentLoader; }
    bool IsLoaderRunning() const { return m_loader->m_bRunning.load(std::memory_order_acquire); }
    bool IsLoaderFinished() const { return m_loader->m_bFinished.load(std::memory_order_acquire); }
    // The loader thread's id (none before it starts).
    std::thread::id GetLoaderThreadId() const { return m_loader->m_threadId.load(std::memory_order_acquire); }
    // True on the loader thread.
    bool IsLoaderThread() const
    {
        return std::this_thread::get_id() == m_loader->m_threadId.load(std::memory_order_acquire);
    }
    // The managers' update: runs what the loader thread left for this thread.
    void Update() override { RunMainThreadSteps(); }
    // True for the paths that load as workspaces or projects.
    static bool IsRecordFilePath(const char* pcPath);

    // The loader's pause between cycles (16 ms); lowered only by tests and benchmarks.
    // The loader thread reads the interval at every pause; a change reaches it at the next one.
    void SetServeInterval(uint32_t uiMilliseconds) { m_uiServeIntervalMs.store(uiMilliseconds); }
    uint32_t GetServeInterval() const { return m_uiServeIntervalMs.load(); }
    // The node file being read on the loader thread, or null.
    VnNodeBase* GetFileNodeBeingRead() const { return m_pFileNodeBeingRead.load(std::memory_order_acquire); }
    void SetFileNodeBeingRead(VnNodeBase* p) { m_pFileNodeBeingRead.store(p, std::memory_order_release); }
    int GetQueuedCount(uint32_t uiPriority) const;
    // Leaves work for the thread that owns the scene (see VnMainThreadStep).
    void QueueMainThreadStep(std::unique_ptr<VnMainThreadStep> step) { m_loader->QueueStep(std::move(step)); }
    // Runs what the loader thread left (the update calls it once per frame).
    int RunMainThreadSteps() { return m_loader->RunSteps(); }
    // Steps the loader thread left and no one has run yet.
    uint32_t GetMainThreadStepCount() { return m_loader->GetStepCount(); }

    // The request list of the flags' priority; priorities above 5 count as 5.
    static uint32_t PriorityOfFlags(uint32_t uiFlags);

protected:
    // Serves the first request of the highest non-empty priority; true when one was served.
    bool ServeOneRequest();
    void StopThread();

private:
    // The loader thread: a worker whose job is this manager's RunThread, and
    // whose stop also ends the pause between cycles at once.
    class ServingThread : public VnThread
    {
    public:
        explicit ServingThread(VnFileManagerBase& owner) : m_owner(owner) {}
        void Stop() override;
        // Makes a stopped thread startable again.
        void Rearm()
        {
            m_uiKeepRunning.store(1, std::memory_order_release);
            m_uiFinished.store(0, std::memory_order_release);
        }

    private:
        VnFileManagerBase& m_owner;
    };
    // Sleeps up to the given time unless a stop comes first.
    void Pause(uint32_t uiMilliseconds);
    void WakeForStop();

    std::atomic<VnNodeBase*> m_pFileNodeBeingRead{nullptr};
    std::shared_ptr<VnFileLoaderState> m_loader;
    ServingThread m_thread{*this};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    VnLockedNodeList m_aRequests[VN_LOAD_PRIORITY_COUNT];
    std::recursive_mutex m_loadLock; // a node file may load another while it is read
    VnFileContentLoader* m_pContentLoader = nullptr;
    std::atomic<uint32_t> m_uiServeIntervalMs{16};
};
