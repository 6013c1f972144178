/*
 * Rotates CPU writes of one vertex stream through a set of buffers. Construction fills each buffer
 * from the mesh's stream 0; after that Write, or a Lock followed by Unlock, changes the buffer at
 * the write index and moves both indices on, so the buffer just written becomes the one that is
 * read. A ring without buffers turns these calls away.
 */
#include "render/scene/mesh/VnMeshStreamRing.h"

#include "core/log/VnLog.h"
#include "host/gpu/VnGpuResource.h"
#include "render/scene/mesh/VnResEntity.h"

VnMeshStreamRing::VnMeshStreamRing(VnResEntity* pMesh, uint32_t uiKind, uint32_t uiBufferCount)
    : VnMeshStreamBinding(VnBindingKindOfStream(uiKind), pMesh, uiBufferCount), m_uiStreamKind(uiKind)
{
    if (!pMesh) return;
    if (m_uiElementSize != 16 || uiKind == VN_STREAM_INDEX) {
        VnLog("Mesh \"%s\": stream kind %u cannot be ringed (16-byte streams only)", pMesh->GetNameOrNoName(), uiKind);
        return;
    }
    pMesh->m_uiMeshFlags |= VN_MESH_DYNAMIC;
    // The base copied the flags word before the dynamic flag was set, so it is read again.
    m_uiMeshWord = pMesh->m_uiMeshFlags;
    const uint8_t* pSource = pMesh->GetStreamData(uiKind, 0);
    for (uint32_t i = 0; i < uiBufferCount; ++i) {
        auto pRecord = std::make_unique<VnMeshBuffer>(false);
        pRecord->m_uiKind = uiKind;
        pRecord->m_uiStream = 0;
        pMesh->CreateVertexBuffer(pRecord.get(), pSource, 16, m_uiVertexCount);
        m_Buffers.push_back(std::move(pRecord));
    }
    // With three buffers the read and write indices go 0 and 1, then 1 and 2, then 2 and 0; a
    // single buffer is both read and written.
    m_uiWriteIndex = uiBufferCount > 1 ? 1 : 0;
}

VnMeshStreamRing::~VnMeshStreamRing()
{
    if (m_bLocked) Unlock();
    for (auto& pRecord : m_Buffers) pRecord->Release(1);
}

void VnMeshStreamRing::Advance()
{
    if (m_Buffers.empty()) return;
    const uint32_t uiCount = static_cast<uint32_t>(m_Buffers.size());
    m_uiReadIndex = (m_uiReadIndex + 1) % uiCount;
    m_uiWriteIndex = (m_uiWriteIndex + 1) % uiCount;
}

VnGpuResult VnMeshStreamRing::Write(const void* pData, uint32_t uiFirst, int32_t iLast)
{
    if (m_Buffers.empty() || !pData || m_uiVertexCount == 0) return VnGpuErr_InvalidCall;
    // With 100 vertices, first 10 and last -1 cover vertices 10 to 99.
    uint32_t uiLast = (iLast < 0) ? m_uiVertexCount - 1 : static_cast<uint32_t>(iLast);
    if (uiLast >= m_uiVertexCount) uiLast = m_uiVertexCount - 1;
    if (uiFirst > uiLast) return VnGpuErr_InvalidCall;
    VnMeshBuffer* pRecord = m_Buffers[m_uiWriteIndex].get();
    const VnGpuResult result =
        m_pMesh->FillVertexBuffer(pRecord, pData, m_uiElementSize, uiFirst, uiLast - uiFirst + 1);
    Advance();
    return result;
}

void* VnMeshStreamRing::Lock(uint32_t uiFirst)
{
    // One lock at a time: Unlock finds the locked buffer through the write index, which must not
    // move in between.
    if (m_Buffers.empty() || m_bLocked || uiFirst >= m_uiVertexCount) return nullptr;
    VnMeshBuffer* pRecord = m_Buffers[m_uiWriteIndex].get();
    if (!pRecord->m_pBuffer) return nullptr;
    void* pData = nullptr;
    // From the first vertex to the end of the buffer, never past it.
    if (pRecord->m_pBuffer->Lock(uiFirst * m_uiElementSize, (m_uiVertexCount - uiFirst) * m_uiElementSize, &pData,
                                 VnGpuLock_Discard) != VnGpu_OK)
        return nullptr;
    m_bLocked = true;
    return pData;
}

void VnMeshStreamRing::Unlock()
{
    if (!m_bLocked) return;
    VnMeshBuffer* pRecord = m_Buffers[m_uiWriteIndex].get();
    if (pRecord->m_pBuffer) pRecord->m_pBuffer->Unlock();
    m_bLocked = false;
    Advance();
}

VnMeshBuffer* VnMeshStreamRing::GetCurrentBuffer() const
{
    return m_Buffers.empty() ? nullptr : m_Buffers[m_uiReadIndex].get();
}
