// Fuzz target: pack files. Any bytes must mount as a pack or be refused with a
// message, never crash, hang or read outside the pack; every entry of a pack
// that mounts must be found by its own path and read whole.
//
// Input: the pack's bytes. Run with scripts/fuzz pack [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/xml/VnStream.h"
#include "host/os/VnHostLog.h"
#include "platform/files/VnPackFile.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    VnStringStream* pStream = new VnStringStream("fuzz.pak");
    size_t uiWritten = 0;
    if (size && !pStream->Write(size, data, &uiWritten)) std::abort();
    pStream->Seek(0);
    VnPackFile* pPack = VnPackFile::Load(pStream, "fuzz.pak");
    if (!pPack) return 0;
    std::vector<uint8_t> buffer;
    for (uint32_t i = 0; i < pPack->GetEntryCount(); ++i) {
        const VnPackEntry& entry = pPack->GetEntry(i);
        if (pPack->FindEntry(entry.m_pcPath) < 0) std::abort();
        VnStream* pEntry = pPack->OpenEntry(entry.m_pcPath);
        if (!pEntry) std::abort();
        buffer.resize(entry.m_uiSize);
        if (entry.m_uiSize && !pEntry->ReadExact(entry.m_uiSize, buffer.data())) std::abort();
        delete pEntry;
    }
    pPack->Release();
    return 0;
}
