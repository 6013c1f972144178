// Every screen names its own UI package and scene once it is set up: the front-end screens as they are made, the
// act's overlays once an episode is known (before that they stay not set up, with no package). The option screens'
// packages draw an open dropdown list over the boxes below it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "core/object/VnNodeRef.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/Halvix_AudioScreen.h"
#include "game/ui/menus/Halvix_ControlScreen.h"
#include "game/ui/menus/Halvix_DisplayScreen.h"
#include "game/ui/menus/Halvix_EpisodeMenu.h"
#include "game/ui/menus/Halvix_HelpScreen.h"
#include "game/ui/menus/Halvix_LoadScreen.h"
#include "game/ui/menus/Halvix_MainMenu.h"
#include "game/ui/menus/Halvix_MenuBG.h"
#include "game/ui/menus/Halvix_OptionMenu.h"
#include "game/ui/menus/Halvix_ProfileScreen.h"
#include "game/ui/menus/Halvix_SplashScreen.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_FactOverlays.h"
#include "game/ui/overlays/VnAdventureGame_Hud.h"
#include "game/ui/overlays/VnAdventureGame_NarrativeDisplay.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tools/VnSiffWriter.h"

namespace
{
struct SceneCase
{
    const char* pcName;
    std::function<std::unique_ptr<VnAdventureGame_TolvarBase>()> make;
    const char* pcPath;
    const char* pcScene;
};

template <class T>
std::unique_ptr<VnAdventureGame_TolvarBase> Make()
{
    auto p = std::make_unique<T>();
    p->Setup();
    return p;
}

void ExpectSetUpWith(const SceneCase& c)
{
    const std::unique_ptr<VnAdventureGame_TolvarBase> p = c.make();
    EXPECT_TRUE(p->IsSetUp()) << c.pcName;
    EXPECT_STREQ(p->GetScenePath().GetCStr(), c.pcPath) << c.pcName;
    EXPECT_EQ(p->GetSceneId(), TolvarHash(c.pcScene)) << c.pcName;
}
} // namespace

TEST(ScreenScenes, EachFrontEndScreenIsSetUpWithItsOwnPackageAndScene)
{
    const SceneCase cases[] = {
        {"splash", Make<Halvix_SplashScreen>, "Data/Common/TolvarTool/SplashScreen/SplashScreen", "SPLASH"},
        {"background", Make<Halvix_MenuBG>, "Data/Common/TolvarTool/Logo/Logo", "LOGO"},
        {"load", Make<Halvix_LoadScreen>, "Data/Common/TolvarTool/Loading/Loading", "LOADING"},
        {"main", Make<Halvix_MainMenu>, "Data/Common/TolvarTool/MainMenu/MainMenu", "MAIN_MENU"},
        {"episodes", Make<Halvix_EpisodeMenu>, "Data/Common/TolvarTool/EpisodeMenu/EpisodeMenu", "EPISODE_PROGRESS"},
        {"profiles", Make<Halvix_ProfileScreen>, "Data/Common/TolvarTool/ProfileMenu/ProfileMenu", "PROFILES"},
        {"options", Make<Halvix_OptionMenu>, "Data/Common/TolvarTool/Options/Options", "OPTIONS"},
        {"audio", Make<Halvix_AudioScreen>, "Data/Common/TolvarTool/Audio/Audio", "AUDIO"},
        {"display", Make<Halvix_DisplayScreen>, "Data/Common/TolvarTool/Display/Display", "DISPLAY"},
        {"controls", Make<Halvix_ControlScreen>, "Data/Common/TolvarTool/Controls/Controls", "CONTROLS"},
        {"help", Make<Halvix_HelpScreen>, "Data/Common/TolvarTool/Help/Help", "HELP"},
        {"collections", Make<VnAdventureGame_Collectables>, "Data/Common/TolvarTool/Collections/Collections",
         "COLLECTIONS"},
        {"hud", Make<VnAdventureGame_Hud>, "Data/Common/TolvarTool/HUD/HUD", "HUD"},
        {"pop-ups", Make<VnAdventureGame_Overlays>, "Data/Common/TolvarTool/Popup/Popup", "POPUP"},
    };
    for (const SceneCase& c : cases) ExpectSetUpWith(c);
}

TEST(ScreenScenes, EachActOverlayWaitsForAnEpisodeThenTakesThatEpisodesPackage)
{
    VnAdventureGameManager game;
    VnAdventureGame_PauseManager pauses;
    const auto pause = [&pauses]() -> std::unique_ptr<VnAdventureGame_TolvarBase> {
        auto p = std::make_unique<VnAdventureGame_PauseMenu>(pauses);
        p->Setup();
        return p;
    };
    // No episode yet: Setup leaves them as they were.
    {
        VnAdventureGame_DecisionUi decisions;
        VnAdventureGame_FactOverlays facts;
        VnAdventureGame_NarrativeDisplay subtitles;
        VnAdventureGame_TolvarBase* const screens[] = {&decisions, &facts, &subtitles, &pauses.GetMenu()};
        for (VnAdventureGame_TolvarBase* p : screens) {
            p->Setup();
            EXPECT_FALSE(p->IsSetUp());
            EXPECT_STREQ(p->GetScenePath().GetCStr(), "");
            EXPECT_EQ(p->GetSceneId(), 0u);
        }
    }
    game.SetEpisodeAct(1, 2);
    const SceneCase cases[] = {
        {"decisions", Make<VnAdventureGame_DecisionUi>, "Data/Episode_1/TolvarTool/Dialogue/Dialogue", "DIALOGUE"},
        {"facts", Make<VnAdventureGame_FactOverlays>, "Data/Episode_1/TolvarTool/Facts/Facts", "COLLECTS"},
        {"subtitles", Make<VnAdventureGame_NarrativeDisplay>, "Data/Episode_1/TolvarTool/Narrative/Narrative",
         "SUBS_TXT"},
        {"pause", pause, "Data/Episode_1/TolvarTool/Objectives/Pause", "PAUSED"},
    };
    for (const SceneCase& c : cases) ExpectSetUpWith(c);
    // The prototype act is episode 0, with a folder of its own; the facts come only with the episodes proper.
    game.SetEpisodeAct(0, 1);
    ExpectSetUpWith(
        {"decisions", Make<VnAdventureGame_DecisionUi>, "Data/Prototype/TolvarTool/Dialogue/Dialogue", "DIALOGUE"});
    ExpectSetUpWith({"pause", pause, "Data/Prototype/TolvarTool/Objectives/Pause", "PAUSED"});
    VnAdventureGame_FactOverlays facts;
    facts.Setup();
    EXPECT_FALSE(facts.IsSetUp());
}

namespace
{
// A screen of one scene from one package, nothing else.
struct PlainScreen : VnAdventureGame_TolvarBase
{
    PlainScreen(const std::string& path, const char* pcScene)
    {
        SetScenePath(path.c_str());
        SetSceneId(TolvarHash(pcScene));
    }
};
} // namespace

// Two screens can show one scene: the act's new hero's inventory ring finds the ring's scene in place while the
// hero of the level unloaded behind it is still alive with its own ring. The scene stays while either holds it, in
// whichever order they go: the first to go leaves it to the other (it took the new ring's scene with it, and the
// ring of an act played a second time never opened), the last unloads it. A screen that never loaded takes nothing.
TEST(ScreenScenes, AScreenGoingLeavesItsSceneToAnotherScreenStillShowingIt)
{
    VnTestTempFolder folder;
    VnSiffWriter writer;
    writer.m_scenes.push_back({"SHARED", 0, 1280.0f, 720.0f, {"SHARED\\BODY"}});
    VnSiffElement body;
    body.m_name = "SHARED\\BODY";
    body.m_kind = "GROP";
    body.m_keys.push_back(VnSiffKey{"IN"});
    writer.m_elements.push_back(body);
    std::string error;
    const std::string path = folder.P("shared");
    ASSERT_TRUE(writer.Write(path.c_str(), error)) << error;
    VnTNodeRef<VnTolvarToolNode> tool(new VnTolvarToolNode()); // no loader thread: a package loads when asked
    const uint32_t uiScene = TolvarHash("SHARED");
    const auto bodyThere = [] { return ToolFindObjectByHash(TolvarHash("SHARED\\BODY")) != nullptr; };
    for (const bool bOldFirst : {true, false}) {
        SCOPED_TRACE(bOldFirst ? "the older screen goes first" : "the newer screen goes first");
        auto older = std::make_unique<PlainScreen>(path, "SHARED");
        auto newer = std::make_unique<PlainScreen>(path, "SHARED");
        auto never = std::make_unique<PlainScreen>(path, "SHARED");
        older->BeginLoad();
        ASSERT_TRUE(older->IsLoaded());
        ASSERT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(uiScene));
        newer->BeginLoad();
        ASSERT_TRUE(newer->IsLoaded());
        never.reset();
        EXPECT_TRUE(bodyThere());
        (bOldFirst ? older : newer).reset();
        EXPECT_TRUE(SceneManager::GetInstance().IsSceneInstantiated(uiScene));
        EXPECT_TRUE(bodyThere());
        (bOldFirst ? newer : older).reset();
        EXPECT_FALSE(SceneManager::GetInstance().IsSceneInstantiated(uiScene));
        EXPECT_FALSE(bodyThere());
    }
}

namespace
{
// Where each entry stands in the draw order of the default render list (drawn first to last), -1 when not queued.
int DrawPosition(const char* pcName)
{
    const CObjectEntry* pWanted = ToolFindObjectByHash(TolvarHash(pcName));
    int i = 0;
    for (const CObjectEntry* p = SceneManager::GetInstance().GetDefaultRenderList().m_aQueues[0].pFirst; p;
         p = p->m_pRenderNext, ++i)
        if (p == pWanted) return i;
    return -1;
}
} // namespace

// An open dropdown list stands in front of the boxes below it: the box under the list (its frame, its value, its
// arrow mark) is drawn first, the list's own rows, scroll arrows and row highlight after the list. The quality
// box's arrow mark was drawn over the open resolution list. The packages are built from their descriptions.
TEST(ScreenScenes, AnOpenDropdownListStandsInFrontOfTheBoxesBelowIt)
{
    const struct
    {
        const char* pcFolder;
        const char* pcScene;
        const char* pcList;                                     // the group opened
        std::vector<std::pair<const char*, const char*>> order; // {behind, in front}
    } cases[] = {
        {"Display",
         "DISPLAY",
         "DISPLAY\\DROPDOWN_OPT01",
         {{"DISPLAY\\DD_ARROWDOWN_OPT04_ANIMS", "DISPLAY\\DD_LIST_OPT01"},
          {"DISPLAY\\DD_FRAME_OPT04", "DISPLAY\\DD_LIST_OPT01"},
          {"DISPLAY\\DD_STRING_OPT04", "DISPLAY\\DD_LIST_OPT01"},
          {"DISPLAY\\DD_LIST_OPT01", "DISPLAY\\DD_STRING04L_OPT01"},
          {"DISPLAY\\DD_LIST_OPT01", "DISPLAY\\DD_ARROWDOWN_OPT01_ANIMS"},
          {"DISPLAY\\DD_LIST_OPT01", "DISPLAY\\DD_ARROWUP_OPT01_ANIMS"},
          {"DISPLAY\\DD_LIST_OPT01", "DISPLAY\\DDHILITE01"},
          // Closed, a mark still stands over its box and the box's highlight.
          {"DISPLAY\\DD_FRAME_OPT04", "DISPLAY\\DD_ARROWDOWN_OPT04_ANIMS"},
          {"DISPLAY\\DROPBOX_HILITE", "DISPLAY\\DD_ARROWDOWN_OPT04_ANIMS"}}},
        {"Controls",
         "CONTROLS",
         "CONTROLS\\DROPDOWN_OPT01",
         {{"CONTROLS\\DD_ARROWDOWN_OPT02_ANIMS", "CONTROLS\\DD_LIST_OPT01"},
          {"CONTROLS\\DD_LIST_OPT01", "CONTROLS\\DD_STRING02L_OPT01"},
          {"CONTROLS\\DROPBOX_HILITE", "CONTROLS\\DD_ARROWDOWN_OPT02_ANIMS"}}},
    };
    VnTestTempFolder folder;
    VnTNodeRef<VnTolvarToolNode> tool(new VnTolvarToolNode()); // no loader thread: a package loads when asked
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcFolder);
        const std::string source = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Common/TolvarTool/" + c.pcFolder;
        std::ifstream in(source + "/" + c.pcFolder + ".siff.xml", std::ios::binary);
        ASSERT_TRUE(in) << source;
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        VnSiffWriter writer;
        std::string error;
        ASSERT_TRUE(writer.ReadDescription(xml.data(), xml.size(), source.c_str(), error)) << error;
        const std::string path = folder.P(c.pcFolder);
        ASSERT_TRUE(writer.Write(path.c_str(), error)) << error;
        PlainScreen screen(path, c.pcScene);
        screen.BeginLoad();
        ASSERT_TRUE(screen.IsLoaded());
        screen.Show();
        // The list opens as a screen opens it: a jump to its "ON" key.
        ASSERT_TRUE(SceneManager::GetInstance().PlayAnimOnceByHash(TolvarHash(c.pcList), TolvarHash("ON"),
                                                                   TolvarHash("ON"), 0, false));
        const CObjectEntry* pList = ToolFindObjectByHash(TolvarHash(c.order[0].second));
        ASSERT_NE(pList, nullptr);
        EXPECT_TRUE(pList->PassesDrawTest()) << "the open list draws";
        for (const auto& [pcBehind, pcFront] : c.order) {
            const int iBehind = DrawPosition(pcBehind), iFront = DrawPosition(pcFront);
            ASSERT_GE(iBehind, 0) << pcBehind;
            ASSERT_GE(iFront, 0) << pcFront;
            EXPECT_LT(iBehind, iFront) << pcBehind << " is drawn after " << pcFront;
        }
    }
}
