// Writes binary node files (".vpc") in our layout (docs/formats.md, "Binary
// node files") for tests, benchmarks and demo data: the file node's image,
// one chunk header per definition (with its texts and attribute tracks) and
// the resource images the chunks point to.
//
// Typical use (a writer of another format adds its resource image):
//
//   VnImageBuilder texture = VnImageBuilder::NodeImage(VN_CLASSID("VMTR"), uiTextureObjectSize);
//   texture.U32(96, ...);                                  // the class's own fields
//   texture.Slot(120, texture.Append(pixels.data(), pixels.size(), 16));
//   VnVpcWriterChunk chunk;                                // a header of the base class
//   chunk.m_cDefClass = VN_CLASSID("VTXD");
//   chunk.m_name = "Textures/Brick";
//   chunk.m_aResource = texture.Finish();
//   VnVpcWriter writer;
//   writer.AddChunk(chunk);
//   writer.WriteFile("Data/Levels/Brick.vpc", error);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/object/VnClassId.h"

// A growing little-endian object image: the fixed part of a class's stored
// object, then the data its pointer slots reach. Offsets are from the image's
// start; a slot holds its target's offset from that start (0: null).
class VnImageBuilder
{
public:
    VnImageBuilder() = default;
    // Zero bytes of the object size with the class signature at 8-23 (class
    // id, image size, 0, object size).
    VnImageBuilder(VnClassId cClass, uint32_t uiObjectSize);
    // A node image: the signature, then the node base's stored defaults
    // (base flags 0x40080383 with FromFile, key "VMUK", extended flags 0x1F,
    // no fix-ups, -1 at 92). Resource images start this way.
    static VnImageBuilder NodeImage(VnClassId cClass, uint32_t uiObjectSize);

    void U8(uint32_t uiOffset, uint8_t uiValue);
    void U16(uint32_t uiOffset, uint16_t uiValue);
    void U32(uint32_t uiOffset, uint32_t uiValue);
    void I32(uint32_t uiOffset, int32_t iValue) { U32(uiOffset, static_cast<uint32_t>(iValue)); }
    void F32(uint32_t uiOffset, float fValue);
    void Bytes(uint32_t uiOffset, const void* pData, size_t uiSize);
    // A pointer slot: the target's offset, then a zero word.
    void Slot(uint32_t uiSlotOffset, uint32_t uiTargetOffset);

    // Appends bytes at the end, first padding the image to the alignment;
    // answers their offset.
    uint32_t Append(const void* pData, size_t uiSize, uint32_t uiAlignment = 4);
    // Appends a zero-terminated text; answers its offset.
    uint32_t AppendText(const std::string& text);
    // As AppendText, but an empty text is not written and answers 0 (no text).
    uint32_t AppendOptionalText(const std::string& text);
    // Pads the image to a multiple of the alignment.
    void Align(uint32_t uiAlignment);
    // Zero-extends the image to at least uiSize bytes.
    void Grow(size_t uiSize);

    uint32_t Size() const { return static_cast<uint32_t>(m_a.size()); }
    const std::vector<uint8_t>& Data() const { return m_a; }
    // Pads to 4 bytes, stores the image size at 12 and answers the bytes.
    std::vector<uint8_t> Finish();
    // Answers the bytes as they stand (nothing padded or stored) and leaves the image empty.
    std::vector<uint8_t> Take() { return std::move(m_a); }

private:
    std::vector<uint8_t> m_a;
};

// An attribute track of a chunk: the keys of one declared attribute of the
// definition, by name. Value kinds: 5 (uint32), 6 (int32), 7 (float), 14
// (vector2), 15 (vector3), 16 (vector4) with keys; 3, 11 and 19 (texts) with
// one fixed text and no keys; 22 (a node reference) with the referenced
// node's name as its text, found when the file is linked.
struct VnVpcWriterTrack
{
    std::string m_name;
    uint32_t m_uiKind = 7;
    bool m_bHold = false;           // no interpolation between keys
    float m_fDuration = 0.0f;       // the loop length
    std::vector<float> m_aTimes;    // key times, ascending (none: a fixed value)
    std::vector<uint8_t> m_aValues; // one value per key (or the one fixed value), of the kind's size
    std::string m_text;             // text kinds; the node's name for a node reference
    // A data track (kind 3, no values): its key block as it is to be stored
    // (a stream's "RigChannelNames" list).
    std::vector<uint8_t> m_aKeyBlock;
};

// One chunk: a header that creates one definition. Either the writer lays out
// the header from the fields below, or m_aHeaderImage carries a complete
// header image made by another writer (VnAnimWriter), whose resource offset,
// parent chunk, next and track slots the node-file writer fills in.
struct VnVpcWriterChunk
{
    VnClassId m_cHeaderClass = VN_CLASSID("VCHB"); // the header class; "VCHB" asks the definition's manager
    uint32_t m_uiObjectSize = 104;                 // the header class's stored object size
    VnClassId m_cDefClass = VN_CLASSID("VBDN");    // the definition to create
    std::string m_name;
    std::string m_tag;                    // empty: no tag
    int32_t m_iParent = -1;               // index of the parent's chunk in this file (-1: none)
    uint32_t m_uiBaseFlags = 0x40080381u; // given to the definition
    uint32_t m_uiExtFlags = 0x1Fu;        // given to the definition
    uint32_t m_uiPackedWord = 1023;       // low 10 bits: binding channel (sign-extended)
    std::vector<uint8_t> m_aFields;       // the class's own fields, from offset 104 (at most object size - 104 bytes)
    std::vector<VnVpcWriterTrack> m_aTracks; // the definition's attribute tracks
    // Data blocks that follow the header's texts, each reached through the
    // 8-byte slot at its offset inside the object (curves, name lists).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> m_aBlocks;
    std::vector<uint8_t> m_aHeaderImage; // a complete header image instead of the fields above
    std::vector<uint8_t> m_aResource;    // the resource image (24-byte header first); empty: none
};

class VnVpcWriter
{
public:
    // The format version written (47; the reader also takes 46).
    void SetVersion(uint32_t uiVersion) { m_uiVersion = uiVersion; }
    // Adds a chunk; answers its index (the index parents name).
    int AddChunk(const VnVpcWriterChunk& chunk);
    size_t GetChunkCount() const { return m_aChunks.size(); }
    VnVpcWriterChunk& GetChunk(size_t i) { return m_aChunks[i]; }

    // The whole file. False with a message in error when a chunk cannot be
    // written or the engine would refuse the file (a parent index out of
    // range, a chunk its own parent or ancestor, fields beyond the object
    // size, a malformed header or resource image, a track whose values do not
    // fit its keys or whose keys do not go forward within its duration, a file
    // over 2 GB).
    bool Build(std::vector<uint8_t>& out, std::string& error) const;
    // Builds and writes to a host file (written to a temporary name, then renamed).
    bool WriteFile(const char* pcHostPath, std::string& error) const;

    // Reads a description (docs/formats.md, "Writer description"): a root
    // <VnNodeFile> with one <Chunk> per definition. Adds its chunks; false
    // (nothing added) with a message naming the element when it is malformed.
    // <ResourceFile> paths are taken relative to the base folder.
    bool ReadDescription(const char* pcXml, size_t uiLength, const char* pcBaseFolder, std::string& error);

    // An animation stream's list of its channels' rig names is a data track
    // the engine knows by this name ("RigChannelNames", in any case): a track
    // of another shape by that name would be read as the list, and refused.
    static bool IsChannelListName(const std::string& name);

private:
    // The chunks of the first loop of parent links (each chunk its own
    // ancestor), in the order the links run; empty when none loops. Parents
    // outside the chunks end a walk (Build refuses them on their own).
    static std::vector<size_t> FirstParentLoop(const std::vector<VnVpcWriterChunk>& aChunks);
    // A loop for a message: "2 under 3 under 2".
    static std::string ParentLoopText(const std::vector<size_t>& aLoop);

    uint32_t m_uiVersion = 47;
    std::vector<VnVpcWriterChunk> m_aChunks;
};

// Stored sizes of the file node's image.
constexpr uint32_t VN_VPC_FILE_NODE_SIZE = 288;
constexpr uint32_t VN_VPC_HEADER_BASE_SIZE = 104;
