// Body instance nodes: static bodies follow the node with the velocity of the
// move, dynamic ones are left to the simulation, and the node's end takes its
// bodies out of the physics manager.
#include <gtest/gtest.h>

#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnDefCollisionNode.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnSgBodyInstanceNode.h"

namespace
{
float g_fTestFrameTime = 1.0f / 30.0f;
float TestFrameTime() { return g_fTestFrameTime; }

struct InstanceScene : ::testing::Test
{
    VnPhysicsManager manager;
    VnManagerBase* pSaved = nullptr;
    float (*pfnSaved)() = nullptr;
    void SetUp() override
    {
        pSaved = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &manager;
        pfnSaved = VnSgBodyInstanceNode::ms_pfnFrameTime;
        VnSgBodyInstanceNode::ms_pfnFrameTime = &TestFrameTime;
        g_fTestFrameTime = 1.0f / 30.0f;
    }
    void TearDown() override
    {
        VnPhysicsManager::ms_pInstance = pSaved;
        VnSgBodyInstanceNode::ms_pfnFrameTime = pfnSaved;
    }
    static VnSgRigidBodyNode* NewBody(bool bStatic)
    {
        auto* pBody = new VnSgRigidBodyNode();
        pBody->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        pBody->SetWorldTransform(VnMatrix44::MakeIdentity());
        pBody->SetStatic(bStatic);
        return pBody;
    }
    // A body instance node holding a static body (among the world's static ones) and a dynamic one (in the
    // simulation); the test keeps the node by its reference.
    struct NodeAndBodies
    {
        VnNodeRef ref;
        VnSgBodyInstanceNode* pNode;
        VnSgRigidBodyNode* pStatic;
        VnSgRigidBodyNode* pDynamic;
    };
    NodeAndBodies NodeWithAStaticAndADynamicBody()
    {
        auto* pNode = new VnSgBodyInstanceNode();
        NodeAndBodies out{pNode, pNode, NewBody(true), NewBody(false)};
        manager.AddStaticBody(out.pStatic);
        manager.AddBody(out.pDynamic);
        pNode->AddBody(out.pStatic);
        pNode->AddBody(out.pDynamic);
        return out;
    }
    static void MoveNode(VnSgBodyInstanceNode& node, const VnMatrix44& m)
    {
        node.GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = m;
    }
};
} // namespace

TEST_F(InstanceScene, StaticBodiesFollowTheNodeWithTheVelocityOfTheMove)
{
    auto [ref, node, platform, crate] = NodeWithAStaticAndADynamicBody();

    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran.Set(1, 0, 0, 1);
    MoveNode(*node, m);
    node->OnTransformUpdated();
    EXPECT_FLOAT_EQ(platform->linearVelocity.x, 30.0f);
    EXPECT_FLOAT_EQ(platform->worldTransform.vTran.x, 1.0f);
    EXPECT_EQ(crate->worldTransform.vTran.x, 0.0f);
    EXPECT_EQ(crate->linearVelocity, VnVector4(0, 0, 0));

    // A quarter turn about z meets the singular case: (0, 0, +-pi/2) / dt.
    VnMatrix44 turn({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1});
    MoveNode(*node, turn);
    node->OnTransformUpdated();
    EXPECT_FLOAT_EQ(platform->linearVelocity.x, 0.0f);
    EXPECT_NEAR(std::fabs(platform->angularVelocity.z), 1.5707964f * 30.0f, 1e-3f);
    EXPECT_EQ(platform->angularVelocity.x, 0.0f);

    // A paused clock still carries the bodies and leaves their velocities.
    g_fTestFrameTime = 0.0f;
    const VnVector4 before = platform->angularVelocity;
    m.vTran.Set(5, 0, 0, 1);
    MoveNode(*node, m);
    node->OnTransformUpdated();
    EXPECT_FLOAT_EQ(platform->worldTransform.vTran.x, 5.0f);
    EXPECT_EQ(platform->angularVelocity, before);

    // The node's end removes both bodies from the manager (and deletes them).
    ref = nullptr;
    EXPECT_TRUE(manager.GetBodies().empty());
    EXPECT_TRUE(manager.GetStaticBodies().empty());
}

TEST_F(InstanceScene, AnAnimatorChannelTrackOfTheDefinitionReachesItsInstances)
{
    struct Case
    {
        const char* m_pcName;
        uint32_t m_uiKind;
        int32_t m_iValue;
        int32_t m_iExpected;
    };
    const Case aCases[] = {
        {"m_iAnimatorControlChannelIndex", VN_ATTR_INT32, 3, 3},
        {"m_iAnimatorControlChannelIndex", VN_ATTR_UINT32, 7, 7},
        // Another name, or a value of another kind, leaves the default.
        {"m_iAnimatorChannel", VN_ATTR_INT32, 3, -1},
        {"m_iAnimatorControlChannelIndex", VN_ATTR_FLOAT, 0x40400000, -1},
    };
    for (const Case& c : aCases) {
        VnTNodeRef<VnDefCollisionNode> definition(new VnDefCollisionNode());
        definition->SetAttributeTracks(VnAttributeTrack::CreateFixed(c.m_pcName, c.m_uiKind, &c.m_iValue));
        ASSERT_NE(definition->GetAttributeTracks(), nullptr) << c.m_pcName;
        VnTNodeRef<VnSgNode> instance;
        ASSERT_EQ(definition->CreateInstance(instance, 0, "Channel", nullptr, 0), 1);
        auto* pNode = dynamic_cast<VnSgBodyInstanceNode*>(instance.Get());
        ASSERT_NE(pNode, nullptr);
        EXPECT_EQ(pNode->GetAnimatorChannel(), c.m_iExpected) << c.m_pcName << " kind " << c.m_uiKind;
        instance->Cleanup();
    }
}

// A gate's wall: stopped, the node's static body is out of the collision world (a ray through it meets nothing),
// triggered again it holds once more; a dynamic body of the node is left to the simulation's own rule.
TEST_F(InstanceScene, AStoppedNodesStaticBodiesLeaveTheWorldUntilItIsTriggered)
{
    auto [ref, node, wall, crate] = NodeWithAStaticAndADynamicBody();
    // The crate stands 10 m up, off the ray's line.
    VnMatrix44 away = VnMatrix44::MakeIdentity();
    away.vTran.Set(0, 10, 0, 1);
    crate->SetWorldTransform(away);
    auto hitsWall = [this, pWall = wall] {
        VnRayHit hit;
        const VnVector4 from(-5, 0.1f, 0.2f), delta(10, 0, 0);
        manager.GetCollisionWorld()->RayCast(&hit, &from, &delta, 0xFFFFFFFF, 0xFFFFFFFF, 0);
        return hit.m_pObject == pWall;
    };
    ASSERT_TRUE(hitsWall());
    node->StopTrigger();
    EXPECT_FALSE(node->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_FALSE(wall->IsInBroadphase());
    EXPECT_FALSE(hitsWall());
    EXPECT_TRUE(crate->IsInBroadphase());
    // Still the node's and the manager's: placed with the node while out.
    EXPECT_EQ(manager.GetStaticBodies().size(), 1u);
    node->Trigger();
    EXPECT_TRUE(wall->IsInBroadphase());
    EXPECT_TRUE(hitsWall());
}
