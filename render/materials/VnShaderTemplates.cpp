/*
 * Holds the HLSL source of the constant header and the program templates and hands the texts out
 * by template id. On first use BuildTexts derives them from a few raw strings: it copies one,
 * swaps %NAME% placeholders or whole tokens for HLSL with Replace, and has Marked turn the '@'
 * around the remaining tokens into a marker byte. Token edits must come before Marked, because
 * they search for the '@' form. The texts and their hash sit in one static object that is not
 * changed afterwards, so returned pointers stay good while the program runs.
 */
#include "render/materials/VnShaderTemplates.h"

#include <cstring>
#include <string>

namespace
{

// Registers are part of the interface: the entity, light and primitive code fill them by number.
const char* const kHeader = R"(#define MulRowMajor(a, b) mul(a, b)
#ifndef NO_VS
float4   m_ViewportData : register(c0);
float4x4 m_LocalToClipWVP : register(c1);
float4x4 m_WorldMatrix : register(c5);
float3   m_WorldEyePosition : register(c9);
float4   m_LightColour0 : register(c10);
float4   m_LightPosOrDirWithRangeInW0 : register(c11);
float4   m_LightColour1 : register(c12);
float4   m_LightPosOrDirWithRangeInW1 : register(c13);
float4   m_LightColour2 : register(c14);
float4   m_LightPosOrDirWithRangeInW2 : register(c15);
float4   m_LightColour3 : register(c16);
float4   m_LightPosOrDirWithRangeInW3 : register(c17);
float4   m_LightColour4 : register(c18);
float4   m_LightPosOrDirWithRangeInW4 : register(c19);
float4   m_LightColour5 : register(c20);
float4   m_LightPosOrDirWithRangeInW5 : register(c21);
float4   m_LightColour6 : register(c22);
float4   m_LightPosOrDirWithRangeInW6 : register(c23);
float4   m_LightColour7 : register(c24);
float4   m_LightPosOrDirWithRangeInW7 : register(c25);
float4   m_SpotLightDir0 : register(c26);
float4   m_SpotLightControl0 : register(c27);
float4   m_SpotLightDir1 : register(c28);
float4   m_SpotLightControl1 : register(c29);
float4x4 m_LightToClipWVP0 : register(c30);
float4x4 m_LightToClipWVP1 : register(c34);
float4x4 m_LightToClipWVP2 : register(c38);
float4   m_LightData0 : register(c30);
float4   m_LightData1 : register(c31);
float4   m_LightData2 : register(c32);
float4   m_LightData3 : register(c33);
float4   m_LightData4 : register(c34);
float4   m_LightData5 : register(c35);
float4   m_LightData6 : register(c36);
float4   m_LightData7 : register(c37);
float4   m_LightData8 : register(c38);
float4   m_LightData9 : register(c39);
float4   m_LightData10 : register(c40);
float4   m_LightData11 : register(c41);
float4   m_FogConstants : register(c42);
float4   m_ProjectionVector : register(c43);
float4   m_EffectAttr : register(c44);
float4x4 m_WorldToClip : register(c45);
float4   m_Spare2 : register(c49);
float4   m_DeformerWeightsPos0 : register(c50);
float4   m_DeformerWeightsPos1 : register(c51);
float4   m_ViewRowX : register(c52);
float4   m_ViewRowY : register(c53);
float4   m_ViewRowZ : register(c54);
float4   m_TextureMtxU0 : register(c55);
float4   m_TextureMtxV0 : register(c56);
float4   m_TextureMtxU1 : register(c57);
float4   m_TextureMtxV1 : register(c58);
float4   m_TextureMtxU2 : register(c59);
float4   m_TextureMtxV2 : register(c60);
float4   m_TextureMtxU3 : register(c61);
float4   m_TextureMtxV3 : register(c62);
float4   m_TextureMtxU4 : register(c63);
float4   m_TextureMtxV4 : register(c64);
float4   m_TextureMtxU5 : register(c65);
float4   m_TextureMtxV5 : register(c66);
float4   m_TextureMtxU6 : register(c67);
float4   m_TextureMtxV6 : register(c68);
float4   m_TextureMtxU7 : register(c69);
float4   m_TextureMtxV7 : register(c70);
float4   m_Time : register(c71);
float4x4 m_Projector : register(c72);
float4   m_Projector0 : register(c72);
float4   m_Projector1 : register(c73);
float4   m_Projector2 : register(c74);
float4   m_Projector3 : register(c75);
float4   m_LightAttribute : register(c76);
float4   m_DOFConstants : register(c77);
float4   m_DOFConstantsExt : register(c78);
float4   m_Spare1 : register(c79);
float4   m_Spare3 : register(c80);
float4   m_Spare4 : register(c81);
float4   m_Spare5 : register(c82);
float4   m_Spare6 : register(c83);
float4   cSunDirection : register(c84);
float4   cPreCalcs : register(c85);
float4   cBetaRayleigh : register(c86);
float4   cBetaMie : register(c87);
float4   cMieParams : register(c88);
float4   cSHData[9] : register(c89);
float4x4 m_LocalToView : register(c98);
float4   m_Constants : register(c102);
float4x4 m_BoneStart[38] : register(c103);
#endif
#ifndef NO_PS
float4 m_Ps_LightData0 : register(c0);
float4 m_Ps_User0 : register(c0);
float4 m_Ps_User1 : register(c1);
float4 m_Ps_User2 : register(c2);
float4 m_Ps_User3 : register(c3);
float4 m_Ps_User4 : register(c4);
float4 m_Ps_User5 : register(c5);
float4 m_Ps_User6 : register(c6);
float4 m_Ps_User7 : register(c7);
float4 m_Ps_WorldEyePos : register(c1);
float4 m_Ps_FogColour : register(c2);
float4 m_Ps_LightAmbient : register(c3);
float4 m_Ps_LightColour0 : register(c4);
float4 m_Ps_LightPosOrDirWithRangeInW0 : register(c5);
float4 m_Ps_LightColour1 : register(c6);
float4 m_Ps_LightPosOrDirWithRangeInW1 : register(c7);
float4 m_Ps_LightColour2 : register(c8);
float4 m_Ps_LightPosOrDirWithRangeInW2 : register(c9);
float4 m_Ps_LightColour3 : register(c10);
float4 m_Ps_LightPosOrDirWithRangeInW3 : register(c11);
float4 m_Ps_LightColour4 : register(c12);
float4 m_Ps_LightPosOrDirWithRangeInW4 : register(c13);
float4 m_Ps_LightColour5 : register(c14);
float4 m_Ps_LightPosOrDirWithRangeInW5 : register(c15);
float4 m_Ps_LightColour6 : register(c16);
float4 m_Ps_LightPosOrDirWithRangeInW6 : register(c17);
float4 m_Ps_LightColour7 : register(c18);
float4 m_Ps_LightPosOrDirWithRangeInW7 : register(c19);
float4 m_PS_SHData[7] : register(c12);
float4 m_Ps_SpotLightDir0 : register(c20);
float4 m_Ps_SpotLightDir1 : register(c21);
float4 m_Ps_SpotLightControl : register(c22);
float4 m_Ps_ShadowMapData0 : register(c24);
float4 m_Ps_Effect_Parameters : register(c25);
float4 m_Ps_LightAttribute : register(c26);
float4 m_Ps_AlphaGainStage0to3 : register(c27);
float4 m_Ps_EffectAttr : register(c28);
float4 m_Ps_ColourMul_ToFix : register(c29);
float4 m_Ps_ColourAdd_ToFix : register(c30);
float4 m_Ps_Constants : register(c31);
float4 m_Ps_ParralaxScaleBias : register(c32);
#define m_Ps_One (m_Ps_Constants.z)
#define m_Ps_Aspect (m_Ps_Constants.w)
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

float SamplePCF(sampler2D s, float4 uv)
{
    float fStep = 1.0 / 1024.0;
    float fSum = tex2Dproj(s, uv).r;
    fSum += tex2Dproj(s, uv + float4(fStep, 0.0, 0.0, 0.0)).r;
    fSum += tex2Dproj(s, uv + float4(0.0, fStep, 0.0, 0.0)).r;
    fSum += tex2Dproj(s, uv + float4(fStep, fStep, 0.0, 0.0)).r;
    return fSum * 0.25;
}

float SamplePCF_SR(sampler2D s, float4 uv)
{
    // 2048 texels: weights from the position inside the texel.
    float fStep = 1.0 / 2048.0;
    float2 f2Frac = frac(uv.xy * 2048.0);
    float4 f4Taps;
    f4Taps.x = tex2D(s, uv.xy).r >= uv.z ? 1.0 : 0.0;
    f4Taps.y = tex2D(s, uv.xy + float2(fStep, 0.0)).r >= uv.z ? 1.0 : 0.0;
    f4Taps.z = tex2D(s, uv.xy + float2(0.0, fStep)).r >= uv.z ? 1.0 : 0.0;
    f4Taps.w = tex2D(s, uv.xy + float2(fStep, fStep)).r >= uv.z ? 1.0 : 0.0;
    float2 f2Row = lerp(f4Taps.xz, f4Taps.yw, f2Frac.x);
    return lerp(f2Row.x, f2Row.y, f2Frac.y);
}
#endif
float UnitRandom(float2 seed)
{
    return frac(sin(dot(seed, float2(12.9898, 78.233))) * 43758.5453);
}
)";

// The uber template: every mesh feature is a token.
const char* const kUberText = R"(
struct VS_IN
{
    float4 LocalSpacePosition0 : POSITION0;
@VN_TOKEN_VS_IN_SKIN_STREAM_DECL@
@VN_TOKEN_VS_IN_NORMAL@
@VN_TOKEN_VS_IN_TANGENT@
    float4 Colour0 : COLOR0;
@VN_TOKEN_VS_IN_PARTICLE_STREAM_DECL@
@VN_TOKEN_VS_IN_UV_STREAM_VS_DECL@
@VN_TOKEN_VS_IN_DEFORMER_STREAM_DECL@
@VN_TOKEN_VS_IN_PRELIGHT_STREAM_DECL@
};

struct VS_OUT
{
    float4 ClipSpacePosition : POSITION;
    float4 Colour0 : COLOR0;
    float4 Colour1 : COLOR1;
    float4 f4CurrentVertexWorld : TEXCOORD0;
@VN_TOKEN_VS_OUTPUT_WORLDNORMAL@
@VN_TOKEN_VS_OUTPUT_WORLDTANGENT@
@VN_TOKEN_VS_OUT_PS_IN_UV_STREAM@
@VN_TOKEN_VS_OUT_PS_IN_ATMOS_SCATTER_STREAM@
@VN_TOKEN_VS_OUT_PS_IN_VERTEX_IN_LIGHTSPACE@
};

#ifndef NO_VS
@VN_TOKEN_FN_VS_COMPUTE_DOF@
VS_OUT VS_main(VS_IN In)
{
    VS_OUT Out = (VS_OUT)0;
    float4 f4CurrentVertexPos0 = In.LocalSpacePosition0;
    float4 f4CurrentVertexPos = f4CurrentVertexPos0;
@VN_TOKEN_VS_SETUP_NORMAL@
@VN_TOKEN_VS_SETUP_TANGENT@
@VN_TOKEN_VS_DEFMOER_FRAG@
@VN_TOKEN_VS_SKINNING_FRAG@
@VN_TOKEN_VS_TANGENT_SKINNING_FRAG@
@VN_TOKEN_VS_WORLDPOS_FRAG@
@VN_TOKEN_VS_WORLDNORMAL_FRAG@
@VN_TOKEN_VS_WORLDTANGENT_FRAG@
    float3 VertToEye = normalize(m_WorldEyePosition.xyz - f4CurrentVertexWorld.xyz);
@VN_TOKEN_VS_PARTICLE_FRAG@
    float fspecpower = m_Constants.y;
    float fSpecMul = 1.0;
    float4 Occlusion = float4(1.0, 1.0, 1.0, 1.0);
    float4 f4CurrentVertexColAcc = float4(0.0, 0.0, 0.0, 0.0);
    float4 f4SpecularAccumulator = float4(0.0, 0.0, 0.0, 0.0);
@VN_TOKEN_VS_STARTLIGHTS_FRAG@
@VN_TOKEN_VS_DIRECTIONAL_FRAG@
@VN_TOKEN_VS_POINTLISGHT_FRAG@
@VN_TOKEN_VS_RADIALLIGHTS_FRAG@
@VN_TOKEN_VS_SH_FRAG@
@VN_TOKEN_VS_ENDLIGHTS_FRAG@
@VN_TOKEN_VS_ADD_PRELIGHT@
@VN_TOKEN_XFORM_POS_APPLY_VS_COLOUR@
@VN_TOKEN_VS_UV_TRANSFORMS_FRAG@
@VN_TOKEN_VS_FOG@
@VN_TOKEN_VS_ATMOS_SCATTER_DECL@
@VN_TOKEN_VS_OUTPUT_DOF_DEPTH@
@VN_TOKEN_VS_FRESNEL@
@VN_TOKEN_VS_WORLDNORMAL@
    Out.f4CurrentVertexWorld = f4CurrentVertexWorld;
    Out.f3CurrentNormalWorld.w = Out.ClipSpacePosition.w;
@VN_TOKEN_VS_VERTEX_IN_LIGHTSPACE@
    return Out;
}
#endif

#ifndef NO_PS
@VN_TOKEN_PS_TEXTURE_SAMPLERS_FRAG@
float4 PS_main(VS_OUT In) : COLOR
{
    float4 Out = float4(1.0, 1.0, 1.0, 1.0);
    float4 f4CurrentVertexWorld = In.f4CurrentVertexWorld;
@VN_TOKEN_PS_NORMAL_FRAG@
@VN_TOKEN_PS_INITIAL_DIFFUSE@
@VN_TOKEN_PS_VERT_TO_EYE@
    float4 Occlusion = float4(1.0, 1.0, 1.0, 1.0);
    float3 parallaxOffset = float3(0.0, 0.0, 0.0);
    float3 EyeReflection = float3(0.0, 0.0, 1.0);
    float4 LightMap = float4(0.0, 0.0, 0.0, 0.0);
    float4 EmissionMap = float4(0.0, 0.0, 0.0, 0.0);
    float4 GlossMap = float4(1.0, 1.0, 1.0, 1.0);
    float fShadowMap0_LightContribution = 1.0;
    float fCinderlux0_LightContribution = 1.0;
    float4 f4CurrentVertexColAcc = float4(0.0, 0.0, 0.0, 0.0);
    float4 f4SpecularAccumulator = float4(0.0, 0.0, 0.0, 0.0);
    float fSpecMul = 1.0;
@VN_TOKEN_PS_READNORMALMAP_FRAG@
@VN_TOKEN_PS_GENERATE_PARALLAX_OFFSET@
@VN_TOKEN_PS_OCCLUSION_READ@
    Diffuse.rgb *= Occlusion.r;
    float fspecpower = m_Ps_Constants.y;
@VN_TOKEN_PS_BLEND_GLOSS_FRAG@
@VN_TOKEN_PS_BLEND_CINDERLUXSHADOW@
@VN_TOKEN_PS_STARTLIGHTS_FRAG@
@VN_TOKEN_PS_SH_FRAG@
@VN_TOKEN_PS_DIRECTIONAL_FRAG@
@VN_TOKEN_PS_POINTLISGHT_FRAG@
@VN_TOKEN_PS_RADIALLIGHTS_FRAG@
@VN_TOKEN_PS_SPOTLIGHTS_FRAG@
@VN_TOKEN_PS_LIGHTING_FRAG@
    f4CurrentVertexColAcc.rgb += In.Colour1.rgb * Occlusion.g;
@VN_TOKEN_PS_BLENDEDTEXTURES_FRAG@
@VN_TOKEN_PS_BLEND_SHADOWMAP@
    Diffuse.rgb += f4CurrentVertexColAcc.rgb * fShadowMap0_LightContribution;
    Diffuse *= In.Colour0;
    Diffuse.rgb += LightMap.rgb;
@VN_TOKEN_MOD_LIGHTMAP_NORMALMAP@
    Out *= Diffuse;
    Out.rgb += f4SpecularAccumulator.rgb * fShadowMap0_LightContribution + EmissionMap.rgb;
@VN_TOKEN_PS_ADD_CUBE_ENV@
    Out = Out * m_Ps_ColourMul_ToFix + m_Ps_ColourAdd_ToFix;
@VN_TOKEN_PS_ATMOS_SCATTER_FRAG@
@VN_TOKEN_PS_FOG@
@VN_TOKEN_NEGATIVE_FRAG@
@VN_TOKEN_PS_SIMPLE_RIM@
    return Out;
}
#endif
)";

// Colour-only 3D: vertex colour times the material colour, with skinning.
const char* const kColour3DText = R"(
struct VS_IN
{
    float4 LocalSpacePosition0 : POSITION0;
@VN_TOKEN_VS_IN_SKIN_STREAM_DECL@
    float4 Colour0 : COLOR0;
@VN_TOKEN_VS_IN_PARTICLE_STREAM_DECL@
@VN_TOKEN_VS_IN_UV_STREAM_VS_DECL@
@VN_TOKEN_VS_IN_DEFORMER_STREAM_DECL@
};
struct VS_OUT
{
    float4 ClipSpacePosition : POSITION;
    float4 Colour0 : COLOR0;
    float4 Colour1 : COLOR1;
    float4 f4CurrentVertexWorld : TEXCOORD0;
    float4 f3CurrentNormalWorld : TEXCOORD1;
};
#ifndef NO_VS
VS_OUT VS_main(VS_IN In)
{
    VS_OUT Out = (VS_OUT)0;
    float4 f4CurrentVertexPos0 = In.LocalSpacePosition0;
    float4 f4CurrentVertexPos = f4CurrentVertexPos0;
    float3 f3Normal0 = float3(0.0, 0.0, 1.0);
@VN_TOKEN_VS_DEFMOER_FRAG@
@VN_TOKEN_VS_SKINNING_FRAG@
@VN_TOKEN_VS_WORLDPOS_FRAG@
    float4 f4CurrentVertexColAcc = float4(0.0, 0.0, 0.0, 0.0);
    float4 f4SpecularAccumulator = float4(0.0, 0.0, 0.0, 0.0);
@VN_TOKEN_VS_PARTICLE_FRAG@
@VN_TOKEN_XFORM_POS_APPLY_VS_COLOUR@
@VN_TOKEN_VS_FOG@
    Out.f4CurrentVertexWorld = f4CurrentVertexWorld;
    Out.f3CurrentNormalWorld.w = Out.ClipSpacePosition.w;
    return Out;
}
#endif
#ifndef NO_PS
float4 PS_main(VS_OUT In) : COLOR
{
    float4 Out = In.Colour0;
    Out = Out * m_Ps_ColourMul_ToFix + m_Ps_ColourAdd_ToFix;
@VN_TOKEN_PS_FOG@
    return Out;
}
#endif
)";

// Depth pre-pass: the position only, depth written as colour for the passes that read it.
const char* const kDepthPrePassText = R"(
struct VS_IN
{
    float4 LocalSpacePosition0 : POSITION0;
    float4 Colour0 : COLOR0;
@VN_TOKEN_VS_IN_SKIN_STREAM_DECL@
@VN_TOKEN_VS_IN_PARTICLE_STREAM_DECL@
@VN_TOKEN_VS_IN_UV_STREAM_VS_DECL@
@VN_TOKEN_VS_IN_DEFORMER_STREAM_DECL@
};
struct VS_OUT
{
    float4 ClipSpacePosition : POSITION;
    float4 Colour0 : COLOR0;
    float4 Colour1 : COLOR1;
    float4 f3CurrentNormalWorld : TEXCOORD1;
};
#ifndef NO_VS
VS_OUT VS_main(VS_IN In)
{
    VS_OUT Out = (VS_OUT)0;
    float4 f4CurrentVertexPos0 = In.LocalSpacePosition0;
    float4 f4CurrentVertexPos = f4CurrentVertexPos0;
    float3 f3Normal0 = float3(0.0, 0.0, 1.0);
@VN_TOKEN_VS_DEFMOER_FRAG@
@VN_TOKEN_VS_SKINNING_FRAG@
@VN_TOKEN_VS_WORLDPOS_FRAG@
    float4 f4CurrentVertexColAcc = float4(0.0, 0.0, 0.0, 0.0);
    float4 f4SpecularAccumulator = float4(0.0, 0.0, 0.0, 0.0);
@VN_TOKEN_VS_PARTICLE_FRAG@
@VN_TOKEN_XFORM_POS_APPLY_VS_COLOUR@
    Out.f3CurrentNormalWorld.w = Out.ClipSpacePosition.w;
    return Out;
}
#endif
#ifndef NO_PS
float4 PS_main(VS_OUT In) : COLOR
{
    return float4(In.f3CurrentNormalWorld.w, In.f3CurrentNormalWorld.w, In.f3CurrentNormalWorld.w, 1.0) * %DEPTHSCALE%;
}
#endif
)";

// Shadow-map casters: the light-space depth, alpha from the base texture when there is one.
const char* const kShadowMapText = R"(
struct VS_IN
{
    float4 LocalSpacePosition0 : POSITION0;
@VN_TOKEN_VS_IN_SKIN_STREAM_DECL@
@VN_TOKEN_VS_IN_PARTICLE_STREAM_DECL@
@VN_TOKEN_VS_IN_UV_STREAM_VS_DECL@
@VN_TOKEN_VS_IN_DEFORMER_STREAM_DECL@
};
struct VS_OUT
{
    float4 ClipSpacePosition : POSITION;
    float4 Position : TEXCOORD0;
@VN_TOKEN_VS_OUT_PS_IN_UV_STREAM@
};
#ifndef NO_VS
VS_OUT VS_main(VS_IN In)
{
    VS_OUT Out = (VS_OUT)0;
    float4 f4CurrentVertexPos0 = In.LocalSpacePosition0;
    float4 f4CurrentVertexPos = f4CurrentVertexPos0;
    float3 f3Normal0 = float3(0.0, 0.0, 1.0);
    float3 f3CurrentNormalWorld = float3(0.0, 0.0, 1.0);
@VN_TOKEN_VS_DEFMOER_FRAG@
@VN_TOKEN_VS_SKINNING_FRAG@
@VN_TOKEN_VS_WORLDPOS_FRAG@
    float3 VertToEye = normalize(m_WorldEyePosition.xyz - f4CurrentVertexWorld.xyz);
@VN_TOKEN_VS_PARTICLE_FRAG@
@VN_TOKEN_XFORM_SHADOWMAP@
@VN_TOKEN_VS_UV_TRANSFORMS_FRAG@
    return Out;
}
#endif
#ifndef NO_PS
@VN_TOKEN_PS_TEXTURE_SAMPLERS_FRAG@
float4 PS_main(VS_OUT In) : COLOR
{
    float4 rgba = float4(1.0, 1.0, 1.0, 1.0);
@VN_TOKEN_SHADOWMAP_READ_BASE_TEXTURE@
    float fDepth = In.Position.z / max(In.Position.w, 0.0001);
    return float4(fDepth, fDepth, fDepth, rgba.a);
}
#endif
)";

// Projected textures: the layers replace the colour in turn; lit by nothing.
const char* const kProjectorText = R"(
struct VS_IN
{
    float4 LocalSpacePosition0 : POSITION0;
@VN_TOKEN_VS_IN_SKIN_STREAM_DECL@
    float4 Colour0 : COLOR0;
@VN_TOKEN_VS_IN_PARTICLE_STREAM_DECL@
@VN_TOKEN_VS_IN_UV_STREAM_VS_DECL@
@VN_TOKEN_VS_IN_DEFORMER_STREAM_DECL@
};
struct VS_OUT
{
    float4 ClipSpacePosition : POSITION;
    float4 Colour0 : COLOR0;
    float4 Colour1 : COLOR1;
    float4 f4CurrentVertexWorld : TEXCOORD0;
    float4 f3CurrentNormalWorld : TEXCOORD1;
@VN_TOKEN_VS_OUT_PS_IN_UV_STREAM@
};
#ifndef NO_VS
@VN_TOKEN_FN_VS_COMPUTE_DOF@
VS_OUT VS_main(VS_IN In)
{
    VS_OUT Out = (VS_OUT)0;
    float4 f4CurrentVertexPos0 = In.LocalSpacePosition0;
    float4 f4CurrentVertexPos = f4CurrentVertexPos0;
    float3 f3Normal0 = float3(0.0, 0.0, 1.0);
@VN_TOKEN_VS_DEFMOER_FRAG@
@VN_TOKEN_VS_SKINNING_FRAG@
    float4 f4CurrentVertexWorld = MulRowMajor(m_WorldMatrix, f4CurrentVertexPos);
    float3 f3CurrentNormalWorld = normalize(mul((float3x3)m_WorldMatrix, f3Normal0));
    float3 VertToEye = normalize(m_WorldEyePosition.xyz - f4CurrentVertexWorld.xyz);
@VN_TOKEN_VS_PARTICLE_FRAG@
    float4 f4CurrentVertexColAcc = float4(0.0, 0.0, 0.0, 0.0);
    float4 f4SpecularAccumulator = float4(0.0, 0.0, 0.0, 0.0);
@VN_TOKEN_VS_STARTLIGHTS_FRAG@
@VN_TOKEN_VS_BRDF_START@
@VN_TOKEN_VS_ENDLIGHTS_FRAG@
@VN_TOKEN_VS_BRDF_MULTIPLY@
@VN_TOKEN_XFORM_POS_APPLY_VS_COLOUR@
@VN_TOKEN_VS_UV_TRANSFORMS_FRAG@
@VN_TOKEN_VS_FOG@
@VN_TOKEN_VS_OUTPUT_DOF_DEPTH@
@VN_TOKEN_VS_FRESNEL@
    Out.f4CurrentVertexWorld = f4CurrentVertexWorld;
    Out.f3CurrentNormalWorld = float4(f3CurrentNormalWorld, Out.ClipSpacePosition.w);
    return Out;
}
#endif
#ifndef NO_PS
@VN_TOKEN_PS_TEXTURE_SAMPLERS_FRAG@
float4 PS_main(VS_OUT In) : COLOR
{
    float4 Out = float4(1.0, 1.0, 1.0, 1.0);
    float3 f3CurrentNormalWorld = normalize(In.f3CurrentNormalWorld.xyz);
    float3 VertToEye = normalize(m_Ps_WorldEyePos.xyz - In.f4CurrentVertexWorld.xyz);
    float4 Occlusion = float4(1.0, 1.0, 1.0, 1.0);
    float3 parallaxOffset = float3(0.0, 0.0, 0.0);
    float3 EyeReflection = float3(0.0, 0.0, 1.0);
    float4 LightMap = float4(0.0, 0.0, 0.0, 0.0);
    float4 EmissionMap = float4(0.0, 0.0, 0.0, 0.0);
    float fSpecMul = 1.0;
    float fCinderlux0_LightContribution = 1.0;
    float4 f4CurrentVertexColAcc = float4(0.0, 0.0, 0.0, 0.0);
@VN_TOKEN_PS_BLENDEDTEXTURES_FRAG@
    Out *= In.Colour0;
    Out = Out * m_Ps_ColourMul_ToFix + m_Ps_ColourAdd_ToFix;
@VN_TOKEN_PS_FOG@
    return Out;
}
#endif
)";

// Projection paint: the layers only, drawn in texture space.
// Projection paint: each triangle lands where it lies in the mesh's texture
// space, and the brush is read where the projector (the window's camera) sees
// the point. c5: ortho switch, angle-falloff switch, NearZ, 1 / (FarZ - NearZ);
// c6: brush colour; c7: scale u and v, offset u and v; c50: ortho scale x and y,
// sin and cos of the brush rotation.
const char* const kProjectionPaintText = R"(
struct VS_OUT
{
    float4 ClipSpacePosition : POSITION;
    float4 Colour0 : COLOR0;
    float4 UV0 : TEXCOORD2;
    float4 UV1 : TEXCOORD3;
    float4 UV2 : TEXCOORD4;
    float4 UV3 : TEXCOORD5;
    float4 Brush : TEXCOORD1;
    float4 Turn : TEXCOORD6;
};
#ifndef NO_VS
VS_OUT VS_main(float4 Position : POSITION0, float4 Normal0 : NORMAL0, float4 Colour0 : COLOR0,
               float4 UV0 : @VN_TOKEN_PP_UV_INPUT@)
{
    VS_OUT Out = (VS_OUT)0;
    float4 b = MulRowMajor(m_LocalToClipWVP, Position);
    Out.ClipSpacePosition = float4(UV0.x * 2.0 - 1.0, (1.0 - UV0.y) * 2.0 - 1.0, 0.0, 1.0);
    float3 n = mul((float3x3)m_LocalToClipWVP, Normal0.xyz);
    n.xy *= m_DeformerWeightsPos0.xy;
    // A mesh without normals faces the projector.
    float fLength = dot(n, n);
    n = fLength > 0.0 ? n * rsqrt(fLength) : float3(0.0, 0.0, -1.0);
    Out.Brush = float4(b.xyz, saturate(-n.z * 4.0));
    Out.Turn = float4(m_DeformerWeightsPos0.zw, 0.0, 0.0);
    Out.Colour0 = float4(1.0, 1.0, 1.0, 1.0);
    Out.UV0 = float4(0.0, 0.0, 0.0, 0.0);
    Out.UV1 = Out.UV0;
    Out.UV2 = Out.UV0;
    Out.UV3 = Out.UV0;
    return Out;
}
#endif
#ifndef NO_PS
@VN_TOKEN_PS_TEXTURE_SAMPLERS_FRAG@
float4 PS_main(VS_OUT In) : COLOR
{
    float3 b = In.Brush.xyz;
    float2 p = m_Ps_User5.x == 0.0 ? b.xy / b.z : b.xy;
    p += m_Ps_User7.zw;
    float fSin = In.Turn.x;
    float fCos = In.Turn.y;
    p = float2(p.x * fCos + p.y * fSin, -p.x * fSin + p.y * fCos) * m_Ps_User7.xy;
    float2 f2Brush = float2(0.5 * p.x + 0.5, 1.0 - (0.5 * p.y + 0.5));
    // The brush is taken whole, colour and alpha: a layer blend onto white
    // would keep alpha 1 and paint every texel the mesh covers.
    float4 Out = tex2D(Texture0, f2Brush);
    Out *= m_Ps_User6;
    float s = m_Ps_User5.y;
    Out.a *= saturate((s * In.Brush.w + (1.0 - s)) * m_Ps_ColourMul_ToFix.a);
    Out.a *= min(1.0, (1.0 - saturate(b.z) * m_Ps_User5.w) * 20.0);
    return Out;
}
#endif
)";

// Declared ahead of its definition because PostFilter already needs it.
void Replace(std::string& s, const char* pcWhat, const char* pcWith);

// A full-screen pass for the post filters and blits: the pixel body differs.
std::string PostFilter(const char* pcSamplers, const char* pcBody, bool bScreenUnits = true)
{
    // The shared vertex half. It ends inside the open NO_PS block, which the last append closes.
    // With c0 for a 1000 x 1000 target, (1, -1, 0.002, -0.002), the corner (0, 0) maps to (0 - 1,
    // 0 + 1) = (-1, 1), the top left of clip space, and (1000, 1000) maps to (2 - 1, -2 + 1) = (1,
    // -1), the bottom right.
    std::string s = R"(
struct VS_OUT
{
    float4 Position : POSITION;
    float4 Colour0 : COLOR0;
    float4 UV0 : TEXCOORD0;
};
#ifndef NO_VS
VS_OUT VS_main(float4 Position : POSITION0, float4 Colour0 : COLOR0, float4 UV0 : TEXCOORD0)
{
    VS_OUT Out;
    %POSITION%
    Out.Colour0 = Colour0;
    Out.UV0 = UV0;
    return Out;
}
#endif
#ifndef NO_PS
)";
    // The effect programs take screen units (x right, y down), which c0 = (1, -1, 2 / width, -2 / height)
    // of the target maps to clip space; the plain blit takes clip space as it comes.
    Replace(s, "%POSITION%",
            bScreenUnits
                ? "Out.Position = float4(Position.xy * m_ViewportData.zw - m_ViewportData.xy, Position.z, 1.0);"
                : "Out.Position = Position;");
    // The samplers are globals in HLSL, so they go in before PS_main, whose body reads them by
    // name.
    s += pcSamplers;
    s += "\nfloat4 PS_main(VS_OUT In) : COLOR\n{\n";
    // The body is pasted between the braces as it is: it has to return the colour itself and can
    // use just In, the samplers given and the header's constants.
    s += pcBody;
    s += "\n}\n#endif\n";
    return s;
}

// Sampler declarations for PostFilter bodies; the first also serves the textured 2D template. The
// register number is the sampler stage the texture must be bound to, so TextureN is read from
// stage N.
const char* const kTex0 = "sampler2D Texture0 : register(s0);";
const char* const kTex01 = "sampler2D Texture0 : register(s0);\nsampler2D Texture1 : register(s1);";
const char* const kTex012 =
    "sampler2D Texture0 : register(s0);\nsampler2D Texture1 : register(s1);\nsampler2D Texture2 : register(s2);";

// 2D primitives, in the window's screen units (1000 x 1000 on the back buffer, the
// target's pixels in a render texture), which the viewport constant maps to clip space.
const char* const kDefault2DText = R"(
struct VS_OUT
{
    float4 Position : POSITION;
    float4 Colour0 : COLOR0;
    float4 UV0 : TEXCOORD0;
};
#ifndef NO_VS
VS_OUT VS_main(float4 Position : POSITION0, float4 Colour0 : COLOR0, float4 UV0 : TEXCOORD0)
{
    VS_OUT Out;
    // Screen units (x right, y down) through the primitives' own transform;
    // c0 = (1, -1, 2 / width, -2 / height) of the window's screen maps them to clip space.
    float4 Screen = MulRowMajor(m_WorldMatrix, float4(Position.xyz, 1.0));
    Out.Position = float4(Screen.xy * m_ViewportData.zw - m_ViewportData.xy, Screen.z, 1.0);
    Out.Colour0 = Colour0;
    Out.UV0 = UV0;
    return Out;
}
#endif
#ifndef NO_PS
%SAMPLERS%
float4 PS_main(VS_OUT In) : COLOR
{
    float4 Out = %COLOUR%;
    return Out * m_Ps_ColourMul_ToFix + m_Ps_ColourAdd_ToFix;
}
#endif
)";

// The terrain paint templates of shader model 3: four layers splatted by the vertex colour, or tiled.
const char* const kTerrainText = R"(
struct VS_OUT
{
    float4 Position : POSITION;
    float4 Colour0 : COLOR0;
    float4 UV0 : TEXCOORD0;
    float4 Light : TEXCOORD1;
};
#ifndef NO_VS
VS_OUT VS_main(float4 Position : POSITION0, float4 Normal0 : NORMAL0, float4 Colour0 : COLOR0, float4 UV0 : TEXCOORD0)
{
    VS_OUT Out;
    Out.Position = MulRowMajor(m_LocalToClipWVP, Position);
    float3 N = normalize(mul((float3x3)m_WorldMatrix, Normal0.xyz));
    Out.Light = float4(m_LightColour0.rgb * saturate(dot(N, normalize(m_LightPosOrDirWithRangeInW0.xyz))), 1.0);
    Out.Colour0 = Colour0;
    Out.UV0 = float4(dot(UV0, m_TextureMtxU0), dot(UV0, m_TextureMtxV0), UV0.xy);
    return Out;
}
#endif
#ifndef NO_PS
sampler2D Texture0 : register(s0);
sampler2D Texture1 : register(s1);
sampler2D Texture2 : register(s2);
sampler2D Texture3 : register(s3);
float4 PS_main(VS_OUT In) : COLOR
{
%TERRAIN%
    Out.rgb *= m_Ps_LightAmbient.rgb + In.Light.rgb;
    return Out * m_Ps_ColourMul_ToFix + m_Ps_ColourAdd_ToFix;
}
#endif
)";

// Replaces each occurrence of pcWhat in s, in place. Text without a match is left alone and
// nothing is reported, so a misspelt placeholder would stay in the HLSL. pcWhat must not be empty:
// an empty string is found at any position and the loop would not end.
void Replace(std::string& s, const char* pcWhat, const char* pcWith)
{
    const std::string sWhat = pcWhat;
    const size_t uiWithLength = std::strlen(pcWith);
    // The search goes on behind the inserted text, not at its start. That lets a replacement
    // contain the searched name, as the car paint does when it puts a second token after
    // @VN_TOKEN_VS_WORLDNORMAL@; searching from uiAt again would find the same token for ever.
    for (size_t uiAt = s.find(sWhat); uiAt != std::string::npos; uiAt = s.find(sWhat, uiAt + uiWithLength))
        s.replace(uiAt, sWhat.size(), pcWith);
}

// The finished texts with the hash taken over them; built once by BuildTexts and read through
// AllTexts.
struct Texts
{
    // Indexed by VnShaderTemplates::Id. TemplateText hands out pointers into these strings, so
    // they must not be changed once built.
    std::string m_Texts[VnShaderTemplates::kCount];
    // Covers the constant header as well as the templates.
    uint32_t m_uiHash = 0;
};

// Returns a copy of the text with each '@' turned into the byte 0xAC, the marker around token
// names. The raw strings use '@' because it is easy to type and read in the source. After this
// step a Replace that looks for "@VN_TOKEN_...@" finds nothing, so such edits belong before it.
std::string Marked(const char* pcText)
{
    std::string s = pcText;
    // The change is made without looking at the context, so a template may use '@' for nothing but
    // tokens. 0xAC lies outside ASCII and cannot be mistaken for a character of the HLSL; where
    // char is signed it is stored as -84, hence the cast.
    for (char& c : s)
        if (c == '@') c = static_cast<char>(0xAC);
    return s;
}

// The uber template with its markers set. A non-null pcWithout names one token to drop, written
// with both '@'; null keeps the whole template.
std::string Uber(const char* pcWithout)
{
    std::string s = kUberText;
    if (pcWithout) Replace(s, pcWithout, "");
    return Marked(s.c_str());
}

// Builds the text of each template and then the hash. The raw strings are constants, so each
// variant starts from a fresh copy and one variant's edits never reach another. Texts without '@'
// tokens, such as the 2D, filter and terrain ones, are stored without going through Marked.
Texts BuildTexts()
{
    using namespace VnShaderTemplates;
    Texts t;
    // A single blank, the same text TemplateText gives for an id out of range.
    t.m_Texts[kNone] = " ";
    t.m_Texts[kUber] = Uber(nullptr);
    // Colour only: the sampler line becomes empty and the pixel colour is the interpolated vertex
    // colour.
    std::string s2D = kDefault2DText;
    Replace(s2D, "%SAMPLERS%", "");
    Replace(s2D, "%COLOUR%", "In.Colour0");
    t.m_Texts[kDefault2D] = s2D;
    // Starts again from the raw string, since the placeholders in s2D have been used up by the
    // variant above.
    s2D = kDefault2DText;
    Replace(s2D, "%SAMPLERS%", kTex0);
    Replace(s2D, "%COLOUR%", "tex2D(Texture0, In.UV0.xy) * In.Colour0");
    t.m_Texts[kDefault2DTex] = s2D;
    // Unlike the uber template this one computes the world position and normal in plain text, so
    // the fragments filled in must not declare those variables in VS_main again.
    t.m_Texts[kProjector] = Marked(kProjectorText);
    // The same text as kUber, so programs made from the two ids can differ only through what fills
    // the tokens.
    t.m_Texts[kProjectedTexture] = Uber(nullptr);
    std::string sDepth = kDepthPrePassText;
    // The pixel shader returns (w, w, w, 1) times this scale, where w is the clip-space w handed
    // over in f3CurrentNormalWorld.w. With 1.0 the depth is written unscaled: w = 50 gives (50,
    // 50, 50, 1).
    Replace(sDepth, "%DEPTHSCALE%", "1.0");
    t.m_Texts[kDepthPrePass] = Marked(sDepth.c_str());
    sDepth = kDepthPrePassText;
    // The scale comes from a constant here and reaches alpha too: w = 50 with a scale of 0.01
    // gives (0.5, 0.5, 0.5, 0.01).
    Replace(sDepth, "%DEPTHSCALE%", "m_Ps_Constants.x");
    t.m_Texts[kDepthPrePass2] = Marked(sDepth.c_str());
    // The template zeroes Out and leaves the writing of both positions to the shadow-map transform
    // token. The pixel shader divides z by w, with w held at 0.0001 or more so that a w of 0
    // cannot divide by zero. Alpha stays 1 unless the base-texture token changes rgba.
    t.m_Texts[kShadowMap] = Marked(kShadowMapText);
    t.m_Texts[kColour3D] = Marked(kColour3DText);
    // Car paint: the uber template with the car-paint tokens in place of the texture blend.
    {
        std::string s = kUberText;
        // fCarNDotV reads f3CurrentNormalWorld and VertToEye, which the template's own PS_main
        // text does not declare. The fragments for the normal and the eye vector have to do so,
        // and they stand further up than the blend token replaced here.
        Replace(s, "@VN_TOKEN_PS_BLENDEDTEXTURES_FRAG@",
                "@VN_TOKEN_PS_MICROFLAKESRANDOM_FRAG@\n    float fCarNDotV = saturate(dot(f3CurrentNormalWorld, "
                "VertToEye));\n@VN_TOKEN_CAR_TEXTURE_BLENDING@");
        // Keeps the normal token and adds the eye-vector token behind it. At that point of VS_main
        // the template has already computed VertToEye.
        Replace(s, "@VN_TOKEN_VS_WORLDNORMAL@", "@VN_TOKEN_VS_WORLDNORMAL@\n@VN_TOKEN_VS_EYEVECTOR@");
        // A fixed line takes the token's place. It must declare Diffuse, because PS_main goes on
        // to multiply it by the occlusion and add the light to it.
        Replace(s, "@VN_TOKEN_PS_INITIAL_DIFFUSE@", "    float4 Diffuse = m_Ps_LightAmbient;");
        t.m_Texts[kCarPaint] = Marked(s.c_str());
    }
    {
        std::string s = kUberText;
        // The tangent tokens for input, setup, skinning, world transform and output go together,
        // so that no vertex fragment is left working on a tangent whose declaration is gone. The
        // names are matched with both '@', so longer names that begin the same way are not
        // touched.
        for (const char* pcToken : {"@VN_TOKEN_VS_OUT_PS_IN_VERTEX_IN_LIGHTSPACE@", "@VN_TOKEN_VS_IN_TANGENT@",
                                    "@VN_TOKEN_VS_OUTPUT_WORLDTANGENT@", "@VN_TOKEN_VS_SETUP_TANGENT@",
                                    "@VN_TOKEN_VS_WORLDTANGENT_FRAG@", "@VN_TOKEN_VS_TANGENT_SKINNING_FRAG@"})
            Replace(s, pcToken, "");
        t.m_Texts[kUberOld] = Marked(s.c_str());
    }
    {
        // Water: the uber template whose output structure has the water coordinates.
        t.m_Texts[kWater] = Uber(nullptr);
    }
    // VS_main places a vertex at its texture coordinates: UV (0.25, 0.25) becomes clip (-0.5,
    // 0.5). One token stands in the middle of a line, as the semantic of the UV0 input, so its
    // text must be a bare semantic name. Near the far end alpha fades out: when b.z times the c5.w
    // factor is 0.98, it is multiplied by (1 - 0.98) * 20 = 0.4, and up to 0.95 it is left whole.
    t.m_Texts[kProjectionPaint] = Marked(kProjectionPaintText);
    // The names put in front below are enclosed in '|', not '@'. A substitution that looks for the
    // 0xAC marker therefore copies them through as plain text, and they are still there for the
    // pass that knows their values.
    t.m_Texts[kRefraction] = Uber(nullptr);
    // The second pass fills the last layer's index and the first free coordinate register.
    t.m_Texts[kRefraction] = "#define VN_REFRACTION_LAST_TEXTURE |VN_LAST_TEXTURE|\n"
                             "#define VN_REFRACTION_LAST_UV_PLUS_1 |VN_LAST_UV_PLUS_1|\n" +
                             t.m_Texts[kRefraction];
    // False leaves the position untouched, so the caller supplies clip-space vertices and this
    // program does not depend on c0.
    t.m_Texts[kBlit] = PostFilter(kTex0, "    return tex2D(Texture0, In.UV0.xy) * In.Colour0;", false);
    // The effect programs of the screen filters: what each pixel program computes is the filters' design.
    t.m_Texts[kColourChange1] = PostFilter(kTex0, R"(    float4 c = tex2D(Texture0, In.UV0.xy);
    float fGrey = (c.r + c.g + c.b) * 0.33333;
    float4 o = float4(c.rgb * m_Ps_User0.rgb, In.Colour0.a);
    o.rgb = o.rgb * (1.0 - m_Ps_User1.a) + fGrey * m_Ps_User1.rgb * m_Ps_User1.a;
    return saturate(o);)");
    // Passes the colour through and forces alpha to 1, whatever the texture holds there.
    t.m_Texts[kColourChange2] =
        PostFilter(kTex0, R"(    return saturate(float4(tex2D(Texture0, In.UV0.xy).rgb, 1.0));)");
    // Keeps what is brighter than User0.x. With User0 = (0.5, 1, 1, 0) and a weighted luminance of
    // 0.75, a is 0.25 / 0.5 * 1 = 0.5 and the colour is halved. User0.w blends from the scaled
    // colour (0) to the grey value a (1). User0.y must differ from User0.x, as their difference is
    // a divisor.
    t.m_Texts[kBloom] = PostFilter(kTex0, R"(    float4 c = tex2D(Texture0, In.UV0.xy);
    float fLum = dot(c.rgb, m_Ps_User1.xyz) * m_Ps_User1.w;
    float a = saturate(fLum - m_Ps_User0.x) / (m_Ps_User0.y - m_Ps_User0.x) * m_Ps_User0.z;
    float4 o = float4(c.rgb * a, m_Ps_User1.w);
    return saturate(m_Ps_User0.w * a + (1.0 - m_Ps_User0.w) * o);)");
    // Averages five taps in a cross, hence the factor 0.2: five samples of 0.5 add up to 2.5 and
    // give 0.5 again. User0.xy is the tap distance in texture coordinates.
    t.m_Texts[kLuminance1] = PostFilter(kTex0, R"(    float4 s = tex2D(Texture0, In.UV0.xy);
    s += tex2D(Texture0, In.UV0.xy + float2(m_Ps_User0.x, 0.0));
    s += tex2D(Texture0, In.UV0.xy - float2(m_Ps_User0.x, 0.0));
    s += tex2D(Texture0, In.UV0.xy + float2(0.0, m_Ps_User0.y));
    s += tex2D(Texture0, In.UV0.xy - float2(0.0, m_Ps_User0.y));
    float l = dot(s.rgb * 0.2, m_Ps_User1.xyz);
    return saturate(float4(l, l, l, 1.0));)");
    // These offsets are half the texture, not half a texel: a pixel at UV (0.5, 0.5) reads the
    // four corners. Elsewhere the result depends on the sampler's address mode. Alpha comes from
    // User0.w, which matters when the pass is drawn with blending.
    t.m_Texts[kLuminance2] = PostFilter(kTex0, R"(    float4 s = tex2D(Texture0, In.UV0.xy + float2(-0.5, -0.5));
    s += tex2D(Texture0, In.UV0.xy + float2(-0.5, 0.5));
    s += tex2D(Texture0, In.UV0.xy + float2(0.5, 0.5));
    s += tex2D(Texture0, In.UV0.xy + float2(0.5, -0.5));
    float l = dot(s.rgb * 0.25, m_Ps_User1.xyz);
    return saturate(float4(l, l, l, m_Ps_User0.w));)");
    // The threshold is taken off per channel and negative results are cut to 0. A channel of 0.9
    // with threshold 0.7, gain 2, adapted luminance 0.25 and User1.r = 1 gives 0.2 * 2 * 0.75 =
    // 0.3; the brighter the adapted scene, the less passes.
    t.m_Texts[kLuminanceBrightest] = PostFilter(kTex01, R"(    float4 c = tex2D(Texture0, In.UV0.xy);
    float fAdapted = tex2D(Texture1, In.UV0.xy).r;
    return float4(saturate(c.rgb - m_Ps_User0.rgb) * m_Ps_User0.a * (1.0 - fAdapted) * m_Ps_User1.r, 1.0);)");
    // A plain sum without saturate, so values above 1 are left to the render target's format.
    t.m_Texts[kLuminanceFinal1] =
        PostFilter(kTex01, R"(    float4 c = tex2D(Texture1, In.UV0.xy) + tex2D(Texture0, In.UV0.xy);
    return float4(c.rgb, 1.0);)");
    // The gain rises as the average falls. With exposure 1 an average of 0.5 gives 1 * (1 / 0.5 +
    // 1) / 2 = 1.5, while an average of 1 gives 1. The colour and the average are both multiplied
    // by fRange, so they stay on the same scale.
    t.m_Texts[kLuminanceFinal2] = PostFilter(kTex012, R"(    float fExposure = m_Ps_User0.x;
    float fRange = m_Ps_User0.y;
    float3 c = (tex2D(Texture0, In.UV0.xy).rgb + tex2D(Texture1, In.UV0.xy).rgb) * fRange;
    // An adapted luminance of 0 would make the gain infinite.
    float fAverage = max(tex2D(Texture2, In.UV0.xy).r * fRange, 0.0001);
    float fGain = fExposure * (fExposure / fAverage + 1.0) / (fExposure + 1.0);
    return float4(c * fGain, 1.0);)");
    // Walks 64 steps from the pixel towards the centre User1.xy and sums what it reads. User0.x is
    // the part of the way covered: at 1 the last sample falls on the centre, at 0 the samples all
    // hit the pixel itself. User0.z is the decay per step, so 0.5 weights the samples 1, 0.5, 0.25
    // and so on. The 64 texture reads exceed the 32 that ps_2_0 allows.
    t.m_Texts[kLuminanceFinal3] = PostFilter(kTex0, R"(    float2 t = In.UV0.xy;
    float2 d = (t - m_Ps_User1.xy) * m_Ps_User0.x / 64.0;
    float3 c = 0.0;
    float fFactor = 1.0;
    for (int i = 0; i < 64; ++i)
    {
        t = saturate(t - d);
        c += tex2D(Texture0, t).rgb * fFactor * m_Ps_User0.y;
        fFactor *= m_Ps_User0.z;
    }
    return float4(c * m_Ps_User0.w, 1.0) * In.Colour0;)");
    // Tints the colour and replaces the texture's alpha with User0.a.
    t.m_Texts[kBloomFinal] =
        PostFilter(kTex0, R"(    return float4(tex2D(Texture0, In.UV0.xy).rgb * m_Ps_User0.rgb, m_Ps_User0.a);)");
    // User0.xyz are the near, focus and far depths and must ascend without being equal, since
    // their differences are divisors. With (1, 5, 25) a depth of 3 gives t = 2 / 4 = 0.5, a depth
    // of 15 gives 10 / 20 = 0.5, and 5 gives 0, the sharp picture. User0.w scales how much of
    // Texture1 is mixed in.
    t.m_Texts[kDepthOfField] = PostFilter(kTex012, R"(    float4 c = tex2D(Texture0, In.UV0.xy);
    float4 b = tex2D(Texture1, In.UV0.xy);
    float d = tex2D(Texture2, In.UV0.xy).r;
    float t = d < m_Ps_User0.y ? saturate((m_Ps_User0.y - d) / (m_Ps_User0.y - m_Ps_User0.x))
                                : saturate((d - m_Ps_User0.y) / (m_Ps_User0.z - m_Ps_User0.y));
    return float4(c.rgb + (b.rgb - c.rgb) * t * m_Ps_User0.w, 1.0);)");
    // Converts to hue, saturation and value, scales and offsets them, and converts back. With
    // scale 1 and offset 0, (1, 0.5, 0) has s = 1, v = 1 and h = 0.5 / 6 = 0.083; on the way back
    // it falls in sector 0 with f = 0.5, so r = 0.5, p = 0 and the colour returns unchanged. A
    // grey has hue 0 and saturation 0, so a saturation offset alone tints it red. The shifted hue
    // is not wrapped round.
    t.m_Texts[kColourChangeHsv] = PostFilter(kTex0, R"(    float3 c = tex2D(Texture0, In.UV0.xy).rgb;
    float v = max(c.r, max(c.g, c.b));
    float fMin = min(c.r, min(c.g, c.b));
    float fDelta = v - fMin;
    float s = v > 0.0 ? fDelta / v : 0.0;
    float h = 0.0;
    if (fDelta > 0.0)
    {
        if (c.r >= v) h = (c.g - c.b) / fDelta;
        else if (c.g >= v) h = 2.0 + (c.b - c.r) / fDelta;
        else h = 4.0 + (c.r - c.g) / fDelta;
        h = h / 6.0;
        if (h < 0.0) h += 1.0;
    }
    float3 hsv = float3(h, s, v) * m_Ps_User0.xyz + m_Ps_User1.xyz;
    float3 o = hsv.zzz;
    if (hsv.y > 0.0)
    {
        // The six sectors; a hue of 1 or more takes the last one.
        float fSector = min(floor(hsv.x * 6.0), 5.0);
        float f = hsv.x * 6.0 - fSector;
        float p = hsv.z * (1.0 - hsv.y);
        float q = hsv.z * (1.0 - hsv.y * f);
        float r = hsv.z * (1.0 - hsv.y * (1.0 - f));
        if (fSector < 1.0) o = float3(hsv.z, r, p);
        else if (fSector < 2.0) o = float3(q, hsv.z, p);
        else if (fSector < 3.0) o = float3(p, hsv.z, r);
        else if (fSector < 4.0) o = float3(p, q, hsv.z);
        else if (fSector < 5.0) o = float3(r, p, hsv.z);
        else o = float3(hsv.z, p, q);
    }
    o = (o + m_Ps_User0.w) * (1.0 + m_Ps_User1.w);
    return float4(o, 1.0);)");
    // The three planes are separate textures, each read from its red channel. With both chroma
    // samples at 0.5 a luma of 0.0625 gives black, and 0.9216 gives 1.164 * 0.8591 = 1.0 in each
    // channel. The vertex colour then tints the result and supplies its alpha.
    t.m_Texts[kYuvToRgb] = PostFilter("sampler2D Texture0 : register(s0);\nsampler2D Texture1 : register(s1);\n"
                                      "sampler2D Texture2 : register(s2);",
                                      R"(    float y = tex2D(Texture0, In.UV0.xy).r - 0.0625;
    float u = tex2D(Texture1, In.UV0.xy).r - 0.5;
    float v = tex2D(Texture2, In.UV0.xy).r - 0.5;
    return float4(1.164 * y + 1.596 * v, 1.164 * y - 0.391 * u - 0.813 * v, 1.164 * y + 2.018 * u, 1.0) * In.Colour0;)");
    // Nine taps along one direction, with %D% standing for the step. The centre weight is fixed in
    // the text while the four pair weights come from User1, so the two have to match: brightness
    // is kept when x + y + z + w is (1 - 0.19947115) / 2 = 0.400264425.
    const char* const kBlur = R"(    float4 s = tex2D(Texture0, In.UV0.xy) * 0.19947115;
    s += (tex2D(Texture0, In.UV0.xy + %D% * 1.0) + tex2D(Texture0, In.UV0.xy - %D% * 1.0)) * m_Ps_User1.x;
    s += (tex2D(Texture0, In.UV0.xy + %D% * 2.0) + tex2D(Texture0, In.UV0.xy - %D% * 2.0)) * m_Ps_User1.y;
    s += (tex2D(Texture0, In.UV0.xy + %D% * 3.0) + tex2D(Texture0, In.UV0.xy - %D% * 3.0)) * m_Ps_User1.z;
    s += (tex2D(Texture0, In.UV0.xy + %D% * 4.0) + tex2D(Texture0, In.UV0.xy - %D% * 4.0)) * m_Ps_User1.w;
    return saturate(float4(s.rgb, 1.0));)";
    std::string sBlur = kBlur;
    Replace(sBlur, "%D%", "float2(m_Ps_User0.x, 0.0)");
    t.m_Texts[kBlurH] = PostFilter(kTex0, sBlur.c_str());
    // A fresh copy again, as the horizontal variant has no %D% left to replace.
    sBlur = kBlur;
    Replace(sBlur, "%D%", "float2(0.0, m_Ps_User0.y)");
    t.m_Texts[kBlurV] = PostFilter(kTex0, sBlur.c_str());
    std::string sTerrain = kTerrainText;
    // The inserted text must declare Out, which the template lights right after it. Red, green and
    // blue weight the first three layers and the fourth takes the rest: a vertex colour of (0.5,
    // 0.25, 0) leaves it 0.25. When the three add up to more than 1 it gets 0.
    Replace(sTerrain, "%TERRAIN%", R"(    float4 Out = tex2D(Texture0, In.UV0.xy) * In.Colour0.r;
    Out += tex2D(Texture1, In.UV0.xy) * In.Colour0.g;
    Out += tex2D(Texture2, In.UV0.xy) * In.Colour0.b;
    Out += tex2D(Texture3, In.UV0.xy) * (1.0 - saturate(In.Colour0.r + In.Colour0.g + In.Colour0.b));)");
    t.m_Texts[kTerrainSplat] = sTerrain;
    sTerrain = kTerrainText;
    // Texture0 is read as a grid of 4 x 4 tiles. The untransformed UV picks the tile and the
    // transformed one the place inside it: raw (0.6, 0.3) picks the tile at (0.5, 0.25), a repeat
    // position of (0.2, 0.8) adds (0.05, 0.2), and the read is at (0.55, 0.45). Alpha is
    // Texture0's, since just rgb is multiplied.
    Replace(sTerrain, "%TERRAIN%", R"(    float2 f2Tile = floor(In.UV0.zw * 4.0) * 0.25;
    float4 Out = tex2D(Texture0, f2Tile + frac(In.UV0.xy) * 0.25);
    Out.rgb *= tex2D(Texture1, In.UV0.zw).rgb * In.Colour0.rgb;)");
    t.m_Texts[kTerrainTile] = sTerrain;

    // FNV-1a over every text: a changed template changes the hash, and the cache files written before.
    uint32_t uiHash = 2166136261u;
    // Works on uiHash by reference, so successive calls continue one running hash.
    auto Mix = [&uiHash](const std::string& s) {
        // The characters are taken as unsigned because the marked texts contain 0xAC. As a signed
        // char it would widen to 0xFFFFFFAC and flip the upper bits as well, and the hash would
        // depend on the platform's char. The multiplication is meant to wrap at 32 bits.
        for (unsigned char c : s) uiHash = (uiHash ^ c) * 16777619u;
    };
    // The header goes in front of each generated program, so a change to it has to change the hash
    // too.
    Mix(kHeader);
    // Must run after the last text is assigned; one set further down would not count. The texts
    // are mixed in id order, so renumbering the templates generally changes the hash as well. The
    // fragments that later fill the tokens are not part of it.
    for (const std::string& s : t.m_Texts) Mix(s);
    t.m_uiHash = uiHash;
    return t;
}

const Texts& AllTexts()
{
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even when threads arrive together. Later calls just return the reference.
    static const Texts s_Texts = BuildTexts();
    return s_Texts;
}

} // namespace

namespace VnShaderTemplates
{
// The raw string, without placeholders or markers, so it needs no build step and is ready to stand
// in front of a program.
const char* HeaderText() { return kHeader; }

// The text with its 0xAC markers still in place, to be expanded before compiling. The pointer
// belongs to the static texts: the caller neither frees it nor needs to copy it.
const char* TemplateText(Id eId)
{
    // kCount is the array size, so an id from there on would read past the end; it gets the blank
    // text rather than null.
    if (eId >= kCount) return " ";
    return AllTexts().m_Texts[eId].c_str();
}

// The first call builds the whole set of texts if TemplateText has not done so already.
uint32_t TextsHash() { return AllTexts().m_uiHash; }
} // namespace VnShaderTemplates
