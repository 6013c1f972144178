// The memory wrapper over the state's allocator.
#include "lmem.h"

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"

#define MINSIZEARRAY 4

void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elems, int limit, const char *errormsg) {
  int newsize;
  if (*size >= limit / 2) {
    if (*size >= limit) luaG_runerror(L, "%s", errormsg);
    newsize = limit;
  } else {
    newsize = (*size) * 2;
    if (newsize < MINSIZEARRAY) newsize = MINSIZEARRAY;
  }
  void *newblock = luaM_reallocv(L, block, *size, newsize, size_elems);
  *size = newsize;
  return newblock;
}

void *luaM_toobig(lua_State *L) {
  luaG_runerror(L, "memory allocation error: block too big");
}

void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize) {
  global_State *g = G(L);
  lua_assert((osize == 0) == (block == NULL));
  void *newblock = (*g->frealloc)(g->ud, block, osize, nsize);
  if (newblock == NULL && nsize > 0) {
    // The heap moves a block to shrink it, so a smaller block can be out of
    // reach when memory is short. The old one serves as well (it is only
    // larger than asked), and what shrinks (stacks, buffers, arrays trimmed
    // by the collector and the compiler) must never fail for want of memory.
    if (block == NULL || nsize > osize) luaD_throw(L, LUA_ERRMEM);
    newblock = block;
  }
  block = newblock;
  lua_assert((nsize == 0) == (block == NULL));
  g->totalbytes = (g->totalbytes - osize) + nsize;
  // Once marking has ended, the estimate counts the bytes live at that
  // moment; every release from then on (by the sweep or by the program,
  // such as the compiler trimming its arrays) leaves it, or the estimate
  // would outgrow the memory in use.
  if (nsize < osize && g->gcstate >= GCSsweepstring) {
    lu_mem released = osize - nsize;
    g->estimate = (g->estimate > released) ? g->estimate - released : 0;
  }
  return block;
}

void *luaM_tryalloc(lua_State *L, size_t size) {
  global_State *g = G(L);
  lua_assert(size > 0);
  void *block = (*g->frealloc)(g->ud, NULL, 0, size);
  if (block != NULL) g->totalbytes += size;
  return block;
}
