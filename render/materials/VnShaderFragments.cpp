/*
 * Writes HLSL text for a shader key: each feature of the key appends lines to one of a fixed set
 * of bounded text fragments, and the token names in a template are then replaced by those
 * fragments. VnShaderRunGenerator picks the kind of program, edits a private copy of the key,
 * derives the features and passes one Run through the writers, which share its key, flags,
 * fragments and failure state. Order matters: CheckKey must pass before tables are indexed, layer
 * reads come before the cube blend that reuses them, and the view vector is decided after the
 * writers that may ask for it. Writers do not stop at an error; overflow and failure marks are
 * tested before text is expanded.
 */
#include "render/materials/VnShaderFragments.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "render/core/VnShadowMapSize.h"

// ---------------------------------------------------------------------------------------------------------------
// Fragment buffers

bool VnShaderFragment::Append(const char* pcText)
{
    // A null text counts as an empty one and succeeds.
    if (!pcText) return true;
    const size_t uiLength = std::strlen(pcText);
    // The comparison keeps one character in reserve: a capacity of 8 takes at most 7. A text that
    // does not fit is left out whole, and the overflow mark lets the caller that expands the
    // fragments refuse the program, so append results need not be tested one by one.
    if (m_sText.size() + uiLength >= m_uiCapacity) {
        m_bOverflow = true;
        return false;
    }
    m_sText.append(pcText, uiLength);
    return true;
}

bool VnShaderFragment::AppendF(const char* pcFormat, ...)
{
    // The shared formatting buffer: one fragment at a time.
    static char s_Scratch[kLarge];
    va_list args;
    va_start(args, pcFormat);
    // vsnprintf returns the length the full text needs, even when it was cut. A result of kLarge
    // or more therefore means a cut line, which is refused rather than appended.
    const int iLength = std::vsnprintf(s_Scratch, sizeof(s_Scratch), pcFormat, args);
    va_end(args);
    if (iLength < 0 || static_cast<size_t>(iLength) >= sizeof(s_Scratch)) {
        m_bOverflow = true;
        return false;
    }
    // Going through Append applies the fragment's own capacity too, which may be smaller than the
    // scratch buffer.
    return Append(s_Scratch);
}

namespace
{

// ---------------------------------------------------------------------------------------------------------------
// Tokens of the main writer

#define VN_SHADER_TOKENS(X)                                                                                            \
    X(VsInNormal, "VN_TOKEN_VS_IN_NORMAL", kSmall)                                                                     \
    X(VsInTangent, "VN_TOKEN_VS_IN_TANGENT", kSmall)                                                                   \
    X(VsInParticle, "VN_TOKEN_VS_IN_PARTICLE_STREAM_DECL", kSmall)                                                     \
    X(VsInUv, "VN_TOKEN_VS_IN_UV_STREAM_VS_DECL", kMedium)                                                             \
    X(VsInDeformer, "VN_TOKEN_VS_IN_DEFORMER_STREAM_DECL", kMedium)                                                    \
    X(VsInSkin, "VN_TOKEN_VS_IN_SKIN_STREAM_DECL", kSmall)                                                             \
    X(VsInPrelight, "VN_TOKEN_VS_IN_PRELIGHT_STREAM_DECL", kSmall)                                                     \
    X(UvOut, "VN_TOKEN_VS_OUT_PS_IN_UV_STREAM", kMedium)                                                               \
    X(VsSetupNormal, "VN_TOKEN_VS_SETUP_NORMAL", kSmall)                                                               \
    X(VsSetupTangent, "VN_TOKEN_VS_SETUP_TANGENT", kSmall)                                                             \
    X(VsWorldPos, "VN_TOKEN_VS_WORLDPOS_FRAG", kSmall)                                                                 \
    X(VsWorldNormalFrag, "VN_TOKEN_VS_WORLDNORMAL_FRAG", kSmall)                                                       \
    X(VsWorldTangentFrag, "VN_TOKEN_VS_WORLDTANGENT_FRAG", kSmall)                                                     \
    X(VsTangentSkinning, "VN_TOKEN_VS_TANGENT_SKINNING_FRAG", kSmall)                                                  \
    X(VsOutputWorldNormal, "VN_TOKEN_VS_OUTPUT_WORLDNORMAL", kSmall)                                                   \
    X(VsOutputWorldTangent, "VN_TOKEN_VS_OUTPUT_WORLDTANGENT", kSmall)                                                 \
    X(VsWorldNormal, "VN_TOKEN_VS_WORLDNORMAL", kSmall)                                                                \
    X(VsDeformer, "VN_TOKEN_VS_DEFMOER_FRAG", kMedium)                                                                 \
    X(VsSkinning, "VN_TOKEN_VS_SKINNING_FRAG", kMedium)                                                                \
    X(VsParticle, "VN_TOKEN_VS_PARTICLE_FRAG", kMedium)                                                                \
    X(VsStartLights, "VN_TOKEN_VS_STARTLIGHTS_FRAG", kMedium)                                                          \
    X(VsDirectional, "VN_TOKEN_VS_DIRECTIONAL_FRAG", kLarge)                                                           \
    X(VsPoint, "VN_TOKEN_VS_POINTLISGHT_FRAG", kLarge)                                                                 \
    X(VsSh, "VN_TOKEN_VS_SH_FRAG", kMedium)                                                                            \
    X(VsEndLights, "VN_TOKEN_VS_ENDLIGHTS_FRAG", kSmall)                                                               \
    X(VsUvTransforms, "VN_TOKEN_VS_UV_TRANSFORMS_FRAG", kLarge)                                                        \
    X(VsFog, "VN_TOKEN_VS_FOG", kSmall)                                                                                \
    X(PsFog, "VN_TOKEN_PS_FOG", kSmall)                                                                                \
    X(VsScatter, "VN_TOKEN_VS_ATMOS_SCATTER_DECL", kMedium)                                                            \
    X(ScatterOut, "VN_TOKEN_VS_OUT_PS_IN_ATMOS_SCATTER_STREAM", kSmall)                                                \
    X(PsScatter, "VN_TOKEN_PS_ATMOS_SCATTER_FRAG", kSmall)                                                             \
    X(ClipTransform, "VN_TOKEN_XFORM_POS_APPLY_VS_COLOUR", kMedium)                                                    \
    X(PositionTransform, "VN_TOKEN_XFORM_SHADOWMAP", kMedium)                                                          \
    X(VsLightSpace, "VN_TOKEN_VS_VERTEX_IN_LIGHTSPACE", kMedium)                                                       \
    X(LightSpaceOut, "VN_TOKEN_VS_OUT_PS_IN_VERTEX_IN_LIGHTSPACE", kSmall)                                             \
    X(PsShadow, "VN_TOKEN_PS_BLEND_SHADOWMAP", kLarge)                                                                 \
    X(ShadowBaseTexture, "VN_TOKEN_SHADOWMAP_READ_BASE_TEXTURE", kSmall)                                               \
    X(Samplers, "VN_TOKEN_PS_TEXTURE_SAMPLERS_FRAG", kMedium)                                                          \
    X(InitialDiffuse, "VN_TOKEN_PS_INITIAL_DIFFUSE", kSmall)                                                           \
    X(PsNormal, "VN_TOKEN_PS_NORMAL_FRAG", kSmall)                                                                     \
    X(PsVertToEye, "VN_TOKEN_PS_VERT_TO_EYE", kSmall)                                                                  \
    X(PsStartLights, "VN_TOKEN_PS_STARTLIGHTS_FRAG", kMedium)                                                          \
    X(PsSh, "VN_TOKEN_PS_SH_FRAG", kMedium)                                                                            \
    X(PsDirectional, "VN_TOKEN_PS_DIRECTIONAL_FRAG", kLarge)                                                           \
    X(PsPoint, "VN_TOKEN_PS_POINTLISGHT_FRAG", kLarge)                                                                 \
    X(PsSpot, "VN_TOKEN_PS_SPOTLIGHTS_FRAG", kLarge)                                                                   \
    X(NormalRead, "VN_TOKEN_PS_READNORMALMAP_FRAG", kMedium)                                                           \
    X(Parallax, "VN_TOKEN_PS_GENERATE_PARALLAX_OFFSET", kMedium)                                                       \
    X(OcclusionRead, "VN_TOKEN_PS_OCCLUSION_READ", kMedium)                                                            \
    X(Gloss, "VN_TOKEN_PS_BLEND_GLOSS_FRAG", kSmall)                                                                   \
    X(Blends, "VN_TOKEN_PS_BLENDEDTEXTURES_FRAG", kLarge)                                                              \
    X(Baked, "VN_TOKEN_PS_BLEND_CINDERLUXSHADOW", kLarge)                                                              \
    X(CubeEnv, "VN_TOKEN_PS_ADD_CUBE_ENV", kMedium)                                                                    \
    X(DofFunction, "VN_TOKEN_FN_VS_COMPUTE_DOF", kMedium)                                                              \
    X(DofOutput, "VN_TOKEN_VS_OUTPUT_DOF_DEPTH", kSmall)                                                               \
    X(Fresnel, "VN_TOKEN_VS_FRESNEL", kSmall)                                                                          \
    X(Unused1, "VN_TOKEN_VS_OUT_LIGHTS_FRAG", kSmall)                                                                  \
    X(Unused2, "VN_TOKEN_VS_OUT_HALF_ANGLE", kSmall)                                                                   \
    X(Unused3, "VN_TOKEN_VS_RADIALLIGHTS_FRAG", kSmall)                                                                \
    X(Unused4, "VN_TOKEN_PS_RADIALLIGHTS_FRAG", kSmall)                                                                \
    X(Unused5, "VN_TOKEN_VS_ADD_PRELIGHT", kSmall)                                                                     \
    X(Unused6, "VN_TOKEN_VS_PASSTHROUGH_PRELIGHT_FRAG", kSmall)                                                        \
    X(Unused7, "VN_TOKEN_PS_PRELIGHT_FRAG", kSmall)                                                                    \
    X(Unused8, "VN_TOKEN_PS_LIGHTING_FRAG", kSmall)                                                                    \
    X(Unused9, "VN_TOKEN_MOD_LIGHTMAP_NORMALMAP", kSmall)                                                              \
    X(Unused10, "VN_TOKEN_PS_ADD_PRELIGHT_MOD_NORMALMAP", kSmall)                                                      \
    X(Unused11, "VN_TOKEN_NEGATIVE_FRAG", kSmall)                                                                      \
    X(CarEyeVector, "VN_TOKEN_VS_EYEVECTOR", kSmall)                                                                   \
    X(CarFlakes, "VN_TOKEN_PS_MICROFLAKESRANDOM_FRAG", kSmall)                                                         \
    X(CarBlending, "VN_TOKEN_CAR_TEXTURE_BLENDING", kLarge)

// The token list is expanded three times, into these indices, the names and the sizes, so one
// index addresses all three. An entry is added in the list and nowhere else. The entries from
// CarEyeVector on must stay at the end, because kMainTokenCount cuts the table there.
enum Tok : uint32_t
{
#define VN_TOKEN_ENUM(Id, Name, Size) k##Id,
    VN_SHADER_TOKENS(VN_TOKEN_ENUM)
#undef VN_TOKEN_ENUM
        kTokenCount,
    kMainTokenCount = kCarEyeVector, // the main writer's table
};

const char* const kTokenNames[kTokenCount] = {
#define VN_TOKEN_NAME(Id, Name, Size) Name,
    VN_SHADER_TOKENS(VN_TOKEN_NAME)
#undef VN_TOKEN_NAME
};
// Capacity of each fragment, in the order of Tok; the Run constructor hands it out.
const size_t kTokenSizes[kTokenCount] = {
#define VN_TOKEN_SIZE(Id, Name, Size) VnShaderFragment::Size,
    VN_SHADER_TOKENS(VN_TOKEN_SIZE)
#undef VN_TOKEN_SIZE
};

// Adding a token before CarEyeVector changes this count, so the number here has to be changed with
// the list.
static_assert(kMainTokenCount == 67, "the main writer fills 67 tokens");

// Stands on both sides of a token name in a template. The light fragments use '|' for the same
// job, since they are expanded on their own before their text enters a template's fragment.
constexpr char kMarker = static_cast<char>(0xAC);

// Table limits: key fields wider than their tables are refused.
constexpr uint32_t kSkinningEntries = 5;
// Nine entries stand for the counts 0 to 8. Eight streams use exactly the two weight registers
// DeformerText can name with four components each.
constexpr uint32_t kDeformerEntries = 9;
constexpr uint32_t kParticleEntries = 7;
constexpr uint32_t kParticleFacing = 6; // corner offsets in the last coordinate set
constexpr uint32_t kLightingModels = 8;
constexpr uint32_t kShadowFilters = 3;
constexpr uint32_t kLightSlots = 8;
constexpr uint32_t kSpotSlots = 2;

// ---------------------------------------------------------------------------------------------------------------
// One generator run

enum class Mode
{
    // Also the mode of the "forced per-pixel" and "refraction" generators, which differ by edits
    // to the key or a second expansion. Land and water get their behaviour from their hook tables,
    // whereas car paint and the two projector modes are tested for by mode.
    Uber,
    Land,
    Water,
    CarPaint,
    Projector,
    ProjectionPaint,
};

// The state one generator run passes from writer to writer. The key is a copy, so generators and
// writers may clear bits in it without touching the caller's key. The accessors below decode it
// afresh at each call, so an edit takes effect at once for whatever is written afterwards.
struct Run
{
    VnShaderKey m_Key;
    VnShaderFeatures m_F;
    VnShaderGenSettings m_Settings;
    Mode m_eMode = Mode::Uber;
    std::vector<VnShaderFragment> m_Frags;
    // Once set it stays set. Writers go on after a failure, and the run's text is rejected at the
    // end.
    bool m_bFailed = false;
    // Set by writers whose text reads VertToEye. MainWriter looks at it once, late, so a writer
    // that sets it must run before that point.
    bool m_bNeedVertToEye = false;
    uint32_t m_uiCubeRead = 0;             // cube layers whose texel a fragment has read
    std::vector<uint32_t> m_Interpolators; // TEXCOORD outputs in use

    Run() : m_Frags(kTokenCount)
    {
        // Fragments are indexed by Tok, so each must get the size of its own token before anything
        // is appended.
        for (uint32_t i = 0; i < kTokenCount; ++i) m_Frags[i].SetCapacity(kTokenSizes[i]);
    }

    VnShaderFragment& operator[](Tok eTok) { return m_Frags[eTok]; }
    uint32_t W(uint32_t i) const { return m_Key.m_Words[i]; }
    bool Bit(uint32_t uiWord, uint32_t uiBit) const { return (m_Key.m_Words[uiWord] >> uiBit) & 1u; }
    bool Flag(uint32_t uiBit) const { return (m_F.m_uiFlags >> uiBit) & 1u; }

    uint32_t LayerCount() const { return m_F.LayerCount(); }
    // One byte for each layer, four to a word, beginning at word 1; the top bit is masked off.
    // Layer 5 is in word 2 at shift 8.
    uint32_t Kind(uint32_t i) const { return (W(1 + i / 4) >> (8 * (i % 4))) & 0x7F; }
    // Just the low five bits are tested, so kinds 0, 32, 64 and 96 are all skipped.
    bool Skipped(uint32_t i) const { return (Kind(i) & 0x1F) == 0; }
    // Two bits for each layer in the low half of word 6. The value 3 marks a cube map, which is
    // read by direction and needs no coordinate set.
    bool IsCube(uint32_t i) const { return ((W(6) >> (2 * i)) & 3) == 3; }
    uint32_t Set(uint32_t i) const { return (W(4) >> (4 * i)) & 0xF; }
    uint32_t UvMode(uint32_t i) const { return (W(3) >> (4 * i)) & 0xF; }
    // Two coordinate sets share one four-component interpolator: set 5 is register 2 and its "zw"
    // half, set 4 the "xy" half of the same register.
    uint32_t Register(uint32_t i) const { return Set(i) / 2; }
    const char* Comps(uint32_t i) const { return (Set(i) & 1) ? "zw" : "xy"; }
    // The vertex input of a coordinate set: its place among the distinct sets.
    uint32_t Input(uint32_t uiSet) const
    {
        // With the distinct sets {0, 3}, set 3 is vertex input 1. A set that is not in the list
        // gives input 0.
        for (size_t n = 0; n < m_F.m_TexCoordSets.size(); ++n)
            if (m_F.m_TexCoordSets[n] == uiSet) return static_cast<uint32_t>(n);
        return 0;
    }
    // Bits 4 to 7 of word 7 hold a count: 1 or more means the mesh has normals, and 2 or more is
    // what TIn tests for a tangent stream.
    bool HasNormals() const { return ((W(7) >> 4) & 0xF) >= 1; }
    bool Tangents() const { return Flag(11); }
    uint32_t T() const { return Tangents() ? 1 : 0; }
    // Vertex inputs: with normal maps on, a mesh's tangent stream is declared
    // as TEXCOORD0 whether or not this program reads it, so the coordinate
    // sets start one input later.
    uint32_t TIn() const { return (m_Settings.m_uiEnableNormalMaps && ((W(7) >> 4) & 0xF) >= 2) ? 1 : 0; }
    bool PerPixel() const { return Bit(0, 9); }
    // Bit 8 overrides bit 24. The "forced per-pixel" generator sets bit 8, so its programs get no
    // specular light.
    bool Specular() const { return Bit(0, 24) && !Bit(0, 8); }
    // Four bits can hold 0 to 15 while the model table has eight entries; CheckKey refuses the
    // rest before the table is indexed.
    uint32_t Model() const { return (W(6) >> 16) & 0xF; }
    uint32_t Skinning() const { return (W(0) >> 17) & 7; }
    uint32_t Deformers() const { return (W(7) >> 16) & 0xF; }
    uint32_t Particle() const { return (W(0) >> 13) & 0xF; }
    // Four counts of four bits each in the low half of word 5. The writers take type 0 as
    // directional, 1 as point and 3 as spot; type 2 is counted when deciding whether a vertex-lit
    // program needs its light setup.
    uint32_t Lights(uint32_t uiType) const { return (W(5) >> (4 * uiType)) & 0xF; }
    bool Shadows() const { return Bit(5, 18); }
    uint32_t ShadowFilter() const { return (W(5) >> 19) & 3; }
    bool HasGloss() const { return Flag(27); }

    void Fail(const char* pcFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        char Message[256];
        va_list args;
        va_start(args, pcFormat);
        std::vsnprintf(Message, sizeof(Message), pcFormat, args);
        va_end(args);
        // Later failures are often consequences of the first, so one message is logged for a run.
        // A message longer than 255 characters is cut.
        if (!m_bFailed) VnLog("Shader generator: %s\n", Message);
        m_bFailed = true;
    }
    void UseInterpolator(uint32_t uiIndex)
    {
        // Each vertex output claims its TEXCOORD here, so that two features landing on the same
        // one fail in the generator with a clear message. The search is linear, over ten or so
        // entries.
        for (uint32_t uiUsed : m_Interpolators)
            if (uiUsed == uiIndex) Fail("two outputs at TEXCOORD%u", uiIndex);
        // Ten interpolators are allowed from shader model 3 on and eight below: TEXCOORD8 passes
        // under model 3 and fails under model 2.
        const uint32_t uiLimit = m_Settings.m_uiShaderModel >= 3 ? 10 : 8;
        if (uiIndex >= uiLimit) Fail("output TEXCOORD%u is beyond the %u of the shader model", uiIndex, uiLimit);
        m_Interpolators.push_back(uiIndex);
    }
};

std::string Gain(uint32_t i)
{
    static const char kComps[] = "xyzw";
    // Layers 0 to 3 use the components of one register; later layers use the spare w of the light
    // colours, so layer 5 reads m_Ps_LightColour1.w. The light fragments read just .rgb of those
    // registers, which is what lets the two share them.
    if (i < 4) return std::string("m_Ps_AlphaGainStage0to3.") + kComps[i];
    return "m_Ps_LightColour" + std::to_string(i - 4) + ".w";
}

// Expands the per-light suffix tokens of a light fragment (vertical bars are start and end markers).
std::string LightText(const char* pcFragment, bool bPixel, uint32_t uiLight, uint32_t uiSpot, const char* pcGloss)
{
    // The tokens hold plain pointers, so these strings must outlive the expansion below.
    const std::string sLight = std::to_string(uiLight);
    const std::string sSpot = std::to_string(uiSpot);
    // Lets one fragment serve both stages: "m|_VsPs_|LightColour|_Lx_|" for light 2 becomes
    // m_Ps_LightColour2 in a pixel shader and m_LightColour2 in a vertex shader.
    VnShaderToken Tokens[4] = {{"_VsPs_", bPixel ? "_Ps_" : "_", 0},
                               {"_Lx_", sLight.c_str(), 0},
                               {"_SLx_", sSpot.c_str(), 0},
                               {"_GLOSS_", pcGloss, 0}};
    // The initialisers above leave the hash at 0; it is computed from the name before the table is
    // used.
    for (VnShaderToken& rToken : Tokens)
        rToken.m_iHash = VnShaderToken::Hash(rToken.m_pcName, std::strlen(rToken.m_pcName));
    std::string sOut;
    VnExpandShaderTokens(Tokens, 4, '|', '|', pcFragment, sOut, VnShaderFragment::kLarge);
    return sOut;
}

// ---------------------------------------------------------------------------------------------------------------
// Fragment tables

const char* const kSkinningTable[kSkinningEntries] = {
    "    // no skinning: the position as it is\n",
    R"(    int4 iBones = D3DCOLORtoUBYTE4(In.BoneIndices);
    f4CurrentVertexPos = float4(MulRowMajor(m_BoneStart[iBones.x], f4CurrentVertexPos).xyz, 1.0);
    f3Normal0 = mul((float3x3)m_BoneStart[iBones.x], f3Normal0);
)",
    R"(    int4 iBones = D3DCOLORtoUBYTE4(In.BoneIndices);
    float4 f4Skinned = MulRowMajor(m_BoneStart[iBones.x], f4CurrentVertexPos) * In.Boneweight.x;
    f4Skinned += MulRowMajor(m_BoneStart[iBones.y], f4CurrentVertexPos) * In.Boneweight.y;
    f4CurrentVertexPos = float4(f4Skinned.xyz, 1.0);
    f3Normal0 = mul((float3x3)m_BoneStart[iBones.x], f3Normal0);
)",
    R"(    int4 iBones = D3DCOLORtoUBYTE4(In.BoneIndices);
    float4 f4Skinned = MulRowMajor(m_BoneStart[iBones.x], f4CurrentVertexPos) * In.Boneweight.x;
    f4Skinned += MulRowMajor(m_BoneStart[iBones.y], f4CurrentVertexPos) * In.Boneweight.y;
    f4Skinned += MulRowMajor(m_BoneStart[iBones.z], f4CurrentVertexPos) * In.Boneweight.z;
    f4CurrentVertexPos = float4(f4Skinned.xyz, 1.0);
    f3Normal0 = mul((float3x3)m_BoneStart[iBones.x], f3Normal0);
)",
    R"(    int4 iBones = D3DCOLORtoUBYTE4(In.BoneIndices);
    float4 f4Skinned = MulRowMajor(m_BoneStart[iBones.x], f4CurrentVertexPos) * In.Boneweight.x;
    f4Skinned += MulRowMajor(m_BoneStart[iBones.y], f4CurrentVertexPos) * In.Boneweight.y;
    f4Skinned += MulRowMajor(m_BoneStart[iBones.z], f4CurrentVertexPos) * In.Boneweight.z;
    f4Skinned += MulRowMajor(m_BoneStart[iBones.w], f4CurrentVertexPos) * In.Boneweight.w;
    f4CurrentVertexPos = float4(f4Skinned.xyz, 1.0);
    f3Normal0 = mul((float3x3)m_BoneStart[iBones.x], f3Normal0);
)",
};

std::string DeformerText(uint32_t uiCount)
{
    static const char kComps[] = "xyzw";
    std::string s;
    // Weights are packed four to a register: stream 5 is scaled by component y of
    // m_DeformerWeightsPos1. The offsets are added to the running position, so they accumulate.
    // MainWriter and the projector path give this text its own token, apart from the skinning text
    // that also changes the position.
    for (uint32_t k = 0; k < uiCount; ++k) {
        char Line[160];
        std::snprintf(
            Line, sizeof(Line),
            "    f4CurrentVertexPos.xyz += In.LocalSpaceDeformerPosition%u.xyz * m_DeformerWeightsPos%u.%c;\n", k,
            k / 4, kComps[k % 4]);
        s += Line;
    }
    return s;
}

// Billboards: the corner's offset from the particle centre is laid along two world axes.
const char* const kParticleCommon =
    R"(    float4 f4ParticleCentreWorld = MulRowMajor(m_WorldMatrix, float4(In.LocalSpaceParticleCentrePosition.xyz, 1.0));
    float3 f3Corner = f4CurrentVertexPos.xyz - In.LocalSpaceParticleCentrePosition.xyz;
)";
// Camera-facing quads whose vertices all stand at the particle centre and
// carry the corner's offset in their last coordinate set (buffered particles).
const char* const kParticleFacingCommon =
    R"(    float4 f4ParticleCentreWorld = MulRowMajor(m_WorldMatrix, float4(f4CurrentVertexPos.xyz, 1.0));
    float3 f3Corner = float3(In.LocalSpaceParticleCentrePosition.xy, 0.0);
)";
// Indexed by the key's particle type. Entries 1 to 6 use f4ParticleCentreWorld and f3Corner, so
// kParticleCommon or kParticleFacingCommon must be appended first. Types 1 and 6 have the same
// text and differ in that opening: type 6 takes the corner from its last coordinate set, the
// others from the vertex position minus the centre.
const char* const kParticleTable[kParticleEntries] = {
    " // no particle",
    R"(    f4CurrentVertexWorld.xyz = f4ParticleCentreWorld.xyz + f3Corner.x * m_ViewRowX.xyz + f3Corner.y * m_ViewRowY.xyz;
)",
    R"(    f4CurrentVertexWorld.xyz = f4ParticleCentreWorld.xyz + f3Corner.x * m_ViewRowX.xyz + f3Corner.y * float3(0.0, 1.0, 0.0);
)",
    R"(    f4CurrentVertexWorld.xyz = f4ParticleCentreWorld.xyz + f3Corner.x * float3(1.0, 0.0, 0.0) + f3Corner.y * m_ViewRowY.xyz;
)",
    R"(    f4CurrentVertexWorld.xyz = f4ParticleCentreWorld.xyz + f3Corner.x * m_ViewRowX.xyz + f3Corner.y * m_ViewRowY.xyz;
    f4CurrentVertexWorld.xyz += m_EffectAttr.xyz * sin(m_Time.x * m_EffectAttr.w + dot(f4ParticleCentreWorld.xyz, float3(1.0, 1.0, 1.0)));
)",
    R"(    f4CurrentVertexWorld.xyz = f4ParticleCentreWorld.xyz + f3Corner.x * m_ViewRowX.xyz + f3Corner.y * float3(0.0, 1.0, 0.0);
    f4CurrentVertexWorld.y += m_EffectAttr.y * sin(m_Time.x * m_EffectAttr.w + f4ParticleCentreWorld.x + f4ParticleCentreWorld.z) * saturate(f3Corner.y);
)",
    R"(    f4CurrentVertexWorld.xyz = f4ParticleCentreWorld.xyz + f3Corner.x * m_ViewRowX.xyz + f3Corner.y * m_ViewRowY.xyz;
)",
};
// Computes the clip position from the moved world position. The later position fragments therefore
// leave ClipSpacePosition alone for particles; recomputing it from the local position would undo
// the billboard.
const char* const kParticleTail = R"(    f4CurrentVertexWorld.w = 1.0;
    Out.ClipSpacePosition = MulRowMajor(m_WorldToClip, f4CurrentVertexWorld);
)";

// Declares the variables the light fragments assign, so it is written once for a stage, ahead of
// them. Roughness is kept at 0.01 or more because several models divide by it. The small y in the
// cross product gives a usable axis for a normal of (0, 0, 1): the product is (-0.01, 0, 0), which
// normalises to (-1, 0, 0), where plain (0, 0, 1) would give zero.
const char* const kLightStart = R"(    float3 f3LightColour = float3(0.0, 0.0, 0.0);
    float3 f3LightVec = float3(0.0, 0.0, 1.0);
    float3 f3LightReflect = float3(0.0, 0.0, 1.0);
    float3 f3HalfVec = float3(0.0, 0.0, 1.0);
    float fLightDist = 1.0;
    float fAtten = 1.0;
    float fNDotL = 0.0;
    float fNDotH = 0.0;
    float fNDotV = 0.0;
    float fSpecTerm = 0.0;
    fSpecMul = m|_VsPs_|Constants.x;
    float2 f2Roughness = max(abs(m|_VsPs_|EffectAttr.yz), float2(0.01, 0.01));
    float fWardRough2 = f2Roughness.x * f2Roughness.x;
    float3 f3WardX = normalize(cross(f3CurrentNormalWorld, float3(0.0, 0.01, 1.0)));
    float3 f3WardY = cross(f3CurrentNormalWorld, f3WardX);
    float fCookF0 = 0.04;
)";

const char* const kDirectionalSetup = R"(    f3LightVec = normalize(m|_VsPs_|LightPosOrDirWithRangeInW|_Lx_|.xyz);
    fAtten = 1.0;
)";
// Attenuation is the reciprocal distance less the register's w, held to 0..1. With w = 0.1 a point
// at distance 5 gets 0.2 - 0.1 = 0.1, and from distance 10 on the light is gone. The distance has
// a floor of 0.0001, since the direction is divided by it.
const char* const kPositionalSetup =
    R"(    f3LightVec = m|_VsPs_|LightPosOrDirWithRangeInW|_Lx_|.xyz - f4CurrentVertexWorld.xyz;
    fLightDist = max(length(f3LightVec), 0.0001);
    fAtten = saturate(1.0 / fLightDist - m|_VsPs_|LightPosOrDirWithRangeInW|_Lx_|.w);
    f3LightVec = f3LightVec / fLightDist;
)";
// The spot falloff; inner and outer cosines are elements 2s and 2s + 1 of the control register.
const char* const kSpotFalloff =
    R"(    fAtten *= saturate((dot(f3LightVec, m_Ps_SpotLightDir|_SLx_|.xyz) - m_Ps_SpotLightControl.%c) / max(m_Ps_SpotLightControl.%c - m_Ps_SpotLightControl.%c, 0.0001));
)";

// Besides adding diffuse light, this leaves fNDotL for the specular fragment that follows. The
// Ward and Cook-Torrance terms read it, so diffuse must be written before specular for each light;
// the other diffuse variants set it as well.
const char* const kDiffuseStandard = R"(    fNDotL = saturate(dot(f3CurrentNormalWorld, f3LightVec));
    f3LightColour = m|_VsPs_|LightColour|_Lx_|.rgb * fAtten;
    f4CurrentVertexColAcc.rgb += f3LightColour * fNDotL;
)";
// Scales the plain diffuse term by a power of fNDotL * fNDotV. It reads VertToEye, which the
// template has to declare before the lights. The floor of 0.0001 keeps the base of pow above zero.
const char* const kDiffuseMinnaert = R"(    fNDotL = saturate(dot(f3CurrentNormalWorld, f3LightVec));
    f3LightColour = m|_VsPs_|LightColour|_Lx_|.rgb * fAtten;
    fNDotV = saturate(dot(f3CurrentNormalWorld, VertToEye));
    f4CurrentVertexColAcc.rgb += f3LightColour * fNDotL * pow(max(fNDotL * fNDotV, 0.0001), f2Roughness.x);
)";
// The smaller cosine belongs to the larger angle, so min gives the sine and max the tangent: a
// smaller cosine of 0.6 gives fSinAlpha 0.8. At the lowest roughness of 0.01, fA is close to 1 and
// fB close to 0, so the result approaches plain diffuse. The inner braces keep the helper names
// out of the next light's copy.
const char* const kDiffuseOrenNayar = R"(    fNDotL = saturate(dot(f3CurrentNormalWorld, f3LightVec));
    f3LightColour = m|_VsPs_|LightColour|_Lx_|.rgb * fAtten;
    fNDotV = saturate(dot(f3CurrentNormalWorld, VertToEye));
    {
        float fSigma2 = f2Roughness.x * f2Roughness.x;
        float fA = 1.0 - 0.5 * fSigma2 / (fSigma2 + 0.33);
        float fB = 0.45 * fSigma2 / (fSigma2 + 0.09);
        float3 f3VPlane = VertToEye - f3CurrentNormalWorld * fNDotV;
        float3 f3LPlane = f3LightVec - f3CurrentNormalWorld * fNDotL;
        float fCosPhi = saturate(dot(f3VPlane, f3LPlane) / max(length(f3VPlane) * length(f3LPlane), 0.0001));
        float fSinAlpha = sqrt(saturate(1.0 - min(fNDotL, fNDotV) * min(fNDotL, fNDotV)));
        float fTanBeta = sqrt(saturate(1.0 - max(fNDotL, fNDotV) * max(fNDotL, fNDotV))) / max(max(fNDotL, fNDotV), 0.0001);
        f4CurrentVertexColAcc.rgb += f3LightColour * fNDotL * (fA + fB * fCosPhi * fSinAlpha * fTanBeta);
    }
)";

const char* const kSpecularBlinn = R"(    f3HalfVec = normalize(VertToEye + f3LightVec);
    fSpecTerm = pow(saturate(dot(f3CurrentNormalWorld, f3HalfVec)), fspecpower);
)";
// Replaces the power function with a division: a cosine of 1 gives 1, and a cosine of 0.9 with
// power 10 gives 0.9 / (10 - 9 + 0.9), about 0.47. The floor covers a denominator near zero.
const char* const kSpecularSchlick = R"(    f3HalfVec = normalize(VertToEye + f3LightVec);
    fNDotH = saturate(dot(f3CurrentNormalWorld, f3HalfVec));
    fSpecTerm = fNDotH / max(fspecpower - fspecpower * fNDotH + fNDotH, 0.0001);
)";
// fNDotH is held above zero because the exponent divides by its square, and the root's argument
// has a floor for light or view at the horizon. Uses fWardRough2 from kLightStart and fNDotL from
// the diffuse fragment; 12.566371 is four times pi.
const char* const kSpecularWardIso = R"(    f3HalfVec = normalize(VertToEye + f3LightVec);
    fNDotV = saturate(dot(f3CurrentNormalWorld, VertToEye));
    fNDotH = max(saturate(dot(f3CurrentNormalWorld, f3HalfVec)), 0.0001);
    fSpecTerm = exp(-(1.0 - fNDotH * fNDotH) / (fNDotH * fNDotH * fWardRough2)) / (12.566371 * fWardRough2 * sqrt(max(fNDotL * fNDotV, 0.0001))) * fNDotL;
)";
// Measures the half vector along the two axes built in kLightStart, each with its own roughness,
// so the highlight can stretch in one direction. The closing factor fNDotL makes it vanish with
// the diffuse light.
const char* const kSpecularWardAniso = R"(    f3HalfVec = normalize(VertToEye + f3LightVec);
    fNDotV = saturate(dot(f3CurrentNormalWorld, VertToEye));
    fNDotH = max(saturate(dot(f3CurrentNormalWorld, f3HalfVec)), 0.0001);
    {
        float fHX = dot(f3HalfVec, f3WardX) / f2Roughness.x;
        float fHY = dot(f3HalfVec, f3WardY) / f2Roughness.y;
        fSpecTerm = exp(-2.0 * (fHX * fHX + fHY * fHY) / (1.0 + fNDotH)) / (12.566371 * f2Roughness.x * f2Roughness.y * sqrt(max(fNDotL * fNDotV, 0.0001))) * fNDotL;
    }
)";
// Distribution, shadowing and Fresnel terms multiplied together. The usual denominator also has
// fNDotL, which cancels against the cosine of the incoming light, so just 4 * fNDotV is left.
// fCookF0, set to 0.04 in kLightStart, is the reflectance looked for at head-on view; the term
// rises towards 1 at grazing angles.
const char* const kSpecularCookTorrance = R"(    f3HalfVec = normalize(VertToEye + f3LightVec);
    fNDotV = saturate(dot(f3CurrentNormalWorld, VertToEye));
    fNDotH = max(saturate(dot(f3CurrentNormalWorld, f3HalfVec)), 0.0001);
    {
        float fVDotH = max(saturate(dot(VertToEye, f3HalfVec)), 0.0001);
        float fM2 = fWardRough2;
        float fD = exp((fNDotH * fNDotH - 1.0) / (fM2 * fNDotH * fNDotH)) / (3.14159265 * fM2 * fNDotH * fNDotH * fNDotH * fNDotH);
        float fG = min(1.0, min(2.0 * fNDotH * fNDotV / fVDotH, 2.0 * fNDotH * fNDotL / fVDotH));
        float fF = fCookF0 + (1.0 - fCookF0) * pow(1.0 - fVDotH, 5.0);
        fSpecTerm = fD * fG * fF / max(4.0 * fNDotV, 0.0001);
    }
)";
// Works from the mirrored light direction instead of the half vector. The max keeps a negative
// cosine out of pow.
const char* const kSpecularPhong = R"(    f3LightReflect = reflect(-f3LightVec, f3CurrentNormalWorld);
    fSpecTerm = pow(max(dot(f3LightReflect, VertToEye), 0.0), fspecpower);
)";
// Follows each specular fragment and uses the fSpecTerm it left. It takes the raw light colour,
// not f3LightColour, because that one already has the attenuation in it and fSpecTerm gets it
// here. The sum in w is what the car paint gradient reads.
const char* const kSpecularTail = R"(    fSpecTerm *= fAtten * fSpecMul * Occlusion.b;
    f4SpecularAccumulator.rgb += m|_VsPs_|LightColour|_Lx_|.rgb * fSpecTerm |_GLOSS_|;
    f4SpecularAccumulator.w += fSpecTerm;
)";

// The pieces of one lighting model. Spot lights have their own diffuse entry, which is the
// standard one in each row of the table, while they share the model's specular entry.
struct ModelFragments
{
    const char* m_pcDiffuse;
    const char* m_pcSpotDiffuse;
    const char* m_pcSpecular;
};
// Indexed by Model(). Rows 1 and 7 have diffuse text that reads VertToEye even without specular;
// MainWriter's view vector test names those two numbers, so a new row of that sort must be added
// there too.
const ModelFragments kModels[kLightingModels] = {
    {kDiffuseStandard, kDiffuseStandard, kSpecularBlinn},
    {kDiffuseMinnaert, kDiffuseStandard, kSpecularBlinn},
    {kDiffuseStandard, kDiffuseStandard, kSpecularSchlick},
    {kDiffuseStandard, kDiffuseStandard, kSpecularWardIso},
    {kDiffuseStandard, kDiffuseStandard, kSpecularWardAniso},
    {kDiffuseStandard, kDiffuseStandard, kSpecularCookTorrance},
    {kDiffuseStandard, kDiffuseStandard, kSpecularPhong},
    {kDiffuseOrenNayar, kDiffuseStandard, kSpecularBlinn},
};

// Packed second-order harmonics (seven registers: r, g, b linear+constant, r, g, b quadratic, the xx-yy term).
const char* const kShEval = R"(    {
        float4 f4ShN = float4(f3CurrentNormalWorld, 1.0);
        float4 f4ShB = f4ShN.xyzz * f4ShN.yzzx;
        float fShC = f4ShN.x * f4ShN.x - f4ShN.y * f4ShN.y;
        float3 f3Sh = float3(dot(%s[0], f4ShN), dot(%s[1], f4ShN), dot(%s[2], f4ShN));
        f3Sh += float3(dot(%s[3], f4ShB), dot(%s[4], f4ShB), dot(%s[5], f4ShB));
        f3Sh += %s[6].rgb * fShC;
        f4CurrentVertexColAcc.rgb += max(f3Sh, 0.0);
    }
)";
// Evaluates the same polynomial as kShEval, but along the mirrored view direction, and adds to the
// specular sum. It names the pixel stage's register directly and so fits no vertex shader. Its own
// braces let it follow kShEval with the same variable names.
const char* const kShSpecular = R"(    {
        float3 f3ShR = reflect(-VertToEye, f3CurrentNormalWorld);
        float4 f4ShN = float4(f3ShR, 1.0);
        float4 f4ShB = f4ShN.xyzz * f4ShN.yzzx;
        float fShC = f4ShN.x * f4ShN.x - f4ShN.y * f4ShN.y;
        float3 f3Sh = float3(dot(m_PS_SHData[0], f4ShN), dot(m_PS_SHData[1], f4ShN), dot(m_PS_SHData[2], f4ShN));
        f3Sh += float3(dot(m_PS_SHData[3], f4ShB), dot(m_PS_SHData[4], f4ShB), dot(m_PS_SHData[5], f4ShB));
        f3Sh += m_PS_SHData[6].rgb * fShC;
        f4SpecularAccumulator.rgb += max(f3Sh, 0.0) * fSpecMul * Occlusion.b;
    }
)";

// ---------------------------------------------------------------------------------------------------------------
// Writers

void WriteStreamDecls(Run& r)
{
    // Vertex inputs are numbered tangent stream, coordinate sets, then particle centre. With a
    // tangent stream and two sets, UV0 is TEXCOORD1, UV1 is TEXCOORD2 and the particle centre
    // TEXCOORD3.
    const uint32_t uiSets = static_cast<uint32_t>(r.m_F.m_TexCoordSets.size());
    if (r.Particle() != 0)
        r[kVsInParticle].AppendF("    float4 LocalSpaceParticleCentrePosition    : TEXCOORD%u;\n", uiSets + r.TIn());
    for (uint32_t n = 0; n < uiSets; ++n)
        r[kVsInUv].AppendF("    float4 UV%u                : TEXCOORD%u;\n", n, n + r.TIn());
    // Deformer positions start at the semantic index held in the low four bits of word 7: with 1
    // there and two deformers they are POSITION1 and POSITION2.
    for (uint32_t k = 0; k < r.Deformers(); ++k)
        r[kVsInDeformer].AppendF("    float4 LocalSpaceDeformerPosition%u    : POSITION%u;\n", k, (r.W(7) & 0xF) + k);
    // Weights are declared for one-bone skinning too, although its text reads the indices alone.
    if (r.Skinning() != 0)
        r[kVsInSkin].Append("    float4 BoneIndices : BLENDINDICES;\n    float4 Boneweight : BLENDWEIGHT;\n");
}

// The layers whose coordinate set a vertex output carries: not cube layers.
template <class F>
void ForEachNewSet(Run& r, F fn)
{
    // Calls fn once for each distinct coordinate set, with the first non-cube layer that uses it.
    // That layer's coordinate mode and texture matrix therefore decide what the set carries for
    // later layers that share it.
    uint32_t uiSeen = 0;
    for (uint32_t i = 0; i < r.LayerCount(); ++i) {
        if (r.IsCube(i)) continue;
        const uint32_t uiSet = r.Set(i);
        if (uiSeen & (1u << uiSet)) continue;
        uiSeen |= 1u << uiSet;
        fn(i, uiSet);
    }
}

void WriteUvOutputDeclStandard(Run& r)
{
    uint32_t uiRegisters = 0;
    ForEachNewSet(r, [&r, &uiRegisters](uint32_t, uint32_t uiSet) {
        const uint32_t uiRegister = uiSet / 2;
        // Sets 0 and 1 both live in UV0, so the second one to arrive must not declare the register
        // again.
        if (uiRegisters & (1u << uiRegister)) return;
        uiRegisters |= 1u << uiRegister;
        // TEXCOORD0 and 1 are claimed by MainWriter, and 2 as well when there are tangents: UV
        // register 1 is TEXCOORD3 without tangents and TEXCOORD4 with them. The vertex and pixel
        // shaders share this declaration, so the numbers agree on both sides.
        const uint32_t uiIndex = uiRegister + (r.Tangents() ? 3 : 2);
        r.UseInterpolator(uiIndex);
        if (r.m_Settings.m_uiShaderModel == 0)
            r[kUvOut].Append("\n");
        else
            r[kUvOut].AppendF("    float4 UV%u                : TEXCOORD%u;\n", uiRegister, uiIndex);
    });
}

void WriteWaterUvOutputDecl(Run& r)
{
    WriteUvOutputDeclStandard(r);
    // Placed after the ordinary coordinates: with one set, bit 12 off and tangents on, 0 + 0 + 1 +
    // 3 gives TEXCOORD4, next to UV0 at TEXCOORD3. If the sum meets a claimed output,
    // UseInterpolator reports it.
    const uint32_t uiIndex = (r.m_F.SetCount() >> 1) + (r.Bit(0, 12) ? 1 : 0) + r.T() + 3;
    r.UseInterpolator(uiIndex);
    r[kUvOut].AppendF("    float4 WaterUV : TEXCOORD%u;\n", uiIndex);
}

void WriteUvTransformsStandard(Run& r, bool bProjectorOnly)
{
    VnShaderFragment& rOut = r[kVsUvTransforms];
    if (bProjectorOnly) {
        // The projector's own transform of the local position, for coordinate set 0.
        if (r.LayerCount() != 0)
            rOut.Append(
                "    Out.UV0 = float4(dot(f4CurrentVertexPos, m_Projector0), dot(f4CurrentVertexPos, "
                "m_Projector1), dot(f4CurrentVertexPos, m_Projector2), dot(f4CurrentVertexPos, m_Projector3));\n");
        return;
    }
    // Track which halves of each interpolator have been written, so that the loop at the end can
    // fill the remainder.
    uint32_t uiLow = 0;  // registers whose xy were written
    uint32_t uiHigh = 0; // registers whose zw were written
    ForEachNewSet(r, [&](uint32_t i, uint32_t uiSet) {
        const uint32_t n = uiSet / 2;
        const bool bHigh = (uiSet & 1) != 0;
        const char cU = bHigh ? 'z' : 'x';
        const char cV = bHigh ? 'w' : 'y';
        const uint32_t k = r.Input(uiSet);
        switch (r.UvMode(i)) {
        case 2:
            // Coordinates from the world normal: its product with a matrix row, moved by a half so
            // that zero lands in the middle of the texture.
            rOut.AppendF("    Out.UV%u.%c = dot(f3CurrentNormalWorld, m_TextureMtxU%u.xyz) + 0.5;\n", n, cU, i);
            rOut.AppendF("    Out.UV%u.%c = dot(f3CurrentNormalWorld, m_TextureMtxV%u.xyz) + 0.5;\n", n, cV, i);
            break;
        case 3:
            // The projector's four products fill the whole register. Both halves are marked and
            // the lambda returns early, so the shared marking at the end is not needed and no
            // zeros are written over z and w.
            rOut.AppendF("    Out.UV%u = float4(dot(f4CurrentVertexPos, m_Projector0), dot(f4CurrentVertexPos, "
                         "m_Projector1), dot(f4CurrentVertexPos, m_Projector2), dot(f4CurrentVertexPos, "
                         "m_Projector3));\n",
                         n);
            uiLow |= 1u << n;
            uiHigh |= 1u << n;
            return;
        case 4:
            // Bends the view ray at the surface, moves one unit along it in the world and projects
            // that point. Clip coordinates become texture coordinates with y turned over: (0.5,
            // 0.5) at w = 1 gives (0.75, 0.25).
            rOut.AppendF(
                "    {\n        float3 f3Refracted = refract(-VertToEye, f3CurrentNormalWorld, 1.0 / 1.51714);\n"
                "        float4 f4RefractedClip = MulRowMajor(m_WorldToClip, float4(f4CurrentVertexWorld.xyz + "
                "f3Refracted, 1.0));\n"
                "        Out.UV%u.%c%c = f4RefractedClip.xy / max(f4RefractedClip.w, 0.0001) * float2(0.5, "
                "-0.5) + float2(0.5, 0.5);\n    }\n",
                n, cU, cV);
            break;
        case 5:
            // The clip position goes out undivided; WriteLayerRead divides by depth for each
            // pixel, which stays correct across a triangle where a division at the corners would
            // not.
            rOut.AppendF("    Out.UV%u.%c%c = Out.ClipSpacePosition.xy;\n", n, cU, cV);
            break;
        case 6:
            rOut.AppendF("    Out.UV%u.%c%c = Out.ClipSpacePosition.xy;\n", n, cU, cV);
            // Without tangents the distortion comes from the texture matrix here. With tangents
            // there is a normal map to read, and WriteLayerRead offsets the lookup by its normal
            // instead.
            if (!r.Tangents()) {
                rOut.AppendF("    Out.UV%u.%c += dot(In.UV%u, m_TextureMtxU%u);\n", n, cU, k, i);
                rOut.AppendF("    Out.UV%u.%c -= 1.0 - dot(In.UV%u, m_TextureMtxV%u);\n", n, cV, k, i);
            }
            break;
        default:
            rOut.AppendF("    Out.UV%u.%c = dot(In.UV%u, m_TextureMtxU%u);\n", n, cU, k, i);
            rOut.AppendF("    Out.UV%u.%c = dot(In.UV%u, m_TextureMtxV%u);\n", n, cV, k, i);
            break;
        }
        (bHigh ? uiHigh : uiLow) |= 1u << n;
    });
    // A register that carries just its xy set would leave z and w unwritten, and a shader output
    // must be assigned in full. For sets 0 and 1 together both masks have bit 0, so nothing is
    // added.
    for (uint32_t n = 0; n < 8; ++n)
        if ((uiLow & (1u << n)) && !(uiHigh & (1u << n))) rOut.AppendF("Out.UV%u.z=0.0f;\nOut.UV%u.w=0.0f;\n", n, n);
}

void WriteWaterUvTransforms(Run& r)
{
    WriteUvTransformsStandard(r, false);
    for (uint32_t i = 0; i < r.LayerCount(); ++i) {
        // Layers of kinds 13 and 15 hold the normal map. Each one found assigns WaterUV again, so
        // the last wins, which is the layer NormalMapLayer picks for the reads.
        if (r.Kind(i) != 13 && r.Kind(i) != 15) continue;
        const uint32_t k = r.Input(r.Set(i));
        r[kVsUvTransforms].AppendF("    Out.WaterUV.xy = float2(dot(In.UV%u, m_TextureMtxU%u), dot(In.UV%u, "
                                   "m_TextureMtxV%u));\n",
                                   k, i, k, i);
        // The second pair of coordinates mixes the raw input with the transformed pair just
        // written to xy, so it must come after that line. The two pairs let one texture be sampled
        // as two different wave patterns.
        r[kVsUvTransforms].AppendF("    Out.WaterUV.zw = In.UV%u.xy * m_EffectAttr.zw + Out.WaterUV.xy * "
                                   "m_EffectAttr.xy;\n",
                                   k);
    }
}

// The texture read of a layer at its coordinates, into tex<i>.
void WriteLayerRead(Run& r, VnShaderFragment& rOut, uint32_t i)
{
    // The texture number is the layer, the interpolator is the layer's register; the two differ as
    // soon as layers share sets. The result is named after the layer, so later fragments can refer
    // to it by the same number.
    const uint32_t n = r.Register(i);
    const char* pcComps = r.Comps(i);
    if (r.m_eMode == Mode::Projector) {
        // Projected coordinates are divided by w; nothing behind the projector
        // (w not above 0), where the division would throw the slide backwards.
        rOut.AppendF(
            "    float4 tex%u = In.UV%u.w > 0.0 ? tex2Dproj(Texture%u, In.UV%u) : float4(0.0, 0.0, 0.0, 0.0);\n", i, n,
            i, n);
        return;
    }
    // Parallax is tested before the coordinate mode, so with it on the layer uses plain shifted
    // coordinates whatever its mode. The offset comes from the parallax fragment.
    if (r.Flag(8)) {
        rOut.AppendF("    float4 tex%u = tex2D(Texture%u, In.UV%u.%s + parallaxOffset.xy);\n", i, i, n, pcComps);
        return;
    }
    switch (r.UvMode(i)) {
    case 5:
    case 6:
        // The view depth travels in w of the normal's interpolator. Clip position (2, 1) at depth
        // 4 becomes (0.5, 0.25), then (0.75, 0.375) as texture coordinates.
        rOut.AppendF("    float fRecipDist%u = m_Ps_One / max(In.f3CurrentNormalWorld.w, 0.0001);\n", i);
        rOut.AppendF("    float2 f2ScreenUV%u = (In.UV%u.%s * fRecipDist%u) * float2(0.5, -0.5) + float2(0.5, 0.5);\n",
                     i, n, pcComps, i);
        // Shifts the lookup by the bump normal, less with distance and by no more than its full
        // amount close up. It reads Normal, so the template must place the normal map fragment
        // ahead of the layer blends.
        if (r.UvMode(i) == 6 && r.Tangents())
            rOut.AppendF("    f2ScreenUV%u += float2(Normal.x / m_Ps_Aspect, -Normal.y) * min(fRecipDist%u, "
                         "m_Ps_One);\n",
                         i, i);
        rOut.AppendF("    float4 tex%u = tex2D(Texture%u, f2ScreenUV%u);\n", i, i, i);
        break;
    case 7:
        // The coordinates act as a seed: the read lands at a pseudo-random place along the middle
        // row of the texture.
        rOut.AppendF("    float4 tex%u = tex2D(Texture%u, float2(UnitRandom(In.UV%u.%s), 0.5));\n", i, i, n, pcComps);
        break;
    default:
        rOut.AppendF("    float4 tex%u=tex2D( Texture%u,In.UV%u.%s );\n", i, i, n, pcComps);
        break;
    }
}

void WriteCubeRead(Run& r, VnShaderFragment& rOut, uint32_t i)
{
    r.m_bNeedVertToEye = true;
    // Records that tex and cubelerp of this layer now exist in the pixel text. WriteCubeEnv uses
    // those names for recorded layers alone.
    r.m_uiCubeRead |= 1u << i;
    rOut.Append("    EyeReflection = reflect(-VertToEye, f3CurrentNormalWorld);\n    EyeReflection.x = "
                "-EyeReflection.x;\n");
    // One signed constant bends the lookup: positive values pull it towards the view vector,
    // negative ones towards its opposite. The two max terms leave at most one lerp in effect, and
    // zero leaves the reflection as it was.
    if (r.Bit(5, 21))
        rOut.Append("    EyeReflection = lerp(EyeReflection, VertToEye, max(0.0, m_Ps_EffectAttr.y));\n"
                    "    EyeReflection = lerp(EyeReflection, -VertToEye, max(0.0, -m_Ps_EffectAttr.y));\n");
    rOut.AppendF("    float4 tex%u = texCUBE(Texture%u, EyeReflection);\n", i, i);
    rOut.AppendF("    float cubelerp%u = m_Ps_EffectAttr.x;\n", i);
    rOut.AppendF("    tex%u.a *= Occlusion.a;\n", i);
    // Keeps the texel's own alpha, after occlusion, before the next line overwrites it with a
    // blend weight. Car paint uses the kept value as brightness.
    rOut.AppendF("    float cubeAlpha%u = tex%u.a;\n", i, i);
    rOut.AppendF("    tex%u.a = (1.0 - m_Ps_EffectAttr.x) * Occlusion.a;\n", i);
    rOut.AppendF("    cubelerp%u *= %s;\n", i, Gain(i).c_str());
}

// The baked-lighting fragments of a layer (reads and lighting) into the baked-lighting token.
void WriteBaked(Run& r, uint32_t i, bool bLand)
{
    VnShaderFragment& rOut = r[kBaked];
    const uint32_t n = r.Register(i);
    const char* pcComps = r.Comps(i);
    if (bLand) {
        // The land form packs both parts into one texel: direction in xyz, light amount in alpha.
        // It is also given the layer's usual name. The small z added before normalising covers a
        // mid-grey texel, which decodes to a zero vector.
        rOut.AppendF("    float4 tex20 = tex2D(Texture%u, In.UV%u.%s);\n", i, n, pcComps);
        rOut.Append("    fCinderlux0_LightContribution = tex20.a * m_Ps_LightData0.z;\n");
        rOut.AppendF("    float4 tex%u = tex20;\n", i);
        rOut.AppendF("    float3 f3BakedDir%u = normalize(tex20.xyz * 2.0 - 1.0 + float3(0.0, 0.0, 0.0001));\n", i);
        rOut.AppendF("    f4CurrentVertexColAcc.rgb += m_Ps_LightColour0.rgb * saturate(dot(f3CurrentNormalWorld, "
                     "f3BakedDir%u)) * fCinderlux0_LightContribution;\n",
                     i);
        return;
    }
    // With this bit the texture holds colour alone, scaled by dividing by its alpha; the floor
    // avoids a division by zero.
    if (r.Bit(5, 22)) {
        rOut.AppendF("    float4 tex%u = tex2D(Texture%u, In.UV%u.%s);\n", i, i, n, pcComps);
        rOut.AppendF("    f4CurrentVertexColAcc.rgb += tex%u.rgb / max(tex%u.a, 0.0001);\n", i, i);
        return;
    }
    // One texture holds two pictures side by side, colour on the left and light direction on the
    // right. A coordinate of 0.4 reads colour at 0.2 and direction at 0.7.
    rOut.AppendF("    float4 tex%u = tex2D(Texture%u, float2(In.UV%u.%c * 0.5, In.UV%u.%c));\n", i, i, n, pcComps[0], n,
                 pcComps[1]);
    rOut.AppendF("    float4 texDir%u = tex2D(Texture%u, float2(In.UV%u.%c * 0.5 + 0.5, In.UV%u.%c));\n", i, i, n,
                 pcComps[0], n, pcComps[1]);
    // Without normal maps the direction is not applied, and the colour half is decoded as in the
    // single-picture case above.
    if (!r.m_Settings.m_uiEnableNormalMaps) {
        rOut.AppendF("    f4CurrentVertexColAcc.rgb += tex%u.rgb / max(tex%u.a, 0.0001);\n", i, i);
        return;
    }
    rOut.AppendF("    float3 f3BakedDir%u = normalize(texDir%u.xyz * 2.0 - 1.0 + float3(0.0, 0.0, 0.0001));\n", i, i);
    rOut.AppendF("    f4CurrentVertexColAcc.rgb += tex%u.rgb * saturate(dot(f3CurrentNormalWorld, f3BakedDir%u)) * "
                 "fCinderlux0_LightContribution;\n",
                 i, i);
    // The baked light also casts a highlight along its stored direction. That needs the view
    // vector, so the request must be made before MainWriter settles whether to write it.
    if (!r.Specular()) return;
    r.m_bNeedVertToEye = true;
    rOut.AppendF("    f4SpecularAccumulator.rgb += tex%u.rgb * pow(saturate(dot(f3CurrentNormalWorld, "
                 "normalize(VertToEye + f3BakedDir%u))), fspecpower) * fSpecMul * Occlusion.b%s;\n",
                 i, i, r.HasGloss() ? " * GlossMap.xyz" : "");
}

void WriteBlend(VnShaderFragment& rOut, uint32_t i, uint32_t uiKind)
{
    // Combines the layer's texel with the colour so far. The kinds that read tex.a expect
    // GainFirst to have scaled it already; kinds 1 and 10 apply the gain in their own line. Kinds
    // 10 and 11 add to the light and emission sums and leave Out alone.
    switch (uiKind) {
    case 1:
        rOut.AppendF("    Out.rgba = tex%u * float4(1.0, 1.0, 1.0, %s);\n", i, Gain(i).c_str());
        break;
    case 3:
        // Multiply faded by alpha: texel 0.5 at alpha 0.5 gives a factor of 0.25 + 0.5 = 0.75, and
        // alpha 0 gives 1, which changes nothing.
        rOut.AppendF("    Out.rgb = Out.rgb * (tex%u.rgb * tex%u.a + 1.0 - tex%u.a);\n", i, i, i);
        break;
    case 4:
        rOut.AppendF("    Out.rgb = Out.rgb + tex%u.rgb * tex%u.a;\n", i, i);
        break;
    case 5:
        rOut.AppendF("    Out.rgb = Out.rgb * (1.0 - tex%u.rgb * tex%u.a);\n", i, i);
        break;
    case 6:
        // Mid-grey is neutral: 2 * 0.5 * a + 1 - a is 1 for any alpha, so darker texels darken and
        // brighter ones lighten.
        rOut.AppendF("    Out.rgb = Out.rgb * (2.0 * tex%u.rgb * tex%u.a + 1.0 - tex%u.a);\n", i, i, i);
        break;
    case 7:
        rOut.AppendF("    Out.rgb = tex%u.rgb;\n    Out.a = 1.0;\n", i);
        break;
    case 8:
        rOut.AppendF("    Out.rgba *= tex%u;\n", i);
        break;
    case 10:
        rOut.AppendF("    LightMap.rgb += tex%u.rgb * %s;\n", i, Gain(i).c_str());
        break;
    case 11:
        rOut.AppendF("    EmissionMap.rgb += tex%u.rgb * tex%u.a;\n", i, i);
        break;
    default:
        rOut.AppendF("    Out.rgb = lerp(Out.rgb, tex%u.rgb, tex%u.a);\n", i, i);
        break;
    }
}

// Kinds whose blend reads the texel's alpha. Kinds 1 and 10 are left out because WriteBlend writes
// their gain itself, so listing them would apply it twice.
bool GainFirst(uint32_t uiKind) { return (uiKind >= 2 && uiKind <= 9) || uiKind == 11 || uiKind > 16; }

void WriteLayerBlendsStandard(Run& r, bool bBlendStages)
{
    VnShaderFragment& rOut = r[kBlends];
    bool bFirst = true;
    for (uint32_t i = 0; i < r.LayerCount(); ++i) {
        if (r.Skipped(i)) continue;
        const uint32_t uiKind = r.Kind(i);
        // The first layer written may become a multiply; a map layer (gloss, normal, occlusion) written first takes
        // that place without being one.
        const bool bFirstWritten = bFirst;
        bFirst = false;
        // In the projector's form each unskipped layer assigns Out.rgba, so the last one decides
        // the result.
        if (bBlendStages) {
            if (r.IsCube(i))
                WriteCubeRead(r, rOut, i);
            else
                WriteLayerRead(r, rOut, i);
            rOut.AppendF("    Out.rgba = tex%u * float4(1.0, 1.0, 1.0, %s);\n", i, Gain(i).c_str());
            continue;
        }
        if (uiKind == 12 || uiKind == 13 || uiKind == 15) {
            // Map layers put no colour on the surface. Their textures are read by the normal and
            // gloss writers, and just the gain is declared here.
            rOut.AppendF("    float fAlphaGain%u = %s;\n", i, Gain(i).c_str());
            continue;
        }
        if (uiKind == 16) continue;
        // The cube test comes first in effect: a layer of kind 14 that is a cube map is read as a
        // cube, not as baked light.
        if (uiKind == 14 && !r.IsCube(i)) {
            WriteBaked(r, i, false);
        } else if (r.IsCube(i)) {
            WriteCubeRead(r, rOut, i);
        } else {
            WriteLayerRead(r, rOut, i);
        }
        // The gain goes into the texel's alpha ahead of either the multiply or the blend, so both
        // see the scaled value.
        if (GainFirst(uiKind) && uiKind != 14) rOut.AppendF("    tex%u.a *= %s;\n", i, Gain(i).c_str());
        const bool bMultiply =
            bFirstWritten && r.Flag(14) && !(uiKind >= 10 && uiKind <= 13) && uiKind != 15 && uiKind != 16;
        // With flag 14 the first layer is multiplied onto the starting colour instead of replacing
        // or mixing with it. Kind 14 is otherwise left out of the blends, since WriteBaked has
        // already added it to the lighting sums.
        if (bMultiply)
            rOut.AppendF("    Out.rgba *= tex%u;\n", i);
        else if (uiKind != 14)
            WriteBlend(rOut, i, uiKind);
    }
}

void WriteLayerBlendsLand(Run& r)
{
    VnShaderFragment& rOut = r[kBlends];
    uint32_t uiCount = 0;
    for (uint32_t i = 0; i < r.LayerCount(); ++i) {
        const uint32_t uiKind = r.Kind(i);
        if (!r.Skipped(i) && !(uiKind >= 10 && uiKind <= 13) && uiKind != 15) ++uiCount;
    }
    // The position after which the mixed ground colour is complete, at most 4. With four ordinary
    // layers it is 3, with seven it is 4, and with none it is -1, which no position matches. The
    // cap fits the three weights in kWeights.
    const int32_t iLast = uiCount == 0 ? -1 : static_cast<int32_t>(uiCount - 1 < 4 ? uiCount - 1 : 4);
    // From six layers on, the one at position 5 supplies the output alpha instead of a colour.
    const bool bAlphaRule = uiCount >= 1 && uiCount - 1 > 4;
    static const char kWeights[] = "xyz";
    int32_t iPosition = 0;
    for (uint32_t i = 0; i < r.LayerCount(); ++i) {
        if (r.Skipped(i) || r.IsCube(i)) continue;
        const uint32_t uiKind = r.Kind(i);
        if (uiKind == 12 || uiKind == 13 || uiKind == 15) continue;
        if (uiKind == 14) {
            WriteBaked(r, i, true);
            continue;
        }
        WriteLayerRead(r, rOut, i);
        // Light and emission layers are added to their sums and take no position, so they do not
        // shift the roles of the layers around them.
        if (uiKind == 10 || uiKind == 11) {
            WriteBlend(rOut, i, uiKind);
            continue;
        }
        // Position decides the role, not the layer number: 0 holds the blend weights, 1 the base,
        // and 2, 3 and 4 are mixed in by the weights x, y and z. An unused or map layer in between
        // therefore does not disturb the order.
        const int32_t p = iPosition++;
        if (p == 0)
            rOut.AppendF("    float4 landBlendAmount = tex%u;\n", i);
        else if (p == 1)
            rOut.AppendF("    float4 landStart = tex%u;\n", i);
        else if (p <= iLast)
            rOut.AppendF("    landStart = lerp(landStart, tex%u, landBlendAmount.%c);\n", i, kWeights[p - 2]);
        // Closes the mix at the last position. With a single layer there is no base, so the weight
        // texture itself stands in for landStart and the lines below still compile. The mixed
        // alpha scales the specular strength.
        if (p == iLast) {
            if (p == 0) rOut.Append("    float4 landStart = landBlendAmount;\n");
            rOut.Append("    Out.rgb *= landStart.rgb;\n    fSpecMul *= landStart.a;\n");
        }
        if (bAlphaRule && p == iLast + 1) rOut.AppendF("    Out.a = tex%u.a;\n", i);
    }
}

// The last tangent-space normal map.
int32_t NormalMapLayer(Run& r)
{
    int32_t iLayer = -1;
    for (uint32_t i = 0; i < r.LayerCount(); ++i)
        if (r.Kind(i) == 13 || r.Kind(i) == 15) iLayer = static_cast<int32_t>(i);
    return iLayer;
}

void WriteNormalToWorld(VnShaderFragment& rOut)
{
    // Turns the tangent-space Normal into the world normal, in place. It needs Normal and
    // f3CurrentNormalWorld to be declared by earlier text. The w of the tangent carries the sign
    // of the bitangent, for mirrored coordinates. Interpolated vectors lose their length, hence
    // the normalising.
    rOut.Append("    {\n        float3 f3Tangent = normalize(In.f3CurrentTangentWorld.xyz);\n"
                "        float3 f3Bitangent = normalize(cross(f3Tangent, f3CurrentNormalWorld) * "
                "In.f3CurrentTangentWorld.w);\n"
                "        f3CurrentNormalWorld = normalize(Normal.x * f3Tangent + Normal.y * f3Bitangent + Normal.z * "
                "f3CurrentNormalWorld);\n    }\n");
}

void WriteNormalReadStandard(Run& r)
{
    VnShaderFragment& rOut = r[kNormalRead];
    const int32_t iLayer = NormalMapLayer(r);
    if (r.Tangents() && iLayer >= 0) {
        const uint32_t i = static_cast<uint32_t>(iLayer);
        rOut.AppendF("    float4 f4NormalTex = tex2D(Texture%u, In.UV%u.%s);\n", i, r.Register(i), r.Comps(i));
        if (r.Kind(i) == 13) {
            // Kind 13 keeps x in alpha and y in green. The z read here is a filler, replaced two
            // lines later from x and y after the gain has scaled them: x = 0.6 and y = 0 give z =
            // 0.8, so the vector keeps unit length.
            rOut.Append("    float3 Normal = f4NormalTex.agb * 2.0 - 1.0;\n");
            rOut.AppendF("    Normal.xy *= %s;\n", Gain(i).c_str());
            rOut.Append("    Normal.z = sqrt(saturate(1.0 - Normal.x * Normal.x - Normal.y * Normal.y));\n");
        } else {
            // Kind 15 stores all three components, so z is taken as read and the gain just tilts
            // the vector.
            rOut.Append("    float3 Normal = f4NormalTex.xyz * 2.0 - 1.0;\n");
            rOut.AppendF("    Normal.xy *= %s;\n", Gain(i).c_str());
        }
        WriteNormalToWorld(rOut);
    } else if (r.PerPixel()) {
        // A program lit by pixel without a normal map still gets a Normal, pointing straight out
        // of the surface.
        rOut.Append("float3 Normal = float3(0,0,1) ;");
    }
}

void WriteWaterNormalRead(Run& r)
{
    VnShaderFragment& rOut = r[kNormalRead];
    const int32_t iLayer = NormalMapLayer(r);
    if (!r.Tangents() || iLayer < 0) {
        rOut.Append("float3 Normal = float3(0,0,1) ;");
        return;
    }
    const uint32_t i = static_cast<uint32_t>(iLayer);
    const char* pcUnpack = r.Kind(i) == 13 ? "agb" : "xyz";
    // Two reads of the same map at the two water coordinates are added, so the waves cross. Both
    // must be unpacked alike, which is why the swizzle is chosen once.
    rOut.AppendF("    float3 Normal = tex2D(Texture%u, In.WaterUV.xy).%s * 2.0 - 1.0;\n", i, pcUnpack);
    rOut.AppendF("    Normal += tex2D(Texture%u, In.WaterUV.zw).%s * 2.0 - 1.0;\n", i, pcUnpack);
    // The sum of two vectors is halved to give their mean before z is rebuilt from it; the full
    // sum could exceed unit length. The normalise that follows settles the final length, with a
    // small z against a zero vector.
    if (r.Kind(i) == 13) rOut.Append("    Normal.z = sqrt(saturate(1.0 - dot(Normal.xy * 0.5, Normal.xy * 0.5)));\n");
    rOut.Append("    Normal = normalize(Normal + float3(0.0, 0.0, 0.0001));\n");
    WriteNormalToWorld(rOut);
}

void WritePositionTransformStandard(Run& r)
{
    // Particles already have clip and world positions from kParticleTail, so they just copy the
    // clip position to Out.Position.
    if (r.Particle() == 0)
        r[kPositionTransform].Append("    Out.ClipSpacePosition = mul(m_LocalToClipWVP, f4CurrentVertexPos);\n"
                                     "    Out.Position = Out.ClipSpacePosition;\n"
                                     "    f4CurrentVertexWorld = mul(m_WorldMatrix, f4CurrentVertexPos);\n");
    else
        r[kPositionTransform].Append("    Out.Position = Out.ClipSpacePosition;\n");
}

void WriteSamplers(Run& r)
{
    if (r.LayerCount() == 0) {
        r[kSamplers].Append("sampler2D Texture1 : register(s1);\n");
        return;
    }
    // Layer i is bound to sampler s<i>, so an eighth layer would take s7, the shadow map's
    // sampler; CheckKey refuses that pair.
    for (uint32_t i = 0; i < r.LayerCount(); ++i)
        r[kSamplers].AppendF("%s Texture%u : register(s%u);\n", r.IsCube(i) ? "samplerCUBE" : "sampler2D", i, i);
}

void WriteLights(Run& r)
{
    const uint32_t uiDir = r.Lights(0);
    const uint32_t uiPoint = r.Lights(1);
    const uint32_t uiSpot = r.Lights(3);
    const ModelFragments& rModel = kModels[r.Model()];
    const bool bSpecular = r.Specular();
    if (!r.PerPixel()) {
        // With no lights the setup is left out too, including its line that sets fSpecMul.
        if (uiDir + uiPoint + r.Lights(2) + uiSpot == 0) return;
        r[kVsStartLights].Append(LightText(kLightStart, false, 0, 0, " ").c_str());
        // Lights are numbered directional first, then point, and that number picks the constant
        // registers. The vertex path ends there: spot lights are written in the pixel path alone.
        for (uint32_t i = 0; i < uiDir + uiPoint; ++i) {
            std::string s = i < uiDir ? kDirectionalSetup : kPositionalSetup;
            s += rModel.m_pcDiffuse;
            // The tail consumes the fSpecTerm the model's fragment leaves, so the two are added as
            // a pair, after the diffuse text that sets fNDotL.
            if (bSpecular) s += rModel.m_pcSpecular, s += kSpecularTail;
            r[i < uiDir ? kVsDirectional : kVsPoint].Append(LightText(s.c_str(), false, i, 0, " ").c_str());
        }
        r[kVsEndLights].Append("\n");
        return;
    }
    r[kPsStartLights].Append(LightText(kLightStart, true, 0, 0, " ").c_str());
    // The gloss factor ends up in the middle of a product, so without gloss a blank takes its
    // place and the line still compiles.
    const char* pcGloss = r.HasGloss() && bSpecular ? "* GlossMap.xyz " : " ";
    for (uint32_t i = 0; i < uiDir + uiPoint + uiSpot; ++i) {
        const bool bIsSpot = i >= uiDir + uiPoint;
        std::string s = i < uiDir ? kDirectionalSetup : kPositionalSetup;
        // Spot lights have two numbers: one among all lights for colour and position, one among
        // spots for direction and cone. With 1 directional, 2 point and 1 spot light, the spot is
        // light 3 and spot 0.
        const uint32_t uiSpotIndex = bIsSpot ? i - uiDir - uiPoint : 0;
        if (bIsSpot) {
            static const char kComps[] = "xyzw";
            char Falloff[512];
            // The three placeholders are outer, inner, outer cosine: y, x, y for spot 0 and w, z,
            // w for spot 1. With inner 0.9 and outer 0.7, a cosine of 0.8 gives 0.1 / 0.2 = 0.5.
            // CheckKey's limit of two spots keeps the index inside "xyzw".
            std::snprintf(Falloff, sizeof(Falloff), kSpotFalloff, kComps[2 * uiSpotIndex + 1], kComps[2 * uiSpotIndex],
                          kComps[2 * uiSpotIndex + 1]);
            s += Falloff;
            s += rModel.m_pcSpotDiffuse;
        } else {
            s += rModel.m_pcDiffuse;
        }
        if (bSpecular) s += rModel.m_pcSpecular, s += kSpecularTail;
        const Tok eTok = i < uiDir ? kPsDirectional : (bIsSpot ? kPsSpot : kPsPoint);
        r[eTok].Append(LightText(s.c_str(), true, i, uiSpotIndex, pcGloss).c_str());
    }
}

// Checks the key against the fragment tables and the constant layout; false (logged) when it asks for more.
bool CheckKey(Run& r)
{
    // The key's bit fields can hold larger numbers than the tables have entries: skinning has
    // three bits, 0 to 7, for five entries. The writers index without checks of their own, so this
    // must succeed before they run.
    if (r.Skinning() >= kSkinningEntries) r.Fail("skinning index %u (0..4)", r.Skinning());
    if (r.Deformers() >= kDeformerEntries) r.Fail("%u deformer streams (0..8)", r.Deformers());
    if (r.Particle() >= kParticleEntries) r.Fail("particle type %u (0..6)", r.Particle());
    if (r.Model() >= kLightingModels) r.Fail("lighting model %u (0..7)", r.Model());
    if (r.Shadows() && r.ShadowFilter() >= kShadowFilters) r.Fail("shadow filter %u (0..2)", r.ShadowFilter());
    const uint32_t uiDir = r.Lights(0), uiPoint = r.Lights(1), uiSpot = r.Lights(3);
    if (r.PerPixel()) {
        // With pixel harmonics on (flag 26), four light slots are allowed instead of eight.
        const uint32_t uiSlots = r.Flag(26) ? 4 : kLightSlots;
        if (uiDir + uiPoint + uiSpot > uiSlots) r.Fail("%u pixel lights (%u slots)", uiDir + uiPoint + uiSpot, uiSlots);
        if (uiSpot > kSpotSlots) r.Fail("%u spot lights (%u slots)", uiSpot, kSpotSlots);
    } else if (uiDir + uiPoint > kLightSlots) {
        r.Fail("%u vertex lights (%u slots)", uiDir + uiPoint, kLightSlots);
    }
    // The shadow map takes sampler s7.
    if (r.Shadows() && r.LayerCount() >= 8) r.Fail("8 texture layers and a shadow map share sampler s7");
    return !r.m_bFailed;
}

void WriteShadow(Run& r, bool bLightSpace)
{
    if (!r.Shadows()) {
        // The pixel text multiplies by this amount whether or not there is a shadow map, so it is
        // set to full light.
        r[kPsShadow].Append("fShadowMap0_LightContribution = 1.0;");
        return;
    }
    if (bLightSpace) {
        // These three outputs are counted down from the top of the eight available under shader
        // model 2, and this limits the texture coordinates: with tangents, UV register 2 would be
        // TEXCOORD5 and the program is refused as a clash.
        r.UseInterpolator(7);
        r.UseInterpolator(6);
        r.UseInterpolator(5);
        r[kLightSpaceOut].Append("    float4 f4CurrentVertexWorldLight0 : TEXCOORD7;\n"
                                 "    float4 f4CurrentVertexWorldLight1 : TEXCOORD6;\n"
                                 "    float4 f4CurrentVertexWorldLight2 : TEXCOORD5;\n");
        r[kVsLightSpace].Append(
            "    Out.f4CurrentVertexWorldLight0 = MulRowMajor(m_LightToClipWVP0, f4CurrentVertexPos);\n"
            "    Out.f4CurrentVertexWorldLight1 = MulRowMajor(m_LightToClipWVP1, f4CurrentVertexPos);\n"
            "    Out.f4CurrentVertexWorldLight2 = MulRowMajor(m_LightToClipWVP2, f4CurrentVertexPos);\n");
    }
    VnShaderFragment& rOut = r[kPsShadow];
    // Counts how many of the three split depths the pixel lies beyond: 0, 1 or 2 selects a
    // cascade's position, and 3 means past the last one, which the closing line treats as lit. The
    // position is then divided by its w, with a floor against zero.
    rOut.Append("    {\n        float fViewDepth = In.f3CurrentNormalWorld.w;\n"
                "        float fCascade = dot(float3(fViewDepth > m_Ps_ShadowMapData0.x ? 1.0 : 0.0, fViewDepth > "
                "m_Ps_ShadowMapData0.y ? 1.0 : 0.0, fViewDepth > m_Ps_ShadowMapData0.z ? 1.0 : 0.0), float3(1.0, "
                "1.0, 1.0));\n"
                "        float4 f4ShadowPos = fCascade < 0.5 ? In.f4CurrentVertexWorldLight0 : (fCascade < 1.5 ? "
                "In.f4CurrentVertexWorldLight1 : In.f4CurrentVertexWorldLight2);\n"
                "        f4ShadowPos.xyz = f4ShadowPos.xyz / max(abs(f4ShadowPos.w), 0.0001);\n"
                "        float fShadow = 0.0;\n");
    // Each cascade has a quarter of the map: a filter's taps stay inside the
    // quarter the pixel's own point falls in (half a texel from its edges),
    // or the edge of the area a cascade covers reads its neighbour's depths.
    const unsigned uiMap = VN_SHADOW_MAP_SIZE;
    // Finds the quarter a point lies in: x = 0.7 gives floor(1.4) = 1, so the quarter runs from
    // 0.5 to 1. Filter 0 takes a single read at the point itself and needs no limits.
    if (r.ShadowFilter() != 0)
        rOut.AppendF("        float2 f2Quarter = clamp(floor(f4ShadowPos.xy * 2.0), 0.0, 1.0) * 0.5;\n"
                     "        float2 f2TapMin = f2Quarter + 0.5 / %u.0;\n"
                     "        float2 f2TapMax = f2Quarter + (0.5 - 0.5 / %u.0);\n",
                     uiMap, uiMap);
    switch (r.ShadowFilter()) {
    case 0:
        rOut.Append("        fShadow = tex2D(g_Sampler_ShadowMap0, f4ShadowPos.xy).r >= f4ShadowPos.z ? 1.0 : 0.0;\n");
        break;
    case 1:
        // Four reads, one texel apart, each worth a quarter of the light.
        rOut.AppendF("        for (int iY = 0; iY < 2; ++iY)\n            for (int iX = 0; iX < 2; ++iX)\n"
                     "                fShadow += tex2D(g_Sampler_ShadowMap0, clamp(f4ShadowPos.xy + float2(iX, iY) / "
                     "%u.0, f2TapMin, f2TapMax)).r >= f4ShadowPos.z ? 0.25 : 0.0;\n",
                     uiMap);
        break;
    default:
        // Nine reads around the point, each worth a ninth. The comparison is written with both
        // sides subtracted from 1 and turned round, which is the same test as in the other
        // filters: stored depth at or beyond the pixel's depth counts as lit.
        rOut.AppendF(
            "        for (int iY = -1; iY <= 1; ++iY)\n            for (int iX = -1; iX <= 1; ++iX)\n"
            "                fShadow += 1.0 - tex2D(g_Sampler_ShadowMap0, clamp(f4ShadowPos.xy + float2(iX, iY) / "
            "%u.0, f2TapMin, f2TapMax)).r <= 1.0 - f4ShadowPos.z ? 1.0 / 9.0 : 0.0;\n",
            uiMap);
        break;
    }
    // A fully shadowed pixel keeps 1 - strength of its light (the strength in w).
    rOut.Append(
        "        fShadowMap0_LightContribution = 1.0 - m_Ps_ShadowMapData0.w * (1.0 - saturate(fCascade < 2.5 ? "
        "fShadow : 1.0));\n    }\n");
}

void WriteOcclusionGlossParallax(Run& r)
{
    // Occlusion layers multiply together, so several may be present. The channels are used apart:
    // blue scales specular light, alpha the cube map.
    for (uint32_t i = 0; i < r.LayerCount(); ++i)
        if (r.Kind(i) == 16 && !r.IsCube(i))
            r[kOcclusionRead].AppendF("    Occlusion *= tex2D(Texture%u, In.UV%u.%s);\n", i, r.Register(i), r.Comps(i));
    if (r.PerPixel() && r.HasGloss())
        for (uint32_t i = 0; i < r.LayerCount(); ++i) {
            if (r.Kind(i) != 12 || r.IsCube(i)) continue;
            // The map's alpha raises the specular exponent by up to 255, on top of the value
            // already set. This must take effect before the lights read fspecpower, which is up to
            // the template's order. The first gloss layer found is the one used.
            r[kGloss].AppendF("    GlossMap = tex2D(Texture%u, In.UV%u.%s%s);\n    fspecpower += GlossMap.a * 255.0;\n",
                              i, r.Register(i), r.Comps(i), r.Flag(8) ? " + parallaxOffset.xy" : "");
            break;
        }
    if (r.Flag(8))
        for (uint32_t i = 0; i < r.LayerCount(); ++i) {
            if (r.Kind(i) != 13 && r.Kind(i) != 15) continue;
            // The ray starts at height 1 and drops 0.125 whenever the surface is lower, so eight
            // steps reach 0. Derivatives are taken before the loop, because the shifted
            // coordinates have no usable ones inside it. The view's z has a floor of 0.1 to limit
            // the shift at grazing angles. Height is in red for kind 13 and in alpha for kind 15,
            // the channels their normals do not need.
            r.m_bNeedVertToEye = true;
            // Steep parallax: march the view ray through the height field in eight steps.
            r[kParallax].AppendF(
                R"(    {
        float3 f3Tangent = normalize(In.f3CurrentTangentWorld.xyz);
        float3 f3Bitangent = normalize(cross(f3Tangent, normalize(In.f3CurrentNormalWorld.xyz)) * In.f3CurrentTangentWorld.w);
        float3 f3ViewTS = float3(dot(VertToEye, f3Tangent), dot(VertToEye, f3Bitangent), dot(VertToEye, normalize(In.f3CurrentNormalWorld.xyz)));
        float2 f2Step = f3ViewTS.xy / max(f3ViewTS.z, 0.1) * m_Ps_ParralaxScaleBias.x / 8.0;
        float2 f2UV = In.UV%u.%s;
        float2 f2Dx = ddx(f2UV);
        float2 f2Dy = ddy(f2UV);
        float fRayHeight = 1.0;
        float2 f2Offset = float2(0.0, 0.0);
        [unroll] for (int iStep = 0; iStep < 8; ++iStep)
        {
            float fHeight = tex2Dgrad(Texture%u, f2UV + f2Offset, f2Dx, f2Dy).%c * m_Ps_ParralaxScaleBias.y + m_Ps_ParralaxScaleBias.z;
            if (fHeight < fRayHeight)
            {
                fRayHeight -= 0.125;
                f2Offset -= f2Step;
            }
        }
        parallaxOffset = float3(f2Offset, 0.0);
    }
)",
                r.Register(i), r.Comps(i), i, r.Kind(i) == 13 ? 'r' : 'a');
            break;
        }
}

void WriteCubeEnv(Run& r)
{
    if (!r.Flag(9) && !r.Flag(10)) return;
    for (uint32_t b = 0; b < r.LayerCount(); ++b) {
        // The text below uses tex and cubelerp of the layer, which exist if WriteCubeRead has
        // written it. The land blends skip cube layers, so nothing may be added for them there.
        if (!r.IsCube(b) || r.Skipped(b) || !(r.m_uiCubeRead & (1u << b))) continue;
        if (r.Flag(13)) r[kCubeEnv].AppendF("    cubelerp%u *= Occlusion.a;\n", b);
        // Kind 4 adds the reflection; other kinds fade the surface colour towards it by the same
        // amount.
        if (r.Kind(b) == 4)
            r[kCubeEnv].AppendF("    Out.rgb += tex%u.rgb * cubelerp%u;\n", b, b);
        else
            r[kCubeEnv].AppendF("    Out.rgb = lerp(Out.rgb, tex%u.rgb, cubelerp%u);\n", b, b);
        r[kCubeEnv].AppendF("    Out.rgb += f4SpecularAccumulator.rgb * cubelerp%u;\n", b);
        // One environment map is applied, the first that qualifies.
        break;
    }
}

void WriteCarBlending(Run& r)
{
    VnShaderFragment& rOut = r[kCarBlending];
    // Reflections are collected here while the paint layers are written, and appended last, so
    // they lie over the paint whatever the layer order.
    std::string sCube;
    int32_t iFirst = -1;
    uint32_t uiNumber = 0;
    for (uint32_t i = 0; i < r.LayerCount(); ++i) {
        if (r.Skipped(i)) continue;
        const uint32_t uiKind = r.Kind(i);
        if (r.IsCube(i)) {
            VnShaderFragment Cube(VnShaderFragment::kLarge);
            WriteCubeRead(r, Cube, i);
            // Modulate by the brightness of the cube pixel.
            Cube.AppendF("    tex%u.rgb = tex%u.rgb * 0.5 * (cubeAlpha%u + 1.0);\n", i, i, i);
            // The cube texel has been scaled by 0.5 * (alpha + 1): alpha 1 leaves it unchanged,
            // alpha 0 halves it.
            sCube += Cube.Text();
            continue;
        }
        if (uiKind == 12 || uiKind == 13 || uiKind == 15) continue;
        const uint32_t n = r.Register(i);
        const char* pcComps = r.Comps(i);
        // Roles go by order among the colour layers: the first is a gradient, the next two are
        // decals, further ones are ignored. The counter has already moved on inside the cases.
        switch (uiNumber++) {
        case 0:
            iFirst = static_cast<int32_t>(i);
            // The gradient is looked up by viewing angle, pushed along by highlights and flakes,
            // with the layer's second coordinate choosing the row. The paint therefore changes
            // colour as the view turns.
            rOut.AppendF("    float fGradient%u = saturate(fCarNDotV + f4SpecularAccumulator.w * m_Ps_EffectAttr.z + "
                         "fMicroFlakesRand);\n",
                         i);
            rOut.AppendF("    float4 tex%u = tex2D(Texture%u, float2(fGradient%u, In.UV%u.%c));\n", i, i, i, n,
                         pcComps[1]);
            rOut.AppendF("    Out.rgb *= tex%u.rgb;\n", i);
            break;
        case 1:
        case 2:
            rOut.AppendF("    float4 tex%u=tex2D( Texture%u,In.UV%u.%s );\n", i, i, n, pcComps);
            rOut.AppendF("    tex%u.a *= %s;\n", i, Gain(i).c_str());
            rOut.AppendF("    Out.rgb = lerp(Out.rgb, tex%u.rgb, tex%u.a);\n", i, i);
            // uiNumber is 2 in case 1 and 3 in case 2, so full cover by the first decal cuts the
            // highlight to 0.2, while the second leaves it as it is.
            rOut.AppendF("    f4SpecularAccumulator.rgb *= lerp(1.0, %s, tex%u.a);\n", uiNumber == 2 ? "0.2" : "1.0",
                         i);
            break;
        default:
            break;
        }
    }
    if (iFirst >= 0) {
        const uint32_t i = static_cast<uint32_t>(iFirst);
        // The first texture is read again, at its ordinary coordinates, for an alpha that darkens
        // the paint and the decals above it but not the reflections.
        rOut.AppendF("    Out.rgb *= tex2D(Texture%u, In.UV%u.%s).a;\n", i, r.Register(i), r.Comps(i));
    }
    rOut.Append(sCube.c_str());
}

void WriteProjectionPaint(Run& r)
{
    // Paint starts from its first layer, so the rule that turns that layer into a multiply is
    // switched off before the blends are written.
    r.m_F.m_uiFlags &= ~(1u << 14);
    WriteLayerBlendsStandard(r, false);
    WriteSamplers(r);
    for (uint32_t i = 0; i < r.LayerCount(); ++i)
        if (r.Register(i) > 3) r.Fail("projection paint reads coordinate set %u (0..7)", r.Set(i));
    if (r.Tangents()) {
        const int32_t iLayer = NormalMapLayer(r);
        // For normal maps the colour blends just written do not apply, so they are thrown away.
        // The layers are then read afresh, since the standard blends do not read the map layers
        // into tex.
        r[kBlends].Reset();
        for (uint32_t i = 0; i < r.LayerCount(); ++i)
            if (!r.Skipped(i) && !r.IsCube(i)) WriteLayerRead(r, r[kBlends], i);
        // Unpacks both normals from 0..1 to -1..1, adds and normalises them, and packs the result
        // again. The small z keeps two opposite normals from giving a zero vector.
        r[kBlends].AppendF("    Out.rgb = normalize((Out.rgb * 2.0 - 1.0) + (tex%d.xyz * 2.0 - 1.0) + float3(0.0, 0.0, "
                           "0.0001)) * 0.5 + 0.5;\n",
                           iLayer);
    }
    if (r.Bit(0, 25))
        for (uint32_t i = 0; i < r.LayerCount(); ++i) {
            if (r.Skipped(i) || r.IsCube(i) || r.Kind(i) == 12 || r.Kind(i) == 13 || r.Kind(i) == 15 || r.Kind(i) == 16)
                continue;
            // Two greyscale channels per texture: the coordinate set's high half takes the second.
            r[kBlends].AppendF("    float2 f2Grey%u = In.UV%u.%c < 0.5 ? tex%u.rg : tex%u.ba;\n", i, r.Register(i),
                               r.Comps(i)[0], i, i);
            // The first channel of the chosen pair scales the colour, the second the alpha.
            r[kBlends].AppendF("    Out.rgb *= f2Grey%u.xxx;\n    Out.a *= f2Grey%u.y;\n", i, i);
        }
}

// ---------------------------------------------------------------------------------------------------------------
// The main writer

struct Hooks
{
    // The steps in which standard, land and water programs differ. MainWriter calls each at a
    // fixed point, so a replacement may rely on the same earlier work as the standard one, such as
    // a checked key and claimed outputs.
    void (*m_pLayerBlends)(Run&);
    void (*m_pNormalRead)(Run&);
    void (*m_pUvOutputDecl)(Run&);
    void (*m_pUvTransforms)(Run&);
    void (*m_pPositionTransform)(Run&);
};

// These adapters fix the flag argument, so that the shared writers fit the table's signature.
void StdBlends(Run& r) { WriteLayerBlendsStandard(r, false); }
void StdUvTransforms(Run& r) { WriteUvTransformsStandard(r, false); }
void NoPositionTransform(Run&) {}

const Hooks kStandardHooks = {StdBlends, WriteNormalReadStandard, WriteUvOutputDeclStandard, StdUvTransforms,
                              WritePositionTransformStandard};
// Differs from the standard table in its layer blends alone.
const Hooks kLandHooks = {WriteLayerBlendsLand, WriteNormalReadStandard, WriteUvOutputDeclStandard, StdUvTransforms,
                          WritePositionTransformStandard};
// The water coordinates need three matching parts: the output declaration, its vertex text and the
// normal read that uses it. Replacing one of them alone would leave WaterUV undeclared or
// unwritten.
const Hooks kWaterHooks = {StdBlends, WriteWaterNormalRead, WriteWaterUvOutputDecl, WriteWaterUvTransforms,
                           NoPositionTransform};

void MainWriter(Run& r, const Hooks& rHooks, const char* pcTemplate)
{
    const bool bCar = r.m_eMode == Mode::CarPaint;
    // A template without tangent or light-space interpolators gets no normal map, parallax or shadow sampling.
    if (!std::strstr(pcTemplate, "VN_TOKEN_VS_OUTPUT_WORLDTANGENT")) r.m_F.m_uiFlags &= ~((1u << 11) | (1u << 8));
    // Cleared before CheckKey, so a program whose template cannot sample shadows may still use
    // eight layers.
    if (!std::strstr(pcTemplate, "VN_TOKEN_VS_OUT_PS_IN_VERTEX_IN_LIGHTSPACE")) r.m_Key.m_Words[5] &= ~(1u << 18);
    if (bCar) {
        // Car paint has no tangent inputs: no normal map, no parallax.
        r.m_F.m_uiFlags &= ~((1u << 11) | (1u << 8));
        if (r.Flag(10)) r.m_F.m_uiFlags = (r.m_F.m_uiFlags & ~(1u << 10)) | (1u << 9);
    }
    // Nothing has been written yet at this point. The function returns no result, so Expand sees
    // the failure through m_bFailed.
    if (!CheckKey(r)) return;

    WriteStreamDecls(r);
    // Claims the outputs with fixed places first: TEXCOORD1 is the normal, TEXCOORD2 the tangent.
    // The coordinate writers count from the next free one.
    r.UseInterpolator(0);
    r.UseInterpolator(1);
    if (r.Tangents()) r.UseInterpolator(2);
    rHooks.m_pUvOutputDecl(r);
    WriteLights(r);
    // Vertex harmonics.
    if (r.Flag(19)) {
        char Text[2048];
        // The text names its seven registers through placeholders, so one formula serves the
        // vertex stage here and the pixel stage below.
        std::snprintf(Text, sizeof(Text), kShEval, "cSHData", "cSHData", "cSHData", "cSHData", "cSHData", "cSHData",
                      "cSHData");
        r[kVsSh].Append(Text);
    }
    // Adds the mesh's second colour to the light already gathered. The matching input is declared
    // further down under the same bit.
    if (r.Bit(0, 10)) r[kVsEndLights].Append("    f4CurrentVertexColAcc = f4CurrentVertexColAcc+In.Colour1;\n");
    rHooks.m_pUvTransforms(r);
    // Particles set their clip position in kParticleTail, so just the colours are written for
    // them. Specular light from the vertex stage is folded into Colour1 in both cases.
    if (r.Particle() == 0)
        r[kClipTransform].Append("    Out.ClipSpacePosition = MulRowMajor(m_LocalToClipWVP, f4CurrentVertexPos);\n"
                                 "    Out.Colour0 = In.Colour0;\n"
                                 "    Out.Colour1 = float4(f4CurrentVertexColAcc.rgb + f4SpecularAccumulator.rgb, "
                                 "0.0);\n");
    else
        r[kClipTransform].Append("    Out.Colour0 = In.Colour0;\n"
                                 "    Out.Colour1 = f4CurrentVertexColAcc + float4(f4SpecularAccumulator.rgb, 0.0);\n");
    WriteSamplers(r);
    if (bCar)
        WriteCarBlending(r);
    else
        rHooks.m_pLayerBlends(r);
    if (!bCar) rHooks.m_pNormalRead(r);
    WriteOcclusionGlossParallax(r);
    WriteCubeEnv(r);
    if (r.m_F.m_uiFlags2 & (1u << 4)) {
        // Follows the coordinate registers: two sets and no tangents give 1 + 0 + 3 = TEXCOORD4.
        // UseInterpolator refuses the program if another output already holds the number.
        const uint32_t uiIndex = (r.m_F.SetCount() >> 1) + r.T() + 3;
        r.UseInterpolator(uiIndex);
        r[kScatterOut].AppendF("    float4 Colour2 : TEXCOORD%u;\n", uiIndex);
        // Light scattered into the view ray grows with distance as 1 - exp(-beta * distance),
        // weighted by how closely the ray points at the sun. The sum of the two coefficients has a
        // floor because it is divided by. The pixel shader just adds the result to its colour.
        r[kVsScatter].Append(R"(    {
        float3 f3View = f4CurrentVertexWorld.xyz - m_WorldEyePosition.xyz;
        float fDistance = max(length(f3View), 0.0001);
        f3View = f3View / fDistance;
        float fCosTheta = dot(f3View, cSunDirection.xyz);
        float3 f3BetaSum = max(cBetaRayleigh.xyz + cBetaMie.xyz, float3(0.000001, 0.000001, 0.000001));
        float3 f3Extinction = exp(-f3BetaSum * fDistance);
        float fPhaseRayleigh = cPreCalcs.x * (1.0 + fCosTheta * fCosTheta);
        float fPhaseMie = cMieParams.x / pow(max(cMieParams.y - cMieParams.z * fCosTheta, 0.0001), 1.5);
        float3 f3Inscatter = (cBetaRayleigh.xyz * fPhaseRayleigh + cBetaMie.xyz * fPhaseMie) / f3BetaSum;
        Out.Colour2 = float4(f3Inscatter * cSunDirection.w * (1.0 - f3Extinction), 1.0);
    }
)");
        r[kPsScatter].Append("    Out.rgb += In.Colour2.rgb;\n");
    }
    if (r.Bit(0, 10)) r[kVsInPrelight].Append("float4 Colour1\t\t\t\t\t\t: COLOR1;");
    if (r.Flag(24)) {
        // Blur is 0 at the focus distance y and rises to 1 at x in front of it and z behind it.
        // With 5, 10 and 30, both depth 7.5 and depth 20 give 0.5.
        r[kDofFunction].Append(R"(float ComputerDepthBlur(float fDepth)
{
    float fBlur;
    if (fDepth < m_DOFConstants.y)
        fBlur = (fDepth - m_DOFConstants.y) / max(m_DOFConstants.y - m_DOFConstants.x, 0.0001);
    else
        fBlur = (fDepth - m_DOFConstants.y) / max(m_DOFConstants.z - m_DOFConstants.y, 0.0001);
    return saturate(abs(fBlur));
}
)");
        r[kDofOutput].Append("    // depth of field: the blur comes from the view depth in the normal's w\n");
    }
    const uint32_t uiFresnel = (r.W(6) >> 20) & 3;
    // Value 1 fades alpha out towards the silhouette, value 2 fades it in there; 0 and 3 add
    // nothing.
    if (uiFresnel == 1 || uiFresnel == 2)
        r[kFresnel].AppendF(
            "    Out.Colour0.a *= %ssaturate(dot(f3CurrentNormalWorld, normalize(m_WorldEyePosition.xyz - "
            "f4CurrentVertexWorld.xyz)));\n",
            uiFresnel == 2 ? "1-" : "");
    if (r.Flag(25)) {
        // Fog travels in the alpha of Colour1, which the clip fragment also assigns, so the
        // template must place this later. With a start of 100 and a scale of 0.01, depth 150 gives
        // 0.5, times the strength in w.
        r[kVsFog].Append("    Out.Colour1.a = clamp((Out.ClipSpacePosition.w - m_FogConstants.x) * "
                         "m_FogConstants.z, 0.0, 1.0) * m_FogConstants.w;\n");
        r[kPsFog].Append("    Out.rgb = lerp(Out.rgb, m_Ps_FogColour.rgb, In.Colour1.a);\n");
    }
    // Pixel harmonics.
    if (r.Flag(26)) {
        char Text[2048];
        std::snprintf(Text, sizeof(Text), kShEval, "m_PS_SHData", "m_PS_SHData", "m_PS_SHData", "m_PS_SHData",
                      "m_PS_SHData", "m_PS_SHData", "m_PS_SHData");
        r[kPsSh].Append(Text);
        // The reflected harmonics need the view vector, and this request comes ahead of the test
        // that writes it.
        if (r.Specular()) {
            r.m_bNeedVertToEye = true;
            r[kPsSh].Append(kShSpecular);
        }
    }
    // Normal and tangent.
    if (r.HasNormals()) {
        r[kVsInNormal].Append(" float4 Normal0\t\t\t\t: NORMAL0;");
        r[kVsSetupNormal].Append("    float3 f3Normal0 = In.Normal0.xyz;\n");
        r[kVsWorldNormal].Append(" Out.f3CurrentNormalWorld.xyz\t=f3CurrentNormalWorld;");
        r[kPsNormal].Append(r.m_Settings.m_uiEnableNormalMaps
                                ? "    float3 f3CurrentNormalWorld = normalize(In.f3CurrentNormalWorld.xyz);\n"
                                : "    float3 f3CurrentNormalWorld = In.f3CurrentNormalWorld.xyz;\n");
    } else {
        // A mesh without normals gets a fixed one, because the skinning text reads and writes
        // f3Normal0 in any case.
        r[kVsSetupNormal].Append("    float3 f3Normal0 = float3(0.0, 0.0, 1.0);\n");
        r[kPsNormal].Append("    float3 f3CurrentNormalWorld = normalize(float3(0.0, 0.0, 0.5) + "
                            "In.f4CurrentVertexWorld.xyz);\n");
    }
    // Declared with four components and for meshes without normals too: w carries the view depth
    // that the shadow and screen-space reads use.
    r[kVsOutputWorldNormal].Append(" float4 f3CurrentNormalWorld\t: TEXCOORD1;");
    const char* pcMul = bCar ? "mul" : "MulRowMajor";
    r[kVsWorldNormalFrag].AppendF(
        r.HasNormals() ? "    float3 f3CurrentNormalWorld = normalize(%s((float3x3)m_WorldMatrix, "
                         "f3Normal0));\n"
                       : "    float3 f3CurrentNormalWorld = normalize(%s(transpose(m_WorldMatrix)[2].xyz, "
                         "(float3x3)m_WorldMatrix) + float3(0.0, 0.0, 0.0));\n",
        r.HasNormals() ? pcMul : "mul");
    if (r.Tangents() && !bCar) {
        // Input TEXCOORD0 is the tangent's place; TIn moves the coordinate sets up by one to make
        // room for it.
        r[kVsInTangent].Append(" float4 Tangent\t: TEXCOORD0;");
        r[kVsSetupTangent].Append(" float4 f4Tangent0 = In.Tangent;");
        r[kVsWorldTangentFrag].Append(
            "    float4 f4TangentWorld = float4(normalize(MulRowMajor((float3x3)m_WorldMatrix, f4Tangent0.xyz)), "
            "f4Tangent0.w);\n    Out.f3CurrentTangentWorld = f4TangentWorld;\n");
        r[kVsOutputWorldTangent].Append(" float4 f3CurrentTangentWorld\t: TEXCOORD2;");
        // iBones is declared by the skinning fragment, so this line can be written just when there
        // is one. The tangent follows the first bone alone, as the normal does.
        if (r.Skinning() != 0)
            r[kVsTangentSkinning].Append(
                "    f4Tangent0.xyz = mul((float3x3)m_BoneStart[iBones.x], f4Tangent0.xyz);\n");
    }
    if (!bCar)
        r[kInitialDiffuse].Append(r.Bit(0, 26) ? " float4 Diffuse=float4(1.0f,1.0f,1.0f,1.0f);"
                                               : " float4 Diffuse=m_Ps_LightAmbient;");
    r[kVsWorldPos].AppendF(" float4  f4CurrentVertexWorld= %s( m_WorldMatrix,f4CurrentVertexPos   ); ", pcMul);
    // Deformers, skinning and particles.
    r[kVsDeformer].Append(DeformerText(r.Deformers()).c_str());
    // CheckKey has limited the index to 0..4. Entry 0 is a comment line, so the token always has a
    // text.
    r[kVsSkinning].Append(kSkinningTable[r.Skinning()]);
    if (r.Particle() == 0) {
        r[kVsParticle].Append(kParticleTable[0]);
    } else {
        // The opening declares the centre and corner that the type's text uses, and the tail
        // projects the result, so the three pieces must stay in this order.
        r[kVsParticle].Append(r.Particle() == kParticleFacing ? kParticleFacingCommon : kParticleCommon);
        r[kVsParticle].Append(kParticleTable[r.Particle()]);
        r[kVsParticle].Append(kParticleTail);
    }
    // View vector.
    const uint32_t uiModel = r.Model();
    // Asked for by specular light, by lighting models 1 and 7 for their diffuse term, by key bit
    // 23, by car paint, or by a writer that ran before. A writer that needs the vector must not be
    // moved below this line.
    const bool bVertToEye =
        (r.PerPixel() && (!r.Bit(0, 8) || uiModel == 1 || uiModel == 7)) || r.Bit(0, 23) || r.m_bNeedVertToEye || bCar;
    if (bVertToEye)
        r[kPsVertToEye].Append(" float3 VertToEye=normalize(m_Ps_WorldEyePos.xyz-f4CurrentVertexWorld.xyz);");
    if (!bCar) rHooks.m_pPositionTransform(r);
    WriteShadow(r, true);
    if (!bCar && !r.m_F.m_TexCoordSets.empty()) r[kShadowBaseTexture].Append("rgba=tex2D( Texture0, In.UV0.xy);");
    if (bCar) {
        r[kCarEyeVector].Append("    // the view vector is rebuilt per pixel from the world position\n");
        const bool bUv = !r.m_F.m_TexCoordSets.empty();
        // Both format strings take one %s, so the call works either way; without flakes it
        // receives an empty piece. Flakes vary around zero by half of m_Ps_EffectAttr.y in each
        // direction, seeded by the texture coordinates or, lacking those, by the world position.
        r[kCarFlakes].AppendF(r.Bit(0, 25) ? "float fMicroFlakesRand = ( UnitRandom(%s) - 0.5) * m_Ps_EffectAttr.y ;"
                                           : "float fMicroFlakesRand = 0.0;%s",
                              r.Bit(0, 25) ? (bUv ? "In.UV0.xy" : "In.f4CurrentVertexWorld.xy") : "");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Generators

bool Expand(Run& r, const char* pcTemplate, uint32_t uiTokenCount, std::string& rsOut, size_t uiLimit)
{
    // Looks through the whole fragment list before anything is expanded: a line dropped for lack
    // of room could leave text that compiles but draws wrongly.
    for (const VnShaderFragment& rFrag : r.m_Frags)
        if (rFrag.Overflowed()) {
            VnLog("Shader generator: a code fragment is longer than its buffer\n");
            return false;
        }
    if (r.m_bFailed) return false;
    std::vector<VnShaderToken> Tokens(uiTokenCount);
    for (uint32_t i = 0; i < uiTokenCount; ++i) {
        Tokens[i].m_pcName = kTokenNames[i];
        // The table points into the run's fragments, which must not change until the expansion is
        // done. A fragment nobody wrote to has an empty text, so its token simply disappears from
        // the template.
        Tokens[i].m_pcText = r.m_Frags[i].Text();
        Tokens[i].m_iHash = VnShaderToken::Hash(kTokenNames[i], std::strlen(kTokenNames[i]));
    }
    if (!VnExpandShaderTokens(Tokens.data(), uiTokenCount, kMarker, kMarker, pcTemplate, rsOut, uiLimit)) {
        VnLog("Shader generator: the generated text passes %zu characters\n", uiLimit);
        return false;
    }
    return true;
}

} // namespace

// Runs the named generator over a template and fills rsOut and the usage word. The generator name
// settles three things: edits to the key, the mode and the hooks. The projector and projection
// paint programs are assembled here on their own; the rest go through MainWriter. False means the
// text must not be used, though rsOut may hold some of it when a later expansion fails.
bool VnShaderRunGenerator(const char* pcGenerator, const char* pcTemplate, const VnShaderKey& rKey,
                          const VnShaderGenSettings& rSettings, std::string& rsOut, uint32_t& ruiUsage,
                          size_t uiExpansionLimit)
{
    rsOut.clear();
    ruiUsage = 0;
    const std::string sGenerator = pcGenerator ? pcGenerator : "";
    if (sGenerator == "copy") {
        // The template is the finished shader and has no tokens to replace; it still has to stay
        // within the limit the expanded texts obey.
        if (std::strlen(pcTemplate) >= uiExpansionLimit) return false;
        rsOut = pcTemplate;
        ruiUsage = VnShaderConstantUsage(rsOut.c_str());
        return true;
    }

    Run r;
    r.m_Key = rKey;
    r.m_Settings = rSettings;
    uint32_t uiMode = 0;
    const Hooks* pHooks = &kStandardHooks;
    if (sGenerator == "land") {
        // Key edits for a generator are made before the features are derived from the key, so that
        // flags and key agree.
        r.m_Key.m_Words[0] &= ~(1u << 7);
        r.m_eMode = Mode::Land;
        pHooks = &kLandHooks;
    } else if (sGenerator == "forced per-pixel") {
        // Bit 9 moves lighting into the pixel shader; bit 8 switches its specular part off, as
        // Specular() shows.
        r.m_Key.m_Words[0] |= (1u << 8) | (1u << 9);
    } else if (sGenerator == "water") {
        r.m_Key.m_Words[0] &= ~(1u << 7);
        // Leaves the first layer its coordinate set and puts the others on set 0, which frees
        // interpolators for the water coordinates. The next line switches shadows off.
        r.m_Key.m_Words[4] &= 0xF;
        r.m_Key.m_Words[5] &= ~(1u << 18);
        uiMode = 1;
        r.m_eMode = Mode::Water;
        pHooks = &kWaterHooks;
    } else if (sGenerator == "car paint") {
        r.m_eMode = Mode::CarPaint;
    } else if (sGenerator == "projector") {
        r.m_eMode = Mode::Projector;
    } else if (sGenerator == "projection paint") {
        r.m_eMode = Mode::ProjectionPaint;
    } else if (sGenerator != "uber" && sGenerator != "refraction") {
        VnLog("Shader generator: no generator '%s'\n", sGenerator.c_str());
        return false;
    }
    // Parallax reads c32, which only shader model 3's pixel profile has.
    r.m_F = VnShaderFeatures(r.m_Key, r.m_Settings, uiMode);
    // Has to follow the construction of the features, which would otherwise set the flag again.
    // The layer reads and the gloss read then drop their offset as well, since they test the same
    // flag.
    if (r.m_Settings.m_uiShaderModel < 3) r.m_F.m_uiFlags &= ~(1u << 8);

    uint32_t uiTokens = kMainTokenCount;
    if (r.m_eMode == Mode::Projector) {
        if (!CheckKey(r)) return false;
        WriteStreamDecls(r);
        // Texture coordinates come from projecting the position, so the mesh's own sets are not
        // declared. The particle input, written by the same call, stays.
        r[kVsInUv].Reset();
        r.UseInterpolator(0);
        r.UseInterpolator(1);
        if (r.LayerCount() != 0) {
            r.UseInterpolator(2);
            r[kUvOut].Append("    float4 UV0                : TEXCOORD2;\n");
        }
        r[kVsDeformer].Append(DeformerText(r.Deformers()).c_str());
        r[kVsSkinning].Append(kSkinningTable[r.Skinning()]);
        r[kVsParticle].Append(kParticleTable[0]);
        if (r.Particle() != 0) {
            // Removes the placeholder line for "no particle" before the three particle pieces are
            // put in its place.
            r[kVsParticle].Reset();
            r[kVsParticle].Append(r.Particle() == kParticleFacing ? kParticleFacingCommon : kParticleCommon);
            r[kVsParticle].Append(kParticleTable[r.Particle()]);
            r[kVsParticle].Append(kParticleTail);
        }
        WriteUvTransformsStandard(r, true);
        // Every layer samples at the projected coordinates.
        r.m_Key.m_Words[4] = 0;
        // With words 3 and 4 at zero, Set, Register and UvMode give 0 for each layer, so the reads
        // name In.UV0, the one coordinate output this program has.
        r.m_Key.m_Words[3] = 0;
        WriteSamplers(r);
        WriteLayerBlendsStandard(r, true);
        if (r.Flag(25)) {
            r[kVsFog].Append("    Out.Colour1.a = clamp((Out.ClipSpacePosition.w - m_FogConstants.x) * "
                             "m_FogConstants.z, 0.0, 1.0) * m_FogConstants.w;\n");
            r[kPsFog].Append("    Out.rgb = lerp(Out.rgb, m_Ps_FogColour.rgb, In.Colour1.a);\n");
        }
        if (r.Particle() == 0)
            r[kClipTransform].Append(
                "    Out.ClipSpacePosition = MulRowMajor(m_LocalToClipWVP, f4CurrentVertexPos);\n");
        // Lights are not written for a projected slide, so Colour1 starts at zero; its alpha is
        // replaced by the fog line when there is fog.
        r[kClipTransform].Append("    Out.Colour0 = In.Colour0;\n    Out.Colour1 = float4(0.0, 0.0, 0.0, 0.0);\n");
        const uint32_t uiFresnel = (r.W(6) >> 20) & 3;
        if (uiFresnel == 1 || uiFresnel == 2)
            r[kFresnel].AppendF("    Out.Colour0.a *= %ssaturate(dot(f3CurrentNormalWorld, VertToEye));\n",
                                uiFresnel == 2 ? "1-" : "");
        // The first result is kept in its own string because the second expansion reads it while
        // writing rsOut.
        std::string sFirst;
        if (!Expand(r, pcTemplate, uiTokens, sFirst, uiExpansionLimit)) return false;
        // The second expansion drops the BRDF hooks the template keeps for other writers.
        VnShaderToken Drop[2] = {{"VN_TOKEN_VS_BRDF_START", nullptr, 0}, {"VN_TOKEN_VS_BRDF_MULTIPLY", nullptr, 0}};
        for (VnShaderToken& rToken : Drop)
            rToken.m_iHash = VnShaderToken::Hash(rToken.m_pcName, std::strlen(rToken.m_pcName));
        if (!VnExpandShaderTokens(Drop, 2, kMarker, kMarker, sFirst.c_str(), rsOut, uiExpansionLimit)) return false;
        ruiUsage = VnShaderConstantUsage(rsOut.c_str());
        return true;
    }
    if (r.m_eMode == Mode::ProjectionPaint) {
        if (!CheckKey(r)) return false;
        WriteProjectionPaint(r);
        // This path does not use Expand, so it has to test for failures itself, and below for
        // overflow of the two fragments it takes.
        if (r.m_bFailed) return false;
        // The mesh's first coordinate set: one input later when a tangent stream takes TEXCOORD0.
        const std::string sUv = "TEXCOORD" + std::to_string(r.TIn());
        // Three tokens are enough for this template: the samplers, the blends and the number of
        // the mesh's coordinate input, which is a semantic name rather than a fragment.
        VnShaderToken Tokens[3] = {{kTokenNames[kSamplers], r[kSamplers].Text(), 0},
                                   {kTokenNames[kBlends], r[kBlends].Text(), 0},
                                   {"VN_TOKEN_PP_UV_INPUT", sUv.c_str(), 0}};
        for (VnShaderToken& rToken : Tokens)
            rToken.m_iHash = VnShaderToken::Hash(rToken.m_pcName, std::strlen(rToken.m_pcName));
        if (r[kSamplers].Overflowed() || r[kBlends].Overflowed()) return false;
        if (!VnExpandShaderTokens(Tokens, 3, kMarker, kMarker, pcTemplate, rsOut, uiExpansionLimit)) return false;
        ruiUsage = VnShaderConstantUsage(rsOut.c_str());
        return true;
    }

    MainWriter(r, *pHooks, pcTemplate);
    // The car paint template also uses the tokens at the end of the list; for other programs the
    // table stops before them.
    if (r.m_eMode == Mode::CarPaint) uiTokens = kTokenCount;
    // MainWriter reports nothing itself; a refused key or an overfull fragment is noticed here.
    if (!Expand(r, pcTemplate, uiTokens, rsOut, uiExpansionLimit)) return false;
    if (sGenerator == "refraction") {
        // With four layers the last texture is 3. The template names it by token because its
        // number depends on the key.
        const std::string sLast = std::to_string(static_cast<int32_t>(r.LayerCount()) - 1);
        const std::string sUv = std::to_string(r.m_F.SetCount() + 2);
        VnShaderToken Tokens[2] = {{"VN_LAST_TEXTURE", sLast.c_str(), 0}, {"VN_LAST_UV_PLUS_1", sUv.c_str(), 0}};
        for (VnShaderToken& rToken : Tokens)
            rToken.m_iHash = VnShaderToken::Hash(rToken.m_pcName, std::strlen(rToken.m_pcName));
        const std::string sFirst = rsOut;
        // A second pass with '|' as marker, over the text the first pass produced. That text is
        // copied first, since source and result must not be the same string.
        if (!VnExpandShaderTokens(Tokens, 2, '|', '|', sFirst.c_str(), rsOut, uiExpansionLimit)) return false;
    }
    // Worked out from the final text, after the last replacement, so it covers constants named by
    // fragments as well as those of the template.
    ruiUsage = VnShaderConstantUsage(rsOut.c_str());
    return true;
}
