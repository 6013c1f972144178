// The game's front end in one object: the HUD, the overlay manager (pop-ups), the menu
// manager with its screens (splash, profiles, main menu, episode menu, load
// screen) and the menu background. The application opens a menu through it and
// steps it once a frame; recorded or scripted input may stand in for the devices.
// While it exists it is the game rules' view of the screens (VnGameScreenServices.h: the menus, the overlay, the
// notices, the screens' managers and the collections screen).
#pragma once

#include <memory>

#include "game/rules/VnGameScreenServices.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"

// Input a benchmark or a test plays into the screens in place of the devices'.
class VnScreenInputScript
{
public:
    virtual void FillInput(int iFrame, VnScreenInput& input) = 0;

protected:
    ~VnScreenInputScript() = default;
};

class VnFrontEnd : public VnGameScreenServices,
                   public VnGameOverlayScreen,
                   public VnGameNotices,
                   public VnGameScreenManagers,
                   public VnGameCollectionsScreen
{
public:
    VnFrontEnd();
    ~VnFrontEnd() override;
    VnFrontEnd(const VnFrontEnd&) = delete;
    VnFrontEnd& operator=(const VnFrontEnd&) = delete;

    // Opens a menu by its index (1 the splash screen).
    void OpenMenu(int iIndex);
    // One frame: the scripted input (when set) replaces the devices' for the
    // screens, then pop-ups and menus are stepped.
    void Update(float fScaledSeconds, float fRealSeconds);

    // Per frame before the screens read their input: the script fills the
    // frame's input (the frame counter starts at 0 with the first update).
    void SetScriptedInput(VnScreenInputScript* pScript) { m_pScript = pScript; }

    VnAdventureGame_MenuManager& GetMenus() { return m_menus; }
    // The application's overlay and decision managers (made from their type records); without them, the front
    // end's own.
    VnAdventureGame_OverlayManager& GetOverlays();
    VnAdventureGame_HudManager& GetHud() { return m_hud; }
    // The application's pause manager (made from its type record); without an application, one of the front end's own.
    VnAdventureGame_PauseManager& GetPause();
    VnAdventureGame_DecisionManager& GetDecisions();
    VnAdventureGame_Collectables& GetCollections() { return m_collections; }
    // The index of the current menu; 0 without one.
    int GetCurrentMenuIndex() const;
    int GetFrame() const { return m_iFrame; }

    // --- what the game rules ask of the screens: the menus (VnGameScreenServices) ---
    // The act left behind takes its objective notice with it.
    void OpenLoadScreen(int iEpisode) override;
    bool IsLoadScreenCovering() override;
    void SetMenu(int iMenu) override { m_menus.SetMenu(iMenu); }
    bool HasActiveMenu() override { return m_menus.GetCurrentMenu() != nullptr; }

    // --- the overlay (VnGameOverlayScreen) ---
    bool IsPausingPopupOpen() override;
    void HideLetterBox() override { GetOverlays().GetOverlays().HideLetterBox(); }
    bool IsLetterBoxTransitionOver() override { return !GetOverlays().GetOverlays().m_bLetterBoxShown; }
    void ShowEpisodeEnd() override { GetOverlays().GetOverlays().ShowEpisodeEnd(); }
    void ShowFade() override { GetOverlays().GetOverlays().ShowFade(); }
    void SetOverlayFade(bool bOn) override { GetOverlays().SetFade(bOn); }
    void ApplyTutorials(int iOn) override { GetOverlays().SetTutorialsOn(iOn != 0); }
    void EndPickingMode() override
    {
        GetOverlays().GetOverlays().LowerPopupCount();
        VnAdventureGame_TolvarBase::s_bMouseMode = 0;
    }

    // --- the notices (VnGameNotices) ---
    // A save while the indicator still shows leaves it playing.
    void BeginSaveIndicator() override;
    void EndSaveIndicator() override { GetOverlays().EndSave(); }
    // Held while a menu is up (the load screen of the act that sets it): shown once the menus have gone.
    void AddObjectiveNotice(uint32_t uiTitle) override;
    void ShowCollectedCard(uint32_t uiTitle, uint32_t uiDescription, uint32_t uiImage) override
    {
        GetOverlays().GetFacts().ShowCollectedCard(uiTitle, uiDescription, uiImage);
    }

    // --- the screens' managers (VnGameScreenManagers) ---
    bool IsPauseMenuOpen() override { return GetPause().IsMenuShown(); }
    void ResetLevelManagers() override;
    void ResetScreenManager(ScreenManager eManager) override;

    // --- the collections screen (VnGameCollectionsScreen) ---
    int OpenCollections(int iSource, int iOpen) override;
    bool IsCollectionsOpen() override { return m_collections.IsShown(); }
    void ResetCollections() override;

private:
    // A notice of the game rules (a file that could not be read) as a pop-up, once one can show.
    void ShowPlayerNotice();

    VnAdventureGame_HudManager m_hud;
    std::unique_ptr<VnAdventureGame_OverlayManager> m_pOwnOverlays;
    std::unique_ptr<VnAdventureGame_PauseManager> m_pOwnPause;
    std::unique_ptr<VnAdventureGame_DecisionManager> m_pOwnDecisions;
    VnAdventureGame_Collectables m_collections;
    VnAdventureGame_MenuManager m_menus;
    VnScreenInputScript* m_pScript = nullptr;
    int m_iFrame = 0;
    // The title of an objective notice waiting for the menus to close (0: none).
    uint32_t m_uiHeldObjective = 0;
};
