/*
 * Gives the service declared in the class its definition.
 */
#include "script/VnScriptWorldServices.h"

VN_LIBRARY_SERVICE_DEFINE(VnScriptWorldServices);
