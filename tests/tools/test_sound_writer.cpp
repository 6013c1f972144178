// The sound and module writers: their bytes against files typed by hand, and
// descriptions they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/VnModuleWriter.h"
#include "tools/VnSoundWriter.h"

TEST(SoundWriter, WaveBytesAreTheCanonicalLayout)
{
    VnSoundPcm pcm;
    pcm.m_uiRate = 8000;
    pcm.m_aSamples = {1, -2, 0x1234};
    const std::vector<uint8_t> expected = {
        'R',  'I',  'F',  'F',  42,   0,    0,   0,   // 0: 36 + 6 bytes of data
        'W',  'A',  'V',  'E',  'f',  'm',  't', ' ', // 8
        16,   0,    0,    0,                          // 16: format chunk size
        1,    0,    1,    0,                          // 20: PCM, one channel
        0x40, 0x1F, 0,    0,                          // 24: 8000 Hz
        0x80, 0x3E, 0,    0,                          // 28: 16000 bytes a second
        2,    0,    16,   0,                          // 32: block align 2, 16 bits
        'd',  'a',  't',  'a',  6,    0,    0,   0,   // 36: data, 6 bytes
        1,    0,    0xFE, 0xFF, 0x34, 0x12,           // 44: the samples
    };
    EXPECT_EQ(VnSoundWriter::WriteWav(pcm), expected);

    // 8-bit: unsigned samples; an odd data chunk is padded to an even size.
    pcm.m_uiBits = 8;
    pcm.m_aSamples = {0, 0x7F00, -0x8000};
    const std::vector<uint8_t> bytes = VnSoundWriter::WriteWav(pcm);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[4], 40);    // 36 + 3 + the pad byte
    EXPECT_EQ(bytes[28], 0x40); // 8000 bytes a second
    EXPECT_EQ(bytes[32], 1);    // block align
    EXPECT_EQ(bytes[34], 8);    // bits
    EXPECT_EQ(bytes[40], 3);    // data size without the pad
    EXPECT_EQ(bytes[44], 128);
    EXPECT_EQ(bytes[45], 255);
    EXPECT_EQ(bytes[46], 0);
    EXPECT_EQ(bytes[47], 0);

    VnSoundPcm back;
    std::string error;
    ASSERT_TRUE(VnSoundWriter::ReadWav(VnSoundWriter::WriteWav(pcm), back, error)) << error;
    EXPECT_EQ(back.m_aSamples, (std::vector<int16_t>{0, 0x7F00, -0x8000}));
}

TEST(SoundWriter, DescriptionMakesItsParts)
{
    // A square wave of a quarter of the rate: +, +, -, - at half amplitude;
    // then silence; then a tone ramping in over its four frames.
    const std::string xml = "<VnSound><Rate>8000</Rate><Channels>1</Channels>"
                            "<Part><Kind>tone</Kind><Seconds>0.0005</Seconds><Frequency>2000</Frequency>"
                            "<Amplitude>0.5</Amplitude><Wave>square</Wave></Part>"
                            "<Part><Kind>silence</Kind><Seconds>0.00025</Seconds></Part>"
                            "<Part><Kind>tone</Kind><Seconds>0.0005</Seconds><Frequency>1</Frequency>"
                            "<Amplitude>1</Amplitude><Wave>square</Wave><Attack>0.0005</Attack></Part>"
                            "</VnSound>";
    VnSoundPcm pcm;
    std::string error;
    ASSERT_TRUE(VnSoundWriter::ReadDescription(xml.data(), xml.size(), ".", pcm, error)) << error;
    EXPECT_EQ(pcm.m_uiRate, 8000u);
    // 16383.5 rounds to even.
    const std::vector<int16_t> expected = {16384, 16384, -16384, -16384, 0, 0, 0, 8192, 16384, 24575};
    EXPECT_EQ(pcm.m_aSamples, expected);

    struct Bad
    {
        const char* m_pcXml;
        const char* m_pcError;
    };
    const Bad bad[] = {
        {"<VnSounds/>", "root is not <VnSound>"},
        {"<VnSound><Rate>99</Rate></VnSound>", "<Rate>"},
        {"<VnSound><Bits>12</Bits></VnSound>", "<Bits> must be 8 or 16"},
        {"<VnSound><Part><Kind>chirp</Kind></Part></VnSound>", "\"chirp\" is not"},
        {"<VnSound><Part><Kind>tone</Kind><Wave>pulse</Wave></Part></VnSound>", "\"pulse\" is not"},
        {"<VnSound><Part><Kind>tone</Kind><Amplitude>2</Amplitude></Part></VnSound>", "<Amplitude>"},
        {"<VnSound><Part><Kind>wav</Kind><File>../x.wav</File></Part></VnSound>", "beside the description"},
        {"<VnSound><Voice/></VnSound>", "is not a <Part>"},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(VnSoundWriter::ReadDescription(b.m_pcXml, std::strlen(b.m_pcXml), ".", pcm, error)) << b.m_pcXml;
        EXPECT_NE(error.find(b.m_pcError), std::string::npos) << b.m_pcXml << ": " << error;
    }
}

// A WAVE file's RIFF size is 32 bits: 36 header bytes, the data and the pad byte of odd data fit in
// 0xFFFFFFFF, so the data holds at most 4294967258 bytes. A longer sound is refused before any part is made,
// never written with a wrapped size.
TEST(SoundWriter, ASoundLongerThanAWaveFileHoldsIsRefused)
{
    EXPECT_EQ(VnSoundWriter::MostWaveSamples(8), 4294967258u);
    EXPECT_EQ(VnSoundWriter::MostWaveSamples(16), 2147483629u);

    // Nine parts of 600 seconds at 200000 stereo frames a second: 9 x 240000000 = 2160000000 samples.
    std::string xml = "<VnSound><Rate>200000</Rate><Channels>2</Channels><Bits>16</Bits>";
    for (int i = 0; i < 9; ++i) xml += "<Part><Kind>silence</Kind><Seconds>600</Seconds></Part>";
    xml += "</VnSound>";
    VnSoundPcm pcm;
    pcm.m_uiRate = 1234;
    std::string error;
    EXPECT_FALSE(VnSoundWriter::ReadDescription(xml.data(), xml.size(), ".", pcm, error));
    EXPECT_EQ(error, "the sound's 2160000000 samples are more than a WAVE file holds (2147483629)");
    EXPECT_EQ(pcm.m_uiRate, 1234u);
    EXPECT_TRUE(pcm.m_aSamples.empty());
}

TEST(ModuleWriter, FieldsLandAtTheirOffsets)
{
    const std::string xml = "<VnModule><Name>tiny</Name><Order>0 1 0</Order>"
                            "<Sample><Number>2</Number><Wave>square</Wave><Words>2</Words><Volume>40</Volume>"
                            "<RepeatStart>0</RepeatStart><RepeatWords>2</RepeatWords><Amplitude>50</Amplitude></Sample>"
                            "<Pattern><Number>1</Number><Row>3: - | 2 428 C 20 | - | 31 4095 F FF</Row></Pattern>"
                            "</VnModule>";
    std::vector<uint8_t> m;
    std::string error;
    ASSERT_TRUE(VnModuleWriter::WriteFromDescription(xml.data(), xml.size(), m, error)) << error;
    ASSERT_EQ(m.size(), 1084u + 2 * 1024 + 4);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "tiny");
    const size_t s2 = 20 + 30; // the second sample's header
    EXPECT_EQ(m[s2 + 22], 0);
    EXPECT_EQ(m[s2 + 23], 2); // length in words, big-endian
    EXPECT_EQ(m[s2 + 25], 40);
    EXPECT_EQ(m[s2 + 29], 2); // repeat words
    EXPECT_EQ(m[950], 3);     // song length
    EXPECT_EQ(m[952], 0);
    EXPECT_EQ(m[953], 1);
    EXPECT_EQ(std::string(m.begin() + 1080, m.begin() + 1084), "M.K.");
    // Pattern 1, row 3, channel 1: sample 2, period 428 (0x1AC), effect C, 0x20.
    const size_t c1 = 1084 + 1024 + (3 * 4 + 1) * 4;
    EXPECT_EQ(m[c1], 0x01);
    EXPECT_EQ(m[c1 + 1], 0xAC);
    EXPECT_EQ(m[c1 + 2], 0x2C);
    EXPECT_EQ(m[c1 + 3], 0x20);
    // Channel 3: sample 31 splits across the high nibbles.
    const size_t c3 = c1 + 8;
    EXPECT_EQ(m[c3], 0x1F);
    EXPECT_EQ(m[c3 + 1], 0xFF);
    EXPECT_EQ(m[c3 + 2], 0xFF);
    EXPECT_EQ(m[c3 + 3], 0xFF);
    // The sample's four bytes: a square cycle at amplitude 50.
    EXPECT_EQ(std::vector<uint8_t>(m.end() - 4, m.end()), (std::vector<uint8_t>{50, 50, 206, 206}));

    const char* const bad[] = {
        "<VnModule><Order></Order></VnModule>",
        "<VnModule><Order>128</Order></VnModule>",
        "<VnModule><Order>0</Order><Sample><Words>2</Words><RepeatWords>3</RepeatWords></Sample></VnModule>",
        "<VnModule><Order>0</Order><Pattern><Row>64: -</Row></Pattern></VnModule>",
        "<VnModule><Order>0</Order><Pattern><Row>0: 32 428 0 00</Row></Pattern></VnModule>",
        "<VnModule><Order>0</Order><Pattern><Row>0: - | - | - | - | -</Row></Pattern></VnModule>",
    };
    for (const char* pc : bad) {
        error.clear();
        EXPECT_FALSE(VnModuleWriter::WriteFromDescription(pc, std::strlen(pc), m, error)) << pc;
        EXPECT_FALSE(error.empty()) << pc;
    }
}
