// Ray probes: registered casts through their own overlap list, ignore and
// filter, the coherent re-test, and registration that never leaves a proxy.
#include <gtest/gtest.h>

#include <memory>

#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "tests/physics/test_physics_util.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
int32_t RejectAll(VnCollisionObject*, void*) { return 0; }

// A manager (the world probes fall back to) with a floor triangle under
// x 0..4, z 0..4 and a box floating over it.
struct ProbeScene : ::testing::Test
{
    VnPhysicsManager manager;
    VnManagerBase* pSavedInstance = nullptr;
    VnNodeRef ref;
    VnCollObject_Mesh* mesh = nullptr;
    VnSurfaceWords words{0, 0x80};
    VnSgRigidBodyNode ground, box;

    void SetUp() override
    {
        pSavedInstance = VnPhysicsManager::ms_pInstance;
        VnPhysicsManager::ms_pInstance = &manager;
        mesh = VnTestMeshOf(VnTestFloorTriangle(8.0f), words, ref);
        ASSERT_NE(mesh, nullptr);
        ground.SetShape(new VnCollMeshShape(mesh));
        ground.SetWorldTransform(VnTestTranslation(0, 0, 0));
        ground.SetStatic(true);
        box.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        box.SetWorldTransform(VnTestTranslation(1, 3, 1));
        box.motionFlags = 0;
        manager.AddStaticBody(&ground);
        manager.AddBody(&box);
    }
    void TearDown() override
    {
        manager.RemoveAllBodies();
        VnPhysicsManager::ms_pInstance = pSavedInstance;
    }
};
} // namespace

TEST_F(ProbeScene, RegisteredCastsHonourIgnoreAndFilter)
{
    VnRayProbe probe;
    probe.SetWorld(manager.GetCollisionWorld(), 1);
    ASSERT_GE(probe.m_iProxy, 0);
    const VnVector4 from(1, 10, 1), down(0, -20, 0);
    ASSERT_EQ(probe.CastRay(from, down, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &box);
    EXPECT_NEAR(probe.GetHit()->m_fFraction, 6.5f / 20.0f, 1e-4f);
    ASSERT_EQ(probe.CastRay(from, down, 0xFFFFFFFF, &box, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &ground);
    EXPECT_FLOAT_EQ(probe.GetHit()->m_fFraction, 0.5f);
    probe.SetFilter(&RejectAll, nullptr);
    EXPECT_EQ(probe.CastRay(from, down, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(probe.HasHit(), 0);

    // A probe's own proxy is never hit, by itself or by RayCast.
    VnRayHit hit;
    const VnVector4 far(50, 10, 50);
    EXPECT_EQ(manager.GetCollisionWorld()->RayCast(&hit, &far, &down, 0xFFFFFFFF, 0xFFFFFFFF, 1), 0);
    EXPECT_EQ(manager.GetCollisionWorld()->GetBroadphase().GetCount(), 0u);
}

TEST_F(ProbeScene, WithoutAWorldTheIgnoreAndFilterDoNotApply)
{
    VnRayProbe probe;
    probe.SetFilter(&RejectAll, nullptr);
    const VnVector4 from(1, 10, 1), down(0, -20, 0);
    ASSERT_EQ(probe.CastRay(from, down, 0xFFFFFFFF, &box, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &box);
}

TEST_F(ProbeScene, CoherentReTestKeepsTheLastTriangleUntilCleared)
{
    VnRayProbe probe;
    probe.SetWorld(manager.GetCollisionWorld(), 1);
    probe.SetCoherent(1);
    const VnVector4 from(3, 10, 3), down(0, -20, 0);
    ASSERT_EQ(probe.CastRay(from, down, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &ground);
    // The box moves between: the re-test still answers the triangle, at the new segment's fraction.
    box.SetWorldTransform(VnTestTranslation(3, 3, 3));
    const VnVector4 from2(3.1f, 5, 3), down2(0, -10, 0);
    ASSERT_EQ(probe.CastRay(from2, down2, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &ground);
    EXPECT_FLOAT_EQ(probe.GetHit()->m_fFraction, 0.5f);
    EXPECT_FLOAT_EQ(probe.GetHit()->m_vPoint.x, 3.1f);
    probe.ClearHit();
    ASSERT_EQ(probe.CastRay(from2, down2, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &box);
}

TEST_F(ProbeScene, RegistrationNeverLeavesAProxyBehind)
{
    SweepAndPrune& sap = manager.GetCollisionWorld()->GetBroadphase();
    const uint32_t uiEndpoints = sap.GetEndpointCount(0);
    auto probe = std::unique_ptr<VnRayProbe>(manager.CreateRayProbe());
    auto other = std::make_unique<VnRayProbe>();
    probe->SetWorld(manager.GetCollisionWorld(), 1);
    other->SetWorld(manager.GetCollisionWorld(), 1);
    const VnVector4 from(1, 10, 1), down(0, -20, 0);
    probe->CastRay(from, down, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF);
    other->CastRay(from, down, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF);
    // Two probes with overlapping boxes never list each other.
    for (VnRayProbe* p : {probe.get(), other.get()})
        for (uint32_t i = 0; i < p->m_Overlaps.GetCount(); ++i) {
            EXPECT_NE(p->m_Overlaps.GetPair(i).m_pObjectA, probe.get() == p ? other.get() : probe.get());
            EXPECT_NE(p->m_Overlaps.GetPair(i).m_pObjectB, probe.get() == p ? other.get() : probe.get());
        }
    EXPECT_EQ(sap.GetEndpointCount(0), uiEndpoints + 4);
    // A null world unregisters first; deleting a registered probe removes its proxy.
    probe->SetWorld(nullptr, 1);
    EXPECT_EQ(probe->m_iProxy, -1);
    other.reset();
    EXPECT_EQ(sap.GetEndpointCount(0), uiEndpoints);
}

TEST_F(ProbeScene, AProbeOutlivingItsWorldFallsBackToTheManagersWorld)
{
    auto world = std::make_unique<CollisionQuery>();
    VnRayProbe probe;
    probe.SetWorld(world.get(), 1);
    ASSERT_GE(probe.m_iProxy, 0);
    world.reset();
    EXPECT_EQ(probe.m_pWorld, nullptr);
    EXPECT_EQ(probe.m_iProxy, -1);
    // The cast goes to the manager's world (the box over the floor); the
    // destructor then has no proxy to remove from the freed world.
    const VnVector4 from(1, 10, 1), down(0, -20, 0);
    ASSERT_EQ(probe.CastRay(from, down, 0xFFFFFFFF, nullptr, 0, 0xFFFFFFFF), 1);
    EXPECT_EQ(probe.GetHit()->m_pObject, &box);
}

TEST_F(ProbeScene, ARayAlongTheEdgeOfAnObjectsBoxHitsItAsTheWorldsCastDoes)
{
    // The floor's box is x 0..8, y 0..0, z 0..8: these rays touch it only on
    // a face (x = 0, z = 8, or lying in its plane), where a box query counts
    // the floor as met; the registered probe must see it too.
    struct Case
    {
        VnVector4 from, delta;
        float fFraction;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, -2, 0}, 0.5f},    // down the face x = 0
        {{2, 1, 0}, {0, -2, 0}, 0.5f},    // down the face z = 0
        {{4, 0.5f, 4}, {0, -1, 0}, 0.5f}, // inside, for comparison
    };
    VnRayProbe probe;
    probe.SetWorld(manager.GetCollisionWorld(), 1);
    for (const Case& c : cases) {
        VnRayHit hit;
        ASSERT_EQ(manager.GetCollisionWorld()->RayCast(&hit, &c.from, &c.delta, 0xFFFFFFFF, 0xFFFFFFFF, 0), 1);
        ASSERT_EQ(probe.CastRay(c.from, c.delta, 0xFFFFFFFF, &box, 0, 0xFFFFFFFF), 1) << c.from.x << " " << c.from.z;
        EXPECT_EQ(probe.GetHit()->m_pObject, &ground);
        EXPECT_FLOAT_EQ(probe.GetHit()->m_fFraction, c.fFraction);
    }
}
