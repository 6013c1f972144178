/*
 * Produces the compiled vertex and pixel shader for a key, taking each stage from its cache file
 * when that loads and compiling it from generated text when it does not. The stages are
 * independent, so one may come from disk while the other is compiled. Load and save of a stage
 * both build their stamp from the same Expect, so its m_eStage must name the stage at hand before
 * each StampOf call.
 */
#include "render/materials/VnShaderCacheFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "platform/files/VnFileManager.h"
#include "render/materials/VnShaderTemplates.h"

void VnShaderCacheFileName(const VnShaderKey& rKey, uint32_t uiGraphicsQuality, VnString& rOut)
{
    const uint32_t* w = rKey.m_Words;
    // The longest name fits: 29 characters of prefix, eight words of up to 8 hex digits with 7
    // underscores between them, "_GQ" and 8 more digits make 111, plus the terminating zero.
    char Name[160];
    // %x writes no leading zeros, so the underscores are what keep neighbouring words apart: 1, 23
    // and 12, 3 would otherwise give the same name.
    std::snprintf(Name, sizeof(Name), "Data/ShaderCache/pcd3dshader_%x_%x_%x_%x_%x_%x_%x_%x_GQ%x", w[0], w[1], w[2],
                  w[3], w[4], w[7], w[6], w[5], uiGraphicsQuality);
    rOut = Name;
}

namespace VnShaderCacheFile
{

uint32_t SettingsWord(const VnShaderGenSettings& rSettings, uint32_t uiGraphicsQuality)
{
    // Both map switches are reduced to on or off here, so two nonzero values of a switch give the
    // same settings word.
    return VnShaderCodeFile::SettingsWord(rSettings.m_uiShaderModel, rSettings.m_uiEnableNormalMaps != 0,
                                          rSettings.m_uiEnableGlossMaps != 0, uiGraphicsQuality);
}

VnShaderCodeFile::Stamp StampOf(const Expect& rExpect)
{
    VnShaderCodeFile::Stamp Stamp;
    Stamp.m_eStage = rExpect.m_eStage;
    Stamp.m_uiSettings = SettingsWord(rExpect.m_Settings, rExpect.m_uiGraphicsQuality);
    Stamp.m_uiTextsHash = VnShaderTemplates::TextsHash();
    for (uint32_t i = 0; i < VnShaderKey::kWords; ++i) Stamp.m_auiKey[i] = rExpect.m_Key.m_Words[i];
    return Stamp;
}

std::vector<uint8_t> Encode(const Expect& rExpect, uint32_t uiConstantUsage, const VnGpuCompiledShader& rShader)
{
    return VnShaderCodeFile::Encode(StampOf(rExpect), uiConstantUsage, rShader);
}

bool Decode(const uint8_t* pBytes, size_t uiSize, const Expect& rExpect, uint32_t& ruiConstantUsage,
            VnGpuCompiledShader& rShader, std::string& rsWhy)
{
    return VnShaderCodeFile::Decode(pBytes, uiSize, StampOf(rExpect), ruiConstantUsage, rShader, rsWhy);
}

} // namespace VnShaderCacheFile

namespace
{
VnGpuShaderSource StageSource(VnGpuShaderStage eStage, const std::string& sText, const char* pcProfile)
{
    VnGpuShaderSource Source;
    Source.m_eStage = eStage;
    Source.m_sText = sText;
    Source.m_sProfile = pcProfile;
    // Both entry points live in the same source text, so the stage picks the entry as well as the
    // macro that hides the other half.
    Source.m_sEntry = eStage == VnGpuShaderStage::Vertex ? "VS_main" : "PS_main";
    // Each stage sees only its own half of the text.
    Source.m_Macros = {{eStage == VnGpuShaderStage::Vertex ? "NO_PS" : "NO_VS", ""}};
    Source.m_sFileName = "generated shader";
    return Source;
}
} // namespace

bool VnShaderLoadOrCompile(VnFileManager* pFiles, const VnShaderKey& rKey, uint32_t uiGraphicsQuality,
                           const VnShaderGenSettings& rSettings, VnShaderCompiledPair& rOut, std::string& rsErrors)
{
    // Clears both from-file flags as well, so with a null pFiles neither stage counts as loaded
    // and both are compiled.
    rOut = VnShaderCompiledPair();
    rsErrors.clear();
    const bool bModel3 = uiGraphicsQuality >= 2;
    VnShaderCacheFile::Expect Expect;
    Expect.m_Key = rKey;
    Expect.m_uiGraphicsQuality = uiGraphicsQuality;
    Expect.m_Settings = rSettings;
    const uint32_t uiProfileModel = bModel3 ? 3 : 2;
    // Lowered before the stamps and the text are made, so both use the same model: settings asking
    // for 3 at quality 1 are stamped and generated as 2.
    if (Expect.m_Settings.m_uiShaderModel > uiProfileModel) Expect.m_Settings.m_uiShaderModel = uiProfileModel;

    VnString Base;
    VnShaderCacheFileName(rKey, uiGraphicsQuality, Base);
    const std::string sVsPath = std::string(Base.GetCStr()) + "_vs";
    const std::string sPsPath = std::string(Base.GetCStr()) + "_ps";
    uint32_t uiVsUsage = 0;
    uint32_t uiPsUsage = 0;
    if (pFiles) {
        Expect.m_eStage = VnGpuShaderStage::Vertex;
        rOut.m_bVsFromFile =
            VnShaderCodeFile::Load(*pFiles, sVsPath.c_str(), VnShaderCacheFile::StampOf(Expect), uiVsUsage, rOut.m_Vs);
        Expect.m_eStage = VnGpuShaderStage::Pixel;
        rOut.m_bPsFromFile =
            VnShaderCodeFile::Load(*pFiles, sPsPath.c_str(), VnShaderCacheFile::StampOf(Expect), uiPsUsage, rOut.m_Ps);
    }
    // This value is final only when both files loaded; otherwise the usage of the freshly
    // generated text replaces it below.
    rOut.m_uiConstantUsage = rOut.m_bVsFromFile ? uiVsUsage : uiPsUsage;
    if (rOut.m_bVsFromFile && rOut.m_bPsFromFile) return true;

    uint32_t uiUsage = 0;
    const char* pcText = VnBuildShaderText(rKey, Expect.m_Settings, uiUsage);
    if (!pcText) {
        rsErrors = "no shader text for the key";
        return false;
    }
    const std::string sText = pcText;
    rOut.m_uiConstantUsage = uiUsage;
    if (!rOut.m_bVsFromFile) {
        std::string sLog;
        bool bOk = VnGpuShaderCompiler::Compile(
            StageSource(VnGpuShaderStage::Vertex, sText, bModel3 ? "vs_3_0" : "vs_2_0"), rOut.m_Vs, sLog);
        // A vertex shader that fails is tried once more with the device's own vertex profile.
        if (!bOk && !bModel3)
            bOk = VnGpuShaderCompiler::Compile(StageSource(VnGpuShaderStage::Vertex, sText, "vs_3_0"), rOut.m_Vs, sLog);
        if (!bOk) {
            rsErrors = sLog;
            return false;
        }
        // The load step left m_eStage at Pixel, so it must be set back or the vertex file would
        // carry a pixel stamp.
        Expect.m_eStage = VnGpuShaderStage::Vertex;
        if (pFiles)
            VnShaderCodeFile::Save(*pFiles, sVsPath.c_str(), VnShaderCacheFile::StampOf(Expect), uiUsage, rOut.m_Vs);
    }
    // When this stage fails, a vertex shader compiled above has already been handed to Save, and
    // rOut keeps it although the function returns false.
    if (!rOut.m_bPsFromFile) {
        std::string sLog;
        if (!VnGpuShaderCompiler::Compile(StageSource(VnGpuShaderStage::Pixel, sText, bModel3 ? "ps_3_0" : "ps_2_0"),
                                          rOut.m_Ps, sLog)) {
            rsErrors = sLog;
            return false;
        }
        Expect.m_eStage = VnGpuShaderStage::Pixel;
        if (pFiles)
            VnShaderCodeFile::Save(*pFiles, sPsPath.c_str(), VnShaderCacheFile::StampOf(Expect), uiUsage, rOut.m_Ps);
    }
    return true;
}
