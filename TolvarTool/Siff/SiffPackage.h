// UI-tool ("Siff") packages: the files of a package, the chunks inside them,
// the checks every chunk passes before anything of it is used, the registry
// of chunk handlers and the package loader that installs and releases the
// chunks of a package.
//
// The files are read whole and kept; they are never written into. A
// reference field of a payload holds an offset from the payload's start and
// is used only when the package's relocation file lists it and it points
// inside the payload: native records decoded from the payload then carry
// pointers into the kept file memory. A package that fails any check is
// refused whole, with a message naming the package and the chunk, before any
// of its chunks is registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TolvarTool/Siff/CustomTexture.h"

class SiffPackage;

constexpr uint32_t SiffTag(const char (&ac)[5])
{
    return uint32_t(uint8_t(ac[0])) | uint32_t(uint8_t(ac[1])) << 8 | uint32_t(uint8_t(ac[2])) << 16 |
           uint32_t(uint8_t(ac[3])) << 24;
}

constexpr uint32_t SIFF_CHUNK_HEADER_SIZE = 16;
constexpr uint32_t SIFF_RELOCATION_HEADER_SIZE = 20;
constexpr uint32_t SIFF_KEYFRAME_SIZE = 40;
constexpr uint32_t SIFF_QUAD_KEYFRAME_SIZE = 56;
constexpr uint32_t SIFF_PARTICLE_KEYFRAME_SIZE = 100;

// Little-endian reads of file bytes.
inline uint32_t SiffRead32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t SiffRead16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float SiffReadFloat(const uint8_t* p);

// A key-frame track of a KFRM chunk.
struct SiffTrackRecord
{
    uint32_t uiId = 0;
    const uint8_t* pKeyFrames = nullptr; // the first key-frame record
    uint32_t uiKeyFrameBytes = 0;        // bytes from the first record to the payload's end
    uint16_t usKeyFrameCount = 0;
    float fWidth = 0.0f;
    float fHeight = 0.0f;
};

struct SiffSceneRecord
{
    uint32_t uiId = 0;
    uint32_t uiObjectCount = 0;
    uint32_t uiFitMode = 0;
    const uint8_t* pObjects = nullptr; // uiObjectCount name hashes
    float fWidth = 0.0f;
    float fHeight = 0.0f;
    uint32_t ObjectHash(uint32_t i) const { return SiffRead32(pObjects + 4 * i); }
};

struct SiffObjectRecord
{
    uint32_t uiNameHash = 0;
    uint32_t uiKind = 0;                  // the kind tag
    const uint8_t* pDefinition = nullptr; // the kind's definition record (its size checked)
    SiffPackage* pPackage = nullptr;      // the package that registered the chunk
    // Groups: the child name hashes.
    const uint8_t* pChildren = nullptr;
    uint32_t uiChildCount = 0;
    uint32_t ChildHash(uint32_t i) const { return SiffRead32(pChildren + 4 * i); }
};

struct SiffGlyph
{
    uint32_t uiPageTexture;
    uint16_t usCode;
    uint16_t usU, usV, usWidth, usHeight;
    int16_t sXOffset, sAdvance, sYOffset;
    uint16_t usDrawable;
};

struct SiffFontRecord
{
    uint32_t uiHash = 0;
    uint16_t usGlyphCount = 0;
    uint16_t usKerningCount = 0;
    const uint8_t* pGlyphs = nullptr;  // 24-byte glyph records, by code
    const uint8_t* pKerning = nullptr; // 8-byte kerning pairs, by key
    int32_t iLineHeight = 0;
    float fXScale = 0.0f;
    float fYScale = 0.0f;
    SiffGlyph Glyph(uint32_t i) const;
    // The glyph of a code; else the last glyph when it is the fallback (0xFFFF); else false.
    bool FindGlyph(uint16_t usCode, SiffGlyph& out) const;
    // The pen adjustment between two codes (0 when the pair is absent).
    int32_t Kerning(uint16_t usPrevious, uint16_t usNext) const;
};

struct SiffTextEntry
{
    uint32_t uiHash;
    const char* pcText; // zero-terminated UTF-8 inside the payload
};

// One chunk of a .dat file with what its handler decoded from it.
struct SiffChunk
{
    uint32_t uiTag = 0;
    uint32_t uiCount = 0;
    uint32_t uiSize = 0; // payload bytes
    const uint8_t* pPayload = nullptr;
    uint32_t uiFileOffset = 0; // of the chunk header in its .dat file
    uint32_t uiIndex = 0;      // of the chunk in its file
    bool bLanguage = false;    // from the language files
    SiffPackage* pPackage = nullptr;
    // Payload offsets of the reference fields that the relocation file lists, ascending.
    std::vector<uint32_t> aRelocated;

    std::vector<SiffTrackRecord> aTracks;
    std::vector<SiffSceneRecord> aScenes;
    std::vector<SiffObjectRecord> aObjects;
    std::vector<SiffFontRecord> aFonts;
    std::vector<SiffTextEntry> aTexts;
    PtexChunkData ptex;

    // The payload offset held by the reference field at uiField: false when
    // the field is not a listed reference.
    bool Reference(uint32_t uiField, uint32_t& uiOut) const;
    // A reference to uiBytes bytes that all lie inside the payload.
    bool Span(uint32_t uiField, uint64_t uiBytes, const uint8_t*& pOut) const;
};

// What a check of a chunk found wrong; empty when nothing.
struct SiffError
{
    std::string text;
    bool Fail(const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
};

class SiffChunkHandler
{
public:
    virtual ~SiffChunkHandler() = default;
    // Checks the chunk's relocation entries: each names a 32-bit field inside
    // the payload holding an offset that is not past the payload's end.
    virtual bool Relocate(SiffChunk& chunk, const uint8_t* pEntries, size_t uiEntryBytes, SiffError& error);
    // Checks the payload field by field and decodes it into the chunk; no
    // effect outside the chunk.
    virtual bool Decode(SiffChunk& chunk, SiffError& error) = 0;
    // The decoded chunk joins (leaves) the package's or the runtime's lists.
    virtual void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) = 0;
    virtual void UnregisterChunk(SiffChunk& chunk, uint32_t uiCount) = 0;
};

class KeyFrameLoader : public SiffChunkHandler
{
public:
    bool Decode(SiffChunk& chunk, SiffError& error) override;
    void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
    void UnregisterChunk(SiffChunk&, uint32_t) override {}
};
class SceneLoader : public SiffChunkHandler
{
public:
    bool Decode(SiffChunk& chunk, SiffError& error) override;
    void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
    void UnregisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
};
class ObjectLoader : public SiffChunkHandler
{
public:
    bool Decode(SiffChunk& chunk, SiffError& error) override;
    void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
    void UnregisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
};
class FontLoader : public SiffChunkHandler
{
public:
    bool Decode(SiffChunk& chunk, SiffError& error) override;
    void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
    void UnregisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
};
class TextLoader : public SiffChunkHandler
{
public:
    bool Decode(SiffChunk& chunk, SiffError& error) override;
    void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
    void UnregisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
};

// The handlers by tag, for the whole run.
class SiffChunkRegistry
{
public:
    // Enters a new handler of the class under the tag unless the tag has one.
    template <class T>
    static void AddHandler(uint32_t uiTag)
    {
        if (!Get().count(uiTag)) Get()[uiTag] = std::make_unique<T>();
    }
    static void RemoveHandler(uint32_t uiTag) { Get().erase(uiTag); }
    static SiffChunkHandler* Find(uint32_t uiTag);
    // Removes every handler (at exit, and between tests).
    static void Clear() { Get().clear(); }

private:
    static std::map<uint32_t, std::unique_ptr<SiffChunkHandler>>& Get();
};

// A whole file, read into a 64-byte aligned block.
struct SiffFileBlock
{
    struct Free
    {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> data;
    size_t uiSize = 0;
    bool Empty() const { return !data || uiSize == 0; }
    void Reset()
    {
        data.reset();
        uiSize = 0;
    }
};
class VnFileManagerBase;
// The application's file manager, else the registered one (null when there is none).
VnFileManagerBase* SiffFileManager();
// Reads a file whole through the file manager (packs first, then the disk),
// or from the disk when there is no file manager; empty when it cannot be
// read or is empty.
SiffFileBlock SiffReadWholeFile(const char* pcPath);

enum SiffFileSlot
{
    SIFF_DAT,
    SIFF_REL,
    SIFF_GPU,
    SIFF_LANGUAGE_DAT,
    SIFF_LANGUAGE_REL,
    SIFF_LANGUAGE_GPU,
    SIFF_FILE_SLOTS
};

class SiffPackage
{
public:
    explicit SiffPackage(std::string name) : m_name(std::move(name)) {}
    ~SiffPackage();

    const std::string& GetName() const { return m_name; }
    bool IsReady() const { return m_bReady; }
    bool IsRegistered() const { return m_bRegistered; }
    // True when a check refused the package (it then registers nothing).
    bool IsRefused() const { return m_bRefused; }
    const std::string& GetRefusal() const { return m_refusal; }

    // Lookups by unsigned 32-bit key; null when absent.
    const SiffTrackRecord* FindTrack(uint32_t uiId) const;
    const char* FindText(uint32_t uiHash) const;
    const SiffObjectRecord* FindObjectRecord(uint32_t uiNameHash) const;

    CustomTextureManager& GetCustomTextures() { return m_textures; }
    uint32_t GetTrackCount() const { return m_uiTrackCount; }
    const std::vector<SiffChunk*>& GetObjectList() const { return m_objectList; }
    const std::vector<SiffChunk*>& GetTextList() const { return m_textList; }
    const std::vector<std::unique_ptr<SiffChunk>>& GetChunks() const { return m_chunks; }

    // --- what the loader and the handlers keep here ---
    SiffFileBlock m_files[SIFF_FILE_SLOTS];
    std::string m_gpuName;
    std::string m_languageGpuName;
    const SiffTrackRecord* m_pTracks = nullptr;
    uint32_t m_uiTrackCount = 0;
    std::vector<SiffChunk*> m_objectList; // most recently registered first
    std::vector<SiffChunk*> m_textList;

private:
    friend class SiffPackageLoader;
    std::string m_name;
    bool m_bReady = false;
    bool m_bRegistered = false;
    bool m_bPrepared = false;
    bool m_bRefused = false;
    std::string m_refusal;
    std::vector<std::unique_ptr<SiffChunk>> m_chunks; // base chunks, then language chunks, in file order
    CustomTextureManager m_textures;
};

class SiffPackageLoader
{
public:
    // A new package with its files read (name + ".dat", ".rel", ".gpu", and
    // the same with the suffix when one is given). Never fails: a missing
    // file leaves its slot empty.
    static std::unique_ptr<SiffPackage> BeginLoad(const char* pcName, const char* pcSuffix);
    // Walks and checks every chunk of both halves and decodes them; touches
    // nothing outside the package, so it may run on the loader thread. A
    // failed check refuses the package (logged once, naming package and chunk).
    static void Prepare(SiffPackage& package);
    // Prepares when not yet done, then registers every chunk of a package
    // that was not refused. False only for no package.
    static bool Install(SiffPackage* pPackage);
    // Unregisters a registered package's chunks and frees it.
    static void Release(std::unique_ptr<SiffPackage>& package);
    static void RegisterStandardHandlers();
    static bool AreStandardHandlersRegistered() { return ms_bStandardHandlers; }
    // Forgets the standard handlers' registration (with SiffChunkRegistry::Clear).
    static void Reset();

private:
    static inline bool ms_bStandardHandlers = false;
};

// The global font list: fonts of every installed package, most recently registered first.
const SiffFontRecord* SiffFindFont(uint32_t uiHash);
// The package that registered the font chunk that holds a font (null when none).
SiffPackage* SiffFindFontPackage(uint32_t uiHash);
size_t SiffFontChunkCount();

// Writes first + second into a buffer of uiCapacity bytes; false (and an
// empty text) when they do not fit.
bool SiffConcat(char* pcOut, size_t uiCapacity, const char* pcFirst, const char* pcSecond);

// The "PTEX" handler: pages and custom textures of the chunk's package.
class ST_CustomTextureLoader : public SiffChunkHandler
{
public:
    bool Decode(SiffChunk& chunk, SiffError& error) override;
    void RegisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
    void UnregisterChunk(SiffChunk& chunk, uint32_t uiCount) override;
};

// The scenes that SCNE chunks register, by id: a view of the scene manager's
// scene table (a scene whose id is registered already keeps the first
// registration; a package's release removes only its own scenes).
struct SiffRegisteredScene
{
    const SiffSceneRecord* pRecord = nullptr;
    SiffPackage* pPackage = nullptr;
};
class SiffSceneRegistry
{
public:
    static const SiffRegisteredScene* Find(uint32_t uiId);
    static size_t GetCount();
};
