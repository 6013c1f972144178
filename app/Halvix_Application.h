// Halvix_Application: the game's application. It gives the display defaults and
// the title, reads the settings document and the game's switches, loads an
// episode's act as a workspace (or asks for the front end's first menu), and
// owns the game's rule keeper with the player profiles.
#pragma once

#include <memory>
#include <string>

#include "app/UserPreset.h"
#include "core/containers/VnString.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnExitLink.h"
#include "game/rules/VnGameSettings.h"
#include "platform/application/VnApplication.h"

// The game's title: the window caption and the application's name.
inline constexpr const char* VN_GAME_TITLE = "Corvane: Lornwick";

class VnFrontEnd;

class Halvix_Application : public VnApplication, private VnActHost
{
public:
    Halvix_Application();
    ~Halvix_Application() override;

    // slot 40: the per-frame hook: hands the released-episode count on and
    // finishes a pending act load
    void Update() override;
    // Only messages with the flag bit reach the node's own handling.
    void OnMessage(VnMessage& message) override;
    // slot 73, 74: the settings document (while the window manager opens)
    void LoadSettings() override;
    bool SaveSettings() override;
    // One game per user at a time: takes the lock, or says the game is already running and answers false.
    // The program asks before anything opens a window; LoadSettings asks for an application made without it.
    bool LockInstance();
    // slot 150: the game's switches; loads the chosen act or asks for menu 1; answers 1
    int OnStartUp() override;
    // slot 151
    int OnShutDown() override;
    // slot 163: starts loading an act's workspace (act below 1 loads act 1)
    using VnApplication::LoadEpisodeAct;
    void LoadEpisodeAct(int iEpisode, int iAct);
    // slot 169, 170, 171
    void ApplyQualitySetting() override;
    void ChooseDefaultResolution() override;
    void FetchReleasedEpisodes() override;

    int GetGameSwitchParameters(const char* pcLower) const override;

    // The front end's screens: OnStartUp opens the first menu when no episode was given, and every frame steps
    // them. Without a front end the prototype act is played instead of the menus.
    void SetFrontEnd(VnFrontEnd* pFrontEnd) { m_pFrontEnd = pFrontEnd; }
    int GetRequestedMenu() const { return m_iRequestedMenu; }
    // The start-up cannot go on (the front end's own data is missing): the
    // message is logged, the program ends and reports the failure.
    void FailStartUp(const char* pcMessage) override;

    int GetReleasedEpisodeCount() const { return m_iReleasedEpisodes; }
    // The publisher's host for the released-episode count ("" : no request is made).
    void SetPublisherHost(const char* pc) { m_publisherHost = pc ? pc : ""; }
    void SetAccountHost(const char* pc) { m_accountHost = pc ? pc : ""; }
    int GetFirstStartFlag() const { return m_settings.m_bFirstStart ? 1 : 0; }
    void ClearFirstStartFlag() { m_settings.m_bFirstStart = false; }
    VnExitLink* GetExitLink() { return &m_exitLink; }
    // The exit-link request, as the menus reach it through the application.
    void* GetGameObjectA() override { return &m_exitLink; }
    char* GetInstallationText() { return m_acInstallationText; }
    VnGameSettings& GetSettings() { return m_settings; }
    // The registered game manager (one of the application's own when the types
    // were not registered, as in a test that starts no managers).
    VnAdventureGameManager& GetGameManager();
    VnNodeBase* GetBloomNode() const { return m_bloomNode.Get(); }
    VnNodeBase* GetGridInstance() const { return m_gridInstance.Get(); }
    const UserPreset* GetSelectedPreset() const { return m_pSelectedPreset; }
    int GetLoadState() const { return m_iLoadState; }
    int GetEpisode() const { return m_iEpisode; }
    int GetAct() const { return m_iAct; }
    const std::string& GetActPath() const { return m_actPath; }

    // The act workspace last loaded (null until one has loaded).
    VnNodeBase* GetStartWorkspace() const { return m_levelRoot.Get(); }
    // While an act is in play with no screen open over it (menu, load screen, pause menu, inventory ring,
    // collections, decision, fact card or pop-up, mini-game) and the window has the focus, the window holds the
    // pointer, so that the mouse turns the camera as far as it moves; otherwise the pointer is free.
    bool IsPointerHeld() const { return m_bPointerHeld; }
    // True once the requested act has been taken (loaded or failed).
    bool IsStartDone() const { return m_bStartDone; }
    // The drive mode ("-Drive"), or null when it does not run.
    VnNodeBase* GetDriveMode() const { return m_driveMode.Get(); }
    // True when the start-up workspace could not be loaded: the program has nothing to show.
    bool HasStartFailed() const { return m_bStartFailed; }
    // The program ends (asks to close) when its start-up loads nothing; tests that go on without it do not.
    void SetQuitWhenStartFails(bool bQuit) { m_bQuitWhenStartFails = bQuit; }
    // After start-up every seam and library service is checked against the seam
    // table (VnCheckSeams): one whose provider is built but not installed fails
    // the start-up with a message. The program and its walks check; tests that
    // start only part of it do not.
    void SetCheckSeams(bool bCheck) { m_bCheckSeams = bCheck; }

    // What the start-up found in the default window's scenes.
    struct SceneSummary
    {
        uint32_t m_uiScenes = 0;
        uint32_t m_uiMeshes = 0;
        uint32_t m_uiLights = 0;
        uint32_t m_uiCameras = 0;
        VnString m_cameraName; // the camera the default window looks through
    };
    const SceneSummary& GetSceneSummary() const { return m_summary; }
    // The default window looks through the first camera of its scenes; the
    // summary counts what they hold. Runs when an act's workspace is in.
    void SetUpStartScene();

private:
    // F5 to F10 start the mini-games through the prototype act's script node (episode 0 only).
    void StartPrototypeMiniGames();
    // The bloom node and the disabled editor grid join the default scene; the overlay's debug mode goes off.
    void StartSceneGadgets();
    // Whether the window should hold the pointer now (IsPointerHeld), and the switch when that changes.
    bool WantsPointerHeld();
    void UpdatePointerHold();
    // Takes the ended act's workspace away (its scenes, foes, textures, sounds and meshes).
    void UnloadPastLevel();
    // The act's life tells the application when an ended act's level leaves play and when it goes. It goes in the
    // next frame's hook, after the screens' step: unloaded at once, inside the managers' update, it was taken away
    // before the front end had opened the main menu over the episode's end, and the menu never came.
    // An act the menus start, or a saved game's other act, loads as the switches load it.
    void LoadAct(int iEpisode, int iAct) override { LoadEpisodeAct(iEpisode, iAct); }
    void KeepLeftLevel() override;
    void UnloadLeftLevel() override { m_bUnloadLeftLevel = true; }

    SceneSummary m_summary;
    bool m_bStartDone = false;
    bool m_bStartFailed = false;
    bool m_bMiniGameScriptReady = false;
    bool m_bPointerHeld = false;
    bool m_bQuitWhenStartFails = false;
    bool m_bCheckSeams = false;
    VnNodeRef m_pendingLoad; // the queued act load, until it is done
    VnNodeRef m_levelRoot;   // the act workspace last loaded
    // The act workspace of an act that has ended, taken away once the next act's load starts or the menus show.
    VnNodeRef m_pastLevel;
    bool m_bUnloadLeftLevel = false;
    int m_iLoadState = 0;
    int m_iEpisode = -1;
    int m_iAct = 1;
    std::string m_actPath;
    int m_iReleasedEpisodes = -1;
    int m_iRequestedMenu = 0;
    VnFrontEnd* m_pFrontEnd = nullptr;
    std::string m_publisherHost;
    std::string m_accountHost;
    VnExitLink m_exitLink;
    char m_acInstallationText[44] = {};
    const UserPreset* m_pSelectedPreset = nullptr;
    VnGameSettings m_settings;
    // The display size this run opened with, and whether a start-up switch gave it (not kept in the document).
    bool m_bRunSizeFromSwitches = false;
    uint32_t m_uiRunWidth = 0;
    uint32_t m_uiRunHeight = 0;
    std::unique_ptr<VnAdventureGameManager> m_pOwnGameManager;
    VnNodeRef m_bloomNode;
    VnNodeRef m_gridInstance;
    VnNodeRef m_driveMode; // the drive mode ("-Drive"), when it runs
    int m_iInstanceLock = -1;
};
