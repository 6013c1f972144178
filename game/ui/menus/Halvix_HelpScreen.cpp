/*
 * Pages through the tutorials in the overlay manager's table, one page of up to three panels at a
 * time. After the title's intro, the first running frame brings in the tutorial frame through
 * ShowTutorials, which starts at page 0 and calls ShowPage; a press on Back or Next then changes
 * m_iPage and calls ShowPage again. Until that first page both buttons are unselectable. Closing
 * plays the frame's animation backwards.
 */
#include "game/ui/menus/Halvix_HelpScreen.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct HelpKeys : VnSceneLabels, VnTutorialPopupLabels
{
    // Index 0 is Back and 1 is Next, as in ITEM_BACK and ITEM_NEXT, so one item number picks both
    // a button and its label.
    uint32_t buttons[2] = {TolvarHash("POPUP\\BTN01_TUTORIALS"), TolvarHash("POPUP\\BTN02_TUTORIALS")};
    uint32_t labels[2] = {TolvarHash("POPUP\\STRING_BTN01_TUTORIALS"), TolvarHash("POPUP\\STRING_BTN02_TUTORIALS")};
    uint32_t back = TolvarHash("BACK");
    uint32_t next = TolvarHash("TUT_NEXT");
    HelpKeys() : VnSceneLabels("HELP") {}
};
constexpr auto HelpKeysOnce = &VnScreenKeysOnce<HelpKeys>;
} // namespace

Halvix_HelpScreen::Halvix_HelpScreen() : Halvix_OptionScreen(VnAdventureGame_MenuManager::MENU_HELP, true)
{
    Halvix_HelpScreen::Setup();
}

void Halvix_HelpScreen::Setup()
{
    const HelpKeys& k = HelpKeysOnce();
    m_iPage = 0;
    m_bTutorialsShown = 0;
    SetUpScreen("Data/Common/TolvarTool/Help/Help", k.scene, k.title, k.flashes, {}, {52, 64},
                VnAdventureGame_MenuManager::MENU_MAIN);
    m_bEntriesInARow = true;
    AllocControls(CONTROL_COUNT);
    for (int i = 0; i < CONTROL_COUNT; ++i) {
        MakeButton(i, k.buttons[i], 0.0f, 0.0f, i == ITEM_BACK ? 269.0f : 992.0f, 475.0f, 0, false);
        GetControl(i)->SetHitArea(new VnAdventureGame_TolvarBoundCircle(52.5f));
    }
}

void Halvix_HelpScreen::Open()
{
    Halvix_OptionScreen::Open();
    // Neither button may be picked while the intro plays; ShowPage makes them selectable again.
    SetSelectable(ITEM_BACK, false);
    SetSelectable(ITEM_NEXT, false);
}

void Halvix_HelpScreen::UpdateRunning()
{
    PlayTicks(false);
    if (!IsIntroDone()) return;
    if (!m_bTutorialsShown) {
        ShowTutorials(1);
        return;
    }
    const int i = m_iRequestedFocus;
    // The focus can be -1, so it is checked before it indexes the two buttons. The loop is started
    // again each time the animation has finished, which also carries on from the one OnSelect
    // plays.
    if ((i == ITEM_BACK || i == ITEM_NEXT) && VnScreenFinished(HelpKeysOnce().buttons[i]))
        VnScreenPlay(HelpKeysOnce().buttons[i], HelpKeysOnce().loopStart, HelpKeysOnce().loopEnd);
    VnAdventureGame_MenuBase::UpdateRunning();
}

void Halvix_HelpScreen::ShowTutorials(int iOn)
{
    const bool bOn = iOn != 0;
    // A call that changes nothing ends here, so Close on a screen whose tutorials never came in
    // plays no frame animation.
    if ((m_bTutorialsShown != 0) == bOn) return;
    const HelpKeys& k = HelpKeysOnce();
    m_iRequestedFocus = m_iCurrentFocus = -1;
    m_iPage = 0;
    m_bTutorialsShown = bOn ? 1 : 0;
    // With what it holds: a notice closed at once hid the pop-up with its frame and labels, which nothing below shows
    // one by one; what a page does not want is hidden after.
    ToolShowByHash(k.tuts, true);
    ToolShowByHash(k.tutInfo, false);
    ToolHideByHash(k.endInfo, true);
    if (bOn) {
        VnScreenPlay(k.tuts, k.inStart, k.inEnd);
        ShowPage();
    } else {
        VnScreenPlay(k.tuts, k.inEnd, k.inStart);
    }
    ToolSetTextByHash(k.labels[0], k.back);
    ToolSetTextByHash(k.labels[1], k.next);
}

void Halvix_HelpScreen::ShowPage()
{
    const HelpKeys& k = HelpKeysOnce();
    SetSelectable(ITEM_BACK, true);
    ToolShowByHash(k.buttons[ITEM_BACK], false);
    // LAST_PAGE is 6: on page 5 the test 5 <= 5 still offers Next, on page 6 it does not.
    const bool bNext = m_iPage <= LAST_PAGE - 1;
    SetSelectable(ITEM_NEXT, bNext);
    // The label goes with its button.
    for (uint32_t ui : {k.buttons[ITEM_NEXT], k.labels[ITEM_NEXT]}) {
        if (bNext)
            ToolShowByHash(ui, false);
        else
            ToolHideByHash(ui, true);
    }
    // The panels are hidden first, because a page shows just its own: after a page of three, a
    // page of one would otherwise keep the second and third on screen.
    for (uint32_t ui : k.panels) ToolHideByHash(ui, true);
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    // The page is checked against the table's own size, since LAST_PAGE is this screen's number.
    // On a return here the buttons are already set and the panels stay hidden.
    if (!pOverlays || m_iPage < 0 || m_iPage >= VnAdventureGame_OverlayManager::TUTORIAL_COUNT) return;
    const VnAdventureGame_TutorialEntry& entry = pOverlays->GetTutorial(m_iPage);
    const int n = entry.m_iPanels;
    if (n < 1 || n > 3) return;
    for (int p = n - 1; p >= 0; --p) {
        ToolShowByHash(k.panels[p], false);
        ToolShowByHash(k.panelTexts[p], false);
        ToolShowByHash(k.panelImages[p], false);
        ToolSetTextByHash(k.panelTexts[p], entry.m_auiHints[p]);
        ToolSetTextureByHash(k.panelImages[p], entry.m_auiImages[p]);
    }
    ToolShowByHash(k.tutHeader, false);
    ToolSetTextByHash(k.tutHeader, entry.m_uiTitle);
}

void Halvix_HelpScreen::OnSelect(int iIndex)
{
    if (iIndex < 0) return;
    PlaySound(SOUND_HOVER, true);
    if (iIndex == ITEM_BACK || iIndex == ITEM_NEXT) {
        // If the button is still playing its animation from OnDeselect, this one is left out;
        // UpdateRunning starts the loop once the other has finished.
        if (VnScreenFinished(HelpKeysOnce().buttons[iIndex]))
            VnScreenPlay(HelpKeysOnce().buttons[iIndex], HelpKeysOnce().off, HelpKeysOnce().on);
    }
    PlaySound(SOUND_HOVER, true);
}

void Halvix_HelpScreen::OnDeselect(int iIndex)
{
    if (iIndex < 0) return;
    PlaySound(SOUND_HOVER, true);
    if (iIndex == ITEM_BACK || iIndex == ITEM_NEXT)
        VnScreenPlay(HelpKeysOnce().buttons[iIndex], HelpKeysOnce().on, HelpKeysOnce().off);
}

void Halvix_HelpScreen::OnButton(int iIndex)
{
    if (iIndex != ITEM_BACK && iIndex != ITEM_NEXT) return;
    Halvix_OptionScreen::OnButton(iIndex);
    // The press is played and heard twice, as the screen always did.
    Halvix_OptionScreen::OnButton(iIndex);
    if (iIndex == ITEM_NEXT) {
        if (m_iPage < LAST_PAGE) ++m_iPage;
        ShowPage();
    } else if (m_iPage == 0) {
        Close();
        m_iNextMenu = VnAdventureGame_MenuManager::MENU_MAIN;
        m_iRequestedFocus = -1;
    } else {
        --m_iPage;
        ShowPage();
    }
}

int Halvix_HelpScreen::Close()
{
    Halvix_OptionScreen::Close();
    ShowTutorials(0);
    ToolHideByHash(HelpKeysOnce().hilite, true);
    return -1;
}
