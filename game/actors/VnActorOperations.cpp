// What scripts, the enemy kinds, the behaviours and the game manager ask of an
// actor: its behaviour, placing it, facing, dying, firing and animations,
// stealth, dialogue triggers and a few geometric questions. Script misuse is
// reported with a text ending in the actor's name and changes nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "core/containers/VnString.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "render/scene/entities/VnSgEntityNode.h"

#include "platform/application/VnApplication.h"
namespace actor_operations
{
using namespace vn_actor;

// The queue an animation plays on and how the three script forms say it.
struct AnimForm
{
    // Put into the reports of CheckPlay, so a script error names the call that was refused.
    const char* pcName;
    uint32_t uiQueue;
    uint32_t uiBehaviour;
};
// CUTSCENE is the queue that SetBehaviour, StopScriptedAnim and StopAnim stop, so a scripted
// animation has to play here for them to end it.
const AnimForm kPlayAnim{"PlayAnim", CUTSCENE, 2};
const AnimForm kPlayAnimBase{"PlayAnimBase", BASE, 1};
const AnimForm kPlayAnimFacial{"PlayAnimFacial", FACIAL_EXPRESSION, 1};
} // namespace actor_operations

using namespace actor_operations;
using namespace vn_actor;

// ---------------------------------------------------------------------------
// Behaviours

void VnSgActorNode::SwitchBehaviour(int32_t iId) { m_BehaviourMachine.Switch(iId, ACTOR_SWITCH_REPLACE); }

// Goes straight to SwitchBehaviour, so it skips what SetBehaviour adds: the test for a dead actor,
// the end of a scripted animation and the placing anew.
void VnSgActorNode::RevertToSavedBehaviour() { SwitchBehaviour(SaveGame_Behaviour); }

void VnSgActorNode::SetBehaviour(const char* pcName)
{
    // Nothing leaves the dead behaviour through here. Die depends on this order too: it calls
    // SetBehaviour before it pushes BEHAVIOUR_DEAD.
    if (m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD) return;
    // The comparisons and the report below need a real string, so null is replaced first.
    if (!pcName) pcName = "";
    int32_t iId = -1;
    if (VnStricmp(pcName, "patrol") == 0) {
        iId = BEHAVIOUR_PATROL;
    } else if (VnStricmp(pcName, "guard") == 0) {
        iId = BEHAVIOUR_GUARD;
    } else if (VnStricmp(pcName, "wait") == 0) {
        iId = BEHAVIOUR_WAIT;
    } else if (VnStricmp(pcName, "follow") == 0 || VnStricmp(pcName, "move") == 0) {
        const bool bFollow = VnStricmp(pcName, "follow") == 0;
        if (!AI().SavedTarget() && !AI().Target())
            ReportError(bFollow ? "SetBehaviour error, there's no target to follow"
                                : "SetBehaviour error, there's no target to move to");
        iId = bFollow ? BEHAVIOUR_FOLLOW : BEHAVIOUR_MOVE;
    } else if (VnStricmp(pcName, "pc") == 0) {
        iId = BEHAVIOUR_HUMANCONTROL;
    } else {
        // Returns before anything is switched or saved, so an unknown name leaves the running
        // behaviour and the saved one as they were.
        ReportError("Unknown Behaviour: \"%s\"", pcName);
        return;
    }
    // Code run by the switch itself already finds this actor as the controlled one, while the
    // player actor is set only afterwards.
    if (iId == BEHAVIOUR_HUMANCONTROL) {
        VnActorPlayer::GetInstance().SetControlledActor(this);
        SwitchBehaviour(iId);
        VnActorPlayer::GetInstance().SetPlayerActor(this);
    } else {
        SwitchBehaviour(iId);
    }
    // This is what RevertToSavedBehaviour goes back to. Face and PlayAnim write it as well, so the
    // last of these calls decides.
    SaveGame_Behaviour = iId;
    if (m_ScriptedAnim) {
        // The reference is dropped before the callback runs, so a callback that looks at
        // m_ScriptedAnim finds it empty, and a PlayAnim made from it does not run the callback
        // again.
        m_ScriptedAnim.Release();
        RunAnimationCallback();
        if (VnSgAnimatorNode* pAnimator = GetAnimator()) pAnimator->StopQueue(CUTSCENE, 1, 0.5f);
    }
    if (VnSgTransformNode* pEntity = GetEntityTransform()) {
        // PlaceAt takes a world matrix: the entity's own place, whatever its parent.
        const VnMatrix44 world = pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
        // Placing the actor where it already stands is done for the side effects: motion stops,
        // both control inputs are cleared, and facing and physics body are matched to the entity.
        PlaceAt(world);
    }
}

// Not an exact mirror of SetBehaviour: "pursue", "attack" and "dead" are answered here but refused
// there, BEHAVIOUR_MOVE_AWAY reads as "follow", and BEHAVIOUR_FACE reads as "unknown". Feeding the
// answer back to SetBehaviour therefore works only for some behaviours.
const char* VnSgActorNode::GetBehaviour() const
{
    switch (m_BehaviourMachine.TopId()) {
    case BEHAVIOUR_HUMANCONTROL:
        return "pc";
    case BEHAVIOUR_PATROL:
        return "patrol";
    case BEHAVIOUR_GUARD:
        return "guard";
    case BEHAVIOUR_PURSUE:
        return "pursue";
    case BEHAVIOUR_ATTACK:
        return "attack";
    case BEHAVIOUR_DEAD:
        return "dead";
    case BEHAVIOUR_FOLLOW:
    case BEHAVIOUR_MOVE_AWAY:
        return "follow";
    case BEHAVIOUR_WAIT:
        return "wait";
    case BEHAVIOUR_MOVE:
        return "move";
    default:
        return "unknown";
    }
}

void VnSgActorNode::Die(const char* pcCause)
{
    if (m_BehaviourMachine.TopId() == BEHAVIOUR_DEAD) return;
    const char* const apcCauses[] = {"beam", "electric", "venom", "explosion"};
    // A null or unlisted cause keeps ACTOR_DEATH_OTHER. A listed one is stored as its index plus
    // one: "venom" is at index 2 and gives 3. The order of the list is thus part of the stored
    // value.
    m_uiDeathCause = ACTOR_DEATH_OTHER;
    for (uint32_t i = 0; i < 4; ++i)
        if (pcCause && VnStricmp(pcCause, apcCauses[i]) == 0) m_uiDeathCause = i + 1;
    // Ends a scripted animation and stops the actor by the usual path. It has to come before the
    // push, because SetBehaviour returns at once when the dead behaviour is on top.
    SetBehaviour("pc");
    // An actor without a dead prototype stays in the human control behaviour set just above, with
    // its death cause recorded.
    if (!m_BehaviourMachine.HasPrototype(BEHAVIOUR_DEAD)) return;
    // The top state hears of the coming death before it is asked whether it is busy, so it can
    // still react to the notice.
    if (VnActorStateBase* pTop = m_BehaviourMachine.GetTop()) pTop->OnSwitchRequest(BEHAVIOUR_DEAD);
    if (m_BehaviourMachine.IsTopBusy()) {
        // A busy state is not covered at once: the push is left as a request for the behaviour
        // machine. Otherwise the dead behaviour goes on top now, and requests still pending are
        // dropped so that none of them acts on it later.
        m_BehaviourMachine.Request(ACTOR_REQUEST_PUSH, BEHAVIOUR_DEAD);
    } else {
        m_BehaviourMachine.Push(BEHAVIOUR_DEAD);
        m_BehaviourMachine.ClearPending();
    }
}

// ---------------------------------------------------------------------------
// Placing

void VnSgActorNode::Teleport(VnNodeBase* pTarget)
{
    if (!pTarget) {
        ReportError("Teleport error, there's no node to teleport to");
        return;
    }
    PlaceAt(WorldOf(pTarget));
    VnActorPlayer& game = VnActorPlayer::GetInstance();
    // The camera follows only when the player's own actor was moved; other actors teleport without
    // touching the view.
    if (game.GetPlayerActor() != this) return;
    VnShowDefaultCameraInPlayerView();
    game.ResetPlayerCamera(1);
}

void VnSgActorNode::TeleportToOrigin()
{
    VnSgTransformNode* pEntity = GetEntityTransform();
    if (!pEntity) return;
    VnMatrix44 local;
    pEntity->ComposeLocalMatrix(local);
    // The composed local matrix is passed as a world matrix, so the parent does not count: with a
    // composed position of (2, 0, 3) the actor ends at world (2, 0, 3), wherever its parent
    // stands.
    PlaceAt(local);
}

void VnSgActorNode::StopMotion() { Movement().Stop(); }

// Returns the local matrix that was written, or null when nothing could be placed. The caller
// gives a world matrix, and the parent's transform is taken out here.
const VnMatrix44* VnSgActorNode::PlaceAt(const VnMatrix44& world)
{
    // All sixteen values are tested before anything changes, so a single NaN or infinity leaves
    // the actor, its motion and its animation alone.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(world.At(r, c))) {
                ReportError("PlaceAt error, the place is not a number");
                return nullptr;
            }
    VnSgTransformNode* pEntity = GetEntityTransform();
    // Without an entity transform of its own, the actor writes the matrix unchanged into an
    // ancestor entity and returns. Motion, facing and physics are not touched on this path.
    if (!pEntity) {
        auto* pAncestor = VnNodeAs<VnSgEntityNode>(FindAncestorOfType(VnSgEntityNode::ms_pTypeRecord));
        VnMatrix44* pLocal = pAncestor ? pAncestor->GetLocalMatrixForEdit() : nullptr;
        if (!pLocal) return nullptr;
        *pLocal = world;
        return pLocal;
    }
    VnMatrix44 parentWorld, inverse, local;
    // World is local times parent, so local is world times the inverse of the parent. With an
    // unrotated, unscaled parent at x = 10 and a wanted world x of 12, the local x becomes 2.
    pEntity->GetParentWorldMatrix(parentWorld);
    parentWorld.InverseAffine(inverse);
    local.Multiply(world, inverse);
    // Motion and both the current and the previous input are cleared, so nothing begun at the old
    // place carries on at the new one.
    StopMotion();
    m_ControlInput = VnActorControlInput();
    m_PrevControlInput = VnActorControlInput();
    // This runs the animation callback, which may reach other code. The new matrix is written
    // after it, so a local matrix changed by the callback is overwritten.
    StopScriptedAnim();
    if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) *pLocal = local;
    // Facing is a world direction, so it is taken from the world matrix; the local one would lack
    // the parent's rotation.
    TakeFacingFrom(world);
    // The world matrix is read back two lines below, so the change has to be marked and the
    // buffers brought up to date first.
    pEntity->MarkTransformTreeChanged(this, nullptr);
    pEntity->SyncWorldMatrixBuffers();
    const VnMatrix44& placed = pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    // Movement gets the position that the entity really ended up with, read back from the scene
    // rather than copied from the argument.
    Movement().SetPlacedPosition(VnVector4(placed.vTran.x, placed.vTran.y, placed.vTran.z, 0.0f));
    m_Physics.SyncBodyToActor();
    // Comes last, so that the jump to the new place is not left in the deltas as if the actor had
    // walked it.
    Movement().ResetDeltas();
    return pEntity->GetLocalMatrix();
}

// The position is in the parent's space and replaces only the translation. Rotation, motion and
// scripted animation stay, unlike with PlaceAt.
void VnSgActorNode::SetEntityPosition(const VnVector4& position)
{
    VnSgTransformNode* pEntity = GetEntityTransform();
    if (!pEntity) return;
    m_Physics.SyncBodyToActor();
    if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) {
        pLocal->vTran.x = position.x;
        pLocal->vTran.y = position.y;
        pLocal->vTran.z = position.z;
    }
}

// Tries the actor's own entity first, then the nearest transform node above it. Null means there
// is none on the way to the root, so callers have to allow for it.
VnSgTransformNode* VnSgActorNode::GetTransform() const
{
    if (VnSgTransformNode* pEntity = GetEntityTransform()) return pEntity;
    VnSgNode* pParent = GetParent();
    if (VnSgTransformNode* p = pParent ? pParent->AsTransformNode() : nullptr) return p;
    for (VnSgNode* p = pParent; p; p = p->GetParent())
        if (VnSgTransformNode* pTransform = p->AsTransformNode()) return pTransform;
    return nullptr;
}

void VnSgActorNode::GetHeadMatrix(VnMatrix44& out) const
{
    // A channel of -1 means the actor has no head channel, and the entity's matrix stands in for
    // it.
    out = m_iHeadChannel == -1 ? GetEntityWorldMatrix() : GetChannelWorldMatrix(m_iHeadChannel);
}

// ---------------------------------------------------------------------------
// Targets, moves and facing

void VnSgActorNode::SetMoveTime(float fSeconds)
{
    // The comparison is negated so that NaN, which fails every comparison, is refused along with
    // zero and negative times.
    if (!(fSeconds > 0.0f) || !std::isfinite(fSeconds)) {
        ReportError("SetMoveTime: time must be between larger than zero, %f", static_cast<double>(fSeconds));
        return;
    }
    AI().SetMoveDuration(fSeconds);
}

// A null node is ignored without a report and the earlier saved target stays. The same holds for a
// node that yields no transform.
void VnSgActorNode::SetTarget(VnNodeBase* pNode)
{
    if (!pNode) return;
    // Another actor is aimed at through its own GetTransform, which finds the entity that moves.
    // The test is for the exact type, so a derived type takes the general path below.
    if (pNode->GetTypeRecord() && ms_pTypeRecord && pNode->GetTypeRecord()->IsExactly(ms_pTypeRecord)) {
        AI().SetSavedTarget(static_cast<VnSgActorNode*>(pNode)->GetTransform());
        return;
    }
    if (VnSgTransformNode* pTransform = TransformOf(pNode)) AI().SetSavedTarget(pTransform);
}

void VnSgActorNode::Fire()
{
    // The enemy kinds fire through their foe controller; a plain actor has none.
}

void VnSgActorNode::SetPatrolPauseTime(float fSeconds)
{
    if (!m_FoeController) {
        ReportError("SetPatrolPauseTime error, actor isn't a foe");
        return;
    }
    // Zero is accepted, which makes a patrol without pauses possible.
    if (fSeconds < 0.0f) {
        ReportError("SetPatrolPauseTime error, negative patrol pause time %f", static_cast<double>(fSeconds));
        return;
    }
    StorePatrolPauseTime(fSeconds);
}

void VnSgActorNode::Face(float fDuration)
{
    VnNodeBase* pTarget = AI().CurrentTarget();
    if (!pTarget) {
        ReportError("Actor Error, there's no target to face");
        return;
    }
    const VnVector4 target = WorldOf(pTarget).vTran;
    const VnVector4 self = GetEntityWorldMatrix().vTran;
    // Height is left out: a target at (3, 5, 4) seen from the origin has a squared distance of 25,
    // but one straight overhead has 0. That gives no direction to turn to and is refused.
    const float dx = target.x - self.x, dz = target.z - self.z;
    if (dx * dx + dz * dz < kSmallSq) {
        ReportError("Actor Error, cannot face a node at same XZ coords %s", pTarget->GetNameOrNoName());
        return;
    }
    // A turn of no length (or a damaged one) is made at once rather than divided by.
    m_fFaceTime = (fDuration > 0.0f && std::isfinite(fDuration)) ? fDuration : 0.0f;
    SwitchBehaviour(BEHAVIOUR_FACE);
    // Saved too, so that RevertToSavedBehaviour comes back to facing and not to what the actor did
    // before.
    SaveGame_Behaviour = BEHAVIOUR_FACE;
}

// Degrees from the actor's forward axis, between -180 and 180, positive towards its local +x. A
// local direction of (1, 0, 1) gives 45, and one straight behind, (0, 0, -1), gives 180.
float VnSgActorNode::GetBearingTo(const VnVector4& point) const
{
    const VnMatrix44 world = GetEntityWorldMatrix();
    const VnVector4 d = VnActorLevelUnit(point - world.vTran);
    VnMatrix44 rotation = world;
    // A direction must only be rotated, so the translation is removed before the matrix is
    // inverted.
    rotation.vTran = VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
    VnMatrix44 inverse;
    rotation.InverseAffine(inverse);
    VnVector4 local;
    VnVector3(d).TransformNormal(local, inverse);
    return std::atan2(local.x, local.z) * 57.29578f;
}

float VnSgActorNode::GetBearingToNode(VnNodeBase* pNode) const { return GetBearingTo(WorldOf(pNode).vTran); }

void VnSgActorNode::SetFacingDirection(const VnVector4& direction)
{
    VnVector4 d(direction.x, 0.0f, direction.z, 0.0f);
    // A direction that is nearly vertical or zero has no length left once y is dropped. It could
    // not be normalised, so the old facing stays.
    if (d.LengthSq3() < kSmallSq) return;
    VnActorNormalise(d);
    Movement().SetFacing(d);
}

void VnSgActorNode::MoveInDirection(const VnVector4& direction, float fSpeed)
{
    // Tested first, so a damaged speed changes neither AnimMotion nor the facing.
    if (!std::isfinite(fSpeed)) return;
    AnimMotion = 0;
    Movement().FaceAndMoveAlong(VnActorLevelUnit(direction));
    Movement().SetTargetSpeed(fSpeed);
}

// ---------------------------------------------------------------------------
// Animations

namespace actor_operations
{
using namespace vn_actor;
// The checks of the three play forms; false when one refused.
bool CheckPlay(const VnSgActorNode& actor, const AnimForm& form, VnNodeBase* pAnimation, float fBlendIn,
               VnSgAnimatorNode*& pAnimator)
{
    if (!pAnimation) {
        actor.ReportError("VnSgActorNode %s animation definition is nil", form.pcName);
        return false;
    }
    if (fBlendIn < 0.0f) {
        actor.ReportError("VnSgActorNode %s animation blend time is negative", form.pcName);
        return false;
    }
    // Written only once the first two checks have passed, so the caller may use pAnimator only
    // when the answer is true.
    pAnimator = actor.GetAnimator();
    if (!pAnimator) {
        actor.ReportError("VnSgActorNode %s cannot find animator", form.pcName);
        return false;
    }
    return true;
}

float DurationOf(VnNodeBase* pAnimation, float fBlendOut)
{
    // Scripts may pass either a definition or a stream node; a stream is traced back to its
    // definition, which holds the duration.
    auto* pDef = VnNodeAs<VnDefAnimStreamNode>(pAnimation);
    if (!pDef) {
        if (auto* pStream = VnNodeAs<VnSgAnimStreamNode>(pAnimation)) pDef = pStream->GetStreamDefinition();
    }
    // A duration of 2 seconds is returned only with a blend-out of zero or more and with flag 1
    // clear. A negative blend-out, a set flag or a node without a definition gives -1.
    if (fBlendOut >= 0.0f && pDef && !(pDef->m_uiFlags & 1u)) return pDef->m_fDuration;
    return -1.0f;
}

// A play form whose stream no one keeps (the base and facial layers): checked, then played on its queue.
void PlayUnkept(const VnSgActorNode& actor, const AnimForm& form, VnNodeBase* pAnimation, float fSpeed, float fBlendIn,
                float fBlendOut)
{
    VnSgAnimatorNode* pAnimator = nullptr;
    if (!CheckPlay(actor, form, pAnimation, fBlendIn, pAnimator)) return;
    // This reference dies with the call, so the base and facial layers have no stream to ask about
    // later and never run the animation callback from here.
    VnTNodeRef<VnSgAnimStreamNode> stream;
    pAnimator->PlayAnim(stream, form.uiQueue, pAnimation, form.uiBehaviour, fSpeed, fBlendIn, fBlendOut,
                        DurationOf(pAnimation, fBlendOut));
}

// The check of the three stop forms: a negative blend time is refused with a report (false).
bool CheckStop(const VnSgActorNode& actor, const char* pcName, float fBlend)
{
    if (fBlend < 0.0f) {
        actor.ReportError("VnSgActorNode %s blend time is negative", pcName);
        return false;
    }
    return true;
}

// The queue blends out over fBlend seconds.
void StopQueue(const VnSgActorNode& actor, uint32_t uiQueue, float fBlend)
{
    // An actor without an animator is passed over silently here, whereas the play forms report it.
    if (VnSgAnimatorNode* pAnimator = actor.GetAnimator()) pAnimator->StopQueue(uiQueue, 1, fBlend);
}
} // namespace actor_operations

void VnSgActorNode::PlayAnim(VnNodeBase* pAnimation, float fSpeed, float fBlendIn, float fBlendOut)
{
    VnSgAnimatorNode* pAnimator = nullptr;
    if (!CheckPlay(*this, kPlayAnim, pAnimation, fBlendIn, pAnimator)) return;
    // The scripted animation being replaced has its callback run before the new one starts, so
    // whoever waits for it is not left waiting.
    if (m_ScriptedAnim) RunAnimationCallback();
    VnTNodeRef<VnSgAnimStreamNode> stream;
    pAnimator->PlayAnim(stream, kPlayAnim.uiQueue, pAnimation, kPlayAnim.uiBehaviour, fSpeed, fBlendIn, fBlendOut,
                        DurationOf(pAnimation, fBlendOut));
    // Kept so that DisableAnimLoop can reach the stream and so that SetBehaviour and the stop
    // methods know that there is one to end.
    m_ScriptedAnim = stream.Get();
    const int32_t iTop = m_BehaviourMachine.TopId();
    // An actor that waits or turns goes on doing so while the animation plays. Any other
    // behaviour, such as patrol, gives way to waiting, and since that is also saved, a later
    // revert does not bring the patrol back.
    if (iTop != BEHAVIOUR_WAIT && iTop != BEHAVIOUR_FACE) {
        SwitchBehaviour(BEHAVIOUR_WAIT);
        SaveGame_Behaviour = BEHAVIOUR_WAIT;
    }
}

// Unlike PlayAnim, this leaves behaviour, saved behaviour and m_ScriptedAnim alone, so it can run
// while the actor goes on with its task. PlayAnimFacial works the same way.
void VnSgActorNode::PlayAnimBase(VnNodeBase* pAnimation, float fSpeed, float fBlendIn, float fBlendOut)
{
    PlayUnkept(*this, kPlayAnimBase, pAnimation, fSpeed, fBlendIn, fBlendOut);
}

void VnSgActorNode::PlayAnimFacial(VnNodeBase* pAnimation, float fSpeed, float fBlendIn, float fBlendOut)
{
    PlayUnkept(*this, kPlayAnimFacial, pAnimation, fSpeed, fBlendIn, fBlendOut);
}

void VnSgActorNode::DisableAnimLoop()
{
    // Only these two flag bits are cleared and the rest are written back as read. It reaches the
    // PlayAnim stream alone, because the other layers keep none.
    if (auto* pStream = VnNodeAs<VnSgAnimStreamNode>(m_ScriptedAnim.Get()))
        pStream->SetFlags(pStream->GetFlags() & ~(0x2u | 0x200000u));
}

// The abrupt stop that PlaceAt uses: no blend time, and the callback is run even when no scripted
// animation is held. StopAnim runs it only when there is one.
void VnSgActorNode::StopScriptedAnim()
{
    if (VnSgAnimatorNode* pAnimator = GetAnimator()) pAnimator->StopQueue(CUTSCENE, 0, 0.0f);
    m_ScriptedAnim.Release();
    RunAnimationCallback();
}

void VnSgActorNode::StopAnim(float fBlend)
{
    if (!CheckStop(*this, "StopAnim", fBlend)) return;
    if (m_ScriptedAnim) {
        m_ScriptedAnim.Release();
        RunAnimationCallback();
    }
    // Done whether or not a stream was held, so anything else still on the cutscene queue blends
    // out as well.
    StopQueue(*this, CUTSCENE, fBlend);
}

void VnSgActorNode::StopAnimBase(float fBlend)
{
    if (CheckStop(*this, "StopAnimBase", fBlend)) StopQueue(*this, BASE, fBlend);
}

void VnSgActorNode::StopAnimFacial(float fBlend)
{
    if (CheckStop(*this, "StopAnimFacial", fBlend)) StopQueue(*this, FACIAL_EXPRESSION, fBlend);
}

// ---------------------------------------------------------------------------
// Stealth, dialogue and music

void VnSgActorNode::EnterStealth()
{
    // The area flag makes the call take effect once: entering again neither restarts the cue nor
    // resets the area time until ExitStealth clears the flag.
    if (AI().StealthArea()) return;
    if (AI().StealthMusic() && Current_ActorType == ACTOR_HUMAN_CONTROLLED) PlayMusicCue("Music_Enter_Stealth");
    AI().SetStealthAreaTime(0.0f);
    AI().SetStealth(1);
    AI().SetStealthArea(1);
    AI().SetFollowerStealth(1.0f);
    // The line depends on the behaviour now on top, while the music above depends on the actor
    // type. A player's actor that is waiting can thus get the music without the line.
    if (m_BehaviourMachine.TopId() == BEHAVIOUR_HUMANCONTROL) TriggerDialogue(this, "EnteringStealth", false);
}

void VnSgActorNode::ExitStealth()
{
    // Leaving without having entered does nothing, so music started by something else is not
    // stopped by a stray call.
    if (!AI().StealthArea()) return;
    if (AI().StealthMusic() && Current_ActorType == ACTOR_HUMAN_CONTROLLED)
        if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) pAudio->StopQueue(0, 1, 0.5f);
    AI().SetStealth(0);
    AI().SetFollowerStealth(1.0f);
    AI().SetStealthArea(0);
    if (m_BehaviourMachine.TopId() == BEHAVIOUR_HUMANCONTROL) TriggerDialogue(this, "ExitingStealth", false);
}

void VnSgActorNode::PlayMusicCue(const char* pcTag)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnNodeRef node;
    // A missing application, tag or node means no music and no report; the stealth change that
    // asked for the cue goes on regardless.
    if (!pApp || !pcTag || !pApp->FindNodeByTag(node, pcTag)) return;
    auto* pSound = VnNodeAs<VnDefAudioNode>(node.Get());
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    if (!pSound || !pAudio) return;
    // A looped sound has no end to wait for and is given -1, while a plain cue of 12 seconds is
    // given 12.
    const float fLength = pSound->m_data.Has(VN_ADF_PLAY_LOOPED) ? -1.0f : pSound->m_data.m_fDuration;
    const float afOrigin[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    pAudio->PlaySoundQueued(pSound, afOrigin, 0, 1, 0.5f, 0.5f, fLength);
}

VnTNodeRef<VnSgActorNode>& VnSgActorNode::CastRef(const VnNodeRef& source, VnTNodeRef<VnSgActorNode>& destination)
{
    // A source that is empty or holds another type leaves the destination empty, so an earlier
    // actor does not linger in it.
    destination = VnNodeAs<VnSgActorNode>(source.Get());
    return destination;
}

void VnSgActorNode::TriggerDialogue(VnSgActorNode* pActor, const char* pcEvent, bool bForce)
{
    if (!pActor || !pcEvent) return;
    VnActorDialogueRules& game = VnActorDialogueRules::GetInstance();
    VnActorNarration& narration = VnActorNarration::GetInstance();
    VnActorScriptHost& scriptHost = VnActorScriptHost::GetInstance();
    // Nothing in the game holds the dialogue outright (no block is ever set): the switch and the cool-down decide.
    if (!bForce) {
        // A forced event passes over the cool-down, the switch and the random draw. The others
        // need a cool-down of exactly zero.
        if (game.GetDialogueCooldown() != 0.0f || !game.IsDialogueEnabled()) return;
        // Drawing 0 drops the event, so the actor does not speak on every occasion.
        if (VnRandomIntRange(0, 1) == 0) return;
    }
    // The node tagged "lua_dialogue" below the actor (ignoring case), depth first.
    VnSgNode* pDialogue = VnFindDescendantDepthFirst(
        pActor, [](VnSgNode* p) { return p->GetTag() && VnStricmp(p->GetTag(), "lua_dialogue") == 0; });
    if (!pDialogue) return;
    // Skipped only once a dialogue node is found, but before the script is called. The old
    // subtitles are therefore gone even when the script has nothing for this event.
    narration.SkipAllSubtitles();
    // The pause of 3 to 5 seconds starts only when the script call succeeds. A forced line starts
    // it as well and so holds back the unforced ones after it.
    if (scriptHost.CallScriptFunction(pDialogue, pcEvent, 0)) game.SetDialogueCooldown(VnRandomFloatRange(3.0f, 5.0f));
}

void VnSgActorNode::TriggerPlayerDialogue(const char* pcEvent)
{
    if (m_BehaviourMachine.TopId() == BEHAVIOUR_HUMANCONTROL) TriggerDialogue(this, pcEvent, false);
}

// Does not look at this actor alone: one actor in the manager's scene, itself included, whose
// alert level is not green is enough.
bool VnSgActorNode::IsDetected() const
{
    VnManagerBase* pManager = GetManager();
    for (VnNodeBase* p = pManager ? pManager->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p))
        if (auto* pActor = VnNodeAs<VnSgActorNode>(p); pActor && pActor->AI().AlertLevel() != ACTOR_ALERT_GREEN)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Sensors

namespace actor_operations
{
// A sensor of the list (ids outside the range skipped) whose detection percentage passes the test.
template <typename Test>
bool AnySensor(const VnActorPerception& perception, const int* piSensors, int iCount, Test test)
{
    // The range is tested before the id is used as an index; an empty list gives false.
    for (int i = 0; i < iCount; ++i)
        if (piSensors[i] >= 0 && piSensors[i] < VN_ACTOR_SENSOR_COUNT &&
            test(perception.Sensors()[piSensors[i]].GetDetectionPercentage()))
            return true;
    return false;
}
} // namespace actor_operations

// The order of the list is the priority: with {2, 0}, an actor held by sensor 2 is returned before
// sensor 0 is looked at. A sensor that detected something other than an actor is passed over.
VnSgActorNode* VnSgActorNode::FindSensorTarget(const int* piSensors, int iCount) const
{
    for (int i = 0; i < iCount; ++i) {
        const int iSensor = piSensors[i];
        if (iSensor < 0 || iSensor >= VN_ACTOR_SENSOR_COUNT) continue;
        if (auto* pActor = VnNodeAs<VnSgActorNode>(Perception().Sensors()[iSensor].m_detected.Get())) return pActor;
    }
    return nullptr;
}

bool VnSgActorNode::IsAnySensorActive(const int* piSensors, int iCount) const
{
    // Active means a percentage other than zero, so a sensor at 40 counts here but not for
    // IsAnySensorTriggered.
    return AnySensor(Perception(), piSensors, iCount, [](float fPercent) { return fPercent != 0.0f; });
}

bool VnSgActorNode::IsAnySensorTriggered(const int* piSensors, int iCount) const
{
    // The comparison is exact, so 99.9 is not yet triggered; it relies on a full detection being
    // stored as precisely 100.
    return AnySensor(Perception(), piSensors, iCount, [](float fPercent) { return fPercent == 100.0f; });
}
