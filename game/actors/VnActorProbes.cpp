// The actor's environment probes ahead of it: a wall at knee height, the
// ground one and two metres ahead and the edge of a ledge, turned into the
// frame's probe results (distances, drops, bodies and triangles hit), and the
// ledge stop of the player. (The ground under the actor is cast by the
// locomotion, ProbeGround.)
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/object/VnApplicationBase.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "render/debugdraw/VnDebugManager.h"

namespace actor_probes
{
using namespace vn_actor;

struct Cast
{
    VnVector4 from, to;
    VnRayHit hit;
    bool bCast = false;
    bool Hit() const { return bCast && hit.HasHit(); }
};

void CastSegment(CollisionQuery& world, Cast& c, const VnVector4& from, const VnVector4& to)
{
    c.from = from;
    c.to = to;
    const VnVector4 delta(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    c.hit = VnRayHit();
    world.RayCast(&c.hit, &from, &delta, 1u, 0xFFFFFFFFu, 0);
    c.bCast = true;
}
} // namespace actor_probes

using namespace actor_probes;

void VnSgActorNode::ProbeSurroundings()
{
    VnActorProbeResults& r = m_Physics.m_current;
    // The ground under the actor stays (the locomotion cast it); the rest is this frame's.
    VnActorProbeResults fresh;
    fresh.m_bGroundCast = r.m_bGroundCast;
    fresh.m_bGroundHit = r.m_bGroundHit;
    fresh.m_fGroundHeight = r.m_fGroundHeight;
    fresh.m_vGroundPoint = r.m_vGroundPoint;
    fresh.m_pFloorObject = r.m_pFloorObject;
    fresh.m_pFloorTriangle = r.m_pFloorTriangle;
    m_Physics.m_previous = r;
    r = fresh;
    if (VnActorGameServices::Get().IsReturningToMenus()) {
        r = VnActorProbeResults();
        m_Physics.m_previous = VnActorProbeResults();
        return;
    }
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
    if (!pWorld || !GetEntityTransform() || !(StickToFloor || m_Physics.PhysicsCollision)) return;
    const VnMatrix44 world = GetEntityWorldMatrix();
    const VnVector4 t(world.vTran.x, world.vTran.y, world.vTran.z, 0.0f);
    const VnVector4 u(world.vRowY.x, world.vRowY.y, world.vRowY.z, 0.0f);
    VnVector4 d(world.vRowZ.x, world.vRowZ.y, world.vRowZ.z, 0.0f);
    // The direction of the last step, when it lies within 45 degrees of the facing.
    VnVector4 step = m_vPrevMotionDelta;
    step.w = 0.0f;
    if (step.LengthSq3() >= kSmallSq) {
        VnActorNormalise(step);
        if (step.Dot3(d) > 0.7071067f) d = step;
    }
    Cast wall, ahead1, ahead2, ledge;
    CastSegment(*pWorld, wall, t + u * 0.225f, t + u * 0.225f + d * 2.0f);
    CastSegment(*pWorld, ahead1, t + d + u * 4.0f, t + d - u * 4.0f);
    CastSegment(*pWorld, ahead2, t + d * 2.0f + u * 4.0f, t + d * 2.0f - u * 4.0f);
    if (ahead2.Hit() && 8.0f * ahead2.hit.m_fFraction - 4.0f > 0.55f)
        CastSegment(*pWorld, ledge, t - u * 0.05f + d * 2.0f, t - u * 0.05f);
    // Drops and slope.
    r.m_fDrop = ahead1.Hit() ? 4.0f - 8.0f * ahead1.hit.m_fFraction : VnActorProbeResults::kNone;
    r.m_fDropAhead = ahead2.Hit() ? 4.0f - 8.0f * ahead2.hit.m_fFraction : VnActorProbeResults::kNone;
    if (const VnCollisionTriangle* pFloor = r.m_pFloorTriangle)
        r.m_fSlope = 1.0f - std::max(0.0f, pFloor->faceNormal.Dot3(VnVector4(0.0f, 1.0f, 0.0f, 0.0f)));
    else
        r.m_fSlope = r.m_fGroundHeight - r.m_fDrop;
    // The wall.
    if (wall.Hit()) {
        r.m_bWallHit = true;
        r.m_fWallDistance = 2.0f * wall.hit.m_fFraction;
        r.m_pWallObject = wall.hit.m_pObject;
        const VnCollisionTriangle* pPart = wall.hit.m_pTriangle;
        if (pPart && pPart != r.m_pFloorTriangle) {
            r.m_pWallTriangle = pPart;
            r.m_bHasWallPart = true;
            r.m_vWallNormal = VnVector4(wall.hit.m_vNormal.x, wall.hit.m_vNormal.y, wall.hit.m_vNormal.z, 0.0f);
        }
    }
    r.m_bBlocked = r.m_fDrop == VnActorProbeResults::kNone ? r.m_bWallHit : r.m_fDrop > 1.1f;
    // The ledge.
    if (ledge.Hit()) {
        r.m_fLedgeDistance = 2.0f * (1.0f - ledge.hit.m_fFraction);
        r.m_pLedgeObject = ledge.hit.m_pObject;
        if (ledge.hit.m_pTriangle != r.m_pFloorTriangle) r.m_pLedgeTriangle = ledge.hit.m_pTriangle;
    }
}

int VnSgActorNode::ApplyStopAtLedge()
{
    if (!StopAtLedge || !(CurrentSpeedMps > 0.0f)) return 0;
    const VnActorProbeResults& r = m_Physics.m_current;
    float d = std::min(r.m_fLedgeDistance, r.m_fFloorEdgeDistance);
    if (d >= VnActorProbeResults::kNone) return 0;
    d -= m_Physics.m_fCapsuleRadius;
    if (TargetSpeedMps > 0.0f && d < 0.25f) {
        if (r.m_fDrop < -1.1f) {
            CurrentSpeedMps = std::min(CurrentSpeedMps, d);
            m_SpeedSpring.m_fValue = CurrentSpeedMps;
            m_SpeedSpring.m_fVelocity = 0.0f;
        }
    } else if (d < 1.75f) {
        TargetSpeedMps = std::min(TargetSpeedMps, std::max(d * MaxSpeedMps, 1.0f));
    }
    return 0;
}

void VnSgActorNode::DrawProbes()
{
    const VnActorProbeResults& r = m_Physics.m_current;
    if (Current_ActorType != ACTOR_HUMAN_CONTROLLED) return;
    char ac[256];
    VnOverlayServices& overlay = VnSeams::Overlay();
    std::snprintf(ac, sizeof(ac), "H: %2.2f HA: %2.2f G:%2.2f", static_cast<double>(r.m_fGroundHeight),
                  static_cast<double>(r.m_fDrop), static_cast<double>(r.m_fSlope));
    overlay.DrawScreenText(0xFFFFFFFFu, VnVector4(100.0f, 200.0f, 0.0f, 0.0f), 0, ac, -1);
    std::snprintf(ac, sizeof(ac), "Dist Wall:%2.2f Drp:%2.2f DrpAhd %2.2f Dist Ledge:%2.2f",
                  static_cast<double>(r.m_fWallDistance), static_cast<double>(r.m_fDrop),
                  static_cast<double>(r.m_fDropAhead), static_cast<double>(r.m_fLedgeDistance));
    overlay.DrawScreenText(0xFFFFFFFFu, VnVector4(100.0f, 216.0f, 0.0f, 0.0f), 0, ac, -1);
}
