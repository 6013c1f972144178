// Run-time shader compilation: one vertex and one pixel shader of about 200 lines each, HLSL to GLSL.
#include "host/gpu/VnGpuShaderCompiler.h"
#include "tests/support/host/VnTestShaderTexts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace
{

// A lit program in the renderer's style: fixed-register constants, sixteen lights written out one by one in
// each stage, texture layers, fog.
std::string LitProgram(int& riVsLines, int& riPsLines)
{
    // What the vertex stage hands the pixel stage; both texts declare it.
    const std::string sInterpolants = R"(struct VS_OUTPUT
{
  float4 Position : POSITION;
  float4 Colour0 : COLOR0;
  float4 Colour1 : COLOR1;
  float4 UV0 : TEXCOORD2;
  float4 WorldPos : TEXCOORD3;
  float4 Normal : TEXCOORD4;
};
)";
    // The text stops inside VS_main with L, atten and H declared, so that the loop below can
    // append the light statements and the tail can close the function. The register numbers leave
    // no gap around the light arrays: sixteen colours from c10 fill c10 to c25, sixteen positions
    // from c26 fill c26 to c41, and the fog constants follow at c42. A longer array would run into
    // the next constant.
    std::string sVs = R"(
float4x4 m_LocalToClipWVP : register(c1);
float4x4 m_WorldMatrix : register(c5);
float3 m_WorldEyePosition : register(c9);
float4 m_LightColour[16] : register(c10);
float4 m_LightPos[16] : register(c26);
float4 m_FogConstants : register(c42);
float4 m_TextureMtxU0 : register(c55);
float4 m_TextureMtxV0 : register(c56);
float4 m_Constants : register(c102);
struct VS_INPUT
{
  float4 Position : POSITION0;
  float3 Normal : NORMAL0;
  float4 Colour0 : COLOR0;
  float4 UV0 : TEXCOORD0;
};
)" + sInterpolants + R"(VS_OUTPUT VS_main(VS_INPUT In)
{
  VS_OUTPUT Out;
  Out.Position = mul(In.Position, m_LocalToClipWVP);
  float4 world = mul(In.Position, m_WorldMatrix);
  float3 N = normalize(mul(In.Normal, (float3x3)m_WorldMatrix));
  float3 VertToEye = normalize(m_WorldEyePosition - world.xyz);
  float3 diffuse = 0;
  float3 specular = 0;
  float3 L;
  float atten;
  float3 H;
)";
    // PS_main is also left open for the loop. Its light array holds two registers for each of the
    // sixteen lights, so from c40 it runs to c71, clear of the other constants, which end at c30.
    std::string sPs = R"(
float4 m_Ps_WorldEyePos : register(c1);
float4 m_Ps_FogColour : register(c2);
float4 m_Ps_LightAmbient : register(c3);
float4 m_Ps_Light[32] : register(c40);
float4 m_Ps_AlphaGainStage0to3 : register(c27);
float4 m_Ps_ColourMul : register(c29);
float4 m_Ps_ColourAdd : register(c30);
sampler2D Texture0 : register(s0);
sampler2D Texture1 : register(s1);
samplerCUBE Texture2 : register(s2);
)" + sInterpolants + R"(float4 PS_main(VS_OUTPUT In) : COLOR
{
  float3 N = normalize(In.Normal.xyz);
  float3 VertToEye = normalize(m_Ps_WorldEyePos.xyz - In.WorldPos.xyz);
  float3 diffuse = m_Ps_LightAmbient.rgb;
  float3 specular = 0;
  float3 L;
  float atten;
  float3 H;
  float4 tex0 = tex2D(Texture0, In.UV0.xy);
  float4 tex1 = tex2D(Texture1, In.UV0.zw);
  float3 R = reflect(-VertToEye, N);
  float4 tex2 = texCUBE(Texture2, R);
)";
    // Each pass appends ten lines to each text with the array index as a literal, so the compiler
    // gets 160 lines of straight code per stage and no HLSL loop. With the heads and tails that
    // makes 209 vertex lines and 201 pixel lines.
    for (int i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i);
        sVs += "  L = m_LightPos[" + n +
               "].xyz - world.xyz;\n"
               "  atten = saturate(1.0 / length(L) - m_LightPos[" +
               n +
               "].w);\n"
               "  L = normalize(L);\n"
               "  diffuse += m_LightColour[" +
               n +
               "].rgb * atten * saturate(dot(N, L));\n"
               "  H = normalize(VertToEye + L);\n"
               "  specular += m_LightColour[" +
               n +
               "].rgb * atten * pow(saturate(dot(N, H)), m_Constants.y);\n"
               "  specular *= m_Constants.x;\n"
               "  diffuse = max(diffuse, 0);\n"
               "  // light " +
               n +
               " done\n"
               "\n";
        // The pixel stage keeps a light's colour at the even index and its position at the odd one
        // after it. Light 3 reads its colour from element 6 and its position from 7; light 15
        // reads 30 and 31, the last two of the 32.
        const std::string c = std::to_string(2 * i);
        const std::string p = std::to_string(2 * i + 1);
        sPs += "  L = m_Ps_Light[" + p +
               "].xyz - In.WorldPos.xyz;\n"
               "  atten = saturate(1.0 / length(L) - m_Ps_Light[" +
               p +
               "].w);\n"
               "  L = normalize(L);\n"
               "  diffuse += m_Ps_Light[" +
               c +
               "].rgb * atten * saturate(dot(N, L));\n"
               "  H = normalize(VertToEye + L);\n"
               "  specular += m_Ps_Light[" +
               c +
               "].rgb * atten * pow(saturate(dot(N, H)), 16);\n"
               "  specular *= tex1.a;\n"
               "  diffuse = max(diffuse, 0);\n"
               "  // light " +
               n +
               " done\n"
               "\n";
    }
    // The fog amount travels in Colour1.a, where the pixel stage reads it as a blend weight.
    // UV0.zw passes the input coordinates on untransformed for the second texture.
    sVs += R"(
  Out.Colour0 = In.Colour0;
  Out.Colour1 = float4(diffuse + specular, 0);
  Out.Colour1.a = clamp((Out.Position.w - m_FogConstants.x) * m_FogConstants.z, 0, 1) * m_FogConstants.w;
  Out.UV0.x = dot(In.UV0, m_TextureMtxU0);
  Out.UV0.y = dot(In.UV0, m_TextureMtxV0);
  Out.UV0.zw = In.UV0.xy;
  Out.WorldPos = world;
  Out.Normal = float4(N, 0);
  return Out;
}
)";
    // The vertex lighting in Colour1.rgb is added to the pixel lighting here, so the lights of
    // both stages count towards the final colour.
    sPs += R"(
  float4 Out = tex0 * In.Colour0;
  Out.rgb = Out.rgb * (diffuse + In.Colour1.rgb) + specular;
  Out.rgb = lerp(Out.rgb, tex2.rgb, m_Ps_AlphaGainStage0to3.z * tex2.a);
  Out.rgb = lerp(Out.rgb, m_Ps_FogColour.rgb, In.Colour1.a);
  Out = Out * m_Ps_ColourMul + m_Ps_ColourAdd;
  return Out;
}
)";
    // Counting newlines gives the number of lines because both texts end with one. The guard lines
    // added below are not counted.
    auto Lines = [](const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); };
    riVsLines = Lines(sVs);
    riPsLines = Lines(sPs);
    // Both halves declare VS_OUTPUT, so a compile has to define NO_VS or NO_PS to see the struct
    // only once.
    return "#ifndef NO_VS\n" + sVs + "#endif\n#ifndef NO_PS\n" + sPs + "#endif\n";
}

// The text and both sources are made once before the loop, so an iteration times two compiles and
// none of the string building.
void BM_CompileVertexAndPixelPair(benchmark::State& rState)
{
    int iVsLines = 0;
    int iPsLines = 0;
    const std::string sText = LitProgram(iVsLines, iPsLines);
    const VnGpuShaderSource Vs = VnShaderTest::Source(VnGpuShaderStage::Vertex, sText, "vs_3_0");
    const VnGpuShaderSource Ps = VnShaderTest::Source(VnGpuShaderStage::Pixel, sText, "ps_3_0");
    VnGpuCompiledShader Out;
    std::string sErrors;
    for (auto _ : rState) {
        // The vertex stage goes first, and if it fails the pixel stage is not tried, so sErrors
        // belongs to the stage that failed. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (!VnGpuShaderCompiler::Compile(Vs, Out, sErrors) || !VnGpuShaderCompiler::Compile(Ps, Out, sErrors)) {
            rState.SkipWithError(sErrors.c_str());
            break;
        }
        benchmark::DoNotOptimize(Out.m_sGlsl.data());
    }
    rState.counters["vs_lines"] = iVsLines;
    rState.counters["ps_lines"] = iPsLines;
}
BENCHMARK(BM_CompileVertexAndPixelPair)->Unit(benchmark::kMillisecond);

} // namespace
