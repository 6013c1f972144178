// The sound device of the host layer: secondary buffers (whole sounds, or
// rings that a streaming owner refills while they play) with lock and unlock,
// volume in hundredths of a decibel, pan, frequency, play, stop and status,
// 3D position and distances, a listener, and deferred 3D settings committed
// together. Our own mixer adds the playing buffers into 16-bit stereo under a
// limiter that keeps 1 dB of headroom; the
// output is SDL's audio callback, or a virtual clock that advances only when
// its owner says so (tests check the mixed samples themselves).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Results. The numbers are the sound API's own, which the audio code prints and compares.
constexpr int32_t VN_DS_OK = 0;
constexpr int32_t VN_DSERR_ALLOCATED = static_cast<int32_t>(0x8878000Au);
constexpr int32_t VN_DSERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t VN_DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t VN_DSERR_INVALIDCALL = static_cast<int32_t>(0x88780032u);
constexpr int32_t VN_DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t VN_DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
constexpr int32_t VN_DSERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t VN_DSERR_NOAGGREGATION = static_cast<int32_t>(0x80040110u);
constexpr int32_t VN_DSERR_UNINITIALIZED = static_cast<int32_t>(0x887800AAu);
constexpr int32_t VN_DSERR_BUFFERTOOSMALL = static_cast<int32_t>(0x887800B4u);
constexpr int32_t VN_DSERR_DS8_REQUIRED = static_cast<int32_t>(0x887800BEu);
constexpr int32_t VN_DSERR_NODRIVER = static_cast<int32_t>(0x88780078u);

// Buffer capability flags.
constexpr uint32_t VN_DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t VN_DSBCAPS_STATIC = 0x2;
constexpr uint32_t VN_DSBCAPS_LOCSOFTWARE = 0x8;
constexpr uint32_t VN_DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t VN_DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t VN_DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t VN_DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t VN_DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t VN_DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr uint32_t VN_DSBPLAY_LOOPING = 0x1;
constexpr uint32_t VN_DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t VN_DSBSTATUS_LOOPING = 0x4;

constexpr int32_t VN_DSBVOLUME_MIN = -10000;
constexpr int32_t VN_DSBVOLUME_MAX = 0;
constexpr int32_t VN_DSBPAN_LEFT = -10000;
constexpr int32_t VN_DSBPAN_RIGHT = 10000;
constexpr uint32_t VN_DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t VN_DSBFREQUENCY_MIN = 100;
constexpr uint32_t VN_DSBFREQUENCY_MAX = 200000;
constexpr uint32_t VN_DSBSIZE_MIN = 4;
constexpr uint32_t VN_DSBSIZE_MAX = 0x0FFFFFFF;

constexpr uint32_t VN_DS3DMODE_NORMAL = 0;
constexpr uint32_t VN_DS3DMODE_HEADRELATIVE = 1;
constexpr uint32_t VN_DS3DMODE_DISABLE = 2;
constexpr uint32_t VN_DS3D_IMMEDIATE = 0;
constexpr uint32_t VN_DS3D_DEFERRED = 1;

constexpr uint32_t VN_DSSCL_PRIORITY = 2;
constexpr uint16_t VN_WAVE_FORMAT_PCM = 1;

// The PCM format of a buffer (the fields of the sound API's wave format block).
struct VnHostWaveFormat
{
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

struct VnHostSoundBufferDesc
{
    uint32_t dwFlags = 0;
    uint32_t dwBufferBytes = 0;
    VnHostWaveFormat format;
};

struct VnHostVector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const VnHostVector3&) const = default;
};

// A buffer's 3D parameters (in the sound API's left-handed axes).
struct VnHost3DBuffer
{
    VnHostVector3 vPosition;
    VnHostVector3 vVelocity;
    float flMinDistance = 1.0f;
    float flMaxDistance = 1.0e9f;
    uint32_t dwMode = VN_DS3DMODE_NORMAL;
    bool operator==(const VnHost3DBuffer&) const = default;
};

struct VnHost3DListener
{
    VnHostVector3 vPosition;
    VnHostVector3 vVelocity;
    VnHostVector3 vOrientFront{0.0f, 0.0f, 1.0f};
    VnHostVector3 vOrientTop{0.0f, 1.0f, 0.0f};
    float flDistanceFactor = 1.0f;
    float flRolloffFactor = 1.0f;
    float flDopplerFactor = 1.0f;
    bool operator==(const VnHost3DListener&) const = default;
};

// Which output a device mixes for.
enum class VnHostSoundOutput
{
    SDL,     // SDL's audio callback (SDL's dummy driver when headless)
    VIRTUAL, // no output: the clock moves only through Advance
};

class VnHostSoundDevice;

// The mix leaves headroom: its output never goes above -1 dBFS (32768 x 10^(-1/20));
// a louder sum is turned down by the output limiter, which lets go over this time constant.
constexpr float VN_LIMITER_CEILING = 29204.0f;
constexpr float VN_LIMITER_RELEASE_SECONDS = 0.1f;

class VnHostSoundBuffer
{
public:
    ~VnHostSoundBuffer(); // leaves the device's mixer
    VnHostSoundBuffer(const VnHostSoundBuffer&) = delete;
    VnHostSoundBuffer& operator=(const VnHostSoundBuffer&) = delete;

    // One region [offset, offset + bytes) inside the buffer; the bytes written
    // through the pointer reach the mixer at Unlock. A region that would wrap
    // is refused (the audio code locks halves and whole buffers only).
    int32_t Lock(uint32_t uiOffset, uint32_t uiBytes, void** ppData, uint32_t* puiBytes);
    int32_t Unlock(void* pData, uint32_t uiBytes);
    // Our buffers live in memory and are never lost.
    int32_t Restore() { return VN_DS_OK; }
    int32_t Play(uint32_t uiFlags);
    int32_t Stop();
    int32_t SetCurrentPosition(uint32_t uiBytes);
    int32_t GetCurrentPosition(uint32_t* puiPlay, uint32_t* puiWrite) const;
    int32_t GetStatus(uint32_t* puiStatus) const;
    int32_t SetVolume(int32_t iHundredthsDb);
    int32_t GetVolume(int32_t* piHundredthsDb) const;
    int32_t SetPan(int32_t iPan);
    int32_t GetPan(int32_t* piPan) const;
    int32_t SetFrequency(uint32_t uiHz);
    int32_t GetFrequency(uint32_t* puiHz) const;
    // 3D buffers only (VN_DSBCAPS_CTRL3D).
    int32_t GetAllParameters(VnHost3DBuffer* pOut) const;
    int32_t SetAllParameters(const VnHost3DBuffer& params, uint32_t uiApply);

    uint32_t GetBufferBytes() const { return m_uiBytes; }
    const VnHostWaveFormat& GetFormat() const { return m_format; }
    uint32_t GetFlags() const { return m_uiFlags; }

private:
    friend class VnHostSoundDevice;
    VnHostSoundBuffer(VnHostSoundDevice* pDevice, const VnHostSoundBufferDesc& desc);
    // What every Set accessor does: the control's capability, the range, the
    // device, then the field written under the device's lock.
    template <class T>
    int32_t SetControl(uint32_t uiControl, bool bInRange, T& rField, T value);
    // What every Get accessor does: the out pointer, the control's capability
    // (0: none needed), the device, then what read() answers under the lock.
    template <class T, class TRead>
    int32_t GetControl(T* pOut, uint32_t uiControl, TRead read) const;

    VnHostSoundDevice* m_pDevice;
    uint32_t m_uiFlags;
    uint32_t m_uiBytes;
    uint32_t m_uiFrames;
    VnHostWaveFormat m_format;
    std::vector<uint8_t> m_data;
    // Lock hands out a copy of the region so that the mixer never reads bytes half written.
    std::vector<uint8_t> m_staging;
    uint32_t m_uiLockOffset = 0;
    bool m_bLocked = false;
    // Mixer state (guarded by the device's lock).
    uint64_t m_uiPosition = 0; // frames, 32.32 fixed point
    bool m_bPlaying = false;
    bool m_bLooping = false;
    int32_t m_iVolume = 0;
    int32_t m_iPan = 0;
    uint32_t m_uiFrequency = 0;
    VnHost3DBuffer m_3d;         // in force
    VnHost3DBuffer m_3dDeferred; // waiting for the commit
    bool m_b3dPending = false;
    uint64_t m_uiFramesMixed = 0;
};

class VnHostSoundDevice
{
public:
    // A device with its output open, or null (with the result in piResult and
    // one log line) when there is no sound output. For SDL the dummy driver is
    // chosen when VN_HEADLESS=1 or there is no display, unless SDL_AUDIODRIVER says otherwise.
    static std::unique_ptr<VnHostSoundDevice> Create(VnHostSoundOutput eOutput, int32_t* piResult = nullptr,
                                                     uint32_t uiOutputRate = 48000);
    ~VnHostSoundDevice();
    VnHostSoundDevice(const VnHostSoundDevice&) = delete;
    VnHostSoundDevice& operator=(const VnHostSoundDevice&) = delete;

    // Cooperative level: accepted and kept.
    int32_t SetCooperativeLevel(void* pWindow, uint32_t uiLevel);
    // A secondary buffer; the caller owns it and deletes it to release it.
    int32_t CreateSoundBuffer(const VnHostSoundBufferDesc& desc, VnHostSoundBuffer** ppOut);

    int32_t GetListener(VnHost3DListener* pOut) const;
    int32_t SetListener(const VnHost3DListener& params, uint32_t uiApply);
    // Puts every deferred 3D setting (listener and buffers) in force at once.
    int32_t CommitDeferredSettings();
    // The reverb is never switched on by the game; its settings are kept only.
    int32_t SetReverb(uint32_t uiPreset, uint32_t uiQuality);

    uint32_t GetOutputRate() const { return m_uiOutputRate; }
    VnHostSoundOutput GetOutput() const { return m_eOutput; }
    uint32_t GetBufferCount() const;

    // Mixes the playing buffers into frames of interleaved stereo and advances them.
    void Mix(int16_t* pOut, uint32_t uiFrames);
    // Virtual clock: mixes uiFrames and appends them to the captured output.
    void Advance(uint32_t uiFrames);
    const std::vector<int16_t>& GetCaptured() const { return m_captured; }
    void ClearCaptured() { m_captured.clear(); }
    // Frames that the mixer has taken from a buffer so far (a buffer's first
    // audible frame for latency measurements).
    uint64_t GetFramesMixed(const VnHostSoundBuffer* pBuffer) const;

private:
    friend class VnHostSoundBuffer;
    VnHostSoundDevice(VnHostSoundOutput eOutput, uint32_t uiOutputRate);
    bool OpenSdl(int32_t* piResult);
    static void SdlCallback(void* pUser, uint8_t* pStream, int iLength);
    void Remove(VnHostSoundBuffer* pBuffer);
    void MixLocked(int16_t* pOut, uint32_t uiFrames);
    // The output limiter: scales the mixed frames (interleaved stereo, 1.0 full scale) in place.
    void Limit(float* pFrames, uint32_t uiFrames);
    void MixBuffer(VnHostSoundBuffer& buffer, float* pAccumulate, uint32_t uiFrames);

    VnHostSoundOutput m_eOutput;
    uint32_t m_uiOutputRate;
    uint32_t m_uiSdlDevice = 0;
    bool m_bSdlInitialised = false;
    mutable std::mutex m_mutex;
    std::vector<VnHostSoundBuffer*> m_buffers;
    VnHost3DListener m_listener;
    VnHost3DListener m_listenerDeferred;
    bool m_bListenerPending = false;
    uint32_t m_uiReverbPreset = 0;
    uint32_t m_uiReverbQuality = 0;
    std::vector<float> m_accumulate;
    float m_fLimiterGain = 1.0f;
    std::vector<int16_t> m_captured;
};
