// Lights: definitions from chunk records, instances, the per-frame refresh and
// owner choice, and the light manager's per-entity gathering (candidates,
// order, records, key bits, the default light in viewer mode).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/containers/VnString.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// Fixture for the light tests. Light() builds a definition and its instance, Add() puts a light
// into active list 0, and GatherLights() reads that list together with m_Input and fills m_Out.
// The manager comes from GetInstance() and its list keeps what was added, so a test that gathers a
// second, independent set must reset the stacks first.
class LightTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        // The entity's box is the cube from -1 to 1: its middle is the origin and its reach is
        // half the diagonal, sqrt(3) = 1.732. The distances in the tests build on these two
        // numbers. The window scalar 0.5 comes back as the fourth ambient value.
        m_pManager = VnLightManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->SetBaseFlags(m_pManager->GetBaseFlags() | VN_BF_ENABLED);
        m_Input.vWorldMin = VnVector4(-1.0f, -1.0f, -1.0f, 0.0f);
        m_Input.vWorldMax = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
        m_Input.fWindowScalar = 0.5f;
    }
    // The active lists are emptied before the nodes are released, so no list entry outlives its
    // light. Resetting the seams also drops a camera pointer a test may have set to one of its
    // locals. The base goes last because m_app is still used here.
    void TearDown() override
    {
        m_pManager->GetStacks().ResetAll();
        m_Nodes.clear();
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        SceneTypesTest::TearDown();
    }
    // A light instance of a new definition, placed at the position (world matrix of both buffers).
    VnSgLightNode* Light(uint32_t uiFlags, float fRadius, const VnVector4& vAt, float fColour = 1.0f)
    {
        VnTNodeRef<VnDefLightNode> definition = m_pManager->CreateLightDefinition();
        definition->m_uiFlags = uiFlags;
        definition->m_fRadius = fRadius;
        // The colour has to be set before CreateInstance, since the instance takes colour,
        // intensity and inverse radius from the definition when it is made.
        for (int i = 0; i < 3; ++i) definition->m_afColour[i] = fColour;
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, "L", nullptr, 0), 1);
        VnSgLightNode* pLight = dynamic_cast<VnSgLightNode*>(instance.Get());
        EXPECT_NE(pLight, nullptr);
        for (uint32_t i = 0; i < 2; ++i) pLight->GetWorldMatrixForWrite(i).vTran = vAt;
        // These references keep the returned raw pointer valid until TearDown. The instance goes
        // in last, so m_Nodes.back() is the newest light; the debug text test relies on that.
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(instance.Get());
        return pLight;
    }
    // Takes the light's own intensity as its brightness and expects room in the list; a full list
    // answers 0. A failed ASSERT leaves only this helper, and the calling test runs on.
    void Add(VnSgLightNode* pLight)
    {
        ASSERT_EQ(m_pManager->GetStacks().AppendActiveLight(0, pLight, pLight->m_fLightIntensity), 1);
    }
    // The lights added in this order, then gathered into m_Out.
    void Gather(std::initializer_list<VnSgLightNode*> lights)
    {
        // Lights are appended to what the list already holds, because nothing is reset here. The
        // argument order is the list order, which decides between equal keys and which spots are
        // looked at.
        for (VnSgLightNode* pLight : lights) Add(pLight);
        m_pManager->GatherLights(m_Input, m_Out);
    }

    VnLightManager* m_pManager = nullptr;
    VnLightGatherInput m_Input;
    VnLightGatherOutput m_Out;
};

// The permission that makes a light a candidate for an entity's runtime lighting. A light without
// it is passed over even when it is in reach.
constexpr uint32_t kEntity = VN_LF_ALLOW_RUNTIME_ENTITY;

TEST_F(LightTest, HeaderBuildsDefinitionWithRadiusClampAndShadowValues)
{
    struct Case
    {
        float fRadius, fInner, fOuter;
        float fExpectRadius, fExpectShadowIntensity, fExpectAmbientBlend;
    };
    // Each angle is judged by itself: inner 45 gives shadow intensity 0.4 and outer 90 gives
    // ambient blend 0, while other angles carry over unchanged, so 45 with 120 gives 0.4 and 120.
    // A radius of 1e9 is held at 1e8, and a NaN radius also ends at that cap.
    const Case aCases[] = {
        {1e9f, 45.0f, 90.0f, 100000000.0f, 0.4f, 0.0f},
        {100000000.0f, 30.0f, 60.0f, 100000000.0f, 30.0f, 60.0f},
        {5.0f, 45.0f, 120.0f, 5.0f, 0.4f, 120.0f},
        {NAN, 10.0f, 90.0f, 100000000.0f, 10.0f, 0.0f},
    };
    for (const Case& c : aCases) {
        VnDefLightHeader header;
        header.m_uiLightFlags = VN_LIGHT_SPOT | kEntity;
        header.m_fRadius = c.fRadius;
        header.m_fInnerConeAngle = c.fInner;
        header.m_fOuterConeAngle = c.fOuter;
        header.m_afColour[0] = 0.25f;
        ASSERT_EQ(header.CreateDefNode(), 1);
        VnDefLightNode* pDefinition = dynamic_cast<VnDefLightNode*>(header.GetDefinition());
        ASSERT_NE(pDefinition, nullptr);
        EXPECT_EQ(pDefinition->m_fRadius, c.fExpectRadius);
        EXPECT_EQ(pDefinition->m_fShadowIntensity, c.fExpectShadowIntensity);
        EXPECT_EQ(pDefinition->m_fShadowAmbientBlend, c.fExpectAmbientBlend);
        EXPECT_EQ(pDefinition->m_fShadowRadius, 4.0f);
        EXPECT_EQ(pDefinition->m_uiFlags, VN_LIGHT_SPOT | kEntity);
        EXPECT_EQ(pDefinition->m_afColour[0], 0.25f);
        m_Nodes.push_back(VnNodeRef(pDefinition));
    }
}

TEST_F(LightTest, InstanceTakesColourIntensityAndInverseRadius)
{
    VnSgLightNode* pLight = Light(VN_LIGHT_POINT | kEntity, 4.0f, VnVector4(0, 0, 0, 1), 0.6f);
    EXPECT_FLOAT_EQ(pLight->m_afColour[1], 0.6f);
    EXPECT_FLOAT_EQ(pLight->m_fLightIntensity, 0.5999994f); // (3 x 0.6) x 0.333333
    EXPECT_EQ(pLight->m_fInvRadius, 0.25f);
    EXPECT_EQ(pLight->m_fRadius, 4.0f);

    // A zero radius keeps the previous inverse (1.0 when it never had another).
    VnSgLightNode* pZero = Light(VN_LIGHT_POINT | kEntity, 0.0f, VnVector4(0, 0, 0, 1));
    EXPECT_EQ(pZero->m_fInvRadius, 1.0f);
    pLight->m_fRadius = 0.0f;
    // The refresh must not divide by the zero radius, so the inverse 1 / 4 = 0.25 from creation
    // stays.
    pLight->RefreshFromDefinition();
    EXPECT_EQ(pLight->m_fInvRadius, 0.25f);

    // The multiplier scales the refreshed colour.
    pLight->m_fIntensityMultiplier = 2.0f;
    pLight->RefreshFromDefinition();
    EXPECT_FLOAT_EQ(pLight->m_afColour[0], 1.2f);
}

TEST_F(LightTest, UpdateRefreshesOnlyPermittedLightsAndChoosesOwner)
{
    VnTNodeRef<VnSgNode> parent(new VnSgNode());
    m_Nodes.push_back(parent.Get());
    struct Case
    {
        uint32_t uiFlags;
        bool bRefreshed;
        bool bOwnerIsParent;
    };
    // A refresh needs the runtime entity or the mood entity permission, and VN_LF_NO_RUNTIME_B
    // overrides it. VN_LF_NO_REGISTER stops only the owner choice: the colour is still refreshed.
    // A light that isn't refreshed doesn't get the parent as owner either.
    const Case aCases[] = {
        {VN_LIGHT_POINT | kEntity | VN_LF_SCOPE_PARENT, true, true},
        {VN_LIGHT_POINT | VN_LF_MOOD_ENTITY | VN_LF_SCOPE_PARENT, true, true},
        {VN_LIGHT_POINT | kEntity | VN_LF_SCOPE_PARENT | VN_LF_NO_REGISTER, true, false},
        {VN_LIGHT_POINT | VN_LF_SCOPE_PARENT, false, false},
        {VN_LIGHT_POINT | kEntity | VN_LF_SCOPE_PARENT | VN_LF_NO_RUNTIME_B, false, false},
    };
    for (const Case& c : aCases) {
        VnSgLightNode* pLight = Light(c.uiFlags, 1.0f, VnVector4(0, 0, 0, 1), 0.5f);
        pLight->SetParent(parent.Get());
        // 7.0 is a marker that differs from the definition's 0.5, so it survives only when Update
        // skips the refresh.
        pLight->m_afColour[0] = 7.0f;
        pLight->Update();
        EXPECT_EQ(pLight->m_afColour[0], c.bRefreshed ? 0.5f : 7.0f) << c.uiFlags;
        EXPECT_EQ(pLight->m_pRegisteredOwner == parent.Get(), c.bOwnerIsParent) << c.uiFlags;
    }
}

TEST_F(LightTest, DebugTextNamesTypeScopeAndMood)
{
    VnSgLightNode* pLight = Light(VN_LIGHT_SPOT | VN_LF_SCOPE_LOCAL | VN_LF_MOOD_AREA, 1.0f, VnVector4(0, 0, 0, 1));
    VnString text;
    pLight->GetDisplayText(text);
    EXPECT_STREQ(text.GetCStr(), "VnSgLightNode:\n\nLight Radius(m):1.000000\nIntensity:0.999999\n"
                                 "AllowRayCast,MoodLightArea,Scope:ParentRenderable\nLight Colour:"
                                 "\nR:1.000000\nG:1.000000\nB:1.000000");

    // Every permission and scope word, and the shadow values of a shadow caster; no ray casting.
    VnDefLightNode* pDefinition = Light(0, 2.5f, VnVector4(0, 0, 0, 1), 0.5f)->GetLightDefinition();
    // With ray casting off the word list starts with a comma, because the later words bring their
    // own comma in front.
    pDefinition->m_uiFlags = VN_LF_NO_RAY_CAST | VN_LF_ALLOW_RUNTIME_ENTITY | VN_LF_ALLOW_RUNTIME_AREA |
                             VN_LF_MOOD_ENTITY | VN_LF_ALLOW_SHADOW_CAST | VN_LF_SCOPE_PARENT_AREA;
    // Changed after the instance was made and without a refresh, yet the text shows it: flags,
    // colour and intensity follow the definition. The intensity is (0.5 + 0.5 + 2.0) x 0.333333 =
    // 0.999999, where the instance started with about 0.5.
    pDefinition->m_afColour[2] = 2.0f;
    VnSgLightNode* pCaster = dynamic_cast<VnSgLightNode*>(m_Nodes.back().Get());
    ASSERT_NE(pCaster, nullptr);
    pCaster->GetDisplayText(text);
    EXPECT_STREQ(text.GetCStr(), "VnSgLightNode:\n\nLight Radius(m):2.500000\nIntensity:0.999999\n"
                                 ",RunTimeLightEntity,RuntimeLightArea,MoodLightEntity,ShadowCast,Scope:ParentArea"
                                 "\nLight Colour:\nR:0.500000\nG:0.500000\nB:2.000000"
                                 "\nShadow Intensity:0.400000\nShadow Ambient Colour Blend:0.500000"
                                 "\nShadow Radius(m):4.000000");
    pDefinition->m_uiFlags = 0;
    pCaster->GetDisplayText(text);
    EXPECT_NE(std::string(text.GetCStr()).find("\nAllowRayCast,Scope:Global\nLight Colour:"), std::string::npos);

    // A light made directly, not by CreateInstance, has no definition; the text must then stop at
    // the notice instead of reading one.
    VnSgLightNode orphan;
    orphan.GetDisplayText(text);
    EXPECT_STREQ(text.GetCStr(), "VnSgLightNode:\nMissing Def!:");
}

TEST_F(LightTest, NoLightsGivesOnlyAmbientAndZeroKey)
{
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_TRUE(m_Out.bWritten);
    EXPECT_EQ(m_Out.uiLightCount, 0u);
    EXPECT_EQ(m_Out.uiLightKey, 0u);
    EXPECT_EQ(m_Out.afAmbient[0], 0.0f);
    EXPECT_EQ(m_Out.afAmbient[3], 0.5f);

    // Bounds without extent: nothing at all.
    m_Input.vWorldMax = m_Input.vWorldMin;
    m_pManager->GatherLights(m_Input, m_Out);
    // bWritten tells this case from an entity that merely has no lights, where the output is
    // written with a count of 0.
    EXPECT_FALSE(m_Out.bWritten);
}

TEST_F(LightTest, AmbientLightsAddUpAndAreScaled)
{
    Add(Light(VN_LIGHT_AMBIENT | kEntity, 1.0f, VnVector4(0, 0, 0, 1), 0.25f));
    Add(Light(VN_LIGHT_AMBIENT | kEntity, 1.0f, VnVector4(0, 0, 0, 1), 0.5f));
    // Only the second channel is scaled: 0.25 + 0.5 = 0.75 in the first, 0.75 x 2 = 1.5 in the
    // second. The fourth value is the window scalar and takes no part in the sum. Ambient lights
    // don't use up the count of sent lights.
    m_Input.afAmbientScale[1] = 2.0f;
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_EQ(m_Out.afAmbient[0], 0.75f);
    EXPECT_EQ(m_Out.afAmbient[1], 1.5f);
    EXPECT_EQ(m_Out.afAmbient[3], 0.5f);
    EXPECT_EQ(m_Out.uiLightCount, 0u);
}

TEST_F(LightTest, CandidatesSortDirectionalFirstThenNearerAndDimmer)
{
    // Two points of intensity 1 at d^2 = 4 and 1, a directional last in the list.
    VnSgLightNode* pFar = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(2, 0, 0, 1));
    VnSgLightNode* pNear = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(0, 1, 0, 1));
    VnSgLightNode* pSun = Light(VN_LIGHT_DIRECTIONAL | kEntity, 10.0f, VnVector4(0, 0, 0, 1));
    pSun->GetWorldMatrixForWrite(0).vRowZ = VnVector4(0, 0, 1, 0);
    // The directional light is added last, so its first place can only come from the sorting.
    // Three lights are in reach but two are sent, and pFar is the one dropped.
    Gather({pFar, pNear, pSun});
    ASSERT_EQ(m_Out.uiLightCount, 2u);
    EXPECT_EQ(m_Out.apSent[0], pSun);
    EXPECT_EQ(m_Out.apSent[1], pNear);
    // The key packs counts of the sent lights: directional from bit 0, point from bit 5, spot from
    // bit 10 and the total from bit 20. Here that is 1 + 32 + 2097152 = 2097185. A sent light n
    // owns records 2n and 2n + 1, and the odd one holds its direction or position.
    EXPECT_EQ(m_Out.uiLightKey, 1u | (1u << 5) | (2u << 20));
    // Directional: its Z row, w 0 replaced; point: position and 1/Radius.
    EXPECT_EQ(m_Out.aRecords[1].z, 1.0f);
    EXPECT_EQ(m_Out.aRecords[1].w, -1000000.0f);
    EXPECT_EQ(m_Out.aRecords[3].y, 1.0f);
    EXPECT_FLOAT_EQ(m_Out.aRecords[3].w, 0.1f);
    EXPECT_EQ(m_Out.aRecords[2].w, 0.0f);
    EXPECT_EQ(pNear->m_pLastLitEntity, nullptr);

    // At the same distance the dimmer light has the smaller key and goes first.
    m_pManager->GetStacks().ResetAll();
    VnSgLightNode* pBright = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(1, 0, 0, 1), 2.0f);
    VnSgLightNode* pDim = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(-1, 0, 0, 1), 0.5f);
    // The brighter light is listed first, so list order alone would give the opposite result.
    Gather({pBright, pDim});
    ASSERT_EQ(m_Out.uiLightCount, 2u);
    EXPECT_EQ(m_Out.apSent[0], pDim);
    EXPECT_EQ(m_Out.apSent[1], pBright);

    // Equal keys keep their gathering order.
    m_pManager->GetStacks().ResetAll();
    VnSgLightNode* pA = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(0, 0, 1, 1));
    VnSgLightNode* pB = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(0, 0, -1, 1));
    Gather({pA, pB});
    EXPECT_EQ(m_Out.apSent[0], pA);
    EXPECT_EQ(m_Out.apSent[1], pB);
}

TEST_F(LightTest, ReachPermissionsAndLimits)
{
    // Entity reach sqrt(3); a radius-1 light at x = 2.73 is just inside
    // (reach 2.732..), one at x = 2.74 is out.
    VnSgLightNode* pIn = Light(VN_LIGHT_POINT | kEntity, 1.0f, VnVector4(2.73f, 0, 0, 1));
    VnSgLightNode* pOut = Light(VN_LIGHT_POINT | kEntity, 1.0f, VnVector4(2.74f, 0, 0, 1));
    // It stands in the entity's middle with a radius of 10, so only the missing entity permission
    // keeps it out.
    VnSgLightNode* pAreaOnly = Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_AREA, 10.0f, VnVector4(0, 0, 0, 1));
    Gather({pOut, pAreaOnly, pIn});
    ASSERT_EQ(m_Out.uiLightCount, 1u);
    EXPECT_EQ(m_Out.apSent[0], pIn);

    // The vertex-light limit below 2 sends fewer; 0 sends none.
    m_pManager->m_uiMaxDynamicVertexLightsPerEntity = 0;
    // The list still holds pIn, so the count of 0 comes from the limit alone.
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_EQ(m_Out.uiLightCount, 0u);
    EXPECT_EQ(m_Out.uiLightKey, 0u);
    // Back above 2, so that the next check depends on bNoRuntimeLighting and not on the limit.
    m_pManager->m_uiMaxDynamicVertexLightsPerEntity = 10;

    // Runtime lighting switched off for the entity: nothing sent.
    m_Input.bNoRuntimeLighting = true;
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_EQ(m_Out.uiLightCount, 0u);
}

TEST_F(LightTest, OnlyTheFirstTwoPermittedSpotsAreLookedAt)
{
    // The first spot is out of reach, the second in, the third in but never a candidate.
    VnSgLightNode* pSpotFar = Light(VN_LIGHT_SPOT | kEntity, 1.0f, VnVector4(50, 0, 0, 1));
    VnSgLightNode* pSpot = Light(VN_LIGHT_SPOT | kEntity, 10.0f, VnVector4(0, 2, 0, 1));
    VnSgLightNode* pSpotThird = Light(VN_LIGHT_SPOT | kEntity, 10.0f, VnVector4(0, 0, 0, 1));
    pSpot->GetWorldMatrixForWrite(0).vRowZ = VnVector4(0, -1, 0, 0);
    // The list order matters: pSpotFar takes one of the two places although it is out of reach.
    // pSpotThird, at distance 0, would otherwise sort ahead of pSpot at squared distance 4.
    Gather({pSpotFar, pSpot, pSpotThird});
    ASSERT_EQ(m_Out.uiLightCount, 1u);
    EXPECT_EQ(m_Out.apSent[0], pSpot);
    EXPECT_EQ(m_Out.uiLightKey, (1u << 10) | (1u << 20));
    ASSERT_TRUE(m_Out.bHasSpots);
    EXPECT_EQ(m_Out.aSpotBlock[0].y, -1.0f);
    // Cone 45 / 90 degrees: cos 22.5 = 0.9238795, cos 45 = 0.7071068.
    EXPECT_NEAR(m_Out.aSpotBlock[2].x, 0.9238795f, 1e-6f);
    // The block holds cosines of half the cone angles, which is why 45 and 90 degrees appear as
    // 22.5 and 45.
    EXPECT_NEAR(m_Out.aSpotBlock[2].y, 0.7071068f, 1e-6f);
}

TEST_F(LightTest, FullListAndFiftyCandidatesAreBounded)
{
    for (uint32_t i = 0; i < VN_ACTIVE_LIGHT_CAPACITY; ++i)
        Add(Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(0, 0, static_cast<float>(i) * 0.01f, 1)));
    VnSgLightNode* pExtra = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(0, 0, 0, 1));
    // Appended directly because Add() would fail on the 0 that a full list returns.
    EXPECT_EQ(m_pManager->GetStacks().AppendActiveLight(0, pExtra, 1.0f), 0);
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_EQ(m_Out.uiLightCount, 2u);
    // The key counts the lights sent, not the candidates: 64 + 2097152 for two point lights.
    EXPECT_EQ(m_Out.uiLightKey, (2u << 5) | (2u << 20));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(m_Out.aRecords[i].x));
        EXPECT_TRUE(std::isfinite(m_Out.aRecords[i].w));
    }
}

TEST_F(LightTest, NegativeAndZeroRadiusGiveFiniteRecords)
{
    // Both stay in reach: 1.732 - 0.5 still covers distance 0, and 1.732 + 0 covers 0.5. The
    // nearer one sorts first, so record 1 belongs to the negative radius and record 3 to the zero
    // radius.
    Gather({Light(VN_LIGHT_POINT | kEntity, -0.5f, VnVector4(0, 0, 0, 1)),
            Light(VN_LIGHT_POINT | kEntity, 0.0f, VnVector4(0.5f, 0, 0, 1))});
    ASSERT_EQ(m_Out.uiLightCount, 2u);
    EXPECT_EQ(m_Out.aRecords[1].w, -1000000.0f); // 1 / -0.5 is below the floor
    EXPECT_EQ(m_Out.aRecords[3].w, 1.0f);        // radius 0 kept the inverse 1.0
}

TEST_F(LightTest, DefaultPointLightSitsAtTheCameraInViewerMode)
{
    // The default light and its definition exist once OnInit has run. No light is appended in this
    // test, so whatever is sent below is the default light.
    ASSERT_EQ(m_pManager->OnInit(), 1);
    VnSgLightNode* pDefault = m_pManager->GetDefaultLight();
    ASSERT_NE(pDefault, nullptr);
    ASSERT_NE(m_pManager->GetDefaultLightDefinition(), nullptr);
    EXPECT_EQ(m_pManager->GetDefaultLightDefinition()->m_fRadius, 1000000.0f);
    EXPECT_EQ(m_pManager->GetDefaultLightDefinition()->m_uiFlags, 0x6062u);

    VnSgTransformNode camera;
    camera.GetWorldMatrixForWrite(0).vTran = VnVector4(0, 0, 5, 1);
    VnTestCameraPointer cameras;
    cameras.m_pCamera = &camera;
    // The seam points at locals of this test; TearDown resets it, and nothing may gather between
    // the two.
    VnSeams::SetCameras(&cameras);

    // Disabled (not viewer mode): nothing.
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_EQ(m_Out.uiLightCount, 0u);

    m_pManager->m_uiDefaultLightDisabled = 0;
    // An entity with pre-lit data gets no default light, even while that light is switched on.
    m_Input.bHasPreLit = true;
    m_pManager->GatherLights(m_Input, m_Out);
    EXPECT_EQ(m_Out.uiLightCount, 0u);

    m_Input.bHasPreLit = false;
    m_pManager->GatherLights(m_Input, m_Out);
    ASSERT_EQ(m_Out.uiLightCount, 1u);
    EXPECT_EQ(m_Out.apSent[0], pDefault);
    EXPECT_EQ(m_Out.aRecords[1].z, 5.0f);
    // The inverse of the radius 1000000 is 1e-6, small enough to be replaced by the floor value.
    // The 1e-4 of a radius of 10000 is still kept as it is.
    EXPECT_EQ(m_Out.aRecords[1].w, -1000000.0f);
    EXPECT_EQ(m_Out.uiLightKey, (1u << 5) | (1u << 20));
}
} // namespace

// A light whose reach (its radius and the entity's) comes exactly to the
// entity's middle is still a candidate; a little further it is not. A very
// large radius keeps its small inverse in the record rather than counting as
// unbounded. Entity from (0, 0, 0) to (0, 0, 2): middle (0, 0, 1), reach 1.
TEST_F(LightTest, ALightReachingExactlyToTheEntityIsACandidate)
{
    m_Input.vWorldMin = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_Input.vWorldMax = VnVector4(0.0f, 0.0f, 2.0f, 0.0f);
    struct Case
    {
        float fRadius, fZ;
        uint32_t uiCount;
        float fInverse; // the record's w: 1 / radius
    };
    const Case cases[] = {
        {2.0f, 4.0f, 1u, 0.5f},           // 1 + 2 = 3 to the middle: exactly in reach
        {2.0f, -2.0f, 1u, 0.5f},          // the same below
        {2.0f, 4.5f, 0u, 0.0f},           // 3.5 away: out of reach
        {10000.0f, 5000.0f, 1u, 1.0e-4f}, // far, but its radius reaches
    };
    for (const Case& c : cases) {
        // Without this the lights of earlier cases would stay in the list and be counted again.
        m_pManager->GetStacks().ResetAll();
        VnSgLightNode* pLight = Light(VN_LIGHT_POINT | kEntity, c.fRadius, VnVector4(0.0f, 0.0f, c.fZ, 1.0f));
        Gather({pLight});
        ASSERT_EQ(m_Out.uiLightCount, c.uiCount) << c.fRadius << " at " << c.fZ;
        if (!c.uiCount) continue;
        EXPECT_EQ(m_Out.apSent[0], pLight);
        EXPECT_FLOAT_EQ(m_Out.aRecords[1].w, c.fInverse) << c.fRadius;
    }
}

// The light's type outweighs any distance: a point light far off still goes
// before a spot light close by (keys 10000 + 16 and 20000 + 1).
TEST_F(LightTest, TheTypeOutweighsTheDistanceInTheOrder)
{
    VnSgLightNode* pSpot = Light(VN_LIGHT_SPOT | kEntity, 10.0f, VnVector4(1, 0, 0, 1));
    VnSgLightNode* pPoint = Light(VN_LIGHT_POINT | kEntity, 10.0f, VnVector4(4, 0, 0, 1));
    // The spot is both nearer and first in the list, so only the type part of the key can put the
    // point light ahead. Both are within 1.732 + 10 of the middle.
    Gather({pSpot, pPoint});
    ASSERT_EQ(m_Out.uiLightCount, 2u);
    EXPECT_EQ(m_Out.apSent[0], pPoint);
    EXPECT_EQ(m_Out.apSent[1], pSpot);
    EXPECT_EQ(m_Out.uiLightKey, (1u << 5) | (1u << 10) | (2u << 20));
}
