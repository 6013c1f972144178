/*
 * Provides the single definition behind the service that menus call scripts through.
 */
#include "game/ui/VnFrontEndScriptServices.h"

VN_LIBRARY_SERVICE_DEFINE(VnFrontEndScriptServices);
