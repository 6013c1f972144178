/*
 * Binds the decision manager to Lua as one global object with two methods. Registration fills the
 * method table, and the global is set separately from the live instance. Each method calls the
 * manager and, when it returns false, reports the manager's refusal text.
 */
#include "script/VnScriptDecisions.h"

#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptWrap.h"

template <>
struct VnScriptGameBinding<VnAdventureGame_DecisionManager>
{
    static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find("VnAdventureGame_DecisionManager"); }
};

namespace
{
using Decisions = VnScriptGameThis<VnAdventureGame_DecisionManager>;

// A refusal is a script error in the manager's own words; the script runs on.
void AddOption(Decisions self, const char* pcOptionId, const char* pcTextKey, VnSgLuaScriptNode* pTarget,
               const char* pcFunction)
{
    // The refusal passes through "%s", so percent signs in it aren't read as formatting.
    if (!self.p->AddOption(pcOptionId, pcTextKey, pTarget, pcFunction))
        VnLuaScriptManager::ReportScriptError("%s", self.p->GetRefusal());
}
void Start(Decisions self)
{
    if (!self.p->Start()) VnLuaScriptManager::ReportScriptError("%s", self.p->GetRefusal());
}
} // namespace

void VnScriptRegisterDecisionMethods(lua_State* L)
{
    // Both calls address the table on top of the stack, which the caller must have pushed.
    VnScriptRegisterFunction(L, -1, "AddOption", &AddOption);
    VnScriptRegisterFunction(L, -1, "Start", &Start);
}

void VnScriptSetDecisionGlobal(lua_State* L)
{
    VnAdventureGame_DecisionManager* pDecisions = VnAdventureGame_DecisionManager::GetInstance();
    if (!pDecisions) return;
    PushNonNodeObject(L, pDecisions, VnScriptGameBinding<VnAdventureGame_DecisionManager>::Get());
    lua_setglobal(L, "g_VnAdventureGame_DecisionManager");
}
