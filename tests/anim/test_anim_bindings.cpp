// Attribute-track bindings, per-instance channel tables, rotation blend
// modes, visibility channels and animators without a definition.
#include <cmath>

#include "tests/anim/test_anim_fixture.h"

using namespace animtest;

namespace
{
// Stand-ins for the attribute-track code: a bound track on animator channel
// 1 and its bindings, which count what is done to them.
struct BindingLog
{
    // Goes up in the binding's constructor and down in its destructor, so 0 after use means that
    // no binding is left over.
    int m_iLive = 0;
    int m_iApplied = 0;
    // Starts at -1, a value the test never expects, so a binding that was not evaluated cannot
    // pass for one evaluated at time 0.
    float m_fTime = -1.0f;
    float m_fWeight = -1.0f;
};

// Holds the log by reference and writes to it even in its destructor, so the log must outlive
// every binding.
class CountingBinding : public VnAnimAttributeBinding
{
public:
    explicit CountingBinding(BindingLog& log) : m_log(log) { ++m_log.m_iLive; }
    ~CountingBinding() override { --m_log.m_iLive; }
    void Evaluate(float fTime, float fWeight) override
    {
        // Overwrites rather than adds up: after several frames the log holds only the latest time
        // and weight.
        m_log.m_fTime = fTime;
        m_log.m_fWeight = fWeight;
    }
    void Apply(VnNodeBase*) override { ++m_log.m_iApplied; }

private:
    BindingLog& m_log;
};

class BoundTrack : public VnAnimBoundTrack
{
public:
    explicit BoundTrack(BindingLog& log) : m_log(log) {}
    // The channel number sits in the flag word from VN_TRACK_CHANNEL_SHIFT upwards. The 1 here is
    // why the test looks in binding list 1.
    uint32_t GetFlags() const override { return VN_TRACK_BOUND | (1u << VN_TRACK_CHANNEL_SHIFT); }
    // Each call makes a new heap object and the track keeps no pointer to it, so deleting it is up
    // to the caller's side; m_iLive shows whether that happened.
    VnAnimAttributeBinding* CreateBinding() override { return new CountingBinding(m_log); }

private:
    BindingLog& m_log;
};

TEST_F(AnimTest, BindingsJoinTheAnimatorAndLeaveItBeforeTheyGo)
{
    BindingLog log;
    BoundTrack track(log);
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}}, 0, 2);
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnDefAnimStreamNode* pDef = MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 10.0f);
    pDef->AddBoundTrack(&track);
    VnTNodeRef<VnSgAnimStreamNode> s = MakeInstance(pDef, animator, 0.75f);
    // Two frames of 0.5 s bring the stream to 1.0 s, well inside its 10 s, so neither an end nor a
    // loop disturbs the time checked below.
    Frame(animator, 0.5f);
    Frame(animator, 0.5f); // reset pending again: a rebinding replaces, never duplicates
    EXPECT_EQ(log.m_iLive, 1);
    ASSERT_EQ(animator->GetBindingList(1).size(), 1u);
    EXPECT_FLOAT_EQ(log.m_fTime, 1.0f);
    EXPECT_FLOAT_EQ(log.m_fWeight, 0.75f);

    VnTNodeRef<VnSgTransformNode> camera(new VnSgTransformNode());
    // The node's binding channel picks the animator list to apply: 1 matches the track's channel,
    // so the single binding is applied once.
    camera->SetBindingChannel(1);
    animator->ApplyNodeChannel(camera);
    EXPECT_EQ(log.m_iApplied, 1);

    s->Unlink(0, 1); // leaves the tree: its bindings leave the animator's list first
    EXPECT_EQ(animator->GetBindingList(1).size(), 0u);
    EXPECT_EQ(log.m_iLive, 0);
    // With the list empty this must do nothing. The count staying at 1 shows that no removed
    // binding is still reached.
    animator->ApplyNodeChannel(camera);
    EXPECT_EQ(log.m_iApplied, 1);
}

// Both rigs share one stream definition but order their channels differently: "Arm" is channel 1
// in the first and 0 in the second.
TEST_F(AnimTest, InstancesOnTwoRigsKeepTheirOwnChannelTables)
{
    VnDefAnimatorNode* pRigA =
        MakeRig({{"Hip", -1, VnTestTranslation(0, 0, 0)}, {"Arm", -1, VnTestTranslation(0, 0, 0)}});
    VnDefAnimatorNode* pRigB =
        MakeRig({{"Arm", -1, VnTestTranslation(0, 0, 0)}, {"Hip", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> a = MakeAnimator(pRigA);
    VnTNodeRef<VnSgAnimatorNode> b = MakeAnimator(pRigB);
    // The stream is tied to its channel by the name "Arm" instead of a fixed index, so the index
    // has to be found for each rig.
    VnDefAnimStreamNode* pDef = MakeStream({Pose({0, 0, 0, 1}, 1, 3, 0, 0)}, {0xFFFF}, 1.0f, 0, {"Arm"});
    MakeInstance(pDef, a);
    MakeInstance(pDef, b);
    const uint32_t uiA = Frame(a, 0.1f);
    const uint32_t uiB = Frame(b, 0.1f);
    EXPECT_FLOAT_EQ(a->GetRecords(uiA)[1].f[8], 3.0f);
    EXPECT_FLOAT_EQ(b->GetRecords(uiB)[0].f[8], 3.0f);
    // The next frame of the first rig still writes its own "Arm".
    const uint32_t uiA2 = Frame(a, 0.1f);
    EXPECT_FLOAT_EQ(a->GetRecords(uiA2)[1].f[8], 3.0f);
    // If the instances shared the definition's table, which now says 0, this frame would have
    // written to "Hip". An empty mask shows it was left alone.
    EXPECT_EQ(a->GetRecords(uiA2)[0].Mask(), 0u);
    EXPECT_EQ(pDef->m_aChannelTable[0], 0); // the definition shows the rig bound last
}

TEST_F(AnimTest, AddAndSubtractCombineWithThePose)
{
    struct Case
    {
        uint32_t m_uiMode;
        float m_fZ, m_fW; // the rotation the channel ends with (up to sign)
    };
    // Pose and layer are both 90 degrees about z. Adding gives 180 degrees, the quaternion (0, 0,
    // 1, 0); subtracting gives none, (0, 0, 0, 1).
    const Case cases[] = {{VN_ANIM_BLEND_ADD, 1.0f, 0.0f}, {VN_ANIM_BLEND_SUBTRACT, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
        VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
        VnDefAnimStreamNode* pDef = MakeStream({Pose({0, 0, kS, kS}, 1, 0, 0, 0)}, {0}, 1.0f);
        VnTNodeRef<VnSgAnimStreamNode> pose = MakeInstance(pDef, animator);
        Frame(animator, 0.1f); // the pose: 90 degrees about z
        // The pose's 90 degrees must still count after the stop: added to an unrotated channel,
        // the layer alone would end at 90 degrees, not 180.
        pose->StopTrigger();
        VnTNodeRef<VnSgAnimStreamNode> layer = MakeInstance(pDef, animator);
        layer->m_uiRotaionBlendMode = c.m_uiMode;
        const uint32_t b = Frame(animator, 0.1f);
        const VnChannelRecord& r = animator->GetRecords(b)[0];
        // A quaternion and its negation are the same rotation, so only magnitudes are compared.
        EXPECT_NEAR(std::fabs(r.f[2]), c.m_fZ, 1e-5f) << c.m_uiMode;
        EXPECT_NEAR(std::fabs(r.f[3]), c.m_fW, 1e-5f) << c.m_uiMode;
    }
}

TEST_F(AnimTest, VisibilityChannelsReachTransformNodes)
{
    VnDefAnimatorNode* pRig = MakeRig(
        {{"Root", -1, VnTestTranslation(0, 0, 0)}, {"Show", -1, VnTestTranslation(0, 0, 0), VN_RIG_CHANNEL_SCALAR}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnDefAnimStreamNode* pDef =
        MakeStream({{{18, 5, {{0, 1}, {1, 0}}}}}, {1}, 2.0f); // visible, then hidden from 1 s (step)
    MakeInstance(pDef, animator);
    uint32_t uiFlags = 0, uiVisible = 0;
    uint32_t b = Frame(animator, 0.5f);
    // Asserted, because the two words mean nothing if the channel has no record to read.
    ASSERT_EQ(animator->GetChannelRecordWords(b, 1, uiFlags, uiVisible), 1);
    EXPECT_TRUE(uiFlags & VN_ANIM_RECORD_HAS_VISIBILITY);
    EXPECT_EQ(uiVisible, 1u);
    // 0.5 + 0.75 = 1.25 s, past the key at 1 s that hides the node.
    b = Frame(animator, 0.75f);
    animator->GetChannelRecordWords(b, 1, uiFlags, uiVisible);
    EXPECT_EQ(uiVisible, 0u);
}

TEST_F(AnimTest, AnimatorWithoutDefinitionDisablesItselfButSiblingsStillUpdate)
{
    VnTNodeRef<VnSgTransformNode> root(new VnSgTransformNode());
    root->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    m_roots.push_back(VnTNodeRef<VnSgNode>(root.Get()));
    VnTNodeRef<VnSgAnimatorNode> bare(new VnSgAnimatorNode());
    // Added before the working animator, so an update that gave up at this child would leave its
    // sibling without the translation checked below.
    root->AddChild(bare);
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, root);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 2, 0, 0)}, {0}, 1.0f), animator);
    const uint32_t b = Frame(root, 0.1f);
    EXPECT_TRUE(bare->GetExtFlags() & VN_EF_ANIMATOR_DISABLED);
    // Seeded with 7 so that the 0 expected in n can only come from the call, which must clear it
    // even though it returns false.
    uint32_t n = 7, e = 7;
    EXPECT_FALSE(bare->GetChannelCounts(n, e));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(bare->GetChannelMatrices(0), nullptr);
    ExpectRow(animator->GetChannelMatrices(b)[0].vTran, 2, 0, 0, 1);
    EXPECT_EQ(bare->Reset(), 0);

    // Reset puts the rig back to its bind pose and empties the queues.
    VnTNodeRef<VnSgAnimStreamNode> out;
    // The reference has just been made and is empty, so the conditional takes the MakeStream
    // branch.
    animator->PlayAnim(out, BASE, out.Get() ? nullptr : MakeStream({Pose({0, 0, 0, 1}, 1, 0, 0, 0)}, {0}, 1.0f), WAIT,
                       1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(animator->GetQueue(BASE).GetActiveCount(), 1u);
    animator->Reset();
    EXPECT_EQ(animator->GetQueue(BASE).GetActiveCount(), 0u);
    // Read at the same buffer index as before, with no frame in between: Reset itself must replace
    // the x of 2 with the bind pose's 0.
    ExpectRow(animator->GetChannelMatrices(b)[0].vTran, 0, 0, 0, 1);
    EXPECT_EQ(animator->GetRecords(b)[0].Mask(), 0u);
}
} // namespace

namespace
{
TEST_F(AnimTest, TransformNodesFollowTheirAnimatorChannel)
{
    VnDefAnimatorNode* pRig =
        MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}, {"Hand", 0, VnTestTranslation(0, 1, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    // The key replaces Hand's rest offset of (0, 1, 0) instead of adding to it, hence a y of 4 and
    // not 5 in the result.
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 3, 4, 0)}, {1}, 1.0f), animator);
    VnTNodeRef<VnSgTransformNode> sword(new VnSgTransformNode());
    sword->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    *sword->GetLocalMatrixForEdit() = VnTestTranslation(0, 0, 1);
    animator->AddChild(sword);
    sword->SetAnimatorChannel(1);

    m_frames.m_fDelta = 0.1f;
    animator->UpdateTree(VN_UPDATE_MASK); // no flip: the transform step reads this update index
    sword->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    sword->UpdateWorldMatrix();
    // local (0, 0, 1) x channel (3, 4, 0) x the animator's identity world
    ExpectRow(sword->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran, 3, 4, 1, 1);
}
} // namespace

namespace
{
TEST_F(AnimTest, WorldSpaceOverridesAreTakenIntoTheParentsSpace)
{
    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    parent->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    m_roots.push_back(VnTNodeRef<VnSgNode>(parent.Get()));
    *parent->GetLocalMatrixForEdit() = VnTestTranslation(0, 0, 10);
    parent->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    // The parent's world matrix has to be current before the override is set, since the conversion
    // depends on it.
    parent->UpdateWorldMatrix();
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig, parent);
    MakeInstance(MakeStream({Pose({0, 0, 0, 1}, 1, 1, 2, 3)}, {0}, 1.0f), animator);

    animator->SetChannelOverride(0, 0.0f, 1.0f, 0.0f, VnTestTranslation(4, 0, 10), 1);
    // Checked before any frame runs, so the conversion takes place in SetChannelOverride: world
    // (4, 0, 10) less the parent's (0, 0, 10) is (4, 0, 0).
    ExpectRow(VnVector4(animator->GetOverride(0).m_afTranslation[0], animator->GetOverride(0).m_afTranslation[1],
                        animator->GetOverride(0).m_afTranslation[2], 0),
              4, 0, 0, 0);
    const uint32_t b = Frame(parent, 0.1f);
    ExpectRow(animator->GetChannelMatrices(b)[0].vTran, 4, 0, 0, 1); // translation replaced, weight 1

    // Without a transform parent the matrix is used as given.
    VnTNodeRef<VnSgAnimatorNode> lone = MakeAnimator(pRig);
    lone->SetChannelOverride(0, 0.0f, 1.0f, 0.0f, VnTestTranslation(4, 0, 10), 1);
    EXPECT_EQ(lone->GetOverride(0).m_afTranslation[2], 10.0f);
}
} // namespace

namespace
{
TEST_F(AnimTest, SkinMatricesLeaveARestingBoneWhereItIs)
{
    // The bind offset of 3 is not zero, so a skin matrix that left out the inverse bind would show
    // up as a z of 3.
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 3)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnMatrix44 skin;
    // At rest the channel matrix is the bind matrix: inverse bind times it is the identity.
    ASSERT_TRUE(animator->GetSkinMatrix(0, 0, skin));
    EXPECT_EQ(skin, VnMatrix44::MakeIdentity());
    // A bone the rig does not have, and an animator without a rig, skin with the identity.
    skin.SetZero();
    // The matrix was zeroed first, so the identity must be written by this call and cannot be left
    // from the one before.
    animator->GetSkinMatrix(1, 0, skin);
    EXPECT_EQ(skin, VnMatrix44::MakeIdentity());
    VnTNodeRef<VnSgAnimatorNode> bare(new VnSgAnimatorNode());
    skin.SetZero();
    bare->GetSkinMatrix(0, 0, skin);
    EXPECT_EQ(skin, VnMatrix44::MakeIdentity());
}
} // namespace
