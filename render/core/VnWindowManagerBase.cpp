/*
 * Keeps the device-independent side of rendering: the memory and pooled objects of a frame, the
 * quality settings, the ordered windows with their cameras, and the frame step that drives them.
 * Frame data is double buffered: the update side takes from the buffer of the update index, while
 * OnFrameFlip empties the buffer of the render index. Open has to succeed before the arenas and
 * banks can hand anything out. FrameStep fixes the order of a frame: managers and scene graph,
 * cameras, transforms, late updates, windows, then the render job. Camera changes are queued under
 * a lock, become requests on the windows and turn active within that step.
 */
#include "render/core/VnWindowManagerBase.h"

#include <cstdlib>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnLatestInstance.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/seams/VnAudioListenerServices.h"
#include "core/seams/VnEffectsServices.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnParticleFrameServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "platform/threads/VnThread.h"
#include "platform/threads/VnThreadManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnSgWindowNode.h"

namespace
{

// Keys of the render-list filter stepping (USB HID usages).
constexpr uint32_t VN_KEY_FILTER_STEP = 44;  // space
constexpr uint32_t VN_KEY_FILTER_UP = 224;   // left control
constexpr uint32_t VN_KEY_FILTER_DOWN = 225; // left shift

// Pool operations.
void* CreatePooledWindow(void* pUser)
{
    // The pool passes back the user pointer it was built with, which the constructor sets to the
    // manager itself.
    VnWindowManagerBase* pManager = static_cast<VnWindowManagerBase*>(pUser);
    VnSgWindowNode* pWindow = pManager->CreateWindowNode();
    if (!pWindow) return nullptr;
    pManager->AddSgNodeLast(pWindow);
    pWindow->SetBaseFlagBits(VN_BF_TEMP_WINDOW);
    // This is the pool's own reference. DestroyPooledNode gives it back, so the two must stay
    // paired.
    pWindow->AddRef();
    pWindow->PoolHook();
    return pWindow;
}
// Rotate calls this when a window has left the oldest generation and is about to enter the free
// list, provided recycling is switched on for the pool.
void RecyclePooledWindow(void* pItem) { static_cast<VnSgWindowNode*>(pItem)->PoolHook(); }
void DestroyPooledNode(void* pItem)
{
    VnNodeBase* pNode = static_cast<VnNodeBase*>(pItem);
    // A pooled window is a child of the manager, a pooled camera is created without one, hence the
    // test. The node leaves its manager first, while the pool's reference still keeps it alive.
    if (VnManagerBase* pManager = pNode->GetManager()) pManager->RemoveSgNode(pNode);
    pNode->ReleaseRef();
}
void* CreatePooledRecord(void*) { return new VnPoolRecord{{0, 0, 0, 0}, nullptr}; }
void NoRecycle(void*) {}
void DestroyPooledRecord(void* pItem) { delete static_cast<VnPoolRecord*>(pItem); }
void* CreatePooledCamera(void*)
{
    VnSgCameraNode* pCamera = new VnSgCameraNode();
    pCamera->AddRef();
    return pCamera;
}

// The operations stand in the order recycle, destroy, create; all three take and return untyped
// pointers, so the compiler will not notice a function that belongs to another pool.
constexpr VnFramePoolBase::Ops VN_WINDOW_POOL_OPS = {&RecyclePooledWindow, &DestroyPooledNode, &CreatePooledWindow};
constexpr VnFramePoolBase::Ops VN_RECORD_POOL_OPS = {&NoRecycle, &DestroyPooledRecord, &CreatePooledRecord};
constexpr VnFramePoolBase::Ops VN_CAMERA_POOL_OPS = {&NoRecycle, &DestroyPooledNode, &CreatePooledCamera};

// The managers' child lists hold plain nodes, so callers test the result for null before they
// treat a child as a window.
VnSgWindowNode* AsWindowNode(VnNodeBase* pNode) { return VnNodeAs<VnSgWindowNode>(pNode); }
} // namespace

// The device is the one the device-state cache sends to: one home for it.
VnGpuDevice* VnGetRenderDevice() { return VnDeviceStateCache::GetInstance().GetDevice(); }

void VnSetRenderDevice(VnGpuDevice* pDevice)
{
    VnDeviceStateCache& cache = VnDeviceStateCache::GetInstance();
    // Nothing cached for another device holds for this one.
    if (cache.GetDevice() != pDevice) cache.Clear();
    cache.SetDevice(pDevice);
}

// ---------------------------------------------------------------------------
// VnRenderArena

int VnRenderArena::Create(uint32_t uiBlockSize)
{
    // Starting from an empty arena means that a repeated Create does not leak the old block and
    // that a failed one leaves the arena unusable rather than half set up.
    Destroy();
    // The size has to be a multiple of 128, as aligned_alloc wants for this alignment, and larger
    // than 128 because the last 128 bytes are kept out of the capacity. The smallest size accepted
    // is 256, which leaves a capacity of 128.
    if (uiBlockSize <= 128 || (uiBlockSize & 127)) return 0;
    m_pBlock = std::aligned_alloc(128, uiBlockSize);
    if (!m_pBlock) return 0;
    std::memset(m_pBlock, 0, uiBlockSize);
    m_uiBlockSize = uiBlockSize;
    m_pBase = static_cast<uint8_t*>(m_pBlock);
    m_pCurrent = m_pBase;
    m_uiCapacity = uiBlockSize - 128;
    m_uiRequested = 0;
    return 1;
}

void VnRenderArena::Destroy()
{
    std::free(m_pBlock);
    m_pBlock = nullptr;
    m_pBase = m_pCurrent = nullptr;
    m_uiCapacity = 0;
    m_uiBlockSize = 0;
    m_uiRequested = 0;
}

// Hands out memory by moving a cursor forward, aligned to 16 bytes. Single allocations cannot be
// given back; Reset frees them all together. Null means that the arena was not created or that the
// request does not fit.
void* VnRenderArena::Alloc(uint32_t uiBytes)
{
    if (!m_pBase) return nullptr;
    // The padding brings the cursor up to the next multiple of 16. With the cursor at offset 20 it
    // is 12, so the allocation starts at 32; at offset 32 it is 0.
    const uint32_t uiPad = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(m_pCurrent) & 15u);
    // Counted before the test for room, so requests that fail are included and the total shows how
    // much the frame wanted, not how much it got.
    m_uiRequested += static_cast<uint64_t>(uiPad) + uiBytes;
    const uint64_t uiEnd = static_cast<uint64_t>(m_pCurrent - m_pBase) + uiPad + uiBytes;
    // The end must stay below the capacity, not reach it: with a capacity of 128 an empty arena
    // grants 112 bytes but refuses 128. A refusal leaves the cursor where it was, so a smaller
    // request can still succeed afterwards. The sum is 64 bits wide, so a huge request cannot wrap
    // round and pass.
    if (uiEnd >= m_uiCapacity) return nullptr;
    uint8_t* p = m_pCurrent + uiPad;
    m_pCurrent = p + uiBytes;
    return p;
}

// Makes the whole block available again and invalidates every pointer handed out from it. No
// destructors are run on the objects placed there.
void VnRenderArena::Reset()
{
    if (!m_pBase) return;
    // Just the used part and the 128 bytes after it are cleared, which keeps the memory beyond the
    // cursor zeroed, as Create left it, without wiping the whole block each frame.
    size_t uiUsed = static_cast<size_t>(m_pCurrent - m_pBase) + 128;
    if (uiUsed > m_uiBlockSize) uiUsed = m_uiBlockSize;
    std::memset(m_pBase, 0, uiUsed);
    m_uiRequested = 0;
    m_pCurrent = m_pBase;
}

// ---------------------------------------------------------------------------
// VnFramePoolBase

void* VnFramePoolBase::Get()
{
    // The newest free item is reused first, and a new one is made when the free list is empty. The
    // item goes into generation 0 and stays out of the free list until the third Rotate from here:
    // the first moves it to generation 1, the second to 2, the third frees it.
    void* pItem = nullptr;
    if (!m_aFree.IsEmpty()) {
        pItem = m_aFree[m_aFree.GetCount() - 1];
        m_aFree.RemoveAt(m_aFree.GetCount() - 1);
    } else {
        pItem = m_ops.m_pfnCreate ? m_ops.m_pfnCreate(m_pUser) : nullptr;
        // A failed creation leaves both counters and the generations as they were.
        if (!pItem) return nullptr;
        ++m_uiCreated;
    }
    ++m_uiLive;
    m_aaGeneration[0].Add(pItem);
    return pItem;
}

// Ages the items by one step. Callers do not return items themselves, so anything kept beyond the
// third call may already belong to someone else.
void VnFramePoolBase::Rotate()
{
    Vn_TArray<void*>& oldest = m_aaGeneration[2];
    // The oldest generation's front (its last element) ends at the free list's front.
    for (uint32_t i = 0; i < oldest.GetCount(); ++i) {
        if (m_bRecycle && m_ops.m_pfnRecycle) m_ops.m_pfnRecycle(oldest[i]);
        m_aFree.Add(oldest[i]);
    }
    m_uiLive -= oldest.GetCount();
    oldest.SetSize(0);
    // The emptied array is set aside and comes back as generation 0. The moves run from the oldest
    // to the youngest because each one overwrites its target; the other way round, one generation
    // would be copied over another and its items lost.
    Vn_TArray<void*> empty(std::move(m_aaGeneration[2]));
    m_aaGeneration[2] = std::move(m_aaGeneration[1]);
    m_aaGeneration[1] = std::move(m_aaGeneration[0]);
    m_aaGeneration[0] = std::move(empty);
}

// Destroys the items in use together with the free ones, so it must not run while someone still
// relies on a pointer from Get that has no reference of its own. Calling it again on an empty pool
// does nothing more.
void VnFramePoolBase::FreeAll()
{
    auto destroy = [this](Vn_TArray<void*>& items) {
        for (uint32_t i = 0; i < items.GetCount(); ++i)
            if (m_ops.m_pfnDestroy) m_ops.m_pfnDestroy(items[i]);
        items.RemoveAll();
    };
    destroy(m_aFree);
    for (auto& generation : m_aaGeneration) destroy(generation);
    m_uiCreated = 0;
    m_uiLive = 0;
}

// ---------------------------------------------------------------------------
// VnGraphicsSettings

VnGraphicsSettings::VnGraphicsSettings()
{
    // Each distance in a row is twice the one before, and each row starts at four times the start
    // of the last: 100, 200, 400, 800, then 400, 800, 1600, 3200.
    float fDistance = 100.0f;
    for (auto& row : m_aafLodDistances) {
        row[0] = fDistance;
        row[1] = 2.0f * fDistance;
        row[2] = 4.0f * fDistance;
        row[3] = 8.0f * fDistance;
        fDistance *= 4.0f;
    }
}

// The answer is 3 or 1, so quality 2 can be reached just when the shader model is at least 3.
uint32_t VnGraphicsSettings::GetMaxQuality() const { return ms_uiShaderModel >= 3 ? 3u : 1u; }

// Stores the choice, cut to the highest level allowed: asking for 2 where the maximum is 1 gives
// 1. Nothing is switched until SetQuality applies it.
void VnGraphicsSettings::SelectQuality(uint32_t uiQuality)
{
    const uint32_t uiMax = GetMaxQuality();
    m_uiSelectedQuality = uiQuality < uiMax ? uiQuality : uiMax;
}

namespace
{
// What each quality level switches on.
struct QualityRow
{
    // The columns of kQualityRows follow the order of these fields; a field moved or added here
    // shifts the meaning of every row.
    uint32_t m_uiDetail;
    int32_t m_iLod;
    uint32_t m_uiNormal, m_uiGloss, m_uiShadow, m_uiReflectors, m_uiBloom, m_uiAccumulation;
};
// Indexed by quality level. Level 0 has all six switches off, level 1 turns on gloss and
// reflectors, and levels 2 and 3 turn on everything and differ just in the level of detail, 4
// against -1.
constexpr QualityRow kQualityRows[4] = {
    {1, 2, 0, 0, 0, 0, 0, 0},
    {2, 3, 0, 1, 0, 1, 0, 0},
    {3, 4, 1, 1, 1, 1, 1, 1},
    {3, -1, 1, 1, 1, 1, 1, 1},
};
} // namespace

uint32_t VnGraphicsSettings::GetReflectorSwitch() const
{
    // Reads the applied quality, not the selected one, so a choice that is still waiting has no
    // effect here. A level above 3 is read as row 3, which keeps the index inside the table.
    return kQualityRows[m_uiAppliedQuality < 4 ? m_uiAppliedQuality : 3].m_uiReflectors;
}

uint32_t VnGraphicsSettings::GetShadowSwitch() const
{
    return kQualityRows[m_uiAppliedQuality < 4 ? m_uiAppliedQuality : 3].m_uiShadow;
}

// Selects the level and passes its row on at once: the detail level to the shared render settings,
// the level of detail to this object, the switches through the seams to materials, scene rendering
// and effects.
void VnGraphicsSettings::SetQuality(uint32_t uiQuality)
{
    SelectQuality(uiQuality);
    const uint32_t q = m_uiSelectedQuality;
    m_uiAppliedQuality = q;
    // The index needs no test of its own, since SelectQuality has cut it to 3 at most.
    const QualityRow& row = kQualityRows[q];
    VnGetRenderSettings().m_uiDetailLevel = row.m_uiDetail;
    m_iLevelOfDetail = row.m_iLod;
    VnSeams::Materials().SetMapSwitches(row.m_uiNormal, row.m_uiGloss);
    VnSeams::SceneRender().SetShadowMapping(row.m_uiShadow);
    VnSeams::SceneRender().SetReflectors(row.m_uiReflectors);
    VnSeams::Effects().SetBloomSwitches(row.m_uiBloom, row.m_uiAccumulation);
}

// ---------------------------------------------------------------------------
// VnWindowManagerBase

VnManagerBase* VnWindowManagerBase::ms_pInstance = nullptr;

VnWindowManagerBase::VnWindowManagerBase()
    : m_windowPool(VN_WINDOW_POOL_OPS, this), m_recordPool(VN_RECORD_POOL_OPS, this),
      m_cameraPool(VN_CAMERA_POOL_OPS, this)
{
    SetPriority(VN_WINDOW_MANAGER_PRIORITY);
    VnRenderSettings& settings = VnGetRenderSettings();
    // memset writes a single byte value throughout, so for elements wider than a byte VN_SORT_NONE
    // has to be a value made of equal bytes, such as 0. The lists named below then get their real
    // order.
    std::memset(settings.m_auiSortMode, VN_SORT_NONE, sizeof(settings.m_auiSortMode));
    settings.m_auiSortMode[VN_RL_DEFAULT_OPAQUE] = VN_SORT_ASCENDING;
    settings.m_auiSortMode[VN_RL_DEFAULT_LAYER] = VN_SORT_ASCENDING;
    settings.m_auiSortMode[VN_RL_BLOOM] = VN_SORT_DESCENDING;
    settings.m_auiSortMode[VN_RL_DEFAULT_ALPHA] = VN_SORT_DESCENDING;
}

VnWindowManagerBase::~VnWindowManagerBase()
{
    // Covers a manager that is destroyed without Close; after a Close the instance has already
    // been forgotten there.
    if (VnLatestInstance<VnWindowManagerBase>::Forget(this)) {
        VnSeams::RemoveWindows(this);
        VnSeams::RemoveCameraWindows(this);
    }
    for (auto& list : m_aPendingCameras) list.Free();
    m_aOrderSnapshot.RemoveAll();
    m_windowOrder.RemoveAll();
    // The pools are emptied here in the body, while the manager is still whole, because destroying
    // a pooled window calls back into its manager's RemoveSgNode.
    m_windowPool.FreeAll();
    m_recordPool.FreeAll();
    m_cameraPool.FreeAll();
    ReleaseWindowRefs();
    // The banks outlive Close and are freed here. If Open never made them the pointers are null,
    // which delete[] accepts.
    for (auto*& pBank : m_apBank) {
        delete[] pBank;
        pBank = nullptr;
    }
    for (auto*& pBlocks : m_apConstantBlocks) {
        delete[] pBlocks;
        pBlocks = nullptr;
    }
}

VnWindowManagerBase* VnWindowManagerBase::GetInstance()
{
    return VnLatestInstance<VnWindowManagerBase>::Get(ms_pInstance);
}

void VnWindowManagerBase::ReleaseWindowRefs()
{
    m_currentWindow.Release();
    m_renderingWindow.Release();
    m_selectedWindow.Release();
    m_defaultWindow.Release();
    m_overlayWindow.Release();
}

void VnWindowManagerBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    // The Direct3D window manager's record carries the declarations of its base.
    VnTypeRecord* pRecord = GetClassRecord();
    if (!pRecord) return;
    pRecord->SetIcon("Icons/VnWindowNode.bmp");
    pRecord->SetIcon2("Icons/VnWindowNode.bmp");
    pRecord->SetCategory("Gfx");
    if (!VnTypeRecord::IsOwnTable(pRecord, pTable)) return;
    // The attributes are given the addresses of this manager's own fields, so an edit writes
    // straight into them without passing through a setter.
    pTable->AddChild(VnAttributeDesc("DefaultTargetWidth", VnAttributeType(VN_ATTR_UINT32), &m_uiDefaultTargetWidth));
    pTable->AddChild(VnAttributeDesc("DefaultTargetHeight", VnAttributeType(VN_ATTR_UINT32), &m_uiDefaultTargetHeight));
    // The editor's button: it asks for a new window node.
    const VnMessage addWindow(1, VN_MSG_EDITOR_MENU, 1, VN_CLASSID("VWIN"));
    // There is no field behind this entry; what it carries is the message above.
    pTable->AddChild(VnAttributeDesc("Add Window", VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT), nullptr, 1, -1,
                                     0xFFFFFFFFu, &addWindow));
    pTable->AddChild(
        VnAttributeDesc("m_bDisableFrameBuffering", VnAttributeType(VN_ATTR_UINT32), &m_bDisableFrameBuffering));
    // An edit here changes the level of detail alone, not the switches that belong to a quality
    // level. The next SetQuality replaces the value with the one from its table.
    pTable->AddChild(
        VnAttributeDesc("LevelOfDetail", VnAttributeType(VN_ATTR_UINT32, 0, 3), &m_graphics.m_iLevelOfDetail));
}

void VnWindowManagerBase::Cleanup()
{
    {
        VnSpinLockGuard lock(m_uiPendingLock);
        for (auto& list : m_aPendingCameras) list.RemoveAll();
    }
    // Transform work still queued is dropped, not run. The arrays hold plain pointers, and the
    // nodes may be gone before another frame step would reach them.
    m_aTransformUpdate.RemoveAll();
    m_aTransformNotify.RemoveAll();
    m_aOrderSnapshot.RemoveAll();
    m_windowOrder.RemoveAll();
    m_defaultWindow.Release();
    m_overlayWindow.Release();
    m_windowPool.FreeAll();
    m_recordPool.FreeAll();
    m_cameraPool.FreeAll();
    for (auto& windows : m_aaFrameWindows) {
        // Frame windows are children of the manager as well as held by these lists, so each is
        // detached before clearing the list drops its reference.
        for (VnTNodeRef<VnSgWindowNode>& window : windows)
            if (window) RemoveSgNode(window.Get());
        windows.clear();
    }
    VnManagerBase::Cleanup();
}

int VnWindowManagerBase::Open()
{
    // The application calls OnFrameFlip and Update on the managers registered here.
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        pApp->AddFrameFlipManager(this);
        pApp->AddUpdateManager(this);
    }
    // The second arena is not tried if the first fails. Destroying both is right in either case,
    // since it does nothing to an arena without a block.
    if (!m_aArena[0].Create() || !m_aArena[1].Create()) {
        VnLog("VnWindowManagerBase: the per-frame render memory could not be had");
        m_aArena[0].Destroy();
        m_aArena[1].Destroy();
        return 0;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        // Close leaves the banks in place, so opening again reuses them; their contents and counts
        // start from zero each time.
        if (!m_apBank[i]) m_apBank[i] = new VnBankRecord[VN_RECORD_BANK_SIZE];
        std::memset(m_apBank[i], 0, sizeof(VnBankRecord) * VN_RECORD_BANK_SIZE);
        m_auiBankCount[i] = 0;
        if (!m_apConstantBlocks[i]) m_apConstantBlocks[i] = new VnShaderConstantBlock[VN_CONSTANT_BLOCKS_PER_BUFFER];
        m_auiConstantBlockCount[i] = 0;
    }
    // The manager becomes the instance that others find after its memory exists, so a failed Open
    // is not published.
    VnLatestInstance<VnWindowManagerBase>::Remember(this);
    VnSeams::SetWindows(this);
    VnSeams::SetCameraWindows(this);
    return 1;
}

int VnWindowManagerBase::Close()
{
    VnManagerBase::Close();
    if (VnLatestInstance<VnWindowManagerBase>::Forget(this)) {
        VnSeams::RemoveWindows(this);
        VnSeams::RemoveCameraWindows(this);
    }
    // With the arenas gone, AllocPassMemory and AllocRenderCommand return null until the next
    // Open. Pools, banks and windows are not touched here.
    m_aArena[0].Destroy();
    m_aArena[1].Destroy();
    return 1;
}

void VnWindowManagerBase::OnFrameFlip()
{
    // One step for each pool per flip: a window, record or camera taken during a frame stays
    // reserved until the third flip after it.
    m_windowPool.Rotate();
    m_recordPool.Rotate();
    m_cameraPool.Rotate();
    VnSeams::ParticleFrames().FlipFrameList();
    // Reduced to 0 or 1, the index picks the buffer to empty. The other buffer may already hold
    // work for the coming frame and must be left alone.
    const uint32_t uiRender = VnApplicationBase::GetRenderIndex() & 1;
    m_aArena[uiRender].Reset();
    m_auiBankCount[uiRender] = 0;
    m_auiConstantBlockCount[uiRender] = 0;
    // The frame windows of the buffer just drawn are free for its next frame, as its arena is.
    m_auiFrameWindowsUsed[uiRender] = 0;
    m_FrameWindowLog.Reset();
}

void VnWindowManagerBase::Update()
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (!pApp || !(pApp->GetStartupFlags() & VN_SF_INPUT_QUERIES)) return;
    VnClockManager* pClock = pApp->GetClockManager();
    const uint32_t uiFrame = pClock ? pClock->GetFrameCounter() : 0;
    // The frame number is stored when a step is taken, so a second Update in the same frame does
    // not step again for the same key press.
    if (uiFrame == m_uiFilterFrame) return;
    VnInputManagerBase* pInput = VnNodeAs<VnInputManagerBase>(pApp->GetInputManager());
    if (!pInput) return;
    VnInputDevice* pKeyboard = pInput->GetTableEntry(VN_IKT_KEYBOARD, 0);
    if (!pKeyboard || !pKeyboard->WasPressed(VN_KEY_FILTER_STEP)) return;
    if (!VnSeams::Overlay().IsActive()) return;
    m_uiFilterFrame = uiFrame;
    int32_t& iFilter = VnGetRenderSettings().m_iListFilter;
    // Both keys together cancel out, and neither leaves the filter as it is. The range runs from
    // -1 to VN_RENDER_LIST_COUNT - 1 and wraps at both ends: up from the last list gives -1, down
    // from -1 gives the last list.
    if (pKeyboard->IsDown(VN_KEY_FILTER_UP)) ++iFilter;
    if (pKeyboard->IsDown(VN_KEY_FILTER_DOWN)) --iFilter;
    if (iFilter >= VN_RENDER_LIST_COUNT) iFilter = -1;
    if (iFilter < -1) iFilter = VN_RENDER_LIST_COUNT - 1;
}

void VnWindowManagerBase::ClearAllLists()
{
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode)) {
        VnSgWindowNode* pWindow = AsWindowNode(pNode);
        if (!pWindow) continue;
        // The passes of both buffers are emptied, including those already built for drawing.
        for (uint32_t b = 0; b < 2; ++b)
            for (VnWindowPass* pPass = pWindow->GetFirstPass(b); pPass; pPass = pPass->m_pNext)
                pPass->m_lists.ClearAll();
    }
}

// There is no device at this level to copy from, so the caller's reference is emptied and a null
// texture tells it that there is no picture.
void VnWindowManagerBase::CopyBackBufferToTexture(VnNodeRef& texture, uint32_t) { texture.Release(); }
void VnWindowManagerBase::SaveTextureScreenshot(VnNodeRef& texture, const char*) { texture.Release(); }

// The pool, NewWindow and AllocateFrameWindow all make their windows through this virtual method,
// so an override such as the one in VnWindowManager changes the type for all of them.
VnSgWindowNode* VnWindowManagerBase::CreateWindowNode() { return new VnSgWindowNode(); }

VnSgWindowNode* VnWindowManagerBase::GetPooledWindow()
{
    VnSgWindowNode* pWindow = static_cast<VnSgWindowNode*>(m_windowPool.Get());
    if (!pWindow) return nullptr;
    // A reused window still carries what its last user set, so its target and scenes are cleared
    // before it is handed out. The pool keeps the reference; the caller borrows the window.
    pWindow->SetFrameWindow(false);
    pWindow->OnInit();
    pWindow->SetRenderTarget(nullptr);
    pWindow->ClearScenes();
    return pWindow;
}

VnSgWindowNode* VnWindowManagerBase::AllocateFrameWindow()
{
    const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
    std::vector<VnTNodeRef<VnSgWindowNode>>& windows = m_aaFrameWindows[b];
    // The count of used windows has caught up with the list, so one more is made. Otherwise an
    // existing one is reused: with three windows and one used, the second is returned and the
    // count becomes 2.
    if (m_auiFrameWindowsUsed[b] == windows.size()) {
        // Windows asked for outside the frame's flips (a tool, a benchmark) would otherwise pile up for ever.
        if (windows.size() >= VN_FRAME_WINDOWS_MAX) {
            m_FrameWindowLog.Log(1,
                                 "VnWindowManagerBase: more than %u frame windows in one frame; no more are handed out",
                                 VN_FRAME_WINDOWS_MAX);
            return nullptr;
        }
        VnSgWindowNode* pNew = CreateWindowNode();
        if (!pNew) return nullptr;
        AddSgNodeLast(pNew);
        // Marked as temporary in the same way as the pooled windows. The list below then holds the
        // window for later frames of this buffer.
        pNew->SetBaseFlagBits(VN_BF_TEMP_WINDOW);
        windows.emplace_back(pNew);
    }
    VnSgWindowNode* pWindow = windows[m_auiFrameWindowsUsed[b]++].Get();
    pWindow->ForgetFrameUse();
    pWindow->OnInit();
    return pWindow;
}

// A reused camera keeps the state of its last use, since the camera pool recycles without a reset.
// The caller has to set everything it depends on.
VnSgCameraNode* VnWindowManagerBase::GetPooledCamera() { return static_cast<VnSgCameraNode*>(m_cameraPool.Get()); }

// The fields are zeroed when a record is first made, not when it is reused.
VnPoolRecord* VnWindowManagerBase::GetRecord() { return static_cast<VnPoolRecord*>(m_recordPool.Get()); }

VnBankRecord* VnWindowManagerBase::TakeBankRecord()
{
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex() & 1;
    if (!m_apBank[uiBuffer]) return nullptr;
    if (m_auiBankCount[uiBuffer] >= VN_RECORD_BANK_SIZE) {
        // Every record refused is counted, but just the first one writes to the log, so a full
        // bank does not flood it.
        if (m_uiBankOverflows++ == 0)
            VnLog("VnWindowManagerBase: the record bank of the frame is full; further records are dropped");
        return nullptr;
    }
    // The record is not cleared on the way out: a flip resets the count alone, so old contents may
    // still be there and the caller must fill in all it needs.
    return &m_apBank[uiBuffer][m_auiBankCount[uiBuffer]++];
}

VnShaderConstantBlock* VnWindowManagerBase::TakeConstantBlock()
{
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex() & 1;
    if (!m_apConstantBlocks[uiBuffer]) return nullptr;
    if (m_auiConstantBlockCount[uiBuffer] >= VN_CONSTANT_BLOCKS_PER_BUFFER) {
        // Like an exhausted arena: the constant is dropped; counted so that it can be seen.
        ++m_uiConstantBlockOverflows;
        return nullptr;
    }
    // Unlike a bank record, the block is set back to its defaults before it is returned.
    VnShaderConstantBlock* pBlock = &m_apConstantBlocks[uiBuffer][m_auiConstantBlockCount[uiBuffer]++];
    *pBlock = VnShaderConstantBlock();
    return pBlock;
}

VnWindowPass* VnWindowManagerBase::AllocPassMemory()
{
    void* p = m_aArena[VnApplicationBase::GetUpdateIndex() & 1].Alloc(sizeof(VnWindowPass));
    // The pass is built in place in arena memory. It must not be deleted, and it is gone once the
    // arena of its buffer is reset.
    return p ? new (p) VnWindowPass() : nullptr;
}

VnRenderCommand* VnWindowManagerBase::AllocRenderCommand()
{
    void* p = m_aArena[VnApplicationBase::GetUpdateIndex() & 1].Alloc(sizeof(VnRenderCommand));
    return p ? new (p) VnRenderCommand() : nullptr;
}

void VnWindowManagerBase::NewWindow(VnNodeRef& out)
{
    VnSgWindowNode* pWindow = CreateWindowNode();
    // The caller's reference is taken before the window joins the manager. The window is not yet
    // in the window order, so RunWindows passes it by until AddWindow is called.
    out = pWindow;
    if (pWindow) AddSgNodeLast(pWindow);
}

void VnWindowManagerBase::Present() { VnSeams::Textures().UnbindAllTextures(); }

void VnWindowManagerBase::AfterPresent()
{
    if (m_pHook) m_pHook->NoOp46();
}

int VnWindowManagerBase::CreateDefaultWindows()
{
    VnNodeRef camera;
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance())
        pCameras->FindSgNodeByName(camera, "VnDefaultCamera");
    // If there is no such camera this is null, and both windows start without an active camera.
    VnSgCameraNode* pCamera = VnNodeAs<VnSgCameraNode>(camera.Get());
    const VnRenderSettings& settings = VnGetRenderSettings();
    (void)settings;

    // The set-up shared by both windows. If no window can be made it returns null and leaves the
    // holder untouched.
    auto make = [&](VnNodeRef& holder, const char* pcName) -> VnSgWindowNode* {
        VnNodeRef node;
        NewWindow(node);
        VnSgWindowNode* pWindow = AsWindowNode(node.Get());
        if (!pWindow) return nullptr;
        pWindow->SetViewport(0.0f, 0.0f, m_fVirtualWidth, m_fVirtualHeight);
        pWindow->SetClearColour(162.0f / 255.0f, 162.0f / 255.0f, 162.0f / 255.0f, 1.0f);
        pWindow->SetName(pcName);
        pWindow->SetActiveCamera(pCamera);
        pWindow->CommitFullState();
        holder = pWindow;
        // The order of the two calls below matters: the default window joins the order first, so
        // RunWindows handles it before the overlay.
        AddWindow(pWindow);
        return pWindow;
    };
    if (VnSgWindowNode* pDefault = make(m_defaultWindow, "VnDefaultWindow"))
        pDefault->SetFlags(VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA | VN_WF_PLAYER_VIEW,
                           VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA | VN_WF_PLAYER_VIEW);
    if (VnSgWindowNode* pOverlay = make(m_overlayWindow, "OverlayWindow")) {
        // The overlay asks for a depth clear but not for a colour clear, as it follows the default
        // window and has to leave that picture standing.
        const uint32_t uiSet = VN_WF_ALLOW_ROS_DEBUG | VN_WF_ALLOW_ROS_DEBUG_CAMERA | VN_WF_CLEAR_DEPTH;
        pOverlay->SetFlags(uiSet, uiSet | VN_WF_CLEAR_COLOUR);
    }
    // The result does not tell whether both windows were made; GetDefaultWindow and
    // GetOverlayWindow return null for one that is missing.
    return 1;
}

void VnWindowManagerBase::QueueCameraRelease(VnSgCameraNode* pCamera)
{
    if (!pCamera) return;
    VnSpinLockGuard lock(m_uiPendingLock);
    // List 0: at the next frame step, windows that show this camera are sent back to the default
    // camera.
    m_aPendingCameras[0].Add(pCamera);
}

void VnWindowManagerBase::QueueCameraTakeover(VnSgCameraNode* pCamera)
{
    if (!pCamera) return;
    VnSpinLockGuard lock(m_uiPendingLock);
    // List 1 is the reverse: windows on the default camera are handed over to this one.
    m_aPendingCameras[1].Add(pCamera);
}

void VnWindowManagerBase::SetPlayerViewCamera(VnSgCameraNode* pCamera)
{
    if (!pCamera) return;
    VnSpinLockGuard lock(m_uiPendingLock);
    // List 2 goes to every player-view window, whatever camera it shows.
    m_aPendingCameras[2].Add(pCamera);
}

void VnWindowManagerBase::ClearPendingCameras()
{
    VnSpinLockGuard lock(m_uiPendingLock);
    // Requests for the player view, in list 2, stay queued.
    m_aPendingCameras[0].RemoveAll();
    m_aPendingCameras[1].RemoveAll();
}

uint32_t VnWindowManagerBase::GetPendingCameraCount(uint32_t uiList) const
{
    return uiList < 3 ? static_cast<uint32_t>(m_aPendingCameras[uiList].GetCount()) : 0;
}

void VnWindowManagerBase::ReplaceCamera(VnSgCameraNode* pNewCamera, VnSgCameraNode* pOldCamera)
{
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode)) {
        VnSgWindowNode* pWindow = AsWindowNode(pNode);
        if (!pWindow) continue;
        const bool bPlayerView = (pWindow->GetFlags() & VN_WF_PLAYER_VIEW) != 0;
        VnSgCameraNode* pRequested = pWindow->GetRequestedCamera();
        // A player-view window matches by its active camera or by its request, another window by
        // its request alone. A match on the active camera also replaces a pending request: with A
        // active and B requested, replacing A by C leaves C requested.
        if (((bPlayerView && pWindow->GetActiveCamera() == pOldCamera) || pRequested == pOldCamera) &&
            pRequested != pNewCamera)
            pWindow->SetRequestedCamera(pNewCamera);
    }
}

// Runs after the other two lists have been worked off, so for player-view windows it overrides
// their requests. Of several cameras queued, the last one wins.
void VnWindowManagerBase::ApplyPlayerViewCamera(VnSgCameraNode* pCamera)
{
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode)) {
        VnSgWindowNode* pWindow = AsWindowNode(pNode);
        if (pWindow && (pWindow->GetFlags() & VN_WF_PLAYER_VIEW)) pWindow->SetRequestedCamera(pCamera);
    }
}

void VnWindowManagerBase::RemoveSceneFromWindows(VnNodeBase* pScene)
{
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode))
        if (VnSgWindowNode* pWindow = AsWindowNode(pNode)) pWindow->RemoveScene(pScene);
}

void VnWindowManagerBase::AddSceneToWindow(const char* pcWindow, VnNodeBase* pScene)
{
    // The lookup goes through the window order, so a window that was not added there is not found
    // and the scene is not added.
    VnSgWindowNode* pWindow = FindWindow(pcWindow);
    if (!pWindow || !pScene) return;
    VnNodeRef scene(pScene);
    pWindow->AddScene(scene);
}

void VnWindowManagerBase::SetSelectedWindow(VnSgWindowNode* pWindow) { m_selectedWindow = pWindow; }

void VnWindowManagerBase::AddWindow(VnSgWindowNode* pWindow)
{
    // Adding a window twice leaves one entry, so it is not run twice in a frame.
    if (pWindow) m_windowOrder.PushBackUnique(pWindow);
}

VnSgWindowNode* VnWindowManagerBase::FindWindow(const char* pcName)
{
    if (!pcName) return nullptr;
    // The search runs on a copy whose references keep the windows alive while their names are
    // compared. The first match in window order wins; the pointer returned carries no reference.
    Vn_TArray<VnNodeRef> order;
    m_windowOrder.Snapshot(order);
    for (uint32_t i = 0; i < order.GetCount(); ++i) {
        VnNodeBase* pNode = order[i].Get();
        if (pNode && pNode->GetName() && std::strcmp(pNode->GetName(), pcName) == 0) return AsWindowNode(pNode);
    }
    return nullptr;
}

VnSgWindowNode* VnWindowManagerBase::GetCurrentWindow() const { return AsWindowNode(m_currentWindow.Get()); }
void VnWindowManagerBase::SetCurrentWindow(VnSgWindowNode* pWindow) { m_currentWindow = pWindow; }
VnSgWindowNode* VnWindowManagerBase::GetRenderingWindow() const { return AsWindowNode(m_renderingWindow.Get()); }
void VnWindowManagerBase::SetRenderingWindow(VnSgWindowNode* pWindow) { m_renderingWindow = pWindow; }
VnSgWindowNode* VnWindowManagerBase::GetSelectedWindow() const { return AsWindowNode(m_selectedWindow.Get()); }
VnSgWindowNode* VnWindowManagerBase::GetDefaultWindow() const { return AsWindowNode(m_defaultWindow.Get()); }
VnSgWindowNode* VnWindowManagerBase::GetOverlayWindow() const { return AsWindowNode(m_overlayWindow.Get()); }

int VnWindowManagerBase::CurrentWindowAllowsDebugCamera()
{
    VnSgWindowNode* pWindow = GetCurrentWindow();
    return pWindow && (pWindow->GetFlags() & VN_WF_ALLOW_ROS_DEBUG_CAMERA) ? 1 : 0;
}

void VnWindowManagerBase::GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight)
{
    // Width and height fall back separately: a target of 512 by 0 gives 512 by the default height.
    uiWidth = m_uiTargetWidth ? m_uiTargetWidth : m_uiDefaultTargetWidth;
    uiHeight = m_uiTargetHeight ? m_uiTargetHeight : m_uiDefaultTargetHeight;
}

void VnWindowManagerBase::GetBackBufferSize(uint32_t& uiWidth, uint32_t& uiHeight)
{
    // The device's back buffer once there is one; before that, the size it will be made at.
    uiWidth = GetBackBufferWidth();
    uiHeight = GetBackBufferHeight();
    // If either value is 0 both are replaced, so a real width is not paired with a default height.
    if (!uiWidth || !uiHeight) {
        uiWidth = m_uiDefaultTargetWidth;
        uiHeight = m_uiDefaultTargetHeight;
    }
}

// ---------------------------------------------------------------------------
// The frame step

void VnWindowManagerBase::FrameStep()
{
    VnApplication* pApp = VnGetPlatformApplication();
    if (!pApp || !pApp->GetInputManager()) return;

    // 1. The managers' update loop.
    pApp->UpdateManagers();

    // 2. The scene graph's update walk.
    if (VnManagerBase* pScenes = pApp->GetSceneGraphManager()) {
        Vn_TArray<VnNodeRef> roots;
        {
            // The lock covers just the copying of the list. The walk below runs without it on
            // referenced nodes, so a node's update may change the list without blocking or
            // breaking the loop.
            VnSpinLockGuard lock(pScenes->GetListLock());
            for (VnNodeBase* pNode = pScenes->GetFirstSgNode(); pNode; pNode = NextSg(pNode)) roots.Add(pNode);
        }
        for (uint32_t i = 0; i < roots.GetCount(); ++i) {
            VnSgNode* pNode = VnNodeAs<VnSgNode>(roots[i].Get());
            const uint32_t uiMask = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
            if (pNode && (pNode->GetBaseFlags() & uiMask) == uiMask) pNode->UpdateTree(0x101);
        }
    }

    // 3. The compute workers.
    VnThreadManager* pThreads = pApp->GetThreadManager();
    // Compute work has to be finished before the steps below read cameras and transforms.
    if (pThreads) pThreads->WaitForComputeWorkers();

    // 4. Animated camera cuts.
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (pCameras) {
        for (VnNodeBase* pNode = pCameras->GetFirstSgNode(); pNode; pNode = NextSg(pNode))
            if (VnSgCameraNode* pCamera = VnNodeAs<VnSgCameraNode>(pNode)) pCamera->RequestAnimatedCut();
    }

    // 5. Pending cameras, 6. requested cameras.
    RunPendingCameras();
    // Has to follow RunPendingCameras, which leaves nothing but requests on the windows; this call
    // makes them active in the same frame.
    ApplyRequestedCameras();

    // 7. Transforms, 8. late updates.
    RunTransformUpdates();
    // Late updates come after the transforms so that they see this frame's matrices. A transform
    // queued from here waits for the next frame.
    RunLateUpdates();

    // 9. The windows.
    RunWindows();

    // 10. The manager's own render job.
    m_currentWindow.Release();
    SubmitRenderJob();

    // 11. End of frame.
    if (pThreads && pThreads->GetGpuThread()) pThreads->GetGpuThread()->EndFrame();

    // 12.
    m_uiInWindowLoop = 0;
    VnSeams::Overlay().ClearFrameWord();
}

void VnWindowManagerBase::RunPendingCameras()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pDefault = pCameras ? pCameras->GetDefaultCamera() : nullptr;
    // The order of the lists lets a release and a takeover meet in one frame: when camera A is
    // released and B takes over, list 0 requests the default camera for a player-view window on A,
    // and list 1 turns that request into B.
    for (uint32_t uiList = 0; uiList < 3; ++uiList) {
        // Taken out under the lock, so that queueing threads never see the list change under them.
        Vn_TArray<VnNodeRef> taken;
        {
            VnSpinLockGuard lock(m_uiPendingLock);
            VnNodeRefList& list = m_aPendingCameras[uiList];
            for (int i = 0; i < list.GetCount(); ++i) taken.Add(list.GetAt(i));
            list.RemoveAll();
        }
        for (uint32_t i = 0; i < taken.GetCount(); ++i) {
            // The three queueing methods accept nothing but camera nodes, so the unchecked cast
            // holds.
            VnSgCameraNode* pCamera = static_cast<VnSgCameraNode*>(taken[i].Get());
            if (uiList == 0)
                ReplaceCamera(pDefault, pCamera);
            else if (uiList == 1)
                ReplaceCamera(pCamera, pDefault);
            else
                ApplyPlayerViewCamera(pCamera);
        }
    }
}

void VnWindowManagerBase::ApplyRequestedCameras()
{
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode)) {
        VnSgWindowNode* pWindow = AsWindowNode(pNode);
        if (!pWindow) continue;
        VnSgCameraNode* pActive = pWindow->GetActiveCamera();
        const uint32_t uiMask = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
        // A camera that is switched off, or whose held count is not zero, keeps its matrix. The
        // refresh comes before the switch below, so in the frame of a change it is the outgoing
        // camera that is updated here.
        if (pActive && (pActive->GetBaseFlags() & uiMask) == uiMask && pActive->GetHeld() == 0) {
            pActive->UpdateWorldMatrix();
            pActive->OnTransformUpdated();
        }
        if (VnSgCameraNode* pRequested = pWindow->GetRequestedCamera()) {
            // The request is cleared after use; otherwise it would be applied again each frame and
            // undo a camera set directly.
            pWindow->SetActiveCamera(pRequested);
            pRequested->SetAspectFromBackBuffer();
            pWindow->ClearRequestedCamera();
        }
    }
}

void VnWindowManagerBase::RunTransformUpdates()
{
    // Nodes may queue more while they update; the count is read every time.
    for (uint32_t i = 0; i < m_aTransformUpdate.GetCount(); ++i) {
        VnNodeBase* pNode = m_aTransformUpdate[i];
        pNode->UpdateWorldMatrix();
        const uint32_t uiFlags = pNode->GetExtFlags();
        // The flags are read after the matrix update. Nodes with this bit set are kept for the
        // notification below and their flags are left as they are.
        if (uiFlags & 0x80u)
            m_aTransformNotify.Add(pNode);
        else
            pNode->SetExtFlags(((uiFlags >> 1) & 0x8000000u) | (uiFlags & 0xE7FFFFFFu));
    }
    // Emptied before the notifications, so a node queued by one of them stays in the list for the
    // next frame. Notifying in a second loop also means that each handler finds all the matrices
    // of this pass done.
    m_aTransformUpdate.SetSize(0);
    for (uint32_t i = 0; i < m_aTransformNotify.GetCount(); ++i) m_aTransformNotify[i]->OnTransformUpdated();
    m_aTransformNotify.SetSize(0);
}

void VnWindowManagerBase::RunLateUpdates()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->LateUpdateManagers();
    // The managers go first, then the queued nodes. The count is read on every turn, so a node
    // added by a late update still runs in this pass.
    for (uint32_t i = 0; i < m_aLateUpdate.GetCount(); ++i) m_aLateUpdate[i]->LateUpdate();
    m_aLateUpdate.SetSize(0);
}

void VnWindowManagerBase::RunWindows()
{
    // Stays set beyond this method; FrameStep clears it after the render job has been submitted.
    m_uiInWindowLoop = 1;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    m_aOrderSnapshot.SetSize(0);
    // The loop works on a copy of the order, so windows may be added or removed while it runs; a
    // change takes effect in the next frame.
    m_windowOrder.Snapshot(m_aOrderSnapshot);
    for (uint32_t i = 0; i < m_aOrderSnapshot.GetCount(); ++i) {
        VnSgWindowNode* pWindow = AsWindowNode(m_aOrderSnapshot[i].Get());
        if (!pWindow) continue;
        m_currentWindow = pWindow;
        // A disabled window, or a display that is not ready, skips update and drawing but not the
        // overlay test below.
        if ((pWindow->GetBaseFlags() & VN_BF_ENABLED) && IsDisplayReady()) {
            if (pCameras) pCameras->SetActiveCamera(pWindow->GetActiveCamera());
            VnSeams::SceneRender().ResetWindowLights();
            if (pWindow->GetBaseFlags() & VN_BF_ACTIVE_UPDATE) pWindow->Update();
            if (pWindow->GetFlags() & VN_WF_PLAYER_VIEW) {
                VnSeams::SceneRender().PreparePlayerView(pWindow);
                // Has to be called while the window's camera is the active one, because
                // ChooseListener reads it from there. With several player-view windows, the last
                // one run decides.
                if (!(pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS)) ChooseListener();
            }
            if (pWindow->GetBaseFlags() & VN_BF_ACTIVE_RENDER) pWindow->Render();
            if (pCameras) pCameras->SetActiveCamera(nullptr);
        }
        // The overlay belongs to one window, the selected one or else the default one, and is
        // drawn after that window's own rendering. The camera is set again because it was cleared
        // just above.
        VnSgWindowNode* pOverlayTarget = GetSelectedWindow() ? GetSelectedWindow() : GetDefaultWindow();
        if (pWindow == pOverlayTarget && !(pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS)) {
            if (pCameras) pCameras->SetActiveCamera(pWindow->GetActiveCamera());
            VnSeams::Overlay().Render();
        }
    }
    m_aOrderSnapshot.SetSize(0);
}

void VnWindowManagerBase::ChooseListener()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (!pCameras) return;
    // In debug mode the sound follows the debug camera instead of the window's.
    VnSgCameraNode* pListener =
        pCameras->IsDebugCameraMode() ? pCameras->GetDebugCamera() : pCameras->GetActiveCamera();
    VnSeams::AudioListener().SetListenerCamera(pListener);
}

void VnWindowManagerBase::SubmitRenderJob()
{
    if (!IsDisplayReady()) return;
    VnApplication* pApp = VnGetPlatformApplication();
    VnThreadManager* pThreads = pApp ? pApp->GetThreadManager() : nullptr;
    // With the job queue on, the GPU thread runs the job later. Without it the job runs here, on
    // the calling thread, and is finished before FrameStep goes on.
    if (pThreads && pThreads->IsJobQueueOn() && pThreads->GetGpuThread())
        pThreads->GetGpuThread()->AddJob(this, 0);
    else
        RunJob(nullptr);
}
