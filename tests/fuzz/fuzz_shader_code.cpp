// Fuzz target: the shader code cache's reader (the file's header and the
// compiled code image inside it). Any bytes must decode or be refused with a
// reason, never crash, hang or overrun; what decodes writes back as the very
// same bytes.
//
// Input: a code image, or a whole cache file. Each input is read three ways:
// as a bare image; as the body of a file whose header is made to fit it (so
// that its checksum and length never stop the reading early); and as a whole
// file, expected with the stamp its own header carries. Run with
// scripts/fuzz shader_code [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gpu/VnGpuShaderCode.h"
#include "host/os/VnHostLog.h"
#include "render/core/VnShaderCodeFile.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void PutU32(std::vector<uint8_t>& out, uint32_t ui)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(ui >> (8 * i)));
}

uint32_t Fnv1a(const uint8_t* p, size_t uiSize)
{
    uint32_t uiHash = 2166136261u;
    for (size_t ui = 0; ui < uiSize; ++ui) uiHash = (uiHash ^ p[ui]) * 16777619u;
    return uiHash;
}

// The stamp a whole file's header carries (the stage word as the writer puts it).
VnShaderCodeFile::Stamp StampOf(const uint8_t* p)
{
    VnShaderCodeFile::Stamp stamp;
    stamp.m_eStage = GetU32(p + 8) == 1 ? VnGpuShaderStage::Pixel : VnGpuShaderStage::Vertex;
    stamp.m_uiSettings = GetU32(p + 12);
    stamp.m_uiTextsHash = GetU32(p + 16);
    for (int i = 0; i < 8; ++i) stamp.m_auiKey[i] = GetU32(p + 20 + 4 * i);
    return stamp;
}

// A file that decodes must be the one its writer makes of what it read.
void CheckFile(const std::vector<uint8_t>& file, const VnShaderCodeFile::Stamp& expect)
{
    uint32_t uiUsage = 0;
    VnGpuCompiledShader shader;
    std::string why;
    if (!VnShaderCodeFile::Decode(file.data(), file.size(), expect, uiUsage, shader, why)) {
        if (why.empty()) std::abort();
        return;
    }
    if (shader.m_eStage != expect.m_eStage) std::abort();
    if (VnShaderCodeFile::Encode(expect, uiUsage, shader) != file) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();

    // The bare image: refused with the output untouched, or read back to the same bytes.
    VnGpuCompiledShader image;
    image.m_sGlsl = "untouched";
    const bool bImage = VnGpuDecodeShaderCode(data, size, image);
    if (bImage) {
        std::vector<uint8_t> again;
        VnGpuEncodeShaderCode(image, again);
        if (again != std::vector<uint8_t>(data, data + size)) std::abort();
    } else if (image.m_sGlsl != "untouched") {
        std::abort();
    }

    // The image inside a header written for it, for the stage it names (or the vertex stage).
    VnShaderCodeFile::Stamp stamp;
    stamp.m_eStage = bImage ? image.m_eStage : VnGpuShaderStage::Vertex;
    stamp.m_uiSettings = VnShaderCodeFile::SettingsWord(3, true, false, 1);
    stamp.m_uiTextsHash = 0x1234ABCD;
    for (int i = 0; i < 8; ++i) stamp.m_auiKey[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
    std::vector<uint8_t> file;
    PutU32(file, VnShaderCodeFile::kMagic);
    PutU32(file, VnShaderCodeFile::kVersion);
    PutU32(file, stamp.m_eStage == VnGpuShaderStage::Pixel ? 1 : 0);
    PutU32(file, stamp.m_uiSettings);
    PutU32(file, stamp.m_uiTextsHash);
    for (uint32_t ui : stamp.m_auiKey) PutU32(file, ui);
    PutU32(file, 0x00FF00FF);
    PutU32(file, static_cast<uint32_t>(size));
    PutU32(file, Fnv1a(data, size));
    file.insert(file.end(), data, data + size);
    {
        uint32_t uiUsage = 0;
        VnGpuCompiledShader shader;
        std::string why;
        const bool bFile = VnShaderCodeFile::Decode(file.data(), file.size(), stamp, uiUsage, shader, why);
        // The header is right: the file reads exactly when its image does.
        if (bFile != bImage) std::abort();
        if (bFile && uiUsage != 0x00FF00FF) std::abort();
    }
    CheckFile(file, stamp);

    // The input as a whole file, expected with its own stamp.
    if (size >= VnShaderCodeFile::kHeaderSize) CheckFile(std::vector<uint8_t>(data, data + size), StampOf(data));
    return 0;
}
