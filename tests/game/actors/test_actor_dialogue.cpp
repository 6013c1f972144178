// Spoken lines: the speech id taken from the front of the line, the
// recording found in the episode's (or the prototype's) script data before
// the common data, the subtitle's time from the recording or from the text's
// length, ignored ids, and lines without an id or cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "anim/VnPlayQueue.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorNodes.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestPlayingAudio.h"
#include "tools/VnVpcWriter.h"

namespace
{
// The narrative manager's side, recorded.
class Narrative : public VnActorDialogueServices
{
public:
    struct Subtitle
    {
        std::string text;
        float fSeconds;
        VnNodeBase* pActor;
        bool bSound;
    };
    int GetEpisode() override { return m_iEpisode; }
    bool IsSpeechIdIgnored(int i) override
    {
        for (int j : m_ignored)
            if (j == i) return true;
        return false;
    }
    int AddSubtitle(const char* pcText, float, float fSeconds, VnNodeBase* pActor, bool bSound) override
    {
        m_subtitles.push_back({pcText, fSeconds, pActor, bSound});
        return static_cast<int>(m_subtitles.size()) - 1;
    }
    int m_iEpisode = 2;
    std::vector<int> m_ignored;
    std::vector<Subtitle> m_subtitles;
};

// A PCM file of 8000 8-bit mono samples a second: n data bytes last n / 8000 s.
std::string Wave(uint32_t uiBytes)
{
    std::string s;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    s += "RIFF";
    put32(36 + uiBytes);
    s += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(8000);
    put16(1);
    put16(8);
    s += "data";
    put32(uiBytes);
    s.append(uiBytes, static_cast<char>(0x80));
    return s;
}

class ActorDialogue : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pPrevious = VnActorDialogueServices::Set(&m_narrative);
        for (const char* pc :
             {"Data/Common/Scripts/Audio", "Data/Episode_2/Scripts/Audio", "Data/Prototype/Scripts/Audio"})
            std::filesystem::create_directories(m_pRoom->World().HostPath(pc));
    }
    void TearDown() override { VnActorDialogueServices::Set(m_pPrevious); }
    std::string SoundFile() const
    {
        auto* pDef = VnNodeAs<VnDefAudioNode>(m_pHero->Dialogue().GetRecordingDefinition());
        return pDef ? pDef->GetAudioFilename().GetCStr() : "";
    }
    Narrative m_narrative;
    VnActorDialogueServices* m_pPrevious = nullptr;
};
} // namespace

TEST_F(ActorDialogue, TheLineIsTakenApartAtItsSpeechId)
{
    struct Case
    {
        const char* pcLine;
        const char* pcId;
        int iNumber;
        const char* pcText;
    };
    const Case cases[] = {
        {"  SID_0042 Where is the beacon?", "SID_0042", 42, "Where is the beacon?"},
        {"sid_0007:   Quiet.", "sid_0007", 7, "Quiet."},
        {"No id here", "", 0, "No id here"},
        {"SID_12", "SID_12", 12, ""},      // shorter than an id: nothing read past its end
        {"SID_0042", "SID_0042", 42, ""},  // exactly an id, no separator
        {"SID_00421", "SID_0042", 42, ""}, // the ninth character is the separator
        {"SID_0042 ", "SID_0042", 42, ""},
        {"SID_-001 Back", "SID_-001", -1, "Back"},
        {"SID_0042\t \tTabbed.", "SID_0042", 42, "Tabbed."}, // tabs and spaces after the separator skipped
    };
    for (const Case& c : cases) {
        const VnActorLine line = VnSplitActorLine(c.pcLine);
        EXPECT_EQ(c.pcId, line.id) << c.pcLine;
        EXPECT_EQ(c.iNumber, line.iNumber) << c.pcLine;
        EXPECT_EQ(c.pcText, line.text) << c.pcLine;
    }
    // 48 characters: 48 / 16 + 1 = 4 s; none: 1 s.
    EXPECT_EQ(4.0f, VnActorLineSeconds(std::string(48, 'a')));
    EXPECT_EQ(1.0f, VnActorLineSeconds(""));
    EXPECT_EQ("Data\\Episode_2\\Scripts", VnActorLineFolder(2));
    EXPECT_EQ("Data\\Prototype\\Scripts", VnActorLineFolder(0));
    EXPECT_EQ("Data\\Prototype\\Scripts", VnActorLineFolder(-1));
}

TEST_F(ActorDialogue, ALineIsSaidWithItsRecordingAndItsLength)
{
    // Only the common folder has the recording (".ogg" missing, ".wav" of 16000 bytes: 2 s).
    m_pRoom->World().Write("Data/Common/Scripts/Audio/SID_0042.wav", Wave(16000));
    EXPECT_EQ(0, m_pHero->Dialogue().SayLine(VnString("SID_0042 Where is the beacon?"), 0.0f, 0.1f, 0.1f));
    ASSERT_EQ(1u, m_narrative.m_subtitles.size());
    EXPECT_EQ("Where is the beacon?", m_narrative.m_subtitles[0].text);
    EXPECT_TRUE(m_narrative.m_subtitles[0].bSound);
    EXPECT_EQ(m_pHero, m_narrative.m_subtitles[0].pActor);
    EXPECT_EQ("Data\\Common\\Scripts\\Audio\\SID_0042.wav", SoundFile());
    EXPECT_FLOAT_EQ(2.0f, m_narrative.m_subtitles[0].fSeconds);
    // The recording is speech, streamed, played once and not placed in 3D, heard from 5 m fading to 50 m, with a
    // tenth of a second's lead-out.
    auto* pDef = VnNodeAs<VnDefAudioNode>(m_pHero->Dialogue().GetRecordingDefinition());
    ASSERT_NE(nullptr, pDef);
    EXPECT_EQ(uint32_t{VN_AUDIO_CAT_SPEECH}, pDef->m_data.m_uiCategory);
    EXPECT_EQ(5.0f, pDef->m_data.m_fMinRadius);
    EXPECT_EQ(50.0f, pDef->m_data.m_fMaxRadius);
    EXPECT_EQ(0.1f, pDef->m_data.m_fLeadOutTime);
    EXPECT_EQ(uint32_t{VN_ADF_STREAMING}, pDef->m_data.m_uiFlags & (VN_ADF_STREAMING | VN_ADF_PLAY_LOOPED |
                                                                    VN_ADF_PLAY_3D | VN_ADF_TRIGGER_IN_RANGE));
    // The episode's own recording comes first; a given time is kept.
    m_pRoom->World().Write("Data/Episode_2/Scripts/Audio/SID_0042.wav", Wave(8000));
    EXPECT_EQ(1, m_pHero->Dialogue().SayLine(VnString("SID_0042 Again."), 3.5f, 0.0f, 0.0f));
    EXPECT_EQ("Data\\Episode_2\\Scripts\\Audio\\SID_0042.wav", SoundFile());
    EXPECT_FLOAT_EQ(3.5f, m_narrative.m_subtitles[1].fSeconds);
    // Outside an episode the prototype's folder takes the episode's place.
    m_narrative.m_iEpisode = 0;
    m_pRoom->World().Write("Data/Prototype/Scripts/Audio/SID_0042.wav", Wave(4000));
    m_pHero->Dialogue().SayLine(VnString("SID_0042 Once more."), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ("Data\\Prototype\\Scripts\\Audio\\SID_0042.wav", SoundFile());
    EXPECT_FLOAT_EQ(0.5f, m_narrative.m_subtitles[2].fSeconds);
    // With both forms of a recording in one folder the ".wav" is taken.
    m_pRoom->World().Write("Data/Prototype/Scripts/Audio/SID_0043.ogg", "not an Ogg stream");
    m_pRoom->World().Write("Data/Prototype/Scripts/Audio/SID_0043.wav", Wave(4000));
    m_pHero->Dialogue().SayLine(VnString("SID_0043 Both."), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ("Data\\Prototype\\Scripts\\Audio\\SID_0043.wav", SoundFile());
}

TEST_F(ActorDialogue, WithoutARecordingTheSubtitleLastsByItsLengthAndIgnoredIdsAreNotSaid)
{
    // No recording anywhere: a subtitle of 48 characters for 4 s, no sound.
    const std::string text(48, 'x');
    EXPECT_EQ(0, m_pHero->Dialogue().SayLine(VnString(("SID_0999 " + text).c_str()), 0.0f, 0.0f, 0.0f));
    ASSERT_EQ(1u, m_narrative.m_subtitles.size());
    EXPECT_FALSE(m_narrative.m_subtitles[0].bSound);
    EXPECT_EQ(4.0f, m_narrative.m_subtitles[0].fSeconds);
    EXPECT_EQ(nullptr, m_pHero->Dialogue().GetRecording());
    // The line the actor says is the one its player may skip: its slot is kept.
    EXPECT_EQ(0, m_pHero->Dialogue().GetSkippableSubtitle());
    // An ignored number is neither shown nor heard; with 0 ignored, lines without an id are ignored too.
    m_narrative.m_ignored = {999};
    EXPECT_EQ(-1, m_pHero->Dialogue().SayLine(VnString("SID_0999 Hidden."), 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0, m_pHero->Dialogue().GetSkippableSubtitle()); // an ignored line leaves the last one skippable
    EXPECT_EQ(1, m_pHero->Dialogue().SayLine(VnString("Plain words."), 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(1, m_pHero->Dialogue().GetSkippableSubtitle());
    EXPECT_EQ(1.0f + 12.0f / 16.0f, m_narrative.m_subtitles[1].fSeconds);
    EXPECT_FALSE(m_narrative.m_subtitles[1].bSound); // no id, so no recording is looked for
    m_narrative.m_ignored = {0};
    EXPECT_EQ(-1, m_pHero->Dialogue().SayLine(VnString("Plain words."), 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(2u, m_narrative.m_subtitles.size());
    // Times that are not numbers or negative count as none.
    m_narrative.m_ignored.clear();
    m_pHero->Dialogue().SayLine(VnString("Sixteen letters!"), -2.0f, 0.0f, 0.0f);
    EXPECT_EQ(2.0f, m_narrative.m_subtitles[2].fSeconds);
}

// An actor speaks one line at a time: its next recorded line stops the sound of the one before, which would
// otherwise play on under it.
TEST_F(ActorDialogue, TheNextLineStopsTheSoundOfTheLineBefore)
{
    VnTestPlayingAudio audio(m_pRoom->World().Files());
    ASSERT_TRUE(audio.IsOpen());
    ASSERT_NE(nullptr, VnGetApplication());
    VnGetApplication()->SetState(0); // the game running: its sounds take their commands
    m_pRoom->World().Write("Data/Common/Scripts/Audio/SID_0042.wav", Wave(16000)); // 2 s each
    m_pRoom->World().Write("Data/Common/Scripts/Audio/SID_0043.wav", Wave(16000));
    m_pHero->Dialogue().SayLine(VnString("SID_0042 Where is the beacon?"), 0.0f, 0.0f, 0.0f);
    const VnNodeRef first = m_pHero->Dialogue().GetRecording();
    audio.Pass(2);
    ASSERT_TRUE(VnTestPlayingAudio::Playing(VnNodeAs<VnSgAudioNode>(first.Get())));
    m_pHero->Dialogue().SayLine(VnString("SID_0043 Over the ridge."), 0.0f, 0.0f, 0.0f);
    const VnNodeRef second = m_pHero->Dialogue().GetRecording();
    ASSERT_NE(first.Get(), second.Get());
    audio.Pass(3); // the first line's lead-out of 0.1 s has passed
    EXPECT_FALSE(VnTestPlayingAudio::Playing(VnNodeAs<VnSgAudioNode>(first.Get())));
    EXPECT_TRUE(VnTestPlayingAudio::Playing(VnNodeAs<VnSgAudioNode>(second.Get())));
}

// A recorded line is heard from the speaker's head: the sound is placed on the head channel's world matrix, 1.7 m
// above the figure's root, wherever the actor stands. A figure whose head is another rig channel is heard from that
// one: the neck (channel 1) 1.5 m up, the root (channel 0) at the figure's feet. The sound and its definition are
// both named "Actor_Dialog".
TEST_F(ActorDialogue, ALinesSoundIsPlacedAtTheSpeakersHead)
{
    VnTestPlayingAudio audio(m_pRoom->World().Files());
    ASSERT_TRUE(audio.IsOpen());
    m_pRoom->World().Write("Data/Common/Scripts/Audio/SID_0042.wav", Wave(8000));
    VnSgTransformNode* pBody = m_pHero->GetEntityTransform();
    ASSERT_NE(nullptr, pBody);
    ASSERT_EQ(2, m_pHero->m_iHeadChannel);
    for (const VnVector4& at : {VnVector4(2.0f, 0.0f, 3.0f, 1.0f), VnVector4(-4.0f, 0.5f, 1.0f, 1.0f)}) {
        pBody->GetLocalMatrixForEdit()->vTran = at;
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->SyncWorldMatrixBuffers();
        m_pRoom->Frame();
        m_pRoom->Frame();
        for (const auto& [iHead, fHeight] : {std::pair{2, 1.7f}, {1, 1.5f}, {0, 0.0f}}) {
            m_pHero->m_iHeadChannel = iHead;
            m_pHero->Dialogue().SayLine(VnString("SID_0042 Here."), 0.0f, 0.0f, 0.0f);
            auto* pSound = VnNodeAs<VnSgAudioNode>(m_pHero->Dialogue().GetRecording());
            ASSERT_NE(nullptr, pSound) << at.x << " head " << iHead;
            ASSERT_NE(nullptr, pSound->GetLocalMatrix());
            const VnVector4 p = pSound->GetLocalMatrix()->vTran;
            EXPECT_NEAR(at.x, p.x, 1e-4f) << iHead;
            EXPECT_NEAR(at.y + fHeight, p.y, 1e-4f) << iHead;
            EXPECT_NEAR(at.z, p.z, 1e-4f) << iHead;
            EXPECT_STREQ("Actor_Dialog", pSound->GetName());
            ASSERT_NE(nullptr, m_pHero->Dialogue().GetRecordingDefinition());
            EXPECT_STREQ("Actor_Dialog", m_pHero->Dialogue().GetRecordingDefinition()->GetName());
        }
        m_pHero->m_iHeadChannel = 2;
    }
}

// A line with a lip-sync file beside its recording ("Expression\\<id>", a node file) plays the file's first animation
// once (its loop switch taken off) on the lip-sync queue of the actor's animator, with the line's fades and for the
// animation's length; a line without one plays nothing there.
TEST_F(ActorDialogue, ALinesLipSyncPlaysOnceOnTheLipSyncQueueWithTheLinesFades)
{
    const char* const kLips = R"(<VnNodeFile>
    <AnimStream>
        <Name>Lips</Name>
        <EndTime>1.5</EndTime>
        <Duration>1.5</Duration>
        <Flags>3</Flags>
        <Channel>
            <RigChannel>2</RigChannel>
            <Track><Component>9</Component><Keys>0 0.2</Keys></Track>
        </Channel>
    </AnimStream>
</VnNodeFile>)";
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.ReadDescription(kLips, std::char_traits<char>::length(kLips), ".", error)) << error;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    std::filesystem::create_directories(m_pRoom->World().HostPath("Data/Common/Scripts/Expression"));
    m_pRoom->World().Write("Data/Common/Scripts/Expression/SID_0042.vpc", std::string(bytes.begin(), bytes.end()));
    m_pRoom->World().Write("Data/Common/Scripts/Audio/SID_0042.wav", Wave(16000));
    VnSgAnimatorNode* pAnimator = m_pHero->GetAnimator();
    ASSERT_NE(nullptr, pAnimator);
    VnPlayQueue& lips = pAnimator->GetQueue(LIPSYNC);
    lips.Clear();
    m_pHero->Dialogue().SayLine(VnString("SID_0043 No lips."), 0.0f, 0.25f, 0.5f);
    EXPECT_EQ(0u, lips.GetActiveCount());
    m_pHero->Dialogue().SayLine(VnString("SID_0042 Where is the beacon?"), 0.0f, 0.25f, 0.5f);
    ASSERT_EQ(1u, lips.GetActiveCount());
    const VnPlayQueueEntry* pEntry = lips.GetFirst();
    auto* pStream = VnNodeAs<VnSgAnimStreamNode>(pEntry->m_node.Get());
    ASSERT_NE(nullptr, pStream);
    VnDefAnimStreamNode* pLips = pStream->GetStreamDefinition();
    ASSERT_NE(nullptr, pLips);
    EXPECT_STREQ("Lips", pLips->GetName());
    EXPECT_EQ(2u, pLips->m_uiFlags);
    EXPECT_EQ(1.0f, pStream->GetLocalTimeScale()); // at its own pace
    EXPECT_EQ(uint32_t{OVER}, pEntry->m_uiBehaviour);
    EXPECT_EQ(0.25f, pEntry->m_fFadeIn);
    EXPECT_EQ(0.5f, pEntry->m_fFadeOut);
    EXPECT_EQ(1.5f, pEntry->m_fDuration);
    // The next line without a lip-sync file of its own plays none: the last line's is let go.
    lips.Clear();
    m_pHero->Dialogue().SayLine(VnString("SID_0043 Still no lips."), 0.0f, 0.25f, 0.5f);
    EXPECT_EQ(nullptr, m_pHero->Dialogue().GetLipSync());
    EXPECT_EQ(0u, lips.GetActiveCount());
}
