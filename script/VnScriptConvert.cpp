/*
 * Moves values between the Lua stack and C++ for bound functions. Each check reads the slot at an
 * index and either returns the converted value or ends in RaiseScriptTypeError, which words the
 * message by argument number. The checks leave the stack height as they found it, while each push
 * adds exactly one value. Both integer checks round through NearestInteger first and test their
 * range afterwards.
 */
#include "script/VnScriptConvert.h"

#include <cmath>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "script/VnLuaScriptManager.h"

const char* const VN_SCRIPT_DESC_INT = "number [int]";
const char* const VN_SCRIPT_DESC_UINT = "number [unsigned int]";
const char* const VN_SCRIPT_DESC_FLOAT = "number [float]";
const char* const VN_SCRIPT_DESC_STRING = "string";
const char* const VN_SCRIPT_DESC_BOOL = "bool";
const char* const VN_SCRIPT_DESC_VECTOR3 = "table of length 3";

namespace
{
// A missing argument reads as "no value", which keeps it apart from an explicit nil.
const char* TypeNameAt(lua_State* L, int iIndex)
{
    const int iType = lua_type(L, iIndex);
    return iType == LUA_TNONE ? "no value" : lua_typename(L, iType);
}

// The number at the index rounded to the nearest integer, ties to even; false
// when the value is neither a number nor a numeric text.
bool NearestInteger(lua_State* L, int iIndex, double& rOut)
{
    // One call for every number but 0; only a 0 needs the second look.
    const double d = lua_tonumber(L, iIndex);
    // lua_tonumber gives 0 for anything it can't convert: "abc" fails here, while the text "0"
    // passes.
    if (d == 0.0 && !lua_isnumber(L, iIndex)) return false;
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4; a NaN stays NaN and is left to
    // the callers' range tests.
    rOut = std::nearbyint(d);
    return true;
}
} // namespace

void RaiseScriptTypeError(lua_State* L, int iIndex, const char* pcExpected, int iArgument)
{
    const char* pcType = TypeNameAt(L, iIndex);
    if (iArgument == VN_SCRIPT_ARG_THIS)
        luaL_error(L, "`this' pointer is %s but it should be %s", pcType, pcExpected);
    else if (iArgument == VN_SCRIPT_ARG_RESULT)
        luaL_error(L, "result is %s but it should be %s", pcType, pcExpected);
    else
        luaL_error(L, "arg %d is %s but it should be %s", iArgument, pcType, pcExpected);
    // luaL_error does not return; this keeps the compiler's view honest.
    std::abort();
}

int32_t CheckScriptInt(lua_State* L, int iIndex, int iArgument)
{
    double d = 0.0;
    if (!NearestInteger(L, iIndex, d)) RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_INT, iArgument);
    // The negated test also catches NaN, which fails every comparison. Casting a double outside
    // the range would be undefined, so 2147483648 gives INT32_MIN instead.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

uint32_t CheckScriptUInt(lua_State* L, int iIndex, int iArgument)
{
    double d = 0.0;
    if (!NearestInteger(L, iIndex, d)) RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_UINT, iArgument);
    // The whole unsigned range arrives as it is (colours such as 0xFF00FF00);
    // negative numbers keep their two's-complement form, and anything outside
    // both ranges gives 2147483648.
    if (d >= 0.0 && d <= 4294967295.0) return static_cast<uint32_t>(d);
    // A negative double can't be cast straight to unsigned, so it passes through int32_t: -1
    // becomes 4294967295.
    if (d >= -2147483648.0 && d < 0.0) return static_cast<uint32_t>(static_cast<int32_t>(d));
    return 2147483648u;
}

float CheckScriptFloat(lua_State* L, int iIndex, int iArgument)
{
    const double d = lua_tonumber(L, iIndex);
    if (d == 0.0 && !lua_isnumber(L, iIndex)) RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_FLOAT, iArgument);
    return static_cast<float>(d);
}

const char* CheckScriptCString(lua_State* L, int iIndex, int iArgument)
{
    // lua_isstring also accepts numbers, which is why the number case follows.
    if (!lua_isstring(L, iIndex)) RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_STRING, iArgument);
    if (lua_type(L, iIndex) == LUA_TNUMBER) {
        // The number becomes its text in its own slot, so the text lives as long as the argument.
        const int iSlot = lua_absindex(L, iIndex);
        // The slot index is absolute because the push shifts what a negative index names;
        // lua_replace then pops the copy into place.
        lua_pushstring(L, lua_tostring(L, iSlot));
        lua_replace(L, iSlot);
    }
    return lua_tostring(L, iIndex);
}

VnString CheckScriptString(lua_State* L, int iIndex, int iArgument)
{
    if (!lua_isstring(L, iIndex)) RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_STRING, iArgument);
    size_t uiLength = 0;
    // The length comes from Lua, so a zero byte inside the text doesn't end it.
    const char* pc = lua_tolstring(L, iIndex, &uiLength);
    return pc ? VnString(pc, static_cast<uint32_t>(uiLength)) : VnString();
}

bool CheckScriptBool(lua_State* L, int iIndex, int iArgument)
{
    // There is no truthiness here: nil, 0 and "true" all raise the error.
    if (lua_type(L, iIndex) != LUA_TBOOLEAN) RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_BOOL, iArgument);
    return lua_toboolean(L, iIndex) != 0;
}

void CheckScriptVector3(lua_State* L, int iIndex, int iArgument, float& x, float& y, float& z)
{
    if (lua_type(L, iIndex) != LUA_TTABLE || lua_objlen(L, iIndex) != 3)
        RaiseScriptTypeError(L, iIndex, VN_SCRIPT_DESC_VECTOR3, iArgument);
    // The three pushes below would shift a relative index.
    const int iTable = lua_absindex(L, iIndex);
    luaL_checkstack(L, 3, "vector");
    lua_rawgeti(L, iTable, 1);
    lua_rawgeti(L, iTable, 2);
    lua_rawgeti(L, iTable, 3);
    // An element that isn't numeric reads as 0 without an error: {1, "a", 3} gives 1, 0, 3.
    x = static_cast<float>(lua_tonumber(L, -3));
    y = static_cast<float>(lua_tonumber(L, -2));
    z = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 3);
}

void PushScriptFloat(lua_State* L, float f) { lua_pushnumber(L, static_cast<double>(f)); }

void PushScriptBool(lua_State* L, bool b) { lua_pushboolean(L, b ? 1 : 0); }

void PushScriptVector3(lua_State* L, float x, float y, float z)
{
    lua_createtable(L, 3, 0);
    lua_pushnumber(L, static_cast<double>(x));
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, static_cast<double>(y));
    lua_rawseti(L, -2, 2);
    lua_pushnumber(L, static_cast<double>(z));
    lua_rawseti(L, -2, 3);
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    // Without a manager or a valid reference the result stays a plain table.
    if (pManager && pManager->GetVectorMetatableRef() >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, pManager->GetVectorMetatableRef());
        lua_setmetatable(L, -2);
    }
}
