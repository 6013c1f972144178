// The control screen: the game's fixed PC controls described, and four options
// changed at once in their owners: invert the mouse's vertical and horizontal
// axes, the mouse sensitivity (0 to 5 on a settings bar) and the tutorials.
#pragma once

#include "game/ui/menus/Halvix_OptionScreen.h"

class Halvix_ControlScreen : public Halvix_OptionScreen
{
public:
    enum : int
    {
        BOX_INVERT_Y = 0,
        ITEM_INVERT_Y_ON = 1,
        ITEM_INVERT_Y_OFF = 2,
        BOX_INVERT_X = 3,
        ITEM_INVERT_X_ON = 4,
        ITEM_INVERT_X_OFF = 5,
        ARROW_LEFT = 6,
        SEGMENT_1 = 7, // to 11: segments 1 to 5
        ARROW_RIGHT = 12,
        BOX_TUTORIALS = 13,
        ITEM_TUTORIALS_ON = 14,
        ITEM_TUTORIALS_OFF = 15,
        ITEM_BACK = 16,
        CONTROL_COUNT = 17,
    };
    static constexpr uint32_t SENSITIVITY_MAX = 5;

    Halvix_ControlScreen();
    void Setup() override;
    void Open() override;
    void OnButton(int iIndex) override;

    void SetInvertX(int iValue);
    void SetInvertY(int iValue);
    void SetTutorials(int iValue);
    void SetSensitivity(int iValue);
    void ShowValues();
    void ShowSensitivity();
    void OpenDropdown(int iBox);
    void CloseDropdown();

    int m_bInvertX = 0;
    int m_bInvertY = 0;
    int m_bShowTutorials = 1;
    uint32_t m_uiSensitivity = 0;
    int m_iOpenDropdown = -1;

protected:
    void OnIntroStarted() override;
    FocusMark FocusMarkOf(int iIndex) const override;
    void OnClosed() override;
    bool OpenListControls(int* piFirst, int* piLast) const override;
    bool IsKeyStop(int iIndex) const override;
};
