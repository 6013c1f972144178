// The overlays' pop-ups, tutorials and ship buttons: what each holds and says, playing in and closing,
// each tutorial panel's hint and picture, and the ship's buttons and callbacks.
#include "tests/game/ui/overlays/overlays_fixture.h"

TEST_F(Overlays, TutorialsByNameInAnyCaseAndOffWhenSwitchedOff)
{
    EXPECT_EQ(m_manager.GetTutorial(2).m_uiTitle, TolvarHash("TITLE_STEALTH"));
    EXPECT_EQ(m_manager.GetTutorial(5).m_auiHints[2], TolvarHash("HINT_HINT_03"));
    EXPECT_EQ(m_manager.GetTutorial(6).m_auiImages[0], TolvarHash("tutimg_collectable_01.tga"));
    EXPECT_EQ(m_manager.GetTutorial(7).m_iPanels, 0);
    EXPECT_FALSE(m_manager.ShowTutorial("NOSUCH"));
    EXPECT_TRUE(m_manager.ShowTutorial("stealth"));
    EXPECT_TRUE(m_manager.GetOverlays().IsTutorialOpen());
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    m_manager.GetOverlays().CloseTutorial();
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    m_manager.Update(0.016f);
    EXPECT_FALSE(m_manager.GetOverlays().IsTutorialOpen());
    EXPECT_FALSE(m_game.IsPauseRequested());
    m_manager.SetTutorialsOn(false);
    EXPECT_FALSE(m_manager.ShowTutorial("STEALTH"));
}

TEST_F(Overlays, ShipButtonCallbackFiresOncePerRegistrationAndTextsAreCut)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.SetHudCallback(5, m_scriptNode.Get(), "Pressed");
    o.SetHudCallback(7, m_scriptNode.Get(), "Never"); // past the seven buttons: ignored
    o.ShowPellithHud(true);
    EXPECT_EQ(o.GetControl(4)->m_iEnabled, 0);
    EXPECT_EQ(o.GetControl(5)->m_iEnabled, 1);
    EXPECT_EQ(o.GetControl(6)->m_iEnabled, 0);
    o.OnButton(5);
    o.OnButton(5);
    ASSERT_EQ(m_scripts.m_calls.size(), 1u);
    EXPECT_EQ(m_scripts.m_calls[0].first, m_scriptNode.Get());
    EXPECT_EQ(m_scripts.m_calls[0].second, "Pressed");
    EXPECT_EQ(o.GetHudCallbackNode(5), nullptr);
    // Cleared (the scripts' manager closing): a button registered before calls nothing.
    o.SetHudCallback(4, m_scriptNode.Get(), "Pressed");
    o.ClearHudCallbacks();
    EXPECT_FALSE(o.FireHudCallback(4));
    EXPECT_EQ(m_scripts.m_calls.size(), 1u);

    std::string longText(2000, 'x');
    VnStringGenerator text;
    text.Set(longText.c_str());
    EXPECT_EQ(std::strlen(text.Get()), 1023u);
    std::string exact(1023, 'y');
    text.Set(exact.c_str());
    EXPECT_EQ(std::string(text.Get()), exact);
    char acSmall[4];
    text.GetText(acSmall, sizeof(acSmall));
    EXPECT_STREQ(acSmall, "yyy");
}

TEST_F(Overlays, TheHudPromptsStayAwayWhileTheLetterboxOrAPopupCoversTheView)
{
    VnAdventureGame_HudManager hud;
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    m_manager.Update(0.016f);
    EXPECT_EQ(hud.GetHideRequestCount(), 0);
    o.CutToLetterBox(true);
    m_manager.Update(0.016f);
    EXPECT_EQ(hud.GetHideRequestCount(), 1);
    m_manager.Update(0.016f); // asked once per owner
    EXPECT_EQ(hud.GetHideRequestCount(), 1);
    o.CutToLetterBox(false);
    m_manager.Update(0.016f);
    EXPECT_EQ(hud.GetHideRequestCount(), 0);
    o.ShowNotice(TolvarHash("A"), TolvarHash("B"), TolvarHash("C"));
    m_manager.Update(0.016f);
    EXPECT_EQ(hud.GetHideRequestCount(), 1);
}

// The episode-end pop-up has one live button, the second tutorial one (the first stays hidden and disabled):
// a press on the first's place does nothing, a press on the second closes it and releases the pause.
TEST_F(Overlays, TheEpisodeEndPopupClosesByTheSecondTutorialButtonOnly)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowEpisodeEnd();
    EXPECT_TRUE(o.IsTutorialOpen());
    EXPECT_EQ(o.GetControl(VnAdventureGame_Overlays::BTN_TUTORIAL_1)->m_iEnabled, 0);
    EXPECT_EQ(o.GetControl(VnAdventureGame_Overlays::BTN_TUTORIAL_2)->m_iEnabled, 1);
    Press(269.0f / 1.28f, 475.0f / 0.72f);
    o.UpdateInput();
    NoInput();
    m_manager.Update(0.016f);
    EXPECT_TRUE(o.IsTutorialOpen());
    Press(992.0f / 1.28f, 475.0f / 0.72f);
    o.UpdateInput();
    NoInput();
    m_manager.Update(0.016f);
    EXPECT_FALSE(o.IsTutorialOpen());
    EXPECT_FALSE(m_game.IsPauseRequested());
}

TEST_F(Overlays, EachTutorialPanelShowsItsOwnHint)
{
    VnTestUiTextScene popup("POPUP", {"POPUP\\STRING_TUT01", "POPUP\\STRING_TUT02", "POPUP\\STRING_TUT03"},
                            {{"HINT_STEALTH_01", "Keep low."},
                             {"HINT_STEALTH_02", "Stay in the dark."},
                             {"HINT_STEALTH_03", "Wait for the guard to turn."}});
    ASSERT_TRUE(m_manager.ShowTutorial("stealth"));
    EXPECT_EQ(VnTestUiTextScene::Text("POPUP\\STRING_TUT01"), "Keep low.");
    EXPECT_EQ(VnTestUiTextScene::Text("POPUP\\STRING_TUT02"), "Stay in the dark.");
    EXPECT_EQ(VnTestUiTextScene::Text("POPUP\\STRING_TUT03"), "Wait for the guard to turn.");
    m_manager.GetOverlays().CloseTutorial();
    m_manager.Update(0.016f);
}

// Each tutorial panel shows its own picture.
TEST_F(Overlays, EachTutorialPanelShowsItsOwnPicture)
{
    VnTestUiKeyScene popup("POPUP", {}, {}, {"POPUP\\IMG_TUT01", "POPUP\\IMG_TUT02", "POPUP\\IMG_TUT03"},
                           {"tutimg_stealth_01.tga", "tutimg_stealth_02.tga", "tutimg_stealth_03.tga"});
    ASSERT_TRUE(m_manager.ShowTutorial("stealth"));
    EXPECT_EQ(popup.Picture("POPUP\\IMG_TUT01"), "tutimg_stealth_01.tga");
    EXPECT_EQ(popup.Picture("POPUP\\IMG_TUT02"), "tutimg_stealth_02.tga");
    EXPECT_EQ(popup.Picture("POPUP\\IMG_TUT03"), "tutimg_stealth_03.tga");
    m_manager.GetOverlays().CloseTutorial();
    m_manager.Update(0.016f);
}

// A pop-up closed at once (a reset) is out of sight with all it holds, a group within a group too, and the next
// pop-up comes back whole: its frame and header, not an empty box (showing a group alone does not show what it
// holds). A notice closed at once over a tutorial leaves the tutorial up.
TEST_F(Overlays, APopUpClosedAtOnceIsGoneWhollyAndTheNextComesBackWhole)
{
    const std::vector<std::string> generic = {"POPUP\\GENERIC_FRAME", "POPUP\\HEADER_GENERIC"};
    const std::vector<std::string> tutorial = {"POPUP\\TUTS_FRAME", "POPUP\\HEADER_TUTORIALS", "POPUP\\TUT01_INFO"};
    std::vector<VnTestUiKeyScene::Element> elements = {{"POPUP\\POPUP_GENERIC", {"ANIMIN_START", "ANIMIN_END"}},
                                                       {"POPUP\\POPUP_TUTS", {"ANIMIN_START", "ANIMIN_END"}},
                                                       {"POPUP\\TUT_INFO", {"KEYFRAME_0"}}};
    for (const std::string& name : generic) elements.push_back({name, {"KEYFRAME_0"}});
    for (const std::string& name : tutorial) elements.push_back({name, {"KEYFRAME_0"}});
    VnTestUiKeyScene scene("POPUP", elements, {}, {}, {},
                           {{"POPUP\\POPUP_GENERIC", generic},
                            {"POPUP\\POPUP_TUTS", {tutorial[0], tutorial[1], "POPUP\\TUT_INFO"}},
                            {"POPUP\\TUT_INFO", {tutorial[2]}}});
    // The drawing test's own rule: the element and its group shown.
    const auto drawn = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) {
            const CObjectEntry* p = VnTestUiKeyScene::Entry(name.c_str());
            out += p && p->m_bShown && (!p->m_pParent || p->m_pParent->m_bShown) ? '1' : '0';
        }
        return out;
    };
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowNotice(1, 2, 3);
    EXPECT_EQ(drawn(generic), "11");
    o.CloseGenericPopup(true);
    EXPECT_EQ(drawn(generic), "00");
    EXPECT_EQ(drawn(tutorial), "000");
    o.ShowNotice(4, 5, 6);
    EXPECT_EQ(drawn(generic), "11");
    o.CloseGenericPopup(true);
    ASSERT_TRUE(m_manager.ShowTutorial("movement"));
    EXPECT_EQ(drawn(tutorial), "111");
    o.ShowNotice(7, 8, 9);
    o.CloseGenericPopup(true);
    EXPECT_EQ(drawn(generic), "00");
    EXPECT_EQ(drawn(tutorial), "111");
    o.CloseTutorial();
    m_manager.Update(0.016f);
}

// A pop-up plays in with what it holds: the notice's group and its frame run the group's keys together, and a
// tutorial's group likewise.
TEST_F(Overlays, APopUpPlaysInWithWhatItHolds)
{
    VnTestUiKeyScene scene(
        "POPUP",
        {{"POPUP\\POPUP_GENERIC", {"ANIMIN_START", "ANIMIN_END"}},
         {"POPUP\\GENERIC_FRAME", {"ANIMIN_START", "ANIMIN_END"}},
         {"POPUP\\POPUP_TUTS", {"ANIMIN_START", "ANIMIN_END"}},
         {"POPUP\\TUTS_FRAME", {"ANIMIN_START", "ANIMIN_END"}}},
        {}, {}, {}, {{"POPUP\\POPUP_GENERIC", {"POPUP\\GENERIC_FRAME"}}, {"POPUP\\POPUP_TUTS", {"POPUP\\TUTS_FRAME"}}});
    VnTestUiKeyScene::FinishAll({"POPUP\\GENERIC_FRAME", "POPUP\\TUTS_FRAME"});
    m_manager.GetOverlays().ShowNotice(1, 2, 3);
    EXPECT_EQ(scene.Range("POPUP\\GENERIC_FRAME"), "ANIMIN_START-ANIMIN_END");
    EXPECT_TRUE(VnTestUiKeyScene::Playing("POPUP\\GENERIC_FRAME"));
    m_manager.GetOverlays().CloseGenericPopup(true);
    ASSERT_TRUE(m_manager.ShowTutorial("movement"));
    EXPECT_EQ(scene.Range("POPUP\\TUTS_FRAME"), "ANIMIN_START-ANIMIN_END");
    EXPECT_TRUE(VnTestUiKeyScene::Playing("POPUP\\TUTS_FRAME"));
    m_manager.GetOverlays().CloseTutorial();
    m_manager.Update(0.016f);
}

// What the pop-up's buttons say: a notice and a text pop-up offer one answer, "OK", on the second button with the
// first one hidden; a question says its two answers in its order.
TEST_F(Overlays, EachPopUpsButtonsSayItsOwnAnswers)
{
    const char *pcFirst = "POPUP\\PC_STRING_BTN01", *pcSecond = "POPUP\\STRING_BTN02_GENERIC";
    VnTestUiTextScene scene("POPUP", {pcFirst, pcSecond},
                            {{"OK", "Ok"}, {"CANCEL", "Cancel"}, {"YES", "Yes"}, {"NO", "No"}});
    using O = VnAdventureGame_Overlays;
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    const struct
    {
        const char* pcName;
        std::function<void()> show;
        const char *pcFirstSays, *pcSecondSays;
        bool bFirstShown;
    } cases[] = {
        {"notice", [&] { o.ShowNotice(1, 2, 3); }, "-", "Ok", false},
        {"text", [&] { o.ShowTextPopup("H", "D", "T"); }, "-", "Ok", false},
        {"question", [&] { o.ShowQuestion(1, O::CAPTION_NO, 2, 3, O::CAPTION_YES); }, "No", "Yes", true},
        {"question with OK first", [&] { o.ShowQuestion(1, O::CAPTION_OK, 2, 3, O::CAPTION_CANCEL); }, "Ok", "Cancel",
         true},
    };
    for (const auto& c : cases) {
        ToolShowByHash(TolvarHash(pcFirst), false);
        ToolSetTextByHash(TolvarHash(pcFirst), TolvarHash("VN_TEST_UNSET"));
        ToolSetTextByHash(TolvarHash(pcSecond), TolvarHash("VN_TEST_UNSET"));
        c.show();
        EXPECT_EQ(VnTestUiTextScene::Text(pcFirst), c.pcFirstSays) << c.pcName;
        EXPECT_EQ(VnTestUiTextScene::Text(pcSecond), c.pcSecondSays) << c.pcName;
        EXPECT_EQ(VnTestUiKeyScene::Entry(pcFirst)->m_bShown, c.bFirstShown) << c.pcName;
        o.CloseGenericPopup(true);
        ASSERT_FALSE(o.IsGenericOpen()) << c.pcName;
    }
}

// The ship's three buttons: with the panel up, each that has a callback is shown and enabled and each without is
// hidden and disabled (one hidden before comes back once it has one); with the panel down all three are disabled.
TEST_F(Overlays, TheShipsButtonsShowOnlyWithACallbackAndThePanelPlaysInAndOut)
{
    const char* apcButtons[3] = {"POPUP\\PELLITH_BTN01", "POPUP\\PELLITH_BTN02", "POPUP\\PELLITH_BTN03"};
    const char* pcPanel = "POPUP\\PELLITHHUD";
    VnTestUiKeyScene scene("POPUP", {{pcPanel, {"OFF", "ON"}},
                                     {apcButtons[0], {"OFF", "ON"}},
                                     {apcButtons[1], {"OFF", "ON"}},
                                     {apcButtons[2], {"OFF", "ON"}}});
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    const struct
    {
        bool abCallback[3];
    } cases[] = {{{true, false, false}}, {{false, true, true}}, {{false, false, false}}, {{true, true, true}}};
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i)
            if (c.abCallback[i]) o.SetHudCallback(4 + i, m_scriptNode.Get(), "Pressed");
        o.ShowPellithHud(true);
        EXPECT_EQ(scene.Range(pcPanel), "OFF-ON");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::to_string(&c - cases) + ", button " + std::to_string(i));
            EXPECT_EQ(VnTestUiKeyScene::Entry(apcButtons[i])->m_bShown, c.abCallback[i]);
            EXPECT_EQ(o.GetControl(4 + i)->m_iEnabled, c.abCallback[i] ? 1 : 0);
        }
        o.ShowPellithHud(false);
        EXPECT_EQ(scene.Range(pcPanel), "ON-OFF");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(o.GetControl(4 + i)->m_iEnabled, 0) << i;
        o.ClearHudCallbacks();
    }
}

// A pop-up opened by a key (Enter on a menu entry, say) starts with the keyboard's focus in mouse mode: under a still
// pointer away from the buttons its first enabled button is selected (a question's first answer, a tutorial's
// forward button, the only one enabled on its first panel); opened with no key down, nothing is.
TEST_F(Overlays, APopUpOpenedByAKeyStartsWithTheKeyboardsFocus)
{
    using O = VnAdventureGame_Overlays;
    const struct
    {
        bool bTutorial, bKey;
        int iSelected;
    } cases[] = {
        {false, false, -1}, {false, true, O::BTN_GENERIC_1}, {true, false, -1}, {true, true, O::BTN_TUTORIAL_2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bTutorial ? "tutorial" : "question") << (c.bKey ? ", by a key" : ""));
        Manager manager;
        O& o = manager.GetOverlays();
        VnAdventureGame_TolvarBase::s_bMouseMode = 1;
        VnScreenInput input;
        input.m_bKeyboardPresent = input.m_bMousePresent = true;
        input.m_fCursorX = input.m_fCursorY = 10.0f;
        VnAdventureGame_TolvarBase::SetInput(input);
        o.UpdateInput(); // the pointer comes to rest before the pop-up
        input.m_aucKeyPressed[VnAdventureGame_TolvarBase::KEY_ENTER] = c.bKey ? 1 : 0;
        VnAdventureGame_TolvarBase::SetInput(input);
        if (c.bTutorial)
            ASSERT_TRUE(manager.ShowTutorial("stealth"));
        else
            o.ShowQuestion(1, O::CAPTION_NO, 2, 3, O::CAPTION_YES);
        input.m_aucKeyPressed[VnAdventureGame_TolvarBase::KEY_ENTER] = 0;
        VnAdventureGame_TolvarBase::SetInput(input);
        o.UpdateInput();
        EXPECT_EQ(o.m_iSelected, c.iSelected);
        VnAdventureGame_TolvarBase::ResetShared();
    }
}

// A text pop-up says the three lines it is given (a mini-game's result, a player's notice); the notice after it says
// its own keys' texts again.
TEST_F(Overlays, ATextPopUpSaysItsOwnLinesAndTheNextNoticeItsKeys)
{
    const char* apcLines[3] = {"POPUP\\HEADER_GENERIC", "POPUP\\DESC_GENERIC", "POPUP\\STRING_GENERIC"};
    VnTestUiTextScene scene("POPUP", {apcLines[0], apcLines[1], apcLines[2]},
                            {{"N_HEAD", "Saved"}, {"N_DESC", "Your game"}, {"N_TEXT", "is kept."}});
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowTextPopup("Circuit", "", "Solved in 12 moves");
    EXPECT_EQ(VnTestUiTextScene::Drawn(apcLines[0]), "Circuit");
    EXPECT_EQ(VnTestUiTextScene::Drawn(apcLines[1]), "");
    EXPECT_EQ(VnTestUiTextScene::Drawn(apcLines[2]), "Solved in 12 moves");
    o.CloseGenericPopup(true);
    o.ShowNotice(TolvarHash("N_HEAD"), TolvarHash("N_DESC"), TolvarHash("N_TEXT"));
    EXPECT_EQ(VnTestUiTextScene::Drawn(apcLines[0]), "Saved");
    EXPECT_EQ(VnTestUiTextScene::Drawn(apcLines[1]), "Your game");
    EXPECT_EQ(VnTestUiTextScene::Drawn(apcLines[2]), "is kept.");
}

// The overlays' manager asks for the pop-ups' package at its first update, and waits for it after.
TEST_F(Overlays, TheFirstUpdateAsksForThePopUpsPackageAndTheNextWaitForIt)
{
    const VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    ASSERT_TRUE(o.IsSetUp());
    EXPECT_EQ(o.GetScenePath(), VnString("Data/Common/TolvarTool/Popup/Popup"));
    ASSERT_FALSE(o.IsLoadPending());
    for (int i = 0; i < 2; ++i) {
        m_manager.Update(0.016f);
        EXPECT_TRUE(o.IsLoadPending()) << i;
        EXPECT_FALSE(o.IsLoaded()) << i;
    }
}

// A tutorial shows as many panels as it has hints, from the first: none, one, two or all three; the rest stand hidden.
TEST_F(Overlays, ATutorialShowsItsOwnNumberOfPanelsFromTheFirst)
{
    const char* apcPanels[3] = {"POPUP\\TUT01_INFO", "POPUP\\TUT02_INFO", "POPUP\\TUT03_INFO"};
    VnTestUiKeyScene scene(
        "POPUP", {{apcPanels[0], {"KEYFRAME_0"}}, {apcPanels[1], {"KEYFRAME_0"}}, {apcPanels[2], {"KEYFRAME_0"}}});
    const uint32_t auiHints[3] = {TolvarHash("H1"), TolvarHash("H2"), TolvarHash("H3")};
    const uint32_t auiImages[3] = {TolvarHash("I1"), TolvarHash("I2"), TolvarHash("I3")};
    const struct
    {
        int iPanels;
        const char* pcShown;
    } cases[] = {{0, "000"}, {1, "100"}, {2, "110"}, {3, "111"}};
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    for (const auto& c : cases) {
        o.ShowTutorial(TolvarHash("TITLE"), auiHints, auiImages, c.iPanels);
        std::string shown;
        for (const char* pc : apcPanels) {
            const CObjectEntry* p = VnTestUiKeyScene::Entry(pc);
            ASSERT_NE(p, nullptr) << pc;
            shown += p->m_bShown ? '1' : '0';
        }
        EXPECT_EQ(shown, c.pcShown) << c.iPanels;
        o.CloseTutorial();
        m_manager.Update(0.016f);
        ASSERT_FALSE(o.IsTutorialOpen()) << c.iPanels;
    }
}
