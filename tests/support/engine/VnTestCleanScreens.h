// The screens' clean slate for a scope: the mouse mode, the open pop-ups, the last input and cursor, the quit
// request and the global sounds are shared by every screen, so one scope's last frame would otherwise be the next
// one's first. A test not built on the screens fixture (or one slate per row of a table), or a benchmark, holds one
// of these; it leaves the slate clean behind also when an assertion ends the test early.
#pragma once

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnTestCleanScreens
{
public:
    VnTestCleanScreens() { VnAdventureGame_TolvarBase::ResetShared(); }
    ~VnTestCleanScreens() { VnAdventureGame_TolvarBase::ResetShared(); }
    VnTestCleanScreens(const VnTestCleanScreens&) = delete;
    VnTestCleanScreens& operator=(const VnTestCleanScreens&) = delete;
};
