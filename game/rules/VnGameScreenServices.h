// What the game's rule keeper asks of the game screens, which are built above
// it, one small interface for each role: the front-end menus and the load
// screen (VnGameScreenServices), the overlay screen's pop-ups, letterbox and
// fade (VnGameOverlayScreen), the notices the rules raise (VnGameNotices), the
// screens' managers (VnGameScreenManagers) and the collections screen
// (VnGameCollectionsScreen). Every operation is pure: a provider that leaves
// one out does not build. The front end provides them all for as long as it
// exists; without it each interface's stand-in answers: nothing is shown, a
// question answers "no", the load screen and a letterbox transition count as
// done.
#pragma once

#include <concepts>
#include <cstdint>

#include "core/seams/VnLibraryServices.h"

// The front end's menus and the load screen.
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
    virtual void OpenLoadScreen(int iEpisode) = 0;
    // The load screen has faded in over the whole window (or none is up): the next act may start to load behind it.
    virtual bool IsLoadScreenCovering() = 0;
    virtual void SetMenu(int iMenu) = 0; // a Menu
    virtual bool HasActiveMenu() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnGameScreenServices)
};

// The overlay screen: the pop-ups that hold the game, the letterbox, the fade and the episode's end.
class VnGameOverlayScreen
{
public:
    virtual ~VnGameOverlayScreen() = default;
    // A pop-up that holds the game (generic or tutorial) is open.
    virtual bool IsPausingPopupOpen() = 0;
    virtual void HideLetterBox() = 0;
    virtual bool IsLetterBoxTransitionOver() = 0;
    virtual void ShowEpisodeEnd() = 0;
    virtual void ShowFade() = 0;
    virtual void SetOverlayFade(bool bOn) = 0;
    // The profile's tutorial switch reaches the overlay manager.
    virtual void ApplyTutorials(int iOn) = 0;
    // A level reset ends the picking with the mouse: the pop-up the overlay raised for it is lowered and
    // the screens' mouse mode cleared.
    virtual void EndPickingMode() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnGameOverlayScreen)
};

// The notices the rules raise over the game: the saving indicator, the objective notice and a collected card.
class VnGameNotices
{
public:
    virtual ~VnGameNotices() = default;
    // The overlay's saving indicator: a checkpoint starts it and tells it when the write is over.
    virtual void BeginSaveIndicator() = 0;
    virtual void EndSaveIndicator() = 0;
    // The objective notice with the objective's title (unless the letterbox or the fade is up).
    virtual void AddObjectiveNotice(uint32_t uiTitle) = 0;
    // The fact overlay shows a collected card (text and texture hashes).
    virtual void ShowCollectedCard(uint32_t uiTitle, uint32_t uiDescription, uint32_t uiImage) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnGameNotices)
};

// The screens' managers: the pause menu's state, and their resets when an act is learnt or left.
class VnGameScreenManagers
{
public:
    virtual ~VnGameScreenManagers() = default;
    // The pause menu is open (the pause manager reports the game paused).
    virtual bool IsPauseMenuOpen() = 0;
    // The overlay, decision and pause managers (every manager of the screens), reset when an act is learnt or
    // left for the menus.
    virtual void ResetLevelManagers() = 0;
    // One of the screens' managers, reset on its own (the game's managers are reset in a fixed order that
    // mixes the screens' with the rules').
    enum ScreenManager : int
    {
        SCREEN_DECISION,
        SCREEN_HUD,
        SCREEN_OVERLAY,
        SCREEN_PAUSE,
    };
    virtual void ResetScreenManager(ScreenManager eManager) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnGameScreenManagers)
};

// The collections screen.
class VnGameCollectionsScreen
{
public:
    virtual ~VnGameCollectionsScreen() = default;
    // The collections screen for a source (0 the game, 1 the pause menu, 2 the front end): 1 when it starts to
    // open or close; 0 when it is so already, busy, or missing.
    virtual int OpenCollections(int iSource, int iOpen) = 0;
    virtual bool IsCollectionsOpen() = 0;
    // The collections screen closes at once and forgets its place (the manager's reset).
    virtual void ResetCollections() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnGameCollectionsScreen)
};

// What each interface answers while no screens exist. A test's stand-in for the screens derives from these and
// overrides what it records.
class VnGameScreenServicesStandIn : public VnGameScreenServices
{
public:
    void OpenLoadScreen(int) override {}
    // Without screens there is nothing to wait for.
    bool IsLoadScreenCovering() override { return true; }
    void SetMenu(int) override {}
    bool HasActiveMenu() override { return false; }
};

class VnGameOverlayScreenStandIn : public VnGameOverlayScreen
{
public:
    bool IsPausingPopupOpen() override { return false; }
    void HideLetterBox() override {}
    bool IsLetterBoxTransitionOver() override { return true; }
    void ShowEpisodeEnd() override {}
    void ShowFade() override {}
    void SetOverlayFade(bool) override {}
    void ApplyTutorials(int) override {}
    void EndPickingMode() override {}
};

class VnGameNoticesStandIn : public VnGameNotices
{
public:
    void BeginSaveIndicator() override {}
    void EndSaveIndicator() override {}
    void AddObjectiveNotice(uint32_t) override {}
    void ShowCollectedCard(uint32_t, uint32_t, uint32_t) override {}
};

class VnGameScreenManagersStandIn : public VnGameScreenManagers
{
public:
    bool IsPauseMenuOpen() override { return false; }
    void ResetLevelManagers() override {}
    void ResetScreenManager(ScreenManager) override {}
};

class VnGameCollectionsScreenStandIn : public VnGameCollectionsScreen
{
public:
    int OpenCollections(int, int) override { return 0; }
    bool IsCollectionsOpen() override { return false; }
    void ResetCollections() override {}
};

// Every interface at once: a test's stand-in for all the screens, installed in one call.
class VnGameScreenStandIns : public VnGameScreenServicesStandIn,
                             public VnGameOverlayScreenStandIn,
                             public VnGameNoticesStandIn,
                             public VnGameScreenManagersStandIn,
                             public VnGameCollectionsScreenStandIn
{};

// The providers installed, interface by interface (null: the stand-in answers).
struct VnGameScreenProviders
{
    VnGameScreenServices* pMenus = nullptr;
    VnGameOverlayScreen* pOverlay = nullptr;
    VnGameNotices* pNotices = nullptr;
    VnGameScreenManagers* pManagers = nullptr;
    VnGameCollectionsScreen* pCollections = nullptr;
};

// Installs each provider named (a null one installs the stand-in) and answers those installed before.
VnGameScreenProviders VnInstallGameScreens(const VnGameScreenProviders& providers);
// Installs one object that provides every interface (the front end, a test's stand-in); answers those installed
// before.
template <class Screens>
requires std::derived_from<Screens, VnGameScreenServices> VnGameScreenProviders VnInstallGameScreens(Screens& screens)
{
    return VnInstallGameScreens(VnGameScreenProviders{&screens, &screens, &screens, &screens, &screens});
}
// Takes out each interface that this object still provides (another installed since stays).
template <class Screens>
requires std::derived_from<Screens, VnGameScreenServices>
void VnRemoveGameScreens(Screens& screens)
{
    VnGameScreenServices::Remove(&screens);
    VnGameOverlayScreen::Remove(&screens);
    VnGameNotices::Remove(&screens);
    VnGameScreenManagers::Remove(&screens);
    VnGameCollectionsScreen::Remove(&screens);
}

// Names every interface for the start-up seam check (the rules' registration calls it).
void VnAddGameScreenServices();
