// Branched lightning: the size of the tree, the per-level set-up, where
// branches fork and where they end, against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "core/maths/VnCrtRandom.h"
#include "core/object/VnNodeRef.h"
#include "effects/world/VnSfxBranches.h"
#include "effects/world/VnSgSfxLightningVariants.h"

namespace
{
float Distance(const VnVector4& a, const VnVector4& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A main bolt of the iterations from the origin to (9, 0, 0).
void BoltAlongX(VnSfxBolt& rMain, uint32_t uiIterations)
{
    rMain.Init(uiIterations);
    rMain.Generate(VnVector4(0, 0, 0, 0), VnVector4(9, 0, 0, 0), 0.0f);
}

// The branches sized for the settings and grown on the main bolt, the random
// numbers started at the seed.
void Branch(VnSfxBranches& rBranches, const VnSfxBolt& rMain, const VnSfxBranchSettings& s, uint32_t uiSeed)
{
    ASSERT_TRUE(rBranches.Init(s));
    VnCrtSrand(uiSeed);
    ASSERT_TRUE(rBranches.Generate(rMain, s));
}
} // namespace

TEST(LightningBranches, CountsAndTheLimit)
{
    struct Row
    {
        uint32_t uiPerBeam, uiLevels, uiCount;
    };
    const Row aRows[] = {{3, 3, 39},
                         {1, 4, 4},
                         {2, 0, 0},
                         {4, 3, 84},
                         {0, 5, 0},
                         {2, 11, 4094},
                         {2, 12, 4097},
                         {16, 3, 4097},
                         {1, 4096, 4096},
                         {1, 4097, 4097},
                         {7, 4000000000u, 4097}};
    for (const Row& r : aRows) {
        EXPECT_EQ(VnSfxBranchCount(r.uiPerBeam, r.uiLevels), r.uiCount) << r.uiPerBeam << " " << r.uiLevels;
    }
    VnSfxBranchSettings s;
    s.uiPerBeam = 16;
    VnSfxBranches branches;
    EXPECT_FALSE(branches.Init(s));
    EXPECT_TRUE(branches.m_aBranches.empty());
}

TEST(LightningBranches, DefaultsMakeThirtyNineThinnerBolts)
{
    VnSfxBranchSettings s;
    s.fJitter = 0.9f;
    VnSfxBranches branches;
    ASSERT_TRUE(branches.Init(s));
    ASSERT_EQ(branches.m_aBranches.size(), 39u);
    uint32_t uiVertices = 0;
    for (const VnSfxBolt& b : branches.m_aBranches) uiVertices += static_cast<uint32_t>(b.m_aStrip.size());
    EXPECT_EQ(uiVertices, 348u); // 3 * 20 + 9 * 8 + 27 * 8
    EXPECT_EQ(branches.m_aBranches[0].GetPointCount(), 10u);
    EXPECT_EQ(branches.m_aBranches[3].GetPointCount(), 4u);
    EXPECT_EQ(branches.m_aBranches[38].GetPointCount(), 4u);
    EXPECT_NEAR(branches.m_aBranches[2].m_fThickness, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(branches.m_aBranches[11].m_fThickness, 1.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(branches.m_aBranches[12].m_fJitter, 0.9f / 27.0f, 1e-6f);
    // Iterations 0: no branches at all.
    s.uiIterations = 0;
    EXPECT_TRUE(branches.Init(s));
    EXPECT_TRUE(branches.m_aBranches.empty());
}

TEST(LightningBranches, ABranchLeansBackAgainstItsRandomSide)
{
    VnSfxBranchSettings s;
    s.uiPerBeam = 1;
    s.uiLevels = 1;
    s.uiIterations = 1;
    s.fOrientMultiplier = 0.0f;
    VnSfxBolt main;
    BoltAlongX(main, 1); // points at x 0, 3.06, 5.94, 9
    VnSfxBranches branches;
    // Seed 1: t: 41 -> 0.491; r: 67, 134, 100 -> (-0.33, 0.34, 0) normalised.
    ASSERT_NO_FATAL_FAILURE(Branch(branches, main, s, 1));
    const VnSfxBolt& b = branches.m_aBranches[0];
    // Fork at 1.473 points along: 3.06 * 0.527 + 5.94 * 0.473.
    EXPECT_NEAR(b.m_aPoints[0].x, 4.42224f, 1e-4f);
    EXPECT_NEAR(b.m_aPoints[0].y, 0.0f, 1e-6f);
    // v = normalised(d x r - r) = (0.565863, -0.583011, 0.583011); length 0.33 * 9.
    EXPECT_NEAR(b.m_aPoints[3].x, 4.42224f + 1.680613f, 1e-4f);
    EXPECT_NEAR(b.m_aPoints[3].y, -1.731543f, 1e-4f);
    EXPECT_NEAR(b.m_aPoints[3].z, 1.731543f, 1e-4f);
    EXPECT_EQ(branches.m_abGroundStrike[0], 0);
}

TEST(LightningBranches, GroundStrikeEndsBesideTheEndPoint)
{
    VnSfxBranchSettings s;
    s.uiPerBeam = 1;
    s.uiLevels = 1;
    s.uiIterations = 1;
    s.bOrientToParent = true;
    s.startPoint = VnVector4(0, 10, 0, 0);
    s.endPoint = VnVector4(0, 0, 0, 0);
    s.bFadeBranches = true;
    VnSfxBolt main;
    main.Init(1);
    main.SetColourGradient(VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 1), true);
    main.Generate(s.startPoint, s.endPoint, 0.0f);
    VnSfxBranches branches;
    // Seed 2: t: 45 -> 0.495; r: 16, 198, 195 -> (-0.84, 0.98, 0.95); 29484 mod 3 = 0: ground.
    ASSERT_NO_FATAL_FAILURE(Branch(branches, main, s, 2));
    EXPECT_EQ(branches.m_abGroundStrike[0], 1);
    // Q = EndPoint + 3.3 * (g x r) with g = (0, -1, 0): 3.3 * (-rz, 0, rx).
    const VnSfxBolt& b = branches.m_aBranches[0];
    EXPECT_NEAR(b.m_aPoints[3].x, -1.956130f, 1e-4f);
    EXPECT_NEAR(b.m_aPoints[3].y, 0.0f, 1e-6f);
    EXPECT_NEAR(b.m_aPoints[3].z, -1.729631f, 1e-4f);
    // A ground strike keeps the end colour's alpha. The fork's colour, sampled between two white points,
    // truncates each byte to 254; the last point is 1/4 of it and 3/4 white: 254.75, truncated 254.
    EXPECT_EQ(b.m_auiColours[0], 0x7F7F7F7Fu);
    EXPECT_EQ(b.m_auiColours[3], 0xFEFEFEFEu);
}

TEST(LightningBranches, AChainForksHalfWayAlongEachParent)
{
    VnSfxBranchSettings s;
    s.uiPerBeam = 1;
    s.uiLevels = 4;
    s.bFadeBranches = true;
    VnSfxBolt main;
    BoltAlongX(main, 3);
    VnSfxBranches branches;
    ASSERT_NO_FATAL_FAILURE(Branch(branches, main, s, 7));
    ASSERT_EQ(branches.m_aBranches.size(), 4u);
    const float afLength[] = {2.97f, 0.9801f, 0.323433f, 0.10673289f}; // 9 * 0.33^k
    const VnSfxBolt* pParent = &main;
    for (uint32_t k = 0; k < 4; ++k) {
        const VnSfxBolt& b = branches.m_aBranches[k];
        EXPECT_NEAR(Distance(b.m_aPoints.front(), b.m_aPoints.back()), afLength[k], 1e-4f) << k;
        // It forks between 0.45 and 0.55 of the way along its parent.
        const float fParent = Distance(pParent->m_aPoints.front(), pParent->m_aPoints.back());
        const float fFork = Distance(pParent->m_aPoints.front(), b.m_aPoints.front());
        EXPECT_LT(fFork, 0.7f * fParent) << k;
        EXPECT_GT(fFork, 0.3f * fParent) << k;
        // Faded: the tip is far less opaque than the fork (1/4 of the way left to 0 at the last point).
        EXPECT_LT(b.m_auiColours.back() >> 24, 0x41u) << k;
        pParent = &b;
    }
    // Asking for more branches than were sized: the owner must rebuild.
    s.uiPerBeam = 2;
    EXPECT_FALSE(branches.Generate(main, s));
}

// Two a beam over two levels: the second level's branches 0 and 1 fork from the first level's branch 0, branches
// 2 and 3 from its branch 1; each starts on its own parent's path (within 0.1 mm), not on the other's.
TEST(LightningBranches, EachBranchForksFromItsOwnParent)
{
    VnSfxBranchSettings s;
    s.uiPerBeam = 2;
    s.uiLevels = 2;
    VnSfxBolt main;
    BoltAlongX(main, 3);
    VnSfxBranches branches;
    ASSERT_NO_FATAL_FAILURE(Branch(branches, main, s, 7));
    ASSERT_EQ(branches.m_aBranches.size(), 6u);
    auto fromPath = [](const VnVector4& p, const VnSfxBolt& path) {
        float fBest = 1e30f;
        for (size_t i = 0; i + 1 < path.m_aPoints.size(); ++i) {
            const VnVector4 a = path.m_aPoints[i], d = path.m_aPoints[i + 1] - a, v = p - a;
            const float fLengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
            const float t =
                fLengthSq > 0.0f ? std::clamp((v.x * d.x + v.y * d.y + v.z * d.z) / fLengthSq, 0.0f, 1.0f) : 0.0f;
            fBest = std::min(fBest, Distance(p, a + d * t));
        }
        return fBest;
    };
    for (uint32_t b = 0; b < 4; ++b) {
        const VnVector4& fork = branches.m_aBranches[2 + b].m_aPoints.front();
        EXPECT_LT(fromPath(fork, branches.m_aBranches[b / 2]), 1e-4f) << b;
        EXPECT_GT(fromPath(fork, branches.m_aBranches[1 - b / 2]), 1e-3f) << b;
    }
}

// The branched lightning hands its branches what its definition and instance hold: each value its own (the
// iterations held to the bolt's 9); without a definition, no levels.
TEST(LightningBranches, TheNodeHandsItsDefinitionsValuesToTheBranches)
{
    VnTNodeRef<VnDefSfxBranchedLightningNode> def(new VnDefSfxBranchedLightningNode());
    def->m_uiBranchesPerBeam = 4;
    def->m_uiBranchLevels = 2;
    def->m_fBranchLengthMultiplier = 0.5f;
    def->m_fBranchOrientToParentMultiplier = 0.75f;
    def->m_uiBranchOrientToParent = 1;
    def->m_uiFadeBranches = 1;
    def->m_fMinBranchGroundStrikeDist = 2.5f;
    def->m_uiIterations = 12;
    def->m_fThickness = 0.125f;
    def->m_fJitter = 0.0625f;
    def->m_fDrift = 0.375f;
    def->m_vStartColour = VnVector4(1.0f, 0.5f, 0.25f, 1.0f);
    def->m_vEndColour = VnVector4(0.0f, 0.25f, 0.5f, 0.75f);
    def->m_uiMirrorColours = 0;
    VnTNodeRef<VnSgSfxBranchedLightningNode> node(new VnSgSfxBranchedLightningNode());
    EXPECT_EQ(node->GetBranchSettings().uiLevels, 0u);
    node->SetDefinition(def.Get());
    node->m_vStartPoint = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
    node->m_vEndPoint = VnVector4(4.0f, 5.0f, 6.0f, 0.0f);
    const VnSfxBranchSettings s = node->GetBranchSettings();
    EXPECT_EQ(s.uiPerBeam, 4u);
    EXPECT_EQ(s.uiLevels, 2u);
    EXPECT_EQ(s.fLengthMultiplier, 0.5f);
    EXPECT_EQ(s.fOrientMultiplier, 0.75f);
    EXPECT_TRUE(s.bOrientToParent);
    EXPECT_TRUE(s.bFadeBranches);
    EXPECT_EQ(s.fMinGroundStrikeDist, 2.5f);
    EXPECT_EQ(s.uiIterations, 9u);
    EXPECT_EQ(s.fThickness, 0.125f);
    EXPECT_EQ(s.fJitter, 0.0625f);
    EXPECT_EQ(s.fDrift, 0.375f);
    EXPECT_EQ(s.startColour, VnVector4(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(s.endColour, VnVector4(0.0f, 0.25f, 0.5f, 0.75f));
    EXPECT_FALSE(s.bMirrorColours);
    EXPECT_EQ(s.startPoint, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(s.endPoint, VnVector4(4.0f, 5.0f, 6.0f, 0.0f));
    def->m_uiIterations = 5;
    EXPECT_EQ(node->GetBranchSettings().uiIterations, 5u);
}
