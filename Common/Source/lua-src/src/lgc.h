// The incremental mark-and-sweep collector.
#pragma once

#include "lobject.h"

// Collector states.
#define GCSpause 0
#define GCSpropagate 1
#define GCSsweepstring 2
#define GCSsweep 3
#define GCSfinalize 4

#define resetbits(x, m) ((x) &= cast(lu_byte, ~(m)))
#define setbits(x, m) ((x) |= (m))
#define testbits(x, m) ((x) & (m))
#define bitmask(b) (1 << (b))
#define bit2mask(b1, b2) (bitmask(b1) | bitmask(b2))
#define l_setbit(x, b) setbits(x, bitmask(b))
#define resetbit(x, b) resetbits(x, bitmask(b))
#define testbit(x, b) testbits(x, bitmask(b))
#define set2bits(x, b1, b2) setbits(x, (bit2mask(b1, b2)))
#define reset2bits(x, b1, b2) resetbits(x, (bit2mask(b1, b2)))
#define test2bits(x, b1, b2) testbits(x, (bit2mask(b1, b2)))

// Bits of the mark byte.
#define WHITE0BIT 0
#define WHITE1BIT 1
#define BLACKBIT 2
// Shares bit 3 with KEYWEAKBIT below, so the bit can only be read once the kind of object is
// known.
#define FINALIZEDBIT 3
#define KEYWEAKBIT 3
#define VALUEWEAKBIT 4
#define FIXEDBIT 5
#define SFIXEDBIT 6
#define WHITEBITS bit2mask(WHITE0BIT, WHITE1BIT)

#define iswhite(x) test2bits((x)->gch.marked, WHITE0BIT, WHITE1BIT)
#define isblack(x) testbit((x)->gch.marked, BLACKBIT)
// Gray has no bit of its own: it is the state with both white bits and the black bit clear.
#define isgray(x) (!isblack(x) && !iswhite(x))

#define otherwhite(g) (g->currentwhite ^ WHITEBITS)
// With currentwhite 1, otherwhite gives 1 ^ 3 = 2: an object marked 2 is dead, one marked 1 is
// not, and a gray or black one without white bits never is.
#define isdead(g, v) ((v)->gch.marked & otherwhite(g) & WHITEBITS)

// Meant for an object with exactly one white bit; with both clear, the flip would set both.
#define changewhite(x) ((x)->gch.marked ^= WHITEBITS)
// Sets the black bit without clearing white ones, so the object must already be gray.
#define gray2black(x) l_setbit((x)->gch.marked, BLACKBIT)

#define valiswhite(x) (iscollectable(x) && iswhite(gcvalue(x)))

#define luaC_white(g) cast(lu_byte, (g)->currentwhite &WHITEBITS)

// A step may free whatever is unreachable, so a new object must be anchored before this runs. A
// threshold of MAX_LUMEM also holds off the stress mode.
#define luaC_checkGC(L)                             \
  {                                                 \
    condhardstacktests(luaD_reallocstack(L, L->stacksize - EXTRA_STACK - 1)); \
    if (G(L)->totalbytes >= G(L)->GCthreshold || (luai_gcstress && G(L)->GCthreshold != MAX_LUMEM)) luaC_step(L); \
  }

// Acts only when a black object comes to refer to a white one, the case an incremental mark would
// miss. The arguments are evaluated more than once, so they must have no side effects.
#define luaC_barrier(L, p, v) \
  { if (valiswhite(v) && isblack(obj2gco(p))) luaC_barrierf(L, obj2gco(p), gcvalue(v)); }

#define luaC_barriert(L, t, v) \
  { if (valiswhite(v) && isblack(obj2gco(t))) luaC_barrierback(L, t); }

#define luaC_objbarrier(L, p, o) \
  { if (iswhite(obj2gco(o)) && isblack(obj2gco(p))) luaC_barrierf(L, obj2gco(p), obj2gco(o)); }

#define luaC_objbarriert(L, t, o) \
  { if (iswhite(obj2gco(o)) && isblack(obj2gco(t))) luaC_barrierback(L, t); }

#define GCSTEPSIZE 1024u
#define GCSWEEPMAX 40
#define GCSWEEPCOST 10
#define GCFINALIZECOST 100

size_t luaC_separateudata(lua_State *L, int all);
void luaC_callGCTM(lua_State *L);
void luaC_freeall(lua_State *L);
void luaC_step(lua_State *L);
void luaC_fullgc(lua_State *L);
void luaC_link(lua_State *L, GCObject *o, lu_byte tt);
void luaC_linkupval(lua_State *L, UpVal *uv);
void luaC_barrierf(lua_State *L, GCObject *o, GCObject *v);
void luaC_barrierback(lua_State *L, Table *t);

// Test mode: a collection step at every allocating operation, whatever the
// debt (unless the collector is stopped).
extern int luai_gcstress;
