// The shader files' readers (the code file and the cache file) refuse bytes written for something other than what
// they expect, each with its reason; a test changes one thing of what the reader expects and checks the refusal.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/VnGpuShaderCompiler.h"

template <class Expect>
using VnTestShaderFileDecode = bool (*)(const uint8_t*, size_t, const Expect&, uint32_t&, VnGpuCompiledShader&,
                                        std::string&);

// The bytes, written for expect, are refused by pDecode for expect changed by pChange, with pcWhy as the reason.
template <class Expect>
void VnTestExpectStaleShaderFile(VnTestShaderFileDecode<Expect> pDecode, const std::vector<uint8_t>& bytes,
                                 const Expect& expect, void (*pChange)(Expect&), const char* pcWhy)
{
    Expect other = expect;
    pChange(other);
    uint32_t uiUsage = 0;
    VnGpuCompiledShader shader;
    std::string why;
    EXPECT_FALSE(pDecode(bytes.data(), bytes.size(), other, uiUsage, shader, why)) << pcWhy;
    EXPECT_EQ(why, pcWhy);
}
