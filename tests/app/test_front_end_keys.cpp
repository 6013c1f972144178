// The front end with the keyboard alone, as the README tells a new player to use it: a key pressed while a menu
// still plays in counts once the menu is in, and the profile screen of a later start plays the kept profile with the
// keys the README names.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "tests/support/engine/VnTestFrontEndPlayer.h"

using namespace vn_test_front_end;

namespace
{
// The main menu is current and running, its title still playing in.
bool MainMenuPlayingIn(PlayerFrame& f)
{
    return MenuRunning(f.fe, VnAdventureGame_MenuManager::MENU_MAIN) && !Finished("MAIN_MENU\\SCREENTITLE");
}
} // namespace

// The README's "press Enter twice" on the main menu, the first Enter given while the menu still plays in (a
// player who names the profile and goes on pressing Enter): once the menu is in, the first has put the marker on
// the one tile that plays ("Episode 1: The Kroval Gate", item 1; the first tile is coming soon), and the second
// takes it. The first Enter was dropped: the marker stood nowhere and the second only showed it.
TEST_F(FrontEndPlayer, AnEnterGivenWhileTheMainMenuPlaysInCountsOnceItIsIn)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    using M = VnAdventureGame_MenuManager;
    bool bTappedDuringIntro = false;
    int iFocusOnceIn = -2, iChosenTile = -2, iFramesIn = 0;
    std::vector<PlayerScript::Action> actions = NewProfileRia();
    const std::vector<PlayerScript::Action> walk = {
        {MainMenuPlayingIn,
         [&](PlayerFrame& f) {
             bTappedDuringIntro = !Finished("MAIN_MENU\\SCREENTITLE");
             f.player.Tap(SDL_SCANCODE_RETURN);
         }},
        // Where the marker stands as the second Enter is pressed, a few frames after the menu is in.
        {[&](PlayerFrame& f) { return MainMenuUp(f) && ++iFramesIn > 3; },
         [&](PlayerFrame& f) {
             iFocusOnceIn = CurrentMenu(f.fe)->m_iRequestedFocus;
             f.player.Tap(SDL_SCANCODE_RETURN);
         }},
        // The menu closes for the episode menu (which starts act 1 of a new profile at once) with the tile chosen.
        {[](PlayerFrame& f) { return !MenuRunning(f.fe, M::MENU_MAIN); },
         [&](PlayerFrame& f) {
             const VnAdventureGame_MenuBase* p = CurrentMenu(f.fe);
             if (p && p->m_iMenuIndex == M::MENU_MAIN) iChosenTile = p->m_iChosenTile;
             if (p && p->m_iMenuIndex == M::MENU_EPISODES) iChosenTile = p->m_iTile;
         }},
    };
    actions.insert(actions.end(), walk.begin(), walk.end());
    PlayerScript script(actions);
    PlayerRun run;
    RunPlayer(data.Path(), std::ref(script), run);
    ASSERT_EQ(script.Done(), actions.size()) << "the walk stopped at action " << script.Done();
    ASSERT_TRUE(bTappedDuringIntro) << "the title was in before the first Enter";
    EXPECT_EQ(iFocusOnceIn, 1) << "the first Enter was dropped";
    // The second Enter chose the episode's tile, tile number 2.
    EXPECT_EQ(iChosenTile, 2);
    EXPECT_FALSE(run.bQuitRequested);
}

// The profile screen of a later start, as the README gives its keys: the list opens with no name marked and no PLAY;
// the first Enter marks the first name and brings PLAY up, the second plays that profile (the main menu comes, with
// it the current profile).
TEST_F(FrontEndPlayer, OnALaterStartTheFirstEnterMarksTheFirstProfileAndTheSecondPlaysIt)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    KeepRiasProfile();
    using P = Halvix_ProfileScreen;
    std::string marks;
    auto note = [&](PlayerFrame& f) {
        const P* p = ProfileScreen(f);
        marks += std::to_string(p->m_iSelected) + (p->IsSelectable(P::ITEM_SELECT) ? " PLAY" : " -") + " | ";
    };
    std::string playing;
    PlayerScript script({
        {ProfilePageUp(P::PAGE_SELECT), note},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {Always, note},
        {Always, Tap(SDL_SCANCODE_RETURN)},
        {MainMenuUp, [&](PlayerFrame& f) { playing = CurrentProfileName(f.app); }},
    });
    PlayerRun run;
    RunPlayer(data.Path(), std::ref(script), run);
    EXPECT_EQ(script.Done(), 5u) << "the walk stopped at action " << script.Done();
    EXPECT_EQ(marks, "-1 - | 0 PLAY | ");
    EXPECT_EQ(playing, "Ria");
}
