// The fountain's arcs worked by hand (gravity 10: launched flat at 10 units/s
// from 5 units up, an arc lands after 1 s, 10 units away), the smooth step of
// elevation and speed around the circle, the ground and the held sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/maths/VnRandom.h"
#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxFountain.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/host/VnTestLogCapture.h"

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

struct Fountain : VnTestDefinedNode<VnDefSfxFountain, VnSgSfxFountain>
{
    // Six control values rising evenly from 0 to 1.
    static constexpr float kRising[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    // Four arcs built, the speed controls rising, the arcs' parameters computed from them.
    void FourArcsOnRisingControls()
    {
        def->NumStrips = 4;
        node->Build();
        ASSERT_EQ(4u, node->m_aArcs.size());
        for (int i = 0; i < 6; ++i) node->m_afSpeed[i] = kRising[i];
        node->ComputeArcParameters();
    }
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
    f.def->ElevMin = f.def->ElevMax = 45.0f;
    f.def->VelMin = 0.0f;
    f.def->VelMax = 10.0f;
    ASSERT_NO_FATAL_FAILURE(f.FourArcsOnRisingControls());
    // Arcs sit at control positions 0, 1.5, 3, 4.5: halfway weighs both neighbours alike.
    const float afSpeed[] = {0.0f, 3.0f, 6.0f, 9.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(afSpeed[i], f.node->m_aArcs[i].fSpeed, 1e-5f) << i;
        EXPECT_EQ(45.0f, f.node->m_aArcs[i].fElevation) << i;
    }
    // The elevation spans ElevMin to ElevMax the same way: 10 + 40 x (0, 0.3, 0.6, 0.9).
    f.def->ElevMin = 10.0f;
    f.def->ElevMax = 50.0f;
    for (int i = 0; i < 6; ++i) f.node->m_afElevation[i] = Fountain::kRising[i];
    f.node->ComputeArcParameters();
    const float afElevation[] = {10.0f, 22.0f, 34.0f, 46.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(afElevation[i], f.node->m_aArcs[i].fElevation, 1e-4f) << i;
    // Twelve arcs: arc 11 at 5.5 blends the last value with the first (wrapping).
    f.def->NumStrips = 12;
    f.node->Build();
    for (int i = 0; i < 6; ++i) f.node->m_afSpeed[i] = Fountain::kRising[i];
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
    f.def->SpeedV = 0.25f;
    f.node->Build();
    f.node->Animate(1.0f, 7.0f);
    EXPECT_EQ(5.0f, f.node->m_aArcs[0].fDropHeight);
    EXPECT_EQ(0.5f, f.node->m_fScrollU);
    EXPECT_EQ(0.25f, f.node->m_fScrollV);
    EXPECT_FLOAT_EQ(60.0f, f.node->m_aArcs[1].fHeading);
    // Both scrolls run on by their speeds: two more seconds give 1.5 and 0.75.
    f.node->Animate(2.0f, 7.0f);
    EXPECT_EQ(1.5f, f.node->m_fScrollU);
    EXPECT_EQ(0.75f, f.node->m_fScrollV);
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

// The fountain's box (the mesh's, for the view test) holds every point of
// every arc, and each of its six sides touches one: arcs around the whole
// circle reach out on both sides of x and z.
TEST(Fountain, TheBoxHoldsEveryArcAndTouchesItOnEachSide)
{
    Fountain f;
    f.def->RandMul = 0.0f;
    f.node->Build();
    f.node->Animate(0.0f, 7.0f);
    const VnVector4& lo = f.node->m_vMin;
    const VnVector4& hi = f.node->m_vMax;
    bool abTouch[6] = {false, false, false, false, false, false};
    for (const VnSfxFountainArc& arc : f.node->m_aArcs)
        for (const VnVector4& p : arc.aPoints)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p[k], lo[k]) << k;
                EXPECT_LE(p[k], hi[k]) << k;
                abTouch[2 * k] = abTouch[2 * k] || p[k] == lo[k];
                abTouch[2 * k + 1] = abTouch[2 * k + 1] || p[k] == hi[k];
            }
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(abTouch[k]) << k;
    EXPECT_LT(lo.x, 0.0f);
    EXPECT_GT(hi.x, 0.0f);
    EXPECT_LT(lo.z, 0.0f);
    EXPECT_GT(hi.z, 0.0f);
}

TEST(Fountain, BandsJoinNeighbouringArcsInTheMesh)
{
    Fountain f;
    f.def->NumStrips = 3;
    f.def->NumPoints = 2;
    f.def->RandMul = 0.0f;
    f.def->ScalerU = 2.0f;
    f.def->Col = VnVector4(1.0f, 0.5f, 0.0f, 0.5f);
    VnTestLogCapture log;
    f.node->Build();
    // The sheet is sound from the start (its batch reads the 12 vertices, 0 to 11): opened without a word.
    EXPECT_EQ(log.GetCount(), 0u) << log.GetText();
    ASSERT_TRUE(f.node->m_meshDef);
    ASSERT_TRUE(f.node->m_meshInstance);
    EXPECT_EQ(12u, f.node->m_uiMeshVertices);
    // The sheet's entity is drawn in normal windows (bit 10), reflections (7) and render targets (8), but not in
    // cube maps (9) nor shadow maps (14): without these switches it was drawn nowhere.
    auto* pSheet = dynamic_cast<VnSgEntityNode*>(f.node->m_meshInstance.Get());
    ASSERT_NE(nullptr, pSheet);
    EXPECT_EQ(0x580u, pSheet->m_uiRenderFlags & 0x4780u);
    f.node->Animate(0.0f, 0.0f);
    f.node->BuildMesh();
    auto* pDefinition = dynamic_cast<VnDefRuntimeEntityNode*>(f.node->m_meshDef.Get());
    ASSERT_NE(nullptr, pDefinition);
    VnResEntity* pMesh = pDefinition->GetMesh();
    ASSERT_NE(nullptr, pMesh);
    const auto* pPositions = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    const auto* pColours = reinterpret_cast<const uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    const float* pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    const auto* pIndices = reinterpret_cast<const uint16_t*>(pMesh->GetStreamData(VN_STREAM_INDEX, 0));
    ASSERT_TRUE(pPositions && pColours && pUvs && pIndices);
    // Band 2 pairs arc 2 with arc 0: its first vertex is arc 0's point, its second arc 2's.
    EXPECT_EQ(f.node->m_aArcs[0].aPoints[1].x, pPositions[2 * (2 * 2 + 1)].x);
    EXPECT_EQ(f.node->m_aArcs[2].aPoints[1].z, pPositions[2 * (2 * 2 + 1) + 1].z);
    // u of the last band's far edge: 2 x 3 / 2 = 3, beyond ScalerU; its near edge 2 x 2 / 2 = 2.
    EXPECT_FLOAT_EQ(3.0f, pUvs[2 * 8]);
    EXPECT_FLOAT_EQ(2.0f, pUvs[2 * 9]);
    EXPECT_FLOAT_EQ(1.0f, pUvs[2 * 11 + 1]);
    // 0.5 x 255 = 127.5 -> 0x7F.
    EXPECT_EQ(0x7FFF7F00u, pColours[5]);
    // Band 1, segment 0: b = 4, triangles (4, 5, 6) and (5, 7, 6).
    const uint16_t auiBand1[] = {4, 5, 6, 5, 7, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(auiBand1[i], pIndices[6 + i]) << i;
    ASSERT_FALSE(pMesh->m_Sections.empty());
    EXPECT_EQ(6u, pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount);
    EXPECT_EQ(11u, pMesh->m_Sections[0].m_Batches[0].m_uiMaxIndex);
    // Scrolled a quarter along u, both edges of a band move with it: 3.25 and 2.25.
    f.node->m_fScrollU = 0.25f;
    f.node->BuildMesh();
    pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    ASSERT_TRUE(pUvs);
    EXPECT_FLOAT_EQ(3.25f, pUvs[2 * 8]);
    EXPECT_FLOAT_EQ(2.25f, pUvs[2 * 9]);
    f.node->FreeAll();
    EXPECT_FALSE(f.node->m_meshInstance);
}

// The control values span the speed range from its low end: with VelMin 4 and
// VelMax 10, arcs at control positions 0, 1.5, 3, 4.5 (values 0, 0.3, 0.6, 0.9
// of the 6-wide range) launch at 4, 5.8, 7.6 and 9.4.
TEST(Fountain, SpeedsSpanTheRangeFromItsLowEnd)
{
    Fountain f;
    f.def->VelMin = 4.0f;
    f.def->VelMax = 10.0f;
    ASSERT_NO_FATAL_FAILURE(f.FourArcsOnRisingControls());
    const float afSpeed[] = {4.0f, 5.8f, 7.6f, 9.4f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(afSpeed[i], f.node->m_aArcs[i].fSpeed, 1e-5f) << i;
}

// Each build draws the six control values afresh, elevation then speed in turn, each over the whole 0 to 1.
TEST(Fountain, EachBuildDrawsItsControlValuesOverTheWholeRange)
{
    Fountain f;
    VnRandom::GetInstance().Seed(7);
    f.node->Build();
    VnRandom::GetInstance().Seed(7);
    float fHighest = 0.0f;
    for (int i = 0; i < 6; ++i) {
        const float fElevation = VnRandomFloat(1.0f), fSpeed = VnRandomFloat(1.0f);
        EXPECT_EQ(f.node->m_afElevation[i], fElevation) << i;
        EXPECT_EQ(f.node->m_afSpeed[i], fSpeed) << i;
        fHighest = std::max(fHighest, fSpeed);
    }
    EXPECT_GT(fHighest, 0.5f) << "a seed that reaches the upper half";
    f.node->FreeAll();
}

// The limits themselves (128 strips, 255 points) are taken as they are and said nothing of; one past each is held
// and said.
TEST(Fountain, TheSizeLimitsThemselvesAreTakenWithoutAMessage)
{
    Fountain f;
    VnTestLogCapture log;
    f.def->NumStrips = 128;
    f.def->NumPoints = 255;
    f.node->Build();
    EXPECT_EQ(128u, f.node->m_aArcs.size());
    EXPECT_FALSE(log.Contains("NumStrips is out of 3 to 128"));
    EXPECT_FALSE(log.Contains("NumPoints is out of 2 to 255"));
    Fountain g;
    g.def->NumStrips = 129;
    g.def->NumPoints = 256;
    g.node->Build();
    EXPECT_TRUE(log.Contains("NumStrips is out of 3 to 128"));
    EXPECT_TRUE(log.Contains("NumPoints is out of 2 to 255"));
}
