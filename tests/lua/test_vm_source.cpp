// The VM running compiled source text: closures, varargs, metatables,
// errors and both yield kinds, also with a collection step at every
// allocating operation.
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "test_lib_util.h"
#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

// Compiles short Lua chunks and checks the results, error messages, yields and hook calls they
// produce. Every test runs twice, once with the collector's stress setting off and once with it
// on. SetUp registers a few C helpers as globals after the base fixture has run. Most tests pass
// their source to Run, which empties the stack first and leaves the results or the error message
// on top. The thread and hook tests load their chunk themselves, because they need lua_resume or a
// hook set between loading and running.
class VmSource : public VmTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        // Assigned for both parameter values, so a Normal run does not inherit the setting of a
        // Stress run before it.
        luai_gcstress = GetParam() ? 1 : 0;
        // the scripts' helpers, known to the compiler as globals
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                // Pads a missing key with nil, which starts the traversal. At the end lua_next
                // pushes nothing, so a single nil is returned, and that ends a generic for.
                lua_settop(S, 2);
                return lua_next(S, 1) ? 2 : (lua_pushnil(S), 1);
            },
            0);
        lua_setglobal(L, "next");
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                // Cuts the stack to table and metatable. lua_setmetatable pops the metatable,
                // which leaves the table on top as the one result.
                lua_settop(S, 2);
                return lua_setmetatable(S, 1), 1;
            },
            0);
        lua_setglobal(L, "setmetatable");
        lua_pushcclosure(
            L, [](lua_State* S) -> int { return lua_yield(S, lua_gettop(S)); }, 0);
        lua_setglobal(L, "yield");
        lua_pushcclosure(L, vnlibtest::WaitResumes, 0);
        lua_setglobal(L, "wait");
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                // lua_error throws the value on top, so the first argument is copied there. No
                // position is added, so error('plain') arrives as exactly "plain".
                lua_pushvalue(S, 1);
                return lua_error(S);
            },
            0);
        lua_setglobal(L, "error");
    }
    // Compiles and runs; returns the status with the results (or message) on the stack.
    int Run(const std::string& src, int nresults = 1)
    {
        // Drops what an earlier run left, so index -1 and Top() refer to this run only.
        lua_settop(L, 0);
        // The leading '=' makes the chunk name appear as written, so messages begin with "src:".
        int status = luaL_loadbuffer(L, src.data(), src.size(), "=src");
        if (status != 0) return status;
        return lua_pcall(L, 0, nresults, 0);
    }
    // A value that cannot be converted reads as 0, so a nonzero expectation also rules out nil.
    double Num(int idx) { return lua_tonumber(L, idx); }
};

// A chunk that returns one number, with the value expected.
struct ValueCase
{
    const char* name;
    const char* src;
    double expected;
};

} // namespace

TEST_P(VmSource, ProgramsComputeTheirValues)
{
    // Closures: a is called three times and b twice, each with its own n, so 3 * 10 + 2 = 32.
    // Strings: nine one-digit and 41 two-digit numbers give 9 + 82 = 91 characters. Precedence: 4
    // ^ 2 comes first, then 3 * 16 / 8 = 6, and 2 + 6 + 1 = 9. While and repeat: s reaches 15,
    // then falls until it is below 10, at 9.
    const ValueCase cases[] = {
        {"closures",
         "local function counter() local n = 0 return function() n = n + 1 return n end end "
         "local a, b = counter(), counter() a() a() b() return a() * 10 + b()",
         32},
        {"varargs",
         "global select_count local function f(...) local a, b = ... return select_count(...) end "
         "function select_count(...) return #{...} end return f(1, nil, 3)",
         3},
        {"recursion",
         "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(15)", 610},
        {"numeric for", "local s = 0 for i = 10, 1, -2 do s = s + i end return s", 30},
        {"generic for", "local t = {5, 6, 7, x = 1} local s = 0 for k, v in next, t do s = s + v end return s", 19},
        {"while and repeat",
         "local i, s = 0, 0 while i < 5 do i = i + 1 s = s + i end repeat s = s - 1 until s < 10 return s", 9},
        {"tail calls",
         "local function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + 1) end "
         "return loop(30000, 0)",
         30000},
        {"strings", "local s = '' for i = 1, 50 do s = s .. i end return #s", 91},
        {"metatables",
         "local V = {} V.__index = V V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end "
         "function V.len(v) return v.x end "
         "local a = setmetatable({x = 2}, V) local b = setmetatable({x = 40}, V) return (a + b):len()",
         42},
        {"precedence", "return 2 + 3 * 4 ^ 2 / 8 - -1", 9},
        {"upvalues in loops",
         "local fs = {} for i = 1, 3 do fs[i] = function() return i end end "
         "return fs[1]() + fs[2]() * 10 + fs[3]() * 100",
         321},
        {"table length", "local t = {} for i = 1, 100 do t[i] = i end t[101] = nil return #t", 100},
    };
    for (const ValueCase& c : cases) {
        ASSERT_EQ(Run(c.src), 0) << c.name << ": " << Top();
        EXPECT_EQ(Num(-1), c.expected) << c.name;
    }
}

TEST_P(VmSource, ConcatenationWritesNumbersIntoTheResult)
{
    // Numbers are written with up to 14 significant digits. 2 ^ 53 has 16 digits, so it takes the
    // exponent form, and its trailing zero is dropped.
    struct
    {
        const char* src;
        const char* expected;
    } cases[] = {
        {"local a, b = 1, 2 return a .. b", "12"},
        {"local i = 12345 return 'k' .. i", "k12345"},
        {"local x, y = 1 / 3, 2 ^ 53 return x .. '|' .. y .. '|' .. 1e300 .. '|' .. -7.5",
         "0.33333333333333|9.007199254741e+15|1e+300|-7.5"},
        {"local n = 5 return n .. ''", "5"},
        {"local n = 5 return '' .. n", "5"},
        {"local n = 5 local s = n .. 'x' return s .. (n + 1)", "5x6"},
    };
    for (auto& c : cases) {
        ASSERT_EQ(Run(c.src), 0) << c.src << ": " << Top();
        EXPECT_EQ(Top(), c.expected) << c.src;
    }
    // the number's own string form is never made
    ASSERT_EQ(Run("local i = 987654 return 'key' .. i"), 0) << Top();
    EXPECT_EQ(Top(), "key987654");
    // Walks every chain of the string table. The comparison is with the whole string, so
    // "key987654" does not match, and the source holds 987654 only as a numeral.
    const stringtable& tb = G(L)->strt;
    bool interned = false;
    for (int i = 0; i < tb.size; i++)
        for (GCObject* o = tb.hash[i]; o != nullptr; o = o->gch.next)
            if (std::string(getstr(rawgco2ts(o))) == "987654") interned = true;
    EXPECT_FALSE(interned);
    // __concat still receives the number itself
    ASSERT_EQ(Run("local m = setmetatable({}, {__concat = function(a, b) return b == 41 end}) return m .. 41"), 0)
        << Top();
    // A number never equals a string in Lua, so the handler returns true only if b arrives as a
    // number and not as "41".
    EXPECT_TRUE(lua_toboolean(L, -1));
}

TEST_P(VmSource, RunTimeErrorsCarryPositionAndNames)
{
    // Run empties the stack, so the global is what keeps this thread reachable for the scripts.
    lua_newthread(L); // a thread for the order errors
    lua_setglobal(L, "th");
    // The variable kind and name depend on how the value was reached: local, upvalue, global or
    // field. A key that is not a string, as in t[1](), gives '?'. 'a' < 'b' < 'c' groups from the
    // left, so it compares true with 'c'. In the last case the addition keeps f() from being a
    // tail call, so the frames pile up.
    struct
    {
        const char* src;
        const char* expected;
    } cases[] = {
        {"global x\nreturn x.y", "src:2: attempt to index global 'x' (a nil value)"},
        {"local t = {}\nt.f()", "src:2: attempt to call field 'f' (a nil value)"},
        {"local t = {}\nt[1]()", "src:2: attempt to call field '?' (a nil value)"},
        {"local a = {}\nreturn a < 1", "src:2: attempt to compare table with number"},
        {"local n\nreturn n < 1", "src:2: attempt to compare nil with number"},
        {"return 'a' < th", "src:1: attempt to compare string with thread"},
        {"return th <= 'a'", "src:1: attempt to compare thread with string"},
        {"return 'a' < 'b' < 'c'", "src:1: attempt to compare boolean with string"},
        {"local a = {}\nreturn a .. 'x'", "src:2: attempt to concatenate local 'a' (a table value)"},
        // A method call on a value that cannot be indexed names the receiver.
        {"local n = 1\nn:ddd(9)", "src:2: attempt to index local 'n' (a number value)"},
        {"local n = 1\nlocal function f() n:ddd(9) end\nf()", "src:2: attempt to index upvalue 'n' (a number value)"},
        {"global aaa\naaa = {bbb = 1}\naaa.bbb:ddd(9)", "src:3: attempt to index field 'bbb' (a number value)"},
        {"global g\ng = true\ng:ddd(9)", "src:3: attempt to index global 'g' (a boolean value)"},
        {"error('plain')", "plain"},
        {"local function f() return 1 + f() end\nreturn f()", "src:1: stack overflow"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Run(c.src), LUA_ERRRUN) << c.src;
        EXPECT_EQ(Top(), c.expected);
    }
}

TEST_P(VmSource, ScriptThreadsYieldBothWays)
{
    const char* src = "local log = ''\n"
                      "for i = 1, 3 do log = log .. i .. yield(i) end\n"
                      "wait(2)\n"
                      "return log";
    // T stays on L's stack, which keeps it from being collected while it runs.
    lua_State* T = lua_newthread(L);
    ASSERT_EQ(luaL_loadbuffer(T, src, strlen(src), "=thread"), 0) << lua_tostring(T, -1);
    int status = lua_resume(T, 0);
    std::string statuses;
    // The guard limits the resumes to 20, so a thread that never finishes fails the test instead
    // of hanging it.
    for (int guard = 0; guard < 20 && (status == LUA_YIELD || status == LUA_YIELD2); guard++) {
        statuses += std::to_string(status);
        if (status == LUA_YIELD) {
            // Removes the yielded values, so "-" is the only value passed back and becomes the
            // result of yield(i).
            lua_settop(T, 0);
            lua_pushstring(T, "-");
            status = lua_resume(T, 1);
        } else {
            status = lua_resume2(T);
        }
    }
    EXPECT_EQ(status, 0) << lua_tostring(T, -1);
    // Three yield(i) calls give status 1 each, then wait(2) gives status 2 twice. The log grows by
    // i and "-" in each round.
    EXPECT_EQ(statuses, "11122");
    EXPECT_STREQ(lua_tostring(T, -1), "1-2-3-");
}

// Applies to every TEST_P of the suite, including those defined below it.
INSTANTIATE_TEST_SUITE_P(Modes, VmSource, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Stress" : "Normal"; });

TEST_P(VmSource, CountHookEndsARunawayScript)
{
    const char* src = "local n = 0\nwhile true do n = n + 1 end";
    lua_State* T = lua_newthread(L);
    ASSERT_EQ(luaL_loadbuffer(T, src, strlen(src), "=loop"), 0);
    // The loop neither ends nor yields, so only the error raised from this hook, called every 1000
    // instructions, returns control to lua_resume.
    lua_sethook(
        T,
        [](lua_State* S, lua_Debug* ar) {
            if (ar->event == LUA_HOOKCOUNT)
                luaL_error(S, "script ran for too long, possibly stuck in an infinite loop");
        },
        LUA_MASKCOUNT, 1000);
    EXPECT_EQ(lua_resume(T, 0), LUA_ERRRUN);
    // the hook runs on the script's own level: level 1 of the error is outside it
    EXPECT_STREQ(lua_tostring(T, -1), "script ran for too long, possibly stuck in an infinite loop");
}

TEST_P(VmSource, LineHookAndLocalsOfAFrame)
{
    // Static, because a lambda passed as a lua_Hook cannot capture. It outlives the test body, so
    // it is cleared for the second run.
    static std::string s_lines;
    s_lines.clear();
    const char* src = "local a = 1\nlocal b = 2\nreturn a + b";
    ASSERT_EQ(luaL_loadbuffer(L, src, strlen(src), "=lines"), 0);
    lua_sethook(
        L,
        [](lua_State* S, lua_Debug* ar) {
            s_lines += std::to_string(ar->currentline);
            lua_Debug frame;
            frame.paramdocs = nullptr;
            if (ar->currentline == 3 && lua_getstack(S, 0, &frame)) {
                const char* name = lua_getlocal(S, &frame, 2);
                if (name) {
                    // lua_tostring converts only the copy that lua_getlocal pushed, so b stays a
                    // number and a + b still gives 3.
                    s_lines += std::string(":") + name + "=" + lua_tostring(S, -1);
                    // Leaves the interrupted function's stack as the hook found it.
                    lua_pop(S, 1);
                }
            }
        },
        LUA_MASKLINE, 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << Top();
    lua_sethook(L, nullptr, 0, 0);
    EXPECT_EQ(Num(-1), 3);
    EXPECT_EQ(s_lines, "123:b=2");
}
