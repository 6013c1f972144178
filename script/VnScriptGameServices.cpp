/*
 * Carries requests from the game rules, front-end screens, mini-games and actors to the Lua
 * manager and to script nodes. The manager and nodes are looked up at each call, and a request
 * whose target is absent does nothing or returns a value that says so. Install enters this one
 * object in three service slots and Uninstall takes it out of the same three, so the object must
 * outlive its installation.
 */
#include "script/VnScriptGameServices.h"

#include "Common/Source/lua-src/src/lua.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorGameServices.h"
#include "platform/application/VnApplication.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"

namespace
{
// The front end's script node, once the front end's workspace is the game node.
VnSgLuaScriptNode* FindStartupScript()
{
    // Without a game node no search is made, so GetStatus gives STATUS_NO_SCRIPT and Call does
    // nothing.
    VnApplication* pApp = VnApplication::GetInstance();
    if (!pApp || !pApp->GetGameNode()) return nullptr;
    VnNodeRef found;
    pApp->FindNodeByName(found, "Startup_Script");
    return VnNodeAs<VnSgLuaScriptNode>(found.Get());
}
} // namespace

void VnScriptGameServices::CollectScriptGarbage()
{
    VnLuaScriptManager* p = VnLuaScriptManager::GetInstance();
    if (p && p->GetMainState()) lua_gc(p->GetMainState(), LUA_GCCOLLECT, 0);
}

bool VnScriptGameServices::IsScriptHalted()
{
    VnLuaScriptManager* p = VnLuaScriptManager::GetInstance();
    return p && p->IsSuspended();
}

void VnScriptGameServices::SetScriptHalted(bool bOn)
{
    if (VnLuaScriptManager* p = VnLuaScriptManager::GetInstance()) p->SetSuspended(bOn ? 1 : 0);
}

bool VnScriptGameServices::CallScriptFunction(VnNodeBase* pScriptNode, const char* pcFunction)
{
    auto* pNode = VnNodeAs<VnSgLuaScriptNode>(pScriptNode);
    // False covers both a node that isn't a script node and a call that failed; a null name is
    // passed on as an empty one.
    return pNode && pNode->CallScriptFunction(pcFunction ? pcFunction : "", 1);
}

VnGameScriptServices::ActScriptStep VnScriptGameServices::BeginActScript(const char* pcScriptNode)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnNodeRef found;
    if (pApp && pcScriptNode) pApp->FindNodeByName(found, pcScriptNode);
    auto* pScript = VnNodeAs<VnSgLuaScriptNode>(found.Get());
    if (!pScript) return ACT_SCRIPT_MISSING;
    // Failure is tested before the general "not idle" test; otherwise a failed script would be
    // reported as waiting.
    if (pScript->GetRunState() == VnSgLuaScriptNode::STATE_FAILED) return ACT_SCRIPT_FAILED;
    if (pScript->GetRunState() != VnSgLuaScriptNode::STATE_IDLE) return ACT_SCRIPT_WAITING;
    // The call's own result is dropped, so ACT_SCRIPT_BEGUN means only that an idle script was
    // asked to start.
    pScript->CallScriptFunction("BeginAct", 1);
    return ACT_SCRIPT_BEGUN;
}

int VnScriptGameServices::GetStatus()
{
    const VnSgLuaScriptNode* pNode = FindStartupScript();
    return pNode ? pNode->GetRunStatus() : STATUS_NO_SCRIPT;
}

void VnScriptGameServices::Call(const char* pcFunction)
{
    if (VnSgLuaScriptNode* pNode = FindStartupScript()) pNode->CallScriptFunction(pcFunction, 1);
}

bool VnScriptGameServices::CallNodeFunction(VnNodeBase* pNode, const char* pcFunction)
{
    VnSgLuaScriptNode* pScript = VnNodeAs<VnSgLuaScriptNode>(pNode);
    if (!pScript) return false;
    pScript->CallScriptFunction(pcFunction ? pcFunction : "", 1);
    // True means the node was a script node, whatever the call returned, unlike CallScriptFunction
    // above.
    return true;
}

void VnScriptGameServices::CallMiniGameCallback(VnNodeBase* pScriptNode, const char* pcFunction)
{
    VnScriptGameServices::CallScriptFunction(pScriptNode, pcFunction);
}

void VnScriptGameServices::Install()
{
    VnGameScriptServices::Set(this);
    VnFrontEndScriptServices::Set(this);
    VnMiniGameScriptServices::Set(this);
}

void VnScriptGameServices::Uninstall()
{
    VnGameScriptServices::Remove(this);
    VnFrontEndScriptServices::Remove(this);
    VnMiniGameScriptServices::Remove(this);
}

VnActorScriptHost& VnGetScriptActorHost()
{
    class Host final : public VnActorScriptHost
    {
    public:
        void ReportScriptError(const char* pcText) override { VnLuaScriptManager::ReportScriptError("%s", pcText); }
        int CallScriptFunction(VnNodeBase* pScriptNode, const char* pcFunction, int iReport) override
        {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(pScriptNode);
            return pScript && pcFunction && pScript->CallScriptFunction(pcFunction, iReport) ? 1 : 0;
        }
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static Host s_host;
    return s_host;
}
