// Pixel tests of the OpenGL device: everything renders offscreen and is read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuShaderCompiler.h"

namespace {

constexpr uint32_t kW = 16;
constexpr uint32_t kH = 8;

// One vertex as the renderer's blits lay it out: position, D3D colour, uv.
struct Vertex {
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

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = kW;
        params.m_uiBackBufferHeight = kH;
        params.m_eBackBufferFormat = VnGpuFmt_A8R8G8B8;
        std::string sError;
        m_pDevice = VnGpuGLDevice::Create(params, nullptr, sError);
        ASSERT_TRUE(m_pDevice) << sError;
        ASSERT_EQ(m_pDevice->GetBackBuffer(&m_pBack), VnGpu_OK);
    }
    void TearDown() override
    {
        for (VnGpuResource* p : m_Owned) p->Release();
        if (m_pBack) m_pBack->Release();
        if (m_pDevice) {
            EXPECT_EQ(m_pDevice->TakeGLErrorCount(), 0u);
        }
    }
    template <class T>
    T* Own(T* p)
    {
        m_Owned.push_back(p);
        return p;
    }

    // Compiles the pair from one text (each stage with the other's macro) and binds it with the blit declaration.
    void UseShaders(const char* pcText = s_pcShader)
    {
        VnGpuCompiledShader vs, ps;
        std::string sErrors;
        VnGpuShaderSource source;
        source.m_sText = pcText;
        source.m_eStage = VnGpuShaderStage::Vertex;
        source.m_sEntry = "VS_main";
        source.m_sProfile = "vs_3_0";
        source.m_Macros = {{"NO_PS", ""}};
        ASSERT_TRUE(VnGpuShaderCompiler::Compile(source, vs, sErrors)) << sErrors;
        source.m_eStage = VnGpuShaderStage::Pixel;
        source.m_sEntry = "PS_main";
        source.m_sProfile = "ps_3_0";
        source.m_Macros = {{"NO_VS", ""}};
        ASSERT_TRUE(VnGpuShaderCompiler::Compile(source, ps, sErrors)) << sErrors;
        VnGpuShader *pVs = nullptr, *pPs = nullptr;
        ASSERT_EQ(m_pDevice->CreateVertexShader(vs, &pVs), VnGpu_OK);
        ASSERT_EQ(m_pDevice->CreatePixelShader(ps, &pPs), VnGpu_OK);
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

    // A quad in Direct3D pixel coordinates of the current kW x kH target (top-left origin).
    static std::vector<Vertex> PixelQuad(float x0, float y0, float x1, float y1, uint32_t uiColour, float z = 0.5f,
                                         uint32_t uiW = kW, uint32_t uiH = kH)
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
        return m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, static_cast<uint32_t>(rQuad.size() / 3),
                                          rQuad.data(), sizeof(Vertex));
    }

    // Pixel (x, y) of a 32-bit surface as 0xAARRGGBB, read through a lock.
    static uint32_t Pixel(VnGpuSurface* pSurface, uint32_t x, uint32_t y)
    {
        VnGpuLockedRect locked;
        EXPECT_EQ(pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly), VnGpu_OK);
        uint32_t ui = 0;
        std::memcpy(&ui, static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch + x * 4, 4);
        pSurface->UnlockRect();
        return ui;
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

    std::unique_ptr<VnGpuGLDevice> m_pDevice;
    VnGpuSurface* m_pBack = nullptr;
    std::vector<VnGpuResource*> m_Owned;
};

TEST_F(GLDeviceTest, ClearFillsTheBackBufferAndReadsBack)
{
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0x80336699u, 1.0f, 0), VnGpu_OK);
    EXPECT_EQ(Pixel(m_pBack, 0, 0), 0x80336699u);
    EXPECT_EQ(Pixel(m_pBack, kW - 1, kH - 1), 0x80336699u);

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
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.m_pBits) + y * locked.m_iPitch, auiTexels + y * 2, 8);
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
    struct Case {
        uint32_t uiCull;
        bool bClockwiseDrawn;
        bool bCounterDrawn;
    };
    const Case aCases[] = {{VnGpuCull_CCW, true, false}, {VnGpuCull_CW, false, true}, {VnGpuCull_None, true, true}};
    for (const Case& c : aCases) {
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target | VnGpuClear_ZBuffer, 0xFF000000u, 1.0f, 0);
        m_pDevice->SetRenderState(VnGpuRS_CullMode, c.uiCull);
        std::vector<Vertex> quad = PixelQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu);  // clockwise
        std::vector<Vertex> back = PixelQuad(7.5f, -0.5f, 15.5f, 7.5f, 0xFFFFFFFFu);
        std::swap(back[1], back[2]);  // counter-clockwise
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

}  // namespace
