// Script nodes: VnDefLuaScriptNode names a script file and keeps its compiled
// chunk; VnDefLuaLibraryScriptNode keeps a module that `require` finds by the
// node's name; VnSgLuaScriptNode runs its definition's chunk in a script
// thread of its own, with an environment of its own, one step per frame.
//
// Run states of an instance: 0 start the chunk, 1 running the chunk, 2 idle,
// 3 start the queued function, 4 running the function, 5 failed.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"
#include "logic/VnScriptNodes.h"
#include "script/VnScriptBinding.h"

struct lua_State;

// The engine's script node bases the Lua classes derive from.
using VnLuaDefinitionBase = VnDefScriptNode;
using VnLuaInstanceBase = VnSgScriptNode;

class VnSgLuaScriptNode;

class VnDefLuaScriptNode : public VnDefInstanceOf<VnSgLuaScriptNode, VnLuaDefinitionBase>
{
    VN_DECLARE_TYPE(VnDefLuaScriptNode)

public:
    enum : int32_t
    {
        COMPILE_NONE = 0,
        COMPILE_OK = 1,
        COMPILE_FAILED = 2,
    };

    VnDefLuaScriptNode();
    ~VnDefLuaScriptNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Forces the ".lua" extension, then the base reaction.
    void OnChanged(VnNodeBase* pSource) override;

    // --- script definition operations ---
    int GetCompileState() override { return m_iCompileState; }
    // Compiles the file named by "ScriptFilename"; 1 on success.
    int Compile(void*) override { return CompileScript(); }
    VnString& GetCompileError(VnString& out) override
    {
        out = m_compileError;
        return out;
    }
    // Compiles the text instead of the file; 1 on success.
    virtual int CompileFromText(const char* pcText);
    VnString GetCompileError() const { return m_compileError; }

    // Compiles the file named by "ScriptFilename"; 1 on success. A file that
    // cannot get its memory is refused by name and a script compiled before stays.
    int CompileScript();
    // Pushes a fresh closure of the compiled chunk; false when there is none.
    bool PushChunk(lua_State* L);

    uint32_t GetPassUnhandledMessagesToChildren() const { return m_uiPassUnhandled; }
    void SetPassUnhandledMessagesToChildren(uint32_t ui) { m_uiPassUnhandled = ui ? 1 : 0; }
    int GetChunkRef() const { return m_iChunkRef; }

    // The extension rule alone: a name without ".lua" anywhere (any case) is
    // cut at its first '.' and gets ".lua".
    static VnString ForceLuaExtension(const VnString& name);

protected:
    // Compiles the text; then (or when it does not compile) resets the instances and drops the old chunk.
    // Running out of memory keeps a chunk compiled before, and its instances, as they were.
    int CompileText(const char* pcText);
    bool m_bLibrary = false;

private:
    int CompileScriptNow();
    int RefuseForMemory();

    int m_iChunkRef = VN_SCRIPT_NOREF;
    uint32_t m_uiChunkStateSerial = 0;
    VnString m_compileError;
    int32_t m_iCompileState = COMPILE_NONE;
    uint32_t m_uiPassUnhandled = 0;
};

class VnDefLuaLibraryScriptNode : public VnDefLuaScriptNode
{
    VN_DECLARE_TYPE(VnDefLuaLibraryScriptNode)

public:
    VnDefLuaLibraryScriptNode();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A library has no instances.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnSgLuaScriptNode : public VnLuaInstanceBase
{
    VN_DECLARE_TYPE(VnSgLuaScriptNode)

public:
    enum : int32_t
    {
        STATE_START_CHUNK = 0,
        STATE_RUNNING_CHUNK = 1,
        STATE_IDLE = 2,
        STATE_START_FUNCTION = 3,
        STATE_RUNNING_FUNCTION = 4,
        STATE_FAILED = 5,
    };
    enum : int
    {
        STATUS_IDLE = 0,
        STATUS_BUSY = 1,
        STATUS_FAILED = 2,
    };
    static constexpr int32_t DEFAULT_MAX_INSTRUCTIONS = 10000;

    VnSgLuaScriptNode();
    ~VnSgLuaScriptNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    int Reset() override;
    // One run step.
    void Update() override;
    void OnChanged(VnNodeBase* pSource) override;
    int Trigger() override;
    int StopTrigger() override;
    void OnMessage(VnMessage& message) override;
    void SetParent(VnSgNode* pParent) override;

    // --- script instance operations ---
    int ScriptQuery(void*) override { return 1; }
    // Starts the named function of the script at once (abandoning what the
    // thread was doing); false when there is no such function.
    virtual bool CallScriptFunction(const char* pcName, int iReport);
    virtual int GetRunStatus() const;

    int32_t GetRunState() const { return m_iRunState; }
    const VnString& GetError() const { return m_error; }
    int32_t GetMaxNumInstrs() const { return m_iMaxNumInstrs; }
    void SetMaxNumInstrs(int32_t i) { m_iMaxNumInstrs = i; }
    lua_State* GetThread() const { return m_pThread; }
    int GetEnvironmentRef() const { return m_iEnvRef; }
    int GetNodeMetatableRef() const { return m_iNodeMetatableRef; }
    int GetNodeTableRef() const { return m_iNodeTableRef; }
    uint64_t GetSerial() const { return m_uiSerial; }

    // Builds the node table T and metatable M when the main state has none yet.
    void EnsureNodeTables();
    // Makes the thread and the environment when they are missing.
    void EnsureScriptThread();

private:
    bool OwnsRefsOfCurrentState() const;
    bool PrepareScriptRun();
    void AfterResume(int iStatus, lua_State* pThread);
    void RunChunkOrFunctionEnd();
    void DropThread();
    void DropEnvironment();
    void ReleaseAll();
    void Fail(const char* pcText);
    VnDefLuaScriptNode* GetLuaDefinition() const;

    int m_iThreadRef = VN_SCRIPT_NOREF;
    lua_State* m_pThread = nullptr;
    int m_iEnvRef = VN_SCRIPT_NOREF;
    int m_iNodeMetatableRef = VN_SCRIPT_NOREF;
    int m_iNodeTableRef = VN_SCRIPT_NOREF;
    uint8_t m_bEnvLinked = 0;
    uint8_t m_bModelRefresh = 1;
    int32_t m_iMaxNumInstrs = DEFAULT_MAX_INSTRUCTIONS;
    int32_t m_iRunState = STATE_IDLE;
    VnString m_error;
    int m_iQueuedRef = VN_SCRIPT_NOREF;

    // Our own: the main state the references above belong to, the node's
    // serial for its script objects, and the guards of a step that is running.
    uint32_t m_uiStateSerial = 0;
    uint64_t m_uiSerial = 0;
    bool m_bInStep = false;
    bool m_bRestartAfterStep = false;
    int m_iRetiredThreadRef = VN_SCRIPT_NOREF;
};

// The only entry of package.loaders: modules come from library script nodes
// named "library_" followed by the module name.
int LibraryScriptLoader(lua_State* L);
