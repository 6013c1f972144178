// VnLuaScriptManager: the one manager of the script host. It owns the main
// state of the script VM with its standard libraries and bindings, owns the
// script definition, library and instance nodes, applies the scripts' saved
// globals once a saved game is loaded, and shows script problems as short
// messages on screen. Script instance nodes run themselves from the update
// walk; the manager's own update only finishes a pending load.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessageHandlerBase.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptGameServices.h"

struct lua_State;
class VnAttribute;
class VnSgLuaScriptNode;

// The script channel "LUA": "FUNCTION" asks a script instance node to run the
// script function named by the message's text. Messages act through their
// target node; the channel itself handles nothing.
class VnLuaScriptMessageHandler : public VnMessageHandlerBase
{
public:
    enum : uint32_t
    {
        MSG_INVALID = 0,
        MSG_FUNCTION = 1,
        MSG_CALLBACK = 2,
    };
    explicit VnLuaScriptMessageHandler(VnNodeBase* pOwner);
    VnNodeBase* GetOwner() const { return m_pOwner; }

private:
    VnNodeBase* m_pOwner;
};

class VnLuaScriptManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnLuaScriptManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnLuaScriptManager* GetInstance() { return static_cast<VnLuaScriptManager*>(ms_pInstance); }

    static constexpr int MESSAGE_SLOTS = 3;
    // Frames a pending load waits for busy scripts before it applies the data anyway.
    static constexpr uint32_t PENDING_LOAD_FRAMES = 600;
    static constexpr float MESSAGE_SECONDS = 60.0f;

    VnLuaScriptManager();
    ~VnLuaScriptManager() override;

    // --- node and manager operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Adds the "LUA" channel to the manager's handlers.
    int OnInit() override;
    // Empties the messages, switches suspension off, resets every node.
    int Reset() override;
    // Draws the on-screen messages and ages them.
    void DebugRender() override;
    // Finishes a pending load of saved script globals.
    void Update() override;
    // Builds the scripting environment; 1.
    int Open() override;
    // Tears it down.
    int Close() override;
    // Writes "LuaData" under the saved game's root.
    void SaveState(VnAttribute* pElement) override;
    // Keeps the saved game's root as pending and resets every script instance.
    void LoadState(VnAttribute* pElement) override;
    int IsLoadComplete() override { return m_pPendingData ? 0 : 1; }

    // --- script host operations ---
    // Formats a message into a slot shown on screen for 60 seconds; returns 0.
    // Never raises a script error. (Without a manager the message is logged.)
    static int ReportScriptError(const char* pcFormat, ...) VN_PRINTF_FORMAT(1, 2);
    int ReportV(const char* pcFormat, va_list args);
    // On: resets the manager first; then no script instance runs until off.
    void SetSuspended(uint32_t uiOn);
    uint32_t IsSuspended() const { return m_uiSuspended; }

    lua_State* GetMainState() const { return m_pMainState; }
    // Changes each time a main state is made, so that references taken in an
    // earlier state are never released into a later one.
    uint32_t GetStateSerial() const { return m_uiStateSerial; }
    VnLuaScriptMessageHandler* GetMessageHandler() { return &m_handler; }
    VnAttribute* GetPendingData() const { return m_pPendingData; }
    int GetVectorMetatableRef() const { return m_iVectorMetatableRef; }
    int GetTypeNameRef(int i) const { return m_aiTypeNameRefs[i]; }

    const VnString& GetMessageText(int iSlot) const { return m_aSlots[iSlot].text; }
    float GetMessageAge(int iSlot) const { return m_aSlots[iSlot].fAge; }

    // Registry release: the slot goes back to the free list; the field becomes -2.
    void ReleaseRef(int& riRef);
    static void ReleaseRefIn(lua_State* L, int& riRef);

    // --- per-type tables of the binding layer, indexed by type index ---
    std::vector<int> m_aiTypeTableRefs;
    std::vector<int> m_aiOwnTypeTableRefs;
    std::vector<VnScriptMetatablePusher> m_apfnTypePushers;
    std::vector<VnScriptMetatablePusher> m_apfnOwnTypePushers;

    // What the clock says; replaceable so that tests drive pauses and time.
    using PausedFunction = bool (*)();
    using FrameTimeFunction = float (*)();
    static void SetClockFunctions(PausedFunction pfnPaused, FrameTimeFunction pfnFrameTime);
    static bool IsClockPaused();
    static float GetFrameTime();

private:
    struct MessageSlot
    {
        VnString text;
        float fAge = 0.0f;
    };

    bool OpenState();
    // The live script instances of the instance list, counted, in list order.
    std::vector<VnTNodeRef<VnSgLuaScriptNode>> CollectScriptNodes();
    // Whether every enabled, parented script instance has settled; the first busy one otherwise.
    bool AllScriptsSettled(VnSgLuaScriptNode** ppBusy = nullptr);
    void ApplyPendingData();

    lua_State* m_pMainState = nullptr;
    uint32_t m_uiStateSerial = 0;
    int m_iVectorMetatableRef = VN_SCRIPT_NOREF;
    int m_aiTypeNameRefs[7] = {VN_SCRIPT_NOREF, VN_SCRIPT_NOREF, VN_SCRIPT_NOREF, VN_SCRIPT_NOREF,
                               VN_SCRIPT_NOREF, VN_SCRIPT_NOREF, VN_SCRIPT_NOREF};
    // Borrowed: the saved game's root belongs to the load sequence that gave it.
    VnAttribute* m_pPendingData = nullptr;
    uint32_t m_uiPendingFrames = 0;
    VnLuaScriptMessageHandler m_handler;
    // The game's view of the scripts, installed while the manager is open.
    VnScriptGameServices m_gameServices;
    MessageSlot m_aSlots[MESSAGE_SLOTS];
    uint32_t m_uiSuspended = 0;
};
