// The interpreter: every opcode and metamethod, run on hand-assembled code.
#include <cmath>

#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

// Runs assembled functions through the interpreter and checks the values or the error text they
// leave. Run empties the stack, pushes the closure and its numeric arguments and makes a protected
// call, so results start at index 1 and an error message is on top. Ret1 completes a snippet that
// leaves its answer in r0. Tables and C functions reach the code through globals, which survive
// the emptied stack. Each instruction is its own source line, so expected messages such as
// "test:2:" point at the instruction that fails.
class VmExec : public VmTest
{
protected:
    // Runs the prototype with the arguments; returns the status.
    int Run(const ProtoSpec& s, std::vector<double> args = {}, int nresults = LUA_MULTRET)
    {
        // Results of an earlier run are dropped, so a test must read them before it calls Run
        // again.
        lua_settop(L, 0);
        PushProto(L, s);
        for (double a : args) lua_pushnumber(L, a);
        return lua_pcall(L, (int)args.size(), nresults, 0);
    }
    // Gives 0 for a value that is not a number, and converts a numeric string.
    double Num(int idx) { return lua_tonumber(L, idx); }
};

// Appends a RETURN of r0 alone and a closing RETURN. A snippet may therefore jump or skip just
// past its own end and land on the return of its answer.
ProtoSpec Ret1(std::vector<Instruction> code, std::vector<Const> k = {})
{
    ProtoSpec s;
    s.code = std::move(code);
    s.code.push_back(ABC(OP_RETURN, 0, 2, 0));
    s.code.push_back(ABC(OP_RETURN, 0, 1, 0));
    s.k = std::move(k);
    return s;
}

// The operands become constants 0 and 1, and expected is the number that r0 must hold.
struct ArithCase
{
    const char* name;
    OpCode op;
    Const b;
    Const c;
    double expected;
};

} // namespace

TEST_F(VmExec, ArithmeticOnNumbersAndNumericStrings)
{
    // The remainder takes the divisor's sign: -7 mod 3 is -7 - (-3 * 3) = 2, and 7 mod -3 is 7 -
    // (-3 * -3) = -2. Strings may have spaces around them and be hexadecimal, so "10" + " 0x10 "
    // is 10 + 16 = 26.
    const ArithCase cases[] = {
        {"add", OP_ADD, 2.0, 3.0, 5.0},
        {"sub", OP_SUB, 2.0, 3.0, -1.0},
        {"mul", OP_MUL, 2.0, 3.5, 7.0},
        {"div", OP_DIV, 7.0, 2.0, 3.5},
        {"mod", OP_MOD, -7.0, 3.0, 2.0},
        {"modneg", OP_MOD, 7.0, -3.0, -2.0},
        {"pow", OP_POW, 2.0, 10.0, 1024.0},
        {"strings", OP_ADD, std::string("10"), std::string(" 0x10 "), 26.0},
        {"strexp", OP_MUL, std::string("1e2"), 2.0, 200.0},
    };
    for (const ArithCase& c : cases) {
        // both operands as constants, then both in registers
        ASSERT_EQ(Run(Ret1({ABC(c.op, 0, K(0), K(1))}, {c.b, c.c})), 0) << c.name << ": " << Top();
        EXPECT_DOUBLE_EQ(Num(-1), c.expected) << c.name;
        ASSERT_EQ(Run(Ret1({ABx(OP_LOADK, 1, 0), ABx(OP_LOADK, 2, 1), ABC(c.op, 0, 1, 2)}, {c.b, c.c})), 0) << c.name;
        EXPECT_DOUBLE_EQ(Num(-1), c.expected) << c.name;
    }
    // OP_UNM takes its operand from a register only, so the string is loaded first.
    ASSERT_EQ(Run(Ret1({ABx(OP_LOADK, 1, 0), ABC(OP_UNM, 0, 1, 0)}, {std::string("4")})), 0);
    EXPECT_EQ(Num(-1), -4);
}

TEST_F(VmExec, LoadsMovesAndTests)
{
    // LOADBOOL with a skip, LOADNIL over a range, NOT, MOVE
    ProtoSpec s;
    s.k = {1.0};
    // r0 to r2 are filled first so that LOADNIL's effect shows: it clears r0 and r1, and r2 must
    // keep its 1. If LOADBOOL failed to skip, r3 would end up false.
    s.code = {
        ABx(OP_LOADK, 0, 0),       ABx(OP_LOADK, 1, 0), ABx(OP_LOADK, 2, 0), ABC(OP_LOADNIL, 0, 1, 0), // r0, r1 = nil
        ABC(OP_LOADBOOL, 3, 1, 1), // r3 = true, skip next
        ABC(OP_LOADBOOL, 3, 0, 0), // skipped
        ABC(OP_NOT, 4, 3, 0),      // r4 = false
        ABC(OP_NOT, 5, 0, 0),      // r5 = true
        ABC(OP_MOVE, 6, 2, 0),     // r6 = 1
        ABC(OP_RETURN, 0, 8, 0),
    };
    ASSERT_EQ(Run(s), 0) << Top();
    // B = 8 returns seven values, r0 to r6, so stack index i holds register i - 1.
    ASSERT_EQ(lua_gettop(L), 7);
    EXPECT_TRUE(lua_isnil(L, 1));
    EXPECT_TRUE(lua_isnil(L, 2));
    EXPECT_EQ(Num(3), 1);
    EXPECT_EQ(lua_toboolean(L, 4), 1);
    EXPECT_EQ(lua_toboolean(L, 5), 0);
    EXPECT_EQ(lua_toboolean(L, 6), 1);
    EXPECT_EQ(Num(7), 1);
}

TEST_F(VmExec, ComparisonsAndConditionalJumps)
{
    struct Case
    {
        OpCode op;
        Const b, c;
        bool expected;
    } cases[] = {
        {OP_EQ, 1.0, 1.0, true},
        {OP_EQ, 1.0, std::string("1"), false},
        {OP_EQ, Nil{}, false, false},
        {OP_EQ, std::string("a"), std::string("a"), true},
        {OP_LT, 1.0, 2.0, true},
        {OP_LT, 2.0, 1.0, false},
        {OP_LE, 2.0, 2.0, true},
        {OP_LT, std::string("a"), std::string("b"), true},
        {OP_LE, std::string("b"), std::string("a"), false},
    };
    // With A = 1 a true comparison takes the jump, and a false one skips it. For 1 == 1 the jump
    // lands on the second LOADBOOL, which sets true. For 2 < 1 the first LOADBOOL runs, sets false
    // and skips the second.
    for (const Case& c : cases) {
        // r0 = (B op C) ? true : false, through the jump after the test
        ProtoSpec s =
            Ret1({ABC(c.op, 1, K(0), K(1)), AsBx(OP_JMP, 0, 1), ABC(OP_LOADBOOL, 0, 0, 1), ABC(OP_LOADBOOL, 0, 1, 0)},
                 {c.b, c.c});
        ASSERT_EQ(Run(s), 0) << Top();
        EXPECT_EQ(lua_toboolean(L, -1), c.expected ? 1 : 0) << luaP_opnames[c.op];
    }
    // TEST and TESTSET: r0 = r1 or r2 (with r1 nil, then r1 false, then r1 = 5)
    ProtoSpec or_ = Ret1({ABC(OP_TESTSET, 0, 1, 1), AsBx(OP_JMP, 0, 1), ABC(OP_MOVE, 0, 2, 0)});
    // The load of r2 goes in front of the finished code; jumps are relative, so their targets move
    // with it.
    or_.code.insert(or_.code.begin(), ABx(OP_LOADK, 2, 0));
    or_.k = {7.0};
    // The two arguments arrive in r0 and r1, and TESTSET examines r1, the second one.
    or_.numparams = 2;
    lua_settop(L, 0);
    PushProto(L, or_);
    // The arguments are pushed by hand because Run passes only numbers. A nil r1 skips the jump,
    // so MOVE copies the 7 from r2.
    lua_pushnil(L);
    lua_pushnil(L);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_EQ(Num(-1), 7);
    PushProto(L, or_);
    lua_pushnil(L);
    // Now r1 is 5, which counts as true: TESTSET copies it to r0 and the jump passes over the
    // MOVE.
    lua_pushnumber(L, 5);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_EQ(Num(-1), 5);
    ProtoSpec test =
        Ret1({ABx(OP_LOADK, 0, 0), ABC(OP_TEST, 1, 0, 0), AsBx(OP_JMP, 0, 1), ABx(OP_LOADK, 0, 1)}, {1.0, 2.0});
    // TEST examines r1. With C = 0 a true value skips the jump, so the second LOADK replaces the 1
    // in r0 by 2.
    test.numparams = 2;
    ASSERT_EQ(Run(test, {0, 0}), 0); // a number is true: the load of 2 runs
    EXPECT_EQ(Num(-1), 2);
}

TEST_F(VmExec, TablesGlobalsAndListStores)
{
    ProtoSpec s;
    s.k = {std::string("t"), std::string("x"), 10.0, 20.0, 30.0};
    // SETLIST takes its values from the registers right after the table's, here r1 to r3, and C =
    // 1 selects the first batch, starting at index 1. The final RETURN hands back r5 and r6.
    s.code = {
        ABC(OP_NEWTABLE, 0, 3, 1),
        ABx(OP_LOADK, 1, 2),
        ABx(OP_LOADK, 2, 3),
        ABx(OP_LOADK, 3, 4),
        ABC(OP_SETLIST, 0, 3, 1),        // t[1..3] = 10, 20, 30
        ABC(OP_SETTABLE, 0, K(1), K(2)), // t.x = 10
        ABx(OP_SETGLOBAL, 0, 0),         // _G.t = t
        ABx(OP_GETGLOBAL, 4, 0),         // r4 = t
        ABC(OP_GETTABLE, 5, 4, K(1)),    // r5 = t.x
        ABC(OP_LEN, 6, 4, 0),            // r6 = #t
        ABC(OP_RETURN, 5, 3, 0),
    };
    ASSERT_EQ(Run(s), 0) << Top();
    EXPECT_EQ(Num(1), 10);
    EXPECT_EQ(Num(2), 3);
    lua_getglobal(L, "t");
    lua_rawgeti(L, -1, 3);
    EXPECT_EQ(Num(-1), 30);
    // NEWTABLE asked for three array slots, and the list store must fill them without growing the
    // array. The table is at -2, beneath the element just read.
    EXPECT_EQ(hvalue(L->top - 2)->sizearray, 3);
}

TEST_F(VmExec, ConcatenationAndLength)
{
    ProtoSpec s;
    s.k = {std::string("ab"), 12.0, std::string("")};
    // CONCAT joins a run of consecutive registers, so the four operands are loaded into r1 to r4.
    // The number becomes "12" and the empty string adds nothing.
    s.code = {
        ABx(OP_LOADK, 1, 0),  ABx(OP_LOADK, 2, 1),     ABx(OP_LOADK, 3, 2),
        ABx(OP_LOADK, 4, 0),  ABC(OP_CONCAT, 0, 1, 4), // "ab" .. 12 .. "" .. "ab"
        ABC(OP_LEN, 5, 0, 0), ABC(OP_RETURN, 0, 7, 0),
    };
    ASSERT_EQ(Run(s), 0) << Top();
    EXPECT_STREQ(lua_tostring(L, 1), "ab12ab");
    // Index 6 is r5, the length of "ab12ab": 2 + 2 + 0 + 2.
    EXPECT_EQ(Num(6), 6);
}

TEST_F(VmExec, NumericAndGenericForLoops)
{
    // sum = 0; for i = 1, 10, 3 do sum = sum + i end  (1 + 4 + 7 + 10)
    ProtoSpec num;
    num.k = {0.0, 1.0, 10.0, 3.0};
    // r1 to r3 hold the index, limit and step, and r4 is the visible loop variable. FORPREP
    // subtracts the step and jumps to FORLOOP, which adds it back and tests the limit before each
    // pass. The -2 leads back to the ADD.
    num.code = {
        ABx(OP_LOADK, 0, 0),    ABx(OP_LOADK, 1, 1),  ABx(OP_LOADK, 2, 2),     ABx(OP_LOADK, 3, 3),
        AsBx(OP_FORPREP, 1, 1), ABC(OP_ADD, 0, 0, 4), AsBx(OP_FORLOOP, 1, -2), ABC(OP_RETURN, 0, 2, 0),
    };
    ASSERT_EQ(Run(num), 0) << Top();
    EXPECT_EQ(Num(-1), 22);
    // a string limit converts; a table does not
    num.k[2] = std::string("4");
    ASSERT_EQ(Run(num), 0);
    // The limit "4" allows the passes for 1 and 4, which add up to 5.
    EXPECT_EQ(Num(-1), 5);
    num.k[3] = std::string("x");
    EXPECT_EQ(Run(num), LUA_ERRRUN);
    // The loop's values are checked by FORPREP, the fifth instruction, before the body runs.
    EXPECT_EQ(Top(), "test:5: 'for' step must be a number");

    // for k, v in next, t do sum = sum + v end over {5, 6, 7}
    ProtoSpec gen;
    gen.k = {std::string("next"), 5.0, 6.0, 7.0, 0.0};
    // r2 to r4 hold the generator, state and control, and r5 and r6 receive k and v. They are
    // reused after SETLIST has stored the list values. The first jump enters at TFORLOOP, which
    // calls the generator; while k is not nil the jump of -3 returns to the ADD, and a nil k skips
    // it and ends the loop.
    gen.code = {
        ABx(OP_LOADK, 0, 4), // sum
        ABC(OP_NEWTABLE, 1, 3, 0), ABx(OP_LOADK, 2, 1),      ABx(OP_LOADK, 3, 2),
        ABx(OP_LOADK, 4, 3),       ABC(OP_SETLIST, 1, 3, 1), ABx(OP_GETGLOBAL, 2, 0), // generator
        ABC(OP_MOVE, 3, 1, 0),                                                        // state
        ABC(OP_LOADNIL, 4, 4, 0),                                                     // control
        AsBx(OP_JMP, 0, 1),        ABC(OP_ADD, 0, 0, 6),                              // sum = sum + v
        ABC(OP_TFORLOOP, 2, 0, 2), AsBx(OP_JMP, 0, -3),      ABC(OP_RETURN, 0, 2, 0),
    };
    lua_pushcfunction(L, [](lua_State* S) -> int {
        // Exactly two arguments remain, as lua_next needs the key on top.
        lua_settop(S, 2);
        // lua_next pushes a key and a value, or nothing at the end. The nil pushed in that case is
        // what stops the loop.
        return lua_next(S, 1) ? 2 : (lua_pushnil(S), 1);
    });
    lua_setglobal(L, "next");
    ASSERT_EQ(Run(gen), 0) << Top();
    EXPECT_EQ(Num(-1), 18);
}

namespace
{
int CMulti(lua_State* S)
{ // returns its arguments and their count
    // The count is taken before anything is pushed. The arguments are already in place below it,
    // so returning n + 1 values gives 1, 2, 2 for multi(1, 2).
    int n = lua_gettop(S);
    lua_pushinteger(S, n);
    return n + 1;
}
} // namespace

TEST_F(VmExec, CallsResultsVarargsAndTailCalls)
{
    lua_pushcfunction(L, CMulti);
    lua_setglobal(L, "multi");
    // return multi(1, 2)  -> 1, 2, 2 ; wanted 2 results then: r0, r1 = multi(...)
    ProtoSpec s;
    s.k = {std::string("multi"), 1.0, 2.0};
    // C = 0 in the CALL keeps all results and marks their end by the top, which the RETURN with B
    // = 0 then uses.
    s.code = {
        ABx(OP_GETGLOBAL, 0, 0), ABx(OP_LOADK, 1, 1), ABx(OP_LOADK, 2, 2), ABC(OP_CALL, 0, 3, 0), // open results
        ABC(OP_RETURN, 0, 0, 0),
    };
    ASSERT_EQ(Run(s), 0) << Top();
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(Num(3), 2);
    s.code[3] = ABC(OP_CALL, 0, 3, 2); // one result
    s.code[4] = ABC(OP_RETURN, 0, 2, 0);
    ASSERT_EQ(Run(s), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(Num(1), 1);

    // vararg function: return ... with two fixed parameters dropped
    ProtoSpec va;
    va.numparams = 1;
    va.is_vararg = VARARG_ISVARARG;
    // The fixed parameter takes the first argument, so VARARG copies the remaining 2 and 3 into r1
    // onwards.
    va.code = {ABC(OP_VARARG, 1, 0, 0), ABC(OP_RETURN, 1, 0, 0)};
    ASSERT_EQ(Run(va, {1, 2, 3}), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(Num(2), 3);
    va.code = {ABC(OP_VARARG, 1, 4, 0), ABC(OP_RETURN, 1, 4, 0)}; // exactly three, nil-padded
    // Only the 2 is left over after the fixed parameter, so the three results are 2, nil, nil.
    ASSERT_EQ(Run(va, {1, 2}), 0);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_TRUE(lua_isnil(L, 2));

    // tail call of a Lua function: the caller's frame is reused
    ProtoSpec inner = Ret1({ABC(OP_ADD, 0, 0, K(0))}, {100.0});
    inner.numparams = 1;
    ProtoSpec outer;
    outer.numparams = 1;
    outer.p = {inner};
    // The closure goes into r1 and its argument into r2. B = 2 passes one argument, and the RETURN
    // forwards whatever the call gives: 5 + 100.
    outer.code = {ABx(OP_CLOSURE, 1, 0), ABC(OP_MOVE, 2, 0, 0), ABC(OP_TAILCALL, 1, 2, 0), ABC(OP_RETURN, 1, 0, 0)};
    ASSERT_EQ(Run(outer, {5}), 0) << Top();
    EXPECT_EQ(Num(-1), 105);
    // and of a C function
    outer.code = {ABx(OP_GETGLOBAL, 1, 0), ABC(OP_MOVE, 2, 0, 0), ABC(OP_TAILCALL, 1, 2, 0), ABC(OP_RETURN, 1, 0, 0)};
    outer.k = {std::string("multi")};
    ASSERT_EQ(Run(outer, {5}), 0) << Top();
    // multi(5) returns the 5 and then the count 1. A C function called this way finishes at once,
    // and the RETURN after it passes both values on.
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(Num(2), 1);
}

TEST_F(VmExec, ClosuresShareAndCloseUpvalues)
{
    // local n = 0; local inc = function() n = n + 1; return n end
    // inc(); inc(); close n; return inc(), n
    const ProtoSpec inc = IncrementUpvalue();
    ProtoSpec s;
    s.k = {0.0};
    s.p = {inc};
    // The MOVE right after CLOSURE is not run as a move: it tells CLOSURE which register to
    // capture, one such instruction for each upvalue. Until CLOSE, inc works on r0 itself, so two
    // calls make r0 2. CLOSE gives the upvalue its own copy of that 2, and the next call returns
    // 3.
    s.code = {
        ABx(OP_LOADK, 0, 0),     ABx(OP_CLOSURE, 1, 0), ABC(OP_MOVE, 0, 0, 0), // captures r0
        ABC(OP_MOVE, 2, 1, 0),   ABC(OP_CALL, 2, 1, 1), ABC(OP_MOVE, 2, 1, 0),
        ABC(OP_CALL, 2, 1, 1),   ABC(OP_MOVE, 2, 0, 0),                        // n seen from the stack: 2
        ABC(OP_CLOSE, 0, 0, 0),  ABC(OP_MOVE, 3, 1, 0), ABC(OP_CALL, 3, 1, 2), // 3, from the closed upvalue
        ABC(OP_RETURN, 2, 3, 0),
    };
    ASSERT_EQ(Run(s), 0) << Top();
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(Num(2), 3);
}

namespace
{
// Installs a metatable with the given C metamethods on global "mt".
int MetaAdd(lua_State* S)
{
    // The operands are ignored; the text "add" in the result just proves that the handler was
    // reached.
    lua_pushstring(S, "add");
    return 1;
}
int MetaTrue(lua_State* S)
{
    lua_pushboolean(S, 1);
    return 1;
}
int MetaIndex(lua_State* S)
{ // returns the key doubled
    // The key is pushed twice because lua_concat consumes what it joins. For key "k" the result is
    // "kk".
    lua_pushvalue(S, 2);
    lua_pushvalue(S, 2);
    lua_concat(S, 2);
    return 1;
}
int MetaNewIndex(lua_State* S)
{ // rawset(t, k, "set:" .. v)
    lua_pushstring(S, "set:");
    lua_pushvalue(S, 3);
    lua_concat(S, 2);
    // A raw store bypasses __newindex, which would otherwise call this function again.
    lua_rawset(S, 1);
    return 0;
}
int MetaCall(lua_State* S)
{ // self, args... -> number of args
    // The called object is itself the first argument, so a call with two arguments gives 3.
    lua_pushinteger(S, lua_gettop(S));
    return 1;
}
int MetaLen(lua_State* S)
{
    lua_pushinteger(S, 42);
    return 1;
}
} // namespace

TEST_F(VmExec, MetamethodsOfEveryEvent)
{
    // two tables a and b sharing one metatable, in globals
    lua_newtable(L);
    struct
    {
        const char* name;
        lua_CFunction f;
    } mms[] = {{"__add", MetaAdd},           {"__sub", MetaAdd},   {"__mul", MetaAdd}, {"__div", MetaAdd},
               {"__mod", MetaAdd},           {"__pow", MetaAdd},   {"__unm", MetaAdd}, {"__concat", MetaAdd},
               {"__eq", MetaTrue},           {"__lt", MetaTrue},   {"__le", MetaTrue}, {"__index", MetaIndex},
               {"__newindex", MetaNewIndex}, {"__call", MetaCall}, {"__len", MetaLen}};
    for (auto& m : mms) {
        lua_pushcfunction(L, m.f);
        lua_setfield(L, -2, m.name);
    }
    for (const char* name : {"a", "b"}) {
        lua_newtable(L);
        // Both tables get the same metatable. Comparison events need this, since __eq, __lt and
        // __le are used only when both operands have the same handler.
        lua_pushvalue(L, -2);
        lua_setmetatable(L, -2);
        lua_setglobal(L, name);
    }
    // Removes the metatable, which stays alive through the tables a and b.
    lua_pop(L, 1);
    struct Case
    {
        const char* name;
        std::vector<Instruction> code; // leaves its result in r0
        const char* expected;
    } cases[] = {
        {"add", {ABC(OP_ADD, 0, 1, 2)}, "add"},
        {"sub", {ABC(OP_SUB, 0, 1, K(2))}, "add"},
        {"mul", {ABC(OP_MUL, 0, K(2), 1)}, "add"},
        {"div", {ABC(OP_DIV, 0, 1, 2)}, "add"},
        {"mod", {ABC(OP_MOD, 0, 1, 2)}, "add"},
        {"pow", {ABC(OP_POW, 0, 1, 2)}, "add"},
        {"unm", {ABC(OP_UNM, 0, 1, 0)}, "add"},
        {"concat", {ABC(OP_MOVE, 3, 1, 0), ABC(OP_MOVE, 4, 2, 0), ABC(OP_CONCAT, 0, 3, 4)}, "add"},
        {"index", {ABC(OP_GETTABLE, 0, 1, K(3))}, "kk"},
        {"self", {ABC(OP_SELF, 3, 1, K(3)), ABC(OP_MOVE, 0, 3, 0)}, "kk"},
        {"newindex", {ABC(OP_SETTABLE, 1, K(3), K(3)), ABC(OP_GETTABLE, 0, 1, K(3))}, "set:k"},
        {"call", {ABC(OP_MOVE, 3, 1, 0), ABC(OP_MOVE, 4, 2, 0), ABC(OP_CALL, 3, 3, 2), ABC(OP_MOVE, 0, 3, 0)}, "3"},
        {"len", {ABC(OP_LEN, 0, 1, 0)}, "0"}, // a table's length is raw; __len serves other types
        {"eq", {ABC(OP_EQ, 1, 1, 2), AsBx(OP_JMP, 0, 1), ABC(OP_LOADBOOL, 0, 0, 1), ABC(OP_LOADBOOL, 0, 1, 0)}, "true"},
        {"lt", {ABC(OP_LT, 1, 1, 2), AsBx(OP_JMP, 0, 1), ABC(OP_LOADBOOL, 0, 0, 1), ABC(OP_LOADBOOL, 0, 1, 0)}, "true"},
        {"le", {ABC(OP_LE, 1, 1, 2), AsBx(OP_JMP, 0, 1), ABC(OP_LOADBOOL, 0, 0, 1), ABC(OP_LOADBOOL, 0, 1, 0)}, "true"},
    };
    for (const Case& c : cases) {
        ProtoSpec s;
        s.k = {std::string("a"), std::string("b"), 2.0, std::string("k")};
        // Each case starts with a in r1 and b in r2. K(2) is the number 2 and K(3) the key "k".
        s.code = {ABx(OP_GETGLOBAL, 1, 0), ABx(OP_GETGLOBAL, 2, 1)};
        s.code.insert(s.code.end(), c.code.begin(), c.code.end());
        s.code.push_back(ABC(OP_RETURN, 0, 2, 0));
        ASSERT_EQ(Run(s), 0) << c.name << ": " << Top();
        // lua_tostring does not convert booleans, so they are turned into text here.
        std::string got = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false") : Top();
        EXPECT_EQ(got, c.expected) << c.name;
        // fresh tables for the newindex case
        lua_getglobal(L, "a");
        lua_pushstring(L, "k");
        lua_pushnil(L);
        // The store has to be raw. The key must be absent again, because __index and __newindex
        // are consulted only for missing keys.
        lua_rawset(L, -3);
        lua_settop(L, 0);
    }
    // __len of a userdata
    PushUserdataWithEvent(L, 4, "__len", MetaLen);
    lua_setglobal(L, "u");
    ASSERT_EQ(Run(Ret1({ABx(OP_GETGLOBAL, 1, 0), ABC(OP_LEN, 0, 1, 0)}, {std::string("u")})), 0) << Top();
    EXPECT_EQ(Num(-1), 42);
}

TEST_F(VmExec, IndexChainsAndLoops)
{
    // a.__index = b (a table), b has x = 1
    lua_newtable(L); // b
    lua_pushnumber(L, 1);
    lua_setfield(L, -2, "x");
    lua_newtable(L); // a
    lua_newtable(L); // mt
    // The stack holds b, a and the metatable, so -3 is b.
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "a");
    lua_pop(L, 1);
    ProtoSpec s = Ret1({ABx(OP_GETGLOBAL, 1, 0), ABC(OP_GETTABLE, 0, 1, K(1))}, {std::string("a"), std::string("x")});
    // a has no x of its own, so the read moves on to b through __index and finds 1.
    ASSERT_EQ(Run(s), 0);
    EXPECT_EQ(Num(-1), 1);
    // a table that is its own __index without the key loops
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -1);
    // The table is now its own metatable as well as its own __index, so a missing key sends the
    // lookup back to the same table until the interpreter gives up.
    lua_setmetatable(L, -2);
    lua_setglobal(L, "a");
    EXPECT_EQ(Run(s), LUA_ERRRUN);
    EXPECT_EQ(Top(), "test:2: loop in gettable");
}

TEST_F(VmExec, RunTimeErrorsNameTheirValues)
{
    lua_newtable(L);
    lua_setglobal(L, "t");
    struct Case
    {
        // The message's name comes from the instruction that loaded the register: GETGLOBAL gives
        // a global, GETTABLE a field and SELF a method. A numeric key is shown as '?', and a
        // register that nothing loaded has no name.
        std::vector<Instruction> code;
        // Names the registers in order, so with n, r and s the nil operand in r2 is reported as
        // local 's'. An empty list leaves registers without local names.
        std::vector<std::string> locals;
        const char* expected;
    } cases[] = {
        {{ABx(OP_GETGLOBAL, 1, 0), ABC(OP_GETTABLE, 0, 1, K(1))},
         {},
         "test:2: attempt to index global 'x' (a nil value)"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_GETTABLE, 1, 1, K(1)), ABC(OP_CALL, 1, 1, 1)},
         {},
         "test:3: attempt to call field 'y' (a nil value)"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_GETTABLE, 1, 1, K(3)), ABC(OP_CALL, 1, 1, 1)},
         {},
         "test:3: attempt to call field '?' (a nil value)"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_SELF, 1, 1, K(1)), ABC(OP_CALL, 1, 2, 1)},
         {},
         "test:3: attempt to call method 'y' (a nil value)"},
        {{ABx(OP_LOADK, 0, 3), ABC(OP_ADD, 1, 0, 2)},
         {"n", "r", "s"},
         "test:2: attempt to perform arithmetic on local 's' (a nil value)"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_LEN, 0, 2, 0)}, {}, "test:2: attempt to get length of a nil value"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_MOVE, 3, 1, 0), ABC(OP_CONCAT, 0, 2, 3)},
         {},
         "test:3: attempt to concatenate a nil value"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_LT, 0, K(3), 1), AsBx(OP_JMP, 0, 0)},
         {},
         "test:2: attempt to compare number with table"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_LT, 0, 1, 1), AsBx(OP_JMP, 0, 0)},
         {},
         "test:2: attempt to compare two table values"},
        {{ABx(OP_GETGLOBAL, 1, 2), ABC(OP_SETTABLE, 1, 4, K(3))}, {}, "test:2: table index is nil"},
    };
    for (const Case& c : cases) {
        // K(1) is "y", which the empty table t lacks, and K(3) is the number 3, used as a key, an
        // operand and a value. Registers not loaded hold nil, which supplies the bad operands.
        ProtoSpec s = Ret1(c.code, {std::string("x"), std::string("y"), std::string("t"), 3.0});
        s.locals = c.locals;
        EXPECT_EQ(Run(s), LUA_ERRRUN);
        EXPECT_EQ(Top(), c.expected);
    }
}
