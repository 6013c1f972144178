/*
 * Runs a walking foe through four behaviours, GUARD, PATROL, PURSUE and ATTACK, which choose the
 * animation states themselves while one custom action stays beneath them. Each frame UpdateFoe
 * updates the controller, then the actor, then plays footsteps from the sounds found after
 * loading. The behaviours read the warning and danger sensors, and pace their shots with an
 * animation record: a shot waits until the raise or recoil it holds has finished. The exits and
 * ATTACK's entry depend on each other, since an arm already raised is handed over rather than
 * lowered and raised again.
 */
#include "game/enemies/VnMetramanNodes.h"

#include <string>

#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorActionStates.h"

// ---------------------------------------------------------------------------
// Shared by the kinds

void VnFindFoeSounds(VnSgActorNode& actor, const char* pcKind, VnNodeRef* pSounds)
{
    // The order must match the Sound enum, because the index found here is the index used later.
    // The four plods must also stay together at the end, since PlayFootstep takes them as a run of
    // four.
    static const char* const kNames[Corvane_SgMetramanActorNode::SOUND_COUNT] = {
        "_Audio_Stun",  "_Audio_Arms_Up", "_Audio_Arms_Down", "_Audio_Search",
        "_Audio_Plod1", "_Audio_Plod2",   "_Audio_Plod3",     "_Audio_Plod4"};
    // The kind is put before each name, so "Metraman" gives "Metraman_Audio_Stun" for entry 0. The
    // search starts at the actor's parent, and pSounds must have room for all eight results.
    for (int i = 0; i < Corvane_SgMetramanActorNode::SOUND_COUNT; ++i)
        pSounds[i] = VnFindNodeByNameFragment((std::string(pcKind) + kNames[i]).c_str(), actor.GetParent());
}

void VnStopFoeSounds(VnNodeRef* pSounds, int iCount)
{
    for (int i = 0; i < iCount; ++i)
        if (pSounds[i]) pSounds[i]->StopTrigger();
}

// The state is marked finished even when there is no actor. The return to the walk is left out
// when ATTACK follows, because its OnEnter looks for a raise or recoil still running and waits for
// that instead of starting a new one.
void VnFoeGuardExit(VnActorStateBase& state, VnActorStateBase* pNext)
{
    state.SetStatus(ACTOR_STATE_FINISHED);
    VnSgActorNode* pActor = state.GetActor();
    if (!pActor || !pNext || !pActor->GetAnimController() || pNext->GetId() == BEHAVIOUR_ATTACK) return;
    VnFoeReturnToWalk(*pActor);
}

namespace metraman
{
void TurnTorsoAndHead(VnFoeController& foe, float fBearing)
{
    foe.m_Torso.SetTarget(fBearing, 1.0f);
    foe.m_Head.SetTarget(fBearing, 1.0f);
}
} // namespace metraman

// ---------------------------------------------------------------------------
// The node pair

void Corvane_SgMetramanActorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgActorNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnDeclareFoeGuardAttributes(pTable, m_Foe);
}

int Corvane_SgMetramanActorNode::OnInit()
{
    // The single action registered here carries ACTION_CUSTOM_0, the id that GUARD and PATROL
    // switch the action machine to.
    InitFoeStates({new MetramanActorAction_CUSTOM()},
                  {new MetramanActorBehaviour_GUARD(), new MetramanActorBehaviour_PATROL(),
                   new MetramanActorBehaviour_PURSUE(), new MetramanActorBehaviour_ATTACK()});
    return 1;
}

void Corvane_SgMetramanActorNode::OnPostLoad()
{
    // The Metraman's bolt stays where it was fired while it charges.
    PostLoadFoe(0);
    VnFindFoeSounds(*this, "Metraman", m_aSounds);
}

// pPlods must point at four sound references in a row. The walk depth is set before the actor's
// update and the spring stiffness after it, so kSpeedSpringStiffness is what stands at the end of
// the call.
void Corvane_SgMetramanActorNode::UpdateFoe(VnSgActorNode& actor, VnFoeController& controller, VnNodeRef* pPlods)
{
    VnWindowServices::GetInstance().AppendLateUpdate(&actor);
    controller.Update();
    // A walk the behaviours steer (not carried by the animation) still sets the walk's depth by the speed, so
    // that the legs stride as the foe moves rather than standing at rest while it slides.
    if (!actor.GetAnimMotion()) actor.Movement().SetAnimDepthFromSpeed();
    // The call names the base class on purpose: a virtual Update() on a Metraman would come
    // straight back into UpdateFoe and recurse without end.
    actor.VnSgActorNode::Update();
    actor.Movement().SetSpeedSpringStiffness(Corvane_SgMetramanActorNode::kSpeedSpringStiffness);
    // A plod at each foot whose probe reports it down (hit now, not in the cast before), left then right, once the
    // actor's eight probes exist.
    if (actor.m_Physics.GetRayCount() != 8) return;
    for (int i = 0; i < 2; ++i)
        if (actor.m_Physics.IsFootJustDown(i)) PlayFootstep(pPlods);
}

// Gathers the plods that are not enabled and triggers one at random, so a sound still playing is
// not restarted. With the first and third busy, apFree holds the second and fourth and the draw is
// from 0 to 1. When all four are busy the step is silent.
void Corvane_SgMetramanActorNode::PlayFootstep(VnNodeRef* pPlods)
{
    VnNodeBase* apFree[4];
    int32_t n = 0;
    for (int i = 0; i < 4; ++i)
        if (pPlods[i] && !pPlods[i]->HasBaseFlags(VN_BF_ENABLED)) apFree[n++] = pPlods[i].Get();
    if (n == 0) return;
    const int32_t i = n == 1 ? 0 : VnRandomIntRange(0, n - 1);
    apFree[i < 0 || i >= n ? 0 : i]->Trigger();
}

void Corvane_SgMetramanActorNode::Update() { UpdateFoe(*this, m_Foe, &m_aSounds[SOUND_PLOD1]); }

// ---------------------------------------------------------------------------
// States

void VnFoeEnterMoveAction(VnActorStateBase& action)
{
    action.SetStatus(ACTOR_STATE_READY);
    if (VnSgActorNode* pActor = action.GetActor()) VnFoePlayState(*pActor, "_Move", VN_AC_MODE_CROSS_FADE);
}

// Phase 0 runs Watch and any other value runs Shoot. Everything the last guard left behind is
// reset, so a new guard starts by watching with its first swing to the positive side.
void MetramanActorBehaviour_GUARD::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    m_uiPhase = 0;
    m_uiSweepNegative = 0;
    m_record.Clear();
    m_fShootDelay = 0.0f;
    if (VnSgActorNode* pActor = GetActor())
        pActor->m_ActionMachine.SwitchUnlessTop(ACTION_CUSTOM_0, ACTOR_SWITCH_REPLACE);
}

void MetramanActorBehaviour_GUARD::OnExit(VnActorStateBase* pNext) { VnFoeGuardExit(*this, pNext); }

void MetramanActorBehaviour_GUARD::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    if (m_uiPhase == 0)
        Watch(*pActor, *pFoe);
    else
        Shoot(*pActor, *pFoe);
}

void MetramanActorBehaviour_GUARD::Watch(VnSgActorNode& actor, VnFoeController& foe)
{
    VnFoeUpdateWatchAlert(actor);
    // The head sweep: a new swing each time the last one ends.
    if (foe.m_Head.IsFinished()) {
        // h is half the guard angle, m a third of that, and c the head's present angle. The swing
        // turns round when less than m is left on its side. With Guard_Angle 90, h is 45 and m is
        // 15: from c = 0 the head goes to 45, where no room is left, so the flag flips, g becomes
        // 90 and the next target is -45.
        const float h = foe.Guard_Angle * 0.5f, m = h / 3.0f, c = foe.m_Head.m_fCurrent;
        if (m_uiSweepNegative ? m > h + c : m > h - c) m_uiSweepNegative ^= 1u;
        float g = m_uiSweepNegative ? h + c : h - c;
        // Here the swing stops at a random point short of the limit. The turn-round test above has
        // already left at least m of room, so the range runs upwards from m.
        if (foe.Guard_Pause == 1) g = VnRandomFloatRange(m, g);
        foe.m_Head.SetTarget(m_uiSweepNegative ? c - g : c + g, foe.Guard_Time);
    }
    if (actor.IsAnySensorTriggered(kFoeWarningSensors, 3)) {
        const float b = actor.GetBearingTo(foe.GetTargetLocatorPosition());
        // The shot has to wait for both this delay and the raise recorded below, whichever takes
        // longer.
        m_fShootDelay = VnFoeGuardDelay();
        metraman::TurnTorsoAndHead(foe, b);
        m_record = VnFoePlayState(actor, "_IdleToShoot", VN_AC_MODE_CROSS_FADE);
        m_uiPhase = 1;
    }
}

// Keeps the arm up until the warning sensors are empty, and only then lowers it and goes back to
// Watch. That test comes before the danger test, so a frame with empty warning sensors ends the
// aim without looking at the danger sensors.
void MetramanActorBehaviour_GUARD::Shoot(VnSgActorNode& actor, VnFoeController& foe)
{
    const float fDt = foe.FrameTime();
    m_record.Advance(fDt);
    // Clamping at zero is what makes the exact comparison with 0.0f below work: 0.03 left and a
    // frame of 0.05 gives 0, not -0.02. It then stays at zero, so later shots are paced by the
    // recoil alone.
    m_fShootDelay = m_fShootDelay - fDt > 0.0f ? m_fShootDelay - fDt : 0.0f;
    if (!actor.FindSensorTarget(kFoeWarningSensors, 3)) actor.AI().SetAlertLevel(ACTOR_ALERT_AMBER);
    if (!actor.IsAnySensorActive(kFoeWarningSensors, 3)) {
        VnFoePlayState(actor, "_ShootToIdle", VN_AC_MODE_CROSS_FADE);
        VnFoePlayState(actor, "_Move", VN_AC_MODE_FOLLOW);
        m_uiPhase = 0;
        return;
    }
    if (actor.IsAnySensorTriggered(kFoeDangerSensors, 2)) {
        m_pMachine->Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
        return;
    }
    if (m_record.IsFinished() && m_fShootDelay == 0.0f) {
        // The aim follows the target even when no shot comes of it. If no warning sensor is full,
        // the record stays finished and the test is made again next frame.
        metraman::TurnTorsoAndHead(foe, actor.GetBearingToNode(foe.GetTargetLocator()));
        if (actor.IsAnySensorTriggered(kFoeWarningSensors, 3)) {
            foe.Fire(nullptr);
            m_record = VnFoePlayState(actor, "_ShootRecoil", VN_AC_MODE_CROSS_FADE);
            actor.AI().SetAlertLevel(ACTOR_ALERT_RED);
        }
    }
}

void MetramanActorBehaviour_PATROL::OnEnter(VnActorStateBase* pPrevious)
{
    FoeActorBehaviour_PATROL::OnEnter(pPrevious);
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    // Both branches lead to "_Move": entering the custom action cross-fades it in, but when that
    // action is already on top the state has to be played directly.
    if (pActor->m_ActionMachine.TopId() == ACTION_CUSTOM_0)
        VnFoePlayState(*pActor, "_Move", VN_AC_MODE_CROSS_FADE);
    else
        pActor->m_ActionMachine.Switch(ACTION_CUSTOM_0, ACTOR_SWITCH_REPLACE);
}

void MetramanActorBehaviour_PATROL::OnExit(VnActorStateBase* pNext)
{
    FoeActorBehaviour_PATROL::OnExit(pNext);
    VnSgActorNode* pActor = GetActor();
    // PURSUE carries on from the patrol's animation, so the return to the walk is skipped for it.
    if (!pActor || !pNext || !pActor->GetAnimController() || pNext->GetId() == BEHAVIOUR_PURSUE) return;
    VnFoeReturnToWalk(*pActor);
}

void MetramanActorBehaviour_PATROL::PatrolMove(const VnVector4& direction) { GlideToward(direction, 1.0f); }

void MetramanActorBehaviour_PATROL::PatrolPause()
{
    if (VnFoeController* pFoe = StopToLookAround())
        LookAroundStep(m_uiLookStep, pFoe->Patrol_Pause_Time, pFoe->Patrol_Pause_Angle);
}

// Works only on the first call of an alert. The target speed is zero while facing and move
// direction are both set towards the target, so the foe turns on the spot as its head goes back to
// zero over fTime.
void MetramanActorBehaviour_PATROL::PatrolAlert(float fTime, int bFirst)
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!bFirst || !pActor || !pFoe) return;
    pActor->Movement().SetTargetSpeed(0.0f);
    VnSgTransformNode* pTransform = pActor->GetTransform();
    const VnVector4 from =
        pTransform ? pTransform->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4();
    VnVector4 v = pFoe->GetTargetLocatorPosition() - from;
    v.w = 0.0f;
    pActor->SetFacingDirection(v);
    pActor->Movement().SetMoveDirection(v);
    pFoe->m_Head.SetTarget(0.0f, fTime);
}

void MetramanActorBehaviour_PURSUE::OnEnter(VnActorStateBase* pPrevious)
{
    FoeActorBehaviour_PURSUE::OnEnter(pPrevious);
    m_record.Clear();
}

void MetramanActorBehaviour_PURSUE::OnExit(VnActorStateBase* pNext)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    VnSgActorNode* pActor = GetActor();
    if (!pActor || !pNext || !pActor->GetAnimController()) return;
    // Neither needs the walk restored: PATROL brings in "_Move" on entry, and ATTACK can take over
    // the raise or recoil this pursuit has started.
    if (pNext->GetId() == BEHAVIOUR_PATROL || pNext->GetId() == BEHAVIOUR_ATTACK) return;
    VnFoeReturnToWalk(*pActor);
}

// The record doubles as the arm's state: unset means lowered, set but unfinished means a raise or
// recoil is running, and finished means the next shot may go. It also feeds IsHoldingStill. Losing
// sight clears it, so the next sighting starts with a full raise.
void MetramanActorBehaviour_PURSUE::PursueMove(const VnVector4& direction)
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    m_record.Advance(pFoe->FrameTime());
    if (pActor->FindSensorTarget(kFoeWarningSensors, 3)) {
        // In sight: stop and shoot, once per recoil.
        pActor->Movement().SetTargetSpeed(0.0f);
        if (!m_record.IsSet()) {
            m_record = VnFoePlayState(*pActor, "_IdleToShoot", VN_AC_MODE_CROSS_FADE);
        } else if (m_record.IsFinished()) {
            pFoe->Fire(nullptr);
            m_record = VnFoePlayState(*pActor, "_ShootRecoil", VN_AC_MODE_CROSS_FADE);
        }
        return;
    }
    pActor->MoveInDirection(direction, 1.0f);
    if (m_record.IsSet()) {
        m_record.Clear();
        VnFoePlayState(*pActor, "_ShootToIdle", VN_AC_MODE_CROSS_FADE);
        VnFoePlayState(*pActor, "_Move", VN_AC_MODE_FOLLOW);
    }
}

void MetramanActorBehaviour_PURSUE::PursueStop()
{
    if (VnSgActorNode* pActor = GetActor()) pActor->Movement().SetTargetSpeed(0.0f);
    ReturnToPatrol();
}

void MetramanActorBehaviour_ATTACK::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    // Both are emptied before the actor check, so without an actor Update finds no record set and
    // does nothing.
    m_record.Clear();
    m_target.Release();
    if (!pActor) return;
    pActor->AI().SetAlertLevel(ACTOR_ALERT_RED);
    // A raise into aim or a recoil already running is waited for; anything else (the walk, which loops and
    // would never end) gives way to the raise into aim.
    VnSgAnimControllerNode* pController = pActor->GetAnimController();
    VnAnimControllerState* pCurrent = pController ? pController->GetActiveHead() : nullptr;
    if (vn_actor_actions::StateNameContains(pCurrent, "_IdleToShoot") ||
        vn_actor_actions::StateNameContains(pCurrent, "_ShootRecoil")) {
        // The record is filled by hand because the state was started by the previous behaviour,
        // and Update must wait for its end as if it had been played here.
        m_record.bSet = true;
        m_record.pRecord = pCurrent;
    } else {
        m_record = VnFoePlayState(*pActor, "_IdleToShoot", VN_AC_MODE_CROSS_FADE);
    }
    m_target = pActor->FindSensorTarget(kFoeDangerSensors, 2);
}

// Fires one shot for each entry: clearing the record at the end makes later calls return at the
// first check.
void MetramanActorBehaviour_ATTACK::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe || !m_record.IsSet()) return;
    m_record.Advance(pFoe->FrameTime());
    if (!m_record.IsFinished()) return;
    // The target seen when the attack began; one that has left the scene gets a straight shot.
    auto* pTarget = VnNodeAs<VnSgActorNode>(m_target.Get());
    // With no target the result is nullptr whichever way the test goes.
    pFoe->Fire(VnFoeIsActorGone(pTarget) ? nullptr : pTarget);
    VnFoePlayState(*pActor, "_ShootRecoil", VN_AC_MODE_CROSS_FADE);
    m_record.Clear();
}

void MetramanActorBehaviour_ATTACK::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    VnSgActorNode* pActor = GetActor();
    m_target.Release();
    if (!pActor || !pActor->GetAnimController()) return;
    VnFoeReturnToWalk(*pActor);
}
