// The Metraman: a heavy walking soldier that guards with a sweeping head,
// patrols a spline with a look-around at each way point, chases the player
// inside stealth areas and shoots lasers from its arm. The actor pair
// Corvane_DefMetramanActorNode (MTND) and Corvane_SgMetramanActorNode (MTNS),
// with its own GUARD, PATROL, PURSUE and ATTACK behaviours and the CUSTOM
// action its behaviours keep while they drive the animation themselves.
#pragma once

#include <cstdint>

#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeActorNode.h"
#include "game/enemies/VnFoeAnimRecord.h"
#include "game/enemies/VnFoeBehaviours.h"
#include "game/enemies/VnFoeController.h"

// The behaviour ids the foes use beside the shared ones; the action id of their custom action.
inline constexpr int32_t ACTION_CUSTOM_0 = 28;
inline constexpr int32_t ACTION_CUSTOM_2 = 29;

class Corvane_SgMetramanActorNode;

class Corvane_DefMetramanActorNode : public VnDefFoeActorNode<Corvane_SgMetramanActorNode>
{
    VN_DECLARE_TYPE(Corvane_DefMetramanActorNode)
};

class Corvane_SgMetramanActorNode : public VnSgFoeActorNode<8>
{
    VN_DECLARE_TYPE(Corvane_SgMetramanActorNode)

public:
    static constexpr const char* kTypeName = "Corvane_SgMetramanActorNode";
    // The speed spring's stiffness left after each update (a change of speed sets its own first).
    static constexpr float kSpeedSpringStiffness = 50.0f;
    enum Sound
    {
        SOUND_STUN,
        SOUND_ARMS_UP,
        SOUND_ARMS_DOWN,
        SOUND_SEARCH,
        SOUND_PLOD1,
        SOUND_COUNT = SOUND_PLOD1 + 4,
    };

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    void OnPostLoad() override;
    void Update() override;

    // The shared update of the Metraman and the Metraslave: late-update
    // registration, the controller, the actor, a free plod sound at each foot-down.
    static void UpdateFoe(VnSgActorNode& actor, VnFoeController& controller, VnNodeRef* pPlods);
    static void PlayFootstep(VnNodeRef* pPlods);
};
static_assert(Corvane_SgMetramanActorNode::SOUND_COUNT == 8);

// The sound names of the Metraman and the Metraslave, in the order of their sound tables.
void VnFindFoeSounds(VnSgActorNode& actor, const char* pcKind, VnNodeRef* pSounds);

// What the foes' custom actions do as they are entered: ready at once, the kind's move state cross-faded in; their
// behaviours drive the animation from there.
void VnFoeEnterMoveAction(VnActorStateBase& action);

template <typename Derived, int32_t Id>
class VnFoeMoveActionOf : public VnActionStateOf<Derived, Id>
{
public:
    void OnEnter(VnActorStateBase*) override { VnFoeEnterMoveAction(*this); }
};

class MetramanActorAction_CUSTOM : public VnFoeMoveActionOf<MetramanActorAction_CUSTOM, ACTION_CUSTOM_0>
{};

class MetramanActorBehaviour_GUARD : public VnBehaviourStateOf<MetramanActorBehaviour_GUARD, BEHAVIOUR_GUARD>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    uint8_t m_uiSweepNegative = 0;
    uint32_t m_uiPhase = 0;
    VnFoeAnimRecord m_record;
    float m_fShootDelay = 0.0f;

private:
    void Watch(VnSgActorNode& actor, VnFoeController& foe);
    void Shoot(VnSgActorNode& actor, VnFoeController& foe);
};

// The guard's exit that the Metraman and the Metraslave share.
void VnFoeGuardExit(VnActorStateBase& state, VnActorStateBase* pNext);

class MetramanActorBehaviour_PATROL : public FoeActorBehaviour_PATROL
{
public:
    VnActorStateBase* CreateInstance() const override { return new MetramanActorBehaviour_PATROL(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void PatrolMove(const VnVector4& direction) override;
    void PatrolPause() override;
    void PatrolAlert(float fTime, int bFirst) override;

    uint32_t m_uiUnused = 0;
};

class MetramanActorBehaviour_PURSUE : public FoeActorBehaviour_PURSUE
{
public:
    VnActorStateBase* CreateInstance() const override { return new MetramanActorBehaviour_PURSUE(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void PursueMove(const VnVector4& direction) override;
    void PursueStop() override;
    // While its arm is up it stands to shoot.
    bool IsHoldingStill() const override { return m_record.IsSet(); }

    VnFoeAnimRecord m_record;
};

class MetramanActorBehaviour_ATTACK : public VnBehaviourStateOf<MetramanActorBehaviour_ATTACK, BEHAVIOUR_ATTACK>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    VnFoeAnimRecord m_record;
    // The actor a danger sensor held when the attack began (counted: it may leave the scene meanwhile).
    VnNodeRef m_target;
};
