// The shadow manager: cascade texture bias, a cascade fitted by hand (box,
// radius, texel snapping and camera placement), which cascades are drawn for
// rising, equal and broken split distances, and shadow projectors' frusta.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnEntityFrameServices.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/lights/VnShadowManager.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestInstanceAs.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/engine/VnTestSeam.h"

namespace
{
class ShadowManagerTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_manager = new VnShadowManager();
        m_manager->m_uiEnableShadowMapping = 1;
        m_player = new VnSgWindowNode();
        m_view = new VnSgCameraNode();
    }
    void TearDown() override
    {
        m_manager->Cleanup();
        m_manager = nullptr;
        m_player = nullptr;
        m_view = nullptr;
        SceneTypesTest::TearDown();
    }
    void MakeCascades()
    {
        ASSERT_EQ(m_manager->OnInit(), 1);
        // Without a device no shadow map is made; the cascade logic runs all the same.
        m_manager->m_uiEnableShadowMapping = 1;
    }
    // The view camera placed by the view matrix, its projection of x and y scale fScale, near and far as given.
    void SetView(const VnMatrix44& view, float fScale, float fNear, float fFar)
    {
        VnMatrix44 projection;
        projection.SetPerspectiveScales(fScale, fScale, fNear, fFar);
        m_view->SetViewAndProjection(view, projection);
    }
    VnTNodeRef<VnShadowManager> m_manager;
    VnTNodeRef<VnSgWindowNode> m_player;
    VnTNodeRef<VnSgCameraNode> m_view;
};

TEST_F(ShadowManagerTest, CascadeBiasMapsClipSpaceOntoTheCascadesQuarter)
{
    // Clip (1, 1) is the top right corner: u = 0.25 + offset x, v = -0.25 + offset y.
    const struct
    {
        uint32_t k;
        float u, v;
    } aCases[] = {{0, 0.5f, 0.0f}, {1, 1.0f, 0.0f}, {2, 0.5f, 0.5f}};
    for (const auto& c : aCases) {
        VnMatrix44 bias;
        m_manager->GetCascadeTextureBias(c.k, bias);
        const VnVector4 t = VnTestApplyMatrix(bias, VnVector4(1.0f, 1.0f, 0.5f, 1.0f));
        EXPECT_FLOAT_EQ(t.x, c.u) << c.k;
        EXPECT_FLOAT_EQ(t.y, c.v) << c.k;
        EXPECT_FLOAT_EQ(t.z, 0.5f - 0.0015f) << c.k;
    }
    VnMatrix44 untouched = VnMatrix44::MakeIdentity();
    m_manager->GetCascadeTextureBias(3, untouched);
    EXPECT_EQ(untouched, VnMatrix44::MakeIdentity());
    m_manager->m_uiMaxShadowCasters = 25;
    EXPECT_EQ(m_manager->ClampMaxShadowCasters(), 10u);
    EXPECT_EQ(m_manager->m_uiMaxShadowCasters, 10u);
}

TEST_F(ShadowManagerTest, FitsTheMiddleCascadeAroundItsSliceAndSnapsToTexels)
{
    MakeCascades();
    ASSERT_NE(m_manager->GetCascadeCamera(1), nullptr);
    EXPECT_STREQ(m_manager->GetCascadeCamera(1)->GetName(), "Shadow Camera Cascade[1]");
    EXPECT_STREQ(m_manager->GetCascadeWindow(2)->GetName(), "Shadow Window Cascade[2]");
    // A view at the origin with x and y scale 1, near 0.5 and far 1: depth
    // scale 2, so the unit cube's corners come back at z = 0 and z = 1 and
    // the edges run along +z. Cascade 1 (5 to 20): box x, y in [-1, 1], z in
    // [5, 20], centre (0, 0, 12.5), r = sqrt(1 + 1 + 7.5^2) = 7.6321688, R = 22.896506.
    m_manager->m_vDefaultShadowMapDirection = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    SetView(VnMatrix44::MakeIdentity(), 1.0f, 0.5f, 1.0f);
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    VnSgCameraNode* pCamera = m_manager->GetActiveCascadeCamera(1);
    ASSERT_EQ(pCamera, m_manager->GetCascadeCamera(1));
    const float fR = 22.896506f;
    EXPECT_NEAR(pCamera->GetOrthoScaleX(), 2.0f * fR, 1e-3f);
    EXPECT_NEAR(pCamera->GetOrthoScaleY(), 2.0f * fR, 1e-3f);
    EXPECT_FLOAT_EQ(pCamera->GetNearZ(), 0.01f);
    EXPECT_FLOAT_EQ(pCamera->GetFarZ(), 100.0f);
    // Light straight down: the light's X is -x, Y is +z, Z (towards the
    // ground) -y. Y . c = 12.5 is 139.76 texels of R / 256: snapped up to 140,
    // 12.521534; X . c = 0 stays 0. The eye is 50 above the snapped centre.
    const VnMatrix44& rLocal = *pCamera->GetLocalMatrixForEdit();
    EXPECT_NEAR(rLocal.vTran.x, 0.0f, 1e-4f);
    EXPECT_NEAR(rLocal.vTran.y, 50.0f, 1e-4f);
    EXPECT_NEAR(rLocal.vTran.z, 12.521534f, 1e-4f);
    EXPECT_NEAR(rLocal.vRowZ.y, -1.0f, 1e-6f);
    EXPECT_NEAR(rLocal.vRowY.z, 1.0f, 1e-6f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m_manager->GetCascadeMatrix(1).At(r, c)));
    EXPECT_EQ(m_manager->GetSubmittedCount(VnApplicationBase::GetUpdateIndex()), 3u);
}

TEST_F(ShadowManagerTest, TheSunLightsFrameReplacesTheDefaultDirection)
{
    MakeCascades();
    // The view moved 3 to the right: cascade 1's centre is (3, 0, 12.5) in the
    // world, R = 22.896506 as above, one texel R / 256 = 0.089439477.
    VnMatrix44 view;
    view.SetTranslation(-3.0f, 0.0f, 0.0f);
    SetView(view, 1.0f, 0.5f, 1.0f);
    m_manager->m_vDefaultShadowMapDirection = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    // Default frame: X = -x, so -3 is -33.54 texels, snapped up to -33: x = 2.951503.
    EXPECT_NEAR(m_manager->GetCascadeCamera(1)->GetLocalMatrixForEdit()->vTran.x, 2.951503f, 1e-4f);

    // A sun whose rows are X = +z, Y = +x, Z = +y: 3 on Y is 33.54 texels,
    // snapped up to 34: x = 3.040942; 12.5 on X snaps to 12.521534.
    VnLightManager* pLights = VnLightManager::GetInstance();
    ASSERT_NE(pLights, nullptr);
    VnTNodeRef<VnSgLightNode> sun(new VnSgLightNode());
    sun->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) =
        VnMatrix44({0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0, 0, 0, 1});
    pLights->SetSunLight(sun.Get());
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    pLights->SetSunLight(nullptr);
    const VnVector4& rEye = m_manager->GetCascadeCamera(1)->GetLocalMatrixForEdit()->vTran;
    EXPECT_NEAR(rEye.x, 3.040942f, 1e-4f);
    EXPECT_NEAR(rEye.y, 50.0f, 1e-4f);
    EXPECT_NEAR(rEye.z, 12.521534f, 1e-4f);
}

TEST_F(ShadowManagerTest, OnlyRisingSplitsAreDrawnAndAnUnfittedCascadeEndsTheSubmission)
{
    MakeCascades();
    SetView(VnMatrix44::MakeIdentity(), 1.7320508f, 0.01f, 1000.0f);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    // A fourth split equal to the third disables cascade 2 only.
    m_manager->m_afSplitDistances[3] = 20.0f;
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    EXPECT_EQ(m_manager->GetSubmittedCount(uiBuffer), 2u);
    EXPECT_EQ(m_manager->GetActiveCascadeCamera(2), nullptr);
    VnMatrix44 aMatrices[3];
    ASSERT_TRUE(m_manager->GetCascadeMatrices(aMatrices));
    EXPECT_EQ(aMatrices[1], m_manager->GetCascadeMatrix(1));
    // Receivers read the three far splits and the default strength beside the matrices.
    float afData[4] = {};
    ASSERT_TRUE(m_manager->GetShadowData(afData));
    EXPECT_EQ(afData[0], 5.0f);
    EXPECT_EQ(afData[1], 20.0f);
    EXPECT_EQ(afData[2], 20.0f);
    EXPECT_EQ(afData[3], 0.3f);
    // The default 60-degree view: cascade 1 gets R = 3 sqrt(2 tan^2 30 + 7.5^2) = 22.633.
    EXPECT_NEAR(m_manager->GetCascadeCamera(1)->GetOrthoScaleX(), 2.0f * 22.633f, 2e-3f);

    // A shadow window as the player's view starts nothing.
    m_player->SetBaseFlagBits(VN_SHADOW_PASS_BASE_FLAG);
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    EXPECT_EQ(m_manager->GetSubmittedCount(uiBuffer), 0u);
    EXPECT_FALSE(m_manager->GetCascadeMatrices(aMatrices));
    EXPECT_FALSE(m_manager->GetShadowData(afData));
    m_player->ClearBaseFlagBits(VN_SHADOW_PASS_BASE_FLAG);

    // A fresh manager whose first cascade can never be fitted submits nothing,
    // though cascade 2 is valid.
    m_manager->Cleanup();
    m_manager = new VnShadowManager();
    MakeCascades();
    m_manager->m_afSplitDistances[1] = -1.0f;
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    EXPECT_NE(m_manager->GetActiveCascadeCamera(2), nullptr);
    EXPECT_EQ(m_manager->GetSubmittedCount(uiBuffer), 0u);
}

// A frame whose list filter lets no list through draws no mesh, so nothing reads the map: no cascade is drawn. A
// filter naming one list (the debug view's steps, first and last list) still draws them all.
TEST_F(ShadowManagerTest, AFrameThatDrawsNoMeshDrawsNoCascade)
{
    MakeCascades();
    SetView(VnMatrix44::MakeIdentity(), 1.0f, 0.5f, 1.0f);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const struct
    {
        int32_t iFilter;
        uint32_t uiSubmitted;
    } aCases[] = {
        {-1, 3}, {0, 3}, {VN_RENDER_LIST_COUNT - 1, 3}, {VN_RENDER_LIST_COUNT, 0}, {VN_RENDER_LIST_COUNT + 1, 0},
        {-2, 0}, {-1, 3}};
    int32_t& iFilter = VnGetRenderSettings().m_iListFilter;
    for (const auto& c : aCases) {
        iFilter = c.iFilter;
        const uint32_t uiDependentsBefore = m_player->GetDependentWindowCount(uiBuffer);
        m_manager->PrepareCascades(m_view.Get(), m_player.Get());
        VnMatrix44 aMatrices[3];
        EXPECT_EQ(m_manager->GetSubmittedCount(uiBuffer), c.uiSubmitted) << c.iFilter;
        EXPECT_EQ(m_manager->GetCascadeMatrices(aMatrices), c.uiSubmitted > 0) << c.iFilter;
        EXPECT_EQ(m_player->GetDependentWindowCount(uiBuffer) - uiDependentsBefore, c.uiSubmitted) << c.iFilter;
    }
    iFilter = -1;
}

// The two shadow materials by name.
class ShadowMaterials : public VnMaterialServices
{
public:
    int FindMaterial(VnNodeRef& out, const char* pcName) override
    {
        const std::string name(pcName);
        out = name == "Vn_Material_ToShadowMap"           ? m_toMap.Get()
              : name == "Vn_Material_ParticleToShadowMap" ? m_particles.Get()
                                                          : nullptr;
        return out ? 1 : 0;
    }
    VnTNodeRef<VnDefMaterialNode> m_toMap{new VnDefMaterialNode()};
    VnTNodeRef<VnDefMaterialNode> m_particles{new VnDefMaterialNode()};
};

TEST_F(ShadowManagerTest, TheShadowMaterialsGetTheSplitsAndStrengthForTheBuffer)
{
    MakeCascades();
    ShadowMaterials materials;
    materials.m_toMap->GetPixelConstants().Add(VnMaterialShaderConstant());
    materials.m_particles->GetVertexConstants().Add(VnMaterialShaderConstant());
    const VnTestSeam<VnMaterialServices> materialSeam(&VnSeams::SetMaterials, &materials);
    m_manager->m_fShadowStrength = 0.5f;
    m_view->SetViewAndProjection(VnMatrix44::MakeIdentity(), VnMatrix44::MakeIdentity());
    m_manager->PrepareCascades(m_view.Get(), m_player.Get());
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex() & 1;
    const VnVector4 expected(5.0f, 20.0f, 60.0f, 0.5f);
    EXPECT_EQ(materials.m_toMap->GetPixelConstants()[0].m_avValue[uiBuffer], expected);
    EXPECT_EQ(materials.m_particles->GetVertexConstants()[0].m_avValue[uiBuffer], expected);
    EXPECT_EQ(materials.m_toMap->GetPixelConstants()[0].m_avValue[uiBuffer ^ 1], VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
}

// The provider it replaced answers everything that is not about shadows.
class VisibilitySets : public VnEntityFrameServices
{
public:
    bool IsPvsEnabled() override { return true; }
    int32_t GetDebugSectionIndex() override { return 7; }
};

TEST_F(ShadowManagerTest, WhileOpenItAnswersShadowsAndPassesTheRestOn)
{
    VisibilitySets sets;
    const VnTestSeam<VnEntityFrameServices> frameSeam(&VnSeams::SetEntityFrame, &sets);
    ASSERT_EQ(m_manager->Open(), 1);
    EXPECT_EQ(&VnSeams::EntityFrame(), static_cast<VnEntityFrameServices*>(m_manager.Get()));
    EXPECT_TRUE(VnSeams::EntityFrame().IsPvsEnabled());
    EXPECT_EQ(VnSeams::EntityFrame().GetDebugSectionIndex(), 7);
    EXPECT_FLOAT_EQ(VnSeams::EntityFrame().GetShadowClipPlaneHeight(), 3.0f);
    VnSeams::EntityFrame().SetLightDirection(VnVector4(0.0f, 3.0f, 4.0f, 1.0f));
    EXPECT_FLOAT_EQ(m_manager->m_vShadowDirection.z, 0.8f);
    EXPECT_FLOAT_EQ(m_manager->m_vShadowDirection.w, 0.0f);
    m_manager->Close();
    EXPECT_EQ(&VnSeams::EntityFrame(), &sets);
}

// The shadow focus is the entity the player's actor names to the light manager; without one the question passes on.
TEST_F(ShadowManagerTest, TheShadowFocusIsThePlayersEntityTheLightManagerWasGiven)
{
    VnLightManager* pLights = VnLightManager::GetInstance();
    ASSERT_NE(pLights, nullptr);
    VnTNodeRef<VnSgTransformNode> player(new VnSgTransformNode()), other(new VnSgTransformNode());
    VisibilitySets sets;
    const VnTestSeam<VnEntityFrameServices> frameSeam(&VnSeams::SetEntityFrame, &sets);
    ASSERT_EQ(m_manager->Open(), 1);
    EXPECT_FALSE(VnSeams::EntityFrame().IsShadowFocus(player.Get()));
    pLights->SetDesignatedEntity(player.Get(), VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_TRUE(VnSeams::EntityFrame().IsShadowFocus(player.Get()));
    EXPECT_FALSE(VnSeams::EntityFrame().IsShadowFocus(other.Get()));
    EXPECT_FALSE(VnSeams::EntityFrame().IsShadowFocus(nullptr));
    pLights->SetDesignatedEntity(nullptr, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_manager->Close();
}

// Shadow casters are cut above the height of the player's place; an entity marked as shadow focus hands over its
// matrix but sets no height.
TEST_F(ShadowManagerTest, TheClipHeightIsMeasuredFromThePlayersPlaceNotTheFocusMatrix)
{
    VnLightManager* pLights = VnLightManager::GetInstance();
    ASSERT_NE(pLights, nullptr);
    VnTNodeRef<VnSgTransformNode> player(new VnSgTransformNode());
    VisibilitySets sets;
    const VnTestSeam<VnEntityFrameServices> frameSeam(&VnSeams::SetEntityFrame, &sets);
    ASSERT_EQ(m_manager->Open(), 1);
    VnMatrix44 focus = VnMatrix44::MakeIdentity();
    focus.vTran = VnVector4(4.0f, 10.0f, 5.0f, 1.0f);
    VnSeams::EntityFrame().SetShadowFocusMatrix(focus);
    ASSERT_NE(m_manager->GetFocusMatrix(), nullptr);
    EXPECT_FLOAT_EQ(m_manager->GetFocusMatrix()->vTran.y, 10.0f);
    float fHeight = -1.0f;
    EXPECT_FALSE(VnSeams::EntityFrame().GetShadowFocusHeight(fHeight));
    pLights->SetDesignatedEntity(player.Get(), VnVector4(1.0f, 2.5f, 3.0f, 0.0f));
    EXPECT_TRUE(VnSeams::EntityFrame().GetShadowFocusHeight(fHeight));
    EXPECT_FLOAT_EQ(fHeight, 2.5f);
    pLights->SetDesignatedEntity(nullptr, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(VnSeams::EntityFrame().GetShadowFocusHeight(fHeight));
    m_manager->Close();
}

TEST_F(ShadowManagerTest, AQualityAppliedBeforeTheManagerOpenedSwitchesItsShadowsAtOpen)
{
    // The settings apply the quality while the window manager opens, when no
    // shadow manager answers the seam yet; opening takes the quality's switch.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    ASSERT_NE(pWindows, nullptr);
    VnGraphicsSettings& rGraphics = pWindows->GetGraphicsSettings();
    const uint32_t uiBefore = rGraphics.m_uiAppliedQuality;
    struct Case
    {
        uint32_t uiQuality;
        uint32_t uiShadows;
    };
    // Off at the two low qualities, on at the two high ones.
    const Case aCases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    for (const Case& rCase : aCases) {
        rGraphics.SetQuality(rCase.uiQuality);
        ASSERT_EQ(rGraphics.m_uiAppliedQuality, rCase.uiQuality);
        m_manager->m_uiEnableShadowMapping = 1; // as constructed
        ASSERT_EQ(m_manager->Open(), 1);
        EXPECT_EQ(m_manager->m_uiEnableShadowMapping, rCase.uiShadows) << "quality " << rCase.uiQuality;
        m_manager->Close();
    }
    rGraphics.SetQuality(uiBefore);
}

TEST_F(ShadowManagerTest, ShadowProjectorsUseNinetyDegreesAndAFixedFarPlane)
{
    MakeCascades();
    ASSERT_EQ(m_manager->GetShadowProjectors().GetCount(), 10);
    auto* pProjector = dynamic_cast<VnSgShadowProjectorNode*>(m_manager->GetShadowProjectors().GetAt(0));
    ASSERT_NE(pProjector, nullptr);
    EXPECT_FLOAT_EQ(pProjector->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran.y, 10.0f);
    pProjector->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).SetIdentity();
    pProjector->Render();
    // 90 degrees: scales 1; (1, 2, 5) is (1, -2, 5) in view, texture (3, 3.5) over w 5.
    const VnVector4 t = VnTestApplyMatrix(pProjector->GetTextureMatrix(), VnVector4(1.0f, 2.0f, 5.0f, 1.0f));
    EXPECT_NEAR(t.x / t.w, 0.6f, 1e-6f);
    EXPECT_NEAR(t.y / t.w, 0.7f, 1e-6f);
    // Depth scale 500 / (500 - 0.01).
    EXPECT_NEAR(pProjector->GetProjection().At(2, 2), 500.0f / 499.99f, 1e-6f);

    // A definition's far distance never changes the projection.
    VnTNodeRef<VnDefShadowProjectorNode> definition(new VnDefShadowProjectorNode());
    definition->m_fFarZ = 3.0f;
    VnTNodeRef<VnSgNode> instance;
    auto* pAuthored = VnTestInstanceAs<VnSgShadowProjectorNode>(*definition, instance, "Blob");
    ASSERT_NE(pAuthored, nullptr);
    EXPECT_EQ(pAuthored->OnInit(), 1);
    pAuthored->Render();
    EXPECT_NEAR(pAuthored->GetProjection().At(2, 2), 500.0f / 499.99f, 1e-6f);
    // A zero field of view keeps the last (identity) matrices.
    definition->m_fHorizFov = 0.0f;
    VnTNodeRef<VnSgNode> second;
    ASSERT_EQ(definition->CreateInstance(second, 0, "Flat", nullptr, 0), 1);
    auto* pFlat = dynamic_cast<VnSgShadowProjectorNode*>(second.Get());
    pFlat->Render();
    EXPECT_EQ(pFlat->GetTextureMatrix(), VnMatrix44::MakeIdentity());
}
} // namespace

namespace
{
// Resetting every manager's nodes (as a workspace load does) must leave the
// cascade windows and cameras marked as the shadow pass: projectors and the
// shadow manager itself tell a shadow window by that mark alone.
TEST_F(ShadowManagerTest, CascadeWindowsKeepTheShadowPassMarkThroughAReset)
{
    MakeCascades();
    ASSERT_GT(m_manager->m_uiShadowMapCasterCount, 0u);
    for (uint32_t i = 0; i < m_manager->m_uiShadowMapCasterCount; ++i) {
        VnSgWindowNode* pWindow = m_manager->GetCascadeWindow(i);
        VnSgCameraNode* pCamera = m_manager->GetCascadeCamera(i);
        ASSERT_NE(pWindow, nullptr) << i;
        ASSERT_NE(pCamera, nullptr) << i;
        pWindow->Reset();
        pCamera->Reset();
        EXPECT_TRUE(pWindow->HasBaseFlags(VN_SHADOW_PASS_BASE_FLAG)) << i;
        EXPECT_TRUE(pCamera->HasBaseFlags(VN_SHADOW_PASS_BASE_FLAG)) << i;
    }
}
} // namespace

TEST_F(ShadowManagerTest, SettingsAreDeclaredWithTheirDefaultsRangesAndTheDesignersHeading)
{
    EXPECT_FLOAT_EQ(m_manager->m_fLbf, 1.0004f);
    EXPECT_FLOAT_EQ(m_manager->m_fMinVar, 700.0f);
    ASSERT_NE(VnShadowManager::ms_pTypeRecord, nullptr);
    const VnAttribute* pTable = VnShadowManager::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    const struct
    {
        const char* pcName;
        int iMin, iMax;
    } aRanges[] = {{"m_uiShadowMapCasterCount", 0, 3}, {"m_uiEnableShadowMapping", 0, 1}};
    for (const auto& c : aRanges) {
        const VnAttribute* pAttribute = pTable->FindChild(c.pcName);
        ASSERT_NE(pAttribute, nullptr) << c.pcName;
        EXPECT_EQ(pAttribute->GetType().GetMinInt(), c.iMin) << c.pcName;
        EXPECT_EQ(pAttribute->GetType().GetMaxInt(), c.iMax) << c.pcName;
    }
    // Every setting is saved with the state; the heading comes right before the designers' three.
    int iHeading = -1;
    for (uint32_t i = 0; i < pTable->GetChildCount(); ++i) {
        const VnAttribute* pChild = pTable->GetChild(i);
        if (pChild->GetName() == "Shadow Designer Modifiers") {
            iHeading = static_cast<int>(i);
            EXPECT_EQ(pChild->GetType().GetPresentation(), VN_ATTR_PRESENT_GROUP);
            continue;
        }
        if (pChild->GetType().GetPresentation() == VN_ATTR_PRESENT_GROUP) continue;
        EXPECT_TRUE(pChild->GetType().HasFlag(VN_ATTR_STATE)) << pChild->GetName().GetCStr();
    }
    ASSERT_GE(iHeading, 0);
    ASSERT_LT(static_cast<uint32_t>(iHeading) + 3, pTable->GetChildCount());
    EXPECT_EQ(pTable->GetChild(iHeading + 1)->GetName(), "ShadowClipPlaneHeight");
    const VnAttribute* pPls = pTable->GetChild(iHeading + 2);
    EXPECT_EQ(pPls->GetName(), "UsePlsForShadowMapDirection");
    EXPECT_EQ(pPls->GetType().GetPresentation(), VN_ATTR_PRESENT_BIT);
    EXPECT_EQ(pPls->GetBitIndex(), 0);
    EXPECT_EQ(pTable->GetChild(iHeading + 3)->GetName(), "DefaultShadowMapDirection");
}

TEST_F(ShadowManagerTest, CleanupDropsCamerasAndWindowsButKeepsTheShadowProjectors)
{
    MakeCascades();
    ASSERT_EQ(m_manager->GetShadowProjectors().GetCount(), 10);
    m_manager->Cleanup();
    EXPECT_EQ(m_manager->GetCascadeCamera(0), nullptr);
    EXPECT_EQ(m_manager->GetCascadeWindow(0), nullptr);
    EXPECT_EQ(m_manager->GetShadowProjectors().GetCount(), 10);
}

TEST_F(ShadowManagerTest, CascadesFollowTheCameraManagersCurrentCameraNotThePlayerWindows)
{
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pShadows, nullptr);
    ASSERT_NE(pEntities, nullptr);
    ASSERT_NE(pCameras, nullptr);
    if (!pShadows->GetCascadeCamera(0)) {
        ASSERT_EQ(pShadows->OnInit(), 1);
    }
    pShadows->m_uiEnableShadowMapping = 1;
    // The player window is drawn from its own camera (near 1, far 90); the
    // camera manager's current camera (the debug camera, say) has near 2, far 300.
    VnTNodeRef<VnSgCameraNode> debugCamera(new VnSgCameraNode());
    m_view->SetNearZ(1.0f);
    m_view->SetFarZ(90.0f);
    debugCamera->SetNearZ(2.0f);
    debugCamera->SetFarZ(300.0f);
    m_player->SetActiveCamera(m_view.Get());
    pCameras->SetActiveCamera(debugCamera.Get());
    ASSERT_EQ(pCameras->GetActiveCamera(), debugCamera.Get());
    pEntities->PreparePlayerView(m_player.Get());
    EXPECT_FLOAT_EQ(pShadows->m_fViewNear, 2.0f);
    EXPECT_FLOAT_EQ(pShadows->m_fViewFar, 300.0f);
    // Without a current camera the window's own is used.
    pCameras->SetActiveCamera(nullptr);
    pEntities->PreparePlayerView(m_player.Get());
    EXPECT_FLOAT_EQ(pShadows->m_fViewNear, 1.0f);
    EXPECT_FLOAT_EQ(pShadows->m_fViewFar, 90.0f);
}

// A cascade window draws into a quarter of a square map from a square ortho
// box: its update must leave the cascade camera's aspect at 1 whatever the
// target it would otherwise measure (here a 1280 x 720 default target).
TEST_F(ShadowManagerTest, ACascadeWindowsUpdateKeepsItsCamerasSquareAspect)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    ASSERT_NE(pWindows, nullptr);
    MakeCascades();
    VnSgWindowNode* pWindow = m_manager->GetCascadeWindow(1);
    VnSgCameraNode* pCamera = m_manager->GetCascadeCamera(1);
    ASSERT_NE(pWindow, nullptr);
    ASSERT_NE(pCamera, nullptr);
    pWindows->SetDefaultTargetSize(1280, 720);
    pWindow->SetViewport(500.0f, 0.0f, 500.0f, 500.0f);
    pCameras->SetActiveCamera(pCamera);
    pWindow->Update();
    pCameras->SetActiveCamera(nullptr);
    EXPECT_FLOAT_EQ(pCamera->GetAspect(), 1.0f);
}
