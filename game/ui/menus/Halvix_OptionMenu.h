// The options menu: the way to the control, display and audio screens, the
// profile screen (marked as reached from here) and back to the main menu.
#pragma once

#include "game/ui/menus/Halvix_OptionScreen.h"

class Halvix_OptionMenu : public Halvix_OptionScreen
{
public:
    enum : int
    {
        ITEM_CONTROLS = 0,
        ITEM_DISPLAY = 1,
        ITEM_AUDIO = 2,
        ITEM_PROFILES = 3,
        ITEM_BACK = 4,
        ITEM_COUNT = 5,
    };

    Halvix_OptionMenu();
    void Setup() override;
    void Update() override;
    void OnSelect(int iItem) override;
    void OnDeselect(int iItem) override;
    void OnButton(int iItem) override;

protected:
    void OnClosed() override;
};
