// Audio instances driven by an animator channel: a stream's scalar key on the
// channel reaches the instance in the same update walk; a non-zero key starts
// the sound once, a zero key re-arms it, and a channel the rig does not have
// never starts it.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnTypeRecord.h"
#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "tests/anim/test_anim_fixture.h"
#include "tests/audio/test_audio_fixture.h"
#include "tests/support/engine/VnTestAudioClock.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnSoundWriter.h"

namespace
{
// Stands in for the subtitle manager ('VNAM'): keeps the texts it is sent.
class Subtitles : public VnManagerBase
{
public:
    void OnMessage(VnMessage& message) override { m_texts.push_back(message.GetText().GetCStr()); }
    std::vector<std::string> m_texts;
};

class AudioAnimTrigger : public animtest::AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        m_pApp->SetState(0); // running: nodes take commands and update
        m_pRoot = std::make_unique<VnTestTempFolder>("vn_audio_anim");
        ASSERT_FALSE(m_pRoot->Path().empty());
        VnSoundPcm pcm;
        pcm.m_uiRate = 44100;
        pcm.m_uiChannels = 1;
        pcm.m_aSamples.assign(441, 8000); // 10 ms
        const std::vector<uint8_t> wav = VnSoundWriter::WriteWav(pcm);
        std::ofstream(m_pRoot->P("short.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        VnHostClearFolderCache();
        m_files.SetDataRoot(m_pRoot->Path().c_str());
        ASSERT_EQ(vnaudiotest::OpenVirtualAudio(m_manager, m_clock, m_files), 1);
    }
    void TearDown() override
    {
        m_manager.StopAllSounds();
        if (m_audioRoot) m_audioRoot->Unlink(1, 1);
        m_audioRoot = nullptr;
        vnaudiotest::CloseVirtualAudio(m_manager);
        m_files.Close();
        m_files.Cleanup();
        m_pRoot.reset();
        AnimTest::TearDown();
    }
    VnTNodeRef<VnSgAudioNode> Instance(VnDefAudioNode* pDef, VnSgNode* pParent)
    {
        VnTNodeRef<VnSgNode> out;
        pDef->CreateInstance(out, 0, nullptr, pParent, 1);
        return VnTNodeRef<VnSgAudioNode>(dynamic_cast<VnSgAudioNode*>(out.Get()));
    }
    // The sound ends in the audio thread's passes.
    void EndSounds()
    {
        m_manager.GetDevice()->Advance(4800);
        for (int i = 0; i < 2; ++i) {
            m_clock.m_dNow += 0.1;
            m_manager.RunPass();
        }
    }

    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnFileManager m_files;
    VnTestAudioClock m_clock{0.1f};
    VnAudioManager m_manager;
    VnTNodeRef<VnSgNode> m_audioRoot;
};
} // namespace

TEST_F(AudioAnimTrigger, AScalarKeyOnTheChannelStartsTheSoundOnceAndAZeroKeyRearmsIt)
{
    using animtest::RigChannel;
    VnDefAnimatorNode* pRig = MakeRig(
        {{"Root", -1, VnMatrix44::MakeIdentity()}, {"Sound", 0, VnMatrix44::MakeIdentity(), VN_RIG_CHANNEL_SCALAR}});
    ASSERT_EQ(pRig->GetChannelTotal(), 2u);
    // Held keys: 1 up to 0.35 s, 0 up to 0.65 s, 1 after.
    VnDefAnimStreamNode* pStream = MakeStream({{{static_cast<uint16_t>(VN_AUDIO_TRIGGER_COMPONENT),
                                                 VN_ANIM_TRACK_STEP,
                                                 {{0.0f, 1.0f}, {0.35f, 0.0f}, {0.65f, 1.0f}}}}},
                                              {1}, 2.0f);

    VnTNodeRef<VnDefAudioNode> driven = m_manager.CreateAudioDef();
    driven->SetAudioFilename("short.wav");
    driven->m_iAnimatorControlChannelIndex = 1;
    VnTNodeRef<VnDefAudioNode> beyond = m_manager.CreateAudioDef();
    beyond->SetAudioFilename("short.wav");
    beyond->m_iAnimatorControlChannelIndex = 2; // the channel total: no record

    // The driven node holds the animator as a child, so the walk samples the stream before the node reads it.
    VnTNodeRef<VnSgAudioNode> node = Instance(driven, nullptr);
    ASSERT_TRUE(node);
    m_audioRoot = VnTNodeRef<VnSgNode>(node.Get());
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, node.Get());
    VnTNodeRef<VnSgAudioNode> other = Instance(beyond, animator.Get());
    MakeInstance(pStream, animator.Get());

    ASSERT_EQ(node->Trigger(), 1);
    EXPECT_EQ(node->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingForAnimTrigger));
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);

    // 0.1 s: the key is 1.
    Frame(node.Get(), 0.1f);
    EXPECT_EQ(node->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing));
    EXPECT_EQ(node->m_runtime.m_uiCurrentTriggerCount, 1u);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    EndSounds();
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_NE(node->GetBaseFlags() & VN_BF_ENABLED, 0u); // driven nodes stay enabled

    // 0.2 s and 0.3 s: the key stays 1, and the sound does not start again.
    for (int i = 0; i < 2; ++i) Frame(node.Get(), 0.1f);
    EXPECT_EQ(node->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingForAnimTrigger));
    EXPECT_EQ(node->m_runtime.m_uiCurrentTriggerCount, 1u);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);

    // 0.4 s to 0.6 s: the zero key clears the count.
    for (int i = 0; i < 3; ++i) Frame(node.Get(), 0.1f);
    EXPECT_EQ(node->m_runtime.m_uiCurrentTriggerCount, 0u);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);

    // 0.7 s: 1 again plays again.
    Frame(node.Get(), 0.1f);
    EXPECT_EQ(node->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing));
    EXPECT_EQ(node->m_runtime.m_uiCurrentTriggerCount, 1u);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);

    // The node on a channel the rig does not have never left its wait.
    EXPECT_EQ(other->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingForAnimTrigger));
    EXPECT_EQ(other->m_runtime.m_uiCurrentTriggerCount, 0u);
}

TEST_F(AudioAnimTrigger, AKeyedSpeechSoundSendsItsSubtitleCommandOnce)
{
    // The subtitle manager is found by the class id of the type it manages; messages go
    // through the opened message manager.
    VnMessageManager messages;
    messages.SetExtFlagBits(VN_EF_PERSISTENT);
    ASSERT_EQ(messages.Open(), 1);
    Subtitles subtitles;
    subtitles.SetExtFlagBits(VN_EF_PERSISTENT); // the message's counted target never frees it
    VnClassSignature signature;
    signature.m_cClassId = VN_CLASSID("VNAM");
    // The registry's end destroys the record with the others.
    subtitles.AddType(new VnTypeRecord("NarrativeStandIn", nullptr, signature, nullptr, 0, 0, 0, 0, nullptr));
    m_pApp->LinkManagerFront(&subtitles);
    // Out of the application's list again however the test ends.
    struct Unlink
    {
        VnApplicationBase* m_pApp;
        VnManagerBase* m_pManager;
        VnMessageManager* m_pMessages;
        ~Unlink()
        {
            m_pApp->SetFirstManager(m_pManager->GetNextManager());
            m_pMessages->Close();
        }
    } unlink{m_pApp, &subtitles, &messages};
    ASSERT_EQ(m_pApp->FindManagerByClassId(VN_CLASSID("VNAM")), &subtitles);

    // 441 frames at 44.1 kHz: a duration of 0.01 s.
    std::ifstream in(m_pRoot->P("short.wav"), std::ios::binary);
    const std::vector<char> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(m_pRoot->P("SID_0042.wav"), std::ios::binary)
        .write(wav.data(), static_cast<std::streamsize>(wav.size()));
    VnHostClearFolderCache();

    using animtest::RigChannel;
    VnDefAnimatorNode* pRig = MakeRig(
        {{"Root", -1, VnMatrix44::MakeIdentity()}, {"Sound", 0, VnMatrix44::MakeIdentity(), VN_RIG_CHANNEL_SCALAR}});
    VnDefAnimStreamNode* pStream = MakeStream(
        {{{static_cast<uint16_t>(VN_AUDIO_TRIGGER_COMPONENT), VN_ANIM_TRACK_STEP, {{0.0f, 1.0f}}}}}, {1}, 2.0f);
    VnTNodeRef<VnDefAudioNode> speech = m_manager.CreateAudioDef();
    speech->SetAudioFilename("SID_0042.wav");
    speech->m_iAnimatorControlChannelIndex = 1;
    ASSERT_FLOAT_EQ(speech->m_data.m_fDuration, 0.01f);

    VnTNodeRef<VnSgAudioNode> node = Instance(speech, nullptr);
    ASSERT_TRUE(node);
    m_audioRoot = VnTNodeRef<VnSgNode>(node.Get());
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, node.Get());
    MakeInstance(pStream, animator.Get());
    ASSERT_EQ(node->Trigger(), 1);

    Frame(node.Get(), 0.1f); // the key is 1: the sound starts and says so
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    ASSERT_EQ(subtitles.m_texts.size(), 1u);
    EXPECT_EQ(subtitles.m_texts[0], "VnSidCommand::42||0.010000");
    EndSounds();
    Frame(node.Get(), 0.1f); // the key stays 1: no new start, no new command
    EXPECT_EQ(subtitles.m_texts.size(), 1u);
}
