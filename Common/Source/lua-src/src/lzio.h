// Buffered input streams read through a reader callback, and growable buffers.
#pragma once

#include "lua.h"
#include "lmem.h"

#define EOZ (-1)

typedef struct Zio ZIO;

// The step through unsigned char keeps byte 0xFF at 255; a signed char would give -1, the same as
// EOZ.
#define char2int(c) cast(int, cast(unsigned char, (c)))
// Tests the count before lowering it, so n = 1 still yields a buffered byte. z is evaluated more
// than once and must have no side effects.
#define zgetc(z) (((z)->n--) > 0 ? char2int(*(z)->p++) : luaZ_fill(z))

struct Mbuffer {
  char *buffer;
  size_t n;
  size_t buffsize;
};

#define luaZ_initbuffer(L, buff) ((buff)->buffer = NULL, (buff)->n = 0, (buff)->buffsize = 0)
#define luaZ_buffer(buff) ((buff)->buffer)
#define luaZ_sizebuffer(buff) ((buff)->buffsize)
#define luaZ_bufflen(buff) ((buff)->n)
#define luaZ_resetbuffer(buff) ((buff)->n = 0)
// The reallocation needs the old buffsize, so the new size is stored only after it.
#define luaZ_resizebuffer(L, buff, size) \
  (luaM_reallocvector(L, (buff)->buffer, (buff)->buffsize, size, char), (buff)->buffsize = size)
#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n);
void luaZ_init(lua_State *L, ZIO *z, lua_Reader reader, void *data);
size_t luaZ_read(ZIO *z, void *b, size_t n);
int luaZ_lookahead(ZIO *z);

struct Zio {
  size_t n;       // bytes still unread
  const char *p;  // current position in the buffer
  lua_Reader reader;
  void *data;
  lua_State *L;
};

int luaZ_fill(ZIO *z);
