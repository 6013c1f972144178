// The fuzz targets of readers that take a path: each input is written to a
// file in a folder of the target's own (made with mkdtemp under $TMPDIR, else
// /tmp), and every file is removed once the input has run; the folder goes
// when the target ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class VnFuzzTempFolder
{
public:
    explicit VnFuzzTempFolder(const char* pcPrefix)
    {
        const char* pcRoot = std::getenv("TMPDIR");
        std::string pattern = std::string(pcRoot && *pcRoot ? pcRoot : "/tmp") + "/" + pcPrefix + "_XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~VnFuzzTempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    VnFuzzTempFolder(const VnFuzzTempFolder&) = delete;
    VnFuzzTempFolder& operator=(const VnFuzzTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of a name inside the folder.
    std::string P(const std::string& name) const { return m_path + "/" + name; }

    // Writes the bytes as the file of that name; aborts when it cannot (the target would test nothing).
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const
    {
        const std::string path = P(name);
        std::FILE* pFile = std::fopen(path.c_str(), "wb");
        if (!pFile) std::abort();
        const bool bWritten = size == 0 || std::fwrite(data, 1, size, pFile) == size;
        if (std::fclose(pFile) != 0 || !bWritten) std::abort();
        return path;
    }
    // Empties the folder (what a reader wrote beside the input too).
    void Clear() const
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
            std::filesystem::remove_all(entry.path(), error);
    }

private:
    std::string m_path;
};
