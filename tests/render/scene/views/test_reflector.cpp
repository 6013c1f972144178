// Reflector nodes: the mirror's measured extent, the reflection camera's
// place, angles and view for straight, grazing and refracted viewers (never a
// NaN, even with the viewer in the mirror's plane), and when a refresh is queued.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnReflectorNode.h"
#include "tests/render/scene/mesh/test_mesh_parts.h"
#include "tests/render/scene/views/test_view_fixture.h"
#include "tests/support/engine/VnTestInstanceAs.h"

namespace
{
class ReflectorTest : public SceneViewTest
{
protected:
    void SetUp() override
    {
        SceneViewTest::SetUp();
        if (HasFatalFailure()) return;
        MakeMaterial();
    }
    // A 2 x 2 quad left of the origin, x from -3 to -1, facing -z.
    VnSgReflectorNode* Mirror(uint32_t uiFlags, const float* pfPositions = nullptr,
                              VnDefMaterialNode* pMaterial = nullptr, float fFogFar = 0.0f)
    {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        mesh->SetVertexCount(4);
        mesh->SetIndexCount(3);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_POSITION, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_NORMAL, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_INDEX, 1), 1);
        const float afPositions[16] = {-3, -1, 0, 0, -1, -1, 0, 0, -3, 1, 0, 0, -1, 1, 0, 0};
        std::memcpy(mesh->GetStreamData(VN_STREAM_POSITION, 0), pfPositions ? pfPositions : afPositions,
                    sizeof(afPositions));
        const float afNormals[16] = {0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0};
        std::memcpy(mesh->GetStreamData(VN_STREAM_NORMAL, 0), afNormals, sizeof(afNormals));
        VnTestOneTriangle(*mesh);
        VnTestAddSection(*mesh, 1, 2, pMaterial ? pMaterial : m_material.Get());

        VnTNodeRef<VnDefReflectorNode> definition(new VnDefReflectorNode());
        definition->m_uiRenderFlags = uiFlags;
        if (fFogFar != 0.0f) definition->m_Fog.FogFar = fFogFar;
        definition->SetResource(mesh.Get());
        m_Nodes.push_back(definition.Get());
        VnTNodeRef<VnSgNode> instance;
        auto* pNode = VnTestInstanceAs<VnSgReflectorNode>(*definition, instance, "Mirror");
        m_Nodes.push_back(instance.Get());
        if (pNode) pNode->OnInit();
        return pNode;
    }
    static void ExpectFinite(const VnMatrix44& m)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m.At(r, c))) << r << "," << c;
    }
};

TEST_F(ReflectorTest, InitialisationMeasuresTheMirrorAndMakesItsWindow)
{
    VnSgReflectorNode* pNode = Mirror(2u << VN_RFF_MODE_SHIFT);
    ASSERT_NE(pNode, nullptr);
    // All x negative: -1 - (-3) = 2.
    EXPECT_FLOAT_EQ(pNode->m_fWidth, 2.0f);
    EXPECT_FLOAT_EQ(pNode->m_fHeight, 2.0f);
    EXPECT_FLOAT_EQ(pNode->m_fHalfWidth, 1.0f);
    EXPECT_EQ(pNode->m_uiMode, 2u);
    ASSERT_NE(pNode->GetWindow(), nullptr);
    ASSERT_NE(pNode->GetCamera(), nullptr);
    EXPECT_STREQ(pNode->GetWindow()->GetName(), "VnRelectorWindow_Mirror");
    EXPECT_STREQ(pNode->GetCamera()->GetName(), "VnReflectorCamera");
    // An initialised window's 0x141F: bit 4 cleared, 0x780 set, clear colour
    // cleared and set again at the end -> 0x178F.
    EXPECT_EQ(pNode->GetWindow()->GetFlags(), 0x178Fu);
    EXPECT_EQ(pNode->GetWindow()->GetRenderTarget(), m_texture.Get());
    EXPECT_TRUE(pNode->GetWindow()->HasBaseFlags(0x20000u));
    // Still marked after a reset of the nodes (a workspace load resets every node).
    pNode->GetWindow()->Reset();
    EXPECT_TRUE(pNode->GetWindow()->HasBaseFlags(0x20000u));
}

// The window takes the mirror's fog when it is made.
TEST_F(ReflectorTest, TheWindowTakesTheMirrorsFog)
{
    VnSgReflectorNode* pNode = Mirror(2u << VN_RFF_MODE_SHIFT, nullptr, nullptr, 40.0f);
    ASSERT_NE(pNode, nullptr);
    ASSERT_NE(pNode->GetWindow(), nullptr);
    EXPECT_EQ(pNode->m_Fog.FogFar, 40.0f);
    EXPECT_EQ(pNode->GetWindow()->GetFog().FogFar, 40.0f);
}

TEST_F(ReflectorTest, StraightViewerSeesTheMirrorFillTheView)
{
    VnSgReflectorNode* pNode = Mirror(0);
    ASSERT_NE(pNode, nullptr);
    pNode->UpdateReflectionCameraFrom(VnVector4(0.0f, 0.0f, -5.0f, 1.0f), 300.0f);
    VnSgCameraNode* pCamera = pNode->GetCamera();
    const VnMatrix44& rWorld = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    // The mirrored eye (0, 0, 5) behind the mirror, looking back at it along -z.
    EXPECT_NEAR(rWorld.vTran.x, 0.0f, 1e-5f);
    EXPECT_NEAR(rWorld.vTran.z, 5.0f, 1e-5f);
    EXPECT_NEAR(rWorld.vRowZ.z, -1.0f, 1e-5f);
    // 2 atan(1 / 5) = 22.61986 degrees.
    EXPECT_NEAR(pCamera->GetHorizFov(), 22.61986f, 1e-3f);
    EXPECT_NEAR(pCamera->GetVertFov(), 22.61986f, 1e-3f);
    EXPECT_FLOAT_EQ(pCamera->GetNearZ(), 5.0f);
    EXPECT_FLOAT_EQ(pCamera->GetFarZ(), 300.0f);
    // No shear: the view is the plain look-at view, the origin 5 in front.
    VnVector4 vOrigin;
    VnTransformPoint(vOrigin, VnVector4(0.0f, 0.0f, 0.0f, 1.0f), pCamera->GetView());
    EXPECT_NEAR(vOrigin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(vOrigin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(vOrigin.z, 5.0f, 1e-5f);
}

TEST_F(ReflectorTest, ViewerInTheMirrorPlaneOrAtItsCentreGivesFiniteMatrices)
{
    for (uint32_t uiFlags : {0u, VN_RFF_REFRACTION}) {
        for (const VnVector4& vEye : {VnVector4(3.0f, 0.0f, 0.0f, 1.0f), VnVector4(0.0f, 0.0f, 0.0f, 1.0f)}) {
            VnSgReflectorNode* pNode = Mirror(uiFlags);
            ASSERT_NE(pNode, nullptr);
            pNode->UpdateReflectionCameraFrom(vEye, 300.0f);
            // Said once, for the viewer in the plane (at the centre too: it lies in the plane).
            EXPECT_TRUE(pNode->m_Warned.WasSaid(4));
            VnSgCameraNode* pCamera = pNode->GetCamera();
            EXPECT_GT(pCamera->GetNearZ(), 0.0f);
            EXPECT_TRUE(std::isfinite(pCamera->GetHorizFov()));
            ExpectFinite(pCamera->GetView());
            ExpectFinite(pCamera->GetProjection());
            ExpectFinite(pCamera->GetViewProjection());
        }
    }
}

// Clip space of a world point through the reflection camera (row vectors).
VnVector4 ReflectionClip(const VnMatrix44& rViewProjection, const VnVector4& vPoint)
{
    VnVector4 c;
    for (int i = 0; i < 4; ++i)
        c.v[i] = vPoint.x * rViewProjection.At(0, i) + vPoint.y * rViewProjection.At(1, i) +
                 vPoint.z * rViewProjection.At(2, i) + rViewProjection.At(3, i);
    return c;
}

TEST_F(ReflectorTest, TheMirrorPlaneIsTheNearPlaneAndThePictureIsTheMirroredEyes)
{
    // The mirror's plane, in world space: its node at the origin, then turned
    // 30 degrees about y and moved to (1, 2, 3). The local quad faces -z.
    const float fCos = 0.8660254f, fSin = 0.5f;
    VnMatrix44 turned = VnMatrix44::MakeIdentity();
    turned.vRowX.Set(fCos, 0.0f, -fSin, 0.0f);
    turned.vRowZ.Set(fSin, 0.0f, fCos, 0.0f);
    turned.vTran.Set(1.0f, 2.0f, 3.0f, 1.0f);
    for (const VnMatrix44& rWorld : {VnMatrix44::MakeIdentity(), turned}) {
        VnSgReflectorNode* pNode = Mirror(0);
        ASSERT_NE(pNode, nullptr);
        pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = rWorld;
        // Local points taken into world space by the node's matrix.
        auto World = [&rWorld](float x, float y, float z) {
            VnVector4 v;
            VnTransformPoint(v, VnVector4(x, y, z, 1.0f), rWorld);
            v.w = 1.0f;
            return v;
        };
        // Viewers in front of the mirror (local z < 0): straight, off to a
        // side and above, and close and far off to the other side.
        for (const VnVector4& vLocalEye : {VnVector4(0.0f, 0.0f, -5.0f, 1.0f), VnVector4(1.5f, 0.7f, -4.0f, 1.0f),
                                           VnVector4(-2.5f, -0.4f, -1.2f, 1.0f)}) {
            const VnVector4 vEye = World(vLocalEye.x, vLocalEye.y, vLocalEye.z);
            pNode->UpdateReflectionCameraFrom(vEye, 300.0f);
            const VnMatrix44& rViewProjection = pNode->GetCamera()->GetViewProjection();
            // The mirrored eye in local space: z negated.
            const VnVector4 vMirroredEye(vLocalEye.x, vLocalEye.y, -vLocalEye.z, 1.0f);

            // Depth: the plane's points land on depth 0 (the near plane), a
            // point 5 cm behind the plane is clipped away (depth below 0, the
            // device's clip range being 0..w), a point in front lies inside.
            for (const VnVector4& vOnPlane : {VnVector4(0.4f, -0.3f, 0.0f, 1.0f), VnVector4(-0.8f, 0.6f, 0.0f, 1.0f)}) {
                const VnVector4 cOn = ReflectionClip(rViewProjection, World(vOnPlane.x, vOnPlane.y, 0.0f));
                ASSERT_GT(cOn.w, 0.0f);
                EXPECT_NEAR(cOn.z / cOn.w, 0.0f, 1e-4f) << vLocalEye.x;
                const VnVector4 cBehind = ReflectionClip(rViewProjection, World(vOnPlane.x, vOnPlane.y, 0.05f));
                EXPECT_LT(cBehind.z, 0.0f) << "behind the mirror, viewer x " << vLocalEye.x;
                const VnVector4 cFront = ReflectionClip(rViewProjection, World(vOnPlane.x, vOnPlane.y, -0.05f));
                EXPECT_GT(cFront.z, 0.0f) << "in front of the mirror, viewer x " << vLocalEye.x;
                EXPECT_LT(cFront.z, cFront.w);
            }

            // Picture: a point in front of the mirror appears where the line
            // from the mirrored eye through it meets the mirror's plane.
            for (const VnVector4& vFront : {VnVector4(0.3f, 0.2f, -1.5f, 1.0f), VnVector4(-0.6f, -0.5f, -3.0f, 1.0f),
                                            VnVector4(0.9f, 0.8f, -0.4f, 1.0f)}) {
                const float t = vMirroredEye.z / (vMirroredEye.z - vFront.z);
                const VnVector4 vHit(vMirroredEye.x + t * (vFront.x - vMirroredEye.x),
                                     vMirroredEye.y + t * (vFront.y - vMirroredEye.y), 0.0f, 1.0f);
                const VnVector4 cPoint = ReflectionClip(rViewProjection, World(vFront.x, vFront.y, vFront.z));
                const VnVector4 cHit = ReflectionClip(rViewProjection, World(vHit.x, vHit.y, 0.0f));
                ASSERT_GT(cPoint.w, 0.0f);
                EXPECT_NEAR(cPoint.x / cPoint.w, cHit.x / cHit.w, 1e-4f) << vLocalEye.x << " " << vFront.x;
                EXPECT_NEAR(cPoint.y / cPoint.w, cHit.y / cHit.w, 1e-4f) << vLocalEye.x << " " << vFront.x;
                // What is in the picture is inside the volume the scene is culled with.
                const bool bInPicture = std::fabs(cPoint.x) < cPoint.w && std::fabs(cPoint.y) < cPoint.w;
                EXPECT_EQ(pNode->GetCamera()->GetFrustum().ContainsPoint(World(vFront.x, vFront.y, vFront.z)) != 0,
                          bInPicture)
                    << vLocalEye.x << " " << vFront.x;
            }
            EXPECT_EQ(pNode->GetCamera()->GetFrustum().ContainsPoint(World(0.1f, 0.1f, 0.05f)), 0);
        }
    }
}

TEST_F(ReflectorTest, RefractionWithIndexOneLooksThroughFromTheViewersSide)
{
    VnSgReflectorNode* pNode = Mirror(VN_RFF_REFRACTION);
    ASSERT_NE(pNode, nullptr);
    pNode->UpdateReflectionCameraFrom(VnVector4(0.0f, 0.0f, -5.0f, 1.0f), 300.0f);
    const VnMatrix44& rWorld = pNode->GetCamera()->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    // T = D: the look-from point is the viewer's own side, (0, 0, -5), facing +z.
    EXPECT_NEAR(rWorld.vTran.z, -5.0f, 1e-5f);
    EXPECT_NEAR(rWorld.vRowZ.z, 1.0f, 1e-5f);
}

TEST_F(ReflectorTest, RefractionWithIndexOneShowsWhatLiesBehindAsTheViewerSeesIt)
{
    VnSgReflectorNode* pNode = Mirror(VN_RFF_REFRACTION);
    ASSERT_NE(pNode, nullptr);
    const VnVector4 vEye(1.5f, 0.7f, -4.0f, 1.0f);
    pNode->UpdateReflectionCameraFrom(vEye, 300.0f);
    const VnMatrix44& rViewProjection = pNode->GetCamera()->GetViewProjection();
    // Between the viewer and the window: clipped; behind it: where the line
    // from the eye through the point meets the window's plane.
    EXPECT_LT(ReflectionClip(rViewProjection, VnVector4(0.2f, 0.1f, -0.05f, 1.0f)).z, 0.0f);
    for (const VnVector4& vBehind : {VnVector4(0.3f, 0.2f, 1.5f, 1.0f), VnVector4(-0.6f, -0.5f, 3.0f, 1.0f)}) {
        const float t = -vEye.z / (vBehind.z - vEye.z);
        const VnVector4 vHit(vEye.x + t * (vBehind.x - vEye.x), vEye.y + t * (vBehind.y - vEye.y), 0.0f, 1.0f);
        const VnVector4 cPoint = ReflectionClip(rViewProjection, vBehind);
        const VnVector4 cHit = ReflectionClip(rViewProjection, vHit);
        ASSERT_GT(cPoint.w, 0.0f);
        EXPECT_GT(cPoint.z, 0.0f);
        EXPECT_NEAR(cPoint.x / cPoint.w, cHit.x / cHit.w, 1e-4f) << vBehind.x;
        EXPECT_NEAR(cPoint.y / cPoint.w, cHit.y / cHit.w, 1e-4f) << vBehind.x;
    }
}

TEST_F(ReflectorTest, ZeroSizeTexturesAndFlatMirrorsAreNeverRenderedInto)
{
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    pEntities->m_uiEnableReflectors = 1;
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    // A 0 x 64 texture: said once (key 1), never drawn into.
    VnTNodeRef<VnDefTextureNode> empty(new VnDefTextureNode());
    empty->SetResource(SizedTextureResource(0, 64));
    VnTNodeRef<VnDefMaterialNode> emptyMaterial(new VnDefMaterialNode());
    ASSERT_EQ(emptyMaterial->SetLayerTexture(0, empty), 1);
    VnSgReflectorNode* pNode = Mirror(2u << VN_RFF_MODE_SHIFT, nullptr, emptyMaterial.Get());
    ASSERT_NE(pNode, nullptr);
    empty->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 0u);
    EXPECT_TRUE(pNode->m_Warned.WasSaid(1));
    // A mirror whose four corners lie on one vertical line: no width, no view (key 2).
    const float afLine[16] = {-2, -1, 0, 0, -2, -1, 0, 0, -2, 1, 0, 0, -2, 1, 0, 0};
    VnSgReflectorNode* pFlat = Mirror(2u << VN_RFF_MODE_SHIFT, afLine);
    ASSERT_NE(pFlat, nullptr);
    EXPECT_EQ(pFlat->m_fWidth, 0.0f);
    m_texture->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);
    pFlat->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 0u);
    EXPECT_TRUE(pFlat->m_Warned.WasSaid(2));
    pEntities->m_uiEnableReflectors = 0;
}

TEST_F(ReflectorTest, RefreshIsQueuedOnlyWhenEnabledOnScreenAndRecentlyDrawn)
{
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    VnSgReflectorNode* pNode = Mirror(2u << VN_RFF_MODE_SHIFT);
    ASSERT_NE(pNode, nullptr);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    m_texture->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);

    pEntities->m_uiEnableReflectors = 0;
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 0u);
    pEntities->m_uiEnableReflectors = 1;
    // The mirror's view is cleared to the viewer's background (opaque blue here).
    m_screen->SetClearColour(0.0f, 0.0f, 1.0f, 1.0f);
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 1u);
    EXPECT_EQ(pNode->m_bRender, 0u);
    EXPECT_EQ(pNode->GetWindow()->GetPackedClearColour(), 0xFF0000FFu);
    // Cleared until the update mode sets it again.
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 1u);
    pNode->Update();
    EXPECT_EQ(pNode->m_bRender, 1u);
    pEntities->m_uiEnableReflectors = 0;
}
} // namespace
