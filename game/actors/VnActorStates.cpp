/*
 * Supplies the names of behaviours and states, and fills the actor's two machines with their stock
 * state classes. VnActorStateBase::GetName ends up in VnActorStateName, which searches the table
 * of the state's family. The registration functions hand newly allocated prototypes to an
 * ActorStateMachine, which owns them from then on and must have had its Init call first. Names and
 * registration are independent: a state class without a table entry still runs but shows the
 * fallback name, and an entry alone does not make an id available to Switch.
 */
#include "game/actors/VnActorStates.h"

// Indexed directly by ActorBehaviourId, so the order must follow the enumeration: entry 15 is
// CUSTOM_0, entry 24 CUSTOM_9 and entry 25 FACE. Leaving a name out would shift the later ones and
// leave a null pointer at the end.
const char* const g_apcActorBehaviourNames[BEHAVIOUR_COUNT] = {
    "HUMANCONTROL", "DEFAULT",  "PATROL",   "GUARD",    "INVESTIGATE", "PURSUE",     "ATTACK",
    "ATTACKED",     "DEAD",     "FOLLOW",   "WAIT",     "EVADE",       "PATHFINDTO", "MOVE",
    "MOVE_AWAY",    "CUSTOM_0", "CUSTOM_1", "CUSTOM_2", "CUSTOM_3",    "CUSTOM_4",   "CUSTOM_5",
    "CUSTOM_6",     "CUSTOM_7", "CUSTOM_8", "CUSTOM_9", "FACE"};

namespace
{
// The id is stored with the name, so a table may have gaps and its order does not matter.
struct StateName
{
    int32_t iId;
    const char* pcName;
};

// The names the debug display has always shown, spellings included; an id
// left out has no state class of its own.
constexpr StateName kBehaviourStateNames[] = {
    {BEHAVIOUR_HUMANCONTROL, "VnActorBehaviour::HUMANCONTROL"},
    {BEHAVIOUR_DEFAULT, "VnActorBehaviour::DEFAULT"},
    {BEHAVIOUR_PATROL, "VnActorBehaviour::PATROL"},
    {BEHAVIOUR_GUARD, "VnActorBehaviour::GUARD"},
    {BEHAVIOUR_PURSUE, "VnActorBehaviour::PURSUE"},
    {BEHAVIOUR_ATTACK, "VnActorBehaviour::ATTACK"},
    {BEHAVIOUR_DEAD, "VnActorBehaviour::DEAD"},
    {BEHAVIOUR_FOLLOW, "VnActorBehaviour::FOLLOW"},
    {BEHAVIOUR_WAIT, "VnActorBehaviour::WAIT"},
    {BEHAVIOUR_PATHFINDTO, "VnActorBehaviour::PATHFINDTO"},
    {BEHAVIOUR_MOVE, "VnActorBehaviour::MOVE"},
    {BEHAVIOUR_MOVE_AWAY, "VN_ACTOR_BEHAVIOUR_MOVE_AWAY"},
    {BEHAVIOUR_FACE, "VnActorBehaviour::FACE"},
};

// Action ids have gaps, such as 4, 5 and 12, so position cannot stand for the id here. The last
// two entries use plain numbers because ActorActionId has no enumerators for them.
constexpr StateName kActionStateNames[] = {
    {ACTION_RESTING, "VN_ACTOR_ACTION_RESTING"},
    {ACTION_MOVING, "VN_ACTOR_ACTION_MOVING"},
    {ACTION_STEP_LEFT, "VN_ACTOR_ACTION_STEP_LEFT"},
    {ACTION_STEP_RIGHT, "VN_ACTOR_ACTION_STEP_RIGHT"},
    {ACTION_STEP_BACK, "VN_ACTOR_ACTION_STEP_BACK"},
    {ACTION_TURN90_L, "VN_ACTOR_ACTION_TURN_90_L"},
    {ACTION_TURN90_R, "VN_ACTOR_ACTION_TURN90_R"},
    {ACTION_TURN180_L, "VN_ACTOR_ACTION_TURN_180_L"},
    {ACTION_TURN180_R, "VN_ACTOR_ACTION_TURN_180_R"},
    {ACTION_WOBBLE_FRONT, "VN_ACTOR_ACTION_WOBBLE_FRONT"},
    {ACTION_MOVE_TO_STEALTH, "VN_ACTOR_ACTION_MoveToStealth"},
    {ACTION_STEALTH_TO_MOVE, "VN_ACTOR_ACTION_StealthToMove"},
    {ACTION_STEALTH, "VN_ACTOR_ACTION_STEALTH"},
    {ACTION_CLIMB_1M, "VN_ACTOR_ACTION_CLIMB_1M"},
    {ACTION_DROP_1M, "VN_ACTOR_ACTION_DROP_1M"},
    {ACTION_JUMP_2M, "VN_ACTOR_ACTION_JUMP_2M"},
    {ACTION_INTERACT_1M, "VN_ACTOR_ACTION_INTERACT_1M"},
    {ACTION_DEATH, "VN_ACTOR_ACTION_DEATH"},
    // The foes' own actions (ACTION_CUSTOM_0 and ACTION_CUSTOM_2 of the enemy kinds).
    {28, "VnActorAction::CUSTOM_0"},
    {29, "VnActorAction::CUSTOM_2"},
};
} // namespace

// The family must be known because the same id means different things: 8 is DEAD as a behaviour
// and TURN90_R as an action. Behaviour 4 has no entry and gets the fallback, so the result is
// never null. The strings are literals and must not be freed.
const char* VnActorStateName(ActorStateFamily family, int32_t iId)
{
    // Generic over the table because the two arrays differ in length and therefore in type.
    auto find = [iId](const auto& table) -> const char* {
        for (const StateName& entry : table)
            if (entry.iId == iId) return entry.pcName;
        return nullptr;
    };
    const char* pc = nullptr;
    if (family == ActorStateFamily::Behaviour) pc = find(kBehaviourStateNames);
    if (family == ActorStateFamily::Action) pc = find(kActionStateNames);
    return pc ? pc : "VnActorStateBase";
}

namespace
{
// The name has to be set before RegisterPrototype, which deletes the state when its id is already
// taken or out of range; p must not be touched after that call.
template <typename T>
void RegisterAnimated(ActorStateMachine& machine, const char* pcAnimation)
{
    auto* p = new T();
    p->SetAnimationName(pcAnimation);
    machine.RegisterPrototype(p);
}
} // namespace

// An id that already has a prototype keeps it, and the state made here is deleted. A second call
// on the same machine therefore changes nothing.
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

// PURSUE and ATTACK have display names but are not registered here, so Switch returns 0 for them
// unless a prototype was registered elsewhere. The machine's range must cover the highest id, or
// that state is deleted instead of kept.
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
