// Basic types, limits and the consistency checks of the script VM.
#pragma once

#include <climits>
#include <cstddef>

#include "lhost.h"
#include "lua.h"

typedef LUAI_UINT32 lu_int32;
typedef LUAI_UMEM lu_mem;
typedef LUAI_MEM l_mem;
typedef unsigned char lu_byte;

#define MAX_SIZET ((size_t)(~(size_t)0) - 2)
#define MAX_LUMEM ((lu_mem)(~(lu_mem)0) - 2)
#define MAX_INT (INT_MAX - 2)

// Pointers hash by their address folded to 32 bits.
#define IntPoint(p) ((unsigned int)(((size_t)(p)) ^ (((size_t)(p)) >> 32)))

typedef LUAI_USER_ALIGNMENT_T L_Umaxalign;
typedef LUAI_UACNUMBER l_uacNumber;

// Consistency checks stay on in every build.
// The condition is expected to hold; the report is out of line.
#define lua_assert(c) (__builtin_expect(!!(c), 1) ? (void)0 : luai_assertfail(__FILE__, __LINE__, #c))
#define check_exp(c, e) (lua_assert(c), (e))
#define api_check(l, e) lua_assert(e)

#define UNUSED(x) ((void)(x))

#define cast(t, exp) ((t)(exp))
#define cast_byte(i) cast(lu_byte, (i))
#define cast_num(i) cast(lua_Number, (i))
#define cast_int(i) cast(int, (i))

typedef lu_int32 Instruction;

#define MAXSTACK 250
#define MINSTRTABSIZE 32
#define LUA_MINBUFFER 32

#define lua_lock(L) ((void)0)
#define lua_unlock(L) ((void)0)
#define luai_threadyield(L) ((void)0)

#define condhardstacktests(x) ((void)0)
