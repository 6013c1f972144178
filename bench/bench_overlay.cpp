// The overlay's cost a frame with its frame statistics and message lines
// shown, and debug text throughput in glyphs per millisecond.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "debugui/VnDebugUITypes.h"
#include "debugui/VnROSManager.h"
#include "debugui/windows/VnROSStatsWindows.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestWindowStage.h"

namespace
{
struct OverlayStage
{
    OverlayStage()
    {
        VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                               VnRegisterRenderMaterialsTypes, VnRegisterRenderSceneTypes,
                               VnRegisterRenderDebugDrawTypes, VnRegisterDebugUITypes});
        app->FillCached();
        stage.Open(nullptr);
        stage.m_pManager->OnInit();
        stage.m_pManager->SetDefaultTargetSize(1280, 720);
        stage.m_pManager->SetCurrentWindow(stage.m_pManager->GetDefaultWindow());
        VnMaterialManagerBase::GetInstance()->OnInit();
        prims = VnPrimManager::GetInstance();
        prims->OnInit();
        prims->Open();
        VnDebugManager::GetInstance()->OnInit();
        VnDebugManager::GetInstance()->Open();
        ros = VnROSManager::GetInstance();
        ros->Open();
        ros->OnInit();
    }
    ~OverlayStage()
    {
        app->GetRenderList().Free();
        stage.Close(*app);
        app->ForgetCached();
        VnTestRegistryEnd(app.get());
    }
    // A frame of the primitive manager: what was queued is dropped.
    void NextFrame()
    {
        prims->OnFrameFlip();
        prims->BeginFrame();
    }
    std::unique_ptr<VnTestStageApplication> app;
    VnTestWindowStage stage;
    VnPrimManager* prims = nullptr;
    VnROSManager* ros = nullptr;
};

void BM_OverlayFrameWithStatistics(benchmark::State& state)
{
    OverlayStage s;
    s.ros->SetDebugMode(1);
    s.ros->m_uiSafeFrameMode = 3;
    s.ros->GetMessageLine(0).SetText("Paused");
    s.ros->GetMessageLine(1).SetText("CameraSpeed 4.00");
    for (auto _ : state) {
        s.NextFrame();
        s.ros->DebugRender();
    }
}
BENCHMARK(BM_OverlayFrameWithStatistics)->Unit(benchmark::kMicrosecond);

// The whole overlay frame as the window's render walk runs it: the debug draw
// with the frame figures and two messages, the statistics window (updated and
// drawn with its rows) and the output window open, the full-screen edit window.
void BM_OverlayFrameWithWindows(benchmark::State& state)
{
    OverlayStage s;
    s.ros->SetDebugMode(1);
    s.ros->GetMessageLine(0).SetText("Paused");
    s.ros->GetMessageLine(1).SetText("CameraSpeed 4.00");
    VnNodeBase* pStats = s.ros->GetStatsWindow();
    pStats->SetBaseFlagBits(VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    s.ros->ToggleWindow(s.ros->GetOutputWindow());
    for (auto _ : state) {
        s.NextFrame();
        s.ros->RenderInWindow();
    }
}
BENCHMARK(BM_OverlayFrameWithWindows)->Unit(benchmark::kMicrosecond);

void BM_DebugTextGlyphs(benchmark::State& state)
{
    OverlayStage s;
    std::string text;
    for (int i = 0; i < 20; ++i) text += "The quick brown fox jumps over the lazy dog 0123456789\n";
    uint64_t uiGlyphs = 0;
    for (const char c : text) uiGlyphs += c > 32 ? 1 : 0;
    const float at[3] = {10.0f, 10.0f, 0.0f};
    for (auto _ : state) {
        s.NextFrame();
        benchmark::DoNotOptimize(s.ros->DrawText(0xFFFFFFFFu, at, 0, text.c_str(), -1));
    }
    // Reported as glyphs per second; divide by 1000 for glyphs per millisecond.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uiGlyphs));
}
BENCHMARK(BM_DebugTextGlyphs)->Unit(benchmark::kMicrosecond);
} // namespace
