// Prototypes, closures and upvalues.
#include "lfunc.h"

#include <cstddef>

#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

Closure *luaF_newCclosure(lua_State *L, int nelems, Table *e) {
  Closure *c = cast(Closure *, luaM_malloc(L, sizeCclosure(nelems)));
  // Nothing after this link allocates, so no collection can run while the fields are still unset.
  luaC_link(L, obj2gco(c), LUA_TFUNCTION);
  c->c.isC = 1;
  c->c.env = e;
  // luaF_freeclosure works out the block's size from this byte, so nelems must not exceed 255.
  c->c.nupvalues = cast_byte(nelems);
  c->c.gclist = NULL;
  for (int i = 0; i < nelems; i++) setnilvalue(&c->c.upvalue[i]);
  return c;
}

Closure *luaF_newLclosure(lua_State *L, int nelems, Table *e) {
  Closure *c = cast(Closure *, luaM_malloc(L, sizeLclosure(nelems)));
  luaC_link(L, obj2gco(c), LUA_TFUNCTION);
  c->l.isC = 0;
  c->l.env = e;
  c->l.nupvalues = cast_byte(nelems);
  c->l.gclist = NULL;
  // The prototype and upvalues stay null until the caller sets them; the collector's traversal
  // skips null ones.
  c->l.p = NULL;
  while (nelems--) c->l.upvals[nelems] = NULL;
  return c;
}

Closure *luaF_clonelclosure(Closure *c, lua_State *L) {
  lua_assert(!c->l.isC);
  lua_assert(c->l.nupvalues == 0);
  Closure *n = luaF_newLclosure(L, 0, c->l.env);
  n->l.p = c->l.p;
  return n;
}

// Creates an upvalue that is closed from the start: v points to its own value, not to a stack
// slot.
UpVal *luaF_newupval(lua_State *L) {
  UpVal *uv = luaM_new(L, UpVal);
  luaC_link(L, obj2gco(uv), LUA_TUPVAL);
  uv->v = &uv->u.value;
  setnilvalue(uv->v);
  return uv;
}

// Returns the one open upvalue for a stack slot, so closures capturing the same variable share it.
// The list runs from the highest level down: with levels 9, 7 and 4 open, a search for 5 stops at
// 4 and inserts between 7 and 4.
UpVal *luaF_findupval(lua_State *L, StkId level) {
  global_State *g = G(L);
  GCObject **pp = &L->openupval;
  UpVal *p;
  while (*pp != NULL && (p = ngcotouv(*pp))->v >= level) {
    lua_assert(p->v != &p->u.value);
    if (p->v == level) {
      if (isdead(g, obj2gco(p))) changewhite(obj2gco(p));  // revive it
      return p;
    }
    pp = &p->next;
  }
  UpVal *uv = luaM_new(L, UpVal);
  // Set by hand instead of through luaC_link, because an open upvalue belongs on its thread's
  // list, not on the collector's object list.
  uv->tt = LUA_TUPVAL;
  uv->marked = luaC_white(g);
  uv->v = level;
  uv->next = *pp;  // chain it in the thread's list, sorted by level
  *pp = obj2gco(uv);
  uv->u.l.prev = &g->uvhead;  // and in the state's doubly linked list
  uv->u.l.next = g->uvhead.u.l.next;
  uv->u.l.next->u.l.prev = uv;
  g->uvhead.u.l.next = uv;
  lua_assert(uv->u.l.next->u.l.prev == uv && uv->u.l.prev->u.l.next == uv);
  return uv;
}

static void unlinkupval(UpVal *uv) {
  lua_assert(uv->u.l.next->u.l.prev == uv && uv->u.l.prev->u.l.next == uv);
  uv->u.l.next->u.l.prev = uv->u.l.prev;
  uv->u.l.prev->u.l.next = uv->u.l.next;
}

void luaF_freeupval(lua_State *L, UpVal *uv) {
  if (uv->v != &uv->u.value) unlinkupval(uv);  // still open
  luaM_free(L, uv);
}

// Closes every open upvalue at or above level. As the list is sorted downwards, the loop can stop
// at the first lower one.
void luaF_close(lua_State *L, StkId level) {
  UpVal *uv;
  global_State *g = G(L);
  while (L->openupval != NULL && (uv = ngcotouv(L->openupval))->v >= level) {
    GCObject *o = obj2gco(uv);
    lua_assert(!isblack(o) && uv->v != &uv->u.value);
    // Must leave the thread's list first, since the upvalue is then either freed or has its next
    // field reused by luaC_linkupval.
    L->openupval = uv->next;
    if (isdead(g, o)) {
      luaF_freeupval(L, uv);
    } else {
      // The list links share storage with u.value, so unlinking has to come before the value is
      // copied in.
      unlinkupval(uv);
      setobj(L, &uv->u.value, uv->v);
      uv->v = &uv->u.value;
      luaC_linkupval(L, uv);
    }
  }
}

// Every array starts null with a zero size, so a prototype can be traversed or freed before it is
// completely built.
Proto *luaF_newproto(lua_State *L) {
  Proto *f = luaM_new(L, Proto);
  luaC_link(L, obj2gco(f), LUA_TPROTO);
  f->k = NULL;
  f->sizek = 0;
  f->p = NULL;
  f->sizep = 0;
  f->code = NULL;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->nups = 0;
  f->upvalues = NULL;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->lineinfo = NULL;
  f->sizelocvars = 0;
  f->locvars = NULL;
  f->glovars = NULL;
  f->sizeglovars = 0;
  f->linedefined = 0;
  f->lastlinedefined = 0;
  f->source = NULL;
  f->docstring = NULL;
  f->paramdocs = NULL;
  f->sizeparamdocs = 0;
  f->gclist = NULL;
  return f;
}

int luaF_paramdocslen(const Proto *f) { return f->paramdocs != NULL ? f->sizeparamdocs : 0; }

void luaF_freeproto(lua_State *L, Proto *f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto *);
  luaM_freearray(L, f->k, f->sizek, TValue);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, struct LocVar);
  luaM_freearray(L, f->glovars, f->sizeglovars, TString *);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString *);
  if (f->paramdocs != NULL) luaM_freearray(L, f->paramdocs, luaF_paramdocslen(f), TString *);
  luaM_free(L, f);
}

void luaF_freeclosure(lua_State *L, Closure *c) {
  int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_freemem(L, c, size);
}

// Counts from 1 among the variables active at pc, and relies on locvars being sorted by startpc.
// With ranges a 0-10, b 2-5 and c 6-10, number 2 at pc 7 skips b and gives c.
const char *luaF_getlocalname(const Proto *f, int local_number, int pc) {
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {  // is variable active?
      local_number--;
      if (local_number == 0) return getstr(f->locvars[i].varname);
    }
  }
  return NULL;
}
