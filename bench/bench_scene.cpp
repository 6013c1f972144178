// Frames of whole scenes through the program's own start-up, headless on Mesa:
// the first scene (CPU time per frame, with the wall-clock time of each stage
// of the window manager's frame step as counters; Mesa's software rasteriser
// runs inside the render job), and a stress scene of 5,000 entities and 64
// lights written by the node-file writers (CPU time per entity). The
// machine's load moves these figures; compare runs of one sitting.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "bench/support/VnBenchSupport.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/threads/VnThreadManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnMeshWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{

// The window manager's frame-step stages, reached for timing them one by one
// in the order the frame step runs them.
struct BenchSceneStages : VnWindowManagerBase
{
    using VnWindowManagerBase::ApplyRequestedCameras;
    using VnWindowManagerBase::RunLateUpdates;
    using VnWindowManagerBase::RunPendingCameras;
    using VnWindowManagerBase::RunTransformUpdates;
    using VnWindowManagerBase::RunWindows;
    using VnWindowManagerBase::SubmitRenderJob;
};

// Fractional seconds from a to b, negative if b is the earlier. The double representation keeps
// parts of a second: 250 microseconds give 0.00025, so short stages can be summed without rounding
// to zero.
double BenchSeconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Runs the frame step's stages by hand instead of calling it whole, with a clock reading between
// neighbours. Seven readings bracket six stages, and each stage starts at the reading that ended
// the one before. A stage added to or moved in the frame step has to be changed here too, or the
// counters describe another frame.
void BM_FirstSceneFrame(benchmark::State& state)
{
    // Declared before the program that is built on it, so it is also destroyed after it.
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Prototype"});
    VnBenchGame program(folder);
    // A started program with no meshes is refused as well, since its frames would give plausible
    // figures for an empty scene.
    if (!program.IsStarted() || program.App().GetSceneSummary().m_uiMeshes == 0) {
        state.SkipWithError("the first scene did not load");
        return;
    }
    VnApplication& app = program.App();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    BenchSceneStages* pStages = static_cast<BenchSceneStages*>(pWindows);
    enum
    {
        // These values index both adStage and apcNames, so the three must keep one order.
        // kStageCount stays last, because its value (6) sizes both arrays.
        kManagers,
        kSceneGraph,
        kCameras,
        kTransforms,
        kWindows,
        kRenderJob,
        kStageCount
    };
    // Seconds summed over all iterations; divided by the frame count only after the loop.
    double adStage[kStageCount] = {};
    for (auto _ : state) {
        // The frame step's stages in its order (VnWindowManagerBase::FrameStep).
        auto t0 = std::chrono::steady_clock::now();
        app.Update();
        app.UpdateManagers();
        auto t1 = std::chrono::steady_clock::now();
        if (VnManagerBase* pScenes = app.GetSceneGraphManager())
            for (VnNodeBase* pNode = pScenes->GetFirstSgNode(); pNode; pNode = VnManagerBase::NextSg(pNode)) {
                VnSgNode* pScene = dynamic_cast<VnSgNode*>(pNode);
                const uint32_t uiMask = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
                // Both bits have to be set, hence the comparison with the whole mask: a node that
                // is enabled but not active for updates gives a nonzero result and is still passed
                // over. The cast yields null for a node that is no VnSgNode, and that one is
                // skipped too.
                if (pScene && (pScene->GetBaseFlags() & uiMask) == uiMask) pScene->UpdateTree(0x101);
            }
        // Waiting comes before the t2 reading, so time spent on unfinished compute work counts as
        // scene graph and not as cameras.
        if (VnThreadManager* pThreads = app.GetThreadManager()) pThreads->WaitForComputeWorkers();
        auto t2 = std::chrono::steady_clock::now();
        (pStages->*(&BenchSceneStages::RunPendingCameras))();
        (pStages->*(&BenchSceneStages::ApplyRequestedCameras))();
        auto t3 = std::chrono::steady_clock::now();
        (pStages->*(&BenchSceneStages::RunTransformUpdates))();
        (pStages->*(&BenchSceneStages::RunLateUpdates))();
        auto t4 = std::chrono::steady_clock::now();
        (pStages->*(&BenchSceneStages::RunWindows))();
        auto t5 = std::chrono::steady_clock::now();
        (pStages->*(&BenchSceneStages::SubmitRenderJob))();
        // Ending the GPU thread's frame belongs to the render job's figure, as t6 is read after
        // it.
        if (VnThreadManager* pThreads = app.GetThreadManager())
            if (pThreads->GetGpuThread()) pThreads->GetGpuThread()->EndFrame();
        auto t6 = std::chrono::steady_clock::now();
        // Pumped after the last reading: this time is in the benchmark's own frame time but in
        // none of the six counters, so their sum falls short of a whole frame.
        app.PumpMessages();
        adStage[kManagers] += BenchSeconds(t0, t1);
        adStage[kSceneGraph] += BenchSeconds(t1, t2);
        adStage[kCameras] += BenchSeconds(t2, t3);
        adStage[kTransforms] += BenchSeconds(t3, t4);
        adStage[kWindows] += BenchSeconds(t4, t5);
        adStage[kRenderJob] += BenchSeconds(t5, t6);
    }
    const char* const apcNames[kStageCount] = {"managers_us",   "scene_graph_us", "cameras_us",
                                               "transforms_us", "windows_us",     "render_job_us"};
    const double dFrames = static_cast<double>(state.iterations());
    // Mean microseconds per frame: a stage that took 0.5 s over 100 frames shows as 5000.
    for (int i = 0; i < kStageCount; ++i) state.counters[apcNames[i]] = adStage[i] * 1e6 / dFrames;
    state.counters["meshes"] = program.App().GetSceneSummary().m_uiMeshes;
}
BENCHMARK(BM_FirstSceneFrame)->Unit(benchmark::kMicrosecond);

// The stress scene: a floor's worth of crates in a grid and 64 point lights
// over them, one node file written by the writers.
constexpr uint32_t kStressEntities = 5000;
// The lights stand eight to a row, so 64 make eight full rows; a larger count adds rows further
// along z.
constexpr uint32_t kStressLights = 64;

// Builds the file in order: the head with the material and the crate mesh, the crates, the lights,
// then the write to disk. On false the caller shows the error text as the reason for skipping.
bool BenchWriteStressScene(const std::string& path, std::string& error)
{
    VnMaterialWriterDesc material;
    material.m_name = "Stress_Mat";
    material.m_afColourMul[1] = 0.6f;
    VnVpcWriter writer;
    std::vector<uint8_t> meshImage;
    if (!VnBenchWriteCrateHead(VN_BENCH_SOURCE_ROOT, "StressScene", material, false, writer, meshImage, error))
        return false;

    // 71 x 71 > 5000: a square grid, drawn in normal windows.
    VnBenchAddCrates(writer, meshImage, "Stress_Crate_", kStressEntities, 71, 0x2000);
    for (uint32_t i = 0; i < kStressLights; ++i) {
        VnVpcWriterChunk light;
        light.m_cHeaderClass = VN_CLASSID("VLDH");
        light.m_uiObjectSize = 208;
        light.m_cDefClass = VN_CLASSID("VDLN");
        light.m_name = "Stress_Light_" + std::to_string(i);
        light.m_iParent = 0;
        // Offsets here count from the start of the 208-byte object. The writes below cover bytes
        // 104 to 207 without a gap, the last being the float at 204, so a field added or resized
        // must keep in step with m_uiObjectSize.
        VnImageBuilder fields(0, 208);
        fields.U32(104, 2);
        fields.U32(108, 0x2062); // a point light for areas and entities
        // An identity rotation with the position in elements 12 to 14. Light 0 stands at (-52, 3,
        // 0) and light 63, in column 7 of row 7, at (39, 3, 91).
        const float afMatrix[16] = {1,
                                    0,
                                    0,
                                    0,
                                    0,
                                    1,
                                    0,
                                    0,
                                    0,
                                    0,
                                    1,
                                    0,
                                    (static_cast<float>(i % 8) - 4.0f) * 13.0f,
                                    3.0f,
                                    static_cast<float>(i / 8) * 13.0f,
                                    1};
        // Sixteen floats fill bytes 112 to 175, which puts the x position (element 12) at 160.
        for (uint32_t f = 0; f < 16; ++f) fields.F32(112 + 4 * f, afMatrix[f]);
        for (uint32_t c = 0; c < 4; ++c) fields.F32(176 + 4 * c, 0.8f);
        fields.I32(192, -1);
        fields.F32(196, 10.0f);
        fields.F32(200, 45.0f);
        fields.F32(204, 90.0f);
        // The chunk takes only the bytes from 104 on, so a field's place in m_aFields is its
        // object offset less 104: the float at 176 starts at index 72.
        light.m_aFields.assign(fields.Data().begin() + 104, fields.Data().end());
        writer.AddChunk(light);
    }
    return writer.WriteFile(path.c_str(), error);
}

// Unlike the first benchmark, this one times whole ticks and has no stage counters. The scene file
// is written into the data folder before the program starts, then loaded by its path relative to
// that folder.
void BM_StressSceneFrame(benchmark::State& state)
{
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Prototype"});
    std::string error;
    ::mkdir(folder.P("Stress").c_str(), 0755);
    if (!BenchWriteStressScene(folder.P("Stress/StressScene.vpc"), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    VnBenchGame program(folder);
    if (!program.IsStarted() || program.App().GetSceneSummary().m_uiMeshes == 0) {
        state.SkipWithError("the first scene did not load");
        return;
    }
    // The stress scene joins the default window beside the first scene.
    auto* pFiles = static_cast<VnFileManagerBase*>(program.App().GetFileManager());
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    // Stays empty if either manager is absent or the load gives nothing, so the one test below
    // covers all these cases.
    VnNodeRef file;
    if (pFiles && pWindows)
        pFiles->LoadFile(file, "Stress/StressScene.vpc", VN_LOAD_INSTANTIATE, pWindows->GetDefaultWindow(), nullptr,
                         nullptr);
    if (!file) {
        state.SkipWithError("the stress scene did not load");
        return;
    }
    // Called after the load, so the stress scene is already in the window when the start scene is
    // set up.
    program.App().SetUpStartScene();
    for (auto _ : state) benchmark::DoNotOptimize(program.App().Tick());
    // The summary's mesh count, not kStressEntities, is the divisor for the time per entity. The
    // inverted rate is CPU time over frames times meshes: 2 s for 20 frames of 5,000 meshes would
    // show as 20 microseconds.
    const uint32_t uiMeshes = program.App().GetSceneSummary().m_uiMeshes;
    state.counters["entities"] = uiMeshes;
    state.counters["lights"] = program.App().GetSceneSummary().m_uiLights;
    // CPU time per entity of a frame.
    state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * uiMeshes,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// With the count fixed, the library does not rerun the function to find a suitable one, so the
// costly writing and loading are not repeated for that.
BENCHMARK(BM_StressSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
// ---------------------------------------------------------------------------
// Entity frame processing and submission alone: 5,000 entities of one
// one-section mesh in a grid and 64 point lights, built in code and walked by
// one window as its scene walk does, all in view and lit at run time. CPU
// time per entity (the counter) of the walk: scope, view test, constants,
// light gathering, the section and its command.
void BM_EntityFrameSubmit(benchmark::State& state)
{
    constexpr uint32_t kEntities = 5000;
    constexpr uint32_t kLights = 64;
    // Outlives the inner block, so the node references held there are dropped while the stage
    // still stands.
    VnBenchEntityStage stage;
    VnCameraManager* pCameras = stage.m_pCameras;
    VnTestWindowManager* pManager = stage.m_pManager;
    VnLightManager* pLights = stage.m_pLights;
    {
        // The camera 120 back from the grid, looking down +z at all of it.
        VnTNodeRef<VnSgCameraNode> camera = stage.MakeCamera(-120.0f);
        VnTNodeRef<VnSgWindowNode> window = stage.MakeWindow(camera.Get());
        VnSgWindowNode* pWindow = window.Get();
        pManager->SetCurrentWindow(pWindow);
        pCameras->SetActiveCamera(camera.Get());

        VnTNodeRef<VnDefEntityNode> definition = stage.MakeUnitBox();

        VnTNodeRef<VnSgSceneNode> scene(new VnSgSceneNode());
        // The timed loop calls RenderTree alone, without an update walk, so flags, world matrices
        // and lights are all put in their final state by hand here.
        scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        scene->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
        // Holds a reference to each crate, light and light definition through the timed loop, and
        // is the list the teardown goes through.
        std::vector<VnNodeRef> nodes;
        // 71 columns give 70 full rows (4,970 crates) and a last row of 30.
        const uint32_t uiSide = 71;
        for (uint32_t i = 0; i < kEntities; ++i) {
            VnTNodeRef<VnSgNode> instance;
            definition->CreateInstance(instance, 0, "Crate", nullptr, 0);
            instance->ClearBaseFlagBits(VN_BF_RESET_PENDING);
            instance->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS | VN_BF_RUNTIME_LIT);
            auto* pTransform = static_cast<VnSgTransformNode*>(instance.Get());
            // Centres the columns on x = 0: column 0 lies at -53.25 and column 70 at 51.75. Rows
            // run from z = 0 to 105, away from the camera.
            pTransform->GetLocalMatrixForEdit()->vTran.Set((static_cast<float>(i % uiSide) - uiSide * 0.5f) * 1.5f,
                                                           0.5f, static_cast<float>(i / uiSide) * 1.5f, 1.0f);
            // The order matters: the world matrix is worked out from the local one just edited,
            // and only then passed on to the buffered copies.
            pTransform->UpdateWorldMatrix();
            pTransform->SyncWorldMatrixBuffers();
            scene->AddChild(instance.Get());
            nodes.push_back(instance.Get());
        }
        for (uint32_t i = 0; i < kLights; ++i) {
            VnTNodeRef<VnDefLightNode> lightDef = pLights->CreateLightDefinition();
            lightDef->m_uiFlags = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY;
            // Less than the 13 between neighbouring lights but more than half of it, so their
            // ranges overlap. A crate midway between two is 6.5 to the side and 2.5 below, about 7
            // from each, and within reach of both.
            lightDef->m_fRadius = 10.0f;
            VnTNodeRef<VnSgNode> light;
            lightDef->CreateInstance(light, 0, "Light", nullptr, 0);
            auto* pLight = static_cast<VnSgLightNode*>(light.Get());
            pLight->SetBaseFlagBits(VN_BF_ENABLED);
            pLight->m_fLightIntensity = 1.0f;
            // Writes the position straight into both buffered world matrices, as no local matrix
            // is set for the lights. With one left out, frames on that buffer would have the light
            // in another place.
            for (uint32_t b = 0; b < 2; ++b)
                pLight->GetWorldMatrixForWrite(b).vTran = VnVector4((static_cast<float>(i % 8) - 4.0f) * 13.0f, 3.0f,
                                                                    static_cast<float>(i / 8) * 13.0f, 1.0f);
            scene->AddLight(light.Get());
            nodes.push_back(light.Get());
            nodes.push_back(lightDef.Get());
        }

        for (auto _ : state) {
            // Moving to the next frame and refilling the pass list stay outside the timing, which
            // leaves the scene walk as the one timed call.
            state.PauseTiming();
            // The flip after this buffer's job empties its arena and blocks.
            const uint32_t uiBuffer = stage.NextFrame();
            // Emptied before the pass is added, so a buffer that comes round again holds one pass
            // and not one more each time.
            pWindow->EmptyPassList(uiBuffer);
            pWindow->AddPass(0, 0, 1.0f, 0, 0);
            state.ResumeTiming();
            scene->RenderTree(0x281u);
        }
        // This rate kind multiplies by the iteration count itself, so the entities of a single
        // frame are given, where the stress scene multiplies by hand. A walk of 10 ms would show
        // as 2 microseconds per entity.
        state.counters["per_entity"] =
            benchmark::Counter(kEntities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        // The block and arena figures are those of one buffer after the last walk, not totals over
        // the run, and are read before the teardown starts.
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        state.counters["blocks"] = static_cast<double>(pManager->GetConstantBlockCount(uiBuffer));
        state.counters["arena_bytes"] = static_cast<double>(pManager->GetArena(uiBuffer).GetUsed());
        pWindow->EmptyPassList(uiBuffer);
        // The camera and the window are withdrawn from their managers before the local references
        // to them end.
        pCameras->SetActiveCamera(nullptr);
        pManager->SetCurrentWindow(nullptr);
        for (VnNodeRef& node : nodes) {
            // The list also holds light definitions, so the cast picks out the scene nodes. They
            // are unlinked while the list still keeps a reference to them.
            if (auto* pSg = dynamic_cast<VnSgNode*>(node.Get())) pSg->Unlink(0, 1);
        }
    }
}
// A fixed 20 walks, so the 5,000 instances are not built again while the library searches for a
// count.
BENCHMARK(BM_EntityFrameSubmit)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
