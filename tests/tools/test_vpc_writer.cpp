// The node-file writer against the layout page: its output for the two
// hand-typed fixtures, built from the API and from an XML description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "core/VnCoreTypes.h"
#include "core/memory/VnMemoryManager.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnTemplate.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "render/core/VnCameraHeader.h"
#include "render/core/VnRenderCoreTypes.h"
#include "tests/support/engine/VnTestNodeFiles.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestVpcChunks.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/tools/test_scene_build.h"
#include "tools/VnVpcWriter.h"

namespace
{
// memcpy keeps each float's bit pattern, so the bytes come out in the machine's own order: on a
// little-endian machine 1.0f gives 0, 0, 0x80, 0x3F. The comparisons with the fixtures' bytes rest
// on that order.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float f : values) {
        uint8_t ab[4];
        std::memcpy(ab, &f, 4);
        out.insert(out.end(), ab, ab + 4);
    }
    return out;
}

// The first differing offset, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // The loop covers the length both have in common. If that part agrees, one file is a prefix of
    // the other or they are equal, and the sizes tell which.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "first difference at " + std::to_string(i);
    return a.size() == b.size() ? "equal" : "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// The writer's form of the two-chunk fixture, and the starting point of the tests that damage or
// reshape a chunk. Chunk 1 carries a parent, a track with keys and a resource, so those tests have
// one of each to alter. A change here also shifts the offsets and limits their tables count on.
VnVpcWriter TwoChunkWriter()
{
    VnVpcWriter writer;
    VnVpcWriterChunk level = VnTestSceneChunk("Level");
    level.m_tag = "T";
    // The same two numbers stand in the XML of ADescriptionGivesTheSameBytes as <Float>1
    // 10</Float>; the two must change together.
    level.m_aFields = FloatBytes({1.0f, 10.0f});
    writer.AddChunk(level);

    VnVpcWriterChunk box;
    box.m_name = "Box";
    // A parent is given as the index of a chunk in the file; 0 is the "Level" chunk added just
    // before.
    box.m_iParent = 0;
    VnVpcWriterTrack track;
    track.m_name = "X";
    track.m_uiKind = 7;
    track.m_fDuration = 2.0f;
    // Times and values are kept in separate arrays here, while a description's <Keys> mixes them:
    // these two keys, 1 at time 0 and 3 at time 1, are written there as "0 1  1 3".
    track.m_aTimes = {0.0f, 1.0f};
    track.m_aValues = FloatBytes({1.0f, 3.0f});
    box.m_aTracks.push_back(track);
    // The object is 104 bytes: a node's 96 and then 8 of its own, so the word at 96 is the first
    // field past the node. With no text and no fix-ups added, the image ends with the object at
    // 104, which the tests on its last byte count from.
    VnImageBuilder resource = VnImageBuilder::NodeImage(VN_CLASSID("VTRS"), 104);
    resource.U32(96, 0x11223344);
    box.m_aResource = resource.Finish();
    writer.AddChunk(box);
    return writer;
}

// The writer's file; none, with a failure naming the writer's error, when it builds none.
std::vector<uint8_t> Built(const VnVpcWriter& writer)
{
    // A failed build is recorded without stopping the test, and the caller gets an empty vector.
    // Callers that go on to decode notice it there, or assert first that the bytes are not empty.
    std::vector<uint8_t> bytes;
    std::string error;
    if (writer.Build(bytes, error)) return bytes;
    ADD_FAILURE() << "not built: " << error;
    return {};
}

// The writer builds exactly the expected file.
void ExpectBuilds(const VnVpcWriter& writer, const std::vector<uint8_t>& expected)
{
    // The bytes are kept in a local so that the comparison and the failure text look at the same
    // build.
    const std::vector<uint8_t> bytes = Built(writer);
    EXPECT_EQ(bytes, expected) << FirstDifference(bytes, expected);
}

// The file read back by the loader (with the types the test registered) into the number of chunks expected. The
// file goes on reading from the bytes: they must outlive it.
void ExpectLoaded(VnBinaryNodeFile& file, const std::vector<uint8_t>& bytes, const char* pcName, size_t uiChunks)
{
    // An ASSERT leaves just this helper, not the test that called it. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, so that they stop before indexing chunks that were not loaded.
    ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), pcName, 288), VnBinaryNodeFile::VN_BNF_LOADED) << file.GetError();
    ASSERT_EQ(file.GetChunks().size(), uiChunks);
}

// The description read and built gives exactly the expected file.
void ExpectDescriptionBuilds(const char* pcXml, const std::vector<uint8_t>& expected)
{
    VnVpcWriter writer;
    std::string error;
    // If the description is refused, the build is skipped and the failure shows the reader's
    // message instead of a long difference in bytes.
    ASSERT_TRUE(writer.ReadDescription(pcXml, std::strlen(pcXml), "", error)) << error;
    ExpectBuilds(writer, expected);
}
} // namespace

TEST(VpcWriter, WritesTheOneChunkFixtureByteForByte)
{
    VnVpcWriter writer;
    VnVpcWriterChunk door;
    door.m_name = "Door";
    // AddChunk returns the new chunk's index, counted from 0, which is the number a later chunk
    // gives as its parent.
    EXPECT_EQ(writer.AddChunk(door), 0);
    ExpectBuilds(writer, VnTestVpcOneChunk());
}

TEST(VpcWriter, WritesTheTwoChunkFixtureByteForByte) { ExpectBuilds(TwoChunkWriter(), VnTestVpcTwoChunks()); }

TEST(VpcWriter, ADescriptionGivesTheSameBytes)
{
    // The second chunk gives no <Header>, as TwoChunkWriter leaves the box's header class unset,
    // so both routes rely on the same default. The resource's <Fields> has no <At>: its word must
    // land at 96, right behind the node's part, to match the fixture.
    const char* pcXml = R"(<?xml version="1.0"?>
<VnNodeFile>
    <Version>47</Version>
    <Chunk>
        <Header>VSDH</Header>
        <Class>VSDN</Class>
        <Name>Level</Name>
        <Tag>T</Tag>
        <Fields><Float>1 10</Float></Fields>
    </Chunk>
    <Chunk>
        <Class>VBDN</Class>
        <Name>Box</Name>
        <Parent>0</Parent>
        <Track><Name>X</Name><Kind>7</Kind><Duration>2</Duration><Keys>0 1  1 3</Keys></Track>
        <Resource><Class>VTRS</Class><ObjectSize>104</ObjectSize><Fields><Word>0x11223344</Word></Fields></Resource>
    </Chunk>
</VnNodeFile>
)";
    // The result is compared with the fixture and not with TwoChunkWriter's output, so a mistake
    // shared by both routes would still show.
    ExpectDescriptionBuilds(pcXml, VnTestVpcTwoChunks());
}

// The values follow one another without gaps: five floats from 108 end at 128 and the word after
// them at 132. The second <At> is needed to skip the 12 bytes from there to the matrix at 144.
TEST(VpcWriter, ACameraHeaderDescriptionGivesTheCameraFixture)
{
    // <At> counts from the header's start, as the layout tables do.
    const char* pcXml = R"(<VnNodeFile>
    <Chunk>
        <Header>VCEH</Header>
        <Class>VCEN</Class>
        <Name>Cam</Name>
        <Fields>
            <At>108</At><Float>50 70 0.5 400 2</Float><Word>3</Word>
            <At>144</At><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  1 2 3 1</Matrix>
            <Int>-1</Int><Word>0</Word><Float>4 8</Float>
        </Fields>
    </Chunk>
</VnNodeFile>)";
    ExpectDescriptionBuilds(pcXml, VnTestVpcCamera());
}

// The writer knows the audio header's object size: the description need not give it.
TEST(VpcWriter, AnAudioHeaderDescriptionGivesTheAudioFixture)
{
    // One <At> is enough here, since each value starts where the one before it ended: the word
    // fills 104 to 107 and the matrix begins at 108.
    const char* pcXml = R"(<VnNodeFile>
    <Chunk>
        <Header>VAUH</Header>
        <Class>VAUD</Class>
        <Name>Wind</Name>
        <Fields>
            <At>104</At><Word>1</Word>
            <Matrix>1 0 0 0  0 1 0 0  0 0 1 0  4 5 6 1</Matrix>
            <Int>2</Int>
        </Fields>
    </Chunk>
</VnNodeFile>)";
    ExpectDescriptionBuilds(pcXml, VnTestVpcAudio());
}

// Each row spoils one thing in chunk 1 of a fresh TwoChunkWriter, so the error can come from
// nothing else. Many rows sit just past a limit; the values at the limit itself are tried in
// AResourceReachesItsLastByte and in the tests of descriptions.
TEST(VpcWriter, RefusesWhatItCannotWrite)
{
    struct Case
    {
        const char* m_pcWhat;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // so convert to one.
        void (*m_pfnDamage)(VnVpcWriterChunk&);
        // A part of the expected error, looked up with find; the full message may also name the
        // chunk.
        const char* m_pcMessage;
    };
    // The numbers follow from TwoChunkWriter. With two chunks the valid parents are -1 for none
    // and 0 or 1, so 2 and -2 are the nearest values outside, and 1 is chunk 1 itself. The track
    // has two keys of one 4-byte float, 8 bytes of values, so cutting them to 4 leaves one value
    // where two are needed.
    const Case aCases[] = {
        {"parent beyond the chunks", [](VnVpcWriterChunk& c) { c.m_iParent = 2; }, "parent chunk 2"},
        {"parent below -1", [](VnVpcWriterChunk& c) { c.m_iParent = -2; }, "parent chunk -2"},
        {"fields past the object", [](VnVpcWriterChunk& c) { c.m_aFields.assign(105, 0); }, "do not fit object size"},
        {"track values short", [](VnVpcWriterChunk& c) { c.m_aTracks[0].m_aValues.resize(4); }, "needs 2 values"},
        {"track kind", [](VnVpcWriterChunk& c) { c.m_aTracks[0].m_uiKind = 12; }, "value kind 12"},
        {"resource size word", [](VnVpcWriterChunk& c) { c.m_aResource[12] = 0; }, "resource image's size words"},
        // What the engine would refuse the whole file for.
        {"parent itself", [](VnVpcWriterChunk& c) { c.m_iParent = 1; }, "parent chunk 1 is the chunk itself"},
        {"keys without a duration", [](VnVpcWriterChunk& c) { c.m_aTracks[0].m_fDuration = 0.0f; },
         "track \"X\" has keys but no duration above 0"},
        {"keys with a duration below 0", [](VnVpcWriterChunk& c) { c.m_aTracks[0].m_fDuration = -2.0f; },
         "track \"X\" has keys but no duration above 0"},
        {"keys with an endless duration", [](VnVpcWriterChunk& c) { c.m_aTracks[0].m_fDuration = INFINITY; },
         "track \"X\" has keys but no duration above 0"},
        {"a key before 0",
         [](VnVpcWriterChunk& c) {
             // Key 0 has no key before it and is measured against 0 instead, so -0.5 is reported
             // as not going forward.
             c.m_aTracks[0].m_aTimes = {-0.5f, 1.0f};
         },
         "key 0's time does not go forward"},
        {"a key after the duration",
         [](VnVpcWriterChunk& c) {
             // The track lasts 2 seconds, so 2.5 lies past its end although it does come after key
             // 0. The same message covers both limits.
             c.m_aTracks[0].m_aTimes = {0.0f, 2.5f};
         },
         "key 1's time does not go forward"},
        {"two keys at one time",
         [](VnVpcWriterChunk& c) {
             // Times must be strictly greater than the one before; an equal time is refused like
             // an earlier one.
             c.m_aTracks[0].m_aTimes = {1.0f, 1.0f};
         },
         "key 1's time does not go forward"},
        {"keys that go back",
         [](VnVpcWriterChunk& c) {
             // Both times lie within the duration of 2, so the order alone is at fault.
             c.m_aTracks[0].m_aTimes = {1.0f, 0.5f};
         },
         "key 1's time does not go forward"},
        {"a key time not a number",
         [](VnVpcWriterChunk& c) {
             // Every ordered comparison with NaN is false. A check that merely looked for a time
             // at or before the previous one, or past the duration, would let this key through; it
             // has to refuse whatever is not shown to go forward.
             c.m_aTracks[0].m_aTimes = {0.0f, NAN};
         },
         "key 1's time does not go forward"},
        {"a value track named as the channel list",
         [](VnVpcWriterChunk& c) { c.m_aTracks[0].m_name = "rigCHANNELnames"; },
         "track \"rigCHANNELnames\": only a data track"},
        {"a data track by another name",
         [](VnVpcWriterChunk& c) {
             // Starting from an empty track drops the float times and values, which a data track
             // replaces with a raw key block. What is left to refuse is the name.
             c.m_aTracks[0] = VnVpcWriterTrack();
             // The row above shows that letter case does not matter in the reserved name, but the
             // whole of it does: "ChannelNames" lacks the leading "Rig", so a data track may not
             // use it.
             c.m_aTracks[0].m_name = "ChannelNames";
             c.m_aTracks[0].m_uiKind = 3;
             c.m_aTracks[0].m_aKeyBlock = {0, 0, 0, 0, 0};
         },
         "track \"ChannelNames\": only a data track"},
        {"resource object size below a node's", [](VnVpcWriterChunk& c) { c.m_aResource[20] = 95; },
         "the resource image's object size 95 is smaller than a node's 96"},
        {"resource fix-up table past the end",
         [](VnVpcWriterChunk& c) {
             // The number of fix-ups starts at byte 80 of the image and the table's offset at byte
             // 84; an entry takes 12 bytes. The values are below 256, so setting the lowest byte
             // of each is enough.
             c.m_aResource[80] = 1;
             c.m_aResource[84] = 93; // 93 + 12 = 105 bytes, one past the image
         },
         "the resource image's fix-up table lies outside"},
        {"resource fix-up slot past the end",
         [](VnVpcWriterChunk& c) {
             // The table itself, from 24 to 36, lies inside the 104-byte image. An entry holds its
             // slot 4 bytes in, here at 28, and the slot is 8 bytes wide, so the slot is what
             // passes the end.
             c.m_aResource[80] = 1;
             c.m_aResource[84] = 24;
             c.m_aResource[28] = 97; // slot 97 + 8 = 105
         },
         "the resource image's fix-up table lies outside"},
        {"resource name inside the object", [](VnVpcWriterChunk& c) { c.m_aResource[56] = 103; },
         "the resource image's name lies outside"},
        {"resource tag past the end", [](VnVpcWriterChunk& c) { c.m_aResource[64] = 104; },
         "the resource image's tag lies outside"},
    };
    // The checks in the loop are EXPECTs, so one failing row does not hide the rows after it.
    for (const Case& c : aCases) {
        // A new writer for each row keeps the damage of one from reaching the next.
        VnVpcWriter writer = TwoChunkWriter();
        c.m_pfnDamage(writer.GetChunk(1));
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(writer.Build(bytes, error)) << c.m_pcWhat;
        EXPECT_NE(error.find(c.m_pcMessage), std::string::npos) << c.m_pcWhat << ": " << error;
    }
}

// A resource image's fix-up table and texts may reach its last byte: the writer builds the file and the engine
// takes it (one byte further, both refuse it: the rows of RefusesWhatItCannotWrite).
TEST(VpcWriter, AResourceReachesItsLastByte)
{
    struct Case
    {
        const char* m_pcWhat;
        // The function gets the image itself by reference, since one of the shapes makes it
        // longer.
        void (*m_pfnShape)(std::vector<uint8_t>&);
    };
    const Case aCases[] = {
        {"a fix-up table ending at the last byte, its slot and target too",
         [](std::vector<uint8_t>& a) {
             // The offsets below are counted from an image of 104 bytes. If TwoChunkWriter's
             // resource changed size they would no longer touch its end, and the case would prove
             // nothing.
             ASSERT_EQ(a.size(), 104u);
             // Slot 96 takes 8 bytes and ends at 104, the table from 92 ends there too, and target
             // 103 is the last byte itself. All three stand right at their limit.
             const uint8_t abTable[12] = {0, 0, 0, 0, 96, 0, 0, 0, 103, 0, 0, 0}; // entry at 92: slot 96, target 103
             std::memcpy(a.data() + 92, abTable, 12);
             a[80] = 1;
             a[84] = 92;
         }},
        {"a name after the object, a tag on the last byte",
         [](std::vector<uint8_t>& a) {
             // Offset 104 is the first place a name may start, as the object ends there; 103 is
             // refused. The tag at 107 points at the closing zero of "NAM", an empty text on the
             // very last byte.
             const uint8_t abText[4] = {'N', 'A', 'M', 0}; // 104 to 107
             a.insert(a.end(), abText, abText + 4);
             // The image has grown from 104 to 108 bytes, and its total size word at 12 must
             // follow or the writer refuses the size words. The object size at 20 stays 104,
             // because the text lies behind the object.
             a[12] = 108;
             a[56] = 104;
             a[64] = 107;
         }},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcWhat);
        VnVpcWriter writer = TwoChunkWriter();
        // GetChunk returns a reference, so the change is made in the writer's own chunk and goes
        // into the build.
        c.m_pfnShape(writer.GetChunk(1).m_aResource);
        const std::vector<uint8_t> bytes = Built(writer);
        ASSERT_FALSE(bytes.empty());
        VnBinaryNodeFile file;
        EXPECT_EQ(file.Decode(bytes.data(), bytes.size(), "resource.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
    }
}

// A description names only a version the engine reads (46 or 47); any other is refused before a file is built.
TEST(VpcWriter, ADescriptionTakesOnlyTheVersionsTheReaderTakes)
{
    struct Case
    {
        const char* m_pcVersion;
        bool m_bRead;
    };
    // 45 and 48 are the neighbours just outside the accepted pair; 0 and 23 lie further away.
    const Case aCases[] = {{"46", true}, {"47", true}, {"45", false}, {"48", false}, {"0", false}, {"23", false}};
    const VnTestRegisteredTypes types({VnRegisterCoreTypes});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcVersion);
        const std::string xml = std::string("<VnNodeFile><Version>") + c.m_pcVersion +
                                "</Version><Chunk><Class>VBDN</Class><Name>A</Name></Chunk></VnNodeFile>";
        VnVpcWriter writer;
        std::string error;
        ASSERT_EQ(writer.ReadDescription(xml.c_str(), xml.size(), "", error), c.m_bRead) << error;
        if (!c.m_bRead) {
            // An unsupported version gets the same message as a text that is no number at all, so
            // the range is part of how <Version> is read.
            EXPECT_NE(error.find("<Version> holds something that is not a whole number in range"), std::string::npos)
                << error;
            // The description holds a good chunk as well, but a refusal must leave the writer as
            // empty as it was.
            EXPECT_EQ(writer.GetChunkCount(), 0u);
            continue;
        }
        const std::vector<uint8_t> bytes = Built(writer);
        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "version.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        // The version read from the text must reach the built file. Had the writer put in a fixed
        // 47, the row for 46 would fail here.
        EXPECT_EQ(file.GetVersion(), static_cast<uint32_t>(std::atoi(c.m_pcVersion)));
    }
}

// Key times run from 0 to the track's duration, both ends taken, and go strictly forward; a description with
// one outside or two at one time is refused rather than built into a file the engine refuses.
TEST(VpcWriter, KeyTimesOfADescriptionGoForwardWithinTheDuration)
{
    struct Case
    {
        const char* m_pcKeys;
        bool m_bRead;
    };
    // The numbers are pairs of time and value, and the duration is 1. "0 1  1 2" has keys at 0 and
    // 1, both ends; "0.5 1" is one key at 0.5. "0 1  1.5 2" and "2 1" pass the end, "-0.5 1  1 2"
    // starts too early, and the last two rows repeat the times 0.5 and 0.
    const Case aCases[] = {{"0 1  1 2", true},     {"0.5 1", true}, {"0 1  1.5 2", false},
                           {"-0.5 1  1 2", false}, {"2 1", false},  {"0 1  0.5 2  0.5 3", false},
                           {"0 1  0 2", false}};
    const VnTestRegisteredTypes types({VnRegisterCoreTypes});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcKeys);
        // No <Kind> is given, so the default applies, which takes one number per key; the pairs in
        // the table depend on that.
        const std::string xml = std::string("<VnNodeFile><Chunk><Class>VBDN</Class><Name>A</Name><Track><Name>X</Name>"
                                            "<Duration>1</Duration><Keys>") +
                                c.m_pcKeys + "</Keys></Track></Chunk></VnNodeFile>";
        VnVpcWriter writer;
        std::string error;
        ASSERT_EQ(writer.ReadDescription(xml.c_str(), xml.size(), "", error), c.m_bRead) << error;
        if (!c.m_bRead) {
            // The reader has separate messages for a time out of range and for a repeated time,
            // where Build has one for both. Either is accepted, so this does not check which of
            // them a row gets.
            EXPECT_TRUE(error.find("<Keys> has a time outside 0 to its <Duration>") != std::string::npos ||
                        error.find("<Keys> has two keys at one time") != std::string::npos)
                << error;
            continue;
        }
        const std::vector<uint8_t> bytes = Built(writer);
        VnBinaryNodeFile file;
        EXPECT_EQ(file.Decode(bytes.data(), bytes.size(), "keys.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
    }
}

// Each message must lead the author of a description to the spot: the chunk's index where it is
// given, then the elements from the outside in with their names. The rows hold as much of that
// path as the fault allows.
TEST(VpcWriter, DescriptionErrorsNameTheElement)
{
    struct Case
    {
        const char* m_pcXml;
        const char* m_pcMessage;
    };
    // How the less plain rows fail: "0 1 1" is three numbers and cannot be split into pairs of
    // time and value; "1 1 0 1" has its second key at time 0, before the first at 1;
    // <Parent>x</Parent> is no number. Where a good chunk comes first, the message says "chunk 1",
    // as the index counts the chunks read before it.
    const Case aCases[] = {
        {"<Other/>", "root is not <VnNodeFile>"},
        {"<VnNodeFile><Chunk><Name>A</Name></Chunk></VnNodeFile>", "needs a <Class>"},
        {"<VnNodeFile><Chunk><Class>VB</Class></Chunk></VnNodeFile>", "<Class> needs four characters"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class><Parent>x</Parent></Chunk></VnNodeFile>", "<Parent>"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class><Fields><Float>1 nan</Float></Fields></Chunk></VnNodeFile>",
         "not a finite number"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class><Track><Name>X</Name><Keys>0 1 1</Keys><Duration>1</Duration></Track>"
         "</Chunk></VnNodeFile>",
         "a time and 1 numbers per key"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class><Track><Name>X</Name><Keys>1 1 0 1</Keys><Duration>1</Duration>"
         "</Track></Chunk></VnNodeFile>",
         "times that go back"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class></Chunk><Stuff/></VnNodeFile>", "<Stuff> is not a <Chunk>"},
        // The engine reads a track of this name, in any case, as a stream's channel list.
        {"<VnNodeFile><Chunk><Class>VBDN</Class><Track><Name>RigChannelNAMES</Name><Value>1</Value></Track>"
         "</Chunk></VnNodeFile>",
         "<Track> \"RigChannelNAMES\" is named as an animation stream's channel list"},
        // A mesh after a good chunk: the good chunk is taken back as well.
        {"<VnNodeFile><Chunk><Class>VBDN</Class></Chunk><CollisionMesh><Obj>a.obj</Obj></CollisionMesh></VnNodeFile>",
         "chunk 1: <CollisionMesh> \"\" needs a <Name>"},
        {"<VnNodeFile><NavigationMesh><Name>N</Name><Obj>/no/such/a.obj</Obj></NavigationMesh></VnNodeFile>",
         "\"/no/such/a.obj\" cannot be read"},
        // A folder where a model should be.
        {"<VnNodeFile><NavigationMesh><Name>N</Name><Obj>" VN_TEST_SOURCE_ROOT
         "/Data</Obj></NavigationMesh></VnNodeFile>",
         "/Data\" cannot be read"},
        // Animation records: a stream with the record's mask slot as a component, a rig matrix short of numbers.
        {"<VnNodeFile><AnimStream><Duration>1</Duration></AnimStream></VnNodeFile>", "<AnimStream> needs a <Name>"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class></Chunk><AnimStream><Name>S</Name><Channel><Track>"
         "<Component>7</Component><Keys>0 1</Keys></Track></Channel></AnimStream></VnNodeFile>",
         "chunk 1: <AnimStream> \"S\" is malformed"},
        {"<VnNodeFile><Rig><Name>R</Name><Channel><Matrix>1 0 0</Matrix></Channel></Rig></VnNodeFile>",
         "<Rig> \"R\" is malformed"},
        {"<VnNodeFile><Chunk>", "not well-formed"},
        // Controllers: each level needs its name, an animation its stream; states are named once.
        {"<VnNodeFile><Controller><State><Name>S</Name></State></Controller></VnNodeFile>",
         "<Controller> needs a <Name>"},
        {"<VnNodeFile><Controller><Name>C</Name></Controller></VnNodeFile>", "\"C\" needs at least one <State>"},
        {"<VnNodeFile><Controller><Name>C</Name><State><Flags>1</Flags></State></Controller></VnNodeFile>",
         "<State> needs a <Name>"},
        {"<VnNodeFile><Controller><Name>C</Name><State><Name>S</Name></State><State><Name>S</Name></State>"
         "</Controller></VnNodeFile>",
         "<State> \"S\" is named twice"},
        {"<VnNodeFile><Chunk><Class>VBDN</Class></Chunk><Controller><Name>C</Name><State><Name>S</Name><Anim>"
         "<Name>A</Name></Anim></State></Controller></VnNodeFile>",
         "chunk 1: <Controller> \"C\" <State> \"S\" <Anim> \"A\" needs a <Stream>"},
        {"<VnNodeFile><Controller><Name>C</Name><State><Name>S</Name><Anim><Name>A</Name><Stream>W</Stream>"
         "<Flags>-1</Flags></Anim></State></Controller></VnNodeFile>",
         "<Anim> \"A\" <Flags> holds something that is not a whole number"},
        {"<VnNodeFile><Controller><Name>C</Name><State><Name>S</Name><BlendInTime>1 2</BlendInTime></State>"
         "</Controller></VnNodeFile>",
         "<BlendInTime> needs one number"},
    };
    for (const Case& c : aCases) {
        VnVpcWriter writer;
        std::string error;
        EXPECT_FALSE(writer.ReadDescription(c.m_pcXml, std::strlen(c.m_pcXml), "", error)) << c.m_pcXml;
        EXPECT_NE(error.find(c.m_pcMessage), std::string::npos) << c.m_pcXml << ": " << error;
        // Reading is all or nothing: chunks read before the fault are dropped too, so a caller can
        // reuse the writer after a refusal.
        EXPECT_EQ(writer.GetChunkCount(), 0u) << c.m_pcXml;
    }
}

TEST(VpcWriter, TheDemoSceneDescriptionBuildsAFileTheLoaderTakes)
{
    // The scene is read from the source tree, so the test follows edits to it. The chunk count and
    // the values checked below must be changed along with that file.
    const std::string path = VN_TEST_SOURCE_ROOT "/Data/Common/Scenes/DemoScene.vpc.xml";
    // Binary mode keeps the bytes as they are on disk, without translating line ends.
    std::ifstream stream(path, std::ios::binary);
    ASSERT_TRUE(stream) << path;
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(text.data(), text.size(), "", error)) << error;
    // Declared before the file that reads from it, so it is destroyed after it.
    const std::vector<uint8_t> bytes = Built(writer);

    // The camera header comes from the render types, so the core types alone would not do for this
    // scene.
    const VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterRenderCoreTypes});
    VnBinaryNodeFile file;
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(file, bytes, "DemoScene.vpc", 3));
    // The header is held through a base pointer. The cast gives null if the loader made some other
    // type for this chunk, and the assert below then stops the test before it is used.
    auto* pScene = dynamic_cast<VnDefSceneHeader*>(file.GetChunks()[0].m_pHeader.get());
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(pScene->m_fog.FogFar, 200.0f);
    EXPECT_EQ(pScene->m_scatter.RaylieghHeight, -1.0f);
    ASSERT_EQ(file.GetChunks()[0].m_aTracks.size(), 1u);
    EXPECT_EQ(file.GetChunks()[0].m_aTracks[0].m_uiCount, 4u);
    auto* pCamera = dynamic_cast<VnDefCameraHeader*>(file.GetChunks()[1].m_pHeader.get());
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(pCamera->m_fHorizFov, 80.0f);
    EXPECT_EQ(pCamera->m_LocalToWorld.vTran.z, -8.0f);
    // The camera hangs under chunk 0, the scene.
    EXPECT_EQ(pCamera->m_iParentChunk, 0);
    ASSERT_NE(file.GetChunks()[2].m_pHeader, nullptr);
    EXPECT_EQ(file.GetChunks()[2].m_pHeader->m_cDefClassId, VN_CLASSID("VFLD"));
    EXPECT_NE(file.GetChunks()[2].m_pTrackList, nullptr);
}

// An animation stream is split over its chunk: the header has the name, duration and channel
// table, the resource the stream data. Both halves must come back from the built file and agree on
// the one channel.
TEST(VpcWriter, AnimationRecordsTravelInANodeFile)
{
    VnVpcWriterChunk chunk;
    ASSERT_TRUE(VnTestWalkStreamChunk(chunk));
    VnVpcWriter writer;
    writer.AddChunk(chunk);
    const std::vector<uint8_t> bytes = Built(writer);

    const VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterAnimTypes});
    VnBinaryNodeFile file;
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(file, bytes, "walk.vpc", 1));
    auto* pHeader = dynamic_cast<VnDefAnimHeader*>(file.GetChunks()[0].m_pHeader.get());
    ASSERT_NE(pHeader, nullptr);
    EXPECT_STREQ(pHeader->m_name.GetCStr(), "Walk");
    EXPECT_EQ(pHeader->m_fDuration, 2.0f);
    // Asserted before the entry is read, since indexing an empty table would be undefined.
    ASSERT_EQ(pHeader->m_aChannelTable.size(), 1u);
    EXPECT_EQ(pHeader->m_aChannelTable[0], 0u);
    auto* pResource = dynamic_cast<VnResAnimStreamNode*>(file.GetChunks()[0].m_pResource.get());
    ASSERT_NE(pResource, nullptr);
    EXPECT_EQ(pResource->GetData().GetChannelCount(), 1u);
}

// The track is built through the API and from XML, and both must equal the fixture; the fixture's
// bytes are then decoded, which closes the circle from writer to reader.
TEST(VpcWriter, ANodeReferenceTrackTravelsAsTheNodesName)
{
    VnVpcWriterChunk anim;
    anim.m_cDefClass = VN_CLASSID("VAAD");
    anim.m_name = "Anim";
    VnVpcWriterTrack track;
    track.m_name = "m_AnimNode";
    // A track of this kind carries a text, the name of the node it refers to, so its times and
    // values stay empty.
    track.m_uiKind = 22;
    track.m_text = "Walk";
    anim.m_aTracks.push_back(track);
    VnVpcWriter writer;
    writer.AddChunk(anim);
    const std::vector<uint8_t> expected = VnTestVpcNodeReference();
    ExpectBuilds(writer, expected);
    ExpectDescriptionBuilds("<VnNodeFile><Chunk><Class>VAAD</Class><Name>Anim</Name><Track><Name>m_AnimNode</Name>"
                            "<Kind>22</Kind><Text>Walk</Text></Track></Chunk></VnNodeFile>",
                            expected);

    // The reader gives the track back as a name without keys.
    const VnTestRegisteredTypes types({VnRegisterCoreTypes});
    // The file reads on from expected, which is declared earlier and so outlives it.
    VnBinaryNodeFile file;
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(file, expected, "ref.vpc", 1));
    const VnBinaryNodeChunk& chunk = file.GetChunks()[0];
    ASSERT_EQ(chunk.m_aTracks.size(), 1u);
    // Kind, text and the lack of keys are checked twice, on the record in m_aTracks and on the
    // object in m_pTrackList, since a chunk holds its tracks in both forms.
    EXPECT_EQ(chunk.m_aTracks[0].m_uiKind, 22u);
    EXPECT_EQ(chunk.m_aTracks[0].m_text, "Walk");
    EXPECT_FALSE(chunk.m_aTracks[0].m_bHasKeys);
    ASSERT_NE(chunk.m_pTrackList, nullptr);
    EXPECT_EQ(chunk.m_pTrackList->GetKind(), 22u);
    EXPECT_STREQ(chunk.m_pTrackList->GetText().GetCStr(), "Walk");
    EXPECT_FALSE(chunk.m_pTrackList->HasKeys());
}

// One <Controller> element becomes several chunks, laid out depth first: C is 1, Idle 2, its
// animations A and B 3 and 4, and Walk 5. The chunk "Before" takes index 0 on purpose for the
// check: parents must be counted over the whole file, and numbers counted from the controller
// would come out one too low.
TEST(VpcWriter, AControllerDescriptionMakesItsChunkTree)
{
    const char* pcXml = R"(<VnNodeFile>
        <Chunk><Class>VBDN</Class><Name>Before</Name></Chunk>
        <Controller>
            <Name>C</Name>
            <State><Name>Idle</Name><Flags>1</Flags><BlendInTime>0.25</BlendInTime>
                <Anim><Name>A</Name><Stream>IdleStream</Stream></Anim>
                <Anim><Name>B</Name><Stream>Other</Stream><Flags>0x5C</Flags><SpeedMul>2</SpeedMul>
                      <BlendInBeforePlay>1</BlendInBeforePlay></Anim>
            </State>
            <State><Name>Walk</Name></State>
        </Controller>
    </VnNodeFile>)";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(pcXml, std::strlen(pcXml), "", error)) << error;
    // Asserted, because the loop and the lookups below index the chunks directly.
    ASSERT_EQ(writer.GetChunkCount(), 6u);
    // In order: the controller, its first state and that state's animations, the second state.
    struct Expect
    {
        const char* m_pcName;
        VnClassId m_cClass;
        int32_t m_iParent;
        size_t m_uiTracks;
    };
    // Walk's parent is 1, the controller, although the chunks of Idle lie between them. The track
    // counts show that a field that is not given makes no track: Walk has none, Idle has its flags
    // and fade, A just its stream, and B its stream and three fields.
    const Expect aExpected[] = {
        {"Before", VN_CLASSID("VBDN"), -1, 0}, {"C", VN_CLASSID("VATD"), -1, 0}, {"Idle", VN_CLASSID("VASD"), 1, 2},
        {"A", VN_CLASSID("VAAD"), 2, 1},       {"B", VN_CLASSID("VAAD"), 2, 4},  {"Walk", VN_CLASSID("VASD"), 1, 0},
    };
    for (size_t i = 0; i < std::size(aExpected); ++i) {
        const VnVpcWriterChunk& chunk = writer.GetChunk(i);
        EXPECT_EQ(chunk.m_name, aExpected[i].m_pcName) << i;
        EXPECT_EQ(chunk.m_cDefClass, aExpected[i].m_cClass) << i;
        EXPECT_EQ(chunk.m_cHeaderClass, VN_CLASSID("VCHB")) << i;
        EXPECT_EQ(chunk.m_iParent, aExpected[i].m_iParent) << i;
        EXPECT_EQ(chunk.m_aTracks.size(), aExpected[i].m_uiTracks) << i;
    }
    // The state's flag word and fade; the animations' stream by name, then their fields as given.
    const std::vector<VnVpcWriterTrack>& state = writer.GetChunk(2).m_aTracks;
    EXPECT_EQ(state[0].m_name, "m_uiFlagStorage");
    EXPECT_EQ(state[0].m_uiKind, 5u);
    // The flag word is stored as four bytes with the lowest first, so 1 becomes 1, 0, 0, 0.
    EXPECT_EQ(state[0].m_aValues, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(state[1].m_name, "m_fBlendInTime");
    EXPECT_EQ(state[1].m_aValues, FloatBytes({0.25f}));
    // Chunk 4 is the animation B. Its stream comes first, then the fields in a fixed order that
    // the indices below rely on.
    const std::vector<VnVpcWriterTrack>& b = writer.GetChunk(4).m_aTracks;
    EXPECT_EQ(b[0].m_name, "m_AnimNode");
    EXPECT_EQ(b[0].m_uiKind, 22u);
    EXPECT_EQ(b[0].m_text, "Other");
    EXPECT_EQ(b[1].m_name, "m_uiFlagStorage");
    // The description gives this as 0x5C, so hexadecimal numbers are read as well as decimal ones.
    EXPECT_EQ(b[1].m_aValues, (std::vector<uint8_t>{0x5C, 0, 0, 0}));
    EXPECT_EQ(b[2].m_name, "m_fPlaybackSpeedMul");
    EXPECT_EQ(b[2].m_uiKind, 7u);
    EXPECT_EQ(b[2].m_aValues, FloatBytes({2.0f}));
    EXPECT_EQ(b[3].m_name, "m_bBlend_In_BeforePlay");
    // A yes or no value also takes four bytes, like a word.
    EXPECT_EQ(b[3].m_aValues, (std::vector<uint8_t>{1, 0, 0, 0}));
    // Reading alone does not prove the tree can be written; Build adds its own checks on parents
    // and tracks.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes, error)) << error;
}

TEST(VpcWriter, ATemplateHeaderCarriesItsManagerAndTheCopiedName)
{
    // The template header's table: manager class id at 104, the name slot at 112.
    VnImageBuilder header(VN_CLASSID("VTEH"), 120);
    // The header is laid out by hand as a whole image, so each number below is an offset from the
    // header's start.
    header.U32(24, VN_CLASSID("VTED"));
    header.I32(52, -1);
    header.U32(56, 0x40080381u);
    header.U32(60, 0x1Fu);
    header.U32(96, 1023);
    header.U32(104, VN_CLASSID("VFLM"));
    // AppendText puts the text behind the object and returns where it lies; Slot stores that place
    // in the object. Slot 32 is the template's own name, slot 112 the name of what it copies. The
    // latter fills the last 8 of the object's 120 bytes.
    header.Slot(32, header.AppendText("HallLight"));
    header.Slot(112, header.AppendText("Lamp"));
    VnVpcWriterChunk chunk;
    // With a complete header image the chunk needs no fields or name of its own; "HallLight"
    // checked below comes from the image.
    chunk.m_aHeaderImage = header.Finish();
    VnVpcWriter writer;
    writer.AddChunk(chunk);
    const std::vector<uint8_t> bytes = Built(writer);

    const VnTestRegisteredTypes types({VnRegisterCoreTypes});
    VnBinaryNodeFile file;
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(file, bytes, "template.vpc", 1));
    auto* pTemplate = dynamic_cast<VnDefTemplateHeader*>(file.GetChunks()[0].m_pHeader.get());
    ASSERT_NE(pTemplate, nullptr);
    // The two names differ on purpose, so that swapped slots would show.
    EXPECT_STREQ(pTemplate->m_name.GetCStr(), "HallLight");
    EXPECT_EQ(pTemplate->m_cTemplateManagerId, VN_CLASSID("VFLM"));
    EXPECT_STREQ(pTemplate->m_templateName.GetCStr(), "Lamp");
}

// Parents by chunk index: chains of any length load; a loop anywhere is
// refused, naming the first chunk whose parents run into it. The writer
// builds no such file, so the loops are set in the bytes of a file built
// without them.
TEST(VpcWriter, ParentChainsLoadAndParentLoopsAreRefused)
{
    struct Case
    {
        const char* m_pcWhat;
        std::vector<int32_t> m_aiParents;
        // Compared with the whole error, not a part of it, so the chunk number has to match too.
        const char* m_pcRefusal; // null: loaded
    };
    // Long enough that a small fixed limit on depth would show up as a refusal.
    std::vector<int32_t> aiLongChain(3000);
    // Chunk 0 gets -1 and is the top; chunk 1 gets 0, chunk 2 gets 1, and so on up to 2999 under
    // 2998.
    for (size_t i = 0; i < aiLongChain.size(); ++i) aiLongChain[i] = static_cast<int32_t>(i) - 1;
    // Follow the numbers from a chunk until -1 or a repeat. {1, 2, 3, -1} runs 0, 1, 2, 3, top: a
    // parent may come later in the file than its child. {1, 2, 1} runs 0, 1, 2, 1: chunk 0 is
    // outside the loop but is the first to run into it, so the reader names it. For the same
    // parents the writer names chunk 1, the first inside the loop.
    const Case aCases[] = {
        {"a chain", {-1, 0, 1, 2, 3, 4}, nullptr},
        {"a chain of 3000", aiLongChain, nullptr},
        {"a wide tree", {-1, 0, 0, 1, 1, 2}, nullptr},
        {"a chain to a later top", {1, 2, 3, -1}, nullptr},
        {"two chunks under each other after a good one", {-1, 0, 3, 2}, "the parents of chunk 2 form a loop"},
        {"a chunk under a loop it is not in", {1, 2, 1}, "the parents of chunk 0 form a loop"},
        {"a loop of three behind the top", {-1, 2, 3, 1}, "the parents of chunk 1 form a loop"},
        {"every chunk in one loop", {3, 0, 1, 2}, "the parents of chunk 0 form a loop"},
    };
    const VnTestRegisteredTypes types({VnRegisterCoreTypes});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcWhat);
        VnVpcWriter writer;
        for (size_t i = 0; i < c.m_aiParents.size(); ++i) {
            // For a refused case the chunks are first built as tops, with -1, because Build itself
            // would turn the loop down.
            writer.AddChunk(VnTestFolderChunk("Folder_" + std::to_string(i), c.m_pcRefusal ? -1 : c.m_aiParents[i]));
        }
        std::vector<uint8_t> bytes = Built(writer);
        ASSERT_FALSE(bytes.empty());
        if (c.m_pcRefusal) {
            // The real parents are then set in the finished bytes, one chunk at a time, so the
            // file differs from a good one in its parents alone.
            for (size_t i = 0; i < c.m_aiParents.size(); ++i)
                ASSERT_TRUE(VnTestSetVpcParent(bytes, i, c.m_aiParents[i])) << i;
        }
        VnBinaryNodeFile file;
        const VnBinaryNodeFile::Result result = file.Decode(bytes.data(), bytes.size(), "parents.vpc", 288);
        if (c.m_pcRefusal) {
            EXPECT_EQ(result, VnBinaryNodeFile::VN_BNF_REFUSED);
            EXPECT_EQ(file.GetError(), c.m_pcRefusal);
            // A refused file gives out no chunks, not even the good ones before the loop.
            EXPECT_TRUE(file.GetChunks().empty());
        } else {
            EXPECT_EQ(result, VnBinaryNodeFile::VN_BNF_LOADED) << file.GetError();
            EXPECT_EQ(file.GetChunks().size(), c.m_aiParents.size());
        }
    }
}

// The writer builds no file whose parents the engine refuses: a chunk its own parent, or parents that loop
// anywhere, named by the chunks of the loop in the order the links run.
TEST(VpcWriter, BuildsNoFileWhoseParentsLoop)
{
    struct Case
    {
        const char* m_pcWhat;
        std::vector<int32_t> m_aiParents;
        const char* m_pcRefusal;
    };
    // A chunk that is its own parent has a message of its own; longer loops are spelled out link
    // by link. {3, 0, 1, 2} reads 0 under 3, 3 under 2, 2 under 1, 1 under 0, which is the order
    // of the text. In {1, 2, 1} the walk starts at chunk 0, outside the loop, so the message
    // begins at chunk 1.
    const Case aCases[] = {
        {"the only chunk under itself", {0}, "chunk 0 (\"Folder_0\"): parent chunk 0 is the chunk itself"},
        {"the last chunk under itself", {-1, 0, 2}, "chunk 2 (\"Folder_2\"): parent chunk 2 is the chunk itself"},
        {"two chunks under each other after a good one",
         {-1, 0, 3, 2},
         "the parents of chunk 2 (\"Folder_2\") form a loop: 2 under 3 under 2"},
        {"a chunk under a loop it is not in",
         {1, 2, 1},
         "the parents of chunk 1 (\"Folder_1\") form a loop: 1 under 2 under 1"},
        {"every chunk in one loop",
         {3, 0, 1, 2},
         "the parents of chunk 0 (\"Folder_0\") form a loop: 0 under 3 under 2 under 1 under 0"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcWhat);
        VnVpcWriter writer;
        for (size_t i = 0; i < c.m_aiParents.size(); ++i)
            writer.AddChunk(VnTestFolderChunk("Folder_" + std::to_string(i), c.m_aiParents[i]));
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(writer.Build(bytes, error));
        EXPECT_EQ(error, c.m_pcRefusal);
        // The output stays empty on a refusal, so a caller that missed the return value has no
        // half-built file to save.
        EXPECT_TRUE(bytes.empty());
    }
}

// A description whose <Parent> closes a loop is refused, naming the element whose <Parent> it is, and adds
// nothing: the file would build and then be refused by the engine.
TEST(VpcWriter, ADescriptionWhoseParentsLoopIsRefused)
{
    struct Case
    {
        const char* m_pcWhat;
        const char* m_pcChunks;
        const char* m_pcRefusal;
    };
    // <Parent> counts chunks, not elements. In the last row A is chunk 0 and the controller makes
    // two, C as 1 and its state S as 2, so <Parent>2</Parent> points at S. From A the links run 0,
    // 2, 1, 2. S has its parent from being nested and has no <Parent> to blame, so the text starts
    // at C: 1 under 2 under 1.
    const Case aCases[] = {
        {"a chunk under itself", "<Chunk><Class>VFLD</Class><Name>A</Name><Parent>0</Parent></Chunk>",
         "chunk 0: <Chunk> \"A\" <Parent> 0 is the chunk itself"},
        {"the second chunk under itself",
         "<Chunk><Class>VFLD</Class><Name>A</Name></Chunk><Chunk><Class>VFLD</Class><Name>B</Name><Parent>1</Parent>"
         "</Chunk>",
         "chunk 1: <Chunk> \"B\" <Parent> 1 is the chunk itself"},
        {"two chunks under each other",
         "<Chunk><Class>VFLD</Class><Name>A</Name><Parent>1</Parent></Chunk><Chunk><Class>VFLD</Class><Name>B</Name>"
         "<Parent>0</Parent></Chunk>",
         "chunk 0: <Chunk> \"A\" <Parent> 1 makes the chunk its own ancestor: 0 under 1 under 0"},
        {"a stream under a rig under the stream",
         "<AnimStream><Name>S</Name><Parent>1</Parent><Duration>1</Duration></AnimStream>"
         "<Rig><Name>R</Name><Parent>0</Parent></Rig>",
         "chunk 0: <AnimStream> \"S\" <Parent> 1 makes the chunk its own ancestor: 0 under 1 under 0"},
        // The walk from chunk 0 enters the loop at the state, whose parent the controller gives: the controller's
        // <Parent> is named.
        {"a controller under its own state",
         "<Chunk><Class>VFLD</Class><Name>A</Name><Parent>2</Parent></Chunk>"
         "<Controller><Name>C</Name><Parent>2</Parent><State><Name>S</Name></State></Controller>",
         "chunk 1: <Controller> \"C\" <Parent> 2 makes the chunk its own ancestor: 1 under 2 under 1"},
    };
    const VnTestRegisteredTypes types({VnRegisterCoreTypes});
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.m_pcWhat);
        const std::string xml = std::string("<VnNodeFile>") + c.m_pcChunks + "</VnNodeFile>";
        VnVpcWriter writer;
        std::string error;
        EXPECT_FALSE(writer.ReadDescription(xml.data(), xml.size(), "", error));
        EXPECT_EQ(error, c.m_pcRefusal);
        // Holds for the second row too, where chunk 0 has no fault: nothing of a refused
        // description is kept.
        EXPECT_EQ(writer.GetChunkCount(), 0u);
    }
    // The same chunks with the loop opened are read and built into a file the engine takes whole.
    const char* pcOpen = "<VnNodeFile><Chunk><Class>VFLD</Class><Name>A</Name><Parent>-1</Parent></Chunk>"
                         "<Chunk><Class>VFLD</Class><Name>B</Name><Parent>0</Parent></Chunk>"
                         "<Controller><Name>C</Name><Parent>1</Parent><State><Name>S</Name></State></Controller>"
                         "</VnNodeFile>";
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(pcOpen, std::strlen(pcOpen), "", error)) << error;
    // A, B, the controller and its state: three elements make four chunks.
    ASSERT_EQ(writer.GetChunkCount(), 4u);
    const std::vector<uint8_t> bytes = Built(writer);
    VnBinaryNodeFile file;
    ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "open.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
        << file.GetError();
    EXPECT_EQ(file.GetChunks().size(), 4u);
}

// A description whose load cannot get its memory is reported as too large, never as malformed XML.
TEST(VpcWriter, ADescriptionThatDoesNotFitIsReportedAsTooLarge)
{
    // The text and the strings are made before the failure is switched on, so that the reading of
    // the description is what runs short.
    std::string text = "<VnNodeFile><Version>47</Version>";
    for (int i = 0; i < 200; ++i) text += "<Chunk><Class>VFLD</Class><Name>F" + std::to_string(i) + "</Name></Chunk>";
    text += "</VnNodeFile>";
    VnVpcWriter writer;
    std::string error;
    VnMemoryManager::FailRequestAfter(1);
    EXPECT_FALSE(writer.ReadDescription(text.data(), text.size(), "", error));
    // The setting is static and would outlast this test, so it is put back right after the call
    // and before the results are looked at. The check above must stay an EXPECT: an ASSERT could
    // leave the test with failures still switched on.
    VnMemoryManager::FailRequestAfter(0);
    EXPECT_NE(error.find("is too large: not enough memory to read it"), std::string::npos) << error;
    // "well-formed" is part of the message for broken XML, so its absence shows that the lack of
    // memory was not taken for a fault in the text.
    EXPECT_EQ(error.find("well-formed"), std::string::npos) << error;
}
