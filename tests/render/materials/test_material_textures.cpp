// Materials with the texture library's own nodes, through the default links:
// what a layer reads of a texture resource, binding on the device, the shared
// null texture and the baked lighting look-up by the texture manager.
#include <gtest/gtest.h>

#include <vector>

#include "core/seams/VnSeams.h"
#include "render/materials/VnMaterialBinding.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnMaterialManager.h"
#include "test_texture_fixture.h"

namespace
{
class MaterialTextureTest : public vntextest::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        VnSeams::SetMaterialLinks(nullptr);
        VnGetDefaultMaterialLinks().SetDevice(m_pDevice.get());
        m_pMaterials = VnMaterialManager::GetInstance();
        ASSERT_NE(nullptr, m_pMaterials);
    }
    void TearDown() override
    {
        VnGetDefaultMaterialLinks().SetDevice(nullptr);
        TextureTest::TearDown();
    }
    VnTNodeRef<VnDefTextureNode> Texture(const char* pcName, uint32_t uiFlags, uint32_t uiFormatWord)
    {
        std::vector<uint8_t> pixels(8 * 4 * 4, 0x80);
        return MakeFromData(pcName, 8, 4, uiFlags, uiFormatWord, pixels);
    }

    VnMaterialManager* m_pMaterials = nullptr;
};

TEST_F(MaterialTextureTest, LayersReadTheResourceOfARealTextureNode)
{
    VnTNodeRef<VnDefTextureNode> alpha = Texture("Leaf", VnTF_ARGB8888, 1u << 17);
    VnTNodeRef<VnDefTextureNode> cube = Texture("Sky", VnTF_ARGB8888 | 0x8000u | 0x4000u, 0);
    ASSERT_NE(nullptr, alpha->GetTextureResource());

    const VnMaterialTextureFacts facts = VnGetMaterialLinks().DescribeTexture(alpha);
    EXPECT_TRUE(facts.m_bHasResource);
    EXPECT_TRUE(facts.m_bAlpha);
    EXPECT_FALSE(facts.m_bOneBitAlpha);
    EXPECT_EQ(8u, facts.m_uiWidth);
    EXPECT_EQ(4u, facts.m_uiHeight);
    EXPECT_EQ(uint32_t(VnTF_ARGB8888), facts.m_uiResourceFlags);
    VnTNodeRef<VnDefMaterialNode> notTexture;
    m_pMaterials->CreateMaterial(notTexture);
    EXPECT_FALSE(VnGetMaterialLinks().DescribeTexture(notTexture).m_bHasResource);

    VnTNodeRef<VnDefMaterialNode> m;
    m_pMaterials->CreateMaterial(m);
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->SetLayerTexture(0, alpha);
    m->SetLayerTexture(1, cube);
    EXPECT_EQ(1u, m->GetLayer(0).GetKind());
    EXPECT_EQ(VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, m->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));
    EXPECT_EQ(0x60u | VN_MTXF_LINEAR | VN_MTXF_CUBE, m->m_uiTextureFlags);

    // Bound on the device: each layer's device texture on its sampler, once.
    alpha->m_fAlphaGain = 0.5f;
    m_pDevice->ClearCalls();
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*m));
    VnGetMaterialLinks().FlushConstants();
    EXPECT_EQ(alpha.Get(), m_pManager->m_apStageNode[0]);
    EXPECT_EQ(cube.Get(), m_pManager->m_apStageNode[1]);
    VnGpuBaseTexture* pBound = nullptr;
    m_pDevice->GetTexture(0, &pBound);
    EXPECT_EQ(alpha->GetTextureResource()->GetDeviceTexture(0), pBound);
    if (pBound) pBound->Release();
    float afGain[4];
    m_pDevice->GetPixelShaderConstantF(27, afGain, 1);
    EXPECT_FLOAT_EQ(0.5f, afGain[0]);
    EXPECT_FLOAT_EQ(1.0f, afGain[1]);
    const uint32_t uiSets = Count("SetTexture");
    EXPECT_EQ(2u, uiSets);
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*m));
    EXPECT_EQ(uiSets, Count("SetTexture"));
}

TEST_F(MaterialTextureTest, BuiltInsAndHeadersTakeTheTextureManagersTextures)
{
    ASSERT_EQ(1, m_pMaterials->OnInit());
    VnDefTextureNode* pWhite = m_pManager->GetNullWhite();
    ASSERT_NE(nullptr, pWhite);
    EXPECT_EQ(pWhite, m_pMaterials->GetBuiltIn(VN_MAT_DEBUG_3D)->GetLayer(0).m_texture.Get());
    // The table's words win over what the white texture's alpha would switch on.
    EXPECT_EQ(0x00829F65u, m_pMaterials->GetBuiltIn(VN_MAT_ZPREPASS)->m_uiState0);

    // Below shader model 2 the baked texture is found by the texture manager.
    VnTNodeRef<VnDefTextureNode> baked = Texture("Cinderlux_Hall_BakedNDotL.Tga", VnTF_ARGB8888, 0);
    baked->SetName("Cinderlux_Hall_BakedNDotL.Tga");
    VnTNodeRef<VnDefNode> found = VnGetMaterialLinks().FindTextureByName("Cinderlux_Hall_BakedNDotL.Tga");
    EXPECT_EQ(baked.Get(), found.Get());
    EXPECT_EQ(nullptr, VnGetMaterialLinks().FindTextureByName("Nothing.tga").Get());
}
TEST_F(MaterialTextureTest, KeyLayerWordsComeFromTheLayersAndTheBatchMesh)
{
    VnTNodeRef<VnDefTextureNode> plain = Texture("Plain", VnTF_ARGB8888, 0);
    VnTNodeRef<VnDefTextureNode> cube = Texture("Cube", VnTF_ARGB8888 | 0x8000u, 0);
    VnTNodeRef<VnDefMaterialNode> m;
    m_pMaterials->CreateMaterial(m);
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->SetLayerTexture(0, plain);
    m->SetLayerTexture(1, cube);
    m->GetLayer(1).m_uiState |= 0x1200u; // coordinate mode 2, set 1
    m->GetLayer(2).m_uiState = 13;       // no texture: sampler kind 0

    // Without a mesh a full-screen quad's one coordinate set is assumed.
    uint32_t auiKey[8] = {0x106u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xABCD0000u, 0};
    VnGetMaterialLinks().FillKeyFromLayers(auiKey, nullptr, m);
    EXPECT_EQ(0x106u | (1u << 20), auiKey[0]);          // the last layer (kind 13) decides bits 20-21
    EXPECT_EQ(1u | (1u << 8) | (13u << 16), auiKey[1]); // kinds
    EXPECT_EQ(0u, auiKey[2]);
    EXPECT_EQ(2u << 4, auiKey[3]);                      // coordinate modes
    EXPECT_EQ(1u << 4, auiKey[4]);                      // coordinate sets
    EXPECT_EQ(0xABCD0000u | 1u | (3u << 2), auiKey[6]); // sampler kinds: 2D, cube, none
    EXPECT_EQ(0x1001u, auiKey[7]);                      // one stream, one coordinate set

    // A mesh without coordinate sets leaves the layer words empty.
    VnShaderKeyMesh bare;
    uint32_t auiBare[8] = {0x106u, 7, 7, 7, 7, 0, 0, 0};
    VnGetMaterialLinks().FillKeyFromLayers(auiBare, &bare, m);
    EXPECT_EQ(0u, auiBare[1] | auiBare[2] | auiBare[3] | auiBare[4]);
    EXPECT_EQ(0x1u, auiBare[7]);
}

// A layer that reads the screen plus the texture matrix (mode 6) keeps the matrix registers as they are while its
// material is the current one, unless a layer texture is always sampled linearly; unbinding forgets the material.
TEST_F(MaterialTextureTest, ScreenLayersLeaveTheirTextureMatrixToTheMaterial)
{
    VnTNodeRef<VnDefTextureNode> plain = Texture("Plain", VnTF_ARGB8888, 0);
    VnTNodeRef<VnDefTextureNode> screen = Texture("Screen", VnTF_ARGB8888, 0);
    VnTNodeRef<VnDefTextureNode> linear = Texture("Linear", VnTF_ARGB8888 | 0x4000u, 0);
    for (VnDefTextureNode* p : {plain.Get(), screen.Get(), linear.Get()}) p->m_afOffset[0] = 0.25f;
    const float afMark[4] = {7, 7, 7, 7};
    const std::vector<float> mark(afMark, afMark + 4);
    const std::vector<float> offset{1, 0, 0, 0.25f};

    VnTNodeRef<VnDefMaterialNode> m;
    m_pMaterials->CreateMaterial(m);
    m->AddTextureLayer();
    m->AddTextureLayer();
    m->SetLayerTexture(0, plain);
    m->SetLayerTexture(1, screen);
    m->GetLayer(1).m_uiState |= 6u << 8;
    VnDeviceStateCache::GetInstance().SetVertexConstants(55, afMark, 1);
    VnDeviceStateCache::GetInstance().SetVertexConstants(57, afMark, 1);
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*m));
    EXPECT_EQ(CachedConstant(55), offset);
    EXPECT_EQ(CachedConstant(57), mark);

    // A linearly sampled texture on another layer: the matrix is the texture's again.
    VnTNodeRef<VnDefMaterialNode> withLinear;
    m_pMaterials->CreateMaterial(withLinear);
    withLinear->AddTextureLayer();
    withLinear->AddTextureLayer();
    withLinear->SetLayerTexture(0, linear);
    withLinear->SetLayerTexture(1, plain);
    withLinear->GetLayer(1).m_uiState |= 6u << 8;
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*withLinear));
    EXPECT_EQ(CachedConstant(57), offset);

    // The mode-6 material again, then the bindings dropped: the next texture on stage 1 writes its matrix.
    ASSERT_EQ(1, VnMaterialBindTextureLayers(*m));
    VnDeviceStateCache::GetInstance().SetVertexConstants(57, afMark, 1);
    screen->BindToSampler(1);
    EXPECT_EQ(CachedConstant(57), mark);
    m_pManager->UnbindAllTextures();
    screen->BindToSampler(1);
    EXPECT_EQ(CachedConstant(57), offset);
}
} // namespace
