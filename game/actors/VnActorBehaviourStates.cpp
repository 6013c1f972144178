// The behaviour states' frames. A behaviour writes the actor's wish (target
// speed, move and facing directions) and switches actions; the locomotion
// does the moving. A behaviour whose target has gone (removed mid-walk, or
// never set) stops the actor where it stands instead of walking on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/log/VnLog.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorInteractable.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnHudFlags.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace actor_behaviours
{
// This is the square of the single-precision epsilon 1.1920929e-7. It is compared with squared
// lengths, so a distance counts as nothing without a square root being taken first.
constexpr float kTinySq = 1.4210855e-14f;
constexpr float kPiF = 3.14159265f;

// A switch of the action machine only where the id has a state.
void SwitchAction(VnSgActorNode& actor, int32_t iId, int32_t iMode)
{
    if (actor.m_ActionMachine.HasPrototype(iId)) actor.m_ActionMachine.Switch(iId, iMode);
}

// One vector serves as both the facing and the move direction. The w is forced to 0 because
// callers pass matrix rows and differences of positions, and a direction must not carry a
// position's w.
void SetDirections(VnSgActorNode& actor, const VnVector4& d)
{
    actor.Movement().FaceAndMoveAlong(VnVector4(d.x, d.y, d.z, 0.0f));
}

void SetDeathGlow(VnSgEntityNode& entity, const VnVector4& colour)
{
    entity.m_Colours.GlowColourAdd = colour;
    entity.m_Colours.EnableGlow = 1u;
}

// The rotation whose forward axis is the level unit direction (up +Y).
VnQuaternion RotationFacing(const VnVector4& f)
{
    // The argument must be of unit length in x and z, or the rows are no rotation. Facing (0, 0,
    // 1) gives row X (1, 0, 0), the identity; facing (1, 0, 0) gives row X (0, 0, -1), a quarter
    // turn about the vertical.
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowZ = VnVector4(f.x, 0.0f, f.z, 0.0f);
    m.vRowY = VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
    m.vRowX = VnVector4(f.z, 0.0f, -f.x, 0.0f); // up x forward
    VnQuaternion q;
    q.FromMatrix(m);
    return q;
}

// a + (b - a) w, b taken the short way round.
VnQuaternion Blend(const VnQuaternion& a, VnQuaternion b, float w)
{
    // A quaternion and its negative are the same rotation, so flipping b when the dot product is
    // negative changes only the way taken. The result of the blend is not of unit length;
    // TurnAlongPath normalises it before use.
    if (a.Dot(b) < 0.0f) b = VnQuaternion(-b.x, -b.y, -b.z, -b.w);
    return VnQuaternion(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w);
}

// Maps 0..1 onto 0..1 with no speed at either end: 0 gives 0, 0.25 gives about 0.146, 0.5 gives
// 0.5 and 1 gives 1. Callers keep c within that range, since beyond it the sine turns back.
float Ease(float c) { return std::sin(c * kPiF - kPiF * 0.5f) * 0.5f + 0.5f; }
} // namespace actor_behaviours

using namespace actor_behaviours;

const char* VnPathFindSubStateName(int32_t i)
{
    static const char* const kNames[] = {"IDLE",       "GENERATEPATH", "SLIDE_BACKPATH", "FOLLOWINGPATH",
                                         "FINAL_TURN", "REACHEDGOAL",  "MOVING_AWAY"};
    // The bound has to follow the length of the table: a name added above without raising the 7
    // can't be reached, and a larger bound without a name reads past the end.
    return i >= 0 && i < 7 ? kNames[i] : "";
}

// --- DEFAULT ---

void VnActorState_Behaviour_DEFAULT::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (pActor) pActor->m_ActionMachine.SwitchUnlessTop(ACTION_MOVING, ACTOR_SWITCH_PUSH);
}

// This behaviour only passes the actor on to the one held in SaveGame_Behaviour. BEHAVIOUR_DEFAULT
// itself is left out, or the state would replace itself on every update; an id with no prototype
// keeps the actor here.
void VnActorState_Behaviour_DEFAULT::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    const int32_t iSaved = pActor->SaveGame_Behaviour;
    if (iSaved != BEHAVIOUR_DEFAULT && pActor->m_BehaviourMachine.HasPrototype(iSaved))
        pActor->m_BehaviourMachine.Switch(iSaved, ACTOR_SWITCH_REPLACE);
}

// --- HUMANCONTROL ---

void VnActorState_Behaviour_HUMANCONTROL::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    const int32_t iTop = pActor->m_ActionMachine.TopId();
    // A sneaking actor may stay in the stealth action, but only while its stealth is on. With any
    // other action on top, moving is pushed over it, so the player can steer from the first frame.
    const bool bKeep = iTop == ACTION_MOVING || (pActor->AI().Stealth() && iTop == ACTION_STEALTH);
    if (!bKeep) SwitchAction(*pActor, ACTION_MOVING, ACTOR_SWITCH_PUSH);
    VnActorPlayer::GetInstance().SetPlayerActor(pActor);
}

void VnActorState_Behaviour_HUMANCONTROL::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    if (VnSgActorNode* pActor = GetActor()) pActor->Perception().ClearInteractableFocus();
}

// The order matters: the screen keys come first, then an open screen ends the update, and only
// then do focus, climbing, subtitles, stealth and motion get their turn. The later parts read the
// top action afresh, because the earlier ones may have switched it.
void VnActorState_Behaviour_HUMANCONTROL::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    VnSgActorNode& a = *pActor;
    VnActorInteractables& interactables = VnActorInteractables::GetInstance();
    VnActorNarration& narration = VnActorNarration::GetInstance();
    VnActorHud& hud = VnActorHud::GetInstance();
    VnActorInventoryScreen& inventory = VnActorInventoryScreen::GetInstance();
    VnActorScreens& screens = VnActorScreens::GetInstance();
    VnActorMiniGames& miniGames = VnActorMiniGames::GetInstance();
    const VnActorControlInput& input = a.m_ControlInput;
    auto pressed = [&](int i) { return input.ButtonPressed[i] > 0.0f; };

    // The screens the player's keys open and close.
    if (pressed(ACTOR_BUTTON_INVENTORY) && !screens.IsCollectionsOpen() && !screens.IsPauseMenuOpen() &&
        !screens.IsDecisionActive() && !miniGames.IsMiniGameActive())
        inventory.OpenInventory(&a, a.Perception().GetFocusInteractable(), !inventory.IsInventoryOpen());
    if (pressed(ACTOR_BUTTON_COLLECTIONS) && !inventory.IsInventoryOpen() && !screens.IsPauseMenuOpen() &&
        !screens.IsDecisionActive())
        screens.OpenCollections(0, !screens.IsCollectionsOpen());
    // The menu's state is asked again after the toggle, so the collections and the inventory are
    // shut only when the pause menu is now open, not when this press has closed it.
    if (pressed(ACTOR_BUTTON_PAUSE)) {
        screens.OpenPauseMenu(&a, !screens.IsPauseMenuOpen());
        if (screens.IsPauseMenuOpen()) {
            screens.OpenCollections(0, false);
            if (inventory.IsInventoryOpen()) inventory.CloseInventoryNow();
        }
    }
    // An open screen takes the keys (it reads the devices itself); the hero stands still without its prompt.
    if (inventory.IsInventoryOpen() || screens.IsPauseMenuOpen() || screens.IsCollectionsOpen() ||
        screens.IsDecisionActive() || miniGames.IsMiniGameActive()) {
        // The test comes after the key handling, so the frame that opens a screen already halts
        // the actor. Returning here also leaves the idle and move timers untouched while a screen
        // is up.
        a.StopMotion();
        hud.SetHudFlags(hud.GetHudFlags() & ~HUD_FOCUS_PROMPT);
        hud.ShowInteractPrompt(0, false);
        return;
    }

    // The focus has to be picked before it is read on the next line, otherwise the interact key
    // would act on what was in focus a frame ago.
    a.Perception().PickInteractFocus();
    VnActorInteractable* pFocus = VnActorInteractableOf(a.Perception().GetFocusInteractable());
    // Interacting and climbing share one button. While the climb prompt shows, the press is left
    // for the climb below; the flag read here was set by an earlier frame, since this frame's
    // prompt is decided further down.
    if (pFocus && pFocus->HasInteractMessage() && pressed(ACTOR_BUTTON_INTERACT) &&
        !(hud.GetHudFlags() & HUD_CLIMB_PROMPT) && !interactables.IsInteractOverlayOn())
        pFocus->SendInteractMessage();

    if (a.GetAutoTraverse()) {
        // During a climb the prompt is left alone. Otherwise it is switched only when its flag
        // disagrees with CanClimb, so the HUD is not told the same thing on every frame.
        if (a.m_ActionMachine.TopId() != ACTION_CLIMB_1M) {
            if (a.CanClimb()) {
                if (!(hud.GetHudFlags() & HUD_CLIMB_PROMPT)) hud.ShowClimbPrompt(true);
                if (pressed(ACTOR_BUTTON_INTERACT)) SwitchAction(a, ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
            } else if (hud.GetHudFlags() & HUD_CLIMB_PROMPT) {
                hud.ShowClimbPrompt(false);
            }
        }
        // A drop needs no button, only movement: an actor standing still at an edge stays there
        // until its current speed passes 0.001.
        if (a.m_ActionMachine.TopId() != ACTION_DROP_1M && a.CanDrop() && a.Movement().GetCurrentSpeed() > 0.001f)
            SwitchAction(a, ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    }

    // A negative id means that no line can be skipped. The id is given up only once the narration
    // reports the line inactive, which covers both a skipped line and one that ran to its end.
    if (const int32_t iLine = a.Dialogue().GetSkippableSubtitle(); iLine >= 0) {
        if (pressed(ACTOR_BUTTON_SKIP_LINE)) narration.SkipSubtitle(iLine);
        if (!narration.IsSubtitleActive(iLine)) a.Dialogue().SetSkippableSubtitle(-1);
    }

    // Stealth transitions while walking or sneaking settles.
    const int32_t iAction = a.m_ActionMachine.TopId();
    // The change goes through a transition action that replaces the top one, so walking and
    // sneaking don't pile up on the stack. A climb or drop pushed above is neither of the two
    // actions, so the change waits until it is over.
    if ((iAction == ACTION_MOVING || iAction == ACTION_STEALTH) && !a.m_ActionMachine.IsTopBusy() &&
        VnActorControllerRunning(a) && a.m_BehaviourMachine.TopId() != BEHAVIOUR_DEAD) {
        if (a.AI().Stealth() && iAction == ACTION_MOVING)
            SwitchAction(a, ACTION_MOVE_TO_STEALTH, ACTOR_SWITCH_REPLACE);
        else if (!a.AI().Stealth() && iAction == ACTION_STEALTH)
            SwitchAction(a, ACTION_STEALTH_TO_MOVE, ACTOR_SWITCH_REPLACE);
    }
    // Motion from the control record.
    const VnVector4& move = input.MoveDirection;
    // The level unit vector gives only the direction. How far the stick is pushed is taken from
    // the raw vector further down, because normalising loses it.
    VnVector4 d = VnActorLevelUnit(move);
    const int32_t iTop = a.m_ActionMachine.TopId();
    // A resting or dead actor ignores the input, as does one with no action at all, whose top id
    // is negative. The limit on the squared length is about 0.001 squared, so a direction of no
    // length counts as no input.
    const bool bMoves = iTop >= 0 && iTop != ACTION_RESTING && iTop != ACTION_DEATH && d.LengthSq3() > 1.0000001e-6f;
    float fTarget = 0.0f;
    if (bMoves) {
        // Only one of the two timers runs at a time: starting to move clears the idle time, and
        // stopping clears the move time.
        a.m_fIdleTime = 0.0f;
        a.m_fMoveTime += a.GetDeltaTime();
        const float fInput = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
        // The speed follows the length of the input: with a maximum speed of 4, a push of 0.5 asks
        // for 2. The length is not limited here, so the control record must keep it at 1 or less
        // for the maximum to hold. A frame of no duration asks for no speed.
        fTarget = vn_actor::FrameSeconds() > 1.1920929e-7f ? a.Movement().GetMaxSpeed() * fInput : 0.0f;
    } else {
        a.m_fMoveTime = 0.0f;
        a.m_fIdleTime += a.GetDeltaTime();
        d = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    a.Movement().SetTargetSpeed(fTarget);
    SetDirections(a, d);
}

// --- PATROL, GUARD ---

void VnActorState_Behaviour_PATROL::Update()
{
    if (VnSgActorNode* pActor = GetActor()) pActor->Perception().SenseFoes();
}

void VnActorState_Behaviour_GUARD::Update()
{
    if (VnSgActorNode* pActor = GetActor()) pActor->Perception().SenseFoes();
}

// --- WAIT ---

void VnActorState_Behaviour_WAIT::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    // A stealthy actor keeps whatever action it has; Update moves it into stealth later, once its
    // controller is out of transition.
    if (!pActor || pActor->AI().Stealth()) return;
    const int32_t iTop = pActor->m_ActionMachine.TopId();
    // A drop under way is allowed to finish. Any other action than moving is cleared off the stack
    // together with all that lies below it, so nothing old resurfaces while the actor waits.
    if (iTop != ACTION_MOVING && iTop != ACTION_DROP_1M)
        SwitchAction(*pActor, ACTION_MOVING, ACTOR_SWITCH_CLEAR_AND_PUSH);
}

void VnActorState_Behaviour_WAIT::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    VnSgActorNode& a = *pActor;
    a.StopMotion();
    // A waiting actor's entity is recomputed every frame, as if it had moved.
    if (VnSgTransformNode* pEntity = a.GetEntityTransform()) pEntity->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    // The wish is taken from the way the entity already faces, so waiting asks for no turn. The
    // length test keeps a collapsed matrix from causing a division by zero.
    VnVector4 forward = a.GetEntityWorldMatrix().vRowZ;
    forward.w = 0.0f;
    if (forward.Length3() > 1.1920929e-7f) forward = forward * (1.0f / forward.Length3());
    forward.w = 0.0f;
    SetDirections(a, forward);
    // While the interactables' overlay or highlight mode is on, a waiting hero still uses what it faces.
    VnActorInteractables& interactables = VnActorInteractables::GetInstance();
    if (interactables.IsInteractOverlayOn() || interactables.IsHighlightModeOn()) {
        a.Perception().PickInteractFocus();
        VnActorInteractable* pFocus = VnActorInteractableOf(a.Perception().GetFocusInteractable());
        // The focus is refreshed in both modes, but the button works only with the overlay on and
        // highlight mode off. The player's own behaviour sends the message only with the overlay
        // off.
        if (pFocus && pFocus->HasInteractMessage() && a.m_ControlInput.ButtonPressed[ACTOR_BUTTON_INTERACT] > 0.0f &&
            !interactables.IsHighlightModeOn())
            pFocus->SendInteractMessage();
    }
    // Here the transition is pushed over the moving action, where the player's behaviour replaces
    // it. Only the way into stealth is handled; a waiting actor is not brought out of it.
    if (a.AI().Stealth() && a.m_ActionMachine.TopId() == ACTION_MOVING && !VnActorControllerInTransition(a))
        SwitchAction(a, ACTION_MOVE_TO_STEALTH, ACTOR_SWITCH_PUSH);
}

// --- PATHFINDTO ---

VnVector4 VnActorState_Behaviour_PATHFINDTO::PreviousPosition() const
{
    VnSgTransformNode* pEntity = Actor() ? Actor()->GetEntityTransform() : nullptr;
    if (!pEntity) return VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
    // Target positions are read from the same buffer, so differences between the two compare like
    // with like. CurrentPosition reads the actor's world matrix instead, and TrackingStep uses the
    // pair to see how the actor has moved.
    return pEntity->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
}

VnVector4 VnActorState_Behaviour_PATHFINDTO::CurrentPosition() const
{
    return Actor() ? Actor()->GetEntityWorldMatrix().vTran : VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
}

VnNodeBase* VnActorState_Behaviour_PATHFINDTO::GetTargetNode() const
{
    VnSgActorNode* pActor = Actor();
    if (!pActor) return nullptr;
    return pActor->AI().CurrentTarget();
}

// An actor is measured at its entity's transform, any other node at its own. A failure does more
// than return false: it also sets the sub-state to idle, so the caller's walk ends with it.
bool VnActorState_Behaviour_PATHFINDTO::GetTargetPosition(VnVector4& out)
{
    VnNodeBase* pTarget = GetTargetNode();
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    if (auto* pActorTarget = VnNodeAs<VnSgActorNode>(pTarget)) {
        if (VnSgTransformNode* pEntity = pActorTarget->GetEntityTransform()) {
            out = pEntity->GetWorldMatrix(uiBuffer).vTran;
            return true;
        }
    } else if (auto* pNode = VnNodeAs<VnSgNode>(pTarget)) {
        if (VnSgTransformNode* pTransform = pNode->AsTransformNode()) {
            out = pTransform->GetWorldMatrix(uiBuffer).vTran;
            return true;
        }
    }
    m_iSubState = PATHFIND_IDLE;
    return false;
}

// Scaling is taken out of the axes so that the frame can be turned into a rotation for the final
// heading. On failure the caller's matrix is left as it was.
bool VnActorState_Behaviour_PATHFINDTO::GetTargetFrame(VnMatrix44& out) const
{
    VnSgTransformNode* pTransform = vn_actor::TransformOf(GetTargetNode());
    if (!pTransform) return false;
    out = pTransform->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    out.Orthonormalise3x3();
    return true;
}

// The speed falls off within 3 m of the goal but not below the minimum. With a maximum of 4 and a
// minimum of 1, a distance of 3 or more gives 4, a distance of 1 gives 0.5 times 4, which is 2,
// and a distance of 0 gives 1.
float VnActorState_Behaviour_PATHFINDTO::GetApproachSpeed() const
{
    const VnSgActorNode* pActor = Actor();
    if (!pActor) return 0.0f;
    const float a = std::clamp(1.0f + (m_fDistanceToGoal - 3.0f) * 0.25f, 0.0f, 1.0f);
    const float fMax = pActor->AI().MaxSpeed();
    return std::max(pActor->AI().MinSpeed(), std::min(a * fMax, fMax));
}

// Puts back what OnEnter saved, so it must not run before the saved values are set. It also clears
// the request to keep walls during a move, which therefore lasts for one walk only.
void VnActorState_Behaviour_PATHFINDTO::RestoreMotionSettings()
{
    VnSgActorNode* pActor = Actor();
    if (!pActor) return;
    pActor->SetAnimMotion(m_uiSavedAnimMotion);
    pActor->m_Physics.SetCollision(m_uiCollision != 0);
    pActor->AI().SetMoveWalls(0);
}

void VnActorState_Behaviour_PATHFINDTO::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    m_path.m_aPoints.clear();
    m_path.m_fFraction = 0.0f;
    m_uiFollowTarget = 0;
    m_vGoal = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    VnSgActorNode* pActor = Actor();
    if (pActor) pActor->StopMotion();
    // A set flag means the state was entered again in mid-walk, with animation motion and perhaps
    // collision still switched off. They must be restored before the lines below save them, or the
    // walk's own settings would be kept as if they were the actor's.
    if (m_uiMoving) {
        RestoreMotionSettings();
        m_uiMoving = 0;
    }
    if (pActor) {
        m_uiSavedAnimMotion = pActor->GetAnimMotion();
        const VnDefActorNode* pDef = pActor->GetActorDefinition();
        // Collision is noted as on only if the actor has it, no cutscene holds the actor and its
        // definition allows it. In any other case restoring leaves collision off.
        m_uiCollision = pActor->m_Physics.PhysicsCollision && pActor->GetCutscene() == ACTOR_CUTSCENE_NONE && pDef &&
                        pDef->m_Physics.MasterPhysicsCollisionEnabled;
    }
    m_iSubState = PATHFIND_IDLE;
    m_bTargetLost = false;
    m_fTimeToMove = 0.0f;
    m_fElapsed = 0.0f;
    m_fDistanceToGoal = 0.0f;
    m_goalFrame = m_startFrame = m_lastStepFrame = VnMatrix44::MakeIdentity();
}

void VnActorState_Behaviour_PATHFINDTO::OnExit(VnActorStateBase*)
{
    RestoreMotionSettings();
    m_uiMoving = 0;
    m_iStatus = ACTOR_STATE_FINISHED;
}

// There are two ways of walking. Without a target to follow, the walk is planned once, timed along
// its path and then ended, one step per update. With one, the target is tracked first on every
// update, and the sub-state is read afterwards because tracking may have just changed it.
void VnActorState_Behaviour_PATHFINDTO::Update()
{
    if (vn_actor::ClockPaused() || !Actor()) return;
    if (!m_uiFollowTarget) {
        if (m_iSubState == PATHFIND_IDLE)
            PlanningStep();
        else if (m_iSubState == PATHFIND_FOLLOWINGPATH)
            TimedStep();
        else if (m_iSubState == PATHFIND_REACHEDGOAL)
            ArrivalStep();
        return;
    }
    TrackingStep();
    if (m_iSubState == PATHFIND_FOLLOWINGPATH)
        SteeringStep();
    else if (m_iSubState == PATHFIND_REACHEDGOAL)
        ArrivalStep();
}

void VnActorState_Behaviour_PATHFINDTO::PlanningStep()
{
    VnSgActorNode& a = *Actor();
    VnMatrix44 frame = VnMatrix44::MakeIdentity();
    GetTargetFrame(frame);
    const VnVector4 p = PreviousPosition();
    const float dx = frame.vTran.x - p.x, dz = frame.vTran.z - p.z;
    const float d2 = dx * dx + dz * dz;
    // Only the level distance counts here, so a target straight above or below is treated as
    // reached.
    if (d2 >= kTinySq) {
        m_fDistanceToGoal = std::sqrt(d2);
        if (a.m_BehaviourMachine.TopId() == BEHAVIOUR_MOVE_AWAY) {
            a.SetAnimMotion(1);
            m_iSubState = PATHFIND_MOVING_AWAY;
            return;
        }
        const VnVector4 goal(frame.vTran.x, frame.vTran.y, frame.vTran.z, 1.0f);
        // The walk is planned once per goal. If the goal has not changed, or no path is found,
        // control falls through to the end, where the actor is placed instead of walked.
        if (!(goal == m_vGoal)) {
            m_goalFrame = frame;
            m_vGoal = goal;
            m_fElapsed = 0.0f;
            if (a.PlanPathTo(m_path, goal)) {
                m_path.SetFraction(0.0f);
                a.StopMotion();
                a.SetAnimMotion(0);
                // Carried along the path by code: walls would only fight the move, unless a script keeps them.
                if (!a.AI().MoveWalls()) a.m_Physics.SetCollision(false);
                m_iSubState = PATHFIND_FOLLOWINGPATH;
                m_startFrame = m_lastStepFrame = a.GetEntityWorldMatrix();
                m_fTimeToMove = a.AI().MoveDuration();
                // A walk without a set duration takes the straight distance divided by the maximum
                // speed: 6 m at 2 m/s takes 3 s. The division has to come before the maximum is
                // set to 6. A winding path gets no extra time, so it is walked faster.
                if (m_fTimeToMove <= 0.00001f) {
                    if (a.AI().MaxSpeed() > 0.0f) {
                        m_fTimeToMove = m_fDistanceToGoal / a.AI().MaxSpeed();
                        a.AI().SetMaxSpeed(6.0f);
                    } else {
                        // With no speed to divide by, the walk takes one second.
                        m_fTimeToMove = 1.0f;
                    }
                }
                // From here on the actor's settings are changed. The flag lets a second OnEnter
                // know that it must restore them first.
                m_uiMoving = 1;
                return;
            }
        }
    }
    // With no path to be had, the actor is put at the goal's x and z in one step and keeps its own
    // height. The tree has to be marked afterwards, because the local matrix is written directly.
    if (VnSgTransformNode* pEntity = a.GetEntityTransform()) {
        VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
        pLocal->vTran = VnVector4(m_goalFrame.vTran.x, pLocal->vTran.y, m_goalFrame.vTran.z, 1.0f);
        pEntity->MarkTransformTreeChanged(pEntity, nullptr);
    }
    m_iSubState = PATHFIND_REACHEDGOAL;
}

// Moves the actor by the clock, not by its speed: the elapsed share of the walk's time picks the
// point on the path. The locomotion gets no target speed, only the directions and an animation
// depth to match.
void VnActorState_Behaviour_PATHFINDTO::TimedStep()
{
    VnSgActorNode& a = *Actor();
    VnSgTransformNode* pEntity = a.GetEntityTransform();
    if (!pEntity || !m_path.HasPath()) return;
    const float fDt = vn_actor::FrameSeconds();
    m_fElapsed += fDt;
    const float c = m_fTimeToMove > 0.0f ? std::clamp(m_fElapsed / m_fTimeToMove, 0.0f, 1.0f) : 1.0f;
    // The easing makes the actor start and stop gently. After a quarter of the time it has covered
    // about 15 percent of the path, after half of it 50 percent.
    m_path.SetFraction(Ease(c));
    const VnSplineSample& sample = m_path.RefreshSample();
    VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
    // The copy must be taken before the matrix is turned and moved, since the distance covered in
    // this step is measured against it.
    m_lastStepFrame = *pLocal;
    TurnAlongPath(*pLocal, sample);
    pLocal->vTran = VnVector4(sample.m_vPosition.x, pLocal->vTran.y, sample.m_vPosition.z, 1.0f);
    const float sx = pLocal->vTran.x - m_lastStepFrame.vTran.x, sz = pLocal->vTran.z - m_lastStepFrame.vTran.z;
    // The animation follows the ground really covered: 0.05 m in a frame of 0.02 s is shown as 2.5
    // m/s. A frame of no length keeps the last depth and avoids dividing by zero.
    if (fDt > 0.0f) a.Movement().SetAnimDepth(a.Movement().SpeedToAnimDepth(std::sqrt(sx * sx + sz * sz) / fDt));
    // The last step sets the exact goal, so no error from the path's sampling remains. The saved
    // settings are not put back here; that is left to OnExit, or to ArrivalStep when an animation
    // callback waits.
    if (c >= 1.0f) {
        a.Movement().SetAnimDepth(0.0f);
        pLocal->vTran = VnVector4(m_vGoal.x, pLocal->vTran.y, m_vGoal.z, 1.0f);
        a.Movement().ResetDeltas();
        a.StopMotion();
        m_iSubState = PATHFIND_REACHEDGOAL;
        m_fElapsed = 0.0f;
        m_uiMoving = 0;
    }
    pEntity->MarkTransformTreeChanged(pEntity, nullptr);
}

void VnActorState_Behaviour_PATHFINDTO::TurnAlongPath(VnMatrix44& local, const VnSplineSample& sample)
{
    VnSgActorNode& a = *Actor();
    // Along the path, turning from the start's heading over the first 0.15 m
    // and into the goal's over the last; a path under 0.3 m only blends the two.
    VnQuaternion qPath = VnQuaternion::MakeIdentity(), qStart, qGoal;
    const VnVector4 dir = VnActorLevelUnit(sample.m_vDirection);
    // The direction is either of unit length or of none, and 0.5 tells the two apart. Without a
    // direction the path's heading stays the identity.
    if (dir.LengthSq3() > 0.5f) qPath = RotationFacing(dir);
    qStart.FromMatrix(m_startFrame);
    qGoal.FromMatrix(m_goalFrame);
    const float L = m_path.m_pSpline ? m_path.m_pSpline->GetLength() : 0.0f;
    const float fDone = m_path.m_pSpline ? m_path.m_pSpline->FractionToDistance(m_path.m_fFraction) : 0.0f;
    const float fLeft = L - fDone;
    // Near the ends the path's heading is mixed with the start's or the goal's. At 0 m the start
    // has full weight, at 0.05 m the sine of 30 degrees leaves it half, and at 0.15 m it has none.
    // The goal's weight grows the same way in reverse, and from 0.3 m of length the two zones
    // can't overlap.
    VnQuaternion q = qPath;
    // On such a short path the heading goes straight from start to goal: halfway along 0.2 m it is
    // halfway between them. A path of no length takes the goal's heading at once, which also
    // avoids dividing by zero.
    if (L < 0.3f)
        q = Blend(qStart, qGoal, L > 0.0f ? Ease(fDone / L) : 1.0f);
    else if (fDone < 0.15f)
        q = Blend(qPath, qStart, 1.0f - std::sin(fDone / 0.15f * kPiF * 0.5f));
    else if (fLeft < 0.15f)
        q = Blend(qPath, qGoal, 1.0f - std::sin(fLeft / 0.15f * kPiF * 0.5f));
    const float fNorm = std::sqrt(q.Dot(q));
    // Written this way round, the test also catches a result that is not a number. The actor then
    // keeps the heading of the step before.
    if (!(fNorm > 0.0f)) return;
    q = VnQuaternion(q.x / fNorm, q.y / fNorm, q.z / fNorm, q.w / fNorm);
    // TimedStep takes the actor's height from this matrix after the call, so writing the rotation
    // must leave the translation alone.
    q.ToMatrix(local);
    VnVector4 forward = local.vRowZ;
    forward.w = 0.0f;
    SetDirections(a, forward);
}

// Measures the distance to the target on every update and decides whether to stand or walk,
// planning again when the target has moved. It moves nobody along the path itself; SteeringStep
// does that from the sub-state left here.
void VnActorState_Behaviour_PATHFINDTO::TrackingStep()
{
    VnSgActorNode& a = *Actor();
    VnVector4 t;
    if (!GetTargetPosition(t)) {
        // The target is gone: the follower stops where it stands.
        if (!m_bTargetLost) VnLog("%s: the target to follow has gone; it waits where it stands.\n", VnActorName(&a));
        // The flag keeps the message to one per loss, and it is cleared as soon as a target can be
        // measured again.
        m_bTargetLost = true;
        t = CurrentPosition();
        a.Movement().SetTargetSpeed(0.0f);
        m_path.m_aPoints.clear();
    } else {
        m_bTargetLost = false;
    }
    const VnVector4 p = PreviousPosition();
    // Height counts here, unlike in the planning of a timed walk, so a target on a ledge above is
    // not taken as reached.
    VnVector4 delta = t - p;
    delta.w = 0.0f;
    const float d2 = delta.LengthSq3();
    if (d2 < kTinySq) return;
    const float d = std::sqrt(d2);
    m_fDistanceToGoal = d;
    if (a.m_BehaviourMachine.TopId() == BEHAVIOUR_MOVE_AWAY) {
        m_iSubState = PATHFIND_MOVING_AWAY;
        return;
    }
    const float fFollow = a.AI().GetFollowDistance();
    // Both the straight line and what is left of the path must be within the follow distance. With
    // a follow distance of 2, a target 1.5 m away behind a wall but 8 m along the path keeps the
    // actor walking.
    if (fFollow >= d && fFollow >= m_path.GetRemainingDistance()) {
        // While the actor stays in reach, its speed drops by a quarter on each update, 2 to 1.5 to
        // 1.125, so it slows down instead of freezing.
        a.Movement().SetSpeed(a.Movement().GetCurrentSpeed() * 0.75f);
        a.Movement().SetTargetSpeed(0.0f);
        m_iSubState = PATHFIND_IDLE;
        return;
    }
    // Ends the walk on the target's spot even where the follow distance is shorter than 0.2 m or
    // the path still has some length left.
    if (d <= 0.2f && m_iSubState == PATHFIND_FOLLOWINGPATH) {
        a.Movement().SetTargetSpeed(0.0f);
        m_iSubState = PATHFIND_IDLE;
        return;
    }
    const VnVector4 goal(t.x, t.y, t.z, 1.0f);
    // A target that stands still keeps its path. The goal is stored before planning, so after a
    // failed plan the actor stays idle and no new one is tried until the target moves.
    if (!(goal == m_vGoal)) {
        m_vGoal = goal;
        if (a.PlanPathTo(m_path, goal)) {
            a.Movement().SetTargetSpeed(GetApproachSpeed());
            m_iSubState = PATHFIND_FOLLOWINGPATH;
        } else {
            m_iSubState = PATHFIND_IDLE;
        }
    } else if (3.5f * fFollow < d && !a.AI().Stealth() && m_path.HasPath()) {
        // Far behind and no nearer the path than last frame: the follower is caught; it is nudged on along the
        // free line to its goal.
        const VnVector4 q = CurrentPosition(), sample = m_path.m_sample.m_vPosition;
        VnVector4 toNow = sample - q, toBefore = sample - p;
        toNow.w = toBefore.w = 0.0f;
        // Put this way, the test also counts an unchanged distance as stuck, so an actor that has
        // not moved at all is nudged.
        if (!(toNow.LengthSq3() < toBefore.LengthSq3())) NudgeTowardsGoal(q);
    }
}

void VnActorState_Behaviour_PATHFINDTO::NudgeTowardsGoal(const VnVector4& position)
{
    VnSgActorNode& a = *Actor();
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
    VnSgTransformNode* pEntity = a.GetEntityTransform();
    if (!pWorld || !pEntity) return;
    const VnVector4 up(0.0f, 0.1f, 0.0f, 0.0f);
    // Lifting both the probe and the goal by 0.1 m keeps the ray off the floor and leaves the
    // direction between them unchanged.
    VnVector4 probe = position + up;
    probe.w = 0.0f;
    VnVector4 u = m_vGoal + up - probe;
    u.w = 0.0f;
    if (u.LengthSq3() < kTinySq) return;
    VnActorNormalise(u);
    // The steps grow from 1/6 to 1/2 of the unit direction, about 1.45 m in all. The loop does not
    // stop at a free point, so the actor ends at the furthest one from which the ray hits nothing;
    // if none is free, it stays put.
    for (int k = 6; k >= 2; --k) {
        probe += u * (1.0f / static_cast<float>(k));
        VnRayHit hit;
        pWorld->RayCast(&hit, &probe, &u, 1u, 0xFFFFFFFFu, 0);
        if (hit.HasHit()) continue;
        a.m_Physics.SyncBodyToActor();
        if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) {
            pLocal->vTran.x = probe.x;
            pLocal->vTran.y = probe.y;
            pLocal->vTran.z = probe.z;
        }
    }
}

// Steers a follower by wish only: it aims at a point ahead on the path and sets a direction and a
// target speed, leaving the movement to the locomotion.
void VnActorState_Behaviour_PATHFINDTO::SteeringStep()
{
    VnSgActorNode& a = *Actor();
    // Followers take the ledges on their way as the player does: a climb ends this frame's steering.
    if (a.GetAutoTraverse()) {
        if (a.m_ActionMachine.TopId() != ACTION_CLIMB_1M && a.CanClimb()) {
            SwitchAction(a, ACTION_CLIMB_1M, ACTOR_SWITCH_PUSH);
            return;
        }
        // The target speed is asked, so a follower that means to walk may drop before it has
        // picked up speed.
        if (a.m_ActionMachine.TopId() != ACTION_DROP_1M && a.CanDrop() && a.Movement().GetTargetSpeed() > 0.001f)
            SwitchAction(a, ACTION_DROP_1M, ACTOR_SWITCH_PUSH);
    }
    if (!m_path.HasPath() || m_path.m_fFraction > 1.0f) return;
    const VnVector4 p = PreviousPosition();
    // Looking ahead can move the path's fraction on. It is remembered so that a second, shorter
    // look starts from the same place and no stretch of the path is skipped.
    const float f0 = m_path.m_fFraction;
    const VnSplineSample* pSample = &m_path.GetLookAheadPoint(p, 0.9f, 2.0f, m_uiFollowTarget ? 4.0f : 2.0f);
    const bool bFree = VnActorPath::IsLineFree(p, pSample->m_vPosition, 1.0f);
    // When something blocks the straight line to the far point, heading for it would cut the
    // corner. A much nearer point is taken instead and the target speed drops to 1.
    if (!bFree) {
        m_path.SetFraction(f0);
        pSample = &m_path.GetLookAheadPoint(p, 0.9f, 0.25f, 0.5f);
    }
    const VnVector4 dir = VnActorLevelUnit(pSample->m_vPosition - p);
    SetDirections(a, dir);
    const float fApproach = GetApproachSpeed();
    a.Movement().SetTargetSpeed(bFree ? fApproach : 1.0f);
    // Within the 3 m where the approach slows down, the current speed is set as well as the
    // target, so the actor does not overshoot while its speed is still adjusting. This holds even
    // when the line is not free.
    if (m_fDistanceToGoal < 3.0f && fApproach > 0.0f) {
        a.Movement().SetSpeed(fApproach);
    }
}

void VnActorState_Behaviour_PATHFINDTO::ArrivalStep()
{
    VnSgActorNode& a = *Actor();
    if (!m_uiFollowTarget) {
        // The code below still uses this state after the switch, so the machine must not destroy a
        // state it replaces.
        a.m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        a.SaveGame_Behaviour = BEHAVIOUR_WAIT;
    }
    // The actor's own settings come back before the callback runs, so whatever it starts does not
    // inherit those of the walk.
    if (a.m_animCallback) {
        RestoreMotionSettings();
        a.RunAnimationCallback();
    }
}

void VnActorState_Behaviour_PATHFINDTO::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnSgActorNode* pActor = Actor();
    if (!pDebug || !pActor) return;
    m_path.DebugRenderSample();
    // The way points, each joined to the one before and ticked upright.
    const std::vector<VnVector4>& points = m_path.m_aPoints;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) pDebug->DrawLineColours(0xFF800080u, 0xFFFF00FFu, points[i - 1], points[i]);
        pDebug->DrawLine(0xFFFF00FFu, points[i], points[i] + VnVector4(0.0f, 0.5f, 0.0f, 0.0f));
    }
    VnMatrix44 target;
    if (GetTargetFrame(target)) {
        // Green marks the target's frame, orange the goal the walk was planned for and magenta the
        // actor. The entity's parent is drawn twice as long in red, green and blue.
        const uint32_t kGreen = 0xFF00FF00u, kOrange = 0xFFFF8000u, kMagenta = 0xFFFF00FFu;
        pDebug->DrawAxes(target, 1.0f, 0, kGreen, kGreen, kGreen);
        pDebug->DrawAxes(m_goalFrame, 1.0f, 0, kOrange, kOrange, kOrange);
        pDebug->DrawAxes(pActor->GetEntityWorldMatrix(), 1.0f, 0, kMagenta, kMagenta, kMagenta);
        if (VnSgTransformNode* pEntity = pActor->GetEntityTransform()) {
            VnMatrix44 parent;
            pEntity->GetParentWorldMatrix(parent);
            pDebug->DrawAxes(parent, 2.0f, 0, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
        }
    }
    // Only a timed walk sets this time, so the text is not drawn for a follower. The test also
    // guards the division by it below.
    if (!(m_fTimeToMove > 0.0f)) return;
    static const char* const apcSubStates[] = {"IDLE",       "GENERATEPATH", "SLIDE_BACKPATH", "FOLLOWINGPATH",
                                               "FINAL_TURN", "REACHEDGOAL",  "MOVING_AWAY"};
    const VnVector4 at = pActor->GetEntityWorldMatrix().vTran;
    const float dx = m_goalFrame.vTran.x - at.x, dz = m_goalFrame.vTran.z - at.z;
    char ac[256];
    std::snprintf(ac, sizeof(ac), "VnActorState_Behaviour_PATHFINDTO: TimeToMove: %2.2f Percent:%2.2f Delta:%f m %s",
                  static_cast<double>(m_fTimeToMove),
                  static_cast<double>(std::clamp(m_fElapsed / m_fTimeToMove, 0.0f, 1.0f)),
                  static_cast<double>(std::sqrt(dx * dx + dz * dz)),
                  m_iSubState >= 0 && m_iSubState <= PATHFIND_MOVING_AWAY ? apcSubStates[m_iSubState] : "?");
    VnOverlayServices::GetInstance().DrawScreenText(0xFFFFFFFFu, VnVector4(10.0f, 500.0f, 0.0f, 0.0f), 0, ac, -1);
}

// --- FOLLOW ---

void VnActorState_Behaviour_FOLLOW::OnEnter(VnActorStateBase* pPrevious)
{
    VnActorState_Behaviour_PATHFINDTO::OnEnter(pPrevious);
    // The base OnEnter clears this flag, so it has to be set after that call.
    m_uiFollowTarget = 1;
}

void VnActorState_Behaviour_FOLLOW::Update()
{
    VnActorState_Behaviour_PATHFINDTO::Update();
    VnSgActorNode* pActor = Actor();
    // The base update may have switched the behaviour. If this state is no longer on top, it must
    // not push actions or behaviours over its successor.
    if (!pActor || pActor->m_BehaviourMachine.GetTop() != this) return;
    VnSgActorNode& a = *pActor;
    // The step away is pushed, so this state stays below it and takes over again afterwards. The
    // target is checked because a lost one is measured at the actor's own place, and that tiny
    // distance would look like crowding.
    if (a.m_ActionMachine.TopId() == ACTION_MOVING && a.AI().StepAwayDistance() > m_fDistanceToGoal && GetTargetNode())
        a.m_BehaviourMachine.Switch(BEHAVIOUR_MOVE_AWAY, ACTOR_SWITCH_PUSH);
    const int32_t iAction = a.m_ActionMachine.TopId();
    if ((iAction == ACTION_MOVING || iAction == ACTION_STEALTH) && !a.m_ActionMachine.IsTopBusy() &&
        VnActorControllerSettled(a) && a.m_BehaviourMachine.TopId() != BEHAVIOUR_DEAD) {
        // The target is the leader's transform (its entity): the leader is the first actor below it.
        auto* pTarget = VnNodeAs<VnSgNode>(GetTargetNode());
        for (VnSgNode* p = pTarget ? pTarget->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
            if (auto* pLeader = VnNodeAs<VnSgActorNode>(p)) {
                // The leader learns the follower's stealth level only once the follower's
                // controller has settled, not in the middle of a change.
                pLeader->AI().SetFollowerStealth(a.AI().StealthLevel());
                break;
            }
        if (a.AI().Stealth() && iAction == ACTION_MOVING)
            SwitchAction(a, ACTION_MOVE_TO_STEALTH, ACTOR_SWITCH_REPLACE);
        else if (!a.AI().Stealth() && iAction == ACTION_STEALTH)
            SwitchAction(a, ACTION_STEALTH_TO_MOVE, ACTOR_SWITCH_REPLACE);
    }
}

// --- MOVE_AWAY ---

void VnActorState_Behaviour_MOVE_AWAY::StepBackOrWalk()
{
    VnSgActorNode& a = *Actor();
    bool bAhead = false;
    if (VnSgTransformNode* pTransform = vn_actor::TransformOf(GetTargetNode())) {
        VnVector4 to = pTransform->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran - PreviousPosition();
        to.y = 0.0f;
        to.w = 0.0f;
        // A positive dot product puts the target in the front half: facing (0, 0, 1), an offset of
        // (0.5, 0, 0.3) gives 0.3, so the actor steps back. With the target beside or behind it,
        // walking on already leads away.
        bAhead = to.Dot3(a.GetForward()) > 0.0f;
    }
    if (bAhead) {
        a.m_ActionMachine.SwitchUnlessTop(ACTION_STEP_BACK, ACTOR_SWITCH_PUSH);
    } else {
        a.Movement().SetTargetSpeed(1.5f);
    }
}

void VnActorState_Behaviour_MOVE_AWAY::OnEnter(VnActorStateBase* pPrevious)
{
    VnActorState_Behaviour_PATHFINDTO::OnEnter(pPrevious);
    m_uiFollowTarget = 1;
    // The distance to the target as the follower below last measured it.
    // Behaviour states are not nodes: they carry no type record.
    if (auto* pBelow = dynamic_cast<VnActorState_Behaviour_PATHFINDTO*>(m_pNext))
        m_fDistanceToGoal = pBelow->m_fDistanceToGoal;
    if (Actor()) StepBackOrWalk();
}

// Measures the distance itself without calling the base update, and ends by popping itself, so the
// behaviour that pushed it resumes.
void VnActorState_Behaviour_MOVE_AWAY::Update()
{
    VnSgActorNode* pActor = Actor();
    if (!pActor) return;
    VnVector4 t;
    if (GetTargetPosition(t)) {
        VnVector4 delta = t - PreviousPosition();
        delta.w = 0.0f;
        m_fDistanceToGoal = delta.Length3();
    } else {
        // Nothing to step away from any more.
        m_fDistanceToGoal = 3.4028235e37f;
    }
    // The follow's tracking has nothing to add: it would only measure the distance again, and a step-away never
    // plans a path. A step back under way finishes before the follow takes over again.
    if (pActor->AI().StepAwayDistance() > m_fDistanceToGoal) {
        StepBackOrWalk();
    } else if (pActor->m_ActionMachine.TopId() != ACTION_STEP_BACK) {
        pActor->Movement().SetTargetSpeed(0.0f);
        pActor->m_BehaviourMachine.PopUnlessBusy(0);
    }
}

// --- FACE ---

void VnActorState_Behaviour_FACE::OnEnter(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    VnSgActorNode& a = *pActor;
    VnNodeBase* pTarget = a.AI().CurrentTarget();
    m_vStart = VnActorLevelUnit(a.Movement().GetFacing());
    // The actor's own position stands in when there is no target, which leaves a target direction
    // of no length.
    VnVector4 target = a.GetEntityWorldMatrix().vTran;
    if (VnSgTransformNode* pTransform = vn_actor::TransformOf(pTarget))
        target = pTransform->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    m_vTarget = VnActorLevelUnit(target - a.GetEntityWorldMatrix().vTran);
    m_fElapsed = 0.0f;
    a.StopMotion();
    const VnDefActorNode* pDef = a.GetActorDefinition();
    // Turning on the spot is off for the length of this behaviour, since the facing is driven by
    // code. The saved value is 1 only if the definition allows it and the actor had it on; OnExit
    // puts it back.
    m_uiSavedTurnOnSpot = pDef && pDef->TurnOnSpotAnimsEnabled && a.GetTurnOnSpot() ? 1u : 0u;
    a.SetTurnOnSpot(0);
}

void VnActorState_Behaviour_FACE::OnExit(VnActorStateBase*)
{
    m_iStatus = ACTOR_STATE_FINISHED;
    if (VnSgActorNode* pActor = GetActor()) pActor->SetTurnOnSpot(m_uiSavedTurnOnSpot);
}

void VnActorState_Behaviour_FACE::Update()
{
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    VnSgActorNode& a = *pActor;
    m_fElapsed += a.GetDeltaTime();
    // A turn of no length is done at once.
    float t = a.m_fFaceTime > 0.0f ? m_fElapsed / a.m_fFaceTime : 1.0f;
    // The switch to waiting comes before the directions are written below, so the final heading
    // still gets set after the waiting behaviour has been entered.
    if (t >= 1.0f) {
        t = 1.0f;
        a.m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
        a.SaveGame_Behaviour = BEHAVIOUR_WAIT;
    }
    const float s = Ease(t);
    // The two directions are mixed in a straight line and brought back to unit length. From (0, 0,
    // 1) to (1, 0, 0), a weight of 0.5 gives (0.5, 0, 0.5) and so a heading of 45 degrees.
    SetDirections(a, VnActorLevelUnit(m_vStart + (m_vTarget - m_vStart) * s));
}

// --- DEAD ---

VnActorState_Behaviour_DEAD::~VnActorState_Behaviour_DEAD()
{
    // This state owns the probe, which exists only if BodyAhead has ever run as far as creating
    // it. It is detached from the world before it is deleted.
    if (!m_pProbe) return;
    m_pProbe->SetWorld(nullptr, 0);
    delete m_pProbe;
}

// A ray from 0.1 m above the actor along twice its forward direction hits something. The actor's own capsule is
// among what the ray may hit (actors' bodies count), and the ray starts on its lowest point: it is passed over.
bool VnActorState_Behaviour_DEAD::BodyAhead(const VnSgActorNode& actor)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
    if (!pWorld || !actor.GetEntityTransform()) return false;
    if (!m_pProbe) m_pProbe = pPhysics->CreateRayProbe();
    if (!m_pProbe) return false;
    // The probe is kept between calls and bound again only when the physics world has been
    // exchanged, so it never casts into an old one.
    if (m_pProbe->m_pWorld != pWorld) m_pProbe->SetWorld(pWorld, 1);
    const VnMatrix44 world = actor.GetEntityWorldMatrix();
    const VnVector4 from(world.vTran.x, world.vTran.y + 0.1f, world.vTran.z, 0.0f);
    const VnVector4 delta(world.vRowZ.x * 2.0f, world.vRowZ.y * 2.0f, world.vRowZ.z * 2.0f, 0.0f);
    return m_pProbe->CastRay(from, delta, 3u, actor.m_Physics.m_pBody, 0, 0xFFFFFFFFu) != 0;
}

void VnActorState_Behaviour_DEAD::OnEnter(VnActorStateBase*)
{
    m_fElapsed = 0.0f;
    m_iCounter = 0;
    m_iStatus = ACTOR_STATE_READY;
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    VnSgActorNode& a = *pActor;
    if (VnSgEntityNode* pEntity = a.GetEntity()) {
        const char* pcEvent = nullptr;
        // Beams and electricity leave a blue glow on the body, a sting a green one.
        const VnVector4 blue(0.0f, 0.0f, 1.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f);
        switch (a.m_uiDeathCause) {
        case ACTOR_DEATH_BEAM:
            pcEvent = "DeathByBeam";
            SetDeathGlow(*pEntity, blue);
            break;
        case ACTOR_DEATH_ELECTRIC:
            pcEvent = "DeathByElectricity";
            SetDeathGlow(*pEntity, blue);
            break;
        case ACTOR_DEATH_VENOM:
            pcEvent = "DeathBySting";
            SetDeathGlow(*pEntity, green);
            break;
        case ACTOR_DEATH_EXPLOSION:
            pcEvent = "DeathByExplosion";
            break;
        default:
            break;
        }
        // An explosion has an event but no glow; a cause without a case has neither.
        if (pcEvent) VnSgActorNode::TriggerDialogue(&a, pcEvent, true);
    }
    a.Movement().SetSpeed(0.0f);
    a.Movement().SetTargetSpeed(0.0f);
    VnVector4 forward = a.GetEntityWorldMatrix().vRowZ;
    forward.w = 0.0f;
    SetDirections(a, forward);
    a.AI().ClearSavedTarget();
    // Clearing the stack removes whatever was under way, so no older action can come back once the
    // death action is on top.
    SwitchAction(a, ACTION_DEATH, ACTOR_SWITCH_CLEAR_AND_PUSH);
    // A body that sat out (physics switched off) falls from where the actor died, not from where it was left.
    if (a.m_Physics.PhysicsCollision != 1) {
        if (VnSgActorRigidBodyNode* pBody = a.m_Physics.m_pBody; pBody && !pBody->IsInBroadphase())
            pBody->SetInBroadphase(true);
        a.m_Physics.SyncBodyToActor();
    }
    a.m_Physics.PhysicsCollision = 1;
    a.m_Physics.PhysicsResponse = 1;
    a.SetStickToFloor(1);
    a.SetGravity(1);
}

void VnActorState_Behaviour_DEAD::Update()
{
    m_fElapsed += vn_actor::FrameSeconds();
    VnSgActorNode* pActor = GetActor();
    if (!pActor) return;
    // Once the fall has had time, anything within two metres ahead of the body ends the player's life at once.
    if (m_fElapsed > 1.1f && BodyAhead(*pActor)) {
        VnActorActRules::GetInstance().OnPlayerDeath();
        return;
    }
    if (pActor->m_ActionMachine.TopId() == ACTION_DEATH && pActor->m_ActionMachine.IsTopBusy()) {
        ++m_iCounter;
        VnActorActRules::GetInstance().OnPlayerDeath();
    }
}
