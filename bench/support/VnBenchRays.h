// The ray-cast measure the collision benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/maths/VnVector4.h"
#include "physics/VnCollisionWorld.h"

// A ray 10 m straight down from every start, all of them each iteration,
// against everything in the world; the time per ray. A ray that misses is the
// run's error.
inline void VnBenchCastDown(benchmark::State& state, CollisionQuery& world, const std::vector<VnVector4>& froms)
{
    const VnVector4 down(0, -10, 0);
    int64_t hits = 0;
    for (auto _ : state) {
        for (const VnVector4& f : froms) {
            VnRayHit hit;
            hits += world.RayCast(&hit, &f, &down, 0xFFFFFFFF, 0xFFFFFFFF, 0);
        }
    }
    if (hits != static_cast<int64_t>(froms.size()) * state.iterations()) state.SkipWithError("a ray missed");
    state.counters["ns_per_ray"] = benchmark::Counter(static_cast<double>(froms.size()) * state.iterations() * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
