#include "game/ui/overlays/VnActorOverlayProviders.h"

#include "core/object/VnAskInstance.h"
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
using InventoryManager = VnAdventureGame_InventoryManager;
using CollectablesManager = VnAdventureGame_CollectablesManager;
using PauseManager = VnAdventureGame_PauseManager;
using DecisionManager = VnAdventureGame_DecisionManager;

class Hud final : public VnActorHud
{
public:
    void ShowClimbPrompt(bool bShow) override
    {
        VnTellInstance<HudManager>([&](HudManager& h) { h.ShowClimbPrompt(bShow ? 1 : 0); });
    }
    void ShowStealthIcon(bool bOn) override
    {
        VnTellInstance<HudManager>([&](HudManager& h) { h.ShowStealthIcon(bOn); });
    }
    // The alert level is the icon's colour (0 green, 1 amber, 2 red); the HUD plays no colour for any other value.
    void SetHudAlertValue(int iLevel) override
    {
        VnTellInstance<HudManager>([&](HudManager& h) { h.GetHud().SetAlertColour(static_cast<uint32_t>(iLevel)); });
    }
    void SetInteractType(int iType) override
    {
        VnTellInstance<HudManager>([&](HudManager& h) { h.GetHud().SetInteractType(iType); });
    }
    void ShowInteractPrompt(int iAnimate, bool bShow) override
    {
        VnTellInstance<HudManager>(
            [&](HudManager& h) { h.GetHud().ShowInteractPrompt(iAnimate ? 0 : 1, bShow ? 1 : 0); });
    }
    uint32_t GetHudFlags() override
    {
        return VnAskInstance<HudManager>(0u, [](HudManager& h) { return h.GetHudFlags(); });
    }
    void SetHudFlags(uint32_t uiFlags) override
    {
        VnTellInstance<HudManager>([&](HudManager& h) { h.SetHudFlags(uiFlags); });
    }
};

class InventoryScreen final : public VnActorInventoryScreen
{
public:
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        return std::make_unique<VnAdventureGame_Inventory>();
    }
    bool IsInventoryOpen() override
    {
        return VnAskInstance<InventoryManager>(false, [](InventoryManager& m) { return m.IsInventoryOpen(); });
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
        VnTellInstance<InventoryManager>([](InventoryManager& m) { m.CloseInventory(1); });
    }
    void OnActorLeaving(VnNodeBase* pActor) override
    {
        VnTellInstance<InventoryManager>([&](InventoryManager& m) { m.OnActorLeaving(pActor); });
    }
};

class Screens final : public VnActorScreens
{
public:
    bool IsCollectionsOpen() override { return VnAdventureGame_Collectables::IsOpen(); }
    bool IsPauseMenuOpen() override
    {
        return VnAskInstance<PauseManager>(false, [](PauseManager& m) { return m.IsMenuShown(); });
    }
    bool IsDecisionActive() override
    {
        return VnAskInstance<DecisionManager>(false, [](DecisionManager& m) { return m.IsStarted(); });
    }
    void OpenCollections(int iSource, bool bOpen) override
    {
        VnTellInstance<CollectablesManager>([&](CollectablesManager& m) { m.OpenCollections(iSource, bOpen ? 1 : 0); });
    }
    void OpenPauseMenu(VnNodeBase* pActor, bool bOpen) override
    {
        VnTellInstance<PauseManager>([&](PauseManager& m) { m.OpenPauseMenu(pActor, bOpen ? 1 : 0); });
    }
};
} // namespace

VnActorHud& VnGetUiActorHud() { return VnProviderOnce<Hud>(); }

VnActorInventoryScreen& VnGetUiActorInventoryScreen() { return VnProviderOnce<InventoryScreen>(); }

VnActorScreens& VnGetUiActorScreens() { return VnProviderOnce<Screens>(); }
