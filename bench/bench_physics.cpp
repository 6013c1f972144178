// The physics hot paths: the broad phase moving many proxies a step, the
// refresh of the contact manifolds before solving, and whole sub-steps of a
// falling scene beside Bullet's own dynamics world.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "bench/support/VnBenchRays.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnSweepAndPrune.h"
#include "tests/physics/test_physics_util.h"

namespace
{
// 10,000 unit boxes moving up to kStep metres a step on every axis, turning
// back at the walls of a region of kWidth x kHeight x kWidth metres: "level"
// spreads them over a 1 km square of 100 m height at up to 3 m/s (0.05 m a
// step at 60 steps a second); "dense" packs them into a 60 m cube at up to
// 6 m/s, with about 1,800 overlapping pairs at any time. "Batched" writes a
// step's boxes first and sorts them in once, as the physics step does.
void RunMovingProxies(benchmark::State& state, float kWidth, float kHeight, float kStep, bool bBatched = false)
{
    const int kProxies = static_cast<int>(state.range(0));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> posX(0.0f, kWidth), posY(0.0f, kHeight), vel(-kStep, kStep);
    SweepAndPrune sap;
    struct Proxy
    {
        VnVector4 p, v;
        uint32_t handle;
    };
    std::vector<Proxy> proxies(kProxies);
    VnAabb box;
    const VnVector4 lim(kWidth, kHeight, kWidth);
    for (Proxy& x : proxies) {
        x.p = VnVector4(posX(rng), posY(rng), posX(rng));
        x.v = VnVector4(vel(rng), vel(rng), vel(rng));
        box.Set(x.p, x.p + VnVector4(1, 1, 1));
        x.handle = sap.AddHandle(&box, nullptr);
    }
    for (auto _ : state) {
        if (bBatched) sap.BeginDeferredMoves();
        for (Proxy& x : proxies) {
            x.p += x.v;
            for (int k = 0; k < 3; ++k)
                if (x.p.v[k] < 0.0f || x.p.v[k] > lim.v[k]) x.v.v[k] = -x.v.v[k];
            box.Set(x.p, x.p + VnVector4(1, 1, 1));
            sap.UpdateHandle(&box, x.handle);
        }
        if (bBatched) sap.EndDeferredMoves();
        benchmark::DoNotOptimize(sap.GetCount());
    }
    state.counters["ns_per_proxy"] = benchmark::Counter(static_cast<double>(kProxies) * state.iterations() * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pairs"] = static_cast<double>(sap.GetCount());
}
void BM_BroadphaseMovingProxiesLevel(benchmark::State& state) { RunMovingProxies(state, 1000.0f, 100.0f, 0.05f); }
void BM_BroadphaseMovingProxiesDense(benchmark::State& state) { RunMovingProxies(state, 60.0f, 60.0f, 0.1f); }
BENCHMARK(BM_BroadphaseMovingProxiesLevel)->Arg(10000)->Unit(benchmark::kMillisecond);
void BM_BroadphaseMovingProxiesLevelBatched(benchmark::State& state)
{
    RunMovingProxies(state, 1000.0f, 100.0f, 0.05f, true);
}
void BM_BroadphaseMovingProxiesDenseBatched(benchmark::State& state)
{
    RunMovingProxies(state, 60.0f, 60.0f, 0.1f, true);
}
BENCHMARK(BM_BroadphaseMovingProxiesLevelBatched)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BroadphaseMovingProxiesDenseBatched)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BroadphaseMovingProxiesDense)->Arg(10000)->Unit(benchmark::kMillisecond);

// 2,500 resting pairs of boxes with four aged contact points each: 10,000
// contacts refreshed (world positions, depth and drift tests) per pass.
void BM_ManifoldRefresh(benchmark::State& state)
{
    const int kPairs = static_cast<int>(state.range(0)) / 4;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> bodies;
    ContactManifoldCache cache;
    cache.Reserve(1024);
    for (int i = 0; i < kPairs; ++i) {
        auto a = std::make_unique<VnSgRigidBodyNode>();
        auto b = std::make_unique<VnSgRigidBodyNode>();
        a->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        b->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(static_cast<float>(i % 100) * 2.0f, 0.99f, static_cast<float>(i / 100) * 2.0f, 1.0f);
        a->SetWorldTransform(m);
        m.vTran.y = 0.0f;
        b->SetWorldTransform(m);
        VnContactManifold* pM = cache.GetManifold(a.get(), b.get(), nullptr, 0);
        for (int k = 0; k < 4; ++k) {
            float x = m.vTran.x + ((k & 1) ? 0.4f : -0.4f), z = m.vTran.z + ((k & 2) ? 0.4f : -0.4f);
            VnContactPoint* p =
                pM->AddContactPoint(b.get(), VnVector4(0, 1, 0), VnVector4(x, 0.49f, z), VnVector4(x, 0.5f, z), 0.01f);
            p->age = 1.0f / 60.0f;
        }
        bodies.push_back(std::move(a));
        bodies.push_back(std::move(b));
    }
    for (auto _ : state) {
        cache.ProcessManifolds();
        benchmark::DoNotOptimize(cache.GetCount());
    }
    if (cache.GetCount() != static_cast<uint32_t>(kPairs)) state.SkipWithError("contacts were dropped");
    state.counters["ns_per_contact"] = benchmark::Counter(static_cast<double>(kPairs * 4) * state.iterations() * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManifoldRefresh)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

// 1,000 unit boxes on a 32 x 32 grid 1.5 m apart, dropped from heights of 1 to
// 2.8 m onto a static ground box, stepped at 1/60 s for 8 s (by then they
// rest); the time per step over the whole fall and settle. The peer is
// Bullet's own discrete dynamics world with its sweep-and-prune broad phase on
// the same scene and step. The materials are alike on both sides: Bullet's
// defaults (no bounce, friction 0.5 per body, no damping), set on ours, whose
// own defaults bounce (restitution 0.5 per shape) and damp turning.
namespace
{
constexpr int kBoxCount = 1000;
constexpr int kGridSide = 32;
constexpr int kSettleSteps = 480;
constexpr float kRestitution = 0.0f;
constexpr float kFriction = 0.5f;

VnVector4 BoxStart(int i)
{
    return VnVector4(1.5f * static_cast<float>(i % kGridSide) - 24.0f, 1.0f + 0.3f * static_cast<float>(i % 7),
                     1.5f * static_cast<float>(i / kGridSide) - 24.0f);
}

void BM_BoxesFallingToRest_Vornic(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<VnPhysicsManager>();
        VnSgRigidBodyNode ground;
        ground.SetShape(new VnBoxShape(VnVector4(50, 0.5f, 50)));
        ground.shape->SetMaterial(kRestitution, kFriction, kFriction);
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(0, -0.5f, 0, 1);
        ground.SetWorldTransform(m);
        ground.SetStatic(true);
        manager->AddStaticBody(&ground);
        std::vector<std::unique_ptr<VnSgRigidBodyNode>> boxes;
        for (int i = 0; i < kBoxCount; ++i) {
            auto box = std::make_unique<VnSgRigidBodyNode>();
            box->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
            box->shape->SetMaterial(kRestitution, kFriction, kFriction);
            box->linearDamping = box->angularDamping = 0.0f;
            const VnVector4 p = BoxStart(i);
            m.vTran.Set(p.x, p.y, p.z, 1);
            box->SetWorldTransform(m);
            manager->AddBody(box.get());
            boxes.push_back(std::move(box));
        }
        state.ResumeTiming();
        for (int s = 0; s < kSettleSteps; ++s) manager->Step(1.0f / 60.0f);
        state.PauseTiming();
        int iAwake = 0;
        uint64_t uiHash = 1469598103934665603ull;
        for (auto& box : boxes) {
            iAwake += box->GetActivationState() != VN_ACTIVATION_SLEEPING;
            for (int k = 0; k < 3; ++k)
                uiHash = (uiHash ^ std::bit_cast<uint32_t>(box->worldTransform.vTran.v[k])) * 1099511628211ull;
        }
        state.counters["awake_at_end"] = iAwake;
        // Every resting position, bit for bit: a change in what the step does shows here.
        state.counters["positions_hash"] = static_cast<double>(uiHash % 1000000);
        manager->RemoveAllBodies();
        state.ResumeTiming();
    }
    state.counters["us_per_step"] = benchmark::Counter(static_cast<double>(kSettleSteps) * state.iterations() * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoxesFallingToRest_Vornic)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_BoxesFallingToRest_Bullet(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btAxisSweep3 broadphase(btVector3(-100, -100, -100), btVector3(100, 100, 100));
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity(btVector3(0, -9.81f, 0));
        btBoxShape groundShape(btVector3(50, 0.5f, 50));
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(0, -0.5f, 0));
        btDefaultMotionState groundMotion(t);
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
        ground.setRestitution(kRestitution);
        ground.setFriction(kFriction);
        world.addRigidBody(&ground);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        std::vector<std::unique_ptr<btDefaultMotionState>> motions;
        std::vector<std::unique_ptr<btRigidBody>> boxes;
        for (int i = 0; i < kBoxCount; ++i) {
            const VnVector4 p = BoxStart(i);
            t.setOrigin(btVector3(p.x, p.y, p.z));
            motions.push_back(std::make_unique<btDefaultMotionState>(t));
            boxes.push_back(std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(1.0f, motions.back().get(), &boxShape, inertia)));
            boxes.back()->setRestitution(kRestitution);
            boxes.back()->setFriction(kFriction);
            boxes.back()->setDamping(0.0f, 0.0f);
            world.addRigidBody(boxes.back().get());
        }
        state.ResumeTiming();
        for (int s = 0; s < kSettleSteps; ++s) world.stepSimulation(1.0f / 60.0f, 0);
        state.PauseTiming();
        int iAwake = 0;
        for (auto& box : boxes) iAwake += box->isActive();
        state.counters["awake_at_end"] = iAwake;
        for (auto& box : boxes) world.removeRigidBody(box.get());
        world.removeRigidBody(&ground);
        state.ResumeTiming();
    }
    state.counters["us_per_step"] = benchmark::Counter(static_cast<double>(kSettleSteps) * state.iterations() * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoxesFallingToRest_Bullet)->Iterations(2)->Unit(benchmark::kMillisecond);
} // namespace

// 10,000 downward rays against a collision mesh of 100,000 triangles (a
// 224 x 224 grid of quads, gently rolling, with a box tree from the writer's
// median split), through the collision world's RayCast.
namespace
{
struct RayBenchMesh
{
    VnNodeRef ref;
    VnCollObject_Mesh* mesh = nullptr;
    VnSurfaceWords words{0, 0x80};
};

void BM_RaysAgainstMesh(benchmark::State& state)
{
    constexpr int kSide = 224; // 2 x 224 x 224 = 100,352 triangles
    RayBenchMesh rb;
    rb.mesh = new VnCollObject_Mesh();
    rb.ref = rb.mesh;
    VnCollMeshData d = VnTestGridTerrain(
        kSide, 1.0f, 0.0f, 0.0f, [](float x, float z) { return 0.5f * std::sin(0.3f * x) * std::cos(0.2f * z); });
    if (!rb.mesh->SetData(std::move(d))) {
        state.SkipWithError("mesh refused");
        return;
    }
    rb.mesh->InitSurfaces([&rb](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
        w = &rb.words;
        return true;
    });
    CollisionQuery world;
    VnSgRigidBodyNode ground;
    ground.SetShape(new VnCollMeshShape(rb.mesh));
    ground.SetWorldTransform(VnMatrix44::MakeIdentity());
    ground.SetStatic(true);
    world.AddObject(&ground);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(1.0f, kSide - 1.0f);
    std::vector<VnVector4> froms(10000);
    for (VnVector4& f : froms) f = VnVector4(pos(rng), 5.0f, pos(rng));
    VnBenchCastDown(state, world, froms);
    world.RemoveObject(&ground);
}
BENCHMARK(BM_RaysAgainstMesh)->Unit(benchmark::kMillisecond);
} // namespace

// 50 upright capsules the size of a standing actor (radius 0.375, core 1.8 m)
// walking in turning circles over a flat 36 x 36 m collision mesh of 2,592
// triangles, their lower ends 1 cm into it, each held up and driven by its
// velocity as an actor's body is (no gravity, no turning); the time of one
// 1/30 s physics frame per capsule. "Direct" is the capsule shape, whose
// contacts come from its core segment; "general" the same support function
// without it, whose contacts come from GJK-EPA.
namespace
{
class GeneralCapsule final : public VnRoundShape
{
public:
    GeneralCapsule(float fRadius, float fHalfHeight) : m_Capsule(fRadius, fHalfHeight) {}
    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override { m_Capsule.ComputeWorldBounds(m, out); }
    void ComputeInertia(float fMass, VnVector4& out) const override { m_Capsule.ComputeInertia(fMass, out); }
    int GetShapeKind() const override { return VN_SHAPE_CYLINDER; }
    void GetSupportPoint(const VnVector4& d, VnVector4& out) const override { m_Capsule.GetSupportPoint(d, out); }

    VnCapsuleShape m_Capsule;
};

void RunCapsulesWalking(benchmark::State& state, bool bDirect)
{
    constexpr int kWalkers = 50;
    constexpr float kRadius = 0.375f, kHalf = 0.9f;
    RayBenchMesh floor;
    floor.mesh = new VnCollObject_Mesh();
    floor.ref = floor.mesh;
    if (!floor.mesh->SetData(VnTestGridTerrain(36, 1.0f, 0.0f, 0.0f, [](float, float) { return 0.0f; }))) {
        state.SkipWithError("mesh refused");
        return;
    }
    floor.mesh->InitSurfaces([&floor](int32_t, VnNodeRef&, const VnSurfaceWords*& w) {
        w = &floor.words;
        return true;
    });
    auto manager = std::make_unique<VnPhysicsManager>();
    VnSgRigidBodyNode ground;
    ground.SetShape(new VnCollMeshShape(floor.mesh));
    ground.SetWorldTransform(VnMatrix44::MakeIdentity());
    ground.SetStatic(true);
    manager->AddStaticBody(&ground);
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> walkers;
    std::vector<VnVector4> starts;
    for (int i = 0; i < kWalkers; ++i) {
        auto body = std::make_unique<VnSgRigidBodyNode>();
        if (bDirect) {
            body->SetShape(new VnCapsuleShape(kRadius, kHalf));
        } else {
            body->SetShape(new GeneralCapsule(kRadius, kHalf));
        }
        const VnVector4 p(5.0f + 3.0f * static_cast<float>(i % 10), kHalf + kRadius - 0.01f,
                          5.0f + 3.0f * static_cast<float>(i / 10));
        VnMatrix44 m = VnMatrix44::MakeIdentity();
        m.vTran.Set(p.x, p.y, p.z, 1.0f);
        body->SetWorldTransform(m);
        manager->AddBody(body.get());
        body->SetMass(1.0f);
        body->gravityFactor = 0.0f;
        body->motionFlags = VN_MOTION_LOCK_ANGULAR_X | VN_MOTION_LOCK_ANGULAR_Y | VN_MOTION_LOCK_ANGULAR_Z;
        body->SetActivationState(VN_ACTIVATION_NEVER_SLEEPS);
        starts.push_back(p);
        walkers.push_back(std::move(body));
    }
    float fAngle = 0.0f;
    int64_t iContacts = 0;
    for (auto _ : state) {
        fAngle += 0.02f;
        for (size_t i = 0; i < walkers.size(); ++i) {
            // Back to its height each frame, as the actor puts its body back at itself.
            VnSgRigidBodyNode& body = *walkers[i];
            VnMatrix44 m = VnMatrix44::MakeIdentity();
            m.vTran.Set(body.worldTransform.vTran.x, starts[i].y, body.worldTransform.vTran.z, 1.0f);
            body.SetWorldTransform(m);
            body.SetTransform(body.worldTransform, true);
            body.SetLinearVelocity(VnVector4(2.0f * std::sin(fAngle), 0.0f, 2.0f * std::cos(fAngle)));
            body.SetAngularVelocity(VnVector4(0.0f, 0.0f, 0.0f));
        }
        manager->Advance(1.0f / 30.0f, 1.0f);
        iContacts += manager->GetCollisionWorld()->GetManifolds().GetCount();
    }
    state.counters["manifolds"] = static_cast<double>(iContacts) / static_cast<double>(state.iterations());
    state.counters["us_per_capsule"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWalkers * 1e-6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (auto& body : walkers) manager->RemoveBody(body.get());
    manager->RemoveBody(&ground);
}
void BM_CapsulesWalkingOnMesh_Direct(benchmark::State& state) { RunCapsulesWalking(state, true); }
void BM_CapsulesWalkingOnMesh_General(benchmark::State& state) { RunCapsulesWalking(state, false); }
BENCHMARK(BM_CapsulesWalkingOnMesh_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CapsulesWalkingOnMesh_General)->Unit(benchmark::kMicrosecond);
} // namespace
