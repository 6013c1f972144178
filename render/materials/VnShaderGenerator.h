// The shader generator: turns a shader key into the HLSL text of one program (vertex shader "VS_main" and
// pixel shader "PS_main", each guarded by NO_VS / NO_PS), by picking a template and a generator from the
// program tables, filling the template's tokens with code fragments chosen by the key's feature bits and
// putting the constant header in front.
//
// Generation is not reentrant: the result buffer is shared and overwritten by every call, so a caller compiles
// or copies the text before the next one (the renderer generates on its render thread only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/materials/VnShaderKey.h"

class VnString;

// What besides the key changes the generated text.
struct VnShaderGenSettings
{
    uint32_t m_uiShaderModel = 3;      // of the profiles the text is compiled for (2 or 3; above 3 counts as 3)
    uint32_t m_uiEnableNormalMaps = 1; // the material manager's switches
    uint32_t m_uiEnableGlossMaps = 1;
};

// One entry of a substitution table.
struct VnShaderToken
{
    const char* m_pcName = nullptr;
    const char* m_pcText = nullptr; // null: the token is removed
    int32_t m_iHash = 0;

    static int32_t Hash(const char* pcName, size_t uiLength);
};

// Token substitution: copies pcSource to rOut, replacing every token (a name after cStart, ended by cEnd or a
// stop character) with its text from the table. Unknown tokens vanish; a marker right after "//" (or within the
// first two characters) is plain text; a name of 512 characters or more is not a token (its marker is
// dropped). False, with rOut empty, when the output would reach uiLimit characters.
bool VnExpandShaderTokens(const VnShaderToken* pTokens, uint32_t uiCount, char cStart, char cEnd, const char* pcSource,
                          std::string& rOut, size_t uiLimit = 102400);

// The decoded key.
struct VnShaderFeatures
{
    uint32_t m_uiFlags = 0;
    uint32_t m_uiFlags2 = 0;
    std::vector<uint8_t> m_TexCoordSets; // distinct coordinate sets in order of first use
    VnShaderKey m_Key;

    VnShaderFeatures() = default;
    VnShaderFeatures(const VnShaderKey& rKey, const VnShaderGenSettings& rSettings, uint32_t uiMode = 0);

    uint32_t LayerCount() const { return m_uiFlags & 0xF; }
    uint32_t SetCount() const { return m_uiFlags2 & 0xF; }
};

// A built-in or custom program list entry's template and generator names, for tests and tools.
struct VnShaderProgramInfo
{
    const char* m_pcGenerator = nullptr; // "copy", "uber", "land", ... ; null for no entry
    uint32_t m_uiTemplate = 0;           // VnShaderTemplates::Id
};

// The entry of a list (custom or built-in) under a shader model; m_pcGenerator is null past the end.
VnShaderProgramInfo VnShaderGetProgramInfo(uint32_t uiShaderModel, bool bCustom, uint32_t uiIndex);
// Entries in a list under a shader model (13 built-in; 25 custom for models 1 and 2, 26 for model 3).
uint32_t VnShaderGetProgramCount(uint32_t uiShaderModel, bool bCustom);

// The whole text of the program (header, then the generated text), or null when there is none: an index with
// no generator, a key that asks for more than the tables, buffers or constant layout hold (logged), or a text
// of 262,144 characters or more. The constant-usage word is written to ruiConstantUsage. The text lives until
// the next call.
const char* VnBuildShaderText(uint32_t uiIndex, bool bCustom, const VnShaderKey& rKey,
                              const VnShaderGenSettings& rSettings, uint32_t& ruiConstantUsage);
// The same, index and list taken from key word 0.
const char* VnBuildShaderText(const VnShaderKey& rKey, const VnShaderGenSettings& rSettings,
                              uint32_t& ruiConstantUsage);

// The constant-usage word of a generated text (without header).
uint32_t VnShaderConstantUsage(const char* pcText);
