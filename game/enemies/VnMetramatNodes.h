// The Metramat: the simplest enemy kind. It is carried from outside (WAIT,
// which only matches its walk to how fast it is moved), guards a spot and,
// after seeing the player for the guard delay or when a danger sensor fills,
// attacks by triggering an authored node. The actor pair
// Corvane_DefMetramatActorNode (MTMD) and Corvane_SgMetramatActorNode (MTMS).
#pragma once

#include <cstdint>

#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeActorNode.h"
#include "game/enemies/VnFoeBehaviours.h"
#include "game/enemies/VnFoeController.h"
#include "game/enemies/VnMetramanNodes.h"

class Corvane_SgMetramatActorNode;

class Corvane_DefMetramatActorNode : public VnDefFoeActorNode<Corvane_SgMetramatActorNode>
{
    VN_DECLARE_TYPE(Corvane_DefMetramatActorNode)
};

class Corvane_SgMetramatActorNode : public VnSgFoeActorNode<4>
{
    VN_DECLARE_TYPE(Corvane_SgMetramatActorNode)

public:
    static constexpr const char* kTypeName = "Corvane_SgMetramatActorNode";
    // The walk animation's own speed (m/s): played at this speed its rate is 1.
    static constexpr float kWalkSpeed = 4.4347825f;

    enum Sound
    {
        SOUND_MOVE,
        SOUND_RANDOM1,
        SOUND_COUNT = SOUND_RANDOM1 + 3,
    };

    ~Corvane_SgMetramatActorNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void OnPostLoad() override;
    void Update() override;
    // The controller's own late update: the Metramat has no head or torso to turn.
    void LateUpdate() override;

    float m_fRandomSoundTimer = 0.0f;
    VnNodeRef AttackTriggerNode;

private:
    void UpdateMoveSound();
    void UpdateRandomSounds(float fDt);
};
static_assert(Corvane_SgMetramatActorNode::SOUND_COUNT == 4);

class MetramatActorAction_CUSTOM_MOVE : public VnFoeMoveActionOf<MetramatActorAction_CUSTOM_MOVE, ACTION_CUSTOM_0>
{};

class MetramatActorAction_CUSTOM_ON_RAIL : public VnFoeMoveActionOf<MetramatActorAction_CUSTOM_ON_RAIL, ACTION_CUSTOM_2>
{};

class MetramatActorBehaviour_WAIT : public VnBehaviourStateOf<MetramatActorBehaviour_WAIT, BEHAVIOUR_WAIT>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
};

class MetramatActorBehaviour_GUARD : public VnBehaviourStateOf<MetramatActorBehaviour_GUARD, BEHAVIOUR_GUARD>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    float m_fReadyTimer = 0.0f;
    uint32_t m_uiIdle = 1;

private:
    void Attack(VnSgActorNode& actor);
};

class MetramatActorBehaviour_ATTACK : public VnBehaviourStateOf<MetramatActorBehaviour_ATTACK, BEHAVIOUR_ATTACK>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
};
