/*
 * Collects small primitives drawn one call at a time into shared dynamic meshes and submits them
 * to the current window's render lists. A draw call reserves room in a vertex holder, writes
 * positions, colours, UVs and indices straight into its streams, then commits what it wrote. The
 * reservation also picks or starts a command, which fixes the holder, transform, instance data and
 * render list, and inside it a batch, which fixes the primitive kind, material and scissor. The
 * state setters drop the current command, so a change touches later primitives but not queued
 * ones. Render uploads each holder, gives each drawn command a mesh section and empties the queue;
 * the pools are recycled at the frame flip.
 */
#include "render/debugdraw/VnPrimManager.h"

#include <algorithm>
#include <cstring>

#include "core/containers/VnListAppend.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/mesh/VnResEntity.h"

VnManagerBase* VnPrimManager::ms_pInstance = nullptr;

namespace
{
// Indexed by the number of UV sets less one, so a holder with 3 sets takes entry 2, "Prim System
// Entity 3uv".
const char* const s_apcHolderNames[4] = {"Prim System Entity", "Prim System Entity 2uv", "Prim System Entity 3uv",
                                         "Prim System Entity 4uv"};

// Turns a batch's primitive type into the kind a mesh batch stores. The default serves the line
// list; Reserve turns away types outside the enum's range before a batch can carry them.
uint32_t PrimitiveKindOf(uint32_t uiType)
{
    switch (uiType) {
    case VN_PRIM_LINESTRIP:
        return VN_PRIM_LINE_STRIP;
    case VN_PRIM_TRIANGLELIST:
        return VN_PRIM_TRIANGLES;
    case VN_PRIM_TRIANGLESTRIP:
        return VN_PRIM_TRIANGLE_STRIP;
    default:
        return VN_PRIM_LINES;
    }
}

// Strips cannot be joined by appending indices: the last vertices of one would connect to the
// first of the next. Reserve therefore begins a new batch after a strip.
bool IsStrip(uint32_t uiType) { return uiType == VN_PRIM_LINESTRIP || uiType == VN_PRIM_TRIANGLESTRIP; }

VnMaterialManagerBase* PmMaterials() { return VnMaterialManagerBase::GetInstance(); }

// Words of the material's state that the binder reads, or null.
const VnDefMaterialNode* AsMaterial(const VnNodeBase* p) { return VnDefMaterialNode::FromNode(p); }
} // namespace

// Null when the holder has no mesh; Render then skips the command.
VnResEntity* VnPrimDataPosCol::GetResource() const { return m_pMesh ? m_pMesh->GetMesh() : nullptr; }

// The fallback words stand in for the shared material until OnInit makes one, so GetMaterialStates
// has valid defaults from the start.
VnPrimManager::VnPrimManager()
{
    m_auiFallbackStates[0] = VN_MATERIAL_STATE0_DEFAULT;
    m_auiFallbackStates[1] = VN_MATERIAL_STATE1_DEFAULT;
}

// The slot is cleared only if it still points here, so destroying an older manager does not unhook
// a newer one.
VnPrimManager::~VnPrimManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
    VnSeams::RemovePrims(this);
    for (auto& pool : m_aHolderPools) pool.DestroyAll();
    m_CommandPool.DestroyAll();
    m_BatchPool.DestroyAll();
}

// Only the type record's create function sets the slot, with a VnPrimManager;
// every debug line asks for it, so no run-time type check.
VnPrimManager* VnPrimManager::GetInstance() { return static_cast<VnPrimManager*>(ms_pInstance); }

void VnPrimManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Gfx");
}

// Fills only the references that are still empty, so a repeated call keeps what was found and
// tries again for what was not.
void VnPrimManager::LookUpMaterials()
{
    VnMaterialManagerBase* pMaterials = PmMaterials();
    if (!pMaterials) return;
    if (!m_pRosTex2D) m_pRosTex2D = pMaterials->FindMaterial("Vn_Material_VnROS_Tex2D");
    if (!m_pDebug3D) m_pDebug3D = pMaterials->FindMaterial("Vn_Material_Debug_3D");
}

// Succeeds even without a material manager: m_pMaterial then stays null, and the state calls work
// on the fallback words instead.
int VnPrimManager::OnInit()
{
    LookUpMaterials();
    if (!m_pMaterial) {
        if (VnMaterialManagerBase* pMaterials = PmMaterials()) pMaterials->CreateMaterial(m_pMaterial);
    }
    ResetMaterial();
    return 1;
}

// The queue is emptied before the pools go, because its commands belong to m_CommandPool and point
// at holders and batches in the other pools.
void VnPrimManager::Cleanup()
{
    m_pRosTex2D = nullptr;
    m_pDebug3D = nullptr;
    m_pMaterial = nullptr;
    m_pFirstCommand = m_pLastCommand = nullptr;
    for (auto& pool : m_aHolderPools) pool.DestroyAll();
    m_CommandPool.DestroyAll();
    m_BatchPool.DestroyAll();
    VnManagerBase::Cleanup();
}

// Registers for frame flips, which drive the recycling in OnFrameFlip, and starts with an identity
// transform and no scissor before the manager is offered through VnSeams.
int VnPrimManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddFrameFlipManager(this);
    m_Transform = VnMatrix44::MakeIdentity();
    m_pScissor = nullptr;
    VnSeams::SetPrims(this);
    return 1;
}

int VnPrimManager::Close()
{
    VnSeams::RemovePrims(this);
    return VnManagerBase::Close();
}

// Recycling waits for the flip instead of following Render, since the submitted render commands
// still point at the holders' sections and at instance data inside the pooled commands. A
// reservation must not be kept across this call.
void VnPrimManager::OnFrameFlip()
{
    ++m_uiFlips;
    for (auto& pool : m_aHolderPools) pool.Recycle();
    m_CommandPool.Recycle();
    m_BatchPool.Recycle();
}

// Takes effect from the next reservation. Commands already queued keep the values that Attach
// copied into them.
void VnPrimManager::SetInstanceData(const VnRenderInstanceData& data)
{
    m_InstanceData.m_uiWord0 = data.m_uiWord0;
    m_InstanceData.m_uiOptionWord = data.m_uiOptionWord;
    m_InstanceData.m_pMaterialOverride = data.m_pMaterialOverride;
    m_InstanceData.m_vColourAdd = data.m_vColourAdd;
    m_InstanceData.m_vColourMul = data.m_vColourMul;
    BreakBatch();
}

void VnPrimManager::SetTransform(const VnMatrix44& matrix)
{
    m_Transform = matrix;
    BreakBatch();
}

void VnPrimManager::ResetTransform()
{
    m_Transform = VnMatrix44::MakeIdentity();
    BreakBatch();
}

void VnPrimManager::ClearScissor()
{
    m_pScissor = nullptr;
    BreakBatch();
}

// Null removes the scissor. With none set, a null call leaves the current command running, so
// redundant calls do not split the drawing. A non-null pointer must lead to a whole rectangle, as
// sizeof(m_aiScissor) bytes are read from it.
void VnPrimManager::SetScissor(const int32_t* piRect)
{
    if (piRect) {
        // Kept by value: the caller's rectangle may not outlive the frame.
        std::memcpy(m_aiScissor, piRect, sizeof(m_aiScissor));
        m_pScissor = m_aiScissor;
        BreakBatch();
    } else if (m_pScissor) {
        BreakBatch();
        m_pScissor = nullptr;
    }
}

// Drops the current command but keeps the current holders: the next primitives go on filling the
// same vertices under a new command, which picks up the changed state. A new command has no batch
// yet, so the scissor is picked up as well.
void VnPrimManager::BreakBatch() { m_CommandPool.m_pCurrent = nullptr; }

// Drops the holders too, so the next reservation must acquire another one instead of appending to
// one already in use.
void VnPrimManager::ForgetCurrent()
{
    for (auto& pool : m_aHolderPools) pool.m_pCurrent = nullptr;
    m_CommandPool.m_pCurrent = nullptr;
    m_BatchPool.m_pCurrent = nullptr;
}

// Commands queued but not yet rendered are discarded here, so this must not come between drawing
// and Render.
void VnPrimManager::BeginFrame()
{
    m_pFirstCommand = m_pLastCommand = nullptr;
    ForgetCurrent();
}

// Draws what is queued now, in the middle of a frame. The holders must be forgotten because Render
// uploads a holder once and marks it; vertices added to it afterwards would never reach the device
// buffer.
void VnPrimManager::Flush()
{
    ForgetCurrent();
    Render();
}

void VnPrimManager::Refuse(const char* pcWhat)
{
    ++m_uiRefused;
    // Once per run: a caller that overruns does so every frame.
    m_RefusalLog.Log(1, "VnPrimManager: %s; the primitives are not drawn", pcWhat);
}

// Makes a mesh with writable streams and caches their addresses. The holder keeps a reference to
// the mesh, and the streams must not be reallocated while the cached pointers are in use.
// Capacities are stored in 16 bits, so they must not exceed 65535. Returns null when there is no
// mesh resource or a stream cannot be allocated.
VnPrimDataPosCol* VnPrimManager::CreateHolder(uint32_t uiUvSets, uint32_t uiIndexCapacity, uint32_t uiVertexCapacity)
{
    VnTNodeRef<VnDefRuntimeEntityNode> mesh;
    if (VnEntityManager* pEntities = VnEntityManager::GetInstance()) mesh = pEntities->CreateGeneratedMesh(0, 1);
    if (!mesh) {
        // Without an entity manager, or when it makes no mesh, a bare mesh with a dynamic resource
        // takes its place, so primitives can still be recorded.
        mesh = new VnDefRuntimeEntityNode();
        VnTNodeRef<VnResEntity> resource(new VnResEntity());
        resource->m_uiMeshFlags |= VN_MESH_DYNAMIC;
        mesh->SetResource(resource);
    }
    VnResEntity* pResource = mesh->GetMesh();
    if (!pResource) return nullptr;
    mesh->SetName("VnPrimDataPosCol");
    // The counts come before the Allocate calls, which are told only how many streams to make and
    // not how long they are.
    mesh->SetIndexCount(uiIndexCapacity);
    mesh->SetVertexCount(uiVertexCapacity);
    // Checked before the holder is created, so on failure the local mesh reference is all there is
    // to release.
    if (!mesh->AllocatePositionStreams(1) || !mesh->AllocateColourStreams(1) || !mesh->AllocateIndexStreams(1) ||
        !mesh->AllocateUvStreams(uiUvSets))
        return nullptr;
    auto* pHolder = new VnPrimDataPosCol();
    pHolder->m_uiIndexCapacity = static_cast<uint16_t>(uiIndexCapacity);
    pHolder->m_uiVertexCapacity = static_cast<uint16_t>(uiVertexCapacity);
    pHolder->m_pPositions = reinterpret_cast<VnVector4*>(pResource->GetStreamData(VN_STREAM_POSITION, 0));
    pHolder->m_pColours = reinterpret_cast<uint32_t*>(pResource->GetStreamData(VN_STREAM_COLOUR, 0));
    pHolder->m_pIndices = reinterpret_cast<uint16_t*>(pResource->GetStreamData(VN_STREAM_INDEX, 0));
    for (uint32_t k = 0; k < uiUvSets; ++k)
        pHolder->m_apUvs[k] = reinterpret_cast<float*>(pResource->GetStreamData(VN_STREAM_UV, k));
    // Indices start at 0, so the mesh checks pass before anything is written.
    std::memset(pHolder->m_pIndices, 0, uiIndexCapacity * sizeof(uint16_t));
    std::memset(pHolder->m_pPositions, 0, uiVertexCapacity * sizeof(VnVector4));
    std::memset(pHolder->m_pColours, 0, uiVertexCapacity * sizeof(uint32_t));
    // Without a device the buffers are not made; the streams still take writes.
    mesh->OnInit();
    mesh->SetName(s_apcHolderNames[(uiUvSets - 1) & 3]);
    pHolder->m_pMesh = mesh;
    return pHolder;
}

// Takes a snapshot of the current transform and instance data and queues the command at the tail,
// which keeps drawing in call order. Call it once per command; a second append would corrupt the
// list.
void VnPrimManager::Attach(VnPrimCommand* pCommand, VnPrimDataPosCol* pHolder)
{
    pCommand->m_pHolder = pHolder;
    pCommand->m_World = m_Transform;
    pCommand->m_InstanceData.m_uiWord0 = m_InstanceData.m_uiWord0;
    pCommand->m_InstanceData.m_uiOptionWord = m_InstanceData.m_uiOptionWord;
    pCommand->m_InstanceData.m_pMaterialOverride = m_InstanceData.m_pMaterialOverride;
    pCommand->m_InstanceData.m_vColourAdd = m_InstanceData.m_vColourAdd;
    pCommand->m_InstanceData.m_vColourMul = m_InstanceData.m_vColourMul;
    VnListAppend(m_pFirstCommand, m_pLastCommand, pCommand);
}

// Finds room in a holder and settles which command and batch the primitives join. The used counts
// do not move until Commit, so a second reservation made before the first is committed can be
// given the same range. uiUvSets must be 1 to 4, as it selects the pool. Returns 0, with nothing
// to write to, when the request is refused.
int VnPrimManager::Reserve(uint32_t uiUvSets, VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices,
                           uint32_t uiVertices, VnPrimReservation& out, uint32_t uiList, bool bLarge)
{
    // A reservation must fit an empty holder, and its list must exist.
    const uint32_t uiMaxIndices = bLarge ? VN_PRIM_MAX_LARGE_RESERVE_INDICES : VN_PRIM_MAX_RESERVE_INDICES;
    const uint32_t uiMaxVertices = bLarge ? VN_PRIM_MAX_LARGE_RESERVE_VERTICES : VN_PRIM_MAX_RESERVE_VERTICES;
    if (uiIndices > uiMaxIndices || uiVertices > uiMaxVertices) {
        Refuse("a reservation is larger than a vertex holder");
        return 0;
    }
    if (uiList >= VN_RENDER_LIST_COUNT) {
        Refuse("a reservation names no render list");
        return 0;
    }
    if (eType < VN_PRIM_LINELIST || eType > VN_PRIM_TRIANGLESTRIP) {
        Refuse("a reservation names no primitive kind");
        return 0;
    }
    // Each UV set count has its own pool, and large reservations have a separate one. The current
    // command is shared by all of them, so changing pools also changes the holder and forces a new
    // command below.
    VnPrimPool<VnPrimDataPosCol>& holders = m_aHolderPools[bLarge ? kLargePool : uiUvSets - 1];
    auto createHolder = [this, uiUvSets, bLarge] {
        return bLarge ? CreateHolder(uiUvSets, VN_PRIM_LARGE_HOLDER_INDICES, VN_PRIM_LARGE_HOLDER_VERTICES)
                      : CreateHolder(uiUvSets, m_uiBatchCapacity, m_uiBatchCapacity);
    };
    VnPrimCommand* pCommand = m_CommandPool.m_pCurrent;
    if (!pCommand) pCommand = m_CommandPool.Acquire([] { return new VnPrimCommand(); });
    VnPrimDataPosCol* pHolder = holders.m_pCurrent;
    if (!pHolder) pHolder = holders.Acquire(createHolder);
    if (!pCommand || !pHolder) {
        Refuse("no vertex holder could be made");
        return 0;
    }

    // Keeps two indices and more in reserve. With an index capacity of 100 and 90 used, 7 more fit
    // (90 + 7 + 2 = 99) but 8 do not (100). Vertices have no such margin, yet exactly filling the
    // holder also counts as full: 95 used plus 5 goes to a new one.
    const bool bFull = pHolder->m_uiIndicesUsed + uiIndices + 2 >= pHolder->m_uiIndexCapacity ||
                       pHolder->m_uiVerticesUsed + uiVertices >= pHolder->m_uiVertexCapacity;
    // With one UV set a new material needs a new command, so all batches of such a command share
    // one material. With more sets it needs only a new batch, decided further down.
    const bool bMaterialFits =
        uiUvSets != 1 || !pCommand->m_pLastBatch || pCommand->m_pLastBatch->m_Material.Get() == pMaterial;
    // The order of the cases matters. A full holder always starts a new command, since a command
    // draws from one holder; next an empty command is put to use; then a different list, holder or
    // material starts a new one. Only when all of them match is the command continued.
    bool bStart = false;
    if (bFull) {
        pHolder = holders.Acquire(createHolder);
        if (!pHolder) {
            Refuse("no vertex holder could be made");
            return 0;
        }
        bStart = true;
    } else if (!pCommand->m_pHolder && bMaterialFits) {
        // A command that holds nothing yet takes the list instead of being abandoned.
        pCommand->SetListId(uiList);
        Attach(pCommand, pHolder);
    } else if (pCommand->GetListId() != uiList) {
        bStart = true;
    } else if (pCommand->m_pHolder == pHolder && bMaterialFits) {
        // continued as it is
    } else {
        bStart = true;
    }
    if (bStart) {
        pCommand = m_CommandPool.Acquire([] { return new VnPrimCommand(); });
        if (!pCommand) {
            Refuse("no command could be made");
            return 0;
        }
        pCommand->SetListId(uiList);
        Attach(pCommand, pHolder);
    }

    VnPrimBatch* pBatch = pCommand->m_pLastBatch;
    // A batch is extended only for the same list kind, such as triangles after triangles. Its
    // indices stay contiguous because a change of holder has already brought a new command with no
    // batch. The scissor needs no test here, as changing it drops the command.
    const bool bNewBatch = !pBatch || pBatch->m_uiKind != static_cast<uint32_t>(eType) || IsStrip(pBatch->m_uiKind) ||
                           (uiUvSets != 1 && pBatch->m_Material.Get() != pMaterial);
    if (bNewBatch) {
        pBatch = m_BatchPool.Acquire([] { return new VnPrimBatch(); });
        if (!pBatch) {
            Refuse("no batch could be made");
            return 0;
        }
        pBatch->m_uiKind = eType;
        pBatch->m_uiFirstVertex = pHolder->m_uiVerticesUsed;
        pBatch->m_uiFirstIndex = pHolder->m_uiIndicesUsed;
        // A zero end and a zero count mark a batch that has been reserved but not committed;
        // Render passes over it.
        pBatch->m_uiVertexEnd = 0;
        pBatch->m_uiPrimitiveCount = 0;
        pBatch->m_piScissor = nullptr;
        // The batch takes its own copy, because m_aiScissor may be overwritten by a later
        // SetScissor before Render reads it.
        if (m_pScissor) {
            std::memcpy(pBatch->m_aiScissor, m_pScissor, sizeof(pBatch->m_aiScissor));
            pBatch->m_piScissor = pBatch->m_aiScissor;
        }
        pBatch->m_Material = pMaterial;
        pBatch->m_pNext = nullptr;
        if (!pCommand->m_pFirstBatch)
            pCommand->m_pFirstBatch = pBatch;
        else
            pCommand->m_pLastBatch->m_pNext = pBatch;
        pCommand->m_pLastBatch = pBatch;
    }

    out.m_pMesh = pHolder->m_pMesh.Get();
    out.m_pBatch = pBatch;
    out.m_pHolder = pHolder;
    // These are absolute positions in the holder. Indices written by the caller must have
    // m_uiFirstVertex added to them, as the batch is drawn with a base vertex of 0.
    out.m_uiFirstIndex = pHolder->m_uiIndicesUsed;
    out.m_uiFirstVertex = pHolder->m_uiVerticesUsed;
    out.m_uiIndexCount = uiIndices;
    return 1;
}

int VnPrimManager::ReserveVertices(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                   VnPrimReservation& out, uint32_t uiList)
{
    return Reserve(1, pMaterial, eType, uiIndices, uiVertices, out, uiList);
}

// Same as ReserveVertices with one UV set, but with higher limits and holders from the large pool,
// so a big request does not depend on m_uiBatchCapacity.
int VnPrimManager::ReserveLargeVertices(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices,
                                        uint32_t uiVertices, VnPrimReservation& out, uint32_t uiList)
{
    return Reserve(1, pMaterial, eType, uiIndices, uiVertices, out, uiList, true);
}

// The caller fills both m_apUvs[0] and m_apUvs[1]. Unlike the single-set call, a change of
// material here opens a new batch within the same command.
int VnPrimManager::ReserveVertices2Uv(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                      VnPrimReservation& out, uint32_t uiList)
{
    return Reserve(2, pMaterial, eType, uiIndices, uiVertices, out, uiList);
}

int VnPrimManager::ReserveVertices3Uv(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                      VnPrimReservation& out, uint32_t uiList)
{
    return Reserve(3, pMaterial, eType, uiIndices, uiVertices, out, uiList);
}

int VnPrimManager::ReserveVertices4Uv(VnNodeBase* pMaterial, VnPrimType eType, uint32_t uiIndices, uint32_t uiVertices,
                                      VnPrimReservation& out, uint32_t uiList)
{
    return Reserve(4, pMaterial, eType, uiIndices, uiVertices, out, uiList);
}

// Makes reserved data part of the batch and moves the holder's used counts past it. A negative
// iIndices means all the reserved indices were written; a smaller count gives the rest back. With
// 10 vertices and 12 indices used, a quad of 4 vertices and 6 indices moves them to 14 and 18 and
// adds 2 triangles. Zero primitives commits nothing, and the range is handed out again.
void VnPrimManager::Commit(const VnPrimReservation& r, uint32_t uiVertices, uint32_t uiPrimitives, int32_t iIndices)
{
    if (uiPrimitives == 0 || !r.m_pHolder || !r.m_pBatch) return;
    VnPrimDataPosCol* pHolder = r.m_pHolder;
    const uint32_t uiIndices = iIndices < 0 ? r.m_uiIndexCount : static_cast<uint32_t>(iIndices);
    // Never past what the holder holds, whatever the caller says it wrote.
    const uint32_t uiVertexEnd =
        std::min<uint32_t>(pHolder->m_uiVerticesUsed + uiVertices, pHolder->m_uiVertexCapacity);
    const uint32_t uiIndexEnd = std::min<uint32_t>(pHolder->m_uiIndicesUsed + uiIndices, pHolder->m_uiIndexCapacity);
    // The end is an absolute position, one past the last vertex, so it is replaced, while the
    // primitive count adds up over the commits that share the batch.
    r.m_pBatch->m_uiVertexEnd = uiVertexEnd;
    r.m_pBatch->m_uiPrimitiveCount += uiPrimitives;
    pHolder->m_uiVerticesUsed = static_cast<uint16_t>(uiVertexEnd);
    pHolder->m_uiIndicesUsed = static_cast<uint16_t>(uiIndexEnd);
}

// Turns the queued commands into window render commands in three steps: size the sections, upload
// the holders, then fill and append. Without a current window the queue is dropped, so it cannot
// pile up or show late.
void VnPrimManager::Render()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (!pWindow) {
        m_pFirstCommand = m_pLastCommand = nullptr;
        return;
    }
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    // With no active camera the command's world matrix alone takes positions to clip space.
    const VnMatrix44 viewProjection = pCamera ? pCamera->GetViewProjection() : VnMatrix44::MakeIdentity();
    VnRenderArena& rArena = pWindows->GetArena(VnApplicationBase::GetUpdateIndex());

    // Every command draws one section of its holder's mesh: the sections are
    // sized first, so the addresses handed out below stay put.
    for (VnPrimCommand* p = m_pFirstCommand; p; p = p->m_pNext) p->m_pHolder->m_uiSectionsUsed = 0;
    // Counts the commands on each holder, for example 3. In the next loop the holder's first
    // command grows the vector to 3 and sets the count back to 0; the other two then see 0 and
    // change nothing. The draw loop uses the count again as a running index.
    for (VnPrimCommand* p = m_pFirstCommand; p; p = p->m_pNext) ++p->m_pHolder->m_uiSectionsUsed;
    for (VnPrimCommand* p = m_pFirstCommand; p; p = p->m_pNext) {
        VnResEntity* pResource = p->m_pHolder->GetResource();
        if (pResource && pResource->m_Sections.size() < p->m_pHolder->m_uiSectionsUsed)
            pResource->m_Sections.resize(p->m_pHolder->m_uiSectionsUsed);
        p->m_pHolder->m_uiSectionsUsed = 0;
    }

    // Register 3 carries the window's ambient scalar in w (1.0 unless the window changes it).
    const float afPixel[4] = {1.0f, 1.0f, 1.0f, pWindow->GetAmbientScalar()};
    for (VnPrimCommand* p = m_pFirstCommand; p; p = p->m_pNext) {
        VnPrimDataPosCol* pHolder = p->m_pHolder;
        VnResEntity* pResource = pHolder->GetResource();
        if (!pResource || !p->m_pFirstBatch) continue;

        // One frame record per command (a shared one would give every command
        // the last command's world matrix).
        auto* pState = static_cast<VnMeshMaterialState*>(rArena.Alloc(sizeof(VnMeshMaterialState)));
        auto* pEntries = static_cast<VnMeshFrameEntry*>(rArena.Alloc(2 * sizeof(VnMeshFrameEntry)));
        // When the arena is exhausted the remaining commands are given up, and the queue is still
        // emptied at the end.
        if (!pState || !pEntries) break;

        // A holder whose buffers the device could not make or fill is not drawn (it would draw from buffers
        // that are not there, or from last frame's vertices); the next frame tries again.
        if (!pHolder->m_bUploaded) {
            // Uploads everything written to the holder so far, not just this command's part, so
            // later commands on the same holder find it ready.
            if (!pHolder->m_pMesh->BuildVertexBuffer(0, pHolder->m_uiVerticesUsed, 0, pHolder->m_uiIndicesUsed)) {
                ++m_uiUnbuilt;
                continue;
            }
            pHolder->m_bUploaded = 1;
        }

        VnMeshSection& rSection = pResource->m_Sections[pHolder->m_uiSectionsUsed++];
        rSection.m_uiListWord = p->m_uiSectionFlags;
        rSection.m_Batches.clear();
        for (VnPrimBatch* b = p->m_pFirstBatch; b; b = b->m_pNext) {
            // Besides skipping empty batches, this keeps m_uiVertexEnd - 1 below from wrapping
            // around when the end is 0.
            if (b->m_uiPrimitiveCount == 0 || b->m_uiVertexEnd <= b->m_uiFirstVertex) continue;
            VnMeshBatch batch;
            batch.m_uiPrimitiveKind = static_cast<uint16_t>(PrimitiveKindOf(b->m_uiKind));
            // The indices already count from the start of the holder. A quad in vertices 10 to 13
            // has a first vertex of 10 and an end of 14, which gives a minimum index of 10 and a
            // maximum of 13.
            batch.m_uiBaseVertex = 0;
            batch.m_uiMinIndex = static_cast<uint16_t>(b->m_uiFirstVertex);
            batch.m_uiMaxIndex = static_cast<uint16_t>(b->m_uiVertexEnd - 1);
            batch.m_uiStartIndex = static_cast<uint16_t>(b->m_uiFirstIndex);
            batch.m_uiPrimitiveCount = static_cast<uint16_t>(b->m_uiPrimitiveCount);
            if (b->m_piScissor) {
                batch.m_bScissor = true;
                std::memcpy(batch.m_aiScissor, b->m_piScissor, sizeof(batch.m_aiScissor));
            }
            batch.m_Material = b->m_Material.Get();
            rSection.m_Batches.push_back(std::move(batch));
        }

        // World comes first in the product, so a position passes through the command's transform
        // before the camera's.
        const VnMatrix44 localToClip = p->m_World * viewProjection;
        VnShaderConstantChain vertex;
        vertex.Append(VnEntityRegisters::LocalToClip, 4, &localToClip.vRowX.x);
        vertex.Append(VnEntityRegisters::World, 4, &p->m_World.vRowX.x);
        VnShaderConstantChain pixel;
        pixel.Append(VnEntityRegisters::PsAmbient, 1, afPixel);
        pEntries[0] = VnMeshFrameEntry{pixel.m_pHead, vertex.m_pHead, nullptr};
        pEntries[1] = pEntries[0];
        pState->m_pEntries = pEntries;
        pState->m_pPixel = nullptr;
        pState->m_pVertex = nullptr;

        VnRenderCommand command{};
        const VnEntityCommandView view{command};
        command.m_pBinding = pState;
        command.m_pBatch = &rSection;
        command.m_pMesh = pResource;
        VnShaderConstantChain own;
        own.Append(VnEntityRegisters::LocalToClip, 4, &localToClip.vRowX.x);
        view.SetVertexHead(own.m_pHead);
        view.SetMaterialOverride(p->m_InstanceData.m_pMaterialOverride);
        // These pointers lead into the pooled command, which therefore has to stay untouched until
        // the window has drawn its lists.
        view.SetColours(&p->m_InstanceData.m_vColourAdd.x, &p->m_InstanceData.m_vColourMul.x);

        // The first batch's material decides on the extra lists for the whole command. They come
        // in addition to the command's own list, so a bloom material is appended twice. Without a
        // material node only the own list is used.
        if (const VnDefMaterialNode* pMaterial = AsMaterial(p->m_pFirstBatch->m_Material.Get())) {
            if (pMaterial->m_uiState1 & VN_MS1_ACCUMULATE) pWindow->AppendRenderCommand(VN_RL_ACCUMULATE, command);
            if (pMaterial->m_uiState1 & VN_MS1_BLOOM) pWindow->AppendRenderCommand(VN_RL_BLOOM, command);
            if (pMaterial->m_uiState1 & VN_MS1_GLOW) pWindow->AppendRenderCommand(VN_RL_GLOW, command);
        }
        // m_uiSubmitted counts successful appends to the command's own list, not those to the
        // extra lists.
        if (pWindow->AppendRenderCommand(static_cast<int32_t>(p->GetListId()), command)) ++m_uiSubmitted;
    }
    m_pFirstCommand = m_pLastCommand = nullptr;
}

// Covers the whole target with two triangles. A null colour means opaque white. Without a material
// the m_pRosTex2D material is used and all four corners take the same UV, so the texture does not
// vary across the quad.
void VnPrimManager::DrawScreenQuad(const uint32_t* puiColour, VnNodeBase* pMaterial, uint32_t uiList)
{
    VnPrimReservation r;
    if (!ReserveVertices(pMaterial ? pMaterial : m_pRosTex2D.Get(), VN_PRIM_TRIANGLELIST, 6, 4, r, uiList)) return;
    // The window's whole screen in the units 2D primitives draw in: the virtual
    // 1000 x 1000 on the back buffer, the target's pixels in a render texture.
    float fW = 0.0f, fH = 0.0f;
    // Without a window manager both sizes stay 0 and the quad covers nothing, though it is still
    // committed.
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance()) {
        uint32_t uiWidth = 0, uiHeight = 0;
        pWindows->GetRenderTargetSize(uiWidth, uiHeight);
        const bool bTexture = pWindows->GetCurrentRenderTarget() != nullptr;
        fW = bTexture ? static_cast<float>(uiWidth) : pWindows->GetVirtualWidth();
        fH = bTexture ? static_cast<float>(uiHeight) : pWindows->GetVirtualHeight();
    }
    VnPrimDataPosCol* h = r.m_pHolder;
    const uint32_t v = r.m_uiFirstVertex;
    const VnVector4 aCorners[4] = {{0, 0, 0, 0}, {fW, 0, 0, 0}, {fW, fH, 0, 0}, {0, fH, 0, 0}};
    const float afUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint32_t uiColour = puiColour ? *puiColour : 0xFFFFFFFFu;
    for (uint32_t i = 0; i < 4; ++i) {
        h->m_pPositions[v + i] = aCorners[i];
        h->m_pColours[v + i] = uiColour;
        h->m_apUvs[0][2 * (v + i)] = pMaterial ? afUv[2 * i] : VN_PRIM_WHITE_U;
        h->m_apUvs[0][2 * (v + i) + 1] = pMaterial ? afUv[2 * i + 1] : VN_PRIM_WHITE_V;
    }
    static const uint16_t s_auiQuad[6] = {0, 1, 2, 2, 3, 0};
    // Offsets the pattern by the first vertex: with v = 10 the indices are 10, 11, 12 and 12, 13,
    // 10.
    for (uint32_t i = 0; i < 6; ++i) h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + s_auiQuad[i]);
    Commit(r, 4, 2, -1);
}

// Callers index the result as two words, so m_uiState1 has to follow m_uiState0 directly in the
// material. Writes through the pointer change the shared state for later DrawIndexedColoured
// calls.
uint32_t* VnPrimManager::GetMaterialStates() { return m_pMaterial ? &m_pMaterial->m_uiState0 : m_auiFallbackStates; }

VnTNodeRef<VnDefMaterialNode> VnPrimManager::GetMaterial() { return m_pMaterial; }

void VnPrimManager::SetTexture(VnDefNode* pTexture)
{
    if (m_pMaterial) m_pMaterial->SetLayerTexture(0, pTexture);
}

// Does nothing without the shared material, since the fallback words have no texture layers.
void VnPrimManager::SetLayerTexture(uint32_t uiLayer, VnDefNode* pTexture)
{
    if (m_pMaterial) m_pMaterial->SetLayerTexture(uiLayer, pTexture);
}

// The fallback words are reset first, so the defaults come back even when there is no material to
// reset.
void VnPrimManager::ResetMaterial()
{
    m_auiFallbackStates[0] = VN_MATERIAL_STATE0_DEFAULT;
    m_auiFallbackStates[1] = VN_MATERIAL_STATE1_DEFAULT;
    if (!m_pMaterial) return;
    m_pMaterial->m_uiState0 = VN_MATERIAL_STATE0_DEFAULT;
    m_pMaterial->m_uiState1 = VN_MATERIAL_STATE1_DEFAULT;
    if (m_pMaterial->GetLayerCount() > 0) m_pMaterial->RemoveAllLayers();
}

// Copies the caller's arrays into the reserved range, which must hold at least uiVertices and
// uiIndices. UVs are left alone, and nothing is drawn until Commit is called.
void VnPrimManager::CopyIndexed(const VnPrimReservation& r, const VnVector4* pPositions, const uint32_t* puiColours,
                                const uint16_t* puiIndices, uint32_t uiIndices, uint32_t uiVertices)
{
    VnPrimDataPosCol* h = r.m_pHolder;
    const uint32_t v = r.m_uiFirstVertex;
    for (uint32_t i = 0; i < uiVertices; ++i) {
        h->m_pPositions[v + i] = pPositions[i];
        h->m_pPositions[v + i].w = 0.0f;
        h->m_pColours[v + i] = puiColours[i];
    }
    for (uint32_t i = 0; i < uiIndices; ++i) {
        // An index past the caller's vertices would reach another caller's geometry.
        const uint32_t uiIndex = puiIndices[i] < uiVertices ? puiIndices[i] : 0u;
        h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + uiIndex);
    }
}

// Draws with the current state words. They are copied into a material acquired for the frame,
// because the queue is rendered later and the shared material may have changed by then. If the
// reservation is refused, nothing is drawn.
void VnPrimManager::DrawIndexedColoured(VnPrimType eType, const VnVector4* pPositions, const uint32_t* puiColours,
                                        const uint16_t* puiIndices, uint32_t uiIndices, uint32_t uiVertices,
                                        uint32_t uiPrimitives, uint32_t uiList)
{
    VnMaterialManagerBase* pMaterials = PmMaterials();
    VnDefMaterialNode* pTemporary = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    const uint32_t* puiStates = GetMaterialStates();
    if (pTemporary) {
        pTemporary->m_uiState0 = puiStates[0];
        pTemporary->m_uiState1 = puiStates[1];
    }
    VnPrimReservation r;
    if (!ReserveVertices(pTemporary, eType, uiIndices, uiVertices, r, uiList)) return;
    CopyIndexed(r, pPositions, puiColours, puiIndices, uiIndices, uiVertices);
    Commit(r, uiVertices, uiPrimitives, -1);
}

// Takes only the two state words from the given material, not its texture layers. If no frame
// material can be had, the given material itself is used.
void VnPrimManager::DrawIndexedWithStates(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                          const uint32_t* puiColours, const uint16_t* puiIndices, uint32_t uiIndices,
                                          uint32_t uiVertices, uint32_t uiPrimitives, uint32_t uiList)
{
    VnMaterialManagerBase* pMaterials = PmMaterials();
    VnDefMaterialNode* pTemporary = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    const VnDefMaterialNode* pGiven = AsMaterial(pMaterial);
    if (pTemporary && pGiven) {
        pTemporary->m_uiState0 = pGiven->m_uiState0;
        pTemporary->m_uiState1 = pGiven->m_uiState1;
    }
    VnPrimReservation r;
    if (!ReserveVertices(pTemporary ? pTemporary : pMaterial, eType, uiIndices, uiVertices, r, uiList)) return;
    CopyIndexed(r, pPositions, puiColours, puiIndices, uiIndices, uiVertices);
    Commit(r, uiVertices, uiPrimitives, -1);
}

// Goes further than DrawIndexedWithStates: the first texture layer and the first shader word are
// copied as well. Further layers of the given material are not carried over. A null pfUvs leaves
// the UVs in the holder as they stand.
void VnPrimManager::DrawIndexedTextured(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                        const uint32_t* puiColours, const float* pfUvs, const uint16_t* puiIndices,
                                        uint32_t uiIndices, uint32_t uiVertices, uint32_t uiPrimitives, uint32_t uiList)
{
    VnMaterialManagerBase* pMaterials = PmMaterials();
    VnDefMaterialNode* pTemporary = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    auto* pGiven = VnNodeAs<VnDefMaterialNode>(pMaterial);
    if (pTemporary && pGiven) {
        pTemporary->m_uiState0 = pGiven->m_uiState0;
        pTemporary->m_uiState1 = pGiven->m_uiState1;
        const int iLayer = pTemporary->AddTextureLayer();
        // A negative layer means none could be added; the primitives are then still drawn, but
        // without the given texture.
        if (iLayer >= 0 && pGiven->GetLayerCount() > 0)
            pTemporary->CopyTextureLayer(static_cast<uint32_t>(iLayer), 0, VnTNodeRef<VnDefMaterialNode>(pGiven));
        pTemporary->m_auiShaderWords[0] = pGiven->m_auiShaderWords[0];
    }
    VnPrimReservation r;
    if (!ReserveVertices(pTemporary ? pTemporary : pMaterial, eType, uiIndices, uiVertices, r, uiList)) return;
    CopyIndexed(r, pPositions, puiColours, puiIndices, uiIndices, uiVertices);
    // Each vertex has two floats, so first vertex 10 starts at float 20, and 4 vertices copy 8
    // floats.
    if (pfUvs) std::memcpy(r.m_pHolder->m_apUvs[0] + 2 * r.m_uiFirstVertex, pfUvs, uiVertices * 2 * sizeof(float));
    Commit(r, uiVertices, uiPrimitives, -1);
}

// The given material goes into the batch directly, with no copy for the frame, so changes made to
// it before Render affect these primitives. Either UV pointer may be null, which leaves that set
// unwritten.
void VnPrimManager::DrawIndexed2Uv(VnNodeBase* pMaterial, VnPrimType eType, const VnVector4* pPositions,
                                   const uint32_t* puiColours, const float* pfUv0, const float* pfUv1,
                                   const uint16_t* puiIndices, uint32_t uiIndices, uint32_t uiVertices,
                                   uint32_t uiPrimitives, uint32_t uiList)
{
    VnPrimReservation r;
    if (!ReserveVertices2Uv(pMaterial, eType, uiIndices, uiVertices, r, uiList)) return;
    CopyIndexed(r, pPositions, puiColours, puiIndices, uiIndices, uiVertices);
    if (pfUv0) std::memcpy(r.m_pHolder->m_apUvs[0] + 2 * r.m_uiFirstVertex, pfUv0, uiVertices * 2 * sizeof(float));
    if (pfUv1) std::memcpy(r.m_pHolder->m_apUvs[1] + 2 * r.m_uiFirstVertex, pfUv1, uiVertices * 2 * sizeof(float));
    Commit(r, uiVertices, uiPrimitives, -1);
}
