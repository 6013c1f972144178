// The first scene end to end: the program's own start-up (types, seams, the
// start-up workspace and its node file) runs headless on Mesa, renders a fixed
// number of frames once the scene is in, and the back buffer is compared with
// the reference image kept beside this file. On a mismatch the image got and
// the difference are written into the build tree ("test-images/first_scene.got.png",
// "first_scene.diff.png"). VN_UPDATE_REFERENCE=1 writes the reference instead
// (look at it before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "anim/VnCutSceneManager.h"
#include "app/Halvix_Application.h"
#include "core/scene/VnSgNode.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/lights/VnShadowManager.h"
#include "script/VnLuaScriptManager.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace
{
constexpr uint32_t kSceneWidth = 320;
constexpr uint32_t kSceneHeight = 180;
// Frames drawn after the start-up workspace is in, before the back buffer is read.
constexpr int kSceneFrames = 8;
// Ticks the asynchronous start-up load may take before the test gives up.
// A channel may differ by this much (rounding in the software rasteriser) ...
constexpr uint32_t kSceneTolerance = 8;

std::string FirstSceneRoot() { return VN_TEST_SOURCE_ROOT; }

// What the renderer drew into a render-target texture of the scene (face 0-5
// of a cube one): an RGBA image, empty when the texture or its surface is
// missing.
VnTestImage ReadTargetTexture(Halvix_Application& rApplication, const char* pcName, int iFace = -1)
{
    VnTestImage image;
    VnNodeRef node;
    if (!rApplication.FindDefNodeByShortName(node, pcName)) return image;
    auto* pTexture = dynamic_cast<VnDefTextureNode*>(node.Get());
    VnResTexture* pResource = pTexture ? pTexture->GetTextureResource() : nullptr;
    VnGpuBaseTexture* pDevice = pResource ? pResource->GetDeviceTexture(0) : nullptr;
    if (!pDevice) return image;
    VnGpuSurface* pSurface = nullptr;
    if (iFace >= 0)
        static_cast<VnGpuCubeTexture*>(pDevice)->GetCubeMapSurface(static_cast<uint32_t>(iFace), 0, &pSurface);
    else
        static_cast<VnGpuTexture*>(pDevice)->GetSurfaceLevel(0, &pSurface);
    if (!pSurface) return image;
    VnGpuLockedRect locked;
    if (pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly) == VnGpu_OK && locked.m_pBits) {
        image.m_uiWidth = pResource->m_uiWidth;
        image.m_uiHeight = pResource->m_uiHeight;
        image.m_rgba.resize(size_t{image.m_uiWidth} * image.m_uiHeight * 4);
        for (uint32_t y = 0; y < image.m_uiHeight; ++y)
            for (uint32_t x = 0; x < image.m_uiWidth; ++x) {
                const uint8_t* pFrom =
                    static_cast<const uint8_t*>(locked.m_pBits) + size_t{y} * locked.m_iPitch + x * 4;
                uint8_t* pTo = image.At(x, y);
                pTo[0] = pFrom[2];
                pTo[1] = pFrom[1];
                pTo[2] = pFrom[0];
                pTo[3] = 255;
            }
        pSurface->UnlockRect();
    }
    pSurface->Release();
    return image;
}

// Pixels of a part of an image (the whole by default) that pass a test.
template <typename Test>
uint32_t CountPixels(const VnTestImage& image, Test test, uint32_t uiX0 = 0, uint32_t uiY0 = 0,
                     uint32_t uiX1 = UINT32_MAX, uint32_t uiY1 = UINT32_MAX)
{
    uint32_t uiCount = 0;
    for (uint32_t y = uiY0; y < std::min(uiY1, image.m_uiHeight); ++y)
        for (uint32_t x = uiX0; x < std::min(uiX1, image.m_uiWidth); ++x) {
            const uint8_t* p = image.At(x, y);
            if (test(p[0], p[1], p[2])) ++uiCount;
        }
    return uiCount;
}

// The colours the checks tell apart: the window's background (0.635 grey, 162),
// the floor's light tiles, the red plastic however lit, the striped balls' blue,
// the crate's planks, and the white a render target is cleared to.
bool IsBackground(uint8_t r, uint8_t g, uint8_t b) { return r >= 160 && r <= 164 && g == r && b == r; }
bool IsLightTile(uint8_t r, uint8_t g, uint8_t b) { return r > 130 && g > 120 && b > 100 && !(r == g && g == b); }
bool IsRed(uint8_t r, uint8_t g, uint8_t b) { return r > 40 && r > 3 * g && r > 3 * b; }
bool IsBlue(uint8_t r, uint8_t g, uint8_t b) { return b > 60 && b > 2 * r && b > g; }
bool IsPlank(uint8_t r, uint8_t g, uint8_t b) { return r > 60 && r > g + 30 && g > b + 20; }
bool IsWhite(uint8_t r, uint8_t g, uint8_t b) { return r >= 250 && g >= 250 && b >= 250; }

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

TEST(FirstSceneImages, TheAllowanceIsThreeTimesTheMostSeenAndAFloorUpToOnePixelIn500)
{
    VnTestImage small, wide;
    small.m_uiWidth = 320;
    small.m_uiHeight = 180; // 57600 pixels: a floor of 11, at most 115
    wide.m_uiWidth = 640;
    wide.m_uiHeight = 360; // 230400 pixels: a floor of 46, at most 460
    EXPECT_EQ(VnTestPixelsAllowed(small, 0), 11u);
    EXPECT_EQ(VnTestPixelsAllowed(small, 6), 29u);
    EXPECT_EQ(VnTestPixelsAllowed(small, 34), 113u);
    EXPECT_EQ(VnTestPixelsAllowed(small, 35), 115u); // 116 held at one in 500
    EXPECT_EQ(VnTestPixelsAllowed(small, 90), 115u);
    EXPECT_EQ(VnTestPixelsAllowed(wide, 0), 46u);
    EXPECT_EQ(VnTestPixelsAllowed(wide, 138), 460u); // 414 + 46, the limit itself
    EXPECT_EQ(VnTestPixelsAllowed(wide, 432), 460u);
}

// The game's manager as the act's start left it, and the default scene's grid and bloom.
static void ExpectTheGameAndTheDefaultScene(Halvix_Application& application, VnAdventureGameManager* pGame)
{
    EXPECT_EQ(&application.GetGameManager(), pGame);
    if (pGame) {
        EXPECT_TRUE(pGame->IsOpened());
        EXPECT_EQ(pGame->GetEpisode(), 0);
        EXPECT_EQ(pGame->GetAct(), 1);
        EXPECT_EQ(pGame->GetActLife().GetLoadState(), 0);
        EXPECT_GE(pGame->GetSoundBankStage(), 1);
    }
    // The editor grid starts disabled in the default scene; the start-up bloom hangs under it.
    auto* pGrid = dynamic_cast<VnSgNode*>(application.GetGridInstance());
    EXPECT_NE(pGrid, nullptr);
    if (pGrid) {
        EXPECT_EQ(pGrid->GetBaseFlags() & VN_BF_ENABLED, 0u);
        EXPECT_STREQ(pGrid->GetParent() ? pGrid->GetParent()->GetNameOrNoName() : "", "VnDefaultScene");
    }
    auto* pBloom = dynamic_cast<VnSgNode*>(application.GetBloomNode());
    ASSERT_NE(pBloom, nullptr);
    EXPECT_STREQ(pBloom->GetClassRecord() ? pBloom->GetClassRecord()->GetName() : "", "VnSgBloom");
    EXPECT_STREQ(pBloom->GetParent() ? pBloom->GetParent()->GetNameOrNoName() : "", "VnDefaultScene");
}

// The script's "EndAct" and what follows it, frame by frame.
static void ExpectEndActToWaitOutTheSettle(Halvix_Application& application, VnAdventureGameManager& game)
{
    VnLuaScriptManager* pHost = VnLuaScriptManager::GetInstance();
    ASSERT_TRUE(pHost && pHost->GetMainState());
    lua_State* L = pHost->GetMainState();
    ASSERT_EQ(luaL_loadstring(L, "EndAct()"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    application.Tick();
    EXPECT_TRUE(game.GetActLife().IsLeaving());
    // The cut-scenes ask the same through their host (their ends restore nothing while it waits).
    EXPECT_EQ(VnCutSceneHost::GetInstance().IsReturnToMenusPending(), 1);
    VnLuaScriptManager* pScripts = VnLuaScriptManager::GetInstance();
    EXPECT_TRUE(pScripts && pScripts->IsSuspended());
    for (int i = 0; i < 12 && game.GetActLife().IsLeaving(); ++i) application.Tick();
    EXPECT_FALSE(game.GetActLife().IsLeaving());
    EXPECT_EQ(VnCutSceneHost::GetInstance().IsReturnToMenusPending(), 0);
    EXPECT_FALSE(pScripts && pScripts->IsSuspended());
    EXPECT_GT(game.GetActLife().GetStartCountdown(), 0);
}

// What the mirror, the monitor and the chrome ball's six faces drew into their textures.
static void ExpectTheTargetsToHoldTheirViews(VnTestImage& mirror, VnTestImage& monitor, VnTestImage (&chrome)[6])
{
    // The mirror's texture: the reflected floor fills most of it, with the red
    // ball and the striped ball in it. The frame stands 3 cm behind the mirror's
    // plane: a reflection that drew what lies behind the plane would show the
    // frame's back over the whole texture and no floor at all.
    ASSERT_EQ(mirror.m_uiWidth, 256u);
    ASSERT_EQ(mirror.m_uiHeight, 256u);
    const uint32_t uiMirrorPixels = 256u * 256u;
    EXPECT_GT(CountPixels(mirror, IsLightTile), uiMirrorPixels * 3 / 10);
    EXPECT_GT(CountPixels(mirror, IsRed), 3000u);
    EXPECT_GT(CountPixels(mirror, IsBlue), 150u);
    EXPECT_LT(CountPixels(mirror, IsPlank), uiMirrorPixels / 10);

    // The monitor's texture: its camera, at the screen looking across the scene
    // along -X, sees the red ball large left of the middle and the striped ball
    // on the right, over the white the target is cleared to (the top rows).
    ASSERT_EQ(monitor.m_uiWidth, 256u);
    ASSERT_EQ(monitor.m_uiHeight, 160u);
    EXPECT_EQ(CountPixels(monitor, IsWhite, 0, 0, 256, 4), 256u * 4);
    EXPECT_GT(CountPixels(monitor, IsRed, 40, 20, 160, 130), 8000u);
    EXPECT_EQ(CountPixels(monitor, IsRed, 205, 0, 256, 160), 0u);
    EXPECT_GT(CountPixels(monitor, IsBlue, 200, 40, 256, 120), 150u);

    // The chrome ball's cube, its faces in the device's order (+X, -X, +Y, -Y,
    // +Z, -Z, the x axis mirrored by the shader's lookup): the face towards +X
    // holds the red ball and the striped ball, the one towards +Z the crate;
    // the sky face is all background, the floor face none.
    for (const VnTestImage& face : chrome) {
        ASSERT_EQ(face.m_uiWidth, 128u);
        ASSERT_EQ(face.m_uiHeight, 128u);
    }
    const uint32_t uiFacePixels = 128u * 128u;
    EXPECT_EQ(CountPixels(chrome[2], IsBackground), uiFacePixels);
    EXPECT_EQ(CountPixels(chrome[3], IsBackground), 0u);
    EXPECT_GT(CountPixels(chrome[1], IsRed), 500u);
    EXPECT_GT(CountPixels(chrome[1], IsBlue), 200u);
    EXPECT_EQ(CountPixels(chrome[0], IsRed), 0u);
    EXPECT_GT(CountPixels(chrome[4], IsPlank), 300u);
}

TEST(FirstScene, TheHeadlessFrameMatchesTheReferenceImage)
{
    // The data comes from the run tree the build writes.
    const std::string root = VN_TEST_RUN_TREE;
    ASSERT_TRUE(std::ifstream(root + "/Data/Common/Scenes/FirstScene.vpc").good())
        << "the build writes Data/Common/Scenes/FirstScene.vpc into its run tree (target vn_demo_node_files)";

    VnTestImage got;
    // What the mirror, the monitor and the chrome ball's six faces drew into their textures.
    VnTestImage mirror, monitor, chrome[6];
    Halvix_Application::SceneSummary summary;
    {
        // Headless, in a temporary data folder and user's home: the run writes nothing into the repository or the
        // user's own folders, and the settings there give the display the scene's size.
        VnTestSceneProgram program(kSceneWidth, kSceneHeight);
        ASSERT_TRUE(program.Start());
        Halvix_Application& application = program.App();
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
        ASSERT_NO_FATAL_FAILURE(ExpectTheGameAndTheDefaultScene(application, pGame));

        mirror = ReadTargetTexture(application, "FirstScene_MirrorView");
        monitor = ReadTargetTexture(application, "FirstScene_MonitorView");
        for (int i = 0; i < 6; ++i) chrome[i] = ReadTargetTexture(application, "FirstScene_ChromeView", i);
        if (std::getenv("VN_DUMP_TARGETS")) {
            VnTestWritePng("/tmp/t_mirror.png", mirror);
            VnTestWritePng("/tmp/t_monitor.png", monitor);
            for (int i = 0; i < 6; ++i) VnTestWritePng("/tmp/t_chrome" + std::to_string(i) + ".png", chrome[i]);
        }

        VnTestBackBuffer texture(kSceneWidth, kSceneHeight);
        VnScreenshots screenshots;
        EXPECT_EQ(screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0), 1);
        EXPECT_TRUE(texture.m_bUploaded);
        got = texture.m_image;

        // The script's "EndAct" reaches the game manager: the scripts halt at once,
        // and the return to the menus waits out the application's settle period
        // before the next act's countdown starts.
        if (pGame) {
            ASSERT_NO_FATAL_FAILURE(ExpectEndActToWaitOutTheSettle(application, *pGame));
        }
        program.Stop();
    }

    // What the start-up found: the scene's five meshes, its mirror and the
    // mirror's frame, its projector, the monitor and its post and the chrome
    // ball, three lights and its camera.
    EXPECT_EQ(summary.m_uiMeshes, 11u);
    EXPECT_EQ(summary.m_uiLights, 3u);
    EXPECT_EQ(summary.m_uiCameras, 1u);
    // The camera's instance, named after its definition.
    EXPECT_EQ(std::string(summary.m_cameraName.GetCStr()).rfind("FirstScene_Camera", 0), 0u)
        << summary.m_cameraName.GetCStr();
    ASSERT_EQ(got.m_uiWidth, kSceneWidth);

    ASSERT_NO_FATAL_FAILURE(ExpectTheTargetsToHoldTheirViews(mirror, monitor, chrome));

    // On screen: the monitor's white and the red of its picture at the left
    // edge, and the chrome ball's top reflecting the sky (black where the cube
    // was never drawn).
    EXPECT_GT(CountPixels(got, IsWhite, 0, 80, 80, 125), 300u);
    EXPECT_GT(CountPixels(got, IsRed, 0, 80, 80, 125), 300u);
    EXPECT_GT(CountPixels(got, IsBackground, 245, 103, 270, 114), 200u);

    if (VnTestCheckReference(FirstSceneRoot() + "/tests/app/first_scene", got, kSceneTolerance,
                             VnTestPixelsAllowed(got, 0)))
        GTEST_SKIP() << "reference written";
}
