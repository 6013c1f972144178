// VnBinaryNodeFile: one binary node file (".vpc") decoded into native objects,
// before anything of it is linked into the engine. Decode checks every offset,
// count, index and size against the bytes present and refuses the whole file
// at the first failed check (a logged message names the file and the check);
// it creates the chunk headers and resources through the type registry and
// hands each to its class's image decoder. The file node (VnDefFileNode) then
// links the result on the thread that owns the scene. The layout is in
// docs/formats.md, "Binary node files".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/object/VnAttributeTrack.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnClassId.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnStoredImage.h"

class VnTypeRecord;

// One attribute track of a chunk, as stored.
struct VnBinaryNodeTrack
{
    std::string m_name;
    uint32_t m_uiFlags = 0; // the stored flags word: kind in bits 0-5, bit 22 list off
    uint32_t m_uiKind = 0;
    bool m_bHasKeys = false;
    uint32_t m_uiCount = 0; // n: elements of the time and value blocks (keys + 1)
    bool m_bHold = false;
    uint32_t m_uiCurrentKey = 0;
    float m_fPlayTime = 0.0f;
    std::vector<float> m_aTimes;    // n: duration, then the key times
    std::vector<uint8_t> m_aValues; // n elements (or one fixed value) of the kind's size
    std::string m_text;             // text kinds
    bool m_bData = false;           // a data track: m_aValues holds its key block as stored
};

// Frees a whole list of attribute tracks that no definition took.
struct VnAttributeTrackListDeleter
{
    void operator()(VnAttributeTrack* pFirst) const { VnAttributeTrack::FreeList(pFirst); }
};
using VnAttributeTrackList = std::unique_ptr<VnAttributeTrack, VnAttributeTrackListDeleter>;

struct VnBinaryNodeChunk
{
    uint32_t m_uiHeaderOffset = 0;
    VnClassId m_cHeaderClass = 0;
    // The decoded header; null when its class is unknown (the chunk is skipped).
    std::unique_ptr<VnChunkHeaderBase> m_pHeader;
    std::vector<VnBinaryNodeTrack> m_aTracks;
    // The same tracks made playable, for the definition to take.
    VnAttributeTrackList m_pTrackList;
    // The decoded resource, owned here until a definition takes it; null when
    // the chunk has none or its class is unknown.
    std::unique_ptr<VnNodeBase> m_pResource;
    VnClassId m_cResourceClass = 0;
    // A loaded definition of the chunk's name, found while decoding: the chunk
    // shares it, and its resource was not read.
    VnNodeRef m_shared;
};

class VnBinaryNodeFile
{
public:
    enum Result
    {
        VN_BNF_LOADED,
        VN_BNF_EMPTY,   // a file of no bytes: no node, and no message
        VN_BNF_REFUSED, // logged
    };

    // Stored sizes of the file node's image and of the records inside it.
    static constexpr uint32_t FILE_NODE_SIZE = 288;
    static constexpr uint32_t HEADER_BASE_SIZE = 104;
    static constexpr uint32_t TRACK_SIZE = 40;
    static constexpr uint32_t KEY_BLOCK_SIZE = 20;
    static constexpr uint32_t RESOURCE_MIN_SIZE = 96; // a resource is a node image

    // Asked for each chunk with a resource while decoding: a loaded definition
    // the chunk shares (its resource is then not read), or null.
    using SharedDefinitionFinder = std::function<VnNodeRef(const VnChunkHeaderBase&)>;
    void SetSharedDefinitionFinder(SharedDefinitionFinder finder) { m_findShared = std::move(finder); }

    // Decodes the bytes of a file. uiFileNodeObjectSize is the registered
    // object size of the file node's class. On refusal the object holds nothing.
    Result Decode(const uint8_t* pData, size_t uiSize, const char* pcFileName, uint32_t uiFileNodeObjectSize);

    uint32_t GetVersion() const { return m_uiVersion; }
    uint32_t GetBaseFlags() const { return m_uiBaseFlags; }
    uint32_t GetExtFlags() const { return m_uiExtFlags; }
    std::vector<VnBinaryNodeChunk>& GetChunks() { return m_aChunks; }
    // What the last refusal said (without the file name).
    const std::string& GetError() const { return m_error; }

    // The value size of a track kind: 4, 8 or 16; 0 for the text kinds and
    // node references (a name); -1 for a kind a track cannot carry.
    static int TrackValueSize(uint32_t uiKind);
    // Tracks whose key block is data of their own, not keys.
    static bool IsDataTrackName(const std::string& name);

private:
    bool Refuse(const std::string& what);
    bool DecodeFileNode(uint32_t uiFileNodeObjectSize);
    bool DecodeChunk(uint32_t uiIndex, uint32_t uiOffset, uint32_t& uiNextOffset);
    bool DecodeTracks(uint32_t uiIndex, uint32_t uiHeader, uint32_t uiObjectSize, uint32_t uiHeaderSize,
                      VnBinaryNodeChunk& chunk);
    bool MakeTrackList(uint32_t uiIndex, VnBinaryNodeChunk& chunk);
    bool DecodeResource(uint32_t uiIndex, uint32_t uiOffset, VnBinaryNodeChunk& chunk);
    bool CheckParents();

    // The registered type (null when none) and image decoder of a stored
    // class. Each class met is looked up once per decode: walking the
    // registry's list for every chunk touched every record again, and once
    // the decoded objects no longer left the records in the cache, a large
    // file paid a cache miss per record per chunk.
    struct StoredClass
    {
        VnClassId m_cClass = 0;
        uint32_t m_uiKind = 0;
        uint32_t m_uiObjectSize = 0;
        VnTypeRecord* m_pType = nullptr;
        VnImageDecodeFunction m_pfnDecode = nullptr;
    };
    StoredClass LookUpClass(VnClassId cClass, uint32_t uiKind, uint32_t uiObjectSize);
    // By class id and object size, one table for headers and one for resources.
    std::unordered_map<uint64_t, StoredClass> m_aClasses[2];

    const uint8_t* m_pData = nullptr;
    size_t m_uiFileSize = 0;
    uint32_t m_uiImageSize = 0; // N
    uint32_t m_uiVersion = 0;
    uint32_t m_uiBaseFlags = 0;
    uint32_t m_uiExtFlags = 0;
    std::vector<VnBinaryNodeChunk> m_aChunks;
    std::string m_error;
    SharedDefinitionFinder m_findShared;
};
