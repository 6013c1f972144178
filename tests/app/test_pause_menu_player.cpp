// The pause menu as a player meets it in episode 1's act 2, started by its switches and driven by key presses:
// the subtitles go while it is up and come back after; its objectives panel names what is left to do once the
// cell's door is open; over the hack game (and act 1's panel and act 3's circuit games) it lists the game's rule,
// which the game's intro pop-up also shows; and its two ways out each ask their own question, and the main menu
// comes back over black.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "game/actors/VnActorNodes.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "platform/records/VnNodeRecords.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace
{

// Frames of 1/30 s each while a SteadyClock lives (on the machine's clock otherwise, as Frames).
void SteadyFrames(VnTestSceneProgram& program, int iFrames)
{
    for (int i = 0; i < iFrames; ++i) SteadyClock::Frame(program);
}

// The pause menu's objectives panel: its title and its five rows ("-" a row not drawn).
std::string PanelText()
{
    std::string text = ShownText("PAUSED\\OBJECTIVES_OVERALL");
    for (int i = 1; i <= 5; ++i) {
        const std::string row = "PAUSED\\OBJECTIVE0" + std::to_string(i);
        text += " | " + (IsDrawn(row.c_str()) ? ShownText(row.c_str()) : std::string("-"));
    }
    return text;
}

// Where the episode starts a mini-game: the act, its script node, the script's global that says what the prop needs
// has been taken (none: nothing is needed) and the prop's use function.
struct MiniGamePost
{
    const char* pcAct;
    const char* pcScript;
    const char* pcReady;
    const char* pcUse;
};
constexpr MiniGamePost kPanelPost{"1", "Act1Script:0", "HandleTaken", "UseHandle"};
constexpr MiniGamePost kHackPost{"2", "Act2Script:0", "KeyTaken", "UseLock"};
constexpr MiniGamePost kWinchPost{"3", "Act3Script:0", nullptr, "UseWinch"};

// The act's program (started at the post's act) with its front end, 60 frames in; then its script is told what the
// mini-game's prop needs has been taken and the prop's use function runs, as the player's Q would.
void UseTheMiniGamesProp(VnTestSceneProgram& program, const MiniGamePost& post)
{
    ASSERT_TRUE(program.StartPlaying(0));
    SteadyFrames(program, 60);
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(program.App(), post.pcScript));
    ASSERT_NE(pScript, nullptr);
    if (post.pcReady) SetScriptGlobal(*pScript, post.pcReady, 1);
    ASSERT_TRUE(pScript->CallScriptFunction(post.pcUse, 1));
}
} // namespace

// The hack game's intro pop-up gives its rule; OK closes it.
static void ReadTheHackGamesRule(VnTestSceneProgram& program, VnAdventureGame_Overlays& popups)
{
    ASSERT_TRUE(popups.IsGenericOpen());
    EXPECT_EQ(ShownText("POPUP\\HEADER_GENERIC"), "Hack the cell's lock");
    EXPECT_EQ(ShownText("POPUP\\STRING_GENERIC"),
              "Click the button with the glyph's bars and dots;\n\nclick again to turn it alike before the glyph "
              "arrives.\n\n");
    popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
    for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) SteadyFrames(program, 1);
    ASSERT_FALSE(popups.IsGenericOpen());
}

// The key tapped iTimes, a frame down and a frame up each time.
static void PressTimes(VnTestSceneProgram& program, SDL_Scancode key, int iTimes)
{
    for (int i = 0; i < iTimes; ++i) {
        PressKey(program.App(), SDL_KEYDOWN, key);
        SteadyFrames(program, 1);
        PressKey(program.App(), SDL_KEYUP, key);
        SteadyFrames(program, 1);
    }
}

// Opening and closing, Escape does not turn the menu back and Down and Enter neither step nor choose; open, the
// arrows step from resume and stop at the first and the last option.
static void KeysInTheTransitionsAreNotTaken(VnTestSceneProgram& program, VnAdventureGame_PauseManager& pause)
{
    const int iResume = VnAdventureGame_PauseMenu::OPTION_RESUME;
    for (const bool bOpen : {true, false}) {
        SCOPED_TRACE(bOpen ? "opening" : "closing");
        PressTimes(program, SDL_SCANCODE_ESCAPE, 1);
        for (const SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}) {
            ASSERT_TRUE(pause.GetMenu().m_bInTransition) << key;
            PressTimes(program, key, 1);
        }
        for (int i = 0; i < 300 && pause.GetMenu().m_bInTransition; ++i) SteadyFrames(program, 1);
        SteadyFrames(program, 2);
        EXPECT_EQ(pause.IsMenuShown(), bOpen);
        if (!bOpen) continue;
        VnAdventureGame_PauseMenu& menu = pause.GetMenu();
        EXPECT_EQ(menu.m_iRequestedItem, iResume);
        PressTimes(program, SDL_SCANCODE_DOWN, 5);
        EXPECT_EQ(menu.m_iRequestedItem, int(VnAdventureGame_PauseMenu::OPTION_QUIT_GAME));
        PressTimes(program, SDL_SCANCODE_UP, 5);
        EXPECT_EQ(menu.m_iRequestedItem, iResume);
        PressTimes(program, SDL_SCANCODE_DOWN, 2); // left on "Main menu" for the next pause
    }
}

// The panel takes the last active objective: its parts in order on its five rows (a sixth is not shown), a
// secret one left out, a complete one ticked, a locked, failed or active one without a tick.
static void ThePanelTakesTheLastActiveObjective(VnTestSceneProgram& program)
{
    VnAdventureGame_ObjectivesManager* pObjectives = VnAdventureGame_ObjectivesManager::GetInstance();
    ASSERT_NE(pObjectives, nullptr);
    const std::vector<VnAdventureGame_Objective> actObjectives = pObjectives->GetGlobalObjectives().Items();
    auto objective = [](const char* pcTitle, uint32_t uiState) {
        VnAdventureGame_Objective o;
        o.m_uiTitle = TolvarHash(pcTitle);
        o.m_uiState = uiState;
        return o;
    };
    VnAdventureGame_Objective freeKiri = objective("FREE_KIRI_TITLE", VN_OBJECTIVE_ACTIVE);
    freeKiri.m_subObjectives.Items() = {
        objective("CROSS_CAMP_TITLE", VN_OBJECTIVE_SECRET), objective("FIND_KEY_TITLE", VN_OBJECTIVE_COMPLETE),
        objective("OPEN_CELL_TITLE", VN_OBJECTIVE_LOCKED),  objective("LEAVE_CELL_TITLE", VN_OBJECTIVE_FAILED),
        objective("CROSS_CAMP_TITLE", VN_OBJECTIVE_ACTIVE), objective("FREE_KIRI_TITLE", VN_OBJECTIVE_ACTIVE),
        objective("FIND_KEY_TITLE", VN_OBJECTIVE_ACTIVE)};
    pObjectives->GetGlobalObjectives().Items() = {objective("CROSS_CAMP_TITLE", VN_OBJECTIVE_ACTIVE), freeKiri,
                                                  objective("LEAVE_CELL_TITLE", VN_OBJECTIVE_COMPLETE)};
    ASSERT_TRUE(PauseByEscape(program, true));
    EXPECT_EQ(PanelText(), "Free Kiri from her cell | Find the cell's key | Open the cell's lock | Leave with Kiri "
                           "through the cell's door | Get past the guards' camp | Free Kiri from her cell");
    // Each tick: the frame it stands at ("ON" is frame 1, "OFF" frame 0), "-" where none is drawn.
    std::string ticks;
    for (int i = 1; i <= 5; ++i) {
        const std::string tick = "PAUSED\\TICK_OBJ0" + std::to_string(i);
        const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(tick.c_str()));
        ticks += IsDrawn(tick.c_str()) && p ? std::to_string(p->m_uiCurrentFrame) : std::string("-");
    }
    EXPECT_EQ(ticks, "1----");
    pObjectives->GetGlobalObjectives().Items() = actObjectives;
}

// "Main menu" asks about the main menu, "Quit game" about leaving the game; NO keeps the menu.
static void EachQuitAsksItsQuestion(VnTestSceneProgram& program, VnAdventureGame_PauseManager& pause,
                                    VnAdventureGame_Overlays& popups)
{
    for (const auto& [iOption, question] :
         {std::pair{int(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU),
                    std::string("You are about to leave the act for the main menu. / Play since the last checkpoint "
                                "is lost. Go now?")},
          std::pair{int(VnAdventureGame_PauseMenu::OPTION_QUIT_GAME),
                    std::string("You are about to leave the game. / Quit now?")}}) {
        pause.GetMenu().OnButton(iOption);
        SteadyFrames(program, 2);
        ASSERT_TRUE(popups.IsGenericOpen());
        EXPECT_EQ(ShownText("POPUP\\DESC_GENERIC") + " / " + ShownText("POPUP\\STRING_GENERIC"), question);
        popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1); // "NO"
        for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) SteadyFrames(program, 1);
        ASSERT_FALSE(popups.IsGenericOpen());
        EXPECT_TRUE(pause.IsMenuShown());
    }
}

// Over the menu's fade-in (a second and a half), the default window clears to black.
static void ExpectTheWindowToClearToBlack(VnTestSceneProgram& program)
{
    float fBrightest = 0.0f;
    for (int i = 0; i < 45; ++i) {
        SteadyFrames(program, 1);
        const VnSgWindowNode* pWindow = VnWindowManagerBase::GetInstance()->GetDefaultWindow();
        ASSERT_NE(pWindow, nullptr);
        for (int c = 0; c < 3; ++c) fBrightest = std::max(fBrightest, pWindow->GetClearColour()[c]);
    }
    EXPECT_EQ(fBrightest, 0.0f);
}

TEST(PauseMenuPlay, HidesTheSubtitlesAndNamesWhatIsLeftAndTheHackGamesRule)
{
    SteadyClock clock; // the menu's transitions take the game's time: 1/30 s a frame
    VnTestLogCapture capture;
    VnTestSceneProgram program(640, 360, "2", 1);
    ASSERT_TRUE(program.StartPlaying(0));
    SteadyFrames(program, 60);
    Halvix_Application& app = program.App();
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
    ASSERT_NE(pScript, nullptr);
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_NE(pNarrative, nullptr);
    const int iHidersBefore = pNarrative->GetHideOwnerCount();

    // A line of Tamsin's with its recording shows as spoken dialogue (white); one without a recording shows in
    // light blue, whatever the subtitle option.
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
    ASSERT_NE(pHero, nullptr);
    const int iSpoken =
        pHero->Dialogue().SayLine(VnString("SID_0203 The lock will not turn without its key."), 0.0f, 0.2f, 0.2f);
    const int iSilent = pHero->Dialogue().SayLine(VnString("SID_0299 A line nobody recorded."), 0.0f, 0.2f, 0.2f);
    ASSERT_GE(iSpoken, 0);
    ASSERT_GE(iSilent, 0);
    EXPECT_EQ(pNarrative->GetLine(iSpoken).m_uiColour, 0xFFFFFFFFu);
    EXPECT_EQ(pNarrative->GetLine(iSilent).m_uiColour, 0xFF3AB7FFu);
    pNarrative->SkipAllSubtitles();
    SteadyFrames(program, 5);

    // Paused: the subtitles are asked away; resumed: they are back.
    ASSERT_TRUE(PauseByEscape(program, true)) << capture.GetText();
    EXPECT_EQ(pNarrative->GetHideOwnerCount(), iHidersBefore + 1);
    EXPECT_FALSE(pNarrative->GetDisplay().IsShown());
    ASSERT_TRUE(PauseByEscape(program, false));
    EXPECT_EQ(pNarrative->GetHideOwnerCount(), iHidersBefore);

    // Keys pressed while the menu opens or closes are not taken: Escape does not turn it back, Down and Enter
    // neither step nor choose. Open, the arrows step from resume and stop at the first and the last option; a new
    // pause starts at resume again.
    VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    ASSERT_NE(pPause, nullptr);
    const int iResume = VnAdventureGame_PauseMenu::OPTION_RESUME;
    ASSERT_NO_FATAL_FAILURE(KeysInTheTransitionsAreNotTaken(program, *pPause));

    // The hack game as the lock's post starts it: its intro pop-up gives the rule, and the pause menu over the
    // running game lists it.
    SetScriptGlobal(*pScript, "KeyTaken", 1);
    ASSERT_TRUE(pScript->CallScriptFunction("UseLock", 1));
    SteadyFrames(program, 5);
    VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
    ASSERT_TRUE(pGames && pGames->GetActiveGame());
    VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
    ASSERT_NO_FATAL_FAILURE(ReadTheHackGamesRule(program, popups));
    ASSERT_TRUE(PauseByEscape(program, true));
    SteadyFrames(program, 1);
    EXPECT_EQ(pPause->GetMenu().m_iRequestedItem, iResume);
    EXPECT_EQ(PanelText(), "Hack the cell's lock | Each glyph is checked as it reaches the left square. | Click the "
                           "button with the glyph's bars and dots; | click again to turn it alike before the glyph "
                           "arrives. | - | -");
    ASSERT_TRUE(PauseByEscape(program, false));
    pGames->Reset();

    // The lock hacked, the door open: the panel names the way out.
    ASSERT_TRUE(pScript->CallScriptFunction("LockHacked", 1));
    SteadyFrames(program, 5);
    for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) SteadyFrames(program, 1);
    ASSERT_TRUE(PauseByEscape(program, true));
    EXPECT_EQ(PanelText(), "Leave with Kiri through the cell's door | - | - | - | - | -");

    // The panel takes the last active objective: its parts in order on its five rows (a sixth is not shown), a
    // secret one left out, a complete one ticked, a locked, failed or active one without a tick.
    ASSERT_TRUE(PauseByEscape(program, false));
    ASSERT_NO_FATAL_FAILURE(ThePanelTakesTheLastActiveObjective(program));

    // "Main menu" asks about the main menu, "Quit game" about leaving the game.
    ASSERT_NO_FATAL_FAILURE(EachQuitAsksItsQuestion(program, *pPause, popups));

    // YES to "Main menu": the main menu fades in over black (the window made again after the act clears to the
    // renderer's grey unless the menu says otherwise).
    pPause->GetMenu().OnButton(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU);
    SteadyFrames(program, 2);
    ASSERT_TRUE(popups.IsGenericOpen());
    popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2); // "YES"
    VnAdventureGame_MenuManager* pMenus = VnAdventureGame_MenuManager::GetInstance();
    // The way out holds the logo for a second of real time: on a fast machine 600 frames pass in less, so the wait
    // is bounded by the clock rather than by a count of frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           !(pMenus && pMenus->GetCurrentMenu() &&
             pMenus->GetCurrentMenu()->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_MAIN))
        SteadyFrames(program, 1);
    ASSERT_TRUE(pMenus && pMenus->GetCurrentMenu()) << capture.GetText();
    EXPECT_EQ(pMenus->GetCurrentMenu()->m_iMenuIndex, static_cast<int>(VnAdventureGame_MenuManager::MENU_MAIN));
    // Over the menu's fade-in (a second and a half), the default window clears to black.
    ASSERT_NO_FATAL_FAILURE(ExpectTheWindowToClearToBlack(program));
}

// The pause manager is one of the application's game managers: made from its type record, found by its class id,
// the one the front end steps and Escape opens; its "ForceShowOn" setting is read from a project's manager record
// and written back with the manager.
TEST(PauseMenuPlay, ThePauseManagerIsTheApplicationsGameManagerWithItsForceShowOnSetting)
{
    SteadyClock clock; // the menu's transitions take the game's time: 1/30 s a frame
    VnTestSceneProgram program(640, 360, "2", 1);
    ASSERT_TRUE(program.StartPlaying(0));
    SteadyFrames(program, 60);
    Halvix_Application& app = program.App();

    VnManagerBase* pFound = app.FindManagerByClassId(VN_CLASSID("VAPM"));
    ASSERT_NE(pFound, nullptr);
    auto* pPause = VnObjectAs<VnAdventureGame_PauseManager>(pFound);
    ASSERT_NE(pPause, nullptr);
    EXPECT_EQ(pPause, VnAdventureGame_PauseManager::GetInstance());
    EXPECT_EQ(pPause, &program.FrontEnd().GetPause());
    EXPECT_EQ(pPause->GetPriority(), 200);
    const VnTypeRecord* pRecord = pPause->GetTypeRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_STREQ(pRecord->GetName(), "VnAdventureGame_PauseManager");
    EXPECT_STREQ(pRecord->GetCategory(), "AdventureGame");
    EXPECT_EQ(pPause->m_uiForceShowOn, 0u);

    // The project's record of the manager's settings sets it; a record without it leaves it.
    VnAttribute record;
    record.SetName("D-VAPM-VAPM");
    record.AddElement("VnNodeName");
    record.AddElement("VnAdventureGame_PauseManager")->AddElement("ForceShowOn")->SetValueText("3");
    ASSERT_EQ(VnReadNodeRecord(record, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pPause->m_uiForceShowOn, 3u);
    VnAttribute other;
    other.SetName("D-VAPM-VAPM");
    other.AddElement("VnNodeName");
    ASSERT_EQ(VnReadNodeRecord(other, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pPause->m_uiForceShowOn, 3u);

    // Written with the manager, and read back into it.
    VnAttribute written;
    written.SetName("D-VAPM-VAPM");
    written.AddElement("VnNodeName");
    ASSERT_EQ(pPause->WriteAttributes(&written, 0), 1);
    const VnAttribute* pOwn = written.FindChild("VnAdventureGame_PauseManager");
    ASSERT_NE(pOwn, nullptr);
    ASSERT_NE(pOwn->FindChild("ForceShowOn"), nullptr);
    pPause->m_uiForceShowOn = 0;
    ASSERT_EQ(VnReadNodeRecord(written, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pPause->m_uiForceShowOn, 3u);

    // Escape opens this manager's menu (the setting changes nothing of it), and closes it again.
    ASSERT_TRUE(PauseByEscape(program, true));
    EXPECT_TRUE(pPause->IsMenuShown());
    ASSERT_TRUE(PauseByEscape(program, false));
}

// Escape in act 1 at once after it starts: the menu takes the arrows from the frame its options have all come in, not
// a long flash later. At 1/30 s a frame the menu's animations take two of their 1/60 s steps a frame: the darkening
// 15 steps, then the options 24 (the last option's), 39 steps in all, 19.5 frames; with a frame for each change of the
// opening's step, the arrows are taken within 23 frames of Escape (0.77 s). They were not for 41 frames, while a
// faint flash played on for 36 steps after the options stood still.
TEST(PauseMenuPlay, TheArrowsAreTakenOnceTheOptionsHaveComeIn)
{
    SteadyClock clock; // the menu's transitions take the game's time: 1/30 s a frame
    VnTestSceneProgram program(640, 360, "1", 1);
    ASSERT_TRUE(program.StartPlaying(0));
    SteadyFrames(program, 60);
    VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    ASSERT_NE(pPause, nullptr);
    VnAdventureGame_PauseMenu& menu = pPause->GetMenu();

    PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    SteadyClock::Frame(program);
    PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(menu.m_bInTransition);
    int iFrames = 1;
    for (; iFrames < 60 && menu.m_bInTransition; ++iFrames) SteadyClock::Frame(program);
    EXPECT_LE(iFrames, 23);
    // Not before the options stand still: each has come in.
    for (int i = 1; i <= 4; ++i) {
        const std::string option = "PAUSED\\ANIM_OPT0" + std::to_string(i);
        EXPECT_TRUE(SceneManager::GetInstance().IsAnimFinishedByHash(TolvarHash(option.c_str()))) << option;
    }
    PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_DOWN);
    SteadyClock::Frame(program);
    PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_DOWN);
    SteadyClock::Frame(program);
    EXPECT_EQ(menu.m_iRequestedItem, int(VnAdventureGame_PauseMenu::OPTION_COLLECTIONS));
}

// The panel game at act 1's gate and the circuit game at act 3's winch, each as its post starts it: the intro
// pop-up gives the game's rule under its title, and the pause menu over the running game lists it (a player who
// met either board without a word could not tell what it asked). The circuit's board has no legend of its own:
// the pop-up says what its dark square is, and the pause menu also what its small yellow ring and green lamp are.
TEST(PauseMenuPlay, ThePanelAndCircuitGamesGiveTheirRulesAsTheyStartAndInThePauseMenu)
{
    struct Case
    {
        MiniGamePost post;
        const char* pcTitle;
        const char* pcPopup;
        const char* pcPanel;
    };
    const Case cases[] = {
        {kPanelPost, "Open the gate's panel",
         "Watch the keypad flash a code,\n\nthen press its keys in that order.\n\n",
         "Open the gate's panel | Open the gate with the panel's code. | Watch the keypad flash a code, | then "
         "press its keys in that order. | - | -"},
        {kWinchPost, "Wire the winch",
         "Drag from a dot to its partner or into a gate;\n\none colour a gate; wires go round the dark chip.\n\n",
         "Wire the winch | Small yellow ring, green lamp: a pair joined. | Drag from a dot to its partner or into a "
         "gate; | one colour a gate; wires go round the dark chip. | - | -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("act ") + c.post.pcAct);
        // The pause menu's transitions take the game's time, and frames that draw no mesh come faster than the
        // frame counts here allow for on the machine's clock: the game's clock moves 1/30 s a frame.
        SteadyClock clock;
        VnTestLogCapture capture;
        VnTestSceneProgram program(640, 360, c.post.pcAct, 1);
        ASSERT_NO_FATAL_FAILURE(UseTheMiniGamesProp(program, c.post));
        SteadyFrames(program, 5);
        VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
        ASSERT_TRUE(pGames && pGames->GetActiveGame()) << capture.GetText();
        VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
        ASSERT_TRUE(popups.IsGenericOpen());
        EXPECT_EQ(ShownText("POPUP\\HEADER_GENERIC"), c.pcTitle);
        EXPECT_EQ(ShownText("POPUP\\STRING_GENERIC"), c.pcPopup);
        popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
        for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) SteadyClock::Frame(program);
        ASSERT_FALSE(popups.IsGenericOpen());
        ASSERT_TRUE(PauseByEscape(program, true));
        SteadyClock::Frame(program);
        EXPECT_EQ(PanelText(), c.pcPanel);
        ASSERT_TRUE(PauseByEscape(program, false));
        pGames->Reset();
    }
}

// The intro pop-ups of act 1's panel, act 2's hack game and act 3's circuit as a player sees them in a 640 x 360
// window: every line of the rule stands above the row of the OK button. The hack game's and the circuit's third
// lines were drawn in that row, beside the button. The pop-up's frame spans x 110 to 530 and y 135 to 265 here, its OK
// button x 421 to 492 and y 226 to 249; the row left of the button (x 112 to 415, y 227 to 248) shows the frame's own
// colour only.
TEST(MiniGameIntro, EveryLineOfTheRuleStandsAboveTheOkButtonsRow)
{
    for (const MiniGamePost& c : {kPanelPost, kHackPost, kWinchPost}) {
        SCOPED_TRACE(std::string("act ") + c.pcAct);
        VnTestLogCapture capture;
        VnTestSceneProgram program(640, 360, c.pcAct, 1);
        ASSERT_NO_FATAL_FAILURE(UseTheMiniGamesProp(program, c));
        VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
        for (int i = 0; i < 120 && !popups.IsGenericOpen(); ++i) SteadyFrames(program, 1);
        ASSERT_TRUE(popups.IsGenericOpen()) << capture.GetText();
        // Its slide in is over.
        const VnTestImage image = program.DrawnFramesThenReadBack(40);
        ASSERT_EQ(image.m_uiWidth, 640u);
        // The frame's colour, from its top left corner, where no text goes.
        const uint8_t* pFrame = image.At(116, 140);
        int iInk = 0;
        for (uint32_t y = 227; y <= 248; ++y) {
            for (uint32_t x = 112; x <= 415; ++x) {
                const uint8_t* p = image.At(x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    if (std::abs(int(p[ch]) - int(pFrame[ch])) > 24) {
                        ++iInk;
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(iInk, 0);
        // The rule's first line is drawn: the band through it (y 184 to 194) holds ink.
        int iAbove = 0;
        for (uint32_t y = 184; y <= 194; ++y)
            for (uint32_t x = 112; x <= 528; ++x) iAbove += std::abs(int(image.At(x, y)[2]) - int(pFrame[2])) > 24;
        EXPECT_GT(iAbove, 0);
        popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
        SteadyFrames(program, 20);
        if (VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance()) pGames->Reset();
    }
}

// The pause menu's two questions are asked in the pop-up layer, which shows for them over the menu: the objective
// notice of that layer, hidden under the menu, stays hidden while either is asked, and comes back with the act
// when the menu has gone (within its ten seconds). It came back with the question, over the paused menu.
TEST(PauseMenuPlay, TheObjectiveNoticeStaysUnderThePauseMenusQuestions)
{
    SteadyClock clock; // the menu's transitions take the game's time: 1/30 s a frame
    VnTestLogCapture capture;
    VnTestSceneProgram program(640, 360, "1", 1);
    ASSERT_TRUE(program.StartPlaying(0));
    const char* pcNotice = "POPUP\\STRING_OBJECTIVES";
    for (int i = 0; i < 120 && !IsDrawn(pcNotice); ++i) SteadyFrames(program, 1);
    ASSERT_TRUE(IsDrawn(pcNotice)) << capture.GetText();
    EXPECT_EQ(ShownText(pcNotice), "Find the way out of the yard");
    VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    VnAdventureGame_Overlays& popups = VnAdventureGame_OverlayManager::GetInstance()->GetOverlays();
    ASSERT_TRUE(PauseByEscape(program, true));
    EXPECT_FALSE(IsDrawn(pcNotice));
    for (const int iOption :
         {int(VnAdventureGame_PauseMenu::OPTION_QUIT_TO_MENU), int(VnAdventureGame_PauseMenu::OPTION_QUIT_GAME)}) {
        SCOPED_TRACE(iOption);
        pPause->GetMenu().OnButton(iOption);
        SteadyFrames(program, 2);
        ASSERT_TRUE(popups.IsGenericOpen());
        // Asked and seen, over the menu, for a second: the notice is not drawn in any of its frames.
        int iQuestionDrawn = 0, iNoticeDrawn = 0;
        for (int i = 0; i < 30; ++i) {
            SteadyFrames(program, 1);
            iQuestionDrawn += IsDrawn("POPUP\\HEADER_GENERIC");
            iNoticeDrawn += IsDrawn(pcNotice);
        }
        EXPECT_EQ(iQuestionDrawn, 30);
        EXPECT_EQ(iNoticeDrawn, 0);
        popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1); // "NO"
        for (int i = 0; i < 120 && popups.IsGenericOpen(); ++i) {
            SteadyFrames(program, 1);
            iNoticeDrawn += IsDrawn(pcNotice);
        }
        ASSERT_FALSE(popups.IsGenericOpen());
        SteadyFrames(program, 2);
        EXPECT_EQ(iNoticeDrawn + IsDrawn(pcNotice), 0);
        EXPECT_TRUE(pPause->IsMenuShown());
    }
    ASSERT_TRUE(PauseByEscape(program, false));
    SteadyFrames(program, 2);
    EXPECT_TRUE(IsDrawn(pcNotice));
    EXPECT_EQ(ShownText(pcNotice), "Find the way out of the yard");
}
