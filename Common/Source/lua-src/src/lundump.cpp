// Loads precompiled chunks. Counts from the chunk are not trusted: arrays grow as their
// entries arrive, so a damaged count ends in "unexpected end" rather than a huge allocation.
#include "lundump.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "lzio.h"

namespace {

// State shared by the loaders below. b is scratch space that each LoadString call overwrites, so
// its bytes must become a string object before the next call; name serves only the error messages.
struct LoadState {
  lua_State *L;
  ZIO *Z;
  Mbuffer *b;
  const char *name;
};

// Entries read in one step at first; later steps double what was read so far.
constexpr int kFirstStep = 256;

// Leaves the message on the Lua stack for whoever catches the throw. It does not return, so
// callers use their values without a further check.
[[noreturn]] void error(LoadState *S, const char *why) {
  luaO_pushfstring(S->L, "%s: %s in precompiled chunk", S->name, why);
  luaD_throw(S->L, LUA_ERRSYNTAX);
}

void LoadBlock(LoadState *S, void *b, size_t size) {
  if (luaZ_read(S->Z, b, size) != 0) error(S, "unexpected end");
}

int LoadChar(LoadState *S) {
  unsigned char x;
  LoadBlock(S, &x, 1);
  return x;
}

// Reads four raw bytes in the machine's own order. Negative values are refused here, which lets
// callers use the result directly as a count or loop bound.
int LoadInt(LoadState *S) {
  int32_t x;
  LoadBlock(S, &x, sizeof(x));
  if (x < 0) error(S, "bad integer");
  return x;
}

size_t LoadSize(LoadState *S) {
  uint32_t x;
  LoadBlock(S, &x, sizeof(x));
  return x;
}

lua_Number LoadNumber(LoadState *S) {
  lua_Number x;
  LoadBlock(S, &x, sizeof(x));
  return x;
}

// The stored size counts the terminator: "abc" is stored with size 4, an empty string with size 1,
// and size 0 means no string at all, returned as null. A size of 10000 is read in steps of 4096,
// 4096 and 1808 bytes.
TString *LoadString(LoadState *S) {
  size_t size = LoadSize(S);
  if (size == 0) return nullptr;
  size_t got = 0;
  char *s = nullptr;
  while (got < size) {
    size_t step = std::min(size - got, std::max<size_t>(got, 4096));
    // Growing may move the buffer, so s is taken anew; the bytes already read must survive the
    // growth.
    s = luaZ_openspace(S->L, S->b, got + step);
    LoadBlock(S, s + got, step);
    got += step;
  }
  return luaS_newlstr(S->L, s, size - 1);  // the last byte is the terminator
}

// Size of the next growth step of an array that should end with n entries and holds 'got'.
int NextSize(int got, int n) { return got + std::min(n - got, std::max(got, kFirstStep)); }

// With n = 1000 the array grows to 256, 512 and then 1000 entries, each step being filled before
// the next is allocated.
void LoadCode(LoadState *S, Proto *f) {
  int n = LoadInt(S);
  int got = 0;
  while (got < n) {
    int size = NextSize(got, n);
    luaM_reallocvector(S->L, f->code, f->sizecode, size, Instruction);
    // Recorded before the read, which may throw: the size must match the allocated block when the
    // prototype is freed.
    f->sizecode = size;
    LoadBlock(S, f->code + got, sizeof(Instruction) * (size - got));
    got = size;
  }
}

Proto *LoadFunction(LoadState *S, TString *p);

void LoadConstants(LoadState *S, Proto *f) {
  lua_State *L = S->L;
  int n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    // The array is full, so it grows. For n = 300 this happens at i = 0 (to 256) and i = 256 (to
    // 300), leaving exactly n entries.
    if (i == f->sizek) {
      int size = NextSize(i, n);
      luaM_reallocvector(L, f->k, f->sizek, size, TValue);
      // Loading strings allocates, and the collector may walk the whole array meanwhile, so new
      // slots get a valid value before sizek covers them.
      for (int j = f->sizek; j < size; j++) setnilvalue(&f->k[j]);
      f->sizek = size;
    }
    TValue *o = &f->k[i];
    int t = LoadChar(S);
    switch (t) {
      case LUA_TNIL:
        setnilvalue(o);
        break;
      case LUA_TBOOLEAN:
        setbvalue(o, LoadChar(S) != 0);
        break;
      case LUA_TNUMBER:
        setnvalue(o, LoadNumber(S));
        break;
      case LUA_TSTRING: {
        TString *ts = LoadString(S);
        if (ts == nullptr) error(S, "bad constant");  // a string constant must be there
        setsvalue2n(L, o, ts);
        break;
      }
      default:
        error(S, "bad constant");
    }
  }
  n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    if (i == f->sizep) {
      int size = NextSize(i, n);
      luaM_reallocvector(L, f->p, f->sizep, size, Proto *);
      for (int j = f->sizep; j < size; j++) f->p[j] = nullptr;
      f->sizep = size;
    }
    // The parent's source is handed down for nested functions that store none.
    f->p[i] = LoadFunction(S, f->source);
  }
}

void LoadDebug(LoadState *S, Proto *f) {
  lua_State *L = S->L;
  int n = LoadInt(S);
  int got = 0;
  while (got < n) {
    int size = NextSize(got, n);
    luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, size, int);
    f->sizelineinfo = size;
    LoadBlock(S, f->lineinfo + got, sizeof(int) * (size - got));
    // The block read bypasses LoadInt, so the sign check is repeated here for the new entries.
    for (int i = got; i < size; i++)
      if (f->lineinfo[i] < 0) error(S, "bad integer");
    got = size;
  }
  n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    if (i == f->sizelocvars) {
      int size = NextSize(i, n);
      luaM_reallocvector(L, f->locvars, f->sizelocvars, size, LocVar);
      for (int j = f->sizelocvars; j < size; j++) f->locvars[j].varname = nullptr;
      f->sizelocvars = size;
    }
    f->locvars[i].varname = LoadString(S);
    f->locvars[i].startpc = LoadInt(S);
    f->locvars[i].endpc = LoadInt(S);
    if (f->locvars[i].varname == nullptr) error(S, "bad code");  // debug queries read the name
  }
  n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    if (i == f->sizeupvalues) {
      int size = NextSize(i, n);
      luaM_reallocvector(L, f->upvalues, f->sizeupvalues, size, TString *);
      for (int j = f->sizeupvalues; j < size; j++) f->upvalues[j] = nullptr;
      f->sizeupvalues = size;
    }
    f->upvalues[i] = LoadString(S);
    if (f->upvalues[i] == nullptr) error(S, "bad code");
  }
}

// Recursion through LoadConstants is bounded by the thread's C call counter. Line information may
// be absent, and there may be fewer upvalue names than upvalues; luaG_checkcode runs last because
// it needs the filled arrays.
Proto *LoadFunction(LoadState *S, TString *p) {
  lua_State *L = S->L;
  if (++L->nCcalls > LUAI_MAXCCALLS) error(S, "code too deep");
  Proto *f = luaF_newproto(L);
  setptvalue2s(L, L->top, f);  // on the stack while it is filled, so the collector keeps it
  incr_top(L);
  f->source = LoadString(S);
  if (f->source == nullptr) f->source = p;
  f->linedefined = LoadInt(S);
  f->lastlinedefined = LoadInt(S);
  f->nups = cast_byte(LoadChar(S));
  f->numparams = cast_byte(LoadChar(S));
  f->is_vararg = cast_byte(LoadChar(S));
  f->maxstacksize = cast_byte(LoadChar(S));
  f->docstring = LoadString(S);
  LoadCode(S, f);
  LoadConstants(S, f);
  LoadDebug(S, f);
  // the arrays must have exactly the entries the chunk announced
  if ((f->sizelineinfo != 0 && f->sizelineinfo != f->sizecode) || f->sizeupvalues > f->nups ||
      !luaG_checkcode(f))
    error(S, "bad code");
  // From here the stack no longer holds the prototype, so the caller must store it somewhere
  // reachable before anything can trigger a collection.
  L->top--;
  L->nCcalls--;
  return f;
}

// All 12 bytes must match this machine's header, because the later loads copy integers and numbers
// raw, without conversion.
void LoadHeader(LoadState *S) {
  char h[LUAC_HEADERSIZE];
  char s[LUAC_HEADERSIZE];
  luaU_header(h);
  LoadBlock(S, s, LUAC_HEADERSIZE);
  if (memcmp(h, s, LUAC_HEADERSIZE) != 0) error(S, "bad header");
}

}  // namespace

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff, const char *name) {
  LoadState S;
  // Picks a readable name for messages: "@game.lua" becomes "game.lua", while a name starting with
  // the signature's first byte is taken for the chunk's own bytes and replaced.
  if (*name == '@' || *name == '=')
    S.name = name + 1;
  else if (*name == LUA_SIGNATURE[0])
    S.name = "binary string";
  else
    S.name = name;
  S.L = L;
  S.Z = Z;
  S.b = buff;
  LoadHeader(&S);
  return LoadFunction(&S, luaS_newliteral(L, "=?"));
}
