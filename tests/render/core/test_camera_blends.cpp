// Camera blends (straight, quadratic and cubic), their end, zero durations and
// unset look-at points; follow links of cameras.
#include <cmath>

#include "core/scene/VnTransformLink.h"
#include "test_camera_fixture.h"
#include "tests/support/engine/VnTestMaths.h"

using namespace vncamtest;

namespace
{
const VnVector4& WorldPos(const VnSgCameraNode* pCamera)
{
    return pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
}

} // namespace

TEST_F(CameraTest, LinearBlendReachesTheMidpointAndEnds)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera(0.0f, 0.0f, 0.0f);
    VnTNodeRef<VnSgCameraNode> target = MakeCamera(10.0f, 4.0f, -6.0f);
    camera->SetVertFov(40.0f);
    target->SetVertFov(80.0f);
    target->SetHorizFov(100.0f);
    camera->StartBlend(target, 2.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    EXPECT_EQ(camera->IsBlending(), 1);
    for (int i = 0; i < 64; ++i) camera->UpdateWorldMatrix(); // one second at 64 frames per second
    ExpectVec(WorldPos(camera), 5.0f, 2.0f, -3.0f);
    EXPECT_FLOAT_EQ(camera->GetVertFov(), 60.0f);
    EXPECT_FLOAT_EQ(camera->GetHorizFov(), 80.0f);
    EXPECT_EQ(camera->IsBlending(), 1);
    for (int i = 0; i < 63; ++i) camera->UpdateWorldMatrix();
    EXPECT_EQ(camera->IsBlending(), 1);
    camera->UpdateWorldMatrix(); // the step that reaches two seconds
    EXPECT_EQ(camera->IsBlending(), 0);
    ExpectVec(WorldPos(camera), 10.0f, 4.0f, -6.0f);
    EXPECT_FLOAT_EQ(camera->GetVertFov(), 80.0f);
    EXPECT_FLOAT_EQ(camera->GetBlendElapsed(), 2.0f);

    // While the clock is paused (no frame delta) a blend stands still.
    camera->StartBlend(target, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    m_frame.m_fDelta = 0.0f;
    camera->UpdateWorldMatrix();
    EXPECT_EQ(camera->GetBlendElapsed(), 0.0f);
    EXPECT_EQ(camera->IsBlending(), 1);
}

TEST_F(CameraTest, CurvesPassTheirPointsAndEndAtTheTarget)
{
    const VnVector4 aPoints[4] = {{0.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, {10.0f, 10.0f, 0.0f}, {10.0f, 0.0f, 0.0f}};
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    VnTNodeRef<VnSgCameraNode> target = MakeCamera(20.0f, 0.0f, 5.0f); // away from the curve's end
    camera->StartBlend(target, 2.0f, VN_CAMERA_BLEND_CUBIC, aPoints, 0);
    for (int i = 0; i < 64; ++i) camera->UpdateWorldMatrix();
    ExpectVec(WorldPos(camera), 5.0f, 7.5f, 0.0f);
    for (int i = 0; i < 64; ++i) camera->UpdateWorldMatrix();
    EXPECT_EQ(camera->IsBlending(), 0);
    ExpectVec(WorldPos(camera), 20.0f, 0.0f, 5.0f); // the last step is the straight line's end

    // Quadratic: s^2 P0 + 2 s t P1 + t^2 P2 at t = 0.5 is 0.5 (0, 10, 0) + 0.25 (10, 10, 0).
    camera->StartBlend(target, 2.0f, VN_CAMERA_BLEND_QUADRATIC, aPoints, 0);
    for (int i = 0; i < 64; ++i) camera->UpdateWorldMatrix();
    ExpectVec(WorldPos(camera), 2.5f, 7.5f, 0.0f);

    // A curve type without points runs as a straight line.
    VnTNodeRef<VnSgCameraNode> other = MakeCamera();
    other->StartBlend(target, 2.0f, VN_CAMERA_BLEND_CUBIC, nullptr, 0);
    EXPECT_EQ(other->GetBlendType(), static_cast<uint32_t>(VN_CAMERA_BLEND_LINEAR));
    for (int i = 0; i < 64; ++i) other->UpdateWorldMatrix();
    ExpectVec(WorldPos(other), 10.0f, 0.0f, 2.5f);

    // Without a target nothing starts.
    VnTNodeRef<VnSgCameraNode> idle = MakeCamera();
    idle->StartBlend(nullptr, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    EXPECT_EQ(idle->IsBlending(), 0);
}

TEST_F(CameraTest, ZeroDurationIsACutAndUnsetLookAtFollowsTheFrames)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    VnTNodeRef<VnSgCameraNode> target = MakeCamera(3.0f, 0.0f, 0.0f);
    // The target looks along +x.
    VnMatrix44& local = *target->GetLocalMatrixForEdit();
    local.vRowX.Set(0.0f, 0.0f, -1.0f, 0.0f);
    local.vRowZ.Set(1.0f, 0.0f, 0.0f, 0.0f);
    target->UpdateWorldMatrix();

    camera->StartBlend(target, 0.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    camera->UpdateWorldMatrix();
    EXPECT_EQ(camera->IsBlending(), 0);
    const VnMatrix44& world = camera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    EXPECT_TRUE(VnTestAllFinite(world));
    EXPECT_TRUE(VnTestAllFinite(camera->GetViewProjection()));
    ExpectVec(world.vTran, 3.0f, 0.0f, 0.0f);
    ExpectVec(world.vRowZ, 1.0f, 0.0f, 0.0f); // looking where the target looks

    // Given look-at points are used, and kept for later blends.
    VnTNodeRef<VnSgCameraNode> back = MakeCamera(0.0f, 0.0f, 0.0f);
    const VnVector4 from(0.0f, 0.0f, 10.0f), to(3.0f, 10.0f, 0.0f);
    camera->SetBlendLookAt(1, &from, &to);
    camera->StartBlend(back, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    for (int i = 0; i < 64; ++i) camera->UpdateWorldMatrix();
    ExpectVec(camera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowZ, 0.28735f, 0.95783f, 0.0f, 1e-3f);
    // A look-at call without points changes nothing.
    camera->SetBlendLookAt(1, &from, nullptr);
    camera->SetBlendLookAt(0, &to, &from);
    VnTNodeRef<VnSgCameraNode> below = MakeCamera(3.0f, 0.0f, -10.0f);
    camera->StartBlend(below, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    for (int i = 0; i < 64; ++i) camera->UpdateWorldMatrix();
    ExpectVec(camera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowZ, 0.0f, 0.70710677f, 0.70710677f, 1e-3f);
}

TEST_F(CameraTest, LinksByTheirSettingsAndTheirLimit)
{
    VnTNodeRef<VnSgTransformNode> leader(new VnSgTransformNode());
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera(0.0f, 0.0f, -2.0f);
    const uint32_t uiLeaderCount = leader->GetRefCount();
    EXPECT_EQ(camera->AddLink(leader, 0x8), 1);
    auto* pOffset = dynamic_cast<VnTransformOffsetLink*>(camera->GetLink(0));
    ASSERT_NE(pOffset, nullptr);
    EXPECT_FLOAT_EQ(pOffset->GetFollowFactor(), 0.01f);
    EXPECT_FLOAT_EQ(pOffset->GetMaxDistance(), 3.0f);
    EXPECT_EQ(pOffset->GetFollower(), camera.Get());
    EXPECT_EQ(pOffset->GetOwner(), camera.Get());
    EXPECT_EQ(camera->AddLink(leader, 0x4), 1);
    EXPECT_NE(dynamic_cast<VnTransformDistanceLink*>(camera->GetLink(1)), nullptr);
    EXPECT_EQ(leader->GetRefCount(), uiLeaderCount + 2);
    // A third link is refused and the leader's count is as it was.
    EXPECT_EQ(camera->AddLink(leader, 0x1), 0);
    EXPECT_EQ(leader->GetRefCount(), uiLeaderCount + 2);
    EXPECT_EQ(camera->GetLinkCount(), 2u);

    // A null leader still uses up a slot; attaching a link of another owner.
    VnTNodeRef<VnSgCameraNode> second = MakeCamera();
    EXPECT_EQ(second->AddLink(nullptr, 0x1), 1);
    EXPECT_EQ(second->GetLinkCount(), 1u);
    EXPECT_EQ(second->GetLink(0), nullptr);
    {
        VnTransformLink foreign(leader, camera, 0x1, nullptr);
        EXPECT_EQ(second->AttachLink(&foreign), 1);
        EXPECT_EQ(foreign.GetFollower(), second.Get());
        EXPECT_EQ(foreign.GetOwner(), nullptr); // not the camera's: not deleted with it
        EXPECT_EQ(second->AttachLink(&foreign), 0);
        EXPECT_EQ(second->AttachLink(nullptr), 0);
        EXPECT_EQ(second->GetLink(1), &foreign);
    }
    // Its owner deleted it first: the camera keeps no pointer to it, and the slot stays used.
    EXPECT_EQ(second->GetLink(1), nullptr);
    EXPECT_EQ(second->GetLinkCount(), 2u);
    EXPECT_EQ(second->AddLink(leader, 0x1), 0);
    second.Release();

    // The camera goes and takes its own links with it: their counts on the leader go too.
    const uint32_t uiBefore = leader->GetRefCount();
    camera->Unlink(1, 1);
    camera.Release();
    m_pManager->Cleanup(); // the instance list no longer lists it
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(leader->GetRefCount(), uiBefore - 2);
    m_pManager->OnInit();
}

TEST_F(CameraTest, TheDefaultCameraFollowsItsLinksWhileBlending)
{
    VnTNodeRef<VnSgTransformNode> leader(new VnSgTransformNode());
    leader->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran.Set(7.0f, 8.0f, 9.0f, 1.0f);
    VnSgCameraNode* pDefault = m_pManager->GetDefaultCamera();
    VnTNodeRef<VnSgCameraNode> other = MakeCamera();
    VnTNodeRef<VnSgCameraNode> target = MakeCamera(1.0f, 0.0f, 0.0f);
    pDefault->AddLink(leader, 0x1);
    other->AddLink(leader, 0x1);

    pDefault->StartBlend(target, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    other->StartBlend(target, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 0);
    pDefault->UpdateWorldMatrix();
    other->UpdateWorldMatrix();
    ExpectVec(WorldPos(pDefault), 7.0f, 8.0f, 9.0f); // the link wins over the blend's position
    ExpectVec(WorldPos(other), 1.0f / 64.0f, 0.0f, 0.0f);

    // With deactivateLinks the camera stops following for the blend.
    pDefault->StartBlend(target, 1.0f, VN_CAMERA_BLEND_LINEAR, nullptr, 1);
    EXPECT_EQ(pDefault->GetLink(0)->GetActive(), 0u);
    pDefault->UpdateWorldMatrix();
    EXPECT_LT(WorldPos(pDefault).y, 8.0f);
}
