// Shader cache files: every compiled vertex and pixel shader is kept in a file named after its program's key,
// so that a program is generated and compiled once per key and graphics quality.
//
// Names: "Data/ShaderCache/pcd3dshader_%x_%x_%x_%x_%x_%x_%x_%x_GQ%x" with the key words in the order
// 0, 1, 2, 3, 4, 7, 6, 5, then "_vs" or "_ps".
//
// Content (little-endian): a 64-byte header, then the compiled shader.
//    0  "VNSC"                     16  hash of the generator's header and templates
//    4  format version (1)         20  the eight key words
//    8  stage (0 vertex, 1 pixel)  52  constant-usage word of the program
//   12  settings: bits 0-7 shader  56  payload length in bytes
//       model, 8 normal maps,      60  FNV-1a hash of the payload
//       9 gloss maps, 16-23 quality
// The payload is our compiled form (GLSL and what the device binds it by). A file whose header does not match
// what is asked for (another key, settings, generator texts or format), or whose payload is cut or changed, is
// refused with a message; the shader is then generated, compiled and its file written again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/VnGpuShaderCompiler.h"
#include "render/materials/VnShaderGenerator.h"
#include "render/materials/VnShaderKey.h"

class VnFileManagerBase;
class VnString;

// The base name of a key's cache files (without "_vs" / "_ps").
void VnShaderCacheFileName(const VnShaderKey& rKey, uint32_t uiGraphicsQuality, VnString& rOut);

namespace VnShaderCacheFile
{
constexpr uint32_t kMagic = 0x43534E56; // "VNSC"
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 64;

// What a file must have been written for.
struct Expect
{
    VnShaderKey m_Key;
    uint32_t m_uiGraphicsQuality = 2;
    VnShaderGenSettings m_Settings;
    VnGpuShaderStage m_eStage = VnGpuShaderStage::Vertex;
};

std::vector<uint8_t> Encode(const Expect& rExpect, uint32_t uiConstantUsage, const VnGpuCompiledShader& rShader);
// False, with the reason in rsWhy, when the bytes are not a whole file written for rExpect.
bool Decode(const uint8_t* pBytes, size_t uiSize, const Expect& rExpect, uint32_t& ruiConstantUsage,
            VnGpuCompiledShader& rShader, std::string& rsWhy);

// Reads a file through the file manager. A missing file answers false quietly; a damaged or stale one answers
// false and is reported.
bool Load(VnFileManagerBase& rFiles, const char* pcPath, const Expect& rExpect, uint32_t& ruiConstantUsage,
          VnGpuCompiledShader& rShader);
// Writes a file (making its folder when missing); false when it cannot be written, which is not an error: the
// program works for this run.
bool Save(VnFileManagerBase& rFiles, const char* pcPath, const Expect& rExpect, uint32_t uiConstantUsage,
          const VnGpuCompiledShader& rShader);
} // namespace VnShaderCacheFile

// The compiled pair of a program.
struct VnShaderCompiledPair
{
    VnGpuCompiledShader m_Vs;
    VnGpuCompiledShader m_Ps;
    uint32_t m_uiConstantUsage = 0;
    bool m_bVsFromFile = false;
    bool m_bPsFromFile = false;
};

// The compile step as far as text and files go: loads both shaders from their cache files when they are whole
// and current; otherwise generates the text and compiles the missing shaders ("VS_main" under vs_3_0 at graphics
// quality 2 and 3, vs_2_0 below, retried once under vs_3_0; "PS_main" under ps_3_0 or ps_2_0) and writes their
// files. The text is generated for the lower of the settings' shader model and the profiles' model. pFiles may
// be null (no files). False, with the compiler's messages in rsErrors, when there is no text or a shader does not
// compile: the caller then draws with the fallback material.
bool VnShaderLoadOrCompile(VnFileManagerBase* pFiles, const VnShaderKey& rKey, uint32_t uiGraphicsQuality,
                           const VnShaderGenSettings& rSettings, VnShaderCompiledPair& rOut, std::string& rsErrors);
