// Calls, errors, stack growth, protected execution and resumes.
#pragma once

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
