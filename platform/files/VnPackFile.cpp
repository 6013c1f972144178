/*
 * Mounts a pack by reading its path table into memory once, then serves entries from the single
 * stream underneath. Load checks the header, the ranges and the sort order, and the table does not
 * change afterwards, so lookups search it without a lock. Entry streams keep their own position
 * and read through ReadAt, which does lock because they share the pack stream's position. Each
 * entry stream holds a reference, so the pack and its stream are deleted at the last Release.
 */
#include "platform/files/VnPackFile.h"

#include <cstring>
#include <new>

#include "core/log/VnLog.h"
#include "platform/files/VnPcFileSystem.h"

namespace
{
constexpr uint32_t PACK_HEADER_SIZE = 16;
constexpr uint32_t PACK_ENTRY_SIZE = 16;
constexpr uint32_t PACK_VERSION = 1;

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

bool VnPackNormalisePath(const char* pcPath, char* pcOut)
{
    size_t n = 0;
    for (const char* pc = pcPath; *pc; ++pc) {
        const char c = (*pc == '/') ? '\\' : *pc;
        // A repeated separator is skipped before the length test, so it does not count towards the
        // limit: "data//a.txt" becomes "data\a.txt".
        if (c == '\\' && n > 0 && pcOut[n - 1] == '\\') continue;
        // This returns before the terminator is written, so pcOut is not a usable string on false.
        if (n >= VN_PATH_MAX_LENGTH) return false;
        pcOut[n++] = c;
    }
    pcOut[n] = '\0';
    return true;
}

// Folding to lower case decides where the characters between 'Z' and 'a' sort: "a_b" comes before
// "aB" because '_' is 95 and 'b' is 98. The table check and FindEntry share this function, so
// changing the order also changes which packs load.
int VnPackComparePaths(const char* pcA, const char* pcB)
{
    for (;; ++pcA, ++pcB) {
        const unsigned char a = static_cast<unsigned char>(FoldLower(*pcA));
        const unsigned char b = static_cast<unsigned char>(FoldLower(*pcB));
        if (a != b || !a) return int(a) - int(b);
    }
}

VnPackFile* VnPackFile::Load(VnStream* pStream, const char* pcName)
{
    // A table too large for memory refuses the pack like any other fault; what was made goes with it.
    VnPackFile* pMade = nullptr;
    try {
        return LoadTable(pStream, pcName, pMade);
    } catch (const std::bad_alloc&) {
        if (pMade) {
            // Clearing the pointer keeps the destructor from deleting the stream, which is deleted
            // once below whether or not a pack was made.
            pMade->m_pStream = nullptr;
            pMade->Release();
        }
        delete pStream;
        VnLog("Pack \"%s\" refused: not enough memory to read its table", pcName ? pcName : "");
        return nullptr;
    }
}

VnPackFile* VnPackFile::LoadTable(VnStream* pStream, const char* pcName, VnPackFile*& rpMade)
{
    const char* pcShown = pcName ? pcName : "";
    auto Refuse = [&](const char* pcWhat) -> VnPackFile* {
        VnLog("Pack \"%s\" refused: %s", pcShown, pcWhat);
        delete pStream;
        return nullptr;
    };
    if (!pStream) {
        VnLog("Pack \"%s\" refused: it could not be opened", pcShown);
        return nullptr;
    }
    const int64_t iSize = pStream->GetSize();
    // The upper limit lets offsets that pass the range checks fit the 32-bit fields of
    // VnPackEntry.
    if (iSize < PACK_HEADER_SIZE || iSize > int64_t(0xFFFFFFFF)) return Refuse("its size is not that of a pack");
    const uint64_t uiPackSize = static_cast<uint64_t>(iSize);

    uint8_t header[PACK_HEADER_SIZE];
    if (!pStream->Seek(0) || !pStream->ReadExact(sizeof(header), header)) return Refuse("its header cannot be read");
    if (std::memcmp(header, "VNPK", 4) != 0) return Refuse("it does not start with \"VNPK\"");
    if (ReadU32(header + 4) != PACK_VERSION) return Refuse("its version is not 1");
    const uint64_t uiCount = ReadU32(header + 8);
    const uint64_t uiNamesSize = ReadU32(header + 12);
    // The sums are 64-bit so that a large count cannot wrap. With 3 entries and 40 bytes of names,
    // the names start at 16 + 48 = 64 and the data at 104.
    const uint64_t uiNamesStart = PACK_HEADER_SIZE + uiCount * PACK_ENTRY_SIZE;
    const uint64_t uiDataStart = uiNamesStart + uiNamesSize;
    // Testing against the real file size first also bounds the allocation that follows.
    if (uiDataStart > uiPackSize) return Refuse("its table runs past the end of the file (truncated)");

    std::vector<uint8_t> table(static_cast<size_t>(uiDataStart - PACK_HEADER_SIZE));
    if (!table.empty() && !pStream->ReadExact(table.size(), table.data())) return Refuse("its table cannot be read");
    const uint8_t* pNames = table.data() + uiCount * PACK_ENTRY_SIZE;

    VnPackFile* pPack = new VnPackFile();
    // From here on a failed allocation would leave a pack behind, and Load finds it through
    // rpMade.
    rpMade = pPack;
    pPack->m_name = pcShown;
    pPack->m_pStream = pStream;
    std::vector<size_t> aNameStarts;
    aNameStarts.reserve(static_cast<size_t>(uiCount));
    pPack->m_aEntries.resize(static_cast<size_t>(uiCount));
    char acPath[VN_PATH_BUFFER_SIZE];
    const char* pcFault = nullptr;
    for (uint64_t i = 0; i < uiCount && !pcFault; ++i) {
        const uint8_t* pRecord = table.data() + i * PACK_ENTRY_SIZE;
        const uint64_t uiNameOffset = ReadU32(pRecord);
        const uint64_t uiNameLength = ReadU32(pRecord + 4);
        const uint64_t uiOffset = ReadU32(pRecord + 8);
        const uint64_t uiSize = ReadU32(pRecord + 12);
        if (uiNameLength == 0 || uiNameLength > VN_PATH_MAX_LENGTH || uiNameOffset + uiNameLength > uiNamesSize) {
            pcFault = "an entry's path lies outside the name block or has a bad length";
        } else if (std::memchr(pNames + uiNameOffset, 0, static_cast<size_t>(uiNameLength))) {
            pcFault = "an entry's path holds a zero byte";
        } else if (uiOffset < uiDataStart || uiOffset + uiSize > uiPackSize) {
            pcFault = "an entry's data lies outside the file (truncated or damaged)";
        } else {
            const std::string raw(reinterpret_cast<const char*>(pNames + uiNameOffset),
                                  static_cast<size_t>(uiNameLength));
            // The result can be ignored: normalising never lengthens a path, and the length was
            // checked above.
            VnPackNormalisePath(raw.c_str(), acPath);
            aNameStarts.push_back(pPack->m_names.size());
            pPack->m_names.append(acPath);
            pPack->m_names.push_back('\0');
            pPack->m_aEntries[i].m_uiOffset = static_cast<uint32_t>(uiOffset);
            pPack->m_aEntries[i].m_uiSize = static_cast<uint32_t>(uiSize);
        }
    }
    if (!pcFault) {
        // The name block no longer moves: point the entries into it.
        for (size_t i = 0; i < pPack->m_aEntries.size(); ++i)
            pPack->m_aEntries[i].m_pcPath = pPack->m_names.c_str() + aNameStarts[i];
        // FindEntry's binary search depends on this order. Paths are compared after normalising,
        // so "a/b" and "A\b" count as the same path and refuse the pack.
        for (size_t i = 1; i < pPack->m_aEntries.size() && !pcFault; ++i)
            if (VnPackComparePaths(pPack->m_aEntries[i - 1].m_pcPath, pPack->m_aEntries[i].m_pcPath) >= 0)
                pcFault = "its paths are not in ascending case-insensitive order, or one appears twice";
    }
    if (pcFault) {
        // Load must not release this pack again and Refuse deletes the stream, so both pointers
        // are cleared before Release.
        rpMade = nullptr;
        pPack->m_pStream = nullptr;
        pPack->Release();
        return Refuse(pcFault);
    }
    return pPack;
}

VnPackFile::~VnPackFile() { delete m_pStream; }

void VnPackFile::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last hold. The
    // acquire-release order makes other threads' earlier work on the pack visible before it is
    // deleted.
    if (m_iRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int VnPackFile::FindEntry(const char* pcPath) const
{
    if (!pcPath || m_aEntries.empty()) return -1;
    char acPath[VN_PATH_BUFFER_SIZE];
    if (!VnPackNormalisePath(pcPath, acPath)) return -1;
    // With 5 entries the first probe is 2; a path sorting after it leaves 3 to 4 and probes 3. The
    // file size limit keeps the count below 2^28, so iLow + iHigh cannot overflow.
    int iLow = 0;
    int iHigh = static_cast<int>(m_aEntries.size()) - 1;
    while (iLow <= iHigh) {
        const int iProbe = (iLow + iHigh) / 2;
        const int iOrder = VnPackComparePaths(acPath, m_aEntries[static_cast<size_t>(iProbe)].m_pcPath);
        if (iOrder == 0) return iProbe;
        if (iOrder < 0)
            iHigh = iProbe - 1;
        else
            iLow = iProbe + 1;
    }
    return -1;
}

VnStream* VnPackFile::OpenEntry(const char* pcPath)
{
    const int iIndex = FindEntry(pcPath);
    if (iIndex < 0) return nullptr;
    // The entry pointer stays valid because m_aEntries is not resized after loading and the stream
    // holds the pack. The caller must keep the pack alive until this returns.
    return new VnPackStream(this, &m_aEntries[static_cast<size_t>(iIndex)]);
}

int VnPackFile::ReadAt(uint32_t uiOffset, size_t uiCount, void* pBuffer, size_t* puiRead)
{
    // Seek and read stay under one lock, or another entry stream could move the shared position
    // between them.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_pStream->Seek(uiOffset)) return 0;
    return m_pStream->Read(uiCount, pBuffer, puiRead);
}

VnPackStream::VnPackStream(VnPackFile* pPack, const VnPackEntry* pEntry)
    : VnStream(pPack->GetName().GetCStr()), m_pPack(pPack), m_pEntry(pEntry)
{
    m_pPack->AddRef();
    m_pPack->OnStreamOpened();
}

VnPackStream::~VnPackStream()
{
    // Release may delete the pack, so the open count is lowered first.
    m_pPack->OnStreamClosed();
    m_pPack->Release();
}

int VnPackStream::Seek(int64_t iPosition)
{
    // The end itself is refused: in a 10-byte entry 9 is accepted and 10 is not, though Read can
    // leave the position at 10.
    if (iPosition < 0 || iPosition >= int64_t(m_pEntry->m_uiSize)) return 0;
    m_uiPosition = static_cast<uint32_t>(iPosition);
    return 1;
}

int VnPackStream::Read(size_t uiCount, void* pBuffer, size_t* puiRead)
{
    if (puiRead) *puiRead = 0;
    // The position stays at or below the size, so this cannot wrap. In a 10-byte entry at position
    // 8, a request for 5 bytes reads 2.
    const size_t uiLeft = m_pEntry->m_uiSize - m_uiPosition;
    const size_t uiWanted = uiCount < uiLeft ? uiCount : uiLeft;
    if (uiWanted == 0) return 1;
    size_t uiDone = 0;
    if (!m_pPack->ReadAt(m_pEntry->m_uiOffset + m_uiPosition, uiWanted, pBuffer, &uiDone)) return 0;
    m_uiPosition += static_cast<uint32_t>(uiDone);
    if (puiRead) *puiRead = uiDone;
    return 1;
}

int VnPackStream::Write(size_t, const void*, size_t* puiWritten)
{
    if (puiWritten) *puiWritten = 0;
    return 0;
}

int VnPackStream::GetChar()
{
    unsigned char c = 0;
    // Holding the byte as unsigned returns 0xFF as 255, distinct from the -1 for the end or a
    // failure.
    return ReadExact(1, &c) ? c : -1;
}

int VnPackStream::StepBack()
{
    if (m_uiPosition == 0) return 0;
    --m_uiPosition;
    return 1;
}
