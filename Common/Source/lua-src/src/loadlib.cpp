// Package library: require, module and the table "package", with dynamic
// libraries loaded through the host layer's loader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/VnHostLibrary.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

// Templates: directory separator, template separator, name mark, program
// directory mark and the mark before which a module name is ignored.
#define LUA_DIRSEP "/"
#define LUA_PATHSEP ";"
#define LUA_PATH_MARK "?"
#define LUA_EXECDIR "!"
#define LUA_IGMARK "-"

#define LUA_PATH "LUA_PATH"
#define LUA_CPATH "LUA_CPATH"
#define LUA_PATH_DEFAULT "./?.lua;!/lua/?.lua;!/lua/?/init.lua;!/?.lua;!/?/init.lua"
// No template of the current folder: native code is never picked up from
// wherever the program happens to run.
#define LUA_CPATH_DEFAULT "!/?.so;!/loadall.so"

#define LIBPREFIX "LOADLIB: "
#define POF "luaopen_"
#define LUA_OFSEP "_"

#define ERRLIB 1
#define ERRFUNC 2

// ---- the platform's loader ----

static void ll_unloadlib(void *lib) { VnHostFreeLibrary(lib); }

static void *ll_load(lua_State *L, const char *path) {
  void *lib = VnHostLoadLibrary(path);
  if (lib == NULL) lua_pushstring(L, VnHostLibraryError());
  return lib;
}

static lua_CFunction ll_sym(lua_State *L, void *lib, const char *sym) {
  void *f = VnHostFindSymbol(lib, sym);
  if (f == NULL) lua_pushstring(L, VnHostLibraryError());
  return reinterpret_cast<lua_CFunction>(f);
}

// Replaces every "!" of the string on top by the program's directory.
static void setprogdir(lua_State *L) {
  char buff[4096];
  size_t n = VnHostGetProgramPath(buff, sizeof(buff));
  char *lb = NULL;
  if (n == 0 || n == sizeof(buff) || (lb = strrchr(buff, '/')) == NULL)
    luaL_error(L, "unable to get ModuleFileName");
  *lb = '\0';
  luaL_gsub(L, lua_tostring(L, -1), LUA_EXECDIR, buff);
  lua_remove(L, -2);  // remove original string
}

// ---- library handles ----

// The handle userdata of the library at path, created (empty) when missing.
static void **ll_register(lua_State *L, const char *path) {
  void **plib = NULL;
  lua_pushfstring(L, "%s%s", LIBPREFIX, path);
  lua_gettable(L, LUA_REGISTRYINDEX);  // check library in registry?
  if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
    luaL_getmetatable(L, "_LOADLIB");
    if (lua_rawequal(L, -1, -2)) plib = (void **)lua_touserdata(L, -3);
    lua_pop(L, 2);
  }
  if (plib == NULL) {  // must create one (a stray value there is replaced)
    lua_pop(L, 1);
    plib = (void **)lua_newuserdata(L, sizeof(const void *));
    *plib = NULL;
    luaL_getmetatable(L, "_LOADLIB");
    lua_setmetatable(L, -2);
    lua_pushfstring(L, "%s%s", LIBPREFIX, path);
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
  }
  return plib;
}

// __gc of a handle: frees its library.
static int gctm(lua_State *L) {
  void **lib = (void **)luaL_checkudata(L, 1, "_LOADLIB");
  if (*lib) ll_unloadlib(*lib);
  *lib = NULL;  // mark library as closed
  return 0;
}

static int ll_loadfunc(lua_State *L, const char *path, const char *sym) {
  void **reg = ll_register(L, path);
  if (*reg == NULL) *reg = ll_load(L, path);
  if (*reg == NULL) return ERRLIB;  // unable to load library
  lua_CFunction f = ll_sym(L, *reg, sym);
  if (f == NULL) return ERRFUNC;  // unable to find function
  lua_pushcfunction(L, f);
  return 0;  // return function
}

static int ll_loadlib(lua_State *L) {
  const char *path = luaL_checkstring(L, 1);
  const char *init = luaL_checkstring(L, 2);
  int stat = ll_loadfunc(L, path, init);
  if (stat == 0) return 1;  // no errors: return the loaded function
  lua_pushnil(L);
  lua_insert(L, -2);
  lua_pushstring(L, (stat == ERRLIB) ? "open" : "init");
  return 3;  // return nil, error message, and where
}

// ---- searchers ----

static int readable(const char *filename) {
  FILE *f = fopen(filename, "r");  // try to open file
  if (f == NULL) return 0;
  fclose(f);
  return 1;
}

static const char *pushnexttemplate(lua_State *L, const char *path) {
  while (*path == *LUA_PATHSEP) path++;  // skip separators
  if (*path == '\0') return NULL;        // no more templates
  const char *l = strchr(path, *LUA_PATHSEP);  // find next separator
  if (l == NULL) l = path + strlen(path);
  lua_pushlstring(L, path, (size_t)(l - path));  // template
  return l;
}

static const char *findfile(lua_State *L, const char *name, const char *pname) {
  name = luaL_gsub(L, name, ".", LUA_DIRSEP);
  lua_getfield(L, LUA_ENVIRONINDEX, pname);
  const char *path = lua_tostring(L, -1);
  if (path == NULL) luaL_error(L, "'package.%s' must be a string", pname);
  lua_pushliteral(L, "");  // error accumulator
  while ((path = pushnexttemplate(L, path)) != NULL) {
    const char *filename = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
    lua_remove(L, -2);  // remove path template
    if (readable(filename)) return filename;  // found it
    lua_pushfstring(L, "\n\tno file '%s'", filename);
    lua_remove(L, -2);  // remove file name
    lua_concat(L, 2);   // add entry to possible error message
  }
  return NULL;  // not found
}

static void loaderror(lua_State *L, const char *filename) {
  luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), filename,
             lua_tostring(L, -1));
}

static int loader_Lua(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *filename = findfile(L, name, "path");
  if (filename == NULL) return 1;  // library not found in this path
  // module files are source text, like everything else scripts load
  if (luaL_loadtextfile(L, filename) != 0) loaderror(L, filename);
  return 1;  // library loaded successfully
}

static const char *mkfuncname(lua_State *L, const char *modname) {
  const char *mark = strchr(modname, *LUA_IGMARK);
  if (mark) modname = mark + 1;
  const char *funcname = luaL_gsub(L, modname, ".", LUA_OFSEP);
  funcname = lua_pushfstring(L, POF "%s", funcname);
  lua_remove(L, -2);  // remove 'gsub' result
  return funcname;
}

static int loader_C(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *filename = findfile(L, name, "cpath");
  if (filename == NULL) return 1;  // library not found in this path
  const char *funcname = mkfuncname(L, name);
  if (ll_loadfunc(L, filename, funcname) != 0) loaderror(L, filename);
  return 1;  // library loaded successfully
}

static int loader_Croot(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  const char *p = strchr(name, '.');
  if (p == NULL) return 0;  // is root
  lua_pushlstring(L, name, (size_t)(p - name));
  const char *filename = findfile(L, lua_tostring(L, -1), "cpath");
  if (filename == NULL) return 1;  // root not found
  const char *funcname = mkfuncname(L, name);
  int stat = ll_loadfunc(L, filename, funcname);
  if (stat != 0) {
    if (stat != ERRFUNC) loaderror(L, filename);  // real error
    lua_pushfstring(L, "\n\tno module '%s' in file '%s'", name, filename);
    return 1;  // function not found
  }
  return 1;
}

static int loader_preload(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  lua_getfield(L, LUA_ENVIRONINDEX, "preload");
  if (!lua_istable(L, -1)) luaL_error(L, "'package.preload' must be a table");
  lua_getfield(L, -1, name);
  if (lua_isnil(L, -1))  // not found?
    lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
  return 1;
}

// ---- require and module ----

// While a module runs, _LOADED[name] holds a light userdata pointing here.
static const int sentinel_ = 0;
#define sentinel ((void *)&sentinel_)

static int ll_require(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  lua_settop(L, 1);  // _LOADED table will be at index 2
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, 2, name);
  if (lua_toboolean(L, -1)) {  // is it there?
    if (lua_touserdata(L, -1) == sentinel)  // check loops
      luaL_error(L, "loop or previous error loading module '%s'", name);
    return 1;  // package is already loaded
  }
  // else must load it; iterate over available loaders
  lua_getfield(L, LUA_ENVIRONINDEX, "loaders");
  if (!lua_istable(L, -1)) luaL_error(L, "'package.loaders' must be a table");
  lua_pushliteral(L, "");  // error message accumulator
  for (int i = 1;; i++) {
    lua_rawgeti(L, -2, i);  // get a loader
    if (lua_isnil(L, -1)) luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, -2));
    lua_pushstring(L, name);
    lua_call(L, 1, 1);  // call it
    if (lua_isfunction(L, -1))  // did it find module?
      break;                    // module loaded successfully
    else if (lua_isstring(L, -1))  // loader returned error message?
      lua_concat(L, 2);            // accumulate it
    else
      lua_pop(L, 1);
  }
  lua_pushlightuserdata(L, sentinel);
  lua_setfield(L, 2, name);  // _LOADED[name] = sentinel
  lua_pushstring(L, name);   // pass name as argument to module
  lua_call(L, 1, 1);         // run loaded module
  if (!lua_isnil(L, -1))      // non-nil return?
    lua_setfield(L, 2, name);  // _LOADED[name] = returned value
  lua_getfield(L, 2, name);
  if (lua_touserdata(L, -1) == sentinel) {  // module did not set a value?
    lua_pushboolean(L, 1);     // use true as result
    lua_pushvalue(L, -1);      // extra copy to be returned
    lua_setfield(L, 2, name);  // _LOADED[name] = true
  }
  return 1;
}

static void setfenv(lua_State *L) {
  lua_Debug ar;
  ar.paramdocs = NULL;
  if (lua_getstack(L, 1, &ar) == 0 || lua_getinfo(L, "f", &ar) == 0 ||  // get calling function
      lua_iscfunction(L, -1))
    luaL_error(L, "'module' not called from a Lua function");
  lua_pushvalue(L, -2);
  lua_setfenv(L, -2);
  lua_pop(L, 1);
}

static void dooptions(lua_State *L, int n) {
  for (int i = 2; i <= n; i++) {
    lua_pushvalue(L, i);   // get option (a function)
    lua_pushvalue(L, -2);  // module
    lua_call(L, 1, 0);
  }
}

static void modinit(lua_State *L, const char *modname) {
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "_M");  // module._M = module
  lua_pushstring(L, modname);
  lua_setfield(L, -2, "_NAME");
  const char *dot = strrchr(modname, '.');  // look for last dot in module name
  if (dot == NULL)
    dot = modname;
  else
    dot++;
  // set _PACKAGE as package name (full module name minus last part)
  lua_pushlstring(L, modname, (size_t)(dot - modname));
  lua_setfield(L, -2, "_PACKAGE");
}

static int ll_module(lua_State *L) {
  const char *modname = luaL_checkstring(L, 1);
  int loaded = lua_gettop(L) + 1;  // index of _LOADED table
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, loaded, modname);  // get _LOADED[modname]
  if (!lua_istable(L, -1)) {  // not found?
    lua_pop(L, 1);  // remove previous result
    // try global variable (and create one if it does not exist)
    if (luaL_findtable(L, LUA_GLOBALSINDEX, modname, 1) != NULL)
      return luaL_error(L, "name conflict for module '%s'", modname);
    lua_pushvalue(L, -1);
    lua_setfield(L, loaded, modname);  // _LOADED[modname] = new table
  }
  // check whether table already has a _NAME field
  lua_getfield(L, -1, "_NAME");
  if (!lua_isnil(L, -1)) {  // is table an initialized module?
    lua_pop(L, 1);
  } else {  // no; initialize it
    lua_pop(L, 1);
    modinit(L, modname);
  }
  lua_pushvalue(L, -1);
  setfenv(L);
  dooptions(L, loaded - 1);
  return 0;
}

static int ll_seeall(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (!lua_getmetatable(L, 1)) {
    lua_createtable(L, 0, 1);  // create new metatable
    lua_pushvalue(L, -1);
    lua_setmetatable(L, 1);
  }
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfield(L, -2, "__index");  // mt.__index = _G
  return 0;
}

// ---- opening ----

// Keeps only the templates of the string on top that name an absolute path.
static void dropcurrentfolder(lua_State *L) {
  const char *path = lua_tostring(L, -1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int first = 1;
  for (const char *p = path; *p;) {
    const char *e = strchr(p, *LUA_PATHSEP);
    if (e == NULL) e = p + strlen(p);
    if (e > p && *p == *LUA_DIRSEP) {
      if (!first) luaL_addchar(&b, *LUA_PATHSEP);
      luaL_addlstring(&b, p, (size_t)(e - p));
      first = 0;
    }
    p = (*e) ? e + 1 : e;
  }
  luaL_pushresult(&b);
  lua_remove(L, -2);
}

static void setpath(lua_State *L, const char *fieldname, const char *envname, const char *def, int absolute) {
  const char *path = getenv(envname);
  if (path == NULL) {  // no environment variable?
    lua_pushstring(L, def);  // use default
  } else {
    // replace ";;" by ";AUXMARK;" and then AUXMARK by default path
    path = luaL_gsub(L, path, LUA_PATHSEP LUA_PATHSEP, LUA_PATHSEP "\1" LUA_PATHSEP);
    luaL_gsub(L, path, "\1", def);
    lua_remove(L, -2);
  }
  setprogdir(L);
  if (absolute) dropcurrentfolder(L);
  lua_setfield(L, -2, fieldname);
}

static const luaL_Reg pk_funcs[] = {{"loadlib", ll_loadlib}, {"seeall", ll_seeall}, {NULL, NULL}};

static const luaL_Reg ll_funcs[] = {{"module", ll_module}, {"require", ll_require}, {NULL, NULL}};

static const lua_CFunction loaders[] = {loader_preload, loader_Lua, loader_C, loader_Croot, NULL};

LUALIB_API int luaopen_package(lua_State *L) {
  // create new type _LOADLIB
  luaL_newmetatable(L, "_LOADLIB");
  lua_pushcfunction(L, gctm);
  lua_setfield(L, -2, "__gc");
  // create 'package' table
  luaL_register(L, LUA_LOADLIBNAME, pk_funcs);
  lua_pushvalue(L, -1);
  lua_replace(L, LUA_ENVIRONINDEX);
  // create 'loaders' table
  lua_createtable(L, (int)(sizeof(loaders) / sizeof(loaders[0])) - 1, 0);
  // fill it with pre-defined loaders
  for (int i = 0; loaders[i] != NULL; i++) {
    lua_pushcfunction(L, loaders[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "loaders");  // put it in field 'loaders'
  setpath(L, "path", LUA_PATH, LUA_PATH_DEFAULT, 0);     // set field 'path'
  setpath(L, "cpath", LUA_CPATH, LUA_CPATH_DEFAULT, 1);  // set field 'cpath'
  // store config information
  lua_pushliteral(L, LUA_DIRSEP "\n" LUA_PATHSEP "\n" LUA_PATH_MARK "\n" LUA_EXECDIR "\n" LUA_IGMARK);
  lua_setfield(L, -2, "config");
  // set field 'loaded'
  luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 2);
  lua_setfield(L, -2, "loaded");
  // set field 'preload'
  lua_newtable(L);
  lua_setfield(L, -2, "preload");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  luaL_register(L, NULL, ll_funcs);  // open lib into global table
  lua_pop(L, 1);
  return 1;  // return 'package' table
}
