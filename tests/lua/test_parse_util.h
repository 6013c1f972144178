// Helpers of the compiler tests: a state, protected runs, and compiling text to a prototype.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/ldo.h"
#include "Common/Source/lua-src/src/lfunc.h"
#include "Common/Source/lua-src/src/llex.h"
#include "Common/Source/lua-src/src/lobject.h"
#include "Common/Source/lua-src/src/lopcodes.h"
#include "Common/Source/lua-src/src/lparser.h"
#include "Common/Source/lua-src/src/lstate.h"
#include "Common/Source/lua-src/src/lstring.h"
#include "Common/Source/lua-src/src/ltable.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lzio.h"

namespace vnluatest
{

// One script VM state for the length of a test.
struct State
{
    lua_State* L;
    State() : L(lua_newstate(nullptr)) {}
    ~State() { lua_close(L); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

struct TextReader
{
    const char* s;
    size_t n;
    static const char* Read(lua_State*, void* ud, size_t* size)
    {
        TextReader* r = static_cast<TextReader*>(ud);
        if (r->n == 0) return nullptr;
        *size = r->n;
        r->n = 0;
        return r->s;
    }
};

// Runs fn(L) under protection; returns the status (0 on success, the error message then on top).
template <class F>
int Protected(lua_State* L, F&& fn)
{
    struct Ctx
    {
        F* fn;
    } ctx{&fn};
    unsigned short oldnCcalls = L->nCcalls; // as a protected call does, undo the nesting count
    int status = luaD_rawrunprotected(
        L, [](lua_State* L, void* ud) { (*static_cast<Ctx*>(ud)->fn)(L); }, &ctx);
    L->nCcalls = oldnCcalls;
    return status;
}

inline std::string TopText(lua_State* L)
{
    const TValue* o = L->top - 1;
    return ttisstring(o) ? std::string(svalue(o), tsvalue(o)->len) : std::string("(not a string)");
}

// Runs fn(L, z, buff) under protection with a stream over text and a scratch buffer that is
// freed however fn ends; returns the status as Protected does.
template <class F>
int ProtectedWithInput(lua_State* L, const std::string& text, F&& fn)
{
    return Protected(L, [&](lua_State* L) {
        Mbuffer buff;
        luaZ_initbuffer(L, &buff);
        struct BuffGuard
        {
            lua_State* L;
            Mbuffer* b;
            ~BuffGuard() { luaZ_freebuffer(L, b); }
        } guard{L, &buff};
        TextReader r{text.data(), text.size()};
        ZIO z;
        luaZ_init(L, &z, TextReader::Read, &r);
        fn(L, &z, &buff);
    });
}

// The compiler's and the chunk loader's entry points share this shape.
using ProtoReader = Proto* (*)(lua_State*, ZIO*, Mbuffer*, const char*);

// Reads a prototype from text with 'read'; it stays on the stack so the collector keeps it.
// Returns null and fills 'err' (and 'statusOut' with the status) when reading fails.
inline Proto* ReadProto(lua_State* L, const std::string& text, ProtoReader read, std::string* err, const char* name,
                        int* statusOut = nullptr)
{
    Proto* result = nullptr;
    StkId oldtop = L->top;
    int status = ProtectedWithInput(L, text, [&](lua_State* L, ZIO* z, Mbuffer* buff) {
        Proto* p = read(L, z, buff, name);
        setptvalue2s(L, L->top, p);
        incr_top(L);
        result = p;
    });
    if (statusOut) *statusOut = status;
    if (status != 0) {
        if (err) *err = TopText(L);
        L->top = oldtop;
        return nullptr;
    }
    return result;
}

// Compiles text with the parser; see ReadProto.
inline Proto* Compile(lua_State* L, const std::string& text, std::string* err = nullptr, const char* name = "=t")
{
    return ReadProto(L, text, luaY_parser, err, name);
}

inline std::vector<OpCode> Opcodes(const Proto* p)
{
    std::vector<OpCode> ops;
    for (int i = 0; i < p->sizecode; i++) ops.push_back(GET_OPCODE(p->code[i]));
    return ops;
}

inline int CountOp(const Proto* p, OpCode op)
{
    int n = 0;
    for (int i = 0; i < p->sizecode; i++) n += GET_OPCODE(p->code[i]) == op;
    return n;
}

inline std::string Str(const TString* ts) { return ts ? std::string(getstr(ts), ts->tsv.len) : "<none>"; }

} // namespace vnluatest
