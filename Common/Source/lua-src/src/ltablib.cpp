// Table library: list operations over a table's border length.
#include <cstdio>

#include "lauxlib.h"
#include "lua.h"

LUALIB_API int luaopen_table(lua_State *L);

namespace {

int aux_getn(lua_State *L, int n) {
  luaL_checktype(L, n, LUA_TTABLE);
  return (int)lua_objlen(L, n);
}

int foreachi(lua_State *L) {
  int n = aux_getn(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);  // function
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int foreach(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushnil(L);  // first key
  while (lua_next(L, 1)) {
    lua_pushvalue(L, 2);   // function
    lua_pushvalue(L, -3);  // key
    lua_pushvalue(L, -3);  // value
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);  // result and value; the key stays for the next step
  }
  return 0;
}

int maxn(lua_State *L) {
  lua_Number max = 0;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pop(L, 1);  // value
    if (lua_type(L, -1) == LUA_TNUMBER) {
      lua_Number v = lua_tonumber(L, -1);
      if (v > max) max = v;
    }
  }
  lua_pushnumber(L, max);
  return 1;
}

int getn(lua_State *L) {
  lua_pushinteger(L, aux_getn(L, 1));
  return 1;
}

int setn(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  return luaL_error(L, "'setn' is obsolete");
}

int tinsert(lua_State *L) {
  int e = aux_getn(L, 1) + 1;  // first empty element
  int pos;
  switch (lua_gettop(L)) {
    case 2:
      pos = e;  // append
      break;
    case 3: {
      pos = luaL_checkint(L, 2);
      if (pos > e) e = pos;  // the hole grows up to pos
      for (int i = e; i > pos; i--) {  // move up the elements
        lua_rawgeti(L, 1, i - 1);
        lua_rawseti(L, 1, i);  // t[i] = t[i - 1]
      }
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_rawseti(L, 1, pos);  // t[pos] = v
  return 0;
}

int tremove(lua_State *L) {
  int e = aux_getn(L, 1);
  int pos = luaL_optint(L, 2, e);
  if (!(1 <= pos && pos <= e)) return 0;  // nothing to remove: no value at all
  lua_rawgeti(L, 1, pos);  // result = t[pos]
  for (; pos < e; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);  // t[pos] = t[pos + 1]
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, e);  // t[e] = nil
  return 1;
}

void addfield(lua_State *L, luaL_Buffer *b, int i) {
  lua_rawgeti(L, 1, i);
  int t = lua_type(L, -1);
  if (t == LUA_TNUMBER) {
    // written straight into the buffer: no string is made for each number
    char s[LUAI_MAXNUMBER2STR];
    int l = lua_number2str(s, lua_tonumber(L, -1));
    lua_pop(L, 1);
    luaL_addlstring(b, s, (size_t)l);
  } else if (t == LUA_TSTRING) {
    luaL_addvalue(b);
  } else {
    luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1), i);
  }
}

int tconcat(lua_State *L) {
  size_t lsep;
  const char *sep = luaL_optlstring(L, 2, "", &lsep);
  luaL_checktype(L, 1, LUA_TTABLE);
  int i = luaL_optint(L, 3, 1);
  int last = luaL_opt(L, luaL_checkint, 4, (int)lua_objlen(L, 1));
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (; i < last; i++) {
    addfield(L, &b, i);
    luaL_addlstring(&b, sep, lsep);
  }
  if (i == last) addfield(L, &b, i);  // the last element has no separator after it
  luaL_pushresult(&b);
  return 1;
}

// ---- sort: the quicksort with a median of three ----

void set2(lua_State *L, int i, int j) {
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

// Whether the value at a is less than the one at b: the comparison function
// (at 2) when the sort was given one, else '<'.
inline bool sort_comp(lua_State *L, bool byfunction, int a, int b) {
  if (byfunction) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);  // -1 to compensate the function
    lua_pushvalue(L, b - 2);  // -2 to compensate the function and a
    lua_call(L, 2, 1);
    bool res = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return res;
  }
  return lua_lessthan(L, a, b) != 0;
}

void auxsort(lua_State *L, bool byfunction, int l, int u) {
  while (l < u) {  // for tail recursion
    // sort the elements a[l], a[(l+u)/2] and a[u]
    lua_rawgeti(L, 1, l);
    lua_rawgeti(L, 1, u);
    if (sort_comp(L, byfunction, -1, -2))  // a[u] < a[l]?
      set2(L, l, u);           // swap a[l] - a[u]
    else
      lua_pop(L, 2);
    if (u - l == 1) break;  // only two elements
    int i = l + (u - l) / 2;  // the middle, without overflow
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, l);
    if (sort_comp(L, byfunction, -2, -1)) {  // a[i] < a[l]?
      set2(L, i, l);
    } else {
      lua_pop(L, 1);  // remove a[l]
      lua_rawgeti(L, 1, u);
      if (sort_comp(L, byfunction, -1, -2))  // a[u] < a[i]?
        set2(L, i, u);
      else
        lua_pop(L, 2);
    }
    if (u - l == 2) break;  // only three elements
    lua_rawgeti(L, 1, i);  // the pivot
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, u - 1);
    set2(L, i, u - 1);
    // a[l] <= P == a[u-1] <= a[u]: only l+1 .. u-2 remain to partition. A
    // consistent order stops both scans inside l .. u, so a scan that would
    // leave it means the order function is inconsistent; it is refused
    // before any element outside the range is read.
    i = l;
    int j = u - 1;
    for (;;) {  // invariant: a[l..i] <= P <= a[j..u]
      // repeat ++i until a[i] >= P
      for (;;) {
        lua_rawgeti(L, 1, ++i);
        if (!sort_comp(L, byfunction, -1, -2)) break;
        if (i >= u) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);  // remove a[i]
      }
      // repeat --j until a[j] <= P
      for (;;) {
        lua_rawgeti(L, 1, --j);
        if (!sort_comp(L, byfunction, -3, -1)) break;
        if (j <= l) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);  // remove a[j]
      }
      if (j < i) {
        lua_pop(L, 3);  // pop pivot, a[i] and a[j]
        break;
      }
      set2(L, i, j);
    }
    lua_rawgeti(L, 1, u - 1);
    lua_rawgeti(L, 1, i);
    set2(L, u - 1, i);  // swap the pivot (a[u-1]) with a[i]
    // a[l..i-1] <= a[i] == P <= a[i+1..u]; recurse into the smaller part
    if (i - l < u - i) {
      j = l;
      i = i - 1;
      l = i + 2;
    } else {
      j = i + 1;
      i = u;
      u = j - 2;
    }
    auxsort(L, byfunction, j, i);  // the smaller part; the loop takes the larger one
  }
}

int sort(lua_State *L) {
  int n = aux_getn(L, 1);
  luaL_checkstack(L, 40, "");  // room for the recursion's working values
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);  // make sure there are two arguments
  auxsort(L, !lua_isnil(L, 2), 1, n);
  return 0;
}

const luaL_Reg tab_funcs[] = {{"concat", tconcat}, {"foreach", foreach}, {"foreachi", foreachi},
                              {"getn", getn},      {"maxn", maxn},       {"insert", tinsert},
                              {"remove", tremove}, {"setn", setn},       {"sort", sort},
                              {nullptr, nullptr}};

}  // namespace

LUALIB_API int luaopen_table(lua_State *L) {
  luaL_register(L, "table", tab_funcs);
  return 1;
}
