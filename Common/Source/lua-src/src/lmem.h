// Memory of the script VM: every block goes through the state's allocator.
#pragma once

#include <cstddef>

#include "llimits.h"
#include "lua.h"

#define MEMERRMSG "not enough memory"

// Blocks of up to LUAM_SMALLCLASSES granules of 16 bytes that the VM frees
// are kept, one list per size in granules, for its next requests of that
// size: tables, strings, closures and their small arrays are made and
// collected by the hundred thousand, and a list's head is far cheaper than
// a trip through the engine's heap. The lists hold at most as much as the
// VM has in use (at least LUAM_MINCACHE bytes): the garbage of about one
// cycle, which the heap held anyway until the sweep. They are given back whole by
// every full collection, whenever a request finds no memory, and at close.
#define LUAM_SMALLCLASSES 16
#define LUAM_MINCACHE (64 * 1024)
// The count of kept bytes that keeps no more (a state being closed).
#define LUAM_NOCACHE MAX_LUMEM

#define luaM_reallocv(L, b, on, n, e)                                                         \
  ((cast(size_t, (n) + 1) <= MAX_SIZET / (e)) ? luaM_realloc_(L, (b), (on) * (e), (n) * (e)) \
                                              : luaM_toobig(L))

#define luaM_freemem(L, b, s) luaM_realloc_(L, (b), (s), 0)
#define luaM_free(L, b) luaM_realloc_(L, (b), sizeof(*(b)), 0)
#define luaM_freearray(L, b, n, t) luaM_reallocv(L, (b), n, 0, sizeof(t))

#define luaM_malloc(L, t) luaM_realloc_(L, NULL, 0, (t))
#define luaM_new(L, t) cast(t *, luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) cast(t *, luaM_reallocv(L, NULL, 0, n, sizeof(t)))

#define luaM_growvector(L, v, nelems, size, t, limit, e) \
  if ((nelems) + 1 > (size)) ((v) = cast(t *, luaM_growaux_(L, v, &(size), sizeof(t), limit, e)))

#define luaM_reallocvector(L, v, oldn, n, t) ((v) = cast(t *, luaM_reallocv(L, v, oldn, n, sizeof(t))))

void *luaM_realloc_(lua_State *L, void *block, size_t oldsize, size_t size);
void *luaM_toobig(lua_State *L);
// A new block of the given size, or null without an error when there is no
// memory for it.
void *luaM_tryalloc(lua_State *L, size_t size);
// Gives every kept block back to the engine's heap.
void luaM_releasecache(lua_State *L);
void *luaM_growaux_(lua_State *L, void *block, int *size, size_t size_elem, int limit, const char *errormsg);
