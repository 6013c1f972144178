// The hack game's check at the target, as the player answers a glyph with the mouse: only the button of the coming
// glyph, turned as the glyph is, matches it.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/Halvix_MiniHack.h"
#include "test_minigame_fixture.h"

namespace
{
class HackMatch : public HackStage
{
protected:
    // Clicks the button (selecting it first when it is not) until it stands at that many quarter turns.
    void ClickUntilTurned(int iButton, int iTurn)
    {
        if (Hack().m_iSelectedButton != iButton) Click(iButton);
        for (int i = 0; i < 4 && Hack().m_aButtons[iButton].m_uiRotation != iTurn; ++i) Click(iButton);
    }
};
} // namespace

// One glyph, answered as the case says while it crosses (2 s at 0.5 a second), then left to arrive. The button's own
// turn is not the glyph's (the case turns it there), so a check that let any turn of the right button through would
// count the turned-away answers as matches.
TEST_F(HackMatch, OnlyTheComingGlyphsButtonTurnedAsItIsMatches)
{
    struct Case
    {
        const char* pcAnswer;
        bool bItsButton; // the coming glyph's button, or another one
        int iTurnsPast;  // quarter turns past the glyph's own turn the answer stands at; -1: nothing chosen
        bool bMatch;
    };
    const Case cases[] = {
        {"its button turned as the glyph is", true, 0, true},
        {"its button a quarter turn past", true, 1, false},
        {"its button a half turn past", true, 2, false},
        {"its button three quarters past", true, 3, false},
        {"another button turned as the glyph is", false, 0, false},
        {"nothing chosen", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcAnswer);
        m_mini.Reset();
        m_mini.SetCallback(m_node.Get(), "Won");
        m_mini.SetFailCallback(m_node.Get(), "Lost");
        ASSERT_NO_FATAL_FAILURE(StartOneGlyph());
        const Halvix_MiniHack::StreamSlot& glyph = Hack().m_aStream[0];
        ASSERT_EQ(glyph.m_bActive, 1);
        int iButton = 0;
        while (Hack().m_aButtons[iButton].m_uiGlyph != glyph.m_uiGlyph) ++iButton;
        if (!c.bItsButton) iButton = (iButton + 1) % Halvix_MiniHack::BUTTON_COUNT;
        if (c.iTurnsPast >= 0) {
            // Its own turn first set apart from the answer's, so the clicks turn it.
            Hack().m_aButtons[iButton].m_uiRotation = (glyph.m_uiRotation + c.iTurnsPast + 2) & 3;
            ClickUntilTurned(iButton, (glyph.m_uiRotation + c.iTurnsPast) & 3);
            ASSERT_EQ(Hack().m_iSelectedButton, iButton);
            ASSERT_EQ(Hack().m_aButtons[iButton].m_uiRotation, (glyph.m_uiRotation + c.iTurnsPast) & 3);
        }
        NoInput();
        // Not decided before it arrives: 1.75 s more leaves it short of the target.
        for (int i = 0; i < 7; ++i) Step(0.25f);
        ASSERT_EQ(Hack().GetResult(), MINIGAME_RESULT_NONE);
        ASSERT_EQ(Hack().m_iNumLives, 1);
        Step(0.25f);
        EXPECT_EQ(Hack().GetResult(), c.bMatch ? MINIGAME_RESULT_SUCCESS : MINIGAME_RESULT_FAILURE);
        EXPECT_EQ(Hack().m_iNumLives, c.bMatch ? 1 : 0);
    }
    EXPECT_EQ(CallsTo("Won"), 1);
    EXPECT_EQ(CallsTo("Lost"), 5);
}
