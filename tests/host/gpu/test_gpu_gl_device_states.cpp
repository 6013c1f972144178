// Pixel tests of the OpenGL device, continued: depth and stencil, constants and streams, queries and copies,
// viewports, samplers, resets and states changed between draws.
#include "tests/host/gpu/gl_device_fixture.h"

namespace vngldevice
{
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
} // namespace vngldevice
