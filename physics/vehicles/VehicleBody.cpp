/*
 * Runs a four-wheeled car as a rigid body, turning pedals and steering into engine, suspension and
 * tyre forces at each sub-step. ApplyGravity is the hub: it couples the engine to the wheels,
 * moves the inputs towards their targets, hands out torque and brakes, predicts the pose, and lets
 * the axles and then the wheels act on it. Setup has to make the parts first, since the hub
 * returns at once without an engine, and BindToModel then supplies the mount points from which the
 * static loads follow. Replay runs the same hub with a zero step and throws the resulting forces
 * away.
 */
#include "physics/vehicles/VehicleBody.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/maths/VnAabb.h"
#include "core/scene/VnSgTransformNode.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsMaths.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleWheel.h"

namespace
{
// Stops at the target instead of overshooting: 0.9 moving to 1 with a step of 0.25 ends at 1. The
// sign of the step is dropped, so a negative rate still moves towards the target.
void MoveTowards(float& fValue, float fTarget, float fStep)
{
    const float s = std::fabs(fStep);
    if (fTarget > fValue) {
        fValue = std::min(fTarget, fValue + s);
    } else if (fTarget < fValue) {
        fValue = std::max(fTarget, fValue - s);
    }
}

// A target that is not a number counts as released, so NaN never reaches the forces.
float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

VnSgTransformNode* AsTransformNode(VnSgNode* pNode)
{
    if (!pNode || !pNode->IsKindOf(VnSgTransformNode::ms_pTypeRecord)) return nullptr;
    return static_cast<VnSgTransformNode*>(pNode);
}

// The node's position relative to the root: its local translation through the
// local matrices of its transform ancestors below the root.
VnVector4 PositionBelowRoot(VnSgTransformNode* pNode, VnSgNode* pRoot)
{
    VnVector4 p = pNode->GetLocalMatrix()->vTran;
    p.w = 0.0f;
    // Goes from the nearest ancestor outwards, as each local matrix takes the point into its
    // parent's frame. Nodes that are no transforms add nothing.
    for (VnSgNode* pUp = pNode->GetParent(); pUp && pUp != pRoot; pUp = pUp->GetParent()) {
        if (VnSgTransformNode* pT = AsTransformNode(pUp)) p = VnPhysTransformPoint(p, *pT->GetLocalMatrix());
    }
    return p;
}
} // namespace

// Falls back to road whenever the triangle tells nothing usable: no triangle (as for a convex
// ground), no surface words, surface number 0, or a flag outside the known set.
uint32_t VnVehicleSurfaceFlag(const VnCollisionTriangle* pTriangle)
{
    if (!pTriangle || !pTriangle->surfaceWords) return e_SURFACE_ROAD;
    const uint32_t uiMaterial = pTriangle->GetMaterialWord();
    if (VnSurfaceNumber(uiMaterial) == 0) return e_SURFACE_ROAD;
    const uint32_t uiFlag = VnSurfaceFlagOf(uiMaterial);
    return (uiFlag & VN_KNOWN_SURFACES) ? uiFlag : e_SURFACE_ROAD;
}

// Packs a value into uiBits squared levels, 16 for 4 and 64 for 8, rounding down. On 0 to 1 with 4
// bits, 0.5 becomes floor(7.5) = 7 and reads back as 7 / 15, about 0.47. Values out of range go to
// the nearer end and a non-finite one to fLow; fHigh must lie above fLow.
uint32_t VnVehicleQuantize(float fValue, float fLow, float fHigh, uint32_t uiBits)
{
    const float fSteps = static_cast<float>(uiBits * uiBits - 1);
    float v = std::isfinite(fValue) ? std::clamp(fValue, fLow, fHigh) : fLow;
    const float q = std::floor((v - fLow) / (fHigh - fLow) * fSteps);
    return static_cast<uint32_t>(std::clamp(q, 0.0f, fSteps));
}

// Has to be given the same range and uiBits as the packing, as the step count is derived from them
// again.
float VnVehicleDequantize(uint32_t uiValue, float fLow, float fHigh, uint32_t uiBits)
{
    const float fSteps = static_cast<float>(uiBits * uiBits - 1);
    return fLow + static_cast<float>(uiValue) * (fHigh - fLow) / fSteps;
}

// --- life ---

VehicleBody::VehicleBody()
{
    ClearInputs();
    if (GetActivationState() != VN_ACTIVATION_NEVER_SLEEPS) sleepTimer = 0.0f;
    // A car at rest stays awake, so its engine, suspension and pedals go on being stepped.
    SetActivationState(VN_ACTIVATION_NEVER_SLEEPS);
}

VehicleBody::~VehicleBody()
{
    DeleteParts();
    m_pVehicleListener = nullptr;
}

// Clears each pointer after the delete, so that the null checks elsewhere hold and a second call
// does nothing.
void VehicleBody::DeleteParts()
{
    for (VehicleWheel*& p : m_apWheels) {
        delete p;
        p = nullptr;
    }
    for (VehicleAxle*& p : m_apAxles) {
        delete p;
        p = nullptr;
    }
    delete m_pEngine;
    m_pEngine = nullptr;
}

// Replaces any earlier wheels. Axles bound to the old ones point at freed objects until they are
// bound again, as Setup does.
void VehicleBody::CreateWheels()
{
    for (VehicleWheel*& p : m_apWheels) {
        delete p;
        p = new VehicleWheel();
    }
}

void VehicleBody::CreateAxles()
{
    for (VehicleAxle*& p : m_apAxles) {
        delete p;
        p = new VehicleAxle();
    }
}

void VehicleBody::CreateEngine()
{
    delete m_pEngine;
    m_pEngine = new VehicleEngine();
}

// Kept out of the constructor, where a virtual call would not reach VehicleActorBody's
// CreateWheels. The axles hold plain pointers to the wheels, so Bind follows the making of both,
// and ApplyGenericParams comes last because it writes loads and force offsets into the wheels.
void VehicleBody::Setup()
{
    CreateWheels();
    CreateAxles();
    CreateEngine();
    for (VehicleWheel* p : m_apWheels) p->Init(this);
    m_apAxles[0]->Bind(this, m_apWheels[VN_WHEEL_FL], m_apWheels[VN_WHEEL_FR]);
    m_apAxles[1]->Bind(this, m_apWheels[VN_WHEEL_RL], m_apWheels[VN_WHEEL_RR]);
    m_apWheels[VN_WHEEL_FL]->m_fFriction = m_apWheels[VN_WHEEL_FR]->m_fFriction = 3.5f;
    m_apWheels[VN_WHEEL_RL]->m_fFriction = m_apWheels[VN_WHEEL_RR]->m_fFriction = 4.5f;
    ApplyGenericParams(m_Generic);
}

// Clears the targets along with the current values; otherwise the pedals would glide back to what
// was last asked for.
void VehicleBody::ClearInputs()
{
    m_iShiftRequest = 0;
    m_fAccelerator = m_fBrake = m_fClutch = m_fReverse = m_fSteering = m_fHandbrake = 0.0f;
    m_fAcceleratorTarget = m_fClutchTarget = m_fReverseTarget = 0.0f;
    m_fBrakeTarget = m_fSteeringTarget = m_fHandbrakeTarget = 0.0f;
}

VnVector4 VehicleBody::GetShapeCentre() const
{
    const VnCollisionShape* pShape = GetActiveShape();
    return pShape ? VnVector4(pShape->localCentre.x, pShape->localCentre.y, pShape->localCentre.z, 0.0f)
                  : VnVector4(0, 0, 0);
}

VnMatrix44 VehicleBody::BodyMatrix(const VnVector4& centre, const VnMatrix44& rotationRows) const
{
    VnMatrix44 m = rotationRows;
    const VnVector4 c = VnPhysMulRows(GetShapeCentre(), rotationRows);
    m.vTran.Set(centre.x - c.x, centre.y - c.y, centre.z - c.z, 1.0f);
    return m;
}

// --- parameters ---

void VehicleBody::ApplyGenericParams(const VehicleGenericParams& record)
{
    // Keeps a copy, so that the record can be applied again once the mount points have changed, as
    // BindToModel does.
    m_Generic = record;
    m_Generic.m_vCentreOfMass.w = m_Generic.m_vInertia.w = m_Generic.m_vForceOffset.w = 0.0f;
    m_Generic.m_fDriveRatio = std::clamp(m_Generic.m_fDriveRatio, 0.0f, 1.0f);
    VnCollisionShape* pShape = GetActiveShape();
    // The centre of mass and the surface values are written into the shape. With no shape they are
    // skipped, so the shape has to be set before the call that is meant to give it them.
    if (pShape) {
        pShape->localCentre = m_Generic.m_vCentreOfMass;
        pShape->fixedCentre = 1;
    }
    inertiaOverride = m_Generic.m_vInertia;
    motionFlags |= VN_MOTION_INERTIA_OVERRIDE;
    SetMass(mass);
    SetMass(m_Generic.m_fCarMass);
    if (pShape)
        pShape->SetMaterial(m_Generic.m_fRestitution, m_Generic.m_fDynamicFriction, m_Generic.m_fStaticFriction);
    SetGravityFactor(1.0f);
    linearDamping = angularDamping = 0.01f;
    RecomputeStaticLoads();
    const VnVector4& o = m_Generic.m_vForceOffset;
    // The record holds the front left wheel's offset; the others mirror it in x on the right and
    // in z at the rear. (0.1, 0, 0.2) becomes (-0.1, 0, -0.2) for the rear right wheel.
    const VnVector4 offsets[4] = {{o.x, o.y, o.z}, {-o.x, o.y, o.z}, {o.x, o.y, -o.z}, {-o.x, o.y, -o.z}};
    for (int i = 0; i < 4; ++i)
        if (m_apWheels[i]) m_apWheels[i]->m_vForceOffset = offsets[i];
}

void VehicleBody::SetGravityFactor(float fFactor)
{
    gravityFactor = fFactor;
    RecomputeStaticLoads();
}

// A held car can neither turn nor move horizontally, but its height stays free, so it can go on
// settling on its springs. Letting go clears the low six flag bits outright, so a lock set there
// by other code beforehand does not come back.
void VehicleBody::SetHeld(uint32_t bHeld)
{
    m_bHeld = bHeld;
    if (bHeld) {
        motionFlags = (motionFlags & ~VN_MOTION_LOCK_LINEAR_Y) | VN_MOTION_LOCK_LINEAR_X | VN_MOTION_LOCK_LINEAR_Z |
                      VN_MOTION_LOCK_ANGULAR_X | VN_MOTION_LOCK_ANGULAR_Y | VN_MOTION_LOCK_ANGULAR_Z;
    } else {
        motionFlags &= ~0x3Fu;
    }
}

void VehicleBody::RecomputeStaticLoads()
{
    if (!m_apAxles[0] || !m_apAxles[1]) return;
    const float c = GetShapeCentre().z;
    auto meanZ = [c](const VehicleAxle& a) {
        return (a.m_Struts[0].m_vMountPoint.z + a.m_Struts[1].m_vMountPoint.z) * 0.5f - c;
    };
    const float zF = meanZ(*m_apAxles[0]);
    const float zR = meanZ(*m_apAxles[1]);
    const float d = zF - zR;
    m_fWheelbaseOffset = d;
    float fFront, fRear;
    // Both axles at the same place, as before the mount points are known: a quarter of the weight
    // for each wheel.
    if (d == 0.0f) {
        fFront = fRear = mass * 9.81f * 0.25f;
    } else {
        fFront = std::fabs(mass * -4.905f * zR / d);
        fRear = std::fabs(mass * -4.905f * zF / d);
    }
    if (m_apWheels[0]) {
        m_apWheels[VN_WHEEL_FL]->m_fStaticLoad = m_apWheels[VN_WHEEL_FR]->m_fStaticLoad = fFront;
        m_apWheels[VN_WHEEL_RL]->m_fStaticLoad = m_apWheels[VN_WHEEL_RR]->m_fStaticLoad = fRear;
    }
    // Fits the rear springs to the rear share of the weight, so that with equal settings both
    // axles sink equally far at rest: 1.2 / 1.8 = 0.67, the ratio of 1962 to 2943. With an axle
    // right at the centre of mass the former multiplier stays.
    if (zF != 0.0f && zR != 0.0f) m_apAxles[1]->m_fSpringConstantMultiplier = std::fabs(zF / zR);
}

// --- model ---

void VehicleBody::BindToModel(VnSgNode* pRoot)
{
    // Needs the wheels and axles that Setup makes; before that it binds nothing.
    if (!pRoot || !m_apWheels[0]) return;
    static const char* const kTags[4][3] = {{"StrutFL", "WheelFL", "HardFL"},
                                            {"StrutFR", "WheelFR", "HardFR"},
                                            {"StrutRL", "WheelRL", "HardRL"},
                                            {"StrutRR", "WheelRR", "HardRR"}};
    VnVector4 mounts[4];
    for (int i = 0; i < 4; ++i) {
        VnSgNode* pStrut = pRoot->FindDescendantByTag(kTags[i][0]);
        VnSgNode* pWheel = pRoot->FindDescendantByTag(kTags[i][1]);
        VnSgNode* pHard = pRoot->FindDescendantByTag(kTags[i][2]);
        m_apWheels[i]->BindNodes(pStrut, pWheel);
        mounts[i].Set(0, 0, 0);
        // The hard point is preferred as the mount, then the wheel's own node; with neither, the
        // mount stays at the origin. Positions are relative to pRoot, whose frame must therefore
        // be the vehicle's.
        if (VnSgTransformNode* pT = AsTransformNode(pHard)) {
            mounts[i] = PositionBelowRoot(pT, pRoot);
        } else if (VnSgTransformNode* pW = AsTransformNode(pWheel)) {
            mounts[i] = PositionBelowRoot(pW, pRoot);
        }
    }
    m_apAxles[0]->SetMountPoints(mounts[VN_WHEEL_FL], mounts[VN_WHEEL_FR]);
    m_apAxles[1]->SetMountPoints(mounts[VN_WHEEL_RL], mounts[VN_WHEEL_RR]);
    // The static loads and the rear spring depend on the mounts just set, so the record is applied
    // again.
    ApplyGenericParams(m_Generic);
}

void VehicleBody::BuildCollisionShape(VnSgNode* pEntity)
{
    // The entity's model box, in the model's own frame: the car's frame when
    // the entity is the model's body, as the model is made.
    VnSgTransformNode* pNode = AsTransformNode(pEntity);
    VnAabb box;
    // Without a transform node or a model box the car keeps whatever shape it had.
    if (!pNode || !pNode->GetModelBox(box)) return;
    BuildCollisionBox((box.m_vMin + box.m_vMax) * 0.5f, (box.m_vMax - box.m_vMin) * 0.5f);
}

void VehicleBody::BuildCollisionBox(const VnVector4& centre, const VnVector4& halfExtents)
{
    // The compound lets the box sit away from the car's origin.
    auto* pCompound = new VnCompoundShape();
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran.Set(centre.x, centre.y, centre.z, 1.0f);
    pCompound->AddChild(at, new VnBoxShape(VnVector4(halfExtents.x, halfExtents.y, halfExtents.z)));
    SetShape(pCompound);
    const VnAabb& world = pCompound->GetWorldBox();
    m_fHalfLength = (world.m_vMax.z - world.m_vMin.z) * 0.5f;
    m_fHalfWidth = halfExtents.x;
}

void VehicleBody::PlaceStrutNodes()
{
    for (VehicleAxle* p : m_apAxles)
        if (p) p->PlaceStrutNodes();
}

void VehicleBody::PlaceOnGround(int32_t bSnap)
{
    if (!attachedNode || !m_apAxles[0]) return;
    if (bSnap) {
        const VnMatrix44& m = worldTransform;
        const VnVector4 d = -VnVector4(m.vRowY.x, m.vRowY.y, m.vRowY.z, 0.0f);
        // Looks from 2 above the origin to 2 below it along the car's own down axis, so that a car
        // placed slightly under the road still finds it.
        const VnVector4 from = m.vTran - d * 2.0f;
        const VnVector4 delta = d * 4.0f;
        CollisionQuery* pWorld = world;
        // A car not yet in a world borrows the manager's. When there is none either, the snap is
        // skipped and the rest still runs.
        if (!pWorld && VnPhysicsManager::GetInstance()) pWorld = VnPhysicsManager::GetInstance()->GetCollisionWorld();
        VnRayHit hit;
        if (pWorld && pWorld->RayCast(&hit, &from, &delta, m_uiGroundRayMask, 0xFFFFFFFFu, 0)) {
            const float g = m_apWheels[VN_WHEEL_FL]->m_fRadius + m_apAxles[0]->m_fSpringLength;
            const VnVector4 c = GetShapeCentre();
            position = hit.m_vPoint + VnPhysMulRows(VnVector4(0, g - c.y, 0), m) + VnPhysInverseRotate(c, rotation);
            position.w = 0.0f;
            SyncTransformFromState();
            SyncTransformFromState();
        }
    }
    // A zero step: the struts take their lengths for this pose without any extension speed. The
    // hits go last, as PlaceStrutNodes may use them; once cleared, they leave AddBottomOutContacts
    // nothing to act on until the next cast.
    UpdatePredicted(0.0f);
    for (VehicleAxle* p : m_apAxles) {
        p->Update(0.0f);
        p->PlaceStrutNodes();
        p->ClearHits();
    }
    UpdateInputs(0.0f);
}

// --- the sub-step ---

void VehicleBody::UpdatePredicted(float fDt)
{
    // Works out the pose at the end of this step in members of its own. The axles cast their rays
    // and take their lever arms from it, so it has to be renewed before their Update.
    IntegrateVelocities(m_PredictedVelocities, fDt);
    IntegrateState(m_PredictedState, m_PredictedVelocities, fDt);
    m_vPredictedCentre = m_PredictedState.position;
    m_vPredictedCentre.w = 0.0f;
    m_PredictedMatrix = BodyMatrix(m_vPredictedCentre, m_PredictedState.rotation);
}

void VehicleBody::UpdateGroundContact(float fDt)
{
    // Uses the wheel count of the step before, so the time is still 0 on the step a wheel touches
    // down and grows from the next one.
    m_fGroundedTime = m_uiGroundedWheels > 0 ? m_fGroundedTime + fDt : 0.0f;
    uint32_t uiCount = 0, uiSurfaces = 0;
    for (const VehicleWheel* p : m_apWheels) {
        if (p->m_uiSurfaceFlags & VN_GROUND_SURFACES) ++uiCount;
        uiSurfaces |= p->m_uiSurfaceFlags;
    }
    m_uiGroundedWheels = uiCount;
    m_uiGroundSurfaces = uiSurfaces;
}

// Runs ahead of UpdateInputs, ApplyInputs and UpdateGroundContact, so the pedals, the clutch and
// the grounded count seen here are those the previous step left.
void VehicleBody::UpdateDrivetrain(float fDt)
{
    VehicleEngine& engine = *m_pEngine;
    engine.Update(fDt);
    float w = 0.0f;
    // Picks the fastest wheel by magnitude and keeps its sign: speeds of 10, -30, 20 and 5 give
    // -30.
    for (const VehicleWheel* p : m_apWheels)
        if (std::fabs(p->m_fAngularVelocity) > std::fabs(w)) w = p->m_fAngularVelocity;
    engine.m_bWheelsOffGround = m_uiGroundedWheels == 0 ? 1 : 0;
    engine.m_fWheelSpeed = w;
    const bool bCoupled = engine.m_iState == VN_ENGINE_RUNNING && engine.m_fShiftTimer == 0.0f &&
                          engine.m_iGear != VN_GEAR_NEUTRAL && engine.m_fClutch < 0.05f && !engine.m_bWheelsOffGround;
    // While coupled the wheels set the engine's speed, and in return the top of the torque curve
    // limits the wheels. With the engine not running, in neutral, during a shift, with the clutch
    // pressed or with no wheel on the ground, neither holds.
    if (bCoupled) engine.SetRpm(engine.RpmFromWheelSpeed(w, engine.m_iGear));
    const float fMax = engine.WheelSpeedFromRpm(engine.m_TorqueCurve.GetMaxRpm(), engine.m_iGear);
    for (VehicleWheel* p : m_apWheels) {
        p->m_bLimitAngularVelocity = bCoupled;
        p->m_fMaxAngularVelocity = fMax;
    }
    // Set after engine.Update, which can therefore see it on the next step at the earliest.
    engine.m_bAutoReverse = m_fReverse > 0.1f && m_fAccelerator < 0.1f && engine.m_iState == VN_ENGINE_RUNNING;
}

void VehicleBody::UpdateInputs(float fDt)
{
    float m = 1.0f;
    const float fSteerTarget = Finite(m_fSteeringTarget);
    // Mode 1 takes the targets over at once, limited to their ranges, and leaves the steering
    // multiplier at 1. Otherwise the values glide at set rates and the multiplier depends on the
    // speed.
    if (m_uiInputMode == 1) {
        m_fSteering = std::clamp(fSteerTarget, -1.0f, 1.0f);
        m_fAccelerator = std::clamp(Finite(m_fAcceleratorTarget), 0.0f, 1.0f);
        m_fBrake = std::clamp(Finite(m_fBrakeTarget), 0.0f, 1.0f);
        m_fClutch = std::clamp(Finite(m_fClutchTarget), 0.0f, 1.0f);
        m_fReverse = std::clamp(Finite(m_fReverseTarget), 0.0f, 1.0f);
    } else {
        if (fDt > 0.0f) {
            const float s = m_fSteering;
            float fGoal = fSteerTarget, fRate = m_fSteerSpeed;
            // Turning back goes to the centre first, at the restore rate, and from there on at the
            // steer speed. With the steering at 0.5 and a target of -1 the goal is 0 until that is
            // reached, then -1.
            if (s > 0.0f && s > fSteerTarget) {
                fGoal = std::max(fSteerTarget, 0.0f);
                fRate = m_fRestoreSteerSpeed;
            } else if (s < 0.0f && s < fSteerTarget) {
                fGoal = std::min(fSteerTarget, 0.0f);
                fRate = m_fRestoreSteerSpeed;
            }
            MoveTowards(m_fSteering, fGoal, fDt * fRate);
        }
        m_fSteering = std::clamp(m_fSteering, -1.0f, 1.0f);
        float* const apValues[4] = {&m_fAccelerator, &m_fBrake, &m_fClutch, &m_fReverse};
        const float afTargets[4] = {m_fAcceleratorTarget, m_fBrakeTarget, m_fClutchTarget, m_fReverseTarget};
        for (int i = 0; i < 4; ++i) {
            if (fDt > 0.0f) MoveTowards(*apValues[i], Finite(afTargets[i]), fDt * m_fPedalSpeed);
            *apValues[i] = std::clamp(*apValues[i], 0.0f, 1.0f);
        }
        const float fSq = linearVelocity.LengthSq3();
        const float u = fSq < 1.4210855e-14f ? 0.0f : std::sqrt(fSq) * VN_MPS_TO_MPH;
        const VehicleGenericParams& g = m_Generic;
        if (u > g.m_fSteerFadeHighSpeed) {
            m = g.m_fSteerMultiplierHighSpeed;
        } else if (u < g.m_fSteerFadeLowSpeed) {
            m = g.m_fSteerMultiplierLowSpeed;
        } else {
            const float j = (g.m_fSteerFadeHighSpeed - u) / g.m_fSteerFadeHighSpeed;
            m = (1.0f - j) * g.m_fSteerMultiplierHighSpeed + j * g.m_fSteerMultiplierLowSpeed;
        }
    }
    // The handbrake glides at its own rate whatever the input mode.
    if (fDt > 0.0f) MoveTowards(m_fHandbrake, Finite(m_fHandbrakeTarget), fDt * m_fHandbrakeSpeed);
    m_fHandbrake = std::clamp(m_fHandbrake, 0.0f, 1.0f);
    m_apWheels[VN_WHEEL_FL]->m_fSteerMultiplier = m_apWheels[VN_WHEEL_FR]->m_fSteerMultiplier = m;
}

void VehicleBody::ApplyInputs()
{
    VehicleEngine& engine = *m_pEngine;
    engine.m_fClutch = std::clamp(m_fClutch, 0.0f, 1.0f);
    engine.m_fThrottle = std::clamp(m_fAccelerator, 0.0f, 1.0f);
    if (engine.m_bManualGears) engine.ShiftBy(m_iShiftRequest);
    // Dropped for an automatic car too, so that an old request cannot shift gears after a change
    // to manual.
    m_iShiftRequest = 0;
    m_apWheels[VN_WHEEL_FL]->m_fSteerInput = m_apWheels[VN_WHEEL_FR]->m_fSteerInput = m_fSteering;
    const float t = engine.GetDriveTorque();
    float fDrive, fBrake, fHandbrake;
    if (engine.m_bManualGears || engine.m_iGear != VN_GEAR_REVERSE) {
        fDrive = t * m_fAccelerator;
        fBrake = m_fBrake;
        fHandbrake = m_fHandbrake;
    } else {
        // An automatic car in reverse: the reverse pedal drives and the accelerator brakes.
        fDrive = t * m_fReverse;
        fBrake = m_fAccelerator;
        fHandbrake = 0.0f;
    }
    // The ratio is a share for each wheel: with fDrive at 100 and a ratio of 0.4, each front wheel
    // gets 40 and each rear one 60. Torque is added to what the wheel already holds, while the
    // brakes are overwritten.
    const float r = m_Generic.m_fDriveRatio;
    m_apWheels[VN_WHEEL_FL]->m_fDriveTorque += fDrive * r;
    m_apWheels[VN_WHEEL_FR]->m_fDriveTorque += fDrive * r;
    m_apWheels[VN_WHEEL_RL]->m_fDriveTorque += fDrive * (1.0f - r);
    m_apWheels[VN_WHEEL_RR]->m_fDriveTorque += fDrive * (1.0f - r);
    for (VehicleWheel* p : m_apWheels) p->m_fBrake = fBrake;
    m_apWheels[VN_WHEEL_RL]->m_fHandbrake = m_apWheels[VN_WHEEL_RR]->m_fHandbrake = fHandbrake;
}

// The order carries data. Gravity and drag come before UpdatePredicted, the axles cast from the
// predicted pose, UpdateGroundContact reads the surface flags they wrote, and the wheels follow
// because the axles hand them their contact points and spring forces. PostWheelForces lets a
// derived class act once the wheels are done.
void VehicleBody::ApplyGravity(float fDt)
{
    if (!m_pEngine) return;
    // A body enters a world without a broad-phase change: its probes join
    // the world the first time it steps there, so they search only nearby objects.
    if (world && IsInBroadphase() && m_apAxles[0]->m_Struts[0].m_Probe.m_pWorld != world)
        OnBroadphaseChanged(world, true);
    UpdateDrivetrain(fDt);
    UpdateInputs(fDt);
    ApplyInputs();
    // With this switch off the base class's gravity is left out, while engine, axles and wheels
    // still run.
    if (m_bOwnGravity) VnSgBodyNode::ApplyGravity(fDt);
    // Drag points against the motion and grows with the square of the speed, as the velocity is
    // multiplied by its own length.
    const float fSq = linearVelocity.LengthSq3();
    if (fSq > 0.0f) {
        const float s = std::sqrt(fSq);
        AddForce(linearVelocity * (-m_Generic.m_fDragConstant * s * mass * fDt));
    }
    UpdatePredicted(fDt);
    m_apAxles[0]->Update(fDt);
    m_apAxles[1]->Update(fDt);
    UpdateGroundContact(fDt);
    for (VehicleWheel* p : m_apWheels) p->Update(fDt);
    PostWheelForces(fDt);
    // Reads the count that UpdateGroundContact has just renewed. A positive m_fAirDrag pushes
    // upwards and so takes off part of gravity while no wheel touches.
    if (GetGroundedWheelCount() == 0 && (motionFlags & VN_MOTION_GRAVITY))
        AddForce(VnVector4(0.0f, m_Generic.m_fAirDrag * mass, 0.0f));
}

// --- world hooks ---

void VehicleBody::SyncTransformFromState()
{
    // The body moves first, so that the wheel nodes are updated for its new transform. The wheels
    // are null until Setup has run.
    VnSgBodyNode::SyncTransformFromState();
    for (VehicleWheel* p : m_apWheels)
        if (p) p->UpdateNodes();
}

void VehicleBody::PreStep(float fDt)
{
    if (m_pVehicleListener) m_pVehicleListener->OnPreStep(fDt);
}

void VehicleBody::PostStep(float fDt)
{
    if (m_pVehicleListener) m_pVehicleListener->OnPostStep(fDt);
}

void VehicleBody::OnContactManifold(VnContactManifold& manifold)
{
    if (!m_pVehicleListener) return;
    const bool bFirst = manifold.m_pObjectA == this;
    VnCollisionObject* pOther = bFirst ? manifold.m_pObjectB : manifold.m_pObjectA;
    for (uint32_t i = 0; i < manifold.m_uiNumPoints; ++i) {
        const VnContactPoint& p = manifold.m_Points[i];
        // Unused slots and the suspension's own bottom-out points are not collisions to report.
        if (!(p.flags & VN_CONTACT_IN_USE) || p.userData == OwnContactMark()) continue;
        // The car can be either object of the manifold. Its own offset is picked, and the normal
        // is turned when it is object A, so the listener gets the same sense both ways.
        VnVector4 at = position + (bFirst ? p.rA : p.rB);
        VnVector4 normal = bFirst ? -p.normal : p.normal;
        at.w = normal.w = 0.0f;
        m_pVehicleListener->OnContact(pOther->AsRigidBody(), at, normal, p.triangle);
    }
}

void VehicleBody::AddOwnContacts(CollisionQuery* pWorld)
{
    for (VehicleAxle* p : m_apAxles)
        if (p) p->AddBottomOutContacts(pWorld);
}

void VehicleBody::OnBroadphaseChanged(CollisionQuery* pWorld, bool bOn)
{
    for (VehicleAxle* p : m_apAxles)
        if (p) p->OnBroadphaseChanged(pWorld, bOn);
}

// --- estimates ---

float VehicleBody::GetMaxSpeedMph() const
{
    // Needs the parts from Setup. A top wheel speed of 100 rad/s on a rolling radius of 0.3 m is
    // 30 m/s, about 67 mph.
    return m_pEngine->GetMaxWheelSpeed(static_cast<int32_t>(m_pEngine->m_uiTopGear)) *
           m_apWheels[VN_WHEEL_FL]->m_fRollingRadius * VN_MPS_TO_MPH;
}

// Plays the braking through on a copy of the velocity, so the car itself is not slowed. The wheel
// speed stays at its present value throughout, while the road speed passed to BrakeForce falls
// step by step.
float VehicleBody::EstimateBrakingDistance(float fMinimumSpeed, float fDt)
{
    const float fSq = linearVelocity.LengthSq3();
    const float s = fSq < 1.4210855e-14f ? 0.0f : std::sqrt(fSq);
    // Already slow enough or standing still: no distance is needed. A front left wheel that turns
    // backwards gives 0 as well.
    if (fMinimumSpeed > s || s == 0.0f) return 0.0f;
    const float w = m_apWheels[VN_WHEEL_FL]->m_fAngularVelocity;
    if (w < 0.0f) return 0.0f;
    const VnVector4 dir = linearVelocity * (1.0f / s);
    VnBodyVelocities copy{linearVelocity, VnVector4(0, 0, 0)};
    float fDistance = 0.0f, fRemaining = s;
    // Without braking force (no brake torque and no drag) or a time step the
    // car never stops: after this many steps, or a step that does not slow it,
    // the estimate answers "no stop" instead of looping for ever.
    constexpr int kLongestEstimate = 100000;
    for (int i = 0; fRemaining > fMinimumSpeed; ++i) {
        if (i == kLongestEstimate || !(fDt > 0.0f)) return VN_RAY_NO_HIT;
        float f = 0.0f;
        for (const VehicleWheel* p : m_apWheels) f += p->BrakeForce(w, 1.0f, 0.0f, fRemaining);
        IntegrateLinearVelocity(copy, fDt, dir * f);
        fDistance += std::sqrt((copy.linear * fDt).LengthSq3());
        const float fBefore = fRemaining;
        fRemaining = std::sqrt(copy.linear.LengthSq3());
        // Has to come before the check for slowing, because fRemaining has no sign. A step that
        // takes 2 m/s to -3 leaves 3, which looks like speeding up although the car has passed
        // through a standstill.
        if (copy.linear.Dot3(dir) < 0.0f) break;
        if (!(fRemaining < fBefore)) return VN_RAY_NO_HIT;
    }
    return fDistance;
}

// --- recording ---

VnPhysicsFrame* VehicleBody::AllocateFrames(uint32_t uiCount) { return new (std::nothrow) VehicleFrame[uiCount]; }

// The cast gives delete[] the type the array was made with. A class with larger frames, such as
// VehicleActorBody, has to override this together with AllocateFrames and GetFrame.
void VehicleBody::FreeFrames(VnPhysicsFrame** ppFrames)
{
    if (!ppFrames || !*ppFrames) return;
    delete[] static_cast<VehicleFrame*>(*ppFrames);
    *ppFrames = nullptr;
}

VnPhysicsFrame* VehicleBody::GetFrame(VnPhysicsFrame* pFrames, uint32_t uiIndex)
{
    // The cast sets the stride: stepping a base pointer would advance by the size of the base
    // frame and land inside a record.
    return static_cast<VehicleFrame*>(pFrames) + uiIndex;
}

// Stores the input targets, not the gliding values, together with each wheel's slip and the gear.
// Word A holds four pedals of 4 bits, the steering in bits 16 to 23 and the front side slips
// above; word B holds the rear side slips, the four forward slips from bit 8 and the gear from bit
// 24. ApplyInterpolatedFrame unpacks the same layout, so the two must change together.
void VehicleBody::RecordFrame(VnPhysicsFrame& frame)
{
    VnSgBodyNode::RecordFrame(frame);
    auto& f = static_cast<VehicleFrame&>(frame);
    const VehicleWheel* const* w = m_apWheels;
    uint32_t a = 0;
    a |= VnVehicleQuantize(m_fAcceleratorTarget, 0, 1, 4);
    a |= VnVehicleQuantize(m_fBrakeTarget, 0, 1, 4) << 4;
    a |= VnVehicleQuantize(m_fHandbrakeTarget, 0, 1, 4) << 8;
    a |= VnVehicleQuantize(m_fClutchTarget, 0, 1, 4) << 12;
    a |= VnVehicleQuantize(m_fSteeringTarget, -1, 1, 8) << 16;
    a |= VnVehicleQuantize(w[0]->m_fSideSlipAmount, 0, 1, 4) << 24;
    a |= VnVehicleQuantize(w[1]->m_fSideSlipAmount, 0, 1, 4) << 28;
    uint32_t b = f.m_uiWordB & 0xF0000000u; // bits 28-31 are not ours
    b |= VnVehicleQuantize(w[2]->m_fSideSlipAmount, 0, 1, 4);
    b |= VnVehicleQuantize(w[3]->m_fSideSlipAmount, 0, 1, 4) << 4;
    for (int i = 0; i < 4; ++i) b |= VnVehicleQuantize(w[i]->m_fForwardSlipAmount, 0, 1, 4) << (8 + 4 * i);
    const int32_t iGear = m_pEngine->m_iGear;
    b |= (static_cast<uint32_t>(iGear) & 7u) << 24;
    // Neutral has no place in three bits (it would read back as the top gear).
    if (iGear == VN_GEAR_NEUTRAL) b |= VN_FRAME_NEUTRAL_BIT;
    f.m_uiWordA = a;
    f.m_uiWordB = b;
}

// The base class blends the two frames by t, but the packed words are taken from frameA alone, so
// inputs, slips and gear change in steps.
void VehicleBody::ApplyInterpolatedFrame(const VnPhysicsFrame& frameA, const VnPhysicsFrame& frameB, float t)
{
    VnSgBodyNode::ApplyInterpolatedFrame(frameA, frameB, t);
    const auto& f = static_cast<const VehicleFrame&>(frameA);
    const uint32_t a = f.m_uiWordA, b = f.m_uiWordB;
    m_fSteeringTarget = VnVehicleDequantize((a >> 16) & 0xFF, -1, 1, 8);
    m_fAcceleratorTarget = VnVehicleDequantize(a & 0xF, 0, 1, 4);
    m_fBrakeTarget = VnVehicleDequantize((a >> 4) & 0xF, 0, 1, 4);
    m_fClutchTarget = VnVehicleDequantize((a >> 12) & 0xF, 0, 1, 4);
    m_fHandbrakeTarget = VnVehicleDequantize((a >> 8) & 0xF, 0, 1, 4);
    // A zero step recasts the struts and updates the wheels for the replayed pose. ClearForces
    // then drops what it added, so that replay does not push the body. With no time passing,
    // gliding inputs stay where they are, and of the pedals and steering only mode 1 takes up the
    // targets here.
    ApplyGravity(0.0f);
    ClearForces();
    VehicleWheel* const* w = m_apWheels;
    // Written after the pass above, so that nothing it computes can replace the recorded slips and
    // gear.
    w[0]->m_fSideSlipAmount = VnVehicleDequantize((a >> 24) & 0xF, 0, 1, 4);
    w[1]->m_fSideSlipAmount = VnVehicleDequantize((a >> 28) & 0xF, 0, 1, 4);
    w[2]->m_fSideSlipAmount = VnVehicleDequantize(b & 0xF, 0, 1, 4);
    w[3]->m_fSideSlipAmount = VnVehicleDequantize((b >> 4) & 0xF, 0, 1, 4);
    for (int i = 0; i < 4; ++i) w[i]->m_fForwardSlipAmount = VnVehicleDequantize((b >> (8 + 4 * i)) & 0xF, 0, 1, 4);
    m_pEngine->SetGear((b & VN_FRAME_NEUTRAL_BIT) ? VN_GEAR_NEUTRAL : static_cast<int32_t>((b >> 24) & 7u), 0);
}
