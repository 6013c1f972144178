// The sight sweep on its own: the phase swings at about 2 radians a second
// and turns back at each end (+-pi/2), the two beams mirror each other across
// the look direction at up to half the field of view, each colour channel
// steps 2 units a second toward its target, a clear colour hides the beams,
// and a reset draws a new phase and lets the nodes go.
#include <gtest/gtest.h>

#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "game/enemies/VnFoeController.h"
#include "tests/support/engine/VnTestPointNode.h"

namespace
{
constexpr float kHalfPi = 1.57079633f;

class SightSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_look->UpdateWorldMatrix();
        m_base->UpdateWorldMatrix();
        // A field of view of 90 degrees: the beams swing up to 45 degrees either side of the look (+Z).
        m_sweep.SetNodes(m_beam1.Get(), m_beam2.Get(), m_look.Get(), m_base.Get(), 90.0f, 12.0f);
        ASSERT_TRUE(m_sweep.HasBeams());
    }
    VnVector4 Forward(int i) const
    {
        return m_sweep.GetBeam(i)->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowZ;
    }

    VnTNodeRef<VnSgSfxSwoosh> m_beam1{new VnSgSfxSwoosh()};
    VnTNodeRef<VnSgSfxSwoosh> m_beam2{new VnSgSfxSwoosh()};
    VnTNodeRef<VnSgTransformNode> m_look{new VnSgTransformNode()};
    VnTNodeRef<VnSgTransformNode> m_base{new VnSgTransformNode()};
    VnFoeSightSweep m_sweep;
};
} // namespace

TEST_F(SightSweep, ThePhaseTurnsBackAtEachEndAndTheBeamsMirrorEachOther)
{
    // A step of 1/32 s moves the phase 1.9/32 to 2.1/32 (0.059375 to 0.065625) radians.
    struct Case
    {
        const char* pcName;
        float fPhase;
        uint32_t uiRising;
        float fClamped;    // after the first step
        uint32_t uiTurned; // the direction after the first step
        float fLow, fHigh; // the phase after the second step
    };
    const Case cases[] = {
        {"top", kHalfPi - 0.01f, 1, kHalfPi, 0, kHalfPi - 0.065625f, kHalfPi - 0.059375f},
        {"bottom", -kHalfPi + 0.01f, 0, -kHalfPi, 1, -kHalfPi + 0.059375f, -kHalfPi + 0.065625f},
    };
    float afSide[2] = {0.0f, 0.0f};
    for (int k = 0; k < 2; ++k) {
        const Case& c = cases[k];
        m_sweep.m_fPhase = c.fPhase;
        m_sweep.m_uiRising = c.uiRising;
        m_sweep.Update(nullptr, 1.0f / 32.0f);
        EXPECT_EQ(c.fClamped, m_sweep.m_fPhase) << c.pcName;
        EXPECT_EQ(c.uiTurned, m_sweep.m_uiRising) << c.pcName;
        // At an end each beam is 45 degrees off the look: sin 45 = cos 45 = 0.7071068, on opposite sides.
        const VnVector4 a = Forward(0), b = Forward(1);
        EXPECT_NEAR(0.7071068f, std::fabs(a.x), 1e-5f) << c.pcName;
        EXPECT_NEAR(0.7071068f, a.z, 1e-5f) << c.pcName;
        EXPECT_NEAR(-a.x, b.x, 1e-6f) << c.pcName;
        EXPECT_NEAR(a.z, b.z, 1e-6f) << c.pcName;
        EXPECT_NEAR(0.0f, a.y, 1e-6f) << c.pcName;
        afSide[k] = a.x;
        m_sweep.Update(nullptr, 1.0f / 32.0f);
        EXPECT_GE(m_sweep.m_fPhase, c.fLow) << c.pcName;
        EXPECT_LE(m_sweep.m_fPhase, c.fHigh) << c.pcName;
        EXPECT_EQ(c.uiTurned, m_sweep.m_uiRising) << c.pcName;
    }
    // The first beam swings from one side to the other.
    EXPECT_NEAR(-afSide[0], afSide[1], 1e-6f);
    // At phase 0 both beams follow the look.
    m_sweep.m_fPhase = 0.0f;
    m_sweep.Update(nullptr, 0.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(0.0f, Forward(i).x, 1e-6f) << i;
        EXPECT_NEAR(1.0f, Forward(i).z, 1e-6f) << i;
    }
}

// The sweep's rate is 2 radians a second with a fresh jitter of up to 0.1 either way each frame: over forty frames
// steps come both slower and faster than 2 / 32, none outside 1.9 / 32 to 2.1 / 32.
TEST_F(SightSweep, TheRateJittersBothWaysAboutTwoRadiansASecond)
{
    m_sweep.m_fPhase = -1.5f;
    m_sweep.m_uiRising = 1;
    float fSlowest = 1.0f, fFastest = 0.0f;
    for (int i = 0; i < 40; ++i) {
        const float fBefore = m_sweep.m_fPhase;
        m_sweep.Update(nullptr, 1.0f / 32.0f);
        const float fStep = m_sweep.m_fPhase - fBefore;
        fSlowest = std::fmin(fSlowest, fStep);
        fFastest = std::fmax(fFastest, fStep);
    }
    ASSERT_EQ(1u, m_sweep.m_uiRising); // no end reached: every step is a whole one
    EXPECT_GE(fSlowest, 0.059375f - 1e-6f);
    EXPECT_LT(fSlowest, 0.0625f);
    EXPECT_GT(fFastest, 0.0625f);
    EXPECT_LE(fFastest, 0.065625f + 1e-6f);
}

TEST_F(SightSweep, TheColourStepsTwoUnitsASecondAndAClearColourHidesTheBeams)
{
    // From green and clear toward red and solid in steps of 0.125 s (0.25 a channel a step).
    m_sweep.m_vTargetColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    m_sweep.Update(nullptr, 0.125f);
    const VnVector4 first(0.25f, 0.75f, 0.0f, 0.25f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(first.v[i], m_sweep.m_vColour.v[i]) << i;
    for (int b = 0; b < 2; ++b) {
        VnSgSfxSwoosh* pBeam = m_sweep.GetBeam(b);
        EXPECT_TRUE(pBeam->HasBaseFlags(VN_BF_ENABLED)) << b;
        // The pulse at a quarter of the colour's alpha, the trail's ends clear.
        EXPECT_FLOAT_EQ(0.0625f, pBeam->Pulse_Start_Colour.w) << b;
        EXPECT_FLOAT_EQ(0.75f, pBeam->Pulse_Start_Colour.y) << b;
        EXPECT_FLOAT_EQ(0.25f, pBeam->Start_Colour.x) << b;
        EXPECT_EQ(0.0f, pBeam->Start_Colour.w) << b;
        EXPECT_EQ(0.0f, pBeam->End_Colour.w) << b;
    }
    // Three more steps reach the target and a fourth stays there.
    for (int i = 0; i < 4; ++i) m_sweep.Update(nullptr, 0.125f);
    const VnVector4 red(1.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(red.v[i], m_sweep.m_vColour.v[i]) << i;
    // Fading out: clear after four steps, and the beams are hidden.
    m_sweep.m_vTargetColour.w = 0.0f;
    for (int i = 0; i < 3; ++i) m_sweep.Update(nullptr, 0.125f);
    EXPECT_FLOAT_EQ(0.25f, m_sweep.m_vColour.w);
    EXPECT_TRUE(m_sweep.GetBeam(0)->HasBaseFlags(VN_BF_ENABLED));
    m_sweep.Update(nullptr, 0.125f);
    EXPECT_EQ(0.0f, m_sweep.m_vColour.w);
    EXPECT_FALSE(m_sweep.GetBeam(0)->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_FALSE(m_sweep.GetBeam(1)->HasBaseFlags(VN_BF_ENABLED));
    // A frame time of 0 moves neither the phase nor the colour.
    m_sweep.m_fPhase = 0.3f;
    m_sweep.m_vTargetColour = VnVector4(0.0f, 1.0f, 0.0f, 1.0f);
    m_sweep.Update(nullptr, 0.0f);
    EXPECT_EQ(0.3f, m_sweep.m_fPhase);
    const VnVector4 clearRed(1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clearRed.v[i], m_sweep.m_vColour.v[i]) << i;
}

TEST_F(SightSweep, AResetDrawsAPhaseRisingGreenAndClearAndLetsTheNodesGo)
{
    m_sweep.m_fPhase = 1.0f;
    m_sweep.m_uiRising = 0;
    m_sweep.m_vColour = m_sweep.m_vTargetColour = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    m_sweep.Reset();
    EXPECT_GE(m_sweep.m_fPhase, -kHalfPi);
    EXPECT_LE(m_sweep.m_fPhase, kHalfPi);
    EXPECT_EQ(1u, m_sweep.m_uiRising);
    const VnVector4 clearGreen(0.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clearGreen.v[i], m_sweep.m_vColour.v[i]) << i;
        EXPECT_EQ(clearGreen.v[i], m_sweep.m_vTargetColour.v[i]) << i;
    }
    EXPECT_FALSE(m_sweep.HasBeams());
    EXPECT_EQ(nullptr, m_sweep.m_look.Get());
    EXPECT_EQ(nullptr, m_sweep.m_base.Get());
    // Without a look or a base node there is no sweep.
    m_sweep.SetNodes(m_beam1.Get(), m_beam2.Get(), nullptr, m_base.Get(), 90.0f, 12.0f);
    EXPECT_FALSE(m_sweep.HasBeams());
    m_sweep.SetNodes(m_beam1.Get(), m_beam2.Get(), m_look.Get(), nullptr, 90.0f, 12.0f);
    EXPECT_FALSE(m_sweep.HasBeams());
}

// The target locator takes the node's place in both frame buffers, so the
// update and the drawing both find it there; a node at a broken place leaves
// it where it was.
TEST(FoeController, TheTargetLocatorTakesTheNodesPlaceInBothBuffers)
{
    VnFoeController foe(90.0f, 45.0f);
    VnTNodeRef<VnSgTransformNode> node = VnTestPointNode(3.0f, 0.5f, 7.0f);
    foe.PlaceTargetLocator(node.Get());
    for (uint32_t b = 0; b < 2; ++b) node->GetWorldMatrixForWrite(b).SetTranslation(NAN, 0.0f, 0.0f);
    foe.PlaceTargetLocator(node.Get());
    for (uint32_t b = 0; b < 2; ++b) {
        const VnVector4 p = foe.GetTargetLocator()->GetWorldMatrix(b).vTran;
        EXPECT_EQ(VnVector4(3.0f, 0.5f, 7.0f, 1.0f), p) << b;
    }
}
