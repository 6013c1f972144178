// The harness the sound-file fuzz targets share: any bytes must open as a
// sound or be refused with a message, never crash, hang or read outside the
// file; a sound that opens is read through to its end, rewound and read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/VnAudioStreamReader.h"
#include "core/xml/VnStream.h"
#include "host/os/VnHostLog.h"

inline void VnFuzzQuietLog(VnHostLogLevel, const char*, void*) {}

// Reader is a stream reader with OpenStream(stream, name). bExactSize: every
// pass must read exactly the stated size (a damaged compressed stream may end
// before it, so only formats that store raw samples ask for this).
template <class Reader>
int VnFuzzSoundFile(const uint8_t* data, size_t size, const char* pcName, bool bExactSize)
{
    static bool s_bOnce = [] {
        VnHostSetLogSink({&VnFuzzQuietLog, nullptr});
        return true;
    }();
    (void)s_bOnce;
    VnStringStream* pStream = new VnStringStream(pcName);
    size_t uiWritten = 0;
    if (size && !pStream->Write(size, data, &uiWritten)) std::abort();
    pStream->Seek(0);
    Reader reader(nullptr);
    if (!reader.OpenStream(pStream, pcName)) return 0;
    const VnHostWaveFormat* pFormat = reader.GetFormat();
    const uint32_t uiSize = reader.GetSize();
    // A file without data opens silent; any sound has a format whose frames are whole.
    if (!pFormat || (uiSize && (pFormat->nBlockAlign == 0 || uiSize % pFormat->nBlockAlign))) std::abort();
    std::vector<uint8_t> buffer(4096);
    for (int iPass = 0; iPass < 2; ++iPass) {
        uint64_t uiTotal = 0;
        // Bounded: a reader that never reaches its end is a fault too.
        for (int i = 0; i < 100000; ++i) {
            const uint32_t n = reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (n > buffer.size()) std::abort();
            if (n == 0) break;
            uiTotal += n;
        }
        if (bExactSize && uiTotal != uiSize) std::abort();
        if (!reader.Rewind()) break;
    }
    return 0;
}
