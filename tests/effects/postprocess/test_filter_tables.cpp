// The property tables of the screen filters, as the editor and the workspace
// files see them: names in order and the member each one views.
#include <gtest/gtest.h>

#include <memory>

#include "core/object/VnAttribute.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "platform/files/VnFileManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "tests/support/engine/VnTestBloomTable.h"
#include "tests/support/engine/VnTestTempDataRoot.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{
// A material manager of its own, for filters whose OnInit makes materials.
class FilterMaterials : public VnTestTextureWorld
{
protected:
    FilterMaterials() : VnTestTextureWorld(64, 64) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        if (HasFatalFailure()) return;
        VnFileManager* pFiles = VnFileManager::GetInstance();
        ASSERT_NE(pFiles, nullptr);
        ASSERT_NO_FATAL_FAILURE(VnTestJoinTempRoot(m_pRoot, *pFiles, "vn_filter_tables"));
        m_pSaved = VnMaterialManager::ms_pInstance;
        m_pMaterials = new VnMaterialManager();
        m_pMaterials->AddRef();
        VnMaterialManager::ms_pInstance = m_pMaterials;
        ASSERT_EQ(m_pMaterials->Open(), 1);
    }
    void TearDown() override
    {
        if (m_pMaterials) {
            m_pMaterials->Close();
            VnMaterialManager::ms_pInstance = m_pSaved;
            m_pMaterials->ReleaseRef();
        }
        VnTestTextureWorld::TearDown();
    }
    std::unique_ptr<VnTestTempFolder> m_pRoot;
    VnMaterialManager* m_pMaterials = nullptr;
    VnManagerBase* m_pSaved = nullptr;
};
} // namespace

// The glare carries the bloom filter's table, views and groups included, though
// its own passes read none of it.
TEST(AdaptiveGlare, DeclaresTheBloomFiltersTableWithItsViews)
{
    VnTNodeRef<VnSgAdaptiveGlare> glare(new VnSgAdaptiveGlare());
    VnTestExpectBloomTable(*glare);
    const VnVector4& v = glare->m_vShaderValues;
    const VnVector4& m = glare->m_vIncomingMultipliers;
    // The defaults the views show: the bloom filter's.
    EXPECT_EQ(m.x, 0.3f);
    EXPECT_EQ(m.y, 0.59f);
    EXPECT_EQ(m.z, 0.11f);
    EXPECT_EQ(m.w, 1.0f);
    EXPECT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 0.5f);
    EXPECT_EQ(v.w, 0.99f);
}

// The overlay keeps the material's depth test (on, compare 3); the output
// scaler, which redraws the finished image, turns it off and compares
// "Always" (7). Both blend Over (2) with alpha blend and test on, no depth
// writes, and draw with the neutral code 4 until a pass.
TEST_F(FilterMaterials, TheOutputScalersMaterialIsNeverDepthTested)
{
    VnTNodeRef<VnSgFilterOverlay> overlay(new VnSgFilterOverlay());
    VnTNodeRef<VnSgOutputScaler> scaler(new VnSgOutputScaler());
    ASSERT_EQ(overlay->OnInit(), 1);
    ASSERT_EQ(scaler->OnInit(), 1);
    ASSERT_TRUE(overlay->m_material && scaler->m_material);
    const struct
    {
        VnDefMaterialNode* pMaterial;
        bool bDepth;
        uint32_t uiDepthFunc;
    } cases[] = {{overlay->m_material.Get(), true, 3}, {scaler->m_material.Get(), false, 7}};
    for (const auto& c : cases) {
        const uint32_t s = c.pMaterial->m_uiState0;
        EXPECT_EQ((s >> 6) & 1u, c.bDepth ? 1u : 0u);
        EXPECT_EQ((s >> 11) & 7u, c.uiDepthFunc);
        EXPECT_EQ((s >> 5) & 1u, 0u);   // no depth writes
        EXPECT_EQ((s >> 3) & 3u, 3u);   // alpha blend and alpha test
        EXPECT_EQ((s >> 17) & 31u, 2u); // Over (SrcModDst)
        EXPECT_EQ(c.pMaterial->m_auiShaderWords[0] & 0xFFFu, 4u << 1);
    }
}

// Filters made by code carry their type's name, so that a scene search by name finds them.
TEST(ScreenFilters, NodesMadeByCodeAreNamedAfterTheirType)
{
    VnTNodeRef<VnSgNode> dof(new VnSgDOF());
    VnTNodeRef<VnSgNode> accumulate(new VnSgAccumulate());
    VnTNodeRef<VnSgNode> haze(new VnSgSfxHeatHaze());
    EXPECT_STREQ(dof->GetName(), "VnSgDOF");
    EXPECT_STREQ(accumulate->GetName(), "VnSgAccumulate");
    EXPECT_STREQ(haze->GetName(), "VnSgSfxHeatHaze");
}

// The shafts aim at the light's screen position while it is in front of the
// camera, also once it has left the screen (they fade out towards it); behind
// the camera the last aim stays.
TEST(GodRays, TheShaftsFollowTheLightOffScreenButNotBehindTheCamera)
{
    const struct
    {
        VnVector4 clip;
        float fTarget, u, v; // the aim after the step, from (0.5, 0.5)
    } rows[] = {
        {VnVector4(2.0f, -1.0f, 4.0f, 1.0f), 1.0f, 0.75f, 0.625f}, // on screen
        {VnVector4(13.0f, 0.0f, 2.0f, 1.0f), 0.0f, 3.75f, 0.5f},   // off to the right: u = 3.75
        {VnVector4(0.0f, 4.0f, 1.0f, 1.0f), 0.0f, 0.5f, -1.5f},    // above the screen: v = -1.5
        {VnVector4(2.0f, 2.0f, -1.0f, 1.0f), 0.0f, 0.5f, 0.5f},    // behind: kept
        {VnVector4(2.0f, 2.0f, 0.0f, 1.0f), 0.0f, 0.5f, 0.5f},     // camera plane: kept
    };
    for (const auto& r : rows) {
        VnVector4 light(0.5f, 0.5f, 0.0f, 0.0f);
        EXPECT_EQ(VnSgGodRays::AimAtLight(r.clip, light), r.fTarget) << r.clip.x << ", " << r.clip.z;
        EXPECT_FLOAT_EQ(light.x, r.u) << r.clip.x << ", " << r.clip.z;
        EXPECT_FLOAT_EQ(light.y, r.v) << r.clip.x << ", " << r.clip.z;
    }
}
