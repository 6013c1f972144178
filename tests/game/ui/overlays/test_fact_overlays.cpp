#include <gtest/gtest.h>

#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "tests/support/engine/VnTestPadInput.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestUiKeyScene.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
// Without the package every element counts as finished: a dismissed card starts
// closing in the next update and is gone in the one after.
class FactCards : public VnTestScreens
{
protected:
    void SetUp() override
    {
        VnTestScreens::SetUp();
        m_game.SetEpisodeAct(1, 1);
        m_manager.Reset();
    }
    static void Input(uint32_t uiPadPressed, bool bEscape)
    {
        VnScreenInput input;
        input.m_bPadPresent = true;
        input.m_uiPadPressed = uiPadPressed;
        input.m_bKeyboardPresent = true;
        input.m_aucKeyPressed[VnAdventureGame_TolvarBase::KEY_ESCAPE] = bEscape ? 1 : 0;
        VnAdventureGame_TolvarBase::SetInput(input);
    }
    VnAdventureGameManager m_game;
    VnAdventureGame_OverlayManager m_manager;
};
} // namespace

TEST_F(FactCards, EscapeAndTheCloseButtonEachDismissTheCardAndGiveBackThePause)
{
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    ASSERT_TRUE(f.IsSetUp());
    EXPECT_EQ(f.GetSceneId(), TolvarHash("COLLECTS"));
    EXPECT_EQ(f.GetScenePath(), VnString("Data/Episode_1/TolvarTool/Facts/Facts"));
    struct Case
    {
        const char* name;
        uint32_t uiPad;
        bool bEscape;
    };
    for (const Case& c :
         {Case{"escape", 0, true}, Case{"select on the close button", VN_SCREEN_BUTTON_SELECT, false}}) {
        SCOPED_TRACE(c.name);
        m_manager.ShowFact("GATE_FACT_TITLE", "GATE_FACT_DESC");
        EXPECT_TRUE(f.IsBlocking());
        EXPECT_TRUE(m_game.IsPauseRequested());
        EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
        EXPECT_EQ(f.GetControl(0)->m_iEnabled, 0);
        EXPECT_EQ(f.GetControl(1)->m_iEnabled, 1);
        // Pad mode lands on the close button at once, past the disabled first one.
        Input(0, false);
        m_manager.Update(0.016f);
        EXPECT_EQ(f.m_iSelected, 1);
        Input(c.uiPad, c.bEscape);
        m_manager.Update(0.016f);
        EXPECT_EQ(f.m_bCardClosing, 1);
        EXPECT_EQ(f.GetControl(1)->m_iEnabled, 0);
        EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
        // A script's fact while the card closes is ignored.
        m_manager.ShowFact("OTHER_TITLE", "OTHER_DESC");
        EXPECT_EQ(f.m_bCardClosing, 1);
        Input(0, false);
        m_manager.Update(0.016f);
        EXPECT_FALSE(f.IsBlocking());
        EXPECT_FALSE(m_game.IsPauseRequested());
    }
}

TEST_F(FactCards, ACardRemovedByAResetGivesBackItsHoldsAndNoCardBeforeEpisodeOne)
{
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    f.ShowCollectedCard(TolvarHash("C1_T"), TolvarHash("C1_D"), TolvarHash("C1_I"));
    EXPECT_EQ(f.m_bIsCard, 1);
    EXPECT_TRUE(m_game.IsPauseRequested());
    m_manager.Reset();
    EXPECT_FALSE(f.IsBlocking());
    EXPECT_FALSE(m_game.IsPauseRequested());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);

    m_game.SetEpisodeAct(0, 1);
    VnAdventureGame_OverlayManager prototype;
    prototype.Reset();
    EXPECT_FALSE(prototype.GetFacts().IsSetUp());
    // An act of episode 2 loaded without a reset: the next update sets the cards up for that episode.
    m_game.SetEpisodeAct(2, 1);
    prototype.Update(0.016f);
    EXPECT_TRUE(prototype.GetFacts().IsSetUp());
    EXPECT_EQ(prototype.GetFacts().GetScenePath(), VnString("Data/Episode_2/TolvarTool/Facts/Facts"));
}

// Fact cards that go away with a card up (the act's overlays torn down) give back the pause, the HUD and the
// pop-up count; ones that go away with none up leave the game's pause alone.
TEST_F(FactCards, CardsThatGoAwayGiveBackTheirHolds)
{
    VnAdventureGame_HudManager hud;
    for (const bool bCardUp : {true, false}) {
        SCOPED_TRACE(bCardUp ? "card up" : "no card");
        {
            VnAdventureGame_FactOverlays facts;
            facts.Setup();
            if (bCardUp) facts.ShowFact(TolvarHash("T"), TolvarHash("D"));
            ASSERT_EQ(m_game.IsPauseRequested(), bCardUp);
            ASSERT_EQ(hud.GetHideRequestCount(), bCardUp ? 1 : 0);
        }
        EXPECT_FALSE(m_game.IsPauseRequested());
        EXPECT_EQ(hud.GetHideRequestCount(), 0);
        EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    }
}

// A fact asked for while a card is up waits its turn: it is refused, and the card keeps its words.
TEST_F(FactCards, AFactAskedWhileACardIsUpIsRefused)
{
    VnTestUiTextScene scene("COLLECTS", {"COLLECTS\\FACTS_TITLE", "COLLECTS\\FACTS_DESC"},
                            {{"GATE_FACT_TITLE", "The gate"},
                             {"GATE_FACT_DESC", "Old iron."},
                             {"MILL_FACT_TITLE", "The mill"},
                             {"MILL_FACT_DESC", "Older stone."}});
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    m_manager.ShowFact("GATE_FACT_TITLE", "GATE_FACT_DESC");
    ASSERT_TRUE(f.IsBlocking());
    EXPECT_EQ(VnTestUiTextScene::Text("COLLECTS\\FACTS_TITLE"), "The gate");
    m_manager.ShowFact("MILL_FACT_TITLE", "MILL_FACT_DESC");
    EXPECT_EQ(VnTestUiTextScene::Text("COLLECTS\\FACTS_TITLE"), "The gate");
    EXPECT_EQ(VnTestUiTextScene::Text("COLLECTS\\FACTS_DESC"), "Old iron.");
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
}

// With the mouse, a click beside the close button leaves the card up; a click on it takes the card away.
TEST_F(FactCards, AClickBesideTheCloseButtonLeavesTheCardUp)
{
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    m_manager.ShowFact("GATE_FACT_TITLE", "GATE_FACT_DESC");
    ASSERT_TRUE(f.IsBlocking());
    const VnAdventureGame_TolvarControl* pClose = f.GetControl(1);
    ASSERT_NE(pClose, nullptr);
    VnTestMouseAt(40.0f, 40.0f, true);
    m_manager.Update(0.016f);
    EXPECT_EQ(f.m_iSelected, -1);
    m_manager.Update(0.016f);
    EXPECT_TRUE(f.IsBlocking());
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    VnTestMouseAt(pClose->m_fX, pClose->m_fY, true);
    m_manager.Update(0.016f);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
}

// A collected card whose texts the collections package does not hold (here no such package is in) shows the "EMPTY"
// text as its title and description.
TEST_F(FactCards, ACardWhoseTextsAreMissingShowsTheEmptyText)
{
    VnTestUiTextScene scene("COLLECTS", {"COLLECTS\\CARDS_TITLE", "COLLECTS\\CARDS_DESC"}, {{"EMPTY", "No text yet"}});
    m_manager.GetFacts().ShowCollectedCard(TolvarHash("C1_T"), TolvarHash("C1_D"), TolvarHash("C1_I"));
    EXPECT_EQ(VnTestUiTextScene::Text("COLLECTS\\CARDS_TITLE"), "No text yet");
    EXPECT_EQ(VnTestUiTextScene::Text("COLLECTS\\CARDS_DESC"), "No text yet");
}

// The pop-up shows one kind's words: a fact its fact panel with the card panel hidden, a card after it its card panel
// with the fact panel hidden, and a fact again the other way round.
TEST_F(FactCards, TheCardOrFactShowsItsOwnPanelAndHidesTheOther)
{
    VnTestUiTextScene scene("COLLECTS", {"COLLECTS\\FACTS_INFO", "COLLECTS\\CARDS_INFO"}, {});
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    const auto shown = [](const char* pc) { return VnTestUiKeyScene::Entry(pc)->m_bShown; };
    for (const bool bCard : {false, true, false}) {
        SCOPED_TRACE(bCard ? "a card" : "a fact");
        if (bCard)
            f.ShowCollectedCard(TolvarHash("C1_T"), TolvarHash("C1_D"), TolvarHash("C1_I"));
        else
            m_manager.ShowFact("GATE_FACT_TITLE", "GATE_FACT_DESC");
        ASSERT_TRUE(f.IsBlocking());
        EXPECT_EQ(shown("COLLECTS\\CARDS_INFO"), bCard);
        EXPECT_EQ(shown("COLLECTS\\FACTS_INFO"), !bCard);
        m_manager.Reset();
    }
}

// A collected card shows its picture from the collections package (the card's image lives there, not beside the
// pop-up).
TEST_F(FactCards, ACollectedCardShowsItsPictureFromTheCollections)
{
    VnTestUiKeyScene collections("COLLECTIONS", {{"COLLECTIONS\\TITLE", {"SHOWN"}}}, {}, {}, {"C1_I", "C2_I"});
    VnTestUiKeyScene popup("COLLECTS", {}, {}, {"COLLECTS\\CARD_IMG"});
    m_manager.GetFacts().ShowCollectedCard(TolvarHash("C2_T"), TolvarHash("C2_D"), TolvarHash("C2_I"));
    EXPECT_EQ(collections.Picture("COLLECTS\\CARD_IMG"), "C2_I");
    m_manager.Reset();
}

// A card or a fact comes up with the appear sound (bank entry 7), asked once.
TEST_F(FactCards, ACardOrFactComesUpWithTheAppearSound)
{
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    for (const bool bCard : {false, true}) {
        const int iBefore = f.GetSoundsAsked();
        if (bCard)
            f.ShowCollectedCard(TolvarHash("C1_T"), TolvarHash("C1_D"), TolvarHash("C1_I"));
        else
            f.ShowFact(TolvarHash("T"), TolvarHash("D"));
        EXPECT_EQ(f.GetSoundsAsked() - iBefore, 1) << bCard;
        EXPECT_EQ(f.GetLastSoundAsked(), 7) << bCard;
        EXPECT_TRUE(f.GetLastSoundOverlaps()) << bCard;
        m_manager.Reset();
    }
}

// A dismissed card plays its pop-up back out and stays on the screen while it does; the update that finds it played
// out takes it down and gives back the pause.
TEST_F(FactCards, ADismissedCardPlaysOutThenItsPopUpIsTakenDown)
{
    const char* pcPopup = "COLLECTS\\COLLECT_POPUP";
    VnTestUiKeyScene scene("COLLECTS", {{pcPopup, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    m_manager.ShowFact("GATE_FACT_TITLE", "GATE_FACT_DESC");
    EXPECT_EQ(scene.Range(pcPopup), "ANIMIN_START-ANIMIN_END");
    VnTestUiKeyScene::FinishAll({pcPopup});
    Input(0, true);
    m_manager.Update(0.016f);
    ASSERT_EQ(f.m_bCardClosing, 1);
    EXPECT_EQ(scene.Range(pcPopup), "ANIMIN_END-ANIMIN_START");
    Input(0, false);
    m_manager.Update(0.016f);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcPopup)->m_bShown);
    EXPECT_TRUE(f.IsBlocking());
    VnTestUiKeyScene::FinishAll({pcPopup});
    m_manager.Update(0.016f);
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcPopup)->m_bShown);
    EXPECT_FALSE(f.IsBlocking());
    EXPECT_FALSE(m_game.IsPauseRequested());
}

// While the card plays in it takes no Escape and no press of the pad; once it is in, either dismisses it.
TEST_F(FactCards, WhileTheCardPlaysInItTakesNoInput)
{
    const char* pcPopup = "COLLECTS\\COLLECT_POPUP";
    VnTestUiKeyScene scene("COLLECTS", {{pcPopup, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_FactOverlays& f = m_manager.GetFacts();
    for (const bool bEscape : {true, false}) {
        SCOPED_TRACE(bEscape ? "Escape" : "the pad's select");
        const uint32_t uiPad = bEscape ? 0u : uint32_t{VN_SCREEN_BUTTON_SELECT};
        m_manager.ShowFact("GATE_FACT_TITLE", "GATE_FACT_DESC");
        ASSERT_TRUE(VnTestUiKeyScene::Playing(pcPopup));
        Input(0, false);
        m_manager.Update(0.016f);
        Input(uiPad, bEscape);
        m_manager.Update(0.016f);
        EXPECT_EQ(f.m_bCardClosing, 0);
        EXPECT_TRUE(f.IsBlocking());
        VnTestUiKeyScene::FinishAll({pcPopup});
        Input(0, false);
        m_manager.Update(0.016f);
        Input(uiPad, bEscape);
        m_manager.Update(0.016f);
        EXPECT_EQ(f.m_bCardClosing, 1);
        VnTestUiKeyScene::FinishAll({pcPopup});
        Input(0, false);
        m_manager.Update(0.016f);
        ASSERT_FALSE(f.IsBlocking());
    }
}
