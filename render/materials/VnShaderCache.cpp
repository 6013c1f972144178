/*
 * Supplies the renderer's programs with shader text, file names and a code stamp while the cache
 * is open. Open publishes the single instance as provider, and a program being compiled can then
 * ask it for its source. Text and stamp share TextSettings, so both follow the same settings and
 * graphics quality.
 */
#include "render/materials/VnShaderCache.h"

#include "core/seams/VnSeams.h"
#include "render/materials/VnShaderCacheFile.h"
#include "render/materials/VnShaderTemplates.h"

VnShaderCache& VnShaderCache::GetInstance()
{
    static VnShaderCache s_Cache;
    return s_Cache;
}

void VnShaderCache::Open()
{
    RemoveAll();
    Reset();
    VnSeams::SetShaders(this);
    m_bOpen = true;
}

void VnShaderCache::Close()
{
    // Programs are destroyed while the provider is still installed.
    RemoveAll();
    VnSeams::RemoveShaders(this);
    m_bOpen = false;
}

VnShaderGenSettings VnShaderCache::TextSettings() const
{
    VnShaderGenSettings Settings = m_Settings;
    // This only lowers the model: model 3 at quality 1 becomes 2, but model 2 at quality 3 stays
    // 2.
    const uint32_t uiProfileModel = m_uiGraphicsQuality >= 2 ? 3 : 2;
    if (Settings.m_uiShaderModel > uiProfileModel) Settings.m_uiShaderModel = uiProfileModel;
    return Settings;
}

VnString VnShaderCache::GenerateShaderSource(uint32_t uiKind, uint32_t uiVariant, uint32_t, VnShaderProgram* pProgram)
{
    if (!pProgram) return VnString();
    VnShaderKey Key;
    // The generator gets a copy, so key words it rewrites do not reach the program.
    for (uint32_t i = 0; i < VnShaderKey::kWords; ++i) Key.m_Words[i] = pProgram->GetKey()[i];
    uint32_t uiUsage = 0;
    const char* pcText = VnBuildShaderText(uiKind, uiVariant != 0, Key, TextSettings(), uiUsage);
    pProgram->SetConstantMask(uiUsage);
    return pcText ? VnString(pcText) : VnString();
}

VnString VnShaderCache::MakeShaderFileName(const uint32_t (&auiKey)[8])
{
    VnShaderKey Key;
    for (uint32_t i = 0; i < VnShaderKey::kWords; ++i) Key.m_Words[i] = auiKey[i];
    VnString Name;
    VnShaderCacheFileName(Key, m_uiGraphicsQuality, Name);
    return Name;
}

void VnShaderCache::GetCodeStamp(uint32_t& ruiSettings, uint32_t& ruiTextsHash)
{
    ruiSettings = VnShaderCacheFile::SettingsWord(TextSettings(), m_uiGraphicsQuality);
    ruiTextsHash = VnShaderTemplates::TextsHash();
}

VnShaderProgram* VnShaderCache::GetDebugMaterialProgram()
{
    // A set source has the final say, even when it returns null.
    if (m_DebugProgram) return m_DebugProgram();
    // The built-in untextured 3D program over positions only.
    VnShaderKey Key;
    Key.m_Words[0] = 1u << 1;
    Key.m_Words[7] = 0x1;
    // Later calls find the same program by its key, so it is compiled once until the cache is
    // emptied.
    return GetProgram(nullptr, Key, nullptr);
}
