// The drawing aids' type registration.
#pragma once

void VnRegisterRenderDebugDrawTypes();
