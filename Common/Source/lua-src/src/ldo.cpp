// Calls, errors, stack growth, protected execution, chunk loading and the
// resume entries with both yield kinds.
#include "ldo.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ldebug.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"
#include "lzio.h"

// Error recovery: errors travel as a C++ exception private to the VM along
// the chain of recovery records; it never leaves the C interface.
struct lua_longjmp {
  lua_longjmp *previous;
  volatile int status;
};

namespace {

struct LuaThrow {
  int status;
};

// Status of the exception raised by a failed consistency check.
constexpr int LUAI_ERRASSERT = 100;

thread_local int t_iProtected = 0;

}  // namespace

int luaD_inprotected() { return t_iProtected > 0; }

void luaD_throwassert() { throw LuaThrow{LUAI_ERRASSERT}; }

void luaD_seterrorobj(lua_State *L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM:
      setsvalue2s(L, oldtop, luaS_newliteral(L, MEMERRMSG));
      break;
    case LUA_ERRERR:
      setsvalue2s(L, oldtop, luaS_newliteral(L, "error in error handling"));
      break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
      setobjs2s(L, oldtop, L->top - 1);  // the error message is on top
      break;
  }
  L->top = oldtop + 1;
}

static void restore_stack_limit(lua_State *L) {
  lua_assert(L->stack_last - L->stack == L->stacksize - EXTRA_STACK - 1);
  if (L->size_ci > LUAI_MAXCALLS) {  // there was an overflow
    int inuse = cast_int(L->ci - L->base_ci);
    if (inuse + 1 < LUAI_MAXCALLS) luaD_reallocCI(L, LUAI_MAXCALLS);
  }
}

static void resetstack(lua_State *L, int status) {
  L->ci = L->base_ci;
  L->base = L->ci->base;
  luaF_close(L, L->base);
  luaD_seterrorobj(L, status, L->base);
  L->nCcalls = L->baseCcalls;
  L->allowhook = 1;
  restore_stack_limit(L);
  L->errfunc = 0;
  L->errorJmp = NULL;
}

void luaD_throw(lua_State *L, int errcode) {
  if (L->errorJmp) {
    L->errorJmp->status = errcode;
    throw LuaThrow{errcode};
  }
  L->status = cast_byte(errcode);
  if (G(L)->panic) {
    resetstack(L, errcode);
    lua_unlock(L);
    G(L)->panic(L);
  }
  std::exit(EXIT_FAILURE);
}

int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud) {
  lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;
  L->errorJmp = &lj;
  ++t_iProtected;
  try {
    (*f)(L, ud);
  } catch (const LuaThrow &e) {
    lj.status = e.status;
  } catch (const std::bad_alloc &) {
    lj.status = LUA_ERRMEM;
  }
  --t_iProtected;
  L->errorJmp = lj.previous;
  if (lj.status == LUAI_ERRASSERT) {
    // A failed consistency check ends the script with an error message.
    luai_assertdone();
    lj.status = LUA_ERRRUN;
    if (L->stack != NULL && L->top >= L->stack && L->top < L->stack + L->stacksize && G(L)->strt.hash != NULL) {
      lua_longjmp inner;
      inner.status = 0;
      inner.previous = L->errorJmp;
      L->errorJmp = &inner;
      try {
        setsvalue(L, L->top, luaS_newliteral(L, "lua assert failed"));
        L->top++;
      } catch (const LuaThrow &) {
        lj.status = LUA_ERRMEM;
      }
      L->errorJmp = inner.previous;
    } else {
      lj.status = LUA_ERRERR;
    }
  }
  return lj.status;
}

// Stack reallocation.

static void correctstack(lua_State *L, TValue *oldstack) {
  L->top = (L->top - oldstack) + L->stack;
  for (GCObject *up = L->openupval; up != NULL; up = up->gch.next)
    gco2uv(up)->v = (gco2uv(up)->v - oldstack) + L->stack;
  for (CallInfo *ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = (ci->top - oldstack) + L->stack;
    ci->base = (ci->base - oldstack) + L->stack;
    ci->func = (ci->func - oldstack) + L->stack;
  }
  L->base = (L->base - oldstack) + L->stack;
}

void luaD_reallocstack(lua_State *L, int newsize) {
  TValue *oldstack = L->stack;
  int oldsize = L->stacksize;
  int realsize = newsize + 1 + EXTRA_STACK;
  lua_assert(L->stack_last - L->stack == L->stacksize - EXTRA_STACK - 1);
  luaM_reallocvector(L, L->stack, L->stacksize, realsize, TValue);
  for (int i = oldsize; i < realsize; i++) setnilvalue(L->stack + i);
  L->stacksize = realsize;
  L->stack_last = L->stack + newsize;
  correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State *L, int newsize) {
  CallInfo *oldci = L->base_ci;
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = newsize;
  L->ci = (L->ci - oldci) + L->base_ci;
  L->end_ci = L->base_ci + L->size_ci - 1;
}

void luaD_growstack(lua_State *L, int n) {
  if (n <= L->stacksize)
    luaD_reallocstack(L, 2 * L->stacksize);
  else
    luaD_reallocstack(L, L->stacksize + n);
}

// Makes room for one more call record.
[[gnu::noinline, gnu::cold]] static void growCI(lua_State *L) {
  if (L->size_ci > LUAI_MAXCALLS) luaD_throw(L, LUA_ERRERR);  // overflow while handling an overflow
  luaD_reallocCI(L, 2 * L->size_ci);
  if (L->size_ci > LUAI_MAXCALLS) luaG_runerror(L, "stack overflow");
}

#define inc_ci(L) ((L->ci == L->end_ci) ? (growCI(L), ++L->ci) : ++L->ci)

void luaD_callhook(lua_State *L, int event, int line) {
  lua_Hook hook = L->hook;
  if (hook && L->allowhook) {
    ptrdiff_t top = savestack(L, L->top);
    ptrdiff_t ci_top = savestack(L, L->ci->top);
    lua_Debug ar;
    ar.event = event;
    ar.currentline = line;
    ar.paramdocs = NULL;
    if (event == LUA_HOOKTAILRET)
      ar.i_ci = 0;  // tail call: no debug information
    else
      ar.i_ci = cast_int(L->ci - L->base_ci);
    luaD_checkstack(L, LUA_MINSTACK);
    L->ci->top = L->top + LUA_MINSTACK;
    lua_assert(L->ci->top <= L->stack_last);
    L->allowhook = 0;  // no hooks inside a hook
    lua_unlock(L);
    (*hook)(L, &ar);
    lua_lock(L);
    lua_assert(!L->allowhook);
    L->allowhook = 1;
    L->ci->top = restorestack(L, ci_top);
    L->top = restorestack(L, top);
  }
}

[[gnu::noinline]] static StkId adjust_varargs(lua_State *L, Proto *p, int actual) {
  int nfixargs = p->numparams;
  Table *htab = NULL;
  for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
  if (p->is_vararg & VARARG_NEEDSARG) {  // the old "arg" table
    int nvar = actual - nfixargs;
    lua_assert(p->is_vararg & VARARG_HASARG);
    luaC_checkGC(L);
    luaD_checkstack(L, p->maxstacksize);
    htab = luaH_new(L, nvar, 1);
    for (int i = 0; i < nvar; i++) setobj2n(L, luaH_setnum(L, htab, i + 1), L->top - nvar + i);
    setnvalue(luaH_setstr(L, htab, luaS_newliteral(L, "n")), cast_num(nvar));
  }
  // move the fixed parameters above the variable ones
  StkId fixed = L->top - actual;
  StkId base = L->top;
  for (int i = 0; i < nfixargs; i++) {
    setobjs2s(L, L->top++, fixed + i);
    setnilvalue(fixed + i);
  }
  if (htab) {
    sethvalue(L, L->top++, htab);
    lua_assert(iswhite(obj2gco(htab)));
  }
  return base;
}

[[gnu::noinline, gnu::cold]] static StkId tryfuncTM(lua_State *L, StkId func) {
  const TValue *tm = luaT_gettmbyobj(L, func, TM_CALL);
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  // open a hole for the metamethod below the arguments
  for (StkId p = L->top; p > func; p--) setobjs2s(L, p, p - 1);
  incr_top(L);
  func = restorestack(L, funcr);
  setobj2s(L, func, tm);
  return func;
}

// A C function: its frame, the call and its results. Kept apart from the
// Lua path so that calls between Lua functions do not pay for its frame.
[[gnu::noinline]] static int precallC(lua_State *L, StkId func, int nresults) {
  ptrdiff_t funcr = savestack(L, func);
  luaD_checkstack(L, LUA_MINSTACK);
  CallInfo *ci = inc_ci(L);
  ci->func = restorestack(L, funcr);
  L->base = ci->base = ci->func + 1;
  ci->top = L->top + LUA_MINSTACK;
  lua_assert(ci->top <= L->stack_last);
  ci->savedpc = NULL;
  ci->tailcalls = 0;
  ci->nresults = nresults;
  if (L->hookmask & LUA_MASKCALL) luaD_callhook(L, LUA_HOOKCALL, -1);
  lua_unlock(L);
  L->pendingstatus = 0;
  int n = (*curr_func(L)->c.f)(L);
  L->status = L->pendingstatus;
  lua_lock(L);
  if (n < 0) {
    // A negative count without a yield request is a defect of the C function.
    lua_assert(L->status == LUA_YIELD || L->status == LUA_YIELD2);
    if (L->status != 0) return PCRYIELD;
    n = 0;
  }
  luaD_poscall(L, L->top - n);
  return PCRC;
}

[[gnu::noinline]] static int precall(lua_State *L, StkId func, int nresults) {
  if (!ttisfunction(func)) func = tryfuncTM(L, func);
  LClosure *cl = &clvalue(func)->l;
  L->ci->savedpc = L->savedpc;
  if (cl->isC) return precallC(L, func, nresults);
  ptrdiff_t funcr = savestack(L, func);
  Proto *p = cl->p;
  // a vararg call copies the fixed parameters above the arguments: room for both
  luaD_checkstack(L, p->is_vararg ? p->maxstacksize + p->numparams : p->maxstacksize);
  func = restorestack(L, funcr);
  StkId base;
  if (!p->is_vararg) {
    base = func + 1;
    if (L->top > base + p->numparams) L->top = base + p->numparams;
  } else {
    int nargs = cast_int(L->top - func) - 1;
    base = adjust_varargs(L, p, nargs);
    func = restorestack(L, funcr);
  }
  if (L->ci == L->end_ci) growCI(L);
  luaD_openluaframe(L, func, base, p, nresults);
  if (L->hookmask & LUA_MASKCALL) {
    L->savedpc++;  // hooks assume the pc is already incremented
    luaD_callhook(L, LUA_HOOKCALL, -1);
    L->savedpc--;
  }
  return PCRLUA;
}

int luaD_precall(lua_State *L, StkId func, int nresults) {
  // A Lua function with fixed parameters, room for its frame and no call
  // hook (a C function's call of a script function, such as a sort's order
  // function): its frame opens here without a call, as the interpreter's own
  // calls open theirs.
  if (ttisfunction(func) && !clvalue(func)->c.isC) {
    Proto *p = clvalue(func)->l.p;
    StkId base = func + 1;
    // (the frame's top within the stack is the frame opening's check, made here
    // in the test: a frame that would fail it takes the general path and its report)
    if (!p->is_vararg && luaD_roomforframe(L, p) && !(L->hookmask & LUA_MASKCALL) &&
        base + p->maxstacksize <= L->stack_last) {
      L->ci->savedpc = L->savedpc;
      if (L->top > base + p->numparams) L->top = base + p->numparams;
      luaD_openluaframe(L, func, base, p, nresults);
      return PCRLUA;
    }
  }
  return precall(L, func, nresults);
}

static StkId callrethooks(lua_State *L, StkId firstResult) {
  ptrdiff_t fr = savestack(L, firstResult);
  luaD_callhook(L, LUA_HOOKRET, -1);
  if (f_isLua(L->ci)) {  // Lua function: report its lost tail calls
    while ((L->hookmask & LUA_MASKRET) && L->ci->tailcalls--) luaD_callhook(L, LUA_HOOKTAILRET, -1);
  }
  return restorestack(L, fr);
}

int luaD_poscall(lua_State *L, StkId firstResult) {
  if (L->hookmask & LUA_MASKRET) firstResult = callrethooks(L, firstResult);
  return luaD_closeframe(L, firstResult);
}

void luaD_call(lua_State *L, StkId func, int nResults) {
  if (++L->nCcalls >= LUAI_MAXCCALLS) {
    if (L->nCcalls == LUAI_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (L->nCcalls >= (LUAI_MAXCCALLS + (LUAI_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);  // error while handling a stack error
  }
  int r = luaD_precall(L, func, nResults);
  if (r == PCRLUA) luaV_execute(L, 1);
  lua_assert(r != PCRYIELD);  // yields are refused across this boundary
  L->nCcalls--;
  luaC_checkGC(L);
}

// Resumes.

static void resume(lua_State *L, void *ud) {
  StkId firstArg = cast(StkId, ud);
  CallInfo *ci = L->ci;
  if (L->status == 0) {  // start a coroutine
    lua_assert(ci == L->base_ci && firstArg > L->base);
    if (luaD_precall(L, firstArg - 1, LUA_MULTRET) != PCRLUA) return;
  } else if (L->status == LUA_YIELD) {
    // The thread runs again: it is no longer suspended, so that nothing can
    // resume it while its frames are active.
    L->status = 0;
    if (!f_isLua(ci)) {  // a C function yielded: finish its call
      lua_assert(ci == L->base_ci + 1 || GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_CALL ||
                 GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_TAILCALL);
      if (luaD_poscall(L, firstArg)) L->top = L->ci->top;  // fixed results: the frame top
    } else {  // a hook interrupted a Lua function
      L->base = L->ci->base;
    }
  } else {  // LUA_YIELD2: call the waiting function again
    lua_assert(L->status == LUA_YIELD2);
    lua_assert(!f_isLua(ci));
    lua_assert(ci == L->base_ci + 1 || GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_CALL ||
               GET_OPCODE(*((ci - 1)->savedpc - 1)) == OP_TAILCALL);
    L->pendingstatus = 0;
    int n = (*curr_func(L)->c.f)(L);
    L->status = L->pendingstatus;
    if (n < 0) {
      lua_assert(L->status == LUA_YIELD || L->status == LUA_YIELD2);
      if (L->status != 0) return;  // waits again, or yields
      n = 0;
    }
    // its results are its top n values, as for any C function
    if (luaD_poscall(L, L->top - n)) L->top = L->ci->top;
  }
  if (L->ci == L->base_ci) {  // a C function was the body: it has finished
    L->status = 0;
    return;
  }
  luaV_execute(L, cast_int(L->ci - L->base_ci));
}

// The message goes on top of the refused thread; its stack below stays as
// it is, since a waiting function keeps its state there and a running
// thread's frames are still in use.
static int resume_error(lua_State *L, const char *msg) {
  luaD_checkstack(L, 1);
  setsvalue2s(L, L->top, luaS_new(L, msg));
  L->top++;
  lua_unlock(L);
  return LUA_ERRRUN;
}

// level: the nested C calls of whoever resumes; a coroutine run counts on
// top of its resumer's, so that chains of coroutines stay within the limit.
static int doresume(lua_State *L, int nargs, bool second, unsigned short level) {
  lua_lock(L);
  bool suspended = (L->status == LUA_YIELD) || (second && L->status == LUA_YIELD2);
  bool fresh = (L->status == 0 && L->ci == L->base_ci);
  // A thread whose frames are active (it runs, or resumes another thread)
  // has nested calls counted; it is never re-entered.
  if ((!suspended && !fresh) || L->nCcalls > 0)
    return resume_error(L, "cannot resume non-suspended coroutine");
  if (fresh && L->top - nargs <= L->base) return resume_error(L, "cannot resume dead coroutine");
  if (level >= LUAI_MAXCCALLS) return resume_error(L, "C stack overflow");
  luai_userstateresume(L, nargs);
  lua_assert(L->errfunc == 0);
  unsigned short oldnCcalls = L->nCcalls;
  L->baseCcalls = L->nCcalls = level + 1;
  int status = luaD_rawrunprotected(L, resume, L->top - nargs);
  if (status != 0) {  // error: the thread is dead
    L->status = cast_byte(status);
    luaD_seterrorobj(L, status, L->top);
    L->ci->top = L->top;
  } else {
    lua_assert(L->nCcalls == L->baseCcalls);
    status = L->status;
  }
  L->nCcalls = oldnCcalls;
  lua_unlock(L);
  return status;
}

LUA_API int lua_resume(lua_State *L, int nargs) {
  api_check(L, nargs >= 0 && nargs <= L->top - L->base);
  return doresume(L, nargs, false, L->nCcalls);
}

LUA_API int lua_resume2(lua_State *L) { return doresume(L, 0, true, L->nCcalls); }

LUA_API int lua_resumefrom(lua_State *L, lua_State *from, int nargs) {
  api_check(L, nargs >= 0 && nargs <= L->top - L->base);
  api_check(L, G(L) == G(from));
  return doresume(L, nargs, false, from->nCcalls);
}

LUA_API int lua_resume2from(lua_State *L, lua_State *from) {
  api_check(L, G(L) == G(from));
  return doresume(L, 0, true, from->nCcalls);
}

LUA_API int lua_yield(lua_State *L, int nresults) {
  luai_userstateyield(L, nresults);
  lua_lock(L);
  if (L->nCcalls > L->baseCcalls) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  L->base = L->top - nresults;  // protect the yielded values
  L->pendingstatus = LUA_YIELD;
  lua_unlock(L);
  return -1;
}

LUA_API void lua_yield2(lua_State *L) {
  lua_lock(L);
  if (L->nCcalls > L->baseCcalls) luaG_runerror(L, "attempt to yield2 across metamethod/C-call boundary");
  L->pendingstatus = LUA_YIELD2;
  lua_unlock(L);
}

LUA_API int lua_getpending(lua_State *L) { return L->pendingstatus; }

LUA_API int lua_isyield2(lua_State *L) {
  lua_assert(L->status == 0 || L->status == LUA_YIELD || L->status == LUA_YIELD2);
  return L->status == LUA_YIELD2;
}

int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t old_top, ptrdiff_t ef) {
  unsigned short oldnCcalls = L->nCcalls;
  ptrdiff_t old_ci = saveci(L, L->ci);
  lu_byte old_allowhooks = L->allowhook;
  ptrdiff_t old_errfunc = L->errfunc;
  const Instruction *old_savedpc = L->savedpc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);  // close the upvalues of the abandoned frames
    luaD_seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    L->ci = restoreci(L, old_ci);
    L->base = L->ci->base;
    L->savedpc = L->ci->savedpc;
    if (L->ci == L->base_ci) L->savedpc = old_savedpc;
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  L->errfunc = old_errfunc;
  return status;
}

// Loading a chunk under protection.

struct SParser {
  ZIO *z;
  Mbuffer buff;
  const char *name;
};

static void f_parser(lua_State *L, void *ud) {
  SParser *p = cast(SParser *, ud);
  int c = luaZ_lookahead(p->z);
  luaC_checkGC(L);
  Proto *tf = ((c == LUA_SIGNATURE[0]) ? luaU_undump : luaY_parser)(L, p->z, &p->buff, p->name);
  if (tf == NULL) {
    setsvalue2s(L, L->top, luaS_newliteral(L, "compiler not available"));
    incr_top(L);
    luaD_throw(L, LUA_ERRSYNTAX);
  }
  Closure *cl = luaF_newLclosure(L, tf->nups, hvalue(gt(L)));
  cl->l.p = tf;
  for (int i = 0; i < tf->nups; i++) cl->l.upvals[i] = luaF_newupval(L);
  setclvalue(L, L->top, cl);
  incr_top(L);
}

int luaD_protectedparser(lua_State *L, ZIO *z, const char *name) {
  SParser p;
  p.z = z;
  p.name = name;
  luaZ_initbuffer(L, &p.buff);
  int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &p.buff);
  return status;
}
