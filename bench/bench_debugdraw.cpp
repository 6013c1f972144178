// Debug drawing on the CPU side: 100,000 debug lines a frame and 1,000
// wireframe spheres a frame through the debug manager into the primitive
// batches, with the frame's flush and the pools' frame flip. Without a window
// the flush hands nothing to the renderer; the counters give the render
// commands (one draw call each) that a window would receive.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/VnBenchSupport.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnApplication.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
// The drawing aids with the debug manager opened as well.
class DebugDrawWorld : public VnBenchPrimWorld
{
public:
    DebugDrawWorld()
    {
        m_pDebug = VnDebugManager::GetInstance();
        m_pDebug->OnInit();
        m_pDebug->Open();
    }
    // Counts the frame's commands, flushes and flips.
    uint32_t EndFrame()
    {
        uint32_t uiCommands = 0;
        for (const VnPrimCommand* p = m_pPrims->GetFirstCommand(); p; p = p->m_pNext) ++uiCommands;
        m_pPrims->Flush();
        m_pPrims->OnFrameFlip();
        m_pMaterials->OnFrameFlip();
        return uiCommands;
    }

    VnDebugManager* m_pDebug = nullptr;
};

void BM_DebugLines100k(benchmark::State& state)
{
    DebugDrawWorld world;
    uint32_t uiCommands = 0;
    for (auto _ : state) {
        world.m_pPrims->BeginFrame();
        for (int i = 0; i < 100000; ++i) {
            const float f = static_cast<float>(i & 1023);
            world.m_pDebug->DrawLine(0xFF00FF00u, VnVector4(f, 0.0f, 1.0f, 0.0f), VnVector4(f, 1.0f, 1.0f, 0.0f));
        }
        uiCommands = world.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    state.counters["draw_calls_per_frame"] = uiCommands;
}
BENCHMARK(BM_DebugLines100k)->Unit(benchmark::kMillisecond);

void BM_DebugSpheres1k(benchmark::State& state)
{
    DebugDrawWorld world;
    uint32_t uiCommands = 0;
    for (auto _ : state) {
        world.m_pPrims->BeginFrame();
        for (int i = 0; i < 1000; ++i) {
            const float f = static_cast<float>(i);
            world.m_pDebug->DrawSphere(0xFFFFFFFFu, VnVector4(f, 0.0f, 5.0f, 0.0f), 0.5f, 16);
        }
        uiCommands = world.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["draw_calls_per_frame"] = uiCommands;
}
BENCHMARK(BM_DebugSpheres1k)->Unit(benchmark::kMillisecond);
} // namespace
