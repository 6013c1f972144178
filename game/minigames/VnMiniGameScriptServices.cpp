/*
 * Defines the service slot that the header's VN_LIBRARY_SERVICE_DECLARE announces.
 */
#include "game/minigames/VnMiniGameScriptServices.h"

VN_LIBRARY_SERVICE_DEFINE(VnMiniGameScriptServices);
