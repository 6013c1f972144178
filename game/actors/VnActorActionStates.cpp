// The action states' frames: the walk with its turns on the spot, the
// single-animation actions, the stealth transitions and the sneaking state,
// and the death that locks the stack.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/VnAnimControllerNodes.h"
#include "core/containers/VnString.h"
#include "core/maths/VnRandom.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"

namespace vn_actor_actions
{
// StartTurn passes 1.25 for f1, while the other calls here leave it at 1. The returned record is
// what the actions keep and poll to learn how far their animation has come.
VnAnimControllerState* Play(VnSgActorNode& actor, const char* pcState, uint32_t uiMode, float f1)
{
    VnSgAnimControllerNode* pController = actor.GetAnimController();
    return pController ? pController->PlayState(VnString(pcState), uiMode, f1, 1.0f, 1.0f) : nullptr;
}

// Null counts as ended, so an action whose animation never started does not wait for it. A record
// that is reserved but not yet active is still to come and has not ended.
bool HasEnded(const VnAnimControllerState* p) { return !p || (!p->m_uiReserved && !p->m_uiActive); }

// A plain, case-sensitive substring test: "_Move" is found in "Hero_Move" but not in
// "Hero_CreepMove", so the walk and creep loops are told apart by the underscore.
bool StateNameContains(const VnAnimControllerState* p, const char* pcText)
{
    const char* pcName = p && p->m_pDefinition ? p->m_pDefinition->GetName() : nullptr;
    return pcName && std::strstr(pcName, pcText);
}

// The controller is between states (a state waiting or blending in).
bool InTransition(VnSgActorNode& actor)
{
    VnSgAnimControllerNode* pController = actor.GetAnimController();
    // Without a controller nothing can be blending, so the answer is settled rather than in
    // transition.
    if (!pController) return false;
    if (pController->GetPendingCount() || pController->GetNextState()) return true;
    const VnAnimControllerState* pHead = pController->GetActiveHead();
    return pHead && pHead->m_uiState != VN_AC_RUNNING;
}

void PopSelf(VnActorStateBase& state)
{
    if (ActorStateMachine* pMachine = state.GetMachine()) pMachine->PopUnlessBusy(0);
}

// Into or out of the creep. Standing still: the change (the slow one below 2 m/s) with the new gait's loop queued
// behind it, whose record comes back; on the move: the new loop at once, and null.
VnAnimControllerState* ChangeGait(VnSgActorNode& actor, const char* pcSlowChange, const char* pcFastChange,
                                  const char* pcLoop)
{
    // The target speed decides, not the current one, so an actor still slowing down counts as
    // standing. With target 0 and current speed 3 it gets the fast change, with current speed 1
    // the slow one.
    if (actor.Movement().GetTargetSpeed() < 0.1f) {
        VnAnimControllerState* pRecord =
            Play(actor, actor.Movement().GetCurrentSpeed() < 2.0f ? pcSlowChange : pcFastChange, 0);
        Play(actor, pcLoop, 2);
        return pRecord;
    }
    Play(actor, pcLoop, 0);
    return nullptr;
}

// A state that changes the gait is entered: rpRecord holds the change while one plays. True when none plays though
// the actor is there (it went straight into the new loop): the state has nothing to wait for.
bool EnterGaitChange(VnActorStateBase& state, VnAnimControllerState*& rpRecord, const char* pcSlowChange,
                     const char* pcFastChange, const char* pcLoop)
{
    state.SetStatus(ACTOR_STATE_READY);
    rpRecord = nullptr;
    VnSgActorNode* pActor = state.GetActor();
    if (!pActor) return false;
    rpRecord = ChangeGait(*pActor, pcSlowChange, pcFastChange, pcLoop);
    // A change animation that could not be played also gives null here, so the caller moves on
    // instead of waiting for a record that never comes.
    return rpRecord == nullptr;
}
} // namespace vn_actor_actions

using namespace vn_actor_actions;

// --- MOVING ---

void VnActorState_Action_MOVING::ForgetTurn()
{
    // Clears this state's own bookkeeping only. The turn speed that StartTurn overrides is handed
    // back separately, with RestoreTurnSpeed.
    m_iTurn = m_iChosen = 0;
    m_pTurn = nullptr;
    m_vDesired = m_vTurnForward = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_fTurnTime = 0.0f;
}

void VnActorState_Action_MOVING::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    ForgetTurn();
    VnSgActorNode* pActor = GetActor();
    VnSgAnimControllerNode* pController = pActor ? pActor->GetAnimController() : nullptr;
    if (!pController) return;
    // A walk loop already playing or coming next is left to run on; playing it again would start
    // it anew.
    if (!StateNameContains(pController->GetActiveHead(), "_Move") &&
        !StateNameContains(pController->GetNextState(), "_Move"))
        Play(*pActor, "_Move", 0);
}

void VnActorState_Action_MOVING::OnResume(int32_t)
{
    // A turn cut off by another action is dropped, not continued; Update chooses afresh from the
    // current facing.
    m_iTurn = m_iChosen = 0;
    m_pTurn = nullptr;
}

void VnActorState_Action_MOVING::OnSwitchRequest(int32_t)
{
    // StartTurn sets the turn speed to zero, and that override would outlast this action if it
    // were not restored here.
    ForgetTurn();
    if (VnSgActorNode* pActor = GetActor()) pActor->Movement().RestoreTurnSpeed();
}

// Returns 0 for no turn, 1 or 2 for 90 degrees left or right, 3 or 4 for 180 left or right. For a
// unit facing, fwd is the cosine of the angle to it, so anything within 45 degrees needs no turn.
int32_t VnActorState_Action_MOVING::ChooseTurn(float fwd, float side, float c, float& fScale)
{
    fScale = 1.0f;
    if (fwd > 0.7071067f) return 0;
    if (fwd < 0.0f) {
        // Straight behind has no nearer side, so chance picks one and the scale stays 1.
        if (side == 0.0f) return (VnRandomIntRange(0, 1) == 0) ? 3 : 4;
        // The angle as a share of 180 degrees: at 135 degrees fwd is -0.7071, which gives 0.25 +
        // 0.5 = 0.75.
        fScale = std::asin(-fwd) / 3.14159265f + 0.5f;
        return side > 0.0f ? 3 : 4;
    }
    // A threshold of 30 degrees gives c = 0.5, so the quarter turn starts at fwd 0.5, which is 60
    // degrees off. The scale is then the share of 90 degrees, 0.67 at that angle.
    if (fwd <= 1.0f - c) {
        if (side == 0.0f) return 0;
        fScale = 2.0f * std::asin(std::fabs(side)) / 3.14159265f;
        return side > 0.0f ? 1 : 2;
    }
    return 0;
}

void VnActorState_Action_MOVING::StartTurn(VnSgActorNode& a)
{
    // Indexed by m_iTurn, so the order must match the values ChooseTurn returns.
    static const char* const kNames[] = {"", "_Turn90_L", "_Turn90_R", "_Turn180_L", "_Turn180_R"};
    m_pTurn = Play(a, kNames[m_iTurn], 3, 1.25f);
    if (!m_pTurn) {
        // Both are cleared, because a leftover m_iChosen would send Update into AdvanceTurn, which
        // returns at once without a turn, and no new turn would be chosen.
        m_iTurn = m_iChosen = 0;
        return;
    }
    m_pTurn->m_fWeightScale = m_fScale;
    m_vDesired = a.Movement().GetFacing();
    m_vTurnForward = a.GetForward();
    m_fTurnTime = 0.0f;
    a.Movement().OverrideTurnSpeed(0.0f);
}

void VnActorState_Action_MOVING::AdvanceTurn(VnSgActorNode& a)
{
    if (!m_iTurn) return;
    if (m_pTurn) {
        m_fTurnTime += vn_actor::FrameSeconds();
        if (!HasEnded(m_pTurn)) {
            // Early on the actor is pinned in place; from 0.25 the turn's weight fades, and from 1
            // a running turn is told to stop. The fade starts gently: at 0.625 k is 0.5 and the
            // weight still 0.75.
            if (a.m_fMoveTime < 0.25f) {
                a.Movement().SetSpeed(0.0f);
            } else if (a.m_fMoveTime < 1.0f) {
                const float k = std::clamp((a.m_fMoveTime - 0.25f) / 0.75f, 0.0f, 1.0f);
                m_pTurn->m_fWeightScale = 1.0f - k * k;
            } else if (m_pTurn->m_uiState == VN_AC_RUNNING) {
                m_pTurn->m_uiState = VN_AC_STOP;
            }
            if (m_pTurn->m_uiState == VN_AC_RUNNING) {
                a.Movement().SetSpeed(std::min(a.Movement().GetCurrentSpeed(), 1.0f));
            }
            return;
        }
        // The weight was changed for this turn, so it is put back to full before the record is let
        // go.
        m_pTurn->m_fWeightScale = 1.0f;
    }
    // Also reached when Clear has dropped the record in mid-turn, so the turn speed comes back in
    // that case too.
    ForgetTurn();
    a.Movement().RestoreTurnSpeed();
}

void VnActorState_Action_MOVING::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    VnSgActorNode& a = *pActor;
    const VnDefActorNode* pDef = a.GetActorDefinition();
    if (!a.GetAnimMotion() || vn_actor::ClockPaused() || !pDef || !pDef->TurnOnSpotAnimsEnabled || !a.GetTurnOnSpot())
        return;
    // While a turn is under way no other is chosen, even if the facing changes.
    if (m_iTurn || m_iChosen) {
        AdvanceTurn(a);
        if (a.m_fIdleTime > 0.1f) {
            a.Movement().SetSpeed(0.0f);
        }
        return;
    }
    const VnVector4& d = a.Movement().GetFacing();
    // Turns start only from a near standstill, and a facing of almost no length gives no direction
    // to turn to.
    if (a.Movement().GetCurrentSpeed() <= 0.05f && d.LengthSq3() > 1e-7f) {
        const VnMatrix44 world = a.GetEntityWorldMatrix();
        // Rounding can carry a dot product past 1, where asin in ChooseTurn would give NaN; the
        // clamp keeps it in range.
        const float side = std::clamp(d.Dot3(world.vRowX), -0.9999999f, 0.9999999f);
        const float fwd = std::clamp(d.Dot3(world.vRowZ), -0.9999999f, 0.9999999f);
        m_iChosen = ChooseTurn(fwd, side, std::sin(pDef->TurnOnSpotAnimsTheshold * 0.017453292f), m_fScale);
    }
    if (m_iChosen != m_iTurn) {
        m_iTurn = m_iChosen;
        if (m_iTurn) StartTurn(a);
    }
}

// --- single-animation actions ---

void VnActorSingleAnimAction::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    m_pRecord = pActor ? Play(*pActor, m_pcState, m_uiMode) : nullptr;
    if (!m_pRecord) PopSelf(*this);
}

void VnActorSingleAnimAction::Update()
{
    VnSgActorNode* pActor = GetActor();
    // The target speed is zeroed again at each update while the record is active, so a new
    // movement request does not carry the actor off.
    if (m_bHoldStill && pActor && m_pRecord && m_pRecord->m_uiActive) pActor->Movement().SetTargetSpeed(0.0f);
    if (HasEnded(m_pRecord)) PopSelf(*this);
}

void VnActorState_Action_WOBBLE_FRONT::OnEnter(VnActorStateBase* pPrevious)
{
    if (VnSgActorNode* pActor = GetActor()) {
        // Saved before the base call, which may pop this action at once when the animation is
        // missing; OnExit writes this value back.
        m_uiSavedAnimMotion = pActor->GetAnimMotion();
        pActor->Movement().SetAnimDepth(0.0f);
        pActor->SetAnimMotion(0);
    }
    VnActorSingleAnimAction::OnEnter(pPrevious);
}

void VnActorState_Action_WOBBLE_FRONT::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    if (VnSgActorNode* pActor = GetActor()) pActor->SetAnimMotion(m_uiSavedAnimMotion);
}

// --- DEATH ---

void VnActorState_Action_DEATH::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    m_pRecord = pActor ? Play(*pActor, "_death", 0) : nullptr;
}

// A reserved record is still waiting to play, so its state is not yet taken as the end of the
// death.
void VnActorState_Action_DEATH::Update()
{
    // Without a death animation the actor is dead at once.
    if (!m_pRecord || (!m_pRecord->m_uiReserved &&
                       (m_pRecord->m_uiState == VN_AC_IDLE || m_pRecord->m_uiState == VN_AC_WAITING_FOR_END ||
                        m_pRecord->m_uiState == VN_AC_ENDED)))
        m_iStatus = ACTOR_STATE_BUSY;
}

// --- stealth ---

void VnActorState_Action_MoveToStealth::OnEnter(VnActorStateBase*)
{
    if (EnterGaitChange(*this, m_pRecord, "_IdleToCrouch", "_IdleToCreep", "_CreepMove"))
        m_pMachine->Switch(ACTION_STEALTH, ACTOR_SWITCH_REPLACE);
}

void VnActorState_Action_MoveToStealth::Update()
{
    if (!m_pRecord) return;
    const uint32_t s = m_pRecord->m_uiState;
    // Leaves as soon as the change is past running, without waiting for its blend out. The second
    // test catches a record that sits in one of these four states but is neither reserved nor
    // active.
    if (s != VN_AC_IDLE && s != VN_AC_READY_TO_START && s != VN_AC_BLENDING_IN && s != VN_AC_RUNNING)
        m_pMachine->Switch(ACTION_STEALTH, ACTOR_SWITCH_REPLACE);
    else if (HasEnded(m_pRecord))
        m_pMachine->Switch(ACTION_STEALTH, ACTOR_SWITCH_REPLACE);
}

void VnActorState_Action_StealthToMove::Leave()
{
    // When MOVING is already next, popping uncovers it; switching would put in a second one.
    if (m_pNext && m_pNext->GetId() == ACTION_MOVING)
        m_pMachine->PopUnlessBusy(0);
    else
        m_pMachine->Switch(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
}

void VnActorState_Action_StealthToMove::OnEnter(VnActorStateBase*)
{
    if (EnterGaitChange(*this, m_pRecord, "_CrouchToIdle", "_CreepToIdle", "_Move")) Leave();
}

void VnActorState_Action_StealthToMove::Update()
{
    if (HasEnded(m_pRecord)) Leave();
}

void VnActorState_Action_STEALTH::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    m_pCreep = nullptr;
    m_bExiting = false;
    m_fExitTimer = 0.0f;
    VnSgActorNode* pActor = GetActor();
    VnSgAnimControllerNode* pController = pActor ? pActor->GetAnimController() : nullptr;
    if (pController) {
        // The gait change has usually started or queued the creep loop, so a record found here is
        // adopted rather than played again.
        if (StateNameContains(pController->GetActiveHead(), "_CreepMove"))
            m_pCreep = pController->GetActiveHead();
        else if (StateNameContains(pController->GetNextState(), "_CreepMove"))
            m_pCreep = pController->GetNextState();
        else
            m_pCreep = Play(*pActor, "_CreepMove", 0);
    }
    // This also covers a missing actor or controller, so pActor is not null below.
    if (!m_pCreep) {
        PopSelf(*this);
        return;
    }
    pActor->Movement().OverrideEasing(15.0f, 25.0f);
}

void VnActorState_Action_STEALTH::Finish()
{
    // While the creep loop is still blending the state stays busy and Update completes the exit; a
    // running or missing loop lets it finish at once.
    if (m_pCreep && m_pCreep->m_uiState != VN_AC_RUNNING) {
        m_iStatus = ACTOR_STATE_BUSY;
        m_bExiting = true;
        m_fExitTimer = 0.0f;
    } else {
        m_iStatus = ACTOR_STATE_FINISHED;
    }
}

void VnActorState_Action_STEALTH::OnExit(VnActorStateBase*)
{
    if (VnSgActorNode* pActor = GetActor()) {
        pActor->Movement().RestoreEasing();
    }
    m_iStatus = ACTOR_STATE_FINISHED;
}

void VnActorState_Action_STEALTH::Update()
{
    if (!m_bExiting) return;
    m_fExitTimer += vn_actor::FrameSeconds();
    VnSgActorNode* pActor = GetActor();
    // The exit waits until the controller has settled. The two-second limit ends it anyway, also
    // when the actor or the creep record is gone.
    if ((m_pCreep && pActor && !InTransition(*pActor)) || m_fExitTimer > 2.0f) {
        m_bExiting = false;
        m_iStatus = ACTOR_STATE_FINISHED;
    }
}

// The ledge actions are in VnActorLedgeActions.cpp.
