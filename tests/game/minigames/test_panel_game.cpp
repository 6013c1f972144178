// The panel game: its code over the nine keys, flashes and digits, presses by mouse, keys and pad,
// a wrong key, and the result's wait.
#include "tests/game/minigames/hack_panel_fixture.h"

TEST_F(PanelGame, RepeatingTheCodeWinsAndTheDisplayShowsDigitsOneToNine)
{
    m_mini.SetCallback(m_node.Get(), "Open");
    Panel().SetNumSequences(2);
    StartLoaded(&Panel());
    for (int iCode = 0; iCode < 2; ++iCode) {
        NoInput();
        // The code flashes digit by digit, then input is taken.
        for (int i = 0; i < 8 && Panel().m_uiPanelState != 1; ++i) Step();
        ASSERT_EQ(Panel().m_uiPanelState, 1);
        const std::vector<int> code = Panel().m_Code;
        ASSERT_EQ(code.size(), 5u);
        std::string expect;
        for (int d : code) {
            PressPanelKey(d);
            expect += std::to_string(d + 1);
            if (expect.size() < 5) {
                EXPECT_STREQ(Panel().GetDisplay(), expect.c_str());
            }
        }
        if (iCode == 0) {
            // The first code is accepted and a new one starts at once.
            EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
            EXPECT_EQ(Panel().m_uiSequencesLeft, 1);
            EXPECT_STREQ(Panel().GetDisplay(), "");
        }
    }
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(CallsTo("Open"), 1);
}

// The code's digits are drawn from all nine keys, evenly enough that 200 digits hold each key.
TEST_F(PanelGame, TheCodeUsesEveryOneOfTheNineKeys)
{
    Panel().SetSequenceLength(200);
    StartLoaded(&Panel());
    Step(); // the code is drawn
    ASSERT_EQ(Panel().m_Code.size(), 200u);
    int aiCount[9] = {};
    for (int d : Panel().m_Code) {
        ASSERT_GE(d, 0);
        ASSERT_LT(d, 9);
        ++aiCount[d];
    }
    for (int d = 0; d < 9; ++d) EXPECT_GT(aiCount[d], 0) << "key " << d + 1;
}

// A mouse button held down over a key presses it once: only the frame it goes down counts.
TEST_F(PanelGame, AHeldMouseButtonPressesAKeyOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(3));
    const int d = Panel().m_Code[0];
    PressPanelKey(d);
    for (int i = 0; i < 5; ++i) {
        Mouse(kPanelX[d % 3], kPanelY[d / 3], false, true);
        Step();
    }
    EXPECT_EQ(Panel().m_uiNumEntered, 1);
    EXPECT_STREQ(Panel().GetDisplay(), std::to_string(d + 1).c_str());
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
}

// A click that comes in the frame the pointer reaches a key presses that key: from off the panel, from the key
// beside it and from the far corner. The selection of the frame before pressed nothing, or the key just left.
TEST_F(PanelGame, AClickComingWithThePointersMovePressesTheKeyUnderThePointer)
{
    struct Case
    {
        const char* pcFrom;
        float fFromX, fFromY;
        const char* pcDisplay;
    };
    const Case cases[] = {{"off the panel", 300.0f, 100.0f, "7"},
                          {"the key to its right", kPanelX[1], kPanelY[2], "77"},
                          {"the far corner's key", kPanelX[0], kPanelY[0], "777"}};
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(4));
    // Key 7 (bottom row, left) is the code's every digit; no case starts on it.
    Panel().m_Code = {6, 6, 6, 6};
    int iEntered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcFrom);
        Mouse(c.fFromX, c.fFromY, false, false);
        Step();
        Mouse(kPanelX[0], kPanelY[2], true, true);
        Step();
        EXPECT_EQ(Panel().m_uiNumEntered, ++iEntered);
        EXPECT_STREQ(Panel().GetDisplay(), c.pcDisplay);
        EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
    }
}

TEST_F(PanelGame, PressesWhileShowingCountAndOneBeyondTheCodeFails)
{
    m_mini.SetFailCallback(m_node.Get(), "Denied");
    Panel().SetSequenceLength(2);
    StartLoaded(&Panel());
    Step(); // the code is drawn and its first digit flashes
    ASSERT_EQ(Panel().m_uiPanelState, 0);
    std::vector<int> code = Panel().m_Code;
    Panel().OnButton(code[0]);
    Panel().OnButton(code[1]);
    // Counted, but accepted only once the panel takes input.
    EXPECT_EQ(Panel().m_uiNumEntered, 2);
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
    Step(); // the second digit flashes
    Step(); // input state
    EXPECT_EQ(Panel().m_uiPanelState, 1);
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_NONE);
    Step();
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    for (int i = 0; i < 4 && m_mini.GetActiveGame(); ++i) Step();
    ASSERT_EQ(m_mini.GetActiveGame(), nullptr);
    // A press beyond the code while it is shown has nothing to match: a wrong press.
    StartLoaded(&Panel());
    Step();
    code = Panel().m_Code;
    Panel().OnButton(code[0]);
    Panel().OnButton(code[1]);
    Panel().OnButton(code[1]);
    EXPECT_EQ(Panel().GetResult(), MINIGAME_RESULT_FAILURE);
    EXPECT_EQ(CallsTo("Denied"), 0); // the manager calls back in its next step
    Step();
    EXPECT_EQ(CallsTo("Denied"), 1);
    Panel().SetSequenceLength(0);
    EXPECT_EQ(Panel().GetSequenceLength(), 1);
    Panel().SetSequenceLength(5000);
    EXPECT_EQ(Panel().GetSequenceLength(), 1023);
}

// While the code is shown the keys are not offered: the pointer over one is the arrow and nothing is chosen; once the
// panel takes input the key under the pointer is chosen and the pointer is a hand.
TEST_F(PanelGame, TheKeysAreOfferedOnlyOnceThePanelTakesInput)
{
    Panel().SetSequenceLength(3);
    StartLoaded(&Panel());
    Mouse(kPanelX[1], kPanelY[1], false, false);
    Step();
    ASSERT_EQ(Panel().m_uiPanelState, 0);
    EXPECT_EQ(Panel().GetRequestedSelection(), -1);
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
    for (int i = 0; i < 8 && Panel().m_uiPanelState != 1; ++i) {
        Mouse(kPanelX[1], kPanelY[1] + static_cast<float>(i % 2), false, false);
        Step();
    }
    ASSERT_EQ(Panel().m_uiPanelState, 1);
    Mouse(kPanelX[2], kPanelY[2], false, false);
    Step();
    EXPECT_EQ(Panel().GetRequestedSelection(), 8);
    EXPECT_TRUE(m_overlays.GetOverlays().IsCursorHand());
    Mouse(kPanelX[2] + 50.0f, kPanelY[2], false, false); // 50 from the key's centre, radius 46
    Step();
    EXPECT_EQ(Panel().GetRequestedSelection(), -1);
    EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
}

// Down tapped with nothing chosen, the key held for the five frames (1/60 s each) a player's tap lasts: key 1 is
// chosen and stays so. Held on, Down steps to key 4 once the quarter second's wait is out (by frame 20, a third of a
// second), and to key 7 only a quarter second later (not yet at frame 25).
TEST_F(PanelGame, ADownTapFromNothingChoosesTheFirstKeyOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(2));
    ASSERT_EQ(Panel().GetRequestedSelection(), -1);
    Keys(kKeyDown, kKeyDown);
    for (int iFrame = 1; iFrame <= 25; ++iFrame) {
        Step();
        if (iFrame <= 5) {
            EXPECT_EQ(Panel().GetRequestedSelection(), 0) << "frame " << iFrame;
        }
        if (iFrame == 20 || iFrame == 25) {
            EXPECT_EQ(Panel().GetRequestedSelection(), 3) << "frame " << iFrame;
        }
        Keys(kKeyDown, 0);
    }
}

// A wrong key fails the panel, and the panel closes: it does not start again by itself (the script decides).
TEST_F(PanelGame, AWrongKeyFailsAndThePanelClosesWithoutATry)
{
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(2));
    Panel().OnButton((Panel().m_Code[0] + 1) % 9);
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_FAILURE);
    for (int i = 0; i < 6 && m_mini.GetActiveGame(); ++i) {
        Step();
        EXPECT_NE(Panel().GetPhase(), MINIGAME_PHASE_STARTING) << i;
    }
    EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
    EXPECT_EQ(Panel().GetPhase(), MINIGAME_PHASE_IDLE);
    EXPECT_FALSE(Panel().IsSetUp());
}

// The panel's screen, read from keyed elements: "LOCKED" on both fields at the start, the code's keys flashing one
// after another in its order, the digits typed on both fields (the pad's presses), and "OPEN" with the display's
// closing animation on success.
TEST_F(PanelGame, ThePanelFlashesTheCodeShowsTheDigitsAndOpens)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    std::vector<std::string> buttons;
    for (int i = 1; i <= 9; ++i) {
        buttons.push_back("MINIGAME_POSPANEL\\BTN0" + std::to_string(i));
        elements.push_back({buttons.back(),
                            {"FLASH_START", "FLASH_PAUSE", "FLASH_END", "PRESS_START", "PRESS_END", "PAD_PRESS_START",
                             "PAD_PRESS_END"}});
    }
    elements.push_back({"MINIGAME_POSPANEL\\STRING", {"K"}});
    elements.push_back({"MINIGAME_POSPANEL\\STRING_ADD", {"K"}});
    elements.push_back({"MINIGAME_POSPANEL\\STRING_ANIM", {"LOOP_START", "ANIMOUT_END"}});
    VnTestUiKeyScene scene("MINIGAME_POSPANEL", elements, {{"LOCKED", "Locked"}, {"OPEN", "Open"}});
    const auto finishAll = [&] {
        for (const std::string& b : buttons) VnTestUiKeyScene::FinishAll({b.c_str()});
        VnTestUiKeyScene::FinishAll({"MINIGAME_POSPANEL\\STRING_ANIM", "MINIGAME_POSPANEL\\STRING"});
    };
    Panel().SetSequenceLength(3);
    StartLoaded(&Panel());
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING"), "Locked");
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING_ADD"), "Locked");
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\STRING_ANIM"), "LOOP_START-ANIMOUT_END");
    NoInput();
    std::vector<int> flashed;
    for (int i = 0; i < 12 && Panel().m_uiPanelState != 1; ++i) {
        finishAll();
        Step();
        for (int b = 0; b < 9; ++b)
            if (VnTestUiKeyScene::Playing(buttons[static_cast<size_t>(b)].c_str()) &&
                scene.Range(buttons[static_cast<size_t>(b)].c_str()) == "FLASH_START-FLASH_END")
                flashed.push_back(b);
    }
    ASSERT_EQ(Panel().m_uiPanelState, 1);
    EXPECT_EQ(flashed, Panel().m_Code);
    std::string typed;
    for (int d : Panel().m_Code) {
        finishAll();
        Panel().OnButton(d);
        typed += std::to_string(d + 1);
        EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING"), typed);
        EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING_ADD"), typed);
        // With the pad the press plays on into its pad part.
        EXPECT_EQ(scene.Range(buttons[static_cast<size_t>(d)].c_str()), "PAD_PRESS_START-PAD_PRESS_END");
    }
    for (int i = 0; i < 3 && Panel().GetPhase() != MINIGAME_PHASE_RESULT; ++i) {
        finishAll();
        Step();
    }
    ASSERT_EQ(Panel().GetResult(), MINIGAME_RESULT_SUCCESS);
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING"), "Open");
    EXPECT_EQ(VnTestUiKeyScene::Text("MINIGAME_POSPANEL\\STRING_ADD"), "Open");
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\STRING_ANIM"), "LOOP_START-ANIMOUT_END");
}

// With the mouse a key's press plays its press only; with the pad the key chosen lights up ("FLASH_START" to
// "FLASH_PAUSE") and the one left goes back ("FLASH_PAUSE" to "FLASH_START").
TEST_F(PanelGame, AMousePressPlaysThePressAndThePadLightsTheKeyItChooses)
{
    std::vector<VnTestUiKeyScene::Element> elements;
    for (int i = 1; i <= 9; ++i)
        elements.push_back({"MINIGAME_POSPANEL\\BTN0" + std::to_string(i),
                            {"FLASH_START", "FLASH_PAUSE", "FLASH_END", "PRESS_START", "PRESS_END", "PAD_PRESS_START",
                             "PAD_PRESS_END"}});
    VnTestUiKeyScene scene("MINIGAME_POSPANEL", elements);
    Panel().SetSequenceLength(3);
    StartLoaded(&Panel());
    NoInput();
    for (int i = 0; i < 12 && Panel().m_uiPanelState != 1; ++i) {
        for (const auto& e : elements) VnTestUiKeyScene::FinishAll({e.first.c_str()});
        Step();
    }
    ASSERT_EQ(Panel().m_uiPanelState, 1);
    const int d = Panel().m_Code[0];
    const std::string key = "MINIGAME_POSPANEL\\BTN0" + std::to_string(d + 1);
    PressPanelKey(d);
    EXPECT_EQ(scene.Range(key.c_str()), "PRESS_START-PRESS_END");
    // The mouse resting on another key chooses it without a flash (the flash is the pad's).
    const int e = (d + 1) % 9;
    const std::string other = "MINIGAME_POSPANEL\\BTN0" + std::to_string(e + 1);
    const std::string before = scene.Range(other.c_str());
    Mouse(kPanelX[e % 3], kPanelY[e / 3], false, false);
    Step();
    EXPECT_EQ(Panel().GetSelection(), e);
    EXPECT_EQ(scene.Range(other.c_str()), before);
    // The pad: down from nothing chooses key 1, then right key 2.
    PadFrom(Panel(), -1, 0.6f, VN_SCREEN_PAD_DOWN);
    Step(0.0f);
    ASSERT_EQ(Panel().GetSelection(), 0);
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\BTN01"), "FLASH_START-FLASH_PAUSE");
    Pad(0, 0);
    Step(0.3f); // past the step's 0.25 s wait
    Pad(VN_SCREEN_PAD_RIGHT, 0);
    Step(0.0f);
    ASSERT_EQ(Panel().GetSelection(), 1);
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\BTN01"), "FLASH_PAUSE-FLASH_START");
    EXPECT_EQ(scene.Range("MINIGAME_POSPANEL\\BTN02"), "FLASH_START-FLASH_PAUSE");
}

// The result waits while the display's text element still animates, then the panel reports and closes.
TEST_F(PanelGame, TheResultWaitsForTheDisplayToStandStill)
{
    const char* pcText = "MINIGAME_POSPANEL\\STRING";
    VnTestUiKeyScene scene("MINIGAME_POSPANEL", {{pcText, {"A", "B"}}});
    m_mini.SetCallback(m_node.Get(), "Open");
    ASSERT_NO_FATAL_FAILURE(StartTakingInput(1));
    Panel().OnButton(Panel().m_Code[0]);
    for (int i = 0; i < 4 && Panel().GetPhase() != MINIGAME_PHASE_RESULT; ++i) Step();
    ASSERT_EQ(Panel().GetPhase(), MINIGAME_PHASE_RESULT);
    SceneManager::GetInstance().PlayAnimOnceByHash(TolvarHash(pcText), TolvarHash("A"), TolvarHash("B"), 0, false);
    ASSERT_TRUE(VnTestUiKeyScene::Playing(pcText));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Panel().GetPhase(), MINIGAME_PHASE_RESULT);
    EXPECT_EQ(m_mini.GetActiveGame(), &Panel());
    VnTestUiKeyScene::FinishAll({pcText});
    Step();
    EXPECT_EQ(Panel().GetPhase(), MINIGAME_PHASE_IDLE);
}

// The click that ends the panel, on the code's last key or on a wrong one, gives the arrow back at once, and the
// pointer resting on that key stays the arrow until the panel has closed: the result pop-up that follows offers no
// key (the hand stayed on it, over the pop-up's text, until its OK was pressed).
TEST_F(PanelGame, TheClickThatEndsThePanelGivesTheArrowBackForGood)
{
    VnTestUiKeyScene scene("POPUP", {{"POPUP\\CURSOR", {"ARROW", "HAND"}}});
    struct Case
    {
        bool bRight;
        int iResult;
    };
    for (const Case& c : {Case{true, MINIGAME_RESULT_SUCCESS}, Case{false, MINIGAME_RESULT_FAILURE}}) {
        SCOPED_TRACE(c.bRight ? "last key" : "wrong key");
        ASSERT_NO_FATAL_FAILURE(StartTakingInput(2));
        PressPanelKey(Panel().m_Code[0]);
        ASSERT_EQ(Panel().m_uiNumEntered, 1);
        const int iKey = c.bRight ? Panel().m_Code[1] : (Panel().m_Code[1] + 4) % 9;
        const float fX = kPanelX[iKey % 3], fY = kPanelY[iKey / 3];
        Mouse(fX, fY, false, false);
        Step();
        ASSERT_TRUE(m_overlays.GetOverlays().IsCursorHand());
        Mouse(fX, fY, true, true);
        Step();
        ASSERT_EQ(Panel().GetResult(), c.iResult);
        int iFrames = 0;
        for (; iFrames < 10 && m_mini.GetActiveGame(); ++iFrames) {
            EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand()) << "frame " << iFrames;
            EXPECT_EQ(scene.Range("POPUP\\CURSOR"), "ARROW-ARROW") << "frame " << iFrames;
            Mouse(fX, fY, false, false);
            Step();
        }
        EXPECT_EQ(m_mini.GetActiveGame(), nullptr);
        EXPECT_GE(iFrames, 2);
        EXPECT_FALSE(m_overlays.GetOverlays().IsCursorHand());
    }
}
