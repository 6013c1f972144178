// Small programs of the dialect run from source, with results checked against the values the
// language defines: closures, varargs, metatables, loops, strings, precedence, the dialect's
// additions, errors, and coroutines driven from C++.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "tests/lua/test_lib_util.h"

namespace
{

// The few library functions the programs use (the standard libraries are not part of this): the library tests'
// stand-ins, and these.
int RawSet(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int Error(lua_State* L)
{
    int level = luaL_optint(L, 2, 1);
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0) {
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int Yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

void OpenTestLibrary(lua_State* L)
{
    const luaL_Reg funcs[] = {{"setmetatable", vnlibtest::TestSetMetatable},
                              {"rawset", RawSet},
                              {"select", vnlibtest::TestSelect},
                              {"ipairs", vnlibtest::TestIPairs},
                              {"pairs", vnlibtest::TestPairs},
                              {"next", vnlibtest::TestNext},
                              {"error", Error},
                              {"pcall", vnlibtest::TestPCall},
                              {"yield", Yield},
                              {nullptr, nullptr}};
    for (const luaL_Reg* r = funcs; r->name; r++) lua_register(L, r->name, r->func);
}

using vnlibtest::ValueText;

// Values from 'from' to the top, joined by commas.
std::string Results(lua_State* L, int from)
{
    std::string out;
    for (int i = from; i <= lua_gettop(L); i++) out += (i > from ? "," : "") + ValueText(L, i);
    return out;
}

// Compiles and runs a program; its results, or "error: " and the message.
std::string RunProgram(lua_State* L, const char* text)
{
    lua_settop(L, 0);
    int status = luaL_loadbuffer(L, text, strlen(text), "=t");
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != 0) return "error: " + ValueText(L, -1);
    return Results(L, 1);
}

struct Program
{
    const char* name;
    const char* text;
    const char* result;
};

class Corpus : public ::testing::TestWithParam<Program>
{};

TEST_P(Corpus, GivesTheDefinedResults)
{
    lua_State* L = lua_newstate(nullptr);
    OpenTestLibrary(L);
    EXPECT_EQ(RunProgram(L, GetParam().text), GetParam().result) << GetParam().text;
    lua_close(L);
}

const Program kPrograms[] = {
    {"ClosureCounters",
     "local function counter() local n = 0 return function() n = n + 1 return n end end\n"
     "local c1, c2 = counter(), counter()\n"
     "c1() c1()\n"
     "return c1(), c2()",
     "3,1"},
    {"LoopVariablesAreFreshPerIteration",
     "local fs = {}\n"
     "for i = 1, 3 do fs[i] = function() return i end end\n"
     "local j = 0\n"
     "while j < 2 do j = j + 1 local k = j * 10 fs[3 + j] = function() return k end end\n"
     "return fs[1](), fs[2](), fs[3](), fs[4](), fs[5]()",
     "1,2,3,10,20"},
    {"SharedUpvalue",
     "local function mk() local v = 0 return function() v = v + 1 end, function() return v end end\n"
     "local inc, get = mk() inc() inc()\n"
     "local function outer() local x = 1 local function mid() return function() x = x * 5 return x end end return "
     "mid()(), x end\n"
     "return get(), outer()",
     "2,5,5"},
    {"Varargs",
     "local function f(...) return select('#', ...), ... end\n"
     "local function g(...) local a, b = ... return a, b, arg end\n"
     "local function h(...) return arg.n, arg[2] end\n"
     "local function count(...) local t = {...} return #t end\n"
     "local n, a, b, c = f(1, nil, 3)\n"
     "local x, y, z = g(7)\n"
     "local an, a2 = h('a', 'b')\n"
     "return n, a, b, c, x, y, z, an, a2, f(), count(1, 2, 3, 4)",
     "3,1,nil,3,7,nil,nil,2,b,0,4"},
    {"AdjustingResults",
     "local function f() return 1, 2, 3 end\n"
     "local a, b, c, d = f()\n"
     "local t = {f(), f()}\n"
     "local x, y = (f())\n"
     "return a, d, #t, x, y",
     "1,nil,4,1,nil"},
    {"ArithmeticAndStringMetamethods",
     "local mt = {}\n"
     "mt.__add = function(a, b) return a.v + b.v end\n"
     "mt.__index = function(t, k) return k .. '!' end\n"
     "mt.__call = function(self, x) return x * 2 end\n"
     "mt.__eq = function(a, b) return true end\n"
     "mt.__lt = function(a, b) return a.v < b.v end\n"
     "mt.__le = function(a, b) return a.v <= b.v end\n"
     "mt.__concat = function(a, b) return 'cat' end\n"
     "mt.__unm = function(a) return -a.v end\n"
     "local a = setmetatable({v = 1}, mt)\n"
     "local b = setmetatable({v = 2}, mt)\n"
     "return a + b, a.foo, a(21), a == b, a < b, b <= a, a .. 'x', -b, a ~= b",
     "3,foo!,42,true,true,false,cat,-2,false"},
    {"MethodsThroughIndexChains",
     "local Base = {} Base.__index = Base\n"
     "function Base:get() return self.x end\n"
     "local Derived = setmetatable({}, {__index = Base}) Derived.__index = Derived\n"
     "function Derived:get2() return self:get() * 10 end\n"
     "local d = setmetatable({x = 4}, Derived)\n"
     "local log = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end})\n"
     "log.a = 5 log.a = 6\n"
     "return d:get(), d:get2(), log.a",
     "4,40,6"},
    {"NumericFor",
     "local s = 0 for i = 10, 1, -3 do s = s + i end\n"
     "local n = 0 for x = 0, 1, 0.25 do n = n + 1 end\n"
     "local never = 0 for i = 1, 0 do never = never + 1 end\n"
     "local last for i = 1, 3 do last = i end\n"
     "return s, n, never, last",
     "22,5,0,3"},
    {"GenericFor",
     "local t = {5, 6, 7}\n"
     "local s = 0 for i, v in ipairs(t) do s = s + i * v end\n"
     "local function range(n) return function(_, i) if i < n then return i + 1 end end, nil, 0 end\n"
     "local r = 0 for i in range(4) do r = r + i end\n"
     "local keys = 0 for k, v in pairs({a = 1, b = 2, 3}) do keys = keys + v end\n"
     "return s, r, keys",
     "38,10,6"},
    {"StringEscapes", "return #'a\\0b', '\\65\\066\\0672', 'tab\\tq\\q', \"quote\\\"s\\'\", 'two\\\nlines'",
     "3,ABC2,tab\tqq,quote\"s',two\nlines"},
    {"LongStringsAndComments",
     "--[[ a long\ncomment ]] local a = [[\nline1\nline2]] -- short comment\n"
     "--[==[ another ]] still\n]==] local b = [==[a]]b]=]]==]\n"
     "return a, b, [[]]",
     "line1\nline2,a]]b]=],"},
    {"OperatorPrecedence",
     "return 2 + 3 * 4 ^ 2 / 8, -2 ^ 2, not nil == true, 1 .. 2 .. 3, 2 ^ 3 ^ 2,\n"
     "  1 < 2 == true, 'a' .. 'b' == 'ab', 1 + 2 .. '', #'abc' + 1, not 1 == nil",
     "8,-4,true,123,512,true,true,3,4,false"},
    {"LogicalOperators",
     "local x = nil\n"
     "return nil or false, false or nil, 1 and 2, nil and 1, 1 or error('no'), ((1 or false) and true) or false,\n"
     "  (nil and 1 or false) and 1 or 2, (1 and false or nil) or true, (x or false) and true,\n"
     "  x == nil and 'yes' or 'no', not not x",
     "false,nil,2,nil,1,true,2,true,false,yes,false"},
    {"ArithmeticRules",
     "local zero = 0\n"
     "local nan = 0/0\n"
     "return 5 % -3, -5 % 3, 5.5 % 2, 7 / 2, '10' + 1, 10 .. '', 1 / 0, -1 / zero, 2^0.5 * 2^0.5, nan ~= nan",
     "-1,1,1.5,3.5,11,10,inf,-inf,2,true"},
    {"Comparisons", "return 'a' < 'b', 'abc' < 'abd', 'Z' < 'a', 1 == 1.0, '1' == 1, 2 <= 2, 3 >= 4",
     "true,true,true,true,false,true,false"},
    // Equal strings and strings equal up to an embedded zero: the longer one is the greater.
    {"StringOrderAtEqualityAndEmbeddedZeros",
     "return 'abc' <= 'abc', 'abc' >= 'abc', 'b' <= 'a', 'abc' < 'abc',\n"
     "  'a\\0b' < 'a', 'a' < 'a\\0b', 'a\\0' > 'a', 'a\\0a' < 'a\\0b', 'a\\0b' <= 'a\\0b'",
     "true,true,false,false,false,true,true,true,true"},
    // A number joined to an empty string is still made text.
    {"JoiningAnEmptyStringMakesText", "local e = ''\nreturn 10 .. e == '10', #(2.5 .. e), e .. 7 == '7'",
     "true,3,true"},
    // 'and' binds tighter than 'or' on either side.
    {"AndBindsTighterThanOr", "return true or false and false, nil and 1 or 2, 1 or nil and nil, false and nil or 'x'",
     "true,2,1,x"},
    {"LoopsAndBreak",
     "local i = 0 while true do i = i + 1 if i == 5 then break end end\n"
     "local j = 0 repeat local k = j j = j + 1 until k >= 3\n"
     "local fs = {} repeat local v = #fs fs[#fs + 1] = function() return v end until v == 2\n"
     "return i, j, fs[1](), fs[3]()",
     "5,4,0,2"},
    {"DeepTailCallsAndRecursion",
     "local function loop(n) if n == 0 then return 'done' end return loop(n - 1) end\n"
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "return loop(100000), fib(20)",
     "done,6765"},
    {"TableConstructors",
     "local t = {n = 1, [2] = 'x', 'a', 'b'; 'c'}\n"
     "local big = {} for i = 1, 300 do big[i] = i end\n"
     "local list = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
     "31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52}\n"
     "return #t, t[2], t.n, #big, #list, list[51]",
     "3,b,1,300,52,51"},
    {"MultipleAssignment",
     "local a, b, c = 1, 2\n"
     "a, b = b, a\n"
     "local t = {}\n"
     "local i = 1\n"
     "i, t[i] = i + 1, 20\n"
     "return a, b, c, i, t[1], t[2]",
     "2,1,nil,2,20,nil"},
    {"DeclaredGlobalsAndHandlers",
     "global counter\n"
     "counter = 0\n"
     "handler H(a) counter = counter + a return self, a end\n"
     "global function twice(x) return 2 * x end\n"
     "local s, a = H('me', 5)\n"
     "return s, a, counter, twice(21)",
     "me,5,5,42"},
    {"SayLines",
     "local bob = {said = {}}\n"
     "function bob:say(name, text) self.said[#self.said + 1] = name .. '=' .. text return #self.said end\n"
     "bob::   Hello there   \n"
     "bob::\n"
     "local function tell() local ann = bob return ann:: what -- not a comment\nend\n"
     "return bob.said[1], bob.said[2], tell(), bob.said[3]",
     "bob=Hello there,bob=,3,ann=what -- not a comment"},
    {"SayLineWithoutASayMethod",
     "local bob = {}\n"
     "bob:: hi",
     "error: t:2: attempt to call method 'say' (a nil value)"},
    {"ErrorsAndProtectedCalls",
     "local ok, e = pcall(error, 'boom', 0)\n"
     "local ok2, e2 = pcall(function() local x = nil return x.y end)\n"
     "local ok3, e3 = pcall(error, {code = 7})\n"
     "return ok, e, ok2, e2, e3.code",
     "false,boom,false,t:2: attempt to index local 'x' (a nil value),7"},
    {"RunTimeErrorNamesTheGlobal",
     "global g\n"
     "return g.x",
     "error: t:2: attempt to index global 'g' (a nil value)"},
    {"RunTimeErrorNamesTheField",
     "local t = {}\n"
     "t.f()",
     "error: t:2: attempt to call field 'f' (a nil value)"},
};

INSTANTIATE_TEST_SUITE_P(Programs, Corpus, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

TEST(CorpusErrors, CompileErrorsCarryChunkNameAndLine)
{
    lua_State* L = lua_newstate(nullptr);
    EXPECT_EQ(luaL_loadstring(L, "local a = 1\nb = 2"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "[string \"local a = 1...\"]:2: unknown variable \"b\" near '='");
    lua_settop(L, 0);
    EXPECT_EQ(luaL_loadbuffer(L, "x = ", 4, "@scripts/door.lua"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "scripts/door.lua:1: unknown variable \"x\" near '='");
    lua_close(L);
}

TEST(CorpusErrors, DeclaringAGlobalThatARunAssignedFails)
{
    lua_State* L = lua_newstate(nullptr);
    const char* text = "global x\nx = 1";
    EXPECT_EQ(RunProgram(L, text), "");
    EXPECT_EQ(RunProgram(L, text), "error: t:2: variable \"x\" already defined near 'x'");
    lua_close(L);
}

TEST(CorpusErrors, DumpedFunctionsRunAfterLoading)
{
    lua_State* L = lua_newstate(nullptr);
    OpenTestLibrary(L);
    const char* text = "local base = ... return function(n) return base + n end";
    ASSERT_EQ(luaL_loadstring(L, text), 0);
    std::string bytes;
    ASSERT_EQ(lua_dump(
                  L,
                  [](lua_State*, const void* p, size_t sz, void* ud) {
                      static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
                      return 0;
                  },
                  &bytes),
              0);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "=dumped"), 0) << lua_tostring(L, -1);
    lua_pushinteger(L, 40);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    lua_pushinteger(L, 2);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_close(L);
}

TEST(CorpusCoroutines, DrivenFromCpp)
{
    lua_State* L = lua_newstate(nullptr);
    OpenTestLibrary(L);
    const char* text = "return function(x)\n"
                       "  while x < 10 do x = x + yield(x, 'step') end\n"
                       "  return 'finished', x\n"
                       "end";
    ASSERT_EQ(luaL_loadstring(L, text), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushinteger(co, 1);
    std::string trace;
    int status = lua_resume(co, 1);
    int step = 2;
    while (status == LUA_YIELD) {
        trace += Results(co, 1) + ";";
        lua_settop(co, 0);
        lua_pushinteger(co, step++);
        status = lua_resume(co, 1);
    }
    EXPECT_EQ(status, 0);
    trace += Results(co, 1);
    EXPECT_EQ(trace, "1,step;3,step;6,step;finished,10");
    // a finished coroutine cannot be resumed again
    lua_settop(co, 0);
    EXPECT_NE(lua_resume(co, 0), 0);
    // an error inside the coroutine ends it with the message
    lua_State* bad = lua_newthread(L);
    ASSERT_EQ(luaL_loadstring(bad, "yield(1)\nlocal t = nil\nreturn t.x"), 0);
    EXPECT_EQ(lua_resume(bad, 0), LUA_YIELD);
    lua_settop(bad, 0);
    EXPECT_EQ(lua_resume(bad, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(bad, -1), "[string \"yield(1)...\"]:3: attempt to index local 't' (a nil value)");
    lua_close(L);
}

} // namespace

namespace
{

// Every unknown name asks the globals' __index, which runs a full collection or a collection step
// and answers with a function that returns its arguments: the compiler's objects (here the string
// token read after the name, before the name is looked up) must survive collections during a
// compilation, and the collector's accounting must stay sound while the compiler frees memory.
int Echo(lua_State* L) { return lua_gettop(L); }

int g_iCollectWhat = LUA_GCCOLLECT;

int StepAndKnow(lua_State* L)
{
    lua_gc(L, g_iCollectWhat, 0);
    lua_pushcfunction(L, Echo);
    return 1;
}

TEST(CorpusCollector, CompilationSurvivesCollectionStepsFromIndexMetamethods)
{
    // calls with string arguments; and string keys set from nested functions, whose arrays the
    // compiler trims as it closes each of them
    std::string calls = "local t = {}\n";
    std::string keys = "local t = {}\n";
    for (int i = 0; i < 400; i++) {
        std::string n = std::to_string(i);
        calls += "t[" + std::to_string(i + 1) + "] = name" + n + " 'text" + n + "'\n";
        keys += "t['key" + n + "'] = (function() return name" + n + "(" + n + ") .. '' end)()\n";
    }
    calls += "local ok = 0 for i = 1, #t do if t[i] == 'text' .. (i - 1) then ok = ok + 1 end end return ok";
    keys += "local ok = 0 for i = 0, 399 do if t['key' .. i] == '' .. i then ok = ok + 1 end end return ok";
    for (int what : {LUA_GCCOLLECT, LUA_GCSTEP}) {
        g_iCollectWhat = what;
        lua_State* L = lua_newstate(nullptr);
        OpenTestLibrary(L);
        lua_newtable(L);
        lua_pushcfunction(L, StepAndKnow);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, LUA_GLOBALSINDEX);
        for (int round = 0; round < 3; round++) {
            EXPECT_EQ(RunProgram(L, calls.c_str()), "400") << "lua_gc " << what;
            EXPECT_EQ(RunProgram(L, keys.c_str()), "400") << "lua_gc " << what;
        }
        lua_close(L);
    }
    g_iCollectWhat = LUA_GCCOLLECT;
}

} // namespace
