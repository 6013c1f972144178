// The interpreter loop's own paths: the frame checks where a step can change
// the frame, a loop step reached without its preparation, hooks set or
// cleared in the middle of a function, and the short paths of field reads and
// writes against the metamethod chain.
#include <gtest/gtest.h>

#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "tests/lua/test_lib_util.h"
#include "tests/lua/test_vm_asm.h"

using namespace vmtest;

namespace
{

class VmLoop : public VmTest
{
protected:
    // Runs a closure of the prototype without the verifier, which would
    // refuse the broken code these tests need.
    int RunUnverified(const ProtoSpec& s, int nargs)
    {
        Proto* f = BuildProto(L, s);
        Closure* c = luaF_newLclosure(L, 0, hvalue(gt(L)));
        c->l.p = f;
        setclvalue(L, L->top, c);
        L->top++;
        lua_insert(L, -(nargs + 1));
        return lua_pcall(L, nargs, 0, 0);
    }
    bool Reported(const char* condition)
    {
        for (const std::string& r : Reports())
            if (r.find(condition) != std::string::npos) return true;
        return false;
    }
};

TEST_F(VmLoop, AnOpenTopFollowedByAStepThatCannotTakeItFailsTheFrameCheck)
{
    m_bReportsExpected = true;
    // VARARG with B = 0 leaves the top open; only a call, return or list
    // store may follow, not a move.
    ProtoSpec s;
    s.is_vararg = VARARG_ISVARARG;
    s.code = {ABC(OP_VARARG, 0, 0, 0), ABC(OP_MOVE, 1, 0, 0), ABC(OP_RETURN, 0, 1, 0)};
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    EXPECT_EQ(RunUnverified(s, 2), LUA_ERRRUN);
    EXPECT_EQ(Top(), "lua assert failed");
    EXPECT_TRUE(Reported("lua assert failed: L->top == L->ci->top || luaG_checkopenop(*pc)"));
}

TEST_F(VmLoop, ALoopStepReachedWithoutItsPreparationIsARunError)
{
    // A precompiled chunk can jump to a loop step whose registers never got
    // their numbers: the step refuses to go on, and no consistency check fails.
    struct Case
    {
        const char* what;
        int iFirstNumber; // registers 0 to 2 are nil from here on
    } cases[] = {{"no numbers", 0}, {"no step", 2}};
    for (const Case& c : cases) {
        ProtoSpec s;
        s.k = {1.0};
        s.code = {ABC(OP_LOADNIL, 0, 3, 0)};
        for (int r = 0; r < c.iFirstNumber; ++r) s.code.push_back(ABx(OP_LOADK, r, 0));
        s.code.push_back(AsBx(OP_FORLOOP, 0, -1));
        s.code.push_back(ABC(OP_RETURN, 0, 1, 0));
        EXPECT_EQ(RunUnverified(s, 0), LUA_ERRRUN) << c.what;
        EXPECT_NE(Top().find("'for' loop state is not numbers"), std::string::npos) << c.what << ": " << Top();
        lua_settop(L, 0);
    }
}

TEST_F(VmLoop, AFrameTopBeyondTheStackAfterACallFailsTheFrameCheck)
{
    m_bReportsExpected = true;
    // The C function breaks its caller's frame record; the loop sees it as
    // soon as the call returns, before the next step runs.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        (S->ci - 1)->top = S->stack_last + EXTRA_STACK + 2;
        return 0;
    });
    lua_setglobal(L, "breakframe");
    ProtoSpec s;
    s.k = {std::string("breakframe")};
    s.code = {ABx(OP_GETGLOBAL, 0, 0), ABC(OP_CALL, 0, 1, 1), ABC(OP_RETURN, 0, 1, 0)};
    // the run ends with an error (the broken top also upsets the error's own handling)
    EXPECT_NE(RunUnverified(s, 0), 0);
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(Reports()[0].find("lua assert failed: base <= L->top && L->top <= L->stack_last + (EXTRA_STACK + 1)"),
              std::string::npos)
        << Reports()[0];
}

int g_iHooks = 0;

TEST_F(VmLoop, ACountHookSetOrClearedByACalledFunctionTakesEffectAtTheNextStep)
{
    luaL_openlibs(L);
    g_iHooks = 0;
    lua_register(L, "sethook", [](lua_State* S) -> int {
        lua_sethook(
            S, [](lua_State*, lua_Debug*) { g_iHooks++; }, LUA_MASKCOUNT, 1);
        return 0;
    });
    lua_register(L, "clearhook", [](lua_State* S) -> int {
        lua_sethook(S, nullptr, 0, 0);
        return 0;
    });
    // After sethook returns: LOADK, LOADK, GETGLOBAL and CALL run hooked; the
    // RETURN after clearhook does not.
    ASSERT_EQ(luaL_loadstring(L, "sethook() local a = 1 local b = 2 clearhook()"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << Top();
    EXPECT_EQ(g_iHooks, 4);
}

TEST_F(VmLoop, AnIndexFollowsUpToOneHundredStepsOfIndexTables)
{
    luaL_openlibs(L);
    const char* chain = "local n = ... local t = {} local cur = t\n"
                        "for i = 1, n do local nx = {} setmetatable(cur, {__index = nx}) cur = nx end\n"
                        "cur.x = 7 return t.x";
    struct Case
    {
        int levels;
        const char* expected;
    };
    // the indexed table is the first step: 99 tables below it make 100
    const Case cases[] = {{0, "7"},
                          {1, "7"},
                          {99, "7"},
                          {100, "error: [string \"local n = ... local t = {} local cur = "
                                "t...\"]:3: loop in gettable"}};
    for (const Case& c : cases) {
        lua_settop(L, 0);
        ASSERT_EQ(luaL_loadstring(L, chain), 0);
        lua_pushinteger(L, c.levels);
        std::string got =
            lua_pcall(L, 1, 1, 0) == 0 ? vnlibtest::ValueText(L, -1) : "error: " + vnlibtest::ValueText(L, -1);
        EXPECT_EQ(got, c.expected) << c.levels;
    }
}

TEST_F(VmLoop, FieldWritesTakeTheNewIndexMethodOnlyWhereTheRawValueIsNil)
{
    luaL_openlibs(L);
    const char* text = "local calls = 0\n"
                       "local mt = {__newindex = function(t, k, v) calls = calls + 1 rawset(t, k, v * 10) end,\n"
                       "            __index = function(t, k) return k .. '?' end}\n"
                       "local t = setmetatable({x = 1}, mt)\n"
                       "t.x = 2            -- an existing field: no call\n"
                       "local a = t.x\n"
                       "t.x = nil          -- still raw: no call\n"
                       "local b = t.x      -- nil now: __index answers\n"
                       "t.x = 3            -- nil raw value: __newindex stores 30\n"
                       "local s = 'y' t[s] = 4 -- a new key: __newindex stores 40\n"
                       "return calls .. ' ' .. a .. ' ' .. b .. ' ' .. t.x .. ' ' .. t.y";
    ASSERT_EQ(luaL_loadstring(L, text), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << Top();
    EXPECT_EQ(Top(), "2 2 x? 30 40");
}

} // namespace
