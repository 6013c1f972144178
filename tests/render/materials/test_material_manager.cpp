// The material manager: the fourteen built-ins with their words and layers,
// materials built from chunk headers, the per-frame pool and its ageing,
// shader invalidation and the material clock.
#include <gtest/gtest.h>

#include "core/seams/VnFrameServices.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "test_material_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vnmattest;

namespace
{
class MaterialManagerTest : public MaterialTest
{
protected:
    VnDefMaterialNode* BuiltIn(VnBuiltInMaterial e) { return m_pManager->GetBuiltIn(e); }
};

TEST_F(MaterialManagerTest, BuiltInsHaveTheirExactWordsAndLayers)
{
    ASSERT_EQ(1, m_pManager->OnInit());
    // Expected words worked out by hand from the defaults 0x00849C65 / 28 and
    // the changes each material lists. Layers: 0 none, 1 null white, 2 empty.
    struct Expected
    {
        const char* pcName;
        uint32_t uiWord0, uiWord1, uiShader0, uiShader5;
        int iLayer;
    } const expected[] = {
        {"Vn_Material_Debug_NoTex3D", 0x00849C7Du, 28u, 0x102u, 0, 0},
        {"Vn_Material_Debug_3D", 0x00849C7Du, 28u, 0x106u, 0, 1},
        {"Vn_Material_Default_Lit_3D", 0x00849C79u, 28u, 0x306u, 0, 1},
        {"Vn_Material_ZPrePass", 0x00829F65u, 28u, 0x112u, 0x20000u, 1},
        {"Vn_Material_PortalPunch", 0x0083DFC4u, 0x8000u, 0x106u, 0x20000u, 1},
        {"Vn_Material_PortalSeal", 0x0082BFE4u, 0u, 0x116u, 0x20000u, 1},
        {"Vn_Material_DofPass", 0x0082BF5Du, 28u, 0x112u, 0, 1},
        {"Vn_Material_ToShadowMap", 0x00829F6Du, 28u, 0x114u, 0, 1},
        {"Vn_Material_ParticleToShadowMap", 0x00829F7Cu, 28u, 0x114u, 0, 1},
        {"Vn_Material_VnROS_Tex2D", 0x0084BF5Du, 28u, 0x108u, 0, 2},
        {"Vn_Material_Tex2D", 0x00849E7Du, 28u, 0x108u, 0, 2},
        {"Vn_Material_VnROS_Tex3D", 0x00849C7Du, 28u, 0x106u, 0, 2},
        {"Vn_Material_Glow_Add", 0x00849F7Cu, 28u, 0x118u, 0, 1},
        {"Vn_Material_Glow_Sub", 0x008A9F7Cu, 28u, 0x118u, 0, 1},
    };
    // A built-in added to the enumeration without a row here stops the build.
    static_assert(sizeof(expected) / sizeof(expected[0]) == VN_MAT_BUILT_IN_COUNT);
    // The row number is cast to the enumeration below, so the rows must stay in enumeration order.
    for (uint32_t i = 0; i < VN_MAT_BUILT_IN_COUNT; ++i) {
        const Expected& e = expected[i];
        VnTNodeRef<VnDefMaterialNode> m = m_pManager->FindMaterial(e.pcName);
        ASSERT_NE(nullptr, m.Get()) << e.pcName;
        // Finding by name and by index must lead to the same node, not to two equal ones.
        EXPECT_EQ(BuiltIn(static_cast<VnBuiltInMaterial>(i)), m.Get()) << e.pcName;
        // The first row shows how to read these words: 0x00849C7D is the default 0x00849C65 with
        // bits 3 and 4 (0x18) added.
        EXPECT_EQ(e.uiWord0, m->m_uiState0) << e.pcName << std::hex << " 0x" << m->m_uiState0;
        EXPECT_EQ(e.uiWord1, m->m_uiState1) << e.pcName;
        // The shader kind starts at bit 1 here too: 0x106 is kind 3 with bit 8, and 0x306 is the
        // same with bit 9 added.
        EXPECT_EQ(e.uiShader0, m->m_auiShaderWords[0]) << e.pcName;
        EXPECT_EQ(e.uiShader5, m->m_auiShaderWords[5]) << e.pcName;
        if (e.iLayer == 0) {
            EXPECT_EQ(0u, m->GetLayerCount()) << e.pcName;
        } else {
            ASSERT_EQ(1u, m->GetLayerCount()) << e.pcName;
            // Case 2 still has a layer; only its texture is null. That differs from case 0, where
            // there is no layer at all.
            EXPECT_EQ(e.iLayer == 1 ? m_links->m_nullWhite.Get() : nullptr, m->GetLayer(0).m_texture.Get()) << e.pcName;
        }
    }
    EXPECT_EQ(BuiltIn(VN_MAT_DEBUG_3D), m_pManager->GetDefaultMaterial());
    EXPECT_EQ(1u, BuiltIn(VN_MAT_PARTICLE_TO_SHADOW_MAP)->GetParticleType());
    // Glow_Sub adds 10 to red, green and blue; Glow_Add adds nothing.
    EXPECT_EQ(VnVector4(10, 10, 10, 0), BuiltIn(VN_MAT_GLOW_SUB)->m_vColourAdd);
    EXPECT_EQ(VnVector4(0, 0, 0, 0), BuiltIn(VN_MAT_GLOW_ADD)->m_vColourAdd);
    EXPECT_EQ(VnVector4(1, 1, 1, 1), BuiltIn(VN_MAT_GLOW_SUB)->m_vColourMul);
    // The shadow materials carry pixel register 24 = (1, 1, 1, 1).
    for (VnBuiltInMaterial e : {VN_MAT_TO_SHADOW_MAP, VN_MAT_PARTICLE_TO_SHADOW_MAP}) {
        ASSERT_EQ(1u, BuiltIn(e)->GetPixelConstants().GetCount());
        EXPECT_EQ(24, BuiltIn(e)->GetPixelConstants()[0].m_iRegister);
        EXPECT_EQ(VnVector4(1, 1, 1, 1), BuiltIn(e)->GetPixelConstants()[0].m_avValue[0]);
    }
    // A second initialisation makes no second set.
    const int32_t iLive = VnDefMaterialNode::GetLiveCount();
    m_pManager->CreateBuiltInMaterials();
    // The count of live nodes would rise if the second call made new materials, even if the lookup
    // still found the old ones.
    EXPECT_EQ(iLive, VnDefMaterialNode::GetLiveCount());
}

TEST_F(MaterialManagerTest, AnAlphaNullTextureDoesNotSwitchOnBlendingTheTableLeavesOff)
{
    // Set before OnInit, because the built-ins receive their null white layer there. A texture
    // with alpha can switch on blending and alpha test when it is put on layer 0, and the table's
    // word has to win over that.
    m_links->m_nullWhite->m_facts.m_bAlpha = true;
    m_pManager->OnInit();
    EXPECT_EQ(0u, BuiltIn(VN_MAT_ZPREPASS)->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));
}

TEST_F(MaterialManagerTest, BuiltInIndexOutOfRangeIsRefusedWithAMessage)
{
    m_pManager->OnInit();
    VnTestLogCapture log;
    // The count, 14, is the first index past the end; 0xFFFFFFFF is the largest possible one. Both
    // give null, and 13 still gives the last built-in.
    EXPECT_EQ(nullptr, m_pManager->GetBuiltIn(VN_MAT_BUILT_IN_COUNT));
    EXPECT_EQ(nullptr, m_pManager->GetBuiltIn(0xFFFFFFFFu));
    EXPECT_NE(std::string::npos, log.GetText().find("built-in material 14 does not exist"));
    EXPECT_EQ(BuiltIn(VN_MAT_GLOW_SUB), m_pManager->GetBuiltIn(VN_MAT_BUILT_IN_COUNT - 1));
}

// A pooled material must outlive the frame that took it by two more flips, so it goes back to the
// free list on the third and is reset only then.
TEST_F(MaterialManagerTest, PooledMaterialIsFreeAgainOnlyAfterTheThirdFlip)
{
    VnMaterialAllocator& pool = m_pManager->GetAllocator();
    VnDefMaterialNode* pTaken = m_pManager->AcquireFrameMaterial();
    ASSERT_NE(nullptr, pTaken);
    EXPECT_EQ(1u, pool.GetCreatedCount());
    EXPECT_EQ(1u, pool.GetInUseCount());
    EXPECT_NE(0u, pTaken->GetBaseFlags() & 0x10u);
    // The single reference is the pool's. The caller gets a plain pointer and must not rely on it
    // once the material has aged out.
    EXPECT_EQ(1u, pTaken->GetRefCount());
    // Changes the state and adds a layer so that the reset is visible: both must survive two flips
    // and be gone after the third.
    pTaken->m_uiState0 = 0;
    pTaken->AddTextureLayer();

    // Frame N ends, then two more flips: still untouched and not free.
    for (int iFlip = 1; iFlip <= 2; ++iFlip) {
        m_pManager->OnFrameFlip();
        EXPECT_FALSE(pool.IsFree(pTaken)) << iFlip;
        EXPECT_EQ(0u, pTaken->m_uiState0) << iFlip;
        EXPECT_EQ(1u, pool.GetInUseCount()) << iFlip;
    }
    // A material taken meanwhile is a new one.
    VnDefMaterialNode* pOther = m_pManager->AcquireFrameMaterial();
    // Taken after two flips, this one has aged by only one flip when pTaken is freed, which is why
    // one material stays in use below.
    EXPECT_NE(pTaken, pOther);
    m_pManager->OnFrameFlip();
    EXPECT_TRUE(pool.IsFree(pTaken));
    // Back in the free list, the material has its default state word again and no layers, so the
    // next user starts from a known state.
    EXPECT_EQ(0x00849C65u, pTaken->m_uiState0);
    EXPECT_EQ(0u, pTaken->GetLayerCount());
    EXPECT_EQ(1u, pool.GetInUseCount());
    // The free one is handed out before a new one is made.
    EXPECT_EQ(pTaken, m_pManager->AcquireFrameMaterial());
    // Still the two made earlier: the last request was met from the free list.
    EXPECT_EQ(2u, pool.GetCreatedCount());
}

TEST_F(MaterialManagerTest, ClearingThePoolsKeepsMaterialsOfRecentFramesUntilTheyAgeOut)
{
    VnMaterialAllocator& pool = m_pManager->GetAllocator();
    VnDefMaterialNode* pOld = m_pManager->AcquireFrameMaterial();
    // Three flips bring the first material back to the free list, so that the next request reuses
    // it instead of making one.
    for (int i = 0; i < 3; ++i) m_pManager->OnFrameFlip();
    ASSERT_TRUE(pool.IsFree(pOld));
    // The extra reference keeps the node alive after the pool lets go, so its count can still be
    // read at the end.
    VnTNodeRef<VnDefMaterialNode> watch(m_pManager->AcquireFrameMaterial()); // pOld again, drawn this frame
    ASSERT_EQ(pOld, watch.Get());
    // The free list is empty again, so this is a second node. Nothing but the pool holds it.
    VnDefMaterialNode* pSpare = m_pManager->AcquireFrameMaterial();
    m_pManager->OnFrameFlip();
    (void)pSpare;

    const int32_t iLive = VnDefMaterialNode::GetLiveCount();
    m_pManager->ClearPools();
    // Carries out waiting deletions first; otherwise a material wrongly released by ClearPools
    // could still be counted as live.
    m_app->GetDeleteQueue()->Flush(-1);
    // Nothing in the free list, and the materials of the last frames still live.
    EXPECT_EQ(iLive, VnDefMaterialNode::GetLiveCount());
    EXPECT_EQ(2u, watch->GetRefCount()); // ours and the pool's
    // The second flip since both were taken, one short of the limit, so the pool must still hold
    // its reference.
    m_pManager->OnFrameFlip();
    EXPECT_EQ(2u, watch->GetRefCount());
    // The third flip after the frame that took it: aged out, the pool lets go
    // (where it would otherwise have gone back to the free list).
    m_pManager->OnFrameFlip();
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(1u, watch->GetRefCount());
    // Only the spare is gone. The watched node has lost the pool's reference but lives on through
    // the test's own.
    EXPECT_EQ(iLive - 1, VnDefMaterialNode::GetLiveCount());
    EXPECT_EQ(0u, pool.GetInUseCount());
    // Zero here shows that ClearPools changed where ageing materials end up: they are released,
    // not kept for reuse.
    EXPECT_EQ(0u, pool.GetFreeCount());
}

TEST_F(MaterialManagerTest, InvalidatingShadersMarksEveryMaterialAndForgetsItsProgram)
{
    m_pManager->OnInit();
    VnTNodeRef<VnDefMaterialNode> m = Make("Any");
    int iProgram = 0;
    // Only the address matters: any non-null value will do to show that the pointer is cleared.
    m->m_pProgram = &iProgram;
    // A value that differs from the default, so the last check can tell that invalidation put the
    // links' remembered words back to 0x00849C65.
    m_links->GetLastWords()[0] = 5;
    m_pManager->InvalidateShaders();
    EXPECT_EQ(nullptr, m->m_pProgram);
    // The top bit of the extra flags is the mark left by invalidation. It must reach both a
    // material made by a test and a built-in.
    EXPECT_NE(0u, m->GetExtFlags() & 0x80000000u);
    EXPECT_NE(0u, BuiltIn(VN_MAT_DEBUG_3D)->GetExtFlags() & 0x80000000u);
    EXPECT_EQ(1, m_links->m_iInvalidations);
    EXPECT_EQ(0x00849C65u, m_links->GetLastWords()[0]);
}

// Reports the same frame time on each call, so the expected material times can be worked out
// exactly.
class MaterialFrameClock : public VnFrameServices
{
public:
    float GetFrameDeltaTime() override { return m_fDelta; }
    float m_fDelta = 0.25f;
};

TEST_F(MaterialManagerTest, MaterialTimeMovesByFrameTimeTimesScale)
{
    MaterialFrameClock clock;
    VnSeams::SetFrame(&clock);
    ASSERT_EQ(1, m_pManager->Open());
    EXPECT_FLOAT_EQ(0.0f, m_pManager->GetTime());
    m_pManager->Update();
    EXPECT_FLOAT_EQ(0.25f, m_pManager->GetTime());
    m_pManager->SetTimeScale(2.0f);
    m_pManager->Update();
    // The scale applies from the next update on and does not touch time already counted: 0.25 +
    // 0.25 * 2 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, m_pManager->GetTime());
    EXPECT_FLOAT_EQ(2.0f, m_pManager->GetTimeScale());
    EXPECT_FLOAT_EQ(0.874f, m_pManager->GetVersion());
    EXPECT_EQ(-949, m_pManager->GetPriority());
    m_pManager->Close();
}

// --- materials from chunk headers ---

class MaterialHeaderTest : public MaterialManagerTest
{
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed build
    // therefore still returns whatever the header holds, and callers that go on to use it may
    // check for null first.
    VnDefMaterialNode* Build(VnDefMaterialHeader& header)
    {
        EXPECT_EQ(1, header.CreateDefNode());
        return header.GetMaterial();
    }
    // A texture of -1 makes a layer without one; any other value is an index into the links'
    // project list.
    static VnMaterialHeaderLayer Layer(int32_t iTexture, uint32_t uiState = 0)
    {
        VnMaterialHeaderLayer layer;
        layer.m_uiState = uiState;
        layer.m_iTexture = iTexture;
        return layer;
    }
};

TEST_F(MaterialHeaderTest, HeaderWordsValuesAndNameReachTheMaterial)
{
    VnDefMaterialHeader header;
    header.m_name = "Walls";
    header.m_tag = "Level";
    // The word is 0x1BC. Kind 30 falls back to 3 and bit 7 is dropped while bit 8 stays, which
    // gives the 0x106 checked below.
    header.m_uiShaderCodeState = 0x180u | (30u << 1); // bits 7 and 8 set, kind 30
    // The default word already has 2 in bits 14 to 16, so adding 5 makes the field 7. Building the
    // material must bring it back to 2.
    header.m_uiState0 = 0x00849C65u | VN_MS0_ALPHA_BLEND | (5u << 14);
    // Sets bits 14 and 15 on top of the default 28; both must be gone from the finished material.
    header.m_uiState1 = 28u | (3u << 14);
    header.m_usSpecularMul = 2048;
    header.m_usSpecularPower = 32;
    header.m_vColourAdd.Set(1, 2, 3, 4);
    header.m_afShaderFactor[0] = 3.0f;
    header.m_uiParticle = 0x2;
    VnDefMaterialNode* m = Build(header);
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ("Walls", m->GetName());
    EXPECT_STREQ("Level", m->GetTag());
    EXPECT_EQ(m, header.GetDefinition());
    // The link runs both ways: the header knows its material and the material knows its header.
    EXPECT_EQ(&header, m->GetHeader());
    EXPECT_EQ(3u, m->GetShaderKind()); // 30 is past the templates
    EXPECT_EQ(0x106u, m->m_auiShaderWords[0]);
    EXPECT_EQ(2u, (m->m_uiState0 >> 14) & 7u); // stencil function forced to 2
    EXPECT_EQ(28u, m->m_uiState1);             // stencil op cleared
    EXPECT_FLOAT_EQ(0.5f, m->m_tail.m_fSpecularMul);
    EXPECT_FLOAT_EQ(32.0f, m->m_tail.m_fSpecularPower);
    EXPECT_EQ(VnVector4(1, 2, 3, 4), m->m_vColourAdd);
    EXPECT_FLOAT_EQ(3.0f, m->m_afShaderFactor[0]);
    EXPECT_EQ(2u, m->GetParticleType());
    // No header layers: one layer with the null white texture.
    ASSERT_EQ(1u, m->GetLayerCount());
    EXPECT_EQ(m_links->m_nullWhite.Get(), m->GetLayer(0).m_texture.Get());
    EXPECT_EQ(m, m_pManager->FindMaterial("Walls").Get());
}

TEST_F(MaterialHeaderTest, LayersTexturesAndTheirAlpha)
{
    VnTNodeRef<FakeTexture> alphaOneBit = m_links->MakeTexture("leaf.tga", 0, false, true);
    VnTNodeRef<FakeTexture> plain = m_links->MakeTexture("rock.tga", 0);
    // The flag 0x400000 marks a texture as a screen copy. Its own image is not used; the layer
    // gets the links' current screen target.
    VnTNodeRef<FakeTexture> screen = m_links->MakeTexture("copy", 0x400000u);
    m_links->m_screenCopy = m_links->MakeTexture("screen512", 0);
    // The order sets the indices the layers use: 0 is the leaf, 1 the rock and 2 the screen copy.
    m_links->m_project = {alphaOneBit, plain, screen};

    VnDefMaterialHeader header;
    header.m_name = "Leaves";
    header.m_aLayers.Add(Layer(0, 0x0101u));
    header.m_aLayers.Add(Layer(-1, 0x0200u));
    header.m_aLayers.Add(Layer(2));
    VnDefMaterialNode* m = Build(header);
    ASSERT_EQ(3u, m->GetLayerCount());
    EXPECT_EQ(alphaOneBit.Get(), m->GetLayer(0).m_texture.Get());
    EXPECT_EQ(0x0101u, m->GetLayer(0).m_uiState);
    // A layer without a texture keeps its place and its state word, so the layers after it do not
    // move up.
    EXPECT_EQ(nullptr, m->GetLayer(1).m_texture.Get());
    EXPECT_EQ(0x0200u, m->GetLayer(1).m_uiState);
    // The screen copy layer shows the current screen target instead.
    EXPECT_EQ(m_links->m_screenCopy.Get(), m->GetLayer(2).m_texture.Get());
    // One-bit alpha on layer 0: the resource's alpha bit is set and both switches go on.
    EXPECT_TRUE(alphaOneBit->m_facts.m_bAlpha);
    // The header left its state word alone, so these bits can only come from the texture's alpha.
    EXPECT_NE(0u, m->m_uiState0 & VN_MS0_ALPHA_BLEND);
    EXPECT_NE(0u, m->m_uiState0 & VN_MS0_ALPHA_TEST);
}

TEST_F(MaterialHeaderTest, BadTextureIndicesAndTooManyLayersAreRefusedWithAMessage)
{
    VnTNodeRef<FakeTexture> plain = m_links->MakeTexture("rock.tga", 0);
    m_links->m_project = {plain};
    VnDefMaterialHeader header;
    header.m_name = "Broken";
    // The project has one texture, so only index 0 is valid. Layer 1 asks for 7, just a little too
    // far, and layer 2 for the largest signed value.
    for (int i = 0; i < 10; ++i) header.m_aLayers.Add(Layer(i == 1 ? 7 : (i == 2 ? 0x7FFFFFFF : 0)));
    VnTestLogCapture log;
    VnDefMaterialNode* m = Build(header);
    ASSERT_NE(nullptr, m);
    // Layers 8 and 9 are dropped, and the material is still built from the rest.
    EXPECT_EQ(8u, m->GetLayerCount());
    EXPECT_EQ(plain.Get(), m->GetLayer(0).m_texture.Get());
    // A bad index gives the null white texture, unlike -1, which leaves the layer empty.
    EXPECT_EQ(m_links->m_nullWhite.Get(), m->GetLayer(1).m_texture.Get());
    EXPECT_EQ(m_links->m_nullWhite.Get(), m->GetLayer(2).m_texture.Get());
    EXPECT_EQ(plain.Get(), m->GetLayer(7).m_texture.Get());
    const std::string text = log.GetText();
    EXPECT_NE(std::string::npos, text.find("Material \"Broken\": 10 texture layers, only the first 8 are used"));
    EXPECT_NE(std::string::npos, text.find("layer 1 names texture 7"));
    EXPECT_NE(std::string::npos, text.find("layer 2 names texture 2147483647"));
}

TEST_F(MaterialHeaderTest, BakedLightingTexturesReplaceCinderluxLayersBelowShaderModelTwo)
{
    VnTNodeRef<FakeTexture> cinder = m_links->MakeTexture("maps/Cinderlux_Wall.dds", 0);
    VnTNodeRef<FakeTexture> baked = m_links->MakeTexture("maps/Cinderlux_Wall_BakedNDotL.Tga", 0);
    VnTNodeRef<FakeTexture> already = m_links->MakeTexture("maps/cinderlux_X_BakedNDotL.dds", 0);
    // The capitals show that the name is matched without regard to case. The dot sits in the
    // folder part: cutting there would leave "my" and the baked texture would not be found.
    VnTNodeRef<FakeTexture> dotted = m_links->MakeTexture("my.maps/CINDERLUX_Door", 0);
    VnTNodeRef<FakeTexture> dottedBaked = m_links->MakeTexture("my.maps/CINDERLUX_Door_BakedNDotL.Tga", 0);
    VnTNodeRef<FakeTexture> unbaked = m_links->MakeTexture("Cinderlux_Roof.tga", 0);
    // Baked textures are found by name in this list, while header layers are resolved by index in
    // the project list. The roof has no entry here on purpose.
    m_links->m_named = {baked, dottedBaked, already};
    m_links->m_project = {cinder, already, dotted, unbaked};

    struct Case
    {
        uint32_t uiShaderModel;
        int32_t iTexture;
        FakeTexture* pExpected;
    } const cases[] = {
        {1, 0, baked.Get()},       // replaced, the name cut at its extension
        {1, 1, already.Get()},     // already baked: never replaced
        {1, 2, dottedBaked.Get()}, // a '.' in a folder name is no extension
        {1, 3, unbaked.Get()},     // no baked texture: the header's stays
        {2, 0, cinder.Get()},      {3, 0, cinder.Get()},
    };
    for (const Case& c : cases) {
        // Has to be set before Build, because the choice between the plain and the baked texture
        // is made while the material is created.
        m_links->m_uiShaderModel = c.uiShaderModel;
        VnDefMaterialHeader header;
        header.m_name = "Lit";
        header.m_aLayers.Add(Layer(c.iTexture));
        VnDefMaterialNode* m = Build(header);
        EXPECT_EQ(c.pExpected, m->GetLayer(0).m_texture.Get()) << c.uiShaderModel << " " << c.iTexture;
    }
}

TEST_F(MaterialHeaderTest, TexelStepComesFromTheFirstTexelLayer)
{
    VnTNodeRef<FakeTexture> t = m_links->MakeTexture("t", 0); // 256 x 128
    m_links->m_project = {t};
    VnDefMaterialHeader header;
    // Factor 1 goes straight into x of the step. Factor 2 is the scale that is divided by the
    // texture's width and height.
    header.m_afShaderFactor[1] = 0.5f;
    header.m_afShaderFactor[2] = 4.0f;
    // Layer kinds 13 and 15 ask for a texel step; kind 1, used further down, does not.
    header.m_aLayers.Add(Layer(0, 13));
    VnDefMaterialNode* m = Build(header);
    // s = 4: (0.5, 4/256, 4/128, sqrt(0.015625^2 + 0.03125^2))
    EXPECT_FLOAT_EQ(0.5f, m->m_tail.m_vTexelStep.x);
    EXPECT_FLOAT_EQ(0.015625f, m->m_tail.m_vTexelStep.y);
    EXPECT_FLOAT_EQ(0.03125f, m->m_tail.m_vTexelStep.z);
    EXPECT_FLOAT_EQ(0.034938562f, m->m_tail.m_vTexelStep.w);
    // The step is a derived value; the factors themselves stay as the header gave them.
    EXPECT_FLOAT_EQ(0.5f, m->m_afShaderFactor[1]);

    // A factor below 1 counts as 1; no texel layer gives a zero step.
    VnDefMaterialHeader small;
    small.m_afShaderFactor[2] = 0.25f;
    small.m_aLayers.Add(Layer(0, 15));
    // Taken as it is, 0.25 would give 0.25/256; raised to 1 it gives 1/256.
    EXPECT_FLOAT_EQ(1.0f / 256.0f, Build(small)->m_tail.m_vTexelStep.y);
    VnDefMaterialHeader none;
    none.m_aLayers.Add(Layer(0, 1));
    // Only y, z and w are zero. x follows factor 1, which this header left unset, and is 0.04.
    EXPECT_EQ(VnVector4(0.04f, 0, 0, 0), Build(none)->m_tail.m_vTexelStep);
}

TEST_F(MaterialHeaderTest, ScreenCopyLayersAreRebasedAfterADeviceReset)
{
    VnTNodeRef<FakeTexture> before = m_links->MakeTexture("screen", 0x400000u);
    VnTNodeRef<FakeTexture> plain = m_links->MakeTexture("plain", 0);
    VnTNodeRef<VnDefMaterialNode> m = Make("Refract");
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->SetLayerTexture(0, plain);
    m->SetLayerTexture(1, before);
    // Replaces the screen target after the layers were filled, as a reset does, so the material
    // still holds the old texture until the next call.
    m_links->m_screenCopy = m_links->MakeTexture("after", 0x400000u);
    m_pManager->RebindScreenCopyLayers();
    EXPECT_EQ(plain.Get(), m->GetLayer(0).m_texture.Get());
    // The layer is recognised by the 0x400000 flag on its old texture; the unflagged texture on
    // layer 0 must stay.
    EXPECT_EQ(m_links->m_screenCopy.Get(), m->GetLayer(1).m_texture.Get());
}
} // namespace

namespace
{
TEST_F(MaterialManagerTest, TheRendererCoreReachesMaterialsThroughTheSeamWhileTheManagerIsOpen)
{
    // Opening the manager is what puts its services behind the seam.
    ASSERT_EQ(1, m_pManager->Open());
    m_pManager->OnInit();
    VnMaterialServices& seam = VnSeams::Materials();
    ASSERT_EQ(&m_pManager->GetServices(), &seam);

    VnNodeRef glow;
    ASSERT_EQ(1, seam.FindMaterial(glow, "Vn_Material_Glow_Add"));
    EXPECT_EQ(BuiltIn(VN_MAT_GLOW_ADD), glow.Get());
    VnNodeRef none;
    // A name that is not found returns 0 and leaves the reference empty, so callers can test
    // either one.
    EXPECT_EQ(0, seam.FindMaterial(none, "Vn_Material_Missing"));
    EXPECT_EQ(nullptr, none.Get());

    VnNodeRef made;
    ASSERT_EQ(1, seam.CreateMaterial(made));
    // The seam hands out plain node references; the cast gives access to the words and layers it
    // does not show.
    VnDefMaterialNode* pMade = dynamic_cast<VnDefMaterialNode*>(made.Get());
    ASSERT_NE(nullptr, pMade);
    seam.AddTextureLayer(made);
    EXPECT_EQ(1u, pMade->GetLayerCount());
    VnTNodeRef<FakeTexture> t = m_links->MakeTexture("T", 0);
    seam.SetLayerTexture(made, t);
    EXPECT_EQ(t.Get(), seam.GetLayerTexture(made));
    seam.SetLayerTexture(made, m_pManager); // not a texture definition: ignored
    // The refused call must not clear the layer: the earlier texture is still there.
    EXPECT_EQ(t.Get(), seam.GetLayerTexture(made));
    seam.SetBasicState(made, 0x1234u);
    EXPECT_EQ(0x1234u, seam.GetBasicState(made));
    seam.SetShaderCodeState(made, 0x10u);
    EXPECT_EQ(0x10u, pMade->m_auiShaderWords[0]);
    seam.ClearTextureLayers(made);
    EXPECT_EQ(0u, pMade->GetLayerCount());
    // With no layers left the answer is null, not a read of a first layer that does not exist.
    EXPECT_EQ(nullptr, seam.GetLayerTexture(made));
    seam.SetMapSwitches(0, 1);
    // The first argument switches normal maps and the second gloss maps; different values show
    // that they are not swapped.
    EXPECT_EQ(0u, m_pManager->m_uiEnableNormalMaps);
    EXPECT_EQ(1u, m_pManager->m_uiEnableGlossMaps);
    // Not a material: nothing happens and nothing is read.
    seam.AddTextureLayer(m_pManager);
    EXPECT_EQ(0u, seam.GetBasicState(m_pManager));

    m_pManager->Close();
    EXPECT_FALSE(VnSeams::HasMaterials());
    VnNodeRef after;
    // After Close the seam can still be called: it reports that nothing was found, so the renderer
    // core needs no check of its own before a lookup.
    EXPECT_EQ(0, VnSeams::Materials().FindMaterial(after, "Vn_Material_Glow_Add"));
}
} // namespace
