// A UI-tool package file's bytes as the loader keeps them: a copy in a block aligned to 64 bytes (empty for
// no bytes), for the targets that install packages made of fuzzed or written bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "TolvarTool/Siff/SiffPackage.h"

inline SiffFileBlock VnFuzzSiffBlock(const uint8_t* p, size_t n)
{
    SiffFileBlock block;
    if (!n) return block;
    block.data.reset(static_cast<uint8_t*>(::operator new[](n, std::align_val_t(64))));
    std::memcpy(block.data.get(), p, n);
    block.uiSize = n;
    return block;
}
