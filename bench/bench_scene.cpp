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
#include "render/scene/VnDefEntityNode.h"
#include "render/scene/VnEntityManager.h"
#include "render/scene/VnLightManager.h"
#include "render/scene/VnLightNode.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/VnResEntity.h"
#include "render/scene/VnSgEntityNode.h"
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
std::string BenchSceneRoot() { return VN_BENCH_SOURCE_ROOT; }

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

// The program started headless on a data folder that links the repository's
// data (what the run writes stays in the temporary folder).
class BenchSceneProgram
{
public:
    explicit BenchSceneProgram(VnTestDataFolder& folder) : m_folder(folder)
    {
        setenv("VN_HEADLESS", "1", 1);
        VnTypeRecord::DestroyAll();
        VnRegisterAllTypes();
        m_app = std::make_unique<Halvix_Application>();
        VnInstallSeams(*m_app);
        m_app->SetBaseFolder(folder.Path().c_str());
        // The display size comes from the settings document of a temporary home.
        m_home.WriteDisplaySettings(640, 360);
        m_bStarted = folder.IsReady() && m_app->StartUp(nullptr, "-fullscreen false -Episode 0") == 1;
        for (int i = 0; m_bStarted && i < 3000 && !m_app->IsStartDone(); ++i) m_app->Tick();
        m_bStarted = m_bStarted && m_app->IsStartDone() && m_app->GetSceneSummary().m_uiMeshes > 0;
    }
    ~BenchSceneProgram()
    {
        if (m_app) m_app->Shutdown();
        m_app.reset();
        VnTypeRecord::DestroyAll();
    }
    bool IsStarted() const { return m_bStarted; }
    Halvix_Application& App() { return *m_app; }

private:
    VnTestDataFolder& m_folder;
    VnTestUserHome m_home;
    std::unique_ptr<Halvix_Application> m_app;
    bool m_bStarted = false;
};

double BenchSeconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_FirstSceneFrame(benchmark::State& state)
{
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Prototype"});
    BenchSceneProgram program(folder);
    if (!program.IsStarted()) {
        state.SkipWithError("the first scene did not load");
        return;
    }
    VnApplication& app = program.App();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    BenchSceneStages* pStages = static_cast<BenchSceneStages*>(pWindows);
    enum
    {
        kManagers,
        kSceneGraph,
        kCameras,
        kTransforms,
        kWindows,
        kRenderJob,
        kStageCount
    };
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
                if (pScene && (pScene->GetBaseFlags() & uiMask) == uiMask) pScene->UpdateTree(0x101);
            }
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
        if (VnThreadManager* pThreads = app.GetThreadManager())
            if (pThreads->GetGpuThread()) pThreads->GetGpuThread()->EndFrame();
        auto t6 = std::chrono::steady_clock::now();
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
    for (int i = 0; i < kStageCount; ++i) state.counters[apcNames[i]] = adStage[i] * 1e6 / dFrames;
    state.counters["meshes"] = program.App().GetSceneSummary().m_uiMeshes;
}
BENCHMARK(BM_FirstSceneFrame)->Unit(benchmark::kMicrosecond);

// The stress scene: a floor's worth of crates in a grid and 64 point lights
// over them, one node file written by the writers.
constexpr uint32_t kStressEntities = 5000;
constexpr uint32_t kStressLights = 64;

bool BenchWriteStressScene(const std::string& path, std::string& error)
{
    const std::string root = BenchSceneRoot() + "/Data/Common/Scenes/FirstScene/";
    VnMeshWriterMesh crate;
    if (!VnMeshWriter::ReadObjFile(root + "crate.obj", crate, error)) return false;
    for (VnMeshWriterSection& section : crate.m_aSections)
        for (VnMeshWriterBatch& batch : section.m_aBatches) batch.m_iMaterial = 1;
    std::vector<uint8_t> meshImage;
    if (!VnMeshWriter::WriteMeshResource(crate, meshImage, error)) return false;

    VnVpcWriter writer;
    VnVpcWriterChunk scene;
    scene.m_cHeaderClass = VN_CLASSID("VSDH");
    scene.m_uiObjectSize = 208;
    scene.m_cDefClass = VN_CLASSID("VSDN");
    scene.m_name = "StressScene";
    const float afNoFog[2] = {-1.0f, -1.0f};
    scene.m_aFields.resize(8);
    std::memcpy(scene.m_aFields.data(), afNoFog, 8);
    writer.AddChunk(scene);

    VnMaterialWriterDesc material;
    material.m_name = "Stress_Mat";
    material.m_afColourMul[1] = 0.6f;
    VnVpcWriterChunk materialChunk;
    materialChunk.m_cHeaderClass = VN_CLASSID("VMDH");
    materialChunk.m_uiObjectSize = 256;
    materialChunk.m_cDefClass = VN_CLASSID("VMDN");
    materialChunk.m_name = material.m_name;
    materialChunk.m_aHeaderImage = VnMaterialWriter::WriteHeader(material);
    writer.AddChunk(materialChunk);

    const uint32_t uiSide = 71; // 71 x 71 > 5000: a square grid, 1.5 m apart
    for (uint32_t i = 0; i < kStressEntities; ++i) {
        VnMeshWriterEntity entity;
        entity.m_name = "Stress_Crate_" + std::to_string(i);
        entity.m_afMatrix[12] = (static_cast<float>(i % uiSide) - uiSide * 0.5f) * 1.5f;
        entity.m_afMatrix[13] = 0.5f;
        entity.m_afMatrix[14] = static_cast<float>(i / uiSide) * 1.5f;
        VnVpcWriterChunk chunk;
        chunk.m_cHeaderClass = VN_CLASSID("VEDH");
        chunk.m_uiObjectSize = 336;
        chunk.m_cDefClass = VN_CLASSID("VMDE");
        chunk.m_name = entity.m_name;
        chunk.m_iParent = 0;
        VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
        chunk.m_aResource = meshImage;
        writer.AddChunk(chunk);
    }
    for (uint32_t i = 0; i < kStressLights; ++i) {
        VnVpcWriterChunk light;
        light.m_cHeaderClass = VN_CLASSID("VLDH");
        light.m_uiObjectSize = 208;
        light.m_cDefClass = VN_CLASSID("VDLN");
        light.m_name = "Stress_Light_" + std::to_string(i);
        light.m_iParent = 0;
        VnImageBuilder fields(0, 208);
        fields.U32(104, 2);
        fields.U32(108, 0x2062); // a point light for areas and entities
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
        for (uint32_t f = 0; f < 16; ++f) fields.F32(112 + 4 * f, afMatrix[f]);
        for (uint32_t c = 0; c < 4; ++c) fields.F32(176 + 4 * c, 0.8f);
        fields.I32(192, -1);
        fields.F32(196, 10.0f);
        fields.F32(200, 45.0f);
        fields.F32(204, 90.0f);
        light.m_aFields.assign(fields.Data().begin() + 104, fields.Data().end());
        writer.AddChunk(light);
    }
    return writer.WriteFile(path.c_str(), error);
}

void BM_StressSceneFrame(benchmark::State& state)
{
    VnTestDataFolder folder(VN_BENCH_RUN_TREE, {"Common", "Prototype"});
    std::string error;
    ::mkdir(folder.P("Stress").c_str(), 0755);
    if (!BenchWriteStressScene(folder.P("Stress/StressScene.vpc"), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    BenchSceneProgram program(folder);
    if (!program.IsStarted()) {
        state.SkipWithError("the first scene did not load");
        return;
    }
    // The stress scene joins the default window beside the first scene.
    auto* pFiles = static_cast<VnFileManagerBase*>(program.App().GetFileManager());
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnNodeRef file;
    if (pFiles && pWindows)
        pFiles->LoadFile(file, "Stress/StressScene.vpc", VN_LOAD_INSTANTIATE, pWindows->GetDefaultWindow(), nullptr,
                         nullptr);
    if (!file) {
        state.SkipWithError("the stress scene did not load");
        return;
    }
    program.App().SetUpStartScene();
    for (auto _ : state) benchmark::DoNotOptimize(program.App().Tick());
    const uint32_t uiMeshes = program.App().GetSceneSummary().m_uiMeshes;
    state.counters["entities"] = uiMeshes;
    state.counters["lights"] = program.App().GetSceneSummary().m_uiLights;
    // CPU time per entity of a frame.
    state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * uiMeshes,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StressSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
// ---------------------------------------------------------------------------
// Entity frame processing and submission alone: 5,000 entities of one
// one-section mesh in a grid and 64 point lights, built in code and walked by
// one window as its scene walk does, all in view and lit at run time. CPU
// time per entity (the counter) of the walk: scope, view test, constants,
// light gathering, the section and its command.
struct BenchEntityFrameApp : VnApplication
{
    void FillCached() { FillCachedManagers(); }
    void ForgetCached()
    {
        for (VnManagerBase*& p : m_apCached) p = nullptr;
    }
};

void BM_EntityFrameSubmit(benchmark::State& state)
{
    constexpr uint32_t kEntities = 5000;
    constexpr uint32_t kLights = 64;
    std::unique_ptr<BenchEntityFrameApp> app;
    VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                           VnRegisterRenderMaterialsTypes, VnRegisterRenderSceneTypes});
    app->FillCached();
    VnTestFrameServices frame;
    VnSeams::SetFrame(&frame);
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    pCameras->Open();
    pCameras->OnInit();
    auto* pManager = new VnTestWindowManager(nullptr);
    pManager->AddRef();
    VnManagerBase* pSavedWindows = VnWindowManagerBase::ms_pInstance;
    VnWindowManagerBase::ms_pInstance = pManager;
    pManager->SetDefaultTargetSize(640, 360);
    pManager->Open();
    VnLightManager* pLights = VnLightManager::GetInstance();
    pLights->OnInit();
    pLights->Open();
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    pEntities->Open();

    {
        // The camera 120 back from the grid, looking down +z at all of it.
        VnTNodeRef<VnSgCameraNode> camera;
        pCameras->CreateCamera(camera);
        camera->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        camera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        camera->SetFarZ(1000.0f);
        camera->GetLocalMatrixForEdit()->vTran.Set(0.0f, 2.0f, -120.0f, 1.0f);
        camera->UpdateWorldMatrix();
        camera->SyncWorldMatrixBuffers();
        camera->Update();
        VnNodeRef windowNode;
        pManager->NewWindow(windowNode);
        auto* pWindow = static_cast<VnSgWindowNode*>(windowNode.Get());
        pWindow->OnInit();
        pWindow->SetActiveCamera(camera.Get());
        pManager->SetCurrentWindow(pWindow);
        pCameras->SetActiveCamera(camera.Get());

        VnTNodeRef<VnDefEntityNode> definition = pEntities->CreateDefEntity(1, 1);
        VnResEntity* pMesh = definition->GetMesh();
        VnNodeRef material(new VnNodeBase());
        VnMeshSection section;
        section.m_vMin = VnVector4(-0.5f, -0.5f, -0.5f, 0.0f);
        section.m_vMax = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
        VnMeshBatch batch;
        batch.m_uiPrimitiveCount = 12;
        batch.m_uiMaxIndex = 7;
        batch.m_Material = material;
        section.m_Batches.push_back(batch);
        pMesh->m_Sections.push_back(std::move(section));
        pMesh->m_vLocalMin = VnVector4(-0.5f, -0.5f, -0.5f, 0.0f);
        pMesh->m_vLocalMax = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);

        VnTNodeRef<VnSgSceneNode> scene(new VnSgSceneNode());
        scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        scene->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
        std::vector<VnNodeRef> nodes;
        const uint32_t uiSide = 71;
        for (uint32_t i = 0; i < kEntities; ++i) {
            VnTNodeRef<VnSgNode> instance;
            definition->CreateInstance(instance, 0, "Crate", nullptr, 0);
            instance->ClearBaseFlagBits(VN_BF_RESET_PENDING);
            instance->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS | VN_BF_RUNTIME_LIT);
            auto* pTransform = static_cast<VnSgTransformNode*>(instance.Get());
            pTransform->GetLocalMatrixForEdit()->vTran.Set((static_cast<float>(i % uiSide) - uiSide * 0.5f) * 1.5f,
                                                           0.5f, static_cast<float>(i / uiSide) * 1.5f, 1.0f);
            pTransform->UpdateWorldMatrix();
            pTransform->SyncWorldMatrixBuffers();
            scene->AddChild(instance.Get());
            nodes.push_back(instance.Get());
        }
        for (uint32_t i = 0; i < kLights; ++i) {
            VnTNodeRef<VnDefLightNode> lightDef = pLights->CreateLightDefinition();
            lightDef->m_uiFlags = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY;
            lightDef->m_fRadius = 10.0f;
            VnTNodeRef<VnSgNode> light;
            lightDef->CreateInstance(light, 0, "Light", nullptr, 0);
            auto* pLight = static_cast<VnSgLightNode*>(light.Get());
            pLight->SetBaseFlagBits(VN_BF_ENABLED);
            pLight->m_fLightIntensity = 1.0f;
            for (uint32_t b = 0; b < 2; ++b)
                pLight->GetWorldMatrixForWrite(b).vTran = VnVector4((static_cast<float>(i % 8) - 4.0f) * 13.0f, 3.0f,
                                                                    static_cast<float>(i / 8) * 13.0f, 1.0f);
            scene->AddLight(light.Get());
            nodes.push_back(light.Get());
            nodes.push_back(lightDef.Get());
        }

        for (auto _ : state) {
            state.PauseTiming();
            // The flip after this buffer's job empties its arena and blocks.
            VnApplicationBase::FlipBufferIndices();
            pManager->OnFrameFlip();
            VnApplicationBase::FlipBufferIndices();
            ++frame.m_uiFrame;
            const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
            pWindow->EmptyPassList(uiBuffer);
            pWindow->AddPass(0, 0, 1.0f, 0, 0);
            state.ResumeTiming();
            scene->RenderTree(0x281u);
        }
        state.counters["per_entity"] =
            benchmark::Counter(kEntities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        state.counters["blocks"] = static_cast<double>(pManager->GetConstantBlockCount(uiBuffer));
        state.counters["arena_bytes"] = static_cast<double>(pManager->GetArena(uiBuffer).GetUsed());
        pWindow->EmptyPassList(uiBuffer);
        pCameras->SetActiveCamera(nullptr);
        pManager->SetCurrentWindow(nullptr);
        for (VnNodeRef& node : nodes) {
            if (auto* pSg = dynamic_cast<VnSgNode*>(node.Get())) pSg->Unlink(0, 1);
        }
    }
    pEntities->Close();
    pLights->GetStacks().ResetAll();
    pLights->Close();
    pManager->Cleanup();
    pManager->Close();
    VnWindowManagerBase::ms_pInstance = pSavedWindows;
    pCameras->Cleanup();
    pCameras->Close();
    VnSeams::ResetAll();
    app->GetUpdateList().Free();
    app->GetFrameFlipList().Free();
    app->GetLateUpdateList().Free();
    pManager->ReleaseRef();
    app->ForgetCached();
    VnTestRegistryEnd(app.get());
}
BENCHMARK(BM_EntityFrameSubmit)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
