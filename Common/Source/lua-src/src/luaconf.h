// Build configuration of the script VM: number type, limits and the small
// platform conversions that the rest of the VM uses through macros.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#define LUA_API extern
#define LUALIB_API extern
#define LUAI_FUNC extern
#define LUAI_DATA extern

#define LUA_IDSIZE 60
#define LUA_QL(x) "'" x "'"
#define LUA_QS LUA_QL("%s")

#define LUA_COMPAT_VARARG
#define LUA_COMPAT_GETN
#define LUA_COMPAT_LSTR 1

#define LUAI_BITSINT 32
#define LUAI_UINT32 unsigned int
#define LUAI_INT32 int
#define LUAI_MAXINT32 INT_MAX
#define LUAI_UMEM size_t
#define LUAI_MEM ptrdiff_t

// Nested calls through C (luaD_call and resumes).
#define LUAI_MAXCCALLS 200
// Call-information records of one thread.
#define LUAI_MAXCALLS 20000
// Room that one C function may ask for.
#define LUAI_MAXCSTACK 8000
#define LUAI_MAXVARS 200
#define LUAI_MAXUPVALUES 60
#define LUAL_BUFFERSIZE 512

#define LUA_NUMBER double
#define LUAI_UACNUMBER double
#define LUA_NUMBER_SCAN "%lf"
#define LUA_NUMBER_FMT "%.14g"
#define LUAI_MAXNUMBER2STR 32
// Writes a number as LUA_NUMBER_FMT does and returns the length written.
// Whole numbers below 10^14 in magnitude print as their digits under that
// format, so they are written without the C library's formatting, which
// dominates scripts that build keys and texts from counters.
inline int luai_number2str(char *s, double n) {
  if (n > -1e14 && n < 1e14) {
    long long k = (long long)n;
    if ((double)k == n && (k != 0 || !std::signbit(n))) {
      char digits[16];
      int nd = 0;
      unsigned long long u = k < 0 ? 0ull - (unsigned long long)k : (unsigned long long)k;
      do {
        digits[nd++] = (char)('0' + u % 10);
        u /= 10;
      } while (u != 0);
      int l = 0;
      if (k < 0) s[l++] = '-';
      while (nd > 0) s[l++] = digits[--nd];
      s[l] = '\0';
      return l;
    }
  }
  int l = std::snprintf(s, LUAI_MAXNUMBER2STR, LUA_NUMBER_FMT, n);
  return (l < 0) ? 0 : (l < LUAI_MAXNUMBER2STR ? l : LUAI_MAXNUMBER2STR - 1);
}
#define lua_number2str(s, n) luai_number2str((s), (double)(n))
#define lua_str2number(s, p) std::strtod((s), (p))

#define LUA_INTEGER ptrdiff_t

#define luai_numadd(a, b) ((a) + (b))
#define luai_numsub(a, b) ((a) - (b))
#define luai_nummul(a, b) ((a) * (b))
#define luai_numdiv(a, b) ((a) / (b))
#define luai_nummod(a, b) ((a)-std::floor((a) / (b)) * (b))
#define luai_numpow(a, b) (std::pow(a, b))
#define luai_numunm(a) (-(a))
#define luai_numeq(a, b) ((a) == (b))
#define luai_numlt(a, b) ((a) < (b))
#define luai_numle(a, b) ((a) <= (b))
#define luai_numisnan(a) (!luai_numeq((a), (a)))

// Conversions to integers round to nearest, ties to even (the processor's
// default mode), not by truncation. Out-of-range values give INT_MIN-like
// results without undefined behaviour.
inline int luai_double2int(double d) {
  double r = std::nearbyint(d);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT_MIN;
  return (int)r;
}
inline ptrdiff_t luai_double2integer(double d) {
  double r = std::nearbyint(d);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return PTRDIFF_MIN;
  return (ptrdiff_t)r;
}
#define lua_number2int(i, d) ((i) = luai_double2int(d))
#define lua_number2integer(i, d) ((i) = luai_double2integer(d))

#define LUAI_USER_ALIGNMENT_T \
  union {                     \
    double u;                 \
    void *s;                  \
    long l;                   \
  }

#define LUAI_EXTRASPACE 0
#define luai_userstateopen(L) ((void)L)
#define luai_userstateclose(L) ((void)L)
#define luai_userstatethread(L, L1) ((void)L)
#define luai_userstatefree(L) ((void)L)
#define luai_userstateresume(L, n) ((void)L)
#define luai_userstateyield(L, n) ((void)L)
