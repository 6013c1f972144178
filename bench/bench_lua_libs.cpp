// Script libraries beside the same work in C++ with the standard library:
// gsub and gmatch over 1 MB of text, string.format of mixed numbers,
// table.sort of 10^6 numbers and 10^5 strings, table.concat of 10^6 pieces.
// Each Lua benchmark has a Cpp twin; the ratio of their times is the VM's cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"

// Times script library calls against C++ loops that do equivalent work on matching input. The word
// benchmarks share one generated text, which LibState also copies into a script global. A Lua
// benchmark compiles its chunks once through LibState, then runs them by registry reference inside
// the timed loop, and each chunk returns a number to keep its result in use. The sorts refill
// their data before every run with the timer paused, because sorting changes it in place. Both
// twins report the same byte or item count per iteration, so their rates can be compared directly.
LUALIB_API int luaopen_string(lua_State* L);
LUALIB_API int luaopen_table(lua_State* L);

namespace
{

// The Lua chunks spell these counts out as literals, so a change here must be made in their texts
// too, or the reported rates and the twins' workloads no longer match.
constexpr int kSortNumbers = 1000000;
constexpr int kSortStrings = 100000;
constexpr int kConcatPieces = 1000000;
constexpr int kFormatCalls = 100000;

// Deterministic pseudo-random numbers for the inputs.
struct Lcg
{
    // Each generator starts from the same seed, so the text is identical in every run.
    uint32_t s = 12345;
    // The unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat soonest,
    // so the shift drops eight of them and leaves 0 to 16,777,215. The first call sets s to
    // 87,628,868 and returns 342,300.
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

// About 1 MB of lower-case words of 1 to 10 letters separated by spaces and line ends.
const std::string& Text()
{
    // Built on the first call and shared afterwards; the benchmarks make that call before their
    // timed loops.
    static const std::string text = [] {
        std::string t;
        t.reserve(1 << 20);
        Lcg r;
        // A round adds at most 11 characters, ten letters and a separator. The last one starts at
        // 1,048,559 or less and ends by 1,048,570, within the reserved 1,048,576.
        while (t.size() < (1u << 20) - 16) {
            int n = 1 + static_cast<int>(r.Next() % 10);
            for (int i = 0; i < n; i++) t += static_cast<char>('a' + r.Next() % 26);
            t += (r.Next() % 12 == 0) ? '\n' : ' ';
        }
        return t;
    }();
    return text;
}

struct LibState
{
    lua_State* L = lua_newstate(nullptr);
    LibState()
    {
        // Only these two libraries are opened, so chunks cannot use base functions such as pairs
        // or setmetatable.
        const luaL_Reg libs[] = {{"string", luaopen_string}, {"table", luaopen_table}};
        for (const luaL_Reg& lib : libs) {
            lua_pushcfunction(L, lib.func);
            lua_pushstring(L, lib.name);
            // Each opener runs as a Lua function with its library name as the one argument, and
            // its results are dropped.
            lua_call(L, 1, 0);
        }
        // Lua keeps its own copy of the bytes, made here, before any timing.
        lua_pushlstring(L, Text().data(), Text().size());
        lua_setglobal(L, "text");
        lua_newtable(L); // the global that the sort and concat chunks fill
        lua_setglobal(L, "t");
    }
    ~LibState() { lua_close(L); }
    // Compiles a chunk and keeps it in the registry.
    int Compile(const char* code)
    {
        if (luaL_loadstring(L, code) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        // luaL_ref pops the function and returns the integer key that Call takes. The registry
        // keeps the function alive until the state is closed.
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Runs a compiled chunk; its first result as a number.
    double Call(int ref)
    {
        // Pushes the function afresh each time, since lua_pcall consumes it while the registry
        // entry stays.
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        // The number is read before the pop. A result that cannot be converted gives 0, which is
        // why the chunks return numbers or lengths.
        double d = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return d;
    }
};

// ---- gsub: every word wrapped in angle brackets ----

void BM_LuaGsubWords1MB(benchmark::State& state)
{
    LibState s;
    // Returning #r hands back one number instead of the whole new string.
    int ref = s.Compile("local r, n = string.gsub(text, '(%a+)', '<%1>') return #r");
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(ref));
    // Counts input bytes, not the longer output, as the C++ twin does.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_LuaGsubWords1MB)->Unit(benchmark::kMillisecond);

void BM_CppGsubWords1MB(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) {
        // A new string per iteration, so its growth is timed as part of building the result.
        std::string out;
        size_t i = 0;
        while (i < text.size()) {
            // The cast keeps the argument in the range isalpha accepts where char is signed.
            if (std::isalpha(static_cast<unsigned char>(text[i]))) {
                // i to j spans one whole run of letters, so "ab c" becomes "<ab> <c>".
                size_t j = i;
                while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) j++;
                out += '<';
                out.append(text, i, j - i);
                out += '>';
                i = j;
            } else {
                out += text[i++];
            }
        }
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CppGsubWords1MB)->Unit(benchmark::kMillisecond);

// ---- gmatch: every word as a string, counted ----

void BM_LuaGmatchWords1MB(benchmark::State& state)
{
    LibState s;
    int ref = s.Compile("local n = 0 for w in string.gmatch(text, '%a+') do n = n + 1 end return n");
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(ref));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_LuaGmatchWords1MB)->Unit(benchmark::kMillisecond);

void BM_CppGmatchWords1MB(benchmark::State& state)
{
    const std::string& text = Text();
    auto isAlpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (auto _ : state) {
        size_t n = 0;
        auto it = text.begin();
        while ((it = std::find_if(it, text.end(), isAlpha)) != text.end()) {
            auto end = std::find_if_not(it, text.end(), isAlpha);
            std::string word(it, end); // a string per match, as the script gets
            benchmark::DoNotOptimize(word.data());
            n++;
            // The match holds at least one letter, so the search always moves forward.
            it = end;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CppGmatchWords1MB)->Unit(benchmark::kMillisecond);

// ---- string.format of mixed numbers ----

void BM_LuaFormatMixed(benchmark::State& state)
{
    LibState s;
    // Holding string.format in a local avoids looking it up on every call. For i = 1 the text is
    // "1  0.50 1 0.333333|x", which adds 20 to n.
    int ref = s.Compile("local f, n = string.format, 0 for i = 1, 100000 do "
                        "n = n + #f('%d %5.2f %x %g|%s', i, i * 0.5, i, i / 3, 'x') end return n");
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(ref));
    state.SetItemsProcessed(state.iterations() * kFormatCalls);
}
BENCHMARK(BM_LuaFormatMixed)->Unit(benchmark::kMillisecond);

void BM_CppFormatMixed(benchmark::State& state)
{
    for (auto _ : state) {
        size_t n = 0;
        for (int i = 1; i <= kFormatCalls; i++) {
            char buff[128];
            // Dividing by 3.0 matches the script's division; integer division would give 0 for i =
            // 1. At i = 100000 the text has 31 characters, well within the buffer.
            int len = std::snprintf(buff, sizeof buff, "%d %5.2f %x %g|%s", i, i * 0.5, static_cast<unsigned>(i),
                                    i / 3.0, "x");
            std::string str(buff, static_cast<size_t>(len));
            n += str.size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kFormatCalls);
}
BENCHMARK(BM_CppFormatMixed)->Unit(benchmark::kMillisecond);

// ---- table.sort of numbers and of strings ----

void BM_LuaSortNumbers(benchmark::State& state)
{
    LibState s;
    // Restarting x at 12345 gives every round the same numbers, the first being 1,406,932,606. The
    // products exceed 2^53 and are rounded, so the C++ twin also computes in double, not in
    // integers.
    int fill = s.Compile("local x = 12345 t = {} for i = 1, 1000000 do x = (x * 1103515245 + 12345) % 2147483648 "
                         "t[i] = x end return #t");
    int sort = s.Compile("table.sort(t) return t[1]");
    for (auto _ : state) {
        // Without a refill, every round after the first would sort an already sorted table.
        state.PauseTiming();
        s.Call(fill);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.Call(sort));
    }
    state.SetItemsProcessed(state.iterations() * kSortNumbers);
}
BENCHMARK(BM_LuaSortNumbers)->Unit(benchmark::kMillisecond);

void BM_CppSortNumbers(benchmark::State& state)
{
    std::vector<double> v(kSortNumbers);
    for (auto _ : state) {
        state.PauseTiming();
        double x = 12345;
        // The chained assignment stores each value and carries it into the next step.
        for (double& d : v) d = x = std::fmod(x * 1103515245 + 12345, 2147483648.0);
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.front());
    }
    state.SetItemsProcessed(state.iterations() * kSortNumbers);
}
BENCHMARK(BM_CppSortNumbers)->Unit(benchmark::kMillisecond);

void BM_LuaSortStrings(benchmark::State& state)
{
    LibState s;
    int fill = s.Compile("local x = 12345 t = {} for i = 1, 100000 do x = (x * 1103515245 + 12345) % 2147483648 "
                         "t[i] = 'key' .. x end return #t");
    // Returns the length of the first string because Call reads a number.
    int sort = s.Compile("table.sort(t) return #t[1]");
    for (auto _ : state) {
        state.PauseTiming();
        s.Call(fill);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.Call(sort));
    }
    state.SetItemsProcessed(state.iterations() * kSortStrings);
}
BENCHMARK(BM_LuaSortStrings)->Unit(benchmark::kMillisecond);

void BM_CppSortStrings(benchmark::State& state)
{
    std::vector<std::string> v(kSortStrings);
    for (auto _ : state) {
        state.PauseTiming();
        double x = 12345;
        for (std::string& str : v) {
            x = std::fmod(x * 1103515245 + 12345, 2147483648.0);
            // The cast to an integer avoids decimals: the first key is "key1406932606", not
            // "key1406932606.000000".
            str = "key" + std::to_string(static_cast<long long>(x));
        }
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.front().size());
    }
    state.SetItemsProcessed(state.iterations() * kSortStrings);
}
BENCHMARK(BM_CppSortStrings)->Unit(benchmark::kMillisecond);

// ---- table.concat of 10^6 pieces ----

void BM_LuaConcatPieces(benchmark::State& state)
{
    LibState s;
    int fill = s.Compile("t = {} for i = 1, 1000000 do t[i] = (i % 3 == 0) and i or 'ab' end return #t");
    // One fill outside the loop is enough, because table.concat leaves t unchanged.
    s.Call(fill);
    int concat = s.Compile("return #table.concat(t, ',')");
    for (auto _ : state) benchmark::DoNotOptimize(s.Call(concat));
    state.SetItemsProcessed(state.iterations() * kConcatPieces);
}
BENCHMARK(BM_LuaConcatPieces)->Unit(benchmark::kMillisecond);

void BM_CppConcatPieces(benchmark::State& state)
{
    std::vector<std::string> pieces(kConcatPieces);
    // The list begins ab, ab, 3, ab, ab, 6. Here the numbers become strings before timing, whereas
    // the script's table holds them as numbers that table.concat converts on each run.
    for (int i = 1; i <= kConcatPieces; i++) pieces[i - 1] = (i % 3 == 0) ? std::to_string(i) : "ab";
    for (auto _ : state) {
        std::string out;
        for (size_t i = 0; i < pieces.size(); i++) {
            // A comma goes before every piece but the first, as table.concat places its separator.
            if (i) out += ',';
            out += pieces[i];
        }
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kConcatPieces);
}
BENCHMARK(BM_CppConcatPieces)->Unit(benchmark::kMillisecond);

} // namespace
