#include "game/actors/VnActorGameServices.h"

#include "core/log/VnLog.h"

VN_LIBRARY_SERVICE_DEFINE(VnActorGameServices);

void VnActorGameServices::ReportScriptError(const char* pcText)
{
    // The texts end with their own new line.
    VnLog("%s", pcText ? pcText : "");
}
