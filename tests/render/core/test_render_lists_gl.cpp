// Render lists and blits on the OpenGL device: what the list execution and the
// quads draw is read back from the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "render/core/VnBlitManager.h"
#include "test_window_fixture.h"
#include "tests/host/gpu/test_gpu_pixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestShaderPair.h"

namespace
{
using namespace vnwindowtest;

constexpr uint32_t kSize = 16;

// Positions in the virtual screen mapped to clip space by c0 = (1, -1, 2 / width, -2 / height);
// the pixel is the vertex colour.
const char* const s_pcQuadShader = R"(
#ifndef NO_VS
float4 m_ViewportData : register(c0);
struct VsIn { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; };
VsOut VS_main(VsIn i)
{
    VsOut o;
    o.pos = float4(i.pos.x * m_ViewportData.z - m_ViewportData.x, i.pos.y * m_ViewportData.w - m_ViewportData.y,
                   i.pos.z, 1.0);
    o.col = i.col;
    return o;
}
#endif
#ifndef NO_PS
float4 PS_main(float4 col : COLOR0) : COLOR0
{
    return col;
}
#endif
)";

// The same positions; the pixel is the texture of sampler 0 times the vertex colour.
const char* const s_pcCopyShader = R"(
#ifndef NO_VS
float4 m_ViewportData : register(c0);
struct VsIn { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VsOut VS_main(VsIn i)
{
    VsOut o;
    o.pos = float4(i.pos.x * m_ViewportData.z - m_ViewportData.x, i.pos.y * m_ViewportData.w - m_ViewportData.y,
                   i.pos.z, 1.0);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
#endif
#ifndef NO_PS
sampler2D Source : register(s0);
float4 PS_main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(Source, uv) * col;
}
#endif
)";

// A drawn pixel travels this way: QueueMesh appends a command, Execute runs the lists, the scene
// hook receives the command, applies the quad material and so binds the shaders through the
// material hook, and DrawQuad fills the target that Pixel reads. The hooks take the place of real
// materials and meshes, so a test controls only list, key and colour.
class GLRenderListTest : public WindowTest
{
protected:
    // The device is registered before the blit manager is initialised and opened, and the hooks
    // are in place before any test draws. The scene begun at the end stays open through the test
    // body, until TearDown ends it.
    void SetUpWindows() override
    {
        m_pDevice = VnTestMakeGLDevice(kSize, kSize);
        ASSERT_TRUE(m_pDevice);
        VnSetRenderDevice(m_pDevice.get());
        ASSERT_EQ(m_pDevice->GetBackBuffer(&m_pBack), VnGpu_OK);
        CompileShaders();
        // An ASSERT inside CompileShaders returns only from that helper, so the failure has to be
        // checked here to stop the set-up.
        if (HasFatalFailure()) return;
        m_pManager->SetTargetSize(kSize, kSize);
        m_pBlits = VnBlitManager::GetInstance();
        ASSERT_NE(m_pBlits, nullptr);
        ASSERT_EQ(m_pBlits->OnInit(), 1);
        ASSERT_EQ(m_pBlits->Open(), 1);
        // Every material binds the quad shaders.
        m_seams.m_materials.m_onApply = [this](VnTestMaterial*) {
            m_pDevice->SetVertexShader(m_pVs);
            m_pDevice->SetPixelShader(m_pPs);
            // With these constants the 1000 by 1000 virtual screen fills clip space: x 0 gives 0 *
            // 0.002 - 1 = -1 and x 1000 gives 1, while y 0 gives 0 + 1 = 1, the top edge, and y
            // 1000 gives -1.
            const float afViewport[4] = {1.0f, -1.0f, 2.0f / 1000.0f, -2.0f / 1000.0f};
            m_pDevice->SetVertexShaderConstantF(0, afViewport, 1);
        };
        // A mesh command draws a full-screen quad in the colour of its first entity word.
        m_seams.m_scene.m_onDraw = [this](VnNodeBase*, VnRenderCommand& command) {
            // The material must be applied before the quad, since the material hook is what binds
            // the shaders and the viewport constant.
            VnSeams::Materials().ApplyMaterial(m_pBlits->GetQuadMaterial());
            const float afOrigin[3] = {0.0f, 0.0f, 0.5f};
            m_pBlits->DrawQuad(command.m_auiEntityA[0], afOrigin, 1000.0f, 1000.0f);
        };
        m_pDevice->BeginScene();
        // Opaque black is the value the tests expect wherever nothing was drawn.
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    }
    void TearDown() override
    {
        // The device is null when set-up stopped before making it; then there is nothing to close
        // or release. The GL error count is read after the releases, so that errors raised while
        // cleaning up count too.
        if (m_pDevice) {
            m_pDevice->EndScene();
            m_pBlits->Close();
            m_pBlits->Cleanup();
            if (m_pVs) m_pVs->Release();
            if (m_pPs) m_pPs->Release();
            if (m_pBack) m_pBack->Release();
            EXPECT_EQ(m_pDevice->TakeGLErrorCount(), 0u);
        }
        // The global device pointer is cleared before the base class tears down, and the device
        // object itself is destroyed last.
        VnSetRenderDevice(nullptr);
        WindowTest::TearDown();
        m_pDevice.reset();
    }
    // Drops the pair made earlier, so a test can call it again with another shader text. The
    // material hooks read m_pVs and m_pPs when they run, not when they are set, and therefore bind
    // the new pair without being replaced.
    void CompileShaders(const char* pcText = s_pcQuadShader)
    {
        if (m_pVs) m_pVs->Release();
        if (m_pPs) m_pPs->Release();
        ASSERT_TRUE(VnTestMakeShaderPair(*m_pDevice, pcText, m_pVs, m_pPs));
    }
    uint32_t Pixel(uint32_t x, uint32_t y) { return VnGpuTest::Pixel32(m_pBack, x, y); }
    void QueueMesh(int32_t iList, float fKey, uint32_t uiColour)
    {
        VnRenderCommand command{};
        command.m_pMesh = m_pManager; // any node: the draw hook ignores it
        command.m_fKey = fKey;
        // The scene hook reads the colour back from this word, which is how a command identifies
        // itself in the final image.
        command.m_auiEntityA[0] = uiColour;
        ASSERT_NE(DefaultWindow()->AppendRenderCommand(iList, command), nullptr);
    }
    // RenderLists is run with the last pass of the current update index set as the current pass,
    // so a test calls AddPass before this. The current pass is cleared again afterwards.
    void Execute()
    {
        VnSgWindowNode* pWindow = DefaultWindow();
        pWindow->SetCurrentPass(pWindow->GetLastPass(VnApplicationBase::GetUpdateIndex()));
        pWindow->RenderLists();
        pWindow->SetCurrentPass(nullptr);
    }

    std::unique_ptr<VnGpuGLDevice> m_pDevice;
    VnGpuSurface* m_pBack = nullptr;
    VnGpuShader* m_pVs = nullptr;
    VnGpuShader* m_pPs = nullptr;
    VnBlitManager* m_pBlits = nullptr;
};

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// All three quads fill the screen at the same depth value, so the surviving colour names the last
// one drawn. Keys 1, 2, 3 draw green, blue, red, whatever order they were queued in.
TEST_F(GLRenderListTest, OpaqueListDrawsNearestFirstSoTheFarthestEndsOnTop)
{
    DefaultWindow()->AddPass(0, 0, 1.0f, 0, 0);
    QueueMesh(VN_RL_DEFAULT_OPAQUE, 3.0f, kRed);
    QueueMesh(VN_RL_DEFAULT_OPAQUE, 1.0f, kGreen);
    QueueMesh(VN_RL_DEFAULT_OPAQUE, 2.0f, kBlue);
    Execute();
    EXPECT_EQ(Pixel(0, 1), kRed);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), kRed);
}

// The opaque command is queued last on purpose of the check: red is drawn first all the same, then
// blue with key 9, then green with key 1. Red at the end would mean the opaque list ran later,
// blue that the alpha keys were sorted the other way.
TEST_F(GLRenderListTest, AlphaListDrawsFarthestFirstAndRunsAfterTheOpaqueList)
{
    DefaultWindow()->AddPass(0, 0, 1.0f, 0, 0);
    QueueMesh(VN_RL_DEFAULT_ALPHA, 1.0f, kGreen);
    QueueMesh(VN_RL_DEFAULT_ALPHA, 9.0f, kBlue);
    QueueMesh(VN_RL_DEFAULT_OPAQUE, 5.0f, kRed);
    Execute();
    EXPECT_EQ(Pixel(7, 7), kGreen);
}

TEST_F(GLRenderListTest, FilterLeavesOtherListsUndrawn)
{
    DefaultWindow()->AddPass(0, 0, 1.0f, 0, 0);
    QueueMesh(VN_RL_DEFAULT_OPAQUE, 1.0f, kRed);
    QueueMesh(VN_RL_POST_ALPHA, 1.0f, kBlue);
    VnGetRenderSettings().m_iListFilter = VN_RL_DEFAULT_OPAQUE;
    Execute();
    // The filter is a setting that outlives the Execute call, so it is put back to -1 before the
    // result is checked.
    VnGetRenderSettings().m_iListFilter = -1;
    EXPECT_EQ(Pixel(3, 3), kRed);
}

TEST_F(GLRenderListTest, QuadsCoverTheirVirtualRectangleAndMasksKeepChannels)
{
    VnSeams::Materials().ApplyMaterial(m_pBlits->GetQuadMaterial());
    // x 0 to 515 of 1000 is 0 to 8.24 pixels of 16: columns 0 to 8 hold a pixel centre;
    // y 265 to 735 is 4.24 to 11.76: rows 5 to 11.
    const float afPosition[3] = {0.0f, 265.0f, 0.5f};
    m_pBlits->DrawQuad(kRed, afPosition, 515.0f, 470.0f);
    // Pixel centres count as lying at whole coordinates, the Direct3D 9 convention: column 8 at
    // 8.0 is inside 8.24 and column 9 is not; row 4 at 4.0 lies above the edge at 4.24, row 11 is
    // inside 11.76 and row 12 is below it.
    EXPECT_EQ(Pixel(8, 5), kRed);
    EXPECT_EQ(Pixel(0, 11), kRed);
    EXPECT_EQ(Pixel(9, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(8, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(0, 12), 0xFF000000u);
    // A green fill through the mask 2 (green only) keeps red: yellow where red was.
    m_pBlits->FillBlend(2, kGreen, VN_BLEND_OVER_NO_ALPHA);
    EXPECT_EQ(Pixel(8, 5), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(9, 5), kGreen);
    // A fill with mask 0 draws and changes nothing.
    m_pBlits->FillBlend(0, kBlue, VN_BLEND_OVER_NO_ALPHA);
    EXPECT_EQ(Pixel(9, 5), kGreen);
}

TEST_F(GLRenderListTest, CopyTextureMatchesEveryTexelToItsPixel)
{
    // The fixture's pixel shader returns only the vertex colour, so the pair that samples a
    // texture has to replace it.
    CompileShaders(s_pcCopyShader);
    ASSERT_FALSE(HasFatalFailure());
    // A texture of the target's size with a different colour in every texel.
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(kSize, kSize, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    VnGpuLockedRect locked;
    ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // Texel (1, 2) is 0xFF102015: red 16, green 32, blue 3 * 7 = 21. The largest values,
            // 240, 240 and 210, still fit their bytes, so no channel spills into the next.
            const uint32_t uiTexel = 0xFF000000u | (x * 16u) << 16 | (y * 16u) << 8 | ((x + y) * 7u);
            // Rows are found by the locked pitch, which may be larger than the 64 bytes of 16
            // texels.
            std::memcpy(static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, &uiTexel, 4);
        }
    pTexture->UnlockRect(0);
    VnTNodeRef<VnTestTexture> source = m_seams.m_textures.MakeTexture("Source", kSize, kSize);
    // Replaces the fixture's hook: besides the shaders and the constant, it binds the filled
    // texture to sampler 0, where the pixel shader reads.
    m_seams.m_materials.m_onApply = [this, pTexture](VnTestMaterial*) {
        m_pDevice->SetVertexShader(m_pVs);
        m_pDevice->SetPixelShader(m_pPs);
        const float afViewport[4] = {1.0f, -1.0f, 2.0f / 1000.0f, -2.0f / 1000.0f};
        m_pDevice->SetVertexShaderConstantF(0, afViewport, 1);
        m_pDevice->SetTexture(0, pTexture);
        m_pDevice->SetSamplerState(0, VnGpuSamp_MinFilter, VnGpuFilter_Linear);
        m_pDevice->SetSamplerState(0, VnGpuSamp_MagFilter, VnGpuFilter_Linear);
    };
    // Linear filtering: only texel centres sampled at pixel centres give the texels unmixed.
    // Half a pixel of a 16-pixel target is 31.25 virtual units.
    m_pBlits->CopyTexture(source, nullptr, nullptr, nullptr, 0xFFFFFFFFu);
    int iWrong = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t uiTexel = 0xFF000000u | (x * 16u) << 16 | (y * 16u) << 8 | ((x + y) * 7u);
            // The counter moves only on a mismatch. The first four wrong pixels are named and the
            // rest are just counted, so a shifted image does not flood the output with 256
            // messages.
            if (Pixel(x, y) != uiTexel && iWrong++ < 4) ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(iWrong, 0);
    // The sampler is emptied before the test gives up its reference to the texture.
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
}
} // namespace
