// Voices: what sounds for one playing audio instance. A voice holds one sound
// buffer, a device buffer that holds the whole sound (static) or two seconds
// streamed one second at a time from a sound reader, and pushes the
// instance's current volume, pan, pitch and position into the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/containers/VnString.h"
#include "host/sound/VnHostSound.h"

class AudioStreamReader;
class SoundVoice;

// Definition flags the voices read.
constexpr uint32_t VN_AUDIO_DEF_PLAY_LOOPED = 1u << 6;
constexpr uint32_t VN_AUDIO_DEF_STREAMING = 1u << 7;
// The instance's status bit set each time a looping sound passes its end.
constexpr uint32_t VN_AUDIO_STATUS_LOOP_PASSED = 1u << 6;

// The sound of a definition as the voices read it.
struct VnSoundVoiceDefinition
{
    // "PlayLooped" bit 6, "Streaming" bit 7, "Channels" bits 0-2. Voices on the audio thread
    // read it while a new instance's voice on the main thread refreshes it from the definition.
    std::atomic<uint32_t> m_uiFlags{0};
    uint32_t m_uiSize = 0;            // "Size": bytes of PCM
    const uint8_t* m_pData = nullptr; // the whole sound, for a static definition
    VnString m_fileName;              // "AudioFilename"
    float m_fPitch = 0.0f;            // "Pitch": the sample rate
    float m_fDuration = -1.0f;        // "Duration" in seconds
    // The data block a definition owns (m_pData points into it once loaded).
    std::unique_ptr<uint8_t[]> m_pOwned;
    uint32_t m_uiOwnedBytes = 0;
};

// The values of the audio instance that a voice reads and writes. The
// instance owns it and keeps it alive as long as its voice.
struct VnSoundVoiceSource
{
    const VnSoundVoiceDefinition* m_pDefinition = nullptr;
    // Keeps a definition's sound alive while the voice made from it plays: reading the file
    // again gives the definition a new one and leaves this one as it is.
    std::shared_ptr<VnSoundVoiceDefinition> m_held;
    std::atomic<float> m_fCurrentVolume{1.0f};
    std::atomic<float> m_fCurrentPan{0.0f};
    std::atomic<float> m_fCurrentPitch{-1.0f}; // Hz; negative is not sent
    std::atomic<float> m_fMinDistance{1.0f};
    std::atomic<float> m_fMaxDistance{100.0f};
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};         // world translation, this frame
    float m_afPreviousPosition[3] = {0.0f, 0.0f, 0.0f}; // and the frame before
    std::atomic<uint32_t> m_uiBufferPlaying{0};         // 1 while the device buffer is started
    std::atomic<uint32_t> m_uiStatus{0};                // VN_AUDIO_STATUS_LOOP_PASSED
};

// Settings every buffer is made with (the manager's).
struct VnSoundBufferSettings
{
    uint32_t m_uiExtraFlags = 0; // VN_DSBCAPS_GLOBALFOCUS when the game plays in the background
    uint32_t m_uiForceSoftware = 0;
};

class SoundBuffer
{
public:
    SoundBuffer(VnHostSoundDevice* pDevice, SoundVoice* pOwner);
    virtual ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // Opens the sound's reader with the probe; 0 when no file or it cannot open.
    int OpenReader(const char* pcName);
    // Creates the device buffer for the format; fills a static one.
    int Create(const VnHostWaveFormat& format, uint32_t uiFlags, const VnSoundBufferSettings& settings);
    // Fills the first streamed second, sends the volume, and starts through the owner.
    void Prime();
    int Start();
    void Pause(int iFlag);
    void Stop();
    // Tracks the play cursor, ends a finished sound and refills a stream.
    void Service();
    uint32_t ReadFrames(void* pDestination, uint32_t uiFrames, uint32_t* puiFramesRead);
    int Lock(uint32_t uiOffset, uint32_t uiBytes, void** ppData, uint32_t* puiBytes);
    int Unlock(void* pData, uint32_t uiBytes);

    VnHostSoundBuffer* GetDeviceBuffer() const { return m_pBuffer; }
    AudioStreamReader* GetReader() const { return m_pReader; }
    const VnHostWaveFormat& GetFormat() const { return m_format; }
    uint32_t GetBytesWritten() const { return m_uiBytesWritten; }
    uint32_t GetEndReached() const { return m_uiEndReached; }
    uint32_t GetNextHalf() const { return m_iNextHalf; }
    uint32_t GetBufferBytes() const { return m_uiBufferBytes; }
    bool IsStreamed() const { return m_uiStreamed != 0; }
    void SetLastPlayCursor(uint32_t ui) { m_uiLastPlayCursor = ui; }

private:
    // Fills a locked half from the reader; what the sound lacks is silence
    // or, looping, the sound from its start (priming rewinds at the end too).
    void FillHalf(uint8_t* pData, uint32_t uiBytes, bool bPriming);
    // Locks the bytes, fills them and unlocks them; false (the voice stopped) when that failed.
    bool FillLocked(uint32_t uiOffset, uint32_t uiBytes, bool bPriming);
    void LoopingRefill(uint8_t* pData, uint32_t uiRest);
    bool IsLooping() const;
    bool IsStreaming() const;

    uint32_t m_uiEndReached = 0;
    uint32_t m_uiBytesWritten = 0;
    uint32_t m_uiLastPlayCursor = 0;
    AudioStreamReader* m_pReader = nullptr;
    SoundVoice* m_pOwner;
    int32_t m_iNextHalf = 1;
    VnHostWaveFormat m_format;
    VnHostSoundDevice* m_pDevice;
    VnHostSoundBuffer* m_pBuffer = nullptr;
    uint32_t m_uiBufferBytes = 0;
    uint32_t m_uiStreamed = 0;
};

class SoundVoice
{
public:
    SoundVoice(VnSoundVoiceSource* pSource, VnHostSoundDevice* pDevice, const VnSoundBufferSettings& settings)
        : m_pSource(pSource), m_pDevice(pDevice), m_settings(settings)
    {}
    virtual int First() { return 0; }
    virtual ~SoundVoice();
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    virtual int Load() = 0;
    virtual int Update() = 0;
    // 1 pauses, 0 resumes.
    virtual int Pause(int iFlag);
    // Stops and rewinds; 1.
    virtual int Stop();
    virtual int Play() = 0;
    virtual float Eighth() { return 0.0f; }
    // Starts the buffer from its beginning.
    virtual int Restart();

    SoundBuffer* GetBuffer() const { return m_pBuffer; }
    VnSoundVoiceSource* GetSource() const { return m_pSource; }
    uint32_t GetPlayedBytes() const { return m_uiPlayedBytes; }
    void AddPlayedBytes(uint32_t ui) { m_uiPlayedBytes += ui; }
    void SubtractPlayedBytes(uint32_t ui) { m_uiPlayedBytes -= ui; }
    void SetPlayedBytes(uint32_t ui) { m_uiPlayedBytes = ui; }
    void SetPlayCursor(uint32_t ui) { m_uiPlayCursor = ui; }
    uint32_t GetPlayCursor() const { return m_uiPlayCursor; }
    void ClearSpare() { m_uiSpare = 0; }
    // Volume always; pan for 2D voices; pitch when it is not negative. Each
    // goes to the device only when it changed since the last send.
    void SendVolume();
    void SendPan();
    void SendPitch();

protected:
    // Opens the reader and makes the device buffer; false leaves no buffer.
    bool LoadBuffer(uint32_t uiFlags, bool bMonoOnly);
    bool LoadBufferNow(uint32_t uiFlags, bool bMonoOnly);

    float m_fLastPitch = 0.0f;
    float m_fLastVolume = -1.0f;
    float m_fLastPan = 0.0f;
    uint32_t m_uiPlayedBytes = 0;
    uint32_t m_uiPlayCursor = 0;
    VnSoundVoiceSource* m_pSource;
    uint32_t m_uiSpare = 0;
    SoundBuffer* m_pBuffer = nullptr;
    VnHostSoundDevice* m_pDevice;
    VnSoundBufferSettings m_settings;
};

class SoundVoice2D : public SoundVoice
{
public:
    using SoundVoice::SoundVoice;
    int Load() override;
    int Update() override;
    int Play() override;
};

class SoundVoice3D : public SoundVoice
{
public:
    using SoundVoice::SoundVoice;
    int Load() override;
    int Update() override;
    int Play() override;
    const VnHost3DBuffer& GetLastBlock() const { return m_block; }

private:
    // The block from the source's position and distances; true when it differs from the last sent.
    bool BuildBlock(VnHost3DBuffer& block) const;

    VnHost3DBuffer m_block;
};
