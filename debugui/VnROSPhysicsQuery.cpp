/*
 * Holds one shared query pointer, null until the application installs one.
 */
#include "debugui/VnROSPhysicsQuery.h"

namespace
{
VnROSPhysicsQuery* s_pQuery = nullptr;
}

void VnROSSetPhysicsQuery(VnROSPhysicsQuery* pQuery) { s_pQuery = pQuery; }
VnROSPhysicsQuery* VnROSGetPhysicsQuery() { return s_pQuery; }
