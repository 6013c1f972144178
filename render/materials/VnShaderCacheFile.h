// Shader cache files: every compiled vertex and pixel shader is kept in a file named after its program's key,
// so that a program is generated and compiled once per key and graphics quality.
//
// Names: "Data/ShaderCache/pcd3dshader_%x_%x_%x_%x_%x_%x_%x_%x_GQ%x" with the key words in the order
// 0, 1, 2, 3, 4, 7, 6, 5, then "_vs" or "_ps".
//
// Content: the renderer's code-cache layout (render/core/VnShaderCodeFile.h, docs/formats.md). The generator
// stamps each file with its settings (shader model, normal and gloss maps, graphics quality) and the hash of its
// header and templates, which the names leave out. A file whose stamp does not match what is asked for, or whose
// code is cut or changed, is refused with a message; the shader is then generated, compiled and its file written
// again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/VnGpuShaderCompiler.h"
#include "render/core/VnShaderCodeFile.h"
#include "render/materials/VnShaderGenerator.h"
#include "render/materials/VnShaderKey.h"

class VnFileManager;
class VnString;

// The base name of a key's cache files (without "_vs" / "_ps").
void VnShaderCacheFileName(const VnShaderKey& rKey, uint32_t uiGraphicsQuality, VnString& rOut);

namespace VnShaderCacheFile
{
constexpr size_t kHeaderSize = VnShaderCodeFile::kHeaderSize;

// What a file must have been written for.
struct Expect
{
    VnShaderKey m_Key;
    uint32_t m_uiGraphicsQuality = 2;
    VnShaderGenSettings m_Settings;
    VnGpuShaderStage m_eStage = VnGpuShaderStage::Vertex;
};

// The stamp the generator writes for (and asks of) a file.
VnShaderCodeFile::Stamp StampOf(const Expect& rExpect);
// The settings word of the generator's settings at a graphics quality.
uint32_t SettingsWord(const VnShaderGenSettings& rSettings, uint32_t uiGraphicsQuality);

std::vector<uint8_t> Encode(const Expect& rExpect, uint32_t uiConstantUsage, const VnGpuCompiledShader& rShader);
// False, with the reason in rsWhy, when the bytes are not a whole file written for rExpect.
bool Decode(const uint8_t* pBytes, size_t uiSize, const Expect& rExpect, uint32_t& ruiConstantUsage,
            VnGpuCompiledShader& rShader, std::string& rsWhy);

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
bool VnShaderLoadOrCompile(VnFileManager* pFiles, const VnShaderKey& rKey, uint32_t uiGraphicsQuality,
                           const VnShaderGenSettings& rSettings, VnShaderCompiledPair& rOut, std::string& rsErrors);
