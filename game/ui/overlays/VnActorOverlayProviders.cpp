/*
 * Passes the actors' requests about the HUD, the inventory and the other screens on to the
 * managers that run them. The three adapters hold no state: nearly every call looks its manager up
 * afresh, so a manager may appear or go between calls. Without one a command does nothing and a
 * query answers false or 0. The functions at the end hand the adapters out as references to their
 * interfaces.
 */
#include "game/ui/overlays/VnActorOverlayProviders.h"

#include "core/object/VnNodeCast.h"
#include "core/object/VnProviderOnce.h"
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

// A request made while there is no HUD manager is dropped, not kept for later, so the caller has
// to repeat it.
class Hud final : public VnActorHud
{
public:
    void ShowClimbPrompt(bool bShow) override
    {
        if (HudManager* p = HudManager::GetInstance()) p->ShowClimbPrompt(bShow ? 1 : 0);
    }
    void ShowStealthIcon(bool bOn) override
    {
        if (HudManager* p = HudManager::GetInstance()) p->ShowStealthIcon(bOn);
    }
    // The alert level is the icon's colour (0 green, 1 amber, 2 red); the HUD plays no colour for any other value.
    void SetHudAlertValue(int iLevel) override
    {
        // A negative level wraps in the cast: -1 becomes 4294967295, outside 0 to 2, so no colour
        // plays.
        if (HudManager* p = HudManager::GetInstance()) p->GetHud().SetAlertColour(static_cast<uint32_t>(iLevel));
    }
    void SetInteractType(int iType) override
    {
        if (HudManager* p = HudManager::GetInstance()) p->GetHud().SetInteractType(iType);
    }
    void ShowInteractPrompt(int iAnimate, bool bShow) override
    {
        // The first argument is inverted: an iAnimate of 1 is passed as 0, and 0 as 1.
        if (HudManager* p = HudManager::GetInstance()) p->GetHud().ShowInteractPrompt(iAnimate ? 0 : 1, bShow ? 1 : 0);
    }
    uint32_t GetHudFlags() override
    {
        if (HudManager* p = HudManager::GetInstance()) return p->GetHudFlags();
        return 0u;
    }
    void SetHudFlags(uint32_t uiFlags) override
    {
        if (HudManager* p = HudManager::GetInstance()) p->SetHudFlags(uiFlags);
    }
};

class InventoryScreen final : public VnActorInventoryScreen
{
public:
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        // The caller owns the result, and no manager is needed to make it.
        return std::make_unique<VnAdventureGame_Inventory>();
    }
    bool IsInventoryOpen() override
    {
        if (InventoryManager* p = InventoryManager::GetInstance()) return p->IsInventoryOpen();
        return false;
    }
    void OpenInventory(VnNodeBase* pNode, VnNodeBase* pFocus, bool bOpen) override
    {
        auto* pActor = VnNodeAs<VnSgActorNode>(pNode);
        VnAdventureGame_InventoryManager* pManager = VnAdventureGame_InventoryManager::GetInstance();
        // Checked before anything changes, so a refused request leaves the old target in place.
        // Closing through bOpen passes the same checks.
        if (!pActor || !pManager || !pActor->GetInventory()) return;
        // Set first, so the target is in place when the manager acts.
        pActor->GetInventory()->SetTarget(pFocus);
        pManager->OpenInventory(pActor, bOpen ? 1 : 0);
    }
    void CloseInventoryNow() override
    {
        // Needs no actor, unlike closing through OpenInventory.
        if (InventoryManager* p = InventoryManager::GetInstance()) p->CloseInventory(1);
    }
    void OnActorLeaving(VnNodeBase* pActor) override
    {
        if (InventoryManager* p = InventoryManager::GetInstance()) p->OnActorLeaving(pActor);
    }
};

class Screens final : public VnActorScreens
{
public:
    // Asks the screen class itself, so the answer does not hang on the collectables manager,
    // though OpenCollections does.
    bool IsCollectionsOpen() override { return VnAdventureGame_Collectables::IsOpen(); }
    bool IsPauseMenuOpen() override
    {
        if (PauseManager* p = PauseManager::GetInstance()) return p->IsMenuShown();
        return false;
    }
    bool IsDecisionActive() override
    {
        // True from a successful Start until the answers have animated away. It is cleared before
        // the chosen function runs, so that function can start another decision.
        if (DecisionManager* p = DecisionManager::GetInstance()) return p->IsStarted();
        return false;
    }
    void OpenCollections(int iSource, bool bOpen) override
    {
        if (CollectablesManager* p = CollectablesManager::GetInstance()) p->OpenCollections(iSource, bOpen ? 1 : 0);
    }
    void OpenPauseMenu(VnNodeBase* pActor, bool bOpen) override
    {
        if (PauseManager* p = PauseManager::GetInstance()) p->OpenPauseMenu(pActor, bOpen ? 1 : 0);
    }
};
} // namespace

// Hud is local to this file, so callers reach it only through VnActorHud.
VnActorHud& VnGetUiActorHud() { return VnProviderOnce<Hud>(); }

VnActorInventoryScreen& VnGetUiActorInventoryScreen() { return VnProviderOnce<InventoryScreen>(); }

VnActorScreens& VnGetUiActorScreens() { return VnProviderOnce<Screens>(); }
