/*
 * Turns a compiled shader into a stamped byte image and back, and keeps that image in a file. Save
 * encodes the shader with its stamp and writes the result through the file manager's replacement
 * stream; Load reads the whole file into memory and hands it to Decode, which compares each stamp
 * field before it decodes the code. Encode and Decode share the header offsets, so a change to one
 * needs the same change in the other and a new kVersion.
 */
#include "render/core/VnShaderCodeFile.h"

#include <memory>

#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "host/gpu/VnGpuShaderCode.h"
#include "platform/files/VnFileManager.h"

namespace
{
uint32_t ShaderCodeFnv1a(const uint8_t* p, size_t uiSize)
{
    // The xor comes before the multiply, and the product wraps at 32 bits. Empty input gives the
    // start value.
    uint32_t uiHash = 2166136261u;
    for (size_t ui = 0; ui < uiSize; ++ui) uiHash = (uiHash ^ p[ui]) * 16777619u;
    return uiHash;
}

void ShaderCodePutU32(std::vector<uint8_t>& rOut, uint32_t ui)
{
    // Low byte first whatever the host's byte order: kMagic 0x43534E56 is written as 56 4E 53 43,
    // which reads "VNSC".
    for (int i = 0; i < 4; ++i) rOut.push_back(static_cast<uint8_t>(ui >> (8 * i)));
}

uint32_t ShaderCodeGetU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint32_t StageWord(VnGpuShaderStage eStage) { return eStage == VnGpuShaderStage::Pixel ? 1 : 0; }
} // namespace

namespace VnShaderCodeFile
{

uint32_t SettingsWord(uint32_t uiShaderModel, bool bNormalMaps, bool bGlossMaps, uint32_t uiGraphicsQuality)
{
    // Model 3 with normal maps, no gloss maps and quality 2 gives 0x03 | 0x100 | 0x20000 =
    // 0x20103. The masks keep a larger value from spilling into its neighbours' bits.
    return (uiShaderModel & 0xFF) | (bNormalMaps ? 1u << 8 : 0) | (bGlossMaps ? 1u << 9 : 0) |
           ((uiGraphicsQuality & 0xFF) << 16);
}

std::vector<uint8_t> Encode(const Stamp& rStamp, uint32_t uiConstantUsage, const VnGpuCompiledShader& rShader)
{
    std::vector<uint8_t> Code;
    VnGpuEncodeShaderCode(rShader, Code);
    std::vector<uint8_t> Bytes;
    Bytes.reserve(kHeaderSize + Code.size());
    // Five words, eight key words and three more make 16 words, the 64 bytes of kHeaderSize.
    ShaderCodePutU32(Bytes, kMagic);
    ShaderCodePutU32(Bytes, kVersion);
    ShaderCodePutU32(Bytes, StageWord(rStamp.m_eStage));
    ShaderCodePutU32(Bytes, rStamp.m_uiSettings);
    ShaderCodePutU32(Bytes, rStamp.m_uiTextsHash);
    for (uint32_t uiWord : rStamp.m_auiKey) ShaderCodePutU32(Bytes, uiWord);
    ShaderCodePutU32(Bytes, uiConstantUsage);
    ShaderCodePutU32(Bytes, static_cast<uint32_t>(Code.size()));
    ShaderCodePutU32(Bytes, ShaderCodeFnv1a(Code.data(), Code.size()));
    Bytes.insert(Bytes.end(), Code.begin(), Code.end());
    return Bytes;
}

bool Decode(const uint8_t* pBytes, size_t uiSize, const Stamp& rExpect, uint32_t& ruiConstantUsage,
            VnGpuCompiledShader& rShader, std::string& rsWhy)
{
    // This must come first: the header reads below and the subtraction uiSize - kHeaderSize rely
    // on it.
    if (!pBytes || uiSize < kHeaderSize) {
        rsWhy = "shorter than its header";
        return false;
    }
    const uint8_t* p = pBytes;
    bool bSameKey = true;
    for (int i = 0; i < 8; ++i) bSameKey = bSameKey && ShaderCodeGetU32(p + 20 + 4 * i) == rExpect.m_auiKey[i];
    const uint32_t uiLength = ShaderCodeGetU32(p + 56);
    VnGpuCompiledShader Shader;
    // The first mismatch names the reason. The length test stands before the hash, so the hash and
    // the decoder stay inside the buffer.
    if (ShaderCodeGetU32(p) != kMagic)
        rsWhy = "not a shader cache file";
    else if (ShaderCodeGetU32(p + 4) != kVersion)
        rsWhy = "of another format version";
    else if (ShaderCodeGetU32(p + 8) != StageWord(rExpect.m_eStage))
        rsWhy = "of the other shader stage";
    else if (ShaderCodeGetU32(p + 12) != rExpect.m_uiSettings)
        rsWhy = "written for other settings";
    else if (ShaderCodeGetU32(p + 16) != rExpect.m_uiTextsHash)
        rsWhy = "written from other shader templates";
    else if (!bSameKey)
        rsWhy = "written for another key";
    else if (uiLength != uiSize - kHeaderSize)
        rsWhy = "cut or overlong";
    else if (ShaderCodeGetU32(p + 60) != ShaderCodeFnv1a(p + kHeaderSize, uiLength))
        rsWhy = "damaged";
    else if (!VnGpuDecodeShaderCode(p + kHeaderSize, uiLength, Shader))
        rsWhy = "not a compiled shader";
    else if (Shader.m_eStage != rExpect.m_eStage)
        rsWhy = "of the other shader stage";
    else {
        // The outputs are set only here, so a refused file leaves the caller's shader and constant
        // usage as they were.
        rShader = std::move(Shader);
        ruiConstantUsage = ShaderCodeGetU32(p + 52);
        return true;
    }
    return false;
}

bool Load(VnFileManager& rFiles, const char* pcPath, const Stamp& rExpect, uint32_t& ruiConstantUsage,
          VnGpuCompiledShader& rShader)
{
    if (!pcPath || !*pcPath || !rFiles.FileExists(pcPath)) return false; // not made yet: compiled instead
    std::unique_ptr<VnStream> pStream(rFiles.OpenRead(pcPath, 0));
    if (!pStream) return false;
    const int64_t iSize = pStream->GetSize();
    std::string sWhy;
    std::vector<uint8_t> Bytes;
    // Checked before the resize, so a wrong size never drives the allocation.
    if (iSize < 0 || iSize > kMaxFileSize) {
        sWhy = "of an impossible size";
    } else {
        Bytes.resize(static_cast<size_t>(iSize));
        // An empty file skips the read and is refused by Decode as shorter than its header.
        if (iSize > 0 && !pStream->ReadExact(Bytes.size(), Bytes.data())) sWhy = "unreadable";
    }
    // An empty sWhy means the bytes were read; Decode fills it whenever it answers false, so the
    // log has a reason.
    if (sWhy.empty() && Decode(Bytes.data(), Bytes.size(), rExpect, ruiConstantUsage, rShader, sWhy)) return true;
    VnLog("Shader cache file %s is %s; it is compiled again\n", pcPath, sWhy.c_str());
    return false;
}

bool Save(VnFileManager& rFiles, const char* pcPath, const Stamp& rStamp, uint32_t uiConstantUsage,
          const VnGpuCompiledShader& rShader)
{
    if (!pcPath || !*pcPath) return false;
    const std::vector<uint8_t> Bytes = Encode(rStamp, uiConstantUsage, rShader);
    std::string sFolder(pcPath);
    const size_t uiCut = sFolder.find_last_of("/\\");
    if (uiCut != std::string::npos) {
        sFolder.resize(uiCut);
        rFiles.CreateFolders(sFolder.c_str());
    }
    // A cache that cannot be made (a read-only folder) costs only the next run's compile: no message for it.
    VnStream* pStream = rFiles.OpenReplacement(pcPath);
    if (!pStream) return false;
    const int iWritten = pStream->WriteExact(Bytes.size(), Bytes.data());
    // The close comes first in the test so that it also runs after a failed write, and it is told
    // the write's result.
    if (rFiles.CloseReplacement(pStream, iWritten) && iWritten) return true;
    VnLog("Shader cache file %s cannot be written\n", pcPath);
    return false;
}

} // namespace VnShaderCodeFile
