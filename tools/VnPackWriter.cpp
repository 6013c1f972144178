/*
 * Collects entries in memory and lays them out as one pack image: a 16-byte header, a 16-byte
 * record for each entry, all names, then all data. AddEntry tidies a path and copies the bytes;
 * sorting and the check for duplicate paths wait until Build, which WriteFile calls before it
 * opens the host file. With no entries the pack is the header alone.
 */
#include "tools/VnPackWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
void PutU32(std::vector<uint8_t>& out, size_t uiAt, uint32_t v)
{
    out[uiAt + 0] = uint8_t(v);
    out[uiAt + 1] = uint8_t(v >> 8);
    out[uiAt + 2] = uint8_t(v >> 16);
    out[uiAt + 3] = uint8_t(v >> 24);
}

// Case-insensitive order folding A-Z to lower case, as the pack table requires.
bool PathLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        // Compared as unsigned bytes, so codes above 127 sort after ASCII.
        if (x != y) return x < y;
    }
    // A path that is the start of another sorts before it.
    return a.size() < b.size();
}
} // namespace

bool VnPackWriter::AddEntry(const char* pcPath, const void* pData, uint32_t uiSize)
{
    if (!pcPath) return false;
    std::string path;
    for (const char* pc = pcPath; *pc; ++pc) {
        const char c = (*pc == '/') ? '\\' : *pc;
        // "maps//town.dat" becomes "maps\town.dat"; a single separator at the start is kept.
        if (c == '\\' && !path.empty() && path.back() == '\\') continue;
        path += c;
    }
    if (path.empty() || path.size() > 511) return false;
    Entry entry;
    entry.m_path = std::move(path);
    // pData is not touched when uiSize is 0, so it may be null then.
    if (uiSize) entry.m_data.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + uiSize);
    m_aEntries.push_back(std::move(entry));
    return true;
}

bool VnPackWriter::Build(std::vector<uint8_t>& out) const
{
    out.clear();
    std::vector<const Entry*> sorted;
    for (const Entry& e : m_aEntries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry* a, const Entry* b) { return PathLess(a->m_path, b->m_path); });
    // Equal paths end up next to each other after the sort, so checking neighbours is enough.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (!PathLess(sorted[i - 1]->m_path, sorted[i]->m_path)) return false; // equal ignoring case

    uint64_t uiNamesSize = 0;
    uint64_t uiDataSize = 0;
    for (const Entry* e : sorted) {
        uiNamesSize += e->m_path.size();
        uiDataSize += e->m_data.size();
    }
    const uint64_t uiNamesStart = 16 + 16 * uint64_t(sorted.size());
    const uint64_t uiDataStart = uiNamesStart + uiNamesSize;
    // The sums are 64-bit so that a pack too large is noticed here; below this line each offset
    // fits 32 bits.
    if (uiDataStart + uiDataSize > 0xFFFFFFFFull) return false;
    out.resize(static_cast<size_t>(uiDataStart + uiDataSize));

    std::memcpy(out.data(), "VNPK", 4);
    PutU32(out, 4, 1);
    PutU32(out, 8, static_cast<uint32_t>(sorted.size()));
    PutU32(out, 12, static_cast<uint32_t>(uiNamesSize));
    uint64_t uiName = 0;
    uint64_t uiData = uiDataStart;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Entry* e = sorted[i];
        const size_t uiRecord = 16 + 16 * i;
        // The name offset counts from the start of the names block, the data offset below from the
        // start of the pack.
        PutU32(out, uiRecord + 0, static_cast<uint32_t>(uiName));
        PutU32(out, uiRecord + 4, static_cast<uint32_t>(e->m_path.size()));
        PutU32(out, uiRecord + 8, static_cast<uint32_t>(uiData));
        PutU32(out, uiRecord + 12, static_cast<uint32_t>(e->m_data.size()));
        std::memcpy(out.data() + uiNamesStart + uiName, e->m_path.data(), e->m_path.size());
        if (!e->m_data.empty()) std::memcpy(out.data() + uiData, e->m_data.data(), e->m_data.size());
        uiName += e->m_path.size();
        uiData += e->m_data.size();
    }
    return true;
}

bool VnPackWriter::WriteFile(const char* pcHostPath) const
{
    std::vector<uint8_t> bytes;
    if (!pcHostPath || !Build(bytes)) return false;
    FILE* pFile = std::fopen(pcHostPath, "wb");
    if (!pFile) return false;
    const bool bWritten = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also report a
    // failure in flushing buffered data.
    return (std::fclose(pFile) == 0) && bWritten;
}
