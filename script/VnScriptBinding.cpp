/*
 * Keeps the class binding records and the method tables per engine type, and turns nodes into Lua
 * userdata and back. At set-up each record gets a kind table and a method table, and each type
 * takes the nearest table and pusher up its parent chain. PushNodeToScript then wraps a node with
 * these, and GetScriptObject unwraps it by its environment and, for script instance nodes, its
 * serial. Set-up has to come first, and since the records store registry references, they fit only
 * the state registered last.
 */
#include "script/VnScriptBinding.h"

#include <cstring>
#include <unordered_map>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptDecisions.h"
#include "script/VnScriptMiniGames.h"
#include "script/VnScriptScreenManagers.h"

#include "platform/application/VnApplication.h"
namespace
{
// These two have constant initialisers and so are set before any record's constructor runs; the
// constructors read and change both.
VnScriptClassBinding* g_pFirstBinding = nullptr;
uint32_t g_uiNextClassIndex = 1;

// The records, made in this order in this one file: class indices 1 to 11.
VnScriptClassBinding g_vornicObject("Vornic object", nullptr, nullptr);
VnScriptClassBinding g_miniGameBase("VnAdventureGame_MiniGameBase", nullptr, nullptr);
// The games scripts reach, in the order of game/minigames/VnMiniGames.h (Beacon, Nano, Circuit, Assemble, Hack,
// Panel: 3 to 8).
VnScriptMiniGameRecords<VnMiniGames> g_miniGames(&g_miniGameBase);
// The games end at 8, so these three get 9, 10 and 11. A record inserted further up would shift
// every index after it.
VnScriptClassBinding g_decisions("VnAdventureGame_DecisionManager", nullptr, &VnScriptRegisterDecisionMethods);
VnScriptClassBinding g_overlays("VnAdventureGame_OverlayManager", nullptr, &VnScriptRegisterOverlayManagerMethods);
VnScriptClassBinding g_menus("VnAdventureGame_MenuManager", nullptr, &VnScriptRegisterMenuManagerMethods);

// Live script instance nodes and their serials (main thread only).
std::unordered_map<const VnNodeBase*, uint64_t>& LiveNodes()
{
    // A static inside the function is built at first use, so the map does not depend on the order
    // in which files initialise their globals.
    static std::unordered_map<const VnNodeBase*, uint64_t> s_map;
    return s_map;
}
// Counting starts at 1 because serial 0 marks a counted object.
uint64_t g_uiNextSerial = 1;

// Pushes exactly one value in either case, so callers can rely on the stack depth.
void RawGetRef(lua_State* L, int iRef)
{
    if (iRef == VN_SCRIPT_NOREF)
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
}

// Compares class ids for equality, so a derived type with an id of its own does not match.
bool IsScriptNodeType(const VnTypeRecord* pType)
{
    return pType && VnSgLuaScriptNode::ms_pTypeRecord &&
           pType->GetClassId() == VnSgLuaScriptNode::ms_pTypeRecord->GetClassId();
}
} // namespace

VnScriptClassBinding::VnScriptClassBinding(const char* pcName, VnScriptClassBinding* pParent,
                                           RegisterFunction pfnRegister)
    : m_uiClassIndex(g_uiNextClassIndex++), m_pcName(pcName), m_pParent(pParent), m_pfnRegister(pfnRegister),
      m_pNext(g_pFirstBinding)
{
    // m_pNext already holds the former head, so the record goes in front. Nothing unlinks it
    // again, so a record has to outlive every walk of the list.
    g_pFirstBinding = this;
}

VnScriptClassBinding* VnScriptClassBinding::GetFirst() { return g_pFirstBinding; }

// The comparison is case-sensitive, a null name finds nothing, and of two records with one name
// the later made is found.
VnScriptClassBinding* VnScriptClassBinding::Find(const char* pcName)
{
    for (VnScriptClassBinding* p = g_pFirstBinding; p; p = p->m_pNext)
        if (pcName && std::strcmp(p->m_pcName, pcName) == 0) return p;
    return nullptr;
}

VnScriptClassBinding& VnScriptClassBinding::VornicObject() { return g_vornicObject; }

namespace
{
// The register functions of a record's ancestors from the root down, then its own.
void FillMethodTable(lua_State* L, const VnScriptClassBinding* pBinding)
{
    if (!pBinding) return;
    // Parents go first, so a method that a record registers under an ancestor's name replaces the
    // ancestor's. The table being filled stays on top of the stack throughout.
    FillMethodTable(L, pBinding->m_pParent);
    if (pBinding->m_pfnRegister) pBinding->m_pfnRegister(L);
}
} // namespace

void RegisterBoundClasses(lua_State* L)
{
    // All kind tables are made before any is filled: the list runs from the newest record to the
    // oldest, so a child comes before its parent, whose table the next loop needs.
    for (VnScriptClassBinding* p = g_pFirstBinding; p; p = p->m_pNext) {
        lua_newtable(L);
        // The address is taken before luaL_ref pops the table; the reference then keeps the table
        // alive, and the address with it.
        p->m_pKindTable = lua_topointer(L, -1);
        p->m_iKindTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_newtable(L);
        p->m_iMethodTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    for (VnScriptClassBinding* p = g_pFirstBinding; p; p = p->m_pNext) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, p->m_iKindTableRef);
        // Each kind table gets its own table and those of all its ancestors as keys. A record with
        // one parent thus ends with two entries, and GetBoundObjectOfClass can test descent with
        // one look-up instead of a walk.
        for (VnScriptClassBinding* a = p; a; a = a->m_pParent) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, a->m_iKindTableRef);
            lua_pushvalue(L, -1);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    for (VnScriptClassBinding* p = g_pFirstBinding; p; p = p->m_pNext) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, p->m_iMethodTableRef);
        FillMethodTable(L, p);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
}

void SetTypeMethodTable(lua_State* L, VnLuaScriptManager* pManager, const VnTypeRecord* pType)
{
    // The table is popped before the checks, so the stack is balanced on the early return too.
    const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
    VnApplication* pApp = VnApplication::GetInstance();
    if (!pManager || !pType || !pApp) return;
    const int iCount = static_cast<int>(pManager->m_aiOwnTypeTableRefs.size());
    for (int i = 0; i < pApp->GetTypeCount() && i < iCount; ++i) {
        const VnTypeRecord* pOther = pApp->GetTypeRecord(i);
        if (pOther && std::strcmp(pOther->GetName(), pType->GetName()) == 0) pManager->m_aiOwnTypeTableRefs[i] = iRef;
    }
}

void ResolveTypeMethodTables(VnLuaScriptManager* pManager)
{
    VnApplication* pApp = VnApplication::GetInstance();
    if (!pManager || !pApp) return;
    // This one length bounds the access to all four arrays below, so they must be equally long.
    const int iCount = static_cast<int>(pManager->m_aiTypeTableRefs.size());
    for (int i = 0; i < pApp->GetTypeCount() && i < iCount; ++i) {
        VnScriptMetatablePusher pfnPusher = nullptr;
        int iRef = VN_SCRIPT_NOREF;
        // The walk starts at the type itself, and the first pusher and the first table found win
        // separately. A type with its own table under a parent with a pusher gets both, and
        // PushNodeMetatable then prefers the pusher.
        for (const VnTypeRecord* p = pApp->GetTypeRecord(i); p; p = p->GetParent()) {
            const int j = p->GetTypeIndex();
            if (j < 0 || j >= iCount) continue;
            if (!pfnPusher) pfnPusher = pManager->m_apfnOwnTypePushers[j];
            if (iRef == VN_SCRIPT_NOREF) iRef = pManager->m_aiOwnTypeTableRefs[j];
        }
        pManager->m_apfnTypePushers[i] = pfnPusher;
        pManager->m_aiTypeTableRefs[i] = iRef;
    }
}

void BindScriptNodeTypes(VnLuaScriptManager* pManager)
{
    VnApplication* pApp = VnApplication::GetInstance();
    if (!pManager || !pApp) return;
    const int iCount = static_cast<int>(pManager->m_apfnOwnTypePushers.size());
    // The pushers are set before inheritance is resolved, so types derived from the script node
    // type receive them as well.
    for (int i = 0; i < pApp->GetTypeCount() && i < iCount; ++i)
        if (IsScriptNodeType(pApp->GetTypeRecord(i))) pManager->m_apfnOwnTypePushers[i] = &PushScriptNodeMetatable;
    ResolveTypeMethodTables(pManager);
}

void PushNodeMetatable(VnNodeBase* pNode, lua_State* L)
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    const VnTypeRecord* pType = pNode ? pNode->GetTypeRecord() : nullptr;
    const int i = pType ? pType->GetTypeIndex() : -1;
    // A nil is pushed on failure, so the caller finds one value on the stack either way.
    if (!pManager || i < 0 || i >= static_cast<int>(pManager->m_aiTypeTableRefs.size())) {
        lua_pushnil(L);
        return;
    }
    if (VnScriptMetatablePusher pfn = pManager->m_apfnTypePushers[i]) {
        pfn(L, pNode);
        return;
    }
    RawGetRef(L, pManager->m_aiTypeTableRefs[i]);
}

void PushScriptNodeMetatable(lua_State* L, VnNodeBase* pNode)
{
    auto* pScriptNode = VnNodeAs<VnSgLuaScriptNode>(pNode);
    if (!pScriptNode) {
        lua_pushnil(L);
        return;
    }
    pScriptNode->EnsureNodeTables();
    RawGetRef(L, pScriptNode->GetNodeMetatableRef());
}

void PushNodeToScript(VnNodeBase* pNode, lua_State* L)
{
    if (!pNode) {
        lua_pushnil(L);
        return;
    }
    // Each push makes a new userdata, so two pushes of one node give two distinct Lua values.
    auto* pObject = static_cast<VnScriptObject*>(lua_newuserdata(L, sizeof(VnScriptObject)));
    pObject->m_uiClassIndex = g_vornicObject.m_uiClassIndex;
    pObject->m_uiUnused = 0;
    pObject->m_pObject = pNode;
    pObject->m_uiSerial = 0;
    const bool bScriptNode = IsScriptNodeType(pNode->GetTypeRecord());
    if (bScriptNode) {
        auto it = LiveNodes().find(pNode);
        // A script instance node that is not registered as live gets all ones, not 0, which would
        // mark it as counted; GetScriptObject then refuses the object.
        pObject->m_uiSerial = it != LiveNodes().end() ? it->second : ~uint64_t{0};
    }
    PushNodeMetatable(pNode, L);
    // Without a metatable the nil is popped, so that the userdata is on top again for the
    // environment below.
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_vornicObject.m_iKindTableRef);
    lua_setfenv(L, -2);
    if (!bScriptNode) pNode->AddRef();
}

bool GetScriptObject(lua_State* L, int iIndex, VnNodeBase*& rpOut)
{
    const void* pEnvironment = nullptr;
    auto* pObject = static_cast<VnScriptObject*>(lua_touserdataenv(L, iIndex, &pEnvironment));
    // The null test matters before RegisterBoundClasses has run, when a null environment would
    // equal the unset kind table.
    if (!pObject || !g_vornicObject.m_pKindTable || pEnvironment != g_vornicObject.m_pKindTable) return false;
    auto* pNode = static_cast<VnNodeBase*>(pObject->m_pObject);
    // The node's address serves only as a key here and is not dereferenced, so a node that is
    // already gone does no harm.
    if (pObject->m_uiSerial != 0 && !VnScriptIsLiveNode(pNode, pObject->m_uiSerial)) return false;
    rpOut = pNode;
    return true;
}

VnScriptObject* GetBoundObjectOfClass(lua_State* L, int iIndex, const VnScriptClassBinding& binding)
{
    if (lua_type(L, iIndex) != LUA_TUSERDATA) return nullptr;
    lua_getfenv(L, iIndex);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, binding.m_iKindTableRef);
    lua_rawget(L, -2);
    const bool bKind = !lua_isnil(L, -1);
    // Both values are popped before iIndex is used again; a negative index would otherwise point
    // at the wrong slot.
    lua_pop(L, 2);
    return bKind ? static_cast<VnScriptObject*>(lua_touserdata(L, iIndex)) : nullptr;
}

// Serials are not reused. If a node with serial 5 is forgotten and a new one at the same address
// gets 9, script objects still carrying 5 no longer match.
uint64_t VnScriptRegisterLiveNode(VnNodeBase* pNode)
{
    const uint64_t uiSerial = g_uiNextSerial++;
    LiveNodes()[pNode] = uiSerial;
    return uiSerial;
}

void VnScriptForgetLiveNode(VnNodeBase* pNode) { LiveNodes().erase(pNode); }

bool VnScriptIsLiveNode(const VnNodeBase* pNode, uint64_t uiSerial)
{
    auto it = LiveNodes().find(pNode);
    return it != LiveNodes().end() && it->second == uiSerial;
}
