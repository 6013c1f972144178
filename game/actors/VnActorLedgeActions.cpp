// Climbing up and dropping down one metre. Each takes its ledge from the
// actor's probes (the wall frame ahead for a climb, the ledge frame for a
// drop), slides the actor to the ledge's start point with its motion switches
// off, then plays the climb or drop animation the action below names (the
// walk's or the sneak's) and lets its root motion carry the actor; without
// such an animation the actor is placed at the end point, one metre forward
// and one metre up or down. The motion switches come back on every way out.
#include <algorithm>
#include <cmath>

#include "anim/VnAnimControllerNodes.h"
#include "core/containers/VnString.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"

namespace actor_ledges
{
constexpr float kTinySq = 1.4210855e-14f;
constexpr float kSinOf85 = 0.9961947f;

VnVector4 Flat3(const VnVector4& v) { return VnVector4(v.x, v.y, v.z, 0.0f); }

VnVector4 ActorPosition(VnSgActorNode& actor) { return Flat3(actor.GetEntityWorldMatrix().vTran); }

void SetTranslation(VnSgActorNode& actor, const VnVector4& p)
{
    VnSgTransformNode* pEntity = actor.GetEntityTransform();
    if (!pEntity || !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) return;
    VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
    pLocal->vTran = VnVector4(p.x, p.y, p.z, 1.0f);
    pEntity->MarkTransformTreeChanged(pEntity, nullptr);
    pEntity->SyncWorldMatrixBuffers();
}

// The entity's rows from a forward direction (level), keeping its translation.
void SetForward(VnSgActorNode& actor, const VnVector4& forward)
{
    VnSgTransformNode* pEntity = actor.GetEntityTransform();
    VnVector4 z(forward.x, 0.0f, forward.z, 0.0f);
    const float fLength = std::sqrt(z.LengthSq3());
    if (!pEntity || !(fLength > 1e-6f)) return;
    z *= 1.0f / fLength;
    VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
    pLocal->vRowZ = z;
    pLocal->vRowY = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    pLocal->vRowX = pLocal->vRowY.Cross3(z);
    pLocal->vRowX.w = 0.0f;
    pEntity->MarkTransformTreeChanged(pEntity, nullptr);
    pEntity->SyncWorldMatrixBuffers();
    actor.Movement().SetFacing(z);
}

// The body's radius: the capsule's while it has one.
float BodyRadius(const VnSgActorNode& actor) { return actor.m_Physics.m_fCapsuleRadius; }

// Saves the switches the move turns off (the collisions-active value goes back into the response).
void SaveSwitches(VnSgActorNode& actor, VnActorLedgeMove& move)
{
    const VnDefActorNode* pDefinition = actor.GetActorDefinition();
    move.m_uiSavedResponse = actor.m_Physics.PhysicsCollision && actor.m_Physics.PhysicsResponse &&
                                     actor.GetCutscene() == ACTOR_CUTSCENE_NONE && pDefinition &&
                                     pDefinition->m_Physics.MasterPhysicsCollisionEnabled
                                 ? 1u
                                 : 0u;
    move.m_uiSavedStick = actor.GetStickToFloor();
    move.m_uiSavedGravity = actor.GetGravity();
    move.m_uiSavedAnimMotion = actor.GetAnimMotion();
    move.m_uiSavedTurnOnSpot = actor.GetTurnOnSpot();
    move.m_fSavedDepth = actor.Movement().GetAnimDepth();
}

void RestoreSwitches(VnSgActorNode& actor, const VnActorLedgeMove& move)
{
    actor.SetAnimMotion(move.m_uiSavedAnimMotion);
    actor.SetTurnOnSpot(move.m_uiSavedTurnOnSpot);
    actor.m_Physics.PhysicsResponse = move.m_uiSavedResponse;
    actor.SetStickToFloor(move.m_uiSavedStick);
    actor.SetGravity(move.m_uiSavedGravity);
}

// A ledge move ends: the body follows the actor again, nothing queued stays, the actor settles (each move its own
// way), the switches come back.
template <class TSettle>
void EndLedgeMove(VnSgActorNode& actor, VnActorLedgeMove& move, TSettle settle)
{
    actor.m_Physics.SyncBodyToActor();
    if (VnSgAnimControllerNode* pController = actor.GetAnimController()) pController->ClearPendingStates(true);
    move.m_iPhase = 3;
    settle();
    RestoreSwitches(actor, move);
    move.m_pRecord = nullptr;
}

// The animation the action below names: the walk's or the sneak's version.
VnAnimControllerState* PlayLedgeAnimation(VnSgActorNode& actor, const VnActorStateBase& state, const char* pcWalk,
                                          const char* pcSneak)
{
    VnSgAnimControllerNode* pController = actor.GetAnimController();
    const VnActorStateBase* pBelow = state.m_pNext;
    const int32_t iBelow = pBelow ? pBelow->GetId() : -1;
    const char* pcName = iBelow == ACTION_MOVING ? pcWalk : iBelow == ACTION_STEALTH ? pcSneak : nullptr;
    if (!pController || !pcName) return nullptr;
    return pController->PlayState(VnString(pcName), 3);
}

bool RecordDone(const VnAnimControllerState* p) { return !p || (!p->m_uiReserved && p->m_uiState > VN_AC_RUNNING); }

void Pop(VnActorStateBase& state)
{
    if (ActorStateMachine* pMachine = state.GetMachine()) pMachine->PopUnlessBusy(0);
}

// Takes the ledge frame; false when there is none (or its extent is nothing).
bool TakeLedge(const VnActorContactFrame& frame, VnActorLedgeMove& move, const VnVector4& position)
{
    if (!frame.m_pPart || frame.m_vExtent.LengthSq3() < kTinySq) return false;
    move.m_Ledge = frame.m_Frame;
    move.m_LedgeInverse = frame.m_Inverse;
    move.m_vExtent = frame.m_vExtent;
    (void)position;
    return true;
}

VnVector4 InLedge(const VnActorLedgeMove& move, const VnVector4& p)
{
    VnVector4 out;
    VnTransformPoint(out, p, move.m_LedgeInverse);
    return out;
}

// Where a ledge move starts: the actor (null when the move does not start), its place in the ledge's frame, its
// body radius, and the place along the ledge held far enough from the ends for the body to fit.
struct LedgeStart
{
    VnSgActorNode* pActor = nullptr;
    VnVector4 L;
    float r = 0.0f;
    float fLateral = 0.0f;
};

// The opening both ledge moves share: the move cleared, the switches saved and the ledge taken from the frame the
// physics found (the wall ahead to climb, the ledge below to drop from); the state pops when there is none.
LedgeStart BeginLedgeMove(VnActorStateBase& state, VnActorLedgeMove& move, bool bWallAhead, bool bClearPending)
{
    state.SetStatus(ACTOR_STATE_READY);
    move = VnActorLedgeMove();
    LedgeStart start;
    VnSgActorNode* pActor = state.GetActor();
    if (!pActor) return start;
    VnSgActorNode& a = *pActor;
    VnSgAnimControllerNode* pController = bClearPending ? a.GetAnimController() : nullptr;
    if (pController) pController->ClearPendingStates(true);
    SaveSwitches(a, move);
    move.m_vStart = ActorPosition(a);
    const VnActorPhysics& physics = a.m_Physics;
    if (!TakeLedge(bWallAhead ? physics.m_current.m_WallFrame : physics.m_current.m_LedgeFrame, move, move.m_vStart)) {
        Pop(state);
        return start;
    }
    start.pActor = pActor;
    start.L = InLedge(move, move.m_vStart);
    start.r = BodyRadius(a);
    const float fHalf = std::max(0.0f, move.m_vExtent.x * 0.5f - start.r);
    start.fLateral = std::clamp(start.L.x, -fHalf, fHalf);
    return start;
}

// The slide from the start to the point where the move's animation begins (none when it is there already).
void SetSlideDistance(VnActorLedgeMove& move)
{
    const VnVector4 d = move.m_vPoint - move.m_vStart;
    const float fDistance = std::sqrt(d.LengthSq3());
    move.m_fSlideDistance = fDistance > 1.1920929e-7f ? fDistance : 0.0f;
}

VnVector4 Row(const VnMatrix44& m, int i) { return Flat3(m.Row(i)); }
} // namespace actor_ledges

using namespace actor_ledges;

// --- CLIMB_1M ---

void VnActorState_Action_CLIMB_1M::OnEnter(VnActorStateBase*)
{
    const LedgeStart start = BeginLedgeMove(*this, m_Move, true, true);
    if (!start.pActor) return;
    VnSgActorNode& a = *start.pActor;
    const VnVector4& L = start.L;
    const float r = start.r;
    const float fDepth = std::min(L.z, std::max(0.0f, r));
    const VnMatrix44& F = m_Move.m_Ledge;
    m_Move.m_vPoint =
        Flat3(F.vTran) + Row(F, 0) * start.fLateral + Row(F, 2) * fDepth - Row(F, 1) * (m_Move.m_vExtent.y * 0.5f);
    SetSlideDistance(m_Move);
    m_Move.m_vStartForward = a.GetForward();
    const bool bThere = L.z <= r + 0.05f && m_Move.m_vExtent.x * 0.5f >= r - 0.05f + std::fabs(L.x) &&
                        a.GetForward().Dot3(Row(F, 2) * -1.0f) >= kSinOf85;
    m_Move.m_iPhase = 1;
    m_Move.m_fElapsed = 0.0f;
    m_Move.m_fSlideTime = bThere ? 0.0f : m_Move.m_fSlideDistance * 0.64f;
}

void VnActorState_Action_CLIMB_1M::StartClimb(VnSgActorNode& a)
{
    m_Move.m_fElapsed = 0.0f;
    m_Move.m_iPhase = 2;
    m_Move.m_pRecord = PlayLedgeAnimation(a, *this, "_ClimbUp1m", "_CreepToClimbUp1m");
    const VnVector4 facing = Row(m_Move.m_Ledge, 2) * -1.0f;
    SetForward(a, facing);
    a.Movement().SetMoveDirection(facing);
    SetTranslation(a, m_Move.m_vPoint);
    m_Move.m_bNoAnimation = m_Move.m_pRecord == nullptr;
    m_Move.m_vStart = ActorPosition(a);
    m_Move.m_vStartForward = a.GetForward();
    m_Move.m_vEnd = m_Move.m_vStart + m_Move.m_vStartForward + VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    a.StopMotion();
}

void VnActorState_Action_CLIMB_1M::FinishClimb(VnSgActorNode& a)
{
    EndLedgeMove(a, m_Move, [&a] {
        a.StopMotion();
        a.Movement().SetFacing(a.GetForward());
    });
}

void VnActorState_Action_CLIMB_1M::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor || vn_actor::ClockPaused()) return;
    VnSgActorNode& a = *pActor;
    if (m_Move.m_iPhase == 1) {
        a.Movement().OverrideTurnSpeed(10.0f);
        a.SetAnimMotion(0);
        a.SetTurnOnSpot(0);
        a.SetStickToFloor(0);
        a.SetGravity(0);
        m_Move.m_fElapsed += vn_actor::FrameSeconds();
        a.StopMotion();
        a.Movement().SetAnimDepth(m_Move.m_fSavedDepth);
        if (m_Move.m_fSlideTime > 0.0f && m_Move.m_fSlideTime >= m_Move.m_fElapsed) {
            const float k = std::max(0.0f, m_Move.m_fElapsed / m_Move.m_fSlideTime);
            SetTranslation(a, m_Move.m_vStart * (1.0f - k) + m_Move.m_vPoint * k);
            const VnVector4 facing = m_Move.m_vStartForward * (1.0f - k) + Row(m_Move.m_Ledge, 2) * (-k);
            a.Movement().FaceAndMoveAlong(Flat3(facing));
            a.Movement().SetAnimDepth(a.Movement().SpeedToAnimDepth((1.0f - k) * 1.5f) + m_Move.m_fSavedDepth);
            return;
        }
        SetTranslation(a, m_Move.m_vPoint);
        a.Movement().SetAnimDepth(0.0f);
        StartClimb(a);
        return;
    }
    if (m_Move.m_iPhase != 2) return;
    if (m_Move.m_bNoAnimation) {
        SetTranslation(a, m_Move.m_vEnd);
        FinishClimb(a);
        Pop(*this);
        return;
    }
    if (RecordDone(m_Move.m_pRecord)) {
        FinishClimb(a);
        Pop(*this);
        return;
    }
    a.Movement().SetTargetSpeed(0.0f);
    if (!m_Move.m_bOnce && m_Move.m_pRecord->m_uiState == VN_AC_RUNNING) {
        m_Move.m_bOnce = true;
        a.SetAnimMotion(1);
        a.SetTurnOnSpot(0);
        a.m_Physics.PhysicsResponse = 0;
    }
}

void VnActorState_Action_CLIMB_1M::Clear()
{
    VnSgActorNode* pActor = GetActor();
    if (pActor && (m_Move.m_iPhase == 1 || m_Move.m_iPhase == 2)) FinishClimb(*pActor);
    m_Move.m_pRecord = nullptr;
}

void VnActorState_Action_CLIMB_1M::OnExit(VnActorStateBase*)
{
    VnSgActorNode* pActor = GetActor();
    if (pActor) pActor->Movement().RestoreTurnSpeed();
    m_Move.m_pRecord = nullptr;
    m_iStatus = ACTOR_STATE_FINISHED;
}

// --- DROP_1M ---

void VnActorState_Action_DROP_1M::OnEnter(VnActorStateBase*)
{
    const LedgeStart start = BeginLedgeMove(*this, m_Move, false, false);
    if (!start.pActor) return;
    VnSgActorNode& a = *start.pActor;
    const VnMatrix44& F = m_Move.m_Ledge;
    m_Move.m_vPoint =
        Flat3(F.vTran) + Row(F, 0) * start.fLateral - Row(F, 2) * start.r + Row(F, 1) * (m_Move.m_vExtent.y * 0.5f);
    SetSlideDistance(m_Move);
    m_Move.m_vFacing = Row(F, 2);
    m_Move.m_iPhase = 1;
    m_Move.m_fSlideTime = m_Move.m_fSlideDistance * 0.64f;
    m_Move.m_fElapsed = 0.0f;
    a.Movement().SetTargetSpeed(0.0f);
}

void VnActorState_Action_DROP_1M::StartDrop(VnSgActorNode& a)
{
    m_Move.m_iPhase = 2;
    m_Move.m_pRecord = PlayLedgeAnimation(a, *this, "_ClimbDown1m", "_CreepToClimbDown1m");
    m_Move.m_bNoAnimation = m_Move.m_pRecord == nullptr;
    m_Move.m_vStart = ActorPosition(a);
    m_Move.m_vStartForward = m_Move.m_vFacing;
    m_Move.m_vEnd = m_Move.m_vStart + m_Move.m_vStartForward - VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    a.Movement().SetTargetSpeed(0.0f);
}

void VnActorState_Action_DROP_1M::FinishDrop(VnSgActorNode& a)
{
    EndLedgeMove(a, m_Move, [&a, this] {
        a.Movement().SetTargetSpeed(0.0f);
        a.Movement().SetFacing(Flat3(m_Move.m_vFacing));
        a.Movement().SetMoveDirection(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    });
}

void VnActorState_Action_DROP_1M::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor || vn_actor::ClockPaused()) return;
    VnSgActorNode& a = *pActor;
    if (m_Move.m_iPhase == 2 && m_Move.m_bNoAnimation) {
        SetTranslation(a, m_Move.m_vEnd);
        FinishDrop(a);
        Pop(*this);
        return;
    }
    if (m_Move.m_iPhase == 1) {
        a.SetAnimMotion(0);
        a.m_Physics.PhysicsResponse = 0;
        a.SetStickToFloor(0);
        a.SetGravity(0);
        a.StopMotion();
        a.Movement().SetAnimDepth(m_Move.m_fSavedDepth);
        if (m_Move.m_fSlideTime > m_Move.m_fElapsed) {
            m_Move.m_fElapsed = std::min(m_Move.m_fElapsed + vn_actor::FrameSeconds(), m_Move.m_fSlideTime);
            const float f = (std::sin(m_Move.m_fElapsed / m_Move.m_fSlideTime - 1.5707964f) + 1.0f) * 0.5f;
            const VnVector4 p = ActorPosition(a);
            SetTranslation(a, p + (m_Move.m_vPoint - p) * f);
            SetForward(a, a.GetForward() * (1.0f - f) + m_Move.m_vFacing * f);
            return;
        }
        a.Movement().SetFacing(Flat3(m_Move.m_vFacing));
        a.Movement().SetMoveDirection(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
        SetTranslation(a, m_Move.m_vPoint);
        SetForward(a, m_Move.m_vFacing);
        StartDrop(a);
        return;
    }
    if (m_Move.m_iPhase != 2) return;
    if (RecordDone(m_Move.m_pRecord)) {
        FinishDrop(a);
        Pop(*this);
        return;
    }
    a.Movement().SetTargetSpeed(0.0f);
    a.Movement().SetFacing(Flat3(m_Move.m_vFacing));
    a.Movement().SetMoveDirection(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    if (!m_Move.m_bOnce && m_Move.m_pRecord->m_uiState == VN_AC_RUNNING) {
        m_Move.m_bOnce = true;
        a.SetAnimMotion(1);
        a.m_Physics.PhysicsResponse = 0;
        a.SetStickToFloor(0);
        a.SetGravity(0);
    }
}

void VnActorState_Action_DROP_1M::Clear()
{
    VnSgActorNode* pActor = GetActor();
    if (pActor && (m_Move.m_iPhase == 1 || m_Move.m_iPhase == 2)) {
        m_Move.m_iPhase = 3;
        RestoreSwitches(*pActor, m_Move);
    }
    m_Move.m_pRecord = nullptr;
}

void VnActorState_Action_DROP_1M::OnExit(VnActorStateBase*)
{
    m_Move.m_pRecord = nullptr;
    m_iStatus = ACTOR_STATE_FINISHED;
}
