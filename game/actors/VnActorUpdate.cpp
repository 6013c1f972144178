// The actor's frame: body and probes, state machines, scripted animation,
// head look-at, slowing at walls, the visibility fade, perception and the HUD,
// then the animator hand-over or the locomotion step; the cut-scene messages,
// the control records and the entity's alpha.
#include <algorithm>
#include <cmath>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNodeSearch.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "platform/application/VnClockManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"

#include "platform/application/VnApplication.h"
namespace actor_update
{
using namespace vn_actor;

bool IsUpdating(const VnNodeBase* p) { return p && p->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE); }

} // namespace actor_update

using namespace actor_update;
using namespace vn_actor;

void VnSgActorNode::Update()
{
    // 1. The physics body, once the entity and its parent take part in the frame.
    VnSgTransformNode* pEntity = GetEntityTransform();
    if (!m_Physics.m_pBody && pEntity && IsUpdating(pEntity) && IsUpdating(pEntity->GetParent()))
        m_Physics.CreateBody();
    // 2. Without a navigation mesh the actor neither falls nor sticks to the floor.
    VnNavMeshManager* pNav = VnNavMeshManager::GetInstance();
    if (!pNav || !pNav->GetFirstDefNode()) {
        // The body stays in the broad phase: shots and sight lines still find the actor on such a level.
        if (m_Physics.PhysicsCollision) m_Physics.PhysicsCollision = 0;
        Gravity = 0;
        StickToFloor = 0;
    }
    // 3. A hosted run without a window stops here.
    VnApplication* pApp = VnApplication::GetInstance();
    if (pApp && pApp->GetState() == 4) return;
    m_Physics.SetCapsuleSize(AI().Stealth() != 0);
    // 5. The ring's package loads in the background from its set-up on.
    if (m_pInventory) m_pInventory->ContinueLoading();
    // 6. The frame's motion starts from nothing.
    Movement().StartFrame();
    // 7. The probes ahead.
    ProbeSurroundings();
    if (!IsKroval()) {
        ProbeFeet();
        SendFootsteps();
    }
    // 9. An active cut-scene keeps body and probes only.
    if (InCutscene == ACTOR_CUTSCENE_ACTIVE) return;
    // 10.
    UpdateStateMachines();
    // 11. The scripted animation's end.
    if (auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_ScriptedAnim.Get())) {
        const VnDefAnimStreamNode* pDef = pStream->GetStreamDefinition();
        const float fStart = pDef ? pDef->m_fStartTime : 0.0f;
        const float fLength = pDef ? pDef->m_fDuration : 0.0f;
        if (pStream->GetLocalTimeValue() - fStart >= fLength) {
            m_ScriptedAnim.Release();
            RunAnimationCallback();
        }
    } else if (m_ScriptedAnim) {
        m_ScriptedAnim.Release();
        RunAnimationCallback();
    }
    // 12.
    if (vn_actor::ClockPaused() || !m_ActorCamera) return;
    if (AI().Focus() && !AI().Focus()->HasBaseFlags(VN_BF_ENABLED)) AI().ClearFocus();
    if (Perception().IsLookAtOn() && !AI().Stealth() && InCutscene != ACTOR_CUTSCENE_ACTIVE) {
        Perception().UpdateLookAt(GetDeltaTime());
    } else if (VnSgAnimatorNode* pAnimator = GetAnimator(); pAnimator && m_iHeadChannel >= 0) {
        pAnimator->ClearChannelOverride(static_cast<uint32_t>(m_iHeadChannel));
    }
    if (AI().Aim() && !AI().Aim()->HasBaseFlags(VN_BF_ENABLED)) AI().ClearAim();
    ApplySlowForWalls();
    m_visibility.Step(VnGetFrameDeltaTime());
    AI().UpdateAwareness();
    Current_Behaviour = m_BehaviourMachine.TopId();
    if (Current_Behaviour >= 0 && Current_ActorType == ACTOR_HUMAN_CONTROLLED) {
        VnActorActRules& game = VnActorActRules::GetInstance();
        VnActorHud& hud = VnActorHud::GetInstance();
        hud.ShowStealthIcon(AI().StealthArea() != 0);
        hud.SetHudAlertValue(game.GetHighestAlertLevel());
    }
    // The animator runs the locomotion after its own update (OnPostUpdate); one without its rig (its figure's
    // file refused) never updates, and the actor runs its own.
    if (VnSgAnimatorNode* pAnimator = GetAnimator(); pAnimator && pAnimator->GetAnimatorDefinition()) {
        if (pAnimator->GetPostUpdateListener() != this) pAnimator->SetPostUpdateListener(this);
        return;
    }
    Movement().Step();
}

void VnSgActorNode::OnPostUpdate(VnNodeBase*)
{
    if (!GetAnimator() || !IsUpdating(this) || vn_actor::ClockPaused() || InCutscene != ACTOR_CUTSCENE_NONE) return;
    Movement().Step();
}

void VnSgActorNode::UpdateStateMachines()
{
    for (ActorStateMachine* pMachine : {&m_BehaviourMachine, &m_ActionMachine}) {
        VnActorStateBase* pTop = pMachine->GetTop();
        if (!pTop) continue;
        const bool bWasBusy = pTop->GetStatus() == ACTOR_STATE_BUSY;
        pTop->Update();
        if (bWasBusy && !pMachine->IsTopBusy()) pMachine->ApplyPendingRequest();
    }
}

void VnSgActorNode::ApplySlowForWalls()
{
    if (m_BehaviourMachine.TopId() != BEHAVIOUR_HUMANCONTROL) return;
    // The player's place for the shadows: the entity and the centre of its bounds.
    if (VnSgEntityNode* pEntity = GetEntity())
        if (VnLightManager* pLights = VnLightManager::GetInstance()) {
            const VnEntityBounds& bounds = pEntity->GetBoundsArray()[0];
            VnVector4 centre = (bounds.m_vWorldMin + bounds.m_vWorldMax) * 0.5f;
            centre.w = 0.0f;
            pLights->SetDesignatedEntity(pEntity, centre);
        }
    const int32_t iAction = m_ActionMachine.TopId();
    if (iAction != ACTION_MOVING && iAction != ACTION_WOBBLE_FRONT) return;
    ApplyStopAtLedge();
    const VnDefActorNode* pDefinition = GetActorDefinition();
    if (!SlowForWalls || !m_Physics.PhysicsCollision || InCutscene != ACTOR_CUTSCENE_NONE || !pDefinition ||
        !pDefinition->m_Physics.MasterPhysicsCollisionEnabled)
        return;
    m_fWallDebugValue = -1.0f;
    float fDistance = m_Physics.m_current.m_fWallDistance;
    if (!(Movement().GetCurrentSpeed() > 0.0f) || !(fDistance >= 0.0f)) return;
    if (m_Physics.m_current.m_bHasWallPart) {
        const VnVector4& n = m_Physics.m_current.m_vWallNormal;
        const VnVector4 facing = GetEntityWorldMatrix().vRowZ;
        if (n.y < 0.7071067f && facing.Dot3(n) < -0.7071067f)
            fDistance = std::max(fDistance - m_Physics.m_fCapsuleRadius, 0.0f);
    }
    m_fWallDebugValue = 30.0f;
    const float fStartStop = m_Physics.WallStartStopDistance;
    if (!(fStartStop > fDistance)) return;
    const float fRatio = std::min(fDistance / fStartStop, 1.0f);
    float s = Movement().GetTargetSpeed() * fRatio;
    s = s < 0.75f ? 0.75f : std::min(s, Movement().GetMaxSpeed());
    Movement().LimitTargetSpeed(s);
}

void VnSgActorNode::SetCallback(VnNodeBase* pScriptNode, const char* pcFunction)
{
    m_animCallback.Set(pScriptNode, pcFunction);
}

void VnSgActorNode::RunAnimationCallback()
{
    if (const VnScriptCallback callback = m_animCallback.Take())
        VnActorScriptHost::GetInstance().CallScriptFunction(callback.GetNode(), callback.GetFunction(), 1);
}

void VnSgActorNode::OnMessage(VnMessage& message)
{
    const VnString& text = message.GetText();
    if (!text.IsEmpty()) {
        if (text == "StartActiveCutScene") {
            InCutscene = ACTOR_CUTSCENE_ACTIVE;
            OnStartActiveCutScene();
        } else if (text == "EndActiveCutScene") {
            OnEndActiveCutScene();
            InCutscene = ACTOR_CUTSCENE_NONE;
        }
    }
    if (const VnMessageHandlerBase* pHandler = message.GetHandler())
        if (pHandler->GetName() == "LUA" && message.GetId() == 2) RunAnimationCallback();
    VnSgNode::OnMessage(message);
}

void VnSgActorNode::OnStartActiveCutScene()
{
    if (InCutscene == ACTOR_CUTSCENE_ACTIVE) {
        m_ActionMachine.UnwindAll();
        m_BehaviourMachine.UnwindAll();
        if (VnSgNode* pController = VnNodeAs<VnSgNode>(m_AnimController.Get())) pController->Reset();
        m_ActionMachine.Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
        m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        if (VnNodeBase* pController = m_AnimController.Get()) pController->Update();
    }
    if (VnSgAnimatorNode* pAnimator = GetAnimator()) pAnimator->ClearAllChannelOverrides();
    Perception().ClearInteractableFocus();
    m_visibility.ShowForCutScene();
    SetEntityAlpha(1.0f);
    VnActorDialogueRules::GetInstance().SetDialogueEnabled(false);
}

void VnSgActorNode::OnEndActiveCutScene()
{
    VnShowDefaultCameraInPlayerView();
    VnActorPlayer::GetInstance().ResetPlayerCamera(1);
    VnActorDialogueRules::GetInstance().SetDialogueEnabled(true);
}

const VnActorControlInput& VnSgActorNode::SetControlInput(const VnActorControlInput& input)
{
    m_PrevControlInput = m_ControlInput;
    m_ControlInput = input;
    for (VnVector4* p : {&m_ControlInput.CameraInput, &m_ControlInput.MoveDirection, &m_ControlInput.MoveInput,
                         &m_ControlInput.CameraForward, &m_ControlInput.CameraRight})
        p->w = 0.0f;
    return m_ControlInput;
}

void VnSgActorNode::SetEntityAlpha(float fAlpha)
{
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) return;
    if (!std::isfinite(fAlpha)) return;
    // The colour multiplier's w is the node's alpha; every render node below takes the same.
    pEntity->m_Colours.ColourMul.w = fAlpha;
    // The visit never answers true, so the search walks the whole tree.
    VnFindDescendantDepthFirst(pEntity, [fAlpha](VnSgNode* p) {
        if (auto* pRender = VnNodeAs<VnSgRenderNode>(p)) pRender->m_Colours.ColourMul.w = fAlpha;
        return false;
    });
}

bool vn_actor::ClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

float vn_actor::FrameSeconds()
{
    const float f = VnGetFrameDeltaTime();
    return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}
