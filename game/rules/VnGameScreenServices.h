// What the game's rule keeper asks of the game screens, which are built above
// it: the front-end menus and the load screen, the overlay screen's pop-ups,
// letterbox, fade and save indicator, and the screens' managers. The front end
// installs the provider for as long as it exists; without one an operation does
// nothing and a question answers "no" (a letterbox transition counts as over).
#pragma once

#include <cstdint>

#include "core/seams/VnLibraryServices.h"

class VnGameScreenServices
{
public:
    virtual ~VnGameScreenServices() = default;

    // The front end's menus, by the index the menu manager keeps them under.
    enum Menu : int
    {
        MENU_QUIT = -1,
        MENU_NONE = 0,
        MENU_SPLASH = 1,
        MENU_PROFILES = 2,
        MENU_MAIN = 3,
        MENU_EPISODES = 4,
        MENU_LOAD = 5,
        MENU_OPTIONS = 6,
        MENU_CONTROLS = 7,
        MENU_DISPLAY = 8,
        MENU_AUDIO = 9,
        MENU_COLLECTIONS = 10, // the collectables manager's screen, not in the menu manager's table
        MENU_HELP = 11,
    };

    // The load screen for the episode (-1: the game's current one).
    virtual void OpenLoadScreen(int /*iEpisode*/) {}
    // The load screen has faded in over the whole window (or none is up): the next act may start to load behind it.
    // Without screens there is nothing to wait for.
    virtual bool IsLoadScreenCovering() { return true; }
    virtual void SetMenu(int /*iMenu*/) {} // a Menu
    virtual bool HasActiveMenu() { return false; }
    // A pop-up that holds the game (generic or tutorial) is open.
    virtual bool IsPausingPopupOpen() { return false; }
    virtual void HideLetterBox() {}
    virtual bool IsLetterBoxTransitionOver() { return true; }
    virtual void ShowEpisodeEnd() {}
    virtual void ShowFade() {}
    virtual void SetOverlayFade(bool /*bOn*/) {}
    // The pause menu is open (the pause manager reports the game paused).
    virtual bool IsPauseMenuOpen() { return false; }
    // The overlay, decision and pause managers (every manager of the screens), reset when an act is learnt or
    // left for the menus.
    virtual void ResetLevelManagers() {}
    // One of the screens' managers, reset on its own (the game's managers are reset in a fixed order that
    // mixes the screens' with the rules').
    enum ScreenManager : int
    {
        SCREEN_DECISION,
        SCREEN_HUD,
        SCREEN_OVERLAY,
        SCREEN_PAUSE,
    };
    virtual void ResetScreenManager(ScreenManager /*eManager*/) {}
    // The profile's tutorial switch reaches the overlay manager.
    virtual void ApplyTutorials(int /*iOn*/) {}
    // The overlay's saving indicator: a checkpoint starts it and tells it when the write is over.
    virtual void BeginSaveIndicator() {}
    virtual void EndSaveIndicator() {}
    // A level reset ends the picking with the mouse: the pop-up the overlay raised for it is lowered and
    // the screens' mouse mode cleared.
    virtual void EndPickingMode() {}
    // The objective notice with the objective's title (unless the letterbox or the fade is up).
    virtual void AddObjectiveNotice(uint32_t /*uiTitle*/) {}
    // The fact overlay shows a collected card (text and texture hashes).
    virtual void ShowCollectedCard(uint32_t /*uiTitle*/, uint32_t /*uiDescription*/, uint32_t /*uiImage*/) {}
    // The collections screen for a source (0 the game, 1 the pause menu, 2 the front end): 1 when it starts to
    // open or close; 0 when it is so already, busy, or missing.
    virtual int OpenCollections(int /*iSource*/, int /*iOpen*/) { return 0; }
    virtual bool IsCollectionsOpen() { return false; }
    // The collections screen closes at once and forgets its place (the manager's reset).
    virtual void ResetCollections() {}

    VN_LIBRARY_SERVICE_DECLARE(VnGameScreenServices)
};
