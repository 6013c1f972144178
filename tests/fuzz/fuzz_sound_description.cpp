// Fuzz target: the sound writer's descriptions (the build turns the ".wav.xml" files of Data/ into sounds with
// them). Any text must be read or refused with a message, never crash, hang or overrun; a description that is
// read makes a WAVE file that the engine's sound reader opens with the sound's format and every frame.
//
// Input: the description's text. The WAVE sources it names are looked for in tests/fuzz/seeds/wav/. Sounds
// longer than a few seconds are not made: their cost is their length, not a fault. Seeds:
// tests/fuzz/seeds/sound_description/ (descriptions after those of Data/). Run with
// scripts/fuzz sound_description [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/VnAudioStreamReader.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/fuzz/VnFuzzFolders.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tools/VnSoundWriter.h"

namespace
{
// At most this many samples are made: about 23 seconds of mono sound at 44100 frames a second.
constexpr double kMostSamples = 1 << 20;

double NumberOf(const VnAttribute& element, const char* pcName, double dDefault)
{
    const VnAttribute* p = element.FindChild(pcName);
    if (!p) return dDefault;
    const double d = std::strtod(p->GetValueText().GetCStr(), nullptr);
    return d == d ? d : dDefault;
}

// An upper bound of the samples the description asks for (its parts' seconds at its rate), read as the writer
// reads it; a description the writer refuses asks for none.
double SamplesAskedFor(const char* pcText, size_t uiSize)
{
    VnXmlDocument document;
    VnStringStream stream(VnString(std::string(pcText, uiSize).c_str()), "budget");
    if (document.Load(&stream) != 1) return 0.0;
    const VnAttribute& root = document.GetRoot();
    const double dRate = NumberOf(root, "Rate", 22050);
    const double dChannels = NumberOf(root, "Channels", 1);
    double dSeconds = 0.0;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        const VnAttribute& part = *root.GetChild(i);
        if (std::strcmp(part.GetName().GetCStr(), "Part") != 0) continue;
        const double d = NumberOf(part, "Seconds", 0);
        if (d > 0) dSeconds += d;
        // A WAVE source adds its own frames, which the seeds keep short.
        if (part.FindChild("File")) dSeconds += 1.0;
    }
    return dSeconds * (dRate > 0 ? dRate : 0) * (dChannels > 0 ? dChannels : 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    static const std::string s_folder = VnFuzzRepositoryFolder("tests/fuzz/seeds/wav");
    const char* pcText = reinterpret_cast<const char*>(data);
    if (SamplesAskedFor(pcText, size) > kMostSamples) return 0;

    VnSoundPcm pcm;
    std::string error;
    if (!VnSoundWriter::ReadDescription(pcText, size, s_folder, pcm, error)) {
        VnFuzzCheck(!error.empty());
        return 0;
    }
    VnFuzzCheck(pcm.m_uiChannels >= 1 && pcm.m_uiChannels <= 2 && pcm.m_aSamples.size() % pcm.m_uiChannels == 0);
    const std::vector<uint8_t> wav = VnSoundWriter::WriteWav(pcm);

    // What the writer makes, the engine plays: its format, and every frame.
    auto* pStream = new VnStringStream("fuzz.wav");
    size_t uiWritten = 0;
    VnFuzzCheck(pStream->Write(wav.size(), wav.data(), &uiWritten) && uiWritten == wav.size());
    pStream->Seek(0);
    WavStreamReader reader(nullptr);
    VnFuzzCheck(reader.OpenStream(pStream, "fuzz.wav") != 0);
    const VnHostWaveFormat* pFormat = reader.GetFormat();
    const uint32_t uiSampleBytes = pcm.m_uiBits / 8;
    VnFuzzCheck(pFormat && pFormat->nChannels == pcm.m_uiChannels && pFormat->nSamplesPerSec == pcm.m_uiRate &&
                pFormat->wBitsPerSample == pcm.m_uiBits);
    VnFuzzCheck(reader.GetSize() == pcm.m_aSamples.size() * uiSampleBytes);
    return 0;
}
