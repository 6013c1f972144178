#include "game/actors/VnActorGameServices.h"

#include "core/log/VnLog.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorObjectives.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnWindowManagerBase.h"

VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorPlayer, VnActorPlayerStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorActRules, VnActorActRulesStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorDialogueRules, VnActorDialogueRulesStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorOptions, VnActorOptionsStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorInteractables, VnActorInteractablesStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorNarration, VnActorNarrationStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorHud, VnActorHudStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorInventoryScreen, VnActorInventoryScreenStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorScreens, VnActorScreensStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorMiniGames, VnActorMiniGamesStandIn);
VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorScriptHost, VnActorScriptHostStandIn);

// Defined here and not in the header because a unique_ptr needs the complete type to destroy its
// object, and the header only declares these classes forward.
std::unique_ptr<VnActorObjectives> VnActorActRulesStandIn::CreateObjectives() { return nullptr; }
std::unique_ptr<VnActorInventory> VnActorInventoryScreenStandIn::CreateInventory() { return nullptr; }

// The text goes through "%s" so that a percent sign in it is printed, not read as a format.
void VnActorScriptHostStandIn::ReportScriptError(const char* pcText) { VnLog("%s", pcText ? pcText : ""); }

VnActorServiceProviders VnInstallActorServices(const VnActorServiceProviders& p)
{
    VnActorServiceProviders previous;
    previous.pPlayer = VnActorPlayer::Set(p.pPlayer);
    previous.pActRules = VnActorActRules::Set(p.pActRules);
    previous.pDialogue = VnActorDialogueRules::Set(p.pDialogue);
    previous.pOptions = VnActorOptions::Set(p.pOptions);
    previous.pInteractables = VnActorInteractables::Set(p.pInteractables);
    previous.pNarration = VnActorNarration::Set(p.pNarration);
    previous.pHud = VnActorHud::Set(p.pHud);
    previous.pInventory = VnActorInventoryScreen::Set(p.pInventory);
    previous.pScreens = VnActorScreens::Set(p.pScreens);
    previous.pMiniGames = VnActorMiniGames::Set(p.pMiniGames);
    previous.pScriptHost = VnActorScriptHost::Set(p.pScriptHost);
    return previous;
}

VnActorServiceProviders VnInstallActorServices(VnActorGameStandIns& game)
{
    VnActorServiceProviders p;
    // Each line converts the object to a different base, so the pointers can differ in address.
    // The object must outlive its installation.
    p.pPlayer = &game;
    p.pActRules = &game;
    p.pDialogue = &game;
    p.pOptions = &game;
    p.pInteractables = &game;
    p.pNarration = &game;
    p.pHud = &game;
    p.pInventory = &game;
    p.pScreens = &game;
    p.pMiniGames = &game;
    p.pScriptHost = &game;
    return VnInstallActorServices(p);
}

void VnAddActorServices()
{
    VN_LIBRARY_SERVICE_ADD(VnActorPlayer);
    VN_LIBRARY_SERVICE_ADD(VnActorActRules);
    VN_LIBRARY_SERVICE_ADD(VnActorDialogueRules);
    VN_LIBRARY_SERVICE_ADD(VnActorOptions);
    VN_LIBRARY_SERVICE_ADD(VnActorInteractables);
    VN_LIBRARY_SERVICE_ADD(VnActorNarration);
    VN_LIBRARY_SERVICE_ADD(VnActorHud);
    VN_LIBRARY_SERVICE_ADD(VnActorInventoryScreen);
    VN_LIBRARY_SERVICE_ADD(VnActorScreens);
    VN_LIBRARY_SERVICE_ADD(VnActorMiniGames);
    VN_LIBRARY_SERVICE_ADD(VnActorScriptHost);
}

void VnShowDefaultCameraInPlayerView()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    // A missing camera manager becomes a null camera, so the one test below covers both.
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetDefaultCamera() : nullptr;
    if (pWindows && pCamera) pWindows->SetPlayerViewCamera(pCamera);
}
