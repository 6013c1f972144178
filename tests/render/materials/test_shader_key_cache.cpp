// Shader keys packed from layers and meshes, and the program cache that finds, orders and keeps programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "render/materials/VnShaderCache.h"
#include "render/materials/VnShaderKey.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{

// Packs kind into bits 0-7, mode from bit 8 and coordinate set from bit 12; the sampler stays a
// separate field. Layer(13, 6, 0, 3) gives 0x60D and sampler 3.
VnShaderKeyLayer Layer(uint32_t uiKind, uint32_t uiMode, uint32_t uiSet, uint32_t uiSampler)
{
    return {uiKind | (uiMode << 8) | (uiSet << 12), uiSampler};
}

// A program that counts its compiles and scrambles its key, as a generator that rewrites key words would.
struct CountingProgram
{
    VnShaderKey m_Key;
    // All ones until the cache hands out a number, so an unnumbered program cannot pass for number
    // 0.
    uint32_t m_uiCreationNumber = 0xFFFFFFFF;
    bool m_bCompiled = false;
    static int s_iCompiles;
    static bool s_bFail;
    // Ignores its arguments and returns 1 for success or 0 for failure, as s_bFail says. It
    // damages the key and the number on purpose, so the tests notice if the cache fails to put its
    // own values back.
    int Compile(const void*, const void*, int)
    {
        ++s_iCompiles;
        m_Key.m_Words[0] ^= 0x80;
        m_uiCreationNumber = 777;
        return s_bFail ? 0 : 1;
    }
};
// Static because the cache creates the programs itself and a test has no other way to reach them
// before they compile. SetUp resets both values, or counts would carry over from one test to the
// next.
int CountingProgram::s_iCompiles = 0;
bool CountingProgram::s_bFail = false;

class ShaderCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CountingProgram::s_iCompiles = 0;
        CountingProgram::s_bFail = false;
    }
    // googletest builds a new fixture for each test, so each one starts with an empty cache and
    // numbering from 0.
    VnTShaderCache<CountingProgram> m_Cache;
};

// Sets only words 0, 5 and 7, with word 7 fixed, so two keys made here differ only in the words
// passed in.
VnShaderKey KeyOf(uint32_t uiWord0, uint32_t uiWord5 = 0)
{
    VnShaderKey Key;
    Key.m_Words[0] = uiWord0;
    Key.m_Words[5] = uiWord5;
    Key.m_Words[7] = 0x1011;
    return Key;
}

} // namespace

TEST(ShaderKey, PacksLayersAndTheMeshLayout)
{
    VnShaderKeyMesh Mesh;
    Mesh.m_uiStreamTotal = 3;
    Mesh.m_uiSharedStreams = 1;
    Mesh.m_uiNormalStreams = 2;
    Mesh.m_uiColourStreams = 1;
    Mesh.m_uiTexCoordSets = 2;
    Mesh.m_uiBatchWord = 0x40; // two deformer streams
    Mesh.m_uiAttribute32Streams = 1;
    Mesh.m_CoordSetRemap[1] = 3;
    const VnShaderKeyLayer Layers[2] = {Layer(2, 1, 1, 1), Layer(13, 6, 0, 3)};
    VnShaderKey Key;
    // Bits 20-23 all start set. The last layer rewrites bits 20-21 from 3 to 1 and leaves bits
    // 22-23, which turns F into D.
    Key.m_Words[0] = 0x00F00002;
    Key.m_Words[1] = 0xFFFFFFFF; // stale words are cleared
    Key.m_Words[6] = 0x0015FFFF;
    Key.m_Words[7] = 0xAFFFFFFF; // bits 28-31 stay
    Key.SetFromLayers(Mesh, Layers, 2);
    EXPECT_EQ(Key.m_Words[0], 0x00D00002u); // the last layer (kind 13) leaves 1 in bits 20-21
    // One byte for each layer's kind, first layer lowest: 0x02, then 0x0D.
    EXPECT_EQ(Key.m_Words[1], 0x00000D02u);
    EXPECT_EQ(Key.m_Words[2], 0u);
    // Four bits for each layer's mode: 1 in the low digit, 6 in the next.
    EXPECT_EQ(Key.m_Words[3], 0x61u);
    EXPECT_EQ(Key.m_Words[4], 0x03u); // set 1 remapped to 3, set 0 as it is
    // Two bits for each layer's sampler: 1 | (3 << 2) is 0xD. The upper half, 0x0015, is not the
    // layers' and stays.
    EXPECT_EQ(Key.m_Words[6], 0x0015000Du);
    // Digits 1, 3 and 4 hold the normal streams, coordinate sets and deformer streams, each 2
    // here; the deformer count is 0x40 >> 5.
    EXPECT_EQ(Key.m_Words[7], 0xA0122122u);
}

TEST(ShaderKey, LastLayerDecidesTheMapBitsAndMeshesWithoutSetsPackNoLayers)
{
    struct Case
    {
        std::vector<VnShaderKeyLayer> m_Layers;
        uint32_t m_uiSets;
        uint32_t m_uiWord0;
        uint32_t m_uiWord1;
        uint32_t m_uiWord6;
    } Cases[] = {
        {{Layer(13, 0, 0, 1), Layer(1, 0, 0, 1)}, 1, 0x00000002u, 0x0000010Du, 0x5u},
        {{Layer(1, 0, 0, 1), Layer(12, 0, 0, 1)}, 1, 0x00200002u, 0x00000C01u, 0x5u},
        {{Layer(1, 0, 0, 0), Layer(13, 0, 0, 1)}, 1, 0x00100002u, 0x00000D01u, 0x4u},
        // No coordinate set: layers leave words 1-4, the sampler bits and bits 20-21 alone.
        {{Layer(13, 3, 2, 3)}, 0, 0x00300002u, 0u, 0u},
    };
    for (const Case& rCase : Cases) {
        VnShaderKeyMesh Mesh;
        Mesh.m_uiTexCoordSets = rCase.m_uiSets;
        VnShaderKey Key;
        // Bits 20-21 start as 3, so a last layer of kind 1, 12 or 13 has to bring them down to 0,
        // 2 or 1, while a mesh without sets leaves the 3 standing.
        Key.m_Words[0] = 0x00300002;
        Key.m_Words[3] = 0x77;
        Key.SetFromLayers(Mesh, rCase.m_Layers.data(), static_cast<uint32_t>(rCase.m_Layers.size()));
        EXPECT_EQ(Key.m_Words[0], rCase.m_uiWord0);
        EXPECT_EQ(Key.m_Words[1], rCase.m_uiWord1);
        EXPECT_EQ(Key.m_Words[6], rCase.m_uiWord6);
        EXPECT_EQ(Key.m_Words[3], 0u); // the stale 0x77 is cleared, and mode 3 of the set-less mesh not packed
    }
}

TEST(ShaderKey, EightLayersFillTheKeyAndANinthIsLeftOutAndReported)
{
    std::vector<VnShaderKeyLayer> Layers;
    for (uint32_t i = 0; i < 9; ++i) Layers.push_back(Layer(i + 1, i % 8, i % 8, 1));
    VnShaderKeyMesh Mesh;
    Mesh.m_uiTexCoordSets = 8;
    VnShaderKey Key;
    // Bit 17 sits just above the eight sampler fields. A ninth layer's sampler 1 written at bit 16
    // would turn this 2 into a 3, so the final 0x00025555 rules that out.
    Key.m_Words[6] = 0x00020000;
    {
        // The inner block ends this capture before the second one starts, so the report about nine
        // layers is looked for in a log of its own.
        VnTestLogCapture Log;
        Key.SetFromLayers(Mesh, Layers.data(), 8);
        EXPECT_EQ(Log.GetCount(), 0u);
    }
    EXPECT_EQ(Key.m_Words[1], 0x04030201u);
    EXPECT_EQ(Key.m_Words[2], 0x08070605u);
    EXPECT_EQ(Key.m_Words[3], 0x76543210u);
    EXPECT_EQ(Key.m_Words[4], 0x76543210u);
    EXPECT_EQ(Key.m_Words[6], 0x00025555u);
    VnTestLogCapture Log;
    Key.SetFromLayers(Mesh, Layers.data(), 9);
    EXPECT_TRUE(Log.Contains("9 texture layers"));
    EXPECT_EQ(Key.m_Words[1], 0x04030201u);
    EXPECT_EQ(Key.m_Words[2], 0x08070605u);
    EXPECT_EQ(Key.m_Words[6], 0x00025555u);
}

TEST(ShaderKey, MeshCountsAreHeldToTheirFields)
{
    VnShaderKeyMesh Mesh;
    Mesh.m_uiStreamTotal = 40;
    Mesh.m_uiNormalStreams = 20;
    Mesh.m_uiColourStreams = 99;
    Mesh.m_uiTexCoordSets = 16;
    // The deformer count starts at bit 5 of the batch word: 0x7E0 >> 5 is 63, which is held to 15
    // like the other counts that pass four bits.
    Mesh.m_uiBatchWord = 0x7E0; // 63 deformer streams
    Mesh.m_uiAttribute32Streams = 17;
    Mesh.m_uiAttributeF4Streams2 = 15;
    VnShaderKey Key;
    Key.SetFromLayers(Mesh, nullptr, 0);
    EXPECT_EQ(Key.m_Words[7], 0x0FFFFFFFu);
    // A mesh of one stream has no deformer streams whatever its batch word says.
    Mesh = VnShaderKeyMesh();
    Mesh.m_uiBatchWord = 0x60;
    // The key still holds 0x0FFFFFFF from the first call, so this also shows that bits 0-27 are
    // rewritten and not merged. The batch word would give 0x60 >> 5, or 3 deformer streams.
    Key.SetFromLayers(Mesh, nullptr, 0);
    EXPECT_EQ(Key.m_Words[7], 0x00000001u);
}

TEST_F(ShaderCache, KeysDifferingInWordFiveGetTwoProgramsInOneBucket)
{
    CountingProgram* pA = m_Cache.GetProgram(nullptr, KeyOf(0x00000202u, 0x1), nullptr);
    CountingProgram* pB = m_Cache.GetProgram(nullptr, KeyOf(0x00000202u, 0x2), nullptr);
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_NE(pA, pB);
    // Compile left 777 here, so 0 and 1 are the cache's own numbers, in order of creation.
    EXPECT_EQ(pA->m_uiCreationNumber, 0u);
    EXPECT_EQ(pB->m_uiCreationNumber, 1u);
    // The key survives a compile that rewrote it.
    EXPECT_EQ(pA->m_Key, KeyOf(0x00000202u, 0x1));
    EXPECT_TRUE(pA->m_bCompiled);
    EXPECT_EQ(m_Cache.GetProgram(nullptr, KeyOf(0x00000202u, 0x1), nullptr), pA);
    EXPECT_EQ(m_Cache.GetProgram(nullptr, KeyOf(0x00000202u, 0x2), nullptr), pB);
    EXPECT_EQ(CountingProgram::s_iCompiles, 2);
    EXPECT_EQ(m_Cache.GetProgramCount(), 2u);
}

TEST_F(ShaderCache, KindsAbove24AreRefused)
{
    // Bit 0 is a flag and the kind starts at bit 1, so the limit is tried with the flag clear and
    // set.
    EXPECT_EQ(m_Cache.GetProgram(nullptr, KeyOf(25u << 1), nullptr), nullptr);
    EXPECT_EQ(m_Cache.GetProgram(nullptr, KeyOf((25u << 1) | 1), nullptr), nullptr);
    EXPECT_NE(m_Cache.GetProgram(nullptr, KeyOf((24u << 1) | 1), nullptr), nullptr);
    // Only the accepted key of kind 24 reached Compile; the refused ones were turned away before
    // it.
    EXPECT_EQ(CountingProgram::s_iCompiles, 1);
}

TEST_F(ShaderCache, AFailedCompileIsKeptAndNotRetried)
{
    CountingProgram::s_bFail = true;
    CountingProgram* pProgram = m_Cache.GetProgram(nullptr, KeyOf(0x4u), nullptr);
    ASSERT_NE(pProgram, nullptr);
    EXPECT_FALSE(pProgram->m_bCompiled);
    // From here a compile would succeed, so a retry would show both in m_bCompiled and in the
    // count.
    CountingProgram::s_bFail = false;
    EXPECT_EQ(m_Cache.GetProgram(nullptr, KeyOf(0x4u), nullptr), pProgram);
    EXPECT_FALSE(pProgram->m_bCompiled);
    EXPECT_EQ(CountingProgram::s_iCompiles, 1);
}

TEST_F(ShaderCache, CreationNumbersStartAgainAfterInvalidation)
{
    for (uint32_t i = 0; i < 3; ++i) m_Cache.GetProgram(nullptr, KeyOf(0x2u, i), nullptr);
    EXPECT_EQ(m_Cache.GetProgramCounter(), 3u);
    m_Cache.RemoveAll();
    m_Cache.Reset();
    EXPECT_EQ(m_Cache.GetProgramCount(), 0u);
    CountingProgram* pProgram = m_Cache.GetProgram(nullptr, KeyOf(0x2u, 0), nullptr);
    ASSERT_NE(pProgram, nullptr);
    EXPECT_EQ(pProgram->m_uiCreationNumber, 0u);
    // Three compiles before the invalidation and one after: the first key's program was dropped
    // and had to be made again.
    EXPECT_EQ(CountingProgram::s_iCompiles, 4);
}

// Many keys sharing and not sharing word 0, inserted in shuffled order: each is found again, none compiled twice.
TEST_F(ShaderCache, EveryKeyOfACrowdedBucketIsFoundAgain)
{
    // 40 values of word 0 times 5 of word 5 make 200 distinct keys. Bits 0-23 stay 6, so all are
    // of kind 3, and odd uiHigh values also set bit 31, as in 0x81000006, to test the ordering
    // with the top bit both clear and set.
    std::vector<VnShaderKey> Keys;
    for (uint32_t uiHigh = 0; uiHigh < 40; ++uiHigh)
        for (uint32_t uiWord5 = 0; uiWord5 < 5; ++uiWord5)
            Keys.push_back(KeyOf(0x00000006u | (uiHigh << 24) | ((uiHigh & 1) << 31), uiWord5));
    // The fixed seed gives the same orders on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 Random(7);
    std::shuffle(Keys.begin(), Keys.end(), Random);
    std::vector<CountingProgram*> Programs;
    for (const VnShaderKey& rKey : Keys) Programs.push_back(m_Cache.GetProgram(nullptr, rKey, nullptr));
    // Shuffled again so that the lookups do not follow the order of insertion.
    std::shuffle(Keys.begin(), Keys.end(), Random);
    for (const VnShaderKey& rKey : Keys) {
        CountingProgram* pProgram = m_Cache.GetProgram(nullptr, rKey, nullptr);
        ASSERT_NE(pProgram, nullptr);
        EXPECT_EQ(pProgram->m_Key, rKey);
    }
    EXPECT_EQ(CountingProgram::s_iCompiles, 200);
    EXPECT_EQ(m_Cache.GetProgramCount(), 200u);
}
