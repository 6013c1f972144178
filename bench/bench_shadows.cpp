// The shadow pass and a cube environment's refresh on the CPU: 1,000 casters in a grid seen by a player camera,
// the shadow manager fitting its three cascades to the view and each cascade
// window walking the scene as its shadow-map pass does (scope, view test
// against the light's box, constants and the command). CPU time per caster
// and cascade (the counter); the commands go to the window's lists and are not
// drawn (no device here). The cube environment's six faces walk the same
// scene, beside one face alone and the player's window (one window's cost).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/VnBenchSupport.h"
#include "core/VnCoreTypes.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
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
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnCubeEnvNode.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace
{
// The managers, a player camera and window, and 1,000 unit crates 1.5 apart
// in a 32 x 32 grid, built in code; torn down in the registry's order.
class BenchCasterScene : public VnBenchEntityStage
{
public:
    static constexpr uint32_t kCasters = 1000;

    BenchCasterScene()
    {
        // The player 10 back from the grid, looking down +z across it.
        m_camera = MakeCamera(-10.0f);
        m_player = MakeWindow(m_camera.Get());

        VnTNodeRef<VnDefEntityNode> definition = MakeUnitBox();
        // Cast shadows, and show in reflections and cube environments.
        definition->m_uiRenderDefFlags |= VN_RDF_SHADOW_MAP_CAST | VN_RDF_REFLECTOR;

        m_scene = new VnSgSceneNode();
        m_scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        m_scene->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
        m_player->GetScenes().Add(m_scene.Get());
        constexpr uint32_t kSide = 32;
        for (uint32_t i = 0; i < kCasters; ++i) {
            VnTNodeRef<VnSgNode> instance;
            definition->CreateInstance(instance, 0, "Crate", nullptr, 0);
            instance->ClearBaseFlagBits(VN_BF_RESET_PENDING);
            instance->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
            auto* pTransform = static_cast<VnSgTransformNode*>(instance.Get());
            pTransform->GetLocalMatrixForEdit()->vTran.Set((static_cast<float>(i % kSide) - kSide * 0.5f) * 1.5f, 0.5f,
                                                           static_cast<float>(i / kSide) * 1.5f, 1.0f);
            pTransform->UpdateWorldMatrix();
            pTransform->SyncWorldMatrixBuffers();
            m_scene->AddChild(instance.Get());
            m_nodes.push_back(instance.Get());
        }
    }

    ~BenchCasterScene()
    {
        m_player->GetScenes().SetSize(0);
        m_pCameras->SetActiveCamera(nullptr);
        m_pManager->SetCurrentWindow(nullptr);
        for (VnNodeRef& node : m_nodes) {
            if (auto* pSg = dynamic_cast<VnSgNode*>(node.Get())) pSg->Unlink(0, 1);
        }
        m_nodes.clear();
        m_scene = nullptr;
        m_player = nullptr;
        m_camera = nullptr;
    }

    // One window's walk of the scene through its camera.
    void Walk(VnSgWindowNode* pWindow, VnSgCameraNode* pCamera, uint32_t uiBuffer)
    {
        pCamera->Update();
        m_pManager->SetCurrentWindow(pWindow);
        m_pCameras->SetActiveCamera(pCamera);
        pWindow->EmptyPassList(uiBuffer);
        pWindow->AddPass(0, 0, 1.0f, 0, 0);
        m_scene->RenderTree(VN_RENDER_MASK);
    }

    VnTNodeRef<VnSgCameraNode> m_camera;
    VnTNodeRef<VnSgWindowNode> m_player;
    VnTNodeRef<VnSgSceneNode> m_scene;
    std::vector<VnNodeRef> m_nodes;
};

void BM_ShadowPass(benchmark::State& state)
{
    BenchCasterScene bench;
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    pShadows->OnInit();
    pShadows->Open();
    // No device makes no shadow map; the cascade work runs all the same.
    pShadows->m_uiEnableShadowMapping = 1;
    uint32_t uiWindows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t uiBuffer = bench.NextFrame();
        state.ResumeTiming();
        bench.m_pManager->SetCurrentWindow(bench.m_player.Get());
        bench.m_pCameras->SetActiveCamera(bench.m_camera.Get());
        pShadows->PrepareCascades(bench.m_camera.Get(), bench.m_player.Get());
        uiWindows = 0;
        for (uint32_t c = 0; c < VN_SHADOW_MAX_CASCADES; ++c) {
            VnSgCameraNode* pCascade = pShadows->GetActiveCascadeCamera(c);
            VnSgWindowNode* pWindow = pShadows->GetCascadeWindow(c);
            if (!pCascade || !pWindow) continue;
            bench.Walk(pWindow, pCascade, uiBuffer);
            ++uiWindows;
        }
    }
    state.counters["cascades"] = uiWindows;
    state.counters["per_caster_cascade"] =
        benchmark::Counter(BenchCasterScene::kCasters * (uiWindows ? uiWindows : 1),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    state.counters["arena_bytes"] = static_cast<double>(bench.m_pManager->GetArena(uiBuffer).GetUsed());
    for (uint32_t c = 0; c < VN_SHADOW_MAX_CASCADES; ++c)
        if (VnSgWindowNode* pWindow = pShadows->GetCascadeWindow(c)) pWindow->EmptyPassList(uiBuffer);
    pShadows->Close();
    pShadows->Cleanup();
}

// A cube environment's six face windows, 90 degrees each way, placed above
// the grid's middle.
class BenchCubeEnv
{
public:
    explicit BenchCubeEnv(BenchCasterScene& rBench) : m_rBench(rBench)
    {
        m_definition = new VnDefCubeEnvNode();
        m_definition->SetResource(rBench.m_pEntities->CreateDefEntity(1, 1)->GetMesh());
        m_definition->CreateInstance(m_instance, 0, "Cube", nullptr, 0);
        m_pCube = static_cast<VnSgCubeEnvNode*>(m_instance.Get());
        m_pCube->OnInit();
        static const float s_afFaces[6][6] = {{1, 0, 0, 0, 1, 0},  {0, 1, 0, 0, 0, -1}, {0, 0, 1, 0, 1, 0},
                                              {-1, 0, 0, 0, 1, 0}, {0, -1, 0, 0, 0, 1}, {0, 0, -1, 0, 1, 0}};
        for (uint32_t i = 0; i < 6; ++i) {
            VnSgCameraNode* pCamera = m_pCube->GetFaceCamera(i);
            VnMatrix44* pLocal = pCamera->GetLocalMatrixForEdit();
            pLocal->SetIdentity();
            pLocal->SetFromForwardUp(VnVector4(s_afFaces[i][0], s_afFaces[i][1], s_afFaces[i][2], 0.0f),
                                     VnVector4(s_afFaces[i][3], s_afFaces[i][4], s_afFaces[i][5], 0.0f));
            pLocal->vTran.Set(0.0f, 3.0f, 24.0f, 1.0f);
            pCamera->UpdateWorldMatrix();
            pCamera->SyncWorldMatrixBuffers();
        }
    }
    ~BenchCubeEnv()
    {
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        for (uint32_t i = 0; i < 6; ++i) m_pCube->GetFaceWindow(i)->EmptyPassList(uiBuffer);
        m_pCube->Cleanup();
        m_instance = nullptr;
        m_definition = nullptr;
    }
    void WalkFace(uint32_t i, uint32_t uiBuffer)
    {
        m_rBench.Walk(m_pCube->GetFaceWindow(i), m_pCube->GetFaceCamera(i), uiBuffer);
    }

    BenchCasterScene& m_rBench;
    VnTNodeRef<VnDefCubeEnvNode> m_definition;
    VnTNodeRef<VnSgNode> m_instance;
    VnSgCubeEnvNode* m_pCube = nullptr;
};

// A cube environment's refresh: its six face windows each walking the same
// 1,000 crates.
void BM_CubeEnvUpdate(benchmark::State& state)
{
    BenchCasterScene bench;
    BenchCubeEnv cube(bench);
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t uiBuffer = bench.NextFrame();
        state.ResumeTiming();
        for (uint32_t i = 0; i < 6; ++i) cube.WalkFace(i, uiBuffer);
    }
    state.counters["arena_bytes"] =
        static_cast<double>(bench.m_pManager->GetArena(VnApplicationBase::GetUpdateIndex()).GetUsed());
}

// One window's cost beside it: a single face (the argument) of the same cube,
// and the player's window over the grid.
void BM_CubeEnvOneFace(benchmark::State& state)
{
    BenchCasterScene bench;
    BenchCubeEnv cube(bench);
    const uint32_t uiFace = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t uiBuffer = bench.NextFrame();
        state.ResumeTiming();
        cube.WalkFace(uiFace, uiBuffer);
    }
}

void BM_PlayerWindow(benchmark::State& state)
{
    BenchCasterScene bench;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t uiBuffer = bench.NextFrame();
        state.ResumeTiming();
        bench.Walk(bench.m_player.Get(), bench.m_camera.Get(), uiBuffer);
    }
    bench.m_player->EmptyPassList(VnApplicationBase::GetUpdateIndex());
}
} // namespace
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_CubeEnvUpdate)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_CubeEnvOneFace)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_PlayerWindow)->Unit(benchmark::kMicrosecond)->Iterations(50);
