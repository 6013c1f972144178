// One poll of the input manager as it runs every frame: a keyboard, a mouse
// and four game pads read from the scripted backend, through the maps, the
// stick dead zones and the keyboard's per-key bookkeeping. The figure is the
// time of one poll of all six devices.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/input/VnHostScriptedInput.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputManager.h"

namespace
{
void BM_InputPoll(benchmark::State& state)
{
    auto app = std::make_unique<VnApplication>();
    VnHostScriptedInput input;
    uint32_t auiPads[4];
    for (uint32_t& uiPad : auiPads) uiPad = input.AddPad("Some Pad", 4, 1, 12, false);
    VnInputManager::SetBackendOverride(&input);
    VnTNodeRef<VnInputManager> manager(new VnInputManager());
    manager->Open();
    uint32_t uiFrame = 0;
    for (auto _ : state) {
        // Something changes every frame, as under a player's hands.
        const bool bDown = (uiFrame & 1) != 0;
        input.SetKey(0x04 + (uiFrame % 26), bDown);
        input.Mouse().m_iDx = static_cast<int>(uiFrame & 7);
        for (uint32_t uiPad : auiPads) {
            input.SetAxis(uiPad, 0, static_cast<int32_t>((uiFrame * 977u) & 0xFFFF));
            input.SetButton(uiPad, uiFrame % 12, bDown);
        }
        manager->Update();
        benchmark::DoNotOptimize(manager->GetDevice(0));
        ++uiFrame;
    }
    manager->Close();
    manager.Release();
    VnInputManager::SetBackendOverride(nullptr);
    app.reset();
}
BENCHMARK(BM_InputPoll);
} // namespace
