// Stream instances, animators and their rig update, the animation manager.
#include <cmath>
#include <cstring>

#include "core/object/VnAttribute.h"

#include "tests/anim/test_anim_fixture.h"

using namespace animtest;

namespace
{
TEST_F(AnimTest, RigUpdateComposesScaleRotationTranslationThenParent)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Rig|Root", -1, VnTestTranslation(10, 0, 0)},
                                       {"Rig|Arm", 0, VnTestTranslation(11, 0, 0), VN_RIG_CHANNEL_BOUNDS}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    // 90 degrees about z, scale 2, translation (1, 2, 3) on the arm.
    VnDefAnimStreamNode* pStream = MakeStream({Pose({0, 0, kS, kS}, 2, 1, 2, 3)}, {1}, 1.0f);
    MakeInstance(pStream, animator);

    uint32_t b = Frame(animator, 0.1f);
    const VnMatrix44* pM = animator->GetChannelMatrices(b);
    ExpectRow(pM[0].vTran, 10, 0, 0, 1); // not written: its bind matrix
    ExpectRow(pM[1].vRowX, 0, 2, 0, 0);
    ExpectRow(pM[1].vRowY, -2, 0, 0, 0);
    ExpectRow(pM[1].vRowZ, 0, 0, 2, 0);
    ExpectRow(pM[1].vTran, 11, 2, 3, 1); // local translation, then the parent's
    ExpectRow(animator->GetChannelBounds().m_vMin, 11, 2, 3, 0);
    ExpectRow(animator->GetChannelBounds().m_vMax2, 11, 2, 3, 0);

    // A rotation-only override (90 degrees about x) keeps translation and scale.
    VnMatrix44 aim = VnMatrix44::MakeIdentity();
    aim.vRowY.Set(0, 0, 1, 0);
    aim.vRowZ.Set(0, -1, 0, 0);
    aim.vTran.Set(5, 5, 5, 1);
    animator->SetChannelOverride(1, 1.0f, 0.0f, 0.0f, aim, 0);
    b = Frame(animator, 0.1f);
    pM = animator->GetChannelMatrices(b);
    ExpectRow(pM[1].vRowX, 2, 0, 0, 0);
    ExpectRow(pM[1].vRowY, 0, 0, 2, 0);
    ExpectRow(pM[1].vRowZ, 0, -2, 0, 0);
    ExpectRow(pM[1].vTran, 11, 2, 3, 1);

    animator->ClearAllChannelOverrides();
    EXPECT_FALSE(animator->GetOverride(1).IsActive());

    // What transform nodes read through the seam.
    VnAnimatorAccess* pAccess = VnAnimatorAccess::FromNode(animator.Get());
    ASSERT_EQ(pAccess, static_cast<VnAnimatorAccess*>(animator.Get()));
    uint32_t n = 0, e = 0;
    EXPECT_TRUE(pAccess->GetChannelCounts(n, e));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(e, 0u);
    uint32_t uiFlags = 0, uiVisible = 5;
    EXPECT_EQ(pAccess->GetChannelRecordWords(b, 1, uiFlags, uiVisible), 1);
    EXPECT_EQ(uiFlags, 0x100000u | 0x77Fu); // rotation, scale and translation written by a stream
    EXPECT_EQ(uiVisible, 0u);
    EXPECT_EQ(pAccess->GetChannelRecordWords(b, 2, uiFlags, uiVisible), 0);
    float afSlots[20] = {};
    ASSERT_EQ(pAccess->GetChannelRecordSlots(b, 1, afSlots), 1);
    uint32_t uiMask = 0;
    std::memcpy(&uiMask, &afSlots[7], 4);
    EXPECT_EQ(uiMask, 0x100000u | 0x77Fu);
    EXPECT_EQ(pAccess->GetChannelRecordSlots(b, 2, afSlots), 0);
}

TEST_F(AnimTest, PoseHoldsAfterTheLastStreamAndTheFilteredWalkFallsBackToBind)
{
    VnDefAnimatorNode* pRig =
        MakeRig({{"Root", -1, VnTestTranslation(10, 0, 0)}, {"Arm", 0, VnTestTranslation(1, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnTNodeRef<VnSgAnimStreamNode> stream =
        MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 4, 0, 0)}, {1}, 1.0f), animator);
    Frame(animator, 0.1f);
    stream->StopTrigger();
    uint32_t b = Frame(animator, 0.1f);
    ExpectRow(animator->GetChannelMatrices(b)[1].vTran, 14, 0, 0, 1); // carried over with bit 20

    animator->UpdateTreeFiltered(VN_UPDATE_MASK, nullptr, 0);
    b = VnApplicationBase::GetUpdateIndex();
    ExpectRow(animator->GetChannelMatrices(b)[1].vTran, 14, 0, 0, 1); // held once
    VnApplicationBase::FlipBufferIndices();
    animator->UpdateTreeFiltered(VN_UPDATE_MASK, nullptr, 0);
    b = VnApplicationBase::GetUpdateIndex();
    ExpectRow(animator->GetChannelMatrices(b)[1].vTran, 1, 0, 0, 1); // its bind matrix
    EXPECT_EQ(animator->WasAnimatedLastFrame(), 0u);
}

TEST_F(AnimTest, FirstWriterOverwritesLaterWritersBlendByWeight)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 4, 0, 0)}, {0}, 1.0f), animator, 0.5f);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 8, 0, 0)}, {0}, 1.0f), animator, 0.5f);
    uint32_t b = Frame(animator, 0.1f);
    EXPECT_FLOAT_EQ(animator->GetRecords(b)[0].f[8], 6.0f); // 4 at weight 1, then halfway to 8
    b = Frame(animator, 0.1f);
    EXPECT_FLOAT_EQ(animator->GetRecords(b)[0].f[8], 6.5f); // 6 -> 5 -> 6.5 on the carried pose
}

TEST_F(AnimTest, FourRotationTracksBlendTheRotationFourTimes)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnTNodeRef<VnSgAnimStreamNode> first =
        MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 1.0f), animator);
    Frame(animator, 0.1f);
    first->StopTrigger();
    MakeInstance(MakeStream({Pose({0, 0, 1, 0}, 1, 0, 0, 0)}, {0}, 1.0f), animator, 0.5f);
    const uint32_t b = Frame(animator, 0.1f);
    // 180 degrees about z, four blends at 0.5: 168.75 degrees (1 - 0.5^4 of the way).
    const VnChannelRecord& r = animator->GetRecords(b)[0];
    EXPECT_NEAR(r.f[2], 0.9951847f, 1e-5f);
    EXPECT_NEAR(r.f[3], 0.0980171f, 1e-5f);
}

TEST_F(AnimTest, AnAdditiveBlendTurnsTheChannelByItsReferenceRelativeToItsParent)
{
    // A parent bound at 90 degrees about z, its child at 90 degrees about x: the two turns do not commute, so the
    // child's bind relative to its parent (the parent's inverse, then the child's bind) is not the child's bind
    // followed by the parent's inverse. Relative to the parent the child is bound at rows (0 0 -1) (1 0 0)
    // (0 -1 0); its reference, the inverse, has rows (0 1 0) (0 0 -1) (-1 0 0): 120 degrees about (-1 -1 1), the
    // quaternion (-0.5 -0.5 0.5 0.5).
    VnMatrix44 parent = VnMatrix44::MakeIdentity();
    parent.vRowX.Set(0, 1, 0, 0);
    parent.vRowY.Set(-1, 0, 0, 0);
    parent.vTran.Set(10, 0, 0, 1);
    VnMatrix44 child = VnMatrix44::MakeIdentity();
    child.vRowY.Set(0, 0, 1, 0);
    child.vRowZ.Set(0, -1, 0, 0);
    VnDefAnimatorNode* pRig = MakeRig({{"Parent", -1, parent}, {"Child", 0, child}});
    ExpectRow(pRig->GetReferenceMatrix(1).vRowX, 0, 1, 0, 0);
    ExpectRow(pRig->GetReferenceMatrix(1).vRowY, 0, 0, -1, 0);
    ExpectRow(pRig->GetReferenceMatrix(1).vRowZ, -1, 0, 0, 0);

    // An unturned pose added at full weight onto an unwritten channel (taken as unturned): the slerp gives the
    // pose turned by the reference, the current rotation is turned by it too, and the sum loses one reference
    // again, so the record keeps the reference's own turn.
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnTNodeRef<VnSgAnimStreamNode> stream =
        MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {1}, 1.0f), animator);
    stream->m_uiRotaionBlendMode = VN_ANIM_BLEND_ADD;
    const uint32_t b = Frame(animator, 0.1f);
    const VnChannelRecord& r = animator->GetRecords(b)[1];
    const float fSign = r.f[3] < 0.0f ? -1.0f : 1.0f; // q and -q are one turn
    EXPECT_NEAR(fSign * r.f[0], -0.5f, 1e-5f);
    EXPECT_NEAR(fSign * r.f[1], -0.5f, 1e-5f);
    EXPECT_NEAR(fSign * r.f[2], 0.5f, 1e-5f);
    EXPECT_NEAR(fSign * r.f[3], 0.5f, 1e-5f);
    // The child's matrix: the reference's rows carried by the parent's bind (x to y, y to -x), then its place.
    const VnMatrix44* pM = animator->GetChannelMatrices(b);
    ExpectRow(pM[1].vRowX, -1, 0, 0, 0);
    ExpectRow(pM[1].vRowY, 0, 0, -1, 0);
    ExpectRow(pM[1].vRowZ, 0, -1, 0, 0);
    ExpectRow(pM[1].vTran, 10, 0, 0, 1);
}

TEST_F(AnimTest, TimeAdvanceWrapsCountsLoopsAndStops)
{
    VnDefAnimStreamNode* pLooped = MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 1.0f, VN_ANIM_DEF_PLAY_LOOPED);
    VnTNodeRef<VnSgAnimStreamNode> s = MakeInstance(pLooped, nullptr);
    m_frames.m_fDelta = 0.75f;
    s->AdvanceTime();
    EXPECT_FLOAT_EQ(s->GetLocalTimeValue(), 0.75f);
    EXPECT_FALSE(s->GetFlags() & VN_ANIM_LOOPED_THIS_FRAME);
    m_frames.m_fDelta = 0.5f;
    s->AdvanceTime();
    EXPECT_FLOAT_EQ(s->GetLocalTimeValue(), 0.25f); // wraps to 0, not to StartTime
    EXPECT_TRUE(s->GetFlags() & VN_ANIM_LOOPED_THIS_FRAME);
    EXPECT_EQ(s->GetLoopCount(), 1u);
    m_frames.m_fDelta = 2.5f; // more than a whole loop in one step: counted once, still inside the loop
    s->AdvanceTime();
    EXPECT_FLOAT_EQ(s->GetLocalTimeValue(), 0.75f);
    EXPECT_EQ(s->GetLoopCount(), 2u);

    // Loop set with LoopFromDef clear loops whatever the definition says.
    VnDefAnimStreamNode* pOnce = MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 1.0f);
    VnTNodeRef<VnSgAnimStreamNode> t = MakeInstance(pOnce, nullptr);
    t->SetFlags((t->GetFlags() & ~VN_ANIM_LOOP_FROM_DEF) | VN_ANIM_LOOP);
    m_frames.m_fDelta = 1.5f;
    t->AdvanceTime();
    EXPECT_FLOAT_EQ(t->GetLocalTimeValue(), 0.5f);

    VnTNodeRef<VnSgAnimStreamNode> u = MakeInstance(pOnce, nullptr);
    u->SetFlags(u->GetFlags() | VN_ANIM_STOP_UPDATE_AT_END);
    u->AdvanceTime();
    EXPECT_FLOAT_EQ(u->GetLocalTimeValue(), 1.0f);
    EXPECT_FALSE(u->IsPlaying());
    EXPECT_FALSE(u->GetBaseFlags() & VN_BF_ACTIVE_UPDATE);

    // A definition without length never wraps or runs away.
    VnTNodeRef<VnSgAnimStreamNode> z =
        MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 0.0f, VN_ANIM_DEF_PLAY_LOOPED), nullptr);
    z->AdvanceTime();
    EXPECT_EQ(z->GetLocalTimeValue(), 0.0f);
    EXPECT_EQ(z->GetLoopCount(), 0u);

    // A delta that is not a number never reaches the stream's time.
    m_frames.m_fDelta = std::nanf("");
    s->AdvanceTime();
    EXPECT_EQ(s->GetLocalTimeValue(), 0.0f);
}

TEST_F(AnimTest, ManagerSpeedPauseAndRewind)
{
    VnAnimationManager* pManager = VnAnimationManager::GetInstance();
    ASSERT_NE(pManager, nullptr);
    EXPECT_EQ(pManager->SetPaused(5), 1u);
    VnDefAnimStreamNode* pDef = MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 10.0f);
    VnTNodeRef<VnSgAnimStreamNode> s = MakeInstance(pDef, nullptr);
    m_frames.m_fDelta = 1.0f;
    s->AdvanceTime();
    EXPECT_EQ(s->GetLocalTimeValue(), 0.0f);
    EXPECT_EQ(pManager->SetPaused(0), 0u);
    pManager->SetSpeed(0.5f);
    s->SetLocalTimeScale(2.0f);
    s->AdvanceTime();
    EXPECT_FLOAT_EQ(s->GetLocalTimeValue(), 1.0f); // at the clock's rate

    pManager->PauseAndRewind();
    EXPECT_EQ(pManager->IsPaused(), 1u);
    EXPECT_EQ(s->GetLocalTimeValue(), 0.0f);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(pManager->GetPriority(), -973);
}

TEST_F(AnimTest, PausedStreamsStillSampleAndBlend)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnAnimationManager::GetInstance()->SetPaused(1);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 3, 0, 0)}, {0}, 1.0f), animator);
    const uint32_t b = Frame(animator, 0.1f);
    EXPECT_FLOAT_EQ(animator->GetRecords(b)[0].f[8], 3.0f);
}

TEST_F(AnimTest, BindingByChannelNamesWithTheLocatorRetry)
{
    VnDefAnimatorNode* pRig =
        MakeRig({{"Rig|Hip", -1, VnTestTranslation(0, 0, 0)}, {"Rig|Distance", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    std::vector<Track> locator = Pose({0, 0, 0, 1}, 1, 0, 0, 0);
    locator[7].m_aKeys = {{0, 0}, {2, 4}}; // translation x reaches 4 at 2 seconds
    VnDefAnimStreamNode* pDef =
        MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0), locator, Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0xFFFF, 0xFFFF, 0xFFFF},
                   2.0f, 0, {"Other|Hip", "Rig|VN_LOCATOR_Distance", "Missing"});
    VnTNodeRef<VnSgAnimStreamNode> s = MakeInstance(pDef, animator);
    Frame(animator, 0.1f);
    EXPECT_EQ(s->GetRigChannel(0), 0);
    EXPECT_EQ(s->GetRigChannel(1), 1); // found after removing "VN_LOCATOR_"
    EXPECT_EQ(s->GetRigChannel(2), 0xFFFF);
    EXPECT_EQ(pDef->m_aChannelTable[1], 1); // the definition shows the last binding
    EXPECT_EQ(s->GetLocatorChannel(), 1);
    EXPECT_FLOAT_EQ(s->GetDistance(), 4.0f);
    EXPECT_FLOAT_EQ(s->GetSpeed(), 2.0f);
    ExpectRow(s->GetTotalDisplacement(), 4, 0, 0, 0);
}

TEST_F(AnimTest, RootMotionAcrossAWrapMovesTheEntity)
{
    VnTNodeRef<Entity> entity(new Entity());
    m_roots.push_back(VnTNodeRef<VnSgNode>(entity.Get()));
    VnDefAnimatorNode* pRig =
        MakeRig({{"Rig|Hip", -1, VnTestTranslation(0, 0, 0)}, {"Rig|Distance", -1, VnTestTranslation(0, 0, 0)}});
    EXPECT_EQ(pRig->GetDistanceChannel(), 1);
    EXPECT_EQ(pRig->GetGroundChannel(), -1); // no channel after the distance channel
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, entity);
    animator->m_uiMoveParentEntity = 1;
    std::vector<Track> locator = Pose({0, 0, 0, 1}, 1, 0, 0, 0);
    locator[9].m_aKeys = {{0, 0}, {1, 2}}; // z from 0 to 2 over the loop
    VnDefAnimStreamNode* pDef =
        MakeStream({locator}, {0xFFFF}, 1.0f, VN_ANIM_DEF_PLAY_LOOPED, {"Rig|VN_LOCATOR_Distance"});
    MakeInstance(pDef, animator);

    Frame(entity, 0.75f);
    EXPECT_FLOAT_EQ(animator->m_vRootTranslationDelta.z, 1.5f);
    EXPECT_FLOAT_EQ(entity->GetLocalMatrix()->vTran.z, 1.5f);
    Frame(entity, 0.5f); // 0.75 -> 1.0 wraps -> 0.25: 0.5 to the end plus 0.5 from the start
    EXPECT_FLOAT_EQ(animator->m_vRootTranslationDelta.z, 1.0f);
    EXPECT_FLOAT_EQ(entity->GetLocalMatrix()->vTran.z, 2.5f);
}

TEST_F(AnimTest, RigDefinitionMatricesSpecialChannelsAndLookups)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Rig|A", -1, VnTestTranslation(10, 0, 0)},
                                       {"B", 0, VnTestTranslation(11, 0, 0), VN_RIG_CHANNEL_BOUNDS},
                                       {"Rig/C", 1, VnTestTranslation(11, 2, 0), VN_RIG_CHANNEL_SCALAR},
                                       {"Extra|X", -1, VnTestTranslation(0, 0, 0), VN_RIG_CHANNEL_BOUNDS}},
                                      1);
    EXPECT_EQ(pRig->GetChannelTotal(), 3u);
    EXPECT_EQ(pRig->GetExtraCount(), 1u);
    EXPECT_TRUE(pRig->HasBoundsExtras());
    ExpectRow(pRig->GetReferenceMatrix(1).vTran, -1, 0, 0, 1);
    ExpectRow(pRig->GetReferenceMatrix(2).vTran, 0, -2, 0, 1);
    ExpectRow(pRig->GetInverseBindMatrix(1).vTran, -11, 0, 0, 1);
    EXPECT_EQ(pRig->FindChannel("Scene|Rig|B"), 1);
    EXPECT_EQ(pRig->FindChannel("A"), 0);
    EXPECT_EQ(pRig->FindChannel("X"), -1); // extra channels are never found
    pRig->RefreshAttributes();
    ASSERT_EQ(pRig->GetChannelTexts().size(), 3u);
    EXPECT_STREQ(pRig->GetChannelTexts()[0].GetCStr(), "(0/2) A (T)");
    EXPECT_STREQ(pRig->GetChannelTexts()[1].GetCStr(), "(1/2) B (B)");
    EXPECT_STREQ(pRig->GetChannelTexts()[2].GetCStr(), "(2/2) C (D)");
    VnAttribute* pList = VnDefAnimatorNode::ms_pTypeRecord->GetAttributes()->FindChild("ChannelNames");
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->GetValueNames().GetSize(), 3);
    EXPECT_STREQ(pList->GetValueNames()[1].GetCStr(), "(1/2) B (B)");
    VnAttribute* pMode = VnSgAnimStreamNode::ms_pTypeRecord->GetAttributes()->FindChild("m_uiRotaionBlendMode");
    ASSERT_NE(pMode, nullptr);
    ASSERT_EQ(pMode->GetValueNames().GetSize(), 4);
    EXPECT_STREQ(pMode->GetValueNames()[3].GetCStr(), "Subtract");

    VnDefAnimatorNode* pHips = MakeRig({{"Rig|Hips_Ground", -1, VnTestTranslation(0, 0, 0)}});
    EXPECT_EQ(pHips->GetHipChannel(), 0);
    EXPECT_EQ(pHips->GetGroundChannel(), 0);
    std::vector<RigChannel> six;
    const char* apcNames[] = {"a", "b", "Rig|ground", "c", "Rig|distance", "d"};
    for (const char* pc : apcNames) six.push_back({pc, -1, VnTestTranslation(0, 0, 0)});
    VnDefAnimatorNode* pSix = MakeRig(six);
    EXPECT_EQ(pSix->GetDistanceChannel(), 4);
    EXPECT_EQ(pSix->GetGroundChannel(), 5);
}

TEST_F(AnimTest, ParentsThatDoNotComeFirstAreTakenAsRoots)
{
    // Built by hand, not decoded: the definition still guards its rig update.
    // A names the channel after it, B one past the rig, C itself.
    VnDefAnimatorNode* pRig = MakeRig({{"A", 1, VnTestTranslation(1, 0, 0)},
                                       {"B", 7, VnTestTranslation(0, 2, 0)},
                                       {"C", 2, VnTestTranslation(0, 0, 3)}});
    EXPECT_EQ(pRig->GetEntry(0).m_iParent, -1);
    EXPECT_EQ(pRig->GetEntry(1).m_iParent, -1);
    EXPECT_EQ(pRig->GetEntry(2).m_iParent, -1);
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 5, 0, 0), Pose({0, 0, 0, 1}, 1, 0, 6, 0)}, {0, 1}, 1.0f), animator);
    const uint32_t b = Frame(animator, 0.1f);
    ExpectRow(animator->GetChannelMatrices(b)[1].vTran, 0, 6, 0, 1);
}

TEST_F(AnimTest, AReplacedResourceGetsNewCursors)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnDefAnimStreamNode* pDef = MakeStream({Pose({0, 0, 0, 1}, 1, 1, 0, 0)}, {0}, 1.0f);
    MakeInstance(pDef, animator);
    Frame(animator, 0.1f);
    std::vector<Track> longer = Pose({0, 0, 0, 1}, 1, 2, 0, 0);
    for (uint16_t c = 11; c < 20; ++c) longer.push_back({c, 0, {{0, 0}, {1, 1}}});
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    resource->GetDataForWrite().Build({longer});
    pDef->SetResource(resource);
    const uint32_t b = Frame(animator, 0.1f);
    EXPECT_FLOAT_EQ(animator->GetRecords(b)[0].f[8], 2.0f);
    EXPECT_NEAR(animator->GetRecords(b)[0].f[19], 0.2f, 1e-6f);
}

TEST_F(AnimTest, ChannelTableEntriesBeyondTheRigAreNeverWritten)
{
    VnDefAnimatorNode* pRig =
        MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}, {"Extra", -1, VnTestTranslation(0, 0, 0)}}, 1);
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 9, 9, 9), Pose({0, 0, 0, 1}, 1, 5, 0, 0)}, {7, 1}, 1.0f), animator);
    const uint32_t b = Frame(animator, 0.1f);
    EXPECT_EQ(animator->GetRecords(b)[0].Mask(), 0u);
    EXPECT_FLOAT_EQ(animator->GetRecords(b)[1].f[8], 5.0f); // the extra channel takes writes
    ExpectRow(animator->GetChannelMatrices(b)[0].vTran, 0, 0, 0, 1);
}
} // namespace
