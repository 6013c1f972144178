// The script vector: tables {x, y, z} sharing one metatable with the
// arithmetic operators, and the global functions that make and combine them.
#pragma once

#include "script/VnScriptWrap.h"

namespace VnScriptVectorType
{
VnScriptVector Make(float x, float y, float z);
VnScriptVector Normalize(VnScriptVector v);
float Dot(VnScriptVector a, VnScriptVector b);
VnScriptVector Cross(VnScriptVector a, VnScriptVector b);
VnScriptVector Lerp(VnScriptVector a, VnScriptVector b, float t);
VnScriptVector Add(VnScriptVector a, VnScriptVector b);
VnScriptVector Sub(VnScriptVector a, VnScriptVector b);
VnScriptVector Unm(VnScriptVector a);
VnScriptVector Mul(lua_State* L, VnScriptAny a, VnScriptAny b);
VnScriptVector Div(lua_State* L, VnScriptVector v, float s);

// Fills the metatable on top of the stack with "__add", "__sub", "__div", "__mul", "__unm".
void FillMetatable(lua_State* L);
} // namespace VnScriptVectorType
