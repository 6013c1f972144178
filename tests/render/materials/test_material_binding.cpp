// Material binding on the recording device: the render states a material's
// words ask for (all of them once, then only changes), the slot and colour
// constants, texture layers, gains and the shadow map, the program key, and
// the refusals: a render target on a layer, words outside their tables, a
// shader kind without a program.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/gpu/VnGpuTypes.h"
#include "render/materials/VnMaterialBinding.h"
#include "render/materials/VnRenderFilterColours.h"
#include "test_material_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

using namespace vnmattest;

namespace
{
// Fixture that puts a recording device under the links and manager of MaterialTest. A test binds a
// material, then either inspects the list of recorded calls, which shows what was sent, or reads
// the device's states and registers back, which shows what holds now.
class MaterialBindingTest : public MaterialTest
{
protected:
    // The order matters: the base fixture comes first because its links and manager are used here,
    // and the device is handed to the links before OnInit. The calls are cleared last, so that a
    // test counts its own calls and not those of the set-up.
    void SetUp() override
    {
        MaterialTest::SetUp();
        m_device = VnTestMakeRecordingDevice(64, 64);
        ASSERT_NE(nullptr, m_device);
        m_links->SetDevice(m_device.get());
        // The low fifteen bits are set. UploadListsFollowTheProgramMaskInOrder passes the same
        // value and gets three vertex and four pixel uploads, which are the registers the constant
        // tests read back.
        m_links->m_uiNewProgramMask = 0x7FFFu;
        ASSERT_EQ(1, m_pManager->OnInit());
        m_device->ClearCalls();
    }
    // The links hold a plain pointer to the device, so it is taken from them before anything is
    // destroyed. The device itself goes last, after the base fixture has torn down.
    void TearDown() override
    {
        m_links->SetDevice(nullptr);
        MaterialTest::TearDown();
        m_device.reset();
    }

    // The render states set since the calls were last cleared (last value wins).
    std::map<uint32_t, uint32_t> States() const
    {
        // Built by walking the recorded calls, so it holds what was sent and not what the device
        // holds. Repeated writes of one state collapse into one entry; a test that cares about
        // repeats uses CountCalls as well.
        std::map<uint32_t, uint32_t> states;
        for (const VnGpuCall& call : m_device->GetCalls())
            if (call.m_sName == "SetRenderState")
                states[static_cast<uint32_t>(call.m_Args[0])] = static_cast<uint32_t>(call.m_Args[1]);
        return states;
    }
    // A render state as the device holds it.
    uint32_t State(uint32_t uiState)
    {
        // Preset to an unlikely value, so that a read which stores nothing fails the comparison
        // with a recognisable number.
        uint32_t uiValue = 0xDEADu;
        m_device->GetRenderState(uiState, &uiValue);
        return uiValue;
    }
    // Reads one four-float register back from the device. A constant still waiting in the links is
    // not visible here until it has been flushed.
    VnVector4 Pixel(uint32_t uiRegister)
    {
        VnVector4 v;
        m_device->GetPixelShaderConstantF(uiRegister, v.v, 1);
        return v;
    }
    VnVector4 Vertex(uint32_t uiRegister)
    {
        VnVector4 v;
        m_device->GetVertexShaderConstantF(uiRegister, v.v, 1);
        return v;
    }
    // Default facts stand for a plain visible node: ApplyForInstance accepts them and they do not
    // ask for blending.
    VnMaterialInstanceFacts Node() const { return VnMaterialInstanceFacts(); }
    // Key of the program bound last. It needs at least one bind before it, since back() has no
    // meaning on an empty list. The pointer leads into that program, so fetch it again after a
    // bind that may have chosen another one.
    const uint32_t* LastKey() const
    {
        EXPECT_FALSE(m_links->m_boundPrograms.empty());
        return static_cast<FakeProgram*>(m_links->m_boundPrograms.back())->m_auiKey;
    }

    // Owned here; the links get the bare pointer, which is why TearDown must detach it before the
    // reset.
    std::unique_ptr<VnGpuRecordingDevice> m_device;
};

// The last words bound are the baseline for the next bind: the first bind sends every field, an
// equal pair sends nothing, and a changed pair sends just the states whose fields differ.
TEST_F(MaterialBindingTest, FirstBindSendsEveryFieldThenOnlyWhatChanged)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Plain");
    m->BindProgram(nullptr, m->m_uiState0, m->m_uiState1);
    // The default words are 0x00849C65 and 28. In word 0, bits 0-1 hold 1 (counterclockwise cull),
    // 8-10 hold 4 (greater), 11-13 hold 3 (less or equal), 14-16 hold 2 (equal), 17-21 hold blend
    // mode 2 and 22-23 hold 2 (solid). In word 1, 28 is 7 << 2, the colour write mask.
    const std::map<uint32_t, uint32_t> expected = {
        {VnGpuRS_CullMode, VnGpuCull_CCW},
        {VnGpuRS_AlphaBlendEnable, 0},
        {VnGpuRS_AlphaTestEnable, 0},
        {VnGpuRS_ZWriteEnable, 1},
        {VnGpuRS_ZEnable, 1},
        {VnGpuRS_AlphaFunc, VnGpuCmp_Greater},
        {VnGpuRS_ZFunc, VnGpuCmp_LessEqual},
        {VnGpuRS_StencilFunc, VnGpuCmp_Equal},
        {VnGpuRS_SrcBlend, VnGpuBlend_SrcAlpha},
        {VnGpuRS_DestBlend, VnGpuBlend_InvSrcAlpha},
        {VnGpuRS_BlendOp, VnGpuBlendOp_Add},
        {VnGpuRS_SeparateAlphaBlendEnable, 0},
        {VnGpuRS_FillMode, VnGpuFill_Solid},
        {VnGpuRS_ColorWriteEnable, 7},
        {VnGpuRS_AlphaRef, 0},
        {VnGpuRS_StencilPass, VnGpuStencilOp_Keep},
        {VnGpuRS_StencilFail, VnGpuStencilOp_Keep},
        {VnGpuRS_StencilZFail, VnGpuStencilOp_Keep},
    };
    // Whole maps are compared, so a state sent in addition fails as well. The separate alpha
    // factors are absent because separate alpha blending is off.
    EXPECT_EQ(expected, States());
    EXPECT_EQ(0x00849C65u, m_links->GetLastWords()[0]);

    m_device->ClearCalls();
    m->BindProgram(nullptr, m->m_uiState0, m->m_uiState1);
    EXPECT_EQ(0u, m_device->CountCalls("SetRenderState"));

    // Two fields change: the blend bit in word 0 and the eight bits from bit 6 of word 1, which go
    // from 0 to 255.
    m->BindProgram(nullptr, m->m_uiState0 | VN_MS0_ALPHA_BLEND, m->m_uiState1 | (0xFFu << 6));
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{VnGpuRS_AlphaBlendEnable, 1}, {VnGpuRS_AlphaRef, 255}}), States());
    // The map would hide a state sent twice; the count shows that each of the two went out once.
    EXPECT_EQ(2u, m_device->CountCalls("SetRenderState"));
}

TEST_F(MaterialBindingTest, WordFieldsMapToTheirStates)
{
    // Each row changes one field of the default word 0, or gives a whole word 1. VnSetBits takes
    // the word, the first bit, the width and the value: 0x00849C65 with bits 0-1 set to 2 becomes
    // 0x00849C66, clockwise culling.
    struct Case
    {
        uint32_t uiWord0, uiWord1;
        std::map<uint32_t, uint32_t> states; // a subset that must hold
    } const cases[] = {
        {VnSetBits(0x00849C65u, 0, 2, 0), 28, {{VnGpuRS_CullMode, VnGpuCull_None}}},
        {VnSetBits(0x00849C65u, 0, 2, 2), 28, {{VnGpuRS_CullMode, VnGpuCull_CW}}},
        {VnSetBits(0x00849C65u, 0, 2, 3), 28, {{VnGpuRS_CullMode, VnGpuCull_None}}},
        {VnSetBits(0x00849C65u, 8, 3, 0), 28, {{VnGpuRS_AlphaFunc, VnGpuCmp_Never}}},
        {VnSetBits(0x00849C65u, 8, 3, 7), 28, {{VnGpuRS_AlphaFunc, VnGpuCmp_Always}}},
        {VnSetBits(0x00849C65u, 11, 3, 1), 28, {{VnGpuRS_ZFunc, VnGpuCmp_Less}}},
        {VnSetBits(0x00849C65u, 14, 3, 7), 28, {{VnGpuRS_StencilFunc, VnGpuCmp_Always}}},
        {VnSetBits(0x00849C65u, 22, 2, 0), 28, {{VnGpuRS_FillMode, VnGpuFill_Point}}},
        {VnSetBits(0x00849C65u, 22, 2, 1), 28, {{VnGpuRS_FillMode, VnGpuFill_Wireframe}}},
        {0x00849C65u,
         (0xFu << 2) | (128u << 6) | (7u << 14),
         {{VnGpuRS_ColorWriteEnable, 15},
          {VnGpuRS_AlphaRef, 128},
          {VnGpuRS_StencilPass, VnGpuStencilOp_Decr},
          {VnGpuRS_StencilFail, VnGpuStencilOp_Decr},
          {VnGpuRS_StencilZFail, VnGpuStencilOp_Keep}}},
        {0x00849C65u, 2u << 14, {{VnGpuRS_ColorWriteEnable, 0}, {VnGpuRS_StencilPass, VnGpuStencilOp_Replace}}},
    };
    VnTNodeRef<VnDefMaterialNode> m = Make();
    for (const Case& c : cases) {
        // A bind normally sends just the differences from the previous words. Forcing the fields
        // makes each row start from a full send, whatever the row before it left.
        m_links->ForceAllFields();
        m_device->ClearCalls();
        m->BindProgram(nullptr, c.uiWord0, c.uiWord1);
        for (const auto& [uiState, uiValue] : c.states)
            EXPECT_EQ(uiValue, State(uiState)) << std::hex << c.uiWord0 << " " << c.uiWord1 << " " << uiState;
    }
}

TEST_F(MaterialBindingTest, EveryBlendModeHasItsFactorsAndOperation)
{
    // The device's numbers: factors zero 1, one 2, source alpha 5, inverse
    // source alpha 6, destination colour 9; operations add 1, reverse
    // subtract 3, min 4, max 5.
    struct Mode
    {
        // The array index is the blend mode, so the order of the rows is part of the test.
        uint32_t uiSrc, uiDst, uiOp;
        bool bSeparate;
    } const modes[11] = {
        {5, 6, 1, false}, // 0 (invalid) draws as 2
        {2, 1, 1, false}, // 1 over, no alpha
        {5, 6, 1, false}, // 2 over
        {5, 2, 1, false}, // 3 add
        {2, 2, 1, false}, // 4 add, no alpha
        {2, 2, 3, false}, // 5 subtract, no alpha
        {5, 2, 3, false}, // 6 subtract
        {9, 1, 1, false}, // 7 multiply
        {5, 6, 1, true},  // 8 over, alpha added
        {2, 2, 5, false}, // 9 max
        {2, 2, 4, false}, // 10 min
    };
    VnTNodeRef<VnDefMaterialNode> m = Make();
    for (uint32_t i = 0; i <= 10; ++i) {
        m_links->ForceAllFields();
        m_device->ClearCalls();
        // The mode sits in the five bits from bit 17. That field could hold up to 31, but the
        // table ends at 10; ApplyForInstance refuses larger values, as the test with mode 20
        // shows.
        m->BindProgram(nullptr, VnSetBits(0x00849C65u, 17, 5, i), 28);
        EXPECT_EQ(modes[i].uiSrc, State(VnGpuRS_SrcBlend)) << i;
        EXPECT_EQ(modes[i].uiDst, State(VnGpuRS_DestBlend)) << i;
        EXPECT_EQ(modes[i].uiOp, State(VnGpuRS_BlendOp)) << i;
        EXPECT_EQ(modes[i].bSeparate ? 1u : 0u, State(VnGpuRS_SeparateAlphaBlendEnable)) << i;
        // Mode 8 blends colour with source alpha but adds alpha up: factors one and one with
        // operation add. The three alpha states are checked just for the mode that turns separate
        // blending on.
        if (modes[i].bSeparate) {
            EXPECT_EQ(2u, State(VnGpuRS_SrcBlendAlpha));
            EXPECT_EQ(2u, State(VnGpuRS_DestBlendAlpha));
            EXPECT_EQ(1u, State(VnGpuRS_BlendOpAlpha));
        }
    }
}

// A texture gain below 1 turns blending and alpha test on in the words of one bind. The material's
// stored word must stay as it was, or the material would go on blending after the gain returns to
// 1.
TEST_F(MaterialBindingTest, TextureGainBlendsThisBindOnlyAndNeverChangesTheStoredWord)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Faded");
    VnTNodeRef<FakeTexture> t = m_links->MakeTexture("T", 0);
    m->SetLayerTexture(0, t);
    const uint32_t uiStored = m->m_uiState0;
    // Both bits must be off in the stored word, otherwise the states checked next would prove
    // nothing about the gain.
    ASSERT_EQ(0u, uiStored & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));

    t->m_facts.m_fAlphaGain = 0.5f;
    m->m_afLayerAlpha[0] = 0.5f;
    ASSERT_EQ(1, m->ApplyForInstance(Node()));
    EXPECT_EQ(1u, State(VnGpuRS_AlphaBlendEnable));
    EXPECT_EQ(1u, State(VnGpuRS_AlphaTestEnable));
    EXPECT_EQ(uiStored, m->m_uiState0);
    // The shader gets the product of texture gain and layer alpha: 0.5 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, Pixel(VN_PREG_ALPHA_GAIN_0_3).x);

    // Back to a gain of 1: the material draws opaque again.
    t->m_facts.m_fAlphaGain = 1.0f;
    m_device->ClearCalls();
    ASSERT_EQ(1, m->ApplyForInstance(Node()));
    EXPECT_EQ(0u, State(VnGpuRS_AlphaBlendEnable));
    EXPECT_EQ(0u, State(VnGpuRS_AlphaTestEnable));
    // The layer alpha is still 0.5, so the constant is 1 x 0.5, yet the material draws opaque. The
    // texture's gain switches blending on; the layer alpha alone does not.
    EXPECT_FLOAT_EQ(0.5f, Pixel(VN_PREG_ALPHA_GAIN_0_3).x);
}

// A texture cannot be read while it is being drawn into. The layers are therefore checked before
// the first one is bound, and a refused bind returns 0 with the samplers and the device untouched.
TEST_F(MaterialBindingTest, ALayerShowingTheRenderTargetBindsNothingAtAll)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Mirror");
    VnTNodeRef<FakeTexture> a = m_links->MakeTexture("A", 0);
    VnTNodeRef<FakeTexture> target = m_links->MakeTexture("Target", 0x2000u);
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->SetLayerTexture(0, a);
    m->SetLayerTexture(1, target);
    m_links->m_pRenderTarget = target.Get();

    EXPECT_EQ(0, VnMaterialBindTextureLayers(*m));
    EXPECT_EQ(nullptr, m_links->GetSamplerTexture(0)); // layer 0 was not bound either
    EXPECT_EQ(0, m->ApplyForInstance(Node()));
    EXPECT_EQ(0, m->Apply());
    // Covers both refused applies: no state, constant or texture call reached the device since
    // SetUp cleared the list.
    EXPECT_EQ(0u, m_device->GetCalls().size());
    EXPECT_EQ(nullptr, m_links->GetSamplerTexture(0));

    // The same material binds normally once its texture is no longer the current target, so the
    // refusal depends on the present target and is not remembered.
    m_links->m_pRenderTarget = nullptr;
    EXPECT_EQ(1, m->ApplyForInstance(Node()));
    EXPECT_EQ(a.Get(), m_links->GetSamplerTexture(0));
    EXPECT_EQ(target.Get(), m_links->GetSamplerTexture(1));
}

// Follows samplers 0-5 and 7 over several binds. Layers fill the first samplers, those left over
// get the white null texture so that no earlier texture shows through, and sampler 7 belongs to
// the shadow map.
TEST_F(MaterialBindingTest, LayersGainsLeftoverSamplersAndTheShadowMap)
{
    VnTNodeRef<VnDefMaterialNode> six = Make("Six");
    std::vector<VnTNodeRef<FakeTexture>> textures;
    for (int i = 0; i < 6; ++i) {
        six->AddTextureLayer();
        textures.push_back(m_links->MakeTexture("T", 0));
        textures.back()->m_facts.m_fAlphaGain = 0.5f;
    }
    const float afAlpha[6] = {0.5f, 0.25f, 1.0f, 0.75f, 0.5f, 0.125f};
    for (int i = 0; i < 6; ++i) six->m_afLayerAlpha[i] = afAlpha[i];
    for (int i = 0; i < 5; ++i) six->SetLayerTexture(i, textures[i]); // layer 5 stays empty
    VnTNodeRef<FakeTexture> shadow = m_links->MakeTexture("Shadow", 0x2000u);
    m_links->m_pShadowMap = shadow.Get();

    ASSERT_EQ(1, VnMaterialBindTextureLayers(*six));
    // The layers are bound directly here, without ApplyForInstance, so the constants must be
    // flushed before the device can show them.
    m_links->FlushConstants();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(textures[i].Get(), m_links->GetSamplerTexture(i)) << i;
    EXPECT_EQ(m_links->m_nullWhite.Get(), m_links->GetSamplerTexture(5));
    EXPECT_EQ(shadow.Get(), m_links->GetSamplerTexture(7));
    // Gains: texture gain 0.5 times the layer alpha (layer 5 has the null texture, gain 1).
    EXPECT_EQ(VnVector4(0.25f, 0.125f, 0.5f, 0.375f), Pixel(27));
    // Gains 0-3 share register 27, while the later ones sit in the w of their own registers: layer
    // 4 gives 0.5 x 0.5 = 0.25 in register 4, and layer 5 gives 1 x 0.125 in register 6. Register
    // 8 stays at 0, as there is no seventh layer.
    EXPECT_FLOAT_EQ(0.25f, Pixel(4).w);
    EXPECT_FLOAT_EQ(0.125f, Pixel(6).w);
    EXPECT_FLOAT_EQ(0.0f, Pixel(8).w);
    // The empty layer counts, since its sampler was given the null texture; the shadow map on
    // sampler 7 does not.
    EXPECT_EQ(6u, m_pManager->GetBoundSamplerCount());

    // A one-layer material after it: samplers 1-5 get the null texture; a
    // shadow-map window binds no shadow map.
    VnTNodeRef<VnDefMaterialNode> one = Make("One");
    one->SetLayerTexture(0, textures[0]);
    m_links->m_uiWindowFlags = VN_WINDOW_FLAG_SHADOW_MAP;
    // Takes off the shadow map left by the bind before. The check for null afterwards then shows
    // that this bind put nothing on sampler 7, not even the null texture.
    m_links->BindTextureToSampler(nullptr, 7);
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*one));
    for (int i = 1; i < 6; ++i) EXPECT_EQ(m_links->m_nullWhite.Get(), m_links->GetSamplerTexture(i)) << i;
    EXPECT_EQ(nullptr, m_links->GetSamplerTexture(7));
    // Samplers 1-5 were filled with the null texture but are not counted; the count follows the
    // material's layers.
    EXPECT_EQ(1u, m_pManager->GetBoundSamplerCount());
    // The last view left the map on sampler 7: a shadow-map window, which
    // draws into the map, takes it off (the null texture in its place); any
    // other texture there stays.
    m_links->BindTextureToSampler(shadow.Get(), 7);
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*one));
    EXPECT_EQ(m_links->m_nullWhite.Get(), m_links->GetSamplerTexture(7));
    m_links->BindTextureToSampler(textures[4].Get(), 7);
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*one));
    EXPECT_EQ(textures[4].Get(), m_links->GetSamplerTexture(7));
}

// With textures switched off, a plain texture is replaced by the white null texture. The texture
// with flag 0x8000 (cube) and the one with 0x2000 (render target) stay bound.
TEST_F(MaterialBindingTest, TexturesOffKeepsOnlyRenderTargetsAndCubes)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    VnTNodeRef<FakeTexture> plain = m_links->MakeTexture("P", 0);
    VnTNodeRef<FakeTexture> cube = m_links->MakeTexture("C", 0x8000u);
    VnTNodeRef<FakeTexture> target = m_links->MakeTexture("R", 0x2000u);
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->SetLayerTexture(0, plain);
    m->SetLayerTexture(1, cube);
    m->SetLayerTexture(2, target);
    m_links->m_bTexturesOff = true;
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*m));
    EXPECT_EQ(m_links->m_nullWhite.Get(), m_links->GetSamplerTexture(0));
    EXPECT_EQ(cube.Get(), m_links->GetSamplerTexture(1));
    EXPECT_EQ(target.Get(), m_links->GetSamplerTexture(2));
}

// The program's mask decides which slots are uploaded. A vertex entry is first slot, count and
// register; a pixel entry is checked for slot and register. Slots 2 and 3 appear in both lists, so
// one value reaches vertex register 76 and pixel 26, or vertex 102 and pixel 31.
TEST_F(MaterialBindingTest, UploadListsFollowTheProgramMaskInOrder)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    m->RebuildUploadLists(0x7FFFu);
    ASSERT_EQ(3u, m->m_uiVertexUploads);
    const uint32_t auiVertex[3][3] = {{0, 1, 44}, {2, 1, 76}, {3, 1, 102}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(auiVertex[i][0], m->m_aVertexUploads[i].m_uiFirstSlot);
        EXPECT_EQ(auiVertex[i][1], m->m_aVertexUploads[i].m_uiCount);
        EXPECT_EQ(auiVertex[i][2], m->m_aVertexUploads[i].m_uiRegister);
    }
    ASSERT_EQ(4u, m->m_uiPixelUploads);
    // The entries are compared by position, so the order of the list is fixed too; it follows
    // neither slot nor register numbers.
    const uint32_t auiPixel[4][2] = {{2, 26}, {4, 32}, {1, 28}, {3, 31}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(auiPixel[i][0], m->m_aPixelUploads[i].m_uiFirstSlot);
        EXPECT_EQ(auiPixel[i][1], m->m_aPixelUploads[i].m_uiRegister);
    }
    // A second rebuild replaces the lists instead of adding to them: this mask leaves one entry in
    // each, and a mask of 0 leaves none.
    m->RebuildUploadLists(0x4000u | 0x20u);
    EXPECT_EQ(1u, m->m_uiVertexUploads);
    EXPECT_EQ(76u, m->m_aVertexUploads[0].m_uiRegister);
    EXPECT_EQ(1u, m->m_uiPixelUploads);
    EXPECT_EQ(32u, m->m_aPixelUploads[0].m_uiRegister);
    m->RebuildUploadLists(0);
    EXPECT_EQ(0u, m->m_uiVertexUploads + m->m_uiPixelUploads);
}

// Gives each constant a distinct value, checks the register it lands in, then checks that a
// repeated bind sends nothing and that one changed constant costs one upload.
TEST_F(MaterialBindingTest, SlotColourAndOwnConstantsReachTheirRegistersOnceEach)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Consts");
    m->SetLayerTexture(0, m_links->MakeTexture("T", 0));
    m->m_tail.m_vVsEffectAttribute.Set(1, 2, 3, 4);
    m->m_tail.m_vPsEffectAttribute.Set(5, 6, 7, 8);
    m->m_tail.m_fSpecularMul = 0.5f;
    m->m_tail.m_fSpecularPower = 16.0f;
    m->m_tail.m_vTexelStep.Set(0.25f, 0.5f, 0.75f, 1.0f);
    m->m_vColourMul.Set(0.5f, 0.5f, 0.5f, 1.0f);
    m->m_vColourAdd.Set(0.1f, 0.2f, 0.3f, 0.0f);
    m->AddVertexConstant(200, {9, 9, 9, 9}, 0);
    m->AddPixelConstant(20, {3, 3, 3, 3}, 0);
    m->AddPixelConstant(-1, {7, 7, 7, 7}, 0); // unassigned: never written
    VnMaterialInstanceFacts node;
    node.m_avMul[0].Set(0.5f, 1, 1, 1);
    node.m_avAdd[0].Set(0.1f, 0, 0, 0);

    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(VnVector4(1, 2, 3, 4), Vertex(44));
    // The first two components are the specular multiplier and power; z and w are 1 without being
    // set here. The same slot feeds pixel register 31.
    EXPECT_EQ(VnVector4(0.5f, 16.0f, 1.0f, 1.0f), Vertex(102));
    EXPECT_EQ(VnVector4(9, 9, 9, 9), Vertex(200));
    EXPECT_EQ(VnVector4(5, 6, 7, 8), Pixel(28));
    EXPECT_EQ(VnVector4(0.5f, 16.0f, 1.0f, 1.0f), Pixel(31));
    EXPECT_EQ(VnVector4(0.25f, 0.5f, 0.75f, 1.0f), Pixel(32));
    EXPECT_EQ(VnVector4(3, 3, 3, 3), Pixel(20));
    // Multipliers of material and node are multiplied per component: 0.5 x 0.5 = 0.25, then 0.5 x
    // 1 = 0.5 twice, and 1 x 1 for alpha. The added colours are summed instead: 0.1 + 0.1 = 0.2.
    EXPECT_EQ(VnVector4(0.25f, 0.5f, 0.5f, 1.0f), Pixel(29));
    EXPECT_EQ(VnVector4(0.2f, 0.2f, 0.3f, 0.0f), Pixel(30));

    // Nothing changed: the second bind sends no state and no constant.
    m_device->ClearCalls();
    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(0u, m_device->CountCalls("SetRenderState"));
    EXPECT_EQ(0u, m_device->CountCalls("SetVertexShaderConstantF"));
    EXPECT_EQ(0u, m_device->CountCalls("SetPixelShaderConstantF"));
    // One changed constant: one upload of one register.
    m->m_tail.m_vPsEffectAttribute.Set(5, 6, 7, 9);
    ASSERT_EQ(1, m->ApplyForInstance(node));
    ASSERT_EQ(1u, m_device->CountCalls("SetPixelShaderConstantF"));
    EXPECT_EQ(0u, m_device->CountCalls("SetVertexShaderConstantF"));
    for (const VnGpuCall& call : m_device->GetCalls())
        if (call.m_sName == "SetPixelShaderConstantF") {
            // The arguments are the first register and the number of registers, so nothing beside
            // register 28 was sent again.
            EXPECT_EQ((std::vector<int64_t>{28, 1}), call.m_Args);
        }
}

// The light direction is turned into view space and w carries a term made from the light factors.
// Vertex register 76 and pixel register 26 must receive the same vector.
TEST_F(MaterialBindingTest, LightAttributeIsTheTurnedDirectionAndTheFactorTerm)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Lit");
    m->m_uiState0 = VnSetBits(m->m_uiState0, 25, 5, 4);
    m->m_tail.m_vLightDirection.Set(1, 0, 0, 0);
    m->m_tail.m_afLightFactor[0] = 1.0f;
    m->m_tail.m_afLightFactor[1] = 0.5f;
    // A view turning x into y (rows are the images of the axes); the translation is ignored.
    m_links->m_View = VnMatrix44({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {50, 0, 0, 1});
    m->SetLayerTexture(0, m_links->MakeTexture("T", 0));
    ASSERT_EQ(1, m->ApplyForInstance(Node()));
    const VnVector4 v = Vertex(76);
    // The direction (1, 0, 0) picks the first row of the view, (0, 1, 0). Had the translation been
    // added, x would be 50 here.
    EXPECT_NEAR(0.0f, v.x, 1e-6f);
    EXPECT_NEAR(1.0f, v.y, 1e-6f);
    EXPECT_NEAR(0.0f, v.z, 1e-6f);
    EXPECT_FLOAT_EQ(0.15915494f, v.w); // 1 / (4 pi 0.5)
    EXPECT_EQ(v, Pixel(26));
    // A zero product leaves w as it was.
    m->m_tail.m_afLightFactor[1] = 0.0f;
    // The inverse of zero has no value, so the term is not computed and w keeps the number from
    // the bind before.
    ASSERT_EQ(1, m->ApplyForInstance(Node()));
    EXPECT_FLOAT_EQ(0.15915494f, Vertex(76).w);
}

// Shows how the window's override bits, a mirrored node and translucent colours change the words
// of one bind, while the material's stored word keeps its value.
TEST_F(MaterialBindingTest, WindowOverridesMirroringAndBlendingRule)
{
    struct Case
    {
        // Some bits act together: 0x20 (clockwise) wins over 0x04 (no culling) when both are set,
        // and 0x100 added to 0x40 turns the depth test from always into less.
        uint32_t uiOverride;
        uint32_t uiCull; // material cull index
        bool bMirrored;
        uint32_t uiState, uiValue;
    } const cases[] = {
        {0x04, 1, false, VnGpuRS_CullMode, VnGpuCull_None}, {0x20, 1, false, VnGpuRS_CullMode, VnGpuCull_CW},
        {0x24, 1, false, VnGpuRS_CullMode, VnGpuCull_CW},   {0x40, 1, false, VnGpuRS_ZFunc, VnGpuCmp_Always},
        {0x140, 1, false, VnGpuRS_ZFunc, VnGpuCmp_Less},    {0x01, 1, false, VnGpuRS_FillMode, VnGpuFill_Wireframe},
        {0x80, 1, false, VnGpuRS_ZWriteEnable, 0},          {0, 1, true, VnGpuRS_CullMode, VnGpuCull_CW},
        {0, 2, true, VnGpuRS_CullMode, VnGpuCull_CCW},      {0, 0, true, VnGpuRS_CullMode, VnGpuCull_None},
    };
    VnTNodeRef<VnDefMaterialNode> m = Make();
    m->SetLayerTexture(0, m_links->MakeTexture("T", 0));
    for (const Case& c : cases) {
        m->m_uiState0 = VnSetBits(VN_MATERIAL_STATE0_DEFAULT, 0, 2, c.uiCull);
        m_links->m_uiOverride = c.uiOverride;
        VnMaterialInstanceFacts node;
        // Mirroring reverses the winding of the triangles, so this flag swaps the two culling
        // directions: index 1 draws as clockwise and index 2 as counterclockwise. Index 0, no
        // culling, stays.
        if (c.bMirrored) node.m_uiNodeFlags = 0x100000u;
        m_links->ForceAllFields();
        m_device->ClearCalls();
        ASSERT_EQ(1, m->ApplyForInstance(node));
        EXPECT_EQ(c.uiValue, State(c.uiState)) << std::hex << c.uiOverride << " " << c.uiCull;
        EXPECT_EQ(VnSetBits(VN_MATERIAL_STATE0_DEFAULT, 0, 2, c.uiCull), m->m_uiState0);
    }

    // A node colour with alpha below 1 blends (and tests); a colour record asking for it too.
    m_links->m_uiOverride = 0;
    // The alpha test bit is stored without the blend bit, so that the opaque node further down can
    // show the test being switched off.
    m->m_uiState0 = VN_MATERIAL_STATE0_DEFAULT | VN_MS0_ALPHA_TEST;
    VnMaterialInstanceFacts faded;
    faded.m_avMul[0].w = 0.5f;
    VnMaterialInstanceFacts asks;
    asks.m_bColourAsksBlend = true;
    for (const VnMaterialInstanceFacts& node : {faded, asks}) {
        m_links->ForceAllFields();
        m_device->ClearCalls();
        ASSERT_EQ(1, m->ApplyForInstance(node));
        EXPECT_EQ(1u, State(VnGpuRS_AlphaBlendEnable));
        EXPECT_EQ(1u, State(VnGpuRS_AlphaTestEnable));
    }
    // An opaque node: alpha test follows blending, so it goes off.
    m_links->ForceAllFields();
    m_device->ClearCalls();
    ASSERT_EQ(1, m->ApplyForInstance(Node()));
    EXPECT_EQ(0u, State(VnGpuRS_AlphaTestEnable));
    // Nothing visible: not drawn.
    VnMaterialInstanceFacts invisible;
    invisible.m_avMul[0].w = 0.0f;
    // An alpha of 0 would leave nothing on screen, so the bind returns 0 and the caller has
    // nothing to draw.
    EXPECT_EQ(0, m->ApplyForInstance(invisible));
}

// The program key is built again for a bind from the material's words, the node, the window's
// features and the quality. A program is looked up when the key changes, not on each bind.
TEST_F(MaterialBindingTest, KeyIsRefreshedFromNodeWindowAndQuality)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Keyed");
    m->SetLayerTexture(0, m_links->MakeTexture("Cube", 0x8000u));
    m->m_uiState0 &= ~VN_MS0_PRELIT;
    m->m_uiState0 = VnSetBits(m->m_uiState0, 25, 4, 5) | (2u << 30);
    m->m_uiParticle = (m->m_uiParticle & ~0xFu) | 3u;
    m->SetShaderKind(0);
    VnTNodeRef<FakeTexture> shadow = m_links->MakeTexture("Shadow", 0x2000u);
    m_links->m_pShadowMap = shadow.Get();
    // F: light fields 0-3 = 0x5, 5-8 = 0xA, 10-13 = 0x3, 15-18 = 0xC; bits 25, 26, 27, 28.
    m_links->m_uiFeature = 0x5u | (0xAu << 5) | (0x3u << 10) | (0xCu << 15) | (0xFu << 25);
    m_links->m_uiQuality = 1;
    VnMaterialInstanceFacts node;
    node.m_bManyMatrices = true;
    node.m_bSkinned = true;
    ASSERT_EQ(1, m->ApplyForInstance(node));
    const uint32_t* k = LastKey();
    // Word 0: kind 1, bits 8, 10, 11, 12, 24; particle 3 at 13-16; skinning 4 (four bones, the generator's
    // largest fragment) at 17-19; texture flags bit 4 (cube) at 20-23; no bit 26.
    EXPECT_EQ(0x2u | (1u << 8) | (1u << 10) | (1u << 11) | (1u << 12) | (3u << 13) | (4u << 17) | (8u << 20) |
                  (1u << 24),
              k[0]);
    // Word 5: lights 0x5 | 0xA << 4 | 0xC << 8 | 0x3 << 12; bit 16; no shadow (particle type set); bits 20, 22.
    EXPECT_EQ(0x5u | (0xAu << 4) | (0xCu << 8) | (0x3u << 12) | (1u << 16) | (1u << 20) | (1u << 22), k[5]);
    // Both fields come from word 0 of the material: the 5 from bits 25-28 and the 2 from bits
    // 30-31.
    EXPECT_EQ((5u << 16) | (2u << 20), k[6]);
    EXPECT_EQ(0u, m->GetShaderKind()); // the stored kind stays 0

    // The same key again: no lookup; a change: one.
    const int iLookups = m_links->m_iProgramLookups;
    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(iLookups, m_links->m_iProgramLookups);
    // Quality is part of what selects the program, so this change alone must cause exactly one
    // lookup.
    m_links->m_uiQuality = 3;
    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(iLookups + 1, m_links->m_iProgramLookups);

    // Pre-lit: no lights; without a particle type the shadow bit comes on.
    m->m_uiState0 |= VN_MS0_PRELIT;
    m->m_uiParticle &= ~0xFu;
    ASSERT_EQ(1, m->ApplyForInstance(node));
    k = LastKey();
    EXPECT_NE(0u, k[0] & (1u << 26));
    // Comparing the whole word also requires the light fields and bits 16 and 22 to be zero.
    EXPECT_EQ((1u << 18) | (1u << 20), k[5]);
}

// The layer's mode starts at bit 8 of its state. At quality 1 the material's sole layer is left
// out, so nothing remains to draw and the bind returns 0; from quality 2 the layer is drawn.
TEST_F(MaterialBindingTest, LowQualityLeavesOutLayersOfModeSix)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    m->SetLayerTexture(0, m_links->MakeTexture("T", 0));
    m->GetLayer(0).m_uiState |= 6u << 8;
    m_links->m_uiQuality = 1;
    EXPECT_EQ(0, m->ApplyForInstance(Node()));
    m_links->m_uiQuality = 2;
    EXPECT_EQ(1, m->ApplyForInstance(Node()));
}

// Three materials each break one rule: blend mode 20, fill mode 3 and shader kind 30. The bind
// still succeeds, because the manager's default material is bound in their place, and the bad
// stored words are left alone.
TEST_F(MaterialBindingTest, BadWordsAndKindsAreRefusedAndTheDebugMaterialStandsIn)
{
    VnTNodeRef<VnDefMaterialNode> blend = Make("BadBlend");
    blend->m_uiState0 = VnSetBits(VN_MATERIAL_STATE0_DEFAULT, 17, 5, 20);
    VnTNodeRef<VnDefMaterialNode> fill = Make("BadFill");
    fill->m_uiState0 = VnSetBits(VN_MATERIAL_STATE0_DEFAULT, 22, 2, 3);
    VnTNodeRef<VnDefMaterialNode> kind = Make("BadKind");
    kind->SetShaderKind(30);
    VnDefMaterialNode* pDebug = m_pManager->GetDefaultMaterial();

    VnTestLogCapture log;
    for (VnDefMaterialNode* pBad : {blend.Get(), fill.Get(), kind.Get()}) {
        const uint32_t uiStored = pBad->m_uiState0;
        // Emptied for each material, so that the last entry checked below comes from this
        // material's binds.
        m_links->m_boundPrograms.clear();
        EXPECT_EQ(1, pBad->ApplyForInstance(Node())) << pBad->GetName();
        EXPECT_EQ(1, pBad->Apply()) << pBad->GetName();
        EXPECT_EQ(uiStored, pBad->m_uiState0);
        // What was bound is the debug material's program and words.
        ASSERT_FALSE(m_links->m_boundPrograms.empty());
        EXPECT_EQ(pDebug->m_pProgram, m_links->m_boundPrograms.back()) << pBad->GetName();
        EXPECT_EQ(pDebug->m_uiState0, m_links->GetLastWords()[0]);
    }
    // Each material is applied twice, so six refused binds leave three messages; without that
    // limit a bad material would log on every draw.
    EXPECT_EQ(3u, log.GetCount()); // once per material
    EXPECT_TRUE(log.Contains("Material \"BadBlend\": its blend mode is outside 0-10; drawn with"));
    EXPECT_TRUE(log.Contains("Material \"BadFill\": its fill mode is outside 0-2"));
    EXPECT_TRUE(log.Contains("Material \"BadKind\": its shader kind has no program"));
}

// The glow pass uses the material's glow colours and the other passes its ordinary pair, each
// combined with the node's first pair.
TEST_F(MaterialBindingTest, NodeBindingTakesTheGlowPairInTheGlowPassAndTheNodesFirstPair)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Mesh");
    m->SetLayerTexture(0, m_links->MakeTexture("T", 0));
    m->m_vGlowColourMul.Set(2, 2, 2, 1);
    // Decoy values: if the bloom add or the accumulate multiplier were read, the results would be
    // 0.75 and 1.5 in place of 0.25 and 0.5. The glow multiplier does count: 2 x 0.5 = 1 in the
    // glow rows.
    m->m_vBloomColourAdd.Set(0.5f, 0, 0, 0);
    m->m_vAccumulateColourMul.Set(3, 3, 3, 1);
    VnMaterialInstanceFacts node;
    node.m_avMul[0].Set(0.5f, 0.5f, 0.5f, 1);
    node.m_avAdd[0].Set(0.25f, 0, 0, 0);
    node.m_avMul[1].Set(4, 4, 4, 1); // the node's other pairs are never read
    node.m_avAdd[2].Set(8, 0, 0, 0);

    // Bloom and accumulate windows draw with the colour pair.
    struct Case
    {
        uint32_t uiMode;
        VnVector4 vMul, vAdd;
    } const cases[] = {
        {0, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 0}},
        {VN_WINDOW_MODE_GLOW, {1, 1, 1, 1}, {0.25f, 0, 0, 0}},
        {VN_WINDOW_MODE_BLOOM, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 0}},
        {VN_WINDOW_MODE_ACCUMULATE, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 0}},
        {VN_WINDOW_MODE_GLOW | VN_WINDOW_MODE_ACCUMULATE, {1, 1, 1, 1}, {0.25f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        m_links->m_uiRenderMode = c.uiMode;
        ASSERT_EQ(1, m->ApplyForInstance(node));
        EXPECT_EQ(c.vMul, Pixel(29)) << std::hex << c.uiMode;
        EXPECT_EQ(c.vAdd, Pixel(30)) << std::hex << c.uiMode;
    }

    // An invalidation makes the material fetch its program again.
    m_links->m_uiRenderMode = 0;
    const int iLookups = m_links->m_iProgramLookups;
    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(iLookups, m_links->m_iProgramLookups);
    // Neither key nor words change here, so the extra lookup comes from the invalidation alone.
    m_pManager->InvalidateShaders();
    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(iLookups + 1, m_links->m_iProgramLookups);
}

// The filter multiplies the colour and adds its intensity on lit materials. The bloom mode is
// tinted like the main pass; the glow mode and pre-lit materials are not.
TEST_F(MaterialBindingTest, TheFilterColourTintsLitObjectsOfTheMainPassOnly)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Mesh");
    m->SetLayerTexture(0, m_links->MakeTexture("T", 0));
    m->m_vGlowColourMul.Set(2, 2, 2, 1);
    VnMaterialInstanceFacts node;
    node.m_avMul[0].Set(0.5f, 0.5f, 0.5f, 1);
    node.m_avAdd[0].Set(0.25f, 0, 0, 0);
    VnRenderFilterColours& filter = VnGetRenderFilterColours();
    const VnRenderFilterColours kept = filter;
    // The alphas 0.25 and 0.75 are there to be ignored: the expected multiplier keeps alpha 1 and
    // the expected added colour keeps alpha 0.
    filter.m_vColour.Set(1.0f, 0.5f, 0.0f, 0.25f);
    filter.m_vIntensity.Set(0.0f, 0.125f, 0.5f, 0.75f);

    struct Case
    {
        const char* pcName;
        uint32_t uiMode;
        bool bPreLit;
        VnVector4 vMul, vAdd;
    } const cases[] = {
        // 0.5 x (1, 0.5, 0); 0.25 + 0, 0 + 0.125, 0 + 0.5; alpha untouched (1 and 0).
        {"lit, main pass", 0, false, {0.5f, 0.25f, 0.0f, 1}, {0.25f, 0.125f, 0.5f, 0}},
        {"lit, bloom pass", VN_WINDOW_MODE_BLOOM, false, {0.5f, 0.25f, 0.0f, 1}, {0.25f, 0.125f, 0.5f, 0}},
        {"lit, glow pass: the glow pair alone", VN_WINDOW_MODE_GLOW, false, {1, 1, 1, 1}, {0.25f, 0, 0, 0}},
        {"pre-lit: untouched", 0, true, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        m_links->m_uiRenderMode = c.uiMode;
        m->m_uiState0 = c.bPreLit ? (m->m_uiState0 | VN_MS0_PRELIT) : (m->m_uiState0 & ~VN_MS0_PRELIT);
        ASSERT_EQ(1, m->ApplyForInstance(node)) << c.pcName;
        EXPECT_EQ(c.vMul, Pixel(29)) << c.pcName;
        EXPECT_EQ(c.vAdd, Pixel(30)) << c.pcName;
    }
    // The filter's alpha never makes an opaque object blend.
    m_links->m_uiRenderMode = 0;
    // The stored blend bit is cleared, so blending could come on here just through the filter's
    // alpha of 0.25.
    m->m_uiState0 &= ~(VN_MS0_PRELIT | VN_MS0_ALPHA_BLEND);
    ASSERT_EQ(1, m->ApplyForInstance(node));
    EXPECT_EQ(0u, State(VnGpuRS_AlphaBlendEnable));
    filter = kept;
}

// Apply has no node to combine with, so the stored words and the material's own colours go out as
// they are.
TEST_F(MaterialBindingTest, ApplyWithoutANodeBindsTheCurrentWordsAndColours)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Blit");
    m->SetShaderKind(0);
    m->m_uiState0 |= VN_MS0_ALPHA_BLEND;
    m->m_vColourMul.Set(0.5f, 0.5f, 0.5f, 0.5f);
    m->m_vColourAdd.Set(0, 0, 1, 0);
    ASSERT_EQ(1, m->Apply());
    EXPECT_EQ(0x2u, LastKey()[0] & 0x7Eu); // kind 0 counts as 1
    EXPECT_EQ(1u, State(VnGpuRS_AlphaBlendEnable));
    // Blending is on and the alpha test stays off. In ApplyForInstance the test follows blending;
    // here the stored bit decides.
    EXPECT_EQ(0u, State(VnGpuRS_AlphaTestEnable));
    EXPECT_EQ(VnVector4(0.5f, 0.5f, 0.5f, 0.5f), Pixel(29));
    EXPECT_EQ(VnVector4(0, 0, 1, 0), Pixel(30));
    const uint32_t uiBinds = m_pManager->m_uiBindCount;
    m->Apply();
    // The counter rises even though nothing changed and no state had to be sent, so it counts
    // binds and not device work.
    EXPECT_EQ(uiBinds + 1, m_pManager->m_uiBindCount);
}

TEST_F(MaterialBindingTest, CloneIsACountedCopyFromTheManager)
{
    VnDefMaterialNode* pSource = m_pManager->GetBuiltIn(VN_MAT_GLOW_SUB);
    VnTNodeRef<VnDefMaterialNode> copy = pSource->Clone();
    ASSERT_NE(nullptr, copy.Get());
    EXPECT_STREQ("Vn_Material_Glow_Sub_duplicate", copy->GetName());
    EXPECT_EQ(pSource->m_uiState0, copy->m_uiState0);
    EXPECT_EQ(VnVector4(10, 10, 10, 0), copy->m_vColourAdd);
    // The returned reference is the sole owner of the copy: letting it go releases the copy, and
    // the source is not affected.
    EXPECT_EQ(1u, copy->GetRefCount());
}

TEST_F(MaterialBindingTest, DefaultRenderStatesGoOutAndTheWordsFollow)
{
    // Puts words in the record that differ from the defaults, so the check below proves that the
    // restore writes the record as well as the states. A stale record would make the next bind
    // skip fields that need sending.
    m_links->GetLastWords()[0] = 0;
    m_links->GetLastWords()[1] = 0;
    m_pManager->RestoreDefaultRenderStates();
    EXPECT_EQ(uint32_t(VnGpuCull_CCW), State(VnGpuRS_CullMode));
    EXPECT_EQ(uint32_t(VnGpuCmp_Equal), State(VnGpuRS_StencilFunc));
    EXPECT_EQ(uint32_t(VnGpuBlend_InvSrcAlpha), State(VnGpuRS_DestBlend));
    EXPECT_EQ(0x00849C65u, m_links->GetLastWords()[0]);
    EXPECT_EQ(28u, m_links->GetLastWords()[1]);
    // After a bind with other words the defaults come back, and so do the last words.
    VnTNodeRef<VnDefMaterialNode> m = Make();
    m->BindProgram(nullptr, VnSetBits(0x00849C65u, 0, 2, 0) | VN_MS0_ALPHA_BLEND, 0);
    EXPECT_EQ(uint32_t(VnGpuCull_None), State(VnGpuRS_CullMode));
    m_pManager->RestoreDefaultRenderStates();
    EXPECT_EQ(uint32_t(VnGpuCull_CCW), State(VnGpuRS_CullMode));
    EXPECT_EQ(0u, State(VnGpuRS_AlphaBlendEnable));
    EXPECT_EQ(0x00849C65u, m_links->GetLastWords()[0]);
}
} // namespace

// An entity's material instance binds its own pair of state words in place of
// the shared material's; refused own words draw the stand-in with its own.
TEST_F(MaterialBindingTest, InstanceStateWordsAreBoundInPlaceOfTheMaterials)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Shared");
    VnDefMaterialNode* pDebug = m_pManager->GetDefaultMaterial();
    ASSERT_NE(pDebug, nullptr);
    ASSERT_NE(pDebug->m_uiState0, 0x00849C66u);
    const uint32_t uiBadBlend = VnSetBits(VN_MATERIAL_STATE0_DEFAULT, 17, 5, 20);
    struct Case
    {
        const char* pcName;
        bool bOwn;
        uint32_t auiOwn[2];
        uint32_t auiBound[2];
    };
    // 0x00849C66 differs from the default in bits 0-1, which go from 1 to 2, and 60 is 15 << 2
    // where the default 28 is 7 << 2. The refused row carries blend mode 20, above the limit of
    // 10.
    const Case aCases[] = {
        {"material's", false, {0, 0}, {0x00849C65u, 28u}},
        // Clockwise culling and every colour channel written.
        {"own", true, {0x00849C66u, 60u}, {0x00849C66u, 60u}},
        // The stand-in's own words.
        {"refused own", true, {uiBadBlend, 28u}, {pDebug->m_uiState0, pDebug->m_uiState1}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        VnMaterialInstanceFacts node;
        // The node holds a pointer to the row's two words and not a copy, so the array must live
        // until the bind is done.
        if (rCase.bOwn) node.m_puiStateWords = rCase.auiOwn;
        EXPECT_EQ(1, m->ApplyForInstance(node));
        EXPECT_EQ(rCase.auiBound[0], m_links->GetLastWords()[0]);
        EXPECT_EQ(rCase.auiBound[1], m_links->GetLastWords()[1]);
        // The material is shared between entities, so one entity's words must not be written into
        // it; the next entity without its own words would be drawn with them.
        EXPECT_EQ(0x00849C65u, m->m_uiState0);
        EXPECT_EQ(28u, m->m_uiState1);
    }
}
