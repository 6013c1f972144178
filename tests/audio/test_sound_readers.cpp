// The sound readers: WAVE chunk walks typed by hand, Ogg Vorbis files made by
// the sound writer, and the probe's order of kinds.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "audio/VnAudioStreamReader.h"
#include "tests/audio/test_audio_fixture.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
struct Chunk
{
    const char* m_pcTag;
    std::vector<uint8_t> m_body;
    int64_t m_iDeclared = -1; // the size written in the header; -1: the body's
};

std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks)
{
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    Le32(v, 0); // the RIFF size is not read
    Tag(v, "WAVE");
    for (const Chunk& c : chunks) {
        Tag(v, c.m_pcTag);
        Le32(v, c.m_iDeclared >= 0 ? static_cast<uint32_t>(c.m_iDeclared) : static_cast<uint32_t>(c.m_body.size()));
        v.insert(v.end(), c.m_body.begin(), c.m_body.end());
        if (c.m_body.size() & 1) v.push_back(0);
    }
    return v;
}

// A "fmt " body: tag, channels, rate, byte rate, block align, bits (16 bytes), then extra bytes.
std::vector<uint8_t> Fmt(uint16_t uiTag, uint16_t uiChannels, uint32_t uiRate, uint32_t uiAvg, uint16_t uiAlign,
                         uint16_t uiBits, size_t uiExtra = 0)
{
    std::vector<uint8_t> v;
    Le16(v, uiTag);
    Le16(v, uiChannels);
    Le32(v, uiRate);
    Le32(v, uiAvg);
    Le16(v, uiAlign);
    Le16(v, uiBits);
    for (size_t i = 0; i < uiExtra; ++i) v.push_back(static_cast<uint8_t>(0xA0 + i));
    return v;
}

const std::vector<uint8_t> kMono16 = Fmt(1, 1, 22050, 44100, 2, 16);
const std::vector<uint8_t> kFourSamples = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0xFF, 0x7F};

class SoundReaders : public AudioFiles
{
protected:
    std::unique_ptr<AudioStreamReader> Open(const char* pcName)
    {
        return std::unique_ptr<AudioStreamReader>(VnOpenSoundReader(pcName, &m_files));
    }
    // A stereo tone of 440 Hz at half the full scale, that many seconds long, written as an Ogg file of that name:
    // its bytes; none, and a failure, when the writer refused it.
    std::vector<uint8_t> WriteStereoTone(const char* pcName, float fSeconds)
    {
        VnSoundPcm pcm;
        pcm.m_uiChannels = 2;
        VnSoundWriter::AddTone(pcm, {fSeconds, 440.0f, -1.0f, 0.5f, 0, 0.0f, 0.0f, 0.0f});
        std::vector<uint8_t> ogg;
        std::string error;
        const bool bWritten = VnSoundWriter::WriteOgg(pcm, 0.4f, ogg, error);
        EXPECT_TRUE(bWritten) << error;
        if (!bWritten) return {};
        Write(pcName, ogg);
        return ogg;
    }
};
} // namespace

TEST_F(SoundReaders, WaveChunkWalkOpensWhatPlays)
{
    struct Case
    {
        const char* m_pcWhat;
        std::vector<Chunk> m_chunks;
        uint32_t m_uiSize;
    };
    const Case cases[] = {
        {"plain", {{"fmt ", kMono16}, {"data", kFourSamples}}, 8},
        // An odd chunk before the format is followed by its pad byte.
        {"odd chunk", {{"LIST", {1, 2, 3}}, {"fmt ", kMono16}, {"data", kFourSamples}}, 8},
        // 24 bytes of format: the first 20 are kept, the walk goes on after all 24.
        {"long format", {{"fmt ", Fmt(1, 1, 22050, 44100, 2, 16, 8)}, {"data", kFourSamples}}, 8},
        {"bext first", {{"bext", std::vector<uint8_t>(700, 0)}, {"fmt ", kMono16}, {"data", kFourSamples}}, 8},
        {"no data", {{"fmt ", kMono16}}, 0},
        // Whole frames only: a stray byte at the end is not a sample.
        {"part frame", {{"fmt ", kMono16}, {"data", {1, 0, 2, 0, 3}}}, 4},
        {"data to the last byte", {{"fmt ", Fmt(1, 2, 8000, 16000, 2, 8)}, {"data", {128, 128}}}, 2},
    };
    for (const Case& c : cases) {
        Write("s.wav", Riff(c.m_chunks));
        auto reader = Open("s.wav");
        ASSERT_NE(reader, nullptr) << c.m_pcWhat;
        EXPECT_EQ(reader->GetSize(), c.m_uiSize) << c.m_pcWhat;
    }
    // The plain file, read through: its format, its bytes, then nothing.
    m_log.Clear();
    Write("s.wav", Riff({{"fmt ", kMono16}, {"LIST", {9}}, {"data", kFourSamples}}));
    auto reader = Open("s.wav");
    ASSERT_NE(reader, nullptr);
    const VnHostWaveFormat* f = reader->GetFormat();
    EXPECT_EQ(f->wFormatTag, 1);
    EXPECT_EQ(f->nChannels, 1);
    EXPECT_EQ(f->nSamplesPerSec, 22050u);
    EXPECT_EQ(f->nAvgBytesPerSec, 44100u);
    EXPECT_EQ(f->nBlockAlign, 2);
    EXPECT_EQ(f->wBitsPerSample, 16);
    uint8_t buffer[16] = {};
    EXPECT_EQ(reader->Read(buffer, 6), 6u);
    EXPECT_EQ(reader->Read(buffer + 6, 16), 2u); // only what is left
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), kFourSamples);
    EXPECT_EQ(reader->Read(buffer, 16), 0u);
    ASSERT_EQ(reader->Rewind(), 1);
    EXPECT_EQ(reader->Read(buffer, 2), 2u);
    EXPECT_EQ(buffer[0], 0x10);
    EXPECT_TRUE(m_log.GetText().empty()) << m_log.GetText();
}

TEST_F(SoundReaders, CutWavesPlayTheSamplesPresentWithOneMessage)
{
    struct Case
    {
        const char* m_pcWhat;
        std::vector<uint8_t> m_bytes;
        std::vector<uint8_t> m_samples; // the whole frames the file holds
    };
    const std::vector<uint8_t> threeSamples(kFourSamples.begin(), kFourSamples.begin() + 6);
    std::vector<uint8_t> byteShort = Riff({{"fmt ", kMono16}, {"data", kFourSamples}});
    byteShort.pop_back(); // 7 of the 8 bytes: three whole samples
    std::vector<uint8_t> cutInside = Riff({{"fmt ", kMono16}, {"data", std::vector<uint8_t>(4000, 7)}});
    cutInside.resize(44 + 1001); // the header and 1001 bytes of the data
    const Case cases[] = {
        {"a byte short", byteShort, threeSamples},
        {"cut inside the data", cutInside, std::vector<uint8_t>(1000, 7)},
        {"data size past the end", Riff({{"fmt ", kMono16}, {"data", kFourSamples, 9}}), kFourSamples},
        {"data size of 4 GB", Riff({{"fmt ", kMono16}, {"data", kFourSamples, 0xFFFFFFFF}}), kFourSamples},
        {"no sample present", Riff({{"fmt ", kMono16}, {"data", {}, 64}}), {}},
    };
    for (const Case& c : cases) {
        m_log.Clear();
        Write("cut.wav", c.m_bytes);
        auto reader = Open("cut.wav");
        ASSERT_NE(reader, nullptr) << c.m_pcWhat << ": " << m_log.GetText();
        const uint32_t uiSize = static_cast<uint32_t>(c.m_samples.size());
        EXPECT_EQ(reader->GetSize(), uiSize) << c.m_pcWhat;
        std::vector<uint8_t> buffer(uiSize + 64, 0xEE);
        EXPECT_EQ(reader->Read(buffer.data(), static_cast<uint32_t>(buffer.size())), uiSize) << c.m_pcWhat;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + uiSize), c.m_samples) << c.m_pcWhat;
        EXPECT_EQ(buffer[uiSize], 0xEE) << c.m_pcWhat; // nothing past the samples present
        EXPECT_EQ(reader->Read(buffer.data(), 16), 0u) << c.m_pcWhat;
        // One message, naming the file.
        const std::string text = m_log.GetText();
        size_t uiCount = 0;
        for (size_t at = text.find("cut short"); at != std::string::npos; at = text.find("cut short", at + 1))
            ++uiCount;
        EXPECT_EQ(uiCount, 1u) << c.m_pcWhat << ": " << text;
        EXPECT_TRUE(m_log.Contains("cut.wav")) << c.m_pcWhat;
    }
}

TEST_F(SoundReaders, ShortFormatChunkKeepsTheRestOfTheBlock)
{
    // An 18-byte format whose cbSize is 0xA1A0, then a 16-byte one of another rate: the
    // second clears and reads 16 bytes only, so the rate changes and cbSize stays.
    Write("f.wav", Riff({{"fmt ", Fmt(1, 1, 8000, 16000, 2, 16, 2)}, {"fmt ", kMono16}, {"data", kFourSamples}}));
    auto reader = Open("f.wav");
    ASSERT_NE(reader, nullptr) << m_log.GetText();
    const VnHostWaveFormat* f = reader->GetFormat();
    EXPECT_EQ(f->nSamplesPerSec, 22050u);
    EXPECT_EQ(f->nAvgBytesPerSec, 44100u);
    EXPECT_EQ(f->cbSize, 0xA1A0);
}

TEST_F(SoundReaders, DamagedWavesAreRefusedNamingTheFile)
{
    struct Case
    {
        const char* m_pcWhat;
        std::vector<uint8_t> m_bytes;
        const char* m_pcMessage;
    };
    std::vector<uint8_t> notWave = Riff({{"fmt ", kMono16}});
    std::copy_n("AVI ", 4, notWave.begin() + 8);
    std::vector<uint8_t> cutHeader = Riff({{"fmt ", kMono16}});
    cutHeader.insert(cutHeader.end(), {'d', 'a', 't'});
    const Case cases[] = {
        {"not RIFF WAVE", notWave, "not a RIFF WAVE file"},
        {"short", {'R', 'I', 'F', 'F'}, "shorter than a RIFF header"},
        {"cut chunk header", cutHeader, "cut short"},
        {"huge chunk", Riff({{"JUNK", {}, 0xFFFFFFF0}, {"fmt ", kMono16}}), "past the end"},
        {"data before format", Riff({{"data", kFourSamples}, {"fmt ", kMono16}}), "follows no format chunk"},
        {"bext after format", Riff({{"fmt ", kMono16}, {"bext", {0, 0}}, {"data", kFourSamples}}),
         "follows no format chunk"},
        {"zero block align", Riff({{"fmt ", Fmt(1, 1, 22050, 44100, 0, 16)}, {"data", kFourSamples}}), "block align"},
        {"byte rate", Riff({{"fmt ", Fmt(1, 1, 22050, 22050, 2, 16)}, {"data", kFourSamples}}), "byte rate"},
        {"not PCM", Riff({{"fmt ", Fmt(3, 1, 22050, 88200, 4, 32)}, {"data", kFourSamples}}), "not PCM"},
        {"short format", Riff({{"fmt ", {1, 0, 1, 0}}, {"data", kFourSamples}}), "too short"},
        {"three channels", Riff({{"fmt ", Fmt(1, 3, 22050, 132300, 6, 16)}, {"data", kFourSamples}}),
         "only mono and stereo"},
    };
    for (const Case& c : cases) {
        m_log.Clear();
        Write("bad.wav", c.m_bytes);
        EXPECT_EQ(Open("bad.wav"), nullptr) << c.m_pcWhat;
        EXPECT_TRUE(m_log.Contains("bad.wav")) << c.m_pcWhat << ": " << m_log.GetText();
        EXPECT_TRUE(m_log.Contains(c.m_pcMessage)) << c.m_pcWhat << ": " << m_log.GetText();
    }
}

TEST_F(SoundReaders, ProbeTriesOggThenWaveThenModuleUnderOneBaseName)
{
    VnSoundPcm pcm;
    VnSoundWriter::AddTone(pcm, {0.1f, 440.0f, -1.0f, 0.5f, 0, 0.0f, 0.0f, 0.0f});
    std::vector<uint8_t> ogg;
    std::string error;
    ASSERT_TRUE(VnSoundWriter::WriteOgg(pcm, 0.3f, ogg, error)) << error;
    Write("both.wav", VnSoundWriter::WriteWav(pcm));
    Write("both.ogg", ogg);
    Write("wave.wav", VnSoundWriter::WriteWav(pcm));
    auto reader = Open("both.wav");
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(dynamic_cast<OggStreamReader*>(reader.get()), nullptr);
    reader = Open("wave.ogg");
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(dynamic_cast<WavStreamReader*>(reader.get()), nullptr);
    EXPECT_EQ(Open("missing.wav"), nullptr);
    // A dot inside a folder's name is not an extension.
    EXPECT_STREQ(VnSoundBaseName("Data\\v1.2\\hum").GetCStr(), "Data\\v1.2\\hum");
    EXPECT_STREQ(VnSoundBaseName("Data/v1.2/hum.wav").GetCStr(), "Data/v1.2/hum");
    // A damaged Ogg file under the name is refused; the WAVE beside it is not tried.
    Write("damaged.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 30));
    Write("damaged.wav", VnSoundWriter::WriteWav(pcm));
    m_log.Clear();
    EXPECT_EQ(Open("damaged.wav"), nullptr);
    EXPECT_TRUE(m_log.Contains("damaged.ogg")) << m_log.GetText();
}

TEST_F(SoundReaders, OggDecodesTheWholeSoundAndRewinds)
{
    // One second of a stereo tone at 22050 Hz.
    const std::vector<uint8_t> ogg = WriteStereoTone("tone.ogg", 1.0f);
    ASSERT_FALSE(ogg.empty());
    auto reader = Open("tone.ogg");
    ASSERT_NE(reader, nullptr);
    const VnHostWaveFormat* f = reader->GetFormat();
    EXPECT_EQ(f->nChannels, 2);
    EXPECT_EQ(f->nSamplesPerSec, 22050u);
    EXPECT_EQ(f->nBlockAlign, 4);
    EXPECT_EQ(f->nAvgBytesPerSec, 88200u);
    EXPECT_EQ(f->wBitsPerSample, 16);
    EXPECT_EQ(reader->GetSize(), 88200u); // 22050 frames x 4 bytes
    std::vector<int16_t> decoded(44100 + 100);
    EXPECT_EQ(reader->Read(decoded.data(), 88200 + 200), 88200u);
    // The decoded tone's peak is close to the written 0.5 (16384).
    const int16_t iPeak = *std::max_element(decoded.begin(), decoded.begin() + 44100);
    EXPECT_GT(iPeak, 15000);
    EXPECT_LT(iPeak, 18000);
    EXPECT_EQ(reader->Read(decoded.data(), 100), 0u);
    ASSERT_EQ(reader->Rewind(), 1);
    std::vector<int16_t> again(1000);
    EXPECT_EQ(reader->Read(again.data(), 2000), 2000u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), decoded.begin()));

    // A stream cut in the middle ends early without a hang.
    Write("cut.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 2)));
    auto cut = Open("cut.ogg");
    if (cut) {
        uint32_t uiTotal = 0, n = 0;
        while ((n = cut->Read(decoded.data(), 8192)) > 0) uiTotal += n;
        EXPECT_LT(uiTotal, 88200u);
    }
}

TEST_F(SoundReaders, OggReadRoundsToWholeFramesAndEndsADamagedStreamOnce)
{
    // Ten seconds of a stereo tone: the audio spans several pages.
    const std::vector<uint8_t> ogg = WriteStereoTone("tone.ogg", 10.0f);
    ASSERT_FALSE(ogg.empty());
    auto whole = Open("tone.ogg");
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->GetSize(), 882000u); // 220500 frames x 4 bytes
    std::vector<uint8_t> reference(882000);
    ASSERT_EQ(whole->Read(reference.data(), 882000), 882000u);

    // Requests that are not whole frames of 4 bytes give the whole frames inside them, in order.
    auto reader = Open("tone.ogg");
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> got(8000, 0xEE);
    EXPECT_EQ(reader->Read(got.data(), 4001), 4000u);
    EXPECT_EQ(got[4000], 0xEE);
    EXPECT_EQ(reader->Read(got.data() + 4000, 3), 0u);
    EXPECT_EQ(reader->Read(got.data() + 4000, 3999), 3996u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 7996, reference.begin()));

    // A page in the middle damaged (its checksum fails): the first read gives the sound
    // before the hole, with one message; the stream then stays ended and cannot rewind.
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::equal(ogg.begin() + static_cast<long>(i), ogg.begin() + static_cast<long>(i) + 4, "OggS"))
            pages.push_back(i);
    ASSERT_GE(pages.size(), 5u);
    std::vector<uint8_t> damaged = ogg;
    const size_t uiPage = pages[pages.size() - 2];
    damaged[uiPage + 40] ^= 0xFF;
    Write("hole.ogg", damaged);
    m_log.Clear();
    reader = Open("hole.ogg");
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> decoded(882000);
    const uint32_t uiBefore = reader->Read(decoded.data(), 882000);
    EXPECT_GT(uiBefore, 0u);
    EXPECT_LT(uiBefore, 882000u);
    EXPECT_EQ(uiBefore % 4, 0u);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + uiBefore, reference.begin()));
    EXPECT_EQ(reader->Read(decoded.data(), 8192), 0u);
    EXPECT_EQ(reader->Rewind(), 0);
    EXPECT_EQ(reader->Read(decoded.data(), 8192), 0u);
    const std::string text = m_log.GetText();
    EXPECT_EQ(text.find("damaged"), text.rfind("damaged")) << text;
    EXPECT_NE(text.find("hole.ogg"), std::string::npos) << text;
}
