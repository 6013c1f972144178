// Buffered particles: 200,000 live particles of one system simulated (the ten
// stream passes, optionally after two forces) and written into their batch
// entities, once per iteration, as a frame does. The figure is CPU time per
// particle (the "ns_per_particle" counter). The same count of classic Basic
// particles (four systems: a classic pool holds at most 65,536) runs first in
// the same program, so the two paths are read side by side.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/VnBenchClassicParticles.h"
#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "particles/buffered/VParticleRenderBuffer.h"
#include "particles/buffered/VnParticlesBufferedTypes.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
constexpr uint32_t kParticles = 200000;

class BufferedScene
{
public:
    explicit BufferedScene(bool bForces)
    {
        VnTestRegistryBegin();
        m_app = std::make_unique<VnApplication>();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterRenderMaterialsTypes();
        VnRegisterRenderSceneTypes();
        VnRegisterRenderDebugDrawTypes();
        VnRegisterParticlesBufferedTypes();
        m_app->InstantiateTypes();
        VnVParticleManager::GetInstance()->RefillRandomTables();

        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        material->SetName("Dust");
        auto* pSystemDef = new VnDefVParticleSystemNode();
        pSystemDef->m_uiMaxParticles = kParticles;
        m_pSystem = static_cast<VnSgVParticleSystemNode*>(Make(pSystemDef, nullptr));
        m_pSystem->CullRender = 1;
        auto* pEmitterDef = new VnDefVParticleEmitterNode();
        pEmitterDef->PosMin = VnVector4(-20, 0, -20, 0);
        pEmitterDef->PosMax = VnVector4(20, 5, 20, 0);
        pEmitterDef->VelMin = 1.0f;
        pEmitterDef->VelMax = 3.0f;
        pEmitterDef->RotMin = -0.5f;
        pEmitterDef->RotMax = 0.5f;
        auto* pEmitter = static_cast<VnSgVParticleEmitterNode*>(Make(pEmitterDef, m_pSystem));
        auto* pStyleDef = new VnDefVParticleStyleStandard();
        pStyleDef->ReferenceMaterial = material.Get();
        pStyleDef->LifeMin = 1000.0f;
        pStyleDef->LifeMax = 2000.0f;
        pStyleDef->AlphaFade = VN_VPARTICLE_FADE_INOUT;
        pStyleDef->ScaleMin = VnVector4(0.2f, 0.2f, 0.2f, 0.0f);
        pStyleDef->ScaleMax = VnVector4(0.6f, 0.6f, 0.6f, 0.0f);
        auto* pStyle = static_cast<VnSgVParticleStyleStandard*>(Make(pStyleDef, pEmitter));
        pStyle->RebindRenderBuffer();
        for (uint32_t uiDone = 0; uiDone < kParticles; uiDone += 1000) pStyle->SpawnParticles(1000, pEmitter, 0.016f);
        if (bForces) {
            auto* pPoint = new VnDefVParticleForcePointNode();
            pPoint->FalloffDistance = 30.0f;
            Make(pPoint, m_pSystem);
            auto* pFunnel = new VnDefVParticleForceFunnelNode();
            pFunnel->FalloffDistance = 40.0f;
            pFunnel->TwistMul = 0.5f;
            Make(pFunnel, m_pSystem);
        }
        m_camera.vRight = VnVector4(1, 0, 0, 0);
        m_camera.vUp = VnVector4(0, 1, 0, 0);
        m_camera.vForward = VnVector4(0, 0, 1, 0);
    }
    ~BufferedScene()
    {
        // Parents and children hold each other: clean every instance up (the
        // systems release their batch entities) and take the trees apart.
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            if (auto* pSg = dynamic_cast<VnSgNode*>(it->Get())) pSg->Cleanup();
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            if (auto* pSg = dynamic_cast<VnSgNode*>(it->Get())) pSg->Unlink(0, 0);
        m_nodes.clear();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_app.get());
    }

    void Frame()
    {
        Simulate();
        Build();
    }
    void Simulate()
    {
        VnVParticleManager::GetInstance()->Update();
        m_pSystem->Simulate(0.016f);
    }
    void Build() { m_pSystem->RenderWith(m_camera, nullptr, 0); }
    uint32_t Count() const { return m_pSystem->GetParticleCount(); }

private:
    template <class TDef>
    VnSgNode* Make(TDef* pDef, VnSgNode* pParent)
    {
        m_nodes.emplace_back(pDef);
        VnTNodeRef<VnSgNode> out;
        pDef->CreateInstance(out, 0, "Node", nullptr, 0);
        m_nodes.emplace_back(out.Get());
        out->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
        if (pParent) pParent->AddChild(out.Get());
        return out.Get();
    }

    std::unique_ptr<VnApplication> m_app;
    std::vector<VnNodeRef> m_nodes;
    VnSgVParticleSystemNode* m_pSystem = nullptr;
    VnVParticleCamera m_camera;
};

// What each iteration runs: the whole frame, or only one of its halves.
enum class Part
{
    Frame,
    Simulate,
    Build
};

void Run(benchmark::State& state, bool bForces, Part part = Part::Frame)
{
    BufferedScene scene(bForces);
    if (scene.Count() != kParticles) {
        state.SkipWithError("the scene did not reach its particle count");
        return;
    }
    scene.Frame();
    for (auto _ : state) {
        if (part == Part::Frame) scene.Frame();
        if (part == Part::Simulate) scene.Simulate();
        if (part == Part::Build) scene.Build();
    }
    state.counters["particles"] = scene.Count();
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParticles * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The classic path beside it: updated and written as quads.
static void BM_ClassicSimulateAndBuild(benchmark::State& state)
{
    VnBenchParticleWorld world;
    for (uint32_t i = 0; i < kParticles / 50000; ++i) world.AddSystem(50000, nullptr);
    // The primitive manager's holders come back three frames after use: from
    // the fourth frame on a frame makes none (a frame of 200,000 quads takes
    // about 400).
    for (int i = 0; i < 4; ++i) world.Frame();
    for (auto _ : state) world.Frame();
    state.counters["particles"] = kParticles;
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kParticles * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClassicSimulateAndBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_BufferedSimulateAndBuild(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_BufferedSimulateAndBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_BufferedSimulateAndBuildTwoForces(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_BufferedSimulateAndBuildTwoForces)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The two halves apart: the simulation (late update) and the vertex writing (render).
static void BM_BufferedSimulateOnly(benchmark::State& state) { Run(state, false, Part::Simulate); }
BENCHMARK(BM_BufferedSimulateOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_BufferedBuildOnly(benchmark::State& state) { Run(state, false, Part::Build); }
BENCHMARK(BM_BufferedBuildOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
