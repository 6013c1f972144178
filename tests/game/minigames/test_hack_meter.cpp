#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/minigames/Halvix_MiniHack.h"
#include "test_minigame_fixture.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

// While the pip meter still plays, the percentage it saw keeps up with the game's: a band the percentage enters
// meanwhile is not played once the meter has finished. Four glyphs at 0.125 a second: the percentage is the first
// glyph's progress / 4, 10 % at 3.25 s (steps of 0.25 s) and 21 % at 6.75 s, before the second glyph starts at 8 s.
TEST_F(HackStage, TheMeterSeesThePercentageWhilePlayingAndSkipsABandPassedMeanwhile)
{
    const std::vector<std::string> labels = MeterBandLabels();
    const char* pcPips = "MINIGAME_KROVAL_HACK\\COMPLETEPIPS";
    VnTestUiKeyScene scene("MINIGAME_KROVAL_HACK", {{pcPips, labels}});
    StartLoaded(&Hack());
    NoInput();
    Step(0.0f);
    for (int i = 0; i < 40 && Hack().m_fPercent < 10.0f; ++i) {
        VnTestUiKeyScene::FinishAll({pcPips});
        Step(0.25f);
    }
    // Progress 0.40625: 40 / 4 = 10 %, and the meter starts pip 1 on this frame.
    ASSERT_FLOAT_EQ(Hack().m_fPercent, 10.0f);
    ASSERT_EQ(scene.Range(pcPips), "01_START-01_END");
    // One long frame while the meter still plays pip 1 (a frame moves it 0.1 s at most): progress 0.84375, 21 %.
    Step(3.5f);
    ASSERT_FLOAT_EQ(Hack().m_fPercent, 21.0f);
    EXPECT_FLOAT_EQ(Hack().m_fShownPercent, 21.0f);
    VnTestUiKeyScene::FinishAll({pcPips});
    Step(0.0f);
    EXPECT_EQ(scene.Range(pcPips), "01_START-01_END");
    EXPECT_EQ(Hack().m_uiPipLabel, 1);
}
