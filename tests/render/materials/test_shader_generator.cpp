// The shader generator: token substitution, key decoding, program tables and what the fragments write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/materials/VnShaderFragments.h"
#include "render/materials/VnShaderGenerator.h"
#include "render/materials/VnShaderTemplates.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/host/VnTestLogCapture.h"

using VnShaderTestKeys::Key;
using VnShaderTestKeys::Word0;

namespace
{

std::vector<VnShaderToken> Table(std::initializer_list<std::pair<const char*, const char*>> Entries)
{
    std::vector<VnShaderToken> Tokens;
    for (const auto& rEntry : Entries)
        Tokens.push_back({rEntry.first, rEntry.second, VnShaderToken::Hash(rEntry.first, std::strlen(rEntry.first))});
    return Tokens;
}

std::string Build(const VnShaderKey& rKey, uint32_t uiModel = 3)
{
    VnShaderGenSettings Settings;
    Settings.m_uiShaderModel = uiModel;
    uint32_t uiUsage = 0;
    const char* pcText = VnBuildShaderText(rKey, Settings, uiUsage);
    return pcText ? std::string(pcText) : std::string();
}

// The generated part of a text, without the header.
std::string Body(const std::string& sText) { return sText.substr(std::strlen(VnShaderTemplates::HeaderText())); }

size_t Count(const std::string& sText, const std::string& sPart)
{
    size_t uiCount = 0;
    for (size_t uiAt = sText.find(sPart); uiAt != std::string::npos; uiAt = sText.find(sPart, uiAt + 1)) ++uiCount;
    return uiCount;
}

const uint32_t kUber = Word0(1, false);
const uint32_t kPerPixel = 1u << 9;
const uint32_t kSpecular = 1u << 24;

// An uber key whose eight layers, all it can hold, are alike: kind 2, set 0, mode 0, sampler 1.
VnShaderKey EightLayers(uint32_t uiWord5)
{
    const VnShaderTestKeys::Layer L = {2, 0, 0, 1};
    return Key(kUber, {L, L, L, L, L, L, L, L}, uiWord5);
}

} // namespace

TEST(ShaderTokens, HashTakesCharactersAsSigned)
{
    EXPECT_EQ(VnShaderToken::Hash("AB", 2), 192);   // 'A', then 'B' ^ (65 * 2)
    EXPECT_EQ(VnShaderToken::Hash("\xAC", 1), -84); // 0xAC as a signed character
    EXPECT_EQ(VnShaderToken::Hash("", 0), 0);
    EXPECT_EQ(VnShaderToken::Hash("ABC", 3), (192 * 2) ^ 67); // 451
}

TEST(ShaderTokens, ExpansionRules)
{
    const std::vector<VnShaderToken> Tokens = Table({{"X", "1"}, {"X", "2"}, {"N", nullptr}, {"LONG", "L"}});
    struct Case
    {
        const char* m_pcSource;
        const char* m_pcExpected;
    } Cases[] = {
        {"ab@X@cd", "ab1cd"},  // first entry of a name wins
        {"ab@Q@cd", "abcd"},   // unknown tokens vanish
        {"ab@N@cd", "abcd"},   // a null text is nothing
        {"ab@X(1)", "ab1(1)"}, // a stop character ends the name and stays
        {"ab@X;@X", "ab1;1"},  // ... and so does the end of the text
        {"@X@", "@X"},         // a marker in the first two characters is text; the next one is an empty name
        {"a/@X@", "a/@X"},     // a marker right after '/' is text
        {"a/ @X@", "a/ @X"},   // ... or two characters after it
        {"ab@x@cd", "abcd"},   // names are case-sensitive
        {"ab @LONG@ @LONG", "ab L L"},
    };
    for (const Case& rCase : Cases) {
        std::string sOut;
        EXPECT_TRUE(VnExpandShaderTokens(Tokens.data(), static_cast<uint32_t>(Tokens.size()), '@', '@',
                                         rCase.m_pcSource, sOut));
        EXPECT_EQ(sOut, rCase.m_pcExpected) << rCase.m_pcSource;
    }
}

TEST(ShaderTokens, NamesOf512CharactersAreText)
{
    const std::string s511(511, 'Z');
    const std::string s512(512, 'Z');
    const std::vector<VnShaderToken> Tokens = Table({{s511.c_str(), "T"}});
    std::string sOut;
    ASSERT_TRUE(VnExpandShaderTokens(Tokens.data(), 1, '@', '@', ("ab@" + s511 + "@c").c_str(), sOut));
    EXPECT_EQ(sOut, "abTc");
    ASSERT_TRUE(VnExpandShaderTokens(Tokens.data(), 1, '@', '@', ("ab@" + s512 + "@ c").c_str(), sOut));
    // The marker is dropped and the name kept; the end marker then starts an empty name, which vanishes.
    EXPECT_EQ(sOut, "ab" + s512 + " c");
}

TEST(ShaderTokens, OutputIsBoundedByItsBuffer)
{
    const std::vector<VnShaderToken> Tokens = Table({{"X", "1"}});
    std::string sOut;
    // "ab1cd" and its terminator take six characters.
    EXPECT_TRUE(VnExpandShaderTokens(Tokens.data(), 1, '@', '@', "ab@X@cd", sOut, 6));
    EXPECT_EQ(sOut, "ab1cd");
    EXPECT_FALSE(VnExpandShaderTokens(Tokens.data(), 1, '@', '@', "ab@X@cd", sOut, 5));
    EXPECT_EQ(sOut, "");
}

TEST(ShaderFragments, StartAsOneSpaceAndRefuseWhatPassesTheirCapacity)
{
    VnShaderFragment Fragment(8);
    EXPECT_STREQ(Fragment.Text(), " ");
    EXPECT_TRUE(Fragment.Append("abcdef")); // seven characters and the terminator fill it
    EXPECT_FALSE(Fragment.Append("g"));
    EXPECT_STREQ(Fragment.Text(), " abcdef");
    EXPECT_TRUE(Fragment.Overflowed());
    Fragment.Reset();
    EXPECT_STREQ(Fragment.Text(), " ");
    EXPECT_FALSE(Fragment.Overflowed());
}

TEST(ShaderFeatures, DecodesLayersSetsAndFlags)
{
    // Layers: kind 2 on set 1, a packed normal map on set 1, an additive cube map, an occlusion map on set 0.
    VnShaderKey K = Key(kUber | kPerPixel | (1u << 7) | (3u << 13),
                        {{2, 1, 0, 1}, {13, 1, 0, 1}, {4, 0, 0, 3}, {16, 0, 0, 1}}, (1u << 16) | (1u << 17), 0, 0x1021);
    K.m_Words[0] |= 1u << 11;
    VnShaderGenSettings Settings;
    VnShaderFeatures F(K, Settings);
    EXPECT_EQ(F.m_uiFlags, 0x0730ED04u);
    EXPECT_EQ(F.m_uiFlags2, 0x04000003u); // two sets and the particle centre, a cube layer
    EXPECT_EQ(F.m_TexCoordSets, (std::vector<uint8_t>{1, 0}));
    // Without normal maps: no tangent frame, so no parallax, and the cube reflects per vertex.
    Settings.m_uiEnableNormalMaps = 0;
    VnShaderFeatures G(K, Settings);
    EXPECT_EQ(G.m_uiFlags, 0x0730E204u);
    // Per-vertex lighting puts the harmonics in the vertex shader; water mode goes to m_uiFlags2 bits 24-25.
    K.m_Words[0] &= ~kPerPixel;
    VnShaderFeatures H(K, VnShaderGenSettings(), 1);
    EXPECT_EQ(H.m_uiFlags, 0x03386B04u);
    EXPECT_EQ(H.m_uiFlags2, 0x05000003u);
}

TEST(ShaderPrograms, TablesByShaderModel)
{
    EXPECT_EQ(VnShaderGetProgramCount(1, false), 13u);
    EXPECT_EQ(VnShaderGetProgramCount(2, true), 25u);
    EXPECT_EQ(VnShaderGetProgramCount(3, true), 26u);
    EXPECT_EQ(VnShaderGetProgramCount(5, true), 26u); // above 3 reads the model-3 tables
    EXPECT_EQ(VnShaderGetProgramCount(0, false), 0u);
    EXPECT_STREQ(VnShaderGetProgramInfo(3, true, 24).m_pcGenerator, "copy");
    EXPECT_EQ(VnShaderGetProgramInfo(3, true, 24).m_uiTemplate, VnShaderTemplates::kTerrainSplat);
    EXPECT_EQ(VnShaderGetProgramInfo(4, true, 24).m_uiTemplate, VnShaderTemplates::kTerrainSplat);
    EXPECT_STREQ(VnShaderGetProgramInfo(2, true, 24).m_pcGenerator, "uber");
    EXPECT_EQ(VnShaderGetProgramInfo(2, true, 24).m_uiTemplate, VnShaderTemplates::kRefraction);
    EXPECT_EQ(VnShaderGetProgramInfo(2, true, 25).m_pcGenerator, nullptr);
    EXPECT_EQ(VnShaderGetProgramInfo(3, false, 13).m_pcGenerator, nullptr);

    // Index 0 and indices past the end have no text.
    EXPECT_EQ(Build(Key(Word0(0, false), {})), "");
    EXPECT_EQ(Build(Key(Word0(0, true), {})), "");
    EXPECT_EQ(Build(Key(Word0(13, false), {})), "");
    EXPECT_EQ(Build(Key(Word0(25, true), {}), 2), "");
    EXPECT_NE(Build(Key(Word0(25, true), {}), 3), "");
}

TEST(ShaderPrograms, EveryTextHasBothEntryPointsBehindTheirGuards)
{
    for (bool bCustom : {false, true})
        for (uint32_t uiIndex = 1; uiIndex < VnShaderGetProgramCount(3, bCustom); ++uiIndex) {
            const std::string sText = Build(Key(Word0(uiIndex, bCustom), {{2, 0, 0, 1}}, 0x0001));
            ASSERT_NE(sText, "") << uiIndex;
            EXPECT_EQ(sText.find("#define MulRowMajor(a, b) mul(a, b)"), 0u);
            const size_t uiVs = sText.find("#ifndef NO_VS", std::strlen(VnShaderTemplates::HeaderText()));
            const size_t uiPs = sText.find("#ifndef NO_PS", std::strlen(VnShaderTemplates::HeaderText()));
            ASSERT_NE(uiVs, std::string::npos) << uiIndex;
            ASSERT_NE(uiPs, std::string::npos) << uiIndex;
            EXPECT_GT(sText.find("VS_main", uiVs), uiVs);
            EXPECT_GT(sText.find("PS_main", uiPs), uiPs);
            EXPECT_EQ(sText.find(static_cast<char>(0xAC)), std::string::npos) << uiIndex;
        }
}

TEST(ShaderPrograms, ConstantUsageReadsTheGeneratedTextOnly)
{
    EXPECT_EQ(VnShaderConstantUsage("m_WorldMatrix m_Ps_Constants"), (1u << 10) | (1u << 3));
    EXPECT_EQ(VnShaderConstantUsage("M_TIME viewi LOCALTOVIEW"), (1u << 9) | (1u << 11) | (1u << 12));
    EXPECT_EQ(VnShaderConstantUsage("m_Ps_LightAttribute m_Ps_EffectAttr"), (1u << 4) | (1u << 1));
    EXPECT_EQ(VnShaderConstantUsage(""), 0u);
    // The blit reads no engine constant, although the header declares them all.
    VnShaderGenSettings Settings;
    uint32_t uiUsage = 0xFFFF;
    ASSERT_NE(VnBuildShaderText(10, true, Key(Word0(10, true), {}), Settings, uiUsage), nullptr);
    EXPECT_EQ(uiUsage, 0u);
    // A lit per-vertex program: world matrix, eye, constants, the clip matrix is no usage bit.
    ASSERT_NE(VnBuildShaderText(1, false, Key(kUber | kSpecular, {{2, 0, 0, 1}}, 0x1), Settings, uiUsage), nullptr);
    EXPECT_EQ(uiUsage, (1u << 2) | (1u << 3) | (1u << 6) | (1u << 8) | (1u << 10) | (1u << 13));
}

TEST(ShaderGenerator, SamplersAndCoordinateOutputs)
{
    // No layers: one sampler, Texture1 at s1, and no coordinate outputs.
    std::string s = Body(Build(Key(kUber, {}, 0, 0, 0x0011)));
    EXPECT_EQ(Count(s, "sampler2D Texture1 : register(s1);"), 1u);
    EXPECT_EQ(Count(s, "sampler"), 1u);
    EXPECT_EQ(Count(s, "float4 UV"), 0u);
    // Two layers on one set: one output. Sets 2 and 3 share UV1 (.xy and .zw).
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}, {3, 0, 0, 1}}, 0x1)));
    EXPECT_EQ(Count(s, "float4 UV0                : TEXCOORD2;"), 1u);
    EXPECT_EQ(Count(s, "float4 UV0                : TEXCOORD"), 2u); // one input, one output
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}, {3, 1, 0, 1}, {3, 2, 0, 1}, {3, 3, 0, 1}}, 0x1, 0, 0x4011)));
    EXPECT_EQ(Count(s, "float4 UV1                : TEXCOORD3;"), 1u);
    EXPECT_NE(s.find("tex2D( Texture2,In.UV1.xy )"), std::string::npos);
    EXPECT_NE(s.find("tex2D( Texture3,In.UV1.zw )"), std::string::npos);
    // An odd number of sets: the last register's zw are zeroed.
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}, {3, 1, 0, 1}, {3, 2, 0, 1}}, 0x1, 0, 0x3011)));
    EXPECT_NE(s.find("Out.UV1.z=0.0f;\nOut.UV1.w=0.0f;"), std::string::npos);
    EXPECT_EQ(s.find("Out.UV0.z=0.0f"), std::string::npos);
    // With a tangent frame the tangent takes TEXCOORD0 of the input and TEXCOORD2 of the output.
    s = Body(Build(Key(kUber | kPerPixel, {{2, 0, 0, 1}, {13, 0, 0, 1}}, 0x1, 0, 0x1021)));
    EXPECT_NE(s.find("float4 Tangent\t: TEXCOORD0;"), std::string::npos);
    EXPECT_NE(s.find("float4 UV0                : TEXCOORD1;"), std::string::npos);
    EXPECT_NE(s.find("float4 UV0                : TEXCOORD3;"), std::string::npos);
    // A mesh with tangents under a material without a normal map: the stream
    // declaration still gives the tangent TEXCOORD0, so the coordinates are
    // read from TEXCOORD1; the tangent is not read and no tangent is output.
    s = Body(Build(Key(kUber | kPerPixel, {{2, 0, 0, 1}}, 0x1, 0, 0x1021)));
    EXPECT_EQ(s.find("float4 Tangent"), std::string::npos);
    EXPECT_NE(s.find("float4 UV0                : TEXCOORD1;"), std::string::npos);
    EXPECT_NE(s.find("float4 UV0                : TEXCOORD2;"), std::string::npos);
    // The same mesh with normal maps switched off: the tangent is an ordinary normal frame.
    VnShaderGenSettings NoNormalMaps;
    NoNormalMaps.m_uiShaderModel = 3;
    NoNormalMaps.m_uiEnableNormalMaps = 0;
    uint32_t uiUsage = 0;
    const char* pcText =
        VnBuildShaderText(Key(kUber | kPerPixel, {{2, 0, 0, 1}}, 0x1, 0, 0x1021), NoNormalMaps, uiUsage);
    ASSERT_NE(pcText, nullptr);
    s = Body(pcText);
    EXPECT_NE(s.find("float4 UV0                : TEXCOORD0;"), std::string::npos);
}

TEST(ShaderGenerator, LayerBlends)
{
    // A first layer of kind 2 is written as a multiply; behind another layer it blends by its alpha.
    std::string s = Body(Build(Key(kUber, {{2, 0, 0, 1}, {2, 0, 0, 1}}, 0x1)));
    EXPECT_NE(s.find("Out.rgba *= tex0;"), std::string::npos);
    EXPECT_NE(s.find("Out.rgb = lerp(Out.rgb, tex1.rgb, tex1.a);"), std::string::npos);
    EXPECT_NE(s.find("tex1.a *= m_Ps_AlphaGainStage0to3.y;"), std::string::npos);
    // A map layer written first (occlusion 16, normal 13, gloss 12) is the first layer: the next one blends by its
    // alpha and nothing is multiplied.
    for (uint32_t uiMap : {16u, 13u, 12u}) {
        s = Body(Build(Key(kUber | kPerPixel, {{uiMap, 0, 0, 1}, {2, 0, 0, 1}}, 0x1, 0, 0x1021)));
        EXPECT_NE(s.find("Out.rgb = lerp(Out.rgb, tex1.rgb, tex1.a);"), std::string::npos) << uiMap;
        EXPECT_EQ(s.find("Out.rgba *="), std::string::npos) << uiMap;
    }
    // A cube layer of kind 4 adds; of kind 2 lerps.
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}, {4, 0, 0, 3}}, 0x1)));
    EXPECT_NE(s.find("Out.rgb += tex1.rgb * cubelerp1;"), std::string::npos);
    EXPECT_NE(s.find("samplerCUBE Texture1 : register(s1);"), std::string::npos);
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}, {2, 0, 0, 3}}, 0x1)));
    EXPECT_NE(s.find("Out.rgb = lerp(Out.rgb, tex1.rgb, cubelerp1);"), std::string::npos);
    // Layers 4-7 take their alpha gain from the w of pixel light colours 0-3.
    s = Body(Build(EightLayers(0x1)));
    EXPECT_NE(s.find("tex7.a *= m_Ps_LightColour3.w;"), std::string::npos);
}

TEST(ShaderGenerator, LandBlendsSixLayersTheSixthSettingAlpha)
{
    const std::string s = Body(Build(Key(
        Word0(2, true), {{2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}}, 0x1)));
    EXPECT_NE(s.find("float4 landBlendAmount = tex0;"), std::string::npos);
    EXPECT_NE(s.find("float4 landStart = tex1;"), std::string::npos);
    EXPECT_NE(s.find("landStart = lerp(landStart, tex4, landBlendAmount.z);"), std::string::npos);
    EXPECT_NE(s.find("Out.rgb *= landStart.rgb;\n    fSpecMul *= landStart.a;"), std::string::npos);
    EXPECT_NE(s.find("Out.a = tex5.a;"), std::string::npos);
    EXPECT_EQ(s.find("tex5, landBlendAmount"), std::string::npos);
}

TEST(ShaderGenerator, LightIndicesAndSpecular)
{
    // Per vertex: two directional lights and one point light; the point light is light 2.
    std::string s = Body(Build(Key(kUber | kSpecular, {{2, 0, 0, 1}}, 0x0012)));
    EXPECT_NE(s.find("m_LightPosOrDirWithRangeInW2.xyz - f4CurrentVertexWorld.xyz"), std::string::npos);
    EXPECT_NE(s.find("normalize(m_LightPosOrDirWithRangeInW1.xyz)"), std::string::npos);
    EXPECT_EQ(s.find("m_LightColour3"), std::string::npos);
    EXPECT_EQ(Count(s, "f4SpecularAccumulator.w += fSpecTerm;"), 3u);
    // Per pixel: one of each; the spot light takes the slot after the point light and spot direction 0.
    s = Body(Build(Key(kUber | kPerPixel | kSpecular, {{2, 0, 0, 1}}, 0x1011)));
    EXPECT_NE(s.find("m_Ps_LightPosOrDirWithRangeInW1.xyz - f4CurrentVertexWorld.xyz"), std::string::npos);
    EXPECT_NE(s.find("m_Ps_LightPosOrDirWithRangeInW2.xyz - f4CurrentVertexWorld.xyz"), std::string::npos);
    EXPECT_NE(s.find("m_Ps_SpotLightDir0.xyz) - m_Ps_SpotLightControl.y) / max(m_Ps_SpotLightControl.x - "
                     "m_Ps_SpotLightControl.y"),
              std::string::npos);
    // The specular bit with bit 8 set writes no specular fragment.
    s = Body(Build(Key(kUber | kSpecular | (1u << 8), {{2, 0, 0, 1}}, 0x0012)));
    EXPECT_EQ(s.find("fSpecTerm *="), std::string::npos);
    // Radial lights write nothing.
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}}, 0x0300)));
    EXPECT_EQ(s.find("m_LightColour0"), std::string::npos);
}

TEST(ShaderGenerator, VertexFeatures)
{
    // Fresnel mode 2 writes the complement, mode 1 the factor, 3 nothing.
    std::string s = Body(Build(Key(kUber, {{2, 0, 0, 1}}, 0x1, 2u << 20)));
    EXPECT_NE(s.find("Out.Colour0.a *= 1-saturate(dot(f3CurrentNormalWorld"), std::string::npos);
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}}, 0x1, 1u << 20)));
    EXPECT_NE(s.find("Out.Colour0.a *= saturate(dot(f3CurrentNormalWorld"), std::string::npos);
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}}, 0x1, 3u << 20)));
    EXPECT_EQ(s.find("Out.Colour0.a *="), std::string::npos);
    // Deformers start at the key's first free position index.
    s = Body(Build(Key(kUber, {{2, 0, 0, 1}}, 0x1, 0, 0x31013)));
    EXPECT_NE(s.find("float4 LocalSpaceDeformerPosition0    : POSITION3;"), std::string::npos);
    EXPECT_NE(s.find("float4 LocalSpaceDeformerPosition2    : POSITION5;"), std::string::npos);
    EXPECT_NE(s.find("In.LocalSpaceDeformerPosition2.xyz * m_DeformerWeightsPos0.z"), std::string::npos);
    // The particle centre comes after the coordinate sets.
    s = Body(Build(Key(kUber | (1u << 13), {{2, 0, 0, 1}}, 0x1)));
    EXPECT_NE(s.find("float4 LocalSpaceParticleCentrePosition    : TEXCOORD1;"), std::string::npos);
    // Type 6 (buffered facing quads): the vertex stands at the centre and the
    // last set is the corner's offset along the camera's right and up rows.
    s = Body(Build(Key(kUber | (6u << 13), {{2, 0, 0, 1}}, 0x1)));
    EXPECT_NE(s.find("float4 LocalSpaceParticleCentrePosition    : TEXCOORD1;"), std::string::npos);
    EXPECT_NE(s.find("float4 f4ParticleCentreWorld = MulRowMajor(m_WorldMatrix, float4(f4CurrentVertexPos.xyz, 1.0));"),
              std::string::npos);
    EXPECT_NE(s.find("float3 f3Corner = float3(In.LocalSpaceParticleCentrePosition.xy, 0.0);"), std::string::npos);
    EXPECT_NE(s.find("f4ParticleCentreWorld.xyz + f3Corner.x * m_ViewRowX.xyz + f3Corner.y * m_ViewRowY.xyz"),
              std::string::npos);
}

TEST(ShaderGenerator, RefractionSecondPass)
{
    const std::string s = Body(Build(Key(Word0(11, true), {{2, 0, 0, 1}, {2, 1, 0, 1}, {2, 1, 0, 1}}, 0x1, 0, 0x2011)));
    EXPECT_NE(s.find("#define VN_REFRACTION_LAST_TEXTURE 2\n"), std::string::npos);
    EXPECT_NE(s.find("#define VN_REFRACTION_LAST_UV_PLUS_1 4\n"), std::string::npos);
}

TEST(ShaderGenerator, KeysBeyondTheTablesAreRefusedAndLogged)
{
    struct Case
    {
        VnShaderKey m_Key;
        const char* m_pcMessage;
    } Cases[] = {
        {Key(kUber | (5u << 17), {{2, 0, 0, 1}}, 0x1), "skinning index 5"},
        {Key(kUber, {{2, 0, 0, 1}}, 0x1, 0, 0x91011), "9 deformer streams"},
        {Key(kUber | (7u << 13), {{2, 0, 0, 1}}, 0x1), "particle type 7"},
        {Key(kUber, {{2, 0, 0, 1}}, 0x1, 8u << 16), "lighting model 8"},
        {Key(kUber, {{2, 0, 0, 1}}, 0x1 | (1u << 18) | (3u << 19)), "shadow filter 3"},
        {Key(kUber, {{2, 0, 0, 1}}, 0x0045), "9 vertex lights"},
        {Key(kUber | kPerPixel, {{2, 0, 0, 1}}, 0x3042), "9 pixel lights"},
        {Key(kUber | kPerPixel, {{2, 0, 0, 1}}, (1u << 16) | 0x0023), "5 pixel lights (4 slots)"},
        {Key(kUber | kPerPixel, {{2, 0, 0, 1}}, 0x3000), "3 spot lights"},
        {EightLayers(0x1 | (1u << 18)), "share sampler s7"},
        {Key(kUber | kPerPixel, {{13, 0, 0, 1}, {2, 1, 0, 1}, {2, 2, 0, 1}, {2, 3, 0, 1}, {2, 4, 0, 1}, {2, 5, 0, 1}},
             0x1 | (1u << 18), 0, 0x6021),
         "two outputs at TEXCOORD5"},
    };
    for (const Case& rCase : Cases) {
        VnTestLogCapture Log;
        EXPECT_EQ(Build(rCase.m_Key), "") << rCase.m_pcMessage;
        EXPECT_TRUE(Log.Contains(rCase.m_pcMessage)) << Log.GetText();
    }
    // The limits themselves are accepted.
    for (const VnShaderKey& rKey : {Key(kUber | (4u << 17), {{2, 0, 0, 1}}, 0x1, 7u << 16, 0x81011),
                                    Key(kUber, {{2, 0, 0, 1}}, 0x0044), Key(kUber | kPerPixel, {{2, 0, 0, 1}}, 0x2042),
                                    Key(kUber | (6u << 13), {{2, 0, 0, 1}}, 0x1 | (1u << 18) | (2u << 19))})
        EXPECT_NE(Build(rKey), "");
}

TEST(ShaderGenerator, ShadowFilterTapsStayInsideTheCascadesQuarter)
{
    const std::string sQuarter = "float2 f2Quarter = clamp(floor(f4ShadowPos.xy * 2.0), 0.0, 1.0) * 0.5;";
    const std::string sClamped = "clamp(f4ShadowPos.xy + float2(iX, iY) / 1024.0, f2TapMin, f2TapMax)";
    // Filter 0 reads the pixel's own point only; 1 reads 2 x 2 taps, 2 reads 3 x 3.
    for (uint32_t uiFilter = 0; uiFilter < 3; ++uiFilter) {
        const std::string s = Body(Build(Key(kUber, {{2, 0, 0, 1}}, 0x1 | (1u << 18) | (uiFilter << 19))));
        ASSERT_NE(s, "") << uiFilter;
        EXPECT_EQ(Count(s, sQuarter), uiFilter == 0 ? 0u : 1u) << uiFilter;
        EXPECT_EQ(Count(s, sClamped), uiFilter == 0 ? 0u : 1u) << uiFilter;
        EXPECT_EQ(Count(s, "f2TapMin = f2Quarter + 0.5 / 1024.0;"), uiFilter == 0 ? 0u : 1u) << uiFilter;
        EXPECT_EQ(Count(s, "f2TapMax = f2Quarter + (0.5 - 0.5 / 1024.0);"), uiFilter == 0 ? 0u : 1u) << uiFilter;
        EXPECT_EQ(Count(s, "/ 1024.0).r"), 0u) << uiFilter; // no tap left unclamped
    }
}
