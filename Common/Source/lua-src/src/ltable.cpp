// Tables: an array part for the keys 1..n and a hash part with chained
// scatter (Brent's variation). The array part holds the keys 1..n for the
// largest n for which more than half of those keys are present.
#include "ltable.h"

#include <cmath>
#include <cstring>

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

// Largest array part a 32-bit size count could describe.
#define MAXARRAYSLOTS 268435454

#define hashpow2(t, n) (gnode(t, lmod((n), sizenode(t))))
#define hashstr(t, str) hashpow2(t, (str)->tsv.hash)
#define hashboolean(t, p) hashpow2(t, p)
#define hashmod(t, n) (gnode(t, ((n) % ((sizenode(t) - 1) | 1))))
#define hashpointer(t, p) hashmod(t, IntPoint(p))

static const Node dummynode_ = {
    {{NULL}, LUA_TNIL},  // value
    {{{NULL}, LUA_TNIL, NULL}}  // key
};
#define dummynode (&dummynode_)

int luaH_isdummy(const Node *n) { return n == dummynode; }

static Node *hashnum(const Table *t, lua_Number n) {
  if (luai_numeq(n, 0)) return gnode(t, 0);  // 0 and -0 share one position
  unsigned int a[2];
  std::memcpy(a, &n, sizeof a);
  unsigned int h = a[0] + a[1];
  return hashmod(t, h);
}

Node *luaH_mainposition(const Table *t, const TValue *key) {
  switch (ttype(key)) {
    case LUA_TNUMBER:
      return hashnum(t, nvalue(key));
    case LUA_TSTRING:
      return hashstr(t, rawtsvalue(key));
    case LUA_TBOOLEAN:
      return hashboolean(t, bvalue(key));
    case LUA_TLIGHTUSERDATA:
      return hashpointer(t, pvalue(key));
    default:
      return hashpointer(t, gcvalue(key));
  }
}
#define mainposition luaH_mainposition

// The key's array index, or -1 when it is not an integral number.
static int arrayindex(const TValue *key) {
  if (ttisnumber(key)) {
    lua_Number n = nvalue(key);
    int k;
    lua_number2int(k, n);
    if (luai_numeq(cast_num(k), n)) return k;
  }
  return -1;
}

// Position of a key for a traversal: array slots first, then the nodes.
// The traversal position of key: -1 before the first entry, -2 when the key
// is in neither part.
static int findindex(Table *t, StkId key) {
  if (ttisnil(key)) return -1;  // first iteration
  int i = arrayindex(key);
  if (0 < i && i <= t->sizearray) return i - 1;
  Node *n = mainposition(t, key);
  do {
    // a dead key left by the collector still counts as found
    if (luaO_rawequalObj(key2tval(n), key) ||
        (ttype(gkey(n)) == LUA_TDEADKEY && iscollectable(key) && gcvalue(gkey(n)) == gcvalue(key))) {
      i = cast_int(n - gnode(t, 0));
      return i + t->sizearray;
    }
    n = gnext(n);
  } while (n);
  return -2;
}

int luaH_trynext(lua_State *L, Table *t, StkId key) {
  int i = findindex(t, key);
  if (i == -2) return -1;
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, cast_num(i + 1));
      setobj2s(L, key + 1, &t->array[i]);
      return 1;
    }
  }
  for (i -= t->sizearray; i < sizenode(t); i++) {
    if (!ttisnil(gval(gnode(t, i)))) {
      setobj2s(L, key, key2tval(gnode(t, i)));
      setobj2s(L, key + 1, gval(gnode(t, i)));
      return 1;
    }
  }
  return 0;
}

int luaH_next(lua_State *L, Table *t, StkId key) {
  int more = luaH_trynext(L, t, key);
  if (more < 0) luaG_runerror(L, "invalid key to " LUA_QL("next"));
  return more;
}

// Rehash.

static int computesizes(int nums[], int *narray) {
  int a = 0;   // integer keys smaller than 2^i
  int na = 0;  // keys that go to the array part
  int n = 0;   // optimal array size
  int twotoi = 1;
  for (int i = 0; twotoi / 2 < *narray; i++, twotoi *= 2) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a > twotoi / 2) {
        n = twotoi;
        na = a;
      }
    }
    if (a == *narray) break;
  }
  *narray = n;
  lua_assert(*narray / 2 <= na && na <= *narray);
  return na;
}

static int countint(const TValue *key, int *nums) {
  int k = arrayindex(key);
  if (0 < k && k <= MAXASIZE) {
    nums[ceillog2(k)]++;
    return 1;
  }
  return 0;
}

static int numusearray(const Table *t, int *nums) {
  int ause = 0;
  int i = 1;
  int ttlg = 1;
  for (int lg = 0; lg <= MAXBITS; lg++, ttlg *= 2) {
    int lc = 0;
    int lim = ttlg;
    if (lim > t->sizearray) {
      lim = t->sizearray;
      if (i > lim) break;
    }
    for (; i <= lim; i++)
      if (!ttisnil(&t->array[i - 1])) lc++;
    nums[lg] += lc;
    ause += lc;
  }
  return ause;
}

static int numusehash(const Table *t, int *nums, int *pnasize) {
  int totaluse = 0;
  int ause = 0;
  int i = sizenode(t);
  while (i--) {
    Node *n = &t->node[i];
    if (!ttisnil(gval(n))) {
      ause += countint(key2tval(n), nums);
      totaluse++;
    }
  }
  *pnasize += ause;
  return totaluse;
}

static void setarrayvector(lua_State *L, Table *t, int size) {
  if (size > MAXARRAYSLOTS) luaM_toobig(L);
  luaM_reallocvector(L, t->array, t->sizearray, size, TValue);
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

static void setnodevector(lua_State *L, Table *t, int size) {
  int lsize;
  if (size == 0) {
    t->node = cast(Node *, dummynode);
    lsize = 0;
  } else {
    lsize = ceillog2(size);
    if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
    size = twoto(lsize);
    t->node = luaM_newvector(L, size, Node);
    for (int i = 0; i < size; i++) {
      Node *n = gnode(t, i);
      gnext(n) = NULL;
      setnilvalue(gkey(n));
      setnilvalue(gval(n));
    }
  }
  t->lsizenode = cast_byte(lsize);
  t->lastfree = gnode(t, size);  // every position is free
}

static void resize(lua_State *L, Table *t, int nasize, int nhsize) {
  int oldasize = t->sizearray;
  int oldhsize = t->lsizenode;
  Node *nold = t->node;
  if (nasize > oldasize) setarrayvector(L, t, nasize);
  setnodevector(L, t, nhsize);
  if (nasize < oldasize) {
    // the vanishing slice of the array goes to the hash part
    t->sizearray = nasize;
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&t->array[i])) setobjt2t(L, luaH_setnum(L, t, i + 1), &t->array[i]);
    }
    luaM_reallocvector(L, t->array, oldasize, nasize, TValue);
  }
  for (int i = twoto(oldhsize) - 1; i >= 0; i--) {
    Node *old = nold + i;
    if (!ttisnil(gval(old))) setobjt2t(L, luaH_set(L, t, key2tval(old)), gval(old));
  }
  if (nold != dummynode) luaM_freearray(L, nold, twoto(oldhsize), Node);
}

void luaH_resizearray(lua_State *L, Table *t, int nasize) {
  if (t->node == dummynode && nasize >= t->sizearray) {
    setarrayvector(L, t, nasize);  // no hash part to rebuild (a constructor's list)
    return;
  }
  int nsize = (t->node == dummynode) ? 0 : sizenode(t);
  if (nasize < t->sizearray) {
    // The hash part must take the vanishing slice without a rehash in the
    // middle of this resize.
    int needed = 0;
    for (int i = nasize; i < t->sizearray; i++)
      if (!ttisnil(&t->array[i])) needed++;
    if (t->node != dummynode) {
      for (int i = 0; i < sizenode(t); i++)
        if (!ttisnil(gval(gnode(t, i)))) needed++;
    }
    if (needed > nsize) nsize = needed;
  }
  resize(L, t, nasize, nsize);
}

static void rehash(lua_State *L, Table *t, const TValue *ek) {
  int nums[MAXBITS + 1];
  for (int i = 0; i <= MAXBITS; i++) nums[i] = 0;
  int nasize = numusearray(t, nums);
  int totaluse = nasize;
  totaluse += numusehash(t, nums, &nasize);
  nasize += countint(ek, nums);  // the key being inserted
  totaluse++;
  int na = computesizes(nums, &nasize);
  resize(L, t, nasize, totaluse - na);
}

Table *luaH_new(lua_State *L, int narray, int nhash) {
  Table *t = luaM_new(L, Table);
  luaC_link(L, obj2gco(t), LUA_TTABLE);
  t->metatable = NULL;
  t->flags = cast_byte(~0);
  t->array = NULL;
  t->sizearray = 0;
  t->lenhint = 0;
  t->lsizenode = 0;
  t->node = cast(Node *, dummynode);
  t->lastfree = t->node;
  t->gclist = NULL;
  if (narray > 0) setarrayvector(L, t, narray);  // empty parts are the state above
  if (nhash > 0) setnodevector(L, t, nhash);
  return t;
}

void luaH_empty(lua_State *L, Table *t) {
  if (t->node != dummynode) luaM_freearray(L, t->node, sizenode(t), Node);
  if (t->array != NULL) luaM_freearray(L, t->array, t->sizearray, TValue);
  t->array = NULL;
  t->sizearray = 0;
  setnodevector(L, t, 0);
}

void luaH_free(lua_State *L, Table *t) {
  if (t->node != dummynode) luaM_freearray(L, t->node, sizenode(t), Node);
  if (t->array != NULL) luaM_freearray(L, t->array, t->sizearray, TValue);
  luaM_free(L, t);
}

static Node *getfreepos(Table *t) {
  while (t->lastfree > t->node) {
    t->lastfree--;
    if (ttisnil(gkey(t->lastfree))) return t->lastfree;
  }
  return NULL;
}

// Inserts a key that is not in the table. When its main position is taken
// by a key that is not in its own main position, that key moves to a free
// node; otherwise the new key goes to the free node.
static TValue *newkey(lua_State *L, Table *t, const TValue *key) {
  Node *mp = mainposition(t, key);
  if (!ttisnil(gval(mp)) || mp == dummynode) {
    Node *n = getfreepos(t);
    if (n == NULL) {
      rehash(L, t, key);
      return luaH_set(L, t, key);
    }
    lua_assert(n != dummynode);
    Node *othern = mainposition(t, key2tval(mp));
    if (othern != mp) {
      while (gnext(othern) != mp) othern = gnext(othern);
      gnext(othern) = n;
      *n = *mp;
      gnext(mp) = NULL;
      setnilvalue(gval(mp));
    } else {
      gnext(n) = gnext(mp);
      gnext(mp) = n;
      mp = n;
    }
  }
  gkey(mp)->value = key->value;
  gkey(mp)->tt = key->tt;
  luaC_barriert(L, t, key);
  lua_assert(ttisnil(gval(mp)));
  return gval(mp);
}

const TValue *luaH_getnum(Table *t, int key) {
  // unsigned arithmetic: key - 1 would overflow for INT_MIN
  if (cast(unsigned int, key) - 1u < cast(unsigned int, t->sizearray)) return &t->array[key - 1];
  lua_Number nk = cast_num(key);
  Node *n = hashnum(t, nk);
  do {
    if (ttisnumber(gkey(n)) && luai_numeq(nvalue(gkey(n)), nk)) return gval(n);
    n = gnext(n);
  } while (n);
  return luaO_nilobject;
}

const TValue *luaH_get(Table *t, const TValue *key) {
  switch (ttype(key)) {
    case LUA_TNIL:
      return luaO_nilobject;
    case LUA_TSTRING:
      return luaH_getstr(t, rawtsvalue(key));
    case LUA_TNUMBER: {
      int k;
      lua_Number n = nvalue(key);
      lua_number2int(k, n);
      if (luai_numeq(cast_num(k), n)) return luaH_getnum(t, k);
      [[fallthrough]];
    }
    default: {
      Node *n = mainposition(t, key);
      do {
        if (luaO_rawequalObj(key2tval(n), key)) return gval(n);
        n = gnext(n);
      } while (n);
      return luaO_nilobject;
    }
  }
}

TValue *luaH_set(lua_State *L, Table *t, const TValue *key) {
  const TValue *p = luaH_get(t, key);
  t->flags = 0;
  if (p != luaO_nilobject) return cast(TValue *, p);
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  if (ttisnumber(key) && luai_numisnan(nvalue(key))) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TValue *luaH_setnum(lua_State *L, Table *t, int key) {
  const TValue *p = luaH_getnum(t, key);
  if (p != luaO_nilobject) return cast(TValue *, p);
  TValue k;
  setnvalue(&k, cast_num(key));
  return newkey(L, t, &k);
}

TValue *luaH_setstr(lua_State *L, Table *t, TString *key) {
  const TValue *p = luaH_getstr(t, key);
  t->flags = 0;
  if (p != luaO_nilobject) return cast(TValue *, p);
  TValue k;
  setsvalue(L, &k, key);
  return newkey(L, t, &k);
}

static int unbound_search(Table *t, unsigned int j) {
  unsigned int i = j;  // i is zero or a present index
  j++;
  while (!ttisnil(luaH_getnum(t, j))) {
    i = j;
    j *= 2;
    if (j > cast(unsigned int, MAX_INT)) {
      // pathological table: count up from 1
      i = 1;
      while (!ttisnil(luaH_getnum(t, i))) i++;
      return i - 1;
    }
  }
  while (j - i > 1) {
    unsigned int m = (i + j) / 2;
    if (ttisnil(luaH_getnum(t, m)))
      j = m;
    else
      i = m;
  }
  return i;
}

int luaH_getn(Table *t) {
  unsigned int j = t->sizearray;
  if (j > 0 && ttisnil(&t->array[j - 1])) {
    // The last border, or one beside it, when it still is a border: slot h
    // (key h + 1) is inside the array, so each test reads only array slots.
    unsigned int h = t->lenhint;
    if (h < j) {
      if (!ttisnil(&t->array[h])) {
        if (ttisnil(&t->array[h + 1])) return t->lenhint = h + 1;  // h + 1 < j: slot j - 1 is nil
      } else if (h == 0 || !ttisnil(&t->array[h - 1])) {
        return h;
      } else if (h == 1 || !ttisnil(&t->array[h - 2])) {
        return t->lenhint = h - 1;
      }
    }
    unsigned int i = 0;
    while (j - i > 1) {
      unsigned int m = (i + j) / 2;
      if (ttisnil(&t->array[m - 1]))
        j = m;
      else
        i = m;
    }
    return t->lenhint = i;
  }
  if (t->node == dummynode) return j;
  return unbound_search(t, j);
}
