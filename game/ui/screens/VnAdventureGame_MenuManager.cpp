/*
 * Drives the front end as a state machine over a table of owned screens. Update advances the
 * current menu, and once that menu reads MENU_CLOSED its m_iNextMenu decides what follows: another
 * menu, the collections screen, an episode start, a quit or nothing. HandOver passes choices
 * across before the target is read for the switch, and SetMenu does the switching.
 * m_bBackgroundWanted, set along the way, is turned into opening or closing the background at the
 * end of the frame.
 */
#include "game/ui/screens/VnAdventureGame_MenuManager.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "platform/application/VnApplication.h"

VnAdventureGame_MenuManager::VnAdventureGame_MenuManager() = default;

// m_pCurrentMenu only borrows a screen from the table, so it is cleared before the unique_ptr
// members destroy the screens.
VnAdventureGame_MenuManager::~VnAdventureGame_MenuManager() { m_pCurrentMenu = nullptr; }

void VnAdventureGame_MenuManager::SetMenuScreen(int iIndex, std::unique_ptr<VnAdventureGame_MenuBase> pScreen)
{
    // MENU_COLLECTIONS has no slot because that screen is opened through OpenCollections; Update
    // tests for it before looking a menu up. A refused screen is destroyed with the parameter.
    if (iIndex <= MENU_NONE || iIndex == MENU_COLLECTIONS || iIndex >= static_cast<int>(m_uiMenuCount)) {
        VnLog("Menu slot %d takes no screen", iIndex);
        return;
    }
    // The move below destroys the slot's old screen. If it was current, the pointer would dangle,
    // so there is no current menu until the next SetMenu.
    if (m_pCurrentMenu && m_pCurrentMenu == m_Menus[iIndex].get()) m_pCurrentMenu = nullptr;
    // HandOver and OpenLoadScreen compare this index, and Update reopens a menu by it. A null
    // pScreen is accepted and empties the slot.
    if (pScreen) pScreen->m_iMenuIndex = iIndex;
    m_Menus[iIndex] = std::move(pScreen);
}

void VnAdventureGame_MenuManager::SetBackground(std::unique_ptr<VnAdventureGame_MenuBase> pBackground)
{
    m_pMenuBackground = std::move(pBackground);
}

VnAdventureGame_MenuBase* VnAdventureGame_MenuManager::GetMenu(int iIndex) const
{
    // Null stands for both an index outside the table and an empty slot, so callers need one test.
    if (iIndex < 0 || iIndex >= static_cast<int>(m_uiMenuCount)) return nullptr;
    return m_Menus[iIndex].get();
}

// Does not close the menu that was current: callers set the old one to MENU_IDLE first.
void VnAdventureGame_MenuManager::SetMenu(int iIndex)
{
    VnAdventureGame_MenuBase* pMenu = GetMenu(iIndex);
    if (!pMenu) {
        // An empty slot would leave the front end with nothing to show or leave.
        VnLog("There is no menu %d; the current menu stays", iIndex);
        return;
    }
    m_bBackgroundWanted = pMenu->m_bFrontEnd ? 1 : 0;
    m_pCurrentMenu = pMenu;
    pMenu->Open();
}

void VnAdventureGame_MenuManager::OpenLoadScreen(int iEpisode)
{
    if (iEpisode == -1) {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        // Without a game manager the episode stays -1 and the load screen receives that value.
        iEpisode = pGame ? pGame->GetEpisode() : -1;
    }
    // A load screen that is already current is neither reopened nor given the new episode.
    if (m_pCurrentMenu && m_pCurrentMenu->m_iMenuIndex == MENU_LOAD) return;
    VnAdventureGame_MenuBase* pLoad = GetMenu(MENU_LOAD);
    if (!pLoad) {
        VnLog("There is no load screen; episode %d loads without one", iEpisode);
        return;
    }
    if (m_pCurrentMenu) {
        // The menu being left skips its closing states, and its pending target is wiped so that it
        // does not keep a stale one.
        m_pCurrentMenu->SetState(MENU_IDLE);
        m_pCurrentMenu->m_iNextMenu = MENU_NONE;
    }
    // Set before SetMenu, whose Open call then finds the episode in place.
    pLoad->m_iEpisode = iEpisode;
    SetMenu(MENU_LOAD);
}

void VnAdventureGame_MenuManager::HandOver(VnAdventureGame_MenuBase* pMenu)
{
    if (pMenu->m_iMenuIndex == MENU_MAIN && pMenu->m_iNextMenu == MENU_EPISODES) {
        if (VnAdventureGame_MenuBase* pEpisodes = GetMenu(MENU_EPISODES)) pEpisodes->m_iTile = pMenu->m_iChosenTile;
    } else if (pMenu->m_iMenuIndex == MENU_EPISODES && pMenu->m_iNextMenu == MENU_LOAD) {
        // The game starts the act and opens the load screen itself.
        StartEpisode(pMenu->m_iTile, pMenu->m_iActChoice);
        // With the target at MENU_NONE, Update opens nothing further for this menu. If it is still
        // current on the next Update, it is set idle and dropped.
        pMenu->m_iNextMenu = MENU_NONE;
    }
}

void VnAdventureGame_MenuManager::Update(float fScaledSeconds, float fRealSeconds)
{
    m_fScaledSeconds = fScaledSeconds;
    m_fRealSeconds = fRealSeconds;
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    if (m_pCurrentMenu) {
        // Testing the flag first keeps the arrow animation from restarting each frame. This comes
        // before the pop-up test, so it also happens under a pop-up.
        if (pOverlays && pOverlays->GetOverlays().IsCursorHand()) {
            static const uint32_t s_uiCursor = TolvarHash("POPUP\\CURSOR");
            static const uint32_t s_uiArrow = TolvarHash("ARROW");
            pOverlays->GetOverlays().SetCursorHand(false);
            SceneManager::GetInstance().PlayAnimOnceByHash(s_uiCursor, s_uiArrow, s_uiArrow, 0, true);
        }
    }
    if (m_pMenuBackground) {
        m_pMenuBackground->SetFrameTimes(fScaledSeconds, fRealSeconds);
        m_pMenuBackground->Update();
    }
    // A question or tutorial over the menus holds them and the background still.
    if (IsPopupOpen()) return;

    // SetMenu below changes m_pCurrentMenu, so the menu this frame began with is kept in pMenu.
    if (VnAdventureGame_MenuBase* pMenu = m_pCurrentMenu) {
        if (VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance())
            pNarrative->ClearShownLine();
        if (pMenu->GetState() != MENU_CLOSED) {
            pMenu->SetFrameTimes(fScaledSeconds, fRealSeconds);
            pMenu->Update();
            ShowHud(false);
            // Settling the background while the menu is still closing keeps it from closing and
            // reopening between two front-end menus. MENU_COLLECTIONS is named here because
            // GetMenu gives null for it.
            if (pMenu->GetState() == MENU_CLOSING) {
                const int iNext = pMenu->m_iNextMenu;
                const VnAdventureGame_MenuBase* pNext = iNext > 0 ? GetMenu(iNext) : nullptr;
                m_bBackgroundWanted = (iNext == MENU_COLLECTIONS || (pNext && pNext->m_bFrontEnd)) ? 1 : 0;
            }
        } else if (pMenu->m_iNextMenu != MENU_NONE && pMenu->m_iNextMenu != MENU_QUIT) {
            pMenu->UpdateClosed();
            HandOver(pMenu);
            // Read only after HandOver, which may have reset it.
            const int iNext = pMenu->m_iNextMenu;
            if (iNext == MENU_COLLECTIONS) {
                // The menu stays closed behind the screen, which opens the main menu as it leaves; a screen that
                // cannot open must not leave the front end with nothing to show.
                if (!OpenCollections()) {
                    VnLog("The collections screen could not open; menu %d opens again", pMenu->m_iMenuIndex);
                    pMenu->SetState(MENU_IDLE);
                    SetMenu(pMenu->m_iMenuIndex);
                }
            } else if (GetMenu(iNext)) {
                pMenu->SetState(MENU_IDLE);
                SetMenu(iNext);
            } else if (iNext != MENU_NONE) {
                // A screen that is not built yet: the menu that asked for it opens
                // again rather than leave the front end with nothing on screen.
                VnLog("There is no menu %d; menu %d opens again", iNext, pMenu->m_iMenuIndex);
                // The idle state has to come before SetMenu: both act on the same menu, and the
                // reset would otherwise undo what Open has started.
                pMenu->SetState(MENU_IDLE);
                SetMenu(pMenu->m_iMenuIndex);
            }
        } else {
            pMenu->UpdateClosed();
            pMenu->SetState(MENU_IDLE);
            if (pMenu->m_iNextMenu == MENU_QUIT) {
                RequestQuit();
                m_bBackgroundWanted = 0;
            }
            // The HUD prompts are released by the next Update, which then finds no current menu.
            m_pCurrentMenu = nullptr;
        }
    } else {
        ShowHud(true);
    }
    // Not reached while a pop-up is open, so the background is neither opened nor closed then.
    UpdateBackground();
}

void VnAdventureGame_MenuManager::UpdateBackground()
{
    VnAdventureGame_MenuBase* pBg = m_pMenuBackground.get();
    if (!pBg) return;
    const int iState = pBg->GetState();
    // The load screen fades in over the menus' background: it stays until the load screen is in.
    const bool bLoadScreenOpening =
        m_pCurrentMenu && m_pCurrentMenu->m_iMenuIndex == MENU_LOAD && m_pCurrentMenu->GetState() == MENU_OPENING;
    if (bLoadScreenOpening && iState == MENU_RUNNING) return;
    if (m_bBackgroundWanted) {
        // A background that is still closing is left to finish and is opened in a later frame.
        if (iState == MENU_IDLE || iState == MENU_CLOSED) pBg->Open();
    } else if (iState == MENU_OPENING || iState == MENU_RUNNING || iState == MENU_CLOSE_REQUESTED ||
               iState == MENU_INACTIVE) {
        // MENU_CLOSING is not among these states, so Close is not repeated on a background already
        // on its way out.
        pBg->Close();
    } else if (iState == MENU_CLOSED && pBg->m_iNextMenu == MENU_QUIT) {
        RequestQuit();
    }
}

bool VnAdventureGame_MenuManager::IsPopupOpen() const
{
    VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance();
    return p && (p->GetOverlays().IsGenericOpen() || p->GetOverlays().IsTutorialOpen());
}

void VnAdventureGame_MenuManager::ShowHud(bool bShown)
{
    // The value passed is 1 for shown and 0 for hidden, the reverse of what the name
    // SetHideRequest suggests.
    if (VnAdventureGame_HudManager* p = VnAdventureGame_HudManager::GetInstance())
        p->SetHideRequest(this, bShown ? 1 : 0);
}

void VnAdventureGame_MenuManager::RequestQuit()
{
    if (VnApplication* p = VnApplication::GetInstance()) p->SetState(VN_APP_QUIT_REQUESTED);
}

bool VnAdventureGame_MenuManager::OpenCollections()
{
    // Goes through the collectables manager if there is one, else straight to the screen service.
    // The result is whether the screen is up afterwards, not what the call returned.
    if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance())
        p->OpenCollections(VnAdventureGame_Collectables::SOURCE_FRONT_END, 1);
    else
        VnGameCollectionsScreen::GetInstance().OpenCollections(VnAdventureGame_Collectables::SOURCE_FRONT_END, 1);
    // Asked again each frame while the menu waits closed: once up, the screen refuses a second opening.
    return VnAdventureGame_Collectables::IsOpen();
}

void VnAdventureGame_MenuManager::StartEpisode(int iTile, int iActChoice)
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance())
        p->GetActLife().RequestStart(iTile, iActChoice);
}
