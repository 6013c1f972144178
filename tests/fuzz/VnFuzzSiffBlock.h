// For the targets that install UI-tool packages made of fuzzed or written bytes: the loader's chunk handlers,
// and a package file's bytes as the loader keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "TolvarTool/Siff/SiffPackage.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

// The standard chunk handlers and the image pages' handler, registered with the log quiet; true, so that a
// target runs it once, at its first input.
inline bool VnFuzzSiffHandlers()
{
    VnFuzzQuietLog();
    SiffPackageLoader::RegisterStandardHandlers();
    SiffChunkRegistry::AddHandler<ST_CustomTextureLoader>(SiffTag("PTEX"));
    return true;
}

// A copy of the bytes in a block aligned to 64 bytes (empty for no bytes).
inline SiffFileBlock VnFuzzSiffBlock(const uint8_t* p, size_t n)
{
    SiffFileBlock block;
    if (!n) return block;
    block.data.reset(static_cast<uint8_t*>(::operator new[](n, std::align_val_t(64))));
    std::memcpy(block.data.get(), p, n);
    block.uiSize = n;
    return block;
}
