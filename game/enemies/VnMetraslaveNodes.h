// The Metraslave: it guards, patrols, pursues and follows, and kills at close
// range with electric arcs from its two arms. It moves by animation: every
// behaviour queues named states of its animation controller and steers only
// while a walking state runs. The actor pair Corvane_DefMetraslaveActorNode
// (MTSD) and Corvane_SgMetraslaveActorNode (MTSS). The arm arcs are the two
// lightning nodes below its parent named "left" and "right"; during a strike
// they end at a bone of the victim drawn anew every frame.
#pragma once

#include <cstdint>

#include "game/enemies/VnMetramanNodes.h"

class VnSgSfxLightningNode;

class Corvane_SgMetraslaveActorNode;

class Corvane_DefMetraslaveActorNode : public VnDefFoeActorNode<Corvane_SgMetraslaveActorNode>
{
    VN_DECLARE_TYPE(Corvane_DefMetraslaveActorNode)
};

class Corvane_SgMetraslaveActorNode : public VnSgFoeActorNode<Corvane_SgMetramanActorNode::SOUND_COUNT>
{
    VN_DECLARE_TYPE(Corvane_SgMetraslaveActorNode)

public:
    static constexpr const char* kTypeName = "Corvane_SgMetraslaveActorNode";
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    // The shared reset, then both arm arcs off.
    int Reset() override;
    void OnPostLoad() override;
    void Update() override;
    void FindArmArcs();

    VnSgSfxLightningNode* m_pLeftArc = nullptr;
    VnSgSfxLightningNode* m_pRightArc = nullptr;
};

class MetraslaveActorAction_CUSTOM : public VnFoeMoveActionOf<MetraslaveActorAction_CUSTOM, ACTION_CUSTOM_0>
{};

class MetraslaveActorBehaviour_GUARD : public VnBehaviourStateOf<MetraslaveActorBehaviour_GUARD, BEHAVIOUR_GUARD>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    float m_fAlertTimer = 0.0f;

private:
    void Alarmed(VnSgActorNode& actor);
};

class MetraslaveActorBehaviour_PATROL : public FoeActorBehaviour_PATROL
{
public:
    VnActorStateBase* CreateInstance() const override { return new MetraslaveActorBehaviour_PATROL(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void PatrolMove(const VnVector4& direction) override;
    void PatrolPause() override;
    void PatrolAlert(float, int) override {}

    uint32_t m_uiWalking = 0;
    VnFoeAnimRecord m_walk;
    VnFoeAnimRecord m_walkToIdle;
    VnFoeAnimRecord m_idle;
    float m_fPauseTimer = 0.0f;
};

// The walk with raised arms that the pursuit and the following share: walking, or winding down to an idle.
struct MetraslaveStride
{
    // From standing: into the walk, up into the walk with raised arms.
    void StartStride(VnSgActorNode& actor);
    // Down to the idle (with a look round when bSearch).
    void StopStride(VnSgActorNode& actor, bool bSearch);
    // Leaving for the strike: from a walk straight on, else back into the walk first.
    void LeaveStrideForAttack(VnSgActorNode& actor);

    uint32_t m_uiWalking = 0;
    VnFoeAnimRecord m_walkAttack;
    VnFoeAnimRecord m_walkAttackToIdle;
    VnFoeAnimRecord m_idle;
};

class MetraslaveActorBehaviour_PURSUE : public FoeActorBehaviour_PURSUE, public MetraslaveStride
{
public:
    VnActorStateBase* CreateInstance() const override { return new MetraslaveActorBehaviour_PURSUE(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void PursueMove(const VnVector4& direction) override;
    void PursueStop() override;
};

class MetraslaveActorBehaviour_ATTACK : public VnBehaviourStateOf<MetraslaveActorBehaviour_ATTACK, BEHAVIOUR_ATTACK>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    void StartArcs();
    void RandomiseArcs();
    void StopArcs();

    VnFoeAnimRecord m_strike;
    // The victim (counted: it may leave the scene during the strike).
    VnNodeRef m_target;
    uint32_t m_uiVictimChannels = 0;
};

class MetraslaveActorBehaviour_FOLLOW : public VnBehaviourStateOf<MetraslaveActorBehaviour_FOLLOW, BEHAVIOUR_FOLLOW>,
                                        public MetraslaveStride
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
};
