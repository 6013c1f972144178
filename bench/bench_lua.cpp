// Script VM: compile speed and run time of typical script work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"

namespace
{

// A state with the standard libraries, as the script host opens them.
struct BenchState
{
    lua_State* L = lua_newstate(nullptr);
    // Member initialisers run before the constructor body, so L already holds the new state here.
    BenchState() { luaL_openlibs(L); }
    // Closing the state frees all its objects, including error messages read with lua_tostring, so
    // those must be used before this goes out of scope. Each state needs a single owner, since a
    // copy would hold the same L and close it again.
    ~BenchState() { lua_close(L); }
};

// About 'lines' lines mixing declarations, arithmetic, calls, tables, strings and control flow,
// in functions of 150 lines each (in blocks of their own) so that no function reaches the limit of
// 200 active locals.
std::string GeneratedScript(int lines)
{
    // Each form takes at most four %d, all filled with the line's number k, so names such as a10
    // and s14 do not repeat. Only the loop form adds no local to its function, which leaves 119
    // locals in a full group of 148 lines.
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
    // k counts the wrapper lines too, through the k += 2 below. For 50000 lines, 333 full groups
    // bring k to 49950, the last group adds 50 lines and its two wrappers, and the text ends up
    // with 50002 lines.
    for (int group = 0; k < lines; group++) {
        // The do block ends the scope of each g function; without it the main chunk would gather
        // 334 locals of its own.
        s += "do local function g" + std::to_string(group) + "()\n";
        for (int i = 0; i < 148 && k < lines; i++, k++) {
            // k is passed four times whatever the form; snprintf ignores the arguments a form does
            // not use, as with the function form and its single %d.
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
    // Counts the line ends really written, because the text runs slightly past the number asked
    // for.
    for (char c : text) lines += c == '\n';
    BenchState s;
    for (auto _ : state) {
        // This compiles without running: the chunk is left on the stack as a function, or on
        // failure an error message takes its place.
        if (luaL_loadbuffer(s.L, text.data(), text.size(), "=bench") != 0) {
            state.SkipWithError(lua_tostring(s.L, -1));
            // SkipWithError does not leave the loop by itself.
            break;
        }
        // Drops the compiled chunk so that it can be collected; otherwise each iteration would
        // leave one more function on the stack.
        lua_settop(s.L, 0);
    }
    // kIsRate divides the total by the measured time: 10 iterations of 50002 lines in 2 seconds
    // would give 250010 lines/s.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileLinesPerSecond)->Unit(benchmark::kMillisecond);

// Compiles a chunk that returns the function to time, then times calls of that function.
void RunScript(benchmark::State& state, const char* text)
{
    BenchState s;
    // The first call runs the chunk once, untimed, and leaves the function it returns at stack
    // index 1. If compiling fails, || skips the call, and either failure leaves its message on
    // top.
    if (luaL_loadstring(s.L, text) != 0 || lua_pcall(s.L, 0, 1, 0) != 0) {
        state.SkipWithError(lua_tostring(s.L, -1));
        return;
    }
    for (auto _ : state) {
        // lua_pcall consumes the function it calls, so a copy is pushed and the original stays at
        // index 1 for the next iteration.
        lua_pushvalue(s.L, 1);
        if (lua_pcall(s.L, 0, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(s.L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(s.L, -1));
        // Removes the result, so that index 1 is again the only entry.
        lua_pop(s.L, 1);
    }
}

void BM_RecursiveFib32(benchmark::State& state)
{
    // Without memoisation, fib(32) makes 7,049,155 calls, so call and return costs dominate. As a
    // local function, fib reaches itself through an upvalue, not a global lookup.
    RunScript(state, "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                     "return function() return fib(32) end");
}
BENCHMARK(BM_RecursiveFib32)->Unit(benchmark::kMillisecond);

void BM_NumericLoop100M(benchmark::State& state)
{
    // The sum is 5,000,000,050,000,000, below 2^53, so it stays exact in a double.
    RunScript(state, "return function() local s = 0 for i = 1, 100000000 do s = s + i end return s end");
}
BENCHMARK(BM_NumericLoop100M)->Unit(benchmark::kMillisecond);

void BM_TableInsertLookup1M(benchmark::State& state)
{
    // Every key is concatenated twice, once to insert and once to look up. The table starts empty
    // on each call, so its growth is timed too.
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
    // The key loop belongs to the outer chunk, which RunScript runs once before timing. The
    // returned function keeps keys as an upvalue and fills a new t on each call.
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
    // Each step copies the whole string so far, so the work grows with the square of the count.
    // The final length is 108,894: 20,000 letters and 88,894 digits.
    RunScript(state, "return function()\n"
                     "  local s = ''\n"
                     "  for i = 1, 20000 do s = s .. 'x' .. i end\n"
                     "  return #s\n"
                     "end");
}
BENCHMARK(BM_StringConcatLoop)->Unit(benchmark::kMillisecond);

void BM_MethodCallsThroughMetatable2M(benchmark::State& state)
{
    // c itself holds only v, so each c:add lookup misses there and goes on to Counter through
    // __index, while self.v is found directly.
    RunScript(state, "local Counter = {} Counter.__index = Counter\n"
                     "function Counter:add(n) self.v = self.v + n return self.v end\n"
                     "return function()\n"
                     "  local c = setmetatable({v = 0}, Counter)\n"
                     "  for i = 1, 2000000 do c:add(1) end\n"
                     "  return c.v\n"
                     "end");
}
BENCHMARK(BM_MethodCallsThroughMetatable2M)->Unit(benchmark::kMillisecond);

// Five bodies under gravity, advanced 500,000 steps (square roots as powers: no maths library).
void BM_NBody500K(benchmark::State& state)
{
    // advance changes the bodies in place, so each call builds a fresh set and repeats the same
    // work. A step visits 10 pairs. Body i moves only after its pairs with all later bodies are
    // done, so every pair uses positions from the start of the step. The power binds tighter than
    // the product, making d2 * d2 ^ 0.5 the cube of the distance.
    RunScript(state, "local function bodies()\n"
                     "  local pi, days = 3.141592653589793, 365.24\n"
                     "  local solar = 4 * pi * pi\n"
                     "  return {\n"
                     "    {x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, mass = solar},\n"
                     "    {x = 4.84, y = -1.16, z = -0.10, vx = 0.00166 * days, vy = 0.00769 * days,\n"
                     "     vz = -0.0000690 * days, mass = 0.000954 * solar},\n"
                     "    {x = 8.34, y = 4.12, z = -0.40, vx = -0.00276 * days, vy = 0.00499 * days,\n"
                     "     vz = 0.0000230 * days, mass = 0.000285 * solar},\n"
                     "    {x = 12.89, y = -15.11, z = -0.22, vx = 0.00296 * days, vy = 0.00237 * days,\n"
                     "     vz = -0.0000296 * days, mass = 0.0000436 * solar},\n"
                     "    {x = 15.37, y = -25.91, z = 0.17, vx = 0.00268 * days, vy = 0.00162 * days,\n"
                     "     vz = -0.0000951 * days, mass = 0.0000515 * solar},\n"
                     "  }\n"
                     "end\n"
                     "local function advance(b, n, dt)\n"
                     "  for i = 1, n do\n"
                     "    local bi = b[i]\n"
                     "    local bix, biy, biz, bimass = bi.x, bi.y, bi.z, bi.mass\n"
                     "    local bivx, bivy, bivz = bi.vx, bi.vy, bi.vz\n"
                     "    for j = i + 1, n do\n"
                     "      local bj = b[j]\n"
                     "      local dx, dy, dz = bix - bj.x, biy - bj.y, biz - bj.z\n"
                     "      local d2 = dx * dx + dy * dy + dz * dz\n"
                     "      local mag = dt / (d2 * d2 ^ 0.5)\n"
                     "      local bm = bj.mass * mag\n"
                     "      bivx, bivy, bivz = bivx - dx * bm, bivy - dy * bm, bivz - dz * bm\n"
                     "      bm = bimass * mag\n"
                     "      bj.vx, bj.vy, bj.vz = bj.vx + dx * bm, bj.vy + dy * bm, bj.vz + dz * bm\n"
                     "    end\n"
                     "    bi.vx, bi.vy, bi.vz = bivx, bivy, bivz\n"
                     "    bi.x, bi.y, bi.z = bix + dt * bivx, biy + dt * bivy, biz + dt * bivz\n"
                     "  end\n"
                     "end\n"
                     "return function()\n"
                     "  local b = bodies()\n"
                     "  for step = 1, 500000 do advance(b, 5, 0.01) end\n"
                     "  return b[1].x\n"
                     "end");
}
BENCHMARK(BM_NBody500K)->Unit(benchmark::kMillisecond);

// Binary trees of depth 15: allocation and collection of many small tables.
void BM_BinaryTrees15(benchmark::State& state)
{
    // A tree of depth d has 2^(d+1) - 1 tables, and check counts them. Depths 4 to 14 do similar
    // work: 32,768 trees of 31 tables at depth 4, 32 trees of 32,767 at depth 14. The tree in long
    // stays reachable throughout, so the collector has live data to mark as well as garbage.
    RunScript(state, "local function make(d)\n"
                     "  if d == 0 then return {} end\n"
                     "  d = d - 1\n"
                     "  return {make(d), make(d)}\n"
                     "end\n"
                     "local function check(t)\n"
                     "  if t[1] then return 1 + check(t[1]) + check(t[2]) end\n"
                     "  return 1\n"
                     "end\n"
                     "return function()\n"
                     "  local total = check(make(16))\n"
                     "  local long = make(15)\n"
                     "  for d = 4, 15, 2 do\n"
                     "    local iters = 2 ^ (15 - d + 4)\n"
                     "    for i = 1, iters do total = total + check(make(d)) end\n"
                     "  end\n"
                     "  return total + check(long)\n"
                     "end");
}
BENCHMARK(BM_BinaryTrees15)->Unit(benchmark::kMillisecond);

// Strings built piece by piece, once with '..' and once with the table library's concat.
void BM_StringBuildTableConcat(benchmark::State& state)
{
    BenchState s;
    lua_getglobal(s.L, "table");
    // Indexing a non-table would raise an error outside any protected call. When the field is not
    // fetched, the value on top is no function and the test below gives false.
    if (lua_istable(s.L, -1)) lua_getfield(s.L, -1, "concat");
    bool bHaveConcat = lua_isfunction(s.L, -1);
    lua_settop(s.L, 0);
    if (!bHaveConcat) {
        state.SkipWithError("table.concat is not available");
        return;
    }
    // RunScript opens a state of its own; s served only for the check. The joined string has
    // 688,894 characters, 99,999 of them commas.
    RunScript(state, "return function()\n"
                     "  local parts = {}\n"
                     "  for i = 1, 100000 do parts[#parts + 1] = 'x' .. i end\n"
                     "  return #table.concat(parts, ',')\n"
                     "end");
}
BENCHMARK(BM_StringBuildTableConcat)->Unit(benchmark::kMillisecond);

} // namespace
