// Material binding per frame: 10,000 binds on the recording device, in the
// order a sorted render list gives them: runs of draws sharing a material
// (one to sixteen long), 64 materials with one to three of 256 textures,
// every fourth material with blending, some with a layer gain, nodes with a
// few colours, each bound through the material's node path that mesh drawing
// takes. The counters give the device calls per bind (render states, constant
// uploads, everything) from one recorded frame; the times are taken with
// recording off.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnMaterialBinding.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "tests/support/engine/VnTestMaterialLinks.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
constexpr int kBinds = 10000;
constexpr int kMaterials = 64;
constexpr int kTextures = 256;

struct Draw
{
    int iMaterial;
    int iColour;
};

struct Frame
{
    std::unique_ptr<VnApplication> m_app;
    std::unique_ptr<VnGpuRecordingDevice> m_device;
    VnTestMaterialLinks m_links;
    std::vector<VnTNodeRef<VnTestTexture>> m_textures;
    std::vector<VnTNodeRef<VnDefMaterialNode>> m_materials;
    std::vector<VnMaterialInstanceFacts> m_colours;
    std::vector<Draw> m_draws;

    Frame()
    {
        VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderMaterialsTypes});
        m_device = VnTestMakeRecordingDevice(64, 64);
        m_links.SetDevice(m_device.get());
        m_links.m_uiNewProgramMask = 0x100u | 0x2000u | 0x08u | 0x02u;
        m_links.m_nullWhite = m_links.MakeTexture("VnT_NULL_WHITE", 0);
        VnSeams::SetMaterialLinks(&m_links);
        VnMaterialManager* pManager = VnMaterialManager::GetInstance();
        pManager->OnInit();

        VnRandom random;
        random.Seed(1234u);
        for (int i = 0; i < kTextures; ++i) m_textures.push_back(m_links.MakeTexture("T", (i % 17 == 0) ? 0x8000u : 0));
        for (int i = 0; i < kMaterials; ++i) {
            VnTNodeRef<VnDefMaterialNode> m;
            pManager->CreateMaterial(m);
            const uint32_t uiLayers = 1 + random.NextUInt32() % 3;
            for (uint32_t j = 0; j < uiLayers; ++j) {
                m->AddTextureLayer();
                m->SetLayerTexture(j, m_textures[random.NextUInt32() % kTextures]);
            }
            if (i % 4 == 0) m->m_uiState0 |= VN_MS0_ALPHA_BLEND;
            if (i % 8 == 1) m->m_uiState0 = VnSetBits(m->m_uiState0, 0, 2, 0);
            if (i % 16 == 3) m->m_afLayerAlpha[0] = 0.5f;
            m->m_tail.m_vPsEffectAttribute.Set(static_cast<float>(i), 0, 0, 1);
            m_materials.push_back(m);
        }
        for (int i = 0; i < 4; ++i) {
            VnMaterialInstanceFacts node;
            node.m_avMul[0].Set(1.0f - 0.1f * static_cast<float>(i), 1, 1, 1);
            m_colours.push_back(node);
        }
        while (static_cast<int>(m_draws.size()) < kBinds) {
            const int iMaterial = static_cast<int>(random.NextUInt32() % kMaterials);
            const int iRun = 1 + static_cast<int>(random.NextUInt32() % 16);
            for (int r = 0; r < iRun && static_cast<int>(m_draws.size()) < kBinds; ++r)
                m_draws.push_back({iMaterial, static_cast<int>(random.NextUInt32() % 4)});
        }
    }
    ~Frame()
    {
        m_materials.clear();
        m_links.SetDevice(nullptr);
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
        VnSeams::SetMaterialLinks(nullptr);
    }

    template <typename BindFn>
    void CountCalls(benchmark::State& state, BindFn bind)
    {
        bind(); // warm: programs made, states known
        m_device->SetRecording(true);
        m_device->ClearCalls();
        bind();
        const double dBinds = static_cast<double>(kBinds);
        state.counters["calls_per_bind"] = static_cast<double>(m_device->GetCalls().size()) / dBinds;
        state.counters["states_per_bind"] = m_device->CountCalls("SetRenderState") / dBinds;
        state.counters["uploads_per_bind"] =
            (m_device->CountCalls("SetVertexShaderConstantF") + m_device->CountCalls("SetPixelShaderConstantF")) /
            dBinds;
        m_device->ClearCalls();
        m_device->SetRecording(false);
    }
};

void BM_ApplyForInstance(benchmark::State& state)
{
    Frame frame;
    auto bind = [&frame] {
        for (const Draw& d : frame.m_draws)
            benchmark::DoNotOptimize(frame.m_materials[d.iMaterial]->ApplyForInstance(frame.m_colours[d.iColour]));
    };
    frame.CountCalls(state, bind);
    for (auto _ : state) bind();
    state.SetItemsProcessed(state.iterations() * kBinds);
}
BENCHMARK(BM_ApplyForInstance)->Unit(benchmark::kMillisecond);
} // namespace
