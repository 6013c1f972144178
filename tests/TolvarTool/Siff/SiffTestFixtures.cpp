#include "tests/TolvarTool/Siff/SiffTestFixtures.h"

#include <cstdio>

bool SiffWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    return std::fclose(pFile) == 0 && bOk;
}
