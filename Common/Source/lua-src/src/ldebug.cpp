// Debug interface, code verifier and run-time error messages.
#include "ldebug.h"

#include <cstdarg>
#include <cstring>

#include "lapi.h"
#include "ldo.h"
#include "lfunc.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

// Answers queries about active calls and functions, raises run-time errors with a readable
// description, and verifies bytecode. lua_getstack stores a call's index in the lua_Debug, and
// lua_getinfo, lua_getlocal and lua_setlocal find the call again through it. symbexec serves two
// ends: luaG_checkcode runs it over a whole function to reject malformed code, while getobjname
// runs it up to the current instruction to learn what loaded a register, which gives error
// messages their variable names. The error raisers funnel into luaG_errormsg, which runs the error
// handler, if one is set, before throwing.
static const char *getfuncname(lua_State *L, CallInfo *ci, const char **name);

static int currentpc(lua_State *L, CallInfo *ci) {
  if (!isLua(ci)) return -1;  // function is not a Lua function
  // The running function's pc lives in L->savedpc, so its call record is brought up to date first;
  // the records below were saved when they made their calls.
  if (ci == L->ci) ci->savedpc = L->savedpc;
  return pcRel(ci->savedpc, ci_func(ci)->l.p);
}

static int currentline(lua_State *L, CallInfo *ci) {
  int pc = currentpc(L, ci);
  if (pc < 0) return -1;
  return getline(ci_func(ci)->l.p, pc);
}

LUA_API int lua_sethook(lua_State *L, lua_Hook func, int mask, int count) {
  if (func == NULL || mask == 0) {  // turn off hooks
    mask = 0;
    func = NULL;
  }
  L->hook = func;
  L->basehookcount = count;
  // Copies basehookcount into the running counter, so it has to follow the assignment above.
  resethookcount(L);
  L->hookmask = cast_byte(mask);
  return 1;
}

LUA_API lua_Hook lua_gethook(lua_State *L) { return L->hook; }

LUA_API int lua_gethookmask(lua_State *L) { return L->hookmask; }

LUA_API int lua_gethookcount(lua_State *L) { return L->basehookcount; }

LUA_API int lua_getstack(lua_State *L, int level, lua_Debug *ar) {
  int status;
  CallInfo *ci;
  lua_lock(L);
  // Level 0 is the running function. If it has one lost tail call, level 1 goes 1, 0, -1 and
  // reports the lost call, while level 2 ends at 0 on the caller's record.
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (f_isLua(ci)) level -= ci->tailcalls;  // lost tail calls count as levels
  }
  if (level == 0 && ci > L->base_ci) {
    status = 1;
    // An index stays valid when luaD_reallocCI moves the call array, where a pointer would not.
    // Index 0 is the base record, which is no real level, so it can stand for a lost tail call.
    ar->i_ci = cast_int(ci - L->base_ci);
  } else if (level < 0) {  // a level of a lost tail call
    status = 1;
    ar->i_ci = 0;
  } else {
    status = 0;
  }
  lua_unlock(L);
  return status;
}

static Proto *getluaproto(CallInfo *ci) { return (isLua(ci) ? ci_func(ci)->l.p : NULL); }

static const char *findlocal(lua_State *L, CallInfo *ci, int n) {
  const char *name;
  Proto *fp = getluaproto(ci);
  if (fp && (name = luaF_getlocalname(fp, n, currentpc(L, ci))) != NULL) return name;
  // A frame's live slots end at the stack top if it is running, otherwise at the function slot of
  // the next call. With three live slots, n from 1 to 3 yields a temporary when no local name
  // matches.
  StkId limit = (ci == L->ci) ? L->top : (ci + 1)->func;
  if (limit - ci->base >= n && n > 0) return "(*temporary)";
  return NULL;
}

LUA_API const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n) {
  CallInfo *ci = L->base_ci + ar->i_ci;
  lua_lock(L);
  const char *name = findlocal(L, ci, n);
  // Locals count from 1, so n = 1 is the slot at base. Nothing is pushed when the result is NULL.
  if (name) luaA_pushobject(L, ci->base + (n - 1));
  lua_unlock(L);
  return name;
}

LUA_API const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n) {
  CallInfo *ci = L->base_ci + ar->i_ci;
  lua_lock(L);
  const char *name = findlocal(L, ci, n);
  if (name) setobjs2s(L, ci->base + (n - 1), L->top - 1);
  // The value is popped even when no local matched, so the caller's stack balance does not depend
  // on the result.
  L->top--;  // pop the value
  lua_unlock(L);
  return name;
}

static void funcinfo(lua_Debug *ar, Closure *cl) {
  if (cl->c.isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->lastlinedefined = -1;
    ar->what = "C";
  } else {
    ar->source = cl->l.p->source ? getstr(cl->l.p->source) : "=?";
    ar->linedefined = cl->l.p->linedefined;
    ar->lastlinedefined = cl->l.p->lastlinedefined;
    // A main chunk is recognised by a definition line of 0.
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

static void info_tailcall(lua_Debug *ar) {
  ar->name = ar->namewhat = "";
  ar->what = "tail";
  ar->lastlinedefined = ar->linedefined = ar->currentline = -1;
  ar->source = "=(tail call)";
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
  ar->nparams = 0;
  ar->docstring = NULL;
}

static void collectvalidlines(lua_State *L, Closure *f) {
  if (f == NULL || f->c.isC) {
    setnilvalue(L->top);
  } else {
    Table *t = luaH_new(L, 0, 0);
    int *lineinfo = f->l.p->lineinfo;
    // Lines are the keys, so repeats collapse: line info 3, 3, 5 gives a table with just the keys
    // 3 and 5. A function without line info gives an empty table.
    for (int i = 0; i < f->l.p->sizelineinfo; i++) setbvalue(luaH_setnum(L, t, lineinfo[i]), 1);
    sethvalue(L, L->top, t);
  }
  incr_top(L);
}

// Option "D": the documentation of a Lua function.
static void docinfo(lua_Debug *ar, Closure *f) {
  if (f->c.isC) {
    ar->nparams = 0;
    ar->docstring = NULL;
    return;
  }
  const Proto *p = f->l.p;
  ar->nparams = p->numparams;
  ar->docstring = p->docstring ? getstr(p->docstring) : NULL;
  // paramdocs is an input as well as an output: callers who want no parameter texts must set it to
  // NULL beforehand, as luaD_callhook does. Entries for undocumented parameters are left
  // untouched.
  if (ar->paramdocs != NULL && p->paramdocs != NULL) {
    for (int i = 0; i < p->sizeparamdocs; i++)
      if (p->paramdocs[i] != NULL) ar->paramdocs[i] = getstr(p->paramdocs[i]);
  }
}

static int auxgetinfo(lua_State *L, const char *what, lua_Debug *ar, Closure *f, CallInfo *ci) {
  int status = 1;
  // No closure means a lost tail call. The fixed answer is filled in whatever options were asked
  // for, and the option string is not checked.
  if (f == NULL) {
    info_tailcall(ar);
    return status;
  }
  for (; *what; what++) {
    switch (*what) {
      case 'S':
        funcinfo(ar, f);
        break;
      case 'l':
        ar->currentline = (ci) ? currentline(L, ci) : -1;
        break;
      case 'u':
        ar->nups = f->c.nupvalues;
        break;
      case 'n':
        // ci is NULL when the function was taken from the stack with '>'; it then has no call to
        // derive a name or current line from.
        ar->namewhat = (ci) ? getfuncname(L, ci, &ar->name) : NULL;
        if (ar->namewhat == NULL) {
          ar->namewhat = "";
          ar->name = NULL;
        }
        break;
      case 'D':
        docinfo(ar, f);
        break;
      case 'L':
      case 'f':  // handled by lua_getinfo
        break;
      default:
        // An unknown letter only lowers the result; the remaining options are still processed.
        status = 0;  // invalid option
    }
  }
  return status;
}

LUA_API int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar) {
  Closure *f = NULL;
  CallInfo *ci = NULL;
  lua_lock(L);
  if (*what == '>') {
    StkId func = L->top - 1;
    api_check(L, ttisfunction(func));
    what++;  // skip the '>'
    f = clvalue(func);
    L->top--;  // pop the function
  } else if (ar->i_ci != 0) {  // not a tail call
    ci = L->base_ci + ar->i_ci;
    lua_assert(ttisfunction(ci->func));
    f = clvalue(ci->func);
  }
  int status = auxgetinfo(L, what, ar, f, ci);
  // Pushes follow a fixed order whatever the order of the letters: the function first, then the
  // line table, which ends up on top when both are requested.
  if (std::strchr(what, 'f')) {
    if (f == NULL) {
      setnilvalue(L->top);
    } else {
      setclvalue(L, L->top, f);
    }
    incr_top(L);
  }
  if (std::strchr(what, 'L')) collectvalidlines(L, f);
  lua_unlock(L);
  return status;
}

// Symbolic execution and the code verifier.

#define check(x) \
  if (!(x)) return 0;

#define checkjump(pt, pc) check(0 <= pc && pc < pt->sizecode)
// Registers count from 0, so a maxstacksize of 5 admits 0 to 4. A failed check returns 0 from the
// enclosing function, so use it only where 0 means rejection.
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)

static int precheck(const Proto *pt) {
  check(pt->maxstacksize <= MAXSTACK);
  // The "arg" table occupies a register just after the fixed parameters, so it must fit in the
  // frame too.
  check(pt->numparams + (pt->is_vararg & VARARG_HASARG) <= pt->maxstacksize);
  check(!(pt->is_vararg & VARARG_NEEDSARG) || (pt->is_vararg & VARARG_HASARG));
  check(pt->sizeupvalues <= pt->nups);
  check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
  // Ending in a return keeps execution from running off the code, and symbexec relies on it as its
  // default answer. The size test comes first so that the index cannot be negative.
  check(pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
  return 1;
}

#define checkopenop(pt, pc) luaG_checkopenop((pt)->code[(pc) + 1])

// An open call or vararg leaves its value count in the stack top, so the very next instruction
// must consume values up to the top, which B == 0 denotes.
int luaG_checkopenop(Instruction i) {
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_RETURN:
    case OP_SETLIST:
      check(GETARG_B(i) == 0);
      return 1;
    default:
      return 0;  // invalid instruction after an open call
  }
}

static int checkArgMode(const Proto *pt, int r, enum OpArgMask mode) {
  switch (mode) {
    case OpArgN:
      check(r == 0);
      break;
    case OpArgU:
      break;
    case OpArgR:
      checkreg(pt, r);
      break;
    case OpArgK:
      // Such an operand is either a constant index or a register, told apart by ISK, and each has
      // its own limit.
      check(ISK(r) ? INDEXK(r) < pt->sizek : r < pt->maxstacksize);
      break;
  }
  return 1;
}

// Runs the code up to lastpc; returns the last instruction that changed
// reg (NO_REG: verify the whole code), or 0 when the code is inconsistent.
static Instruction symbexec(const Proto *pt, int lastpc, int reg) {
  int last = pt->sizecode - 1;  // the final return, a neutral instruction
  check(precheck(pt));
  for (int pc = 0; pc < lastpc; pc++) {
    Instruction i = pt->code[pc];
    OpCode op = GET_OPCODE(i);
    int a = GETARG_A(i);
    int b = 0;
    int c = 0;
    check(op < NUM_OPCODES);
    checkreg(pt, a);
    switch (getOpMode(op)) {
      case iABC:
        b = GETARG_B(i);
        c = GETARG_C(i);
        check(checkArgMode(pt, b, getBMode(op)));
        check(checkArgMode(pt, c, getCMode(op)));
        break;
      case iABx:
        b = GETARG_Bx(i);
        if (getBMode(op) == OpArgK) check(b < pt->sizek);
        break;
      case iAsBx:
        b = GETARG_sBx(i);
        if (getBMode(op) == OpArgR) {
          // Jumps are relative to the following instruction: at pc 10 an offset of -4 leads to 7.
          int dest = pc + 1 + b;
          check(0 <= dest && dest < pt->sizecode);
          if (dest > 0) {
            // a jump must not land on the count word of a list store; go
            // back over a run of such words to tell them apart
            int j;
            for (j = 0; j < dest; j++) {
              Instruction d = pt->code[dest - 1 - j];
              if (!(GET_OPCODE(d) == OP_SETLIST && GETARG_C(d) == 0)) break;
            }
            // With one such word before the target, the target is its count word and is refused.
            // With two, the second is the count word of the first, so the target is a real
            // instruction.
            check((j & 1) == 0);
          }
        }
        break;
    }
    if (testAMode(op)) {
      if (a == reg) last = pc;  // changes register a
    }
    if (testTMode(op)) {
      check(pc + 2 < pt->sizecode);  // check skip
      check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
    }
    switch (op) {
      case OP_LOADBOOL:
        if (c == 1) {  // does it jump?
          check(pc + 2 < pt->sizecode);
          // The skip lands on pc + 2, which would be a count word if the skipped instruction were
          // a list store with C == 0.
          check(GET_OPCODE(pt->code[pc + 1]) != OP_SETLIST || GETARG_C(pt->code[pc + 1]) != 0);
        }
        break;
      case OP_LOADNIL:
        if (a <= reg && reg <= b) last = pc;  // sets registers a to b
        break;
      case OP_GETUPVAL:
      case OP_SETUPVAL:
        check(b < pt->nups);
        break;
      case OP_GETGLOBAL:
      case OP_SETGLOBAL:
        check(ttisstring(&pt->k[b]));
        break;
      case OP_SELF:
        checkreg(pt, a + 1);
        if (reg == a + 1) last = pc;
        break;
      case OP_CONCAT:
        check(b < c);  // at least two operands
        break;
      case OP_NEWTABLE:
        // sizes are floating bytes (eeeeexxx) within the table limits, and no larger than
        // the code can fill: at most 50 items per list store, one field per table store
        check(luaO_fbfits(b, MAXBITS) && luaO_fbfits(c, MAXBITS));
        check(luaO_fb2int(b) <= 64LL * pt->sizecode + 64);
        check(luaO_fb2int(c) <= 2LL * pt->sizecode + 16);
        break;
      case OP_TFORLOOP:
        check(c >= 1);  // at least the control variable
        checkreg(pt, a + 2 + c);
        if (reg >= a + 2) last = pc;
        break;
      case OP_FORLOOP:
      case OP_FORPREP:
        checkreg(pt, a + 3);
        [[fallthrough]];
      case OP_JMP: {
        int dest = pc + 1 + b;
        // tracing a forward jump that does not skip lastpc: follow it
        if (reg != NO_REG && pc < dest && dest <= lastpc) pc += b;
        break;
      }
      case OP_CALL:
      case OP_TAILCALL:
        if (b != 0) {
          // B counts the function plus its arguments: a = 2 and b = 3 use registers 2 to 4.
          checkreg(pt, a + b - 1);
        }
        c--;  // number of results
        // a tail call hands on all results: the frame it replaces is gone
        if (op == OP_TAILCALL) check(c == LUA_MULTRET);
        if (c == LUA_MULTRET) {
          check(pc + 1 < pt->sizecode);
          check(checkopenop(pt, pc));
        } else if (c != 0) {
          checkreg(pt, a + c - 1);
        }
        if (reg >= a) last = pc;  // affects every register above the base
        break;
      case OP_RETURN:
        b--;  // number of results
        if (b > 0) checkreg(pt, a + b - 1);
        break;
      case OP_SETLIST:
        if (b > 0) checkreg(pt, a + b);
        if (c == 0) {
          pc++;
          // The word after the list store is a raw count, not an instruction, so it is stepped
          // over and must lie before the final return.
          check(pc < pt->sizecode - 1);
        }
        break;
      case OP_CLOSURE: {
        check(b < pt->sizep);
        check(pt->p[b] != NULL);
        int nup = pt->p[b]->nups;
        check(pc + nup < pt->sizecode);
        for (int j = 1; j <= nup; j++) {
          OpCode op1 = GET_OPCODE(pt->code[pc + j]);
          check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
        }
        // The words after a closure say where each upvalue comes from and write no register, so a
        // trace must not take them for loads. When verifying, the loop goes on to check them as
        // ordinary instructions.
        if (reg != NO_REG) pc += nup;  // tracing: skip the pseudo-instructions
        break;
      }
      case OP_VARARG:
        check((pt->is_vararg & VARARG_ISVARARG) && !(pt->is_vararg & VARARG_NEEDSARG));
        b--;
        if (b == LUA_MULTRET) {
          check(pc + 1 < pt->sizecode);
          check(checkopenop(pt, pc));
        }
        checkreg(pt, a + b - 1);
        break;
      default:
        break;
    }
  }
  return pt->code[last];
}

#undef check
#undef checkjump
#undef checkreg

int luaG_checkcode(const Proto *pt) { return (symbexec(pt, pt->sizecode, NO_REG) != 0); }

static const char *kname(Proto *p, int c) {
  // Only constant string keys can be named; a key held in a register gives "?".
  if (ISK(c) && INDEXK(c) < p->sizek && ttisstring(&p->k[INDEXK(c)])) return svalue(&p->k[INDEXK(c)]);
  return "?";
}

static const char *getobjname(lua_State *L, CallInfo *ci, int stackpos, const char **name) {
  if (isLua(ci)) {  // a Lua function?
    Proto *p = ci_func(ci)->l.p;
    int pc = currentpc(L, ci);
    *name = luaF_getlocalname(p, stackpos + 1, pc);
    if (*name) return "local";
    // lastpc is excluded, so the failing instruction itself is not counted. If nothing set the
    // register, the final return comes back and no name is found.
    Instruction i = symbexec(p, pc, stackpos);  // the instruction that loaded the register
    lua_assert(pc != -1);
    switch (GET_OPCODE(i)) {
      case OP_GETGLOBAL: {
        int g = GETARG_Bx(i);
        lua_assert(ttisstring(&p->k[g]));
        *name = svalue(&p->k[g]);
        return "global";
      }
      case OP_MOVE: {
        int a = GETARG_A(i);
        int b = GETARG_B(i);
        // The source register must be lower, so the recursion goes strictly downwards and ends.
        if (b < a) return getobjname(L, ci, b, name);  // named after the register it came from
        break;
      }
      case OP_GETTABLE: {
        int k = GETARG_C(i);
        *name = kname(p, k);
        return "field";
      }
      case OP_GETUPVAL: {
        int u = GETARG_B(i);
        *name = (p->upvalues && u < p->sizeupvalues && p->upvalues[u]) ? getstr(p->upvalues[u]) : "?";
        return "upvalue";
      }
      case OP_SELF: {
        int k = GETARG_C(i);
        *name = kname(p, k);
        return "method";
      }
      default:
        break;
    }
  }
  return NULL;
}

static const char *getfuncname(lua_State *L, CallInfo *ci, const char **name) {
  // After a tail call the record below is not the real caller, and a C caller has no instruction
  // to inspect.
  if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1)) return NULL;  // no calling instruction
  ci--;
  Instruction i = ci_func(ci)->l.p->code[currentpc(L, ci)];
  if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL || GET_OPCODE(i) == OP_TFORLOOP)
    return getobjname(L, ci, GETARG_A(i), name);
  return NULL;
}

// Whether a value lives in the current frame's registers.
static int isinstack(CallInfo *ci, const TValue *o) {
  // Testing for equality slot by slot also works for a value outside the stack, such as a
  // constant, where ordering unrelated pointers would be unspecified.
  for (StkId p = ci->base; p < ci->top; p++)
    if (o == p) return 1;
  return 0;
}

void luaG_typeerror(lua_State *L, const TValue *o, const char *op) {
  const char *name = NULL;
  const char *t = luaT_typenames[ttype(o)];
  const char *kind = (isinstack(L->ci, o)) ? getobjname(L, L->ci, cast_int(o - L->base), &name) : NULL;
  if (kind)
    luaG_runerror(L, "attempt to %s %s " LUA_QS " (a %s value)", op, kind, name, t);
  else
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State *L, StkId p1, StkId p2) {
  // Strings and numbers can be concatenated, so if the first operand is one of them the second is
  // to blame.
  if (ttisstring(p1) || ttisnumber(p1)) p1 = p2;
  lua_assert(!ttisstring(p1) && !ttisnumber(p1));
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State *L, const TValue *p1, const TValue *p2) {
  TValue temp;
  // Only convertibility matters and temp is discarded. For "10" + {} the first operand converts,
  // so the table is blamed.
  if (luaV_tonumber(p1, &temp) == NULL) p2 = p1;  // the first operand is wrong
  luaG_typeerror(L, p2, "perform arithmetic on");
}

int luaG_ordererror(lua_State *L, const TValue *p1, const TValue *p2) {
  const char *t1 = luaT_typenames[ttype(p1)];
  const char *t2 = luaT_typenames[ttype(p2)];
  // Whole names: "string" and "thread" share their third letter.
  if (std::strcmp(t1, t2) == 0)
    luaG_runerror(L, "attempt to compare two %s values", t1);
  else
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

static void addinfo(lua_State *L, const char *msg) {
  CallInfo *ci = L->ci;
  if (isLua(ci)) {  // a Lua function: add the position
    char buff[LUA_IDSIZE];
    int line = currentline(L, ci);
    Proto *p = getluaproto(ci);
    // The prefixed text is pushed above the plain message and becomes the error value; in a C
    // function the plain message stays on top.
    luaO_chunkid(buff, p->source ? getstr(p->source) : "?", LUA_IDSIZE);
    luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
  }
}

void luaG_errormsg(lua_State *L) {
  if (L->errfunc != 0) {  // an error handler is set
    // errfunc is an offset from the stack's start, so it survives reallocation, and 0 means no
    // handler.
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    // The message must move before the handler takes its slot, or it would be overwritten.
    setobjs2s(L, L->top, L->top - 1);  // move the message up
    setobjs2s(L, L->top - 1, errfunc);  // push the handler below it
    incr_top(L);
    // The handler's single result replaces both slots and is the error value luaD_seterrorobj
    // picks up. errfunc stays set, so an error inside the handler comes back here until
    // luaD_call's nesting limit stops it.
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  addinfo(L, luaO_pushvfstring(L, fmt, argp));
  va_end(argp);
  luaG_errormsg(L);
}
