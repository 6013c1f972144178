// Compiled shader code as bytes, so that a program's code can be kept in a
// file and made into a shader again without compiling: the GLSL text with the
// reflection the device needs to run it. Decoding checks every length and
// count against the bytes present and refuses a damaged image whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/gpu/VnGpuShaderCompiler.h"

// Appends the image of rCode to rOut.
void VnGpuEncodeShaderCode(const VnGpuCompiledShader& rCode, std::vector<uint8_t>& rOut);
// False (rOut untouched) when the bytes are not one whole image.
bool VnGpuDecodeShaderCode(const uint8_t* pBytes, size_t uiSize, VnGpuCompiledShader& rOut);
