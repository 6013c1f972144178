// The help screen: after its title, the tutorial frame pages through the
// game's tutorials (the overlay manager's table) with Back and Next; Back on
// the first page, or the back key on any, returns to the main menu.
#pragma once

#include "game/ui/menus/Halvix_OptionScreen.h"

class Halvix_HelpScreen : public Halvix_OptionScreen
{
public:
    enum : int
    {
        ITEM_BACK = 0,
        ITEM_NEXT = 1,
        CONTROL_COUNT = 2,
        LAST_PAGE = 6,
    };

    Halvix_HelpScreen();
    void Setup() override;
    void Open() override;
    int Close() override;
    void UpdateRunning() override;
    void OnSelect(int iIndex) override;
    void OnDeselect(int iIndex) override;
    void OnButton(int iIndex) override;

    void ShowTutorials(int iOn);
    void ShowPage();

    int m_iPage = 0;
    int m_bTutorialsShown = 0;
};
