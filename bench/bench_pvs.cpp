// Visibility-set culling: each of 10,000 (and 100) entities has one volume whose cell
// holds the camera; per entity the volume is asked for the faces towards the
// view and 16 sections are tested against the gathered set, in place as the
// entity code does for one volume (CPU time per entity). The machine's load moves these figures; compare runs of one
// sitting.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/scene/VnPvsVolume.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
void BM_PvsCulling(benchmark::State& state)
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
        volume->m_Bounds.Set(VnVector4(0, 0, 0, 0), VnVector4(8, 4, 8, 0));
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
    for (auto _ : state) {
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
BENCHMARK(BM_PvsCulling)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);
} // namespace
