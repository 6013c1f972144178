// Audio definitions and instances: reading the sound into a definition, the
// instances it makes, the random draws and the values sent to the voice,
// triggering, fades, limits and stopping, the play calls with their reuse of
// idle instances and the queue, and the chunk header.
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/maths/VnAabb.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnStoredImage.h"
#include "core/seams/VnSeams.h"
#include "tests/audio/test_audio_fixture.h"
#include "tests/support/engine/VnTestAudioClock.h"
#include "tests/support/engine/VnTestBytes.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
class AudioNodes : public AudioFiles
{
protected:
    void SetUp() override
    {
        AudioFiles::SetUp();
        ASSERT_EQ(OpenVirtualAudio(m_manager, m_clock, m_files), 1);
        // Full category volumes, so that the values sent are the node's own.
        for (uint32_t g = 0; g < 4; ++g) m_manager.SetUserVolume(g, 1.0f);
        SetListener(0.0f, 0.0f, 0.0f);
        WriteTone("mono.wav", 1, 48000);
        WriteTone("stereo.wav", 2, 1000);
        VnAudioSeedRandom(1);
    }
    void TearDown() override
    {
        m_manager.StopAllSounds();
        CloseVirtualAudio(m_manager);
        AudioFiles::TearDown();
    }
    // A 44.1 kHz 16-bit tone of the given frames.
    void WriteTone(const char* pcName, uint16_t uiChannels, uint32_t uiFrames)
    {
        VnSoundPcm pcm;
        pcm.m_uiRate = 44100;
        pcm.m_uiChannels = uiChannels;
        pcm.m_aSamples.assign(static_cast<size_t>(uiFrames) * uiChannels, 8000);
        Write(pcName, VnSoundWriter::WriteWav(pcm));
    }
    void SetListener(float x, float y, float z)
    {
        const float af[3] = {x, y, z};
        m_manager.SetListenerFrame(VnMatrix44::MakeIdentity(), af);
    }
    VnTNodeRef<VnDefAudioNode> Def(const char* pcFile, uint32_t uiFlags = 0)
    {
        VnTNodeRef<VnDefAudioNode> d = m_manager.CreateAudioDef();
        d->m_data.m_uiFlags = uiFlags;
        if (pcFile) d->SetAudioFilename(pcFile);
        return d;
    }
    VnTNodeRef<VnSgAudioNode> Instance(VnDefAudioNode* pDef)
    {
        VnTNodeRef<VnSgNode> out;
        pDef->CreateInstance(out, 0, nullptr, nullptr, 1);
        return VnTNodeRef<VnSgAudioNode>(dynamic_cast<VnSgAudioNode*>(out.Get()));
    }
    void Passes(int n, double dt = 0.1)
    {
        for (int i = 0; i < n; ++i) {
            m_clock.m_dNow += dt;
            m_manager.RunPass();
        }
    }

    VnTestAudioClock m_clock{0.1f};
    VnAudioManager m_manager;
};
} // namespace

TEST_F(AudioNodes, FileSetsFormatAndTheMonoRuleKeepsPositionalPlaybackForMonoOnly)
{
    VnTNodeRef<VnDefAudioNode> stereo = Def("stereo.wav", VN_ADF_PLAY_3D);
    EXPECT_EQ(stereo->m_data.GetChannels(), 2u);
    EXPECT_EQ(stereo->m_data.m_uiFlags & VN_ADF_PLAY_3D, 0u);
    EXPECT_EQ(stereo->m_data.m_uiSize, 4000u);
    EXPECT_FLOAT_EQ(stereo->m_data.m_fPitch, 44100.0f);
    EXPECT_NEAR(stereo->m_data.m_fDuration, 1000.0 / 44100.0, 1e-6);

    VnTNodeRef<VnDefAudioNode> mono = Def("mono.wav", VN_ADF_PLAY_3D);
    EXPECT_EQ(mono->m_data.GetChannels(), 1u);
    EXPECT_NE(mono->m_data.m_uiFlags & VN_ADF_PLAY_3D, 0u);

    // A file that cannot be read leaves "Channels" 0 and "Play3D" as authored; Precache clears it.
    VnTNodeRef<VnDefAudioNode> missing = Def("absent.wav", VN_ADF_PLAY_3D);
    EXPECT_EQ(missing->m_data.GetChannels(), 0u);
    EXPECT_NE(missing->m_data.m_uiFlags & VN_ADF_PLAY_3D, 0u);
    missing->Precache(nullptr);
    EXPECT_EQ(missing->m_data.m_uiFlags & VN_ADF_PLAY_3D, 0u);

    // Node command 8 reads the sound again under the same name; command 9 does nothing to a definition.
    WriteTone("absent.wav", 1, 10);
    VnMessage trigger(0, VN_MSG_NODE_COMMAND, VN_CMD_TRIGGER);
    missing->OnMessage(trigger);
    EXPECT_EQ(missing->m_data.GetChannels(), 0u);
    VnMessage reload(0, VN_MSG_NODE_COMMAND, 8);
    missing->OnMessage(reload);
    EXPECT_EQ(missing->m_data.GetChannels(), 1u);
    EXPECT_EQ(missing->m_data.m_uiSize, 20u);
}

TEST_F(AudioNodes, InstancesTakeTheirDrawFlagsAndAVoiceUnlessStreamed)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    d->m_data.m_fMaxInitialDelay = 2.0f;
    VnTNodeRef<VnSgAudioNode> a = Instance(d);
    EXPECT_EQ(a->GetFlags(), VN_ANF_START | VN_ANF_INIT_DELAY_FROM_DEF | VN_ANF_IS_INITIALISED);
    EXPECT_NE(a->m_pVoice, nullptr);
    EXPECT_EQ(a->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingToPlay));

    VnTNodeRef<VnDefAudioNode> s = Def("mono.wav", VN_ADF_STREAMING);
    s->m_data.m_fMinPitch = 0.5f;
    s->m_data.m_fRightPan = 0.1f;
    s->m_data.m_fMaxVolume = 1.0f;
    s->m_data.m_fMinRepeatDelay = 1.0f;
    VnTNodeRef<VnSgAudioNode> b = Instance(s);
    EXPECT_EQ(b->GetFlags(), VN_ANF_START | VN_ANF_PITCH_FROM_DEF_RANGE | VN_ANF_PAN_FROM_DEF_RANGE |
                                 VN_ANF_VOLUME_FROM_DEF_RANGE | VN_ANF_DELAY_FROM_DEF_RANGE);
    EXPECT_EQ(b->m_pVoice, nullptr); // made when it first plays
}

TEST_F(AudioNodes, DrawsStayWithinTheToleranceOfThePreviousValues)
{
    // The first draw after seed 1 is 41 / 1000.
    VnAudioSeedRandom(1);
    EXPECT_FLOAT_EQ(VnAudioRandomDraw(), 0.041f);

    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    d->m_data.m_fLeftPan = 0.2f;
    d->m_data.m_fRightPan = 0.2f;
    d->m_data.m_fMinVolume = 0.5f;
    d->m_data.m_fMaxVolume = 1.0f;
    d->m_data.m_fMinRepeatDelay = 1.0f;
    d->m_data.m_fMaxRepeatDelay = 3.0f;
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    VnAudioSeedRandom(1);
    n->ChooseRandomValues(d->m_data);
    // Pan over a span of 2: x = 2 * 0.041 - 0.2 = -0.118; at most -0.0118, then at least +0.0118.
    EXPECT_NEAR(n->m_runtime.m_fPanBase, 0.0118f, 1e-6f);
    // Volume x = 0.5205, but the previous base 1.0 holds it at 1 - 0.05205.
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.94795f, 1e-6f);
    EXPECT_NEAR(n->m_runtime.m_fCurrentTriggerDelay, 1.082f, 1e-6f);
    EXPECT_FLOAT_EQ(n->m_runtime.m_fPitchBase, 44100.0f); // no pitch range

    // Tolerance 0: every draw stays at the previous base.
    d->m_data.m_fRangeTolerance = 0.0f;
    for (int i = 0; i < 3; ++i) n->ChooseRandomValues(d->m_data);
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.94795f, 1e-6f);
    EXPECT_NEAR(n->m_runtime.m_fPanBase, 0.0118f, 1e-6f);

    // A draw above full volume plays at full volume: x = 1.5 + 0.041 = 1.541,
    // held by the tolerance to 1 + 0.1541, then to 1.
    VnTNodeRef<VnDefAudioNode> loud = Def("mono.wav");
    loud->m_data.m_fMinVolume = 1.5f;
    loud->m_data.m_fMaxVolume = 2.5f;
    VnTNodeRef<VnSgAudioNode> l = Instance(loud);
    VnAudioSeedRandom(1);
    l->ChooseRandomValues(loud->m_data);
    EXPECT_EQ(l->m_runtime.m_fVolumeBase, 1.0f);
}

TEST_F(AudioNodes, RangeDrawsScaleTheDefinitionsOwnVolumeAndPitch)
{
    // A definition at half volume whose volume and pitch ranges are 0.5 to 1 of its own
    // values; tolerance 1 lets a draw move by its whole value. The first draw after
    // seed 1 is 0.041: 0.5 x 0.041 + 0.5 = 0.5205 of the definition's value.
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    d->m_data.m_fVolume = 0.5f;
    d->m_data.m_fMinVolume = 0.5f;
    d->m_data.m_fMaxVolume = 1.0f;
    d->m_data.m_fMinPitch = 0.5f;
    d->m_data.m_fMaxPitch = 1.0f;
    d->m_data.m_fRangeTolerance = 1.0f;
    ASSERT_EQ(d->m_data.m_fPitch, 44100.0f); // the file's rate
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    ASSERT_EQ(n->m_runtime.m_fVolumeBase, 0.5f);
    VnAudioSeedRandom(1);
    n->ChooseRandomValues(d->m_data);
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.26025f, 1e-6f); // 0.5205 x 0.5, within 0.5 -+ 0.26025
    EXPECT_NEAR(n->m_runtime.m_fPitchBase, 22954.05f, 0.01f); // 0.5205 x 44100
}

TEST_F(AudioNodes, CurrentValuesFollowDistanceMultipliersAndTheFloor)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav", VN_ADF_ATTENUATE_3D);
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    const VnMatrix44 at = VnMatrix44::MakeIdentity();
    // Between the radii 1 and 10 the gain falls in a line: at 3.25, (10 - 3.25) / 9.
    const std::pair<float, float> gains[] = {{0.5f, 1.0f}, {1.0f, 1.0f},  {3.25f, 0.75f},
                                             {5.5f, 0.5f}, {12.0f, 0.0f}, {10.0f, 0.0f}};
    for (auto [r, g] : gains) {
        SetListener(r, 0.0f, 0.0f);
        n->ComputeCurrentValues(at, d->m_data, nullptr);
        EXPECT_FLOAT_EQ(n->m_runtime.m_fDistanceGain, g) << r;
        EXPECT_FLOAT_EQ(n->m_source.m_fCurrentVolume.load(), g) << r;
    }
    d->m_data.m_uiFlags &= ~VN_ADF_ATTENUATE_3D;
    n->ComputeCurrentValues(at, d->m_data, nullptr);
    EXPECT_EQ(n->m_runtime.m_fDistanceGain, 1.0f);

    n->m_fPitchMul = 0.0005f;
    n->m_fVolumeMul = 0.5f;
    n->m_runtime.m_fPanBias = 1.5f;
    n->ComputeCurrentValues(at, d->m_data, nullptr);
    EXPECT_EQ(n->m_source.m_fCurrentPitch.load(), 50.0f); // not 22.05
    EXPECT_EQ(n->m_source.m_fCurrentVolume.load(), 0.5f);
    EXPECT_EQ(n->m_source.m_fCurrentPan.load(), 1.0f);

    // A parent that is not an audio node is ignored; an audio parent's values are inherited.
    n->m_runtime.m_uiFlags |= VN_ANF_INHERIT_VOLUME | VN_ANF_INHERIT_PITCH | VN_ANF_INHERIT_PAN;
    VnTNodeRef<VnSgTransformNode> plain(new VnSgTransformNode());
    n->ComputeCurrentValues(at, d->m_data, plain);
    EXPECT_EQ(n->m_source.m_fCurrentVolume.load(), 0.5f);
    VnTNodeRef<VnSgAudioNode> parent = Instance(d);
    parent->m_source.m_fCurrentVolume = 0.5f;
    parent->m_source.m_fCurrentPitch = 2.0f;
    parent->m_source.m_fCurrentPan = -0.5f;
    n->m_runtime.m_fPanBias = 0.0f;
    n->ComputeCurrentValues(at, d->m_data, parent);
    EXPECT_EQ(n->m_source.m_fCurrentVolume.load(), 0.25f);
    EXPECT_EQ(n->m_source.m_fCurrentPitch.load(), 100.0f); // the floor comes before the parent
    EXPECT_EQ(n->m_source.m_fCurrentPan.load(), -0.5f);

    VnAabb box;
    EXPECT_EQ(n->GetBounds(box), 1);
    EXPECT_EQ(box.m_vMin.x, -10.0f);
    EXPECT_EQ(box.m_vMax.z, 10.0f);
}

// The bounds record of a sound of reach 10 placed at (100, 200, 300) and turned a quarter about y (its x axis along
// world -z, its z axis along world x): the first pair is its own box (-10..10 on each axis), the second the world box
// (90..110, 190..210, 290..310) around it.
TEST_F(AudioNodes, TheBoundsHoldTheOwnBoxThenTheWorldBox)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav", VN_ADF_ATTENUATE_3D);
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    VnMatrix44 world = VnMatrix44::MakeIdentity();
    world.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
    world.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    world.vTran = VnVector4(100.0f, 200.0f, 300.0f, 1.0f);
    for (uint32_t b = 0; b < 2; ++b) n->GetWorldMatrixForWrite(b) = world;
    VnAabb box;
    ASSERT_EQ(n->GetBounds(box), 1);
    const VnVector4 expected[4] = {{-10.0f, -10.0f, -10.0f, 0.0f},
                                   {10.0f, 10.0f, 10.0f, 0.0f},
                                   {90.0f, 190.0f, 290.0f, 0.0f},
                                   {110.0f, 210.0f, 310.0f, 0.0f}};
    const VnVector4* got[4] = {&box.m_vMin, &box.m_vMax, &box.m_vMin2, &box.m_vMax2};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ((&got[r]->x)[k], (&expected[r].x)[k]) << "row " << r << " " << k;
}

TEST_F(AudioNodes, APlayStartsOnceEndsAndLeavesTheNodeDisabled)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    ASSERT_EQ(n->Trigger(), 1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing));
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    EXPECT_EQ(n->m_runtime.m_uiCurrentTriggerCount, 1u);
    EXPECT_EQ(n->Trigger(), 1); // busy: not restarted
    EXPECT_EQ(n->m_runtime.m_uiCurrentTriggerCount, 1u);
    m_manager.GetDevice()->Advance(96000);
    Passes(2);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingToPlay));
    EXPECT_EQ(n->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_EQ(n->GetFlags() & VN_ANF_IS_PLAYING, 0u);
}

TEST_F(AudioNodes, ATriggerDelayCountsDownInFrameTimeBeforeTheSoundStarts)
{
    VnTestFrameServices frame;
    frame.m_fDelta = 0.1f;
    VnSeams::SetFrame(&frame);
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    d->m_data.m_fMinRepeatDelay = d->m_data.m_fMaxRepeatDelay = 0.25f; // a range of 0: the delay is 0.25
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    ASSERT_EQ(n->Trigger(), 1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingForDelay));
    EXPECT_FLOAT_EQ(n->m_runtime.m_fCurrentTriggerDelay, 0.25f);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    n->Update(); // 0.15 left
    n->Update(); // 0.05 left
    EXPECT_NEAR(n->m_runtime.m_fCurrentTriggerDelay, 0.05f, 1e-6f);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingForDelay));
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    n->Update(); // run out: it plays, with no new draw
    EXPECT_EQ(n->m_runtime.m_fCurrentTriggerDelay, 0.0f);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing));
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    EXPECT_EQ(n->m_runtime.m_uiCurrentTriggerCount, 1u);
    VnSeams::RemoveFrame(&frame);
}

TEST_F(AudioNodes, AutoRetriggerRestartsAnEndedSoundWithoutCountingIt)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    n->m_runtime.m_uiFlags |= VN_ANF_AUTO_RETRIGGER;
    n->m_runtime.m_uiTriggerLimit = 1; // restarts are not plays: the limit does not stop them
    ASSERT_EQ(n->Trigger(), 1);
    for (int i = 0; i < 3; ++i) {
        m_manager.GetDevice()->Advance(96000); // past the end of the 48,000 frames
        Passes(2);
        EXPECT_EQ(m_manager.GetPlayingCount(), 1u) << i;
        EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing)) << i;
        EXPECT_EQ(n->m_source.m_uiBufferPlaying.load(), 1u) << i;
        EXPECT_EQ(n->m_runtime.m_uiCurrentTriggerCount, 1u) << i;
        EXPECT_NE(n->GetBaseFlags() & VN_BF_ENABLED, 0u) << i;
    }
}

TEST_F(AudioNodes, ALoopedSoundDrawsNewValuesEachTimeItCompletesAPass)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav", VN_ADF_PLAY_LOOPED);
    d->m_data.m_fMinVolume = 0.5f;
    d->m_data.m_fMaxVolume = 1.0f;
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    VnAudioSeedRandom(1);
    ASSERT_EQ(n->Trigger(), 1);
    // Draw 0.041 at the start: x = 0.5205, held by the tolerance 0.1 to 1 - 0.05205.
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.94795f, 1e-6f);
    Passes(3);
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.94795f, 1e-6f); // no pass completed: no draw
    EXPECT_GT(n->GetLocalTimeValue(), 0.0f);
    // A quarter of the loop a pass, until a pass's voice update sees the end passed.
    for (int i = 0; i < 8 && !(n->m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED); ++i) {
        m_manager.GetDevice()->Advance(12000);
        Passes(1);
    }
    ASSERT_NE(n->m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED, 0u);
    EXPECT_EQ(n->GetFlags() & VN_ANF_IS_LOADED, VN_ANF_IS_LOADED); // shown as "IsLoaded" until the draw
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.94795f, 1e-6f);
    Passes(1); // the next step draws
    // Draw 0.467: x = 0.7335, held to 0.94795 - 0.07335 = 0.8746.
    EXPECT_NEAR(n->m_runtime.m_fVolumeBase, 0.8746f, 1e-6f);
    EXPECT_EQ(n->m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED, 0u);
    EXPECT_EQ(n->GetFlags() & VN_ANF_IS_LOADED, 0u);
    EXPECT_EQ(n->GetLocalTimeValue(), 0.0f); // counted from the new pass
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
}

TEST_F(AudioNodes, ResetStopsAtOnceAndTakesTheDefinitionsValuesAgain)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav", VN_ADF_PLAY_LOOPED);
    d->m_data.m_fLeadOutTime = 1.0f; // a plain Stop would fade out
    d->m_data.m_fMinVolume = 0.5f;
    d->m_data.m_fMaxVolume = 1.0f;
    d->m_data.m_fVolume = 0.8f;
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    n->m_runtime.m_uiTriggerLimit = 3;
    ASSERT_EQ(n->Trigger(), 1);
    Passes(3);
    ASSERT_EQ(m_manager.GetPlayingCount(), 1u);
    ASSERT_NE(n->m_runtime.m_fVolumeBase, 0.8f);
    EXPECT_EQ(n->Reset(), 1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u); // stopped at once, no lead-out
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingToPlay));
    EXPECT_EQ(n->GetFlags() & (VN_ANF_IS_PLAYING | VN_ANF_IS_PAUSED), 0u);
    EXPECT_EQ(n->GetFlags() & VN_ANF_START, VN_ANF_START);
    EXPECT_EQ(n->m_runtime.m_uiTriggerLimit, 0u);
    EXPECT_EQ(n->m_runtime.m_uiCurrentTriggerCount, 0u);
    EXPECT_EQ(n->m_runtime.m_fVolumeBase, 0.8f);
    EXPECT_EQ(n->GetLocalTimeValue(), 0.0f);
    EXPECT_EQ(n->m_uiUpdateStamp.load(), 0u);
    // It plays again when triggered.
    ASSERT_EQ(n->Trigger(), 1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
}

TEST_F(AudioNodes, LeadOutStartsFromTheLevelTheLeadInReached)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav", VN_ADF_PLAY_LOOPED);
    d->m_data.m_fLeadInTime = 2.0f;
    d->m_data.m_fLeadOutTime = 1.0f;
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    ASSERT_EQ(n->Trigger(), 1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_LeadIn));
    Passes(1);      // the first pass has no step yet
    Passes(5, 0.1); // 0.5 s of lead-in
    EXPECT_NEAR(n->m_runtime.m_fLeadLevel, 0.25f, 1e-5f);
    EXPECT_EQ(n->Stop(), 1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_LeadOut));
    EXPECT_NEAR(n->m_runtime.m_fCurrentLeadTime, 0.25f, 1e-5f);
    // Still in the playing list: a trigger does not turn the fade round.
    EXPECT_EQ(n->Trigger(), 1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_LeadOut));
    Passes(2);
    EXPECT_NEAR(n->m_runtime.m_fLeadLevel, 0.05f / 1.0f, 1e-5f);
    Passes(1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_EQ(n->m_runtime.m_fLeadLevel, 0.0f);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_WaitingToPlay));

    // A lead-in of two steps is over, at full level, in its second step; so is a lead-out.
    d->m_data.m_fLeadInTime = 0.2f;
    d->m_data.m_fLeadOutTime = 0.2f;
    ASSERT_EQ(n->Trigger(), 1);
    ASSERT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_LeadIn));
    Passes(1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_LeadIn));
    EXPECT_NEAR(n->m_runtime.m_fLeadLevel, 0.5f, 1e-6f);
    Passes(1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_Playing));
    EXPECT_EQ(n->m_runtime.m_fLeadLevel, 1.0f);
    EXPECT_EQ(n->Stop(), 1);
    Passes(1);
    EXPECT_NEAR(n->m_runtime.m_fLeadLevel, 0.5f, 1e-6f);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    Passes(1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
}

TEST_F(AudioNodes, LeavingTheRangeStopsAndAReachedLimitDisablesOrWaits)
{
    VnTNodeRef<VnDefAudioNode> d =
        Def("mono.wav", VN_ADF_PLAY_LOOPED | VN_ADF_TRIGGER_IN_RANGE | VN_ADF_STOP_OUT_OF_RANGE);
    VnTNodeRef<VnSgAudioNode> n = Instance(d);
    n->m_runtime.m_uiFlags |= VN_ANF_AUTO_RETRIGGER;
    n->m_runtime.m_uiFlags &= ~VN_ANF_RESET_LIMIT_WHEN_INACTIVE;
    n->m_runtime.m_uiTriggerLimit = 2;
    Passes(1);
    SetListener(10.0f, 0.0f, 0.0f); // the maximum radius itself is out of range
    ASSERT_EQ(n->Trigger(), 1);
    EXPECT_EQ(n->GetState(), static_cast<uint32_t>(Vn_SgAn_TriggerCoinditionsNotMet));
    for (int entry = 1; entry <= 3; ++entry) {
        SetListener(1.0f, 0.0f, 0.0f);
        n->Update();
        if (entry == 3) break;
        EXPECT_EQ(m_manager.GetPlayingCount(), 1u) << entry;
        SetListener(10.0f, 0.0f, 0.0f);
        Passes(1); // out of range, no lead-out: stopped at once, still enabled
        EXPECT_EQ(m_manager.GetPlayingCount(), 0u) << entry;
        EXPECT_NE(n->GetBaseFlags() & VN_BF_ENABLED, 0u) << entry;
        n->Update();
    }
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_EQ(n->GetBaseFlags() & VN_BF_ENABLED, 0u); // the third entry ends the node

    // With the reset rule a reached limit marks the node and waits for the range to fail.
    VnTNodeRef<VnSgAudioNode> m = Instance(d);
    m->m_runtime.m_uiFlags |= VN_ANF_AUTO_RETRIGGER;
    m->m_runtime.m_uiTriggerLimit = 1;
    SetListener(1.0f, 0.0f, 0.0f);
    ASSERT_EQ(m->Trigger(), 1);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    EXPECT_EQ(m->Stop(), 1);
    m->Update();
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_NE(m->GetBaseFlags() & VN_BF_AUDIO_LIMIT_REACHED, 0u);
    SetListener(20.0f, 0.0f, 0.0f);
    m->Update(); // conditions fail: the count is cleared
    m->Update();
    SetListener(1.0f, 0.0f, 0.0f);
    m->Update();
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
}

TEST_F(AudioNodes, PlayCallsReuseIdleInstancesOnly)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav");
    const float afAt[3] = {1.0f, 2.0f, 3.0f};
    VnSgAudioNode* a = m_manager.PlaySound(d, afAt);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(d->GetInstanceKey(), 1u);
    EXPECT_EQ(a->GetInstanceKey(), 1u);
    EXPECT_EQ(a->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran.y, 2.0f);
    VnSgAudioNode* b = m_manager.PlaySound(d, nullptr);
    EXPECT_NE(a, b); // the first still plays
    EXPECT_EQ(m_manager.GetVoiceListCount(), 2);
    m_manager.GetDevice()->Advance(96000);
    Passes(2);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
    EXPECT_EQ(m_manager.PlaySound(d, nullptr), a);
    EXPECT_EQ(m_manager.GetVoiceListCount(), 2);
    // One that an audio pass still holds after its end is not taken: the next idle one is.
    m_manager.GetDevice()->Advance(96000);
    Passes(2);
    a->m_uiPassHolds.store(1);
    EXPECT_EQ(m_manager.PlaySound(d, nullptr), b);
    a->m_uiPassHolds.store(0);
    EXPECT_EQ(m_manager.GetVoiceListCount(), 2);

    // Nodes placed some other way ('VMUK', or a key of their own) are never taken over.
    VnTNodeRef<VnDefAudioNode> e = Def("mono.wav");
    VnTNodeRef<VnSgAudioNode> placed = Instance(e);
    VnTNodeRef<VnSgAudioNode> unknown = Instance(e);
    unknown->SetInstanceKey(VN_CLASSID_UNKNOWN);
    VnSgAudioNode* pOwn = m_manager.PlaySound(e, nullptr);
    EXPECT_NE(pOwn, placed.Get());
    EXPECT_NE(pOwn, unknown.Get());
    EXPECT_EQ(e->GetInstanceKey(), 2u);

    // By name: an unknown name changes nothing, not even the key counter.
    EXPECT_EQ(m_manager.PlaySoundByName("NO_SUCH_SOUND", nullptr), nullptr);
    VnTNodeRef<VnDefAudioNode> f = Def("mono.wav");
    f->SetName("MENU_HOVER");
    ASSERT_NE(m_manager.PlaySoundByName("MENU_HOVER", nullptr), nullptr);
    EXPECT_EQ(f->GetInstanceKey(), 3u);
    EXPECT_EQ(m_manager.PlaySound(nullptr, nullptr), nullptr);

    m_manager.StopAllSounds();
    EXPECT_EQ(m_manager.GetVoiceListCount(), 0);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u);
}

TEST_F(AudioNodes, QueuedSoundsWaitForTheirTurnAndFlushGivesNull)
{
    VnTNodeRef<VnDefAudioNode> d = Def("mono.wav", VN_ADF_PLAY_LOOPED);
    VnSgAudioNode* q = m_manager.PlaySoundQueued(d, nullptr, 0, WAIT, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(m_manager.GetLastQueuedSound(0), q);
    EXPECT_EQ(m_manager.GetPlayingCount(), 0u); // not started yet: idle for a plain play
    EXPECT_EQ(m_manager.PlaySoundQueued(d, nullptr, 1, WAIT, 0.0f, 0.0f, 0.0f), nullptr); // one queue only
    EXPECT_EQ(m_manager.StopQueue(1, 0, 0.0f), 0);
    EXPECT_EQ(m_manager.PlaySound(d, nullptr), q);
    EXPECT_EQ(m_manager.GetPlayingCount(), 1u);
    EXPECT_EQ(m_manager.PlaySoundQueued(d, nullptr, 0, FLUSH, 0.0f, 0.5f, 0.0f), nullptr);
}

TEST_F(AudioNodes, HeaderBuildsADefinitionFromItsStoredImage)
{
    VnRegisterAudioHeaderDecoder();
    VnImageDecodeFunction pfnDecode = VnFindImageDecoder(VN_CLASSID("VAUH"));
    ASSERT_NE(pfnDecode, nullptr);
    std::vector<uint8_t> image(VN_DEF_AUDIO_HEADER_IMAGE_SIZE, 0);
    auto put = [&image](uint32_t uiAt, uint32_t ui) { std::memcpy(&image[uiAt], &ui, 4); };
    auto putF = [&image](uint32_t uiAt, float f) { std::memcpy(&image[uiAt], &f, 4); };
    put(104, 0);
    for (int i = 0; i < 4; ++i) putF(108 + 20 * i, 1.0f);
    putF(108 + 48, 7.0f); // translation x
    put(172, 3);
    auto header = std::make_unique<VnDefAudioHeader>();
    header->m_name = "Wind";
    ASSERT_EQ(pfnDecode(header.get(), VnStoredImage(image.data(), static_cast<uint32_t>(image.size()))), 1);
    EXPECT_EQ(header->m_iAnimatorChannel, 3);
    ASSERT_EQ(header->CreateDefNode(), 1);
    VnDefAudioNode* d = dynamic_cast<VnDefAudioNode*>(header->GetDefinition());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetName(), "Wind");
    EXPECT_EQ(d->m_LocalToWorld.vTran.x, 7.0f);
    EXPECT_EQ(d->m_uiVnDefTransformFlags & VN_DTF_INHERIT, 0u);
    EXPECT_EQ(d->m_iAnimatorControlChannelIndex, 3);
    EXPECT_FLOAT_EQ(d->m_data.m_fMaxRadius, 10.0f); // the parameters are not in the header

    // One byte short, or a matrix value that is not a number: refused.
    EXPECT_EQ(pfnDecode(header.get(), VnStoredImage(image.data(), VN_DEF_AUDIO_HEADER_IMAGE_SIZE - 1)), 0);
    putF(120, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(pfnDecode(header.get(), VnStoredImage(image.data(), VN_DEF_AUDIO_HEADER_IMAGE_SIZE)), 0);
}

TEST_F(AudioNodes, EveryValueOfTheHeadersMatrixMustBeFinite)
{
    // The sixteen floats at 108 to 168, first and last included: each one alone
    // not finite refuses the header.
    VnRegisterAudioHeaderDecoder();
    VnImageDecodeFunction pfnDecode = VnFindImageDecoder(VN_CLASSID("VAUH"));
    ASSERT_NE(pfnDecode, nullptr);
    for (uint32_t uiAt = 108; uiAt <= 168; uiAt += 4) {
        for (float fBad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            std::vector<uint8_t> image(VN_DEF_AUDIO_HEADER_IMAGE_SIZE, 0);
            for (int i = 0; i < 4; ++i) VnTestPutF(image, 108 + 20 * i, 1.0f);
            VnTestPutF(image, uiAt, fBad);
            auto header = std::make_unique<VnDefAudioHeader>();
            header->m_name = "Wind";
            EXPECT_EQ(pfnDecode(header.get(), VnStoredImage(image.data(), static_cast<uint32_t>(image.size()))), 0)
                << uiAt << " " << fBad;
        }
    }
    // The identity itself is taken.
    std::vector<uint8_t> image(VN_DEF_AUDIO_HEADER_IMAGE_SIZE, 0);
    for (int i = 0; i < 4; ++i) VnTestPutF(image, 108 + 20 * i, 1.0f);
    auto header = std::make_unique<VnDefAudioHeader>();
    EXPECT_EQ(pfnDecode(header.get(), VnStoredImage(image.data(), static_cast<uint32_t>(image.size()))), 1);
}

TEST(AudioSpeechId, FileNamesWithASpeechIdGiveTheSubtitleCommand)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Data/Episode_1/Scripts/Audio/SID_1234.wav", "VnSidCommand::1234||2.500000"},
        {"Data\\Episode_1\\sid_0042.ogg", "VnSidCommand::42||2.500000"},
        {"Data/Scripts/SID_.wav", "VnSidCommand::0||2.500000"},
    };
    for (auto [pcFile, pcText] : cases) {
        VnString text;
        ASSERT_TRUE(VnAudioSpeechIdText(pcFile, 2.5f, text)) << pcFile;
        EXPECT_STREQ(text.GetCStr(), pcText);
    }
    VnString none;
    EXPECT_FALSE(VnAudioSpeechIdText("Data/Common/Audio/FrontEnd/MENU_HOVER.wav", 1.0f, none));
    EXPECT_FALSE(VnAudioSpeechIdText(nullptr, 1.0f, none));
}

TEST_F(AudioNodes, APausedClockHoldsEverySoundButThoseThatIgnorePause)
{
    VnTNodeRef<VnDefAudioNode> held = Def("mono.wav", VN_ADF_PLAY_LOOPED);
    VnTNodeRef<VnDefAudioNode> kept = Def("mono.wav", VN_ADF_PLAY_LOOPED);
    held->m_data.m_fLeadInTime = kept->m_data.m_fLeadInTime = 1.0f;
    kept->m_data.m_uiIgnorePause = 1;
    VnTNodeRef<VnSgAudioNode> a = Instance(held);
    VnTNodeRef<VnSgAudioNode> b = Instance(kept);
    ASSERT_EQ(a->Trigger(), 1);
    ASSERT_EQ(b->Trigger(), 1);
    Passes(3); // the first pass has no step; then 0.2 s of lead-in
    m_clock.m_bPaused = true;
    Passes(3);
    EXPECT_EQ(a->IsPaused(), 1);
    EXPECT_NE(a->GetFlags() & VN_ANF_IS_PAUSED, 0u);
    EXPECT_NEAR(a->m_runtime.m_fLeadLevel, 0.2f, 1e-5f);
    EXPECT_EQ(b->IsPaused(), 0);
    EXPECT_NEAR(b->m_runtime.m_fLeadLevel, 0.5f, 1e-5f);
    m_clock.m_bPaused = false;
    Passes(1);
    EXPECT_EQ(a->IsPaused(), 0);
    // The first step after the pause spans it (0.4 s of clock time).
    EXPECT_NEAR(a->m_runtime.m_fLeadLevel, 0.6f, 1e-5f);
}

// A sound that cannot get its memory, failed at each request in turn, is refused by name and the definition
// keeps the sound it had; a voice that cannot get its memory leaves its node silent. The program goes on to
// read the sound whole (the asan build checks that nothing made on the way is kept).
TEST_F(AudioNodes, ASoundThatCannotGetItsMemoryIsRefusedByNameAndTheOldSoundStays)
{
    WriteTone("long.wav", 1, 48000); // 96,000 bytes
    VnTNodeRef<VnDefAudioNode> d = Def("stereo.wav");
    ASSERT_EQ(d->m_data.m_uiSize, 4000u);
    int iRefusals = 0;
    bool bLoaded = false;
    for (uint32_t n = 1; n < 2000 && !bLoaded; ++n) {
        VnTestLogCapture log;
        VnMemoryManager::FailRequestAfter(n);
        d->SetAudioFilename("long.wav");
        VnMemoryManager::FailRequestAfter(0);
        if (d->m_data.m_uiSize == 96000u) {
            bLoaded = true;
            break;
        }
        ++iRefusals;
        EXPECT_TRUE(log.Contains("\"long.wav\": not enough memory")) << n << ": " << log.GetText();
        EXPECT_EQ(d->m_data.m_uiSize, 4000u) << n;
        EXPECT_EQ(d->m_data.GetChannels(), 2u) << n;
    }
    ASSERT_TRUE(bLoaded);
    EXPECT_EQ(d->m_data.GetChannels(), 1u);
    EXPECT_GE(iRefusals, 1);

    // A streamed sound makes its voice when it starts.
    VnTNodeRef<VnDefAudioNode> streamed = Def("long.wav", VN_ADF_STREAMING);
    VnTNodeRef<VnSgAudioNode> node = Instance(streamed);
    ASSERT_TRUE(node);
    int iSilent = 0;
    bool bPlayed = false;
    for (uint32_t n = 1; n < 2000 && !bPlayed; ++n) {
        VnTestLogCapture log;
        VnMemoryManager::FailRequestAfter(n);
        node->Trigger();
        VnMemoryManager::FailRequestAfter(0);
        bPlayed = m_manager.GetPlayingCount() == 1;
        if (bPlayed) break;
        ++iSilent;
        // The device's own refusal of a buffer is reported in its words.
        EXPECT_TRUE(log.Contains("\"long.wav\": not enough memory") || log.Contains("DSERR_OUTOFMEMORY"))
            << n << ": " << log.GetText();
    }
    EXPECT_TRUE(bPlayed);
    EXPECT_GE(iSilent, 1);
}
