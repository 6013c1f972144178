// The stealth radar's markers on the screen: the program's own start-up runs the
// first scene headless at 320 x 180 with its clock standing still, and a radar
// draws three markers every frame: green 2 m straight ahead (the top of the
// ring), amber 10 m along radar +x (the left of the ring) and red 20 m behind
// on the other side (lower right). The markers add to the picture; the back
// buffer matches the reference image beside this file (VN_UPDATE_REFERENCE=1
// writes the reference instead: look at it before committing it).
#include <gtest/gtest.h>

#include <string>

#include "game/ui/overlays/VnHudRadarNodes.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneDrawer.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnhudradar
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

// How many pixels of the box (x0..x1, y0..y1) gained more than 16 in channel c.
uint32_t Gained(const VnTestImage& with, const VnTestImage& without, int c, uint32_t x0, uint32_t y0, uint32_t x1,
                uint32_t y1)
{
    uint32_t n = 0;
    for (uint32_t y = y0; y <= y1; ++y)
        for (uint32_t x = x0; x <= x1; ++x)
            if (static_cast<int>(const_cast<VnTestImage&>(with).At(x, y)[c]) -
                    static_cast<int>(const_cast<VnTestImage&>(without).At(x, y)[c]) >
                16)
                ++n;
    return n;
}

TEST(HudRadarImage, ThreeMarkersAtTheirPlacesOnTheRingMatchTheReferenceImage)
{
    // The radar's markers drawn in the scene's window, as its render pass would.
    VnSgHudRadar* pRadar = nullptr;
    int iLastDrawn = -1;
    VnTestSceneDrawer renderer([&] {
        if (!pRadar) return false;
        iLastDrawn = 0;
        iLastDrawn += pRadar->DrawDot(VnVector4(0.0f, 0.0f, 2.0f, 1.0f), 0) ? 1 : 0;
        iLastDrawn += pRadar->DrawDot(VnVector4(10.0f, 0.0f, 0.0f, 1.0f), 1) ? 1 : 0;
        iLastDrawn += pRadar->DrawDot(VnVector4(-14.142136f, 3.0f, -14.142136f, 1.0f), 2) ? 1 : 0;
        // Beyond the outer range: never drawn.
        iLastDrawn += pRadar->DrawDot(VnVector4(0.0f, 0.0f, 40.5f, 1.0f), 0) ? 1 : 0;
        return true;
    });
    VnTestImage without, with;
    {
        VnTestSceneProgram program(kWidth, kHeight);
        ASSERT_TRUE(program.Start());
        program.StopClock();

        // The radar with its default tuning (inner range 4 m, outer 40 m, markers 24 to 96).
        VnTNodeRef<VnDefHudRadar> def(new VnDefHudRadar());
        VnTNodeRef<VnSgHudRadar> radar(new VnSgHudRadar());
        radar->SetDefinition(def.Get());
        pRadar = radar.Get();

        VnTestDrawOver(program, renderer, without, with);
        EXPECT_EQ(iLastDrawn, 3);
        EXPECT_NE(def->GetMaterial(), nullptr);
    }
    ASSERT_EQ(with.m_uiWidth, kWidth);
    ASSERT_EQ(without.m_uiWidth, kWidth);
    // In target units (0 to 1000 both ways) a marker's anchor is (500 - 400 dx, 500 - 400 dz): green at (500, 100),
    // pixel (160, 18); amber at (100, 500), pixel (32, 90); red at (782.8, 782.8), pixel (250.5, 140.9). Each
    // marker runs outwards from its anchor by one marker size and inwards by two.
    EXPECT_GT(Gained(with, without, 1, 150, 2, 170, 30), 20u);
    EXPECT_GT(Gained(with, without, 0, 8, 80, 45, 100), 20u);
    EXPECT_GT(Gained(with, without, 0, 240, 130, 262, 152), 20u);
    // The middle of the screen stays as it was.
    EXPECT_EQ(Gained(with, without, 0, 140, 80, 180, 100) + Gained(with, without, 1, 140, 80, 180, 100), 0u);
    if (VnTestCheckAppReference(with, "hud_radar", 0)) GTEST_SKIP() << "reference written";
}
} // namespace vnhudradar
