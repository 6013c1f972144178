// Pixel tests of the OpenGL device: everything renders offscreen and is read back.
#include "tests/host/gpu/gl_device_fixture.h"

namespace vngldevice
{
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
} // namespace vngldevice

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
