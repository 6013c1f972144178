// The animation writer and the animation decoders against the layout page
// (docs/formats.md, "Animation streams and animators"), with the bytes typed
// by hand from its tables; refused damaged images; and a written stream
// played on a written rig.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/anim/test_anim_fixture.h"
#include "tests/support/host/VnTestGoldenBytes.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tools/VnAnimWriter.h"

using namespace animtest;

namespace
{
// One channel "Rig|Arm" on rig channel 1, one translation-y track with keys (0, 10) and (1, 20).
const char* const kStreamXml = "<AnimStream>"
                               "<Name>W</Name><StartTime>0</StartTime><EndTime>1</EndTime>"
                               "<Duration>1</Duration><LoopTime>1</LoopTime><Flags>1</Flags>"
                               "<Channel><Name>Rig|Arm</Name><RigChannel>1</RigChannel>"
                               "<Track><Component>9</Component><Keys>0 10 1 20</Keys></Track>"
                               "</Channel></AnimStream>";

std::vector<uint8_t> GoldenResource()
{
    // The head: image size 184, object size 120.
    VnTestGoldenBytes g(184);
    g.ResourceHead({'V', 'A', 'R', 'N'}, {0xB8, 0, 0, 0}, {0x78, 0, 0, 0})
        .Put(112, {0x7C, 0, 0, 0})     // 112: channels at 124 (count at 120)
        .Put(120, {1, 0, 0, 0})        // 120: channel count 1
        .Put(132, {1, 0})              // 124 + 8: track count 1
        .Put(140, {0x98, 0, 0, 0})     // 124 + 16: tracks at 152 (count at 148)
        .Put(148, {1, 0, 0, 0})        // 148: track count 1
        .Put(152, {9, 0})              // 152 + 0: component 9
        .Put(154, {2, 0})              // 152 + 2: key count 2
        .Put(160, {0xA8, 0, 0, 0})     // 152 + 8: keys at 168
        .Put(172, {0, 0, 0x20, 0x41})  // 168: key 0 time 0.0, value 10.0
        .Put(176, {0, 0, 0x80, 0x3F})  // 176: key 1 time 1.0
        .Put(180, {0, 0, 0xA0, 0x41}); // 180: value 20.0
    return g.b;
}

std::vector<uint8_t> GoldenStreamHeader()
{
    // The head: image size 144, object size 136, name at 140.
    VnTestGoldenBytes g(144);
    g.HeaderHead({'V', 'A', 'D', 'H'}, {0x90, 0, 0, 0}, {0x88, 0, 0, 0}, {'V', 'A', 'D', 'N'}, {0x8C, 0, 0, 0})
        .Put(108, {0, 0, 0x80, 0x3F}) // 108: EndTime 1.0 (104: StartTime 0.0)
        .Put(112, {0, 0, 0x80, 0x3F}) // 112: Duration 1.0
        .Put(116, {0, 0, 0x80, 0x3F}) // 116: LoopTime 1.0
        .Put(120, {0x88, 0, 0, 0})    // 120: channel table at 136
        .Put(128, {1, 0, 0, 0})       // 128: AnimStreamTotal 1
        .Put(132, {1, 0, 0, 0})       // 132: flags: PlayLooped
        .Put(136, {1, 0})             // 136: table entry 0: rig channel 1
        .Put(140, {'W', 0});          // 140: name
    return g.b;
}

const char* const kRigXml = "<Rig><Name>R</Name>"
                            "<Channel><Name>A</Name></Channel>"
                            "<Channel><Name>B</Name><Parent>0</Parent><Flags>0x10000</Flags>"
                            "<Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 1 0 1</Matrix></Channel></Rig>";

std::vector<uint8_t> GoldenAnimatorHeader()
{
    // The head: image size 376, object size 208, name at 372.
    VnTestGoldenBytes g(376);
    g.HeaderHead({'V', 'M', 'A', 'D'}, {0x78, 0x01, 0, 0}, {0xD0, 0, 0, 0}, {'V', 'A', 'M', 'D'}, {0x74, 0x01, 0, 0})
        .Put(104, {0xFF, 0xFF, 0xFF, 0xFF}) // 104: animator channel -1
        .Put(108, {2, 0, 0, 0})             // 108: transform flags: InheretTransform
        .Put(112, {0, 0, 0x80, 0x3F})       // 112: local matrix 00 = 1
        .Put(132, {0, 0, 0x80, 0x3F})       // 132: 11 = 1
        .Put(152, {0, 0, 0x80, 0x3F})       // 152: 22 = 1
        .Put(172, {0, 0, 0x80, 0x3F})       // 172: 33 = 1
        .Put(176, {0xD0, 0, 0, 0})          // 176: bind matrices at 208
        .Put(184, {0x50, 0x01, 0, 0})       // 184: entries at 336
        .Put(192, {0x60, 0x01, 0, 0})       // 192: name records at 352
        .Put(200, {2, 0, 0, 0})             // 200: N 2 (204: E 0, 206: L 0)
        .Put(208, {0, 0, 0x80, 0x3F})       // 208: matrix A: identity
        .Put(228, {0, 0, 0x80, 0x3F})
        .Put(248, {0, 0, 0x80, 0x3F})
        .Put(268, {0, 0, 0x80, 0x3F})
        .Put(272, {0, 0, 0x80, 0x3F}) // 272: matrix B: translation y 1
        .Put(292, {0, 0, 0x80, 0x3F})
        .Put(312, {0, 0, 0x80, 0x3F})
        .Put(324, {0, 0, 0x80, 0x3F}) // 272 + 52: translation y
        .Put(332, {0, 0, 0x80, 0x3F})
        .Put(340, {0xFF, 0xFF, 0xFF, 0xFF})  // 336: entry A flags 0, parent -1
        .Put(344, {0, 0, 1, 0})              // 344: entry B flags 0x10000 (kind B), parent 0
        .Put(352, {0x70, 0x01, 0, 0})        // 352: name A at 368
        .Put(360, {0x72, 0x01, 0, 0})        // 360: name B at 370
        .Put(368, {'A', 0, 'B', 0, 'R', 0}); // 368: channel names, then the header's
    return g.b;
}

TEST(AnimWriterGolden, WriterMatchesTheTypedImages)
{
    VnAnimWriterStream stream;
    ASSERT_TRUE(VnAnimWriter::ReadStreamText(kStreamXml, stream));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(VnAnimWriter::WriteStreamResource(stream, bytes));
    EXPECT_EQ(bytes, GoldenResource());
    ASSERT_TRUE(VnAnimWriter::WriteStreamHeader(stream, bytes));
    EXPECT_EQ(bytes, GoldenStreamHeader());
    VnAnimWriter::WriteRigChannelNames(stream, bytes);
    const std::vector<uint8_t> names = {1, 0, 0, 0, 'R', 'i', 'g', '|', 'A', 'r', 'm', 0, 0};
    EXPECT_EQ(bytes, names);

    VnAnimWriterRig rig;
    ASSERT_TRUE(VnAnimWriter::ReadRigText(kRigXml, rig));
    ASSERT_TRUE(VnAnimWriter::WriteAnimatorHeader(rig, bytes));
    EXPECT_EQ(bytes, GoldenAnimatorHeader());
}

TEST(AnimWriterGolden, DescriptionsThatAreRefused)
{
    VnAnimWriterStream stream;
    const char* const apcBad[] = {
        "<AnimStream><Channel><Track><Component>7</Component><Keys>0 1</Keys></Track></Channel></AnimStream>",
        "<AnimStream><Channel><Track><Component>20</Component><Keys>0 1</Keys></Track></Channel></AnimStream>",
        "<AnimStream><Channel><Track><Component>4</Component><Keys>0 1 2</Keys></Track></Channel></AnimStream>",
        "<AnimStream><Channel><Track><Component>4</Component></Track></Channel></AnimStream>",
        "<AnimStream><EndTime>one</EndTime></AnimStream>",
    };
    for (const char* pc : apcBad) EXPECT_FALSE(VnAnimWriter::ReadStreamText(pc, stream)) << pc;
    VnAnimWriterRig rig;
    EXPECT_FALSE(VnAnimWriter::ReadRigText("<Rig><Channel><Extra>1</Extra></Channel><Channel/></Rig>", rig));
    EXPECT_FALSE(VnAnimWriter::ReadRigText("<Rig><Channel><Matrix>1 2 3</Matrix></Channel></Rig>", rig));
}

class AnimDecodeTest : public AnimTest
{};

TEST_F(AnimDecodeTest, DecodersReadTheTypedImages)
{
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    const std::vector<uint8_t> res = GoldenResource();
    ASSERT_EQ(resource->DecodeImage(res.data(), static_cast<uint32_t>(res.size())), 1);
    const VnAnimStreamData& data = resource->GetData();
    ASSERT_EQ(data.GetChannelCount(), 1u);
    ASSERT_EQ(data.GetChannel(0).m_uiTrackCount, 1);
    const VnAnimTrack& track = data.GetChannel(0).m_pTracks[0];
    EXPECT_EQ(track.m_uiComponent, 9);
    ASSERT_EQ(track.m_uiKeyCount, 2);
    EXPECT_EQ(track.m_pKeys[0].m_fValue, 10.0f);
    EXPECT_EQ(track.m_pKeys[1].m_fTime, 1.0f);
    EXPECT_EQ(track.m_pKeys[1].m_fValue, 20.0f);

    VnDefAnimHeader header;
    const std::vector<uint8_t> head = GoldenStreamHeader();
    ASSERT_EQ(header.DecodeImage(head.data(), static_cast<uint32_t>(head.size())), 1);
    EXPECT_EQ(header.m_fEndTime, 1.0f);
    EXPECT_EQ(header.m_fLoopTime, 1.0f);
    EXPECT_EQ(header.m_uiFlags, 1u);
    ASSERT_EQ(header.m_aChannelTable.size(), 1u);
    EXPECT_EQ(header.m_aChannelTable[0], 1);

    VnDefAnimatorHeader rig;
    const std::vector<uint8_t> rigBytes = GoldenAnimatorHeader();
    ASSERT_EQ(rig.DecodeImage(rigBytes.data(), static_cast<uint32_t>(rigBytes.size())), 1);
    EXPECT_EQ(rig.m_uiChannelCount, 2u);
    EXPECT_EQ(rig.m_iAnimatorChannel, -1);
    EXPECT_EQ(rig.m_uiTransformFlags, 2u);
    ASSERT_EQ(rig.m_aNames.size(), 2u);
    EXPECT_STREQ(rig.m_aNames[1].GetCStr(), "B");
    EXPECT_EQ(rig.m_aEntries[1].m_iParent, 0);
    EXPECT_EQ(rig.m_aEntries[1].m_uiFlags, 0x10000u);
    EXPECT_EQ(rig.m_aChannelMatrices[1].vTran.y, 1.0f);
}

struct Mutation
{
    const char* m_pcWhat;
    size_t m_uiOffset;
    std::vector<uint8_t> m_aBytes;
    size_t m_uiSize; // 0: unchanged
};

TEST_F(AnimDecodeTest, DamagedStreamImagesAreRefused)
{
    const Mutation cases[] = {
        {"one byte short", 0, {}, 183},
        {"shorter than the record", 0, {}, 119},
        {"channels outside the image", 112, {0xF0, 0, 0, 0}, 0},
        {"channel count beyond the bytes", 120, {3, 0, 0, 0}, 0},
        {"track count disagrees with the channel", 148, {2, 0, 0, 0}, 0},
        {"key count beyond the bytes", 154, {3, 0}, 0},
        {"no keys", 154, {0, 0}, 0},
        {"component is the mask slot", 152, {7, 0}, 0},
        {"component beyond the record", 152, {20, 0}, 0},
        {"key time not a number", 176, {0, 0, 0xC0, 0x7F}, 0},
        {"key value infinite", 180, {0, 0, 0x80, 0x7F}, 0},
        {"times not ascending", 176, {0, 0, 0x80, 0xBF}, 0},
        {"tracks before the image", 140, {2, 0, 0, 0}, 0},
    };
    for (const Mutation& m : cases) {
        std::vector<uint8_t> bytes = GoldenResource();
        std::copy(m.m_aBytes.begin(), m.m_aBytes.end(), bytes.begin() + static_cast<long>(m.m_uiOffset));
        if (m.m_uiSize) bytes.resize(m.m_uiSize);
        VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
        resource->GetDataForWrite().Build({{{4, 0, {{0, 1}}}}});
        EXPECT_EQ(resource->DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 0) << m.m_pcWhat;
        EXPECT_EQ(resource->GetData().GetChannelCount(), 1u) << m.m_pcWhat; // what was there stays
    }

    // Rotation tracks of a transform channel must share track 0's key count.
    VnAnimWriterStream stream;
    stream.m_aChannels.resize(1);
    for (uint16_t c : {0, 1, 2, 3, 8}) stream.m_aChannels[0].m_aTracks.push_back({c, 0, {{0, 0}, {1, 1}}});
    stream.m_aChannels[0].m_aTracks[2].m_aKeys.pop_back();
    std::vector<uint8_t> bytes;
    VnAnimWriter::WriteStreamResource(stream, bytes);
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    EXPECT_EQ(resource->DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
}

// A stream resource of channels that all name one track array of tracks that
// all name one key array (channels from 124, the track count word and tracks
// after them, then the keys at times 0, 1, 2, ...): 128 + 24 channels + 16
// tracks + 8 keys bytes.
std::vector<uint8_t> SharedArraysResource(uint32_t uiChannels, uint32_t uiTracks, uint32_t uiKeys)
{
    const uint32_t uiTrackAt = 124 + 24 * uiChannels + 4;
    const uint32_t uiKeyAt = uiTrackAt + 16 * uiTracks;
    std::vector<uint8_t> b(uiKeyAt + 8 * uiKeys, 0);
    auto put32 = [&](uint32_t o, uint32_t v) { std::memcpy(&b[o], &v, 4); };
    auto put16 = [&](uint32_t o, uint16_t v) { std::memcpy(&b[o], &v, 2); };
    std::memcpy(&b[8], "VARN", 4);
    put32(12, static_cast<uint32_t>(b.size()));
    put32(20, 120);
    put32(112, 124);
    put32(120, uiChannels);
    for (uint32_t c = 0; c < uiChannels; ++c) {
        put16(124 + 24 * c + 8, static_cast<uint16_t>(uiTracks));
        put32(124 + 24 * c + 16, uiTrackAt);
    }
    put32(uiTrackAt - 4, uiTracks);
    for (uint32_t t = 0; t < uiTracks; ++t) {
        put16(uiTrackAt + 16 * t, 8); // translation x
        put16(uiTrackAt + 16 * t + 2, static_cast<uint16_t>(uiKeys));
        put32(uiTrackAt + 16 * t + 8, uiKeyAt);
    }
    for (uint32_t k = 0; k < uiKeys; ++k) {
        const float fTime = static_cast<float>(k);
        std::memcpy(&b[uiKeyAt + 8 * k], &fTime, 4);
    }
    return b;
}

// Arrays named more than once are read each time, so a small image could ask
// for far more tracks and keys than it holds (8000 shared keys named by 2000
// tracks of 2000 channels: 3.2e10 keys from 144 KB). A stream builds at most
// one track per 16 bytes of its image and one key per 8 bytes.
TEST_F(AnimDecodeTest, SharedArraysBuildNoMoreThanTheImageHolds)
{
    struct Case
    {
        uint32_t uiChannels, uiTracks, uiKeys;
        const char* m_pcRefusal; // nullptr: read
    };
    const Case cases[] = {
        // 2 x 24 keys from 384 bytes: 48 keys, the most 384 bytes hold.
        {2, 1, 24, nullptr},
        // 2 x 25 keys from 392 bytes: 50 keys, one more than 49.
        {2, 1, 25, "more keys than the image has room for"},
        // 2 x 11 tracks from 360 bytes: 22 tracks, the most 360 bytes hold.
        {2, 11, 1, nullptr},
        // 2 x 12 tracks from 376 bytes: 24 tracks, one more than 23.
        {2, 12, 1, "more tracks than the image has room for"},
        {2000, 2000, 8000, "more keys than the image has room for"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = SharedArraysResource(c.uiChannels, c.uiTracks, c.uiKeys);
        VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
        VnTestLogCapture log;
        const int iRead = resource->DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!c.m_pcRefusal) {
            ASSERT_EQ(iRead, 1) << c.uiChannels << " " << c.uiTracks << " " << c.uiKeys << ": " << log.GetText();
            ASSERT_EQ(resource->GetData().GetChannelCount(), 2u);
            EXPECT_EQ(resource->GetData().GetTotalTrackCount(), 2 * c.uiTracks);
            const VnAnimTrack& last = resource->GetData().GetChannel(1).m_pTracks[c.uiTracks - 1];
            ASSERT_EQ(last.m_uiKeyCount, c.uiKeys);
            EXPECT_EQ(last.m_pKeys[c.uiKeys - 1].m_fTime, static_cast<float>(c.uiKeys - 1));
        } else {
            EXPECT_EQ(iRead, 0) << c.uiChannels << " " << c.uiTracks << " " << c.uiKeys;
            EXPECT_TRUE(log.Contains(c.m_pcRefusal)) << log.GetText();
        }
    }
}

TEST_F(AnimDecodeTest, DamagedHeadersAreRefused)
{
    const Mutation streamCases[] = {
        {"one byte short of the header", 0, {}, 135},      {"negative end time", 108, {0, 0, 0x80, 0xBF}, 0},
        {"negative duration", 112, {0, 0, 0x80, 0xBF}, 0}, {"start time not a number", 104, {0, 0, 0xC0, 0x7F}, 0},
        {"table beyond the image", 128, {5, 0, 0, 0}, 0},  {"table pointer null", 120, {0, 0, 0, 0}, 0},
    };
    for (const Mutation& m : streamCases) {
        std::vector<uint8_t> bytes = GoldenStreamHeader();
        std::copy(m.m_aBytes.begin(), m.m_aBytes.end(), bytes.begin() + static_cast<long>(m.m_uiOffset));
        if (m.m_uiSize) bytes.resize(m.m_uiSize);
        VnDefAnimHeader header;
        EXPECT_EQ(header.DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 0) << m.m_pcWhat;
    }
    const Mutation rigCases[] = {
        {"one byte short of the header", 0, {}, 207},
        {"parent after its child", 340, {1, 0, 0, 0}, 0},
        {"parent beyond the rig", 348, {9, 0, 0, 0}, 0},
        {"parent below -1", 348, {0xFE, 0xFF, 0xFF, 0xFF}, 0},
        {"bind matrix cannot be inverted", 272, {0, 0, 0, 0}, 0},
        {"bind matrix not finite", 276, {0, 0, 0xC0, 0x7F}, 0},
        {"more channels than the bytes", 200, {3, 0, 0, 0}, 0},
        {"name beyond the image", 360, {0xFF, 0x01, 0, 0}, 0},
        {"name without terminator", 0, {}, 369},
    };
    for (const Mutation& m : rigCases) {
        std::vector<uint8_t> bytes = GoldenAnimatorHeader();
        std::copy(m.m_aBytes.begin(), m.m_aBytes.end(), bytes.begin() + static_cast<long>(m.m_uiOffset));
        if (m.m_uiSize) bytes.resize(m.m_uiSize);
        VnDefAnimatorHeader header;
        EXPECT_EQ(header.DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 0) << m.m_pcWhat;
    }
}

// A stream of no channels: an empty counted array, its count word the last
// four bytes of the image and its offset (124) equal to the image size.
std::vector<uint8_t> GoldenEmptyResource()
{
    // The head: image size 124, object size 120.
    VnTestGoldenBytes g(124);
    g.ResourceHead({'V', 'A', 'R', 'N'}, {0x7C, 0, 0, 0}, {0x78, 0, 0, 0})
        .Put(112, {0x7C, 0, 0, 0}); // 112: channels at 124; 120: count 0
    return g.b;
}

TEST_F(AnimDecodeTest, StreamWithoutChannelsIsWrittenAndRead)
{
    VnAnimWriterStream stream;
    ASSERT_TRUE(VnAnimWriter::ReadStreamText("<AnimStream><Name>Still</Name><EndTime>1</EndTime>"
                                             "<Duration>1</Duration></AnimStream>",
                                             stream));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(VnAnimWriter::WriteStreamResource(stream, bytes));
    ASSERT_EQ(bytes, GoldenEmptyResource());

    // Read over a stream of one channel: the empty one replaces it.
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    resource->GetDataForWrite().Build({{{4, 0, {{0, 1}}}}});
    ASSERT_EQ(resource->DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(resource->GetData().GetChannelCount(), 0u);

    std::vector<uint8_t> head;
    ASSERT_TRUE(VnAnimWriter::WriteStreamHeader(stream, head));
    VnDefAnimHeader header;
    ASSERT_EQ(header.DecodeImage(head.data(), static_cast<uint32_t>(head.size())), 1);
    EXPECT_EQ(header.m_aChannelTable.size(), 0u);
    EXPECT_EQ(header.m_fDuration, 1.0f);

    // The limits of the empty array: its offset may equal the image size, not
    // pass it, and a count above 0 there runs past the image.
    const Mutation cases[] = {
        {"offset one past the image", 112, {0x7D, 0, 0, 0}, 0},
        {"offset before room for the count", 112, {3, 0, 0, 0}, 0},
        {"one channel counted at the end", 120, {1, 0, 0, 0}, 0},
    };
    for (const Mutation& m : cases) {
        std::vector<uint8_t> damaged = GoldenEmptyResource();
        std::copy(m.m_aBytes.begin(), m.m_aBytes.end(), damaged.begin() + static_cast<long>(m.m_uiOffset));
        VnTNodeRef<VnResAnimStreamNode> other(new VnResAnimStreamNode());
        other->GetDataForWrite().Build({{{4, 0, {{0, 1}}}}});
        EXPECT_EQ(other->DecodeImage(damaged.data(), static_cast<uint32_t>(damaged.size())), 0) << m.m_pcWhat;
        EXPECT_EQ(other->GetData().GetChannelCount(), 1u) << m.m_pcWhat;
    }
}

// A stream swinging "Rig|Arm" from rest to 90 degrees about z while moving it
// from x 0 to 2, written and read back, played on a written rig.
const char* const kSwingXml = "<AnimStream><Name>Swing</Name><EndTime>1</EndTime><Duration>1</Duration>"
                              "<Channel><Name>Scene|Rig|Arm</Name>"
                              "<Track><Component>0</Component><Keys>0 0 1 0</Keys></Track>"
                              "<Track><Component>1</Component><Keys>0 0 1 0</Keys></Track>"
                              "<Track><Component>2</Component><Keys>0 0 1 0.70710678</Keys></Track>"
                              "<Track><Component>3</Component><Keys>0 1 1 0.70710678</Keys></Track>"
                              "<Track><Component>4</Component><Keys>0 1</Keys></Track>"
                              "<Track><Component>5</Component><Keys>0 1</Keys></Track>"
                              "<Track><Component>6</Component><Keys>0 1</Keys></Track>"
                              "<Track><Component>8</Component><Keys>0 0 1 2</Keys></Track>"
                              "<Track><Component>9</Component><Keys>0 1</Keys></Track>"
                              "<Track><Component>10</Component><Keys>0 0</Keys></Track>"
                              "</Channel></AnimStream>";

TEST_F(AnimDecodeTest, WrittenStreamPlaysOnWrittenRig)
{
    VnAnimWriterRig rigDescription;
    ASSERT_TRUE(VnAnimWriter::ReadRigText("<Rig><Name>Hero</Name><Channel><Name>Rig|Root</Name></Channel>"
                                          "<Channel><Name>Rig|Arm</Name><Parent>0</Parent></Channel></Rig>",
                                          rigDescription));
    VnAnimWriterStream streamDescription;
    ASSERT_TRUE(VnAnimWriter::ReadStreamText(kSwingXml, streamDescription));
    std::vector<uint8_t> rigBytes, headerBytes, resourceBytes, names;
    ASSERT_TRUE(VnAnimWriter::WriteAnimatorHeader(rigDescription, rigBytes));
    ASSERT_TRUE(VnAnimWriter::WriteStreamHeader(streamDescription, headerBytes));
    ASSERT_TRUE(VnAnimWriter::WriteStreamResource(streamDescription, resourceBytes));
    VnAnimWriter::WriteRigChannelNames(streamDescription, names);

    // What the node-file loader will do: base fields, then each record's own decoder.
    auto rigHeader = std::make_unique<VnDefAnimatorHeader>();
    rigHeader->m_name = "Hero";
    rigHeader->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
    ASSERT_EQ(rigHeader->DecodeImage(rigBytes.data(), static_cast<uint32_t>(rigBytes.size())), 1);
    ASSERT_EQ(rigHeader->CreateDefNode(), 1);
    auto* pRig = static_cast<VnDefAnimatorNode*>(rigHeader->GetDefinition());
    auto streamHeader = std::make_unique<VnDefAnimHeader>();
    streamHeader->m_name = "Swing";
    streamHeader->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
    ASSERT_EQ(streamHeader->DecodeImage(headerBytes.data(), static_cast<uint32_t>(headerBytes.size())), 1);
    ASSERT_EQ(streamHeader->CreateDefNode(), 1);
    auto* pStream = static_cast<VnDefAnimStreamNode*>(streamHeader->GetDefinition());
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    ASSERT_EQ(resource->DecodeImage(resourceBytes.data(), static_cast<uint32_t>(resourceBytes.size())), 1);
    pStream->SetResource(resource);
    pStream->SetRigChannelNameBlock(names.data(), static_cast<uint32_t>(names.size()));
    m_headers.push_back(std::move(rigHeader));
    m_headers.push_back(std::move(streamHeader));

    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    MakeInstance(pStream, animator);
    uint32_t b = Frame(animator, 0.5f);
    // At 0.5 s: 45 degrees about z, translation (1, 1, 0), under the unanimated root.
    const float c = 0.70710678f;
    const VnMatrix44* pM = animator->GetChannelMatrices(b);
    ExpectRow(pM[1].vRowX, c, c, 0, 0);
    ExpectRow(pM[1].vRowY, -c, c, 0, 0);
    ExpectRow(pM[1].vRowZ, 0, 0, 1, 0);
    ExpectRow(pM[1].vTran, 1, 1, 0, 1);
    b = Frame(animator, 0.5f);
    pM = animator->GetChannelMatrices(b);
    ExpectRow(pM[1].vRowX, 0, 1, 0, 0);
    ExpectRow(pM[1].vRowY, -1, 0, 0, 0);
    ExpectRow(pM[1].vTran, 2, 1, 0, 1);
    ExpectRow(pM[0].vTran, 0, 0, 0, 1);
}
} // namespace
