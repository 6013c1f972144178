/*
 * Plays four-channel tracker modules into 16-bit stereo without end. A load checks the file image
 * and unpacks its samples and pattern cells; InitPlayer must follow to build the tables and reset
 * the channels before Render is called. Render works in ticks: Tick counts them, has ReadRow put a
 * new row into the channels when one is due, and applies the effects. Between ticks MixChannel
 * turns each channel's position, step and volume into one output value per frame. The channel
 * state and the song position last from one Render call to the next.
 */
#include "audio/VnModulePlayer.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
// The song length lies at 950, the 128-byte order at 952 and the patterns start here; the four
// bytes from 1080 on are not examined.
constexpr size_t HEADER_BYTES = 1084;
// 64 rows of 4 channels with 4 bytes a cell.
constexpr size_t PATTERN_BYTES = 1024;
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
} // namespace

// Room for the largest pattern count is taken once, so a load never resizes it and a checked order
// entry always indexes inside it. With the tables at zero, output is silent until InitPlayer fills
// them.
VnModulePlayer::VnModulePlayer() : m_patterns(MAX_PATTERNS * 64 * 4)
{
    std::memset(m_aiVolumeTable, 0, sizeof(m_aiVolumeTable));
    std::memset(m_afFrequency, 0, sizeof(m_afFrequency));
}

int VnModulePlayer::LoadModule(const char* pcName, VnFileManagerBase* pFiles)
{
    std::unique_ptr<VnStream> file(pFiles ? pFiles->OpenRead(pcName, 0) : nullptr);
    if (!file) return 0;
    const int64_t iSize = file->GetSize();
    // The size is bounded to 64 MiB before the buffer is allocated from it.
    if (iSize < static_cast<int64_t>(HEADER_BYTES) || iSize > (64 << 20)) {
        VnLog("Module \"%s\" refused: its size (%lld bytes) does not fit a module", pcName,
              static_cast<long long>(iSize));
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(iSize));
    if (!file->ReadExact(bytes.size(), bytes.data())) {
        VnLog("Module \"%s\" refused: it cannot be read", pcName);
        return 0;
    }
    return LoadModuleBytes(bytes.data(), bytes.size(), pcName);
}

// Everything that can refuse the module is checked on local data first; members are written only
// after the last check, so a refusal leaves the loaded module playable.
int VnModulePlayer::LoadModuleBytes(const uint8_t* pData, size_t uiSize, const char* pcName)
{
    if (uiSize < HEADER_BYTES) {
        VnLog("Module \"%s\" refused: shorter than a module header", pcName);
        return 0;
    }
    Sample samples[SAMPLES];
    size_t uiSampleBytes = 0;
    for (uint32_t s = 0; s < SAMPLES; ++s) {
        const uint8_t* p = pData + 20 + s * 30;
        Sample& d = samples[s];
        // Lengths are stored in 16-bit words. The mask keeps the doubled value at 65534 or less,
        // which fits the field.
        d.m_uiLength = static_cast<uint16_t>((Be16(p + 22) & 0x7FFF) * 2);
        d.m_uiFinetune = p[24];
        d.m_uiVolume = p[25] > 64 ? 64 : p[25];
        d.m_uiRepeatStart = static_cast<uint16_t>((Be16(p + 26) & 0x7FFF) * 2);
        d.m_uiRepeatLength = static_cast<uint16_t>((Be16(p + 28) & 0x7FFF) * 2);
        // A repeat of one word or less means no loop; MixChannel stops such a sample at its end.
        if (d.m_uiRepeatLength <= 2) d.m_uiRepeatStart = 0;
        // A repeat must lie inside the sample.
        if (d.m_uiRepeatStart >= d.m_uiLength) {
            d.m_uiRepeatStart = 0;
            d.m_uiRepeatLength = 0;
        } else if (d.m_uiRepeatLength > d.m_uiLength - d.m_uiRepeatStart) {
            // A repeat that runs past the end is cut: length 1000, start 800, repeat 400 leaves
            // 200.
            d.m_uiRepeatLength = static_cast<uint16_t>(d.m_uiLength - d.m_uiRepeatStart);
        }
        uiSampleBytes += d.m_uiLength;
    }
    const uint8_t uiSongLength = pData[950];
    if (uiSongLength < 1 || uiSongLength > 128) {
        VnLog("Module \"%s\" refused: song length %u is outside 1..128", pcName, uiSongLength);
        return 0;
    }
    if (uiSize < HEADER_BYTES + uiSampleBytes + PATTERN_BYTES) {
        VnLog("Module \"%s\" refused: its samples and patterns run past the end of the file", pcName);
        return 0;
    }
    // The pattern count is not stored; it is what remains after header and samples. A file of
    // 16324 bytes with 5000 sample bytes gives (16324 - 5000 - 1084) / 1024 = 10. The check above
    // keeps the subtraction from wrapping and the count at 1 or more.
    const size_t uiPatterns = (uiSize - uiSampleBytes - HEADER_BYTES) / PATTERN_BYTES;
    if (uiPatterns > MAX_PATTERNS) {
        VnLog("Module \"%s\" refused: %zu patterns, more than 128", pcName, uiPatterns);
        return 0;
    }
    for (uint32_t i = 0; i < uiSongLength; ++i)
        if (pData[952 + i] >= uiPatterns) {
            VnLog("Module \"%s\" refused: order %u names pattern %u of %zu", pcName, i, pData[952 + i], uiPatterns);
            return 0;
        }

    std::memcpy(m_acName, pData, 20);
    // The stored name may fill all 20 bytes, so the end mark is added here.
    m_acName[20] = 0;
    m_uiSongLength = uiSongLength;
    std::memcpy(m_auiOrder, pData + 952, 128);
    // Orders past the song are never played; they are kept inside the patterns read.
    for (uint32_t i = uiSongLength; i < 128; ++i)
        if (m_auiOrder[i] >= uiPatterns) m_auiOrder[i] = 0;
    m_uiPatterns = static_cast<uint32_t>(uiPatterns);
    // Cells of a longer module loaded earlier are wiped.
    std::fill(m_patterns.begin(), m_patterns.end(), Cell());
    const uint8_t* pCell = pData + HEADER_BYTES;
    for (size_t i = 0; i < uiPatterns * 256; ++i, pCell += 4) {
        Cell& c = m_patterns[i];
        // The sample number is split over two bytes and the period has 12 bits: bytes 11 AC 2C 40
        // (hex) give sample 18, period 428, effect 12 and parameter 64.
        c.m_uiSample = static_cast<uint8_t>((pCell[0] & 0xF0) | (pCell[2] >> 4));
        // Sample 0 means that the cell names none, so ReadRow never indexes outside the sample
        // array.
        if (c.m_uiSample > SAMPLES) c.m_uiSample = 0;
        c.m_uiPeriod = static_cast<uint16_t>((pCell[0] & 0x0F) * 256 + pCell[1]);
        // The period indexes m_afFrequency, which has PERIODS entries.
        if (c.m_uiPeriod >= PERIODS) c.m_uiPeriod = PERIODS - 1;
        c.m_uiEffect = pCell[2] & 0x0F;
        c.m_uiParameter = pCell[3];
        if (c.m_uiEffect == 12 && c.m_uiParameter > 64) c.m_uiParameter = 64;
    }
    const uint8_t* pSampleData = pData + HEADER_BYTES + uiPatterns * PATTERN_BYTES;
    for (uint32_t s = 0; s < SAMPLES; ++s) {
        Sample& d = samples[s];
        d.m_data.resize(d.m_uiLength);
        // Signed bytes become unsigned around 128: -128 turns into 0, 0 into 128 and 127 into 255.
        // The result serves as a column of the volume table.
        for (size_t k = 0; k < d.m_uiLength; ++k) d.m_data[k] = static_cast<uint8_t>(pSampleData[k] + 128);
        pSampleData += d.m_uiLength;
        m_aSamples[s] = std::move(d);
    }
    // A new module starts from its beginning.
    m_uiPosition = 0;
    // Tick steps the row before reading it, so -1 makes row 0 the first one played.
    m_iRow = -1;
    return 1;
}

// Needs a loaded module, whose order it reads. The tick starts one short of the speed, so the
// first Tick reads a row at once.
void VnModulePlayer::InitPlayer(int iPrint)
{
    m_uiSpeed = 6;
    m_uiTick = 5;
    for (Channel& c : m_aChannels) c = Channel();
    // Values run from 64 * -128 * 2 = -16384 to 64 * 127 * 2 = 16256, so two channels added
    // together still fit 16 bits.
    for (int v = 0; v <= 64; ++v)
        for (int s = 0; s < 256; ++s) m_aiVolumeTable[v][s] = static_cast<int16_t>(v * (s - 128) * 2);
    m_afFrequency[0] = 0.0f;
    // Turns a period into source samples per output frame: 428 gives about 8374 Hz, a step of
    // about 0.19 at 44100 Hz. Period 0 keeps step 0 and avoids a division by zero.
    for (uint32_t p = 1; p < PERIODS; ++p)
        m_afFrequency[p] = 1.0f / (static_cast<float>(p) * 2.79e-7f) / static_cast<float>(RATE);
    m_uiPattern = m_auiOrder[m_uiPosition];
    m_uiTickFramesLeft = 0;
    if (iPrint) VnLog("Module Name:%s", m_acName);
}

void VnModulePlayer::RefreshStep(Channel& c)
{
    const int32_t iPeriod =
        c.m_iPeriod < 0 ? 0 : (c.m_iPeriod >= static_cast<int32_t>(PERIODS) ? PERIODS - 1 : c.m_iPeriod);
    c.m_fStep = m_afFrequency[iPeriod];
}

// Keeps the volume within 0..64, the rows of the volume table; anything above 63 counts as full.
void VnModulePlayer::VolumeSlide(Channel& c)
{
    c.m_iVolume += c.m_iSlide;
    if (c.m_iVolume <= 0) c.m_iVolume = 0;
    if (c.m_iVolume > 63) c.m_iVolume = 64;
}

void VnModulePlayer::ReadRow()
{
    // Past the last row the song moves to its next order entry, and after the last entry back to
    // the first, so it never ends.
    if (m_iRow > 63) {
        ++m_uiPosition;
        m_iRow = 0;
        if (m_uiPosition >= m_uiSongLength) m_uiPosition = 0;
        m_uiPattern = m_auiOrder[m_uiPosition];
    }
    for (int ch = 0; ch < 4; ++ch) {
        const Cell& cell = m_patterns[(static_cast<size_t>(m_uiPattern) * 64 + m_iRow) * 4 + ch];
        Channel& c = m_aChannels[ch];
        // A sample number without a period changes sample and volume but leaves the play position
        // where it is.
        if (cell.m_uiSample != 0) {
            const Sample& s = m_aSamples[cell.m_uiSample - 1];
            c.m_pSample = &s;
            c.m_iVolume = s.m_uiVolume;
            c.m_fLength = s.m_uiLength;
            c.m_fRepeatStart = s.m_uiRepeatStart;
            c.m_fRepeatLength = s.m_uiRepeatLength;
            c.m_bActive = true;
        }
        if (cell.m_uiPeriod != 0) {
            // With effect 3 the period is only a target to slide to; the note sounding now is not
            // restarted.
            if (cell.m_uiEffect == 3) {
                c.m_iTarget = cell.m_uiPeriod;
            } else {
                c.m_iPeriod = cell.m_uiPeriod;
                RefreshStep(c);
                c.m_bLooping = false;
                c.m_fPosition = 0.0f;
                // A loop end of 0 makes MixChannel work out the loop when the sample first runs
                // into it.
                c.m_fLoopEnd = 0.0f;
            }
        }
        c.m_uiEffect = cell.m_uiEffect;
        c.m_uiParameter = cell.m_uiParameter;
    }
}

// Runs once per row, after all four cells are read. Effects that act once clear themselves through
// consume, so TickEffects finds nothing left to do; sliding ones only store their amount here.
void VnModulePlayer::RowEffects(Channel& c)
{
    const uint8_t p = c.m_uiParameter;
    auto consume = [&c] { c.m_uiEffect = c.m_uiParameter = 0; };
    // The high digit slides up and wins when both are set: 0x04 gives -4, 0x40 gives 4.
    auto slideOf = [](uint8_t q) { return q < 16 ? -static_cast<int32_t>(q & 15) : static_cast<int32_t>(q >> 4); };
    switch (c.m_uiEffect) {
    case 3:
        // The sign points from the current period towards the target. Parameter 0 keeps the stored
        // amount; effects 4 and 7 share that field.
        if (p) c.m_iStored = c.m_iPeriod < c.m_iTarget ? p : -static_cast<int32_t>(p);
        break;
    case 4:
    case 7:
        if (p) c.m_iStored = p;
        break;
    case 6:
        c.m_iSlide = slideOf(p);
        break;
    case 9:
        // The offset counts in blocks of 256 samples: parameter 16 starts at 4096.
        c.m_fPosition = static_cast<float>(p) * 256.0f;
        consume();
        break;
    case 10:
        if ((p & 15) && (p >> 4))
            consume();
        else
            c.m_iSlide = slideOf(p);
        break;
    case 11:
        m_uiPosition = p;
        m_iRow = 64;
        consume();
        break;
    case 12:
        c.m_iVolume = p;
        consume();
        break;
    case 13:
        m_iRow = p ? p : 64;
        consume();
        break;
    case 14: {
        // Effect 14 carries a command in the high digit and its amount in the low one. Periods
        // stay within 113..856.
        const int32_t x = p & 15;
        switch (p >> 4) {
        case 0x1:
            c.m_iPeriod -= x;
            if (c.m_iPeriod < 113) c.m_iPeriod = 113;
            RefreshStep(c);
            consume();
            break;
        case 0x2:
            c.m_iPeriod += x;
            if (c.m_iPeriod > 855) c.m_iPeriod = 856;
            RefreshStep(c);
            consume();
            break;
        case 0xA:
            c.m_iVolume += x;
            if (c.m_iVolume > 63) c.m_iVolume = 64;
            consume();
            break;
        case 0xB:
            c.m_iVolume -= x;
            if (c.m_iVolume < 1) c.m_iVolume = 0;
            consume();
            break;
        default:
            break;
        }
        break;
    }
    case 15:
        if (p) {
            m_uiTick = 0;
            // The tick length is fixed, so a parameter above 27 is turned into ticks per row: 125
            // gives 750 / 125 = 6. The smallest result is 2, for 255, never 0.
            m_uiSpeed = p > 27 ? static_cast<uint8_t>(750 / p) : p;
        }
        consume();
        break;
    default:
        break;
    }
}

void VnModulePlayer::TickEffects(Channel& c)
{
    auto portamento = [&] {
        c.m_iPeriod += c.m_iStored;
        // The test for arrival depends on the direction. From 428 to 400 with -10 the period goes
        // 418, 408, then 398, which is set to 400 and ends the effect.
        if ((c.m_iStored >= 0 && c.m_iPeriod >= c.m_iTarget) || (c.m_iStored < 0 && c.m_iPeriod <= c.m_iTarget)) {
            c.m_iPeriod = c.m_iTarget;
            c.m_uiEffect = c.m_uiParameter = 0;
        }
        RefreshStep(c);
    };
    switch (c.m_uiEffect) {
    case 1:
        c.m_iPeriod -= c.m_uiParameter;
        if (c.m_iPeriod <= 113) {
            c.m_iPeriod = 113;
            c.m_uiEffect = c.m_uiParameter = 0;
        }
        RefreshStep(c);
        break;
    case 2:
        c.m_iPeriod += c.m_uiParameter;
        if (c.m_iPeriod > 855) {
            c.m_iPeriod = 856;
            c.m_uiEffect = c.m_uiParameter = 0;
        }
        RefreshStep(c);
        break;
    case 3:
        portamento();
        break;
    case 4:
        RefreshStep(c);
        c.m_uiPhase = static_cast<uint8_t>(c.m_uiPhase + c.m_iStored / 16);
        break;
    case 5:
        portamento();
        VolumeSlide(c);
        break;
    case 6:
        c.m_uiPhase = static_cast<uint8_t>(c.m_uiPhase + c.m_iStored / 16);
        if (c.m_uiPhase > 63) c.m_uiPhase = static_cast<uint8_t>(c.m_uiPhase % 63);
        RefreshStep(c);
        VolumeSlide(c);
        break;
    case 7:
        c.m_uiPhase = static_cast<uint8_t>(c.m_uiPhase + (c.m_iStored >> 4));
        if (c.m_iVolume < 0) c.m_iVolume = 0;
        if (c.m_iVolume > 64) c.m_iVolume = 64;
        break;
    case 10:
        VolumeSlide(c);
        break;
    default:
        break;
    }
}

// At speed 6 a row is read on every sixth tick. All channels are read before any row effect runs,
// so an effect that moves the row or position acts on the next row, not on this one.
void VnModulePlayer::Tick()
{
    ++m_uiTick;
    if (m_uiTick >= m_uiSpeed) {
        ++m_iRow;
        m_uiTick = 0;
        ReadRow();
        for (Channel& c : m_aChannels) RowEffects(c);
    }
    for (Channel& c : m_aChannels) TickEffects(c);
}

int16_t VnModulePlayer::MixChannel(Channel& c)
{
    if (!c.m_bActive || !c.m_pSample) return 0;
    const std::vector<uint8_t>& data = c.m_pSample->m_data;
    // Once the end is passed the channel stays in its loop until a new note clears the flag.
    if (c.m_fPosition >= c.m_fLength) c.m_bLooping = true;
    size_t i, j;
    if (!c.m_bLooping) {
        i = static_cast<size_t>(c.m_fPosition);
        j = i + 1;
        if (j >= c.m_fLength) j = static_cast<size_t>(c.m_fRepeatStart);
    } else {
        if (c.m_fRepeatLength <= 2.0f) {
            // Only a row that names a sample makes the channel active again.
            c.m_bActive = false;
            return 0;
        }
        if (c.m_fPosition >= c.m_fLoopEnd) {
            c.m_fLoopEnd = c.m_fRepeatStart + c.m_fRepeatLength;
            // With repeat start 200 and length 100, position 300.4 wraps to 200.4. On entry from
            // the end of a longer sample, 1000.3 first gives 900.3, and the remainder below brings
            // it to 200.3.
            c.m_fPosition = c.m_fPosition - c.m_fLoopEnd + c.m_fRepeatStart;
            // A step longer than the loop stays inside it, and so does a position left
            // below a loop that a sample changed under way (a longer repeat than the old one).
            if (c.m_fPosition < c.m_fRepeatStart || c.m_fPosition >= c.m_fLoopEnd) {
                c.m_fPosition = c.m_fRepeatStart + std::fmod(c.m_fPosition - c.m_fRepeatStart, c.m_fRepeatLength);
                // fmod keeps the sign of its first argument, so a position below the loop needs
                // one length added; the line after catches rounding at the edges.
                if (c.m_fPosition < c.m_fRepeatStart) c.m_fPosition += c.m_fRepeatLength;
                if (c.m_fPosition >= c.m_fLoopEnd || c.m_fPosition < c.m_fRepeatStart) c.m_fPosition = c.m_fRepeatStart;
            }
        }
        i = static_cast<size_t>(c.m_fPosition);
        j = i + 1;
        if (j >= c.m_fLoopEnd) j = static_cast<size_t>(c.m_fRepeatStart);
    }
    // Guards the array when position and sample data disagree; the channel gives silence for this
    // frame and does not advance.
    if (i >= data.size()) return 0;
    if (j >= data.size()) j = i;
    const float f = c.m_fPosition - static_cast<float>(i);
    // Linear interpolation: values 100 and 140 at fraction 0.25 give 110.
    const int s = static_cast<int>((1.0f - f) * data[i] + f * data[j]);
    c.m_fPosition += c.m_fStep;
    int iVolume = c.m_iVolume < 0 ? 0 : (c.m_iVolume > 64 ? 64 : c.m_iVolume);
    return m_aiVolumeTable[iVolume][s < 0 ? 0 : (s > 255 ? 255 : s)];
}

void VnModulePlayer::Render(int16_t* pOut, uint32_t uiFrames)
{
    while (uiFrames > 0) {
        // The frames left in a tick carry over between calls, so the output does not depend on how
        // the caller cuts its requests.
        if (m_uiTickFramesLeft == 0) {
            Tick();
            m_uiTickFramesLeft = TICK_FRAMES;
        }
        const uint32_t n = uiFrames < m_uiTickFramesLeft ? uiFrames : m_uiTickFramesLeft;
        for (uint32_t k = 0; k < n; ++k) {
            const int16_t a = MixChannel(m_aChannels[0]);
            const int16_t b = MixChannel(m_aChannels[1]);
            const int16_t c = MixChannel(m_aChannels[2]);
            const int16_t d = MixChannel(m_aChannels[3]);
            // Channels 0 and 3 go left, 1 and 2 right; the table's range keeps both sums within 16
            // bits.
            pOut[0] = static_cast<int16_t>(a + d);
            pOut[1] = static_cast<int16_t>(b + c);
            pOut += 2;
        }
        m_uiTickFramesLeft -= n;
        uiFrames -= n;
    }
}
