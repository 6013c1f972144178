// VnPrimManager (class id VPSM): the immediate-mode batcher. Callers reserve
// room for vertices and 16-bit indices in one of four vertex layouts (one to
// four uv sets), write straight into the mesh streams they are handed, and
// commit. Consecutive reservations with the same state share one command (one
// world matrix, one set of instance values, one render list) and one batch
// (one primitive kind and material); when the window's scene is finished each
// command becomes one render command of that window. Holders, commands and
// batches come from pools recycled three frames after use, so steady drawing
// allocates nothing but per-frame arena memory.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnPrimServices.h"
#include "render/core/VnRenderList.h"
#include "render/scene/mesh/VnResEntityBase.h"

class VnDefMaterialNode;
class VnDefRuntimeEntityNode;
class VnResEntity;

enum VnPrimType : uint32_t
{
    VN_PRIM_LINELIST = 1,
    VN_PRIM_LINESTRIP = 2,
    VN_PRIM_TRIANGLELIST = 3,
    VN_PRIM_TRIANGLESTRIP = 4,
};

// Capacity of one vertex holder, and the most one reservation may ask for.
inline constexpr uint32_t VN_PRIM_HOLDER_CAPACITY = 3000;
inline constexpr uint32_t VN_PRIM_MAX_RESERVE_INDICES = VN_PRIM_HOLDER_CAPACITY - 3;  // 2997
inline constexpr uint32_t VN_PRIM_MAX_RESERVE_VERTICES = VN_PRIM_HOLDER_CAPACITY - 1; // 2999
// A large holder (one uv set), for writers of many quads of one material:
// 2,048 quads, so that a material's particles need not break into a draw per
// 499 quads. Reservations up to 2,047 quads fit it.
inline constexpr uint32_t VN_PRIM_LARGE_HOLDER_VERTICES = 8192;
inline constexpr uint32_t VN_PRIM_LARGE_HOLDER_INDICES = 12288;
inline constexpr uint32_t VN_PRIM_MAX_LARGE_RESERVE_INDICES = VN_PRIM_LARGE_HOLDER_INDICES - 3;   // 12285
inline constexpr uint32_t VN_PRIM_MAX_LARGE_RESERVE_VERTICES = VN_PRIM_LARGE_HOLDER_VERTICES - 1; // 8191
// The uv of a white texel of the 2D material's texture.
inline constexpr float VN_PRIM_WHITE_U = 0.96875f;
inline constexpr float VN_PRIM_WHITE_V = 0.53125f;

// The values a command carries of a render node's instance data.
struct VnRenderInstanceData
{
    uint32_t m_uiWord0 = 0;
    uint32_t m_uiOptionWord = 0;
    uint32_t m_uiWord2 = 0;
    VnNodeBase* m_pMaterialOverride = nullptr;
    VnVector4 m_vColourAdd{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vColourMul{1.0f, 1.0f, 1.0f, 1.0f};
};

// A vertex holder: a run-time mesh of 3000 vertices and indices in one layout
// (a large one: 8192 vertices and 12288 indices, one uv set).
struct VnPrimDataPosCol
{
    VnPrimDataPosCol* m_pPoolNext = nullptr;
    uint32_t m_uiSpare = 0;
    uint16_t m_uiVerticesUsed = 0;
    uint16_t m_uiIndicesUsed = 0;
    uint16_t m_uiIndexCapacity = VN_PRIM_HOLDER_CAPACITY;
    uint16_t m_uiVertexCapacity = VN_PRIM_HOLDER_CAPACITY;
    VnTNodeRef<VnDefRuntimeEntityNode> m_pMesh;
    uint32_t m_bUploaded = 0;
    // The streams of the mesh, for writers.
    VnVector4* m_pPositions = nullptr;
    uint32_t* m_pColours = nullptr;
    float* m_apUvs[4] = {nullptr, nullptr, nullptr, nullptr};
    uint16_t* m_pIndices = nullptr;
    // Sections of the mesh handed to render commands in the current window.
    uint32_t m_uiSectionsUsed = 0;

    void Reset()
    {
        m_uiVerticesUsed = m_uiIndicesUsed = 0;
        m_bUploaded = 0;
        m_uiSectionsUsed = 0;
    }
    VnResEntity* GetResource() const;
};

struct VnPrimBatch
{
    VnPrimBatch* m_pPoolNext = nullptr;
    uint32_t m_uiSpare = 0;
    uint32_t m_uiKind = VN_PRIM_LINELIST;
    uint32_t m_uiFirstVertex = 0;
    uint32_t m_uiVertexEnd = 0;
    uint32_t m_uiFirstIndex = 0;
    uint32_t m_uiPrimitiveCount = 0;
    const int32_t* m_piScissor = nullptr;
    int32_t m_aiScissor[4] = {0, 0, 0, 0};
    VnNodeRef m_Material;
    VnPrimBatch* m_pNext = nullptr;

    void Reset()
    {
        m_uiSpare = 0;
        m_uiFirstVertex = 0;
        m_uiVertexEnd = 0;
        m_pNext = nullptr;
        m_Material = nullptr;
    }
};

struct VnPrimCommand
{
    VnPrimCommand* m_pPoolNext = nullptr;
    uint32_t m_uiSpare = 0;
    VnRenderInstanceData m_InstanceData;
    VnPrimCommand* m_pNext = nullptr;
    VnMatrix44 m_World = VnMatrix44::MakeIdentity();
    VnPrimDataPosCol* m_pHolder = nullptr;
    VnPrimBatch* m_pFirstBatch = nullptr;
    VnPrimBatch* m_pLastBatch = nullptr;
    // Bits 5 to 12: the render-list id (3, the default alpha list, to start with).
    uint32_t m_uiSectionFlags = 3u << 5;

    uint32_t GetListId() const { return (m_uiSectionFlags >> 5) & 0xFFu; }
    void SetListId(uint32_t uiList) { m_uiSectionFlags = (m_uiSectionFlags & ~(0xFFu << 5)) | ((uiList & 0xFFu) << 5); }
    void Reset()
    {
        m_pNext = nullptr;
        m_pHolder = nullptr;
        m_pFirstBatch = m_pLastBatch = nullptr;
        // List 3, the default alpha list.
        m_uiSectionFlags = (m_uiSectionFlags & ~(0x3Fu << 7)) | (3u << 5);
    }
};

struct VnPrimReservation
{
    VnDefRuntimeEntityNode* m_pMesh = nullptr;
    VnPrimBatch* m_pBatch = nullptr;
    VnPrimDataPosCol* m_pHolder = nullptr;
    uint16_t m_uiFirstIndex = 0;
    uint16_t m_uiFirstVertex = 0;
    uint32_t m_uiIndexCount = 0;
};

// One pool of a kind of item: a free list and three generation lists (this
// frame, last frame, two frames ago).
template <typename T>
struct VnPrimPool
{
    uint32_t m_uiCreated = 0;
    uint32_t m_uiInUse = 0;
    T* m_pFreeHead = nullptr;
    T* m_pFreeTail = nullptr;
    T* m_apGeneration[3] = {nullptr, nullptr, nullptr};
    T* m_pCurrent = nullptr;

    // Takes a free item, or one from pfnCreate (null when that fails).
    template <typename Create>
    T* Acquire(Create&& create)
    {
        T* p = m_pFreeHead;
        if (p) {
            m_pFreeHead = p->m_pPoolNext;
            if (!m_pFreeHead) m_pFreeTail = nullptr;
        } else {
            p = create();
            if (!p) return nullptr;
            ++m_uiCreated;
        }
        p->m_uiSpare = 0;
        p->m_pPoolNext = m_apGeneration[0];
        m_apGeneration[0] = p;
        ++m_uiInUse;
        m_pCurrent = p;
        return p;
    }
    // Items of two frames ago go back to the free list; the generations move on.
    void Recycle()
    {
        m_pCurrent = nullptr;
        T* p = m_apGeneration[2];
        while (p) {
            T* pNext = p->m_pPoolNext;
            p->Reset();
            p->m_pPoolNext = m_pFreeHead;
            if (!m_pFreeHead) m_pFreeTail = p;
            m_pFreeHead = p;
            --m_uiInUse;
            p = pNext;
        }
        m_apGeneration[2] = m_apGeneration[1];
        m_apGeneration[1] = m_apGeneration[0];
        m_apGeneration[0] = nullptr;
    }
    // Deletes every item of every list.
    void DestroyAll()
    {
        auto destroy = [](T* p) {
            while (p) {
                T* pNext = p->m_pPoolNext;
                delete p;
                p = pNext;
            }
        };
        destroy(m_pFreeHead);
        for (T*& p : m_apGeneration) {
            destroy(p);
            p = nullptr;
        }
        m_pFreeHead = m_pFreeTail = m_pCurrent = nullptr;
        m_uiCreated = m_uiInUse = 0;
    }
};

class VnPrimManager : public VnManagerBase, public VnPrimServices
{
    VN_DECLARE_TYPE(VnPrimManager)

public:
    VnPrimManager();
    ~VnPrimManager() override;

    static VnManagerBase* ms_pInstance;
    static VnPrimManager* GetInstance();

    // --- manager operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    // Submits the queued commands to the current window's lists.
    void Render() override;
    // Joins the frame-flip list and becomes the renderer's primitive seam.
    int Open() override;
    int Close() override;
    void OnFrameFlip() override;

    // --- primitive operations ---
    virtual void Nop() {}
    virtual VnMatrix44* GetTransform() { return &m_Transform; }
    virtual void SetInstanceData(const VnRenderInstanceData& data);
    virtual void SetTransform(const VnMatrix44& matrix);
    virtual void ResetTransform();
    virtual void ClearScissor();
    virtual void SetScissor(const int32_t* piRect);
    // Room for uiIndices indices and uiVertices vertices; 0 (logged, out
    // untouched) when the counts do not fit one holder, the list id names no
    // render list or no holder can be had.
    virtual int ReserveVertices(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                VnPrimReservation& out, uint32_t uiList);
    virtual int ReserveVertices2Uv(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                   VnPrimReservation& out, uint32_t uiList);
    virtual int ReserveVertices3Uv(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                   VnPrimReservation& out, uint32_t uiList);
    virtual int ReserveVertices4Uv(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                   VnPrimReservation& out, uint32_t uiList);
    // ReserveVertices in a large holder (one uv set): up to
    // VN_PRIM_MAX_LARGE_RESERVE_INDICES and _VERTICES.
    virtual int ReserveLargeVertices(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                     VnPrimReservation& out, uint32_t uiList);
    // iIndices -1: the reserved count. A primitive count of 0 abandons the reservation.
    virtual void Commit(const VnPrimReservation& r, uint32_t uiVertices, uint32_t uiPrimitives, int32_t iIndices);
    virtual void DrawScreenQuad(const uint32_t* puiColour, VnNodeBase* pMaterial, uint32_t uiList);
    virtual uint32_t* GetMaterialStates();
    virtual VnTNodeRef<VnDefMaterialNode> GetMaterial();
    virtual void SetTexture(VnDefNode* pTexture);
    virtual void SetLayerTexture(uint32_t uiLayer, VnDefNode* pTexture);
    virtual void ResetMaterial();
    virtual void DrawIndexedTextured(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                     const uint32_t* puiColours, const float* pfUvs, const uint16_t* puiIndices,
                                     uint32_t uiIndices, uint32_t uiVertices, uint32_t uiPrimitives, uint32_t uiList);
    virtual void DrawIndexedWithStates(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                       const uint32_t* puiColours, const uint16_t* puiIndices, uint32_t uiIndices,
                                       uint32_t uiVertices, uint32_t uiPrimitives, uint32_t uiList);
    virtual void DrawIndexedColoured(VnPrimType eType, const VnVector4* pPositions, const uint32_t* puiColours,
                                     const uint16_t* puiIndices, uint32_t uiIndices, uint32_t uiVertices,
                                     uint32_t uiPrimitives, uint32_t uiList);
    virtual void DrawIndexed2Uv(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                const uint32_t* puiColours, const float* pfUv0, const float* pfUv1,
                                const uint16_t* puiIndices, uint32_t uiIndices, uint32_t uiVertices,
                                uint32_t uiPrimitives, uint32_t uiList);
    virtual void BreakBatch();

    // --- the window render's calls ---
    void BeginFrame() override;
    void Flush() override;

    // --- fields read by tests and the debug manager ---
    VnPrimCommand* GetFirstCommand() const { return m_pFirstCommand; }
    VnPrimPool<VnPrimDataPosCol>& GetHolderPool(uint32_t uiUvSets) { return m_aHolderPools[(uiUvSets - 1) & 3]; }
    VnPrimPool<VnPrimDataPosCol>& GetLargeHolderPool() { return m_aHolderPools[kLargePool]; }
    VnPrimPool<VnPrimCommand>& GetCommandPool() { return m_CommandPool; }
    VnPrimPool<VnPrimBatch>& GetBatchPool() { return m_BatchPool; }
    VnDefMaterialNode* GetRosTex2D() const { return m_pRosTex2D.Get(); }
    VnDefMaterialNode* GetDebug3D() const { return m_pDebug3D.Get(); }
    // Render commands handed to windows, and reservations refused, since start.
    uint64_t m_uiSubmitted = 0;
    uint64_t m_uiRefused = 0;
    // Commands not drawn because the device could not build their holder's buffers.
    uint64_t m_uiUnbuilt = 0;
    // Frame flips since start: per-frame items are valid while it stays the same.
    uint64_t m_uiFlips = 0;

private:
    int Reserve(uint32_t uiUvSets, VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                VnPrimReservation& out, uint32_t uiList, bool bLarge = false);
    VnPrimDataPosCol* CreateHolder(uint32_t uiUvSets, uint32_t uiIndexCapacity, uint32_t uiVertexCapacity);
    void Attach(VnPrimCommand* pCommand, VnPrimDataPosCol* pHolder);
    void ForgetCurrent();
    void LookUpMaterials();
    void Refuse(const char* pcWhat);
    void CopyIndexed(const VnPrimReservation& r, const VnVector4* pPositions, const uint32_t* puiColours,
                     const uint16_t* puiIndices, uint32_t uiIndices, uint32_t uiVertices);

    VnTNodeRef<VnDefMaterialNode> m_pRosTex2D;
    VnTNodeRef<VnDefMaterialNode> m_pDebug3D;
    uint32_t m_uiBatchCapacity = VN_PRIM_HOLDER_CAPACITY;
    // One pool per count of uv sets, then the large holders'.
    static constexpr uint32_t kLargePool = 4;
    VnPrimPool<VnPrimDataPosCol> m_aHolderPools[5];
    VnPrimPool<VnPrimCommand> m_CommandPool;
    VnPrimPool<VnPrimBatch> m_BatchPool;
    VnPrimCommand* m_pFirstCommand = nullptr;
    VnPrimCommand* m_pLastCommand = nullptr;
    VnTNodeRef<VnDefMaterialNode> m_pMaterial;
    VnMatrix44 m_Transform = VnMatrix44::MakeIdentity();
    const int32_t* m_pScissor = nullptr;
    int32_t m_aiScissor[4] = {0, 0, 0, 0};
    VnRenderInstanceData m_InstanceData;
    // Own-material words while no material node exists (tests without a material manager).
    uint32_t m_auiFallbackStates[2];
    VnLogOnce m_RefusalLog;
};
