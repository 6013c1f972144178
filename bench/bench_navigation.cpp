// Navigation. "PathSearch": 1,000 searches between random walkable cells of a
// 10,000-cell mesh (a 100 by 50 grid of squares crossed by four walls with one
// gap each), with the actors' cost and flags (straightened edge points); the
// median and the worst search in microseconds ("median_us", "worst_us"; each
// search's time is its least over the iterations, so that a search the
// machine interrupted counts as it runs) and a hash of every path point
// ("points_hash").
// "BuildCells": links, distances and clearances of the same mesh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <random>
#include <vector>

#include "logic/navigation/VnNavMesh.h"
#include "tests/support/engine/VnTestNavMesh.h"

namespace
{
VnTestNavMesh MakeMesh(bool bJitter)
{
    VnTestNavMesh m = VnTestNavMesh::Grid(100, 50, 0.5f);
    // Authored meshes are irregular: inner vertices move up to 0.15 m.
    std::mt19937 random(777);
    std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
    if (bJitter)
        for (uint32_t j = 1; j < 50; ++j)
            for (uint32_t i = 1; i < 100; ++i) {
                m.vertices[j * 101 + i].x += jitter(random);
                m.vertices[j * 101 + i].z += jitter(random);
            }
    m.surfaces.push_back({0, 0x100}); // a wall
    for (uint32_t i = 20; i < 100; i += 20)
        for (uint32_t j = 0; j < 50; ++j) {
            if (j >= 20 + i / 10 && j < 24 + i / 10) continue; // the gap
            m.triangles[2 * (j * 100 + i)].surface = 1;
            m.triangles[2 * (j * 100 + i) + 1].surface = 1;
        }
    return m;
}

void PathSearch(benchmark::State& state)
{
    VnTestNavMesh m = MakeMesh(state.range(1) != 0);
    VnResNavMesh* mesh = m.Build();
    std::vector<int32_t> walkable;
    for (uint32_t i = 0; i < mesh->GetCellCount(); ++i)
        if (!mesh->IsCellImpassable(static_cast<int32_t>(i), VN_NAV_WALKABLE_MASK))
            walkable.push_back(static_cast<int32_t>(i));
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, walkable.size() - 1);
    std::vector<std::pair<int32_t, int32_t>> queries(1000);
    for (auto& q : queries) q = {walkable[pick(random)], walkable[pick(random)]};

    std::vector<double> times(queries.size(), 1e300);
    VnNavPath path;
    size_t uiFound = 0;
    uint64_t uiHash = 0;
    for (auto _ : state) {
        uiFound = 0;
        uiHash = 1469598103934665603ull;
        for (size_t i = 0; i < queries.size(); ++i) {
            path.points.clear();
            const auto t0 = std::chrono::steady_clock::now();
            mesh->FindPath(queries[i].first, queries[i].second, path, static_cast<uint32_t>(state.range(0)),
                           VN_NAV_WALKABLE_MASK, &VnNavActorCost);
            const auto t1 = std::chrono::steady_clock::now();
            times[i] = std::min(times[i], std::chrono::duration<double, std::micro>(t1 - t0).count());
            uiFound += path.points.empty() ? 0 : 1;
            for (const VnVector4& p : path.points)
                for (int k = 0; k < 3; ++k) uiHash = (uiHash ^ std::bit_cast<uint32_t>(p.v[k])) * 1099511628211ull;
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = (times[499] + times[500]) / 2;
    state.counters["worst_us"] = times.back();
    state.counters["found"] = static_cast<double>(uiFound);
    // Every point of every path, bit for bit: a change of the search order shows here.
    state.counters["points_hash"] = static_cast<double>(uiHash % 1000000);
    // The same hash's top 53 bits, exact in a double (read it from the JSON output).
    state.counters["points_hash53"] = static_cast<double>(uiHash >> 11);
}
BENCHMARK(PathSearch)->Unit(benchmark::kMillisecond)->Iterations(3)->ArgsProduct({{3, 0}, {1, 0}});

void BuildCells(benchmark::State& state)
{
    VnTestNavMesh m = MakeMesh(true);
    VnResNavMesh* mesh = m.Build();
    for (auto _ : state) {
        mesh->BuildCells();
        benchmark::DoNotOptimize(mesh->GetCells());
    }
}
BENCHMARK(BuildCells)->Unit(benchmark::kMillisecond);
} // namespace
