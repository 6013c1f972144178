// The act-flow tests' shared parts: the program started once at its menus, the seam tap that notes the calls on
// their way to the program's providers, the fixture, the level steps and the title packages.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Source/lua-src/src/lua.h"
#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnKrovalSpeechLights.h"
#include "game/rules/VnSubtitleOptions.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "script/VnLuaScriptManager.h"
#include "tests/support/engine/VnTestActLoads.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestInstalledScreens.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tools/VnSiffWriter.h"

namespace vnactflow
{
// The program at its menus, headless, for the whole suite: one start-up.
struct Program
{
    Program() : data(VN_TEST_RUN_TREE) {}
    ~Program()
    {
        for (VnNodeRef& sound : sounds) VnAudioManagerBase::GetInstance()->RemoveDefNode(sound.Get());
        sounds.clear();
        if (bStarted) {
            app->GetRenderList().RemoveAll();
            app->Shutdown();
        }
        frontEnd.reset();
        app.reset();
        VnTypeRecord::DestroyAll();
    }
    bool Start()
    {
        if (!data.IsReady() || !home.WriteDisplaySettings(320, 180)) return false;
        VnRegisterAllTypes();
        app = std::make_unique<Halvix_Application>();
        VnInstallSeams(*app);
        frontEnd = VnInstallFrontEnd(*app);
        app->SetBaseFolder(data.Path().c_str());
        app->SetCheckSeams(true);
        if (app->StartUp(nullptr, "-resx 320 -resy 180 -fullscreen false") != 1) return false;
        bStarted = true;
        return app->IsStartDone() && !app->HasStartFailed() && app->Tick();
    }

    VnTestHeadlessPrototype data;
    VnTestUserHome home;
    std::unique_ptr<Halvix_Application> app;
    std::unique_ptr<VnFrontEnd> frontEnd;
    bool bStarted = false;
    // The sound definitions the tests made (the manager's list holds no reference).
    std::vector<VnNodeRef> sounds;
};

// The calls the rules make of the two seams above them, noted in order and handed on to the program's providers
// (which answer every question).
class SeamTap : public VnTestScreensTap, public VnGameScriptServices
{
public:
    using Screens = VnTestScreensTap;
    std::vector<std::string> calls;
    VnGameScriptServices* pScripts = nullptr;

    void Note(const std::string& s) { calls.push_back(s); }
    bool Called(const std::string& s) const { return Count(s) > 0; }
    int Count(const std::string& s) const
    {
        int i = 0;
        for (const std::string& c : calls) i += c == s ? 1 : 0;
        return i;
    }

    // --- the screens ---
    void OpenLoadScreen(int iEpisode) override
    {
        Note("load screen " + std::to_string(iEpisode));
        Screens::OpenLoadScreen(iEpisode);
    }
    void SetMenu(int iMenu) override
    {
        Note("menu " + std::to_string(iMenu));
        Screens::SetMenu(iMenu);
    }
    void HideLetterBox() override
    {
        Note("hide letterbox");
        Screens::HideLetterBox();
    }
    void ShowEpisodeEnd() override
    {
        Note("episode end");
        Screens::ShowEpisodeEnd();
    }
    void ShowFade() override
    {
        Note("fade");
        Screens::ShowFade();
    }
    void SetOverlayFade(bool bOn) override
    {
        Note(bOn ? "overlay fade on" : "overlay fade off");
        Screens::SetOverlayFade(bOn);
    }
    // The load screen covers the window at once: the tests' frames do not play its fade in.
    bool IsLoadScreenCovering() override { return true; }
    // The pause menu is open: the program's, or one the test holds open (the menu needs an act's package).
    bool IsPauseMenuOpen() override { return bPauseMenuShown || Screens::IsPauseMenuOpen(); }
    bool bPauseMenuShown = false;
    void ResetLevelManagers() override
    {
        Note("reset level managers");
        Screens::ResetLevelManagers();
    }
    void ApplyTutorials(int iOn) override
    {
        Note("tutorials " + std::to_string(iOn));
        Screens::ApplyTutorials(iOn);
    }

    // --- the script host ---
    void CollectScriptGarbage() override
    {
        Note("gc");
        pScripts->CollectScriptGarbage();
    }
    bool IsScriptHalted() override { return pScripts->IsScriptHalted(); }
    void SetScriptHalted(bool bOn) override
    {
        Note(bOn ? "halt scripts" : "resume scripts");
        pScripts->SetScriptHalted(bOn);
    }
    bool CallScriptFunction(VnNodeBase* pScriptNode, const char* pcFunction) override
    {
        return pScripts->CallScriptFunction(pScriptNode, pcFunction);
    }
};

inline Program* g_pProgram = nullptr;

class ActFlow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_pProgram = new Program();
        if (!g_pProgram->Start()) {
            delete g_pProgram;
            g_pProgram = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete g_pProgram;
        g_pProgram = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(g_pProgram, nullptr) << "the program did not start at its menus";
        // Whatever the last test left, each starts with no menu, no pop-up, fade or letterbox, no game node, the
        // scripts running, no settle period, the clock running and the top graphics level.
        CloseMenus();
        Front().ResetLevelManagers();
        App().SetGameNode(VnNodeRef());
        Scripts().SetSuspended(0);
        SettleApplication();
        VnClockManager::GetInstance()->RequestResume();
        VnClockManager::GetInstance()->Tick();
        VnWindowManagerBase::GetInstance()->GetGraphicsSettings().m_uiAppliedQuality = 3;
        m_tap.Install();
        m_tap.pScripts = VnGameScriptServices::Set(&m_tap);
        ASSERT_EQ(m_tap.Under().pMenus, &Front()) << "the front end provides the screens' seams";
        ASSERT_NE(m_tap.pScripts, nullptr) << "the script host provides its seam";
        m_manager.SetFileManager(&m_files);
        m_manager.OnInit();
    }
    void TearDown() override
    {
        if (!g_pProgram) return;
        m_tap.Uninstall();
        VnGameScriptServices::Set(m_tap.pScripts);
        for (VnNodeRef& node : m_defs) Projects().RemoveDefNode(node.Get());
        m_defs.clear();
    }

    static Halvix_Application& App() { return *g_pProgram->app; }
    static VnFrontEnd& Front() { return *g_pProgram->frontEnd; }
    static VnLuaScriptManager& Scripts() { return *VnLuaScriptManager::GetInstance(); }
    static VnManagerBase& Projects() { return *App().GetProjectManager(); }
    static VnAudioManagerBase& Audio() { return *VnAudioManagerBase::GetInstance(); }

    // The menus close as a screen does: closed with no next menu, then one step of the menu manager.
    static void CloseMenus()
    {
        VnAdventureGame_MenuManager& menus = Front().GetMenus();
        VnAdventureGame_MenuBase* pMenu = menus.GetCurrentMenu();
        if (!pMenu) return;
        pMenu->m_iNextMenu = VnAdventureGame_MenuManager::MENU_NONE;
        pMenu->SetState(MENU_CLOSED);
        menus.Update(0.0f, 0.0f);
    }
    // Program frames until the application's settle period after an act's end is over.
    static void SettleApplication()
    {
        for (int i = 0; i < 20 && App().GetSettleFlag(); ++i) App().Tick();
    }
    // Frames of the test's game manager at 60 per second.
    void Frames(int i)
    {
        while (i-- > 0) m_manager.UpdateFrame(1.0f / 60.0f, false);
    }
    // A loaded act's project record, as its workspace leaves it in the project manager.
    void LoadedWorkspace(const char* pcName)
    {
        VnNodeRef record(new VnDefNode());
        record->SetName(pcName);
        ASSERT_EQ(Projects().AddDefNode(record.Get()), 1);
        m_defs.push_back(std::move(record));
    }
    // A sound definition of that name in the audio manager (for the rest of the suite).
    static VnDefAudioNode* SoundDefinition(const char* pcName)
    {
        VnNodeRef found;
        Audio().FindDefNodeByName(found, pcName);
        if (auto* p = VnNodeAs<VnDefAudioNode>(found.Get())) return p;
        // Made from its type record, as a loaded sound bank makes its definitions.
        VnTNodeRef<VnDefAudioNode> definition(
            VnNodeAs<VnDefAudioNode>(App().CreateNodeByTypeName("VnDefAudioNode", 1)));
        EXPECT_TRUE(definition);
        if (!definition) return nullptr;
        definition->SetName(pcName);
        definition->m_data.m_fDuration = 2.0f;
        Audio().FindDefNodeByName(found, pcName);
        EXPECT_EQ(found.Get(), definition.Get()) << "made in the audio manager's list";
        g_pProgram->sounds.emplace_back(definition.Get());
        return definition.Get();
    }
    // The sound instances of the definition the audio manager holds, and how many of them play.
    static int PlayingInstancesOf(VnDefAudioNode* pDefinition, int* piAll = nullptr)
    {
        Vn_TArray<VnNodeBase*> instances;
        Audio().FindSgNodesOfType(VnSgAudioNode::ms_pTypeRecord, instances);
        int iPlaying = 0, iAll = 0;
        for (uint32_t i = 0; i < instances.GetCount(); ++i) {
            auto* p = VnNodeAs<VnSgAudioNode>(instances[i]);
            if (!p || p->GetDefinition() != pDefinition) continue;
            ++iAll;
            iPlaying += p->GetState() != 0 ? 1 : 0;
        }
        if (piAll) *piAll = iAll;
        return iPlaying;
    }

    SeamTap m_tap;
    // The test's managers load their sound banks through a file manager that is never opened: the load is queued
    // and never runs (the bank's job lives in the manager, which goes at the test's end).
    VnFileManager m_files;
    VnAdventureGameManager m_manager;
    VnTestActLoads m_actLoads{m_manager};
    std::vector<std::pair<int, int>>& m_loads = m_actLoads.m_loads;
    std::vector<VnNodeRef> m_defs;
};

namespace
{
// Counts the application's resets and post-loads of its managers; with a list, notes them in it, each after the
// game clock's pause when that changed since the last note (the clock carrying out the requests made until then).
class LevelSteps : public VnManagerBase
{
public:
    explicit LevelSteps(std::vector<std::string>* pCalls) : m_pCalls(pCalls) {}
    int Reset() override
    {
        ++m_iResets;
        Note("reset all");
        return VnManagerBase::Reset();
    }
    void OnPostLoad() override
    {
        ++m_iPostLoads;
        Note("post load");
    }
    void NotePause()
    {
        VnClockManager& clock = *VnClockManager::GetInstance();
        clock.Tick();
        const bool bPaused = clock.GetPausedFlag() != 0;
        if (m_pCalls && bPaused != m_bPaused) m_pCalls->push_back(bPaused ? "pause on" : "pause off");
        m_bPaused = bPaused;
    }
    int m_iResets = 0;
    int m_iPostLoads = 0;

private:
    void Note(const char* pc)
    {
        if (!m_pCalls) return;
        NotePause();
        m_pCalls->push_back(pc);
    }
    std::vector<std::string>* m_pCalls;
    bool m_bPaused = false;
};

// The manager in the application's list for as long as it lives.
class LinkedLevelSteps : public LevelSteps
{
public:
    explicit LinkedLevelSteps(VnApplicationBase& app, std::vector<std::string>* pCalls = nullptr)
        : LevelSteps(pCalls), m_app(app)
    {
        SetExtFlagBits(VN_EF_PERSISTENT);
        m_app.LinkManagerFront(this);
    }
    ~LinkedLevelSteps() override { m_app.SetFirstManager(GetNextManager()); }

private:
    VnApplicationBase& m_app;
};
} // namespace

namespace
{
// One element of a package: a quad (or a group of the children named) with its key frames.
inline VnSiffElement PackageElement(const char* pcName, const char* pcKind,
                                    std::vector<std::pair<const char*, uint32_t>> keys,
                                    std::vector<std::string> children = {})
{
    VnSiffElement element;
    element.m_name = pcName;
    element.m_kind = pcKind;
    for (const auto& [pcKey, uiFrame] : keys) {
        VnSiffKey key;
        key.m_name = pcKey;
        key.m_uiFrame = uiFrame;
        element.m_keys.push_back(key);
    }
    element.m_children = std::move(children);
    return element;
}

// The episode's title text and end credits as the game's packages hold them: the title card with the writer's
// line, played from ANIM_START (frame 0) to ANIM_END (frame 30); the credits a group of lines played from
// ANIM_START to ANIM_STOP (frame 60).
inline bool WriteTitlePackages(const std::string& folder, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    VnSiffWriter title;
    title.m_scenes.push_back({"TITLETXT", 0, 1280.0f, 720.0f, {"TITLETXT\\TITLETXT"}});
    title.m_elements.push_back(PackageElement("TITLETXT\\TITLETXT", "GROP", {{"ANIM_START", 0}, {"ANIM_END", 30}},
                                              {"TITLETXT\\TITLETXT\\WRITER"}));
    title.m_elements.push_back(
        PackageElement("TITLETXT\\TITLETXT\\WRITER", "GORD", {{"ANIM_START", 0}, {"ANIM_END", 30}}));
    VnSiffWriter credits;
    credits.m_scenes.push_back({"END_CREDITS", 0, 1280.0f, 720.0f, {"END_CREDITS\\ALLCREDITS"}});
    credits.m_elements.push_back(PackageElement("END_CREDITS\\ALLCREDITS", "GROP",
                                                {{"ANIM_START", 0}, {"ANIM_STOP", 60}},
                                                {"END_CREDITS\\ALLCREDITS\\LINE01"}));
    credits.m_elements.push_back(
        PackageElement("END_CREDITS\\ALLCREDITS\\LINE01", "GORD", {{"ANIM_START", 0}, {"ANIM_STOP", 60}}));
    return title.Write((folder + "/titletext").c_str(), error) &&
           credits.Write((folder + "/endcredits").c_str(), error);
}

// The UI tool's request for the package of that path (null when there is none).
inline TolvarToolFileJob* PackageJob(const std::string& path)
{
    for (TolvarToolFileJob* pJob : VnTolvarToolNode::GetInstance()->GetJobs())
        if (pJob->GetName() == path) return pJob;
    return nullptr;
}

inline CObjectEntry* Element(const char* pcPath) { return ToolFindObjectByHash(TolvarHash(pcPath)); }
} // namespace
} // namespace vnactflow
