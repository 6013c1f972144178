// Coroutine library: the table "coroutine", opened with the base library. A
// coroutine that waits with the second yield kind reads "yield2", and
// "resume" passes such a wait on to the thread that called it.
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

enum { CO_RUN = 0, CO_SUS, CO_YIELD2, CO_NOR, CO_DEAD };

static const char *const statnames[] = {"running", "suspended", "yield2", "normal", "dead"};

static int costatus(lua_State *L, lua_State *co) {
  if (L == co) return CO_RUN;
  switch (lua_status(co)) {
    case LUA_YIELD:
      return CO_SUS;
    case LUA_YIELD2:
      return CO_YIELD2;
    case 0: {
      lua_Debug ar;
      ar.paramdocs = NULL;
      if (lua_getstack(co, 0, &ar) > 0) return CO_NOR;  // it has frames: it resumed another one
      if (lua_gettop(co) == 0) return CO_DEAD;
      return CO_SUS;  // initial state
    }
    default:  // some error occurred
      return CO_DEAD;
  }
}

static lua_State *getco(lua_State *L) {
  lua_State *co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  return co;
}

static int luaB_costatus(lua_State *L) {
  lua_State *co = getco(L);
  lua_pushstring(L, statnames[costatus(L, co)]);
  return 1;
}

// Resumes co with the top narg values of L. Returns the number of values
// moved to L, or -1 with a message on top of L.
static int auxresume(lua_State *L, lua_State *co, int narg) {
  int status = costatus(L, co);
  if (narg > LUAI_MAXCSTACK || !lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
  if (status == CO_SUS) {
    lua_xmove(L, co, narg);
    status = lua_resumefrom(co, L, narg);
  } else if (status == CO_YIELD2) {
    // its waiting function is called again; the arguments are not its business
    status = lua_resume2from(co, L);
  } else {
    lua_pushfstring(L, "cannot resume %s coroutine", statnames[status]);
    return -1;  // error flag
  }
  if (status == 0 || status == LUA_YIELD) {
    int nres = lua_gettop(co);
    if (nres + 1 > LUAI_MAXCSTACK || !lua_checkstack(L, nres + 1)) luaL_error(L, "too many results to resume");
    lua_xmove(co, L, nres);  // move yielded values
    return nres;
  }
  if (status == LUA_YIELD2) return 0;  // it waits; nothing to hand over yet
  lua_xmove(co, L, 1);  // move error message
  return -1;  // error flag
}

static int luaB_coresume(lua_State *L) {
  lua_State *co = getco(L);
  int r = auxresume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;  // return false + error message
  }
  if (lua_status(co) == LUA_YIELD2) {
    // The caller waits with it and is called again on its next resume.
    lua_yield2(L);
    return -1;
  }
  lua_pushboolean(L, 1);
  lua_insert(L, -(r + 1));
  return r + 1;  // return true + 'resume' returns
}

static int luaB_auxwrap(lua_State *L) {
  lua_State *co = lua_tothread(L, lua_upvalueindex(1));
  int r = auxresume(L, co, lua_gettop(L));
  if (r < 0) {
    if (lua_isstring(L, -1)) {  // error object is a string?
      luaL_where(L, 1);  // get extra info
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);  // propagate error
  }
  return r;
}

static int luaB_cocreate(lua_State *L) {
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_State *NL = lua_newthread(L);
  lua_pushvalue(L, 1);  // move function to top
  lua_xmove(L, NL, 1);  // move function from L to NL
  return 1;
}

static int luaB_cowrap(lua_State *L) {
  luaB_cocreate(L);
  lua_pushcclosure(L, luaB_auxwrap, 1);
  return 1;
}

static int luaB_yield(lua_State *L) { return lua_yield(L, lua_gettop(L)); }

static int luaB_corunning(lua_State *L) {
  if (lua_pushthread(L)) lua_pushnil(L);  // main thread is not a coroutine
  return 1;
}

static const luaL_Reg co_funcs[] = {{"create", luaB_cocreate},   {"resume", luaB_coresume}, {"running", luaB_corunning},
                                    {"status", luaB_costatus},   {"wrap", luaB_cowrap},     {"yield", luaB_yield},
                                    {NULL, NULL}};

int luaopen_coroutine_table(lua_State *L) {
  luaL_register(L, LUA_COLIBNAME, co_funcs);
  return 1;
}
