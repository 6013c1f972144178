// The overlap pair cache and the contact manifolds: ordering and growth of
// pairs, removal, and the manifold's matching, replacement and refresh rules.
#include <gtest/gtest.h>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnOverlapPairCache.h"

namespace
{
VnSAPObject* Obj(uintptr_t n) { return reinterpret_cast<VnSAPObject*>(n * 16); }

// Two unit boxes placed at given positions, in one world.
struct TwoBodies : ::testing::Test
{
    CollisionQuery world;
    VnSgRigidBodyNode a, b;
    void SetUp() override
    {
        a.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        b.SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        Place(a, 0, 1, 0);
        Place(b, 0, 0, 0);
        world.AddObject(&a);
        world.AddObject(&b);
    }
    void TearDown() override
    {
        world.RemoveObject(&a);
        world.RemoveObject(&b);
    }
    static void Place(VnSgBodyNode& body, float x, float y, float z)
    {
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(x, y, z, 1.0f);
        body.SetWorldTransform(m);
    }
    // A contact on the face between the boxes: a point on A at (x, 0.49, z), on B at (x, 0.5, z).
    static VnContactPoint* Touch(VnContactManifold& m, VnCollisionObject& other, float x, float z, float depth)
    {
        return m.AddContactPoint(&other, VnVector4(0, 1, 0), VnVector4(x, 0.5f - depth, z), VnVector4(x, 0.5f, z),
                                 depth);
    }
};
} // namespace

TEST(OverlapPairCache, IdsAreOrderedAndObjectsKeepTheirPlaces)
{
    OverlapPairCache cache;
    cache.Reserve(64);
    VnOverlapPair* p = cache.AddPair(5, 3, Obj(1), Obj(2), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cache.AddPair(3, 5, Obj(2), Obj(1), 0), p);
    EXPECT_EQ(p->m_uiIdA, 3);
    EXPECT_EQ(p->m_uiIdB, 5);
    EXPECT_EQ(p->m_pObjectA, Obj(1));
    EXPECT_EQ(p->m_pObjectB, Obj(2));
    EXPECT_EQ(p->m_iManifold, -1);
    EXPECT_EQ(cache.AddPair(4, 4, Obj(1), Obj(2), 0), nullptr);
    EXPECT_EQ(cache.RemovePair(4, 4, 0), 0);
    // Keys tell pairs of the same ids apart.
    EXPECT_NE(cache.AddPair(3, 5, Obj(1), Obj(2), 7), p);
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST(OverlapPairCache, HashIsWangsIntegerHash)
{
    // (ids 0, 0): k = 0 -> worked through the six steps by hand.
    // k += ~(k << 15): 0xFFFFFFFF; k ^= k >> 10: 0xFFC00000; k += k << 3: 0xFDC00000;
    // k ^= k >> 6: 0xFDC00000 ^ 0x03F70000 = 0xFE370000; k += ~(k << 11): 0xFE370000 + ~0xB8000000 = 0xFE370000 +
    // 0x47FFFFFF = 0x4636FFFF (mod 2^32); k ^= k >> 16: 0x4636FFFF ^ 0x00004636 = 0x4636B9C9.
    EXPECT_EQ(OverlapPairCache::PairHash(0, 0, 0xFFFFFFFFu), 0x4636B9C9u);
}

TEST(OverlapPairCache, GrowsByDoublingAndEveryPairStaysFindable)
{
    OverlapPairCache cache;
    // A set that never reserved still takes pairs.
    ASSERT_NE(cache.AddPair(1, 2, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(cache.GetCapacity(), 2u);
    cache.RemovePair(1, 2, 0);
    cache.Reserve(64);
    for (uint32_t i = 0; i < 64; ++i) cache.AddPair(i, 1000 + i, nullptr, nullptr, 0);
    EXPECT_EQ(cache.GetCapacity(), 64u);
    cache.AddPair(64, 1064, nullptr, nullptr, 0);
    EXPECT_EQ(cache.GetCapacity(), 128u);
    for (uint32_t i = 0; i <= 64; ++i) ASSERT_NE(cache.Find(i, 1000 + i, 0), nullptr) << i;
    EXPECT_EQ(cache.Find(1, 1000, 0), nullptr);
}

TEST(OverlapPairCache, RemovingFromTheMiddleMovesTheLastPairIntoItsSlot)
{
    OverlapPairCache cache;
    cache.Reserve(8);
    for (uint32_t i = 0; i < 5; ++i) cache.AddPair(i, 10 + i, nullptr, nullptr, 0);
    EXPECT_EQ(cache.RemovePair(11, 1, 0), 1);
    EXPECT_EQ(cache.GetCount(), 4u);
    EXPECT_EQ(cache.GetPair(1).m_uiIdA, 4);
    EXPECT_EQ(cache.Find(4, 14, 0), &cache.GetPair(1));
    EXPECT_EQ(cache.RemovePair(1, 11, 0), 0);
    // The last pair goes without a move.
    EXPECT_EQ(cache.RemovePair(3, 13, 0), 1);
    EXPECT_EQ(cache.GetCount(), 3u);
    for (uint32_t i : {0u, 2u, 4u}) EXPECT_NE(cache.Find(i, 10 + i, 0), nullptr);
}

TEST_F(TwoBodies, SameObjectsWithTwoKeysGetTwoManifolds)
{
    ContactManifoldCache& cache = world.GetManifolds();
    VnContactManifold* m0 = cache.GetManifold(&a, &b, &world, 0);
    VnContactManifold* m7 = cache.GetManifold(&a, &b, &world, 7);
    ASSERT_NE(m0, nullptr);
    EXPECT_NE(m0, m7);
    EXPECT_EQ(cache.GetManifold(&b, &a, &world, 0), m0);
    EXPECT_EQ(m0->m_pObjectA, &a);
    EXPECT_EQ(m0->m_pWorld, &world);
}

TEST_F(TwoBodies, APointAddedAgainNearbyIsRefilledAndKeepsItsImpulse)
{
    VnContactManifold* m = world.GetManifolds().GetManifold(&a, &b, &world, 0);
    VnContactPoint* p = Touch(*m, b, 0.2f, 0.2f, 0.01f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags & 0x7FF, VN_CONTACT_IN_USE | VN_CONTACT_APPLY_A | VN_CONTACT_APPLY_B);
    EXPECT_EQ(p->debugColour, 0xFF00FF00u);
    // The normal comes from B towards A; the point on A is 0.01 below the point on B.
    EXPECT_NEAR(p->depth, 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(p->restitution, 0.25f);
    EXPECT_FLOAT_EQ(p->localA.y, -0.51f); // A's centre is at y = 1
    p->normalImpulse = 3.0f;
    p->age = 0.5f;
    // 0.01 away: squared distance 0.0001 < 0.0004.
    VnContactPoint* q = Touch(*m, b, 0.21f, 0.2f, 0.02f);
    EXPECT_EQ(q, p);
    EXPECT_EQ(m->GetNumPoints(), 1u);
    EXPECT_FLOAT_EQ(q->normalImpulse, 3.0f);
    EXPECT_EQ(q->age, 0.0f);
    // 0.02 away is exactly the limit: a new point.
    Touch(*m, b, 0.23f, 0.2f, 0.02f);
    EXPECT_EQ(m->GetNumPoints(), 2u);
}

// A point's material is the product of its two shapes' values, each kind on
// its own: ice (friction 0) under rubber (1) gives no grip either way round,
// and a bouncy ball (0.5) on a dead floor (0.25) bounces at 0.125.
TEST_F(TwoBodies, APointsMaterialIsTheProductOfBothShapes)
{
    const struct
    {
        float afA[3], afB[3]; // restitution, friction, second friction of A and of B
        float afPoint[3];
    } cases[] = {
        {{0.5f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f}, {0.125f, 0.375f, 0.375f}},
        {{0.25f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.0f}, {0.125f, 0.0f, 0.0f}},
        {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        a.GetActiveShape()->SetMaterial(c.afA[0], c.afA[1], c.afA[2]);
        b.GetActiveShape()->SetMaterial(c.afB[0], c.afB[1], c.afB[2]);
        VnContactManifold* m = world.GetManifolds().GetManifold(&a, &b, &world, 0);
        VnContactPoint* p = Touch(*m, b, 0.2f, 0.2f, 0.01f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->restitution, c.afPoint[0]) << c.afA[0] << " " << c.afB[0];
        EXPECT_EQ(p->friction, c.afPoint[1]) << c.afA[1] << " " << c.afB[1];
        EXPECT_EQ(p->secondFriction, c.afPoint[2]) << c.afA[2] << " " << c.afB[2];
    }
}

TEST_F(TwoBodies, AContactGivenFromTheOtherSideIsTurnedAround)
{
    VnContactManifold* m = world.GetManifolds().GetManifold(&a, &b, &world, 0);
    // The contact's first object is B (point on B first) and its second is A.
    VnContactPoint* p =
        m->AddContactPoint(&a, VnVector4(0, -1, 0), VnVector4(0, 0.5f, 0), VnVector4(0, 0.49f, 0), 0.01f);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->normal.y, 1.0f);
    EXPECT_FLOAT_EQ(p->worldA.y, 0.49f);
    EXPECT_FLOAT_EQ(p->worldB.y, 0.5f);
    EXPECT_FLOAT_EQ(p->rA.y, -0.51f);
}

TEST_F(TwoBodies, AFifthPointReplacesTheOneThatLeavesTheLargestArea)
{
    VnContactManifold* m = world.GetManifolds().GetManifold(&a, &b, &world, 0);
    // Corners of a square; the first is the deepest.
    Touch(*m, b, -0.4f, -0.4f, 0.05f);
    Touch(*m, b, 0.4f, -0.4f, 0.01f);
    Touch(*m, b, 0.4f, 0.4f, 0.01f);
    Touch(*m, b, -0.1f, 0.1f, 0.01f); // a point well inside
    ASSERT_EQ(m->GetNumPoints(), 4u);
    // A new far corner n = (-0.4, -0.51, 0.4) in A's frame; p0 is deepest, so res0 = 0;
    // res1 = |(n - p0) x (p3 - p2)|^2 = |(0, 0.04, 0.8) x (-0.5, 0, -0.3)|^2 = |(-0.012, -0.4, 0.02)|^2 = 0.160544;
    // res2 = |(n - p0) x (p3 - p1)|^2 = |(0, 0.04, 0.8) x (-0.5, 0, 0.5)|^2 = |(0.02, -0.4, 0.02)|^2 = 0.1608;
    // res3 = |(n - p0) x (p2 - p1)|^2 = |(0.032, 0, 0)|^2 = 0.001024: point 2 is replaced.
    VnContactPoint* p = Touch(*m, b, -0.4f, 0.4f, 0.01f);
    ASSERT_EQ(p, &m->GetPoint(2));
    EXPECT_FLOAT_EQ(m->GetPoint(2).localA.x, -0.4f);
    EXPECT_FLOAT_EQ(m->GetPoint(2).localA.z, 0.4f);
    EXPECT_FLOAT_EQ(m->GetPoint(3).localA.x, -0.1f);
    EXPECT_FLOAT_EQ(m->GetPoint(0).depth, 0.05f); // the deepest stays
}

TEST_F(TwoBodies, RefreshSparesNewPointsAndDropsAgedSeparatedOnes)
{
    ContactManifoldCache& cache = world.GetManifolds();
    VnContactManifold* m = cache.GetManifold(&a, &b, &world, 0);
    Touch(*m, b, 0.2f, 0.2f, 0.01f);
    Place(a, 0, 1.5f, 0); // separated by 0.49
    cache.ProcessManifolds();
    ASSERT_EQ(cache.GetCount(), 1u) << "a new point survives its first refresh";
    ASSERT_EQ(m->GetNumPoints(), 1u);

    // Aged, 0.019 apart along the normal: kept.
    Place(a, 0, 1.0f + 0.01f + 0.019f, 0);
    m->GetPoint(0).age = 1.0f / 60.0f;
    cache.ProcessManifolds();
    EXPECT_EQ(m->GetNumPoints(), 1u);
    EXPECT_NEAR(m->GetPoint(0).depth, -0.019f, 1e-5f);

    // A sideways drift of 0.03 (squared 0.0009 > 0.0004) drops it, and with it the pair.
    Place(a, 0.03f, 1.0f, 0);
    cache.ProcessManifolds();
    EXPECT_EQ(cache.GetCount(), 0u);

    // The freed manifold is reused by the next new pair.
    EXPECT_EQ(cache.GetManifold(&a, &b, &world, 3), m);
    EXPECT_EQ(m->GetNumPoints(), 0u);
}

TEST_F(TwoBodies, PointsGoWhenTheyAgeApartOrAnObjectLeavesTheBroadphase)
{
    struct Case
    {
        const char* what;
        float fLift; // separation along the normal after filling
        bool bLeave; // A leaves the broad phase
        bool bDrop;  // drop bit set
        uint32_t uiLeft;
    };
    const Case cases[] = {
        {"0.021 apart", 0.01f + 0.021f, false, false, 0},
        {"still touching", 0.0f, false, false, 1},
        {"drop bit", 0.0f, false, true, 0},
        {"left the broad phase", 0.0f, true, false, 0},
    };
    for (const Case& c : cases) {
        Place(a, 0, 1.0f, 0);
        a.SetInBroadphase(true);
        ContactManifoldCache& cache = world.GetManifolds();
        VnContactManifold* m = cache.GetManifold(&a, &b, &world, 0);
        VnContactPoint* p = Touch(*m, b, 0.1f, 0.1f, 0.01f);
        p->age = 0.1f;
        if (c.bDrop) p->flags |= VN_CONTACT_DROP;
        Place(a, 0, 1.0f + c.fLift, 0);
        if (c.bLeave) a.SetInBroadphase(false);
        m->RefreshContactPoints();
        EXPECT_EQ(m->GetNumPoints(), c.uiLeft) << c.what;
        world.GetManifolds().RemoveObjectPairs(&a);
        EXPECT_EQ(world.GetManifolds().GetCount(), 0u) << c.what;
    }
}

// A manifold refreshed while its objects rest (one static, one asleep) is
// refreshed again only when something changed; a point that was new at the
// last refresh, and so spared its tests, has aged since: it is tested now.
TEST_F(TwoBodies, APointNewAtARestingRefreshIsTestedOnceItHasAged)
{
    b.SetStatic(true);
    a.SetActivationState(VN_ACTIVATION_SLEEPING);
    ContactManifoldCache& cache = world.GetManifolds();
    VnContactManifold* m = cache.GetManifold(&a, &b, &world, 0);
    // Held on A at y 0.55, on B at 0.5: 0.05 apart along the normal.
    Touch(*m, b, 0.2f, 0.2f, -0.05f);
    cache.ProcessManifolds();
    ASSERT_EQ(m->GetNumPoints(), 1u) << "new: spared";
    m->GetPoint(0).age = 1.0f / 60.0f; // the solver ages it; nothing moves
    cache.ProcessManifolds();
    EXPECT_EQ(cache.GetCount(), 0u) << "aged and 0.05 apart: dropped, and the pair with it";

    // A touching point tested at a resting refresh stays at the next ones.
    m = cache.GetManifold(&a, &b, &world, 0);
    Touch(*m, b, 0.2f, 0.2f, 0.01f)->age = 1.0f / 60.0f;
    Touch(*m, b, -0.2f, -0.2f, 0.01f);
    for (int i = 0; i < 3; ++i) {
        cache.ProcessManifolds();
        ASSERT_EQ(m->GetNumPoints(), 2u) << i;
        m->GetPoint(0).age += 1.0f / 60.0f;
        m->GetPoint(1).age += 1.0f / 60.0f;
    }
    EXPECT_NEAR(m->GetPoint(1).depth, 0.01f, 1e-6f);
    world.GetManifolds().RemoveObjectPairs(&a);
}
