// The actors' calls into the engine's managers that may be missing: the default camera shown in the player's view
// needs both the camera manager (for the camera) and the window manager (for the view); either missing, nothing is
// asked of the other.
#include <gtest/gtest.h>

#include "core/object/VnManagerBase.h"
#include "game/actors/VnActorGameServices.h"
#include "render/core/VnCameraManager.h"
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
}
