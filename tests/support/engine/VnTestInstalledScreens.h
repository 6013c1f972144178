// The screen interfaces the game rules call up through, as tests install them: a stand-in for them all (a class
// derived from VnGameScreenStandIns) installed for as long as VnTestInstalledScreens lives, as VnTestInstalled does
// for one interface; and a tap that notes calls on their way to the program's front end.
//
//   struct Screens : VnGameScreenStandIns { ... } screens;
//   const VnTestInstalledScreens<Screens> installed(screens);
#pragma once

#include "game/rules/VnGameScreenServices.h"

// A provider of every screen interface that hands each call on to the providers it was installed over (the
// program's front end): a test derives from it and overrides the calls it notes, handing them on in turn.
class VnTestScreensTap : public VnGameScreenServices,
                         public VnGameOverlayScreen,
                         public VnGameNotices,
                         public VnGameScreenManagers,
                         public VnGameCollectionsScreen
{
public:
    // Installs the tap over the providers in place; Uninstall puts them back.
    void Install() { m_under = VnInstallGameScreens(*this); }
    void Uninstall() { VnInstallGameScreens(m_under); }
    // The providers the tap hands on to (null where none was installed).
    const VnGameScreenProviders& Under() const { return m_under; }

    void OpenLoadScreen(int iEpisode) override { m_under.pMenus->OpenLoadScreen(iEpisode); }
    bool IsLoadScreenCovering() override { return m_under.pMenus->IsLoadScreenCovering(); }
    void SetMenu(int iMenu) override { m_under.pMenus->SetMenu(iMenu); }
    bool HasActiveMenu() override { return m_under.pMenus->HasActiveMenu(); }
    bool IsPausingPopupOpen() override { return m_under.pOverlay->IsPausingPopupOpen(); }
    void HideLetterBox() override { m_under.pOverlay->HideLetterBox(); }
    bool IsLetterBoxTransitionOver() override { return m_under.pOverlay->IsLetterBoxTransitionOver(); }
    void ShowEpisodeEnd() override { m_under.pOverlay->ShowEpisodeEnd(); }
    void ShowFade() override { m_under.pOverlay->ShowFade(); }
    void SetOverlayFade(bool bOn) override { m_under.pOverlay->SetOverlayFade(bOn); }
    void ApplyTutorials(int iOn) override { m_under.pOverlay->ApplyTutorials(iOn); }
    void EndPickingMode() override { m_under.pOverlay->EndPickingMode(); }
    void BeginSaveIndicator() override { m_under.pNotices->BeginSaveIndicator(); }
    void EndSaveIndicator() override { m_under.pNotices->EndSaveIndicator(); }
    void AddObjectiveNotice(uint32_t uiTitle) override { m_under.pNotices->AddObjectiveNotice(uiTitle); }
    void ShowCollectedCard(uint32_t uiTitle, uint32_t uiDescription, uint32_t uiImage) override
    {
        m_under.pNotices->ShowCollectedCard(uiTitle, uiDescription, uiImage);
    }
    bool IsPauseMenuOpen() override { return m_under.pManagers->IsPauseMenuOpen(); }
    void ResetLevelManagers() override { m_under.pManagers->ResetLevelManagers(); }
    void ResetScreenManager(ScreenManager eManager) override { m_under.pManagers->ResetScreenManager(eManager); }
    int OpenCollections(int iSource, int iOpen) override
    {
        return m_under.pCollections->OpenCollections(iSource, iOpen);
    }
    bool IsCollectionsOpen() override { return m_under.pCollections->IsCollectionsOpen(); }
    void ResetCollections() override { m_under.pCollections->ResetCollections(); }

private:
    VnGameScreenProviders m_under;
};

template <class Screens>
class VnTestInstalledScreens
{
public:
    explicit VnTestInstalledScreens(Screens& rScreens) : m_rScreens(rScreens) { VnInstallGameScreens(rScreens); }
    ~VnTestInstalledScreens() { VnRemoveGameScreens(m_rScreens); }
    VnTestInstalledScreens(const VnTestInstalledScreens&) = delete;
    VnTestInstalledScreens& operator=(const VnTestInstalledScreens&) = delete;

private:
    Screens& m_rScreens;
};
