// What a stream instance takes from its definition's flag word when it is made.
#include <cstring>
#include <vector>

#include "core/object/VnAttributeTrack.h"
#include "tests/anim/test_anim_fixture.h"

using namespace animtest;

namespace
{
TEST_F(AnimTest, AnInstanceTakesLoopingAndAutoPlayEachFromItsOwnDefinitionBit)
{
    struct Case
    {
        const char* m_pcWhat;
        uint32_t m_uiDefinition;
        uint32_t m_uiInstance; // of Loop (bit 1), Playing (bit 2) and AutoPlay (bit 20)
    };
    const Case cases[] = {
        {"neither", 0, 0},
        {"PlayLooped only", VN_ANIM_DEF_PLAY_LOOPED, 0x2u},
        {"AutoPlay only", VN_ANIM_DEF_AUTO_PLAY, 0x4u | 0x100000u},
        {"both", VN_ANIM_DEF_PLAY_LOOPED | VN_ANIM_DEF_AUTO_PLAY, 0x2u | 0x4u | 0x100000u},
    };
    const uint32_t uiTaken = VN_ANIM_LOOP | VN_ANIM_PLAYING | VN_ANIM_AUTO_PLAY;
    for (const Case& c : cases) {
        VnDefAnimStreamNode* pStream = MakeStream({{{8, 0, {{0, 1}}}}}, {0}, 2.0f, c.m_uiDefinition);
        VnTNodeRef<VnSgNode> node;
        ASSERT_EQ(pStream->CreateInstance(node, 0, "Instance", nullptr, 1), 1) << c.m_pcWhat;
        auto* pInstance = static_cast<VnSgAnimStreamNode*>(node.Get());
        EXPECT_EQ(pInstance->GetFlags() & uiTaken, c.m_uiInstance) << c.m_pcWhat;
        node->Unlink(1, 1);
    }
}

// The names come from the track named "RigChannelNames" (any case), not from a
// track whose name merely contains it.
TEST(AnimRigChannelNames, OnlyTheTrackOfThatWholeNameGivesTheNames)
{
    auto block = [](const char* pcName) {
        std::vector<uint8_t> bytes = {1, 0, 0, 0};
        bytes.insert(bytes.end(), pcName, pcName + std::strlen(pcName) + 1);
        bytes.push_back(0);
        return bytes;
    };
    struct Case
    {
        const char* m_pcTrack;
        const char* m_pcExpected; // name 0, or null when no track gives names
    };
    const Case cases[] = {
        {"RigChannelNames", "Hip"},         {"rigchannelnames", "Hip"},  {"OldRigChannelNames", nullptr},
        {"RigChannelNamesBackup", nullptr}, {"RigChannelName", nullptr},
    };
    for (const Case& c : cases) {
        VnTNodeRef<VnDefAnimStreamNode> stream(new VnDefAnimStreamNode());
        const std::vector<uint8_t> bytes = block("Hip");
        stream->SetAttributeTracks(
            VnAttributeTrack::CreateData(c.m_pcTrack, bytes.data(), static_cast<uint32_t>(bytes.size())));
        stream->TakeRigChannelNamesFromTracks();
        EXPECT_EQ(stream->HasRigChannelNames(), c.m_pcExpected != nullptr) << c.m_pcTrack;
        if (c.m_pcExpected) {
            EXPECT_STREQ(stream->GetRigChannelName(0), c.m_pcExpected) << c.m_pcTrack;
        }
    }
}
} // namespace
