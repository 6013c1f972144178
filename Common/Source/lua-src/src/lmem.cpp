// The memory wrapper over the state's allocator.
#include "lmem.h"

#include <cstring>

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

// Granules of a small request (1 to LUAM_SMALLCLASSES), or 0 for a larger one.
static inline size_t smallclass(size_t n) {
  return (n != 0 && n <= LUAM_SMALLCLASSES * 16) ? (n + 15) >> 4 : 0;
}

// Whether the lists may keep one more block.
static inline bool roomtokeep(const global_State *g) {
  return g->cachedbytes < 2 * g->totalbytes || g->cachedbytes < LUAM_MINCACHE;
}

void luaM_releasecache(lua_State *L) {
  global_State *g = G(L);
  for (int c = 0; c < LUAM_SMALLCLASSES; c++) {
    void *p = g->freeblocks[c];
    while (p != NULL) {
      void *next = *cast(void **, p);
      (*g->frealloc)(g->ud, p, cast(size_t, c + 1) * 16, 0);
      p = next;
    }
    g->freeblocks[c] = NULL;
  }
  g->cachedbytes = 0;
}

// A block of n bytes from the heap (rounded up to its granules when small);
// null when there is none, the kept blocks given back first.
static void *heapblock(global_State *g, lua_State *L, size_t n) {
  size_t c = smallclass(n);
  if (c != 0) n = c * 16;
  void *p = (*g->frealloc)(g->ud, NULL, 0, n);
  if (p == NULL && g->cachedbytes != 0) {
    luaM_releasecache(L);
    p = (*g->frealloc)(g->ud, NULL, 0, n);
  }
  return p;
}

// A block of n bytes (n > 0): a kept one of its size when there is one.
[[gnu::always_inline]] static inline void *getblock(global_State *g, lua_State *L, size_t n) {
  size_t c = smallclass(n);
  if (c != 0) {
    void *p = g->freeblocks[c - 1];
    if (p != NULL) {
      g->freeblocks[c - 1] = *cast(void **, p);
      g->cachedbytes -= c * 16;
      return p;
    }
  }
  return heapblock(g, L, n);
}

// Frees a block of n bytes: a small one is kept while the lists hold less
// than the VM has in use.
[[gnu::always_inline]] static inline void putblock(global_State *g, void *p, size_t n) {
  size_t c = smallclass(n);
  if (c != 0) {
    if (roomtokeep(g)) {
      *cast(void **, p) = g->freeblocks[c - 1];
      g->freeblocks[c - 1] = p;
      g->cachedbytes += c * 16;
      return;
    }
    n = c * 16;  // the size it was asked for with
  }
  (*g->frealloc)(g->ud, p, n, 0);
}

// A block that changes size.
[[gnu::noinline]] static void *reallocslow(lua_State *L, void *block, size_t osize, size_t nsize) {
  global_State *g = G(L);
  void *newblock;
  lua_assert(block != NULL && nsize != 0);  // new and freed blocks take the paths above
  if (smallclass(osize) == 0 && smallclass(nsize) == 0) {
    newblock = (*g->frealloc)(g->ud, block, osize, nsize);
    if (newblock == NULL && g->cachedbytes != 0) {
      luaM_releasecache(L);
      newblock = (*g->frealloc)(g->ud, block, osize, nsize);
    }
  } else if (smallclass(osize) == smallclass(nsize)) {
    newblock = block;  // the block has room for the new size already
  } else {
    newblock = getblock(g, L, nsize);
    if (newblock != NULL) {
      std::memcpy(newblock, block, osize < nsize ? osize : nsize);
      putblock(g, block, osize);
    }
  }
  if (newblock == NULL && nsize > 0) {
    // The heap moves a block to shrink it, so a smaller block can be out of
    // reach when memory is short. The old one serves as well (it is only
    // larger than asked), and what shrinks (stacks, buffers, arrays trimmed
    // by the collector and the compiler) must never fail for want of memory.
    if (nsize > osize) luaD_throw(L, LUA_ERRMEM);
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

// A new block when no kept one fits.
[[gnu::noinline]] static void *allocslow(lua_State *L, size_t nsize) {
  if (nsize == 0) return NULL;
  global_State *g = G(L);
  void *block = heapblock(g, L, nsize);
  if (block == NULL) luaD_throw(L, LUA_ERRMEM);
  g->totalbytes += nsize;
  return block;
}

// A freed block the lists have no room for, or a large one.
[[gnu::noinline]] static void *freeslow(lua_State *L, void *block, size_t osize) {
  global_State *g = G(L);
  size_t c = smallclass(osize);
  (*g->frealloc)(g->ud, block, c != 0 ? c * 16 : osize, 0);  // a small one was asked for with c * 16
  g->totalbytes -= osize;
  if (g->gcstate >= GCSsweepstring) g->estimate = (g->estimate > osize) ? g->estimate - osize : 0;
  return NULL;
}

// Taking a kept block, and keeping a freed one, are the commonest requests:
// they are served here without a call; the rest go on to the slower paths.
void *luaM_realloc_(lua_State *L, void *block, size_t osize, size_t nsize) {
  global_State *g = G(L);
  lua_assert((osize == 0) == (block == NULL));
  if (block == NULL) {
    size_t c = smallclass(nsize);
    void *p;
    if (c != 0 && (p = g->freeblocks[c - 1]) != NULL) {
      g->freeblocks[c - 1] = *cast(void **, p);
      g->cachedbytes -= c * 16;
      g->totalbytes += nsize;
      return p;
    }
    return allocslow(L, nsize);
  } else if (nsize == 0) {
    size_t c = smallclass(osize);
    if (c != 0 && roomtokeep(g)) {
      *cast(void **, block) = g->freeblocks[c - 1];
      g->freeblocks[c - 1] = block;
      g->cachedbytes += c * 16;
      g->totalbytes -= osize;
      if (g->gcstate >= GCSsweepstring) g->estimate = (g->estimate > osize) ? g->estimate - osize : 0;
      return NULL;
    }
    return freeslow(L, block, osize);
  }
  return reallocslow(L, block, osize, nsize);
}

void *luaM_tryalloc(lua_State *L, size_t size) {
  global_State *g = G(L);
  lua_assert(size > 0);
  void *block = getblock(g, L, size);
  if (block != NULL) g->totalbytes += size;
  return block;
}
