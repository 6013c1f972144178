// The screen flash's fade and fill colour; the TV strip's rows and wobble.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "effects/postprocess/VnSgSfxScreenFlash.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestFrameFixture.h"
#include "tests/support/engine/VnTestStandInClock.h"

namespace
{
using DefinedFlash = VnTestDefinedNode<VnDefSfxScreenFlash, VnSgSfxScreenFlash>;

struct FlashTest : VnTestFrameFixture
{
    // A flash of fLength seconds in the colour, triggered; frames of 0.5 s.
    DefinedFlash Triggered(float fLength, const VnVector4& colour)
    {
        DefinedFlash flash;
        flash.def->m_fFlashLength = fLength;
        flash.def->m_vColour = colour;
        m_frame.m_fDelta = 0.5f;
        flash.node->Trigger();
        return flash;
    }
};
} // namespace

// A reset starts the flash over: a 1 s flash over at 1.5 s shines fully
// again at the first update after the reset.
TEST_F(FlashTest, AResetStartsTheFlashOver)
{
    auto [def, node] = Triggered(1.0f, VnVector4(1.0f, 1.0f, 1.0f, 1.0f));
    for (int i = 0; i < 4; ++i) node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    node->Reset();
    EXPECT_EQ(0.0f, node->m_fElapsed);
    node->Update();
    EXPECT_FLOAT_EQ(1.0f, node->m_vColour.w);
}

TEST_F(FlashTest, FadesOverTheFlashLength)
{
    auto [def, node] = Triggered(2.0f, VnVector4(1.0f, 0.5f, 0.0f, 1.0f));
    const float afLinear[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (float f : afLinear) {
        node->Update();
        EXPECT_FLOAT_EQ(f, node->m_vColour.w);
    }
    node->Update(); // elapsed 2.5 > 2: off, elapsed held
    EXPECT_EQ(0.0f, node->m_vColour.w);
    EXPECT_EQ(2.5f, node->m_fElapsed);
    // Rising and falling: 0 at the start, the peak at the middle.
    def->m_uiFadeStrategy = 1;
    def->m_vColour.w = 0.8f;
    node->Trigger();
    node->Update();
    EXPECT_FLOAT_EQ(0.0f, node->m_vColour.w);
    node->Update();
    EXPECT_NEAR(0.8f * 0.70710678f, node->m_vColour.w, 1e-6f);
    node->Update();
    EXPECT_FLOAT_EQ(0.8f, node->m_vColour.w);
    // Length 0: the first update keeps the triggered colour, the next one ends it.
    def->m_fFlashLength = 0.0f;
    node->Trigger();
    node->Update();
    EXPECT_EQ(0.8f, node->m_vColour.w);
    node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    // A negative length ends the flash at once.
    def->m_fFlashLength = -1.0f;
    node->Trigger();
    node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    node->Reset();
    EXPECT_EQ(0.0f, node->m_fElapsed);
}

TEST(Flash, FillColourBytesTruncatedAndHeld)
{
    VnSgSfxScreenFlash flash;
    // 0.999 x 255 = 254.7 -> 254; above 1 -> 255; below 0 -> 0; 0.5 -> 127.
    flash.m_vColour = VnVector4(2.0f, -1.0f, 0.5f, 0.999f);
    EXPECT_EQ(0xFEFF007Fu, flash.GetFillColour());
}

// While the clock is paused the TV's strip holds still; resumed, it shakes again.
TEST(TV, APausedClockHoldsTheStrip)
{
    VnTestStandInClock clock;
    VnTNodeRef<VnSgSfxTV> tv(new VnSgSfxTV());
    ASSERT_EQ(tv->OnInit(), 1);
    VnCrtSrand(5);
    tv->Update();
    std::vector<float> held(std::begin(tv->m_afUvs), std::end(tv->m_afUvs));
    ASSERT_TRUE(clock.Pause());
    VnCrtSrand(9);
    tv->Update();
    EXPECT_EQ(std::vector<float>(std::begin(tv->m_afUvs), std::end(tv->m_afUvs)), held);
    ASSERT_TRUE(clock.Resume());
    VnCrtSrand(9);
    tv->Update();
    EXPECT_NE(std::vector<float>(std::begin(tv->m_afUvs), std::end(tv->m_afUvs)), held);
}

TEST(TV, StripCoversTheTopNineTenthsAndOnlyRowsOneTwoAndEightWobble)
{
    VnSgSfxTV tv;
    VnCrtSrand(7);
    bool bMoved = false;
    for (int pass = 0; pass < 20; ++pass) {
        tv.BuildStrip(1000.0f, 1000.0f);
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(0.0f, tv.m_aPositions[2 * i].x);
            EXPECT_EQ(1000.0f, tv.m_aPositions[2 * i + 1].x);
            EXPECT_FLOAT_EQ(100.0f * i, tv.m_aPositions[2 * i].y);
            EXPECT_FLOAT_EQ(0.1f * i, tv.m_afUvs[4 * i + 1]);
            const float dLeft = tv.m_afUvs[4 * i], dRight = tv.m_afUvs[4 * i + 2] - 1.0f;
            EXPECT_NEAR(dLeft, dRight, 1e-6f) << i;
            const float fLimit = i == 1 ? 0.0075f : i == 2 ? 0.0075f * 0.66f + 1e-7f : i == 8 ? 0.005f : 0.0f;
            EXPECT_LE(std::abs(dLeft), fLimit) << i;
            bMoved = bMoved || dLeft != 0.0f;
        }
        EXPECT_EQ(900.0f, tv.m_aPositions[19].y);
    }
    EXPECT_TRUE(bMoved);
}

// A length that is not a number (a damaged file) ends the flash at once, as one below 0 does.
TEST_F(FlashTest, ALengthThatIsNotANumberEndsTheFlashAtOnce)
{
    auto [def, node] = Triggered(std::nanf(""), VnVector4(1.0f, 1.0f, 1.0f, 1.0f));
    node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    EXPECT_EQ(0.0f, node->m_fElapsed);
}
