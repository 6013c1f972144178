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
};

class ActRules final : public VnActorActRules
{
public:
    bool IsReturningToMenus() override
    {
        return VnAskInstance<Game, bool>(false, [](Game& g) { return g.GetActLife().IsLeaving(); });
    }
    void OnPlayerDeath() override
    {
        VnTellInstance<Game>([](Game& g) { g.GetActLife().Die(); });
    }
    int GetHighestAlertLevel() override
    {
        return VnAskInstance<Game, int>(0, [](Game& g) { return g.GetHighestAlertLevel(); });
    }
    std::unique_ptr<VnActorObjectives> CreateObjectives() override
    {
        return std::make_unique<VnAdventureGame_ActorObjectives>();
    }
};

class DialogueRules final : public VnActorDialogueRules
{
public:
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
};

class Options final : public VnActorOptions
{
public:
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
};

// The interactables manager's modes (each interactable answers for itself: VnActorInteractable).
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

VnActorPlayer& VnGetRulesActorPlayer() { return VnProviderOnce<Player>(); }

VnActorActRules& VnGetRulesActorActRules() { return VnProviderOnce<ActRules>(); }

VnActorDialogueRules& VnGetRulesActorDialogueRules() { return VnProviderOnce<DialogueRules>(); }

VnActorOptions& VnGetRulesActorOptions() { return VnProviderOnce<Options>(); }

VnActorInteractables& VnGetRulesActorInteractables() { return VnProviderOnce<Interactables>(); }

VnActorNarration& VnGetRulesActorNarration() { return VnProviderOnce<Narration>(); }
