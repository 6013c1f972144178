// Code generator of the script compiler.
#include "lcode.h"

#include <cmath>
#include <cstdlib>

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lparser.h"
#include "ltable.h"

// Turns expression descriptors into register instructions in fs->f->code. An expdesc first only
// says where a value is, and code appears when a discharge function has to bring that value into a
// register or operand. Its 't' and 'f' fields head lists of jumps taken on true and on false,
// linked through the jumps' own offsets until a target is known. fs->freereg acts as the top of a
// stack of temporaries, so these are released in reverse order. For a binary operator, luaK_infix
// must run before the right operand is coded and luaK_posfix after it.
#define hasjumps(e) ((e)->t != (e)->f)

// Jump lists disqualify a number: in '(x and 5) + 1' the 5 is only one of the possible values, so
// it must not be folded.
static bool isnumeral(const expdesc *e) {
  return e->k == VKNUM && e->t == NO_JUMP && e->f == NO_JUMP;
}

// Extends a preceding LOADNIL where it can. With registers 2 to 3 already covered, a request for
// from = 4, n = 2 passes 4 <= 3 + 1 and just moves the end to 5.
void luaK_nil(FuncState *fs, int from, int n) {
  // If a jump landed here, it would skip the previous instruction, and a widened LOADNIL would
  // leave the new registers unset on that path.
  if (fs->pc > fs->lasttarget) {  // no jump lands here
    if (fs->pc == 0) {  // function start: registers above the parameters are already nil
      if (from >= fs->nactvar) return;
    } else {
      Instruction *previous = &fs->f->code[fs->pc - 1];
      if (GET_OPCODE(*previous) == OP_LOADNIL) {
        int pfrom = GETARG_A(*previous);
        int pto = GETARG_B(*previous);
        if (pfrom <= from && from <= pto + 1) {  // the two ranges touch: widen the previous one
          if (from + n - 1 > pto) SETARG_B(*previous, from + n - 1);
          return;
        }
      }
    }
  }
  luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

// The pending list is taken out of fs->jpc before the JMP is emitted; otherwise luaK_code would
// aim those jumps at this one. Joined to the new jump instead, they later go straight to the final
// target.
int luaK_jump(FuncState *fs) {
  int jpc = fs->jpc;  // jumps pending to here go on with this one
  fs->jpc = NO_JUMP;
  int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
  luaK_concat(fs, &j, jpc);
  return j;
}

// The count is stored plus one, which leaves 0 for an open number of results: 2 values give 3,
// LUA_MULTRET gives 0.
void luaK_ret(FuncState *fs, int first, int nret) { luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0); }

// The jump must directly follow its test, since getjumpcontrol looks for the test at pc - 1. The
// returned position is that of the jump.
static int condjump(FuncState *fs, OpCode op, int A, int B, int C) {
  luaK_codeABC(fs, op, A, B, C);
  return luaK_jump(fs);
}

// Offsets count from the instruction after the jump: from pc 10 to dest 15 the offset is 4.
static void fixjump(FuncState *fs, int pc, int dest) {
  Instruction *jmp = &fs->f->code[pc];
  int offset = dest - (pc + 1);
  lua_assert(dest != NO_JUMP);
  if (std::abs(offset) > MAXARG_sBx) luaX_syntaxerror(fs->ls, "control structure too long");
  SETARG_sBx(*jmp, offset);
}

// Recording the position in lasttarget stops luaK_nil from merging instructions across a jump
// target.
int luaK_getlabel(FuncState *fs) {
  fs->lasttarget = fs->pc;
  return fs->pc;
}

// Reverses fixjump: offset 4 at pc 10 gives 15. While a list is still open, the result is the next
// jump in the list and not a real destination.
static int getjump(FuncState *fs, int pc) {
  int offset = GETARG_sBx(fs->f->code[pc]);
  if (offset == NO_JUMP) return NO_JUMP;  // a jump to itself marks the end of a list
  return (pc + 1) + offset;
}

// A conditional jump is governed by the test just before it; an unconditional one is returned
// itself. The pc >= 1 check keeps the lookup inside the code array.
static Instruction *getjumpcontrol(FuncState *fs, int pc) {
  Instruction *pi = &fs->f->code[pc];
  if (pc >= 1 && testTMode(GET_OPCODE(*(pi - 1)))) return pi - 1;
  return pi;
}

// Whether some jump of the list does not produce its value (needs a LOADBOOL pair).
static bool need_value(FuncState *fs, int list) {
  for (; list != NO_JUMP; list = getjump(fs, list)) {
    Instruction i = *getjumpcontrol(fs, list);
    // Only TESTSET copies the tested value while jumping; a comparison or plain jump leaves
    // nothing in the target register.
    if (GET_OPCODE(i) != OP_TESTSET) return true;
  }
  return false;
}

// Completes a TESTSET once the destination register is known, or reduces it to a TEST. A false
// result tells patchlistaux that this jump carries no value and belongs at the other target.
static bool patchtestreg(FuncState *fs, int node, int reg) {
  Instruction *i = getjumpcontrol(fs, node);
  if (GET_OPCODE(*i) != OP_TESTSET) return false;
  if (reg != NO_REG && reg != GETARG_B(*i))
    SETARG_A(*i, reg);
  else  // no register to put the value in, or it is already there: a plain test
    *i = CREATE_ABC(OP_TEST, GETARG_B(*i), 0, GETARG_C(*i));
  return true;
}

// Used when the tested values themselves are not wanted, only the direction of the jumps.
static void removevalues(FuncState *fs, int list) {
  for (; list != NO_JUMP; list = getjump(fs, list)) patchtestreg(fs, list, NO_REG);
}

// Jumps that carry a value go to 'vtarget', the rest to 'dtarget'. In exp2reg the first is the end
// of the expression and the second a LOADBOOL that supplies the missing value.
static void patchlistaux(FuncState *fs, int list, int vtarget, int reg, int dtarget) {
  while (list != NO_JUMP) {
    // The link must be read first, because fixjump overwrites the offset that holds it.
    int next = getjump(fs, list);
    if (patchtestreg(fs, list, reg))
      fixjump(fs, list, vtarget);
    else
      fixjump(fs, list, dtarget);
    list = next;
  }
}

// Runs before an instruction is stored, so fs->pc is the slot that instruction is about to take.
static void dischargejpc(FuncState *fs) {
  patchlistaux(fs, fs->jpc, fs->pc, NO_REG, fs->pc);
  fs->jpc = NO_JUMP;
}

// Backward targets are patched at once. The current position is handled as pending instead,
// because the next instruction may itself be a jump that can absorb the list.
void luaK_patchlist(FuncState *fs, int list, int target) {
  if (target == fs->pc) {
    luaK_patchtohere(fs, list);
  } else {
    lua_assert(target < fs->pc);
    patchlistaux(fs, list, target, NO_REG, target);
  }
}

// Nothing is patched yet: the list waits in fs->jpc until luaK_code emits the next instruction or
// luaK_jump takes it over.
void luaK_patchtohere(FuncState *fs, int list) {
  luaK_getlabel(fs);
  luaK_concat(fs, &fs->jpc, list);
}

// Appends list 'l2' to the list at 'l1'; either may be empty. The last jump of 'l1' is made to
// point at the first of 'l2', which is how the links are stored.
void luaK_concat(FuncState *fs, int *l1, int l2) {
  if (l2 == NO_JUMP) return;
  if (*l1 == NO_JUMP) {
    *l1 = l2;
    return;
  }
  int list = *l1;
  int next;
  while ((next = getjump(fs, list)) != NO_JUMP) list = next;  // find the last element
  fixjump(fs, list, l2);
}

void luaK_checkstack(FuncState *fs, int n) {
  int newstack = fs->freereg + n;
  if (newstack > fs->f->maxstacksize) {
    // The limit is checked before the new size is narrowed to a byte.
    if (newstack >= MAXSTACK) luaX_syntaxerror(fs->ls, "function or expression too complex");
    fs->f->maxstacksize = cast_byte(newstack);
  }
}

void luaK_reserveregs(FuncState *fs, int n) {
  luaK_checkstack(fs, n);
  fs->freereg += n;
}

// Constants and active locals are left alone. A temporary must be the topmost one: with freereg at
// 6, only register 5 can be released.
static void freereg(FuncState *fs, int reg) {
  if (!ISK(reg) && reg >= fs->nactvar) {
    fs->freereg--;
    lua_assert(reg == fs->freereg);
  }
}

// A VRELOCABLE result has no register yet, so only VNONRELOC has something to release.
static void freeexp(FuncState *fs, expdesc *e) {
  if (e->k == VNONRELOC) freereg(fs, e->u.s.info);
}

// Finds or adds a constant; 'k' is the lookup key, 'v' the value stored.
static int addk(FuncState *fs, TValue *k, TValue *v) {
  lua_State *L = fs->L;
  // The table fs->h maps each constant to its index in f->k, so a repeated constant reuses its
  // slot.
  TValue *idx = luaH_set(L, fs->h, k);
  Proto *f = fs->f;
  int oldsize = f->sizek;
  if (ttisnumber(idx)) {
    lua_assert(luaO_rawequalObj(&fs->f->k[cast_int(nvalue(idx))], v));
    return cast_int(nvalue(idx));
  }
  // new constant (an entry of true only anchored a string for the lexer)
  setnvalue(idx, cast_num(fs->nk));
  if (iscollectable(k)) luaC_barriert(L, fs->h, k);  // collection steps may run while compiling
  // Slots gained by growing are set to nil right away, since the collector may look at the array
  // before they are filled.
  luaM_growvector(L, f->k, fs->nk, f->sizek, TValue, MAXARG_Bx, "constant table overflow");
  while (oldsize < f->sizek) setnilvalue(&f->k[oldsize++]);
  setobj(L, &f->k[fs->nk], v);
  // The function prototype may already be marked while the new constant is not, hence the barrier.
  luaC_barrier(L, f, v);
  return fs->nk++;
}

int luaK_stringK(FuncState *fs, TString *s) {
  TValue o;
  setsvalue(fs->L, &o, s);
  return addk(fs, &o, &o);
}

int luaK_numberK(FuncState *fs, lua_Number r) {
  TValue o;
  setnvalue(&o, r);
  return addk(fs, &o, &o);
}

static int boolK(FuncState *fs, int b) {
  TValue o;
  setbvalue(&o, b);
  return addk(fs, &o, &o);
}

static int nilK(FuncState *fs) {
  TValue k, v;
  setnilvalue(&v);
  sethvalue(fs->L, &k, fs->h);  // nil cannot be a key: the lookup table stands for it
  return addk(fs, &k, &v);
}

// Counts are stored plus one: 3 results give 4, LUA_MULTRET gives 0 for an open count. A vararg
// also needs its target register set and reserved here, whereas a call already has its base
// register. Other kinds are left unchanged.
void luaK_setreturns(FuncState *fs, expdesc *e, int nresults) {
  if (e->k == VCALL) {
    SETARG_C(getcode(fs, e), nresults + 1);
  } else if (e->k == VVARARG) {
    SETARG_B(getcode(fs, e), nresults + 1);
    SETARG_A(getcode(fs, e), fs->freereg);
    luaK_reserveregs(fs, 1);
  }
}

void luaK_setoneret(FuncState *fs, expdesc *e) {
  if (e->k == VCALL) {  // the result is in the call's base register
    e->k = VNONRELOC;
    e->u.s.info = GETARG_A(getcode(fs, e));
  } else if (e->k == VVARARG) {
    // The value 2 means one result. Its register is still open, so the expression becomes
    // relocatable.
    SETARG_B(getcode(fs, e), 2);
    e->k = VRELOCABLE;
  }
}

// Turns a variable, call or vararg into a plain value. Constants and comparison jumps pass through
// untouched, so they can still be folded or used as operands.
void luaK_dischargevars(FuncState *fs, expdesc *e) {
  switch (e->k) {
    case VLOCAL:
      // The descriptor already names the local's register, so no code is needed.
      e->k = VNONRELOC;
      break;
    case VUPVAL:
      // Register 0 is a placeholder; discharge2reg fills in the real one later.
      e->u.s.info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->u.s.info, 0);
      e->k = VRELOCABLE;
      break;
    case VGLOBAL:
      e->u.s.info = luaK_codeABx(fs, OP_GETGLOBAL, 0, e->u.s.info);
      e->k = VRELOCABLE;
      break;
    case VINDEXED:
      // The key's register lies above the table's, so it is released first to satisfy the order
      // that freereg asserts.
      freereg(fs, e->u.s.aux);
      freereg(fs, e->u.s.info);
      e->u.s.info = luaK_codeABC(fs, OP_GETTABLE, 0, e->u.s.info, e->u.s.aux);
      e->k = VRELOCABLE;
      break;
    case VVARARG:
    case VCALL:
      luaK_setoneret(fs, e);
      break;
    default:
      break;  // there is one value available (somewhere)
  }
}

static int code_label(FuncState *fs, int A, int b, int jump) {
  luaK_getlabel(fs);  // the LOADBOOL pair may be a jump target
  return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

// Puts the value in 'reg' but ignores the jump lists, which exp2reg resolves. A VJMP is returned
// as it is, because a comparison has no value until then.
static void discharge2reg(FuncState *fs, expdesc *e, int reg) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
      luaK_nil(fs, reg, 1);
      break;
    case VFALSE:
    case VTRUE:
      luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
      break;
    case VK:
      luaK_codeABx(fs, OP_LOADK, reg, e->u.s.info);
      break;
    case VKNUM:
      luaK_codeABx(fs, OP_LOADK, reg, luaK_numberK(fs, e->u.nval));
      break;
    case VRELOCABLE: {
      // The instruction is already emitted, so only its target register is filled in.
      Instruction *pc = &getcode(fs, e);
      SETARG_A(*pc, reg);
      break;
    }
    case VNONRELOC:
      if (reg != e->u.s.info) luaK_codeABC(fs, OP_MOVE, reg, e->u.s.info, 0);
      break;
    default:
      lua_assert(e->k == VVOID || e->k == VJMP);
      return;  // nothing to do
  }
  e->u.s.info = reg;
  e->k = VNONRELOC;
}

static void discharge2anyreg(FuncState *fs, expdesc *e) {
  if (e->k != VNONRELOC) {
    luaK_reserveregs(fs, 1);
    discharge2reg(fs, e, fs->freereg - 1);
  }
}

// Produces the final value, jumps included. For 'a < b' the comparison jumps to 'LOADBOOL reg 1 0'
// when true; when false it falls into 'LOADBOOL reg 0 1', whose last operand skips the next
// instruction. Both paths then meet with a boolean in 'reg'.
static void exp2reg(FuncState *fs, expdesc *e, int reg) {
  discharge2reg(fs, e, reg);
  if (e->k == VJMP) luaK_concat(fs, &e->t, e->u.s.info);  // the comparison jump is a true exit
  // The two lists can be equal only when both are NO_JUMP, so a difference means at least one exit
  // exists.
  if (hasjumps(e)) {
    int p_f = NO_JUMP;  // position of an eventual LOADBOOL false
    int p_t = NO_JUMP;  // position of an eventual LOADBOOL true
    if (need_value(fs, e->t) || need_value(fs, e->f)) {
      // A value already in 'reg' must jump over the LOADBOOL pair. A comparison has no such value
      // and is meant to fall into the first of the two.
      int fj = (e->k == VJMP) ? NO_JUMP : luaK_jump(fs);
      p_f = code_label(fs, reg, 0, 1);
      p_t = code_label(fs, reg, 1, 0);
      luaK_patchtohere(fs, fj);
    }
    int final = luaK_getlabel(fs);
    patchlistaux(fs, e->f, final, reg, p_f);
    patchlistaux(fs, e->t, final, reg, p_t);
  }
  e->f = e->t = NO_JUMP;
  e->u.s.info = reg;
  e->k = VNONRELOC;
}

// Releasing the expression's own temporary first lets the result reuse it: with the value in
// register 5 and freereg at 6, register 5 is freed, reserved again, and no MOVE is emitted.
void luaK_exp2nextreg(FuncState *fs, expdesc *e) {
  luaK_dischargevars(fs, e);
  freeexp(fs, e);
  luaK_reserveregs(fs, 1);
  exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState *fs, expdesc *e) {
  luaK_dischargevars(fs, e);
  if (e->k == VNONRELOC) {
    if (!hasjumps(e)) return e->u.s.info;  // already in a register
    // A local's register must not receive the result, since that would change the variable; such
    // an expression goes to a new register.
    if (e->u.s.info >= fs->nactvar) {  // a temporary: put the final result there
      exp2reg(fs, e, e->u.s.info);
      return e->u.s.info;
    }
  }
  luaK_exp2nextreg(fs, e);  // default: use the next free register
  return e->u.s.info;
}

// An expression with jumps has a value that depends on the path taken, so it needs a register.
// Without jumps a constant may stay a constant.
void luaK_exp2val(FuncState *fs, expdesc *e) {
  if (hasjumps(e))
    luaK_exp2anyreg(fs, e);
  else
    luaK_dischargevars(fs, e);
}

// Returns an operand that is either a register or a marked constant index. Constants fit only up
// to MAXINDEXRK; beyond that the value is loaded into a register.
int luaK_exp2RK(FuncState *fs, expdesc *e) {
  luaK_exp2val(fs, e);
  switch (e->k) {
    case VKNUM:
    case VTRUE:
    case VFALSE:
    case VNIL:
      if (fs->nk <= MAXINDEXRK) {  // room for one more operand constant
        e->u.s.info = (e->k == VNIL)    ? nilK(fs)
                      : (e->k == VKNUM) ? luaK_numberK(fs, e->u.nval)
                                        : boolK(fs, e->k == VTRUE);
        e->k = VK;
        return RKASK(e->u.s.info);
      }
      break;
    case VK:
      // This constant was added earlier, so its own index is tested and not the current count.
      if (e->u.s.info <= MAXINDEXRK) return RKASK(e->u.s.info);
      break;
    default:
      break;
  }
  return luaK_exp2anyreg(fs, e);  // not a usable constant: into a register
}

void luaK_storevar(FuncState *fs, expdesc *var, expdesc *ex) {
  switch (var->k) {
    case VLOCAL:
      // Releasing the temporary does not destroy its content; nothing is allocated before exp2reg
      // moves it into the local.
      freeexp(fs, ex);
      exp2reg(fs, ex, var->u.s.info);
      return;
    case VUPVAL: {
      int e = luaK_exp2anyreg(fs, ex);
      luaK_codeABC(fs, OP_SETUPVAL, e, var->u.s.info, 0);
      break;
    }
    case VGLOBAL: {
      int e = luaK_exp2anyreg(fs, ex);
      luaK_codeABx(fs, OP_SETGLOBAL, e, var->u.s.info);
      break;
    }
    case VINDEXED: {
      int e = luaK_exp2RK(fs, ex);
      luaK_codeABC(fs, OP_SETTABLE, var->u.s.info, var->u.s.aux, e);
      break;
    }
    default:
      lua_assert(0);  // invalid variable kind to store
      break;
  }
  // Only the value's register is released here; those of an indexed table and its key stay
  // reserved.
  freeexp(fs, ex);
}

// Prepares a method call: 'func' receives the function and func + 1 the object. The object's old
// register is freed first, so the pair can start there. The key is released last because it may
// sit above the pair.
void luaK_self(FuncState *fs, expdesc *e, expdesc *key) {
  luaK_exp2anyreg(fs, e);
  freeexp(fs, e);
  int func = fs->freereg;
  luaK_reserveregs(fs, 2);
  luaK_codeABC(fs, OP_SELF, func, e->u.s.info, luaK_exp2RK(fs, key));
  freeexp(fs, key);
  e->u.s.info = func;
  e->k = VNONRELOC;
}

// For a comparison, operand A holds the result that makes the jump happen, so flipping it reverses
// the condition. TEST and TESTSET keep their condition in C and are therefore excluded.
static void invertjump(FuncState *fs, expdesc *e) {
  Instruction *pc = getjumpcontrol(fs, e->u.s.info);
  lua_assert(testTMode(GET_OPCODE(*pc)) && GET_OPCODE(*pc) != OP_TESTSET && GET_OPCODE(*pc) != OP_TEST);
  SETARG_A(*pc, !(GETARG_A(*pc)));
}

// Emits a test that jumps when the truth of the value equals 'cond' and returns the position of
// the jump.
static int jumponcond(FuncState *fs, expdesc *e, int cond) {
  if (e->k == VRELOCABLE) {
    Instruction ie = getcode(fs, e);
    if (GET_OPCODE(ie) == OP_NOT) {
      fs->pc--;  // drop the NOT and test its operand the other way
      // For 'if not a', luaK_goiftrue passes cond 0, and the emitted test jumps when 'a' is true.
      return condjump(fs, OP_TEST, GETARG_B(ie), 0, !cond);
    }
  }
  discharge2anyreg(fs, e);
  freeexp(fs, e);
  // NO_REG is a placeholder until patchtestreg either supplies a register or turns this into a
  // TEST.
  return condjump(fs, OP_TESTSET, NO_REG, e->u.s.info, cond);
}

// Makes the code that follows run only when the expression is true. The false exits stay open in
// e->f, while the pending true exits land here.
void luaK_goiftrue(FuncState *fs, expdesc *e) {
  int pc;  // pc of the last jump
  luaK_dischargevars(fs, e);
  switch (e->k) {
    // Numbers and strings count as true in Lua, even 0 and the empty string.
    case VK:
    case VKNUM:
    case VTRUE:
      pc = NO_JUMP;  // always true: nothing to do
      break;
    case VJMP:
      // The comparison jumps when true; it must now leave when false.
      invertjump(fs, e);
      pc = e->u.s.info;
      break;
    case VFALSE:
      if (!hasjumps(e)) {
        pc = luaK_jump(fs);  // always jump
        break;
      }
      // a false reached through jumps that carry other values must be tested as a value
      [[fallthrough]];
    default:
      pc = jumponcond(fs, e, 0);
      break;
  }
  luaK_concat(fs, &e->f, pc);  // insert the last jump in the false list
  luaK_patchtohere(fs, e->t);
  e->t = NO_JUMP;
}

// Mirror of luaK_goiftrue: the code that follows runs when the expression is false, and the true
// exits stay open in e->t.
void luaK_goiffalse(FuncState *fs, expdesc *e) {
  int pc;
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      pc = NO_JUMP;  // always false: nothing to do
      break;
    case VJMP:
      // No inversion is needed, since a comparison already jumps when true.
      pc = e->u.s.info;
      break;
    case VTRUE:
      if (!hasjumps(e)) {
        pc = luaK_jump(fs);  // always jump
        break;
      }
      // a true reached through jumps that carry other values must be tested as a value
      [[fallthrough]];
    default:
      pc = jumponcond(fs, e, 1);
      break;
  }
  luaK_concat(fs, &e->t, pc);
  luaK_patchtohere(fs, e->f);
  e->f = NO_JUMP;
}

// Constants are negated without code and comparisons by inverting their jump; only a value in a
// register needs a NOT instruction.
static void codenot(FuncState *fs, expdesc *e) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      e->k = VTRUE;
      break;
    case VK:
    case VKNUM:
    case VTRUE:
      e->k = VFALSE;
      break;
    case VJMP:
      invertjump(fs, e);
      break;
    case VRELOCABLE:
    case VNONRELOC:
      discharge2anyreg(fs, e);
      freeexp(fs, e);
      e->u.s.info = luaK_codeABC(fs, OP_NOT, 0, e->u.s.info, 0);
      e->k = VRELOCABLE;
      break;
    default:
      lua_assert(0);
      break;
  }
  int temp = e->f;  // true and false exits change places
  e->f = e->t;
  e->t = temp;
  // The result of 'not' is a boolean, so in 'not (a and b)' the jumps must no longer carry the
  // values of 'a' or 'b'.
  removevalues(fs, e->f);
  removevalues(fs, e->t);
}

// The table must already be in a register. No access is emitted yet, since the same descriptor may
// end up as a read in luaK_dischargevars or a write in luaK_storevar.
void luaK_indexed(FuncState *fs, expdesc *t, expdesc *k) {
  t->u.s.aux = luaK_exp2RK(fs, k);
  t->k = VINDEXED;
}

// Computes the operation at compile time and leaves the result in 'e1'. On false both operands are
// unchanged and the caller emits the instruction.
static bool constfolding(OpCode op, expdesc *e1, expdesc *e2) {
  if (!isnumeral(e1) || !isnumeral(e2)) return false;
  lua_Number v1 = e1->u.nval;
  lua_Number v2 = e2->u.nval;
  lua_Number r;
  switch (op) {
    case OP_ADD: r = luai_numadd(v1, v2); break;
    case OP_SUB: r = luai_numsub(v1, v2); break;
    case OP_MUL: r = luai_nummul(v1, v2); break;
    case OP_DIV:
      if (v2 == 0) return false;  // division by 0 is left to run time
      r = luai_numdiv(v1, v2);
      break;
    case OP_MOD:
      if (v2 == 0) return false;
      r = luai_nummod(v1, v2);
      break;
    case OP_POW: r = luai_numpow(v1, v2); break;
    case OP_UNM: r = luai_numunm(v1); break;
    case OP_LEN: return false;  // no constant folding for length
    default:
      lua_assert(0);
      r = 0;
      break;
  }
  if (luai_numisnan(r)) return false;  // NaN cannot be a constant key
  e1->u.nval = r;
  return true;
}

// The result has no register yet, so it can be placed directly where it is needed.
static void codearith(FuncState *fs, OpCode op, expdesc *e1, expdesc *e2) {
  if (constfolding(op, e1, e2)) return;
  int o2 = (op != OP_UNM && op != OP_LEN) ? luaK_exp2RK(fs, e2) : 0;
  int o1 = luaK_exp2RK(fs, e1);
  // With operands in registers 5 and 6 and freereg at 7, register 6 must go first. A constant
  // operand compares arbitrarily, but freeexp ignores it.
  if (o1 > o2) {  // free the higher register first
    freeexp(fs, e1);
    freeexp(fs, e2);
  } else {
    freeexp(fs, e2);
    freeexp(fs, e1);
  }
  e1->u.s.info = luaK_codeABC(fs, op, 0, o1, o2);
  e1->k = VRELOCABLE;
}

// Leaves a pending jump and no value. 'a > b' arrives as OP_LT with cond 0 and becomes 'b < a'
// with cond 1, while '~=' stays OP_EQ with cond 0 because equality needs no swap.
static void codecomp(FuncState *fs, OpCode op, int cond, expdesc *e1, expdesc *e2) {
  int o1 = luaK_exp2RK(fs, e1);
  int o2 = luaK_exp2RK(fs, e2);
  freeexp(fs, e2);
  freeexp(fs, e1);
  if (cond == 0 && op != OP_EQ) {  // '>' and '>=' swap the operands of '<' and '<='
    int temp = o1;
    o1 = o2;
    o2 = temp;
    cond = 1;
  }
  e1->u.s.info = condjump(fs, op, cond, o1, o2);
  e1->k = VJMP;
}

void luaK_prefix(FuncState *fs, UnOpr op, expdesc *e) {
  expdesc e2;
  // A dummy numeral stands in for the second operand, so that constfolding accepts unary
  // operators: '-5' folds to a constant with no instruction.
  e2.t = e2.f = NO_JUMP;
  e2.k = VKNUM;
  e2.u.nval = 0;
  switch (op) {
    case OPR_MINUS:
      if (!isnumeral(e)) luaK_exp2anyreg(fs, e);  // cannot operate on constants
      codearith(fs, OP_UNM, e, &e2);
      break;
    case OPR_NOT:
      codenot(fs, e);
      break;
    case OPR_LEN:
      luaK_exp2anyreg(fs, e);
      codearith(fs, OP_LEN, e, &e2);
      break;
    default:
      lua_assert(0);
      break;
  }
}

// Fixes the left operand before the right one is coded. For 'and' and 'or' this emits the test
// that may skip the right side altogether.
void luaK_infix(FuncState *fs, BinOpr op, expdesc *v) {
  switch (op) {
    case OPR_AND:
      luaK_goiftrue(fs, v);
      break;
    case OPR_OR:
      luaK_goiffalse(fs, v);
      break;
    case OPR_CONCAT:
      luaK_exp2nextreg(fs, v);  // operands must be consecutive on the stack
      break;
    case OPR_ADD:
    case OPR_SUB:
    case OPR_MUL:
    case OPR_DIV:
    case OPR_MOD:
    case OPR_POW:
      if (!isnumeral(v)) luaK_exp2RK(fs, v);  // keep numerals for folding
      break;
    default:
      // Comparisons are never folded, so here even a numeral becomes an operand at once.
      luaK_exp2RK(fs, v);
      break;
  }
}

void luaK_posfix(FuncState *fs, BinOpr op, expdesc *e1, expdesc *e2) {
  switch (op) {
    case OPR_AND:
      lua_assert(e1->t == NO_JUMP);  // list must be closed
      luaK_dischargevars(fs, e2);
      // The left side's false exits join those of the right side, whose descriptor then stands for
      // the whole expression.
      luaK_concat(fs, &e2->f, e1->f);
      *e1 = *e2;
      break;
    case OPR_OR:
      lua_assert(e1->f == NO_JUMP);
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e2->t, e1->t);
      *e1 = *e2;
      break;
    case OPR_CONCAT:
      luaK_exp2val(fs, e2);
      if (e2->k == VRELOCABLE && GET_OPCODE(getcode(fs, e2)) == OP_CONCAT) {
        // a .. (b .. c): widen the inner CONCAT to start at a
        lua_assert(e1->u.s.info == GETARG_B(getcode(fs, e2)) - 1);
        freeexp(fs, e1);
        // With 'a' in register 5 and an inner CONCAT over 6 to 7, the start moves to 5 and one
        // instruction joins all three.
        SETARG_B(getcode(fs, e2), e1->u.s.info);
        e1->k = VRELOCABLE;
        e1->u.s.info = e2->u.s.info;
      } else {
        luaK_exp2nextreg(fs, e2);
        codearith(fs, OP_CONCAT, e1, e2);
      }
      break;
    case OPR_ADD: codearith(fs, OP_ADD, e1, e2); break;
    case OPR_SUB: codearith(fs, OP_SUB, e1, e2); break;
    case OPR_MUL: codearith(fs, OP_MUL, e1, e2); break;
    case OPR_DIV: codearith(fs, OP_DIV, e1, e2); break;
    case OPR_MOD: codearith(fs, OP_MOD, e1, e2); break;
    case OPR_POW: codearith(fs, OP_POW, e1, e2); break;
    case OPR_EQ: codecomp(fs, OP_EQ, 1, e1, e2); break;
    case OPR_NE: codecomp(fs, OP_EQ, 0, e1, e2); break;
    case OPR_LT: codecomp(fs, OP_LT, 1, e1, e2); break;
    case OPR_LE: codecomp(fs, OP_LE, 1, e1, e2); break;
    case OPR_GT: codecomp(fs, OP_LT, 0, e1, e2); break;
    case OPR_GE: codecomp(fs, OP_LE, 0, e1, e2); break;
    default: lua_assert(0); break;
  }
}

// Replaces the line recorded for the last instruction, so at least one must have been emitted.
void luaK_fixline(FuncState *fs, int line) { fs->f->lineinfo[fs->pc - 1] = line; }

// Every instruction passes through here; code and lineinfo grow together and share the index
// fs->pc. Pending jumps must be resolved before that index advances. Returns the position of the
// new instruction.
int luaK_code(FuncState *fs, Instruction i, int line) {
  Proto *f = fs->f;
  dischargejpc(fs);  // pending jumps land here
  luaM_growvector(fs->L, f->code, fs->pc, f->sizecode, Instruction, MAX_INT, "code size overflow");
  f->code[fs->pc] = i;
  luaM_growvector(fs->L, f->lineinfo, fs->pc, f->sizelineinfo, int, MAX_INT, "code size overflow");
  f->lineinfo[fs->pc] = line;
  return fs->pc++;
}

int luaK_codeABC(FuncState *fs, OpCode o, int a, int b, int c) {
  lua_assert(getOpMode(o) == iABC);
  lua_assert(getBMode(o) != OpArgN || b == 0);
  lua_assert(getCMode(o) != OpArgN || c == 0);
  return luaK_code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState *fs, OpCode o, int a, unsigned int bc) {
  lua_assert(getOpMode(o) == iABx || getOpMode(o) == iAsBx);
  lua_assert(getCMode(o) == OpArgN);
  return luaK_code(fs, CREATE_ABx(o, a, bc), fs->ls->lastline);
}

// Stores a batch of table items. 'c' is the batch number counted from 1: if LFIELDS_PER_FLUSH were
// 50, nelems = 120 would give 119 / 50 + 1 = 3. A 'b' of 0 stands for an open number of values.
void luaK_setlist(FuncState *fs, int base, int nelems, int tostore) {
  int c = (nelems - 1) / LFIELDS_PER_FLUSH + 1;
  int b = (tostore == LUA_MULTRET) ? 0 : tostore;
  lua_assert(tostore != 0);
  if (c <= MAXARG_C) {
    luaK_codeABC(fs, OP_SETLIST, base, b, c);
  } else {  // the batch number goes into the next word
    luaK_codeABC(fs, OP_SETLIST, base, b, 0);
    // This word is the bare number and not an instruction; the 0 in C above announces it.
    luaK_code(fs, cast(Instruction, c), fs->ls->lastline);
  }
  fs->freereg = base + 1;  // free the registers of the list values
}
