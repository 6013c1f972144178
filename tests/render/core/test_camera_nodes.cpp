// Camera nodes: near and far limits, the projections with and without a
// viewport, the view volume, screen positions and pick rays, instances made
// from definitions, and animated cuts.
#include <cmath>
#include <string>

#include "render/core/VnCameraHeader.h"
#include "test_camera_fixture.h"
#include "tests/support/engine/VnTestStoredEngineBits.h"

using namespace vncamtest;

namespace
{
// Clip position of a world point through the camera's view-projection.
VnVector4 Clip(const VnSgCameraNode& camera, float x, float y, float z)
{
    VnVector4 c;
    VnVector4::MulMatrix(c, VnVector4(x, y, z, 1.0f), camera.GetViewProjection());
    return c;
}
} // namespace

TEST_F(CameraTest, NearAndFarAreClampedAtUpdate)
{
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    EXPECT_FLOAT_EQ(camera->GetNearZ(), 0.01f);
    camera->SetFarZ(5000.0f);
    camera->ClearProjectionChanged();
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetNearZ(), 0.1f);
    EXPECT_FLOAT_EQ(camera->GetFarZ(), 1000.0f);
    EXPECT_EQ(camera->GetProjectionChanged(), 1u);
    // Inside the limits nothing changes.
    camera->SetNearZ(0.5f);
    camera->SetFarZ(999.0f);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetNearZ(), 0.5f);
    EXPECT_FLOAT_EQ(camera->GetFarZ(), 999.0f);
    // Without m_ActiveUpdate the camera is not updated.
    camera->SetNearZ(0.01f);
    camera->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetNearZ(), 0.01f);
}

TEST_F(CameraTest, PerspectiveAndAnimatedProjections)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    camera->SetHorizFov(90.0f);
    camera->SetVertFov(90.0f);
    camera->SetNearZ(1.0f);
    camera->SetFarZ(101.0f);
    camera->Update();
    const VnMatrix44& p = camera->GetProjection();
    EXPECT_NEAR(p.vRowX.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.vRowY.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.vRowZ.z, 1.01f);
    EXPECT_FLOAT_EQ(p.vTran.z, -1.01f);
    // Depth 0 at the near plane and 1 at the far plane; camera-local +x is shown on the left.
    VnVector4 c = Clip(*camera, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(c.z / c.w, 0.0f, 1e-5f);
    c = Clip(*camera, 0.0f, 0.0f, 101.0f);
    EXPECT_NEAR(c.z / c.w, 1.0f, 1e-5f);
    c = Clip(*camera, 5.0f, 0.0f, 10.0f);
    EXPECT_NEAR(c.x / c.w, -0.5f, 1e-5f);

    // An animated camera projects with its vertical angle on both axes.
    VnTNodeRef<FakeAnimator> animator(new FakeAnimator());
    camera->AddChild(animator);
    camera->SetAnimatorChannel(0);
    camera->SetVertFov(40.0f);
    camera->SetHorizFov(90.0f);
    camera->SetAspect(0.5f);
    camera->UpdateWorldMatrix();
    const float fCot20 = 1.0f / std::tan(20.0f * 0.017453292f);
    EXPECT_NEAR(camera->GetProjection().vRowY.y, fCot20, 1e-4f);
    EXPECT_NEAR(camera->GetProjection().vRowX.x, fCot20 * 0.5f, 1e-4f);
    animator->Unlink(1, 1);
}

TEST_F(CameraTest, OrthographicMapsTheNearPlaneToDepthZero)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    camera->SetPerspective(0);
    camera->SetOrthoScaleX(10.0f);
    camera->SetOrthoScaleY(4.0f);
    camera->SetNearZ(1.0f);
    camera->SetFarZ(101.0f);
    camera->Update();
    EXPECT_NEAR(Clip(*camera, 0.0f, 0.0f, 1.0f).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Clip(*camera, 0.0f, 0.0f, 101.0f).z, 1.0f, 1e-6f);
    EXPECT_NEAR(Clip(*camera, -5.0f, 2.0f, 50.0f).x, 1.0f, 1e-5f); // the volume is 10 wide, 4 high
    EXPECT_NEAR(Clip(*camera, -5.0f, 2.0f, 50.0f).y, 1.0f, 1e-5f);
    const VnFrustum& f = camera->GetFrustum();
    EXPECT_NEAR(f.m_aCorners[2].x - f.m_aCorners[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(f.m_aCorners[1].y - f.m_aCorners[0].y, 4.0f, 1e-4f);
    EXPECT_NEAR(f.m_aCorners[0].z, 101.0f, 1e-4f);
    EXPECT_NEAR(f.m_aCorners[4].z, 1.0f, 1e-4f);
}

TEST_F(CameraTest, ViewPortShowsThePartMagnifiedAndTheVolumeCoversIt)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    camera->SetHorizFov(90.0f);
    camera->SetVertFov(90.0f);
    camera->SetNearZ(1.0f);
    camera->SetViewPort(1, 0.0f, 0.0f, 0.5f, 0.5f);
    camera->Update();
    // The top-left quarter spans camera-local x 0..1 and y 0..1 at distance 1.
    VnVector4 c = Clip(*camera, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(c.x / c.w, -1.0f, 1e-5f);
    EXPECT_NEAR(c.y / c.w, 1.0f, 1e-5f);
    c = Clip(*camera, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(c.x / c.w, 0.0f, 1e-5f);
    EXPECT_NEAR(c.y / c.w, 0.0f, 1e-5f);
    c = Clip(*camera, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(c.x / c.w, 1.0f, 1e-5f);
    EXPECT_NEAR(c.y / c.w, -1.0f, 1e-5f);
    const VnFrustum& f = camera->GetFrustum();
    EXPECT_EQ(f.m_uiPlaneCount, 6u);
    EXPECT_EQ(f.ContainsPoint(VnVector4(2.5f, 2.5f, 5.0f)), 1);
    EXPECT_EQ(f.ContainsPoint(VnVector4(-0.5f, 2.5f, 5.0f)), 0);
    EXPECT_EQ(f.ContainsPoint(VnVector4(2.5f, -0.5f, 5.0f)), 0);

    // The full viewport changes nothing.
    camera->SetViewPort(1, 0.0f, 0.0f, 1.0f, 1.0f);
    camera->Update();
    c = Clip(*camera, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(c.x / c.w, -1.0f, 1e-5f);
    EXPECT_NEAR(c.y / c.w, 1.0f, 1e-5f);
}

TEST_F(CameraTest, ScreenPositionsRoundTripAndPickRays)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera(1.0f, 2.0f, 3.0f);
    camera->SetNearZ(1.0f);
    camera->SetFarZ(101.0f);
    camera->SetHorizFov(90.0f);
    camera->SetVertFov(90.0f);
    camera->Update();
    VnVector4 screen, back;
    camera->WorldToScreen(screen, VnVector4(1.0f, 2.0f, 13.0f));
    EXPECT_NEAR(screen.x, 400.0f, 1e-3f); // the centre of the 800 x 600 target
    EXPECT_NEAR(screen.y, 300.0f, 1e-3f);
    camera->ScreenToWorld(back, screen);
    ExpectVec(back, 1.0f, 2.0f, 13.0f, 1e-3f);
    camera->WorldToScreen(screen, VnVector4(-2.0f, 5.0f, 40.0f));
    camera->ScreenToWorld(back, screen);
    ExpectVec(back, -2.0f, 5.0f, 40.0f, 1e-3f);

    VnVector4 ray[2];
    camera->GetPickRay(0.0f, 0.0f, ray);
    ExpectVec(ray[0], 1.0f, 2.0f, 4.0f); // on the near plane
    ExpectVec(ray[1], 0.0f, 0.0f, 1.0f);
    // The right edge of the image is camera-local -x.
    camera->GetPickRay(1.0f, 0.0f, ray);
    ExpectVec(ray[0], 0.0f, 2.0f, 4.0f);
    ExpectVec(ray[1], -0.70710677f, 0.0f, 0.70710677f);
    EXPECT_EQ(ray[0].w, 0.0f);
    EXPECT_EQ(ray[1].w, 0.0f);
}

TEST_F(CameraTest, InstancesFromDefinitionsTakeTheirValues)
{
    VnTNodeRef<VnDefCameraNode> definition(new VnDefCameraNode());
    EXPECT_FLOAT_EQ(definition->GetTanHalfVertFov(), std::tan(30.0f * 0.017453292f));
    definition->SetVertFov(50.0f);
    definition->SetHorizFov(70.0f);
    definition->SetNearZ(0.5f);
    definition->SetFarZ(300.0f);
    definition->m_fAspectMultiplier = 0.5f;
    definition->m_uiPerspective = 0;
    definition->m_fOrthoScaleX = 8.0f;
    definition->m_LocalToWorld.vTran.Set(4.0f, 5.0f, 6.0f, 1.0f);
    definition->m_iBindingChannel = 3;
    EXPECT_FLOAT_EQ(definition->GetTanHalfHorizFov(), std::tan(35.0f * 0.017453292f) / 0.5f);

    VnTNodeRef<VnSgNode> out;
    ASSERT_EQ(definition->CreateInstance(out, 7, "Cam", nullptr, 0), 1);
    auto* pCamera = dynamic_cast<VnSgCameraNode*>(out.Get());
    ASSERT_NE(pCamera, nullptr);
    EXPECT_FLOAT_EQ(pCamera->GetVertFov(), 50.0f);
    EXPECT_FLOAT_EQ(pCamera->GetHorizFov(), 70.0f);
    EXPECT_FLOAT_EQ(pCamera->GetNearZ(), 0.5f);
    EXPECT_FLOAT_EQ(pCamera->GetFarZ(), 300.0f);
    EXPECT_FLOAT_EQ(pCamera->GetAspect(), 0.5f);
    EXPECT_EQ(pCamera->GetPerspective(), 0u);
    EXPECT_FLOAT_EQ(pCamera->GetOrthoScaleX(), 8.0f);
    ExpectVec(pCamera->GetLocalMatrix()->vTran, 4.0f, 5.0f, 6.0f);
    EXPECT_TRUE(pCamera->HasExtFlags(VN_EF_TRANSFORM_NOTIFY));
    EXPECT_EQ(pCamera->GetBindingChannel(), 3);
    EXPECT_EQ(pCamera->GetDefinition(), definition.Get());
    out->Unlink(1, 1);
}

TEST_F(CameraTest, AnimatedCutsAreQueuedAndReleased)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    VnTNodeRef<FakeAnimator> animator(new FakeAnimator());
    camera->AddChild(animator);
    camera->SetVertFov(35.0f);
    camera->SetHorizFov(80.0f);

    // No channel: nothing is read.
    animator->m_aRecords[0].m_uiFlags = VN_CCF_CUT;
    animator->m_aRecords[0].m_uiTakeOver = 1;
    camera->RequestAnimatedCut();
    EXPECT_TRUE(m_windows.m_takeovers.empty());

    camera->SetAnimatorChannel(0);
    camera->RequestAnimatedCut();
    ASSERT_EQ(m_windows.m_takeovers.size(), 1u);
    EXPECT_EQ(m_windows.m_takeovers[0], camera.Get());
    EXPECT_FLOAT_EQ(camera->GetHorizFov(), 35.0f);

    animator->m_aRecords[0].m_uiTakeOver = 0;
    camera->RequestAnimatedCut();
    ASSERT_EQ(m_windows.m_releases.size(), 1u);

    // A record without the cut bit, and a channel out of range, queue nothing.
    animator->m_aRecords[0].m_uiFlags = VN_CCF_NEAR;
    camera->RequestAnimatedCut();
    camera->SetAnimatorChannel(5);
    animator->m_aRecords[0].m_uiFlags = VN_CCF_CUT;
    camera->RequestAnimatedCut();
    EXPECT_EQ(m_windows.m_takeovers.size(), 1u);
    EXPECT_EQ(m_windows.m_releases.size(), 1u);

    // The record's values reach the camera at Update, with the back buffer's aspect.
    camera->SetAnimatorChannel(1);
    animator->m_aRecords[1].m_uiFlags = VN_CCF_NEAR | VN_CCF_FAR | VN_CCF_ANGLE;
    animator->m_aRecords[1].m_fNearZ = 2.0f;
    animator->m_aRecords[1].m_fFarZ = 2000.0f;
    animator->m_aRecords[1].m_fAngle = 0.5f;
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetNearZ(), 2.0f);
    EXPECT_FLOAT_EQ(camera->GetFarZ(), 1000.0f);
    EXPECT_NEAR(camera->GetVertFov(), 28.64789f, 1e-3f);
    EXPECT_NEAR(camera->GetHorizFov(), 28.64789f, 1e-3f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 0.75f); // 480 / 640
    // Attribute bindings only with a binding channel (the animator is cached by now).
    EXPECT_TRUE(animator->m_Applied.empty());
    camera->SetBindingChannel(0);
    camera->Update();
    ASSERT_EQ(animator->m_Applied.size(), 1u);
    EXPECT_EQ(animator->m_Applied[0], camera.Get());
    animator->Unlink(1, 1);
}

TEST_F(CameraTest, HeadersCreateDefinitionsAndUpdateInstances)
{
    VnDefCameraHeader header;
    header.m_name = "Shot";
    header.m_tag = "Tagged";
    header.m_uiPackedWord = 0x3FE; // -2 in the low 10 bits
    header.m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
    header.m_uiExtFlags = VN_EF_PERSISTENT | 0x3; // a run-time bit from a file is not taken
    header.m_fVertFov = 45.0f;
    header.m_fHorizFov = 55.0f;
    header.m_fNearZ = 0.2f;
    header.m_fFarZ = 400.0f;
    header.m_fAspect = 2.0f;
    header.m_LocalToWorld.vTran.Set(1.0f, 2.0f, 3.0f, 1.0f);
    header.m_iAnimatorChannel = 4;
    header.m_uiPerspective = 0;
    header.m_fOrthoScaleX = 6.0f;
    ASSERT_EQ(header.CreateDefNode(), 1);
    auto* pDef = dynamic_cast<VnDefCameraNode*>(header.GetDefinition());
    ASSERT_NE(pDef, nullptr);
    EXPECT_STREQ(pDef->GetName(), "Shot");
    EXPECT_STREQ(pDef->GetTag(), "Tagged");
    EXPECT_EQ(pDef->m_iBindingChannel, -2);
    EXPECT_FALSE(pDef->HasExtFlags(VN_EF_PERSISTENT));
    EXPECT_TRUE(pDef->HasExtFlags(0x3));
    EXPECT_TRUE(pDef->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_EQ(pDef->GetListOwner(), m_pManager);
    EXPECT_FLOAT_EQ(pDef->m_fVertFov, 45.0f);
    EXPECT_FLOAT_EQ(pDef->m_fHorizFov, 55.0f);
    EXPECT_FLOAT_EQ(pDef->m_fAspectMultiplier, 0.5f);
    EXPECT_EQ(pDef->m_iAnimatorControlChannelIndex, 4);
    EXPECT_EQ(pDef->m_uiPerspective, 0u);
    EXPECT_FLOAT_EQ(pDef->m_fOrthoScaleX, 6.0f);
    ExpectVec(pDef->m_LocalToWorld.vTran, 1.0f, 2.0f, 3.0f);
    // A header without an aspect keeps the multiplier.
    VnDefCameraHeader plain;
    plain.m_name = "Plain";
    ASSERT_EQ(plain.CreateDefNode(), 1);
    EXPECT_FLOAT_EQ(static_cast<VnDefCameraNode*>(plain.GetDefinition())->m_fAspectMultiplier, 1.0f);

    // An instance header for an existing name updates that camera.
    VnSgCameraHeader instance;
    instance.m_name = "VnUserTestCamera";
    instance.m_fFov = 30.0f;
    instance.m_fNearZ = 0.5f;
    instance.m_fFarZ = 50.0f;
    instance.m_LocalToWorld.vTran.Set(0.0f, 9.0f, 0.0f, 1.0f);
    uint32_t uiCount = 0;
    for (VnNodeBase* p = m_pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) ++uiCount;
    ASSERT_EQ(instance.CreateDefNode(), 1);
    uint32_t uiAfter = 0;
    for (VnNodeBase* p = m_pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) ++uiAfter;
    EXPECT_EQ(uiAfter, uiCount);
    VnSgCameraNode* pTest = m_pManager->GetUserTestCamera();
    EXPECT_FLOAT_EQ(pTest->GetVertFov(), 30.0f);
    EXPECT_FLOAT_EQ(pTest->GetHorizFov(), 30.0f);
    EXPECT_FLOAT_EQ(pTest->GetFarZ(), 50.0f);
    ExpectVec(pTest->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran, 0.0f, 9.0f, 0.0f);

    // A new name makes a new camera.
    instance.m_name = "FromFile";
    ASSERT_EQ(instance.CreateDefNode(), 1);
    VnNodeBase* pMade = m_pManager->GetFirstSgNode();
    while (pMade && std::string(pMade->GetNameOrNoName()) != "FromFile") pMade = VnManagerBase::NextSg(pMade);
    ASSERT_NE(pMade, nullptr);
    auto* pMadeCamera = dynamic_cast<VnSgCameraNode*>(pMade);
    ASSERT_NE(pMadeCamera, nullptr);
    EXPECT_FLOAT_EQ(pMadeCamera->GetNearZ(), 0.5f);
    // Held from now on, as a window holds the camera it shows.
    VnTNodeRef<VnSgCameraNode> held(pMadeCamera);
}

// A damaged file's header that names engine-owned bits: the camera takes the authored bits 0-4 only, and joins
// its manager's list (bit 25) and its finds.
TEST_F(CameraTest, EngineBitsStoredInTheHeaderAreIgnored)
{
    VnTestExpectStoredEngineBitsIgnored<VnDefCameraHeader>(*m_pManager);
}
