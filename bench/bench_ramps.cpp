// Ramp evaluation: one pass over 100,000 definition ramps per iteration,
// each evaluated once at its own input through the whole pipeline (ranges,
// offsets, scales, wrapping, output mapping). "Formula" mixes linear, sine
// and random ramps; "Points" mixes piecewise-linear (6 points), Bezier 1D
// (5 control values), Bezier 2D (4 control points) and four-component (6
// positions) ramps; "Instances" evaluates 100,000 ramp instances, each
// blending with a child ramp.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/ramps/VnDefRamp.h"
#include "core/ramps/VnDefRampMultiPoint.h"
#include "core/ramps/VnSgRamp.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// The benchmark vectors are filled with this many ramps, the loops index them up to it and the
// item counts multiply by it, so all three must keep using the same constant.
constexpr int kRamps = 100000;

class BenchApp : public VnApplicationBase
{};

// Brings the type registry up and down around one benchmark. It is declared before the inner block
// that holds the ramps, so the ramps are gone when its destructor takes the types away.
struct Registry
{
    BenchApp* m_pApp = nullptr;

    Registry() { VnTestStartTypes(m_pApp, {VnRegisterCoreTypes}); }
    ~Registry()
    {
        // The registry is ended while the application still exists; only then is the application,
        // owned by this struct, deleted.
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }
};

// An input for ramp i, spread over [-0.25, 1.25] so that wrapping is exercised.
float InputOf(int i) { return -0.25f + 1.5f * static_cast<float>(i % 1000) / 999.0f; }

// Shared timed loop for ramps evaluated through their definition. The vector must hold at least
// kRamps entries, since the index is not checked.
void EvaluateAll(benchmark::State& state, std::vector<VnTNodeRef<VnDefRamp>>& ramps)
{
    for (auto _ : state) {
        float fSum = 0.0f;
        // Inputs repeat every 1000 ramps: ramp 0 gets -0.25, ramp 999 gets 1.25 and ramp 1000
        // starts again at -0.25.
        for (int i = 0; i < kRamps; ++i) fSum += ramps[static_cast<size_t>(i)]->Evaluate(InputOf(i), 0, 0);
        // The sum makes every result count, and handing it over here keeps the compiler from
        // dropping the loop.
        benchmark::DoNotOptimize(fSum);
    }
    state.SetItemsProcessed(state.iterations() * kRamps);
}

void BM_Ramps_Formula(benchmark::State& state)
{
    Registry registry;
    {
        std::vector<VnTNodeRef<VnDefRamp>> ramps;
        ramps.reserve(kRamps);
        for (int i = 0; i < kRamps; ++i) {
            VnDefRamp* pRamp = nullptr;
            // The kinds alternate ramp by ramp, so neighbouring evaluations go to different
            // classes; of 100,000 ramps 33,334 are linear and 33,333 each of the other two.
            switch (i % 3) {
            case 0:
                pRamp = new VnDefRampLinear();
                break;
            case 1:
                pRamp = new VnDefRampSinWave();
                // Only the sine ramps change this setting; the other two kinds keep their default.
                pRamp->m_uiPostInf = 1;
                break;
            default:
                pRamp = new VnDefRampRandom();
                break;
            }
            pRamp->m_fOutputMin = 10.0f;
            pRamp->m_fOutputMax = 20.0f;
            ramps.emplace_back(pRamp);
        }
        EvaluateAll(state, ramps);
    }
}

void BM_Ramps_Points(benchmark::State& state)
{
    Registry registry;
    {
        std::vector<VnTNodeRef<VnDefRamp>> ramps;
        ramps.reserve(kRamps);
        for (int i = 0; i < kRamps; ++i) {
            // Four kinds in turn, 25,000 of each.
            switch (i % 4) {
            case 0: {
                auto* pRamp = new VnDefRampMultiPointLinear();
                // Points lie at 0, 0.2 up to 1.0 with values alternating between 0.25 and 1.0, so
                // every segment has a slope.
                for (int p = 0; p < 6; ++p) pRamp->AddPoint(0.2f * static_cast<float>(p), (p % 2) ? 1.0f : 0.25f);
                ramps.emplace_back(pRamp);
                break;
            }
            case 1: {
                auto* pRamp = new VnDefRampMultiPointBezier1D();
                for (int p = 0; p < 5; ++p) pRamp->AddPoint(1.0f, 0.2f * static_cast<float>(p));
                ramps.emplace_back(pRamp);
                break;
            }
            case 2: {
                auto* pRamp = new VnDefRampMultiPointBezier2D();
                // Only the second of the four points is raised, which gives an uneven curve.
                for (int p = 0; p < 4; ++p) pRamp->AddPoint(0.3f * static_cast<float>(p), (p == 1) ? 1.0f : 0.0f);
                ramps.emplace_back(pRamp);
                break;
            }
            default: {
                auto* pRamp = new VnDefRampMultiPointVector4();
                for (int p = 0; p < 6; ++p) {
                    // The position doubles as the value: point 2 sits at 0.4 and holds (0.4, 0.4,
                    // 0.4, 0.6).
                    const float f = 0.2f * static_cast<float>(p);
                    pRamp->AddPoint(f, VnVector4(f, f, f, 1.0f - f));
                }
                ramps.emplace_back(pRamp);
                break;
            }
            }
        }
        EvaluateAll(state, ramps);
    }
}

void BM_Ramps_Instances(benchmark::State& state)
{
    Registry registry;
    {
        // All instances share these two definitions, so the pass touches 200,000 instances but
        // only two definition objects.
        VnTNodeRef<VnDefRampLinear> linear(new VnDefRampLinear());
        VnTNodeRef<VnDefRampSinWave> sine(new VnDefRampSinWave());
        std::vector<VnTNodeRef<VnSgRamp>> ramps;
        ramps.reserve(kRamps);
        for (int i = 0; i < kRamps; ++i) {
            VnTNodeRef<VnSgRamp> ramp(new VnSgRamp());
            ramp->SetDefinition(linear);
            ramp->m_uiBlendChildMode = VN_RAMP_BLEND_MULTIPLY;
            VnTNodeRef<VnSgRamp> child(new VnSgRamp());
            child->SetDefinition(sine);
            ramp->AddChild(child);
            ramps.push_back(ramp);
        }
        for (auto _ : state) {
            float fSum = 0.0f;
            for (int i = 0; i < kRamps; ++i) fSum += ramps[static_cast<size_t>(i)]->Evaluate(InputOf(i), 0, 0);
            benchmark::DoNotOptimize(fSum);
        }
        // Counts parents only: a parent with its blended child is one item.
        state.SetItemsProcessed(state.iterations() * kRamps);
        // Parent and child hold each other: take the pairs apart.
        for (auto& ramp : ramps) ramp->Unlink(1, 1);
    }
}
} // namespace

BENCHMARK(BM_Ramps_Formula)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ramps_Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ramps_Instances)->Unit(benchmark::kMillisecond);
