/*
 * Passes the actors' orders and questions on to the rules' managers. Each class implements one
 * service interface; apart from CreateObjectives and IsSubtitleActive, its methods look the
 * manager up anew on each call, so a manager may come or go between two calls. While there is
 * none, an order is dropped and a question gets the fixed answer written beside it. The functions
 * at the end hand the classes out by reference, which is how code outside reaches them, as the
 * unnamed namespace hides the classes themselves.
 */
#include "game/rules/VnActorServiceProviders.h"

#include "core/object/VnNodeCast.h"
#include "core/object/VnProviderOnce.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"

namespace
{
using Game = VnAdventureGameManager;
using InteractablesManager = VnAdventureGame_InteractablesManager;
using Narrative = VnAdventureGame_NarrativeManager;

class Player final : public VnActorPlayer
{
public:
    void SetControlledActor(VnNodeBase* pActor) override
    {
        // A node that is not an actor arrives as null, which leaves nobody under control and the
        // actors' types as they were.
        if (Game* p = Game::GetInstance()) p->SetControlledActor(VnNodeAs<VnSgActorNode>(pActor));
    }
    void SetPlayerActor(VnNodeBase* pActor) override
    {
        // The manager ignores this while its camera has no controller, so an actor set that early
        // is not kept.
        if (Game* p = Game::GetInstance()) p->SetPlayerActor(VnNodeAs<VnSgActorNode>(pActor));
    }
    VnNodeBase* GetPlayerActor() override
    {
        if (Game* p = Game::GetInstance()) return p->GetPlayerActor();
        return nullptr;
    }
    VnNodeBase* GetControlledActor() override
    {
        if (Game* p = Game::GetInstance()) return p->GetControlledActor();
        return nullptr;
    }
    void ResetPlayerCamera(int iSnap) override
    {
        if (Game* p = Game::GetInstance()) p->Camera().Reset(iSnap);
    }
};

class ActRules final : public VnActorActRules
{
public:
    bool IsReturningToMenus() override
    {
        // True in the state Leaving alone: once the pause menu's way back has reached Returning or
        // MenuScene, the answer is false again.
        if (Game* p = Game::GetInstance()) return p->GetActLife().IsLeaving();
        return false;
    }
    void OnPlayerDeath() override
    {
        // Die answers whether the death was taken; that answer is dropped here, so the actor does
        // not learn of a refusal.
        if (Game* p = Game::GetInstance()) p->GetActLife().Die();
    }
    int GetHighestAlertLevel() override
    {
        // The manager's unsigned level becomes an int; 0 stands for no manager as well as for no
        // hostile actor on alert.
        if (Game* p = Game::GetInstance()) return p->GetHighestAlertLevel();
        return 0;
    }
    std::unique_ptr<VnActorObjectives> CreateObjectives() override
    {
        // Each call makes a new object that the caller owns, and it needs no manager.
        return std::make_unique<VnAdventureGame_ActorObjectives>();
    }
};

class DialogueRules final : public VnActorDialogueRules
{
public:
    bool IsDialogueEnabled() override
    {
        if (Game* p = Game::GetInstance()) return p->IsDialogueEnabled();
        // Dialogue is allowed without a manager, the same setting the manager's Reset goes back
        // to.
        return true;
    }
    void SetDialogueEnabled(bool bOn) override
    {
        if (Game* p = Game::GetInstance()) p->SetDialogueEnabled(bOn);
    }
    float GetDialogueCooldown() override
    {
        if (Game* p = Game::GetInstance()) return p->GetDialogueCooldown();
        return 0.0f;
    }
    void SetDialogueCooldown(float fSeconds) override
    {
        // The manager's frame step counts this down by the frame time and stops at zero.
        if (Game* p = Game::GetInstance()) p->SetDialogueCooldown(fSeconds);
    }
};

class Options final : public VnActorOptions
{
public:
    bool IsMouseXInverted() override
    {
        if (Game* p = Game::GetInstance()) return p->GetOptions().GetInvertMouseX() != 0;
        return false;
    }
    bool IsMouseYInverted() override
    {
        if (Game* p = Game::GetInstance()) return p->GetOptions().GetInvertMouseY() != 0;
        return false;
    }
    int GetMouseSensitivity() override
    {
        if (Game* p = Game::GetInstance()) return p->GetOptions().GetMouseSensitivity();
        return 2;
    }
};

// The interactables manager's modes (each interactable answers for itself: VnActorInteractable).
class Interactables final : public VnActorInteractables
{
public:
    bool IsHighlightModeOn() override
    {
        if (InteractablesManager* p = InteractablesManager::GetInstance()) return p->IsHighlightMode();
        return false;
    }
    bool IsInteractOverlayOn() override
    {
        if (InteractablesManager* p = InteractablesManager::GetInstance()) return p->Is2dMode();
        return false;
    }
};

// The narrative manager's subtitles.
class Narration final : public VnActorNarration
{
public:
    void SkipAllSubtitles() override
    {
        if (Narrative* p = Narrative::GetInstance()) p->SkipAllSubtitles();
    }
    // A static call, so unlike its neighbours it needs no instance to ask.
    bool IsSubtitleActive(int iSlot) override { return VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot) != 0; }
    void SkipSubtitle(int iSlot) override
    {
        if (Narrative* p = Narrative::GetInstance()) p->SkipSubtitle(iSlot);
    }
};
} // namespace

VnActorPlayer& VnGetRulesActorPlayer() { return VnProviderOnce<Player>(); }

VnActorActRules& VnGetRulesActorActRules() { return VnProviderOnce<ActRules>(); }

VnActorDialogueRules& VnGetRulesActorDialogueRules() { return VnProviderOnce<DialogueRules>(); }

VnActorOptions& VnGetRulesActorOptions() { return VnProviderOnce<Options>(); }

VnActorInteractables& VnGetRulesActorInteractables() { return VnProviderOnce<Interactables>(); }

VnActorNarration& VnGetRulesActorNarration() { return VnProviderOnce<Narration>(); }
