// Writes pack files in our layout (docs/formats.md, "Pack files") for tests,
// benchmarks and demo data. Entries are sorted by case-insensitive path, names
// use '\\' separators with doubled separators collapsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VnPackWriter
{
public:
    // Adds an entry with a copy of its bytes. False (nothing added) when the
    // path is empty or longer than 511 characters after normalisation.
    bool AddEntry(const char* pcPath, const void* pData, uint32_t uiSize);
    // The whole pack; false when two paths are equal ignoring case or it would exceed 4 GB.
    bool Build(std::vector<uint8_t>& out) const;
    // Builds and writes the pack to a host file.
    bool WriteFile(const char* pcHostPath) const;

    size_t GetEntryCount() const { return m_aEntries.size(); }

private:
    struct Entry
    {
        std::string m_path;
        std::vector<uint8_t> m_data;
    };
    std::vector<Entry> m_aEntries;
};
