// The first scene end to end: the program's own start-up (types, seams, the
// start-up workspace and its node file) runs headless on Mesa, renders a fixed
// number of frames once the scene is in, and the back buffer is compared with
// the reference image kept beside this file. On a mismatch the image got and
// the difference are written beside the reference ("first_scene.got.png",
// "first_scene.diff.png"). VN_UPDATE_REFERENCE=1 writes the reference instead
// (look at it before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/VnShadowManager.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnScriptWorldServices.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestScopedEnv.h"

namespace
{
constexpr uint32_t kSceneWidth = 320;
constexpr uint32_t kSceneHeight = 180;
// Frames drawn after the start-up workspace is in, before the back buffer is read.
constexpr int kSceneFrames = 8;
// Ticks the asynchronous start-up load may take before the test gives up.
constexpr int kSceneLoadTicks = 3000;
// A channel may differ by this much (rounding in the software rasteriser) ...
constexpr uint32_t kSceneTolerance = 8;
// ... and this many pixels may differ by more (edge pixels whose coverage flips).
constexpr uint32_t kScenePixelsAllowed = kSceneWidth * kSceneHeight / 500;

std::string FirstSceneRoot() { return VN_TEST_SOURCE_ROOT; }

} // namespace

TEST(FirstSceneImages, TheComparisonCountsPixelsBeyondTheTolerance)
{
    VnTestImage a, b;
    a.m_uiWidth = b.m_uiWidth = 3;
    a.m_uiHeight = b.m_uiHeight = 1;
    a.m_rgba = {10, 20, 30, 255, 100, 100, 100, 255, 0, 0, 0, 0};
    // Pixel 0 differs by 8 (at the tolerance), pixel 1 by 9 in blue, pixel 2
    // only in alpha, which is not compared.
    b.m_rgba = {18, 12, 30, 255, 100, 100, 109, 255, 0, 0, 0, 255};
    const VnTestImageDiff diff = VnTestCompareImages(a, b, 8);
    ASSERT_TRUE(diff.m_bSameSize);
    EXPECT_EQ(diff.m_uiPixelsOver, 1u);
    EXPECT_EQ(diff.m_uiMaxDelta, 9u);
    EXPECT_EQ(diff.m_diff.At(0, 0)[0], 32); // 8 x 4
    EXPECT_EQ(diff.m_diff.At(1, 0)[2], 36); // 9 x 4
    EXPECT_EQ(diff.m_diff.At(2, 0)[3], 255);
    b.m_uiWidth = 1;
    b.m_rgba.resize(4);
    EXPECT_FALSE(VnTestCompareImages(a, b, 8).m_bSameSize);
}

TEST(FirstScene, TheHeadlessFrameMatchesTheReferenceImage)
{
    // Headless on Mesa, whatever the machine's display.
    ::setenv("VN_HEADLESS", "1", 1);
    // The program's data folder, with the repository's data linked in, so that
    // what the run writes (the shader cache) stays out of the repository.
    // The data comes from the run tree the build writes.
    const std::string root = VN_TEST_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Prototype"});
    ASSERT_TRUE(data.IsReady());
    // What the run writes in the user's folders (crash reports, screenshots) goes to the temporary folder.
    const VnTestScopedEnv userData("XDG_DATA_HOME", data.P("user"));
    ASSERT_TRUE(std::ifstream(root + "/Data/Common/Scenes/FirstScene.vpc").good())
        << "the build writes Data/Common/Scenes/FirstScene.vpc into its run tree (target vn_demo_node_files)";

    // The settings document decides the display size: one of the scene's size in a
    // temporary home, so that the run neither reads nor writes the user's own.
    VnTestUserHome home;
    ASSERT_TRUE(home.WriteDisplaySettings(kSceneWidth, kSceneHeight));

    VnTestImage got;
    Halvix_Application::SceneSummary summary;
    VnRegisterAllTypes();
    {
        Halvix_Application application;
        VnInstallSeams(application);
        application.SetBaseFolder(data.Path().c_str());
        const std::string commandLine = "-resx " + std::to_string(kSceneWidth) + " -resy " +
                                        std::to_string(kSceneHeight) + " -fullscreen false -Episode 0";
        ASSERT_EQ(application.StartUp(nullptr, commandLine.c_str()), 1);
        int iTicks = 0;
        while (!application.IsStartDone() && iTicks < kSceneLoadTicks && application.Tick()) {
            application.PumpMessages();
            ++iTicks;
        }
        EXPECT_TRUE(application.IsStartDone())
            << "the start-up workspace did not load in " << kSceneLoadTicks << " frames";
        auto* pDevice = dynamic_cast<VnGpuGLDevice*>(VnGetRenderDevice());
        ASSERT_NE(pDevice, nullptr);
        pDevice->TakeGLErrorCount();
        for (int i = 0; i < kSceneFrames && application.Tick(); ++i) application.PumpMessages();
        // The frames (shadow maps, the mirror, the projector's copies) draw without a GL error.
        EXPECT_EQ(pDevice->TakeGLErrorCount(), 0u);
        // The shadow windows are still marked as such after the start-up's
        // reset of every node: the projector makes no copies in them.
        VnShadowManager* pShadows = VnShadowManager::GetInstance();
        ASSERT_NE(pShadows, nullptr);
        ASSERT_NE(pShadows->GetCascadeWindow(0), nullptr);
        for (uint32_t i = 0; i < pShadows->m_uiShadowMapCasterCount; ++i)
            EXPECT_TRUE(pShadows->GetCascadeWindow(i)->HasBaseFlags(VN_SHADOW_PASS_BASE_FLAG)) << i;
        summary = application.GetSceneSummary();

        // The game's manager is the registered one, updated by the application,
        // and finished the act's start: episode and act known, no load pending.
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        EXPECT_EQ(&application.GetGameManager(), pGame);
        if (pGame) {
            EXPECT_TRUE(pGame->IsOpened());
            EXPECT_EQ(pGame->GetEpisode(), 0);
            EXPECT_EQ(pGame->GetAct(), 1);
            EXPECT_EQ(pGame->GetLoadState(), 0);
            EXPECT_GE(pGame->GetSoundBankStage(), 1);
        }
        // The editor grid starts disabled in the default scene; without a bloom type no bloom node is made.
        auto* pGrid = dynamic_cast<VnSgNode*>(application.GetGridInstance());
        EXPECT_NE(pGrid, nullptr);
        if (pGrid) {
            EXPECT_EQ(pGrid->GetBaseFlags() & VN_BF_ENABLED, 0u);
            EXPECT_STREQ(pGrid->GetParent() ? pGrid->GetParent()->GetNameOrNoName() : "", "VnDefaultScene");
        }
        EXPECT_EQ(application.GetBloomNode(), nullptr);

        VnTestBackBuffer texture(kSceneWidth, kSceneHeight);
        VnScreenshots screenshots;
        EXPECT_EQ(screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0), 1);
        EXPECT_TRUE(texture.m_bUploaded);
        got = texture.m_image;

        // The script's "EndAct" ends the act through the program's provider: the
        // scripts halt at once, and the return to the menus waits out the
        // application's settle period before the next act's countdown starts.
        if (pGame) {
            VnScriptWorldServices::Get().RequestEndAct();
            application.Tick();
            EXPECT_TRUE(pGame->IsReturnToMenusPending());
            VnLuaScriptManager* pScripts = VnLuaScriptManager::GetInstance();
            EXPECT_TRUE(pScripts && pScripts->IsSuspended());
            for (int i = 0; i < 12 && pGame->IsReturnToMenusPending(); ++i) application.Tick();
            EXPECT_FALSE(pGame->IsReturnToMenusPending());
            EXPECT_FALSE(pScripts && pScripts->IsSuspended());
            EXPECT_GT(pGame->GetStartCountdown(), 0);
        }
        application.Shutdown();
    }
    VnTypeRecord::DestroyAll();

    // What the start-up found: the scene's five meshes, its mirror and its
    // projector, three lights and its camera.
    EXPECT_EQ(summary.m_uiMeshes, 7u);
    EXPECT_EQ(summary.m_uiLights, 3u);
    EXPECT_EQ(summary.m_uiCameras, 1u);
    // The camera's instance, named after its definition.
    EXPECT_EQ(std::string(summary.m_cameraName.GetCStr()).rfind("FirstScene_Camera", 0), 0u)
        << summary.m_cameraName.GetCStr();
    ASSERT_EQ(got.m_uiWidth, kSceneWidth);

    if (VnTestCheckReference(FirstSceneRoot() + "/tests/app/first_scene", got, kSceneTolerance, kScenePixelsAllowed))
        GTEST_SKIP() << "reference written";
}
