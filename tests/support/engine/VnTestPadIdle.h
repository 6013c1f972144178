// Seconds of a menu left in the pad's hands: a touch of the stick puts the screens in the pad's hands (and resets
// the idle time), then each one-second frame has the pad present and untouched.
#pragma once

#include "game/ui/screens/VnAdventureGame_MenuBase.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

// The stick's frame, then iSeconds idle frames of one second each.
inline void VnTestTouchThenIdle(VnAdventureGame_MenuBase& menu, int iSeconds)
{
    VnScreenInput pad;
    pad.m_bPadPresent = true;
    VnScreenInput stick = pad;
    stick.m_afStick[0] = 0.2f;
    for (int i = 0; i <= iSeconds; ++i) {
        VnAdventureGame_TolvarBase::SetInput(i == 0 ? stick : pad);
        VnAdventureGame_TolvarBase::UpdateMouseMode();
        menu.SetFrameTimes(1.0f, 1.0f);
        menu.Update();
    }
}
