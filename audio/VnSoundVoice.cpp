/*
 * Plays one sound through a device buffer that either holds the whole sound or, for streams, is a
 * two-second ring refilled one half at a time. A voice loads the reader and the buffer, then
 * copies volume, pan, pitch and 3D placement from its shared source to the device; the buffer does
 * the locking, the filling and the count of played bytes. Load has to succeed before Play, and
 * Update has to keep running while the sound plays, because only that pass notices the end and
 * refills the ring. The source's m_uiBufferPlaying flag links these steps: Start sets it, Stop
 * clears it, and Pause, Stop, Service and Update do nothing without it.
 */
#include "audio/VnSoundVoice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/VnAudioLevels.h"
#include "audio/VnAudioStreamReader.h"
#include "core/log/VnLog.h"

namespace
{
// A result without a name gives null; Create then logs nothing but still fails.
const char* CreateFailureName(int32_t iResult)
{
    switch (iResult) {
    case VN_DSERR_NOAGGREGATION:
        return "DSERR_NOAGGREGATION";
    case VN_DSERR_OUTOFMEMORY:
        return "DSERR_OUTOFMEMORY";
    case VN_DSERR_INVALIDPARAM:
        return "DSERR_INVALIDPARAM";
    case VN_DSERR_ALLOCATED:
        return "DSERR_ALLOCATED";
    case VN_DSERR_CONTROLUNAVAIL:
        return "DSERR_CONTROLUNAVAIL";
    case VN_DSERR_INVALIDCALL:
        return "DSERR_INVALIDCALL";
    case VN_DSERR_BADFORMAT:
        return "DSERR_BADFORMAT";
    case VN_DSERR_UNINITIALIZED:
        return "DSERR_UNINITIALIZED";
    case VN_DSERR_BUFFERTOOSMALL:
        return "DSERR_BUFFERTOOSMALL";
    case VN_DSERR_DS8_REQUIRED:
        return "DSERR_DS8_REQUIRED";
    default:
        return nullptr;
    }
}

// Eight-bit samples are unsigned with their middle at 128; wider ones are signed, so their silence
// is 0.
uint8_t SilenceOf(const VnHostWaveFormat& f) { return f.wBitsPerSample == 8 ? 128 : 0; }
} // namespace

// ---------------------------------------------------------------------------
// Buffers

SoundBuffer::SoundBuffer(VnHostSoundDevice* pDevice, SoundVoice* pOwner) : m_pOwner(pOwner), m_pDevice(pDevice) {}

// The reader and the device buffer are owned here; the device and the owning voice are only
// borrowed.
SoundBuffer::~SoundBuffer()
{
    delete m_pReader;
    delete m_pBuffer;
}

// The flag is read from the definition at each call, so clearing it during play lets Service stop
// the voice at the next end.
bool SoundBuffer::IsLooping() const
{
    const VnSoundVoiceDefinition* pDef = m_pOwner->GetSource()->m_pDefinition;
    return pDef && (pDef->m_uiFlags & VN_AUDIO_DEF_PLAY_LOOPED);
}

// The answer depends on the reader as well as the definition, so OpenReader has to run before
// Create asks.
bool SoundBuffer::IsStreaming() const
{
    const VnSoundVoiceDefinition* pDef = m_pOwner->GetSource()->m_pDefinition;
    // A module renders without end: it can only be streamed.
    return (pDef && (pDef->m_uiFlags & VN_AUDIO_DEF_STREAMING)) || (m_pReader && m_pReader->IsEndless());
}

// The former reader is gone even when the new one fails to open; m_pReader is then null.
int SoundBuffer::OpenReader(const char* pcName)
{
    delete m_pReader;
    m_pReader = VnOpenSoundReader(pcName);
    return m_pReader ? 1 : 0;
}

int SoundBuffer::Create(const VnHostWaveFormat& format, uint32_t uiFlags, const VnSoundBufferSettings& settings)
{
    m_format = format;
    const VnSoundVoiceDefinition* pDef = m_pOwner->GetSource()->m_pDefinition;
    const bool bStreamed = IsStreaming();
    uint32_t uiBytes = 0;
    if (bStreamed) {
        // Two seconds of sound, so that each half is nAvgBytesPerSec long: 16-bit stereo at 44100
        // Hz gives 176400 bytes per half and 352800 in all.
        uiBytes = 2 * format.nAvgBytesPerSec;
    } else {
        uiBytes = pDef ? pDef->m_uiSize : 0;
        m_uiBytesWritten = uiBytes;
        // All the data is present from the start, so Service can compare the played bytes with the
        // full length at once.
        m_uiEndReached = 1;
    }
    VnHostSoundBufferDesc desc;
    desc.dwFlags = VN_DSBCAPS_GETCURRENTPOSITION2 | VN_DSBCAPS_LOCSOFTWARE | uiFlags | settings.m_uiExtraFlags;
    if (settings.m_uiForceSoftware) desc.dwFlags |= VN_DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = uiBytes;
    desc.format = format;
    delete m_pBuffer;
    m_pBuffer = nullptr;
    // A missing device takes the same failure path as a refused buffer.
    const int32_t iResult = m_pDevice ? m_pDevice->CreateSoundBuffer(desc, &m_pBuffer) : VN_DSERR_UNINITIALIZED;
    if (iResult != VN_DS_OK) {
        if (const char* pcName = CreateFailureName(iResult)) VnLog("Create Second Sound Buffer Failed:%s!", pcName);
        m_pBuffer = nullptr;
        return 0;
    }
    m_uiBufferBytes = uiBytes;
    m_uiStreamed = bStreamed ? 1 : 0;
    if (!bStreamed) {
        void* pData = nullptr;
        uint32_t uiLocked = 0;
        if (Lock(0, uiBytes, &pData, &uiLocked)) {
            // The copy is bounded by both the locked region and the definition's size, so neither
            // is overrun.
            if (pDef && pDef->m_pData) std::memcpy(pData, pDef->m_pData, std::min(uiLocked, pDef->m_uiSize));
            Unlock(pData, uiLocked);
        }
    }
    return 1;
}

int SoundBuffer::Lock(uint32_t uiOffset, uint32_t uiBytes, void** ppData, uint32_t* puiBytes)
{
    if (!m_pBuffer) return 0;
    int32_t iResult = m_pBuffer->Lock(uiOffset, uiBytes, ppData, puiBytes);
    // A lost buffer is restored and locked once more; a second failure is reported to the caller
    // as 0.
    if (iResult == VN_DSERR_BUFFERLOST && m_pBuffer->Restore() == VN_DS_OK)
        iResult = m_pBuffer->Lock(uiOffset, uiBytes, ppData, puiBytes);
    return iResult == VN_DS_OK ? 1 : 0;
}

int SoundBuffer::Unlock(void* pData, uint32_t uiBytes)
{
    return m_pBuffer && m_pBuffer->Unlock(pData, uiBytes) == VN_DS_OK ? 1 : 0;
}

// Returns bytes, while puiFramesRead receives whole frames: with 4-byte frames, 1000 wanted and
// 2000 bytes delivered, it gets 500. A zero block align reads nothing and avoids the division.
uint32_t SoundBuffer::ReadFrames(void* pDestination, uint32_t uiFrames, uint32_t* puiFramesRead)
{
    const uint32_t uiAlign = m_format.nBlockAlign;
    uint32_t uiBytes = 0;
    if (m_pReader && uiAlign) uiBytes = m_pReader->Read(pDestination, uiFrames * uiAlign);
    if (puiFramesRead) *puiFramesRead = uiAlign ? uiBytes / uiAlign : 0;
    return uiBytes;
}

// Fills the rest of a half by starting the sound over as often as needed; the caller has already
// rewound the reader once. With 10 frames left and a sound of 4, the reads give 4, 4 and 2 frames.
void SoundBuffer::LoopingRefill(uint8_t* pData, uint32_t uiRest)
{
    const uint32_t uiAlign = m_format.nBlockAlign;
    bool bEmptyAfterRewind = false;
    while (uiRest >= uiAlign && uiAlign) {
        uint32_t uiGot = 0;
        const uint32_t uiWanted = uiRest / uiAlign;
        ReadFrames(pData, uiWanted, &uiGot);
        pData += uiGot * uiAlign;
        uiRest -= uiGot * uiAlign;
        if (uiGot < uiWanted) {
            // A sound with no frames after its rewind would loop here for ever.
            if (uiGot == 0 && bEmptyAfterRewind) break;
            // True here means just rewound; only a following read of zero frames proves the sound
            // empty.
            bEmptyAfterRewind = m_pReader && m_pReader->Rewind();
            if (!bEmptyAfterRewind) break;
        } else {
            bEmptyAfterRewind = false;
        }
    }
    // What remains is less than one frame, or everything left after a failed rewind, and must not
    // keep old samples.
    std::memset(pData, SilenceOf(m_format), uiRest);
}

void SoundBuffer::FillHalf(uint8_t* pData, uint32_t uiBytes, bool bPriming)
{
    const uint32_t uiAlign = m_format.nBlockAlign ? m_format.nBlockAlign : 1;
    // One second of frames, never more than the half holds.
    const uint32_t uiFrames = std::min(m_format.nSamplesPerSec, uiBytes / uiAlign);
    uint32_t uiGot = 0;
    const uint32_t uiRead = ReadFrames(pData, uiFrames, &uiGot);
    // Counts the sound's own bytes up to its first end, without padding or repeats, so at that
    // point it stands for the length that Service compares against.
    if (!m_uiEndReached) m_uiBytesWritten += uiRead;
    // With 176400 bytes and 4-byte frames, 44100 frames are wanted. If 10000 arrive, the end is
    // marked, 40000 bytes are kept, and the other 136400 are filled by the loop or with silence.
    if (uiGot < uiFrames || uiRead < uiBytes) {
        if (uiGot < uiFrames) m_uiEndReached = 1;
        const bool bLooping = IsLooping() && uiGot < uiFrames;
        if (uiGot < uiFrames && (bLooping || bPriming) && m_pReader) m_pReader->Rewind();
        if (bLooping)
            LoopingRefill(pData + uiRead, uiBytes - uiRead);
        else
            std::memset(pData + uiRead, SilenceOf(m_format), uiBytes - uiRead);
    }
}

// Fills the first half of a stream before the device starts, so playback never begins on stale
// data. When the fill fails, FillLocked has already stopped the voice and the start is skipped.
void SoundBuffer::Prime()
{
    m_uiLastPlayCursor = 0;
    if (m_uiStreamed && m_pBuffer) {
        if (m_pReader) m_pReader->Rewind();
        if (!FillLocked(0, m_format.nAvgBytesPerSec, true)) return;
    }
    // The first half is ready, so the first Service pass fills the second one while the cursor is
    // still in the first.
    m_iNextHalf = 1;
    m_pOwner->SendVolume();
    m_pOwner->Restart();
}

int SoundBuffer::Start()
{
    if (!m_pBuffer) return 0;
    m_pBuffer->SetCurrentPosition(0);
    // A streamed buffer is a ring, so the device loops it even for a sound played once; Service
    // decides when that sound ends.
    m_pBuffer->Play((IsLooping() || m_uiStreamed) ? VN_DSBPLAY_LOOPING : 0);
    m_pOwner->GetSource()->m_uiBufferPlaying.store(1);
    m_pOwner->SetPlayedBytes(0);
    m_uiLastPlayCursor = 0;
    return 1;
}

// A flag of 1 halts the device and any other value resumes it. The cursor and the playing flag
// stay as they are, but Service takes a halted device for an ended one, so Update must not run on
// a paused voice.
void SoundBuffer::Pause(int iFlag)
{
    if (!m_pOwner->GetSource()->m_uiBufferPlaying.load() || !m_pBuffer) return;
    if (iFlag == 1)
        m_pBuffer->Stop();
    else // resumed as it was started: a sound played once must not wrap past its end
        m_pBuffer->Play((IsLooping() || m_uiStreamed) ? VN_DSBPLAY_LOOPING : 0);
}

void SoundBuffer::Stop()
{
    if (!m_pOwner->GetSource()->m_uiBufferPlaying.load() || !m_pBuffer) return;
    m_pBuffer->Stop();
    m_pOwner->GetSource()->m_uiBufferPlaying.store(0);
    m_pBuffer->SetCurrentPosition(0);
    m_iNextHalf = 0;
    m_pOwner->SetPlayedBytes(0);
    m_uiLastPlayCursor = 0;
}

// Adds the cursor's movement since the last pass to the played bytes, handles the end, then
// refills a stream. It must run well within one buffer length, since a whole lap between two
// passes cannot be seen.
void SoundBuffer::Service()
{
    VnSoundVoiceSource* pSource = m_pOwner->GetSource();
    if (!pSource->m_uiBufferPlaying.load() || !m_pBuffer) return;
    const bool bLooping = IsLooping();
    uint32_t uiCursor = 0, uiStatus = 0;
    m_pBuffer->GetCurrentPosition(&uiCursor, nullptr);
    m_pBuffer->GetStatus(&uiStatus);
    m_pOwner->SetPlayCursor(uiCursor);
    // The length at which the cursor wraps. In a ring of 352800 bytes, moving from 350000 to 1000
    // counts 2800 + 1000 = 3800 bytes.
    const uint32_t uiWrap = m_uiStreamed ? m_uiBufferBytes : m_uiBytesWritten;
    if (uiCursor >= m_uiLastPlayCursor)
        m_pOwner->AddPlayedBytes(uiCursor - m_uiLastPlayCursor);
    else
        m_pOwner->AddPlayedBytes((uiWrap - m_uiLastPlayCursor) + uiCursor);
    m_uiLastPlayCursor = uiCursor;
    const bool bFinished = m_uiEndReached && m_pOwner->GetPlayedBytes() >= m_uiBytesWritten;
    const bool bStopped = !(uiStatus & VN_DSBSTATUS_PLAYING);
    if (bFinished || bStopped) {
        if (!bLooping) {
            m_pOwner->Stop();
            return;
        }
        pSource->m_uiStatus.fetch_or(VN_AUDIO_STATUS_LOOP_PASSED);
        const uint32_t uiPlayed = m_pOwner->GetPlayedBytes();
        // The excess over one length belongs to the next round: 103000 played of a 100000-byte
        // sound leaves 3000.
        m_pOwner->SetPlayedBytes(uiPlayed >= m_uiBytesWritten ? uiPlayed - m_uiBytesWritten : 0);
        if (bFinished && !bStopped) {
            // The refill below uses this fresher cursor; m_uiLastPlayCursor keeps the earlier
            // reading, so the next pass still counts the bytes between.
            m_pBuffer->GetCurrentPosition(&uiCursor, nullptr);
            m_pOwner->SetPlayCursor(uiCursor);
        }
    }
    if (!m_uiStreamed) return;
    const uint32_t uiHalf = m_format.nAvgBytesPerSec;
    uint32_t uiOffset = 0;
    // Only the half the cursor is not in may be written. With halves of 176400, a cursor at 50000
    // lets the second half be filled; nothing more happens until the cursor reaches 176400, when
    // the first half is due.
    if (uiCursor < uiHalf && m_iNextHalf == 1)
        uiOffset = uiHalf;
    else if (uiCursor >= uiHalf && m_iNextHalf == 0)
        uiOffset = 0;
    else
        return;
    if (!FillLocked(uiOffset, uiHalf, false)) return;
    // Flipped only after a successful fill, so each half is written once per lap.
    m_iNextHalf = 1 - m_iNextHalf;
}

bool SoundBuffer::FillLocked(uint32_t uiOffset, uint32_t uiBytes, bool bPriming)
{
    // A stream that cannot get its memory stops its voice, refused by name: neither the program nor the
    // audio thread ends, and the device buffer is never left locked.
    auto refuse = [this] {
        const VnSoundVoiceDefinition* pDef = m_pOwner->GetSource()->m_pDefinition;
        VnLog("Sound \"%s\": not enough memory to play it; refused.", pDef ? pDef->m_fileName.GetCStr() : "");
        m_pOwner->Stop();
        return false;
    };
    void* pData = nullptr;
    uint32_t uiLocked = 0;
    try {
        if (!Lock(uiOffset, uiBytes, &pData, &uiLocked)) {
            m_pOwner->Stop();
            return false;
        }
    } catch (const std::bad_alloc&) {
        return refuse();
    }
    bool bFilled = true;
    try {
        FillHalf(static_cast<uint8_t*>(pData), uiLocked, bPriming);
    } catch (const std::bad_alloc&) {
        // Silence replaces whatever the interrupted fill left, and the buffer is unlocked below
        // before refuse stops the voice.
        std::memset(pData, SilenceOf(m_format), uiLocked);
        bFilled = false;
    }
    Unlock(pData, uiLocked);
    return bFilled || refuse();
}

// ---------------------------------------------------------------------------
// Voices

SoundVoice::~SoundVoice() { delete m_pBuffer; }

int SoundVoice::Pause(int iFlag)
{
    if (m_pBuffer) m_pBuffer->Pause(iFlag);
    return 1;
}

// The buffer's own Stop returns early when nothing plays, so the counters are cleared here as
// well.
int SoundVoice::Stop()
{
    if (m_pBuffer) m_pBuffer->Stop();
    m_uiPlayedBytes = 0;
    if (m_pBuffer) m_pBuffer->SetLastPlayCursor(0);
    return 1;
}

// Starts from the beginning without filling anything; a stream needs Prime to have written its
// first half.
int SoundVoice::Restart() { return m_pBuffer ? m_pBuffer->Start() : 0; }

void SoundVoice::SendVolume()
{
    const float f = m_pSource->m_fCurrentVolume.load(std::memory_order_relaxed);
    // The value is remembered only once a device buffer exists, so one set earlier is still sent
    // after loading.
    if (f == m_fLastVolume || !m_pBuffer || !m_pBuffer->GetDeviceBuffer()) return;
    m_fLastVolume = f;
    // Above full volume the device refuses the value and would keep an old
    // one: full volume is the nearest it plays.
    m_pBuffer->GetDeviceBuffer()->SetVolume(std::min(LinearToDecibels(f), 0));
}

void SoundVoice::SendPan()
{
    const float f = m_pSource->m_fCurrentPan.load(std::memory_order_relaxed);
    if (f == m_fLastPan || !m_pBuffer || !m_pBuffer->GetDeviceBuffer()) return;
    m_fLastPan = f;
    m_pBuffer->GetDeviceBuffer()->SetPan(PanToDecibels(f));
}

void SoundVoice::SendPitch()
{
    const float f = m_pSource->m_fCurrentPitch.load(std::memory_order_relaxed);
    if (f == m_fLastPitch || !m_pBuffer || !m_pBuffer->GetDeviceBuffer()) return;
    m_fLastPitch = f;
    // The value is a rate in samples per second with its fraction cut off: 22050.7 is sent as
    // 22050. A negative one is remembered but not sent.
    if (f >= 0.0f) m_pBuffer->GetDeviceBuffer()->SetFrequency(static_cast<uint32_t>(f));
}

bool SoundVoice::LoadBuffer(uint32_t uiFlags, bool bMonoOnly)
{
    // A voice that cannot get its memory is refused by name and has no buffer: the node stays silent.
    try {
        return LoadBufferNow(uiFlags, bMonoOnly);
    } catch (const std::bad_alloc&) {
        const VnSoundVoiceDefinition* pDef = m_pSource->m_pDefinition;
        VnLog("Sound \"%s\": not enough memory to play it; refused.", pDef ? pDef->m_fileName.GetCStr() : "");
        delete m_pBuffer;
        m_pBuffer = nullptr;
        return false;
    }
}

// The reader is opened first because both the format and the choice between streamed and whole
// come from it.
bool SoundVoice::LoadBufferNow(uint32_t uiFlags, bool bMonoOnly)
{
    if (!m_pBuffer) m_pBuffer = new SoundBuffer(m_pDevice, this);
    const VnSoundVoiceDefinition* pDef = m_pSource->m_pDefinition;
    if (!pDef || !m_pBuffer->OpenReader(pDef->m_fileName.GetCStr())) {
        delete m_pBuffer;
        m_pBuffer = nullptr;
        return false;
    }
    const VnHostWaveFormat format = *m_pBuffer->GetReader()->GetFormat();
    if (bMonoOnly && format.nChannels != 1) {
        VnLog("Sound \"%s\" cannot play in 3D: it is not mono", pDef->m_fileName.GetCStr());
        // The buffer object stays, without a device buffer from this call; the 3D voice's Load
        // deletes it.
        return false;
    }
    m_pBuffer->Create(format, uiFlags, m_settings);
    return m_pBuffer->GetDeviceBuffer() != nullptr;
}

int SoundVoice2D::Load()
{
    // The device accepts volume, pan and frequency changes only on a buffer created with the
    // matching control flags.
    if (!LoadBuffer(VN_DSBCAPS_CTRLFREQUENCY | VN_DSBCAPS_CTRLPAN | VN_DSBCAPS_CTRLVOLUME, false)) return 0;
    SendVolume();
    SendPan();
    SendPitch();
    return 1;
}

int SoundVoice2D::Play()
{
    if (!m_pBuffer || !m_pBuffer->GetDeviceBuffer()) return 0;
    // Levels go out before Prime starts the device, so the first samples are already heard with
    // them.
    SendVolume();
    SendPan();
    SendPitch();
    m_pBuffer->Prime();
    return 1;
}

int SoundVoice2D::Update()
{
    if (!m_pBuffer || !m_pSource->m_uiBufferPlaying.load()) return 0;
    // This pass may end the sound; Update still returns 1 then, and the playing flag tells the
    // difference.
    m_pBuffer->Service();
    if (!m_pBuffer->GetDeviceBuffer()) return 0;
    SendVolume();
    SendPan();
    SendPitch();
    return 1;
}

// Builds the block on a copy of the last one, so untouched fields such as the mode survive, and
// returns true only when something changed, which saves a device call.
bool SoundVoice3D::BuildBlock(VnHost3DBuffer& block) const
{
    block = m_block;
    const float* t = m_pSource->m_afPosition;
    const float* p = m_pSource->m_afPreviousPosition;
    block.vPosition = {-t[0], t[1], t[2]};
    // Velocity is the movement between the two stored positions, with x mirrored like the
    // position: from (2, 1, 2) to (3, 1, 2) it is (-1, 0, 0).
    block.vVelocity = {-(t[0] - p[0]), t[1] - p[1], t[2] - p[2]};
    block.flMinDistance = m_pSource->m_fMinDistance.load(std::memory_order_relaxed);
    block.flMaxDistance = m_pSource->m_fMaxDistance.load(std::memory_order_relaxed);
    return !(block == m_block);
}

int SoundVoice3D::Load()
{
    // Pan control is not requested, since DirectSound does not combine it with 3D control; the
    // position places the sound instead.
    if (!LoadBuffer(VN_DSBCAPS_CTRL3D | VN_DSBCAPS_CTRLFREQUENCY | VN_DSBCAPS_CTRLVOLUME, true)) {
        delete m_pBuffer;
        m_pBuffer = nullptr;
        return 0;
    }
    VnHostSoundBuffer* pDevice = m_pBuffer->GetDeviceBuffer();
    // Reading the device's block first keeps its own values for the fields not set below.
    pDevice->GetAllParameters(&m_block);
    m_block.dwMode = VN_DS3DMODE_NORMAL;
    m_block.flMinDistance = m_pSource->m_fMinDistance.load(std::memory_order_relaxed);
    m_block.flMaxDistance = m_pSource->m_fMaxDistance.load(std::memory_order_relaxed);
    const float* t = m_pSource->m_afPosition;
    m_block.vPosition = {-t[0], t[1], t[2]};
    pDevice->SetAllParameters(m_block, VN_DS3D_DEFERRED);
    SendVolume();
    SendPitch();
    return 1;
}

int SoundVoice3D::Play()
{
    if (!m_pBuffer || !m_pBuffer->GetDeviceBuffer()) return 0;
    SendVolume();
    SendPitch();
    VnHost3DBuffer block;
    if (BuildBlock(block)) {
        m_block = block;
        // Applied at once, so the sound does not start at its former place while waiting for a
        // commit.
        m_pBuffer->GetDeviceBuffer()->SetAllParameters(m_block, VN_DS3D_IMMEDIATE);
    }
    m_pBuffer->Prime();
    return 1;
}

int SoundVoice3D::Update()
{
    if (!m_pBuffer || !m_pSource->m_uiBufferPlaying.load()) return 0;
    m_pBuffer->Service();
    if (!m_pBuffer->GetDeviceBuffer()) return 0;
    SendVolume();
    SendPitch();
    VnHost3DBuffer block;
    if (BuildBlock(block)) {
        m_block = block;
        // Deferred changes wait for the device's commit, so the movements of several voices can
        // take effect together.
        m_pBuffer->GetDeviceBuffer()->SetAllParameters(m_block, VN_DS3D_DEFERRED);
    }
    return 1;
}
