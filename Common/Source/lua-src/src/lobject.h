// Tagged values and the collectable objects of the script VM.
#pragma once

#include <cstdarg>

#include "llimits.h"
#include "lua.h"

#define LAST_TAG LUA_TTHREAD
#define NUM_TAGS (LAST_TAG + 1)

// Internal tags.
#define LUA_TPROTO (LAST_TAG + 1)
#define LUA_TUPVAL (LAST_TAG + 2)
#define LUA_TDEADKEY (LAST_TAG + 3)

union GCObject;

#define CommonHeader \
  GCObject *next;    \
  lu_byte tt;        \
  lu_byte marked

struct GCheader {
  CommonHeader;
};

union Value {
  GCObject *gc;
  void *p;
  lua_Number n;
  int b;
};

#define TValuefields \
  Value value;       \
  int tt

struct lua_TValue {
  TValuefields;
};
typedef lua_TValue TValue;

#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define ttype(o) ((o)->tt)
#define gcvalue(o) check_exp(iscollectable(o), (o)->value.gc)
#define pvalue(o) check_exp(ttislightuserdata(o), (o)->value.p)
#define nvalue(o) check_exp(ttisnumber(o), (o)->value.n)
#define rawtsvalue(o) check_exp(ttisstring(o), &(o)->value.gc->ts)
#define tsvalue(o) (&rawtsvalue(o)->tsv)
#define rawuvalue(o) check_exp(ttisuserdata(o), &(o)->value.gc->u)
#define uvalue(o) (&rawuvalue(o)->uv)
#define clvalue(o) check_exp(ttisfunction(o), &(o)->value.gc->cl)
#define hvalue(o) check_exp(ttistable(o), &(o)->value.gc->h)
#define bvalue(o) check_exp(ttisboolean(o), (o)->value.b)
#define thvalue(o) check_exp(ttisthread(o), &(o)->value.gc->th)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

// A collectable value's tag matches its object and the object is alive.
#define checkconsistency(obj) lua_assert(!iscollectable(obj) || (ttype(obj) == (obj)->value.gc->gch.tt))
#define checkliveness(g, obj) \
  lua_assert(!iscollectable(obj) || ((ttype(obj) == (obj)->value.gc->gch.tt) && !isdead(g, (obj)->value.gc)))

#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
#define setnvalue(obj, x)     \
  {                           \
    TValue *i_o = (obj);      \
    i_o->value.n = (x);       \
    i_o->tt = LUA_TNUMBER;    \
  }
#define setpvalue(obj, x)          \
  {                                \
    TValue *i_o = (obj);           \
    i_o->value.p = (x);            \
    i_o->tt = LUA_TLIGHTUSERDATA;  \
  }
#define setbvalue(obj, x)     \
  {                           \
    TValue *i_o = (obj);      \
    i_o->value.b = (x);       \
    i_o->tt = LUA_TBOOLEAN;   \
  }
#define setsvalue(L, obj, x)                \
  {                                         \
    TValue *i_o = (obj);                    \
    i_o->value.gc = cast(GCObject *, (x));  \
    i_o->tt = LUA_TSTRING;                  \
    checkliveness(G(L), i_o);               \
  }
#define setuvalue(L, obj, x)                \
  {                                         \
    TValue *i_o = (obj);                    \
    i_o->value.gc = cast(GCObject *, (x));  \
    i_o->tt = LUA_TUSERDATA;                \
    checkliveness(G(L), i_o);               \
  }
#define setthvalue(L, obj, x)               \
  {                                         \
    TValue *i_o = (obj);                    \
    i_o->value.gc = cast(GCObject *, (x));  \
    i_o->tt = LUA_TTHREAD;                  \
    checkliveness(G(L), i_o);               \
  }
#define setclvalue(L, obj, x)               \
  {                                         \
    TValue *i_o = (obj);                    \
    i_o->value.gc = cast(GCObject *, (x));  \
    i_o->tt = LUA_TFUNCTION;                \
    checkliveness(G(L), i_o);               \
  }
#define sethvalue(L, obj, x)                \
  {                                         \
    TValue *i_o = (obj);                    \
    i_o->value.gc = cast(GCObject *, (x));  \
    i_o->tt = LUA_TTABLE;                   \
    checkliveness(G(L), i_o);               \
  }
#define setptvalue(L, obj, x)               \
  {                                         \
    TValue *i_o = (obj);                    \
    i_o->value.gc = cast(GCObject *, (x));  \
    i_o->tt = LUA_TPROTO;                   \
    checkliveness(G(L), i_o);               \
  }
#define setobj(L, obj1, obj2)       \
  {                                 \
    const TValue *o2 = (obj2);      \
    TValue *o1 = (obj1);            \
    o1->value = o2->value;          \
    o1->tt = o2->tt;                \
    checkliveness(G(L), o1);        \
  }

// Copies by destination: to the stack, from the stack, to tables, to new objects.
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define sethvalue2s sethvalue
#define setptvalue2s setptvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue

#define setttype(obj, tt) (ttype(obj) = (tt))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

typedef TValue *StkId;

// Strings: header, then the bytes and a terminating zero.
union TString {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    lu_byte reserved;
    unsigned int hash;
    size_t len;
  } tsv;
};

#define getstr(ts) cast(const char *, (ts) + 1)
#define svalue(o) getstr(rawtsvalue(o))

union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    struct Table *metatable;
    struct Table *env;
    size_t len;
  } uv;
};

struct LocVar {
  union TString *varname;
  int startpc;
  int endpc;
};

// Function prototype. glovars, docstring and paramdocs belong to the dialect.
struct Proto {
  CommonHeader;
  TValue *k;
  Instruction *code;
  struct Proto **p;
  int *lineinfo;
  struct LocVar *locvars;
  union TString **glovars;  // names declared global; read only while compiling
  union TString **upvalues;
  union TString *source;
  int sizeupvalues;
  int sizek;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int sizeglovars;
  int linedefined;
  int lastlinedefined;
  union TString *docstring;   // the function's docstring, or null
  union TString **paramdocs;  // one entry per written parameter (entries may be null), or null
  int sizeparamdocs;          // entries of paramdocs: the written parameters (0 when paramdocs is null)
  GCObject *gclist;
  lu_byte nups;
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
};

#define VARARG_HASARG 1
#define VARARG_ISVARARG 2
#define VARARG_NEEDSARG 4

// Length of a prototype's paramdocs array: the written parameters (sizeparamdocs).
int luaF_paramdocslen(const Proto *f);

struct UpVal {
  CommonHeader;
  TValue *v;
  union {
    TValue value;  // closed
    struct {       // open: doubly linked list of the state's open upvalues
      struct UpVal *prev;
      struct UpVal *next;
    } l;
  } u;
};

#define ClosureHeader \
  CommonHeader;       \
  lu_byte isC;        \
  lu_byte nupvalues;  \
  GCObject *gclist;   \
  struct Table *env

struct CClosure {
  ClosureHeader;
  lua_CFunction f;
  TValue upvalue[1];
};

struct LClosure {
  ClosureHeader;
  struct Proto *p;
  UpVal *upvals[1];
};

union Closure {
  CClosure c;
  LClosure l;
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

// Tables.
union TKey {
  struct {
    TValuefields;
    struct Node *next;
  } nk;
  TValue tvk;
};

struct Node {
  TValue i_val;
  TKey i_key;
};

struct Table {
  CommonHeader;
  lu_byte flags;
  lu_byte lsizenode;
  struct Table *metatable;
  TValue *array;
  Node *node;
  Node *lastfree;
  GCObject *gclist;
  int sizearray;
  // The border the last length query found in the array part: the next
  // query checks it and its neighbours before searching (a list grown or
  // shrunk by one keeps its length a step away). Never trusted unchecked.
  unsigned int lenhint;
};

#define lmod(s, size) (check_exp((size & (size - 1)) == 0, (cast(int, (s) & ((size)-1)))))

#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

#define luaO_nilobject (&luaO_nilobject_)

extern const TValue luaO_nilobject_;

#define ceillog2(x) (luaO_log2((x)-1) + 1)

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
int luaO_fb2int(int x);
// Whether the floating byte x stands for a size below 2^lg.
int luaO_fbfits(int x, int lg);
int luaO_rawequalObj(const TValue *t1, const TValue *t2);
int luaO_str2d(const char *s, lua_Number *result);
const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp);
const char *luaO_pushfstring(lua_State *L, const char *fmt, ...);
void luaO_chunkid(char *out, const char *source, size_t len);
