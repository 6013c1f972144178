// The lens flare as it reaches the primitive batches of a real primitive
// manager. The camera stands at the origin looking along +Z with an identity
// view-projection, so that the source at (0.2, 0.4, 1) lies on the canvas at
// ((0.2 x 0.5 + 0.5) x 1000, (1 - (0.5 + 0.4 x 0.5)) x 1000) = (600, 300). The
// flare line runs from there through the centre (500, 500): (-100, 200), 223.6
// long. Without a window the aspect is 1; the angle multipliers are 0, so the
// sprites keep their full size and alpha; the red light tints them red.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/lights/VnLightNode.h"
#include "tests/render/debugdraw/test_debugdraw_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"

namespace lensflaredraw
{
class LensFlareDraw : public DebugDrawTest
{
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        for (uint32_t b = 0; b < 2; ++b) m_eye.m_camera->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
        m_eye.m_camera->SetViewAndProjection(VnMatrix44::MakeIdentity(), VnMatrix44::MakeIdentity());
        VnSeams::SetCameras(&m_eye);
        m_def->AngleAlphaMultiplier = 0.0f;
        m_def->AngleScaleMultiplier = 0.0f;
        // Sprite 0 on the source (OriginFlare), half alpha; sprite 1 upright at Position 1: the source
        // mirrored through the centre, (400, 700).
        m_flare0->Scale = 10.0f;
        m_flare0->Colour = VnVector4(1.0f, 1.0f, 1.0f, 0.5f);
        m_flare1->Scale = 20.0f;
        m_flare1->Position = 1.0f;
        m_flare1->ScreenJustify = 1;
        m_def->AddChild(m_flare0.Get());
        m_def->AddChild(m_flare1.Get());
        m_light->m_afColour[0] = 1.0f;
        m_light->m_afColour[1] = 0.0f;
        m_light->m_afColour[2] = 0.0f;
        m_light->AddChild(m_node.Get());
        m_node->SetDefinition(m_def.Get());
        m_node->m_vSource = VnVector4(0.2f, 0.4f, 1.0f, 0.0f);
    }
    void TearDown() override
    {
        m_node->Unlink(1, 1);
        DebugDrawTest::TearDown();
    }
    void Draw()
    {
        m_pPrims->BeginFrame();
        m_node->Render();
    }

    VnTestCameraEye m_eye;
    VnTNodeRef<VnDefSfxLensFlare> m_def{new VnDefSfxLensFlare()};
    VnTNodeRef<VnDefSfxFlare> m_flare0{new VnDefSfxFlare()};
    VnTNodeRef<VnDefSfxFlare> m_flare1{new VnDefSfxFlare()};
    VnTNodeRef<VnSgLightNode> m_light{new VnSgLightNode()};
    VnTNodeRef<VnSgSfxLensFlare> m_node{new VnSgSfxLensFlare()};
};

TEST_F(LensFlareDraw, TwoSpritesAreOneStripOnTheSourceAndItsMirrorAndLaterFramesAllocateNothing)
{
    // Each sprite's corner of its texture: left, right, top, bottom.
    m_flare0->UVLeft = 0.1f;
    m_flare0->UVRight = 0.4f;
    m_flare0->UVTop = 0.2f;
    m_flare0->UVBottom = 0.6f;
    m_flare1->UVLeft = 0.5f;
    m_flare1->UVRight = 0.75f;
    m_flare1->UVTop = 0.125f;
    m_flare1->UVBottom = 0.875f;
    Draw();
    const std::vector<VnTestPrimBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].m_uiList, static_cast<uint32_t>(VN_RL_POST_POST_PROC));
    EXPECT_EQ(batches[0].m_uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));
    // 6n - 2 = 10 vertices, 6n - 4 = 8 triangles.
    EXPECT_EQ(batches[0].m_uiPrimitives, 8u);
    // No material named: a private copy of the default, without depth; the shared default keeps its depth
    // test and depth writes.
    const VnDefMaterialNode* pDefault = m_pMaterials->GetDefaultMaterial();
    ASSERT_NE(pDefault, nullptr);
    const auto* pUsed = VnNodeAs<VnDefMaterialNode>(const_cast<VnNodeBase*>(batches[0].m_pMaterial));
    ASSERT_NE(pUsed, nullptr);
    EXPECT_NE(pUsed, pDefault);
    EXPECT_EQ(pUsed->m_uiState0 & (VN_MS0_DEPTH | VN_MS0_DEPTH_WRITE), 0u);
    EXPECT_EQ(pUsed->m_uiState0 | VN_MS0_DEPTH | VN_MS0_DEPTH_WRITE,
              pDefault->m_uiState0 | VN_MS0_DEPTH | VN_MS0_DEPTH_WRITE);
    EXPECT_EQ(pDefault->m_uiState0 & (VN_MS0_DEPTH | VN_MS0_DEPTH_WRITE), VN_MS0_DEPTH | VN_MS0_DEPTH_WRITE);
    // Sprite 0: a square of half size 10 on (600, 300), B A E F, then F again; sprite 1: B again, then B A E F
    // of the square of half size 20 on (400, 700).
    const float af[10][2] = {{610, 310}, {590, 310}, {610, 290}, {590, 290}, {590, 290},
                             {420, 720}, {420, 720}, {380, 720}, {420, 680}, {380, 680}};
    // Red light: red 255, green and blue 0; alpha 0.5 x 255 = 127.5 -> 0x7F for sprite 0, 0xFF for sprite 1.
    const uint32_t auiColour[10] = {0x7FFF0000u, 0x7FFF0000u, 0x7FFF0000u, 0x7FFF0000u, 0x7FFF0000u,
                                    0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    ASSERT_EQ(batches[0].m_Vertices.size(), 10u);
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(batches[0].m_Vertices[k].m_vPosition.x, af[k][0], 1e-3f) << k;
        EXPECT_NEAR(batches[0].m_Vertices[k].m_vPosition.y, af[k][1], 1e-3f) << k;
        EXPECT_EQ(batches[0].m_Vertices[k].m_vPosition.z, 0.0f) << k;
        EXPECT_EQ(batches[0].m_Vertices[k].m_uiColour, auiColour[k]) << k;
    }
    // B takes (right, bottom), A (left, bottom), E (right, top), F (left, top).
    const float afUv[10][2] = {{0.4f, 0.6f},    {0.1f, 0.6f},    {0.4f, 0.2f},   {0.1f, 0.2f},    {0.1f, 0.2f},
                               {0.75f, 0.875f}, {0.75f, 0.875f}, {0.5f, 0.875f}, {0.75f, 0.125f}, {0.5f, 0.125f}};
    const VnPrimDataPosCol* pHolder = batches[0].m_pCommand->m_pHolder;
    const VnPrimBatch* pBatch = batches[0].m_pCommand->m_pFirstBatch;
    ASSERT_TRUE(pHolder && pBatch);
    for (uint32_t k = 0; k < 10; ++k) {
        const uint16_t at = pHolder->m_pIndices[pBatch->m_uiFirstIndex + k];
        EXPECT_EQ(pHolder->m_apUvs[0][2 * at], afUv[k][0]) << k;
        EXPECT_EQ(pHolder->m_apUvs[0][2 * at + 1], afUv[k][1]) << k;
    }
    // Twenty sprites, frames as the program runs them: once the primitive manager has items of two frames ago to
    // take again, a frame allocates nothing: the flare lays its sprites out in the storage it kept (the
    // memory manager counts the calls of blocks above its small pools; 20 sprites take 1,920 bytes).
    std::vector<VnTNodeRef<VnDefSfxFlare>> more;
    for (int i = 0; i < 18; ++i) {
        more.emplace_back(new VnDefSfxFlare());
        m_def->AddChild(more.back().Get());
    }
    for (int i = 0; i < 3; ++i) {
        m_pPrims->OnFrameFlip();
        Draw();
    }
    const VnVector4* pStorage = m_node->GetSpriteStorage();
    ASSERT_NE(pStorage, nullptr);
    m_pPrims->OnFrameFlip();
    m_pPrims->BeginFrame();
    VnMemoryManager* pMemory = VnMemoryManager::EnsureStarted();
    ASSERT_NE(pMemory, nullptr);
    VnMemoryStats before, after;
    ASSERT_EQ(pMemory->GetStats(before), 1);
    m_node->Render();
    ASSERT_EQ(pMemory->GetStats(after), 1);
    EXPECT_EQ(after.m_uiAllocationCalls, before.m_uiAllocationCalls);
    ASSERT_EQ(Batches().size(), 1u);
    EXPECT_EQ(Batches()[0].m_uiPrimitives, 6u * 20u - 4u);
    EXPECT_EQ(m_node->GetSpriteStorage(), pStorage);
}

TEST_F(LensFlareDraw, AHiddenSourceOrOneBehindTheCameraOrNoLightDrawsNothing)
{
    // Hidden (what Update leaves when a body stands between the camera and the light).
    m_node->m_uiVisible = 0;
    Draw();
    EXPECT_TRUE(Batches().empty());
    m_node->m_uiVisible = 1;
    Draw();
    EXPECT_EQ(Batches().size(), 1u);
    // Behind the camera: facing below 0, whatever the multipliers.
    m_node->m_vSource = VnVector4(0.2f, 0.4f, -1.0f, 0.0f);
    Draw();
    EXPECT_TRUE(Batches().empty());
    // Not under a light.
    m_node->m_vSource = VnVector4(0.2f, 0.4f, 1.0f, 0.0f);
    m_node->Unlink(1, 1);
    Draw();
    EXPECT_TRUE(Batches().empty());
}

// A light brighter than 1 tints the sprites by its hue, its colour brought to a length of 1: (2, 1, 0) is
// (0.8944, 0.4472, 0) x 255 = (228, 114, 0), not both channels held at 255. A light of length exactly 1 keeps
// its colour: (0.6, 0.8, 0) is (153, 204, 0).
TEST_F(LensFlareDraw, ALightBrighterThanOneTintsByItsHue)
{
    struct Case
    {
        float afLight[3];
        uint32_t uiColour; // sprite 1, full alpha
    };
    const Case cases[] = {{{2.0f, 1.0f, 0.0f}, 0xFFE47200u}, {{0.6f, 0.8f, 0.0f}, 0xFF99CC00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.afLight[0] << " " << c.afLight[1]);
        for (int i = 0; i < 3; ++i) m_light->m_afColour[i] = c.afLight[i];
        m_pPrims->OnFrameFlip();
        Draw();
        const std::vector<VnTestPrimBatch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].m_Vertices.size(), 10u);
        EXPECT_EQ(batches[0].m_Vertices[9].m_uiColour, c.uiColour);
    }
}
} // namespace lensflaredraw
