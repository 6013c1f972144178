#include "game/actors/VnActorGameServices.h"

#include "core/log/VnLog.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorObjectives.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnWindowManagerBase.h"

VN_LIBRARY_SERVICE_DEFINE(VnActorGameServices);

void VnActorGameServices::ReportScriptError(const char* pcText)
{
    // The texts end with their own new line.
    VnLog("%s", pcText ? pcText : "");
}

std::unique_ptr<VnActorInventory> VnActorGameServices::CreateInventory() { return nullptr; }
std::unique_ptr<VnActorObjectives> VnActorGameServices::CreateObjectives() { return nullptr; }

void VnShowDefaultCameraInPlayerView()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetDefaultCamera() : nullptr;
    if (pWindows && pCamera) pWindows->SetPlayerViewCamera(pCamera);
}
