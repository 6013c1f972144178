// Test aid: assembles small function prototypes by hand and runs them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "Common/Source/lua-src/src/ldebug.h"
#include "Common/Source/lua-src/src/ldo.h"
#include "Common/Source/lua-src/src/lfunc.h"
#include "Common/Source/lua-src/src/lgc.h"
#include "Common/Source/lua-src/src/lhost.h"
#include "Common/Source/lua-src/src/lmem.h"
#include "Common/Source/lua-src/src/lobject.h"
#include "Common/Source/lua-src/src/lopcodes.h"
#include "Common/Source/lua-src/src/lstate.h"
#include "Common/Source/lua-src/src/lstring.h"
#include "Common/Source/lua-src/src/ltable.h"
#include "Common/Source/lua-src/src/lua.h"

namespace vmtest
{

// Builds functions from hand-written instruction lists and readies them to run. A ProtoSpec
// describes one function, BuildProto turns it and its nested specs into a Proto, and PushProto
// checks the code and leaves a closure on the stack for lua_pcall or lua_resume. The VmTest
// fixture gives each test a fresh state and collects failed consistency checks in one list shared
// by the whole process, which it empties before a test and inspects after it.
inline Instruction ABC(OpCode o, int a, int b, int c) { return CREATE_ABC(o, a, b, c); }
inline Instruction ABx(OpCode o, int a, int bx) { return CREATE_ABx(o, a, bx); }
// The signed offset is stored with MAXARG_sBx added, so a jump of -2 is held as MAXARG_sBx - 2.
inline Instruction AsBx(OpCode o, int a, int sbx) { return CREATE_ABx(o, a, sbx + MAXARG_sBx); }
// Marks an operand as an index into the constants: ABC(OP_ADD, 0, 0, K(0)) adds constant 0, while
// a plain 0 there means register 0.
inline int K(int i) { return RKASK(i); }

struct Nil
{};
using Const = std::variant<Nil, bool, double, std::string>;

struct ProtoSpec
{
    std::vector<Instruction> code;
    std::vector<Const> k;
    std::vector<ProtoSpec> p;
    int numparams = 0;
    int is_vararg = 0;
    // Each register the code uses must lie below this count. It is narrowed to a byte when the
    // prototype is built.
    int maxstack = 10;
    int nups = 0;
    std::vector<std::string> locals; // active over the whole function, in register order
    std::string docstring;
    std::vector<std::string> paramdocs; // "" stands for none
};

// function() n = n + 1; return n end, n its one upvalue.
inline ProtoSpec IncrementUpvalue()
{
    ProtoSpec inc;
    inc.nups = 1;
    inc.k = {1.0};
    // A RETURN's B is one more than the number of values, so B = 2 returns r0 alone. The last
    // RETURN is not reached.
    inc.code = {ABC(OP_GETUPVAL, 0, 0, 0), ABC(OP_ADD, 0, 0, K(0)), ABC(OP_SETUPVAL, 0, 0, 0), ABC(OP_RETURN, 0, 2, 0),
                ABC(OP_RETURN, 0, 1, 0)};
    return inc;
}

inline Proto* BuildProto(lua_State* L, const ProtoSpec& s)
{
    Proto* f = luaF_newproto(L);
    // The leading '=' makes the rest the displayed name, so messages begin with "test:" and the
    // line.
    f->source = luaS_new(L, "=test");
    f->numparams = (lu_byte)s.numparams;
    f->is_vararg = (lu_byte)s.is_vararg;
    f->maxstacksize = (lu_byte)s.maxstack;
    f->nups = (lu_byte)s.nups;
    f->linedefined = 1;
    f->lastlinedefined = 1;
    f->code = luaM_newvector(L, (int)s.code.size(), Instruction);
    f->sizecode = (int)s.code.size();
    // Instruction i gets line i + 1, so an error in the third instruction reads "test:3:".
    f->lineinfo = luaM_newvector(L, (int)s.code.size(), int);
    f->sizelineinfo = (int)s.code.size();
    for (size_t i = 0; i < s.code.size(); i++) {
        f->code[i] = s.code[i];
        f->lineinfo[i] = (int)i + 1; // one line per instruction
    }
    f->k = luaM_newvector(L, (int)s.k.size(), TValue);
    // Every slot holds a valid value before luaS_newlstr allocates below. It also covers Nil
    // constants, which have no branch of their own.
    for (size_t i = 0; i < s.k.size(); i++) setnilvalue(&f->k[i]);
    f->sizek = (int)s.k.size();
    for (size_t i = 0; i < s.k.size(); i++) {
        const Const& c = s.k[i];
        if (std::holds_alternative<bool>(c)) {
            setbvalue(&f->k[i], std::get<bool>(c));
        } else if (std::holds_alternative<double>(c)) {
            setnvalue(&f->k[i], std::get<double>(c));
        } else if (std::holds_alternative<std::string>(c)) {
            const std::string& str = std::get<std::string>(c);
            setsvalue(L, &f->k[i], luaS_newlstr(L, str.data(), str.size()));
        }
    }
    f->p = luaM_newvector(L, (int)s.p.size(), Proto*);
    // Building a nested prototype allocates, so the slots are null until each one is filled.
    for (size_t i = 0; i < s.p.size(); i++) f->p[i] = NULL;
    f->sizep = (int)s.p.size();
    for (size_t i = 0; i < s.p.size(); i++) f->p[i] = BuildProto(L, s.p[i]);
    if (!s.locals.empty()) {
        f->locvars = luaM_newvector(L, (int)s.locals.size(), LocVar);
        f->sizelocvars = (int)s.locals.size();
        for (size_t i = 0; i < s.locals.size(); i++) {
            f->locvars[i].varname = luaS_new(L, s.locals[i].c_str());
            f->locvars[i].startpc = 0;
            // The range runs from 0 up to but not including sizecode, so locals[i] names register
            // i at every instruction.
            f->locvars[i].endpc = f->sizecode;
        }
    }
    if (!s.docstring.empty()) f->docstring = luaS_new(L, s.docstring.c_str());
    if (!s.paramdocs.empty()) {
        f->paramdocs = luaM_newvector(L, (int)s.paramdocs.size(), TString*);
        f->sizeparamdocs = (int)s.paramdocs.size();
        for (size_t i = 0; i < s.paramdocs.size(); i++)
            f->paramdocs[i] = s.paramdocs[i].empty() ? NULL : luaS_new(L, s.paramdocs[i].c_str());
    }
    return f;
}

// Pushes a closure of the assembled prototype with fresh upvalues.
inline void PushProto(lua_State* L, const ProtoSpec& s)
{
    Proto* f = BuildProto(L, s);
    EXPECT_TRUE(luaG_checkcode(f)) << "hand-built code fails the verifier";
    // The closure's environment is the global table of L, where its GETGLOBAL and SETGLOBAL look.
    Closure* cl = luaF_newLclosure(L, f->nups, hvalue(gt(L)));
    cl->l.p = f;
    for (int i = 0; i < f->nups; i++) cl->l.upvals[i] = luaF_newupval(L);
    setclvalue(L, L->top, cl);
    L->top++;
}

// Pushes a new userdata of the size whose metatable holds fn under the event's name.
inline void PushUserdataWithEvent(lua_State* L, size_t size, const char* event, lua_CFunction fn)
{
    // The stack grows to userdata, metatable, function; lua_setfield and lua_setmetatable each pop
    // one, leaving the userdata.
    lua_newuserdata(L, size);
    lua_newtable(L);
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, event);
    lua_setmetatable(L, -2);
}

// Records failed consistency checks; the fixture expects none unless a
// test says otherwise.
inline std::vector<std::string>& Reports()
{
    static std::vector<std::string> v;
    return v;
}
inline void RecordReport(const char* text) { Reports().push_back(text); }

class VmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reports().clear();
        // The reporter is installed before the state exists, so failed checks during creation are
        // recorded too.
        m_pfnOld = VnLuaSetAssertReporter(RecordReport);
        L = lua_newstate(nullptr);
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        // Closing comes before the old reporter returns, so checks that fail while closing still
        // count. L is null if creation failed.
        if (L) lua_close(L);
        VnLuaSetAssertReporter(m_pfnOld);
        VnLuaFailAllocAfter(-1);
        // This setting belongs to the process, not the state, and would carry over into the next
        // test.
        luai_gcstress = 0;
        if (!m_bReportsExpected) {
            EXPECT_TRUE(Reports().empty()) << Reports().front();
        }
    }
    std::string Top()
    {
        // lua_tostring changes a number on the stack into a string in place and gives null for
        // other non-strings.
        const char* s = lua_tostring(L, -1);
        return s ? s : "(not a string)";
    }
    lua_State* L = nullptr;
    // A test that provokes a failed check sets this and inspects Reports() itself.
    bool m_bReportsExpected = false;
    VnLuaAssertReporter m_pfnOld = nullptr;
};

} // namespace vmtest
