#include "tests/TolvarTool/Siff/SiffTestFixtures.h"

#include <cstdio>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/SiffPackage.h"

bool SiffWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    return std::fclose(pFile) == 0 && bOk;
}

void SiffEmptyRuntime(bool bTextures)
{
    SiffChunkRegistry::Clear();
    SiffPackageLoader::Reset();
    if (bTextures) SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
}

void SiffReleaseAndEmpty(std::vector<std::unique_ptr<SiffPackage>>& packages)
{
    for (auto& p : packages) SiffPackageLoader::Release(p);
    SiffEmptyRuntime();
}
