/*
 * Float arithmetic on script vectors, passed by value so the operands stay unchanged, and the
 * metatable that offers part of it as operators. The operators go through the common function
 * wrapper, which checks and converts the operands. Multiplication looks at the raw stack instead,
 * since the number may stand on either side, and unary minus needs a small function of its own in
 * front of the wrapper.
 */
#include "script/VnScriptVectorType.h"

#include <cmath>

namespace VnScriptVectorType
{
VnScriptVector Make(float x, float y, float z) { return {x, y, z}; }

VnScriptVector Normalize(VnScriptVector v)
{
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Lengths up to the float epsilon give the zero vector, which avoids dividing by zero. (3, 4,
    // 0) has length 5 and becomes (0.6, 0.8, 0).
    if (fLength <= 1.1920929e-7f) return {0.0f, 0.0f, 0.0f};
    const float fInverse = 1.0f / fLength;
    return {v.x * fInverse, v.y * fInverse, v.z * fInverse};
}

float Dot(VnScriptVector a, VnScriptVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

VnScriptVector Cross(VnScriptVector a, VnScriptVector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// t is not clamped: from 2 to 6, 0.5 gives 4 and 1.5 gives 8.
VnScriptVector Lerp(VnScriptVector a, VnScriptVector b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

VnScriptVector Add(VnScriptVector a, VnScriptVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

VnScriptVector Sub(VnScriptVector a, VnScriptVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

VnScriptVector Unm(VnScriptVector a) { return {-a.x, -a.y, -a.z}; }

VnScriptVector Mul(lua_State* L, VnScriptAny a, VnScriptAny b)
{
    VnScriptVector v;
    float fFactor = 0.0f;
    // The left operand is tried as the number first; the other must then be a vector, and an error
    // names its side as 1 or 2.
    if (lua_isnumber(L, a.iIndex)) {
        fFactor = static_cast<float>(lua_tonumber(L, a.iIndex));
        CheckScriptVector3(L, b.iIndex, 2, v.x, v.y, v.z);
    } else if (lua_isnumber(L, b.iIndex)) {
        fFactor = static_cast<float>(lua_tonumber(L, b.iIndex));
        CheckScriptVector3(L, a.iIndex, 1, v.x, v.y, v.z);
    } else {
        luaL_error(L, "can only multiply a vector by a number");
    }
    return {v.x * fFactor, v.y * fFactor, v.z * fFactor};
}

VnScriptVector Div(lua_State* L, VnScriptVector v, float s)
{
    if (s == 0.0f) luaL_error(L, "cannot divide by zero");
    const float fInverse = 1.0f / s;
    return {v.x * fInverse, v.y * fInverse, v.z * fInverse};
}

namespace
{
// The runtime passes unary minus its operand twice: the second is dropped,
// so the wrapper sees the one argument it expects.
int UnmOperator(lua_State* L)
{
    lua_settop(L, 1);
    // The wrapper reads the bound function from upvalue 1 of the running closure, which is this
    // one.
    return VnScriptWrapDetail::Shape<decltype(&Unm)>::Call(L);
}
} // namespace

void FillMetatable(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "__add", &Add);
    VnScriptRegisterFunction(L, -1, "__sub", &Sub);
    VnScriptRegisterFunction(L, -1, "__div", &Div);
    VnScriptRegisterFunction(L, -1, "__mul", &Mul);
    auto pfnUnm = &Unm;
    // The cell is built by hand because the usual push would bind the wrapper directly and skip
    // UnmOperator.
    void* pCell = lua_newuserdata(L, sizeof pfnUnm);
    std::memcpy(pCell, &pfnUnm, sizeof pfnUnm);
    lua_pushcclosure(L, &UnmOperator, 1);
    lua_setfield(L, -2, "__unm");
}
} // namespace VnScriptVectorType
