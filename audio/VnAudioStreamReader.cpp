/*
 * Turns a sound name into a reader that hands out PCM bytes, whichever of three formats the sound
 * is stored in. VnOpenSoundReader picks the file and the reader; after that the caller asks for
 * the format, pulls bytes with Read and, for WAVE and Ogg, can start over with Rewind. The WAVE
 * reader checks the headers once and then copies bytes straight from the file, the Ogg reader
 * decodes through libvorbisfile callbacks over a VnStream, and the module reader renders its
 * samples on demand. A reader owns the stream it is given, also when opening fails. Only the Ogg
 * reader guards its state with a lock.
 */
#include "audio/VnAudioStreamReader.h"

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "audio/VnModulePlayer.h"
#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
// Assembles the bytes lowest first, whatever the byte order of the machine: 44 AC 00 00 gives
// 0xAC44, which is 44100. The top byte is widened to unsigned before its shift because a value of
// 0x80 or more would otherwise land in the sign bit of an int.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
} // namespace

namespace
{
// Atomic, so one thread may set the override while another is opening a sound.
std::atomic<VnFileManagerBase*> s_pAudioFiles{nullptr};
} // namespace

// Only the pointer is kept and nothing here deletes it, so the file manager must outlive its use.
// Passing null brings back the application's own file manager.
void VnSetAudioFileManager(VnFileManagerBase* pFiles) { s_pAudioFiles.store(pFiles); }

// The override wins over the application's file manager. The result is null when there is neither,
// so callers must check it.
VnFileManagerBase* VnAudioFileManager()
{
    if (VnFileManagerBase* pFiles = s_pAudioFiles.load()) return pFiles;
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
}

// Cuts the extension off a name: "sfx/door.wav" gives "sfx/door". A null name gives an empty
// string.
VnString VnSoundBaseName(const char* pcName)
{
    VnString name(pcName ? pcName : "");
    const char* pc = name.GetCStr();
    const char* pcDot = std::strrchr(pc, '.');
    const char* pcSlash = std::strrchr(pc, '/');
    const char* pcBack = std::strrchr(pc, '\\');
    // Either kind of slash may separate folders; the later of the two marks where the file name
    // starts.
    if (pcBack > pcSlash) pcSlash = pcBack;
    // A dot before the last slash belongs to a folder, so "sfx.old/door" comes back whole.
    if (!pcDot || (pcSlash && pcDot < pcSlash)) return name;
    VnString base;
    base.AssignCStr(std::string(pc, static_cast<size_t>(pcDot - pc)).c_str());
    return base;
}

// The extension in the name is ignored: "door.wav" opens door.ogg if that exists, then door.wav,
// then door.mod. The caller owns the reader returned; null means no file manager, no name, no such
// file or a refused one.
AudioStreamReader* VnOpenSoundReader(const char* pcName, VnFileManagerBase* pFiles)
{
    if (!pFiles) pFiles = VnAudioFileManager();
    if (!pFiles || !pcName || !*pcName) return nullptr;
    const VnString base = VnSoundBaseName(pcName);
    static const char* const s_apcExtensions[] = {".ogg", ".wav", ".mod"};
    for (int i = 0; i < 3; ++i) {
        const VnString path = base + s_apcExtensions[i];
        if (!pFiles->FileExists(path.GetCStr())) continue;
        std::unique_ptr<AudioStreamReader> reader;
        if (i == 0) reader = std::make_unique<OggStreamReader>(pFiles);
        if (i == 1) reader = std::make_unique<WavStreamReader>(pFiles);
        if (i == 2) reader = std::make_unique<ModuleStreamReader>(pFiles);
        // The first file that exists decides. If it is refused, the remaining extensions are not
        // tried; the unique_ptr frees the reader.
        if (!reader->Open(path.GetCStr())) return nullptr;
        return reader.release();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// WAVE

WavStreamReader::~WavStreamReader() { Close(); }

// Logs the reason and frees the stream. The false it returns becomes the 0 of OpenStream, so each
// check can refuse in a single statement. The log line uses m_name, which must therefore be set
// before the first check.
bool WavStreamReader::Refuse(const char* pcWhy)
{
    VnLog("Sound file \"%s\" refused: %s", m_name.GetCStr(), pcWhy);
    Close();
    return false;
}

int WavStreamReader::Open(const char* pcName)
{
    VnStream* pFile = m_pFiles ? m_pFiles->OpenRead(pcName, 0) : nullptr;
    return pFile ? OpenStream(pFile, pcName) : 0;
}

// Takes ownership of the stream, on refusal too. Closing first lets one reader be opened again,
// and clearing the format block keeps the previous file's bytes out of this one's format. Chunks
// are walked until the data chunk; what follows it is not looked at.
int WavStreamReader::OpenStream(VnStream* pFile, const char* pcName)
{
    Close();
    m_name = pcName;
    m_format = VnHostWaveFormat();
    std::memset(m_auiFormatBlock, 0, sizeof(m_auiFormatBlock));
    m_uiDataOffset = m_uiDataSize = m_uiReadPosition = 0;
    m_pFile = pFile;
    if (!m_pFile) return 0;
    uint8_t header[12];
    if (!m_pFile->ReadExact(12, header)) return Refuse("shorter than a RIFF header");
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return Refuse("not a RIFF WAVE file");
    const int64_t iSize = m_pFile->GetSize();
    int64_t iPosition = 12;
    bool bFormatSeen = false;
    bool bData = false;
    while (iPosition < iSize) {
        uint8_t chunk[8];
        if (!m_pFile->ReadExact(8, chunk)) return Refuse("a chunk header is cut short");
        uint32_t uiLength = ReadLe32(chunk + 4);
        // Bytes left after this chunk's 8-byte header. Kept in 64 bits so that a huge claimed
        // length cannot wrap the comparison below.
        const int64_t iLeft = iSize - iPosition - 8;
        if (static_cast<int64_t>(uiLength) > iLeft) {
            // A cut file, or a data size that claims more than the file holds: the
            // samples present play, as other players do. Any other chunk must lie
            // inside the file (the data would come after it, so nothing could play).
            if (std::memcmp(chunk, "data", 4) != 0) return Refuse("a chunk runs past the end of the file");
            VnLog("Sound file \"%s\" is cut short: its data chunk claims %u bytes, the file holds %lld; the "
                  "samples present play",
                  pcName, uiLength, static_cast<long long>(iLeft));
            // Fits in 32 bits, since it is smaller than the length just read.
            uiLength = static_cast<uint32_t>(iLeft);
        }
        if (std::memcmp(chunk, "bext", 4) == 0) {
            uint8_t skip[608];
            const uint32_t n = uiLength < 608 ? uiLength : 608;
            if (n && !m_pFile->ReadExact(n, skip)) return Refuse("a chunk is cut short");
            // A format chunk seen before this one no longer counts: another must come before the
            // data chunk, or the file is refused.
            bFormatSeen = false;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Only the first min(n, 20) bytes of the block are cleared and read: a
            // shorter later chunk keeps what an earlier one left after it (its cbSize).
            const uint32_t n = uiLength < 20 ? uiLength : 20;
            // The fields up to the bits per sample fill exactly 16 bytes; cbSize lies after them
            // and may be absent.
            if (n < 16) return Refuse("the format chunk is too short");
            std::memset(m_auiFormatBlock, 0, n);
            if (!m_pFile->ReadExact(n, m_auiFormatBlock)) return Refuse("the format chunk is cut short");
            const uint8_t* block = m_auiFormatBlock;
            m_format.wFormatTag = ReadLe16(block);
            m_format.nChannels = ReadLe16(block + 2);
            m_format.nSamplesPerSec = ReadLe32(block + 4);
            m_format.nAvgBytesPerSec = ReadLe32(block + 8);
            m_format.nBlockAlign = ReadLe16(block + 12);
            m_format.wBitsPerSample = ReadLe16(block + 14);
            m_format.cbSize = ReadLe16(block + 16);
            bFormatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!bFormatSeen) return Refuse("its data chunk follows no format chunk");
            m_uiDataOffset = static_cast<uint32_t>(iPosition + 8);
            m_uiDataSize = uiLength;
            bData = true;
            break;
        }
        // Chunks of odd length are followed by a pad byte.
        iPosition += 8 + static_cast<int64_t>(uiLength) + (uiLength & 1);
        // The seek is needed because a chunk's body is read in part or not at all, depending on
        // its kind.
        if (iPosition < iSize && !m_pFile->Seek(iPosition)) return Refuse("a chunk cannot be reached");
    }
    // A file with neither chunk skips these checks and still opens, with a data size of 0.
    if (bFormatSeen || bData) {
        // The device plays 8- and 16-bit PCM whose sizes agree with each other.
        const VnHostWaveFormat& f = m_format;
        if (f.wFormatTag != VN_WAVE_FORMAT_PCM) return Refuse("its samples are not PCM");
        if (f.nChannels < 1 || f.nChannels > 2) return Refuse("only mono and stereo sounds play");
        if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return Refuse("only 8- and 16-bit samples play");
        // 16-bit stereo must give 2 * 2 = 4 bytes a frame; at 44100 Hz the byte rate checked below
        // is then 176400.
        if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return Refuse("its block align is wrong");
        if (f.nSamplesPerSec < VN_DSBFREQUENCY_MIN || f.nSamplesPerSec > VN_DSBFREQUENCY_MAX)
            return Refuse("its sample rate is out of range");
        if (f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return Refuse("its byte rate is inconsistent");
    }
    if (!bData) VnLog("Sound file \"%s\" has no data chunk: it is silent", pcName);
    // Whole frames only.
    if (bData) m_uiDataSize -= m_uiDataSize % m_format.nBlockAlign;
    // The loop stopped right behind the data chunk's header, so the first Read needs no seek.
    m_uiReadPosition = 0;
    return 1;
}

// May be called repeatedly: the pointer is cleared after the delete. The destructor, Refuse and
// OpenStream all rely on this.
int WavStreamReader::Close()
{
    delete m_pFile;
    m_pFile = nullptr;
    return 1;
}

// Stops at the end of the data chunk, so chunks stored after it are not played as sound. Returns 0
// at the end and also when the file read fails; the position then stays where it was.
uint32_t WavStreamReader::Read(void* pDestination, uint32_t uiBytes)
{
    if (!m_pFile) return 0; // a closed reader reads nothing
    const uint32_t uiLeft = m_uiDataSize - m_uiReadPosition;
    const uint32_t n = uiBytes < uiLeft ? uiBytes : uiLeft;
    if (n == 0 || !m_pFile->ReadExact(n, pDestination)) return 0;
    m_uiReadPosition += n;
    return n;
}

int WavStreamReader::Rewind()
{
    if (!m_pFile) return 0;
    if (!m_pFile->Seek(m_uiDataOffset)) return 0;
    // Reset only once the seek has worked, so that the count does not claim a place the file is
    // not at.
    m_uiReadPosition = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

namespace
{
// Returns a number of bytes where fread would return items; the two agree because libvorbisfile
// asks for items of one byte. A failed read looks like the end of the data.
size_t OggRead(void* pDestination, size_t uiSize, size_t uiCount, void* pSource)
{
    size_t uiRead = 0;
    if (!static_cast<VnStream*>(pSource)->Read(uiSize * uiCount, pDestination, &uiRead)) return 0;
    return uiRead;
}

// The whole 64-bit offset, and a failure reported as one.
int OggSeek(void* pSource, ogg_int64_t iOffset, int iOrigin)
{
    auto* pFile = static_cast<VnStream*>(pSource);
    int64_t iBase = 0;
    if (iOrigin == SEEK_CUR) iBase = pFile->Tell();
    if (iOrigin == SEEK_END) iBase = pFile->GetSize();
    const int64_t iTarget = iBase + iOffset;
    // The exact end is a valid target: the decoder seeks there to find the length of the stream.
    if (iTarget < 0 || iTarget > pFile->GetSize()) return -1;
    return pFile->Seek(iTarget) ? 0 : -1;
}

// Called from ov_clear, which is how an opened stream gets freed.
int OggClose(void* pSource)
{
    delete static_cast<VnStream*>(pSource);
    return 0;
}

long OggTell(void* pSource) { return static_cast<long>(static_cast<VnStream*>(pSource)->Tell()); }
} // namespace

OggStreamReader::OggStreamReader(VnFileManagerBase* pFiles) : AudioStreamReader(pFiles), m_pDecoder(new OggVorbis_File)
{
    std::memset(m_pDecoder, 0, sizeof(OggVorbis_File));
}

OggStreamReader::~OggStreamReader() { Close(); }

int OggStreamReader::Open(const char* pcName)
{
    VnStream* pFile = m_pFiles ? m_pFiles->OpenRead(pcName, 0) : nullptr;
    return pFile ? OpenStream(pFile, pcName) : 0;
}

int OggStreamReader::OpenStream(VnStream* pFile, const char* pcName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A reader opens once. Close deletes the decoder, so a closed reader refuses as well, and the
    // stream is freed here because it was handed over.
    if (!m_pDecoder || m_bOpen) {
        delete pFile;
        return 0;
    }
    m_name = pcName;
    m_pOpening = pFile;
    const ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
    const int iResult = ov_open_callbacks(m_pOpening, m_pDecoder, nullptr, 0, callbacks);
    if (iResult < 0) {
        VnLog("Sound file \"%s\" refused: not a readable Ogg Vorbis stream (%d)", pcName, iResult);
        // When opening fails, libvorbisfile leaves the source to its caller and does not run the
        // close callback.
        delete m_pOpening;
        m_pOpening = nullptr;
        return 0;
    }
    m_pOpening = nullptr; // the decoder owns the file now
    m_bOpen = true;
    m_pInfo = ov_info(m_pDecoder, 0);
    if (!m_pInfo || m_pInfo->channels < 1 || m_pInfo->channels > 2 || m_pInfo->rate < VN_DSBFREQUENCY_MIN ||
        m_pInfo->rate > VN_DSBFREQUENCY_MAX) {
        VnLog("Sound file \"%s\" refused: only mono and stereo streams of 100 to 200000 Hz play", pcName);
        // Frees the file through OggClose, so it must not be deleted here again.
        ov_clear(m_pDecoder);
        m_bOpen = false;
        m_pInfo = nullptr;
        return 0;
    }
    return 1;
}

int OggStreamReader::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    delete m_pOpening;
    m_pOpening = nullptr;
    if (m_pDecoder) {
        // Only a decoder that opened successfully holds anything to clear.
        if (m_bOpen) ov_clear(m_pDecoder);
        delete m_pDecoder;
        m_pDecoder = nullptr;
    }
    m_bOpen = false;
    // The info lives in the decoder's memory and must not outlast it.
    m_pInfo = nullptr;
    return 1;
}

uint32_t OggStreamReader::Read(void* pDestination, uint32_t uiBytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bOpen || m_bDamaged || !m_pInfo) return 0;
    // Whole frames only: the decoder refuses a request smaller than one frame.
    const uint32_t uiFrame = static_cast<uint32_t>(m_pInfo->channels) * 2u;
    // A stereo frame is 4 bytes, so a request for 1003 becomes 1000; one below a frame becomes 0
    // and skips the loop.
    uiBytes -= uiBytes % uiFrame;
    char* pc = static_cast<char*>(pDestination);
    uint32_t uiDone = 0;
    while (uiDone < uiBytes) {
        int iStream = 0;
        // ov_read takes an int, so larger requests are split. The cap is a multiple of both frame
        // sizes, 2 and 4.
        const uint32_t uiWant = uiBytes - uiDone < 0x40000000u ? uiBytes - uiDone : 0x40000000u;
        // Asks for little-endian, 16-bit, signed samples. One call may return less than requested,
        // hence the loop.
        const long iRead = ov_read(m_pDecoder, pc + uiDone, static_cast<int>(uiWant), 0, 2, 1, &iStream);
        if (iRead == 0) break;
        if (iRead < 0) {
            // What was decoded before the hole is kept; the stream ends here for good
            // (the sound after the hole would not follow on from it).
            VnLog("Sound file \"%s\": the Ogg stream is damaged (%ld); the sound ends here", m_name.GetCStr(), iRead);
            m_bDamaged = true;
            break;
        }
        uiDone += static_cast<uint32_t>(iRead);
    }
    return uiDone;
}

// The decoded size in bytes, not the size of the file; 0 when closed or when the decoder cannot
// tell.
uint32_t OggStreamReader::GetSize()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bOpen || !m_pInfo) return 0;
    const ogg_int64_t iFrames = ov_pcm_total(m_pDecoder, 0);
    if (iFrames <= 0) return 0; // an error answer is not a size
    const uint64_t uiBytes = static_cast<uint64_t>(iFrames) * static_cast<uint64_t>(m_pInfo->channels) * 2u;
    // A size beyond 32 bits is capped at the largest whole number of frames: 0xFFFFFFFC for
    // stereo, 0xFFFFFFFE for mono.
    return uiBytes > 0xFFFFFFFFull ? 0xFFFFFFFFu - (0xFFFFFFFFu % (m_pInfo->channels * 2u))
                                   : static_cast<uint32_t>(uiBytes);
}

int OggStreamReader::Rewind()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bOpen || m_bDamaged) return 0; // an ended damaged stream does not start again
    return ov_raw_seek(m_pDecoder, 0) == 0 ? 1 : 0;
}

// Describes the decoded samples. The block is rebuilt on each call and the pointer leads to a
// member, so it is valid only as long as the reader. Without an open stream the channels, rate and
// sizes derived from them are 0.
const VnHostWaveFormat* OggStreamReader::GetFormat()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_format = VnHostWaveFormat();
    m_format.wFormatTag = VN_WAVE_FORMAT_PCM;
    if (m_pInfo) {
        m_format.nChannels = static_cast<uint16_t>(m_pInfo->channels);
        m_format.nSamplesPerSec = static_cast<uint32_t>(m_pInfo->rate);
    }
    m_format.wBitsPerSample = 16;
    m_format.nBlockAlign = static_cast<uint16_t>(m_format.nChannels * 2);
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
    return &m_format;
}

// ---------------------------------------------------------------------------
// Modules

ModuleStreamReader::~ModuleStreamReader() { delete m_pPlayer; }

// Opening again replaces the earlier player. After a failed load the pointer is null, which makes
// Read return 0.
int ModuleStreamReader::Open(const char* pcName)
{
    m_name = pcName;
    delete m_pPlayer;
    m_pPlayer = new VnModulePlayer();
    if (!m_pPlayer->LoadModule(pcName, m_pFiles)) {
        delete m_pPlayer;
        m_pPlayer = nullptr;
        return 0;
    }
    m_pPlayer->InitPlayer();
    return 1;
}

uint32_t ModuleStreamReader::Read(void* pDestination, uint32_t uiBytes)
{
    if (!m_pPlayer) return 0;
    // A frame is two 16-bit samples, 4 bytes: 1003 bytes requested give 250 frames and a return of
    // 1000. The count does not depend on the module, so a short read never signals its end.
    const uint32_t uiFrames = uiBytes / 4;
    m_pPlayer->Render(static_cast<int16_t*>(pDestination), uiFrames);
    return uiFrames * 4;
}

// The format is fixed to match what Read hands out: 44100 frames of 4 bytes make 176400 bytes a
// second. It can be asked for before Open.
const VnHostWaveFormat* ModuleStreamReader::GetFormat()
{
    m_format.wFormatTag = VN_WAVE_FORMAT_PCM;
    m_format.nChannels = 2;
    m_format.nSamplesPerSec = 44100;
    m_format.nAvgBytesPerSec = 176400;
    m_format.nBlockAlign = 4;
    m_format.wBitsPerSample = 16;
    m_format.cbSize = 0;
    return &m_format;
}
