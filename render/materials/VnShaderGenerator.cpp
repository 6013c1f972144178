/*
 * Turns a shader key and its settings into shader source text. A build looks the program index up
 * in one of two tables, runs the generator named there over the entry's template, and joins header
 * and result in one static buffer, so a returned pointer is good only until a later build rewrites
 * it. The other functions replace marked tokens in a template, derive feature flags from the key's
 * bit fields, and report which known constants a text mentions.
 */
#include "render/materials/VnShaderGenerator.h"

#include <cstring>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "render/materials/VnShaderFragments.h"
#include "render/materials/VnShaderTemplates.h"

namespace
{
constexpr size_t kNameLimit = 512;
constexpr size_t kResultLimit = 262144;
constexpr size_t kExpansionLimit = 102400;

// Operators, commas and dots do not end a name: with '$' as both markers, "$AB+1;" is read as the
// name "AB+1".
bool IsStop(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '(' || c == ')' || c == ';' || c == '\\';
}
} // namespace

// Doubles the hash and XORs in the next character: "ab" gives 97, then 98 ^ 194 = 160. Bytes from
// 0x80 up are sign-extended first, so hashes computed elsewhere must do the same to match.
int32_t VnShaderToken::Hash(const char* pcName, size_t uiLength)
{
    uint32_t uiHash = 0;
    for (size_t i = 0; i < uiLength; ++i) {
        const int32_t iChar = static_cast<signed char>(pcName[i]);
        uiHash = static_cast<uint32_t>(iChar) ^ (uiHash * 2u);
    }
    return static_cast<int32_t>(uiHash);
}

// Replaces marked names in one pass; inserted text is not scanned again, and names without a
// matching token vanish with their markers. With '$' as both markers and AB mapped to 1, "x =
// $AB$;" becomes "x = 1;". The result holds at most uiLimit - 1 characters; beyond that it is
// emptied and the call fails. The source and token texts must not point into rOut, which is
// cleared first.
bool VnExpandShaderTokens(const VnShaderToken* pTokens, uint32_t uiCount, char cStart, char cEnd, const char* pcSource,
                          std::string& rOut, size_t uiLimit)
{
    rOut.clear();
    if (!pcSource) return true;
    const size_t uiLength = std::strlen(pcSource);
    size_t uiPending = 0; // start of text not yet copied
    size_t i = 0;
    auto Emit = [&rOut, uiLimit](const char* pc, size_t uiCount) {
        if (rOut.size() + uiCount >= uiLimit) return false;
        rOut.append(pc, uiCount);
        return true;
    };
    while (i < uiLength) {
        const char c = pcSource[i];
        // A marker counts only from the third character on, and only if neither of the two
        // characters before it is a slash. The i < 2 test must stay ahead of the look back, which
        // would otherwise leave the string.
        if (c != cStart || i < 2 || pcSource[i - 1] == '/' || pcSource[i - 2] == '/') {
            ++i;
            continue;
        }
        if (!Emit(pcSource + uiPending, i - uiPending)) {
            rOut.clear();
            return false;
        }
        const size_t uiNameStart = i + 1;
        size_t uiNameEnd = uiNameStart;
        while (uiNameEnd < uiLength && pcSource[uiNameEnd] != cEnd && !IsStop(pcSource[uiNameEnd])) ++uiNameEnd;
        const size_t uiNameLength = uiNameEnd - uiNameStart;
        if (uiNameLength >= kNameLimit) {
            // Not a token: the marker goes, the name stays as text.
            uiPending = uiNameStart;
            i = uiNameStart;
            continue;
        }
        const int32_t iHash = VnShaderToken::Hash(pcSource + uiNameStart, uiNameLength);
        // The hash only rules out mismatches cheaply; length and bytes decide. The first match
        // wins, and a token with null text expands to nothing.
        for (uint32_t t = 0; t < uiCount; ++t) {
            const VnShaderToken& rToken = pTokens[t];
            if (rToken.m_iHash != iHash || std::strlen(rToken.m_pcName) != uiNameLength ||
                std::memcmp(rToken.m_pcName, pcSource + uiNameStart, uiNameLength) != 0)
                continue;
            if (rToken.m_pcText && !Emit(rToken.m_pcText, std::strlen(rToken.m_pcText))) {
                rOut.clear();
                return false;
            }
            break;
        }
        i = uiNameEnd;
        // The end marker is swallowed, but a stop character stays, so "$AB;" keeps its semicolon.
        if (i < uiLength && pcSource[i] == cEnd) ++i;
        uiPending = i;
    }
    if (!Emit(pcSource + uiPending, uiLength - uiPending)) {
        rOut.clear();
        return false;
    }
    return true;
}

VnShaderFeatures::VnShaderFeatures(const VnShaderKey& rKey, const VnShaderGenSettings& rSettings, uint32_t uiMode)
    : m_Key(rKey)
{
    const uint32_t* w = rKey.m_Words;
    uint32_t uiLayers = 0;
    // Layers take one byte each, four in word 1 and four in word 2. The number of non-zero bytes
    // fills the low flag bits and also bounds the loop below, so used layers must occupy the bytes
    // from the lowest up without gaps.
    for (uint32_t i = 0; i < 8; ++i)
        if ((w[1 + i / 4] >> (8 * (i % 4))) & 0xFF) ++uiLayers;
    m_uiFlags = uiLayers;
    if (w[0] & (1u << 9)) m_uiFlags |= 1u << 15;
    if (w[5] & (1u << 16)) m_uiFlags |= (w[0] & (1u << 9)) ? (1u << 26) : (1u << 19);
    const bool bTangents = ((w[7] >> 4) & 0xF) >= 2;
    for (uint32_t i = 0; i < uiLayers; ++i) {
        // The top bit is masked off here but not in the count above: 0x8D is a layer of kind 13.
        const uint32_t uiKind = (w[1 + i / 4] >> (8 * (i % 4))) & 0x7F;
        if (uiKind == 10) m_uiFlags |= 1u << 12;
        if (uiKind == 16) m_uiFlags |= 1u << 13;
        if ((uiKind == 13 || uiKind == 15) && rSettings.m_uiEnableNormalMaps && bTangents) m_uiFlags |= 1u << 11;
        if (uiKind == 12 && rSettings.m_uiEnableGlossMaps) m_uiFlags |= 1u << 27;
        if (((w[6] >> (2 * i)) & 3) == 3) {
            m_uiFlags2 |= 1u << 26;
            m_uiFlags = (m_uiFlags & ~(1u << 10)) | (1u << 9);
            continue;
        }
        // Four bits per layer, each set kept once in order of first use. With three layers and
        // 0x101 in word 4, the layers ask for sets 1, 0 and 1, and the list becomes 1, 0. Layers
        // that took the continue above add nothing.
        const uint8_t uiSet = static_cast<uint8_t>((w[4] >> (4 * i)) & 0xF);
        bool bSeen = false;
        for (uint8_t uiKnown : m_TexCoordSets) bSeen |= uiKnown == uiSet;
        if (!bSeen) m_TexCoordSets.push_back(uiSet);
    }
    uint32_t uiSets = static_cast<uint32_t>(m_TexCoordSets.size());
    if ((w[0] >> 13) & 0xF) ++uiSets; // the particle centre comes as one more set
    m_uiFlags2 |= uiSets > 15 ? 15 : uiSets;
    // Bit 10 replaces bit 9 here, so the two are never set together. This has to wait for the end
    // of the loop, because bits 9 and 11 may come from different layers.
    if ((m_uiFlags & (1u << 9)) && (m_uiFlags & (1u << 11)) && (w[0] & (1u << 9)))
        m_uiFlags = (m_uiFlags & ~(1u << 9)) | (1u << 10);
    if ((w[0] & (1u << 7)) && (m_uiFlags & (1u << 11))) m_uiFlags |= 1u << 8;
    m_uiFlags |= 1u << 14;
    m_uiFlags &= ~(7u << 16);
    if (w[0] & (1u << 12)) m_uiFlags2 |= 1u << 4;
    m_uiFlags |= ((w[0] >> 13) & 0xF) << 20;
    if (w[5] & (1u << 17)) m_uiFlags |= 1u << 24;
    if (w[0] & (1u << 11)) m_uiFlags |= 1u << 25;
    m_uiFlags2 |= (uiMode & 3) << 24;
}

// The position of a name in the table is its bit in the result, so reordering the names changes
// the meaning of the word. Bit 0 is never set. A text that mentions just m_Ps_EffectAttr (bit 1)
// and m_Time (bit 9) gives 0x202.
uint32_t VnShaderConstantUsage(const char* pcText)
{
    static const char* const kNames[15] = {nullptr,
                                           "m_Ps_EffectAttr",
                                           "m_Ps_LightAmbient",
                                           "m_Ps_Constants",
                                           "m_Ps_LightAttribute",
                                           "m_Ps_ParralaxScaleBias",
                                           "m_WorldEyePosition",
                                           "m_LightAmbient",
                                           "m_EffectAttr",
                                           "m_Time",
                                           "m_WorldMatrix",
                                           "ViewI",
                                           "LocalToView",
                                           "m_Constants",
                                           "m_LightAttribute"};
    uint32_t uiUsage = 0;
    if (!pcText) return 0;
    for (uint32_t uiBit = 1; uiBit < 15; ++uiBit)
        if (VnStrContainsNoCase(pcText, kNames[uiBit])) uiUsage |= 1u << uiBit;
    return uiUsage;
}

namespace
{
using VnShaderTemplates::Id;

struct ProgramEntry
{
    const char* m_pcGenerator;
    Id m_eTemplate;
};

// The position is the program index, so moving an entry changes what an index selects. Entry 0 has
// no generator and builds nothing.
const ProgramEntry kBuiltIn[13] = {
    {nullptr, VnShaderTemplates::kNone},
    {"uber", VnShaderTemplates::kUber},
    {"copy", VnShaderTemplates::kDefault2D},
    {"uber", VnShaderTemplates::kUber},
    {"copy", VnShaderTemplates::kDefault2DTex},
    {"uber", VnShaderTemplates::kUber},
    {"projector", VnShaderTemplates::kProjector},
    {"uber", VnShaderTemplates::kUber},
    {"uber", VnShaderTemplates::kProjectedTexture},
    {"uber", VnShaderTemplates::kDepthPrePass},
    {"uber", VnShaderTemplates::kShadowMap},
    {"uber", VnShaderTemplates::kDepthPrePass2},
    {"uber", VnShaderTemplates::kColour3D},
};

const ProgramEntry kCustom[26] = {
    {nullptr, VnShaderTemplates::kNone},
    {"car paint", VnShaderTemplates::kCarPaint},
    {"land", VnShaderTemplates::kUber},
    {"copy", VnShaderTemplates::kColourChange1},
    {"copy", VnShaderTemplates::kBloom},
    {"copy", VnShaderTemplates::kLuminance1},
    {"uber", VnShaderTemplates::kUberOld},
    {"water", VnShaderTemplates::kUber},
    {"forced per-pixel", VnShaderTemplates::kWater},
    {"projection paint", VnShaderTemplates::kProjectionPaint},
    {"copy", VnShaderTemplates::kBlit},
    {"refraction", VnShaderTemplates::kRefraction},
    {"copy", VnShaderTemplates::kDepthOfField},
    {"copy", VnShaderTemplates::kColourChangeHsv},
    {"copy", VnShaderTemplates::kYuvToRgb},
    {"copy", VnShaderTemplates::kBlurH},
    {"copy", VnShaderTemplates::kBlurV},
    {"copy", VnShaderTemplates::kLuminance2},
    {"copy", VnShaderTemplates::kLuminanceBrightest},
    {"copy", VnShaderTemplates::kLuminanceFinal1},
    {"copy", VnShaderTemplates::kBloomFinal},
    {"copy", VnShaderTemplates::kColourChange2},
    {"copy", VnShaderTemplates::kLuminanceFinal2},
    {"copy", VnShaderTemplates::kLuminanceFinal3},
    {"uber", VnShaderTemplates::kRefraction}, // models 1 and 2; model 3 below
    {"copy", VnShaderTemplates::kTerrainTile},
};

// Models above 3 use the tables of model 3; 0 stays 0 and finds no program.
uint32_t TableModel(uint32_t uiShaderModel) { return uiShaderModel > 3 ? 3 : uiShaderModel; }

bool FindEntry(uint32_t uiShaderModel, bool bCustom, uint32_t uiIndex, ProgramEntry& rEntry)
{
    const uint32_t uiModel = TableModel(uiShaderModel);
    if (uiModel == 0) return false; // record 0 stays empty
    if (!bCustom) {
        if (uiIndex >= 13) return false;
        rEntry = kBuiltIn[uiIndex];
        return true;
    }
    const uint32_t uiCount = uiModel == 3 ? 26 : 25;
    if (uiIndex >= uiCount) return false;
    rEntry = kCustom[uiIndex];
    if (uiIndex == 24 && uiModel == 3) rEntry = {"copy", VnShaderTemplates::kTerrainSplat};
    return true;
}

// The shared buffers of the generator: one run at a time.
std::string& ResultBuffer()
{
    static std::string s_Result;
    return s_Result;
}
} // namespace

VnShaderProgramInfo VnShaderGetProgramInfo(uint32_t uiShaderModel, bool bCustom, uint32_t uiIndex)
{
    ProgramEntry Entry{nullptr, VnShaderTemplates::kNone};
    if (!FindEntry(uiShaderModel, bCustom, uiIndex, Entry)) return {};
    return {Entry.m_pcGenerator, Entry.m_eTemplate};
}

// Includes the empty entry 0, so usable indices run from 1 to the count minus 1. The numbers must
// agree with the bounds in FindEntry.
uint32_t VnShaderGetProgramCount(uint32_t uiShaderModel, bool bCustom)
{
    const uint32_t uiModel = TableModel(uiShaderModel);
    if (uiModel == 0) return 0;
    if (!bCustom) return 13;
    return uiModel == 3 ? 26 : 25;
}

// Each failure returns null with a usage word of 0; an index out of range or entry 0 does so
// without a log line. After a generator failure the shared buffer still holds the previous text,
// whereas a text that proves too long has already overwritten it.
const char* VnBuildShaderText(uint32_t uiIndex, bool bCustom, const VnShaderKey& rKey,
                              const VnShaderGenSettings& rSettings, uint32_t& ruiConstantUsage)
{
    ruiConstantUsage = 0;
    ProgramEntry Entry{nullptr, VnShaderTemplates::kNone};
    if (!FindEntry(rSettings.m_uiShaderModel, bCustom, uiIndex, Entry) || !Entry.m_pcGenerator) return nullptr;

    std::string sGenerated;
    // The copy gives the generator the same clamped model the table lookup used; 0 was refused
    // above, so it is 1 to 3 here.
    VnShaderGenSettings Settings = rSettings;
    Settings.m_uiShaderModel = TableModel(Settings.m_uiShaderModel);
    if (!VnShaderRunGenerator(Entry.m_pcGenerator, VnShaderTemplates::TemplateText(Entry.m_eTemplate), rKey, Settings,
                              sGenerated, ruiConstantUsage, kExpansionLimit)) {
        VnLog("Shader generator: no text for key %x_%x_%x_%x_%x_%x_%x_%x (%s program %u)\n", rKey.m_Words[0],
              rKey.m_Words[1], rKey.m_Words[2], rKey.m_Words[3], rKey.m_Words[4], rKey.m_Words[5], rKey.m_Words[6],
              rKey.m_Words[7], bCustom ? "custom" : "built-in", uiIndex);
        ruiConstantUsage = 0;
        return nullptr;
    }
    std::string& rResult = ResultBuffer();
    rResult = VnShaderTemplates::HeaderText();
    rResult += sGenerated;
    if (rResult.size() >= kResultLimit) {
        VnLog("Shader generator: the text of program %u is %zu characters, the limit is %zu\n", uiIndex, rResult.size(),
              kResultLimit - 1);
        ruiConstantUsage = 0;
        return nullptr;
    }
    return rResult.c_str();
}

// Takes the program index and the choice of table from the key itself; the other overload accepts
// an index that need not agree with the key.
const char* VnBuildShaderText(const VnShaderKey& rKey, const VnShaderGenSettings& rSettings, uint32_t& ruiConstantUsage)
{
    return VnBuildShaderText(rKey.GetKind(), rKey.IsCustom(), rKey, rSettings, ruiConstantUsage);
}
