// The fountain's arcs worked by hand (gravity 10: launched flat at 10 units/s
// from 5 units up, an arc lands after 1 s, 10 units away), the smooth step of
// elevation and speed around the circle, the ground and the held sizes.
#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxFountain.h"

namespace
{
VnSfxFountainArc Arc(float fElevation, float fSpeed, float fDrop, float fStart)
{
    VnSfxFountainArc arc;
    arc.uiPointCount = 3;
    arc.aPoints.assign(3, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    arc.aNormals.assign(3, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    arc.fElevation = fElevation;
    arc.fSpeed = fSpeed;
    arc.fDropHeight = fDrop;
    arc.fStartTime = fStart;
    return arc;
}

struct Fountain
{
    VnTNodeRef<VnDefSfxFountain> def{new VnDefSfxFountain()};
    VnTNodeRef<VnSgSfxFountain> node{new VnSgSfxFountain()};
    Fountain() { node->SetDefinition(def.Get()); }
};
} // namespace

TEST(Fountain, ArcsFallUnderGravityToTheDropHeight)
{
    VnSfxFountainArc arc = Arc(0.0f, 10.0f, 5.0f, 0.0f);
    arc.Compute();
    const float afX[] = {0.0f, 5.0f, 10.0f}, afY[] = {0.0f, -1.25f, -5.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(afX[i], arc.aPoints[i].x, 1e-5f) << i;
        EXPECT_NEAR(afY[i], arc.aPoints[i].y, 1e-5f) << i;
        EXPECT_NEAR(0.0f, arc.aPoints[i].z, 1e-5f) << i;
    }
    // The normal stands across the first segment (5, -1.25): (0.24254, 0.97014); the last repeats the one before.
    EXPECT_NEAR(0.24253563f, arc.aNormals[0].x, 1e-5f);
    EXPECT_NEAR(0.97014250f, arc.aNormals[0].y, 1e-5f);
    EXPECT_EQ(arc.aNormals[1].x, arc.aNormals[2].x);
    // Heading 90 degrees turns the arc onto +Z.
    arc.fHeading = 90.0f;
    arc.Compute();
    EXPECT_NEAR(0.0f, arc.aPoints[2].x, 1e-5f);
    EXPECT_NEAR(10.0f, arc.aPoints[2].z, 1e-5f);
    // A start time past the landing runs the points backwards: t = 2, 1.5, 1.
    VnSfxFountainArc late = Arc(0.0f, 10.0f, 5.0f, 2.0f);
    late.Compute();
    EXPECT_NEAR(20.0f, late.aPoints[0].x, 1e-4f);
    EXPECT_NEAR(-20.0f, late.aPoints[0].y, 1e-4f);
    EXPECT_NEAR(10.0f, late.aPoints[2].x, 1e-4f);
    // Fewer than two points: nothing computed.
    VnSfxFountainArc one = Arc(0.0f, 10.0f, 5.0f, 0.0f);
    one.uiPointCount = 1;
    one.aPoints[0].x = 7.0f;
    one.Compute();
    EXPECT_EQ(7.0f, one.aPoints[0].x);
}

TEST(Fountain, ElevationAndSpeedFollowASmoothStepAroundTheCircle)
{
    Fountain f;
    f.def->NumStrips = 4;
    f.def->ElevMin = f.def->ElevMax = 45.0f;
    f.def->VelMin = 0.0f;
    f.def->VelMax = 10.0f;
    f.node->Build();
    ASSERT_EQ(4u, f.node->m_aArcs.size());
    const float afValues[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (int i = 0; i < 6; ++i) f.node->m_afSpeed[i] = afValues[i];
    f.node->ComputeArcParameters();
    // Arcs sit at control positions 0, 1.5, 3, 4.5: halfway weighs both neighbours alike.
    const float afSpeed[] = {0.0f, 3.0f, 6.0f, 9.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(afSpeed[i], f.node->m_aArcs[i].fSpeed, 1e-5f) << i;
        EXPECT_EQ(45.0f, f.node->m_aArcs[i].fElevation) << i;
    }
    // Twelve arcs: arc 11 at 5.5 blends the last value with the first (wrapping).
    f.def->NumStrips = 12;
    f.node->Build();
    for (int i = 0; i < 6; ++i) f.node->m_afSpeed[i] = afValues[i];
    f.node->ComputeArcParameters();
    EXPECT_NEAR(5.0f, f.node->m_aArcs[11].fSpeed, 1e-5f);
    // Arc 1 at 0.5: w = 3 (0.25) - 2 (0.125) = 0.5.
    EXPECT_NEAR(1.0f, f.node->m_aArcs[1].fSpeed, 1e-5f);
}

TEST(Fountain, GroundHeightScrollAndHeldSizes)
{
    Fountain f;
    f.def->RandMul = 0.0f;
    f.def->GroundY = 2.0f;
    f.def->SpeedU = 0.5f;
    f.node->Build();
    f.node->Animate(1.0f, 7.0f);
    EXPECT_EQ(5.0f, f.node->m_aArcs[0].fDropHeight);
    EXPECT_EQ(0.5f, f.node->m_fScrollU);
    EXPECT_FLOAT_EQ(60.0f, f.node->m_aArcs[1].fHeading);
    // Below the ground: the arcs end at the node's own height.
    f.node->Animate(0.0f, -3.0f);
    EXPECT_EQ(0.0f, f.node->m_aArcs[0].fDropHeight);
    EXPECT_NEAR(0.0f, f.node->m_aArcs[0].aPoints[15].y, 1e-5f);
    // Relative to the node: the drop height is left as it is.
    f.def->GroundRelaitve = 1;
    f.node->Animate(0.0f, 7.0f);
    EXPECT_EQ(0.0f, f.node->m_aArcs[0].fDropHeight);
    // Sizes held to 3..128 strips and 2..255 points.
    const uint32_t auiIn[][2] = {{1, 0}, {3, 2}, {128, 255}, {129, 256}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    const uint32_t auiOut[][2] = {{3, 2}, {3, 2}, {128, 255}, {128, 255}, {128, 255}};
    for (int i = 0; i < 5; ++i) {
        f.def->NumStrips = auiIn[i][0];
        f.def->NumPoints = auiIn[i][1];
        f.node->Build();
        EXPECT_EQ(auiOut[i][0], f.node->m_aArcs.size()) << i;
        EXPECT_EQ(auiOut[i][1], f.node->m_aArcs[0].aPoints.size()) << i;
    }
}
