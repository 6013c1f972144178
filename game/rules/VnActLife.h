// VnActLife: the one owner of an act's life, from the menus' choice to the
// return to them. The episode menu starts an act through it, the pause menu
// leaves through it (and watches it while its fade runs), the hero's death
// reloads through it and the script's "EndAct" ends through it; everyone else
// asks it what state the act is in. Its steps run from the game manager's
// frame step, in the order the frame needs them. What it needs of the engine
// side (the level's workspace, which only the application holds) goes through
// VnActHost, told when to act; the host tells it in turn when a level's load
// starts and ends. The application never polls the game for it.
//
// States and what moves between them (anything else is refused and changes nothing):
//   None      no act in play (the menus, or an act the rules only know by name)
//   Starting  an act chosen from the menus waits for the load screen: Step -> Loading
//   Loading   the level loads, then its saved game (if any) is applied: settled -> Playing
//   Playing   Pause -> Paused, Die -> Dying, End -> Leaving
//   Paused    the pause menu is up: Resume -> Playing, LeaveToMenus -> Leaving (its "Main menu")
//   Dying     five seconds of fade: Reload -> Loading (a saved game) or Playing (a restart)
//   Leaving   the act's level is let go and the engine settles: -> Starting (the next act),
//             Credits (the episode's last act), Returning (the pause menu's way out) or None (the menus)
//   Returning the pause menu's black holds over the act that is gone: LoadMenuScene -> MenuScene
//   MenuScene the menus' scene is in behind the pause menu's fade: ArriveFromPauseMenu -> None (screens reset)
//   Credits   the end credits run until no pausing pop-up is up: Step -> EndPopUp (the letterbox lifts)
//   EndPopUp  the letterbox lifts and any open menu closes: Step -> None (the main menu, the end pop-up)
#pragma once

#include <cstdint>

#include "core/seams/VnLibraryServices.h"

class VnAdventureGameManager;

enum class VnActState : uint8_t
{
    None,
    Starting,
    Loading,
    Playing,
    Paused,
    Dying,
    Leaving,
    Returning,
    MenuScene,
    Credits,
    EndPopUp,
};

// The state's name, for messages and tests.
const char* VnActStateName(VnActState eState);

// What the act's life needs of the engine side, given once by the application
// (checked after start-up). Without one (the rules' own tests) no workspace
// loads and no level is held.
class VnActHost
{
public:
    virtual ~VnActHost() = default;
    // The menus start an act, or a saved game names another act than the one played: the act's workspace loads,
    // and the load tells the game manager the episode and act (SetEpisodeAct).
    virtual void LoadAct(int iEpisode, int iAct) = 0;
    // The act has ended: its level leaves play but stays loaded (its nodes may still be running, as the script that
    // ended it is), until the next act's load starts or UnloadLeftLevel.
    virtual void KeepLeftLevel() = 0;
    // The menus show: the level that was left is unloaded (its scenes, foes, textures, sounds and meshes).
    virtual void UnloadLeftLevel() = 0;
    // The menus' scene (the front end's cut-scene workspace, the application's game node) is in; it loads at once
    // (and stays out when it cannot be loaded). The application's own, unless told otherwise.
    virtual bool HasMenuScene();
    virtual void LoadMenuScene();

    VN_LIBRARY_SERVICE_DECLARE(VnActHost)
};

class VnActLife
{
public:
    explicit VnActLife(VnAdventureGameManager& game) : m_game(game) {}

    static constexpr float DEATH_RELOAD_SECONDS = 5.0f;
    static constexpr int START_COUNTDOWN_FRAMES = 10;
    static constexpr const char* FRONT_END_CUTSCENE = "Data/Common/WorkSpace/Cutscene_FE_01.Vvw";

    VnActState GetState() const { return m_eState; }
    bool IsLeaving() const { return m_eState == VnActState::Leaving; }
    bool IsDying() const { return m_eState == VnActState::Dying; }
    // The episode's end runs (its credits, then the letterbox lifting before the end pop-up).
    bool IsEnding() const { return m_eState == VnActState::Credits || m_eState == VnActState::EndPopUp; }
    // The pause menu may open or close: not while the hero dies or the act is being left.
    bool MayPause() const { return m_eState != VnActState::Dying && m_eState != VnActState::Leaving; }
    // The act that was left is still loaded (until the next act's load settles).
    bool IsLevelLeft() const { return m_bLevelLeft; }
    // The act's countdown after the menus chose it (-1: none running).
    int GetStartCountdown() const { return m_iStartCountdown; }
    // An act was asked for and has not yet begun to load (the load screen stays up for it).
    bool IsStartPending() const { return m_iStartCountdown > 0; }
    // The level's load: 0 settled, 1 the level is awaited, 2 its saved game is being applied.
    int GetLoadState() const { return m_iLoadState; }
    // Counts the level's starts: each load (with its saved game, if any) that has settled, and each restart after
    // a death without a saved game. The act script's first step runs once per start.
    uint32_t GetLevelStarts() const { return m_uiLevelStarts; }
    // The script "EndAct" asked for the act's end, which the next frame carries out.
    bool IsEndRequested() const { return m_bEndRequested; }

    // --- transitions; each answers whether it was taken ---
    // The menus chose a tile's episode and an act choice (0 to 2 an act less one, 3 continue): the load screen
    // opens and the act starts ten frames later.
    bool RequestStart(int iTile, int iActChoice);
    // Loads act (choice + 1) of the tile's episode (continue: the saved game, else after the last act reached).
    bool Start(int iActChoice, int iTile);
    // The host started loading act iAct of episode iEpisode (the menus', a saved game's or the switches' act):
    // that act is the level's until another load.
    void LevelLoadStarted(int iEpisode, int iAct);
    // The host's load of the level ended: with its level, the act is learnt from the load (recorded as reached in
    // the current profile); without, no act is in play and a saved game waiting for it goes.
    void LevelLoadEnded(bool bLoaded);
    // A saved game of act iAct of episode iEpisode waits for its level: the act's level loads when another is in
    // play, and the saved game is applied once it has settled.
    void LoadSavedGameLevel(int iEpisode, int iAct);
    // A level's load was asked for (an act, a saved game's act, or the act's own level for its saved game); an act
    // being left stays Leaving until its return is done.
    void BeginLoading();
    // The level's load ended without a level: no act is in play.
    void LoadFailed();
    // The rules were told another episode and act (bKnown: not -1): an episode's end that was running stops.
    void ActChanged(bool bKnown);
    // The manager starts afresh: no act in play, nothing being left, no end asked for.
    void Reset();
    bool Pause();
    bool Resume();
    // The hero died: subtitles skipped, the fade shown, the death cry played; the reload follows five seconds later.
    bool Die();
    // The saved game of the episode is loaded, or the level restarts when there is none (or it cannot be read).
    bool Reload();
    // The script "EndAct": the next frame ends the act as completed.
    void RequestEnd() { m_bEndRequested = true; }
    // Records the act's time and, unless the window is hidden, lets the level go and returns to the menus; an act
    // not completed forgets the episode and act.
    bool End(int iCompleted);
    // The pause menu's "Main menu": the act ends, not completed, and the way back is the pause menu's (Returning).
    bool LeaveToMenus();
    // The pause menu's black has held: the front end's scene loads (it is asked again while it is not in); the
    // state is MenuScene once it is in. Taken in Returning.
    bool LoadMenuScene();
    // The front end's scene (the application's game node) is in.
    bool HasMenuScene() const { return VnActHost::GetInstance().HasMenuScene(); }
    // The pause menu's fade is over the menus, which it opens next: the mirror output goes off at the lowest
    // graphics level and the screens' managers are reset. Taken in MenuScene.
    bool ArriveFromPauseMenu();

    // --- the frame's steps, in the order the game manager's frame takes them ---
    // The act script's first step ("BeginAct" of the node "Act<n>Script:0"), once each start of the level has
    // settled and the script's chunk has run.
    void StepActScript();
    // The script's end request ends the act as completed.
    void StepEndRequest();
    // The engine has settled after the act's end: the next act, the episode's end, or the menus.
    void StepLeaving();
    // The end credits and the end pop-up have run: the main menu.
    void StepEnding();
    // The level's load (and its saved game) has settled.
    void StepLoading();
    // The death's five seconds run out: the reload.
    void StepDying(float fFrameSeconds);
    // The countdown after the menus' choice.
    void StepStarting();

private:
    void Enter(VnActState eState) { m_eState = eState; }
    // The act's level is gone: no act in play, and the host unloads what was left.
    void ArriveAtMenus();
    // The level (and its saved game) is in.
    void LoadSettled();
    // The rules forgot the act of the level in play (a saved game was read into it): it is learnt again, and its
    // own managers start afresh as for a loaded act.
    void RelearnLevelAct();
    // Asks the host for the act's level (without a host, the rules only record the act).
    void LoadLevel(int iEpisode, int iAct);
    // The countdown to an act of the tile's episode starts behind the load screen.
    void CountDownTo(int iTile, int iActChoice, int iEpisode);

    VnAdventureGameManager& m_game;
    VnActState m_eState = VnActState::None;
    // The state the hero died in, which a restart without a saved game goes back to.
    VnActState m_eBeforeDeath = VnActState::None;
    // Seconds since the hero died (the reload comes at DEATH_RELOAD_SECONDS).
    float m_fDeathTimer = 0.0f;
    int m_iLastActCompleted = 0;
    bool m_bLevelLeft = false;
    bool m_bEndRequested = false;
    // The act was left from the pause menu, which leads the way back to the menus.
    bool m_bByPauseMenu = false;
    int m_iStartCountdown = -1;
    int m_iActChoice = -1;
    int m_iChosenTile = -1;
    int m_iLoadState = 0;
    uint32_t m_uiLevelStarts = 0;
    // The level start whose act script took its first step.
    uint32_t m_uiActScriptBegun = 0;
    // The act whose level the host loads or holds (-1: none asked for).
    int m_iLevelEpisode = -1;
    int m_iLevelAct = -1;
};
