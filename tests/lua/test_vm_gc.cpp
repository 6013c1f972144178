// The collector: reachability, weak tables, finalisers, pacing, stack
// shrinking, and a stress mode with a collection step at every allocation.
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lhost.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

class VmGc : public VmTest
{};

// Whether the string table holds a string with this text.
bool Interned(lua_State* L, const char* text)
{
    const stringtable& tb = G(L)->strt;
    for (int i = 0; i < tb.size; i++)
        for (GCObject* o = tb.hash[i]; o != nullptr; o = o->gch.next)
            if (std::strcmp(getstr(rawgco2ts(o)), text) == 0) return true;
    return false;
}

int g_iFinalised = 0;

int CountGc(lua_State*)
{
    g_iFinalised++;
    return 0;
}

// What a finaliser sees of the weak tables "wk" (weak keys, holding it as a key) and "wv" (weak values,
// holding it at 1).
bool g_bKeyKept = false;
bool g_bValueKept = false;

int LookAtWeakTables(lua_State* L)
{
    lua_getglobal(L, "wk");
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    g_bKeyKept = !lua_isnil(L, -1);
    lua_getglobal(L, "wv");
    lua_rawgeti(L, -1, 1);
    g_bValueKept = !lua_isnil(L, -1);
    g_iFinalised++;
    return 0;
}

} // namespace

TEST_F(VmGc, WeakTablesLoseOnlyUnreachableEntries)
{
    struct Case
    {
        const char* mode;
        bool keyGone;   // entry with a collectable key only reachable through the table
        bool valueGone; // entry with a collectable value only reachable through the table
    } cases[] = {{"k", true, false}, {"v", false, true}, {"kv", true, true}, {"", false, false}};
    for (const Case& c : cases) {
        lua_settop(L, 0);
        lua_newtable(L); // 1: the weak table
        lua_newtable(L);
        lua_pushstring(L, c.mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, 1);
        lua_newtable(L); // a key only here
        lua_pushnumber(L, 1);
        lua_rawset(L, 1);
        lua_pushstring(L, "val");
        lua_newtable(L); // a value only here
        lua_rawset(L, 1);
        lua_pushstring(L, "str"); // strings are values: never removed
        lua_pushstring(L, "a string built at run time");
        lua_rawset(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        int entries = 0;
        bool hasVal = false;
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            entries++;
            if (lua_type(L, -2) == LUA_TSTRING && std::string(lua_tostring(L, -2)) == "val") hasVal = true;
            lua_pop(L, 1);
        }
        EXPECT_EQ(entries, 3 - (c.keyGone ? 1 : 0) - (c.valueGone ? 1 : 0)) << c.mode;
        EXPECT_EQ(hasVal, !c.valueGone) << c.mode;
        lua_getfield(L, 1, "str");
        EXPECT_STREQ(lua_tostring(L, -1), "a string built at run time");
    }
}

TEST_F(VmGc, FinalisersRunExactlyOnce)
{
    g_iFinalised = 0;
    lua_newtable(L); // metatable with __gc
    lua_pushcfunction(L, CountGc);
    lua_setfield(L, -2, "__gc");
    for (int i = 0; i < 3; i++) {
        lua_newuserdata(L, 8);
        lua_pushvalue(L, 1);
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    lua_newuserdata(L, 8); // without __gc: freed without a call
    lua_newtable(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_newuserdata(L, 8); // still reachable
    lua_pushvalue(L, 1);
    lua_setmetatable(L, -2);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_iFinalised, 3);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_iFinalised, 3);
    lua_close(L); // the reachable one is finalised at close
    L = nullptr;
    EXPECT_EQ(g_iFinalised, 4);
}

// A userdata waiting for its finaliser is gone from weak values at once, but stays a weak key until the
// finaliser has run: the finaliser may still look itself up.
TEST_F(VmGc, AFinalisedUserdataLeavesWeakValuesFirstAndWeakKeysAfter)
{
    g_iFinalised = 0;
    g_bKeyKept = false;
    g_bValueKept = true;
    for (const char* mode : {"k", "v"}) {
        lua_newtable(L);
        lua_newtable(L);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_setglobal(L, mode[0] == 'k' ? "wk" : "wv");
    }
    PushUserdataWithEvent(L, 8, "__gc", LookAtWeakTables);
    lua_getglobal(L, "wk");
    lua_pushvalue(L, -2);
    lua_pushnumber(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_getglobal(L, "wv");
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 2); // the tables hold the only references now
    lua_gc(L, LUA_GCCOLLECT, 0);
    ASSERT_EQ(g_iFinalised, 1);
    EXPECT_TRUE(g_bKeyKept);
    EXPECT_FALSE(g_bValueKept);
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (const char* name : {"wk", "wv"}) {
        lua_getglobal(L, name);
        lua_pushnil(L);
        EXPECT_EQ(lua_next(L, -2), 0) << name; // the next cycle takes the key too
        lua_settop(L, 0);
    }
    EXPECT_EQ(g_iFinalised, 1);
}

TEST_F(VmGc, PacingParameters)
{
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 0), 200);
    // with no step limit a single step runs a whole cycle to the pause state
    EXPECT_EQ(lua_gc(L, LUA_GCSTEP, 0), 1);
    EXPECT_EQ(G(L)->gcstate, GCSpause);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 0);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 100), 200);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Pause 100: the threshold is the estimate in whole hundreds of bytes (the
    // percentage is applied to estimate / 100), so at most 99 bytes below it.
    EXPECT_EQ(G(L)->GCthreshold % 100, 0u);
    EXPECT_LE(G(L)->GCthreshold, G(L)->estimate);
    EXPECT_GT(G(L)->GCthreshold + 100, G(L)->estimate);
    EXPECT_GT(G(L)->GCthreshold, 1000u); // a fresh state holds more than a kilobyte
    // Pause 300: three times as many hundreds.
    const lu_mem uiHundreds = G(L)->GCthreshold / 100;
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 300), 100);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(G(L)->GCthreshold, uiHundreds * 300); // nothing new was allocated: the same estimate
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 100), 300);
    lua_gc(L, LUA_GCSTOP, 0);
    EXPECT_EQ(G(L)->GCthreshold, MAX_LUMEM);
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_EQ(G(L)->GCthreshold, G(L)->totalbytes);
    // a step with data 0 runs at least one step
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(G(L)->gcstate, GCSpause);
    lua_gc(L, LUA_GCSTEP, 0);
    EXPECT_NE(G(L)->gcstate, GCSpause);
}

TEST_F(VmGc, ThreadStacksShrinkByHalves)
{
    lua_State* T = lua_newthread(L);
    luaD_reallocstack(T, 200);
    EXPECT_EQ(T->stacksize, 211);
    // one traversal at a time: small steps
    lua_gc(L, LUA_GCSETSTEPMUL, 1);
    std::vector<int> sizes;
    for (int i = 0; i < 10000 && sizes.size() < 2; i++) {
        int before = T->stacksize;
        lua_gc(L, LUA_GCSTEP, 0);
        if (T->stacksize != before) sizes.push_back(T->stacksize);
    }
    EXPECT_EQ(sizes, (std::vector<int>{116, 69}));
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(T->stacksize, 69);
    EXPECT_EQ(T->stack_last - T->stack, 69 - EXTRA_STACK - 1);
}

TEST_F(VmGc, DocstringsLiveAsLongAsTheirFunction)
{
    ProtoSpec s;
    s.code = {ABC(OP_RETURN, 0, 1, 0)};
    s.numparams = 1;
    s.docstring = "a docstring made for this test";
    s.paramdocs = {"a parameter docstring made for this test"};
    PushProto(L, s);
    for (int i = 0; i < 2; i++) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_TRUE(Interned(L, "a docstring made for this test"));
        EXPECT_TRUE(Interned(L, "a parameter docstring made for this test"));
    }
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_FALSE(Interned(L, "a docstring made for this test"));
    EXPECT_FALSE(Interned(L, "a parameter docstring made for this test"));
}

TEST_F(VmGc, StressModeKeepsEverythingReachable)
{
    luai_gcstress = 1;
    // closures with shared upvalues, tables, strings and coroutines, built and
    // checked while a collection step runs at every allocating operation
    const ProtoSpec inc = IncrementUpvalue();
    ProtoSpec body;
    body.k = {0.0, std::string("x"), 1.0, 200.0};
    body.p = {inc};
    body.code = {
        ABx(OP_LOADK, 0, 0),                              // n = 0
        ABx(OP_CLOSURE, 1, 0),     ABC(OP_MOVE, 0, 0, 0), // inc
        ABx(OP_LOADK, 2, 2),       ABx(OP_LOADK, 3, 3),          ABx(OP_LOADK, 4, 2),     AsBx(OP_FORPREP, 2, 7),
        ABC(OP_NEWTABLE, 6, 0, 1), // t = {x = i .. "x"}
        ABC(OP_MOVE, 7, 5, 0),     ABx(OP_LOADK, 8, 1),          ABC(OP_CONCAT, 7, 7, 8), ABC(OP_SETTABLE, 6, K(1), 7),
        ABC(OP_MOVE, 7, 1, 0),     ABC(OP_CALL, 7, 1, 1), // inc()
        AsBx(OP_FORLOOP, 2, -8),   ABC(OP_GETTABLE, 7, 6, K(1)), ABC(OP_MOVE, 8, 0, 0),   ABC(OP_RETURN, 7, 3, 0),
    };
    for (int round = 0; round < 3; round++) {
        lua_State* T = lua_newthread(L);
        PushProto(T, body);
        ASSERT_EQ(lua_resume(T, 0), 0) << lua_tostring(T, -1);
        EXPECT_STREQ(lua_tostring(T, 1), "200x");
        EXPECT_EQ(lua_tonumber(T, 2), 200);
        lua_pop(L, 1);
    }
    luai_gcstress = 0;
    lua_gc(L, LUA_GCCOLLECT, 0);
}

TEST_F(VmGc, UnreachableThreadsAreCollected)
{
    // weak values: an entry goes when its thread is no longer reachable
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, 1);
    lua_State* T = lua_newthread(L);
    lua_pushstring(T, "on the thread's stack");
    lua_rawseti(L, 1, 1);
    lua_State* Kept = lua_newthread(L); // stays on the main stack
    lua_pushvalue(L, -1);
    lua_rawseti(L, 1, 2);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_rawgeti(L, 1, 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_rawgeti(L, 1, 2);
    EXPECT_EQ(lua_tothread(L, -1), Kept);
}

namespace
{

// An __index handler of the globals that runs a collection step before it answers.
int StepAndAnswer(lua_State* L)
{
    lua_gc(L, LUA_GCSTEP, 0);
    lua_pushnumber(L, 1);
    return 1;
}

// A finaliser that makes garbage and runs steps of its own, inside the step that called it.
int StepInFinaliser(lua_State* L)
{
    g_iFinalised++;
    for (int i = 0; i < 20; i++) {
        lua_newtable(L);
        lua_pop(L, 1);
        lua_gc(L, LUA_GCSTEP, 0);
    }
    return 0;
}

} // namespace

TEST_F(VmGc, StepsDuringACompilationKeepTheEstimateConsistent)
{
    // the compiler looks each free name up in the globals, so every one of
    // them runs a step while the compiler holds and frees memory of its own
    lua_newtable(L);
    lua_pushcfunction(L, StepAndAnswer);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    std::string src;
    for (int i = 0; i < 400; i++) {
        std::string n = std::to_string(i);
        src += "t['key" + n + "'] = name" + n + " + " + n + " .. ''\n";
    }
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(luaL_loadbuffer(L, src.data(), src.size(), "=steps"), 0) << Top();
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
}

TEST_F(VmGc, StepsInsideFinalisersEndTheCycleSoundly)
{
    g_iFinalised = 0;
    lua_newtable(L);
    lua_pushcfunction(L, StepInFinaliser);
    lua_setfield(L, -2, "__gc");
    for (int round = 0; round < 50; round++) {
        for (int i = 0; i < 10; i++) {
            lua_newuserdata(L, 64);
            lua_pushvalue(L, 1);
            lua_setmetatable(L, -2);
            lua_pop(L, 1);
        }
        lua_gc(L, LUA_GCSTEP, 0);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_iFinalised, 500);
}

// Out of memory inside a protected call, a later collection must not need
// memory it cannot get: the heap moves a block to shrink it, so shrinking
// the concatenation buffer (or a stack, or the string table) at the end of a
// collection may find no room. The collection finishes without the smaller
// block and gives back what it can; the state goes on working.
TEST_F(VmGc, CollectionAfterRunningOutOfMemoryNeedsNoMemory)
{
    lua_close(L);
    const size_t kLimit = 8u << 20;
    VnLuaLimitAllocBytes(kLimit); // counted from the new state's first block
    L = lua_newstate(nullptr);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    auto run = [&](const char* text) {
        int status = luaL_loadstring(L, text);
        if (status == 0) status = lua_pcall(L, 0, 1, 0);
        return status;
    };
    // Two live texts of 2.5 MB, and the concatenation buffer grown to hold
    // one of them (nine numbers are more than a concatenation formats ahead).
    ASSERT_EQ(run("global big\nglobal copy\nbig = string.rep('x', 2500000) copy = false collectgarbage()"), 0) << Top();
    ASSERT_EQ(run("copy = big .. 1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9"), 0) << Top();
    lua_pop(L, 2);
    ASSERT_GT(luaZ_sizebuffer(&G(L)->buff), 2500000u);
    // The table library's concat of 7.5 MB fails inside pcall.
    ASSERT_EQ(run("local ok, e = pcall(table.concat, {big, copy, big}) return e"), 0) << Top();
    EXPECT_EQ(Top(), "not enough memory");
    lua_pop(L, 1);
    // 7.5 MB of 8 in use: halving the buffer by moving it (1.25 MB more)
    // cannot be had (the steps of the chunk above met that already), yet
    // the collection completes: what is held is the two texts, at most half
    // the buffer and the libraries (well under 0.5 MB).
    ASSERT_EQ(run("collectgarbage()"), 0) << Top();
    lua_pop(L, 1);
    EXPECT_EQ(G(L)->gcstate, GCSpause);
    EXPECT_LE(luaZ_sizebuffer(&G(L)->buff), 1250000u);
    EXPECT_LT(G(L)->totalbytes, 2 * 2500010u + 1250000 + 500000);
    // The garbage of the failed work and the dropped text are reclaimed:
    // what stays is one text of 2.5 MB and the libraries (well under 1 MB).
    ASSERT_EQ(run("copy = nil collectgarbage() return collectgarbage('count')"), 0) << Top();
    EXPECT_LT(lua_tonumber(L, -1) * 1024, 2500000 + 1250000 + 1000000);
    lua_pop(L, 1);
    // Statements after it run, steps and full collections included.
    ASSERT_EQ(run("local s = big .. 'y' collectgarbage() collectgarbage('step') return #s"), 0) << Top();
    EXPECT_EQ(lua_tonumber(L, -1), 2500001);
    lua_close(L);
    L = nullptr;
    VnLuaLimitAllocBytes(0);
}

// A finished function's prototype leaves the compiler's stack before its parent holds it, and the name read after
// its "end" is anchored (a collection step may run) in between: the step must not find the prototype unreachable.
// Compiled with a step at every allocating operation, chunks of 1 to 40 functions, each called by name after its
// "end", after 0 to 24 strings (which move the steps against the functions), all compile.
TEST_F(VmGc, EveryFinishedFunctionStaysReachableUntilItsParentHoldsIt)
{
    // The libraries make the heap large enough that a cycle's sweep takes many steps.
    luaL_openlibs(L);
    luai_gcstress = 1;
    for (int iPad = 0; iPad <= 24; ++iPad) {
        std::string source;
        for (int k = 0; k < iPad; ++k) source += "local s" + std::to_string(k) + " = 'pad" + std::to_string(k) + "'\n";
        for (int i = 1; i <= 40; ++i) {
            const std::string name = "f" + std::to_string(i);
            source += "local function " + name + "(a) return a + " + std::to_string(i) + " end " + name + "(1)\n";
            SCOPED_TRACE(testing::Message() << iPad << " strings, " << i << " functions");
            ASSERT_EQ(luaL_loadbuffer(L, source.data(), source.size(), "=fns"), 0) << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    luai_gcstress = 0;
    lua_gc(L, LUA_GCCOLLECT, 0);
}
