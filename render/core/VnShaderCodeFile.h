// Shader code-cache files: the one reader and writer of the files that keep a
// program's compiled vertex or pixel code between runs (see docs/formats.md).
// The renderer's programs and the shader generator both go through here, so a
// file written by either is taken by the other.
//
// Content (little-endian): a 64-byte header, then the code image of
// VnGpuEncodeShaderCode.
//    0  "VNSC"                     16  hash of the texts the code was made from
//    4  format version (2)         20  the eight key words
//    8  stage (0 vertex, 1 pixel)  52  constant usage of the program
//   12  settings the code was      56  code length in bytes
//       made under                 60  FNV-1a of the code
// Every field but the constant usage must match what the reader asks for. A
// file that does not is refused with the reason; the caller compiles the code
// again and writes the file anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/VnGpuShaderCompiler.h"

class VnFileManager;

namespace VnShaderCodeFile
{
constexpr uint32_t kMagic = 0x43534E56; // "VNSC"
constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderSize = 64;
// A compiled shader is some kilobytes; a file near this is not one of ours.
constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

// What a file is written for; a reader passes what it expects.
struct Stamp
{
    VnGpuShaderStage m_eStage = VnGpuShaderStage::Vertex;
    // The writer's settings: bits 0-7 shader model, bit 8 normal maps, bit 9
    // gloss maps, bits 16-23 graphics quality.
    uint32_t m_uiSettings = 0;
    // A hash of the texts the code was generated from (0 when not pinned).
    uint32_t m_uiTextsHash = 0;
    uint32_t m_auiKey[8] = {};
};

// The settings word of a stamp.
uint32_t SettingsWord(uint32_t uiShaderModel, bool bNormalMaps, bool bGlossMaps, uint32_t uiGraphicsQuality);

std::vector<uint8_t> Encode(const Stamp& rStamp, uint32_t uiConstantUsage, const VnGpuCompiledShader& rShader);
// False, with the reason in rsWhy, when the bytes are not a whole file written for rExpect.
bool Decode(const uint8_t* pBytes, size_t uiSize, const Stamp& rExpect, uint32_t& ruiConstantUsage,
            VnGpuCompiledShader& rShader, std::string& rsWhy);

// Reads a file. A missing file answers false quietly; a damaged or stale one
// answers false and is logged.
bool Load(VnFileManager& rFiles, const char* pcPath, const Stamp& rExpect, uint32_t& ruiConstantUsage,
          VnGpuCompiledShader& rShader);
// Writes a file whole (beside the old one, then renamed over it), making its
// folder when missing. False when it cannot be written, which is logged; the
// code still serves this run.
bool Save(VnFileManager& rFiles, const char* pcPath, const Stamp& rStamp, uint32_t uiConstantUsage,
          const VnGpuCompiledShader& rShader);
} // namespace VnShaderCodeFile
