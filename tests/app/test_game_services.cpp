// The program's provider links the game manager to the front end: menus, the
// load screen, the pop-ups that hold the game and the tutorials switch.
#include <gtest/gtest.h>

#include <memory>

#include "app/VnGameServices.h"
#include "game/ui/VnAdventureGame_MenuBase.h"
#include "game/ui/VnAdventureGame_MenuManager.h"
#include "game/ui/VnAdventureGame_OverlayManager.h"

namespace
{
class StillMenu : public VnAdventureGame_MenuBase
{
public:
    void UpdateInput() override {}
};
} // namespace

TEST(GameServices, TheFrontEndIsReachedThroughItsManagersAndAbsentManagersAnswerNo)
{
    VnGameServices services;
    // Nothing of the front end exists yet: nothing happens, nothing holds the game.
    services.SetMenu(3);
    services.OpenLoadScreen(2);
    EXPECT_FALSE(services.HasActiveMenu());
    EXPECT_FALSE(services.IsPausingPopupOpen());
    EXPECT_TRUE(services.IsLetterBoxTransitionOver());

    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MenuManager menus;
    services.ApplyTutorials(0);
    EXPECT_EQ(overlays.m_bTutorialsOn, 0);
    services.ApplyTutorials(1);
    EXPECT_EQ(overlays.m_bTutorialsOn, 1);
    overlays.GetOverlays().m_bGenericOpen = 1;
    EXPECT_TRUE(services.IsPausingPopupOpen());
    overlays.GetOverlays().m_bGenericOpen = 0;
    EXPECT_FALSE(services.IsPausingPopupOpen());

    auto pLoad = std::make_unique<StillMenu>();
    VnAdventureGame_MenuBase* pLoadScreen = pLoad.get();
    menus.SetMenuScreen(VnAdventureGame_MenuManager::MENU_LOAD, std::move(pLoad));
    services.OpenLoadScreen(2);
    EXPECT_TRUE(services.HasActiveMenu());
    EXPECT_EQ(menus.GetCurrentMenu(), pLoadScreen);
    EXPECT_EQ(pLoadScreen->m_iEpisode, 2);
}
