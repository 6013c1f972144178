// Conversions between script values and the parameters and results of bound
// engine functions. Each check raises a script error naming the argument,
// the value's type and the expected type when the value does not fit; it does
// not return then.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"

struct lua_State;

// Argument numbers that are not positions.
constexpr int VN_SCRIPT_ARG_THIS = -1;
constexpr int VN_SCRIPT_ARG_RESULT = -2;

// The expected types that a type error names.
extern const char* const VN_SCRIPT_DESC_INT;
extern const char* const VN_SCRIPT_DESC_UINT;
extern const char* const VN_SCRIPT_DESC_FLOAT;
extern const char* const VN_SCRIPT_DESC_STRING;
extern const char* const VN_SCRIPT_DESC_BOOL;
extern const char* const VN_SCRIPT_DESC_VECTOR3;

[[noreturn]] void RaiseScriptTypeError(lua_State* L, int iIndex, const char* pcExpected, int iArgument);

int32_t CheckScriptInt(lua_State* L, int iIndex, int iArgument);
uint32_t CheckScriptUInt(lua_State* L, int iIndex, int iArgument);
float CheckScriptFloat(lua_State* L, int iIndex, int iArgument);
// Valid while the value stays on the stack (a number becomes its text in place).
const char* CheckScriptCString(lua_State* L, int iIndex, int iArgument);
VnString CheckScriptString(lua_State* L, int iIndex, int iArgument);
bool CheckScriptBool(lua_State* L, int iIndex, int iArgument);
void CheckScriptVector3(lua_State* L, int iIndex, int iArgument, float& x, float& y, float& z);

void PushScriptFloat(lua_State* L, float f);
void PushScriptBool(lua_State* L, bool b);
// A new table {x, y, z} with the vector metatable.
void PushScriptVector3(lua_State* L, float x, float y, float z);
