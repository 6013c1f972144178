// A foe's two sight beams on the screen: the program's own start-up runs the
// first scene headless; a sight sweep of 60 degrees and 3 m, red (alert),
// swings its two swoosh ribbons from a point half a metre above the floor in
// front of the big sphere, (-1.5, 0.5, -2.5), looking along +X across the
// camera's view, for one second in steps of 1/30 s
// from a seeded generator; the ribbons are drawn in the scene's window every
// frame while the program's clock stands still. The back buffer matches the
// reference image beside this file (VN_UPDATE_REFERENCE=1 writes the
// reference instead: look at it before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/maths/VnRandom.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/enemies/VnFoeController.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneDrawer.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace vnsightbeams
{
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

TEST(SightBeamsImage, TwoRedBeamsSweptForOneSecondMatchTheReferenceImage)
{
    // The beams drawn in the scene's window, as the scene walk would.
    VnSgSfxSwoosh* apDrawn[2] = {nullptr, nullptr};
    VnTestSceneDrawer renderer([&] {
        for (VnSgSfxSwoosh* p : apDrawn)
            if (p && p->HasBaseFlags(VN_BF_ENABLED)) p->Render();
        return true;
    });
    VnTestImage without, with;
    {
        VnTestSceneProgram program(kWidth, kHeight);
        ASSERT_TRUE(program.Start());
        program.StopClock();

        // The beams' definition: a pulse line looping along them, a trail 1.5 m wide in 32 steps.
        VnTNodeRef<VnDefSfxSwoosh> def(new VnDefSfxSwoosh());
        def->m_uiFlags = VN_SWOOSH_PULSE | VN_SWOOSH_PULSE_LOOP;
        def->m_fWidth = 1.5f;
        def->m_fLength = 3.0f;
        def->m_uiQuads = 32;
        VnTNodeRef<VnSgSfxSwoosh> beams[2] = {VnTNodeRef<VnSgSfxSwoosh>(new VnSgSfxSwoosh()),
                                              VnTNodeRef<VnSgSfxSwoosh>(new VnSgSfxSwoosh())};
        VnTNodeRef<VnSgTransformNode> base(new VnSgTransformNode()), look(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) {
            base->GetWorldMatrixForWrite(b) = VnMatrix44::MakeIdentity();
            base->GetWorldMatrixForWrite(b).SetTranslation(-1.5f, 0.5f, -2.5f);
            VnMatrix44& m = look->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
            m.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        }
        for (auto& beam : beams) {
            beam->SetDefinition(def.Get());
            beam->OnPostLoad();
            apDrawn[&beam - beams] = beam.Get();
        }
        VnRandom::GetInstance().Seed(7);
        VnFoeSightSweep sweep;
        sweep.SetNodes(beams[0].Get(), beams[1].Get(), look.Get(), base.Get(), 60.0f, 3.0f);
        sweep.m_vColour = sweep.m_vTargetColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
        for (int i = 0; i < 30; ++i) {
            sweep.Update(nullptr, 1.0f / 30.0f);
            for (auto& beam : beams) beam->LateUpdate();
        }
        EXPECT_GT(beams[0]->m_usCount, 10u);
        EXPECT_FLOAT_EQ(3.0f, beams[0]->Length);

        VnTestDrawOver(program, renderer, without, with);
    }
    ASSERT_EQ(with.m_uiWidth, kWidth);
    ASSERT_EQ(without.m_uiWidth, kWidth);
    // The beams show: enough pixels turn redder than the scene without them
    // (the ribbon itself is clear; its pulse line carries a quarter of the alpha).
    uint32_t uiRedder = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (static_cast<int>(with.At(x, y)[0]) - static_cast<int>(without.At(x, y)[0]) > 16) ++uiRedder;
    EXPECT_GT(uiRedder, 200u);
    if (const char* pcOut = std::getenv("VN_SIGHT_BEAMS_IMAGE")) {
        VnTestWritePng(pcOut, with);
        VnTestWritePng(std::string(pcOut) + ".without.png", without);
    }
    if (VnTestCheckAppReference(with, "sight_beams", 0)) GTEST_SKIP() << "reference written";
}
} // namespace vnsightbeams
