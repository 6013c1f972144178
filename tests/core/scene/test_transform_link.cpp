// Follow links: copy position and face, keep distance, follow at an offset with
// a lag and a maximum distance, binding, re-targeting and copying.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/scene/VnTransformLink.h"
#include "tests/support/engine/VnTestRegistry.h"

void VnRegisterCoreTypes();

namespace
{
class LinkApp : public VnApplicationBase
{};

void ExpectVec(const VnVector4& a, float x, float y, float z, float w, float fTol = 1e-5f)
{
    EXPECT_NEAR(a.x, x, fTol);
    EXPECT_NEAR(a.y, y, fTol);
    EXPECT_NEAR(a.z, z, fTol);
    EXPECT_NEAR(a.w, w, fTol);
}

class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestStartTypes(m_pApp, {VnRegisterCoreTypes});
        m_leader = new VnSgTransformNode();
        m_follower = new VnSgTransformNode();
    }
    void TearDown() override
    {
        m_leader.Release();
        m_follower.Release();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }
    // Writes the world matrix of the current buffer (what the transform update would have made).
    static void PlaceWorld(VnSgTransformNode* pNode, float x, float y, float z)
    {
        VnMatrix44& m = pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        m.SetIdentity();
        m.vTran.Set(x, y, z, 1.0f);
    }
    static VnMatrix44& World(VnSgTransformNode* pNode)
    {
        return pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    }
    static const VnVector4& LocalTranslation(VnSgTransformNode* pNode) { return pNode->GetLocalMatrix()->vTran; }

    LinkApp* m_pApp = nullptr;
    VnTransformNodeRef m_leader;
    VnTransformNodeRef m_follower;
};
} // namespace

TEST_F(LinkTest, CopyPositionAndFaceFromWhereTheFollowerWas)
{
    PlaceWorld(m_leader, 10.0f, 0.0f, 0.0f);
    PlaceWorld(m_follower, 0.0f, 0.0f, 0.0f);
    m_leader->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    m_follower->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    std::unique_ptr<VnTransformLink> link(VnCreateTransformLink(m_leader, m_follower, 0x3, nullptr));
    const VnTransformLink& rLink = *link;
    EXPECT_EQ(typeid(rLink), typeid(VnTransformLink));
    EXPECT_EQ(link->GetActive(), 1u);
    link->Apply();
    const VnMatrix44& local = *m_follower->GetLocalMatrix();
    ExpectVec(local.vTran, 10.0f, 0.0f, 0.0f, 1.0f);
    // Facing +x from the old world position, up kept.
    ExpectVec(local.vRowZ, 1.0f, 0.0f, 0.0f, 0.0f);
    ExpectVec(local.vRowY, 0.0f, 1.0f, 0.0f, 0.0f);
    ExpectVec(local.vRowX, 0.0f, 0.0f, -1.0f, 0.0f);
    EXPECT_TRUE(m_leader->HasExtFlags(VN_EF_TRANSFORM_CHANGED));
    EXPECT_TRUE(m_follower->HasExtFlags(VN_EF_TRANSFORM_CHANGED));

    // Coincident: no direction; the rotation falls back to the identity, no NaN.
    PlaceWorld(m_follower, 10.0f, 0.0f, 0.0f);
    link->Apply();
    ExpectVec(local.vRowX, 1.0f, 0.0f, 0.0f, 0.0f);
    ExpectVec(local.vRowZ, 0.0f, 0.0f, 1.0f, 0.0f);

    // Only the face bit: the translation stays.
    std::unique_ptr<VnTransformLink> face(VnCreateTransformLink(m_leader, m_follower, 0x2, nullptr));
    m_follower->GetLocalMatrixForEdit()->vTran.Set(1.0f, 2.0f, 3.0f, 1.0f);
    PlaceWorld(m_follower, 10.0f, 0.0f, -5.0f);
    face->Apply();
    ExpectVec(local.vTran, 1.0f, 2.0f, 3.0f, 1.0f);
    ExpectVec(local.vRowZ, 0.0f, 0.0f, 1.0f, 0.0f);
}

TEST_F(LinkTest, KeepDistanceAlongTheCurrentDirection)
{
    PlaceWorld(m_leader, 0.0f, 0.0f, 0.0f);
    PlaceWorld(m_follower, 3.0f, 4.0f, 0.0f);
    std::unique_ptr<VnTransformLink> link(VnCreateTransformLink(m_leader, m_follower, 0x4, nullptr));
    auto* pDistance = dynamic_cast<VnTransformDistanceLink*>(link.get());
    ASSERT_NE(pDistance, nullptr);
    EXPECT_FLOAT_EQ(pDistance->GetDistance(), 5.0f);

    PlaceWorld(m_leader, 0.0f, 0.0f, 20.0f);
    m_follower->GetLocalMatrixForEdit()->vTran.Set(0.0f, 0.0f, 10.0f, 1.0f);
    link->Apply();
    ExpectVec(LocalTranslation(m_follower), 0.0f, 0.0f, 15.0f, 1.0f);

    // The two coincide: the follower is put exactly on the leader.
    m_follower->GetLocalMatrixForEdit()->vTran.Set(0.0f, 0.0f, 20.0f, 1.0f);
    link->Apply();
    ExpectVec(LocalTranslation(m_follower), 0.0f, 0.0f, 20.0f, 1.0f);

    // Bound on top of each other: distance 0.
    PlaceWorld(m_follower, 0.0f, 0.0f, 20.0f);
    VnTransformDistanceLink same(m_leader, m_follower, 0x4, nullptr);
    EXPECT_EQ(same.GetDistance(), 0.0f);
}

TEST_F(LinkTest, OffsetLinkTrailsWithALagAndAMaximumDistance)
{
    PlaceWorld(m_leader, 0.0f, 0.0f, 0.0f);
    PlaceWorld(m_follower, 0.0f, 0.0f, -2.0f);
    std::unique_ptr<VnTransformLink> link(VnCreateTransformLink(m_leader, m_follower, 0x8, nullptr));
    auto* pOffset = dynamic_cast<VnTransformOffsetLink*>(link.get());
    ASSERT_NE(pOffset, nullptr);
    ExpectVec(pOffset->GetOffset(), 0.0f, 0.0f, -2.0f, 0.0f);
    EXPECT_FLOAT_EQ(pOffset->GetDistance(), 2.0f);
    EXPECT_FLOAT_EQ(pOffset->GetFollowFactor(), 0.01f);
    EXPECT_FLOAT_EQ(pOffset->GetMaxDistance(), 3.0f);

    // The target jumps 10 units: dragged to exactly 3.0 behind it.
    PlaceWorld(m_leader, 10.0f, 0.0f, 0.0f);
    link->Apply();
    ExpectVec(LocalTranslation(m_follower), 7.0f, 0.0f, -2.0f, 1.0f);

    // A leader turned 90 degrees about y: the offset turns with it; within the
    // maximum distance the follower closes 1 per cent of the gap.
    VnMatrix44& w = World(m_leader);
    w.SetIdentity();
    w.vRowX.Set(0.0f, 0.0f, -1.0f, 0.0f);
    w.vRowZ.Set(1.0f, 0.0f, 0.0f, 0.0f);
    link->Apply();
    ExpectVec(LocalTranslation(m_follower), -0.02f, 0.0f, -1.98f, 1.0f);

    // With the factor at 0 it moves only when it falls behind by more than the maximum.
    pOffset->SetFollowFactor(0.0f);
    PlaceWorld(m_follower, 0.0f, 0.0f, -1.0f);
    link->Apply();
    ExpectVec(LocalTranslation(m_follower), 0.0f, 0.0f, -1.0f, 1.0f);
}

TEST_F(LinkTest, OffsetIsTakenInTheLeadersFrame)
{
    VnMatrix44& w = World(m_leader);
    w.SetIdentity();
    w.vRowX.Set(0.0f, 0.0f, -1.0f, 0.0f);
    w.vRowZ.Set(1.0f, 0.0f, 0.0f, 0.0f);
    w.vTran.Set(5.0f, 0.0f, 0.0f, 1.0f);
    PlaceWorld(m_follower, 5.0f, 0.0f, 2.0f);
    VnTransformOffsetLink link(m_leader, m_follower, 0x8, nullptr);
    ExpectVec(link.GetOffset(), -2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(link.GetDistance(), 2.0f);
    EXPECT_EQ(link.GetFollowFactor(), 0.0f); // Bind leaves the factor at 0 for the creator to set

    // Copying leaves the destination's factor and maximum distance.
    PlaceWorld(m_leader, 0.0f, 0.0f, 0.0f);
    VnTransformOffsetLink other(m_leader, m_follower, 0xC, nullptr);
    other.SetFollowFactor(0.5f);
    other.SetMaxDistance(7.0f);
    link.SetFollowFactor(0.25f);
    link.SetMaxDistance(1.0f);
    other.CopyFrom(link);
    ExpectVec(other.GetOffset(), -2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(other.GetDistance(), 2.0f);
    EXPECT_EQ(other.GetSettings(), 0x8u);
    EXPECT_EQ(other.GetFollowFactor(), 0.5f);
    EXPECT_EQ(other.GetMaxDistance(), 7.0f);
}

TEST_F(LinkTest, BindingRetargetingAndCounts)
{
    const uint32_t uiLeaderCount = m_leader->GetRefCount();
    {
        VnTransformLink link(m_leader, m_follower, 0x1, nullptr);
        EXPECT_EQ(m_leader->GetRefCount(), uiLeaderCount + 1);
        EXPECT_EQ(link.GetActive(), 1u);

        // A bind without a follower makes the link inactive and keeps what it held.
        EXPECT_EQ(link.Bind(m_follower, nullptr), 0);
        EXPECT_EQ(link.GetActive(), 0u);
        EXPECT_EQ(link.GetLeader(), m_leader.Get());

        // Deactivate, then SetLeader: active with the new leader.
        link.Deactivate();
        VnTransformNodeRef other(new VnSgTransformNode());
        link.SetLeader(other);
        EXPECT_EQ(link.GetActive(), 1u);
        EXPECT_EQ(link.GetLeader(), other.Get());
        EXPECT_EQ(m_leader->GetRefCount(), uiLeaderCount);
    }
    // Missing nodes: inactive, and Apply does nothing.
    VnTransformLink lonely(m_leader, nullptr, 0x3, nullptr);
    EXPECT_EQ(lonely.GetActive(), 0u);
    EXPECT_EQ(lonely.GetLeader(), nullptr);
    lonely.Apply();
    VnTransformOffsetLink lonelyOffset(nullptr, m_follower, 0xF, nullptr);
    lonelyOffset.Apply();
    EXPECT_EQ(lonelyOffset.GetDistance(), 0.0f);
}
