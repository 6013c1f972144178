/*
 * Compiles Lua files into chunks held in the registry and runs each node's chunk as a coroutine,
 * at most one stretch of it per step. A definition keeps the compiled chunk; an instance takes its
 * own closure of it, gives it a private environment table, runs it, calls "Init" and then waits
 * for "Idle" or for functions queued by CallScriptFunction. A registry reference means something
 * only in the main state whose serial was stored beside it, so serials are compared before
 * references are used or released. Since a running script can reset or call its own node,
 * m_bInStep defers whatever would pull the thread away beneath it.
 */
#include "script/VnLuaScriptNodes.h"

#include <cstring>
#include <memory>
#include <new>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnStream.h"
#include "platform/files/VnFileManager.h"
#include "script/VnLuaScriptManager.h"

namespace
{
const char* const kLuaNodeIcon = "Icons/VnLuaNode.bmp";
const char* const kLimitMessage = "script ran for too long, possibly stuck in an infinite loop";

lua_State* MainState()
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    return pManager ? pManager->GetMainState() : nullptr;
}

// Gives 0 when there is no main state, which is also the stored serial of a node that has no
// references yet. Ownership tests therefore check for 0 before comparing; otherwise two zeros
// would look like a match.
uint32_t MainStateSerial()
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    return pManager && pManager->GetMainState() ? pManager->GetStateSerial() : 0;
}

// print writes nothing but its final line break.
void DiscardPrint(void*, const char*) {}

// Raises an error inside the coroutine when the instruction count set in Update is used up. Left
// uncaught by the script, it ends the resume with an error status, and AfterResume puts the node
// into STATE_FAILED.
void CountHook(lua_State* L, lua_Debug*)
{
    lua_pushstring(L, kLimitMessage);
    lua_error(L);
}

// The text after the last backslash (the whole text when there is none).
const char* AfterLastBackslash(const char* pc)
{
    const char* pcSlash = std::strrchr(pc, '\\');
    return pcSlash ? pcSlash + 1 : pc;
}

// Text of an error value: strings and numbers as they are, others by their type.
VnString ErrorText(lua_State* L, int iIndex)
{
    // lua_isstring is true for numbers as well, and lua_tolstring then converts the stack slot
    // itself into a string. No caller reads that slot again as a number.
    if (lua_isstring(L, iIndex)) {
        size_t uiLength = 0;
        const char* pc = lua_tolstring(L, iIndex, &uiLength);
        return VnString(pc, static_cast<uint32_t>(uiLength));
    }
    VnString text;
    text.Format("(error object is a %s value)", lua_typename(L, lua_type(L, iIndex)));
    return text;
}
} // namespace

// ---------------------------------------------------------------------------
// Definition

VnDefLuaScriptNode::VnDefLuaScriptNode() = default;

VnDefLuaScriptNode::~VnDefLuaScriptNode()
{
    // A chunk made in an earlier main state must not be released into the present one, where the
    // same number may stand for somebody else's value.
    if (m_uiChunkStateSerial != 0 && m_uiChunkStateSerial == MainStateSerial())
        VnLuaScriptManager::ReleaseRefIn(MainState(), m_iChunkRef);
}

void VnDefLuaScriptNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(kLuaNodeIcon);
        ms_pTypeRecord->SetIcon2(kLuaNodeIcon);
    }
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("PassUnhandledMessagesToChildren",
                                     VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &m_uiPassUnhandled));
}

VnString VnDefLuaScriptNode::ForceLuaExtension(const VnString& name)
{
    // An unset filename stays empty instead of turning into a bare ".lua".
    if (name.IsEmpty()) return name;
    const char* pc = name.GetCStr();
    for (const char* p = pc; *p; ++p)
        if (strncasecmp(p, ".lua", 4) == 0) return name;
    // Cuts at the first dot, not the last: "npc.v2.txt" becomes "npc.lua", and "npc" without a dot
    // becomes "npc.lua" too.
    const char* pcDot = std::strchr(pc, '.');
    VnString out(pc, pcDot ? static_cast<uint32_t>(pcDot - pc) : name.GetLength());
    out += ".lua";
    return out;
}

void VnDefLuaScriptNode::OnChanged(VnNodeBase* pSource)
{
    SetScriptFilename(ForceLuaExtension(GetScriptFilename()));
    VnLuaDefinitionBase::OnChanged(pSource);
}

namespace
{
// Carries the input and the results across lua_cpcall, which hands over one pointer and drops
// return values. iRef keeps VN_SCRIPT_NOREF unless the compile gets to its end.
struct CompileJob
{
    const char* pcText;
    int iRef;
    int iLoadStatus; // the parser's own status: its memory error is raised again as a plain error
};

// Loads the text in a thread of its own and keeps the chunk in the registry; an error is raised with its message.
int CompileInProtection(lua_State* L)
{
    auto* pJob = static_cast<CompileJob*>(lua_touserdata(L, 1));
    // The new thread stays on L's stack during the parse, which keeps it from being collected.
    lua_State* pTemp = lua_newthread(L);
    const int iStatus = luaL_loadstring(pTemp, pJob->pcText);
    pJob->iLoadStatus = iStatus;
    // One value moves over in either case: the compiled chunk on success, the error message on
    // failure.
    lua_xmove(pTemp, L, 1);
    if (iStatus != 0) return lua_error(L);
    pJob->iRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}
} // namespace

// Ends in one of three ways: the new chunk is in place with COMPILE_OK; the old chunk is gone and
// the message is kept with COMPILE_FAILED; or memory ran out over a working chunk and everything
// stays as it was. A result of 0 thus does not tell whether a chunk exists; the compile state
// does.
int VnDefLuaScriptNode::CompileText(const char* pcText)
{
    lua_State* L = MainState();
    // The old chunk and the instances running it stay until the text has compiled, or failed on its own
    // account: a compile that only ran out of memory leaves a script compiled before as it was.
    auto dropOld = [this, L] {
        // Reset only sets an instance back to STATE_START_CHUNK. The chunk is fetched by a later
        // Update through PushChunk, so resetting before the new reference is stored still leads to
        // the new script.
        for (uint32_t i = 0; i < GetInstanceCount(); ++i)
            if (auto* pInstance = VnNodeAs<VnSgLuaScriptNode>(GetInstances()[i])) pInstance->Reset();
        if (L && m_uiChunkStateSerial == MainStateSerial()) VnLuaScriptManager::ReleaseRefIn(L, m_iChunkRef);
        m_iChunkRef = VN_SCRIPT_NOREF;
    };
    if (!L) {
        dropOld();
        m_compileError = "no script state.";
        m_iCompileState = COMPILE_FAILED;
        return 0;
    }
    const int iTop = lua_gettop(L);
    // Protected whole: the state's memory can run out in the thread and the reference as well as in the
    // parser, and outside a protected call that would end the program.
    CompileJob job{pcText, VN_SCRIPT_NOREF, 0};
    const int iStatus = lua_cpcall(L, &CompileInProtection, &job);
    if (iStatus != 0) {
        // Building the string can itself run out of memory. The stack is put back before the
        // exception goes on to CompileScript, so the main state does not keep the error value.
        VnString error;
        try {
            error = ErrorText(L, -1);
        } catch (...) {
            lua_settop(L, iTop);
            throw;
        }
        lua_settop(L, iTop);
        // Both statuses are needed. When the parser runs out of memory it reports LUA_ERRMEM to
        // CompileInProtection, but the lua_error there makes lua_cpcall return an ordinary runtime
        // error; only job.iLoadStatus still shows the cause.
        const bool bOutOfMemory = iStatus == LUA_ERRMEM || job.iLoadStatus == LUA_ERRMEM;
        if (bOutOfMemory && m_iCompileState == COMPILE_OK && m_iChunkRef != VN_SCRIPT_NOREF &&
            m_uiChunkStateSerial == MainStateSerial()) {
            VnLog("Script \"%s\": not enough memory to compile it; refused.", GetScriptFilename().GetCStr());
            return 0;
        }
        dropOld();
        m_compileError = error;
        m_iCompileState = COMPILE_FAILED;
        return 0;
    }
    // Must come before the two assignments below: dropOld clears m_iChunkRef and needs
    // m_uiChunkStateSerial to still name the state of the old chunk.
    dropOld();
    m_iChunkRef = job.iRef;
    m_uiChunkStateSerial = MainStateSerial();
    lua_settop(L, iTop);
    m_compileError = VnString(); // takes no memory: nothing can fail once the new chunk is in
    m_iCompileState = COMPILE_OK;
    return 1;
}

// A null text counts as an empty one, which compiles to a chunk that does nothing and so replaces
// the old script.
int VnDefLuaScriptNode::CompileFromText(const char* pcText) { return CompileText(pcText ? pcText : ""); }

int VnDefLuaScriptNode::CompileScript()
{
    // A script that cannot get its memory is refused by name; the program goes on without it.
    try {
        return CompileScriptNow();
    } catch (const std::bad_alloc&) {
        return RefuseForMemory();
    }
}

// Serves a failed buffer allocation and a bad_alloc caught in CompileScript. Without a working
// chunk to keep, the state becomes COMPILE_FAILED, not COMPILE_NONE, so PrepareScriptRun does not
// load the file again on each step.
int VnDefLuaScriptNode::RefuseForMemory()
{
    VnLog("Script \"%s\": not enough memory to load it; refused.", GetScriptFilename().GetCStr());
    // A script compiled before keeps running as it was.
    if (m_iCompileState == COMPILE_OK && m_iChunkRef != VN_SCRIPT_NOREF) return 0;
    for (uint32_t i = 0; i < GetInstanceCount(); ++i)
        if (auto* pInstance = VnNodeAs<VnSgLuaScriptNode>(GetInstances()[i])) pInstance->Reset();
    if (m_uiChunkStateSerial == MainStateSerial()) VnLuaScriptManager::ReleaseRefIn(MainState(), m_iChunkRef);
    m_iChunkRef = VN_SCRIPT_NOREF;
    m_compileError = "out of memory.";
    m_iCompileState = COMPILE_FAILED;
    return 0;
}

int VnDefLuaScriptNode::CompileScriptNow()
{
    // A file that cannot be opened or read is handled more strictly than a lack of memory: even a
    // working chunk is dropped and the instances are reset.
    auto fail = [this](const char* pcMessage) {
        for (uint32_t i = 0; i < GetInstanceCount(); ++i)
            if (auto* pInstance = VnNodeAs<VnSgLuaScriptNode>(GetInstances()[i])) pInstance->Reset();
        if (m_uiChunkStateSerial == MainStateSerial()) VnLuaScriptManager::ReleaseRefIn(MainState(), m_iChunkRef);
        m_iChunkRef = VN_SCRIPT_NOREF;
        m_compileError = pcMessage;
        m_iCompileState = COMPILE_FAILED;
        return 0;
    };
    VnFileManager* pFiles = VnFileManager::GetInstance();
    std::unique_ptr<VnStream> pStream(pFiles ? pFiles->OpenRead(GetScriptFilename().GetCStr(), 0) : nullptr);
    if (!pStream) return fail("couldn't open file.");
    const int64_t iSize = pStream->GetSize();
    // The upper bound leaves room for the terminator: 0x7FFFFFFE bytes plus one make 0x7FFFFFFF,
    // the largest signed 32-bit value.
    if (iSize < 0 || iSize > 0x7FFFFFFE) return fail("failed to read from file.");
    VnMemoryManager* pMemory = VnMemoryManager::EnsureStarted();
    auto* pcBuffer = static_cast<char*>(pMemory->Allocate(0, static_cast<size_t>(iSize) + 1, 16));
    if (!pcBuffer) return RefuseForMemory();
    // An empty file counts as read without touching the stream; the buffer then holds just the
    // terminator and compiles as an empty script.
    const int iRead = iSize == 0 ? 1 : pStream->ReadExact(static_cast<size_t>(iSize), pcBuffer);
    pStream.reset();
    if (!iRead) {
        pMemory->Free(0, pcBuffer);
        return fail("failed to read from file.");
    }
    // luaL_loadstring takes no length and reads up to the first zero byte, so the terminator has
    // to be there.
    pcBuffer[iSize] = '\0';
    const int iResult = CompileText(pcBuffer);
    pMemory->Free(0, pcBuffer);
    return iResult;
}

bool VnDefLuaScriptNode::PushChunk(lua_State* L)
{
    // On false nothing has been pushed, so callers need not clean up the stack.
    if (m_iChunkRef == VN_SCRIPT_NOREF || m_uiChunkStateSerial != MainStateSerial()) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iChunkRef);
    // Update calls lua_setfenv on the closure it gets from here. With the stored chunk itself,
    // instances of one definition would overwrite each other's environment.
    lua_clonelclosure(L);
    return true;
}

// ---------------------------------------------------------------------------
// Library definition

VnDefLuaLibraryScriptNode::VnDefLuaLibraryScriptNode() { m_bLibrary = true; }

void VnDefLuaLibraryScriptNode::DeclareAttributes(VnAttribute*, VnEditorMenu*) {}

int VnDefLuaLibraryScriptNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t, const char*, VnSgNode*, int)
{
    out = nullptr;
    return 0;
}

// Follows the rule for package.loaders entries: a function as result is the module's loader, a
// string is a reason that require adds to its own error message. For require("util") the node
// looked up is "library_util".
int LibraryScriptLoader(lua_State* L)
{
    const char* pcModule = luaL_checkstring(L, 1);
    // Built in a string of its own: any module name fits.
    VnString nodeName("library_");
    nodeName += pcModule;
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    VnNodeRef found;
    if (pManager) pManager->FindDefNodeByName(found, nodeName.GetCStr());
    if (!found) {
        lua_pushfstring(L, "could not find node \"%s\".", nodeName.GetCStr());
        return 1;
    }
    auto* pLibrary = VnNodeAs<VnDefLuaLibraryScriptNode>(found.Get());
    if (!pLibrary) {
        lua_pushfstring(L, "node \"%s\" is not a script library node.", nodeName.GetCStr());
        return 1;
    }
    // Libraries have no instances to compile them: the first require does.
    if (pLibrary->GetCompileState() == VnDefLuaScriptNode::COMPILE_NONE) pLibrary->CompileScript();
    // A library whose compile failed is not compiled again here, since only COMPILE_NONE triggers
    // that; later requires end in this message until something else compiles it.
    if (!pLibrary->PushChunk(L)) {
        lua_pushfstring(L, "node \"%s\" has invalid script.", nodeName.GetCStr());
        return 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Instance

VnSgLuaScriptNode::VnSgLuaScriptNode() { m_uiSerial = VnScriptRegisterLiveNode(this); }

VnSgLuaScriptNode::~VnSgLuaScriptNode()
{
    VnScriptForgetLiveNode(this);
    ReleaseAll();
}

void VnSgLuaScriptNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon(kLuaNodeIcon);
        ms_pTypeRecord->SetIcon2(kLuaNodeIcon);
    }
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("MaxNumInstrs", VnAttributeType(VN_ATTR_INT32), &m_iMaxNumInstrs));
    // The text comes from Fail and stays through a Reset, so it can describe an earlier run.
    pTable->AddChild(
        VnAttributeDesc("Error", VnAttributeType(VN_ATTR_STRING | VN_ATTR_TRANSIENT | VN_ATTR_READONLY), &m_error));
}

VnDefLuaScriptNode* VnSgLuaScriptNode::GetLuaDefinition() const
{
    return VnNodeAs<VnDefLuaScriptNode>(GetDefinition());
}

// If the manager goes from state serial 1 to 2, a node that stored 1 gets false here. Its
// references are then forgotten as numbers, not released, because they belong to a registry that
// is no longer current.
bool VnSgLuaScriptNode::OwnsRefsOfCurrentState() const
{
    return m_uiStateSerial != 0 && m_uiStateSerial == MainStateSerial();
}

void VnSgLuaScriptNode::EnsureNodeTables()
{
    lua_State* L = MainState();
    if (!L) return;
    if (!OwnsRefsOfCurrentState()) {
        // References of an earlier state are meaningless now.
        m_iThreadRef = m_iEnvRef = m_iNodeMetatableRef = m_iNodeTableRef = m_iQueuedRef = VN_SCRIPT_NOREF;
        m_iRetiredThreadRef = VN_SCRIPT_NOREF;
        m_pThread = nullptr;
        m_bEnvLinked = 0;
        m_bModelRefresh = 1;
        m_uiStateSerial = MainStateSerial();
    }
    // The metatable M points to the table T, so if either is missing both are built anew.
    if (m_iNodeTableRef != VN_SCRIPT_NOREF && m_iNodeMetatableRef != VN_SCRIPT_NOREF) return;
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    lua_newtable(L); // T
    const VnTypeRecord* pType = GetTypeRecord();
    const int i = pType ? pType->GetTypeIndex() : -1;
    if (i >= 0 && i < static_cast<int>(pManager->m_aiTypeTableRefs.size()) &&
        pManager->m_aiTypeTableRefs[i] != VN_SCRIPT_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, pManager->m_aiTypeTableRefs[i]);
        if (lua_istable(L, -1))
            lua_setmetatable(L, -2);
        else
            lua_pop(L, 1);
    }
    // M sends lookups to T through "__index", so a field set on T, such as "script", is found
    // through objects that carry M.
    lua_newtable(L); // M
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    // Two script objects of this node compare equal as other bound objects do.
    if (lua_getmetatable(L, -2)) {
        // Lua looks for metamethods in the metatable itself and does not follow "__index", so
        // "__eq" has to be copied into M. The stack here is T, M, T's metatable, "__eq"; index -3
        // is therefore M.
        lua_getfield(L, -1, "__eq");
        lua_setfield(L, -3, "__eq");
        lua_pop(L, 1);
    }
    VnLuaScriptManager::ReleaseRefIn(L, m_iNodeMetatableRef);
    // luaL_ref pops the top value: M goes first, then T below it, which brings the stack back to
    // its level at entry.
    m_iNodeMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    VnLuaScriptManager::ReleaseRefIn(L, m_iNodeTableRef);
    m_iNodeTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The new T has no "script" field yet; EnsureScriptThread sets it when it sees this flag
    // cleared.
    m_bEnvLinked = 0;
}

void VnSgLuaScriptNode::DropThread()
{
    lua_State* L = MainState();
    // Cleared on every path, because the resume step in Update compares this pointer with the
    // thread it started to find out whether the node was reset meanwhile.
    m_pThread = nullptr;
    if (!OwnsRefsOfCurrentState()) {
        m_iThreadRef = VN_SCRIPT_NOREF;
        return;
    }
    if (m_bInStep && m_iThreadRef >= 0) {
        // The thread is still running below us: keep it anchored until its
        // resume has returned.
        VnLuaScriptManager::ReleaseRefIn(L, m_iRetiredThreadRef);
        m_iRetiredThreadRef = m_iThreadRef;
        m_iThreadRef = VN_SCRIPT_NOREF;
        return;
    }
    VnLuaScriptManager::ReleaseRefIn(L, m_iThreadRef);
}

// Globals the script has set live in this table and go with it. Clearing m_bEnvLinked makes
// EnsureScriptThread point "script" at the next environment.
void VnSgLuaScriptNode::DropEnvironment()
{
    if (OwnsRefsOfCurrentState()) VnLuaScriptManager::ReleaseRefIn(MainState(), m_iEnvRef);
    m_iEnvRef = VN_SCRIPT_NOREF;
    m_bEnvLinked = 0;
}

void VnSgLuaScriptNode::ReleaseAll()
{
    DropThread();
    DropEnvironment();
    lua_State* L = OwnsRefsOfCurrentState() ? MainState() : nullptr;
    VnLuaScriptManager::ReleaseRefIn(L, m_iQueuedRef);
    VnLuaScriptManager::ReleaseRefIn(L, m_iNodeMetatableRef);
    VnLuaScriptManager::ReleaseRefIn(L, m_iNodeTableRef);
    // During a step the retired thread is the one still running; Update releases it once the
    // resume has returned.
    if (!m_bInStep) VnLuaScriptManager::ReleaseRefIn(L, m_iRetiredThreadRef);
}

void VnSgLuaScriptNode::EnsureScriptThread()
{
    lua_State* L = MainState();
    if (!L) return;
    EnsureNodeTables();
    // Set when the thread or the environment is new, since either one alone means the thread's
    // globals table must be put in place again.
    bool bNewThread = false;
    if (!m_pThread) {
        DropThread();
        m_pThread = lua_newthread(L);
        m_iThreadRef = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_setprintfunction(L, &DiscardPrint, nullptr);
        bNewThread = true;
    }
    if (m_iEnvRef == VN_SCRIPT_NOREF) {
        lua_newtable(L); // E
        lua_newtable(L); // its metatable
        // Reads that miss in E fall through to the shared globals, while assignments stay in E, so
        // scripts do not overwrite each other's global variables.
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        PushNodeToScript(this, L);
        lua_setfield(L, -2, "script_node");
        lua_pushlightuserdata(L, this);
        lua_setfield(L, -2, "__node");
        m_iEnvRef = luaL_ref(L, LUA_REGISTRYINDEX);
        m_bEnvLinked = 0;
        bNewThread = true;
    }
    if (bNewThread) {
        // The environment is the thread's globals table.
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_iEnvRef);
        lua_xmove(L, m_pThread, 1);
        lua_replace(m_pThread, LUA_GLOBALSINDEX);
    }
    if (!m_bEnvLinked) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_iNodeTableRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_iEnvRef);
        lua_setfield(L, -2, "script");
        lua_pop(L, 1);
        m_bEnvLinked = 1;
        // A fresh environment has no "model" field, so PrepareScriptRun has to look it up again.
        m_bModelRefresh = 1;
    }
}

// Called at the start of each step: compiles the definition on first use, makes the thread and
// environment if they are missing, and refreshes "model" when flagged. False means there is
// nothing to run, and the run state is not moved on.
bool VnSgLuaScriptNode::PrepareScriptRun()
{
    VnDefLuaScriptNode* pDefinition = GetLuaDefinition();
    if (!pDefinition || !MainState()) return false;
    if (pDefinition->GetCompileState() == VnDefLuaScriptNode::COMPILE_NONE) pDefinition->CompileScript();
    if (pDefinition->GetCompileState() != VnDefLuaScriptNode::COMPILE_OK) return false;
    EnsureScriptThread();
    if (m_bModelRefresh) {
        lua_State* L = MainState();
        VnSgNode* pModel = nullptr;
        // Takes the nearest ancestor of the kind "VnSgRenderNode". The walk is done only when
        // m_bModelRefresh asks for it, not on every step.
        for (VnSgNode* p = GetParent(); p; p = p->GetParent())
            if (p->IsKindOfName("VnSgRenderNode")) {
                pModel = p;
                break;
            }
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_iEnvRef);
        PushNodeToScript(pModel, L);
        lua_setfield(L, -2, "model");
        lua_pop(L, 1);
        m_bModelRefresh = 0;
    }
    return true;
}

void VnSgLuaScriptNode::Fail(const char* pcText)
{
    m_error = pcText;
    m_iRunState = STATE_FAILED;
    VnDefLuaScriptNode* pDefinition = GetLuaDefinition();
    const char* pcFile = pDefinition ? AfterLastBackslash(pDefinition->GetScriptFilename().GetCStr()) : "";
    const char* pcColon = std::strchr(pcText, ':');
    VnLuaScriptManager::ReportScriptError("%s(%s):line %s", pcFile, GetNameOrNoName(), pcColon ? pcColon + 1 : "");
}

// Turns the result of a resume into a run state. A yield changes nothing, so the running state set
// before the resume stays and leads the next Update to continue the thread. On an error the
// message lies on top of the coroutine's own stack, not the main one.
void VnSgLuaScriptNode::AfterResume(int iStatus, lua_State* pThread)
{
    if (iStatus == 0) {
        m_iRunState = STATE_IDLE;
    } else if (iStatus == LUA_YIELD || iStatus == LUA_YIELD2) {
        // The thread waits; the next step resumes it.
    } else {
        const VnString text = ErrorText(pThread, -1);
        Fail(text.GetCStr());
    }
}

// Used after chunk steps only. STATE_IDLE here means the chunk has just finished; after a yield,
// an error or a queued restart the state differs and "Init" is not called. A script without "Init"
// is accepted silently.
void VnSgLuaScriptNode::RunChunkOrFunctionEnd()
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    if (m_iRunState == STATE_IDLE && pManager && !pManager->GetPendingData()) CallScriptFunction("Init", 0);
}

void VnSgLuaScriptNode::Update()
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    // m_bInStep stops a script that reaches Update of its own node from resuming the thread it is
    // running on.
    if (!pManager || m_bInStep) return;
    if (VnLuaScriptManager::IsClockPaused() || pManager->IsSuspended()) return;
    if (!PrepareScriptRun()) return;
    lua_State* L = MainState();
    // Setting the hook again restarts its count, so the default of 10000 instructions applies to
    // each step and not to the whole run. Values of 0 or less act as 1, the tightest limit, not as
    // no limit.
    lua_sethook(m_pThread, &CountHook, LUA_MASKCOUNT, m_iMaxNumInstrs > 0 ? m_iMaxNumInstrs : 1);

    auto resume = [this](bool bStart) {
        // Kept in a local because the script may reset its node during the resume and so replace
        // m_pThread.
        lua_State* pThread = m_pThread;
        m_bInStep = true;
        const int iStatus = bStart ? lua_resume(pThread, 0) : lua_resume2(pThread);
        m_bInStep = false;
        // A node reset or cleaned up by its own script has a new state already.
        if (m_pThread == pThread) AfterResume(iStatus, pThread);
        if (m_iRetiredThreadRef != VN_SCRIPT_NOREF) VnLuaScriptManager::ReleaseRefIn(MainState(), m_iRetiredThreadRef);
        // Done after AfterResume, so that the queued function wins over the idle or failed state
        // just set there.
        if (m_bRestartAfterStep) {
            // A function was called on this node while its thread ran: the
            // thread is abandoned now and the function starts at the next step.
            m_bRestartAfterStep = false;
            DropThread();
            m_iRunState = STATE_START_FUNCTION;
        }
    };

    switch (m_iRunState) {
    case STATE_START_CHUNK: {
        VnDefLuaScriptNode* pDefinition = GetLuaDefinition();
        lua_settop(m_pThread, 0);
        // A definition can be COMPILE_OK while its chunk belongs to an earlier main state. The
        // node then goes idle and is not marked as failed.
        if (!pDefinition->PushChunk(m_pThread)) {
            m_iRunState = STATE_IDLE;
            break;
        }
        // Functions created while the chunk runs inherit its environment, so definitions such as
        // "Init" or "Idle" land in this table, where CallScriptFunction looks for them.
        lua_rawgeti(m_pThread, LUA_REGISTRYINDEX, m_iEnvRef);
        lua_setfenv(m_pThread, -2);
        m_iRunState = STATE_RUNNING_CHUNK;
        resume(true);
        RunChunkOrFunctionEnd();
        break;
    }
    case STATE_RUNNING_CHUNK:
        resume(false);
        RunChunkOrFunctionEnd();
        break;
    case STATE_IDLE:
        if (pManager->IsLoading()) break;
        // Only queues "Idle"; it starts at the next Update. An "Idle" that returns without
        // yielding thus runs on every second step.
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_iEnvRef);
        // The manager keeps "Idle" interned: no string is made or hashed per step.
        lua_rawgeti(L, LUA_REGISTRYINDEX, pManager->GetTypeNameRef(0));
        // The raw lookup sees only what this script defined; an "Idle" among the shared globals is
        // not picked up.
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            VnLuaScriptManager::ReleaseRefIn(L, m_iQueuedRef);
            m_iQueuedRef = luaL_ref(L, LUA_REGISTRYINDEX);
            m_iRunState = STATE_START_FUNCTION;
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        break;
    case STATE_START_FUNCTION:
        if (m_iQueuedRef < 0) {
            m_iQueuedRef = VN_SCRIPT_NOREF;
            m_iRunState = STATE_IDLE;
            break;
        }
        lua_settop(m_pThread, 0);
        lua_rawgeti(m_pThread, LUA_REGISTRYINDEX, m_iQueuedRef);
        // The function is already on the thread's stack, which keeps it alive, so its registry
        // reference can go before the resume.
        VnLuaScriptManager::ReleaseRefIn(L, m_iQueuedRef);
        m_iRunState = STATE_RUNNING_FUNCTION;
        resume(true);
        break;
    case STATE_RUNNING_FUNCTION:
        resume(false);
        break;
    default:
        break;
    }
}

bool VnSgLuaScriptNode::CallScriptFunction(const char* pcName, int iReport)
{
    lua_State* L = MainState();
    // Without an environment the call fails without a report, even when iReport is set.
    if (!L || m_iEnvRef == VN_SCRIPT_NOREF || !OwnsRefsOfCurrentState()) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iEnvRef);
    lua_pushstring(L, pcName ? pcName : "");
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        if (iReport)
            VnLuaScriptManager::ReportScriptError("Unable to find function: \"%s\" (%s) - Please note that script "
                                                  "functions cannot be found if the node is disabled\n",
                                                  pcName ? pcName : "", GetNameOrNoName());
        return false;
    }
    // There is one slot for a queued function: a second call before the first has started replaces
    // it.
    VnLuaScriptManager::ReleaseRefIn(L, m_iQueuedRef);
    m_iQueuedRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    // From within the node's own step the function can only be noted. True then means that it was
    // found, not that it has started.
    if (m_bInStep) {
        m_bRestartAfterStep = true;
        return true;
    }
    DropThread();
    m_iRunState = STATE_START_FUNCTION;
    // Gives the function its first step at once. If Update returns early, for example because the
    // clock is paused, the function stays queued for a later step.
    Update();
    return true;
}

// Everything but idle and failed counts as busy, including a chunk or function that is queued but
// not yet started.
int VnSgLuaScriptNode::GetRunStatus() const
{
    if (m_iRunState == STATE_IDLE) return STATUS_IDLE;
    if (m_iRunState == STATE_FAILED) return STATUS_FAILED;
    return STATUS_BUSY;
}

// Prepares the thread without asking for a run: a new node begins in STATE_IDLE, and in this class
// Reset, OnChanged and Cleanup are what set STATE_START_CHUNK.
int VnSgLuaScriptNode::OnInit()
{
    VnLuaInstanceBase::OnInit();
    EnsureScriptThread();
    return 1;
}

int VnSgLuaScriptNode::Reset()
{
    VnLuaInstanceBase::Reset();
    DropThread();
    VnLuaScriptManager::ReleaseRefIn(OwnsRefsOfCurrentState() ? MainState() : nullptr, m_iQueuedRef);
    // Drops a restart requested earlier in the same step, which would otherwise replace
    // STATE_START_CHUNK with STATE_START_FUNCTION after the resume.
    m_bRestartAfterStep = false;
    DropEnvironment();
    m_iRunState = STATE_START_CHUNK;
    EnsureScriptThread();
    // Goes down through script nodes that are direct children of script nodes; this loop does not
    // look below a child of another type.
    for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        if (auto* pScript = VnNodeAs<VnSgLuaScriptNode>(pChild)) pScript->Reset();
    return 1;
}

// Unlike Reset it does not build a new thread and environment; the next PrepareScriptRun does that
// before the chunk starts again.
void VnSgLuaScriptNode::OnChanged(VnNodeBase* pSource)
{
    VnLuaInstanceBase::OnChanged(pSource);
    DropThread();
    VnLuaScriptManager::ReleaseRefIn(OwnsRefsOfCurrentState() ? MainState() : nullptr, m_iQueuedRef);
    DropEnvironment();
    m_iRunState = STATE_START_CHUNK;
}

// Afterwards the node has no environment, so CallScriptFunction returns false until a later step
// has rebuilt one.
void VnSgLuaScriptNode::Cleanup()
{
    DropThread();
    m_iRunState = STATE_START_CHUNK;
    ReleaseAll();
    VnLuaInstanceBase::Cleanup();
}

int VnSgLuaScriptNode::Trigger()
{
    // A script without a "Trigger" function is reported, yet the node is enabled below all the
    // same.
    CallScriptFunction("Trigger", 1);
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    ClearBaseFlagBits(VN_BF_PAUSED);
    return 1;
}

int VnSgLuaScriptNode::StopTrigger()
{
    // Comes before the flags are cleared, and a script without this function is accepted without a
    // report.
    CallScriptFunction("StopTrigger", 0);
    ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    return 1;
}

void VnSgLuaScriptNode::OnMessage(VnMessage& message)
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    if (pManager && message.GetHandler() == pManager->GetMessageHandler()) {
        if (message.GetId() == VnLuaScriptMessageHandler::MSG_FUNCTION) {
            if (message.GetText().IsEmpty()) {
                VnNodeBase* pSender = message.GetSender();
                VnLuaScriptManager::ReportScriptError(
                    "Lua function message sent but missing function name, sent from %s to %s\n",
                    pSender ? pSender->GetNameOrNoName() : "NoName", GetNameOrNoName());
            } else {
                CallScriptFunction(message.GetText().GetCStr(), 1);
            }
        }
        // Passing on does not depend on the outcome above: children also get messages whose
        // function was found and called here.
        VnDefLuaScriptNode* pDefinition = GetLuaDefinition();
        if (pDefinition && pDefinition->GetPassUnhandledMessagesToChildren()) {
            for (VnTNodeRef<VnSgNode> child(GetFirstChild()); child; child = child->GetNextSibling())
                child->OnMessage(message);
        }
    }
    VnLuaInstanceBase::OnMessage(message);
}

void VnSgLuaScriptNode::SetParent(VnSgNode* pParent)
{
    VnLuaInstanceBase::SetParent(pParent);
    // The nearest render node may now be another one; it is looked up at the next step and not
    // here.
    m_bModelRefresh = 1;
}
