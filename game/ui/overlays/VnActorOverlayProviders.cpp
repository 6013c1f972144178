#include "game/ui/overlays/VnActorOverlayProviders.h"

#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"

namespace
{
using HudManager = VnAdventureGame_HudManager;

template <class Tell>
void TellHud(Tell tell)
{
    if (HudManager* p = HudManager::GetInstance()) tell(*p);
}

class Hud final : public VnActorHud
{
public:
    void ShowClimbPrompt(bool bShow) override
    {
        TellHud([&](HudManager& h) { h.ShowClimbPrompt(bShow ? 1 : 0); });
    }
    void ShowStealthIcon(bool bOn) override
    {
        TellHud([&](HudManager& h) { h.ShowStealthIcon(bOn); });
    }
    // The alert level is the icon's colour (0 green, 1 amber, 2 red); the HUD plays no colour for any other value.
    void SetHudAlertValue(int iLevel) override
    {
        TellHud([&](HudManager& h) { h.GetHud().m_uiAlertColour = static_cast<uint32_t>(iLevel); });
    }
    void SetInteractType(int iType) override
    {
        TellHud([&](HudManager& h) { h.GetHud().SetInteractType(iType); });
    }
    void ShowInteractPrompt(int iAnimate, bool bShow) override
    {
        TellHud([&](HudManager& h) { h.GetHud().ShowInteractPrompt(iAnimate ? 0 : 1, bShow ? 1 : 0); });
    }
    uint32_t GetHudFlags() override
    {
        HudManager* p = HudManager::GetInstance();
        return p ? p->GetHudFlags() : 0;
    }
    void SetHudFlags(uint32_t uiFlags) override
    {
        TellHud([&](HudManager& h) { h.SetHudFlags(uiFlags); });
    }
};

class Screens final : public VnActorScreens
{
public:
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        return std::make_unique<VnAdventureGame_Inventory>();
    }
    bool IsInventoryOpen() override
    {
        VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance();
        return p && p->IsInventoryOpen();
    }
    bool IsCollectionsOpen() override { return VnAdventureGame_Collectables::IsOpen(); }
    bool IsPauseMenuOpen() override
    {
        VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance();
        return p && p->IsMenuShown();
    }
    bool IsDecisionActive() override
    {
        VnAdventureGame_DecisionManager* p = VnAdventureGame_DecisionManager::GetInstance();
        return p && p->IsStarted();
    }
    void OpenInventory(VnNodeBase* pNode, VnNodeBase* pFocus, bool bOpen) override
    {
        auto* pActor = VnNodeAs<VnSgActorNode>(pNode);
        VnAdventureGame_InventoryManager* pManager = VnAdventureGame_InventoryManager::GetInstance();
        if (!pActor || !pManager || !pActor->GetInventory()) return;
        pActor->GetInventory()->SetTarget(pFocus);
        pManager->OpenInventory(pActor, bOpen ? 1 : 0);
    }
    void CloseInventoryNow() override
    {
        if (VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance()) p->CloseInventory(1);
    }
    void OpenCollections(int iSource, bool bOpen) override
    {
        if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance())
            p->OpenCollections(iSource, bOpen ? 1 : 0);
    }
    void OpenPauseMenu(VnNodeBase* pActor, bool bOpen) override
    {
        if (VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance())
            p->OpenPauseMenu(pActor, bOpen ? 1 : 0);
    }
    // Nothing to hand over: the inventory ring, the pause menu and the decisions read the input devices themselves
    // every frame, so a copy of the player's control record would have no reader.
    void PassControlToScreen(const VnActorControlInput&) override {}
    void OnActorLeaving(VnNodeBase* pActor) override
    {
        if (VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance())
            p->OnActorLeaving(pActor);
    }
};
} // namespace

VnActorHud& VnGetUiActorHud()
{
    static Hud s_hud;
    return s_hud;
}

VnActorScreens& VnGetUiActorScreens()
{
    static Screens s_screens;
    return s_screens;
}
