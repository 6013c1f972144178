// Voices on the virtual-clock device: static and streamed sounds, loops,
// ends, pauses, and what they leave in the mixed output.
#include <memory>

#include "audio/VnAudioStreamReader.h"
#include "audio/VnSoundVoice.h"
#include "tests/audio/test_audio_fixture.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
// 48000 Hz mono, the device's own rate: the play cursor is two bytes a frame.
constexpr uint32_t RATE = 48000;

class Voices : public AudioFiles
{
protected:
    void SetUp() override
    {
        AudioFiles::SetUp();
        VnSetAudioFileManager(&m_files);
    }
    void TearDown() override
    {
        m_pVoice.reset();
        VnSetAudioFileManager(nullptr);
        AudioFiles::TearDown();
    }
    // A sound of n frames whose frame i is Value(i), written as name.wav.
    static int16_t Value(uint32_t i) { return static_cast<int16_t>(100 + (i * 7) % 20000); }
    void MakeSound(const char* pcName, uint32_t uiFrames, uint16_t uiChannels = 1)
    {
        m_pcm = VnSoundPcm();
        m_pcm.m_uiRate = RATE;
        m_pcm.m_uiChannels = uiChannels;
        for (uint32_t i = 0; i < uiFrames; ++i)
            for (uint16_t c = 0; c < uiChannels; ++c) m_pcm.m_aSamples.push_back(Value(i));
        Write(std::string(pcName) + ".wav", VnSoundWriter::WriteWav(m_pcm));
        m_def.m_fileName = (std::string(pcName) + ".wav").c_str();
        m_def.m_uiSize = static_cast<uint32_t>(m_pcm.m_aSamples.size() * 2);
        m_def.m_pData = reinterpret_cast<const uint8_t*>(m_pcm.m_aSamples.data());
        m_source.m_pDefinition = &m_def;
    }
    template <class VOICE>
    SoundVoice& Make()
    {
        m_pVoice = std::make_unique<VOICE>(&m_source, m_device.get(), VnSoundBufferSettings());
        return *m_pVoice;
    }
    // A 2D voice of a new sound of that many frames, its definition's flags as given, loaded and playing; null,
    // and a failure, when it did not load or play.
    SoundVoice* Playing2D(const char* pcName, uint32_t uiFrames, uint32_t uiFlags = 0)
    {
        MakeSound(pcName, uiFrames);
        if (uiFlags) m_def.m_uiFlags = uiFlags;
        SoundVoice& v = Make<SoundVoice2D>();
        const auto loaded = v.Load();
        EXPECT_EQ(loaded, 1);
        if (loaded != 1) return nullptr;
        const auto playing = v.Play();
        EXPECT_EQ(playing, 1);
        return playing == 1 ? &v : nullptr;
    }
    // Audio passes of 800 frames (one every 16.7 ms), each followed by the voice's update.
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_device->Advance(800);
            m_pVoice->Update();
        }
    }
    int16_t Out(size_t uiFrame) const { return m_device->GetCaptured()[2 * uiFrame]; }

    std::unique_ptr<VnHostSoundDevice> m_device = VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL);
    VnSoundPcm m_pcm;
    VnSoundVoiceDefinition m_def;
    VnSoundVoiceSource m_source;
    std::unique_ptr<SoundVoice> m_pVoice;
};
} // namespace

TEST_F(Voices, StaticSoundPlaysOnceAndStopsItsVoice)
{
    SoundVoice* pVoice = Playing2D("once", 4000); // five passes
    ASSERT_NE(pVoice, nullptr);
    SoundVoice& v = *pVoice;
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 1u);
    Passes(4);
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 1u);
    EXPECT_EQ(v.GetPlayedBytes(), 6400u);
    Passes(1); // the cursor has covered the whole sound
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 0u);
    for (uint32_t i : {0u, 1u, 2399u, 3999u}) EXPECT_EQ(Out(i), Value(i)) << i;
    Passes(1);
    EXPECT_EQ(Out(4000), 0);
}

TEST_F(Voices, LoopingStaticSoundMarksEachPass)
{
    SoundVoice* pVoice = Playing2D("loop", 2000, VN_AUDIO_DEF_PLAY_LOOPED);
    ASSERT_NE(pVoice, nullptr);
    SoundVoice& v = *pVoice;
    Passes(2);
    EXPECT_EQ(m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED, 0u);
    Passes(1); // 2400 frames: past the end once
    EXPECT_NE(m_source.m_uiStatus.load() & VN_AUDIO_STATUS_LOOP_PASSED, 0u);
    EXPECT_EQ(v.GetPlayedBytes(), 800u); // 400 frames into the second pass
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 1u);
    EXPECT_EQ(Out(2000), Value(0));
    EXPECT_EQ(Out(2399), Value(399));
}

TEST_F(Voices, StreamPlaysItsBytesInOrderAndEnds)
{
    // 2.5 seconds through a two-second ring refilled a second at a time.
    MakeSound("long", 120000);
    m_def.m_uiFlags = VN_AUDIO_DEF_STREAMING;
    m_def.m_pData = nullptr;
    SoundVoice& v = Make<SoundVoice2D>();
    ASSERT_EQ(v.Load(), 1);
    EXPECT_EQ(v.GetBuffer()->GetBufferBytes(), 192000u);
    ASSERT_EQ(v.Play(), 1);
    Passes(150); // 120000 frames
    size_t uiWrong = 0;
    for (uint32_t i = 0; i < 120000; ++i) uiWrong += Out(i) != Value(i);
    EXPECT_EQ(uiWrong, 0u);
    EXPECT_EQ(v.GetBuffer()->GetEndReached(), 1u);
    EXPECT_EQ(v.GetBuffer()->GetBytesWritten(), 240000u);
    Passes(1);
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 0u);
    EXPECT_EQ(Out(120000), 0);
}

TEST_F(Voices, ShortStreamsEndOrRepeat)
{
    // A quarter second, not looping: silent after its end, stopped within a pass.
    ASSERT_NE(Playing2D("short", 12000, VN_AUDIO_DEF_STREAMING), nullptr);
    Passes(15); // exactly its 12000 frames
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 0u);
    EXPECT_EQ(Out(11999), Value(11999));

    // Looping: every half is the sound again and again from its start.
    m_device->ClearCaptured();
    m_def.m_uiFlags = VN_AUDIO_DEF_STREAMING | VN_AUDIO_DEF_PLAY_LOOPED;
    SoundVoice& w = Make<SoundVoice2D>();
    ASSERT_EQ(w.Load(), 1);
    ASSERT_EQ(w.Play(), 1);
    Passes(90); // 72000 frames: into the second half
    for (uint32_t i : {0u, 12000u, 36000u, 47999u, 48000u, 60001u, 71999u}) EXPECT_EQ(Out(i), Value(i % 12000)) << i;
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 1u);
}

TEST_F(Voices, PauseResumesWhereItStopped)
{
    SoundVoice* pVoice = Playing2D("pause", 8400);
    ASSERT_NE(pVoice, nullptr);
    SoundVoice& v = *pVoice;
    Passes(2);
    v.Pause(1);
    m_device->Advance(800);
    v.Pause(0);
    Passes(1);
    EXPECT_EQ(Out(1600), 0);           // paused
    EXPECT_EQ(Out(2400), Value(1600)); // resumed at the same frame
    EXPECT_EQ(Out(3199), Value(2399));
    // Resumed, a sound played once still ends at its last frame (output 9199), half
    // way through a pass, without wrapping to its start.
    Passes(8);
    EXPECT_EQ(Out(9199), Value(8399));
    EXPECT_EQ(Out(9200), 0);
    EXPECT_EQ(Out(9599), 0);
    EXPECT_EQ(m_source.m_uiBufferPlaying.load(), 0u);
}

TEST_F(Voices, VolumePanAndPitchReachTheDevice)
{
    MakeSound("levels", 4000);
    m_source.m_fCurrentVolume = 0.5f;
    m_source.m_fCurrentPan = 0.5f;
    m_source.m_fCurrentPitch = 24000.0f;
    SoundVoice& v = Make<SoundVoice2D>();
    ASSERT_EQ(v.Load(), 1);
    VnHostSoundBuffer* b = v.GetBuffer()->GetDeviceBuffer();
    int32_t iVolume = 1, iPan = 0;
    uint32_t uiFrequency = 0;
    b->GetVolume(&iVolume);
    b->GetPan(&iPan);
    b->GetFrequency(&uiFrequency);
    EXPECT_EQ(iVolume, -602);
    EXPECT_EQ(iPan, 602);
    EXPECT_EQ(uiFrequency, 24000u);
    // A volume above full plays at full volume, not at the last one.
    m_source.m_fCurrentVolume = 2.0f;
    ASSERT_EQ(v.Play(), 1);
    b->GetVolume(&iVolume);
    EXPECT_EQ(iVolume, 0);
}

TEST_F(Voices, PositionalVoiceNeedsMonoAndSendsItsBlock)
{
    MakeSound("stereo", 4000, 2);
    EXPECT_EQ(Make<SoundVoice3D>().Load(), 0);
    EXPECT_EQ(m_pVoice->GetBuffer(), nullptr);
    EXPECT_TRUE(m_log.Contains("not mono"));

    MakeSound("mono", 4000);
    m_source.m_fMinDistance = 2.0f;
    m_source.m_fMaxDistance = 50.0f;
    m_source.m_afPosition[0] = 3.0f;
    m_source.m_afPosition[2] = 1.0f;
    SoundVoice3D& v = static_cast<SoundVoice3D&>(Make<SoundVoice3D>());
    ASSERT_EQ(v.Load(), 1);
    ASSERT_EQ(v.Play(), 1);
    m_source.m_afPreviousPosition[0] = 3.0f;
    m_source.m_afPreviousPosition[2] = 1.0f;
    m_source.m_afPosition[0] = 4.0f;
    Passes(1);
    const VnHost3DBuffer& block = v.GetLastBlock();
    EXPECT_EQ(block.vPosition, (VnHostVector3{-4.0f, 0.0f, 1.0f})); // x turned for the device's axes
    EXPECT_EQ(block.vVelocity, (VnHostVector3{-1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(block.flMinDistance, 2.0f);
    EXPECT_EQ(block.flMaxDistance, 50.0f);
    VnHost3DBuffer sent;
    v.GetBuffer()->GetDeviceBuffer()->GetAllParameters(&sent);
    EXPECT_EQ(sent, block);
}

TEST_F(Voices, MissingSoundDoesNotLoad)
{
    m_def.m_fileName = "nowhere.wav";
    m_source.m_pDefinition = &m_def;
    SoundVoice& v = Make<SoundVoice2D>();
    EXPECT_EQ(v.Load(), 0);
    EXPECT_EQ(v.Play(), 0);
    EXPECT_EQ(v.Update(), 0);
}
