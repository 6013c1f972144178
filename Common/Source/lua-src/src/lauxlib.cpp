// Auxiliary library of the script VM, built only on the C interface.
#include "lauxlib.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua.h"

#define FREELIST_REF 0  // slot of the free list in a reference table

// Converts a relative stack index to an absolute one (pseudo-indices stay as they are).
#define abs_index(L, i) ((i) > 0 || (i) <= LUA_REGISTRYINDEX ? (i) : lua_gettop(L) + (i) + 1)

// ---- errors ----

LUALIB_API int luaL_argerror(lua_State *L, int narg, const char *extramsg) {
  lua_Debug ar;
  ar.paramdocs = nullptr;
  if (!lua_getstack(L, 0, &ar))  // no stack frame?
    return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  lua_getinfo(L, "n", &ar);
  if (strcmp(ar.namewhat, "method") == 0) {
    narg--;  // do not count 'self'
    if (narg == 0) return luaL_error(L, "calling '%s' on bad self (%s)", ar.name, extramsg);
  }
  if (ar.name == nullptr) ar.name = "?";
  return luaL_error(L, "bad argument #%d to '%s' (%s)", narg, ar.name, extramsg);
}

LUALIB_API int luaL_typerror(lua_State *L, int narg, const char *tname) {
  const char *msg = lua_pushfstring(L, "%s expected, got %s", tname, luaL_typename(L, narg));
  return luaL_argerror(L, narg, msg);
}

static void tag_error(lua_State *L, int narg, int tag) { luaL_typerror(L, narg, lua_typename(L, tag)); }

LUALIB_API void luaL_where(lua_State *L, int level) {
  lua_Debug ar;
  ar.paramdocs = nullptr;
  if (lua_getstack(L, level, &ar)) {  // check function at level
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {  // is there line information?
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");  // else, no information available
}

LUALIB_API int luaL_error(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

// ---- argument checks ----

LUALIB_API int luaL_checkoption(lua_State *L, int narg, const char *def, const char *const lst[]) {
  const char *name = def ? luaL_optstring(L, narg, def) : luaL_checkstring(L, narg);
  for (int i = 0; lst[i]; i++)
    if (strcmp(lst[i], name) == 0) return i;
  return luaL_argerror(L, narg, lua_pushfstring(L, "invalid option '%s'", name));
}

LUALIB_API int luaL_newmetatable(lua_State *L, const char *tname) {
  lua_getfield(L, LUA_REGISTRYINDEX, tname);  // get registry.name
  if (!lua_isnil(L, -1)) return 0;  // name already in use: leave the old metatable on the stack
  lua_pop(L, 1);
  lua_newtable(L);  // create metatable
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, tname);  // registry.name = metatable
  return 1;
}

LUALIB_API void *luaL_checkudata(lua_State *L, int ud, const char *tname) {
  void *p = lua_touserdata(L, ud);
  if (p != nullptr) {  // value is a userdata?
    if (lua_getmetatable(L, ud)) {  // does it have a metatable?
      lua_getfield(L, LUA_REGISTRYINDEX, tname);  // get correct metatable
      if (lua_rawequal(L, -1, -2)) {  // does it have the correct mt?
        lua_pop(L, 2);
        return p;
      }
    }
  }
  luaL_typerror(L, ud, tname);  // else error
  return nullptr;                // to avoid warnings
}

LUALIB_API void luaL_checkstack(lua_State *L, int space, const char *mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

LUALIB_API void luaL_checktype(lua_State *L, int narg, int t) {
  if (lua_type(L, narg) != t) tag_error(L, narg, t);
}

LUALIB_API void luaL_checkany(lua_State *L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

LUALIB_API const char *luaL_checklstring(lua_State *L, int narg, size_t *len) {
  const char *s = lua_tolstring(L, narg, len);
  if (!s) tag_error(L, narg, LUA_TSTRING);
  return s;
}

LUALIB_API const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

LUALIB_API lua_Number luaL_checknumber(lua_State *L, int narg) {
  lua_Number d = lua_tonumber(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) tag_error(L, narg, LUA_TNUMBER);  // avoid extra test when d is not 0
  return d;
}

LUALIB_API lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def) {
  return luaL_opt(L, luaL_checknumber, narg, def);
}

LUALIB_API lua_Integer luaL_checkinteger(lua_State *L, int narg) {
  lua_Integer d = lua_tointeger(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

LUALIB_API lua_Integer luaL_optinteger(lua_State *L, int narg, lua_Integer def) {
  return luaL_opt(L, luaL_checkinteger, narg, def);
}

LUALIB_API int luaL_getmetafield(lua_State *L, int obj, const char *event) {
  if (!lua_getmetatable(L, obj)) return 0;  // no metatable?
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);  // remove metatable and metafield
    return 0;
  }
  lua_remove(L, -2);  // remove only metatable
  return 1;
}

LUALIB_API int luaL_callmeta(lua_State *L, int obj, const char *event) {
  obj = abs_index(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;  // no metafield?
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

// ---- library registration ----

static int libsize(const luaL_Reg *l) {
  int size = 0;
  for (; l->name; l++) size++;
  return size;
}

LUALIB_API void luaL_register(lua_State *L, const char *libname, const luaL_Reg *l) {
  if (libname) {
    int size = libsize(l);
    // check whether the library already exists
    luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
    lua_getfield(L, -1, libname);  // get _LOADED[libname]
    if (!lua_istable(L, -1)) {  // not found?
      lua_pop(L, 1);  // remove previous result
      // try the global variable (and create one if it does not exist)
      if (luaL_findtable(L, LUA_GLOBALSINDEX, libname, size) != nullptr)
        luaL_error(L, "name conflict for module '%s'", libname);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, libname);  // _LOADED[libname] = new table
    }
    lua_remove(L, -2);  // remove _LOADED table
  }
  for (; l->name; l++) {
    lua_pushcfunction(L, l->func);
    lua_setfield(L, -2, l->name);
  }
}

LUALIB_API const char *luaL_gsub(lua_State *L, const char *s, const char *p, const char *r) {
  const char *wild;
  size_t l = strlen(p);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while ((wild = strstr(s, p)) != nullptr) {
    luaL_addlstring(&b, s, wild - s);  // push prefix
    luaL_addstring(&b, r);             // push replacement in place of pattern
    s = wild + l;                      // continue after 'p'
  }
  luaL_addstring(&b, s);  // push last suffix
  luaL_pushresult(&b);
  return lua_tostring(L, -1);
}

LUALIB_API const char *luaL_findtable(lua_State *L, int idx, const char *fname, int szhint) {
  const char *e;
  lua_pushvalue(L, idx);
  do {
    e = strchr(fname, '.');
    if (e == nullptr) e = fname + strlen(fname);
    lua_pushlstring(L, fname, e - fname);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {  // no such field?
      lua_pop(L, 1);  // remove this nil
      lua_createtable(L, 0, (*e == '.' ? 1 : szhint));  // new table for field
      lua_pushlstring(L, fname, e - fname);
      lua_pushvalue(L, -2);
      lua_settable(L, -4);  // set new table into field
    } else if (!lua_istable(L, -1)) {  // field has a non-table value?
      lua_pop(L, 2);  // remove table and value
      return fname;   // return problematic part of the name
    }
    lua_remove(L, -2);  // remove previous table
    fname = e + 1;
  } while (*e == '.');
  return nullptr;
}

// ---- string buffers ----

#define bufflen(B) ((B)->p - (B)->buffer)
#define bufffree(B) ((size_t)(LUAL_BUFFERSIZE - bufflen(B)))

static const int kLimit = LUA_MINSTACK / 2;

static int emptybuffer(luaL_Buffer *B) {
  size_t l = bufflen(B);
  if (l == 0) return 0;  // put nothing on the stack
  lua_pushlstring(B->L, B->buffer, l);
  B->p = B->buffer;
  B->lvl++;
  return 1;
}

static void adjuststack(luaL_Buffer *B) {
  if (B->lvl > 1) {
    lua_State *L = B->L;
    int toget = 1;  // number of levels to concat
    size_t toplen = lua_strlen(L, -1);
    do {
      size_t l = lua_strlen(L, -(toget + 1));
      if (B->lvl - toget + 1 >= kLimit || toplen > l) {
        toplen += l;
        toget++;
      } else {
        break;
      }
    } while (toget < B->lvl);
    lua_concat(L, toget);
    B->lvl = B->lvl - toget + 1;
  }
}

LUALIB_API char *luaL_prepbuffer(luaL_Buffer *B) {
  if (emptybuffer(B)) adjuststack(B);
  return B->buffer;
}

LUALIB_API void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l) {
  while (l > 0) {  // as many bytes at a time as the inline buffer takes
    size_t n = bufffree(B);
    if (n == 0) {
      luaL_prepbuffer(B);
      n = LUAL_BUFFERSIZE;
    }
    if (n > l) n = l;
    memcpy(B->p, s, n);
    B->p += n;
    s += n;
    l -= n;
  }
}

LUALIB_API void luaL_addstring(luaL_Buffer *B, const char *s) { luaL_addlstring(B, s, strlen(s)); }

LUALIB_API void luaL_pushresult(luaL_Buffer *B) {
  emptybuffer(B);
  lua_concat(B->L, B->lvl);
  B->lvl = 1;
}

LUALIB_API void luaL_addvalue(luaL_Buffer *B) {
  lua_State *L = B->L;
  size_t vl;
  const char *s = lua_tolstring(L, -1, &vl);
  if (vl <= bufffree(B)) {  // fits into the buffer?
    memcpy(B->p, s, vl);    // put it there
    B->p += vl;
    lua_pop(L, 1);  // remove from stack
  } else {
    if (emptybuffer(B)) lua_insert(L, -2);  // put buffer before the new value
    B->lvl++;  // add new value into B stack
    adjuststack(B);
  }
}

LUALIB_API void luaL_buffinit(lua_State *L, luaL_Buffer *B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
}

// ---- references ----

LUALIB_API int luaL_ref(lua_State *L, int t) {
  int ref;
  t = abs_index(L, t);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);  // remove from stack
    return LUA_REFNIL;  // 'nil' has a unique fixed reference
  }
  lua_rawgeti(L, t, FREELIST_REF);  // get first free element
  ref = (int)lua_tointeger(L, -1);  // ref = t[FREELIST_REF]
  lua_pop(L, 1);
  if (ref != 0) {  // any free element?
    lua_rawgeti(L, t, ref);  // remove it from the list
    lua_rawseti(L, t, FREELIST_REF);  // (t[FREELIST_REF] = t[ref])
  } else {  // no free elements
    ref = (int)lua_objlen(L, t);
    ref++;  // create a new reference
  }
  lua_rawseti(L, t, ref);
  return ref;
}

LUALIB_API void luaL_unref(lua_State *L, int t, int ref) {
  if (ref >= 0) {
    t = abs_index(L, t);
    lua_rawgeti(L, t, FREELIST_REF);
    lua_rawseti(L, t, ref);  // t[ref] = t[FREELIST_REF]
    lua_pushinteger(L, ref);
    lua_rawseti(L, t, FREELIST_REF);  // t[FREELIST_REF] = ref
  }
}

// ---- loading chunks ----

namespace {

struct LoadF {
  int extraline;
  FILE *f;
  char buff[LUAL_BUFFERSIZE];
};

const char *getF(lua_State *, void *ud, size_t *size) {
  LoadF *lf = static_cast<LoadF *>(ud);
  if (lf->extraline) {
    lf->extraline = 0;
    *size = 1;
    return "\n";
  }
  if (feof(lf->f)) return nullptr;
  *size = fread(lf->buff, 1, sizeof(lf->buff), lf->f);
  return (*size > 0) ? lf->buff : nullptr;
}

int errfile(lua_State *L, const char *what, int fnameindex) {
  const char *serr = strerror(errno);
  const char *filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

struct LoadS {
  const char *s;
  size_t size;
};

const char *getS(lua_State *, void *ud, size_t *size) {
  LoadS *ls = static_cast<LoadS *>(ud);
  if (ls->size == 0) return nullptr;
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

}  // namespace

// Loads a file; with textonly a precompiled chunk is refused (status
// LUA_ERRSYNTAX) instead of read.
static int loadfile_aux(lua_State *L, const char *filename, bool textonly) {
  LoadF lf;
  int status, readstatus;
  int c;
  int fnameindex = lua_gettop(L) + 1;  // index of filename on the stack
  lf.extraline = 0;
  if (filename == nullptr) {
    lua_pushliteral(L, "=stdin");
    lf.f = stdin;
  } else {
    lua_pushfstring(L, "@%s", filename);
    lf.f = fopen(filename, "r");
    if (lf.f == nullptr) return errfile(L, "open", fnameindex);
  }
  c = getc(lf.f);
  if (c == '#') {  // Unix exec. file?
    lf.extraline = 1;
    while ((c = getc(lf.f)) != EOF && c != '\n') {}  // skip first line
    if (c == '\n') c = getc(lf.f);
  }
  if (c == LUA_SIGNATURE[0] && textonly) {
    if (filename) fclose(lf.f);
    lua_pushfstring(L, "%s: attempt to load a precompiled chunk (only source text is accepted)",
                    lua_tostring(L, fnameindex) + 1);
    lua_remove(L, fnameindex);
    return LUA_ERRSYNTAX;
  }
  if (c == LUA_SIGNATURE[0] && filename) {  // binary file?
    lf.f = freopen(filename, "rb", lf.f);   // reopen in binary mode
    if (lf.f == nullptr) return errfile(L, "reopen", fnameindex);
    // skip eventual '#!...'
    while ((c = getc(lf.f)) != EOF && c != LUA_SIGNATURE[0]) {}
    lf.extraline = 0;
  }
  ungetc(c, lf.f);
  status = lua_load(L, getF, &lf, lua_tostring(L, -1));
  readstatus = ferror(lf.f);
  if (filename) fclose(lf.f);  // close file (even in case of errors)
  if (readstatus) {
    lua_settop(L, fnameindex);  // ignore results from 'lua_load'
    return errfile(L, "read", fnameindex);
  }
  lua_remove(L, fnameindex);
  return status;
}

LUALIB_API int luaL_loadfile(lua_State *L, const char *filename) { return loadfile_aux(L, filename, false); }

LUALIB_API int luaL_loadtextfile(lua_State *L, const char *filename) { return loadfile_aux(L, filename, true); }

LUALIB_API int luaL_loadbuffer(lua_State *L, const char *buff, size_t size, const char *name) {
  LoadS ls;
  ls.s = buff;
  ls.size = size;
  return lua_load(L, getS, &ls, name);
}

LUALIB_API int luaL_loadstring(lua_State *L, const char *s) { return luaL_loadbuffer(L, s, strlen(s), s); }
