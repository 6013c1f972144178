// The swoosh ribbon's sampling: a segment 10 m along +Z from the node,
// swept along +X. Width 10 and Quads 64 make a step of 0.15625 m (exact in
// binary); the sweep of a frame is the mean distance of the newest sample's
// ends from the new segment's line. And the fade of its colours.
#include <gtest/gtest.h>

#include <limits>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "tests/support/engine/VnTestDefs.h"

namespace
{
struct Swoosh : VnTestDefinedNode<VnDefSfxSwoosh, VnSgSfxSwoosh>
{
    Swoosh() { node->OnPostLoad(); }
    // The segment at x.
    void At(float x) { node->AddSample(VnVector4(x, 0.0f, 0.0f, 0.0f), VnVector4(x, 0.0f, 10.0f, 0.0f)); }
};
} // namespace

TEST(Swoosh, SweepsAreSampledEveryStepWithBreaksWhereTheMotionTurns)
{
    Swoosh s;
    s.At(0.0f);
    ASSERT_EQ(1u, s.node->m_usCount);
    EXPECT_EQ(1u, s.node->GetSample(0).uiBreak);
    // Not moved (within 0.0001): nothing changes, not even the head.
    s.At(0.00005f);
    EXPECT_EQ(1u, s.node->m_usCount);
    EXPECT_EQ(0.0f, s.node->m_head.P.x);
    // 0.5 m in one frame: 3 x 0.15625 < 0.5 <= 4 x 0.15625, three samples evenly
    // spaced on the way, 0.03125 m left over as the swept distance.
    s.At(0.5f);
    ASSERT_EQ(4u, s.node->m_usCount);
    const float afX[] = {0.46875f, 0.3125f, 0.15625f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        // The sweep is measured through acos and sin in single precision: 1e-5.
        EXPECT_NEAR(afX[i], s.node->GetSample(i).P.x, 1e-5f) << i;
        EXPECT_NEAR(afX[i], s.node->GetSample(i).Q.x, 1e-5f) << i;
        EXPECT_NEAR(10.0f, s.node->GetSample(i).Q.z, 1e-6f) << i;
        EXPECT_EQ(i == 3 ? 1u : 0u, s.node->GetSample(i).uiBreak) << i;
    }
    EXPECT_NEAR(0.03125f, s.node->m_fSwept, 1e-5f);
    EXPECT_EQ(0.5f, s.node->m_head.P.x);
    // Back to 0.48 (0.01125 from the newest sample, less than the swept
    // 0.03125): the head at 0.5 is pushed once as a break.
    s.At(0.48f);
    ASSERT_EQ(5u, s.node->m_usCount);
    EXPECT_EQ(0.5f, s.node->GetSample(0).P.x);
    EXPECT_EQ(1u, s.node->GetSample(0).uiBreak);
    EXPECT_EQ(0.0f, s.node->m_fSwept);
    // A shorter segment narrows the trail (Width x Length / 10) unless the width is fixed.
    s.node->SetLength(5.0f);
    s.node->AddSample(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(5.0f, s.node->m_fTrailWidth);
    s.def->m_uiFlags |= VN_SWOOSH_FIXED_WIDTH;
    s.node->m_fTrailWidth = 10.0f;
    s.node->AddSample(VnVector4(2.0f, 0.0f, 0.0f, 0.0f), VnVector4(2.0f, 0.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(10.0f, s.node->m_fTrailWidth);
}

TEST(Swoosh, TheRingKeepsTheLastHundredSamples)
{
    Swoosh s;
    s.At(0.0f);
    // 20 m of sweep in steps of 0.15625: 127 samples pushed, the ring holds 100 (one sweep at most).
    for (int i = 1; i <= 20; ++i) s.At(static_cast<float>(i));
    EXPECT_EQ(100u, s.node->m_usCount);
    EXPECT_NEAR(20.0f, s.node->m_head.P.x, 1e-6f);
    EXPECT_GT(s.node->GetSample(0).P.x, 19.8f);
    s.node->Reset();
    EXPECT_EQ(0u, s.node->m_usCount);
}

TEST(Swoosh, ColoursFadeToNothingAlongTheRibbon)
{
    Swoosh s;
    const VnVector4 red(1.0f, 0.0f, 0.0f, 1.0f);
    // Quarter-cosine fall-off: at 0.5 the alpha is cos(45 degrees) = 0.7071 (x 255 = 180.3).
    EXPECT_EQ(0xFFFF0000u, s.node->FadeColour(0.0f, red));
    EXPECT_EQ(0xB4FF0000u, s.node->FadeColour(0.5f, red));
    EXPECT_EQ(0x00FF0000u, s.node->FadeColour(1.0f, red));
    // Linear: half (127.5 truncated); every channel x 255 truncated (blue 0.5 gives 0x7F).
    s.def->m_uiFlags |= VN_SWOOSH_LINEAR_FADE_OFF;
    EXPECT_EQ(0x7FFF0000u, s.node->FadeColour(0.5f, red));
    EXPECT_EQ(0x3F00FF7Fu, s.node->FadeColour(0.5f, VnVector4(0.0f, 1.0f, 0.5f, 0.5f)));
    // Components outside 0..1 are held there, not wrapped: 1.5 stays full (not 382 & 0xFF = 0x7E), -0.5 gives 0
    // (not 0x81); alpha 2 at linear fade 0.5 is 1 x 255.
    EXPECT_EQ(0xFFFF0000u, s.node->FadeColour(0.5f, VnVector4(1.5f, -0.5f, 0.0f, 2.0f)));
    EXPECT_EQ(0x00000000u, s.node->FadeColour(0.5f, VnVector4(-1.0f, -2.0f, -0.1f, -1.0f)));
    // Quads below 2 are raised to 2.
    s.def->m_uiQuads = 1;
    s.def->OnChanged(nullptr);
    EXPECT_EQ(2u, s.def->m_uiQuads);
}

// Turning back before a whole step from a break adds no second break: from 0
// to 0.1 (under the step of 0.15625) and back to 0.05, the first sample stays
// the only one.
TEST(Swoosh, TurningBackRightAfterABreakAddsNoOther)
{
    Swoosh s;
    s.At(0.0f);
    s.At(0.1f);
    ASSERT_EQ(1u, s.node->m_usCount);
    // Measured through acos and sin in single precision: 1e-4 at this small a sweep.
    EXPECT_NEAR(0.1f, s.node->m_fSwept, 1e-4f);
    s.At(0.05f);
    EXPECT_EQ(1u, s.node->m_usCount);
    EXPECT_EQ(1u, s.node->GetSample(0).uiBreak);
    EXPECT_EQ(0.0f, s.node->GetSample(0).P.x);
}

// The late update samples the node's segment, Length along its z axis; a place or an axis with a part that is not a
// number adds nothing (whichever part it is).
TEST(Swoosh, AnUpdateSamplesOnlyAFiniteSegment)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* pcName;
        VnVector4 tran, z;
        uint16_t usCount;
    } cases[] = {
        {"finite", VnVector4(1, 2, 3, 1), VnVector4(0, 0, 1, 0), 1},
        {"place x", VnVector4(fNaN, 2, 3, 1), VnVector4(0, 0, 1, 0), 0},
        {"axis x", VnVector4(1, 2, 3, 1), VnVector4(fNaN, 0, 1, 0), 0},
        {"axis y", VnVector4(1, 2, 3, 1), VnVector4(0, fNaN, 1, 0), 0},
        {"axis z", VnVector4(1, 2, 3, 1), VnVector4(0, 0, fNaN, 0), 0},
    };
    for (const auto& c : cases) {
        Swoosh s;
        VnMatrix44& world = s.node->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        world = VnMatrix44::MakeIdentity();
        world.vTran = c.tran;
        world.vRowZ = c.z;
        s.node->LateUpdate();
        ASSERT_EQ(c.usCount, s.node->m_usCount) << c.pcName;
        if (c.usCount) {
            EXPECT_EQ(13.0f, s.node->GetSample(0).Q.z) << c.pcName; // 3 + Length 10
        }
    }
}

// After loading, the node takes its definition's width, length, colours and
// pulse start; a negative pulse speed runs the pulse backwards.
TEST(Swoosh, AfterLoadingTheNodeTakesItsDefinitionsValues)
{
    for (const float fSpeed : {2.0f, -2.0f}) {
        Swoosh s;
        s.def->m_fWidth = 3.0f;
        s.def->m_fLength = 7.5f;
        s.def->m_fPulsePosition = 0.25f;
        s.def->m_fPulseSpeed = fSpeed;
        s.def->m_vStartColour = VnVector4(0.1f, 0.2f, 0.3f, 0.4f);
        s.def->m_vEndColour = VnVector4(0.5f, 0.6f, 0.7f, 0.8f);
        s.def->m_vPulseColour = VnVector4(0.9f, 0.8f, 0.7f, 0.6f);
        s.node->OnPostLoad();
        EXPECT_EQ(s.node->m_fTrailWidth, 3.0f);
        EXPECT_EQ(s.node->Length, 7.5f);
        EXPECT_EQ(s.node->m_fPulsePosition, 0.25f);
        EXPECT_EQ(s.node->m_uiPulseForward, fSpeed > 0.0f ? 1u : 0u) << fSpeed;
        EXPECT_EQ(s.node->Start_Colour, VnVector4(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(s.node->End_Colour, VnVector4(0.5f, 0.6f, 0.7f, 0.8f));
        EXPECT_EQ(s.node->Pulse_Start_Colour, VnVector4(0.9f, 0.8f, 0.7f, 0.6f));
    }
}

// The sweep is the mean of both ends' distances from the new segment's line: the newest sample from (0, 0, 0) to
// (0, 0, 10), the new segment from (1, 0, 0) to (3, 0, 10) (along (2, 0, 10) / sqrt(104)): its far end is
// 30 / sqrt(104) = 2.941742 from the line, its near end 10 / sqrt(104) = 0.980581, the mean 1.961161.
TEST(Swoosh, TheSweepIsTheMeanOfBothEndsDistances)
{
    Swoosh s;
    s.At(0.0f);
    ASSERT_EQ(s.node->GetSample(0).P.x, 0.0f);
    ASSERT_EQ(s.node->GetSample(0).Q.z, 10.0f);
    EXPECT_NEAR(s.node->MeasureSweep(VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(3.0f, 0.0f, 10.0f, 0.0f)), 1.961161f,
                1e-5f);
    EXPECT_NEAR(s.node->MeasureSweep(VnVector4(3.0f, 0.0f, 0.0f, 0.0f), VnVector4(1.0f, 0.0f, 10.0f, 0.0f)), 1.961161f,
                1e-5f);
}
