/*
 * Plays the logo and the front end's music behind the menus. Once its scene is loaded it starts
 * the sounds and the logo animation and goes to running. Closing plays the same animation
 * backwards, and the menu counts as closed when that has finished.
 */
#include "game/ui/menus/Halvix_MenuBG.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct LogoKeys : VnScreenLabels
{
    uint32_t logo = TolvarHash("LOGO\\LOGO_ANIM");
};

constexpr auto LogoKeysOnce = &VnScreenKeysOnce<LogoKeys>;

void LogoPlay(uint32_t uiFrom, uint32_t uiTo)
{
    SceneManager::GetInstance().PlayAnimOnceByHash(LogoKeysOnce().logo, uiFrom, uiTo, 0, false);
}
} // namespace

Halvix_MenuBG::Halvix_MenuBG() { Halvix_MenuBG::Setup(); }

Halvix_MenuBG::~Halvix_MenuBG() = default;

void Halvix_MenuBG::Setup()
{
    SetUpWithScene("Data/Common/TolvarTool/Logo/Logo", TolvarHash("LOGO"));
    m_iMenuIndex = MENU_NONE;
    m_bFrontEnd = 1;
}

void Halvix_MenuBG::Open()
{
    RaisePopupCount();
    VnAdventureGame_MenuBase::Open();
    m_iNextMenu = MENU_NONE;
}

int Halvix_MenuBG::Close()
{
    CloseLoweringPopup();
    LogoPlay(LogoKeysOnce().inEnd, LogoKeysOnce().inStart);
    return -1;
}

void Halvix_MenuBG::UpdateOpening()
{
    // The base's opening leaves -1 until the scene is in: a close then means the opening never finished.
    VnAdventureGame_MenuBase::UpdateOpening();
    // Until the scene is in, no sound or animation is started and the state stays as it is.
    if (!IsLoaded()) return;
    PlayGlobalSound(SOUND_MUSIC);
    PlaySound(SOUND_LOOP, false);
    Show();
    LogoPlay(LogoKeysOnce().inStart, LogoKeysOnce().inEnd);
    m_iNextMenu = MENU_NONE;
    SetState(MENU_RUNNING);
}

void Halvix_MenuBG::UpdateClosing()
{
    if (SceneManager::GetInstance().IsAnimFinishedByHash(LogoKeysOnce().logo)) SetState(MENU_CLOSED);
}

void Halvix_MenuBG::UpdateClosed()
{
    VnAdventureGame_MenuBase::UpdateClosed();
    // On other closes the music plays on; the load screen stops it as it opens.
    if (m_iNextMenu == MENU_QUIT) StopAllGlobalSounds();
}
