// Sound readers: a sound file turned into PCM for the sound device, whole (a
// definition's data) or a second at a time (a streamed buffer). WAVE files are
// passed through as they are; Ogg Vorbis files are decoded by libvorbisfile
// over the engine's file objects; tracker modules are rendered by the module
// player. The probe finds a sound by its base name: ".ogg", then ".wav", then ".mod".
#pragma once

#include <cstdint>
#include <mutex>

#include "core/containers/VnString.h"
#include "host/sound/VnHostSound.h"

class VnStream;
class VnFileManagerBase;
struct OggVorbis_File;
struct vorbis_info;

class AudioStreamReader
{
public:
    explicit AudioStreamReader(VnFileManagerBase* pFiles) : m_pFiles(pFiles) {}
    virtual ~AudioStreamReader() = default;
    AudioStreamReader(const AudioStreamReader&) = delete;
    AudioStreamReader& operator=(const AudioStreamReader&) = delete;

    // 1 when the file is open and its format known.
    virtual int Open(const char* pcName) = 0;
    // Releases the file; 1.
    virtual int Close() = 0;
    virtual void Detach() = 0;
    // PCM bytes in the file's format; 0 at the end or on failure.
    virtual uint32_t Read(void* pDestination, uint32_t uiBytes) = 0;
    // Total PCM bytes of the sound (0 for a module).
    virtual uint32_t GetSize() = 0;
    // Back to the first PCM byte; 1 on success.
    virtual int Rewind() = 0;
    virtual const VnHostWaveFormat* GetFormat() = 0;
    // Whether the sound can only be streamed (a module renders without end).
    virtual bool IsEndless() const { return false; }

    const VnString& GetName() const { return m_name; }

protected:
    VnFileManagerBase* m_pFiles;
    VnString m_name;
};

class WavStreamReader : public AudioStreamReader
{
public:
    using AudioStreamReader::AudioStreamReader;
    ~WavStreamReader() override;

    int Open(const char* pcName) override;
    // The same over a file already open, which the reader then owns.
    int OpenStream(VnStream* pFile, const char* pcName);
    int Close() override;
    void Detach() override { Close(); }
    uint32_t Read(void* pDestination, uint32_t uiBytes) override;
    uint32_t GetSize() override { return m_uiDataSize; }
    int Rewind() override;
    const VnHostWaveFormat* GetFormat() override { return &m_format; }

private:
    bool Refuse(const char* pcWhy);

    VnHostWaveFormat m_format;
    // The format block as the "fmt " chunks left it (a WAVEFORMATEX and two spare bytes).
    uint8_t m_auiFormatBlock[20] = {};
    VnStream* m_pFile = nullptr;
    uint32_t m_uiDataOffset = 0;
    uint32_t m_uiDataSize = 0;
    uint32_t m_uiReadPosition = 0;
};

class OggStreamReader : public AudioStreamReader
{
public:
    explicit OggStreamReader(VnFileManagerBase* pFiles);
    ~OggStreamReader() override;

    int Open(const char* pcName) override;
    // The same over a file already open, which the reader then owns.
    int OpenStream(VnStream* pFile, const char* pcName);
    int Close() override;
    void Detach() override { Close(); }
    uint32_t Read(void* pDestination, uint32_t uiBytes) override;
    uint32_t GetSize() override;
    int Rewind() override;
    const VnHostWaveFormat* GetFormat() override;

private:
    OggVorbis_File* m_pDecoder;
    vorbis_info* m_pInfo = nullptr;
    VnStream* m_pOpening = nullptr;
    bool m_bOpen = false;
    // A damaged stream ended; it reads nothing more, after a rewind too.
    bool m_bDamaged = false;
    std::mutex m_lock;
    VnHostWaveFormat m_format;
};

// Tracker modules, rendered by the module player at 44100 Hz, 16-bit stereo.
class ModuleStreamReader : public AudioStreamReader
{
public:
    using AudioStreamReader::AudioStreamReader;
    ~ModuleStreamReader() override;

    int Open(const char* pcName) override;
    int Close() override { return 1; }
    void Detach() override {}
    // Renders exactly the bytes asked (whole frames), whatever their count.
    uint32_t Read(void* pDestination, uint32_t uiBytes) override;
    uint32_t GetSize() override { return 0; }
    int Rewind() override { return 0; }
    const VnHostWaveFormat* GetFormat() override;
    bool IsEndless() const override { return true; }

private:
    class VnModulePlayer* m_pPlayer = nullptr;
    VnHostWaveFormat m_format;
};

// The file manager that readers use when none is given: the one set here, else the application's.
VnFileManagerBase* VnAudioFileManager();
void VnSetAudioFileManager(VnFileManagerBase* pFiles);

// Cuts the extension: only a '.' after the last '/' or '\\' counts.
VnString VnSoundBaseName(const char* pcName);

// The probe: the first of base name + ".ogg", ".wav", ".mod" that exists
// decides the reader, which is opened; null when none exists or it cannot
// open (the other kinds are not tried then).
AudioStreamReader* VnOpenSoundReader(const char* pcName, VnFileManagerBase* pFiles = nullptr);
