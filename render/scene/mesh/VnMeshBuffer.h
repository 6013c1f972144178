// The device side of a mesh: one record per vertex or index buffer, and the
// global list of dynamic (default-pool) buffers that a device reset releases
// and makes again. Records keep size, usage, pool and owner across a release,
// so that a recreated buffer is refilled by its mesh from the source streams.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "host/gpu/VnGpuTypes.h"

class VnGpuBuffer;
class VnGpuDevice;
class VnGpuIndexBuffer;
class VnGpuVertexBuffer;
class VnResEntity;

// The kinds of source stream, in storage order.
enum VnMeshStreamKind : uint32_t
{
    VN_STREAM_POSITION = 0,
    VN_STREAM_NORMAL = 1,
    VN_STREAM_COLOUR = 2,
    VN_STREAM_UV = 3,
    VN_STREAM_INDEX = 4,
    VN_STREAM_BLEND_INDEX = 5,
    VN_STREAM_BLEND_WEIGHT = 6,
    VN_STREAM_KIND_COUNT = 7,
};

// Bytes per element of each kind.
inline constexpr uint32_t VN_STREAM_ELEMENT_SIZE[VN_STREAM_KIND_COUNT] = {16, 16, 4, 8, 2, 4, 16};

inline constexpr uint32_t VN_MESH_USAGE_STATIC = VnGpuUsage_WriteOnly;                       // 8
inline constexpr uint32_t VN_MESH_USAGE_DYNAMIC = VnGpuUsage_WriteOnly | VnGpuUsage_Dynamic; // 0x208

class VnMeshBuffer
{
public:
    explicit VnMeshBuffer(bool bIndex) : m_bIndex(bIndex) {}
    // Takes the record out of the default-pool list and releases the buffer.
    virtual ~VnMeshBuffer();
    VnMeshBuffer(const VnMeshBuffer&) = delete;
    VnMeshBuffer& operator=(const VnMeshBuffer&) = delete;

    // Releases the device buffer. With iForget the record also leaves the
    // default-pool list and forgets its size, usage, pool, stride and
    // interleaving. Returns the buffer's count left (0 without a buffer).
    virtual uint32_t Release(int iForget);
    // Makes the device buffer again with the stored size, usage and pool, and
    // has the owner refill it. 1 on success.
    virtual int Recreate();

    // Makes the device buffer: a dynamic owner puts the record into the
    // default pool (and becomes the owner that refills it), else the managed
    // pool. 1 on success; on failure the pointer stays null.
    int Create(uint32_t uiSize, bool bDynamic, VnResEntity* pOwner);
    // Lock, copy uiSize bytes from pSource at byte uiOffset, unlock; the
    // range must lie inside the buffer. A failed lock copies nothing and
    // returns its result.
    VnGpuResult Fill(const void* pSource, uint32_t uiOffset, uint32_t uiSize);

    bool IsIndex() const { return m_bIndex; }
    VnGpuBuffer* GetBuffer() const { return m_pBuffer; }
    VnGpuVertexBuffer* GetVertexBuffer() const;
    VnGpuIndexBuffer* GetIndexBuffer() const;

    VnGpuBuffer* m_pBuffer = nullptr;
    uint32_t m_uiSize = 0;
    uint32_t m_uiUsage = 0;
    VnGpuPool m_ePool = VnGpuPool_Managed;
    uint32_t m_uiRegistered = 0;
    uint32_t m_uiReleased = 0;
    VnResEntity* m_pOwner = nullptr; // dynamic meshes only
    uint32_t m_uiStride = 0;
    uint32_t m_uiInterleaved = 0;
    // Which stream of the owner fills the record.
    uint32_t m_uiKind = 0;
    uint32_t m_uiStream = 0;

private:
    bool m_bIndex;
};

// The device that meshes make their buffers on, and the default-pool list.
class VnMeshBuffers
{
public:
    // A device of the meshes' own (tests); null: the device-state cache's device.
    static void SetDevice(VnGpuDevice* pDevice);
    static VnGpuDevice* GetDevice();

    // Before and after a device reset.
    static void ReleaseDefaultPool();
    static void RecreateDefaultPool();

    static Vn_TArray<VnMeshBuffer*>& GetDefaultPool();
    static void AddToDefaultPool(VnMeshBuffer* pRecord);
    static void RemoveFromDefaultPool(VnMeshBuffer* pRecord);
};
