/*
 * Returns the chunk registry and package loader to their empty state around a test.
 */
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/SiffPackage.h"

void SiffEmptyRuntime(bool bTextures)
{
    SiffChunkRegistry::Clear();
    SiffPackageLoader::Reset();
    // Must follow the Clear, which would drop the handler again.
    if (bTextures) SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
}

void SiffReleaseAndEmpty(std::vector<std::unique_ptr<SiffPackage>>& packages)
{
    for (auto& p : packages) SiffPackageLoader::Release(p);
    SiffEmptyRuntime();
}
