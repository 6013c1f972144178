#include "render/materials/VnShaderCacheFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "platform/VnFileManagerBase.h"
#include "render/materials/VnShaderTemplates.h"

void VnShaderCacheFileName(const VnShaderKey& rKey, uint32_t uiGraphicsQuality, VnString& rOut)
{
    const uint32_t* w = rKey.m_Words;
    char Name[160];
    std::snprintf(Name, sizeof(Name), "Data/ShaderCache/pcd3dshader_%x_%x_%x_%x_%x_%x_%x_%x_GQ%x", w[0], w[1], w[2],
                  w[3], w[4], w[7], w[6], w[5], uiGraphicsQuality);
    rOut = Name;
}

namespace
{

uint32_t Fnv(const uint8_t* p, size_t uiSize)
{
    uint32_t uiHash = 2166136261u;
    for (size_t i = 0; i < uiSize; ++i) uiHash = (uiHash ^ p[i]) * 16777619u;
    return uiHash;
}

uint32_t SettingsWord(const VnShaderCacheFile::Expect& rExpect)
{
    return (rExpect.m_Settings.m_uiShaderModel & 0xFF) | (rExpect.m_Settings.m_uiEnableNormalMaps ? 1u << 8 : 0) |
           (rExpect.m_Settings.m_uiEnableGlossMaps ? 1u << 9 : 0) | ((rExpect.m_uiGraphicsQuality & 0xFF) << 16);
}

class Writer
{
public:
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Str(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> m_Bytes;
};

class Reader
{
public:
    Reader(const uint8_t* p, size_t uiSize) : m_p(p), m_uiSize(uiSize) {}
    bool U8(uint8_t& v)
    {
        if (m_uiSize - m_uiAt < 1) return false;
        v = m_p[m_uiAt++];
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (m_uiSize - m_uiAt < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(m_p[m_uiAt + i]) << (8 * i);
        m_uiAt += 4;
        return true;
    }
    bool Str(std::string& s)
    {
        uint32_t uiLength = 0;
        if (!U32(uiLength) || m_uiSize - m_uiAt < uiLength) return false;
        s.assign(reinterpret_cast<const char*>(m_p + m_uiAt), uiLength);
        m_uiAt += uiLength;
        return true;
    }
    // A count of records of at least uiMinBytes each that the rest can hold.
    bool Count(uint32_t& v, size_t uiMinBytes) { return U32(v) && v <= (m_uiSize - m_uiAt) / uiMinBytes; }
    bool AtEnd() const { return m_uiAt == m_uiSize; }

private:
    const uint8_t* m_p;
    size_t m_uiSize;
    size_t m_uiAt = 0;
};

std::vector<uint8_t> EncodeShader(const VnGpuCompiledShader& rShader)
{
    Writer w;
    const VnGpuShaderReflection& r = rShader.m_Reflection;
    w.Str(rShader.m_sGlsl);
    w.U32(static_cast<uint32_t>(r.m_Inputs.size()));
    for (const VnGpuShaderInput& rInput : r.m_Inputs) {
        w.U8(static_cast<uint8_t>(rInput.m_eUsage));
        w.U32(rInput.m_uiUsageIndex);
        w.U32(rInput.m_uiLocation);
        w.U32(rInput.m_uiComponents);
    }
    w.U32(static_cast<uint32_t>(r.m_Samplers.size()));
    for (const VnGpuShaderSampler& rSampler : r.m_Samplers) {
        w.U32(rSampler.m_uiRegister);
        w.U32(rSampler.m_uiTextureUnit);
        w.U8(static_cast<uint8_t>(rSampler.m_eKind));
        w.Str(rSampler.m_sGlslName);
    }
    w.Str(r.m_sConstantBlock);
    w.U32(r.m_uiConstantBinding);
    w.U32(r.m_uiConstantBlockSize);
    w.U32(static_cast<uint32_t>(r.m_iHighestConstantRegister));
    w.U32(static_cast<uint32_t>(r.m_Varyings.size()));
    for (uint32_t uiVarying : r.m_Varyings) w.U32(uiVarying);
    w.U8(r.m_bUsesVPos ? 1 : 0);
    w.Str(r.m_sPositionFixup);
    return std::move(w.m_Bytes);
}

bool DecodeShader(const uint8_t* p, size_t uiSize, VnGpuCompiledShader& rShader)
{
    Reader rd(p, uiSize);
    VnGpuShaderReflection& r = rShader.m_Reflection;
    uint32_t uiCount = 0;
    if (!rd.Str(rShader.m_sGlsl) || !rd.Count(uiCount, 13)) return false;
    r.m_Inputs.resize(uiCount);
    for (VnGpuShaderInput& rInput : r.m_Inputs) {
        uint8_t uiUsage = 0;
        if (!rd.U8(uiUsage) || uiUsage > static_cast<uint8_t>(VnGpuShaderUsage::Sample) ||
            !rd.U32(rInput.m_uiUsageIndex) || !rd.U32(rInput.m_uiLocation) || !rd.U32(rInput.m_uiComponents))
            return false;
        rInput.m_eUsage = static_cast<VnGpuShaderUsage>(uiUsage);
    }
    if (!rd.Count(uiCount, 13)) return false;
    r.m_Samplers.resize(uiCount);
    for (VnGpuShaderSampler& rSampler : r.m_Samplers) {
        uint8_t uiKind = 0;
        if (!rd.U32(rSampler.m_uiRegister) || !rd.U32(rSampler.m_uiTextureUnit) || !rd.U8(uiKind) ||
            uiKind > static_cast<uint8_t>(VnGpuSamplerKind::Texture3D) || !rd.Str(rSampler.m_sGlslName))
            return false;
        rSampler.m_eKind = static_cast<VnGpuSamplerKind>(uiKind);
    }
    uint32_t uiHighest = 0;
    if (!rd.Str(r.m_sConstantBlock) || !rd.U32(r.m_uiConstantBinding) || !rd.U32(r.m_uiConstantBlockSize) ||
        !rd.U32(uiHighest) || !rd.Count(uiCount, 4))
        return false;
    r.m_iHighestConstantRegister = static_cast<int32_t>(uiHighest);
    r.m_Varyings.resize(uiCount);
    for (uint32_t& rVarying : r.m_Varyings)
        if (!rd.U32(rVarying)) return false;
    uint8_t uiVPos = 0;
    if (!rd.U8(uiVPos) || uiVPos > 1 || !rd.Str(r.m_sPositionFixup) || !rd.AtEnd()) return false;
    r.m_bUsesVPos = uiVPos != 0;
    return true;
}

} // namespace

namespace VnShaderCacheFile
{

std::vector<uint8_t> Encode(const Expect& rExpect, uint32_t uiConstantUsage, const VnGpuCompiledShader& rShader)
{
    const std::vector<uint8_t> Payload = EncodeShader(rShader);
    Writer w;
    w.U32(kMagic);
    w.U32(kVersion);
    w.U32(rExpect.m_eStage == VnGpuShaderStage::Pixel ? 1 : 0);
    w.U32(SettingsWord(rExpect));
    w.U32(VnShaderTemplates::TextsHash());
    for (uint32_t uiWord : rExpect.m_Key.m_Words) w.U32(uiWord);
    w.U32(uiConstantUsage);
    w.U32(static_cast<uint32_t>(Payload.size()));
    w.U32(Fnv(Payload.data(), Payload.size()));
    w.m_Bytes.insert(w.m_Bytes.end(), Payload.begin(), Payload.end());
    return std::move(w.m_Bytes);
}

bool Decode(const uint8_t* pBytes, size_t uiSize, const Expect& rExpect, uint32_t& ruiConstantUsage,
            VnGpuCompiledShader& rShader, std::string& rsWhy)
{
    if (uiSize < kHeaderSize) {
        rsWhy = "shorter than its header";
        return false;
    }
    Reader rd(pBytes, kHeaderSize);
    uint32_t uiMagic = 0, uiVersion = 0, uiStage = 0, uiSettings = 0, uiHash = 0, uiUsage = 0, uiLength = 0, uiSum = 0;
    VnShaderKey Key;
    rd.U32(uiMagic);
    rd.U32(uiVersion);
    rd.U32(uiStage);
    rd.U32(uiSettings);
    rd.U32(uiHash);
    for (uint32_t& rWord : Key.m_Words) rd.U32(rWord);
    rd.U32(uiUsage);
    rd.U32(uiLength);
    rd.U32(uiSum);
    const uint32_t uiWantStage = rExpect.m_eStage == VnGpuShaderStage::Pixel ? 1 : 0;
    if (uiMagic != kMagic)
        rsWhy = "not a shader cache file";
    else if (uiVersion != kVersion)
        rsWhy = "of another format version";
    else if (uiStage != uiWantStage)
        rsWhy = "of the other shader stage";
    else if (uiSettings != SettingsWord(rExpect))
        rsWhy = "written for other settings";
    else if (uiHash != VnShaderTemplates::TextsHash())
        rsWhy = "written from other shader templates";
    else if (Key != rExpect.m_Key)
        rsWhy = "written for another key";
    else if (uiLength != uiSize - kHeaderSize)
        rsWhy = "cut or overlong";
    else if (uiSum != Fnv(pBytes + kHeaderSize, uiLength))
        rsWhy = "damaged";
    else if (!DecodeShader(pBytes + kHeaderSize, uiLength, rShader))
        rsWhy = "not a compiled shader";
    else {
        rShader.m_eStage = rExpect.m_eStage;
        ruiConstantUsage = uiUsage;
        return true;
    }
    rShader = VnGpuCompiledShader();
    return false;
}

bool Load(VnFileManagerBase& rFiles, const char* pcPath, const Expect& rExpect, uint32_t& ruiConstantUsage,
          VnGpuCompiledShader& rShader)
{
    if (!rFiles.FileExists(pcPath)) return false;
    std::unique_ptr<VnStream> pStream(rFiles.OpenRead(pcPath, 1));
    if (!pStream) return false;
    const int64_t iSize = pStream->GetSize();
    // A compiled shader is some kilobytes; anything near the limit is not one of ours.
    constexpr int64_t kLimit = 16 * 1024 * 1024;
    std::string sWhy;
    std::vector<uint8_t> Bytes;
    if (iSize < 0 || iSize > kLimit) {
        sWhy = "of an impossible size";
    } else {
        Bytes.resize(static_cast<size_t>(iSize));
        if (iSize > 0 && !pStream->ReadExact(Bytes.size(), Bytes.data())) sWhy = "unreadable";
    }
    if (sWhy.empty() && Decode(Bytes.data(), Bytes.size(), rExpect, ruiConstantUsage, rShader, sWhy)) return true;
    VnLog("Shader cache: %s is %s; the shader is compiled again\n", pcPath, sWhy.c_str());
    return false;
}

bool Save(VnFileManagerBase& rFiles, const char* pcPath, const Expect& rExpect, uint32_t uiConstantUsage,
          const VnGpuCompiledShader& rShader)
{
    const std::string sPath = pcPath;
    const size_t uiSlash = sPath.rfind('/');
    if (uiSlash != std::string::npos) rFiles.CreateFolders(sPath.substr(0, uiSlash).c_str());
    std::unique_ptr<VnStream> pStream(rFiles.OpenWrite(pcPath));
    if (!pStream) return false;
    const std::vector<uint8_t> Bytes = Encode(rExpect, uiConstantUsage, rShader);
    return pStream->WriteExact(Bytes.size(), Bytes.data()) != 0;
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
    Source.m_sEntry = eStage == VnGpuShaderStage::Vertex ? "VS_main" : "PS_main";
    // Each stage sees only its own half of the text.
    Source.m_Macros = {{eStage == VnGpuShaderStage::Vertex ? "NO_PS" : "NO_VS", ""}};
    Source.m_sFileName = "generated shader";
    return Source;
}
} // namespace

bool VnShaderLoadOrCompile(VnFileManagerBase* pFiles, const VnShaderKey& rKey, uint32_t uiGraphicsQuality,
                           const VnShaderGenSettings& rSettings, VnShaderCompiledPair& rOut, std::string& rsErrors)
{
    rOut = VnShaderCompiledPair();
    rsErrors.clear();
    const bool bModel3 = uiGraphicsQuality >= 2;
    VnShaderCacheFile::Expect Expect;
    Expect.m_Key = rKey;
    Expect.m_uiGraphicsQuality = uiGraphicsQuality;
    Expect.m_Settings = rSettings;
    const uint32_t uiProfileModel = bModel3 ? 3 : 2;
    if (Expect.m_Settings.m_uiShaderModel > uiProfileModel) Expect.m_Settings.m_uiShaderModel = uiProfileModel;

    VnString Base;
    VnShaderCacheFileName(rKey, uiGraphicsQuality, Base);
    const std::string sVsPath = std::string(Base.GetCStr()) + "_vs";
    const std::string sPsPath = std::string(Base.GetCStr()) + "_ps";
    uint32_t uiVsUsage = 0;
    uint32_t uiPsUsage = 0;
    if (pFiles) {
        Expect.m_eStage = VnGpuShaderStage::Vertex;
        rOut.m_bVsFromFile = VnShaderCacheFile::Load(*pFiles, sVsPath.c_str(), Expect, uiVsUsage, rOut.m_Vs);
        Expect.m_eStage = VnGpuShaderStage::Pixel;
        rOut.m_bPsFromFile = VnShaderCacheFile::Load(*pFiles, sPsPath.c_str(), Expect, uiPsUsage, rOut.m_Ps);
    }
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
        Expect.m_eStage = VnGpuShaderStage::Vertex;
        if (pFiles) VnShaderCacheFile::Save(*pFiles, sVsPath.c_str(), Expect, uiUsage, rOut.m_Vs);
    }
    if (!rOut.m_bPsFromFile) {
        std::string sLog;
        if (!VnGpuShaderCompiler::Compile(StageSource(VnGpuShaderStage::Pixel, sText, bModel3 ? "ps_3_0" : "ps_2_0"),
                                          rOut.m_Ps, sLog)) {
            rsErrors = sLog;
            return false;
        }
        Expect.m_eStage = VnGpuShaderStage::Pixel;
        if (pFiles) VnShaderCacheFile::Save(*pFiles, sPsPath.c_str(), Expect, uiUsage, rOut.m_Ps);
    }
    return true;
}
