// The state of the script VM: threads (lua_State) and the global state.
#pragma once

#include "lmem.h"
#include "lobject.h"
#include "ltm.h"
#include "lua.h"
#include "lzio.h"

struct lua_longjmp;  // error-recovery record (ldo)

// Table of globals of a thread.
#define gt(L) (&L->l_gt)
// Registry of the state.
#define registry(L) (&G(L)->l_registry)

// Slots kept beyond the last usable stack slot.
#define EXTRA_STACK 10

#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

struct stringtable {
  GCObject **hash;
  lu_int32 nuse;
  int size;
};

// Information about a call.
struct CallInfo {
  StkId base;  // base of this function
  StkId func;  // function slot
  StkId top;   // top of this function's frame
  const Instruction *savedpc;
  int nresults;  // wanted results
  int tailcalls;  // tail calls lost under this entry
};

#define curr_func(L) (clvalue(L->ci->func))
#define ci_func(ci) (clvalue((ci)->func))
#define f_isLua(ci) (!ci_func(ci)->c.isC)
#define isLua(ci) (ttisfunction((ci)->func) && f_isLua(ci))

struct global_State {
  stringtable strt;
  lua_Alloc frealloc;
  void *ud;
  lu_byte currentwhite;
  lu_byte gcstate;
  int sweepstrgc;  // position of the sweep in the string table
  GCObject *rootgc;
  GCObject **sweepgc;
  GCObject *gray;
  GCObject *grayagain;
  GCObject *weak;
  GCObject *tmudata;  // last element of the circular list of userdata to finalise
  Mbuffer buff;       // concatenation buffer
  lu_mem GCthreshold;
  lu_mem totalbytes;
  lu_mem estimate;
  lu_mem gcdept;
  int gcpause;
  int gcstepmul;
  lua_CFunction panic;
  TValue l_registry;
  struct lua_State *mainthread;
  UpVal uvhead;  // head of the list of all open upvalues
  struct Table *mt[NUM_TAGS];
  TString *tmname[TM_N];
  // Print function of the base library (null: standard output).
  lua_PrintFunction printfn;
  void *printud;
  // Small blocks the VM has freed, kept for its next requests (lmem).
  void *freeblocks[LUAM_SMALLCLASSES];
  lu_mem cachedbytes;  // bytes held in freeblocks (not in totalbytes)
};

struct lua_State {
  CommonHeader;
  lu_byte status;
  lu_byte pendingstatus;  // the yield that the running C function asks for
  StkId top;
  StkId base;
  global_State *l_G;
  CallInfo *ci;
  const Instruction *savedpc;
  StkId stack_last;
  StkId stack;
  CallInfo *end_ci;
  CallInfo *base_ci;
  int stacksize;
  int size_ci;
  unsigned short nCcalls;
  unsigned short baseCcalls;
  lu_byte hookmask;
  lu_byte allowhook;
  int basehookcount;
  int hookcount;
  lua_Hook hook;
  TValue l_gt;
  TValue env;  // temporary place for environments
  GCObject *openupval;
  GCObject *gclist;
  struct lua_longjmp *errorJmp;
  ptrdiff_t errfunc;
};

#define G(L) (L->l_G)

// Every collectable object.
union GCObject {
  GCheader gch;
  union TString ts;
  union Udata u;
  union Closure cl;
  struct Table h;
  struct Proto p;
  struct UpVal uv;
  struct lua_State th;
};

#define rawgco2ts(o) check_exp((o)->gch.tt == LUA_TSTRING, &((o)->ts))
#define gco2ts(o) (&rawgco2ts(o)->tsv)
#define rawgco2u(o) check_exp((o)->gch.tt == LUA_TUSERDATA, &((o)->u))
#define gco2u(o) (&rawgco2u(o)->uv)
#define gco2cl(o) check_exp((o)->gch.tt == LUA_TFUNCTION, &((o)->cl))
#define gco2h(o) check_exp((o)->gch.tt == LUA_TTABLE, &((o)->h))
#define gco2p(o) check_exp((o)->gch.tt == LUA_TPROTO, &((o)->p))
#define gco2uv(o) check_exp((o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define ngcotouv(o) check_exp((o) == NULL || (o)->gch.tt == LUA_TUPVAL, &((o)->uv))
#define gco2th(o) check_exp((o)->gch.tt == LUA_TTHREAD, &((o)->th))

#define obj2gco(v) (cast(GCObject *, (v)))

lua_State *luaE_newthread(lua_State *L);
void luaE_freethread(lua_State *L, lua_State *L1);

// Size of the main block: the main thread followed by the global state.
size_t luaE_mainblocksize();
