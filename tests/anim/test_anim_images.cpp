// The animation headers' fields and limits: the stream header's times and
// channel table, and the rig header's channel count and parents.
#include <gtest/gtest.h>

#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "tests/support/engine/VnTestBytes.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tools/VnAnimWriter.h"

namespace
{
TEST(AnimStreamImage, TheHeaderKeepsEachTimeInItsOwnField)
{
    // Four different times, so that a time read from a neighbour's slot shows.
    VnAnimWriterStream stream;
    stream.m_fStartTime = 0.25f;
    stream.m_fEndTime = 3.0f;
    stream.m_fDuration = 2.75f;
    stream.m_fLoopTime = 1.5f;
    stream.m_aChannels.resize(3);
    stream.m_aChannels[0].m_uiRigChannel = 4;
    stream.m_aChannels[1].m_uiRigChannel = 0xFFFF;
    stream.m_aChannels[2].m_uiRigChannel = 513; // 0x0201: an entry whose two bytes differ
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(VnAnimWriter::WriteStreamHeader(stream, bytes));
    VnDefAnimHeader header;
    ASSERT_EQ(header.DecodeImage(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(header.m_fStartTime, 0.25f);
    EXPECT_EQ(header.m_fEndTime, 3.0f);
    EXPECT_EQ(header.m_fDuration, 2.75f);
    EXPECT_EQ(header.m_fLoopTime, 1.5f);
    EXPECT_EQ(header.m_aChannelTable, (std::vector<uint16_t>{4, 0xFFFF, 513}));
}

TEST(AnimatorHeaderLimits, ChannelsAndExtrasTogetherStayBelowTheNoChannelIndex)
{
    // 0xFFFF in a channel table means "no channel", so n + e may be 0xFFFE at most.
    // The image is only the 208-byte header: a count that passes is refused next for
    // its matrices, which lie outside the image; the message tells the two apart.
    struct Case
    {
        uint32_t m_uiChannels;
        uint16_t m_uiExtras;
        const char* m_pcReason;
    };
    const Case cases[] = {
        {0xFFFEu, 1, "too many channels"},
        {0xFFFFu, 0, "too many channels"},
        {0xFFFEu, 0, "channel matrices lie outside the image"},
        {0xFFFDu, 1, "channel matrices lie outside the image"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(VN_DEF_ANIMATOR_HEADER_SIZE, 0);
        VnTestPut32(image, 200, c.m_uiChannels);
        VnTestPut16(image, 204, c.m_uiExtras);
        VnDefAnimatorHeader header;
        VnTestLogCapture log;
        EXPECT_EQ(header.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), 0) << c.m_uiChannels;
        EXPECT_TRUE(log.Contains(c.m_pcReason)) << c.m_uiChannels << " " << c.m_uiExtras << ": " << log.GetText();
    }
}

TEST(AnimatorHeaderLimits, AChannelIsNeverItsOwnParent)
{
    // Channels 0 and 1; the rig update composes parents first, so each names -1 or an earlier one.
    const struct
    {
        int32_t m_iParentOfSecond;
        int m_iDecoded;
    } cases[] = {{-1, 1}, {0, 1}, {1, 0}, {2, 0}};
    for (const auto& c : cases) {
        VnAnimWriterRig rig;
        rig.m_aChannels.resize(2);
        rig.m_aChannels[0].m_name = "A";
        rig.m_aChannels[1].m_name = "B";
        rig.m_aChannels[1].m_iParent = c.m_iParentOfSecond;
        std::vector<uint8_t> image;
        ASSERT_TRUE(VnAnimWriter::WriteAnimatorHeader(rig, image));
        VnDefAnimatorHeader header;
        EXPECT_EQ(header.DecodeImage(image.data(), static_cast<uint32_t>(image.size())), c.m_iDecoded)
            << c.m_iParentOfSecond;
    }
}
} // namespace
