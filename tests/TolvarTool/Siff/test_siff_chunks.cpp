// The chunk handlers on payloads typed by hand: relocation entries at the
// payload's end, equal keys that sort, the limits of fit modes and definition
// sizes, unsorted kerning, and the newest object chunk answering first.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "TolvarTool/Siff/SiffPackage.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"

namespace
{
// A chunk over the first uiSize bytes of the buffer (the buffer may hold more,
// so that a read past the payload stays inside it) with the listed reference fields.
SiffChunk ChunkOver(const SiffBytes& bytes, uint32_t uiSize, std::initializer_list<uint32_t> fields = {})
{
    SiffChunk chunk;
    chunk.uiCount = 1;
    chunk.uiSize = uiSize;
    chunk.pPayload = bytes.b.data();
    chunk.aRelocated = fields;
    return chunk;
}

// Relocation entries {kind 1, reserved, field}, ended by kind 0.
std::vector<uint8_t> Entries(std::initializer_list<uint32_t> fields)
{
    SiffBytes e;
    size_t uiAt = 0;
    for (uint32_t uiField : fields) {
        e.At16(uiAt, 1);
        e.At32(uiAt + 4, uiField);
        uiAt += 8;
    }
    e.At32(uiAt + 4, 0); // the end entry
    return e.b;
}

// An object record at uiAt: name hash, kind, and the reference to its definition.
void Object(SiffBytes& p, size_t uiAt, uint32_t uiHash, const char* pcKind, uint32_t uiDefinition)
{
    p.At32(uiAt, uiHash);
    p.Text(uiAt + 4, pcKind);
    p.At32(uiAt + 8, uiDefinition);
}

TEST(SiffChunks, RelocationFieldsAndTheirOffsetsMayReachTheEndButNotPassIt)
{
    // An 8-byte payload followed by 4 zero bytes that are not its own.
    SiffBytes payload;
    payload.At32(0, 3);
    payload.At32(4, 8); // an offset exactly at the payload's end (an empty list there)
    payload.At32(8, 0);
    KeyFrameLoader handler;
    const struct
    {
        uint32_t uiField;
        const char* pcError; // null: accepted
    } cases[] = {
        {0, nullptr},
        {4, nullptr},
        {5, "relocation entry 0 names offset 5 outside the payload of 8 bytes"},
        {8, "relocation entry 0 names offset 8 outside the payload of 8 bytes"},
    };
    for (const auto& c : cases) {
        SiffChunk chunk = ChunkOver(payload, 8);
        const std::vector<uint8_t> entries = Entries({c.uiField});
        SiffError error;
        EXPECT_EQ(handler.Relocate(chunk, entries.data(), entries.size(), error), c.pcError == nullptr) << c.uiField;
        EXPECT_EQ(error.text, c.pcError ? c.pcError : "") << c.uiField;
    }
    // One past the end is refused.
    payload.At32(4, 9);
    SiffChunk chunk = ChunkOver(payload, 8);
    const std::vector<uint8_t> entries = Entries({4});
    SiffError error;
    EXPECT_FALSE(handler.Relocate(chunk, entries.data(), entries.size(), error));
    EXPECT_EQ(error.text, "reference at offset 4 points to 9, past the payload of 8 bytes");
}

TEST(SiffChunks, EqualKeysSortButAKeyBelowItsPredecessorIsRefused)
{
    // Two tracks without key frames: 4 + 2 * 20 bytes.
    for (const uint32_t uiSecond : {5u, 4u}) {
        SiffBytes p;
        p.At32(0, 2);
        p.At32(4, 5);
        p.At32(24, uiSecond);
        p.At32(40, 0);
        SiffChunk chunk = ChunkOver(p, 44);
        SiffError error;
        EXPECT_EQ(KeyFrameLoader().Decode(chunk, error), uiSecond == 5u) << error.text;
    }
    // Two SCIS objects (8-byte definitions after the records): 12 + 2 * 16 + 2 * 8 bytes.
    for (const uint32_t uiSecond : {0x20u, 0x1Fu}) {
        SiffBytes p;
        p.At32(8, 2);
        Object(p, 12, 0x20, "SCIS", 44);
        Object(p, 28, uiSecond, "SCIS", 52);
        p.At32(56, 0);
        SiffChunk chunk = ChunkOver(p, 60, {20, 36});
        SiffError error;
        EXPECT_EQ(ObjectLoader().Decode(chunk, error), uiSecond == 0x20u) << error.text;
    }
}

TEST(SiffChunks, FitModesEndAtThreeAndATextDefinitionTakesSixtyBytes)
{
    for (const uint32_t uiFit : {3u, 4u}) {
        SiffBytes p;
        p.At32(0, 1);      // one scene
        p.At32(4, 0x51);   // id
        p.At32(8, 0);      // no objects
        p.At32(12, uiFit); // fit mode
        p.At32(24, 0);     // height; payload 28 bytes
        SiffChunk chunk = ChunkOver(p, 28);
        SiffError error;
        EXPECT_EQ(SceneLoader().Decode(chunk, error), uiFit == 3u) << error.text;
        EXPECT_EQ(error.text, uiFit == 3u ? "" : "scene 0 (id 0x00000051): fit mode 4");
    }
    // One TEXT object whose definition starts at 28: 88 bytes hold it, 87 do not.
    for (const uint32_t uiSize : {88u, 87u}) {
        SiffBytes p;
        p.At32(8, 1);
        Object(p, 12, 0x77, "TEXT", 28);
        p.At8(87, 0);
        SiffChunk chunk = ChunkOver(p, uiSize, {20});
        SiffError error;
        EXPECT_EQ(ObjectLoader().Decode(chunk, error), uiSize == 88u) << error.text;
    }
}

TEST(SiffChunks, GlyphCodesMayRepeatButKerningPairsMustAscend)
{
    // One font: 12 + 32 bytes of head and record, two glyphs of 24 bytes at 44,
    // two kerning pairs of 8 bytes at 92; 108 bytes.
    const auto Font = [](uint16_t usSecondGlyph, uint32_t uiFirstPair, uint32_t uiSecondPair) {
        SiffBytes p;
        p.At32(8, 1);
        p.At32(12, 0xF0);
        p.At16(16, 2);
        p.At16(18, 2);
        p.At32(20, 44);
        p.At32(24, 92);
        p.At16(44 + 4, 'A');
        p.At16(68 + 4, usSecondGlyph);
        p.At32(92, uiFirstPair);
        p.At32(100, uiSecondPair);
        p.At32(104, 0);
        return p;
    };
    const struct
    {
        const char* pcCase;
        uint16_t usSecondGlyph;
        uint32_t uiFirstPair, uiSecondPair;
        const char* pcError;
    } cases[] = {
        {"ascending", 'B', 0x00410042u, 0x00420041u, ""},
        {"equal glyphs and pairs", 'A', 0x00410042u, 0x00410042u, ""},
        {"glyphs going back", '@', 0x00410042u, 0x00420041u, "font 0 (0x000000F0): glyphs are out of order"},
        {"pairs going back", 'B', 0x00420041u, 0x00410042u, "font 0 (0x000000F0): kerning pairs are out of order"},
    };
    for (const auto& c : cases) {
        const SiffBytes p = Font(c.usSecondGlyph, c.uiFirstPair, c.uiSecondPair);
        SiffChunk chunk = ChunkOver(p, 108, {20, 24});
        SiffError error;
        EXPECT_EQ(FontLoader().Decode(chunk, error), *c.pcError == 0) << c.pcCase;
        EXPECT_EQ(error.text, c.pcError) << c.pcCase;
    }
}

TEST(SiffChunks, TheObjectChunkRegisteredLastAnswersFirst)
{
    SiffPackage package("objects");
    SiffBytes a, b;
    for (SiffBytes* p : {&a, &b}) {
        p->At32(8, 1);
        Object(*p, 12, 0x99, "SCIS", 28);
        p->At32(32, 0);
    }
    SiffChunk first = ChunkOver(a, 36, {20});
    SiffChunk second = ChunkOver(b, 36, {20});
    ObjectLoader handler;
    for (SiffChunk* p : {&first, &second}) {
        p->pPackage = &package;
        SiffError error;
        ASSERT_TRUE(handler.Decode(*p, error)) << error.text;
        handler.RegisterChunk(*p, 1);
    }
    const SiffObjectRecord* pFound = package.FindObjectRecord(0x99);
    ASSERT_NE(pFound, nullptr);
    EXPECT_EQ(pFound->pDefinition, b.b.data() + 28);
    handler.UnregisterChunk(second, 1);
    pFound = package.FindObjectRecord(0x99);
    ASSERT_NE(pFound, nullptr);
    EXPECT_EQ(pFound->pDefinition, a.b.data() + 28);
    handler.UnregisterChunk(first, 1);
    EXPECT_EQ(package.FindObjectRecord(0x99), nullptr);
}

TEST(SiffChunks, ACustomTextureChunkWithNothingInItIsSound)
{
    SiffBytes p;
    p.At32(8, 0); // no textures, no pages: the 12-byte head alone
    SiffChunk chunk = ChunkOver(p, 12);
    SiffError error;
    EXPECT_TRUE(ST_CustomTextureLoader().Decode(chunk, error)) << error.text;
    SiffChunk shorter = ChunkOver(p, 11);
    EXPECT_FALSE(ST_CustomTextureLoader().Decode(shorter, error));
}
} // namespace
