// The screen flash and the TV as they reach the primitive batches of a real primitive manager: a flash faded out
// draws nothing, one still showing draws one screen quad in its colour; the TV's strip, band and noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/postprocess/VnSgSfxScreenFlash.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnDefMaterialNode.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"

namespace flashtracerdraw
{
using ScreenFlashDraw = DebugDrawTest;

TEST_F(ScreenFlashDraw, AFadedScreenFlashDrawsNothingAndAShowingOneOneQuad)
{
    VnSgSfxScreenFlash flash;
    flash.m_vColour = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    m_pPrims->BeginFrame();
    flash.Render();
    EXPECT_TRUE(Batches().empty());
    flash.m_vColour.w = 0.5f;
    m_pPrims->BeginFrame();
    flash.Render();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiPrimitives, 2u);
    ASSERT_FALSE(batches[0].m_Vertices.empty());
    EXPECT_EQ(batches[0].m_Vertices[0].m_uiColour, 0x7FFF0000u);
}
} // namespace flashtracerdraw

namespace flashtracerdraw
{
using TvDraw = DebugDrawTest;

// The TV finds its tracking material by the name its definition gives, at its update; no name, or a name no
// material has, leaves it without one.
TEST_F(TvDraw, TheTrackingMaterialIsFoundByItsNameAtTheUpdate)
{
    VnDefMaterialNode* pDefault = m_pMaterials->GetDefaultMaterial();
    ASSERT_NE(pDefault, nullptr);
    ASSERT_NE(pDefault->GetName(), nullptr);
    const std::string name = pDefault->GetName();
    const struct
    {
        std::string uid;
        VnNodeBase* pWant;
    } rows[] = {{"", nullptr}, {"NoSuchMaterial", nullptr}, {name, pDefault}};
    for (const auto& row : rows) {
        VnTNodeRef<VnDefSfxTV> def(new VnDefSfxTV());
        def->UidTrackMat = row.uid.c_str();
        VnTNodeRef<VnSgSfxTV> tv(new VnSgSfxTV());
        tv->SetDefinition(def.Get());
        tv->Update();
        EXPECT_EQ(tv->m_trackMaterial.Get(), row.pWant) << row.uid;
    }
}

// The TV: its strip of 20 vertices over the top nine tenths (rows 100 apart, x 0 and 1000) in grey 128 at half
// opacity on the pre-post-process list; with a tracking material also the band and the noise on the post-process
// list, from seven draws of rand() % 100: half = (r1 x 0.66 + 0.34) x 12 and shift = (r2 - 0.5) x 4 around the
// row at 100, u from r3 to r5 x 0.8 + r3 + 0.2, v from r4 to r4 + 0.2; the noise at (r6, r7) three times over.
TEST_F(TvDraw, TheStripAndWithATrackingMaterialTheBandAndTheNoise)
{
    VnTNodeRef<VnSgSfxTV> tv(new VnSgSfxTV());
    tv->SetName("Set");
    ASSERT_EQ(tv->OnInit(), 1);
    ASSERT_TRUE(tv->m_material);
    // Its own material: one layer times the vertex colour, laid over what is drawn, neither tested nor
    // depth-tested, at the colour it is given.
    const auto* pMaterial = dynamic_cast<const VnDefMaterialNode*>(tv->m_material.Get());
    ASSERT_NE(pMaterial, nullptr);
    EXPECT_STREQ(pMaterial->GetName(), "Set_TV_Material");
    EXPECT_EQ(pMaterial->GetLayerCount(), 1u);
    EXPECT_EQ(pMaterial->m_vColourMul, VnVector4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(pMaterial->m_tail.m_fSpecularPower, 10.0f);
    EXPECT_EQ(pMaterial->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST | VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH),
              static_cast<uint32_t>(VN_MS0_ALPHA_BLEND));
    VnCrtSrand(5);
    tv->Update();
    VnCrtSrand(5);
    const float j = (static_cast<float>(VnCrtRand() % 100) / 100.0f - 0.5f) * 0.015f;
    const float k8 = (static_cast<float>(VnCrtRand() % 100) / 100.0f - 0.5f) * 0.01f;
    m_pPrims->BeginFrame();
    tv->Render();
    std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, static_cast<uint32_t>(VN_RL_PRE_POST_PROC));
    EXPECT_EQ(batches[0].m_uiPrimitives, 18u);
    ASSERT_EQ(batches[0].m_Vertices.size(), 20u);
    for (uint32_t i = 0; i < 10; ++i) {
        ExpectPoint(batches[0].m_Vertices[2 * i].m_vPosition, 0.0f, 100.0f * static_cast<float>(i), 0.0f, "left");
        ExpectPoint(batches[0].m_Vertices[2 * i + 1].m_vPosition, 1000.0f, 100.0f * static_cast<float>(i), 0.0f,
                    "right");
        EXPECT_EQ(batches[0].m_Vertices[2 * i].m_uiColour, 0x80808080u) << i;
    }
    // The strip's texture: u 0 on the left and 1 on the right, v a tenth a row; the second row's u shaken by
    // (r1 - 0.5) x 0.015 (both sides), the third's by two thirds of that, the ninth's by (r2 - 0.5) x 0.01.
    ASSERT_GT(j * j, 0.0f) << "a seed that shakes the strip";
    for (uint32_t k = 0; k < 20; ++k) {
        const float fShake = k == 2 || k == 3 ? j : k == 4 || k == 5 ? j * 0.66f : k == 16 || k == 17 ? k8 : 0.0f;
        EXPECT_FLOAT_EQ(tv->m_afUvs[2 * k], static_cast<float>(k % 2) + fShake) << k;
        EXPECT_FLOAT_EQ(tv->m_afUvs[2 * k + 1], 0.1f * static_cast<float>(k / 2)) << k;
    }

    tv->m_trackMaterial = VnNodeRef(tv->m_material.Get());
    m_pPrims->BeginFrame();
    VnCrtSrand(11);
    tv->Render();
    VnCrtSrand(11);
    float r[7];
    for (float& f : r) f = static_cast<float>(VnCrtRand() % 100) / 100.0f;
    batches = Batches();
    ASSERT_EQ(batches.size(), 3u);
    const VnTestPrimBatch& band = batches[1];
    const VnTestPrimBatch& noise = batches[2];
    EXPECT_EQ(band.m_uiList, static_cast<uint32_t>(VN_RL_POST_PROC));
    EXPECT_EQ(band.m_uiPrimitives, 4u);
    ASSERT_EQ(band.m_Vertices.size(), 6u);
    const float half = (r[0] * 0.66f + 0.34f) * 12.0f, shift = (r[1] - 0.5f) * 4.0f;
    const float ay[3] = {100.0f - half + shift, 100.0f + shift, 100.0f + half + shift};
    const uint32_t ac[3] = {0x00808080u, 0x80808080u, 0x00808080u};
    for (uint32_t row = 0; row < 3; ++row) {
        ExpectPoint(band.m_Vertices[2 * row].m_vPosition, 0.0f, ay[row], 0.0f, "band left");
        ExpectPoint(band.m_Vertices[2 * row + 1].m_vPosition, 1000.0f, ay[row], 0.0f, "band right");
        EXPECT_EQ(band.m_Vertices[2 * row].m_uiColour, ac[row]) << row;
    }
    EXPECT_EQ(noise.m_uiPrimitives, 2u);
    ASSERT_EQ(noise.m_Vertices.size(), 4u);
    const float afNoiseX[4] = {0.0f, 1000.0f, 0.0f, 1000.0f}, afNoiseY[4] = {0.0f, 0.0f, 1000.0f, 1000.0f};
    for (uint32_t k = 0; k < 4; ++k)
        ExpectPoint(noise.m_Vertices[k].m_vPosition, afNoiseX[k], afNoiseY[k], 0.0f, "noise");
    EXPECT_EQ(noise.m_Vertices[0].m_uiColour, 0x20404040u);
    // The band's and the noise's texture coordinates.
    auto uv = [&](const VnTestPrimBatch& b, uint32_t k) {
        const VnPrimDataPosCol* hb = b.m_pCommand->m_pHolder;
        const VnPrimBatch* pb = b.m_pCommand->m_pFirstBatch;
        for (const VnPrimBatch* p = pb; p; p = p->m_pNext)
            if (p->m_uiPrimitiveCount == b.m_uiPrimitives) pb = p;
        const uint16_t v = hb->m_pIndices[pb->m_uiFirstIndex + k];
        return std::pair<float, float>(hb->m_apUvs[0][2 * v], hb->m_apUvs[0][2 * v + 1]);
    };
    EXPECT_FLOAT_EQ(uv(band, 0).first, r[2]);
    EXPECT_FLOAT_EQ(uv(band, 1).first, r[4] * 0.8f + r[2] + 0.2f);
    EXPECT_FLOAT_EQ(uv(band, 0).second, r[3]);
    EXPECT_FLOAT_EQ(uv(band, 4).second, r[3] + 0.2f);
    EXPECT_FLOAT_EQ(uv(noise, 0).first, r[5]);
    EXPECT_FLOAT_EQ(uv(noise, 3).first, r[5] + 3.0f);
    EXPECT_FLOAT_EQ(uv(noise, 3).second, r[6] + 3.0f);
    EXPECT_FLOAT_EQ(uv(noise, 1).first, r[5] + 3.0f);
    EXPECT_FLOAT_EQ(uv(noise, 1).second, r[6]);
    EXPECT_FLOAT_EQ(uv(noise, 2).first, r[5]);
    EXPECT_FLOAT_EQ(uv(noise, 2).second, r[6] + 3.0f);
}
} // namespace flashtracerdraw
