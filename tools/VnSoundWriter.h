// The sound writer: PCM made from a readable description (tones, noise,
// envelopes, silence, or a WAVE file's samples) and written as a RIFF WAVE
// file or an Ogg Vorbis file, so that tests and the demo data have real
// sounds whose sources are text.
//
// Description (the engine's XML form):
//   <VnSound>
//     <Rate>22050</Rate> <Channels>1</Channels> <Bits>16</Bits>
//     <Part><Kind>tone</Kind><Seconds>0.5</Seconds><Frequency>440</Frequency>
//           <Amplitude>0.5</Amplitude><Wave>sine</Wave><Attack>0.01</Attack><Release>0.1</Release>
//           <Pan>0</Pan></Part>
//     <Part><Kind>noise</Kind><Seconds>0.2</Seconds><Amplitude>0.3</Amplitude><Seed>7</Seed></Part>
//     <Part><Kind>silence</Kind><Seconds>0.1</Seconds></Part>
//     <Part><Kind>wav</Kind><File>source.wav</File></Part>
//   </VnSound>
// Parts follow one another; Wave is sine, square, saw or triangle; Attack and
// Release are linear ramps inside the part; Frequency may end at <To> (a sweep).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VnSoundPcm
{
    uint32_t m_uiRate = 22050;
    uint16_t m_uiChannels = 1;
    uint16_t m_uiBits = 16;          // of the written WAVE file; Ogg is always 16-bit
    std::vector<int16_t> m_aSamples; // interleaved
    uint32_t GetFrames() const { return m_uiChannels ? static_cast<uint32_t>(m_aSamples.size() / m_uiChannels) : 0; }
};

struct VnSoundTone
{
    float m_fSeconds = 0.0f;
    float m_fFrequency = 440.0f;
    float m_fFrequencyTo = -1.0f; // below 0: no sweep
    float m_fAmplitude = 0.5f;
    int m_iWave = 0; // 0 sine, 1 square, 2 saw, 3 triangle
    float m_fAttack = 0.0f;
    float m_fRelease = 0.0f;
    float m_fPan = 0.0f; // -1 left .. 1 right (stereo only)
};

namespace VnSoundWriter
{
void AddTone(VnSoundPcm& pcm, const VnSoundTone& tone);
// Uniform noise from a fixed generator, so the same seed writes the same file.
void AddNoise(VnSoundPcm& pcm, float fSeconds, float fAmplitude, uint32_t uiSeed, float fAttack, float fRelease);
void AddSilence(VnSoundPcm& pcm, float fSeconds);

// Reads a description; sFolder is where its WAVE sources are looked for.
bool ReadDescription(const char* pcXml, size_t uiLength, const std::string& folder, VnSoundPcm& out,
                     std::string& error);

// A canonical RIFF WAVE file: "fmt " of 16 bytes, then "data".
std::vector<uint8_t> WriteWav(const VnSoundPcm& pcm);
// The most samples a WAVE file of 8- or 16-bit samples holds: its 32-bit RIFF size counts 36 bytes of
// header, the data and the pad byte of odd data. A description that asks for more is refused.
uint64_t MostWaveSamples(uint16_t uiBits);
// The 16-bit samples of a plain PCM WAVE file (8-bit is widened).
bool ReadWav(const std::vector<uint8_t>& bytes, VnSoundPcm& out, std::string& error);
// Ogg Vorbis at a quality of -0.1 .. 1.0.
bool WriteOgg(const VnSoundPcm& pcm, float fQuality, std::vector<uint8_t>& out, std::string& error);
} // namespace VnSoundWriter
