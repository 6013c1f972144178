/*
 * Moves a foe between patrol, pursuit and attack. Each frame a state reads the actor's sensors,
 * sets the alert level and may switch the behaviour machine; otherwise it takes a look-ahead point
 * from the controller's path and hands the direction to a virtual method of the kind, which does
 * the moving. Patrol and pursuit share the one path held by the controller, so each sets it up
 * anew when entered. Sensing, the target locator and the head's turning are advanced by the
 * controller, not here.
 */
#include "game/enemies/VnFoeBehaviours.h"

#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnFoeAnimRecord.h"
#include "game/enemies/VnFoeController.h"
#include "game/rules/VnAdventureGameManager.h"

namespace foe_behaviours
{
// The entity's position in one frame buffer (w 0).
VnVector4 EntityPosition(const VnSgActorNode& actor, uint32_t uiBuffer)
{
    VnSgTransformNode* p = actor.GetEntityTransform();
    VnVector4 v = p ? p->GetWorldMatrix(uiBuffer).vTran : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    v.w = 0.0f;
    return v;
}

// Only w is dropped; the height stays in, so a length taken from the result is a distance in three
// dimensions.
VnVector4 Flat(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }
} // namespace foe_behaviours

VnFoeController* VnGetFoeController(const VnActorStateBase& state)
{
    // The cast is unchecked: whatever the actor holds as its foe controller must be a
    // VnFoeController, which is what VnFoeController::SetOwner stores there.
    VnSgActorNode* pActor = state.GetActor();
    return pActor ? static_cast<VnFoeController*>(pActor->GetFoeController()) : nullptr;
}

float VnFoePursueDelay()
{
    VnAdventureGameManager* p = VnAdventureGameManager::GetInstance();
    return p ? p->GetPursueDelay() : 3.0f;
}

float VnFoeGuardDelay()
{
    VnAdventureGameManager* p = VnAdventureGameManager::GetInstance();
    return p ? p->GetGuardDelay() : 1.5f;
}

void VnFoeUpdateWatchAlert(VnSgActorNode& actor)
{
    const bool bSeen = actor.FindSensorTarget(kFoeWarningSensors, 3) != nullptr;
    actor.AI().SetAlertLevel(bSeen ? ACTOR_ALERT_AMBER : ACTOR_ALERT_GREEN);
}

void VnFoeReturnToWalk(VnSgActorNode& actor)
{
    // The queue is emptied before the switch, so that a state queued by the walking action as it
    // starts is not dropped with the old ones.
    VnFoeClearPendingStates(actor);
    actor.m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
}

// ---------------------------------------------------------------------------
// DEFAULT

void FoeActorBehaviour_DEFAULT::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    m_uiCountdown = 3;
}

void FoeActorBehaviour_DEFAULT::Update()
{
    // The count goes 3, 2, 1, 0 over three updates that do nothing else; the fourth finds 0 and
    // reverts.
    if (m_uiCountdown != 0) {
        --m_uiCountdown;
        return;
    }
    if (VnSgActorNode* pActor = GetActor()) pActor->RevertToSavedBehaviour();
}

// ---------------------------------------------------------------------------
// PATROL

void FoeActorBehaviour_PATROL::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnFoeController* pFoe = VnGetFoeController(*this);
    VnSgActorNode* pActor = GetActor();
    // These are reset before the null check, so a foe without a controller does not keep values
    // from an earlier patrol.
    m_fAlertPause = 0.0f;
    m_uiLookAround = 0;
    m_uiLastPauseSegment = 0;
    m_uiLookStep = 0;
    if (!pFoe || !pActor) return;
    pFoe->FindPatrolSpline();
    // FindPatrolSpline has just set up an approach to the spline's start. A foe saved while on the
    // spline skips it and goes on from its stored fraction, unless it is to return to its origin
    // on load.
    if (pFoe->OnPatrolSpline == 1 && !pActor->ReturnToOriginOnLoad && pFoe->m_pPatrolSpline) {
        VnActorPath& path = pFoe->m_Path;
        path.Start(pFoe->m_pPatrolSpline, pFoe->PatrolSplineTime);
        // The segment it resumes in counts as visited, or the foe would stop to look around as
        // soon as it is loaded.
        if (path.HasPath()) m_uiLastPauseSegment = path.m_sample.m_uiSegment;
    }
}

void FoeActorBehaviour_PATROL::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    // With the flag cleared, the next entry takes the approach path instead of resuming at the
    // stored PatrolSplineTime.
    if (VnFoeController* pFoe = VnGetFoeController(*this)) pFoe->OnPatrolSpline = 0;
}

void FoeActorBehaviour_PATROL::GlideToward(const VnVector4& direction, float fSpeed)
{
    if (VnSgActorNode* pActor = GetActor()) pActor->MoveInDirection(direction, fSpeed);
}

VnFoeController* FoeActorBehaviour_PATROL::StopToLookAround()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return nullptr;
    pActor->Movement().SetTargetSpeed(0.0f);
    return pFoe;
}

void FoeActorBehaviour_PATROL::LookAroundStep(uint32_t& ruiStep, float fTime, float fAngle)
{
    // With fTime 4 and fAngle 60 the head goes to 30 in 1 s, to -30 in 2 s and back to 0 in 1 s,
    // the same average speed throughout. Only the targets are set here; the controller's
    // LateUpdate does the turning.
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pFoe) return;
    VnFoeRotator& head = pFoe->m_Head;
    if (ruiStep == 0) {
        head.SetTarget(fAngle * 0.5f, fTime * 0.25f);
        ruiStep = 1;
        return;
    }
    if (!head.IsFinished()) return;
    if (ruiStep == 1) {
        head.SetTarget(-fAngle * 0.5f, fTime * 0.5f);
        ruiStep = 2;
    } else if (ruiStep == 2) {
        head.SetTarget(0.0f, fTime * 0.25f);
        ruiStep = 3;
    } else {
        // Both are cleared together: the flag lets Update walk on, and step 0 makes the next
        // look-around start from its first turn.
        m_uiLookAround = 0;
        ruiStep = 0;
    }
}

void FoeActorBehaviour_PATROL::UpdateAlertPause()
{
    // Used below without a check: Update, the caller, has already returned if there is no actor.
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    m_fAlertPause -= pFoe ? pFoe->FrameTime() : 0.0f;
    // A danger sensor cuts the pause short. Setting exactly 0 also makes the equality test below
    // reliable.
    if (m_fAlertPause <= 0.0f || pActor->IsAnySensorTriggered(kFoeDangerSensors, 2)) m_fAlertPause = 0.0f;
    // The kind is called on the last frame too, with 0 left, before the switch to pursuit.
    PatrolAlert(m_fAlertPause, 0);
    if (m_fAlertPause == 0.0f) m_pMachine->Switch(BEHAVIOUR_PURSUE, ACTOR_SWITCH_REPLACE);
}

void FoeActorBehaviour_PATROL::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    // 1. The alerted stop runs out first.
    if (m_fAlertPause != 0.0f) {
        UpdateAlertPause();
        return;
    }
    // 2. Amber while a warning sensor sees someone, else green.
    VnFoeUpdateWatchAlert(*pActor);
    // 3. A full warning sensor stops the foe for the pursuit delay.
    if (pActor->IsAnySensorTriggered(kFoeWarningSensors, 3)) {
        pActor->Movement().SetTargetSpeed(0.0f);
        // From the next frame the test at the top of Update sees this value and skips everything
        // else until the pause has run out.
        m_fAlertPause = VnFoePursueDelay();
        PatrolAlert(m_fAlertPause, 1);
        return;
    }
    VnActorPath& path = pFoe->m_Path;
    // The path may also be the planned approach to the spline; only the spline it runs on tells
    // the two apart.
    const bool bOnPatrol = path.HasPath() && path.m_pSpline == pFoe->m_pPatrolSpline;
    // 4. Where on the patrol spline the foe is, for saved games.
    if (bOnPatrol) {
        pFoe->OnPatrolSpline = 1;
        pFoe->PatrolSplineTime = path.m_fFraction;
    } else {
        pFoe->OnPatrolSpline = 0;
    }
    // 6. Without a usable path the foe only looks around.
    if (!path.HasPath()) {
        // The flag is set again each frame, so a foe with a pause time looks around over and over;
        // with a pause time of 0 it just stands.
        if (pFoe->Patrol_Pause_Time != 0.0f) {
            m_uiLookAround = 1;
            PatrolPause();
        }
        return;
    }
    // 5. Along the path, with a look-around at each new segment of the patrol spline.
    const VnVector4 position = foe_behaviours::EntityPosition(*pActor, VnApplicationBase::GetUpdateIndex());
    if (path.m_fFraction != 1.0f) {
        const VnSplineSample& sample = path.GetLookAheadPoint(position, 0.9f, 1.0f, 2.0f);
        const VnVector4 direction = foe_behaviours::Flat(sample.m_vPosition - position);
        if (m_uiLookAround) {
            // The segment is stored as the look-around begins, so each change causes one stop:
            // going from segment 0 to 1 stops the foe once, and the next stop waits for segment 2.
            // Segments of the approach path do not count.
            PatrolPause();
        } else if (bOnPatrol && sample.m_uiSegment != m_uiLastPauseSegment && pFoe->Patrol_Pause_Time != 0.0f) {
            m_uiLookAround = 1;
            m_uiLastPauseSegment = sample.m_uiSegment;
            PatrolPause();
        } else {
            PatrolMove(direction);
        }
    } else if (!bOnPatrol) {
        // The approach path ended: on to the patrol spline.
        path.Start(pFoe->m_pPatrolSpline, 0.0f);
    } else {
        // The end of the patrol spline: the way back to its start.
        pFoe->FindPatrolSpline();
        // The last segment of this lap would differ from segment 0 and cause a stop right at the
        // start of the next one.
        m_uiLastPauseSegment = 0;
    }
}

void FoeActorBehaviour_PATROL::DebugRender()
{
    if (VnFoeController* pFoe = VnGetFoeController(*this)) pFoe->m_Path.DebugRender();
}

// ---------------------------------------------------------------------------
// PURSUE

void FoeActorBehaviour_PURSUE::DropPath()
{
    if (VnFoeController* pFoe = VnGetFoeController(*this)) pFoe->m_Path.Clear();
}

void FoeActorBehaviour_PURSUE::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    // The path may still be the patrol's spline, and must not be followed if no plan to the goal
    // can be made.
    DropPath();
    VnFoeController* pFoe = VnGetFoeController(*this);
    VnSgActorNode* pActor = GetActor();
    if (!pFoe || !pActor) return;
    m_vGoal = pFoe->GetTargetLocatorPosition();
    m_vLast = m_vBeforeLast = foe_behaviours::EntityPosition(*pActor, VnApplicationBase::GetUpdateIndex());
    pActor->PlanPathTo(pFoe->m_Path, m_vGoal);
}

void FoeActorBehaviour_PURSUE::ReturnToPatrol()
{
    if (m_pMachine) m_pMachine->Switch(BEHAVIOUR_PATROL, ACTOR_SWITCH_REPLACE);
}

void FoeActorBehaviour_PURSUE::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    // 1. Red while a warning sensor sees someone, else amber.
    const bool bSeen = pActor->FindSensorTarget(kFoeWarningSensors, 3) != nullptr;
    const uint32_t uiLevel = bSeen ? ACTOR_ALERT_RED : ACTOR_ALERT_AMBER;
    pActor->AI().SetAlertLevel(uiLevel);
    // 2. A player outside every stealth area is given up at once.
    auto* pControlled = VnNodeAs<VnSgActorNode>(VnActorPlayer::GetInstance().GetControlledActor());
    // Without a controlled actor this test is passed over and the chase goes on.
    if (pControlled && !pControlled->AI().StealthArea()) {
        m_pMachine->Switch(BEHAVIOUR_PATROL, ACTOR_SWITCH_REPLACE);
        return;
    }
    // 3. A full danger sensor: attack.
    if (pActor->IsAnySensorTriggered(kFoeDangerSensors, 2)) {
        pActor->Movement().SetTargetSpeed(0.0f);
        m_pMachine->Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
        return;
    }
    VnActorPath& path = pFoe->m_Path;
    // 4. A foe that came no closer to its path this frame drops the path. One
    // that stands still on purpose (a kind stopped to shoot) is not stuck: its
    // path stays, or it would give up the chase at its first shot.
    const VnVector4 now = foe_behaviours::EntityPosition(*pActor, VnApplicationBase::GetRenderIndex());
    // A fraction of 0 means the path has only just begun, so there is no progress to judge yet.
    if (path.HasPath() && path.m_fFraction != 0.0f && !IsHoldingStill()) {
        const VnVector4 sample = path.m_sample.m_vPosition;
        const float fNow = foe_behaviours::Flat(sample - now).LengthSq3(),
                    fBefore = foe_behaviours::Flat(sample - m_vLast).LengthSq3();
        // Both squared distances are to the same sample point: 3.9 after 4.0 keeps the path, 4.0
        // after 4.0 drops it. The negated test also drops it when a distance is not a number. The
        // foe then stops until the locator moves and step 6 plans again.
        if (!(fNow < fBefore)) DropPath();
    }
    // The older position has to be saved before m_vLast is overwritten.
    m_vBeforeLast = m_vLast;
    m_vLast = now;
    // 5. Along the path, or stop.
    if (path.HasPath()) {
        const VnVector4 position = foe_behaviours::EntityPosition(*pActor, VnApplicationBase::GetUpdateIndex());
        const VnSplineSample& sample = path.GetLookAheadPoint(position, 0.9f, 1.0f, 2.0f);
        if (path.m_fFraction == 1.0f) {
            // The goal is reached. Without a path the foe keeps calling PursueStop, which lets the
            // kind decide what follows.
            DropPath();
            PursueStop();
        } else {
            PursueMove(foe_behaviours::Flat(sample.m_vPosition - position));
        }
    } else {
        PursueStop();
    }
    // The stop may have handed over to another state.
    if (m_pMachine == nullptr || m_pMachine->GetTop() != this) return;
    // 6. The locator moved: a new plan.
    const VnVector4 goal = pFoe->GetTargetLocatorPosition();
    // The comparison is exact, so the smallest move brings a new plan. The controller places the
    // locator only while a sensor detects someone; a foe that loses sight therefore heads for the
    // last place seen.
    if (goal.x != m_vGoal.x || goal.y != m_vGoal.y || goal.z != m_vGoal.z) {
        DropPath();
        m_vGoal = goal;
        pActor->PlanPathTo(path, m_vGoal);
    }
}

void FoeActorBehaviour_PURSUE::DebugRender()
{
    VnFoeController* pFoe = VnGetFoeController(*this);
    VnSgActorNode* pActor = GetActor();
    if (!pFoe || !pActor) return;
    pFoe->m_Path.DebugRender();
    // The straight line to the goal is drawn even when there is no path to show.
    const VnVector4 line[2] = {foe_behaviours::EntityPosition(*pActor, VnApplicationBase::GetUpdateIndex()), m_vGoal};
    VnDebugLineDrawer::GetInstance().DrawLineListColour(2, line, 0xFFFFFF00u);
}
