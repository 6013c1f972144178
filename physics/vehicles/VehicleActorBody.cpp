/*
 * Adds arcade handling to the simulated vehicle: velocity steering, self-levelling, roll recovery,
 * knock-outs, wall and car hits, and the reaction animations that go with them. Contact callbacks
 * classify points and note pushes, slides and touched categories; ApplyGravity later applies the
 * pending forces, and the solve callbacks answer the classified points. The knocked-out flag is
 * the main shared state: it is set as soon as an impulse is queued, blocks reactions and normal
 * control, and lasts until the car has settled or is reset. Probe hits are shared as well, so the
 * levelling code works from the ray that the landing check cast last.
 */
#include "physics/vehicles/VehicleActorBody.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/maths/VnMathUtil.h"
#include "core/maths/VnRandom.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsMaths.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleReactionAnim.h"
#include "physics/vehicles/VehicleWheel.h"

namespace
{
// Half a turn. Roll recovery uses it as a speed in radians a second, HitCar as an angle to be
// divided.
constexpr float kRollRate = 3.1415927f;
// The manifold key of the wheel hold's contacts, below every triangle key and the axles' keys.
constexpr int32_t kHoldKey = -4;

// A name's position is its reaction number, and the number is also its rank:
// PlayReactionByPriority lets a lower number replace a higher one. The order therefore matters to
// behaviour and to recorded frames, which store the number.
const char* const kReactionNames[VN_REACTION_NONE + 1] = {"spinout_big",
                                                          "spinout_small",
                                                          "big_hit",
                                                          "slide_hit_left",
                                                          "slide_hit_right",
                                                          "two_wheels_left",
                                                          "two_wheels_right",
                                                          "medium_hit_left",
                                                          "medium_hit_right",
                                                          "small_hit_left",
                                                          "small_hit_left_b",
                                                          "small_hit_left_c",
                                                          "small_hit_right",
                                                          "small_hit_right_b",
                                                          "small_hit_right_c",
                                                          "talk",
                                                          "cobbles",
                                                          "dirt",
                                                          "none"};

bool IsEven(uint32_t u) { return (u & 1u) == 0; }

// Wall contacts: the flags of the surface numbers 5, 6, 17 and 22, walls and ice walls.
constexpr uint32_t kWallSurfaces = 0x560060u;
// The walls that give impact reactions (ice walls are slid along instead).
constexpr uint32_t kImpactSurfaces = 0x460060u;
// Kinds kept in the owner-handled bits of a contact's flags. ClassifyContacts sets them and the
// pre-solve and post-solve callbacks branch on them; 0 means no special handling.
enum : uint32_t
{
    kKindCarHit = 1,
    kKindIceSlide = 2,
    kKindWall = 3,
};

uint32_t Kind(const VnContactPoint& p) { return p.flags & VN_CONTACT_OWNER_HANDLED; }
// Clears the whole field first, so a point reclassified from wall to slide does not end up with
// the bits of both.
void SetKind(VnContactPoint& p, uint32_t uiKind) { p.flags = (p.flags & ~VN_CONTACT_OWNER_HANDLED) | uiKind; }
void SetMode(VnContactPoint& p, uint32_t uiMode)
{
    p.flags = (p.flags & ~VN_CONTACT_IMPULSE_MODE_MASK) | (uiMode << VN_CONTACT_IMPULSE_MODE_SHIFT);
}

VnVector4 Turned(const VnVector4& v, const VnVector4& axis, float fAngle)
{
    VnMatrix44 turn = VnMatrix44::MakeIdentity();
    turn.SetRotationAxis(VnVector4(axis.x, axis.y, axis.z), fAngle);
    return VnPhysMulRows(v, turn);
}
} // namespace

const char* VehicleActorBody::GetReactionName(uint32_t uiIndex)
{
    // A negative number converted to unsigned becomes huge and so gives null as well.
    return uiIndex <= static_cast<uint32_t>(VN_REACTION_NONE) ? kReactionNames[uiIndex] : nullptr;
}

VehicleActorBody::VehicleActorBody()
{
    // This body applies gravity itself (ApplyVehicleGravity).
    m_bOwnGravity = false;
    m_uiGroundRayMask = 1;
    m_uiSuspensionRayMask = 3;
    // OnContactManifold of another car tests this bit before it treats this body as a barrier.
    categoryBits |= 0x2;
}

VehicleActorBody::~VehicleActorBody()
{
    m_FrontProbe.SetWorld(nullptr, 0);
    m_DownProbe.SetWorld(nullptr, 0);
}

void VehicleActorBody::CreateWheels()
{
    // Old wheels are deleted first, so the array must hold null or owned pointers. Pointers to the
    // previous wheels kept elsewhere are invalid after this call.
    for (VehicleWheel*& p : m_apWheels) {
        delete p;
        p = new VehicleActorWheel();
    }
}

VehicleActorSwitches VehicleActorBody::GetActorSwitches() const
{
    VehicleActorSwitches s;
    s.m_fTurnHandbrake = m_fTurnHandbrake;
    s.m_fTurnNormal = m_fTurnNormal;
    s.m_bAutoLevel = m_bAutoLevel;
    s.m_bContactKinds = m_bContactKinds;
    s.m_bReactionsEnabled = m_bReactionsEnabled;
    return s;
}

void VehicleActorBody::SetActorSwitches(const VehicleActorSwitches& s)
{
    SetTurnHandbrake(s.m_fTurnHandbrake);
    SetTurnNormal(s.m_fTurnNormal);
    SetAutoLevel(s.m_bAutoLevel);
    SetContactKinds(s.m_bContactKinds);
    SetReactionsEnabled(s.m_bReactionsEnabled);
}

void VehicleActorBody::OnBroadphaseChanged(CollisionQuery* pWorld, bool bOn)
{
    // The two probes join and leave the world together with the body, so their rays have a world
    // to search just as long as the body is in one.
    VehicleBody::OnBroadphaseChanged(pWorld, bOn);
    m_FrontProbe.SetWorld(pWorld, bOn ? 1 : 0);
    m_DownProbe.SetWorld(pWorld, bOn ? 1 : 0);
}

void VehicleActorBody::Wake()
{
    // A body still under the rest threshold stays suspended, so callers write the new velocity
    // first and call this afterwards.
    if (IsSimulationSuspended() && GetActivationState() != VN_ACTIVATION_DISABLED && !IsBelowRestThreshold())
        SetActivationState(VN_ACTIVATION_ACTIVE);
}

// --- collision box ---

void VehicleActorBody::BuildCollisionShape(VnSgNode* pEntity)
{
    VehicleBody::BuildCollisionShape(pEntity);
    VnCollisionShape* pShape = GetActiveShape();
    // The height other cars see when there is no compound shape to measure.
    m_fBoxHalfHeight = 1.0f;
    if (pShape && pShape->GetShapeKind() == VN_SHAPE_COMPOUND && pEntity &&
        static_cast<VnCompoundShape*>(pShape)->GetChildCount() > 0) {
        // The low box: the model box on the body's level, meeting only mask 0x80.
        auto* pCompound = static_cast<VnCompoundShape*>(pShape);
        // Child 0 is cast to a box unchecked, so the model box must be the first child of the
        // compound.
        const VnCompoundShape::Child& model = pCompound->GetChild(0);
        const VnVector4 h = static_cast<const VnBoxShape*>(model.m_pShape)->halfExtents;
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        // Keeps the model box's place in x and z but drops its height offset, which centres the
        // second box on the body's origin.
        at.vTran.Set(model.m_Local.vTran.x, 0.0f, model.m_Local.vTran.z, 1.0f);
        auto* pLow = new VnBoxShape(VnVector4(h.x, h.y, h.z));
        pLow->collisionMask = 0x80;
        pCompound->AddChild(at, pLow);
        // OnContactManifold of another car compares its height above this one with this value to
        // decide whether it is on the roof.
        m_fBoxHalfHeight = h.y;
    }
    if (pShape) pShape->SetCollisionGroup(2);
}

// --- the per-step update ---

void VehicleActorBody::ApplyGravity(float fDt)
{
    // Without an engine the whole step is skipped, the base call and the pending forces included.
    if (!m_pEngine) return;
    UpdateTorqueFade(fDt);
    ApplyVehicleGravity();
    VehicleBody::ApplyGravity(fDt);
    // One of three branches runs in a step: a queued impulse is applied, a knocked-out car
    // settles, or the driver's assists work. QueueImpulse has already set m_bKnockedOut, so the
    // steps after the impulse take the second branch.
    if (m_bImpulsePending) {
        AddForceAtOffset(m_vPendingForce, m_vPendingOffset);
        m_bImpulsePending = 0;
        m_iReaction = VN_REACTION_NONE;
    } else if (m_bKnockedOut) {
        SettleAfterImpulse(fDt);
    } else {
        if (m_bAutoLevel) AutoLevel(fDt);
        SteerVelocity(fDt);
        if (m_bRollRecovery) RecoverRoll();
    }
    if (m_bBarrierPushPending) {
        // Noted by OnContactManifold during contact handling and spent here once; clearing the
        // flag keeps the push from repeating after the cars part.
        AddForce(m_vBarrierPush);
        m_bBarrierPushPending = 0;
    }
    // Counts calls, not seconds. Set to 5 after a slide, it passes the test for at least 1 in
    // ClassifyContacts until the fifth call brings it to 0.
    if (m_fSlideMemory > 0.0f) m_fSlideMemory -= 1.0f;
    // Must come after SettleAfterImpulse, which reads the categories gathered by the contact
    // callbacks since the last call. Cleared earlier, a car lying on its roof would not count as
    // touching the ground.
    m_uiTouchedCategories = 0;
    if (m_fHitCooldown > 0.0f) m_fHitCooldown = std::max(0.0f, m_fHitCooldown - fDt);
}

void VehicleActorBody::ApplyVehicleGravity()
{
    if (m_bOwnGravity || !(motionFlags & VN_MOTION_GRAVITY)) return;
    // The extra scale applies only with a wheel on the ground, so a car in the air falls at plain
    // gravity. The result goes straight onto the y axis, so VN_GRAVITY has to carry the sign.
    const float g = m_uiGroundedWheels > 0 ? ms_fGravityScale * gravityFactor * VN_GRAVITY : VN_GRAVITY;
    AddForce(VnVector4(0.0f, mass * g, 0.0f));
}

void VehicleActorBody::SteerVelocity(float fDt)
{
    if (m_uiGroundedWheels == 0) return;
    // Turns the direction of travel itself and leaves the speed alone. With a base of 0, a normal
    // rate of 1, steering at 0.5 and a step of 1/60 s, the velocity turns by about 0.0083 radians.
    const float fAngle = (m_fTurnBase + (m_fHandbrake > 0.0f ? m_fTurnHandbrake : m_fTurnNormal)) * m_fSteering * fDt;
    if (fAngle == 0.0f) return;
    VnMatrix44 turn = VnMatrix44::MakeIdentity();
    const VnVector4& up = worldTransform.vRowY;
    turn.SetRotationAxis(VnVector4(up.x, up.y, up.z), fAngle);
    SetLinearVelocity(VnPhysMulRows(linearVelocity, turn));
}

void VehicleActorBody::UpdateState(float fDt)
{
    // The spin is limited before the base update, so that update already works with the clamped
    // value.
    if (m_bKnockedOut) ClampSpin();
    VehicleBody::UpdateState(fDt);
}

void VehicleActorBody::ApplyInputs()
{
    // Both special states cut the pedals, but differently: a small spin-out lets the wheels roll
    // free and straight, while a knocked-out car brakes fully and still follows the steering. If
    // both hold, the knocked-out values win.
    const bool bSpinning = m_iReaction == VN_REACTION_SPINOUT_SMALL;
    if (!bSpinning && !m_bKnockedOut) {
        VehicleBody::ApplyInputs();
        return;
    }
    m_fAccelerator = m_fBrake = m_fReverse = m_fHandbrake = 0.0f;
    const float fSteer = m_bKnockedOut ? m_fSteering : 0.0f;
    m_apWheels[VN_WHEEL_FL]->m_fSteerInput = m_apWheels[VN_WHEEL_FR]->m_fSteerInput = fSteer;
    for (VehicleWheel* p : m_apWheels) p->m_fBrake = m_bKnockedOut ? 1.0f : 0.0f;
    m_apWheels[VN_WHEEL_RL]->m_fHandbrake = m_apWheels[VN_WHEEL_RR]->m_fHandbrake = 0.0f;
    // The base version is skipped on this path, so the shift request has to be served and cleared
    // here, or it would still be waiting when control returns.
    if (m_pEngine->m_bManualGears) m_pEngine->ShiftBy(m_iShiftRequest);
    m_iShiftRequest = 0;
}

void VehicleActorBody::PostWheelForces(float)
{
    // Runs first so that a finished reaction frees its place and a surface loop, which ranks below
    // the hits, can start in the same step.
    EndFinishedReaction();
    UpdateSurfaceLoops();
}

void VehicleActorBody::UpdateSurfaceLoops()
{
    const float fMph = std::sqrt(linearVelocity.LengthSq3()) * VN_MPS_TO_MPH;
    const uint32_t g = m_uiGroundSurfaces;
    // Stairs suppress the cobbles loop. On ground with both surfaces cobbles win: once they hold
    // m_iReaction, the call for dirt, with its higher number, returns early.
    PlaySurfaceLoop(VN_REACTION_COBBLES, (g & e_SURFACE_COBBLES) && !(g & e_SURFACE_STAIRS), fMph);
    PlaySurfaceLoop(VN_REACTION_DIRT, (g & e_SURFACE_DIRT) != 0, fMph);
}

void VehicleActorBody::StartTorqueFade()
{
    static const float kThresholds[9] = {0.3f, 0.5f, 0.7f, 0.8f, 0.86f, 0.91f, 0.93f, 0.96f, 1.0f};
    const TorqueCurve& curve = m_pEngine->m_TorqueCurve;
    const float fSpan = curve.GetMaxRpm() - curve.GetMinRpm();
    // The engine speed as a fraction of the curve's range; an empty range gives 0 and so the first
    // band. Between 1000 and 7000 rpm, 5500 gives 0.75, which lands in band 3.
    const float u = fSpan != 0.0f ? (m_pEngine->m_fRpm - curve.GetMinRpm()) / fSpan : 0.0f;
    // The last band is preset, so revs beyond the curve's maximum, where no threshold matches,
    // still get a valid index.
    m_iTorqueFadeBand = 8;
    for (int i = 0; i < 9; ++i)
        if (u <= kThresholds[i]) {
            m_iTorqueFadeBand = i;
            break;
        }
    m_fTorqueFadeTime = 4.0f;
}

void VehicleActorBody::UpdateTorqueFade(float fDt)
{
    static const float kValues[9] = {-0.85f, -0.65f, -0.45f, -0.25f, 0.0f, -0.25f, -0.35f, -0.45f, -0.55f};
    // A band of 9 or more would index past the table, so it counts as no fade.
    if (m_iTorqueFadeBand >= 9 || !(m_fTorqueFadeTime > 0.0f)) return;
    m_fTorqueFadeTime -= fDt;
    if (m_fTorqueFadeTime <= 0.0f) {
        StopTorqueFade();
        m_pEngine->m_TorqueCurve.SetExtraMultiplier(0.0f);
    } else {
        // The band's value shrinks linearly to zero over the four seconds: band 3 with 2 s left
        // gives 2 / 4 * -0.25 = -0.125. Band 4 leaves the multiplier at zero throughout.
        m_pEngine->m_TorqueCurve.SetExtraMultiplier(m_fTorqueFadeTime / 4.0f * kValues[m_iTorqueFadeBand]);
    }
}

// --- placing ---

void VehicleActorBody::PlaceOnGround(int32_t bSnap)
{
    // The base has to place the body first, because ActorReset takes the front probe's starting
    // point from the new position.
    VehicleBody::PlaceOnGround(bSnap);
    ActorReset();
}

void VehicleActorBody::ActorReset()
{
    StopReaction();
    // Restarts the probe's path at the present nose. With the old point kept, the next ray would
    // run from the car's former place to the new one and could pick up a jump surface in between.
    m_vFrontPoint = position + worldTransform.vRowZ * (m_fHalfLength + 0.3f);
    m_vFrontPoint.w = 0.0f;
    m_fJumpHeight = m_fJumpTimer = 0.0f;
    m_fSlideMemory = m_fSlidePending = 0.0f;
    m_vSlideContactNormal.SetZero();
    m_fSlideScore = 0.0f;
    m_fHitCooldown = 0.0f;
    m_iRollState = 0;
    m_uiTouchedCategories = 0;
    m_vBarrierPush.SetZero();
    m_bBarrierPushPending = 0;
    m_fAirTime = m_fAirYDelta = 0.0f;
    // Launch switches recovery off, so a reset has to switch it on again.
    m_bRollRecovery = 1;
    m_bBarrierContacts = 1;
    StopTorqueFade();
    ClearForces();
    ClearImpulseState();
}

// --- jumps and landings ---

void VehicleActorBody::PreStep(float fDt)
{
    VehicleBody::PreStep(fDt);
    ProbeFront();
}

void VehicleActorBody::ProbeFront()
{
    // The ray runs from the nose point of the last call to the present one, 0.3 m ahead of the
    // car. Sweeping the path this way finds a thin triangle that a fast car would cross between
    // two steps.
    VnVector4 p = position + worldTransform.vRowZ * (m_fHalfLength + 0.3f);
    p.w = 0.0f;
    const VnVector4 delta = p - m_vFrontPoint;
    if (m_FrontProbe.CastRay(m_vFrontPoint, delta, 0x10, nullptr, 0, 0xFFFFFFFFu)) {
        const VnRayHit& hit = *m_FrontProbe.GetHit();
        if (hit.m_pTriangle && hit.m_pTriangle->surfaceWords) {
            const uint32_t s = VnSurfaceNumber(hit.m_pTriangle->GetMaterialWord());
            bool bJump = s == 4;
            if (s == 2) {
                m_fJumpHeight = 0.0f;
                // Head on (within 16 degrees) a number 2 grants the jump as a 4 does.
                VnVector4 n(hit.m_vNormal.x, 0.0f, hit.m_vNormal.z), d(delta.x, 0.0f, delta.z);
                const float fN = std::sqrt(n.LengthSq3()), fD = std::sqrt(d.LengthSq3());
                if (fN > 0.0f && fD > 0.0f && std::fabs(n.Dot3(d) / (fN * fD)) > 0.9612617f) bJump = true;
            }
            if (bJump) {
                // The huge height lets HoldWheelsToGround use its full allowance, still capped at
                // m_fMaxCanLeaveGround while the timer is not -1. CheckLanding takes the height
                // away once the second has run out and a wheel is down.
                m_fJumpHeight = 1000000.0f;
                m_fJumpTimer = 1.0f;
            } else if (s == 19 || s == 24) {
                // A timer of -1 is a mark, not a time: CheckLanding does not count it down, and
                // HoldWheelsToGround then leaves the height uncapped. It lasts until a jump
                // surface or an ordinary one is crossed, or the actor is reset.
                m_fJumpHeight = 1000000.0f;
                m_fJumpTimer = -1.0f;
            } else if (s != 2) {
                // A number 2 surface crossed at a slant is left out here: it has already lost the
                // height above, but its timer stays.
                m_fJumpHeight = m_fJumpTimer = 0.0f;
            }
        }
    }
    // Moved on even when nothing was hit, so the next ray starts where this one ended.
    m_vFrontPoint = p;
}

void VehicleActorBody::AddOwnContacts(CollisionQuery* pWorld)
{
    VehicleBody::AddOwnContacts(pWorld);
    HoldWheelsToGround(pWorld);
}

void VehicleActorBody::HoldWheelsToGround(CollisionQuery* pWorld)
{
    // A knocked-out or righting car must be free to leave the ground, so it gets no hold contacts.
    if (!pWorld || m_bKnockedOut || m_iRollState != 0) return;
    const VnMatrix44 body = BodyMatrix(position, rotation);
    for (VehicleAxle* pAxle : m_apAxles) {
        for (int i = 0; i < 2; ++i) {
            SuspensionStrut& strut = pAxle->m_Struts[i];
            const VnRayHit& hit = *strut.m_Probe.GetHit();
            if (!strut.m_Probe.HasHit() || !hit.m_pTriangle || !hit.m_pTriangle->surfaceWords || !hit.m_pObject)
                continue;
            if (!(VnSurfaceFlagOf(hit.m_pTriangle->GetMaterialWord()) & VN_GROUND_SURFACES)) continue;
            const VnVector4 a = VnPhysTransformPoint(strut.m_vMountPoint, body);
            // The distance from the strut's mount to the ground it hit, compared below with how
            // far the wheel can reach.
            const float z = std::sqrt((hit.m_vPoint - a).LengthSq3());
            float fAllowance = m_bUseJumpHeight ? m_fJumpHeight : m_fMaxCanLeaveGround;
            // std::clamp needs its upper bound to be no less than the lower one, so
            // m_fMaxCanLeaveGround must be at least 1e-6 here.
            if (m_fJumpTimer != -1.0f) fAllowance = std::clamp(fAllowance, 1e-6f, m_fMaxCanLeaveGround);
            const float fReach =
                strut.m_pWheel->m_fRadius + pAxle->m_fSpringLength + 0.5f * pAxle->m_fDriveableExtension;
            const bool bPartnerDown = pAxle->m_Struts[1 - i].m_pWheel->m_uiSurfaceFlags != 0;
            // With a reach of 0.7 and an allowance of 0.2, a distance of 0.8 makes a contact only
            // if the other wheel of the axle is down, while 0.95 makes one either way. Anything
            // within 0.7 is left to the suspension.
            if (!(fReach < z) || !(fReach + fAllowance < z || bPartnerDown)) continue;
            VnContactManifold* pManifold = pWorld->GetManifold(hit.m_pObject, this, kHoldKey);
            if (!pManifold) continue;
            const VnVector4 n = hit.m_vNormal;
            VnContactPoint* p = pManifold->AddContactPoint(this, n, a - n * z, a, z);
            if (!p) continue;
            p->debugColour = 0xFF0000FFu;
            // The mark makes ClassifyContacts and ImpactWall pass over this point, so holding the
            // car down is not taken for a wall hit.
            p->userData = OwnContactMark();
            p->triangle = hit.m_pTriangle;
            p->restitution = p->secondFriction = p->friction = 0.0f;
            p->flags |= VN_CONTACT_NO_CORRECTION | VN_CONTACT_DROP;
            // Within the allowance, with the partner down, the contact only turns the car.
            if (fReach + fAllowance >= z) p->flags |= 2u << VN_CONTACT_IMPULSE_MODE_SHIFT;
        }
    }
}

void VehicleActorBody::UpdateGroundContact(float fDt)
{
    VehicleBody::UpdateGroundContact(fDt);
    CheckLanding(fDt);
}

void VehicleActorBody::CheckLanding(float fDt)
{
    // Starts one metre above the predicted position so that a car sunk slightly into the ground
    // still finds it. The hit stays in m_DownProbe, where AutoLevel reads it later; a miss leaves
    // the height at 0.
    const VnVector4 from = m_PredictedMatrix.vTran + VnVector4(0, 1, 0);
    float h = 0.0f;
    if (m_DownProbe.CastRay(from, VnVector4(0, -20, 0), 1, nullptr, 0, 0xFFFFFFFFu))
        h = std::fabs(m_DownProbe.GetHit()->m_vPoint.y - m_PredictedMatrix.vTran.y);
    if (m_fJumpTimer > 0.0f) m_fJumpTimer = std::max(0.0f, m_fJumpTimer - fDt);
    if (m_uiGroundedWheels > 0 && m_fJumpTimer != -1.0f && m_fJumpTimer == 0.0f) m_fJumpHeight = 0.0f;
    if (m_uiGroundedWheels == 0) {
        m_fAirTime += fDt;
        // Keeps the greatest height of the flight, since at touchdown the current height no longer
        // tells how far the car fell.
        m_fAirYDelta = std::max(m_fAirYDelta, h);
        return;
    }
    // Hops of a quarter second or less give no landing reaction.
    if (m_fAirTime > 0.25f && !m_bKnockedOut) {
        VnVector4 n(0, 1, 0);
        for (int i : {VN_WHEEL_RR, VN_WHEEL_RL, VN_WHEEL_FR, VN_WHEEL_FL})
            if (m_apWheels[i]->m_uiSurfaceFlags & VN_GROUND_SURFACES) {
                n = m_apWheels[i]->m_vContactNormal;
                break;
            }
        // The ground under the body outranks the wheel normals, which serve only when the ray
        // missed.
        if (m_DownProbe.HasHit()) n = m_DownProbe.GetHit()->m_vNormal;
        // The cosine of 50 degrees: a car that lands tilted further than that from the ground
        // normal gets no landing reaction.
        if (worldTransform.vRowY.Dot3(n) > 0.6427876f) {
            int32_t iReaction;
            if (m_uiGroundSurfaces & e_SURFACE_STAIRS) {
                iReaction = VN_REACTION_NONE;
            } else if (m_fAirYDelta < 4.5f) {
                iReaction = IsEven(VnRandom::GetInstance().NextUInt32()) ? VN_REACTION_MEDIUM_HIT_RIGHT
                                                                         : VN_REACTION_MEDIUM_HIT_LEFT;
            } else if (m_fAirYDelta < 6.0f) {
                iReaction = VN_REACTION_BIG_HIT;
            } else {
                iReaction = VN_REACTION_NONE;
                // The kick divides by the step: a replayed frame (no step) gives none.
                if (fDt > 0.0f) {
                    VnVector4 pt;
                    VnTransformPoint(pt, VnVector4(0.05f, 0.0f, -1.0f), centreTransform);
                    const VnVector4 up = VnPhysMulRows(VnVector4(0, 1, 0), centreTransform);
                    const VnVector4 r = pt - position;
                    const float s = (linearVelocity + angularVelocity.Cross3(VnVector4(r.x, r.y, r.z))).Dot3(up);
                    // The second term cancels the point's vertical speed within one step, and the
                    // first adds the kick. With 1500 kg falling at 8 m/s and a step of 1/60 s,
                    // that is 650000 + 720000 = 1370000.
                    ApplyImpulseAtPoint(up * 650000.0f - up * (mass * s / fDt), pt);
                }
            }
            // After an accepted kick the car is already knocked out, so this call then returns
            // without playing anything.
            PlayReactionByPriority(iReaction);
        }
    }
    m_fAirTime = m_fAirYDelta = 0.0f;
}

// --- impulses, levelling and roll recovery ---

int32_t VehicleActorBody::QueueImpulse(const VnVector4& force, const VnVector4& point)
{
    // Further impulses are refused until the current one has settled, so a pending force is not
    // overwritten.
    if (m_bKnockedOut) return 0;
    // Restarted so that the one-second ground test in SettleAfterImpulse does not count time from
    // before the hit.
    m_fGroundedTime = 0.0f;
    m_bImpulsePending = 1;
    m_bKnockedOut = 1;
    m_vPendingForce = force;
    // Stored relative to the body, because the force is applied later in ApplyGravity, when the
    // body may have moved.
    m_vPendingOffset = point - position;
    m_vPendingOffset.w = 0.0f;
    linearDamping = 0.1f;
    angularDamping = 0.25f;
    return 1;
}

int32_t VehicleActorBody::ApplyImpulseAtPoint(const VnVector4& force, const VnVector4& point)
{
    if (!QueueImpulse(force, point)) return 0;
    // The impulse is queued by now, so a listener that answers 0 changes the return value but does
    // not call it off.
    return m_pListener ? m_pListener->OnImpulse(point, force) : 1;
}

int32_t VehicleActorBody::SpinOut()
{
    if (m_iReaction == VN_REACTION_SPINOUT_SMALL) return 1;
    // The side is drawn at random. Pushing up a quarter metre off the centre line and a metre
    // behind it rolls and pitches the car as well as lifting it.
    const float x = IsEven(VnRandom::GetInstance().NextUInt32()) ? 0.25f : -0.25f;
    VnVector4 pt;
    VnTransformPoint(pt, VnVector4(x, 0.0f, -1.0f), centreTransform);
    const VnVector4 up = VnPhysMulRows(VnVector4(0, 1, 0), centreTransform);
    return ApplyImpulseAtPoint(up * 650000.0f, pt);
}

int32_t VehicleActorBody::Launch()
{
    VnVector4 pt;
    VnTransformPoint(pt, VnVector4(0.25f, -0.2f, 0.9f), centreTransform);
    const VnVector4 up = VnPhysMulRows(VnVector4(0, 1, 0), centreTransform);
    if (!QueueImpulse(up * 900000.0f, pt)) return 0;
    // Comes after the queueing, so a refused launch leaves the running reaction alone.
    StopReaction();
    m_fLaunchRestTime = 0.0f;
    m_bLaunched = 1;
    m_bRollRecovery = 0;
    // Replaces the stronger damping that QueueImpulse has just set, so this must stay after that
    // call for the car to fly freely.
    linearDamping = angularDamping = 0.01f;
    // Without a listener the accepted launch answers 1, as an accepted impulse does.
    return m_pListener ? m_pListener->OnLaunch() : 1;
}

void VehicleActorBody::ClearImpulseState()
{
    m_bImpulsePending = m_bKnockedOut = m_bLaunched = 0;
    m_fLaunchRestTime = 0.0f;
    linearDamping = angularDamping = 0.01f;
}

void VehicleActorBody::SettleAfterImpulse(float fDt)
{
    if (m_bLaunched) {
        // Loses 3 percent per call whatever the step length: after 60 calls about 16 percent of
        // the horizontal speed is left.
        linearVelocity.x *= 0.97f;
        linearVelocity.z *= 0.97f;
        Wake();
    }
    // Settling needs ground: either a touched object with category bit 0, such as under a car on
    // its roof, or at least three wheels down.
    if (!(m_uiTouchedCategories & 1u) && !(m_uiGroundedWheels > 2)) return;
    const bool bStill = linearVelocity.LengthSq3() < 1.0f && angularVelocity.LengthSq3() < 0.0625f;
    // Grounded for over a second is enough, and so is being nearly still, below 1 m/s and 0.25
    // radians a second.
    if (!(m_fGroundedTime > 1.0f) && !bStill) return;
    if (m_bLaunched) {
        if (IsBelowRestThreshold()) m_fLaunchRestTime += fDt;
        // A launched car must also spend over half a second below the rest threshold. The time
        // adds up over separate rests, as nothing here resets it when the car moves again.
        if (!(m_fLaunchRestTime > 0.5f)) return;
        SetHeld(1);
    }
    ClearImpulseState();
}

void VehicleActorBody::ClampSpin()
{
    constexpr float kMax = VN_TWO_PI; // a turn a second
    // Each world axis is limited separately, so a spin about a slanted axis can still exceed one
    // turn a second in total.
    for (int k = 0; k < 3; ++k) angularVelocity.v[k] = std::clamp(angularVelocity.v[k], -kMax, kMax);
    Wake();
}

void VehicleActorBody::AutoLevel(float fDt)
{
    if (!m_bAutoLevel || m_bImpulsePending || m_bKnockedOut) return;
    if (!(motionFlags & VN_MOTION_GRAVITY) || m_iRollState != 0 || fDt == 0.0f) return;
    const VnVector4 u(m_PredictedMatrix.vRowY.x, m_PredictedMatrix.vRowY.y, m_PredictedMatrix.vRowY.z);
    if (!(u.y > 0.0f) || IsBelowRestThreshold()) return;
    const bool bFront = m_apWheels[VN_WHEEL_FL]->m_uiSurfaceFlags || m_apWheels[VN_WHEEL_FR]->m_uiSurfaceFlags;
    const bool bRear = m_apWheels[VN_WHEEL_RL]->m_uiSurfaceFlags || m_apWheels[VN_WHEEL_RR]->m_uiSurfaceFlags;
    // With a wheel down at both ends the suspension already sets the attitude, so levelling acts
    // only while an axle is in the air.
    if (bFront && bRear) return;
    // The tumbling stops even when the ray found no ground to level against.
    angularVelocity.SetZero();
    if (!m_DownProbe.HasHit()) return;
    const VnVector4 n = m_DownProbe.GetHit()->m_vNormal;
    const float a = std::acos(std::clamp(n.Dot3(u), -1.0f, 1.0f));
    const VnVector4 axis = u.Cross3(VnVector4(n.x, n.y, n.z));
    // The axis is left unnormalised, so its length, the sine of the angle, softens the turn near
    // level. At 0.1 radians and a step of 1/60 s, a / fDt is 6, capped at 1.57, and the resulting
    // speed is about 0.157.
    if (axis.LengthSq3() != 0.0f && a != 0.0f) SetAngularVelocity(axis * std::min(a / fDt, 1.5707964f));
}

void VehicleActorBody::RecoverRoll()
{
    if (!m_bRollRecovery || m_bImpulsePending || m_bKnockedOut) return;
    const VnVector4 x(m_PredictedMatrix.vRowX.x, m_PredictedMatrix.vRowX.y, m_PredictedMatrix.vRowX.z);
    const VnVector4 y(m_PredictedMatrix.vRowY.x, m_PredictedMatrix.vRowY.y, m_PredictedMatrix.vRowY.z);
    const VnVector4 z(m_PredictedMatrix.vRowZ.x, m_PredictedMatrix.vRowZ.y, m_PredictedMatrix.vRowZ.z);
    const float u = y.y;
    // Upright means tilted by less than about 78 degrees and, for a car at rest with no wheel
    // down, by less than 45. A car lying still on its side thus needs righting, while one tumbling
    // at speed gets more leeway.
    const bool bUpright = (!(motionFlags & VN_MOTION_GRAVITY) || m_bKnockedOut || u > 0.2f) &&
                          (m_uiGroundedWheels > 0 || !IsBelowRestThreshold() || u > 0.707f);
    if (bUpright) {
        m_iRollState = 0;
        return;
    }
    // The direction is chosen once and kept until the car is upright, so it cannot rock back and
    // forth between two choices.
    if (m_iRollState == 0) {
        // Below 5 m/s the car rolls about its length, towards whichever side brings its up axis to
        // the sky sooner. A faster car stays in state 0 and is tried again at the next call.
        if (linearVelocity.LengthSq3() < 25.0f) m_iRollState = z.Dot3(y.Cross3(VnVector4(0, 1, 0))) >= 0.0f ? 1 : 2;
        const float f = z.y;
        // Standing on its nose or tail, rolling about the length would not help, so this overrides
        // the choice above with a pitch about the side axis.
        if (std::fabs(f) >= 0.9f) m_iRollState = f >= 0.0f ? 4 : 3;
    }
    if (m_iRollState == 0) return;
    VnVector4 w;
    switch (m_iRollState) {
    case 1:
        w = x.Cross3(y) * kRollRate;
        break;
    case 2:
        w = x.Cross3(y) * -kRollRate;
        break;
    case 3:
        w = z.Cross3(y) * kRollRate;
        break;
    default:
        w = y.Cross3(z) * kRollRate;
        break;
    }
    // Overwritten at each call while righting, so contacts cannot slow the half turn a second for
    // longer than a step.
    angularVelocity.Set(w.x, w.y, w.z);
    Wake();
}

// --- reactions ---

void VehicleActorBody::SetReactionPlayer(int32_t iIndex, VehicleReactionPlayer* pPlayer)
{
    if (iIndex < 0 || iIndex >= VN_REACTION_SLOTS) return;
    // The old player has to be stopped while the slot still points to it. The slot holds a plain
    // pointer, so a player passed in here must outlive its stay.
    if (m_iReaction == iIndex) StopReaction();
    m_apReactions[iIndex] = pPlayer;
}

void VehicleActorBody::SetReactionAnim(int32_t iIndex, VnDefNode* pDefinition)
{
    if (iIndex < 0 || iIndex >= VN_REACTION_SLOTS || !pDefinition || !attachedNode) return;
    auto pAnim = std::make_unique<VehicleReactionAnim>();
    const bool bBound = pAnim->Bind(attachedNode, pDefinition);
    // The slot is switched before the old animation is replaced below. In the other order,
    // StopReaction would call into an animation already destroyed. A failed bind empties the slot.
    SetReactionPlayer(iIndex, bBound ? pAnim.get() : nullptr);
    m_apReactionAnims[iIndex] = std::move(pAnim);
}

const VehicleReactionAnim* VehicleActorBody::GetReactionAnim(int32_t iIndex) const
{
    if (iIndex < 0 || iIndex >= VN_REACTION_SLOTS) return nullptr;
    const VehicleReactionAnim* pAnim = m_apReactionAnims[iIndex].get();
    // An animation counts only while it is also the slot's player; once another player is set, its
    // offset no longer moves the node.
    return pAnim && m_apReactions[iIndex] == pAnim ? pAnim : nullptr;
}

bool VehicleActorBody::GetReactionOffset(VnMatrix44& out) const
{
    const VehicleReactionAnim* pAnim = GetReactionAnim(m_iReaction);
    return pAnim && pAnim->GetOffset(out);
}

void VehicleActorBody::SyncTransformFromState()
{
    // The base writes the node's matrix from the body first, and the reaction is then multiplied
    // in. The offset touches the node alone, so it does not feed back into the physics.
    VehicleBody::SyncTransformFromState();
    VnMatrix44 offset;
    if (!attachedNode || !GetReactionOffset(offset)) return;
    if (VnMatrix44* pLocal = attachedNode->GetLocalMatrixForEdit()) pLocal->Multiply(offset, *pLocal);
}

void VehicleActorBody::StopSlot(int32_t iIndex)
{
    // Tolerates numbers outside the slots, so callers can pass m_iReaction unchecked even when it
    // says none.
    if (iIndex >= 0 && iIndex < VN_REACTION_SLOTS && m_apReactions[iIndex]) m_apReactions[iIndex]->Stop();
}

// Indexes and calls without a check; callers must have tested the number and the player already.
void VehicleActorBody::StartSlot(int32_t iIndex, bool bLoop) { m_apReactions[iIndex]->Start(bLoop); }

bool VehicleActorBody::ReactionsBlocked() const { return !m_bReactionsEnabled || m_bKnockedOut || m_iRollState != 0; }

void VehicleActorBody::PlayReaction(int32_t i)
{
    if (ReactionsBlocked() || i < 0 || i >= VN_REACTION_SLOTS || !m_apReactions[i]) return;
    // Replaces whatever runs, whatever its rank, but a reaction already playing is not restarted.
    // Unlike the ranked version, it reports through OnReactionForced.
    if (!m_apReactions[i]->IsPlaying()) {
        StopSlot(m_iReaction);
        if (m_pListener) m_pListener->OnReactionForced(i);
        StartSlot(i, false);
    }
    m_iReaction = i;
}

void VehicleActorBody::PlayReactionByPriority(int32_t i)
{
    if (ReactionsBlocked() || i < 0 || i >= VN_REACTION_SLOTS || !m_apReactions[i]) return;
    // Equal numbers are refused too, so a repeated hit does not restart its own animation. A 10
    // arriving during a 7 is dropped, while a 7 arriving during a 10 takes over.
    if (m_iReaction != VN_REACTION_NONE && i >= m_iReaction) return;
    if (!m_apReactions[i]->IsPlaying()) {
        StopSlot(m_iReaction);
        if (m_pListener) m_pListener->OnReactionStarted(i);
        StartSlot(i, false);
    }
    m_iReaction = i;
}

void VehicleActorBody::PlaySurfaceLoop(int32_t i, bool bActive, float fMph)
{
    // A lower number running means a stronger reaction, and the loop then waits without being
    // started or ended.
    if (ReactionsBlocked() || m_iReaction < i || i < 0 || i >= VN_REACTION_SLOTS) return;
    VehicleReactionPlayer* pPlayer = m_apReactions[i];
    if (!pPlayer) return;
    if (bActive && fMph > 20.0f) {
        if (!pPlayer->IsPlaying()) {
            StopSlot(m_iReaction);
            StartSlot(i, true);
        }
        // A loop already running goes on at its own speed too.
        pPlayer->SetSpeed(1.0f);
        m_iReaction = i;
    } else {
        // m_iReaction stays on the loop here; EndFinishedReaction frees it once the player reports
        // that it has stopped.
        pPlayer->EndLoop();
    }
}

void VehicleActorBody::EndFinishedReaction()
{
    if (m_iReaction == VN_REACTION_NONE || m_iReaction < 0 || m_iReaction >= VN_REACTION_SLOTS) return;
    VehicleReactionPlayer* pPlayer = m_apReactions[m_iReaction];
    if (pPlayer && !pPlayer->IsPlaying()) {
        pPlayer->Stop();
        m_iReaction = VN_REACTION_NONE;
    }
}

void VehicleActorBody::ForceReaction(int32_t i)
{
    // The switch is raised for this one call and put back at the end, so a reaction can be forced
    // while reactions are off. A knocked-out or righting car is still refused by the play methods.
    const uint32_t bEnabled = m_bReactionsEnabled;
    m_bReactionsEnabled = 1;
    if (!(m_bKnockedOut && m_iRollState != 0)) {
        // Forgetting the current reaction lets one of lower rank through the priority test.
        m_iReaction = VN_REACTION_NONE;
        if (i == 0 || i == 1) {
            PlayReaction(i);
        } else if (i >= 2 && i <= 14) {
            PlayReactionByPriority(i);
        } else if (i == VN_REACTION_TALK || i == VN_REACTION_COBBLES) {
            // 50 stands in for a speed above the 20 mph that a loop needs to start.
            PlaySurfaceLoop(i, true, 50.0f);
        }
    }
    m_bReactionsEnabled = bEnabled;
}

void VehicleActorBody::StopReaction()
{
    StopSlot(m_iReaction);
    m_iReaction = VN_REACTION_NONE;
}

// --- recording ---

VnPhysicsFrame* VehicleActorBody::AllocateFrames(uint32_t uiCount)
{
    // Gives null instead of throwing when memory runs out, so the caller has to check.
    return new (std::nothrow) VehicleActorFrame[uiCount];
}

void VehicleActorBody::FreeFrames(VnPhysicsFrame** ppFrames)
{
    if (!ppFrames || !*ppFrames) return;
    // Cast back to the type it was allocated as, since delete[] through a base pointer would be
    // undefined for this array.
    delete[] static_cast<VehicleActorFrame*>(*ppFrames);
    *ppFrames = nullptr;
}

VnPhysicsFrame* VehicleActorBody::GetFrame(VnPhysicsFrame* pFrames, uint32_t uiIndex)
{
    // The step must be the size of the derived frame; indexing the base pointer would land in the
    // middle of an element.
    return static_cast<VehicleActorFrame*>(pFrames) + uiIndex;
}

void VehicleActorBody::RecordFrame(VnPhysicsFrame& frame)
{
    VehicleBody::RecordFrame(frame);
    auto& f = static_cast<VehicleActorFrame&>(frame);
    // Bits 20 to 31 keep what the frame held; the rest is rebuilt: reaction in 0-4, user values in
    // 5-9 and 11-19, knocked out in 10. Reaction 7 on a knocked-out car with zero user values
    // gives 7 + 1024 = 1031.
    uint32_t w = f.m_uiActorWord & 0xFFF00000u;
    w |= (m_uiUser[0] & 1u) << 5;
    w |= (m_uiUser[1] & 1u) << 6;
    w |= (m_uiUser[2] & 7u) << 7;
    w |= (m_bKnockedOut ? 1u : 0u) << 10;
    w |= (m_uiUser[3] & 15u) << 11;
    w |= (m_uiUser[4] & 1u) << 15;
    w |= (m_uiUser[5] & 15u) << 16;
    uint32_t uiReaction = VN_REACTION_NONE;
    if (m_iReaction >= 15) {
        uiReaction = static_cast<uint32_t>(m_iReaction);
    } else if (m_iReaction >= 0) {
        // A reaction in the second half of its animation is recorded as none.
        const VehicleReactionPlayer* p = m_apReactions[m_iReaction];
        if (p && p->GetElapsed() < p->GetDuration() * 0.5f) uiReaction = static_cast<uint32_t>(m_iReaction);
    }
    f.m_uiActorWord = w | (uiReaction & 31u);
}

void VehicleActorBody::ApplyInterpolatedFrame(const VnPhysicsFrame& a, const VnPhysicsFrame& b, float t)
{
    VehicleBody::ApplyInterpolatedFrame(a, b, t);
    // Taken from the earlier frame alone, since flags and reaction numbers cannot be blended by t.
    const uint32_t w = static_cast<const VehicleActorFrame&>(a).m_uiActorWord;
    const int32_t i = static_cast<int32_t>(w & 31u);
    // Runs before m_bKnockedOut is taken from the frame, so a reaction recorded just as a
    // knock-out begins is still let through by the old flag. Numbers from 15 up are not started
    // here.
    if (i < 2) {
        PlayReaction(i);
    } else if (i < 15) {
        PlayReactionByPriority(i);
    }
    m_bKnockedOut = (w >> 10) & 1u;
    m_uiUser[0] = (w >> 5) & 1u;
    m_uiUser[1] = (w >> 6) & 1u;
    m_uiUser[2] = (w >> 7) & 7u;
    m_uiUser[3] = (w >> 11) & 15u;
    m_uiUser[4] = (w >> 15) & 1u;
    m_uiUser[5] = (w >> 16) & 15u;
}

// --- contacts ---

void VehicleActorBody::OnPrepareManifold(VnContactManifold& manifold) { ClassifyContacts(manifold); }

void VehicleActorBody::ClassifyContacts(VnContactManifold& manifold)
{
    if (m_bKnockedOut) return;
    const bool bWeAreA = manifold.m_pObjectA == this;
    const VnCollisionObject* pOther = bWeAreA ? manifold.m_pObjectB : manifold.m_pObjectA;
    const float fSpeed2 = linearVelocity.LengthSq3();
    // Compares squared speeds: 14 m/s in general, 20 m/s against an object with category bit
    // 0x200000. A running cooldown counts as fast too, so HitCar goes on seeing the contact and
    // can renew it.
    const bool bFast = m_fHitCooldown > 0.0f || m_iReaction == VN_REACTION_SPINOUT_SMALL ||
                       fSpeed2 > ((pOther->categoryBits & 0x200000u) ? 400.0f : 196.0f);
    const bool bSlidePending = m_fSlidePending != 0.0f;
    // A slide pending from an earlier manifold keeps its score, so this one takes over only with a
    // better candidate.
    float fBest = bSlidePending ? m_fSlideScore : -100000.0f;
    int iWinner = -1;
    VnVector4 winnerH(0, 0, 0);
    for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
        VnContactPoint& p = manifold.m_Points[i];
        if (p.userData == OwnContactMark()) continue;
        const uint32_t uiMask = VnVehicleSurfaceFlag(p.triangle);
        if (pOther->categoryBits & 0x40u) {
            if (m_bContactKinds && bFast) SetKind(p, kKindCarHit);
            p.flags |= VN_CONTACT_DROP;
        } else if ((uiMask & e_SURFACE_ICE_WALL) && fSpeed2 > 324.0f) {
            VnVector4 h(p.normal.x, 0.0f, p.normal.z);
            const float fLength = std::sqrt(h.LengthSq3());
            // A normal with no horizontal part has no direction to slide along, so such a point is
            // handled as a plain wall.
            if (fLength > 1.1920929e-7f) {
                h *= 1.0f / fLength;
                if (m_bContactKinds) SetKind(p, kKindIceSlide);
                // Turned to point from the car into the wall. Without a recent slide, the score is
                // then how directly the car heads at the wall, and the highest wins.
                const VnVector4 scored = bWeAreA ? -h : h;
                VnVector4 r;
                if (m_fSlideMemory >= 1.0f) {
                    // For a few steps after a slide, the last slide's contact normal replaces the
                    // direction of travel, which the slide itself has changed.
                    r = m_vPrevSlideNormal;
                } else {
                    r.Set(linearVelocity.x, 0.0f, linearVelocity.z);
                    const float fR = std::sqrt(r.LengthSq3());
                    if (fR > 0.0f) r *= 1.0f / fR;
                }
                const float fScore = scored.Dot3(r);
                if (fScore > fBest) {
                    fBest = fScore;
                    iWinner = static_cast<int>(i);
                    winnerH = scored;
                }
            } else if (m_bContactKinds) {
                SetKind(p, kKindWall);
            }
        } else if (uiMask & kWallSurfaces) {
            if (m_bContactKinds) SetKind(p, kKindWall);
        }
    }
    for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
        VnContactPoint& p = manifold.m_Points[i];
        if (Kind(p) != kKindIceSlide) continue;
        // The solver is kept off all slide points, the losing ones included; SlideAlongWall
        // answers for them once in the post-solve callback.
        p.flags = (p.flags & ~VN_CONTACT_IN_USE) | VN_CONTACT_DROP;
        p.debugColour = 0xFFFF00FFu;
    }
    // The slide is queued only if the winning point really penetrates. The stored normal points
    // away from the wall, the opposite of the scored one.
    if (iWinner >= 0 && manifold.m_Points[iWinner].addedDepth > 0.0f) {
        const VnContactPoint& p = manifold.m_Points[iWinner];
        m_vSlideNormal = -winnerH;
        m_fSlidePending = 1.0f;
        m_vSlideContactNormal.Set(p.normal.x, p.normal.y, p.normal.z);
        m_fSlideScore = fBest;
    }
}

void VehicleActorBody::OnContactPreSolve(VnContactPoint& point, VnSgBodyNode* pA, VnSgBodyNode* pB, float)
{
    const bool bWeAreA = pA == this;
    if (!(point.flags & VN_CONTACT_IN_USE) || !(point.flags & (bWeAreA ? VN_CONTACT_APPLY_A : VN_CONTACT_APPLY_B)))
        return;
    VnSgBodyNode* pThem = bWeAreA ? pB : pA;
    // Turned to point towards this body whichever side of the pair it is on, so a negative product
    // with the velocity means closing in.
    const VnVector4 n = bWeAreA ? point.normal : -point.normal;
    if (Kind(point) == kKindCarHit) {
        HitCar(point, pThem);
    } else if (Kind(point) == kKindWall && m_uiGroundedWheels > 0) {
        ImpactWall(point, n, bWeAreA, pThem);
    }
}

void VehicleActorBody::HitCar(VnContactPoint& point, VnSgBodyNode* pThem)
{
    point.debugColour = 0xFF00FFFFu;
    if (m_iReaction == VN_REACTION_SPINOUT_SMALL) return;
    if (m_fHitCooldown == 0.0f && pThem) {
        VnVector4 d = position - pThem->position;
        const float fD = std::sqrt(d.LengthSq3());
        if (fD > 0.0f) d *= 1.0f / fD;
        // The speed along the line between the two centres; the absolute value makes cars moving
        // apart count like cars closing in.
        const float fClosing = std::fabs(d.Dot3(linearVelocity - pThem->linearVelocity));
        if (fClosing > 42.0f || (pThem->categoryBits & 0x200000u)) {
            PlayReaction(VN_REACTION_SPINOUT_SMALL);
            return;
        }
        // The velocity turned by a quarter turn about the car's up axis; its product with d tells
        // on which side the other car is.
        const VnVector4 w = Turned(linearVelocity, worldTransform.vRowY, -kRollRate * 0.5f);
        if (w.LengthSq3() != 0.0f) {
            const float fSide = w.Dot3(d);
            const uint32_t r = VnRandom::GetInstance().NextUInt32();
            // Runs from 4 to just under 8, so the deflection below lies between 45 and about 22.5
            // degrees. A remainder of 500 gives m = 6 and a turn of 30 degrees, with 15 percent of
            // the speed lost.
            const float m = 4.0f + 4.0f * static_cast<float>(r % 1000u) / 1000.0f;
            const float fSign = fSide > 0.0f ? 1.0f : (fSide < 0.0f ? -1.0f : 0.0f);
            SetLinearVelocity(Turned(linearVelocity, pThem->worldTransform.vRowY, -kRollRate / m * fSign) * 0.85f);
            Wake();
            int32_t iReaction;
            if (fClosing < 36.0f) {
                const bool bOdd = !IsEven(r);
                iReaction = fSide <= 0.0f ? (bOdd ? 11 : 10) : (bOdd ? 14 : 13);
            } else {
                iReaction = fSide > 0.0f ? 6 : 5;
            }
            PlayReactionByPriority(iReaction);
        }
    }
    // Set even when the hit was ignored because the cooldown was running, so cars that stay
    // pressed together renew it and react again only after parting for 0.15 s.
    m_fHitCooldown = 0.15f;
}

void VehicleActorBody::ImpactWall(VnContactPoint& point, const VnVector4& n, bool bWeAreA, VnSgBodyNode* pThem)
{
    m_fImpactVel = m_fImpactAngle = 0.0f;
    if (point.userData == OwnContactMark()) return;
    const VnVector4 rUs = bWeAreA ? point.rA : point.rB;
    const VnVector4 rThem = bWeAreA ? point.rB : point.rA;
    // The velocity of the contact point, spin included, relative to the other body where there is
    // one.
    VnVector4 v = linearVelocity + angularVelocity.Cross3(VnVector4(rUs.x, rUs.y, rUs.z));
    if (pThem) v -= pThem->linearVelocity + pThem->angularVelocity.Cross3(VnVector4(rThem.x, rThem.y, rThem.z));
    const float fV = std::sqrt(v.LengthSq3());
    if (fV == 0.0f) return;
    if (!(VnVehicleSurfaceFlag(point.triangle) & kImpactSurfaces)) return;
    const float fClosing = -v.Dot3(n);
    if (fClosing <= 0.0f) return;
    // Measured from the wall's normal: 0 is head on and 90 a graze. At 20 m/s with 19 of it into
    // the wall, the angle is about 18 degrees.
    m_fImpactAngle = std::acos(std::clamp(-(n.Dot3(v) / fV), -1.0f, 1.0f)) * 57.29578f;
    m_fImpactVel = fClosing;
    // The contact's side in the car's own frame chooses between the left and right reactions.
    const float x = VnPhysInverseRotate(rUs, rotation).x;
    int32_t iReaction = VN_REACTION_NONE;
    if (std::fabs(m_fSteering) > 0.6f && m_fImpactAngle < 25.0f && m_fImpactVel > 14.0f) {
        iReaction = x > 0.0f ? 5 : 6;
    } else if (m_fImpactVel >= 5.0f) {
        const bool bOdd = !IsEven(VnRandom::GetInstance().NextUInt32());
        iReaction = x > 0.0f ? (bOdd ? 14 : 13) : (bOdd ? 11 : 10);
    }
    PlayReactionByPriority(iReaction);
}

void VehicleActorBody::OnContactPostSolve(VnContactPoint& point, VnSgBodyNode* pA, VnSgBodyNode* pB, float)
{
    // Tested before the in-use flag, because ClassifyContacts has cleared that flag on slide
    // points.
    if (Kind(point) == kKindIceSlide) {
        if (m_fSlidePending != 0.0f) {
            SlideAlongWall(m_vSlideNormal);
            // Clearing the request makes the slide happen once, however many slide points follow.
            m_fSlidePending = 0.0f;
            m_vPrevSlideNormal = m_vSlideContactNormal;
            m_fSlideMemory = 5.0f;
        }
        return;
    }
    const bool bWeAreA = pA == this;
    if (!(point.flags & VN_CONTACT_IN_USE) || !(point.flags & (bWeAreA ? VN_CONTACT_APPLY_A : VN_CONTACT_APPLY_B)))
        return;
    (void)pB;
    if (Kind(point) == kKindWall) GlanceOffWall(point, bWeAreA ? point.normal : -point.normal);
}

void VehicleActorBody::SlideAlongWall(const VnVector4& n)
{
    const VnVector4 v = linearVelocity;
    if (v.Dot3(n) >= 0.0f) return;
    const float s = std::sqrt(v.x * v.x + v.z * v.z);
    if (s == 0.0f) return;
    const float e = v.x * n.x + v.z * n.z;
    VnVector4 t(v.x - e * n.x, -e * n.y, v.z - e * n.z);
    const float fT = std::sqrt(t.LengthSq3());
    if (fT > 1.1920929e-7f) t *= 1.0f / fT;
    // The full horizontal speed is redirected along the wall, not just the part already parallel
    // to it. A velocity of (15, 0, 20) against normal (-1, 0, 0) has s = 25 and becomes (0, 0,
    // 25). Dead head on, t is about zero and the car stops.
    const VnVector4 u(t.x * s, (VnVector4(v.x, 0.0f, v.z) * (1.0f / s)).Dot3(t) * v.y, t.z * s);
    // Only the difference goes into the pseudo velocity; linearVelocity itself is left as it was.
    pseudoLinearVelocity = u - v;
    pseudoLinearVelocity.w = 0.0f;
    angularVelocity.SetZero();
    Wake();
    PlayReactionByPriority(u.Dot3(worldTransform.vRowX) < 0.0f ? 4 : 3);
}

void VehicleActorBody::GlanceOffWall(VnContactPoint& point, const VnVector4& n)
{
    // The point is dropped even if the car is already leaving the wall, since this method gives
    // the response instead.
    point.flags |= VN_CONTACT_DROP;
    point.debugColour = 0xFFFFFF00u;
    const VnVector4 v = linearVelocity;
    const float o = v.Dot3(n);
    if (o > 0.0f) return;
    const VnVector4 t = v - n * o;
    const float fH2 = v.x * v.x + v.z * v.z;
    if (fH2 <= 1e-6f) return;
    // Vertical speed shrinks with the share of squared horizontal speed that survives, so a hard
    // hit does not send the car up the wall. For (15, 2, 20) against (-1, 0, 0), y becomes 2 * 400
    // / 625 = 1.28.
    VnVector4 u(t.x, t.y * (t.x * t.x + t.z * t.z) / fH2, t.z);
    VnVector4 f(worldTransform.vRowZ.x, worldTransform.vRowZ.y, worldTransform.vRowZ.z);
    VnVector4 g = u;
    const float fF = std::sqrt(f.LengthSq3()), fG = std::sqrt(g.LengthSq3());
    float a = 0.0f;
    VnVector4 axis(0, 0, 0);
    if (fF > 0.0f && fG > 0.0f) {
        f *= 1.0f / fF;
        g *= 1.0f / fG;
        // The nose is turned towards the new direction only when the car moves forwards; a
        // reversing car would otherwise be swung round.
        if (f.Dot3(g) > 0.0001f) {
            a = std::acos(std::clamp(f.Dot3(g), -1.0f, 1.0f));
            axis = f.Cross3(g);
            const float fAxis = std::sqrt(axis.LengthSq3());
            if (fAxis > 0.0f)
                axis *= 1.0f / fAxis;
            else
                a = 0.0f;
        }
    }
    if (std::sqrt(u.LengthSq3()) > 20.0f) u *= 0.99f;
    SetLinearVelocity(u);
    Wake();
    if (a != 0.0f) {
        a = std::clamp(a, -0.2f, 0.2f);
        SetAngularVelocity(angularVelocity + axis * a);
        Wake();
    }
    if (point.addedDepth > 0.0f) {
        const VnPhysicsManager* pManager = VnPhysicsManager::GetInstance();
        const float fStep = pManager ? pManager->GetFixedStep() : 1.0f / 60.0f;
        // The speed that clears the penetration in one step: 0.02 m at 1/60 s gives 1.2 m/s.
        const VnVector4 push = n * (point.addedDepth / fStep);
        // A pseudo velocity that points into the wall is replaced, as adding to it would leave
        // part of the depth uncorrected.
        if (push.Dot3(pseudoLinearVelocity) <= 0.0f) {
            pseudoLinearVelocity = push;
        } else {
            pseudoLinearVelocity += push;
        }
        pseudoLinearVelocity.w = 0.0f;
    }
}

void VehicleActorBody::OnContactManifold(VnContactManifold& manifold)
{
    const bool bWeAreA = manifold.m_pObjectA == this;
    VnCollisionObject* pOther = bWeAreA ? manifold.m_pObjectB : manifold.m_pObjectA;
    VnSgBodyNode* pOtherBody = pOther->AsRigidBody();
    // Barriers: only another arcade car answers a box half height, whatever
    // other objects carry category bit 1.
    VehicleBody* pOtherVehicle = pOtherBody ? pOtherBody->AsVehicle() : nullptr;
    VehicleActorBody* pBarrier = pOtherVehicle ? pOtherVehicle->AsVehicleActor() : nullptr;
    if ((pOther->categoryBits & 0x2u) && pBarrier) {
        for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
            VnContactPoint& p = manifold.m_Points[i];
            if (!m_bBarrierContacts) {
                p.flags &= ~VN_CONTACT_IN_USE;
                continue;
            }
            const VnVector4 d = position - pBarrier->position;
            const VnMatrix44& t = pBarrier->worldTransform;
            // Measured along the other car's up axis, so the test for being on its roof also holds
            // on a slope.
            if (pBarrier->GetBoxHalfHeight() < d.Dot3(t.vRowY)) {
                m_bBarrierPushPending = 1;
                VnVector4 push;
                if (d.Dot3(t.vRowZ) > 0.0f) {
                    push = d.Dot3(t.vRowX) > 0.0f ? worldTransform.vRowX : -worldTransform.vRowX;
                } else {
                    push = -worldTransform.vRowZ;
                }
                // Scaled by mass, so cars of different weight are pushed alike. Several points
                // overwrite the same push instead of adding up.
                m_vBarrierPush = push * (mass * 15.0f);
                m_vBarrierPush.w = 0.0f;
                p.restitution = p.secondFriction = p.friction = 0.0f;
                // The value is compared with a cosine, so the mode changes at a tilt of about 38
                // degrees.
                SetMode(p, worldTransform.vRowY.y > 0.785398f ? 0u : 1u);
            } else {
                SetMode(p, 1u);
            }
        }
    }
    if (m_uiGroundedWheels > 0 && (pOther->categoryBits & 0x1u)) {
        for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
            VnContactPoint& p = manifold.m_Points[i];
            // With a wheel down, the body's own contacts with this category neither rub nor
            // bounce, and driving is left to the tyres.
            p.restitution = p.secondFriction = p.friction = 0.0f;
        }
    }
    if ((pOther->categoryBits & 0x20u) && std::sqrt(linearVelocity.LengthSq3()) * VN_MPS_TO_MPH > 55.0f) {
        PlayReaction(VN_REACTION_SPINOUT_SMALL);
        for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) SetMode(manifold.m_Points[i], 1u);
    }
    VehicleBody::OnContactManifold(manifold);
    // Gathered over all manifolds since the last ApplyGravity, where SettleAfterImpulse looks for
    // bit 0.
    m_uiTouchedCategories |= pOther->categoryBits;
}
