// Calls, errors, stack growth, protected execution and resumes.
#pragma once

#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "lzio.h"

#define luaD_checkstack(L, n)                                             \
  if ((char *)L->stack_last - (char *)L->top <= (n) * (int)sizeof(TValue)) \
    luaD_growstack(L, n);                                                 \
  else                                                                    \
    condhardstacktests(luaD_reallocstack(L, L->stacksize - EXTRA_STACK - 1));

#define incr_top(L)       \
  {                       \
    luaD_checkstack(L, 1); \
    L->top++;             \
  }

#define savestack(L, p) ((char *)(p) - (char *)L->stack)
#define restorestack(L, n) ((TValue *)((char *)L->stack + (n)))

#define saveci(L, p) ((char *)(p) - (char *)L->base_ci)
#define restoreci(L, n) ((CallInfo *)((char *)L->base_ci + (n)))

// Results of luaD_precall.
#define PCRLUA 0    // a Lua function is ready to run
#define PCRC 1      // a C function ran and returned
#define PCRYIELD 2  // a C function asked to yield

typedef void (*Pfunc)(lua_State *L, void *ud);

// Opens the frame of a Lua function at func whose arguments lie above it, on
// a stack with room for the frame and with a free call record: the one path
// of luaD_precall, written once for it and for the interpreter's own calls.
inline void luaD_openluaframe(lua_State *L, StkId func, StkId base, const Proto *p, int nresults) {
  CallInfo *ci = ++L->ci;
  ci->func = func;
  L->base = ci->base = base;
  ci->top = base + p->maxstacksize;
  lua_assert(ci->top <= L->stack_last);
  L->savedpc = p->code;
  ci->savedpc = NULL;
  ci->tailcalls = 0;
  ci->nresults = nresults;
  for (StkId st = L->top; st < ci->top; st++) setnilvalue(st);
  L->top = ci->top;
}

// Whether a call of p at func can open its frame without growing the stack or
// the call records (the test of luaD_checkstack, and of inc_ci).
inline bool luaD_roomforframe(const lua_State *L, const Proto *p) {
  return (char *)L->stack_last - (char *)L->top > p->maxstacksize * (int)sizeof(TValue) && L->ci != L->end_ci;
}

// Moves a function's results to where its caller wants them and closes its
// frame, once any return hook has run: the one path of luaD_poscall.
// Returns 0 when the caller takes every result.
inline int luaD_closeframe(lua_State *L, StkId firstResult) {
  CallInfo *ci = L->ci--;
  StkId res = ci->func;
  int wanted = ci->nresults;
  L->base = (ci - 1)->base;
  L->savedpc = (ci - 1)->savedpc;
  int i;
  for (i = wanted; i != 0 && firstResult < L->top; i--) setobjs2s(L, res++, firstResult++);
  while (i-- > 0) setnilvalue(res++);
  L->top = res;
  return (wanted - LUA_MULTRET);
}

int luaD_protectedparser(lua_State *L, ZIO *z, const char *name);
void luaD_callhook(lua_State *L, int event, int line);
int luaD_precall(lua_State *L, StkId func, int nresults);
void luaD_call(lua_State *L, StkId func, int nResults);
int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t oldtop, ptrdiff_t ef);
int luaD_poscall(lua_State *L, StkId firstResult);
void luaD_reallocCI(lua_State *L, int newsize);
void luaD_reallocstack(lua_State *L, int newsize);
void luaD_growstack(lua_State *L, int n);

[[noreturn]] void luaD_throw(lua_State *L, int errcode);
int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud);

void luaD_seterrorobj(lua_State *L, int errcode, StkId oldtop);

// Whether a protected run is active on this program thread.
int luaD_inprotected();
// Ends the current protected run after a failed consistency check.
[[noreturn]] void luaD_throwassert();
// Called when the error of a failed check has been caught.
void luai_assertdone();
