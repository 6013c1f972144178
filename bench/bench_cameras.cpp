// One frame of 1,000 cameras: the shake step, then every camera's update
// (blend step, world matrix, projection, view, product and view volume), with
// every camera blending toward another and the shake moving all of them. The
// figure is the time of the whole frame; per_camera divides it by 1,000.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnRenderCoreTypes.h"
#include "tests/support/engine/VnTestRegistry.h"

void VnRegisterCoreTypes();

namespace
{
constexpr int kCameras = 1000;

class BenchFrame : public VnFrameServices
{
public:
    float GetFrameDeltaTime() override { return 1.0f / 60.0f; }
    uint32_t GetFrameCounter() override { return m_uiFrame; }
    void GetLocalDateTime(VnHostDateTime&) override {}
    void AppendTransformUpdate(VnSgNode*) override {}
    uint32_t m_uiFrame = 0;
};

void BM_CameraFrame(benchmark::State& state)
{
    VnTypeRecord::DestroyAll();
    auto app = std::make_unique<VnApplication>();
    VnRegisterCoreTypes();
    VnRegisterRenderCoreTypes();
    app->InstantiateTypes();
    BenchFrame frame;
    VnSeams::SetFrame(&frame);
    VnCameraManager* pManager = VnCameraManager::GetInstance();
    pManager->Open();
    pManager->OnInit();
    pManager->GetShake().m_vRotationAmplitudes.Set(2.0f, 1.0f, 0.5f);
    pManager->GetShake().m_vTranslationAmplitudes.Set(0.1f, 0.1f, 0.1f);

    std::vector<VnTNodeRef<VnSgCameraNode>> cameras(kCameras);
    for (int i = 0; i < kCameras; ++i) {
        pManager->CreateCamera(cameras[i]);
        cameras[i]->GetLocalMatrixForEdit()->vTran.Set(static_cast<float>(i % 37), static_cast<float>(i % 11),
                                                       static_cast<float>(i), 1.0f);
        cameras[i]->UpdateWorldMatrix();
    }
    const VnVector4 aPoints[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    for (auto _ : state) {
        if (frame.m_uiFrame % 120 == 0) {
            // Every camera glides to its neighbour over two seconds, half of them on a curve.
            for (int i = 0; i < kCameras; ++i)
                cameras[i]->StartBlend(cameras[(i + 1) % kCameras], 2.0f, (i & 1) ? 3u : 1u, aPoints, 0);
        }
        ++frame.m_uiFrame;
        pManager->Update();
        for (auto& camera : cameras) camera->UpdateWorldMatrix();
        benchmark::DoNotOptimize(cameras[0]->GetViewProjection());
    }
    state.counters["per_camera"] = benchmark::Counter(
        static_cast<double>(kCameras), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    cameras.clear();
    pManager->Cleanup();
    pManager->Close();
    VnSeams::RemoveFrame(&frame);
    app->GetUpdateList().Free();
    VnTestRegistryEnd(app.get());
    app.reset();
}
BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMicrosecond);
} // namespace
