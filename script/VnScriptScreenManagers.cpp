#include "script/VnScriptScreenManagers.h"

#include "core/containers/VnString.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptWrap.h"

template <>
struct VnScriptGameBinding<VnAdventureGame_OverlayManager>
{
    static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find("VnAdventureGame_OverlayManager"); }
};
template <>
struct VnScriptGameBinding<VnAdventureGame_MenuManager>
{
    static VnScriptClassBinding& Get() { return *VnScriptClassBinding::Find("VnAdventureGame_MenuManager"); }
};

namespace screen_script
{
using Overlays = VnScriptGameThis<VnAdventureGame_OverlayManager>;
using Menus = VnScriptGameThis<VnAdventureGame_MenuManager>;

// A script callback held by count, so a script node that leaves the level is never called.
struct ScriptCallback
{
    VnNodeRef m_node;
    VnString m_function;
};
ScriptCallback g_aHud[kVnScriptHudCallbackSlots];

// Calls the node's function once (a node that is no script instance has none).
void Fire(const VnNodeRef& node, const VnString& function)
{
    if (auto* pScript = VnNodeAs<VnSgLuaScriptNode>(node.Get())) pScript->CallScriptFunction(function.GetCStr(), 1);
}

// The overlay manager's script callback runs when the title card it shows ends.
void SetCallback(Overlays self, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    VnNodeRef node(pNode);
    VnString function(pcFunction);
    self.p->SetTitlesCallback([node, function] { Fire(node, function); });
}
void SetHudCallback(Overlays, uint32_t uiSlot, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    if (uiSlot >= kVnScriptHudCallbackSlots) return;
    screen_script::g_aHud[uiSlot].m_node = pNode;
    screen_script::g_aHud[uiSlot].m_function = VnString(pcFunction);
}
void ShowTitles(Overlays self) { self.p->ShowTitles(); }
void ShowTutorial(Overlays self, const char* pcName) { self.p->ShowTutorial(pcName); }
void ShowFact(Overlays self, const char* pcTextKey, const char* pcImageKey) { self.p->ShowFact(pcTextKey, pcImageKey); }

void SetFEAnimation(Menus self, uint32_t uiValue) { self.p->SetFEAnimation(static_cast<int>(uiValue)); }
uint32_t GetFEAnimation(Menus self) { return static_cast<uint32_t>(self.p->GetFEAnimation()); }
} // namespace screen_script

void VnScriptRegisterOverlayManagerMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "SetCallback", &screen_script::SetCallback);
    VnScriptRegisterFunction(L, -1, "SetHudCallback", &screen_script::SetHudCallback);
    VnScriptRegisterFunction(L, -1, "ShowTitles", &screen_script::ShowTitles);
    VnScriptRegisterFunction(L, -1, "ShowTutorial", &screen_script::ShowTutorial);
    VnScriptRegisterFunction(L, -1, "ShowFact", &screen_script::ShowFact);
}

void VnScriptRegisterMenuManagerMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "SetFEAnimation", &screen_script::SetFEAnimation);
    VnScriptRegisterFunction(L, -1, "GetFEAnimation", &screen_script::GetFEAnimation);
}

void VnScriptSetScreenManagerGlobals(lua_State* L)
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) {
        PushNonNodeObject(L, p, VnScriptGameBinding<VnAdventureGame_OverlayManager>::Get());
        lua_setglobal(L, "g_VnAdventureGame_OverlayManager");
    }
    if (VnAdventureGame_MenuManager* p = VnAdventureGame_MenuManager::GetInstance()) {
        PushNonNodeObject(L, p, VnScriptGameBinding<VnAdventureGame_MenuManager>::Get());
        lua_setglobal(L, "g_VnAdventureGame_MenuManager");
    }
}

VnNodeBase* VnScriptGetHudCallbackNode(uint32_t uiSlot)
{
    return uiSlot < kVnScriptHudCallbackSlots ? screen_script::g_aHud[uiSlot].m_node.Get() : nullptr;
}

const char* VnScriptGetHudCallbackFunction(uint32_t uiSlot)
{
    return uiSlot < kVnScriptHudCallbackSlots ? screen_script::g_aHud[uiSlot].m_function.GetCStr() : "";
}

bool VnScriptFireHudCallback(uint32_t uiSlot)
{
    if (uiSlot >= kVnScriptHudCallbackSlots || !screen_script::g_aHud[uiSlot].m_node) return false;
    screen_script::ScriptCallback callback = screen_script::g_aHud[uiSlot];
    screen_script::g_aHud[uiSlot] = screen_script::ScriptCallback();
    screen_script::Fire(callback.m_node, callback.m_function);
    return true;
}

void VnScriptClearHudCallbacks()
{
    for (screen_script::ScriptCallback& c : screen_script::g_aHud) c = screen_script::ScriptCallback();
}
