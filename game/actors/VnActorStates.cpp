#include "game/actors/VnActorStates.h"

const char* const g_apcActorBehaviourNames[BEHAVIOUR_COUNT] = {
    "HUMANCONTROL", "DEFAULT",  "PATROL",   "GUARD",    "INVESTIGATE", "PURSUE",     "ATTACK",
    "ATTACKED",     "DEAD",     "FOLLOW",   "WAIT",     "EVADE",       "PATHFINDTO", "MOVE",
    "MOVE_AWAY",    "CUSTOM_0", "CUSTOM_1", "CUSTOM_2", "CUSTOM_3",    "CUSTOM_4",   "CUSTOM_5",
    "CUSTOM_6",     "CUSTOM_7", "CUSTOM_8", "CUSTOM_9", "FACE"};

namespace
{
template <typename T>
void RegisterAnimated(ActorStateMachine& machine, const char* pcAnimation)
{
    auto* p = new T();
    p->SetAnimationName(pcAnimation);
    machine.RegisterPrototype(p);
}
} // namespace

void VnRegisterActorActionStates(ActorStateMachine& machine)
{
    machine.RegisterPrototype(new VnActorState_Action_RESTING());
    machine.RegisterPrototype(new VnActorState_Action_MOVING());
    machine.RegisterPrototype(new VnActorState_Action_STEALTH());
    RegisterAnimated<VnActorState_Action_Turn90_L>(machine, "turn90_left");
    RegisterAnimated<VnActorState_Action_Turn90_R>(machine, "turn90_right");
    RegisterAnimated<VnActorState_Action_Turn180_L>(machine, "turn180_left");
    RegisterAnimated<VnActorState_Action_Turn180_R>(machine, "turn180_right");
    RegisterAnimated<VnActorState_Action_STEP_LEFT>(machine, "step_l");
    RegisterAnimated<VnActorState_Action_STEP_RIGHT>(machine, "step_r");
    machine.RegisterPrototype(new VnActorState_Action_STEP_BACK());
    machine.RegisterPrototype(new VnActorState_Action_DEATH());
    machine.RegisterPrototype(new VnActorState_Action_JUMP_2M());
    machine.RegisterPrototype(new VnActorState_Action_INTERACT_1M());
    machine.RegisterPrototype(new VnActorState_Action_CLIMB_1M());
    machine.RegisterPrototype(new VnActorState_Action_DROP_1M());
    RegisterAnimated<VnActorState_Action_WOBBLE_FRONT>(machine, "_TeeterOnEdge");
    machine.RegisterPrototype(new VnActorState_Action_MoveToStealth());
    machine.RegisterPrototype(new VnActorState_Action_StealthToMove());
}

void VnRegisterActorBehaviourStates(ActorStateMachine& machine)
{
    machine.RegisterPrototype(new VnActorState_Behaviour_DEFAULT());
    machine.RegisterPrototype(new VnActorState_Behaviour_HUMANCONTROL());
    machine.RegisterPrototype(new VnActorState_Behaviour_PATROL());
    machine.RegisterPrototype(new VnActorState_Behaviour_GUARD());
    machine.RegisterPrototype(new VnActorState_Behaviour_WAIT());
    machine.RegisterPrototype(new VnActorState_Behaviour_FOLLOW());
    machine.RegisterPrototype(new VnActorState_Behaviour_MOVE_AWAY());
    machine.RegisterPrototype(new VnActorState_Behaviour_PATHFINDTO());
    machine.RegisterPrototype(new VnActorState_Behaviour_MOVE());
    machine.RegisterPrototype(new VnActorState_Behaviour_FACE());
    machine.RegisterPrototype(new VnActorState_Behaviour_DEAD());
}
