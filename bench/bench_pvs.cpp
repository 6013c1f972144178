// Visibility-set culling: each of 10,000 (and 100) entities has one volume whose cell
// holds the camera; per entity the volume is asked for the faces towards the
// view and 16 sections are tested against the gathered set, in place as the
// entity code does for one volume (CPU time per entity). The camera stands
// still, or moves a little every pass as a walking camera does (crossing into
// the next cell every tenth pass or so). The machine's load moves these
// figures; compare runs of one sitting.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/visibility/VnPvsVolume.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
void RunPvsCulling(benchmark::State& state, bool bMoving)
{
    std::unique_ptr<VnApplication> app;
    if (VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderSceneTypes}) <= 0) {
        state.SkipWithError("no types");
        return;
    }
    VnPVSManager* pManager = VnPVSManager::GetInstance();
    pManager->SetBaseFlagBits(VN_BF_ENABLED);
    const uint32_t kEntities = static_cast<uint32_t>(state.range(0));
    const uint32_t kSections = 16;
    std::vector<VnNodeRef> nodes;
    std::vector<VnNodeBase*> volumes;
    for (uint32_t i = 0; i < kEntities; ++i) {
        VnTNodeRef<VnDefPvsVolumeNode> volume(new VnDefPvsVolumeNode());
        volume->SetBounds(VnAabb().Set(VnVector4(0, 0, 0, 0), VnVector4(8, 4, 8, 0)));
        VnTNodeRef<VnResPvsVolume> cells(new VnResPvsVolume());
        cells->m_Cells.resize(1);
        for (uint32_t f = 0; f < 6; ++f) {
            cells->m_Cells[0].m_aFaces[f].Resize(64);
            cells->m_Cells[0].m_aFaces[f].m_auiWords[0] = 0x1111u << f;
        }
        cells->m_CellLookup.assign(8 * 4 * 8, int16_t{0});
        volume->SetResource(cells.Get());
        volume->m_VisibleSections.Resize(64);
        volumes.push_back(volume.Get());
        nodes.push_back(volume.Get());
        nodes.push_back(cells.Get());
    }
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran = VnVector4(3.5f, 1.5f, 2.5f, 1.0f);
    for (uint32_t i = 0; i < 2; ++i) camera->GetWorldMatrixForWrite(i) = at;
    camera->BuildFrustumFromMatrix(at);

    uint32_t uiDrawn = 0;
    uint32_t uiPass = 0;
    for (auto _ : state) {
        if (bMoving) {
            // Back and forth over x 0.5 .. 7.5 in steps of 0.1 (z the same in
            // steps of 0.07), so that cells are crossed on some passes.
            const uint32_t uiX = uiPass % 140, uiZ = uiPass % 200;
            at.vTran.x = 0.5f + 0.1f * static_cast<float>(uiX < 70 ? uiX : 140 - uiX);
            at.vTran.z = 0.5f + 0.07f * static_cast<float>(uiZ < 100 ? uiZ : 200 - uiZ);
            ++uiPass;
            for (uint32_t i = 0; i < 2; ++i) camera->GetWorldMatrixForWrite(i) = at;
            camera->BuildFrustumFromMatrix(at);
        }
        for (VnNodeBase*& rVolume : volumes) {
            VnNodeBase* const* ppVolumes = &rVolume;
            if (!pManager->TestVolumes(ppVolumes, 1, camera.Get())) continue;
            // As the entity code does: one volume's words are tested in place.
            uint32_t uiWords = 0;
            const uint32_t* puiWords = pManager->GetVisibleSectionWords(ppVolumes, 1, uiWords);
            for (uint32_t s = 0; s < kSections; ++s)
                uiDrawn += (s / 32 >= uiWords || (puiWords[s / 32] & (1u << (s % 32)))) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(uiDrawn);
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["ns_per_entity"] = benchmark::Counter(static_cast<double>(state.iterations() * kEntities),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    nodes.clear();
    camera = nullptr;
    VnTestRegistryEnd(app.get());
}
void BM_PvsCulling(benchmark::State& state) { RunPvsCulling(state, false); }
void BM_PvsCullingMovingCamera(benchmark::State& state) { RunPvsCulling(state, true); }
BENCHMARK(BM_PvsCulling)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PvsCullingMovingCamera)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);
} // namespace
