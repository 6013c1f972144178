// VnApplication: the engine's application object. It starts the program
// (command line and switches, main window, plug-ins), creates and opens every
// registered manager in priority order, runs the main loop frame by frame with
// its states (running, quit requested, hosted, paused, shut down), pumps the
// window's events, and closes everything in order at the end.
//
// The game derives its own application class from it and overrides the hooks
// (settings, start-up and shut-down of the game, the per-frame Update).
#pragma once

#include <cstdint>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnFrameServices.h"
#include "host/os/VnHostLibrary.h"
#include "host/window/VnHostEvent.h"
#include "host/window/VnHostWindow.h"
#include "platform/records/VnXmlServices.h"

class VnClockManager;
class VnThreadManager;

// The display record: what the switches, the game and the window manager read and write.
struct VnDisplaySettings
{
    uint32_t m_uiWidth = 1024;
    uint32_t m_uiHeight = 768;
    uint32_t m_uiColourBits = 32; // 32: a 32-bit back buffer, else 16-bit
    uint32_t m_uiSecondBitDepth = 32;
    uint32_t m_uiVsync = 1;
    uint32_t m_uiRate = 60;
    uint32_t m_uiWindowed = 1;
    uint32_t m_uiHosted = 0;   // the host owns the message loop
    uint32_t m_uiModeWord = 0; // the window manager's
    uint32_t m_uiFlag9 = 1;    // read by the game's input control
};

// One loaded plug-in library.
struct VnPlugin
{
    VnHostLibraryHandle m_hModule = nullptr;
    VnString m_path; // left empty by the loader
    VnTypeRecord* m_pEntryResult = nullptr;
};

// A row of start-up's switch table; a null name ends the table.
struct VnCommandLineSwitch
{
    const char* m_pcName;
    VnString* m_pParameter; // null: the switch takes no parameter
    uint32_t* m_puiFlag;    // set to 1 when the switch is present (may be null)
};

// An entry of the accelerator list: offered every event before the window
// handling; answering true consumes the event.
struct VnAcceleratorEntry
{
    uint8_t m_bEnabled = 1;
    bool (*m_pfnTranslate)(void* pUser, const VnHostEvent& event) = nullptr;
    void* m_pUser = nullptr;
};

// Asked before the window's close command is honoured.
class VnCloseGuard
{
public:
    virtual ~VnCloseGuard() = default;
    // Non-zero lets the window close.
    virtual uint8_t MayClose() = 0;
};

// The cached managers, in the order of the application's getters.
enum VnCachedManager : int
{
    VN_CM_CAMERA = 0,
    VN_CM_WINDOW,
    VN_CM_SCENE_GRAPH,
    VN_CM_MATERIAL,
    VN_CM_POST_PROCESS,
    VN_CM_DEBUG,
    VN_CM_INPUT,
    VN_CM_AREA,
    VN_CM_LIGHT,
    VN_CM_PRIM,
    VN_CM_TEXTURE,
    VN_CM_ANIMATION,
    VN_CM_ROS,
    VN_CM_WORKSPACE,
    VN_CM_PROJECT,
    VN_CM_FILE,
    VN_CM_CLOCK,
    VN_CM_AUDIO,
    VN_CM_NAV_MESH,
    VN_CM_PARTICLE,
    VN_CM_ENTITY,
    VN_CM_SFX,
    VN_CM_PHYSICS,
    VN_CM_BLIT,
    VN_CM_TRIGGER_VOLUME,
    VN_CM_THREAD,
    VN_CM_PROJECTOR,
    VN_CM_SHADOW,
    VN_CM_NETWORK,
    VN_CM_MESSAGE,
    VN_CM_SAVE_DATA,
    VN_CM_IMAGE_CAPTURE,
    VN_CM_VPARTICLE,
    VN_CM_UI,
    VN_CM_STATS,
    VN_CM_COUNT
};

// Application states.
enum VnApplicationState : uint32_t
{
    VN_APP_RUNNING = 0,
    VN_APP_QUIT_REQUESTED = 1,
    VN_APP_RUNNING_HOSTED = 4,
    VN_APP_PAUSED = 5,
    VN_APP_SHUT_DOWN = 6,
};

// Start-up flags word.
enum VnStartupFlag : uint32_t
{
    VN_SF_LOOSE_FILES = 1u << 0,
    VN_SF_STARTED = 1u << 1,
    VN_SF_INPUT_QUERIES = 1u << 2,
    VN_SF_WINDOW_TARGET = 1u << 3,
};

class VnApplication : public VnApplicationBase, public VnFrameServices
{
public:
    // The application object when it is a VnApplication, else null.
    static VnApplication* GetInstance();
    VnApplication();
    ~VnApplication() override;

    // --- identity and settings ---
    // Also keeps the text as the application name.
    int SetName(const char* pcName) override;
    virtual const char* GetApplicationName() { return GetNameOrNoName(); }
    virtual const char* GetIcon() { return nullptr; } // no icon resources here
    virtual void LoadSettings() {}
    // True when the settings are stored (or there is nothing to store them in).
    virtual bool SaveSettings() { return true; }
    virtual uint32_t GetLanguage() { return m_uiLanguage; }
    virtual void SetLanguage(uint32_t ui) { m_uiLanguage = ui; }
    virtual VnString GetBugReportCopyFolder() { return VnString(); }

    // --- the program's run ---
    // The program body; returns the process exit code.
    virtual int Main(void* pInstance, void* pPrevious, const char* pcCommandLine, int iShow);
    virtual void SetCommandLine(int iCount, const char* const* ppcArguments);
    virtual void ShowAlreadyRunningMessage();
    virtual VnTypeRecord* AddTypeRecords(VnTypeRecord* pFirst);
    virtual int Init();
    virtual int OnStartUp() { return 1; }
    virtual int Run();
    virtual int Tick();
    virtual int OnShutDown() { return 1; }
    virtual void Shutdown();
    virtual int QueryEditState();
    virtual void IncrementCounter() { ++m_uiCounter; }
    virtual uint32_t GetCounter() { return m_uiCounter; }

    // --- plug-ins ---
    virtual int GetPlugInFolderCount() { return 0; }
    virtual VnString GetPlugInFolder(int) { return VnString(); }
    virtual int LoadPlugIns();
    virtual int UnloadPlugIns();

    // --- managers: the cached ones, and finding one ---
    virtual VnManagerBase* GetCameraManager() { return m_apCached[VN_CM_CAMERA]; }
    virtual VnManagerBase* GetWindowManager() { return m_apCached[VN_CM_WINDOW]; }
    virtual VnManagerBase* GetSceneGraphManager() { return m_apCached[VN_CM_SCENE_GRAPH]; }
    virtual VnManagerBase* GetMaterialManager() { return m_apCached[VN_CM_MATERIAL]; }
    virtual VnManagerBase* GetPostProcessManager() { return m_apCached[VN_CM_POST_PROCESS]; }
    virtual VnManagerBase* GetDebugManager() { return m_apCached[VN_CM_DEBUG]; }
    virtual VnManagerBase* GetInputManager() { return m_apCached[VN_CM_INPUT]; }
    virtual VnManagerBase* GetAreaManager() { return m_apCached[VN_CM_AREA]; }
    virtual VnManagerBase* GetLightManager() { return m_apCached[VN_CM_LIGHT]; }
    virtual VnManagerBase* GetPrimManager() { return m_apCached[VN_CM_PRIM]; }
    virtual VnManagerBase* GetTextureManager() { return m_apCached[VN_CM_TEXTURE]; }
    virtual VnManagerBase* GetAnimationManager() { return m_apCached[VN_CM_ANIMATION]; }
    virtual VnManagerBase* GetROSManager() { return m_apCached[VN_CM_ROS]; }
    virtual VnManagerBase* GetWorkspaceManager() { return m_apCached[VN_CM_WORKSPACE]; }
    virtual VnManagerBase* GetProjectManager() { return m_apCached[VN_CM_PROJECT]; }
    virtual VnManagerBase* GetFileManager() { return m_apCached[VN_CM_FILE]; }
    virtual VnClockManager* GetClockManager();
    virtual VnManagerBase* GetAudioManager() { return m_apCached[VN_CM_AUDIO]; }
    virtual VnManagerBase* GetNavMeshManager() { return m_apCached[VN_CM_NAV_MESH]; }
    virtual VnManagerBase* GetParticleManager() { return m_apCached[VN_CM_PARTICLE]; }
    virtual VnManagerBase* GetEntityManager() { return m_apCached[VN_CM_ENTITY]; }
    virtual VnManagerBase* GetSfxManager() { return m_apCached[VN_CM_SFX]; }
    virtual VnManagerBase* GetPhysicsManager() { return m_apCached[VN_CM_PHYSICS]; }
    virtual VnManagerBase* GetBlitManager() { return m_apCached[VN_CM_BLIT]; }
    virtual VnManagerBase* GetTriggerVolumeManager() { return m_apCached[VN_CM_TRIGGER_VOLUME]; }
    virtual VnManagerBase* GetProjectorManager() { return m_apCached[VN_CM_PROJECTOR]; }
    virtual VnManagerBase* GetShadowManager() { return m_apCached[VN_CM_SHADOW]; }
    virtual VnManagerBase* GetNetworkManager() { return m_apCached[VN_CM_NETWORK]; }
    VnMessageManager* GetMessageManager() override;
    virtual VnManagerBase* GetSaveDataManager() { return m_apCached[VN_CM_SAVE_DATA]; }
    virtual VnManagerBase* GetImageCaptureManager() { return m_apCached[VN_CM_IMAGE_CAPTURE]; }
    virtual VnManagerBase* GetVParticleManager() { return m_apCached[VN_CM_VPARTICLE]; }
    virtual VnManagerBase* GetUIManager() { return m_apCached[VN_CM_UI]; }
    virtual VnManagerBase* GetStatsManager() { return m_apCached[VN_CM_STATS]; }
    VnThreadManager* GetThreadManager();
    // The cached manager at a getter position (the names of the getters' table).
    VnManagerBase* GetCachedManager(VnCachedManager e) const
    {
        return e >= 0 && e < VN_CM_COUNT ? m_apCached[e] : nullptr;
    }
    static const char* GetCachedManagerName(VnCachedManager e);
    virtual VnManagerBase* FindManagerByMatchText(const char* pcText);
    virtual VnManagerBase* FindManagerOfDefNode(const char* pcName, VnNodeBase** ppNode);
    virtual VnManagerBase* FindManagerOfSgNode(const char* pcName, VnNodeBase** ppNode);
    virtual VnNodeBase* CreateNodeByTypeName(const char* pcTypeName, int iFlag);
    virtual int OnManagerOpenFailed(VnManagerBase*) { return 0; }

    // --- the game's hooks (a game's application fills them in) ---
    virtual void LoadEpisodeAct() {}
    // The game's own workspace besides its acts (the front end's scene), held here for the game.
    virtual VnNodeRef GetGameNode() { return m_gameNode; }
    virtual void SetGameNode(VnNodeRef node) { m_gameNode = std::move(node); }
    virtual void* GetGameObjectA() { return nullptr; }
    virtual void* GetGameObjectB() { return nullptr; }
    virtual void ResetGameWords();
    virtual void ApplyQualitySetting() {}
    virtual void ChooseDefaultResolution() {}
    virtual void FetchReleasedEpisodes() {}
    virtual int GetGameValue() { return 0; }
    virtual void ClearGameValue() {}
    virtual int RunGameHook174() { return 0; }
    // The start-up cannot go on (the game's own data is missing): the message is
    // logged; the game's application also ends the program and reports the failure.
    virtual void FailStartUp(const char* pcMessage);

    // --- hooks and queries that do nothing here ---
    virtual int Query78() { return 1; }
    virtual void Hook80(VnNodeBase*) {}
    virtual int Query119() { return 0; }
    virtual void Hook125(void*, void*) {}
    virtual void Hook149() {}
    virtual void Hook157() {}
    virtual void Hook162() {}

    // --- start-up, main loop and states ---
    // Start-up as Main runs it: command line, switches, file chooser, Init. 1 or 0.
    int StartUp(void* pInstance, const char* pcCommandLine);
    void PumpMessages();
    // The window procedure: how the application reacts to one window event.
    void HandleWindowEvent(const VnHostEvent& event);
    void OnActivate(int iPausing);

    // --- managers ---
    int CreateAndOpenManagers();
    int CloseManagers();
    void UpdateManagers();
    void LateUpdateManagers();
    void RenderManagers();
    void FlipManagers();
    void CheckManagerNodeLists();
    int ResetAllManagers();
    // OnPostLoad on every manager in list order, then PostLoadTree on every root
    // of the scene-graph manager's instances.
    void PostLoadAll();
    void AddFrameFlipManager(VnManagerBase* p)
    {
        if (p) m_frameFlipList.Add(p);
    }
    void AddUpdateManager(VnManagerBase* p)
    {
        if (p) m_updateList.Add(p);
    }
    void AddLateUpdateManager(VnManagerBase* p)
    {
        if (p) m_lateUpdateList.Add(p);
    }
    void AddRenderManager(VnManagerBase* p)
    {
        if (p) m_renderList.Add(p);
    }
    VnNodeRefList& GetFrameFlipList() { return m_frameFlipList; }
    VnNodeRefList& GetUpdateList() { return m_updateList; }
    VnNodeRefList& GetLateUpdateList() { return m_lateUpdateList; }
    VnNodeRefList& GetRenderList() { return m_renderList; }
    // The frame of a program without a window manager: the managers' update and
    // late-update loops and the thread manager's end of frame.
    void StandInFrameStep();

    // --- command line ---
    // Start-up's split: any white space separates.
    static void SplitCommandLine(const char* pcText, VnArray<VnString>& out);
    // Init's split: only blanks and tabs separate.
    static void SplitArguments(const char* pcText, VnArray<VnString>& out);
    // Applies the switches to the application; 0 (after the "Viewer mode error"
    // box) when a switch misses its parameter.
    int ApplySwitches(const VnArray<VnString>& arguments);
    // A switch of the game's own (lower case): the number of parameters it takes,
    // or -1 when the game does not know it either.
    virtual int GetGameSwitchParameters(const char*) const { return -1; }

    // --- progress texts (a debug trace: shown only with VN_TRACE_PROGRESS=1) ---
    static void TraceProgress(const char* pcText);
    static void SetProgressTrace(bool bOn);

    // --- frame services (installed while the managers are open) ---
    float GetFrameDeltaTime() override;
    uint32_t GetFrameCounter() override;
    void GetLocalDateTime(VnHostDateTime& out) override;
    // Passed on to the window manager, whose frame step recomputes them.
    void AppendTransformUpdate(VnSgNode* pNode) override;

    // --- fields ---
    VnDisplaySettings* GetDisplaySettings() { return &m_display; }
    // The vsync word of the display settings and the focus switch, read and flipped by debug keys.
    uint32_t GetVsync() const { return m_display.m_uiVsync; }
    void SetVsync(uint32_t ui) { m_display.m_uiVsync = ui; }
    uint32_t GetFocusSwitch() const { return m_uiFocusSwitch; }
    void SetFocusSwitch(uint32_t ui) { m_uiFocusSwitch = ui; }
    VnHostWindow* GetHWnd() { return &m_window; }
    VnHostWindow* GetDeviceHWnd() { return &m_window; }
    VnString GetTitle() const { return m_title; }
    void SetTitle(const char* pc) { m_title = pc; }
    const VnString& GetCommandLineText() const { return m_commandLine; }
    const VnArray<VnString>& GetArguments() const { return m_arguments; }
    const VnString& GetFileToLoad() const { return m_fileToLoad; }
    const VnString& GetRParameter() const { return m_rParameter; }
    const VnString& GetScreenshotFolder() const { return m_screenshotFolder; }
    VnString GetBaseFolder() const { return m_baseFolder; }
    void SetBaseFolder(const char* pc) { m_baseFolder = pc; }
    // The folder the shader code cache is kept in (the file manager takes it when it opens); empty: under
    // the data root.
    const VnString& GetShaderCacheFolder() const { return m_shaderCacheFolder; }
    void SetShaderCacheFolder(const char* pc) { m_shaderCacheFolder = pc; }
    uint32_t IsLean() const { return m_uiLean; }
    uint32_t IsViewer() const { return m_uiViewer; }
    uint32_t IsPausedStart() const { return m_uiPausedStart; }
    // Which of the display's width and height a start-up switch ("-resx", "-resy") set.
    bool IsWidthFromSwitch() const { return m_bWidthFromSwitch; }
    bool IsHeightFromSwitch() const { return m_bHeightFromSwitch; }
    uint32_t GetStartupFlags() const { return m_uiStartupFlags; }
    void SetStartupFlagBits(uint32_t ui) { m_uiStartupFlags |= ui; }
    void ClearStartupFlagBits(uint32_t ui) { m_uiStartupFlags &= ~ui; }
    uint32_t IsActive() const { return m_uiActive; }
    void SetActive(uint32_t ui) { m_uiActive = ui; }
    void SetDeactivationFollows(uint32_t ui) { m_uiDeactivationFollows = ui; }
    void SetEscapeQuits(uint32_t ui) { m_uiEscapeQuits = ui; }
    void SetOwnsWindow(uint32_t ui) { m_uiOwnsWindow = ui; }
    uint32_t OwnsWindow() const { return m_uiOwnsWindow; }
    void SetCloseGuard(VnCloseGuard* p) { m_pCloseGuard = p; }
    uint32_t GetSettleFlag() const { return m_uiSettle; }
    uint32_t GetSettleCounter() const { return m_uiSettleCounter; }
    uint32_t GetPluginCount() const { return m_aPlugins.GetCount(); }
    const VnPlugin* GetPlugin(uint32_t i) const { return m_aPlugins[i]; }
    Vn_TArray<VnAcceleratorEntry>& GetAcceleratorList() { return m_aAccelerators; }
    uint32_t GetOpenedManagerCount() const { return m_uiOpenedManagers; }

    // Frame timing: seconds per category (row) and buffer index (column).
    static float ms_afFrameTiming[5][2];

protected:
    // Loads one plug-in library; 1 when it was loaded and its entry answered.
    int LoadPlugIn(const char* pcPath);
    // Scans one folder (ending with a separator) for ".VPL" files.
    void ScanPlugInFolder(const char* pcFolder);
    // Creates the main window from the display settings.
    int CreateMainWindow();
    void FillCachedManagers();

    // --- members (in the order of the data model) ---
    Vn_TArray<VnPlugin*> m_aPlugins;
    Vn_TArray<VnAcceleratorEntry> m_aAccelerators;
    void* m_pInstance = nullptr;
    uint32_t m_uiActive = 0;
    uint32_t m_uiDeactivationFollows = 1;
    uint32_t m_uiEscapeQuits = 1;
    VnHostWindow m_window;
    uint32_t m_uiOwnsWindow = 1;
    void* m_pOwnerWindow = nullptr;
    VnDisplaySettings m_display;
    VnString m_title;
    VnString m_commandLine;
    VnArray<VnString> m_arguments;
    VnString m_screenshotFolder;
    VnCloseGuard* m_pCloseGuard = nullptr;
    VnManagerBase* m_apCached[VN_CM_COUNT] = {};
    uint32_t m_uiCounter = 0;
    uint32_t m_uiLanguage = 0;
    uint32_t m_uiLean = 0;
    uint32_t m_uiViewer = 0;
    uint32_t m_uiPausedStart = 0;
    bool m_bWidthFromSwitch = false;
    bool m_bHeightFromSwitch = false;
    uint32_t m_uiFocusSwitch = 0;
    VnString m_fileToLoad;
    VnString m_rParameter;
    uint32_t m_uiStartupFlags = VN_SF_LOOSE_FILES | VN_SF_INPUT_QUERIES;
    VnString m_baseFolder;
    VnString m_shaderCacheFolder;
    VnNodeRefList m_frameFlipList;
    VnNodeRefList m_updateList;
    VnNodeRefList m_lateUpdateList;
    VnNodeRefList m_renderList;
    uint32_t m_uiSettle = 0;
    uint32_t m_uiSettleCounter = 0;
    VnNodeRef m_gameNode;
    // Our own: whether managers were created (so that an early end still closes them).
    bool m_bManagersCreated = false;
    uint32_t m_uiOpenedManagers = 0;
    bool m_bFrameServices = false;
    // Saved documents reach the clock and the file manager through these while managers are open.
    VnPlatformXmlServices m_xmlServices;
};

// The application object when it is a VnApplication, else null.
VnApplication* VnGetPlatformApplication();
