// Value routines, the VM's own string formatting and chunk names.
#include "lobject.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ldo.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "lvm.h"

const TValue luaO_nilobject_ = {{NULL}, LUA_TNIL};

// Floating-byte encoding (eeeeexxx): (1xxx) * 2^(eeeee - 1) when eeeee != 0.
int luaO_int2fb(unsigned int x) {
  int e = 0;
  while (x >= 16) {
    x = (x + 1) >> 1;
    e++;
  }
  if (x < 8) return (int)x;
  return ((e + 1) << 3) | (cast_int(x) - 8);
}

int luaO_fb2int(int x) {
  int e = (x >> 3) & 31;
  if (e == 0) return x;
  return (int)(((unsigned)(x & 7) + 8u) << (e - 1));
}

int luaO_fbfits(int x, int lg) {
  if (x < 0 || x > 255) return 0;  // not a floating byte
  int e = x >> 3;
  if (e <= 1) return 1;  // at most 15
  return (e - 1) + 4 <= lg;  // at most (1xxx) * 2^(e - 1) < 2^(e + 3)
}

int luaO_log2(unsigned int x) {
  int l = -1;
  while (x >= 256) {
    l += 8;
    x >>= 8;
  }
  while (x) {
    l++;
    x >>= 1;
  }
  return l;
}

int luaO_rawequalObj(const TValue *t1, const TValue *t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return luai_numeq(nvalue(t1), nvalue(t2));
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    default:
      lua_assert(iscollectable(t1));
      return gcvalue(t1) == gcvalue(t2);
  }
}

// Decimal numbers as the C library reads them; a text that stops at an "x"
// is read again as a hexadecimal integer. Only trailing white space may
// follow. The textual infinities and NaN are not numbers here.
int luaO_str2d(const char *s, lua_Number *result) {
  const char *p = s;
  while (std::isspace((unsigned char)*p)) p++;
  const bool negative = (*p == '-');
  if (*p == '+' || *p == '-') p++;
  if (!std::isdigit((unsigned char)*p) && *p != '.') return 0;
  char *endptr;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // The digits are read unsigned and the sign applied after: strtoul on
    // the signed text would negate in unsigned arithmetic and wrap.
    lua_Number magnitude = cast_num(std::strtoul(p, &endptr, 16));
    *result = negative ? -magnitude : magnitude;
  } else {
    *result = lua_str2number(s, &endptr);
    for (const char *q = p; q < endptr; q++)
      if (*q == 'x' || *q == 'X' || *q == 'p' || *q == 'P') return 0;
  }
  if (endptr == s) return 0;
  while (std::isspace((unsigned char)*endptr)) endptr++;
  if (*endptr != '\0') return 0;
  return 1;
}

static void pushstr(lua_State *L, const char *str, size_t l) {
  setsvalue2s(L, L->top, luaS_newlstr(L, str, l));
  incr_top(L);
}

// Supports %%, %s, %c, %d, %f and %p; any other character after "%" is
// copied with the "%".
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  std::string out;
  for (;;) {
    const char *e = std::strchr(fmt, '%');
    if (e == NULL) break;
    out.append(fmt, (size_t)(e - fmt));
    switch (*(e + 1)) {
      case 's': {
        const char *s = va_arg(argp, char *);
        if (s == NULL) s = "(null)";
        out.append(s);
        break;
      }
      case 'c': {
        // a message is text: a zero byte (the end of a format string that
        // ends in '%') adds nothing, as it would to a C string
        char c = (char)va_arg(argp, int);
        if (c != '\0') out.push_back(c);
        break;
      }
      case 'd': {
        char buff[32];
        std::snprintf(buff, sizeof buff, "%d", va_arg(argp, int));
        out.append(buff);
        break;
      }
      case 'f': {
        char buff[LUAI_MAXNUMBER2STR + 8];
        lua_number2str(buff, (lua_Number)va_arg(argp, l_uacNumber));
        out.append(buff);
        break;
      }
      case 'p': {
        char buff[4 * sizeof(void *) + 8];
        std::snprintf(buff, sizeof buff, "%p", va_arg(argp, void *));
        out.append(buff);
        break;
      }
      case '%':
        out.push_back('%');
        break;
      case '\0':
        out.push_back('%');
        fmt = e + 1;
        goto done;
      default:
        out.push_back('%');
        out.push_back(*(e + 1));
        break;
    }
    fmt = e + 2;
  }
  out.append(fmt);
done:
  pushstr(L, out.data(), out.size());
  return svalue(L->top - 1);
}

const char *luaO_pushfstring(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char *msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}

void luaO_chunkid(char *out, const char *source, size_t bufflen) {
  if (bufflen == 0) return;
  if (*source == '=') {
    std::strncpy(out, source + 1, bufflen);
    out[bufflen - 1] = '\0';
  } else if (*source == '@') {
    source++;
    size_t l = std::strlen(source);
    size_t room = bufflen > 8 ? bufflen - 8 : 0;
    if (l > room) {
      // "..." and the last part of the name, so that the whole fits
      std::strcpy(out, "...");
      std::memcpy(out + 3, source + l - room, room + 1);
    } else {
      std::memcpy(out, source, l + 1);
    }
  } else {
    // The text of the chunk: its first part up to a colon or a line end.
    size_t len = std::strcspn(source, ":\n\r");
    size_t room = bufflen > 17 ? bufflen - 17 : 0;
    bool cut = source[len] != '\0';
    if (len > room) {
      len = room;
      cut = true;
    }
    std::string s = "[string \"";
    s.append(source, len);
    if (cut) s.append("...");
    s.append("\"]");
    size_t n = s.size() < bufflen ? s.size() : bufflen - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
  }
}
