#include "game/enemies/VnFoeAnimRecord.h"

#include <mutex>
#include <set>
#include <string>

#include "core/log/VnLog.h"
#include "game/actors/VnActorNodes.h"

namespace
{
// Each foe and state the data lacks is reported once (a foe plays its states many times a second).
constexpr size_t kMaxReported = 256;
std::mutex g_reportedLock;
std::set<std::string> g_reported;

void ReportMissingState(const VnSgActorNode& actor, const char* pcName)
{
    const char* pcActor = actor.GetNameOrNoName();
    const std::string key = std::string(pcActor) + '\n' + (pcName ? pcName : "");
    {
        std::lock_guard<std::mutex> guard(g_reportedLock);
        if (g_reported.size() >= kMaxReported || !g_reported.insert(key).second) return;
    }
    VnLog("The foe \"%s\" has no animation state \"%s\"; it goes on after %.1f s in its place", pcActor,
          pcName ? pcName : "", static_cast<double>(VnFoeAnimRecord::kStandInSeconds));
}
} // namespace

VnFoeAnimRecord VnFoePlayState(VnSgActorNode& actor, const char* pcName, uint32_t uiMode)
{
    VnFoeAnimRecord record;
    record.bSet = true;
    VnSgAnimControllerNode* pController = actor.GetAnimController();
    if (pController) record.pRecord = pController->PlayState(VnString(pcName), uiMode, 1.0f, 1.0f, 1.0f);
    if (!record.pRecord) {
        record.fStandInLeft = VnFoeAnimRecord::kStandInSeconds;
        // A foe without a controller is the actor's to report (once its level is in: until then the controller
        // may not be bound yet).
        if (pController) ReportMissingState(actor, pcName);
    }
    return record;
}

void VnFoeClearPendingStates(VnSgActorNode& actor)
{
    if (VnSgAnimControllerNode* pController = actor.GetAnimController()) pController->ClearPendingStates(false);
}
