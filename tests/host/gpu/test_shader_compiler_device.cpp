// Programs shaped like the renderer's, compiled here and drawn through the OpenGL device.
#include "host/gpu/VnGpuGLDevice.h"
#include "tests/support/host/VnTestFloatPixels.h"
#include "tests/support/host/VnTestGL.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestShaderTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace VnShaderTest;

namespace
{

constexpr uint32_t kCompilerW = 8;
constexpr uint32_t kCompilerH = 4;

// The constants header's registers: a column-packed clip matrix at c1 and the pixel colour scale at c29/c30.
const char* const kBody = R"(
struct VS_OUTPUT { float4 Position : POSITION; float4 UV0 : TEXCOORD2; float4 Colour0 : COLOR0; };
#ifndef NO_VS
VS_OUTPUT VS_main(float4 Position : POSITION0, float4 UV0 : TEXCOORD0)
{
  VS_OUTPUT Out;
  Out.Position = MulRowMajor(Position, m_LocalToClipWVP);
  Out.UV0 = UV0;
  Out.Colour0 = m_Time;
  return Out;
}
#endif
#ifndef NO_PS
float4 PS_main(VS_OUTPUT In, float2 vPos : VPOS) : COLOR
{
  return float4(vPos, In.UV0.x, In.Colour0.y) * m_Ps_ColourMul + m_Ps_ColourAdd;
}
#endif
)";

class ShaderCompilerDevice : public VnTestGLDeviceFixture
{
protected:
    ShaderCompilerDevice() : VnTestGLDeviceFixture(kCompilerW, kCompilerH) {}
    void SetUpDevice() override
    {
        // A pair that fails to link is only reported by the device; here it fails the test.
        m_pLog = std::make_unique<VnTestLogCapture>();
    }
    void TearDown() override
    {
        VnTestGLDeviceFixture::TearDown();
        if (m_pLog)
            for (const std::string& line : m_pLog->GetLines()) ADD_FAILURE() << line;
        m_pLog.reset();
    }

    std::unique_ptr<VnTestLogCapture> m_pLog;
};

} // namespace

// The vertex stage's column-packed matrix, the pixel stage's constants, a varying and VPOS reach the pixels
// as D3D gives them: pixel (x, y) counted from the top-left reads VPOS (x, y).
TEST_F(ShaderCompilerDevice, EngineShapedProgramDrawsThroughTheDevice)
{
    std::string sText = kHeader;
    sText += kBody;
    const VnGpuVertexElement Decl[] = {
        {0, 0, VnGpuDecl_Float4, 0, VnGpuDeclUsage_Position, 0},
        {0, 16, VnGpuDecl_Float4, 0, VnGpuDeclUsage_TexCoord, 0},
        VnGpuDeclEnd,
    };
    VnGpuSurface* pSurface = nullptr;
    ASSERT_TRUE(VnTestBindShadersAndFloatTarget(*m_pDevice, sText, Decl, kCompilerW, kCompilerH, m_Owned, pSurface));

    // m_LocalToClipWVP = scale by 0.55 with translation (0.5, -0.5): c1..c4 hold its columns. The edges fall
    // between pixel centres, so only the shaders decide what this test sees.
    const float M[4][4] = {{0.55f, 0, 0, 0}, {0, 0.55f, 0, 0}, {0, 0, 1, 0}, {0.5f, -0.5f, 0, 1}};
    float Columns[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) Columns[c * 4 + r] = M[r][c];
    ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(1, Columns, 4), VnGpu_OK);
    const float Time[4] = {0, 0.75f, 0, 0};
    ASSERT_EQ(m_pDevice->SetVertexShaderConstantF(71, Time, 1), VnGpu_OK);
    const float MulAdd[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(m_pDevice->SetPixelShaderConstantF(29, MulAdd, 2), VnGpu_OK);

    // A full-screen quad in object space: after the matrix it covers the lower right quarter.
    const float Quad[] = {-1, 1, 0, 1, 0.25f, 0, 0, 0, 1, 1,  0, 1, 0.25f, 0, 0, 0, 1,  -1, 0, 1, 0.25f, 0, 0, 0,
                          -1, 1, 0, 1, 0.25f, 0, 0, 0, 1, -1, 0, 1, 0.25f, 0, 0, 0, -1, -1, 0, 1, 0.25f, 0, 0, 0};
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(VnGpuPrim_TriangleList, 2, Quad, 32), VnGpu_OK);

    const VnTestFloatPixels Pixels(*pSurface, kCompilerW, kCompilerH);
    ASSERT_TRUE(Pixels.IsRead());
    for (uint32_t y = 0; y < kCompilerH; ++y)
        for (uint32_t x = 0; x < kCompilerW; ++x) {
            const float* Pixel = Pixels.At(x, y);
            const bool bCovered = x >= kCompilerW / 2 && y >= kCompilerH / 2;
            if (!bCovered) {
                EXPECT_EQ(Pixel[3], 0.0f) << x << "," << y;
                continue;
            }
            EXPECT_EQ(Pixel[0], float(x)) << x << "," << y;
            EXPECT_EQ(Pixel[1], float(y)) << x << "," << y;
            EXPECT_NEAR(Pixel[2], 0.25f, 1e-6) << x << "," << y;
            EXPECT_NEAR(Pixel[3], 0.75f, 1e-6) << x << "," << y;
        }
}
