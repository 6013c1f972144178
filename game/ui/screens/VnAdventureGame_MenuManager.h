// Owns the front-end menu screens and switches between them: one current menu
// at a time; a closing menu names the next and the manager opens it once the
// old one has closed. Also keeps the animated menu background open behind the
// menus that want it, hides the HUD prompts while a menu is up, holds the menus
// still while a pop-up is open, and quits when a menu leaves with -1.
#pragma once

#include <cstdint>
#include <memory>

#include "core/object/VnOneInstance.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/ui/screens/VnAdventureGame_MenuBase.h"

class VnAdventureGame_MenuManager : public VnOneInstance<VnAdventureGame_MenuManager>
{
public:
    // The menus' indices (MENU_MAIN...) are the screens' services' own.
    using enum VnGameScreenServices::Menu;
    static constexpr uint32_t MENU_COUNT = 12;
    static constexpr int PRIORITY = 200;

    VnAdventureGame_MenuManager();
    virtual ~VnAdventureGame_MenuManager();
    VnAdventureGame_MenuManager(const VnAdventureGame_MenuManager&) = delete;
    VnAdventureGame_MenuManager& operator=(const VnAdventureGame_MenuManager&) = delete;

    // Puts a screen in the table (owned); its menu index is set to the slot.
    // Slots 0 and 10 and those outside the table stay empty.
    void SetMenuScreen(int iIndex, std::unique_ptr<VnAdventureGame_MenuBase> pScreen);
    void SetBackground(std::unique_ptr<VnAdventureGame_MenuBase> pBackground);

    // Makes the menu current and opens it; an empty slot is refused with a message.
    virtual void SetMenu(int iIndex);
    virtual VnAdventureGame_MenuBase* GetCurrentMenu() const { return m_pCurrentMenu; }
    virtual VnAdventureGame_MenuBase* GetMenu(int iIndex) const;
    VnAdventureGame_MenuBase* GetBackground() const { return m_pMenuBackground.get(); }
    // Opens the load screen for the episode (-1: the game's current one); nothing
    // while the load screen is current.
    void OpenLoadScreen(int iEpisode);

    // Per frame; the frame times are the game's (scaled) and the real seconds.
    void Update(float fScaledSeconds, float fRealSeconds);

    void SetFEAnimation(int i) { m_bFEAnimation = i; }
    int GetFEAnimation() const { return m_bFEAnimation; }
    bool IsBackgroundWanted() const { return m_bBackgroundWanted != 0; }

    // What the manager asks of the rest of the game, each reaching it directly:
    // a generic or tutorial pop-up holds the menus (the overlay screen); the HUD
    // prompts may show (the HUD manager; false while a menu is up); the
    // application's quit request; the collections screen from the front end
    // (true while it is up); the game manager starts the act of the tile (and
    // opens the load screen).
    virtual bool IsPopupOpen() const;
    virtual void ShowHud(bool bShown);
    virtual void RequestQuit();
    virtual bool OpenCollections();
    virtual void StartEpisode(int iTile, int iActChoice);

private:
    void HandOver(VnAdventureGame_MenuBase* pMenu);
    void UpdateBackground();

    std::unique_ptr<VnAdventureGame_MenuBase> m_Menus[MENU_COUNT];
    std::unique_ptr<VnAdventureGame_MenuBase> m_pMenuBackground;
    VnAdventureGame_MenuBase* m_pCurrentMenu = nullptr;
    uint32_t m_uiMenuCount = MENU_COUNT;
    int m_bBackgroundWanted = 0;
    int m_bFEAnimation = 0;
    float m_fScaledSeconds = 0.0f;
    float m_fRealSeconds = 0.0f;
};
