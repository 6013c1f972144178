// The actors' calls into the engine's managers that may be missing: the default camera shown in the player's view
// needs both the camera manager (for the camera) and the window manager (for the view); either missing, nothing is
// asked of the other. The player's input node widens the default camera to 65 degrees each way as it starts.
#include <gtest/gtest.h>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorInputNodes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestWindowManager.h"

// The player's view is asked for the default camera once per call, and only when both managers are there: with the
// windows alone nothing is asked, and with the cameras alone the call does nothing (no window manager is reached).
TEST(ActorPlayerView, TheDefaultCameraIsShownOnlyWhenBothManagersAreThere)
{
    VnTestStandInWindows windows;
    VnCameraManager cameras;
    ASSERT_EQ(1, cameras.CreateDefaultCameras());
    ASSERT_NE(nullptr, cameras.GetDefaultCamera());
    VnManagerBase* pSavedCameras = VnCameraManager::ms_pInstance;

    VnCameraManager::ms_pInstance = nullptr;
    VnShowDefaultCameraInPlayerView();
    EXPECT_EQ(0u, windows.Get()->GetPendingCameraCount(2)) << "windows alone";

    VnCameraManager::ms_pInstance = &cameras;
    VnShowDefaultCameraInPlayerView();
    EXPECT_EQ(1u, windows.Get()->GetPendingCameraCount(2)) << "both";

    VnWindowManagerBase::ms_pInstance = nullptr;
    VnShowDefaultCameraInPlayerView(); // cameras alone: must not reach for the missing window manager
    VnWindowManagerBase::ms_pInstance = windows.Get();
    EXPECT_EQ(1u, windows.Get()->GetPendingCameraCount(2)) << "cameras alone";

    VnCameraManager::ms_pInstance = pSavedCameras;
    cameras.Cleanup(); // its cameras leave its lists while it is whole, as at the program's end
}

// Started, the input node gives the default camera a field of view of 65 degrees across and up; with no camera
// manager it starts all the same.
TEST(ActorPlayerView, TheInputNodeWidensTheDefaultCameraAsItStarts)
{
    VnCameraManager cameras;
    ASSERT_EQ(1, cameras.CreateDefaultCameras());
    VnSgCameraNode* pCamera = cameras.GetDefaultCamera();
    ASSERT_NE(nullptr, pCamera);
    pCamera->SetHorizFov(50.0f);
    pCamera->SetVertFov(40.0f);
    VnManagerBase* pSavedCameras = VnCameraManager::ms_pInstance;
    VnTNodeRef<VnSgThirdPersonInputControlNode> input(new VnSgThirdPersonInputControlNode());
    VnCameraManager::ms_pInstance = nullptr;
    EXPECT_EQ(1, input->OnInit());
    EXPECT_EQ(50.0f, pCamera->GetHorizFov());
    VnCameraManager::ms_pInstance = &cameras;
    EXPECT_EQ(1, input->OnInit());
    VnCameraManager::ms_pInstance = pSavedCameras;
    EXPECT_EQ(65.0f, pCamera->GetHorizFov());
    EXPECT_EQ(65.0f, pCamera->GetVertFov());
    cameras.Cleanup();
}
