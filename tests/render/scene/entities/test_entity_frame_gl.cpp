// A lit entity drawn on the OpenGL device through the window's scene walk and
// render job: the light manager's constants, the entity's transforms and the
// section command reach the pixels.
#include <gtest/gtest.h>

#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "tests/render/scene/mesh/test_mesh_parts.h"
#include "tests/render/scene/test_entity_frame_fixture.h"
#include "tests/support/host/VnTestFloatPixels.h"
#include "tests/support/host/VnTestGL.h"

namespace
{
using namespace vnentityframetest;

constexpr uint32_t kGlWidth = 8;
constexpr uint32_t kGlHeight = 8;

// Clip position from registers 1-4, the face's normal is -z; the pixel is the
// ambient (pixel 3) plus the first light's colour (pixel 4) times N.L for a
// directional light whose direction is pixel 5. As in the lit shaders, the
// vertex alpha is scaled by the ambient's fourth component.
const char* const kLitQuad = R"(
struct VS_OUTPUT { float4 Position : POSITION; float4 Colour0 : COLOR0; };
#ifndef NO_VS
VS_OUTPUT VS_main(float4 Position : POSITION0, float4 Colour : COLOR0)
{
  VS_OUTPUT Out;
  Out.Position = mul(m_LocalToClipWVP, float4(Position.xyz, 1));
  Out.Colour0 = Colour;
  return Out;
}
#endif
#ifndef NO_PS
float4 PS_main(VS_OUTPUT In) : COLOR
{
  float3 N = float3(0, 0, -1);
  float NdotL = saturate(dot(N, -m_Ps_LightPosOrDirWithRangeInW0.xyz));
  return float4(m_Ps_LightAmbient.rgb + m_Ps_LightColour0.rgb * NdotL, In.Colour0.a * m_Ps_LightAmbient.a);
}
#endif
)";

class AcceptAllGL final : public VnMeshMaterialBinder
{
public:
    int Apply(VnNodeBase*, VnMeshDrawCommand&) override { return 1; }
    int ApplyInstance(VnMaterialInstance*, VnMeshDrawCommand&) override { return 1; }
};

class EntityFrameGL : public EntityFrameTest
{
protected:
    void SetUpFrame() override
    {
        m_pGL = VnTestMakeGLDevice(kGlWidth, kGlHeight);
        ASSERT_TRUE(m_pGL);
        VnTestUseMeshDevice(m_pGL.get());
        VnSeams::SetMeshMaterials(&m_Binder);
    }
    void TearDown() override
    {
        VnSeams::RemoveMeshMaterials(&m_Binder);
        for (VnGpuResource* p : m_Owned) p->Release();
        m_Owned.clear();
        m_Nodes.clear();
        VnTestUseMeshDevice(nullptr);
        m_pGL.reset();
        EntityFrameTest::TearDown();
    }
    VnSgLightNode* SceneLight(uint32_t uiFlags, const float afColour[3])
    {
        VnTNodeRef<VnDefLightNode> definition = m_pLights->CreateLightDefinition();
        definition->m_uiFlags = uiFlags;
        for (int i = 0; i < 3; ++i) definition->m_afColour[i] = afColour[i];
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, "L", nullptr, 0), 1);
        auto* pLight = dynamic_cast<VnSgLightNode*>(instance.Get());
        pLight->SetBaseFlagBits(VN_BF_ENABLED);
        pLight->m_fLightIntensity = 1.0f;
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(instance.Get());
        return pLight;
    }

    std::unique_ptr<VnGpuGLDevice> m_pGL;
    std::vector<VnGpuResource*> m_Owned;
    AcceptAllGL m_Binder;
};

TEST_F(EntityFrameGL, ALitEntityThroughTheWindowGivesTheHandWorkedColour)
{
    // Shaders and the float target.
    VnGpuSurface* pSurface = nullptr;
    ASSERT_TRUE(VnTestBindQuadProgram(*m_pGL, kLitQuad, kGlWidth, kGlHeight, m_Owned, pSurface));

    // The entity at (0, 0, 10): a quad on its local face z = -1 from -4.5 to
    // 4.5 in x and y. Seen from the camera at the origin with 90 degrees each
    // way it spans the middle half of the 8 x 8 target both ways (columns and
    // rows 2-5). The pixels checked keep a row's distance from its edges.
    VnTNodeRef<VnResEntity> mesh;
    const float afPositions[16] = {-4.5f, -4.5f, -1, 1, 4.5f, -4.5f, -1, 1, 4.5f, 4.5f, -1, 1, -4.5f, 4.5f, -1, 1};
    ASSERT_NO_FATAL_FAILURE(VnTestQuadMesh(mesh, afPositions, 0xFFFFFFFFu, m_Material.Get()));
    mesh->m_Sections[0].m_vMin = VnVector4(-4.5f, -4.5f, -1, 0);
    mesh->m_Sections[0].m_vMax = VnVector4(4.5f, 4.5f, 1, 0);
    mesh->m_vLocalMin = VnVector4(-4.5f, -4.5f, -1, 0);
    mesh->m_vLocalMax = VnVector4(4.5f, 4.5f, 1, 0);
    ASSERT_EQ(mesh->OnInit(), 1);
    VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
    pEntity->SetBaseFlagBits(VN_BF_RUNTIME_LIT);

    // An ambient of (0.25, 0.125, 0) and a directional light of (0.5, 0.25, 1)
    // along (0, -0.6, 0.8): N.L = 0.8, so the pixel is (0.65, 0.325, 0.8); the
    // opaque vertex keeps alpha 1 under a new window.
    VnTNodeRef<VnSgSceneNode> scene(new VnSgSceneNode());
    scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    scene->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
    scene->AddChild(pEntity);
    const float afAmbient[3] = {0.25f, 0.125f, 0.0f};
    const float afSun[3] = {0.5f, 0.25f, 1.0f};
    scene->AddLight(SceneLight(VN_LIGHT_AMBIENT | VN_LF_ALLOW_RUNTIME_ENTITY, afAmbient));
    VnSgLightNode* pSun = SceneLight(VN_LIGHT_DIRECTIONAL | VN_LF_ALLOW_RUNTIME_ENTITY, afSun);
    for (uint32_t i = 0; i < 2; ++i) pSun->GetWorldMatrixForWrite(i).vRowZ = VnVector4(0.0f, -0.6f, 0.8f, 0.0f);
    scene->AddLight(pSun);
    m_Nodes.push_back(scene.Get());
    VnNodeRef sceneRef(scene.Get());
    m_Window->AddScene(sceneRef);

    // The window's frame: its scene walk queues; the job at the next end of frame draws.
    m_Window->EmptyPassList(Buffer());
    m_Window->Render();
    VnApplicationBase::FlipBufferIndices();
    m_Window->RunJob(nullptr);
    VnApplicationBase::FlipBufferIndices();

    const VnTestFloatPixels pixels(*pSurface, kGlWidth, kGlHeight);
    ASSERT_TRUE(pixels.IsRead());
    struct Probe
    {
        uint32_t x, y;
        bool bLit;
    };
    const Probe aProbes[] = {{3, 3, true},  {4, 4, true},  {2, 3, true},  {5, 4, true},  {0, 0, false},
                             {7, 7, false}, {1, 4, false}, {6, 3, false}, {3, 0, false}, {4, 7, false}};
    for (const Probe& rProbe : aProbes) {
        const float* afPixel = pixels.At(rProbe.x, rProbe.y);
        EXPECT_NEAR(afPixel[0], rProbe.bLit ? 0.65f : 0.0f, 1e-5f) << rProbe.x << "," << rProbe.y;
        EXPECT_NEAR(afPixel[1], rProbe.bLit ? 0.325f : 0.0f, 1e-5f) << rProbe.x << "," << rProbe.y;
        EXPECT_NEAR(afPixel[2], rProbe.bLit ? 0.8f : 0.0f, 1e-5f) << rProbe.x << "," << rProbe.y;
        EXPECT_EQ(afPixel[3], rProbe.bLit ? 1.0f : 0.0f) << rProbe.x << "," << rProbe.y;
    }
    m_pLights->GetStacks().ResetAll();
}
} // namespace
