// The overlay manager's "Force_Letterbox": pausing the game in the active window
// cuts the letterbox to that property, so a cut-scene paused with it on keeps its
// bars and one paused with it off loses them at once.
#include <gtest/gtest.h>

#include <cmath>

#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "platform/application/VnApplication.h"
#include "tests/support/engine/VnTestScreens.h"
#include "tests/support/engine/VnTestStandInClock.h"

namespace
{
class ForcedLetterbox : public VnTestScreens
{
protected:
    VnApplication m_app;
    VnTestStandInClock m_clock;
    VnAdventureGameManager m_game;
    VnAdventureGame_OverlayManager m_manager;
};
} // namespace

TEST_F(ForcedLetterbox, APausedCutSceneKeepsItsLetterboxOnlyWhenForced)
{
    m_app.SetActive(1);
    VnAdventureGame_Overlays& o = m_manager.GetOverlays();
    ASSERT_TRUE(m_manager.SetAttr("Force_Letterbox", 1.0f));
    o.CutToLetterBox(true);
    m_manager.Update(0.016f); // the property reaches the screen
    ASSERT_TRUE(m_clock.Pause());
    for (int i = 0; i < 3; ++i) m_manager.Update(0.0f);
    EXPECT_TRUE(o.m_bLetterBoxShown);
    // Switched off while paused: the next update cuts the bars away.
    ASSERT_TRUE(m_manager.SetAttr("Force_Letterbox", 0.0f));
    m_manager.Update(0.0f);
    m_manager.Update(0.0f);
    EXPECT_FALSE(o.m_bLetterBoxShown);
    // A window in the background leaves the letterbox as it is.
    ASSERT_TRUE(m_manager.SetAttr("Force_Letterbox", 1.0f));
    m_manager.Update(0.0f);
    m_app.SetActive(0);
    o.CutToLetterBox(true);
    ASSERT_TRUE(m_manager.SetAttr("Force_Letterbox", 0.0f));
    m_manager.Update(0.0f);
    m_manager.Update(0.0f);
    EXPECT_TRUE(o.m_bLetterBoxShown);
}

// The property takes numbers as a boolean property does: truncated, any whole non-zero value is on; no other
// name is written.
TEST_F(ForcedLetterbox, ThePropertyTakesWholeNumbersAndOnlyItsOwnName)
{
    const struct
    {
        float fValue;
        int iExpected;
    } cases[] = {{1.0f, 1}, {0.0f, 0}, {0.5f, 0}, {-0.9f, 0}, {-1.0f, 1}, {2.0f, 1}, {NAN, 0}, {1e30f, 1}};
    for (const auto& c : cases) {
        m_manager.m_bForceLetterbox = 1 - c.iExpected;
        EXPECT_TRUE(m_manager.SetAttr("Force_Letterbox", c.fValue));
        EXPECT_EQ(m_manager.m_bForceLetterbox, c.iExpected) << c.fValue;
    }
    m_manager.m_bForceLetterbox = 0;
    for (const char* pcName : {"force_letterbox", "Force_LetterBox", "", "ForceShowOn"})
        EXPECT_FALSE(m_manager.SetAttr(pcName, 1.0f)) << pcName;
    EXPECT_FALSE(m_manager.SetAttr(nullptr, 1.0f));
    EXPECT_EQ(m_manager.m_bForceLetterbox, 0);
}
