/*
 * Loads UI packages and answers lookups in them. BeginLoad reads the files of a package whole, and
 * Install has Prepare walk the .dat and .rel files in step. For every tag with a handler, the walk
 * runs Relocate and then Decode, which check the payload and build record tables that point into
 * the .dat bytes. Install then registers the decoded chunks, and Release takes them out again
 * before the package dies. Objects, texts and tracks are found through their package, while fonts
 * sit in one list shared by all packages and scenes in the SceneManager. The lookups here are
 * binary searches, so they rely on the order checks made during Decode.
 */
#include "TolvarTool/Siff/SiffPackage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "TolvarTool/Siff/SceneManager.h"
#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"

// Copies the bits through memcpy, because reading the integer through a float pointer would break
// the aliasing rules.
float SiffReadFloat(const uint8_t* p)
{
    const uint32_t u = SiffRead32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The constant false result lets a check write "return error.Fail(...)" and leave in one
// statement. A message longer than 511 characters is cut by vsnprintf.
bool SiffError::Fail(const char* pcFormat, ...)
{
    char ac[512];
    va_list args;
    va_start(args, pcFormat);
    std::vsnprintf(ac, sizeof(ac), pcFormat, args);
    va_end(args);
    text = ac;
    return false;
}

// ---------------------------------------------------------------------------
// Chunks

bool SiffChunk::Reference(uint32_t uiField, uint32_t& uiOut) const
{
    // The search needs the ascending order that Relocate leaves in aRelocated. Being in that list
    // also proves that four bytes at uiField lie inside the payload, so the read below needs no
    // bounds check.
    if (!std::binary_search(aRelocated.begin(), aRelocated.end(), uiField)) return false;
    uiOut = SiffRead32(pPayload + uiField);
    return true;
}

// Follows the reference stored at uiField and checks that uiBytes from its target fit in the
// payload; pOut stays untouched on failure. The size is 64 bits wide so that a large count cannot
// wrap: 0x40000000 names of 4 bytes would come out as 0 in 32 bits and pass.
bool SiffChunk::Span(uint32_t uiField, uint64_t uiBytes, const uint8_t*& pOut) const
{
    uint32_t uiOffset;
    if (!Reference(uiField, uiOffset)) return false;
    if (uint64_t(uiOffset) + uiBytes > uiSize) return false;
    pOut = pPayload + uiOffset;
    return true;
}

// Reads entries of 8 bytes: a 16-bit value at 0, where zero ends the list, and the 32-bit payload
// offset of a reference field at 4. The end entry must be present. With 8 bytes holding one
// non-zero entry, the second pass finds 16 > 8 and fails instead of reading on.
bool SiffChunkHandler::Relocate(SiffChunk& chunk, const uint8_t* pEntries, size_t uiEntryBytes, SiffError& error)
{
    chunk.aRelocated.clear();
    for (size_t uiAt = 0;; uiAt += 8) {
        if (uiAt + 8 > uiEntryBytes) return error.Fail("relocation list has no end entry");
        const uint8_t* p = pEntries + uiAt;
        if (SiffRead16(p) == 0) break;
        const uint32_t uiField = SiffRead32(p + 4);
        if (uint64_t(uiField) + 4 > chunk.uiSize)
            return error.Fail("relocation entry %zu names offset %u outside the payload of %u bytes", uiAt / 8, uiField,
                              chunk.uiSize);
        const uint32_t uiValue = SiffRead32(chunk.pPayload + uiField);
        // A value equal to the payload size gets through, as it can stand for an empty range at
        // the end. Code that reads through a reference therefore has to check its own byte count,
        // as Span does.
        if (uiValue > chunk.uiSize)
            return error.Fail("reference at offset %u points to %u, past the payload of %u bytes", uiField, uiValue,
                              chunk.uiSize);
        chunk.aRelocated.push_back(uiField);
    }
    // Reference uses a binary search on this list, so an unsorted list would make it miss valid
    // fields. The test skips the sort when the file already has them in order.
    if (!std::is_sorted(chunk.aRelocated.begin(), chunk.aRelocated.end()))
        std::sort(chunk.aRelocated.begin(), chunk.aRelocated.end());
    return true;
}

namespace
{
// A payload's fixed head plus uiCount records of uiRecordSize at uiFirst.
bool CheckArray(const SiffChunk& chunk, uint32_t uiFirst, uint64_t uiCount, uint32_t uiRecordSize, const char* pcWhat,
                SiffError& error)
{
    // The 64-bit uiCount keeps the product from wrapping. Decoders call this before they resize
    // their tables, so a false count is turned away before it can cause a huge allocation. Two
    // tracks of 20 bytes after a 4-byte head need exactly 44 bytes.
    if (uiFirst + uiCount * uiRecordSize > chunk.uiSize)
        return error.Fail("%llu %s of %u bytes do not fit in the payload of %u bytes", (unsigned long long)uiCount,
                          pcWhat, uiRecordSize, chunk.uiSize);
    return true;
}
bool CheckHead(const SiffChunk& chunk, uint32_t uiBytes, SiffError& error)
{
    // Has to pass before a decoder reads its count, since that read lies inside the head.
    if (chunk.uiSize < uiBytes) return error.Fail("payload of %u bytes is shorter than its head", chunk.uiSize);
    return true;
}
// Records sorted by a key ascending (unsigned); equal keys are allowed.
template <class F>
bool Sorted(uint64_t uiCount, F key)
{
    // Starting at 1 means key is not called for zero or one record, so a font without glyphs or
    // kerning pairs passes without its table pointer being read.
    for (uint64_t i = 1; i < uiCount; ++i)
        if (key(i - 1) > key(i)) return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// KFRM

bool KeyFrameLoader::Decode(SiffChunk& chunk, SiffError& error)
{
    if (!CheckHead(chunk, 4, error)) return false;
    const uint32_t uiCount = SiffRead32(chunk.pPayload);
    if (!CheckArray(chunk, 4, uiCount, 20, "tracks", error)) return false;
    chunk.aTracks.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiAt = 4 + 20 * i;
        const uint8_t* p = chunk.pPayload + uiAt;
        SiffTrackRecord& t = chunk.aTracks[i];
        t.uiId = SiffRead32(p);
        t.usKeyFrameCount = SiffRead16(p + 8);
        t.fWidth = SiffReadFloat(p + 12);
        t.fHeight = SiffReadFloat(p + 16);
        // FindTrack's binary search depends on this order. Equal ids pass, and a lookup then
        // answers whichever of them its midpoint meets first.
        if (i > 0 && chunk.aTracks[i - 1].uiId > t.uiId)
            return error.Fail("track %u (id 0x%08X) is out of order", i, t.uiId);
        // A track without key frames needs no reference; its pointer and byte count keep the
        // values of a fresh record.
        if (t.usKeyFrameCount == 0) continue;
        uint32_t uiOffset;
        if (!chunk.Reference(uiAt + 4, uiOffset)) return error.Fail("track %u: key frames are not a reference", i);
        // The records are at least the smallest key-frame size; the object
        // that uses the track checks its own size.
        if (uint64_t(uiOffset) + uint64_t(t.usKeyFrameCount) * SIFF_KEYFRAME_SIZE > chunk.uiSize)
            return error.Fail("track %u: %u key frames do not fit in the payload", i, t.usKeyFrameCount);
        t.pKeyFrames = chunk.pPayload + uiOffset;
        // This is the room up to the end of the payload, not the count times the record size. It
        // gives a user with larger key frames a limit to check against.
        t.uiKeyFrameBytes = chunk.uiSize - uiOffset;
    }
    return true;
}

// Stores a bare pointer into the chunk's vector, so that vector must not be resized or destroyed
// while the package is in use. A later chunk replaces the table as a whole: tracks found only in
// the earlier one can no longer be found. Release clears both fields.
void KeyFrameLoader::RegisterChunk(SiffChunk& chunk, uint32_t)
{
    // The last registered key-frame chunk is the package's table.
    chunk.pPackage->m_pTracks = chunk.aTracks.data();
    chunk.pPackage->m_uiTrackCount = static_cast<uint32_t>(chunk.aTracks.size());
}

// ---------------------------------------------------------------------------
// SCNE

bool SceneLoader::Decode(SiffChunk& chunk, SiffError& error)
{
    // Scenes carry no order check, unlike the other tables here, because they are looked up by id
    // through the SceneManager's map and not by a binary search on this vector.
    if (!CheckHead(chunk, 4, error)) return false;
    const uint32_t uiCount = SiffRead32(chunk.pPayload);
    if (!CheckArray(chunk, 4, uiCount, 24, "scenes", error)) return false;
    chunk.aScenes.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiAt = 4 + 24 * i;
        const uint8_t* p = chunk.pPayload + uiAt;
        SiffSceneRecord& s = chunk.aScenes[i];
        s.uiId = SiffRead32(p);
        s.uiObjectCount = SiffRead32(p + 4);
        s.uiFitMode = SiffRead32(p + 8);
        s.fWidth = SiffReadFloat(p + 16);
        s.fHeight = SiffReadFloat(p + 20);
        if (s.uiFitMode > 3) return error.Fail("scene %u (id 0x%08X): fit mode %u", i, s.uiId, s.uiFitMode);
        // Offset 12 of the record holds the reference to the object names, 4 bytes for each. An
        // empty scene skips the check, so its reference field may hold anything.
        if (s.uiObjectCount && !chunk.Span(uiAt + 12, uint64_t(s.uiObjectCount) * 4, s.pObjects))
            return error.Fail("scene %u (id 0x%08X): %u object names do not fit in the payload", i, s.uiId,
                              s.uiObjectCount);
    }
    return true;
}

// Scenes go to the one SceneManager shared by all packages, so they have to be withdrawn through
// UnregisterChunk before this chunk is destroyed.
void SceneLoader::RegisterChunk(SiffChunk& chunk, uint32_t) { SceneManager::GetInstance().AddScenes(chunk); }

void SceneLoader::UnregisterChunk(SiffChunk& chunk, uint32_t) { SceneManager::GetInstance().RemoveScenes(chunk); }

// ---------------------------------------------------------------------------
// OBJS

namespace
{
// Bytes of the definition record of each kind.
uint32_t DefinitionSize(uint32_t uiKind)
{
    // Zero marks an unknown kind, which makes ObjectLoader refuse the whole package. The 28 bytes
    // of a group cover its child count at 20 and the reference to its children at 24, but not the
    // list of children itself. A new kind needs its size here before packages can use it.
    switch (uiKind) {
    case SiffTag("TEXT"):
        return 60;
    case SiffTag("TXTR"):
        return 52;
    case SiffTag("SCIS"):
        return 8;
    case SiffTag("HELP"):
        return 12;
    case SiffTag("MSGB"):
        return 100;
    case SiffTag("GORD"):
        return 32;
    case SiffTag("GNRC"):
        return 36;
    case SiffTag("PART"):
        return 36;
    case SiffTag("GROP"):
        return 28;
    default:
        return 0;
    }
}
} // namespace

bool ObjectLoader::Decode(SiffChunk& chunk, SiffError& error)
{
    // The count sits at offset 8 of a 12-byte head; the first 8 bytes are not read.
    if (!CheckHead(chunk, 12, error)) return false;
    const uint32_t uiCount = SiffRead32(chunk.pPayload + 8);
    if (!CheckArray(chunk, 12, uiCount, 16, "objects", error)) return false;
    chunk.aObjects.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiAt = 12 + 16 * i;
        const uint8_t* p = chunk.pPayload + uiAt;
        SiffObjectRecord& o = chunk.aObjects[i];
        o.uiNameHash = SiffRead32(p);
        o.uiKind = SiffRead32(p + 4);
        o.pPackage = chunk.pPackage;
        if (i > 0 && chunk.aObjects[i - 1].uiNameHash > o.uiNameHash)
            return error.Fail("object %u (0x%08X) is out of order", i, o.uiNameHash);
        const uint32_t uiDefSize = DefinitionSize(o.uiKind);
        if (!uiDefSize) return error.Fail("object %u (0x%08X): unknown kind 0x%08X", i, o.uiNameHash, o.uiKind);
        // Checks the fixed size for the kind, so later readers of the definition may use any
        // offset below it without a further test.
        if (!chunk.Span(uiAt + 8, uiDefSize, o.pDefinition))
            return error.Fail("object %u (0x%08X): its definition does not fit in the payload", i, o.uiNameHash);
        if (o.uiKind == SiffTag("GROP")) {
            // Span takes the payload offset of a reference field, not a pointer, so the
            // definition's address is turned back into an offset. For a definition at payload
            // offset 200, the field that refers to the children is at 224.
            const uint32_t uiDefAt = static_cast<uint32_t>(o.pDefinition - chunk.pPayload);
            o.uiChildCount = SiffRead32(o.pDefinition + 20);
            if (o.uiChildCount && !chunk.Span(uiDefAt + 24, uint64_t(o.uiChildCount) * 4, o.pChildren))
                return error.Fail("group %u (0x%08X): %u children do not fit in the payload", i, o.uiNameHash,
                                  o.uiChildCount);
        }
    }
    return true;
}

void ObjectLoader::RegisterChunk(SiffChunk& chunk, uint32_t)
{
    auto& list = chunk.pPackage->m_objectList;
    // Goes to the front because FindObjectRecord searches from the front and stops at the first
    // hit, so the chunk registered last wins. Install registers language chunks after base chunks,
    // which lets a language object replace a base object of the same hash.
    list.insert(list.begin(), &chunk);
}

void ObjectLoader::UnregisterChunk(SiffChunk& chunk, uint32_t)
{
    // Removes by address, so a chunk that is not in the list leaves it unchanged and the others
    // keep their order.
    auto& list = chunk.pPackage->m_objectList;
    list.erase(std::remove(list.begin(), list.end(), &chunk), list.end());
}

// ---------------------------------------------------------------------------
// FONT

namespace
{
// One list for all packages, built on first use. It holds bare pointers to chunks that their
// packages own, so a chunk must be unregistered before its package frees it.
std::vector<SiffChunk*>& FontList()
{
    static std::vector<SiffChunk*> list;
    return list;
}
} // namespace

// Unpacks a 24-byte record without checking i, so the caller must keep it below usGlyphCount. The
// offsets and the advance are signed: a stored 0xFFFE reads as -2.
SiffGlyph SiffFontRecord::Glyph(uint32_t i) const
{
    const uint8_t* p = pGlyphs + 24 * i;
    SiffGlyph g;
    g.uiPageTexture = SiffRead32(p);
    g.usCode = SiffRead16(p + 4);
    g.usU = SiffRead16(p + 6);
    g.usV = SiffRead16(p + 8);
    g.usWidth = SiffRead16(p + 10);
    g.usHeight = SiffRead16(p + 12);
    g.sXOffset = static_cast<int16_t>(SiffRead16(p + 14));
    g.sAdvance = static_cast<int16_t>(SiffRead16(p + 16));
    g.sYOffset = static_cast<int16_t>(SiffRead16(p + 18));
    g.usDrawable = SiffRead16(p + 20);
    return g;
}

// Falls back to the glyph with code 0xFFFF when the font lacks the code; since glyphs are sorted,
// only the last record has to be tested for it. With codes 0x41, 0x43 and 0xFFFF, a search for
// 0x42 probes record 1, then record 0, ends empty and answers record 2. Without such a glyph the
// result is false and out is untouched.
bool SiffFontRecord::FindGlyph(uint16_t usCode, SiffGlyph& out) const
{
    uint32_t uiLow = 0, uiHigh = usGlyphCount;
    while (uiLow < uiHigh) {
        const uint32_t uiMid = uiLow + (uiHigh - uiLow) / 2;
        const uint16_t usAt = SiffRead16(pGlyphs + 24 * uiMid + 4);
        if (usAt == usCode) {
            out = Glyph(uiMid);
            return true;
        }
        if (usAt < usCode)
            uiLow = uiMid + 1;
        else
            uiHigh = uiMid;
    }
    if (usGlyphCount && SiffRead16(pGlyphs + 24 * (usGlyphCount - 1) + 4) == 0xFFFF) {
        out = Glyph(usGlyphCount - 1u);
        return true;
    }
    return false;
}

int32_t SiffFontRecord::Kerning(uint16_t usPrevious, uint16_t usNext) const
{
    // The previous character fills the high half, so the pairs are sorted by it first and then by
    // the next one. 0x41 followed by 0x56 gives the key 0x00410056. A pair not in the table has a
    // kerning of 0.
    const uint32_t uiKey = uint32_t(usPrevious) << 16 | usNext;
    uint32_t uiLow = 0, uiHigh = usKerningCount;
    while (uiLow < uiHigh) {
        const uint32_t uiMid = uiLow + (uiHigh - uiLow) / 2;
        const uint32_t uiAt = SiffRead32(pKerning + 8 * uiMid);
        if (uiAt == uiKey) return static_cast<int32_t>(SiffRead32(pKerning + 8 * uiMid + 4));
        if (uiAt < uiKey)
            uiLow = uiMid + 1;
        else
            uiHigh = uiMid;
    }
    return 0;
}

bool FontLoader::Decode(SiffChunk& chunk, SiffError& error)
{
    if (!CheckHead(chunk, 12, error)) return false;
    const uint32_t uiCount = SiffRead32(chunk.pPayload + 8);
    if (!CheckArray(chunk, 12, uiCount, 32, "fonts", error)) return false;
    chunk.aFonts.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiAt = 12 + 32 * i;
        const uint8_t* p = chunk.pPayload + uiAt;
        SiffFontRecord& f = chunk.aFonts[i];
        f.uiHash = SiffRead32(p);
        f.usGlyphCount = SiffRead16(p + 4);
        f.usKerningCount = SiffRead16(p + 6);
        f.iLineHeight = static_cast<int32_t>(SiffRead32(p + 20));
        f.fXScale = SiffReadFloat(p + 24);
        f.fYScale = SiffReadFloat(p + 28);
        if (i > 0 && chunk.aFonts[i - 1].uiHash > f.uiHash)
            return error.Fail("font %u (0x%08X) is out of order", i, f.uiHash);
        if (f.usGlyphCount && !chunk.Span(uiAt + 8, uint64_t(f.usGlyphCount) * 24, f.pGlyphs))
            return error.Fail("font %u (0x%08X): %u glyphs do not fit in the payload", i, f.uiHash, f.usGlyphCount);
        if (f.usKerningCount && !chunk.Span(uiAt + 12, uint64_t(f.usKerningCount) * 8, f.pKerning))
            return error.Fail("font %u (0x%08X): %u kerning pairs do not fit in the payload", i, f.uiHash,
                              f.usKerningCount);
        // Must follow the Span checks, since the key reads through the pointers they set.
        // FindGlyph and Kerning rely on the order proved here.
        if (!Sorted(f.usGlyphCount, [&](uint64_t j) { return SiffRead16(f.pGlyphs + 24 * j + 4); }))
            return error.Fail("font %u (0x%08X): glyphs are out of order", i, f.uiHash);
        if (!Sorted(f.usKerningCount, [&](uint64_t j) { return SiffRead32(f.pKerning + 8 * j); }))
            return error.Fail("font %u (0x%08X): kerning pairs are out of order", i, f.uiHash);
    }
    return true;
}

// The newest chunk comes first, so a font in the package installed last hides one of the same hash
// from an earlier package until it is released.
void FontLoader::RegisterChunk(SiffChunk& chunk, uint32_t) { FontList().insert(FontList().begin(), &chunk); }

void FontLoader::UnregisterChunk(SiffChunk& chunk, uint32_t)
{
    auto& list = FontList();
    list.erase(std::remove(list.begin(), list.end(), &chunk), list.end());
}

namespace
{
// Expects the vector in ascending order of key, which the loaders check in Decode. With equal keys
// the answer is the one a midpoint meets first, not necessarily the first in the table.
template <class T, class K>
const T* FindSorted(const std::vector<T>& a, uint32_t uiKey, K key)
{
    size_t uiLow = 0, uiHigh = a.size();
    while (uiLow < uiHigh) {
        const size_t uiMid = uiLow + (uiHigh - uiLow) / 2;
        const uint32_t uiAt = key(a[uiMid]);
        if (uiAt == uiKey) return &a[uiMid];
        if (uiAt < uiKey)
            uiLow = uiMid + 1;
        else
            uiHigh = uiMid;
    }
    return nullptr;
}
const SiffChunk* FindFontChunk(uint32_t uiHash, const SiffFontRecord** ppFont)
{
    for (const SiffChunk* pChunk : FontList()) {
        // This is the count from the chunk header, not the one in the payload that sized aFonts. A
        // chunk whose header says 0 is passed over even if fonts were decoded from it.
        if (pChunk->uiCount < 1) continue;
        if (const SiffFontRecord* p =
                FindSorted(pChunk->aFonts, uiHash, [](const SiffFontRecord& f) { return f.uiHash; })) {
            *ppFont = p;
            return pChunk;
        }
    }
    return nullptr;
}
} // namespace

// The record lies in the vector of a registered chunk, so the pointer goes stale when the package
// that owns it is released.
const SiffFontRecord* SiffFindFont(uint32_t uiHash)
{
    const SiffFontRecord* p = nullptr;
    FindFontChunk(uiHash, &p);
    return p;
}

// A font record holds no package of its own, so the owner is reached through the chunk in which
// the font was found.
SiffPackage* SiffFindFontPackage(uint32_t uiHash)
{
    const SiffFontRecord* p = nullptr;
    const SiffChunk* pChunk = FindFontChunk(uiHash, &p);
    return pChunk ? pChunk->pPackage : nullptr;
}

size_t SiffFontChunkCount() { return FontList().size(); }

// ---------------------------------------------------------------------------
// TEXT

bool TextLoader::Decode(SiffChunk& chunk, SiffError& error)
{
    if (!CheckHead(chunk, 12, error)) return false;
    const uint32_t uiCount = SiffRead32(chunk.pPayload + 8);
    if (!CheckArray(chunk, 12, uiCount, 8, "texts", error)) return false;
    chunk.aTexts.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        const uint32_t uiAt = 12 + 8 * i;
        SiffTextEntry& t = chunk.aTexts[i];
        t.uiHash = SiffRead32(chunk.pPayload + uiAt);
        if (i > 0 && chunk.aTexts[i - 1].uiHash > t.uiHash)
            return error.Fail("text %u (0x%08X) is out of order", i, t.uiHash);
        uint32_t uiOffset;
        // Relocate lets a reference equal to the payload size through, but a string needs at least
        // its terminator, so that case is refused here.
        if (!chunk.Reference(uiAt + 4, uiOffset) || uiOffset >= chunk.uiSize)
            return error.Fail("text %u (0x%08X): its string is not a reference into the payload", i, t.uiHash);
        // Finding the terminator inside the payload lets callers treat pcText as an ordinary C
        // string without knowing where the chunk ends.
        if (!std::memchr(chunk.pPayload + uiOffset, 0, chunk.uiSize - uiOffset))
            return error.Fail("text %u (0x%08X): its string runs past the payload", i, t.uiHash);
        // The text is not copied. It stays in the .dat bytes, which is why the package keeps that
        // file after installation.
        t.pcText = reinterpret_cast<const char*>(chunk.pPayload + uiOffset);
    }
    return true;
}

void TextLoader::RegisterChunk(SiffChunk& chunk, uint32_t)
{
    auto& list = chunk.pPackage->m_textList;
    // Front insertion puts language texts ahead of base texts, as FindText takes the first hit.
    list.insert(list.begin(), &chunk);
}

void TextLoader::UnregisterChunk(SiffChunk& chunk, uint32_t)
{
    auto& list = chunk.pPackage->m_textList;
    list.erase(std::remove(list.begin(), list.end(), &chunk), list.end());
}

// ---------------------------------------------------------------------------
// Scenes by id

const SiffRegisteredScene* SiffSceneRegistry::Find(uint32_t uiId)
{
    // The answer is a member of the manager's ToolScene, so it lasts only as long as that scene
    // does.
    const ToolScene* pScene = SceneManager::GetInstance().FindScene(uiId);
    return pScene ? &pScene->m_registered : nullptr;
}

size_t SiffSceneRegistry::GetCount() { return SceneManager::GetInstance().GetSceneCount(); }

// ---------------------------------------------------------------------------
// Registry

std::map<uint32_t, std::unique_ptr<SiffChunkHandler>>& SiffChunkRegistry::Get()
{
    static std::map<uint32_t, std::unique_ptr<SiffChunkHandler>> registry;
    return registry;
}

// A null answer is normal: the package walk uses it to step over chunks whose tag has no handler.
SiffChunkHandler* SiffChunkRegistry::Find(uint32_t uiTag)
{
    auto it = Get().find(uiTag);
    return it == Get().end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Files

void SiffFileBlock::Free::operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }

VnFileManagerBase* SiffFileManager()
{
    VnApplication* pApp = VnGetPlatformApplication();
    // The application's own manager comes first and the global instance second. The result may
    // still be null, and SiffReadWholeFile then turns to the C library.
    if (VnManagerBase* p = pApp ? pApp->GetFileManager() : nullptr) return static_cast<VnFileManagerBase*>(p);
    return VnFileManager::GetInstance();
}

// A missing file, an empty one, one too large and a short read all give an empty block, and
// callers cannot tell them apart. The C library is used only when there is no file manager; a file
// that the manager fails to open is not tried again.
SiffFileBlock SiffReadWholeFile(const char* pcPath)
{
    SiffFileBlock block;
    VnFileManagerBase* pFiles = SiffFileManager();
    if (pFiles) {
        VnStream* pStream = pFiles->OpenRead(pcPath, 0);
        if (!pStream) return block;
        const int64_t iSize = pStream->GetSize();
        if (iSize > 0 && iSize < (int64_t(1) << 31)) {
            // The 64-byte alignment has to match the aligned delete[] in SiffFileBlock::Free; the
            // two must change together.
            block.data.reset(static_cast<uint8_t*>(::operator new[](size_t(iSize), std::align_val_t(64))));
            block.uiSize = size_t(iSize);
            if (!pStream->ReadExact(block.uiSize, block.data.get())) block.Reset();
        }
        // The opened stream belongs to this function, and the delete is reached whether or not the
        // read succeeded.
        delete pStream;
        return block;
    }
    FILE* pFile = std::fopen(pcPath, "rb");
    if (!pFile) return block;
    if (std::fseek(pFile, 0, SEEK_END) == 0) {
        const long iSize = std::ftell(pFile);
        // Finding the size left the position at the end, so without this step the read would get
        // no bytes.
        std::fseek(pFile, 0, SEEK_SET);
        if (iSize > 0 && iSize < (long(1) << 31)) {
            block.data.reset(static_cast<uint8_t*>(::operator new[](size_t(iSize), std::align_val_t(64))));
            block.uiSize = size_t(iSize);
            if (std::fread(block.data.get(), 1, block.uiSize, pFile) != block.uiSize) block.Reset();
        }
    }
    std::fclose(pFile);
    return block;
}

bool SiffConcat(char* pcOut, size_t uiCapacity, const char* pcFirst, const char* pcSecond)
{
    const size_t a = std::strlen(pcFirst), b = std::strlen(pcSecond);
    // The capacity has to include the terminator: "ab" and "cd" need 5 bytes. When they do not
    // fit, the output becomes an empty string instead of a cut one, provided it has room for a
    // byte.
    if (a + b + 1 > uiCapacity) {
        if (uiCapacity) pcOut[0] = 0;
        return false;
    }
    std::memcpy(pcOut, pcFirst, a);
    // The extra byte copies the terminator of pcSecond. Neither input may overlap the output, as
    // memcpy requires.
    std::memcpy(pcOut + a, pcSecond, b + 1);
    return true;
}

// ---------------------------------------------------------------------------
// Packages

SiffPackage::~SiffPackage() = default;

const SiffTrackRecord* SiffPackage::FindTrack(uint32_t uiId) const
{
    // With a count of 0 the loop does not run, so the null table left by Release is not touched.
    uint32_t uiLow = 0, uiHigh = m_uiTrackCount;
    while (uiLow < uiHigh) {
        const uint32_t uiMid = uiLow + (uiHigh - uiLow) / 2;
        const uint32_t uiAt = m_pTracks[uiMid].uiId;
        if (uiAt == uiId) return &m_pTracks[uiMid];
        if (uiAt < uiId)
            uiLow = uiMid + 1;
        else
            uiHigh = uiMid;
    }
    return nullptr;
}

// Searches the chunks from the newest to the oldest. A hash in both a language chunk and a base
// chunk gives the language text, and one missing from the language chunk still finds the base
// text.
const char* SiffPackage::FindText(uint32_t uiHash) const
{
    for (const SiffChunk* pChunk : m_textList) {
        if (pChunk->uiCount < 1) continue;
        if (const SiffTextEntry* p =
                FindSorted(pChunk->aTexts, uiHash, [](const SiffTextEntry& t) { return t.uiHash; }))
            return p->pcText;
    }
    return nullptr;
}

// Same search order as FindText. The record lives in its chunk's vector and must not be kept
// beyond the package.
const SiffObjectRecord* SiffPackage::FindObjectRecord(uint32_t uiNameHash) const
{
    for (const SiffChunk* pChunk : m_objectList) {
        if (pChunk->uiCount < 1) continue;
        if (const SiffObjectRecord* p =
                FindSorted(pChunk->aObjects, uiNameHash, [](const SiffObjectRecord& o) { return o.uiNameHash; }))
            return p;
    }
    return nullptr;
}

void SiffPackageLoader::RegisterStandardHandlers()
{
    if (ms_bStandardHandlers) return;
    // These are chunk tags. "TEXT" also appears as an object kind in DefinitionSize, but the two
    // are looked up separately and do not clash.
    SiffChunkRegistry::AddHandler<KeyFrameLoader>(SiffTag("KFRM"));
    SiffChunkRegistry::AddHandler<SceneLoader>(SiffTag("SCNE"));
    SiffChunkRegistry::AddHandler<ObjectLoader>(SiffTag("OBJS"));
    SiffChunkRegistry::AddHandler<FontLoader>(SiffTag("FONT"));
    SiffChunkRegistry::AddHandler<TextLoader>(SiffTag("TEXT"));
    ms_bStandardHandlers = true;
}

// Clears the flag and leaves the registry as it stands; the next BeginLoad registers the standard
// handlers again.
void SiffPackageLoader::Reset() { ms_bStandardHandlers = false; }

// Reads files and decodes nothing; that is left to Prepare. A file that cannot be read is not an
// error here but leaves an empty block, so the caller gets a package in either case.
std::unique_ptr<SiffPackage> SiffPackageLoader::BeginLoad(const char* pcName, const char* pcSuffix)
{
    if (!ms_bStandardHandlers) RegisterStandardHandlers();
    auto package = std::make_unique<SiffPackage>(pcName ? pcName : "");
    const std::string base = package->GetName();
    package->m_gpuName = base + ".gpu";
    package->m_files[SIFF_DAT] = SiffReadWholeFile((base + ".dat").c_str());
    package->m_files[SIFF_REL] = SiffReadWholeFile((base + ".rel").c_str());
    package->m_files[SIFF_GPU] = SiffReadWholeFile(package->m_gpuName.c_str());
    if (pcSuffix) {
        // The suffix goes before the extension: the name "menu" with the suffix "_en" reads
        // "menu_en.dat", "menu_en.rel" and "menu_en.gpu".
        const std::string language = base + pcSuffix;
        package->m_languageGpuName = language + ".gpu";
        package->m_files[SIFF_LANGUAGE_DAT] = SiffReadWholeFile((language + ".dat").c_str());
        package->m_files[SIFF_LANGUAGE_REL] = SiffReadWholeFile((language + ".rel").c_str());
        package->m_files[SIFF_LANGUAGE_GPU] = SiffReadWholeFile(package->m_languageGpuName.c_str());
    }
    return package;
}

namespace
{
// Walks one .dat/.rel pair: every chunk's header and relocation chunk are
// checked against their files, and chunks with a handler are checked and
// decoded. The chunks join the package only when the whole file is sound.
bool WalkChunks(SiffPackage& package, const SiffFileBlock& dat, const SiffFileBlock& rel, bool bLanguage,
                std::vector<std::unique_ptr<SiffChunk>>& out, SiffError& error, std::string& where)
{
    const char* pcFile = bLanguage ? "language .dat" : ".dat";
    // The two offsets move in step: the nth relocation chunk belongs to the nth data chunk, and
    // nothing but their order links them.
    size_t uiAt = 0, uiRelAt = 0;
    for (uint32_t uiIndex = 0; uiAt < dat.uiSize; ++uiIndex) {
        const uint8_t* pHeader = dat.data.get() + uiAt;
        char acTag[5] = "????";
        if (dat.uiSize - uiAt >= 4)
            for (int i = 0; i < 4; ++i) acTag[i] = (pHeader[i] >= 0x20 && pHeader[i] < 0x7F) ? char(pHeader[i]) : '?';
        char acWhere[96];
        // Written before the checks so that a failure in any of them already has its place in the
        // file.
        std::snprintf(acWhere, sizeof(acWhere), "%s chunk %u \"%s\" at byte %zu", pcFile, uiIndex, acTag, uiAt);
        where = acWhere;
        if (dat.uiSize - uiAt < SIFF_CHUNK_HEADER_SIZE) return error.Fail("the file ends inside the chunk header");
        const uint32_t uiSize = SiffRead32(pHeader + 4);
        // The lower limit also keeps the walk moving, as a size of 0 would leave uiAt in place for
        // ever. Comparing with the bytes left avoids a sum that could overflow: at byte 60 of a
        // 100-byte file, a chunk may have at most 40.
        if (uiSize < SIFF_CHUNK_HEADER_SIZE || uiSize > dat.uiSize - uiAt)
            return error.Fail("chunk size %u is outside 16..%zu", uiSize, dat.uiSize - uiAt);
        if (rel.uiSize - uiRelAt < SIFF_RELOCATION_HEADER_SIZE)
            return error.Fail("the relocation file has no relocation chunk for it");
        const uint8_t* pRel = rel.data.get() + uiRelAt;
        const uint32_t uiRelSize = SiffRead32(pRel + 4);
        if (uiRelSize < SIFF_RELOCATION_HEADER_SIZE || uiRelSize > rel.uiSize - uiRelAt)
            return error.Fail("relocation chunk size %u is outside 20..%zu", uiRelSize, rel.uiSize - uiRelAt);
        if (SiffChunkHandler* pHandler = SiffChunkRegistry::Find(SiffRead32(pHeader))) {
            auto chunk = std::make_unique<SiffChunk>();
            chunk->uiTag = SiffRead32(pHeader);
            chunk->uiCount = SiffRead32(pHeader + 8);
            chunk->uiSize = uiSize - SIFF_CHUNK_HEADER_SIZE;
            // Points into the file block, so the .dat data must outlive the chunk and the tables
            // decoded from it.
            chunk->pPayload = pHeader + SIFF_CHUNK_HEADER_SIZE;
            chunk->uiFileOffset = static_cast<uint32_t>(uiAt);
            chunk->uiIndex = uiIndex;
            chunk->bLanguage = bLanguage;
            chunk->pPackage = &package;
            // Must run before Decode, which accepts a field as a reference only if this step
            // listed it.
            if (!pHandler->Relocate(*chunk, pRel + SIFF_RELOCATION_HEADER_SIZE, uiRelSize - SIFF_RELOCATION_HEADER_SIZE,
                                    error))
                return false;
            if (!pHandler->Decode(*chunk, error)) return false;
            out.push_back(std::move(chunk));
        }
        // Advances for chunks without a handler too, otherwise the data and relocation files would
        // fall out of step.
        uiAt += uiSize;
        uiRelAt += uiRelSize;
    }
    return true;
}
} // namespace

void SiffPackageLoader::Prepare(SiffPackage& package)
{
    // The work is done once, so a package prepared ahead of time is not decoded again by Install.
    // The handlers must be registered by then, because chunks without one are left out for good.
    if (package.m_bPrepared) return;
    package.m_bPrepared = true;
    std::vector<std::unique_ptr<SiffChunk>> chunks;
    SiffError error;
    std::string where;
    bool bSound = true;
    // A pair with either half empty is skipped and does not count as a refusal.
    if (!package.m_files[SIFF_DAT].Empty() && !package.m_files[SIFF_REL].Empty())
        bSound = WalkChunks(package, package.m_files[SIFF_DAT], package.m_files[SIFF_REL], false, chunks, error, where);
    // Language chunks are appended after the base chunks in the same vector, and this order later
    // decides which of them wins a lookup. A fault in the language pair refuses the base chunks as
    // well.
    if (bSound && !package.m_files[SIFF_LANGUAGE_DAT].Empty() && !package.m_files[SIFF_LANGUAGE_REL].Empty())
        bSound = WalkChunks(package, package.m_files[SIFF_LANGUAGE_DAT], package.m_files[SIFF_LANGUAGE_REL], true,
                            chunks, error, where);
    if (!bSound) {
        package.m_bRefused = true;
        package.m_refusal = where + ": " + error.text;
        VnLog("UI package \"%s\": %s; refused.", package.GetName().c_str(), package.m_refusal.c_str());
        return;
    }
    package.m_chunks = std::move(chunks);
}

// Answers false only for a null package. A refused one is also marked ready and gives true, so
// callers that need its contents must look at the refusal state.
bool SiffPackageLoader::Install(SiffPackage* pPackage)
{
    if (!pPackage) return false;
    if (pPackage->m_bReady) return true;
    Prepare(*pPackage);
    pPackage->m_bReady = true;
    if (!pPackage->m_files[SIFF_GPU].Empty())
        pPackage->m_textures.SetGpuData(pPackage->m_files[SIFF_GPU].data.get(), pPackage->m_gpuName.c_str(),
                                        pPackage->m_files[SIFF_GPU].uiSize);
    if (!pPackage->m_files[SIFF_LANGUAGE_GPU].Empty())
        pPackage->m_textures.SetGpuData(pPackage->m_files[SIFF_LANGUAGE_GPU].data.get(),
                                        pPackage->m_languageGpuName.c_str(),
                                        pPackage->m_files[SIFF_LANGUAGE_GPU].uiSize);
    if (!pPackage->m_bRefused) {
        // Runs in vector order, base before language and each in file order. The front insertion
        // and the last-wins track table both build on this.
        for (auto& chunk : pPackage->m_chunks)
            if (SiffChunkHandler* pHandler = SiffChunkRegistry::Find(chunk->uiTag))
                pHandler->RegisterChunk(*chunk, chunk->uiCount);
        pPackage->m_bRegistered = true;
    }
    // The GPU data is not kept after installation.
    pPackage->m_textures.SetGpuData(nullptr, nullptr, 0);
    // Freed after the texture data has been reset, so that the pointers passed in above are
    // withdrawn before their memory goes. The .dat blocks stay, because texts, glyphs, definitions
    // and key frames still point into them.
    pPackage->m_files[SIFF_GPU].Reset();
    pPackage->m_files[SIFF_LANGUAGE_GPU].Reset();
    return true;
}

// Takes the caller's pointer by reference and leaves it null. The chunks are unregistered before
// the package is destroyed, since the shared font list would otherwise keep pointers to freed
// chunks. A package that was refused or not yet installed registered nothing and skips that step.
void SiffPackageLoader::Release(std::unique_ptr<SiffPackage>& package)
{
    if (!package) return;
    if (package->m_bRegistered) {
        // Base chunks, then language chunks, each in file order.
        for (auto& chunk : package->m_chunks)
            if (SiffChunkHandler* pHandler = SiffChunkRegistry::Find(chunk->uiTag))
                pHandler->UnregisterChunk(*chunk, chunk->uiCount);
        package->m_bRegistered = false;
    }
    package->m_pTracks = nullptr;
    package->m_uiTrackCount = 0;
    package->m_objectList.clear();
    package->m_textList.clear();
    package.reset();
}
