// The screens' input for one frame from the pad alone, in pad mode: what screen tests step a menu or ring with.
#pragma once

#include <cstdint>

#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

// The pad's buttons held and pressed this frame; the mouse's mode is off.
inline void VnTestPadInput(uint32_t uiHeld, uint32_t uiPressed = 0)
{
    VnScreenInput input;
    input.m_bPadPresent = true;
    input.m_uiPadHeld = uiHeld;
    input.m_uiPadPressed = uiPressed;
    VnAdventureGame_TolvarBase::SetInput(input);
    VnAdventureGame_TolvarBase::s_bMouseMode = 0;
}
