// Buffered input streams.
#include "lzio.h"

#include <cstring>

#include "llimits.h"
#include "lmem.h"
#include "lstate.h"

int luaZ_fill(ZIO *z) {
  size_t size;
  lua_State *L = z->L;
  const char *buff = z->reader(L, z->data, &size);
  if (buff == NULL || size == 0) return EOZ;
  // The first byte is returned at once, so n counts only what is left: a block of 10 bytes gives n
  // = 9.
  z->n = size - 1;
  z->p = buff;
  return char2int(*(z->p++));
}

int luaZ_lookahead(ZIO *z) {
  if (z->n == 0) {
    if (luaZ_fill(z) == EOZ) return EOZ;
    z->n++;  // luaZ_fill consumed the first byte: put it back
    z->p--;
  }
  return char2int(*z->p);
}

void luaZ_init(lua_State *L, ZIO *z, lua_Reader reader, void *data) {
  z->L = L;
  z->reader = reader;
  z->data = data;
  z->n = 0;
  z->p = NULL;
}

size_t luaZ_read(ZIO *z, void *b, size_t n) {
  while (n) {
    // The result is the number of bytes not delivered: asking for 10 when the stream has 6 left
    // returns 4.
    if (luaZ_lookahead(z) == EOZ) return n;  // bytes missing
    size_t m = (n <= z->n) ? n : z->n;
    std::memcpy(b, z->p, m);
    z->n -= m;
    z->p += m;
    b = (char *)b + m;
    n -= m;
  }
  return 0;
}

char *luaZ_openspace(lua_State *L, Mbuffer *buff, size_t n) {
  if (n > buff->buffsize) {
    // Small requests are raised to the minimum, so a buffer that grows bit by bit is not
    // reallocated at each step.
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    luaZ_resizebuffer(L, buff, n);
  }
  return buff->buffer;
}
