// What the screen filters' tests share.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/maths/VnColour.h"
#include "core/object/VnAttribute.h"
#include "effects/VnEffectsTypes.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "platform/application/VnClockManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnShaderGenerator.h"
#include "tests/support/engine/VnTestBloomTable.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/engine/VnTestStandInClock.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/host/VnTestFloatPixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestLogCapture.h"

// Runs generated shader programs on a small GL device and reads the resulting pixels back as
// floats, so that a test can check a filter's arithmetic channel by channel. A test puts its input
// on the stages with Texture, then calls Draw, or Paint for the projection-paint program, and
// compares the pixels with Expect. Both draws build the shader text, bind it with a 4 x 1 float
// target, set the constants and draw two triangles. The free helpers take packed colours apart and
// check the global filter colours.
inline uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t Alpha(uint32_t c) { return c >> 24; }

// The global filter colours as they are with no filter at work: opaque white, no intensity.
inline void ExpectNoTint()
{
    // Compared exactly, not within a tolerance: with no filter at work the values must be
    // restored, not merely come near.
    const VnVector4 c = VnGetSfxFilterColours().m_vColour, i = VnGetSfxFilterColours().m_vIntensity;
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 1.0f);
    EXPECT_EQ(c.z, 1.0f);
    EXPECT_EQ(c.w, 1.0f);
    EXPECT_EQ(i.x, 0.0f);
    EXPECT_EQ(i.y, 0.0f);
    EXPECT_EQ(i.z, 0.0f);
    EXPECT_EQ(i.w, 0.0f);
}

// Texture, its copy of 16 bytes and the result arrays assume four pixels as well, so a new width
// has to be changed in all of them together.
constexpr uint32_t kWidth = 4;

// Must match the declaration in Draw: position at byte 0, colour at 16, texture coordinate at 20.
// The last word is read by no element and brings the stride to 32.
struct BlitVertex
{
    float m_afPosition[4];
    uint32_t m_uiColour;
    float m_afUv[2];
    uint32_t m_uiUnused;
};

class EffectPrograms : public VnTestGLDeviceFixture
{
protected:
    EffectPrograms() : VnTestGLDeviceFixture(kWidth, 1) {}

    // A 4 x 1 texture of ARGB texels on a stage, point sampled.
    void Texture(uint32_t uiStage, const uint32_t auiTexels[4])
    {
        VnGpuTexture* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(4, 1, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
        // Handed over before the lock, so a failed assertion below does not leave the texture
        // without an owner.
        Own(pTexture);
        VnGpuLockedRect locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), VnGpu_OK);
        // Four texels of 4 bytes; with a single row the pitch plays no part.
        std::memcpy(locked.m_pBits, auiTexels, 16);
        ASSERT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
        m_pDevice->SetTexture(uiStage, pTexture);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_MinFilter, VnGpuFilter_Point);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_MagFilter, VnGpuFilter_Point);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_AddressU, VnGpuAddress_Clamp);
        m_pDevice->SetSamplerState(uiStage, VnGpuSamp_AddressV, VnGpuAddress_Clamp);
    }

    // Draws the custom program over the target in screen units (pixels here) and reads the four pixels.
    void Draw(uint32_t uiProgram, const float afC0[4], const float afC1[4], uint32_t uiVertexColour, float aafOut[4][4])
    {
        VnShaderGenSettings settings;
        uint32_t uiUsage = 0;
        const char* pcText = VnBuildShaderText(
            uiProgram, true, VnShaderTestKeys::Key(VnShaderTestKeys::Word0(uiProgram, true), {}), settings, uiUsage);
        // A fatal assertion leaves just this function, and aafOut then keeps what the caller had
        // in it.
        ASSERT_NE(pcText, nullptr);
        static const VnGpuVertexElement s_aDecl[] = {
            {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
            {0, 16, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
            {0, 20, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
            VnGpuDeclEnd,
        };
        VnGpuSurface* pTarget = nullptr;
        ASSERT_TRUE(VnTestBindShadersAndFloatTarget(*m_pDevice, pcText, s_aDecl, kWidth, 1, m_Owned, pTarget));
        // The last two scale pixels to the two units of clip space: 2 / 4 = 0.5 across and -2 / 1
        // down, negative because screen y grows downwards.
        const float afViewport[4] = {1.0f, -1.0f, 2.0f / kWidth, -2.0f};
        m_pDevice->SetVertexShaderConstantF(0, afViewport, 1);
        m_pDevice->SetPixelShaderConstantF(0, afC0, 1);
        m_pDevice->SetPixelShaderConstantF(1, afC1, 1);
        // Cleared to zero so that a pixel the quad misses does not show old contents.
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0, 1.0f, 0);
        // The original rasteriser's half-pixel: the quad from -0.5 covers each pixel with its texel.
        const float x0 = -0.5f, x1 = kWidth - 0.5f, y0 = -0.5f, y1 = 0.5f;
        // Pixel 0 lies at (0 + 0.5) / 4 = 0.125 of the width, the centre of texel 0, and pixel 3
        // at 0.875, the centre of texel 3.
        const BlitVertex aQuad[6] = {
            {{x0, y0, 0, 0}, uiVertexColour, {0, 0}, 0}, {{x1, y0, 0, 0}, uiVertexColour, {1, 0}, 0},
            {{x1, y1, 0, 0}, uiVertexColour, {1, 1}, 0}, {{x1, y1, 0, 0}, uiVertexColour, {1, 1}, 0},
            {{x0, y1, 0, 0}, uiVertexColour, {0, 1}, 0}, {{x0, y0, 0, 0}, uiVertexColour, {0, 0}, 0},
        };
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, aQuad, sizeof(BlitVertex)), VnGpu_OK);
        const VnTestFloatPixels pixels(*pTarget, kWidth, 1);
        ASSERT_TRUE(pixels.IsRead());
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) aafOut[x][c] = pixels.At(x, 0)[c];
    }

    // The tolerance is one and a half steps of an 8-bit channel, about 0.0059, as the input texels
    // are 8-bit while the target holds floats. The checks are not fatal, so all four channels are
    // compared even after a mismatch.
    static void Expect(const float afGot[4], float r, float g, float b, float a, const char* pcWhat)
    {
        const float afWant[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(afGot[c], afWant[c], 1.5f / 255.0f) << pcWhat << " channel " << c;
    }
};

// Must match the declaration in Paint: normal at byte 16, colour at 28, texture coordinate at 32,
// with a stride of 40.
struct PaintVertex
{
    float m_afPosition[4];
    float m_afNormal[3];
    uint32_t m_uiColour;
    float m_afUv[2];
};

// The projection-paint program over the 4 x 1 target: each vertex lands where its texture coordinate says, and
// its position (times an identity projector) is the brush coordinate, x from -1 to 1 across the target.
class PaintProgram : public EffectPrograms
{
protected:
    struct Settings
    {
        float afC5[4] = {1, 0, 0, 0};        // ortho, falloff, near, 1 / (far - near)
        float afC6[4] = {1, 1, 1, 1};        // brush colour
        // The brush coordinate spans 2 units, so an offset of 0.125 is 0.125 / 2 = 1/16 of it.
        float afC7[4] = {1, 1, 0.125f, 0};   // scale, offset: a sixteenth of the brush to the right
        float afC50[4] = {1, 1, 0.0f, 1.0f}; // ortho scale, sin and cos of the rotation
        float afNormal[3] = {0, 0, -1};
        float fDepth = 0.0f;
    };

    void Paint(const Settings& s, float aafOut[4][4])
    {
        VnShaderGenSettings settings;
        uint32_t uiUsage = 0;
        // One layer of kind 2 on coordinate set 0.
        const char* pcText = VnBuildShaderText(
            9, true, VnShaderTestKeys::Key(VnShaderTestKeys::Word0(9, true), {{2, 0, 0, 1}}, 0, 0, 0x1011), settings,
            uiUsage);
        ASSERT_NE(pcText, nullptr);
        static const VnGpuVertexElement s_aDecl[] = {
            {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
            {0, 16, VnGpuDecl_Float3, 0, VnGpuDeclUsage_Normal, 0},
            {0, 28, VnGpuDecl_D3DColor, 0, VnGpuDeclUsage_Color, 0},
            {0, 32, VnGpuDecl_Float2, 0, VnGpuDeclUsage_TexCoord, 0},
            VnGpuDeclEnd,
        };
        VnGpuSurface* pTarget = nullptr;
        ASSERT_TRUE(VnTestBindShadersAndFloatTarget(*m_pDevice, pcText, s_aDecl, kWidth, 1, m_Owned, pTarget));
        const float aafIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // The projector fills vertex constants 1 to 4; being the identity, it passes positions
        // through unchanged and reads the same by rows or by columns.
        m_pDevice->SetVertexShaderConstantF(1, &aafIdentity[0][0], 4);
        m_pDevice->SetVertexShaderConstantF(50, s.afC50, 1);
        m_pDevice->SetPixelShaderConstantF(5, s.afC5, 1);
        m_pDevice->SetPixelShaderConstantF(6, s.afC6, 1);
        m_pDevice->SetPixelShaderConstantF(7, s.afC7, 1);
        const float afOne[4] = {1, 1, 1, 1};
        m_pDevice->SetPixelShaderConstantF(29, afOne, 1);
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0, 1.0f, 0);
        const float z = s.fDepth;
        // Maps u from 0..1 to x from -1..1 and flips t, as clip y grows upwards: (0.25, 0) lands
        // at (-0.5, 1). Positions are in clip space already, so the viewport constant of Draw is
        // not set here.
        auto v = [&](float u, float t) {
            return PaintVertex{{2.0f * u - 1.0f, 1.0f - 2.0f * t, z, 1.0f},
                               {s.afNormal[0], s.afNormal[1], s.afNormal[2]},
                               0xFFFFFFFFu,
                               {u, t}};
        };
        const PaintVertex aQuad[6] = {v(0, 0), v(1, 0), v(1, 1), v(1, 1), v(0, 1), v(0, 0)};
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, aQuad, sizeof(PaintVertex)), VnGpu_OK);
        const VnTestFloatPixels pixels(*pTarget, kWidth, 1);
        ASSERT_TRUE(pixels.IsRead());
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) aafOut[x][c] = pixels.At(x, 0)[c];
    }
};
