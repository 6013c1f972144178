// Parser of the dialect: strict names, declared globals, handlers, say lines, docstrings and the
// syntax errors with their texts.
#include <gtest/gtest.h>

#include <string>

#include "test_parse_util.h"

using namespace vnluatest;

namespace
{

// Stores a value in the globals table directly, as a host does before compiling.
void SetGlobalNumber(lua_State* L, const char* name, double v)
{
    TValue* slot = luaH_setstr(L, hvalue(gt(L)), luaS_new(L, name));
    setnvalue(slot, v);
}

struct CompileCase
{
    const char* text;
    const char* error; // "" when the text compiles
};

class ParseCompiles : public ::testing::TestWithParam<CompileCase>
{};

TEST_P(ParseCompiles, AcceptsOrRejectsWithTheMessage)
{
    State s;
    SetGlobalNumber(s.L, "print", 1); // a host value known at compile time
    std::string err;
    Proto* p = Compile(s.L, GetParam().text, &err);
    if (GetParam().error[0] == '\0') {
        EXPECT_NE(p, nullptr) << GetParam().text << "\n" << err;
    } else {
        EXPECT_EQ(p, nullptr) << GetParam().text;
        EXPECT_EQ(err, GetParam().error) << GetParam().text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    StrictNames, ParseCompiles,
    ::testing::Values(
        CompileCase{"x = 1", "t:1: unknown variable \"x\" near '='"}, CompileCase{"global x\nx = 1", ""},
        CompileCase{"global x, x", "t:1: variable \"x\" already defined near '<eof>'"},
        CompileCase{"global print", "t:1: variable \"print\" already defined near '<eof>'"},
        CompileCase{"global function print() end", ""}, CompileCase{"print(y)", "t:1: unknown variable \"y\" near ')'"},
        CompileCase{"do global y end\ny = 1", "t:2: unknown variable \"y\" near '='"},
        CompileCase{"local function f() return z end\nglobal z", "t:1: unknown variable \"z\" near 'end'"},
        CompileCase{"global z\nlocal function f() return z end", ""},
        CompileCase{"repeat global done; done = true until done", ""},
        CompileCase{"local function f() global g; g = 1; return function() return g end end", ""},
        CompileCase{"local function f() global g end\ng = 1", "t:2: unknown variable \"g\" near '='"},
        CompileCase{"local x = 1\nglobal x", "t:2: variable \"x\" already defined near '<eof>'"},
        CompileCase{"global x\nlocal x = 1\nx = 2", ""},
        CompileCase{"function t.f() end", "t:1: unknown variable \"t\" near '.'"},
        CompileCase{"function f() end", "t:1: unknown variable \"f\" near '('"},
        CompileCase{"global function f() return f() end", ""}, CompileCase{"handler H(a) return self, a end", ""},
        CompileCase{"global x = 1", "t:1: unexpected symbol near '='"},
        CompileCase{"local handler = 1", "t:1: '<name>' expected near 'handler'"},
        CompileCase{"local t = {}\nprint(t.global)", "t:2: '<name>' expected near 'global'"},
        CompileCase{"local t = {global = 1}", "t:1: unexpected symbol near 'global'"}));

INSTANTIATE_TEST_SUITE_P(
    SayLinesAndSyntax, ParseCompiles,
    ::testing::Values(
        CompileCase{"local bob\nbob:: Hello there", ""},
        CompileCase{"local bob\nlocal function f() bob:: hi\nend", "t:2: actor must be a local variable near '::'"},
        CompileCase{"print:: hi", "t:1: actor must be a local variable near '::'"},
        CompileCase{"local t = {}\nt.bob:: hi", "t:2: actor must be a local variable near '::'"},
        CompileCase{"local bob\n(bob):: hi", "t:2: actor must be a local variable near '::'"},
        CompileCase{":: hi", "t:1: unexpected symbol near '::'"}, CompileCase{"local function f(...) \"doc\" end", ""},
        CompileCase{"local function f(... \"doc\") end", "t:1: ')' expected near '\"doc\"'"},
        CompileCase{"local function f(a,) end", "t:1: <name> or '...' expected near ')'"},
        CompileCase{"if print then\nprint(1)\n", "t:3: 'end' expected (to close 'if' at line 1) near '<eof>'"},
        CompileCase{"do", "t:1: 'end' expected near '<eof>'"},
        CompileCase{"break", "t:1: no loop to break near '<eof>'"},
        CompileCase{"local function f() return ... end", "t:1: cannot use '...' outside a vararg function near '...'"},
        CompileCase{"for i in 1 do end", ""}, CompileCase{"for i do end", "t:1: '=' or 'in' expected near 'do'"},
        CompileCase{"print(1)\n(print)(2)", "t:2: ambiguous syntax (function call x new statement) near '('"},
        CompileCase{"local x\nx, print() = 1", "t:2: syntax error near '='"},
        CompileCase{"local a = print.x.", "t:1: '<name>' expected near '<eof>'"}));

// A table whose names come only through __index of the globals table are accepted.
TEST(Parse, NamesFromTheGlobalsIndexMetamethodAreKnown)
{
    State s;
    lua_State* L = s.L;
    Table* fallback = luaH_new(L, 0, 0);
    sethvalue2s(L, L->top, fallback);
    incr_top(L);
    setnvalue(luaH_setstr(L, fallback, luaS_new(L, "fromindex")), 7);
    Table* mt = luaH_new(L, 0, 0);
    sethvalue2s(L, L->top, mt);
    incr_top(L);
    sethvalue(L, luaH_setstr(L, mt, luaS_new(L, "__index")), fallback);
    hvalue(gt(L))->metatable = mt;
    std::string err;
    EXPECT_NE(Compile(L, "local a = fromindex", &err), nullptr) << err;
    EXPECT_EQ(Compile(L, "local a = other", &err), nullptr);
    EXPECT_EQ(err, "t:1: unknown variable \"other\" near '<eof>'");
}

TEST(Parse, LimitOfDeclaredGlobals)
{
    State s;
    std::string text = "global g0";
    for (int i = 1; i < 200; i++) text += ", g" + std::to_string(i);
    std::string err;
    EXPECT_NE(Compile(s.L, text, &err), nullptr) << err;
    EXPECT_EQ(Compile(s.L, text + ", g200", &err), nullptr);
    EXPECT_EQ(err, "t:1: main function has more than 200 global variables");
    EXPECT_EQ(Compile(s.L, "local function f()\n" + text + ", g200 end", &err), nullptr);
    EXPECT_EQ(err, "t:2: function at line 1 has more than 200 global variables");
}

TEST(Parse, LimitsOfLocalsUpvaluesAndNesting)
{
    State s;
    auto names = [](const char* prefix, int n) {
        std::string t;
        for (int i = 0; i < n; i++) t += (i ? ", " : "") + std::string(prefix) + std::to_string(i);
        return t;
    };
    struct Case
    {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"local " + names("v", 200), ""},
        {"local " + names("v", 201), "t:1: main function has more than 200 local variables"},
        {"local " + names("u", 60) + "\nlocal function f()\nreturn " + names("u", 60) + " end", ""},
        {"local " + names("u", 61) + "\nlocal function f()\nreturn " + names("u", 61) + " end",
         "t:3: function at line 2 has more than 60 upvalues"},
        {"local x = " + std::string(150, '(') + "1" + std::string(150, ')'), ""},
        {"local x = " + std::string(250, '(') + "1" + std::string(250, ')'),
         "t:1: chunk has too many syntax levels near '('"},
        // 200 levels: the chunk, the outer expression and one a parenthesis; the one more is refused at the
        // innermost expression.
        {"local x = " + std::string(198, '(') + "1" + std::string(198, ')'), ""},
        {"local x = " + std::string(199, '(') + "1" + std::string(199, ')'),
         "t:1: chunk has too many syntax levels near '1'"},
    };
    for (const Case& c : cases) {
        std::string err;
        Proto* p = Compile(s.L, c.text, &err);
        if (c.error[0] == '\0') {
            EXPECT_NE(p, nullptr) << err;
        } else {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(err, c.error);
        }
    }
}

TEST(Parse, AFinishedFunctionGivesBackItsConstantIndexAtOnce)
{
    // With the collector stopped, what a compile holds is what it keeps plus
    // its garbage. Each function line below adds: its prototype (160 bytes),
    // three instructions and their lines (ADD, RETURN, RETURN: 12 + 12), one
    // constant (16), one local (16), the empty table header of its finished
    // constant index (64), and in the main function a CLOSURE and a SETTABLE
    // with their lines (8 + 8) and the prototype's pointer (8): 304 bytes.
    // The index's nodes (176 bytes more a function) are given back when the
    // function closes.
    State s;
    lua_gc(s.L, LUA_GCSTOP, 0);
    auto held = [&](int functions) {
        std::string text = "local t = {}\n";
        for (int i = 0; i < functions; i++) text += "t.f = function(a) return a + 1 end\n";
        size_t before = G(s.L)->totalbytes;
        std::string err;
        EXPECT_NE(Compile(s.L, text, &err), nullptr) << err;
        return G(s.L)->totalbytes - before;
    };
    const size_t uiOne = held(1000);
    const size_t uiTwo = held(2000);
    // (the string table's and buffers' one-off changes are a few dozen bytes)
    EXPECT_NEAR(static_cast<double>(uiTwo - uiOne) / 1000.0, 304.0, 1.0);
}

TEST(Parse, DocstringsOfFunctionsAndParameters)
{
    State s;
    std::string err;
    testing::internal::CaptureStdout();
    Proto* p = Compile(s.L,
                       "global function f(a, b \"the b\", c) \"adds\" end\n"
                       "handler H(m \"message\") end\n"
                       "global function g(x, ...) end\n",
                       &err);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(p, nullptr) << err;
    ASSERT_EQ(p->sizep, 3);
    const Proto* f = p->p[0];
    EXPECT_EQ(Str(f->docstring), "adds");
    ASSERT_NE(f->paramdocs, nullptr);
    ASSERT_EQ(f->sizeparamdocs, 3);
    EXPECT_EQ(f->paramdocs[0], nullptr);
    EXPECT_EQ(Str(f->paramdocs[1]), "the b");
    EXPECT_EQ(f->paramdocs[2], nullptr);
    const Proto* h = p->p[1];
    EXPECT_EQ(h->numparams, 2); // self and m
    ASSERT_EQ(h->sizeparamdocs, 1);
    EXPECT_EQ(Str(h->paramdocs[0]), "message");
    EXPECT_EQ(h->docstring, nullptr);
    const Proto* g = p->p[2];
    EXPECT_EQ(g->paramdocs, nullptr);
    EXPECT_EQ(g->sizeparamdocs, 0);
    // one line per docstring, in source order, with the string object's address
    char expect[256];
    snprintf(expect, sizeof expect, "DOCSTRING: %p: \"the b\"\nDOCSTRING: %p: \"adds\"\nDOCSTRING: %p: \"message\"\n",
             static_cast<void*>(f->paramdocs[1]), static_cast<void*>(f->docstring),
             static_cast<void*>(h->paramdocs[0]));
    EXPECT_EQ(out, expect);
}

TEST(Parse, SayLineCompilesToAMethodCallOfSay)
{
    State s;
    std::string err;
    Proto* p = Compile(s.L, "local bob\nbob::   Hello there  \nlocal after", &err);
    ASSERT_NE(p, nullptr) << err;
    // LOADNIL is dropped at function start; then SELF, LOADK name, LOADK text, CALL
    std::vector<OpCode> ops = Opcodes(p);
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops[0], OP_SELF);
    EXPECT_EQ(ops[1], OP_LOADK);
    EXPECT_EQ(ops[2], OP_LOADK);
    EXPECT_EQ(ops[3], OP_CALL);
    Instruction call = p->code[3];
    EXPECT_EQ(GETARG_A(call), 1);
    EXPECT_EQ(GETARG_B(call), 4);
    EXPECT_EQ(GETARG_C(call), 1); // a statement keeps no result
    EXPECT_EQ(Str(rawtsvalue(&p->k[INDEXK(GETARG_C(p->code[0]))])), "say");
    EXPECT_EQ(Str(rawtsvalue(&p->k[GETARG_Bx(p->code[1])])), "bob");
    EXPECT_EQ(Str(rawtsvalue(&p->k[GETARG_Bx(p->code[2])])), "Hello there");
    EXPECT_EQ(p->lineinfo[3], 2);
    // after return it becomes a tail call
    p = Compile(s.L, "local bob\nreturn bob::\n", &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_EQ(CountOp(p, OP_TAILCALL), 1);
    EXPECT_EQ(Str(rawtsvalue(&p->k[GETARG_Bx(p->code[2])])), "");
}

} // namespace
