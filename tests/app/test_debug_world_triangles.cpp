// World-space triangles through the debug manager: a ground of 40 x 40 cells
// (9,600 vertices, more than three vertex holders take) drawn in one call
// gives the same picture as the same triangles handed over 300 vertices at a
// time, and fills the bottom of the picture; wound the other way (counter-
// clockwise as the camera sees them, the order a collision mesh keeps) the
// triangles face away and none is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "render/debugdraw/VnDebugManager.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneDrawer.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnworldtriangles
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kLight = 0xFF7E9E6Eu;
constexpr uint32_t kDark = 0xFF6A8A5Au;
// A little above the scene's own floor.
constexpr float kY = 0.05f;

class GroundDrawer : public VnTestSceneDrawer
{
public:
    GroundDrawer()
    {
        // Cells of 1 m over x -20..20 and z -5..35 at y 0, each two triangles facing up.
        for (int z = -5; z < 35; ++z)
            for (int x = -20; x < 20; ++x) {
                const float fx = static_cast<float>(x), fz = static_cast<float>(z);
                const VnVector4 c00(fx, kY, fz, 0), c10(fx + 1, kY, fz, 0), c01(fx, kY, fz + 1, 0),
                    c11(fx + 1, kY, fz + 1, 0);
                const VnVector4 clockwise[6] = {c00, c10, c01, c10, c11, c01};
                const VnVector4 counter[6] = {c00, c01, c10, c10, c01, c11};
                for (int k = 0; k < 6; ++k) {
                    m_clockwise.push_back(clockwise[k]);
                    m_counter.push_back(counter[k]);
                    m_colours.push_back(((x + z) & 1) ? kDark : kLight);
                }
            }
    }
    bool Draw() override
    {
        VnDebugManager* pDebug = VnDebugManager::GetInstance();
        if (!pDebug) return false;
        if (VnSgTransformNode* pCamera = VnPlayerViewCamera()) {
            // 3 m up at z -8, looking 0.5 down for each 2 m along +z (rows X, Y, Z as the camera reads them).
            VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit();
            const float fInv = 1.0f / std::sqrt(4.25f);
            pLocal->vRowX.Set(1.0f, 0.0f, 0.0f, 0.0f);
            pLocal->vRowY.Set(0.0f, 2.0f * fInv, 0.5f * fInv, 0.0f);
            pLocal->vRowZ.Set(0.0f, -0.5f * fInv, 2.0f * fInv, 0.0f);
            pLocal->vTran.Set(0.0f, 3.0f, -8.0f, 1.0f);
            pCamera->MarkTransformTreeChanged(pCamera, nullptr);
        }
        const std::vector<VnVector4>& points = m_bClockwise ? m_clockwise : m_counter;
        const uint32_t n = static_cast<uint32_t>(points.size());
        for (uint32_t i = 0; i < n; i += m_uiPiece)
            pDebug->DrawTriangles(points.data() + i, m_colours.data() + i, std::min(m_uiPiece, n - i));
        return true;
    }
    std::vector<VnVector4> m_clockwise, m_counter;
    std::vector<uint32_t> m_colours;
    uint32_t m_uiPiece = 9600;
    bool m_bClockwise = true;
};

} // namespace vnworldtriangles

namespace vnworldtriangles
{
// Pixels of the bottom 20 rows (below every object of the scene) where green leads red and blue.
uint32_t GroundPixels(const VnTestImage& image)
{
    uint32_t n = 0;
    for (uint32_t y = kHeight - 20; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = image.At(x, y);
            n += (p[1] > p[0] + 10 && p[1] > p[2] + 10) ? 1u : 0u;
        }
    return n;
}
} // namespace vnworldtriangles

TEST(DebugWorldTriangles, ThousandsInOneCallDrawAsTheyDoInSmallPiecesFacingTheirClockwiseSide)
{
    using vnworldtriangles::GroundPixels;
    vnworldtriangles::GroundDrawer drawer;
    VnTestSceneProgram program(vnworldtriangles::kWidth, vnworldtriangles::kHeight);
    ASSERT_TRUE(program.Start());
    program.App().AddRenderManager(&drawer);
    program.Frames(6);
    EXPECT_GT(drawer.m_iFrames, 0);
    const VnTestImage whole = program.ReadBack();
    drawer.m_uiPiece = 300;
    program.Frames(3);
    const VnTestImage pieces = program.ReadBack();
    drawer.m_uiPiece = 9600;
    drawer.m_bClockwise = false;
    program.Frames(3);
    const VnTestImage away = program.ReadBack();
    ASSERT_EQ(whole.m_uiWidth, vnworldtriangles::kWidth);
    // 20 rows of 320 pixels: all ground.
    EXPECT_EQ(6400u, GroundPixels(whole));
    EXPECT_EQ(0u, VnTestCompareImages(whole, pieces, 2).m_uiPixelsOver);
    EXPECT_EQ(0u, GroundPixels(away));
}
