// Pixel tests of the OpenGL device: everything renders offscreen and is read back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuFormatInfo.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "tests/host/gpu/test_gpu_pixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestShaderPair.h"

namespace
{

constexpr uint32_t kDeviceW = 16;
constexpr uint32_t kDeviceH = 8;
// The target's picture with only the pixels from (2, 1) up to (5, 3) lit.
const std::string kPixelsTwoOneToFiveThree = "................\n"
                                             "..###...........\n"
                                             "..###...........\n"
                                             "................\n"
                                             "................\n"
                                             "................\n"
                                             "................\n"
                                             "................\n";

// One vertex as the renderer's blits lay it out: position, D3D colour, uv.
struct Vertex
{
    float x, y, z, w;
    uint32_t uiColour;
    float u, v;
};

const VnGpuVertexElement s_aDecl[] = {
    {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
    {0, 16, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
    {0, 20, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
    VnGpuDeclEnd,
};

// Row vectors times a row-major matrix in c0-c3; the pixel colour is
// vertex colour * c0 + texture * c1 (pixel registers).
const char* const s_pcShader = R"(
#ifndef NO_VS
row_major float4x4 g_Transform : register(c0);
struct VsIn { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VsOut VS_main(VsIn i)
{
    VsOut o;
    o.pos = mul(i.pos, g_Transform);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
#endif
#ifndef NO_PS
float4 g_VertexWeight : register(c0);
float4 g_TextureWeight : register(c1);
sampler2D g_Sampler : register(s0);
float4 PS_main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return col * g_VertexWeight + tex2D(g_Sampler, uv) * g_TextureWeight;
}
#endif
)";

class GLDeviceTest : public VnTestGLDeviceFixture
{
protected:
    GLDeviceTest() : VnTestGLDeviceFixture(kDeviceW, kDeviceH) {}
    void SetUpDevice() override { ASSERT_EQ(m_pDevice->GetBackBuffer(&m_pBack), VnGpu_OK); }
    void TearDown() override
    {
        ReleaseOwned();
        if (m_pBack) m_pBack->Release();
        if (m_pDevice) {
            EXPECT_EQ(m_pDevice->TakeGLErrorCount(), 0u);
        }
        VnTestGLDeviceFixture::TearDown();
    }

    // Compiles the pair from one text (each stage with the other's macro) and binds it with the blit declaration.
    void UseShaders(const char* pcText = s_pcShader)
    {
        VnGpuShader *pVs = nullptr, *pPs = nullptr;
        ASSERT_TRUE(VnTestMakeShaderPair(*m_pDevice, pcText, pVs, pPs));
        VnGpuVertexDeclaration* pDecl = nullptr;
        ASSERT_EQ(m_pDevice->CreateVertexDeclaration(s_aDecl, &pDecl), VnGpu_OK);
        m_pDevice->SetVertexShader(Own(pVs));
        m_pDevice->SetPixelShader(Own(pPs));
        m_pDevice->SetVertexDeclaration(Own(pDecl));
        SetTransform(1, 0, 0, 0);
        SetWeights(1.0f, 0.0f);
    }
    // Scale and translation of the row-major matrix (translation in row 3).
    void SetTransform(float fScale, float fX, float fY, float fZ)
    {
        const float af[16] = {fScale, 0, 0, 0, 0, fScale, 0, 0, 0, 0, 1, 0, fX, fY, fZ, 1};
        ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, af, 4), VnGpu_OK);
    }
    void SetWeights(float fVertex, float fTexture)
    {
        const float af[8] = {fVertex, fVertex, fVertex, fVertex, fTexture, fTexture, fTexture, fTexture};
        ASSERT_EQ(m_pDevice->SetPixelShaderConstantF(0, af, 2), VnGpu_OK);
    }

    // A quad in Direct3D pixel coordinates of the current kDeviceW x kDeviceH target (top-left origin).
    static std::vector<Vertex> PixelQuad(float x0, float y0, float x1, float y1, uint32_t uiColour, float z = 0.5f,
                                         uint32_t uiW = kDeviceW, uint32_t uiH = kDeviceH)
    {
        auto cx = [&](float x) { return x / uiW * 2.0f - 1.0f; };
        auto cy = [&](float y) { return 1.0f - y / uiH * 2.0f; };
        // Clockwise on screen: front-facing.
        return {{cx(x0), cy(y0), z, 1, uiColour, 0, 0}, {cx(x1), cy(y0), z, 1, uiColour, 1, 0},
                {cx(x1), cy(y1), z, 1, uiColour, 1, 1}, {cx(x0), cy(y0), z, 1, uiColour, 0, 0},
                {cx(x1), cy(y1), z, 1, uiColour, 1, 1}, {cx(x0), cy(y1), z, 1, uiColour, 0, 1}};
    }
    VnGpuResult DrawQuad(const std::vector<Vertex>& rQuad)
    {
        return m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, static_cast<uint32_t>(rQuad.size() / 3), rQuad.data(),
                                          sizeof(Vertex));
    }

    // Pixel (x, y) of a 32-bit surface as 0xAARRGGBB.
    static uint32_t Pixel(VnGpuSurface* pSurface, uint32_t x, uint32_t y) { return VnGpuTest::Pixel32(pSurface, x, y); }
    // Pixel (x, y) of an A32B32G32R32F surface.
    static std::vector<float> FloatPixel(VnGpuSurface* pSurface, uint32_t x, uint32_t y)
    {
        VnGpuLockedRect locked;
        EXPECT_EQ(pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
        std::vector<float> af(4);
        std::memcpy(af.data(), static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 16, 16);
        pSurface->UnlockRect();
        return af;
    }
    // A kDeviceW x kDeviceH float target made current; its level surface is returned (owned by the fixture).
    VnGpuSurface* UseFloatTarget()
    {
        VnGpuTexture* pTarget = nullptr;
        EXPECT_EQ(m_pDevice->CreateTexture(kDeviceW, kDeviceH, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A32B32G32R32F,
                                           VnGpuPool_Default, &pTarget),
                  VnGpu_OK);
        if (!pTarget) return nullptr;
        Own(pTarget);
        VnGpuSurface* pSurface = nullptr;
        pTarget->GetSurfaceLevel(0, &pSurface);
        pSurface->Release(); // the texture keeps it
        EXPECT_EQ(m_pDevice->SetRenderTarget(0, pSurface), VnGpu_OK);
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0, 1.0f, 0);
        VnGpuSurface* pDepth = nullptr;
        if (m_pDevice->GetDepthStencilSurface(&pDepth) == VnGpu_OK) {
            m_pDevice->Clear(0, nullptr, VnGpuClear_ZBuffer, 0, 1.0f, 0);
            pDepth->Release();
        }
        return pSurface;
    }
    // Rows of the back buffer, '#' where the pixel is uiColour, '.' elsewhere.
    std::string Picture(uint32_t uiColour, VnGpuSurface* pSurface = nullptr)
    {
        if (!pSurface) pSurface = m_pBack;
        std::string s;
        for (uint32_t y = 0; y < pSurface->GetHeight(); ++y) {
            for (uint32_t x = 0; x < pSurface->GetWidth(); ++x) s += Pixel(pSurface, x, y) == uiColour ? '#' : '.';
            s += '\n';
        }
        return s;
    }

    VnGpuSurface* m_pBack = nullptr;
};

TEST_F(GLDeviceTest, ClearFillsTheBackBufferAndReadsBack)
{
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0x80336699u, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 0, 0), 0x80336699u);
    EXPECT_EQ(Pixel(m_pBack, kDeviceW - 1, kDeviceH - 1), 0x80336699u);

    // A rectangle clear touches only its pixels, counted from the top left.
    VnGpuRect rect = {10, 2, 12, 4};
    ASSERT_EQ(m_pDevice->Clear(1, &rect, VnGpuClear_Target, 0xFFFF0000u, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Picture(0xFFFF0000u), "................\n"
                                    "................\n"
                                    "..........##....\n"
                                    "..........##....\n"
                                    "................\n"
                                    "................\n"
                                    "................\n"
                                    "................\n");
    // Clears ignore the colour write mask, as the original API's do.
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 0);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF00FF00u, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 5, 5), 0xFF00FF00u);

    // The D24S8 surface reads back with depth in the top 24 bits and stencil in the low 8.
    VnGpuSurface* pDepth = nullptr;
    ASSERT_EQ(m_pDevice->GetDepthStencilSurface(&pDepth), VnGpu_OK);
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_ZBuffer | VnGpuClear_Stencil, 0, 1.0f, 0x5A), VnGpu_OK);
    EXPECT_EQ(Pixel(pDepth, 3, 3), 0xFFFFFF5Au);
    pDepth->Release();
}

TEST_F(GLDeviceTest, TopLeftOriginAndRowVectorMatrices)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    // A quad over the top-left quarter, then moved right by half the target through row 3 of the matrix.
    SetTransform(1.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, 3.5f, 0xFFFFFFFFu)), VnGpu_OK);
    EXPECT_EQ(Picture(0xFFFFFFFFu), "........########\n"
                                    "........########\n"
                                    "........########\n"
                                    "........########\n"
                                    "................\n"
                                    "................\n"
                                    "................\n"
                                    "................\n");
}

// The device marks its target written once, not on every draw: a read-back
// must clear that, or the draws after it would never be read back.
TEST_F(GLDeviceTest, DrawsAfterAReadBackAreReadBackToo)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFF0000u)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(m_pBack, 1, 0), 0xFF000000u);
    // No clear between: only the draw marks the target.
    ASSERT_EQ(DrawQuad(PixelQuad(0.5f, -0.5f, 1.5f, 0.5f, 0xFF00FF00u)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 1, 0), 0xFF00FF00u);
    ASSERT_EQ(DrawQuad(PixelQuad(1.5f, -0.5f, 2.5f, 0.5f, 0xFF0000FFu)), VnGpu_OK);
    ASSERT_EQ(DrawQuad(PixelQuad(2.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(m_pBack, 3, 0), 0xFFFFFFFFu);
}

// The alpha test is compiled into a pair's program only while it is on: each
// row sets its states after the last row's and draws alpha 0xC0 over black.
TEST_F(GLDeviceTest, AlphaTestFollowsItsStatesFromDrawToDraw)
{
    UseShaders();
    struct Row
    {
        uint32_t m_uiEnable;
        uint32_t m_uiFunc;
        uint32_t m_uiRef;
        bool m_bDrawn;
    };
    const Row aRows[] = {
        {1, VnGpuCmp_Greater, 0x80, true},   {1, VnGpuCmp_Greater, 0xD0, false}, {0, VnGpuCmp_Greater, 0xD0, true},
        {1, VnGpuCmp_Greater, 0xD0, false},  {1, VnGpuCmp_Always, 0xD0, true},   {1, VnGpuCmp_Never, 0x00, false},
        {1, VnGpuCmp_LessEqual, 0xD0, true}, {1, VnGpuCmp_Less, 0x80, false},    {0, VnGpuCmp_Never, 0x00, true},
    };
    for (const Row& rRow : aRows) {
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
        m_pDevice->SetRenderState(VnGpuRS_AlphaTestEnable, rRow.m_uiEnable);
        m_pDevice->SetRenderState(VnGpuRS_AlphaFunc, rRow.m_uiFunc);
        m_pDevice->SetRenderState(VnGpuRS_AlphaRef, rRow.m_uiRef);
        ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xC0FFFFFFu)), VnGpu_OK);
        EXPECT_EQ(Pixel(m_pBack, 5, 5), rRow.m_bDrawn ? 0xC0FFFFFFu : 0xFF000000u)
            << "enable " << rRow.m_uiEnable << " function " << rRow.m_uiFunc << " reference " << rRow.m_uiRef;
    }
}

TEST_F(GLDeviceTest, HalfPixelCentresFollowTheOriginalRasteriser)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    // Pixel centres sit on whole coordinates: a quad over [0.6, 1.4] covers pixel 1 only
    // (centres at n + 0.5 would leave it empty).
    ASSERT_EQ(DrawQuad(PixelQuad(0.6f, 0.6f, 1.4f, 1.4f, 0xFFFFFFFFu)), VnGpu_OK);
    EXPECT_EQ(Picture(0xFFFFFFFFu), "................\n"
                                    ".#..............\n"
                                    "................\n"
                                    "................\n"
                                    "................\n"
                                    "................\n"
                                    "................\n"
                                    "................\n");
}

// Shapes with edges on whole pixel coordinates, as the full-screen passes (clip
// corners) and the 2D layer (pixels through its viewport matrix) draw them, follow
// the original rasteriser's top-left rule: the top row and left column are in,
// the bottom and right edges out. Both the back buffer and a render texture.
TEST_F(GLDeviceTest, WholePixelEdgesFollowTheTopLeftRuleOnEveryTarget)
{
    UseShaders();
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(kDeviceW, kDeviceH, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8,
                                       VnGpuPool_Default, &pTexture),
              VnGpu_OK);
    Own(pTexture);
    VnGpuSurface* pTextureTarget = nullptr;
    ASSERT_EQ(pTexture->GetSurfaceLevel(0, &pTextureTarget), VnGpu_OK);
    pTextureTarget->Release(); // the texture keeps it
    // Pixels to clip space as the 2D layer's matrix does on a 16 x 8 target.
    const float afPixelsToClip[16] = {2.0f / 16, 0, 0, 0, 0, -2.0f / 8, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    auto PixelsQuad = [](float x0, float y0, float x1, float y1) {
        return std::vector<Vertex>{{x0, y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {x1, y0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                                   {x1, y1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}, {x0, y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                                   {x1, y1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}, {x0, y1, 0.5f, 1, 0xFFFFFFFFu, 0, 1}};
    };
    const std::string sWhole = "################\n"
                               "################\n"
                               "################\n"
                               "################\n"
                               "################\n"
                               "################\n"
                               "################\n"
                               "################\n";
    struct Case
    {
        const char* m_pcName;
        bool m_bPixels; // through the 2D matrix, else clip corners
        float m_af[4];  // x0, y0, x1, y1
        const std::string* m_psPicture;
    };
    const Case aCases[] = {
        {"clip corners", false, {-1.0f, 1.0f, 1.0f, -1.0f}, &sWhole},
        {"whole target in pixels", true, {0.0f, 0.0f, 16.0f, 8.0f}, &sWhole},
        {"pixels (2, 1) to (5, 3)", true, {2.0f, 1.0f, 5.0f, 3.0f}, &kPixelsTwoOneToFiveThree},
    };
    for (VnGpuSurface* pTarget : {m_pBack, pTextureTarget}) {
        ASSERT_EQ(m_pDevice->SetRenderTarget(0, pTarget), VnGpu_OK);
        for (const Case& c : aCases) {
            m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
            if (c.m_bPixels) {
                ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(0, afPixelsToClip, 4), VnGpu_OK);
            } else {
                SetTransform(1, 0, 0, 0);
            }
            ASSERT_EQ(DrawQuad(PixelsQuad(c.m_af[0], c.m_af[1], c.m_af[2], c.m_af[3])), VnGpu_OK);
            EXPECT_EQ(Picture(0xFFFFFFFFu, pTarget), *c.m_psPicture)
                << c.m_pcName << (pTarget == m_pBack ? " on the back buffer" : " on a render texture");
        }
    }
    m_pDevice->SetRenderTarget(0, m_pBack);
}

TEST_F(GLDeviceTest, VertexColoursAndTexturesKeepBgraByteOrder)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0x80112233u)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0x80112233u);

    // A 2x2 A8R8G8B8 texture written through a lock as 0xAARRGGBB words, drawn texel for texel
    // with linear filtering: half-texel centres give each pixel exactly one texel.
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(2, 2, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    Own(pTexture);
    VnGpuLockedRect locked;
    ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
    const uint32_t auiTexels[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch, auiTexels + y * 2, 8);
    ASSERT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetSamplerState(0, VnGpuSamp_MinFilter, VnGpuFilter_Linear);
    m_pDevice->SetSamplerState(0, VnGpuSamp_MagFilter, VnGpuFilter_Linear);
    SetWeights(0.0f, 1.0f);
    ASSERT_EQ(DrawQuad(PixelQuad(9.5f, 2.5f, 11.5f, 4.5f, 0)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 10, 3), auiTexels[0]);
    EXPECT_EQ(Pixel(m_pBack, 11, 3), auiTexels[1]);
    EXPECT_EQ(Pixel(m_pBack, 10, 4), auiTexels[2]);
    EXPECT_EQ(Pixel(m_pBack, 11, 4), auiTexels[3]);
}

TEST_F(GLDeviceTest, ClockwiseFrontFacesAndCounterClockwiseCulling)
{
    UseShaders();
    struct Case
    {
        uint32_t uiCull;
        bool bClockwiseDrawn;
        bool bCounterDrawn;
    };
    const Case aCases[] = {{VnGpuCull_CCW, true, false}, {VnGpuCull_CW, false, true}, {VnGpuCull_None, true, true}};
    for (const Case& c : aCases) {
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
        m_pDevice->SetRenderState(VnGpuRS_CullMode, c.uiCull);
        std::vector<Vertex> quad = PixelQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu); // clockwise
        std::vector<Vertex> back = PixelQuad(7.5f, -0.5f, 15.5f, 7.5f, 0xFFFFFFFFu);
        std::swap(back[1], back[2]); // counter-clockwise
        std::swap(back[4], back[5]);
        ASSERT_EQ(DrawQuad(quad), VnGpu_OK);
        ASSERT_EQ(DrawQuad(back), VnGpu_OK);
        EXPECT_EQ(Pixel(m_pBack, 3, 3) == 0xFFFFFFFFu, c.bClockwiseDrawn) << "cull " << c.uiCull;
        EXPECT_EQ(Pixel(m_pBack, 12, 3) == 0xFFFFFFFFu, c.bCounterDrawn) << "cull " << c.uiCull;
    }
}

TEST_F(GLDeviceTest, ClipDepthRunsFromZeroToOne)
{
    UseShaders();
    m_pDevice->SetRenderState(VnGpuRS_ZEnable, 1);
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    // Depth below 0 is clipped (GL's own -1..1 would keep it); 0.25 is drawn and written.
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu, -0.25f)), VnGpu_OK);
    ASSERT_EQ(DrawQuad(PixelQuad(7.5f, -0.5f, 15.5f, 7.5f, 0xFFFFFFFFu, 0.25f)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFFFFFFFFu);
    // A farther quad fails LESSEQUAL against 0.25; a nearer one passes.
    ASSERT_EQ(DrawQuad(PixelQuad(7.5f, -0.5f, 11.5f, 7.5f, 0xFF0000FFu, 0.5f)), VnGpu_OK);
    ASSERT_EQ(DrawQuad(PixelQuad(11.5f, -0.5f, 15.5f, 7.5f, 0xFF00FF00u, 0.1f)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 9, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(m_pBack, 13, 3), 0xFF00FF00u);
}

// Every texture format of the renderer's tables, sampled onto a float target:
// channels arrive where the original hardware puts them (missing ones read 1).
TEST_F(GLDeviceTest, TextureFormatsSampleAsTheOriginalHardware)
{
    struct Case
    {
        const char* pcName;
        VnGpuFormat eFormat;
        std::vector<uint8_t> bytes; // one texel, or one 4x4 block
        float afExpected[4];
    };
    auto u16 = [](uint16_t ui) {
        return std::vector<uint8_t>{static_cast<uint8_t>(ui), static_cast<uint8_t>(ui >> 8)};
    };
    auto f32 = [](std::vector<float> af) {
        std::vector<uint8_t> b(af.size() * 4);
        std::memcpy(b.data(), af.data(), b.size());
        return b;
    };
    const std::vector<Case> cases = {
        {"A8R8G8B8", VnGpuFmt_A8R8G8B8, {0x40, 0x80, 0xC0, 0x20}, {0.753f, 0.502f, 0.251f, 0.125f}},
        {"X8R8G8B8", VnGpuFmt_X8R8G8B8, {0x40, 0x80, 0xC0, 0x00}, {0.753f, 0.502f, 0.251f, 1.0f}},
        {"A4R4G4B4", VnGpuFmt_A4R4G4B4, u16(0xF842), {0.533f, 0.267f, 0.133f, 1.0f}},
        {"A1R5G5B5", VnGpuFmt_A1R5G5B5, u16(0x8000 | (31 << 10) | 16), {1.0f, 0.0f, 0.516f, 1.0f}},
        {"R5G6B5", VnGpuFmt_R5G6B5, u16((31 << 11) | (32 << 5)), {1.0f, 0.508f, 0.0f, 1.0f}},
        {"R32F", VnGpuFmt_R32F, f32({0.3f}), {0.3f, 1.0f, 1.0f, 1.0f}},
        {"G32R32F", VnGpuFmt_G32R32F, f32({0.3f, 0.6f}), {0.3f, 0.6f, 1.0f, 1.0f}},
        {"A32B32G32R32F", VnGpuFmt_A32B32G32R32F, f32({0.1f, 0.2f, 0.3f, 0.4f}), {0.1f, 0.2f, 0.3f, 0.4f}},
        {"G16R16F", VnGpuFmt_G16R16F, {0x00, 0x38, 0x00, 0x34}, {0.5f, 0.25f, 1.0f, 1.0f}},
        {"G16R16", VnGpuFmt_G16R16, {0x00, 0x80, 0xFF, 0xFF}, {0.5f, 1.0f, 1.0f, 1.0f}},
        {"L8", VnGpuFmt_L8, {0x80}, {0.502f, 0.502f, 0.502f, 1.0f}},
        {"A8", VnGpuFmt_A8, {0x80}, {0.0f, 0.0f, 0.0f, 0.502f}},
        // Colour 0 red in every texel (indices 0).
        {"DXT1", VnGpuFmt_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 1.0f}},
        // Explicit alpha 8/15, colour 0 green.
        {"DXT3",
         VnGpuFmt_DXT3,
         {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0x1F, 0x00, 0, 0, 0, 0},
         {0.0f, 1.0f, 0.0f, 0.533f}},
        // Alpha 0 = 128, colour 0 blue.
        {"DXT5",
         VnGpuFmt_DXT5,
         {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0, 0, 0, 0},
         {0.0f, 0.0f, 1.0f, 0.502f}},
    };
    UseShaders();
    VnGpuSurface* pTarget = UseFloatTarget();
    ASSERT_TRUE(pTarget);
    SetWeights(0.0f, 1.0f);
    for (bool bDecode : {false, true}) {
        m_pDevice->ForceDecodeCompressed(bDecode);
        for (const Case& c : cases) {
            bool bBlock = VnGpuIsCompressed(c.eFormat);
            if (bDecode && !bBlock) continue;
            uint32_t uiSize = bBlock ? 4 : 1;
            VnGpuTexture* pTexture = nullptr;
            ASSERT_EQ(m_pDevice->CreateTexture(uiSize, uiSize, 1, 0, c.eFormat, VnGpuPool_Managed, &pTexture), VnGpu_OK)
                << c.pcName;
            VnGpuLockedRect locked;
            ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
            ASSERT_EQ(static_cast<size_t>(locked.m_iPitch), c.bytes.size()) << c.pcName;
            std::memcpy(locked.m_pBits, c.bytes.data(), c.bytes.size());
            pTexture->UnlockRect(0);
            m_pDevice->SetTexture(0, pTexture);
            ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0)), VnGpu_OK);
            std::vector<float> af = FloatPixel(pTarget, 5, 5);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(af[i], c.afExpected[i], 0.01f) << c.pcName << " channel " << i << " decode " << bDecode;
            }
            // The lock still gives back the bytes that were written.
            ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
            EXPECT_EQ(std::memcmp(locked.m_pBits, c.bytes.data(), c.bytes.size()), 0) << c.pcName;
            pTexture->UnlockRect(0);
            m_pDevice->SetTexture(0, nullptr);
            pTexture->Release();
        }
    }
}

TEST_F(GLDeviceTest, CubeFacesRenderAndSampleInTheirOrder)
{
    const char* pcCube = R"(
#ifndef NO_VS
struct VsOut { float4 pos : POSITION; };
VsOut VS_main(float4 pos : POSITION) { VsOut o; o.pos = pos; return o; }
#endif
#ifndef NO_PS
float4 g_Direction : register(c2);
samplerCUBE g_Cube : register(s0);
float4 PS_main() : COLOR0 { return texCUBE(g_Cube, g_Direction.xyz); }
#endif
)";
    UseShaders(pcCube);
    VnGpuCubeTexture* pCube = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(4, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A8R8G8B8, VnGpuPool_Default, &pCube),
              VnGpu_OK);
    Own(pCube);
    const uint32_t auiFaceColours[6] = {0xFF100000u, 0xFF200000u, 0xFF300000u, 0xFF400000u, 0xFF500000u, 0xFF600000u};
    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace) {
        VnGpuSurface* pFace = nullptr;
        ASSERT_EQ(pCube->GetCubeMapSurface(uiFace, 0, &pFace), VnGpu_OK);
        ASSERT_EQ(m_pDevice->SetRenderTarget(0, pFace), VnGpu_OK);
        m_pDevice->SetDepthStencilSurface(nullptr);
        ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target, auiFaceColours[uiFace], 1.0f, 0), VnGpu_OK);
        pFace->Release();
    }
    m_pDevice->SetRenderTarget(0, m_pBack);
    m_pDevice->SetTexture(0, pCube);
    const float aafDirections[6][4] = {{1, 0, 0, 0},  {-1, 0, 0, 0}, {0, 1, 0, 0},
                                       {0, -1, 0, 0}, {0, 0, 1, 0},  {0, 0, -1, 0}};
    for (uint32_t uiFace = 0; uiFace < 6; ++uiFace) {
        m_pDevice->SetPixelShaderConstantF(2, aafDirections[uiFace], 1);
        ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0)), VnGpu_OK);
        EXPECT_EQ(Pixel(m_pBack, 3, 3), auiFaceColours[uiFace]) << "face " << uiFace;
    }
}

TEST_F(GLDeviceTest, SampleableDepthTextureReadsTheDepthWritten)
{
    UseShaders();
    VnGpuTexture* pDepth = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(kDeviceW, kDeviceH, 1, VnGpuUsage_DepthStencil, VnGpuFmt_INTZ, VnGpuPool_Default,
                                       &pDepth),
              VnGpu_OK);
    Own(pDepth);
    VnGpuSurface* pDepthSurface = nullptr;
    ASSERT_EQ(pDepth->GetSurfaceLevel(0, &pDepthSurface), VnGpu_OK);
    ASSERT_EQ(m_pDevice->SetDepthStencilSurface(pDepthSurface), VnGpu_OK);
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer | VnGpuClear_Stencil, 0, 1.0f, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0xFFFFFFFFu, 0.25f)), VnGpu_OK);
    pDepthSurface->Release();

    m_pDevice->SetDepthStencilSurface(nullptr);
    VnGpuSurface* pTarget = UseFloatTarget();
    ASSERT_TRUE(pTarget);
    m_pDevice->SetTexture(0, pDepth);
    SetWeights(0.0f, 1.0f);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0)), VnGpu_OK);
    EXPECT_NEAR(FloatPixel(pTarget, 2, 2)[0], 0.25f, 1e-4f);
    EXPECT_NEAR(FloatPixel(pTarget, 12, 2)[0], 1.0f, 1e-4f);
}

TEST_F(GLDeviceTest, StencilScissorBlendAndAlphaTest)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, 7, 0xFF000000u, 1.0f, 0);
    // Stencil: the left half writes 3, then only pixels holding 3 take green.
    m_pDevice->SetRenderState(VnGpuRS_StencilEnable, 1);
    m_pDevice->SetRenderState(VnGpuRS_StencilFunc, VnGpuCmp_Always);
    m_pDevice->SetRenderState(VnGpuRS_StencilPass, VnGpuStencilOp_Replace);
    m_pDevice->SetRenderState(VnGpuRS_StencilRef, 3);
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 15);
    m_pDevice->SetRenderState(VnGpuRS_StencilFunc, VnGpuCmp_Equal);
    m_pDevice->SetRenderState(VnGpuRS_StencilPass, VnGpuStencilOp_Keep);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xFF00FF00u)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFF000000u);
    m_pDevice->SetRenderState(VnGpuRS_StencilEnable, 0);

    // Scissor: only the rectangle takes the colour.
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    m_pDevice->SetRenderState(VnGpuRS_ScissorTestEnable, 1);
    m_pDevice->SetScissorRect({2, 1, 5, 3});
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_ScissorTestEnable, 0);
    EXPECT_EQ(Picture(0xFFFFFFFFu), kPixelsTwoOneToFiveThree);

    // Blending half-transparent white over black, and reverse subtraction.
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 1);
    m_pDevice->SetRenderState(VnGpuRS_SrcBlend, VnGpuBlend_SrcAlpha);
    m_pDevice->SetRenderState(VnGpuRS_DestBlend, VnGpuBlend_InvSrcAlpha);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0x80FFFFFFu)), VnGpu_OK);
    uint32_t uiBlended = Pixel(m_pBack, 3, 3) & 0x00FFFFFFu;
    EXPECT_TRUE(uiBlended == 0x808080u || uiBlended == 0x7F7F7Fu) << std::hex << uiBlended;
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 0);

    // Alpha test GREATER 0x80: alpha 0x40 is dropped, 0xC0 kept.
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    m_pDevice->SetRenderState(VnGpuRS_AlphaTestEnable, 1);
    m_pDevice->SetRenderState(VnGpuRS_AlphaFunc, VnGpuCmp_Greater);
    m_pDevice->SetRenderState(VnGpuRS_AlphaRef, 0x80);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0x40FFFFFFu)), VnGpu_OK);
    ASSERT_EQ(DrawQuad(PixelQuad(7.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xC0FFFFFFu)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xC0FFFFFFu);
}

// The stencil reference keeps all eight bits: 200 written on the left half is
// 200 there, so a test for 72 (200 less its top bit) finds it nowhere and one
// for 200 finds the left half.
TEST_F(GLDeviceTest, TheStencilReferenceKeepsAllEightBits)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, 7, 0xFF000000u, 1.0f, 0);
    m_pDevice->SetRenderState(VnGpuRS_StencilEnable, 1);
    m_pDevice->SetRenderState(VnGpuRS_StencilFunc, VnGpuCmp_Always);
    m_pDevice->SetRenderState(VnGpuRS_StencilPass, VnGpuStencilOp_Replace);
    m_pDevice->SetRenderState(VnGpuRS_StencilRef, 200);
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 15);
    m_pDevice->SetRenderState(VnGpuRS_StencilFunc, VnGpuCmp_Equal);
    m_pDevice->SetRenderState(VnGpuRS_StencilPass, VnGpuStencilOp_Keep);
    const struct
    {
        uint32_t uiRef, uiLeft;
    } cases[] = {{72, 0xFF000000u}, {200, 0xFF00FF00u}};
    for (const auto& c : cases) {
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
        m_pDevice->SetRenderState(VnGpuRS_StencilRef, c.uiRef);
        ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xFF00FF00u)), VnGpu_OK);
        EXPECT_EQ(Pixel(m_pBack, 3, 3), c.uiLeft) << "reference " << c.uiRef;
        EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFF000000u) << "reference " << c.uiRef;
    }
    m_pDevice->SetRenderState(VnGpuRS_StencilEnable, 0);
}

TEST_F(GLDeviceTest, ConstantsChangedBetweenDrawsReachEachDraw)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    SetWeights(1.0f, 0.0f);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    SetWeights(0.0f, 0.0f);
    ASSERT_EQ(DrawQuad(PixelQuad(7.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0x00000000u);
}

// Streams matched by semantic: colours in stream 0, positions in stream 1, a
// declaration listing them out of order; static and dynamic 16-bit indices.
TEST_F(GLDeviceTest, MultiStreamIndexedDrawsOfEveryPrimitiveKind)
{
    UseShaders();
    const VnGpuVertexElement aDecl[] = {
        {0, 0, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
        {1, 0, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Position, 0},
        VnGpuDeclEnd,
    };
    VnGpuVertexDeclaration* pDecl = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexDeclaration(aDecl, &pDecl), VnGpu_OK);
    m_pDevice->SetVertexDeclaration(Own(pDecl));

    // Two unused vertices first, reached through the base vertex. Positions use a 16-byte stride.
    auto cx = [](float x) { return x / kDeviceW * 2.0f - 1.0f; };
    auto cy = [](float y) { return 1.0f - y / kDeviceH * 2.0f; };
    const float afPositions[6][4] = {{9, 9, 9, 0},
                                     {9, 9, 9, 0},
                                     {cx(-0.5f), cy(-0.5f), 0.5f, 0},
                                     {cx(3.5f), cy(-0.5f), 0.5f, 0},
                                     {cx(-0.5f), cy(3.5f), 0.5f, 0},
                                     {cx(3.5f), cy(3.5f), 0.5f, 0}};
    VnGpuVertexBuffer *pPositions = nullptr, *pColours = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(sizeof afPositions, VnGpuUsage_WriteOnly, VnGpuPool_Managed, &pPositions),
              VnGpu_OK);
    Own(pPositions);
    void* pData = nullptr;
    ASSERT_EQ(pPositions->Lock(0, 0, &pData, 0), VnGpu_OK);
    std::memcpy(pData, afPositions, sizeof afPositions);
    pPositions->Unlock();
    ASSERT_EQ(
        m_pDevice->CreateVertexBuffer(6 * 4, VnGpuUsage_WriteOnly | VnGpuUsage_Dynamic, VnGpuPool_Default, &pColours),
        VnGpu_OK);
    Own(pColours);
    auto fillColours = [&](uint32_t uiColour) {
        void* p = nullptr;
        ASSERT_EQ(pColours->Lock(0, 0, &p, VnGpuLock_Discard), VnGpu_OK);
        for (int i = 0; i < 6; ++i) std::memcpy(static_cast<uint8_t*>(p) + i * 4, &uiColour, 4);
        pColours->Unlock();
    };
    VnGpuIndexBuffer* pIndices = nullptr;
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(32, VnGpuUsage_WriteOnly, VnGpuFmt_Index16, VnGpuPool_Managed, &pIndices),
              VnGpu_OK);
    Own(pIndices);
    // 0-2: clockwise list triangle pair as a strip 0,1,2,3; line strip 1-1-3; the
    // list's line 0-3 runs through pixel centres (a line along a pixel border, such
    // as 0-1, lands on whichever row the rule gives a border).
    const uint16_t auiIndices[16] = {0, 1, 3, 0, 3, 2, 0, 1, 2, 3, 0, 1, 1, 3, 0, 3};
    ASSERT_EQ(pIndices->Lock(0, 0, &pData, 0), VnGpu_OK);
    std::memcpy(pData, auiIndices, sizeof auiIndices);
    pIndices->Unlock();
    m_pDevice->SetStreamSource(0, pColours, 0, 4);
    m_pDevice->SetStreamSource(1, pPositions, 0, 16);
    m_pDevice->SetIndices(pIndices);

    struct Case
    {
        VnGpuPrimitiveType eType;
        uint32_t uiStartIndex;
        uint32_t uiCount;
        uint32_t uiX, uiY; // a pixel the draw must colour
    };
    const Case aCases[] = {{VnGpuPrim_TriangleList, 0, 2, 1, 1},
                           {VnGpuPrim_TriangleStrip, 6, 2, 2, 2},
                           {VnGpuPrim_LineList, 14, 1, 2, 2},
                           {VnGpuPrim_LineStrip, 11, 2, 3, 2}};
    uint32_t uiColour = 0xFF0000FFu;
    for (const Case& c : aCases) {
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
        uiColour += 0x00100000u;
        fillColours(uiColour);
        m_pDevice->SetRenderState(VnGpuRS_CullMode, VnGpuCull_None);
        ASSERT_EQ(m_pDevice->DrawIndexedPrimitive(c.eType, 2, 0, 4, c.uiStartIndex, c.uiCount), VnGpu_OK);
        EXPECT_EQ(Pixel(m_pBack, c.uiX, c.uiY), uiColour) << "primitive " << c.eType;
        EXPECT_EQ(Pixel(m_pBack, 8, 6), 0xFF000000u) << "primitive " << c.eType;
    }
    // An index past the vertices of a stream is refused rather than read.
    const uint16_t uiStray = 40;
    ASSERT_EQ(pIndices->Lock(30, 2, &pData, 0), VnGpu_OK);
    std::memcpy(pData, &uiStray, 2);
    pIndices->Unlock();
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(VnGpuPrim_LineList, 0, 0, 4, 14, 1), VnGpuErr_InvalidCall);
}

TEST_F(GLDeviceTest, OcclusionQueryCountsVisiblePixels)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    VnGpuQuery* pQuery = nullptr;
    ASSERT_EQ(m_pDevice->CreateQuery(VnGpuQuery_Occlusion, &pQuery), VnGpu_OK);
    Own(pQuery);
    uint32_t uiPixels = 0;
    EXPECT_EQ(pQuery->GetData(&uiPixels, 4, VnGpuGetData_Flush), VnGpuErr_InvalidCall); // never issued
    ASSERT_EQ(pQuery->Issue(VnGpuIssue_Begin), VnGpu_OK);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 4.5f, 1.5f, 0xFFFFFFFFu)), VnGpu_OK);
    ASSERT_EQ(pQuery->Issue(VnGpuIssue_End), VnGpu_OK);
    VnGpuResult r;
    while ((r = pQuery->GetData(&uiPixels, 4, VnGpuGetData_Flush)) == VnGpu_FALSE) {}
    ASSERT_EQ(r, VnGpu_OK);
    EXPECT_EQ(uiPixels, 10u);
}

TEST_F(GLDeviceTest, StretchRectAndRenderTargetDataCopyWholeSurfaces)
{
    VnGpuSurface* pTarget = nullptr;
    ASSERT_EQ(m_pDevice->CreateRenderTarget(kDeviceW, kDeviceH, VnGpuFmt_A8R8G8B8, 0, false, &pTarget), VnGpu_OK);
    Own(pTarget);
    ASSERT_EQ(m_pDevice->SetRenderTarget(0, pTarget), VnGpu_OK);
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF0000FFu, 1.0f, 0);
    VnGpuRect corner = {0, 0, 2, 1};
    m_pDevice->Clear(1, &corner, VnGpuClear_Target, 0xFFFF0000u, 1.0f, 0);
    m_pDevice->SetRenderTarget(0, m_pBack);
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(m_pDevice->StretchRect(pTarget, nullptr, m_pBack, nullptr, VnGpuFilter_None), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(m_pBack, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(m_pBack, 0, 1), 0xFF0000FFu);

    VnGpuSurface* pSystem = nullptr;
    ASSERT_EQ(
        m_pDevice->CreateOffscreenPlainSurface(kDeviceW, kDeviceH, VnGpuFmt_A8R8G8B8, VnGpuPool_SystemMem, &pSystem),
        VnGpu_OK);
    Own(pSystem);
    ASSERT_EQ(m_pDevice->GetRenderTargetData(m_pBack, pSystem), VnGpu_OK);
    EXPECT_EQ(Pixel(pSystem, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(pSystem, 15, 7), 0xFF0000FFu);
    // A copy onto itself or with a rectangle outside the source is refused.
    EXPECT_EQ(m_pDevice->StretchRect(pTarget, nullptr, pTarget, nullptr, VnGpuFilter_None), VnGpuErr_InvalidCall);
    VnGpuRect outside = {0, 0, kDeviceW + 1, kDeviceH};
    EXPECT_EQ(m_pDevice->StretchRect(pTarget, &outside, m_pBack, nullptr, VnGpuFilter_None), VnGpuErr_InvalidCall);
}

// A viewport maps clip space onto its own rectangle, with the half-pixel rule of its own size.
TEST_F(GLDeviceTest, ViewportPlacesClipSpaceInItsRectangle)
{
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(m_pDevice->SetViewport({8, 4, 8, 4, 0.0f, 1.0f}), VnGpu_OK);
    // The left half of the viewport in its own pixels.
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFFu, 0.5f, 8, 4)), VnGpu_OK);
    EXPECT_EQ(Picture(0xFFFFFFFFu), "................\n"
                                    "................\n"
                                    "................\n"
                                    "................\n"
                                    "........####....\n"
                                    "........####....\n"
                                    "........####....\n"
                                    "........####....\n");
}

// Address modes outside 0..1 on a 2x1 texture: u from 0 to 2 across four pixels.
TEST_F(GLDeviceTest, SamplerAddressModes)
{
    UseShaders();
    SetWeights(0.0f, 1.0f);
    VnGpuTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(2, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
    Own(pTexture);
    VnGpuLockedRect locked;
    ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
    const uint32_t auiTexels[2] = {0xFF0000FFu, 0xFF00FF00u};
    std::memcpy(locked.m_pBits, auiTexels, 8);
    pTexture->UnlockRect(0);
    m_pDevice->SetTexture(0, pTexture);
    struct Case
    {
        uint32_t uiMode;
        uint32_t auiExpected[4];
    };
    const Case aCases[] = {
        {VnGpuAddress_Wrap, {0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u}},
        {VnGpuAddress_Clamp, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}},
        {VnGpuAddress_Mirror, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu}},
        {VnGpuAddress_Border, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF0000u}},
    };
    m_pDevice->SetSamplerState(0, VnGpuSamp_BorderColor, 0xFFFF0000u);
    m_pDevice->SetRenderState(VnGpuRS_ZEnable, 0);
    for (const Case& c : aCases) {
        m_pDevice->SetSamplerState(0, VnGpuSamp_AddressU, c.uiMode);
        std::vector<Vertex> quad = PixelQuad(-0.5f, -0.5f, 3.5f, 0.5f, 0);
        for (Vertex& rV : quad) rV.u *= 2.0f;
        ASSERT_EQ(DrawQuad(quad), VnGpu_OK);
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(m_pBack, x, 0), c.auiExpected[x]) << "mode " << c.uiMode << " x " << x;
    }
}

TEST_F(GLDeviceTest, ResetMakesTheBackBufferAgainAtItsNewSize)
{
    UseShaders();
    m_pBack->Release();
    m_pBack = nullptr;
    VnGpuPresentParameters params = m_pDevice->GetPresentParameters();
    params.m_uiBackBufferWidth = 8;
    params.m_uiBackBufferHeight = 4;
    ASSERT_EQ(m_pDevice->Reset(params), VnGpu_OK);
    ASSERT_EQ(m_pDevice->GetBackBuffer(&m_pBack), VnGpu_OK);
    EXPECT_EQ(m_pBack->GetWidth(), 8u);
    // States are back to their defaults; shaders are set again as after any reset.
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 3.5f, 1.5f, 0xFFFFFFFFu, 0.5f, 8, 4)), VnGpu_OK);
    EXPECT_EQ(Picture(0xFFFFFFFFu), "####....\n"
                                    "####....\n"
                                    "........\n"
                                    "........\n");
}

// A reset forgets what the device last sent, but GL keeps what it was left
// holding: blending switched on before the reset must be switched off for a
// draw after it, although off is also what a new device starts from.
TEST_F(GLDeviceTest, AResetSwitchesOffWhatGLWasLeftHolding)
{
    UseShaders();
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 1);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 3.5f, 1.5f, 0x80FFFFFFu)), VnGpu_OK);
    m_pBack->Release();
    m_pBack = nullptr;
    VnGpuPresentParameters params = m_pDevice->GetPresentParameters();
    ASSERT_EQ(m_pDevice->Reset(params), VnGpu_OK);
    ASSERT_EQ(m_pDevice->GetBackBuffer(&m_pBack), VnGpu_OK);
    UseShaders();
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    // Half-transparent white, unblended: white as it is (blended over black it would be grey).
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 3.5f, 1.5f, 0x80FFFFFFu)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 1, 1) & 0x00FFFFFFu, 0x00FFFFFFu);
}

// A pixel shader may read a varying its vertex shader does not write (the
// original API runs the pair); the pair links and the draw happens.
TEST_F(GLDeviceTest, PixelStageReadingAnUnwrittenVaryingStillDraws)
{
    const char* pcText = R"(
#ifndef NO_VS
float4 VS_main(float4 pos : POSITION) : POSITION { return pos; }
#endif
#ifndef NO_PS
float4 PS_main(float4 extra : TEXCOORD5) : COLOR0 { return float4(1, 1, 1, 1) + extra * 0; }
#endif
)";
    UseShaders(pcText);
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0)), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 1, 1), 0xFFFFFFFFu);
}

// The device sends GL only what changed since the last draw; each of these
// changes alone must still reach the pixels.
TEST_F(GLDeviceTest, StateChangedAloneBetweenDrawsReachesThePixels)
{
    UseShaders();
    auto MakeTexture = [&](uint32_t uiColour) {
        VnGpuTexture* pTexture = nullptr;
        EXPECT_EQ(m_pDevice->CreateTexture(1, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
        VnGpuLockedRect locked;
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
        std::memcpy(locked.m_pBits, &uiColour, 4);
        EXPECT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
        return pTexture;
    };
    const std::vector<Vertex> left = PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0xFFFF0000u);
    const std::vector<Vertex> right = PixelQuad(7.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xFFFF0000u);

    // The texture of one unit, changed between two draws.
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
    SetWeights(0.0f, 1.0f);
    VnGpuTexture* pGreen = Own(MakeTexture(0xFF00FF00u));
    VnGpuTexture* pBlue = MakeTexture(0xFF0000FFu);
    m_pDevice->SetTexture(0, pGreen);
    ASSERT_EQ(DrawQuad(left), VnGpu_OK);
    m_pDevice->SetTexture(0, pBlue);
    ASSERT_EQ(DrawQuad(right), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFF0000FFu);
    // A texture that was bound goes and a new one takes its unit. (A driver
    // may give the new one the old one's name; Mesa does not at once, so that
    // case is guarded in the device but not produced here.)
    m_pDevice->SetTexture(0, nullptr);
    EXPECT_EQ(pBlue->Release(), 0u);
    VnGpuTexture* pWhite = Own(MakeTexture(0xFFFFFFFFu));
    m_pDevice->SetTexture(0, pWhite);
    ASSERT_EQ(DrawQuad(right), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFFFFFFFFu);

    // One pixel register changed alone keeps the other: red vertices * c0 + white texture * c1.
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    SetWeights(1.0f, 0.0f);
    ASSERT_EQ(DrawQuad(left), VnGpu_OK);
    const float afBlueOnly[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    ASSERT_EQ(m_pDevice->SetPixelShaderConstantF(1, afBlueOnly, 1), VnGpu_OK);
    ASSERT_EQ(DrawQuad(right), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFFFF00FFu);

    // Masks and the scissor test that a clear sets for itself do not stay: a
    // draw after a clear of a 2x2 corner still covers the whole target, and a
    // draw with colour writes off writes nothing after the clear either.
    SetWeights(1.0f, 0.0f);
    const VnGpuRect corner = {0, 0, 2, 2};
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(left), VnGpu_OK);
    m_pDevice->Clear(1, &corner, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(right), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 12, 6), 0xFFFF0000u);
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 0);
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawQuad(left), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFF000000u);
    m_pDevice->SetRenderState(VnGpuRS_ColorWriteEnable, 15);

    // The alpha reference changed alone, with the same shaders: 0xC0 passes
    // "greater than 0x80" and fails "greater than 0xD0".
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    m_pDevice->SetRenderState(VnGpuRS_AlphaTestEnable, 1);
    m_pDevice->SetRenderState(VnGpuRS_AlphaFunc, VnGpuCmp_Greater);
    m_pDevice->SetRenderState(VnGpuRS_AlphaRef, 0x80);
    ASSERT_EQ(DrawQuad(PixelQuad(-0.5f, -0.5f, 7.5f, kDeviceH - 0.5f, 0xC0FFFFFFu)), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_AlphaRef, 0xD0);
    ASSERT_EQ(DrawQuad(PixelQuad(7.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xC0FFFFFFu)), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_AlphaTestEnable, 0);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xC0FFFFFFu);
    EXPECT_EQ(Pixel(m_pBack, 12, 3), 0xFF000000u);

    // Blending switched off and on again alone keeps its factors.
    m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF000000u, 1.0f, 0);
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 1);
    m_pDevice->SetRenderState(VnGpuRS_SrcBlend, VnGpuBlend_Zero);
    m_pDevice->SetRenderState(VnGpuRS_DestBlend, VnGpuBlend_One);
    ASSERT_EQ(DrawQuad(left), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 0);
    ASSERT_EQ(DrawQuad(right), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 1);
    ASSERT_EQ(DrawQuad(PixelQuad(11.5f, -0.5f, kDeviceW - 0.5f, kDeviceH - 0.5f, 0xFFFFFFFFu)), VnGpu_OK);
    m_pDevice->SetRenderState(VnGpuRS_AlphaBlendEnable, 0);
    EXPECT_EQ(Pixel(m_pBack, 3, 3), 0xFF000000u);  // blended away: the destination kept
    EXPECT_EQ(Pixel(m_pBack, 9, 3), 0xFFFF0000u);  // unblended
    EXPECT_EQ(Pixel(m_pBack, 13, 3), 0xFFFF0000u); // blended again: the red below kept
}

} // namespace

// With a window (SDL's offscreen driver here, as on a headless machine) the
// back buffer takes the window's size and presents go to the window.
TEST(GLDeviceWindowTest, PresentsToAnSdlWindow)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    static SDL_Window* pWindow = SDL_CreateWindow("gpu test", 0, 0, 40, 24, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(pWindow) << SDL_GetError();
    {
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = 0;
        params.m_uiBackBufferHeight = 0;
        std::string sError;
        std::unique_ptr<VnGpuGLDevice> pDevice = VnGpuGLDevice::Create(params, pWindow, sError);
        ASSERT_TRUE(pDevice) << sError;
        EXPECT_EQ(pDevice->GetPresentParameters().m_uiBackBufferWidth, 40u);
        EXPECT_EQ(pDevice->GetPresentParameters().m_uiBackBufferHeight, 24u);
        EXPECT_EQ(pDevice->Clear(0, nullptr, VnGpuClear_Target, 0xFF204060u, 1.0f, 0), VnGpu_OK);
        const VnGpuRect topLeft = {0, 0, 4, 2};
        EXPECT_EQ(pDevice->Clear(1, &topLeft, VnGpuClear_Target, 0xFFC08000u, 1.0f, 0), VnGpu_OK);
        EXPECT_EQ(pDevice->Present(), VnGpu_OK);
        // What reached the window, read from its framebuffer (row 0 is the window's bottom): the
        // back buffer whole and upright, D3D's BGRA colour as RGBA bytes.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<uint8_t> window(40 * 24 * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 40, 24, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        auto At = [&](int x, int yFromTop) {
            const uint8_t* p = &window[static_cast<size_t>(((23 - yFromTop) * 40 + x) * 4)];
            return std::vector<int>{p[0], p[1], p[2], p[3]};
        };
        EXPECT_EQ(At(0, 0), (std::vector<int>{0xC0, 0x80, 0x00, 0xFF}));
        EXPECT_EQ(At(3, 1), (std::vector<int>{0xC0, 0x80, 0x00, 0xFF}));
        EXPECT_EQ(At(4, 1), (std::vector<int>{0x20, 0x40, 0x60, 0xFF}));
        EXPECT_EQ(At(0, 2), (std::vector<int>{0x20, 0x40, 0x60, 0xFF}));
        EXPECT_EQ(At(39, 23), (std::vector<int>{0x20, 0x40, 0x60, 0xFF}));
        EXPECT_EQ(pDevice->TestCooperativeLevel(), VnGpu_OK);
        EXPECT_GE(pDevice->GetAdapterModeCount(VnGpuFmt_X8R8G8B8), 1u);
        EXPECT_EQ(pDevice->TakeGLErrorCount(), 0u);
    }
    // The window and SDL video stay up for the process: closing the last GL
    // window unloads Mesa, which leaves a few bytes of its own behind.
}
