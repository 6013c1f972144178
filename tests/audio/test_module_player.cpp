// The tracker module player on modules typed by hand: effects, sample ends,
// song wrap, and the refusal of modules that do not fit its tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/VnAudioStreamReader.h"
#include "audio/VnModulePlayer.h"
#include "audio/VnSoundVoice.h"
#include "tests/audio/test_audio_fixture.h"
#include "tools/VnModuleWriter.h"

using namespace vnaudiotest;

namespace
{
// A module of 31-sample layout: header fields at their offsets, patterns, sample data.
struct ModuleBytes
{
    std::vector<uint8_t> m_header = std::vector<uint8_t>(1084, 0);
    std::vector<uint8_t> m_patterns;
    std::vector<uint8_t> m_samples;

    explicit ModuleBytes(int iPatterns = 1)
    {
        std::memcpy(m_header.data(), "test module", 11);
        m_header[950] = 1; // song length
        std::memcpy(&m_header[1080], "M.K.", 4);
        m_patterns.assign(static_cast<size_t>(iPatterns) * 1024, 0);
    }
    // Sample s (0-based): lengths in words, big-endian; its data appended in order.
    void Sample(int s, const std::vector<int8_t>& data, uint8_t uiVolume, uint16_t uiRepeatStartWords,
                uint16_t uiRepeatWords)
    {
        uint8_t* p = &m_header[20 + s * 30];
        const uint16_t uiWords = static_cast<uint16_t>(data.size() / 2);
        p[22] = static_cast<uint8_t>(uiWords >> 8);
        p[23] = static_cast<uint8_t>(uiWords);
        p[25] = uiVolume;
        p[26] = static_cast<uint8_t>(uiRepeatStartWords >> 8);
        p[27] = static_cast<uint8_t>(uiRepeatStartWords);
        p[28] = static_cast<uint8_t>(uiRepeatWords >> 8);
        p[29] = static_cast<uint8_t>(uiRepeatWords);
        for (int8_t b : data) m_samples.push_back(static_cast<uint8_t>(b));
    }
    void Cell(int iPattern, int iRow, int iChannel, uint8_t uiSample, uint16_t uiPeriod, uint8_t uiEffect,
              uint8_t uiParameter)
    {
        uint8_t* p = &m_patterns[static_cast<size_t>(iPattern) * 1024 + (iRow * 4 + iChannel) * 4];
        p[0] = static_cast<uint8_t>((uiSample & 0xF0) | ((uiPeriod >> 8) & 0x0F));
        p[1] = static_cast<uint8_t>(uiPeriod);
        p[2] = static_cast<uint8_t>(((uiSample & 0x0F) << 4) | (uiEffect & 0x0F));
        p[3] = uiParameter;
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> v = m_header;
        v.insert(v.end(), m_patterns.begin(), m_patterns.end());
        v.insert(v.end(), m_samples.begin(), m_samples.end());
        return v;
    }
};

struct Player
{
    VnModulePlayer m_player;
    bool Load(const ModuleBytes& m)
    {
        const std::vector<uint8_t> bytes = m.Bytes();
        if (!m_player.LoadModuleBytes(bytes.data(), bytes.size(), "test.mod")) return false;
        m_player.InitPlayer(0);
        return true;
    }
    std::vector<int16_t> Render(uint32_t uiFrames)
    {
        std::vector<int16_t> out(uiFrames * 2);
        m_player.Render(out.data(), uiFrames);
        return out;
    }
};
} // namespace

TEST(ModulePlayer, RowEffectsSetSpeedVolumeAndOffset)
{
    struct Case
    {
        uint8_t m_uiEffect, m_uiParameter;
        uint8_t m_uiSpeed; // after the first row
        int32_t m_iVolume; // of channel 0 after the first row
        uint8_t m_uiSampleVolume = 40;
    };
    const Case cases[] = {
        {15, 125, 6, 40}, // 750 / 125
        {15, 3, 3, 40},
        {15, 28, 26, 40}, // 750 / 28, whole
        {12, 80, 6, 64},  // a volume above 64 is cut
        {12, 0, 6, 0},
        {14, 0xA5, 6, 45},
        {14, 0xBF, 6, 25},
        // A sample's own volume above 64 is cut too: a fine slide down starts from 64.
        {0, 0, 6, 64, 80},
        {14, 0xB5, 6, 59, 80},
    };
    for (const Case& c : cases) {
        ModuleBytes m;
        m.Sample(0, std::vector<int8_t>(64, 10), c.m_uiSampleVolume, 0, 0);
        m.Cell(0, 0, 0, 1, 428, c.m_uiEffect, c.m_uiParameter);
        Player p;
        ASSERT_TRUE(p.Load(m));
        p.Render(1);
        EXPECT_EQ(p.m_player.GetSpeed(), c.m_uiSpeed) << int(c.m_uiEffect) << " " << int(c.m_uiParameter);
        EXPECT_EQ(p.m_player.GetChannel(0).m_iVolume, c.m_iVolume) << int(c.m_uiEffect) << " " << int(c.m_uiParameter);
    }
    // Effect 9 with 0x10 starts the sample at 4096; one frame of period 428 moves
    // on by 1 / (428 x 2.79e-7) / 44100 = 0.18990.
    ModuleBytes m;
    m.Sample(0, std::vector<int8_t>(8192, 10), 64, 0, 0);
    m.Cell(0, 0, 0, 1, 428, 9, 0x10);
    Player p;
    ASSERT_TRUE(p.Load(m));
    p.Render(1);
    EXPECT_NEAR(p.m_player.GetChannel(0).m_fPosition, 4096.1899f, 0.001f);
}

TEST(ModulePlayer, ShortRepeatPlaysOnceAndLongRepeatLoops)
{
    // Period 81: about one sample a frame. Data 64 is 192 unsigned: 64 x (192 - 128) x 2 = 8192.
    ModuleBytes m;
    m.Sample(0, {64, 64, 64, 64}, 64, 0, 1); // repeat of one word: once
    m.Sample(1, {32, 32, 32, 32}, 64, 0, 2); // repeat of the whole sample: loops
    m.Cell(0, 0, 0, 1, 81, 0, 0);            // channel 0: left
    m.Cell(0, 0, 1, 2, 81, 0, 0);            // channel 1: right
    Player p;
    ASSERT_TRUE(p.Load(m));
    const std::vector<int16_t> out = p.Render(20);
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], 4096); // 64 x 32 x 2
    EXPECT_EQ(out[2 * 10], 0);
    EXPECT_EQ(out[2 * 10 + 1], 4096);
    EXPECT_FALSE(p.m_player.GetChannel(0).m_bActive);
    EXPECT_TRUE(p.m_player.GetChannel(1).m_bActive);
}

TEST(ModulePlayer, LoopingChannelStaysInsideTheLoopOfASampleChangedUnderWay)
{
    // Channel 0 loops bytes 2..7 of sample 1 (about one byte a frame at period 81).
    // Row 1 names sample 2 without a note: its loop is bytes 0..63, so the next wrap
    // takes the position from 8 to 8 - 64 + 0 = -56, below the loop. It must come
    // back inside it and keep playing sample 2: 64 x 32 x 2 = 4096 a frame.
    ModuleBytes m;
    m.Sample(0, std::vector<int8_t>(8, 10), 64, 1, 3);
    m.Sample(1, std::vector<int8_t>(64, 32), 64, 0, 32);
    m.Cell(0, 0, 0, 1, 81, 0, 0);
    m.Cell(0, 1, 0, 2, 0, 0, 0);
    Player p;
    ASSERT_TRUE(p.Load(m));
    p.Render(6 * VnModulePlayer::TICK_FRAMES); // row 0 whole; row 1 is read by the next frame
    for (int i = 0; i < 200; ++i) {
        const std::vector<int16_t> out = p.Render(1);
        const VnModulePlayer::Channel& c = p.m_player.GetChannel(0);
        ASSERT_TRUE(c.m_bLooping);
        ASSERT_GE(c.m_fPosition, 0.0f) << "frame " << i;
        ASSERT_LT(c.m_fPosition, 64.0f + c.m_fStep) << "frame " << i;
        ASSERT_EQ(out[0], 4096) << "frame " << i;
    }
}

TEST(ModulePlayer, ARepeatThatRunsPastTheSampleIsCutAtItsEnd)
{
    // Bytes 0-3 hold 10, bytes 4-7 hold 20. The repeat starts at word 2 (byte 4) and
    // claims 4 words (8 bytes), which would end at byte 12: it is cut to bytes 4..7.
    // At period 81 the channel moves about one byte a frame, so it wraps within
    // ten frames; from then on it plays only the 20s: 64 x 20 x 2 = 2560 a frame.
    ModuleBytes m;
    m.Sample(0, {10, 10, 10, 10, 20, 20, 20, 20}, 64, 2, 4);
    m.Cell(0, 0, 0, 1, 81, 0, 0);
    Player p;
    ASSERT_TRUE(p.Load(m));
    p.Render(10);
    const VnModulePlayer::Channel& c = p.m_player.GetChannel(0);
    ASSERT_TRUE(c.m_bLooping);
    EXPECT_EQ(c.m_fRepeatStart, 4.0f);
    EXPECT_EQ(c.m_fRepeatLength, 4.0f);
    EXPECT_EQ(c.m_fLoopEnd, 8.0f);
    for (int i = 0; i < 100; ++i) {
        const std::vector<int16_t> out = p.Render(1);
        ASSERT_EQ(out[0], 2560) << "frame " << i;
        ASSERT_GE(c.m_fPosition, 4.0f) << "frame " << i;
        ASSERT_LT(c.m_fPosition, 8.0f + c.m_fStep) << "frame " << i;
    }
}

TEST(ModulePlayer, SongOfOnePatternRepeatsIt)
{
    ModuleBytes m;
    m.Sample(0, std::vector<int8_t>(64, 10), 64, 0, 32);
    Player p;
    ASSERT_TRUE(p.Load(m));
    // 64 rows at speed 6, then the first tick of the next row.
    p.Render(64 * 6 * VnModulePlayer::TICK_FRAMES + 1);
    EXPECT_EQ(p.m_player.GetPosition(), 0);
    EXPECT_EQ(p.m_player.GetRow(), 0);
}

TEST(ModulePlayer, RefusesModulesThatDoNotFit)
{
    VnTestLogCapture log;
    struct Case
    {
        const char* m_pcWhat;
        std::vector<uint8_t> m_bytes;
        const char* m_pcMessage;
    };
    ModuleBytes noSong;
    noSong.m_header[950] = 0;
    ModuleBytes longSong;
    longSong.m_header[950] = 129;
    ModuleBytes missingPattern;
    missingPattern.m_header[952] = 1;
    ModuleBytes tooMany(129);
    ModuleBytes samplesPastEnd;
    samplesPastEnd.m_header[20 + 22] = 0x7F; // 65534 bytes of sample the file does not hold
    samplesPastEnd.m_header[20 + 23] = 0xFF;
    const Case cases[] = {
        {"song length 0", noSong.Bytes(), "song length 0"},
        {"song length 129", longSong.Bytes(), "song length 129"},
        {"missing pattern", missingPattern.Bytes(), "names pattern 1 of 1"},
        {"129 patterns", tooMany.Bytes(), "more than 128"},
        {"samples past the end", samplesPastEnd.Bytes(), "past the end"},
        {"header only", std::vector<uint8_t>(1000, 0), "shorter than a module header"},
    };
    for (const Case& c : cases) {
        log.Clear();
        VnModulePlayer player;
        EXPECT_EQ(player.LoadModuleBytes(c.m_bytes.data(), c.m_bytes.size(), "bad.mod"), 0) << c.m_pcWhat;
        EXPECT_TRUE(log.Contains("bad.mod")) << c.m_pcWhat;
        EXPECT_TRUE(log.Contains(c.m_pcMessage)) << c.m_pcWhat << ": " << log.GetText();
    }
    // 128 patterns, the most there can be, load; so does a song of 128 positions.
    ModuleBytes most(128);
    most.m_header[950] = 128;
    VnModulePlayer player;
    const std::vector<uint8_t> bytes = most.Bytes();
    EXPECT_EQ(player.LoadModuleBytes(bytes.data(), bytes.size(), "most.mod"), 1);
    EXPECT_EQ(player.GetPatternCount(), 128u);
}

TEST_F(AudioFiles, ModuleReaderStreamsExactlyTheBytesAsked)
{
    ModuleBytes m;
    m.Sample(0, std::vector<int8_t>(64, 10), 64, 0, 32);
    m.Cell(0, 0, 0, 1, 428, 0, 0);
    Write("tune.mod", m.Bytes());
    std::unique_ptr<AudioStreamReader> reader(VnOpenSoundReader("tune.wav", &m_files));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsEndless());
    EXPECT_EQ(reader->GetSize(), 0u);
    const VnHostWaveFormat* f = reader->GetFormat();
    EXPECT_EQ(f->nSamplesPerSec, 44100u);
    EXPECT_EQ(f->nChannels, 2);
    EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
    // A guard after the asked bytes stays untouched.
    std::vector<int16_t> out(12, 0x5A5A);
    EXPECT_EQ(reader->Read(out.data(), 16), 16u);
    EXPECT_EQ(out[8], 0x5A5A);
    std::fill(out.begin(), out.end(), 0x5A5A);
    EXPECT_EQ(reader->Read(out.data(), 6), 4u); // whole frames
    EXPECT_EQ(out[2], 0x5A5A);
}

TEST_F(AudioFiles, TinyModuleRendersTheSameOnTheTestDevice)
{
    // Two channels of looped single-cycle waves with a slide, a volume change
    // and a speed change; its render through a streamed voice is pinned by a
    // hash of the device's output.
    const std::string xml = "<VnModule><Name>tiny</Name><Order>0 0</Order>"
                            "<Sample><Number>1</Number><Wave>square</Wave><Words>32</Words><Volume>64</Volume>"
                            "<RepeatWords>32</RepeatWords><Amplitude>64</Amplitude></Sample>"
                            "<Sample><Number>2</Number><Wave>saw</Wave><Words>50</Words><Volume>32</Volume>"
                            "<RepeatWords>50</RepeatWords><Amplitude>100</Amplitude></Sample>"
                            "<Pattern><Number>0</Number>"
                            "<Row>0: 1 428 F 04 | 2 214 0 00 | - | -</Row>"
                            "<Row>4: - | - | 1 320 C 20 | -</Row>"
                            "<Row>8: 1 214 1 02 | - | - | 2 856 A 0F</Row>"
                            "</Pattern></VnModule>";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(VnModuleWriter::WriteFromDescription(xml.data(), xml.size(), bytes, error)) << error;
    Write("tiny.mod", bytes);
    VnSetAudioFileManager(&m_files);
    auto device = VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL, nullptr, 44100);
    VnSoundVoiceDefinition def;
    def.m_fileName = "tiny.mod";
    VnSoundVoiceSource source;
    source.m_pDefinition = &def;
    {
        SoundVoice2D voice(&source, device.get(), VnSoundBufferSettings());
        ASSERT_EQ(voice.Load(), 1);
        EXPECT_TRUE(voice.GetBuffer()->IsStreamed()); // a module is always streamed
        ASSERT_EQ(voice.Play(), 1);
        for (int i = 0; i < 150; ++i) {
            device->Advance(441);
            voice.Update();
        }
    }
    VnSetAudioFileManager(nullptr);
    const std::vector<int16_t>& out = device->GetCaptured();
    ASSERT_EQ(out.size(), 2u * 66150);
    // First frame by hand: square +64 is 192 unsigned; 64 x (192 - 128) x 2 = 8192
    // on the left (channel 0); the saw starts at -100: 32 x (28 - 128) x 2 = -6400 on the right.
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], -6400);
    uint64_t uiHash = 14695981039346656037ull;
    for (int16_t s : out) {
        uiHash ^= static_cast<uint16_t>(s);
        uiHash *= 1099511628211ull;
    }
    EXPECT_EQ(uiHash, 8619702707667289319ull);
}
