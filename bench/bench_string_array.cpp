// Engine string and array against their standard-library counterparts doing the
// same work in the same program.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"

namespace
{

const char* const s_pcPiece = "piece_of_9"; // 10 characters

// Builds a string of about state.range(0) characters from 10-character pieces.
void BM_VnStringAppend(benchmark::State& state)
{
    const int64_t iPieces = state.range(0) / 10;
    // Hidden from the optimiser so that both sides measure the text at run time.
    const char* pcPiece = s_pcPiece;
    benchmark::DoNotOptimize(pcPiece);
    for (auto _ : state) {
        VnString s;
        for (int64_t i = 0; i < iPieces; ++i) s.AppendCStr(pcPiece);
        benchmark::DoNotOptimize(s.GetCStr());
    }
    state.SetItemsProcessed(state.iterations() * iPieces);
}

void BM_StdStringAppend(benchmark::State& state)
{
    const int64_t iPieces = state.range(0) / 10;
    // Hidden from the optimiser so that both sides measure the text at run time.
    const char* pcPiece = s_pcPiece;
    benchmark::DoNotOptimize(pcPiece);
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < iPieces; ++i) s.append(pcPiece);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * iPieces);
}

// The same two-pass formatting, into a std::string.
void StdFormat(std::string& out, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
void StdFormat(std::string& out, const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    va_list measure;
    va_copy(measure, args);
    const int iLength = std::vsnprintf(nullptr, 0, pcFormat, measure);
    va_end(measure);
    out.resize(static_cast<size_t>(iLength));
    std::vsnprintf(out.data(), out.size() + 1, pcFormat, args);
    va_end(args);
}

void BM_VnStringFormat(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        VnString s;
        s.Format("Node_%s_%04d (%.3f, %p)", "VnDefaultScene", ++i, 1.25 * i, static_cast<void*>(&s));
        benchmark::DoNotOptimize(s.GetCStr());
    }
}

void BM_StdStringFormat(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        std::string s;
        StdFormat(s, "Node_%s_%04d (%.3f, %p)", "VnDefaultScene", ++i, 1.25 * i, static_cast<void*>(&s));
        benchmark::DoNotOptimize(s.c_str());
    }
}

// Copies of a name: the engine string shares the block.
void BM_VnStringCopy(benchmark::State& state)
{
    const VnString name("Data\\Common\\Characters\\Hero\\Hero_Idle.vpc");
    for (auto _ : state) {
        VnString copy(name);
        benchmark::DoNotOptimize(copy.GetCStr());
    }
}

void BM_StdStringCopy(benchmark::State& state)
{
    const std::string name("Data\\Common\\Characters\\Hero\\Hero_Idle.vpc");
    for (auto _ : state) {
        std::string copy(name);
        benchmark::DoNotOptimize(copy.c_str());
    }
}

void BM_VnTArrayPush(benchmark::State& state)
{
    const int64_t iCount = state.range(0);
    for (auto _ : state) {
        Vn_TArray<void*> a;
        for (int64_t i = 0; i < iCount; ++i) a.Add(reinterpret_cast<void*>(i));
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * iCount);
}

void BM_StdVectorPush(benchmark::State& state)
{
    const int64_t iCount = state.range(0);
    for (auto _ : state) {
        std::vector<void*> v;
        for (int64_t i = 0; i < iCount; ++i) v.push_back(reinterpret_cast<void*>(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * iCount);
}

} // namespace

BENCHMARK(BM_VnStringAppend)->Arg(60)->Arg(400)->Arg(4000);
BENCHMARK(BM_StdStringAppend)->Arg(60)->Arg(400)->Arg(4000);
BENCHMARK(BM_VnStringFormat);
BENCHMARK(BM_StdStringFormat);
BENCHMARK(BM_VnStringCopy);
BENCHMARK(BM_StdStringCopy);
BENCHMARK(BM_VnTArrayPush)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_StdVectorPush)->Arg(16)->Arg(1024)->Arg(65536);
