// Registers the debug overlay's types.
#pragma once

void VnRegisterDebugUITypes();
