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
  block = (*g->frealloc)(g->ud, block, osize, nsize);
  if (block == NULL && nsize > 0) luaD_throw(L, LUA_ERRMEM);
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
