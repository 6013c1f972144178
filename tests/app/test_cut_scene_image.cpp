// The cut-scene of Data/ on the screen: the program's own start-up runs the
// first scene headless, the cut-scene level is loaded through the program's
// file manager and its timeline is stepped in frames of 0.25 s to the middle
// of its fade (black at alpha 0x7F), and the fade event draws its quad in the
// scene's window every frame. The back buffer read back is the scene without
// the fade darkened to 128/255 in every pixel, and matches the reference image
// beside this file (VN_UPDATE_REFERENCE=1 writes the reference instead: look
// at it before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/VnDefAudioNode.h"
#include "core/object/VnApplicationBase.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnScreenEvents.h"
#include "logic/VnTimeline.h"
#include "render/debugdraw/VnPrimManager.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestLevelFrames.h"
#include "tests/support/engine/VnTestSceneDrawer.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vncutsceneimage
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

// The level's frames with a fixed delta: the program's own clock runs in real
// time, so the level is stepped between the program's frames with the test's.
void StepLevel(VnSgNode& scene, int iFrames)
{
    VnTestLevelFrames frames(0.25f);
    for (int i = 0; i < iFrames; ++i) frames.Step(scene);
}

TEST(CutSceneImage, HalfWayIntoTheFadeTheSceneIsDarkenedToHalfInEveryPixel)
{
    // The fade's render in the scene's window, as the scene walk would ask it.
    VnSgTimeLineEvent_FullScreenFade* pDrawnFade = nullptr;
    VnTestSceneDrawer renderer([&] {
        if (pDrawnFade) pDrawnFade->Render();
        return pDrawnFade != nullptr;
    });
    VnTestImage without, with;
    uint32_t uiFadeWord = 0;
    {
        VnTestSceneProgram program(kWidth, kHeight);
        ASSERT_TRUE(program.Start());

        VnNodeRef level;
        ASSERT_TRUE(program.Load(level, "Data/Prototype/Logic/CutScene.vvp"));
        // The shot's sound is named from the project's folder, as every path a project holds, and is read: the
        // same file as the sound bank's own "MENU_HOVER".
        auto* pSound = dynamic_cast<VnDefAudioNode*>(program.Find("ShotSound"));
        ASSERT_NE(pSound, nullptr);
        EXPECT_STREQ("Data\\Common\\Audio\\FrontEnd\\MENU_HOVER.wav", pSound->GetAudioFilename().GetCStr());
        EXPECT_GT(pSound->m_data.m_fDuration, 0.0f);
        auto* pScene = dynamic_cast<VnSgNode*>(program.Find("ShotScene"));
        auto* pFade = dynamic_cast<VnSgTimeLineEvent_FullScreenFade*>(program.Find("ShotFade:0"));
        ASSERT_TRUE(pScene && pFade && dynamic_cast<VnSgTimelineNode*>(program.Find("ShotTimeline:0")));
        pScene->ResetTree();
        pScene->PostLoadTree();
        // Frame 6 of 0.25 s: the fade's first half-second half gone (see the level's test).
        StepLevel(*pScene, 6);
        ASSERT_TRUE(pFade->IsActive());
        uiFadeWord = pFade->GetColourWord();
        // The program's timeline manager plays the level on in the frames below:
        // its clock stands still, so the fade stays where the test stepped it.
        program.StopClock();

        pDrawnFade = pFade;
        VnTestDrawOver(program, renderer, without, with, 8);
        EXPECT_EQ(pFade->GetColourWord(), uiFadeWord) << "the program's frames leave the level where it was stepped";
    }
    EXPECT_EQ(uiFadeWord, 0x7F000000u);
    ASSERT_EQ(without.m_uiWidth, kWidth);
    ASSERT_EQ(with.m_uiWidth, kWidth);
    if (const char* pcOut = std::getenv("VN_CUT_SCENE_IMAGE")) {
        VnTestWritePng(pcOut, with);
        VnTestWritePng(std::string(pcOut) + ".without.png", without);
    }

    // Black over the scene at alpha 127/255: every channel c becomes c x 128/255,
    // truncated or rounded, so within two steps of that. The quad's top edge lies
    // exactly on the top pixel row's boundary, which the rasteriser's edge rule
    // leaves out (as for any 2D rectangle), so the top row is not asked.
    uint32_t uiBright = 0, uiOff = 0;
    for (uint32_t y = 1; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int iBefore = without.At(x, y)[c], iAfter = with.At(x, y)[c];
                if (iBefore >= 64) ++uiBright;
                if (std::abs(iAfter * 255 - iBefore * 128) > 2 * 255) ++uiOff;
            }
    EXPECT_GT(uiBright, kWidth * kHeight / 10) << "the scene shows under the fade";
    EXPECT_EQ(uiOff, 0u);

    if (VnTestCheckAppReference(with, "cut_scene_fade", 18)) GTEST_SKIP() << "reference written";
}
} // namespace vncutsceneimage
