/*
 * Fills a Lua state in an order that the later steps rely on. The types' own method tables are
 * stored first, then BindScriptNodeTypes resolves inheritance between them, and the managers
 * become globals after that. PushNodeToScript takes a manager's metatable from the resolved
 * tables, so a manager pushed earlier would miss it.
 */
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
#include "script/VnScriptDecisions.h"
#include "script/VnScriptGlobals.h"
#include "script/VnScriptNodeMethods.h"
#include "script/VnScriptScreenManagers.h"
#include "script/VnScriptVectorType.h"
#include "script/VnScriptWrap.h"

#include "platform/application/VnApplication.h"
namespace
{
// Leaves the new table on the stack. It is its own "__index", so one table serves as metatable and
// as the place where methods are looked up.
void NewMethodTable(lua_State* L)
{
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
}
} // namespace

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
    RegisterClassMethodTables(L, pManager);
    BindScriptNodeTypes(pManager);

    if (VnApplication* pApp = VnApplication::GetInstance()) {
        for (VnManagerBase* p = pApp->GetFirstManager(); p; p = p->GetNextManager()) {
            VnString name("g_");
            name += p->GetNameOrNoName();
            PushNodeToScript(p, L);
            lua_setglobal(L, name.GetCStr());
        }
    }
    VnScriptSetDecisionGlobal(L);
    VnScriptSetScreenManagerGlobals(L);
    return iVectorRef;
}
