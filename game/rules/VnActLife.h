// VnActLife: the one owner of an act's life, from the menus' choice to the
// return to them. The episode menu starts an act through it, the pause menu
// leaves through it, the hero's death reloads through it and the script's
// "EndAct" ends through it; everyone else asks it what state the act is in.
// Its steps run from the game manager's frame step, in the order the frame
// needs them. What it needs of the engine side (the level's workspace, which
// only the application holds) goes through VnActHost, told when to act: the
// application never polls the game for it.
//
// States and what moves between them (anything else is refused and changes nothing):
//   None      no act in play (the menus, or an act the rules only know by name)
//   Starting  an act chosen from the menus waits for the load screen: Step -> Loading
//   Loading   the level (and the saved game, if any) loads: settled -> Playing
//   Playing   Pause -> Paused, Die -> Dying, End -> Leaving
//   Paused    the pause menu is up: Resume -> Playing, End -> Leaving (its "Main menu")
//   Dying     five seconds of fade: Reload -> Loading (a saved game) or Playing (a restart)
//   Leaving   the act's level is let go and the engine settles: -> Starting (the next act),
//             Ending (the episode's last act) or None (the menus; the level is unloaded)
//   Ending    the end credits and the episode's end pop-up: -> None (the main menu; unloaded)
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
    Ending,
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

    VN_LIBRARY_SERVICE_DECLARE(VnActHost)
};

class VnActLife
{
public:
    explicit VnActLife(VnAdventureGameManager& game) : m_game(game) {}

    VnActState GetState() const { return m_eState; }
    bool IsLeaving() const { return m_eState == VnActState::Leaving; }
    bool IsDying() const { return m_eState == VnActState::Dying; }
    bool IsEnding() const { return m_eState == VnActState::Ending; }
    // The pause menu may open or close: not while the hero dies or the act is being left.
    bool MayPause() const { return m_eState != VnActState::Dying && m_eState != VnActState::Leaving; }
    // The act that was left is still loaded and is no act to learn again from the loaded workspaces.
    bool IsLevelLeft() const { return m_bLevelLeft; }
    // The act's countdown after the menus chose it (-1: none running).
    int GetStartCountdown() const { return m_iStartCountdown; }

    // --- transitions; each answers whether it was taken ---
    // The menus chose a tile's episode and an act choice (0 to 2 an act less one, 3 continue): the load screen
    // opens and the act starts ten frames later.
    bool RequestStart(int iTile, int iActChoice);
    // Loads act (choice + 1) of the tile's episode (continue: the saved game, else after the last act reached).
    bool Start(int iActChoice, int iTile);
    // A level's load was asked for (an act, a saved game's act, or the act's own level for its saved game); an act
    // being left stays Leaving until its return is done.
    void BeginLoading();
    // The level's load ended without a level: no act is in play.
    void LoadFailed();
    // The act became known without a load of ours (learnt from a workspace loaded before).
    void ActLearnt();
    // The rules were told another episode and act (bKnown: not -1): an episode's end that was running stops.
    void ActChanged(bool bKnown);
    // No workspace is loaded any more: the act left is gone.
    void ForgetLeftLevel() { m_bLevelLeft = false; }
    // The manager starts afresh: no act in play, nothing being left.
    void Reset();
    bool Pause();
    bool Resume();
    // The hero died: subtitles skipped, the fade shown, the death cry played; the reload follows five seconds later.
    bool Die();
    // The saved game of the episode is loaded, or the level restarts when there is none (or it cannot be read).
    bool Reload();
    // Records the act's time and, unless the window is hidden, lets the level go and returns to the menus; an act
    // not completed forgets the episode and act.
    bool End(int iCompleted);
    // The pause menu's "Main menu": the act ends, not completed.
    bool LeaveToMenus() { return End(0); }
    // The pause menu's last step: the front end's scene is in (false while it is not; its load is started once),
    // so the menus may show.
    bool LoadMenuScene();
    // The front end's scene (the application's game node) is in.
    static bool HasMenuScene();
    // The pause menu has closed over the menus, which it opens next: the mirror output goes off at the lowest
    // graphics level and the screens' managers are reset.
    void ArriveFromPauseMenu();

    // --- the frame's steps, in the order the game manager's frame takes them ---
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

    VnAdventureGameManager& m_game;
    VnActState m_eState = VnActState::None;
    // The state the hero died in, which a restart without a saved game goes back to.
    VnActState m_eBeforeDeath = VnActState::None;
    // Seconds since the hero died (the reload comes at DEATH_RELOAD_SECONDS).
    float m_fDeathTimer = 0.0f;
    int m_iLastActCompleted = 0;
    bool m_bLevelLeft = false;
    int m_iStartCountdown = -1;
    int m_iActChoice = -1;
    int m_iChosenTile = -1;
};
