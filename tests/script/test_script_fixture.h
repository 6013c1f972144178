// A registry with the core, platform and script types, an opened script
// manager, a data folder for script files, a clock the test pauses and moves,
// an overlay that records screen texts, and helpers that make script
// definitions and instances under one scene root.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "logic/VnLogicTypes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptTypes.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace scripttest
{
// The platform's application: the scripts reach it as VnApplication::GetInstance().
class App : public VnApplication
{};

struct ScreenText
{
    uint32_t uiColour;
    float x, y, z, size;
    std::string text;
    int key;
};

class RecordingOverlay : public VnOverlayServices
{
public:
    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int iStyle, const char* pcText, int iKey) override
    {
        m_texts.push_back({uiColour, at.x, at.y, at.z, static_cast<float>(iStyle), pcText ? pcText : "", iKey});
    }
    std::vector<ScreenText> m_texts;
};

// A table row of the script tests: a chunk and what it answers (its result as text, or "error: " and the message).
struct CodeCase
{
    const char* pcCode;
    const char* pcExpected;
};

// What a chunk's call left, as the tests write it: "error: " and the message after the script's position when it
// failed, else its one result: "true" or "false", its text, or "nil" for what has none. The result is popped.
inline std::string ScriptResultText(lua_State* L, int iStatus)
{
    std::string text;
    if (iStatus != 0) {
        text = lua_tostring(L, -1);
        const size_t uiAt = text.find(":1: ");
        text = "error: " + (uiAt == std::string::npos ? text : text.substr(uiAt + 4));
    } else if (lua_type(L, -1) == LUA_TBOOLEAN) {
        text = lua_toboolean(L, -1) ? "true" : "false";
    } else {
        text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
    }
    lua_pop(L, 1);
    return text;
}

inline bool g_bPaused = false;
inline float g_fFrameTime = 0.02f;

class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestRegistryBegin();
        m_pApp = new App();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterLogicTypes();
        VnRegisterScriptTypes();
        RegisterExtraTypes();
        m_pApp->InstantiateTypes();
        g_bPaused = false;
        g_fFrameTime = 0.02f;
        VnLuaScriptManager::SetClockFunctions([] { return g_bPaused; }, [] { return g_fFrameTime; });
        VnSeams::SetOverlay(&m_overlay);
        m_pFolder = std::make_unique<VnTestTempFolder>("vn_script");
        VnHostClearFolderCache();
        if (VnFileManager* pFiles = VnFileManager::GetInstance()) pFiles->SetDataRoot(m_pFolder->Path().c_str());
        m_pManager = VnLuaScriptManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->OnInit();
        ASSERT_EQ(m_pManager->Open(), 1);
        ASSERT_NE(m_pManager->GetMainState(), nullptr);
        m_root = new VnSgNode();
        m_root->SetName("Root");
    }

    void TearDown() override
    {
        for (auto& instance : m_instances) instance->Unlink(1, 1);
        m_instances.clear();
        m_root->Unlink(1, 1);
        m_root = nullptr;
        m_definitions.clear();
        m_pManager->Close();
        // The script manager put itself on the application's update list as it opened; it goes with the registry.
        m_pApp->GetUpdateList().RemoveAll();
        VnLuaScriptManager::SetClockFunctions(nullptr, nullptr);
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
        m_pFolder.reset();
    }

    // Test types registered after the script host's.
    virtual void RegisterExtraTypes() {}

    lua_State* L() const { return m_pManager->GetMainState(); }

    // The node as the script global of that name.
    void Global(const char* pcName, VnNodeBase* pNode)
    {
        PushNodeToScript(pNode, L());
        lua_setglobal(L(), pcName);
    }

    // Runs the text as a chunk: "" when it ran, else its error after the chunk's line.
    std::string Run(const std::string& text)
    {
        if (luaL_loadstring(L(), text.c_str()) != 0 || lua_pcall(L(), 0, 0, 0) != 0) {
            std::string error = lua_tostring(L(), -1);
            lua_pop(L(), 1);
            const size_t uiAt = error.find(":1: ");
            return uiAt == std::string::npos ? error : error.substr(uiAt + 4);
        }
        return "";
    }

    void WriteFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_pFolder->P(name), std::ios::binary) << text;
    }

    // A definition of the class (a script definition unless told otherwise) with that name.
    template <typename T = VnDefLuaScriptNode>
    T* MakeDefinition(const char* pcName, const char* pcClassId = "VSLD")
    {
        VnNodeBase* pNode =
            m_pManager->CreateNodeOfClass(VnMakeClassId(pcClassId[0], pcClassId[1], pcClassId[2], pcClassId[3]), 1);
        auto* pDefinition = dynamic_cast<T*>(pNode);
        EXPECT_NE(pDefinition, nullptr);
        if (pDefinition) pDefinition->SetName(pcName);
        m_definitions.emplace_back(pNode);
        return pDefinition;
    }

    // A definition compiled from the text.
    VnDefLuaScriptNode* MakeCompiled(const char* pcName, const char* pcText, const char* pcFile = "intro.lua")
    {
        VnDefLuaScriptNode* pDefinition = MakeDefinition(pcName);
        pDefinition->SetScriptFilename(pcFile);
        EXPECT_EQ(pDefinition->CompileFromText(pcText), 1) << pDefinition->GetCompileError().GetCStr();
        return pDefinition;
    }

    // An instance under the root (or the given parent), reset so that its chunk runs at the next step.
    VnSgLuaScriptNode* MakeInstance(VnDefLuaScriptNode* pDefinition, const char* pcName, VnSgNode* pParent = nullptr,
                                    bool bReset = true)
    {
        VnTNodeRef<VnSgNode> out;
        pDefinition->CreateInstance(out, 0, pcName, pParent ? pParent : m_root.Get(), 0);
        auto* pNode = dynamic_cast<VnSgLuaScriptNode*>(out.Get());
        EXPECT_NE(pNode, nullptr);
        if (pNode && bReset) pNode->Reset();
        m_instances.emplace_back(pNode);
        return pNode;
    }

    // A global of the node's environment as text ("nil" when absent).
    std::string EnvGlobal(VnSgLuaScriptNode* pNode, const char* pcName)
    {
        lua_State* s = L();
        lua_rawgeti(s, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
        lua_getfield(s, -1, pcName);
        std::string text;
        if (lua_isnil(s, -1))
            text = "nil";
        else if (lua_type(s, -1) == LUA_TBOOLEAN)
            text = lua_toboolean(s, -1) ? "true" : "false";
        else if (lua_isstring(s, -1))
            text = lua_tostring(s, -1);
        else
            text = lua_typename(s, lua_type(s, -1));
        lua_pop(s, 2);
        return text;
    }
    // A global of the node's environment naming another node, as the script sees nodes.
    void SetEnvNode(VnSgLuaScriptNode* pNode, const char* pcName, VnNodeBase* pValue)
    {
        lua_State* s = L();
        lua_rawgeti(s, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
        PushNodeToScript(pValue, s);
        lua_setfield(s, -2, pcName);
        lua_pop(s, 1);
    }
    // Globals of the node's environment as EnvGlobal gives them, blank-separated ("2 true nil").
    std::string EnvGlobals(VnSgLuaScriptNode* pNode, std::initializer_list<const char*> apcNames)
    {
        std::string text;
        for (const char* pc : apcNames) text += (text.empty() ? "" : " ") + EnvGlobal(pNode, pc);
        return text;
    }

    App* m_pApp = nullptr;
    VnLuaScriptManager* m_pManager = nullptr;
    RecordingOverlay m_overlay;
    std::unique_ptr<VnTestTempFolder> m_pFolder;
    VnTNodeRef<VnSgNode> m_root;
    std::vector<VnNodeRef> m_definitions;
    std::vector<VnTNodeRef<VnSgLuaScriptNode>> m_instances;
};
} // namespace scripttest
