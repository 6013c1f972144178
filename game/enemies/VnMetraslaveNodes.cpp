/*
 * Runs the guard, patrol, pursue, attack and follow behaviours of a foe by queueing named
 * animation states and steering the actor to match them. The OnExit of one behaviour leaves the
 * animation queue in the shape that the OnEnter of the next builds on, so such pairs have to be
 * changed together: PATROL hands PURSUE a walk-up, and GUARD, PURSUE and FOLLOW hand one to
 * ATTACK. The VnFoeAnimRecord members remember queued states, and whether a record is queued,
 * running or over decides when the code steers, restarts the walk or kills. ATTACK drives the two
 * arcs that the actor node looks up after loading.
 */
#include "game/enemies/VnMetraslaveNodes.h"

#include <vector>

#include "anim/VnAnimatorNodes.h"
#include "core/containers/VnString.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxLightning.h"
#include "game/actors/VnActorMaths.h"

namespace metraslave
{
// Facing and movement get the same direction, so the actor walks the way it looks. The vector is
// passed on at the length it comes in, and w is zeroed for the movement because this is a
// direction, not a point.
void Steer(VnSgActorNode& actor, const VnVector4& direction)
{
    actor.SetFacingDirection(direction);
    actor.Movement().SetMoveDirection(VnVector4(direction.x, direction.y, direction.z, 0.0f));
}

// The walking state's animations stop following the actor's speed and play out
// their cycle, so that the states queued after it start (a stand-in has no state).
void ReleaseDepthControl(VnFoeAnimRecord& record)
{
    if (record.pRecord) record.pRecord->ReleaseDepthControl();
}

// Takes null, since either arm may have no arc node; callers can pass m_pLeftArc and m_pRightArc
// unchecked.
void SetArcEnabled(VnSgSfxLightningNode* pArc, bool bOn)
{
    if (!pArc) return;
    if (bOn)
        pArc->SetBaseFlagBits(VN_BF_ENABLED);
    else
        pArc->ClearBaseFlagBits(VN_BF_ENABLED);
}

// Gives null when the state's actor is not a Metraslave or is absent, so callers test the result
// before they reach for arcs or sounds.
Corvane_SgMetraslaveActorNode* Owner(const VnActorStateBase& state)
{
    return VnNodeAs<Corvane_SgMetraslaveActorNode>(state.GetActor());
}

// Into ATTACK from a walk: the walk-attack's depth released, or the queue
// dropped, or the walk started again, then the swing into the attack.
} // namespace metraslave

void MetraslaveStride::StartStride(VnSgActorNode& actor)
{
    // The first state cross-fades over whatever plays now and the other two queue up behind it. Of
    // the three, the record of _WalkAttack is kept, because that is the state whose depth has to
    // be released later and whose running FOLLOW waits for before it steers.
    VnFoePlayState(actor, "_IntoWalk", VN_AC_MODE_CROSS_FADE);
    VnFoePlayState(actor, "_WalkToWalkAttack", VN_AC_MODE_FOLLOW);
    m_walkAttack = VnFoePlayState(actor, "_WalkAttack", VN_AC_MODE_FOLLOW);
    // Set as soon as the states are queued, not when _WalkAttack runs, so a caller that tests the
    // flag does not queue the walk a second time.
    m_uiWalking = 1;
}

void MetraslaveStride::StopStride(VnSgActorNode& actor, bool bSearch)
{
    // The release comes before the queueing: the walk-attack has to play out its cycle, or the
    // states that follow it would wait behind it.
    metraslave::ReleaseDepthControl(m_walkAttack);
    m_walkAttackToIdle = VnFoePlayState(actor, "_WalkAttackToIdle", VN_AC_MODE_FOLLOW);
    if (bSearch) VnFoePlayState(actor, "_Search", VN_AC_MODE_FOLLOW);
    m_idle = VnFoePlayState(actor, "_Move", VN_AC_MODE_FOLLOW);
    m_uiWalking = 0;
}

void MetraslaveStride::LeaveStrideForAttack(VnSgActorNode& actor)
{
    // Four cases, by how far the stride has wound down. Walking: release the walk and let it run
    // out. Wind-down still queued: drop the queue, the raised-arm walk is still playing. Wind-down
    // started but idle still queued: drop the rest and walk up after the current state. Idle
    // running or never queued: cross-fade into the walk at once. The last two end in
    // _WalkToWalkAttack, so ATTACK can queue its _WalkAttackToIdle behind raised arms in every
    // case.
    if (m_uiWalking) {
        metraslave::ReleaseDepthControl(m_walkAttack);
        return;
    }
    if (m_walkAttackToIdle.IsQueued()) {
        VnFoeClearPendingStates(actor);
        return;
    }
    if (m_idle.IsQueued()) {
        VnFoeClearPendingStates(actor);
        VnFoePlayState(actor, "_IntoWalk", VN_AC_MODE_FOLLOW);
    } else {
        VnFoePlayState(actor, "_IntoWalk", VN_AC_MODE_CROSS_FADE);
    }
    VnFoePlayState(actor, "_WalkToWalkAttack", VN_AC_MODE_FOLLOW);
}

// ---------------------------------------------------------------------------
// The node pair

void Corvane_SgMetraslaveActorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgActorNode::DeclareAttributes(pTable, pMenu);
    // The base class has already filled the table by now; the entries below go in just for this
    // type's own table.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Guard_Time", VnAttributeType(VN_ATTR_FLOAT), &m_Foe.Guard_Time));
    pTable->AddChild(VnAttributeDesc("Guard_Pause", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, 0, 1),
                                     &m_Foe.Guard_Pause, 1, 0));
    pTable->AddChild(
        VnAttributeDesc("Patrol_Pause_Time", VnAttributeType(VN_ATTR_FLOAT, 0.0f, 3.0e38f), &m_Foe.Patrol_Pause_Time));
}

int Corvane_SgMetraslaveActorNode::OnInit()
{
    // The single action is the ACTION_CUSTOM_0 that GUARD, PATROL and FOLLOW switch to on entry.
    // The behaviour list has to contain BEHAVIOUR_ATTACK, because GUARD and FOLLOW switch to it by
    // id.
    InitFoeStates({new MetraslaveActorAction_CUSTOM()},
                  {new MetraslaveActorBehaviour_PATROL(), new MetraslaveActorBehaviour_GUARD(),
                   new MetraslaveActorBehaviour_PURSUE(), new MetraslaveActorBehaviour_ATTACK(),
                   new MetraslaveActorBehaviour_FOLLOW()});
    return 1;
}

int Corvane_SgMetraslaveActorNode::Reset()
{
    VnSgFoeActorNode::Reset();
    metraslave::SetArcEnabled(m_pLeftArc, false);
    metraslave::SetArcEnabled(m_pRightArc, false);
    return 1;
}

void Corvane_SgMetraslaveActorNode::OnPostLoad()
{
    // The shared foe setup goes first; the arcs come last because FindArmArcs stores m_Entity as
    // their start node.
    PostLoadFoe(1);
    VnFindFoeSounds(*this, "Metraslave", m_aSounds);
    FindArmArcs();
}

void Corvane_SgMetraslaveActorNode::FindArmArcs()
{
    // The search below the parent is skipped once both arcs are known. If one is missing, both are
    // looked up again and a later match replaces an earlier one.
    if (!m_pLeftArc || !m_pRightArc) {
        std::vector<VnSgNode*> arcs;
        VnCollectDescendantsOfType(GetParent(), VnSgSfxLightningNode::ms_pTypeRecord, arcs);
        for (VnSgNode* p : arcs) {
            const char* pcLeaf = VnGetPathLeaf(p->GetNameOrNoName());
            // The match ignores case and looks at the last part of the node's path, so "Arm_LEFT"
            // counts as left. A name holding both words goes to the left arc, as that test comes
            // first.
            if (VnStrContainsNoCase(pcLeaf, "left"))
                m_pLeftArc = static_cast<VnSgSfxLightningNode*>(p);
            else if (VnStrContainsNoCase(pcLeaf, "right"))
                m_pRightArc = static_cast<VnSgSfxLightningNode*>(p);
        }
    }
    // Runs on every call, even when the search was skipped: the arcs are switched off until a
    // strike and start at this actor's entity. Their end node is set later, in StartArcs.
    for (VnSgSfxLightningNode* pArc : {m_pLeftArc, m_pRightArc}) {
        if (!pArc) continue;
        metraslave::SetArcEnabled(pArc, false);
        pArc->m_startNode = m_Entity.Get();
    }
}

void Corvane_SgMetraslaveActorNode::Update()
{
    // The per-frame work is shared with the Metraman. It gets this actor's own controller and a
    // pointer into its sound table from SOUND_PLOD1 on, which is why the table is sized by the
    // Metraman's SOUND_COUNT.
    Corvane_SgMetramanActorNode::UpdateFoe(*this, m_Foe, &m_aSounds[Corvane_SgMetramanActorNode::SOUND_PLOD1]);
}

// ---------------------------------------------------------------------------
// GUARD

void MetraslaveActorBehaviour_GUARD::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    pActor->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
    // A guarding Metraslave's beams show its danger cone.
    const VnDefActorNode* pDef = pActor->GetActorDefinition();
    // The sweep is bound to the definition's second sensor entry, or to none when the actor has no
    // definition.
    if (VnFoeController* pFoe = VnGetFoeController(*this))
        pFoe->RebindSightSweep(pDef ? &pDef->m_aSensors[1] : nullptr);
    pActor->m_ActionMachine.SwitchUnlessTop(ACTION_CUSTOM_0, ACTOR_SWITCH_REPLACE);
}

void MetraslaveActorBehaviour_GUARD::OnExit(VnActorStateBase* pNext) { VnFoeGuardExit(*this, pNext); }

void MetraslaveActorBehaviour_GUARD::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    // The order of the tests matters. Red is handled first, and an active danger sensor is tested
    // before amber, so a foe that is calming down goes back to red at once instead of finishing
    // its countdown. Green with no active sensor falls through and does nothing.
    if (pActor->AI().AlertLevel() == ACTOR_ALERT_RED) {
        Alarmed(*pActor);
    } else if (pActor->IsAnySensorActive(kFoeDangerSensors, 2)) {
        pActor->AI().SetAlertLevel(ACTOR_ALERT_RED);
    } else if (pActor->AI().AlertLevel() == ACTOR_ALERT_AMBER) {
        m_fAlertTimer -= pFoe->FrameTime();
        if (m_fAlertTimer <= 0.0f) pActor->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
    }
}

void MetraslaveActorBehaviour_GUARD::Alarmed(VnSgActorNode& actor)
{
    // Red has three ways on: a triggered danger sensor starts the attack, no active danger sensor
    // drops to amber, and one that is active but not yet triggered leaves the level red for
    // another look next frame.
    if (actor.IsAnySensorTriggered(kFoeDangerSensors, 2)) {
        // The walk-up is queued before the switch because ATTACK queues its strike to follow
        // whatever is already in the queue.
        VnFoePlayState(actor, "_IntoWalk", VN_AC_MODE_CROSS_FADE);
        VnFoePlayState(actor, "_WalkToWalkAttack", VN_AC_MODE_FOLLOW);
        m_pMachine->Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
    } else if (!actor.IsAnySensorActive(kFoeDangerSensors, 2)) {
        actor.AI().SetAlertLevel(ACTOR_ALERT_AMBER);
        // Amber lasts three seconds of frame time, counted down in Update; the timer is set
        // together with the level so that an old value cannot end it early.
        m_fAlertTimer = 3.0f;
    }
}

// ---------------------------------------------------------------------------
// PATROL

void MetraslaveActorBehaviour_PATROL::OnEnter(VnActorStateBase* pPrevious)
{
    FoeActorBehaviour_PATROL::OnEnter(pPrevious);
    // The records are cleared along with the flag, since a record left from an earlier patrol
    // could still answer as queued or running and mislead PatrolPause or OnExit.
    m_fPauseTimer = 0.0f;
    m_uiWalking = 0;
    m_walk.Clear();
    m_walkToIdle.Clear();
    m_idle.Clear();
    if (VnSgActorNode* pActor = GetActor())
        pActor->m_ActionMachine.SwitchUnlessTop(ACTION_CUSTOM_0, ACTOR_SWITCH_REPLACE);
}

void MetraslaveActorBehaviour_PATROL::PatrolMove(const VnVector4& direction)
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    // The first call starts the walk and does not steer. Later calls steer once _Walk itself runs,
    // so the actor does not turn or slide while _IntoWalk is still playing.
    if (!m_uiWalking) {
        VnFoePlayState(*pActor, "_IntoWalk", VN_AC_MODE_CROSS_FADE);
        m_walk = VnFoePlayState(*pActor, "_Walk", VN_AC_MODE_FOLLOW);
        m_uiWalking = 1;
    } else if (m_walk.IsRunning()) {
        metraslave::Steer(*pActor, direction);
    }
}

void MetraslaveActorBehaviour_PATROL::PatrolPause()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    const float fDt = pFoe->FrameTime();
    m_idle.Advance(fDt);
    // The first pause call after a walk queues the wind-down, the look round and the idle, then
    // returns; no waiting time is counted in that frame.
    if (m_uiWalking) {
        metraslave::ReleaseDepthControl(m_walk);
        m_walkToIdle = VnFoePlayState(*pActor, "_WalkToIdle", VN_AC_MODE_FOLLOW);
        VnFoePlayState(*pActor, "_Search", VN_AC_MODE_FOLLOW);
        m_idle = VnFoePlayState(*pActor, "_Move", VN_AC_MODE_FOLLOW);
        m_uiWalking = 0;
        return;
    }
    // Time counts once the idle runs, so Patrol_Pause_Time excludes the wind-down and the search.
    // An unset record means the actor has not walked since it entered the patrol, and the time
    // then counts at once. With a pause time of 2.0 and frames of 0.5 s, the fourth counted frame
    // ends the pause.
    if (m_idle.IsSet() && !m_idle.IsRunning()) return;
    m_fPauseTimer += fDt;
    if (m_fPauseTimer >= pFoe->Patrol_Pause_Time) {
        m_uiLookAround = 0;
        m_fPauseTimer = 0.0f;
    }
}

void MetraslaveActorBehaviour_PATROL::OnExit(VnActorStateBase* pNext)
{
    FoeActorBehaviour_PATROL::OnExit(pNext);
    VnSgActorNode* pActor = GetActor();
    if (!pActor || !pNext || !pActor->GetAnimController()) return;
    // PURSUE queues _WalkAttack to follow on entry, so this way out must end with
    // _WalkToWalkAttack. The cases match LeaveStrideForAttack: a walk still playing needs its
    // release or a cleared queue, an idle needs _IntoWalk first.
    if (pNext->GetId() == BEHAVIOUR_PURSUE) {
        if (m_uiWalking) {
            metraslave::ReleaseDepthControl(m_walk);
        } else if (m_walkToIdle.IsQueued()) {
            VnFoeClearPendingStates(*pActor);
        } else if (m_idle.IsQueued()) {
            VnFoeClearPendingStates(*pActor);
            VnFoePlayState(*pActor, "_IntoWalk", VN_AC_MODE_FOLLOW);
        } else {
            VnFoePlayState(*pActor, "_IntoWalk", VN_AC_MODE_CROSS_FADE);
        }
        VnFoePlayState(*pActor, "_WalkToWalkAttack", VN_AC_MODE_FOLLOW);
        return;
    }
    VnFoeReturnToWalk(*pActor);
}

// ---------------------------------------------------------------------------
// PURSUE

void MetraslaveActorBehaviour_PURSUE::OnEnter(VnActorStateBase* pPrevious)
{
    FoeActorBehaviour_PURSUE::OnEnter(pPrevious);
    // Starts as walking because PATROL's exit has already queued the way up to the raised-arm
    // walk; StartStride here would play that way twice.
    m_uiWalking = 1;
    m_walkAttackToIdle.Clear();
    m_idle.Clear();
    if (VnSgActorNode* pActor = GetActor()) m_walkAttack = VnFoePlayState(*pActor, "_WalkAttack", VN_AC_MODE_FOLLOW);
}

void MetraslaveActorBehaviour_PURSUE::PursueMove(const VnVector4& direction)
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    metraslave::Steer(*pActor, direction);
    // A stride that is winding down is not interrupted: the walk starts again when the idle has
    // been reached.
    if (!m_uiWalking && m_idle.IsRunning()) StartStride(*pActor);
}

void MetraslaveActorBehaviour_PURSUE::PursueStop()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    // Works over several calls: the first winds the stride down with a look round, the following
    // ones wait, and when the idle runs the foe gives up and goes back to its patrol.
    if (m_uiWalking) {
        StopStride(*pActor, true);
    } else if (m_idle.IsRunning()) {
        ReturnToPatrol();
    }
}

void MetraslaveActorBehaviour_PURSUE::OnExit(VnActorStateBase* pNext)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    VnSgActorNode* pActor = GetActor();
    // A change to PATROL queues nothing here, since that behaviour starts its own walk with a
    // cross-fade.
    if (!pActor || !pNext || !pActor->GetAnimController() || pNext->GetId() == BEHAVIOUR_PATROL) return;
    if (pNext->GetId() == BEHAVIOUR_ATTACK) {
        LeaveStrideForAttack(*pActor);
        return;
    }
    VnFoeReturnToWalk(*pActor);
}

// ---------------------------------------------------------------------------
// ATTACK

void MetraslaveActorBehaviour_ATTACK::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    m_target.Release();
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    // This record times the whole attack. While it is queued the foe still turns to its victim,
    // once it has started the victim dies, and when it is over the arcs go out. _Move is queued
    // behind it so that an idle follows.
    m_strike = VnFoePlayState(*pActor, "_WalkAttackToIdle", VN_AC_MODE_FOLLOW);
    VnFoePlayState(*pActor, "_Move", VN_AC_MODE_FOLLOW);
    VnSgActorNode* pTarget = pActor->FindSensorTarget(kFoeDangerSensors, 2);
    if (!pTarget) return;
    // Held from here to OnExit, so Update, StartArcs, RandomiseArcs and StopArcs all work on the
    // same victim, whatever the sensors pick up later.
    m_target = pTarget;
    // The victim turns toward its attacker.
    pTarget->SetTarget(pActor->GetTransform());
    pTarget->Face(1.0f);
    if (auto* pOwner = metraslave::Owner(*this); pOwner && pOwner->m_aSounds[Corvane_SgMetramanActorNode::SOUND_STUN])
        pOwner->m_aSounds[Corvane_SgMetramanActorNode::SOUND_STUN]->Trigger();
}

void MetraslaveActorBehaviour_ATTACK::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe || !m_strike.IsSet()) return;
    m_strike.Advance(pFoe->FrameTime());
    auto* pTarget = VnNodeAs<VnSgActorNode>(m_target.Get());
    // A strike with no victim (none was sensed, or it left the scene) only plays out.
    if (VnFoeIsActorGone(pTarget)) pTarget = nullptr;
    // The swing has not begun: keep turning toward the victim, whose position is read anew each
    // frame, and leave the kill for later.
    if (m_strike.IsQueued()) {
        VnSgTransformNode* pOwn = pActor->GetTransform();
        VnSgTransformNode* pVictim = pTarget ? pTarget->GetTransform() : nullptr;
        if (pOwn && pVictim) {
            const uint32_t b = VnApplicationBase::GetUpdateIndex();
            VnVector4 d = pVictim->GetWorldMatrix(b).vTran - pOwn->GetWorldMatrix(b).vTran;
            d.w = 0.0f;
            metraslave::Steer(*pActor, d);
        }
        return;
    }
    if (pTarget) {
        // A victim already dead is not killed again and starts no arcs; the bones are still
        // redrawn below while the strike lasts.
        if (pTarget->m_BehaviourMachine.TopId() != BEHAVIOUR_DEAD) {
            pTarget->Die("electric");
            StartArcs();
        }
        RandomiseArcs();
    }
    // Clearing the record closes the attack: the IsSet test at the top then turns later updates
    // away. The arcs are stopped first, while the target is still held.
    if (m_strike.IsOver()) {
        StopArcs();
        m_strike.Clear();
    }
}

void MetraslaveActorBehaviour_ATTACK::StartArcs()
{
    auto* pTarget = VnNodeAs<VnSgActorNode>(m_target.Get());
    auto* pOwner = metraslave::Owner(*this);
    VnSgTransformNode* pEntity = pTarget ? pTarget->GetEntityTransform() : nullptr;
    if (!pEntity || !pOwner) return;
    auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(pEntity->FindAnimator());
    if (VnDefAnimatorNode* pDef = pAnimator ? pAnimator->GetAnimatorDefinition() : nullptr)
        m_uiVictimChannels = pDef->GetChannelTotal();
    for (VnSgSfxLightningNode* pArc : {pOwner->m_pLeftArc, pOwner->m_pRightArc}) {
        // An arc that is already on is left alone, so it is not reset in the middle of a strike.
        // Otherwise it gets its end node and its reset before it is switched on.
        if (!pArc || pArc->HasBaseFlags(VN_BF_ENABLED)) continue;
        pArc->m_endNode = pEntity;
        pArc->Reset();
        metraslave::SetArcEnabled(pArc, true);
    }
}

void MetraslaveActorBehaviour_ATTACK::RandomiseArcs()
{
    auto* pTarget = VnNodeAs<VnSgActorNode>(m_target.Get());
    auto* pOwner = metraslave::Owner(*this);
    // A rig of seven channels or fewer has no bones between its root and its
    // last six to jump over: the arcs stay on the bone they end at.
    if (!pOwner || !pTarget || !pTarget->GetEntity() || m_uiVictimChannels <= 7) return;
    // Each arc draws its own bone. The result lies between 2 and channels - 6: with 20 channels
    // the remainder is 0 to 12 and the bone 2 to 14, with 8 channels it is 2 every time. The early
    // return above keeps the divisor at 1 or more. The bone is written to the arc's definition, so
    // arcs sharing a definition would both use the second draw.
    for (VnSgSfxLightningNode* pArc : {pOwner->m_pLeftArc, pOwner->m_pRightArc}) {
        VnDefSfxLightningNode* pDef = pArc ? pArc->GetLightningDefinition() : nullptr;
        if (!pDef) continue;
        pDef->m_iEndEntityBone =
            static_cast<int32_t>(VnRandom::GetInstance().NextUInt32() % (m_uiVictimChannels - 7u) + 2u);
    }
}

void MetraslaveActorBehaviour_ATTACK::StopArcs()
{
    auto* pTarget = VnNodeAs<VnSgActorNode>(m_target.Get());
    auto* pOwner = metraslave::Owner(*this);
    if (!pOwner || !pTarget || !pTarget->GetEntity() || m_uiVictimChannels == 0) return;
    metraslave::SetArcEnabled(pOwner->m_pLeftArc, false);
    metraslave::SetArcEnabled(pOwner->m_pRightArc, false);
}

void MetraslaveActorBehaviour_ATTACK::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    VnSgActorNode* pActor = GetActor();
    if (pActor && pActor->GetAnimController()) {
        VnFoeReturnToWalk(*pActor);
    }
    // Must come before the release, because StopArcs reads the victim from m_target.
    StopArcs();
    m_target.Release();
}

// ---------------------------------------------------------------------------
// FOLLOW

void MetraslaveActorBehaviour_FOLLOW::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    // Unlike PURSUE, following begins from standing: flag and records are cleared, and Update
    // starts the stride when there is a path to walk.
    m_uiWalking = 0;
    m_walkAttack.Clear();
    m_walkAttackToIdle.Clear();
    m_idle.Clear();
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    pActor->AI().SetSensorsActive(1);
    pActor->m_ActionMachine.SwitchUnlessTop(ACTION_CUSTOM_0, ACTOR_SWITCH_REPLACE);
}

void MetraslaveActorBehaviour_FOLLOW::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    m_idle.Advance(pFoe->FrameTime());
    // 1. A following Metraslave is never green.
    const uint32_t uiLevel = pActor->FindSensorTarget(kFoeWarningSensors, 3) ? ACTOR_ALERT_RED : ACTOR_ALERT_AMBER;
    pActor->AI().SetAlertLevel(uiLevel);
    // 2. A full danger sensor on anyone but the one it follows.
    VnNodeBase* pFollowed = pActor->AI().CurrentTarget();
    if (pActor->IsAnySensorTriggered(kFoeDangerSensors, 2)) {
        VnSgActorNode* pSeen = pActor->FindSensorTarget(kFoeDangerSensors, 2);
        // An attack is held back just when the sensed actor is the one being followed. A triggered
        // sensor for which no target can be found still leads to the attack.
        if (!pSeen || pSeen->GetTransform() != pFollowed) {
            m_pMachine->Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
            return;
        }
    }
    // 3. A new path to the followed node while it is beyond the follow distance.
    VnActorPath& path = pFoe->m_Path;
    // The path is emptied each frame, so within the follow distance it stays empty and the stop
    // branch below is taken.
    path.Clear();
    VnSgTransformNode* pGoal = vn_actor::TransformOf(pFollowed);
    VnSgTransformNode* pOwn = pActor->GetTransform();
    const uint32_t b = VnApplicationBase::GetUpdateIndex();
    if (pGoal && pOwn) {
        VnVector4 d = pGoal->GetWorldMatrix(b).vTran - pOwn->GetWorldMatrix(b).vTran;
        d.w = 0.0f;
        const float fFollow = pActor->AI().GetFollowDistance();
        // Squared lengths are compared, which saves a root: at a follow distance of 4, a goal 5
        // away gives 25 > 16 and a path is planned, one 3 away gives 9 and none is.
        if (d.LengthSq3() > fFollow * fFollow) pActor->PlanPathTo(path, pGoal->GetWorldMatrix(b).vTran);
    }
    // 4. Walk along it, or 5. stop.
    if (path.HasPath() && path.m_fFraction != 1.0f) {
        VnSgTransformNode* pEntity = pActor->GetEntityTransform();
        VnVector4 position = pEntity ? pEntity->GetWorldMatrix(b).vTran : VnVector4();
        position.w = 0.0f;
        const VnSplineSample& sample = path.GetLookAheadPoint(position, 0.9f, 1.0f, 2.0f);
        VnVector4 direction = sample.m_vPosition - position;
        direction.w = 0.0f;
        // The stride starts when nothing has been wound down yet or when the idle has been
        // reached. In between, the wind-down plays out first, and steering waits for _WalkAttack
        // to run.
        if (!m_uiWalking && (!m_idle.IsSet() || m_idle.IsRunning())) StartStride(*pActor);
        if (m_walkAttack.IsRunning()) metraslave::Steer(*pActor, direction);
    } else if (m_uiWalking && m_walkAttack.IsRunning()) {
        StopStride(*pActor, false);
    }
}

void MetraslaveActorBehaviour_FOLLOW::OnExit(VnActorStateBase* pNext)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    VnSgActorNode* pActor = GetActor();
    if (!pActor || !pNext || !pActor->GetAnimController()) return;
    if (pNext->GetId() == BEHAVIOUR_ATTACK) {
        // On the way to ATTACK the sensors stay on and the alert level is kept, since ATTACK picks
        // its victim with the danger sensors as it enters. The other ways out switch both back
        // below.
        LeaveStrideForAttack(*pActor);
        return;
    }
    VnFoeReturnToWalk(*pActor);
    pActor->AI().SetSensorsActive(0);
    pActor->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
}
