// The level-logic library's type registration (once per registry).
#pragma once

void VnRegisterLogicTypes();
