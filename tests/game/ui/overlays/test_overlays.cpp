// The overlays: buttons and questions, fades, titles and the letterbox, the save icon and the objective
// notice, the HUD's prompts, the keyboard's and the mouse's answers, and resets. Pop-ups, tutorials and
// the ship's buttons have a file of their own.
#include "tests/game/ui/overlays/overlays_fixture.h"

TEST_F(Overlays, ButtonsAreSetUpDisabledAtTheirPlaces)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    ASSERT_EQ(o.GetControlCount(), 7);
    const float expect[7][2] = {{344, 475},       {913, 475},       {269, 475},      {992, 475},
                                {442.8f, 127.9f}, {622.8f, 127.9f}, {802.8f, 127.9f}};
    for (int i = 0; i < 7; ++i) {
        const VnAdventureGame_TolvarControl* p = o.GetControl(i);
        EXPECT_FLOAT_EQ(p->m_fX, expect[i][0]);
        EXPECT_FLOAT_EQ(p->m_fY, expect[i][1]);
        EXPECT_EQ(p->m_iEnabled, 0);
    }
    // Each takes the pointer over what is drawn of it: a pop-up's bar 140 x 44 (to its ends, 70 either side and 22
    // above and below, not 71 or 23), the ship's buttons 80 x 40.
    struct Point
    {
        int iButton;
        float fDx, fDy;
        bool bHit;
    };
    const Point points[] = {{0, 70, 0, true},    {0, -70, 0, true},   {0, 71, 0, false},  {0, -71, 0, false},
                            {1, 70, 22, true},   {1, -70, -22, true}, {1, 0, 23, false},  {1, 0, -23, false},
                            {3, 70, 22, true},   {3, 71, 0, false},   {4, 40, -20, true}, {4, 41, 0, false},
                            {6, -40, -20, true}, {6, 0, -21, false}};
    for (const Point& pt : points) {
        const VnAdventureGame_TolvarControl* p = o.GetControl(pt.iButton);
        EXPECT_EQ(p->HitTest(p->m_fX + pt.fDx, p->m_fY + pt.fDy) != 0, pt.bHit)
            << "button " << pt.iButton << " at " << pt.fDx << ", " << pt.fDy;
    }
    EXPECT_EQ(o.GetSceneId(), TolvarHash("POPUP"));
}

TEST_F(Overlays, QuestionAnsweredWithTheSecondButtonGivesItsCaptionAndReleasesThePause)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowQuestion(1, VnAdventureGame_Overlays::CAPTION_YES, 2, 3, VnAdventureGame_Overlays::CAPTION_NO);
    m_manager.m_bMessagePending = 1;
    EXPECT_TRUE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    // A second pop-up while one is open is dropped.
    o.ShowNotice(7, 8, 9);
    EXPECT_EQ(o.m_iAnswer2, VnAdventureGame_Overlays::CAPTION_NO);
    // Cursor over button 1 (913, 475) in the 0-1000 device space.
    Press(913.0f / 1.28f, 475.0f / 0.72f);
    o.UpdateInput();
    EXPECT_EQ(o.GetPopupAnswer(), 3);
    EXPECT_TRUE(o.m_bGenericClosing);
    EXPECT_EQ(m_manager.m_bMessagePending, 1);
    NoInput();
    m_manager.Update(0.016f);
    EXPECT_FALSE(o.IsGenericOpen());
    EXPECT_EQ(m_manager.m_bMessagePending, 0);
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
}

// A screen asks through the manager and then waits for the answer: the first question's answer must not answer the
// second before the player has.
TEST_F(Overlays, AQuestionAskedAgainWaitsForItsOwnAnswer)
{
    using O = VnAdventureGame_Overlays;
    O& o = m_manager.GetOverlays();
    for (int iRound = 0; iRound < 2; ++iRound) {
        SCOPED_TRACE(iRound);
        m_manager.AskQuestion(1, O::CAPTION_YES, 2, 3, O::CAPTION_NO);
        EXPECT_TRUE(o.IsGenericOpen());
        EXPECT_EQ(o.GetPopupAnswer(), -1);
        EXPECT_EQ(m_manager.m_bMessagePending, 1);
        EXPECT_EQ(o.m_iAnswer1, 2);
        EXPECT_EQ(o.m_iAnswer2, 3);
        Press(913.0f / 1.28f, 475.0f / 0.72f); // the second button
        o.UpdateInput();
        NoInput();
        m_manager.Update(0.016f);
        EXPECT_FALSE(o.IsGenericOpen());
        EXPECT_EQ(o.GetPopupAnswer(), 3);
    }
}

TEST_F(Overlays, OverlappingButtonsPickTheLowerIndexAndThePadStartsOnTheFirstEnabled)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.GetControl(1)->m_iEnabled = 1;
    o.GetControl(3)->m_iEnabled = 1;
    o.m_bGenericOpen = 1;
    VnScreenInput input;
    input.m_bMousePresent = true;
    input.m_fCursorX = 952.0f / 1.28f; // between 913 and 992
    input.m_fCursorY = 475.0f / 0.72f;
    VnAdventureGame_TolvarBase::SetInput(input);
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    o.UpdateInput();
    EXPECT_EQ(o.m_iSelected, 1);
    VnAdventureGame_TolvarBase::s_bMouseMode = 0;
    o.m_iSelected = -1;
    o.GetControl(1)->m_iEnabled = 0;
    o.UpdateInput();
    EXPECT_EQ(o.m_iSelected, 3);
}

// The fade taken away, played out or cut, is down and no longer wished for; asked again, it comes back.
TEST_F(Overlays, AFadeTakenAwayEitherWayComesBackWhenAskedAgain)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    for (bool bCut : {false, true}) {
        o.ShowFade();
        ASSERT_TRUE(o.m_bFadeShown) << bCut;
        o.HideFade(bCut);
        EXPECT_FALSE(o.m_bFadeShown) << bCut;
        EXPECT_FALSE(o.m_bFadeWanted) << bCut;
        o.CutToFade();
        EXPECT_TRUE(o.m_bFadeShown) << bCut;
        o.HideFade(bCut);
    }
}

TEST_F(Overlays, TitlesHideLetterboxAndFadeWhichCutBackAfterAndTheCallbackRunsOnce)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowLetterBox();
    o.ShowFade();
    ASSERT_TRUE(o.m_bLetterBoxShown && o.m_bFadeShown);
    m_manager.SetTitlesCallback(m_scriptNode.Get(), "TitlesEnded");
    m_manager.ShowTitles();
    EXPECT_FALSE(o.m_bLetterBoxShown);
    EXPECT_FALSE(o.m_bFadeShown);
    EXPECT_TRUE(o.m_bLetterBoxWanted && o.m_bFadeWanted);
    // Blocked while the card plays: kept as wishes.
    o.ShowFade();
    EXPECT_FALSE(o.m_bFadeShown);
    // No package: the card's animation counts as ended at the next update.
    m_manager.Update(0.016f);
    EXPECT_FALSE(o.m_bTitlesShown);
    EXPECT_TRUE(o.m_bLetterBoxShown);
    EXPECT_TRUE(o.m_bFadeShown);
    EXPECT_FALSE(o.m_bLetterBoxWanted || o.m_bFadeWanted);
    ASSERT_EQ(m_scripts.m_calls.size(), 1u);
    EXPECT_EQ(m_scripts.m_calls[0].first, m_scriptNode.Get());
    EXPECT_EQ(m_scripts.m_calls[0].second, "TitlesEnded");
    m_manager.Update(0.016f);
    EXPECT_EQ(m_scripts.m_calls.size(), 1u);
}

// The titles' callback waits while the card still plays, and runs once in the update that finds it played out.
TEST_F(Overlays, TheTitlesCallbackWaitsForTheCardToPlayOut)
{
    const char* pcTitle = "POPUP\\TEMPTITLE";
    VnTestUiKeyScene scene("POPUP", {{pcTitle, {"ANIM_START", "ANIM_END", "KEYFRAME_0"}}});
    m_manager.SetTitlesCallback(m_scriptNode.Get(), "TitlesEnded");
    m_manager.ShowTitles();
    ASSERT_EQ(scene.Range(pcTitle), "ANIM_START-ANIM_END");
    for (int i = 0; i < 3; ++i) m_manager.Update(0.016f);
    EXPECT_TRUE(m_manager.GetOverlays().m_bTitlesShown);
    EXPECT_TRUE(m_scripts.m_calls.empty());
    VnTestUiKeyScene::FinishAll({pcTitle});
    m_manager.Update(0.016f);
    EXPECT_FALSE(m_manager.GetOverlays().m_bTitlesShown);
    ASSERT_EQ(m_scripts.m_calls.size(), 1u);
    EXPECT_EQ(m_scripts.m_calls[0].second, "TitlesEnded");
}

TEST_F(Overlays, LetterboxWaitsWhileAFrontEndMenuIsCurrent)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    auto pMenus = std::make_unique<VnAdventureGame_MenuManager>();
    pMenus->SetMenuScreen(VnAdventureGame_MenuManager::MENU_MAIN, std::make_unique<StillMenu>());
    pMenus->SetMenu(VnAdventureGame_MenuManager::MENU_MAIN);
    o.ShowLetterBox();
    m_manager.Update(0.016f);
    EXPECT_FALSE(o.m_bLetterBoxShown);
    pMenus.reset(); // no menu manager, no current menu
    m_manager.Update(0.016f);
    EXPECT_TRUE(o.m_bLetterBoxShown);
}

TEST_F(Overlays, SaveIndicatorStaysFiveSecondsAndObjectiveTenOfUnpausedPlay)
{
    struct Case
    {
        float fSaveTakes;
        int iFramesAfterDone; // frames of 0.5 s after the write until the icon goes
    };
    // 1 s save: the icon goes when the timer reaches 5 s; 7 s: in the first frame after.
    const Case cases[] = {{1.0f, 8}, {7.0f, 1}};
    for (const Case& c : cases) {
        m_manager.BeginSave();
        for (float t = 0.0f; t < c.fSaveTakes; t += 0.5f) m_manager.Update(0.5f);
        m_manager.EndSave();
        int iFrames = 0;
        while (m_manager.IsSaveIndicatorOn() && iFrames < 100) {
            m_manager.Update(0.5f);
            ++iFrames;
        }
        EXPECT_EQ(iFrames, c.iFramesAfterDone) << c.fSaveTakes;
        EXPECT_FALSE(m_manager.GetOverlays().m_bSaveIconShown);
    }

    bool& bPaused = m_manager.m_bGameMenu;
    m_manager.AddObjective(TolvarHash("OBJ"));
    EXPECT_TRUE(m_manager.GetOverlays().m_bObjectiveShown);
    for (int i = 0; i < 9; ++i) m_manager.Update(1.0f);
    bPaused = true;
    for (int i = 0; i < 5; ++i) m_manager.Update(1.0f);
    EXPECT_TRUE(m_manager.GetOverlays().m_bObjectiveShown);
    bPaused = false;
    m_manager.Update(1.0f);
    EXPECT_FALSE(m_manager.GetOverlays().m_bObjectiveShown);
    // A letterbox blocks a new notice.
    m_manager.GetOverlays().CutToLetterBox(true);
    m_manager.AddObjective(TolvarHash("OBJ"));
    EXPECT_FALSE(m_manager.GetOverlays().m_bObjectiveShown);
}

// The save indicator: its group plays in as the save begins, the icon in it loops while it is up (again each time its
// loop has played), and the group plays back out once the write is done and five seconds have passed.
TEST_F(Overlays, TheSaveIconPlaysInLoopsWhileUpAndPlaysOut)
{
    const char *pcGroup = "POPUP\\SAVE_ANIM", *pcIcon = "POPUP\\SAVE_ICON";
    VnTestUiKeyScene scene("POPUP", {{pcGroup, {"ANIMIN_START", "ANIMIN_END"}}, {pcIcon, {"LOOP_START", "LOOP_END"}}});
    m_manager.BeginSave();
    EXPECT_TRUE(m_manager.GetOverlays().m_bSaveIconShown);
    EXPECT_EQ(scene.Range(pcGroup), "ANIMIN_START-ANIMIN_END");
    m_manager.Update(0.5f);
    EXPECT_EQ(scene.Range(pcIcon), "LOOP_START-LOOP_END");
    EXPECT_TRUE(VnTestUiKeyScene::Playing(pcIcon));
    VnTestUiKeyScene::FinishAll({pcIcon});
    m_manager.Update(0.5f);
    EXPECT_TRUE(VnTestUiKeyScene::Playing(pcIcon));
    m_manager.EndSave();
    for (int i = 0; i < 10 && m_manager.IsSaveIndicatorOn(); ++i) m_manager.Update(0.5f);
    EXPECT_FALSE(m_manager.GetOverlays().m_bSaveIconShown);
    EXPECT_EQ(scene.Range(pcGroup), "ANIMIN_END-ANIMIN_START");
}

// A keyboard alone answers the pop-ups (the mouse present but still, so mouse mode is on): Left or Up and Right
// or Down step between the two buttons, Enter chooses (the first button when none had the focus), Escape refuses
// (a question's NO or CANCEL, wherever it stands) or takes a notice's only answer. The pop-ups once answered to
// the mouse and the pad only, so a player at the keyboard could not leave the quit question.
TEST_F(Overlays, TheKeyboardAnswersQuestionsAndNotices)
{
    using O = VnAdventureGame_Overlays;
    constexpr uint32_t kEnter = 40, kRight = 79, kLeft = 80, kDown = 81, kUp = 82, kEscape = 41, kPadEnter = 88;
    struct Case
    {
        const char* pcName;
        int iAnswer1, iAnswer2; // -1: a notice (one OK button)
        uint32_t auiKeys[3];    // 0 ends
        int iSelectedAtEnd;     // before the last key
        int iExpected;
    };
    const Case cases[] = {
        {"Enter at once: the first button", O::CAPTION_NO, O::CAPTION_YES, {kEnter}, -1, O::CAPTION_NO},
        {"Right, Enter", O::CAPTION_NO, O::CAPTION_YES, {kRight, kEnter}, O::BTN_GENERIC_2, O::CAPTION_YES},
        {"Down, keypad Enter", O::CAPTION_NO, O::CAPTION_YES, {kDown, kPadEnter}, O::BTN_GENERIC_2, O::CAPTION_YES},
        {"Right, Left, Enter", O::CAPTION_NO, O::CAPTION_YES, {kRight, kLeft, kEnter}, O::BTN_GENERIC_1, O::CAPTION_NO},
        {"Down, Up, Enter", O::CAPTION_NO, O::CAPTION_YES, {kDown, kUp, kEnter}, O::BTN_GENERIC_1, O::CAPTION_NO},
        {"Escape: NO first", O::CAPTION_NO, O::CAPTION_YES, {kRight, kEscape}, O::BTN_GENERIC_2, O::CAPTION_NO},
        {"Escape: NO second", O::CAPTION_YES, O::CAPTION_NO, {kEscape}, -1, O::CAPTION_NO},
        {"Escape: CANCEL", O::CAPTION_CANCEL, O::CAPTION_OK, {kRight, kEscape}, O::BTN_GENERIC_2, O::CAPTION_CANCEL},
        {"notice, Escape", -1, -1, {kEscape}, -1, O::CAPTION_OK},
        {"notice, Enter", -1, -1, {kEnter}, -1, O::CAPTION_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        O& o = m_manager.GetOverlays();
        o.SetPopupAnswer(-1);
        if (c.iAnswer1 < 0)
            o.ShowNotice(1, 2, 3);
        else
            o.ShowQuestion(1, c.iAnswer1, 2, 3, c.iAnswer2);
        VnAdventureGame_TolvarBase::s_bMouseMode = 1;
        int iSelectedBeforeLast = -2;
        for (const uint32_t uiKey : c.auiKeys) {
            if (!uiKey) break;
            iSelectedBeforeLast = o.m_iSelected;
            VnScreenInput input;
            input.m_bKeyboardPresent = true;
            input.m_bMousePresent = true;
            input.m_fCursorX = 10.0f; // away from the buttons, and still
            input.m_fCursorY = 10.0f;
            input.m_uiKeyboardPressed = 1;
            input.m_aucKeyPressed[uiKey] = 1;
            VnAdventureGame_TolvarBase::SetInput(input);
            o.UpdateInput();
        }
        EXPECT_EQ(iSelectedBeforeLast, c.iSelectedAtEnd);
        EXPECT_EQ(o.GetPopupAnswer(), c.iExpected);
        // The key was taken: nothing under the pop-up reads it in the same frame.
        EXPECT_FALSE(VnAdventureGame_TolvarBase::IsBackPressed());
        EXPECT_FALSE(VnAdventureGame_TolvarBase::WasKeyPressed(kEnter));
        NoInput();
        m_manager.Update(0.016f);
        EXPECT_FALSE(o.IsGenericOpen());
    }
}

// The mouse takes the focus back from the keyboard once it moves: the button under it, or none.
TEST_F(Overlays, TheMouseTakesTheFocusBackOnceItMoves)
{
    using O = VnAdventureGame_Overlays;
    O& o = m_manager.GetOverlays();
    o.ShowQuestion(1, O::CAPTION_NO, 2, 3, O::CAPTION_YES);
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    VnScreenInput input;
    input.m_bKeyboardPresent = true;
    input.m_bMousePresent = true;
    input.m_fCursorX = 10.0f;
    input.m_fCursorY = 10.0f;
    VnAdventureGame_TolvarBase::SetInput(input);
    o.UpdateInput();
    EXPECT_EQ(o.m_iSelected, -1);
    input.m_uiKeyboardPressed = 1;
    input.m_aucKeyPressed[79] = 1; // Right
    VnAdventureGame_TolvarBase::SetInput(input);
    o.UpdateInput();
    EXPECT_EQ(o.m_iSelected, O::BTN_GENERIC_2);
    // The cursor still, away from the buttons: the keyboard's focus stays.
    input.m_uiKeyboardPressed = 0;
    input.m_aucKeyPressed[79] = 0;
    VnAdventureGame_TolvarBase::SetInput(input);
    o.UpdateInput();
    EXPECT_EQ(o.m_iSelected, O::BTN_GENERIC_2);
    // Moved onto the first button (344, 475).
    input.m_fCursorX = 344.0f / 1.28f;
    input.m_fCursorY = 475.0f / 0.72f;
    VnAdventureGame_TolvarBase::SetInput(input);
    o.UpdateInput();
    EXPECT_EQ(o.m_iSelected, O::BTN_GENERIC_1);
    EXPECT_EQ(o.GetPopupAnswer(), -1);
}

// An objective notice stays away from the cinematic overlays: a letterbox coming in, played or cut in, takes a notice
// that is up away; while a letterbox or a fade is up no new notice shows.
TEST_F(Overlays, ALetterboxOrAFadeKeepsTheObjectiveNoticeAway)
{
    const char* pcNotice = "POPUP\\POPUP_OBJECTIVES";
    VnTestUiKeyScene scene("POPUP", {{pcNotice, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    for (const bool bCut : {false, true}) {
        SCOPED_TRACE(bCut ? "cut in" : "played in");
        m_manager.AddObjective(TolvarHash("OBJ"));
        ASSERT_TRUE(o.m_bObjectiveShown);
        EXPECT_EQ(scene.Range(pcNotice), "ANIMIN_START-ANIMIN_END");
        if (bCut)
            o.CutToLetterBox(true);
        else
            o.ShowLetterBox();
        EXPECT_TRUE(o.m_bLetterBoxShown);
        EXPECT_FALSE(o.m_bObjectiveShown);
        // The notice plays out under either letterbox.
        EXPECT_EQ(scene.Range(pcNotice), "ANIMIN_END-ANIMIN_START");
        o.CutToLetterBox(false);
    }
    for (const bool bFade : {true, false}) {
        SCOPED_TRACE(bFade ? "a fade" : "a letterbox");
        if (bFade)
            m_manager.SetFade(true);
        else
            o.CutToLetterBox(true);
        m_manager.AddObjective(TolvarHash("OBJ"));
        EXPECT_FALSE(o.m_bObjectiveShown);
        o.HideFade(true);
        o.CutToLetterBox(false);
        m_manager.AddObjective(TolvarHash("OBJ"));
        EXPECT_TRUE(o.m_bObjectiveShown);
        o.HideObjectivePopup(true);
    }
}

// A reset (an act leaving) takes the save icon down and the hand pointer a mini-game left back to the arrow.
TEST_F(Overlays, AResetTakesTheSaveIconDownAndTheHandPointerBackToTheArrow)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowSaveIcon(true);
    o.SetCursorHand(true);
    ASSERT_TRUE(o.m_bSaveIconShown);
    m_manager.Reset();
    EXPECT_FALSE(o.m_bSaveIconShown);
    EXPECT_FALSE(o.IsCursorHand());
}

// While the title card plays, the letterbox and the fade are kept down; once it ends each comes in only if the last
// word about it was to have it (asked or cut in during the card, or up before it and not taken away).
TEST_F(Overlays, AfterTheTitlesTheLetterboxAndTheFadeFollowTheLastWordAboutThem)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    const struct
    {
        const char* pcName;
        bool bLetterboxBefore, bFadeBefore;
        std::function<void()> during;
        bool bLetterboxAfter, bFadeAfter;
    } cases[] = {
        {"nothing", false, false, [] {}, false, false},
        {"letterbox asked", false, false, [&] { o.ShowLetterBox(); }, true, false},
        {"letterbox cut in", false, false, [&] { o.CutToLetterBox(true); }, true, false},
        {"letterbox up before", true, false, [] {}, true, false},
        {"letterbox up before, taken away", true, false, [&] { o.HideLetterBox(); }, false, false},
        {"letterbox up before, cut away", true, false, [&] { o.CutToLetterBox(false); }, false, false},
        {"fade asked", false, false, [&] { o.ShowFade(); }, false, true},
        {"fade cut in", false, false, [&] { o.CutToFade(); }, false, true},
        {"fade up before, taken away", false, true, [&] { o.HideFade(false); }, false, false},
        {"both up before", true, true, [] {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcName);
        if (c.bLetterboxBefore) o.ShowLetterBox();
        if (c.bFadeBefore) o.ShowFade();
        o.ShowTitles();
        c.during();
        EXPECT_FALSE(o.m_bLetterBoxShown);
        EXPECT_FALSE(o.m_bFadeShown);
        // No package: the card's animation counts as ended at the next update.
        m_manager.Update(0.016f);
        ASSERT_FALSE(o.m_bTitlesShown);
        EXPECT_EQ(o.m_bLetterBoxShown != 0, c.bLetterboxAfter);
        EXPECT_EQ(o.m_bFadeShown != 0, c.bFadeAfter);
        o.HideLetterBox();
        o.HideFade(true);
    }
}

// A question comes up with the appear sound (bank entry 7), which may play over itself; its buttons ask for the hover
// sound (6) as the highlight comes onto one and the select sound (8) as one is pressed, once each and neither over
// itself; an index outside the seven buttons asks for none.
TEST_F(Overlays, AButtonSoundsItsHoverAndItsSelectOnceNeitherOverItself)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowQuestion(1, VnAdventureGame_Overlays::CAPTION_NO, 2, 3, VnAdventureGame_Overlays::CAPTION_YES);
    EXPECT_EQ(o.GetSoundsAsked(), 1);
    EXPECT_EQ(o.GetLastSoundAsked(), 7);
    EXPECT_TRUE(o.GetLastSoundOverlaps());
    const struct
    {
        void (VnAdventureGame_Overlays::*pfn)(int);
        int iIndex, iAsked, iLast;
    } cases[] = {
        {&VnAdventureGame_Overlays::OnSelect, -1, 0, 7}, {&VnAdventureGame_Overlays::OnSelect, 7, 0, 7},
        {&VnAdventureGame_Overlays::OnSelect, 1, 1, 6},  {&VnAdventureGame_Overlays::OnButton, -1, 0, 6},
        {&VnAdventureGame_Overlays::OnButton, 7, 0, 6},  {&VnAdventureGame_Overlays::OnButton, 6, 1, 8},
        {&VnAdventureGame_Overlays::OnSelect, 0, 1, 6},  {&VnAdventureGame_Overlays::OnButton, 1, 1, 8},
    };
    for (const auto& c : cases) {
        const int iBefore = o.GetSoundsAsked();
        (o.*c.pfn)(c.iIndex);
        EXPECT_EQ(o.GetSoundsAsked() - iBefore, c.iAsked) << (&c - cases);
        EXPECT_EQ(o.GetLastSoundAsked(), c.iLast) << (&c - cases);
        if (c.iAsked) {
            EXPECT_FALSE(o.GetLastSoundOverlaps()) << (&c - cases);
        }
    }
}

// A notice and a question each come up with the appear sound, asked once and allowed over what plays.
TEST_F(Overlays, ANoticeOrAQuestionComesUpWithTheAppearSound)
{
    for (const bool bNotice : {true, false}) {
        VnAdventureGame_OverlayManager manager;
        VnAdventureGame_Overlays& o = manager.GetOverlays();
        const int iBefore = o.GetSoundsAsked();
        if (bNotice)
            o.ShowNotice(1, 2, 3);
        else
            o.ShowQuestion(1, VnAdventureGame_Overlays::CAPTION_YES, 2, 3, VnAdventureGame_Overlays::CAPTION_NO);
        EXPECT_EQ(o.GetSoundsAsked() - iBefore, 1) << bNotice;
        EXPECT_EQ(o.GetLastSoundAsked(), VnAdventureGame_TolvarBase::SOUND_APPEAR) << bNotice;
        EXPECT_TRUE(o.GetLastSoundOverlaps()) << bNotice;
    }
}

// Once a button's press has played out, the selected button loops and every other stands at OFF; a selection moved
// on takes the loop with it.
TEST_F(Overlays, TheSelectedButtonLoopsAndTheOthersStandOff)
{
    using LoadedOverlays = VnTestLoaded<VnAdventureGame_Overlays>;
    const char *pcFirst = "POPUP\\BTN01_GENERIC", *pcSecond = "POPUP\\BTN02_GENERIC";
    VnTestUiKeyScene scene(
        "POPUP", {{pcFirst, {"OFF", "LOOP_START", "LOOP_END"}}, {pcSecond, {"OFF", "LOOP_START", "LOOP_END"}}});
    using O = VnAdventureGame_Overlays;
    O& o = m_manager.GetOverlays();
    static_cast<LoadedOverlays&>(o).MarkLoaded();
    o.ShowQuestion(1, O::CAPTION_NO, 2, 3, O::CAPTION_YES);
    const struct
    {
        uint32_t uiKey;
        int iSelected;
        const char *pcFirstRange, *pcSecondRange;
    } steps[] = {{VnAdventureGame_TolvarBase::KEY_RIGHT, O::BTN_GENERIC_2, "OFF-OFF", "LOOP_START-LOOP_END"},
                 {VnAdventureGame_TolvarBase::KEY_LEFT, O::BTN_GENERIC_1, "LOOP_START-LOOP_END", "OFF-OFF"}};
    for (const auto& s : steps) {
        VnTestUiKeyScene::FinishAll({pcFirst, pcSecond});
        VnScreenInput input;
        input.m_bKeyboardPresent = true;
        input.m_aucKeyPressed[s.uiKey] = 1;
        VnAdventureGame_TolvarBase::SetInput(input);
        m_manager.Update(0.016f);
        ASSERT_EQ(o.m_iSelected, s.iSelected);
        EXPECT_EQ(scene.Range(pcFirst), s.pcFirstRange) << s.iSelected;
        EXPECT_EQ(scene.Range(pcSecond), s.pcSecondRange) << s.iSelected;
    }
}

// A reset (an act leaving) takes the act's overlays down and the cover of a menu that was up away: the letterbox, the
// objective notice, an open question and the titles go, the game is given back, and the overlays are not hidden at
// the next update.
TEST_F(Overlays, AResetTakesTheActsOverlaysAndAMenusCoverAway)
{
    using LoadedOverlays = VnTestLoaded<VnAdventureGame_Overlays>;
    using O = VnAdventureGame_Overlays;
    O& o = m_manager.GetOverlays();
    static_cast<LoadedOverlays&>(o).MarkLoaded();
    o.ShowLetterBox();
    o.ShowObjectivePopup(1);
    o.m_bCoveredByMenu = 1;
    m_manager.Update(0.016f);
    ASSERT_TRUE(o.IsHideRequested());
    ASSERT_EQ(o.m_bLetterBoxShown, 1);
    ASSERT_EQ(o.m_bObjectiveShown, 1);
    o.ShowQuestion(1, O::CAPTION_NO, 2, 3, O::CAPTION_YES);
    o.ShowTitles();
    ASSERT_TRUE(m_game.IsPauseRequested());
    m_manager.Reset();
    EXPECT_EQ(o.m_bLetterBoxShown, 0);
    EXPECT_EQ(o.m_bObjectiveShown, 0);
    EXPECT_EQ(o.m_bTitlesShown, 0);
    EXPECT_FALSE(o.IsGenericOpen());
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_FALSE(o.IsHideRequested());
    m_manager.Update(0.016f);
    EXPECT_FALSE(o.IsHideRequested());
    EXPECT_EQ(o.m_bLetterBoxShown, 0);
}

// A question answered (its closing under way) and then closed at once by a reset, and another asked before the
// next frame: the new question stays up frame after frame and its second button gives its own second answer.
TEST_F(Overlays, AQuestionAskedRightAfterAClosingOneWasClosedAtOnceStaysUp)
{
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    o.ShowQuestion(1, VnAdventureGame_Overlays::CAPTION_NO, 2, 3, VnAdventureGame_Overlays::CAPTION_YES);
    ASSERT_TRUE(o.IsGenericOpen());
    o.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_1);
    ASSERT_EQ(o.GetPopupAnswer(), VnAdventureGame_Overlays::CAPTION_NO);
    o.CloseGenericPopup(true);
    ASSERT_FALSE(o.IsGenericOpen());
    o.SetPopupAnswer(-1);
    o.ShowQuestion(4, VnAdventureGame_Overlays::CAPTION_CANCEL, 5, 6, VnAdventureGame_Overlays::CAPTION_OK);
    for (int i = 0; i < 3; ++i) {
        m_manager.Update(0.016f);
        EXPECT_TRUE(o.IsGenericOpen()) << i;
    }
    EXPECT_EQ(o.GetPopupAnswer(), -1);
    o.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
    m_manager.Update(0.016f);
    EXPECT_FALSE(o.IsGenericOpen());
    EXPECT_EQ(o.GetPopupAnswer(), VnAdventureGame_Overlays::CAPTION_OK);
}
