// Shader generation: the text of one program, text plus compile of one program, loading a program from warm
// cache files, and the whole sweep of keys with the count of distinct programs it makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>

#include "host/os/VnHostFile.h"
#include "platform/files/VnFileManager.h"
#include "render/materials/VnShaderCacheFile.h"
#include "render/materials/VnShaderGenerator.h"
#include "tests/support/engine/VnTestShaderKeys.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace
{

using VnShaderTestKeys::Key;
using VnShaderTestKeys::Word0;

// A typical pair: per-pixel lighting with a directional and a point light, a base texture, a normal map and
// specular, fogged.
VnShaderKey TypicalKey()
{
    return Key(Word0(1, false) | (1u << 9) | (1u << 24) | (1u << 11), {{2, 0, 0, 1}, {13, 0, 0, 1}}, 0x0011, 0, 0x1021);
}

// The settings and key stay the same throughout, so each iteration builds the same text. Finding
// its length is part of the timed work.
void BM_GenerateText(benchmark::State& rState)
{
    const VnShaderKey K = TypicalKey();
    VnShaderGenSettings Settings;
    size_t uiLength = 0;
    for (auto _ : rState) {
        uint32_t uiUsage = 0;
        const char* pcText = VnBuildShaderText(K, Settings, uiUsage);
        benchmark::DoNotOptimize(pcText);
        // A null text is counted as length zero, so a generator that returns nothing shows up as a
        // characters counter of 0.
        uiLength = pcText ? std::char_traits<char>::length(pcText) : 0;
    }
    rState.counters["characters"] = static_cast<double>(uiLength);
}
BENCHMARK(BM_GenerateText)->Unit(benchmark::kMicrosecond);

// The argument is the graphics quality. The call gets null where BM_LoadFromWarmCache passes its
// file manager.
void BM_GenerateAndCompile(benchmark::State& rState)
{
    const VnShaderKey K = TypicalKey();
    const uint32_t uiQuality = static_cast<uint32_t>(rState.range(0));
    for (auto _ : rState) {
        // The pair is declared inside the loop so that no iteration sees the results of the one
        // before.
        VnShaderCompiledPair Pair;
        std::string sErrors;
        if (!VnShaderLoadOrCompile(nullptr, K, uiQuality, VnShaderGenSettings(), Pair, sErrors)) {
            rState.SkipWithError(sErrors.c_str());
            break;
        }
        benchmark::DoNotOptimize(Pair.m_Ps.m_sGlsl.data());
    }
}
// Graphics quality 1 compiles for shader model 2, quality 2 for model 3.
BENCHMARK(BM_GenerateAndCompile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The first call, outside the loop, fills the cache files in a temporary folder; the timed calls
// repeat it with the same key, quality and settings.
void BM_LoadFromWarmCache(benchmark::State& rState)
{
    VnTestTempFolder Root("vn_bench_shadercache");
    VnHostClearFolderCache();
    VnFileManager Files;
    Files.SetDataRoot(Root.Path().c_str());
    const VnShaderKey K = TypicalKey();
    VnShaderCompiledPair Pair;
    std::string sErrors;
    if (!VnShaderLoadOrCompile(&Files, K, 2, VnShaderGenSettings(), Pair, sErrors)) {
        rState.SkipWithError(sErrors.c_str());
        return;
    }
    for (auto _ : rState) {
        VnShaderLoadOrCompile(&Files, K, 2, VnShaderGenSettings(), Pair, sErrors);
        // Both stages must have come from files. If either had been compiled, the figure would mix
        // compile time into the load time, so the run is dropped.
        if (!Pair.m_bVsFromFile || !Pair.m_bPsFromFile) {
            rState.SkipWithError("the cache files were not used");
            break;
        }
    }
    Files.Cleanup();
}
BENCHMARK(BM_LoadFromWarmCache)->Unit(benchmark::kMicrosecond);

// The set and the failure count are emptied at the start of each pass, so the counters describe
// one sweep.
void BM_Sweep(benchmark::State& rState)
{
    const std::vector<VnShaderKey> Keys = VnShaderTestKeys::Sweep();
    std::set<std::string> Distinct;
    size_t uiFailed = 0;
    for (auto _ : rState) {
        Distinct.clear();
        uiFailed = 0;
        for (const VnShaderKey& rKey : Keys) {
            VnShaderCompiledPair Pair;
            std::string sErrors;
            // A key that fails is counted and the sweep goes on, so one bad key does not hide the
            // result for the others.
            if (!VnShaderLoadOrCompile(nullptr, rKey, 2, VnShaderGenSettings(), Pair, sErrors)) ++uiFailed;
            // The vertex and pixel texts are joined into one entry, so two keys count as the same
            // program only when both stages match.
            Distinct.insert(Pair.m_Vs.m_sGlsl + Pair.m_Ps.m_sGlsl);
        }
    }
    rState.counters["keys"] = static_cast<double>(Keys.size());
    rState.counters["distinct_programs"] = static_cast<double>(Distinct.size());
    rState.counters["failed"] = static_cast<double>(uiFailed);
}
// One iteration is already a pass over the whole key list, so the count is fixed at one and the
// library does not repeat it to settle the time.
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
