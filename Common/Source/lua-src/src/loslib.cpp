// OS library: time and date, the environment, files by name, the command
// processor, the locale and leaving the process.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lauxlib.h"
#include "lhost.h"
#include "lua.h"

LUALIB_API int luaopen_os(lua_State *L);

namespace {

// What os.clock counts from: the start of the program.
const std::chrono::steady_clock::time_point g_clockStart = std::chrono::steady_clock::now();

// Registry key of the host's exit function (the address is the key).
char g_exitKey;

struct ExitHook {
  VnLuaExitFunction fn;
  void *ud;
};

int os_pushresult(lua_State *L, int i, const char *filename) {
  int en = errno;  // taken before any other call can change it
  if (i) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", filename, std::strerror(en));
  lua_pushinteger(L, en);
  return 3;
}

int os_execute(lua_State *L) {
  const char *cmd = luaL_optstring(L, 1, nullptr);
  int status = std::system(cmd);
  // The command's own exit code, as the platform's command processor reports it.
  if (cmd != nullptr && status != -1 && WIFEXITED(status)) status = WEXITSTATUS(status);
  lua_pushinteger(L, status);
  return 1;
}

int os_remove(lua_State *L) {
  const char *filename = luaL_checkstring(L, 1);
  return os_pushresult(L, std::remove(filename) == 0, filename);
}

int os_rename(lua_State *L) {
  const char *fromname = luaL_checkstring(L, 1);
  const char *toname = luaL_checkstring(L, 2);
  return os_pushresult(L, std::rename(fromname, toname) == 0, fromname);
}

// A new, empty temporary file made by mkstemp: its name cannot be guessed
// and taken by another process between choosing and creating it.
int os_tmpname(lua_State *L) {
  const char *dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  lua_pushfstring(L, "%s/lua_XXXXXX", dir);
  size_t len;
  const char *pattern = lua_tolstring(L, -1, &len);
  char *name = static_cast<char *>(lua_newuserdata(L, len + 1));
  std::memcpy(name, pattern, len + 1);
  int fd = ::mkstemp(name);
  if (fd == -1) return luaL_error(L, "unable to generate a unique filename");
  ::close(fd);
  lua_pushstring(L, name);
  return 1;
}

int os_getenv(lua_State *L) {
  lua_pushstring(L, std::getenv(luaL_checkstring(L, 1)));  // if NULL push nil
  return 1;
}

// Seconds of wall time since the program started, in whole milliseconds.
int os_clock(lua_State *L) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_clockStart);
  lua_pushnumber(L, (lua_Number)ms.count() / 1000.0);
  return 1;
}

// ---- time and date ----

void setfield(lua_State *L, const char *key, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

void setboolfield(lua_State *L, const char *key, int value) {
  if (value < 0) return;  // undefined: no field
  lua_pushboolean(L, value);
  lua_setfield(L, -2, key);
}

int getboolfield(lua_State *L, const char *key) {
  lua_getfield(L, -1, key);
  int res = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
  lua_pop(L, 1);
  return res;
}

// A field of a date table; d < 0 marks a required field. *ok turns false
// when the value cannot be held by the runtime's date record.
int getfield(lua_State *L, const char *key, int d, int delta, bool *ok) {
  lua_getfield(L, -1, key);
  lua_Integer res;
  if (lua_isnumber(L, -1)) {
    res = lua_tointeger(L, -1);
  } else {
    if (d < 0) return luaL_error(L, "field '%s' missing in date table", key);
    res = d;
  }
  lua_pop(L, 1);
  // Values the date record cannot hold (also huge or NaN numbers) make the time unrepresentable.
  if (res < INT_MIN || res > INT_MAX || res - delta < INT_MIN) {
    *ok = false;
    return 0;
  }
  return (int)(res - delta);
}

// A script number as a time value: truncated, or false when out of range.
bool totime(lua_Number n, time_t *t) {
  if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0)) return false;
  *t = (time_t)n;
  return true;
}

// The conversions that strftime defines; any other is refused before it
// reaches the runtime.
bool validconversion(char c) {
  return c != '\0' && std::strchr("aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%", c) != nullptr;
}

int os_date(lua_State *L) {
  const char *s = luaL_optstring(L, 1, "%c");
  time_t t;
  bool valid = true;
  if (lua_isnoneornil(L, 2))
    t = std::time(nullptr);
  else
    valid = totime(luaL_checknumber(L, 2), &t);
  struct tm tmr;
  struct tm *stm = nullptr;
  if (*s == '!') {  // UTC?
    if (valid) stm = ::gmtime_r(&t, &tmr);
    s++;  // skip '!'
  } else if (valid) {
    stm = ::localtime_r(&t, &tmr);
  }
  if (stm == nullptr) {  // invalid date?
    lua_pushnil(L);
  } else if (std::strcmp(s, "*t") == 0) {
    lua_createtable(L, 0, 9);  // 9 = number of fields
    setfield(L, "sec", stm->tm_sec);
    setfield(L, "min", stm->tm_min);
    setfield(L, "hour", stm->tm_hour);
    setfield(L, "day", stm->tm_mday);
    setfield(L, "month", stm->tm_mon + 1);
    setfield(L, "year", stm->tm_year + 1900);
    setfield(L, "wday", stm->tm_wday + 1);
    setfield(L, "yday", stm->tm_yday + 1);
    setboolfield(L, "isdst", stm->tm_isdst);
  } else {
    char cc[3];
    cc[0] = '%';
    cc[2] = '\0';
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; *s; s++) {
      if (*s != '%' || *(s + 1) == '\0') {  // no conversion specifier?
        luaL_addchar(&b, *s);
      } else {
        char buff[200];  // should be big enough for any conversion result
        cc[1] = *(++s);
        if (!validconversion(cc[1])) return luaL_error(L, "invalid conversion specifier '%s'", cc);
        size_t reslen = std::strftime(buff, sizeof(buff), cc, stm);
        luaL_addlstring(&b, buff, reslen);
      }
    }
    luaL_pushresult(&b);
  }
  return 1;
}

int os_time(lua_State *L) {
  time_t t;
  if (lua_isnoneornil(L, 1)) {  // called without args?
    t = std::time(nullptr);  // get current time
  } else {
    struct tm ts;
    std::memset(&ts, 0, sizeof ts);
    bool ok = true;
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);  // make sure table is at the top
    ts.tm_sec = getfield(L, "sec", 0, 0, &ok);
    ts.tm_min = getfield(L, "min", 0, 0, &ok);
    ts.tm_hour = getfield(L, "hour", 12, 0, &ok);
    ts.tm_mday = getfield(L, "day", -1, 0, &ok);
    ts.tm_mon = getfield(L, "month", -1, 1, &ok);
    ts.tm_year = getfield(L, "year", -1, 1900, &ok);
    ts.tm_isdst = getboolfield(L, "isdst");
    t = ok ? std::mktime(&ts) : (time_t)(-1);
  }
  if (t == (time_t)(-1))
    lua_pushnil(L);
  else
    lua_pushnumber(L, (lua_Number)t);
  return 1;
}

int os_difftime(lua_State *L) {
  // Both truncated to whole seconds as time values are; the difference in doubles.
  lua_Number t2 = std::trunc(luaL_checknumber(L, 1));
  lua_Number t1 = std::trunc(luaL_optnumber(L, 2, 0));
  lua_pushnumber(L, t2 - t1);
  return 1;
}

// ---- locale ----

// The numeric category stays "C" for the whole process: the engine and the
// VM read and write numbers through the runtime (the lexer, tostring, files
// and documents), and a decimal comma there would corrupt saved data. The
// other categories change as asked.
const int kSettableCategories[] = {LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_TIME};

int os_setlocale(lua_State *L) {
  static const int cat[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
  static const char *const catnames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
  const char *l = luaL_optstring(L, 1, nullptr);
  int op = luaL_checkoption(L, 2, "all", catnames);
  if (l == nullptr) {  // a query
    lua_pushstring(L, std::setlocale(cat[op], nullptr));
    return 1;
  }
  if (cat[op] == LC_NUMERIC) {
    // Only the "C" numbers can be had; anything else is a request that cannot be honoured.
    bool isC = std::strcmp(l, "C") == 0 || std::strcmp(l, "POSIX") == 0;
    lua_pushstring(L, isC ? std::setlocale(LC_NUMERIC, nullptr) : nullptr);
    return 1;
  }
  if (cat[op] != LC_ALL) {
    lua_pushstring(L, std::setlocale(cat[op], l));
    return 1;
  }
  // "all": every settable category or none of them
  char *old[4] = {};
  bool ok = true;
  int done = 0;
  for (; done < 4 && ok; done++) {
    old[done] = ::strdup(std::setlocale(kSettableCategories[done], nullptr));
    ok = std::setlocale(kSettableCategories[done], l) != nullptr;
  }
  if (!ok)
    for (int i = 0; i < done; i++) std::setlocale(kSettableCategories[i], old[i]);
  for (int i = 0; i < done; i++) std::free(old[i]);
  lua_pushstring(L, ok ? std::setlocale(LC_ALL, nullptr) : nullptr);
  return 1;
}

// ---- exit ----

int os_exit(lua_State *L) {
  int status = luaL_optint(L, 1, EXIT_SUCCESS);
  lua_pushlightuserdata(L, &g_exitKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  const ExitHook *hook = static_cast<const ExitHook *>(lua_touserdata(L, -1));
  if (hook == nullptr || hook->fn == nullptr) std::exit(status);
  hook->fn(hook->ud, status);
  // The host asked its application to quit in order; the script goes no further.
  return luaL_error(L, "exit requested (status %d)", status);
}

const luaL_Reg syslib[] = {{"clock", os_clock},         {"date", os_date},       {"difftime", os_difftime},
                           {"execute", os_execute},     {"exit", os_exit},       {"getenv", os_getenv},
                           {"remove", os_remove},       {"rename", os_rename},   {"setlocale", os_setlocale},
                           {"time", os_time},           {"tmpname", os_tmpname}, {nullptr, nullptr}};

}  // namespace

void VnLuaSetExitFunction(lua_State *L, VnLuaExitFunction fn, void *ud) {
  lua_pushlightuserdata(L, &g_exitKey);
  if (fn == nullptr) {
    lua_pushnil(L);
  } else {
    ExitHook *hook = static_cast<ExitHook *>(lua_newuserdata(L, sizeof(ExitHook)));
    hook->fn = fn;
    hook->ud = ud;
  }
  lua_rawset(L, LUA_REGISTRYINDEX);
}

LUALIB_API int luaopen_os(lua_State *L) {
  luaL_register(L, "os", syslib);
  return 1;
}
