/*
 * Compiles small HLSL programs to GLSL and checks both the generated text and the reflection that
 * describes it. A table runs the shared programs through their stages and profiles, while the
 * single tests look closer at register and unit numbers, varying locations, colour saturation and
 * failures. Successful compiles go through one local helper, which reports the compiler's message;
 * the failure cases call the compiler directly, because there the message is what is tested. Many
 * expectations are exact pieces of GLSL, so a change in the generated names or layout qualifiers
 * has to be made here too.
 */
#include "host/gpu/VnGpuShaderCompiler.h"
#include "tests/support/host/VnTestShaderTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VnShaderTest;

namespace
{

struct CompileCase
{
    const char* m_pszName;
    const char* m_pszBody;
    VnGpuShaderStage m_eStage;
    const char* m_pszProfile;
    int32_t m_iHighestRegister; // the highest constant register the stage reads; -1: none, so no block
};

// GoogleTest prints a parameter through this operator, so a failing row reads as "Lit/vs_2_0" and
// not as raw bytes. It is found through the namespace of CompileCase and has to stay in it.
std::ostream& operator<<(std::ostream& rStream, const CompileCase& rCase)
{
    return rStream << rCase.m_pszName << "/" << rCase.m_pszProfile;
}

// The pixel stages that read c32 or c33 are listed under ps_3_0 only, since ps_2_0 ends at c31;
// FailuresReturnTheMessage checks that limit.
const CompileCase kCases[] = {
    // The highest registers of the constants header the bodies read: m_Time c71, m_Ps_ColourAdd c30,
    // m_BoneStart[38] from c103 (103 + 38 * 4 - 1 = 254), m_Ps_ParralaxScaleBias c32, m_FogConstants c42, m_H c33.
    {"Lit", kLitBody, VnGpuShaderStage::Vertex, "vs_2_0", 71},
    {"Lit", kLitBody, VnGpuShaderStage::Vertex, "vs_3_0", 71},
    {"Lit", kLitBody, VnGpuShaderStage::Pixel, "ps_2_0", 30},
    {"Lit", kLitBody, VnGpuShaderStage::Pixel, "ps_3_0", 30},
    {"SkinShadow", kSkinShadowBody, VnGpuShaderStage::Vertex, "vs_2_0", 254},
    {"SkinShadow", kSkinShadowBody, VnGpuShaderStage::Vertex, "vs_3_0", 254},
    {"SkinShadow", kSkinShadowBody, VnGpuShaderStage::Pixel, "ps_3_0", 32},
    {"Blit", kBlitBody, VnGpuShaderStage::Vertex, "vs_2_0", -1},
    {"Blit", kBlitBody, VnGpuShaderStage::Pixel, "ps_2_0", -1},
    {"Legacy", kLegacyBody, VnGpuShaderStage::Vertex, "vs_2_0", 42},
    {"Legacy", kLegacyBody, VnGpuShaderStage::Pixel, "ps_2_0", -1},
    {"Intrinsics", kIntrinsicsBody, VnGpuShaderStage::Vertex, "vs_3_0", -1},
    {"Intrinsics", kIntrinsicsBody, VnGpuShaderStage::Pixel, "ps_3_0", 33},
};

class ShaderCompileTable : public ::testing::TestWithParam<CompileCase>
{};

// Searches by register because a sampler's place in the list is not its register: the blit uses s0
// and s2, which sit side by side. The pointer aims into the reflection passed in, so it is valid
// only as long as that one is, and it is null when the register has no sampler.
const VnGpuShaderSampler* FindSampler(const VnGpuShaderReflection& rReflection, uint32_t uiRegister)
{
    for (const VnGpuShaderSampler& rSampler : rReflection.m_Samplers)
        if (rSampler.m_uiRegister == uiRegister) return &rSampler;
    return nullptr;
}

// Records a failure together with the compiler's message and also returns it, so that callers can
// wrap the call in ASSERT_TRUE and stop before they read an empty result.
bool Compile(const VnGpuShaderSource& rSource, VnGpuCompiledShader& rOut)
{
    std::string sErrors;
    const bool bOk = VnGpuShaderCompiler::Compile(rSource, rOut, sErrors);
    EXPECT_TRUE(bOk) << sErrors;
    return bOk;
}

} // namespace

// Every representative program compiles for its stage and profile into GLSL 4.50 core, with the stage's
// constant block, fix-up and nothing of the other stage.
TEST_P(ShaderCompileTable, CompilesToGlsl450Core)
{
    const CompileCase& rCase = GetParam();
    VnGpuCompiledShader Out;
    ASSERT_TRUE(Compile(Source(rCase.m_eStage, std::string(kHeader) + rCase.m_pszBody, rCase.m_pszProfile), Out));
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test: the version line must come first in GLSL.
    EXPECT_EQ(Out.m_sGlsl.rfind("#version 450 core\n", 0), 0u);
    EXPECT_EQ(Out.m_eStage, rCase.m_eStage);
    const VnGpuShaderReflection& rRefl = Out.m_Reflection;
    if (rCase.m_eStage == VnGpuShaderStage::Vertex) {
        EXPECT_EQ(rRefl.m_sPositionFixup, VnGpuShaderCompiler::kPositionFixup);
        EXPECT_NE(Out.m_sGlsl.find("uniform vec4 vn_PositionFixup"), std::string::npos);
        EXPECT_TRUE(rRefl.m_Samplers.empty());
        EXPECT_FALSE(rRefl.m_Inputs.empty());
        EXPECT_FALSE(rRefl.m_bUsesVPos);
    } else {
        EXPECT_TRUE(rRefl.m_Inputs.empty());
        EXPECT_EQ(Out.m_sGlsl.find("vn_PositionFixup"), std::string::npos);
    }
    // The stage's block, when it reads constants, at its binding ("vn_VertexConstants" at 0,
    // "vn_PixelConstants" at 1), 16 bytes for each register up to the highest read.
    const bool bVertex = rCase.m_eStage == VnGpuShaderStage::Vertex;
    EXPECT_EQ(rRefl.m_iHighestConstantRegister, rCase.m_iHighestRegister);
    // Without constants there is no block, so its binding has no meaning and is not compared.
    if (rCase.m_iHighestRegister < 0) {
        EXPECT_EQ(rRefl.m_sConstantBlock, "");
        EXPECT_EQ(rRefl.m_uiConstantBlockSize, 0u);
    } else {
        EXPECT_EQ(rRefl.m_sConstantBlock, bVertex ? "vn_VertexConstants" : "vn_PixelConstants");
        EXPECT_EQ(rRefl.m_uiConstantBinding, bVertex ? 0u : 1u);
        // Registers count from c0, hence the + 1: a highest register of 71 means 72 registers, or
        // 1152 bytes.
        EXPECT_EQ(rRefl.m_uiConstantBlockSize, 16u * static_cast<uint32_t>(rCase.m_iHighestRegister + 1));
    }
}

// Makes one test of each row, so a failing program does not hide the rows after it.
INSTANTIATE_TEST_SUITE_P(Programs, ShaderCompileTable, ::testing::ValuesIn(kCases));

// Reflection of the skinned program: inputs by usage and index, samplers by register and kind, the highest
// constant read (the bone array reaches c254) and the pixel position.
TEST(ShaderCompiler, ReflectsInputsSamplersConstantsAndVPos)
{
    VnGpuCompiledShader Vs;
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Vertex, std::string(kHeader) + kSkinShadowBody, "vs_3_0"), Vs));
    // The order matters: an entry's place in this list is also the location its input must get.
    // POSITION0 and POSITION1 are separate inputs, told apart by the usage index alone.
    struct Expected
    {
        VnGpuShaderUsage m_eUsage;
        uint32_t m_uiIndex;
    } const kInputs[] = {
        {VnGpuShaderUsage::Position, 0},    {VnGpuShaderUsage::Position, 1}, {VnGpuShaderUsage::BlendIndices, 0},
        {VnGpuShaderUsage::BlendWeight, 0}, {VnGpuShaderUsage::TexCoord, 0},
    };
    // Stops on a different count, because the loop indexes the reflected inputs by the size of the
    // expected list.
    ASSERT_EQ(Vs.m_Reflection.m_Inputs.size(), std::size(kInputs));
    for (size_t i = 0; i < std::size(kInputs); ++i) {
        const VnGpuShaderInput& rInput = Vs.m_Reflection.m_Inputs[i];
        EXPECT_EQ(rInput.m_eUsage, kInputs[i].m_eUsage) << i;
        EXPECT_EQ(rInput.m_uiUsageIndex, kInputs[i].m_uiIndex) << i;
        EXPECT_EQ(rInput.m_uiLocation, i);
        EXPECT_EQ(rInput.m_uiComponents, 4u);
        EXPECT_NE(
            Vs.m_sGlsl.find("layout(location = " + std::to_string(i) + ") in vec4 vn_Input" + std::to_string(i) + ";"),
            std::string::npos);
    }
    // The bone array ends at c254, so the block holds 255 registers, or 4080 bytes.
    EXPECT_EQ(Vs.m_Reflection.m_iHighestConstantRegister, 254);
    EXPECT_EQ(Vs.m_Reflection.m_uiConstantBlockSize, 255u * 16u);

    VnGpuCompiledShader Ps;
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Pixel, std::string(kHeader) + kSkinShadowBody, "ps_3_0"), Ps));
    const VnGpuShaderReflection& rRefl = Ps.m_Reflection;
    // Samplers are listed in ascending register order without filling the gaps, so s7 is the
    // second entry and not the eighth.
    ASSERT_EQ(rRefl.m_Samplers.size(), 2u);
    EXPECT_EQ(rRefl.m_Samplers[0].m_uiRegister, 0u);
    EXPECT_EQ(rRefl.m_Samplers[1].m_uiRegister, 7u);
    EXPECT_EQ(rRefl.m_Samplers[1].m_sGlslName, "g_Sampler_ShadowMap0");
    EXPECT_NE(Ps.m_sGlsl.find("layout(binding = 7) uniform sampler2D g_Sampler_ShadowMap0;"), std::string::npos);
    EXPECT_EQ(rRefl.m_iHighestConstantRegister, 32);
    EXPECT_TRUE(rRefl.m_bUsesVPos);
    // The same field names a different uniform for each stage: the vertex stage reports
    // kPositionFixup, a pixel shader that reads the pixel position reports this one. The
    // expression checked below uses xy as the scale and zw as the offset.
    EXPECT_EQ(rRefl.m_sPositionFixup, VnGpuShaderCompiler::kFragCoordFixup);
    EXPECT_NE(Ps.m_sGlsl.find("gl_FragCoord.xy * vn_FragCoordFixup.xy + vn_FragCoordFixup.zw"), std::string::npos);

    VnGpuCompiledShader Blit;
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Pixel, std::string(kHeader) + kBlitBody, "ps_2_0"), Blit));
    ASSERT_EQ(Blit.m_Reflection.m_Samplers.size(), 2u);
    EXPECT_EQ(FindSampler(Blit.m_Reflection, 0)->m_eKind, VnGpuSamplerKind::Texture2D);
    EXPECT_EQ(FindSampler(Blit.m_Reflection, 2)->m_eKind, VnGpuSamplerKind::Texture3D);
    EXPECT_EQ(Blit.m_Reflection.m_sConstantBlock, "");
    EXPECT_EQ(Blit.m_Reflection.m_iHighestConstantRegister, -1);
    EXPECT_FALSE(Blit.m_Reflection.m_bUsesVPos);

    // Vertex samplers are stages of their own: their units never meet the pixel stage's.
    VnGpuCompiledShader VertexTexture;
    // This text is complete in itself, so the shared header is not put in front of it.
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Vertex,
                               "sampler2D h : register(s1);\n"
                               "float4 VS_main(float4 p : POSITION) : POSITION { return p + tex2Dlod(h, p); }\n",
                               "vs_3_0"),
                        VertexTexture));
    ASSERT_EQ(VertexTexture.m_Reflection.m_Samplers.size(), 1u);
    EXPECT_EQ(VertexTexture.m_Reflection.m_Samplers[0].m_uiRegister, 1u);
    // The reflected register stays 1 while the unit is shifted by the base: 16 + 1 gives the 17
    // expected in the layout qualifier below.
    EXPECT_EQ(VertexTexture.m_Reflection.m_Samplers[0].m_uiTextureUnit,
              VnGpuShaderCompiler::kVertexSamplerUnitBase + 1);
    EXPECT_NE(VertexTexture.m_sGlsl.find("layout(binding = 17) uniform sampler2D h;"), std::string::npos);
    // In the pixel stage the unit equals the register, so s7 stays at unit 7.
    EXPECT_EQ(Ps.m_Reflection.m_Samplers[1].m_uiTextureUnit, 7u);

    VnGpuCompiledShader Lit;
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Pixel, std::string(kHeader) + kLitBody, "ps_2_0"), Lit));
    // The lookup may return null, so it is checked before the next line reads through it.
    ASSERT_NE(FindSampler(Lit.m_Reflection, 1), nullptr);
    EXPECT_EQ(FindSampler(Lit.m_Reflection, 1)->m_eKind, VnGpuSamplerKind::TextureCube);
}

// A vertex and a pixel shader compiled apart agree on every varying's location by semantic, whatever
// order or width each declares them in; a centroid suffix keeps the slot and samples at the centroid.
TEST(ShaderCompiler, VaryingsMeetBySemantic)
{
    // The outputs are declared as TEXCOORD5, COLOR1, TEXCOORD0 and the pixel inputs in another
    // order, so numbering by declaration would mismatch them. TEXCOORD5 is also float2 here but
    // float4 in the pixel shader; both sides must still declare a vec4.
    const std::string sVs = R"(
struct O { float4 p : POSITION; float2 a : TEXCOORD5; float4 c : COLOR1; float3 b : TEXCOORD0; };
O VS_main(float4 p : POSITION) { O o; o.p = p; o.a = p.xy; o.c = p; o.b = p.xyz; return o; })";
    const std::string sPs = R"(
float4 PS_main(float3 b : TEXCOORD0, float4 c : COLOR1, float4 a : TEXCOORD5_centroid) : COLOR { return float4(b, 1) + c + a; })";
    VnGpuCompiledShader Vs;
    VnGpuCompiledShader Ps;
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Vertex, sVs, "vs_3_0"), Vs));
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Pixel, sPs, "ps_3_0"), Ps));
    // TEXCOORDn at location n, COLORn at 16 + n.
    const struct
    {
        const char* m_pszSemantic;
        const char* m_pszOut;
        const char* m_pszIn;
    } kVaryings[] = {
        {"TEXCOORD0", "layout(location = 0) out vec4 vn_Varying0;", "layout(location = 0) in vec4 vn_Varying0;"},
        {"TEXCOORD5", "layout(location = 5) out vec4 vn_Varying5;",
         "layout(location = 5) centroid in vec4 vn_Varying5;"},
        {"COLOR1", "layout(location = 17) out vec4 vn_Varying17;", "layout(location = 17) in vec4 vn_Varying17;"},
    };
    for (const auto& rVarying : kVaryings) {
        EXPECT_NE(Vs.m_sGlsl.find(rVarying.m_pszOut), std::string::npos) << rVarying.m_pszSemantic;
        EXPECT_NE(Ps.m_sGlsl.find(rVarying.m_pszIn), std::string::npos) << rVarying.m_pszSemantic;
    }

    // A missing index counts as 0, case is ignored and a centroid suffix is dropped; -1 means that
    // the semantic has no varying slot. TEXCOORD stops at 15 because location 16 already belongs
    // to COLOR0.
    struct LocationCase
    {
        const char* m_pszSemantic;
        int32_t m_iLocation;
    } const kLocations[] = {
        {"TEXCOORD", 0},   {"TEXCOORD0", 0}, {"texcoord7", 7}, {"TEXCOORD15", 15}, {"TEXCOORD16", -1},
        {"COLOR", 16},     {"COLOR1", 17},   {"FOG", 20},      {"NORMAL", 21},     {"POSITION", -1},
        {"POSITION1", 27}, {"VPOS", -1},     {"BOGUS", -1},    {"", -1},           {"TEXCOORD3_centroid", 3},
    };
    // Collects the locations given out across all the names below, to show that no two semantics
    // share one.
    std::vector<int32_t> Seen;
    for (const LocationCase& rCase : kLocations)
        EXPECT_EQ(VnGpuShaderCompiler::VaryingLocation(rCase.m_pszSemantic), rCase.m_iLocation) << rCase.m_pszSemantic;
    // Every varying slot stays below 32, the interface GL guarantees on the drivers we target.
    for (const char* pszName : {"TEXCOORD", "COLOR", "FOG", "NORMAL", "TANGENT", "BINORMAL", "BLENDWEIGHT",
                                "BLENDINDICES", "POSITION", "PSIZE", "DEPTH"})
        for (int i = 0; i < 20; ++i) {
            // The index runs to 19, beyond the sixteen TEXCOORD slots, so an index out of range
            // must give -1 and not spill into the next name's slots.
            const int32_t iLocation = VnGpuShaderCompiler::VaryingLocation(pszName + std::to_string(i));
            if (iLocation < 0) continue;
            EXPECT_LT(iLocation, 32);
            // Counted before the location is added, or each one would find itself.
            EXPECT_EQ(std::count(Seen.begin(), Seen.end(), iLocation), 0) << pszName << i;
            Seen.push_back(iLocation);
        }
}

// Shader model 2 saturates colour outputs on their way to the pixel shader; shader model 3 does not.
TEST(ShaderCompiler, ShaderModel2SaturatesColourOutputs)
{
    // Both outputs carry the same p * 4, which can leave the 0 to 1 range, so only the semantic
    // can explain a clamp on one and not on the other.
    const std::string sVs = R"(
struct O { float4 p : POSITION; float4 c : COLOR0; float4 t : TEXCOORD0; };
O VS_main(float4 p : POSITION) { O o; o.p = p; o.c = p * 4; o.t = p * 4; return o; })";
    VnGpuCompiledShader Sm2;
    VnGpuCompiledShader Sm3;
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Vertex, sVs, "vs_2_0"), Sm2));
    ASSERT_TRUE(Compile(Source(VnGpuShaderStage::Vertex, sVs, "vs_3_0"), Sm3));
    // COLOR0 is location 16 and TEXCOORD0 location 0: the colour must be clamped, the texture
    // coordinate must pass unchanged.
    EXPECT_NE(Sm2.m_sGlsl.find("vn_Varying16 = clamp("), std::string::npos);
    EXPECT_EQ(Sm2.m_sGlsl.find("vn_Varying0 = clamp("), std::string::npos);
    EXPECT_EQ(Sm3.m_sGlsl.find("clamp("), std::string::npos);
}

// Failures come back as false with the compiler's message, as a failed D3DX compile hands back its error
// buffer, and leave no half-made result behind.
TEST(ShaderCompiler, FailuresReturnTheMessage)
{
    // A valid program, so the cases built on it fail only through the one thing they change:
    // entry, profile or macro.
    const std::string sGood = "float4 VS_main(float4 p : POSITION) : POSITION { return p; }\n";
    struct ErrorCase
    {
        const char* m_pszName;
        VnGpuShaderSource m_Source;
        const char* m_pszMessage; // text the message must hold
    };
    // The default profile suits most cases; those about profiles pass their own, even one of the
    // other stage.
    auto Vs = [](const std::string& sText, const char* pszProfile = "vs_3_0") {
        return Source(VnGpuShaderStage::Vertex, sText, pszProfile);
    };
    auto Ps = [](const std::string& sText, const char* pszProfile = "ps_3_0") {
        return Source(VnGpuShaderStage::Pixel, sText, pszProfile);
    };
    VnGpuShaderSource NoEntry = Vs(sGood);
    NoEntry.m_sEntry = "Main";
    VnGpuShaderSource BadMacro = Vs(sGood);
    BadMacro.m_Macros.push_back({"NO PS", ""});
    // Pasted into a #define line, this value would end it and start a second definition, so the
    // compiler must refuse it.
    VnGpuShaderSource MacroLineBreak = Vs(sGood);
    MacroLineBreak.m_Macros.push_back({"X", "1\n#define Y"});
    // c32 is the first register past the ps_2_0 limit. The text is used twice: refused under
    // ps_2_0 in the table and accepted under ps_3_0 at the end.
    const std::string sC32 = "float4 k : register(c32);\nfloat4 PS_main() : COLOR { return k; }\n";
    // In the syntax case the semicolon is missing on the shader's third line, but the error shows
    // only at the brace after it, hence "shader:4". The "twice" case gives two inputs one
    // semantic, which would put both at location 1.
    const ErrorCase kCases[] = {
        {"syntax", Vs("float4 VS_main(float4 p : POSITION) : POSITION\n{\n  return p\n}\n"), "shader:4"},
        {"undeclared", Vs("float4 VS_main(float4 p : POSITION) : POSITION\n{\n  return q;\n}\n"), "'q'"},
        {"no entry", NoEntry, "Main"},
        {"profile", Vs(sGood, "vs_4_0"), "invalid profile 'vs_4_0'"},
        {"stage", Vs(sGood, "ps_3_0"), "does not fit"},
        {"macro name", BadMacro, "invalid macro name"},
        {"macro line break", MacroLineBreak, "line break"},
        {"c32 under ps_2_0", Ps(sC32, "ps_2_0"), "c32"},
        {"vertex texture under vs_2_0",
         Vs("sampler2D s : register(s0);\nfloat4 VS_main(float4 p : POSITION) : POSITION { return tex2Dlod(s, p); }\n",
            "vs_2_0"),
         "s0"},
        {"input semantic", Vs("float4 VS_main(float4 p : POSITION, float4 q : WIBBLE) : POSITION { return p + q; }\n"),
         "WIBBLE"},
        {"no position", Vs("float4 VS_main(float4 p : POSITION) : TEXCOORD0 { return p; }\n"), "POSITION"},
        {"twice", Ps("float4 PS_main(float4 a : TEXCOORD1, float4 b : TEXCOORD1) : COLOR { return a + b; }\n"),
         "TEXCOORD1"},
        {"pixel output", Ps("float4 PS_main(float4 a : TEXCOORD1) : TEXCOORD0 { return a; }\n"), "TEXCOORD0"},
    };
    for (const ErrorCase& rCase : kCases) {
        VnGpuCompiledShader Out;
        // Old text in the output shows that a failed compile clears it. This differs from
        // VnGpuDecodeShaderCode, which leaves its output as it was when it refuses an image.
        Out.m_sGlsl = "stale";
        std::string sErrors;
        EXPECT_FALSE(VnGpuShaderCompiler::Compile(rCase.m_Source, Out, sErrors)) << rCase.m_pszName;
        // Only a part of the message is compared, and the whole message is printed when that part
        // is not found.
        EXPECT_NE(sErrors.find(rCase.m_pszMessage), std::string::npos) << rCase.m_pszName << ": " << sErrors;
        EXPECT_TRUE(Out.m_sGlsl.empty()) << rCase.m_pszName;
        EXPECT_TRUE(Out.m_Reflection.m_Inputs.empty()) << rCase.m_pszName;
    }
    // The same register is fine under ps_3_0, and a failure leaves the compiler ready for the next text.
    VnGpuCompiledShader Out;
    ASSERT_TRUE(Compile(Ps(sC32, "ps_3_0"), Out));
    EXPECT_EQ(Out.m_Reflection.m_iHighestConstantRegister, 32);
}
