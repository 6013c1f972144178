// Compiling and linking GLSL on the current OpenGL context, written once for
// the device and for the tests that run the compiler's output on their own
// context.
#pragma once

#include <cstdint>
#include <string>

// Compiles both stages and links them. Returns the program's name, or 0 with
// GL's compile or link log added to rsLog.
uint32_t VnGpuGLLinkProgram(const std::string& sVertexGlsl, const std::string& sPixelGlsl, std::string& rsLog);
