#include "script/VnScriptDecisions.h"

#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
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

// A refusal is reported by the manager with its own message.
void AddOption(Decisions self, const char* pcOptionId, const char* pcTextKey, VnSgLuaScriptNode* pTarget,
               const char* pcFunction)
{
    self.p->AddOption(pcOptionId, pcTextKey, pTarget, pcFunction);
}
void Start(Decisions self) { self.p->Start(); }
} // namespace

void VnScriptRegisterDecisionMethods(lua_State* L)
{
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
