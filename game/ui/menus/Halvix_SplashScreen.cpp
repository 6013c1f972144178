/*
 * Plays an animation up to a pause label, holds there while the front end is prepared one step per
 * frame, then plays the rest and closes towards the profiles menu. The running state is driven by
 * the animation: nothing but the music cue happens until it finishes, and m_bSecondHalf tells
 * which finish this is. Closing then waits, within a limit, for the background menu to run.
 */
#include "game/ui/menus/Halvix_SplashScreen.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnScreenLabels.h"

const char* const g_FrontEndCutsceneWorkspace = "Data/Common/WorkSpace/Cutscene_FE_01.Vvw";

namespace
{
struct SplashKeys : VnScreenLabels
{
    uint32_t anim = TolvarHash("SPLASH\\SPLASH_ANIM");
    uint32_t pause = TolvarHash("OSTELPAUSE");
};

constexpr auto SplashKeysOnce = &VnScreenKeysOnce<SplashKeys>;

} // namespace

Halvix_SplashScreen::Halvix_SplashScreen() : VnAdventureGame_MenuBase(VnAdventureGame_MenuManager::MENU_SPLASH, false)
{
    Halvix_SplashScreen::Setup();
}

Halvix_SplashScreen::~Halvix_SplashScreen() = default;

void Halvix_SplashScreen::Setup()
{
    SetUpWithScene("Data/Common/TolvarTool/SplashScreen/SplashScreen", TolvarHash("SPLASH"));
    m_bFrontEnd = 0;
}

void Halvix_SplashScreen::Open()
{
    VnAdventureGame_MenuBase::Open();
    m_iNextMenu = MENU_NONE;
    m_bSecondHalf = 0;
    m_uiAnimFrame = 0;
    m_iClosingFrames = 0;
    ClearToFrontEndBlack();
}

int Halvix_SplashScreen::Close() { return CloseLoweringPopup(); }

void Halvix_SplashScreen::UpdateOpening()
{
    VnAdventureGame_MenuBase::UpdateOpening();
    if (!IsLoaded()) return;
    Show();
    VnScreenPlay(SplashKeysOnce().anim, SplashKeysOnce().animStart, SplashKeysOnce().pause);
    m_iNextMenu = VnAdventureGame_MenuManager::MENU_PROFILES;
    SetState(MENU_RUNNING);
}

void Halvix_SplashScreen::UpdateRunning()
{
    const SplashKeys& k = SplashKeysOnce();
    if (!SceneManager::GetInstance().IsAnimFinishedByHash(k.anim)) {
        if (const CObjectEntry* pAnim = ToolFindObjectByHash(k.anim)) {
            const uint32_t f = pAnim->m_uiCurrentFrame;
            // Tests for crossing the cue, not for equality, so a skipped frame cannot lose the
            // music. With a cue at 40, going from 38 to 41 fires once; next time 41 < 40 fails.
            if (m_uiAnimFrame < MUSIC_CUE_FRAME && MUSIC_CUE_FRAME <= f) PlayGlobalSound(SOUND_MUSIC);
            m_uiAnimFrame = f;
        }
        return;
    }
    if (m_bSecondHalf) {
        Close();
        return;
    }
    // The publisher pause: one preparation step per frame.
    VnFrontEndPreparation& prep = *m_pPreparation;
    if (!prep.HasGameNode()) {
        // A failed load is tried again next frame, holding the splash at its pause; the flag keeps
        // the log to one line.
        if (!prep.LoadGameNode(g_FrontEndCutsceneWorkspace) && !m_bWorkspaceFailed) {
            VnLog("The front end's workspace %s could not be loaded; trying again", g_FrontEndCutsceneWorkspace);
            m_bWorkspaceFailed = 1;
        }
        return;
    }
    if (!prep.IsBankRequested()) {
        prep.RequestBank();
        return;
    }
    if (!prep.IsBankLoaded()) return;
    prep.Finish();
    VnScreenPlay(k.anim, k.pause, k.animEnd);
    // Set in the same frame as Finish, so the preparation is not repeated and the next finished
    // animation closes the screen.
    m_bSecondHalf = 1;
}

void Halvix_SplashScreen::UpdateClosing()
{
    static constexpr int s_iBackgroundWaitFrames = 300;
    const VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance();
    const VnAdventureGame_MenuBase* pBackground = pMenus ? pMenus->GetBackground() : nullptr;
    const bool bBackgroundUp = !pBackground || pBackground->GetState() == MENU_RUNNING;
    // The count rises only while the background is not running; the 300th such frame closes
    // anyway, so a stuck background cannot hold the splash forever.
    if (bBackgroundUp || ++m_iClosingFrames >= s_iBackgroundWaitFrames) SetState(MENU_CLOSED);
}
