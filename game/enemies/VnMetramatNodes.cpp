/*
 * Runs a foe that is carried in WAIT, watches in GUARD and strikes in ATTACK by triggering a node
 * set through an attribute. GUARD counts down while someone is in view and switches to ATTACK when
 * the count runs out or a danger sensor fills. WAIT and GUARD each put their own custom action on
 * the action machine, and all three behaviours switch it back to ACTION_MOVING as they leave. The
 * actor's update runs the controller and the actor first, then starts or stops sounds according to
 * the action and behaviour then on top.
 */
#include "game/enemies/VnMetramatNodes.h"

#include <cmath>

#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/enemies/VnFoeAnimRecord.h"
#include "logic/VnTriggerVolume.h"

namespace metramat
{
// Changes only the state at the head of the controller, and does nothing without one. The factor
// stays on that state until it is set again, which is why WAIT puts it back to 1 on leaving.
void SetCurrentSpeedFactor(VnSgActorNode& actor, float fFactor)
{
    VnSgAnimControllerNode* pController = actor.GetAnimController();
    if (VnAnimControllerState* pState = pController ? pController->GetActiveHead() : nullptr)
        pState->m_fSpeedFactor = fFactor;
}
} // namespace metramat

Corvane_SgMetramatActorNode::~Corvane_SgMetramatActorNode() { AttackTriggerNode.Release(); }

void Corvane_SgMetramatActorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgActorNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("AttackTriggerNode", VnAttributeType(VN_ATTR_NODEREF), &AttackTriggerNode));
}

int Corvane_SgMetramatActorNode::OnInit()
{
    InitFoeStates(
        {new MetramatActorAction_CUSTOM_MOVE(), new MetramatActorAction_CUSTOM_ON_RAIL()},
        {new MetramatActorBehaviour_WAIT(), new MetramatActorBehaviour_GUARD(), new MetramatActorBehaviour_ATTACK()});
    return 1;
}

void Corvane_SgMetramatActorNode::OnPostLoad()
{
    PostLoadFoe(1);
    // The order must match the Sound enum: the move sound at 0 and the random ones at 1 to 3, the
    // range UpdateRandomSounds draws from.
    const char* const apcNames[SOUND_COUNT] = {"Metramat_Audio_Move", "Metramat_Audio_Random1",
                                               "Metramat_Audio_Random2", "Metramat_Audio_Random3"};
    FindSounds(apcNames);
    m_fRandomSoundTimer = VnRandomFloatRange(20.0f, 50.0f);
}

void Corvane_SgMetramatActorNode::Update()
{
    VnWindowServices::GetInstance().AppendLateUpdate(this);
    m_Foe.Update();
    VnSgActorNode::Update();
    UpdateMoveSound();
    UpdateRandomSounds(m_Foe.FrameTime());
}

// The sound belongs to ACTION_MOVING and to WAIT's ACTION_CUSTOM_2. Any other action, such as the
// guard's ACTION_CUSTOM_0, cuts it off at once.
void Corvane_SgMetramatActorNode::UpdateMoveSound()
{
    VnNodeBase* pSound = m_aSounds[SOUND_MOVE].Get();
    if (!pSound) return;
    const int32_t iAction = m_ActionMachine.TopId();
    if (iAction == ACTION_MOVING || iAction == ACTION_CUSTOM_2) {
        // Started once the walk shows; left to run out even when the walk stops.
        if (Movement().GetAnimDepth() > 0.05f && !pSound->HasBaseFlags(VN_BF_ENABLED)) pSound->Trigger();
    } else if (pSound->HasBaseFlags(VN_BF_ENABLED)) {
        pSound->StopTrigger();
    }
}

void Corvane_SgMetramatActorNode::UpdateRandomSounds(float fDt)
{
    // The timer stands still during WAIT and goes on afterwards with what it had left.
    if (m_BehaviourMachine.TopId() == BEHAVIOUR_WAIT) return;
    m_fRandomSoundTimer -= fDt;
    if (!(m_fRandomSoundTimer < 0.0f)) return;
    // The timer is set again before the sound is looked up, so a missing sound still uses up its
    // turn and is not retried every frame.
    m_fRandomSoundTimer = VnRandomFloatRange(20.0f, 50.0f);
    const int32_t i = VnRandomIntRange(1, 3);
    if (i >= 1 && i <= 3 && m_aSounds[i]) m_aSounds[i]->Trigger();
}

void Corvane_SgMetramatActorNode::LateUpdate() { m_Foe.LateUpdate(); }

// ---------------------------------------------------------------------------
// States

void MetramatActorBehaviour_WAIT::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    pActor->m_ActionMachine.SwitchUnlessTop(ACTION_CUSTOM_2, ACTOR_SWITCH_REPLACE);
    // The node is moved from outside here, so the animation must not move it as well; OnExit turns
    // this back on.
    pActor->SetAnimMotion(0);
}

void MetramatActorBehaviour_WAIT::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    VnSgTransformNode* pTransform = pActor ? pActor->GetTransform() : nullptr;
    if (!pTransform || !pFoe) return;
    // The carry speed in the clock's time (its frame delta is 1 / its frames per second): the node's own time
    // scale and pause do not change how fast it is carried.
    const float fDt = VnGetFrameDeltaTime();
    // The two matrix slots are taken as one frame apart. Only the length of the difference is
    // used, so it does not matter which slot is the newer.
    VnVector4 d = pTransform->GetWorldMatrix(0).vTran - pTransform->GetWorldMatrix(1).vTran;
    d.w = 0.0f;
    const float fDistSq = d.LengthSq3();
    // A frame time that is not above zero gives speed 0 instead of a division by zero.
    const float fSpeed = fDistSq < 1.4210855e-14f || !(fDt > 0.0f) ? 0.0f : std::sqrt(fDistSq) / fDt;
    if (fSpeed > 0.01f && std::isfinite(fSpeed)) {
        // The walk is played at the rate that matches the carry: at 4.4347825 m/s the factor is 1,
        // and at half that speed 0.5. At 0.01 or below the foe counts as standing, with depth 0
        // and factor 1.
        metramat::SetCurrentSpeedFactor(*pActor, fSpeed / Corvane_SgMetramatActorNode::kWalkSpeed);
        pActor->Movement().SetAnimDepth(1.0f);
    } else {
        metramat::SetCurrentSpeedFactor(*pActor, 1.0f);
        pActor->Movement().SetAnimDepth(0.0f);
    }
}

void MetramatActorBehaviour_WAIT::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    // This has to come before the switch to ACTION_MOVING, which may put another state at the head
    // and leave the old factor on this one.
    metramat::SetCurrentSpeedFactor(*pActor, 1.0f);
    pActor->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
    pActor->SetAnimMotion(1);
    pActor->Movement().SetAnimDepth(0.0f);
}

void MetramatActorBehaviour_GUARD::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    pActor->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
    // Zero means that no countdown is running, and Update relies on that exact value to know when
    // to start one.
    m_fReadyTimer = 0.0f;
    pActor->m_ActionMachine.SwitchUnlessTop(ACTION_CUSTOM_0, ACTOR_SWITCH_REPLACE);
    m_uiIdle = 1;
}

void MetramatActorBehaviour_GUARD::Attack(VnSgActorNode& actor)
{
    actor.AI().SetAlertLevel(ACTOR_ALERT_RED);
    m_pMachine->Switch(BEHAVIOUR_ATTACK, ACTOR_SWITCH_REPLACE);
}

void MetramatActorBehaviour_GUARD::Update()
{
    VnSgActorNode* pActor = GetActor();
    VnFoeController* pFoe = VnGetFoeController(*this);
    if (!pActor || !pFoe) return;
    // 1. A full danger sensor attacks at once.
    if (pActor->IsAnySensorTriggered(kFoeDangerSensors, 2)) {
        Attack(*pActor);
        return;
    }
    // 2. Nobody in view: back to idle once the warning sensors are empty.
    if (!pActor->FindSensorTarget(kFoeWarningSensors, 3)) {
        if (m_uiIdle || pActor->IsAnySensorActive(kFoeWarningSensors, 3)) return;
        VnFoePlayState(*pActor, "_Move", VN_AC_MODE_CROSS_FADE);
        m_fReadyTimer = 0.0f;
        m_uiIdle = 1;
        pActor->AI().SetAlertLevel(ACTOR_ALERT_GREEN);
        return;
    }
    // 3. Someone in view: ready to attack for the guard delay.
    if (m_fReadyTimer == 0.0f) {
        pActor->AI().SetAlertLevel(ACTOR_ALERT_AMBER);
        VnFoePlayState(*pActor, "_ReadyToAttack", VN_AC_MODE_CROSS_FADE);
        m_uiIdle = 0;
        m_fReadyTimer = VnFoeGuardDelay();
        return;
    }
    // 4. The delay runs out: attack.
    m_fReadyTimer -= pFoe->FrameTime();
    // Zero counts as run out, so a count that lands exactly on 0 attacks in this same frame and is
    // not taken for one that never started.
    if (m_fReadyTimer <= 0.0f) Attack(*pActor);
}

void MetramatActorBehaviour_GUARD::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    if (VnSgActorNode* pActor = GetActor()) pActor->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
}

void MetramatActorBehaviour_ATTACK::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    auto* pActor = VnNodeAs<Corvane_SgMetramatActorNode>(GetActor());
    if (!pActor || !pActor->AttackTriggerNode) return;
    // The attack itself is authored in the triggered node, which reads the victim as its triggering node.
    VnSgActorNode* pVictim = pActor->FindSensorTarget(kFoeSensorOrder, 6);
    // The victim must be set before the trigger below fires. It is set even when none was found,
    // so the node does not read one left over from an earlier trigger.
    if (VnTriggerVolumeManager* pTriggers = VnTriggerVolumeManager::GetInstance())
        pTriggers->SetLastTriggerNode(pVictim ? pVictim->GetTransform() : nullptr);
    pActor->AttackTriggerNode->Trigger();
}

void MetramatActorBehaviour_ATTACK::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    if (VnSgActorNode* pActor = GetActor()) pActor->m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
}
