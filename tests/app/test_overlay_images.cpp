// The debug overlay and the demo UI package on screen: the program's own
// start-up runs headless on the first scene, then either the overlay is
// switched on with its message line, one window open and a node selected (its
// box and the edit window's information bar), or the demo UI
// package is loaded and its scene stepped to fixed frames; the back buffer
// read back is compared with a reference image in tests/app
// (VN_UPDATE_REFERENCE=1 writes the references instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "app/Halvix_Application.h"
#include "debugui/VnFrameTiming.h"
#include "debugui/VnROSManager.h"
#include "debugui/windows/VnROSMouseWindow.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnoverlayimages
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

using Step = std::function<void(Halvix_Application&)>;

// Runs the first scene headless; once it has started, calls prepare, then for
// each frame count runs that many frames and reads the back buffer. The scene's
// meshes are drawn only in the frames before each read that its picture needs.
std::vector<VnTestImage> RunScene(const Step& prepare, std::initializer_list<int> frames, const Step& beforeFrame)
{
    std::vector<VnTestImage> got;
    VnTestSceneProgram program(kWidth, kHeight);
    program.m_bDrawScene = false;
    if (!program.StartOrFail()) return got;
    Halvix_Application& application = program.App();
    prepare(application);
    const auto step = [&] {
        if (beforeFrame) beforeFrame(application);
    };
    for (int n : frames) {
        const int iDrawn = std::min(n, VnTestSceneProgram::kFirstSceneDrawnFrames);
        program.Frames(n - iDrawn, step);
        got.push_back(program.DrawnFramesThenReadBack(iDrawn, step));
    }
    return got;
}

} // namespace vnoverlayimages

namespace oi = vnoverlayimages;

TEST(OverlayImages, TheOverlayShowsItsMessageLineAndAnOpenWindowOverTheFirstScene)
{
    const auto prepare = [](Halvix_Application&) {
        VnROSManager* pRos = VnROSManager::GetInstance();
        ASSERT_NE(pRos, nullptr);
        pRos->SetDebugMode(1);
        // One window open, placed in the lower right; the message line centred at (500, 100).
        if (VnROSOutputWindow* pOutput = pRos->GetOutputWindow()) {
            pOutput->SetViewport(450.0f, 300.0f, 300.0f, 200.0f);
            pOutput->SetBaseFlagBits(VN_BF_ACTIVE_RENDER | VN_BF_ROS_FOCUS);
        }
        // The red ball selected with the Select tool: its box, and the information
        // bar along the bottom, shaded from grey at its top to clear at its bottom.
        VnROSMouseWindow* pEdit = pRos->GetMouseWindow();
        VnManagerBase* pEntities = VnGetPlatformApplication()->GetEntityManager();
        ASSERT_NE(pEdit, nullptr);
        ASSERT_NE(pEntities, nullptr);
        VnNodeRef ball;
        ASSERT_TRUE(pEntities->FindSgNodeByNamePart(ball, "RedBall") && ball);
        pEdit->m_Selection.push_back(ball);
        pEdit->m_iCurrent = 0;
    };
    // The message is set again each frame (nothing counts its time down); the
    // frame figures are written into the top left, which the comparison masks.
    const auto beforeFrame = [](Halvix_Application&) {
        if (VnROSManager* pRos = VnROSManager::GetInstance()) pRos->GetMessageLine(4).SetText("Overlay Test");
    };
    std::vector<VnTestImage> got = oi::RunScene(prepare, {4}, beforeFrame);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].m_uiWidth, oi::kWidth);
    // The frame figures (nine lines from (32, 32), within 256 by 160 pixels) change every run: masked black.
    // Before masking: the overlay reached the screen at all (white glyph pixels of the figures).
    uint32_t uiWhite = 0;
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint8_t* p = got[0].At(x, y);
            if (p[0] > 230 && p[1] > 230 && p[2] > 230) ++uiWhite;
        }
    EXPECT_GT(uiWhite, 500u) << "no overlay text in the top left";
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 256; ++x) std::memset(got[0].At(x, y), 0, 3);
    VnTestCheckAppReference(got[0], "overlay_window", 0);
}

TEST(OverlayImages, TheDemoPackageDrawsItsTitleEmblemAndButtonAtFixedFrames)
{
    TolvarToolFileJob* pJob = nullptr;
    const auto prepare = [&pJob](Halvix_Application& application) {
        VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance();
        ASSERT_NE(pNode, nullptr);
        pJob = pNode->LoadPackage("Data/Common/TolvarTool/Demo/Demo");
        ASSERT_TRUE(VnTestTickUntil(application, [&] { return pJob->IsLoaded(); })) << "the package did not load";
        // The UI steps only when the test says: the clock's own time does not move it.
        if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
        SceneManager& scenes = SceneManager::GetInstance();
        ASSERT_TRUE(scenes.InstantiateScene(TolvarHash("DEMO"), true, 0));
        ASSERT_TRUE(scenes.PlayAnimOnceByHash(TolvarHash("DEMO\\TITLE"), TolvarHash("ANIMIN_START"),
                                              TolvarHash("ANIMIN_END"), 0, false));
        ASSERT_TRUE(scenes.PlayAnimByHash(TolvarHash("DEMO\\BUTTON_HILITE"), TolvarHash("OFF"),
                                          TolvarHash("LOOP_START"), TolvarHash("LOOP_END"), 0, -1, false));
    };
    // One UI step before each frame: frame 15 (the title half faded in) and frame 40.
    const auto beforeFrame = [](Halvix_Application&) { SceneManager::GetInstance().Update(); };
    std::vector<VnTestImage> got = oi::RunScene(prepare, {15, 25}, beforeFrame);
    ASSERT_EQ(got.size(), 2u);
    VnTestCheckAppReference(got[0], "demo_ui_frame15", 0);
    VnTestCheckAppReference(got[1], "demo_ui_frame40", 0);
    // The two frames differ where the title fades and the highlight pulses.
    EXPECT_GT(VnTestCountChangedPixels(got[0], got[1], 0, 0, oi::kWidth, oi::kHeight), 50u);
}
