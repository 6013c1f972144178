#include "script/VnScriptApi.h"

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptVectorType.h"
#include "script/VnScriptWrap.h"

namespace
{
// Drops the count a bound object held; script instance nodes hold none.
int NodeGc(lua_State* L)
{
    auto* pObject = static_cast<VnScriptObject*>(lua_touserdata(L, 1));
    if (!pObject || pObject->m_uiSerial != 0) return 0;
    if (auto* pNode = static_cast<VnNodeBase*>(pObject->m_pObject)) {
        pObject->m_pObject = nullptr;
        pNode->ReleaseRef();
    }
    return 0;
}

int NodeEq(lua_State* L)
{
    VnNodeBase* pA = nullptr;
    VnNodeBase* pB = nullptr;
    const bool bA = GetScriptObject(L, 1, pA);
    const bool bB = GetScriptObject(L, 2, pB);
    lua_pushboolean(L, bA && bB && pA == pB);
    return 1;
}

void NewMethodTable(lua_State* L)
{
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
}
} // namespace

void RegisterGlobalFunctions(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    VnScriptRegisterFunction(L, -1, "Normalize", &VnScriptVectorType::Normalize);
    VnScriptRegisterFunction(L, -1, "Dot", &VnScriptVectorType::Dot);
    VnScriptRegisterFunction(L, -1, "Cross", &VnScriptVectorType::Cross);
    VnScriptRegisterFunction(L, -1, "Lerp", &VnScriptVectorType::Lerp);
    VnScriptRegisterFunction(L, -1, "vector", &VnScriptVectorType::Make);
    lua_pop(L, 1);
}

int RegisterBindings(lua_State* L, VnLuaScriptManager* pManager)
{
    RegisterGlobalFunctions(L);

    lua_newtable(L);
    VnScriptVectorType::FillMetatable(L);
    const int iVectorRef = luaL_ref(L, LUA_REGISTRYINDEX);

    if (VnChunkHeaderBase::ms_pTypeRecord) {
        NewMethodTable(L);
        SetTypeMethodTable(L, pManager, VnChunkHeaderBase::ms_pTypeRecord);
    }
    if (VnNodeBase::ms_pTypeRecord) {
        NewMethodTable(L);
        lua_pushcfunction(L, &NodeGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, &NodeEq);
        lua_setfield(L, -2, "__eq");
        lua_pushcfunction(L, &NodeEq);
        lua_setfield(L, -2, "IsEqual");
        SetTypeMethodTable(L, pManager, VnNodeBase::ms_pTypeRecord);
        ResolveTypeMethodTables(pManager);
    }
    BindScriptNodeTypes(pManager);

    if (VnApplicationBase* pApp = VnGetApplication()) {
        for (VnManagerBase* p = pApp->GetFirstManager(); p; p = p->GetNextManager()) {
            VnString name("g_");
            name += p->GetNameOrNoName();
            PushNodeToScript(p, L);
            lua_setglobal(L, name.GetCStr());
        }
    }
    return iVectorRef;
}
