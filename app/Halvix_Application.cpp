#include "app/Halvix_Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "app/VnDriveMode.h"
#include "app/VnInstallSeams.h"
#include "audio/VnAudioManager.h"
#include "core/log/VnLog.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "debugui/VnROSManager.h"
#include "game/actors/VnActorGameServices.h"
#include "game/rules/VnExitLink.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameSwitches.h"
#include "game/rules/VnReleasedEpisodes.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/screens/VnAdventureGame_MenuBase.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "host/window/VnHostCursor.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/input/VnInputManager.h"
#include "platform/records/VnWorkspaceManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnGadgets.h"
#include "script/VnLuaScriptNodes.h"

namespace
{
// Counts the meshes, lights and cameras under a scene node; answers the first
// camera met in depth-first order. The editor's grid is not part of the scene.
VnSgCameraNode* CountSceneNodes(VnSgNode* pNode, Halvix_Application::SceneSummary& rSummary, const VnNodeBase* pSkip)
{
    VnSgCameraNode* pFirst = nullptr;
    // An explicit stack: a deep scene must not run the program out of its own.
    std::vector<VnSgNode*> stack;
    if (pNode) stack.push_back(pNode);
    while (!stack.empty()) {
        VnSgNode* p = stack.back();
        stack.pop_back();
        if (p == pSkip) continue;
        if (p->IsKindOfName("VnSgEntityNode")) ++rSummary.m_uiMeshes;
        if (p->IsKindOfName("VnSgLightNode")) ++rSummary.m_uiLights;
        if (auto* pCamera = VnNodeAs<VnSgCameraNode>(p)) {
            ++rSummary.m_uiCameras;
            if (!pFirst) pFirst = pCamera;
        }
        // Children pushed last-first, so that the first child is visited first.
        std::vector<VnSgNode*> children;
        for (VnSgNode* c = p->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return pFirst;
}

// The settings' view of the window manager's graphics settings.
class WindowSettingsTarget : public VnSettingsTarget
{
public:
    explicit WindowSettingsTarget(VnWindowManagerBase* pWindows) : m_pWindows(pWindows) {}
    int GetAspectClass() override { return m_pWindows ? m_pWindows->GetDisplayAspectClass() : 1; }
    uint32_t GetShaderModel() override { return VnGraphicsSettings::GetShaderModel(); }
    void SetQuality(uint32_t ui) override
    {
        if (m_pWindows) m_pWindows->GetGraphicsSettings().SetQuality(ui);
    }
    void SelectQuality(uint32_t ui) override
    {
        if (m_pWindows) m_pWindows->GetGraphicsSettings().SelectQuality(ui);
    }
    uint32_t GetSelectedQuality() override
    {
        return m_pWindows ? m_pWindows->GetGraphicsSettings().m_uiSelectedQuality : 0;
    }
    uint32_t GetAppliedQuality() override
    {
        return m_pWindows ? m_pWindows->GetGraphicsSettings().m_uiAppliedQuality : 0;
    }
    int32_t GetLevelOfDetail() override { return m_pWindows ? m_pWindows->GetGraphicsSettings().m_iLevelOfDetail : 0; }
    void SetLevelOfDetail(int32_t i) override
    {
        if (m_pWindows) m_pWindows->GetGraphicsSettings().m_iLevelOfDetail = i;
    }
    int32_t GetTextureSize() override { return static_cast<int32_t>(VnGetRenderSettings().m_uiDetailLevel); }
    void SetTextureSize(int32_t i) override { VnGetRenderSettings().m_uiDetailLevel = static_cast<uint32_t>(i); }

private:
    VnWindowManagerBase* m_pWindows;
};

// The presets "-User" chooses from: the player's and two for developers.
UserPreset g_playerPreset("Player");
UserPreset g_developerPreset("Developer");
UserPreset g_capturePreset("Capture");
UserPreset* const g_apPresets[3] = {&g_playerPreset, &g_developerPreset, &g_capturePreset};

} // namespace

Halvix_Application::Halvix_Application()
{
    VnDisplaySettings& display = *GetDisplaySettings();
    display.m_uiWidth = 1280;
    display.m_uiHeight = 720;
    display.m_uiColourBits = 32;
    display.m_uiSecondBitDepth = 32;
    display.m_uiVsync = 1;
    display.m_uiRate = 60;
    display.m_uiWindowed = 1;
    display.m_uiHosted = 0;
    display.m_uiModeWord = 0;
    display.m_uiFlag9 = 1;
    SetTitle(VN_GAME_TITLE);
    SetName(VN_GAME_TITLE);
    VnActHost::Set(this);
}

VnAdventureGameManager& Halvix_Application::GetGameManager()
{
    VnAdventureGameManager* pManager = VnAdventureGameManager::GetInstance();
    if (!pManager) {
        m_pOwnGameManager = std::make_unique<VnAdventureGameManager>();
        pManager = m_pOwnGameManager.get();
    }
    return *pManager;
}

void Halvix_Application::OnMessage(VnMessage& message)
{
    if (message.GetFlag()) VnApplication::OnMessage(message);
}

Halvix_Application::~Halvix_Application()
{
    // The page the front end chose, opened as the program ends.
    if (m_exitLink.m_iMode == 1)
        VnOpenExitLink(m_exitLink.m_iMode, m_exitLink.m_iIndex, m_publisherHost, m_accountHost);
    VnUnlockGameInstance(m_iInstanceLock);
    VnActHost::Remove(this);
}

void Halvix_Application::FetchReleasedEpisodes()
{
    m_iReleasedEpisodes = -1;
    m_iReleasedEpisodes = VnFetchReleasedEpisodeCount(m_publisherHost);
}

void Halvix_Application::ChooseDefaultResolution()
{
    WindowSettingsTarget target(VnWindowManagerBase::GetInstance());
    m_settings.ChooseDefaultResolution(target);
    GetDisplaySettings()->m_uiWidth = m_settings.m_uiWidth;
    GetDisplaySettings()->m_uiHeight = m_settings.m_uiHeight;
}

void Halvix_Application::ApplyQualitySetting()
{
    WindowSettingsTarget target(VnWindowManagerBase::GetInstance());
    m_settings.ApplyQualitySetting(target, 0);
}

bool Halvix_Application::LockInstance()
{
    if (m_iInstanceLock >= 0) return true;
    m_iInstanceLock = VnLockGameInstance();
    if (m_iInstanceLock != -2) return true; // -1: no folder to lock in; the game runs without the check
    std::fprintf(stderr, "%s is already running.\n", VN_GAME_TITLE);
    std::fflush(stderr);
    return false;
}

void Halvix_Application::LoadSettings()
{
    // One game per user at a time: a second one ends at once.
    if (!LockInstance()) std::_Exit(0);
    FetchReleasedEpisodes();
    if (m_settings.ReadSwitches(GetArguments()) == VnGameSettings::SWITCHES_SHOW_BUILD_ID) {
        // The build-id notice, then the program ends at once with success.
        std::printf("Build ID: NONE\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    // The game runs full screen, unless the engine switch "-fullscreen false" asked
    // for a window in so many words (a desktop player's or a test's choice).
    bool bWindowAsked = false;
    const VnArray<VnString>& words = GetArguments();
    for (int i = 0; i + 1 < words.GetSize(); ++i)
        if (strcasecmp(words[i].GetCStr(), "-fullscreen") == 0 && strcasecmp(words[i + 1].GetCStr(), "false") == 0)
            bWindowAsked = true;
    if (!bWindowAsked) GetDisplaySettings()->m_uiWindowed = 0;
    WindowSettingsTarget target(VnWindowManagerBase::GetInstance());
    m_settings.Load(VnGetSettingsPath(), target);
    // Full screen takes the saved size. A window asked for on the command line takes the size the
    // same line gave ("-resx", "-resy") for this run, and the saved size for what it did not give.
    VnDisplaySettings& rDisplay = *GetDisplaySettings();
    const bool bSwitchesWin = bWindowAsked && !m_settings.m_bSafeMode;
    const bool bWidth = bSwitchesWin && IsWidthFromSwitch(), bHeight = bSwitchesWin && IsHeightFromSwitch();
    if (!bWidth) rDisplay.m_uiWidth = m_settings.m_uiWidth;
    if (!bHeight) rDisplay.m_uiHeight = m_settings.m_uiHeight;
    m_bRunSizeFromSwitches = bWidth || bHeight;
    m_uiRunWidth = rDisplay.m_uiWidth;
    m_uiRunHeight = rDisplay.m_uiHeight;
}

bool Halvix_Application::SaveSettings()
{
    // A size that only the command line gave is this run's, not the player's choice: the document keeps the
    // saved one (a quality changed in the options would otherwise store the switches' size).
    const VnDisplaySettings& rDisplay = *GetDisplaySettings();
    if (!m_bRunSizeFromSwitches || rDisplay.m_uiWidth != m_uiRunWidth || rDisplay.m_uiHeight != m_uiRunHeight) {
        m_settings.m_uiWidth = rDisplay.m_uiWidth;
        m_settings.m_uiHeight = rDisplay.m_uiHeight;
    }
    WindowSettingsTarget target(VnWindowManagerBase::GetInstance());
    return m_settings.Save(VnGetSettingsPath(), target);
}

int Halvix_Application::GetGameSwitchParameters(const char* pcLower) const
{
    // The game's switches (read by VnReadGameSwitches and the settings), in lower case.
    static const struct
    {
        const char* pcName;
        int iParameters;
    } s_aSwitches[] = {{"-user", 1},           {"-episode", 1}, {"-act", 1},      {"-recordcheckpoints", 0},
                       {"-gamedifficulty", 0}, {"-noaudio", 0}, {"-safemode", 0}, {"-showbuildid", 0},
                       {"-drive", 0}};
    for (const auto& entry : s_aSwitches)
        if (std::strcmp(pcLower, entry.pcName) == 0) return entry.iParameters;
    return -1;
}

int Halvix_Application::OnStartUp()
{
    auto* pFiles = static_cast<VnFileManagerBase*>(GetFileManager());
    VnAdventureGameManager& game = GetGameManager();
    game.SetFileManager(pFiles);
    StartSceneGadgets();
    game.ApplyOptions();
    const char* apcNames[3];
    for (int i = 0; i < 3; ++i) apcNames[i] = g_apPresets[i]->m_name.GetCStr();
    const VnGameSwitches switches = VnReadGameSwitches(GetArguments(), apcNames, 3);
    if (switches.m_iPreset >= 0) {
        m_pSelectedPreset = g_apPresets[switches.m_iPreset];
        g_apPresets[switches.m_iPreset]->Apply();
    }
    if (!m_settings.m_damagedNotice.empty())
        game.GetProfiles().AddNotice({"SETTINGS NOT READ",
                                      "The settings file could not be read; the default settings are used.",
                                      m_settings.m_damagedNotice});
    if (switches.m_bRecordCheckpoints) game.GetSavedGames().SetRecordCheckpoints(true);
    if (switches.m_bNoAudio) {
        if (auto* pAudio = VnNodeAs<VnAudioManagerBase>(GetAudioManager())) pAudio->SetMasterVolume(0.0f);
    }
    int iEpisode = switches.m_iEpisode;
    const int iAct = switches.m_iAct;
    // "-Drive": the car on the test track, in the prototype act's scene unless an act is named.
    bool bDrive = false;
    for (int i = 0; i < GetArguments().GetSize(); ++i)
        if (strcasecmp(GetArguments()[i].GetCStr(), "-drive") == 0) bDrive = true;
    if (bDrive) {
        auto* pDrive = new VnDriveMode();
        m_driveMode = VnNodeRef(pDrive);
        pDrive->m_pApplication = this;
        AddUpdateManager(pDrive);
        AddRenderManager(pDrive);
        if (iEpisode < 0) iEpisode = 0;
    }
    if (iEpisode > -1) {
        // An episode's act started by its switches plays from its start as the profile "Default": its
        // checkpoints, progress and cards go to that one profile, which the front end lists afterwards.
        if (iEpisode >= 1 && !bDrive && game.UseActStartProfile()) game.GetSavedGames().Discard(iEpisode);
        LoadEpisodeAct(iEpisode, iAct);
    } else {
        m_iLoadState = 0;
        m_iRequestedMenu = VnGameScreenServices::MENU_SPLASH;
        if (m_pFrontEnd) {
            m_pFrontEnd->OpenMenu(VnGameScreenServices::MENU_SPLASH);
            m_bStartDone = true;
        } else {
            // Without the front end's screens there is no menu to show: the
            // prototype act is played instead.
            TraceProgress("Front-end menu 1 requested (no front end installed): the prototype act is loaded");
            LoadEpisodeAct(0, 1);
        }
    }
    if (m_bCheckSeams) {
        const std::vector<std::string> problems = VnCheckSeams();
        for (const std::string& problem : problems) VnLog("Start-up: %s", problem.c_str());
        if (!problems.empty()) FailStartUp("The program's seams are not all connected (see above); it cannot run");
    }
    return 1;
}

void Halvix_Application::StartSceneGadgets()
{
    VnManagerBase* pScenes = GetSceneGraphManager();
    VnNodeRef scene;
    if (pScenes) pScenes->FindSgNodeByName(scene, "VnDefaultScene");
    auto* pScene = VnNodeAs<VnSgNode>(scene.Get());
    // The bloom effect is optional: without its type nothing is attached.
    m_bloomNode = VnNodeRef(CreateNodeByTypeName("VnSgBloom", 1));
    if (auto* pBloom = VnNodeAs<VnSgNode>(m_bloomNode.Get()); pBloom && pScene) pScene->AddChild(pBloom);
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->SetModeBits(2);
    VnGadgetManager* pGadgets = VnGadgetManager::GetInstance();
    if (VnDefNode* pGrid = pGadgets ? pGadgets->GetGrid() : nullptr) {
        VnTNodeRef<VnSgNode> grid;
        pGrid->CreateInstance(grid, 0, nullptr, nullptr, 1);
        if (grid) {
            if (pScene) pScene->AddChild(grid.Get());
            grid->ClearBaseFlagBits(VN_BF_ENABLED);
            m_gridInstance = VnNodeRef(grid.Get());
        }
    } else {
        VnLog("The editor grid \"GadTools_Grid\" does not exist; the scene starts without it");
    }
    if (VnROSManager* pOverlay = VnROSManager::GetInstance()) pOverlay->SetDebugMode(0);
}

void Halvix_Application::LoadEpisodeAct(int iEpisode, int iAct)
{
    CheckManagerNodeLists();
    if (iAct < 1) iAct = 1;
    char acPath[256];
    std::snprintf(acPath, sizeof(acPath), "%s/Workspace/Episode%d_Act%d.vvw",
                  VnAdventureGameManager::VnGetEpisodeDataFolder(iEpisode).c_str(), iEpisode, iAct);
    m_actPath = acPath;
    m_bStartDone = false;
    // The episodes' acts are played behind the front end, which leaves the default window clearing to black:
    // an act started by its switches, with no front-end screen shown before, clears to the same black rather
    // than to the renderer's grey. The prototype's acts keep the grey.
    if (iEpisode >= 1) VnAdventureGame_MenuBase::ClearToFrontEndBlack();
    UnloadPastLevel();
    // Loaded asynchronously, its scenes into the default window; a request still
    // pending is replaced and its result never taken.
    m_pendingLoad.Release();
    auto* pFiles = static_cast<VnFileManagerBase*>(GetFileManager());
    if (pFiles)
        pFiles->LoadFile(m_pendingLoad, acPath, VN_LOAD_ASYNC | VN_LOAD_KEEP_MESHES | VN_LOAD_INSTANTIATE, nullptr,
                         nullptr, nullptr);
    m_iEpisode = iEpisode;
    m_iAct = iAct;
    m_iLoadState = 1;
    GetGameManager().GetActLife().LevelLoadStarted(iEpisode, iAct);
}

void Halvix_Application::Update()
{
    VnAdventureGameManager& game = GetGameManager();
    game.SetReleasedEpisodeCount(m_iReleasedEpisodes);
    // A manager of the application's own is in no update list: it runs here.
    if (!game.IsOpened()) game.Update();
    // The screens' shared input of this frame: devices read once, mouse or pad mode decided.
    VnAdventureGame_TolvarBase::ReadInputDevices(VnNodeAs<VnInputManager>(GetInputManager()));
    VnAdventureGame_TolvarBase::SetQuitRequested(GetState() == VN_APP_QUIT_REQUESTED);
    VnAdventureGame_TolvarBase::UpdateMouseMode();
    VnAdventureGame_TolvarBase::PruneGlobalSounds();
    if (m_pFrontEnd) {
        VnClockManager* pClock = GetClockManager();
        const float fScaled = pClock ? pClock->GetFrameDelta() : 0.0f;
        const float fReal = pClock ? pClock->GetUnscaledFrameDelta() : fScaled;
        m_pFrontEnd->Update(fScaled, fReal);
    }
    StartPrototypeMiniGames();
    UpdatePointerHold();
    // Back at the menus after an act (the episode's end, or the player quit it): the act's life let its level go.
    if (std::exchange(m_bUnloadLeftLevel, false)) UnloadPastLevel();
    if (m_iLoadState != 1) return;
    auto* pRequest = static_cast<VnDefAsyncFileHandle*>(m_pendingLoad.Get());
    const uint32_t uiState = pRequest ? pRequest->GetState() : VN_ASYNC_FAILED;
    if (uiState != VN_ASYNC_DONE && uiState != VN_ASYNC_FAILED) return;
    VnNodeRef loaded;
    if (pRequest) loaded = pRequest->GetLoadedNode();
    m_pendingLoad.Release();
    m_iLoadState = 0;
    // The act's life learns the act from the load; the game manager finishes the level's start (reset, post-load,
    // titles) in its frame.
    game.GetActLife().LevelLoadEnded(loaded.Get() != nullptr);
    m_bStartDone = true;
    if (!loaded) {
        // A load that failed must not leave the game waiting for it for ever; a
        // program that has nothing else to show ends.
        const VnFileManager* pFiles = VnNodeAs<VnFileManager>(GetFileManager());
        const char* pcRoot = pFiles && !pFiles->GetDataRoot().IsEmpty() ? pFiles->GetDataRoot().GetCStr() : ".";
        VnLog("The act workspace \"%s\" could not be loaded from the data folder \"%s\"; nothing to show.",
              m_actPath.c_str(), pcRoot);
        m_bStartFailed = true;
        if (m_bQuitWhenStartFails) SetState(VN_APP_QUIT_REQUESTED);
        return;
    }
    m_levelRoot = std::move(loaded);
    char acText[600];
    std::snprintf(acText, sizeof(acText), "Act workspace loaded: %s", m_levelRoot->GetNameOrNoName());
    TraceProgress(acText);
    SetUpStartScene();
}

bool Halvix_Application::WantsPointerHeld()
{
    const uint32_t uiState = GetState();
    if (uiState != VN_APP_RUNNING) return false;
    VnAdventureGameManager& game = GetGameManager();
    if (!m_bStartDone || m_bStartFailed || m_iLoadState != 0 || game.GetAct() == -1 || game.IsLoading() ||
        game.GetActLife().GetLoadState() != 0 || game.GetActLife().IsLeaving())
        return false;
    if (VnGameScreenServices::GetInstance().HasActiveMenu() ||
        VnGameOverlayScreen::GetInstance().IsPausingPopupOpen() ||
        VnGameScreenManagers::GetInstance().IsPauseMenuOpen() ||
        VnGameCollectionsScreen::GetInstance().IsCollectionsOpen())
        return false;
    return !VnActorInventoryScreen::GetInstance().IsInventoryOpen() &&
           !VnActorScreens::GetInstance().IsDecisionActive() && !VnActorMiniGames::GetInstance().IsMiniGameActive();
}

void Halvix_Application::UpdatePointerHold()
{
    const bool bHold = WantsPointerHeld();
    if (bHold == m_bPointerHeld) return;
    m_bPointerHeld = bHold;
    VnHostHoldPointer(bHold);
}

void Halvix_Application::StartPrototypeMiniGames()
{
    // The prototype act's mini-game corner: F5 to F10 call its script's starters, while the act plays: once it is
    // left for the menus its script node is halted, then gone, and the keys only filled the log.
    if (m_iEpisode != 0 || !m_bStartDone || m_bStartFailed) return;
    VnAdventureGameManager& game = GetGameManager();
    if (game.GetAct() == -1 || game.GetActLife().IsLeaving()) return;
    static const struct
    {
        uint32_t uiKey; // USB HID usage
        const char* pcFunction;
    } s_aKeys[] = {{62, "StartBeacon"},   {63, "StartNano"}, {64, "StartCircuit"},
                   {65, "StartAssemble"}, {66, "StartHack"}, {67, "StartPanel"}};
    VnNodeRef found;
    if (!m_bMiniGameScriptReady) {
        // The act's start does not run the corner's chunk: it runs here once, defining the starters.
        m_bMiniGameScriptReady = true;
        FindNodeByName(found, "MiniGames:0");
        if (auto* pScript = VnNodeAs<VnSgLuaScriptNode>(found.Get())) {
            pScript->Reset();
            pScript->Update();
        }
    }
    for (const auto& k : s_aKeys) {
        if (!VnAdventureGame_TolvarBase::WasKeyPressed(k.uiKey)) continue;
        FindNodeByName(found, "MiniGames:0");
        if (auto* pScript = VnNodeAs<VnSgLuaScriptNode>(found.Get()))
            pScript->CallScriptFunction(k.pcFunction, 1);
        else
            VnLog("The prototype act has no script node \"MiniGames:0\" to start \"%s\"", k.pcFunction);
    }
}

void Halvix_Application::FailStartUp(const char* pcMessage)
{
    VnLog("%s", pcMessage ? pcMessage : "The start-up failed");
    m_bStartFailed = true;
    m_bStartDone = true;
    if (m_bQuitWhenStartFails) SetState(VN_APP_QUIT_REQUESTED);
}

void Halvix_Application::SetUpStartScene()
{
    m_summary = SceneSummary();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    if (!pWindow) return;
    VnSgCameraNode* pCamera = nullptr;
    Vn_TArray<VnSgNode*>& scenes = pWindow->GetScenes();
    for (uint32_t i = 0; i < scenes.GetCount(); ++i) {
        if (!scenes[i]) continue;
        ++m_summary.m_uiScenes;
        VnSgCameraNode* pFound = CountSceneNodes(scenes[i], m_summary, m_gridInstance.Get());
        if (!pCamera) pCamera = pFound;
    }
    // Without a camera of its own the scene is seen through the default camera.
    if (pCamera) {
        pWindow->SetActiveCamera(pCamera);
        m_summary.m_cameraName = pCamera->GetNameOrNoName();
    }
    char acText[600];
    std::snprintf(acText, sizeof(acText), "Start-up scene: %u scene(s), %u mesh(es), %u light(s), camera \"%s\"",
                  m_summary.m_uiScenes, m_summary.m_uiMeshes, m_summary.m_uiLights,
                  pCamera ? m_summary.m_cameraName.GetCStr() : "VnDefaultCamera");
    TraceProgress(acText);
}

int Halvix_Application::OnShutDown()
{
    // A registered manager saves the profiles as it closes; one of the application's own is saved here.
    if (!GetGameManager().IsOpened()) GetGameManager().GetProfiles().SaveAll();
    if (auto* pDrive = static_cast<VnDriveMode*>(m_driveMode.Get())) pDrive->Stop();
    if (m_gridInstance) m_gridInstance->Unlink(1, 1);
    m_gridInstance.Release();
    m_pendingLoad.Release();
    m_levelRoot.Release();
    m_pastLevel.Release();
    if (VnNodeRef gameNode = GetGameNode()) gameNode->Unlink(1, 1);
    SetGameNode(VnNodeRef());
    return 1;
}

void Halvix_Application::UnloadPastLevel()
{
    if (!m_pastLevel) return;
    VnNodeRef level = std::move(m_pastLevel);
    if (VnWorkspaceManager* pWorkspaces = VnWorkspaceManager::GetInstance()) pWorkspaces->UnloadWorkspace(level.Get());
}

void Halvix_Application::KeepLeftLevel()
{
    // The act has ended, but its nodes may still be running (its script called for the end): the level goes
    // later, behind the loading screen or at the menus. The test car drove in this act alone.
    if (auto* pDrive = static_cast<VnDriveMode*>(m_driveMode.Get())) pDrive->Leave();
    if (m_levelRoot) m_pastLevel = std::move(m_levelRoot);
    m_levelRoot.Release();
}
