// The shadow pass's OpenGL calls and CPU time: the game's own start-up runs
// headless on the first scene (whose sun casts the cascaded shadows), 1,000
// crates that cast into the shadow map join it (one node file written by the
// writers, in a 32 x 32 grid 1.5 m apart beside the scene), and frames are
// counted with shadow mapping off and on. The difference is the shadow pass:
// its GL calls per frame (headless GL, counted by interposition) and per
// caster and cascade drawn, and the wall time it adds to a frame (Mesa's
// software rasteriser drawing the 2048 x 2048 map included; the engine's own
// CPU share is bench_shadows' BM_ShadowPass). The machine's load moves the
// times; the call counts do not.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "bench/support/VnBenchSupport.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/lights/VnShadowManager.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestGLCallCount.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnMeshWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
constexpr uint32_t kCasters = 1000;

// The crates: the first scene's crate model, one material, entity definition
// flags 0x6000 (drawn in normal windows and cast into the shadow map).
bool WriteCasterScene(const std::string& path, std::string& error)
{
    VnMaterialWriterDesc material;
    material.m_name = "Caster_Mat";
    VnVpcWriter writer;
    std::vector<uint8_t> meshImage;
    if (!VnBenchWriteCrateHead(VN_BENCH_SOURCE_ROOT, "CasterScene", material, true, writer, meshImage, error))
        return false;

    VnBenchAddCrates(writer, meshImage, "Caster_", kCasters, 32, 0x6000);
    return writer.WriteFile(path.c_str(), error);
}

struct Frames
{
    double dCalls = 0.0;   // GL calls per frame
    double dSeconds = 0.0; // wall time per frame (the render job runs inside the tick)
    double dCascades = 0.0;
    double adByName[kVnTestGLNames] = {}; // per frame, by entry point
};

Frames RunFrames(Halvix_Application& application, VnShadowManager* pShadows, int n)
{
    Frames out;
    const uint64_t uiBefore = g_uiVnTestGLCalls;
    uint64_t auiBefore[kVnTestGLNames];
    for (uint32_t k = 0; k < kVnTestGLNames; ++k) auiBefore[k] = g_aVnTestGLCallsByName[k].m_uiCalls;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        application.Tick();
        application.PumpMessages();
        out.dCascades += pShadows ? pShadows->GetSubmittedCount(VnApplicationBase::GetUpdateIndex()) : 0;
    }
    const auto t1 = std::chrono::steady_clock::now();
    out.dCalls = static_cast<double>(g_uiVnTestGLCalls - uiBefore) / n;
    out.dSeconds = std::chrono::duration<double>(t1 - t0).count() / n;
    out.dCascades /= n;
    for (uint32_t k = 0; k < kVnTestGLNames; ++k)
        out.adByName[k] = static_cast<double>(g_aVnTestGLCallsByName[k].m_uiCalls - auiBefore[k]) / n;
    return out;
}

void BM_ShadowPassGLCalls(benchmark::State& state)
{
    const std::string root = VN_BENCH_RUN_TREE;
    VnTestDataFolder data(root.c_str(), {"Common", "Prototype"});
    std::string error;
    ::mkdir(data.P("Casters").c_str(), 0755);
    if (!WriteCasterScene(data.P("Casters/CasterScene.vpc"), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        VnBenchGame game(data);
        if (!game.IsStarted()) {
            state.SkipWithError("start-up failed");
            return;
        }
        Halvix_Application& application = game.App();
        auto* pFiles = static_cast<VnFileManagerBase*>(application.GetFileManager());
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        VnNodeRef file;
        if (pFiles && pWindows)
            pFiles->LoadFile(file, "Casters/CasterScene.vpc", VN_LOAD_INSTANTIATE, pWindows->GetDefaultWindow(),
                             nullptr, nullptr);
        VnShadowManager* pShadows = VnShadowManager::GetInstance();
        if (!file || !pShadows) {
            state.SkipWithError("the casters did not load");
            return;
        }
        application.SetUpStartScene();
        RunFrames(application, pShadows, 5); // buffers and programs made
        Frames off, on;
        for (auto _ : state) {
            pShadows->m_uiEnableShadowMapping = 0;
            RunFrames(application, pShadows, 2);
            off = RunFrames(application, pShadows, 10);
            pShadows->m_uiEnableShadowMapping = 1;
            RunFrames(application, pShadows, 12);
            on = RunFrames(application, pShadows, 10);
        }
        const double dShadowCalls = on.dCalls - off.dCalls;
        state.counters["meshes"] = application.GetSceneSummary().m_uiMeshes;
        state.counters["cascades"] = on.dCascades;
        state.counters["gl_calls_per_frame_off"] = off.dCalls;
        state.counters["gl_calls_per_frame_on"] = on.dCalls;
        state.counters["shadow_gl_calls_per_frame"] = dShadowCalls;
        state.counters["shadow_gl_calls_per_caster_cascade"] =
            on.dCascades > 0.0 ? dShadowCalls / (kCasters * on.dCascades) : 0.0;
        // The entry points the shadow pass adds, per caster and cascade
        // (those above 0.01: the per-pass ones round away).
        const uint32_t uiNames = std::min(g_uiVnTestGLNameCount.load(), kVnTestGLNames);
        for (uint32_t k = 0; k < uiNames && on.dCascades > 0.0; ++k) {
            const double dPer = (on.adByName[k] - off.adByName[k]) / (kCasters * on.dCascades);
            if (dPer > 0.01) state.counters[std::string("cc_") + g_aVnTestGLCallsByName[k].m_pcName] = dPer;
        }
        state.counters["frame_ms_off"] = off.dSeconds * 1e3;
        state.counters["frame_ms_on"] = on.dSeconds * 1e3;
        state.counters["shadow_wall_us_per_caster_cascade"] =
            on.dCascades > 0.0 ? (on.dSeconds - off.dSeconds) * 1e6 / (kCasters * on.dCascades) : 0.0;
    }
}
BENCHMARK(BM_ShadowPassGLCalls)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
