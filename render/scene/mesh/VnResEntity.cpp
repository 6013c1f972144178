// A mesh resource: its streams and buffers, the checks its data must pass,
// the decoding of its stored image and its draw.
#include "render/scene/mesh/VnResEntity.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnStoredImage.h"
#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"

namespace
{
// Indices one batch reads for its primitive count.
uint64_t IndicesForPrimitives(uint32_t uiKind, uint32_t uiCount)
{
    // Counts are widened to 64 bits so the multiplication cannot wrap. Ten primitives need 30
    // indices as a triangle list, 12 as a strip or fan and 11 as a line strip; zero primitives
    // need none, not the one or two extra that a strip starts with.
    switch (uiKind) {
    case VN_PRIM_POINTS:
        return uiCount;
    case VN_PRIM_LINES:
        return 2ull * uiCount;
    case VN_PRIM_LINE_STRIP:
        return uiCount ? uiCount + 1ull : 0;
    case VN_PRIM_TRIANGLES:
        return 3ull * uiCount;
    default: // strips and fans
        return uiCount ? uiCount + 2ull : 0;
    }
}

uint16_t ReadIndex(const uint8_t* pData, uint32_t i)
{
    // Copied bytewise because the index data is a plain byte pointer with no promised 16-bit
    // alignment.
    uint16_t ui;
    std::memcpy(&ui, pData + 2ull * i, 2);
    return ui;
}

// The stored image.
constexpr uint32_t kImageSectionSize = 96;
// The step from one stored batch to the next. DecodeFields reads fields up to byte 36 of it and
// leaves the last four bytes alone.
constexpr uint32_t kImageBatchSize = 40;

// Images past 4 GB are read as their first 4 GB: no stored offset reaches further.
uint32_t ImageSize(size_t uiSize) { return uiSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(uiSize); }

// Takes three floats from offset o, 12 bytes in all; w is set to 0 whatever the image holds after
// them.
VnVector4 ImageVec3(const VnStoredImage& image, uint32_t o)
{
    return VnVector4(image.F32(o), image.F32(o + 4), image.F32(o + 8), 0.0f);
}

// The result is false in every case, so a decoder can log and fail in one return statement;
// DecodeFields hands it on as 0.
bool RefuseMeshImage(const char* pcFile, const char* pcRecord, const char* pcWhat)
{
    VnLog("%s: %s image refused: %s", pcFile ? pcFile : "(no file)", pcRecord, pcWhat);
    return false;
}

uint64_t StreamBytes(uint32_t uiKind, uint32_t uiVertices, uint32_t uiIndices)
{
    // The room one stream takes in the stored image, padded to a multiple of four: five 2-byte
    // indices are 10 bytes and occupy 12. Copies must use the unpadded size, since the mesh's own
    // blocks have no padding.
    const uint64_t uiBytes =
        static_cast<uint64_t>(uiKind == VN_STREAM_INDEX ? uiIndices : uiVertices) * VN_STREAM_ELEMENT_SIZE[uiKind];
    return (uiBytes + 3) & ~3ull;
}

// The draw.
VnGpuDevice* MeshDevice() { return VnMeshBuffers::GetDevice(); }

void BindStream(uint32_t uiSlot, const VnMeshBuffer* pRecord, uint32_t uiStride)
{
    // Slots past the cache's limit are dropped here, so Draw may keep counting slots and cut the
    // total afterwards. A null record unbinds the slot by setting a null buffer.
    if (uiSlot >= VnMeshDeviceCache::kStreams) return;
    VnDeviceStateCache::GetInstance().SetStreamSource(uiSlot, pRecord ? pRecord->GetVertexBuffer() : nullptr, 0,
                                                      uiStride);
}

// Registers past the device's files are never written, nor read from the data.
void SetConstants(bool bVertex, uint32_t uiFirst, uint32_t uiCount, const float* pfData)
{
    const uint32_t uiLimit = bVertex ? VnGpuVertexConstantCount : VnGpuPixelConstantCount;
    // The start is tested before it is subtracted from the limit, or the unsigned difference below
    // would wrap. If the limit were 256, a start of 250 with 10 registers would be cut to 6.
    if (!pfData || uiFirst >= uiLimit) return;
    uiCount = std::min(uiCount, uiLimit - uiFirst);
    if (bVertex)
        VnDeviceStateCache::GetInstance().SetVertexConstants(uiFirst, pfData, uiCount);
    else
        VnDeviceStateCache::GetInstance().SetPixelConstants(uiFirst, pfData, uiCount);
}

// Sends the records in chain order, so where two of them cover the same register the later one
// wins.
void Upload(const VnMeshConstantRecord* pRecord, bool bVertex)
{
    // A chain that loops is followed no further than this.
    for (uint32_t uiGuard = 0; pRecord && uiGuard < VN_MESH_CHAIN_LIMIT; pRecord = pRecord->m_pNext, ++uiGuard)
        SetConstants(bVertex, pRecord->m_uiFirst, pRecord->m_uiCount, pRecord->m_pfData);
}

void DrawBatch(const VnMeshBatch& rBatch)
{
    // Leaving before the scissor is touched means an empty batch changes no device state.
    if (rBatch.m_uiPrimitiveCount == 0) return;
    VnGpuDevice* pDevice = MeshDevice();
    VnDeviceStateCache& rStates = VnDeviceStateCache::GetInstance();
    if (rBatch.m_bScissor) {
        rStates.SetRenderState(VnGpuRS_ScissorTestEnable, 1);
        // The scissor is stored as left, top, width and height, while the device wants edges: 10,
        // 20, 100, 50 becomes the rectangle 10, 20, 110, 70.
        const int32_t* pi = rBatch.m_aiScissor;
        pDevice->SetScissorRect(VnGpuRect{pi[0], pi[1], pi[0] + pi[2], pi[1] + pi[3]});
    }
    // Batch primitive kinds count from 0 and the device's types from 1, hence the added one. The
    // vertex range is inclusive, so a least index of 4 and a greatest of 9 give 6 vertices.
    pDevice->DrawIndexedPrimitive(static_cast<VnGpuPrimitiveType>(rBatch.m_uiPrimitiveKind + 1), rBatch.m_uiBaseVertex,
                                  rBatch.m_uiMinIndex, rBatch.m_uiMaxIndex - rBatch.m_uiMinIndex + 1u,
                                  rBatch.m_uiStartIndex, rBatch.m_uiPrimitiveCount);
    // Switched off again, or the next batch without a scissor would be clipped to this one's
    // rectangle.
    if (rBatch.m_bScissor) rStates.SetRenderState(VnGpuRS_ScissorTestEnable, 0);
}

// The window being drawn replaces every object's material with its own override (a shadow pass's depth material).
VnNodeBase* RenderingWindowOverride()
{
    // Null when there is no manager, no window being rendered or no override on it; Draw then
    // falls back to the command's own override.
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pManager ? pManager->GetRenderingWindow() : nullptr;
    return pWindow ? pWindow->GetOverrideMaterial() : nullptr;
}

} // namespace

VnResEntity::VnResEntity() = default;

VnResEntity::~VnResEntity()
{
    // The draw binds a mesh's streams only when it is not the last mesh
    // drawn, told by address: a mesh made later at this address would
    // otherwise draw with no streams bound.
    VnMeshDeviceCache& rCache = VnGetMeshDeviceCache();
    if (rCache.m_pLastMesh == this) rCache.m_pLastMesh = nullptr;
    for (auto& rRecords : m_aBuffers) rRecords.clear();
    FreeStreams();
}

// Frees each stream's data and then the array that holds the streams. The stream count must still
// match the array at this point, because it says how many blocks there are to delete.
void VnResEntity::FreeStreams()
{
    // Our loaders decode stream data into blocks of the mesh's own, so a mesh
    // always owns its streams, whether it came from a file or not.
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        if (m_apStreams[k]) {
            for (uint32_t s = 0; s < m_auiStreamCounts[k]; ++s) delete[] m_apStreams[k][s].m_pData;
            delete[] m_apStreams[k];
            m_apStreams[k] = nullptr;
        }
        // A duplicate keeps its counts although it has no stream arrays: they describe the buffers
        // of its source, and the draw uses them to assign slots.
        if (!m_BufferSource) m_auiStreamCounts[k] = 0;
    }
}

// Releases the buffers and materials of this resource and of those chained after it. The sections
// and batches stay, without their materials, and the streams are not freed here directly.
void VnResEntity::Cleanup()
{
    if (VnResEntityBase* pNext = GetNext()) {
        // A resource linked to itself is not followed, or the call would never end.
        if (pNext != this) pNext->Cleanup();
    }
    for (auto& rRecords : m_aBuffers) {
        for (auto& pRecord : rRecords) pRecord->Release(1);
        rRecords.clear();
    }
    for (VnMeshSection& rSection : m_Sections) {
        for (VnMeshBatch& rBatch : rSection.m_Batches) rBatch.m_Material = nullptr;
    }
    m_BatchIndexList.clear();
    // Ends a duplicate's hold on the mesh whose buffers it drew with. From here on FreeStreams
    // also resets the stream counts.
    m_BufferSource = nullptr;
    VnResEntityBase::Cleanup();
}

// Answers null for a kind or stream out of range and for a duplicate, which has counts but no
// arrays. The array is tested as well as the count for that reason.
uint8_t* VnResEntity::GetStreamData(uint32_t uiKind, uint32_t uiStream) const
{
    if (uiKind >= VN_STREAM_KIND_COUNT || !m_apStreams[uiKind] || uiStream >= m_auiStreamCounts[uiKind]) return nullptr;
    return m_apStreams[uiKind][uiStream].m_pData;
}

// Takes ownership of the array and of each stream's data, both of which must come from new[]
// because they are freed with delete[]. The old streams are freed by the old count before it is
// replaced. A null array sets the count to 0 whatever uiCount says.
void VnResEntity::AdoptStreams(uint32_t uiKind, VnMeshStream* pStreams, uint32_t uiCount)
{
    if (uiKind >= VN_STREAM_KIND_COUNT) return;
    if (m_apStreams[uiKind]) {
        for (uint32_t s = 0; s < m_auiStreamCounts[uiKind]; ++s) delete[] m_apStreams[uiKind][s].m_pData;
        delete[] m_apStreams[uiKind];
    }
    m_apStreams[uiKind] = pStreams;
    m_auiStreamCounts[uiKind] = pStreams ? uiCount : 0;
}

// Replaces the streams of one kind with uiCount new ones, or drops them when uiCount is 0. The
// vertex and index counts must be set first, as the block size comes from them. On failure it
// returns 0 and the old streams remain, since they are replaced only at the end.
int VnResEntity::AllocateStreams(uint32_t uiKind, uint32_t uiCount)
{
    if (uiKind >= VN_STREAM_KIND_COUNT) return 0;
    const uint64_t uiElements = (uiKind == VN_STREAM_INDEX) ? m_uiIndexCount : m_uiVertexCount;
    const uint64_t uiBytes = uiElements * VN_STREAM_ELEMENT_SIZE[uiKind];
    if (uiCount > VN_MESH_MAX_STREAMS_PER_KIND) {
        VnLog("Mesh \"%s\": %u streams of kind %u are more than %u", GetNameOrNoName(), uiCount, uiKind,
              VN_MESH_MAX_STREAMS_PER_KIND);
        return 0;
    }
    // A stream must fit a 32-bit byte count; the product above is taken in 64 bits so that an
    // oversized one is seen here and not wrapped.
    if (uiBytes > 0xFFFFFFFFull) {
        VnLog("Mesh \"%s\": %llu elements of stream kind %u are too large to allocate", GetNameOrNoName(),
              static_cast<unsigned long long>(uiElements), uiKind);
        return 0;
    }
    VnMeshStream* pStreams = nullptr;
    if (uiCount) {
        pStreams = new (std::nothrow) VnMeshStream[uiCount];
        if (!pStreams) {
            VnLog("Mesh \"%s\": no memory for %u streams of kind %u", GetNameOrNoName(), uiCount, uiKind);
            return 0;
        }
        for (uint32_t s = 0; s < uiCount; ++s) {
            pStreams[s].m_pData = new (std::nothrow) uint8_t[uiBytes ? uiBytes : 1];
            if (!pStreams[s].m_pData) {
                // Only the blocks before s exist: the one at s failed and the later ones were
                // never reached.
                for (uint32_t t = 0; t < s; ++t) delete[] pStreams[t].m_pData;
                delete[] pStreams;
                VnLog("Mesh \"%s\": no memory for %llu bytes of stream kind %u", GetNameOrNoName(),
                      static_cast<unsigned long long>(uiBytes), uiKind);
                return 0;
            }
            // Coordinates start at zero, while the bytes of the other kinds are undefined until
            // the caller fills them.
            if (uiKind == VN_STREAM_UV) std::memset(pStreams[s].m_pData, 0, uiBytes);
        }
    }
    // The count changes only together with the array it describes.
    AdoptStreams(uiKind, pStreams, uiCount);
    return 1;
}

VnMeshBuffer* VnResEntity::GetBufferRecord(uint32_t uiKind, uint32_t uiStream) const
{
    // A duplicate's records are looked up in its source and bounded by the source's list. Just one
    // step is followed, which is why Duplicate stores the source of the mesh it copies and not
    // that mesh itself when it is already a duplicate.
    const VnResEntity* pSource = GetBufferSource();
    if (uiKind >= VN_STREAM_KIND_COUNT || uiStream >= pSource->m_aBuffers[uiKind].size()) return nullptr;
    return pSource->m_aBuffers[uiKind][uiStream].get();
}

uint32_t VnResEntity::GetBufferRecordCount(uint32_t uiKind) const
{
    return uiKind < VN_STREAM_KIND_COUNT ? static_cast<uint32_t>(GetBufferSource()->m_aBuffers[uiKind].size()) : 0;
}

bool VnResEntity::IsInterleaved() const
{
    const VnMeshBuffer* pRecord = GetBufferRecord(VN_STREAM_POSITION, 0);
    // The first position record answers for the whole mesh, because that is the record
    // CreateInterleavedBuffers turns into the interleaved one. A duplicate gives its source's
    // answer.
    return pRecord && pRecord->m_uiInterleaved;
}

const std::vector<uint16_t>& VnResEntity::GetBatchIndexList() const { return GetBufferSource()->m_BatchIndexList; }

uint32_t VnResEntity::GetInterleavedStride() const
{
    // Only the first blend-index and blend-weight streams are interleaved; the
    // others get buffers of their own, so they take no room in the vertex.
    const uint32_t uiN = m_auiStreamCounts[VN_STREAM_NORMAL];
    const uint32_t uiC = m_auiStreamCounts[VN_STREAM_COLOUR];
    const uint32_t uiT = m_auiStreamCounts[VN_STREAM_UV];
    const uint32_t uiB = std::min(m_auiStreamCounts[VN_STREAM_BLEND_INDEX], 1u);
    const uint32_t uiW = std::min(m_auiStreamCounts[VN_STREAM_BLEND_WEIGHT], 1u);
    // The sum is in units of four bytes, and its last 4 is the 16-byte position. One normal, one
    // colour and one coordinate set give 4 * (1 + 4 + 2 + 4) = 44 bytes. It must agree with what
    // BuildInterleaved writes, or each vertex would run into the next.
    return 4 * (uiC + 4 * uiW + 4 * uiN + 2 * uiT + uiB + 4);
}

// Stops at the first failure, logs it and returns 0. The order matters: the index and blend loops
// read through their data pointers without testing them, relying on the first loop having found
// data for each stream with elements. It is not a pure check, as it can lower the bone count.
int VnResEntity::Validate()
{
    const char* pcName = GetNameOrNoName();
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        const uint32_t uiElements = (k == VN_STREAM_INDEX) ? m_uiIndexCount : m_uiVertexCount;
        for (uint32_t s = 0; s < m_auiStreamCounts[k]; ++s) {
            // A stream with no elements may lack data, since nothing will be read from it.
            if (uiElements && !GetStreamData(k, s)) {
                VnLog("Mesh \"%s\": stream %u of kind %u has no data", pcName, s, k);
                return 0;
            }
        }
    }
    // Morph targets are the last of the position streams and at least one base must come before
    // them: three position streams allow two targets at most.
    if (m_auiStreamCounts[VN_STREAM_POSITION] && m_uiMorphTargetCount >= m_auiStreamCounts[VN_STREAM_POSITION]) {
        VnLog("Mesh \"%s\": %u morph targets leave no base among its %u position streams", pcName, m_uiMorphTargetCount,
              m_auiStreamCounts[VN_STREAM_POSITION]);
        return 0;
    }
    for (uint32_t s = 0; s < m_auiStreamCounts[VN_STREAM_INDEX]; ++s) {
        const uint8_t* pIndices = GetStreamData(VN_STREAM_INDEX, s);
        for (uint32_t i = 0; i < m_uiIndexCount; ++i) {
            const uint16_t uiIndex = ReadIndex(pIndices, i);
            // This tests the bare index; the batch's base vertex is added in the check of the
            // batches further down.
            if (uiIndex >= m_uiVertexCount) {
                VnLog("Mesh \"%s\": index %u at %u points past its %u vertices", pcName, uiIndex, i, m_uiVertexCount);
                return 0;
            }
        }
    }
    if (m_uiBoneCount > VN_MESH_MAX_BONES) {
        VnLog("Mesh \"%s\": %u bones, only the first %u are bound", pcName, m_uiBoneCount, VN_MESH_MAX_BONES);
        // The count itself is lowered, so the bone map and blend index checks that follow use the
        // limit and not the stored number.
        m_uiBoneCount = VN_MESH_MAX_BONES;
    }
    if (m_uiBoneCount && m_BoneMap.size() < m_uiBoneCount) {
        VnLog("Mesh \"%s\": its bone map holds %zu of its %u bones", pcName, m_BoneMap.size(), m_uiBoneCount);
        return 0;
    }
    // A blend index selects one of the bone slots the mesh binds.
    for (uint32_t s = 0; s < m_auiStreamCounts[VN_STREAM_BLEND_INDEX]; ++s) {
        const uint8_t* pBlend = GetStreamData(VN_STREAM_BLEND_INDEX, s);
        for (uint32_t i = 0; i < 4ull * m_uiVertexCount; ++i) {
            // There are four blend indices to a vertex, so i / 4 names the vertex in the log. A
            // mesh with no bones is treated as having one slot, which lets its blend indices be 0
            // and nothing else.
            if (pBlend[i] >= std::max<uint32_t>(m_uiBoneCount, 1u)) {
                VnLog("Mesh \"%s\": vertex %u names bone %u beyond its palette of %u", pcName, i / 4, pBlend[i],
                      m_uiBoneCount);
                return 0;
            }
        }
    }
    // Batches are checked against index stream 0 because that is the stream Draw binds.
    const uint8_t* pIndices = GetStreamData(VN_STREAM_INDEX, 0);
    uint32_t uiSection = 0;
    for (const VnMeshSection& rSection : m_Sections) {
        for (const VnMeshBatch& rBatch : rSection.m_Batches) {
            const uint64_t uiNeeded = IndicesForPrimitives(rBatch.m_uiPrimitiveKind, rBatch.m_uiPrimitiveCount);
            // Sums are taken in 64 bits so large values cannot wrap past the test. A start of 30
            // with ten listed triangles needs 60 indices, and a base vertex of 100 with a greatest
            // index of 19 needs 120 vertices. A batch of no primitives skips the tests on data and
            // vertices.
            bool bBad =
                rBatch.m_uiPrimitiveKind > VN_PRIM_TRIANGLE_FAN || rBatch.m_uiMinIndex > rBatch.m_uiMaxIndex ||
                static_cast<uint64_t>(rBatch.m_uiStartIndex) + uiNeeded > m_uiIndexCount || (uiNeeded && !pIndices) ||
                (uiNeeded && static_cast<uint64_t>(rBatch.m_uiBaseVertex) + rBatch.m_uiMaxIndex >= m_uiVertexCount);
            // The indices a batch reads must also lie inside its declared range, because DrawBatch
            // gives the device its vertex range from those two numbers.
            for (uint64_t i = 0; !bBad && i < uiNeeded; ++i) {
                const uint32_t uiIndex = ReadIndex(pIndices, static_cast<uint32_t>(rBatch.m_uiStartIndex + i));
                bBad = uiIndex < rBatch.m_uiMinIndex || uiIndex > rBatch.m_uiMaxIndex;
            }
            if (bBad) {
                VnLog("Mesh \"%s\": a batch of section %u reads outside its %u indices or %u vertices", pcName,
                      uiSection, m_uiIndexCount, m_uiVertexCount);
                return 0;
            }
        }
        ++uiSection;
    }
    return 1;
}

// Adds the records still missing for the current stream counts. Existing records and their buffers
// are kept, so calling it again adds nothing unless a count has grown; surplus records are not
// removed.
void VnResEntity::AllocateRecords()
{
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        std::vector<std::unique_ptr<VnMeshBuffer>>& rRecords = m_aBuffers[k];
        while (rRecords.size() < m_auiStreamCounts[k]) {
            auto pRecord = std::make_unique<VnMeshBuffer>(k == VN_STREAM_INDEX);
            pRecord->m_uiKind = k;
            pRecord->m_uiStream = static_cast<uint32_t>(rRecords.size());
            rRecords.push_back(std::move(pRecord));
        }
    }
}

// AllocateRecords must have run, since the records are indexed here without a test. The first
// stream is a parameter so that the interleaved path can leave out stream 0.
int VnResEntity::CreateStreamBuffers(uint32_t uiKind, uint32_t uiFirstStream)
{
    // A failure does not end the loop: the remaining buffers are still tried, and the result is 0
    // if one of them failed.
    int iResult = 1;
    for (uint32_t s = uiFirstStream; s < m_auiStreamCounts[uiKind]; ++s) {
        VnMeshBuffer* pRecord = m_aBuffers[uiKind][s].get();
        if (uiKind == VN_STREAM_INDEX)
            iResult &= CreateIndexBuffer(pRecord, GetStreamData(uiKind, s), m_uiIndexCount);
        else
            iResult &=
                CreateVertexBuffer(pRecord, GetStreamData(uiKind, s), VN_STREAM_ELEMENT_SIZE[uiKind], m_uiVertexCount);
    }
    return iResult;
}

int VnResEntity::CreateBuffers()
{
    // A duplicate draws with its source's buffers.
    if (m_BufferSource) return 1;
    // The buffers are filled from the streams and drawn by the batches without further checks, so
    // the data must pass before anything is made.
    if (!Validate()) return 0;
    if (m_uiBufferFlags & VN_MESH_BUFFERS_INTERLEAVED) return CreateInterleavedBuffers();
    AllocateRecords();
    int iResult = 1;
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) iResult &= CreateStreamBuffers(k, 0);
    RebuildBatchIndexList();
    return iResult;
}

// Packs the main streams into one buffer held by the first position record. Both callers run
// Validate first.
int VnResEntity::CreateInterleavedBuffers()
{
    if (m_BufferSource) return 1;
    AllocateRecords();
    int iResult = 1;
    // The position stream 0 and the first blend streams go into the shared vertex, so their own
    // buffers start at stream 1. Colours and coordinates are wholly interleaved and get no
    // buffers. Indices cannot be interleaved, so all their streams are made.
    iResult &= CreateStreamBuffers(VN_STREAM_POSITION, 1);
    iResult &= CreateStreamBuffers(VN_STREAM_NORMAL, 1);
    iResult &= CreateStreamBuffers(VN_STREAM_BLEND_INDEX, 1);
    iResult &= CreateStreamBuffers(VN_STREAM_BLEND_WEIGHT, 1);
    iResult &= CreateStreamBuffers(VN_STREAM_INDEX, 0);
    if (m_auiStreamCounts[VN_STREAM_POSITION] && m_uiVertexCount) {
        VnMeshBuffer* pRecord = m_aBuffers[VN_STREAM_POSITION][0].get();
        const uint32_t uiStride = GetInterleavedStride();
        std::vector<uint8_t> vertices;
        BuildInterleaved(vertices);
        // A mesh that first drew from one buffer per stream holds a position
        // buffer of 16 bytes a vertex: the interleaved vertices need their own,
        // or their fill is refused and the mesh draws from zeros.
        if (pRecord->m_pBuffer && (!pRecord->m_uiInterleaved || pRecord->m_uiSize != uiStride * m_uiVertexCount))
            pRecord->Release(1);
        // With these two fields set the record counts as interleaved: Draw binds it with this
        // stride, and RefillVertexBuffer rebuilds whole vertices instead of copying bare
        // positions.
        pRecord->m_uiStride = uiStride;
        pRecord->m_uiInterleaved = 1;
        if (!pRecord->Create(uiStride * m_uiVertexCount, Dynamic(), this) ||
            pRecord->Fill(vertices.data(), 0, static_cast<uint32_t>(vertices.size())) != VnGpu_OK)
            iResult = 0;
    }
    RebuildBatchIndexList();
    return iResult;
}

void VnResEntity::BuildInterleaved(std::vector<uint8_t>& rOut) const
{
    const uint32_t uiStride = GetInterleavedStride();
    // Zeroed first, so a stream without data leaves zeros in its place.
    rOut.assign(static_cast<size_t>(uiStride) * m_uiVertexCount, 0);
    const float fZero = 0.0f;
    for (uint32_t v = 0; v < m_uiVertexCount; ++v) {
        uint8_t* p = rOut.data() + static_cast<size_t>(uiStride) * v;
        // Twelve of the 16 position bytes are taken; the fourth float is written as 0 and the
        // stream's own value is ignored.
        if (const uint8_t* pPos = GetStreamData(VN_STREAM_POSITION, 0)) std::memcpy(p, pPos + 16ull * v, 12);
        std::memcpy(p + 12, &fZero, 4);
        p += 16;
        auto copy = [&](uint32_t uiKind, uint32_t uiStream, uint32_t uiBytes) {
            // The position moves on even when there is no data to copy, so the fields that follow
            // keep their offsets.
            if (const uint8_t* pData = GetStreamData(uiKind, uiStream)) std::memcpy(p, pData + uiBytes * v, uiBytes);
            p += uiBytes;
        };
        // This order is the layout of the vertex, and readers of the buffer depend on it. With one
        // normal, one colour and one coordinate set they start at bytes 16, 32 and 36, and the
        // vertex ends at 44, as GetInterleavedStride computes.
        for (uint32_t s = 0; s < m_auiStreamCounts[VN_STREAM_NORMAL]; ++s) copy(VN_STREAM_NORMAL, s, 16);
        for (uint32_t s = 0; s < m_auiStreamCounts[VN_STREAM_COLOUR]; ++s) copy(VN_STREAM_COLOUR, s, 4);
        for (uint32_t s = 0; s < m_auiStreamCounts[VN_STREAM_UV]; ++s) copy(VN_STREAM_UV, s, 8);
        if (m_auiStreamCounts[VN_STREAM_BLEND_INDEX]) copy(VN_STREAM_BLEND_INDEX, 0, 4);
        if (m_auiStreamCounts[VN_STREAM_BLEND_WEIGHT]) copy(VN_STREAM_BLEND_WEIGHT, 0, 16);
    }
}

// Lists the sections that have batches: batch counts of 2, 0 and 1 give the list 0, 2. The cull
// word of each section is reset on the way, also for the empty ones.
void VnResEntity::RebuildBatchIndexList()
{
    m_BatchIndexList.clear();
    for (size_t i = 0; i < m_Sections.size(); ++i) {
        m_Sections[i].m_uiCullWord = 0;
        if (!m_Sections[i].m_Batches.empty()) m_BatchIndexList.push_back(static_cast<uint16_t>(i));
    }
}

int VnResEntity::CreateVertexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiStride, uint32_t uiCount)
{
    if (!pRecord) return 0;
    const uint64_t uiSize = static_cast<uint64_t>(uiStride) * uiCount;
    // An empty buffer counts as success and none is created; the record then has no buffer, which
    // the fill and refill methods accept.
    if (uiSize == 0) return 1;
    if (uiSize > 0xFFFFFFFFull) return 0;
    pRecord->m_uiStride = uiStride;
    if (!pRecord->Create(static_cast<uint32_t>(uiSize), Dynamic(), this)) return 0;
    if (pData) FillVertexBuffer(pRecord, pData, uiStride, 0, uiCount);
    return 1;
}

int VnResEntity::CreateIndexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiCount)
{
    if (!pRecord) return 0;
    // As with vertices, no indices is a success without a buffer.
    if (uiCount == 0) return 1;
    pRecord->m_uiStride = 2;
    if (!pRecord->Create(2 * uiCount, Dynamic(), this)) return 0;
    if (pData) FillIndexBuffer(pRecord, pData, 2, 0, uiCount);
    return 1;
}

VnGpuResult VnResEntity::FillVertexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiStride, uint32_t uiFirst,
                                          uint32_t uiCount)
{
    // A record without a buffer, or a call without data, is answered as success because there is
    // nothing to copy.
    if (!pRecord || !pRecord->m_pBuffer || !pData) return VnGpu_OK;
    // pData is the start of the whole stream, not of the range: the same offset applies to source
    // and buffer. With stride 16, first 10 and count 5, bytes 160 to 239 of the stream go to bytes
    // 160 to 239 of the buffer. A range past the buffer's end is refused, not cut.
    const uint64_t uiOffset = static_cast<uint64_t>(uiStride) * uiFirst;
    const uint64_t uiSize = static_cast<uint64_t>(uiStride) * uiCount;
    if (uiOffset + uiSize > pRecord->m_uiSize) return VnGpuErr_InvalidCall;
    return pRecord->Fill(static_cast<const uint8_t*>(pData) + uiOffset, static_cast<uint32_t>(uiOffset),
                         static_cast<uint32_t>(uiSize));
}

VnGpuResult VnResEntity::FillIndexBuffer(VnMeshBuffer* pRecord, const void* pData, uint32_t uiStride, uint32_t uiFirst,
                                         uint32_t uiCount)
{
    return FillVertexBuffer(pRecord, pData, uiStride, uiFirst, uiCount);
}

void VnResEntity::RefillVertexBuffer(VnMeshBuffer* pRecord)
{
    if (!pRecord || !pRecord->m_pBuffer) return;
    // One stream's bytes cannot be copied straight into an interleaved buffer, so the vertices are
    // built anew from the streams and the copy is cut to the buffer's size.
    if (pRecord->m_uiInterleaved) {
        std::vector<uint8_t> vertices;
        BuildInterleaved(vertices);
        pRecord->Fill(vertices.data(), 0,
                      std::min<uint32_t>(static_cast<uint32_t>(vertices.size()), pRecord->m_uiSize));
        return;
    }
    FillVertexBuffer(pRecord, GetStreamData(pRecord->m_uiKind, pRecord->m_uiStream),
                     VN_STREAM_ELEMENT_SIZE[pRecord->m_uiKind], 0, m_uiVertexCount);
}

void VnResEntity::RefillIndexBuffer(VnMeshBuffer* pRecord)
{
    if (!pRecord || !pRecord->m_pBuffer) return;
    FillIndexBuffer(pRecord, GetStreamData(VN_STREAM_INDEX, pRecord->m_uiStream), 2, 0, m_uiIndexCount);
}

void VnResEntity::UpdateBuffers(uint32_t uiFirstVertex, uint32_t uiVertexCount, uint32_t uiFirstIndex,
                                uint32_t uiIndexCount)
{
    // A duplicate holds no source data to copy from.
    if (m_BufferSource) return;
    // Ranges are cut to what the mesh holds.
    uiFirstVertex = std::min(uiFirstVertex, m_uiVertexCount);
    // With 100 vertices, first 90 and count 20 become 90 and 10. The start is cut first, so the
    // subtraction cannot go below zero; a start of 150 becomes 100 with nothing left to copy.
    uiVertexCount = std::min(uiVertexCount, m_uiVertexCount - uiFirstVertex);
    uiFirstIndex = std::min(uiFirstIndex, m_uiIndexCount);
    uiIndexCount = std::min(uiIndexCount, m_uiIndexCount - uiFirstIndex);
    if (IsInterleaved()) {
        // Interleaved vertices are rebuilt in full, whatever vertex range was asked for.
        RefillVertexBuffer(m_aBuffers[VN_STREAM_POSITION][0].get());
    } else {
        for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
            // Indices are left to the loop at the end, which serves both layouts and has a range
            // of its own.
            if (k == VN_STREAM_INDEX) continue;
            for (auto& pRecord : m_aBuffers[k]) {
                FillVertexBuffer(pRecord.get(), GetStreamData(k, pRecord->m_uiStream), VN_STREAM_ELEMENT_SIZE[k],
                                 uiFirstVertex, uiVertexCount);
            }
        }
    }
    for (auto& pRecord : m_aBuffers[VN_STREAM_INDEX])
        FillIndexBuffer(pRecord.get(), GetStreamData(VN_STREAM_INDEX, pRecord->m_uiStream), 2, uiFirstIndex,
                        uiIndexCount);
}

// The first call converts the mesh to the interleaved layout and covers all of its data, ignoring
// the ranges. Once it is interleaved, further calls just refresh the buffers within the ranges
// given.
int VnResEntity::InterleaveStreams(uint32_t uiFirstVertex, uint32_t uiVertexCount, uint32_t uiFirstIndex,
                                   uint32_t uiIndexCount)
{
    if (!IsInterleaved()) {
        if (!Validate()) return 0;
        return CreateInterleavedBuffers();
    }
    UpdateBuffers(uiFirstVertex, uiVertexCount, uiFirstIndex, uiIndexCount);
    return 1;
}

void VnResEntity::CopyStreams(const VnResEntityBase& rSourceBase)
{
    // The cast is unchecked, so the source must be a VnResEntity.
    const VnResEntity* pSource = static_cast<const VnResEntity*>(&rSourceBase);
    // The element counts come first because AllocateStreams sizes its blocks from them.
    m_uiVertexCount = pSource->m_uiVertexCount;
    m_uiIndexCount = pSource->m_uiIndexCount;
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        const uint32_t uiCount = pSource->GetStreamCount(k);
        if (!AllocateStreams(k, uiCount)) continue;
        const uint64_t uiBytes =
            static_cast<uint64_t>(k == VN_STREAM_INDEX ? m_uiIndexCount : m_uiVertexCount) * VN_STREAM_ELEMENT_SIZE[k];
        for (uint32_t s = 0; s < uiCount; ++s) {
            const uint8_t* pFrom = pSource->GetStreamData(k, s);
            if (pFrom && uiBytes) std::memcpy(m_apStreams[k][s].m_pData, pFrom, uiBytes);
        }
    }
    m_uiMeshFlags = pSource->m_uiMeshFlags;
    std::memcpy(m_auiUvRemap, pSource->m_auiUvRemap, sizeof(m_auiUvRemap));
}

// Copies the chain of resources starting here, with sections, counts and bounds but without stream
// data, and lets the copies draw from the original buffers. A mesh flagged VN_EF_KEEP_MESH is not
// copied: the caller gets the same mesh back.
VnTNodeRef<VnResEntity> VnResEntity::Duplicate()
{
    if (GetExtFlags() & VN_EF_KEEP_MESH) return VnTNodeRef<VnResEntity>(this);
    VnTNodeRef<VnResEntity> first;
    VnResEntity* pPrevious = nullptr;
    uint32_t uiGuard = 0;
    for (VnResEntity* pFrom = this; pFrom && uiGuard < VN_MESH_CHAIN_LIMIT;
         pFrom = static_cast<VnResEntity*>(pFrom->GetNext()), ++uiGuard) {
        VnTNodeRef<VnResEntity> copy(new VnResEntity());
        // The copy was not itself loaded, so the mark of a mesh that came from a file is taken
        // off.
        copy->SetBaseFlags(pFrom->GetBaseFlags() & ~VN_BF_FROM_FILE);
        copy->SetSignature(pFrom->GetSignature());
        copy->SetName(pFrom->GetNameOrNoName());
        copy->SetTag(pFrom->GetTagOrNoTag());
        copy->m_Sections = pFrom->m_Sections;
        copy->m_uiMeshFlags = pFrom->m_uiMeshFlags;
        copy->m_uiBufferFlags = pFrom->m_uiBufferFlags;
        // The counts are copied although no streams are allocated: they tell the draw how many of
        // the source's buffers to bind.
        std::memcpy(copy->m_auiStreamCounts, pFrom->m_auiStreamCounts, sizeof(m_auiStreamCounts));
        copy->m_uiVertexCount = pFrom->m_uiVertexCount;
        copy->m_uiIndexCount = pFrom->m_uiIndexCount;
        copy->m_uiSpareWord = pFrom->m_uiSpareWord;
        copy->m_uiSpareWord2 = pFrom->m_uiSpareWord2;
        std::memcpy(copy->m_auiUvRemap, pFrom->m_auiUvRemap, sizeof(m_auiUvRemap));
        copy->m_uiMorphTargetCount = pFrom->m_uiMorphTargetCount;
        copy->m_uiBoneCount = pFrom->m_uiBoneCount;
        copy->m_BoneMap = pFrom->m_BoneMap;
        copy->m_uiDepth = pFrom->m_uiDepth;
        // Every copy takes the bounds and the tag word of the chain's first resource.
        copy->m_vLocalMin = VnVector4(m_vLocalMin.x, m_vLocalMin.y, m_vLocalMin.z, 0.0f);
        copy->m_vLocalMax = VnVector4(m_vLocalMax.x, m_vLocalMax.y, m_vLocalMax.z, 0.0f);
        copy->m_vWorldMin = VnVector4(m_vWorldMin.x, m_vWorldMin.y, m_vWorldMin.z, 0.0f);
        copy->m_vWorldMax = VnVector4(m_vWorldMax.x, m_vWorldMax.y, m_vWorldMax.z, 0.0f);
        copy->m_uiTagWord = m_uiTagWord;
        // The buffers stay with the resource that made them; the copy holds it.
        copy->m_BufferSource = const_cast<VnResEntity*>(pFrom->GetBufferSource());
        if (pPrevious)
            pPrevious->SetNext(copy.Get());
        else
            first = copy;
        pPrevious = copy.Get();
        // A chain that leads back to its start ends here; the chain limit in the loop stops those
        // that loop elsewhere.
        if (pFrom->GetNext() == this) break;
    }
    return first;
}

// --- decoding the stored image, every offset and count checked against the bytes present ---

VnTNodeRef<VnResEntity> VnResEntity::DecodeImage(const uint8_t* pImage, size_t uiSize, const char* pcFile)
{
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    // A refused image may leave the mesh partly filled, so it is dropped and the caller gets null.
    if (!mesh->DecodeFields(pImage, uiSize, pcFile)) return nullptr;
    return mesh;
}

// Fills this mesh from a stored image. The header, stream, section and bone map ranges are checked
// before the first allocation, each section's batches when it is reached, and the decoded contents
// by Validate at the end. A result of 0 can leave the mesh half filled.
int VnResEntity::DecodeFields(const uint8_t* pImage, size_t uiSize, const char* pcFile)
{
    const char* pcRecord = "mesh";
    const VnStoredImage r(pImage, ImageSize(uiSize));
    if (!pImage || !r.Has(0, VN_RES_ENTITY_IMAGE_SIZE))
        return RefuseMeshImage(pcFile, pcRecord, "shorter than 384 bytes");
    if (r.U32(8) != VN_CLASSID("VMER") || r.U32(20) != VN_RES_ENTITY_IMAGE_SIZE)
        return RefuseMeshImage(pcFile, pcRecord, "not a mesh of object size 384");
    const uint32_t uiImageSize = r.U32(12);
    if (uiImageSize < VN_RES_ENTITY_IMAGE_SIZE || uiImageSize > uiSize)
        return RefuseMeshImage(pcFile, pcRecord, "its size passes the end of the data");
    // Later reads go through a view cut to the size the image itself states, so an offset cannot
    // reach data that lies behind it.
    const VnStoredImage image(pImage, uiImageSize);

    const uint32_t uiSections = image.U32(112);
    const uint32_t uiBones = pImage[126];
    const uint32_t uiVertices = image.U32(252);
    const uint32_t uiIndices = image.U32(256);
    // Indices are 16 bits wide and can name 65536 vertices, 0 to 65535.
    if (uiVertices > VN_MESH_MAX_VERTICES) return RefuseMeshImage(pcFile, pcRecord, "more than 65536 vertices");
    uint32_t auiCounts[VN_STREAM_KIND_COUNT];
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        // Counts stand four bytes apart from 224 and the stream offsets eight apart from 264, so
        // kind 2 has its count at 232 and its offset at 280.
        auiCounts[k] = image.U32(224 + 4 * k);
        const uint32_t uiOffset = image.U32(264 + 8 * k);
        if (auiCounts[k] == 0) continue;
        // A stream of no elements costs no image bytes, so its count is bounded here, before anything is made.
        if (auiCounts[k] > VN_MESH_MAX_STREAMS_PER_KIND)
            return RefuseMeshImage(pcFile, pcRecord, "more than 65536 streams of one kind");
        if ((k == VN_STREAM_INDEX ? uiIndices : uiVertices) == 0)
            return RefuseMeshImage(pcFile, pcRecord, "it declares streams of a kind it has no elements for");
        // Offset 0 means no data. The size asked for uses the padded streams, so two streams of
        // five indices need 24 bytes. The limit on the count above keeps this product well within
        // 64 bits.
        if (uiOffset == 0 || !image.Has(uiOffset, auiCounts[k] * StreamBytes(k, uiVertices, uiIndices)))
            return RefuseMeshImage(pcFile, pcRecord, "a stream's count and size pass the end of the image");
    }
    const uint32_t uiSectionsAt = image.U32(128);
    if (uiSections &&
        (uiSectionsAt == 0 || !image.Has(uiSectionsAt, static_cast<uint64_t>(uiSections) * kImageSectionSize)))
        return RefuseMeshImage(pcFile, pcRecord, "its sections pass the end of the image");
    const uint32_t uiBoneMapAt = image.U32(136);
    if (uiBones && (uiBoneMapAt == 0 || !image.Has(uiBoneMapAt, uiBones)))
        return RefuseMeshImage(pcFile, pcRecord, "its bone map passes the end of the image");

    VnResEntity* mesh = this;
    mesh->SetBaseFlags(image.U32(48));
    mesh->m_uiMeshFlags = image.U32(116) & 0xFFu;
    mesh->m_uiBufferFlags = image.U32(120) & VN_MESH_BUFFERS_NO_INTERLEAVE;
    mesh->m_uiMorphTargetCount = image.U16(124);
    mesh->m_uiBoneCount = static_cast<uint8_t>(uiBones);
    if (uiBones) mesh->m_BoneMap.assign((image.GetData() + uiBoneMapAt), (image.GetData() + uiBoneMapAt) + uiBones);
    // The world bounds start out equal to the local ones.
    mesh->m_vLocalMin = mesh->m_vWorldMin = ImageVec3(image, 144);
    mesh->m_vLocalMax = mesh->m_vWorldMax = ImageVec3(image, 160);
    mesh->m_uiSpareWord = image.U32(260);
    mesh->m_uiSpareWord2 = image.U32(320);
    std::memcpy(mesh->m_auiUvRemap, (image.GetData() + 324), 8);
    // Both counts must be in place before AllocateStreams is called, since it takes the block
    // sizes from them.
    mesh->SetVertexCount(uiVertices);
    mesh->SetIndexCount(uiIndices);
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        if (!mesh->AllocateStreams(k, auiCounts[k]))
            return RefuseMeshImage(pcFile, pcRecord, "no memory for its streams");
        // Streams lie a padded step apart but only their real bytes are copied: with five indices
        // each, the second starts 12 bytes after the first and 10 bytes are taken. Copying the
        // padded size would write past the mesh's block.
        const uint64_t uiStride = StreamBytes(k, uiVertices, uiIndices);
        const uint64_t uiBytes =
            static_cast<uint64_t>(k == VN_STREAM_INDEX ? uiIndices : uiVertices) * VN_STREAM_ELEMENT_SIZE[k];
        for (uint32_t s = 0; s < auiCounts[k]; ++s)
            if (uiBytes)
                std::memcpy(mesh->GetStreamData(k, s), (image.GetData() + image.U32(264 + 8 * k) + s * uiStride),
                            uiBytes);
    }
    // The size is bounded by the earlier range check, as each section had to have its 96 bytes in
    // the image.
    mesh->m_Sections.resize(uiSections);
    for (uint32_t i = 0; i < uiSections; ++i) {
        const uint32_t o = uiSectionsAt + kImageSectionSize * i;
        VnMeshSection& rSection = mesh->m_Sections[i];
        rSection.m_vMin = ImageVec3(image, o);
        rSection.m_vMax = ImageVec3(image, o + 16);
        rSection.m_uiListWord = image.U32(o + 32);
        rSection.m_iFirstChild = image.I32(o + 36);
        rSection.m_iNextSibling = image.I32(o + 40);
        rSection.m_uiShadowWord = image.U32(o + 52);
        for (int32_t iLink : {rSection.m_iFirstChild, rSection.m_iNextSibling}) {
            // A link of -1 means none, and others must name a section of this mesh: with three
            // sections, -1 to 2 pass.
            if (iLink < -1 || iLink >= static_cast<int32_t>(uiSections))
                return RefuseMeshImage(pcFile, pcRecord, "a section links to a section it does not hold");
        }
        const uint32_t uiBatches = image.U32(o + 44);
        const uint32_t uiBatchesAt = image.U32(o + 48);
        if (uiBatches &&
            (uiBatchesAt == 0 || !image.Has(uiBatchesAt, static_cast<uint64_t>(uiBatches) * kImageBatchSize)))
            return RefuseMeshImage(pcFile, pcRecord, "a section's batches pass the end of the image");
        // Batches are made only after their bytes were found in the image, so a wild count cannot
        // cause a huge allocation.
        rSection.m_Batches.resize(uiBatches);
        for (uint32_t b = 0; b < uiBatches; ++b) {
            const uint32_t p = uiBatchesAt + kImageBatchSize * b;
            VnMeshBatch& rBatch = rSection.m_Batches[b];
            rBatch.m_uiPrimitiveKind = image.U16(p);
            rBatch.m_uiBaseVertex = image.U16(p + 2);
            rBatch.m_uiMinIndex = image.U16(p + 4);
            rBatch.m_uiMaxIndex = image.U16(p + 6);
            rBatch.m_uiStartIndex = image.U16(p + 8);
            rBatch.m_uiPrimitiveCount = image.U16(p + 10);
            // Only the lowest bit of this word decides; the others are ignored.
            rBatch.m_bScissor = (image.U16(p + 14) & 1) != 0;
            // Just the index is stored. The batch's material reference stays empty here, and Draw
            // skips such a batch unless the entity or an override supplies a material.
            rBatch.m_iMaterialIndex = image.I32(p + 16);
            for (int j = 0; j < 4; ++j) rBatch.m_aiScissor[j] = image.I32(p + 20 + 4 * j);
        }
    }
    // The checks the buffers rely on: indices, batches, blend data, morph targets.
    if (!mesh->Validate()) return RefuseMeshImage(pcFile, pcRecord, "it reads outside its data");
    return 1;
}

// --- the draw ---
// One render command of a mesh: streams and indices bound only when the mesh
// changes, constants sent only where they changed and in merged ranges, the
// bone palette, then one indexed draw per batch with its material (or the
// window's or command's override material).

int VnResEntity::Draw(VnMeshDrawCommand& rCommand)
{
    VnGpuDevice* pDevice = MeshDevice();
    // Without a device nothing is bound and the mesh cache is left untouched.
    if (!pDevice) return 0;
    VnMeshDeviceCache& rCache = VnGetMeshDeviceCache();
    VnMeshMaterialServices& rBinder = VnGetMeshMaterialBinder();

    // The state has two frame entries and the lowest bit of the render index picks one: index 6
    // uses entry 0 and index 7 entry 1.
    VnMeshFrameEntry* pEntry = rCommand.m_pMaterialState && rCommand.m_pMaterialState->m_pEntries
                                   ? &rCommand.m_pMaterialState->m_pEntries[VnApplicationBase::GetRenderIndex() & 1]
                                   : nullptr;
    VnMeshDrawEntity* pEntity = pEntry ? pEntry->m_pEntity : nullptr;
    // The binder reads the entity from the command, so this must come before any material is
    // applied. It is written even when null, which clears an entity left from an earlier draw.
    rCommand.m_pEntity = pEntity;

    // Streams, only when the mesh changes.
    const VnResEntity* pMesh = rCommand.m_pMesh ? rCommand.m_pMesh : this;
    // Streams, indices and morph counts come from pMesh, which the command may replace; sections,
    // batches and bones are still those of this mesh.
    const uint32_t uiP = pMesh->GetPositionStreamCount();
    // Five position streams with three morph targets leave two base streams, 0 and 1, and target 0
    // is stream 2.
    const uint32_t uiBase = uiP > pMesh->m_uiMorphTargetCount ? uiP - pMesh->m_uiMorphTargetCount : 0;
    if (pMesh != rCache.m_pLastMesh) {
        rCache.m_pLastMesh = pMesh;
        uint32_t uiSlot = 0;
        if (pMesh->IsInterleaved()) {
            // The record cannot be null here, as IsInterleaved has just found it. Slot 0 carries
            // the whole vertex and the further base positions follow in slots of their own.
            const VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
            BindStream(uiSlot++, pRecord, pRecord->m_uiStride);
            for (uint32_t i = 1; i < uiBase; ++i)
                BindStream(uiSlot++, pMesh->GetBufferRecord(VN_STREAM_POSITION, i), 16);
        } else {
            for (uint32_t i = 0; i < uiBase; ++i)
                BindStream(uiSlot++, pMesh->GetBufferRecord(VN_STREAM_POSITION, i), 16);
            // The order of this list decides the slots, and it differs from the field order of an
            // interleaved vertex. One base position, one colour, two coordinate sets and one
            // normal take slots 0, 1, 2 to 3 and 4.
            const uint32_t auiKinds[] = {VN_STREAM_COLOUR, VN_STREAM_UV, VN_STREAM_NORMAL, VN_STREAM_BLEND_INDEX,
                                         VN_STREAM_BLEND_WEIGHT};
            for (uint32_t uiKind : auiKinds) {
                for (uint32_t i = 0; i < pMesh->GetStreamCount(uiKind); ++i)
                    BindStream(uiSlot++, pMesh->GetBufferRecord(uiKind, i), VN_STREAM_ELEMENT_SIZE[uiKind]);
            }
        }
        // Cut to the slots that exist, because BindStream drops the rest. Morph streams start at
        // this slot and are not counted in it, so the value still holds when the same mesh is
        // drawn again.
        rCache.m_uiLastStreamCount = std::min<uint32_t>(uiSlot, VnMeshDeviceCache::kStreams);
    }

    const VnMeshBuffer* pIndexRecord = pMesh->GetBufferRecord(VN_STREAM_INDEX, 0);
    VnGpuIndexBuffer* pIndices = pIndexRecord ? pIndexRecord->GetIndexBuffer() : nullptr;
    // Set on each draw, also when the streams are still bound from the last one; a mesh without an
    // index record sets null.
    VnDeviceStateCache::GetInstance().SetIndices(pIndices);

    // Morph streams: numbers name morph targets, which follow the base streams.
    const uint32_t uiMorphs = (rCommand.m_uiFlags & VN_DRAW_MORPH_MASK) >> VN_DRAW_MORPH_SHIFT;
    if (uiMorphs > 0 && uiP != 1) {
        uint32_t uiBound = 0;
        // The slot follows the number bound, not i, so a skipped number leaves no gap. With one
        // base stream and three targets, the numbers 0, 7, 2 bind position streams 1 and 3 next to
        // each other, and the count written back is 2.
        for (uint32_t i = 0; i < uiMorphs && rCache.m_uiLastStreamCount + uiBound < VnMeshDeviceCache::kStreams; ++i) {
            const uint32_t uiNumber = rCommand.m_auiMorphNumbers[i];
            // A number past the mesh's morph targets would name a stream the
            // mesh does not have: it is left out, and the count written back
            // says how many were bound.
            if (uiNumber >= pMesh->m_uiMorphTargetCount) continue;
            BindStream(rCache.m_uiLastStreamCount + uiBound,
                       pMesh->GetBufferRecord(VN_STREAM_POSITION, uiBase + uiNumber), 16);
            ++uiBound;
        }
        rCommand.m_uiFlags = (rCommand.m_uiFlags & ~VN_DRAW_MORPH_MASK) | (uiBound << VN_DRAW_MORPH_SHIFT);
    }

    // Constants.
    if (pEntry) {
        // The upload order is a priority: frame entry, then material state, then the command's own
        // records, each replacing earlier values in the registers they share.
        Upload(pEntry->m_pVertex, true);
        Upload(pEntry->m_pPixel, false);
    }
    if (rCommand.m_pMaterialState) {
        Upload(rCommand.m_pMaterialState->m_pVertex, true);
        Upload(rCommand.m_pMaterialState->m_pPixel, false);
    }
    Upload(rCommand.m_pVertexConstants, true);
    Upload(rCommand.m_pPixelConstants, false);

    // Bone palette of a skinned mesh: four registers per slot from 103.
    if (m_uiBoneCount && pEntity) {
        // k is the slot that blend indices refer to, and the bone map turns it into the entity's
        // bone number.
        const uint32_t uiBones = std::min<uint32_t>(m_uiBoneCount, VN_MESH_MAX_BONES);
        for (uint32_t k = 0; k < uiBones && k < m_BoneMap.size(); ++k) {
            // 0xFF marks a slot with no bone; its registers are left as they are and the later
            // slots keep their places.
            if (m_BoneMap[k] == 0xFF) continue;
            VnMatrix44 matrix;
            // (An entity without an animator answers its bind pose, so every
            // slot gets its matrix.)
            if (!pEntity->GetBoneMatrix(m_BoneMap[k], matrix)) break;
            // Four registers hold the 16 floats of the matrix starting at its first row. Slot 2
            // goes to registers 111 to 114.
            SetConstants(true, VN_MESH_BONE_REGISTER + 4 * k, 4, &matrix.vRowX.x);
        }
    }
    VnDeviceStateCache::GetInstance().FlushConstants();

    // The first override found wins: the one set in the cache, then the rendering window's, then
    // the command's. With one in force, the batches' own materials are not bound for drawing.
    VnNodeBase* pOverride = rCache.m_pWindowOverride ? rCache.m_pWindowOverride : RenderingWindowOverride();
    if (!pOverride) pOverride = rCommand.m_pOverrideMaterial;
    int iResult = 0;
    if (!pOverride) {
        for (const VnMeshSection& rSection : m_Sections) {
            // A command that names a section draws that one alone.
            if (rCommand.m_pSection && &rSection != rCommand.m_pSection) continue;
            for (const VnMeshBatch& rBatch : rSection.m_Batches) {
                VnMaterialInstance* pInstance =
                    pEntity ? pEntity->GetMaterialInstance(rBatch.m_uiMaterialSlot) : nullptr;
                // The entity's instance for the slot comes before the batch's own material; with
                // neither, the batch is skipped and the result of the batch before it stands.
                if (pInstance) {
                    iResult = rBinder.ApplyInstance(pInstance, rCommand);
                } else {
                    if (!rBatch.m_Material) continue;
                    iResult = rBinder.Apply(rBatch.m_Material.Get(), rCommand);
                }
                // A batch whose material could not be bound is not drawn, but the loop goes on, so
                // the returned value is that of the last material tried.
                if (iResult) DrawBatch(rBatch);
            }
        }
        return iResult;
    }

    const VnMeshMaterialServices::OverrideKind eKind = rBinder.GetOverrideKind(pOverride);
    static const float s_afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const float s_afOne[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float afOverrideGlowMul[4];
    float afOverrideGlowAdd[4];
    // The additive glow takes its colours from the entity, so the override holds this entity's
    // pair before it is bound. The subtractive one uses a fixed pair, multiplier 0 and addend 1,
    // and needs no entity.
    if (eKind == VnMeshMaterialServices::Override_GlowAdd && pEntity) {
        pEntity->GetGlowColours(afOverrideGlowMul, afOverrideGlowAdd);
        rBinder.SetGlowColours(pOverride, afOverrideGlowMul, afOverrideGlowAdd);
    } else if (eKind == VnMeshMaterialServices::Override_GlowSub) {
        rBinder.SetColours(pOverride, s_afZero, s_afOne);
    }
    // The override is bound once for the whole mesh, and if that fails nothing is drawn. Only the
    // shadow-map kind binds it again for each batch.
    iResult = rBinder.Apply(pOverride, rCommand);
    if (!iResult) return 0;
    // Read back from the override so that the loop has values without an entity too; they are then
    // whatever the override already held.
    rBinder.GetGlowColours(pOverride, afOverrideGlowMul, afOverrideGlowAdd);

    for (const VnMeshSection& rSection : m_Sections) {
        if (rCommand.m_pSection && &rSection != rCommand.m_pSection) continue;
        for (const VnMeshBatch& rBatch : rSection.m_Batches) {
            VnMaterialInstance* pInstance = pEntity ? pEntity->GetMaterialInstance(rBatch.m_uiMaterialSlot) : nullptr;
            // This material is not bound; it only supplies glow colours or alpha-test settings. It
            // can be null, which the plain binder answers with multiplier 1 and addend 0.
            VnNodeBase* pBatchMaterial = pInstance ? rBinder.GetInstanceMaterial(pInstance) : rBatch.m_Material.Get();
            if (eKind == VnMeshMaterialServices::Override_GlowAdd) {
                float afMul[4];
                float afAdd[4];
                rBinder.GetGlowColours(pBatchMaterial, afMul, afAdd);
                // Multipliers are multiplied and addends added: 0.5 in the batch with 2 in the
                // override gives 1, and 0.25 with 0.5 gives 0.75.
                for (int i = 0; i < 4; ++i) {
                    afMul[i] *= afOverrideGlowMul[i];
                    afAdd[i] += afOverrideGlowAdd[i];
                }
                rBinder.SetColours(pOverride, afMul, afAdd);
            } else if (eKind == VnMeshMaterialServices::Override_GlowSub) {
                rBinder.SetColours(pOverride, s_afZero, s_afOne);
            } else if (eKind == VnMeshMaterialServices::Override_ToShadowMap) {
                // The alpha-test fields must be copied before the override is applied, so that the
                // state bound is that of this batch. The batch's texture is bound after it, so
                // that it is the one left on the sampler when the batch is drawn.
                rBinder.TakeAlphaTest(pOverride, pBatchMaterial);
                iResult = rBinder.Apply(pOverride, rCommand);
                rBinder.BindAlphaTexture(pBatchMaterial);
                // Applying the override may have set constants since the flush before the loop, so
                // they are sent before this batch draws.
                VnDeviceStateCache::GetInstance().FlushConstants();
                if (!iResult) continue;
            }
            DrawBatch(rBatch);
        }
    }
    return iResult;
}
