// The behaviour states the enemy kinds share: DEFAULT (back to the saved
// behaviour on the fourth frame), and the bases of PATROL and PURSUE, which
// walk the foe's path, raise its alert level and hand over between patrol,
// pursuit and attack. A kind derives its PATROL and PURSUE from these and
// supplies the movement, the look-around and the alerted stop.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "game/actors/VnActorStates.h"

class VnFoeController;

// The foe controller of the state's actor, or null when the actor has none.
VnFoeController* VnGetFoeController(const VnActorStateBase& state);
// The game manager's delays ("PursueDelay", "GuardDelay"), their defaults without one.
float VnFoePursueDelay();
float VnFoeGuardDelay();
// Alert level 1 when a warning sensor detects someone, else 0 (the events with it).
void VnFoeUpdateWatchAlert(VnSgActorNode& actor);
// A behaviour hands the foe back to its walk: the controller's queued states dropped, the walking action on top.
void VnFoeReturnToWalk(VnSgActorNode& actor);

class FoeActorBehaviour_DEFAULT : public VnBehaviourStateOf<FoeActorBehaviour_DEFAULT, BEHAVIOUR_DEFAULT>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;

    uint8_t m_uiCountdown = 3;
};

class FoeActorBehaviour_PATROL : public VnActorStateBase
{
public:
    FoeActorBehaviour_PATROL() : VnActorStateBase(BEHAVIOUR_PATROL, ActorStateFamily::Behaviour) {}

    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;
    void DebugRender() override;

    // One frame of walking toward the look-ahead point (direction from the actor, XZ).
    virtual void PatrolMove(const VnVector4& direction) = 0;
    // One frame of the look-around; the kind clears m_uiLookAround when it ends.
    virtual void PatrolPause() = 0;
    // One frame of the alerted stop; bFirst on its first frame, fTime the pause left.
    virtual void PatrolAlert(float fTime, int bFirst) = 0;

    float m_fAlertPause = 0.0f;
    uint32_t m_uiLookAround = 0;
    uint32_t m_uiLastPauseSegment = 0;
    // Where the shared look-around stands (LookAroundStep's step), from 0 each time the patrol is entered.
    uint32_t m_uiLookStep = 0;

protected:
    // The look-around the Metraman and the Kroval share, one step a frame (ruiStep 0 to 3): the head
    // turns to half the angle one way in a quarter of the time, to the other way in half of it and back
    // to 0 in the last quarter, each turn once the one before has finished; then the look-around ends.
    void LookAroundStep(uint32_t& ruiStep, float fTime, float fAngle);
    // The gliding foes' patrol walk: one frame toward the look-ahead point at fSpeed (metres a second).
    void GlideToward(const VnVector4& direction, float fSpeed);
    // The opening of a gliding foe's look-around frame: the actor stops where it stands. The foe's controller, or
    // null (and nothing done) while the actor or its controller is missing.
    VnFoeController* StopToLookAround();

private:
    void UpdateAlertPause();
};

class FoeActorBehaviour_PURSUE : public VnActorStateBase
{
public:
    FoeActorBehaviour_PURSUE() : VnActorStateBase(BEHAVIOUR_PURSUE, ActorStateFamily::Behaviour) {}

    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;
    void DebugRender() override;

    virtual void PursueMove(const VnVector4& direction) = 0;
    virtual void PursueStop() = 0;
    // The kind stands still on purpose (to shoot): not stuck, so its path stays.
    virtual bool IsHoldingStill() const { return false; }
    void ReturnToPatrol();

    VnVector4 m_vGoal{0.0f, 0.0f, 0.0f, 0.0f};
    // Where the entity stood in the two frames before (the stall test).
    VnVector4 m_vLast{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vBeforeLast{0.0f, 0.0f, 0.0f, 0.0f};

private:
    void DropPath();
};
