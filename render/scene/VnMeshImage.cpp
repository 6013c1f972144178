// Decoding the stored images of meshes and entity headers, field by field,
// every offset and count checked against the bytes present.
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnStoredImage.h"
#include "render/scene/VnDefEntityNode.h"
#include "render/scene/VnResEntity.h"

namespace
{
// Stored sizes of one section and one batch. Whole arrays are checked with these, so the field
// reads in the loops need no checks of their own as long as their offsets stay below 96 and 40.
constexpr uint32_t kImageSectionSize = 96;
constexpr uint32_t kImageBatchSize = 40;

// A bounded view of the image that owns nothing. Apart from Text, the readers do not check their
// offset, so Has must have covered the range first.
class VnMeshImageReader
{
public:
    VnMeshImageReader(const uint8_t* pImage, size_t uiSize) : m_p(pImage), m_uiSize(uiSize) {}
    bool Has(uint64_t uiOffset, uint64_t uiBytes) const
    {
        // Written as a subtraction so that no sum can overflow. In 100 bytes, offset 96 with 8
        // bytes fails because only 4 remain, while an empty range at offset 100 passes.
        return uiOffset <= m_uiSize && uiBytes <= m_uiSize - uiOffset;
    }
    uint32_t U32(size_t o) const
    {
        uint32_t ui;
        // Copied instead of read through a cast pointer, because offsets in an image need not be
        // aligned for the type.
        std::memcpy(&ui, m_p + o, 4);
        return ui;
    }
    int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
    uint16_t U16(size_t o) const
    {
        uint16_t ui;
        std::memcpy(&ui, m_p + o, 2);
        return ui;
    }
    float F32(size_t o) const
    {
        float f;
        std::memcpy(&f, m_p + o, 4);
        return f;
    }
    VnVector4 Vec3(size_t o) const { return VnVector4(F32(o), F32(o + 4), F32(o + 8), 0.0f); }
    const uint8_t* At(size_t o) const { return m_p + o; }
    // A zero-terminated text at the offset, inside the image; empty for offset 0.
    bool Text(uint32_t uiOffset, std::string& out) const
    {
        out.clear();
        if (uiOffset == 0) return true;
        if (uiOffset >= m_uiSize) return false;
        // The search stops at the image's end, so a text without its terminator is refused rather
        // than read on into whatever follows.
        const void* pEnd = std::memchr(m_p + uiOffset, 0, m_uiSize - uiOffset);
        if (!pEnd) return false;
        out.assign(reinterpret_cast<const char*>(m_p + uiOffset), static_cast<const uint8_t*>(pEnd) - (m_p + uiOffset));
        return true;
    }

private:
    const uint8_t* m_p;
    size_t m_uiSize;
};

// The false returned here becomes the 0 that DecodeFields gives for failure, so each refusal is a
// single return statement.
bool RefuseMeshImage(const char* pcFile, const char* pcRecord, const char* pcWhat)
{
    VnLog("%s: %s image refused: %s", pcFile ? pcFile : "(no file)", pcRecord, pcWhat);
    return false;
}

// Bytes one stream occupies in the image, padded to a multiple of four: 6 bytes of data take 8.
// The count is widened before the multiplication so the product cannot wrap at 32 bits.
uint64_t StreamBytes(uint32_t uiKind, uint32_t uiVertices, uint32_t uiIndices)
{
    const uint64_t uiBytes =
        static_cast<uint64_t>(uiKind == VN_STREAM_INDEX ? uiIndices : uiVertices) * VN_STREAM_ELEMENT_SIZE[uiKind];
    return (uiBytes + 3) & ~3ull;
}
} // namespace

VnTNodeRef<VnResEntity> VnResEntity::DecodeImage(const uint8_t* pImage, size_t uiSize, const char* pcFile)
{
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    // A refused mesh may be partly filled; its only reference is dropped here, so no caller gets
    // to see it.
    if (!mesh->DecodeFields(pImage, uiSize, pcFile)) return nullptr;
    return mesh;
}

int VnResEntity::DecodeFields(const uint8_t* pImage, size_t uiSize, const char* pcFile)
{
    const char* pcRecord = "mesh";
    // This reader spans all the bytes given and serves only for the header. Once the stored size
    // is accepted, a second reader is limited to it, so offsets cannot reach into data behind this
    // mesh.
    VnMeshImageReader r(pImage, uiSize);
    if (!pImage || !r.Has(0, VN_RES_ENTITY_IMAGE_SIZE))
        return RefuseMeshImage(pcFile, pcRecord, "shorter than 384 bytes");
    if (r.U32(8) != VN_CLASSID("VMER") || r.U32(20) != VN_RES_ENTITY_IMAGE_SIZE)
        return RefuseMeshImage(pcFile, pcRecord, "not a mesh of object size 384");
    const uint32_t uiImageSize = r.U32(12);
    if (uiImageSize < VN_RES_ENTITY_IMAGE_SIZE || uiImageSize > uiSize)
        return RefuseMeshImage(pcFile, pcRecord, "its size passes the end of the data");
    const VnMeshImageReader image(pImage, uiImageSize);

    const uint32_t uiSections = image.U32(112);
    // The bone count is a single byte, so it cannot exceed 255.
    const uint32_t uiBones = pImage[126];
    const uint32_t uiVertices = image.U32(252);
    const uint32_t uiIndices = image.U32(256);
    if (uiVertices > VN_MESH_MAX_VERTICES) return RefuseMeshImage(pcFile, pcRecord, "more than 65536 vertices");
    uint32_t auiCounts[VN_STREAM_KIND_COUNT];
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        auiCounts[k] = image.U32(224 + 4 * k);
        // The offsets lie in a table of 8-byte entries from 264, so kind 2 has its offset at 280.
        // For a kind without streams it is not looked at.
        const uint32_t uiOffset = image.U32(264 + 8 * k);
        if (auiCounts[k] == 0) continue;
        // A stream of no elements costs no image bytes, so its count is bounded here, before anything is made.
        if (auiCounts[k] > VN_MESH_MAX_STREAMS_PER_KIND)
            return RefuseMeshImage(pcFile, pcRecord, "more than 65536 streams of one kind");
        if ((k == VN_STREAM_INDEX ? uiIndices : uiVertices) == 0)
            return RefuseMeshImage(pcFile, pcRecord, "it declares streams of a kind it has no elements for");
        // Offset 0 means absent, which contradicts a count above zero. The size includes the
        // padding of every stream, the last one too.
        if (uiOffset == 0 || !image.Has(uiOffset, auiCounts[k] * StreamBytes(k, uiVertices, uiIndices)))
            return RefuseMeshImage(pcFile, pcRecord, "a stream's count and size pass the end of the image");
    }
    const uint32_t uiSectionsAt = image.U32(128);
    // Widened to 64 bits because the count comes straight from the image: 50,000,000 sections of
    // 96 bytes are 4,800,000,000, which would wrap in 32 bits and could pass the check.
    if (uiSections &&
        (uiSectionsAt == 0 || !image.Has(uiSectionsAt, static_cast<uint64_t>(uiSections) * kImageSectionSize)))
        return RefuseMeshImage(pcFile, pcRecord, "its sections pass the end of the image");
    const uint32_t uiBoneMapAt = image.U32(136);
    if (uiBones && (uiBoneMapAt == 0 || !image.Has(uiBoneMapAt, uiBones)))
        return RefuseMeshImage(pcFile, pcRecord, "its bone map passes the end of the image");

    // From here on the object is being written, so a refusal below leaves it partly filled and the
    // caller has to discard it.
    VnResEntity* mesh = this;
    mesh->SetBaseFlags(image.U32(48));
    mesh->m_uiMeshFlags = image.U32(116) & 0xFFu;
    // Only this one flag is taken from the image; the other stored bits are dropped.
    mesh->m_uiBufferFlags = image.U32(120) & VN_MESH_BUFFERS_NO_INTERLEAVE;
    mesh->m_uiMorphTargetCount = image.U16(124);
    mesh->m_uiBoneCount = static_cast<uint8_t>(uiBones);
    if (uiBones) mesh->m_BoneMap.assign(image.At(uiBoneMapAt), image.At(uiBoneMapAt) + uiBones);
    // The world bounds start out equal to the local ones.
    mesh->m_vLocalMin = mesh->m_vWorldMin = image.Vec3(144);
    mesh->m_vLocalMax = mesh->m_vWorldMax = image.Vec3(160);
    mesh->m_uiSpareWord = image.U32(260);
    mesh->m_uiSpareWord2 = image.U32(320);
    std::memcpy(mesh->m_auiUvRemap, image.At(324), 8);
    // AllocateStreams is told only how many streams to make, so the vertex and index counts that
    // give their size are set before it.
    mesh->SetVertexCount(uiVertices);
    mesh->SetIndexCount(uiIndices);
    for (uint32_t k = 0; k < VN_STREAM_KIND_COUNT; ++k) {
        if (!mesh->AllocateStreams(k, auiCounts[k]))
            return RefuseMeshImage(pcFile, pcRecord, "no memory for its streams");
        // The stride between stored streams includes padding, but only the real bytes are copied.
        // With 6 bytes of data, stream 1 is read from 8 bytes after stream 0.
        const uint64_t uiStride = StreamBytes(k, uiVertices, uiIndices);
        const uint64_t uiBytes =
            static_cast<uint64_t>(k == VN_STREAM_INDEX ? uiIndices : uiVertices) * VN_STREAM_ELEMENT_SIZE[k];
        for (uint32_t s = 0; s < auiCounts[k]; ++s)
            if (uiBytes)
                std::memcpy(mesh->GetStreamData(k, s), image.At(image.U32(264 + 8 * k) + s * uiStride), uiBytes);
    }
    // The count was checked against the image above, so the memory asked for here is bounded by
    // the size of the data.
    mesh->m_Sections.resize(uiSections);
    for (uint32_t i = 0; i < uiSections; ++i) {
        const size_t o = uiSectionsAt + static_cast<size_t>(kImageSectionSize) * i;
        VnMeshSection& rSection = mesh->m_Sections[i];
        rSection.m_vMin = image.Vec3(o);
        rSection.m_vMax = image.Vec3(o + 16);
        rSection.m_uiListWord = image.U32(o + 32);
        rSection.m_iFirstChild = image.I32(o + 36);
        rSection.m_iNextSibling = image.I32(o + 40);
        // Links are section indices, with -1 for none: of 3 sections, -1 to 2 are accepted. The
        // cast cannot turn negative, since 96 bytes per section within a 32-bit image size keep
        // the count under 45 million.
        for (int32_t iLink : {rSection.m_iFirstChild, rSection.m_iNextSibling}) {
            if (iLink < -1 || iLink >= static_cast<int32_t>(uiSections))
                return RefuseMeshImage(pcFile, pcRecord, "a section links to a section it does not hold");
        }
        const uint32_t uiBatches = image.U32(o + 44);
        const uint32_t uiBatchesAt = image.U32(o + 48);
        // Each section has its own batch array, checked before the resize so that a bad count
        // never leads to an allocation.
        if (uiBatches &&
            (uiBatchesAt == 0 || !image.Has(uiBatchesAt, static_cast<uint64_t>(uiBatches) * kImageBatchSize)))
            return RefuseMeshImage(pcFile, pcRecord, "a section's batches pass the end of the image");
        rSection.m_Batches.resize(uiBatches);
        for (uint32_t b = 0; b < uiBatches; ++b) {
            const size_t p = uiBatchesAt + static_cast<size_t>(kImageBatchSize) * b;
            VnMeshBatch& rBatch = rSection.m_Batches[b];
            rBatch.m_uiPrimitiveKind = image.U16(p);
            rBatch.m_uiBaseVertex = image.U16(p + 2);
            rBatch.m_uiMinIndex = image.U16(p + 4);
            rBatch.m_uiMaxIndex = image.U16(p + 6);
            rBatch.m_uiStartIndex = image.U16(p + 8);
            rBatch.m_uiPrimitiveCount = image.U16(p + 10);
            // Only the lowest bit of this word counts as the scissor flag.
            rBatch.m_bScissor = (image.U16(p + 14) & 1) != 0;
            rBatch.m_iMaterialIndex = image.I32(p + 16);
            // Left, top, width and height, in the order DrawBatch expects.
            for (int j = 0; j < 4; ++j) rBatch.m_aiScissor[j] = image.I32(p + 20 + 4 * j);
        }
    }
    // The checks the buffers rely on: indices, batches, blend data, morph targets.
    if (!mesh->Validate()) return RefuseMeshImage(pcFile, pcRecord, "it reads outside its data");
    return 1;
}

std::unique_ptr<VnDefEntityHeader> VnDefEntityHeader::DecodeImage(const uint8_t* pImage, size_t uiSize,
                                                                  const char* pcFile)
{
    auto header = std::make_unique<VnDefEntityHeader>();
    // A header decoded on its own has no loader behind it, so the base fields are asked for as
    // well.
    if (!header->DecodeFields(pImage, uiSize, pcFile, true)) return nullptr;
    return header;
}

int VnDefEntityHeader::DecodeFields(const uint8_t* pImage, size_t uiSize, const char* pcFile, bool bBase)
{
    const char* pcRecord = "entity header";
    VnMeshImageReader r(pImage, uiSize);
    if (!pImage || !r.Has(0, VN_DEF_ENTITY_HEADER_IMAGE_SIZE))
        return RefuseMeshImage(pcFile, pcRecord, "shorter than 336 bytes");
    if (r.U32(8) != VN_CLASSID("VEDH") || r.U32(20) != VN_DEF_ENTITY_HEADER_IMAGE_SIZE)
        return RefuseMeshImage(pcFile, pcRecord, "not an entity header of object size 336");
    const uint32_t uiImageSize = r.U32(12);
    if (uiImageSize < VN_DEF_ENTITY_HEADER_IMAGE_SIZE || uiImageSize > uiSize)
        return RefuseMeshImage(pcFile, pcRecord, "its size passes the end of the data");
    const VnMeshImageReader image(pImage, uiImageSize);
    // Both texts go into locals first, and this is the last check that can fail, so a refused
    // header is left unchanged. They are checked even when bBase is false and they are not stored.
    std::string name, tag;
    if (!image.Text(image.U32(32), name) || !image.Text(image.U32(40), tag))
        return RefuseMeshImage(pcFile, pcRecord, "its name or tag passes the end of the image");

    VnDefEntityHeader* header = this;
    // The node-file loader fills the chunk-header base itself.
    if (bBase) {
        header->m_cDefClassId = image.U32(24);
        header->m_uiResourceOffset = image.U32(28);
        header->m_name = name.c_str();
        header->m_tag = tag.c_str();
        header->m_iParentChunk = image.I32(52);
        header->m_uiBaseFlags = image.U32(56);
        header->m_uiExtFlags = image.U32(60);
        header->m_uiPackedWord = image.U32(96);
    }
    header->m_Lod.m_iLevel = image.I32(104);
    for (int i = 0; i < 4; ++i) header->m_Lod.m_afValues[i] = image.F32(108 + 4 * i);
    header->m_Lod.m_uiWord = image.U32(124);
    header->m_Lod.m_uiWord2 = image.U32(136);
    header->m_Fog.FogNear = image.F32(140);
    header->m_Fog.FogFar = image.F32(144);
    header->m_Fog.FogMin = image.F32(148);
    header->m_Fog.FogMax = image.F32(152);
    header->m_Fog.FogColour = VnVector4(image.F32(156), image.F32(160), image.F32(164), image.F32(168));
    VnAtmosScatterSettings scatter;
    scatter.RaylieghHeight = image.F32(172);
    scatter.MieHeight = image.F32(176);
    scatter.SunIntensity = image.F32(180);
    scatter.DepthMultiplier = image.F32(184);
    // Vec3 reads three floats and sets the fourth to 0, so the words at 200 and 216 are passed
    // over. The fog colour and MieScatterParams do use all four of theirs.
    scatter.RaylieghScatter = image.Vec3(188);
    scatter.MieScatter = image.Vec3(204);
    scatter.MieScatterParams = VnVector4(image.F32(220), image.F32(224), image.F32(228), image.F32(232));
    header->m_Scatter = scatter;
    // Stored row by row: element 6 is row 1, column 2, read from offset 260. The 64 bytes end at
    // 300, where the transform flags begin.
    for (int i = 0; i < 16; ++i) header->m_LocalMatrix.At(i / 4, i % 4) = image.F32(236 + 4 * i);
    header->m_uiTransformFlags = image.U32(300);
    header->m_iAnimatorChannel = image.I32(304);
    header->m_uiRenderDefFlags = image.U32(308);
    return 1;
}

namespace
{
int DecodeMeshImage(VnObjectBase* pObject, const VnStoredImage& image)
{
    // The cast checks the object's real type, so an object of another class gives 0 and is not
    // written to.
    auto* pMesh = dynamic_cast<VnResEntity*>(pObject);
    return pMesh ? pMesh->DecodeFields(image.GetData(), image.GetSize(), "binary node file") : 0;
}

int DecodeEntityHeaderImage(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = dynamic_cast<VnDefEntityHeader*>(pObject);
    // Passes false for bBase, which keeps the name, tag, parent and flags the loader fills in from
    // being overwritten.
    return pHeader ? pHeader->DecodeFields(image.GetData(), image.GetSize(), "binary node file", false) : 0;
}
} // namespace

// These class ids are the ones DecodeFields tests at offset 8 of the image, so an id changed here
// has to change there too. Call this before loading node files that hold such images.
void VnRegisterRenderSceneImageDecoders()
{
    VnRegisterImageDecoder(VN_CLASSID("VMER"), &DecodeMeshImage);
    VnRegisterImageDecoder(VN_CLASSID("VEDH"), &DecodeEntityHeaderImage);
}
