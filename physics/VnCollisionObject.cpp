/*
 * Keeps a collision object's transform, world box and broadphase handle in step with each other,
 * and moves a rigid body through a time step. Forces gather in accumulators, UpdateVelocities
 * turns them into damped velocities, and PredictState or UpdateState turns velocities into a new
 * position and rotation. That state describes the shape's centre, not the object's origin, so
 * SyncTransformFromState must follow before worldTransform, the box and an attached scene node
 * show the move. Static bodies skip the integration. The contact filter body at the end adds its
 * own reactions to activation, falling and contacts.
 */
#include "physics/VnCollisionObject.h"

#include <atomic>
#include <cmath>

#include "core/maths/VnQuaternion.h"
#include "core/memory/VnSpinLock.h"
#include "core/scene/VnSgNode.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnPhysicsMaths.h"
#include "physics/VnShapeRegistry.h"

VnSpinLockWord& VnBroadphaseMembershipLock()
{
    // A function-local static is made on first use, even when threads race to it, and gives every
    // caller the same word: the lock is shared by all worlds.
    static VnSpinLockWord s_uiLock{0};
    return s_uiLock;
}

namespace
{

// Serves both as the speed at or below which Damp stops a slow body and as the amount of speed it
// takes off per call above that.
constexpr float DAMPING_FLOOR = 0.005f;

// Inverse rotations of the body: M^T D M for the rotation rows M.
void RotateTensor(VnMatrix44& out, const VnMatrix44& local, const VnMatrix44& rot)
{
    // out = R^T * L * R with rows of R the body axes (row-vector convention).
    float rl[3][3];
    // First pass, R^T * L: the sum runs down the rows of both matrices, which is what transposes
    // R.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float f = 0.0f;
            for (int k = 0; k < 3; ++k) f += rot.At(k, i) * local.At(k, j);
            rl[i][j] = f;
        }
    // Second pass, times R. With R a quarter turn about z, a diagonal of (1, 2, 3) comes out as
    // (2, 1, 3): the x and y values change places. Only the first three rows of out are written.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float f = 0.0f;
            for (int k = 0; k < 3; ++k) f += rl[i][k] * rot.At(k, j);
            out.At(i, j) = f;
        }
        out.At(i, 3) = 0.0f;
    }
}

// v x M over the three rows (row vector times the 3x3 part).
VnVector4 MulRows(const VnVector4& v, const VnMatrix44& m) { return VnPhysMulRows(v, m); }

bool IsFiniteVector(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Covers the three axes and the translation row; the w column is not looked at.
bool IsFiniteMatrix(const VnMatrix44& m)
{
    for (int r = 0; r < 4; ++r)
        if (!IsFiniteVector(m.Row(r))) return false;
    return true;
}
} // namespace

// --- collision object ---

namespace
{
uint64_t NextCreationSerial()
{
    // Objects may be made on the loader thread.
    static std::atomic<uint64_t> s_uiNext{1};
    // Relaxed order is enough, as only the uniqueness of the number matters and no other data is
    // published through it. Counting starts at 1.
    return s_uiNext.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// The broadphase bit starts on although no handle is added here, so SetInBroadphase(true) on a new
// object returns at once.
VnCollisionObject::VnCollisionObject()
    : objectId(VnShapeRegistry::GetInstance().AllocateObjectId()), creationSerial(NextCreationSerial()),
      m_uiState(VN_COLL_STATE_BIT0 | VN_COLL_IN_BROADPHASE | (VN_ACTIVATION_ACTIVE << VN_COLL_ACTIVATION_SHIFT))
{
    m_uiObjectFlags |= VN_SAP_CONTACTS;
}

VnCollisionObject::~VnCollisionObject()
{
    VnShapeRegistry::GetInstance().FreeObjectId(objectId);
    // Leave the world (proxy, pairs, manifolds) without the virtual hook: the derived part is gone.
    if (world) world->RemoveObject(this);
    m_uiState &= ~VN_COLL_IN_BROADPHASE;
    // The object owns its shape. It is deleted after the removal from the world, so shape and box
    // still exist while the world lets go of the object.
    delete shape;
}

bool VnCollisionObject::IsSimulationSuspended() const
{
    uint32_t s = GetActivationState();
    return s == VN_ACTIVATION_SLEEPING || s == VN_ACTIVATION_DISABLED;
}

void VnCollisionObject::SetActivationState(uint32_t uiState)
{
    // The sleep timer restarts only on a real change; setting the same state again lets it run on.
    if (uiState != GetActivationState()) sleepTimer = 0.0f;
    m_uiState =
        (m_uiState & ~VN_COLL_ACTIVATION_MASK) | ((uiState << VN_COLL_ACTIVATION_SHIFT) & VN_COLL_ACTIVATION_MASK);
}

void VnCollisionObject::SetStatic(bool bStatic)
{
    if (bStatic) {
        m_uiState |= VN_COLL_STATIC;
    } else {
        m_uiState &= ~VN_COLL_STATIC;
    }
}

// Needs an active shape, which SetTransform has checked before it calls this. The result has the
// object's axes but sits at the shape's centre, and placementCount rises even if nothing moved.
void VnCollisionObject::UpdateCentreTransform()
{
    const VnCollisionShape* pShape = GetActiveShape();
    centreTransform = worldTransform;
    centreTransform.vTran = VnPhysTransformPoint(pShape->localCentre, worldTransform);
    centreTransform.vTran.w = 1.0f;
    ++placementCount;
}

// Without a shape only the matrix is stored. With bUpdateBroadphase false the box and world centre
// are refreshed, but the broadphase, centreTransform and placementCount stay as they were.
void VnCollisionObject::SetTransform(const VnMatrix44& m, bool bUpdateBroadphase)
{
    worldTransform = m;
    VnCollisionShape* pShape = GetActiveShape();
    if (!pShape) return;
    pShape->ComputeWorldBounds(m, pShape->GetWorldBox());
    pShape->worldCentre = VnPhysTransformPoint(pShape->localCentre, m);
    if (!bUpdateBroadphase) return;
    // The box has to be recomputed before this, since the broadphase is handed that same box. A
    // negative proxy means there is no handle to update.
    if (world && proxy >= 0) world->GetBroadphase().UpdateHandle(&pShape->GetWorldBox(), static_cast<uint32_t>(proxy));
    UpdateCentreTransform();
}

// The state bit is the wish and proxy the actual handle. Outside a world only the bit changes and
// OnBroadphaseChanged is not called.
void VnCollisionObject::SetInBroadphase(bool bOn)
{
    if (IsInBroadphase() == bOn) return;
    if (bOn) {
        m_uiState |= VN_COLL_IN_BROADPHASE;
    } else {
        m_uiState &= ~VN_COLL_IN_BROADPHASE;
    }
    if (!world) return;
    // The guard lasts to the end of the function, so OnBroadphaseChanged also runs with the lock
    // held.
    VnSpinLockGuard guard(VnBroadphaseMembershipLock());
    if (!bOn) {
        if (proxy >= 0) world->GetBroadphase().RemoveHandle(static_cast<uint32_t>(proxy));
        proxy = -1;
    } else if (proxy < 0) {
        const VnAabb* pBox = shape ? &shape->GetWorldBox() : nullptr;
        proxy = static_cast<int32_t>(world->GetBroadphase().AddHandle(pBox, this));
    }
    OnBroadphaseChanged(world, bOn);
}

// Takes ownership of the new shape and deletes the old one. Null leaves the object without a shape
// and skips OnShapeChanged; otherwise that hook runs once the box and centre fit the new shape.
void VnCollisionObject::SetShape(VnCollisionShape* pShape)
{
    delete shape;
    shape = pShape;
    if (!pShape) return;
    pShape->owner = this;
    SetTransform(worldTransform, true);
    OnShapeChanged();
}

void VnCollisionObject::DebugDraw(bool bShowState, uint32_t uiColour)
{
    VnCollisionShape* pShape = GetActiveShape();
    if (!pShape) return;
    if (bShowState) {
        uint32_t uiBoxColour = 0xff00ff00u;
        // The first match wins: an object that is static and has an empty collision mask gets the
        // colour of the empty mask.
        if (pShape->collisionMask == 0) {
            uiBoxColour = 0xffffff00u;
        } else if (IsStatic()) {
            uiBoxColour = 0xffff8000u;
        } else if (IsSimulationSuspended()) {
            uiBoxColour = 0xffff0000u;
        }
        pShape->GetWorldBox().DebugDraw(uiBoxColour, 1.0f);
    }
    pShape->DebugDraw(worldTransform, uiColour ? uiColour : debugColour);
}

// --- recordable ---

VnPhysicsFrame* VnRecordable::AllocateFrames(uint32_t uiCount) { return new VnPhysicsFrame[uiCount]; }

// Clears the caller's pointer as well, so a second call does nothing.
void VnRecordable::FreeFrames(VnPhysicsFrame** ppFrames)
{
    if (!ppFrames || !*ppFrames) return;
    delete[] * ppFrames;
    *ppFrames = nullptr;
}

// --- body ---

float VnSgBodyNode::ms_fGravityScale = 1.0f;

VnSgBodyNode::VnSgBodyNode()
{
    // Mass goes first because ResetMotion rotates the local inverse inertia that SetMass works
    // out. Virtual calls made during construction reach this class's versions, not those of a
    // derived class.
    SetMass(1.0f);
    ResetMotion();
}

void VnSgBodyNode::UpdateWorldInverseInertia() { RotateTensor(worldInverseInertia, localInverseInertia, rotation); }

void VnSgBodyNode::SetMass(float fMass)
{
    // A mass that is not a finite number is refused as no mass at all, so that
    // NaN never reaches the integration.
    if (!std::isfinite(fMass)) fMass = 0.0f;
    mass = fMass;
    // A mass of 2 gives 0.5. Zero or less gives 0, so forces and impulses leave the linear
    // velocity alone.
    inverseMass = fMass > 0.0f ? 1.0f / fMass : 0.0f;
    VnVector4 inertia(1.0f, 1.0f, 1.0f);
    const VnCollisionShape* pShape = GetActiveShape();
    if (motionFlags & VN_MOTION_INERTIA_OVERRIDE) {
        // The override is inertia per unit of mass, hence the product.
        inertia = inertiaOverride * fMass;
    } else if (pShape) {
        pShape->ComputeInertia(fMass, inertia);
    }
    localInverseInertia = VnMatrix44::MakeIdentity();
    // One zero or non-finite component rejects all three, and the identity stays. Inertia (2, 4,
    // 5) gives 0.5, 0.25 and 0.2, while (0, 4, 5), or the zeros a mesh shape reports, gives 1, 1,
    // 1.
    bool bInvertible = inertia.x != 0.0f && inertia.y != 0.0f && inertia.z != 0.0f && IsFiniteVector(inertia);
    if (bInvertible) {
        localInverseInertia.At(0, 0) = 1.0f / inertia.x;
        localInverseInertia.At(1, 1) = 1.0f / inertia.y;
        localInverseInertia.At(2, 2) = 1.0f / inertia.z;
    }
    if (!IsStatic()) UpdateWorldInverseInertia();
}

void VnSgBodyNode::ResetMotion()
{
    position.SetZero();
    rotation = VnMatrix44::MakeIdentity();
    savedPosition.SetZero();
    savedRotation = rotation;
    linearVelocity.SetZero();
    angularVelocity.SetZero();
    pseudoLinearVelocity.SetZero();
    pseudoAngularVelocity.SetZero();
    force.SetZero();
    torque.SetZero();
    const VnCollisionShape* pShape = GetActiveShape();
    // With no rotation, placing the centre at its local offset puts a non-static body's origin at
    // the world origin.
    if (pShape) position.Set(pShape->localCentre.x, pShape->localCentre.y, pShape->localCentre.z);
    SyncTransformFromState();
    UpdateWorldInverseInertia();
}

// Goes from centre back to origin: with local centre (0, 1, 0), no rotation and position (5, 3,
// 0), the translation becomes (5, 2, 0). A static body keeps its worldTransform, but an attached
// node still receives it.
void VnSgBodyNode::SyncTransformFromState()
{
    if (!IsStatic()) {
        VnMatrix44 m = rotation;
        const VnCollisionShape* pShape = GetActiveShape();
        VnVector4 c(0.0f, 0.0f, 0.0f);
        if (pShape) c = MulRows(pShape->localCentre, rotation);
        m.vTran.Set(position.x - c.x, position.y - c.y, position.z - c.z, 1.0f);
        SetTransform(m, true);
    }
    if (attachedNode) {
        if (VnMatrix44* pLocal = attachedNode->GetLocalMatrixForEdit()) *pLocal = worldTransform;
    }
}

void VnSgBodyNode::SetWorldTransform(const VnMatrix44& m)
{
    // A transform with NaN or infinite elements is refused: the body stays
    // where it was rather than spreading NaN through the world.
    if (!IsFiniteMatrix(m)) return;
    const VnCollisionShape* pShape = GetActiveShape();
    VnVector4 c(0.0f, 0.0f, 0.0f);
    if (pShape) c = pShape->localCentre;
    VnTransformPoint(position, c, m);
    rotation = m;
    // The rotation matrix carries no translation; that lives in position alone.
    rotation.vTran.Set(0.0f, 0.0f, 0.0f, 1.0f);
    if (!IsStatic()) UpdateWorldInverseInertia();
    SyncTransformFromState();
}

// Both speeds must be below their limits, pseudo velocities included. The limits are squares,
// which saves the roots.
bool VnSgBodyNode::IsBelowRestThreshold() const
{
    return (linearVelocity + pseudoLinearVelocity).LengthSq3() < linearRestThreshold2 &&
           (angularVelocity + pseudoAngularVelocity).LengthSq3() < angularRestThreshold2;
}

void VnSgBodyNode::ApplyGravity(float)
{
    if (IsStatic() || !(motionFlags & VN_MOTION_GRAVITY)) return;
    // Adds a force, not a velocity, so the time step is left to the integration and the mass
    // cancels there against inverseMass. It piles up until ClearForces or ResetMotion.
    force.y += mass * (ms_fGravityScale * gravityFactor * VN_GRAVITY);
}

namespace
{
// Damping by the factor, then the floor: a speed below the damping loses a
// fixed step each time and stops once below it.
void Damp(VnVector4& v, float fDamping, float fDt)
{
    // Damping 0.3 over 1/60 s gives a factor of 0.995. The clamp keeps a long step from reversing
    // the motion.
    float f = 1.0f - fDt * fDamping;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    v *= f;
    float fSq = v.LengthSq3();
    float fSpeed = fSq < VN_EPSILON_SQ ? 0.0f : std::sqrt(fSq);
    // The damping value doubles as a speed limit: with 0.3, a speed of 0.2 drops to 0.195, and one
    // of 0.004 becomes zero. Zero damping never enters here.
    if (fDamping > fSpeed) {
        if (fSpeed > DAMPING_FLOOR) {
            float fLen = std::sqrt(fSq);
            if (fLen > VN_EPSILON) v -= v * (DAMPING_FLOOR / fLen);
        } else {
            v.SetZero();
        }
    }
}
} // namespace

void VnSgBodyNode::IntegrateLinearVelocity(VnBodyVelocities& io, float fDt, const VnVector4& f)
{
    VnVector4& v = io.linear;
    v += VnVector4(f.x, f.y, f.z) * (inverseMass * fDt);
    Damp(v, linearDamping, fDt);
    // The locks come after force and damping so that nothing can put speed back on a locked axis.
    if (motionFlags & VN_MOTION_LOCK_LINEAR_X) v.x = 0.0f;
    if (motionFlags & VN_MOTION_LOCK_LINEAR_Y) v.y = 0.0f;
    if (motionFlags & VN_MOTION_LOCK_LINEAR_Z) v.z = 0.0f;
    v.w = 0.0f;
}

void VnSgBodyNode::IntegrateAngularVelocity(VnBodyVelocities& io, float fDt, const VnVector4& t)
{
    VnVector4& w = io.angular;
    // Relies on worldInverseInertia matching the current rotation, which is why code that changes
    // the rotation of a moving body rebuilds it.
    w += MulRows(VnVector4(t.x, t.y, t.z) * fDt, worldInverseInertia);
    Damp(w, angularDamping, fDt);
    if (motionFlags & VN_MOTION_LOCK_ANGULAR_X) w.x = 0.0f;
    if (motionFlags & VN_MOTION_LOCK_ANGULAR_Y) w.y = 0.0f;
    if (motionFlags & VN_MOTION_LOCK_ANGULAR_Z) w.z = 0.0f;
    w.w = 0.0f;
}

// Works on a copy and leaves the body as it is; UpdateVelocities is what stores the result.
void VnSgBodyNode::IntegrateVelocities(VnBodyVelocities& out, float fDt)
{
    out.linear = linearVelocity;
    out.angular = angularVelocity;
    IntegrateLinearVelocity(out, fDt, force);
    IntegrateAngularVelocity(out, fDt, torque);
}

void VnSgBodyNode::UpdateVelocities(float fDt)
{
    if (IsStatic()) return;
    VnBodyVelocities v;
    IntegrateVelocities(v, fDt);
    linearVelocity = v.linear;
    angularVelocity = v.angular;
}

void VnSgBodyNode::IntegrateState(VnBodyState& out, const VnBodyVelocities& vel, float fDt)
{
    out.position = position;
    out.rotation = rotation;
    out.position += VnVector4(vel.linear.x, vel.linear.y, vel.linear.z) * fDt;
    VnVector4 wdt = VnVector4(vel.angular.x, vel.angular.y, vel.angular.z) * fDt;
    if (wdt.LengthSq3() > 0.0f) {
        // Each row is a body axis, moved by the cross product with the turn. For a turn of 0.1
        // about z, (1, 0, 0) becomes (1, 0.1, 0), slightly too long, so the rows are made
        // orthonormal again afterwards.
        for (int r = 0; r < 3; ++r) {
            VnVector4& row = out.rotation.Row(r);
            VnVector4 d = wdt.Cross3(row);
            row.Set(row.x + d.x, row.y + d.y, row.z + d.z, 0.0f);
        }
        VnPhysOrthonormalise3x3(out.rotation);
    }
}

void VnSgBodyNode::UpdateState(float fDt)
{
    if (IsStatic()) return;
    PredictState(fDt);
    UpdateWorldInverseInertia();
}

// Leaves worldInverseInertia at the old rotation, which UpdateState then corrects. Neither touches
// worldTransform.
void VnSgBodyNode::PredictState(float fDt)
{
    if (IsStatic()) return;
    VnBodyState s;
    VnBodyVelocities v{linearVelocity + pseudoLinearVelocity, angularVelocity + pseudoAngularVelocity};
    IntegrateState(s, v, fDt);
    position = s.position;
    rotation = s.rotation;
    // Pseudo velocities move the body for this one step and are then dropped, never entering the
    // real velocities.
    pseudoLinearVelocity.SetZero();
    pseudoAngularVelocity.SetZero();
}

void VnSgBodyNode::AddForce(const VnVector4& f)
{
    if (IsStatic() || !IsFiniteVector(f)) return;
    force += VnVector4(f.x, f.y, f.z);
}

void VnSgBodyNode::AddForceAtOffset(const VnVector4& f, const VnVector4& r)
{
    if (IsStatic() || !IsFiniteVector(f) || !IsFiniteVector(r)) return;
    force += VnVector4(f.x, f.y, f.z);
    // The offset is taken from the centre: a force of (0, 0, 10) at (2, 0, 0) adds a torque of (0,
    // -20, 0).
    torque += r.Cross3(f);
}

// Takes the impulse as given, so it must be finite; ApplyImpulse checks that before it calls here.
void VnSgBodyNode::ApplyCentralImpulse(const VnVector4& p)
{
    if (IsStatic()) return;
    linearVelocity += VnVector4(p.x, p.y, p.z) * inverseMass;
}

void VnSgBodyNode::ApplyTorqueImpulse(const VnVector4& p, const VnVector4& r)
{
    if (IsStatic()) return;
    angularVelocity += MulRows(r.Cross3(p), worldInverseInertia);
}

void VnSgBodyNode::ApplyImpulse(const VnVector4& p, const VnVector4& r, uint32_t uiMode)
{
    if (IsStatic() || !IsFiniteVector(p) || !IsFiniteVector(r)) return;
    // Mode 1 applies the linear part only, mode 2 the angular part only, and any other value both.
    if (uiMode != 2) ApplyCentralImpulse(p);
    if (uiMode != 1) ApplyTorqueImpulse(p, r);
}

void VnSgBodyNode::SetLinearVelocity(const VnVector4& v)
{
    if (!IsFiniteVector(v)) return;
    linearVelocity.Set(v.x, v.y, v.z);
    // Wakes a sleeping body only if it now moves faster than the rest limits; a disabled one stays
    // disabled.
    if (IsSimulationSuspended() && GetActivationState() != VN_ACTIVATION_DISABLED && !IsBelowRestThreshold())
        SetActivationState(VN_ACTIVATION_ACTIVE);
}

void VnSgBodyNode::SetAngularVelocity(const VnVector4& w)
{
    if (!IsFiniteVector(w)) return;
    angularVelocity.Set(w.x, w.y, w.z);
    if (IsSimulationSuspended() && GetActivationState() != VN_ACTIVATION_DISABLED && !IsBelowRestThreshold())
        SetActivationState(VN_ACTIVATION_ACTIVE);
}

void VnSgBodyNode::ClearForces()
{
    force.SetZero();
    torque.SetZero();
}

void VnSgBodyNode::SaveStepStart()
{
    savedPosition = position;
    savedRotation = rotation;
}

// Puts back position and rotation but not velocities. The inertia follows the rotation, while
// worldTransform waits for SyncTransformFromState.
void VnSgBodyNode::RestoreStepStart()
{
    position = savedPosition;
    rotation = savedRotation;
    if (!IsStatic()) UpdateWorldInverseInertia();
}

void VnSgBodyNode::RecordFrame(VnPhysicsFrame& f)
{
    f.m_afPosition[0] = position.x;
    f.m_afPosition[1] = position.y;
    f.m_afPosition[2] = position.z;
    VnQuaternion q;
    q.FromMatrix(rotation);
    f.m_afRotation[0] = q.x;
    f.m_afRotation[1] = q.y;
    f.m_afRotation[2] = q.z;
    f.m_afRotation[3] = q.w;
    // Pseudo velocities are part of the recorded speed, so a frame taken after PredictState, which
    // clears them, lacks their share.
    VnVector4 v = linearVelocity + pseudoLinearVelocity;
    VnVector4 w = angularVelocity + pseudoAngularVelocity;
    for (int k = 0; k < 3; ++k) {
        f.m_afLinearVelocity[k] = v.v[k];
        f.m_afAngularVelocity[k] = w.v[k];
    }
}

// t of 0 gives a and 1 gives b; it is not clamped, so values outside that range extrapolate.
void VnSgBodyNode::ApplyInterpolatedFrame(const VnPhysicsFrame& a, const VnPhysicsFrame& b, float t)
{
    const float s = 1.0f - t;
    for (int k = 0; k < 3; ++k) {
        position.v[k] = a.m_afPosition[k] * s + b.m_afPosition[k] * t;
        linearVelocity.v[k] = a.m_afLinearVelocity[k] * s + b.m_afLinearVelocity[k] * t;
        angularVelocity.v[k] = a.m_afAngularVelocity[k] * s + b.m_afAngularVelocity[k] * t;
    }
    position.w = linearVelocity.w = angularVelocity.w = 0.0f;
    VnQuaternion qa(a.m_afRotation[0], a.m_afRotation[1], a.m_afRotation[2], a.m_afRotation[3]);
    VnQuaternion qb(b.m_afRotation[0], b.m_afRotation[1], b.m_afRotation[2], b.m_afRotation[3]);
    // q and -q are the same rotation; flipping one when the dot product is negative makes the
    // blend take the shorter way round.
    if (qa.Dot(qb) < 0.0f) qb = VnQuaternion(-qb.x, -qb.y, -qb.z, -qb.w);
    VnQuaternion q(qa.x + (qb.x - qa.x) * t, qa.y + (qb.y - qa.y) * t, qa.z + (qb.z - qa.z) * t,
                   qa.w + (qb.w - qa.w) * t);
    float fLenSq = q.Dot(q);
    // A straight blend shortens the quaternion, so it is brought back to unit length unless it is
    // too close to zero to divide by.
    if (fLenSq >= VN_EPSILON_SQ) {
        float f = 1.0f / std::sqrt(fLenSq);
        q = VnQuaternion(q.x * f, q.y * f, q.z * f, q.w * f);
    }
    q.ToMatrix4(rotation);
    if (!IsStatic()) UpdateWorldInverseInertia();
    SyncTransformFromState();
}

// --- contact filter body ---

void VnSgContactFilterBodyNode::SetActivationState(uint32_t uiState)
{
    VnSgRigidBodyNode::SetActivationState(uiState);
    // Runs after the base class has stored the state, and also when the state did not change.
    if (uiState == 0 || uiState == 1 || uiState == 4) OnDeactivated();
}

void VnSgContactFilterBodyNode::SyncTransformFromState()
{
    VnSgRigidBodyNode::SyncTransformFromState();
    // A body that falls below -1000 leaves the broadphase. Later syncs down there cost little, as
    // SetInBroadphase returns when the bit is already off.
    if (worldTransform.vTran.y < -1000.0f) SetInBroadphase(false);
}

void VnSgContactFilterBodyNode::OnPrepareManifold(VnContactManifold& manifold)
{
    const bool bThisIsA = manifold.m_pObjectA == this;
    const VnCollisionObject* pOther = bThisIsA ? manifold.m_pObjectB : manifold.m_pObjectA;
    // Acts only if the other object has category bit 0x2 and this body's own mask and category
    // share no bit: mask 0x4 with category 0x8 goes on, with 0xC it returns.
    if (!(pOther->categoryBits & 0x2) || (contactMask & categoryBits) != 0) return;
    const uint32_t uiOtherApply = bThisIsA ? VN_CONTACT_APPLY_B : VN_CONTACT_APPLY_A;
    for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
        VnContactPoint& p = manifold.m_Points[i];
        // Clears the apply flag of the other side only, so this body's own flag stays as it was.
        p.flags = (p.flags & ~uiOtherApply) | VN_CONTACT_NO_CORRECTION;
    }
}

void VnSgContactFilterBodyNode::OnContactManifold(VnContactManifold& manifold)
{
    const VnCollisionObject* pOther = manifold.m_pObjectA == this ? manifold.m_pObjectB : manifold.m_pObjectA;
    // Bits add up over all manifolds, so this tells which categories were touched but not by which
    // object.
    touchedCategories |= pOther->categoryBits;
}
