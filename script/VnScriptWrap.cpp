/*
 * Moves engine objects in and out of scripts: the getters raise a script error naming the
 * argument's position, and the pusher builds a userdata carrying its binding's class index, method
 * table and kind table.
 */
#include "script/VnScriptWrap.h"

namespace VnScriptWrapDetail
{
void RaiseNotObject(lua_State* L, int iPosition)
{
    luaL_error(L, "arg %d is not a %s", iPosition, VnScriptClassBinding::VornicObject().m_pcName);
    // luaL_error leaves by a jump and does not come back; the abort keeps the noreturn promise for
    // the compiler.
    std::abort();
}
} // namespace VnScriptWrapDetail

VnNodeBase* GetEngineObject(lua_State* L, int iIndex, int iPosition)
{
    VnNodeBase* pNode = nullptr;
    if (!GetScriptObject(L, iIndex, pNode)) VnScriptWrapDetail::RaiseNotObject(L, iPosition);
    return pNode;
}

void* GetNonNodeObject(lua_State* L, int iIndex, int iPosition, const VnScriptClassBinding& binding)
{
    if (lua_type(L, iIndex) != LUA_TUSERDATA) {
        luaL_error(L, "arg %d is not a %s [not userdata]", iPosition, binding.m_pcName);
        std::abort();
    }
    VnScriptObject* pObject = GetBoundObjectOfClass(L, iIndex, binding);
    if (!pObject) {
        luaL_error(L, "arg %d is not a %s [wrong env]", iPosition, binding.m_pcName);
        std::abort();
    }
    return pObject->m_pObject;
}

// Each push makes a new userdata holding the bare pointer; no count is taken on the object.
void PushNonNodeObject(lua_State* L, void* pObject, const VnScriptClassBinding& binding)
{
    if (!pObject) {
        lua_pushnil(L);
        return;
    }
    auto* pData = static_cast<VnScriptObject*>(lua_newuserdata(L, sizeof(VnScriptObject)));
    *pData = VnScriptObject{binding.m_uiClassIndex, 0, pObject, 0};
    lua_rawgeti(L, LUA_REGISTRYINDEX, binding.m_iMethodTableRef);
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, binding.m_iKindTableRef);
    lua_setfenv(L, -2);
}
