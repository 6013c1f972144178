#include "game/actors/VnActorGameServices.h"

#include "core/log/VnLog.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorObjectives.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnWindowManagerBase.h"

namespace actor_game_services
{
// What actors get while the program has installed no provider (tools, tests of the actors alone): no HUD to colour.
class StandIn : public VnActorGameServices
{
public:
    void SetHudAlertValue(int) override {}
};
} // namespace actor_game_services

VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActorGameServices, actor_game_services::StandIn);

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
