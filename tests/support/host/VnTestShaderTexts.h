/*
 * Holds shader programs as string literals and declares the function that turns a text into a
 * compile request for one stage. The lit, skinned and legacy bodies read constants or helpers of
 * kHeader, so it has to come before them in the text; the blit and intrinsics bodies declare all
 * they use. Each body defines both VS_main and PS_main, so a text takes one body. Both stages
 * number their constants from c0, and the NO_VS and NO_PS guards keep the two sets apart, while
 * the input and output structs stay outside the guards because both stages share them.
 */
#pragma once
// HLSL texts shaped like the renderer's generated programs: a constant header with fixed registers, both
// entry points guarded by NO_VS / NO_PS, and the intrinsics the generated code leans on.
#include "host/gpu/VnGpuShaderCompiler.h"

#include <string>

namespace VnShaderTest
{

// A float4x4 fills four registers, so m_LocalToClipWVP at c1 runs to c4 and m_WorldMatrix at c5
// runs to c8, just below c9. The 38 matrices of m_BoneStart take 38 * 4 = 152 registers, c103 to
// c254, so one more would pass c255, the last that vs_3_0 has. compute_tangent_frame_O3 returns N
// unchanged as row 2, which kLitBody reads as frame[2]. SamplePCF averages four lookups, and its
// step is added before tex2Dproj divides by w: at w = 2 the taps lie 1/2048 apart, not 1/1024.
inline const char* const kHeader = R"(
#define MulRowMajor(a, b) mul(a, b)
#ifndef NO_VS
float4   m_ViewportData              : register(c0);
float4x4 m_LocalToClipWVP            : register(c1);
float4x4 m_WorldMatrix               : register(c5);
float3   m_WorldEyePosition          : register(c9);
float4   m_LightColour0              : register(c10);
float4   m_LightPosOrDirWithRangeInW0 : register(c11);
float4   m_FogConstants              : register(c42);
float4   m_EffectAttr                : register(c44);
float4   m_TextureMtxU0              : register(c55);
float4   m_TextureMtxV0              : register(c56);
float4   m_Time                      : register(c71);
float4   m_Constants                 : register(c102);
float4x4 m_BoneStart[38]             : register(c103);
#endif
#ifndef NO_PS
float4 m_Ps_LightData0       : register(c0);
float4 m_Ps_WorldEyePos      : register(c1);
float4 m_Ps_FogColour        : register(c2);
float4 m_Ps_LightAmbient     : register(c3);
float4 m_Ps_LightColour0     : register(c4);
float4 m_Ps_LightPosOrDirWithRangeInW0 : register(c5);
float4 m_Ps_AlphaGainStage0to3 : register(c27);
float4 m_Ps_ColourMul        : register(c29);
float4 m_Ps_ColourAdd        : register(c30);
float4 m_Ps_Constants        : register(c31);
float4 m_Ps_ParralaxScaleBias : register(c32);
sampler2D g_Sampler_ShadowMap0 : register(s7);

float3x3 compute_tangent_frame_O3(float3 N, float3 p, float2 uv)
{
  float3 dp1 = ddx(p);
  float3 dp2 = ddy(p);
  float2 duv1 = ddx(uv);
  float2 duv2 = ddy(uv);
  float3x3 M = float3x3(dp1, dp2, cross(dp1, dp2));
  float2x3 inverseM = float2x3(cross(M[1], M[2]), cross(M[2], M[0]));
  float3 T = mul(float2(duv1.x, duv2.x), inverseM);
  float3 B = mul(float2(duv1.y, duv2.y), inverseM);
  return float3x3(normalize(T), normalize(B), N);
}

float UnitRandom(float2 seed)
{
  return frac(sin(dot(seed, float2(12.9898, 78.233))) * 43758.5453);
}

float SamplePCF(sampler2D s, float4 uv)
{
  float step = 1.0 / 1024.0;
  float sum = tex2Dproj(s, uv).r;
  sum += tex2Dproj(s, uv + float4(step, 0, 0, 0)).r;
  sum += tex2Dproj(s, uv + float4(0, step, 0, 0)).r;
  sum += tex2Dproj(s, uv + float4(step, step, 0, 0)).r;
  return sum * 0.25;
}
#endif
)";

// A lit, textured, fogged program with one cube layer.
inline const char* const kLitBody = R"(
struct VS_INPUT
{
  float4 Position : POSITION0;
  float3 Normal   : NORMAL0;
  float4 Colour0  : COLOR0;
  float4 UV0      : TEXCOORD0;
};
struct VS_OUTPUT
{
  float4 Position : POSITION;
  float4 Colour0  : COLOR0;
  float4 Colour1  : COLOR1;
  float4 UV0      : TEXCOORD2;
  float4 WorldPos : TEXCOORD3;
  float4 Normal   : TEXCOORD4;
};
#ifndef NO_VS
VS_OUTPUT VS_main(VS_INPUT In)
{
  VS_OUTPUT Out;
  Out.Position = MulRowMajor(In.Position, m_LocalToClipWVP);
  float4 world = mul(In.Position, m_WorldMatrix);
  float3 N = normalize(mul(In.Normal, (float3x3)m_WorldMatrix));
  float3 L = m_LightPosOrDirWithRangeInW0.xyz - world.xyz;
  float atten = saturate(1.0 / length(L) - m_LightPosOrDirWithRangeInW0.w);
  float3 diffuse = m_LightColour0.rgb * atten * saturate(dot(N, normalize(L)));
  Out.Colour0 = In.Colour0;
  Out.Colour1 = float4(diffuse, 0);
  Out.Colour1.a = clamp((Out.Position.w - m_FogConstants.x) * m_FogConstants.z, 0, 1) * m_FogConstants.w;
  Out.UV0.x = dot(In.UV0, m_TextureMtxU0);
  Out.UV0.y = dot(In.UV0, m_TextureMtxV0);
  Out.UV0.zw = In.UV0.xy * m_Time.x;
  Out.WorldPos = world;
  Out.Normal = float4(N, 0);
  return Out;
}
#endif
#ifndef NO_PS
sampler2D Texture0 : register(s0);
samplerCUBE Texture1 : register(s1);
float4 PS_main(VS_OUTPUT In) : COLOR
{
  float3 N = normalize(In.Normal.xyz);
  float3 VertToEye = normalize(m_Ps_WorldEyePos.xyz - In.WorldPos.xyz);
  float3x3 frame = compute_tangent_frame_O3(N, In.WorldPos.xyz, In.UV0.xy);
  float3 EyeReflection = reflect(-VertToEye, frame[2]);
  EyeReflection.x = -EyeReflection.x;
  float4 tex0 = tex2D(Texture0, In.UV0.xy);
  float4 tex1 = texCUBE(Texture1, EyeReflection);
  float4 Out = tex0 * In.Colour0;
  Out.rgb = lerp(Out.rgb, tex1.rgb, m_Ps_AlphaGainStage0to3.y);
  Out.rgb += In.Colour1.rgb * m_Ps_LightAmbient.rgb;
  Out.rgb = lerp(Out.rgb, m_Ps_FogColour.rgb, In.Colour1.a);
  Out = Out * m_Ps_ColourMul + m_Ps_ColourAdd;
  return Out;
}
#endif
)";

// A skinned program with two deformer positions, a shadow lookup and the pixel position.
inline const char* const kSkinShadowBody = R"(
struct VS_INPUT
{
  float4 Position : POSITION0;
  float4 LocalSpaceDeformerPosition0 : POSITION1;
  float4 BoneIndices : BLENDINDICES;
  float4 Boneweight : BLENDWEIGHT;
  float4 UV0 : TEXCOORD0;
};
struct VS_OUTPUT
{
  float4 Position : POSITION;
  float4 ShadowUV : TEXCOORD1;
  float4 UV0 : TEXCOORD0;
};
#ifndef NO_VS
VS_OUTPUT VS_main(VS_INPUT In)
{
  VS_OUTPUT Out;
  int4 idx = D3DCOLORtoUBYTE4(In.BoneIndices);
  float4 pos = In.Position + In.LocalSpaceDeformerPosition0 * m_EffectAttr.x;
  float4 skinned = mul(pos, m_BoneStart[idx.x]) * In.Boneweight.x + mul(pos, m_BoneStart[idx.y]) * In.Boneweight.y;
  Out.Position = MulRowMajor(skinned, m_LocalToClipWVP);
  Out.ShadowUV = Out.Position * 0.5 + 0.5;
  Out.UV0 = In.UV0;
  return Out;
}
#endif
#ifndef NO_PS
sampler2D Texture0 : register(s0);
float4 PS_main(VS_OUTPUT In, float2 vPos : VPOS) : COLOR
{
  float shadow = SamplePCF(g_Sampler_ShadowMap0, In.ShadowUV);
  float noise = UnitRandom(vPos * m_Ps_ParralaxScaleBias.xy);
  return tex2D(Texture0, In.UV0.xy) * shadow + noise * m_Ps_Constants;
}
#endif
)";

// A shader-model 2 blit with a volume lookup and no constants in the vertex stage.
inline const char* const kBlitBody = R"(
struct VS_OUTPUT
{
  float4 Position : POSITION;
  float4 Colour   : COLOR0;
  float2 UV       : TEXCOORD0;
};
#ifndef NO_VS
VS_OUTPUT VS_main(float4 Position : POSITION, float4 Colour : COLOR0, float2 UV : TEXCOORD0)
{
  VS_OUTPUT Out;
  Out.Position = Position;
  Out.Colour = Colour;
  Out.UV = UV;
  return Out;
}
#endif
#ifndef NO_PS
sampler2D Source : register(s0);
sampler3D Grade : register(s2);
float4 PS_main(VS_OUTPUT In) : COLOR
{
  float4 c = tex2D(Source, In.UV) * In.Colour;
  return tex3D(Grade, saturate(c.rgb));
}
#endif
)";

// The older style: outputs as out parameters, fog and point size, a scalar colour.
inline const char* const kLegacyBody = R"(
#ifndef NO_VS
void VS_main(in float4 p : POSITION, in float2 uv : TEXCOORD0, in float4 col : COLOR, out float4 oPos : POSITION,
             out float2 oUv : TEXCOORD0, out float4 oCol : COLOR0, out float oFog : FOG, out float oSize : PSIZE)
{
  oPos = mul(p, m_LocalToClipWVP);
  oUv = uv;
  oCol = col;
  oFog = m_FogConstants.w;
  oSize = 3;
}
#endif
#ifndef NO_PS
float PS_main(float2 uv : TEXCOORD0, float4 col : COLOR0, float fog : FOG) : COLOR
{
  return uv.x * fog * col.a;
}
#endif
)";

// The wider intrinsic set: lookups with level, bias and gradients, projection, clip, loops, static tables,
// half types and the face register.
inline const char* const kIntrinsicsBody = R"(
#ifndef NO_VS
float4 VS_main(float4 p : POSITION, inout float4 uv : TEXCOORD0, inout float3 n : TEXCOORD1, inout float4 c : COLOR0) : POSITION
{
  return p;
}
#endif
#ifndef NO_PS
sampler2D s0 : register(s0);
samplerCUBE s1 : register(s1);
sampler3D s2 : register(s2);
static const float3 kLum = float3(0.299, 0.587, 0.114);
static const float kTaps[3] = { 0.25, 0.5, 0.25 };
half4 m_H : register(c33);
float4 PS_main(float4 uv : TEXCOORD0, float3 n : TEXCOORD1, float4 c : COLOR0, float face : VFACE) : COLOR
{
  float4 a = tex2Dlod(s0, float4(uv.xy, 0, 1));
  float4 b = tex2Dbias(s0, float4(uv.xy, 0, 0.5));
  float4 g = tex2Dgrad(s0, uv.xy, ddx(uv.xy), ddy(uv.xy));
  float4 d = texCUBElod(s1, float4(n, 2)) + texCUBEbias(s1, float4(n, 1)) + texCUBE(s1, n);
  float4 f = tex3D(s2, uv.xyz);
  float4 h = tex2D(s0, uv.xy, ddx(uv.xy), ddy(uv.xy)) + tex2Dproj(s0, uv);
  float si, co;
  sincos(uv.x, si, co);
  clip(c.a - 0.5);
  float4 r = 0;
  [unroll] for (int i = 0; i < 3; ++i) r += tex2D(s0, uv.xy + i * 0.01) * kTaps[i];
  float l = dot(r.rgb, kLum);
  float3 x = smoothstep(0, 1, n) + step(0.5, n) + frac(n) + fmod(n, 2) + pow(abs(n), 2.2) + exp2(n) + log2(abs(n) + 1) + rsqrt(abs(n) + 1);
  if (any(x > 10) || all(n < 0)) r *= 2;
  return a + b + g + d + f + h + r + float4(x, l) * si * co * face + m_H + lerp(a, b, 0.5) + saturate(c) + fwidth(uv);
}
#endif
)";

// One stage of a text as the renderer compiles it: its entry point, and the
// other stage's macro so that only this stage is seen.
VnGpuShaderSource Source(VnGpuShaderStage eStage, const std::string& sText, const char* pszProfile);

} // namespace VnShaderTest
