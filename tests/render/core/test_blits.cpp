// Blits: the quad material, quads with their six vertices, copies with the
// half-pixel offsets, fills and colour masks, ping-pong order, the surface
// cache by face and level.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/core/VnBlitManager.h"
#include "render/core/VnTextureSurfaceCache.h"
#include "test_window_fixture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
using namespace vnwindowtest;

// Keeps the vertices of every draw.
class CapturingBlits : public VnBlitManager
{
public:
    std::vector<std::vector<VnBlitVertex>> m_draws;

protected:
    void DrawVertices(const VnBlitVertex* pVertices) override
    {
        // Copies the six vertices, because the pointer need not outlive the call.
        m_draws.emplace_back(pVertices, pVertices + 6);
        // The base still draws, so the device calls can be checked together with the vertices.
        VnBlitManager::DrawVertices(pVertices);
    }
};

// Runs the blit manager on a recording device, so that a test can compare three traces: the
// captured vertices, the device calls and the shared log of material and texture events.
class BlitTest : public WindowTest
{
protected:
    void SetUpWindows() override
    {
        m_pDevice = VnTestMakeRecordingDevice(64, 32);
        ASSERT_NE(m_pDevice, nullptr);
        VnSetRenderDevice(m_pDevice.get());
        m_pBlits = new CapturingBlits();
        // The fixture holds this reference until ReleaseRef in TearDown, as m_pBlits is a plain
        // pointer.
        m_pBlits->AddRef();
        ASSERT_EQ(m_pBlits->OnInit(), 1);
        ASSERT_EQ(m_pBlits->Open(), 1);
        // The cast to the test material gives access to its fields; it fails if the blit manager
        // was given another kind of material.
        m_pQuad = dynamic_cast<VnTestMaterial*>(m_pBlits->GetQuadMaterial());
        ASSERT_NE(m_pQuad, nullptr);
        // Clears what the setup itself logged, so a test sees its own calls from an empty list.
        m_seams.m_log.Clear();
        m_pDevice->ClearCalls();
    }
    void TearDown() override
    {
        // The blit manager goes first, while the render device is still set, and the device object
        // is destroyed last, after the base teardown.
        m_pBlits->Close();
        m_pBlits->Cleanup();
        m_pBlits->ReleaseRef();
        VnSetRenderDevice(nullptr);
        WindowTest::TearDown();
        m_pDevice.reset();
    }
    // Names of the recorded device calls joined, with the colour-write values.
    std::string DeviceCalls()
    {
        std::string s;
        for (const VnGpuCall& call : m_pDevice->GetCalls()) {
            // State queries are left out, so the expected strings list changes and draws but not
            // how often a state was read.
            if (call.m_sName == "GetRenderState") continue;
            if (!s.empty()) s += ",";
            s += call.m_sName;
            // The second argument is the value set, so a colour mask of 15 reads
            // "SetRenderState:15".
            if (call.m_sName == "SetRenderState") s += ":" + std::to_string(call.m_Args[1]);
        }
        return s;
    }
    static void ExpectQuad(const std::vector<VnBlitVertex>& v, float x0, float y0, float x1, float y1, float u0,
                           float v0, float u1, float v1)
    {
        ASSERT_EQ(v.size(), 6u);
        // Two triangles share the diagonal from top left to bottom right: top left, top right,
        // bottom right, then bottom right, bottom left, top left.
        const float aafExpected[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                         {x1, y1, u1, v1}, {x0, y1, u0, v1}, {x0, y0, u0, v0}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(v[i].m_afPosition[0], aafExpected[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].m_afPosition[1], aafExpected[i][1]) << i;
            EXPECT_FLOAT_EQ(v[i].m_afPosition[3], 0.0f) << i;
            EXPECT_FLOAT_EQ(v[i].m_afUv[0], aafExpected[i][2]) << i;
            EXPECT_FLOAT_EQ(v[i].m_afUv[1], aafExpected[i][3]) << i;
        }
    }

    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
    CapturingBlits* m_pBlits = nullptr;
    VnTestMaterial* m_pQuad = nullptr;
};

TEST_F(BlitTest, BothMaterialsArePreparedAlike)
{
    for (VnNodeBase* pMaterial : {m_pBlits->GetQuadMaterial(), m_pBlits->GetSecondMaterial()}) {
        VnTestMaterial* p = dynamic_cast<VnTestMaterial*>(pMaterial);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_uiLayers, 1u);
        EXPECT_EQ(p->m_layer0.Get(), nullptr);
        EXPECT_EQ(p->m_uiCode, 0x08u);
        // AlphaBlend 0x8, AlphaTest 0x10, DepthFunc 7 << 11, BlendFunc 2 << 17.
        EXPECT_EQ(p->m_uiBasic, 0x43818u);
    }
    EXPECT_NE(m_pBlits->GetQuadMaterial(), m_pBlits->GetSecondMaterial());
}

TEST_F(BlitTest, QuadIsTwoTrianglesInTheVirtualScreen)
{
    const float afPosition[3] = {100.0f, 200.0f, 0.5f};
    // The size is added to the position: 100 + 300 = 400 across and 200 + 50 = 250 down.
    m_pBlits->DrawQuad(0x80FF0000u, afPosition, 300.0f, 50.0f);
    ASSERT_EQ(m_pBlits->m_draws.size(), 1u);
    ExpectQuad(m_pBlits->m_draws[0], 100.0f, 200.0f, 400.0f, 250.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(m_pBlits->m_draws[0][3].m_afPosition[2], 0.5f);
    EXPECT_EQ(m_pBlits->m_draws[0][4].m_uiColour, 0x80FF0000u);
    // The last two values are a size, not a corner: u runs from 0.25 to 0.25 + 0.5 = 0.75, and v
    // from 0.5 to 0.5 + 0.25 = 0.75.
    const float afUv[4] = {0.25f, 0.5f, 0.5f, 0.25f};
    m_pBlits->DrawQuadUV(0, afPosition, 10.0f, 10.0f, afUv, 0);
    ExpectQuad(m_pBlits->m_draws[1], 100.0f, 200.0f, 110.0f, 210.0f, 0.25f, 0.5f, 0.75f, 0.75f);
    // The vertex declaration is set once, as the second quad finds it already in place.
    EXPECT_EQ(DeviceCalls(), "SetVertexDeclaration,DrawPrimitiveUP,DrawPrimitiveUP");
    // The user-pointer draws unbound stream 0: the next mesh binds its streams again.
    EXPECT_EQ(m_seams.m_scene.m_iLastMeshClears, 2);
}

TEST_F(BlitTest, CopyTextureShiftsByHalfATargetPixel)
{
    // The virtual screen is 1000 x 1000, so a pixel is 1000 / 500 = 2 units wide and 1000 / 250 =
    // 4 units high.
    m_pManager->SetTargetSize(500, 250); // half a pixel: 1.0 x 2.0 virtual units
    VnTNodeRef<VnTestTexture> source = m_seams.m_textures.MakeTexture("Source", 500, 250);
    // Puts 6 into the five blend function bits, a value the copy has to restore afterwards.
    m_pQuad->m_uiBasic = (m_pQuad->m_uiBasic & ~(0x1Fu << 17)) | (6u << 17);
    // Without rectangles the whole source goes to the whole screen, moved by (-1, -2): 0 to 1000
    // becomes -1 to 999 across and -2 to 998 down.
    m_pBlits->CopyTexture(source, nullptr, nullptr, nullptr, 0xFFFFFFFFu);
    ExpectQuad(m_pBlits->m_draws[0], -1.0f, -2.0f, 999.0f, 998.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(m_seams.m_log.Joined(), "mat.apply:Source");
    const float afSource[4] = {100.0f, 200.0f, 300.0f, 400.0f};
    const float afDest[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    // Both rectangles are position and size in virtual units. The source divides by 1000: u from
    // 0.1 to (100 + 300) / 1000 = 0.4, v from 0.2 to (200 + 400) / 1000 = 0.6. The target is
    // shifted first: 10 - 1 = 9 and 20 - 2 = 18, then 9 + 30 = 39 and 18 + 40 = 58.
    m_pBlits->CopyTexture(source, nullptr, afSource, afDest, 0xFFFFFFFFu);
    ExpectQuad(m_pBlits->m_draws[1], 9.0f, 18.0f, 39.0f, 58.0f, 0.1f, 0.2f, 0.4f, 0.6f);
    // The blend function goes back to what it was; the texture stays on layer 0.
    EXPECT_EQ((m_pQuad->m_uiBasic >> 17) & 0x1Fu, 6u);
    EXPECT_EQ(m_pQuad->m_layer0.Get(), source.Get());
}

TEST_F(BlitTest, FillWithMaskZeroWritesNoColourButStillDraws)
{
    m_pBlits->FillBlend(0, 0xFF00FF00u, 3);
    // The mask is set around the draw and put back to 15 (all four channels), so later draws write
    // colour again.
    EXPECT_EQ(DeviceCalls(), "SetRenderState:0,SetVertexDeclaration,DrawPrimitiveUP,SetRenderState:15");
    ExpectQuad(m_pBlits->m_draws[0], 0.0f, 0.0f, 1000.0f, 1000.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_STREQ(m_pQuad->m_layer0->GetName(), "White");
    // BlendFunc 3, AlphaFunc and DepthFunc 7, AlphaBlend and AlphaTest, no depth; code 0x08.
    EXPECT_EQ(m_pQuad->m_uiBasic, (3u << 17) | (7u << 11) | (7u << 8) | 0x18u);
    EXPECT_EQ(m_pQuad->m_uiCode, 0x08u);
    uint32_t uiWrite = 0;
    // Reads the state from the device itself, to confirm that the mask does not stay at 0.
    m_pDevice->GetRenderState(VnGpuRS_ColorWriteEnable, &uiWrite);
    EXPECT_EQ(uiWrite, 0xFu);
}

TEST_F(BlitTest, DrawTextureLeavesNoTextureButTheUvFormKeepsIt)
{
    VnTNodeRef<VnTestTexture> texture = m_seams.m_textures.MakeTexture("Tex", 8, 8);
    VnTNodeRef<VnTestTexture> target = m_seams.m_textures.MakeTexture("Target", 8, 8);
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    // The final 1 asks for a clear of the target, which happens after the target is begun and
    // before the material is applied.
    m_pBlits->DrawTexture(texture, target, 4, 0xFFFFFFFFu, afOrigin, 1000.0f, 1000.0f, 1);
    EXPECT_EQ(m_seams.m_log.Joined(), "tex.begin:Target:0,tex.clear:Target:1:FF000000,mat.apply:Tex,tex.end:Target");
    EXPECT_EQ(m_pQuad->m_layer0.Get(), nullptr);
    EXPECT_EQ((m_pQuad->m_uiBasic >> 17) & 0x1Fu, 4u);
    EXPECT_EQ(m_pQuad->m_uiBasic & VN_MATERIAL_DEPTH_WRITE, 0u);
    const float afUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    m_pDevice->ClearCalls();
    // No target is given and the declaration is still set from the first draw, so the mask change,
    // the draw and the restore are all that reach the device.
    m_pBlits->DrawTextureUV(texture, nullptr, 2, 0xFFFFFFFFu, afOrigin, 1000.0f, 1000.0f, afUv, 0, 0x9);
    EXPECT_EQ(m_pQuad->m_layer0.Get(), texture.Get());
    EXPECT_EQ(DeviceCalls(), "SetRenderState:9,DrawPrimitiveUP,SetRenderState:15");
}

TEST_F(BlitTest, PingPongAlternatesTheTexturesAtTheirOffsets)
{
    VnTNodeRef<VnTestTexture> a = m_seams.m_textures.MakeTexture("A", 8, 8);
    VnTNodeRef<VnTestTexture> b = m_seams.m_textures.MakeTexture("B", 8, 8);
    // Different offsets show which texture placed a quad. A quad takes the offset of the texture
    // drawn into: the first pass draws A into B and starts at -125, the second draws B into A and
    // starts at -62.5.
    a->m_afAlignOffset[0] = -62.5f;
    b->m_afAlignOffset[0] = -125.0f;
    // A count of 2 means two round trips, A to B and back, hence four draws, and the result ends
    // in A.
    m_pBlits->PingPong(a, b, 2);
    EXPECT_EQ(m_seams.m_log.Joined(), "tex.begin:B:0,mat.apply:A,tex.end:B,tex.begin:A:0,mat.apply:B,tex.end:A,"
                                      "tex.begin:B:0,mat.apply:A,tex.end:B,tex.begin:A:0,mat.apply:B,tex.end:A");
    ASSERT_EQ(m_pBlits->m_draws.size(), 4u);
    EXPECT_FLOAT_EQ(m_pBlits->m_draws[0][0].m_afPosition[0], -125.0f);
    EXPECT_FLOAT_EQ(m_pBlits->m_draws[1][0].m_afPosition[0], -62.5f);
    EXPECT_EQ((m_pQuad->m_uiBasic >> 17) & 0x1Fu, 1u); // "Over NoAlpha (Src)"
    m_seams.m_log.Clear();
    // A count of zero or a missing texture must return before any target is begun, so the log
    // stays empty.
    m_pBlits->PingPong(a, b, 0);
    m_pBlits->PingPong(a, nullptr, 3);
    EXPECT_EQ(m_seams.m_log.Joined(), "");
}

TEST_F(BlitTest, ClearDepthStencilWritesNoColour)
{
    m_pBlits->ClearDepthStencil();
    // The clear sits between mask 0 and mask 15, the same bracket as in the fill.
    EXPECT_EQ(DeviceCalls(), "SetRenderState:0,Clear,SetRenderState:15");
}

TEST_F(BlitTest, SurfaceCacheKeepsOneSurfacePerFaceAndLevel)
{
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(
        m_pDevice->CreateTexture(16, 16, 3, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default, &pTexture),
        VnGpu_OK);
    VnGpuCubeTexture* pCube = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(8, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default, &pCube),
              VnGpu_OK);
    {
        // The inner scope ends the cache, and its hold on the surfaces, before the textures are
        // released.
        VnTextureSurfaceCache cache;
        VnGpuSurface* pLevel0 = cache.Get(pTexture, 0, 0);
        // The texture has three levels, 0 to 2, so this is the last valid one and level 3 below
        // gives null.
        VnGpuSurface* pLevel2 = cache.Get(pTexture, 0, 2);
        ASSERT_NE(pLevel0, nullptr);
        ASSERT_NE(pLevel2, nullptr);
        EXPECT_NE(pLevel0, pLevel2);
        EXPECT_EQ(cache.Get(pTexture, 4, 0), pLevel0); // the face means nothing for a plain texture
        EXPECT_EQ(cache.Get(pTexture, 0, 3), nullptr); // no such level
        VnGpuSurface* pFace1 = cache.Get(pCube, 1, 0);
        VnGpuSurface* pFace5 = cache.Get(pCube, 5, 0);
        ASSERT_NE(pFace1, nullptr);
        EXPECT_NE(pFace1, pFace5);
        // For a cube the level is ignored: 7 returns the surface already kept for face 1.
        EXPECT_EQ(cache.Get(pCube, 1, 7), pFace1);
        // A cube has faces 0 to 5, so 6 is refused.
        EXPECT_EQ(cache.Get(pCube, 6, 0), nullptr);
        // Two texture levels and two cube faces; repeated and refused lookups add no entry.
        EXPECT_EQ(cache.GetCount(), 4u);
    }
    pTexture->Release();
    pCube->Release();
}

TEST_F(BlitTest, CopyRenderTargetCopiesTheBackBufferOutsideTheScene)
{
    VnTNodeRef<VnTestTexture> target = m_seams.m_textures.MakeTexture("Copy", 64, 32);
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(
        m_pDevice->CreateTexture(64, 32, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default, &pTexture),
        VnGpu_OK);
    VnTextureSurfaceCache cache;
    // The lambda refers to the local cache and texture, so it has to be removed before this test
    // returns.
    m_seams.m_textures.m_onSurface = [&](VnTestTexture*, uint32_t uiFace, uint32_t uiLevel) {
        return cache.Get(pTexture, uiFace, uiLevel);
    };
    m_pDevice->BeginScene();
    // The device and the window manager each track the scene, so both are told that it is open
    // before the copy.
    m_pManager->SetSceneActive(1);
    m_pDevice->ClearCalls();
    m_pBlits->CopyRenderTarget(target);
    // The copy runs between EndScene and BeginScene, and the scene is open again afterwards, as it
    // was before.
    EXPECT_EQ(DeviceCalls(), "EndScene,StretchRect,BeginScene");
    EXPECT_EQ(m_seams.m_log.Joined(), "tex.surface:Copy:0:0");
    EXPECT_EQ(m_pManager->IsSceneActive(), 1);
    m_pBlits->CopyRenderTarget(nullptr);
    // The count is still 1: a null target asks for no surface.
    EXPECT_EQ(m_seams.m_log.Count("tex.surface:Copy:0:0"), 1u);
    m_pDevice->EndScene();
    m_seams.m_textures.m_onSurface = nullptr;
    // The cached surfaces are let go before the texture they belong to.
    cache.Clear();
    pTexture->Release();
}
} // namespace
