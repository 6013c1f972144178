// VnResEntity (class id VMER): a mesh resource with its source streams in
// system memory and the device buffers made from them. Static meshes get one
// interleaved vertex buffer (plus separate buffers for the further position,
// normal and blend streams) in the managed pool; dynamic meshes get one
// default-pool buffer per stream, which a device reset releases and refills.
// A duplicate draws from its source's buffers and holds the source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntityBase.h"

struct VnMeshDrawCommand;

inline constexpr uint32_t VN_RES_ENTITY_IMAGE_SIZE = 384;
// 16-bit indices address at most this many vertices.
inline constexpr uint32_t VN_MESH_MAX_VERTICES = 65536;
// Streams of one kind: a base and up to 65,535 morph targets (a 16-bit count) at most.
inline constexpr uint32_t VN_MESH_MAX_STREAMS_PER_KIND = 65536;
// Device stream slots.
inline constexpr uint32_t VN_MESH_STREAM_SLOTS = 16;

// One source stream: its element data.
struct VnMeshStream
{
    uint8_t* m_pData = nullptr;
    uint32_t m_uiWord = 0;
};

class VnResEntity : public VnResEntityBase
{
    VN_DECLARE_TYPE(VnResEntity)

public:
    VnResEntity();
    // Frees the streams unless they belong to a loaded file; the chain goes with it.
    ~VnResEntity() override;

    // --- node operations ---
    // The chain first, then every buffer record, the batches' materials and the sections.
    void Cleanup() override;

    // --- resource operations ---
    // Validates the streams and batches (a bad mesh is refused with a message)
    // and makes the buffers: interleaved when the buffer flags say so, else
    // one buffer per stream. 1 on success.
    int CreateBuffers() override;
    int CreateInterleavedBuffers();
    // A copy of the resource chain sharing this chain's buffers; this resource
    // itself when it carries extended flag 0x4000.
    VnTNodeRef<VnResEntity> Duplicate();

    uint32_t GetStreamCount(uint32_t uiKind) const
    {
        return uiKind < VN_STREAM_KIND_COUNT ? m_auiStreamCounts[uiKind] : 0;
    }
    uint32_t GetVertexCount() const { return m_uiVertexCount; }
    uint32_t GetIndexCount() const { return m_uiIndexCount; }
    uint32_t GetPositionStreamCount() const { return m_auiStreamCounts[VN_STREAM_POSITION]; }
    uint32_t GetNormalStreamCount() const { return m_auiStreamCounts[VN_STREAM_NORMAL]; }
    uint32_t GetColourStreamCount() const { return m_auiStreamCounts[VN_STREAM_COLOUR]; }
    uint32_t GetUvStreamCount() const { return m_auiStreamCounts[VN_STREAM_UV]; }

    // Refill one record from its own stream (an interleaved record with the
    // interleaved layout).
    void RefillVertexBuffer(VnMeshBuffer* pRecord);
    void RefillIndexBuffer(VnMeshBuffer* pRecord);

    // Copies changed source data into the existing buffers: vertices
    // [uiFirstVertex, +uiVertexCount) and indices [uiFirstIndex, +uiIndexCount),
    // cut to the mesh's counts. An interleaved buffer is rewritten whole.
    void UpdateBuffers(uint32_t uiFirstVertex, uint32_t uiVertexCount, uint32_t uiFirstIndex, uint32_t uiIndexCount);
    // Packs the streams into the interleaved buffer (made when missing).
    int InterleaveStreams(uint32_t uiFirstVertex, uint32_t uiVertexCount, uint32_t uiFirstIndex, uint32_t uiIndexCount);

    // Make when missing, then fill the whole buffer.
    int CreateVertexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiStride, uint32_t uiCount);
    int CreateIndexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiCount);
    // Fill elements [uiFirst, uiFirst + uiCount) from the same elements of pData.
    VnGpuResult FillVertexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiStride, uint32_t uiFirst,
                                 uint32_t uiCount);
    VnGpuResult FillIndexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiStride, uint32_t uiFirst,
                                uint32_t uiCount);

    // A mesh from its stored image (docs/formats.md, "Meshes and entities");
    // null, with a logged message naming the file, when the image is damaged
    // or the mesh would read outside its data.
    static VnTNodeRef<VnResEntity> DecodeImage(const uint8_t* pImage, size_t uiSize, const char* pcFileName);
    // The same into this mesh (the node-file loader made it); 1, or 0 when refused.
    int DecodeFields(const uint8_t* pImage, size_t uiSize, const char* pcFileName);

    // Draws one render command (VnMeshDraw.cpp).
    int Draw(VnMeshDrawCommand& rCommand);

    // --- streams ---
    void SetVertexCount(uint32_t uiCount) { m_uiVertexCount = uiCount; }
    void SetIndexCount(uint32_t uiCount) { m_uiIndexCount = uiCount; }
    // Replaces the streams of a kind by uiCount new ones sized by the current
    // vertex or index count (texture coordinates zeroed). The old streams are
    // freed. On failure (0, logged) the old streams and count stay.
    int AllocateStreams(uint32_t uiKind, uint32_t uiCount);
    uint8_t* GetStreamData(uint32_t uiKind, uint32_t uiStream) const;
    // Adopts caller-made stream entries (for loaders): the mesh frees them
    // unless it is FromFile.
    void AdoptStreams(uint32_t uiKind, VnMeshStream* pStreams, uint32_t uiCount);

    // --- buffers ---
    // The record of stream uiStream of a kind, from the resource whose buffers
    // this one draws with; null when absent.
    VnMeshBuffer* GetBufferRecord(uint32_t uiKind, uint32_t uiStream) const;
    uint32_t GetBufferRecordCount(uint32_t uiKind) const;
    // The resource whose buffers this one uses (itself unless a duplicate).
    const VnResEntity* GetBufferSource() const { return m_BufferSource ? m_BufferSource.Get() : this; }
    // 1 when vertex record 0 of the position kind is interleaved.
    bool IsInterleaved() const;
    // Bytes per vertex of the interleaved buffer.
    uint32_t GetInterleavedStride() const;
    // Batches that have draws: the section positions.
    const std::vector<uint16_t>& GetBatchIndexList() const;

    uint32_t m_uiSpareWord = 0;
    uint32_t m_uiSpareWord2 = 0;
    uint8_t m_auiUvRemap[8] = {0, 1, 2, 3, 4, 5, 6, 7};

protected:
    void CopyStreams(const VnResEntityBase& rSource) override;

private:
    // 0 (logged) when a stream or batch would read past its data.
    int Validate();
    void AllocateRecords();
    int CreateStreamBuffers(uint32_t uiKind, uint32_t uiFirstStream);
    void BuildInterleaved(std::vector<uint8_t>& rOut) const;
    void RebuildBatchIndexList();
    void FreeStreams();
    bool Dynamic() const { return IsDynamic(); }

    VnMeshStream* m_apStreams[VN_STREAM_KIND_COUNT] = {};
    uint32_t m_auiStreamCounts[VN_STREAM_KIND_COUNT] = {};
    uint32_t m_uiVertexCount = 0;
    uint32_t m_uiIndexCount = 0;
    std::vector<std::unique_ptr<VnMeshBuffer>> m_aBuffers[VN_STREAM_KIND_COUNT];
    std::vector<uint16_t> m_BatchIndexList;
    // A duplicate's source: its buffers and batch-index list are used, and it
    // lives at least as long as the duplicate.
    VnTNodeRef<VnResEntity> m_BufferSource;
};
