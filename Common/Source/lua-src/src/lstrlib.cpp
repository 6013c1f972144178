// String library: byte-string operations, the backtracking pattern matcher
// and the formatter. The table is also the "__index" of every string.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lauxlib.h"
#include "lua.h"

LUALIB_API int luaopen_string(lua_State *L);

namespace {

// Longest string that rep may build; beyond it the size arithmetic is not trusted.
constexpr size_t kMaxResult = 0x7fffffff;
// rep builds a result longer than a chunk from at most this many chunks.
constexpr size_t kRepChunk = 64 * 1024;
constexpr size_t kRepPieces = 1024;

inline unsigned char uchar(char c) { return static_cast<unsigned char>(c); }

// A negative position counts from the end; what stays negative becomes 0.
ptrdiff_t posrelat(ptrdiff_t pos, size_t len) {
  if (pos < 0) pos += (ptrdiff_t)len + 1;
  return (pos >= 0) ? pos : 0;
}

int str_len(lua_State *L) {
  size_t l;
  luaL_checklstring(L, 1, &l);
  lua_pushinteger(L, (lua_Integer)l);
  return 1;
}

int str_sub(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  ptrdiff_t start = posrelat(luaL_checkinteger(L, 2), l);
  ptrdiff_t end = posrelat(luaL_optinteger(L, 3, -1), l);
  if (start < 1) start = 1;
  if (end > (ptrdiff_t)l) end = (ptrdiff_t)l;
  if (start <= end)
    lua_pushlstring(L, s + start - 1, (size_t)(end - start + 1));
  else
    lua_pushliteral(L, "");
  return 1;
}

int str_reverse(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (l--) luaL_addchar(&b, s[l]);
  luaL_pushresult(&b);
  return 1;
}

int str_lower(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_addchar(&b, std::tolower(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_upper(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_addchar(&b, std::toupper(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_rep(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  lua_Integer n = luaL_checkinteger(L, 2);
  if (n <= 0 || l == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  // A result that could not be held is refused before anything is built.
  if ((size_t)n > kMaxResult / l) return luaL_error(L, "resulting string too large");
  size_t total = (size_t)n * l;
  if (total <= kRepChunk) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (n-- > 0) luaL_addlstring(&b, s, l);
    luaL_pushresult(&b);
    return 1;
  }
  // A long result is one concatenation of equal chunks (and the start of one
  // for the rest), which writes it once in its new string. Built in a
  // buffer, its pieces would be merged into ever longer strings, leaving
  // several times the result as garbage and needing the result's size twice
  // at the end.
  size_t copies = (kRepChunk + l - 1) / l;  // copies of s in a chunk
  if (copies < (size_t)n / kRepPieces + 1) copies = (size_t)n / kRepPieces + 1;
  if (copies > (size_t)n) copies = (size_t)n;
  size_t chunks = (size_t)n / copies, rest = ((size_t)n % copies) * l;
  if (copies == 1) {
    lua_pushvalue(L, 1);  // s is a chunk (luaL_checklstring left a string there)
  } else {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < copies; i++) luaL_addlstring(&b, s, l);
    luaL_pushresult(&b);
  }
  luaL_checkstack(L, (int)chunks + 1, "string too long");
  const char *chunk = lua_tostring(L, -1);
  for (size_t i = 1; i < chunks; i++) lua_pushvalue(L, -1);
  if (rest > 0) lua_pushlstring(L, chunk, rest);
  lua_concat(L, (int)chunks + (rest > 0 ? 1 : 0));
  return 1;
}

int str_byte(lua_State *L) {
  size_t l;
  const char *s = luaL_checklstring(L, 1, &l);
  ptrdiff_t posi = posrelat(luaL_optinteger(L, 2, 1), l);
  ptrdiff_t pose = posrelat(luaL_optinteger(L, 3, posi), l);
  if (posi <= 0) posi = 1;
  if (pose > (ptrdiff_t)l) pose = (ptrdiff_t)l;
  if (posi > pose) return 0;  // empty interval: no values
  ptrdiff_t n = pose - posi + 1;
  if (n > INT_MAX || !lua_checkstack(L, (int)n)) luaL_error(L, "stack overflow (%s)", "string slice too long");
  for (ptrdiff_t i = 0; i < n; i++) lua_pushinteger(L, uchar(s[posi + i - 1]));
  return (int)n;
}

int str_char(lua_State *L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    lua_Integer c = luaL_checkinteger(L, i);
    luaL_argcheck(L, c >= 0 && c <= 255, i, "invalid value");
    luaL_addchar(&b, uchar((char)c));
  }
  luaL_pushresult(&b);
  return 1;
}

int writer(lua_State *L, const void *p, size_t size, void *ud) {
  (void)L;
  luaL_addlstring(static_cast<luaL_Buffer *>(ud), static_cast<const char *>(p), size);
  return 0;
}

int str_dump(lua_State *L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (lua_dump(L, writer, &b) != 0) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// ---- pattern matching ----

constexpr int kMaxCaptures = 32;
constexpr int CAP_UNFINISHED = -1;
constexpr int CAP_POSITION = -2;
constexpr char L_ESC = '%';
constexpr const char *SPECIALS = "^$*+?.([%-";
// Nesting of the matcher's own recursion (captures, optional items, back
// references) before a pattern is refused; keeps the C++ stack bounded.
constexpr int kMaxMatchDepth = 200;
// Steps of the matcher between two successes of one call: a pattern whose
// backtracking would run for minutes is refused instead of hanging the game.
// Ordinary patterns take a few steps per subject byte, so the budget grows
// with the subject; exponential backtracking exhausts it within a second.
constexpr long kMinMatchSteps = 20000000;
constexpr long kMatchStepsPerByte = 256;

struct MatchState {
  const char *src_init;  // start of the subject
  const char *src_end;   // end ('\0') of the subject
  const char *p_end;     // end of the pattern (its first zero byte)
  lua_State *L;
  int level;  // number of captures (finished or not)
  int depth;  // current nesting of match
  long steps;
  long maxsteps;
  struct {
    const char *init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

void toocomplex(MatchState *ms) { luaL_error(ms->L, "pattern too complex"); }

int check_capture(MatchState *ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

int capture_to_close(MatchState *ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == CAP_UNFINISHED) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// End of the single-character class that begins at p.
const char *classEnd(MatchState *ms, const char *p) {
  switch (*p++) {
    case L_ESC:
      if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {  // look for the closing ']'; the first character may be ']' itself
        if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == L_ESC && p < ms->p_end) p++;  // skip escapes (e.g. '%]')
      } while (p >= ms->p_end || *p != ']');
      return p + 1;
    default:
      return p;
  }
}

// The classes of the ASCII bytes, which every locale gives as the C locale
// does: a pattern classifies them by a table instead of a library call per
// byte and class (made at compile time, so it is there before any code runs).
enum : unsigned short {
  kAlpha = 1, kCntrl = 2, kDigit = 4, kLower = 8, kPunct = 16, kSpace = 32, kUpper = 64, kXDigit = 128
};
struct AsciiClasses {
  unsigned short bits[128];
  constexpr AsciiClasses() : bits() {
    for (int c = 0; c < 128; c++) {
      bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
      bool cntrl = c < 32 || c == 127, space = c == ' ' || (c >= '\t' && c <= '\r');
      bool punct = c > 32 && c < 127 && !lower && !upper && !digit;
      bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      bits[c] = (unsigned short)(((lower || upper) ? kAlpha : 0) | (cntrl ? kCntrl : 0) | (digit ? kDigit : 0) |
                                 (lower ? kLower : 0) | (punct ? kPunct : 0) | (space ? kSpace : 0) |
                                 (upper ? kUpper : 0) | (xdigit ? kXDigit : 0));
    }
  }
};
constexpr AsciiClasses kAscii;

// The table bits of class letter cl ('a', 'd', ... or upper case for the
// complement); 0 for 'z' and for any other byte. Class letters are ASCII, so
// cl | 0x20 names the class of either case.
inline unsigned short classbits(int cl) {
  switch (cl | 0x20) {
    case 'a': return kAlpha;
    case 'c': return kCntrl;
    case 'd': return kDigit;
    case 'l': return kLower;
    case 'p': return kPunct;
    case 's': return kSpace;
    case 'u': return kUpper;
    case 'w': return kAlpha | kDigit;
    case 'x': return kXDigit;
    default: return 0;
  }
}

// Whether byte c is in the class of letter cl, or is cl itself for a byte
// that names no class.
bool match_class(int c, int cl) {
  unsigned short bit = classbits(cl);
  if (bit == 0) {
    if ((cl | 0x20) == 'z') return (c == 0) == (cl == 'z');
    return cl == c;
  }
  bool res;
  if (c < 128) {
    res = (kAscii.bits[c] & bit) != 0;
  } else {
    // other bytes as the locale says
    switch (bit) {
      case kAlpha: res = std::isalpha(c); break;
      case kCntrl: res = std::iscntrl(c); break;
      case kDigit: res = std::isdigit(c); break;
      case kLower: res = std::islower(c); break;
      case kPunct: res = std::ispunct(c); break;
      case kSpace: res = std::isspace(c); break;
      case kUpper: res = std::isupper(c); break;
      case kXDigit: res = std::isxdigit(c); break;
      default: res = std::isalnum(c); break;
    }
  }
  return (cl >= 'a') ? res : !res;
}

// p points at '[' and ec at the closing ']'.
bool matchbracketclass(int c, const char *p, const char *ec) {
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;  // skip the '^'
  }
  while (++p < ec) {
    if (*p == L_ESC) {
      p++;
      if (match_class(c, uchar(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      p += 2;
      if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return sig;
    } else if (uchar(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

bool singlematch(int c, const char *p, const char *ep) {
  switch (*p) {
    case '.': return true;
    case L_ESC: return match_class(c, uchar(*(p + 1)));
    case '[': return matchbracketclass(c, p, ep - 1);
    default: return uchar(*p) == c;
  }
}

const char *match(MatchState *ms, const char *s, const char *p);

const char *matchbalance(MatchState *ms, const char *s, const char *p) {
  if (p + 1 >= ms->p_end) luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return nullptr;
  int b = *p;
  int e = *(p + 1);
  int cont = 1;
  while (++s < ms->src_end) {
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;  // string ends out of balance
}

void countstep(MatchState *ms) {
  if (++ms->steps > ms->maxsteps) toocomplex(ms);
}

const char *max_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  ptrdiff_t i = 0;  // counts the maximum expansion of the item
  const ptrdiff_t avail = ms->src_end - s;
  unsigned short bit = (*p == L_ESC) ? classbits(uchar(*(p + 1))) : 0;
  if (bit != 0) {
    // a class such as %a+: its bits and sense found once, ASCII bytes by the table
    const int cl = uchar(*(p + 1));
    const bool want = cl >= 'a';
    for (; i < avail; i++) {
      const int c = uchar(s[i]);
      if ((c < 128 ? (kAscii.bits[c] & bit) != 0 : match_class(c, cl)) != want) break;
    }
  } else {
    while (i < avail && singlematch(uchar(*(s + i)), p, ep)) i++;
  }
  if (ep + 1 >= ms->p_end) {
    // the item ends the pattern: the longest expansion matches at once
    // (the steps and depth counted as the call for the rest would count them)
    if (ms->depth >= kMaxMatchDepth) toocomplex(ms);
    countstep(ms);
    countstep(ms);
    return s + i;
  }
  // tries to match with the maximum repetitions, then one less, ...
  while (i >= 0) {
    countstep(ms);
    const char *res = match(ms, s + i, ep + 1);
    if (res) return res;
    i--;
  }
  return nullptr;
}

const char *min_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  for (;;) {
    countstep(ms);
    const char *res = match(ms, s, ep + 1);
    if (res != nullptr) return res;
    if (s < ms->src_end && singlematch(uchar(*s), p, ep))
      s++;  // try with one more repetition
    else
      return nullptr;
  }
}

const char *start_capture(MatchState *ms, const char *s, const char *p, int what) {
  int level = ms->level;
  if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  const char *res = match(ms, s, p);
  if (res == nullptr) ms->level--;  // undo the capture
  return res;
}

const char *end_capture(MatchState *ms, const char *s, const char *p) {
  int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;  // close the capture
  const char *res = match(ms, s, p);
  if (res == nullptr) ms->capture[l].len = CAP_UNFINISHED;  // undo the capture
  return res;
}

const char *match_capture(MatchState *ms, const char *s, int l) {
  l = check_capture(ms, l);
  ptrdiff_t len = ms->capture[l].len;
  if (len < 0) return nullptr;  // a position capture holds no text to compare
  if (ms->src_end - s >= len && std::memcmp(ms->capture[l].init, s, (size_t)len) == 0) return s + len;
  return nullptr;
}

// Keeps the matcher's nesting counted while one level runs.
struct DepthGuard {
  MatchState *ms;
  explicit DepthGuard(MatchState *m) : ms(m) {
    if (++ms->depth > kMaxMatchDepth) toocomplex(ms);
  }
  ~DepthGuard() { ms->depth--; }
};

const char *match(MatchState *ms, const char *s, const char *p) {
  DepthGuard guard(ms);
  for (;;) {  // each 'continue' is a tail call on the rest of the pattern
    countstep(ms);
    if (p >= ms->p_end) return s;  // end of pattern
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') return start_capture(ms, s, p + 2, CAP_POSITION);
        return start_capture(ms, s, p + 1, CAP_UNFINISHED);
      case ')':
        return end_capture(ms, s, p + 1);
      case L_ESC:
        switch (*(p + 1)) {
          case 'b':
            s = matchbalance(ms, s, p + 2);
            if (s == nullptr) return nullptr;
            p += 4;
            continue;
          case 'f': {
            p += 2;
            if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
            const char *ep = classEnd(ms, p);
            int previous = (s == ms->src_init) ? '\0' : uchar(*(s - 1));
            int current = (s < ms->src_end) ? uchar(*s) : '\0';
            if (matchbracketclass(previous, p, ep - 1) || !matchbracketclass(current, p, ep - 1)) return nullptr;
            p = ep;
            continue;
          }
          default:
            if (std::isdigit(uchar(*(p + 1)))) {
              s = match_capture(ms, s, uchar(*(p + 1)));
              if (s == nullptr) return nullptr;
              p += 2;
              continue;
            }
            break;  // an ordinary escaped class
        }
        break;
      case '$':
        if (p + 1 == ms->p_end) return (s == ms->src_end) ? s : nullptr;
        break;  // elsewhere '$' is an ordinary character
      default:
        break;
    }
    // a single-character item, possibly followed by a repetition
    const char *ep = classEnd(ms, p);
    bool m = s < ms->src_end && singlematch(uchar(*s), p, ep);
    char rep = (ep < ms->p_end) ? *ep : '\0';
    switch (rep) {
      case '?': {
        const char *res;
        if (m && ((res = match(ms, s + 1, ep + 1)) != nullptr)) return res;
        p = ep + 1;
        continue;
      }
      case '*':
        return max_expand(ms, s, p, ep);
      case '+':
        return m ? max_expand(ms, s + 1, p, ep) : nullptr;
      case '-':
        return min_expand(ms, s, p, ep);
      default:
        if (!m) return nullptr;
        s++;
        p = ep;
        continue;
    }
  }
}

// (lp: the pattern's length when the caller knows it)
void prepstate(MatchState *ms, lua_State *L, const char *s, size_t ls, const char *p, size_t lp = SIZE_MAX) {
  ms->L = L;
  ms->src_init = s;
  ms->src_end = s + ls;
  ms->p_end = p + (lp != SIZE_MAX ? lp : std::strlen(p));  // a pattern ends at its first zero byte
  ms->level = 0;
  ms->depth = 0;
  ms->steps = 0;
  size_t perbyte = ls < (size_t)(LONG_MAX / 2 / kMatchStepsPerByte) ? ls : (size_t)(LONG_MAX / 2 / kMatchStepsPerByte);
  ms->maxsteps = kMinMatchSteps + (long)perbyte * kMatchStepsPerByte;
}

// Before each try from a new position: no captures, nesting back at 0.
inline void reprepstate(MatchState *ms) {
  ms->level = 0;
  ms->depth = 0;
}

const char *lmemfind(const char *s1, size_t l1, const char *s2, size_t l2) {
  if (l2 == 0) return s1;  // the empty string is everywhere
  if (l2 > l1) return nullptr;
  const char *end = s1 + (l1 - l2) + 1;
  const char *init;
  while (s1 < end && (init = static_cast<const char *>(std::memchr(s1, *s2, (size_t)(end - s1)))) != nullptr) {
    if (std::memcmp(init + 1, s2 + 1, l2 - 1) == 0) return init;
    s1 = init + 1;
  }
  return nullptr;
}

void push_onecapture(MatchState *ms, int i, const char *s, const char *e) {
  if (i >= ms->level) {
    if (i == 0)  // no captures: the whole match
      lua_pushlstring(ms->L, s, (size_t)(e - s));
    else
      luaL_error(ms->L, "invalid capture index");
  } else {
    ptrdiff_t l = ms->capture[i].len;
    if (l == CAP_UNFINISHED) luaL_error(ms->L, "unfinished capture");
    if (l == CAP_POSITION)
      lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
    else
      lua_pushlstring(ms->L, ms->capture[i].init, (size_t)l);
  }
}

int push_captures(MatchState *ms, const char *s, const char *e) {
  int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, nlevels, "too many captures");
  for (int i = 0; i < nlevels; i++) push_onecapture(ms, i, s, e);
  return nlevels;
}

int str_find_aux(lua_State *L, bool find) {
  size_t l1, l2;
  const char *s = luaL_checklstring(L, 1, &l1);
  const char *p = luaL_checklstring(L, 2, &l2);
  ptrdiff_t init = posrelat(luaL_optinteger(L, 3, 1), l1) - 1;
  if (init < 0)
    init = 0;
  else if ((size_t)init > l1)
    init = (ptrdiff_t)l1;
  if (find && (lua_toboolean(L, 4) || std::strpbrk(p, SPECIALS) == nullptr)) {
    // a plain search for the pattern's bytes
    const char *s2 = lmemfind(s + init, l1 - (size_t)init, p, l2);
    if (s2) {
      lua_pushinteger(L, s2 - s + 1);
      lua_pushinteger(L, (lua_Integer)(s2 - s + l2));
      return 2;
    }
  } else {
    MatchState ms;
    bool anchor = (*p == '^');
    if (anchor) p++;
    prepstate(&ms, L, s, l1, p);
    const char *s1 = s + init;
    do {
      reprepstate(&ms);
      const char *e = match(&ms, s1, p);
      if (e != nullptr) {
        if (find) {
          lua_pushinteger(L, s1 - s + 1);  // start
          lua_pushinteger(L, e - s);       // end
          return push_captures(&ms, nullptr, nullptr) + 2;
        }
        return push_captures(&ms, s1, e);
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);  // not found
  return 1;
}

int str_find(lua_State *L) { return str_find_aux(L, true); }

int str_match(lua_State *L) { return str_find_aux(L, false); }

// gmatch's iterator state, its third upvalue: where the subject and the
// pattern lie (the first two upvalues keep both strings alive, and strings
// never move) and where the next search starts. One read per step instead
// of a read and a conversion for each of them.
struct GmatchState {
  const char *s;
  size_t ls;
  const char *p;
  size_t lp;  // up to its first zero byte
  size_t start;
};

int gmatch_aux(lua_State *L) {
  GmatchState *g = static_cast<GmatchState *>(lua_touserdata(L, lua_upvalueindex(3)));
  MatchState ms;
  prepstate(&ms, L, g->s, g->ls, g->p, g->lp);
  for (const char *src = g->s + g->start; src <= ms.src_end; src++) {
    reprepstate(&ms);
    const char *e = match(&ms, src, g->p);
    if (e != nullptr) {
      size_t newstart = (size_t)(e - g->s);
      if (e == src) newstart++;  // an empty match moves on by one byte
      g->start = newstart;
      return push_captures(&ms, src, e);
    }
  }
  return 0;  // no more matches
}

int gmatch(lua_State *L) {
  size_t ls;
  const char *s = luaL_checklstring(L, 1, &ls);
  const char *p = luaL_checkstring(L, 2);
  lua_settop(L, 2);
  GmatchState *g = static_cast<GmatchState *>(lua_newuserdata(L, sizeof(GmatchState)));
  g->s = s;
  g->ls = ls;
  g->p = p;
  g->lp = std::strlen(p);
  g->start = 0;
  lua_pushcclosure(L, gmatch_aux, 3);
  return 1;
}

int gfind_nodef(lua_State *L) { return luaL_error(L, "'string.gfind' was renamed to 'string.gmatch'"); }

// The replacement text news (l bytes) with its captures for a match from s to e.
void add_s(MatchState *ms, luaL_Buffer *b, const char *s, const char *e, const char *news, size_t l) {
  for (size_t i = 0; i < l; i++) {
    if (news[i] != L_ESC) {
      luaL_addchar(b, news[i]);
    } else {
      i++;  // skip the escape; a '%' at the very end adds the terminating zero byte
      if (!std::isdigit(uchar(news[i]))) {
        luaL_addchar(b, news[i]);
      } else if (news[i] == '0') {
        luaL_addlstring(b, s, (size_t)(e - s));
      } else {
        int c = news[i] - '1';
        if (c < ms->level && ms->capture[c].len >= 0) {
          // a finished text capture goes in as its bytes: no string is made for it
          luaL_addlstring(b, ms->capture[c].init, (size_t)ms->capture[c].len);
        } else {
          push_onecapture(ms, c, s, e);  // a position, the whole match, or its error
          luaL_addvalue(b);  // add the capture to the accumulated result
        }
      }
    }
  }
}

// The replacement of a match from s to e; tr is the type of the replacement
// (argument 3), news and l its text when it is a string.
void add_value(MatchState *ms, luaL_Buffer *b, const char *s, const char *e, int tr, const char *news, size_t l) {
  lua_State *L = ms->L;
  switch (tr) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      add_s(ms, b, s, e, news, l);
      return;
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      int n = push_captures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      push_onecapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
  }
  if (!lua_toboolean(L, -1)) {  // nil or false: keep the original text
    lua_pop(L, 1);
    lua_pushlstring(L, s, (size_t)(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);  // add the result to the accumulated result
}

int str_gsub(lua_State *L) {
  size_t srcl;
  const char *src = luaL_checklstring(L, 1, &srcl);
  const char *p = luaL_checkstring(L, 2);
  int tr = lua_type(L, 3);
  lua_Integer max_s = luaL_optinteger(L, 4, (lua_Integer)srcl + 1);
  bool anchor = (*p == '^');
  if (anchor) p++;
  luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                "string/function/table expected");
  size_t lnews = 0;
  const char *news = (tr == LUA_TNUMBER || tr == LUA_TSTRING) ? lua_tolstring(L, 3, &lnews) : nullptr;
  if (news != nullptr) tr = LUA_TSTRING;  // a number became its text in place
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  MatchState ms;
  prepstate(&ms, L, src, srcl, p);
  lua_Integer n = 0;
  while (n < max_s) {
    reprepstate(&ms);
    const char *e = match(&ms, src, p);
    if (e) {
      n++;
      ms.steps = 0;  // the step budget counts from the last success
      add_value(&ms, &b, src, e, tr, news, lnews);
    }
    if (e && e > src)  // non-empty match: go on after it
      src = e;
    else if (src < ms.src_end)
      luaL_addchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  luaL_addlstring(&b, src, (size_t)(ms.src_end - src));
  luaL_pushresult(&b);
  lua_pushinteger(L, n);  // number of substitutions
  return 2;
}

// ---- format ----

constexpr const char *FLAGS = "-+ #0";
// Room for one formatted item: the widest item that a two-digit width and
// precision allow is far below this, and longer output is never cut.
constexpr size_t kMaxItem = 512;
// "%" flags (5), width (2), "." precision (2), length modifier, conversion, zero.
constexpr size_t kMaxFormat = 1 + 5 + 2 + 1 + 2 + 1 + 1 + 1;

void addquoted(lua_State *L, luaL_Buffer *b, int arg) {
  size_t l;
  const char *s = luaL_checklstring(L, arg, &l);
  luaL_addchar(b, '"');
  while (l--) {
    switch (*s) {
      case '"':
      case '\\':
      case '\n':
        luaL_addchar(b, '\\');
        luaL_addchar(b, *s);
        break;
      case '\r':
        luaL_addlstring(b, "\\r", 2);
        break;
      case '\0':
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_addchar(b, *s);
        break;
    }
    s++;
  }
  luaL_addchar(b, '"');
}

// Copies one item's flags, width and precision into form (after its '%');
// returns the conversion character's position.
const char *scanformat(lua_State *L, const char *strfrmt, char *form) {
  const char *p = strfrmt;
  while (*p != '\0' && std::strchr(FLAGS, *p) != nullptr) p++;  // skip flags
  if ((size_t)(p - strfrmt) >= std::strlen(FLAGS) + 1) luaL_error(L, "invalid format (repeated flags)");
  if (std::isdigit(uchar(*p))) p++;  // skip width
  if (std::isdigit(uchar(*p))) p++;  // (2 digits at most)
  if (*p == '.') {
    p++;
    if (std::isdigit(uchar(*p))) p++;  // skip precision
    if (std::isdigit(uchar(*p))) p++;  // (2 digits at most)
  }
  if (std::isdigit(uchar(*p))) luaL_error(L, "invalid format (width or precision too long)");
  *(form++) = '%';
  std::memcpy(form, strfrmt, (size_t)(p - strfrmt));
  form += p - strfrmt;
  *form = '\0';
  return p;
}

// Inserts the length modifier "l" before the conversion character.
void addlength(char *form, char conversion) {
  size_t l = std::strlen(form);
  form[l] = 'l';
  form[l + 1] = conversion;
  form[l + 2] = '\0';
}

// A whole number in base 10, 8 or 16 (lower or upper case digits) for an
// item without flags, width or precision, the commonest kind: the digits
// the C library would print, without its call.
void addwhole(luaL_Buffer *b, unsigned long u, bool negative, unsigned base, const char *digits) {
  char buff[32];
  char *end = buff + sizeof buff, *q = end;
  do {
    *--q = digits[u % base];
    u /= base;
  } while (u != 0);
  if (negative) *--q = '-';
  luaL_addlstring(b, q, (size_t)(end - q));
}

// Truncation toward zero as the original platform's conversion does it: a
// value outside the target range (or NaN) becomes the "indefinite" integer,
// the lowest of the type.
int32_t toint32(lua_Number d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return (int32_t)d;
}

int64_t toint64(lua_Number d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return (int64_t)d;
}

// Formats one item into the buffer; the output is never cut short.
template <typename T>
void addformatted(luaL_Buffer *b, const char *form, T value) {
  char buff[kMaxItem];
  int n = std::snprintf(buff, sizeof buff, form, value);
  if (n < 0) return;
  if ((size_t)n < sizeof buff) {
    luaL_addlstring(b, buff, (size_t)n);
    return;
  }
  std::string big((size_t)n + 1, '\0');
  std::snprintf(big.data(), big.size(), form, value);
  luaL_addlstring(b, big.data(), (size_t)n);
}

// An item without its argument. The index is tested against the arguments
// the call had, not the stack top: the buffer's pieces lie above them.
void noarg(lua_State *L, int arg, const char *tname) {
  luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got no value", tname));
}

int str_format(lua_State *L) {
  int top = lua_gettop(L);
  int arg = 1;
  size_t sfl;
  const char *strfrmt = luaL_checklstring(L, arg, &sfl);
  const char *strfrmt_end = strfrmt + sfl;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (strfrmt < strfrmt_end) {
    if (*strfrmt != L_ESC) {
      luaL_addchar(&b, *strfrmt++);
    } else if (*++strfrmt == L_ESC) {
      luaL_addchar(&b, *strfrmt++);  // %%
    } else {  // a format item
      char form[kMaxFormat];
      arg++;
      strfrmt = scanformat(L, strfrmt, form);
      char conversion = *strfrmt++;
      if (arg > top && conversion != '\0' && std::strchr("cdiouxXeEfgGqs", conversion) != nullptr)
        noarg(L, arg, (conversion == 'q' || conversion == 's') ? "string" : "number");
      switch (conversion) {
        case 'c':
          std::strcat(form, "c");
          addformatted(&b, form, (int)(unsigned char)toint32(luaL_checknumber(L, arg)));
          break;
        case 'd':
        case 'i': {
          long v = (long)toint32(luaL_checknumber(L, arg));
          if (form[1] == '\0') {  // a bare item
            addwhole(&b, v < 0 ? 0ul - (unsigned long)v : (unsigned long)v, v < 0, 10, "0123456789");
            break;
          }
          addlength(form, conversion);
          addformatted(&b, form, v);
          break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
          unsigned long v = (unsigned long)(uint32_t)(uint64_t)toint64(luaL_checknumber(L, arg));
          if (form[1] == '\0') {
            unsigned base = conversion == 'o' ? 8 : conversion == 'u' ? 10 : 16;
            addwhole(&b, v, false, base, conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef");
            break;
          }
          addlength(form, conversion);
          addformatted(&b, form, v);
          break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
          const char conv[2] = {conversion, '\0'};
          std::strcat(form, conv);
          addformatted(&b, form, (double)luaL_checknumber(L, arg));
          break;
        }
        case 'q':
          addquoted(L, &b, arg);
          break;
        case 's': {
          size_t l;
          const char *s = luaL_checklstring(L, arg, &l);
          if (std::strchr(form, '.') == nullptr && l >= 100) {
            // no precision and a long string: kept whole, width and flags ignored
            lua_pushvalue(L, arg);
            luaL_addvalue(&b);
          } else if (form[1] == '\0') {
            luaL_addlstring(&b, s, std::strlen(s));  // a bare %s prints up to a zero byte, as the C library's
          } else {
            std::strcat(form, "s");
            addformatted(&b, form, s);
          }
          break;
        }
        default:  // also the end of the format right after '%'
          return luaL_error(L, "invalid option '%%%c' to 'format'", *(strfrmt - 1));
      }
    }
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_Reg strlib[] = {{"byte", str_byte},       {"char", str_char},       {"dump", str_dump},
                           {"find", str_find},       {"format", str_format},   {"gfind", gfind_nodef},
                           {"gmatch", gmatch},       {"gsub", str_gsub},       {"len", str_len},
                           {"lower", str_lower},     {"match", str_match},     {"rep", str_rep},
                           {"reverse", str_reverse}, {"sub", str_sub},         {"upper", str_upper},
                           {nullptr, nullptr}};

void createmetatable(lua_State *L) {
  lua_createtable(L, 0, 1);  // the metatable of strings
  lua_pushliteral(L, "");    // a dummy string
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);  // set the string metatable
  lua_pop(L, 1);            // pop the dummy string
  lua_pushvalue(L, -2);     // the string library...
  lua_setfield(L, -2, "__index");  // ...is the metatable's __index
  lua_pop(L, 1);  // pop the metatable
}

}  // namespace

LUALIB_API int luaopen_string(lua_State *L) {
  luaL_register(L, "string", strlib);
  lua_getfield(L, -1, "gmatch");
  lua_setfield(L, -2, "gfind");
  createmetatable(L);
  return 1;
}
