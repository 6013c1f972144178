// A stream's "RigChannelNames" travels in its node file as a data track: the
// writer stores the channels' rig names in the track's key block, the reader
// keeps that block whole, and the stream definition reads its names from it
// (the root-motion channel among them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "core/object/VnAttributeTrack.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tools/VnVpcWriter.h"

namespace
{
void RegisterAnim() { VnRegisterAnimTypes(); }

// A stream of two channels, the second the root-motion locator, 1 s long.
const char* const kFigure = R"(<VnNodeFile>
    <Version>47</Version>
    <AnimStream>
        <Name>FigWalk</Name>
        <EndTime>1</EndTime>
        <Duration>1</Duration>
        <Flags>1</Flags>
        <Channel>
            <Name>Fig|Root</Name>
            <RigChannel>0</RigChannel>
            <Track><Component>8</Component><Keys>0 0</Keys></Track>
        </Channel>
        <Channel>
            <Name>Fig|VN_LOCATOR_Distance</Name>
            <RigChannel>1</RigChannel>
            <Track><Component>10</Component><Keys>0 0 1 1.4</Keys></Track>
        </Channel>
    </AnimStream>
</VnNodeFile>)";
} // namespace

TEST(RigChannelNames, TheStreamsNamesTravelInItsNodeFileAndAreReadBack)
{
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(kFigure, std::char_traits<char>::length(kFigure), ".", error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    VnTestRecordWorld world(&RegisterAnim);
    world.Write("Fig.vpc", std::string(bytes.begin(), bytes.end()));
    world.Write("Fig.vvp", "<VornicVistaProject><D-VFIM-VMDF><VnNodeName>Fig</VnNodeName></D-VFIM-VMDF>"
                           "</VornicVistaProject>");
    VnNodeRef project = world.Load("Fig.vvp");
    ASSERT_TRUE(project);
    auto* pStream = dynamic_cast<VnDefAnimStreamNode*>(world.Find("FigWalk"));
    ASSERT_NE(nullptr, pStream);

    // The track's block as written: the count 2, the two names with their zeros, the empty name.
    const VnAttributeTrack* pTrack = pStream->GetAttributeTracks();
    ASSERT_NE(nullptr, pTrack);
    EXPECT_STREQ("RigChannelNames", pTrack->GetName());
    const std::string names = std::string("Fig|Root") + '\0' + "Fig|VN_LOCATOR_Distance" + '\0' + '\0';
    std::vector<uint8_t> expected = {2, 0, 0, 0};
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(expected, pTrack->GetDataBlock());
    EXPECT_EQ(4u + 9u + 24u + 1u, pTrack->GetDataBlock().size());

    // The definition reads its names from it; the list ends after the second.
    EXPECT_FALSE(pStream->HasRigChannelNames());
    pStream->TakeRigChannelNamesFromTracks();
    ASSERT_TRUE(pStream->HasRigChannelNames());
    EXPECT_STREQ("Fig|Root", pStream->GetRigChannelName(0));
    EXPECT_STREQ("Fig|VN_LOCATOR_Distance", pStream->GetRigChannelName(1));
    EXPECT_EQ(nullptr, pStream->GetRigChannelName(2));
}
