// I/O library: file handles over the C runtime's buffered streams, the
// standard streams and the default input and output files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lauxlib.h"
#include "lua.h"

LUALIB_API int luaopen_io(lua_State *L);

namespace {

constexpr const char *LUA_FILEHANDLE = "FILE*";
// Slots of the default files in the library environment.
constexpr int IO_INPUT = 1;
constexpr int IO_OUTPUT = 2;
constexpr const char *const fnames[] = {"input", "output"};

int pushresult(lua_State *L, int i, const char *filename) {
  int en = errno;  // taken before any other call can change it
  if (i) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushnil(L);
  if (filename)
    lua_pushfstring(L, "%s: %s", filename, std::strerror(en));
  else
    lua_pushfstring(L, "%s", std::strerror(en));
  lua_pushinteger(L, en);
  return 3;
}

void fileerror(lua_State *L, int arg, const char *filename) {
  lua_pushfstring(L, "%s: %s", filename, std::strerror(errno));
  luaL_argerror(L, arg, lua_tostring(L, -1));
}

inline FILE **topfile(lua_State *L) { return static_cast<FILE **>(luaL_checkudata(L, 1, LUA_FILEHANDLE)); }

int io_type(lua_State *L) {
  luaL_checkany(L, 1);
  void *ud = lua_touserdata(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_FILEHANDLE);
  if (ud == nullptr || !lua_getmetatable(L, 1) || !lua_rawequal(L, -2, -1))
    lua_pushnil(L);  // not a file
  else if (*static_cast<FILE **>(ud) == nullptr)
    lua_pushliteral(L, "closed file");
  else
    lua_pushliteral(L, "file");
  return 1;
}

FILE *tofile(lua_State *L) {
  FILE **f = topfile(L);
  if (*f == nullptr) luaL_error(L, "attempt to use a closed file");
  return *f;
}

// A new handle, closed until its stream is set; it takes the environment
// of the running function, and with it that function's way of closing.
FILE **newfile(lua_State *L) {
  FILE **pf = static_cast<FILE **>(lua_newuserdata(L, sizeof(FILE *)));
  *pf = nullptr;
  luaL_getmetatable(L, LUA_FILEHANDLE);
  lua_setmetatable(L, -2);
  return pf;
}

// Close function of the standard files: they stay open.
int io_noclose(lua_State *L) {
  lua_pushnil(L);
  lua_pushliteral(L, "cannot close standard file");
  return 2;
}

int io_pclose(lua_State *L) {
  FILE **p = topfile(L);
  int ok = ::pclose(*p) != -1;
  *p = nullptr;
  return pushresult(L, ok, nullptr);
}

int io_fclose(lua_State *L) {
  FILE **p = topfile(L);
  int ok = std::fclose(*p) == 0;
  *p = nullptr;
  return pushresult(L, ok, nullptr);
}

int aux_close(lua_State *L) {
  lua_getfenv(L, 1);
  lua_getfield(L, -1, "__close");
  return (lua_tocfunction(L, -1))(L);
}

int io_close(lua_State *L) {
  if (lua_isnone(L, 1)) lua_rawgeti(L, LUA_ENVIRONINDEX, IO_OUTPUT);
  tofile(L);  // make sure argument is an open file
  return aux_close(L);
}

int io_gc(lua_State *L) {
  FILE *f = *topfile(L);
  if (f != nullptr) aux_close(L);  // a standard file's close keeps it open
  return 0;
}

int io_tostring(lua_State *L) {
  FILE *f = *topfile(L);
  if (f == nullptr)
    lua_pushliteral(L, "file (closed)");
  else
    lua_pushfstring(L, "file (%p)", static_cast<void *>(f));
  return 1;
}

// A mode that fopen defines: "r", "w" or "a", an optional "+", then any "b".
// Anything else would be undefined for the runtime, so it is refused.
bool checkmode(const char *mode) {
  if (*mode == '\0' || std::strchr("rwa", *mode++) == nullptr) return false;
  if (*mode == '+') mode++;
  while (*mode == 'b') mode++;
  return *mode == '\0';
}

int io_open(lua_State *L) {
  const char *filename = luaL_checkstring(L, 1);
  const char *mode = luaL_optstring(L, 2, "r");
  luaL_argcheck(L, checkmode(mode), 2, "invalid mode");
  FILE **pf = newfile(L);
  *pf = std::fopen(filename, mode);
  return (*pf == nullptr) ? pushresult(L, 0, filename) : 1;
}

int io_popen(lua_State *L) {
  const char *filename = luaL_checkstring(L, 1);
  const char *mode = luaL_optstring(L, 2, "r");
  luaL_argcheck(L, (mode[0] == 'r' || mode[0] == 'w') && mode[1] == '\0', 2, "invalid mode");
  FILE **pf = newfile(L);
  std::fflush(nullptr);  // what was written before reaches the command first
  *pf = ::popen(filename, mode);
  return (*pf == nullptr) ? pushresult(L, 0, filename) : 1;
}

int io_tmpfile(lua_State *L) {
  FILE **pf = newfile(L);
  *pf = std::tmpfile();
  return (*pf == nullptr) ? pushresult(L, 0, nullptr) : 1;
}

FILE *getiofile(lua_State *L, int findex) {
  lua_rawgeti(L, LUA_ENVIRONINDEX, findex);
  FILE *f = *static_cast<FILE **>(lua_touserdata(L, -1));
  if (f == nullptr) luaL_error(L, "standard %s file is closed", fnames[findex - 1]);
  return f;
}

int g_iofile(lua_State *L, int f, const char *mode) {
  if (!lua_isnoneornil(L, 1)) {
    const char *filename = lua_tostring(L, 1);
    if (filename) {
      FILE **pf = newfile(L);
      *pf = std::fopen(filename, mode);
      if (*pf == nullptr) fileerror(L, 1, filename);
    } else {
      tofile(L);  // check that it is a valid file handle
      lua_pushvalue(L, 1);
    }
    lua_rawseti(L, LUA_ENVIRONINDEX, f);
  }
  // return the current value
  lua_rawgeti(L, LUA_ENVIRONINDEX, f);
  return 1;
}

int io_input(lua_State *L) { return g_iofile(L, IO_INPUT, "r"); }

int io_output(lua_State *L) { return g_iofile(L, IO_OUTPUT, "w"); }

int io_readline(lua_State *L);

void aux_lines(lua_State *L, int idx, int toclose) {
  lua_pushvalue(L, idx);
  lua_pushboolean(L, toclose);  // close/not close file when finished
  lua_pushcclosure(L, io_readline, 2);
}

int f_lines(lua_State *L) {
  tofile(L);  // check that it is a valid file handle
  aux_lines(L, 1, 0);
  return 1;
}

int io_lines(lua_State *L) {
  if (lua_isnoneornil(L, 1)) {  // no arguments: the default input
    lua_rawgeti(L, LUA_ENVIRONINDEX, IO_INPUT);
    return f_lines(L);
  }
  const char *filename = luaL_checkstring(L, 1);
  FILE **pf = newfile(L);
  *pf = std::fopen(filename, "r");
  if (*pf == nullptr) fileerror(L, 1, filename);
  aux_lines(L, lua_gettop(L), 1);
  return 1;
}

// ---- reading ----

int read_number(lua_State *L, FILE *f) {
  lua_Number d;
  if (std::fscanf(f, LUA_NUMBER_SCAN, &d) == 1) {
    lua_pushnumber(L, d);
    return 1;
  }
  lua_pushnil(L);  // the failing format's place
  return 0;
}

int test_eof(lua_State *L, FILE *f) {
  int c = std::getc(f);
  std::ungetc(c, f);
  lua_pushliteral(L, "");
  return (c != EOF);
}

int read_line(lua_State *L, FILE *f) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    char *p = luaL_prepbuffer(&b);
    if (std::fgets(p, LUAL_BUFFERSIZE, f) == nullptr) {  // end of file?
      luaL_pushresult(&b);
      return (lua_objlen(L, -1) > 0);  // a last line without a newline counts
    }
    size_t l = std::strlen(p);
    if (l == 0 || p[l - 1] != '\n') {
      luaL_addsize(&b, l);
    } else {
      luaL_addsize(&b, l - 1);  // do not include the newline
      luaL_pushresult(&b);
      return 1;
    }
  }
}

int read_chars(lua_State *L, FILE *f, size_t n) {
  size_t rlen = LUAL_BUFFERSIZE;  // try to read that much each time
  size_t nr;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  do {
    char *p = luaL_prepbuffer(&b);
    if (rlen > n) rlen = n;  // cannot read more than asked
    nr = std::fread(p, sizeof(char), rlen, f);
    luaL_addsize(&b, nr);
    n -= nr;  // still have to read n chars
  } while (n > 0 && nr == rlen);  // until end of count or eof
  luaL_pushresult(&b);
  return (n == 0 || lua_objlen(L, -1) > 0);
}

int g_read(lua_State *L, FILE *f, int first) {
  int nargs = lua_gettop(L) - 1;
  int success;
  int n;
  std::clearerr(f);
  if (nargs == 0) {  // no arguments: one line
    success = read_line(L, f);
    n = first + 1;  // to return 1 result
  } else {
    luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
    success = 1;
    for (n = first; nargs-- && success; n++) {
      if (lua_type(L, n) == LUA_TNUMBER) {
        size_t l = (size_t)lua_tointeger(L, n);
        success = (l == 0) ? test_eof(L, f) : read_chars(L, f, l);
      } else {
        const char *p = lua_tostring(L, n);
        luaL_argcheck(L, p && p[0] == '*', n, "invalid option");
        switch (p[1]) {
          case 'n':
            success = read_number(L, f);
            break;
          case 'l':
            success = read_line(L, f);
            break;
          case 'a':
            read_chars(L, f, ~((size_t)0));  // read everything: never fails
            success = 1;
            break;
          default:
            return luaL_argerror(L, n, "invalid format");
        }
      }
    }
  }
  if (std::ferror(f)) return pushresult(L, 0, nullptr);
  if (!success) {
    lua_pop(L, 1);     // remove the last result
    lua_pushnil(L);    // push nil instead
  }
  return n - first;
}

int io_read(lua_State *L) { return g_read(L, getiofile(L, IO_INPUT), 1); }

int f_read(lua_State *L) { return g_read(L, tofile(L), 2); }

int io_readline(lua_State *L) {
  FILE *f = *static_cast<FILE **>(lua_touserdata(L, lua_upvalueindex(1)));
  if (f == nullptr) luaL_error(L, "file is already closed");
  std::clearerr(f);
  int success = read_line(L, f);
  if (std::ferror(f)) return luaL_error(L, "%s", std::strerror(errno));
  if (success) return 1;
  // end of file
  if (lua_toboolean(L, lua_upvalueindex(2))) {  // generator created the file?
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    aux_close(L);  // close it
  }
  return 0;
}

// ---- writing and the other methods ----

int g_write(lua_State *L, FILE *f, int arg) {
  int nargs = lua_gettop(L) - 1;
  int status = 1;
  for (; nargs--; arg++) {
    if (lua_type(L, arg) == LUA_TNUMBER) {
      // optimization: could be done exactly as for strings
      status = status && std::fprintf(f, LUA_NUMBER_FMT, lua_tonumber(L, arg)) > 0;
    } else {
      size_t l;
      const char *s = luaL_checklstring(L, arg, &l);
      status = status && (std::fwrite(s, sizeof(char), l, f) == l);
    }
  }
  return pushresult(L, status, nullptr);
}

int io_write(lua_State *L) { return g_write(L, getiofile(L, IO_OUTPUT), 1); }

int f_write(lua_State *L) { return g_write(L, tofile(L), 2); }

int f_seek(lua_State *L) {
  static const int mode[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  static const char *const modenames[] = {"set", "cur", "end", nullptr};
  FILE *f = tofile(L);
  int op = luaL_checkoption(L, 2, "cur", modenames);
  long offset = luaL_optlong(L, 3, 0);
  op = std::fseek(f, offset, mode[op]);
  if (op) return pushresult(L, 0, nullptr);  // error
  lua_pushinteger(L, std::ftell(f));
  return 1;
}

int f_setvbuf(lua_State *L) {
  static const int mode[] = {_IONBF, _IOFBF, _IOLBF};
  static const char *const modenames[] = {"no", "full", "line", nullptr};
  FILE *f = tofile(L);
  int op = luaL_checkoption(L, 2, nullptr, modenames);
  lua_Integer sz = luaL_optinteger(L, 3, LUAL_BUFFERSIZE);
  int res = std::setvbuf(f, nullptr, mode[op], sz > 0 ? (size_t)sz : (size_t)LUAL_BUFFERSIZE);
  return pushresult(L, res == 0, nullptr);
}

int io_flush(lua_State *L) { return pushresult(L, std::fflush(getiofile(L, IO_OUTPUT)) == 0, nullptr); }

int f_flush(lua_State *L) { return pushresult(L, std::fflush(tofile(L)) == 0, nullptr); }

const luaL_Reg iolib[] = {{"close", io_close}, {"flush", io_flush},     {"input", io_input}, {"lines", io_lines},
                          {"open", io_open},   {"output", io_output},   {"popen", io_popen}, {"read", io_read},
                          {"tmpfile", io_tmpfile}, {"type", io_type},   {"write", io_write}, {nullptr, nullptr}};

const luaL_Reg flib[] = {{"close", io_close},       {"flush", f_flush}, {"lines", f_lines},
                         {"read", f_read},          {"seek", f_seek},   {"setvbuf", f_setvbuf},
                         {"write", f_write},        {"__gc", io_gc},    {"__tostring", io_tostring},
                         {nullptr, nullptr}};

void createmeta(lua_State *L) {
  luaL_newmetatable(L, LUA_FILEHANDLE);  // create metatable for file handles
  lua_pushvalue(L, -1);                  // push metatable
  lua_setfield(L, -2, "__index");        // metatable.__index = metatable
  luaL_register(L, nullptr, flib);       // file methods
}

void createstdfile(lua_State *L, FILE *f, int k, const char *fname) {
  *newfile(L) = f;
  if (k > 0) {
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_ENVIRONINDEX, k);
  }
  lua_pushvalue(L, -2);  // copy environment
  lua_setfenv(L, -2);    // set it
  lua_setfield(L, -3, fname);
}

void newfenv(lua_State *L, lua_CFunction cls) {
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, cls);
  lua_setfield(L, -2, "__close");
}

}  // namespace

LUALIB_API int luaopen_io(lua_State *L) {
  createmeta(L);
  // the library environment: default files and the close function of opened files
  newfenv(L, io_fclose);
  lua_replace(L, LUA_ENVIRONINDEX);
  // the functions of "io" take that environment
  luaL_register(L, "io", iolib);
  // the standard files, with a close function that keeps them open
  newfenv(L, io_noclose);
  createstdfile(L, stdin, IO_INPUT, "stdin");
  createstdfile(L, stdout, IO_OUTPUT, "stdout");
  createstdfile(L, stderr, 0, "stderr");
  lua_pop(L, 1);  // pop environment for default files
  lua_getfield(L, -1, "popen");
  newfenv(L, io_pclose);  // popen's handles close with pclose
  lua_setfenv(L, -2);
  lua_pop(L, 1);  // pop popen
  return 1;
}
