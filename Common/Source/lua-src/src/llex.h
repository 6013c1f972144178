// Lexer of the script dialect: turns chunk text into tokens for the parser.
#pragma once

#include "lobject.h"
#include "lzio.h"

#define FIRST_RESERVED 257

// Longest token name, terminator included.
#define TOKEN_LEN (sizeof("function") / sizeof(char))

// Token numbers above the single characters; keep in step with luaX_tokens.
enum RESERVED {
  // reserved words
  TK_AND = FIRST_RESERVED, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE, TK_FOR, TK_FUNCTION,
  TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN, TK_THEN, TK_TRUE, TK_UNTIL,
  TK_WHILE, TK_GLOBAL, TK_HANDLER,
  // other multi-character tokens
  TK_SAY, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_NAME, TK_STRING, TK_EOS
};

// number of reserved words
#define NUM_RESERVED (cast(int, TK_HANDLER - FIRST_RESERVED + 1))

extern const char *const luaX_tokens[];

union SemInfo {
  lua_Number r;
  TString *ts;
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct FuncState;

struct LexState {
  int current;            // current character (a byte, or EOZ)
  int linenumber;         // input line counter
  int lastline;           // line of the last token consumed
  Token t;                // current token
  Token lookahead;        // look-ahead token (TK_EOS when empty)
  FuncState *fs;          // function being compiled
  lua_State *L;
  ZIO *z;                 // input stream
  Mbuffer *buff;          // buffer for tokens
  TString *source;        // current source name
  char decpoint;          // locale decimal point
};

void luaX_init(lua_State *L);
void luaX_setinput(lua_State *L, LexState *ls, ZIO *z, TString *source);
TString *luaX_newstring(LexState *ls, const char *str, size_t l);
void luaX_next(LexState *ls);
void luaX_lookahead(LexState *ls);
[[noreturn]] void luaX_lexerror(LexState *ls, const char *msg, int token);
[[noreturn]] void luaX_syntaxerror(LexState *ls, const char *s);
const char *luaX_token2str(LexState *ls, int token);
void luaX_readsaytext(LexState *ls);
