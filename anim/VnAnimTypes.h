// The animation library's type registration (once per registry).
#pragma once

void VnRegisterAnimTypes();
