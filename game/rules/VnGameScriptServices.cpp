#include "game/rules/VnGameScriptServices.h"

VN_LIBRARY_SERVICE_DEFINE(VnGameScriptServices);
