// The shadow pass on the CPU: 1,000 casters in a grid seen by a player camera,
// the shadow manager fitting its three cascades to the view and each cascade
// window walking the scene as its shadow-map pass does (scope, view test
// against the light's box, constants and the command). CPU time per caster
// and cascade (the counter); the commands go to the window's lists and are not
// drawn (no device here).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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
#include "render/scene/VnDefEntityNode.h"
#include "render/scene/VnEntityManager.h"
#include "render/scene/VnLightManager.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/VnResEntity.h"
#include "render/scene/VnSgEntityNode.h"
#include "render/scene/VnShadowManager.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace
{
struct BenchShadowApp : VnApplication
{
    void FillCached() { FillCachedManagers(); }
    void ForgetCached()
    {
        for (VnManagerBase*& p : m_apCached) p = nullptr;
    }
};

void BM_ShadowPass(benchmark::State& state)
{
    constexpr uint32_t kCasters = 1000;
    std::unique_ptr<BenchShadowApp> app;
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
    VnShadowManager* pShadows = VnShadowManager::GetInstance();
    pShadows->OnInit();
    pShadows->Open();
    // No device makes no shadow map; the cascade work runs all the same.
    pShadows->m_uiEnableShadowMapping = 1;
    uint32_t uiWindows = 0;

    {
        // The player 10 back from a 32 x 32 grid of unit crates 1.5 apart,
        // looking down +z across it: the cascades cover 5, 15 and 40 of its depth.
        VnTNodeRef<VnSgCameraNode> camera;
        pCameras->CreateCamera(camera);
        camera->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        camera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        camera->SetFarZ(1000.0f);
        camera->GetLocalMatrixForEdit()->vTran.Set(0.0f, 2.0f, -10.0f, 1.0f);
        camera->UpdateWorldMatrix();
        camera->SyncWorldMatrixBuffers();
        camera->Update();
        VnNodeRef windowNode;
        pManager->NewWindow(windowNode);
        auto* pPlayer = static_cast<VnSgWindowNode*>(windowNode.Get());
        pPlayer->OnInit();
        pPlayer->SetActiveCamera(camera.Get());

        VnTNodeRef<VnDefEntityNode> definition = pEntities->CreateDefEntity(1, 1);
        definition->m_uiRenderDefFlags |= VN_RDF_SHADOW_MAP_CAST;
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
        pPlayer->GetScenes().Add(scene.Get());
        std::vector<VnNodeRef> nodes;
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
            scene->AddChild(instance.Get());
            nodes.push_back(instance.Get());
        }

        for (auto _ : state) {
            state.PauseTiming();
            VnApplicationBase::FlipBufferIndices();
            pManager->OnFrameFlip();
            VnApplicationBase::FlipBufferIndices();
            ++frame.m_uiFrame;
            const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
            state.ResumeTiming();
            pManager->SetCurrentWindow(pPlayer);
            pCameras->SetActiveCamera(camera.Get());
            pShadows->PrepareCascades(camera.Get(), pPlayer);
            uiWindows = 0;
            for (uint32_t c = 0; c < VN_SHADOW_MAX_CASCADES; ++c) {
                VnSgCameraNode* pCascade = pShadows->GetActiveCascadeCamera(c);
                VnSgWindowNode* pWindow = pShadows->GetCascadeWindow(c);
                if (!pCascade || !pWindow) continue;
                pCascade->Update();
                pManager->SetCurrentWindow(pWindow);
                pCameras->SetActiveCamera(pCascade);
                pWindow->EmptyPassList(uiBuffer);
                pWindow->AddPass(0, 0, 1.0f, 0, 0);
                scene->RenderTree(VN_RENDER_MASK);
                ++uiWindows;
            }
        }
        state.counters["cascades"] = uiWindows;
        state.counters["per_caster_cascade"] =
            benchmark::Counter(kCasters * (uiWindows ? uiWindows : 1),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        state.counters["arena_bytes"] = static_cast<double>(pManager->GetArena(uiBuffer).GetUsed());
        for (uint32_t c = 0; c < VN_SHADOW_MAX_CASCADES; ++c)
            if (VnSgWindowNode* pWindow = pShadows->GetCascadeWindow(c)) pWindow->EmptyPassList(uiBuffer);
        pPlayer->GetScenes().SetSize(0);
        pCameras->SetActiveCamera(nullptr);
        pManager->SetCurrentWindow(nullptr);
        for (VnNodeRef& node : nodes) {
            if (auto* pSg = dynamic_cast<VnSgNode*>(node.Get())) pSg->Unlink(0, 1);
        }
    }
    pShadows->Close();
    pShadows->Cleanup();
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
} // namespace
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMicrosecond)->Iterations(50);
