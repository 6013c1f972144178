// The screens' input for one frame from the pad alone, in pad mode, or from the mouse alone: what screen tests step a
// menu or ring with.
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

// The mouse alone at a point of the 1280 x 720 layout, its select button pressed and held when bClick (the mouse
// reports the cursor in thousandths of the window).
inline VnScreenInput VnTestMouseInput(float fX, float fY, bool bClick)
{
    VnScreenInput input;
    input.m_bMousePresent = true;
    input.m_fCursorX = fX / 1.28f;
    input.m_fCursorY = fY / 0.72f;
    input.m_uiMousePressed = input.m_uiMouseHeld = bClick ? uint32_t{VN_SCREEN_BUTTON_SELECT} : 0u;
    return input;
}

// That input for this frame; the mouse's mode follows it.
inline void VnTestMouseAt(float fX, float fY, bool bClick)
{
    VnAdventureGame_TolvarBase::SetInput(VnTestMouseInput(fX, fY, bClick));
    VnAdventureGame_TolvarBase::UpdateMouseMode();
}
