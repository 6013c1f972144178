// The decision pop-up's options: up to four, each added to the first free place; taking one out moves those after
// it up and frees the last place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
// The options' texts in order, "-" a free place.
std::string Options(const VnAdventureGame_DecisionUi& ui)
{
    std::string s;
    for (const auto& entry : ui.m_Entries) s += entry.m_bValid ? std::to_string(entry.m_uiText) : std::string("-");
    return s;
}

// The script host's side of a decision, installed while it lives (also when an assertion ends the test early):
// which answer's function runs.
struct ScriptCalls : VnFrontEndScriptServices
{
    bool CallNodeFunction(VnNodeBase* pNode, const char* pcFunction) override
    {
        functions.emplace_back(pcFunction);
        nodes.push_back(pNode);
        return true;
    }
    std::vector<std::string> functions;
    std::vector<VnNodeBase*> nodes;
    const VnTestInstalled<VnFrontEndScriptServices> installed{*this};
};
} // namespace

TEST(DecisionOptions, TakingOneOutMovesTheRestUpAndFreesTheLastPlace)
{
    VnAdventureGame_DecisionUi ui;
    for (uint32_t uiText : {1u, 2u, 3u, 4u, 5u}) ui.AddEntry(uiText); // the fifth finds no place
    EXPECT_EQ(Options(ui), "1234");
    ui.RemoveEntry(1);
    EXPECT_EQ(Options(ui), "134-");
    ui.AddEntry(6);
    EXPECT_EQ(Options(ui), "1346");
    ui.RemoveEntry(4); // no such place
    EXPECT_EQ(Options(ui), "1346");
    ui.RemoveEntry(3); // the last place
    EXPECT_EQ(Options(ui), "134-");
    ui.RemoveEntry(-1);
    EXPECT_EQ(Options(ui), "134-");
    ui.RemoveEntry(0); // the first place
    EXPECT_EQ(Options(ui), "34--");
    const uint32_t auiTexts[] = {7u, 8u};
    ui.Begin(2, auiTexts); // a new decision replaces every option
    EXPECT_EQ(Options(ui), "78--");
}

// Options added before an act could set the pop-up up are all gone once it is set up.
TEST(DecisionOptions, SettingUpEmptiesEveryPlace)
{
    VnAdventureGame_DecisionUi ui; // no game: not set up
    ASSERT_FALSE(ui.IsSetUp());
    for (uint32_t uiText : {1u, 2u, 3u, 4u}) ui.AddEntry(uiText);
    ASSERT_EQ(Options(ui), "1234");
    VnAdventureGameManager game;
    game.SetEpisodeAct(1, 1);
    ui.Setup();
    ASSERT_TRUE(ui.IsSetUp());
    EXPECT_EQ(Options(ui), "----");
}

namespace
{
// A frame of the keyboard alone with one key pressed.
void PressKey(uint32_t uiKey)
{
    VnScreenInput input;
    input.m_bKeyboardPresent = true;
    input.m_aucKeyPressed[uiKey] = 1;
    VnAdventureGame_TolvarBase::SetInput(input);
}

// The screens' clean slate inside episode 1's first act, where the pop-up finds its package.
struct ScreensInAnAct
{
    ScreensInAnAct() { game.SetEpisodeAct(1, 1); }
    VnTestCleanScreens clean;
    VnAdventureGameManager game;
};

// The pop-up set up with the first iCount of the answers 11, 12 and 13, played in.
void AnswersIn(VnAdventureGame_DecisionUi& ui, int iCount)
{
    ui.Setup();
    const uint32_t auiTexts[] = {11u, 12u, 13u};
    ui.Begin(iCount, auiTexts);
    ui.m_bAnimating = 0;
}

// A question put in an act, the script host recording the answers' functions; its pop-up given back at the end.
struct Question
{
    ~Question() { decisions.Reset(); }
    ScreensInAnAct act;
    ScriptCalls calls;
    VnAdventureGame_DecisionManager decisions;
};
} // namespace

TEST(DecisionOptions, TheDigitKeysPickTheirAnswerAndOnlyAnswersThatAreShown)
{
    ScreensInAnAct act;
    // The keys 1 to 4 (30 to 33) and the keypad's 1 to 4 (89 to 92), with three answers shown.
    const struct
    {
        uint32_t uiKey;
        int iChosen;
    } cases[] = {{30, 0}, {32, 2}, {33, -1}, {89, 0}, {91, 2}, {92, -1}, {34, -1}};
    for (const auto& c : cases) {
        VnAdventureGame_DecisionUi ui;
        AnswersIn(ui, 3);
        ASSERT_EQ(ui.GetControlCount(), VnAdventureGame_DecisionUi::OPTION_COUNT);
        PressKey(c.uiKey);
        ui.HandleInput();
        EXPECT_EQ(ui.m_iChosen, c.iChosen) << "key " << c.uiKey;
        EXPECT_EQ(ui.m_bChosen, c.iChosen >= 0 ? 1 : 0) << "key " << c.uiKey;
    }
}

// While the answers still play in, a key picks nothing; once they are in, the same key picks.
TEST(DecisionOptions, NoAnswerIsTakenWhileTheAnswersPlayIn)
{
    ScreensInAnAct act;
    VnAdventureGame_DecisionUi ui;
    ui.Setup();
    const uint32_t auiTexts[] = {11u, 12u};
    ui.Begin(2, auiTexts);
    ASSERT_EQ(ui.m_bAnimating, 1);
    PressKey(31); // the key 2
    ui.HandleInput();
    EXPECT_EQ(ui.m_iChosen, -1);
    EXPECT_EQ(ui.m_bChosen, 0);
    ui.m_bAnimating = 0;
    PressKey(31);
    ui.HandleInput();
    EXPECT_EQ(ui.m_iChosen, 1);
}

// The pad starts on the first answer and steps through those shown only once the question has been up 30 frames
// (a direction still held from walking must not skip an answer); it stops at the last answer shown.
TEST(DecisionOptions, ThePadWaitsThirtyFramesThenStepsThroughTheShownAnswers)
{
    ScreensInAnAct act;
    VnAdventureGame_DecisionUi ui;
    AnswersIn(ui, 3);
    VnTestPadInput(VN_SCREEN_PAD_DOWN);
    for (int i = 1; i <= 30; ++i) {
        ui.Update();
        ASSERT_EQ(ui.m_iHighlight, 0) << "frame " << i;
    }
    const int aiDown[] = {1, 2, 2};
    for (int iWant : aiDown) {
        ui.Update();
        EXPECT_EQ(ui.m_iHighlight, iWant);
    }
    VnTestPadInput(VN_SCREEN_PAD_UP);
    ui.Update();
    EXPECT_EQ(ui.m_iHighlight, 1);
    // Up again reaches the first answer and stays there.
    for (int iWant : {0, 0}) {
        ui.Update();
        EXPECT_EQ(ui.m_iHighlight, iWant);
    }
    EXPECT_EQ(ui.m_iChosen, -1);
}

// Each answer runs its own function on its own node, whichever of the three is chosen.
TEST(DecisionOptions, EachAnswerRunsItsFunctionOnItsOwnNode)
{
    Question q;
    VnTNodeRef<VnSgNode> aNodes[3] = {VnTNodeRef<VnSgNode>(new VnSgNode()), VnTNodeRef<VnSgNode>(new VnSgNode()),
                                      VnTNodeRef<VnSgNode>(new VnSgNode())};
    const char* const apcFunctions[3] = {"Ask", "Leave", "Wait"};
    for (int iChosen = 0; iChosen < 3; ++iChosen) {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(q.decisions.AddOption("o", "DECISION_X", aNodes[i].Get(), apcFunctions[i]));
        ASSERT_TRUE(q.decisions.Start());
        VnAdventureGame_DecisionUi& ui = q.decisions.GetUi();
        ui.m_iChosen = iChosen;
        ui.m_bShown = ui.m_bAnimating = 0;
        q.decisions.Update();
        ASSERT_EQ(q.calls.functions.size(), static_cast<size_t>(iChosen + 1));
        EXPECT_EQ(q.calls.functions.back(), apcFunctions[iChosen]);
        EXPECT_EQ(q.calls.nodes.back(), aNodes[iChosen].Get()) << iChosen;
    }
}

TEST(DecisionOptions, AnAnsweredDecisionLeavesNoOptionsBehindForTheNext)
{
    Question q;
    ASSERT_TRUE(q.decisions.AddOption("ask", "DECISION_ASK", nullptr, "Ask"));
    ASSERT_TRUE(q.decisions.AddOption("leave", "DECISION_LEAVE", nullptr, "Leave"));
    ASSERT_TRUE(q.decisions.AddOption("wait", "DECISION_WAIT", nullptr, "Wait"));
    ASSERT_TRUE(q.decisions.Start());
    // The player chose the second answer and the answers have animated away: its function runs, once.
    VnAdventureGame_DecisionUi& ui = q.decisions.GetUi();
    ui.m_iChosen = 1;
    ui.m_bShown = ui.m_bAnimating = 0;
    q.decisions.Update();
    EXPECT_EQ(q.calls.functions, std::vector<std::string>{"Leave"});
    q.decisions.Update();
    EXPECT_EQ(q.calls.functions.size(), 1u);
    EXPECT_FALSE(q.decisions.IsStarted());
    EXPECT_EQ(q.decisions.GetOptionCount(), 0);
    EXPECT_EQ(ui.m_iChosen, -1);
    // The next decision has its own three answers, all of them offered.
    for (const char* pcKey : {"DECISION_A", "DECISION_B", "DECISION_C"})
        ASSERT_TRUE(q.decisions.AddOption("next", pcKey, nullptr, "Next"));
    ASSERT_TRUE(q.decisions.Start());
    EXPECT_EQ(q.decisions.GetOptionCount(), 3);
    EXPECT_EQ(ui.m_uiValidCount, 3u);
}

// A whole question through the manager's frames: the answers take keys once they have animated in (at once without a
// package), the key 2 chooses the second, and its function runs once the answers have animated away, a frame later.
TEST(DecisionOptions, AQuestionTakesItsAnswerOnceInAndRunsItOnceAway)
{
    Question q;
    ASSERT_TRUE(q.decisions.AddOption("ask", "DECISION_ASK", nullptr, "Ask"));
    ASSERT_TRUE(q.decisions.AddOption("leave", "DECISION_LEAVE", nullptr, "Leave"));
    ASSERT_TRUE(q.decisions.Start());
    VnAdventureGame_TolvarBase::SetInput(VnScreenInput());
    q.decisions.Update();
    EXPECT_EQ(q.decisions.GetUi().m_bAnimating, 0);
    PressKey(31);
    q.decisions.Update();
    EXPECT_EQ(q.decisions.GetUi().m_iChosen, 1);
    EXPECT_EQ(q.decisions.GetUi().m_bShown, 0);
    EXPECT_TRUE(q.calls.functions.empty());
    VnAdventureGame_TolvarBase::SetInput(VnScreenInput());
    q.decisions.Update();
    EXPECT_EQ(q.calls.functions, std::vector<std::string>{"Leave"});
    EXPECT_FALSE(q.decisions.IsStarted());
}

// A decision with no answers is refused with its message and shows nothing; one started takes no more answers.
TEST(DecisionOptions, ADecisionWithoutAnswersIsRefusedAndAStartedOneTakesNoMore)
{
    ScreensInAnAct act;
    VnAdventureGame_DecisionManager decisions;
    EXPECT_FALSE(decisions.Start());
    EXPECT_STREQ(decisions.GetRefusal(),
                 "VnAdventureGame_DecisionManager Start, unable to start, not enough options\n");
    EXPECT_FALSE(decisions.IsStarted());
    EXPECT_EQ(decisions.GetUi().m_bShown, 0);
    ASSERT_TRUE(decisions.AddOption("ask", "DECISION_ASK", nullptr, "Ask"));
    ASSERT_TRUE(decisions.Start());
    EXPECT_STREQ(decisions.GetRefusal(), "");
    EXPECT_FALSE(decisions.AddOption("late", "DECISION_LATE", nullptr, "Late"));
    EXPECT_STREQ(decisions.GetRefusal(),
                 "VnAdventureGame_DecisionManager AddOption, unable to add option UI has started\n");
    EXPECT_EQ(decisions.GetOptionCount(), 1);
    decisions.Reset();
}

// The refusals, each with its message: a start outside an act (no answer could be shown), a fifth answer, a second
// start. A started decision holds one pop-up, which a reset gives back with the decision.
TEST(DecisionOptions, AStartOutsideAnActAFifthAnswerAndASecondStartAreRefusedAndAResetGivesThePopUpBack)
{
    VnTestCleanScreens clean;
    {
        VnAdventureGameManager outside; // no act
        VnAdventureGame_DecisionManager decisions;
        ASSERT_TRUE(decisions.AddOption("ask", "DECISION_ASK", nullptr, "Ask"));
        EXPECT_FALSE(decisions.Start());
        EXPECT_STREQ(decisions.GetRefusal(),
                     "VnAdventureGame_DecisionManager Start, unable to start, no act is running\n");
        EXPECT_FALSE(decisions.IsStarted());
    }
    VnAdventureGameManager game;
    game.SetEpisodeAct(1, 1);
    VnAdventureGame_DecisionManager decisions;
    for (const char* pcKey : {"DECISION_A", "DECISION_B", "DECISION_C", "DECISION_D"})
        ASSERT_TRUE(decisions.AddOption("id", pcKey, nullptr, "Answer"));
    EXPECT_FALSE(decisions.AddOption("fifth", "DECISION_E", nullptr, "Answer"));
    EXPECT_STREQ(decisions.GetRefusal(),
                 "VnAdventureGame_DecisionManager AddOption, unable to add option, no more space\n");
    EXPECT_EQ(decisions.GetOptionCount(), 4);
    ASSERT_TRUE(decisions.Start());
    EXPECT_EQ(decisions.GetUi().m_uiValidCount, 4u);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    EXPECT_FALSE(decisions.Start());
    EXPECT_STREQ(decisions.GetRefusal(),
                 "VnAdventureGame_DecisionManager Start, unable to start, it's already started\n");
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    decisions.Reset();
    EXPECT_FALSE(decisions.IsStarted());
    EXPECT_EQ(decisions.GetOptionCount(), 0);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
}

// With the mouse, the pointer picks the answer whose box (153 either side of x 325.8, 30 either side of its row at y
// 313.7, 384, 454 or 523.7) it is over when it moves or clicks, and a click there chooses it; beside the boxes, or
// over the place of an answer not shown, nothing.
TEST(DecisionOptions, TheMousePicksTheAnswerUnderThePointerAndAClickChoosesIt)
{
    ScreensInAnAct act;
    const struct
    {
        float fX, fY;
        bool bClick;
        int iHighlight, iChosen;
    } cases[] = {
        {325.8f, 384.0f, true, 1, 1},
        {325.8f + 152.9f, 384.0f + 29.9f, true, 1, 1},
        {325.8f - 152.9f, 454.0f - 29.9f, true, 2, 2},
        {325.8f + 153.2f, 384.0f, true, -1, -1},
        {325.8f, 313.7f, false, 0, -1},
        {325.8f, 523.7f, true, -1, -1},
    };
    for (const auto& c : cases) {
        VnAdventureGame_DecisionUi ui;
        AnswersIn(ui, 3);
        VnTestMouseAt(c.fX, c.fY, c.bClick);
        ui.HandleInput();
        EXPECT_EQ(ui.m_iHighlight, c.iHighlight) << c.fX << ", " << c.fY;
        EXPECT_EQ(ui.m_iChosen, c.iChosen) << c.fX << ", " << c.fY;
        EXPECT_EQ(ui.m_bChosen, c.iChosen >= 0 ? 1 : 0) << c.fX << ", " << c.fY;
    }
}

// The highlighted answer's button plays from OFF to ON; when the pad steps the highlight on, the button left plays
// back from ON to OFF and the next one lights.
TEST(DecisionOptions, TheButtonLeftByTheHighlightGoesOutAsTheNextLightsUp)
{
    ScreensInAnAct act;
    VnTestUiKeyScene scene("DIALOGUE",
                           {{"DIALOGUE\\BTN01_BTN", {"OFF", "ON"}}, {"DIALOGUE\\BTN02_BTN", {"OFF", "ON"}}});
    VnAdventureGame_DecisionUi ui;
    AnswersIn(ui, 2);
    ui.m_uiInputDelay = 0;
    VnTestPadInput(0);
    ui.HandleInput();
    ASSERT_EQ(ui.m_iHighlight, 0);
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN01_BTN"), "OFF-ON");
    VnTestPadInput(VN_SCREEN_PAD_DOWN);
    ui.HandleInput();
    ASSERT_EQ(ui.m_iHighlight, 1);
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN01_BTN"), "ON-OFF");
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN02_BTN"), "OFF-ON");
}

// The answers shown play in from ANIMIN_START to ANIMIN_END; once one is chosen they play back out, and the places
// without an answer are left alone.
TEST(DecisionOptions, TheAnswersPlayInAndOnceChosenPlayOut)
{
    ScreensInAnAct act;
    VnTestUiKeyScene scene("DIALOGUE", {{"DIALOGUE\\BTN01_ANIM", {"ANIMIN_START", "ANIMIN_END"}},
                                        {"DIALOGUE\\BTN02_ANIM", {"ANIMIN_START", "ANIMIN_END"}},
                                        {"DIALOGUE\\BTN03_ANIM", {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_DecisionUi ui;
    ui.Setup();
    const uint32_t auiTexts[] = {11u, 12u};
    ui.Begin(2, auiTexts);
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN01_ANIM"), "ANIMIN_START-ANIMIN_END");
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN02_ANIM"), "ANIMIN_START-ANIMIN_END");
    VnTestUiKeyScene::FinishAll({"DIALOGUE\\BTN01_ANIM", "DIALOGUE\\BTN02_ANIM", "DIALOGUE\\BTN03_ANIM"});
    const std::string third = scene.Range("DIALOGUE\\BTN03_ANIM");
    ui.SetShown(0);
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN01_ANIM"), "ANIMIN_END-ANIMIN_START");
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN02_ANIM"), "ANIMIN_END-ANIMIN_START");
    EXPECT_EQ(scene.Range("DIALOGUE\\BTN03_ANIM"), third);
}

// The highlight moving to an answer asks for the hover sound (bank entry 6) once, a frame that keeps it asks for
// none, and choosing asks for the select sound (8).
TEST(DecisionOptions, TheHighlightMovingSoundsOnceAndChoosingSoundsTheSelect)
{
    ScreensInAnAct act;
    VnAdventureGame_DecisionUi ui;
    AnswersIn(ui, 2);
    ui.m_uiInputDelay = 0;
    VnTestPadInput(0);
    const int iBefore = ui.GetSoundsAsked();
    ui.HandleInput();
    ASSERT_EQ(ui.m_iHighlight, 0);
    EXPECT_EQ(ui.GetSoundsAsked(), iBefore + 1);
    EXPECT_EQ(ui.GetLastSoundAsked(), 6);
    ui.HandleInput();
    EXPECT_EQ(ui.GetSoundsAsked(), iBefore + 1);
    VnTestPadInput(VN_SCREEN_PAD_DOWN);
    ui.HandleInput();
    ASSERT_EQ(ui.m_iHighlight, 1);
    EXPECT_EQ(ui.GetSoundsAsked(), iBefore + 2);
    EXPECT_EQ(ui.GetLastSoundAsked(), 6);
    VnTestPadInput(0, VN_SCREEN_BUTTON_SELECT);
    ui.HandleInput();
    ASSERT_EQ(ui.m_iChosen, 1);
    EXPECT_EQ(ui.GetSoundsAsked(), iBefore + 3);
    EXPECT_EQ(ui.GetLastSoundAsked(), 8);
    EXPECT_TRUE(ui.GetLastSoundOverlaps());
}

// The pointer picks only when it moves or clicks: the next decision's answers come up under a pointer that has not
// moved, and none lights until it moves across (either way) or clicks. Answer 2 of three sits at (325.8, 384).
TEST(DecisionOptions, ANewDecisionUnderAStillPointerWaitsForItToMoveOrClick)
{
    ScreensInAnAct act;
    const struct
    {
        float fDx, fDy;
        bool bClick;
        int iHighlight, iChosen;
    } cases[] = {
        {0.0f, 0.0f, false, -1, -1}, {2.0f, 0.0f, false, 1, -1}, {0.0f, 2.0f, false, 1, -1}, {0.0f, 0.0f, true, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fDx << ", " << c.fDy << (c.bClick ? ", click" : ""));
        VnAdventureGame_DecisionUi ui;
        ui.Setup();
        const uint32_t auiTexts[] = {11u, 12u, 13u};
        const auto frame = [&ui](float fX, float fY, bool bClick) {
            VnTestMouseAt(fX, fY, bClick);
            ui.HandleInput();
        };
        // The first decision, answered with the pointer over answer 2.
        ui.Begin(3, auiTexts);
        ui.m_bAnimating = 0;
        frame(325.8f, 384.0f, false);
        ASSERT_EQ(ui.m_iHighlight, 1);
        ui.Reset();
        ui.Begin(3, auiTexts);
        ui.m_bAnimating = 0;
        ASSERT_EQ(ui.m_iHighlight, -1);
        frame(325.8f, 384.0f, false);
        EXPECT_EQ(ui.m_iHighlight, -1);
        frame(325.8f + c.fDx, 384.0f + c.fDy, c.bClick);
        EXPECT_EQ(ui.m_iHighlight, c.iHighlight);
        EXPECT_EQ(ui.m_iChosen, c.iChosen);
    }
}
