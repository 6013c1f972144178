// Debug drawing reaches the screen: the program's own start-up runs headless
// on the first scene, a render-list manager draws a filled debug square and a
// debug line in front of the camera every frame through the debug manager,
// and the back buffer read back shows them where they were drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/Halvix_Application.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneDrawer.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vndebugdrawscene
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kSquareColour = 0xFFFF00FFu; // magenta
constexpr uint32_t kLineColour = 0xFF00FF00u;   // green
constexpr uint32_t kScreenColour = 0xFF00FFFFu; // cyan

VnVector4 Along(const VnVector4& a, const VnVector4& d, float f)
{
    return VnVector4(a.x + d.x * f, a.y + d.y * f, a.z + d.z * f, 0.0f);
}

// Draws in every window's scene, like any debug render of a node.
class DebugDrawer : public VnTestSceneDrawer
{
public:
    bool Draw() override
    {
        VnDebugManager* pDebug = VnDebugManager::GetInstance();
        VnCameraManager* pCameras = VnCameraManager::GetInstance();
        VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
        if (!pDebug || !pCamera) return false;
        const VnMatrix44& w = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        const VnVector4 centre = Along(w.vTran, w.vRowZ, 4.0f);
        const VnVector4 x = w.vRowX, y = w.vRowY;
        const VnVector4 a = Along(Along(centre, x, -0.5f), y, -0.5f), b = Along(Along(centre, x, 0.5f), y, -0.5f);
        const VnVector4 c = Along(Along(centre, x, -0.5f), y, 0.5f), d = Along(Along(centre, x, 0.5f), y, 0.5f);
        // Both windings, so that face culling cannot hide the square.
        const VnVector4 aFront[4] = {a, b, c, d};
        const VnVector4 aBack[4] = {b, a, d, c};
        pDebug->DrawTriangleStripColour(aFront, kSquareColour, 4);
        pDebug->DrawTriangleStripColour(aBack, kSquareColour, 4);
        const VnVector4 left = Along(Along(centre, x, -1.5f), y, 0.9f);
        const VnVector4 right = Along(Along(centre, x, 1.5f), y, 0.9f);
        pDebug->DrawLine(kLineColour, left, right);
        if (m_bShapes) DrawShapes(*pDebug, w);
        if (m_bScreen) {
            // Screen units, whatever the camera: the middle half of the screen each way,
            // and a line along y = 900 from x = 100 to x = 900.
            const float afTopLeft[2] = {250.0f, 250.0f};
            pDebug->FillRect2D(afTopLeft, 500.0f, 500.0f, kScreenColour, kScreenColour);
            pDebug->DrawLine2D(kScreenColour, 100.0f, 900.0f, 900.0f, 900.0f);
        }
        return true;
    }
    // One of each shape kind around the square, placed from the camera.
    static void DrawShapes(VnDebugManager& debug, const VnMatrix44& w)
    {
        const VnVector4 centre = Along(w.vTran, w.vRowZ, 4.0f);
        auto at = [&](float fX, float fY) { return Along(Along(centre, w.vRowX, fX), w.vRowY, fY); };
        VnMatrix44 m = w;
        m.vTran = at(-1.4f, -0.6f);
        m.vTran.w = 1.0f;
        debug.DrawSphere(0xFFFFFF00u, at(1.4f, 0.0f), 0.3f, 24);
        debug.DrawCircle(0xFF00FFFFu, at(-1.4f, 0.3f), 0.25f, 24, 1, 3);
        debug.DrawBox(0xFFFF8000u, at(0.8f, -0.9f), at(1.2f, -0.5f));
        debug.DrawCross(0xFFFFFFFFu, at(-0.9f, 0.6f), 0.15f);
        debug.DrawAxes(m, 0.3f, 0, VnDebugColour::Red, VnDebugColour::Green, VnDebugColour::Blue);
        VnMatrix44 box = w;
        box.vTran = at(1.4f, -0.7f);
        box.vTran.w = 1.0f;
        debug.DrawSolidBox(box, 0.2f, 0.2f, 0.2f, 2, 2, 0, 0xFF40C040u, 1, VN_RL_VNROS_RENDER);
        VnMatrix44 sector = w;
        sector.vTran = at(-0.8f, -0.6f);
        sector.vTran.w = 1.0f;
        debug.DrawSolidSector(debug.GetDebug3D(), sector, 0xFFC04040u, 0.0f, 0.3f, 0.3f, 0.05f, 0.05f, 12, 3, 0,
                              nullptr, 0, 0.0f, 120.0f);
        debug.DrawQuad(at(0.6f, 0.2f), at(0.9f, 0.2f), at(0.9f, 0.5f), at(0.6f, 0.5f));
        const VnVector4 aPolyline[4] = {at(-0.3f, -0.7f), at(-0.1f, -0.9f), at(0.1f, -0.7f), at(0.3f, -0.9f)};
        debug.DrawPolylineGradient(0xFFFF0000u, 0xFF0000FFu, aPolyline, 4);
    }
    bool m_bShapes = false;
    bool m_bScreen = false;
};

bool IsColour(const uint8_t* p, uint32_t uiColour)
{
    auto near = [](uint8_t got, uint32_t want) { return got + 40 >= static_cast<int>(want) && got <= want + 40; };
    return near(p[0], (uiColour >> 16) & 0xFF) && near(p[1], (uiColour >> 8) & 0xFF) && near(p[2], uiColour & 0xFF);
}
// Runs the first scene headless with the drawer attached and reads the back buffer.
VnTestImage RunScene(DebugDrawer& drawer)
{
    VnTestSceneProgram program(kWidth, kHeight);
    if (!program.StartOrFail()) return {};
    program.App().AddRenderManager(&drawer);
    program.Frames(6);
    EXPECT_GT(drawer.m_iFrames, 0);
    EXPECT_GT(VnPrimManager::GetInstance()->m_uiSubmitted, 0u);
    return program.ReadBack();
}
} // namespace vndebugdrawscene

using namespace vndebugdrawscene;

TEST(DebugDrawScene, ASquareAndALineDrawnThroughTheDebugManagerReachTheBackBuffer)
{
    const VnTestHeadlessPrototype data(VN_TEST_RUN_TREE);
    ASSERT_TRUE(data.IsReady());
    ASSERT_TRUE(std::ifstream(std::string(VN_TEST_RUN_TREE) + "/Data/Common/Scenes/FirstScene.vpc").good())
        << "the build writes Data/Common/Scenes/FirstScene.vpc into its run tree (target vn_demo_node_files)";

    DebugDrawer drawer;
    const VnTestImage got = RunScene(drawer);
    ASSERT_EQ(got.m_uiWidth, kWidth);
    if (const char* pcOut = std::getenv("VN_DEBUG_DRAW_IMAGE")) VnTestWritePng(pcOut, got);
    // The square covers the middle of the screen.
    EXPECT_TRUE(IsColour(got.At(kWidth / 2, kHeight / 2), kSquareColour))
        << int(got.At(kWidth / 2, kHeight / 2)[0]) << " " << int(got.At(kWidth / 2, kHeight / 2)[1]) << " "
        << int(got.At(kWidth / 2, kHeight / 2)[2]);
    uint32_t uiSquare = 0, uiLine = 0, uiLineTop = kHeight, uiLineBottom = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (IsColour(got.At(x, y), kSquareColour)) ++uiSquare;
            if (IsColour(got.At(x, y), kLineColour)) {
                ++uiLine;
                uiLineTop = std::min(uiLineTop, y);
                uiLineBottom = std::max(uiLineBottom, y);
            }
        }
    // A square of 1 x 1 at distance 4: thousands of pixels, not the whole screen.
    EXPECT_GT(uiSquare, 500u);
    EXPECT_LT(uiSquare, kWidth * kHeight / 2);
    // The line: a long run one or two pixels high, above the square's centre.
    EXPECT_GT(uiLine, 100u);
    EXPECT_LE(uiLineBottom - uiLineTop, 2u);
    EXPECT_LT(uiLineBottom, kHeight / 2);
}

TEST(DebugDrawScene, ScreenRectanglesAndLinesLandInTheScreensThousandUnits)
{
    DebugDrawer drawer;
    drawer.m_bScreen = true;
    const VnTestImage got = RunScene(drawer);
    ASSERT_EQ(got.m_uiWidth, kWidth);
    // 320 x 180 pixels: the rectangle (250, 250)-(750, 750) covers x 80..239 and y 45..134,
    // the line y = 900 lies on pixel row 162, from x 32 to x 287.
    uint32_t uiRect = 0, uiLeft = kWidth, uiRight = 0, uiTop = kHeight, uiBottom = 0;
    for (uint32_t y = 0; y < 150; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (IsColour(got.At(x, y), kScreenColour)) {
                ++uiRect;
                uiLeft = std::min(uiLeft, x);
                uiRight = std::max(uiRight, x);
                uiTop = std::min(uiTop, y);
                uiBottom = std::max(uiBottom, y);
            }
    // Edges that fall exactly between pixel rows may go either way by one row
    // (the half-pixel convention and the flip of the read-back).
    EXPECT_NEAR(static_cast<double>(uiLeft), 80.0, 1.0);
    EXPECT_NEAR(static_cast<double>(uiRight), 239.0, 1.0);
    EXPECT_NEAR(static_cast<double>(uiTop), 45.0, 1.0);
    EXPECT_NEAR(static_cast<double>(uiBottom), 134.0, 1.0);
    EXPECT_EQ(uiRect, (uiRight - uiLeft + 1) * (uiBottom - uiTop + 1)) << "a solid rectangle";
    EXPECT_EQ(uiRight - uiLeft + 1, 160u);
    EXPECT_EQ(uiBottom - uiTop + 1, 90u);
    uint32_t uiLine = 0;
    for (uint32_t y = 150; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (IsColour(got.At(x, y), kScreenColour)) {
                ++uiLine;
                EXPECT_NEAR(static_cast<double>(y), 162.0, 1.0);
            }
    EXPECT_NEAR(static_cast<double>(uiLine), 256.0, 2.0);
}

TEST(DebugDrawScene, OneOfEachShapeKindMatchesTheReferenceImage)
{
    // VN_UPDATE_REFERENCE=1 writes the reference instead (look at it before committing it).
    DebugDrawer drawer;
    drawer.m_bShapes = true;
    const VnTestImage got = RunScene(drawer);
    ASSERT_EQ(got.m_uiWidth, kWidth);
    // Rounding in the software rasteriser: a little per channel, a few edge pixels.
    if (VnTestCheckAppReference(got, "debug_draw_shapes", 0)) GTEST_SKIP() << "reference written";
}
