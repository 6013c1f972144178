// A stand-in for the script host, for tests of the code that calls into
// scripts: a manager that owns the "LUA" message channel (INVALID, FUNCTION,
// CALLBACK) and script definition and instance classes built on the engine's
// script node bases. They register under the script host's own type names and
// class ids ("VnLuaScriptManager" 'VSLM', "VnDefLuaScriptNode" 'VSLD',
// "VnSgLuaScriptNode" 'VSLS'), so level files written for the real host load
// into them. An instance records every "FUNCTION" message it receives (the
// function's name, the frame counter of the frame services and the sender)
// and runs the C++ function the test gave for that name, in place of a script.
//
//   VnTestScriptHost::Register();          // after the engine's types, before InstantiateTypes
//   VnTestScriptHost::SetFunction("OpenGate", [&](VnTestScriptInstance& self) { ... });
//   VnTestScriptHost::Calls();             // what ran, in order
//   VnTestScriptHost::Clear();             // in TearDown
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnNodeRef.h"
#include "logic/VnScriptNodes.h"

class VnTestScriptInstance;

class VnTestScriptManager : public VnScriptManager
{
    VN_DECLARE_TYPE(VnTestScriptManager)

public:
    inline static VnManagerBase* ms_pHost = nullptr;
    VnTestScriptManager();
    VnMessageHandlerBase& GetChannel() { return m_channel; }

private:
    VnMessageHandlerBase m_channel;
};

class VnTestScriptDef : public VnDefScriptNode
{
    VN_DECLARE_TYPE(VnTestScriptDef)

public:
    int GetCompileState() override { return 1; }
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnTestScriptInstance : public VnSgScriptNode
{
    VN_DECLARE_TYPE(VnTestScriptInstance)

public:
    void OnMessage(VnMessage& message) override;
};

class VnTestScriptHost
{
public:
    struct Call
    {
        std::string m_function;
        uint32_t m_uiFrame = 0;
        std::string m_instance;
        std::string m_sender;
    };
    using Function = std::function<void(VnTestScriptInstance&)>;

    static void Register();
    static void SetFunction(const char* pcName, Function function);
    static const std::vector<Call>& Calls();
    static void Clear();
};
