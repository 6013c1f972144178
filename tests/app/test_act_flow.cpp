// The game manager's flow through an act against the program's own managers:
// the program started headless at its menus with its front end, once for the
// suite; each test makes a rule keeper of its own (the program's stays as it
// is) and steps it frame by frame. What the rules do with the libraries below
// them is read back from those managers (the application's settle period and
// game node, the clock, the audio, physics, inventory, collectables and
// narrative managers, the UI packages); what they ask of the screens and the
// script host above them crosses those seams, whose calls the test notes in
// order on their way to the program's providers.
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

Program* g_pProgram = nullptr;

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

TEST_F(ActFlow, EndingActOneOrTwoReopensTheLoadScreenAndStartsTheNextActTenFramesLater)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
    ASSERT_NE(pPhysics, nullptr);
    ASSERT_NE(pInventory, nullptr);
    VnDefAudioNode* pSound = SoundDefinition("ACT_FLOW_LOOP");
    VnTNodeRef<VnSgActorNode> hero(new VnSgActorNode());
    VnSgBodyNode body;
    body.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    for (int iEpisode = 0; iEpisode <= 4; ++iEpisode) {
        for (int iAct = 1; iAct <= 2; ++iAct) {
            const std::string where = std::to_string(iEpisode) + " " + std::to_string(iAct);
            m_tap.calls.clear();
            m_loads.clear();
            CloseMenus();
            // The level as the act leaves it: a sound playing, a body in the world, the ring's actor.
            const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
            ASSERT_NE(Audio().PlaySound(pSound, afOrigin), nullptr);
            ASSERT_EQ(PlayingInstancesOf(pSound), 1) << where;
            pPhysics->AddBody(&body);
            pInventory->OpenInventory(hero.Get(), 0);
            ASSERT_EQ(pInventory->GetInventoryActor(), hero.Get());

            m_manager.SetEpisodeAct(iEpisode, iAct);
            m_manager.GetActLife().End(1);
            EXPECT_TRUE(m_manager.GetActLife().IsLeaving());
            // The application's game words are reset: its settle period starts.
            EXPECT_NE(App().GetSettleFlag(), 0u) << where;
            EXPECT_EQ(App().GetSettleCounter(), 0u) << where;
            EXPECT_TRUE(m_tap.Called("halt scripts"));
            EXPECT_NE(Scripts().IsSuspended(), 0u) << where;
            // Every sound stops; the ring closes and forgets its actor.
            EXPECT_EQ(PlayingInstancesOf(pSound), 0) << where;
            EXPECT_EQ(pInventory->GetInventoryActor(), nullptr) << where;
            EXPECT_FALSE(pInventory->IsInventoryOpen());
            EXPECT_EQ(m_manager.GetSoundBankStage(), 1);
            // The application's settle period holds the return back.
            Frames(3);
            EXPECT_TRUE(m_manager.GetActLife().IsLeaving());
            EXPECT_FALSE(m_tap.Called("load screen " + std::to_string(iEpisode)));
            EXPECT_EQ(Front().GetMenus().GetCurrentMenu(), nullptr);
            EXPECT_EQ(pPhysics->GetBodies().size(), 1u) << where;
            SettleApplication();
            ASSERT_EQ(App().GetSettleFlag(), 0u);
            Frames(1);
            EXPECT_FALSE(m_manager.GetActLife().IsLeaving());
            EXPECT_TRUE(m_tap.Called("resume scripts"));
            EXPECT_EQ(Scripts().IsSuspended(), 0u) << where;
            EXPECT_TRUE(pPhysics->GetBodies().empty()) << where;
            EXPECT_EQ(m_tap.Count("load screen " + std::to_string(iEpisode)), 1) << where;
            VnAdventureGame_MenuBase* pMenu = Front().GetMenus().GetCurrentMenu();
            ASSERT_NE(pMenu, nullptr) << where;
            EXPECT_EQ(pMenu->m_iMenuIndex, VnAdventureGame_MenuManager::MENU_LOAD) << where;
            EXPECT_EQ(pMenu->m_iEpisode, iEpisode) << where;
            // The return's own frame counts the first of the ten.
            EXPECT_EQ(m_manager.GetActLife().GetStartCountdown(), 9);
            Frames(8);
            EXPECT_TRUE(m_loads.empty());
            Frames(1);
            ASSERT_EQ(m_loads.size(), 1u) << where;
            EXPECT_EQ(m_loads[0], std::make_pair(iEpisode, iAct + 1));
            // The script's garbage was collected on every frame of the wait.
            EXPECT_EQ(m_tap.Count("gc"), 4) << where;
        }
    }
}

TEST_F(ActFlow, TheActTimeGoesIntoTheProfileAndAnActNotCompletedForgetsTheAct)
{
    m_manager.SetEpisodeAct(2, 1);
    m_manager.GetPlayTimeRef() = 75.5f;
    m_manager.GetActLife().End(1);
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
    const ProfileEntry* pTime = m_manager.GetProfiles().GetDefault().FindEntry("ACT_1_TIME", true);
    ASSERT_NE(pTime, nullptr);
    EXPECT_EQ(pTime->m_value, VnString("75"));
    EXPECT_EQ(m_manager.GetEpisode(), 2); // completed: kept until the next act is learnt
    SettleApplication();
    Scripts().SetSuspended(0);

    // A hidden main window (a hosted run) keeps the level: no return to the menus, nothing stopped or halted.
    VnAdventureGameManager other;
    VnDefAudioNode* pSound = SoundDefinition("ACT_FLOW_LOOP");
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_NE(Audio().PlaySound(pSound, afOrigin), nullptr);
    m_tap.calls.clear();
    App().GetDisplaySettings()->m_uiHosted = 1;
    other.SetEpisodeAct(1, 3);
    other.GetActLife().End(0);
    App().GetDisplaySettings()->m_uiHosted = 0;
    EXPECT_EQ(other.GetEpisode(), -1);
    EXPECT_EQ(other.GetAct(), -1);
    EXPECT_FALSE(other.GetActLife().IsLeaving());
    EXPECT_TRUE(m_tap.calls.empty());
    EXPECT_EQ(App().GetSettleFlag(), 0u);
    EXPECT_EQ(Scripts().IsSuspended(), 0u);
    EXPECT_EQ(PlayingInstancesOf(pSound), 1);
    Audio().StopAllSounds();
}

TEST_F(ActFlow, TheScriptsEndActRequestEndsTheActInTheNextFrame)
{
    m_manager.SetEpisodeAct(1, 2);
    m_manager.GetActLife().RequestEnd();
    EXPECT_FALSE(m_manager.GetActLife().IsLeaving());
    EXPECT_EQ(App().GetSettleFlag(), 0u);
    Frames(1);
    EXPECT_TRUE(m_manager.GetActLife().IsLeaving());
    // The game words were reset: the settle period runs.
    EXPECT_NE(App().GetSettleFlag(), 0u);
    // Play time stands still while the return waits.
    m_manager.UpdateFrame(2.0f, false);
    EXPECT_EQ(m_manager.GetPlayTime(), 0.0f);
}

TEST_F(ActFlow, EndingActThreeRunsTheEpisodeEndAndReturnsToTheMainMenu)
{
    VnAdventureGame_Overlays& overlays = Front().GetOverlays().GetOverlays();
    // The mirror of the level, at the lowest graphics level.
    VnTNodeRef<VnSgNode> mirror(new VnSgNode());
    mirror->SetName("VN_ENTITY_mirror_output:0");
    mirror->SetBaseFlagBits(VN_BF_ENABLED);
    ASSERT_NE(App().GetSceneGraphManager(), nullptr);
    ASSERT_EQ(App().GetSceneGraphManager()->AddSgNode(mirror.Get()), 1);
    VnWindowManagerBase::GetInstance()->GetGraphicsSettings().m_uiAppliedQuality = 0;

    m_manager.SetEpisodeAct(3, 3);
    ASSERT_TRUE(m_manager.GetProfiles().Add(VnTestNamedProfile("Ada")));
    m_manager.GetProfiles().SetCurrentIndex(0);
    m_manager.GetActLife().End(1);
    SettleApplication();
    // A pop-up that holds the game keeps the episode end at its first step.
    overlays.m_bGenericOpen = 1;
    overlays.m_bLetterBoxShown = 1;
    overlays.m_bFadeShown = 1;
    Frames(1);
    // The front-end cut-scene's workspace became the application's game node.
    VnNodeRef gameNode = App().GetGameNode();
    ASSERT_TRUE(gameNode);
    EXPECT_NE(std::string(gameNode->GetNameOrNoName()).find("Cutscene_FE_01"), std::string::npos)
        << gameNode->GetNameOrNoName();
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::Credits);
    EXPECT_EQ(m_manager.GetActLife().GetStartCountdown(), -1);
    EXPECT_NE(overlays.m_bLetterBoxShown, 0);
    overlays.m_bGenericOpen = 0;
    // A menu over the game holds the episode end once the letterbox has gone.
    Front().GetMenus().SetMenu(VnAdventureGame_MenuManager::MENU_OPTIONS);
    Frames(1);
    EXPECT_TRUE(m_tap.Called("hide letterbox"));
    EXPECT_EQ(overlays.m_bLetterBoxShown, 0);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::EndPopUp);
    Frames(2);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::EndPopUp);
    // So does a letterbox whose transition is not over.
    CloseMenus();
    overlays.m_bLetterBoxShown = 1;
    Frames(1);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::EndPopUp);
    EXPECT_NE(mirror->GetBaseFlags() & VN_BF_ENABLED, 0u);
    overlays.m_bLetterBoxShown = 0;
    Frames(1);
    EXPECT_EQ(m_manager.GetActLife().GetState(), VnActState::None);
    EXPECT_EQ(m_manager.GetAct(), -1);
    for (const char* pc : {"overlay fade off", "menu 3", "episode end"}) EXPECT_EQ(m_tap.Count(pc), 1) << pc;
    // The mirror is off, the fade down, the main menu up with the episode-end pop-up over it.
    EXPECT_EQ(mirror->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_EQ(overlays.m_bFadeShown, 0);
    ASSERT_NE(Front().GetMenus().GetCurrentMenu(), nullptr);
    EXPECT_EQ(Front().GetMenus().GetCurrentMenu()->m_iMenuIndex, VnAdventureGame_MenuManager::MENU_MAIN);
    EXPECT_TRUE(overlays.IsTutorialOpen());
    EXPECT_TRUE(m_loads.empty());
    App().GetSceneGraphManager()->RemoveSgNode(mirror.Get());
}

TEST_F(ActFlow, AnActEndOfAnEpisodeWithoutATileGoesBackToTheMainMenu)
{
    m_manager.SetEpisodeAct(7, 1);
    m_manager.GetActLife().End(1);
    SettleApplication();
    Frames(12);
    EXPECT_TRUE(m_tap.Called("menu 3"));
    EXPECT_FALSE(m_tap.Called("load screen 7"));
    ASSERT_NE(Front().GetMenus().GetCurrentMenu(), nullptr);
    EXPECT_EQ(Front().GetMenus().GetCurrentMenu()->m_iMenuIndex, VnAdventureGame_MenuManager::MENU_MAIN);
    EXPECT_EQ(m_manager.GetActLife().GetStartCountdown(), -1);
    EXPECT_TRUE(m_loads.empty());
}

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

TEST_F(ActFlow, OneDeathReloadsTheLevelOnceAfterFiveSeconds)
{
    LinkedLevelSteps level(App());
    VnClockManager& clock = *VnClockManager::GetInstance();
    VnDefAudioNode* pCry = SoundDefinition("ORLEN_DIE");
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_NE(pNarrative, nullptr);
    m_manager.SetEpisodeAct(1, 1);
    m_manager.SetReactionDelays(10.0f, 1.5f);
    // The clock paused, then its game pause on: no death counts.
    clock.RequestPause();
    clock.Tick();
    ASSERT_TRUE(clock.IsPaused());
    m_manager.GetActLife().Die();
    EXPECT_FALSE(m_manager.GetActLife().IsDying());
    clock.SetPauseCountdown(1); // paused flag on, the clock itself not yet reporting it
    ASSERT_FALSE(clock.IsPaused());
    m_manager.GetActLife().Die();
    EXPECT_FALSE(m_manager.GetActLife().IsDying());
    clock.RequestResume();
    clock.Tick();
    ASSERT_EQ(clock.GetPausedFlag(), 0u);
    // A line on screen, skipped by the death.
    const int iSlot = pNarrative->AddSubtitle("ACT_FLOW_LINE", 0.0f, 30.0f, nullptr, 0);
    ASSERT_GE(iSlot, 0);
    ASSERT_EQ(pNarrative->GetLine(iSlot).m_uiSkipped, 0u);
    m_manager.GetActLife().Die();
    m_manager.GetActLife().Die();
    EXPECT_TRUE(m_manager.GetActLife().IsDying());
    // The cry is queued once, the subtitles gone, the fade asked for once.
    int iCries = 0;
    PlayingInstancesOf(pCry, &iCries);
    EXPECT_EQ(iCries, 1);
    VnSgAudioNode* pQueued = Audio().GetLastQueuedSound(0);
    ASSERT_NE(pQueued, nullptr);
    EXPECT_EQ(pQueued->GetDefinition(), pCry);
    EXPECT_NE(pNarrative->GetLine(iSlot).m_uiSkipped, 0u);
    EXPECT_EQ(m_tap.Count("fade"), 1);
    EXPECT_EQ(m_manager.GetPursueDelay(), 6.0f);
    EXPECT_EQ(m_manager.GetGuardDelay(), 1.5f);
    // The fade down over the game (a menu an earlier case left open keeps the overlay from showing it here).
    VnAdventureGame_Overlays& overlays = Front().GetOverlays().GetOverlays();
    overlays.m_bFadeShown = 1;
    m_manager.UpdateFrame(4.5f, false);
    EXPECT_EQ(level.m_iResets, 0);
    EXPECT_EQ(overlays.m_bFadeShown, 1);
    EXPECT_EQ(m_tap.Count("reset level managers"), 0);
    m_manager.UpdateFrame(0.5f, false); // exactly 5.0 s
    EXPECT_EQ(level.m_iResets, 1);
    EXPECT_EQ(level.m_iPostLoads, 1);
    EXPECT_FALSE(m_manager.GetActLife().IsDying());
    // Without a saved game the level started over: the screens' managers with it, which lifts the death's fade
    // (the screen stayed black).
    EXPECT_EQ(m_tap.Count("reset level managers"), 1);
    EXPECT_EQ(overlays.m_bFadeShown, 0);
    // One large frame is enough.
    m_manager.GetActLife().Die();
    m_manager.UpdateFrame(30.0f, false);
    EXPECT_EQ(level.m_iResets, 2);
    Audio().StopAllSounds();
}

namespace
{
// One element of a package: a quad (or a group of the children named) with its key frames.
VnSiffElement PackageElement(const char* pcName, const char* pcKind, std::vector<std::pair<const char*, uint32_t>> keys,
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
bool WriteTitlePackages(const std::string& folder, std::string& error)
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
TolvarToolFileJob* PackageJob(const std::string& path)
{
    for (TolvarToolFileJob* pJob : VnTolvarToolNode::GetInstance()->GetJobs())
        if (pJob->GetName() == path) return pJob;
    return nullptr;
}

CObjectEntry* Element(const char* pcPath) { return ToolFindObjectByHash(TolvarHash(pcPath)); }
} // namespace

TEST_F(ActFlow, TitleAndCreditPackagesLoadPerEpisodeAndShowOnceLoaded)
{
    ASSERT_NE(VnTolvarToolNode::GetInstance(), nullptr);
    std::string error;
    ASSERT_TRUE(WriteTitlePackages(g_pProgram->data.P("Data/Episode_2/TolvarTool"), error)) << error;
    const size_t uiJobs = VnTolvarToolNode::GetInstance()->GetJobs().size();
    m_manager.StartTitleLoads(); // no episode: nothing
    EXPECT_EQ(m_manager.Titles().GetTitleJob(), nullptr);
    EXPECT_EQ(VnTolvarToolNode::GetInstance()->GetJobs().size(), uiJobs);
    m_manager.SetEpisodeAct(2, 1);
    m_manager.StartTitleLoads();
    TolvarToolFileJob* pTitle = PackageJob("Data/Episode_2/TolvarTool/titletext");
    TolvarToolFileJob* pCredits = PackageJob("Data/Episode_2/TolvarTool/endcredits");
    ASSERT_NE(pTitle, nullptr);
    ASSERT_NE(pCredits, nullptr);
    EXPECT_EQ(m_manager.Titles().GetTitleJob(), pTitle);
    EXPECT_EQ(m_manager.Titles().GetCreditsJob(), pCredits);
    EXPECT_TRUE(m_manager.Titles().IsTitleLoadPending());
    // Asked for before their packages are in: nothing shows.
    m_manager.Titles().ShowTitle(1);
    m_manager.Titles().ShowEndCredits();
    EXPECT_EQ(Element("TITLETXT\\TITLETXT"), nullptr);
    // The packages load on the file thread: the wait is bounded by the clock, not by a count of frames, which a
    // quiet machine runs through before the files are read.
    const auto start = std::chrono::steady_clock::now();
    while (!(pTitle->IsLoaded() && pCredits->IsLoaded()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        App().Tick();
    ASSERT_TRUE(pTitle->IsLoaded() && pCredits->IsLoaded());
    Frames(2);
    EXPECT_FALSE(m_manager.Titles().IsTitleLoadPending());
    EXPECT_FALSE(m_manager.Titles().IsCreditsLoadPending());
    // Each scene instantiated once, hidden.
    EXPECT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(TolvarHash("TITLETXT")));
    EXPECT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(TolvarHash("END_CREDITS")));
    CObjectEntry* pCard = Element("TITLETXT\\TITLETXT");
    CObjectEntry* pWriter = Element("TITLETXT\\TITLETXT\\WRITER");
    CObjectEntry* pAll = Element("END_CREDITS\\ALLCREDITS");
    CObjectEntry* pLine = Element("END_CREDITS\\ALLCREDITS\\LINE01");
    ASSERT_TRUE(pCard && pWriter && pAll && pLine);
    for (CObjectEntry* p : {pCard, pWriter, pAll, pLine}) p->Hide(false);
    // The intro's title card: with the writer's line, played from its start key to its end key.
    m_manager.Titles().ShowTitle(1);
    EXPECT_TRUE(pWriter->m_bShown);
    EXPECT_TRUE(pCard->m_bShown);
    EXPECT_TRUE(pCard->m_bPlaying);
    EXPECT_EQ(pCard->m_uiStartFrame, 0u);
    EXPECT_EQ(pCard->m_uiEndFrame, 30u);
    // Another's: the writer's line hidden.
    pCard->Hide(false);
    pCard->m_bPlaying = false;
    m_manager.Titles().ShowTitle(0);
    EXPECT_FALSE(pWriter->m_bShown);
    EXPECT_TRUE(pCard->m_bShown);
    EXPECT_TRUE(pCard->m_bPlaying);
    // The credits: the group and every line below it, played from the start key to the stop key.
    m_manager.Titles().ShowEndCredits();
    EXPECT_TRUE(pAll->m_bShown);
    EXPECT_TRUE(pLine->m_bShown);
    EXPECT_TRUE(pAll->m_bPlaying);
    EXPECT_EQ(pAll->m_uiStartFrame, 0u);
    EXPECT_EQ(pAll->m_uiEndFrame, 60u);
    // The act's end lets both packages go.
    m_manager.GetActLife().End(1);
    EXPECT_EQ(PackageJob("Data/Episode_2/TolvarTool/titletext"), nullptr);
    EXPECT_EQ(PackageJob("Data/Episode_2/TolvarTool/endcredits"), nullptr);
    EXPECT_EQ(m_manager.Titles().GetTitleJob(), nullptr);
    EXPECT_EQ(m_manager.Titles().GetCreditsJob(), nullptr);
    EXPECT_EQ(VnTolvarToolNode::GetInstance()->GetJobs().size(), uiJobs);
    m_manager.Titles().ShowTitle(0);
    EXPECT_EQ(VnTolvarToolNode::GetInstance()->GetJobs().size(), uiJobs);
}

// A workspace loaded outside the act's life teaches nothing: the act is learnt from the level's load.
TEST_F(ActFlow, TheLevelsLoadTeachesEpisodeAndActNotALoadedWorkspace)
{
    LoadedWorkspace("Data/Episode_3/Workspace/Episode3_Act2.vvw");
    Frames(1);
    EXPECT_EQ(m_manager.GetEpisode(), -1);
    m_manager.GetActLife().LevelLoadStarted(3, 2);
    m_manager.GetActLife().LevelLoadEnded(true);
    Frames(1);
    EXPECT_EQ(m_manager.GetEpisode(), 3);
    EXPECT_EQ(m_manager.GetAct(), 2);
    EXPECT_NE(PackageJob("Data/Episode_3/TolvarTool/titletext"), nullptr);
    const ProfileEntry* pReached = m_manager.GetProfiles().GetDefault().FindEntry("EPISODE_3", false);
    ASSERT_NE(pReached, nullptr);
    EXPECT_EQ(pReached->m_value, VnString("2"));
    EXPECT_STREQ(m_manager.GetSaveCheckpointPath().GetCStr(), "C:/e3_a2_Temp.xml");
}

TEST_F(ActFlow, ALevelLoadFinishesOnceTheLoadingFlagClears)
{
    LinkedLevelSteps level(App(), &m_tap.calls);
    m_manager.GetActLife().LevelLoadStarted(1, 1);
    // The game paused while the level loads.
    VnClockManager::GetInstance()->RequestPause();
    level.NotePause();
    Frames(2);
    EXPECT_EQ(level.m_iResets, 0);
    m_manager.SetLoading(0);
    Frames(1);
    const std::vector<std::string> wanted = {"pause on", "pause off", "reset all", "post load"};
    std::vector<std::string> got;
    for (const std::string& c : m_tap.calls)
        if (c == "pause on" || c == "pause off" || c == "reset all" || c == "post load") got.push_back(c);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(m_manager.GetActLife().GetLoadState(), 0);
    EXPECT_NE(PackageJob("Data/Episode_1/TolvarTool/titletext"), nullptr);
}

TEST_F(ActFlow, TheSoundBankLoadsOncePerActWhileTheActIsKnown)
{
    Frames(2);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 0);
    m_manager.SetEpisodeAct(0, 1);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 1); // its load queued (on a file manager that serves nothing)
    Frames(3);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 1);
    m_manager.GetSoundBank().GetLoadJob().m_bDone.store(1);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 2);
    Frames(1);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 3);
    Frames(5);
    EXPECT_EQ(m_manager.GetSoundBankStage(), 3);
    m_manager.Cleanup();
    EXPECT_EQ(m_manager.GetSoundBank().GetState(), 0u);
}
TEST_F(ActFlow, TheProfilesCollectablesAreMarkedAndTheirLevelNodesSwitchedOff)
{
    VnAdventureGame_CollectablesManager* pCollectables = VnAdventureGame_CollectablesManager::GetInstance();
    ASSERT_NE(pCollectables, nullptr);
    // The two cards' models in the level.
    std::vector<VnTNodeRef<VnSgNode>> models;
    for (const char* pc : {"VN_ENTITY_coin:0", "VN_ENTITY_key:0"}) {
        models.emplace_back(new VnSgNode());
        models.back()->SetName(pc);
        models.back()->SetBaseFlagBits(VN_BF_ENABLED);
        ASSERT_EQ(App().GetSceneGraphManager()->AddSgNode(models.back().Get()), 1);
    }
    PlayerProfile& profile = m_manager.GetProfiles().GetDefault();
    int iHad = 0;
    ASSERT_EQ(profile.RecordCollectable("ORLEN_01", "VN_ENTITY_coin:0", 12.0f, &iHad), 1);
    ASSERT_EQ(profile.RecordCollectable("ORLEN_02", "VN_ENTITY_key:0", 13.0f, &iHad), 1);
    ProfileEntry* pList = profile.FindEntry("Collectables", true);
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->m_subEntries.size(), 2u);
    ProfileEntry* pViewed = pList->m_subEntries[1]->FindSubEntry("Viewed", false);
    ASSERT_NE(pViewed, nullptr);
    pViewed->m_value = "True";
    int iCategory = 0, iIndex = 0;
    for (const char* pc : {"ORLEN_01", "ORLEN_02"}) {
        VnAdventureGame_CollectableEntry* pEntry = pCollectables->FindEntry(pc, iCategory, iIndex);
        ASSERT_NE(pEntry, nullptr) << pc << " is a card of the catalogue";
        pEntry->m_uiCollected = 0;
        pEntry->m_uiViewed = 1;
    }
    m_manager.RestoreCollectables();
    const ProfileEntry* pFirstViewed = pList->m_subEntries[0]->FindSubEntry("Viewed", false);
    const bool bFirstUnviewed = pFirstViewed && pFirstViewed->m_value == VnString("False");
    const VnAdventureGame_CollectableEntry* pFirst = pCollectables->FindEntry("ORLEN_01", iCategory, iIndex);
    const VnAdventureGame_CollectableEntry* pSecond = pCollectables->FindEntry("ORLEN_02", iCategory, iIndex);
    EXPECT_EQ(pFirst->m_uiCollected, 1u);
    EXPECT_EQ(pFirst->m_uiViewed, bFirstUnviewed ? 0u : 1u);
    EXPECT_EQ(pSecond->m_uiCollected, 1u);
    EXPECT_EQ(pSecond->m_uiViewed, 1u);
    for (VnTNodeRef<VnSgNode>& model : models) {
        EXPECT_EQ(model->GetBaseFlags() & VN_BF_ENABLED, 0u) << model->GetNameOrNoName();
        App().GetSceneGraphManager()->RemoveSgNode(model.Get());
    }
}

TEST_F(ActFlow, TheClockStaysPausedWhileAnyOwnerAsksAndOnlyWhileTheGameRuns)
{
    VnClockManager& clock = *VnClockManager::GetInstance();
    // The clock's paused flag once it has carried out the requests.
    const auto paused = [&clock] {
        clock.Tick();
        return clock.GetPausedFlag() != 0;
    };
    int a = 0, b = 0, c = 0;
    m_manager.RequestPause(&a, true);
    EXPECT_TRUE(paused());
    m_manager.RequestPause(&b, true);
    EXPECT_TRUE(paused());
    m_manager.RequestPause(&a, false);
    EXPECT_TRUE(paused());
    EXPECT_TRUE(m_manager.IsPauseRequested());
    m_manager.RequestPause(&c, false); // never asked: nothing changes
    EXPECT_TRUE(paused());
    EXPECT_TRUE(m_manager.IsPauseRequested());
    m_manager.RequestPause(&b, false);
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_FALSE(paused());
    // The application not running: nothing is asked of the clock.
    App().SetState(VN_APP_PAUSED);
    m_manager.RequestPause(&a, true);
    App().SetState(VN_APP_RUNNING);
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_FALSE(paused());
    // A level reset forgets the owners and leaves the clock alone.
    m_manager.RequestPause(&a, true);
    m_manager.Reset();
    EXPECT_FALSE(m_manager.IsPauseRequested());
    EXPECT_TRUE(paused());
}

namespace
{
// An actor of the game manager's list that counts the cut-scenes it is told of.
class CountingActor : public VnSgActorNode
{
public:
    void OnStartActiveCutScene() override { ++m_iStarts; }
    void OnEndActiveCutScene() override { ++m_iEnds; }
    int m_iStarts = 0;
    int m_iEnds = 0;
};
} // namespace

TEST_F(ActFlow, CutSceneEventsAndTheDialogueCoolDown)
{
    VnAdventureGameManager& game = App().GetGameManager();
    VnTNodeRef<CountingActor> actor(new CountingActor());
    ASSERT_EQ(game.AddSgNode(actor.Get()), 1);
    struct Case
    {
        uint32_t uiFlag, uiKind;
        const char* pcText;
        uint32_t uiInCutScene;
        int iStarts, iEnds;
    };
    const Case cases[] = {
        {1, VN_MSG_STRING_EVENT, "OnCutSceneStart", 1, 1, 0},
        {1, VN_MSG_STRING_EVENT, "OnCutSceneEnd", 0, 1, 1},
        {0, VN_MSG_STRING_EVENT, "OnCutSceneStart", 0, 1, 1},
        {1, VN_MSG_NODE_COMMAND, "OnCutSceneStart", 0, 1, 1},
        {1, VN_MSG_STRING_EVENT, "", 0, 1, 1},
    };
    for (const Case& c : cases) {
        VnMessage message(c.uiFlag, c.uiKind, 0);
        message.SetText(c.pcText);
        m_manager.OnMessage(message);
        EXPECT_EQ(m_manager.IsInCutScene(), c.uiInCutScene != 0) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
        EXPECT_EQ(actor->m_iStarts, c.iStarts) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
        EXPECT_EQ(actor->m_iEnds, c.iEnds) << c.uiFlag << " " << c.uiKind << " " << c.pcText;
    }
    // Begun twice (a script and a timeline), ended twice: the actors hear each once.
    m_manager.BeginActorCutscene();
    m_manager.BeginActorCutscene();
    EXPECT_TRUE(m_manager.IsInCutScene());
    EXPECT_EQ(actor->m_iStarts, 2);
    m_manager.EndActorCutscene();
    m_manager.EndActorCutscene();
    EXPECT_FALSE(m_manager.IsInCutScene());
    EXPECT_EQ(actor->m_iEnds, 2);
    game.RemoveSgNode(actor.Get());
    m_manager.SetDialogueCooldown(0.5f);
    m_manager.UpdateFrame(0.3f, false);
    EXPECT_FLOAT_EQ(m_manager.GetDialogueCooldown(), 0.2f);
    m_manager.UpdateFrame(0.3f, false);
    EXPECT_EQ(m_manager.GetDialogueCooldown(), 0.0f);
}

TEST_F(ActFlow, TheChannelHandsACollectablesCarrierToTheCollectables)
{
    VnAdventureGameMessageHandler& handler = m_manager.GetMessageHandler();
    EXPECT_STREQ(handler.GetName().GetCStr(), "ADVENTURE_GAME");
    ASSERT_EQ(handler.GetMessageCount(), 2u);
    EXPECT_EQ(handler.FindMessage("ADD_COLLECTABLE"), 1u);
    ASSERT_EQ(m_manager.GetHandlerCount(), 1u);
    EXPECT_EQ(m_manager.GetHandler(0), &handler);

    VnAdventureGame_CollectablesManager* pCollectables = VnAdventureGame_CollectablesManager::GetInstance();
    ASSERT_NE(pCollectables, nullptr);
    int iCategory = 0, iIndex = 0;
    VnAdventureGame_CollectableEntry* pCard = pCollectables->FindEntry("ORLEN_03", iCategory, iIndex);
    ASSERT_NE(pCard, nullptr);
    pCard->m_uiCollected = 0;
    // The card carried by an item of the level, and a plain node carrying a trigger.
    VnTNodeRef<VnSgCollectableItemNode> carrier(
        VnNodeAs<VnSgCollectableItemNode>(App().CreateNodeByTypeName("VnSgCollectableItemNode", 1)));
    ASSERT_TRUE(carrier);
    carrier->SetName("Coin");
    carrier->m_name = "ORLEN_03";
    VnTNodeRef<VnSgNode> trigger(new VnSgNode());
    carrier->AddChild(trigger.Get());
    VnTNodeRef<VnSgNode> plain(new VnSgNode());
    VnTNodeRef<VnSgNode> plainTrigger(new VnSgNode());
    plain->AddChild(plainTrigger.Get());
    VnTNodeRef<VnSgNode> lone(new VnSgNode());
    PlayerProfile& profile = App().GetGameManager().GetProfiles().GetCurrent();
    const auto recorded = [&profile] {
        const ProfileEntry* pList = profile.FindEntry("Collectables", true);
        int i = 0;
        if (pList)
            for (const std::unique_ptr<ProfileEntry>& p : pList->m_subEntries) i += p->m_value == VnString("ORLEN_03");
        return i;
    };
    ASSERT_EQ(recorded(), 0);
    struct Case
    {
        uint32_t uiId;
        VnSgNode* pSender;
    };
    for (const Case& c : {Case{1, lone.Get()}, Case{0, trigger.Get()}, Case{1, nullptr}, Case{1, plainTrigger.Get()},
                          Case{1, trigger.Get()}}) {
        VnMessage message(1, VN_MSG_NONE, c.uiId);
        message.SetSender(c.pSender);
        handler.HandleMessage(message);
        // Only the last, the item's own trigger with the message's id, picks the card up.
        EXPECT_EQ(recorded(), c.pSender == trigger.Get() && c.uiId == 1 ? 1 : 0);
    }
    EXPECT_EQ(pCard->m_uiCollected, 1u);
    trigger->Unlink(1, 1);
    plainTrigger->Unlink(1, 1);
}

TEST_F(ActFlow, TheOptionsReachTheirManagersWhenReadFromAProfile)
{
    PlayerProfile profile;
    profile.SetIntEntry("VN_AUDIO_USER_VOL_MUSIC", 40);
    profile.SetIntEntry("VN_AUDIO_USER_VOL_SFX", 0);
    profile.SetIntEntry("AreTutorialsOn", 0);
    profile.SetIntEntry("GetSubtitleType", 2);
    m_manager.ReadOptionsFromProfile(profile);
    EXPECT_FLOAT_EQ(Audio().GetCategoryUserVolume(1), 0.4f); // music
    EXPECT_FLOAT_EQ(Audio().GetCategoryUserVolume(2), 0.0f); // effects
    EXPECT_FLOAT_EQ(Audio().GetCategoryUserVolume(3), 1.0f); // speech
    EXPECT_FALSE(Front().GetOverlays().AreTutorialsOn());
    EXPECT_EQ(VnSubtitleOptions::GetSubtitleType(), 2);
    // The program's own options back.
    App().GetGameManager().ApplyOptions();
}

namespace
{
// The Kroval's speech lights as the enemies would make them: each call noted.
class RecordingSpeechLights : public VnKrovalSpeechLights
{
public:
    explicit RecordingSpeechLights(std::vector<std::string>& calls) : m_calls(calls) {}
    void Clear() override { m_calls.push_back("lights clear"); }
    void Update(float fDt) override
    {
        m_calls.push_back("lights " + std::to_string(static_cast<int>(fDt * 60.0f + 0.5f)));
    }

    std::vector<std::string>& m_calls;
};

class RecordingSpeechMaker : public VnKrovalSpeechFactory
{
public:
    explicit RecordingSpeechMaker(std::vector<std::string>& calls) : m_calls(calls) {}
    std::unique_ptr<VnKrovalSpeechLights> CreateController() override
    {
        m_calls.push_back("lights made");
        return std::make_unique<RecordingSpeechLights>(m_calls);
    }

    std::vector<std::string>& m_calls;
};
} // namespace

TEST_F(ActFlow, TheKrovalSpeechLightsAreMadeClearedAtEachActAndSteppedWhileOneIsInPlay)
{
    RecordingSpeechMaker maker(m_tap.calls);
    VnKrovalSpeechFactory* pProgramMaker = VnKrovalSpeechFactory::Set(&maker);
    m_tap.calls.clear();
    VnAdventureGameManager manager;
    manager.SetFileManager(&m_files);
    manager.OnInit();
    VnKrovalSpeechFactory::Set(pProgramMaker);
    EXPECT_EQ((std::vector<std::string>{"lights made", "lights clear"}), m_tap.calls);
    // No act known: not stepped.
    m_tap.calls.clear();
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_FALSE(m_tap.Called("lights 1"));
    // The act is known from its level's load on: stepped while it loads; the settled load's titles clear them.
    manager.GetActLife().LevelLoadStarted(1, 3);
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(0, m_tap.Count("lights clear"));
    EXPECT_EQ(1, m_tap.Count("lights 1"));
    manager.GetActLife().LevelLoadEnded(true);
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(1, m_tap.Count("lights clear"));
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(3, m_tap.Count("lights 1"));
    // The act's end clears them, and while the return to the menus waits (the settle period) they are not stepped.
    manager.GetActLife().End(1);
    ASSERT_NE(App().GetSettleFlag(), 0u);
    EXPECT_EQ(2, m_tap.Count("lights clear"));
    manager.UpdateFrame(1.0f / 60.0f, false);
    EXPECT_EQ(3, m_tap.Count("lights 1"));
}
} // namespace vnactflow
