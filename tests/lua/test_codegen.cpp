// Code generator: folding, constants, registers, lists, comparisons and line information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_parse_util.h"

using namespace vnluatest;

namespace
{

struct CodeCase
{
    const char* text;
    std::vector<OpCode> code;
};

class CodegenOps : public ::testing::TestWithParam<CodeCase>
{};

TEST_P(CodegenOps, EmitsTheExpectedInstructions)
{
    State s;
    std::string err;
    Proto* p = Compile(s.L, GetParam().text, &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_EQ(Opcodes(p), GetParam().code) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodegenOps,
    ::testing::Values(CodeCase{"local x = 2^3", {OP_LOADK, OP_RETURN}},
                      CodeCase{"local x = -(4 % 3) * 2 + 1", {OP_LOADK, OP_RETURN}},
                      CodeCase{"local x = 1/0", {OP_DIV, OP_RETURN}}, CodeCase{"local x = 5 % 0", {OP_MOD, OP_RETURN}},
                      CodeCase{"local x = 0/0 + 1", {OP_DIV, OP_ADD, OP_RETURN}},
                      CodeCase{"local a, b\nlocal c = a > b", {OP_LT, OP_JMP, OP_LOADBOOL, OP_LOADBOOL, OP_RETURN}},
                      CodeCase{"local a, b\nlocal c = a ~= b", {OP_EQ, OP_JMP, OP_LOADBOOL, OP_LOADBOOL, OP_RETURN}},
                      CodeCase{"local a, b\nlocal c = a and b", {OP_TESTSET, OP_JMP, OP_MOVE, OP_RETURN}},
                      CodeCase{"local a, b\nlocal c = a .. b .. a", {OP_MOVE, OP_MOVE, OP_MOVE, OP_CONCAT, OP_RETURN}},
                      CodeCase{"local a\na = nil\nlocal b, c", {OP_LOADNIL, OP_RETURN}},
                      CodeCase{"local a = #{}", {OP_NEWTABLE, OP_LEN, OP_RETURN}},
                      CodeCase{"for i = 1, 3 do end",
                               {OP_LOADK, OP_LOADK, OP_LOADK, OP_FORPREP, OP_FORLOOP, OP_RETURN}},
                      CodeCase{"local function f(...) return ... end", {OP_CLOSURE, OP_RETURN}}));

TEST(Codegen, ConstantsAreSharedAndFoldedValuesStored)
{
    State s;
    std::string err;
    Proto* p = Compile(s.L, "local a, b, c, d = 'x', 'x', 1, 1\nlocal e = 2^3", &err);
    ASSERT_NE(p, nullptr) << err;
    ASSERT_EQ(p->sizek, 3);
    EXPECT_EQ(Str(rawtsvalue(&p->k[0])), "x");
    EXPECT_EQ(nvalue(&p->k[1]), 1);
    EXPECT_EQ(nvalue(&p->k[2]), 8);
}

TEST(Codegen, ListOf51ItemsFlushesTwice)
{
    State s;
    std::string text = "local t = {";
    for (int i = 0; i < 51; i++) text += std::to_string(i) + ",";
    text += "}";
    std::string err;
    Proto* p = Compile(s.L, text, &err);
    ASSERT_NE(p, nullptr) << err;
    ASSERT_EQ(CountOp(p, OP_SETLIST), 2);
    std::vector<int> batches;
    for (int i = 0; i < p->sizecode; i++)
        if (GET_OPCODE(p->code[i]) == OP_SETLIST) batches.push_back(GETARG_C(p->code[i]));
    EXPECT_EQ(batches, (std::vector<int>{1, 2}));
}

TEST(Codegen, RegisterLimitIs249)
{
    State s;
    auto call = [](int nargs) {
        std::string text = "local function f(...) end\nf(";
        for (int i = 0; i < nargs; i++) text += i ? ",1" : "1";
        return text + ")";
    };
    std::string err;
    // f, the copy of f and its arguments: 247 arguments need 249 registers
    EXPECT_NE(Compile(s.L, call(247), &err), nullptr) << err;
    EXPECT_EQ(Compile(s.L, call(248), &err), nullptr);
    EXPECT_EQ(err, "t:2: function or expression too complex near '<eof>'");
}

TEST(Codegen, InstructionsCarryTheirLines)
{
    State s;
    std::string err;
    Proto* p = Compile(s.L, "local a = 1\n\nlocal b = a +\n 2\nlocal function f()\nend", &err);
    ASSERT_NE(p, nullptr) << err;
    ASSERT_EQ(p->sizelineinfo, p->sizecode);
    std::vector<int> lines(p->lineinfo, p->lineinfo + p->sizelineinfo);
    EXPECT_EQ(lines, (std::vector<int>{1, 4, 6, 6})); // LOADK, ADD, CLOSURE, RETURN
    ASSERT_EQ(p->sizep, 1);
    EXPECT_EQ(p->p[0]->linedefined, 5);
    EXPECT_EQ(p->p[0]->lastlinedefined, 6);
    // locals are recorded with their active ranges
    ASSERT_EQ(p->sizelocvars, 3);
    EXPECT_EQ(Str(p->locvars[0].varname), "a");
    EXPECT_EQ(Str(p->locvars[2].varname), "f");
}

TEST(Codegen, UpvaluesAreNamed)
{
    State s;
    std::string err;
    Proto* p = Compile(s.L, "local x, y = 1, 2\nlocal function f() return function() return y + x end end", &err);
    ASSERT_NE(p, nullptr) << err;
    const Proto* f = p->p[0];
    ASSERT_EQ(f->nups, 2);
    EXPECT_EQ(Str(f->upvalues[0]), "y");
    EXPECT_EQ(Str(f->upvalues[1]), "x");
    EXPECT_EQ(f->p[0]->nups, 2);
}

} // namespace
