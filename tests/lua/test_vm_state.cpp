// State opening and closing, threads, the allocator and consistency checks.
#include <cstdlib>
#include <cstring>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "core/memory/VnMemoryManager.h"
#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

class VmState : public VmTest
{};

void ExpectFreshThread(lua_State* T)
{
    EXPECT_EQ(T->stacksize, 50);
    EXPECT_EQ(T->stack_last - T->stack, 39);
    EXPECT_EQ(T->size_ci, 8);
    EXPECT_EQ(T->end_ci - T->base_ci, 7);
    EXPECT_EQ(T->status, 0);
    EXPECT_EQ(T->pendingstatus, 0);
    EXPECT_EQ(T->ci, T->base_ci);
    EXPECT_TRUE(ttisnil(T->ci->func));
    EXPECT_EQ(T->ci->func, T->stack);
    EXPECT_EQ(T->base, T->stack + 1);
    EXPECT_EQ(T->top, T->stack + 1);
    EXPECT_EQ(T->ci->top, T->base + LUA_MINSTACK);
    EXPECT_EQ(T->allowhook, 1);
    EXPECT_EQ(T->nCcalls, 0);
}

} // namespace

TEST_F(VmState, OpensWithItsSettings)
{
    lua_close(L);
    int marker = 0;
    L = lua_newstate(&marker);
    ASSERT_NE(L, nullptr);
    global_State* g = G(L);
    EXPECT_EQ(g->frealloc, &ScriptAlloc);
    EXPECT_EQ(g->ud, &marker);
    EXPECT_EQ(g->gcstate, GCSpause);
    EXPECT_EQ(g->gcpause, 200);
    EXPECT_EQ(g->gcstepmul, 200);
    EXPECT_EQ(g->GCthreshold, 4 * g->totalbytes);
    EXPECT_GT(g->totalbytes, luaE_mainblocksize());
    // 32 slots at first; the 41 fixed strings made it double once
    EXPECT_EQ(g->strt.size, 2 * MINSTRTABSIZE);
    EXPECT_EQ(g->strt.nuse, 41u);
    EXPECT_EQ(g->mainthread, L);
    EXPECT_EQ(g->printfn, nullptr);
    EXPECT_EQ(g->printud, nullptr);
    EXPECT_EQ(g->panic, nullptr);
    for (int i = 0; i < NUM_TAGS; i++) EXPECT_EQ(g->mt[i], nullptr);
    EXPECT_TRUE(testbit(L->marked, FIXEDBIT) && testbit(L->marked, SFIXEDBIT));
    EXPECT_TRUE(ttistable(gt(L)));
    EXPECT_TRUE(ttistable(registry(L)));
    ExpectFreshThread(L);
    // event names, reserved words and the memory message are fixed strings
    EXPECT_TRUE(testbit(g->tmname[TM_CALL]->tsv.marked, FIXEDBIT));
    EXPECT_TRUE(testbit(luaS_newliteral(L, "not enough memory")->tsv.marked, FIXEDBIT));
    EXPECT_TRUE(testbit(luaS_newliteral(L, "handler")->tsv.marked, FIXEDBIT));
}

TEST_F(VmState, NewThreadSharesGlobalsAndHooks)
{
    lua_Hook hook = [](lua_State*, lua_Debug*) {};
    lua_sethook(L, hook, LUA_MASKCOUNT, 7);
    lua_State* T = lua_newthread(L);
    ExpectFreshThread(T);
    EXPECT_EQ(hvalue(gt(T)), hvalue(gt(L)));
    EXPECT_EQ(T->hook, hook);
    EXPECT_EQ(T->hookmask, LUA_MASKCOUNT);
    EXPECT_EQ(T->basehookcount, 7);
    EXPECT_EQ(T->hookcount, 7);
    EXPECT_EQ(lua_type(L, -1), LUA_TTHREAD);
    lua_sethook(L, nullptr, 0, 0);
}

TEST_F(VmState, ClosingThroughACoroutineClosesTheWholeState)
{
    // Every block of the VM comes from the memory manager: count its live blocks
    // with no state open, with one open, and after closing it through a coroutine.
    lua_close(L);
    L = nullptr;
    VnMemoryManager* pManager = VnMemoryManager::EnsureStarted();
    VnMemoryStats before, open, after;
    VnMemoryManager::FlushThreadCache();
    ASSERT_EQ(pManager->GetStats(before), 1);
    L = lua_newstate(nullptr);
    ASSERT_NE(L, nullptr);
    lua_State* T = lua_newthread(L);
    lua_pushstring(T, "some value");
    lua_newuserdata(T, 100);
    lua_newtable(L);
    ASSERT_EQ(pManager->GetStats(open), 1);
    EXPECT_GT(open.m_uiLiveAllocations, before.m_uiLiveAllocations);
    lua_close(T); // the main state, the other threads and every object go
    L = nullptr;
    // Blocks this thread keeps cached for reuse count as live until they go back to the heap.
    VnMemoryManager::FlushThreadCache();
    ASSERT_EQ(pManager->GetStats(after), 1);
    EXPECT_EQ(after.m_uiLiveAllocations, before.m_uiLiveAllocations);
    EXPECT_EQ(after.m_uiBytesInUse, before.m_uiBytesInUse);
}

TEST_F(VmState, ScriptAllocContract)
{
    EXPECT_EQ(ScriptAlloc(nullptr, nullptr, 0, 0), nullptr);
    char* p = static_cast<char*>(ScriptAlloc(nullptr, nullptr, 0, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    for (int i = 0; i < 64; i++) p[i] = (char)i;
    p = static_cast<char*>(ScriptAlloc(nullptr, p, 64, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], (char)i);
    EXPECT_EQ(ScriptAlloc(nullptr, p, 16, 0), nullptr);
}

TEST_F(VmState, FailedAllocationWhileOpeningReturnsNull)
{
    // Fail the n-th allocation for every n until the state opens.
    int n = 0;
    lua_State* S = nullptr;
    for (; n < 1000 && S == nullptr; n++) {
        VnLuaFailAllocAfter(n);
        S = lua_newstate(nullptr);
        VnLuaFailAllocAfter(-1);
    }
    ASSERT_NE(S, nullptr);
    EXPECT_GT(n, 5);
    lua_close(S);
}

TEST_F(VmState, LaterAllocationFailureRaisesMemoryErrorAndStateStaysUsable)
{
    lua_CFunction big = [](lua_State* S) -> int {
        lua_createtable(S, 1000, 0);
        return 1;
    };
    lua_pushcfunction(L, big);
    VnLuaFailAllocAfter(0);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRMEM);
    VnLuaFailAllocAfter(-1);
    EXPECT_EQ(Top(), "not enough memory");
    lua_pop(L, 1);
    lua_pushcfunction(L, big);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_TRUE(lua_istable(L, -1));
}

TEST_F(VmState, FailedCheckReportsAndEndsTheScriptWithAnError)
{
    m_bReportsExpected = true;
    lua_CFunction misuse = [](lua_State* S) -> int {
        lua_pushnumber(S, 1);
        lua_rawget(S, -1); // not a table: a defect of the caller
        return 0;
    };
    lua_pushcfunction(L, misuse);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(Top(), "lua assert failed");
    ASSERT_EQ(Reports().size(), 1u);
    const std::string& r = Reports()[0];
    EXPECT_NE(r.find("lapi.cpp("), std::string::npos) << r;
    EXPECT_NE(r.find("): lua assert failed: (((t)->tt) == 5)"), std::string::npos) << r;
    // the state goes on working
    lua_pop(L, 1);
    lua_pushinteger(L, 5);
    EXPECT_EQ(lua_tointeger(L, -1), 5);
}

TEST_F(VmState, FailedCheckOutsideProtectionIsReportedOnly)
{
    m_bReportsExpected = true;
    lua_pushnumber(L, 1);
    lua_rawgeti(L, -1, 1); // reported; nothing is pushed, nothing breaks
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(VmState, TheQuickCallsOfTheInterfaceStillReportEveryMisuse)
{
    // Each call below has a short path for its common case: a misuse must
    // still reach its check and report, outside protection, and change nothing
    // it should not.
    m_bReportsExpected = true;
    struct Case
    {
        void (*misuse)(lua_State*);
        const char* condition;
    };
    const Case cases[] = {
        {[](lua_State* S) { lua_rawgeti(S, 1, 1); }, "(((o)->tt) == 5)"},
        {[](lua_State* S) { lua_rawgeti(S, 30, 1); }, "idx <= L->ci->top - L->base"},
        {[](lua_State* S) {
             lua_settop(S, 0); // nothing to store
             lua_rawseti(S, LUA_REGISTRYINDEX, 1);
         },
         "(1) <= (L->top - L->base)"},
        {[](lua_State* S) {
             lua_pushnumber(S, 2);
             lua_rawseti(S, 1, 1);
         },
         "(((o)->tt) == 5)"},
        {[](lua_State* S) { lua_pushvalue(S, -5); }, "idx != 0 && -idx <= L->top - L->base"},
        {[](lua_State* S) {
             lua_settop(S, 20); // the frame's top: no room for one more
             lua_pushvalue(S, 1);
         },
         "L->top < L->ci->top"},
        {[](lua_State* S) { lua_settop(S, -5); }, "-(idx + 1) <= (L->top - L->base)"},
        {[](lua_State* S) { (void)lua_lessthan(S, 1, 30); }, "idx <= L->ci->top - L->base"},
        {[](lua_State* S) { (void)lua_toboolean(S, -4); }, "idx != 0 && -idx <= L->top - L->base"},
        {[](lua_State* S) { (void)lua_type(S, 0); }, "idx != 0 && -idx <= L->top - L->base"},
    };
    for (const Case& c : cases) {
        lua_settop(L, 0);
        lua_pushnumber(L, 1); // a value that is no table
        Reports().clear();
        c.misuse(L);
        ASSERT_FALSE(Reports().empty()) << c.condition; // the first report is the misuse
        EXPECT_NE(Reports()[0].find(std::string("lua assert failed: ") + c.condition), std::string::npos)
            << Reports()[0];
    }
    lua_settop(L, 0);
}

TEST_F(VmState, PrintFunctionIsSettable)
{
    void* ud = nullptr;
    EXPECT_EQ(lua_getprintfunction(L, &ud), nullptr);
    lua_PrintFunction fn = [](void* pUser, const char* pcText) {
        static_cast<std::vector<std::string>*>(pUser)->emplace_back(pcText);
    };
    std::vector<std::string> printed;
    lua_setprintfunction(L, fn, &printed);
    EXPECT_EQ(lua_getprintfunction(L, &ud), fn);
    EXPECT_EQ(ud, &printed);

    // A script's print reaches the function as the base library hands it on:
    // through lua_getprintfunction, with the state's user value.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        void* pUser = nullptr;
        lua_PrintFunction pfn = lua_getprintfunction(S, &pUser);
        if (pfn) pfn(pUser, lua_tostring(S, 1));
        return 0;
    });
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
    ASSERT_EQ(luaL_loadstring(L, "print('hello ' .. 6 * 7)"), 0) << Top();
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << Top();
    EXPECT_EQ(printed, (std::vector<std::string>{"hello 42"}));
}

// The small blocks the VM frees are kept for its next requests, never more
// than twice the bytes in use (or 64 KB), and given back whole by a full
// collection and by a request that finds no memory.
TEST_F(VmState, KeptBlocksStayBoundedAndGoBack)
{
    global_State* g = G(L);
    // 20,000 small tables (56 bytes and a 2-slot array each) made and dropped.
    for (int i = 0; i < 20000; i++) {
        lua_createtable(L, 2, 0);
        lua_pop(L, 1);
        if (i % 100 == 0) lua_gc(L, LUA_GCSTEP, 0);
    }
    EXPECT_GT(g->cachedbytes, 0u);
    EXPECT_LE(g->cachedbytes, 2 * g->totalbytes + 64 * 1024);
    // Kept blocks serve the next requests of their size.
    const lu_mem kept = g->cachedbytes;
    lua_createtable(L, 2, 0);
    EXPECT_EQ(g->cachedbytes, kept - 64 - 32);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g->cachedbytes, 0u);
    for (int c = 0; c < LUAM_SMALLCLASSES; c++) EXPECT_EQ(g->freeblocks[c], nullptr);
    // A request the heap refuses gives the kept blocks back before it fails.
    for (int i = 0; i < 1000; i++) {
        lua_createtable(L, 2, 0);
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCSTEP, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    ASSERT_GT(g->cachedbytes, 0u);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_createtable(S, 1000, 0);
        return 1;
    });
    VnLuaFailAllocAfter(0);
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRMEM);
    VnLuaFailAllocAfter(-1);
    EXPECT_EQ(g->cachedbytes, 0u);
}

// A full userdata's block and its environment table come back in one call;
// light userdata and other values give neither.
TEST_F(VmState, UserdataAndItsEnvironmentInOneCall)
{
    void* pBlock = lua_newuserdata(L, 24);
    lua_newtable(L);
    const void* pTable = lua_topointer(L, -1);
    lua_setfenv(L, -2);
    const void* pEnvironment = nullptr;
    EXPECT_EQ(lua_touserdataenv(L, -1, &pEnvironment), pBlock);
    EXPECT_EQ(pEnvironment, pTable);
    int iLight = 0;
    lua_pushlightuserdata(L, &iLight);
    pEnvironment = pTable;
    EXPECT_EQ(lua_touserdataenv(L, -1, &pEnvironment), nullptr);
    EXPECT_EQ(pEnvironment, nullptr);
    lua_pushnumber(L, 3.0);
    pEnvironment = pTable;
    EXPECT_EQ(lua_touserdataenv(L, -1, &pEnvironment), nullptr);
    EXPECT_EQ(pEnvironment, nullptr);
    lua_pop(L, 3);
}
