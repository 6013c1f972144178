/*
 * Builds 16-bit interleaved PCM from an XML description and turns PCM into WAVE or Ogg Vorbis
 * bytes held in memory. ReadDescription drives the making: it reads the rate, channels and bits,
 * then goes through the parts in order, each appending to the same VnSoundPcm through AddTone,
 * AddNoise, AddSilence or ReadWav. The rate and channel count must be set before the first part,
 * because seconds become frames through them. The writers take the finished PCM and leave it
 * unchanged. Failures come back as false with a sentence in the error string.
 */
#include "tools/VnSoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/maths/VnMathUtil.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"

namespace vnsoundwriter
{
// Clamping comes first, because a value outside -1 to 1 would not fit the cast. The scale is 32767
// on both sides, so 1.0 gives 32767 and -1.0 gives -32767; -32768 is not produced.
int16_t ToSample(float f)
{
    f = std::clamp(f, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lrint(f * 32767.0f));
}

// The envelope of frame i of n: linear attack and release ramps.
float Envelope(uint32_t i, uint32_t n, uint32_t uiAttack, uint32_t uiRelease)
{
    // The caller keeps i below n, or the unsigned n - 1 - i would wrap.
    float g = 1.0f;
    // The ramp starts at 0 on the first frame: with an attack of 4 the gains are 0, 0.25, 0.5,
    // 0.75 and then 1. An attack of no frames skips the division.
    if (uiAttack && i < uiAttack) g = static_cast<float>(i) / static_cast<float>(uiAttack);
    // The last frame ends at 0: with n = 10 and a release of 4, frames 6 to 9 get 0.75, 0.5, 0.25
    // and 0. Where attack and release overlap, the lower ramp wins.
    if (uiRelease && i + uiRelease >= n) g = std::min(g, static_cast<float>(n - 1 - i) / static_cast<float>(uiRelease));
    return g;
}

uint32_t FramesOf(const VnSoundPcm& pcm, float fSeconds)
{
    // Written as a negated test so that NaN gives no frames too, along with zero and negative
    // lengths.
    if (!(fSeconds > 0.0f)) return 0;
    // Rounds to the nearest frame, so 0.5 s at 22050 gives 11025. The product is taken in double
    // because a float cannot hold every large frame count.
    return static_cast<uint32_t>(std::lrint(static_cast<double>(fSeconds) * pcm.m_uiRate));
}

void PutLe32(std::vector<uint8_t>& v, uint32_t x)
{
    // Shifting puts the low byte first whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// A chunk's four-character code (or two of them), byte by byte.
void PutCode(std::vector<uint8_t>& v, const char* pcCode)
{
    for (; *pcCode; ++pcCode) v.push_back(static_cast<uint8_t>(*pcCode));
}
void PutLe16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// The top byte is widened to unsigned before the shift; as an int, a byte of 128 or more would be
// shifted into the sign bit. The caller makes sure that four bytes can be read.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
} // namespace vnsoundwriter

using namespace vnsoundwriter;

// Appends the tone's frames to whatever pcm already holds. One sample is pushed for mono and two
// for anything above, so the interleaving holds for one or two channels.
void VnSoundWriter::AddTone(VnSoundPcm& pcm, const VnSoundTone& tone)
{
    const uint32_t n = FramesOf(pcm, tone.m_fSeconds);
    const uint32_t uiAttack = FramesOf(pcm, tone.m_fAttack), uiRelease = FramesOf(pcm, tone.m_fRelease);
    // Pan only lowers the far side and never raises the near one: 0.5 gives left 0.5 and right 1,
    // and 0 leaves both at 1. Mono ignores it.
    const float fLeft = pcm.m_uiChannels > 1 ? std::min(1.0f, 1.0f - tone.m_fPan) : 1.0f;
    const float fRight = pcm.m_uiChannels > 1 ? std::min(1.0f, 1.0f + tone.m_fPan) : 1.0f;
    // Phase is counted in cycles and accumulated frame by frame. Working it out as frequency times
    // time would make a sweep run at the wrong pitch.
    double phase = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        // Runs from 0 on the first frame to exactly 1 on the last, so a sweep arrives at its end
        // frequency. A one-frame tone would otherwise divide by zero.
        const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        const float f = tone.m_fFrequencyTo >= 0.0f ? tone.m_fFrequency + (tone.m_fFrequencyTo - tone.m_fFrequency) * t
                                                    : tone.m_fFrequency;
        // Only the fraction of the cycle shapes the wave; it is taken in double, so a long tone
        // keeps its precision.
        const float p = static_cast<float>(phase - std::floor(phase));
        float v = 0.0f;
        switch (tone.m_iWave) {
        case 1:
            v = p < 0.5f ? 1.0f : -1.0f;
            break;
        case 2:
            v = 2.0f * p - 1.0f;
            break;
        case 3:
            // Rises from -1 at p = 0 through 0 at 0.25 to 1 at 0.5, then falls back through 0 at
            // 0.75.
            v = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
            break;
        default:
            v = std::sin(VN_TWO_PI * p);
            break;
        }
        v *= tone.m_fAmplitude * Envelope(i, n, uiAttack, uiRelease);
        pcm.m_aSamples.push_back(ToSample(v * fLeft));
        if (pcm.m_uiChannels > 1) pcm.m_aSamples.push_back(ToSample(v * fRight));
        // Advanced after the sample is written, so each tone starts at phase 0. At 440 Hz and a
        // rate of 22050 the step is about 0.01995 of a cycle.
        phase += static_cast<double>(f) / pcm.m_uiRate;
    }
}

void VnSoundWriter::AddNoise(VnSoundPcm& pcm, float fSeconds, float fAmplitude, uint32_t uiSeed, float fAttack,
                             float fRelease)
{
    const uint32_t n = FramesOf(pcm, fSeconds);
    const uint32_t uiAttack = FramesOf(pcm, fAttack), uiRelease = FramesOf(pcm, fRelease);
    // The xorshift steps below turn a state of 0 into 0 for ever, so seed 0 is replaced and sounds
    // the same as seed 1.
    uint32_t x = uiSeed ? uiSeed : 1;
    for (uint32_t i = 0; i < n; ++i) {
        // The generator moves on for each sample, not each frame, so stereo channels get different
        // noise while sharing one envelope gain.
        for (uint16_t c = 0; c < pcm.m_uiChannels; ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Maps the 32-bit state onto about -1 to 1.
            const float v = (static_cast<float>(x) / 4294967295.0f) * 2.0f - 1.0f;
            pcm.m_aSamples.push_back(ToSample(v * fAmplitude * Envelope(i, n, uiAttack, uiRelease)));
        }
    }
}

void VnSoundWriter::AddSilence(VnSoundPcm& pcm, float fSeconds)
{
    // One zero per channel and frame; the count is widened before the multiplication so that it
    // does not wrap at 32 bits where size_t is wider.
    pcm.m_aSamples.insert(pcm.m_aSamples.end(), static_cast<size_t>(FramesOf(pcm, fSeconds)) * pcm.m_uiChannels, 0);
}

uint64_t VnSoundWriter::MostWaveSamples(uint16_t uiBits)
{
    // 0xFFFFFFFF - 36 is odd, and odd data takes a pad byte: the data can have one byte less.
    constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - 36 - 1;
    // That makes 4294967258 samples of one byte, or 2147483629 of two.
    return uiBits == 8 ? kMostDataBytes : kMostDataBytes / 2;
}

// The sample count must not exceed MostWaveSamples for the chosen bits, because the sizes are held
// in 32 bits; ReadDescription checks this for the sounds it makes.
std::vector<uint8_t> VnSoundWriter::WriteWav(const VnSoundPcm& pcm)
{
    // Any depth other than 8 is written as 16 bits.
    const uint16_t uiBytes = pcm.m_uiBits == 8 ? 1 : 2;
    const uint32_t uiData = static_cast<uint32_t>(pcm.m_aSamples.size()) * uiBytes;
    std::vector<uint8_t> v;
    v.reserve(44 + uiData + 1);
    PutCode(v, "RIFF");
    // The RIFF size leaves out its own eight bytes but counts the pad byte, while the data size
    // further down does not. Three 8-bit samples give 36 + 3 + 1 = 40 here and 3 there, in a file
    // of 48 bytes.
    PutLe32(v, 36 + uiData + (uiData & 1));
    PutCode(v, "WAVEfmt ");
    PutLe32(v, 16);
    // Format tag 1 means uncompressed PCM, the one tag that ReadWav accepts.
    PutLe16(v, 1);
    PutLe16(v, pcm.m_uiChannels);
    PutLe32(v, pcm.m_uiRate);
    // Bytes per second, followed by bytes per frame: 16-bit mono at 22050 gives 44100 and 2.
    PutLe32(v, pcm.m_uiRate * pcm.m_uiChannels * uiBytes);
    PutLe16(v, static_cast<uint16_t>(pcm.m_uiChannels * uiBytes));
    PutLe16(v, static_cast<uint16_t>(uiBytes * 8));
    PutCode(v, "data");
    PutLe32(v, uiData);
    for (int16_t s : pcm.m_aSamples) {
        // 8-bit WAVE samples are unsigned around 128, so -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255. The low byte is dropped without rounding.
        if (uiBytes == 1)
            v.push_back(static_cast<uint8_t>((s >> 8) + 128));
        else
            PutLe16(v, static_cast<uint16_t>(s));
    }
    if (uiData & 1) v.push_back(0); // the pad byte of an odd chunk
    return v;
}

// Walks the chunks until the first data chunk and stops there. The size in the RIFF header is not
// compared with the real length. On failure out is left as it was, since it is written only once a
// usable format and the data have been found.
bool VnSoundWriter::ReadWav(const std::vector<uint8_t>& bytes, VnSoundPcm& out, std::string& error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    size_t p = 12;
    bool bFormat = false;
    uint16_t uiChannels = 0, uiBits = 0;
    uint32_t uiRate = 0;
    while (p + 8 <= bytes.size()) {
        const uint32_t n = Le32(&bytes[p + 4]);
        // The loop condition guarantees that the subtraction cannot go below zero; adding n to p
        // instead could wrap where size_t has 32 bits.
        if (n > bytes.size() - p - 8) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* pBody = &bytes[p + 8];
        // A longer format chunk is accepted, and its bytes after the first 16 are passed over.
        if (std::memcmp(&bytes[p], "fmt ", 4) == 0 && n >= 16) {
            if (Le16(pBody) != 1) {
                error = "the samples are not PCM";
                return false;
            }
            uiChannels = Le16(pBody + 2);
            uiRate = Le32(pBody + 4);
            uiBits = Le16(pBody + 14);
            // The data branch relies on these limits: at least one channel for the division, and 8
            // or 16 bits for the sample size.
            bFormat = uiChannels >= 1 && uiChannels <= 2 && (uiBits == 8 || uiBits == 16) && uiRate > 0;
        } else if (std::memcmp(&bytes[p], "data", 4) == 0) {
            if (!bFormat) {
                error = "no usable format chunk before the data";
                return false;
            }
            out.m_uiRate = uiRate;
            out.m_uiChannels = uiChannels;
            // The samples are 16-bit once read, even from an 8-bit file, so the source's depth is
            // not passed on.
            out.m_uiBits = 16;
            out.m_aSamples.clear();
            const uint32_t uiSample = uiBits / 8;
            // An odd last byte of 16-bit data is left out. An 8-bit value is centred and moved to
            // the high byte: 128 gives 0 and 200 gives 72 * 256 = 18432.
            for (uint32_t i = 0; i + uiSample <= n; i += uiSample)
                out.m_aSamples.push_back(uiBits == 8 ? static_cast<int16_t>((pBody[i] - 128) << 8)
                                                     : static_cast<int16_t>(Le16(pBody + i)));
            // Drops an incomplete last frame, so five stereo samples become four and parts
            // appended later stay on the right channels.
            out.m_aSamples.resize(out.m_aSamples.size() / uiChannels * uiChannels);
            return true;
        }
        // Chunks start on even offsets, so an odd one is followed by a byte its size does not
        // count: n = 3 moves p by 12.
        p += 8 + static_cast<size_t>(n) + (n & 1);
    }
    error = "no data chunk";
    return false;
}

// Sets up libvorbis and libogg, writes the three header packets, then feeds the samples in small
// runs and collects finished pages. The output is emptied first, so a refused setup leaves it
// empty. The PCM's bit depth plays no part.
bool VnSoundWriter::WriteOgg(const VnSoundPcm& pcm, float fQuality, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, pcm.m_uiChannels, static_cast<long>(pcm.m_uiRate), fQuality) != 0) {
        vorbis_info_clear(&vi);
        error = "the Vorbis encoder refuses this rate, channel count or quality";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "vn_sound_writer");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x566E5344); // a fixed serial number: the same input writes the same file
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // A page points into memory that libogg owns and reuses, so its header and body are copied out
    // before the next call on the stream.
    auto emit = [&out](const ogg_page& pg) {
        out.insert(out.end(), pg.header, pg.header + pg.header_len);
        out.insert(out.end(), pg.body, pg.body + pg.body_len);
    };
    while (ogg_stream_flush(&os, &page)) emit(page);

    const uint32_t uiFrames = pcm.GetFrames();
    uint32_t uiDone = 0;
    bool bEnd = false;
    while (!bEnd) {
        // 2500 frames go in as 1024, 1024 and 452, and then n is 0.
        const uint32_t n = std::min<uint32_t>(1024, uiFrames - uiDone);
        if (n == 0) {
            // Writing zero frames tells the encoder that the input has ended; it then releases
            // what it still holds and marks the last packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // A fresh buffer is asked for before each write; it has one array per channel, so the
            // interleaved samples are pulled apart here.
            float** ppBuffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (uint32_t i = 0; i < n; ++i)
                for (uint16_t c = 0; c < pcm.m_uiChannels; ++c)
                    ppBuffer[c][i] =
                        pcm.m_aSamples[(static_cast<size_t>(uiDone) + i) * pcm.m_uiChannels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            uiDone += n;
        }
        // One write may complete no block or several, and a block may yield no packet or several,
        // so each stage is drained before more input goes in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    emit(page);
                    if (ogg_page_eos(&page)) bEnd = true;
                }
            }
        }
        // If the input has ended without a page carrying the end mark, what is left is flushed and
        // the loop is stopped here; otherwise it would go on writing zero frames.
        if (n == 0 && !bEnd) {
            while (ogg_stream_flush(&os, &page)) emit(page);
            bEnd = true;
        }
    }
    // Torn down in reverse order of setup: the block and the analysis state refer to the info, so
    // the info goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// ---------------------------------------------------------------------------
// Description

namespace vnsounddescription
{
// Returns the first child of that name, so a repeated element is ignored after its first
// appearance; null if there is none.
const VnAttribute* Child(const VnAttribute& e, const char* pcName)
{
    for (uint32_t i = 0; i < e.GetChildCount(); ++i)
        if (std::strcmp(e.GetChild(i)->GetName().GetCStr(), pcName) == 0) return e.GetChild(i);
    return nullptr;
}

// A missing element counts as success with the default. A present one must be a whole number text
// within the limits, both ends included; otherwise error is filled and false returned.
bool Number(const VnAttribute& e, const char* pcName, double dMin, double dMax, double dDefault, double& out,
            std::string& error)
{
    const VnAttribute* p = vnsounddescription::Child(e, pcName);
    if (!p) {
        out = dDefault;
        return true;
    }
    const char* pc = p->GetValueText().GetCStr();
    char* pcEnd = nullptr;
    out = std::strtod(pc, &pcEnd);
    while (pcEnd && (*pcEnd == ' ' || *pcEnd == '\n' || *pcEnd == '\t' || *pcEnd == '\r')) ++pcEnd;
    // Text left after the number, as in "12abc", is refused. The negated range test also refuses
    // NaN, which strtod accepts.
    if (pcEnd == pc || (pcEnd && *pcEnd) || !(out >= dMin && out <= dMax)) {
        error = std::string("<") + pcName + "> \"" + pc + "\" is not a number in " + std::to_string(dMin) + " .. " +
                std::to_string(dMax);
        return false;
    }
    return true;
}

// A missing element and an empty one both give an empty string, which callers treat as not stated.
// White space is cut from both ends, so values may stand on lines of their own.
std::string Text(const VnAttribute& e, const char* pcName)
{
    const VnAttribute* p = vnsounddescription::Child(e, pcName);
    std::string s = p ? p->GetValueText().GetCStr() : "";
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    return s.substr(b);
}
} // namespace vnsounddescription

using namespace vnsounddescription;

bool VnSoundWriter::ReadDescription(const char* pcXml, size_t uiLength, const std::string& folder, VnSoundPcm& out,
                                    std::string& error)
{
    VnXmlDocument document;
    // The copy gives the text an end at uiLength, so the caller's buffer needs no terminator. A
    // null pointer becomes an empty document.
    VnStringStream stream(VnString(pcXml ? std::string(pcXml, uiLength).c_str() : ""), "sound description");
    if (document.Load(&stream) != 1) {
        error = std::string("the description is not well-formed XML: ") + document.GetErrorText().GetCStr();
        return false;
    }
    const VnAttribute& root = document.GetRoot();
    if (std::strcmp(root.GetName().GetCStr(), "VnSound") != 0) {
        error = "the description's root is not <VnSound>";
        return false;
    }
    double dRate, dChannels, dBits;
    if (!Number(root, "Rate", 100, 200000, 22050, dRate, error) ||
        !Number(root, "Channels", 1, 2, 1, dChannels, error) || !Number(root, "Bits", 8, 16, 16, dBits, error))
        return false;
    // The range check above also lets 9 to 15 and fractions through, so the two real depths are
    // tested here.
    if (dBits != 8 && dBits != 16) {
        error = "<Bits> must be 8 or 16";
        return false;
    }
    // The sound is built in a local and moved to out at the very end, so a failure halfway leaves
    // the caller's PCM untouched.
    VnSoundPcm pcm;
    pcm.m_uiRate = static_cast<uint32_t>(dRate);
    pcm.m_uiChannels = static_cast<uint16_t>(dChannels);
    pcm.m_uiBits = static_cast<uint16_t>(dBits);
    // The parts made from numbers are counted before any is made: a sound longer than a WAVE file holds would
    // be written with a wrapped size (and would take its length in memory first). Parts that do not read are
    // reported by the loop that makes them.
    const uint64_t uiMostSamples = MostWaveSamples(pcm.m_uiBits);
    uint64_t uiSamples = 0;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        const VnAttribute& part = *root.GetChild(i);
        double dSeconds = 0.0;
        std::string ignored;
        // The length of a wav part is known only once its file is read, so those samples are added
        // in the second loop.
        if (std::strcmp(part.GetName().GetCStr(), "Part") != 0 || vnsounddescription::Text(part, "Kind") == "wav" ||
            !Number(part, "Seconds", 0, 600, 0, dSeconds, ignored))
            continue;
        // A stereo part of 600 s at 200000 is 240000000 samples; eight such parts fit in a 16-bit
        // file and a ninth is refused.
        uiSamples += uint64_t{FramesOf(pcm, static_cast<float>(dSeconds))} * pcm.m_uiChannels;
    }
    auto TooLong = [&error, uiMostSamples](uint64_t uiTotal) {
        if (uiTotal <= uiMostSamples) return false;
        error = "the sound's " + std::to_string(uiTotal) + " samples are more than a WAVE file holds (" +
                std::to_string(uiMostSamples) + ")";
        return true;
    };
    if (TooLong(uiSamples)) return false;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        const VnAttribute& part = *root.GetChild(i);
        const char* pcName = part.GetName().GetCStr();
        // These were read before the loop, so they hold for all parts wherever they stand among
        // them.
        if (std::strcmp(pcName, "Rate") == 0 || std::strcmp(pcName, "Channels") == 0 ||
            std::strcmp(pcName, "Bits") == 0)
            continue;
        if (std::strcmp(pcName, "Part") != 0) {
            error = std::string("<") + pcName + "> is not a <Part>";
            return false;
        }
        const std::string kind = vnsounddescription::Text(part, "Kind");
        double dSeconds, dAmplitude, dAttack, dRelease;
        // Read for each kind, even where unused, so a bad Amplitude in a silence part is still an
        // error.
        if (!Number(part, "Seconds", 0, 600, 0, dSeconds, error) ||
            !Number(part, "Amplitude", 0, 1, 0.5, dAmplitude, error) ||
            !Number(part, "Attack", 0, 600, 0, dAttack, error) || !Number(part, "Release", 0, 600, 0, dRelease, error))
            return false;
        if (kind == "tone") {
            VnSoundTone tone;
            double dFrequency, dTo, dPan;
            // To defaults to -1, which AddTone takes as no sweep; 0 is a real target and sweeps
            // down to 0 Hz.
            if (!Number(part, "Frequency", 1, 100000, 440, dFrequency, error) ||
                !Number(part, "To", -1, 100000, -1, dTo, error) || !Number(part, "Pan", -1, 1, 0, dPan, error))
                return false;
            const std::string wave = vnsounddescription::Text(part, "Wave");
            // The position in this table is the wave number that AddTone switches on, so the two
            // must keep the same order.
            static const char* const s_apcWaves[] = {"sine", "square", "saw", "triangle"};
            tone.m_iWave = -1;
            for (int w = 0; w < 4; ++w)
                if (wave == s_apcWaves[w] || (wave.empty() && w == 0)) tone.m_iWave = w;
            if (tone.m_iWave < 0) {
                error = "<Wave> \"" + wave + "\" is not sine, square, saw or triangle";
                return false;
            }
            tone.m_fSeconds = static_cast<float>(dSeconds);
            tone.m_fFrequency = static_cast<float>(dFrequency);
            tone.m_fFrequencyTo = static_cast<float>(dTo);
            tone.m_fAmplitude = static_cast<float>(dAmplitude);
            tone.m_fAttack = static_cast<float>(dAttack);
            tone.m_fRelease = static_cast<float>(dRelease);
            tone.m_fPan = static_cast<float>(dPan);
            AddTone(pcm, tone);
        } else if (kind == "noise") {
            double dSeed;
            // A double holds each 32-bit whole number exactly, so large seeds arrive unchanged.
            if (!Number(part, "Seed", 0, 4294967295.0, 1, dSeed, error)) return false;
            AddNoise(pcm, static_cast<float>(dSeconds), static_cast<float>(dAmplitude), static_cast<uint32_t>(dSeed),
                     static_cast<float>(dAttack), static_cast<float>(dRelease));
        } else if (kind == "silence") {
            AddSilence(pcm, static_cast<float>(dSeconds));
        } else if (kind == "wav") {
            const std::string file = vnsounddescription::Text(part, "File");
            // Sources sit beside the description: a plain file name only.
            if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
                file == "..") {
                error = "<File> must name a WAVE file beside the description";
                return false;
            }
            std::ifstream in(folder + "/" + file, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            VnSoundPcm source;
            // A file that did not open leaves the stream failed and no bytes. A file that is there
            // but empty passes this test and is refused by ReadWav.
            if (!in.good() && bytes.empty()) {
                error = "the WAVE source \"" + file + "\" cannot be read";
                return false;
            }
            if (!ReadWav(bytes, source, error)) {
                error = "the WAVE source \"" + file + "\": " + error;
                return false;
            }
            // Samples are joined as they are, without resampling or mixing channels, so both must
            // match. The depth needs no test because ReadWav delivers 16 bits.
            if (source.m_uiRate != pcm.m_uiRate || source.m_uiChannels != pcm.m_uiChannels) {
                error = "the WAVE source \"" + file + "\" has another rate or channel count";
                return false;
            }
            // The samples go in unchanged: Seconds, Amplitude and the ramps do not affect a wav
            // part.
            pcm.m_aSamples.insert(pcm.m_aSamples.end(), source.m_aSamples.begin(), source.m_aSamples.end());
            // The running total already holds all parts made from numbers, including those still
            // to come, so this tests the least the finished sound will hold.
            if (TooLong(uiSamples += source.m_aSamples.size())) return false;
        } else {
            error = "<Kind> \"" + kind + "\" is not tone, noise, silence or wav";
            return false;
        }
    }
    out = std::move(pcm);
    return true;
}
