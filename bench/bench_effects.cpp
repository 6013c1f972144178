// The post-process chain in the running program at 1280 x 720 headless: a frame
// of the first scene with the chain on (bloom filter and bloom with the scene on
// the bloom list, adaptive glare, HDR, god rays, a filter overlay and an HSV
// filter) beside the same frame with the chain off; and the update side's
// submission of the chain's commands (the filters' Render calls) alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/VnBenchSupport.h"
#include "core/scene/VnSgNode.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnRenderNode.h"

namespace
{
const char* const kChain[] = {"VnSgBloomFilter", "VnSgAdaptiveGlare", "VnSgHDR",
                              "VnSgGodRays",     "VnSgFilterOverlay", "VnSgFilterHSV"};

struct ChainGame
{
    VnTestDataFolder folder{VN_BENCH_RUN_TREE, {"Common", "Prototype"}};
    VnBenchGame game{folder, 1280, 720};
    std::vector<VnSgNode*> nodes;

    ChainGame()
    {
        if (!game.IsStarted()) return;
        Halvix_Application& app = game.App();
        auto* pBloom = dynamic_cast<VnSgNode*>(app.GetBloomNode());
        VnSgNode* pScene = pBloom ? pBloom->GetParent() : nullptr;
        if (!pScene) return;
        if (VnClockManager* pClock = VnClockManager::GetInstance()) pClock->SetTimeScale(0.0f);
        for (const char* pc : kChain)
            if (auto* p = dynamic_cast<VnSgNode*>(app.CreateNodeByTypeName(pc, 1))) {
                pScene->AddChild(p);
                p->Trigger();
                nodes.push_back(p);
            }
        if (auto* pOverlay = dynamic_cast<VnSgFilterOverlay*>(nodes.size() > 4 ? nodes[4] : nullptr))
            pOverlay->SetShaderUserValues(VnVector4(1, 1, 1, 1), VnVector4(1, 1, 1, 0));
        if (VnEntityManager* pEntities = VnEntityManager::GetInstance())
            for (VnNodeBase* p = pEntities->GetFirstSgNode(); p; p = p->GetSgListLink()->m_pNext)
                if (auto* pRender = dynamic_cast<VnSgRenderNode*>(p)) pRender->m_Colours.EnableBloom = 1;
    }

    void Switch(bool bOn)
    {
        for (VnSgNode* p : nodes)
            if (bOn)
                p->SetBaseFlagBits(VN_BF_ENABLED);
            else
                p->ClearBaseFlagBits(VN_BF_ENABLED);
        if (auto* pBloom = dynamic_cast<VnSgNode*>(game.App().GetBloomNode())) {
            if (bOn)
                pBloom->SetBaseFlagBits(VN_BF_ENABLED);
            else
                pBloom->ClearBaseFlagBits(VN_BF_ENABLED);
        }
    }

    void Frame()
    {
        game.App().Tick();
        game.App().PumpMessages();
    }
};

ChainGame& Game()
{
    static ChainGame s_game;
    return s_game;
}

void BM_PostChainFrame(benchmark::State& state)
{
    ChainGame& g = Game();
    if (g.nodes.size() != std::size(kChain)) {
        state.SkipWithError("the game did not start with the chain");
        return;
    }
    g.Switch(state.range(0) != 0);
    for (int i = 0; i < 4; ++i) g.Frame();
    for (auto _ : state) g.Frame();
    g.Switch(true);
}
BENCHMARK(BM_PostChainFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostChainSubmission(benchmark::State& state)
{
    ChainGame& g = Game();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (g.nodes.size() != std::size(kChain) || !pWindows || !pWindows->GetDefaultWindow()) {
        state.SkipWithError("the game did not start with the chain");
        return;
    }
    g.Switch(true);
    g.Frame();
    auto* pBloom = dynamic_cast<VnSgNode*>(g.game.App().GetBloomNode());
    uint32_t uiSinceFrame = 0;
    for (auto _ : state) {
        // The submission of one frame: every filter of the chain and the bloom queue their commands.
        pWindows->SetCurrentWindow(pWindows->GetDefaultWindow());
        for (VnSgNode* p : g.nodes) p->Render();
        if (pBloom) pBloom->Render();
        // The arena takes a frame's commands; a frame empties it now and then.
        if (++uiSinceFrame == 2048) {
            state.PauseTiming();
            g.Frame();
            uiSinceFrame = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PostChainSubmission)->Unit(benchmark::kMicrosecond);
} // namespace

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "effects/world/VnSfxBolt.h"
#include "effects/world/VnSgSfxLightning.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// 100 bolts of 6 iterations (730 points each) made anew, coloured and given their ribbon every frame, as
// a repeating strike does at worst; the time is per bolt. The ribbon's copy into the primitive batches is
// not part of it.
void BM_LightningBolts(benchmark::State& state)
{
    std::vector<VnSfxBolt> bolts(100);
    for (VnSfxBolt& b : bolts) {
        b.Init(6);
        b.m_fJitter = 0.05f;
        b.m_fThickness = 0.2f;
    }
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(0, 2, -20, 1);
    VnAabb bounds;
    for (auto _ : state) {
        for (size_t i = 0; i < bolts.size(); ++i) {
            VnSfxBolt& b = bolts[i];
            const float x = static_cast<float>(i % 10);
            b.Generate(VnVector4(x, 10, 0, 0), VnVector4(x, 0, 0, 0), 1.0f);
            b.SetColourGradient(VnVector4(1, 1, 1, 1), VnVector4(0.5f, 0.5f, 1, 1), true);
            b.BuildStrip(camera, &bounds);
        }
        benchmark::DoNotOptimize(bounds);
    }
    state.counters["per_bolt"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LightningBolts)->Unit(benchmark::kMicrosecond);

// 100 bolts of 6 iterations (730 points each) struck anew and drawn every frame, as a lightning node's render
// does when every frame brings a strike: a new path, its jitter, the ribbon, and its 1,460 vertices
// built straight into the primitive batches of a real primitive manager (without a window its flush hands nothing
// to a device); the time is per bolt.
void BM_LightningBoltsDrawn(benchmark::State& state)
{
    VnBenchPrimWorld world;
    VnNodeBase* pMaterial = world.m_pMaterials->GetDefaultMaterial();
    std::vector<VnSfxBolt> bolts(100);
    for (VnSfxBolt& b : bolts) {
        b.Init(6);
        b.m_fJitter = 0.05f;
        b.m_fThickness = 0.2f;
        b.SetColourGradient(VnVector4(1, 1, 1, 1), VnVector4(0.5f, 0.5f, 1, 1), true);
    }
    VnMatrix44 camera = VnMatrix44::MakeIdentity();
    camera.vTran = VnVector4(0, 2, -20, 1);
    VnAabb bounds;
    const uint64_t uiRefusedBefore = world.m_pPrims->m_uiRefused;
    for (auto _ : state) {
        world.m_pPrims->BeginFrame();
        for (size_t i = 0; i < bolts.size(); ++i) {
            VnSfxBolt& b = bolts[i];
            const float x = static_cast<float>(i % 10);
            b.Generate(VnVector4(x, 10, 0, 0), VnVector4(x, 0, 0, 0), 1.0f, false);
            b.Rejitter();
            VnSgSfxLightningNode::BuildAndDrawBolt(b, camera, &bounds, false, pMaterial, 0.75f, VN_RL_POST_PROJECTOR);
        }
        world.m_pPrims->Flush();
        world.m_pPrims->OnFrameFlip();
    }
    if (world.m_pPrims->m_uiRefused != uiRefusedBefore) state.SkipWithError("the primitive manager refused");
    state.counters["per_bolt"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LightningBoltsDrawn)->Unit(benchmark::kMicrosecond);
} // namespace

#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "effects/world/VnSgSfxTracer.h"

namespace
{
// 100 tracers of 16 points, each taking a sample and building its ribbon edges
// a frame, as a swarm of tracer rounds does; the time is per tracer. The copy
// into the primitive batches is not part of it.
void BM_Tracers(benchmark::State& state)
{
    VnTNodeRef<VnDefSfxTracer> def(new VnDefSfxTracer());
    def->m_uiScaleMode = 1;
    std::vector<VnTNodeRef<VnSgSfxTracer>> tracers;
    for (int i = 0; i < 100; ++i) {
        tracers.emplace_back(new VnSgSfxTracer());
        tracers.back()->SetDefinition(def.Get());
        tracers.back()->OnInit();
    }
    const VnVector4 eye(0, 2, -20, 0), scale(1, 1, 1, 0);
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (size_t i = 0; i < tracers.size(); ++i) {
            const VnVector4 at(std::sin(t + static_cast<float>(i)) * 5.0f, 1.0f, t, 0.0f);
            tracers[i]->Sample(at);
            benchmark::DoNotOptimize(tracers[i]->BuildRibbon(at, eye, scale));
        }
    }
    state.counters["per_tracer"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Tracers)->Unit(benchmark::kMicrosecond);

// 100 swooshes of a swinging blade each sampling its segment a frame (a sweep
// of about a step and a half, so one or two samples pushed); the time is per swoosh.
void BM_Swooshes(benchmark::State& state)
{
    VnTNodeRef<VnDefSfxSwoosh> def(new VnDefSfxSwoosh());
    std::vector<VnTNodeRef<VnSgSfxSwoosh>> swooshes;
    for (int i = 0; i < 100; ++i) {
        swooshes.emplace_back(new VnSgSfxSwoosh());
        swooshes.back()->SetDefinition(def.Get());
        swooshes.back()->OnPostLoad();
    }
    float a = 0.0f;
    for (auto _ : state) {
        a += 0.02f;
        const VnVector4 dir(std::sin(a), 0.0f, std::cos(a), 0.0f);
        for (auto& s : swooshes) s->AddSample(VnVector4(0, 0, 0, 0), dir * 10.0f);
        benchmark::DoNotOptimize(swooshes[0]->m_usCount);
    }
    state.counters["per_swoosh"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Swooshes)->Unit(benchmark::kMicrosecond);
} // namespace

#include "effects/world/VnSgProjectionPaintNode.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefTextureNode.h"

namespace
{
// Projection paint of 40 requests: a frame of 40 strokes over four stages (each a
// pooled material copy with its constants), then the frame's Render and Update
// that turn them into passes and free the pool; the time is per frame.
void BM_ProjectionPaint40(benchmark::State& state)
{
    VnTNodeRef<VnSgProjectionPaintNode> node(new VnSgProjectionPaintNode());
    node->SetName("BenchWall");
    VnTNodeRef<VnDefTextureNode> brush(new VnDefTextureNode());
    for (int i = 0; i < 4; ++i) {
        node->AddInstanceStage(VnTNodeRef<VnSgNode>(new VnSgNode()),
                               VnTNodeRef<VnDefTextureNode>(new VnDefTextureNode()));
        node->GetStage(static_cast<uint32_t>(i))->m_brush = brush;
    }
    float r = 0.0f;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 40; ++i) {
            node->GetStage(i & 3u)->m_fRotation = r += 0.01f;
            benchmark::DoNotOptimize(node->Paint(i & 3u, VnTNodeRef<VnSgCameraNode>()));
        }
        node->Render();
        benchmark::DoNotOptimize(node->GetPasses().size());
        node->Update();
    }
    state.counters["per_request"] = benchmark::Counter(static_cast<double>(state.iterations()) * 40.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProjectionPaint40)->Unit(benchmark::kMicrosecond);
} // namespace
