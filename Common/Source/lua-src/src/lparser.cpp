// Parser of the script dialect: one pass from tokens to instructions, through the code generator.
#include "lparser.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "lcode.h"
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "lvm.h"

#define hasmultret(k) ((k) == VCALL || (k) == VVARARG)

#define getlocvar(fs, i) ((fs)->f->locvars[(fs)->actvar[i]])

#define luaY_checklimit(fs, v, l, m) \
  if ((v) > (l)) errorlimit(fs, l, m)

// Nodes of the chain of active blocks.
struct BlockCnt {
  BlockCnt *previous;  // chain
  int breaklist;       // list of jumps out of this loop
  lu_byte nactvar;     // active locals outside the breakable structure
  lu_byte nactglo;     // active declared globals at block entry
  lu_byte upval;       // true if some variable in the block is an upvalue
  lu_byte isbreakable; // true if the block is a loop
};

static void chunk(LexState *ls);
static void expr(LexState *ls, expdesc *v);

static void anchor_token(LexState *ls) {
  if (ls->t.token == TK_NAME || ls->t.token == TK_STRING) {
    TString *ts = ls->t.seminfo.ts;
    luaX_newstring(ls, getstr(ts), ts->tsv.len);
  }
}

[[noreturn]] static void error_expected(LexState *ls, int token) {
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "'%s' expected", luaX_token2str(ls, token)));
}

[[noreturn]] static void errorlimit(FuncState *fs, int limit, const char *what) {
  const char *msg =
      (fs->f->linedefined == 0)
          ? luaO_pushfstring(fs->L, "main function has more than %d %s", limit, what)
          : luaO_pushfstring(fs->L, "function at line %d has more than %d %s", fs->f->linedefined, limit, what);
  luaX_lexerror(fs->ls, msg, 0);
}

static bool testnext(LexState *ls, int c) {
  if (ls->t.token != c) return false;
  luaX_next(ls);
  return true;
}

static void check(LexState *ls, int c) {
  if (ls->t.token != c) error_expected(ls, c);
}

static void checknext(LexState *ls, int c) {
  check(ls, c);
  luaX_next(ls);
}

static void check_condition(LexState *ls, bool c, const char *msg) {
  if (!c) luaX_syntaxerror(ls, msg);
}

static void check_match(LexState *ls, int what, int who, int where) {
  if (testnext(ls, what)) return;
  if (where == ls->linenumber) error_expected(ls, what);
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "'%s' expected (to close '%s' at line %d)",
                                        luaX_token2str(ls, what), luaX_token2str(ls, who), where));
}

static TString *str_checkname(LexState *ls) {
  check(ls, TK_NAME);
  TString *ts = ls->t.seminfo.ts;
  luaX_next(ls);
  return ts;
}

static void init_exp(expdesc *e, expkind k, int i) {
  e->f = e->t = NO_JUMP;
  e->k = k;
  e->u.s.info = i;
}

static void codestring(LexState *ls, expdesc *e, TString *s) { init_exp(e, VK, luaK_stringK(ls->fs, s)); }

static void checkname(LexState *ls, expdesc *e) { codestring(ls, e, str_checkname(ls)); }

static int registerlocalvar(LexState *ls, TString *varname) {
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  int oldsize = f->sizelocvars;
  luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, LocVar, SHRT_MAX, "too many local variables");
  while (oldsize < f->sizelocvars) f->locvars[oldsize++].varname = nullptr;
  f->locvars[fs->nlocvars].varname = varname;
  luaC_objbarrier(ls->L, f, varname);
  return fs->nlocvars++;
}

static void new_localvar(LexState *ls, TString *name, int n) {
  FuncState *fs = ls->fs;
  luaY_checklimit(fs, fs->nactvar + n + 1, LUAI_MAXVARS, "local variables");
  fs->actvar[fs->nactvar + n] = cast(unsigned short, registerlocalvar(ls, name));
}

static void new_localvarliteral(LexState *ls, const char *name, int n) {
  new_localvar(ls, luaX_newstring(ls, name, strlen(name)), n);
}

static void adjustlocalvars(LexState *ls, int nvars) {
  FuncState *fs = ls->fs;
  fs->nactvar = cast_byte(fs->nactvar + nvars);
  for (; nvars; nvars--) getlocvar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

static void removevars(LexState *ls, int tolevel, int toglolevel) {
  FuncState *fs = ls->fs;
  while (fs->nactvar > tolevel) getlocvar(fs, --fs->nactvar).endpc = fs->pc;
  lua_assert(fs->nactglo >= toglolevel);
  fs->nactglo = cast_byte(toglolevel);
}

static int registerglobalvar(LexState *ls, TString *name) {
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  int oldsize = f->sizeglovars;
  luaM_growvector(ls->L, f->glovars, fs->nglovars, f->sizeglovars, TString *, SHRT_MAX,
                  "too many global variables");
  while (oldsize < f->sizeglovars) f->glovars[oldsize++] = nullptr;
  f->glovars[fs->nglovars] = name;
  luaC_objbarrier(ls->L, f, name);
  return fs->nglovars++;
}

// Registers a declared global and makes it active until the end of the enclosing block.
static void activateglobal(LexState *ls, TString *name) {
  FuncState *fs = ls->fs;
  luaY_checklimit(fs, fs->nactglo + 1, LUAI_MAXVARS, "global variables");
  int idx = registerglobalvar(ls, name);
  fs->actglo[fs->nactglo++] = cast(unsigned short, idx);
}

static int indexupvalue(FuncState *fs, TString *name, expdesc *v) {
  Proto *f = fs->f;
  int oldsize = f->sizeupvalues;
  for (int i = 0; i < f->nups; i++) {
    if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->u.s.info) {
      lua_assert(f->upvalues[i] == name);
      return i;
    }
  }
  luaY_checklimit(fs, f->nups + 1, LUAI_MAXUPVALUES, "upvalues");
  luaM_growvector(fs->L, f->upvalues, f->nups, f->sizeupvalues, TString *, MAX_INT, "");
  while (oldsize < f->sizeupvalues) f->upvalues[oldsize++] = nullptr;
  f->upvalues[f->nups] = name;
  luaC_objbarrier(fs->L, f, name);
  lua_assert(v->k == VLOCAL || v->k == VUPVAL);
  fs->upvalues[f->nups].k = cast_byte(v->k);
  fs->upvalues[f->nups].info = cast_byte(v->u.s.info);
  return f->nups++;
}

// Within one function: an active local (newest first), else an active declared global, else -1.
static int searchvar(FuncState *fs, TString *n, expkind *kind) {
  for (int i = fs->nactvar - 1; i >= 0; i--) {
    if (n == getlocvar(fs, i).varname) {
      *kind = VLOCAL;
      return i;
    }
  }
  for (int i = fs->nactglo - 1; i >= 0; i--) {
    if (n == fs->f->glovars[fs->actglo[i]]) {
      *kind = VGLOBAL;
      return 255;
    }
  }
  return -1;
}

static void markupval(FuncState *fs, int level) {
  BlockCnt *bl = fs->bl;
  while (bl && bl->nactvar > level) bl = bl->previous;
  if (bl) bl->upval = 1;
}

// Whether the compiling thread's globals table holds a non-nil value under the name now.
static bool globalexists(lua_State *L, TString *n) {
  setnilvalue(L->top);
  incr_top(L);  // one slot for the result, at any nesting depth
  TValue key;
  setsvalue(L, &key, n);
  luaV_gettable(L, gt(L), &key, L->top - 1);  // an ordinary read: __index takes part
  bool found = !ttisnil(L->top - 1);
  L->top--;
  return found;
}

static int singlevaraux(FuncState *fs, FuncState *innermost, TString *n, expdesc *var, int base) {
  if (fs == nullptr) {  // every enclosing function searched: the globals table decides
    bool found = globalexists(innermost->L, n);
    init_exp(var, VGLOBAL, luaK_stringK(innermost, n));
    return found ? VGLOBAL : 0;
  }
  expkind kind = VVOID;
  int v = searchvar(fs, n, &kind);
  if (v >= 0) {
    if (kind == VLOCAL) {
      init_exp(var, VLOCAL, v);
      if (!base) markupval(fs, v);  // a local used as an upvalue closes with its block
      return VLOCAL;
    }
    init_exp(var, VGLOBAL, luaK_stringK(innermost, n));
    return VGLOBAL;
  }
  int k = singlevaraux(fs->prev, innermost, n, var, 0);
  if (k == VGLOBAL || k == 0) return k;
  var->u.s.info = indexupvalue(fs, n, var);
  var->k = VUPVAL;
  return VUPVAL;
}

[[noreturn]] static void unknownvar(LexState *ls, TString *name) {
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "unknown variable \"%s\"", getstr(name)));
}

static void singlevar(LexState *ls, expdesc *var) {
  TString *varname = str_checkname(ls);
  FuncState *fs = ls->fs;
  if (singlevaraux(fs, fs, varname, var, 1) == 0) unknownvar(ls, varname);
}

static void adjust_assign(LexState *ls, int nvars, int nexps, expdesc *e) {
  FuncState *fs = ls->fs;
  int extra = nvars - nexps;
  if (hasmultret(e->k)) {
    extra++;  // the call itself counts
    if (extra < 0) extra = 0;
    luaK_setreturns(fs, e, extra);
    if (extra > 1) luaK_reserveregs(fs, extra - 1);
  } else {
    if (e->k != VVOID) luaK_exp2nextreg(fs, e);  // close the last expression
    if (extra > 0) {
      int reg = fs->freereg;
      luaK_reserveregs(fs, extra);
      luaK_nil(fs, reg, extra);
    }
  }
}

static void enterlevel(LexState *ls) {
  if (++ls->L->nCcalls > LUAI_MAXCCALLS) luaX_syntaxerror(ls, "chunk has too many syntax levels");
}

static void leavelevel(LexState *ls) { ls->L->nCcalls--; }

static void enterblock(FuncState *fs, BlockCnt *bl, lu_byte isbreakable) {
  bl->breaklist = NO_JUMP;
  bl->isbreakable = isbreakable;
  bl->nactvar = fs->nactvar;
  bl->nactglo = fs->nactglo;
  bl->upval = 0;
  bl->previous = fs->bl;
  fs->bl = bl;
  lua_assert(fs->freereg == fs->nactvar);
}

static void leaveblock(FuncState *fs) {
  BlockCnt *bl = fs->bl;
  fs->bl = bl->previous;
  removevars(fs->ls, bl->nactvar, bl->nactglo);
  if (bl->upval) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  lua_assert(!bl->isbreakable || !bl->upval);  // loops have no body of their own
  lua_assert(bl->nactvar == fs->nactvar);
  fs->freereg = fs->nactvar;  // free registers
  luaK_patchtohere(fs, bl->breaklist);
}

static void pushclosure(LexState *ls, FuncState *func, expdesc *v) {
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  int oldsize = f->sizep;
  luaM_growvector(ls->L, f->p, fs->np, f->sizep, Proto *, MAXARG_Bx, "constant table overflow");
  while (oldsize < f->sizep) f->p[oldsize++] = nullptr;
  f->p[fs->np++] = func->f;
  luaC_objbarrier(ls->L, f, func->f);
  init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, fs->np - 1));
  for (int i = 0; i < func->f->nups; i++) {
    OpCode o = (func->upvalues[i].k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
    luaK_codeABC(fs, o, 0, func->upvalues[i].info, 0);
  }
}

static void open_func(LexState *ls, FuncState *fs) {
  lua_State *L = ls->L;
  Proto *f = luaF_newproto(L);
  fs->f = f;
  fs->prev = ls->fs;  // linked list of function states
  fs->ls = ls;
  fs->L = L;
  ls->fs = fs;
  fs->pc = 0;
  fs->lasttarget = -1;
  fs->jpc = NO_JUMP;
  fs->freereg = 0;
  fs->nk = 0;
  fs->np = 0;
  fs->nlocvars = 0;
  fs->nactvar = 0;
  fs->nglovars = 0;
  fs->nactglo = 0;
  fs->bl = nullptr;
  f->source = ls->source;
  f->maxstacksize = 2;  // registers 0 and 1 are always valid
  fs->h = luaH_new(L, 0, 0);
  // both stay on the stack while the function compiles, so the collector keeps them
  sethvalue2s(L, L->top, fs->h);
  incr_top(L);
  setptvalue2s(L, L->top, f);
  incr_top(L);
}

static void close_func(LexState *ls) {
  lua_State *L = ls->L;
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  removevars(ls, 0, 0);
  luaK_ret(fs, 0, 0);  // final return
  luaM_reallocvector(L, f->code, f->sizecode, fs->pc, Instruction);
  f->sizecode = fs->pc;
  luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, fs->pc, int);
  f->sizelineinfo = fs->pc;
  luaM_reallocvector(L, f->k, f->sizek, fs->nk, TValue);
  f->sizek = fs->nk;
  luaM_reallocvector(L, f->p, f->sizep, fs->np, Proto *);
  f->sizep = fs->np;
  luaM_reallocvector(L, f->glovars, f->sizeglovars, fs->nglovars, TString *);
  f->sizeglovars = fs->nglovars;
  luaM_reallocvector(L, f->locvars, f->sizelocvars, fs->nlocvars, LocVar);
  f->sizelocvars = fs->nlocvars;
  luaM_reallocvector(L, f->upvalues, f->sizeupvalues, f->nups, TString *);
  f->sizeupvalues = f->nups;
  lua_assert(luaG_checkcode(f));
  lua_assert(fs->bl == nullptr);
  ls->fs = fs->prev;
  // The constant index is garbage now: the prototype holds its constants and
  // names. Its parts go back at once, so that a long file's compile does not
  // hold one index per function until the next collection.
  luaH_empty(L, fs->h);
  // the last token read was anchored in the finished function: anchor it again. The anchoring may take a
  // collection step, and the parent does not hold the finished prototype yet: it stays on the stack until then.
  if (ls->fs) anchor_token(ls);
  L->top -= 2;  // remove table and prototype from the stack
}

// Takes a docstring when the current token is a string; prints it for the developer.
static TString *readdocstring(LexState *ls) {
  if (ls->t.token != TK_STRING) return nullptr;
  TString *ts = ls->t.seminfo.ts;
  printf("DOCSTRING: %p: \"%s\"\n", static_cast<void *>(ts), getstr(ts));
  luaX_next(ls);
  return ts;
}

Proto *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, const char *name) {
  LexState lexstate;
  FuncState funcstate;
  lexstate.buff = buff;
  luaX_setinput(L, &lexstate, z, luaS_new(L, name));
  open_func(&lexstate, &funcstate);
  funcstate.f->is_vararg = VARARG_ISVARARG;  // the main function is always vararg
  luaX_next(&lexstate);                        // read the first token
  chunk(&lexstate);
  check(&lexstate, TK_EOS);
  close_func(&lexstate);
  lua_assert(funcstate.prev == nullptr);
  lua_assert(funcstate.f->nups == 0);
  lua_assert(lexstate.fs == nullptr);
  return funcstate.f;
}

// ---- rules for expressions ----

static void field(LexState *ls, expdesc *v) {
  // field -> ['.' | ':'] NAME
  FuncState *fs = ls->fs;
  expdesc key;
  luaK_exp2anyreg(fs, v);
  luaX_next(ls);  // skip the dot or colon
  checkname(ls, &key);
  luaK_indexed(fs, v, &key);
}

static void yindex(LexState *ls, expdesc *v) {
  // index -> '[' expr ']'
  luaX_next(ls);
  expr(ls, v);
  luaK_exp2val(ls->fs, v);
  checknext(ls, ']');
}

struct ConsControl {
  expdesc v;      // last list item read
  expdesc *t;     // table descriptor
  int nh;         // total number of record elements
  int na;         // total number of array elements
  int tostore;    // number of array elements pending to be stored
};

static void recfield(LexState *ls, ConsControl *cc) {
  // recfield -> (NAME | '[' exp1 ']') = exp1
  FuncState *fs = ls->fs;
  int reg = ls->fs->freereg;
  expdesc key, val;
  if (ls->t.token == TK_NAME) {
    luaY_checklimit(fs, cc->nh, MAX_INT, "items in a constructor");
    checkname(ls, &key);
  } else {
    yindex(ls, &key);
  }
  cc->nh++;
  checknext(ls, '=');
  int rkkey = luaK_exp2RK(fs, &key);
  expr(ls, &val);
  luaK_codeABC(fs, OP_SETTABLE, cc->t->u.s.info, rkkey, luaK_exp2RK(fs, &val));
  fs->freereg = reg;  // free registers
}

static void closelistfield(FuncState *fs, ConsControl *cc) {
  if (cc->v.k == VVOID) return;  // there is no list item
  luaK_exp2nextreg(fs, &cc->v);
  cc->v.k = VVOID;
  if (cc->tostore == LFIELDS_PER_FLUSH) {
    luaK_setlist(fs, cc->t->u.s.info, cc->na, cc->tostore);  // flush
    cc->tostore = 0;
  }
}

static void lastlistfield(FuncState *fs, ConsControl *cc) {
  if (cc->tostore == 0) return;
  if (hasmultret(cc->v.k)) {
    luaK_setmultret(fs, &cc->v);
    luaK_setlist(fs, cc->t->u.s.info, cc->na, LUA_MULTRET);
    cc->na--;  // do not count the last expression (unknown number of elements)
  } else {
    if (cc->v.k != VVOID) luaK_exp2nextreg(fs, &cc->v);
    luaK_setlist(fs, cc->t->u.s.info, cc->na, cc->tostore);
  }
}

static void listfield(LexState *ls, ConsControl *cc) {
  expr(ls, &cc->v);
  luaY_checklimit(ls->fs, cc->na, MAX_INT, "items in a constructor");
  cc->na++;
  cc->tostore++;
}

static void constructor(LexState *ls, expdesc *t) {
  // constructor -> '{' [ field { fieldsep field } [ fieldsep ] ] '}'
  FuncState *fs = ls->fs;
  int line = ls->linenumber;
  int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
  ConsControl cc;
  cc.na = cc.nh = cc.tostore = 0;
  cc.t = t;
  init_exp(t, VRELOCABLE, pc);
  init_exp(&cc.v, VVOID, 0);
  luaK_exp2nextreg(ls->fs, t);  // fix it at stack top (for gc)
  checknext(ls, '{');
  do {
    lua_assert(cc.v.k == VVOID || cc.tostore > 0);
    if (ls->t.token == '}') break;
    closelistfield(fs, &cc);
    switch (ls->t.token) {
      case TK_NAME:  // may be a list item or a record field
        luaX_lookahead(ls);
        if (ls->lookahead.token != '=')
          listfield(ls, &cc);
        else
          recfield(ls, &cc);
        break;
      case '[':
        recfield(ls, &cc);
        break;
      default:
        listfield(ls, &cc);
        break;
    }
  } while (testnext(ls, ',') || testnext(ls, ';'));
  check_match(ls, '}', '{', line);
  lastlistfield(fs, &cc);
  SETARG_B(fs->f->code[pc], luaO_int2fb(cc.na));  // initial array size
  SETARG_C(fs->f->code[pc], luaO_int2fb(cc.nh));  // initial hash size
}

static void parlist(LexState *ls) {
  // parlist -> [ param { ',' param } ]; param -> NAME [STRING] | '...'
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  int nparams = 0;
  TString *docs[LUAI_MAXVARS + 1];
  int nwritten = 0;
  bool anydoc = false;
  f->is_vararg = 0;
  if (ls->t.token != ')') {
    do {
      switch (ls->t.token) {
        case TK_NAME: {
          new_localvar(ls, str_checkname(ls), nparams++);
          TString *doc = readdocstring(ls);
          if (doc) anydoc = true;
          docs[nwritten++] = doc;
          break;
        }
        case TK_DOTS:
          luaX_next(ls);
          new_localvarliteral(ls, "arg", nparams++);  // the implicit "arg" table
          f->is_vararg = VARARG_HASARG | VARARG_NEEDSARG | VARARG_ISVARARG;
          docs[nwritten++] = nullptr;
          break;
        default:
          luaX_syntaxerror(ls, "<name> or '...' expected");
      }
    } while (!f->is_vararg && testnext(ls, ','));
  }
  adjustlocalvars(ls, nparams);
  f->numparams = cast_byte(fs->nactvar - (f->is_vararg & VARARG_HASARG));
  luaK_reserveregs(fs, fs->nactvar);  // reserve registers for the parameters
  if (anydoc) {
    f->paramdocs = luaM_newvector(ls->L, nwritten, TString *);
    for (int i = 0; i < nwritten; i++) f->paramdocs[i] = nullptr;
    f->sizeparamdocs = nwritten;
    for (int i = 0; i < nwritten; i++) {
      f->paramdocs[i] = docs[i];
      if (docs[i]) luaC_objbarrier(ls->L, f, docs[i]);
    }
  }
}

static void body(LexState *ls, expdesc *e, int needself, int line) {
  // body -> '(' parlist ')' [STRING] chunk END
  FuncState new_fs;
  open_func(ls, &new_fs);
  new_fs.f->linedefined = line;
  checknext(ls, '(');
  if (needself) {
    new_localvarliteral(ls, "self", 0);
    adjustlocalvars(ls, 1);
  }
  parlist(ls);
  checknext(ls, ')');
  TString *doc = readdocstring(ls);
  if (doc) {
    new_fs.f->docstring = doc;
    luaC_objbarrier(ls->L, new_fs.f, doc);
  }
  chunk(ls);
  new_fs.f->lastlinedefined = ls->linenumber;
  check_match(ls, TK_END, TK_FUNCTION, line);
  close_func(ls);
  pushclosure(ls, &new_fs, e);
}

static int explist1(LexState *ls, expdesc *v) {
  // explist1 -> expr { ',' expr }
  int n = 1;  // at least one expression
  expr(ls, v);
  while (testnext(ls, ',')) {
    luaK_exp2nextreg(ls->fs, v);
    expr(ls, v);
    n++;
  }
  return n;
}

static void funcargs(LexState *ls, expdesc *f) {
  FuncState *fs = ls->fs;
  expdesc args;
  int line = ls->linenumber;
  switch (ls->t.token) {
    case '(':  // funcargs -> '(' [ explist1 ] ')'
      if (line != ls->lastline) luaX_syntaxerror(ls, "ambiguous syntax (function call x new statement)");
      luaX_next(ls);
      if (ls->t.token == ')') {
        args.k = VVOID;
      } else {
        explist1(ls, &args);
        luaK_setmultret(fs, &args);
      }
      check_match(ls, ')', '(', line);
      break;
    case '{':
      constructor(ls, &args);
      break;
    case TK_STRING:
      codestring(ls, &args, ls->t.seminfo.ts);
      luaX_next(ls);  // must be last: the string must not be a docstring of anything
      break;
    default:
      luaX_syntaxerror(ls, "function arguments expected");
  }
  lua_assert(f->k == VNONRELOC);
  int base = f->u.s.info;  // base register for the call
  int nparams;
  if (hasmultret(args.k)) {
    nparams = LUA_MULTRET;  // open call
  } else {
    if (args.k != VVOID) luaK_exp2nextreg(fs, &args);  // close the last argument
    nparams = fs->freereg - (base + 1);
  }
  init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
  luaK_fixline(fs, line);
  fs->freereg = base + 1;  // the call removes function and arguments and leaves one result
}

// local '::' text: a call of the local's say method with its name and the rest of the line.
static void sayline(LexState *ls, expdesc *v) {
  FuncState *fs = ls->fs;
  if (v->k != VLOCAL) luaX_syntaxerror(ls, "actor must be a local variable");
  TString *name = getlocvar(fs, v->u.s.info).varname;
  luaX_readsaytext(ls);
  TString *text = ls->t.seminfo.ts;
  expdesc key;
  codestring(ls, &key, luaX_newstring(ls, "say", 3));
  luaK_self(fs, v, &key);
  int base = v->u.s.info;
  expdesc arg;
  codestring(ls, &arg, name);
  luaK_exp2nextreg(fs, &arg);
  codestring(ls, &arg, text);
  luaK_exp2nextreg(fs, &arg);
  // one result, like any call: a statement or the end of a list sets the count later
  init_exp(v, VCALL, luaK_codeABC(fs, OP_CALL, base, 4, 2));
  fs->freereg = base + 1;
  luaX_next(ls);  // the text token; the next token comes from the following line
}

static void prefixexp(LexState *ls, expdesc *v) {
  // prefixexp -> NAME | '(' expr ')'
  switch (ls->t.token) {
    case '(': {
      int line = ls->linenumber;
      luaX_next(ls);
      expr(ls, v);
      check_match(ls, ')', '(', line);
      luaK_dischargevars(ls->fs, v);
      return;
    }
    case TK_NAME:
      singlevar(ls, v);
      return;
    default:
      luaX_syntaxerror(ls, "unexpected symbol");
  }
}

static void primaryexp(LexState *ls, expdesc *v) {
  // primaryexp -> prefixexp { '.' NAME | '[' exp ']' | ':' NAME funcargs | funcargs } [ '::' text ]
  FuncState *fs = ls->fs;
  prefixexp(ls, v);
  for (;;) {
    switch (ls->t.token) {
      case '.':
        field(ls, v);
        break;
      case '[': {
        expdesc key;
        luaK_exp2anyreg(fs, v);
        yindex(ls, &key);
        luaK_indexed(fs, v, &key);
        break;
      }
      case ':': {
        expdesc key;
        luaX_next(ls);
        checkname(ls, &key);
        luaK_self(fs, v, &key);
        funcargs(ls, v);
        break;
      }
      case '(':
      case TK_STRING:
      case '{':
        luaK_exp2nextreg(fs, v);
        funcargs(ls, v);
        break;
      case TK_SAY:
        sayline(ls, v);
        return;  // nothing can follow a say line
      default:
        return;
    }
  }
}

static void simpleexp(LexState *ls, expdesc *v) {
  // simpleexp -> NUMBER | STRING | NIL | true | false | ... | constructor | FUNCTION body | primaryexp
  switch (ls->t.token) {
    case TK_NUMBER:
      init_exp(v, VKNUM, 0);
      v->u.nval = ls->t.seminfo.r;
      break;
    case TK_STRING:
      codestring(ls, v, ls->t.seminfo.ts);
      break;
    case TK_NIL:
      init_exp(v, VNIL, 0);
      break;
    case TK_TRUE:
      init_exp(v, VTRUE, 0);
      break;
    case TK_FALSE:
      init_exp(v, VFALSE, 0);
      break;
    case TK_DOTS: {
      FuncState *fs = ls->fs;
      check_condition(ls, fs->f->is_vararg != 0, "cannot use '...' outside a vararg function");
      fs->f->is_vararg &= ~VARARG_NEEDSARG;  // "..." is used: no "arg" table needed
      init_exp(v, VVARARG, luaK_codeABC(fs, OP_VARARG, 0, 1, 0));
      break;
    }
    case '{':
      constructor(ls, v);
      return;
    case TK_FUNCTION:
      luaX_next(ls);
      body(ls, v, 0, ls->linenumber);
      return;
    default:
      primaryexp(ls, v);
      return;
  }
  luaX_next(ls);
}

static UnOpr getunopr(int op) {
  switch (op) {
    case TK_NOT: return OPR_NOT;
    case '-': return OPR_MINUS;
    case '#': return OPR_LEN;
    default: return OPR_NOUNOPR;
  }
}

static BinOpr getbinopr(int op) {
  switch (op) {
    case '+': return OPR_ADD;
    case '-': return OPR_SUB;
    case '*': return OPR_MUL;
    case '/': return OPR_DIV;
    case '%': return OPR_MOD;
    case '^': return OPR_POW;
    case TK_CONCAT: return OPR_CONCAT;
    case TK_NE: return OPR_NE;
    case TK_EQ: return OPR_EQ;
    case '<': return OPR_LT;
    case TK_LE: return OPR_LE;
    case '>': return OPR_GT;
    case TK_GE: return OPR_GE;
    case TK_AND: return OPR_AND;
    case TK_OR: return OPR_OR;
    default: return OPR_NOBINOPR;
  }
}

static const struct {
  lu_byte left;   // left priority for each binary operator
  lu_byte right;  // right priority
} priority[] = {
    {6, 6}, {6, 6}, {7, 7}, {7, 7}, {7, 7},  // + - * / %
    {10, 9}, {5, 4},                         // ^ and .. (right associative)
    {3, 3}, {3, 3},                          // ~= ==
    {3, 3}, {3, 3}, {3, 3}, {3, 3},          // < <= > >=
    {2, 2}, {1, 1}                           // and or
};

static const int UNARY_PRIORITY = 8;

// subexpr -> (simpleexp | unop subexpr) { binop subexpr }, where binop binds tighter than 'limit'
static BinOpr subexpr(LexState *ls, expdesc *v, int limit) {
  enterlevel(ls);
  UnOpr uop = getunopr(ls->t.token);
  if (uop != OPR_NOUNOPR) {
    luaX_next(ls);
    subexpr(ls, v, UNARY_PRIORITY);
    luaK_prefix(ls->fs, uop, v);
  } else {
    simpleexp(ls, v);
  }
  BinOpr op = getbinopr(ls->t.token);
  while (op != OPR_NOBINOPR && priority[op].left > limit) {
    expdesc v2;
    luaX_next(ls);
    luaK_infix(ls->fs, op, v);
    BinOpr nextop = subexpr(ls, &v2, priority[op].right);
    luaK_posfix(ls->fs, op, v, &v2);
    op = nextop;
  }
  leavelevel(ls);
  return op;  // first operator not handled here
}

static void expr(LexState *ls, expdesc *v) { subexpr(ls, v, 0); }

// ---- rules for statements ----

static bool block_follow(int token) {
  switch (token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS:
      return true;
    default:
      return false;
  }
}

static void block(LexState *ls) {
  FuncState *fs = ls->fs;
  BlockCnt bl;
  enterblock(fs, &bl, 0);
  chunk(ls);
  lua_assert(bl.breaklist == NO_JUMP);
  leaveblock(fs);
}

// Chain of the variables on the left of an assignment.
struct LHS_assign {
  LHS_assign *prev;
  expdesc v;  // variable (global, local, upvalue or indexed)
};

// When a local that is a later target is also a table or key of an earlier indexed target,
// the earlier target uses a copy of the local's old value.
static void check_conflict(LexState *ls, LHS_assign *lh, expdesc *v) {
  FuncState *fs = ls->fs;
  int extra = fs->freereg;
  bool conflict = false;
  for (; lh; lh = lh->prev) {
    if (lh->v.k == VINDEXED) {
      if (lh->v.u.s.info == v->u.s.info) {
        conflict = true;
        lh->v.u.s.info = extra;
      }
      if (lh->v.u.s.aux == v->u.s.info) {
        conflict = true;
        lh->v.u.s.aux = extra;
      }
    }
  }
  if (conflict) {
    luaK_codeABC(fs, OP_MOVE, fs->freereg, v->u.s.info, 0);
    luaK_reserveregs(fs, 1);
  }
}

static void assignment(LexState *ls, LHS_assign *lh, int nvars) {
  expdesc e;
  check_condition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
  if (testnext(ls, ',')) {  // assignment -> ',' primaryexp assignment
    LHS_assign nv;
    nv.prev = lh;
    primaryexp(ls, &nv.v);
    if (nv.v.k == VLOCAL) check_conflict(ls, lh, &nv.v);
    luaY_checklimit(ls->fs, nvars, LUAI_MAXCCALLS - ls->L->nCcalls, "variables in assignment");
    assignment(ls, &nv, nvars + 1);
  } else {  // assignment -> '=' explist1
    checknext(ls, '=');
    int nexps = explist1(ls, &e);
    if (nexps != nvars) {
      adjust_assign(ls, nvars, nexps, &e);
      if (nexps > nvars) ls->fs->freereg -= nexps - nvars;  // remove extra values
    } else {
      luaK_setoneret(ls->fs, &e);  // close the last expression
      luaK_storevar(ls->fs, &lh->v, &e);
      return;
    }
  }
  init_exp(&e, VNONRELOC, ls->fs->freereg - 1);  // default assignment
  luaK_storevar(ls->fs, &lh->v, &e);
}

static int cond(LexState *ls) {
  // cond -> exp
  expdesc v;
  expr(ls, &v);
  if (v.k == VNIL) v.k = VFALSE;  // 'falses' are all equal here
  luaK_goiftrue(ls->fs, &v);
  return v.f;
}

static void breakstat(LexState *ls) {
  FuncState *fs = ls->fs;
  BlockCnt *bl = fs->bl;
  bool upval = false;
  while (bl && !bl->isbreakable) {
    upval |= bl->upval != 0;
    bl = bl->previous;
  }
  if (!bl) luaX_syntaxerror(ls, "no loop to break");
  if (upval) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  luaK_concat(fs, &bl->breaklist, luaK_jump(fs));
}

static void whilestat(LexState *ls, int line) {
  // whilestat -> WHILE cond DO block END
  FuncState *fs = ls->fs;
  BlockCnt bl;
  luaX_next(ls);
  int whileinit = luaK_getlabel(fs);
  int condexit = cond(ls);
  enterblock(fs, &bl, 1);
  checknext(ls, TK_DO);
  block(ls);
  luaK_patchlist(fs, luaK_jump(fs), whileinit);
  check_match(ls, TK_END, TK_WHILE, line);
  leaveblock(fs);
  luaK_patchtohere(fs, condexit);  // false conditions finish the loop
}

static void repeatstat(LexState *ls, int line) {
  // repeatstat -> REPEAT block UNTIL cond
  FuncState *fs = ls->fs;
  int repeat_init = luaK_getlabel(fs);
  BlockCnt bl1, bl2;
  enterblock(fs, &bl1, 1);  // loop block
  enterblock(fs, &bl2, 0);  // scope block: the condition sees the body's locals and globals
  luaX_next(ls);
  chunk(ls);
  check_match(ls, TK_UNTIL, TK_REPEAT, line);
  int condexit = cond(ls);
  if (!bl2.upval) {  // no upvalues?
    leaveblock(fs);
    luaK_patchlist(ls->fs, condexit, repeat_init);  // close the loop
  } else {  // complete semantics when there are upvalues
    breakstat(ls);  // if condition then break
    luaK_patchtohere(ls->fs, condexit);  // else...
    leaveblock(fs);  // finish scope...
    luaK_patchlist(ls->fs, luaK_jump(fs), repeat_init);  // and repeat
  }
  leaveblock(fs);  // finish loop
}

static int exp1(LexState *ls) {
  expdesc e;
  expr(ls, &e);
  int k = e.k;
  luaK_exp2nextreg(ls->fs, &e);
  return k;
}

static void forbody(LexState *ls, int base, int line, int nvars, bool isnum) {
  // forbody -> DO block
  BlockCnt bl;
  FuncState *fs = ls->fs;
  adjustlocalvars(ls, 3);  // control variables
  checknext(ls, TK_DO);
  int prep = isnum ? luaK_codeAsBx(fs, OP_FORPREP, base, NO_JUMP) : luaK_jump(fs);
  enterblock(fs, &bl, 0);  // scope for the declared variables
  adjustlocalvars(ls, nvars);
  luaK_reserveregs(fs, nvars);
  block(ls);
  leaveblock(fs);
  luaK_patchtohere(fs, prep);
  int endfor = isnum ? luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP)
                     : luaK_codeABC(fs, OP_TFORLOOP, base, 0, nvars);
  luaK_fixline(fs, line);  // pretend that the loop instruction starts the loop
  luaK_patchlist(fs, isnum ? endfor : luaK_jump(fs), prep + 1);
}

static void fornum(LexState *ls, TString *varname, int line) {
  // fornum -> NAME = exp1, exp1 [, exp1] forbody
  FuncState *fs = ls->fs;
  int base = fs->freereg;
  new_localvarliteral(ls, "(for index)", 0);
  new_localvarliteral(ls, "(for limit)", 1);
  new_localvarliteral(ls, "(for step)", 2);
  new_localvar(ls, varname, 3);
  checknext(ls, '=');
  exp1(ls);  // initial value
  checknext(ls, ',');
  exp1(ls);  // limit
  if (testnext(ls, ',')) {
    exp1(ls);  // optional step
  } else {  // default step = 1
    luaK_codeABx(fs, OP_LOADK, fs->freereg, luaK_numberK(fs, 1));
    luaK_reserveregs(fs, 1);
  }
  forbody(ls, base, line, 1, true);
}

static void forlist(LexState *ls, TString *indexname) {
  // forlist -> NAME {, NAME} IN explist1 forbody
  FuncState *fs = ls->fs;
  expdesc e;
  int nvars = 0;
  int base = fs->freereg;
  new_localvarliteral(ls, "(for generator)", nvars++);
  new_localvarliteral(ls, "(for state)", nvars++);
  new_localvarliteral(ls, "(for control)", nvars++);
  new_localvar(ls, indexname, nvars++);
  while (testnext(ls, ',')) new_localvar(ls, str_checkname(ls), nvars++);
  checknext(ls, TK_IN);
  int line = ls->linenumber;
  adjust_assign(ls, 3, explist1(ls, &e), &e);
  luaK_checkstack(fs, 3);  // extra space to call the generator
  forbody(ls, base, line, nvars - 3, false);
}

static void forstat(LexState *ls, int line) {
  // forstat -> FOR (fornum | forlist) END
  FuncState *fs = ls->fs;
  BlockCnt bl;
  enterblock(fs, &bl, 1);  // scope for the loop and control variables
  luaX_next(ls);
  TString *varname = str_checkname(ls);
  switch (ls->t.token) {
    case '=':
      fornum(ls, varname, line);
      break;
    case ',':
    case TK_IN:
      forlist(ls, varname);
      break;
    default:
      luaX_syntaxerror(ls, "'=' or 'in' expected");
  }
  check_match(ls, TK_END, TK_FOR, line);
  leaveblock(fs);  // the loop scope ('break' jumps to this point)
}

static int test_then_block(LexState *ls) {
  // test_then_block -> [IF | ELSEIF] cond THEN block
  luaX_next(ls);
  int condexit = cond(ls);
  checknext(ls, TK_THEN);
  block(ls);
  return condexit;
}

static void ifstat(LexState *ls, int line) {
  // ifstat -> IF cond THEN block {ELSEIF cond THEN block} [ELSE block] END
  FuncState *fs = ls->fs;
  int escapelist = NO_JUMP;
  int flist = test_then_block(ls);
  while (ls->t.token == TK_ELSEIF) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, flist);
    flist = test_then_block(ls);
  }
  if (ls->t.token == TK_ELSE) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, flist);
    luaX_next(ls);
    block(ls);
  } else {
    luaK_concat(fs, &escapelist, flist);
  }
  luaK_patchtohere(fs, escapelist);
  check_match(ls, TK_END, TK_IF, line);
}

static void localfunc(LexState *ls) {
  expdesc v, b;
  FuncState *fs = ls->fs;
  new_localvar(ls, str_checkname(ls), 0);
  init_exp(&v, VLOCAL, fs->freereg);
  luaK_reserveregs(fs, 1);
  adjustlocalvars(ls, 1);  // the body sees the function's own name
  body(ls, &b, 0, ls->linenumber);
  luaK_storevar(fs, &v, &b);
  getlocvar(fs, fs->nactvar - 1).startpc = fs->pc;  // debug information only sees the variable after this point
}

static void localstat(LexState *ls) {
  // stat -> LOCAL NAME {',' NAME} ['=' explist1]
  int nvars = 0;
  int nexps;
  expdesc e;
  do {
    new_localvar(ls, str_checkname(ls), nvars++);
  } while (testnext(ls, ','));
  if (testnext(ls, '=')) {
    nexps = explist1(ls, &e);
  } else {
    e.k = VVOID;
    nexps = 0;
  }
  adjust_assign(ls, nvars, nexps, &e);
  adjustlocalvars(ls, nvars);
}

static bool funcname(LexState *ls, expdesc *v) {
  // funcname -> NAME {field} [':' NAME]
  bool needself = false;
  singlevar(ls, v);  // a first name found nowhere is an unknown variable
  while (ls->t.token == '.') field(ls, v);
  if (ls->t.token == ':') {
    needself = true;
    field(ls, v);
  }
  return needself;
}

static void funcstat(LexState *ls, int line) {
  // funcstat -> FUNCTION funcname body
  expdesc v, b;
  luaX_next(ls);  // skip FUNCTION
  bool needself = funcname(ls, &v);
  body(ls, &b, needself, line);
  luaK_storevar(ls->fs, &v, &b);
  luaK_fixline(ls->fs, line);  // the definition "happens" in the first line
}

static void new_globalvar(LexState *ls) {
  TString *name = str_checkname(ls);
  FuncState *fs = ls->fs;
  expdesc v;
  if (singlevaraux(fs, fs, name, &v, 1) != 0)
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "variable \"%s\" already defined", getstr(name)));
  activateglobal(ls, name);  // active at once: a repeated name is already defined
}

static void globalstat(LexState *ls) {
  // globalstat -> GLOBAL NAME {',' NAME}
  do {
    new_globalvar(ls);
  } while (testnext(ls, ','));
}

static void globalfunc(LexState *ls, int isself, int line) {
  // globalfunc -> NAME body, for GLOBAL FUNCTION (no self) and HANDLER (implicit self)
  TString *name = str_checkname(ls);
  FuncState *fs = ls->fs;
  activateglobal(ls, name);  // before the body, so that it can call itself
  expdesc v, b;
  init_exp(&v, VGLOBAL, luaK_stringK(fs, name));
  body(ls, &b, isself, ls->linenumber);
  luaK_storevar(fs, &v, &b);
  luaK_fixline(fs, line);
}

static void exprstat(LexState *ls) {
  // stat -> func | assignment | say line
  FuncState *fs = ls->fs;
  LHS_assign v;
  primaryexp(ls, &v.v);
  if (v.v.k == VCALL) {  // a call statement uses no results
    SETARG_C(getcode(fs, &v.v), 1);
  } else {
    v.prev = nullptr;
    assignment(ls, &v, 1);
  }
}

static void retstat(LexState *ls) {
  // stat -> RETURN explist
  FuncState *fs = ls->fs;
  expdesc e;
  int first, nret;  // registers with returned values
  luaX_next(ls);
  if (block_follow(ls->t.token) || ls->t.token == ';') {
    first = nret = 0;  // return no values
  } else {
    nret = explist1(ls, &e);
    if (hasmultret(e.k)) {
      luaK_setmultret(fs, &e);
      if (e.k == VCALL && nret == 1) {  // tail call?
        SET_OPCODE(getcode(fs, &e), OP_TAILCALL);
        lua_assert(GETARG_A(getcode(fs, &e)) == fs->nactvar);
      }
      first = fs->nactvar;
      nret = LUA_MULTRET;  // return all values
    } else if (nret == 1) {
      first = luaK_exp2anyreg(fs, &e);
    } else {
      luaK_exp2nextreg(fs, &e);  // values must go to the stack
      first = fs->nactvar;
      lua_assert(nret == fs->freereg - first);
    }
  }
  luaK_ret(fs, first, nret);
}

static int statement(LexState *ls) {
  int line = ls->linenumber;  // may be needed for error messages
  switch (ls->t.token) {
    case TK_IF:
      ifstat(ls, line);
      return 0;
    case TK_WHILE:
      whilestat(ls, line);
      return 0;
    case TK_DO:
      luaX_next(ls);
      block(ls);
      check_match(ls, TK_END, TK_DO, line);
      return 0;
    case TK_FOR:
      forstat(ls, line);
      return 0;
    case TK_REPEAT:
      repeatstat(ls, line);
      return 0;
    case TK_FUNCTION:
      funcstat(ls, line);
      return 0;
    case TK_LOCAL:
      luaX_next(ls);
      if (testnext(ls, TK_FUNCTION))
        localfunc(ls);
      else
        localstat(ls);
      return 0;
    case TK_GLOBAL:
      luaX_next(ls);
      if (testnext(ls, TK_FUNCTION))
        globalfunc(ls, 0, line);
      else
        globalstat(ls);
      return 0;
    case TK_HANDLER:
      luaX_next(ls);
      globalfunc(ls, 1, line);
      return 0;
    case TK_RETURN:
      retstat(ls);
      return 1;  // must be the last statement
    case TK_BREAK:
      luaX_next(ls);
      breakstat(ls);
      return 1;  // must be the last statement
    default:
      exprstat(ls);
      return 0;
  }
}

static void chunk(LexState *ls) {
  // chunk -> { stat [';'] }
  bool islast = false;
  enterlevel(ls);
  while (!islast && !block_follow(ls->t.token)) {
    islast = statement(ls) != 0;
    testnext(ls, ';');
    lua_assert(ls->fs->f->maxstacksize >= ls->fs->freereg && ls->fs->freereg >= ls->fs->nactvar);
    ls->fs->freereg = ls->fs->nactvar;  // free registers
  }
  leavelevel(ls);
}
