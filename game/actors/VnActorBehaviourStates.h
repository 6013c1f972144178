// The behaviour states of the actor's behaviour machine: what the actor
// wants (the player's control, waiting, patrolling and guarding, following
// and stepping away, moving to a target, facing, being dead), expressed
// through its motion values and switches of its action machine.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "game/actors/VnActorPath.h"
#include "game/actors/VnActorStateMachine.h"

class VnSgActorNode;
class VnNodeBase;
class VnRayProbe;

// PathFindToSubState
enum PathFindToSubState : int32_t
{
    PATHFIND_IDLE = 0,
    PATHFIND_GENERATEPATH = 1,
    PATHFIND_SLIDE_BACKPATH = 2,
    PATHFIND_FOLLOWINGPATH = 3,
    PATHFIND_FINAL_TURN = 4,
    PATHFIND_REACHEDGOAL = 5,
    PATHFIND_MOVING_AWAY = 6,
};
const char* VnPathFindSubStateName(int32_t iSubState);

class VnActorState_Behaviour_HUMANCONTROL : public VnBehaviourStateOf<VnActorState_Behaviour_HUMANCONTROL, 0>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
};

class VnActorState_Behaviour_DEFAULT : public VnBehaviourStateOf<VnActorState_Behaviour_DEFAULT, 1>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
};

class VnActorState_Behaviour_PATROL : public VnBehaviourStateOf<VnActorState_Behaviour_PATROL, 2>
{
public:
    void Update() override;
};

class VnActorState_Behaviour_GUARD : public VnBehaviourStateOf<VnActorState_Behaviour_GUARD, 3>
{
public:
    void Update() override;
};

class VnActorState_Behaviour_WAIT : public VnBehaviourStateOf<VnActorState_Behaviour_WAIT, 10>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
};

// Brings the actor to its target: a timed move carried by code, or following
// under the actor's own locomotion (the follow-target flag).
class VnActorState_Behaviour_PATHFINDTO : public VnActorStateBase
{
public:
    VnActorState_Behaviour_PATHFINDTO() : VnActorStateBase(12, ActorStateFamily::Behaviour) {}
    explicit VnActorState_Behaviour_PATHFINDTO(int32_t iId) : VnActorStateBase(iId, ActorStateFamily::Behaviour) {}
    VnActorStateBase* CreateInstance() const override { return new VnActorState_Behaviour_PATHFINDTO(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
    void DebugRender() override;

    // The target node: SaveTargetNode when set, else TargetNode.
    VnNodeBase* GetTargetNode() const;
    // False without a target of a kind that has a place (the sub-state becomes IDLE).
    bool GetTargetPosition(VnVector4& out);
    bool GetTargetFrame(VnMatrix44& out) const;
    // a = clamp(1 + (distance - 3) / 4, 0, 1) of the maximum speed, within the speed limits.
    float GetApproachSpeed() const;
    void RestoreMotionSettings();
    void PlanningStep();
    void TimedStep();
    // The timed move's heading at the sample: the path's, blended with the start's and goal's near the ends.
    void TurnAlongPath(VnMatrix44& local, const VnSplineSample& sample);
    void TrackingStep();
    void SteeringStep();
    void NudgeTowardsGoal(const VnVector4& position);
    void ArrivalStep();

    float m_fTimeToMove = 0.0f;
    float m_fElapsed = 0.0f;
    uint32_t m_uiSavedAnimMotion = 1;
    uint32_t m_uiCollision = 0;
    uint32_t m_uiFollowTarget = 0;
    VnActorPath m_path;
    VnVector4 m_vGoal{0.0f, 0.0f, 0.0f, 0.0f};
    VnMatrix44 m_goalFrame = VnMatrix44::MakeIdentity();
    VnMatrix44 m_startFrame = VnMatrix44::MakeIdentity();
    VnMatrix44 m_lastStepFrame = VnMatrix44::MakeIdentity();
    int32_t m_iSubState = PATHFIND_IDLE;
    float m_fDistanceToGoal = 0.0f;
    uint32_t m_uiMoving = 0;
    // The followed target went away: said once, the follower stands.
    bool m_bTargetLost = false;

protected:
    VnSgActorNode* Actor() const { return GetActor(); }
    // The entity's world translation in the buffer being rewritten (the previous frame's).
    VnVector4 PreviousPosition() const;
    VnVector4 CurrentPosition() const;
};

class VnActorState_Behaviour_FOLLOW : public VnActorState_Behaviour_PATHFINDTO
{
public:
    VnActorState_Behaviour_FOLLOW() : VnActorState_Behaviour_PATHFINDTO(9) {}
    VnActorStateBase* CreateInstance() const override { return new VnActorState_Behaviour_FOLLOW(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
};

class VnActorState_Behaviour_MOVE : public VnActorState_Behaviour_PATHFINDTO
{
public:
    VnActorState_Behaviour_MOVE() : VnActorState_Behaviour_PATHFINDTO(13) {}
    VnActorStateBase* CreateInstance() const override { return new VnActorState_Behaviour_MOVE(); }
};

class VnActorState_Behaviour_MOVE_AWAY : public VnActorState_Behaviour_PATHFINDTO
{
public:
    VnActorState_Behaviour_MOVE_AWAY() : VnActorState_Behaviour_PATHFINDTO(14) {}
    VnActorStateBase* CreateInstance() const override { return new VnActorState_Behaviour_MOVE_AWAY(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;

private:
    void StepBackOrWalk();
};

class VnActorState_Behaviour_FACE : public VnBehaviourStateOf<VnActorState_Behaviour_FACE, 25>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    VnVector4 m_vStart{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vTarget{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fElapsed = 0.0f;
    uint32_t m_uiSavedTurnOnSpot = 0;
};

class VnActorState_Behaviour_DEAD : public VnBehaviourStateOf<VnActorState_Behaviour_DEAD, 8>
{
public:
    VnActorState_Behaviour_DEAD() = default;
    ~VnActorState_Behaviour_DEAD() override;
    VnActorState_Behaviour_DEAD(const VnActorState_Behaviour_DEAD&) = delete;
    VnActorState_Behaviour_DEAD& operator=(const VnActorState_Behaviour_DEAD&) = delete;
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
    // Whether anything but the actor's own body lies within two metres ahead of it.
    bool BodyAhead(const VnSgActorNode& actor);

    float m_fElapsed = 0.0f;
    int32_t m_iCounter = 0;
    VnRayProbe* m_pProbe = nullptr; // made at the first look ahead, registered with the physics world
};
