// VnMeshStreamRing: several dynamic copies of one 16-byte vertex stream
// (positions or normals) of a mesh whose vertices the CPU rewrites every
// frame. Each write goes to the next buffer of the ring, so the device can
// still read the previous one while the next is filled.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnMeshStreamBinding.h"

class VnResEntity;

class VnMeshStreamRing : public VnMeshStreamBinding
{
public:
    // Marks the mesh dynamic and makes uiBufferCount default-pool buffers for
    // stream 0 of the kind, each filled with that stream. Only the 16-byte
    // kinds (positions, normals, blend weights) can be ringed; another kind
    // makes an empty ring (logged).
    VnMeshStreamRing(VnResEntity* pMesh, uint32_t uiKind, uint32_t uiBufferCount);
    ~VnMeshStreamRing() override;
    VnMeshStreamRing(const VnMeshStreamRing&) = delete;
    VnMeshStreamRing& operator=(const VnMeshStreamRing&) = delete;

    // Fills vertices first..last (-1: the last vertex) of the buffer at the
    // write index from the same vertices of pData, then moves the ring on.
    VnGpuResult Write(const void* pData, uint32_t uiFirst, int32_t iLast);
    // Locks the buffer at the write index from vertex uiFirst to the end;
    // null when it cannot be locked.
    void* Lock(uint32_t uiFirst);
    // Unlocks it and moves the ring on.
    void Unlock();
    // The buffer written last.
    VnMeshBuffer* GetCurrentBuffer() const;
    // The same, for the device.
    void* GetDeviceStream() const override { return GetCurrentBuffer(); }

    uint32_t GetStreamKind() const { return m_uiStreamKind; }
    uint32_t GetReadIndex() const { return m_uiReadIndex; }
    uint32_t GetWriteIndex() const { return m_uiWriteIndex; }
    uint32_t GetBufferCount() const { return static_cast<uint32_t>(m_Buffers.size()); }
    VnMeshBuffer* GetBuffer(uint32_t uiIndex) const
    {
        return uiIndex < m_Buffers.size() ? m_Buffers[uiIndex].get() : nullptr;
    }

private:
    void Advance();

    uint32_t m_uiReadIndex = 0;
    uint32_t m_uiWriteIndex = 0;
    uint32_t m_uiStreamKind; // the mesh's storage kind (the base keeps the binding kind)
    std::vector<std::unique_ptr<VnMeshBuffer>> m_Buffers;
    bool m_bLocked = false;
};
