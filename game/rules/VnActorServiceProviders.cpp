#include "game/rules/VnActorServiceProviders.h"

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
// The game manager's answer while it exists, the fallback before and after.
template <class Answer, class Ask>
Answer AskGame(Answer fallback, Ask ask)
{
    VnAdventureGameManager* p = VnAdventureGameManager::GetInstance();
    return p ? static_cast<Answer>(ask(*p)) : fallback;
}
// What is handed on to the game manager (nothing while it does not exist).
template <class Tell>
void TellGame(Tell tell)
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) tell(*p);
}
using Game = VnAdventureGameManager;

class GameState final : public VnActorGameState
{
public:
    void SetControlledActor(VnNodeBase* pActor) override
    {
        TellGame([&](Game& g) { g.SetControlledActor(VnNodeAs<VnSgActorNode>(pActor)); });
    }
    void SetPlayerActor(VnNodeBase* pActor) override
    {
        TellGame([&](Game& g) { g.SetPlayerActor(VnNodeAs<VnSgActorNode>(pActor)); });
    }
    VnNodeBase* GetPlayerActor() override
    {
        return AskGame<VnNodeBase*>(nullptr, [](Game& g) { return g.GetPlayerActor(); });
    }
    VnNodeBase* GetControlledActor() override
    {
        return AskGame<VnNodeBase*>(nullptr, [](Game& g) { return g.GetControlledActor(); });
    }
    void ResetPlayerCamera(int iSnap) override
    {
        TellGame([&](Game& g) { g.Camera().Reset(iSnap); });
    }
    // Nothing in the game blocks the dialogue outright: the switch and the cool-down decide.
    bool IsDialogueBlocked() override { return false; }
    bool IsDialogueEnabled() override
    {
        return AskGame<bool>(true, [](Game& g) { return g.IsDialogueEnabled(); });
    }
    void SetDialogueEnabled(bool bOn) override
    {
        TellGame([&](Game& g) { g.SetDialogueEnabled(bOn); });
    }
    float GetDialogueCooldown() override
    {
        return AskGame<float>(0.0f, [](Game& g) { return g.GetDialogueCooldown(); });
    }
    void SetDialogueCooldown(float fSeconds) override
    {
        TellGame([&](Game& g) { g.SetDialogueCooldown(fSeconds); });
    }
    int GetHighestAlertLevel() override
    {
        return AskGame<int>(0, [](Game& g) { return g.GetHighestAlertLevel(); });
    }
    bool IsMouseXInverted() override
    {
        return AskGame<bool>(false, [](Game& g) { return g.GetOptions().GetInvertMouseX() != 0; });
    }
    bool IsMouseYInverted() override
    {
        return AskGame<bool>(false, [](Game& g) { return g.GetOptions().GetInvertMouseY() != 0; });
    }
    int GetMouseSensitivity() override
    {
        return AskGame<int>(2, [](Game& g) { return g.GetOptions().GetMouseSensitivity(); });
    }
    bool IsReturningToMenus() override
    {
        return AskGame<bool>(false, [](Game& g) { return g.IsReturnToMenusPending(); });
    }
    void OnPlayerDeath() override
    {
        TellGame([](Game& g) { g.GetActLife().Die(); });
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
        VnAdventureGame_InteractablesManager* p = VnAdventureGame_InteractablesManager::GetInstance();
        return p && p->IsHighlightMode();
    }
    bool IsInteractOverlayOn() override
    {
        VnAdventureGame_InteractablesManager* p = VnAdventureGame_InteractablesManager::GetInstance();
        return p && p->Is2dMode();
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
        if (VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance())
            p->SkipAllSubtitles();
    }
    bool IsSubtitleActive(int iSlot) override { return VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot) != 0; }
    void SkipSubtitle(int iSlot) override
    {
        if (VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance())
            p->SkipSubtitle(iSlot);
    }
};
} // namespace

VnActorGameState& VnGetRulesActorGameState()
{
    static GameState s_state;
    return s_state;
}

VnActorInteractables& VnGetRulesActorInteractables()
{
    static Interactables s_interactables;
    return s_interactables;
}

VnActorNarration& VnGetRulesActorNarration()
{
    static Narration s_narration;
    return s_narration;
}
