#include "script/VnScriptScreenManagers.h"

#include <cstdint>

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

// The overlay manager's script callback runs when the title card it shows ends.
void SetCallback(Overlays self, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    self.p->SetTitlesCallback(pNode, pcFunction);
}
// The HUD's buttons hold their callbacks by count, so a script node that leaves the level is never called; a
// slot past the buttons (0 to 6) is ignored there.
void SetHudCallback(Overlays self, uint32_t uiSlot, VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    self.p->GetOverlays().SetHudCallback(uiSlot > INT32_MAX ? -1 : static_cast<int>(uiSlot), pNode, pcFunction);
}
// The overlay manager's one property, "Force_Letterbox" (the letterbox stays while the game is paused); other
// names are ignored, as a node ignores a property it does not have.
void SetAttr(Overlays self, const char* pcName, float fValue) { self.p->SetAttr(pcName, fValue); }
void ShowTitles(Overlays self) { self.p->ShowTitles(); }
void ShowTutorial(Overlays self, const char* pcName) { self.p->ShowTutorial(pcName); }
void ShowFact(Overlays self, const char* pcTitleKey, const char* pcDescriptionKey)
{
    self.p->ShowFact(pcTitleKey, pcDescriptionKey);
}

void SetFEAnimation(Menus self, uint32_t uiValue) { self.p->SetFEAnimation(static_cast<int>(uiValue)); }
uint32_t GetFEAnimation(Menus self) { return static_cast<uint32_t>(self.p->GetFEAnimation()); }
} // namespace screen_script

void VnScriptRegisterOverlayManagerMethods(lua_State* L)
{
    VnScriptRegisterFunction(L, -1, "SetCallback", &screen_script::SetCallback);
    VnScriptRegisterFunction(L, -1, "SetHudCallback", &screen_script::SetHudCallback);
    VnScriptRegisterFunction(L, -1, "SetAttr", &screen_script::SetAttr);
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

void VnScriptClearHudCallbacks()
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance())
        p->GetOverlays().ClearHudCallbacks();
}
