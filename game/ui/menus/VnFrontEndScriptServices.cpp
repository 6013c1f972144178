/*
 * Supplies the definitions that go with the service declaration inside VnFrontEndScriptServices.
 */
#include "game/ui/menus/VnFrontEndScriptServices.h"

VN_LIBRARY_SERVICE_DEFINE(VnFrontEndScriptServices);
