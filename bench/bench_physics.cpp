// The physics hot paths: the broad phase moving many proxies a step, and the
// refresh of the contact manifolds before solving.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnContactManifold.h"
#include "physics/VnSweepAndPrune.h"

namespace
{
// 10,000 unit boxes moving up to kStep metres a step on every axis, turning
// back at the walls of a region of kWidth x kHeight x kWidth metres: "level"
// spreads them over a 1 km square of 100 m height at up to 3 m/s (0.05 m a
// step at 60 steps a second); "dense" packs them into a 60 m cube at up to
// 6 m/s, with about 1,800 overlapping pairs at any time.
void RunMovingProxies(benchmark::State& state, float kWidth, float kHeight, float kStep)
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
        for (Proxy& x : proxies) {
            x.p += x.v;
            for (int k = 0; k < 3; ++k)
                if (x.p.v[k] < 0.0f || x.p.v[k] > lim.v[k]) x.v.v[k] = -x.v.v[k];
            box.Set(x.p, x.p + VnVector4(1, 1, 1));
            sap.UpdateHandle(&box, x.handle);
        }
        benchmark::DoNotOptimize(sap.GetCount());
    }
    state.counters["ns_per_proxy"] = benchmark::Counter(static_cast<double>(kProxies) * state.iterations() * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pairs"] = static_cast<double>(sap.GetCount());
}
void BM_BroadphaseMovingProxiesLevel(benchmark::State& state) { RunMovingProxies(state, 1000.0f, 100.0f, 0.05f); }
void BM_BroadphaseMovingProxiesDense(benchmark::State& state) { RunMovingProxies(state, 60.0f, 60.0f, 0.1f); }
BENCHMARK(BM_BroadphaseMovingProxiesLevel)->Arg(10000)->Unit(benchmark::kMillisecond);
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
