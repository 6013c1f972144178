/*
 * Turns "FUNCTION" messages sent to script instances into recorded calls and runs C++ functions in
 * place of scripts. Register puts the three classes among the engine's types, a definition then
 * makes instances, and each instance's OnMessage appends to one call list and looks the name up in
 * one function map. Both containers are static to the program, so calls and functions stay from
 * one test to the next until Clear.
 */
#include "tests/support/engine/VnTestScriptHost.h"

#include <map>

#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"

namespace
{
std::vector<VnTestScriptHost::Call> s_calls;
std::map<std::string, VnTestScriptHost::Function> s_functions;
// Must equal the id the manager's constructor gives "FUNCTION"; the channel's ids 0 and 2 are
// dropped unrecorded.
constexpr uint32_t kFunctionMessage = 1;
} // namespace

VnTestScriptManager::VnTestScriptManager()
{
    m_channel.SetName("LUA");
    m_channel.AddMessage("INVALID", 0);
    m_channel.AddMessage("FUNCTION", 1);
    m_channel.AddMessage("CALLBACK", 2);
    AddHandler(&m_channel);
}

int VnTestScriptDef::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                    int iCreateChildren)
{
    VnTNodeRef<VnTestScriptInstance> instance(new VnTestScriptInstance());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    out = instance.Get();
    return 1;
}

void VnTestScriptInstance::OnMessage(VnMessage& message)
{
    auto* pHost = static_cast<VnTestScriptManager*>(VnTestScriptManager::ms_pHost);
    // With no host, or for another handler's message, the base class decides.
    if (!pHost || message.GetHandler() != &pHost->GetChannel()) {
        VnSgScriptNode::OnMessage(message);
        return;
    }
    if (message.GetId() != kFunctionMessage) return;
    VnTestScriptHost::Call call;
    call.m_function = message.GetText().GetCStr();
    call.m_uiFrame = VnSeams::Frame().GetFrameCounter();
    call.m_instance = GetNameOrNoName();
    call.m_sender = message.GetSender() ? message.GetSender()->GetNameOrNoName() : "";
    // Recorded before the function runs, so a function that reads Calls() finds its own call last.
    s_calls.push_back(call);
    auto it = s_functions.find(call.m_function);
    // The function runs from inside the map, so it must not replace itself or call Clear.
    if (it != s_functions.end() && it->second) it->second(*this);
}

void VnTestScriptHost::Register()
{
    // One slot's address serves all three records, so registering works while the slot is still
    // null.
    VnManagerBase** ppHost = &VnTestScriptManager::ms_pHost;
    VnTypeRecord::AddManagerType(&VnTestScriptManager::ms_pTypeRecord, "VnLuaScriptManager",
                                 &VnScriptManager::ms_pTypeRecord, VN_CLASSID("VSLM"), ppHost, 0,
                                 &VnTestScriptManager::CreateObject);
    VnTypeRecord::AddNodeType(&VnTestScriptDef::ms_pTypeRecord, "VnDefLuaScriptNode", &VnDefScriptNode::ms_pTypeRecord,
                              VN_CLASSID("VSLD"), ppHost, VN_DEF_NODE_IMAGE_SIZE, &VnTestScriptDef::CreateObject);
    VnTypeRecord::AddNodeType(&VnTestScriptInstance::ms_pTypeRecord, "VnSgLuaScriptNode",
                              &VnSgScriptNode::ms_pTypeRecord, VN_CLASSID("VSLS"), ppHost, VN_SG_NODE_OBJECT_SIZE,
                              &VnTestScriptInstance::CreateObject);
}

// A second function under the same name replaces the first; an empty one leaves calls recorded
// with nothing run.
void VnTestScriptHost::SetFunction(const char* pcName, Function function) { s_functions[pcName] = std::move(function); }

// The live list, not a copy: later messages extend it and Clear empties it.
const std::vector<VnTestScriptHost::Call>& VnTestScriptHost::Calls() { return s_calls; }

void VnTestScriptHost::Clear()
{
    s_calls.clear();
    s_functions.clear();
}
