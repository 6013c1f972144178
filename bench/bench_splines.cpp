// Spline evaluation: a position on a 20-point smoothed closed curve
// ("CubicPoint"), a whole sample with direction, frame and fields of view
// ("SampleWithFrame"), and the arc-length look-up from a distance to a segment
// and its local parameter ("ArcLengthLookUp"). Figures are per evaluation.
#include <benchmark/benchmark.h>

#include <cmath>

#include "anim/VnSplineCurve.h"
#include "core/maths/VnMathUtil.h"

namespace
{
// Times three queries on one curve shape. Each benchmark builds its own copy through MakeCurve
// before the timed loop, so construction stays out of the figures. One benchmark iteration makes
// kEvaluations calls at evenly spaced fractions i / 1000, which run from 0 to 0.999 and stop short
// of 1.
constexpr int kPoints = 20;
constexpr int kEvaluations = 1000;

std::unique_ptr<VnSplineCurve> MakeCurve()
{
    std::unique_ptr<VnSplineCurve> curve = VnSplineCurve::Create(VN_SPLINE_SMOOTHED);
    curve->Reset(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // Points are 18 degrees apart and the last sits at 342 degrees, so the first point is not
        // repeated at the end. The height cycles through 0, 0.3 and 0.6, which keeps the curve
        // from being flat.
        const float a = VN_TWO_PI * static_cast<float>(i) / kPoints;
        curve->AddPoint(VnVector4(10.0f * std::cos(a), 0.3f * static_cast<float>(i % 3), 7.0f * std::sin(a)), nullptr,
                        0.0f);
    }
    curve->Rebuild(true);
    curve->Refine();
    return curve;
}

void CubicPoint(benchmark::State& state)
{
    auto curve = MakeCurve();
    uint32_t uiSegment = 0;
    for (auto _ : state)
        for (int i = 0; i < kEvaluations; ++i)
            benchmark::DoNotOptimize(curve->PointAt(static_cast<float>(i) / kEvaluations, uiSegment));
    // The count is divided by the elapsed seconds and then inverted, giving time per evaluation:
    // 2,000 iterations are 2,000,000 evaluations, so 0.1 s reads as 50 ns.
    state.counters["per_evaluation"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvaluations,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CubicPoint);

void SampleWithFrame(benchmark::State& state)
{
    auto curve = MakeCurve();
    VnSplineSample sample;
    for (auto _ : state)
        for (int i = 0; i < kEvaluations; ++i) {
            curve->Sample(sample, static_cast<float>(i) / kEvaluations, VN_SPLINE_SAMPLE_FRAME);
            benchmark::DoNotOptimize(sample);
        }
    state.counters["per_evaluation"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvaluations,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SampleWithFrame);

void ArcLengthLookUp(benchmark::State& state)
{
    auto curve = MakeCurve();
    const float fTotal = curve->GetTotal();
    uint32_t uiSegment = 0;
    float u = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < kEvaluations; ++i) {
            // Both calls are timed together. For i = 250 the distance is a quarter of the total
            // length.
            curve->FindSegment(curve->DistanceToFraction(fTotal * static_cast<float>(i) / kEvaluations), uiSegment, u);
            benchmark::DoNotOptimize(u);
        }
    state.counters["per_evaluation"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEvaluations,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ArcLengthLookUp);
} // namespace
