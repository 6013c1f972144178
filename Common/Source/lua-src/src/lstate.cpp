// Creating and closing a state and its threads.
#include "lstate.h"

#include <cstddef>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lhost.h"
#include "llex.h"
#include "lmem.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

namespace {

// The main thread and the global state, allocated as one block.
struct LG {
  // Must stay the first member, because close_state hands L itself to the allocator as the address
  // of the whole block.
  lua_State l;
  global_State g;
};

}  // namespace

size_t luaE_mainblocksize() { return sizeof(LG); }

// Builds the call records and the stack of L1, charging the memory to L; both may be the same
// thread. Each size is stored only after its allocation has succeeded, so after a memory error
// freestack still finds the null pointers and zero sizes of preinit_state for whatever was not
// obtained.
static void stack_init(lua_State *L1, lua_State *L) {
  L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
  L1->ci = L1->base_ci;
  L1->size_ci = BASIC_CI_SIZE;
  L1->end_ci = L1->base_ci + L1->size_ci - 1;
  L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TValue);
  L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
  for (int i = 0; i < L1->stacksize; i++) setnilvalue(L1->stack + i);
  L1->top = L1->stack;
  // Points at the last ordinary slot: of BASIC_STACK_SIZE + 10 slots this is number
  // BASIC_STACK_SIZE - 1, and the 10 behind it stay in reserve.
  L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
  CallInfo *ci = L1->ci;
  ci->func = L1->top;
  setnilvalue(L1->top++);  // the function slot of the first record
  L1->base = ci->base = L1->top;
  ci->top = L1->top + LUA_MINSTACK;
  ci->savedpc = NULL;
  ci->nresults = 0;
  ci->tailcalls = 0;
}

static void freestack(lua_State *L, lua_State *L1) {
  luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
  luaM_freearray(L, L1->stack, L1->stacksize, TValue);
}

static void f_luaopen(lua_State *L, void *ud) {
  (void)ud;
  global_State *g = G(L);
  stack_init(L, L);
  sethvalue(L, gt(L), luaH_new(L, 0, 2));
  sethvalue(L, registry(L), luaH_new(L, 0, 2));
  // The string table has no buckets until this call, so it must come before the first string is
  // created.
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  // Interned and fixed now, so that a later memory error finds its message in the table without
  // allocating.
  luaS_fix(luaS_newliteral(L, MEMERRMSG));
  g->GCthreshold = 4 * g->totalbytes;
}

// Allocates nothing and so cannot raise an error; the thread can then be released even if its
// stack is never built.
static void preinit_state(lua_State *L, global_State *g) {
  G(L) = g;
  L->stack = NULL;
  L->stack_last = NULL;
  L->stacksize = 0;
  L->top = NULL;
  L->base = NULL;
  L->errorJmp = NULL;
  L->hook = NULL;
  L->hookmask = 0;
  L->basehookcount = 0;
  L->allowhook = 1;
  resethookcount(L);
  L->openupval = NULL;
  L->size_ci = 0;
  L->nCcalls = L->baseCcalls = 0;
  L->status = 0;
  L->pendingstatus = 0;
  L->base_ci = L->ci = L->end_ci = NULL;
  L->savedpc = NULL;
  L->errfunc = 0;
  L->gclist = NULL;
  setnilvalue(gt(L));
  setnilvalue(&L->env);
}

// Also called by lua_newstate when f_luaopen fails partway, so the stack and the string table may
// still be empty here.
static void close_state(lua_State *L) {
  global_State *g = G(L);
  luaM_releasecache(L);
  g->cachedbytes = LUAM_NOCACHE;  // what is freed from here on goes straight back
  luaF_close(L, L->stack);  // close all upvalues of this thread
  luaC_freeall(L);
  lua_assert(g->rootgc == obj2gco(L));
  lua_assert(g->strt.nuse == 0);
  luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, TString *);
  luaZ_freebuffer(L, &g->buff);
  freestack(L, L);
  luaM_releasecache(L);
  lua_assert(g->totalbytes == sizeof(LG));
  (*g->frealloc)(g->ud, L, sizeof(LG), 0);
}

lua_State *luaE_newthread(lua_State *L) {
  lua_State *L1 = cast(lua_State *, luaM_malloc(L, sizeof(lua_State)));
  // Linked before stack_init, so that a memory error there leaves the thread in the collector's
  // list instead of losing it.
  luaC_link(L, obj2gco(L1), LUA_TTHREAD);
  preinit_state(L1, G(L));
  stack_init(L1, L);
  setobj2n(L, gt(L1), gt(L));  // share the globals table
  L1->hookmask = L->hookmask;
  L1->basehookcount = L->basehookcount;
  L1->hook = L->hook;
  // The counter was loaded from a zero base count in preinit_state, so it is reloaded from the
  // inherited one.
  resethookcount(L1);
  lua_assert(iswhite(obj2gco(L1)));
  return L1;
}

// Open upvalues point into the stack of L1, so they are closed before it is freed. Not meant for
// the main thread, whose memory belongs to the LG block.
void luaE_freethread(lua_State *L, lua_State *L1) {
  luaF_close(L1, L1->stack);
  lua_assert(L1->openupval == NULL);
  freestack(L, L1);
  luaM_freemem(L, L1, sizeof(lua_State));
}

LUA_API lua_State *lua_newstate(void *ud) {
  void *l = ScriptAlloc(ud, NULL, 0, sizeof(LG));
  if (l == NULL) return NULL;
  LG *lg = static_cast<LG *>(l);
  lua_State *L = &lg->l;
  global_State *g = &lg->g;
  L->next = NULL;
  L->tt = LUA_TTHREAD;
  g->currentwhite = bit2mask(WHITE0BIT, FIXEDBIT);
  L->marked = luaC_white(g);
  set2bits(L->marked, FIXEDBIT, SFIXEDBIT);
  preinit_state(L, g);
  g->frealloc = ScriptAlloc;
  g->ud = ud;
  g->mainthread = L;
  // An empty circular list: the head is its own neighbour on both sides.
  g->uvhead.u.l.prev = &g->uvhead;
  g->uvhead.u.l.next = &g->uvhead;
  g->GCthreshold = 0;  // not opened yet
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = NULL;
  setnilvalue(registry(L));
  luaZ_initbuffer(L, &g->buff);
  g->panic = NULL;
  g->gcstate = GCSpause;
  g->rootgc = obj2gco(L);
  g->sweepstrgc = 0;
  g->sweepgc = &g->rootgc;
  g->gray = NULL;
  g->grayagain = NULL;
  g->weak = NULL;
  g->tmudata = NULL;
  // The block came straight from ScriptAlloc, so it is counted by hand; close_state expects
  // exactly this total at the end.
  g->totalbytes = sizeof(LG);
  g->estimate = 0;
  g->gcdept = 0;
  g->gcpause = 200;
  g->gcstepmul = 200;
  g->printfn = NULL;
  g->printud = NULL;
  for (int i = 0; i < LUAM_SMALLCLASSES; i++) g->freeblocks[i] = NULL;
  g->cachedbytes = 0;
  for (int i = 0; i < NUM_TAGS; i++) g->mt[i] = NULL;
  for (int i = 0; i < TM_N; i++) g->tmname[i] = NULL;
  // Every field that close_state reads has to be set before this call, since an error inside leads
  // straight to it.
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    close_state(L);  // memory error while opening
    L = NULL;
  }
  return L;
}

static void callallpendingfinalizers(lua_State *L, void *ud) {
  (void)ud;
  luaC_callGCTM(L);
}

LUA_API void lua_close(lua_State *L) {
  L = G(L)->mainthread;  // only the main thread can be closed
  lua_lock(L);
  luaF_close(L, L->stack);
  luaC_separateudata(L, 1);  // every userdata with a finaliser
  L->errfunc = 0;
  // An error in a finaliser ends the protected run with a nonzero status. The call chain and stack
  // are then reset to the base record and the remaining finalisers get another run, until one
  // finishes without error.
  do {
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = L->baseCcalls = 0;
  } while (luaD_rawrunprotected(L, callallpendingfinalizers, NULL) != 0);
  lua_assert(G(L)->tmudata == NULL);
  close_state(L);
}
