// The portal walk: a hall whose far wall holds 1,000 small doors (40 x 25),
// each into a room of its own; the camera at the back of the hall sees every
// door. A walk looks through all 1,000 doors, pushes the first 20 rooms and
// looks at their doors back (which face away): 1,020 doors visited a walk
// (CPU time per door visited). The rooms hold nothing to draw, so the figure
// is the walk's own. The machine's load moves these figures; compare runs of
// one sitting.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/visibility/VnArea.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// A door of half size h at the centre in the plane z = const, whose room lies
// towards -z (bTowardsMinusZ) or +z; corners top-left first, clockwise from inside.
void DoorAt(VnVector4 aOut[4], float x, float y, float z, float h, bool bTowardsMinusZ)
{
    const float r = bTowardsMinusZ ? h : -h;
    aOut[0] = VnVector4(x - r, y + h, z, 0);
    aOut[1] = VnVector4(x + r, y + h, z, 0);
    aOut[2] = VnVector4(x + r, y - h, z, 0);
    aOut[3] = VnVector4(x - r, y - h, z, 0);
}

VnSgAreaNode* MakeArea(VnAreaManager* pAreas, VnSgNode* pRoot, const VnVector4& vMin, const VnVector4& vMax,
                       const VnVector4* pDoors, uint32_t uiDoors, std::vector<VnNodeRef>& rKeep)
{
    VnTNodeRef<VnDefAreaNode> definition(new VnDefAreaNode());
    pAreas->AddDefNode(definition.Get());
    for (uint32_t i = 0; i < uiDoors; ++i) definition->AddPortal(pDoors + 4 * i, nullptr);
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    mesh->m_vLocalMin = vMin;
    mesh->m_vLocalMax = vMax;
    definition->SetResource(mesh.Get());
    VnTNodeRef<VnSgNode> instance;
    definition->CreateInstance(instance, 0, nullptr, pRoot, 0);
    auto* pArea = static_cast<VnSgAreaNode*>(instance.Get());
    pArea->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    pArea->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER);
    pArea->UpdateWorldMatrix();
    pArea->SyncWorldMatrixBuffers();
    pArea->UpdateBounds();
    rKeep.push_back(definition.Get());
    rKeep.push_back(mesh.Get());
    return pArea;
}

void BM_PortalWalk(benchmark::State& state)
{
    std::unique_ptr<VnApplication> app;
    if (VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                               VnRegisterRenderSceneTypes}) <= 0) {
        state.SkipWithError("no types");
        return;
    }
    VnTestFrameServices frame;
    VnSeams::SetFrame(&frame);
    VnPortalManager* pPortals = VnPortalManager::GetInstance();
    VnAreaManager* pAreas = VnAreaManager::GetInstance();
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (!pPortals || !pAreas || !pCameras) {
        state.SkipWithError("no managers");
        return;
    }
    pPortals->SetBaseFlagBits(VN_BF_ENABLED);
    std::vector<VnNodeRef> keep;
    VnTNodeRef<VnSgNode> root(new VnSgNode());

    const uint32_t kColumns = 40, kRows = 25, kDoors = kColumns * kRows;
    std::vector<VnVector4> hallDoors(4 * kDoors);
    for (uint32_t i = 0; i < kDoors; ++i) {
        const float x = -39.0f + 2.0f * static_cast<float>(i % kColumns);
        const float y = -24.0f + 2.0f * static_cast<float>(i / kColumns);
        DoorAt(&hallDoors[4 * i], x, y, 5.0f, 0.5f, true);
    }
    VnSgAreaNode* pHall = MakeArea(pAreas, root.Get(), VnVector4(-50, -50, -100, 0), VnVector4(50, 50, 5, 0),
                                   hallDoors.data(), kDoors, keep);
    for (uint32_t i = 0; i < kDoors; ++i) {
        const VnVector4& c = hallDoors[4 * i];
        const float x = c.x + 0.5f, y = c.y - 0.5f;
        VnVector4 door[4];
        DoorAt(door, x, y, 5.0f, 0.5f, false);
        MakeArea(pAreas, root.Get(), VnVector4(x - 0.5f, y - 0.5f, 5, 0), VnVector4(x + 0.5f, y + 0.5f, 6, 0), door, 1,
                 keep);
    }

    VnTNodeRef<VnSgCameraNode> camera;
    pCameras->CreateCamera(camera);
    camera->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    camera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    camera->SetHorizFov(90.0f);
    camera->SetVertFov(90.0f);
    camera->SetNearZ(1.0f);
    camera->SetFarZ(1000.0f);
    camera->GetLocalMatrixForEdit()->vTran.Set(0.0f, 0.0f, -95.0f, 1.0f);
    camera->UpdateWorldMatrix();
    camera->SyncWorldMatrixBuffers();
    camera->Update();
    pCameras->SetActiveCamera(camera.Get());

    uint32_t uiWalks = 0;
    for (auto _ : state) {
        ++frame.m_uiFrame;
        pPortals->RenderVisibleAreas(0x281u);
        ++uiWalks;
    }
    if (camera->GetCurrentArea() != pHall || pPortals->GetLastTraversals() != 20)
        state.SkipWithError("the walk did not look through the hall's doors");
    const double fVisited = static_cast<double>(state.iterations()) * (kDoors + 20);
    state.counters["ns_per_portal"] =
        benchmark::Counter(fVisited, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(uiWalks);

    pCameras->SetActiveCamera(nullptr);
    camera->ReleaseCurrentArea();
    camera = nullptr;
    pAreas->Close();
    while (VnSgNode* pChild = root->GetFirstChild()) pChild->Unlink(1, 1);
    root = nullptr;
    keep.clear();
    VnSeams::ResetAll();
    VnTestRegistryEnd(app.get());
}
BENCHMARK(BM_PortalWalk)->Unit(benchmark::kMicrosecond);
} // namespace
