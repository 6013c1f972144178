// Parser of the script dialect: turns source text into a function prototype.
#pragma once

#include "llimits.h"
#include "lobject.h"
#include "lzio.h"

// Kinds of expression descriptors.
enum expkind {
  VVOID,        // no value
  VNIL,
  VTRUE,
  VFALSE,
  VK,           // info = index of the constant in 'k'
  VKNUM,        // nval = numerical value
  VLOCAL,       // info = local register
  VUPVAL,       // info = index of the upvalue in 'upvalues'
  VGLOBAL,      // info = index of the global name in 'k'
  VINDEXED,     // info = table register; aux = index register (or 'k')
  VJMP,         // info = instruction pc
  VRELOCABLE,   // info = instruction pc
  VNONRELOC,    // info = result register
  VCALL,        // info = instruction pc
  VVARARG       // info = instruction pc
};

struct expdesc {
  expkind k;
  union {
    struct {
      int info, aux;
    } s;
    lua_Number nval;
  } u;
  int t;  // patch list of 'exit when true'
  int f;  // patch list of 'exit when false'
};

struct upvaldesc {
  lu_byte k;
  lu_byte info;
};

struct BlockCnt;  // defined in lparser.cpp
struct LexState;

// State of a function being compiled.
struct FuncState {
  Proto *f;                 // current function header
  Table *h;                 // table to find (and reuse) elements in 'k'
  FuncState *prev;          // enclosing function
  LexState *ls;             // lexical state
  lua_State *L;             // copy of the Lua state
  BlockCnt *bl;             // chain of current blocks
  int pc;                   // next position to code (equivalent to 'ncode')
  int lasttarget;           // pc of the last jump target
  int jpc;                  // list of pending jumps to 'pc'
  int freereg;              // first free register
  int nk;                   // number of elements in 'k'
  int np;                   // number of elements in 'p'
  short nlocvars;           // number of elements in 'locvars'
  lu_byte nactvar;          // number of active local variables
  short nglovars;           // number of names in 'glovars'
  lu_byte nactglo;          // number of active declared globals
  upvaldesc upvalues[LUAI_MAXUPVALUES];   // upvalues
  unsigned short actvar[LUAI_MAXVARS];    // declared-variable stack
  unsigned short actglo[LUAI_MAXVARS];    // active declared globals (indices into 'glovars')
};

Proto *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff, const char *name);
