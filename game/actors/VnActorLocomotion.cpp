// The locomotion: what the behaviours want (target speed, facing) becomes the
// entity's movement each frame. It turns the entity toward its facing, eases
// the speed with a spring, matches the move state's depth to the speed, takes
// the step from the root motion or from speed x time, and applies it with
// ground snapping, gravity, platforms and the recovery from long falls.
#include <algorithm>
#include <cmath>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"

namespace actor_locomotion
{
using namespace vn_actor;

// In metres per second squared. HandleGround multiplies it by the fall time to get a fall speed,
// so it must stay negative for the actor to go down.
constexpr float kGravity = -9.98f;
// Metres per second. At or below this speed an actor counts as standing, and TurnToFacing can
// leave the turn to an animation.
constexpr float kTurnOnSpotSpeed = 0.05f;
// 9.144 m (30 feet) squared: a fall this far from the last ground is not survived.
constexpr float kLongFallSq = 83.613f;
// HandleGround puts a fallen actor back only with more than this many grounded transforms
// recorded, so one that has just appeared is not sent to a place it barely stood on.
constexpr uint32_t kHistoryNeeded = 50;

// The frame time as the locomotion uses it: a frame that is not a number, or
// one longer than a second (a stall), would throw the actor out of the world.
float FrameTime()
{
    // A bad or negative time becomes 0, which makes this frame's turn and speed step zero. A stall
    // of 3 seconds counts as 1.
    const float f = VnGetFrameDeltaTime();
    if (!std::isfinite(f) || f < 0.0f) return 0.0f;
    return std::min(f, 1.0f);
}

// The w is set to 0 so that differences of two positions can be used as plain vectors.
VnVector4 Translation(const VnMatrix44& m) { return VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f); }

bool IsFiniteVector(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace actor_locomotion

using namespace actor_locomotion;

// The step functions add into m_vMotionDelta, and FinishStep leaves a finite delta in place after
// applying it. Without a reset between steps the old movement would be applied again.
void VnActorMovement::ResetDeltas()
{
    m_vMotionDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_vPrevMotionDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_vBodyDisplacement = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

VnVector4 VnSgActorNode::GetForward() const { return VnActorUnit(GetEntityWorldMatrix().vRowZ); }

// Needs both the definition's option and the actor's own switch. The climb clears that switch
// while it slides the actor, so a standing turn is then not left to an animation.
bool VnActorMovement::CanTurnOnSpot() const
{
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    return pDefinition && pDefinition->TurnOnSpotAnimsEnabled && m_actor.GetTurnOnSpot();
}

// The order matters: the turn tests the speed left by the last frame, ComputeStep uses the speed
// UpdateSpeed has just set, and ApplyStep consumes the delta ComputeStep built. For an actor moved
// by its physics body, ApplyStep stops early and ApplyBodyStep completes the movement.
void VnActorMovement::Step()
{
    TurnToFacing();
    UpdateSpeed();
    ComputeStep();
    ApplyStep();
}

// Blends the entity's local rotation toward m_vFacingDirection, which is a world direction.
// Nothing happens for a zero or non-finite facing, or when the entity already faces exactly that
// way.
void VnActorMovement::TurnToFacing()
{
    VnSgTransformNode* pEntity = m_actor.GetEntityTransform();
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    if (!pEntity || !pDefinition) return;
    const VnVector4 f = m_vFacingDirection;
    if (f.LengthSq3() < kSmallSq || !IsFiniteVector(f)) return;
    const VnVector4 forward = m_actor.GetForward();
    if (f.x == forward.x && f.y == forward.y && f.z == forward.z) return;
    // With another action on top of the machine the facing is left alone, so that action controls
    // the heading itself. An id of -1 passes too.
    const int32_t iAction = m_actor.m_ActionMachine.TopId();
    if (iAction != ACTION_MOVING && iAction != ACTION_STEALTH && iAction != 28 && iAction != -1) return;
    m_vTargetFacing = f;
    const bool bAnimated = m_actor.m_iMoveStateIndex >= 0 && m_actor.m_AnimController && m_actor.GetAnimMotion();
    const float s = m_fTurnSpeedOverride >= 0.0f ? m_fTurnSpeedOverride : pDefinition->TurnSpeed;
    // A calm actor that stands still and has turn animations gets its rotation from the root
    // motion in ComputeStep. Turning it here as well would add a second turn. Without a playing
    // move state the code falls through and turns it directly.
    if (m_actor.AI().AlertLevel() == ACTOR_ALERT_GREEN && CanTurnOnSpot() && CurrentSpeedMps <= kTurnOnSpotSpeed) {
        if (bAnimated) return;
    } else if (s <= 0.0f && bAnimated) {
        return;
    }
    // The facing in the space of the entity's parent.
    VnMatrix44 parent, inverse;
    // The rows written below are local, so the world facing has to be brought into the parent's
    // space first. Dropping y there keeps the figure upright relative to its parent.
    pEntity->GetParentWorldMatrix(parent);
    parent.InverseAffine(inverse);
    VnVector4 z;
    VnVector3(f).TransformNormal(z, inverse);
    z.y = 0.0f;
    z.w = 0.0f;
    VnActorNormalise(z);
    // A facing straight up or down has nothing left once y is dropped, so there is no heading to
    // turn to.
    if (z.LengthSq3() < kSmallSq) return;
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    VnVector4 x = up.Cross3(z);
    VnActorNormalise(x);
    VnMatrix44 target = VnMatrix44::MakeIdentity();
    target.vRowX = VnVector4(x.x, x.y, x.z, 0.0f);
    target.vRowY = up;
    target.vRowZ = VnVector4(z.x, z.y, z.z, 0.0f);
    VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
    if (!pLocal) return;
    VnQuaternion a, b;
    a.FromMatrix(*pLocal);
    b.FromMatrix(target);
    // A quaternion and its negative are the same rotation. Flipping the sign when the dot product
    // is negative makes the blend take the shorter way round.
    if (a.Dot(b) < 0.0f) b = VnQuaternion(-b.x, -b.y, -b.z, -b.w);
    // The blend is not limited to 1: a long frame or a high turn speed turns past the target, as the
    // game's tuning expects; only a frame that is not a number is refused (FrameTime).
    const float w = FrameTime() * s;
    VnQuaternion q(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w);
    const float fLength = std::sqrt(q.Dot(q));
    // The blended quaternion is no longer of unit length and must be normalised before it becomes
    // a matrix. A length near zero cannot be normalised, so the old rotation stays for this frame.
    if (!(fLength > kEpsilon) || !std::isfinite(fLength)) return;
    q = VnQuaternion(q.x / fLength, q.y / fLength, q.z / fLength, q.w / fLength);
    VnMatrix44 rotation;
    q.ToMatrix4(rotation);
    pLocal->vRowX = VnVector4(rotation.vRowX.x, rotation.vRowX.y, rotation.vRowX.z, pLocal->vRowX.w);
    pLocal->vRowY = VnVector4(rotation.vRowY.x, rotation.vRowY.y, rotation.vRowY.z, pLocal->vRowY.w);
    pLocal->vRowZ = VnVector4(rotation.vRowZ.x, rotation.vRowZ.y, rotation.vRowZ.z, pLocal->vRowZ.w);
}

// Turns a speed into a blend depth from 0 to 1. In mode 0 a speed of 1.5 under a cap of 3 gives
// 0.5. Mode 1 asks the animation's depth state, mode 2 uses the multiplier alone, and another mode
// keeps the present depth. A result that is not finite also keeps it.
float VnActorMovement::SpeedToAnimDepth(float v) const
{
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    if (!pDefinition) return AnimDepth;
    // The lower of the AI's limit and the actor's own maximum, the same limit UpdateSpeed clamps
    // to, so running at full speed gives a linear depth of 1.
    const float fCap = std::min(m_actor.AI().MaxSpeed(), MaxSpeedMps);
    auto linear = [&]() { return fCap > 0.0f ? v / fCap : v * pDefinition->LinearAnimDepthSpeedMultiplier; };
    float d = AnimDepth;
    switch (pDefinition->AnimDepthMode) {
    case 0:
        d = linear();
        break;
    case 1:
        // Standing still is depth 0 without asking the state. With a controller but no depth state
        // the present depth stays; the linear rule is the fallback when there is no controller at
        // all.
        if (v == 0.0f) {
            d = 0.0f;
        } else if (VnSgAnimControllerNode* pController = m_actor.GetAnimController()) {
            VnAnimControllerState* pState = pController->FindDepthState();
            d = pState ? pState->DepthForSpeed(v, AnimDepth) : AnimDepth;
        } else {
            d = linear();
        }
        break;
    case 2:
        d = v * pDefinition->LinearAnimDepthSpeedMultiplier;
        break;
    default:
        break;
    }
    return std::isfinite(d) ? std::clamp(d, 0.0f, 1.0f) : AnimDepth;
}

void VnActorMovement::SetAnimDepthFromSpeed()
{
    // Speeds under the threshold count as standing, so the tail of a slowdown does not hold a
    // slight walk in the blend.
    AnimDepth = CurrentSpeedMps < AnimDepthMinSpeedMpsThreshold ? 0.0f : SpeedToAnimDepth(CurrentSpeedMps);
}

void VnActorMovement::UpdateSpeed()
{
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    if (!pDefinition) return;
    const float fDt = FrameTime();
    if (!std::isfinite(TargetSpeedMps)) TargetSpeedMps = 0.0f;
    if (TargetSpeedMps != CurrentSpeedMps) {
        const bool bFaster = TargetSpeedMps > CurrentSpeedMps;
        const float fOverride = bFaster ? m_fAccelerationOverride : m_fDecelerationOverride;
        // An override of 0 or more replaces the definition's strength, so 0 is a real setting and
        // a negative value means no override. Speeding up and slowing down are chosen separately.
        m_SpeedSpring.m_fStrength =
            fOverride >= 0.0f ? fOverride
                              : (bFaster ? pDefinition->AccellerationStrength : pDefinition->DecellerationStrength);
        // The spring is loaded with the present speed before each step, because CurrentSpeedMps,
        // not the spring, holds the speed and is clamped afterwards.
        m_SpeedSpring.m_fValue = CurrentSpeedMps;
        m_SpeedSpring.Step(TargetSpeedMps - CurrentSpeedMps, fDt, false);
        CurrentSpeedMps = std::clamp(m_SpeedSpring.m_fValue, 0.0f, std::min(m_actor.AI().MaxSpeed(), MaxSpeedMps));
        // std::clamp passes a NaN through unchanged, so the test has to come after it.
        if (!std::isfinite(CurrentSpeedMps)) CurrentSpeedMps = 0.0f;
    }
    // With animation motion off, the depth is not derived from the speed. A value set from
    // outside, as the ledge slides do through SetAnimDepth, then survives and is still handed to
    // the depth state below.
    if (m_actor.GetAnimMotion()) SetAnimDepthFromSpeed();
    VnSgAnimControllerNode* pController = m_actor.GetAnimController();
    if (!pController) return;
    if (VnAnimControllerState* pDepth = pController->FindDepthState()) pDepth->SetDepth(AnimDepth);
    VnAnimControllerState* pNewest = pController->GetActiveHead();
    // A state whose depth was released runs on its own time: the speed no longer sets its rate.
    if (pNewest && !pNewest->IsDepthReleased() && pNewest->m_pDefinition &&
        VnStrContainsNoCase(pNewest->m_pDefinition->GetNameOrNoName(), "_Move")) {
        // The rate goes back to 1 unless the blend is at its top and the actor is faster than the
        // last entry of the depth table. If that entry is 4 m/s and the actor moves at 5, the
        // animation plays at 1.25 so the feet keep up.
        float fRate = 1.0f;
        if (!pNewest->m_aDepthSpeed.empty()) {
            const float fFastest = pNewest->m_aDepthSpeed.back().second;
            if (AnimDepth >= 0.999f && fFastest > 0.0f && CurrentSpeedMps > fFastest)
                fRate = CurrentSpeedMps / fFastest;
        }
        pNewest->m_fSpeedFactor = fRate;
    }
}

// Adds this frame's movement to m_vMotionDelta. With animation motion on and an animator present
// it comes from the root motion, which may also turn the entity; otherwise it is speed times time
// along the forward direction.
void VnActorMovement::ComputeStep()
{
    VnSgTransformNode* pEntity = m_actor.GetEntityTransform();
    if (!pEntity) return;
    const float fDt = FrameTime();
    VnSgAnimatorNode* pAnimator = m_actor.GetAnimMotion() ? m_actor.GetAnimator() : nullptr;
    if (!pAnimator) {
        m_vMotionDelta += m_actor.GetForward() * (CurrentSpeedMps * fDt);
        m_vMotionDelta.w = 0.0f;
        return;
    }
    const VnMatrix44 world = m_actor.GetEntityWorldMatrix();
    VnVector4 step;
    // The root step is in the figure's own space. It is transformed as a direction, so the
    // entity's position does not leak into the movement.
    VnVector3(pAnimator->m_vRootTranslationDelta).TransformNormal(step, world);
    step.w = 0.0f;
    if (IsFiniteVector(step)) m_vMotionDelta += step;
    VnQuaternion q = pAnimator->m_qRootRotationDelta;
    const float fLength = std::sqrt(q.Dot(q));
    if (fLength > kEpsilon && std::isfinite(fLength)) {
        q = VnQuaternion(q.x / fLength, q.y / fLength, q.z / fLength, q.w / fLength);
        if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f))
            if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) {
                VnMatrix44 rotation, product;
                q.ToMatrix4(rotation);
                VnMatrix44 axes = *pLocal;
                // The translation is cleared so that the product turns the axes alone. The
                // entity's own translation is not written back here; FinishStep moves it.
                axes.vTran = VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
                product.Multiply(axes, rotation);
                pLocal->vRowX = product.vRowX;
                pLocal->vRowY = product.vRowY;
                // All three axes turn: a forward axis held back would shear the figure.
                pLocal->vRowZ = product.vRowZ;
                // The facing follows the animation's turn, or the next frame's turn toward the old facing would
                // undo it. The facing is a direction in the world, the rows are in the parent's space.
                VnMatrix44 parent;
                pEntity->GetParentWorldMatrix(parent);
                VnVector4 facing;
                VnVector3(product.vRowZ).TransformNormal(facing, parent);
                facing.w = 0.0f;
                VnActorNormalise(facing);
                m_vFacingDirection = facing;
            }
    }
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    if (pDefinition && pDefinition->AnimMotionAllowSliding) {
        // Metres by which the animation falls short of the wanted speed. At 2 m/s over 0.02 s the
        // actor should cover 0.04 m; if the delta is 0.03 m long, k is 0.01. A negative k is
        // ignored, so a longer animation step is not cut back.
        const float k = CurrentSpeedMps * fDt - std::sqrt(m_vMotionDelta.LengthSq3());
        // The shortfall is added along the animation's step, normalised, so that it adds k metres.
        VnVector4 along = step;
        VnActorNormalise(along);
        if (k > 0.0f && along.LengthSq3() > kSmallSq) m_vMotionDelta += along * k;
    }
}

// Casts a ray two metres long, centred StickToGroundOffset below the point, and stores the result
// for HandleGround and CarryOnPlatform. The hit flags and floor pointers are cleared first, so an
// early return does not leave an old floor behind.
void VnActorMovement::ProbeGround(const VnVector4& point)
{
    VnActorProbeResults& r = m_actor.m_Physics.m_current;
    r.m_bGroundCast = false;
    r.m_bGroundHit = false;
    r.m_pFloorObject = nullptr;
    r.m_pFloorTriangle = nullptr;
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    if (!m_actor.GetEntityTransform() || !m_actor.m_Physics.MakeRays()) return;
    const float h = pDefinition ? pDefinition->StickToGroundOffset : 0.0f;
    VnActorRay& ray = m_actor.m_Physics.m_aRays[VN_ACTOR_RAY_GROUND];
    m_actor.m_Physics.ResetRay(ray);
    ray.m_vFrom = VnVector4(point.x, point.y + 1.0f - h, point.z, 0.0f);
    ray.m_vTo = VnVector4(point.x, point.y - 1.0f - h, point.z, 0.0f);
    ray.m_bFromSet = ray.m_bToSet = 1;
    m_actor.m_Physics.CastRay(ray);
    if (!ray.m_pProbe) return;
    r.m_bGroundCast = true;
    if (m_actor.m_Physics.RayHit(ray)) {
        const VnRayHit& hit = *ray.m_pProbe->GetHit();
        r.m_bGroundHit = true;
        // Turns the hit fraction into metres below the ray's centre. With the point at y 5 and an
        // offset of 0.1 the ray runs from 5.9 to 3.9: fraction 0.5 gives 0 (at rest), 0.6 gives
        // 0.2 (ground too low), 0.4 gives -0.2 (ground too high).
        r.m_fGroundHeight = 2.0f * hit.m_fFraction - 1.0f;
        r.m_vGroundPoint = VnVector4(hit.m_vPoint.x, hit.m_vPoint.y, hit.m_vPoint.z, 0.0f);
        r.m_pFloorObject = hit.m_pObject;
        r.m_pFloorTriangle = hit.m_pTriangle;
    } else {
        // A miss reports the far end of the ray, so HandleGround takes the branch for ground that
        // is too low and, with no hit flag, starts a fall.
        r.m_fGroundHeight = 1.0f;
    }
}

// Decides between resting, snapping and falling from the last ProbeGround, which must have been
// made for the same point p. It adds its correction to m_vMotionDelta and records where the actor
// last stood.
void VnActorMovement::HandleGround(const VnVector4& p)
{
    const VnDefActorNode* pDefinition = m_actor.GetActorDefinition();
    VnSgTransformNode* pEntity = m_actor.GetEntityTransform();
    if (!pDefinition || !pEntity) return;
    const VnActorProbeResults& r = m_actor.m_Physics.m_current;
    const float fDt = FrameTime();
    const float fOffset = pDefinition->StickToGroundOffset;
    // The probe's ray is centred the offset below the actor, so its height already counts from where the actor
    // rests, the ground raised by the offset (g): taken off again, a fall stopped twice the offset up.
    const float c = r.m_fGroundHeight;
    const VnVector4 g = r.m_vGroundPoint + VnVector4(0.0f, fOffset, 0.0f, 0.0f);
    auto snap = [&]() {
        if (!m_actor.GetStickToFloor() || !r.m_bGroundHit) return;
        VnVector4 d = g - p;
        d.w = 0.0f;
        // A non-zero StickToGroundLerp spreads the snap over time: with 0.1 and a frame of 0.02 s,
        // a fifth of the gap is closed. Zero closes the whole gap at once and avoids the division.
        if (pDefinition->StickToGroundLerp != 0.0f) d *= fDt / pDefinition->StickToGroundLerp;
        if (IsFiniteVector(d)) m_vMotionDelta += d;
    };
    bool bFalling = false;
    if (std::fabs(c) < 0.001f) {
        m_fFallTime = 0.0f;
    } else if (c < -0.001f) {
        // Ground above the resting height lifts the actor without the StickToGroundHeight limit,
        // which applies to ground below.
        m_fFallTime = 0.0f;
        snap();
    } else {
        VnVector4 d = g - p;
        d.w = 0.0f;
        // A small drop, such as a stair, is followed down; a larger one or a miss becomes a fall.
        // With stick-to-floor off snap does nothing, yet a small drop still does not count as
        // falling.
        if (r.m_bGroundHit && std::sqrt(d.LengthSq3()) < pDefinition->StickToGroundHeight)
            snap();
        else
            bFalling = true;
    }
    if (!m_actor.GetGravity()) {
        m_fFallTime = 0.0f;
        bFalling = false;
    }
    m_bFalling = bFalling ? 1u : 0u;
    const VnMatrix44 world = pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    if (bFalling) {
        // The fall time is 0 in the first falling frame, so the actor starts to drop in the
        // second. After 0.5 s, a frame of 0.02 s gives about -0.1 m.
        float f = fDt * kGravity * m_fFallTime;
        // Never fall past the ground the probe found.
        if (r.m_bGroundHit && c + f < 0.0f) f = std::max(f, -c);
        m_fFallTime += fDt;
        m_vMotionDelta.y += f;
        m_vFallOffset = Translation(m_LastGroundedMatrix) - Translation(world);
        // The offset counts all three axes, so sideways drift during the fall adds to the
        // distance.
        if (m_vFallOffset.LengthSq3() > kLongFallSq && m_uiHistoryCount > kHistoryNeeded) {
            // The oldest entries are the surest ground; the index never goes below 0.
            const int32_t iIndex =
                ((static_cast<int32_t>(m_uiHistoryWrite) - static_cast<int32_t>(m_uiHistoryCount) + 1) %
                     kTransformHistory +
                 kTransformHistory) %
                kTransformHistory;
            const VnMatrix44 back = m_aTransformHistory[iIndex];
            m_actor.PlaceAt(back);
            // The movement gathered so far belongs to the fall; FinishStep would otherwise add it
            // to the restored place.
            m_vMotionDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        }
    } else if (m_actor.GetGravity()) {
        // Transforms are recorded only with gravity on and no fall, so the history holds places
        // the actor can be returned to. With gravity off, as during a ledge move, neither the
        // history nor the last grounded matrix changes.
        m_fFallTime = 0.0f;
        m_aTransformHistory[m_uiHistoryWrite] = world;
        m_uiHistoryWrite = (m_uiHistoryWrite + 1) % kTransformHistory;
        m_uiHistoryCount = std::min<uint32_t>(m_uiHistoryCount + 1, kTransformHistory);
        m_LastGroundedMatrix = world;
        m_vFallOffset = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// Adds the movement of the floor body found by the last probe, so an actor standing on a moving or
// turning platform goes along with it.
void VnActorMovement::CarryOnPlatform()
{
    if (!m_actor.GetStickToFloor()) return;
    VnCollisionObject* pObject = m_actor.m_Physics.m_current.m_pFloorObject;
    VnSgBodyNode* pBody = pObject ? pObject->AsBodyNode() : nullptr;
    if (!pBody) return;
    const VnVector4 v = pBody->linearVelocity, w = pBody->angularVelocity;
    if (v.LengthSq3() == 0.0f && w.LengthSq3() == 0.0f) return;
    VnSgNode* pEntityParent =
        VnNodeAs<VnSgNode>(m_actor.m_Entity.Get()) ? VnNodeAs<VnSgNode>(m_actor.m_Entity.Get())->GetParent() : nullptr;
    VnSgNode* pCarrier = pBody->attachedNode;
    // An entity that hangs under the body's node, or under the same parent as that node, is left
    // out, since moving it here too could carry it twice.
    if (pCarrier && (pCarrier == pEntityParent || (pEntityParent && pCarrier->GetParent() == pEntityParent))) return;
    const VnVector4 r = Translation(m_actor.GetEntityWorldMatrix()) - pBody->position;
    // The velocity of the platform at the actor's place includes its spin. A platform turning at 1
    // radian per second about y moves an actor 2 m from its centre at 2 m/s, which is 0.04 m in a
    // frame of 0.02 s.
    VnVector4 carry = (v + w.Cross3(r)) * FrameTime();
    carry.w = 0.0f;
    if (IsFiniteVector(carry)) m_vMotionDelta += carry;
}

// The one place in the stepping code where the gathered delta reaches the entity's translation. A
// non-finite delta is dropped whole, because once added it would stay in the position for good.
void VnActorMovement::FinishStep()
{
    VnSgTransformNode* pEntity = m_actor.GetEntityTransform();
    if (!pEntity) return;
    if (!IsFiniteVector(m_vMotionDelta)) m_vMotionDelta = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_fStepLengthChange = std::sqrt(m_vMotionDelta.LengthSq3()) - std::sqrt(m_vPrevMotionDelta.LengthSq3());
    m_vPrevMotionDelta = m_vMotionDelta;
    if (VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit()) {
        pLocal->vTran.x += m_vMotionDelta.x;
        pLocal->vTran.y += m_vMotionDelta.y;
        pLocal->vTran.z += m_vMotionDelta.z;
    }
}

void VnActorMovement::ApplyStep()
{
    VnSgTransformNode* pEntity = m_actor.GetEntityTransform();
    if (!pEntity) return;
    const VnMatrix44* pLocal = pEntity->GetLocalMatrix();
    // The local position before this frame's movement, recorded for actors with and without a
    // body.
    m_vPlacedPosition = VnVector4(pLocal->vTran.x, pLocal->vTran.y, pLocal->vTran.z, 0.0f);
    // An actor with a physics body is moved by it (ApplyBodyStep at the end of
    // the physics frame); one without moves itself.
    if (m_actor.m_Physics.m_pBody && m_actor.m_Physics.TakesPart()) {
        if (!m_actor.m_Physics.m_pBody->IsInBroadphase()) m_actor.m_Physics.m_pBody->SetInBroadphase(true);
        return;
    }
    m_vBodyDisplacement = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    const VnVector4 p = Translation(m_actor.GetEntityWorldMatrix());
    // The ground is probed where the actor stands before the step, and the platform is read after
    // it because it needs the floor object this probe finds.
    ProbeGround(p);
    HandleGround(p);
    if (!VnActorActRules::GetInstance().IsReturningToMenus()) CarryOnPlatform();
    FinishStep();
}

// Takes the displacement d the physics gave the body and finishes the frame for such an actor. A
// disabled actor or entity, or a d that is not finite, leaves everything as it was.
void VnActorMovement::ApplyBodyStep(const VnVector4& d)
{
    VnSgTransformNode* pEntity = m_actor.GetEntityTransform();
    if (!pEntity || !m_actor.HasBaseFlags(VN_BF_ENABLED) || !pEntity->HasBaseFlags(VN_BF_ENABLED) || !IsFiniteVector(d))
        return;
    m_vBodyDisplacement = d;
    m_vMotionDelta += d;
    m_vMotionDelta.w = 0.0f;
    // Unlike in ApplyStep, the platform comes first, using the floor of the previous probe. The
    // ground is then probed at the place the actor is about to reach, so the snap or fall corrects
    // the final position.
    if (!VnActorActRules::GetInstance().IsReturningToMenus()) CarryOnPlatform();
    const VnVector4 p = Translation(m_actor.GetEntityWorldMatrix()) + m_vMotionDelta;
    ProbeGround(p);
    HandleGround(p);
    FinishStep();
    pEntity->MarkTransformTreeChanged(&m_actor, nullptr);
}
