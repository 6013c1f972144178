/*
 * Checks how the subtitle display picks its scene package from the current episode, holds one line
 * of text, and passes that line's colour to the UI element that draws it. The display is never
 * handed the game manager, yet its path follows SetEpisodeAct, so a manager has to exist and have
 * its episode set before EnsureSetUp can succeed.
 */
#include <gtest/gtest.h>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnAdventureGame_NarrativeDisplay.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestUiTextScene.h"

namespace
{
using LoadedNarrativeDisplay = VnTestLoaded<VnAdventureGame_NarrativeDisplay>;
} // namespace

TEST(NarrativeDisplay, TheSubtitlePackageIsTheKnownEpisodesAndNothingBeforeOne)
{
    VnAdventureGameManager game;
    VnAdventureGame_NarrativeDisplay display;
    display.EnsureSetUp();
    EXPECT_FALSE(display.IsSetUp()); // no episode yet
    // The prototype's data is an episode of its own.
    game.SetEpisodeAct(0, 1);
    // The failed attempt above is not final: the same display sets itself up once an episode is
    // known.
    display.EnsureSetUp();
    ASSERT_TRUE(display.IsSetUp());
    EXPECT_STREQ(display.GetScenePath().GetCStr(), "Data/Prototype/TolvarTool/Narrative/Narrative");
    game.SetEpisodeAct(1, 2);
    // Setup on a display already set up replaces the path; act 2 leaves no mark on it, only
    // episode 1 does.
    display.Setup();
    EXPECT_STREQ(display.GetScenePath().GetCStr(), "Data/Episode_1/TolvarTool/Narrative/Narrative");

    // The text goes in once and out once, and going out forgets the line.
    VnAdventureGame_SubtitleLine line("Hello.", 0.0f, 1.0f, 0xFFFFFFFFu);
    display.SetCurrentLine(&line);
    display.ShowText(true);
    display.ShowText(true);
    EXPECT_TRUE(display.IsTextShown());
    // Shows are not counted, so one hide undoes the two calls above.
    display.ShowText(false);
    EXPECT_FALSE(display.IsTextShown());
    EXPECT_EQ(display.GetCurrentLine(), nullptr);
}

TEST(NarrativeDisplay, WithoutTheUiToolNodeNoLoadIsWaitedFor)
{
    VnAdventureGameManager game;
    game.SetEpisodeAct(0, 1);
    VnAdventureGame_NarrativeDisplay display;
    display.EnsureSetUp();
    ASSERT_TRUE(display.IsSetUp());
    display.BeginLoad();
    // Neither pending nor loaded, so code polling for the load's end is not left waiting.
    EXPECT_FALSE(display.IsLoadPending());
    EXPECT_FALSE(display.IsLoaded());
}

// A line is drawn in its own colour: red, green and blue from the line's 0xAARRGGBB word.
TEST(NarrativeDisplay, TheLineIsDrawnInItsOwnColour)
{
    VnAdventureGameManager game;
    game.SetEpisodeAct(0, 1);
    VnTestUiTextScene scene("SUBS_TXT", {"SUBS_TXT\\STRING"}, {});
    LoadedNarrativeDisplay display;
    display.EnsureSetUp();
    display.MarkLoaded();
    VnAdventureGame_SubtitleLine line("Hello.", 0.0f, 1.0f, 0xFF102030u);
    display.SetCurrentLine(&line);
    display.Update();
    const SiffKeyFrame* pState = ToolEditStateByHash(TolvarHash("SUBS_TXT\\STRING"));
    ASSERT_NE(pState, nullptr);
    // Red comes first: 0xFF102030 gives 0x10, 0x20, 0x30, and three different values expose any
    // swapped channels.
    EXPECT_EQ(pState->aucColour[0], 0x10);
    EXPECT_EQ(pState->aucColour[1], 0x20);
    EXPECT_EQ(pState->aucColour[2], 0x30);
}
