// The interpreter loop and the value operations with metamethods.
#include "lvm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// Most metamethod steps of one index or assignment.
#define MAXTAGLOOP 100

const TValue *luaV_tonumber(const TValue *obj, TValue *n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {
    setnvalue(n, num);
    return n;
  }
  return NULL;
}

int luaV_tostring(lua_State *L, StkId obj) {
  if (!ttisnumber(obj)) return 0;
  char s[LUAI_MAXNUMBER2STR];
  lua_Number n = nvalue(obj);
  lua_number2str(s, n);
  setsvalue2s(L, obj, luaS_new(L, s));
  return 1;
}

static void traceexec(lua_State *L, const Instruction *pc) {
  lu_byte mask = L->hookmask;
  const Instruction *oldpc = L->savedpc;
  L->savedpc = pc;
  if ((mask & LUA_MASKCOUNT) && L->hookcount == 0) {
    resethookcount(L);
    luaD_callhook(L, LUA_HOOKCOUNT, -1);
  }
  if (mask & LUA_MASKLINE) {
    Proto *p = ci_func(L->ci)->l.p;
    int npc = pcRel(pc, p);
    int newline = getline(p, npc);
    // a new line, a jump back, or the start of the function
    bool oldinside = oldpc > p->code && oldpc <= p->code + p->sizecode;
    if (npc == 0 || pc <= oldpc || !oldinside || newline != getline(p, pcRel(oldpc, p)))
      luaD_callhook(L, LUA_HOOKLINE, newline);
  }
}

static void callTMres(lua_State *L, StkId res, const TValue *f, const TValue *p1, const TValue *p2) {
  ptrdiff_t result = savestack(L, res);
  setobj2s(L, L->top, f);  // the extra slots beyond the stack end give room
  setobj2s(L, L->top + 1, p1);
  setobj2s(L, L->top + 2, p2);
  luaD_checkstack(L, 3);
  L->top += 3;
  luaD_call(L, L->top - 3, 1);
  res = restorestack(L, result);
  L->top--;
  setobjs2s(L, res, L->top);
}

static void callTM(lua_State *L, const TValue *f, const TValue *p1, const TValue *p2, const TValue *p3) {
  setobj2s(L, L->top, f);
  setobj2s(L, L->top + 1, p1);
  setobj2s(L, L->top + 2, p2);
  setobj2s(L, L->top + 3, p3);
  luaD_checkstack(L, 4);
  L->top += 4;
  luaD_call(L, L->top - 4, 0);
}

void luaV_finishget(lua_State *L, const TValue *t, TValue *key, StkId val, const TValue *slot) {
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TValue *tm;
    if (slot != NULL) {  // t is a table whose raw value is nil
      if ((tm = fasttm(L, hvalue(t)->metatable, TM_INDEX)) == NULL) {
        setnilvalue(val);
        return;
      }
    } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_INDEX))) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTMres(L, val, tm, t, key);
      return;
    }
    t = tm;  // repeat with the metamethod's value
    slot = NULL;
    if (loop + 1 == MAXTAGLOOP) break;  // the caller's look-up was the first of the steps
    if (ttistable(t)) {
      slot = luaH_get(hvalue(t), key);
      if (!ttisnil(slot)) {
        setobj2s(L, val, slot);
        return;
      }
    }
  }
  luaG_runerror(L, "loop in gettable");
}

void luaV_gettable(lua_State *L, const TValue *t, TValue *key, StkId val) {
  const TValue *slot = NULL;
  if (ttistable(t)) {
    slot = luaH_get(hvalue(t), key);
    if (!ttisnil(slot)) {
      setobj2s(L, val, slot);
      return;
    }
  }
  luaV_finishget(L, t, key, val, slot);
}

void luaV_settable(lua_State *L, const TValue *t, TValue *key, StkId val) {
  TValue temp;
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TValue *tm;
    if (ttistable(t)) {
      Table *h = hvalue(t);
      TValue *oldval = luaH_set(L, h, key);
      if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL) {
        setobj2t(L, oldval, val);
        luaC_barriert(L, h, val);
        return;
      }
    } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX))) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, key, val);
      return;
    }
    setobj(L, &temp, tm);  // a copy: the metatable may change meanwhile
    t = &temp;
  }
  luaG_runerror(L, "loop in settable");
}

static int call_binTM(lua_State *L, const TValue *p1, const TValue *p2, StkId res, TMS event) {
  const TValue *tm = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (ttisnil(tm)) return 0;
  callTMres(L, res, tm, p1, p2);
  return 1;
}

static const TValue *get_compTM(lua_State *L, Table *mt1, Table *mt2, TMS event) {
  const TValue *tm1 = fasttm(L, mt1, event);
  if (tm1 == NULL) return NULL;
  if (mt1 == mt2) return tm1;
  const TValue *tm2 = fasttm(L, mt2, event);
  if (tm2 == NULL) return NULL;
  if (luaO_rawequalObj(tm1, tm2)) return tm1;  // same metamethods
  return NULL;
}

static int call_orderTM(lua_State *L, const TValue *p1, const TValue *p2, TMS event) {
  const TValue *tm1 = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm1)) return -1;
  const TValue *tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;  // different metamethods
  callTMres(L, L->top, tm1, p1, p2);
  return !l_isfalse(L->top);
}

// Compares strings by the locale's collation, embedded zeros included.
static int l_strcmp(const TString *ls, const TString *rs) {
  const char *l = getstr(ls);
  size_t ll = ls->tsv.len;
  const char *r = getstr(rs);
  size_t lr = rs->tsv.len;
  for (;;) {
    int temp = std::strcoll(l, r);
    if (temp != 0) return temp;
    size_t len = std::strlen(l);  // equal up to a zero
    if (len == lr) return (len == ll) ? 0 : 1;
    if (len == ll) return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

int luaV_lessthan(lua_State *L, const TValue *l, const TValue *r) {
  int res;
  if (ttype(l) != ttype(r)) return luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return luai_numlt(nvalue(l), nvalue(r));
  if (ttisstring(l)) return l_strcmp(rawtsvalue(l), rawtsvalue(r)) < 0;
  if ((res = call_orderTM(L, l, r, TM_LT)) != -1) return res;
  return luaG_ordererror(L, l, r);
}

static int lessequal(lua_State *L, const TValue *l, const TValue *r) {
  int res;
  if (ttype(l) != ttype(r)) return luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return luai_numle(nvalue(l), nvalue(r));
  if (ttisstring(l)) return l_strcmp(rawtsvalue(l), rawtsvalue(r)) <= 0;
  if ((res = call_orderTM(L, l, r, TM_LE)) != -1) return res;
  if ((res = call_orderTM(L, r, l, TM_LT)) != -1) return !res;  // not (r < l)
  return luaG_ordererror(L, l, r);
}

int luaV_equalval(lua_State *L, const TValue *t1, const TValue *t2) {
  const TValue *tm;
  lua_assert(ttype(t1) == ttype(t2));
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return luai_numeq(nvalue(t1), nvalue(t2));
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default:
      return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == NULL) return 0;
  callTMres(L, L->top, tm, t1, t2);
  return !l_isfalse(L->top);
}

// Concatenates strings and numbers, or calls __concat. Numbers are written
// straight into the buffer: their own string forms would be interned only to
// become garbage at once (the operands are temporaries that the result
// replaces).
#define tostringable(o) (ttisstring(o) || ttisnumber(o))

// Numbers of one concatenation formatted ahead, and the longest result
// built on the C stack.
#define CONCAT_NUMBERS 8
#define CONCAT_LOCAL 256

void luaV_concat(lua_State *L, int total, int last) {
  do {
    StkId top = L->base + last + 1;
    int n = 2;  // values handled in this pass
    if (!tostringable(top - 2) || !tostringable(top - 1)) {
      if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (ttisstring(top - 1) && tsvalue(top - 1)->len == 0) {
      (void)tostring(L, top - 2);  // the result is the first operand as a string
    } else {
      // As many values as possible at once. The first numbers are formatted
      // ahead, so that the exact length is known: a short result is built
      // on the C stack, a long one in place in its new string (one copy of
      // the bytes). More numbers than that go through the state's buffer.
      char nums[CONCAT_NUMBERS][LUAI_MAXNUMBER2STR];
      int numlen[CONCAT_NUMBERS];
      int nnum = 0;
      bool exact = true;
      size_t tl = 0;
      for (n = 0; n < total && tostringable(top - n - 1); n++) {
        const TValue *o = top - n - 1;
        size_t l;
        if (ttisstring(o)) {
          l = tsvalue(o)->len;
        } else if (nnum < CONCAT_NUMBERS) {
          l = (size_t)(numlen[nnum] = lua_number2str(nums[nnum], nvalue(o)));
          nnum++;
        } else {
          l = LUAI_MAXNUMBER2STR;
          exact = false;
        }
        if (l >= MAX_SIZET - tl) luaG_runerror(L, "string length overflow");
        tl += l;
      }
      if (exact) {
        char local[CONCAT_LOCAL];
        TString *ts = NULL;
        char *buffer = local;
        if (tl > sizeof local) {
          ts = luaS_newblank(L, tl);
          buffer = cast(char *, ts + 1);  // the bytes follow the header
        }
        size_t pos = 0;
        int j = nnum;  // the numbers were met from the top down
        for (int i = n; i > 0; i--) {
          const TValue *o = top - i;
          if (ttisstring(o)) {
            size_t l = tsvalue(o)->len;
            std::memcpy(buffer + pos, svalue(o), l);
            pos += l;
          } else {
            j--;
            std::memcpy(buffer + pos, nums[j], (size_t)numlen[j]);
            pos += (size_t)numlen[j];
          }
        }
        lua_assert(pos == tl && j == 0);
        setsvalue2s(L, top - n, ts ? luaS_intern(L, ts) : luaS_newlstr(L, local, tl));
      } else {
        char *buffer = luaZ_openspace(L, &G(L)->buff, tl);
        size_t pos = 0;
        for (int i = n; i > 0; i--) {
          const TValue *o = top - i;
          if (ttisstring(o)) {
            size_t l = tsvalue(o)->len;
            std::memcpy(buffer + pos, svalue(o), l);
            pos += l;
          } else {
            pos += (size_t)lua_number2str(buffer + pos, nvalue(o));
          }
        }
        setsvalue2s(L, top - n, luaS_newlstr(L, buffer, pos));
      }
    }
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

static void Arith(lua_State *L, StkId ra, const TValue *rb, const TValue *rc, TMS op) {
  TValue tempb, tempc;
  const TValue *b, *c;
  if ((b = luaV_tonumber(rb, &tempb)) != NULL && (c = luaV_tonumber(rc, &tempc)) != NULL) {
    lua_Number nb = nvalue(b), nc = nvalue(c);
    switch (op) {
      case TM_ADD:
        setnvalue(ra, luai_numadd(nb, nc));
        break;
      case TM_SUB:
        setnvalue(ra, luai_numsub(nb, nc));
        break;
      case TM_MUL:
        setnvalue(ra, luai_nummul(nb, nc));
        break;
      case TM_DIV:
        setnvalue(ra, luai_numdiv(nb, nc));
        break;
      case TM_MOD:
        setnvalue(ra, luai_nummod(nb, nc));
        break;
      case TM_POW:
        setnvalue(ra, luai_numpow(nb, nc));
        break;
      case TM_UNM:
        setnvalue(ra, luai_numunm(nb));
        break;
      default:
        lua_assert(0);
        break;
    }
  } else if (!call_binTM(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

#define RA(i) (base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
#define RKB(i) (ISK(GETARG_B(i)) ? k + INDEXK(GETARG_B(i)) : base + GETARG_B(i))
#define RKC(i) (ISK(GETARG_C(i)) ? k + INDEXK(GETARG_C(i)) : base + GETARG_C(i))
#define KBx(i) (k + GETARG_Bx(i))

#define dojump(L, pc, i) \
  {                      \
    (pc) += (i);         \
    luai_threadyield(L); \
  }

// The array slot of a number key that is a whole number inside h's array
// part, or NULL. A truncating conversion checked for exactness: no rounding
// call, and NaN fails the range test.
static inline TValue *arrayslot(Table *h, const TValue *key) {
  lua_Number n = nvalue(key);
  if (!(n >= 1 && n <= cast_num(h->sizearray))) return NULL;
  int k = cast_int(n);
  return (cast_num(k) == n) ? &h->array[k - 1] : NULL;
}

// An index whose table holds a non-nil value at a string key, or at a number
// key inside its array part, takes it without leaving the loop; anything
// else goes on in luaV_finishget, or luaV_gettable for other keys.
#define getfast(t, key, val)                                           \
  {                                                                    \
    if (ttistable(t) && ttisstring(key)) {                             \
      const TValue *slot = luaH_getstr(hvalue(t), rawtsvalue(key));    \
      if (!ttisnil(slot)) {                                            \
        setobj2s(L, val, slot);                                        \
        vmnext;                                                        \
      }                                                                \
      Protect(luaV_finishget(L, t, key, val, slot));                   \
    } else {                                                           \
      if (ttistable(t) && ttisnumber(key)) {                           \
        const TValue *slot = arrayslot(hvalue(t), key);                \
        if (slot != NULL && !ttisnil(slot)) {                          \
          setobj2s(L, val, slot);                                      \
          vmnext;                                                      \
        }                                                              \
      }                                                                \
      Protect(luaV_gettable(L, t, key, val));                          \
    }                                                                  \
  }

#define Protect(x)     \
  {                    \
    L->savedpc = pc;   \
    { x; };            \
    base = L->base;    \
    disp = hookdisp(L); \
  }

#define arith_op(op, tm)                             \
  {                                                  \
    TValue *rb = RKB(i);                             \
    TValue *rc = RKC(i);                             \
    if (ttisnumber(rb) && ttisnumber(rc)) {          \
      lua_Number nb = nvalue(rb), nc = nvalue(rc);   \
      setnvalue(ra, op(nb, nc));                     \
    } else {                                         \
      Protect(Arith(L, ra, rb, rc, tm));             \
      checkframe();                                  \
    }                                                \
  }

// Each instruction jumps straight to its step through a table of label
// addresses: no range check, and one indirect jump the predictor can learn
// per step. Codes past the last opcode (never in verified code) land on a
// failed check.
#define vmdispatch(o) goto *disptab[o]
#define vmcase(op) L_##op:

// The frame's invariants: the cached base is the frame's, the top lies
// inside the stack, and a top left open by a call or vararg is followed by an
// instruction that takes an open top. Only calls, returns, hooks, protected
// steps (metamethods, the collector, errors) and the steps that set the top
// can change them, so they are checked after each of those and at every
// entry, which is where the first instruction that could see them broken
// would begin.
#define checkframe()                                                                  \
  {                                                                                   \
    lua_assert(base == L->base && L->base == L->ci->base);                            \
    lua_assert(base <= L->top && L->top <= L->stack_last + (EXTRA_STACK + 1));        \
    lua_assert(L->top == L->ci->top || luaG_checkopenop(*pc));                        \
  }
// Every step ends by fetching and dispatching the next instruction itself.
// The hook table is chosen again wherever a hook may have been set or
// cleared: on entry, after calls and after protected steps.
#define hookdisp(L) (((L)->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) ? hooktab : disptab)
#define vmnext                 \
  {                            \
    i = *pc++;                 \
    ra = RA(i);                \
    goto *disp[GET_OPCODE(i)]; \
  }
#define vmchecked \
  {               \
    checkframe(); \
    vmnext;       \
  }

// One step of a generic 'for' whose iterator is the base library's stepper
// of "ipairs" or "pairs" ("next") over a table: the values the call would
// give, put straight into the loop's nresults variables at ra + 3. Returns 0,
// having changed nothing, when the step must be a call after all: another
// iterator, a state or control value the stepper would refuse or convert, a
// key that "next" cannot find (its error is the stepper's), or a call or
// return hook that must see the call. Nothing here allocates, so the
// collector's step after a call is not owed.
static inline bool stepbuiltin(lua_State *L, StkId ra, int nresults) {
  if (!ttisfunction(ra) || !clvalue(ra)->c.isC || !ttistable(ra + 1)) return false;
  if (L->hookmask & (LUA_MASKCALL | LUA_MASKRET)) return false;
  lua_CFunction f = clvalue(ra)->c.f;
  Table *h = hvalue(ra + 1);
  StkId cb = ra + 3;
  int given;  // values the stepper returns
  if (f == luaB_ipairsaux) {
    if (!ttisnumber(ra + 2)) return false;
    lua_Number c = nvalue(ra + 2);
    if (!(c >= 0 && c < INT_MAX)) return false;  // also NaN
    int k = cast_int(c);
    if (cast_num(k) != c) return false;  // rounded by the stepper
    const TValue *v = luaH_getnum(h, k + 1);
    if (ttisnil(v)) {
      given = 0;
    } else {
      setnvalue(cb, cast_num(k + 1));
      if (nresults > 1) setobj2s(L, cb + 1, v);
      given = 2;
    }
  } else if (f == luaB_next) {
    // the key slot and the one above it are in the frame: the loop keeps room for a call
    setobjs2s(L, cb, ra + 2);
    int more = luaH_trynext(L, h, cb);
    if (more < 0) return false;
    if (more == 0) setnilvalue(cb);
    given = more ? 2 : 1;
  } else {
    return false;
  }
  for (int n = given; n < nresults; n++) setnilvalue(cb + n);
  return true;
}

void luaV_execute(lua_State *L, int nexeccalls) {
  static const void *const disptab[1 << SIZE_OP] = {
      &&L_OP_MOVE,     &&L_OP_LOADK,    &&L_OP_LOADBOOL, &&L_OP_LOADNIL,  &&L_OP_GETUPVAL, &&L_OP_GETGLOBAL,
      &&L_OP_GETTABLE, &&L_OP_SETGLOBAL, &&L_OP_SETUPVAL, &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,
      &&L_OP_ADD,      &&L_OP_SUB,      &&L_OP_MUL,      &&L_OP_DIV,      &&L_OP_MOD,      &&L_OP_POW,
      &&L_OP_UNM,      &&L_OP_NOT,      &&L_OP_LEN,      &&L_OP_CONCAT,   &&L_OP_JMP,      &&L_OP_EQ,
      &&L_OP_LT,       &&L_OP_LE,       &&L_OP_TEST,     &&L_OP_TESTSET,  &&L_OP_CALL,     &&L_OP_TAILCALL,
      &&L_OP_RETURN,   &&L_OP_FORLOOP,  &&L_OP_FORPREP,  &&L_OP_TFORLOOP, &&L_OP_SETLIST,  &&L_OP_CLOSE,
      &&L_OP_CLOSURE,  &&L_OP_VARARG,   &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD,
      &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD,
      &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD, &&L_BAD};
  static_assert(NUM_OPCODES == 38, "the dispatch table lists every opcode in order");
  static const void *const hooktab[1 << SIZE_OP] = {
#define HOOK4 &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK
      HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4, HOOK4};
#undef HOOK4
  LClosure *cl;
  StkId base;
  TValue *k;
  const Instruction *pc;
  Instruction i;
  StkId ra;
  const void *const *disp;  // disptab, or hooktab while a line or count hook is set
reentry:  // entry point of a new Lua function
  lua_assert(isLua(L->ci));
  pc = L->savedpc;
  cl = &clvalue(L->ci->func)->l;
  base = L->base;
  k = cl->p->k;
  disp = hookdisp(L);
  checkframe();
  vmnext;
  {
    L_HOOK:
      // Reached through the hook table only while a line or count hook is set.
      if ((L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) && (--L->hookcount == 0 || L->hookmask & LUA_MASKLINE)) {
        lu_byte before = L->status;
        traceexec(L, pc);
        // Only a status that the hook itself set suspends here; a thread still
        // carrying the status of its resume goes on.
        if (L->status != before && L->status == LUA_YIELD) {
          L->savedpc = pc - 1;
          return;
        }
        if (L->status != before && L->status == LUA_YIELD2) return;
        base = L->base;
        pc--;  // the frame is checked as the instruction about to run sees it
        checkframe();
        pc++;
        disp = hookdisp(L);
        ra = RA(i);
      }
      vmdispatch(GET_OPCODE(i));
      vmcase(OP_MOVE)
        setobjs2s(L, ra, RB(i));
        vmnext;
      vmcase(OP_LOADK)
        setobj2s(L, ra, KBx(i));
        vmnext;
      vmcase(OP_LOADBOOL)
        setbvalue(ra, GETARG_B(i));
        if (GETARG_C(i)) pc++;  // skip next instruction
        vmnext;
      vmcase(OP_LOADNIL) {
        TValue *rb = RB(i);
        do {
          setnilvalue(rb--);
        } while (rb >= ra);
        vmnext;
      }
      vmcase(OP_GETUPVAL) {
        int b = GETARG_B(i);
        setobj2s(L, ra, cl->upvals[b]->v);
        vmnext;
      }
      vmcase(OP_GETGLOBAL) {
        TValue g;
        TValue *rb = KBx(i);
        lua_assert(ttisstring(rb));
        const TValue *slot = luaH_getstr(cl->env, rawtsvalue(rb));
        if (!ttisnil(slot)) {
          setobj2s(L, ra, slot);
          vmnext;
        }
        sethvalue(L, &g, cl->env);
        Protect(luaV_finishget(L, &g, rb, ra, slot));
        vmchecked;
      }
      vmcase(OP_GETTABLE) {
        TValue *rb = RB(i);
        TValue *rc = RKC(i);
        getfast(rb, rc, ra);
        vmchecked;
      }
      vmcase(OP_SETGLOBAL) {
        TValue g;
        sethvalue(L, &g, cl->env);
        lua_assert(ttisstring(KBx(i)));
        Protect(luaV_settable(L, &g, KBx(i), ra));
        vmchecked;
      }
      vmcase(OP_SETUPVAL) {
        UpVal *uv = cl->upvals[GETARG_B(i)];
        setobj(L, uv->v, ra);
        luaC_barrier(L, uv, ra);
        vmnext;
      }
      vmcase(OP_SETTABLE) {
        TValue *rb = RKB(i);
        TValue *rc = RKC(i);
        if (ttistable(ra) && ttisstring(rb)) {
          // an existing field takes the value without metamethods
          Table *h = hvalue(ra);
          TValue *slot = cast(TValue *, luaH_getstr(h, rawtsvalue(rb)));
          if (!ttisnil(slot)) {
            h->flags = 0;
            setobj2t(L, slot, rc);
            luaC_barriert(L, h, rc);
            vmnext;
          }
        } else if (ttistable(ra) && ttisnumber(rb)) {
          // a slot of the array part takes the value unless it is empty and
          // the table has a __newindex
          Table *h = hvalue(ra);
          TValue *slot = arrayslot(h, rb);
          if (slot != NULL && (!ttisnil(slot) || fasttm(L, h->metatable, TM_NEWINDEX) == NULL)) {
            setobj2t(L, slot, rc);
            luaC_barriert(L, h, rc);
            vmnext;
          }
        }
        Protect(luaV_settable(L, ra, rb, rc));
        vmchecked;
      }
      vmcase(OP_NEWTABLE) {
        int b = GETARG_B(i);
        int c = GETARG_C(i);
        L->savedpc = pc;
        sethvalue(L, ra, luaH_new(L, luaO_fb2int(b), luaO_fb2int(c)));
        Protect(luaC_checkGC(L));
        vmchecked;
      }
      vmcase(OP_SELF) {
        StkId rb = RB(i);
        TValue *rc = RKC(i);
        setobjs2s(L, ra + 1, rb);
        getfast(rb, rc, ra);  // the receiver's own register, so that an error names its variable
        vmchecked;
      }
      vmcase(OP_ADD)
        arith_op(luai_numadd, TM_ADD);
        vmnext;
      vmcase(OP_SUB)
        arith_op(luai_numsub, TM_SUB);
        vmnext;
      vmcase(OP_MUL)
        arith_op(luai_nummul, TM_MUL);
        vmnext;
      vmcase(OP_DIV)
        arith_op(luai_numdiv, TM_DIV);
        vmnext;
      vmcase(OP_MOD)
        arith_op(luai_nummod, TM_MOD);
        vmnext;
      vmcase(OP_POW)
        arith_op(luai_numpow, TM_POW);
        vmnext;
      vmcase(OP_UNM) {
        TValue *rb = RB(i);
        if (ttisnumber(rb)) {
          lua_Number nb = nvalue(rb);
          setnvalue(ra, luai_numunm(nb));
        } else {
          Protect(Arith(L, ra, rb, rb, TM_UNM));
          checkframe();
        }
        vmnext;
      }
      vmcase(OP_NOT) {
        int res = l_isfalse(RB(i));
        setbvalue(ra, res);
        vmnext;
      }
      vmcase(OP_LEN) {
        const TValue *rb = RB(i);
        switch (ttype(rb)) {
          case LUA_TTABLE:
            setnvalue(ra, cast_num(luaH_getn(hvalue(rb))));
            break;
          case LUA_TSTRING:
            setnvalue(ra, cast_num(tsvalue(rb)->len));
            break;
          default:
            Protect(if (!call_binTM(L, rb, luaO_nilobject, ra, TM_LEN)) luaG_typeerror(L, rb, "get length of"));
          checkframe();
        }
        vmnext;
      }
      vmcase(OP_CONCAT) {
        int b = GETARG_B(i);
        int c = GETARG_C(i);
        Protect(luaV_concat(L, c - b + 1, c); luaC_checkGC(L));
        setobjs2s(L, RA(i), base + b);
        vmchecked;
      }
      vmcase(OP_JMP)
        dojump(L, pc, GETARG_sBx(i));
        vmnext;
      vmcase(OP_EQ) {
        TValue *rb = RKB(i);
        TValue *rc = RKC(i);
        Protect(if (equalobj(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
        pc++;
        vmchecked;
      }
      vmcase(OP_LT) {
        TValue *rb = RKB(i);
        TValue *rc = RKC(i);
        if (ttisnumber(rb) && ttisnumber(rc)) {  // numbers compare without a call
          if (luai_numlt(nvalue(rb), nvalue(rc)) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc));
          pc++;
          vmnext;
        }
        Protect(if (luaV_lessthan(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
        pc++;
        vmchecked;
      }
      vmcase(OP_LE) {
        TValue *rb = RKB(i);
        TValue *rc = RKC(i);
        if (ttisnumber(rb) && ttisnumber(rc)) {
          if (luai_numle(nvalue(rb), nvalue(rc)) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc));
          pc++;
          vmnext;
        }
        Protect(if (lessequal(L, rb, rc) == GETARG_A(i)) dojump(L, pc, GETARG_sBx(*pc)));
        pc++;
        vmchecked;
      }
      vmcase(OP_TEST)
        if (l_isfalse(ra) != GETARG_C(i)) dojump(L, pc, GETARG_sBx(*pc));
        pc++;
        vmnext;
      vmcase(OP_TESTSET) {
        TValue *rb = RB(i);
        if (l_isfalse(rb) != GETARG_C(i)) {
          setobjs2s(L, ra, rb);
          dojump(L, pc, GETARG_sBx(*pc));
        }
        pc++;
        vmnext;
      }
      vmcase(OP_CALL) {
        int b = GETARG_B(i);
        int nresults = GETARG_C(i) - 1;
        if (b != 0) L->top = ra + b;  // else the previous instruction set the top
        L->savedpc = pc;
        if (ttisfunction(ra) && !clvalue(ra)->c.isC) {
          // A Lua function with fixed parameters, room on the stack and no
          // call hook opens its frame here, as luaD_precall would.
          Proto *p = clvalue(ra)->l.p;
          if (!p->is_vararg && luaD_roomforframe(L, p) && !(L->hookmask & LUA_MASKCALL)) {
            L->ci->savedpc = pc;
            StkId nbase = ra + 1;
            if (L->top > nbase + p->numparams) L->top = nbase + p->numparams;
            luaD_openluaframe(L, ra, nbase, p, nresults);
            nexeccalls++;
            cl = &clvalue(ra)->l;
            base = nbase;
            k = p->k;
            pc = p->code;
            checkframe();
            vmnext;
          }
        }
        switch (luaD_precall(L, ra, nresults)) {
          case PCRLUA:
            nexeccalls++;
            goto reentry;
          case PCRC:
            if (nresults >= 0) L->top = L->ci->top;  // fixed results: back to the frame top
            base = L->base;
            disp = hookdisp(L);
            vmchecked;
          default:
            // a C function asked to yield: the thread stays inside the call
            lua_assert(L->status == LUA_YIELD || L->status == LUA_YIELD2);
            return;
        }
      }
      vmcase(OP_TAILCALL) {
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b;
        L->savedpc = pc;
        lua_assert(GETARG_C(i) - 1 == LUA_MULTRET);
        switch (luaD_precall(L, ra, LUA_MULTRET)) {
          case PCRLUA: {
            // move the new frame down over the caller's
            CallInfo *ci = L->ci - 1;
            StkId func = ci->func;
            StkId pfunc = (ci + 1)->func;
            if (L->openupval) luaF_close(L, ci->base);
            L->base = ci->base = ci->func + ((ci + 1)->base - pfunc);
            int aux;
            for (aux = 0; pfunc + aux < L->top; aux++) setobjs2s(L, func + aux, pfunc + aux);
            ci->top = L->top = func + aux;
            lua_assert(L->top == L->base + clvalue(func)->l.p->maxstacksize);
            ci->savedpc = L->savedpc;
            ci->tailcalls++;
            L->ci--;
            goto reentry;
          }
          case PCRC:
            base = L->base;
            disp = hookdisp(L);
            vmchecked;
          default:
            lua_assert(L->status == LUA_YIELD || L->status == LUA_YIELD2);
            return;
        }
      }
      vmcase(OP_RETURN) {
        int b = GETARG_B(i);
        if (b != 0) L->top = ra + b - 1;
        // Only upvalues of this frame are closed here: a function that is its
        // own upvalue (a recursive local function) leaves one open below it.
        if (L->openupval != NULL && ngcotouv(L->openupval)->v >= base) luaF_close(L, base);
        L->savedpc = pc;
        b = (L->hookmask & LUA_MASKRET) ? luaD_poscall(L, ra) : luaD_closeframe(L, ra);
        if (--nexeccalls == 0) {
          // the outermost function of this run returned: a resumed thread
          // has finished its work
          if (L->status == LUA_YIELD) L->status = 0;
          return;
        }
        if (b) L->top = L->ci->top;
        lua_assert(isLua(L->ci));
        lua_assert(GET_OPCODE(*((L->ci)->savedpc - 1)) == OP_CALL);
        goto reentry;
      }
      vmcase(OP_FORLOOP) {
        // The loop's preparation left numbers here; a precompiled chunk can
        // reach the loop step another way, so the step checks them itself.
        if (__builtin_expect(!ttisnumber(ra) || !ttisnumber(ra + 1) || !ttisnumber(ra + 2), 0)) {
          L->savedpc = pc;
          luaG_runerror(L, LUA_QL("for") " loop state is not numbers");
        }
        lua_Number step = nvalue(ra + 2);
        lua_Number idx = luai_numadd(nvalue(ra), step);
        lua_Number limit = nvalue(ra + 1);
        if (luai_numlt(0, step)) {
          if (__builtin_expect(!luai_numle(idx, limit), 0)) vmnext;
        } else if (!luai_numle(limit, idx)) {
          vmnext;
        }
        dojump(L, pc, GETARG_sBx(i));
        setnvalue(ra, idx);
        setnvalue(ra + 3, idx);
        vmnext;
      }
      vmcase(OP_FORPREP) {
        const TValue *init = ra;
        const TValue *plimit = ra + 1;
        const TValue *pstep = ra + 2;
        L->savedpc = pc;
        if (!tonumber(init, ra))
          luaG_runerror(L, LUA_QL("for") " initial value must be a number");
        else if (!tonumber(plimit, ra + 1))
          luaG_runerror(L, LUA_QL("for") " limit must be a number");
        else if (!tonumber(pstep, ra + 2))
          luaG_runerror(L, LUA_QL("for") " step must be a number");
        setnvalue(ra, luai_numsub(nvalue(ra), nvalue(pstep)));
        dojump(L, pc, GETARG_sBx(i));
        vmnext;
      }
      vmcase(OP_TFORLOOP) {
        StkId cb = ra + 3;  // call base
        if (!stepbuiltin(L, ra, GETARG_C(i))) {
          setobjs2s(L, cb + 2, ra + 2);
          setobjs2s(L, cb + 1, ra + 1);
          setobjs2s(L, cb, ra);
          L->top = cb + 3;
          Protect(luaD_call(L, cb, GETARG_C(i)));
          L->top = L->ci->top;
          cb = RA(i) + 3;
        }
        if (!ttisnil(cb)) {  // continue the loop
          setobjs2s(L, cb - 1, cb);
          dojump(L, pc, GETARG_sBx(*pc));
        }
        pc++;
        vmchecked;
      }
      vmcase(OP_SETLIST) {
        int n = GETARG_B(i);
        int c = GETARG_C(i);
        if (n == 0) {
          n = cast_int(L->top - ra) - 1;
          L->top = L->ci->top;
        }
        if (c == 0) c = cast_int(*pc++);
        if (!ttistable(ra)) vmchecked;
        Table *h = hvalue(ra);
        int last = ((c - 1) * LFIELDS_PER_FLUSH) + n;
        L->savedpc = pc;
        if (last > h->sizearray) luaH_resizearray(L, h, last);  // room for all at once
        for (; n > 0; n--) {
          TValue *val = ra + n;
          setobj2t(L, luaH_setnum(L, h, last--), val);
          luaC_barriert(L, h, val);
        }
        vmchecked;
      }
      vmcase(OP_CLOSE)
        luaF_close(L, ra);
        vmnext;
      vmcase(OP_CLOSURE) {
        Proto *p = cl->p->p[GETARG_Bx(i)];
        int nup = p->nups;
        L->savedpc = pc;
        Closure *ncl = luaF_newLclosure(L, nup, cl->env);
        ncl->l.p = p;
        for (int j = 0; j < nup; j++, pc++) {
          if (GET_OPCODE(*pc) == OP_GETUPVAL) {
            ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
          } else {
            lua_assert(GET_OPCODE(*pc) == OP_MOVE);
            ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
          }
        }
        setclvalue(L, ra, ncl);
        Protect(luaC_checkGC(L));
        vmchecked;
      }
      vmcase(OP_VARARG) {
        int b = GETARG_B(i) - 1;
        CallInfo *ci = L->ci;
        int n = cast_int(ci->base - ci->func) - cl->p->numparams - 1;
        if (b == LUA_MULTRET) {
          Protect(luaD_checkstack(L, n));
          ra = RA(i);  // the stack may have moved
          b = n;
          L->top = ra + n;
        }
        for (int j = 0; j < b; j++) {
          if (j < n) {
            setobjs2s(L, ra + j, ci->base - n + j);
          } else {
            setnilvalue(ra + j);
          }
        }
        vmchecked;
      }
    L_BAD:
      lua_assert(!"an opcode past the last");
      vmnext;
  }
}
