// Dialogue and audio events: the line's id, recording path and length
// estimate; the line said through the actor; the sound's fade window, its
// followed position, the queued sound left alone, and the loop-count rules.
#include <string>
#include <vector>

#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "logic/VnSoundEvents.h"
#include "test_logic_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace logictest
{
namespace
{
// An audio instance that counts what the event asks of it.
class SoundProbe : public VnSgAudioNode
{
    VN_DECLARE_TYPE(SoundProbe)

public:
    int Trigger() override
    {
        ++m_iTriggers;
        return 1;
    }
    void StopPlayback() override { ++m_iStops; }
    int m_iTriggers = 0;
    int m_iStops = 0;
};

class SoundEventTest : public LogicTest
{
protected:
    void SetUp() override
    {
        LogicTest::SetUp();
        VnTypeRecord::AddNodeType(&SoundProbe::ms_pTypeRecord, "SoundProbe", &VnSgAudioNode::ms_pTypeRecord,
                                  VN_CLASSID("LTSP"), nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                                  &SoundProbe::CreateObject);
    }
};

TEST_F(SoundEventTest, LinesSplitIntoIdAndText)
{
    struct Case
    {
        const char* pcLine;
        const char* pcId;
        const char* pcText;
    };
    const Case cases[] = {
        {"SID_0042 Where is everybody?", "SID_0042", "Where is everybody?"},
        {"  sid_0042 Hi", "sid_0042", "Hi"}, // blanks go first, the id keeps its case
        {"SID_0042X", "SID_0042", ""},       // exactly nine characters
        {"SID_01", "SID_01", "SID_01"},      // shorter than nine: kept whole
        {"Hello there", "", "Hello there"},  // no id
    };
    for (const Case& c : cases) {
        VnString id;
        VnString text;
        VnSplitDialogueLine(c.pcLine, id, text);
        EXPECT_STREQ(id.GetCStr(), c.pcId) << c.pcLine;
        EXPECT_STREQ(text.GetCStr(), c.pcText) << c.pcLine;
    }
    EXPECT_STREQ(VnDialogueAudioPath("SID_0042", 2).GetCStr(), "Data\\Episode_2\\Scripts\\Audio\\SID_0042.wav");
    EXPECT_STREQ(VnDialogueAudioPath("SID_0042", 0).GetCStr(), "Data\\Prototype\\Scripts\\Audio\\SID_0042.wav");
    EXPECT_STREQ(VnDialogueAudioPath("SID_0042", -1).GetCStr(), "Data\\Prototype\\Scripts\\Audio\\SID_0042.wav");
    EXPECT_STREQ(VnDialogueAudioPath("", 3).GetCStr(), "Data\\Episode_3\\Scripts\\Audio\\.wav");
}

TEST_F(SoundEventTest, ALineWithoutRecordingLastsASecondAndOneForEverySixteenCharacters)
{
    m_services.m_iEpisode = 2;
    auto* pEvent = NewEvent<VnDefTimeLineEvent_ActorDialog, VnSgTimeLineEvent_ActorDialog>(nullptr, 1.0f, 5.0f);
    pEvent->m_line = "SID_0042 Where is everybody?";
    Change(pEvent, "WhatToSay");
    // 19 characters of text: 19 / 16 + 1.
    EXPECT_FLOAT_EQ(pEvent->m_fAudioLength, 2.1875f);
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 2.1875f);
    Change(pEvent, "LeadInTime"); // other attributes change nothing
    pEvent->m_line = "";
    Change(pEvent, "WhatToSay"); // an empty line keeps the length
    EXPECT_FLOAT_EQ(pEvent->m_fAudioLength, 2.1875f);
}

TEST_F(SoundEventTest, TheActorSaysTheWholeLineAndAnythingElseIsSkippedWithAMessage)
{
    auto* pActor = Keep(new Actor(), "Mara");
    auto* pEvent = NewEvent<VnDefTimeLineEvent_ActorDialog, VnSgTimeLineEvent_ActorDialog>(nullptr, 0.0f, 3.0f);
    pEvent->m_line = "SID_0042 Hi";
    pEvent->m_fAudioLength = 2.0f;
    pEvent->m_fAdditionalTextTime = 0.5f;
    pEvent->m_actor = pActor;
    pEvent->OnStart();
    EXPECT_EQ(m_services.m_calls, std::vector<std::string>{"say Mara SID_0042 Hi"});
    EXPECT_EQ(m_services.m_afSay, (std::vector<float>{2.5f, 0.1f, 0.1f}));

    m_services.m_calls.clear();
    VnTestLogCapture log;
    pEvent->m_actor = Node("NotAnActor");
    pEvent->OnStart();
    pEvent->m_actor.Release();
    pEvent->OnStart();
    EXPECT_TRUE(m_services.m_calls.empty());
    EXPECT_TRUE(log.Contains("Ev:0: \"ActorToSpeak\" is not an actor; skipped"));
    EXPECT_TRUE(log.Contains("Ev:0: \"ActorToSpeak\" names no node; skipped"));
}

TEST_F(SoundEventTest, TheVolumeRisesHoldsAndFallsOverTheWindowAndTheSoundFollowsItsNode)
{
    VnSgTimelineNode* pTimeline = NewTimeline();
    auto* pEvent = NewEvent<VnDefTimeLineEvent_Audio, VnSgTimeLineEvent_Audio>(pTimeline, 0.0f, 2.0f);
    auto* pSound = Keep(new SoundProbe(), "Sound");
    Recorder* pPlace = Node("Place", nullptr, 1.0f, 2.0f, 3.0f);
    pEvent->m_sound = pSound;
    pEvent->m_location = pPlace;
    pEvent->m_vOffset = VnVector4(0.5f, 0.0f, -1.0f, 0.0f);
    pEvent->m_fMaxAudioMul = 0.8f;
    pTimeline->ComputeDuration();
    m_frames.m_fDelta = 0.25f;
    std::vector<float> seen;
    for (int i = 0; i < 9; ++i) {
        Frame();
        seen.push_back(pSound->m_fVolumeMul.load());
    }
    // 0.8 x (min(t / 0.5, 1) - max((t - 1.5) / 0.5, 0)), t the event's own time;
    // it starts a frame after the timeline, and the ninth frame ends it (the
    // volume is left as it was).
    const std::vector<float> expected = {1.0f, 0.4f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.4f, 0.4f};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(pSound->m_iTriggers, 1);
    EXPECT_EQ(pSound->m_iStops, 1);
    EXPECT_FALSE(pEvent->m_playing);
    const VnVector4 at = pSound->GetLocalMatrix()->vTran;
    EXPECT_FLOAT_EQ(at.x, 1.5f);
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    EXPECT_FLOAT_EQ(at.z, 2.0f);
}

TEST_F(SoundEventTest, AQueuedSoundIsNeitherFadedNorStoppedByTheEvent)
{
    auto* pEvent = NewEvent<VnDefTimeLineEvent_Audio, VnSgTimeLineEvent_Audio>(nullptr, 0.0f, 3.0f);
    auto* pSound = Keep(new SoundProbe(), "Sound");
    pEvent->m_sound = pSound;
    pEvent->m_uiQueue = VN_AUDIO_EVENT_QUEUE_MUSIC;
    pEvent->OnStart();
    pEvent->Update();
    pEvent->OnEnd();
    EXPECT_EQ(pSound->m_iTriggers, 1);
    EXPECT_EQ(pSound->m_iStops, 0);
    EXPECT_FLOAT_EQ(pSound->m_fVolumeMul.load(), 1.0f);

    VnTestLogCapture log;
    pEvent->m_sound = Node("NotASound");
    pEvent->OnStart();
    EXPECT_FALSE(pEvent->m_playing);
    EXPECT_TRUE(log.Contains("Ev:0: \"AudioToPlay\" is not a sound; skipped"));
}

TEST_F(SoundEventTest, LoopCountsFollowTheSoundsLengthAndLooping)
{
    struct Case
    {
        bool bLooped;
        const char* pcChanged;
        float fLoopCount;
        float fDuration;
        float fExpectedLoops;
        float fExpectedDuration;
    };
    const Case cases[] = {
        {false, "LoopCount", 3.0f, 5.0f, 1.0f, 2.0f}, // a sound that does not loop plays once
        {true, "LoopCount", 3.0f, 5.0f, 3.0f, 6.0f},
        {true, "LoopCount", -1.0f, 5.0f, 1.0f, 2.0f}, // none or negative: once
        {true, "LoopCount", 0.0f, 5.0f, 1.0f, 2.0f},
        {false, "LoopCount", 1.5f, 5.0f, 1.0f, 2.0f}, // not even half a second pass
        {true, "Duration", 1.0f, 5.0f, 2.5f, 5.0f},
        {false, "Duration", 1.0f, 5.0f, 1.0f, 2.0f},
        {true, "AudioToPlay", 4.0f, 5.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        auto* pDef = Def<VnDefAudioNode>("Loop");
        pDef->m_data.m_fDuration = 2.0f;
        pDef->m_data.m_uiFlags = c.bLooped ? VN_ADF_PLAY_LOOPED : 0u;
        auto* pEvent = NewEvent<VnDefTimeLineEvent_Audio, VnSgTimeLineEvent_Audio>(nullptr, 0.0f, c.fDuration);
        pEvent->m_sound = pDef;
        pEvent->m_fLoopCount = c.fLoopCount;
        Change(pEvent, c.pcChanged);
        EXPECT_FLOAT_EQ(pEvent->m_fLoopCount, c.fExpectedLoops) << c.pcChanged << c.bLooped;
        EXPECT_FLOAT_EQ(pEvent->GetDuration(), c.fExpectedDuration) << c.pcChanged << c.bLooped;
    }
    // After a load the stored loop count is kept within what the sound allows.
    auto* pDef = Def<VnDefAudioNode>("Once");
    pDef->m_data.m_fDuration = 2.0f;
    auto* pEvent = NewEvent<VnDefTimeLineEvent_Audio, VnSgTimeLineEvent_Audio>(nullptr, 0.0f, 9.0f);
    pEvent->m_sound = pDef;
    pEvent->m_fLoopCount = 3.0f;
    pEvent->OnPostLoad();
    EXPECT_FLOAT_EQ(pEvent->m_fLoopCount, 1.0f);
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 2.0f);
    // A sound of unknown length (its file missing) keeps the authored window.
    pDef->m_data.m_fDuration = 0.0f;
    pEvent->SetDuration(9.0f);
    pEvent->OnPostLoad();
    EXPECT_FLOAT_EQ(pEvent->GetDuration(), 9.0f);
}
} // namespace
} // namespace logictest
