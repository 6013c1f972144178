// Classic particles on the CPU side: 100,000 live Basic particles (moving,
// spinning, camera-facing) updated and written as quads into the primitive
// batches each frame, with the frame's flush and the pools' flip; and 50
// systems sharing 5 materials, whose draws (primitive batches) a frame are
// counted. Without a window the flush hands nothing to a device.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/VnBenchClassicParticles.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleWeather.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefMaterialNode.h"

namespace
{
// Frames of a world of 100,000 particles: particles a second, the time a
// particle, and the draws of the last frame.
void Frames100k(benchmark::State& state, VnBenchParticleWorld& world)
{
    uint32_t uiDraws = 0;
    for (auto _ : state) uiDraws = world.Frame();
    state.SetItemsProcessed(state.iterations() * 100000);
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100000.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["draws"] = uiDraws;
}

// 100,000 live particles in two systems (a pool holds at most 65,536).
void BM_ClassicParticles100k(benchmark::State& state)
{
    VnBenchParticleWorld world;
    world.AddSystem(50000, nullptr);
    world.AddSystem(50000, nullptr);
    Frames100k(state, world);
}
BENCHMARK(BM_ClassicParticles100k)->Unit(benchmark::kMillisecond);

// The same with a floor of the "Bounce" response below each system and two
// forces (a downward pull and a point force) acting on every particle.
void BM_ClassicParticles100kPlaneTwoForces(benchmark::State& state)
{
    VnBenchParticleWorld world;
    for (int i = 0; i < 2; ++i) world.AddFloorAndTwoForces(world.AddSystem(50000, nullptr));
    Frames100k(state, world);
}
BENCHMARK(BM_ClassicParticles100kPlaneTwoForces)->Unit(benchmark::kMillisecond);

// 50 systems sharing five materials in turn: draws a frame. A draw is one
// vertex holder of the primitive manager, 3,000 indices, of which a
// reservation may take 2,997 (499 quads), so a material's draws grow with its
// particles: at least one per 499 quads. 40 particles a system (400 quads a
// material: one draw each), 100 (1,000: three) and 200 (2,000: five) are measured.
void BM_ClassicParticles50Systems5Materials(benchmark::State& state)
{
    VnBenchParticleWorld world;
    std::vector<VnTNodeRef<VnDefMaterialNode>> materials;
    for (int i = 0; i < 5; ++i) {
        materials.emplace_back(new VnDefMaterialNode());
        materials.back()->SetName(("Particle material " + std::to_string(i)).c_str());
    }
    const auto n = static_cast<uint32_t>(state.range(0));
    for (int i = 0; i < 50; ++i) world.AddSystem(n, materials[i % 5].Get());
    uint32_t uiDraws = 0;
    for (auto _ : state) uiDraws = world.Frame();
    state.counters["draws"] = uiDraws;
    state.SetItemsProcessed(state.iterations() * 50 * n);
}
BENCHMARK(BM_ClassicParticles50Systems5Materials)->Arg(40)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
// Rain over 50 m x 50 m: 20,000 drops in a box of 10 x 5 m a side around a
// node 20 m up, the camera in the middle at eye height drawing the drops
// within 10 m; one update and one render a frame.
void BM_Rain50mSquare(benchmark::State& state)
{
    VnBenchParticleWorld world;
    auto* pDef = world.Def<VnDefRain>("Rain");
    pDef->m_uiNumParticles = 20000;
    pDef->m_fSpeed = 8.0f;
    pDef->m_fScaleX = 0.01f;
    pDef->m_fScaleY = 0.2f;
    VnTNodeRef<VnSgNode> node;
    pDef->CreateInstance(node, 0, "Rain:0", nullptr, 0);
    auto* pRain = static_cast<VnSgRain*>(node.Get());
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = pRain->GetWorldMatrixForWrite(b);
        m.vRowX.x = m.vRowZ.z = 5.0f;
        m.vTran = VnVector4{0.0f, 20.0f, 0.0f, 1.0f};
    }
    pRain->Reset();
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    for (uint32_t b = 0; b < 2; ++b) camera->GetWorldMatrixForWrite(b).vTran = VnVector4{0.0f, 1.7f, 0.0f, 1.0f};
    *VnCameraManager::GetInstance()->GetActiveCameraRef() = camera.Get();
    for (int i = 0; i < 4; ++i) pRain->Update();
    uint32_t uiDraws = 0;
    for (auto _ : state) {
        world.m_pPrims->BeginFrame();
        pRain->Update();
        pRain->Render();
        uiDraws = 0;
        for (const VnPrimCommand* c = world.m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) uiDraws += b->m_uiPrimitiveCount ? 1 : 0;
        world.m_pPrims->Flush();
        world.m_pPrims->OnFrameFlip();
    }
    state.counters["draws"] = uiDraws;
    state.counters["visible"] = static_cast<double>(world.m_pManager->GetQuadWriter().GetQuadsWritten()) /
                                static_cast<double>(state.iterations() + 0);
    *VnCameraManager::GetInstance()->GetActiveCameraRef() = nullptr;
    pRain->Unlink(1, 1);
}
BENCHMARK(BM_Rain50mSquare)->Unit(benchmark::kMicrosecond);
} // namespace
