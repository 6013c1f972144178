#include "game/rules/VnActLife.h"

#include <algorithm>
#include <cstdio>

#include "core/log/VnLog.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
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
    case VnActState::Ending:
        return "Ending";
    }
    return "?";
}

// --- starting an act ---

bool VnActLife::RequestStart(int iTile, int iActChoice)
{
    // An act that is being left or whose episode is ending finishes that first.
    if (m_eState == VnActState::Leaving || m_eState == VnActState::Ending) return false;
    m_iChosenTile = iTile;
    m_game.m_fPlayTime = 0.0f;
    m_iActChoice = iActChoice;
    m_game.m_savedGames.ResetCheckpointCounter();
    VnGameScreenServices::Get().OpenLoadScreen(VnAdventureGameManager::GetTileEpisode(iTile));
    m_iStartCountdown = VnAdventureGameManager::START_COUNTDOWN_FRAMES;
    Enter(VnActState::Starting);
    return true;
}

void VnActLife::StepStarting()
{
    // The countdown's last frame waits for the load screen to cover the window: the act left behind is torn down
    // and the next one drawn as it loads, and both showed round the loading picture while it faded in.
    if (m_iStartCountdown < 0 || (m_iStartCountdown == 1 && !VnGameScreenServices::Get().IsLoadScreenCovering()))
        return;
    --m_iStartCountdown;
    // Every countdown ends in Start, which leaves Starting for a tile without an episode (-1 included): a countdown
    // that skipped it kept the load screen up with nothing coming.
    if (m_iStartCountdown == 0) Start(m_iActChoice, m_iChosenTile);
}

bool VnActLife::Start(int iActChoice, int iTile)
{
    VnAdventureGameManager& g = m_game;
    const int iEpisode = VnAdventureGameManager::GetTileEpisode(iTile);
    if (iEpisode < 0) {
        VnLog("The main-menu tile %d has no episode; nothing is started", iTile);
        if (m_eState == VnActState::Starting) Enter(VnActState::None);
        return false;
    }
    if (iActChoice == 3) {
        const bool bSaved = g.m_savedGames.Exists(g.GetProfiles().GetCurrentIndex(), iEpisode);
        if (bSaved && g.m_savedGames.Load(g.GetProfiles().GetCurrentIndex(), iEpisode)) {
            g.m_savedGames.Adopt(g.GetProfiles().GetCurrentIndex(), iEpisode);
            return true;
        }
        // Continue without a (readable) saved game: at the start of the last act reached (the progress counts
        // acts from 1; the choice counts them from 0), act 1 when none is.
        const int iProgress = g.GetProfiles().GetEpisodeProgress(g.GetProfiles().GetCurrentIndex(), iEpisode);
        iActChoice = std::clamp(iProgress - 1, 0, 2);
        if (bSaved) {
            char ac[96];
            std::snprintf(ac, sizeof(ac), "The episode goes on from the start of act %d, the last act reached.",
                          iActChoice + 1);
            g.GetProfiles().AddNotice(
                {"SAVED GAME NOT READ", "The episode's saved game could not be read; it is left as it is.", ac});
        }
    } else {
        g.m_savedGames.Discard(iEpisode);
    }
    // A saved game still waiting for its act is not applied to another one.
    g.m_savedGames.DropPending();
    g.m_iLoadState = 1;
    BeginLoading();
    g.LoadAct(iEpisode, iActChoice + 1);
    g.GetProfiles().GetCurrent().SetActReached(g.m_iEpisode, g.m_iAct);
    g.GetProfiles().SaveCurrent();
    return true;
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

void VnActLife::ActLearnt()
{
    if (m_eState == VnActState::None) Enter(VnActState::Playing);
}

void VnActLife::ActChanged(bool bKnown)
{
    // An act set while the episode's end runs (an act started by its switches) is played like any other.
    if (m_eState == VnActState::Ending) Enter(bKnown ? VnActState::Playing : VnActState::None);
}

void VnActLife::Reset()
{
    Enter(VnActState::None);
    m_iLastActCompleted = 0;
}

void VnActLife::StepLoading()
{
    VnAdventureGameManager& g = m_game;
    if (g.m_iLoadState == 1 && !g.IsLoading()) {
        m_bLevelLeft = false;
        VnAdventureGameManager::SetGamePause(false);
        VnApplication* pApp = VnApplication::GetInstance();
        if (pApp) pApp->ResetAllManagers();
        int iEpisode = -1, iAct = -1;
        const std::string name = VnAdventureGameManager::FindLoadedWorkspaceName();
        if (!name.empty() && VnAdventureGameManager::ParseEpisodeActFromName(name.c_str(), iEpisode, iAct)) {
            g.SetEpisodeAct(iEpisode, iAct);
            g.UpdateCheckpointPaths();
        }
        if (g.m_savedGames.ApplyPending()) {
            g.m_iLoadState = 2;
        } else {
            g.m_iLoadState = 0;
            ++g.m_uiLevelStarts;
            LoadSettled();
        }
        if (pApp) pApp->PostLoadAll();
        // A game manager outside the application's list has no post-load of its own.
        if (g.m_savedGames.GetPendingMusic()) g.OnPostLoad();
        g.RestoreCollectables();
        g.StartTitleLoads();
    } else if (g.m_iLoadState == 2 && g.m_savedGames.IsApplied()) {
        g.m_savedGames.EndApply();
        g.m_iLoadState = 0;
        ++g.m_uiLevelStarts;
        LoadSettled();
    }
}

void VnActLife::LoadSettled()
{
    // A level that settles while its act is already being left (or the next one counted down) stays as it is:
    // the leave or the start goes on.
    if (m_eState == VnActState::Loading || m_eState == VnActState::None) Enter(VnActState::Playing);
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
    if (VnAdventureGameManager::IsClockPaused() || VnAdventureGameManager::IsGamePauseOn()) return false;
    if (VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance())
        pNarrative->SkipAllSubtitles();
    VnGameOverlayScreen::Get().ShowFade();
    VnAdventureGameManager::PlayDeathSound();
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
    if (m_fDeathTimer < VnAdventureGameManager::DEATH_RELOAD_SECONDS) return;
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
    // A saved game that cannot be read restarts the level as if there were none, and the player is told.
    // An older session's saved game that the act's fresh start could not remove is no checkpoint of this act.
    if (g.m_savedGames.IsStale(g.GetProfiles().GetCurrentIndex(), g.m_iEpisode)) {
        VnLog("The episode's saved game is an older session's that could not be removed; the act starts again");
    } else if (g.m_savedGames.Exists(g.GetProfiles().GetCurrentIndex(), g.m_iEpisode)) {
        if (g.m_savedGames.Load(g.GetProfiles().GetCurrentIndex(), g.m_iEpisode)) return true;
        g.GetProfiles().AddNotice({"SAVED GAME NOT READ",
                                   "The episode's saved game could not be read; it is left as it is.",
                                   "The act starts again from its beginning."});
    }
    VnApplication* pApp = VnApplication::GetInstance();
    if (pApp) pApp->ResetAllManagers();
    // The screens' managers live outside the application's list: the level's restart resets them as a loaded
    // act does, which also lifts the death's fade (left down, the screen stayed black over the restarted act).
    VnGameScreenManagers::Get().ResetLevelManagers();
    if (pApp) pApp->PostLoadAll();
    ++g.m_uiLevelStarts;
    return true;
}

// --- the end of an act ---

void VnActLife::StepEndRequest()
{
    if (!m_game.m_iEndActRequest) return;
    m_game.m_iEndActRequest = 0;
    End(1);
}

bool VnActLife::End(int iCompleted)
{
    // An act already being left is not left twice (its time recorded twice, its level let go twice).
    if (m_eState == VnActState::Leaving) return false;
    VnAdventureGameManager& g = m_game;
    g.GetProfiles().GetCurrent().RecordActTime(g.m_iAct, g.m_iEpisode, iCompleted != 0, g.m_fPlayTime);
    g.GetProfiles().SaveCurrent();
    // A hosted run (the display settings keep the main window hidden) keeps its level.
    VnApplication* pApp = VnApplication::GetInstance();
    if (!(pApp && pApp->GetDisplaySettings()->m_uiHosted != 0)) {
        // The engine settles for a few frames before the return; the level leaves play but stays loaded, since its
        // nodes may still be running (its script called for the end); the front end's scene goes.
        if (pApp) pApp->ResetGameWords();
        VnActHost::Get().KeepLeftLevel();
        if (pApp) pApp->SetGameNode(VnNodeRef());
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->ReleaseCameras(nullptr);
        if (!VnGameScriptServices::Get().IsScriptHalted()) VnGameScriptServices::Get().SetScriptHalted(true);
        g.m_iSoundBankStage = 1;
        // The inventory ring closes and its actor is forgotten.
        if (VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance())
            pInventory->ReleaseInventory();
        Enter(VnActState::Leaving);
        m_iLastActCompleted = iCompleted;
        m_bLevelLeft = true;
        if (g.m_pKrovalSpeech) g.m_pKrovalSpeech->Clear();
        VnAdventureGameManager::StopAllSounds();
        g.ReleaseTitlePackages();
    }
    if (!iCompleted) {
        g.SetEpisodeAct(-1, -1);
        if (m_eState != VnActState::Leaving) Enter(VnActState::None);
    }
    return true;
}

void VnActLife::StepLeaving()
{
    // The application's settle period after the act's end still runs: the return waits for it.
    VnApplication* pApp = VnApplication::GetInstance();
    if (m_eState != VnActState::Leaving || (pApp && pApp->GetSettleFlag() != 0)) return;
    VnAdventureGameManager& g = m_game;
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->ReleaseCameras(nullptr);
    g.m_pauseOwners.clear();
    VnGameScriptServices::Get().SetScriptHalted(false);
    Enter(VnActState::None);
    VnAdventureGameManager::AddCameraToScene();
    if (pApp) pApp->CheckManagerNodeLists();
    if (VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance()) pPhysics->RemoveAllBodies();
    if (!m_iLastActCompleted) {
        ArriveAtMenus();
        return;
    }
    m_iLastActCompleted = 0;
    if (g.m_iAct < 3) {
        // The next act of the same episode starts behind the loading screen.
        int iTile = -1;
        for (int i = 0; i < 5; ++i)
            if (VnAdventureGameManager::GetTileEpisode(i) == g.m_iEpisode) iTile = i;
        if (iTile < 0) {
            // No tile shows this episode: there is no next act to load, so the
            // player goes back to the main menu instead of a countdown without one.
            VnLog("Episode %d has no main-menu tile; the act end returns to the main menu", g.m_iEpisode);
            g.SetEpisodeAct(-1, -1);
            VnGameScreenServices::Get().SetMenu(VnGameScreenServices::MENU_MAIN);
            ArriveAtMenus();
            return;
        }
        m_iChosenTile = iTile;
        g.m_fPlayTime = 0.0f;
        m_iActChoice = g.m_iAct;
        g.m_savedGames.ResetCheckpointCounter();
        VnGameScreenServices::Get().OpenLoadScreen(g.m_iEpisode);
        m_iStartCountdown = VnAdventureGameManager::START_COUNTDOWN_FRAMES;
        g.m_iSoundBankStage = 0;
        Enter(VnActState::Starting);
    } else {
        g.m_iAct = 4;
        Enter(VnActState::Ending);
        if (!VnAdventureGameManager::HasGameNode())
            VnAdventureGameManager::LoadFrontEndCutscene(VnAdventureGameManager::FRONT_END_CUTSCENE);
    }
}

void VnActLife::StepEnding()
{
    if (m_eState != VnActState::Ending) return;
    VnAdventureGameManager& g = m_game;
    if (g.m_iAct == 4 && !VnGameOverlayScreen::Get().IsPausingPopupOpen()) {
        VnGameOverlayScreen::Get().HideLetterBox();
        g.m_iAct = 5;
    }
    if (g.m_iAct != 5 || !VnGameOverlayScreen::Get().IsLetterBoxTransitionOver() ||
        VnGameScreenServices::Get().HasActiveMenu())
        return;
    g.m_iAct = -1;
    // (No progress report is posted: the game has no report service to send it to.)
    if (VnAdventureGameManager::HasGameNode()) VnAdventureGameManager::DisableMirrorOutput();
    VnGameOverlayScreen::Get().SetOverlayFade(false);
    VnGameScreenServices::Get().SetMenu(VnGameScreenServices::MENU_MAIN);
    VnGameOverlayScreen::Get().ShowEpisodeEnd();
    Enter(VnActState::None);
    ArriveAtMenus();
}

void VnActLife::ArriveAtMenus()
{
    // Only an act with no episode left (its end, or the player quit it) is gone; the next act's load takes the
    // level it replaces away itself.
    if (m_game.m_iAct == -1) VnActHost::Get().UnloadLeftLevel();
}

// --- back to the menus from the pause menu ---

bool VnActLife::HasMenuScene() { return VnAdventureGameManager::HasGameNode(); }

bool VnActLife::LoadMenuScene()
{
    if (VnAdventureGameManager::HasGameNode()) return true;
    VnAdventureGameManager::LoadFrontEndCutscene(VnAdventureGameManager::FRONT_END_CUTSCENE);
    return VnAdventureGameManager::HasGameNode();
}

namespace
{
// Back at the menus from the pause menu: every manager of the game starts afresh, in this order: the mini-games,
// collectables, decisions, HUD, inventory, narrative, objectives, overlays and the pause manager.
void ResetGameManagers()
{
    // The mini-games sit above the rules: their manager is reached through the application's list.
    VnApplicationBase* pApp = VnApplicationBase::GetInstance();
    if (VnManagerBase* pMiniGames = pApp ? pApp->FindManagerByName("VnAdventureGame_MiniGameManager") : nullptr)
        pMiniGames->Reset();
    VnGameScreenManagers& screens = VnGameScreenManagers::Get();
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

void VnActLife::ArriveFromPauseMenu()
{
    VnAdventureGameManager::DisableMirrorOutput();
    ResetGameManagers();
}
