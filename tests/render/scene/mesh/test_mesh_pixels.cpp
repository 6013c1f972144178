// A mesh drawn through its own draw path on the OpenGL device: its interleaved
// buffer, index buffer and the pixel constant of its command reach the pixels.
#include <gtest/gtest.h>

#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/render/scene/mesh/test_mesh_device.h"
#include "tests/render/scene/mesh/test_mesh_parts.h"
#include "tests/support/host/VnTestFloatPixels.h"
#include "tests/support/host/VnTestGL.h"

namespace
{
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 4;

const char* const kBody = R"(
struct VS_OUTPUT { float4 Position : POSITION; float4 Colour0 : COLOR0; };
#ifndef NO_VS
VS_OUTPUT VS_main(float4 Position : POSITION0, float4 Colour : COLOR0)
{
  VS_OUTPUT Out;
  Out.Position = float4(Position.xyz, 1);
  Out.Colour0 = Colour;
  return Out;
}
#endif
#ifndef NO_PS
float4 PS_main(VS_OUTPUT In) : COLOR
{
  return In.Colour0 * m_Ps_ColourMul;
}
#endif
)";

class MeshPixels : public VnTestGLDeviceFixture
{
protected:
    MeshPixels() : VnTestGLDeviceFixture(kWidth, kHeight) {}
    void SetUpDevice() override { VnTestUseMeshDevice(m_pDevice.get()); }
    void TearDown() override
    {
        m_Mesh = nullptr;
        m_Material = nullptr;
        VnTestUseMeshDevice(nullptr);
        VnTestGLDeviceFixture::TearDown();
    }
    VnTNodeRef<VnResEntity> m_Mesh;
    VnNodeRef m_Material;
};

TEST_F(MeshPixels, LeftHalfQuadTakesItsColourAndConstant)
{
    // The interleaved vertex: position (16 bytes) then the colour word.
    VnGpuSurface* pSurface = nullptr;
    ASSERT_TRUE(VnTestBindQuadProgram(*m_pDevice, kBody, kWidth, kHeight, m_Owned, pSurface));

    // A quad over the left half of the target, its edges between pixel centres; green vertices.
    const float afPositions[16] = {-1.1f, -1.1f, 0, 1, -0.1f, -1.1f, 0, 1, -0.1f, 1.1f, 0, 1, -1.1f, 1.1f, 0, 1};
    m_Material = new VnNodeBase();
    ASSERT_NO_FATAL_FAILURE(VnTestQuadMesh(m_Mesh, afPositions, 0xFF00FF00u, m_Material.Get()));
    ASSERT_EQ(m_Mesh->OnInit(), 1);
    ASSERT_TRUE(m_Mesh->IsInterleaved());
    EXPECT_EQ(m_Mesh->GetInterleavedStride(), 20u);

    const float afColourMul[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    VnMeshConstantRecord colourMul{29, 1, afColourMul, nullptr};
    VnMeshDrawCommand command;
    command.m_pMesh = m_Mesh.Get();
    command.m_pPixelConstants = &colourMul;
    ASSERT_EQ(m_Mesh->Draw(command), 1);

    const VnTestFloatPixels pixels(*pSurface, kWidth, kHeight);
    ASSERT_TRUE(pixels.IsRead());
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float* afPixel = pixels.At(x, y);
            const bool bCovered = x < kWidth / 2;
            EXPECT_EQ(afPixel[0], 0.0f) << x << "," << y;
            EXPECT_EQ(afPixel[1], bCovered ? 0.5f : 0.0f) << x << "," << y;
            EXPECT_EQ(afPixel[2], 0.0f) << x << "," << y;
            EXPECT_EQ(afPixel[3], bCovered ? 1.0f : 0.0f) << x << "," << y;
        }
}
} // namespace
