// Metamethod names and lookups.
#include "ltm.h"

#include <cstring>

#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

// Ties each metamethod event to an interned name and looks handlers up by it. luaT_init fills the
// global tmname array, which gfasttm and luaT_gettmbyobj index by event. luaT_gettm runs only when
// gfasttm finds the event's flag bit clear.
const char *const luaT_typenames[] = {"nil",      "boolean", "userdata", "number", "string", "table",
                                      "function", "userdata", "thread",  "proto",  "upval"};

void luaT_init(lua_State *L) {
  // Must keep the order of enum TMS, one name for each event before TM_N.
  static const char *const luaT_eventname[] = {
      "__index", "__newindex", "__gc",  "__mode", "__eq", "__add", "__sub",    "__mul", "__div",
      "__mod",   "__pow",      "__unm", "__len",  "__lt", "__le",  "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    G(L)->tmname[i] = luaS_new(L, luaT_eventname[i]);
    luaS_fix(G(L)->tmname[i]);  // never collect these names
  }
}

// Caches the absence of the fast events in the table's flags.
const TValue *luaT_gettm(Table *events, TMS event, TString *ename) {
  const TValue *tm = luaH_getstr(events, ename);
  lua_assert(event <= TM_EQ);
  if (ttisnil(tm)) {
    // A missing __eq (event 4) sets 0x10; luaH_set and luaH_setstr zero the flags again.
    events->flags |= cast_byte(1u << event);
    return NULL;
  }
  return tm;
}

const TValue *luaT_gettmbyobj(lua_State *L, const TValue *o, TMS event) {
  Table *mt;
  switch (ttype(o)) {
    case LUA_TTABLE:
      mt = hvalue(o)->metatable;
      break;
    case LUA_TUSERDATA:
      mt = uvalue(o)->metatable;
      break;
    default:
      mt = G(L)->mt[ttype(o)];
  }
  // Absence gives the nil object here, not NULL as from luaT_gettm.
  return (mt ? luaH_getstr(mt, G(L)->tmname[event]) : luaO_nilobject);
}
