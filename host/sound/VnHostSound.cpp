/*
 * Mixes playing PCM buffers into 16-bit stereo, pulled through Mix either by SDL's audio callback
 * or by Advance. For each block, MixLocked clears a float accumulator, has MixBuffer work out
 * gains and a resampling step for each playing buffer, lets MixFrames add the samples, then runs
 * Limit and converts to integers. The device's mutex guards its own mixer state and that of its
 * buffers, so buffer methods lock it through m_pDevice. The device does not own its buffers: a
 * dying buffer takes itself out of the list, and a dying device nulls the back pointers, after
 * which buffer calls that need it report VN_DSERR_UNINITIALIZED.
 */
#include "host/sound/VnHostSound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/os/VnHostLog.h"

namespace
{
// Hundredths of a decibel to a linear gain; the floor is silence.
float GainOfHundredths(int32_t iHundredths)
{
    // The formula alone would give 0.00001 at -10000, so the floor needs its own case to be truly
    // silent.
    if (iHundredths <= VN_DSBVOLUME_MIN) return 0.0f;
    // 2000 is 20 dB per factor of ten, times 100: -2000 gives 0.1 and -600 gives about 0.5.
    return std::pow(10.0f, static_cast<float>(iHundredths) / 2000.0f);
}

// The constructor, ChooseMix and GetCurrentPosition rely on these checks: they divide by
// nBlockAlign and know only 8 or 16 bits and one or two channels.
bool IsValidFormat(const VnHostWaveFormat& f)
{
    if (f.wFormatTag != VN_WAVE_FORMAT_PCM) return false;
    // The mixer takes mono and stereo.
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    // 16-bit stereo needs 2 * 2 = 4 bytes a frame.
    if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return false;
    if (f.nSamplesPerSec < VN_DSBFREQUENCY_MIN || f.nSamplesPerSec > VN_DSBFREQUENCY_MAX) return false;
    // The rate limit above keeps this product small: at most 200000 * 4 = 800000.
    return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

VnHostVector3 Sub(const VnHostVector3& a, const VnHostVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const VnHostVector3& a, const VnHostVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the arguments sets the sign; MixBuffer depends on it to tell right from left.
VnHostVector3 Cross(const VnHostVector3& a, const VnHostVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// One frame of a buffer as left and right in -1..1.
template <int BITS, int CHANNELS>
inline void ReadFrame(const uint8_t* pData, uint32_t uiFrame, float& l, float& r)
{
    // The format is a template argument, so the branch is settled at compile time and costs
    // nothing per sample.
    if constexpr (BITS == 16) {
        const int16_t* p = reinterpret_cast<const int16_t*>(pData) + static_cast<size_t>(uiFrame) * CHANNELS;
        // -32768 becomes exactly -1 and 32767 just under 1. A mono frame gives the same value to
        // both sides.
        l = p[0] * (1.0f / 32768.0f);
        r = CHANNELS > 1 ? p[1] * (1.0f / 32768.0f) : l;
    } else {
        const uint8_t* p = pData + static_cast<size_t>(uiFrame) * CHANNELS;
        // 8-bit PCM is unsigned with its middle at 128: 0 becomes -1, 128 becomes 0 and 255 about
        // 0.99.
        l = (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
        r = CHANNELS > 1 ? (static_cast<int>(p[1]) - 128) * (1.0f / 128.0f) : l;
    }
}

// Adds the buffer's frames (linearly interpolated at the step) into the accumulator.
template <int BITS, int CHANNELS>
void MixFrames(const uint8_t* pData, uint32_t uiFrames, uint64_t& uiPosition, uint64_t uiStep, bool bLooping,
               bool& bPlaying, float fLeft, float fRight, float* pAccumulate, uint32_t uiOut, uint64_t& uiMixed)
{
    // Positions are 32.32 fixed point, so the end is the frame count in the upper half. The
    // position must be below it on entry, and each pass of the loop restores that.
    const uint64_t uiEnd = static_cast<uint64_t>(uiFrames) << 32;
    for (uint32_t i = 0; i < uiOut; ++i) {
        const uint32_t i0 = static_cast<uint32_t>(uiPosition >> 32);
        uint32_t i1 = i0 + 1;
        // After the last frame a loop blends into frame 0, which avoids a step at the seam; a
        // one-shot sound holds its last frame instead of reading past the data.
        if (i1 >= uiFrames) i1 = bLooping ? 0 : i0;
        // The lower 32 bits are the fraction between the two frames: position 2.25 gives i0 = 2
        // and t = 0.25.
        const float t = static_cast<float>(uiPosition & 0xFFFFFFFFull) * (1.0f / 4294967296.0f);
        float l0, r0, l1, r1;
        ReadFrame<BITS, CHANNELS>(pData, i0, l0, r0);
        ReadFrame<BITS, CHANNELS>(pData, i1, l1, r1);
        // Added, not assigned, because the accumulator already holds the buffers mixed before this
        // one.
        pAccumulate[2 * i] += (l0 + (l1 - l0) * t) * fLeft;
        pAccumulate[2 * i + 1] += (r0 + (r1 - r0) * t) * fRight;
        // Counts output frames, not source frames: at a step of 0.5 each source frame counts
        // twice.
        ++uiMixed;
        uiPosition += uiStep;
        if (uiPosition >= uiEnd) {
            // A one-shot sound that ends is rewound, so the next Play starts from the beginning.
            // The rest of the block gets nothing from this buffer.
            if (!bLooping) {
                bPlaying = false;
                uiPosition = 0;
                return;
            }
            while (uiPosition >= uiEnd) uiPosition -= uiEnd;
        }
    }
}

using MixFunction = void (*)(const uint8_t*, uint32_t, uint64_t&, uint64_t, bool, bool&, float, float, float*, uint32_t,
                             uint64_t&);

// Chosen once per buffer and block, which keeps format tests out of the sample loop. Anything
// other than 16 bits is read as 8, and other than one channel as two, which IsValidFormat makes
// correct.
MixFunction ChooseMix(uint16_t uiBits, uint16_t uiChannels)
{
    if (uiBits == 16) return uiChannels == 1 ? MixFrames<16, 1> : MixFrames<16, 2>;
    return uiChannels == 1 ? MixFrames<8, 1> : MixFrames<8, 2>;
}

// Only the exact value 1 forces headless mode. Otherwise both display variables must be unset or
// empty.
bool IsHeadless()
{
    const char* pcHeadless = std::getenv("VN_HEADLESS");
    if (pcHeadless && std::strcmp(pcHeadless, "1") == 0) return true;
    const char* pcDisplay = std::getenv("DISPLAY");
    const char* pcWayland = std::getenv("WAYLAND_DISPLAY");
    return (!pcDisplay || !*pcDisplay) && (!pcWayland || !*pcWayland);
}
} // namespace

// ---------------------------------------------------------------------------
// Buffers

VnHostSoundBuffer::VnHostSoundBuffer(VnHostSoundDevice* pDevice, const VnHostSoundBufferDesc& desc)
    : m_pDevice(pDevice), m_uiFlags(desc.dwFlags), m_uiBytes(desc.dwBufferBytes),
      m_uiFrames(desc.dwBufferBytes / desc.format.nBlockAlign), m_format(desc.format),
      m_data(desc.dwBufferBytes, desc.format.wBitsPerSample == 8 ? uint8_t{128} : uint8_t{0})
{}

// Remove waits for the device's lock, so a block being mixed is finished before the sample data is
// freed.
VnHostSoundBuffer::~VnHostSoundBuffer()
{
    if (m_pDevice) m_pDevice->Remove(this);
}

int32_t VnHostSoundBuffer::Lock(uint32_t uiOffset, uint32_t uiBytes, void** ppData, uint32_t* puiBytes)
{
    if (!ppData || !puiBytes) return VN_DSERR_INVALIDPARAM;
    *ppData = nullptr;
    *puiBytes = 0;
    // The end is tested by subtraction because offset + bytes could wrap around in 32 bits. In a
    // 1000-byte buffer, offset 900 with 200 bytes is refused, since 200 > 100.
    if (uiBytes == 0 || uiOffset >= m_uiBytes || uiBytes > m_uiBytes - uiOffset) return VN_DSERR_INVALIDPARAM;
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    // One lock at a time: a second one would refill m_staging under the pointer already handed
    // out.
    if (m_bLocked) return VN_DSERR_INVALIDCALL;
    // The copy starts with the present contents, so bytes the caller leaves alone go back
    // unchanged at Unlock.
    m_staging.assign(m_data.begin() + uiOffset, m_data.begin() + uiOffset + uiBytes);
    m_uiLockOffset = uiOffset;
    m_bLocked = true;
    *ppData = m_staging.data();
    *puiBytes = uiBytes;
    return VN_DS_OK;
}

// Needs the pointer that Lock returned. uiBytes may be less than was locked; then only that many
// bytes from the start of the region are stored. On a mismatch the buffer stays locked, so the
// caller can try again.
int32_t VnHostSoundBuffer::Unlock(void* pData, uint32_t uiBytes)
{
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    if (!m_bLocked || pData != m_staging.data() || uiBytes > m_staging.size()) return VN_DSERR_INVALIDPARAM;
    // Done under the device's lock, so the mixer sees either the old region or the new one, never
    // a mix of both.
    std::memcpy(m_data.data() + m_uiLockOffset, m_staging.data(), uiBytes);
    m_bLocked = false;
    return VN_DS_OK;
}

// Starts from the current position, so a sound halted by Stop resumes where it was. Calling it on
// a playing buffer only changes the looping mode: without the flag, a loop runs to its end and
// stops.
int32_t VnHostSoundBuffer::Play(uint32_t uiFlags)
{
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    m_bPlaying = true;
    m_bLooping = (uiFlags & VN_DSBPLAY_LOOPING) != 0;
    return VN_DS_OK;
}

int32_t VnHostSoundBuffer::Stop()
{
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    m_bPlaying = false;
    return VN_DS_OK;
}

int32_t VnHostSoundBuffer::SetCurrentPosition(uint32_t uiBytes)
{
    if (uiBytes > m_uiBytes) return VN_DSERR_INVALIDPARAM;
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    // Rounds down to a whole frame: with 4-byte frames, byte 10 becomes frame 2. The fraction is
    // cleared.
    m_uiPosition = static_cast<uint64_t>(uiBytes / m_format.nBlockAlign) << 32;
    // An offset at the very end, or in a trailing partial frame, would leave the position outside
    // the data that MixFrames may read, so it goes back to the start.
    if ((m_uiPosition >> 32) >= m_uiFrames) m_uiPosition = 0;
    return VN_DS_OK;
}

int32_t VnHostSoundBuffer::GetCurrentPosition(uint32_t* puiPlay, uint32_t* puiWrite) const
{
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    // The fraction is dropped, so the play offset is always frame aligned.
    const uint32_t uiPlay = static_cast<uint32_t>(m_uiPosition >> 32) * m_format.nBlockAlign;
    if (puiPlay) *puiPlay = uiPlay;
    if (puiWrite) {
        // The mixer reads ahead by at most one output period; ten milliseconds is well past it.
        const uint32_t uiAhead = (m_format.nAvgBytesPerSec / 100) / m_format.nBlockAlign * m_format.nBlockAlign;
        *puiWrite = m_bPlaying ? (uiPlay + uiAhead) % m_uiBytes : uiPlay;
    }
    return VN_DS_OK;
}

// The caller works out bInRange beforehand, and rField is one of this buffer's own members,
// touched only once the lock is held.
template <class T>
int32_t VnHostSoundBuffer::SetControl(uint32_t uiControl, bool bInRange, T& rField, T value)
{
    if (!(m_uiFlags & uiControl)) return VN_DSERR_CONTROLUNAVAIL;
    if (!bInRange) return VN_DSERR_INVALIDPARAM;
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    rField = value;
    return VN_DS_OK;
}

template <class T, class TRead>
int32_t VnHostSoundBuffer::GetControl(T* pOut, uint32_t uiControl, TRead read) const
{
    if (!pOut) return VN_DSERR_INVALIDPARAM;
    // Volume, pan and frequency pass 0 here, so they can be read even on buffers that may not set
    // them; the 3D parameters need their flag.
    if (uiControl && !(m_uiFlags & uiControl)) return VN_DSERR_CONTROLUNAVAIL;
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    *pOut = read();
    return VN_DS_OK;
}

int32_t VnHostSoundBuffer::GetStatus(uint32_t* puiStatus) const
{
    return GetControl(puiStatus, 0, [this] {
        // The looping bit is reported only while playing, though m_bLooping keeps its value after
        // a stop.
        return m_bPlaying ? (VN_DSBSTATUS_PLAYING | (m_bLooping ? VN_DSBSTATUS_LOOPING : 0u)) : 0u;
    });
}

int32_t VnHostSoundBuffer::SetVolume(int32_t iHundredthsDb)
{
    return SetControl(VN_DSBCAPS_CTRLVOLUME, iHundredthsDb >= VN_DSBVOLUME_MIN && iHundredthsDb <= VN_DSBVOLUME_MAX,
                      m_iVolume, iHundredthsDb);
}

int32_t VnHostSoundBuffer::GetVolume(int32_t* piHundredthsDb) const
{
    return GetControl(piHundredthsDb, 0, [this] { return m_iVolume; });
}

int32_t VnHostSoundBuffer::SetPan(int32_t iPan)
{
    return SetControl(VN_DSBCAPS_CTRLPAN, iPan >= VN_DSBPAN_LEFT && iPan <= VN_DSBPAN_RIGHT, m_iPan, iPan);
}

int32_t VnHostSoundBuffer::GetPan(int32_t* piPan) const
{
    return GetControl(piPan, 0, [this] { return m_iPan; });
}

int32_t VnHostSoundBuffer::SetFrequency(uint32_t uiHz)
{
    // VN_DSBFREQUENCY_ORIGINAL is 0, below the minimum, so it must be allowed separately. It is
    // stored as 0 and turned into the format's own rate when read or mixed.
    const bool bInRange =
        uiHz == VN_DSBFREQUENCY_ORIGINAL || (uiHz >= VN_DSBFREQUENCY_MIN && uiHz <= VN_DSBFREQUENCY_MAX);
    return SetControl(VN_DSBCAPS_CTRLFREQUENCY, bInRange, m_uiFrequency, uiHz);
}

int32_t VnHostSoundBuffer::GetFrequency(uint32_t* puiHz) const
{
    return GetControl(puiHz, 0, [this] { return m_uiFrequency ? m_uiFrequency : m_format.nSamplesPerSec; });
}

int32_t VnHostSoundBuffer::GetAllParameters(VnHost3DBuffer* pOut) const
{
    // Returns the values last set, even when they still wait for the commit and the mixer is using
    // the older ones. A caller can thus read, change one field and write back without losing a
    // deferred change.
    return GetControl(pOut, VN_DSBCAPS_CTRL3D, [this] { return m_b3dPending ? m_3dDeferred : m_3d; });
}

int32_t VnHostSoundBuffer::SetAllParameters(const VnHost3DBuffer& params, uint32_t uiApply)
{
    if (!(m_uiFlags & VN_DSBCAPS_CTRL3D)) return VN_DSERR_CONTROLUNAVAIL;
    // A minimum distance above zero keeps MixBuffer's attenuation from dividing by zero. A maximum
    // below the minimum is accepted here and raised when mixing.
    if (!std::isfinite(params.flMinDistance) || !std::isfinite(params.flMaxDistance) || params.flMinDistance <= 0.0f ||
        params.flMaxDistance <= 0.0f || params.dwMode > VN_DS3DMODE_DISABLE)
        return VN_DSERR_INVALIDPARAM;
    if (!m_pDevice) return VN_DSERR_UNINITIALIZED; // the device was released first
    std::lock_guard<std::mutex> lock(m_pDevice->m_mutex);
    if (uiApply == VN_DS3D_DEFERRED) {
        m_3dDeferred = params;
        m_b3dPending = true;
    } else {
        // An immediate set also drops a waiting deferred one; otherwise the next commit would put
        // older values back. Any uiApply other than VN_DS3D_DEFERRED counts as immediate.
        m_3d = params;
        m_b3dPending = false;
    }
    return VN_DS_OK;
}

// ---------------------------------------------------------------------------
// Device

VnHostSoundDevice::VnHostSoundDevice(VnHostSoundOutput eOutput, uint32_t uiOutputRate)
    : m_eOutput(eOutput), m_uiOutputRate(uiOutputRate)
{}

std::unique_ptr<VnHostSoundDevice> VnHostSoundDevice::Create(VnHostSoundOutput eOutput, int32_t* piResult,
                                                             uint32_t uiOutputRate)
{
    if (piResult) *piResult = VN_DS_OK;
    if (uiOutputRate < 8000 || uiOutputRate > 192000) {
        if (piResult) *piResult = VN_DSERR_INVALIDPARAM;
        return nullptr;
    }
    std::unique_ptr<VnHostSoundDevice> pDevice(new VnHostSoundDevice(eOutput, uiOutputRate));
    // On failure the unique_ptr destroys the half-open device, and its destructor undoes whatever
    // part of the SDL set-up had succeeded.
    if (eOutput == VnHostSoundOutput::SDL && !pDevice->OpenSdl(piResult)) return nullptr;
    return pDevice;
}

bool VnHostSoundDevice::OpenSdl(int32_t* piResult)
{
    // Must come before SDL_InitSubSystem, which is where SDL picks its audio driver.
    if (IsHeadless() && !std::getenv("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        VnHostLogF(VN_HOST_LOG_WARNING, "Sound: no audio output (%s); sound is off", SDL_GetError());
        if (piResult) *piResult = VN_DSERR_NODRIVER;
        return false;
    }
    // Recorded at once, so that the destructor balances the initialisation even when opening the
    // device fails below.
    m_bSdlInitialised = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(m_uiOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &VnHostSoundDevice::SdlCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the frequency may differ from the request; SDL converts the rest. The callback can
    // therefore count on 16-bit stereo.
    m_uiSdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_uiSdlDevice == 0) {
        VnHostLogF(VN_HOST_LOG_WARNING, "Sound: the audio device could not be opened (%s); sound is off",
                   SDL_GetError());
        if (piResult) *piResult = VN_DSERR_NODRIVER;
        return false;
    }
    // SDL opens the device paused, so the real rate is in place before the first callback uses it
    // for the resampling step and the limiter.
    m_uiOutputRate = static_cast<uint32_t>(have.freq);
    SDL_PauseAudioDevice(m_uiSdlDevice, 0);
    return true;
}

VnHostSoundDevice::~VnHostSoundDevice()
{
    // Closed before the lock is taken: closing waits for a running callback, and that callback
    // needs the same mutex to finish.
    if (m_uiSdlDevice) SDL_CloseAudioDevice(m_uiSdlDevice);
    if (m_bSdlInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Buffers that outlive the device no longer reach it.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (VnHostSoundBuffer* pBuffer : m_buffers) pBuffer->m_pDevice = nullptr;
    m_buffers.clear();
}

void VnHostSoundDevice::SdlCallback(void* pUser, uint8_t* pStream, int iLength)
{
    auto* pDevice = static_cast<VnHostSoundDevice*>(pUser);
    // A stereo frame of 16-bit samples is 4 bytes, so a 2048-byte request is 512 frames.
    pDevice->Mix(reinterpret_cast<int16_t*>(pStream), static_cast<uint32_t>(iLength) / 4);
}

int32_t VnHostSoundDevice::SetCooperativeLevel(void*, uint32_t) { return VN_DS_OK; }

int32_t VnHostSoundDevice::CreateSoundBuffer(const VnHostSoundBufferDesc& desc, VnHostSoundBuffer** ppOut)
{
    if (!ppOut) return VN_DSERR_INVALIDPARAM;
    *ppOut = nullptr;
    if (desc.dwFlags & VN_DSBCAPS_PRIMARYBUFFER) return VN_DSERR_INVALIDCALL;
    // Must pass before a buffer is built, because the constructor divides by nBlockAlign.
    if (!IsValidFormat(desc.format)) return VN_DSERR_BADFORMAT;
    // The last test guarantees at least one whole frame; MixFrames reads frame 0 without checking
    // for an empty buffer.
    if (desc.dwBufferBytes < VN_DSBSIZE_MIN || desc.dwBufferBytes > VN_DSBSIZE_MAX ||
        desc.dwBufferBytes < desc.format.nBlockAlign)
        return VN_DSERR_INVALIDPARAM;
    // Positional sound is mono only.
    if ((desc.dwFlags & VN_DSBCAPS_CTRL3D) && desc.format.nChannels != 1) return VN_DSERR_INVALIDPARAM;
    // The position already decides the balance between left and right, so pan control is not
    // offered with it.
    if ((desc.dwFlags & VN_DSBCAPS_CTRL3D) && (desc.dwFlags & VN_DSBCAPS_CTRLPAN)) return VN_DSERR_INVALIDPARAM;
    VnHostSoundBuffer* pBuffer = nullptr;
    try {
        pBuffer = new VnHostSoundBuffer(this, desc);
    } catch (const std::bad_alloc&) {
        return VN_DSERR_OUTOFMEMORY;
    }
    // Taken only after the buffer is built, so that allocating and filling a large one does not
    // hold up the mixer.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buffers.push_back(pBuffer);
    *ppOut = pBuffer;
    return VN_DS_OK;
}

void VnHostSoundDevice::Remove(VnHostSoundBuffer* pBuffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), pBuffer), m_buffers.end());
}

uint32_t VnHostSoundDevice::GetBufferCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_buffers.size());
}

int32_t VnHostSoundDevice::GetListener(VnHost3DListener* pOut) const
{
    if (!pOut) return VN_DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    *pOut = m_bListenerPending ? m_listenerDeferred : m_listener;
    return VN_DS_OK;
}

int32_t VnHostSoundDevice::SetListener(const VnHost3DListener& params, uint32_t uiApply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (uiApply == VN_DS3D_DEFERRED) {
        m_listenerDeferred = params;
        m_bListenerPending = true;
    } else {
        m_listener = params;
        m_bListenerPending = false;
    }
    return VN_DS_OK;
}

// One lock covers the listener and the buffers, so no block is mixed with some settings old and
// others new. Whatever has nothing pending stays as it is.
int32_t VnHostSoundDevice::CommitDeferredSettings()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bListenerPending) m_listener = m_listenerDeferred;
    m_bListenerPending = false;
    for (VnHostSoundBuffer* pBuffer : m_buffers)
        if (pBuffer->m_b3dPending) {
            pBuffer->m_3d = pBuffer->m_3dDeferred;
            pBuffer->m_b3dPending = false;
        }
    return VN_DS_OK;
}

int32_t VnHostSoundDevice::SetReverb(uint32_t uiPreset, uint32_t uiQuality)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uiReverbPreset = uiPreset;
    m_uiReverbQuality = uiQuality;
    return VN_DS_OK;
}

// pBuffer must not be null. Neither Stop nor SetCurrentPosition resets the count.
uint64_t VnHostSoundDevice::GetFramesMixed(const VnHostSoundBuffer* pBuffer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return pBuffer->m_uiFramesMixed;
}

void VnHostSoundDevice::Mix(int16_t* pOut, uint32_t uiFrames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    MixLocked(pOut, uiFrames);
}

void VnHostSoundDevice::Advance(uint32_t uiFrames)
{
    const size_t uiStart = m_captured.size();
    m_captured.resize(uiStart + static_cast<size_t>(uiFrames) * 2);
    // The pointer is taken after the resize, which may have moved the samples.
    Mix(m_captured.data() + uiStart, uiFrames);
}

// The caller must hold m_mutex, since this walks the buffer list and changes playing states and
// positions.
void VnHostSoundDevice::MixLocked(int16_t* pOut, uint32_t uiFrames)
{
    m_accumulate.assign(static_cast<size_t>(uiFrames) * 2, 0.0f);
    for (VnHostSoundBuffer* pBuffer : m_buffers)
        if (pBuffer->m_bPlaying) MixBuffer(*pBuffer, m_accumulate.data(), uiFrames);
    Limit(m_accumulate.data(), uiFrames);
    for (size_t i = 0; i < m_accumulate.size(); ++i) {
        // Limit already keeps samples under the ceiling; the clamp catches float rounding, so the
        // conversion to 16 bits cannot overflow.
        const float f = std::clamp(m_accumulate[i] * 32768.0f, -VN_LIMITER_CEILING, VN_LIMITER_CEILING);
        pOut[i] = static_cast<int16_t>(std::lrint(f));
    }
}

void VnHostSoundDevice::Limit(float* pFrames, uint32_t uiFrames)
{
    // The gain drops at once to what keeps a frame under the ceiling, so no sum of
    // sounds reaches full scale, and comes back to 1 with a time constant of
    // VN_LIMITER_RELEASE_SECONDS; below the ceiling, at unity gain, samples pass as they are.
    const float fCeiling = VN_LIMITER_CEILING / 32768.0f;
    // The share of the remaining gap to 1 that is closed per frame. At 48000 Hz the time constant
    // is 4800 frames, which gives about 0.0002; after that many frames some 37 % of the gap is
    // left.
    const float fRecover = 1.0f - std::exp(-1.0f / (VN_LIMITER_RELEASE_SECONDS * static_cast<float>(m_uiOutputRate)));
    // The gain carries over from block to block; starting at 1 each time would make the level jump
    // at block edges.
    float g = m_fLimiterGain;
    for (uint32_t i = 0; i < uiFrames; ++i) {
        float& l = pFrames[2 * i];
        float& r = pFrames[2 * i + 1];
        const float fPeak = std::max(std::fabs(l), std::fabs(r));
        // A peak of 2.0 against the ceiling of about 0.891 gives a gain of about 0.446. Both
        // channels share it, so the stereo balance holds.
        if (fPeak * g > fCeiling) g = fCeiling / fPeak;
        l *= g;
        r *= g;
        // Recovery comes after the frame is scaled, so it first affects the next frame, which gets
        // its own peak test.
        g += (1.0f - g) * fRecover;
    }
    m_fLimiterGain = g;
}

void VnHostSoundDevice::MixBuffer(VnHostSoundBuffer& b, float* pAccumulate, uint32_t uiFrames)
{
    const float fVolume = (b.m_uiFlags & VN_DSBCAPS_CTRLVOLUME) ? GainOfHundredths(b.m_iVolume) : 1.0f;
    // Pan attenuates the far channel only, as the sound API does.
    float fLeft = fVolume, fRight = fVolume;
    // The sign is turned so that GainOfHundredths gets an attenuation: pan 600 leaves the right
    // side as it is and roughly halves the left.
    if (b.m_iPan > 0) fLeft *= GainOfHundredths(-b.m_iPan);
    if (b.m_iPan < 0) fRight *= GainOfHundredths(b.m_iPan);
    if ((b.m_uiFlags & VN_DSBCAPS_CTRL3D) && b.m_3d.dwMode != VN_DS3DMODE_DISABLE) {
        // A head-relative position is already measured from the listener, so nothing is
        // subtracted.
        const VnHostVector3 rel =
            b.m_3d.dwMode == VN_DS3DMODE_HEADRELATIVE ? b.m_3d.vPosition : Sub(b.m_3d.vPosition, m_listener.vPosition);
        const float fDistance = std::sqrt(Dot(rel, rel));
        const float fMin = b.m_3d.flMinDistance;
        // std::clamp needs its lower bound not to exceed the upper one.
        const float fMax = std::max(b.m_3d.flMaxDistance, fMin);
        const float fClamped = std::clamp(fDistance, fMin, fMax);
        // Inverse-distance roll-off from the minimum distance, held at the maximum.
        const float fRolloff = std::max(m_listener.flRolloffFactor, 0.0f);
        // With a minimum of 1 and a roll-off of 1, a distance of 4 gives 1 / (1 + 3) = 0.25.
        // Inside the minimum distance, or with a roll-off of 0, the result is 1.
        const float fAttenuation = fMin / (fMin + fRolloff * (fClamped - fMin));
        float fSide = 0.0f;
        // A sound at the listener's own position has no direction; it stays centred and the
        // division by the distance is avoided.
        if (fDistance > 1e-6f) {
            // Top cross front points right in left-handed axes: (0,1,0) x (0,0,1) = (1,0,0).
            VnHostVector3 right = Cross(m_listener.vOrientTop, m_listener.vOrientFront);
            if (b.m_3d.dwMode == VN_DS3DMODE_HEADRELATIVE) right = {1.0f, 0.0f, 0.0f};
            const float fRightLength = std::sqrt(Dot(right, right));
            // The cosine of the angle to the right-hand axis: 1 is fully right, -1 fully left, 0
            // ahead or behind. If front and top are parallel there is no such axis, and the sound
            // stays centred.
            if (fRightLength > 1e-6f) fSide = std::clamp(Dot(rel, right) / (fRightLength * fDistance), -1.0f, 1.0f);
        }
        // The far ear hears at most 70 % less.
        fLeft *= fAttenuation * (1.0f - 0.7f * std::max(fSide, 0.0f));
        // For a sound fully to the right fSide is 1: the left factor falls to 0.3 and the right
        // one stays at 1.
        fRight *= fAttenuation * (1.0f - 0.7f * std::max(-fSide, 0.0f));
    }
    const uint32_t uiRate = b.m_uiFrequency ? b.m_uiFrequency : b.m_format.nSamplesPerSec;
    // Source frames per output frame in 32.32 fixed point: 24000 Hz into 48000 Hz gives 0.5. The
    // shift is done in 64 bits because it would overflow 32.
    const uint64_t uiStep = (static_cast<uint64_t>(uiRate) << 32) / m_uiOutputRate;
    ChooseMix(b.m_format.wBitsPerSample, b.m_format.nChannels)(b.m_data.data(), b.m_uiFrames, b.m_uiPosition, uiStep,
                                                               b.m_bLooping, b.m_bPlaying, fLeft, fRight, pAccumulate,
                                                               uiFrames, b.m_uiFramesMixed);
}
