// A button of a screen: a control with the three key frames of its press
// animation (start, middle, end).
#pragma once

#include <cstdint>

#include "game/ui/screens/VnAdventureGame_TolvarControl.h"

class UI_Button : public VnAdventureGame_TolvarControl
{
public:
    UI_Button(uint32_t uiElement, uint32_t uiStartKey, uint32_t uiMiddleKey, uint32_t uiEndKey)
        : VnAdventureGame_TolvarControl(uiElement), m_uiStartKey(uiStartKey), m_uiMiddleKey(uiMiddleKey),
          m_uiEndKey(uiEndKey)
    {}

    void PlayPress() override { Play(m_uiStartKey, m_uiEndKey); }
    void PlayPressIn() override { Play(m_uiStartKey, m_uiMiddleKey); }
    void HoldPressed() override { Play(m_uiMiddleKey, m_uiMiddleKey); }
    void PlayPressOut() override { Play(m_uiMiddleKey, m_uiEndKey); }

    uint32_t m_uiStartKey;
    uint32_t m_uiMiddleKey;
    uint32_t m_uiEndKey;
    int m_iWordA = 0;
    int m_iWordB = 0;

private:
    // Plays the element's animation once between two keys (track 0).
    void Play(uint32_t uiFrom, uint32_t uiTo);
};
