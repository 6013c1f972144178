#include "game/enemies/VnFoeAnimRecord.h"

#include "game/actors/VnActorNodes.h"

VnFoeAnimRecord VnFoePlayState(VnSgActorNode& actor, const char* pcName, uint32_t uiMode)
{
    VnFoeAnimRecord record;
    record.bSet = true;
    if (VnSgAnimControllerNode* pController = actor.GetAnimController())
        record.pRecord = pController->PlayState(VnString(pcName), uiMode, 1.0f, 1.0f, 1.0f);
    if (!record.pRecord) record.fStandInLeft = VnFoeAnimRecord::kStandInSeconds;
    return record;
}

void VnFoeClearPendingStates(VnSgActorNode& actor)
{
    if (VnSgAnimControllerNode* pController = actor.GetAnimController()) pController->ClearPendingStates(false);
}
