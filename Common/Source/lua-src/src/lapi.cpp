// The C interface of the script VM.
#include "lapi.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"

// Lets C code drive the script VM through a stack of values. A call turns an index into a value
// slot, works on it with the VM's table, string, function and collector modules, and leaves its
// result at L->top. The running frame's values lie from L->base up to L->top, and L->ci->top is
// the ceiling that pushes are checked against. An absent value resolves to luaO_nilobject, which
// callers recognise by address. Some hot calls test their conditions inline and hand every other
// case to an out-of-line twin with the full checks.
#define api_checknelems(L, n) api_check(L, (n) <= (L->top - L->base))
// Compares addresses, not types: a stack slot that holds nil passes, and only the shared nil
// object, the mark of an absent value, fails.
#define api_checkvalidindex(L, i) api_check(L, (i) != luaO_nilobject)

// Pushing past the frame top is a defect of the caller; the stack still
// grows so that nothing is written past its end.
#define api_incr_top(L)                  \
  {                                      \
    api_check(L, L->top < L->ci->top);   \
    if (L->top >= L->stack_last) luaD_growstack(L, 1); \
    L->top++;                            \
  }

// Pseudo-indices and indices that fail their check: out of line, so that
// the stack indices every library call uses stay a few inline instructions.
[[gnu::noinline]] static TValue *index2adr_slow(lua_State *L, int idx) {
  // index2adr has already served negative indices that fit the frame, so what arrives in this
  // branch is zero or an index reaching below L->base. Both yield the nil object.
  if (idx > LUA_REGISTRYINDEX) {
    api_check(L, idx != 0 && -idx <= L->top - L->base);
    if (idx == 0 || -idx > L->top - L->base) return cast(TValue *, luaO_nilobject);
    return L->top + idx;
  }
  switch (idx) {
    case LUA_REGISTRYINDEX:
      return registry(L);
    case LUA_ENVIRONINDEX: {
      api_check(L, ttisfunction(L->ci->func));
      if (!ttisfunction(L->ci->func)) return cast(TValue *, luaO_nilobject);
      Closure *func = curr_func(L);
      // A closure keeps its environment as a bare table pointer, so the pointer is wrapped in the
      // thread's L->env slot to have a TValue to return. Writing to that slot does not change the
      // closure, which is why lua_replace treats this index separately.
      sethvalue(L, &L->env, func->c.env);
      return &L->env;
    }
    case LUA_GLOBALSINDEX:
      return gt(L);
    default: {
      api_check(L, ttisfunction(L->ci->func));
      if (!ttisfunction(L->ci->func)) return cast(TValue *, luaO_nilobject);
      Closure *func = curr_func(L);
      idx = LUA_GLOBALSINDEX - idx;
      return (idx <= func->c.nupvalues) ? &func->c.upvalue[idx - 1] : cast(TValue *, luaO_nilobject);
    }
  }
}

[[gnu::always_inline]] static inline TValue *index2adr(lua_State *L, int idx) {
  if (idx > 0) {
    // Index 1 is L->base itself. An index past L->top but within the frame's ceiling is acceptable
    // yet holds no value, so it gives the nil object.
    TValue *o = L->base + (idx - 1);
    api_check(L, idx <= L->ci->top - L->base);
    if (o >= L->top) return cast(TValue *, luaO_nilobject);
    return o;
  }
  // With four values in the frame, -1 is L->top - 1 and -4 is L->base; -5 fails this test and goes
  // to index2adr_slow.
  if (idx < 0 && idx > LUA_REGISTRYINDEX && -idx <= L->top - L->base) return L->top + idx;
  // a C closure's upvalue (the state of an iterator such as gmatch's, read on every step)
  if (idx < LUA_GLOBALSINDEX && ttisfunction(L->ci->func)) {
    Closure *func = curr_func(L);
    // Upvalue pseudo-indices count downwards from LUA_GLOBALSINDEX: LUA_GLOBALSINDEX - 2 gives n =
    // 2 and so upvalue[1]. A number above nupvalues falls through to the slow path, which ends in
    // the nil object.
    int n = LUA_GLOBALSINDEX - idx;
    if (n <= func->c.nupvalues) return &func->c.upvalue[n - 1];
  }
  return index2adr_slow(L, idx);
}

// Whether a stack index passes index2adr's checks and holds a value, and
// then its slot. The hottest calls try it first and take their whole general
// path (pseudo-indices, absent values, failed checks and their reports)
// otherwise, so that their common case calls nothing and saves nothing.
[[gnu::always_inline]] static inline bool stackslot(lua_State *L, int idx, TValue **slot) {
  if (idx > 0) {
    TValue *o = L->base + (idx - 1);
    *slot = o;
    return o < L->ci->top && o < L->top;  // idx <= ci->top - base, and a value
  }
  TValue *o = L->top + idx;
  *slot = o;
  // The slot pointer is written even when the answer is false, so a caller may use it only after a
  // true result.
  return idx < 0 && idx > LUA_REGISTRYINDEX && o >= L->base;  // -idx <= top - base
}

// Whether a value copied onto the stack passes the liveness check without a
// report: the fast paths copy only such values.
#define islive(g, o) (!iscollectable(o) || ((ttype(o) == (o)->value.gc->gch.tt) && !isdead(g, (o)->value.gc)))

// Supplies the environment that new C closures and userdata inherit. At the base level there is no
// running closure to read it from, hence the separate case.
static Table *getcurrenv(lua_State *L) {
  if (L->ci == L->base_ci) return hvalue(gt(L));  // no function running: the globals
  Closure *func = curr_func(L);
  return func->c.env;
}

void luaA_pushobject(lua_State *L, const TValue *o) {
  // The value is copied before api_incr_top, because growing the stack can move it and would leave
  // an o that points into it stale.
  setobj2s(L, L->top, o);
  api_incr_top(L);
}

LUA_API int lua_checkstack(lua_State *L, int size) {
  int res = 1;
  lua_lock(L);
  // A refused request changes nothing. The limit applies to the frame's whole size, so values
  // already on it count against the new ones.
  if (size > LUAI_MAXCSTACK || (L->top - L->base + size) > LUAI_MAXCSTACK) {
    res = 0;  // stack overflow
  } else if (size > 0) {
    luaD_checkstack(L, size);
    // Growing the stack alone is not enough: pushes are checked against the frame's ceiling, so it
    // is raised too. It is never lowered here, and a smaller later request keeps the earlier
    // reservation.
    if (L->ci->top < L->top + size) L->ci->top = L->top + size;
  }
  lua_unlock(L);
  return res;
}

LUA_API void lua_xmove(lua_State *from, lua_State *to, int n) {
  if (from == to) return;
  lua_lock(to);
  api_checknelems(from, n);
  // Values may be pointers to collected objects, so both threads must belong to the same global
  // state and thus the same collector.
  api_check(from, G(from) == G(to));
  api_check(from, to->ci->top - to->top >= n);
  // Lowering the top first makes from->top + i address the moved values in their original order.
  // With n = 2 these are the old top - 2 and then top - 1, still intact just above the new top.
  from->top -= n;
  for (int i = 0; i < n; i++) {
    setobj2s(to, to->top++, from->top + i);
  }
  lua_unlock(to);
}

LUA_API lua_CFunction lua_atpanic(lua_State *L, lua_CFunction panicf) {
  lua_lock(L);
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  lua_unlock(L);
  return old;
}

LUA_API lua_State *lua_newthread(lua_State *L) {
  lua_lock(L);
  // The collector gets its turn before the thread exists. A new object is reachable only once it
  // is set on the stack, so a collection between creation and that store could free it. The other
  // calls that create objects keep the same order.
  luaC_checkGC(L);
  lua_State *L1 = luaE_newthread(L);
  setthvalue(L, L->top, L1);
  api_incr_top(L);
  lua_unlock(L);
  luai_userstatethread(L, L1);
  return L1;
}

// Basic stack manipulation.

LUA_API int lua_absindex(lua_State *L, int idx) {
  api_check(L, idx != 0);
  if (idx > 0 || idx <= LUA_REGISTRYINDEX) return idx;
  // With five values in the frame, -1 becomes 5 - 1 + 1 = 5 and -5 becomes 1. The result stays
  // valid while further values are pushed, which a relative index does not.
  return cast_int(L->top - L->base) + idx + 1;
}

LUA_API int lua_gettop(lua_State *L) { return cast_int(L->top - L->base); }

// The full form of lua_settop: a non-negative idx sets the frame's size and fills new slots with
// nil, a negative one pops -idx - 1 values. Both directions are clamped to the stack's bounds.
[[gnu::noinline]] static void settop(lua_State *L, int idx) {
  lua_lock(L);
  if (idx >= 0) {
    api_check(L, idx <= L->stack_last - L->base);
    if (idx > L->stack_last - L->base) idx = cast_int(L->stack_last - L->base);
    while (L->top < L->base + idx) setnilvalue(L->top++);
    L->top = L->base + idx;
  } else {
    api_check(L, -(idx + 1) <= (L->top - L->base));
    // Clamps an oversized pop to an empty frame: with two values and idx = -5, idx becomes -3 and
    // the line below moves the top down by two, to L->base.
    if (-(idx + 1) > L->top - L->base) idx = -cast_int(L->top - L->base) - 1;
    L->top += idx + 1;  // idx is negative
  }
  lua_unlock(L);
}

LUA_API void lua_settop(lua_State *L, int idx) {
  // a pop that its check lets through: no call
  if (idx < 0 && L->top + (idx + 1) >= L->base) {
    // Popping one value arrives as idx = -2, so the top moves by -1; idx = -1 leaves it where it
    // is.
    L->top += idx + 1;
    return;
  }
  settop(L, idx);
}

LUA_API void lua_remove(lua_State *L, int idx) {
  lua_lock(L);
  // The index must name a real stack slot, since the loop below shifts everything from there up to
  // L->top down by one.
  StkId p = index2adr(L, idx);
  api_checkvalidindex(L, p);
  if (p == luaO_nilobject) return;
  while (++p < L->top) setobjs2s(L, p - 1, p);
  L->top--;
  lua_unlock(L);
}

LUA_API void lua_insert(lua_State *L, int idx) {
  lua_lock(L);
  StkId p = index2adr(L, idx);
  api_checkvalidindex(L, p);
  if (p == luaO_nilobject) return;
  // The free slot at L->top serves as scratch space. Inserting at 1 in a, b, c shifts the values
  // up by one to a, a, b with c at L->top, and the line after the loop copies c into place: c, a,
  // b. L->top itself does not change.
  for (StkId q = L->top; q > p; q--) setobjs2s(L, q, q - 1);
  setobjs2s(L, p, L->top);
  lua_unlock(L);
}

LUA_API void lua_replace(lua_State *L, int idx) {
  lua_lock(L);
  // writing the environment where no function runs
  if (idx == LUA_ENVIRONINDEX && L->ci == L->base_ci) luaG_runerror(L, "no calling environment");
  api_checknelems(L, 1);
  StkId o = index2adr(L, idx);
  api_checkvalidindex(L, o);
  if (o == luaO_nilobject) return;
  // index2adr returned the L->env slot for this index, so the table must be stored in the running
  // closure itself to take effect.
  if (idx == LUA_ENVIRONINDEX) {
    Closure *func = curr_func(L);
    api_check(L, ttistable(L->top - 1));
    if (!ttistable(L->top - 1)) return;
    func->c.env = hvalue(L->top - 1);
    luaC_barrier(L, func, L->top - 1);
  } else {
    setobj(L, o, L->top - 1);
    // An upvalue lives inside a closure that the collector may already have scanned in this cycle,
    // so the new reference has to be reported. A stack slot needs no barrier.
    if (idx < LUA_GLOBALSINDEX) luaC_barrier(L, curr_func(L), L->top - 1);  // an upvalue
  }
  L->top--;
  lua_unlock(L);
}

[[gnu::noinline]] static void pushvalue(lua_State *L, int idx) {
  lua_lock(L);
  setobj2s(L, L->top, index2adr(L, idx));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushvalue(lua_State *L, int idx) {
  // a stack value, every check passing: no call
  TValue *o;
  if (stackslot(L, idx, &o) && L->top < L->ci->top && islive(G(L), o)) {
    L->top->value = o->value;
    L->top->tt = o->tt;
    L->top++;
    return;
  }
  pushvalue(L, idx);
}

// Access functions.

[[gnu::noinline]] static int type(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  // The nil object's own type is nil, so the address test is what separates an absent value from a
  // nil that was really pushed.
  return (o == luaO_nilobject) ? LUA_TNONE : ttype(o);
}

LUA_API int lua_type(lua_State *L, int idx) {
  TValue *o;
  if (stackslot(L, idx, &o)) return ttype(o);
  return type(L, idx);
}

LUA_API const char *lua_typename(lua_State *L, int t) {
  UNUSED(L);
  // LUA_TNONE is negative and would index in front of the name array.
  return (t == LUA_TNONE) ? "no value" : luaT_typenames[t];
}

LUA_API int lua_iscfunction(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  return iscfunction(o);
}

LUA_API int lua_isnumber(lua_State *L, int idx) {
  TValue n;
  const TValue *o = index2adr(L, idx);
  // Strings that convert to a number count as well. The conversion goes into the local n, so the
  // value on the stack keeps its type.
  return tonumber(o, &n);
}

LUA_API int lua_isstring(lua_State *L, int idx) {
  int t = lua_type(L, idx);
  // Numbers count as strings because lua_tolstring can convert them.
  return (t == LUA_TSTRING || t == LUA_TNUMBER);
}

LUA_API int lua_isuserdata(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return (ttisuserdata(o) || ttislightuserdata(o));
}

LUA_API int lua_rawequal(lua_State *L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  // An absent value equals nothing, not even another absent one. Without the address tests two
  // absent operands would both be the shared nil object and compare equal.
  return (o1 == luaO_nilobject || o2 == luaO_nilobject) ? 0 : luaO_rawequalObj(o1, o2);
}

LUA_API int lua_equal(lua_State *L, int index1, int index2) {
  lua_lock(L);
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  // Unlike lua_rawequal, this comparison may run an __eq metamethod, so it can execute script code
  // and raise errors.
  int i = (o1 == luaO_nilobject || o2 == luaO_nilobject) ? 0 : equalobj(L, o1, o2);
  lua_unlock(L);
  return i;
}

[[gnu::noinline]] static int lessthan(lua_State *L, int index1, int index2) {
  lua_lock(L);
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  int i = (o1 == luaO_nilobject || o2 == luaO_nilobject) ? 0 : luaV_lessthan(L, o1, o2);
  lua_unlock(L);
  return i;
}

LUA_API int lua_lessthan(lua_State *L, int index1, int index2) {
  // two numbers need no call: a sort's common case
  TValue *o1, *o2;
  if (stackslot(L, index1, &o1) && stackslot(L, index2, &o2)) {
    if (ttisnumber(o1) && ttisnumber(o2)) return luai_numlt(nvalue(o1), nvalue(o2));
    // Strings and values with an __lt metamethod are compared here; operands that cannot be
    // ordered raise an error.
    return luaV_lessthan(L, o1, o2);
  }
  return lessthan(L, index1, index2);
}

LUA_API lua_Number lua_tonumber(lua_State *L, int idx) {
  TValue n;
  const TValue *o = index2adr(L, idx);
  // When tonumber converts a string it redirects o to n, so nvalue(o) reads the right number in
  // both cases. Zero is also the answer for a failed conversion; luaL_checknumber calls
  // lua_isnumber to tell the two apart.
  if (tonumber(o, &n)) return nvalue(o);
  return 0;
}

// Rounds to the nearest integer, ties to even, as the processor does.
LUA_API lua_Integer lua_tointeger(lua_State *L, int idx) {
  TValue n;
  const TValue *o = index2adr(L, idx);
  if (tonumber(o, &n)) {
    lua_Integer res;
    lua_Number num = nvalue(o);
    lua_number2integer(res, num);
    return res;
  }
  return 0;
}

[[gnu::noinline]] static int toboolean(lua_State *L, int idx) {
  const TValue *o = index2adr(L, idx);
  return !l_isfalse(o);
}

LUA_API int lua_toboolean(lua_State *L, int idx) {
  TValue *o;
  // Only nil and false are false; the number 0 and the empty string are true. An absent value
  // never gets here, and toboolean reports it as false because the nil object is nil.
  if (stackslot(L, idx, &o)) return !(ttisnil(o) || (ttisboolean(o) && o->value.b == 0));
  return toboolean(L, idx);
}

// Converts a number in place: the slot itself becomes a string. Calling it on a numeric key during
// a lua_next traversal therefore changes the key that the next step looks up. The returned pointer
// refers to the string object's own bytes and is good only while that object stays alive.
LUA_API const char *lua_tolstring(lua_State *L, int idx, size_t *len) {
  StkId o = index2adr(L, idx);
  if (!ttisstring(o)) {
    lua_lock(L);
    if (o == luaO_nilobject || !luaV_tostring(L, o)) {  // conversion failed
      if (len != NULL) *len = 0;
      lua_unlock(L);
      return NULL;
    }
    // The new string already sits in its stack slot, so the collector can run here without freeing
    // it.
    luaC_checkGC(L);
    o = index2adr(L, idx);  // the collector may have moved the stack
    lua_unlock(L);
  }
  if (len != NULL) *len = tsvalue(o)->len;
  return svalue(o);
}

LUA_API size_t lua_objlen(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  switch (ttype(o)) {
    case LUA_TSTRING:
      return tsvalue(o)->len;
    case LUA_TUSERDATA:
      return uvalue(o)->len;
    case LUA_TTABLE:
      // For a table with holes this is some border, an n with a value at n and nil at n + 1, and
      // not necessarily the largest one.
      return luaH_getn(hvalue(o));
    case LUA_TNUMBER: {
      lua_lock(L);
      // Asking for a number's length turns the stack value into a string: 12.5 becomes "12.5" and
      // yields 4.
      size_t l = (luaV_tostring(L, o) ? tsvalue(o)->len : 0);
      lua_unlock(L);
      return l;
    }
    default:
      return 0;
  }
}

LUA_API lua_CFunction lua_tocfunction(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  return (!iscfunction(o)) ? NULL : clvalue(o)->c.f;
}

LUA_API void *lua_touserdata(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  switch (ttype(o)) {
    case LUA_TUSERDATA:
      // The block starts directly after the Udata header, one whole header past the object. This
      // is the same address that lua_newuserdata returned.
      return (rawuvalue(o) + 1);
    case LUA_TLIGHTUSERDATA:
      return pvalue(o);
    default:
      return NULL;
  }
}

// A full userdata's block and its environment table in one step, for hosts
// that tell their objects apart by environment; null (environment null) for
// any other value.
LUA_API void *lua_touserdataenv(lua_State *L, int idx, const void **ppEnv) {
  StkId o = index2adr(L, idx);
  if (!ttisuserdata(o)) {
    *ppEnv = NULL;
    return NULL;
  }
  *ppEnv = uvalue(o)->env;
  return (rawuvalue(o) + 1);
}

LUA_API lua_State *lua_tothread(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  return (!ttisthread(o)) ? NULL : thvalue(o);
}

LUA_API const void *lua_topointer(lua_State *L, int idx) {
  StkId o = index2adr(L, idx);
  switch (ttype(o)) {
    case LUA_TTABLE:
      return hvalue(o);
    case LUA_TFUNCTION:
      return clvalue(o);
    case LUA_TTHREAD:
      return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      // Userdata is identified by its block address rather than its header, so the result matches
      // lua_touserdata. Types without a case of their own, such as strings and numbers, give NULL.
      return lua_touserdata(L, idx);
    default:
      return NULL;
  }
}

// Push functions.

LUA_API void lua_pushnil(lua_State *L) {
  lua_lock(L);
  setnilvalue(L->top);
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushnumber(lua_State *L, lua_Number n) {
  lua_lock(L);
  setnvalue(L->top, n);
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushinteger(lua_State *L, lua_Integer n) {
  lua_lock(L);
  setnvalue(L->top, cast_num(n));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushlstring(lua_State *L, const char *s, size_t len) {
  lua_lock(L);
  luaC_checkGC(L);
  // The length is explicit, so s needs no terminator and may contain zero bytes.
  setsvalue2s(L, L->top, luaS_newlstr(L, s, len));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushstring(lua_State *L, const char *s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, std::strlen(s));
}

LUA_API const char *lua_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  lua_lock(L);
  luaC_checkGC(L);
  const char *ret = luaO_pushvfstring(L, fmt, argp);
  lua_unlock(L);
  return ret;
}

LUA_API const char *lua_pushfstring(lua_State *L, const char *fmt, ...) {
  lua_lock(L);
  luaC_checkGC(L);
  va_list argp;
  va_start(argp, fmt);
  const char *ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_unlock(L);
  return ret;
}

LUA_API void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n) {
  lua_lock(L);
  luaC_checkGC(L);
  api_checknelems(L, n);
  Closure *cl = luaF_newCclosure(L, n, getcurrenv(L));
  cl->c.f = fn;
  // The upvalues leave the stack, and the closure then takes the place of the first one. With a
  // and b on top and n = 2, the loop stores b in upvalue[1] and then a in upvalue[0].
  L->top -= n;
  while (n--) setobj2n(L, &cl->c.upvalue[n], L->top + n);
  setclvalue(L, L->top, cl);
  // The stores above skip the barrier, which is right only because a closure just created is still
  // white.
  lua_assert(iswhite(obj2gco(cl)));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushboolean(lua_State *L, int b) {
  lua_lock(L);
  setbvalue(L->top, (b != 0));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_pushlightuserdata(lua_State *L, void *p) {
  lua_lock(L);
  setpvalue(L->top, p);
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API int lua_pushthread(lua_State *L) {
  lua_lock(L);
  setthvalue(L, L->top, L);
  api_incr_top(L);
  lua_unlock(L);
  return (G(L)->mainthread == L);
}

// Get functions.

LUA_API void lua_gettable(lua_State *L, int idx) {
  lua_lock(L);
  StkId t = index2adr(L, idx);
  api_checkvalidindex(L, t);
  // The key's slot also receives the result, so the stack height does not change. The lookup can
  // run an __index metamethod.
  luaV_gettable(L, t, L->top - 1, L->top - 1);
  lua_unlock(L);
}

LUA_API void lua_getfield(lua_State *L, int idx, const char *k) {
  lua_lock(L);
  StkId t = index2adr(L, idx);
  api_checkvalidindex(L, t);
  TValue key;
  setsvalue(L, &key, luaS_new(L, k));
  luaV_gettable(L, t, &key, L->top);
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_rawget(lua_State *L, int idx) {
  lua_lock(L);
  StkId t = index2adr(L, idx);
  api_check(L, ttistable(t));
  if (!ttistable(t)) return;
  // Looks only in the table itself, without metamethods, and overwrites the key with the value
  // found, or with nil.
  setobj2s(L, L->top - 1, luaH_get(hvalue(t), L->top - 1));
  lua_unlock(L);
}

[[gnu::noinline]] static void rawgeti(lua_State *L, int idx, int n) {
  lua_lock(L);
  StkId o = index2adr(L, idx);
  api_check(L, ttistable(o));
  if (!ttistable(o)) return;
  // Reached for elements outside the array part too: luaH_getnum also searches the hash part and
  // gives nil when there is no entry.
  setobj2s(L, L->top, luaH_getnum(hvalue(o), n));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API void lua_rawgeti(lua_State *L, int idx, int n) {
  // a list's element from its array part, every check passing: no call
  TValue *o;
  // (a frame's top never passes the stack's last slot)
  if (stackslot(L, idx, &o) && ttistable(o) && L->top < L->ci->top) {
    Table *h = &o->value.gc->h;
    // One unsigned comparison covers both bounds. n = 1 gives 0 and passes when the array has a
    // slot; n = 0 or a negative n wraps to a huge value and fails.
    if (cast(unsigned int, n) - 1u < cast(unsigned int, h->sizearray) && islive(G(L), &h->array[n - 1])) {
      TValue *v = &h->array[n - 1];
      L->top->value = v->value;
      L->top->tt = v->tt;
      L->top++;
      return;
    }
  }
  rawgeti(L, idx, n);
}

LUA_API void lua_createtable(lua_State *L, int narray, int nrec) {
  lua_lock(L);
  luaC_checkGC(L);
  // Negative size hints count as zero. The hints only presize the table, which can still grow
  // later.
  sethvalue(L, L->top, luaH_new(L, narray < 0 ? 0 : narray, nrec < 0 ? 0 : nrec));
  api_incr_top(L);
  lua_unlock(L);
}

LUA_API int lua_getmetatable(lua_State *L, int objindex) {
  lua_lock(L);
  const TValue *obj = index2adr(L, objindex);
  Table *mt = NULL;
  switch (ttype(obj)) {
    case LUA_TTABLE:
      mt = hvalue(obj)->metatable;
      break;
    case LUA_TUSERDATA:
      mt = uvalue(obj)->metatable;
      break;
    default:
      // Types other than table and full userdata share one metatable per type, kept in the global
      // state.
      mt = G(L)->mt[ttype(obj)];
      break;
  }
  // With a result of 0 nothing is pushed, so the caller must pop only after a result of 1.
  int res = 0;
  if (mt != NULL) {
    sethvalue(L, L->top, mt);
    api_incr_top(L);
    res = 1;
  }
  lua_unlock(L);
  return res;
}

LUA_API void lua_getfenv(lua_State *L, int idx) {
  lua_lock(L);
  StkId o = index2adr(L, idx);
  api_checkvalidindex(L, o);
  switch (ttype(o)) {
    case LUA_TFUNCTION:
      sethvalue(L, L->top, clvalue(o)->c.env);
      break;
    case LUA_TUSERDATA:
      sethvalue(L, L->top, uvalue(o)->env);
      break;
    case LUA_TTHREAD:
      setobj2s(L, L->top, gt(thvalue(o)));
      break;
    default:
      // Exactly one value is pushed in every case, nil for types that have no environment.
      setnilvalue(L->top);
      break;
  }
  api_incr_top(L);
  lua_unlock(L);
}

// Set functions.

LUA_API void lua_settable(lua_State *L, int idx) {
  lua_lock(L);
  api_checknelems(L, 2);
  StkId t = index2adr(L, idx);
  api_checkvalidindex(L, t);
  // The key lies at L->top - 2 and the value at L->top - 1. Both stay on the stack until the store
  // is done, since it can run a __newindex metamethod.
  luaV_settable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;  // pop key and value
  lua_unlock(L);
}

LUA_API void lua_setfield(lua_State *L, int idx, const char *k) {
  lua_lock(L);
  api_checknelems(L, 1);
  StkId t = index2adr(L, idx);
  api_checkvalidindex(L, t);
  TValue key;
  setsvalue(L, &key, luaS_new(L, k));
  luaV_settable(L, t, &key, L->top - 1);
  L->top--;  // pop the value
  lua_unlock(L);
}

LUA_API void lua_rawset(lua_State *L, int idx) {
  lua_lock(L);
  api_checknelems(L, 2);
  StkId t = index2adr(L, idx);
  api_check(L, ttistable(t));
  if (!ttistable(t)) return;
  // luaH_set returns the key's slot, creating it when it is missing, and the value is then copied
  // in. The barrier needs the value at L->top - 1, so the pop comes last.
  setobj2t(L, luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
  luaC_barriert(L, hvalue(t), L->top - 1);
  L->top -= 2;
  lua_unlock(L);
}

[[gnu::noinline]] static void rawseti(lua_State *L, int idx, int n) {
  lua_lock(L);
  api_checknelems(L, 1);
  StkId o = index2adr(L, idx);
  api_check(L, ttistable(o));
  if (!ttistable(o)) return;
  Table *h = hvalue(o);
  // Indices inside the array part are addressed directly; luaH_setnum handles the others and may
  // have to resize the table to add the key.
  TValue *slot = cast(unsigned int, n) - 1u < cast(unsigned int, h->sizearray) ? &h->array[n - 1] : luaH_setnum(L, h, n);
  setobj2t(L, slot, L->top - 1);
  luaC_barriert(L, h, L->top - 1);
  L->top--;
  lua_unlock(L);
}

LUA_API void lua_rawseti(lua_State *L, int idx, int n) {
  // into a list's array part, every check passing and no barrier owed: no call
  TValue *o;
  if (stackslot(L, idx, &o) && ttistable(o) && L->top > L->base) {
    Table *h = &o->value.gc->h;
    const TValue *v = L->top - 1;
    // A black table has already been scanned in this cycle, so a white value stored in it could be
    // missed and freed. That pair goes to rawseti, whose barrier informs the collector.
    if (cast(unsigned int, n) - 1u < cast(unsigned int, h->sizearray) && islive(G(L), v) &&
        !(valiswhite(v) && isblack(obj2gco(h)))) {
      TValue *slot = &h->array[n - 1];
      slot->value = v->value;
      slot->tt = v->tt;
      L->top--;
      return;
    }
  }
  rawseti(L, idx, n);
}

LUA_API int lua_setmetatable(lua_State *L, int objindex) {
  lua_lock(L);
  api_checknelems(L, 1);
  TValue *obj = index2adr(L, objindex);
  api_checkvalidindex(L, obj);
  Table *mt;
  if (ttisnil(L->top - 1)) {
    mt = NULL;
  } else {
    api_check(L, ttistable(L->top - 1));
    if (!ttistable(L->top - 1)) return 0;
    mt = hvalue(L->top - 1);
  }
  switch (ttype(obj)) {
    case LUA_TTABLE:
      hvalue(obj)->metatable = mt;
      // A table is put back on the collector's list to be scanned again, while a userdata, below,
      // has the new metatable marked straight away. Clearing a metatable adds no reference and
      // needs neither.
      if (mt) luaC_objbarriert(L, hvalue(obj), mt);
      break;
    case LUA_TUSERDATA:
      uvalue(obj)->metatable = mt;
      if (mt) luaC_objbarrier(L, rawuvalue(obj), mt);
      break;
    default:
      // This changes the whole type: a metatable set through one string applies to all strings.
      G(L)->mt[ttype(obj)] = mt;
      break;
  }
  L->top--;
  lua_unlock(L);
  return 1;
}

LUA_API int lua_setfenv(lua_State *L, int idx) {
  int res = 1;
  lua_lock(L);
  api_checknelems(L, 1);
  StkId o = index2adr(L, idx);
  api_checkvalidindex(L, o);
  api_check(L, ttistable(L->top - 1));
  if (!ttistable(L->top - 1)) return 0;
  switch (ttype(o)) {
    case LUA_TFUNCTION:
      clvalue(o)->c.env = hvalue(L->top - 1);
      break;
    case LUA_TUSERDATA:
      uvalue(o)->env = hvalue(L->top - 1);
      break;
    case LUA_TTHREAD:
      sethvalue(L, gt(thvalue(o)), hvalue(L->top - 1));
      break;
    default:
      res = 0;
      break;
  }
  // Only the three types above set res to 1, and all of them are collectable, so gcvalue is valid
  // here. The table is popped even when the result is 0.
  if (res) luaC_objbarrier(L, gcvalue(o), hvalue(L->top - 1));
  L->top--;
  lua_unlock(L);
  return res;
}

// Calls.

#define adjustresults(L, nres) \
  { if (nres == LUA_MULTRET && L->top >= L->ci->top) L->ci->top = L->top; }

// Results take over the slots of the arguments, so only the difference must be free: 1 argument
// and 3 results need 2 more slots.
#define checkresults(L, na, nr) \
  api_check(L, (nr) == LUA_MULTRET || (L->ci->top - L->top >= (nr) - (na)))

[[gnu::noinline]] static void call(lua_State *L, int nargs, int nresults) {
  lua_lock(L);
  api_checknelems(L, nargs + 1);
  checkresults(L, nargs, nresults);
  // The function lies below its arguments: with nargs = 2 it is at L->top - 3.
  StkId func = L->top - (nargs + 1);
  luaD_call(L, func, nresults);
  // With LUA_MULTRET the results can reach the frame's ceiling, which is then raised to the new
  // top.
  adjustresults(L, nresults);
  lua_unlock(L);
}

LUA_API void lua_call(lua_State *L, int nargs, int nresults) {
  // a fixed number of results that the checks let through: nothing to report or adjust
  if (nresults >= 0 && nargs >= 0 && L->top - L->base >= nargs + 1 && L->ci->top - L->top >= nresults - nargs) {
    luaD_call(L, L->top - (nargs + 1), nresults);
    return;
  }
  call(L, nargs, nresults);
}

struct CallS {  // data of f_call
  StkId func;
  int nresults;
};

// Adapts luaD_call to the signature luaD_pcall expects, with the arguments packed in a CallS on
// the caller's C stack.
static void f_call(lua_State *L, void *ud) {
  CallS *c = cast(CallS *, ud);
  luaD_call(L, c->func, c->nresults);
}

LUA_API int lua_pcall(lua_State *L, int nargs, int nresults, int errfunc) {
  lua_lock(L);
  api_checknelems(L, nargs + 1);
  checkresults(L, nargs, nresults);
  // This holds the error handler's position, not that of the called function. It is an offset
  // because the stack can be reallocated during the call; 0 stands for no handler.
  ptrdiff_t func;
  if (errfunc == 0) {
    func = 0;
  } else {
    StkId o = index2adr(L, errfunc);
    api_checkvalidindex(L, o);
    func = savestack(L, o);
  }
  CallS c;
  c.func = L->top - (nargs + 1);
  c.nresults = nresults;
  // The saved position of the called function is where the stack is cut back after an error, so
  // the function and its arguments give way to the error value.
  int status = luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
  adjustresults(L, nresults);
  lua_unlock(L);
  return status;
}

struct CCallS {  // data of f_Ccall
  lua_CFunction func;
  void *ud;
};

static void f_Ccall(lua_State *L, void *ud) {
  CCallS *c = cast(CCallS *, ud);
  // The closure is created inside the protected call, so that running out of memory here becomes a
  // status for lua_cpcall's caller instead of an unprotected error.
  Closure *cl = luaF_newCclosure(L, 0, getcurrenv(L));
  cl->c.f = c->func;
  setclvalue(L, L->top, cl);  // push the function
  api_incr_top(L);
  setpvalue(L->top, c->ud);  // and its argument
  api_incr_top(L);
  luaD_call(L, L->top - 2, 0);
}

LUA_API int lua_cpcall(lua_State *L, lua_CFunction func, void *ud) {
  lua_lock(L);
  CCallS c;
  c.func = func;
  c.ud = ud;
  // No handler is used and no results are kept: the stack is as before after success and holds one
  // extra value, the error, after a failure.
  int status = luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
  lua_unlock(L);
  return status;
}

LUA_API int lua_load(lua_State *L, lua_Reader reader, void *data, const char *chunkname) {
  lua_lock(L);
  if (!chunkname) chunkname = "?";
  ZIO z;
  luaZ_init(L, &z, reader, data);
  // Parsing runs protected, so syntax and memory errors come back as a status with a message on
  // the stack. On success the compiled function is there instead.
  int status = luaD_protectedparser(L, &z, chunkname);
  lua_unlock(L);
  return status;
}

LUA_API int lua_dump(lua_State *L, lua_Writer writer, void *data) {
  lua_lock(L);
  api_checknelems(L, 1);
  // The function is only read and stays on the stack. Only script functions have a prototype to
  // write; any other value gives status 1.
  TValue *o = L->top - 1;
  int status;
  if (isLfunction(o))
    status = luaU_dump(L, clvalue(o)->l.p, writer, data, 0);
  else
    status = 1;
  lua_unlock(L);
  return status;
}

// Raises a message with the position of the function at level 1, as the
// auxiliary library's error function does.
[[noreturn]] static void errorlevel1(lua_State *L, const char *msg) {
  lua_Debug ar;
  ar.paramdocs = NULL;
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
    lua_pushfstring(L, "%s:%d: %s", ar.short_src, ar.currentline, msg);
  else
    lua_pushstring(L, msg);
  luaG_errormsg(L);
}

LUA_API void lua_clonelclosure(lua_State *L) {
  lua_lock(L);
  api_checknelems(L, 1);
  StkId o = L->top - 1;
  // The type test must come first, since clvalue is meaningful only for a function.
  if (!ttisfunction(o)) errorlevel1(L, "clonelclosure: not a function");
  if (clvalue(o)->c.isC) errorlevel1(L, "clonelclosure: is a C function");
  Closure *cl = clvalue(o);
  lua_assert(cl->l.nupvalues == 0);
  Closure *ncl = luaF_clonelclosure(cl, L);
  setclvalue(L, L->top - 1, ncl);
  lua_unlock(L);
}

LUA_API int lua_status(lua_State *L) { return L->status; }

// Garbage-collection function.

LUA_API int lua_gc(lua_State *L, int what, int data) {
  int res = 0;
  lua_lock(L);
  global_State *g = G(L);
  switch (what) {
    case LUA_GCSTOP:
      // With the threshold at its maximum, allocation does not trigger a collection step.
      g->GCthreshold = MAX_LUMEM;
      break;
    case LUA_GCRESTART:
      // The threshold equals current usage, so the next collector check finds it reached and work
      // resumes.
      g->GCthreshold = g->totalbytes;
      break;
    case LUA_GCCOLLECT:
      luaC_fullgc(L);
      break;
    case LUA_GCCOUNT:
      res = cast_int(g->totalbytes >> 10);  // whole kilobytes
      break;
    case LUA_GCCOUNTB:
      // The remainder that LUA_GCCOUNT drops: 2500 bytes are reported as 2 kilobytes there and 452
      // bytes here.
      res = cast_int(g->totalbytes & 0x3ff);
      break;
    case LUA_GCSTEP: {
      // data is in kilobytes: 2 puts the threshold 2048 bytes below current usage. With 0 the
      // threshold equals usage, and the loop below still makes at least one step.
      lu_mem a = (cast(lu_mem, data) << 10);
      if (a <= g->totalbytes)
        g->GCthreshold = g->totalbytes - a;
      else
        g->GCthreshold = 0;
      while (g->GCthreshold <= g->totalbytes) {
        luaC_step(L);
        if (g->gcstate == GCSpause) {  // a cycle ended
          res = 1;
          break;
        }
      }
      break;
    }
    case LUA_GCSETPAUSE:
      // The old setting is returned so that a caller can restore it later.
      res = g->gcpause;
      g->gcpause = data;
      break;
    case LUA_GCSETSTEPMUL:
      res = g->gcstepmul;
      g->gcstepmul = data;
      break;
    default:
      res = -1;  // invalid option
  }
  lua_unlock(L);
  return res;
}

// Miscellaneous.

LUA_API int lua_error(lua_State *L) {
  lua_lock(L);
  api_checknelems(L, 1);
  luaG_errormsg(L);
}

LUA_API int lua_next(lua_State *L, int idx) {
  lua_lock(L);
  StkId t = index2adr(L, idx);
  api_check(L, ttistable(t));
  if (!ttistable(t)) return 0;
  // The key at L->top - 1 is replaced by the next key, and its value is written to the slot above.
  // A nil key starts the traversal; the caller then pops the value and keeps the key for the next
  // step.
  int more = luaH_next(L, hvalue(t), L->top - 1);
  if (more) {
    api_incr_top(L);
  } else {
    L->top -= 1;  // no more elements: remove the key
  }
  lua_unlock(L);
  return more;
}

LUA_API void lua_concat(lua_State *L, int n) {
  lua_lock(L);
  api_checknelems(L, n);
  if (n >= 2) {
    luaC_checkGC(L);
    // The last operand is given as an offset from L->base. With 4 values and n = 3 it is 3, the
    // result lands at offset 1, and dropping two values leaves it on top.
    luaV_concat(L, n, cast_int(L->top - L->base) - 1);
    L->top -= (n - 1);
  } else if (n == 0) {  // push the empty string
    setsvalue2s(L, L->top, luaS_newlstr(L, "", 0));
    api_incr_top(L);
  }
  // else n == 1: nothing to do
  lua_unlock(L);
}

LUA_API lua_Alloc lua_getallocf(lua_State *L, void **ud) {
  lua_lock(L);
  if (ud) *ud = G(L)->ud;
  lua_Alloc f = G(L)->frealloc;
  lua_unlock(L);
  return f;
}

LUA_API void *lua_newuserdata(lua_State *L, size_t size) {
  lua_lock(L);
  luaC_checkGC(L);
  Udata *u = luaS_newudata(L, size, getcurrenv(L));
  setuvalue(L, L->top, u);
  api_incr_top(L);
  lua_unlock(L);
  // Hands out the block behind the header. The object itself is on the stack and must stay
  // reachable for the pointer to remain valid.
  return u + 1;
}

LUA_API void lua_setprintfunction(lua_State *L, lua_PrintFunction fn, void *ud) {
  // The print function and its data live in the global state, so they apply to every thread that
  // shares it.
  G(L)->printfn = fn;
  G(L)->printud = ud;
}

LUA_API lua_PrintFunction lua_getprintfunction(lua_State *L, void **ud) {
  if (ud) *ud = G(L)->printud;
  return G(L)->printfn;
}

// Finds the n-th upvalue, counted from 1, of a function and returns its name, or NULL when there
// is none; val is set only in the first case. A C closure stores its values inline and they have
// no names, hence the empty string. A script closure reaches them through shared upvalue objects,
// whose v points to the current storage.
static const char *aux_upvalue(StkId fi, int n, TValue **val) {
  if (!ttisfunction(fi)) return NULL;
  Closure *f = clvalue(fi);
  if (f->c.isC) {
    if (!(1 <= n && n <= f->c.nupvalues)) return NULL;
    *val = &f->c.upvalue[n - 1];
    return "";
  }
  Proto *p = f->l.p;
  if (!(1 <= n && n <= p->sizeupvalues)) return NULL;
  *val = f->l.upvals[n - 1]->v;
  return getstr(p->upvalues[n - 1]);
}

LUA_API const char *lua_getupvalue(lua_State *L, int funcindex, int n) {
  TValue *val;
  lua_lock(L);
  const char *name = aux_upvalue(index2adr(L, funcindex), n, &val);
  if (name) {
    setobj2s(L, L->top, val);
    api_incr_top(L);
  }
  lua_unlock(L);
  return name;
}

LUA_API const char *lua_setupvalue(lua_State *L, int funcindex, int n) {
  TValue *val;
  lua_lock(L);
  StkId fi = index2adr(L, funcindex);
  api_checknelems(L, 1);
  const char *name = aux_upvalue(fi, n, &val);
  if (name) {
    // The popped value still lies in the slot L->top now points to, from where it is stored and
    // passed to the barrier. When no upvalue was found, the value stays on the stack.
    L->top--;
    setobj(L, val, L->top);
    luaC_barrier(L, clvalue(fi), L->top);
  }
  lua_unlock(L);
  return name;
}
