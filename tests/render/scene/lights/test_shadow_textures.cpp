// The shadow manager's textures on a recording device: the cascaded map is
// made once, sampled clamped and unfiltered; a projected-shadow texture is
// made on first use with a white border and cleared to white each time; the
// shadow pass binds a batch's alpha texture.
#include <gtest/gtest.h>

#include "core/object/VnDefNode.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "tests/support/engine/VnTestTextureWorld.h"

namespace
{
class ShadowTextures : public VnTestTextureWorld
{
protected:
    ShadowTextures() : VnTestTextureWorld(64, 32) {}
};

TEST_F(ShadowTextures, MapAndProjectedTexturesAreMadeWithTheirSamplingAndCleared)
{
    VnTNodeRef<VnShadowManager> shadows(new VnShadowManager());
    shadows->m_uiShadowResolution = 16;
    ASSERT_EQ(shadows->OnInit(), 1);
    auto* pMap = dynamic_cast<VnDefTextureNode*>(shadows->GetShadowMap());
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(shadows->m_uiEnableShadowMapping, 1u);
    EXPECT_STREQ(pMap->GetName(), "ShadowMap_Cascaded_0");
    EXPECT_EQ(pMap->GetTextureResource()->m_uiWidth, 1024u);
    EXPECT_EQ(pMap->GetTextureResource()->m_uiHeight, 1024u);
    // Point filtering (1) in min, mag and mip; clamp (0) in U and V.
    EXPECT_EQ(pMap->m_uiSamplingState & 0x3FFu, 0x15u);

    EXPECT_EQ(shadows->GetProjectedShadowTexture(0), nullptr);
    const uint32_t uiClears = m_pDevice->CountCalls("Clear");
    shadows->BeginProjectedShadowTexture(0);
    auto* pProjected = dynamic_cast<VnDefTextureNode*>(shadows->GetProjectedShadowTexture(0));
    ASSERT_NE(pProjected, nullptr);
    EXPECT_STREQ(pProjected->GetName(), "VnProjectedShadowTexture");
    EXPECT_EQ(pProjected->GetTextureResource()->m_uiWidth, 16u);
    EXPECT_EQ((pProjected->m_uiSamplingState >> 6) & 0xFu, 0xFu); // border (3) in U and V
    EXPECT_EQ(pProjected->m_uiBorderColour, 0xFFFFFFFFu);
    EXPECT_EQ(m_pDevice->CountCalls("Clear"), uiClears + 1);
    shadows->EndProjectedShadowTexture(0);
    // The second use keeps the texture and clears it again.
    shadows->BeginProjectedShadowTexture(0);
    EXPECT_EQ(shadows->GetProjectedShadowTexture(0), pProjected);
    EXPECT_EQ(m_pDevice->CountCalls("Clear"), uiClears + 2);
    shadows->EndProjectedShadowTexture(0);
    // Beyond the ten slots nothing happens.
    shadows->BeginProjectedShadowTexture(10);
    EXPECT_EQ(shadows->GetProjectedShadowTexture(10), nullptr);

    shadows->Cleanup();
    EXPECT_EQ(shadows->GetShadowMap(), nullptr);
    EXPECT_EQ(shadows->GetProjectedShadowTexture(0), nullptr);
}

// The shadow pass binds each batch's first texture for its alpha test: the
// material's own texture when its first layer holds one, the white texture
// when the layer holds another kind of node, nothing without a layer.
TEST_F(ShadowTextures, TheShadowPassBindsTheBatchsAlphaTexture)
{
    VnTNodeRef<VnDefTextureNode> texture;
    ASSERT_EQ(m_pManager->CreateRenderTexture(texture, "Leaves", 16, 16, 0x22001u, 1, nullptr, nullptr), 1);
    ASSERT_TRUE(texture);
    VnDefTextureNode* pWhite = m_pManager->GetNullWhite();
    ASSERT_NE(pWhite, nullptr);
    VnMeshMaterialBinder binder;

    VnTNodeRef<VnDefMaterialNode> leaves(new VnDefMaterialNode());
    ASSERT_EQ(leaves->SetLayerTexture(0, texture.Get()), 1);
    binder.BindAlphaTexture(leaves.Get());
    EXPECT_EQ(m_pManager->m_apStageNode[0], texture.Get());

    VnTNodeRef<VnDefMaterialNode> plain(new VnDefMaterialNode());
    binder.BindAlphaTexture(plain.Get()); // no layer: stage 0 keeps the leaves
    EXPECT_EQ(m_pManager->m_apStageNode[0], texture.Get());

    VnTNodeRef<VnDefNode> notATexture(new VnDefNode());
    VnTNodeRef<VnDefMaterialNode> odd(new VnDefMaterialNode());
    ASSERT_EQ(odd->SetLayerTexture(0, notATexture.Get()), 1);
    binder.BindAlphaTexture(odd.Get());
    EXPECT_EQ(m_pManager->m_apStageNode[0], pWhite);
}
} // namespace
