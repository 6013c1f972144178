/*
 * Carries mesh buffers through a device reset. Create stores size, usage and pool, then makes the
 * device buffer through Recreate; dynamic records also join a shared list. ReleaseDefaultPool
 * walks that list before the reset and drops the buffers but keeps the stored values, from which
 * RecreateDefaultPool makes them again and has their owners refill them.
 */
#include "render/scene/mesh/VnMeshBuffer.h"

#include <cstring>

#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/scene/mesh/VnResEntity.h"

namespace
{
VnGpuDevice* s_pMeshDevice = nullptr;

Vn_TArray<VnMeshBuffer*>& MeshDefaultPool()
{
    // A function-local static is built on first use, so a record can register whatever the order
    // of static initialisation.
    static Vn_TArray<VnMeshBuffer*> s_List(1);
    return s_List;
}
} // namespace

VnMeshBuffer::~VnMeshBuffer() { Release(1); }

VnGpuVertexBuffer* VnMeshBuffer::GetVertexBuffer() const
{
    return m_bIndex ? nullptr : static_cast<VnGpuVertexBuffer*>(m_pBuffer);
}

VnGpuIndexBuffer* VnMeshBuffer::GetIndexBuffer() const
{
    return m_bIndex ? static_cast<VnGpuIndexBuffer*>(m_pBuffer) : nullptr;
}

uint32_t VnMeshBuffer::Release(int iForget)
{
    // Comes before the null test below, so that a record whose buffer Release(0) already dropped
    // still leaves the list, which would otherwise keep a pointer to a destroyed record.
    if (iForget && m_uiRegistered) {
        VnMeshBuffers::RemoveFromDefaultPool(this);
        m_uiRegistered = 0;
    }
    if (!m_pBuffer) return 0;
    const uint32_t uiLeft = m_pBuffer->Release();
    if (iForget) {
        m_uiSize = 0;
        m_uiUsage = 0;
        m_ePool = VnGpuPool_Default;
        m_uiStride = 0;
        m_uiInterleaved = 0;
        m_pOwner = nullptr;
    }
    m_pBuffer = nullptr;
    m_uiReleased = 1;
    return uiLeft;
}

int VnMeshBuffer::Recreate()
{
    VnGpuDevice* pDevice = VnMeshBuffers::GetDevice();
    // A buffer still in place counts as success and is not refilled; a size of 0, as in a new
    // record, makes nothing.
    if (m_pBuffer || !pDevice || m_uiSize == 0) return m_pBuffer ? 1 : 0;
    VnGpuResult result;
    if (m_bIndex) {
        VnGpuIndexBuffer* pIndices = nullptr;
        result = pDevice->CreateIndexBuffer(m_uiSize, m_uiUsage, VnGpuFmt_Index16, m_ePool, &pIndices);
        m_pBuffer = pIndices;
    } else {
        VnGpuVertexBuffer* pVertices = nullptr;
        result = pDevice->CreateVertexBuffer(m_uiSize, m_uiUsage, m_ePool, &pVertices);
        m_pBuffer = pVertices;
    }
    if (result != VnGpu_OK || !m_pBuffer) {
        m_pBuffer = nullptr;
        return 0;
    }
    m_uiReleased = 0;
    if (m_pOwner) {
        if (m_bIndex)
            m_pOwner->RefillIndexBuffer(this);
        else
            m_pOwner->RefillVertexBuffer(this);
    }
    return 1;
}

int VnMeshBuffer::Create(uint32_t uiSize, bool bDynamic, VnResEntity* pOwner)
{
    if (m_pBuffer) return 1;
    if (bDynamic) {
        m_pOwner = pOwner;
        if (!m_uiRegistered) {
            VnMeshBuffers::AddToDefaultPool(this);
            m_uiRegistered = 1;
        }
        m_uiUsage = VN_MESH_USAGE_DYNAMIC;
        m_ePool = VnGpuPool_Default;
    } else {
        m_uiUsage = VN_MESH_USAGE_STATIC;
        m_ePool = VnGpuPool_Managed;
    }
    m_uiSize = uiSize;
    // Creation goes through Recreate without a refill: the caller fills.
    VnResEntity* pKeep = m_pOwner;
    m_pOwner = nullptr;
    const int iResult = Recreate();
    m_pOwner = pKeep;
    return iResult;
}

VnGpuResult VnMeshBuffer::Fill(const void* pSource, uint32_t uiOffset, uint32_t uiSize)
{
    if (!m_pBuffer || uiSize == 0) return VnGpu_OK;
    // Subtracting avoids the 32-bit overflow that uiOffset + uiSize could have, and the first test
    // keeps the difference from wrapping. With m_uiSize 100 and uiOffset 80, at most 20 bytes
    // pass.
    if (uiOffset > m_uiSize || uiSize > m_uiSize - uiOffset) return VnGpuErr_InvalidCall;
    void* pData = nullptr;
    const uint32_t uiFlags = (m_uiUsage & VnGpuUsage_Dynamic) ? static_cast<uint32_t>(VnGpuLock_Discard) : 0u;
    const VnGpuResult result = m_pBuffer->Lock(uiOffset, uiSize, &pData, uiFlags);
    if (result != VnGpu_OK || !pData) return result != VnGpu_OK ? result : VnGpuErr_InvalidCall;
    std::memcpy(pData, pSource, uiSize);
    return m_pBuffer->Unlock();
}

void VnMeshBuffers::SetDevice(VnGpuDevice* pDevice) { s_pMeshDevice = pDevice; }

VnGpuDevice* VnMeshBuffers::GetDevice()
{
    // Without a device of their own, meshes use the renderer's.
    return s_pMeshDevice ? s_pMeshDevice : VnDeviceStateCache::GetInstance().GetDevice();
}

Vn_TArray<VnMeshBuffer*>& VnMeshBuffers::GetDefaultPool() { return MeshDefaultPool(); }

void VnMeshBuffers::AddToDefaultPool(VnMeshBuffer* pRecord) { MeshDefaultPool().Add(pRecord); }

void VnMeshBuffers::RemoveFromDefaultPool(VnMeshBuffer* pRecord) { MeshDefaultPool().RemoveFast(pRecord); }

void VnMeshBuffers::ReleaseDefaultPool()
{
    Vn_TArray<VnMeshBuffer*>& rList = MeshDefaultPool();
    // Passing 0 keeps the records registered, so the list does not shrink during the walk and
    // RecreateDefaultPool finds them again.
    for (uint32_t i = 0; i < rList.GetCount(); ++i) rList[i]->Release(0);
}

void VnMeshBuffers::RecreateDefaultPool()
{
    Vn_TArray<VnMeshBuffer*>& rList = MeshDefaultPool();
    // A record whose buffer cannot be made stays listed with a null pointer, so a later call tries
    // it again.
    for (uint32_t i = 0; i < rList.GetCount(); ++i) rList[i]->Recreate();
}
