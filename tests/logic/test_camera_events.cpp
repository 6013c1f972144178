// Camera events: the follow-path easing curve and the walk along a spline,
// the static cut's placement, and the shake's swell and fade.
#include <cmath>
#include <vector>

#include "anim/VnSplineNodes.h"
#include "logic/VnCameraEvents.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "test_logic_fixture.h"

namespace logictest
{
namespace
{
class CameraEventTest : public LogicTest
{
protected:
    // A linear spline from (0, 0, 0) through (2, 0, 0) to (4, 0, 0), identity way points.
    VnSgSplineNode* Path()
    {
        VnSgSplineNode* pSpline = Instance<VnSgSplineNode>(Def<VnDefSplineNode>("Path"), "Path:0");
        auto* pWayDef = Def<VnDefSplineElementNode>("WayPoint");
        for (float x : {0.0f, 2.0f, 4.0f}) {
            VnTNodeRef<VnSgNode> out;
            pWayDef->CreateInstance(out, 0, nullptr, pSpline, 0);
            VnSgTransformNode* pWay = out->AsTransformNode();
            pWay->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, 0.0f);
            pWay->UpdateWorldMatrix();
            pWay->SyncWorldMatrixBuffers();
        }
        pSpline->m_uiSplineType = VN_SPLINE_LINEAR;
        pSpline->Rebuild();
        return pSpline;
    }
};

TEST_F(CameraEventTest, BlendCurvesAtAQuarter)
{
    const float kExpected[] = {0.25f, 0.14645f, 0.38268f, 0.07612f, 0.75f, 0.85355f, 0.61732f, 0.92388f};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_NEAR(VnFollowPathBlendValue(i, 0.25f), kExpected[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(VnFollowPathBlendValue(9, 0.25f), 0.25f); // unknown values are linear
}

TEST_F(CameraEventTest, FollowPathWaitsItsDelayThenWalksToTheEnd)
{
    struct Case
    {
        float fDelay;
        int iUpdates;
        float fX;
    };
    // Delta 0.5 s over a 4 s window: with a 1 s delay progress moves 1/6 a
    // step from the second step on; with 4 s it never moves.
    const Case cases[] = {{1.0f, 1, 0.0f}, {1.0f, 2, 4.0f / 6.0f}, {1.0f, 8, 4.0f}, {4.0f, 10, 0.0f}};
    VnSgSplineNode* pPath = Path();
    for (const Case& c : cases) {
        auto* pEvent = NewEvent<VnDefTimeLineEvent_FollowPath, VnSgTimeLineEvent_FollowPath>(nullptr, 0.0f, 4.0f);
        Recorder* pObject = Node("Cam");
        pEvent->m_path = pPath;
        pEvent->m_object = pObject;
        pEvent->m_fTriggerDelay = c.fDelay;
        m_frames.m_fDelta = 0.5f;
        pEvent->OnStart();
        EXPECT_FLOAT_EQ(pObject->GetLocalMatrix()->vTran.x, 0.0f);
        for (int i = 0; i < c.iUpdates; ++i) pEvent->Update();
        EXPECT_NEAR(pObject->GetLocalMatrix()->vTran.x, c.fX, 1e-5f) << c.fDelay << " " << c.iUpdates;
        // Aimed at the way points' forward targets (+Z), world up.
        EXPECT_FLOAT_EQ(pObject->GetLocalMatrix()->vRowZ.z, 1.0f);
        EXPECT_FLOAT_EQ(pObject->GetLocalMatrix()->vRowX.x, 1.0f);
        EXPECT_EQ(pEvent->Reset(), 1);
        EXPECT_EQ(pEvent->m_fProgress, 0.0f);
        EXPECT_EQ(pEvent->m_uiRunning, 0u);
    }

    // Not a spline, or no object: nothing is placed.
    auto* pEvent = NewEvent<VnDefTimeLineEvent_FollowPath, VnSgTimeLineEvent_FollowPath>(nullptr, 0.0f, 4.0f);
    Recorder* pObject = Node("Other", nullptr, 7.0f, 0.0f, 0.0f);
    pEvent->m_path = pObject;
    pEvent->m_object = pObject;
    pEvent->OnStart();
    pEvent->m_path = pPath;
    pEvent->m_object.Release();
    pEvent->Update();
    EXPECT_FLOAT_EQ(pObject->GetLocalMatrix()->vTran.x, 7.0f);
}

TEST_F(CameraEventTest, StaticCutAimsAtTheLookAtNodeAndAStraightUpAimIsDegenerate)
{
    auto* pCut = NewEvent<VnDefTimeLineEvent_CameraCutStatic, VnSgTimeLineEvent_CameraCutStatic>(nullptr, 0.0f, 1.0f);
    VnSgCameraNode* pCamera = Instance<VnSgCameraNode>(Def<VnDefCameraNode>("Cam"), "Cam:0");
    Recorder* pPlace = Node("Place", nullptr, 1.0f, 2.0f, 3.0f);
    Recorder* pTarget = Node("Target", nullptr, 1.0f, 2.0f, 7.0f);
    pCut->m_camera = pCamera;
    pCut->m_cameraTransform = pPlace;
    pCut->m_lookAt = pTarget;
    pCut->m_fFovX = 45.0f;
    pCut->PlaceCamera();
    const VnMatrix44& m = *pCamera->GetLocalMatrix();
    EXPECT_FLOAT_EQ(m.vRowZ.z, 1.0f);
    EXPECT_FLOAT_EQ(m.vRowX.x, 1.0f); // (0, 1, 0) x (0, 0, 1)
    EXPECT_FLOAT_EQ(m.vRowY.y, 1.0f);
    EXPECT_FLOAT_EQ(m.vTran.y, 2.0f);
    EXPECT_FLOAT_EQ(pCamera->GetHorizFov(), 45.0f);

    MoveTo(pTarget, 1.0f, 9.0f, 3.0f);
    pTarget->UpdateWorldMatrix();
    pTarget->SyncWorldMatrixBuffers();
    pCut->PlaceCamera();
    EXPECT_FLOAT_EQ(m.vRowZ.y, 1.0f);
    EXPECT_FLOAT_EQ(m.vRowX.LengthSq3(), 0.0f);
    EXPECT_FLOAT_EQ(m.vRowY.LengthSq3(), 0.0f);
}

TEST_F(CameraEventTest, AStaticCutsFieldOfViewIsHeldToOneTo170Degrees)
{
    auto* pCut = NewEvent<VnDefTimeLineEvent_CameraCutStatic, VnSgTimeLineEvent_CameraCutStatic>(nullptr, 0.0f, 1.0f);
    VnSgCameraNode* pCamera = Instance<VnSgCameraNode>(Def<VnDefCameraNode>("Cam"), "Cam:0");
    pCut->m_camera = pCamera;
    pCut->m_cameraTransform = Node("Place", nullptr, 1.0f, 2.0f, 3.0f);
    const struct
    {
        float fIn, fOut;
    } aCases[] = {{0.0f, 1.0f},     {0.999f, 1.0f},   {1.0f, 1.0f},   {170.0f, 170.0f},
                  {170.5f, 170.0f}, {400.0f, 170.0f}, {-30.0f, 1.0f}, {std::nanf(""), 1.0f}};
    for (const auto& c : aCases) {
        pCut->m_fFovX = c.fIn;
        pCut->m_fFovY = c.fIn;
        pCut->PlaceCamera();
        EXPECT_FLOAT_EQ(pCamera->GetHorizFov(), c.fOut) << c.fIn;
        EXPECT_FLOAT_EQ(pCamera->GetVertFov(), c.fOut) << c.fIn;
    }
    // The editor's limits say the same.
    const VnAttribute* pFov = VnSgTimeLineEvent_CameraCutStatic::ms_pTypeRecord->GetAttributes()->FindChild("fFovY");
    ASSERT_NE(pFov, nullptr);
    EXPECT_FLOAT_EQ(pFov->GetType().GetMinFloat(), 1.0f);
    EXPECT_FLOAT_EQ(pFov->GetType().GetMaxFloat(), 170.0f);
}

TEST_F(CameraEventTest, ShakeSwellsHoldsFadesAndIsZeroedAtTheEnd)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnSgTimelineNode* pTimeline = NewTimeline();
    auto* pShake = NewEvent<VnDefTimeLineEvent_CameraShake, VnSgTimeLineEvent_CameraShake>(pTimeline, 0.0f, 2.0f);
    pShake->m_vTranslationAmplitude = VnVector4(2.0f, 0.0f, 0.0f, 0.0f);
    pShake->m_vRotationAmplitude = VnVector4(0.0f, 0.0f, 4.0f, 0.0f);
    pShake->m_fLeadInTime = 0.5f;
    pShake->m_fLeadOutTime = 0.5f;
    pTimeline->ComputeDuration();
    m_frames.m_fDelta = 0.25f;
    std::vector<float> seen;
    for (int i = 0; i < 9; ++i) {
        Frame();
        seen.push_back(pCameras->GetShake().m_vTranslationAmplitudes.x);
    }
    // The events see the time the timeline had when they were updated: one step behind.
    const std::vector<float> expected = {0.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 1.0f, 0.0f};
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(pCameras->GetShake().m_vRotationAmplitudes.z, 0.0f);
}
// A cut that gives the game its camera back at its end asks for the player's camera to be reset (1).
TEST_F(CameraEventTest, ACutThatRestoresTheGameResetsThePlayersCamera)
{
    auto* pCut = NewEvent<VnDefTimeLineEvent_CameraCut, VnSgTimeLineEvent_CameraCut>(nullptr, 0.0f, 1.0f);
    pCut->m_uiRestoreGame = 1;
    pCut->OnEnd();
    EXPECT_EQ(m_services.m_calls, std::vector<std::string>{"reset camera 1"});
    pCut->m_uiRestoreGame = 0;
    pCut->OnEnd();
    EXPECT_EQ(m_services.m_calls.size(), 1u);
}

// Each axis of both amplitudes takes its own value; a window run again starts its swell from its start.
// The shake (0, 1] lasts a second of a two-second timeline that loops, frames of 0.25 s; the event sees the time
// one step behind: off, half in (w 0.5), full, full, ended (zeroed), off till the timeline is back at 0.25, half.
TEST_F(CameraEventTest, ShakeAxesKeepTheirOwnAmplitudesAndARunAgainSwellsFromTheStart)
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnSgTimelineNode* pTimeline = NewTimeline();
    auto* pShake = NewEvent<VnDefTimeLineEvent_CameraShake, VnSgTimeLineEvent_CameraShake>(pTimeline, 0.0f, 1.0f);
    pShake->m_vTranslationAmplitude = VnVector4(2.0f, 3.0f, 4.0f, 0.0f);
    pShake->m_vRotationAmplitude = VnVector4(5.0f, 6.0f, 7.0f, 0.0f);
    pShake->m_fLeadInTime = 0.5f;
    pShake->m_fLeadOutTime = 0.0f;
    NewEvent<VnDefTimeLineEvent_Attribute, VnSgTimeLineEventNodeBase>(pTimeline, 0.0f, 2.0f);
    pTimeline->ComputeDuration();
    pTimeline->SetDisableAtEnd(false);
    m_frames.m_fDelta = 0.25f;
    std::vector<float> seen;
    for (int i = 0; i < 11; ++i) {
        Frame();
        seen.push_back(pCameras->GetShake().m_vTranslationAmplitudes.x);
        if (i == 2) {
            const VnVector4 t = pCameras->GetShake().m_vTranslationAmplitudes;
            const VnVector4 r = pCameras->GetShake().m_vRotationAmplitudes;
            EXPECT_EQ(t.y, 3.0f);
            EXPECT_EQ(t.z, 4.0f);
            EXPECT_EQ(r.x, 5.0f);
            EXPECT_EQ(r.y, 6.0f);
            EXPECT_EQ(r.z, 7.0f);
        }
    }
    const std::vector<float> expected = {0.0f, 1.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(seen, expected);
}
} // namespace
} // namespace logictest
