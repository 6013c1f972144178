// What the OpenGL device's pixel tests share: a small offscreen target, the blit vertex and its shader pair,
// quads in pixel coordinates and pictures of the pixels read back.
#pragma once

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

namespace vngldevice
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
} // namespace vngldevice
