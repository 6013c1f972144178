// The binding layer: how scripts hold engine and game objects. A bound object
// is a full userdata (VnScriptObject) whose metatable carries the methods of
// its class and whose environment is the kind table of its class binding, so
// that "is this an engine object?" is one raw comparison.
//
// Engine objects (nodes, managers, the application) all belong to the binding
// "Vornic object"; their method table is chosen by the object's engine type.
// The mini-game base and the six mini-games have bindings of their own.
#pragma once

#include <cstdint>

struct lua_State;
class VnLuaScriptManager;
class VnNodeBase;
class VnTypeRecord;

// The data block of a bound object. Nodes other than script instance nodes
// are held by a counted reference (dropped by the method tables' "__gc").
// Script instance nodes are held by no count (their own environment holds
// their script object, which would keep them alive for ever); their serial
// is checked against the live nodes instead, so a script object that outlives
// its node can no longer reach it.
struct VnScriptObject
{
    uint32_t m_uiClassIndex;
    uint32_t m_uiUnused;
    void* m_pObject;
    uint64_t m_uiSerial; // 0: a counted object
};

// Registry references: no reference, and a reference to nil.
constexpr int VN_SCRIPT_NOREF = -2;
constexpr int VN_SCRIPT_REFNIL = -1;

// Pushes the metatable of a node of one engine type.
using VnScriptMetatablePusher = void (*)(lua_State* L, VnNodeBase* pNode);

class VnScriptClassBinding
{
public:
    using RegisterFunction = void (*)(lua_State* L);

    VnScriptClassBinding(const char* pcName, VnScriptClassBinding* pParent, RegisterFunction pfnRegister);

    uint32_t m_uiClassIndex;
    const char* m_pcName;
    VnScriptClassBinding* m_pParent;
    RegisterFunction m_pfnRegister;
    int m_iMethodTableRef = VN_SCRIPT_NOREF;
    int m_iKindTableRef = VN_SCRIPT_NOREF;
    // The kind table itself (anchored by its reference): a bound object's
    // environment is compared with it without a registry look-up.
    const void* m_pKindTable = nullptr;
    VnScriptClassBinding* m_pNext = nullptr;

    // The records in list order (the last made first).
    static VnScriptClassBinding* GetFirst();
    // The record of that name, or null.
    static VnScriptClassBinding* Find(const char* pcName);
    // "Vornic object": every engine object.
    static VnScriptClassBinding& VornicObject();
};

// Builds the kind tables and method tables of every class binding.
void RegisterBoundClasses(lua_State* L);
// Pops the table on top, anchors it and makes it the own method table of every
// registered type whose name equals the record's name.
void SetTypeMethodTable(lua_State* L, VnLuaScriptManager* pManager, const VnTypeRecord* pType);
// Script instance nodes push their own metatable; then inheritance is resolved.
void BindScriptNodeTypes(VnLuaScriptManager* pManager);
// Per type: the method table and pusher after inheritance.
void ResolveTypeMethodTables(VnLuaScriptManager* pManager);
// Pushes the metatable for a node (nil when its type has none).
void PushNodeMetatable(VnNodeBase* pNode, lua_State* L);
// Pushes a script instance node's own metatable.
void PushScriptNodeMetatable(lua_State* L, VnNodeBase* pNode);
// Pushes a new bound object for the node (nil for null).
void PushNodeToScript(VnNodeBase* pNode, lua_State* L);
// True with the object when the value is a bound engine object that is still
// alive; the stack is unchanged.
bool GetScriptObject(lua_State* L, int iIndex, VnNodeBase*& rpOut);
// The bound object's data block when the value is a full userdata of exactly
// that class binding or one derived from it, else null.
VnScriptObject* GetBoundObjectOfClass(lua_State* L, int iIndex, const VnScriptClassBinding& binding);

// The live script instance nodes: a serial per node while it exists.
uint64_t VnScriptRegisterLiveNode(VnNodeBase* pNode);
void VnScriptForgetLiveNode(VnNodeBase* pNode);
bool VnScriptIsLiveNode(const VnNodeBase* pNode, uint64_t uiSerial);
