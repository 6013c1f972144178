#include "game/rules/VnActorServiceProviders.h"

#include "core/object/VnAskInstance.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnInteractableNodes.h"

namespace
{
using Game = VnAdventureGameManager;
using InteractablesManager = VnAdventureGame_InteractablesManager;
using Narrative = VnAdventureGame_NarrativeManager;

class GameState final : public VnActorGameState
{
public:
    void SetControlledActor(VnNodeBase* pActor) override
    {
        VnTellInstance<Game>([&](Game& g) { g.SetControlledActor(VnNodeAs<VnSgActorNode>(pActor)); });
    }
    void SetPlayerActor(VnNodeBase* pActor) override
    {
        VnTellInstance<Game>([&](Game& g) { g.SetPlayerActor(VnNodeAs<VnSgActorNode>(pActor)); });
    }
    VnNodeBase* GetPlayerActor() override
    {
        return VnAskInstance<Game, VnNodeBase*>(nullptr, [](Game& g) { return g.GetPlayerActor(); });
    }
    VnNodeBase* GetControlledActor() override
    {
        return VnAskInstance<Game, VnNodeBase*>(nullptr, [](Game& g) { return g.GetControlledActor(); });
    }
    void ResetPlayerCamera(int iSnap) override
    {
        VnTellInstance<Game>([&](Game& g) { g.Camera().Reset(iSnap); });
    }
    // Nothing in the game blocks the dialogue outright: the switch and the cool-down decide.
    bool IsDialogueBlocked() override { return false; }
    bool IsDialogueEnabled() override
    {
        return VnAskInstance<Game, bool>(true, [](Game& g) { return g.IsDialogueEnabled(); });
    }
    void SetDialogueEnabled(bool bOn) override
    {
        VnTellInstance<Game>([&](Game& g) { g.SetDialogueEnabled(bOn); });
    }
    float GetDialogueCooldown() override
    {
        return VnAskInstance<Game, float>(0.0f, [](Game& g) { return g.GetDialogueCooldown(); });
    }
    void SetDialogueCooldown(float fSeconds) override
    {
        VnTellInstance<Game>([&](Game& g) { g.SetDialogueCooldown(fSeconds); });
    }
    int GetHighestAlertLevel() override
    {
        return VnAskInstance<Game, int>(0, [](Game& g) { return g.GetHighestAlertLevel(); });
    }
    bool IsMouseXInverted() override
    {
        return VnAskInstance<Game, bool>(false, [](Game& g) { return g.GetOptions().GetInvertMouseX() != 0; });
    }
    bool IsMouseYInverted() override
    {
        return VnAskInstance<Game, bool>(false, [](Game& g) { return g.GetOptions().GetInvertMouseY() != 0; });
    }
    int GetMouseSensitivity() override
    {
        return VnAskInstance<Game, int>(2, [](Game& g) { return g.GetOptions().GetMouseSensitivity(); });
    }
    bool IsReturningToMenus() override
    {
        return VnAskInstance<Game, bool>(false, [](Game& g) { return g.GetActLife().IsLeaving(); });
    }
    void OnPlayerDeath() override
    {
        VnTellInstance<Game>([](Game& g) { g.GetActLife().Die(); });
    }
    std::unique_ptr<VnActorObjectives> CreateObjectives() override
    {
        return std::make_unique<VnAdventureGame_ActorObjectives>();
    }
};

// The interactables manager's modes, and each interactable's own answers from its node and definition.
class Interactables final : public VnActorInteractables
{
public:
    bool IsHighlightModeOn() override
    {
        return VnAskInstance<InteractablesManager>(false, [](InteractablesManager& m) { return m.IsHighlightMode(); });
    }
    bool IsInteractOverlayOn() override
    {
        return VnAskInstance<InteractablesManager>(false, [](InteractablesManager& m) { return m.Is2dMode(); });
    }
    bool HasInteractMessage(VnNodeBase* pInteractable) override
    {
        const VnDefInteractableNode* pDef = Definition(pInteractable);
        return pDef && pDef->m_interactMessage.m_uiDestination != VN_EVENT_DEST_NONE;
    }
    void SendInteractMessage(VnNodeBase* pInteractable) override
    {
        if (auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable)) p->SendInteractMessage();
    }
    bool GetFocusPoint(VnNodeBase* pInteractable, VnVector4& out) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        if (!p) return false;
        out = p->GetWorldPosition();
        out.w = 0.0f;
        return true;
    }
    VnNodeBase* GetGlowOverrideEntity(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p ? p->m_glowShapeOverride.Get() : nullptr;
    }
    bool IsOnlyGlowTopEntity(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p && p->m_uiOnlyGlowTopEntity != 0;
    }
    bool GetHighlightColour(VnNodeBase* pInteractable, VnVector4& out) override
    {
        const VnDefInteractableNode* pDef = Definition(pInteractable);
        if (!pDef) return false;
        out = pDef->m_vHighlightColour;
        return true;
    }
    int GetPromptInteractType(VnNodeBase* pInteractable) override
    {
        const VnDefInteractableNode* pDef = Definition(pInteractable);
        if (!pDef || pDef->m_interactMessage.m_uiDestination == VN_EVENT_DEST_NONE) return -1;
        return static_cast<int>(pDef->m_uiInteractType);
    }
    VnVector4 GetLookAtOffset(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p ? VnVector4(p->m_vLookAtOffset.x, p->m_vLookAtOffset.y, p->m_vLookAtOffset.z, 0.0f)
                 : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }

private:
    static const VnDefInteractableNode* Definition(VnNodeBase* pInteractable)
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p ? p->GetInteractableDefinition() : nullptr;
    }
};

// The narrative manager's subtitles.
class Narration final : public VnActorNarration
{
public:
    void SkipAllSubtitles() override
    {
        VnTellInstance<Narrative>([](Narrative& m) { m.SkipAllSubtitles(); });
    }
    bool IsSubtitleActive(int iSlot) override { return VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot) != 0; }
    void SkipSubtitle(int iSlot) override
    {
        VnTellInstance<Narrative>([&](Narrative& m) { m.SkipSubtitle(iSlot); });
    }
};
} // namespace

VnActorGameState& VnGetRulesActorGameState() { return VnProviderOnce<GameState>(); }

VnActorInteractables& VnGetRulesActorInteractables() { return VnProviderOnce<Interactables>(); }

VnActorNarration& VnGetRulesActorNarration() { return VnProviderOnce<Narration>(); }
