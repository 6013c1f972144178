/*
 * Turns the ground found under an axle's two mount points into forces on the car body and contact
 * data for its wheels. Update casts both rays from the predicted pose, works out both strut
 * forces, lets the anti-roll step trade force between the sides and then applies the result, with
 * SuspensionStrut carrying the values from stage to stage. The probe's hit and the extension
 * outlive Update: AddBottomOutContacts reads them to add solver contacts, and PlaceStrutNodes can
 * fall back on the stored local hit. Bind must come first, as Update does nothing without a
 * vehicle and both wheels.
 */
#include "physics/vehicles/VehicleAxle.h"

#include <algorithm>
#include <cmath>

#include "core/scene/VnSgTransformNode.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnContactManifold.h"
#include "physics/VnPhysicsMaths.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleWheel.h"

bool VehicleAxle::ms_bShowSuspensionText = true;

namespace
{
// The ray starts this far above the mount point, so that ground just above a
// fully compressed strut is still found.
constexpr float kRayLead = 0.2f;
// How far beyond a wheel's reach the ray keeps looking (the local hit).
constexpr float kRayBeyond = 20.2f;

// A car-actor body (category bit 1) is ground only while it keeps its barrier contacts.
int32_t StrutFilter(VnCollisionObject* pCandidate, void*)
{
    if (!(pCandidate->categoryBits & 0x2)) return 1;
    VnSgBodyNode* pBody = pCandidate->AsBodyNode();
    VehicleBody* pVehicle = pBody ? pBody->AsVehicle() : nullptr;
    return pVehicle ? static_cast<int32_t>(pVehicle->GetBarrierContacts()) : 1;
}

// Works from the node down to its descendants, since a child's world matrix builds on its
// parent's.
void UpdateSubtree(VnSgNode* pNode)
{
    pNode->UpdateWorldMatrix();
    for (VnSgNode* p = pNode->GetFirstChild(); p; p = p->GetNextSibling()) UpdateSubtree(p);
}
} // namespace

VehicleAxle::VehicleAxle()
{
    for (SuspensionStrut& s : m_Struts) s.m_Probe.SetCoherent(1);
}

// Starts each strut fully extended, so that a first Update in the air reads an extension speed of
// zero. The wheels are kept as plain pointers: after the vehicle replaces its wheels the axle has
// to be bound again.
void VehicleAxle::Bind(VehicleBody* pVehicle, VehicleWheel* pLeft, VehicleWheel* pRight)
{
    m_pVehicle = pVehicle;
    m_Struts[0].m_pWheel = pLeft;
    m_Struts[1].m_pWheel = pRight;
    for (SuspensionStrut& s : m_Struts) {
        s.m_fExtension = m_fSpringLength;
        s.m_Probe.SetFilter(&StrutFilter, nullptr);
    }
}

void VehicleAxle::SetMountPoints(const VnVector4& left, const VnVector4& right)
{
    m_Struts[0].m_vMountPoint.Set(left.x, left.y, left.z, 0.0f);
    m_Struts[1].m_vMountPoint.Set(right.x, right.y, right.z, 0.0f);
}

void VehicleAxle::Update(float fDt)
{
    if (!m_pVehicle || !m_Struts[0].m_pWheel || !m_Struts[1].m_pWheel) return;
    const float fSpringLength = m_fSpringLength;
    // A disabled axle runs this call with a spring length of zero: the extensions clamp to 0 and
    // the springs give no force, while the wheels still learn where the ground is. The real length
    // goes back in at the end, so an early return added in between would lose it.
    if (!m_bEnabled) m_fSpringLength = 0.0f;
    CastStrut(m_Struts[0], fDt);
    CastStrut(m_Struts[1], fDt);
    ComputeStrutForce(m_Struts[0]);
    ComputeStrutForce(m_Struts[1]);
    // Needs both forces computed and neither applied yet, as it takes part of one side's force off
    // the other.
    if (m_bAntiRoll) AntiRoll();
    ApplyStrutForce(m_Struts[0]);
    ApplyStrutForce(m_Struts[1]);
    m_fSpringLength = fSpringLength;
}

// The extension is the distance from mount to ground less the wheel radius, limited to the spring
// length. With the default 0.12 and 0.1 and a radius of 0.3 the reach is 0.52: ground 0.36 below
// the mount gives 0.06, ground at 0.45 gives 0.15, cut to 0.12, and ground at 0.6 is out of reach.
void VehicleAxle::CastStrut(SuspensionStrut& strut, float fDt)
{
    const VnMatrix44& m = m_pVehicle->m_PredictedMatrix;
    VehicleWheel& wheel = *strut.m_pWheel;
    const VnVector4 d = -VnVector4(m.vRowY.x, m.vRowY.y, m.vRowY.z, 0.0f);
    const float fReach = m_fDriveableExtension + m_fSpringLength + wheel.m_fRadius;
    const VnVector4 ray = d * (fReach + kRayBeyond);
    const VnVector4 start = VnPhysTransformPoint(strut.m_vMountPoint + VnVector4(0, kRayLead, 0), m);
    const VnVector4 mount = VnPhysTransformPoint(strut.m_vMountPoint, m);
    bool bContact = false;
    float e = m_fSpringLength;
    if (strut.m_Probe.CastRay(start, ray, m_pVehicle->m_uiSuspensionRayMask, m_pVehicle, 0, 0xFFFFFFFFu)) {
        const VnRayHit& hit = *strut.m_Probe.GetHit();
        const VnVector4 rel = hit.m_vPoint - m.vTran;
        // Stored even when the ground is out of reach, for PlaceStrutNodes.
        strut.m_vLocalHit = VnPhysInverseRotate(rel, m);
        const VnVector4 toHit = hit.m_vPoint - start;
        // Ground between the ray's start and the mount would give a negative length; it becomes 0
        // and ends as a fully compressed strut.
        const float h = std::max(0.0f, std::sqrt(toHit.LengthSq3()) - kRayLead);
        if (h <= fReach) {
            bContact = true;
            wheel.m_vContactPoint = hit.m_vPoint;
            wheel.m_vForcePoint = hit.m_vPoint;
            wheel.m_vContactNormal = hit.m_vNormal;
            e = h - wheel.m_fRadius;
            wheel.m_uiSurfaceFlags = VnVehicleSurfaceFlag(hit.m_pTriangle);
            // Ground in the driveable margin past the spring's length: the wheel keeps its
            // surface, but a spring at full length carries nothing.
            if (e > m_fSpringLength) wheel.m_uiSurfaceFlags |= e_SURFACE_FAKE;
            e = std::clamp(e, 0.0f, m_fSpringLength);
        }
    }
    // In the air the wheel gets the body's up axis as its normal and a point at full reach; the
    // zero surface flags are what tells the later steps that it is off the ground.
    if (!bContact) {
        wheel.m_vContactNormal = -d;
        wheel.m_uiSurfaceFlags = 0;
        wheel.m_vContactPoint = mount + d * fReach;
        wheel.m_vForcePoint = wheel.m_vContactPoint;
        e = m_fSpringLength;
    }
    // A zero step, as PlaceOnGround uses, takes over the new extension without any speed, which
    // avoids a division by zero and a false damper force.
    strut.m_fExtensionVelocity = fDt != 0.0f ? (e - strut.m_fExtension) / fDt : 0.0f;
    strut.m_fExtension = e;
    if (wheel.m_pStrutNode) {
        if (VnMatrix44* pLocal = wheel.m_pStrutNode->GetLocalMatrixForEdit()) {
            const VnVector4& mp = strut.m_vMountPoint;
            pLocal->vTran.Set(mp.x, mp.y - e, mp.z, 1.0f);
        }
    }
}

void VehicleAxle::ComputeStrutForce(SuspensionStrut& strut)
{
    const VehicleWheel& wheel = *strut.m_pWheel;
    if (!(wheel.m_uiSurfaceFlags & VN_GROUND_SURFACES)) {
        strut.m_vSpringForce.SetZero();
        strut.m_vTotalForce.SetZero();
        return;
    }
    // Scaling by mass and gravity factor lets the same strength and damping serve cars of
    // different weight.
    const float w = m_pVehicle->mass * m_pVehicle->gravityFactor;
    const VnVector4 n(wheel.m_vContactNormal.x, wheel.m_vContactNormal.y, wheel.m_vContactNormal.z, 0.0f);
    const float fSpring = (m_fSpringLength - strut.m_fExtension) * m_fSpringConstantMultiplier * m_fSpringStrength * w;
    // Holds the damper within the spring force, so that before anti-roll the total lies between
    // zero and twice the spring. With mass 1000, both factors 1, strength 30 and 0.06 of
    // compression the spring gives 1800; closing at 1 per second with damping 3.5 asks for 3500,
    // cut to 1800, so the total is 3600.
    const float fDamper = std::clamp(-strut.m_fExtensionVelocity * m_fSpringDamping * w, -fSpring, fSpring);
    strut.m_vSpringForce = n * fSpring;
    strut.m_vTotalForce = n * (fSpring + fDamper);
}

void VehicleAxle::AntiRoll()
{
    SuspensionStrut& left = m_Struts[0];
    SuspensionStrut& right = m_Struts[1];
    if (left.m_fExtension == m_fSpringLength && right.m_fExtension == m_fSpringLength) return;
    // q is the more compressed side, the left one on a tie.
    SuspensionStrut& q = right.m_fExtension < left.m_fExtension ? right : left;
    SuspensionStrut& p = &q == &left ? right : left;
    if (!(q.m_pWheel->m_uiSurfaceFlags & VN_GROUND_SURFACES)) return;
    // A difference of three quarters of the spring length moves the whole force: with 0.12,
    // extensions of 0.03 and 0.12 give 0.09 / 0.09 = 1. The factor can reach 1.33, and p's total
    // may turn negative and pull its corner of the body down.
    const float c =
        m_fSpringLength != 0.0f ? std::fabs(q.m_fExtension - p.m_fExtension) / (0.75f * m_fSpringLength) : 1.0f;
    p.m_vTotalForce -= q.m_vTotalForce * c;
}

void VehicleAxle::ApplyStrutForce(SuspensionStrut& strut)
{
    if (!m_bApplyForces) return;
    // The lever arm is taken in the same predicted pose that the ray was cast from.
    const VnVector4 r =
        VnPhysTransformPoint(strut.m_vMountPoint, m_pVehicle->m_PredictedMatrix) - m_pVehicle->m_vPredictedCentre;
    m_pVehicle->AddForceAtOffset(strut.m_vTotalForce, r);
    // The wheel is given the spring part alone, without damper or anti-roll.
    strut.m_pWheel->m_vSpringForce = strut.m_vSpringForce;
}

void VehicleAxle::AddBottomOutContacts(CollisionQuery* pWorld)
{
    // A disabled axle leaves its extensions at 0, which would look like bottomed-out struts below.
    if (!m_bEnabled || !m_pVehicle || !pWorld) return;
    // The present pose, not the predicted one of the ray, so the tyre may still be above the hit;
    // the gap test then skips the strut.
    const VnMatrix44 body = m_pVehicle->BodyMatrix(m_pVehicle->position, m_pVehicle->rotation);
    const VnVector4 d = -VnVector4(body.vRowY.x, body.vRowY.y, body.vRowY.z, 0.0f);
    for (int i = 0; i < 2; ++i) {
        SuspensionStrut& strut = m_Struts[i];
        // The exact comparison works because the clamp in CastStrut yields 0 itself at full
        // compression.
        if (!strut.m_pWheel || !strut.m_Probe.HasHit() || strut.m_fExtension != 0.0f) continue;
        const VnRayHit& hit = *strut.m_Probe.GetHit();
        if (!hit.m_pObject) continue;
        const VnVector4 b = VnPhysTransformPoint(strut.m_vMountPoint, body) + d * strut.m_pWheel->m_fRadius;
        const VnVector4 gap = b - hit.m_vPoint;
        if (!(gap.Dot3(hit.m_vNormal) < 0.0f)) continue;
        const float fDepth = std::sqrt(gap.LengthSq3());
        // One manifold per axle with the hit object; the keys lie below the
        // triangle keys of the narrow phase (never negative).
        VnContactManifold* pManifold = pWorld->GetManifold(hit.m_pObject, m_pVehicle, m_pVehicle->AxleKey(this));
        if (!pManifold) continue;
        // The face normal is stored in the mesh's frame: turned into the
        // world with the hit object's transform, so a moved or turned mesh
        // pushes the right way.
        // A convex ground (a box floor) has no triangle: its own surface
        // normal at the hit holds the tyre up the same way.
        const VnVector4 face =
            hit.m_pTriangle ? VnPhysMulRows(hit.m_pTriangle->faceNormal, hit.m_pObject->worldTransform) : hit.m_vNormal;
        VnContactPoint* p = pManifold->AddContactPoint(m_pVehicle, -face, hit.m_vPoint, b, fDepth);
        if (!p) continue;
        // The mark lets VehicleBody::OnContactManifold leave this point out of what it reports to
        // the listener.
        p->userData = m_pVehicle->OwnContactMark();
        p->triangle = hit.m_pTriangle;
        p->debugColour = 0xFFFF0000u;
        p->restitution = p->friction = p->secondFriction = 0.0f;
        p->flags |= VN_CONTACT_NO_CORRECTION | VN_CONTACT_DROP;
    }
}

void VehicleAxle::PlaceStrutNodes()
{
    if (!m_pVehicle) return;
    for (SuspensionStrut& strut : m_Struts) {
        VehicleWheel* pWheel = strut.m_pWheel;
        if (!pWheel) continue;
        float e = m_fSpringLength;
        // With a node the probe is cast afresh from the body's current transform and its earlier
        // hit is replaced. m_fExtension stays as it was, so the next damper speed is not
        // disturbed.
        if (m_pVehicle->attachedNode) {
            // The node carries the body's world transform (its local matrix is
            // written from it whenever the body moves).
            const VnMatrix44& n = m_pVehicle->worldTransform;
            const VnVector4 down = -VnVector4(n.vRowY.x, n.vRowY.y, n.vRowY.z, 0.0f);
            const VnVector4 start = VnPhysTransformPoint(strut.m_vMountPoint + VnVector4(0, kRayLead, 0), n);
            const VnVector4 ray = down * (pWheel->m_fRadius + m_fDriveableExtension + m_fSpringLength + kRayBeyond);
            if (strut.m_Probe.CastRay(start, ray, m_pVehicle->m_uiSuspensionRayMask, m_pVehicle, 0, 0xFFFFFFFFu)) {
                const VnVector4 toHit = strut.m_Probe.GetHit()->m_vPoint - start;
                e = std::sqrt(toHit.LengthSq3()) - kRayLead - pWheel->m_fRadius;
            }
        } else if (strut.m_Probe.HasHit()) {
            // Measured from the mount itself, so there is no lead to take off here.
            const VnVector4 toHit = strut.m_vLocalHit - strut.m_vMountPoint;
            e = std::min(std::sqrt(toHit.LengthSq3()) - pWheel->m_fRadius, m_fSpringLength);
        }
        e = std::clamp(e, 0.0f, m_fSpringLength);
        if (pWheel->m_pStrutNode) {
            if (VnMatrix44* pLocal = pWheel->m_pStrutNode->GetLocalMatrixForEdit()) {
                const VnVector4& mp = strut.m_vMountPoint;
                pLocal->vTran.Set(mp.x, mp.y - e, mp.z, 1.0f);
            }
            UpdateSubtree(pWheel->m_pStrutNode);
        }
    }
}

void VehicleAxle::ClearHits()
{
    for (SuspensionStrut& s : m_Struts) s.m_Probe.ClearHit();
}

void VehicleAxle::OnBroadphaseChanged(CollisionQuery* pWorld, bool bInBroadphase)
{
    for (SuspensionStrut& s : m_Struts) s.m_Probe.SetWorld(pWorld, bInBroadphase ? 1 : 0);
}
