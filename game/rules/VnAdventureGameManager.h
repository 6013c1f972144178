// The game's rule keeper: the current episode and act (learnt from the act's
// life, as the level's load ends), the act's play time, the act's life (VnActLife: its start,
// pause, death and reload, end, the episode end and the return to the menus),
// the title and end-credit packages, the game's sound bank, the pause requests of the game
// screens, the released-episode count for the menus, the options, and the
// episode data folders; the player profiles (VnPlayerProfiles), the saved
// games (VnSavedGames) and the camera behind the player (VnPlayerCamera) are
// its own parts, reached by accessor. One instance exists while the
// managers live; it calls the libraries below it directly (VnGameLevel),
// the screens and the script host above it through their seams
// (VnGameScreenServices, VnGameScriptServices).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/VnAdventureGame_AudioManager.h"
#include "core/containers/VnString.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageHandlerBase.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnAdventureGameMessageHandler.h"
#include "game/rules/VnGameOptions.h"
#include "game/rules/VnKrovalSpeechLights.h"
#include "game/rules/VnPlayerCamera.h"
#include "game/rules/VnPlayerProfiles.h"
#include "game/rules/VnSavedGames.h"
#include "game/rules/VnTitleCards.h"

class VnCollisionObject;
class VnSgActorNode;
class VnFileManagerBase;
class VnXmlDocument;

class VnAdventureGameManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAdventureGameManager)

public:
    VnAdventureGameManager();
    ~VnAdventureGameManager() override;

    // The slot the type record names as the owning manager.
    // After the engine's managers (and the shadow manager), before the game's screens and rule books.
    static constexpr int32_t PRIORITY = 1;
    inline static VnManagerBase* ms_pInstance = nullptr;
    // The one instance while it lives (null otherwise).
    static VnAdventureGameManager* GetInstance() { return static_cast<VnAdventureGameManager*>(ms_pInstance); }

    // --- node and manager operations overridden ---
    // The editor's icon and category "AdventureGame", and the stored properties.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Joins the message handlers; episode and act unknown, no act end pending. 1.
    int OnInit() override;
    // Puts the camera controller into the default scene.
    void OnPostInit() override;
    // Joins the application's per-frame update list; 1.
    int Open() override;
    // Saves every profile.
    int Close() override;
    // Unloads the game sound bank.
    void Cleanup() override;
    // The level's state goes (cut-scene, pause owners, dialogue), then the base reset.
    int Reset() override;
    // The frame's steps with the clock's frame time (see UpdateFrame).
    void Update() override;
    // String events "OnCutSceneStart" and "OnCutSceneEnd" start and end the actors' cut-scene.
    void OnMessage(VnMessage& message) override;

    // The actors' cut-scene: the camera takes no targets while it runs.
    void BeginActorCutscene();
    void EndActorCutscene();

    // The camera behind the player (VnPlayerCamera): its controller is made at OnInit and added to the default
    // scene by OnPostInit and after a return to the menus.
    VnPlayerCamera& Camera() { return m_camera; }
    const VnPlayerCamera& Camera() const { return m_camera; }

    VnAdventureGameMessageHandler& GetMessageHandler() { return m_messageHandler; }
    VnKrovalSpeechLights* GetKrovalSpeech() const { return m_pKrovalSpeech.get(); }

    // --- episodes and acts ---
    int GetEpisode() const { return m_iEpisode; }
    int GetAct() const { return m_iAct; }
    void SetEpisodeAct(int iEpisode, int iAct)
    {
        m_iEpisode = iEpisode;
        m_iAct = iAct;
        m_life.ActChanged(iEpisode != -1 && iAct != -1);
    }
    // "Data/Episode_%d" for episodes above 0, else "Data/Prototype".
    static std::string VnGetEpisodeDataFolder(int iEpisode);
    // 1 when the three act workspaces of the episode can be opened.
    int IsEpisodeInstalled(int iEpisode) const;
    // Episode and act from a workspace name ("Episode2_Act3", in any folder,
    // with its extension; "Boot" gives 0 and 0 and answers 0). 1 when both were read.
    static int ParseEpisodeActFromName(const char* pcName, int& iEpisode, int& iAct);
    // The main menu's tile to its episode (tiles 0 to 4); -1 for another tile.
    static int GetTileEpisode(int iTile);

    // --- per frame ---
    // The frame's steps: the act script's first step, the act-end request, the
    // return to the menus, the episode end, the sound bank, the level load, the
    // death timer, play time, the start countdown (those of the act's life in
    // its order), the title packages, the dialogue cool-down. Play time grows
    // while an act is known, no return is pending and the clock is not paused.
    void UpdateFrame(float fFrameSeconds, bool bClockPaused);

    // --- the act's life (VnActLife: start, pause, death and reload, end, back to the menus) ---
    VnActLife& GetActLife() { return m_life; }
    const VnActLife& GetActLife() const { return m_life; }
    // The act's level leaves play (the act's life ends it): the sound bank goes back to loading, the inventory
    // ring closes and forgets its actor, the speech lights clear, every sound stops and the title packages go.
    void LeaveLevel();
    // The next act's countdown starts: its sound bank is asked for afresh.
    void RestartSoundBank() { m_iSoundBankStage = 0; }
    // The checkpoint file names follow the episode and act in play.
    void UpdateCheckpointPaths();
    // The actors' cut-scene mode (BeginActorCutscene to EndActorCutscene).
    bool IsInCutScene() const { return m_iInCutScene != 0; }
    void CapDifficultyDelays();
    // A screen the player opens over the act (the inventory ring, the collections) is refused now: the game is
    // not running, a blocking pop-up is up, the hero is dying or the act is ending (any manager's act).
    static bool IsPlayerScreenRefused();

    // --- the title text and the end credits ---
    // The speech lights clear, and the episode's title card and end credits load (the old ones released).
    void StartTitleLoads();
    // The episode's title card and end credits (VnTitleCards).
    VnTitleCards& Titles() { return m_titles; }

    // --- collected items of the current profile ---
    // Marks the profile's collectables collected and switches their level nodes off.
    void RestoreCollectables();

    // --- saved games and checkpoints ---
    // The episode's saved game of the profile in use: checkpoints, loading, the pending and applied game.
    VnSavedGames& GetSavedGames() { return m_savedGames; }
    const VnSavedGames& GetSavedGames() const { return m_savedGames; }
    // The manager's own state in a saved game (VnSavedGames::SaveState, LoadState).
    void SaveState(VnAttribute* pRoot) override;
    void LoadState(VnAttribute* pRoot) override;
    // Starts the music a loaded saved game recorded.
    void OnPostLoad() override;

    // --- the player's actor and the actors' queries (VnAdventureGameActors.cpp) ---
    // The actors in a manager's list, each held counted.
    static std::vector<VnNodeRef> ListActors(VnManagerBase& manager);
    // The actor the camera follows (null: none); the camera controller binds to it once it exists.
    void SetPlayerActor(VnSgActorNode* pActor);
    VnSgActorNode* GetPlayerActor() const;
    // The actor under the player's control (counted); every other actor of the manager becomes an NPC.
    void SetControlledActor(VnSgActorNode* pActor);
    VnSgActorNode* GetControlledActor() const;
    // The actors fade as the camera comes near them (after the frame's updates), except in a cut-scene.
    void LateUpdate() override;
    // Over the actors hostile to the player (relationship 1): the highest alert level, and whether
    // a sight-warning, motion or hearing-warning sensor is full (100) or raised (not 0).
    uint32_t GetHighestAlertLevel();
    bool IsAnySensorFull();
    bool IsAnySensorRaised();
    // The actor the first sensing actor detects (no relationship test); null when none.
    VnSgActorNode* FindSensedTarget();
    // The first actor of the game manager's list whose physics body is the one given (a ray's or a shot's hit);
    // null when none (a wall, a prop, no body). The list is that of the manager the actor types are registered
    // with: this manager in the program, whatever stands in for it where the actors live without it.
    static VnSgActorNode* FindActorByBody(const VnCollisionObject* pBody);

    // --- the game's sound bank ---
    VnAdventureGame_AudioManager& GetSoundBank() { return m_gameSoundBank; }
    int GetSoundBankStage() const { return m_iSoundBankStage; }

    // --- options applied to the managers that use them ---
    // Volumes, the tutorials switch and the subtitle type reach the audio, overlay and narrative managers.
    void ApplyOptions();

    // --- pause requests of the game screens ---
    // The game clock is paused while at least one owner asks for it; ignored
    // unless the application runs.
    void RequestPause(const void* pOwner, bool bOn);
    // The act has been left: whoever held the game paused no longer holds it (the clock's pause is left as it is).
    void ForgetPauseOwners() { m_pauseOwners.clear(); }
    bool IsPauseRequested() const { return !m_pauseOwners.empty(); }
    float GetPlayTime() const { return m_fPlayTime; }
    float& GetPlayTimeRef() { return m_fPlayTime; }
    void SetReleasedEpisodeCount(int i) { m_iReleasedEpisodes = i; }
    int GetReleasedEpisodeCount() const { return m_iReleasedEpisodes; }

    // --- loading ---
    // The manager's loading flag, for readers that hold the manager as const.
    using VnManagerBase::IsLoading;
    bool IsLoading() const { return (GetManagerFlags() & VN_MF_LOADING) != 0; }

    // --- profiles and options ---
    // The player profiles, the one in use and the notices for the player (VnPlayerProfiles).
    VnPlayerProfiles& GetProfiles() { return m_profiles; }
    const VnPlayerProfiles& GetProfiles() const { return m_profiles; }
    void WriteOptionsToProfile(PlayerProfile& profile) const;
    // The profile's options become the options in play and reach the managers that use them.
    void ReadOptionsFromProfile(const PlayerProfile& profile);
    // An act started by its switches plays as the profile "Default" (listed, or made and listed), so that its
    // checkpoints, progress and cards go to one profile the front end offers afterwards. False (the default
    // profile stays in use) when no profile of that name can be used.
    bool UseActStartProfile();

    // The options kept in the profiles (the current profile's, while one is chosen).
    VnGameOptions& GetOptions() { return m_options; }
    const VnGameOptions& GetOptions() const { return m_options; }
    static constexpr int kNewProfileMouseSensitivity = VnGameOptions::kNewProfileMouseSensitivity;

    // Where the episode files are looked up: the file manager when given, else
    // the disk under the data root.
    void SetFileManager(VnFileManagerBase* p) { m_pFiles = p; }
    void SetDataRoot(const std::string& root) { m_dataRoot = root; }

    // The checkpoint file names of the act in play ("C:/e<episode>_a<act>_Temp.xml"; "C:/Temp.xml" before an act).
    const VnString& GetSaveCheckpointPath() const { return m_saveCheckpoint; }
    const VnString& GetLoadCheckpointPath() const { return m_loadCheckpoint; }
    // Enemy reaction delays ("PursueDelay", "GuardDelay"), capped after a death.
    float GetPursueDelay() const { return m_fPursueDelay; }
    float GetGuardDelay() const { return m_fGuardDelay; }
    void SetReactionDelays(float fPursue, float fGuard)
    {
        m_fPursueDelay = fPursue;
        m_fGuardDelay = fGuard;
    }
    // Whether the player may start a dialogue, and the seconds before the next may start.
    bool IsDialogueEnabled() const { return m_iDialogueEnabled != 0; }
    void SetDialogueEnabled(bool b) { m_iDialogueEnabled = b ? 1 : 0; }
    float GetDialogueCooldown() const { return m_fDialogueCooldown; }
    void SetDialogueCooldown(float f) { m_fDialogueCooldown = f; }

private:
    VnString m_saveCheckpoint = "C:/Temp.xml";
    VnString m_loadCheckpoint = "C:/Temp.xml";
    // Stored properties the game keeps and saves (the actors' cut-scene).
    float m_afAUD[4] = {46.0f, 3.0f, 20.0f, 3.0f};
    uint32_t m_uiOffBlackOrAlpha = 0;
    uint32_t m_iInCutScene = 0;
    VnGameOptions m_options;
    VnPlayerProfiles m_profiles{m_options};
    float m_fPursueDelay = 3.0f;
    float m_fGuardDelay = 1.5f;
    int m_iDialogueEnabled = 1;
    float m_fDialogueCooldown = 0.0f;
    VnPlayerCamera m_camera{*this};

    void UpdateSoundBank();
    // Holds back the input still held when the player's controls take hold again (m_bPlayerInputLive).
    void HoldBackInputOnReturnToPlay(bool bClockPaused);

    VnAdventureGame_AudioManager m_gameSoundBank;
    VnAdventureGameMessageHandler m_messageHandler;
    // The Kroval rigs' head lights (the enemies' controller, or a stand-in); made by OnInit.
    std::unique_ptr<VnKrovalSpeechLights> m_pKrovalSpeech;
    int m_iSoundBankStage = 0;
    VnTitleCards m_titles;
    int m_iEpisode = -1;
    int m_iAct = -1;
    int m_iReleasedEpisodes = 0;
    float m_fPlayTime = 0.0f;
    VnFileManagerBase* m_pFiles = nullptr;
    std::string m_dataRoot;
    std::vector<const void*> m_pauseOwners;
    // Counted, so that an actor removed with its level is never reached through them.
    VnNodeRef m_playerActor;
    VnNodeRef m_controlledActor;
    VnActLife m_life{*this};
    // The player's controls took hold last frame (HoldBackInputOnReturnToPlay).
    bool m_bPlayerInputLive = false;
    VnSavedGames m_savedGames{*this};
};
