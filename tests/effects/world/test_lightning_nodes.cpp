// The plain lightning instance: bolt set-up from its definition, strikes
// between its points, the strike-distance refusal and the node trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSgSfxArcNodes.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "tests/support/engine/VnTestCountingTriggers.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace
{
using CountingNode = VnTestCountingTriggers<VnSgTransformNode>;

struct Lightning : VnTestDefinedNode<VnDefSfxLightningNode, VnSgSfxLightningNode>
{
    Lightning() { node->m_uiNodeSpace = 0; }
};
} // namespace

TEST(LightningNode, BoltSizedFromTheDefinitionAndHeld)
{
    Lightning l;
    l.def->m_uiIterations = 12;
    l.def->m_fThickness = 0.5f;
    EXPECT_EQ(l.node->InitBolt(), 1);
    EXPECT_EQ(l.node->m_bolt.GetPointCount(), 19684u); // held at 9 iterations
    EXPECT_EQ(l.node->m_bolt.m_fThickness, 0.5f);
    EXPECT_EQ(l.node->InitBolt(), 0);
    l.node->Reset();
    l.def->m_uiIterations = 2;
    EXPECT_EQ(l.node->InitBolt(), 1);
    EXPECT_EQ(l.node->m_bolt.GetPointCount(), 10u);
}

TEST(LightningNode, StrikesBetweenItsPointsWithinTheStrikeDistance)
{
    Lightning l;
    l.def->m_uiIterations = 1;
    l.def->m_fStrikeDist = 10.0f;
    l.node->InitBolt();
    l.node->m_vEndPoint = VnVector4(0, 12, 0, 0);
    l.node->GenerateStrike();
    EXPECT_FALSE(l.node->m_clock.bActive); // 12 apart: refused
    l.node->m_vEndPoint = VnVector4(0, 8, 0, 0);
    l.node->GenerateStrike();
    ASSERT_TRUE(l.node->m_clock.bActive);
    const VnVector4& last = l.node->m_bolt.m_aPoints[3];
    EXPECT_EQ(last.y, 8.0f);
    // Without drift the thirds lie at 0.34 and 0.66 of the way.
    EXPECT_NEAR(l.node->m_bolt.m_aPoints[1].y, 2.72f, 1e-5f);
    EXPECT_NEAR(l.node->m_bolt.m_aPoints[2].y, 5.28f, 1e-5f);
}

// With a band of 2 below the strike distance 10 the share refused grows from none at 8 to all at 10: a strike
// exactly 10 long is refused whatever the draw, one exactly 8 long always struck.
TEST(LightningNode, TheStrikeBandRefusesItsFarEdgeWhateverTheDraw)
{
    for (const uint32_t uiSeed : {1u, 7u, 12345u}) {
        for (const float fLength : {10.0f, 8.0f}) {
            SCOPED_TRACE(testing::Message() << "seed " << uiSeed << " length " << fLength);
            Lightning l;
            l.def->m_uiIterations = 1;
            l.def->m_fStrikeDist = 10.0f;
            l.def->m_fStrikeDistRand = 2.0f;
            l.node->InitBolt();
            l.node->m_vEndPoint = VnVector4(0, fLength, 0, 0);
            VnCrtSrand(uiSeed);
            l.node->GenerateStrike();
            EXPECT_EQ(l.node->m_clock.bActive, fLength == 8.0f);
        }
    }
}

// In the node's space (the default) both plain points are carried by the node's world matrix: with the node
// turned a quarter about z (x to y) and moved to (5, 0, 2), start (1, 0, 0) strikes from (5, 1, 2) and end
// (0, 8, 0) lands at (-3, 0, 2).
TEST(LightningNode, InTheNodesSpaceBothPointsAreCarriedByTheNode)
{
    Lightning l;
    l.node->m_uiNodeSpace = 1;
    l.def->m_uiIterations = 1;
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = l.node->GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vRowX = VnVector4(0, 1, 0, 0);
        m.vRowY = VnVector4(-1, 0, 0, 0);
        m.vTran = VnVector4(5, 0, 2, 1);
    }
    l.node->InitBolt();
    l.node->m_vStartPoint = VnVector4(1, 0, 0, 0);
    l.node->m_vEndPoint = VnVector4(0, 8, 0, 0);
    l.node->GenerateStrike();
    ASSERT_TRUE(l.node->m_clock.bActive);
    const VnVector4& first = l.node->m_bolt.m_aPoints.front();
    const VnVector4& last = l.node->m_bolt.m_aPoints.back();
    EXPECT_NEAR(first.x, 5.0f, 1e-5f);
    EXPECT_NEAR(first.y, 1.0f, 1e-5f);
    EXPECT_NEAR(first.z, 2.0f, 1e-5f);
    EXPECT_NEAR(last.x, -3.0f, 1e-5f);
    EXPECT_NEAR(last.y, 0.0f, 1e-5f);
    EXPECT_NEAR(last.z, 2.0f, 1e-5f);
}

// A trigger of the lightning itself ends the wait before it may trigger its node again.
TEST(LightningNode, ATriggerEndsTheNodeTriggersWait)
{
    Lightning l;
    l.node->m_fTriggerCooldown = 0.5f;
    EXPECT_EQ(l.node->Trigger(), 1);
    EXPECT_EQ(l.node->m_fTriggerCooldown, 0.0f);
}

TEST(LightningNode, TriggerAsksForAStrike)
{
    Lightning l;
    l.def->m_uiStrikeRepeat = 0;
    l.node->InitBolt();
    EXPECT_FALSE(l.node->m_clock.bRequest);
    EXPECT_EQ(l.node->Trigger(), 1);
    EXPECT_TRUE(l.node->m_clock.bRequest);
}

TEST(LightningNode, BranchedRebuildsWhenMoreBranchesAreWanted)
{
    auto [def, node] = VnTestDefinedNode<VnDefSfxBranchedLightningNode, VnSgSfxBranchedLightningNode>();
    node->m_uiNodeSpace = 0;
    node->m_vEndPoint = VnVector4(0, 9, 0, 0);
    EXPECT_EQ(node->InitBolt(), 1);
    EXPECT_EQ(def->m_uiNumBranchNodes, 39u);
    EXPECT_EQ(node->m_branches.m_aBranches.size(), 39u);
    def->m_uiBranchesPerBeam = 4;
    node->GenerateStrike();
    EXPECT_EQ(node->m_branches.m_aBranches.size(), 84u); // 4 + 16 + 64
    EXPECT_TRUE(node->m_clock.bActive);
    EXPECT_EQ(node->m_bolt.m_aPoints.back().y, 9.0f);
    // Every first-level branch starts on the main bolt's line (no drift): x = z = 0.
    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(node->m_branches.m_aBranches[b].m_aPoints[0].x, 0.0f) << b;
}

TEST(LightningNode, SplineSizesFromTheDefinitionAndHoldsTheCount)
{
    auto [def, node] = VnTestDefinedNode<VnDefSfxSplineLightningNode, VnSgSfxSplineLightningNode>();
    EXPECT_EQ(node->OnInit(), 1);
    EXPECT_EQ(node->m_bolt.aPoints.size(), 65u);
    EXPECT_EQ(node->m_clock.fFade, 1.0f);
    def->m_uiNumSegments = 0; // would divide by zero: held at one segment
    node->Reset();
    EXPECT_EQ(node->m_bolt.aPoints.size(), 2u);
}

// The spline lightning's box holds its four control points grown by its thickness and drift (0.5 + 0.25) on
// every side.
TEST(LightningNode, TheSplinesBoxHoldsItsControlPointsGrownOnEverySide)
{
    auto [def, node] = VnTestDefinedNode<VnDefSfxSplineLightningNode, VnSgSfxSplineLightningNode>();
    def->m_fThickness = 0.5f;
    def->m_fDrift = 0.25f;
    ASSERT_EQ(node->OnInit(), 1);
    node->m_aControl[0] = VnVector4(1, 2, 3, 0);
    node->m_aControl[1] = VnVector4(-4, 5, 0, 0);
    node->m_aControl[2] = VnVector4(2, -1, 6, 0);
    node->m_aControl[3] = VnVector4(0, 0, -2, 0);
    node->Update();
    EXPECT_FLOAT_EQ(node->m_bounds.m_vMin.x, -4.75f);
    EXPECT_FLOAT_EQ(node->m_bounds.m_vMin.y, -1.75f);
    EXPECT_FLOAT_EQ(node->m_bounds.m_vMin.z, -2.75f);
    EXPECT_FLOAT_EQ(node->m_bounds.m_vMax.x, 2.75f);
    EXPECT_FLOAT_EQ(node->m_bounds.m_vMax.y, 5.75f);
    EXPECT_FLOAT_EQ(node->m_bounds.m_vMax.z, 6.75f);
}

TEST(LightningNode, ArcStripWithoutTargetsSitsAtItsNodeAndFades)
{
    auto [def, node] = VnTestDefinedNode<VnDefSfxArcStripNode, VnSgSfxArcStripNode>();
    def->m_uiColour = 0x80112233u;
    def->m_uiAlphaMode = 1;
    EXPECT_EQ(node->OnInit(), 1);
    node->Update();
    ASSERT_EQ(node->m_strip.auiColours.size(), 20u);
    EXPECT_EQ(node->m_strip.auiColours[0], 0x7F112233u);
    EXPECT_EQ(node->m_strip.auiColours[19], 0x00112233u);
    // Cleaned up, it keeps no points and its update does nothing.
    node->Cleanup();
    node->Update();
    EXPECT_TRUE(node->m_strip.aPoints.empty());
}

// After triggering its node the lightning waits TriggerRepeatDelay (1 s: four
// frames of 0.25) before it may trigger it again; a delay below 0 never
// lets it again.
TEST(LightningNode, TheTriggeredNodeWaitsTheRepeatDelay)
{
    VnTestFrameServices frame;
    VnSeams::SetFrame(&frame);
    frame.m_fDelta = 0.25f;
    for (const float fRepeat : {1.0f, -1.0f}) {
        SCOPED_TRACE(testing::Message() << "repeat delay " << fRepeat);
        Lightning l;
        VnTNodeRef<VnSgTransformNode> target(new VnSgTransformNode());
        l.node->m_nodeToTrigger = VnNodeRef(target.Get());
        l.def->m_fTriggerRepeatDelay = fRepeat;
        l.node->m_fTriggerCooldown = 1.0f;
        for (int i = 0; i < 3; ++i) l.node->Update();
        EXPECT_FLOAT_EQ(l.node->m_fTriggerCooldown, 0.25f);
        l.node->Update();
        EXPECT_EQ(l.node->m_fTriggerCooldown, fRepeat >= 0.0f ? 0.0f : -1.0f);
    }
    VnSeams::ResetAll();
}

// A strike triggers the node only when no wait is running (the cooldown is
// 0) and starts the wait again: with a delay of 1 s the node is triggered
// again once four frames of 0.25 s have passed; with a delay below 0 it is
// triggered once and never again.
TEST(LightningNode, AStrikeTriggersTheNodeOnlyWhenNoWaitIsRunning)
{
    VnTestFrameServices frame;
    VnSeams::SetFrame(&frame);
    frame.m_fDelta = 0.25f;
    struct Case
    {
        float fRepeat;
        int iAfterTheWait;
    };
    for (const Case c : {Case{1.0f, 2}, Case{-1.0f, 1}}) {
        SCOPED_TRACE(testing::Message() << "repeat delay " << c.fRepeat);
        Lightning l;
        l.def->m_uiIterations = 1;
        l.def->m_fStrikeDist = 10.0f;
        l.node->InitBolt();
        l.node->m_vEndPoint = VnVector4(0, 8, 0, 0);
        VnTNodeRef<CountingNode> target(new CountingNode());
        l.node->m_nodeToTrigger = VnNodeRef(target.Get());
        l.def->m_fTriggerRepeatDelay = c.fRepeat;
        l.node->GenerateStrike();
        EXPECT_EQ(target->m_iTriggers, 1);
        EXPECT_EQ(l.node->m_fTriggerCooldown, c.fRepeat);
        l.node->GenerateStrike(); // the wait has only begun
        EXPECT_EQ(target->m_iTriggers, 1);
        for (int i = 0; i < 4; ++i) l.node->Update();
        l.node->GenerateStrike();
        EXPECT_EQ(target->m_iTriggers, c.iAfterTheWait);
    }
    VnSeams::ResetAll();
}

// Branched lightning shakes its branches anew at every update: each branch's
// shaken points move, within the jitter (0.5) of its path on every axis.
TEST(LightningNode, BranchedLightningShakesItsBranchesEveryUpdate)
{
    VnTestFrameServices frame;
    VnSeams::SetFrame(&frame);
    frame.m_fDelta = 0.02f;
    auto [def, node] = VnTestDefinedNode<VnDefSfxBranchedLightningNode, VnSgSfxBranchedLightningNode>();
    node->m_uiNodeSpace = 0;
    node->m_vEndPoint = VnVector4(0, 9, 0, 0);
    def->m_fJitter = 0.5f;
    ASSERT_EQ(node->InitBolt(), 1);
    node->GenerateStrike();
    ASSERT_FALSE(node->m_branches.m_aBranches.empty());
    std::vector<std::vector<VnVector4>> before;
    for (const VnSfxBolt& b : node->m_branches.m_aBranches) before.push_back(b.m_aJittered);
    node->Update();
    uint32_t uiMoved = 0;
    for (size_t k = 0; k < before.size(); ++k) {
        const VnSfxBolt& b = node->m_branches.m_aBranches[k];
        ASSERT_EQ(b.m_aJittered.size(), before[k].size());
        bool bMoved = false;
        for (size_t i = 0; i < b.m_aJittered.size(); ++i) {
            for (int a = 0; a < 3; ++a) {
                EXPECT_LE(std::fabs(b.m_aJittered[i][a] - b.m_aPoints[i][a]), 0.5f) << k << " " << i;
                bMoved = bMoved || b.m_aJittered[i][a] != before[k][i][a];
            }
        }
        if (bMoved) ++uiMoved;
    }
    EXPECT_EQ(uiMoved, static_cast<uint32_t>(before.size()));
    VnSeams::ResetAll();
}
