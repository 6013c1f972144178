// Reactions bound to authored animations: the instance under the car's
// visual, the pivot it turns about, the offset it puts on the visual, the
// stream that ends the reaction when it runs out, a loop that ends at the end
// of its cycle, the reaction's time counted from its stream's start, and the
// offset's axes in the debug text.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/object/VnNodeCast.h"
#include "core/scene/VnTemplate.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleReactionAnim.h"
#include "tests/anim/test_anim_fixture.h"

namespace
{
using animtest::ExpectRow;

struct ReactionAnims : animtest::AnimTest
{
    std::unique_ptr<VehicleActorBody> car;
    VnTNodeRef<VnSgTransformNode> visual;

    void SetUp() override
    {
        AnimTest::SetUp();
        car = std::make_unique<VehicleActorBody>();
        car->Setup();
        car->BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
        car->ApplyGenericParams(car->m_Generic);
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran.Set(10.0f, 0.0f, 5.0f, 1.0f);
        car->SetWorldTransform(at);
        NewVisual();
    }
    void TearDown() override
    {
        car.reset();
        AnimTest::TearDown();
    }
    void NewVisual()
    {
        visual = new VnSgTransformNode();
        m_roots.push_back(VnTNodeRef<VnSgNode>(visual.Get()));
        car->SetAttachedNode(visual.Get());
    }
    // The visual's update walk and world matrices, in the same buffer.
    void Advance(float fDelta)
    {
        m_frames.m_fDelta = fDelta;
        visual->UpdateTree(VN_UPDATE_MASK);
        visual->UpdateTransformTree(nullptr);
    }

    // A reaction: a one-channel rig; its stream (0.5 s) starts with the channel
    // at (0, 0.5, 0), then from 0.25 s on holds it half turned about y and
    // moved to (0.2, 0.5, 0); the root follows the channel.
    VnDefNode* MakeReaction(const char* pcTag)
    {
        VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnMatrix44::MakeIdentity()}});
        pRig->SetTag(pcTag);
        const std::vector<animtest::Track> motion = {{0, 0, {{0, 0}, {0.25f, 0}}},
                                                     {1, 0, {{0, 0}, {0.25f, 1}}},
                                                     {2, 0, {{0, 0}, {0.25f, 0}}},
                                                     {3, 0, {{0, 1}, {0.25f, 0}}},
                                                     {4, 0, {{0, 1}}},
                                                     {5, 0, {{0, 1}}},
                                                     {6, 0, {{0, 1}}},
                                                     {8, 0, {{0, 0}, {0.25f, 0.2f}}},
                                                     {9, 0, {{0, 0.5f}}},
                                                     {10, 0, {{0, 0}}}};
        VnDefAnimStreamNode* pStream = MakeStream({motion}, {0}, 0.5f);
        pRig->AddChild(pStream);
        VnTNodeRef<VnDefTemplateTransformNode> root(new VnDefTemplateTransformNode());
        root->m_iAnimatorControlChannelIndex = 0;
        pRig->AddChild(root.Get());
        return pRig;
    }
    void AddPivot(const char* pcTag, float x, float y, float z)
    {
        VnTNodeRef<VnSgTransformNode> pivot(new VnSgTransformNode());
        pivot->SetTag(pcTag);
        pivot->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
        visual->AddChild(pivot.Get());
    }
};
} // namespace

// The pivot node is found by the definition's tag, else by "anim_pivot", in
// any case; without either the car turns about the rest point. Half a turn
// about y maps (x, y, z) to (-x, y, -z); the root moved (0.2, 0, 0) from rest.
TEST_F(ReactionAnims, OffsetTurnsTheVisualAboutItsPivot)
{
    struct Case
    {
        const char* pcPivotTag;
        float fOffsetX, fOffsetZ; // the offset's translation row, worked out below
    };
    // Pivot (0, 0.3, 1): (0, -0.3, -1) turned is (0, -0.3, 1), + (0.2, 0, 0) + P = (0.2, 0, 2).
    // Rest point (0, 0.5, 0) as pivot: (0, -0.5, 0) turned + (0.2, 0, 0) + Q = (0.2, 0, 0).
    const Case cases[] = {{"Big_Hit_Pivot", 0.2f, 2.0f}, {"ANIM_PIVOT", 0.2f, 2.0f}, {"somewhere_else", 0.2f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcPivotTag);
        m_frames.m_fDelta = 0.0f; // starting runs one update of the frame's length
        NewVisual();
        AddPivot(c.pcPivotTag, 0, 0.3f, 1.0f);
        car->SetReactionAnim(VN_REACTION_BIG_HIT, MakeReaction("big_hit_pivot"));
        const VehicleReactionAnim* pAnim = car->GetReactionAnim(VN_REACTION_BIG_HIT);
        ASSERT_NE(pAnim, nullptr);
        ExpectRow(pAnim->m_vRestPoint, 0, 0.5f, 0, 0);
        EXPECT_FALSE(pAnim->IsPlaying());
        // Its instance hangs under the visual, is never drawn and keeps its own world placement.
        ASSERT_TRUE(pAnim->m_Instance);
        EXPECT_EQ(pAnim->m_Instance->GetParent(), visual.Get());
        EXPECT_EQ(0u, pAnim->m_Instance->GetBaseFlags() & VN_BF_ACTIVE_RENDER);
        ASSERT_NE(pAnim->m_Instance->AsTransformNode(), nullptr);
        EXPECT_EQ(0u, pAnim->m_Instance->AsTransformNode()->GetTransformFlags() & VN_TF_INHERIT);

        // At rest, before it plays and on its first frame, the visual is where the body is.
        car->SyncTransformFromState();
        ExpectRow(visual->GetLocalMatrix()->vTran, 10, 0, 5, 1);
        car->ForceReaction(VN_REACTION_BIG_HIT);
        ASSERT_EQ(car->GetReaction(), VN_REACTION_BIG_HIT);
        EXPECT_TRUE(pAnim->IsPlaying());
        VnMatrix44 offset;
        ASSERT_TRUE(car->GetReactionOffset(offset));
        ExpectRow(offset.vRowX, 1, 0, 0, 0);
        ExpectRow(offset.vTran, 0, 0, 0, 1);

        Advance(0.3f);
        ASSERT_TRUE(car->GetReactionOffset(offset));
        ExpectRow(offset.vRowX, -1, 0, 0, 0);
        ExpectRow(offset.vRowY, 0, 1, 0, 0);
        ExpectRow(offset.vRowZ, 0, 0, -1, 0);
        ExpectRow(offset.vTran, c.fOffsetX, 0, c.fOffsetZ, 1);

        // The offset goes on the body's placement (10, 0, 5), every sync, not piled up.
        car->SyncTransformFromState();
        car->SyncTransformFromState();
        ExpectRow(visual->GetLocalMatrix()->vRowX, -1, 0, 0, 0);
        ExpectRow(visual->GetLocalMatrix()->vTran, 10.2f, 0, 5 + c.fOffsetZ, 1);
        car->StopReaction();
        EXPECT_FALSE(car->GetReactionOffset(offset));
    }
}

// The 0.5 s stream runs out after 0.3 + 0.3 s; the next step's check ends the
// reaction. A definition without children leaves its slot silent.
TEST_F(ReactionAnims, AStreamRunningOutEndsTheReactionAndAnEmptyDefinitionNeverPlays)
{
    car->SetReactionAnim(VN_REACTION_BIG_HIT, MakeReaction("x"));
    car->ForceReaction(VN_REACTION_BIG_HIT);
    ASSERT_EQ(car->GetReaction(), VN_REACTION_BIG_HIT);
    Frame(visual.Get(), 0.3f);
    car->EndFinishedReaction();
    EXPECT_EQ(car->GetReaction(), VN_REACTION_BIG_HIT);
    Frame(visual.Get(), 0.3f);
    car->EndFinishedReaction();
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);

    VnDefAnimatorNode* pEmpty = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    car->SetReactionAnim(VN_REACTION_SPINOUT_SMALL, pEmpty);
    EXPECT_EQ(car->GetReactionAnim(VN_REACTION_SPINOUT_SMALL), nullptr);
    car->ForceReaction(VN_REACTION_SPINOUT_SMALL);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);
    // Its instance is made but holds no stream: the slot refuses to start, and nothing plays.
    VehicleReactionAnim unbound;
    EXPECT_FALSE(unbound.Bind(visual.Get(), pEmpty));
    unbound.Start(false);
    EXPECT_FALSE(unbound.IsPlaying());
    EXPECT_EQ(unbound.GetElapsed(), 0.0f);
    VnMatrix44 none;
    EXPECT_FALSE(unbound.GetOffset(none)) << "no stream: no offset";
    EXPECT_FALSE(VehicleReactionAnim().GetOffset(none)) << "never bound: no offset";

    // A slot before the first or past the last binds nothing and leaves the others as they were.
    for (const int32_t iSlot : {-1, VN_REACTION_SLOTS, VN_REACTION_SLOTS + 1}) {
        car->SetReactionAnim(iSlot, MakeReaction("z"));
        EXPECT_EQ(car->GetReactionAnim(iSlot), nullptr) << iSlot;
        EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE) << iSlot;
        EXPECT_NE(car->GetReactionAnim(VN_REACTION_BIG_HIT), nullptr) << iSlot;
        EXPECT_EQ(car->GetReactionAnim(VN_REACTION_SPINOUT_SMALL), nullptr) << iSlot;
    }

    // Without a definition or a visual nothing is bound.
    car->SetReactionAnim(VN_REACTION_DIRT, nullptr);
    car->SetAttachedNode(nullptr);
    car->SetReactionAnim(VN_REACTION_DIRT, MakeReaction("y"));
    EXPECT_EQ(car->GetReactionAnim(VN_REACTION_DIRT), nullptr);
}

// A looping reaction (talk) plays round its 0.5 s cycle for as long as its
// loop lasts: 0.9 s in it still plays. Once its loop is ended it runs to the
// end of the cycle it is in (0.4 s, then 0.7 s passes the end), the reaction
// ends, and the finished slot's instance leaves the update walk.
TEST_F(ReactionAnims, ALoopPlaysOnUntilEndedThenRunsOutAtTheEndOfItsCycle)
{
    m_frames.m_fDelta = 0.0f;
    car->SetReactionAnim(VN_REACTION_TALK, MakeReaction("talk"));
    const VehicleReactionAnim* pAnim = car->GetReactionAnim(VN_REACTION_TALK);
    ASSERT_NE(pAnim, nullptr);
    car->ForceReaction(VN_REACTION_TALK);
    ASSERT_EQ(car->GetReaction(), VN_REACTION_TALK);
    for (int i = 0; i < 3; ++i) {
        Frame(visual.Get(), 0.3f);
        car->EndFinishedReaction();
    }
    EXPECT_EQ(car->GetReaction(), VN_REACTION_TALK);
    EXPECT_TRUE(pAnim->IsPlaying());
    EXPECT_NEAR(0.4f, pAnim->GetElapsed(), 1e-4f);

    car->PlaySurfaceLoop(VN_REACTION_TALK, false, 0.0f); // the loop is ended
    EXPECT_EQ(car->GetReaction(), VN_REACTION_TALK);
    Frame(visual.Get(), 0.3f);
    car->EndFinishedReaction();
    EXPECT_EQ(car->GetReaction(), VN_REACTION_NONE);
    EXPECT_FALSE(pAnim->IsPlaying());
    EXPECT_EQ(0u, pAnim->m_Instance->GetBaseFlags() & VN_BF_ACTIVE_UPDATE);
}

// A stream that starts 0.1 s into its definition: the reaction's time runs
// from its start, 0 at once and 0.2 after a frame of 0.2 s, so the recorded
// frame still holds it (0.2 is within the first half of 0.5) and replays it.
TEST_F(ReactionAnims, TheReactionsTimeCountsFromItsStreamsStart)
{
    m_frames.m_fDelta = 0.0f;
    VnDefNode* pReaction = MakeReaction("x");
    auto* pStreamDef = VnNodeAs<VnDefAnimStreamNode>(pReaction->GetFirstChild());
    ASSERT_NE(pStreamDef, nullptr);
    pStreamDef->m_fStartTime = 0.1f;
    car->SetReactionAnim(VN_REACTION_BIG_HIT, pReaction);
    const VehicleReactionAnim* pAnim = car->GetReactionAnim(VN_REACTION_BIG_HIT);
    ASSERT_NE(pAnim, nullptr);
    // A stream left at another speed plays at its own again once started.
    pAnim->m_Stream->SetLocalTimeScale(0.5f);
    car->ForceReaction(VN_REACTION_BIG_HIT);
    EXPECT_EQ(1.0f, pAnim->m_Stream->GetLocalTimeScale());
    EXPECT_NEAR(0.0f, pAnim->GetElapsed(), 1e-5f);
    Frame(visual.Get(), 0.2f);
    EXPECT_NEAR(0.2f, pAnim->GetElapsed(), 1e-5f);
    VehicleActorFrame f;
    car->RecordFrame(f);
    EXPECT_EQ(static_cast<uint32_t>(VN_REACTION_BIG_HIT), f.m_uiActorWord & 31u);
}

// A forced reaction plays on a car that stands, but not on one rolling over (roll state above 0) nor on one
// knocked out; the reactions switch does not hold a forced one back.
TEST_F(ReactionAnims, AForcedReactionWaitsWhileTheCarRollsOrIsKnockedOut)
{
    car->SetReactionAnim(VN_REACTION_BIG_HIT, MakeReaction("x"));
    const struct
    {
        const char* pcName;
        int32_t iRollState;
        uint32_t bKnockedOut, bEnabled;
        int32_t iWant;
    } rows[] = {{"standing", 0, 0, 1, VN_REACTION_BIG_HIT},
                {"rolling", 3, 0, 1, VN_REACTION_NONE},
                {"knocked out", 0, 1, 1, VN_REACTION_NONE},
                {"switched off", 0, 0, 0, VN_REACTION_BIG_HIT}};
    for (const auto& r : rows) {
        car->StopReaction();
        car->m_iRollState = r.iRollState;
        car->m_bKnockedOut = r.bKnockedOut;
        car->m_bReactionsEnabled = r.bEnabled;
        car->ForceReaction(VN_REACTION_BIG_HIT);
        EXPECT_EQ(car->GetReaction(), r.iWant) << r.pcName;
    }
    car->m_iRollState = 0;
    car->m_bKnockedOut = 0;
    car->m_bReactionsEnabled = 1;
}

namespace
{
struct ReactionAxesLog : VnDebugLineDrawer
{
    void DrawAxes(const VnMatrix44& m, float fLength, int, uint32_t x, uint32_t y, uint32_t z) override
    {
        drawn.push_back(m);
        lengths.push_back(fLength);
        colours = {x, y, z};
    }
    std::vector<VnMatrix44> drawn;
    std::vector<float> lengths;
    std::vector<uint32_t> colours;
};
} // namespace

// The arcade car's debug text draws the current reaction's offset as axes of
// 0.25 in red, green and blue: half turned about y and moved (0.2, 0, 0) from
// rest (no pivot node, so it turns about its rest point); none without a reaction.
TEST_F(ReactionAnims, TheDebugTextDrawsTheCurrentReactionsOffsetAsAxes)
{
    ReactionAxesLog log;
    VnSeams::SetDebugLines(&log);
    m_frames.m_fDelta = 0.0f;
    car->SetReactionAnim(VN_REACTION_BIG_HIT, MakeReaction("x"));
    car->ForceReaction(VN_REACTION_BIG_HIT);
    Advance(0.3f);
    car->DebugText();
    ASSERT_EQ(log.drawn.size(), 1u);
    EXPECT_EQ(log.lengths[0], 0.25f);
    EXPECT_EQ(log.colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    ExpectRow(log.drawn[0].vRowX, -1, 0, 0, 0);
    ExpectRow(log.drawn[0].vRowZ, 0, 0, -1, 0);
    ExpectRow(log.drawn[0].vTran, 0.2f, 0, 0, 1);
    car->StopReaction();
    car->DebugText();
    EXPECT_EQ(log.drawn.size(), 1u);
    VnSeams::RemoveDebugLines(&log);
}

// A surface loop asked for again while it runs is not started over, but goes
// back to its own speed if it was left at another.
TEST_F(ReactionAnims, ARunningSurfaceLoopKeepsGoingAtItsOwnSpeed)
{
    m_frames.m_fDelta = 0.0f;
    car->SetReactionAnim(VN_REACTION_DIRT, MakeReaction("dirt"));
    const VehicleReactionAnim* pAnim = car->GetReactionAnim(VN_REACTION_DIRT);
    ASSERT_NE(pAnim, nullptr);
    car->PlaySurfaceLoop(VN_REACTION_DIRT, true, 30.0f);
    ASSERT_EQ(car->GetReaction(), VN_REACTION_DIRT);
    Frame(visual.Get(), 0.2f);
    pAnim->m_Stream->SetLocalTimeScale(0.5f);
    car->PlaySurfaceLoop(VN_REACTION_DIRT, true, 30.0f);
    EXPECT_EQ(1.0f, pAnim->m_Stream->GetLocalTimeScale());
    EXPECT_NEAR(0.2f, pAnim->GetElapsed(), 1e-5f);
    EXPECT_EQ(car->GetReaction(), VN_REACTION_DIRT);
}
