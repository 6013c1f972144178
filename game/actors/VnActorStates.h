// The ids of the actor's two machines and the state classes the actor
// registers for them. The classes here carry their id and name; what each
// behaviour and action does in the frame comes with the actor's behaviours,
// and until then a registered state is a plain stack entry (ready on entry,
// finished on exit) so that the machines, the behaviour names and the
// operations that switch them work in full.
#pragma once

#include <cstdint>

#include "game/actors/VnActorStateMachine.h"

// ActorBehaviourId: the 26 values of the actor's behaviour properties.
enum ActorBehaviourId : int32_t
{
    BEHAVIOUR_HUMANCONTROL = 0,
    BEHAVIOUR_DEFAULT = 1,
    BEHAVIOUR_PATROL = 2,
    BEHAVIOUR_GUARD = 3,
    BEHAVIOUR_INVESTIGATE = 4,
    BEHAVIOUR_PURSUE = 5,
    BEHAVIOUR_ATTACK = 6,
    BEHAVIOUR_ATTACKED = 7,
    BEHAVIOUR_DEAD = 8,
    BEHAVIOUR_FOLLOW = 9,
    BEHAVIOUR_WAIT = 10,
    BEHAVIOUR_EVADE = 11,
    BEHAVIOUR_PATHFINDTO = 12,
    BEHAVIOUR_MOVE = 13,
    BEHAVIOUR_MOVE_AWAY = 14,
    BEHAVIOUR_CUSTOM_0 = 15,
    BEHAVIOUR_FACE = 25,
    BEHAVIOUR_COUNT = 26,
};

// ActorActionId
enum ActorActionId : int32_t
{
    ACTION_RESTING = 0,
    ACTION_MOVING = 1,
    ACTION_STEP_LEFT = 2,
    ACTION_STEP_RIGHT = 3,
    ACTION_STEP_BACK = 6,
    ACTION_TURN90_L = 7,
    ACTION_TURN90_R = 8,
    ACTION_TURN180_L = 9,
    ACTION_TURN180_R = 10,
    ACTION_WOBBLE_FRONT = 11,
    ACTION_MOVE_TO_STEALTH = 13,
    ACTION_STEALTH_TO_MOVE = 14,
    ACTION_STEALTH = 15,
    ACTION_CLIMB_1M = 16,
    ACTION_DROP_1M = 17,
    ACTION_JUMP_2M = 20,
    ACTION_INTERACT_1M = 23,
    ACTION_DEATH = 27,
    ACTION_COUNT = 41,
};

// The behaviour value names, by id (the enumeration of the behaviour properties).
extern const char* const g_apcActorBehaviourNames[BEHAVIOUR_COUNT];

// Registers the actor's own action states, then its behaviour states, in the
// actor's order (ids an enemy kind registered first keep the enemy's class).
void VnRegisterActorActionStates(ActorStateMachine& machine);
void VnRegisterActorBehaviourStates(ActorStateMachine& machine);

#define VN_ACTOR_STATE(ClassName, Id, Name)                                                                            \
    class ClassName : public VnActorStateOf<ClassName, Id>                                                             \
    {                                                                                                                  \
    public:                                                                                                            \
        const char* GetName() const override { return Name; }                                                          \
    };

VN_ACTOR_STATE(VnActorState_Action_RESTING, ACTION_RESTING, "VN_ACTOR_ACTION_RESTING")
VN_ACTOR_STATE(VnActorState_Action_MOVING, ACTION_MOVING, "VN_ACTOR_ACTION_MOVING")
VN_ACTOR_STATE(VnActorState_Action_STEALTH, ACTION_STEALTH, "VN_ACTOR_ACTION_STEALTH")
VN_ACTOR_STATE(VnActorState_Action_STEP_BACK, ACTION_STEP_BACK, "VN_ACTOR_ACTION_STEP_BACK")
VN_ACTOR_STATE(VnActorState_Action_DEATH, ACTION_DEATH, "VN_ACTOR_ACTION_DEATH")
VN_ACTOR_STATE(VnActorState_Action_JUMP_2M, ACTION_JUMP_2M, "VN_ACTOR_ACTION_JUMP_2M")
VN_ACTOR_STATE(VnActorState_Action_INTERACT_1M, ACTION_INTERACT_1M, "VN_ACTOR_ACTION_INTERACT_1M")
VN_ACTOR_STATE(VnActorState_Action_CLIMB_1M, ACTION_CLIMB_1M, "VN_ACTOR_ACTION_CLIMB_1M")
VN_ACTOR_STATE(VnActorState_Action_DROP_1M, ACTION_DROP_1M, "VN_ACTOR_ACTION_DROP_1M")
VN_ACTOR_STATE(VnActorState_Action_MoveToStealth, ACTION_MOVE_TO_STEALTH, "VN_ACTOR_ACTION_MoveToStealth")
VN_ACTOR_STATE(VnActorState_Action_StealthToMove, ACTION_STEALTH_TO_MOVE, "VN_ACTOR_ACTION_StealthToMove")

// The steps and the on-the-spot turns keep the name of the animation they play.
template <typename Derived, int32_t Id>
class VnActorAnimatedStateOf : public VnActorStateOf<Derived, Id>
{
public:
    const char* GetAnimationName() const { return m_pcAnimation; }
    void SetAnimationName(const char* pc) { m_pcAnimation = pc; }
    VnActorStateBase* CreateInstance() const override
    {
        auto* p = new Derived();
        p->SetAnimationName(m_pcAnimation);
        return p;
    }

private:
    const char* m_pcAnimation = "";
};

#define VN_ACTOR_ANIMATED_STATE(ClassName, Id, Name)                                                                   \
    class ClassName : public VnActorAnimatedStateOf<ClassName, Id>                                                     \
    {                                                                                                                  \
    public:                                                                                                            \
        const char* GetName() const override { return Name; }                                                          \
    };

VN_ACTOR_ANIMATED_STATE(VnActorState_Action_STEP_LEFT, ACTION_STEP_LEFT, "VN_ACTOR_ACTION_STEP_LEFT")
VN_ACTOR_ANIMATED_STATE(VnActorState_Action_STEP_RIGHT, ACTION_STEP_RIGHT, "VN_ACTOR_ACTION_STEP_RIGHT")
VN_ACTOR_ANIMATED_STATE(VnActorState_Action_Turn90_L, ACTION_TURN90_L, "VN_ACTOR_ACTION_TURN_90_L")
VN_ACTOR_ANIMATED_STATE(VnActorState_Action_Turn90_R, ACTION_TURN90_R, "VN_ACTOR_ACTION_TURN90_R")
VN_ACTOR_ANIMATED_STATE(VnActorState_Action_Turn180_L, ACTION_TURN180_L, "VN_ACTOR_ACTION_TURN_180_L")
VN_ACTOR_ANIMATED_STATE(VnActorState_Action_Turn180_R, ACTION_TURN180_R, "VN_ACTOR_ACTION_TURN_180_R")
VN_ACTOR_ANIMATED_STATE(VnActorState_Action_WOBBLE_FRONT, ACTION_WOBBLE_FRONT, "VN_ACTOR_ACTION_WOBBLE_FRONT")


#undef VN_ACTOR_STATE
#undef VN_ACTOR_ANIMATED_STATE

#include "game/actors/VnActorBehaviourStates.h"
