/*
 * Turns one wheel's ground contact into forces on the vehicle, and into slip amounts and angles
 * for effects and display. Update runs a fixed chain: load, steering frame, ground velocity, slip
 * angle, forces, then application to the body; each step reads members the earlier ones wrote. The
 * contact, spring force, static load, drive torque and pedal inputs are read here but not worked
 * out, so they must be set beforehand. The arcade wheel has its own load and force steps but
 * shares DriveForce and BrakeForce. UpdateNodes then copies the resulting angles to the scene.
 */
#include "physics/vehicles/VehicleWheel.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/scene/VnSgTransformNode.h"
#include "physics/VnPhysicsMaths.h"
#include "physics/vehicles/VehicleBody.h"

namespace
{
constexpr float kPi = 3.14159265f;

// Zero for zero, so a wheel that is not turning gets neither brake force nor drag from BrakeForce.
float Sign(float f) { return f > 0.0f ? 1.0f : (f < 0.0f ? -1.0f : 0.0f); }

// Null for a missing node or one of another kind; the cast is valid because the kind was tested
// first.
VnSgTransformNode* AsWheelTransformNode(VnSgNode* pNode)
{
    if (!pNode || !pNode->IsKindOf(VnSgTransformNode::ms_pTypeRecord)) return nullptr;
    return static_cast<VnSgTransformNode*>(pNode);
}
} // namespace

void VehicleWheel::Reset()
{
    m_fLoad = 0.0f;
    m_uiSurfaceFlags = 0;
    m_vContactPoint.SetZero();
    m_vForcePoint.SetZero();
    m_vContactNormal.SetZero();
    m_vSpringForce.SetZero();
    m_vForceOffset.SetZero();
    m_vSideForce.SetZero();
    m_vLongitudinalForceVector.SetZero();
    VnSgTransformNode* pStrut = m_pStrutNode;
    VnSgTransformNode* pWheel = m_pWheelNode;
    // Init puts the radius and half width back to their defaults, so the nodes are bound again
    // afterwards to measure them from the model.
    Init(m_pVehicle);
    BindNodes(pStrut, pWheel);
}

// Takes the tuning values from a newly made wheel, so the defaults are kept in one place, the
// class itself. The contact fields, the force vectors and the nodes are left alone; Reset clears
// the first two.
void VehicleWheel::Init(VehicleBody* pVehicle)
{
    VehicleWheel defaults;
    m_pVehicle = pVehicle;
    m_fRadius = defaults.m_fRadius;
    m_fHalfWidth = defaults.m_fHalfWidth;
    m_fMaxSteerAngle = defaults.m_fMaxSteerAngle;
    m_fFriction = defaults.m_fFriction;
    m_fHandbrakeFriction = defaults.m_fHandbrakeFriction;
    m_fRollingRadius = defaults.m_fRollingRadius;
    m_fLongitudinalFriction = defaults.m_fLongitudinalFriction;
    m_fRollingDrag = defaults.m_fRollingDrag;
    m_fBrakeTorque = defaults.m_fBrakeTorque;
    m_fHandbrakeTorque = defaults.m_fHandbrakeTorque;
    m_fHandbrakeInfluence = defaults.m_fHandbrakeInfluence;
    m_Tyre.SetDefaults(0);
    m_HandbrakeTyre.SetDefaults(1);
    m_fSpinAngle = m_fSteerInput = m_fSteerAngle = m_fDriveTorque = 0.0f;
    m_fAngularVelocity = m_fVisualAngularVelocity = m_fMaxAngularVelocity = 0.0f;
    m_bLimitAngularVelocity = false;
    m_fBrake = m_fHandbrake = 0.0f;
    m_fSideSlipForce = m_fSideSlipAmount = m_fForwardSlipForce = m_fForwardSlipAmount = 0.0f;
    m_fStaticLoad = m_fGroundSpeed = m_fSlipAngle = 0.0f;
    m_fLongitudinalForce = m_fLateralForce = m_fLateralDemand = m_fLongitudinalDemand = 0.0f;
    m_fHandbrakeLateralForce = m_fLoad = 0.0f;
    m_vLateralAxis.SetZero();
    m_vNormalCopy.SetZero();
    m_vForwardAxis.SetZero();
    m_vVelocityDirection.SetZero();
    m_vNormalCrossVelocity.SetZero();
    m_fSteerMultiplier = 1.0f;
}

// The wheel node is bound only along with a strut. Without both nodes, or without a model under
// the wheel, the radius and half width stay as they were.
void VehicleWheel::BindNodes(VnSgNode* pStrut, VnSgNode* pWheel)
{
    m_pStrutNode = AsWheelTransformNode(pStrut);
    m_pWheelNode = m_pStrutNode ? AsWheelTransformNode(pWheel) : nullptr;
    if (!m_pStrutNode || !m_pWheelNode) return;
    // The box of the entities under the wheel node: each one's model box
    // brought into the wheel node's frame through the local matrices between.
    VnAabb box;
    box.SetEmpty();
    bool bAny = false;
    struct Walk
    {
        static void Add(VnSgNode* pNode, VnSgNode* pWheel, VnAabb& b, bool& bAny)
        {
            for (VnSgNode* p = pNode->GetFirstChild(); p; p = p->GetNextSibling()) {
                VnAabb model;
                VnSgTransformNode* pT = AsWheelTransformNode(p);
                if (pT && pT->GetModelBox(model)) {
                    // All eight corners are carried over, because after a rotation any of them may
                    // be the outermost.
                    for (int i = 0; i < 8; ++i) {
                        VnVector4 c((i & 1) ? model.m_vMax.x : model.m_vMin.x,
                                    (i & 2) ? model.m_vMax.y : model.m_vMin.y,
                                    (i & 4) ? model.m_vMax.z : model.m_vMin.z, 0.0f);
                        // Climbs from the entity up to the wheel node but leaves out that node's
                        // own matrix, so its current spin does not alter the measured size.
                        for (VnSgNode* pUp = p; pUp && pUp != pWheel; pUp = pUp->GetParent())
                            if (VnSgTransformNode* pU = AsWheelTransformNode(pUp))
                                c = VnPhysTransformPoint(c, *pU->GetLocalMatrix());
                        b.AddPoint(c);
                    }
                    bAny = true;
                }
                Add(p, pWheel, b, bAny);
            }
        }
    };
    Walk::Add(m_pWheelNode, m_pWheelNode, box, bAny);
    if (!bAny) return;
    // The axle lies along x, as in UpdateNodes, so the height gives the radius and the x extent
    // the width. The rolling radius that DriveForce uses is not changed here.
    m_fRadius = (box.m_vMax.y - box.m_vMin.y) * 0.5f;
    m_fHalfWidth = (box.m_vMax.x - box.m_vMin.x) * 0.5f;
}

float VehicleWheel::BrakeForce(float fOmega, float fBrake, float fHandbrake, float fSpeed) const
{
    const float s = Sign(fOmega);
    // The stronger of the two brakes counts, not their sum: 2000 x 0.5 against 3000 x 1 gives
    // 3000. Both this and the drag act against the spin.
    return -s * std::max(m_fBrakeTorque * fBrake, m_fHandbrakeTorque * fHandbrake) - m_fRollingDrag * s * fSpeed;
}

void VehicleWheel::ComputeLoad()
{
    if (!m_uiSurfaceFlags) {
        m_fLoad = 0.0f;
        return;
    }
    // Takes the spring force along the contact normal, from 0 up to the static load. With a static
    // load of 4000 a spring push of 5000 counts as 4000, so a hard landing adds no grip.
    m_fLoad = std::max(0.0f, std::min(m_vContactNormal.Dot3(m_vSpringForce), m_fStaticLoad));
}

// Needs a vehicle and the velocity direction, both seen to by Update before the call.
void VehicleWheel::ComputeSlipAngle()
{
    const VnVector4 local = VnPhysInverseRotate(m_vVelocityDirection, m_pVehicle->m_PredictedMatrix);
    float a = std::atan2(-local.x, -local.z) - m_fSteerAngle;
    // Folds the angle into a quarter turn either way, so that driving forwards and backwards are
    // treated alike: 170 degrees becomes 10 and -170 becomes -10. Unsteered motion along (0.1, 0,
    // 1) gives about -174.3, folded to -5.7; the negative sine then makes a side force against the
    // drift to +x.
    if (a > kPi * 0.5f) {
        a = kPi - a;
    } else if (a < -kPi * 0.5f) {
        a = -kPi - a;
    }
    m_fSlipAngle = a;
}

// Besides returning the drive force it sets both angular velocities from the ground speed, so it
// must run before BrakeForce is given m_fAngularVelocity.
float VehicleWheel::DriveForce(float& fExtra)
{
    float fDrive = m_fDriveTorque / m_fRollingRadius;
    const float fForwardSpeed = m_vForwardAxis.Dot3(m_vVelocityDirection * m_fGroundSpeed);
    // The visible spin uses the model's radius and the other the rolling radius: at 20 m/s, radii
    // of 0.4 and 0.32 give 50 and 62.5 radians a second.
    m_fVisualAngularVelocity = fForwardSpeed / m_fRadius;
    m_fAngularVelocity = fForwardSpeed / m_fRollingRadius;
    const float w = m_fAngularVelocity;
    fExtra = 0.0f;
    // The limit's sign gives its direction: 100 is passed at 120, and -30 is passed at -40 but not
    // at -20 or at any forward spin.
    const bool bPastMax = (m_fMaxAngularVelocity >= 0.0f && w > m_fMaxAngularVelocity) ||
                          (m_fMaxAngularVelocity < 0.0f && w < m_fMaxAngularVelocity);
    if (m_bLimitAngularVelocity && bPastMax) {
        // Past the limit the drive is cut, and fExtra hands back the full brake torque against the
        // spin.
        fDrive = 0.0f;
        fExtra = -m_fBrakeTorque * Sign(w);
    }
    return fDrive;
}

// Works out what the tyres would need, then limits it by load and grip. The demands keep the
// unlimited values, so the slip forces at the end are what the limits took away.
void VehicleWheel::ComputeForces()
{
    const bool bDriveable = (m_uiSurfaceFlags & VN_GROUND_SURFACES) != 0;
    const float a = m_fSlipAngle;
    const float fDegrees = a * 180.0f / kPi;
    // Has no sign, so the direction of the side force must come from the tyre's result.
    const float fSlipSpeed = std::fabs(std::sin(a) * m_fGroundSpeed);
    // a. The handbrake tyre.
    m_fHandbrakeLateralForce = 0.0f;
    if (bDriveable) {
        m_HandbrakeTyre.m_fLoad = m_fLoad;
        // The tyre is given degrees, while m_fSlipAngle is in radians.
        m_HandbrakeTyre.m_fSlipAngle = fDegrees;
        m_HandbrakeTyre.m_fLongitudinalSlip = 0.0f;
        m_HandbrakeTyre.Evaluate();
        m_fHandbrakeLateralForce = fSlipSpeed * m_HandbrakeTyre.m_fLateralForce;
    }
    // b. Lateral.
    if (bDriveable) {
        m_fLateralDemand = std::sin(a) * m_fGroundSpeed * m_fLoad;
        // At low speed the demand serves as the force, and it fades to zero with the sideways
        // speed.
        if (m_fGroundSpeed < VN_TYRE_MODEL_SPEED) {
            m_fLateralForce = m_fLateralDemand;
        } else {
            m_Tyre.m_fLoad = m_fLoad;
            m_Tyre.m_fSlipAngle = fDegrees;
            m_Tyre.m_fLongitudinalSlip = 0.0f;
            m_Tyre.Evaluate();
            m_fLateralForce = fSlipSpeed * m_Tyre.m_fLateralForce;
        }
    } else {
        m_fLateralForce = m_fLateralDemand = 0.0f;
    }
    // c. Longitudinal.
    if (bDriveable) {
        float fExtra = 0.0f;
        const float fDrive = DriveForce(fExtra);
        const float fBrake = BrakeForce(m_fAngularVelocity, m_fBrake, m_fHandbrake, m_fGroundSpeed);
        m_fLongitudinalDemand = m_fLongitudinalForce = fDrive + fBrake + fExtra;
    } else {
        m_fLongitudinalDemand = m_fLongitudinalForce = 0.0f;
    }
    // The torque is used up by one step, on the ground or off it, and has to be set again before
    // the next.
    m_fDriveTorque = 0.0f;
    // d. Friction limits.
    const float mu = m_fFriction;
    const float fBonus = m_pVehicle ? m_pVehicle->m_fGripBonus : 0.0f;
    float g;
    const float h = m_fHandbrake;
    if (h > 0.0f) {
        const float k = 1.0f - h;
        // Done after the brake force has used the spin. Off driveable ground DriveForce does not
        // renew the spin, so this repeats on the old value: with h at 0.25, 40 becomes 30, then
        // 22.5.
        m_fAngularVelocity *= k;
        m_fVisualAngularVelocity *= k;
        m_fLateralForce = m_fHandbrakeLateralForce + k * (m_fLateralForce - m_fHandbrakeLateralForce);
        // With h at 1, k is 0 and the grip is the handbrake's alone, bonus gone. With mu 1,
        // handbrake friction 0.6, no bonus and h at 0.25 it is 0.6 + 0.75 x 0.4 = 0.9.
        g = m_fHandbrakeFriction + k * (mu + fBonus - m_fHandbrakeFriction);
    } else {
        // Driving hard costs side grip. With mu 1 and a bonus of 0.1, a force of 1500 gives 0.85 +
        // 0.25 x 0.5 = 0.975; from 3000 up it is 0.85, and braking takes nothing away.
        const float c = std::clamp(m_fLongitudinalForce / 3000.0f, 0.0f, 1.0f);
        g = 0.85f * mu + (mu + fBonus - 0.85f * mu) * (1.0f - c);
    }
    const float fLateralLimit = m_fLoad * g;
    m_fLateralForce = std::clamp(m_fLateralForce, -fLateralLimit, fLateralLimit);
    m_fSideSlipForce = m_fLateralDemand - m_fLateralForce;
    const float fLongitudinalLimit = m_fLongitudinalFriction * m_fLoad;
    m_fLongitudinalForce = std::clamp(m_fLongitudinalForce, -fLongitudinalLimit, fLongitudinalLimit);
    m_fForwardSlipForce = m_fLongitudinalDemand - m_fLongitudinalForce;
}

void VehicleWheel::Update(float fDt)
{
    VehicleBody* pVehicle = m_pVehicle;
    if (!pVehicle) return;
    // 1. Where the forces act.
    m_vForcePoint = m_vContactPoint + VnPhysMulRows(m_vForceOffset, pVehicle->worldTransform);
    // 2. Load.
    ComputeLoad();
    // 3. The steering frame: the predicted rotation turned about the normal.
    m_fSteerAngle = m_fMaxSteerAngle * m_fSteerMultiplier * m_fSteerInput;
    const VnVector4 n(m_vContactNormal.x, m_vContactNormal.y, m_vContactNormal.z, 0.0f);
    VnMatrix44 turn = VnMatrix44::MakeIdentity();
    turn.SetRotationAxis(n, m_fSteerAngle);
    const VnVector4 steeredZ = VnPhysMulRows(pVehicle->m_PredictedMatrix.vRowZ, turn);
    // On level ground with the body's z along (0, 0, 1) this gives +x, and the second cross
    // product gives +z back. Both axes lie in the ground plane even when the body pitches.
    m_vLateralAxis = n.Cross3(steeredZ);
    m_vNormalCopy = n;
    m_vForwardAxis = m_vLateralAxis.Cross3(n);
    // 4. The contact point's velocity in the ground plane.
    const VnVector4 r = m_vForcePoint - pVehicle->m_PredictedMatrix.vTran;
    const VnVector4 rr(r.x, r.y, r.z, 0.0f);
    VnVector4 v = pVehicle->linearVelocity + pVehicle->angularVelocity.Cross3(rr);
    // Removes the part of the velocity along the normal, so bouncing on the spring does not count
    // as slip.
    v -= n * n.Dot3(v);
    v.w = 0.0f;
    m_fGroundSpeed = std::sqrt(v.LengthSq3());
    // Nearly at rest there is no direction to divide out, so the forward axis stands in for it.
    m_vVelocityDirection = m_fGroundSpeed > 0.0001f ? v * (1.0f / m_fGroundSpeed) : m_vForwardAxis;
    m_vNormalCrossVelocity = n.Cross3(m_vVelocityDirection);
    // 5, 6.
    ComputeSlipAngle();
    ComputeForces();
    // 7. Slip amounts for effects.
    const float fSide = std::fabs(m_fSideSlipForce);
    // Rises from 0 at 10000 to 1 at 50000; 30000 gives 0.5.
    m_fSideSlipAmount = fSide > 50000.0f ? 1.0f : (fSide > 10000.0f ? (fSide - 10000.0f) * 0.000025f : 0.0f);
    const float fForward = std::fabs(m_fForwardSlipForce);
    m_fForwardSlipAmount = fForward > 10000.0f ? 1.0f : (fForward > 0.0f ? fForward / 10000.0f : 0.0f);
    // 8. Apply.
    if (m_uiSurfaceFlags) {
        const VnVector4 offset = m_vForcePoint - pVehicle->m_vPredictedCentre;
        if (m_fLateralForce != 0.0f) {
            m_vSideForce = m_vLateralAxis * m_fLateralForce;
            pVehicle->AddForceAtOffset(m_vSideForce, offset);
        } else {
            // With no force the vector holds the bare axis, so its length is then not a force.
            m_vSideForce = m_vLateralAxis;
        }
        if (m_fLongitudinalForce != 0.0f) {
            m_vLongitudinalForceVector = m_vForwardAxis * m_fLongitudinalForce;
            pVehicle->AddForceAtOffset(m_vLongitudinalForceVector, offset);
        } else {
            m_vLongitudinalForceVector = m_vForwardAxis;
        }
    }
    // Kept within range both ways whatever the speed (one subtraction would
    // not do after a long fast frame).
    m_fSpinAngle = std::fmod(m_fSpinAngle + m_fVisualAngularVelocity * fDt, VN_WHEEL_SPIN_RANGE);
    // An infinite sum makes fmod return NaN, which would otherwise carry over into each later
    // step.
    if (!std::isfinite(m_fSpinAngle)) m_fSpinAngle = 0.0f;
}

void VehicleWheel::UpdateNodes()
{
    if (m_pWheelNode) {
        if (VnMatrix44* pLocal = m_pWheelNode->GetLocalMatrixForEdit()) {
            // The translation is saved and put back, so the wheel stays in its place whatever
            // MakeRotationAxis writes there.
            const VnVector4 tran = pLocal->vTran;
            pLocal->MakeRotationAxis(VnVector4(1, 0, 0), m_fSpinAngle);
            pLocal->vTran = tran;
        }
    }
    if (m_pStrutNode) {
        if (VnMatrix44* pLocal = m_pStrutNode->GetLocalMatrixForEdit()) {
            const VnVector4 tran = pLocal->vTran;
            pLocal->MakeRotationAxis(VnVector4(0, 1, 0), m_fSteerAngle);
            pLocal->vTran = tran;
        }
    }
}

// --- the arcade car's wheel ---

void VehicleActorWheel::ComputeLoad() { m_fLoad = m_uiSurfaceFlags ? m_fStaticLoad : 0.0f; }

// Unlike the plain wheel, this one scales the tyre force by the grip instead of limiting the
// result by it, so the slip forces at the end are reports and hold nothing back.
void VehicleActorWheel::ComputeForces()
{
    const bool bDriveable = (m_uiSurfaceFlags & VN_GROUND_SURFACES) != 0;
    const float h = m_fHandbrake;
    const float a = m_fSlipAngle;
    // 1. Longitudinal, with the handbrake braking while the wheel rolls nearly straight.
    if (bDriveable) {
        float fExtra = 0.0f;
        const float fDrive = DriveForce(fExtra);
        const float fDegrees = std::fabs(a) * 57.29578f;
        // The handbrake slows the car less as it slides: with h at 1, 5 degrees of slip leaves 2/3
        // and 15 degrees or more leaves none.
        const float s = h > 0.0f && fDegrees < 15.0f ? (1.0f - fDegrees / 15.0f) * h : 0.0f;
        const float c = std::clamp(s + m_fBrake, 0.0f, 1.0f);
        // The handbrake's share is in c as well as s, so it also works through the brake torque.
        // With s at 2/3 and the pedal at 0.5, c is held at 1.
        const float fBrake = BrakeForce(m_fAngularVelocity, c, s, m_fGroundSpeed);
        m_fLongitudinalDemand = m_fLongitudinalForce = fDrive + fBrake + fExtra;
    } else {
        m_fLongitudinalDemand = m_fLongitudinalForce = 0.0f;
    }
    m_fDriveTorque = 0.0f;
    // 2. Lateral: the demand while slow, else both tyres blended by the handbrake.
    if (bDriveable) {
        m_fLateralDemand = std::sin(a) * m_fGroundSpeed * m_fLoad;
        // With the handbrake pulled, a threshold of its own decides when the tyres take over from
        // the plain demand.
        if ((m_fGroundSpeed < VN_TYRE_MODEL_SPEED && h == 0.0f) || (h > 0.0f && m_fGroundSpeed < 0.44704f)) {
            m_fLateralForce = m_fLateralDemand;
        } else {
            const float fDegrees = a * 180.0f / kPi;
            for (TyreModel* pTyre : {&m_Tyre, &m_HandbrakeTyre}) {
                pTyre->m_fLoad = m_fLoad;
                pTyre->m_fSlipAngle = fDegrees;
                pTyre->m_fLongitudinalSlip = 0.0f;
                pTyre->Evaluate();
            }
            const float k = m_fHandbrakeInfluence * h;
            const float fBonus = m_pVehicle ? m_pVehicle->m_fGripBonus : 0.0f;
            // With an influence of 0.5 and h at 1, k is 0.5 and both the frictions and the tyre
            // forces are mixed half and half. The bonus is added whole, where the plain wheel
            // fades it out with the handbrake.
            m_fLateralForce = ((1.0f - k) * m_fFriction + k * m_fHandbrakeFriction + fBonus) *
                              ((1.0f - k) * m_Tyre.m_fLateralForce + k * m_HandbrakeTyre.m_fLateralForce);
        }
        if (h != 0.0f) {
            m_fAngularVelocity *= 1.0f - h;
            m_fVisualAngularVelocity *= 1.0f - h;
        }
    } else {
        m_fLateralForce = m_fLateralDemand = 0.0f;
    }
    // 3. Slip forces; 4. no friction clamp.
    m_fSideSlipForce = m_fLateralDemand - m_fLateralForce;
    if (h > 0.001f) {
        const float v = m_fGroundSpeed;
        // Fades in over 35 m/s: at 32.5 it is 0.5, which gives 3250 with the handbrake full on.
        // The most is 6500, so Update's forward slip amount then stays at or below 0.65.
        const float r = v > 50.0f ? 1.0f : (v <= 15.0f ? 0.0f : (v - 15.0f) * 0.028571429f);
        m_fForwardSlipForce = h * 6500.0f * r;
    } else {
        // The demand beyond the friction limit: 5000 against a limit of 4000 reports 1000, while
        // the applied force stays 5000.
        m_fForwardSlipForce = std::max(0.0f, std::fabs(m_fLongitudinalDemand) - m_fLongitudinalFriction * m_fLoad);
    }
}
