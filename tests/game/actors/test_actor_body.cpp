// The actor's collision body in the actor room with a physics manager: the
// body made at the first update, its sizes standing and crouched, and the
// contact response worked by hand: walls push along their normal and the
// correction cancels only the movement into the wall, walkable ground never
// pushes, actor pushes scale by the response types and stay horizontal,
// pushes along an axis count once per side, and a broken body position is
// refused with one message.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnContactManifold.h"
#include "tests/support/engine/VnTestActorRoom.h"

namespace
{
class ActorBody : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pSaved = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &m_manager;
        m_pRoom = std::make_unique<VnTestActorRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
        m_pHero = m_pRoom->Hero();
        ASSERT_NE(nullptr, m_pHero);
        m_pRoom->Frame();
        m_pRoom->Frame();
        m_pEntity = m_pHero->GetEntityTransform();
        ASSERT_NE(nullptr, m_pEntity);
        ASSERT_NE(nullptr, m_pHero->m_Physics.m_pBody);
        // The room has no navigation mesh, which switches physics off; these tests drive the hooks themselves.
        m_pHero->m_Physics.PhysicsCollision = 1;
    }
    void TearDown() override
    {
        m_pRoom.reset();
        VnPhysicsManager::ms_pInstance = m_pSaved;
    }
    VnActorPhysicsSettings& Settings()
    {
        return const_cast<VnDefActorNode*>(m_pHero->GetActorDefinition())->m_Physics;
    }
    // One contact of the hero's body (first object) against pOther.
    static void AddPoint(VnContactManifold& m, const VnVector4& point, const VnVector4& normal, float fDepth,
                         const VnCollisionTriangle* pTriangle)
    {
        VnContactPoint& p = m.m_Points[m.m_uiNumPoints++];
        p.worldA = p.worldB = point;
        p.normal = normal;
        p.depth = fDepth;
        p.triangle = pTriangle;
        p.flags = VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B | VN_CONTACT_IN_USE;
    }
    // Begins a physics frame with the motion delta and puts the body where the step predicts it.
    VnVector4 BeginFrame(const VnVector4& delta)
    {
        m_pHero->m_vMotionDelta = delta;
        m_pHero->m_Physics.OnFrameBegin();
        VnSgActorRigidBodyNode* pBody = m_pHero->m_Physics.m_pBody;
        pBody->position = m_pHero->m_Physics.m_vBodyTarget + delta;
        pBody->position.w = 0.0f;
        return pBody->position;
    }

    VnPhysicsManager m_manager;
    VnManagerBase* m_pSaved = nullptr;
    std::unique_ptr<VnTestActorRoom> m_pRoom;
    VnSgActorNode* m_pHero = nullptr;
    VnSgTransformNode* m_pEntity = nullptr;
};
} // namespace

TEST_F(ActorBody, TheBodyIsMadeAtTheFirstUpdateAndSizedStandingOrCrouched)
{
    VnActorPhysics& physics = m_pHero->m_Physics;
    ASSERT_EQ(1u, m_manager.GetBodies().size());
    EXPECT_EQ(physics.m_pBody, m_manager.GetBodies()[0]);
    EXPECT_STREQ("HeroBody:0_ActorCollision", physics.m_pBody->name.GetCStr());
    EXPECT_EQ(0u, physics.m_pBody->motionFlags & VN_MOTION_GRAVITY);
    EXPECT_EQ(VN_ACTIVATION_NEVER_SLEEPS, physics.m_pBody->GetActivationState());
    auto* pShape = dynamic_cast<VnActorCapsuleShape*>(physics.m_pBody->shape);
    ASSERT_NE(nullptr, pShape);
    EXPECT_EQ(2u, pShape->userKind);
    // Standing (the update sized it): 1.8 high with 0.75 x 0.5 radius, centred 1.0 up.
    EXPECT_FLOAT_EQ(0.375f, pShape->radius);
    EXPECT_FLOAT_EQ(0.9f, pShape->halfHeight);
    EXPECT_FLOAT_EQ(1.0f, physics.m_vBodyOffset.y);
    physics.SetCapsuleSize(true);
    EXPECT_FLOAT_EQ(0.5f, pShape->radius);
    EXPECT_FLOAT_EQ(0.4f, pShape->halfHeight);
    EXPECT_FLOAT_EQ(0.5f, physics.m_vBodyOffset.y);
    EXPECT_FLOAT_EQ(0.8f, physics.m_fCapsuleHeight);
    // Synchronised to the actor: entity translation + offset.
    physics.SyncBodyToActor();
    const VnMatrix44 world = m_pHero->GetEntityWorldMatrix();
    EXPECT_NEAR(world.vTran.x, physics.m_pBody->position.x, 1e-6f);
    EXPECT_NEAR(world.vTran.y + 0.5f, physics.m_pBody->position.y, 1e-6f);
    // Released at the reset: out of the manager, switches back on.
    physics.PhysicsResponse = 0;
    physics.ReleaseBody();
    EXPECT_EQ(0u, m_manager.GetBodies().size());
    EXPECT_EQ(nullptr, physics.m_pListener);
    EXPECT_EQ(1u, physics.PhysicsCollision);
    EXPECT_EQ(1u, physics.PhysicsResponse);
}

TEST_F(ActorBody, AWallPushesAlongItsNormalAndTheActorKeepsItsSidewaysMotion)
{
    // Motion (0.1, 0, 0.1); a wall 0.4 m to the +x of the predicted body, its
    // normal (-1, 0, 0), 0.05 m deep: push (-0.05, 0, 0). The correction
    // handed back is target - wanted = (-0.05, 0, 0): the actor moves (0.05, 0, 0.1).
    VnSgRigidBodyNode wall{VnSgRigidBodyNode::NavigationBody{}};
    VnCollisionTriangle tri;
    tri.faceNormal = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 before = m_pEntity->GetLocalMatrix()->vTran;
    const VnVector4 body = BeginFrame(VnVector4(0.1f, 0.0f, 0.1f, 0.0f));
    VnContactManifold m;
    m.m_pObjectA = m_pHero->m_Physics.m_pBody;
    m.m_pObjectB = &wall;
    AddPoint(m, body + VnVector4(0.4f, 0.0f, 0.0f, 0.0f), tri.faceNormal, 0.05f, &tri);
    m_pHero->m_Physics.OnContactManifold(m);
    EXPECT_EQ(VN_CONTACT_IN_USE, m.m_Points[0].flags); // the solver never answers it
    m_pHero->m_Physics.PostStep();
    EXPECT_NEAR(-0.05f, m_pHero->m_Physics.m_vCorrection.x, 1e-6f);
    m_pHero->m_Physics.OnFrameEnd();
    const VnVector4 after = m_pEntity->GetLocalMatrix()->vTran;
    EXPECT_NEAR(0.05f, after.x - before.x, 1e-5f);
    EXPECT_NEAR(0.0f, after.y - before.y, 1e-5f);
    EXPECT_NEAR(0.1f, after.z - before.z, 1e-5f);
    EXPECT_EQ(1u, m_pHero->m_Physics.m_uiSubSteps);
}

TEST_F(ActorBody, WalkableGroundNeverPushesSteepOrMarkedTrianglesDo)
{
    // cos 50 degrees = 0.642788. Each contact lies 1 m behind the body along
    // its normal, 0.1 m deep: the push is 0.1 x n when the triangle pushes.
    VnSgRigidBodyNode ground{VnSgRigidBodyNode::NavigationBody{}};
    VnSurfaceWords marked;
    marked.m_uiLogicFlags = 0x100;
    struct Case
    {
        float fNx, fNy;
        const VnSurfaceWords* pSurface;
        bool bPushes;
    };
    const Case cases[] = {{0.759934f, 0.65f, nullptr, false},
                          {0.776595f, 0.63f, nullptr, true},
                          {0.0f, 1.0f, nullptr, false},
                          {0.0f, 1.0f, &marked, true}};
    for (const Case& c : cases) {
        VnCollisionTriangle tri;
        tri.faceNormal = VnVector4(c.fNx, c.fNy, 0.0f, 0.0f);
        tri.surfaceWords = c.pSurface;
        const VnVector4 body = BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        VnContactManifold m;
        m.m_pObjectA = m_pHero->m_Physics.m_pBody;
        m.m_pObjectB = &ground;
        AddPoint(m, body - tri.faceNormal, tri.faceNormal, 0.1f, &tri);
        m_pHero->m_Physics.OnContactManifold(m);
        const VnVector4 push = m_pHero->m_Physics.m_vPushMax + m_pHero->m_Physics.m_vPushMin;
        EXPECT_NEAR(c.bPushes ? 0.1f * c.fNx : 0.0f, push.x, 1e-6f) << c.fNy;
        EXPECT_NEAR(c.bPushes ? 0.1f * c.fNy : 0.0f, push.y, 1e-6f) << c.fNy;
        EXPECT_EQ(0u, m.m_Points[0].flags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B));
    }
}

TEST_F(ActorBody, PushesAlongAnAxisCountOncePerSideAndOppositePushesAdd)
{
    // Two walls pushing -x by 0.05 and 0.02 count as -0.05; one pushing +x by 0.03 adds: -0.02.
    VnSgRigidBodyNode walls{VnSgRigidBodyNode::NavigationBody{}};
    VnCollisionTriangle left, right;
    left.faceNormal = VnVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    right.faceNormal = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 body = BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    VnContactManifold m;
    m.m_pObjectA = m_pHero->m_Physics.m_pBody;
    m.m_pObjectB = &walls;
    AddPoint(m, body - left.faceNormal, left.faceNormal, 0.05f, &left);
    AddPoint(m, body - left.faceNormal, left.faceNormal, 0.02f, &left);
    AddPoint(m, body - right.faceNormal, right.faceNormal, 0.03f, &right);
    // A contact without a triangle adds nothing.
    AddPoint(m, body - left.faceNormal, left.faceNormal, 0.5f, nullptr);
    m_pHero->m_Physics.OnContactManifold(m);
    m_pHero->m_Physics.PostStep();
    EXPECT_NEAR(-0.02f, m_pHero->m_Physics.m_vCorrection.x, 1e-6f);
    EXPECT_NEAR(body.x - 0.02f, m_pHero->m_Physics.m_vBodyTarget.x, 1e-5f);
}

TEST_F(ActorBody, ActorPushesScaleByResponseTypeAndStayHorizontal)
{
    // The other capsule is the manifold's first body, so the normal (0.6, 0.8, 0)
    // is turned round for the hero: (-0.6, -0.8, 0), flattened to (-0.6, 0, 0);
    // depth 0.1: HARD-HARD -0.06, HARD-SOFT -0.03, SOFT-SOFT -0.0075.
    VnSgActorRigidBodyNode other(m_pHero);
    auto* pShape = new VnActorCapsuleShape(0.5f, 1.0f);
    pShape->userKind = VN_ACTOR_CAPSULE_USER_KIND;
    other.SetShape(pShape);
    struct Case
    {
        uint32_t uiReceive, uiType;
        float fPush;
    };
    const Case cases[] = {{1, 1, -0.06f}, {1, 2, -0.0075f}, {0, 1, 0.0f}};
    for (const Case& c : cases) {
        Settings().RecieveActorCollision = c.uiReceive;
        Settings().GiveActorCollision = 1;
        Settings().ActorCollisionResponseType = c.uiType;
        const VnVector4 body = BeginFrame(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        VnContactManifold m;
        m.m_pObjectA = &other;
        m.m_pObjectB = m_pHero->m_Physics.m_pBody;
        AddPoint(m, body + VnVector4(1.0f, 0.0f, 0.0f, 0.0f), VnVector4(0.6f, 0.8f, 0.0f, 0.0f), 0.1f, nullptr);
        m_pHero->m_Physics.OnContactManifold(m);
        const VnVector4 push = m_pHero->m_Physics.m_vPushMax + m_pHero->m_Physics.m_vPushMin;
        EXPECT_NEAR(c.fPush, push.x, 1e-6f) << c.uiReceive << " " << c.uiType;
        EXPECT_EQ(0.0f, push.y);
        EXPECT_EQ(0u, m.m_Points[0].flags & (VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B));
    }
    EXPECT_FLOAT_EQ(0.5f, VnActorResponseScale(1, 2));
    EXPECT_FLOAT_EQ(0.5f, VnActorResponseScale(2, 1));
    EXPECT_FLOAT_EQ(0.0f, VnActorResponseScale(0, 1));
    other.m_pActor = nullptr;
}

TEST_F(ActorBody, ABrokenBodyPositionIsRefusedWithOneMessage)
{
    const VnVector4 before = m_pEntity->GetLocalMatrix()->vTran;
    BeginFrame(VnVector4(0.0f, 0.0f, 0.1f, 0.0f));
    m_pHero->m_Physics.m_vCorrection = VnVector4(0.1f, 0.0f, 0.0f, 0.0f);
    m_pHero->m_Physics.m_vBodyTarget.x = std::numeric_limits<float>::quiet_NaN();
    const size_t uiErrors = m_pRoom->m_services.m_errors.size();
    m_pHero->m_Physics.OnFrameEnd();
    EXPECT_EQ(uiErrors + 1, m_pRoom->m_services.m_errors.size());
    const VnVector4 after = m_pEntity->GetLocalMatrix()->vTran;
    // The actor takes its own step and the body is back at it.
    EXPECT_NEAR(0.1f, after.z - before.z, 1e-5f);
    EXPECT_EQ(before.x, after.x);
    EXPECT_TRUE(std::isfinite(m_pHero->m_Physics.m_pBody->position.x));
}
