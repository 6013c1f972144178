// Writes function prototypes as precompiled chunks.
#include <cstdint>
#include <cstring>

#include "lobject.h"
#include "lstate.h"
#include "lundump.h"

namespace {

// Passed by pointer through the whole recursion, so every Dump function shares one writer and one
// status. Once status is non-zero it stays that way, and luaU_dump returns it.
struct DumpState {
  lua_State *L;
  lua_Writer writer;
  void *data;
  int strip;
  int status;
};

void DumpBlock(const void *b, size_t size, DumpState *D) {
  if (D->status == 0) D->status = (*D->writer)(D->L, b, size, D->data);  // nothing more after a failure
}

void DumpChar(int y, DumpState *D) {
  char x = static_cast<char>(y);
  DumpBlock(&x, 1, D);
}

// Written in the host's own size and byte order; luaU_header records both at the front of the
// chunk.
void DumpInt(int x, DumpState *D) { DumpBlock(&x, sizeof(x), D); }

// Size counts are four bytes on every host.
void DumpSize(uint32_t x, DumpState *D) { DumpBlock(&x, sizeof(x), D); }

void DumpNumber(lua_Number x, DumpState *D) { DumpBlock(&x, sizeof(x), D); }

// A null string is a bare count of 0, while an empty one has count 1 and its zero byte, so the two
// stay distinct. "abc" becomes count 4 and four bytes.
void DumpString(const TString *s, DumpState *D) {
  if (s == nullptr) {
    DumpSize(0, D);
    return;
  }
  size_t size = s->tsv.len + 1;  // the terminating zero is written too
  if (size > UINT32_MAX) {       // cannot be described by a four-byte count
    // No writer call has failed here, so the status is set by hand, keeping any earlier failure
    // code.
    if (D->status == 0) D->status = 1;
    return;
  }
  DumpSize(static_cast<uint32_t>(size), D);
  DumpBlock(getstr(s), size, D);
}

void DumpFunction(const Proto *f, const TString *p, DumpState *D);

void DumpConstants(const Proto *f, DumpState *D) {
  int n = f->sizek;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) {
    const TValue *o = &f->k[i];
    // The tag goes first because it decides what follows: nothing for nil, one byte for a boolean,
    // a count and bytes for a string.
    DumpChar(ttype(o), D);
    switch (ttype(o)) {
      case LUA_TNIL:
        break;
      case LUA_TBOOLEAN:
        DumpChar(bvalue(o), D);
        break;
      case LUA_TNUMBER:
        DumpNumber(nvalue(o), D);
        break;
      case LUA_TSTRING:
        DumpString(rawtsvalue(o), D);
        break;
      default:
        lua_assert(0);  // cannot happen
        break;
    }
  }
  n = f->sizep;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) DumpFunction(f->p[i], f->source, D);
}

// Stripping writes the three counts as 0 instead of leaving them out, so the layout stays the
// same.
void DumpDebug(const Proto *f, DumpState *D) {
  int n = D->strip ? 0 : f->sizelineinfo;
  DumpInt(n, D);
  DumpBlock(f->lineinfo, sizeof(int) * n, D);
  n = D->strip ? 0 : f->sizelocvars;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) {
    DumpString(f->locvars[i].varname, D);
    DumpInt(f->locvars[i].startpc, D);
    DumpInt(f->locvars[i].endpc, D);
  }
  n = D->strip ? 0 : f->sizeupvalues;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) DumpString(f->upvalues[i], D);
}

void DumpFunction(const Proto *f, const TString *p, DumpState *D) {
  // A nested function with its parent's source writes a null string instead of repeating it. The
  // outermost one gets a null p, so its source is written unless stripped.
  DumpString((f->source == p || D->strip) ? nullptr : f->source, D);
  DumpInt(f->linedefined, D);
  DumpInt(f->lastlinedefined, D);
  DumpChar(f->nups, D);
  DumpChar(f->numparams, D);
  DumpChar(f->is_vararg, D);
  DumpChar(f->maxstacksize, D);
  DumpString(f->docstring, D);
  DumpInt(f->sizecode, D);
  DumpBlock(f->code, sizeof(Instruction) * f->sizecode, D);
  DumpConstants(f, D);
  DumpDebug(f, D);
}

}  // namespace

void luaU_header(char *h) {
  // The byte at the lowest address of this int is 1 on a little-endian host and 0 on a big-endian
  // one.
  int x = 1;
  memcpy(h, LUA_SIGNATURE, sizeof(LUA_SIGNATURE) - 1);
  h += sizeof(LUA_SIGNATURE) - 1;
  *h++ = static_cast<char>(LUAC_VERSION);
  *h++ = static_cast<char>(LUAC_FORMAT);
  *h++ = static_cast<char>(*reinterpret_cast<char *>(&x));  // endianness
  *h++ = static_cast<char>(sizeof(int));
  *h++ = static_cast<char>(sizeof(uint32_t));  // size counts
  *h++ = static_cast<char>(sizeof(Instruction));
  *h++ = static_cast<char>(sizeof(lua_Number));
  *h++ = static_cast<char>((static_cast<lua_Number>(0.5) == 0));  // integral numbers?
}

int luaU_dump(lua_State *L, const Proto *f, lua_Writer w, void *data, int strip) {
  DumpState D;
  D.L = L;
  D.writer = w;
  D.data = data;
  D.strip = strip;
  D.status = 0;
  char h[LUAC_HEADERSIZE];
  luaU_header(h);
  DumpBlock(h, LUAC_HEADERSIZE, &D);
  DumpFunction(f, nullptr, &D);
  return D.status;
}
