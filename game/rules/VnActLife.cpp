#include "game/rules/VnActLife.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/log/VnLog.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameLevel.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"

namespace act_life
{
// What the rules get while no application holds an act's level (the rules' own tests): no level to keep or unload.
class StandIn : public VnActHost
{
public:
    void LoadAct(int, int) override {}
    void KeepLeftLevel() override {}
    void UnloadLeftLevel() override {}
};
} // namespace act_life

VN_LIBRARY_SERVICE_DEFINE_WITH_STAND_IN(VnActHost, act_life::StandIn);

bool VnActHost::HasMenuScene() { return VnGameLevel::HasGameNode(); }

void VnActHost::LoadMenuScene() { VnGameLevel::LoadFrontEndCutscene(VnActLife::FRONT_END_CUTSCENE); }

const char* VnActStateName(VnActState eState)
{
    switch (eState) {
    case VnActState::None:
        return "None";
    case VnActState::Starting:
        return "Starting";
    case VnActState::Loading:
        return "Loading";
    case VnActState::Playing:
        return "Playing";
    case VnActState::Paused:
        return "Paused";
    case VnActState::Dying:
        return "Dying";
    case VnActState::Leaving:
        return "Leaving";
    case VnActState::Returning:
        return "Returning";
    case VnActState::MenuScene:
        return "MenuScene";
    case VnActState::Credits:
        return "Credits";
    case VnActState::EndPopUp:
        return "EndPopUp";
    }
    return "?";
}

// --- starting an act ---

bool VnActLife::RequestStart(int iTile, int iActChoice)
{
    // An act that is being left or whose episode is ending finishes that first. (The pause menu's way back takes a
    // start: the menus' choice is never lost to a way back that was cut short.)
    if (m_eState == VnActState::Leaving || IsEnding()) return false;
    CountDownTo(iTile, iActChoice, VnAdventureGameManager::GetTileEpisode(iTile));
    return true;
}

void VnActLife::CountDownTo(int iTile, int iActChoice, int iEpisode)
{
    m_iChosenTile = iTile;
    m_game.GetPlayTimeRef() = 0.0f;
    m_iActChoice = iActChoice;
    m_game.GetSavedGames().ResetCheckpointCounter();
    VnGameScreenServices::GetInstance().OpenLoadScreen(iEpisode);
    m_iStartCountdown = START_COUNTDOWN_FRAMES;
    Enter(VnActState::Starting);
}

void VnActLife::StepStarting()
{
    // The countdown's last frame waits for the load screen to cover the window: the act left behind is torn down
    // and the next one drawn as it loads, and both showed round the loading picture while it faded in.
    if (m_iStartCountdown < 0 ||
        (m_iStartCountdown == 1 && !VnGameScreenServices::GetInstance().IsLoadScreenCovering()))
        return;
    --m_iStartCountdown;
    // Every countdown ends in Start, which leaves Starting for a tile without an episode (-1 included): a countdown
    // that skipped it kept the load screen up with nothing coming.
    if (m_iStartCountdown == 0) Start(m_iActChoice, m_iChosenTile);
}

bool VnActLife::Start(int iActChoice, int iTile)
{
    VnAdventureGameManager& g = m_game;
    VnSavedGames& saves = g.GetSavedGames();
    VnPlayerProfiles& profiles = g.GetProfiles();
    const int iEpisode = VnAdventureGameManager::GetTileEpisode(iTile);
    if (iEpisode < 0) {
        VnLog("The main-menu tile %d has no episode; nothing is started", iTile);
        if (m_eState == VnActState::Starting) Enter(VnActState::None);
        return false;
    }
    if (iActChoice == 3) {
        const bool bSaved = saves.Exists(profiles.GetCurrentIndex(), iEpisode);
        if (bSaved && saves.Load(profiles.GetCurrentIndex(), iEpisode)) {
            saves.Adopt(profiles.GetCurrentIndex(), iEpisode);
            return true;
        }
        // Continue without a (readable) saved game: at the start of the last act reached (the progress counts
        // acts from 1; the choice counts them from 0), act 1 when none is.
        const int iProgress = profiles.GetEpisodeProgress(profiles.GetCurrentIndex(), iEpisode);
        iActChoice = std::clamp(iProgress - 1, 0, 2);
        if (bSaved) {
            char ac[96];
            std::snprintf(ac, sizeof(ac), "The episode goes on from the start of act %d, the last act reached.",
                          iActChoice + 1);
            profiles.AddNotice(
                {"SAVED GAME NOT READ", "The episode's saved game could not be read; it is left as it is.", ac});
        }
    } else {
        saves.Discard(iEpisode);
    }
    // A saved game still waiting for its act is not applied to another one.
    saves.DropPending();
    m_iLoadState = 1;
    BeginLoading();
    LoadLevel(iEpisode, iActChoice + 1);
    profiles.GetCurrent().SetActReached(g.GetEpisode(), g.GetAct());
    profiles.SaveCurrent();
    return true;
}

void VnActLife::LoadLevel(int iEpisode, int iAct)
{
    m_iLevelEpisode = iEpisode;
    m_iLevelAct = iAct;
    // The host's load tells the life it started (LevelLoadStarted), which tells the manager the act.
    if (VnActHost::Has())
        VnActHost::GetInstance().LoadAct(iEpisode, iAct);
    else
        m_game.SetEpisodeAct(iEpisode, iAct);
}

void VnActLife::LevelLoadStarted(int iEpisode, int iAct)
{
    m_iLevelEpisode = iEpisode;
    m_iLevelAct = iAct;
    m_game.SetEpisodeAct(iEpisode, iAct);
    m_game.SetLoading(1);
    m_iLoadState = 1;
    BeginLoading();
}

void VnActLife::LevelLoadEnded(bool bLoaded)
{
    VnAdventureGameManager& g = m_game;
    // The manager finishes the level's start (reset, post-load, titles) in its frame once its loading flag is clear.
    g.SetLoading(0);
    if (!bLoaded) {
        m_iLevelEpisode = m_iLevelAct = -1;
        g.SetEpisodeAct(-1, -1);
        m_iLoadState = 0;
        // A level load that ended without its level takes its waiting saved game with it.
        g.GetSavedGames().DropPending();
        LoadFailed();
        return;
    }
    // The act is learnt afresh from the load: an episode's end still running stops, the checkpoints take its
    // names, and the current profile records it as reached.
    g.SetEpisodeAct(-1, -1);
    if (m_iLevelEpisode == -1 || m_iLevelAct == -1) return;
    g.SetEpisodeAct(m_iLevelEpisode, m_iLevelAct);
    g.UpdateCheckpointPaths();
    g.GetProfiles().GetCurrent().SetActReached(m_iLevelEpisode, m_iLevelAct);
    g.GetProfiles().SaveCurrent();
}

void VnActLife::LoadSavedGameLevel(int iEpisode, int iAct)
{
    if (iEpisode != m_game.GetEpisode() || iAct != m_game.GetAct())
        LoadLevel(iEpisode, iAct);
    else {
        m_iLevelEpisode = iEpisode;
        m_iLevelAct = iAct;
    }
    m_iLoadState = 1;
    BeginLoading();
}

void VnActLife::BeginLoading()
{
    // An act being left finishes its return first (the scripts resumed, the world emptied); the load settles after.
    if (m_eState != VnActState::Leaving) Enter(VnActState::Loading);
}

void VnActLife::LoadFailed()
{
    if (m_eState == VnActState::Loading) Enter(VnActState::None);
}

void VnActLife::ActChanged(bool bKnown)
{
    // An act set while the episode's end runs (an act started by its switches) is played like any other.
    if (IsEnding()) Enter(bKnown ? VnActState::Playing : VnActState::None);
}

void VnActLife::Reset()
{
    Enter(VnActState::None);
    m_iLastActCompleted = 0;
    m_bEndRequested = false;
    m_bByPauseMenu = false;
}

void VnActLife::StepLoading()
{
    VnAdventureGameManager& g = m_game;
    VnSavedGames& saves = g.GetSavedGames();
    if (m_iLoadState == 1 && !g.IsLoading()) {
        // The level's act is the one whose load was asked for: an act the rules no longer know (a saved game's
        // load forgot it while it was read into the level in play) is learnt again from it.
        if ((g.GetEpisode() == -1 || g.GetAct() == -1) && m_iLevelEpisode != -1 && m_iLevelAct != -1) RelearnLevelAct();
        m_bLevelLeft = false;
        VnGameLevel::SetGamePause(false);
        VnApplication* pApp = VnApplication::GetInstance();
        if (pApp) pApp->ResetAllManagers();
        if (saves.ApplyPending()) {
            m_iLoadState = 2;
        } else {
            m_iLoadState = 0;
            ++m_uiLevelStarts;
            LoadSettled();
        }
        if (pApp) pApp->PostLoadAll();
        // A game manager outside the application's list has no post-load of its own.
        if (saves.GetPendingMusic()) g.OnPostLoad();
        g.RestoreCollectables();
        g.StartTitleLoads();
    } else if (m_iLoadState == 2 && saves.IsApplied()) {
        saves.EndApply();
        m_iLoadState = 0;
        ++m_uiLevelStarts;
        LoadSettled();
    }
}

void VnActLife::RelearnLevelAct()
{
    VnAdventureGameManager& g = m_game;
    g.SetEpisodeAct(m_iLevelEpisode, m_iLevelAct);
    g.UpdateCheckpointPaths();
    // The act's own managers start afresh: the inventory takes this act's catalogue, the screens' level managers
    // reset (the death's fade lifts), the narrative drops the lines of whatever played before.
    if (VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance())
        pInventory->Reset();
    VnGameScreenManagers::GetInstance().ResetLevelManagers();
    if (VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance())
        pNarrative->Reset();
    g.StartTitleLoads();
    g.RestoreCollectables();
    g.GetProfiles().GetCurrent().SetActReached(m_iLevelEpisode, m_iLevelAct);
    g.GetProfiles().SaveCurrent();
}

void VnActLife::LoadSettled()
{
    // A level that settles while its act is already being left (or the next one counted down) stays as it is:
    // the leave or the start goes on.
    if (m_eState == VnActState::Loading || m_eState == VnActState::None) Enter(VnActState::Playing);
}

void VnActLife::StepActScript()
{
    VnAdventureGameManager& g = m_game;
    // Once per start of the level, after its load and saved game have settled, for an episode's act (the
    // prototype's acts have no act script) that is the level's.
    if (m_uiLevelStarts == m_uiActScriptBegun || m_iLoadState != 0 || g.IsLoading()) return;
    const int iEpisode = g.GetEpisode(), iAct = g.GetAct();
    if (iEpisode < 1 || iAct < 1 || iEpisode != m_iLevelEpisode || iAct != m_iLevelAct) return;
    char acName[48];
    std::snprintf(acName, sizeof(acName), "Act%dScript:0", iAct);
    switch (VnGameScriptServices::GetInstance().BeginActScript(acName)) {
    case VnGameScriptServices::ACT_SCRIPT_WAITING:
        // The chunk (the act's globals) runs with the scene's first update after a start: the step waits for it.
        return;
    case VnGameScriptServices::ACT_SCRIPT_MISSING:
        VnLog("Episode %d, act %d has no script node \"%s\"; the act plays without its steps", iEpisode, iAct, acName);
        break;
    case VnGameScriptServices::ACT_SCRIPT_FAILED:
        VnLog("The act's script \"%s\" failed before its first step; the act plays without its steps", acName);
        break;
    case VnGameScriptServices::ACT_SCRIPT_BEGUN:
        break;
    }
    m_uiActScriptBegun = m_uiLevelStarts;
}

// --- the pause menu ---

bool VnActLife::Pause()
{
    if (m_eState != VnActState::Playing) return false;
    Enter(VnActState::Paused);
    return true;
}

bool VnActLife::Resume()
{
    if (m_eState != VnActState::Paused) return false;
    Enter(VnActState::Playing);
    return true;
}

// --- the hero's death ---

bool VnActLife::Die()
{
    // Once per death; a paused game (the pause menu, a pop-up holding the clock) has no deaths.
    if (m_eState != VnActState::Playing && m_eState != VnActState::None) return false;
    if (VnGameLevel::IsClockPaused() || VnGameLevel::IsGamePauseOn()) return false;
    if (VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance())
        pNarrative->SkipAllSubtitles();
    VnGameOverlayScreen::GetInstance().ShowFade();
    VnGameLevel::PlayDeathSound();
    m_fDeathTimer = 0.0f;
    m_eBeforeDeath = m_eState;
    Enter(VnActState::Dying);
    m_game.CapDifficultyDelays();
    return true;
}

void VnActLife::StepDying(float fFrameSeconds)
{
    if (m_eState != VnActState::Dying) return;
    m_fDeathTimer += fFrameSeconds;
    if (m_fDeathTimer < DEATH_RELOAD_SECONDS) return;
    m_fDeathTimer = 0.0f;
    Enter(m_eBeforeDeath);
    Reload();
}

bool VnActLife::Reload()
{
    // The reload is the death's (or a test's in its place); the act being left or ended reloads nothing.
    if (m_eState != VnActState::Playing && m_eState != VnActState::None && m_eState != VnActState::Dying) return false;
    if (m_eState == VnActState::Dying) Enter(m_eBeforeDeath);
    VnAdventureGameManager& g = m_game;
    VnSavedGames& saves = g.GetSavedGames();
    const int iProfile = g.GetProfiles().GetCurrentIndex();
    // A saved game that cannot be read restarts the level as if there were none, and the player is told.
    // An older session's saved game that the act's fresh start could not remove is no checkpoint of this act.
    if (saves.IsStale(iProfile, g.GetEpisode())) {
        VnLog("The episode's saved game is an older session's that could not be removed; the act starts again");
    } else if (saves.Exists(iProfile, g.GetEpisode())) {
        if (saves.Load(iProfile, g.GetEpisode())) return true;
        g.GetProfiles().AddNotice({"SAVED GAME NOT READ",
                                   "The episode's saved game could not be read; it is left as it is.",
                                   "The act starts again from its beginning."});
    }
    VnApplication* pApp = VnApplication::GetInstance();
    if (pApp) pApp->ResetAllManagers();
    // The screens' managers live outside the application's list: the level's restart resets them as a loaded
    // act does, which also lifts the death's fade (left down, the screen stayed black over the restarted act).
    VnGameScreenManagers::GetInstance().ResetLevelManagers();
    if (pApp) pApp->PostLoadAll();
    ++m_uiLevelStarts;
    return true;
}

// --- the end of an act ---

void VnActLife::StepEndRequest()
{
    if (!m_bEndRequested) return;
    m_bEndRequested = false;
    End(1);
}

bool VnActLife::End(int iCompleted)
{
    // An act already being left is not left twice (its time recorded twice, its level let go twice), nor one
    // that is gone on the pause menu's way back.
    if (m_eState == VnActState::Leaving || m_eState == VnActState::Returning || m_eState == VnActState::MenuScene)
        return false;
    VnAdventureGameManager& g = m_game;
    g.GetProfiles().GetCurrent().RecordActTime(g.GetAct(), g.GetEpisode(), iCompleted != 0, g.GetPlayTimeRef());
    g.GetProfiles().SaveCurrent();
    m_bByPauseMenu = false;
    // A hosted run (the display settings keep the main window hidden) keeps its level.
    VnApplication* pApp = VnApplication::GetInstance();
    if (!(pApp && pApp->GetDisplaySettings()->m_uiHosted != 0)) {
        // The engine settles for a few frames before the return; the level leaves play but stays loaded, since its
        // nodes may still be running (its script called for the end); the front end's scene goes.
        if (pApp) pApp->ResetGameWords();
        VnActHost::GetInstance().KeepLeftLevel();
        if (pApp) pApp->SetGameNode(VnNodeRef());
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->ReleaseCameras(nullptr);
        if (!VnGameScriptServices::GetInstance().IsScriptHalted())
            VnGameScriptServices::GetInstance().SetScriptHalted(true);
        g.LeaveLevel();
        Enter(VnActState::Leaving);
        m_iLastActCompleted = iCompleted;
        m_bLevelLeft = true;
    }
    if (!iCompleted) {
        g.SetEpisodeAct(-1, -1);
        if (m_eState != VnActState::Leaving) Enter(VnActState::None);
    }
    return true;
}

bool VnActLife::LeaveToMenus()
{
    if (!End(0)) return false;
    // The pause menu leads the way back once the level is let go (at once in a hosted run, which keeps it).
    if (m_eState == VnActState::Leaving)
        m_bByPauseMenu = true;
    else
        Enter(VnActState::Returning);
    return true;
}

void VnActLife::StepLeaving()
{
    // The application's settle period after the act's end still runs: the return waits for it.
    VnApplication* pApp = VnApplication::GetInstance();
    if (m_eState != VnActState::Leaving || (pApp && pApp->GetSettleFlag() != 0)) return;
    VnAdventureGameManager& g = m_game;
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->ReleaseCameras(nullptr);
    g.ForgetPauseOwners();
    VnGameScriptServices::GetInstance().SetScriptHalted(false);
    Enter(VnActState::None);
    VnGameLevel::AddCameraToScene();
    if (pApp) pApp->CheckManagerNodeLists();
    if (VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance()) pPhysics->RemoveAllBodies();
    if (!m_iLastActCompleted) {
        ArriveAtMenus();
        // From the pause menu: its black holds until it loads the menus' scene and fades to them.
        if (std::exchange(m_bByPauseMenu, false)) Enter(VnActState::Returning);
        return;
    }
    m_iLastActCompleted = 0;
    const int iEpisode = g.GetEpisode();
    if (g.GetAct() < 3) {
        // The next act of the same episode starts behind the loading screen.
        int iTile = -1;
        for (int i = 0; i < 5; ++i)
            if (VnAdventureGameManager::GetTileEpisode(i) == iEpisode) iTile = i;
        if (iTile < 0) {
            // No tile shows this episode: there is no next act to load, so the
            // player goes back to the main menu instead of a countdown without one.
            VnLog("Episode %d has no main-menu tile; the act end returns to the main menu", iEpisode);
            g.SetEpisodeAct(-1, -1);
            VnGameScreenServices::GetInstance().SetMenu(VnGameScreenServices::MENU_MAIN);
            ArriveAtMenus();
            return;
        }
        CountDownTo(iTile, g.GetAct(), iEpisode);
        g.RestartSoundBank();
    } else {
        Enter(VnActState::Credits);
        if (!HasMenuScene()) VnActHost::GetInstance().LoadMenuScene();
    }
}

void VnActLife::StepEnding()
{
    if (m_eState == VnActState::Credits && !VnGameOverlayScreen::GetInstance().IsPausingPopupOpen()) {
        VnGameOverlayScreen::GetInstance().HideLetterBox();
        Enter(VnActState::EndPopUp);
    }
    if (m_eState != VnActState::EndPopUp || !VnGameOverlayScreen::GetInstance().IsLetterBoxTransitionOver() ||
        VnGameScreenServices::GetInstance().HasActiveMenu())
        return;
    // The episode stays known; the act is over.
    m_game.SetEpisodeAct(m_game.GetEpisode(), -1);
    // (No progress report is posted: the game has no report service to send it to.)
    if (HasMenuScene()) VnGameLevel::DisableMirrorOutput();
    VnGameOverlayScreen::GetInstance().SetOverlayFade(false);
    VnGameScreenServices::GetInstance().SetMenu(VnGameScreenServices::MENU_MAIN);
    VnGameOverlayScreen::GetInstance().ShowEpisodeEnd();
    Enter(VnActState::None);
    ArriveAtMenus();
}

void VnActLife::ArriveAtMenus()
{
    // Only an act with no episode left (its end, or the player quit it) is gone; the next act's load takes the
    // level it replaces away itself.
    if (m_game.GetAct() == -1) VnActHost::GetInstance().UnloadLeftLevel();
}

// --- back to the menus from the pause menu ---

bool VnActLife::LoadMenuScene()
{
    if (m_eState != VnActState::Returning) return false;
    if (!HasMenuScene()) VnActHost::GetInstance().LoadMenuScene();
    // A scene that could not be loaded is asked for again in the pause menu's next frame.
    if (HasMenuScene()) Enter(VnActState::MenuScene);
    return true;
}

namespace
{
// Back at the menus from the pause menu: every manager of the game starts afresh, in this order: the mini-games,
// collectables, decisions, HUD, inventory, narrative, objectives, overlays and the pause manager.
void ResetGameManagers()
{
    // The mini-games sit above the rules: their manager is reached through the application's list.
    VnApplication* pApp = VnApplication::GetInstance();
    if (VnManagerBase* pMiniGames = pApp ? pApp->FindManagerByName("VnAdventureGame_MiniGameManager") : nullptr)
        pMiniGames->Reset();
    VnGameScreenManagers& screens = VnGameScreenManagers::GetInstance();
    if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance()) p->Reset();
    screens.ResetScreenManager(VnGameScreenManagers::SCREEN_DECISION);
    screens.ResetScreenManager(VnGameScreenManagers::SCREEN_HUD);
    if (VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance()) p->Reset();
    if (VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance()) p->Reset();
    if (VnAdventureGame_ObjectivesManager* p = VnAdventureGame_ObjectivesManager::GetInstance()) p->Reset();
    screens.ResetScreenManager(VnGameScreenManagers::SCREEN_OVERLAY);
    screens.ResetScreenManager(VnGameScreenManagers::SCREEN_PAUSE);
}
} // namespace

bool VnActLife::ArriveFromPauseMenu()
{
    if (m_eState != VnActState::MenuScene) return false;
    VnGameLevel::DisableMirrorOutput();
    ResetGameManagers();
    Enter(VnActState::None);
    return true;
}
