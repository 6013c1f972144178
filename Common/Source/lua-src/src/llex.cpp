// Lexer of the script dialect.
#include "llex.h"

#include <clocale>
#include <cstring>

#include "ldo.h"
#include "lobject.h"
#include "lgc.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "lzio.h"

// Overwrites the current character without keeping it; text that belongs to a token has to go
// through save_and_next instead.
#define next(ls) ((ls)->current = zgetc((ls)->z))
#define currIsNewline(ls) ((ls)->current == '\n' || (ls)->current == '\r')

// Source names in messages are cut to this many bytes.
static const int kMaxSrc = 80;

// Names of the tokens from FIRST_RESERVED on, in token order.
const char *const luaX_tokens[] = {
    "and",      "break",    "do",     "else",    "elseif",   "end",   "false", "for",   "function",
    "if",       "in",       "local",  "nil",     "not",      "or",    "repeat", "return", "then",
    "true",     "until",    "while",  "global",  "handler",  "::",    "..",    "...",   "==",
    ">=",       "<=",       "~=",     "<number>", "<name>",  "<string>", "<eof>", nullptr};

// Character classes of the "C" locale, whatever the process locale is.
static inline bool lx_isdigit(int c) { return c >= '0' && c <= '9'; }
static inline bool lx_isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline bool lx_isalnum(int c) { return lx_isalpha(c) || lx_isdigit(c); }
static inline bool lx_isspace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// The lower bound keeps negative values out of the control characters.
static inline bool lx_iscntrl(int c) { return (c >= 0 && c < 32) || c == 127; }

// Appends one byte to the token buffer, doubling the buffer when it is full. Doubling needs a size
// above zero, which luaX_setinput provides before the first character is read.
static void save(LexState *ls, int c) {
  Mbuffer *b = ls->buff;
  if (b->n + 1 > b->buffsize) {
    // The limit is tested before doubling so that the new size cannot wrap. Token 0 leaves out the
    // "near" text, since building it could call save again on the same full buffer.
    if (b->buffsize >= MAX_SIZET / 2) luaX_lexerror(ls, "lexical element too long", 0);
    size_t newsize = b->buffsize * 2;
    luaZ_resizebuffer(ls->L, b, newsize);
  }
  b->buffer[b->n++] = cast(char, c);
}

static void save_and_next(LexState *ls) {
  save(ls, ls->current);
  next(ls);
}

// Marks each reserved word's string with its index plus one, so that zero is left to mean an
// ordinary name. "break" has index 1 and gets 2; llex later turns that into FIRST_RESERVED + 1.
// The order of luaX_tokens must therefore match the token numbers.
void luaX_init(lua_State *L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString *ts = luaS_new(L, luaX_tokens[i]);
    luaS_fix(ts);  // reserved words are never collected
    lua_assert(strlen(luaX_tokens[i]) + 1 <= TOKEN_LEN);
    ts->tsv.reserved = cast_byte(i + 1);
  }
}

const char *luaX_token2str(LexState *ls, int token) {
  if (token < FIRST_RESERVED) {
    lua_assert(token == cast(unsigned char, token));
    return lx_iscntrl(token) ? luaO_pushfstring(ls->L, "char(%d)", token)
                             : luaO_pushfstring(ls->L, "%c", token);
  }
  return luaX_tokens[token - FIRST_RESERVED];
}

// For names, strings and numbers the text comes from the buffer, not from the token, so it shows
// what was scanned last. The terminator is appended because the buffer is otherwise counted, not
// terminated.
static const char *txtToken(LexState *ls, int token) {
  switch (token) {
    case TK_NAME:
    case TK_STRING:
    case TK_NUMBER:
      save(ls, '\0');
      return luaZ_buffer(ls->buff);
    default:
      return luaX_token2str(ls, token);
  }
}

// Never returns. The message is left on the Lua stack for the throw, which is why the result of
// the second push is not kept; token 0 gives a message without the "near" part.
void luaX_lexerror(LexState *ls, const char *msg, int token) {
  char buff[kMaxSrc];
  luaO_chunkid(buff, getstr(ls->source), kMaxSrc);
  msg = luaO_pushfstring(ls->L, "%s:%d: %s", buff, ls->linenumber, msg);
  if (token) luaO_pushfstring(ls->L, "%s near '%s'", msg, txtToken(ls, token));
  luaD_throw(ls->L, LUA_ERRSYNTAX);
  for (;;) {}  // not reached: the throw leaves
}

void luaX_syntaxerror(LexState *ls, const char *msg) { luaX_lexerror(ls, msg, ls->t.token); }

// Creates the string and stores it as a key in the table of the function being compiled, which
// keeps it alive after the scan has moved on. ls->fs must be set by then, although luaX_setinput
// leaves it null.
TString *luaX_newstring(LexState *ls, const char *str, size_t l) {
  lua_State *L = ls->L;
  TString *ts = luaS_newlstr(L, str, l);
  TValue *o = luaH_setstr(L, ls->fs->h, ts);  // anchor it while the function compiles
  // A value that is not nil means the string is already anchored, so repeated names cost no second
  // store. The value true only serves to keep the entry.
  if (ttisnil(o)) {
    setbvalue(o, 1);
    // a globals lookup may run script code and so collection steps while compiling: the
    // table may already be black
    luaC_objbarriert(L, ls->fs->h, ts);
  }
  // the string is anchored: the collector may take a step, so that compiling
  // large chunks over and over does not pile up their garbage
  luaC_checkGC(L);
  return ts;
}

static void inclinenumber(LexState *ls) {
  int old = ls->current;
  lua_assert(currIsNewline(ls));
  next(ls);  // skip '\n' or '\r'
  // A pair counts as one line end only if its two characters differ: "\r\n" adds one line, "\n\n"
  // adds two through two calls.
  if (currIsNewline(ls) && ls->current != old) next(ls);  // skip '\n\r' or '\r\n'
  if (++ls->linenumber >= MAX_INT) luaX_syntaxerror(ls, "chunk has too many lines");
}

// Prepares a lexer for a new source. ls->buff is not set here and must already point to a buffer.
void luaX_setinput(lua_State *L, LexState *ls, ZIO *z, TString *source) {
  ls->decpoint = '.';
  ls->L = L;
  // TK_EOS in the lookahead slot means that no token is waiting there.
  ls->lookahead.token = TK_EOS;
  ls->z = z;
  ls->fs = nullptr;
  ls->linenumber = 1;
  ls->lastline = 1;
  ls->source = source;
  luaZ_resizebuffer(ls->L, ls->buff, LUA_MINBUFFER);
  next(ls);  // read first character
}

static bool check_next(LexState *ls, const char *set) {
  // The end marker is tested first because strchr would convert it to a character.
  if (ls->current == EOZ || !strchr(set, ls->current)) return false;
  save_and_next(ls);
  return true;
}

static void buffreplace(LexState *ls, char from, char to) {
  size_t n = luaZ_bufflen(ls->buff);
  char *p = luaZ_buffer(ls->buff);
  while (n--)
    if (p[n] == from) p[n] = to;
}

// Swaps the decimal point for that of the current locale and converts once more: where it is a
// comma, "3.14" becomes "3,14". The new point stays in ls->decpoint, so later numerals use it at
// the first attempt.
static void trydecpoint(LexState *ls, SemInfo *seminfo) {
  // the numeral did not read: retry with the locale's decimal point
  char old = ls->decpoint;
  struct lconv *cv = localeconv();
  ls->decpoint = (cv && cv->decimal_point && cv->decimal_point[0]) ? cv->decimal_point[0] : '.';
  buffreplace(ls, old, ls->decpoint);
  if (!luaO_str2d(luaZ_buffer(ls->buff), &seminfo->r)) {
    buffreplace(ls, ls->decpoint, '.');  // show the text as written
    luaX_lexerror(ls, "malformed number", TK_NUMBER);
  }
}

// Gathers greedily and leaves the judgement to luaO_str2d. "3e-2" is taken as the digit, the
// exponent with its sign, then the rest; "3..2" is taken whole and refused as malformed, not split
// around a concatenation.
static void read_numeral(LexState *ls, SemInfo *seminfo) {
  lua_assert(lx_isdigit(ls->current));
  do {
    save_and_next(ls);
  } while (lx_isdigit(ls->current) || ls->current == '.');
  if (check_next(ls, "Ee")) check_next(ls, "+-");  // optional exponent sign
  while (lx_isalnum(ls->current) || ls->current == '_') save_and_next(ls);
  // The conversion needs a terminated string.
  save(ls, '\0');
  buffreplace(ls, '.', ls->decpoint);
  if (!luaO_str2d(luaZ_buffer(ls->buff), &seminfo->r)) trydecpoint(ls, seminfo);
}

// Counts the '=' of a long bracket; returns the level, or -1 - count when no second bracket follows.
static int skip_sep(LexState *ls) {
  int count = 0;
  int s = ls->current;
  lua_assert(s == '[' || s == ']');
  save_and_next(ls);
  while (ls->current == '=') {
    save_and_next(ls);
    count++;
  }
  // "[[" gives 0, "[==[" gives 2, "[" before another character gives -1 and "[=x" gives -2. The
  // extra 1 keeps a lone bracket apart from level 0. The second bracket is left unread.
  return (ls->current == s) ? count : (-count) - 1;
}

// Reads up to the closing bracket of level sep. A null seminfo means a comment, whose text is
// dropped. On entry skip_sep has already saved the first bracket and the '=' signs, and the second
// bracket is current.
static void read_long_string(LexState *ls, SemInfo *seminfo, int sep) {
  save_and_next(ls);  // skip the second '['
  if (currIsNewline(ls)) inclinenumber(ls);  // a first line end is skipped
  for (;;) {
    switch (ls->current) {
      case EOZ:
        luaX_lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case '[':
        if (skip_sep(ls) == sep) {
          save_and_next(ls);
          if (sep == 0) luaX_lexerror(ls, "nesting of [[...]] is deprecated", '[');
        }
        break;
      case ']':
        // On a mismatch the character that ended the count is still current, so in "]=]==]" the
        // second ']' can begin the level 2 close.
        if (skip_sep(ls) == sep) {
          save_and_next(ls);  // skip the second ']'
          goto endloop;
        }
        break;
      case '\n':
      case '\r':
        // Every form of line end is stored as a single '\n'.
        save(ls, '\n');
        inclinenumber(ls);
        if (!seminfo) luaZ_resetbuffer(ls->buff);  // a comment keeps nothing
        break;
      default:
        if (seminfo)
          save_and_next(ls);
        else
          next(ls);
    }
  }
endloop:
  // Cuts 2 + sep bytes from each side: "[==[ab]==]" has 10 bytes in the buffer, and skipping 4
  // leaves a length of 10 - 8 = 2.
  if (seminfo)
    seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + (2 + sep),
                                 luaZ_bufflen(ls->buff) - 2 * (2 + sep));
}

// Collects the string with escapes already translated. Both delimiters are in the buffer at the
// end and are cut off by offset and length.
static void read_string(LexState *ls, int del, SemInfo *seminfo) {
  save_and_next(ls);  // keep the delimiter for messages
  while (ls->current != del) {
    switch (ls->current) {
      case EOZ:
        luaX_lexerror(ls, "unfinished string", TK_EOS);
      case '\n':
      case '\r':
        luaX_lexerror(ls, "unfinished string", TK_STRING);
      case '\\': {
        int c;
        next(ls);  // the backslash is not kept
        switch (ls->current) {
          case 'a': c = '\a'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'v': c = '\v'; break;
          case '\n':
          case '\r':
            save(ls, '\n');
            inclinenumber(ls);
            // Goes on with the outer loop: inclinenumber has already moved past the line end, so
            // the shared save and next below must not run.
            continue;
          case EOZ:
            continue;  // the loop reports the unfinished string
          default:
            if (!lx_isdigit(ls->current)) {
              save_and_next(ls);  // \\, \", \' and any other character stand for themselves
            } else {
              // Takes at most three decimal digits: "\0651" yields the byte 65 and then the
              // character '1'. Three digits can reach 999, hence the range check after the loop.
              int i = 0;
              c = 0;
              do {
                c = 10 * c + (ls->current - '0');
                next(ls);
              } while (++i < 3 && lx_isdigit(ls->current));
              if (c > UCHAR_MAX) luaX_lexerror(ls, "escape sequence too large", TK_STRING);
              save(ls, c);
            }
            continue;
        }
        save(ls, c);
        next(ls);
        continue;
      }
      default:
        save_and_next(ls);
    }
  }
  save_and_next(ls);  // skip the closing delimiter
  seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + 1, luaZ_bufflen(ls->buff) - 2);
}

// Returns the next token and fills seminfo for names, strings and numbers. Blanks, line ends and
// comments go round the loop again. On return, the character after the token is already in
// ls->current.
static int llex(LexState *ls, SemInfo *seminfo) {
  luaZ_resetbuffer(ls->buff);
  for (;;) {
    switch (ls->current) {
      case '\n':
      case '\r':
        inclinenumber(ls);
        continue;
      case '-': {
        next(ls);
        if (ls->current != '-') return '-';
        next(ls);  // a comment
        if (ls->current == '[') {
          int sep = skip_sep(ls);
          // skip_sep saved the brackets it passed; they are not part of any token and must not
          // stay in the buffer.
          luaZ_resetbuffer(ls->buff);
          if (sep >= 0) {
            read_long_string(ls, nullptr, sep);
            luaZ_resetbuffer(ls->buff);
            continue;
          }
        }
        while (!currIsNewline(ls) && ls->current != EOZ) next(ls);  // short comment
        continue;
      }
      case '[': {
        int sep = skip_sep(ls);
        if (sep >= 0) {
          read_long_string(ls, seminfo, sep);
          return TK_STRING;
        }
        // -1 is a plain '['; anything lower means that '=' signs followed without a second
        // bracket, as in "[=x".
        if (sep == -1) return '[';
        luaX_lexerror(ls, "invalid long string delimiter", TK_STRING);
      }
      case '=':
        next(ls);
        if (ls->current != '=') return '=';
        next(ls);
        return TK_EQ;
      case '<':
        next(ls);
        if (ls->current != '=') return '<';
        next(ls);
        return TK_LE;
      case '>':
        next(ls);
        if (ls->current != '=') return '>';
        next(ls);
        return TK_GE;
      case '~':
        next(ls);
        if (ls->current != '=') return '~';
        next(ls);
        return TK_NE;
      case ':':
        next(ls);
        if (ls->current != ':') return ':';
        next(ls);
        return TK_SAY;
      case '"':
      case '\'':
        read_string(ls, ls->current, seminfo);
        return TK_STRING;
      case '.':
        // The dot is saved first because it may begin a numeral such as ".5", which read_numeral
        // continues from the digit.
        save_and_next(ls);
        if (check_next(ls, ".")) {
          if (check_next(ls, ".")) return TK_DOTS;
          return TK_CONCAT;
        }
        if (!lx_isdigit(ls->current)) return '.';
        read_numeral(ls, seminfo);
        return TK_NUMBER;
      case EOZ:
        return TK_EOS;
      default: {
        if (lx_isspace(ls->current)) {
          lua_assert(!currIsNewline(ls));
          next(ls);
          continue;
        }
        if (lx_isdigit(ls->current)) {
          read_numeral(ls, seminfo);
          return TK_NUMBER;
        }
        if (lx_isalpha(ls->current) || ls->current == '_') {
          do {
            save_and_next(ls);
          } while (lx_isalnum(ls->current) || ls->current == '_');
          TString *ts = luaX_newstring(ls, luaZ_buffer(ls->buff), luaZ_bufflen(ls->buff));
          // Undoes the offset by one that luaX_init stored; zero falls through to an ordinary
          // name.
          if (ts->tsv.reserved > 0) return ts->tsv.reserved - 1 + FIRST_RESERVED;
          seminfo->ts = ts;
          return TK_NAME;
        }
        int c = ls->current;
        next(ls);
        return c;  // single-character token
      }
    }
  }
}

// Moves to the next token, taking the waiting one if there is any. lastline receives the line
// reached before this scan, while linenumber may run ahead over line ends.
void luaX_next(LexState *ls) {
  ls->lastline = ls->linenumber;
  if (ls->lookahead.token != TK_EOS) {
    ls->t = ls->lookahead;
    ls->lookahead.token = TK_EOS;
  } else {
    ls->t.token = llex(ls, &ls->t.seminfo);
  }
}

// Scans one token ahead without touching the current one. The slot holds a single token, so
// luaX_next must empty it before another call.
void luaX_lookahead(LexState *ls) {
  lua_assert(ls->lookahead.token == TK_EOS);
  ls->lookahead.token = llex(ls, &ls->lookahead.seminfo);
}

// Makes the rest of the line after "::" the current token, as a string without surrounding blanks.
// It reads straight from the input, so no lookahead may have been taken. The line end stays unread
// for llex to count.
void luaX_readsaytext(LexState *ls) {
  // The scan that produced "::" left the buffer empty; the rest of the line is taken raw.
  while (!currIsNewline(ls) && ls->current != EOZ) save_and_next(ls);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(luaZ_buffer(ls->buff));
  size_t start = 0;
  size_t end = luaZ_bufflen(ls->buff);
  while (start < end && p[start] <= 126 && lx_isspace(p[start])) start++;
  while (end > start && p[end - 1] <= 126 && lx_isspace(p[end - 1])) end--;
  ls->t.token = TK_STRING;
  // For "  hi there " start is 2 and end is 10, giving 8 bytes; a line of blanks alone gives an
  // empty string.
  ls->t.seminfo.ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + start, end - start);
}
