// VnWindowManagerBase (class id VWIB): the platform-independent part of the
// window manager. It owns the windows and their drawing order, the per-frame
// memory in which windows queue their passes and render commands (one arena
// per frame buffer), pools of temporary windows, records and cameras, the
// cameras that windows are asked to switch to, the graphics quality, and the
// frame step the application calls once per frame. The Direct3D window
// manager (VnWindowManager, VWIM) derives from it and adds the device.
//
// Two buffers of per-frame data: while the update side of frame N queues into
// buffer N mod 2, the render jobs of frame N-1 execute the other one. Nothing
// taken for a frame (arena bytes, pooled items, bank records) is reused
// before that frame's render jobs have run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/log/VnLog.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnLockedNodeList.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "render/core/VnCameraChannelAccess.h"
#include "render/core/VnRenderList.h"

class VnSgWindowNode;
class VnSgCameraNode;
class VnGpuDevice;

// ---------------------------------------------------------------------------
// The device every renderer call uses: the device-state cache's (set by the
// Direct3D window manager when it has made it, null before and after).
// Setting another device forgets what the cache knew.
VnGpuDevice* VnGetRenderDevice();
void VnSetRenderDevice(VnGpuDevice* pDevice);

// ---------------------------------------------------------------------------
// Per-frame arena: a block of 0x40A000 bytes aligned to 128, of which all but
// the last 128 bytes can be handed out, 16-byte aligned.
inline constexpr uint32_t VN_RENDER_ARENA_BLOCK_SIZE = 0x40A000u;
inline constexpr uint32_t VN_RENDER_ARENA_CAPACITY = VN_RENDER_ARENA_BLOCK_SIZE - 128u; // 4,235,136

class VnRenderArena
{
public:
    VnRenderArena() = default;
    ~VnRenderArena() { Destroy(); }
    VnRenderArena(const VnRenderArena&) = delete;
    VnRenderArena& operator=(const VnRenderArena&) = delete;

    // Makes the zeroed block; 0 when it cannot be had.
    int Create(uint32_t uiBlockSize = VN_RENDER_ARENA_BLOCK_SIZE);
    void Destroy();
    // n bytes, 16-byte aligned, or null when they would reach the capacity
    // (nothing changes then but the requested total).
    void* Alloc(uint32_t uiBytes);
    // Zeroes the used part (and 128 bytes beyond), forgets the requested total, starts again.
    void Reset();

    bool IsCreated() const { return m_pBase != nullptr; }
    uint8_t* GetBase() const { return m_pBase; }
    uint32_t GetUsed() const { return static_cast<uint32_t>(m_pCurrent - m_pBase); }
    uint32_t GetCapacity() const { return m_uiCapacity; }
    // Bytes asked for since the last reset, including the ones refused.
    uint64_t GetRequested() const { return m_uiRequested; }

private:
    uint8_t* m_pBase = nullptr;
    uint8_t* m_pCurrent = nullptr;
    uint32_t m_uiCapacity = 0;
    uint64_t m_uiRequested = 0;
    void* m_pBlock = nullptr; // as allocated
    uint32_t m_uiBlockSize = 0;
};

// ---------------------------------------------------------------------------
// A pool of items handed out for one frame: taken back only at the third
// frame flip after they were handed out (an item handed out in frame N is
// reused no earlier than in frame N + 3).
class VnFramePoolBase
{
public:
    // The pool's operations on an item.
    struct Ops
    {
        void (*m_pfnRecycle)(void* pItem); // on the way back to the free list (when recycling is on)
        void (*m_pfnDestroy)(void* pItem); // when the pool is freed
        void* (*m_pfnCreate)(void* pUser); // a new item when the free list is empty
    };

    VnFramePoolBase(const Ops& ops, void* pUser) : m_ops(ops), m_pUser(pUser) {}
    ~VnFramePoolBase() { FreeAll(); }
    VnFramePoolBase(const VnFramePoolBase&) = delete;
    VnFramePoolBase& operator=(const VnFramePoolBase&) = delete;

    // The free list's first item, or a new one; null when none can be made.
    void* Get();
    // At a frame flip: generation 2 goes to the free list (recycled when the
    // switch is on), 1 becomes 2, 0 becomes 1.
    void Rotate();
    // Destroys every item, handed out or free.
    void FreeAll();

    void SetRecycle(bool bOn) { m_bRecycle = bOn; }
    uint32_t GetCreatedCount() const { return m_uiCreated; }
    uint32_t GetLiveCount() const { return m_uiLive; }
    uint32_t GetFreeCount() const { return m_aFree.GetCount(); }
    uint32_t GetGenerationCount(uint32_t i) const { return i < 3 ? m_aaGeneration[i].GetCount() : 0; }

private:
    Ops m_ops;
    void* m_pUser;
    bool m_bRecycle = false;
    // Free list and generations: the last element is the front.
    Vn_TArray<void*> m_aFree;
    Vn_TArray<void*> m_aaGeneration[3];
    uint32_t m_uiCreated = 0;
    uint32_t m_uiLive = 0;
};

// A record of the record pool: four words and the link.
struct VnPoolRecord
{
    uint32_t m_auiWords[4];
    VnPoolRecord* m_pLink;
};

// A record of the per-buffer record banks.
struct VnBankRecord
{
    uint32_t m_auiWords[4];
};
inline constexpr uint32_t VN_RECORD_BANK_SIZE = 40960;

// ---------------------------------------------------------------------------
// Graphics quality: the level-of-detail distances and the quality (0 to 3)
// with the feature switches it sets.
class VnGraphicsSettings
{
public:
    VnGraphicsSettings();
    // 3 when the device runs shader model 3.0 or later, else 1.
    uint32_t GetMaxQuality() const;
    // Stores q (clamped to the maximum) as the applied and selected quality and switches the features.
    void SetQuality(uint32_t uiQuality);
    // Stores q (clamped to the maximum) as the selected quality only.
    void SelectQuality(uint32_t uiQuality);
    // Whether the applied quality draws reflectors (for a scene manager that
    // opens after the quality was applied).
    uint32_t GetReflectorSwitch() const;
    // Whether the applied quality draws cascaded shadow maps (the same, for the shadow manager).
    uint32_t GetShadowSwitch() const;
    // The shader model the device runs, as major version (set by the device code).
    static void SetShaderModel(uint32_t uiMajor) { ms_uiShaderModel = uiMajor; }
    static uint32_t GetShaderModel() { return ms_uiShaderModel; }

    float m_aafLodDistances[5][4];
    int32_t m_iLevelOfDetail = -1;
    uint32_t m_uiAppliedQuality = 3;
    uint32_t m_uiSelectedQuality = 3;

private:
    static inline uint32_t ms_uiShaderModel = 3;
};

// ---------------------------------------------------------------------------

constexpr int32_t VN_WINDOW_MANAGER_PRIORITY = -970;
// Frame windows handed out in one frame at most (a paint stroke takes one).
constexpr uint32_t VN_FRAME_WINDOWS_MAX = 256;
// Sizes kept in the type records.
constexpr uint32_t VN_WINDOW_MANAGER_BASE_OBJECT_SIZE = 1311456;
constexpr uint32_t VN_SG_WINDOW_NODE_OBJECT_SIZE = 752;
constexpr uint32_t VN_DEF_WINDOW_NODE_OBJECT_SIZE = 208;

class VnWindowManagerBase : public VnManagerBase, public VnWindowServices, public VnCameraWindowServices
{
    VN_DECLARE_TYPE(VnWindowManagerBase)

public:
    VnWindowManagerBase();
    ~VnWindowManagerBase() override;
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one most recently opened.
    static VnWindowManagerBase* GetInstance();

    // --- node and manager operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Pending cameras, lists, window order, default windows, pools.
    void Cleanup() override;
    // The default and overlay windows.
    int OnInit() override { return CreateDefaultWindows(); }
    // The render-list filter keys.
    void Update() override;
    // Frame-flip and update lists, arenas, record banks; serves the window seams.
    int Open() override;
    int Close() override;
    void OnFrameFlip() override;
    // The manager's render job, queued after the windows' jobs of the frame.
    void RunJob(void*) override { Present(); }

    // --- the frame ---
    void FrameStep() override;
    // Every list head and tail of every pass of every window to null.
    void ClearAllLists() override;
    virtual int IsSceneActive() { return static_cast<int>(m_uiSceneActive.load(std::memory_order_acquire)); }
    virtual int SetSceneActive(int iActive) { return static_cast<int>(m_uiSceneActive.exchange(iActive)); }
    virtual void AfterEffectPass() {}
    virtual void BeforeEffectPass() {}
    virtual void ClearTarget(uint32_t, uint32_t, float) {}

    // --- presenting ---
    virtual void Present();
    virtual void AfterPresent();
    int PresentNow() override { return 0; }

    // --- the device and the display ---
    int RequestWindowed() override { return 0; }
    virtual int RequestFullscreen() { return 0; }
    int IsWindowed() override { return 0; }
    virtual int IsSwapEffectCopy() { return 0; }
    virtual int IsDeviceReady() { return 0; }
    virtual int IsDisplayReady() { return 0; }
    void RequestReset(int) override {}
    void SetSwitchAllowed(int) override {}
    virtual void GetDesktopMode(void*) {}
    virtual uint32_t GetBackBufferPitch() { return 0; }
    virtual uint32_t GetBackBufferWidth() { return 0; }
    virtual uint32_t GetBackBufferHeight() { return 0; }
    virtual int GetDisplayAspectClass() { return 1; }

    // --- screenshots ---
    virtual void SaveScreenshot(const char*) {}
    // Both drop the reference.
    virtual void CopyBackBufferToTexture(VnNodeRef& texture, uint32_t);
    virtual void SaveTextureScreenshot(VnNodeRef& texture, const char*);

    // --- windows and cameras from the pools ---
    virtual void NewWindow(VnNodeRef& out);
    virtual VnSgWindowNode* GetPooledWindow();
    // A window for this frame only, from a pool of its own (a pooled window of
    // the pool above may be kept for good, as the shadow cascades keep theirs):
    // initialised, with no render target, scenes, override material or camera
    // of another frame's use. It is drawn with the next frame's render and
    // handed out again once that buffer has been drawn (at the frame flip).
    VnSgWindowNode* AllocateFrameWindow();
    virtual VnSgCameraNode* GetPooledCamera();
    virtual void* GetRenderInstanceRecord() { return nullptr; }

    // --- hooks and queries that do nothing here ---
    virtual void Hook116() {}
    virtual int Query134() { return 0; }

    // A new window node of the manager's window class (the Direct3D manager makes its own).
    virtual VnSgWindowNode* CreateWindowNode();
    // The render texture being rendered into and its cube face (null: the back buffer).
    virtual VnNodeBase* GetCurrentRenderTarget() { return nullptr; }
    virtual uint32_t GetCurrentRenderTargetFace() { return 0; }

    // --- other operations ---
    int CreateDefaultWindows();
    void QueueCameraRelease(VnSgCameraNode* pCamera) override;
    void QueueCameraTakeover(VnSgCameraNode* pCamera) override;
    void SetPlayerViewCamera(VnSgCameraNode* pCamera);
    void ReplaceCamera(VnSgCameraNode* pNewCamera, VnSgCameraNode* pOldCamera);
    void ApplyPlayerViewCamera(VnSgCameraNode* pCamera);
    void RemoveSceneFromWindows(VnNodeBase* pScene) override;
    void AddSceneToWindow(const char* pcWindow, VnNodeBase* pScene) override;
    void SetSelectedWindow(VnSgWindowNode* pWindow);
    // One pass record from the update buffer's arena (zeroed); null when the arena is full.
    VnWindowPass* AllocPassMemory();
    // One render command from the update buffer's arena (zeroed); null when the arena is full.
    VnRenderCommand* AllocRenderCommand();
    // A record from the record pool.
    VnPoolRecord* GetRecord();
    // The next record of the update buffer's bank; null (and counted) once the bank is full.
    VnBankRecord* TakeBankRecord();
    // The next shader-constant block of the update buffer's pool (zeroed);
    // null (and counted) once the buffer's VN_CONSTANT_BLOCKS_PER_BUFFER are taken.
    VnShaderConstantBlock* TakeConstantBlock();
    uint32_t GetConstantBlockCount(uint32_t uiBuffer) const { return m_auiConstantBlockCount[uiBuffer & 1]; }
    uint32_t GetConstantBlockOverflowCount() const { return m_uiConstantBlockOverflows; }
    // Appends the window to the window order unless it is there already.
    void AddWindow(VnSgWindowNode* pWindow);
    // The window of that name in the window order, or null.
    VnSgWindowNode* FindWindow(const char* pcName);
    // A counted reference to the readable depth texture of the back buffer (the
    // depth surface the frame draws with), or null when the device has none.
    virtual VnNodeRef GetDepthTextureRef() { return VnNodeRef(); }

    // --- what the camera code asks ---
    int CurrentWindowAllowsDebugCamera() override;
    void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight) override;
    void GetBackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight) override;

    // --- fields ---
    float GetVirtualWidth() const { return m_fVirtualWidth; }
    float GetVirtualHeight() const { return m_fVirtualHeight; }
    VnRenderArena& GetArena(uint32_t uiBuffer) { return m_aArena[uiBuffer & 1]; }
    VnSgWindowNode* GetCurrentWindow() const;
    void SetCurrentWindow(VnSgWindowNode* pWindow);
    VnSgWindowNode* GetRenderingWindow() const;
    void SetRenderingWindow(VnSgWindowNode* pWindow);
    VnSgWindowNode* GetSelectedWindow() const;
    VnSgWindowNode* GetDefaultWindow() const;
    VnSgWindowNode* GetOverlayWindow() const;
    VnLockedNodeList& GetWindowOrder() { return m_windowOrder; }
    // Nodes whose world matrix is recomputed in the frame step, and nodes
    // whose late update runs there.
    void AppendTransformUpdate(VnNodeBase* pNode) override
    {
        if (pNode) m_aTransformUpdate.Add(pNode);
    }
    void AppendLateUpdate(VnNodeBase* pNode) override
    {
        if (pNode) m_aLateUpdate.Add(pNode);
    }
    uint32_t GetDefaultTargetWidth() const { return m_uiDefaultTargetWidth; }
    uint32_t GetDefaultTargetHeight() const { return m_uiDefaultTargetHeight; }
    void SetDefaultTargetSize(uint32_t uiWidth, uint32_t uiHeight)
    {
        m_uiDefaultTargetWidth = uiWidth;
        m_uiDefaultTargetHeight = uiHeight;
    }
    // The size in pixels of the target being rendered into.
    uint32_t GetTargetWidth() const { return m_uiTargetWidth; }
    uint32_t GetTargetHeight() const { return m_uiTargetHeight; }
    void SetTargetSize(uint32_t uiWidth, uint32_t uiHeight)
    {
        m_uiTargetWidth = uiWidth;
        m_uiTargetHeight = uiHeight;
    }
    VnGraphicsSettings& GetGraphicsSettings() { return m_graphics; }
    // The environment detail (-1 to 4, highest 4) and the renderer's debug
    // render word (bit 0 a switch that needs the materials rebuilt, bit 1
    // textures off, bit 2 backface culling off), set by the overlay's keys; bit 9 is the depth of field's (its
    // last queued blur had passes).
    int32_t m_iEnvironmentDetail = 4;
    uint32_t m_uiRenderDebugWord = 0;
    uint32_t IsInWindowLoop() const { return m_uiInWindowLoop; }
    uint32_t GetBankCount(uint32_t uiBuffer) const { return m_auiBankCount[uiBuffer & 1]; }
    VnBankRecord* GetBank(uint32_t uiBuffer) { return m_apBank[uiBuffer & 1]; }
    uint32_t GetBankOverflowCount() const { return m_uiBankOverflows; }
    uint32_t GetPendingCameraCount(uint32_t uiList) const;
    // Drops the queued hand-overs (the release and take-over lists); a queued player-view camera stays.
    void ClearPendingCameras();
    void SetHookObject(VnNodeBase* pHook) { m_pHook = pHook; }
    VnFramePoolBase& GetWindowPool() { return m_windowPool; }
    VnFramePoolBase& GetRecordPool() { return m_recordPool; }
    VnFramePoolBase& GetCameraPool() { return m_cameraPool; }
    // The frame number of the last change of the list filter from the keyboard.
    uint32_t GetFilterFrame() const { return m_uiFilterFrame; }

protected:
    // The frame step's pieces, in their order.
    void RunPendingCameras();
    void ApplyRequestedCameras();
    void RunTransformUpdates();
    void RunLateUpdates();
    void RunWindows();
    void SubmitRenderJob();
    // The listener follows the player's view.
    void ChooseListener();
    void ReleaseWindowRefs();

    float m_fVirtualWidth = 1000.0f;
    float m_fVirtualHeight = 1000.0f;
    VnRenderArena m_aArena[2];
    VnNodeRef m_currentWindow;
    VnNodeRef m_renderingWindow;
    VnNodeRef m_selectedWindow;
    VnFramePoolBase m_windowPool;
    // The frame windows by update buffer and the count handed out of each.
    std::vector<VnTNodeRef<VnSgWindowNode>> m_aaFrameWindows[2];
    uint32_t m_auiFrameWindowsUsed[2] = {0, 0};
    VnLogOnce m_FrameWindowLog;
    VnFramePoolBase m_recordPool;
    VnFramePoolBase m_cameraPool;
    Vn_TArray<VnNodeBase*> m_aTransformUpdate;
    Vn_TArray<VnNodeBase*> m_aTransformNotify;
    Vn_TArray<VnNodeBase*> m_aLateUpdate;
    uint32_t m_uiDefaultTargetWidth = 0;
    uint32_t m_uiDefaultTargetHeight = 0;
    uint32_t m_uiTargetWidth = 0;
    uint32_t m_uiTargetHeight = 0;
    VnGraphicsSettings m_graphics;
    uint32_t m_uiInWindowLoop = 0;
    VnNodeRef m_defaultWindow;
    VnNodeRef m_overlayWindow;
    VnLockedNodeList m_windowOrder;
    // Cameras to give up, to take over, and player-view cameras; queued from
    // any thread, so each list is guarded by the lock.
    VnNodeRefList m_aPendingCameras[3];
    mutable VnSpinLockWord m_uiPendingLock{0};
    std::atomic<uint32_t> m_uiSceneActive{0};
    uint32_t m_bDisableFrameBuffering = 0;
    VnNodeBase* m_pHook = nullptr;
    VnBankRecord* m_apBank[2] = {nullptr, nullptr};
    uint32_t m_auiBankCount[2] = {0, 0};
    uint32_t m_uiBankOverflows = 0;
    VnShaderConstantBlock* m_apConstantBlocks[2] = {nullptr, nullptr};
    uint32_t m_auiConstantBlockCount[2] = {0, 0};
    uint32_t m_uiConstantBlockOverflows = 0;
    uint32_t m_uiFilterFrame = 0xFFFFFFFFu;
    // The window order taken once per frame step (counted), kept for its storage.
    Vn_TArray<VnNodeRef> m_aOrderSnapshot;
};
