/*
 * Runs the script host: builds and closes the VM state, keeps timed messages for the screen and
 * restores saved script globals. OpenState works in steps, and Open discards the state if one
 * fails, after which the manager carries on without it. A load is spread over frames: LoadState
 * keeps the document and resets the scripts, Update waits until they have settled or a frame limit
 * is reached, and ApplyPendingData hands the document to LoadLuaData and calls Init. Failed steps
 * and a refused load are reported through ReportScriptError.
 */
#include "script/VnLuaScriptManager.h"

#include <cstdio>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lhost.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "script/VnLuaData.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptApi.h"
#include "script/VnScriptScreenManagers.h"

namespace
{
const char* const kLuaManagerIcon = "Icons/VnLuaNode.bmp";

// Without a clock manager the clock counts as running.
bool ClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

float ClockFrameTime() { return VnGetClockFrameDelta(); }

VnLuaScriptManager::PausedFunction g_pfnPaused = &ClockPaused;
VnLuaScriptManager::FrameTimeFunction g_pfnFrameTime = &ClockFrameTime;
// Starts at 1, so the first state differs from the 0 a manager holds before it has opened one.
uint32_t g_uiNextStateSerial = 1;

// Errors outside every protected call end nothing: the caller goes on.
int Panic(lua_State*) { return 0; }

// The VM's failed consistency checks are shown like any script error.
void ReportAssert(const char* pcText) { VnLuaScriptManager::ReportScriptError("%s", pcText); }

// Carries the manager into the protected call and the reference out of it, because lua_cpcall
// discards what the called function returns.
struct OpenStep
{
    VnLuaScriptManager* pManager;
    int iVectorRef;
};

int RegisterClassesProtected(lua_State* L)
{
    RegisterBoundClasses(L);
    return 0;
}

int RegisterBindingsProtected(lua_State* L)
{
    auto* pStep = static_cast<OpenStep*>(lua_touserdata(L, 1));
    pStep->iVectorRef = RegisterBindings(L, pStep->pManager);
    return 0;
}

// package.loaders becomes a table whose only entry is the library loader:
// require finds modules among library script nodes only, never in files.
int ReplaceLoadersProtected(lua_State* L)
{
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) return 0;
    lua_newtable(L);
    lua_pushcfunction(L, &LibraryScriptLoader);
    // require tries the loaders from index 1 up to the first nil, so this one entry is the whole
    // search.
    lua_rawseti(L, -2, 1);
    lua_setfield(L, -2, "loaders");
    return 0;
}

// Returns true and leaves the stack alone on status 0. Otherwise it reports the message, pops it
// and returns false, so a step can be tested and left in one statement.
bool ReportFailedStep(lua_State* L, int iStatus, const char* pcStep)
{
    if (iStatus == 0) return true;
    VnLuaScriptManager::ReportScriptError("Script host: %s failed: %s\n", pcStep,
                                          lua_isstring(L, -1) ? lua_tostring(L, -1) : "no message");
    lua_pop(L, 1);
    return false;
}
} // namespace

// ---------------------------------------------------------------------------

VnLuaScriptMessageHandler::VnLuaScriptMessageHandler(VnNodeBase* pOwner) : m_pOwner(pOwner)
{
    SetName("LUA");
    AddMessage("INVALID", MSG_INVALID);
    AddMessage("FUNCTION", MSG_FUNCTION);
    AddMessage("CALLBACK", MSG_CALLBACK);
}

// ---------------------------------------------------------------------------

VnLuaScriptManager::VnLuaScriptManager() : m_handler(this) { SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER); }

VnLuaScriptManager::~VnLuaScriptManager()
{
    if (m_pMainState) Close();
}

// A null argument brings back the default function. The two pointers are therefore never null and
// are called without a check.
void VnLuaScriptManager::SetClockFunctions(PausedFunction pfnPaused, FrameTimeFunction pfnFrameTime)
{
    g_pfnPaused = pfnPaused ? pfnPaused : &ClockPaused;
    g_pfnFrameTime = pfnFrameTime ? pfnFrameTime : &ClockFrameTime;
}

bool VnLuaScriptManager::IsClockPaused() { return g_pfnPaused(); }

float VnLuaScriptManager::GetFrameTime() { return g_pfnFrameTime(); }

void VnLuaScriptManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon(kLuaManagerIcon);
    ms_pTypeRecord->SetIcon2(kLuaManagerIcon);
    ms_pTypeRecord->SetCategory("AI");
}

int VnLuaScriptManager::OnInit()
{
    VnManagerBase::OnInit();
    // Initialising again must not add the handler a second time, so the list is searched first.
    for (uint32_t i = 0; i < GetHandlerCount(); ++i)
        if (GetHandler(i) == &m_handler) return 1;
    AddHandler(&m_handler);
    return 1;
}

int VnLuaScriptManager::Reset()
{
    // An empty text is what marks a slot as free. The age may stay as it is, since ReportV sets it
    // to 0 when it fills the slot.
    for (MessageSlot& slot : m_aSlots) slot.text = "";
    m_uiSuspended = 0;
    return VnManagerBase::Reset();
}

void VnLuaScriptManager::SetSuspended(uint32_t uiOn)
{
    if (uiOn == m_uiSuspended) return;
    // Reset clears m_uiSuspended, so it has to run before the new value is stored; the other way
    // round the suspension would be lost at once.
    if (uiOn) Reset();
    m_uiSuspended = uiOn;
}

// The field is overwritten even when nothing was released, so a second call does nothing.
// Releasing one slot twice would put it on the registry's free list twice, and two later values
// could then share a reference.
void VnLuaScriptManager::ReleaseRefIn(lua_State* L, int& riRef)
{
    if (riRef >= 0 && L) luaL_unref(L, LUA_REGISTRYINDEX, riRef);
    riRef = VN_SCRIPT_NOREF;
}

void VnLuaScriptManager::ReleaseRef(int& riRef) { ReleaseRefIn(m_pMainState, riRef); }

int VnLuaScriptManager::ReportScriptError(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    VnLuaScriptManager* pManager = GetInstance();
    if (pManager) {
        pManager->ReportV(pcFormat, args);
    } else {
        // Without a manager there is no slot to format into; the text is cut to 1023 characters
        // and only logged.
        char acText[1024];
        std::vsnprintf(acText, sizeof acText, pcFormat, args);
        VnLog("%s", acText);
    }
    va_end(args);
    return 0;
}

// Takes the first free slot, or else the one with the greatest age. With ages 12, 40 and 7 the new
// message replaces the one in slot 1; at equal ages the lower slot goes first.
int VnLuaScriptManager::ReportV(const char* pcFormat, va_list args)
{
    int iSlot = -1;
    for (int i = 0; i < MESSAGE_SLOTS && iSlot < 0; ++i)
        if (m_aSlots[i].text.IsEmpty()) iSlot = i;
    if (iSlot < 0) {
        iSlot = 0;
        for (int i = 1; i < MESSAGE_SLOTS; ++i)
            if (m_aSlots[i].fAge > m_aSlots[iSlot].fAge) iSlot = i;
    }
    m_aSlots[iSlot].text.FormatV(pcFormat, args);
    m_aSlots[iSlot].fAge = 0.0f;
    VnLog("Script: %s", m_aSlots[iSlot].text.GetCStr());
    return 0;
}

void VnLuaScriptManager::DebugRender()
{
    for (int i = 0; i < MESSAGE_SLOTS; ++i) {
        MessageSlot& slot = m_aSlots[i];
        if (slot.text.IsEmpty()) continue;
        // Ages advance only here, so a message does not grow older while nothing is drawn. One
        // that reaches the limit is cleared before drawing, which frees its slot for ReportV.
        slot.fAge += GetFrameTime();
        if (slot.fAge >= MESSAGE_SECONDS) {
            slot.text = "";
            continue;
        }
        VnOverlayServices::GetInstance().DrawScreenText(
            0xFFFFFFFFu, VnVector4(500.0f, 450.0f + 50.0f * static_cast<float>(i), 0.0f, 0.0f), 4, slot.text.GetCStr(),
            -1);
    }
}

// Returns false at the first step that fails and undoes nothing, not even the stopped collector.
// Open then closes the whole state.
bool VnLuaScriptManager::OpenState()
{
    VnApplication* pApp = VnApplication::GetInstance();
    const size_t uiTypes = pApp ? static_cast<size_t>(pApp->GetTypeCount()) : 0;
    // Sized to the types known at this moment, before the registration steps run. Without an
    // application the tables are empty.
    m_aiTypeTableRefs.assign(uiTypes, VN_SCRIPT_NOREF);
    m_aiOwnTypeTableRefs.assign(uiTypes, VN_SCRIPT_NOREF);
    m_apfnTypePushers.assign(uiTypes, nullptr);
    m_apfnOwnTypePushers.assign(uiTypes, nullptr);

    lua_State* L = lua_newstate(this);
    if (!L) return false;
    lua_atpanic(L, &Panic);
    // Stored before the steps below, so that Open finds the state and can close it if one of them
    // fails.
    m_pMainState = L;
    m_uiStateSerial = g_uiNextStateSerial++;
    VnLuaSetAssertReporter(&ReportAssert);

    if (!ReportFailedStep(L, lua_cpcall(L, &RegisterClassesProtected, nullptr), "registering the bound classes"))
        return false;
    lua_gc(L, LUA_GCSTOP, 0);
    const struct
    {
        lua_CFunction pfnOpen;
        const char* pcName;
    } libraries[] = {{&luaopen_base, ""},     {&luaopen_package, "package"}, {&luaopen_table, "table"},
                     {&luaopen_io, "io"},     {&luaopen_os, "os"},           {&luaopen_string, "string"},
                     {&luaopen_math, "math"}, {&luaopen_debug, "debug"}};
    for (const auto& library : libraries) {
        // The open functions are called through the VM with the library name as argument, as Lua
        // requires, and lua_pcall turns an error in one of them into a status.
        lua_pushcfunction(L, library.pfnOpen);
        lua_pushstring(L, library.pcName);
        if (!ReportFailedStep(L, lua_pcall(L, 1, 0, 0), "opening a standard library")) return false;
    }
    OpenStep step{this, VN_SCRIPT_NOREF};
    if (!ReportFailedStep(L, lua_cpcall(L, &RegisterBindingsProtected, &step), "registering the script API"))
        return false;
    // Taken over only after the step succeeded; until then the member keeps its former value.
    m_iVectorMetatableRef = step.iVectorRef;
    lua_gc(L, LUA_GCRESTART, 0);
    if (!ReportFailedStep(L, lua_cpcall(L, &ReplaceLoadersProtected, nullptr), "installing the library loader"))
        return false;
    const char* apcNames[] = {"Idle", "__index", "script", "script_node", "__node", "model"};
    // The registry references keep the strings from being collected. Their order is the index
    // GetTypeNameRef takes, so 0 is "Idle" and 5 is "model".
    for (int i = 0; i < 6; ++i) {
        lua_pushstring(L, apcNames[i]);
        m_aiTypeNameRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pushnil(L);
    // luaL_ref uses no registry slot for nil and returns the negative LUA_REFNIL, which
    // ReleaseRefIn does not hand to luaL_unref.
    m_aiTypeNameRefs[6] = luaL_ref(L, LUA_REGISTRYINDEX);
    return true;
}

// Returns 1 even when the state could not be built. SaveLuaData then writes nothing, and
// LoadLuaData refuses a document that holds script data.
int VnLuaScriptManager::Open()
{
    if (m_pMainState) return 1;
    if (!OpenState()) {
        // The scripts stay inert: a state that failed half-way is not used.
        if (m_pMainState) lua_close(m_pMainState);
        m_pMainState = nullptr;
        // The failed state already had a serial, so moving on makes references noted under that
        // number stale.
        ++m_uiStateSerial;
    }
    if (VnApplication* pApp = VnApplication::GetInstance()) pApp->AddUpdateManager(this);
    m_gameServices.Install();
    return 1;
}

// The order matters: references are released while the state still exists, and the member is
// cleared only after lua_close, which runs the remaining finalizers.
int VnLuaScriptManager::Close()
{
    m_gameServices.Uninstall();
    m_pPendingData = nullptr;
    VnScriptClearHudCallbacks();
    for (int& iRef : m_aiTypeNameRefs) ReleaseRef(iRef);
    ReleaseRef(m_iVectorMetatableRef);
    if (m_pMainState) {
        lua_State* L = m_pMainState;
        lua_close(L);
        m_pMainState = nullptr;
        VnLuaSetAssertReporter(nullptr);
    }
    // The class bindings outlive the state. Their references are plain numbers that would point at
    // unrelated slots in the next state's registry, so they are reset without a release.
    for (VnScriptClassBinding* p = VnScriptClassBinding::GetFirst(); p; p = p->m_pNext) {
        p->m_iMethodTableRef = p->m_iKindTableRef = VN_SCRIPT_NOREF;
        p->m_pKindTable = nullptr;
    }
    m_aiTypeTableRefs.clear();
    m_aiOwnTypeTableRefs.clear();
    m_apfnTypePushers.clear();
    m_apfnOwnTypePushers.clear();
    return VnManagerBase::Close();
}

void VnLuaScriptManager::SaveState(VnAttribute* pElement) { SaveLuaData(pElement); }

// Only stores the pointer, so the document must stay valid until Update has applied it. Applying
// waits because the reset scripts first have to run their chunks again.
void VnLuaScriptManager::LoadState(VnAttribute* pElement)
{
    m_pPendingData = pElement;
    m_uiPendingFrames = 0;
    for (VnTNodeRef<VnSgLuaScriptNode>& node : CollectScriptNodes()) node->Reset();
}

// The returned references also keep the nodes alive while the caller runs scripts on them.
std::vector<VnTNodeRef<VnSgLuaScriptNode>> VnLuaScriptManager::CollectScriptNodes()
{
    // Taken first: scripts that run may add or remove nodes of the list.
    std::vector<VnTNodeRef<VnSgLuaScriptNode>> nodes;
    for (VnNodeBase* p = GetFirstSgNode(); p; p = NextSg(p))
        if (auto* pNode = VnNodeAs<VnSgLuaScriptNode>(p))
            if (pNode->IsLive()) nodes.emplace_back(pNode);
    return nodes;
}

bool VnLuaScriptManager::AllScriptsSettled(VnSgLuaScriptNode** ppBusy)
{
    // Nodes that are switched off, have no parent or sit below an inactive ancestor are passed
    // over. The update walk does not run them, so a busy one among them could hold up the load
    // until the frame limit.
    const uint32_t uiActive = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
    for (VnNodeBase* p = GetFirstSgNode(); p; p = NextSg(p)) {
        auto* pNode = VnNodeAs<VnSgLuaScriptNode>(p);
        if (!pNode || !pNode->HasBaseFlags(uiActive) || pNode->HasExtFlags(VN_EF_DISABLE_UPDATE)) continue;
        if (!pNode->GetParent()) continue;
        bool bAncestorsActive = true;
        for (VnSgNode* a = pNode->GetParent(); a && bAncestorsActive; a = a->GetParent())
            bAncestorsActive = a->HasBaseFlags(uiActive);
        if (!bAncestorsActive) continue;
        // A failed script never comes back to idle by itself: it does not hold the load.
        if (pNode->GetRunStatus() == VnSgLuaScriptNode::STATUS_BUSY) {
            if (ppBusy) *ppBusy = pNode;
            return false;
        }
    }
    return true;
}

void VnLuaScriptManager::ApplyPendingData()
{
    VnString error;
    if (!LoadLuaData(m_pPendingData, error))
        ReportScriptError("Saved script data refused, the scripts keep their own globals: %s\n", error.GetCStr());
    // Cleared before Init runs, so IsLoadComplete already gives 1 to whatever the scripts call.
    // Init is called even when the data was refused.
    m_pPendingData = nullptr;
    for (VnTNodeRef<VnSgLuaScriptNode>& node : CollectScriptNodes()) node->CallScriptFunction("Init", 0);
}

void VnLuaScriptManager::Update()
{
    if (!m_pPendingData) return;
    VnSgLuaScriptNode* pBusy = nullptr;
    // Settled scripts let the data through in the same call. Otherwise the busy calls are counted:
    // the first 599 return, and the 600th applies the data anyway.
    if (!AllScriptsSettled(&pBusy)) {
        // A script that never comes back to idle (a loop of waits in its chunk)
        // must not hold the saved game's load for ever.
        if (++m_uiPendingFrames < PENDING_LOAD_FRAMES) return;
        VnLog("Saved script globals applied while %s is still busy", pBusy ? pBusy->GetNameOrNoName() : "a script");
    }
    ApplyPendingData();
}
