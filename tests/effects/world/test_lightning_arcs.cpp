// The curve-following effects: the Bezier curve, the arc strip's profiles, the
// arc cylinder's rings and bounds, and the spline lightning's points, colours
// and ribbon, against values worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSfxArcs.h"
#include "effects/world/VnSgSfxArcNodes.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "tests/effects/world/test_made_instance.h"

namespace
{
void ExpectArcPoint(const VnVector4& p, float x, float y, float z, const char* pcWhat)
{
    EXPECT_NEAR(p.x, x, 1e-4f) << pcWhat;
    EXPECT_NEAR(p.y, y, 1e-4f) << pcWhat;
    EXPECT_NEAR(p.z, z, 1e-4f) << pcWhat;
}
} // namespace

// The cubic through P0 (0, 0, 0), P1 (0, 3, 6), P2 (3, 3, 3), P3 (3, 0, 0): its ends at t 0 and 1; at 0.5 the
// weights are 1/8, 3/8, 3/8, 1/8: (1.5, 2.25, 3.375); at 0.25 they are 27/64, 27/64, 9/64, 1/64:
// (0.46875, 1.6875, 2.953125).
TEST(LightningArcs, TheCurveWeighsItsFourPointsByHand)
{
    const VnVector4 aP[4] = {{0, 0, 0, 0}, {0, 3, 6, 0}, {3, 3, 3, 0}, {3, 0, 0, 0}};
    const struct
    {
        float t, x, y, z;
    } cases[] = {{0.0f, 0, 0, 0}, {0.25f, 0.46875f, 1.6875f, 2.953125f}, {0.5f, 1.5f, 2.25f, 3.375f}, {1.0f, 3, 0, 0}};
    for (const auto& c : cases) {
        const VnVector4 b = VnSfxBezier(aP, c.t);
        EXPECT_FLOAT_EQ(b.x, c.x) << c.t;
        EXPECT_FLOAT_EQ(b.y, c.y) << c.t;
        EXPECT_FLOAT_EQ(b.z, c.z) << c.t;
        EXPECT_EQ(b.w, 0.0f) << c.t;
    }
}

TEST(LightningArcs, SplineWithoutDriftLiesOnTheArch)
{
    const VnVector4 aArch[4] = {VnVector4(0, 0, 0, 0), VnVector4(0, 10, 0, 0), VnVector4(10, 10, 0, 0),
                                VnVector4(10, 0, 0, 0)};
    VnSfxSplineBolt bolt;
    EXPECT_TRUE(bolt.Init(2, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1)));
    bolt.UpdatePoints(aArch, 0.0f, 1.0f);
    ASSERT_EQ(bolt.aPoints.size(), 3u);
    ExpectArcPoint(bolt.aPoints[0], 0, 0, 0, "start");
    ExpectArcPoint(bolt.aPoints[1], 5, 7.5f, 0, "top of the arch");
    ExpectArcPoint(bolt.aPoints[2], 10, 0, 0, "end");
    // With drift the ends stay put and the middle moves by exactly the drift.
    bolt.UpdatePoints(aArch, 2.0f, 1.0f);
    ExpectArcPoint(bolt.aPoints[0], 0, 0, 0, "start with drift");
    ExpectArcPoint(bolt.aPoints[2], 10, 0, 0, "end with drift");
    const float dx = bolt.aPoints[1].x - 5.0f, dy = bolt.aPoints[1].y - 7.5f, dz = bolt.aPoints[1].z;
    EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 4.0f, 1e-4f);
}

TEST(LightningArcs, SplineColoursAndSegmentLimits)
{
    VnSfxSplineBolt bolt;
    EXPECT_TRUE(bolt.Init(64, VnVector4(1, 0, 0, 1), VnVector4(0, 0, 1, 1)));
    ASSERT_EQ(bolt.auiColours.size(), 65u);
    EXPECT_EQ(bolt.aStrip.size(), 130u);
    EXPECT_EQ(bolt.auiColours[0], 0xFFFF0000u);
    EXPECT_EQ(bolt.auiColours[16], 0xFF7F007Fu);
    EXPECT_EQ(bolt.auiColours[32], 0xFF0000FFu);
    EXPECT_EQ(bolt.auiColours[64], 0xFFFF0000u);
    EXPECT_FALSE(bolt.Init(0, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1)));
    EXPECT_EQ(bolt.aPoints.size(), 2u);
    EXPECT_TRUE(bolt.Init(32766, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1)));
    EXPECT_EQ(bolt.aStrip.size(), 65534u);
    EXPECT_FALSE(bolt.Init(32767, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1)));
    EXPECT_EQ(bolt.aStrip.size(), 65534u);
}

TEST(LightningArcs, SplineRibbonIsPinchedInTheMiddle)
{
    const VnVector4 aLine[4] = {VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0), VnVector4(10, 0, 0, 0),
                                VnVector4(10, 0, 0, 0)};
    VnSfxSplineBolt bolt;
    bolt.Init(2, VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1));
    bolt.UpdatePoints(aLine, 0.0f, 1.0f);
    bolt.BuildStrip(VnVector4(5, 0, 10, 0), 1.0f, 2.0f);
    ExpectArcPoint(bolt.aStrip[0], 0, -0.894427f, 0, "start, plus side");
    ExpectArcPoint(bolt.aStrip[1], 0, 0.894427f, 0, "start, minus side");
    ExpectArcPoint(bolt.aStrip[2], 5, -3, 0, "middle: thickness 1 + pinch 2");
    ExpectArcPoint(bolt.aStrip[3], 5, 3, 0, "middle, minus side");
    ExpectArcPoint(bolt.aStrip[4], 10, -0.894427f, 0, "end");
}

TEST(LightningArcs, ArcStripProfiles)
{
    VnSfxArcStrip strip;
    strip.Init();
    // No targets: every point is the local translation.
    strip.UpdatePoints(VnVector4(2, 3, 4, 0), 0x80112233u, 1);
    ExpectArcPoint(strip.aPoints[0], 2, 3, 4, "first");
    ExpectArcPoint(strip.aPoints[19], 2, 3, 4, "last");
    EXPECT_EQ(strip.auiColours[0], 0x7F112233u);
    EXPECT_EQ(strip.auiColours[19], 0x00112233u);
    strip.UpdatePoints(VnVector4(0, 0, 0, 0), 0x80112233u, 3);
    EXPECT_EQ(strip.auiColours[0], 0x00112233u);
    EXPECT_EQ(strip.auiColours[19], 0x7F112233u);
    strip.UpdatePoints(VnVector4(0, 0, 0, 0), 0x80112233u, 7);
    EXPECT_EQ(strip.auiColours[10], 0x80112233u);

    // Along X, seen from above: the side is -Y everywhere.
    strip.aControl[2] = VnVector4(19, 0, 0, 0);
    strip.aControl[3] = VnVector4(19, 0, 0, 0);
    strip.UpdatePoints(VnVector4(0, 0, 0, 0), 0xFFFFFFFFu, 0);
    // Between the ends each point takes its profile at t = j / 19: at j = 5, 1 - 5/19, the hump
    // (1 - cos(2 pi 5/19)) / 2 = 0.541290 and 5/19, times the thickness 2.
    struct Row
    {
        uint32_t uiMode;
        float fFirst, fLast, fFifth; // plus side's y at the first, the last and the fifth point
    };
    const Row aRows[] = {
        {0, -2, -2, -2}, {1, -2, 0, -1.473684f}, {2, 0, 0, -1.082579f}, {3, 0, -2, -0.526316f}, {9, -2, -2, -2}};
    for (const Row& r : aRows) {
        strip.BuildSides(VnVector4(5, 0, 10, 0), VnVector4(1, 1, 1, 0), 2.0f, r.uiMode);
        EXPECT_NEAR(strip.aPlus[5].y, r.fFifth, 1e-5f) << r.uiMode;
        EXPECT_NEAR(strip.aPlus[0].y, r.fFirst, 1e-5f) << r.uiMode;
        EXPECT_NEAR(strip.aPlus[19].y, r.fLast, 1e-5f) << r.uiMode;
        EXPECT_NEAR(strip.aMinus[19].y, -r.fLast, 1e-5f) << r.uiMode;
    }
    // A node scaled 3 along Y widens the ribbon in its Y component only.
    strip.BuildSides(VnVector4(5, 0, 10, 0), VnVector4(1, 3, 1, 0), 2.0f, 0);
    EXPECT_NEAR(strip.aPlus[5].y, -6.0f, 1e-5f);
    EXPECT_NEAR(strip.aPlus[5].x, strip.aPoints[5].x, 1e-6f);
}

TEST(LightningArcs, ArcCylinderRingsAndBounds)
{
    VnSfxArcCylinder tube;
    tube.Init();
    tube.Update(VnVector4(1, 0, 0, 0), 2.0f, 0.0f);
    // Along Y with the node's X axis: U = (0, 0, -1), V = (-1, 0, 0).
    ExpectArcPoint(tube.aaRims[0][0], -2, 0, 0, "rim 0");
    ExpectArcPoint(tube.aaRims[1][0], -1.416f, 0, -1.416f, "rim 1");
    ExpectArcPoint(tube.aaRims[2][0], 0, 0, -2, "rim 2");
    ExpectArcPoint(tube.aaRims[4][0], 2, 0, 0, "rim 4");
    ExpectArcPoint(tube.aaRims[7][0], -1.416f, 0, 1.416f, "rim 7");
    ExpectArcPoint(tube.aaRims[0][19], -2, 15, 0, "last ring keeps the frame");
    EXPECT_NEAR(tube.bounds.m_vMin.x, -2.0f, 1e-6f);
    EXPECT_NEAR(tube.bounds.m_vMax.y, 17.0f, 1e-6f);
    // Pinch 1: a waist, radius 2 (1 - sin(9 pi / 19)) = 0.006832 at point 9 (y = 15 * 9 / 19).
    tube.Update(VnVector4(1, 0, 0, 0), 2.0f, 1.0f);
    ExpectArcPoint(tube.aaRims[0][9], -0.006832f, 7.105263f, 0, "waist");
    // Pinch 2: the bounds grow by twice the radius.
    tube.Update(VnVector4(1, 0, 0, 0), 2.0f, 2.0f);
    ExpectArcPoint(tube.bounds.m_vMin, -4, -4, -4, "bounds min");
    ExpectArcPoint(tube.bounds.m_vMax, 4, 19, 4, "bounds max");
    ExpectArcPoint(tube.bounds.m_vMax2, 4, 19, 4, "second bounds box");
}

// The arc strip's definition declares its four targets, Target0 to Target3, and no more.
TEST(LightningArcs, TheStripDefinitionDeclaresItsFourTargets)
{
    VnTNodeRef<VnDefSfxArcStripNode> def(new VnDefSfxArcStripNode());
    VnAttribute table;
    def->DeclareAttributes(&table, nullptr);
    std::vector<std::string> targets;
    for (uint32_t i = 0; i < table.GetChildCount(); ++i) {
        const std::string name = table.GetChild(i)->GetName().GetCStr();
        if (name.rfind("Target", 0) == 0) targets.push_back(name);
    }
    EXPECT_EQ(targets, std::vector<std::string>({"Target0", "Target1", "Target2", "Target3"}));
    EXPECT_STREQ(table.GetChild(table.GetChildCount() - 1)->GetName().GetCStr(), "Target3");
}

// The lightning definition's attributes, by the names a level file gives them, in their order.
TEST(LightningArcs, TheLightningDefinitionDeclaresEveryAttributeByItsName)
{
    VnTNodeRef<VnDefSfxLightningNode> def(new VnDefSfxLightningNode());
    VnAttribute table;
    def->DeclareAttributes(&table, nullptr);
    const std::vector<std::string> want = {"Iterations",
                                           "StrikeRepeat",
                                           "StrikeLength",
                                           "StrikeDelay",
                                           "StrikedelayRandom",
                                           "StrikeFlashes",
                                           "StrikeFade",
                                           "MirrorColours",
                                           "StartColour",
                                           "EndColour",
                                           "StartColourRGB",
                                           "StartColourA",
                                           "EndColourRGB",
                                           "EndColourA",
                                           "Thickness",
                                           "Jitter",
                                           "Drift",
                                           "DriftPerMetre",
                                           "DriftPerMetrePow",
                                           "DriftMax",
                                           "StartPointRandMin",
                                           "StartPointRandMax",
                                           "EndPointRandMin",
                                           "EndPointRandMax",
                                           "StrikeDist",
                                           "StrikeDistRand",
                                           "StartEntityBone",
                                           "EndEntityBone",
                                           "TriggerRepeatDelay"};
    ASSERT_GE(table.GetChildCount(), want.size());
    std::vector<std::string> got;
    for (uint32_t i = table.GetChildCount() - static_cast<uint32_t>(want.size()); i < table.GetChildCount(); ++i)
        got.push_back(table.GetChild(i)->GetName().GetCStr());
    EXPECT_EQ(got, want);
}

// The arc strip's definition makes an instance of itself, named and under the parent given, with its targets.
TEST(LightningArcs, TheStripDefinitionMakesItsInstanceWithItsTargets)
{
    VnTNodeRef<VnDefSfxArcStripNode> def(new VnDefSfxArcStripNode());
    def->m_asTarget[0] = "Pole";
    def->m_asTarget[3] = "Mast";
    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    VnTNodeRef<VnSgNode> out;
    VnSgSfxArcStripNode* pStrip = nullptr;
    ASSERT_NO_FATAL_FAILURE(VnTestMakeInstance(def.Get(), out, "arc", pStrip, parent.Get()));
    EXPECT_EQ(pStrip->GetParent(), parent.Get());
    EXPECT_STREQ(pStrip->m_asTarget[0].GetCStr(), "Pole");
    EXPECT_STREQ(pStrip->m_asTarget[3].GetCStr(), "Mast");
    out->Unlink(1, 1);
}

// So does the spline lightning's, with all four of its targets.
TEST(LightningArcs, TheSplineLightningDefinitionMakesItsInstanceWithItsTargets)
{
    VnTNodeRef<VnDefSfxSplineLightningNode> def(new VnDefSfxSplineLightningNode());
    const char* const apcTargets[4] = {"Start", "Bend1", "Bend2", "End"};
    for (uint32_t i = 0; i < 4; ++i) def->m_asTarget[i] = apcTargets[i];
    VnTNodeRef<VnSgNode> out;
    VnSgSfxSplineLightningNode* pSpline = nullptr;
    ASSERT_NO_FATAL_FAILURE(VnTestMakeInstance(def.Get(), out, "spline", pSpline));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(pSpline->m_asTarget[i].GetCStr(), apcTargets[i]) << i;
}
