// Generated programs drawn through the OpenGL device: a lit, textured quad, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/gpu/VnGpuGLDevice.h"
#include "render/materials/VnShaderCacheFile.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/host/VnTestFloatPixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestLogCapture.h"

using VnShaderTestKeys::Key;
using VnShaderTestKeys::Word0;

namespace
{

constexpr uint32_t kSize = 8;

// A 2x2 texture: each quarter of the target shows one texel (0xAARRGGBB).
const uint32_t kTexels[4] = {0xFF336699u, 0x80FFFFFFu, 0xFF0000FFu, 0x40FF8000u};

struct Expected
{
    float m_Rgba[4];
};

class ShaderRender : public VnTestGLDeviceFixture
{
protected:
    ShaderRender() : VnTestGLDeviceFixture(kSize, kSize) {}

    void SetUpDevice() override
    {
        VnGpuTexture* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(2, 2, 1, 0, VnGpuFmt_A8R8G8B8, VnGpuPool_Managed, &pTexture), VnGpu_OK);
        Own(pTexture);
        VnGpuLockedRect Locked;
        ASSERT_EQ(pTexture->LockRect(0, &Locked, nullptr, 0), VnGpu_OK);
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t*>(Locked.m_pBits) + y * Locked.m_iPitch, kTexels + y * 2, 8);
        ASSERT_EQ(pTexture->UnlockRect(0), VnGpu_OK);
        // Layer i samples stage i: the first two layers read the same texture.
        for (uint32_t uiStage = 0; uiStage < 2; ++uiStage) {
            m_pDevice->SetTexture(uiStage, pTexture);
            m_pDevice->SetSamplerState(uiStage, VnGpuSamp_MinFilter, VnGpuFilter_Point);
            m_pDevice->SetSamplerState(uiStage, VnGpuSamp_MagFilter, VnGpuFilter_Point);
        }

        ASSERT_EQ(m_pDevice->CreateTexture(kSize, kSize, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A32B32G32R32F,
                                           VnGpuPool_Default, &m_pTarget),
                  VnGpu_OK);
        Own(m_pTarget);
        ASSERT_EQ(m_pTarget->GetSurfaceLevel(0, &m_pSurface), VnGpu_OK);
        m_pSurface->Release();
        ASSERT_EQ(m_pDevice->SetRenderTarget(0, m_pSurface), VnGpu_OK);
        m_pDevice->SetRenderState(VnGpuRS_ZEnable, 0);
        m_pDevice->SetRenderState(VnGpuRS_CullMode, VnGpuCull_None);

        const VnGpuVertexElement Decl[] = {
            {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
            {0, 16, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Normal, 0},
            {0, 32, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Color, 0},
            {0, 48, VnGpuDecl_Float4, 0, VnGpuDeclUsage_TexCoord, 0},
            VnGpuDeclEnd,
        };
        VnGpuVertexDeclaration* pDecl = nullptr;
        ASSERT_EQ(m_pDevice->CreateVertexDeclaration(Decl, &pDecl), VnGpu_OK);
        m_pDevice->SetVertexDeclaration(Own(pDecl));
        SetConstants();
    }

    // The engine's registers: identity matrices, the eye in front, one white-ish directional light facing the
    // quad, ambient 0.25, no fog.
    void SetConstants()
    {
        const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_pDevice->SetVertexShaderConstantF(1, Identity, 4);
        m_pDevice->SetVertexShaderConstantF(5, Identity, 4);
        const float Eye[4] = {0, 0, -5, 1};
        m_pDevice->SetVertexShaderConstantF(9, Eye, 1);
        const float Light[8] = {0.5f, 0.25f, 0, 0, 0, 0, -1, 0}; // colour, then direction towards the light
        m_pDevice->SetVertexShaderConstantF(10, Light, 2);
        const float TextureMatrix[8] = {1, 0, 0, 0, 0, 1, 0, 0};
        m_pDevice->SetVertexShaderConstantF(55, TextureMatrix, 2);
        const float Constants[4] = {0, 16, 0, 0};
        m_pDevice->SetVertexShaderConstantF(102, Constants, 1);

        const float Eye4[4] = {0, 0, -5, 1};
        m_pDevice->SetPixelShaderConstantF(1, Eye4, 1);
        const float Ambient[4] = {0.25f, 0.25f, 0.25f, 1};
        m_pDevice->SetPixelShaderConstantF(3, Ambient, 1);
        m_pDevice->SetPixelShaderConstantF(4, Light, 2);
        const float Gains[4] = {1, 1, 1, 1};
        m_pDevice->SetPixelShaderConstantF(27, Gains, 1);
        const float MulAdd[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        m_pDevice->SetPixelShaderConstantF(29, MulAdd, 2);
        const float PsConstants[4] = {0, 16, 1, 1};
        m_pDevice->SetPixelShaderConstantF(31, PsConstants, 1);
    }

    // Compiles the key's program for the graphics quality and draws the quad with it.
    void Draw(const VnShaderKey& rKey, uint32_t uiQuality)
    {
        VnShaderCompiledPair Pair;
        std::string sErrors;
        ASSERT_TRUE(VnShaderLoadOrCompile(nullptr, rKey, uiQuality, VnShaderGenSettings(), Pair, sErrors)) << sErrors;
        VnGpuShader* pVs = nullptr;
        VnGpuShader* pPs = nullptr;
        ASSERT_EQ(m_pDevice->CreateVertexShader(Pair.m_Vs, &pVs), VnGpu_OK);
        ASSERT_EQ(m_pDevice->CreatePixelShader(Pair.m_Ps, &pPs), VnGpu_OK);
        m_pDevice->SetVertexShader(Own(pVs));
        m_pDevice->SetPixelShader(Own(pPs));
        m_pDevice->Clear(0, nullptr, VnGpuClear_Target, 0x00000000u, 1.0f, 0);
        // Clip-space corners past the target, so that no edge lies on a pixel centre (where the fill rules of
        // D3D and GL differ); the coordinates put pixel i at u = i/8 + 1/16, inside texel i/4. The normal faces the
        // eye and the light; the vertex colour is white.
        auto Vertex = [](float x, float y) {
            return std::vector<float>{x, y, 0, 1, 0, 0, -1, 0, 1, 1, 1, 1, (x + 1) / 2 + 0.0625f, (1 - y) / 2 + 0.0625f,
                                      0, 1};
        };
        const float e = 1.25f;
        std::vector<float> Quad;
        for (const auto& rCorner :
             {Vertex(-e, e), Vertex(e, e), Vertex(-e, -e), Vertex(e, e), Vertex(e, -e), Vertex(-e, -e)})
            Quad.insert(Quad.end(), rCorner.begin(), rCorner.end());
        VnTestLogCapture Log;
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, Quad.data(), 64), VnGpu_OK);
        EXPECT_EQ(Log.GetCount(), 0u) << Log.GetText();
    }

    // Each quarter against its texel through the expected function.
    void Check(Expected (*pWant)(const float Texel[4]), const char* pcWhat)
    {
        const VnTestFloatPixels Pixels(*m_pSurface, kSize, kSize);
        ASSERT_TRUE(Pixels.IsRead());
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const uint32_t uiTexel = kTexels[(y >= kSize / 2 ? 2 : 0) + (x >= kSize / 2 ? 1 : 0)];
                const float Texel[4] = {((uiTexel >> 16) & 0xFF) / 255.0f, ((uiTexel >> 8) & 0xFF) / 255.0f,
                                        (uiTexel & 0xFF) / 255.0f, (uiTexel >> 24) / 255.0f};
                const Expected Want = pWant(Texel);
                const float* Pixel = Pixels.At(x, y);
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(Pixel[c], Want.m_Rgba[c], 1e-4)
                        << pcWhat << " pixel " << x << "," << y << " channel " << c;
            }
    }

    VnGpuTexture* m_pTarget = nullptr;
    VnGpuSurface* m_pSurface = nullptr;
};

// Ambient 0.25 plus the light (0.5, 0.25, 0) at full N.L.
Expected Lit(const float t[4]) { return {{t[0] * 0.75f, t[1] * 0.5f, t[2] * 0.25f, t[3]}}; }

} // namespace

TEST_F(ShaderRender, LitTexturedQuadPerVertexAndPerPixelUnderBothModels)
{
    const uint32_t kUber = Word0(1, false);
    struct Case
    {
        VnShaderKey m_Key;
        uint32_t m_uiQuality;
        const char* m_pcWhat;
    } Cases[] = {
        {Key(kUber, {{2, 0, 0, 1}}, 0x1), 2, "per vertex, model 3"},
        {Key(kUber, {{2, 0, 0, 1}}, 0x1), 1, "per vertex, model 2"},
        {Key(kUber | (1u << 9), {{2, 0, 0, 1}}, 0x1), 3, "per pixel, model 3"},
        {Key(kUber | (1u << 9), {{2, 0, 0, 1}}, 0x1), 0, "per pixel, model 2"},
        // Phong's diffuse is the standard one; without the specular bit nothing else is added.
        {Key(kUber | (1u << 9), {{2, 0, 0, 1}}, 0x1, 6u << 16), 2, "per pixel, Phong model"},
    };
    for (const Case& rCase : Cases) {
        Draw(rCase.m_Key, rCase.m_uiQuality);
        Check(Lit, rCase.m_pcWhat);
    }
}

TEST_F(ShaderRender, BlendsFogAndColourScale)
{
    const uint32_t kUber = Word0(1, false);
    // A second layer multiplying by the same texture squares it.
    Draw(Key(kUber, {{2, 0, 0, 1}, {8, 0, 0, 1}}, 0x1), 2);
    Check(
        [](const float t[4]) {
            return Expected{{t[0] * t[0] * 0.75f, t[1] * t[1] * 0.5f, t[2] * t[2] * 0.25f, t[3] * t[3]}};
        },
        "multiply layer");
    // White initial diffuse without lights: the texture as it is.
    Draw(Key(kUber | (1u << 26), {{2, 0, 0, 1}}, 0x0), 2);
    Check([](const float t[4]) { return Expected{{t[0], t[1], t[2], t[3]}}; }, "white diffuse");
    // Full fog (intensity 1 at any depth) turns the colour into the fog colour and keeps alpha.
    const float Fog[4] = {0, 0, 1, 1};
    m_pDevice->SetVertexShaderConstantF(42, Fog, 1);
    const float FogColour[4] = {0, 1, 0.5f, 0};
    m_pDevice->SetPixelShaderConstantF(2, FogColour, 1);
    Draw(Key(kUber | (1u << 11), {{2, 0, 0, 1}}, 0x1), 2);
    Check([](const float t[4]) { return Expected{{0, 1, 0.5f, t[3]}}; }, "fog");
    // The colour scale and offset come last.
    const float MulAdd[8] = {2, 1, 0, 1, 0, 0, 0.125f, 0};
    m_pDevice->SetPixelShaderConstantF(29, MulAdd, 2);
    const float NoFog[4] = {0, 0, 0, 0};
    m_pDevice->SetVertexShaderConstantF(42, NoFog, 1);
    Draw(Key(kUber | (1u << 11), {{2, 0, 0, 1}}, 0x1), 2);
    Check([](const float t[4]) { return Expected{{t[0] * 1.5f, t[1] * 0.5f, 0.125f, t[3]}}; }, "colour scale");
}

TEST_F(ShaderRender, ProjectedTexturesAreDividedByWAndNotThrownBackwards)
{
    // The projector program reads layer 0 at the local position through
    // m_Projector (c72-c75). Rows giving (x + 1.125, 1.125 - y, 0, 2): divided
    // by w they are the quad's own coordinates, so each quarter shows its texel;
    // read without the division they would be twice as far and land elsewhere.
    const uint32_t kProjector = Word0(6, false);
    const float Projector[16] = {1, 0, 0, 1.125f, 0, -1, 0, 1.125f, 0, 0, 0, 0, 0, 0, 0, 2};
    m_pDevice->SetVertexShaderConstantF(72, Projector, 4);
    Draw(Key(kProjector, {{1, 0, 0, 1}}, 0x0), 2);
    Check([](const float t[4]) { return Expected{{t[0], t[1], t[2], t[3]}}; }, "in front of the projector");
    // The same coordinates behind the projector (w = -2): nothing.
    const float Behind[16] = {-1, 0, 0, -1.125f, 0, 1, 0, -1.125f, 0, 0, 0, 0, 0, 0, 0, -2};
    m_pDevice->SetVertexShaderConstantF(72, Behind, 4);
    Draw(Key(kProjector, {{1, 0, 0, 1}}, 0x0), 2);
    Check([](const float[4]) { return Expected{{0, 0, 0, 0}}; }, "behind the projector");
}
