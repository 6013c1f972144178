// The mixer on the virtual clock: the samples it writes are checked against
// values worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/sound/VnHostSound.h"

namespace
{
constexpr uint32_t RATE = 48000;

VnHostWaveFormat Mono16(uint32_t uiRate = RATE)
{
    VnHostWaveFormat f;
    f.wFormatTag = VN_WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = uiRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = uiRate * 2;
    return f;
}

struct Mixer
{
    std::unique_ptr<VnHostSoundDevice> m_device = VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL);

    // A buffer holding the samples, created with the flags.
    std::unique_ptr<VnHostSoundBuffer> Make(const std::vector<int16_t>& samples, uint32_t uiFlags,
                                            VnHostWaveFormat format = Mono16())
    {
        VnHostSoundBufferDesc desc;
        desc.dwFlags = uiFlags;
        desc.dwBufferBytes = static_cast<uint32_t>(samples.size() * 2);
        desc.format = format;
        VnHostSoundBuffer* p = nullptr;
        EXPECT_EQ(m_device->CreateSoundBuffer(desc, &p), VN_DS_OK);
        std::unique_ptr<VnHostSoundBuffer> buffer(p);
        if (p) Write(*p, 0, samples);
        return buffer;
    }
    // A buffer holding the bytes as they are (8-bit or interleaved stereo frames).
    std::unique_ptr<VnHostSoundBuffer> MakeBytes(const std::vector<uint8_t>& bytes, uint32_t uiFlags,
                                                 VnHostWaveFormat format)
    {
        VnHostSoundBufferDesc desc;
        desc.dwFlags = uiFlags;
        desc.dwBufferBytes = static_cast<uint32_t>(bytes.size());
        desc.format = format;
        VnHostSoundBuffer* p = nullptr;
        EXPECT_EQ(m_device->CreateSoundBuffer(desc, &p), VN_DS_OK);
        std::unique_ptr<VnHostSoundBuffer> buffer(p);
        if (!p) return buffer;
        void* pData = nullptr;
        uint32_t uiBytes = 0;
        EXPECT_EQ(p->Lock(0, desc.dwBufferBytes, &pData, &uiBytes), VN_DS_OK);
        if (pData) std::memcpy(pData, bytes.data(), uiBytes);
        EXPECT_EQ(p->Unlock(pData, uiBytes), VN_DS_OK);
        return buffer;
    }
    static void Write(VnHostSoundBuffer& b, uint32_t uiOffset, const std::vector<int16_t>& samples)
    {
        void* pData = nullptr;
        uint32_t uiBytes = 0;
        ASSERT_EQ(b.Lock(uiOffset, static_cast<uint32_t>(samples.size() * 2), &pData, &uiBytes), VN_DS_OK);
        ASSERT_EQ(uiBytes, samples.size() * 2);
        std::memcpy(pData, samples.data(), uiBytes);
        ASSERT_EQ(b.Unlock(pData, uiBytes), VN_DS_OK);
    }
    // Left (channel 0) or right (1) of output frame i.
    int16_t Out(size_t i, int iChannel) const { return m_device->GetCaptured()[2 * i + iChannel]; }
};

constexpr uint32_t ALL_2D = VN_DSBCAPS_CTRLVOLUME | VN_DSBCAPS_CTRLPAN | VN_DSBCAPS_CTRLFREQUENCY;

VnHostWaveFormat Pcm(uint16_t uiChannels, uint16_t uiBits, uint32_t uiRate = RATE)
{
    VnHostWaveFormat f;
    f.wFormatTag = VN_WAVE_FORMAT_PCM;
    f.nChannels = uiChannels;
    f.nSamplesPerSec = uiRate;
    f.wBitsPerSample = uiBits;
    f.nBlockAlign = static_cast<uint16_t>(uiChannels * (uiBits / 8));
    f.nAvgBytesPerSec = uiRate * f.nBlockAlign;
    return f;
}
} // namespace

TEST(SoundDevice, VolumeAndPanScaleTheTone)
{
    // A tone at the highest frequency the rate holds: +20000, -20000, ...
    std::vector<int16_t> tone(96);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i % 2) ? -20000 : 20000;
    struct Case
    {
        int32_t iVolume, iPan;
        int16_t iLeft, iRight; // output of the first frame, by hand: 20000 x 10^(hundredths / 2000)
    };
    const Case cases[] = {
        {0, 0, 20000, 20000},     {-602, 0, 10001, 10001}, // 10^-0.301 = 0.50003
        {0, 10000, 0, 20000},                              // full right: the left channel is silent
        {0, -602, 20000, 10001},                           // a little left: the right channel halves
        {-2000, 2000, 200, 2000},                          // -20 dB, then the left 20 dB more
        {-10000, 0, 0, 0},                                 // the floor is silence
    };
    for (const Case& c : cases) {
        Mixer m;
        auto b = m.Make(tone, ALL_2D);
        ASSERT_EQ(b->SetVolume(c.iVolume), VN_DS_OK);
        ASSERT_EQ(b->SetPan(c.iPan), VN_DS_OK);
        ASSERT_EQ(b->Play(VN_DSBPLAY_LOOPING), VN_DS_OK);
        m.m_device->Advance(4);
        EXPECT_EQ(m.Out(0, 0), c.iLeft) << c.iVolume << " " << c.iPan;
        EXPECT_EQ(m.Out(0, 1), c.iRight) << c.iVolume << " " << c.iPan;
        EXPECT_EQ(m.Out(1, 0), -c.iLeft);
        EXPECT_EQ(m.Out(1, 1), -c.iRight);
    }
}

TEST(SoundDevice, StoppedAndFinishedBuffersAreSilent)
{
    Mixer m;
    auto b = m.Make(std::vector<int16_t>(100, 1000), ALL_2D);
    m.m_device->Advance(10); // not started
    EXPECT_EQ(m.Out(9, 0), 0);
    ASSERT_EQ(b->Play(0), VN_DS_OK);
    m.m_device->Advance(150);
    EXPECT_EQ(m.Out(10, 0), 1000);
    EXPECT_EQ(m.Out(109, 1), 1000); // its hundredth frame
    EXPECT_EQ(m.Out(110, 0), 0);    // past the end of a sound played once
    uint32_t uiStatus = 99, uiPlay = 99;
    b->GetStatus(&uiStatus);
    b->GetCurrentPosition(&uiPlay, nullptr);
    EXPECT_EQ(uiStatus, 0u);
    EXPECT_EQ(uiPlay, 0u);

    // Stopped in the middle: silent at once, and it resumes where it stopped.
    ASSERT_EQ(b->Play(0), VN_DS_OK);
    m.m_device->Advance(30);
    ASSERT_EQ(b->Stop(), VN_DS_OK);
    b->GetCurrentPosition(&uiPlay, nullptr);
    EXPECT_EQ(uiPlay, 60u);
    m.m_device->Advance(5);
    EXPECT_EQ(m.Out(189, 0), 1000);
    EXPECT_EQ(m.Out(190, 0), 0);
}

TEST(SoundDevice, StreamPlaysItsBytesInOrderAcrossTheWrap)
{
    Mixer m;
    // A ring of eight frames, refilled a half at a time while it plays.
    auto b = m.Make({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}, ALL_2D);
    ASSERT_EQ(b->Play(VN_DSBPLAY_LOOPING), VN_DS_OK);
    m.m_device->Advance(4);
    Mixer::Write(*b, 0, {9000, 10000, 11000, 12000});
    m.m_device->Advance(4);
    Mixer::Write(*b, 8, {13000, 14000, 15000, 16000});
    m.m_device->Advance(8);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(m.Out(i, 0), static_cast<int16_t>(1000 * (i + 1))) << i;
    uint32_t uiPlay = 99, uiStatus = 0;
    b->GetCurrentPosition(&uiPlay, nullptr);
    b->GetStatus(&uiStatus);
    EXPECT_EQ(uiPlay, 0u); // wrapped twice, back at the start
    EXPECT_EQ(uiStatus, VN_DSBSTATUS_PLAYING | VN_DSBSTATUS_LOOPING);
}

TEST(SoundDevice, FrequencyResamples)
{
    Mixer m;
    // At 24000 Hz on a 48000 Hz output every source frame lasts two output
    // frames; the frame between is the average of its neighbours.
    auto b = m.Make({0, 1000, 3000, 7000}, ALL_2D, Mono16(24000));
    ASSERT_EQ(b->Play(0), VN_DS_OK);
    m.m_device->Advance(8);
    const int16_t expected[] = {0, 500, 1000, 2000, 3000, 5000, 7000, 7000};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(m.Out(i, 0), expected[i]) << i;
    // The frequency doubled: one source frame per output frame.
    m.m_device->ClearCaptured();
    ASSERT_EQ(b->SetFrequency(48000), VN_DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(0), VN_DS_OK);
    ASSERT_EQ(b->Play(0), VN_DS_OK);
    m.m_device->Advance(4);
    EXPECT_EQ(m.Out(3, 0), 7000);
    uint32_t uiStatus = 1;
    b->GetStatus(&uiStatus);
    EXPECT_EQ(uiStatus, 0u);
}

TEST(SoundDevice, RefusesBadFormatsValuesAndRegions)
{
    Mixer m;
    struct Bad
    {
        uint16_t uiTag, uiChannels, uiBits, uiAlign;
        uint32_t uiRate, uiAvg;
    };
    const Bad formats[] = {
        {2, 1, 16, 2, 48000, 96000},   // not PCM
        {1, 0, 16, 0, 48000, 0},       // no channels
        {1, 1, 16, 0, 48000, 96000},   // zero block align
        {1, 2, 16, 2, 48000, 96000},   // block align not channels x bytes
        {1, 1, 16, 2, 48000, 48000},   // byte rate not rate x block align
        {1, 1, 12, 2, 48000, 96000},   // odd sample size
        {1, 1, 16, 2, 99, 198},        // rate below the floor
        {1, 1, 16, 2, 200001, 400002}, // rate above the ceiling
    };
    for (const Bad& f : formats) {
        VnHostSoundBufferDesc desc;
        desc.dwBufferBytes = 64;
        desc.format = {f.uiTag, f.uiChannels, f.uiRate, f.uiAvg, f.uiAlign, f.uiBits, 0};
        VnHostSoundBuffer* p = reinterpret_cast<VnHostSoundBuffer*>(&desc);
        EXPECT_EQ(m.m_device->CreateSoundBuffer(desc, &p), VN_DSERR_BADFORMAT) << f.uiTag << " " << f.uiAlign;
        EXPECT_EQ(p, nullptr);
    }
    // Positional sound is mono.
    VnHostSoundBufferDesc stereo3d;
    stereo3d.dwFlags = VN_DSBCAPS_CTRL3D;
    stereo3d.dwBufferBytes = 64;
    stereo3d.format = {1, 2, 48000, 192000, 4, 16, 0};
    VnHostSoundBuffer* p = nullptr;
    EXPECT_EQ(m.m_device->CreateSoundBuffer(stereo3d, &p), VN_DSERR_INVALIDPARAM);

    auto b = m.Make(std::vector<int16_t>(8, 0), VN_DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(b->SetPan(100), VN_DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(b->SetFrequency(22050), VN_DSERR_CONTROLUNAVAIL);
    ASSERT_EQ(b->SetVolume(-500), VN_DS_OK);
    EXPECT_EQ(b->SetVolume(1), VN_DSERR_INVALIDPARAM); // above 0 dB: the old value stays
    int32_t iVolume = 0;
    b->GetVolume(&iVolume);
    EXPECT_EQ(iVolume, -500);

    // Regions: the whole buffer to the byte locks; one byte more, or one past the end, does not.
    void* pData = nullptr;
    uint32_t uiBytes = 0;
    EXPECT_EQ(b->Lock(0, 17, &pData, &uiBytes), VN_DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(16, 1, &pData, &uiBytes), VN_DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(8, 9, &pData, &uiBytes), VN_DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Lock(0, 16, &pData, &uiBytes), VN_DS_OK);
    EXPECT_EQ(uiBytes, 16u);
    void* pSecond = nullptr;
    EXPECT_EQ(b->Lock(0, 2, &pSecond, &uiBytes), VN_DSERR_INVALIDCALL); // one lock at a time
    EXPECT_EQ(b->Unlock(pData, 16), VN_DS_OK);
    EXPECT_EQ(b->SetCurrentPosition(17), VN_DSERR_INVALIDPARAM);
}

TEST(SoundDevice, PositionalSoundFollowsDistanceSideAndCommit)
{
    Mixer m;
    auto b = m.Make(std::vector<int16_t>(64, 16000), VN_DSBCAPS_CTRL3D | VN_DSBCAPS_CTRLVOLUME);
    VnHost3DBuffer p;
    ASSERT_EQ(b->GetAllParameters(&p), VN_DS_OK);
    p.flMinDistance = 2.0f;
    p.flMaxDistance = 8.0f;
    p.vPosition = {0.0f, 0.0f, 4.0f}; // straight ahead at twice the minimum distance: half
    ASSERT_EQ(b->SetAllParameters(p, VN_DS3D_DEFERRED), VN_DS_OK);
    ASSERT_EQ(b->Play(VN_DSBPLAY_LOOPING), VN_DS_OK);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(0, 0), 16000); // deferred: still at the origin, inside the minimum distance
    ASSERT_EQ(m.m_device->CommitDeferredSettings(), VN_DS_OK);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(1, 0), 8000);
    EXPECT_EQ(m.Out(1, 1), 8000);

    // Past the maximum distance the level holds at min / max = 1/4.
    p.vPosition = {0.0f, 0.0f, 100.0f};
    b->SetAllParameters(p, VN_DS3D_IMMEDIATE);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(2, 0), 4000);

    // To the right at the minimum distance: the left ear hears 30 %.
    p.vPosition = {2.0f, 0.0f, 0.0f};
    b->SetAllParameters(p, VN_DS3D_IMMEDIATE);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(3, 0), 4800);
    EXPECT_EQ(m.Out(3, 1), 16000);

    // The listener turned round (facing -z): the same sound is now on the left.
    VnHost3DListener listener;
    listener.vOrientFront = {0.0f, 0.0f, -1.0f};
    m.m_device->SetListener(listener, VN_DS3D_IMMEDIATE);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(4, 0), 16000);
    EXPECT_EQ(m.Out(4, 1), 4800);
}

TEST(SoundDevice, ManyBuffersAddAndClip)
{
    Mixer m;
    auto a = m.Make(std::vector<int16_t>(4, 20000), 0);
    auto b = m.Make(std::vector<int16_t>(4, 20000), 0);
    auto c = m.Make(std::vector<int16_t>(4, -5000), 0);
    a->Play(0);
    c->Play(0);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(0, 0), 15000);
    b->Play(0);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(1, 0), 29204); // 35000 held at the ceiling, -1 dBFS
    EXPECT_EQ(m.m_device->GetBufferCount(), 3u);
    b.reset();
    EXPECT_EQ(m.m_device->GetBufferCount(), 2u);
    // Buffers that outlive their device refuse every call and can still be deleted.
    m.m_device.reset();
    uint32_t uiStatus = 0;
    EXPECT_EQ(a->GetStatus(&uiStatus), VN_DSERR_UNINITIALIZED);
    EXPECT_EQ(a->Play(0), VN_DSERR_UNINITIALIZED);
    a.reset();
}

TEST(SoundDevice, TheLimiterHoldsLoudSumsUnderTheCeilingAndLetsGoAfterwards)
{
    Mixer m;
    auto a = m.Make(std::vector<int16_t>(4, 20000), 0);
    auto b = m.Make(std::vector<int16_t>(4, 20000), 0);
    auto c = m.Make(std::vector<int16_t>(4, -30000), 0);
    a->Play(VN_DSBPLAY_LOOPING);
    b->Play(VN_DSBPLAY_LOOPING);
    // 40000 on both channels: held at 29204, for as long as the sum lasts.
    m.m_device->Advance(4800);
    for (size_t i : {size_t{0}, size_t{1}, size_t{4799}}) {
        EXPECT_EQ(m.Out(i, 0), 29204) << i;
        EXPECT_EQ(m.Out(i, 1), 29204) << i;
    }
    // A sum far below the ceiling: -10000 comes out at the gain that 40000 left
    // (29204 / 40000 = 0.7301, -7301), and half a second (five time constants) later
    // all but 0.2699 x e^-5 = 0.0018 of the way back: -9982.
    c->Play(VN_DSBPLAY_LOOPING);
    b->Stop();
    m.m_device->Advance(24000);
    EXPECT_NEAR(m.Out(4800, 0), -7301, 2);
    EXPECT_NEAR(m.Out(4800 + 23999, 0), -9982, 2);
    // A negative peak is held as a positive one is: 20000 - 30000 - 30000 = -40000 gives -29204.
    auto d = m.Make(std::vector<int16_t>(4, -30000), 0);
    d->Play(VN_DSBPLAY_LOOPING);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(28800, 0), -29204);
}

TEST(SoundDevice, SdlOutputOpensHeadless)
{
    setenv("VN_HEADLESS", "1", 1);
    int32_t iResult = -1;
    auto device = VnHostSoundDevice::Create(VnHostSoundOutput::SDL, &iResult);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(iResult, VN_DS_OK);
    EXPECT_GT(device->GetOutputRate(), 0u);
    VnHostSoundBufferDesc desc;
    desc.dwBufferBytes = 64;
    desc.format = Mono16();
    VnHostSoundBuffer* p = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &p), VN_DS_OK);
    delete p;
}

// 8-bit samples are unsigned around 128 and stereo frames carry left then
// right; each output channel takes its own. By hand: (byte - 128) / 128 x 32768,
// and a 16-bit sample passes as it is.
TEST(SoundDevice, EightBitAndStereoFramesReadTheirOwnChannels)
{
    struct Case
    {
        const char* pcName;
        VnHostWaveFormat format;
        std::vector<uint8_t> bytes;
        int16_t aiLeft[2], aiRight[2]; // output frames 0 and 1
    };
    const Case cases[] = {
        {"8-bit mono", Pcm(1, 8), {192, 64, 160, 128}, {16384, -16384}, {16384, -16384}},
        {"8-bit stereo", Pcm(2, 8), {192, 160, 64, 128}, {16384, -16384}, {8192, 0}},
        // 10000, -4000 and 2000, 3000 as little-endian 16-bit pairs.
        {"16-bit stereo", Pcm(2, 16), {0x10, 0x27, 0x60, 0xF0, 0xD0, 0x07, 0xB8, 0x0B}, {10000, 2000}, {-4000, 3000}},
    };
    for (const Case& c : cases) {
        Mixer m;
        auto b = m.MakeBytes(c.bytes, 0, c.format);
        ASSERT_NE(b, nullptr) << c.pcName;
        ASSERT_EQ(b->Play(0), VN_DS_OK);
        m.m_device->Advance(2);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(m.Out(i, 0), c.aiLeft[i]) << c.pcName << " frame " << i;
            EXPECT_EQ(m.Out(i, 1), c.aiRight[i]) << c.pcName << " frame " << i;
        }
    }

    // A new 8-bit buffer holds silence (128), not full scale down: the half
    // never written plays as 0.
    Mixer m;
    VnHostSoundBufferDesc desc;
    desc.dwBufferBytes = 8;
    desc.format = Pcm(1, 8);
    VnHostSoundBuffer* p = nullptr;
    ASSERT_EQ(m.m_device->CreateSoundBuffer(desc, &p), VN_DS_OK);
    std::unique_ptr<VnHostSoundBuffer> b(p);
    void* pData = nullptr;
    uint32_t uiBytes = 0;
    ASSERT_EQ(b->Lock(0, 4, &pData, &uiBytes), VN_DS_OK);
    std::memset(pData, 160, 4);
    ASSERT_EQ(b->Unlock(pData, 4), VN_DS_OK);
    ASSERT_EQ(b->Play(0), VN_DS_OK);
    m.m_device->Advance(8);
    const int16_t aiWant[8] = {8192, 8192, 8192, 8192, 0, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(m.Out(i, 0), aiWant[i]) << "frame " << i;
}

// Each limit a format, a setting or a device takes, on both sides.
TEST(SoundDevice, FormatsSettingsAndOutputRatesAtTheirLimits)
{
    Mixer m;
    struct FormatCase
    {
        VnHostWaveFormat format;
        uint32_t uiFlags;
        int32_t iWant;
    };
    const FormatCase formats[] = {
        {Pcm(1, 16, 100), 0, VN_DS_OK},            // the lowest rate
        {Pcm(1, 16, 200000), 0, VN_DS_OK},         // the highest rate
        {Pcm(2, 8), 0, VN_DS_OK},                  // two channels
        {Pcm(3, 16), 0, VN_DSERR_BADFORMAT},       // three channels: the mixer takes mono and stereo
        {Pcm(1, 16), VN_DSBCAPS_CTRL3D, VN_DS_OK}, // positional and mono
        {Pcm(1, 16), VN_DSBCAPS_CTRL3D | VN_DSBCAPS_CTRLPAN,
         VN_DSERR_INVALIDPARAM}, // position and pan exclude each other
    };
    for (const FormatCase& c : formats) {
        VnHostSoundBufferDesc desc;
        desc.dwFlags = c.uiFlags;
        desc.dwBufferBytes = 24;
        desc.format = c.format;
        VnHostSoundBuffer* p = nullptr;
        EXPECT_EQ(m.m_device->CreateSoundBuffer(desc, &p), c.iWant)
            << c.format.nChannels << " channels at " << c.format.nSamplesPerSec << ", flags " << c.uiFlags;
        delete p;
    }

    auto b = m.Make(std::vector<int16_t>(8, 0), ALL_2D);
    struct Frequency
    {
        uint32_t uiHz;
        int32_t iWant;
    };
    const Frequency frequencies[] = {{0, VN_DS_OK}, // the buffer's own rate
                                     {99, VN_DSERR_INVALIDPARAM},
                                     {100, VN_DS_OK},
                                     {200000, VN_DS_OK},
                                     {200001, VN_DSERR_INVALIDPARAM}};
    for (const Frequency& f : frequencies) EXPECT_EQ(b->SetFrequency(f.uiHz), f.iWant) << f.uiHz;
    uint32_t uiHz = 0;
    ASSERT_EQ(b->GetFrequency(&uiHz), VN_DS_OK);
    EXPECT_EQ(uiHz, 200000u); // the last accepted

    // A minimum distance of 0 would divide 0 by 0 for a sound at the listener.
    auto positional = m.Make(std::vector<int16_t>(8, 0), VN_DSBCAPS_CTRL3D);
    VnHost3DBuffer params;
    params.flMinDistance = 0.0f;
    EXPECT_EQ(positional->SetAllParameters(params, VN_DS3D_IMMEDIATE), VN_DSERR_INVALIDPARAM);
    params.flMinDistance = 1.0f;
    params.flMaxDistance = 0.0f;
    EXPECT_EQ(positional->SetAllParameters(params, VN_DS3D_IMMEDIATE), VN_DSERR_INVALIDPARAM);

    struct Output
    {
        uint32_t uiRate;
        bool bMade;
    };
    const Output outputs[] = {{7999, false}, {8000, true}, {192000, true}, {192001, false}};
    for (const Output& o : outputs) {
        int32_t iResult = 1;
        auto device = VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL, &iResult, o.uiRate);
        EXPECT_EQ(device != nullptr, o.bMade) << o.uiRate;
        EXPECT_EQ(iResult, o.bMade ? VN_DS_OK : VN_DSERR_INVALIDPARAM) << o.uiRate;
        if (device) {
            EXPECT_EQ(device->GetOutputRate(), o.uiRate);
        }
    }
}

// A play position set to the buffer's very end starts it again from its first
// frame (never past its last), and the write cursor of a playing buffer runs
// ten milliseconds ahead, round the end of the ring.
TEST(SoundDevice, APositionAtTheEndStartsOverAndTheWriteCursorWraps)
{
    Mixer m;
    auto b = m.Make({1000, 2000, 3000, 4000}, ALL_2D);
    ASSERT_EQ(b->SetCurrentPosition(8), VN_DS_OK); // the end of 4 frames of 2 bytes
    uint32_t uiPlay = 99, uiWrite = 99;
    ASSERT_EQ(b->GetCurrentPosition(&uiPlay, &uiWrite), VN_DS_OK);
    EXPECT_EQ(uiPlay, 0u);
    EXPECT_EQ(uiWrite, 0u); // stopped: the write cursor is the play cursor
    ASSERT_EQ(b->Play(0), VN_DS_OK);
    m.m_device->Advance(4);
    const int16_t aiWant[4] = {1000, 2000, 3000, 4000};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(m.Out(i, 0), aiWant[i]) << "frame " << i;

    // 500 frames (1000 bytes) at 48000 Hz: 96000 bytes a second, 960 bytes ahead.
    auto ring = m.Make(std::vector<int16_t>(500, 0), ALL_2D);
    ASSERT_EQ(ring->Play(VN_DSBPLAY_LOOPING), VN_DS_OK);
    m.m_device->Advance(10);
    ASSERT_EQ(ring->GetCurrentPosition(&uiPlay, &uiWrite), VN_DS_OK);
    EXPECT_EQ(uiPlay, 20u);
    EXPECT_EQ(uiWrite, 980u);
    m.m_device->Advance(20);
    ASSERT_EQ(ring->GetCurrentPosition(&uiPlay, &uiWrite), VN_DS_OK);
    EXPECT_EQ(uiPlay, 60u);
    EXPECT_EQ(uiWrite, 20u); // 1020 round a ring of 1000
}

// A head-relative sound is placed from the listener's head: neither the
// listener's place nor its turn moves it.
TEST(SoundDevice, AHeadRelativeSoundIgnoresTheListenersPlaceAndTurn)
{
    Mixer m;
    auto b = m.Make(std::vector<int16_t>(64, 16000), VN_DSBCAPS_CTRL3D);
    VnHost3DListener listener;
    listener.vPosition = {10.0f, 0.0f, 0.0f};
    listener.vOrientFront = {0.0f, 0.0f, -1.0f}; // turned round: its right is -x
    ASSERT_EQ(m.m_device->SetListener(listener, VN_DS3D_IMMEDIATE), VN_DS_OK);
    VnHost3DBuffer p;
    p.flMinDistance = 2.0f;
    p.flMaxDistance = 8.0f;
    p.dwMode = VN_DS3DMODE_HEADRELATIVE;
    p.vPosition = {0.0f, 0.0f, 4.0f}; // ahead at twice the minimum distance: half on both ears
    ASSERT_EQ(b->SetAllParameters(p, VN_DS3D_IMMEDIATE), VN_DS_OK);
    ASSERT_EQ(b->Play(VN_DSBPLAY_LOOPING), VN_DS_OK);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(0, 0), 8000);
    EXPECT_EQ(m.Out(0, 1), 8000);
    // At the minimum distance to the head's right (+x): the left ear hears 30 %.
    p.vPosition = {2.0f, 0.0f, 0.0f};
    ASSERT_EQ(b->SetAllParameters(p, VN_DS3D_IMMEDIATE), VN_DS_OK);
    m.m_device->Advance(1);
    EXPECT_EQ(m.Out(1, 0), 4800);
    EXPECT_EQ(m.Out(1, 1), 16000);
}
