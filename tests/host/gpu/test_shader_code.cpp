// Compiled code as bytes: a round trip keeps every field the device uses, and
// every shorter or longer image, or one with a count out of range, is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gpu/VnGpuShaderCode.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "tests/support/host/VnTestShaderTexts.h"

namespace
{
// Compiles one stage of the blit text, choosing entry point, profile and macro from the stage, the
// macro naming the stage left out. A failed compile is recorded with its message but does not stop
// the caller, which still gets a result back.
VnGpuCompiledShader CompileBlit(VnGpuShaderStage eStage)
{
    VnGpuShaderSource src;
    src.m_eStage = eStage;
    src.m_sText = VnShaderTest::kBlitBody;
    src.m_sEntry = eStage == VnGpuShaderStage::Vertex ? "VS_main" : "PS_main";
    src.m_sProfile = eStage == VnGpuShaderStage::Vertex ? "vs_2_0" : "ps_2_0";
    src.m_Macros.push_back({eStage == VnGpuShaderStage::Vertex ? "NO_PS" : "NO_VS", ""});
    VnGpuCompiledShader code;
    std::string errors;
    EXPECT_TRUE(VnGpuShaderCompiler::Compile(src, code, errors)) << errors;
    return code;
}
} // namespace

TEST(ShaderCode, RoundTripKeepsTextAndReflection)
{
    for (VnGpuShaderStage eStage : {VnGpuShaderStage::Vertex, VnGpuShaderStage::Pixel}) {
        const VnGpuCompiledShader code = CompileBlit(eStage);
        std::vector<uint8_t> bytes;
        VnGpuEncodeShaderCode(code, bytes);
        VnGpuCompiledShader back;
        // The comparisons below mean nothing on a failed decode, so this stops the test.
        ASSERT_TRUE(VnGpuDecodeShaderCode(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.m_eStage, eStage);
        EXPECT_EQ(back.m_sGlsl, code.m_sGlsl);
        const VnGpuShaderReflection &a = code.m_Reflection, &b = back.m_Reflection;
        // The sizes must match before the loop, which indexes both vectors by the size of the
        // original.
        ASSERT_EQ(b.m_Inputs.size(), a.m_Inputs.size());
        for (size_t ui = 0; ui < a.m_Inputs.size(); ++ui) {
            EXPECT_EQ(b.m_Inputs[ui].m_eUsage, a.m_Inputs[ui].m_eUsage);
            EXPECT_EQ(b.m_Inputs[ui].m_uiUsageIndex, a.m_Inputs[ui].m_uiUsageIndex);
            EXPECT_EQ(b.m_Inputs[ui].m_uiLocation, a.m_Inputs[ui].m_uiLocation);
            EXPECT_EQ(b.m_Inputs[ui].m_uiComponents, a.m_Inputs[ui].m_uiComponents);
        }
        ASSERT_EQ(b.m_Samplers.size(), a.m_Samplers.size());
        for (size_t ui = 0; ui < a.m_Samplers.size(); ++ui) {
            EXPECT_EQ(b.m_Samplers[ui].m_uiRegister, a.m_Samplers[ui].m_uiRegister);
            EXPECT_EQ(b.m_Samplers[ui].m_uiTextureUnit, a.m_Samplers[ui].m_uiTextureUnit);
            EXPECT_EQ(b.m_Samplers[ui].m_eKind, a.m_Samplers[ui].m_eKind);
            EXPECT_EQ(b.m_Samplers[ui].m_sGlslName, a.m_Samplers[ui].m_sGlslName);
        }
        EXPECT_EQ(b.m_sConstantBlock, a.m_sConstantBlock);
        EXPECT_EQ(b.m_uiConstantBinding, a.m_uiConstantBinding);
        EXPECT_EQ(b.m_uiConstantBlockSize, a.m_uiConstantBlockSize);
        EXPECT_EQ(b.m_iHighestConstantRegister, a.m_iHighestConstantRegister);
        EXPECT_EQ(b.m_Varyings, a.m_Varyings);
        EXPECT_EQ(b.m_bUsesVPos, a.m_bUsesVPos);
        EXPECT_EQ(b.m_sPositionFixup, a.m_sPositionFixup);
    }
    // The pixel stage of the blit has two samplers, so the sampler fields were really compared.
    EXPECT_EQ(CompileBlit(VnGpuShaderStage::Pixel).m_Reflection.m_Samplers.size(), 2u);
}

TEST(ShaderCode, EveryCutAndEveryExtraByteIsRefused)
{
    const VnGpuCompiledShader code = CompileBlit(VnGpuShaderStage::Pixel);
    std::vector<uint8_t> bytes;
    VnGpuEncodeShaderCode(code, bytes);
    // Tries each proper prefix, from no bytes to one short of the whole. The marker text shows
    // that a refused image leaves the output alone, so the decoder may not fill it field by field
    // before it has checked the rest.
    for (size_t uiCut = 0; uiCut < bytes.size(); ++uiCut) {
        VnGpuCompiledShader out;
        out.m_sGlsl = "untouched";
        ASSERT_FALSE(VnGpuDecodeShaderCode(bytes.data(), uiCut, out)) << uiCut;
        ASSERT_EQ(out.m_sGlsl, "untouched");
    }
    // With one byte too many all fields can still be read, so the decoder must also check that it
    // has used up the whole image.
    bytes.push_back(0);
    VnGpuCompiledShader out;
    EXPECT_FALSE(VnGpuDecodeShaderCode(bytes.data(), bytes.size(), out));
    EXPECT_FALSE(VnGpuDecodeShaderCode(nullptr, 0, out));
}

TEST(ShaderCode, CountsAndKindsOutOfRangeAreRefused)
{
    const VnGpuCompiledShader code = CompileBlit(VnGpuShaderStage::Vertex);
    std::vector<uint8_t> good;
    VnGpuEncodeShaderCode(code, good);
    // The input count takes four bytes here and the first input starts at +4: usage at +4, usage
    // index at +8, location at +12, components at +16. Numbers are little-endian, so +3 is the
    // count's top byte, and 0x80 there makes it at least 2147483648.
    const size_t uiInputs = 8 + code.m_sGlsl.size(); // stage, text length, text
    // Without an input, offsets +4 and +16 would not fall inside an input record.
    ASSERT_GT(code.m_Reflection.m_Inputs.size(), 0u);
    struct Case
    {
        size_t m_uiOffset;
        uint8_t m_uiValue;
    } kCases[] = {
        {0, 2},               // a third stage
        {uiInputs + 3, 0x80}, // an input count in the billions
        {uiInputs + 4, 14},   // usage above SAMPLE
        {uiInputs + 16, 5},   // five components
        {4 + 3, 0xFF},        // a text longer than the image
    };
    for (const Case& c : kCases) {
        // Each case starts from a fresh copy, so a refusal comes from that one changed byte.
        std::vector<uint8_t> bytes = good;
        bytes[c.m_uiOffset] = c.m_uiValue;
        VnGpuCompiledShader out;
        EXPECT_FALSE(VnGpuDecodeShaderCode(bytes.data(), bytes.size(), out)) << c.m_uiOffset;
    }
}
