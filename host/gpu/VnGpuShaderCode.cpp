/*
 * Turns a compiled shader into a flat byte image and back: the stage, the GLSL text, then the
 * reflection's inputs, samplers, constant block, varyings and position fix-up. Integers take four
 * bytes, strings and lists carry their length in front, and nothing tags a field. Encoder and
 * decoder must therefore walk the same fields in the same order, and a field added to one needs
 * its twin at the same place in the other. The decoder reads through a cursor that remembers a
 * failed read, and it hands its result over only after the last check.
 */
#include "host/gpu/VnGpuShaderCode.h"

#include <cstring>
#include <string>

namespace
{
// Bounds no real shader comes near; a count above them is damage.
constexpr uint32_t kMaxText = 16u << 20;
constexpr uint32_t kMaxItems = 4096;

struct Writer
{
    std::vector<uint8_t>& m_rOut;
    void U32(uint32_t ui)
    {
        // Low byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01,
        // which Reader::U32 puts together again.
        for (int i = 0; i < 4; ++i) m_rOut.push_back(static_cast<uint8_t>(ui >> (8 * i)));
    }
    void Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        m_rOut.insert(m_rOut.end(), s.begin(), s.end());
    }
};

// A failed read clears m_bOk for good and gives 0 or an empty string, so the decoder can run on
// and test the flag at the end.
struct Reader
{
    const uint8_t* m_p;
    size_t m_uiLeft;
    bool m_bOk = true;
    uint32_t U32()
    {
        if (m_uiLeft < 4) {
            m_bOk = false;
            return 0;
        }
        uint32_t ui = uint32_t{m_p[0]} | (uint32_t{m_p[1]} << 8) | (uint32_t{m_p[2]} << 16) | (uint32_t{m_p[3]} << 24);
        m_p += 4;
        m_uiLeft -= 4;
        return ui;
    }
    std::string Text()
    {
        uint32_t uiLength = U32();
        // The length is held against the bytes left before the string is built, so a damaged
        // length causes neither a huge allocation nor a read past the end.
        if (!m_bOk || uiLength > kMaxText || uiLength > m_uiLeft) {
            m_bOk = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(m_p), uiLength);
        m_p += uiLength;
        m_uiLeft -= uiLength;
        return s;
    }
    uint32_t Count()
    {
        uint32_t ui = U32();
        if (ui > kMaxItems) m_bOk = false;
        // Gives 0 after an earlier failure too, so the decoder's loops do not start on a count
        // that was never read.
        return m_bOk ? ui : 0;
    }
};
} // namespace

void VnGpuEncodeShaderCode(const VnGpuCompiledShader& rCode, std::vector<uint8_t>& rOut)
{
    Writer w{rOut};
    const VnGpuShaderReflection& r = rCode.m_Reflection;
    w.U32(static_cast<uint32_t>(rCode.m_eStage));
    w.Text(rCode.m_sGlsl);
    w.U32(static_cast<uint32_t>(r.m_Inputs.size()));
    for (const VnGpuShaderInput& rIn : r.m_Inputs) {
        w.U32(static_cast<uint32_t>(rIn.m_eUsage));
        w.U32(rIn.m_uiUsageIndex);
        w.U32(rIn.m_uiLocation);
        w.U32(rIn.m_uiComponents);
    }
    w.U32(static_cast<uint32_t>(r.m_Samplers.size()));
    for (const VnGpuShaderSampler& rS : r.m_Samplers) {
        w.U32(rS.m_uiRegister);
        w.U32(rS.m_uiTextureUnit);
        w.U32(static_cast<uint32_t>(rS.m_eKind));
        w.Text(rS.m_sGlslName);
    }
    w.Text(r.m_sConstantBlock);
    w.U32(r.m_uiConstantBinding);
    w.U32(r.m_uiConstantBlockSize);
    w.U32(static_cast<uint32_t>(r.m_iHighestConstantRegister));
    w.U32(static_cast<uint32_t>(r.m_Varyings.size()));
    for (uint32_t ui : r.m_Varyings) w.U32(ui);
    w.U32(r.m_bUsesVPos ? 1 : 0);
    w.Text(r.m_sPositionFixup);
}

bool VnGpuDecodeShaderCode(const uint8_t* pBytes, size_t uiSize, VnGpuCompiledShader& rOut)
{
    if (!pBytes) return false;
    Reader rd{pBytes, uiSize};
    VnGpuCompiledShader code;
    VnGpuShaderReflection& r = code.m_Reflection;
    const uint32_t uiStage = rd.U32();
    // The range is checked before the cast to the enum. A short read gives 0 here, passes, and is
    // caught by the m_bOk test at the end.
    if (uiStage > static_cast<uint32_t>(VnGpuShaderStage::Pixel)) return false;
    code.m_eStage = static_cast<VnGpuShaderStage>(uiStage);
    code.m_sGlsl = rd.Text();
    for (uint32_t ui = 0, n = rd.Count(); rd.m_bOk && ui < n; ++ui) {
        VnGpuShaderInput in;
        const uint32_t uiUsage = rd.U32();
        if (uiUsage > static_cast<uint32_t>(VnGpuShaderUsage::Sample)) return false;
        in.m_eUsage = static_cast<VnGpuShaderUsage>(uiUsage);
        in.m_uiUsageIndex = rd.U32();
        in.m_uiLocation = rd.U32();
        in.m_uiComponents = rd.U32();
        if (in.m_uiComponents < 1 || in.m_uiComponents > 4) return false;
        r.m_Inputs.push_back(in);
    }
    for (uint32_t ui = 0, n = rd.Count(); rd.m_bOk && ui < n; ++ui) {
        VnGpuShaderSampler s;
        s.m_uiRegister = rd.U32();
        s.m_uiTextureUnit = rd.U32();
        const uint32_t uiKind = rd.U32();
        if (uiKind > static_cast<uint32_t>(VnGpuSamplerKind::Texture3D)) return false;
        s.m_eKind = static_cast<VnGpuSamplerKind>(uiKind);
        s.m_sGlslName = rd.Text();
        r.m_Samplers.push_back(s);
    }
    r.m_sConstantBlock = rd.Text();
    r.m_uiConstantBinding = rd.U32();
    r.m_uiConstantBlockSize = rd.U32();
    // A negative value such as -1 was written as 0xFFFFFFFF and becomes -1 again through this
    // cast.
    r.m_iHighestConstantRegister = static_cast<int32_t>(rd.U32());
    for (uint32_t ui = 0, n = rd.Count(); rd.m_bOk && ui < n; ++ui) r.m_Varyings.push_back(rd.U32());
    const uint32_t uiVPos = rd.U32();
    r.m_bUsesVPos = uiVPos != 0;
    r.m_sPositionFixup = rd.Text();
    // One whole image: nothing missing and nothing left over.
    if (!rd.m_bOk || rd.m_uiLeft != 0 || uiVPos > 1 || code.m_sGlsl.empty()) return false;
    rOut = std::move(code);
    return true;
}
