// The camera manager: its nine default cameras, the active camera and the
// debug-camera substitution, the shake, and releasing cameras from areas.
#include <cmath>
#include <string>

#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnClockManager.h"
#include "test_camera_fixture.h"

using namespace vncamtest;

TEST_F(CameraTest, NineDefaultCamerasWithTheirNamesAndPlaces)
{
    const char* const apcNames[] = {"VnDebugCamera",    "VnDefaultCamera",  "VnUserTestCamera", "CutSceneCamera_0",
                                    "CutSceneCamera_1", "CutSceneCamera_2", "CutSceneCamera_3", "CutSceneCamera_4"};
    std::vector<std::string> names;
    for (VnNodeBase* p = m_pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
        names.push_back(p->GetNameOrNoName());
        auto* pCamera = dynamic_cast<VnSgCameraNode*>(p);
        // Fatal, so that the near distance is not read through a null pointer.
        ASSERT_NE(pCamera, nullptr);
        EXPECT_FLOAT_EQ(pCamera->GetNearZ(), 0.1f) << p->GetName();
    }
    // The creation list names eight cameras (the manager's ninth camera reference is the active one).
    ASSERT_EQ(names.size(), 8u);
    // The list has to be in creation order, not just complete. The fatal size check above keeps
    // the index inside the eight entries of apcNames.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], apcNames[i]);
    EXPECT_STREQ(m_pManager->GetDefaultCamera()->GetName(), "VnDefaultCamera");
    EXPECT_STREQ(m_pManager->GetUserTestCamera()->GetName(), "VnUserTestCamera");
    EXPECT_STREQ(m_pManager->GetCutSceneCamera(4)->GetName(), "CutSceneCamera_4");
    // One past the last cut-scene camera gives null.
    EXPECT_EQ(m_pManager->GetCutSceneCamera(5), nullptr);
    EXPECT_EQ(m_pManager->GetActiveCamera(), nullptr);

    VnSgCameraNode* pDebug = m_pManager->GetDebugCamera();
    EXPECT_FLOAT_EQ(pDebug->GetAspect(), 0.75f);
    ExpectVec(pDebug->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran, 0.0f, 2.0f, -5.0f);
    ExpectVec(m_pManager->GetDefaultCamera()->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran, 0.0f, 0.0f,
              0.0f);
    // Open made the manager the core's camera service and put it on the update list.
    EXPECT_EQ(&VnSeams::Cameras(), static_cast<VnCameraServices*>(m_pManager));
    EXPECT_EQ(m_app->GetUpdateList().IndexOf(m_pManager), 0);
    EXPECT_STREQ(VnCameraManager::ms_pTypeRecord->GetCategory(), "Cinema");
}

TEST_F(CameraTest, DebugCameraStandsInOnlyWhereAllowed)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    VnTNodeRef<VnSgCameraNode> exempt = MakeCamera();
    exempt->SetBaseFlagBits(VN_BF_NO_DEBUG_CAMERA);
    VnSgCameraNode* pDebug = m_pManager->GetDebugCamera();
    struct Case
    {
        int iMode, iAllow;
        VnSgCameraNode* pGiven;
        VnSgCameraNode* pStored;
    };
    // The debug camera is stored only when the mode is on, the window allows it and the given
    // camera lacks the exempting flag. Just the second row meets all three; each of the others
    // fails at least one.
    const Case aCases[] = {
        {0, 1, camera, camera}, {1, 1, camera, pDebug}, {1, 0, camera, camera},
        {1, 1, exempt, exempt}, {0, 0, exempt, exempt},
    };
    for (const Case& c : aCases) {
        // Starts each case from no active camera, so a pointer stored by an earlier row cannot
        // pass for this row's result.
        m_pManager->SetActiveCamera(nullptr);
        // Mode and permission are set before the camera is given, because the choice is checked on
        // what SetActiveCamera stores.
        m_pManager->SetDebugCameraMode(c.iMode);
        EXPECT_EQ(m_pManager->IsDebugCameraMode(), c.iMode);
        m_windows.m_iAllowDebug = c.iAllow;
        m_pManager->SetActiveCamera(c.pGiven);
        EXPECT_EQ(m_pManager->GetActiveCamera(), c.pStored) << c.iMode << c.iAllow;
        EXPECT_EQ(m_pManager->GetActiveCameraRef()->Get(), c.pStored);
    }
    // The camera already active: no count changes.
    m_pManager->SetDebugCameraMode(0);
    m_pManager->SetActiveCamera(camera);
    // Taken while the camera is active, so it includes the manager's own reference. That is why
    // clearing the active camera below ends at one less.
    const uint32_t uiCount = camera->GetRefCount();
    m_pManager->SetActiveCamera(camera);
    EXPECT_EQ(camera->GetRefCount(), uiCount);
    m_pManager->SetActiveCamera(nullptr);
    EXPECT_EQ(camera->GetRefCount(), uiCount - 1);
    // The mode word keeps its other bits.
    m_pManager->SetModeBits(VN_CAMERA_MODE_NO_BOX_CULLING);
    // On and off again has to leave exactly the culling bit, so switching may touch no bit but its
    // own.
    m_pManager->SetDebugCameraMode(1);
    m_pManager->SetDebugCameraMode(0);
    EXPECT_EQ(m_pManager->GetMode(), static_cast<uint32_t>(VN_CAMERA_MODE_NO_BOX_CULLING));
}

TEST_F(CameraTest, ShakeStepsOncePerFrameAndRestsAtZero)
{
    VnCameraShake shake;
    const VnMatrix44 identity = VnMatrix44::MakeIdentity();
    // Every frame number here differs from the one before, so each step counts as new, frame 0
    // included.
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(shake.Step(false, i), 1);
    EXPECT_EQ(shake.m_Matrix, identity); // zero amplitudes: the identity

    shake.m_vRotationAmplitudes.Set(10.0f, 0.0f, 0.0f);
    float fMax = 0.0f;
    // Begins above the last stamped frame, 49, so that no step is turned down as a repeat.
    for (uint32_t i = 100; i < 400; ++i) {
        shake.Step(false, i);
        // Rotation about x only: row 1 is (0, cos a, -sin a).
        const float fAngle = std::asin(-shake.m_Matrix.vRowY.z) * 57.29578f;
        // Offsets are random but one-sided, from 0 to 0.999 of the amplitude: 10 degrees gives at
        // most 9.99, with a little room for rounding, and the z amplitude of 3 further down gives
        // 2.997.
        EXPECT_GE(fAngle, 0.0f);
        EXPECT_LE(fAngle, 9.9901f);
        fMax = std::max(fMax, fAngle);
        EXPECT_NEAR(shake.m_Matrix.vRowX.x, 1.0f, 1e-6f);
        // Tolerance 0: with no translation amplitude the offset must be exactly zero, not merely
        // small.
        ExpectVec(shake.m_Matrix.vTran, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(shake.m_Matrix.vTran.w, 1.0f);
    }
    EXPECT_GT(fMax, 5.0f); // the draws spread over the range

    // Twice in one frame, or while paused: no new offset.
    shake.m_vTranslationAmplitudes.Set(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(shake.Step(false, 500), 1);
    const VnMatrix44 first = shake.m_Matrix;
    EXPECT_EQ(shake.Step(false, 500), 0);
    // 501 is a new frame, so only the pause flag can cause the refusal. The stamp stays at 500,
    // which leaves 501 free to be stepped once the pause is over.
    EXPECT_EQ(shake.Step(true, 501), 0);
    EXPECT_EQ(shake.m_Matrix, first);
    EXPECT_EQ(shake.m_iFrameStamp, 500);
    EXPECT_GE(first.vTran.z, 0.0f);
    EXPECT_LE(first.vTran.z, 2.997f);

    shake.Reset();
    EXPECT_EQ(shake.m_iFrameStamp, -1);
    EXPECT_EQ(shake.m_Matrix, identity);
    // Reset clears the amplitudes too, so a shake has to be given new ones before it moves
    // anything again.
    EXPECT_EQ(shake.m_vRotationAmplitudes, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(CameraTest, OneShakeMovesEveryCameraView)
{
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera(0.0f, 0.0f, 0.0f);
    VnCameraShake& shake = m_pManager->GetShake();
    // Only z is shaken, so the offset can be read from a single component of the view.
    shake.m_vTranslationAmplitudes.Set(0.0f, 0.0f, 5.0f);
    m_frame.m_uiFrame = 42;
    // The manager steps the shake first; the cameras updated afterwards then build their views
    // with that one matrix.
    m_pManager->Update();
    EXPECT_EQ(shake.m_iFrameStamp, 42);
    m_pManager->Update(); // same frame: nothing new
    EXPECT_EQ(shake.m_iFrameStamp, 42);
    camera->Update();
    // The identity look-at mirrors x; the shake then pushes the view along z.
    EXPECT_FLOAT_EQ(camera->GetView().vTran.z, shake.m_Matrix.vTran.z);
    EXPECT_FLOAT_EQ(camera->GetView().vRowX.x, -1.0f);
    m_pManager->GetDebugCamera()->Update();
    // The debug camera stands at z = -5, which puts the world origin 5 units ahead in its view;
    // the shake comes on top of that.
    EXPECT_FLOAT_EQ(m_pManager->GetDebugCamera()->GetView().vTran.z, shake.m_Matrix.vTran.z + 5.0f);
    shake.Reset();
}

TEST_F(CameraTest, ReleaseCamerasUnlinksAndForgetsAreas)
{
    VnTNodeRef<VnSgTransformNode> areaA(new VnSgTransformNode());
    VnTNodeRef<VnSgTransformNode> areaB(new VnSgTransformNode());
    VnTNodeRef<VnSgCameraNode> inA = MakeCamera();
    VnTNodeRef<VnSgCameraNode> inB = MakeCamera();
    // Parent and current area are set separately because ReleaseCameras treats them differently.
    // The debug camera below gets an area without being its child.
    areaA->AddChild(inA);
    areaB->AddChild(inB);
    inA->SetCurrentArea(areaA);
    inB->SetCurrentArea(areaB);
    m_pManager->GetDebugCamera()->SetCurrentArea(areaA);

    // Only the camera whose parent is areaA is unlinked; inB stays under areaB although it loses
    // its current area.
    m_pManager->ReleaseCameras(areaA);
    EXPECT_EQ(inA->GetParent(), nullptr);
    EXPECT_EQ(inB->GetParent(), areaB.Get());
    // Every camera forgets its area, whatever the node.
    EXPECT_EQ(inB->GetCurrentArea(), nullptr);
    EXPECT_EQ(m_pManager->GetDebugCamera()->GetCurrentArea(), nullptr);

    // Null stands for any parent, so the camera left under areaB is unlinked now.
    m_pManager->ReleaseCameras(nullptr);
    EXPECT_EQ(inB->GetParent(), nullptr);
}

TEST_F(CameraTest, ResetKeepsTheDebugCamerasArea)
{
    VnTNodeRef<VnSgTransformNode> area(new VnSgTransformNode());
    VnTNodeRef<VnSgCameraNode> camera = MakeCamera();
    VnSgCameraNode* pDebug = m_pManager->GetDebugCamera();
    pDebug->SetCurrentArea(area);
    camera->SetCurrentArea(area);
    EXPECT_EQ(pDebug->Reset(), 1);
    EXPECT_EQ(pDebug->GetCurrentArea(), area.Get());
    camera->Reset();
    EXPECT_EQ(camera->GetCurrentArea(), nullptr);
    // Since Reset keeps this area, the test has to take it off the manager's camera by hand.
    pDebug->ReleaseCurrentArea();
}

TEST_F(CameraTest, TheShakeStandsStillWhileTheClockIsPaused)
{
    // The manager is not handed this clock and has to find it through shared state, so the test
    // closes it again at the end.
    VnTNodeRef<VnClockManager> clock(new VnClockManager());
    ASSERT_EQ(clock->Open(), 1);
    VnCameraShake& shake = m_pManager->GetShake();
    shake.m_vTranslationAmplitudes.Set(1.0f, 1.0f, 1.0f);
    m_frame.m_uiFrame = 10;
    m_pManager->Update();
    EXPECT_EQ(shake.m_iFrameStamp, 10);
    clock->RequestPause();
    clock->Tick();
    // Checked on its own, so that a clock that fails to pause is told apart from a shake that
    // ignores the pause.
    ASSERT_TRUE(clock->IsPaused());
    const VnMatrix44 before = shake.m_Matrix;
    // The frame moves on, so the unchanged stamp and matrix can only come from the pause.
    m_frame.m_uiFrame = 11;
    m_pManager->Update();
    EXPECT_EQ(shake.m_iFrameStamp, 10);
    EXPECT_EQ(shake.m_Matrix, before);
    clock->RequestResume();
    clock->Tick();
    // The frame number is still 11. The paused update did not stamp it, so the shake takes it as
    // new.
    m_pManager->Update();
    EXPECT_EQ(shake.m_iFrameStamp, 11);
    clock->Close();
    shake.Reset();
}
