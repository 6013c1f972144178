// The sensor test of one sensor slot against one candidate actor: range,
// horizontal and vertical field of view, the attenuation at the edges, the
// line of sight, and the growth of the detection level.
#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"

namespace actor_sensors
{
using namespace vn_actor;

// Both vectors must be of unit length. Rounding can push their dot product just past 1, where acos
// gives NaN, hence the clamp.
float AngleDegrees(const VnVector4& a, const VnVector4& b)
{
    return std::acos(std::clamp(a.Dot3(b), -1.0f, 1.0f)) * kRadToDeg;
}
} // namespace actor_sensors

using namespace actor_sensors;

bool VnActorSensor::IsInRange(const VnVector4& offset, const VnVector4& observer) const
{
    if (!m_pDef) return false;
    const float fSq = offset.LengthSq3();
    if (auto* pHeld = VnNodeAs<VnSgActorNode>(m_detected.Get())) {
        VnVector4 held = pHeld->GetEntityWorldMatrix().vTran - observer;
        held.w = 0.0f;
        // Only a strictly farther candidate loses to the held actor. An equal distance passes, so
        // the held actor itself can be tested again.
        if (fSq > held.LengthSq3()) return false;
    }
    return fSq <= m_pDef->m_fDistance * m_pDef->m_fDistance;
}

float VnActorSensor::HorizontalAngle(const VnVector4& facing, const VnVector4& offset)
{
    return AngleDegrees(VnActorLevelUnit(facing), VnActorLevelUnit(offset));
}

float VnActorSensor::VerticalAngle(const VnVector4& offset, const VnVector4& facing)
{
    // Both vectors share x and z, so only their heights set the angle. With facing.y 0, an offset
    // of (3, 4, 0) becomes (0.6, 0.8, 0) against (1, 0, 0): acos(0.6), about 53 degrees.
    VnVector4 v(offset.x, offset.y, offset.z, 0.0f), level(offset.x, facing.y, offset.z, 0.0f);
    VnActorNormalise(v);
    VnActorNormalise(level);
    return AngleDegrees(v, level);
}

int VnActorSensor::AttenuationIndex(float fAngle, float fHalfFov)
{
    // Closeness to the centre, 0 at the edge and 1 at the centre, in six even bands.
    if (!(fHalfFov > 0.0f)) return 5;
    const float c = std::clamp(1.0f - fAngle / fHalfFov, 0.0f, 1.0f);
    // With a half angle of 60, an angle of 15 gives 0.75 * 6 = 4.5 and so band 4; dead centre
    // gives 6, which the minimum brings back to 5.
    return std::min(5, static_cast<int>(c * 6.0f));
}

int VnActorSensor::TestTarget(VnSgActorNode& observer, VnSgActorNode& candidate, float fDt)
{
    if (!m_pDef || !observer.GetEntityTransform() || !candidate.GetEntityTransform()) return 0;
    VnMatrix44 head;
    observer.GetHeadMatrix(head);
    const VnVector4 facing(head.vRowZ.x, head.vRowZ.y, head.vRowZ.z, 0.0f);
    const VnVector4 from = observer.GetEntityWorldMatrix().vTran;
    VnVector4 offset = candidate.GetEntityWorldMatrix().vTran - from;
    offset.w = 0.0f;
    if (!IsInRange(offset, VnVector4(from.x, from.y, from.z, 0.0f))) return 0;
    float k = 1.0f;
    // A sensor of exactly 360 degrees skips the vertical test and the attenuation as well, so k
    // stays 1.
    if (m_pDef->m_fFovX != 360.0f) {
        const float fHorizontal = HorizontalAngle(facing, offset);
        if (fHorizontal > 0.5f * m_pDef->m_fFovX) return 0;
        if (VerticalAngle(offset, facing) > 0.5f * m_pDef->m_fFovY) return 0;
        if (m_pDef->m_uiAttenuateDetection) k = kAttenuation[AttenuationIndex(fHorizontal, 0.5f * m_pDef->m_fFovX)];
    }
    if (!observer.Perception().HasLineOfSight(candidate)) return 0;
    const float fDistanceSq = m_pDef->m_fDistance * m_pDef->m_fDistance;
    // The threshold grows with the squared distance: with a warm-up of 2 and a range of 10, a
    // target 5 away needs 2 * 25 / 100 = 0.5. Reaching it lifts the level straight to the full
    // warm-up.
    const float fThreshold = fDistanceSq > 0.0f ? m_pDef->m_fWarmUp * offset.LengthSq3() / fDistanceSq : 0.0f;
    if (std::isfinite(fDt) && fDt > 0.0f) m_fLevel += fDt * k;
    if (m_fLevel >= fThreshold) m_fLevel = m_pDef->m_fWarmUp;
    m_detected = &candidate;
    // 1 means seen in this call, even while the level is still below the threshold.
    return 1;
}

bool VnActorPerception::HasLineOfSight(const VnSgActorNode& candidate) const
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
    if (!pWorld) return true;
    const float h = m_actor.AI().AlertLevel() != ACTOR_ALERT_GREEN ? 1.5f : 0.5f;
    const VnVector4 a = m_actor.GetEntityWorldMatrix().vTran, b = candidate.GetEntityWorldMatrix().vTran;
    const VnVector4 from(a.x, a.y + h, a.z, 0.0f);
    // The difference is taken between the unraised positions, so the ray is lifted by h at both
    // ends.
    const VnVector4 delta(b.x - a.x, b.y - a.y, b.z - a.z, 0.0f);
    VnRayHit hit;
    pWorld->RayCast(&hit, &from, &delta, 1u, 0x10000u, 0);
    return !hit.HasHit();
}
