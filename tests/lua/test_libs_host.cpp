// The libraries as the host meets them: the print function, waits passed up through
// coroutine.resume, the search paths from the environment, the host's hook seen by the
// debug library, and the debug prompt reading its commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "tests/lua/test_lib_util.h"

namespace
{

std::vector<std::string> g_texts;

void Collect(void*, const char* text) { g_texts.push_back(text); }

class LibsHost : public vnlibtest::AllLibsTest
{
protected:
    void SetUp() override
    {
        AllLibsTest::SetUp();
        lua_register(L, "Wait", vnlibtest::WaitResumes);
        g_texts.clear();
    }
};

TEST_F(LibsHost, OpensEveryLibraryInOrder)
{
    // base under the globals, then package, table, io, os, string, math and debug
    const char* names[] = {"_G", "package", "table", "io", "os", "string", "math", "debug", "coroutine"};
    for (const char* name : names) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_istable(L, -1)) << name;
        lua_pop(L, 1);
    }
    // the libraries of this file set are also loaded modules
    const char* loaded[] = {"_G", "package", "debug", "coroutine"};
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    for (const char* name : loaded) {
        lua_getfield(L, -1, name);
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << name;
        lua_pop(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LibsHost, PrintHandsEachTextToTheHostAndEndsTheLineOnStandardOutput)
{
    lua_setprintfunction(L, Collect, nullptr);
    fflush(stdout);
    char path[] = "/tmp/vn_print_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    int saved = dup(1);
    dup2(fd, 1);
    ASSERT_EQ(luaL_dostring(L, "print('a', 2) print()"), 0);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    char out[16] = {};
    ssize_t n = pread(fd, out, sizeof(out) - 1, 0);
    close(fd);
    unlink(path);
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0], "a");
    EXPECT_EQ(g_texts[1], "2");
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(out, "\n\n"); // one line end per call, also with the host's function
}

// A script thread resumes a coroutine that waits: the thread waits too, and the host keeps
// resuming it with the second resume entry until the coroutine's body returns.
TEST_F(LibsHost, WaitInsideACoroutinePassesUpToTheHost)
{
    lua_State* th = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(th, "local co = coroutine.create(function(a) Wait(2) return a * 2 end)\n"
                                  "local ok, v = coroutine.resume(co, 21)\n"
                                  "return ok, v, coroutine.status(co)"),
              0);
    EXPECT_EQ(lua_resume(th, 0), LUA_YIELD2);
    EXPECT_EQ(lua_status(th), LUA_YIELD2);
    EXPECT_EQ(lua_resume(th, 0), LUA_ERRRUN) << "only the second entry continues a wait";
    lua_pop(th, 1);
    EXPECT_EQ(lua_resume2(th), LUA_YIELD2);
    ASSERT_EQ(lua_resume2(th), 0);
    ASSERT_EQ(lua_gettop(th), 3);
    EXPECT_TRUE(lua_toboolean(th, 1));
    EXPECT_EQ(lua_tointeger(th, 2), 42);
    EXPECT_STREQ(lua_tostring(th, 3), "dead");
}

TEST_F(LibsHost, WaitPassesThroughAChainOfCoroutines)
{
    lua_State* th = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(th, "local inner = coroutine.create(function() Wait(1) return 'inner' end)\n"
                                  "global status_seen\n"
                                  "local outer = coroutine.create(function()\n"
                                  "  local ok, v = coroutine.resume(inner) return v .. '+outer' end)\n"
                                  "local ok, v = coroutine.resume(outer)\n"
                                  "return v, coroutine.status(inner), coroutine.status(outer)"),
              0);
    EXPECT_EQ(lua_resume(th, 0), LUA_YIELD2);
    ASSERT_EQ(luaL_dostring(L, "return 1"), 0); // the state goes on meanwhile
    ASSERT_EQ(lua_resume2(th), 0);
    EXPECT_STREQ(lua_tostring(th, 1), "inner+outer");
    EXPECT_STREQ(lua_tostring(th, 2), "dead");
    EXPECT_STREQ(lua_tostring(th, 3), "dead");
}

TEST_F(LibsHost, StatusOfAWaitingCoroutineIsYield2)
{
    lua_State* th = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(th, "global co\n"
                                  "co = coroutine.wrap(function() Wait(1) return 'x' end)\n"
                                  "return co()"),
              0);
    ASSERT_EQ(lua_resume(th, 0), 0); // wrap does not pass the wait on: no results
    EXPECT_EQ(lua_gettop(th), 0);
    ASSERT_EQ(luaL_loadstring(L, "local c = coroutine.create(function() Wait(1) end)\n"
                                 "local th = coroutine.running()\n"
                                 "return c"),
              0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_State* co = lua_tothread(L, -1);
    ASSERT_EQ(lua_resume(co, 0), LUA_YIELD2);
    ASSERT_EQ(luaL_loadstring(L, "return coroutine.status(...)"), 0);
    lua_pushvalue(L, -2);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "yield2");
}

TEST_F(LibsHost, HostHookReadsAsExternal)
{
    lua_sethook(
        L, [](lua_State*, lua_Debug*) {}, LUA_MASKCOUNT, 1000);
    ASSERT_EQ(luaL_loadstring(L, "return debug.gethook()"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0);
    EXPECT_STREQ(lua_tostring(L, 1), "external hook");
    EXPECT_STREQ(lua_tostring(L, 2), "");
    EXPECT_EQ(lua_tointeger(L, 3), 1000);
}

// A generic 'for' steps "ipairs" and "pairs" over a table in the loop itself;
// what the loop sees is what the stepper's call gives, and a call hook still
// sees every call of the stepper.
TEST_F(LibsHost, GenericForOverTheBaseSteppersGivesWhatTheirCallsGive)
{
    const vnlibtest::Case cases[] = {
        {"for i, v in ipairs({10, 20, nil, 40}) do o = o .. i .. '=' .. v .. ' ' end", "1=10 2=20 "},
        {"for i in ipairs({5, 6}) do o = o .. i .. ' ' end", "1 2 "},
        {"for i, v, x in ipairs({7}) do o = o .. i .. v .. tostring(x) end", "17nil"},
        {"for k, v in pairs({3, 4}) do o = o .. k .. '=' .. v .. ' ' end", "1=3 2=4 "},
        {"for k, v in pairs({x = 1}) do o = o .. k .. '=' .. v end", "x=1"},
        {"for k in pairs({}) do o = o .. k end o = o .. 'none'", "none"},
        // the control value as the stepper takes it: rounded, and a numeric text
        {"local step = ipairs({}) for i, v in step, {1, 2, 3, 4}, 1.5 do o = o .. i .. v .. ' ' end", "33 44 "},
        {"local step = ipairs({}) for i, v in step, {1, 2, 3}, '1' do o = o .. i .. v .. ' ' end", "22 33 "},
        {"local step = ipairs({}) for i in step, {1}, -1 do o = o .. i end o = o .. '.'", "."},
        // a key "next" cannot find, and a state that is not a table: the stepper's own errors
        {"o = select(2, pcall(function() for k in next, {a = 1}, 'zz' do end end))", "invalid key to 'next'"},
        {"o = select(2, pcall(function() local step = ipairs({}) for i in step, 5, 0 do end end))",
         "[string \"local o = '' o = select(2, pcall(function()...\"]:1: "
         "bad argument #1 to '(for generator)' (table expected, got number)"},
    };
    static int calls;
    for (int hooked = 0; hooked < 2; hooked++) {
        for (const vnlibtest::Case& c : cases) {
            if (hooked)
                lua_sethook(
                    L, [](lua_State*, lua_Debug*) { calls++; }, LUA_MASKCALL, 0);
            ASSERT_EQ(luaL_loadstring(L, (std::string("local o = '' ") + c.code + " return o").c_str()), 0) << c.code;
            ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.code;
            lua_sethook(L, nullptr, 0, 0);
            EXPECT_STREQ(lua_tostring(L, -1), c.expected) << c.code << (hooked ? " (hooked)" : "");
            lua_pop(L, 1);
        }
    }
    // the chunk, ipairs and the stepper's four calls (three values, then the end)
    calls = 0;
    ASSERT_EQ(luaL_loadstring(L, "for i, v in ipairs({1, 2, 3}) do end"), 0);
    lua_sethook(
        L, [](lua_State*, lua_Debug*) { calls++; }, LUA_MASKCALL, 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_sethook(L, nullptr, 0, 0);
    EXPECT_EQ(calls, 6);
}

// A script function that a C function calls opens its frame on a short path;
// a call hook still sees each such call.
TEST_F(LibsHost, CallHookSeesTheOrderFunctionsThatSortCalls)
{
    static std::vector<std::string> s_what;
    s_what.clear();
    // two elements: one comparison
    ASSERT_EQ(luaL_loadstring(L, "local t = {2, 1} table.sort(t, function(a, b) return a < b end) return t[1]"), 0);
    lua_sethook(
        L,
        [](lua_State* S, lua_Debug* ar) {
            lua_getinfo(S, "S", ar);
            s_what.emplace_back(ar->what);
        },
        LUA_MASKCALL, 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_sethook(L, nullptr, 0, 0);
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    // the chunk, table.sort, the order function
    EXPECT_EQ(s_what, (std::vector<std::string>{"main", "C", "Lua"}));
}

// Two states: the search paths come from the environment when it sets them.
TEST(LibsPaths, EnvironmentTemplatesWithDefaultsAndProgramFolder)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    setenv("LUA_PATH", "/mine/?.lua;;", 1);
    setenv("LUA_CPATH", "./?.so;?.so;/abs/?.so;;", 1);
    lua_State* L = lua_newstate(nullptr);
    luaL_openlibs(L);
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "/mine/?.lua;./?.lua;" + dir + "/lua/?.lua;" + dir +
                                                    "/lua/?/init.lua;" + dir + "/?.lua;" + dir + "/?/init.lua;");
    lua_getfield(L, -2, "cpath");
    // the current folder's templates are dropped from the C path
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "/abs/?.so;" + dir + "/?.so;" + dir + "/loadall.so");
    lua_close(L);
    L = lua_newstate(nullptr);
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "cpath");
    EXPECT_EQ(std::string(lua_tostring(L, -1)), dir + "/?.so;" + dir + "/loadall.so");
    lua_close(L);
}

TEST_F(LibsHost, DebugPromptRunsCommandsUntilContOrTheEnd)
{
    std::string path = ::testing::TempDir() + "vn_debug_commands.txt";
    FILE* f = fopen(path.c_str(), "w");
    fputs("global seen\nx = 1\nrawset(_G, 'seen', 7)\ncont\nrawset(_G, 'seen', 8)\n", f);
    fclose(f);
    fflush(stdin);
    ASSERT_NE(freopen(path.c_str(), "r", stdin), nullptr);
    ASSERT_EQ(luaL_dostring(L, "debug.debug()"), 0);
    lua_getglobal(L, "seen");
    EXPECT_EQ(lua_tointeger(L, -1), 7); // each line is its own chunk; "cont" ends the prompt
    lua_pop(L, 1);
    ASSERT_EQ(luaL_dostring(L, "debug.debug()"), 0);
    lua_getglobal(L, "seen");
    EXPECT_EQ(lua_tointeger(L, -1), 8);
    ASSERT_EQ(luaL_dostring(L, "debug.debug()"), 0); // at the end of the input: returns at once
    ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
}

} // namespace

TEST_F(LibsHost, HexadecimalTextsTakeTheirSign)
{
    const vnlibtest::Case cases[] = {
        {"return tonumber('-0x10')", "-16"},
        {"return ('-0x10') + 0", "-16"},
        {"return tonumber(' -0X1f ')", "-31"},
        {"return tonumber('+0x10')", "16"},
        {"return tonumber('0x10')", "16"},
        {"return tonumber('- 0x10')", "nil"}, // no space between the sign and the digits
        {"return tonumber('-0x')", "nil"},
        {"return tonumber('0x')", "nil"},
        {"return tonumber('-')", "nil"},
        // the largest 64-bit value, and one past it, which the conversion holds at the largest
        {"return tonumber('0xffffffffffffffff') == 2^64", "true"},
        {"return tonumber('-0xffffffffffffffff') == -2^64", "true"},
        {"return tonumber('0x10000000000000000') == 2^64", "true"},
        {"return tonumber('-0x10000000000000000') == -2^64", "true"},
    };
    vnlibtest::ExpectResults(L, cases);
}
