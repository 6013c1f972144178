// Where a bolt's ends come from: the bone of an animated entity (the bone
// held to the rig's last), an entity without an animator, and start nodes,
// spline targets and arc-strip targets that leave the scene mid-strike.
#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxArcNodes.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "tests/anim/test_anim_fixture.h"
#include "tests/support/engine/VnTestDefs.h"

namespace lightningtargets
{
using animtest::RigChannel;

class LightningTargets : public animtest::AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        m_root = VnTNodeRef<VnSgNode>(new VnSgTransformNode());
        m_roots.push_back(m_root);
        m_node->SetDefinition(m_def.Get());
        m_node->m_uiNodeSpace = 0;
        m_node->m_vEndPoint = VnVector4(5, 0, 0, 0);
        m_def->m_uiIterations = 1;
        m_root->AddChild(m_node.Get());
    }

    // An entity at (5, 0, 0) under the root; with a rig of a root channel and a tip 2 m up it, when asked.
    VnTNodeRef<animtest::Entity> MakeEntity(bool bRig)
    {
        VnTNodeRef<animtest::Entity> entity(new animtest::Entity());
        m_root->AddChild(entity.Get());
        *entity->GetLocalMatrixForEdit() = VnTestTranslation(5, 0, 0);
        if (bRig) {
            VnDefAnimatorNode* pRig =
                MakeRig({{"Root", -1, VnMatrix44::MakeIdentity()}, {"Tip", 0, VnTestTranslation(0, 2, 0)}});
            MakeAnimator(pRig, entity.Get());
        }
        // Two frames fill both buffers' channel matrices; the entity stands at its place in both buffers.
        Frame(m_root.Get(), 0.0f);
        Frame(m_root.Get(), 0.0f);
        for (uint32_t b = 0; b < 2; ++b) entity->GetWorldMatrixForWrite(b) = VnTestTranslation(5, 0, 0);
        return entity;
    }

    VnTNodeRef<VnSgNode> m_root;
    VnTNodeRef<VnDefSfxLightningNode> m_def{new VnDefSfxLightningNode()};
    VnTNodeRef<VnSgSfxLightningNode> m_node{new VnSgSfxLightningNode()};
};

// StartPoint (0, 0.5, 0) on bone 1: through the tip's matrix (2 m up) and the entity's place (5, 0, 0) it starts
// at (5, 2.5, 0). A bone past the rig's last is held to it (1) for the strike; the definition keeps the bone as
// authored.
TEST_F(LightningTargets, ABoltStartsAtTheBoneOfItsEntity)
{
    VnTNodeRef<animtest::Entity> entity = MakeEntity(true);
    m_node->m_startNode = VnNodeRef(entity.Get());
    m_node->m_vStartPoint = VnVector4(0, 0.5f, 0, 0);
    m_node->m_vEndPoint = VnVector4(5, -1, 0, 0);
    const int32_t aiBones[] = {1, 7};
    for (int32_t iBone : aiBones) {
        m_def->m_iStartEntityBone = iBone;
        m_node->InitBolt();
        m_node->GenerateStrike();
        ASSERT_TRUE(m_node->m_clock.bActive) << iBone;
        const VnVector4& start = m_node->m_bolt.m_aPoints[0];
        EXPECT_FLOAT_EQ(start.x, 5.0f) << iBone;
        EXPECT_FLOAT_EQ(start.y, 2.5f) << iBone;
        EXPECT_FLOAT_EQ(start.z, 0.0f) << iBone;
        EXPECT_EQ(m_def->m_iStartEntityBone, iBone) << iBone;
    }
    // Bone 0, the root channel: (0, 0.5, 0) at the entity's place.
    m_def->m_iStartEntityBone = 0;
    m_node->GenerateStrike();
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].y, 0.5f);
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].x, 5.0f);
    // No bone named: the entity's world matrix.
    m_def->m_iStartEntityBone = -1;
    m_node->GenerateStrike();
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].x, 5.0f);
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].y, 0.5f);
}

// An animator without bones: the bone named is held to none for each strike (the definition keeps it), and the
// bolt starts on the entity itself, (0, 0.5, 0) at (5, 0, 0), on every strike alike.
TEST_F(LightningTargets, AnAnimatorWithoutBonesStartsOnTheEntityOnEveryStrike)
{
    VnTNodeRef<animtest::Entity> entity = MakeEntity(false);
    MakeAnimator(MakeRig({}), entity.Get());
    m_node->m_startNode = VnNodeRef(entity.Get());
    m_node->m_vStartPoint = VnVector4(0, 0.5f, 0, 0);
    m_def->m_iStartEntityBone = 1;
    m_node->InitBolt();
    for (int iStrike = 0; iStrike < 2; ++iStrike) {
        m_node->GenerateStrike();
        EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].x, 5.0f) << iStrike;
        EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].y, 0.5f) << iStrike;
        EXPECT_EQ(m_def->m_iStartEntityBone, 1) << iStrike;
    }
}

// An entity without an animator gives the start point as it stands (no node space either).
TEST_F(LightningTargets, AnEntityWithoutAnAnimatorGivesThePointAsItStands)
{
    VnTNodeRef<animtest::Entity> entity = MakeEntity(false);
    m_node->m_startNode = VnNodeRef(entity.Get());
    m_node->m_vStartPoint = VnVector4(0, 0.5f, 0, 0);
    m_def->m_iStartEntityBone = 1;
    m_node->InitBolt();
    m_node->GenerateStrike();
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].x, 0.0f);
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].y, 0.5f);
}

// The start node leaves the scene mid-strike: the strike ends at the next update, the node is let go (the
// lightning no longer keeps it alive), and the next strike starts at the plain start point.
TEST_F(LightningTargets, AStartNodeThatLeavesTheSceneEndsTheStrike)
{
    VnTNodeRef<animtest::Entity> entity = MakeEntity(false);
    m_node->m_startNode = VnNodeRef(entity.Get());
    m_node->m_vStartPoint = VnVector4(0, 1, 0, 0);
    m_def->m_fStrikeLength = 0.0f;
    m_node->InitBolt();
    m_node->GenerateStrike();
    ASSERT_TRUE(m_node->m_clock.bActive);
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].x, 5.0f);
    entity->Unlink(1, 1);
    m_frames.m_fDelta = 0.1f;
    m_node->Update();
    EXPECT_FALSE(m_node->m_clock.bActive);
    EXPECT_FALSE(m_node->m_startNode);
    EXPECT_EQ(entity->GetRefCount(), 1);
    m_node->GenerateStrike();
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].x, 0.0f);
    EXPECT_FLOAT_EQ(m_node->m_bolt.m_aPoints[0].y, 1.0f);
}

// A spline lightning's and an arc strip's target that leaves the scene is let go; the control point stays
// where the target last stood.
TEST_F(LightningTargets, SplineAndArcTargetsThatLeaveTheSceneAreLetGo)
{
    VnTNodeRef<animtest::Entity> entity = MakeEntity(false);
    auto [splineDef, spline] = VnTestDefinedNode<VnDefSfxSplineLightningNode, VnSgSfxSplineLightningNode>();
    spline->OnInit();
    spline->m_aTargetNode[2] = VnNodeRef(entity.Get());
    auto [stripDef, strip] = VnTestDefinedNode<VnDefSfxArcStripNode, VnSgSfxArcStripNode>();
    strip->OnInit();
    strip->m_aTargetNode[1] = VnNodeRef(entity.Get());
    m_frames.m_fDelta = 0.1f;
    spline->Update();
    strip->Update();
    EXPECT_FLOAT_EQ(spline->m_aControl[2].x, 5.0f);
    EXPECT_FLOAT_EQ(strip->m_strip.aControl[1].x, 5.0f);
    entity->Unlink(1, 1);
    spline->Update();
    strip->Update();
    EXPECT_FALSE(spline->m_aTargetNode[2]);
    EXPECT_FALSE(strip->m_aTargetNode[1]);
    EXPECT_FLOAT_EQ(spline->m_aControl[2].x, 5.0f);
    EXPECT_FLOAT_EQ(strip->m_strip.aControl[1].x, 5.0f);
    EXPECT_EQ(entity->GetRefCount(), 1);
}
} // namespace lightningtargets
