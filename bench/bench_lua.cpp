// Script VM: compile speed and run time of typical script work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"

namespace
{

int SetMetatable(lua_State* L)
{
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// A state with the one library function the programs need.
struct BenchState
{
    lua_State* L = lua_newstate(nullptr);
    BenchState() { lua_register(L, "setmetatable", SetMetatable); }
    ~BenchState() { lua_close(L); }
};

// About 'lines' lines mixing declarations, arithmetic, calls, tables, strings and control flow,
// in functions of 150 lines each (in blocks of their own) so that no function reaches the limit of
// 200 active locals.
std::string GeneratedScript(int lines)
{
    const char* forms[] = {
        "  local a%d = %d + %d * 2 - (%d / 4)\n",
        "  local t%d = {x = %d, y = 'name', [%d] = true, %d}\n",
        "  local function f%d(p, q) if p > q then return p - q else return q - p end end\n",
        "  for i = 1, %d do local v = i * %d end -- loop %d %d\n",
        "  local s%d = 'text' .. %d .. \"more\\t\" .. [[long]] .. %d .. %d\n",
    };
    std::string s;
    s.reserve(static_cast<size_t>(lines) * 50);
    char line[160];
    int k = 0;
    for (int group = 0; k < lines; group++) {
        s += "do local function g" + std::to_string(group) + "()\n";
        for (int i = 0; i < 148 && k < lines; i++, k++) {
            snprintf(line, sizeof line, forms[k % 5], k, k, k, k);
            s += line;
        }
        s += "end end\n";
        k += 2;
    }
    return s;
}

void BM_CompileLinesPerSecond(benchmark::State& state)
{
    const int kLines = 50000;
    std::string text = GeneratedScript(kLines);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    BenchState s;
    for (auto _ : state) {
        if (luaL_loadbuffer(s.L, text.data(), text.size(), "=bench") != 0) {
            state.SkipWithError(lua_tostring(s.L, -1));
            break;
        }
        lua_settop(s.L, 0);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileLinesPerSecond)->Unit(benchmark::kMillisecond);

// Compiles a chunk that returns the function to time, then times calls of that function.
void RunScript(benchmark::State& state, const char* text)
{
    BenchState s;
    if (luaL_loadstring(s.L, text) != 0 || lua_pcall(s.L, 0, 1, 0) != 0) {
        state.SkipWithError(lua_tostring(s.L, -1));
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(s.L, 1);
        if (lua_pcall(s.L, 0, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(s.L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(s.L, -1));
        lua_pop(s.L, 1);
    }
}

void BM_RecursiveFib30(benchmark::State& state)
{
    RunScript(state, "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                     "return function() return fib(30) end");
}
BENCHMARK(BM_RecursiveFib30)->Unit(benchmark::kMillisecond);

void BM_NumericLoop10M(benchmark::State& state)
{
    RunScript(state, "return function() local s = 0 for i = 1, 10000000 do s = s + i end return s end");
}
BENCHMARK(BM_NumericLoop10M)->Unit(benchmark::kMillisecond);

void BM_TableInsertLookup1M(benchmark::State& state)
{
    RunScript(state, "return function()\n"
                     "  local t = {}\n"
                     "  for i = 1, 1000000 do t['k' .. i] = i end\n"
                     "  local s = 0\n"
                     "  for i = 1, 1000000 do s = s + t['k' .. i] end\n"
                     "  return s\n"
                     "end");
}
BENCHMARK(BM_TableInsertLookup1M)->Unit(benchmark::kMillisecond);

// The same table work with the keys made beforehand: string keys only, without the
// concatenations and number formatting that make up much of the loop above.
void BM_TableStringKeys1M(benchmark::State& state)
{
    RunScript(state, "local keys = {}\n"
                     "for i = 1, 1000000 do keys[i] = 'k' .. i end\n"
                     "return function()\n"
                     "  local t = {}\n"
                     "  for i = 1, 1000000 do t[keys[i]] = i end\n"
                     "  local s = 0\n"
                     "  for i = 1, 1000000 do s = s + t[keys[i]] end\n"
                     "  return s\n"
                     "end");
}
BENCHMARK(BM_TableStringKeys1M)->Unit(benchmark::kMillisecond);

void BM_StringConcatLoop(benchmark::State& state)
{
    RunScript(state, "return function()\n"
                     "  local s = ''\n"
                     "  for i = 1, 20000 do s = s .. 'x' .. i end\n"
                     "  return #s\n"
                     "end");
}
BENCHMARK(BM_StringConcatLoop)->Unit(benchmark::kMillisecond);

void BM_MethodCallsThroughMetatable(benchmark::State& state)
{
    RunScript(state, "local Counter = {} Counter.__index = Counter\n"
                     "function Counter:add(n) self.v = self.v + n return self.v end\n"
                     "return function()\n"
                     "  local c = setmetatable({v = 0}, Counter)\n"
                     "  for i = 1, 1000000 do c:add(1) end\n"
                     "  return c.v\n"
                     "end");
}
BENCHMARK(BM_MethodCallsThroughMetatable)->Unit(benchmark::kMillisecond);

} // namespace
