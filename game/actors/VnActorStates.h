// The ids of the actor's two machines and the registration of the state
// classes the actor keeps for them (the classes: VnActorActionStates.h and
// VnActorBehaviourStates.h).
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

class VnSgActorNode;
// The actor's animation controller is between states (a state waiting or blending in).
bool VnActorControllerInTransition(VnSgActorNode& actor);
// The controller's playing state runs steadily (not waiting, blending or ended); true without a controller.
bool VnActorControllerRunning(VnSgActorNode& actor);
// It runs steadily, and a next state, when there is one, is idle, running or ended:
// the stealth gait changes wait for this.
bool VnActorControllerSettled(VnSgActorNode& actor);

#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorBehaviourStates.h"
