// The string table: every string is interned.
#include "lstring.h"

#include <cstring>

#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

// Keeps one copy of each string in a chained hash table, so that equal strings share one object.
// luaS_newlstr looks the bytes up and creates a string only if none matches; luaS_newblank and
// luaS_intern split that work for callers that write the bytes in place. Both ways end in linkstr,
// which doubles the table through luaS_resize when it fills up. Table sizes must be powers of two,
// because lmod picks a bucket by masking the hash. Userdata are created here too, but go into the
// collector's object list.
static void rehash(lua_State *L, GCObject **newhash, int newsize);

void luaS_resize(lua_State *L, int newsize) {
  if (G(L)->gcstate == GCSsweepstring) return;  // cannot resize while the strings are swept
  lua_assert((newsize & (newsize - 1)) == 0);
  rehash(L, luaM_newvector(L, newsize, GCObject *), newsize);
}

// Shrinking is optional: if the smaller array cannot be had, the old table simply stays in use.
void luaS_shrink(lua_State *L, int newsize) {
  lua_assert((newsize & (newsize - 1)) == 0 && newsize < G(L)->strt.size);
  if (G(L)->gcstate == GCSsweepstring) return;
  void *newhash = luaM_tryalloc(L, sizeof(GCObject *) * cast(size_t, newsize));
  if (newhash != NULL) rehash(L, cast(GCObject **, newhash), newsize);
}

static void rehash(lua_State *L, GCObject **newhash, int newsize) {
  stringtable *tb = &G(L)->strt;
  for (int i = 0; i < newsize; i++) newhash[i] = NULL;
  for (int i = 0; i < tb->size; i++) {
    GCObject *p = tb->hash[i];
    while (p) {
      // Saved first, because relinking the string overwrites its next field.
      GCObject *next = p->gch.next;
      unsigned int h = gco2ts(p)->hash;
      // The stored hash is reused: a string with hash 13 moves from bucket 1 of 4 to bucket 5 of
      // 8.
      int h1 = lmod(h, newsize);
      lua_assert(cast_int(h % newsize) == lmod(h, newsize));
      p->gch.next = newhash[h1];
      newhash[h1] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, tb->size, TString *);
  tb->size = newsize;
  tb->hash = newhash;
}

// Sets only the length and the final zero. The string is unknown to the collector until linkstr
// fills in the rest of the header.
[[gnu::always_inline]] static inline TString *allocstr(lua_State *L, size_t l) {
  if (l + 1 > (MAX_SIZET - sizeof(TString)) / sizeof(char)) luaM_toobig(L);
  TString *ts = cast(TString *, luaM_malloc(L, (l + 1) * sizeof(char) + sizeof(TString)));
  ts->tsv.len = l;
  ((char *)(ts + 1))[l] = '\0';
  return ts;
}

// Links a string whose bytes are in place into the table.
[[gnu::always_inline]] static inline TString *linkstr(lua_State *L, TString *ts, unsigned int h) {
  ts->tsv.hash = h;
  ts->tsv.marked = luaC_white(G(L));
  ts->tsv.tt = LUA_TSTRING;
  ts->tsv.reserved = 0;
  stringtable *tb = &G(L)->strt;
  h = lmod(h, tb->size);
  ts->tsv.next = tb->hash[h];
  tb->hash[h] = obj2gco(ts);
  tb->nuse++;
  // Grows once there are more strings than buckets: with 32 buckets, the 33rd string doubles them
  // to 64. The string is already linked, so an error while growing does not lose it.
  if (tb->nuse > cast(lu_int32, tb->size) && tb->size <= MAX_INT / 2) luaS_resize(L, tb->size * 2);
  return ts;
}

unsigned int luaS_hash(const char *str, size_t l) {
  unsigned int h = cast(unsigned int, l);
  // Up to 31 bytes the step is 1 and every byte counts; for 100 bytes it is 4, so 25 are read.
  size_t step = (l >> 5) + 1;  // long strings are hashed by a sample of their bytes
  for (size_t l1 = l; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + cast(unsigned char, str[l1 - 1]));
  return h;
}

TString *luaS_newlstr(lua_State *L, const char *str, size_t l) {
  unsigned int h = luaS_hash(str, l);
  for (GCObject *o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString *ts = rawgco2ts(o);
    if (ts->tsv.len == l && std::memcmp(str, getstr(ts), l) == 0) {
      // It may be unreachable but not yet swept; without the new colour the sweep would free it
      // while the caller holds it.
      if (isdead(G(L), o)) changewhite(o);  // revive a string found dead
      return ts;
    }
  }
  TString *ts = allocstr(L, l);
  std::memcpy(ts + 1, str, l * sizeof(char));
  return linkstr(L, ts, h);
}

// The caller must fill in all l bytes and then pass the string to luaS_intern, which computes the
// hash from them.
TString *luaS_newblank(lua_State *L, size_t l) { return allocstr(L, l); }

// Takes over ts: it is either linked or freed in favour of an equal string, so the caller must go
// on with the returned pointer only.
TString *luaS_intern(lua_State *L, TString *ts) {
  const char *str = getstr(ts);
  size_t l = ts->tsv.len;
  unsigned int h = luaS_hash(str, l);
  for (GCObject *o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != NULL; o = o->gch.next) {
    TString *found = rawgco2ts(o);
    if (found->tsv.len == l && std::memcmp(str, getstr(found), l) == 0) {
      if (isdead(G(L), o)) changewhite(o);  // revive a string found dead
      luaM_freemem(L, ts, sizestring(&ts->tsv));
      return found;
    }
  }
  return linkstr(L, ts, h);
}

Udata *luaS_newudata(lua_State *L, size_t s, Table *e) {
  if (s > MAX_SIZET - sizeof(Udata)) luaM_toobig(L);
  Udata *u = cast(Udata *, luaM_malloc(L, s + sizeof(Udata)));
  u->uv.marked = luaC_white(G(L));
  u->uv.tt = LUA_TUSERDATA;
  u->uv.len = s;
  u->uv.metatable = NULL;
  u->uv.env = e;
  // userdata live after the main thread in the object list
  u->uv.next = G(L)->mainthread->next;
  G(L)->mainthread->next = obj2gco(u);
  return u;
}
