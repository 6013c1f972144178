// The load screen's opening from the front end: the front end's scene (the game node) goes, the script machine's
// garbage is collected and the default camera is queued for the player's view; without a game node none of it.
#include <gtest/gtest.h>

#include <memory>

#include "core/VnCoreTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSavedThing.h"
#include "tests/support/engine/VnTestScreens.h"

namespace
{
class CountedCollections : public VnGameScriptServices
{
public:
    void CollectScriptGarbage() override { ++m_iCollections; }
    int m_iCollections = 0;
};
} // namespace

TEST(LoadScreenOpening, TheFrontEndsSceneGoesTheGarbageIsCollectedAndTheDefaultCameraQueued)
{
    VnAdventureGame_TolvarBase::ResetShared();
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                     VnRegisterGameRulesTypes, VnTestRegisterSavedThing}),
              0);
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pWindows, nullptr);
    ASSERT_NE(pGame, nullptr);
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnNodeRef camera(new VnSgCameraNode());
    camera->SetName("VnDefaultCamera");
    ASSERT_EQ(pCameras->AddSgNode(camera.Get()), 1);
    CountedCollections collections;
    VnGameScriptServices* pPrevious = VnGameScriptServices::Set(&collections);
    VnNodeRef scene(pGame->CreateNodeOfClass(VN_CLASSID("TSTS"), 1));
    ASSERT_TRUE(scene);
    {
        // Without a game node (an act's end let it go): nothing of the three.
        pWindows->ClearPendingCameras();
        Halvix_LoadScreen screen;
        screen.Open();
        EXPECT_EQ(collections.m_iCollections, 0);
        EXPECT_EQ(pWindows->GetPendingCameraCount(2), 0u);
    }
    {
        app->SetGameNode(scene);
        Halvix_LoadScreen screen;
        screen.Open();
        EXPECT_FALSE(app->GetGameNode());
        EXPECT_EQ(collections.m_iCollections, 1);
        EXPECT_EQ(pWindows->GetPendingCameraCount(2), 1u);
        EXPECT_EQ(screen.GetState(), MENU_OPENING);
    }
    pWindows->ClearPendingCameras();
    VnGameScriptServices::Set(pPrevious);
    static_cast<VnSgNode*>(camera.Get())->Unlink(1, 1);
    camera.Release();
    scene->Unlink(1, 1);
    scene.Release();
    VnTestRegistryEnd(app.get());
    VnAdventureGame_TolvarBase::ResetShared();
}
